/*
 * Turns frames off the WebSocket into typed packets and builds the frames and address parts the
 * client needs. ReadFrame looks at the Engine.IO digit, reads a handshake or hands a "4" frame to
 * the Socket.IO half, where SplitSocketPacket peels off type, namespace and ack id before the JSON
 * is read. Bad input comes back as an Invalid packet with a reason, or as an empty optional. No
 * state is kept between calls, so the order of packets is the caller's concern.
 */
#include "platform/socketio_packets.h"

#include "platform/json_fast.h"

#include <algorithm>
#include <charconv>

namespace vn::sio {
namespace {

using Kind = Incoming::Kind;

Incoming Invalid(std::string why) {
  Incoming in;
  in.kind = Kind::Invalid;
  in.error = std::move(why);
  return in;
}

// A positive count from the handshake, at most `most`; absent or absurd values keep `fallback`.
template <class T>
T ReadCount(const nlohmann::ordered_json& doc, const char* key, T fallback, T most) {
  // The test is written as !(v > 0) so that NaN falls back too. Clamping comes before the cast
  // because converting a double too large for T is undefined. With pingInterval, 90000000 becomes
  // 86400000, while 1e13 or "25000" in quotes gives 25000.
  auto it = doc.find(key);
  if (it == doc.end() || !it->is_number()) return fallback;
  const double v = it->get<double>();
  if (!(v > 0) || v > 1e12) return fallback;
  return v >= static_cast<double>(most) ? most : static_cast<T>(v);
}

Incoming ReadHandshake(std::string_view data) {
  // The last argument turns exceptions off: bad JSON yields a discarded value, tested below. An
  // object without any known field is still a handshake, with default timers and payload limit.
  nlohmann::ordered_json doc = nlohmann::ordered_json::parse(data.begin(), data.end(), nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) return Invalid("handshake is not a JSON object");
  Incoming in;
  in.kind = Kind::Handshake;
  if (auto it = doc.find("sid"); it != doc.end() && it->is_string()) in.handshake.sid = it->get<std::string>();
  // Timers are kept within a day so that adding them never overflows.
  constexpr int kDayMs = 86400000;
  in.handshake.pingIntervalMs = ReadCount<int>(doc, "pingInterval", 25000, kDayMs);
  in.handshake.pingTimeoutMs = ReadCount<int>(doc, "pingTimeout", 20000, kDayMs);
  in.handshake.maxPayload = ReadCount<size_t>(doc, "maxPayload", 1000000, size_t{1} << 40);
  return in;
}

// A Socket.IO packet's type digit and data, its namespace and ack id taken off; false with the
// reason when the packet cannot be one the client reads.
bool SplitSocketPacket(std::string_view p, char& type, std::string_view& data, const char*& why) {
  // Example: `2/,17["a",1]` gives type '2' and data `["a",1]`. The data is a view into the packet,
  // so it lives no longer than the frame's text.
  if (p.empty()) {
    why = "empty Socket.IO packet";
    return false;
  }
  type = p[0];
  p.remove_prefix(1);
  if (type == '5' || type == '6') {
    why = "binary Socket.IO packet";
    return false;
  }
  if (type < '0' || type > '4') {
    why = "unknown Socket.IO packet type";
    return false;
  }
  // Namespace: only the default one is ever joined.
  if (!p.empty() && p[0] == '/') {
    // Without a comma the namespace is the whole rest, so "0/" is accepted with empty data.
    const size_t comma = p.find(',');
    const std::string_view nsp = p.substr(0, comma);
    if (nsp != "/") {
      why = "packet for another namespace";
      return false;
    }
    p = comma == std::string_view::npos ? std::string_view() : p.substr(comma + 1);
  }
  // Ack id: digits before the data. Kept out of the data and otherwise ignored.
  size_t digits = 0;
  while (digits < p.size() && p[digits] >= '0' && p[digits] <= '9') ++digits;
  p.remove_prefix(digits);
  data = p;
  return true;
}

Incoming ReadSocketPacket(std::string_view packet) {
  char type = 0;
  std::string_view p;
  const char* why = "";
  if (!SplitSocketPacket(packet, type, p, why)) return Invalid(why);

  Incoming in;
  switch (type) {
    case '0':
      in.kind = Kind::Connected;
      return in;
    case '1':
      in.kind = Kind::Disconnected;
      return in;
    case '3':
      in.kind = Kind::Ack;
      return in;
    case '4':
      in.kind = Kind::ConnectError;
      in.payload = nlohmann::ordered_json::parse(p.begin(), p.end(), nullptr, false);
      // A refusal whose data is not JSON is still a refusal; null replaces the discarded value so
      // callers can test is_null().
      if (in.payload.is_discarded()) in.payload = nullptr;
      return in;
    default:
      break;
  }
  // Only type '2' gets here: the split has refused everything outside 0 to 4.
  return ReadEventData(p);
}

}  // namespace

Incoming ReadEventData(std::string_view args) {
  nlohmann::ordered_json data;
  if (!ReadJson(args, data)) return Invalid("event data is not JSON");
  if (!data.is_array()) return Invalid("event data is not an array");
  if (data.empty() || !data[0].is_string()) return Invalid("event name is not a string");
  Incoming in;
  in.kind = Kind::Event;
  // get_ref lets the name be moved out instead of copied; it throws on a non-string, hence the
  // check above.
  in.event = std::move(data[0].get_ref<std::string&>());
  // Arguments after the second are dropped, and an event with its name alone leaves the payload
  // null.
  if (data.size() > 1) in.payload = std::move(data[1]);
  return in;
}

Incoming ReadFrame(std::string_view frame) {
  if (frame.empty()) return Invalid("empty frame");
  const char type = frame[0];
  const std::string_view data = frame.substr(1);
  Incoming in;
  switch (type) {
    case '0':
      return ReadHandshake(data);
    case '1':
      in.kind = Kind::Close;
      return in;
    case '2':
      in.kind = Kind::Ping;
      // Kept for the answer, which must echo it: "2probe" is answered with "3probe".
      in.pingData = std::string(data);
      return in;
    case '3':
      in.kind = Kind::Pong;
      return in;
    case '4':
      return ReadSocketPacket(data);
    case '6':
      in.kind = Kind::Noop;
      return in;
    default:
      return Invalid("unknown Engine.IO packet type");
  }
}

// Finds an event's name without building a document. Nothing after the name is checked, so
// `42["pos",oops` still yields a head, and whoever parses the args must refuse it. The args keep
// the whole array, name included.
std::optional<EventHead> ReadEventHead(std::string_view frame) {
  if (frame.size() < 2 || frame[0] != '4') return std::nullopt;
  char type = 0;
  std::string_view data;
  const char* why = "";
  if (!SplitSocketPacket(frame.substr(1), type, data, why) || type != '2') return std::nullopt;
  JsonCursor c(data);
  c.SkipSpace();
  if (!c.Take('[')) return std::nullopt;
  c.SkipSpace();
  EventHead head;
  if (c.Peek() != '"' || !c.String(head.event)) return std::nullopt;
  head.args = data;
  return head;
}

std::string EventFrame(std::string_view event, const nlohmann::ordered_json* payload) {
  std::string out = "42[";
  // Text that is not UTF-8 is sent with replacement characters rather than thrown at the caller.
  constexpr auto kReplace = nlohmann::ordered_json::error_handler_t::replace;
  // Dumping the name as JSON escapes quotes and control characters in it. A null pointer gives
  // `42["a"]`, whereas a pointer to a JSON null gives `42["a",null]`.
  out += nlohmann::ordered_json(event).dump(-1, ' ', false, kReplace);
  if (payload) {
    out += ',';
    out += payload->dump(-1, ' ', false, kReplace);
  }
  out += ']';
  return out;
}

std::string PongFrame(std::string_view data) {
  std::string out = "3";
  out += data;
  return out;
}

std::optional<Url> ParseUrl(std::string_view url) {
  Url out;
  if (url.starts_with("ws://")) {
    url.remove_prefix(5);
  } else if (url.starts_with("wss://")) {
    out.tls = true;
    url.remove_prefix(6);
  } else {
    return std::nullopt;
  }
  const size_t slash = url.find_first_of("/?");
  std::string_view authority = url.substr(0, slash);
  // substr throws when its start is npos, so an address without path or query is handled apart.
  std::string_view target = slash == std::string_view::npos ? std::string_view() : url.substr(slash);
  if (authority.find('@') != std::string_view::npos) return std::nullopt;  // no credentials in addresses
  std::string_view host, port;
  if (!authority.empty() && authority[0] == '[') {
    const size_t close = authority.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    // The brackets are taken off for the resolver and the certificate check; the WebSocket
    // handshake puts them back in the Host header.
    host = authority.substr(1, close - 1);
    std::string_view rest = authority.substr(close + 1);
    if (!rest.empty()) {
      if (rest[0] != ':') return std::nullopt;
      port = rest.substr(1);
    }
  } else {
    const size_t colon = authority.rfind(':');
    host = authority.substr(0, colon);
    if (colon != std::string_view::npos) port = authority.substr(colon + 1);
  }
  if (host.empty()) return std::nullopt;
  for (char c : host)
    if (c <= ' ' || c == '/' || c == '\\' || c == '"' || c == '<' || c == '>' || static_cast<unsigned char>(c) >= 0x7f)
      return std::nullopt;
  if (!port.empty()) {
    unsigned value = 0;
    auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), value);
    if (ec != std::errc() || end != port.data() + port.size() || value == 0 || value > 65535) return std::nullopt;
  }
  // The target goes into the HTTP request line, where a space or line break would end it early.
  for (char c : target)
    if (c <= ' ' || static_cast<unsigned char>(c) >= 0x7f) return std::nullopt;
  out.host = std::string(host);
  out.port = port.empty() ? (out.tls ? "443" : "80") : std::string(port);
  out.target = target.empty() ? "/" : (target[0] == '?' ? "/" + std::string(target) : std::string(target));
  return out;
}

}  // namespace vn::sio
