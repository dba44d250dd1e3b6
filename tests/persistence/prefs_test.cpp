// Prefs: what a fresh install reads and writes, the flag encodings each key has always had, the
// nick rules, the control scheme mirror, the daily-quest keys per UTC day, the clear-all and the
// registration date.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>
#include <vector>

#include "persistence/cached_prefs.h"
#include "persistence/prefs.h"
#include "persistence/prefs_fixture.h"
#include "platform/log.h"
#include "platform/random.h"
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
  // Whether TZ was set is kept apart from its text, because an unset TZ and an empty one mean
  // different zones to the C library. The text is copied, since a later setenv may invalidate the
  // pointer from getenv.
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
    // The C library holds on to the zone it last parsed, so the restored variable has to be read
    // again or later cases could still run in this one's zone.
    tzset();
    PrefsTest::TearDown();
  }
  void At(system_clock::time_point t) {
    // The lambda holds its own copy of t, so time stands still at that instant until the next At.
    GameUtils::SetClock([t] { return t; });
  }
  // POSIX zone texts count the offset westwards: "<+14>-14" is a zone named +14 whose clocks run
  // 14 hours ahead of UTC.
  static void Zone(const char* tz) {
    setenv("TZ", tz, 1);
    tzset();
  }
  bool hadTz_ = false;
  std::string tz_;
};

// Order matters here. The store must be seen without a nick and an install id before ServerNick
// and Guid are called, because those getters create the missing value and write it.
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
  // The fallback "none" tells an absent key from one stored as empty text.
  EXPECT_EQ(store->GetString("Guid", "none"), "none");
  EXPECT_EQ(store->GetString("ServerNick", "none"), "none");

  const std::string nick = Prefs::ServerNick();
  EXPECT_TRUE(std::regex_match(nick, std::regex("Player[1-9][0-9]{4}"))) << nick;
  EXPECT_EQ(store->GetString("ServerNick"), nick);
  EXPECT_EQ(GameState::ServerNick, nick);
  EXPECT_EQ(Prefs::ServerNick(), nick);

  const std::string guid = Prefs::Guid();
  // Sixteen bytes are 128 bits. Base64 carries 6 bits a character, so they take 22 characters, and
  // two "=" fill the last group of four.
  EXPECT_TRUE(std::regex_match(guid, std::regex("[A-Za-z0-9+/]{22}=="))) << guid;
  EXPECT_EQ(store->GetString("Guid"), guid);
  EXPECT_EQ(Prefs::Guid(), guid);
  // Twelve characters are three whole base64 groups, so the short form stands for the first nine
  // bytes and needs no padding.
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
  // The rows run in order on one store, and the empty nick relies on the row before it: what must
  // survive is the cut alphabet, not this first nick.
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

// Code points of well-formed UTF-8, or -1 when the text is not well-formed (JSON refuses it).
int Utf8Characters(const std::string& s) {
  // Building a json string does not check its bytes. The dump does, and in its default strict mode
  // it throws on ill-formed UTF-8.
  try {
    (void)nlohmann::json(s).dump();
  } catch (const nlohmann::json::exception&) {
    return -1;
  }
  int n = 0;
  // Continuation bytes have the form 10xxxxxx, so counting the others counts characters. For C3
  // A7, C3 masks to C0 and is counted, A7 masks to 80 and is not: one character.
  for (unsigned char c : s) n += (c & 0xC0) != 0x80;
  return n;
}

