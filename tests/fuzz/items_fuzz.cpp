// The item catalogue document (data/items.json).
#include "economy/item_bilgi.h"
#include "fuzz_support.h"

// Feeds each input to the catalogue loader with a fresh result; refusal is an ordinary outcome, so
// the answer is ignored.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::Quiet();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vn::ItemCatalogue out;
  std::string error;
  vn::ItemCatalogue::LoadFromText(fuzz::Text(data, size), out, error);
  return 0;
}
