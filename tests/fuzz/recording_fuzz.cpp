// Input recordings (data/replays/*.jsonl): read by the player, then fed frame by frame into the
// input of an engine, as a replay does.
#include "fuzz_support.h"
#include "platform/engine.h"
#include "platform/input.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::Quiet();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto path = fuzz::WriteScratch("recording.jsonl", fuzz::Text(data, size));
  auto player = std::make_shared<vn::InputPlayer>();
  if (!player->Open(path)) return 0;
  vn::Engine engine;
  vn::Input& input = vn::Input::Current();
  player->Restore(input);
  input.SetSource(player);
  while (!player->done()) engine.Frame(player->NextDt());
  return 0;
}