std::string Times(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// A broken piece is the longest start of a valid character. E4 BD could still become one, so it
// gives a single mark, while in ED A0 80 the A0 may not follow ED and the three bytes give three.
// Marks count towards the fifteen: A, two marks, B and one mark make five, leaving room for ten x.
// Some literals are split because a hex escape would swallow a following letter such as B as
// another digit.
TEST_F(PrefsTest, IllFormedNicksBecomeWellFormedTextOfAtMostFifteenCharacters) {
  const std::string R = "\xEF\xBF\xBD";  // U+FFFD, what each broken piece becomes
  const struct {
    const char* what;
    std::string set;
    std::string stored;
  } cases[] = {
      {"lone continuation bytes, each one character", Times("\x80", 20), Times(R, 15)},
      {"continuation bytes among letters", "A\x80\x81" "B\xBF" + Times("x", 20), "A" + R + R + "B" + R + Times("x", 10)},
      {"overlong slash (C0 AF): two broken bytes", "\xC0\xAF" + Times("y", 20), R + R + Times("y", 13)},
      {"overlong three-byte form", "\xE0\x80\xAF" + Times("z", 20), R + R + R + Times("z", 12)},
      {"surrogate half", "\xED\xA0\x80ok", R + R + R + "ok"},
      {"past U+10FFFF", "\xF4\x90\x80\x80", R + R + R + R},
      {"bytes that never start a character", "\xF8\xFF\xFE" "ab", R + R + R + "ab"},
      {"a three-byte character cut short, then a letter", "\xE4\xBD" "A", R + "A"},
      {"a four-byte character cut short at the end", Times("a", 14) + "\xF0\x9F\x98", Times("a", 14) + R},
      {"cut-short pieces count one each", Times("\xE4\xBD", 20), Times(R, 15)},
      {"valid four-byte characters are kept whole", Times("\xF0\x9F\x98\x80", 16), Times("\xF0\x9F\x98\x80", 15)},
      {"valid two- and three-byte characters", Times("\xC3\xA7\xE7\x8E\xA9", 9),
       Times("\xC3\xA7\xE7\x8E\xA9", 7) + "\xC3\xA7"},
      {"exactly fifteen with a broken one last", Times("q", 14) + "\xFF", Times("q", 14) + R},
      {"a broken sixteenth is cut", Times("q", 15) + "\xFF", Times("q", 15)},
  };
  for (const auto& c : cases) {
    Prefs::SetServerNick(c.set);
    const std::string stored = store->GetString("ServerNick");
    EXPECT_EQ(stored, c.stored) << c.what;
    const int chars = Utf8Characters(stored);
    // This check has to stand beside the upper bound: ill-formed text counts as -1, which would
    // pass "at most fifteen" on its own.
    EXPECT_GE(chars, 0) << c.what << ": the stored nick is not well-formed UTF-8";
    EXPECT_LE(chars, 15) << c.what;
    EXPECT_EQ(GameState::ServerNick, stored) << c.what;
  }
}

// Whether a nick or an install id still has to be made depends on the player data. Making them
// must not take draws from the session's seeded source, or a recorded session replays differently
// into a folder that already holds them.
TEST_F(PrefsTest, MakingTheIdentityTakesNoDrawFromTheSessionsRandom) {
  // Eight draws in a row make a shift visible: a single extra draw in between would move the whole
  // sequence by one.
  auto draws = [] {
    std::vector<float> v;
    for (int i = 0; i < 8; ++i) v.push_back(Random::Value());
    return v;
  };
  Random::InitState(42);
  const std::vector<float> untouched = draws();
  // The same seed is set again so that the second sequence can differ from the first only through
  // what runs between here and the last draws.
  Random::InitState(42);
  // If either value already existed, the getters would just read it and the case would prove
  // nothing, hence ASSERT.
  ASSERT_EQ(store->GetString("ServerNick", "none"), "none");
  ASSERT_EQ(store->GetString("Guid", "none"), "none");
  (void)Prefs::ServerNick();
  (void)Prefs::Guid();
  EXPECT_EQ(draws(), untouched);
}

// The install id tells the game server who the player is: installs started with the same seed
// (every recorded session is) must still differ.
TEST_F(PrefsTest, InstallsStartedWithTheSameSeedGetTheirOwnIdentity) {
  std::set<std::string> nicks, guids;
  for (int install = 0; install < 4; ++install) {
    // Each round needs an empty store, otherwise the getters would return the identity made in the
    // first one. With the seed also set back, any difference must come from a source outside the
    // seeded one.
    CachedPrefs::UseStore(std::make_shared<MemoryPrefStore>());
    Random::InitState(7);
    nicks.insert(Prefs::ServerNick());
    guids.insert(Prefs::Guid());
  }
  EXPECT_EQ(guids.size(), 4u);
  EXPECT_GT(nicks.size(), 1u);  // five digits may meet by chance, not four times over
}

TEST_F(PrefsTest, GolgeIsStoredInverted) {
  Prefs::SetGolge(false);
  // The fallback -1 shows that a value was really written. With the usual 0 a missing key would
  // look the same as the stored 0 that means true.
  EXPECT_EQ(store->GetInt("opt_golge", -1), 1);
  EXPECT_FALSE(Prefs::Golge());
  Prefs::SetGolge(true);
  EXPECT_EQ(store->GetInt("opt_golge", -1), 0);
  EXPECT_TRUE(Prefs::Golge());
}

TEST_F(PrefsTest, BoostCaseGivenIsTwoForTrueAndOneForFalse) {
  const std::pair<int, bool> stored[] = {{1, false}, {2, true}, {0, false}, {3, false}};
  for (const auto& [value, expected] : stored) {
    // The value below is written to the store directly, past CachedPrefs. Installing the store
    // again first makes the getter read it rather than a value remembered from the round before.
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

// The table pairs each key with its getter and setter, so a setter that wrote to a neighbour's key
// would show up in the store check.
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
    // The 0 just set would also read as false, so a remembered value would let the last check pass
    // without the 2 ever being read.
    CachedPrefs::UseStore(store);
    store->SetInt(f.key, 2);
    EXPECT_FALSE(f.get()) << f.key << " stored as 2";
  }
}

// One key name holds two entries here, an integer and a text, which the store keeps apart by type.
// The integer is inverted (1 means the first start is over), while the text is "True" once sent.
// Writing one must leave the other alone.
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
  // The mirror is set to a scheme other than the stored one, so the last check passes only if the
  // getter itself updates it.
  GameState::ControlTypeCache = ControlTypes::SplitTouch;
  EXPECT_EQ(Prefs::ControlType(), ControlTypes::Autowalk);
  EXPECT_EQ(GameState::ControlTypeCache, ControlTypes::Autowalk);
}

