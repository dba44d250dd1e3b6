#pragma once
// Engine.IO 4 / Socket.IO 5 text packets as they travel in WebSocket frames: reading one frame from
// the server and building the few frames the client sends. No I/O here, so tests and the fuzz target
// read frames exactly as the network thread does.
//
// One WebSocket text frame carries one Engine.IO packet: a type digit and its data.
//   "0{...}" open (the handshake), "1" close, "2" ping, "3" pong, "4..." a Socket.IO packet, "6" noop.
// A Socket.IO packet is a type digit, an optional "/namespace," and ack id, then JSON data:
//   "40{...}" namespace connected, "41" disconnected, "42[name, payload]" event, "44{...}" refused.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace vn::sio {

// What the server's handshake tells the client: its ping rhythm and the largest frame it accepts.
struct Handshake {
  std::string sid;
  int pingIntervalMs = 25000;
  int pingTimeoutMs = 20000;
  size_t maxPayload = 1000000;
};

struct Incoming {
  enum class Kind {
    Handshake,     // "0{...}"
    Close,         // "1": the server ends the connection
    Ping,          // "2": answer with Pong(pingData)
    Pong,          // "3"
    Noop,          // "6"
    Connected,     // "40{...}": the namespace connect was accepted
    Disconnected,  // "41": the server left the namespace
    ConnectError,  // "44{...}": the namespace connect was refused; `payload` holds the reason
    Event,         // "42[...]": `event` and `payload` (null when the event carries its name alone)
    Ack,           // "43...": answers are never asked for; ignored
    Invalid,       // anything else; `error` says why
  };
  Kind kind = Kind::Invalid;
  Handshake handshake;
  std::string pingData;
  std::string event;
  nlohmann::ordered_json payload;
  std::string error;
};

// Reads one text frame from the server.
Incoming ReadFrame(std::string_view frame);
// The data of an event packet, its argument array, as ReadFrame reads it: Event or Invalid.
Incoming ReadEventData(std::string_view args);

// The head of an event frame ("42[...]" on the default namespace, with or without an ack id): the
// event's name and the packet's data, its argument array as text with the name first. Only the
// name is read: what follows it is left to the reader of that event, which must refuse it when it
// is not JSON. nullopt when the frame is no event or its name cannot be read (ReadFrame says why).
struct EventHead {
  std::string event;
  std::string_view args;  // into the frame
};
std::optional<EventHead> ReadEventHead(std::string_view frame);

// "42[name,payload]" (or "42[name]") on the default namespace, payload keys in their built order.
std::string EventFrame(std::string_view event, const nlohmann::ordered_json* payload);
// The namespace connect for "/".
inline constexpr std::string_view kConnectFrame = "40";
// The answer to a server ping carrying `data`.
std::string PongFrame(std::string_view data);

// A server address "ws://host[:port]/path?query" or "wss://...". Hosts in brackets are IPv6.
struct Url {
  bool tls = false;
  std::string host;    // without brackets
  std::string port;    // "80"/"443" when the address names none
  std::string target;  // path and query, "/" at least
};
std::optional<Url> ParseUrl(std::string_view url);

}  // namespace vn::sio
