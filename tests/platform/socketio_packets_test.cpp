/*
 * Feeds tables of literal frames, addresses and JSON texts to the socket packet functions and the
 * JSON reader, and compares what comes back with expected values. Incoming frames go through
 * ReadFrame, whose result carries a kind that decides which other fields are worth checking, or
 * through ReadEventHead, which stops after the event's name. Outgoing frames are compared as whole
 * strings, so spacing, escaping and member order count. The FastJson tests hold ReadJson against
 * nlohmann's own parser on the same text. The tests share no state and can run in any order.
 */
#include "platform/socketio_packets.h"

#include "platform/json_fast.h"

#include <gtest/gtest.h>

namespace vn::sio {
namespace {

using Kind = Incoming::Kind;
using json = nlohmann::ordered_json;

// The first digit is the Engine.IO packet type and, after a 4, the second is the Socket.IO packet
// type. So 4217["info",...] reads as message, event, ack id 17, then the data.
TEST(SocketIoPackets, ReadsServerFrames) {
  struct Case {
    const char* frame;
    Kind kind;
    const char* event;    // Event: its name
    // ConnectError rows also put their whole payload here. Rows of the remaining kinds leave it
    // empty and it is not compared.
    const char* payload;  // Event: the payload's JSON; Invalid: part of the error
  } cases[] = {
      {"2", Kind::Ping, "", ""},
      {"3", Kind::Pong, "", ""},
      {"6", Kind::Noop, "", ""},
      {"1", Kind::Close, "", ""},
      {R"(40{"sid":"abc"})", Kind::Connected, "", ""},
      {"41", Kind::Disconnected, "", ""},
      {R"(44{"message":"Invalid namespace"})", Kind::ConnectError, "", R"({"message":"Invalid namespace"})"},
      {R"(42["register",{"id":"Qw3"}])", Kind::Event, "register", R"({"id":"Qw3"})"},
      {R"(42["servertime"])", Kind::Event, "servertime", "null"},
      {R"(42/,["meta",{"m":"x"}])", Kind::Event, "meta", R"({"m":"x"})"},
      {R"(4217["info",{"msg":"hi"}])", Kind::Event, "info", R"({"msg":"hi"})"},  // ack id skipped
      {R"(42["pos",{"x":1.0,"y":-2e3}])", Kind::Event, "pos", R"({"x":1.0,"y":-2000.0})"},
      {R"(42["n",5,6])", Kind::Event, "n", "5"},  // further arguments are not the game's
      // Members reach the handler in the order the server wrote them (a room's positions are read in
      // that order), not sorted by key.
      {R"(42["playersPos",{"res":{"zz":{"id":"zz"},"b":{"id":"b"},"a":{"id":"a"}}}])", Kind::Event, "playersPos",
       R"({"res":{"zz":{"id":"zz"},"b":{"id":"b"},"a":{"id":"a"}}})"},
      {R"(43["x"])", Kind::Ack, "", ""},
      {"", Kind::Invalid, "", "empty frame"},
      {"9", Kind::Invalid, "", "unknown Engine.IO packet type"},
      {"4", Kind::Invalid, "", "empty Socket.IO packet"},
      {"47[]", Kind::Invalid, "", "unknown Socket.IO packet type"},
      {R"(451-["up",{"_placeholder":true,"num":0}])", Kind::Invalid, "", "binary Socket.IO packet"},
      {R"(46["x"])", Kind::Invalid, "", "binary Socket.IO packet"},
      {R"(42/admin,["x"])", Kind::Invalid, "", "another namespace"},
      {R"(42{"a":1})", Kind::Invalid, "", "not an array"},
      {R"(42"text")", Kind::Invalid, "", "not an array"},
      {"42[]", Kind::Invalid, "", "name is not a string"},
      {"42[7]", Kind::Invalid, "", "name is not a string"},
      {R"(42["x",{)", Kind::Invalid, "", "not JSON"},
      {"42", Kind::Invalid, "", "not JSON"},
      {"0", Kind::Invalid, "", "handshake"},
      {"0[1]", Kind::Invalid, "", "handshake"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.frame);
    const Incoming in = ReadFrame(c.frame);
    // Stops the test at a wrong kind, since the checks below read fields that only mean something
    // for the expected one.
    ASSERT_EQ(in.kind, c.kind) << in.error;
    if (c.kind == Kind::Event) {
      EXPECT_EQ(in.event, c.event);
      // Comparing the dumped text catches what a comparison of values would let pass: member
      // order, and 1.0 turning into 1. An event without data must give a null payload.
      EXPECT_EQ(in.payload.dump(), c.payload);
    } else if (c.kind == Kind::Invalid) {
      // Only a fragment of the message is required, so its wording can change around that
      // fragment.
      EXPECT_NE(in.error.find(c.payload), std::string::npos) << in.error;
    } else if (c.kind == Kind::ConnectError) {
      EXPECT_EQ(in.payload.dump(), c.payload);
    }
  }
}

// The head of an event frame names the event as ReadFrame does and hands over the data after the
// namespace and ack id untouched, whatever follows the name.
TEST(SocketIoPackets, EventHeadNamesTheEventAndHandsOverItsArguments) {
  struct Case {
    const char* frame;
    const char* event;  // nullptr: no head
    // The exact text after the namespace and ack id, blanks and escapes included: 42/,17 [
    // "play... keeps the space before its bracket, while the event name comes out unescaped.
    const char* args;
  } cases[] = {
      {R"(42["register",{"id":"Qw3"}])", "register", R"(["register",{"id":"Qw3"}])"},
      {R"(42["servertime"])", "servertime", R"(["servertime"])"},
      {R"(42/,["meta",{"m":"x"}])", "meta", R"(["meta",{"m":"x"}])"},
      {R"(4217["info",{"msg":"hi"}])", "info", R"(["info",{"msg":"hi"}])"},
      {R"(42/,17 [ "play\u0065rsPos" ,{}])", "playersPos", R"( [ "play\u0065rsPos" ,{}])"},
      {R"(42["x",{)", "x", R"(["x",{)"},
      {"2", nullptr, nullptr},
      {R"(40{"sid":"a"})", nullptr, nullptr},
      {R"(43["x"])", nullptr, nullptr},
      {R"(46["x"])", nullptr, nullptr},
      {R"(42/admin,["x"])", nullptr, nullptr},
      {"42", nullptr, nullptr},
      {"42[]", nullptr, nullptr},
      {"42[7]", nullptr, nullptr},
      {R"(42{"a":1})", nullptr, nullptr},
      {R"(42["x)", nullptr, nullptr},
      {R"(42["a\ud800"])", nullptr, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.frame);
    // A head is no promise that the data parses: 42["x",{ gives the event x here, though ReadFrame
    // calls the same frame Invalid. A name that is cut off or holds a lone surrogate gives no
    // head.
    const auto head = ReadEventHead(c.frame);
    if (!c.event) {
      // The message is evaluated only when the check fails, which is when head holds a value, so
      // the dereference is valid.
      EXPECT_FALSE(head) << head->event;
      continue;
    }
    ASSERT_TRUE(head);
    EXPECT_EQ(head->event, c.event);
    EXPECT_EQ(head->args, c.args);
  }
}

TEST(SocketIoPackets, ReadsHandshakeAndKeepsDefaultsForOddValues) {
  struct Case {
    const char* frame;
    // In milliseconds. A value that is absent, a string, zero or negative leaves the default of
    // 25000 or 20000. 9e11 is held at 86400000, which is 24 hours, whereas 1e300 gives the
    // default.
    int interval, timeout;
    size_t maxPayload;
  } cases[] = {
      {R"(0{"sid":"a","upgrades":[],"pingInterval":300,"pingTimeout":200,"maxPayload":5000})", 300, 200, 5000},
      {R"(0{"sid":"a"})", 25000, 20000, 1000000},
      {R"(0{"pingInterval":"300","pingTimeout":-1,"maxPayload":null})", 25000, 20000, 1000000},
      {R"(0{"pingInterval":1e300,"pingTimeout":0})", 25000, 20000, 1000000},
      {R"(0{"pingInterval":9e11,"pingTimeout":9e11})", 86400000, 86400000, 1000000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.frame);
    const Incoming in = ReadFrame(c.frame);
    ASSERT_EQ(in.kind, Kind::Handshake) << in.error;
    EXPECT_EQ(in.handshake.pingIntervalMs, c.interval);
    EXPECT_EQ(in.handshake.pingTimeoutMs, c.timeout);
    EXPECT_EQ(in.handshake.maxPayload, c.maxPayload);
  }
  EXPECT_EQ(ReadFrame(R"(0{"sid":"xyz"})").handshake.sid, "xyz");
  // Whatever follows the ping's digit is kept, because the pong has to send the same text back
  // behind a 3.
  EXPECT_EQ(ReadFrame("2probe").pingData, "probe");
  EXPECT_EQ(PongFrame("probe"), "3probe");
}

TEST(SocketIoPackets, BuildsEventFramesWithKeyOrderAndFloats) {
  nlohmann::ordered_json p;
  // Keys are added out of alphabetical order on purpose: a map that sorts would send a before z
  // and fail the comparison.
  p["z"] = 1.0;
  p["a"] = 3;
  p["t"] = "say \"hi\"\n";
  EXPECT_EQ(EventFrame("move", &p), R"(42["move",{"z":1.0,"a":3,"t":"say \"hi\"\n"}])");
  // A null payload leaves the argument out altogether, which differs from sending a JSON null.
  EXPECT_EQ(EventFrame("onlinecheck", nullptr), R"(42["onlinecheck"])");
  // The event name is escaped like any JSON string, otherwise its quote would end the string
  // early.
  EXPECT_EQ(EventFrame("we\"ird", nullptr), R"(42["we\"ird"])");
  // Text that is not UTF-8 goes out with replacement characters instead of throwing at the sender.
  nlohmann::ordered_json bad;
  // The byte 0xff occurs nowhere in valid UTF-8. It goes out as U+FFFD, the bytes EF BF BD, and
  // the letter before it survives.
  bad["nick"] = std::string("a\xff");
  EXPECT_EQ(EventFrame("chat", &bad), "42[\"chat\",{\"nick\":\"a\xEF\xBF\xBD\"}]");
}

