#pragma once
// Signs the player in to the platform's game services when it starts and, once signed in, has the
// main-menu online session send the save-data backup. Also the one place game code reports
// leaderboard scores and achievements through, so callers need not know which client is installed.
//
// It lives in the level shell "game2", so every level visit signs in. While nobody is signed in,
// the sign-in takes the local development account named by the environment setting
// VELONAUT_SIGN_IN (as the --sign-in option does; an account given there comes first).
//
// Scene document: { "type": "GameCenterManager" }
#include <cstdint>
#include <functional>
#include <string_view>

#include "platform/object.h"

namespace vn {

class GameCenterManager : public Component {
 public:
  // The environment setting that names the local development account.
  static constexpr const char* kSignInSetting = "VELONAUT_SIGN_IN";

  // The main-menu online session's backup call; set by that session while it lives. The sign-in
  // callback queues it on the main thread; while unset nothing is sent.
  static inline std::function<void()> sendSaveData;

  // Asks the installed client to sign the local user in and answers through `done`. A client that
  // has no sign-in step of its own (offline) answers with whether somebody is signed in already.
  static void Authenticate(const std::function<void(bool)>& done);

  // Forwarded to the installed client while somebody is signed in; false when nothing was recorded.
  static bool ReportScore(std::string_view board, int64_t score);
  static bool UnlockAchievement(std::string_view id);

  // The sign-in callback.
  void ProcessAuthentication(bool success);

  void Start() override;
};

}  // namespace vn
