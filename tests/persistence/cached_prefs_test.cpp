// CachedPrefs: read once per key and run, written through at once, booleans as "True"/"False"
// texts, enumeration keys stored under their member names, and the clear-all.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <tuple>

#include "persistence/cached_prefs.h"
#include "persistence/prefs_fixture.h"
#include "platform/log.h"
#include "platform/os.h"

using namespace vn;
using vn::testing::PrefsTest;
using vn::testing::TempDir;

namespace {

// Whatever a case does, the player's own data folder stays untouched: the default store of this
// test program lives in a temporary folder.
class TempDataDirectory : public ::testing::Environment {
 public:
  // GoogleTest sets up its environments before the first test, so no case can open the default
  // store ahead of the override.
  void SetUp() override {
    dir_ = std::make_unique<TempDir>();
    os::SetDataDirectoryOverride(dir_->path());
  }
  void TearDown() override {
    // Order matters: choosing a store in memory lets go of a database file that may still be open
    // in the folder, and the folder is deleted last.
    CachedPrefs::UseStore(std::make_shared<MemoryPrefStore>());
    os::SetDataDirectoryOverride({});
    dir_.reset();
  }

 private:
  // Held by pointer because the environment object is created during static initialization, while
  // the folder should exist just from SetUp to TearDown.
  std::unique_ptr<TempDir> dir_;
};
::testing::Environment* const kTempDataDirectory = ::testing::AddGlobalTestEnvironment(new TempDataDirectory);

using CachedPrefsTest = PrefsTest;

TEST_F(CachedPrefsTest, TheStoreIsReadOncePerKey) {
  store->SetInt("coin", 40);
  EXPECT_EQ(CachedPrefs::GetInt(PInt::coin), 40);
  // Changed behind the cache's back: the cache keeps serving what it read.
  store->SetInt("coin", 41);
  EXPECT_EQ(CachedPrefs::GetInt(PInt::coin), 40);
  // A missing key is cached too, with the default it was first read with.
  EXPECT_EQ(CachedPrefs::GetIntDyna("absent", 5), 5);
  // Asks with another default on purpose: the 5 of the first read is returned, not the 9.
  EXPECT_EQ(CachedPrefs::GetIntDyna("absent", 9), 5);
  EXPECT_FALSE(store->HasKey("absent"));  // reading does not write
}

TEST_F(CachedPrefsTest, WritesReachTheStoreAtOnce) {
  CachedPrefs::SetInt(PInt::toplam_puan, 1234);
  CachedPrefs::SetFloat(PFloat::opt_Fov, 75.f);
  CachedPrefs::SetString(PString::Pref_SelectedFlag, "tr");
  // The Dyna calls take the key as text. This one starts with a digit, so it could not be the name
  // of an enumeration member.
  CachedPrefs::SetIntDyna("18122024DailyScore", 300);
  EXPECT_EQ(store->GetInt("toplam_puan"), 1234);
  EXPECT_FLOAT_EQ(store->GetFloat("opt_Fov"), 75.f);
  EXPECT_EQ(store->GetString("Pref_SelectedFlag"), "tr");
  EXPECT_EQ(store->GetInt("18122024DailyScore"), 300);
  EXPECT_EQ(CachedPrefs::GetInt(PInt::toplam_puan), 1234);
}

TEST_F(CachedPrefsTest, BooleansAreTrueFalseTexts) {
  CachedPrefs::SetBool(PBool::TutorialStatus, true);
  EXPECT_EQ(store->GetString("TutorialStatus"), "True");
  CachedPrefs::SetBool(PBool::TutorialStatus, false);
  EXPECT_EQ(store->GetString("TutorialStatus"), "False");

  // Just the exact text "True" reads as true; a lower-case "true" or a "1" is false. The reads
  // pass true as their default, so a false can have come from nowhere but the stored text.
  const std::pair<const char*, bool> stored[] = {{"True", true}, {"False", false}, {"true", false}, {"1", false}};
  for (const auto& [text, expected] : stored) {
    // Choosing the same store again empties the cache but keeps the data. Without it, the second
    // round would get the first round's answer.
    CachedPrefs::UseStore(store);  // forget what was read
    store->SetString("ConsoleFlag", text);
    EXPECT_EQ(CachedPrefs::GetBoolDyna("ConsoleFlag", true), expected) << text;
  }
  // Absent: the default decides, and nothing is written.
  EXPECT_TRUE(CachedPrefs::GetBoolDyna("never", true));
  EXPECT_FALSE(store->HasKey("never"));
}

TEST_F(CachedPrefsTest, EnumerationKeysAreStoredUnderTheirMemberNames) {
  CachedPrefs::SetInt(PInt::aktifPlayerEffectSiraIdx, 4);
  CachedPrefs::SetInt(PInt::BoosterSonGosterilme, 1700000000);
  CachedPrefs::SetString(PString::ConsoleMode, "True");
  CachedPrefs::SetFloat(PFloat::opt_sens, 2.f);
  CachedPrefs::SetBool(PBool::FirstStart, true);
  EXPECT_EQ(store->GetInt("aktifPlayerEffectSiraIdx"), 4);
  EXPECT_EQ(store->GetInt("BoosterSonGosterilme"), 1700000000);
  EXPECT_EQ(store->GetString("ConsoleMode"), "True");
  EXPECT_FLOAT_EQ(store->GetFloat("opt_sens"), 2.f);
  EXPECT_EQ(store->GetString("FirstStart"), "True");
  // The store tells types apart: a boolean is kept as text, so asking for an integer under the
  // same name finds nothing.
  EXPECT_FALSE(store->HasInt("FirstStart"));
}

TEST_F(CachedPrefsTest, DeleteAllEmptiesStoreAndCacheAtOnce) {
  CachedPrefs::SetInt(PInt::coin, 500);
  CachedPrefs::SetString(PString::inventory, "48,1001");
  CachedPrefs::SetBool(PBool::TutorialStatus, true);
  CachedPrefs::SetFloat(PFloat::opt_sens, 3.f);
  // The cache has not seen this key, so it vanishes only if the store itself is emptied and not
  // merely the keys the cache knows.
  store->SetString("privacy2", "True");  // written straight to the store by the consent screen
  CachedPrefs::DeleteAll();
  // Both sides are checked: a value left in the cache would show up here, one left in the store in
  // the HasKey checks below.
  EXPECT_EQ(CachedPrefs::GetInt(PInt::coin), 0);
  EXPECT_EQ(CachedPrefs::GetString(PString::inventory), "");
  EXPECT_FALSE(CachedPrefs::GetBool(PBool::TutorialStatus));
  EXPECT_FLOAT_EQ(CachedPrefs::GetFloat(PFloat::opt_sens), 0.f);
  EXPECT_FALSE(store->HasKey("privacy2"));
  EXPECT_FALSE(store->HasKey("coin"));
}

TEST_F(CachedPrefsTest, ChoosingAnotherStoreForgetsTheOldValues) {
  CachedPrefs::SetInt(PInt::coin, 7);
  auto other = std::make_shared<MemoryPrefStore>();
  // The same key with another value: a 7 below would be the old cache still answering, a 70 is the
  // new store.
  other->SetInt("coin", 70);
  CachedPrefs::UseStore(other);
  EXPECT_EQ(CachedPrefs::GetInt(PInt::coin), 70);
  EXPECT_EQ(&CachedPrefs::Store(), other.get());
}

TEST_F(CachedPrefsTest, NanIsNotHeldEither) {
  CachedPrefs::SetFloat(PFloat::opt_sens, 1.5f);
  log::Capture cap;
  // NaN is refused before either side changes. The cache and the store must both keep 1.5, or they
  // would disagree after the next start.
  CachedPrefs::SetFloat(PFloat::opt_sens, std::nanf(""));
  EXPECT_TRUE(cap.Contains("NaN", log::Level::Error));
  EXPECT_FLOAT_EQ(CachedPrefs::GetFloat(PFloat::opt_sens), 1.5f);
  EXPECT_FLOAT_EQ(store->GetFloat("opt_sens"), 1.5f);
}

TEST_F(CachedPrefsTest, TheDefaultStoreIsPrefsDbInTheDataDirectory) {
  TempDir dir;
  os::SetDataDirectoryOverride(dir.path() / "velonaut");
  // A null store selects the default one, whose place follows from the data directory; the
  // override therefore has to be set first.
  CachedPrefs::UseStore(nullptr);
  CachedPrefs::SetInt(PInt::GamesWon, 12);
  CachedPrefs::UseStore(std::make_shared<MemoryPrefStore>());  // closes the file
  {
    // Opened as a second store on the same file, so the 12 must have come from disk and not from
    // the cache. The block closes it before the temporary folder goes.
    SqlitePrefStore reopened(dir.path() / "velonaut" / "prefs.db");
    EXPECT_EQ(reopened.GetInt("GamesWon"), 12);
  }
  os::SetDataDirectoryOverride({});
}

// Where player data goes without an override.
class DataDirectoryTest : public ::testing::Test {
 protected:
  // Saves the variables of the process before the test changes them. The flag is needed beside the
  // text, because an unset variable and an empty one are both saved as "" but have to be restored
  // differently.
  void SetUp() override {
    for (auto& [name, value, had] : saved_) {
      const char* v = std::getenv(name);
      had = v != nullptr;
      value = v ? v : "";
    }
    os::SetDataDirectoryOverride({});
  }
  void TearDown() override {
    for (auto& [name, value, had] : saved_) {
      if (had)
        setenv(name, value.c_str(), 1);
      else
        unsetenv(name);
    }
    os::SetDataDirectoryOverride({});
  }
  std::tuple<const char*, std::string, bool> saved_[2] = {{"XDG_DATA_HOME", "", false}, {"HOME", "", false}};
  TempDir dir;
};

TEST_F(DataDirectoryTest, FollowsXdgThenHomeAndIsCreated) {
  setenv("XDG_DATA_HOME", (dir.path() / "xdg").c_str(), 1);
  setenv("HOME", (dir.path() / "home").c_str(), 1);
  // An absolute XDG_DATA_HOME wins over HOME, and the program's own folder is added below it.
  // Asking for the path also creates the folder.
  EXPECT_EQ(os::DataDirectory(), dir.path() / "xdg" / "velonaut");
  EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "xdg" / "velonaut"));

  // The XDG rules ignore a relative XDG_DATA_HOME, and an empty one.
  for (const char* xdg : {"relative/dir", ""}) {
    setenv("XDG_DATA_HOME", xdg, 1);
    EXPECT_EQ(os::DataDirectory(), dir.path() / "home" / ".local" / "share" / "velonaut") << xdg;
  }
  unsetenv("XDG_DATA_HOME");
  EXPECT_EQ(os::DataDirectory(), dir.path() / "home" / ".local" / "share" / "velonaut");
  EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "home" / ".local" / "share" / "velonaut"));

  os::SetDataDirectoryOverride(dir.path() / "cli");
  // An override is taken as it is: no "velonaut" is added below it, unlike the two places above.
  EXPECT_EQ(os::DataDirectory(), dir.path() / "cli");
  EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "cli"));
}

TEST_F(DataDirectoryTest, AFolderThatCannotBeMadeIsLogged) {
  // A regular file where a parent folder is needed makes the creation fail whatever the user's
  // rights are. The path is still returned, so the caller learns of the failure from the log
  // alone.
  std::ofstream(dir.path() / "file") << "x";
  os::SetDataDirectoryOverride(dir.path() / "file" / "velonaut");
  log::Capture cap;
  EXPECT_EQ(os::DataDirectory(), dir.path() / "file" / "velonaut");
  EXPECT_TRUE(cap.Contains("cannot be created", log::Level::Error));
}

}  // namespace
