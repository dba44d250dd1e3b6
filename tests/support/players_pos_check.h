#pragma once
// The room's position event read both ways: straight from its text (ReadPlayersPosText), and as
// the socket reads every other event, a document of the event's data (sio::ReadEventData) handed to
// ReadPlayersPos. Shared by the unit tests and the fuzz target, which both require the two to agree.
#include <bit>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "online/protocol/protocol.h"
#include "platform/socketio_packets.h"

namespace vn::testing {

// What the document path makes of `args`, the event's argument array.
inline protocol::Read<protocol::PlayersPos> PlayersPosViaDocument(std::string_view args) {
  sio::Incoming in = sio::ReadEventData(args);
  if (in.kind != sio::Incoming::Kind::Event) return protocol::Read<protocol::PlayersPos>::Fail(in.error);
  return protocol::ReadPlayersPos(in.payload);
}

// Every field of a record, floats to the bit (a -0 is not a 0).
inline std::string Describe(const protocol::PlayersPos& pos) {
  std::string out;
  for (const protocol::PositionEntry& e : pos.entries) {
    out += "[" + e.id + "]";
    for (const auto* v : {&e.x, &e.y, &e.z, &e.lx, &e.ly, &e.lz, &e.ry, &e.rw}) {
      char buf[48];
      if (*v)
        std::snprintf(buf, sizeof buf, " %.9g/%08x", static_cast<double>(**v), std::bit_cast<std::uint32_t>(**v));
      else
        std::snprintf(buf, sizeof buf, " -");
      out += buf;
    }
    out += e.pr ? " pr=" + *e.pr : std::string(" pr absent");
    out += "\n";
  }
  if (!pos.fault.empty()) out += "fault: " + pos.fault + "\n";
  return out;
}

// "" when both readings of `args` give the same record, or refuse it with the same error (text that
// is not JSON: both refuse, the text reader saying where); otherwise what differs.
inline std::string PlayersPosDisagreement(std::string_view args) {
  const auto text = protocol::ReadPlayersPosText(args);
  const auto doc = PlayersPosViaDocument(args);
  if (text.ok() != doc.ok())
    return "text reader " + (text.ok() ? "read it" : "refused it: " + text.error) + "; document path " +
           (doc.ok() ? "read it" : "refused it: " + doc.error);
  if (!doc.ok()) {
    const bool same = doc.error == "event data is not JSON" ? text.error.starts_with(doc.error) : text.error == doc.error;
    return same ? std::string() : "errors differ: text reader \"" + text.error + "\", document path \"" + doc.error + "\"";
  }
  const std::string a = Describe(*text), b = Describe(*doc);
  return a == b ? std::string() : "records differ:\ntext reader\n" + a + "document path\n" + b;
}

}  // namespace vn::testing
