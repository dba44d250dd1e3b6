// One WebSocket frame from a game server, read as the network thread reads it; also the same bytes
// as a server address and as a JSON document. An event read back must build into a frame that reads as the same event.
#include <algorithm>
#include <cstdlib>

#include "fuzz_support.h"
#include "platform/json_fast.h"
#include "platform/socketio_packets.h"

namespace {

int Depth(const nlohmann::ordered_json& j) {
  int d = 0;
  if (j.is_structured())
    for (auto& v : j) d = std::max(d, Depth(v));
  return d + (j.is_structured() ? 1 : 0);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::Quiet();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text = fuzz::Text(data, size);
  vn::sio::Incoming in = vn::sio::ReadFrame(text);
  if (in.kind == vn::sio::Incoming::Kind::Event) {
    const nlohmann::ordered_json payload = in.payload;
    const std::string frame = vn::sio::EventFrame(in.event, in.payload.is_null() ? nullptr : &payload);
    const vn::sio::Incoming again = vn::sio::ReadFrame(frame);
    if (again.kind != vn::sio::Incoming::Kind::Event || again.event != in.event || again.payload != in.payload)
      std::abort();
  }
  // The head that raw handlers are chosen by names the event ReadFrame reads; a frame with a head
  // that ReadFrame refuses can only be one whose data after the name is not JSON.
  const auto head = vn::sio::ReadEventHead(text);
  if (in.kind == vn::sio::Incoming::Kind::Event && (!head || head->event != in.event)) std::abort();
  if (head && in.kind != vn::sio::Incoming::Kind::Event && in.error != "event data is not JSON") std::abort();
  (void)vn::sio::ParseUrl(text);
  // The fast JSON reader agrees with nlohmann's parser on every input, but for nesting it refuses.
  // nlohmann takes a NUL byte for the end of the input; the comparison stops there too.
  const std::string_view doc = text.substr(0, text.find('\0'));
  nlohmann::ordered_json fast;
  const bool ok = vn::ReadJson(doc, fast);
  const nlohmann::ordered_json slow = nlohmann::ordered_json::parse(doc.begin(), doc.end(), nullptr, false);
  if (ok && (slow.is_discarded() || slow != fast)) std::abort();
  if (!ok && !slow.is_discarded() && Depth(slow) <= vn::kMaxJsonDepth) std::abort();
  return 0;
}
