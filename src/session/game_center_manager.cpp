#include "session/game_center_manager.h"

#include <cstdlib>

#include "platform/engine.h"
#include "platform/log.h"
#include "platform/services.h"
#include "session/local_game_services.h"

namespace vn {

namespace {

// The development account named by the environment, when nobody is signed in yet: an account
// given on the command line (--sign-in) was installed before any scene and wins. A value that is
// no account id is reported and the player stays signed out; the level goes on.
void SignInFromSetting() {
  if (GameServices::Current().IsSignedIn()) return;
  const char* id = std::getenv(GameCenterManager::kSignInSetting);
  if (!id || !*id) return;
  if (!LocalGameServices::IsValidAccountId(id)) {
    log::Error("{}: \"{}\" is no account id (1 to 64 printable characters without blanks); not signed in",
               GameCenterManager::kSignInSetting, id);
    return;
  }
  UseLocalGameServices(id);
}

}  // namespace

void GameCenterManager::Authenticate(const std::function<void(bool)>& done) {
  SignInFromSetting();
  // The local account is signed in from the moment it is installed; no other client of this
  // platform has an interactive sign-in, so the answer is the current state either way.
  const bool signedIn = GameServices::Current().IsSignedIn();
  if (done) done(signedIn);
}

bool GameCenterManager::ReportScore(std::string_view board, int64_t score) {
  LocalGameServices* local = CurrentLocalGameServices();
  return local && local->ReportScore(board, score);
}

bool GameCenterManager::UnlockAchievement(std::string_view id) {
  LocalGameServices* local = CurrentLocalGameServices();
  return local && local->UnlockAchievement(id);
}

void GameCenterManager::Start() {
  log::Info("++ GameCenterManager START");
  log::Info("++ GameCenterManager Android");
  Authenticate([this](bool success) { ProcessAuthentication(success); });
  log::Info("-- GameCenterManager START");
}

void GameCenterManager::ProcessAuthentication(bool success) {
  if (!success) {
    log::Info("GameCenterManager: Failed to authenticate");
    return;
  }
  log::Info("GameCenterManager: Authenticated, checking achievements");
  log::Info("{}", GameServices::Current().LocalUserId());
  // The callback may come from the client's own thread: the backup runs on the main thread.
  engine().dispatcher().Post([] {
    if (sendSaveData) sendSaveData();
  });
}

}  // namespace vn
