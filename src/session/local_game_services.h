#pragma once
// Game services for development and tests: a local account that is signed in with the id it is
// given (the `--sign-in ID` option or the VELONAUT_SIGN_IN setting of the environment), with
// leaderboards and achievements kept in memory for the process. Nothing of it goes into the
// player's preference store: a made-up account must not end up in the save-data backup.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "platform/services.h"

namespace vn {

class LocalGameServices final : public GameServices {
 public:
  // Signed in at once when `accountId` is a usable id (see IsValidAccountId), else never.
  explicit LocalGameServices(std::string accountId);

  bool IsSignedIn() const override { return signedIn_; }
  std::string LocalUserId() const override { return signedIn_ ? accountId_ : std::string(); }

  // 1 to 64 printable characters without blanks: what a sign-in service hands out as an id.
  static bool IsValidAccountId(std::string_view id);

  // Leaderboards keep each board's best (highest) score. False while signed out.
  bool ReportScore(std::string_view board, int64_t score);
  std::optional<int64_t> BestScore(std::string_view board) const;

  // False while signed out; unlocking twice keeps one entry.
  bool UnlockAchievement(std::string_view id);
  bool IsAchievementUnlocked(std::string_view id) const;
  const std::set<std::string, std::less<>>& achievements() const { return achievements_; }

 private:
  std::string accountId_;
  bool signedIn_ = false;
  std::map<std::string, int64_t, std::less<>> best_;
  std::set<std::string, std::less<>> achievements_;
};

// Installs a local account signed in as `id` (what `--sign-in ID` calls). A bad id is logged as an
// error and leaves the services as they were. Returns whether the account was installed.
bool UseLocalGameServices(std::string_view id);
// Same, with the id taken from the environment setting VELONAUT_SIGN_IN; does nothing when it is
// unset or empty. Returns whether a local account was installed.
bool UseLocalGameServicesFromSetting();

// The installed local account, or nullptr while the services are offline or another client's.
LocalGameServices* CurrentLocalGameServices();

}  // namespace vn
