// The server-info service's answer to a map lookup (a reader of bytes off the wire).
#include "fuzz_support.h"
#include "state/map_info.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::Quiet();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vn::MapInfoResult out;
  std::string error;
  std::vector<std::string> warnings;
  vn::ReadMapInfoResult(fuzz::Text(data, size), out, error, &warnings);
  return 0;
}