TEST(SocketIoPackets, ParsesServerAddresses) {
  struct Case {
    const char* url;
    bool ok, tls;
    // The port is 443 for wss and 80 for ws when the address names none. An IPv6 host loses its
    // brackets, and the target starts with a slash even when the address has only a query.
    const char *host, *port, *target;
  } cases[] = {
      {"ws://127.0.0.1:8888/socket.io/?EIO=4&transport=websocket", true, false, "127.0.0.1", "8888",
       "/socket.io/?EIO=4&transport=websocket"},
      {"wss://game.example/socket.io/?EIO=4", true, true, "game.example", "443", "/socket.io/?EIO=4"},
      {"ws://game.example", true, false, "game.example", "80", "/"},
      {"ws://game.example?EIO=4", true, false, "game.example", "80", "/?EIO=4"},
      {"ws://[::1]:9000/x", true, false, "::1", "9000", "/x"},
      {"http://game.example/", false, false, "", "", ""},
      {"ws://:80/", false, false, "", "", ""},
      {"ws://host:0/", false, false, "", "", ""},
      {"ws://host:65536/", false, false, "", "", ""},
      {"ws://host:80x/", false, false, "", "", ""},
      {"ws://user@host/", false, false, "", "", ""},
      {"ws://[::1/", false, false, "", "", ""},
      {"ws://ho st/", false, false, "", "", ""},
      {"ws://host/a b", false, false, "", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    const auto u = ParseUrl(c.url);
    // Refused rows include port 0 and port 65536, one past the highest. The result must be empty,
    // not partly filled.
    ASSERT_EQ(u.has_value(), c.ok);
    if (!u) continue;
    EXPECT_EQ(u->tls, c.tls);
    EXPECT_EQ(u->host, c.host);
    EXPECT_EQ(u->port, c.port);
    EXPECT_EQ(u->target, c.target);
  }
}

}  // namespace
}  // namespace vn::sio

