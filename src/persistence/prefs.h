#pragma once
// Prefs: the named, typed settings and counters over CachedPrefs, and the identity of the install
// (Guid, GuidSub) and of the device (DeviceID). Getters are Prefs::Name(), setters Prefs::SetName(v).
//
// Booleans are stored the way each key always was, so old installs keep their values: most flags
// as integer 1 / 0 (only 1 reads as true); opt_golge and the integer FirstStart inverted (0 is
// true); BoostCaseGiven as 2 / 1 (only 2 is true); TutorialStatus, the boolean FirstStart and
// ConsoleMode as "True" / "False" texts.
#include <string>
#include <string_view>

#include "persistence/pref_keys.h"
#include "state/enums.h"

namespace vn {

class Prefs {
 public:
  Prefs() = delete;

  static float Sensivity();
  static void SetSensivity(float v);
  static float Fov();
  static void SetFov(float v);

  // The stored scheme; reading and writing both refresh GameState::ControlTypeCache. A stored value
  // that is no scheme reads as SplitTouch (and is left in the store).
  static ControlTypes ControlType();
  static void SetControlType(ControlTypes v);

  // The player's nick, at most 15 characters. A missing nick is made up ("Player" and five digits
  // from the system's entropy), stored and published in GameState::ServerNick. Setting "" does
  // nothing; a longer nick is cut; bytes that are not well-formed UTF-8 become U+FFFD, one
  // character per broken piece.
  static std::string ServerNick();
  static void SetServerNick(std::string_view v);
  static constexpr size_t kNickMax = 15;

  static std::string SelectedFlag();
  static void SetSelectedFlag(std::string_view v);

  static bool btn180Enabled();
  static void Setbtn180Enabled(bool v);
  static bool HideGuiEnabled();
  static void SetHideGuiEnabled(bool v);
  static bool InGameHintsDisabled();
  static void SetInGameHintsDisabled(bool v);
  static bool IsMinimapDisabled();
  static void SetIsMinimapDisabled(bool v);
  static bool FreeWheelSpended();
  static void SetFreeWheelSpended(bool v);
  static bool controls160Reset();
  static void Setcontrols160Reset(bool v);
  static bool FovChanged();
  static void SetFovChanged(bool v);

  // Shadows on (opt_golge 0).
  static bool Golge();
  static void SetGolge(bool v);
  // No level was ever started (the integer FirstStart is 0).
  static bool FirstStart();
  static void SetFirstStart(bool v);
  // The app-start report has been made (the string FirstStart).
  static bool FirstStartSent();
  static void SetFirstStartSent(bool v);
  static bool TutorialStatus();
  static void SetTutorialStatus(bool v);
  static bool BoostCaseGiven();
  static void SetBoostCaseGiven(bool v);
  static bool ConsoleMode();
  static void SetConsoleMode(bool v);

  static int InGameHintsSayac();
  static void SetInGameHintsSayac(int v);
  static int ExtraCase();
  static void SetExtraCase(int v);
  static int ExtraCaseSonGosterilme();
  static void SetExtraCaseSonGosterilme(int v);
  static int BoostCaseTimer();
  static void SetBoostCaseTimer(int v);
  static int LuckyWheelTimer();
  static void SetLuckyWheelTimer(int v);
  static int BoostCaseCount();
  static void SetBoostCaseCount(int v);
  static int GamesWon();
  static void SetGamesWon(int v);
  static int MinuteTotal();
  static void SetMinuteTotal(int v);
  static int MapEnterTotal();
  static void SetMapEnterTotal(int v);
  static int TotalSession();
  static void SetTotalSession(int v);
  static int AdShowTotal();
  static void SetAdShowTotal(int v);
  static int AdCallbackTotal();
  static void SetAdCallbackTotal(int v);

  // Today's daily-quest counters and reward flags. Keys are the current UTC date "ddMMyyyy" and the
  // quest type ("18122024DailyScore"; the flag adds "_comp"), so each UTC day starts from 0.
  static std::string QuestKey(QuestType type, bool complete = false);
  static int Quest(QuestType type);
  static void SetQuest(QuestType type, int v);
  static int QuestComplete(QuestType type);
  static void SetQuestComplete(QuestType type, int v);

  static int QuestDailyScore();
  static void SetQuestDailyScore(int v);
  static int QuestDailyGameCount();
  static void SetQuestDailyGameCount(int v);
  static int QuestDailyLevelComplete();
  static void SetQuestDailyLevelComplete(int v);
  static int QuestDailyPlayTime();
  static void SetQuestDailyPlayTime(int v);
  static int QuestDailyScore_Complete();
  static void SetQuestDailyScore_Complete(int v);
  static int QuestDailyGameCount_Complete();
  static void SetQuestDailyGameCount_Complete(int v);
  static int QuestDailyLevelComplete_Complete();
  static void SetQuestDailyLevelComplete_Complete(int v);
  static int QuestDailyPlayTime_Complete();
  static void SetQuestDailyPlayTime_Complete(int v);

  // The install id: 24-character standard Base64 of 16 random bytes from the system's entropy, made
  // and stored on first read.
  static std::string Guid();
  // Its first 12 characters.
  static std::string GuidSub();

  // The device id, worked out on every call and never stored: the game-services account id when
  // it is longer than 5 characters, else the Android id, else the engine's device id, else "fail: "
  // and five random digits. Never fails.
  static std::string DeviceID();
  // The Android id alone, or "fail: " and five random digits (diagnostic screen).
  static std::string RealDeviceID();

  // Whether a promoted app is installed, under "<app>_installed".
  static void SetAppInstalled(std::string_view app, bool installed);
  static bool GetAppInstalled(std::string_view app);
};

// The player's registration: the local date and time of the first main-menu start.
class Kullanici {
 public:
  Kullanici() = delete;
  static inline std::string KayitTarihi;
  // Writes kayittarihi ("yyyyMMddHHmmssffff", local time, 18 digits) when it is missing, then
  // publishes the stored text in KayitTarihi.
  static void KayitKontrol();
};

// The first `max` characters of `s` (UTF-8 characters, never bytes): the cut falls between
// characters, and each ill-formed piece becomes U+FFFD and counts as one character.
std::string CutToCharacters(std::string_view s, size_t max);

}  // namespace vn
