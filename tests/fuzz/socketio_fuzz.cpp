// One WebSocket frame from a game server, read as the network thread reads it; also the same bytes
// as a server address. An event read back must build into a frame that reads as the same event.
#include <cstdlib>

#include "fuzz_support.h"
#include "platform/socketio_packets.h"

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
  (void)vn::sio::ParseUrl(text);
  return 0;
}
