// Every game-server event payload the level session reads (bytes off the wire, parsed as the
// socket client parses them), through every reader.
#include <nlohmann/json.hpp>

#include "fuzz_support.h"
#include "online/protocol/protocol.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::Quiet();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vn::protocol;
  const nlohmann::ordered_json p = nlohmann::ordered_json::parse(fuzz::Text(data, size), nullptr, false);
  if (p.is_discarded()) return 0;
  (void)ReadRegister(p);
  (void)ReadConnectToRoom(p);
  if (auto members = ReadMembers(p))
    for (const auto& [key, m] : *members) {
      (void)ReadPositionEntry(*m);
      if (auto card = ReadRemoteCard(*m); card && card->cape) (void)ParseDecimal(*card->cape);
    }
  (void)ReadLeaveRoom(p);
  (void)ReadLevelComplete(p);
  (void)ReadMeta(p);
  (void)ReadServerTime(p);
  (void)ReadTrap(p);
  (void)ReadInfo(p);
  (void)ReadScores(p);
  (void)ReadRanking(p);
  (void)ReadChatInfo(p);
  (void)ReadChatMessage(p);
  (void)ReadChatKing(p);
  (void)ReadNotification(p);
  (void)ReadAdsUpdate(p);
  return 0;
}
