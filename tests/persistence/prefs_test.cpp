// Prefs: what a fresh install reads and writes, the flag encodings each key has always had, the
// nick rules, the control scheme mirror, the daily-quest keys per UTC day, the clear-all and the
// registration date.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <regex>

#include "persistence/cached_prefs.h"
#include "persistence/prefs.h"
#include "persistence/prefs_fixture.h"
#include "platform/log.h"
#include "state/game_state.h"
#include "state/game_utils.h"

using namespace vn;
using namespace std::chrono;
using vn::testing::PrefsTest;

namespace {

// 2024-12-18 23:59:59.5 UTC.
const system_clock::time_point kBeforeMidnight = system_clock::time_point(seconds(1734566399) + milliseconds(500));

// Holds the clock and the time zone for a case.
class ClockTest : public PrefsTest {
 protected:
  void SetUp() override {
    PrefsTest::SetUp();
    const char* tz = std::getenv("TZ");
    hadTz_ = tz != nullptr;
    tz_ = tz ? tz : "";
  }
  void TearDown() override {
    GameUtils::SetClock({});
    if (hadTz_)
      setenv("TZ", tz_.c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
    PrefsTest::TearDown();
  }
  void At(system_clock::time_point t) {
    GameUtils::SetClock([t] { return t; });
  }
  static void Zone(const char* tz) {
    setenv("TZ", tz, 1);
    tzset();
  }
  bool hadTz_ = false;
  std::string tz_;
};

TEST_F(PrefsTest, AFreshInstallReadsDefaultsAndCreatesItsIdentity) {
  EXPECT_EQ(CachedPrefs::GetInt(PInt::coin), 0);
  EXPECT_EQ(CachedPrefs::GetString(PString::inventory), "");
  EXPECT_FLOAT_EQ(Prefs::Sensivity(), 0.f);
  EXPECT_EQ(Prefs::ControlType(), ControlTypes::SplitTouch);
  EXPECT_TRUE(Prefs::Golge());
  EXPECT_TRUE(Prefs::FirstStart());
  EXPECT_FALSE(Prefs::FirstStartSent());
  EXPECT_FALSE(Prefs::BoostCaseGiven());
  EXPECT_FALSE(Prefs::TutorialStatus());
  EXPECT_FALSE(Prefs::ConsoleMode());
  EXPECT_EQ(store->GetString("Guid", "none"), "none");
  EXPECT_EQ(store->GetString("ServerNick", "none"), "none");

  const std::string nick = Prefs::ServerNick();
  EXPECT_TRUE(std::regex_match(nick, std::regex("Player[1-9][0-9]{4}"))) << nick;
  EXPECT_EQ(store->GetString("ServerNick"), nick);
  EXPECT_EQ(GameState::ServerNick, nick);
  EXPECT_EQ(Prefs::ServerNick(), nick);

  const std::string guid = Prefs::Guid();
  EXPECT_TRUE(std::regex_match(guid, std::regex("[A-Za-z0-9+/]{22}=="))) << guid;
  EXPECT_EQ(store->GetString("Guid"), guid);
  EXPECT_EQ(Prefs::Guid(), guid);
  EXPECT_EQ(Prefs::GuidSub(), guid.substr(0, 12));
}

TEST_F(PrefsTest, StoredIdentityIsKept) {
  store->SetString("ServerNick", "Kestrel");
  store->SetString("Guid", "AAECAwQFBgcICQoLDA0ODw==");
  EXPECT_EQ(Prefs::ServerNick(), "Kestrel");
  EXPECT_EQ(Prefs::Guid(), "AAECAwQFBgcICQoLDA0ODw==");
  EXPECT_EQ(Prefs::GuidSub(), "AAECAwQFBgcI");
}

TEST_F(PrefsTest, NicksAreCutToFifteenCharactersAndEmptyOnesIgnored) {
  Prefs::SetServerNick("Kestrel");
  const struct {
    std::string set;
    std::string stored;
  } cases[] = {
      {"ABCDEFGHIJKLMNOPQRST", "ABCDEFGHIJKLMNO"},
      {"", "ABCDEFGHIJKLMNO"},  // ignored
      {"Exactly15Chars!", "Exactly15Chars!"},
      // Cut between characters, never inside one: the nick travels in JSON.
      {"ÇğüşıöÇğüşıöÇğüşıö", "ÇğüşıöÇğüşıöÇğü"},
      {"玩家玩家玩家玩家玩家玩家玩家玩家", "玩家玩家玩家玩家玩家玩家玩家玩"},
  };
  for (const auto& c : cases) {
    Prefs::SetServerNick(c.set);
    EXPECT_EQ(store->GetString("ServerNick"), c.stored) << c.set;
    EXPECT_EQ(Prefs::ServerNick(), c.stored);
    EXPECT_EQ(GameState::ServerNick, c.stored);
  }
}

TEST_F(PrefsTest, GolgeIsStoredInverted) {
  Prefs::SetGolge(false);
  EXPECT_EQ(store->GetInt("opt_golge", -1), 1);
  EXPECT_FALSE(Prefs::Golge());
  Prefs::SetGolge(true);
  EXPECT_EQ(store->GetInt("opt_golge", -1), 0);
  EXPECT_TRUE(Prefs::Golge());
}

TEST_F(PrefsTest, BoostCaseGivenIsTwoForTrueAndOneForFalse) {
  const std::pair<int, bool> stored[] = {{1, false}, {2, true}, {0, false}, {3, false}};
  for (const auto& [value, expected] : stored) {
    CachedPrefs::UseStore(store);
    store->SetInt("BoostCaseGiven", value);
    EXPECT_EQ(Prefs::BoostCaseGiven(), expected) << value;
  }
  Prefs::SetBoostCaseGiven(true);
  EXPECT_EQ(store->GetInt("BoostCaseGiven"), 2);
  Prefs::SetBoostCaseGiven(false);
  EXPECT_EQ(store->GetInt("BoostCaseGiven"), 1);
  EXPECT_FALSE(Prefs::BoostCaseGiven());
}

TEST_F(PrefsTest, IntegerFlagsAreTrueOnlyForOne) {
  const struct {
    const char* key;
    bool (*get)();
    void (*set)(bool);
  } flags[] = {
      {"btn180Enabled", Prefs::btn180Enabled, Prefs::Setbtn180Enabled},
      {"HideGuiEnabled", Prefs::HideGuiEnabled, Prefs::SetHideGuiEnabled},
      {"InGameHintsDisabled", Prefs::InGameHintsDisabled, Prefs::SetInGameHintsDisabled},
      {"IsMinimapDisabled", Prefs::IsMinimapDisabled, Prefs::SetIsMinimapDisabled},
      {"FreeWheelSpended", Prefs::FreeWheelSpended, Prefs::SetFreeWheelSpended},
      {"controls160Reset", Prefs::controls160Reset, Prefs::Setcontrols160Reset},
      {"FovChanged", Prefs::FovChanged, Prefs::SetFovChanged},
  };
  for (const auto& f : flags) {
    EXPECT_FALSE(f.get()) << f.key;
    f.set(true);
    EXPECT_EQ(store->GetInt(f.key, -1), 1) << f.key;
    EXPECT_TRUE(f.get()) << f.key;
    f.set(false);
    EXPECT_EQ(store->GetInt(f.key, -1), 0) << f.key;
    CachedPrefs::UseStore(store);
    store->SetInt(f.key, 2);
    EXPECT_FALSE(f.get()) << f.key << " stored as 2";
  }
}

TEST_F(PrefsTest, TheTwoFirstStartEntriesAreIndependent) {
  Prefs::SetFirstStart(false);  // a level was started
  EXPECT_EQ(store->GetInt("FirstStart", -1), 1);
  EXPECT_FALSE(store->HasString("FirstStart"));
  EXPECT_FALSE(Prefs::FirstStartSent());

  Prefs::SetFirstStartSent(true);
  EXPECT_EQ(store->GetString("FirstStart"), "True");
  EXPECT_EQ(store->GetInt("FirstStart", -1), 1);
  EXPECT_FALSE(Prefs::FirstStart());

  Prefs::SetFirstStart(true);
  EXPECT_EQ(store->GetInt("FirstStart", -1), 0);
  EXPECT_TRUE(Prefs::FirstStartSent());
}

TEST_F(PrefsTest, TextFlagsAreTrueFalseTexts) {
  Prefs::SetConsoleMode(true);
  Prefs::SetTutorialStatus(true);
  EXPECT_EQ(store->GetString("ConsoleMode"), "True");
  EXPECT_EQ(store->GetString("TutorialStatus"), "True");
  Prefs::SetConsoleMode(false);
  EXPECT_EQ(store->GetString("ConsoleMode"), "False");
  EXPECT_FALSE(Prefs::ConsoleMode());
}

TEST_F(PrefsTest, ControlTypeIsMirroredIntoGameState) {
  Prefs::SetControlType(ControlTypes::Tap);
  EXPECT_EQ(store->GetInt("ControlType"), 2);
  EXPECT_EQ(store->GetString("ControlTypeStr"), "Tap");
  EXPECT_EQ(GameState::ControlTypeCache, ControlTypes::Tap);

  // Reading refreshes the mirror as well.
  CachedPrefs::UseStore(store);
  store->SetInt("ControlType", 5);
  GameState::ControlTypeCache = ControlTypes::SplitTouch;
  EXPECT_EQ(Prefs::ControlType(), ControlTypes::Autowalk);
  EXPECT_EQ(GameState::ControlTypeCache, ControlTypes::Autowalk);
}

TEST_F(PrefsTest, AStoredControlTypeThatIsNoSchemeReadsAsSplitTouchAndStays) {
  store->SetInt("ControlType", 9);
  GameState::ControlTypeCache = ControlTypes::Joystick;
  log::Capture cap;
  EXPECT_EQ(Prefs::ControlType(), ControlTypes::SplitTouch);
  EXPECT_EQ(GameState::ControlTypeCache, ControlTypes::SplitTouch);
  EXPECT_TRUE(cap.Contains("ControlType 9", log::Level::Error));
  EXPECT_EQ(store->GetInt("ControlType"), 9);
}

TEST_F(PrefsTest, ClearAllGivesEveryDefaultWithoutARestart) {
  Prefs::SetSensivity(2.f);
  Prefs::SetFov(90.f);
  Prefs::SetControlType(ControlTypes::Analog);
  Prefs::SetServerNick("Kestrel");
  Prefs::SetGolge(false);
  Prefs::SetBoostCaseGiven(true);
  Prefs::SetTutorialStatus(true);
  Prefs::SetGamesWon(9);
  Prefs::SetQuestDailyScore(400);
  Prefs::SetAppInstalled("Morvik", true);
  const std::string guid = Prefs::Guid();

  CachedPrefs::DeleteAll();

  EXPECT_FLOAT_EQ(Prefs::Sensivity(), 0.f);
  EXPECT_FLOAT_EQ(Prefs::Fov(), 0.f);
  EXPECT_EQ(Prefs::ControlType(), ControlTypes::SplitTouch);
  EXPECT_EQ(GameState::ControlTypeCache, ControlTypes::SplitTouch);
  EXPECT_TRUE(Prefs::Golge());
  EXPECT_FALSE(Prefs::BoostCaseGiven());
  EXPECT_FALSE(Prefs::TutorialStatus());
  EXPECT_EQ(Prefs::GamesWon(), 0);
  EXPECT_EQ(Prefs::QuestDailyScore(), 0);
  EXPECT_FALSE(Prefs::GetAppInstalled("Morvik"));
  EXPECT_NE(Prefs::ServerNick(), "Kestrel");  // a new nick is made
  EXPECT_NE(Prefs::Guid(), guid);
}

TEST_F(PrefsTest, InstalledAppsUseTheirOwnKeys) {
  Prefs::SetAppInstalled("Morvik", true);
  EXPECT_EQ(store->GetInt("Morvik_installed"), 1);
  EXPECT_TRUE(Prefs::GetAppInstalled("Morvik"));
  EXPECT_FALSE(Prefs::GetAppInstalled("Other"));
  Prefs::SetAppInstalled("Morvik", false);
  EXPECT_EQ(store->GetInt("Morvik_installed", -1), 0);
}

TEST_F(ClockTest, DailyQuestKeysAreTheUtcDayAndTheQuestType) {
  At(kBeforeMidnight);
  EXPECT_EQ(Prefs::QuestKey(QuestType::DailyScore), "18122024DailyScore");
  EXPECT_EQ(Prefs::QuestKey(QuestType::DailyPlayTime, true), "18122024DailyPlayTime_comp");
  Prefs::SetQuestDailyScore(750);
  Prefs::SetQuestDailyGameCount(3);
  Prefs::SetQuestDailyLevelComplete(2);
  Prefs::SetQuestDailyPlayTime(600);
  Prefs::SetQuestDailyScore_Complete(1);
  EXPECT_EQ(store->GetInt("18122024DailyScore"), 750);
  EXPECT_EQ(store->GetInt("18122024DailyGameCount"), 3);
  EXPECT_EQ(store->GetInt("18122024DailyLevelComplete"), 2);
  EXPECT_EQ(store->GetInt("18122024DailyPlayTime"), 600);
  EXPECT_EQ(store->GetInt("18122024DailyScore_comp"), 1);

  // One second after midnight UTC a new day starts from zero; the old day's keys stay.
  At(kBeforeMidnight + seconds(1));
  EXPECT_EQ(Prefs::QuestDailyScore(), 0);
  EXPECT_EQ(Prefs::QuestDailyScore_Complete(), 0);
  EXPECT_EQ(Prefs::QuestKey(QuestType::DailyScore), "19122024DailyScore");
  Prefs::SetQuestDailyScore(10);
  EXPECT_EQ(store->GetInt("18122024DailyScore"), 750);
  At(kBeforeMidnight);
  EXPECT_EQ(Prefs::QuestDailyScore(), 750);
}

TEST_F(ClockTest, TheQuestDayIsUtcWhateverTheLocalZone) {
  // 23:59:59 UTC is already the 19th at UTC+14 and still the 18th at UTC-10.
  At(kBeforeMidnight);
  for (const char* tz : {"<+14>-14", "<-10>10", "UTC0"}) {  // POSIX zones: no tz database needed
    Zone(tz);
    EXPECT_EQ(Prefs::QuestKey(QuestType::DailyGameCount), "18122024DailyGameCount") << tz;
  }
}

TEST_F(ClockTest, RegistrationDateIsWrittenOnceInLocalTime) {
  Zone("<+14>-14");  // UTC+14, as a POSIX zone: no tz database needed
  At(kBeforeMidnight + microseconds(123456));
  log::Capture cap;
  Kullanici::KayitKontrol();
  // 2024-12-19 13:59:59.6234 local time.
  EXPECT_EQ(store->GetString("kayittarihi"), "202412191359596234");
  EXPECT_EQ(Kullanici::KayitTarihi, "202412191359596234");
  EXPECT_TRUE(cap.Contains("kayittarihi:202412191359596234"));

  At(kBeforeMidnight + hours(48));
  Kullanici::KayitKontrol();
  EXPECT_EQ(store->GetString("kayittarihi"), "202412191359596234");
}

TEST_F(ClockTest, AStoredRegistrationDateIsPublishedAsItIs) {
  store->SetString("kayittarihi", "201901020304050607");
  Kullanici::KayitKontrol();
  EXPECT_EQ(Kullanici::KayitTarihi, "201901020304050607");
}

}  // namespace
