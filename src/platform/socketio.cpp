/*
 * Carries socket events from whoever receives them to the game's handlers. Arrivals are queued
 * under one lock, and Pump, run by the engine in its network phase, takes the queue and calls the
 * handlers registered under another lock. Each handler gets either the raw argument text or a
 * parsed document, converted only when needed. The in-memory client at the end plays the server by
 * feeding the same queue.
 */
#include "platform/socketio.h"

#include <algorithm>
#include <exception>
#include <optional>

#include "platform/engine.h"
#include "platform/log.h"
#include "platform/socketio_packets.h"

namespace vn {

// Handlers are held by shared pointer so that a copied list keeps them alive even if Off removes
// them during a call.
void SocketIoClient::On(const std::string& event, Handler handler) {
  std::lock_guard lock(handlersMu_);
  handlers_[event].push_back({std::make_shared<Handler>(std::move(handler)), nullptr});
}

void SocketIoClient::OnRaw(const std::string& event, RawHandler handler) {
  std::lock_guard lock(handlersMu_);
  handlers_[event].push_back({nullptr, std::make_shared<RawHandler>(std::move(handler))});
}

void SocketIoClient::OnOpen(std::function<void()> handler) {
  std::lock_guard lock(handlersMu_);
  openHandlers_.push_back(std::make_shared<std::function<void()>>(std::move(handler)));
}

// The name "open" stands for the handlers added with OnOpen.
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

// On false the packet is already logged, with at most its first 40 bytes, and the outputs are
// unchanged.
bool SocketIoClient::DecodeFrame(std::string_view frame, std::string& event, nlohmann::ordered_json& payload) {
  sio::Incoming in = sio::ReadFrame(frame);
  if (in.kind != sio::Incoming::Kind::Event) {
    log::Error("socket: dropped a packet from {}: {} ({})", peer(), in.error, frame.substr(0, std::min<size_t>(frame.size(), 40)));
    return false;
  }
  event = std::move(in.event);
  payload = std::move(in.payload);
  return true;
}

void SocketIoClient::RaiseOpen() {
  std::vector<std::shared_ptr<std::function<void()>>> handlers;
  {
    std::lock_guard lock(handlersMu_);
    // Copied so the handlers run without the lock; one that calls OnOpen or Off would otherwise
    // deadlock.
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
    // Swapping keeps the lock short. Events queued by a handler wait for the next pump.
    events.swap(queue_);
  }
  // The handlers of an event as they are now: a handler may add or remove handlers.
  auto handlersOf = [this](const std::string& event) {
    std::lock_guard lock(handlersMu_);
    auto it = handlers_.find(event);
    return it == handlers_.end() ? std::vector<Entry>() : it->second;
  };
  auto anyRaw = [](const std::vector<Entry>& hs) {
    return std::any_of(hs.begin(), hs.end(), [](const Entry& h) { return h.raw != nullptr; });
  };
  std::string rawText;
  for (Arrived& arrived : events) {
    // Each event's memory is given back before the next is read, so a long backlog is worked
    // through in the same few warm pages instead of piling up until the end of the pump.
    Arrived a = std::move(arrived);
    std::string name;
    std::vector<Entry> handlers;
    // A frame off the wire goes to raw handlers as its text and becomes a document only when a
    // handler of the other kind wants one; an event queued as a document (a notification, or the
    // in-memory client) is written out as text for raw handlers.
    std::string_view args;
    bool haveArgs = false;
    bool haveTree = !a.frame;
    if (a.frame) {
      // Reads only the event name and argument text, enough to choose handlers without parsing the
      // payload.
      std::optional<sio::EventHead> head = sio::ReadEventHead(a.event);
      if (head) handlers = handlersOf(head->event);
      if (head && anyRaw(handlers)) {
        name = std::move(head->event);
        args = head->args;
        haveArgs = true;
      } else {
        if (!DecodeFrame(a.event, name, a.payload)) continue;
        haveTree = true;
        // The look-up is repeated only if the full decode gave a name the head did not.
        if (!head || head->event != name) handlers = handlersOf(name);
      }
    } else {
      name = a.event;
      handlers = handlersOf(name);
    }
    bool treeFailed = false;
    for (const Entry& h : handlers) {
      try {
        if (h.raw) {
          if (!haveArgs) {
            // Written once per event and shared by its raw handlers. `42["move",1]` leaves
            // `["move",1]`; `args` views rawText, which therefore must not change while they run.
            rawText = sio::EventFrame(name, a.payload.is_null() ? nullptr : &a.payload);
            args = std::string_view(rawText).substr(2);  // past the packet type "42"
            haveArgs = true;
          }
          (*h.raw)(args);
        } else {
          if (!haveTree) {
            std::string decoded;
            treeFailed = !DecodeFrame(a.event, decoded, a.payload);
            // Set even when decoding fails, so a bad frame is decoded and logged once; further
            // document handlers are skipped while raw ones still run.
            haveTree = true;
          }
          if (!treeFailed) (*h.tree)(a.payload);
        }
      } catch (const std::exception& e) {
        // Caught per handler, so one that throws does not stop the rest.
        log::Error("socket event {}: {}", name, e.what());
      }
    }
  }
}

// Without a current engine pumpId_ stays negative, and a later call can try again.
void SocketIoClient::AttachToEngine() {
  if (pumpId_ >= 0) return;
  engine_ = Engine::TryCurrent();
  if (engine_) pumpId_ = engine_->AddPump(FramePhase::Network, [this] { Pump(); });
}

// The pump holds `this`, so it has to be removed before the client is destroyed.
void SocketIoClient::DetachFromEngine() {
  if (pumpId_ < 0) return;
  if (engine_ == Engine::TryCurrent()) engine_->RemovePump(pumpId_);  // a gone engine took its pumps with it
  engine_ = nullptr;
  pumpId_ = -1;
}

MemorySocketIo::MemorySocketIo() { AttachToEngine(); }
MemorySocketIo::~MemorySocketIo() { DetachFromEngine(); }

// Only notes the wish to connect; the socket opens when ServerOpens is called.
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

// Records "" for no payload, distinct from a null payload, which is recorded as "null".
void MemorySocketIo::Emit(std::string_view event) {
  if (!open_) return;
  std::lock_guard lock(sentMu_);
  sent_.push_back({std::string(event), ""});
}

// Open handlers run inside this call, not at the next pump.
void MemorySocketIo::ServerOpens() {
  if (!wanted_) return;
  open_ = true;
  RaiseOpen();
}

void MemorySocketIo::ServerSends(std::string event, nlohmann::ordered_json payload) {
  if (!open_) return;
  Queue(std::move(event), std::move(payload));
}

void MemorySocketIo::ServerSendsFrame(std::string frame) {
  if (!open_) return;
  QueueFrame(std::move(frame));
}

void MemorySocketIo::ServerDrops() {
  if (!open_) return;
  open_ = false;
  // Goes through the queue, so handlers see it after the events sent before the drop.
  Queue("disconnect", nullptr);
}

std::vector<MemorySocketIo::Sent> MemorySocketIo::TakeSent() {
  std::lock_guard lock(sentMu_);
  std::vector<Sent> out;
  out.swap(sent_);
  return out;
}

}  // namespace vn
