/*
 * Keeps a local account's scores and achievements in memory and can install that account as the
 * current game services. The id is checked once at construction, and the result decides from then
 * on whether reports and unlocks are accepted.
 */
#include "session/local_game_services.h"

#include <cstdlib>

#include "platform/log.h"

namespace vn {

// Members are initialised in declaration order, so the check reads accountId_ after the move has
// filled it.
LocalGameServices::LocalGameServices(std::string accountId)
    : accountId_(std::move(accountId)), signedIn_(IsValidAccountId(accountId_)) {}

bool LocalGameServices::IsValidAccountId(std::string_view id) {
  if (id.empty() || id.size() > 64) return false;
  for (const char c : id) {
    // Without the cast, bytes above 0x7f would be negative where char is signed and be refused as
    // control characters.
    const auto u = static_cast<unsigned char>(c);
    if (u <= 0x20 || u == 0x7f) return false;
  }
  return true;
}

bool LocalGameServices::ReportScore(std::string_view board, int64_t score) {
  if (!signedIn_) return false;
  auto it = best_.find(board);
  // A board's first score is stored whatever its sign; after 50, a report of 40 changes nothing
  // yet still returns true.
  if (it == best_.end())
    best_.emplace(std::string(board), score);
  else if (score > it->second)
    it->second = score;
  return true;
}

std::optional<int64_t> LocalGameServices::BestScore(std::string_view board) const {
  auto it = best_.find(board);
  if (it == best_.end()) return std::nullopt;
  return it->second;
}

bool LocalGameServices::UnlockAchievement(std::string_view id) {
  if (!signedIn_) return false;
  achievements_.emplace(id);
  return true;
}

bool LocalGameServices::IsAchievementUnlocked(std::string_view id) const { return achievements_.contains(id); }

bool UseLocalGameServices(std::string_view id) {
  if (!LocalGameServices::IsValidAccountId(id)) {
    log::Error("sign-in: \"{}\" is no account id (1 to 64 printable characters without blanks); staying as before",
               id);
    return false;
  }
  GameServices::Install(std::make_shared<LocalGameServices>(std::string(id)));
  log::Info("sign-in: local game services, signed in as {}", id);
  return true;
}

bool UseLocalGameServicesFromSetting() {
  const char* id = std::getenv("VELONAUT_SIGN_IN");
  if (!id || !*id) return false;
  return UseLocalGameServices(id);
}

LocalGameServices* CurrentLocalGameServices() { return dynamic_cast<LocalGameServices*>(&GameServices::Current()); }

}  // namespace vn
