#pragma once
// Socket.IO client of the game: Engine.IO 4 over WebSocket, default namespace, events without
// acknowledgements. Game code talks to this interface only; the real client (Beast, its own network
// thread) comes from MakeSocketIoClient(), and tests of game code use MemorySocketIo.
//
// Threads: "open" handlers run on the network thread, synchronously, when the WebSocket opens and
// again when the Engine.IO handshake arrives; they may only send and record times, and hand the rest
// to the engine's dispatcher. Every other event, and the notifications "connect", "disconnect",
// "close" and "error", reach their handlers on the main thread in arrival order, during the engine's
// FramePhase::Network (or when the owner calls Pump()).
//
// Raw handlers (OnRaw) get an event as text instead of a document: its argument array as it came
// off the wire, `["name",payload]`. They are for the few events whose readers parse the text
// straight into their own records (the room's position stream), where building a document and
// freeing it again would cost most of the time. They run on the main thread in the same order as
// every other handler; the text is refused by their reader, not here, when it is not JSON.
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

namespace vn {

class Engine;

class SocketIoClient {
 public:
  // The event's payload: its one JSON object, or null for an event that carries its name alone.
  using Handler = std::function<void(const nlohmann::ordered_json& payload)>;
  // The event's argument array as text, the name first; valid during the call only.
  using RawHandler = std::function<void(std::string_view args)>;

  virtual ~SocketIoClient() = default;

  // Starts connecting to `url` ("ws://host:port/socket.io/?EIO=4&transport=websocket", or wss://)
  // and keeps the connection up until Close().
  virtual void Connect(const std::string& url) = 0;
  // Stops wanting a connection: closes the socket, reconnects no more. Events waiting to be sent are
  // dropped; events already received are still handed out by the next Pump().
  virtual void Close() = 0;
  // The socket is open and the server has answered the namespace connect.
  virtual bool IsOpen() const = 0;

  // Sends an event with one object as payload (key order kept as built), or with its name alone.
  // Never blocks; an event sent while the connection is down is lost.
  virtual void Emit(std::string_view event, const nlohmann::ordered_json& payload) = 0;
  virtual void Emit(std::string_view event) = 0;

  // Handlers of a server event or a notification, called in registration order. Safe from any thread.
  void On(const std::string& event, Handler handler);
  void OnRaw(const std::string& event, RawHandler handler);
  // Handlers of "open", on the network thread.
  void OnOpen(std::function<void()> handler);
  void Off(const std::string& event);

  // Hands every event that has arrived to its handlers, on the calling (main) thread. A handler that
  // throws is logged and the rest go on.
  void Pump();

 protected:
  // For implementations: queue an arrived event for the next Pump, raise "open" now.
  void Queue(std::string event, nlohmann::ordered_json payload);
  // Queues an event frame ("42[...]") as it came off the wire, to be read inside Pump(): a document
  // built on the thread that handles and frees it costs a fraction of one built on another thread,
  // and raw handlers read the text itself.
  void QueueFrame(std::string frame);
  // Who sends the frames, for the log of frames dropped on the main thread. Safe from any thread.
  virtual std::string peer() { return "the server"; }
  void RaiseOpen();
  // The engine's pump that calls Pump() each frame; implementations register it when an engine
  // exists and remove it in their destructor.
  void AttachToEngine();
  void DetachFromEngine();

 private:
  std::mutex handlersMu_;
  // One of the two is set.
  struct Entry {
    std::shared_ptr<Handler> tree;
    std::shared_ptr<RawHandler> raw;
  };
  std::unordered_map<std::string, std::vector<Entry>> handlers_;
  std::vector<std::shared_ptr<std::function<void()>>> openHandlers_;
  std::mutex queueMu_;
  struct Arrived {
    std::string event;  // or the undecoded frame when `frame` is set
    nlohmann::ordered_json payload;
    bool frame = false;
  };
  std::vector<Arrived> queue_;
  // Reads a queued frame into its event; false (logged) drops it.
  bool DecodeFrame(std::string_view frame, std::string& event, nlohmann::ordered_json& payload);
  // The engine whose frames pump this client: removing the pump goes to that one, whichever
  // engine is current by then.
  Engine* engine_ = nullptr;
  int pumpId_ = -1;
};

// The real client (Boost.Beast on its own network thread, ws and wss with certificate checks).
std::unique_ptr<SocketIoClient> MakeSocketIoClient();

// In-memory client for tests of game code: records what is emitted and lets the test deliver events.
class MemorySocketIo : public SocketIoClient {
 public:
  struct Sent {
    std::string event;
    std::string payload;  // the payload's JSON text as it would go on the wire; "" for none
  };
  MemorySocketIo();
  ~MemorySocketIo() override;

  void Connect(const std::string& url) override;
  void Close() override;
  bool IsOpen() const override { return open_; }
  void Emit(std::string_view event, const nlohmann::ordered_json& payload) override;
  void Emit(std::string_view event) override;

  // Test side: the server opened (raises "open" on the calling thread), sent an event (queued for the
  // next Pump), or dropped the connection (queues "disconnect").
  void ServerOpens();
  void ServerSends(std::string event, nlohmann::ordered_json payload = nullptr);
  // ...or sent an event frame exactly as it comes off the wire, read as the real client reads it.
  void ServerSendsFrame(std::string frame);
  void ServerDrops();

  const std::string& url() const { return url_; }
  int connects() const { return connects_; }
  // Everything emitted since the last TakeSent(), oldest first.
  std::vector<Sent> TakeSent();

 private:
  std::string url_;
  bool open_ = false;
  bool wanted_ = false;
  int connects_ = 0;
  std::mutex sentMu_;
  std::vector<Sent> sent_;
};

}  // namespace vn