// A number outside the enum must not reach GameState. The getter answers SplitTouch, puts that
// into the mirror in place of Joystick and logs the number, but it writes nothing back, so the 9
// is still in the store afterwards.
TEST_F(PrefsTest, AStoredControlTypeThatIsNoSchemeReadsAsSplitTouchAndStays) {
  store->SetInt("ControlType", 9);
  GameState::ControlTypeCache = ControlTypes::Joystick;
  log::Capture cap;
  EXPECT_EQ(Prefs::ControlType(), ControlTypes::SplitTouch);
  EXPECT_EQ(GameState::ControlTypeCache, ControlTypes::SplitTouch);
  EXPECT_TRUE(cap.Contains("ControlType 9", log::Level::Error));
  EXPECT_EQ(store->GetInt("ControlType"), 9);
}

// Values are changed through the setters first, so both the store and what CachedPrefs remembers
// hold something other than the default. A clear that emptied the store alone would still return
// the old values.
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
  // This relies on the line before: reading ControlType is what brings the mirror back to the
  // default.
  EXPECT_EQ(GameState::ControlTypeCache, ControlTypes::SplitTouch);
  EXPECT_TRUE(Prefs::Golge());
  EXPECT_FALSE(Prefs::BoostCaseGiven());
  EXPECT_FALSE(Prefs::TutorialStatus());
  EXPECT_EQ(Prefs::GamesWon(), 0);
  EXPECT_EQ(Prefs::QuestDailyScore(), 0);
  EXPECT_FALSE(Prefs::GetAppInstalled("Morvik"));
  // A made nick is "Player" and five digits, so it can never equal this one by chance.
  EXPECT_NE(Prefs::ServerNick(), "Kestrel");  // a new nick is made
  EXPECT_NE(Prefs::Guid(), guid);
}

TEST_F(PrefsTest, InstalledAppsUseTheirOwnKeys) {
  Prefs::SetAppInstalled("Morvik", true);
  EXPECT_EQ(store->GetInt("Morvik_installed"), 1);
  EXPECT_TRUE(Prefs::GetAppInstalled("Morvik"));
  EXPECT_FALSE(Prefs::GetAppInstalled("Other"));
  Prefs::SetAppInstalled("Morvik", false);
  // Turning the flag off writes 0 and does not remove the key, which the fallback -1 would reveal.
  EXPECT_EQ(store->GetInt("Morvik_installed", -1), 0);
}

// The key is day, month and year without separators, then the quest type's name, then "_comp" for
// the completion entry. Under the held clock 18 December 2024 gives "18122024DailyScore".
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
  // Turning the clock back finds the old score again: the day is worked out from the clock on each
  // call, and a new day starts from zero because its key is new, not because anything was reset.
  At(kBeforeMidnight);
  EXPECT_EQ(Prefs::QuestDailyScore(), 750);
}

TEST_F(ClockTest, TheQuestDayIsUtcWhateverTheLocalZone) {
  // 23:59:59 UTC is already the 19th at UTC+14 and still the 18th at UTC-10.
  At(kBeforeMidnight);
  for (const char* tz : {"<+14>-14", "<-10>10", "UTC0"}) {  // POSIX zones: no tz database needed
    Zone(tz);
    // A key built from local time would start with 19122024 in the first zone, where it is already
    // 13:59:59 on the next day.
    EXPECT_EQ(Prefs::QuestKey(QuestType::DailyGameCount), "18122024DailyGameCount") << tz;
  }
}

TEST_F(ClockTest, RegistrationDateIsWrittenOnceInLocalTime) {
  Zone("<+14>-14");  // UTC+14, as a POSIX zone: no tz database needed
  // The held time ends in .5 s, and 123456 microseconds more make .623456. Four digits of that are
  // stored, cut and not rounded: 6234, where rounding would give 6235.
  At(kBeforeMidnight + microseconds(123456));
  log::Capture cap;
  Kullanici::KayitKontrol();
  // 2024-12-19 13:59:59.6234 local time.
  EXPECT_EQ(store->GetString("kayittarihi"), "202412191359596234");
  EXPECT_EQ(Kullanici::KayitTarihi, "202412191359596234");
  EXPECT_TRUE(cap.Contains("kayittarihi:202412191359596234"));

  // Two days later the second call must find the stored date and leave it, or a player's
  // registration would move with each start.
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
