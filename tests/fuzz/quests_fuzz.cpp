// The daily-quest list (data/quests.json).
#include "fuzz_support.h"
#include "session/quest_manager.h"

// Runs the quest-list parser over arbitrary bytes, once per input, with quieting done first.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::Quiet();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<vn::QuestData> out;
  std::string error;
  // Neither `out` nor `error` is checked afterwards, so a refused list passes like an accepted
  // one.
  vn::QuestManager::ParseQuests(fuzz::Text(data, size), out, error);
  return 0;
}
