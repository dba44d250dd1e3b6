#include "platform/socketio.h"

#include <exception>

#include "platform/engine.h"
#include "platform/log.h"

namespace vn {

void SocketIoClient::On(const std::string& event, Handler handler) {
  std::lock_guard lock(handlersMu_);
  handlers_[event].push_back(std::make_shared<Handler>(std::move(handler)));
}

void SocketIoClient::OnOpen(std::function<void()> handler) {
  std::lock_guard lock(handlersMu_);
  openHandlers_.push_back(std::make_shared<std::function<void()>>(std::move(handler)));
}

void SocketIoClient::Off(const std::string& event) {
  std::lock_guard lock(handlersMu_);
  if (event == "open")
    openHandlers_.clear();
  else
    handlers_.erase(event);
}

void SocketIoClient::Queue(std::string event, nlohmann::ordered_json payload) {
  std::lock_guard lock(queueMu_);
  queue_.push_back({std::move(event), std::move(payload), false});
}

void SocketIoClient::QueueFrame(std::string frame) {
  std::lock_guard lock(queueMu_);
  queue_.push_back({std::move(frame), nullptr, true});
}

void SocketIoClient::RaiseOpen() {
  std::vector<std::shared_ptr<std::function<void()>>> handlers;
  {
    std::lock_guard lock(handlersMu_);
    handlers = openHandlers_;
  }
  for (auto& h : handlers) {
    try {
      (*h)();
    } catch (const std::exception& e) {
      log::Error("socket open handler: {}", e.what());
    }
  }
}

void SocketIoClient::Pump() {
  std::vector<Arrived> events;
  {
    std::lock_guard lock(queueMu_);
    events.swap(queue_);
  }
  for (Arrived& arrived : events) {
    // Each event's memory is given back before the next is read, so a long backlog is worked
    // through in the same few warm pages instead of piling up until the end of the pump.
    Arrived a = std::move(arrived);
    if (a.frame) {
      std::string event;
      if (!DecodeFrame(a.event, event, a.payload)) continue;
      a.event = std::move(event);
    }
    std::vector<std::shared_ptr<Handler>> handlers;
    {
      std::lock_guard lock(handlersMu_);
      auto it = handlers_.find(a.event);
      if (it == handlers_.end()) continue;
      handlers = it->second;
    }
    for (auto& h : handlers) {
      try {
        (*h)(a.payload);
      } catch (const std::exception& e) {
        log::Error("socket event {}: {}", a.event, e.what());
      }
    }
  }
}

void SocketIoClient::AttachToEngine() {
  if (pumpId_ >= 0) return;
  engine_ = Engine::TryCurrent();
  if (engine_) pumpId_ = engine_->AddPump(FramePhase::Network, [this] { Pump(); });
}

void SocketIoClient::DetachFromEngine() {
  if (pumpId_ < 0) return;
  if (engine_ == Engine::TryCurrent()) engine_->RemovePump(pumpId_);  // a gone engine took its pumps with it
  engine_ = nullptr;
  pumpId_ = -1;
}

MemorySocketIo::MemorySocketIo() { AttachToEngine(); }
MemorySocketIo::~MemorySocketIo() { DetachFromEngine(); }

void MemorySocketIo::Connect(const std::string& url) {
  url_ = url;
  wanted_ = true;
  ++connects_;
}

void MemorySocketIo::Close() {
  wanted_ = false;
  open_ = false;
}

void MemorySocketIo::Emit(std::string_view event, const nlohmann::ordered_json& payload) {
  if (!open_) return;
  std::lock_guard lock(sentMu_);
  sent_.push_back({std::string(event), payload.dump()});
}

void MemorySocketIo::Emit(std::string_view event) {
  if (!open_) return;
  std::lock_guard lock(sentMu_);
  sent_.push_back({std::string(event), ""});
}

void MemorySocketIo::ServerOpens() {
  if (!wanted_) return;
  open_ = true;
  RaiseOpen();
}

void MemorySocketIo::ServerSends(std::string event, nlohmann::ordered_json payload) {
  if (!open_) return;
  Queue(std::move(event), std::move(payload));
}

void MemorySocketIo::ServerDrops() {
  if (!open_) return;
  open_ = false;
  Queue("disconnect", nullptr);
}

std::vector<MemorySocketIo::Sent> MemorySocketIo::TakeSent() {
  std::lock_guard lock(sentMu_);
  std::vector<Sent> out;
  out.swap(sent_);
  return out;
}

}  // namespace vn
