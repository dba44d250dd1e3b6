/*
 * Holds the one GameServices instance of the process, created offline on first use.
 */
#include "platform/services.h"

namespace vn {
namespace {

std::shared_ptr<GameServices>& Slot() {
  static std::shared_ptr<GameServices> current = std::make_shared<OfflineGameServices>();
  return current;
}

}  // namespace

GameServices& GameServices::Current() { return *Slot(); }

// May free the previous services, so references from Current() must not be kept across it.
void GameServices::Install(std::shared_ptr<GameServices> services) {
  Slot() = services ? std::move(services) : std::make_shared<OfflineGameServices>();
}

}  // namespace vn
