// The map catalogue (data/harita_bilgi.json).
#include "fuzz_support.h"
#include "state/harita_bilgi.h"

// Runs each input through the map catalogue loader into a new object, ignoring whether the text
// was accepted or refused.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::Quiet();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vn::HaritaBilgi out;
  std::string error;
  vn::HaritaBilgi::LoadFromText(fuzz::Text(data, size), out, error);
  return 0;
}
