// The audio clip library (data/audio/clips.json).
#include "fuzz_support.h"
#include "platform/audio.h"

// Loads each input as the clip library, looks up every name it then lists, and resets the library
// before returning.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::Quiet();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vn::AudioClips::LoadText(fuzz::Text(data, size), "fuzz");
  for (const std::string& name : vn::AudioClips::Names()) vn::AudioClips::Find(name);
  vn::AudioClips::Reset();
  return 0;
}