namespace vn {
namespace {

// The frame reader's JSON must be nlohmann's JSON: same values, same refusals.
TEST(FastJson, AgreesWithNlohmann) {
  // Integers sit on both sides of the 64-bit limits: 18446744073709551615 still fits an unsigned
  // integer, while one more has to become a floating-point number, as nlohmann does it.
  const char* docs[] = {
      R"({"a":1,"b":-2,"c":1.0,"d":-0.0,"e":1e3,"f":1E-3,"g":18446744073709551615,"h":18446744073709551616})",
      R"({"x":-9223372036854775808,"y":-9223372036854775809,"z":1e-400,"k":0})",
      R"({"a":1,"a":2})",  // a repeated key keeps the last value
      R"({"z":1,"b":2,"a":3,"b":4})",  // ... in the place it first had; members keep their order
      // Past the first sixteen members the reader looks keys up in an index: the same answers.
      R"({"k0":0,"k1":1,"k2":2,"k3":3,"k4":4,"k5":5,"k6":6,"k7":7,"k8":8,"k9":9,"k10":10,"k11":11,"k12":12,)"
      R"("k13":13,"k14":14,"k15":15,"k16":16,"k3":33,"k17":17,"k16":66,"k0":100})",
      // Short decimals are worked out exactly without the general conversion: the same doubles.
      R"([0.1,4.35,-12.345,0.30000000000000004,1.5,3.0,-0.0,123456789012345.678,9007199254740992.0,)"
      R"(9007199254740993.0,0.0000000000000000000001,0.00000000000000000000001,1234567890123456789.5,)"
      R"(99999999999999999999.9,1797693.1348623157,2.5e-1])",
      R"(["\u00e7\ud83d\ude00\n\t\"\\\/", "çağ", "😀", true, false, null, [], {}])",
      " [ 1 , 2 ] ",
      "\"text\"",
      "01", "1.", ".5", "-", "1e", "+1", "1e400", "-1e400", "NaN", "[1,]", "{\"a\":1,}", "{\"a\" 1}", "{1:2}",
      "[1] x", "", "tru", "nul", "\"\\x\"", "\"\\ud83d\"", "\"\\udc00\"", "\"a\x01\"",
      "\"\xff\"", "\"\xc0\xaf\"", "\"\xed\xa0\x80\"", "\"\xf4\x90\x80\x80\"", "\"\xe2\x82\"",
  };
  for (const char* text : docs) {
    SCOPED_TRACE(text);
    nlohmann::ordered_json fast;
    const bool ok = ReadJson(text, fast);
    // The last argument turns exceptions off, so a refused text comes back as a discarded value
    // that can be compared with ReadJson's false.
    const nlohmann::ordered_json slow = nlohmann::ordered_json::parse(text, nullptr, false);
    ASSERT_EQ(ok, !slow.is_discarded());
    if (ok) {
      EXPECT_EQ(fast, slow);
      // nlohmann's equality treats 1 and 1.0 as the same number, so the dumps are compared too.
      EXPECT_EQ(fast.dump(), slow.dump()) << "same number kinds";
    }
  }
}

TEST(FastJson, RefusesNestingDeeperThanItsLimit) {
  nlohmann::ordered_json out;
  // Nesting of exactly the limit must still be read; the limit itself is inclusive.
  const std::string ok = std::string(kMaxJsonDepth, '[') + std::string(kMaxJsonDepth, ']');
  EXPECT_TRUE(ReadJson(ok, out));
  // The brackets balance, so depth alone is the reason to refuse. The reader has to return false
  // here instead of running out of stack.
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  EXPECT_FALSE(ReadJson(deep, out));
}

}  // namespace
}  // namespace vn
