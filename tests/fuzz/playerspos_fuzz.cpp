// The room's position event read straight from its text, against the document path on the same
// bytes: both must give the same record (floats to the bit), or refuse with the same error.
#include <cstdio>
#include <cstdlib>

#include "../support/players_pos_check.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::Quiet();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string why = vn::testing::PlayersPosDisagreement(fuzz::Text(data, size));
  if (!why.empty()) {
    std::fprintf(stderr, "%s\n", why.c_str());
    std::abort();
  }
  return 0;
}
