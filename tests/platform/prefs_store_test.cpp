// The preference store: typed entries kept apart per key text, the same behaviour in memory and on
// disk, a store file that is not ours set aside (never deleted), and writes that survive a kill.
#include <grp.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>

#include "platform/log.h"
#include "platform/prefs_store.h"

using namespace vn;
namespace fs = std::filesystem;

namespace {

class TempDir {
 public:
  TempDir() {
    std::string tmpl = (fs::temp_directory_path() / "vn_prefs_XXXXXX").string();
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    path_ = tmpl;
  }
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }
  fs::path operator/(const std::string& name) const { return path_ / name; }

 private:
  fs::path path_;
};

std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void WriteAll(const fs::path& p, const std::string& bytes) { std::ofstream(p, std::ios::binary) << bytes; }

// Files next to the store whose names mark them as set aside.
std::vector<fs::path> SetAsideFiles(const fs::path& dir) {
  std::vector<fs::path> out;
  for (auto& e : fs::directory_iterator(dir)) {
    const std::string n = e.path().filename().string();
    if (n.rfind("prefs.db.corrupt-", 0) == 0 && n.find("-wal") == std::string::npos &&
        n.find("-shm") == std::string::npos)
      out.push_back(e.path());
  }
  return out;
}

// Runs SQL on a database file directly, as another tool (or a damaged install) would.
void RawSql(const fs::path& file, const std::string& sql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(file.string().c_str(), &db), SQLITE_OK);
  char* err = nullptr;
  const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err);
  const std::string msg = err ? err : "";
  sqlite3_free(err);
  sqlite3_close(db);
  ASSERT_EQ(rc, SQLITE_OK) << msg;
}

std::string IntegrityCheck(const fs::path& file) {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(file.string().c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) return "cannot open";
  sqlite3_stmt* s = nullptr;
  std::string out = "no result";
  if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &s, nullptr) == SQLITE_OK && sqlite3_step(s) == SQLITE_ROW)
    out = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
  sqlite3_finalize(s);
  sqlite3_close(db);
  return out;
}

// ---------------------------------------------------------------- both stores

struct StoreKind {
  const char* name;
  std::function<std::unique_ptr<PrefStore>(const fs::path& dir)> make;
};

const StoreKind kKinds[] = {
    {"Memory", [](const fs::path&) { return std::unique_ptr<PrefStore>(new MemoryPrefStore); }},
    {"Sqlite", [](const fs::path& dir) { return std::unique_ptr<PrefStore>(new SqlitePrefStore(dir / "prefs.db")); }},
    // Some keys in memory, the rest on disk: the two halves together keep the same contract.
    {"Overlay",
     [](const fs::path& dir) {
       return std::unique_ptr<PrefStore>(new OverlayPrefStore(std::make_shared<SqlitePrefStore>(dir / "prefs.db"),
                                                              {"FirstStart", "a", "k", "opt_sens"}));
     }},
};

class PrefStoreContract : public ::testing::TestWithParam<StoreKind> {
 protected:
  void SetUp() override { store = GetParam().make(dir.path()); }
  TempDir dir;
  std::unique_ptr<PrefStore> store;
};

TEST_P(PrefStoreContract, MissingEntriesReadAsTheCallersDefault) {
  EXPECT_EQ(store->GetInt("coin", 7), 7);
  EXPECT_FLOAT_EQ(store->GetFloat("opt_sens", 2.5f), 2.5f);
  EXPECT_EQ(store->GetString("inventory", "none"), "none");
  EXPECT_FALSE(store->HasKey("coin"));
}

TEST_P(PrefStoreContract, TypesAreSeparateEntriesUnderOneKeyText) {
  store->SetInt("FirstStart", 1);
  EXPECT_FALSE(store->HasString("FirstStart"));
  EXPECT_EQ(store->GetString("FirstStart", "False"), "False");  // an int is not read as a string
  EXPECT_FLOAT_EQ(store->GetFloat("FirstStart", -1.f), -1.f);

  store->SetString("FirstStart", "True");
  store->SetFloat("FirstStart", 0.25f);
  EXPECT_EQ(store->GetInt("FirstStart", 0), 1);
  EXPECT_EQ(store->GetString("FirstStart"), "True");
  EXPECT_FLOAT_EQ(store->GetFloat("FirstStart"), 0.25f);
  EXPECT_TRUE(store->HasInt("FirstStart"));
  EXPECT_TRUE(store->HasFloat("FirstStart"));
  EXPECT_TRUE(store->HasString("FirstStart"));

  // Overwriting one type leaves the others.
  store->SetInt("FirstStart", 0);
  EXPECT_EQ(store->GetInt("FirstStart", 5), 0);
  EXPECT_EQ(store->GetString("FirstStart"), "True");
}

TEST_P(PrefStoreContract, HasKeySeesAnyTypeAndDeleteKeyRemovesAllTypes) {
  store->SetFloat("k", 1.f);
  EXPECT_TRUE(store->HasKey("k"));
  EXPECT_FALSE(store->HasInt("k"));
  store->SetString("k", "x");
  store->SetInt("other", 3);
  store->DeleteKey("k");
  EXPECT_FALSE(store->HasKey("k"));
  EXPECT_EQ(store->GetString("k", "gone"), "gone");
  EXPECT_EQ(store->GetInt("other"), 3);
}

TEST_P(PrefStoreContract, DeleteAllEmptiesEveryType) {
  store->SetInt("a", 1);
  store->SetFloat("b", 2.f);
  store->SetString("c", "3");
  store->DeleteAll();
  EXPECT_FALSE(store->HasKey("a"));
  EXPECT_FALSE(store->HasKey("b"));
  EXPECT_FALSE(store->HasKey("c"));
  store->SetInt("a", 4);  // still usable
  EXPECT_EQ(store->GetInt("a"), 4);
}

TEST_P(PrefStoreContract, ValuesRoundTripExactly) {
  const std::string tricky[] = {"", "Ölçü 玩家 🙂", std::string("nul\0inside", 10), "a'b\"c;--"};
  for (size_t i = 0; i < std::size(tricky); ++i) {
    store->SetString("s" + std::to_string(i), tricky[i]);
    EXPECT_EQ(store->GetString("s" + std::to_string(i), "default"), tricky[i]) << i;
  }
  const int ints[] = {0, -1, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()};
  for (int v : ints) {
    store->SetInt("i", v);
    EXPECT_EQ(store->GetInt("i", 42), v);
  }
  const float floats[] = {0.1f, -3.4e38f, 1e-45f, 60.f};
  for (float v : floats) {
    store->SetFloat("f", v);
    EXPECT_EQ(store->GetFloat("f", 42.f), v);  // bit-exact: a float must survive its trip
  }
  store->SetString("", "empty key");
  EXPECT_EQ(store->GetString(""), "empty key");
}

TEST_P(PrefStoreContract, KeyTextsAreDataNotSql) {
  const std::string evil = "x'); DROP TABLE prefs; --";
  store->SetInt(evil, 9);
  store->SetInt("kept", 1);
  EXPECT_EQ(store->GetInt(evil), 9);
  EXPECT_TRUE(store->HasKey(evil));
  EXPECT_EQ(store->GetInt("kept"), 1);
  store->DeleteKey("%");  // a LIKE pattern must not match other keys
  EXPECT_EQ(store->GetInt("kept"), 1);
}

TEST_P(PrefStoreContract, NanIsRefusedAndTheOldValueKept) {
  store->SetFloat("opt_Fov", 75.f);
  log::Capture cap;
  store->SetFloat("opt_Fov", std::nanf(""));
  EXPECT_TRUE(cap.Contains("NaN", log::Level::Error));
  EXPECT_FLOAT_EQ(store->GetFloat("opt_Fov"), 75.f);
}

INSTANTIATE_TEST_SUITE_P(Stores, PrefStoreContract, ::testing::ValuesIn(kKinds),
                         [](const auto& info) { return std::string(info.param.name); });

// The overlaid keys are served from memory both ways; the store behind never sees them, and every
// other key goes through to it.
TEST(OverlayPrefStore, KeepsItsKeysInMemoryAndPassesTheRestThrough) {
  TempDir dir;
  auto base = std::make_shared<SqlitePrefStore>(dir / "prefs.db");
  base->SetFloat("opt_sens", 2.f);
  base->SetInt("coin", 40);
  {
    OverlayPrefStore o(base, {"opt_sens"});
    EXPECT_FALSE(o.HasFloat("opt_sens"));  // not carried: reads as on a new install
    EXPECT_EQ(o.GetFloat("opt_sens", 1.f), 1.f);
    o.overlay().SetFloat("opt_sens", 0.75f);
    EXPECT_EQ(o.GetFloat("opt_sens"), 0.75f);
    o.SetFloat("opt_sens", 3.f);
    o.DeleteKey("opt_sens");
    EXPECT_EQ(o.GetInt("coin"), 40);
    o.SetInt("coin", 55);
  }
  SqlitePrefStore again(dir / "prefs.db");
  EXPECT_EQ(again.GetFloat("opt_sens"), 2.f);
  EXPECT_EQ(again.GetInt("coin"), 55);
}

// ---------------------------------------------------------------- the file store

TEST(SqlitePrefStore, EntriesSurviveReopeningAndUseWal) {
  TempDir dir;
  const fs::path file = dir / "prefs.db";
  {
    SqlitePrefStore s(file);
    EXPECT_TRUE(s.persistent());
    s.SetInt("coin", 120);
    s.SetString("ServerNick", "Kestrel");
    s.SetFloat("opt_sens", 1.5f);
  }
  SqlitePrefStore s(file);
  EXPECT_EQ(s.GetInt("coin"), 120);
  EXPECT_EQ(s.GetString("ServerNick"), "Kestrel");
  EXPECT_FLOAT_EQ(s.GetFloat("opt_sens"), 1.5f);
  EXPECT_TRUE(s.setAside().empty());

  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(file.string().c_str(), &db), SQLITE_OK);
  sqlite3_stmt* st = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db, "PRAGMA journal_mode", -1, &st, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
  EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)), "wal");
  sqlite3_finalize(st);
  sqlite3_close(db);
}

TEST(SqlitePrefStore, AnEmptyFileBecomesAStore) {
  TempDir dir;
  WriteAll(dir / "prefs.db", "");
  log::Capture cap;
  SqlitePrefStore s(dir / "prefs.db");
  EXPECT_TRUE(s.persistent());
  EXPECT_TRUE(SetAsideFiles(dir.path()).empty());
  EXPECT_FALSE(cap.Contains("", log::Level::Error));
}

// Each case leaves a file that is not a preference store; opening keeps it aside, byte for byte,
// logs an error and starts fresh.
struct NotAStore {
  const char* name;
  std::function<void(const fs::path&)> make;
};

const NotAStore kNotAStore[] = {
    {"GarbageBytes", [](const fs::path& f) { WriteAll(f, std::string("\x13\x37 not a database at all \xff\xfe", 28)); }},
    {"AnotherDatabase",
     [](const fs::path& f) { RawSql(f, "CREATE TABLE scores (who TEXT, points INT); INSERT INTO scores VALUES ('a', 1)"); }},
    {"PrefsTableOfAnotherLayout",
     [](const fs::path& f) { RawSql(f, "CREATE TABLE prefs (key TEXT PRIMARY KEY, value); INSERT INTO prefs VALUES ('coin', 5)"); }},
    {"TruncatedStore",
     [](const fs::path& f) {
       {
         SqlitePrefStore s(f);
         for (int i = 0; i < 400; ++i) s.SetString("k" + std::to_string(i), std::string(200, 'x'));
       }
       const std::string bytes = ReadAll(f);
       // Keep the header page, lose the rest: the table's pages are gone.
       WriteAll(f, bytes.substr(0, 4096) + std::string(4096, '\0'));
     }},
};

class SqliteNotAStore : public ::testing::TestWithParam<NotAStore> {};

TEST_P(SqliteNotAStore, IsKeptAsideAndAFreshStoreUsed) {
  TempDir dir;
  const fs::path file = dir / "prefs.db";
  GetParam().make(file);
  const std::string before = ReadAll(file);

  log::Capture cap;
  SqlitePrefStore s(file);

  EXPECT_TRUE(cap.Contains("not a preference store", log::Level::Error));
  ASSERT_FALSE(s.setAside().empty());
  const auto aside = SetAsideFiles(dir.path());
  ASSERT_EQ(aside.size(), 1u);
  EXPECT_EQ(aside[0], s.setAside());
  EXPECT_TRUE(ReadAll(aside[0]) == before) << "the kept file differs from the one found";
  EXPECT_TRUE(cap.Contains(aside[0].filename().string(), log::Level::Error));  // the log says where it went

  EXPECT_TRUE(s.persistent());
  s.SetInt("coin", 3);
  EXPECT_EQ(s.GetInt("coin"), 3);
  EXPECT_EQ(IntegrityCheck(file), "ok");
}

INSTANTIATE_TEST_SUITE_P(Files, SqliteNotAStore, ::testing::ValuesIn(kNotAStore),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SqlitePrefStore, EachBadFileIsKeptUnderItsOwnName) {
  TempDir dir;
  const fs::path file = dir / "prefs.db";
  WriteAll(file, "first garbage, long enough to be no database header");
  { SqlitePrefStore s(file); }
  WriteAll(file, "second garbage, long enough to be no database header");
  { SqlitePrefStore s(file); }
  const auto aside = SetAsideFiles(dir.path());
  ASSERT_EQ(aside.size(), 2u);
  std::set<std::string> contents{ReadAll(aside[0]), ReadAll(aside[1])};
  EXPECT_EQ(contents.count("first garbage, long enough to be no database header"), 1u);
  EXPECT_EQ(contents.count("second garbage, long enough to be no database header"), 1u);
}

TEST(SqlitePrefStore, AnEntryHoldingAnotherTypeReadsAsDefault) {
  TempDir dir;
  const fs::path file = dir / "prefs.db";
  { SqlitePrefStore s(file); }
  // As a hand-edited or damaged store might hold them.
  RawSql(file,
         "INSERT INTO prefs VALUES ('int', 'coin', 'lots'), ('int', 'big', 9999999999), "
         "('float', 'opt_sens', x'00'), ('string', 'ServerNick', 12)");
  SqlitePrefStore s(file);
  log::Capture cap;
  EXPECT_EQ(s.GetInt("coin", -1), -1);
  EXPECT_EQ(s.GetInt("big", -1), -1);
  EXPECT_FLOAT_EQ(s.GetFloat("opt_sens", 1.f), 1.f);
  EXPECT_EQ(s.GetString("ServerNick", "d"), "d");
  EXPECT_EQ(cap.Count("reading the default"), 4u);
  EXPECT_TRUE(s.setAside().empty());  // a bad value is no reason to drop the whole store
}

TEST(SqlitePrefStore, AFileThatCannotBeOpenedLeavesAWorkingStoreInMemory) {
  TempDir dir;
  WriteAll(dir / "blocker", "a file where the folder should be");
  log::Capture cap;
  SqlitePrefStore s(dir / "blocker" / "prefs.db");
  EXPECT_FALSE(s.persistent());
  EXPECT_TRUE(cap.Contains("in memory", log::Level::Error));
  EXPECT_TRUE(s.setAside().empty());
  EXPECT_EQ(ReadAll(dir / "blocker"), "a file where the folder should be");
  s.SetInt("coin", 8);
  EXPECT_EQ(s.GetInt("coin"), 8);
}

// ---------------------------------------------------------------- a store that cannot be written

// Every file of a folder, by name, with its bytes.
std::map<std::string, std::string> Snapshot(const fs::path& dir) {
  std::map<std::string, std::string> out;
  for (auto& e : fs::directory_iterator(dir)) out[e.path().filename().string()] = ReadAll(e.path());
  return out;
}

std::string Names(const std::map<std::string, std::string>& files) {
  std::string out;
  for (auto& [name, bytes] : files) out += name + " ";
  return out;
}

// Runs `check` in a child process that is refused writes the way a player is. Root may write
// whatever the mode bits say, so a root child first becomes the unprivileged user "nobody".
// Returns what the child found wrong ("" when everything held), or nullopt when the child could
// not give up root.
std::optional<std::string> InUnprivilegedChild(const std::function<std::string()>& check) {
  int fds[2];
  if (pipe(fds) != 0) return "pipe failed";
  const pid_t pid = fork();
  if (pid < 0) return "fork failed";
  if (pid == 0) {
    close(fds[0]);
    constexpr uid_t kNobody = 65534;
    if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0)) _exit(3);
    std::string found;
    try {
      found = check();
    } catch (const std::exception& e) {
      found = std::string("exception: ") + e.what();
    }
    const ssize_t n = write(fds[1], found.data(), found.size());
    _exit(n == static_cast<ssize_t>(found.size()) ? 0 : 4);
  }
  close(fds[1]);
  std::string found;
  char buf[512];
  for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) found.append(buf, static_cast<size_t>(n));
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (WIFEXITED(status) && WEXITSTATUS(status) == 3) return std::nullopt;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "the child ended abnormally (" + std::to_string(status) + ")";
  return found;
}

// Leaves entries in the store's write-ahead log, as a session that was killed before it could fold
// the log into the file does.
void LeaveInLog(const fs::path& file, const std::string& sql) {
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    sqlite3* db = nullptr;
    if (sqlite3_open(file.string().c_str(), &db) != SQLITE_OK) _exit(2);
    const std::string all = "PRAGMA wal_autocheckpoint=0; " + sql;
    _exit(sqlite3_exec(db, all.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK ? 0 : 3);  // never closed
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  ASSERT_GT(fs::file_size(file.string() + "-wal"), 0u);
}

struct ReadOnlyCase {
  const char* name;
  fs::perms file;  // the store file and any journal files beside it
  fs::perms folder;
  bool pendingLog;  // the last session's writes are still in the write-ahead log
};

constexpr auto kRead = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
constexpr auto kReadWrite = kRead | fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
constexpr auto kEnter = fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec;

const ReadOnlyCase kReadOnly[] = {
    {"ReadOnlyFile", kRead, kReadWrite | kEnter, false},
    {"ReadOnlyFolder", kReadWrite, kRead | kEnter, false},
    {"ReadOnlyFileWithPendingLog", kRead, kReadWrite | kEnter, true},
    {"ReadOnlyFolderWithPendingLog", kReadWrite, kRead | kEnter, true},
};

class SqliteReadOnly : public ::testing::TestWithParam<ReadOnlyCase> {};

// A store this process may not change is found at open and said once; the session keeps its
// changes in memory, still sees what was stored, and leaves every file as it was, so the next
// session that may write finds its store sound and keeps its own writes.
TEST_P(SqliteReadOnly, IsReadIntoMemoryAndLeftUntouched) {
  const ReadOnlyCase& c = GetParam();
  TempDir dir;
  const fs::path file = dir / "prefs.db";
  {
    SqlitePrefStore s(file);
    s.SetInt("coin", 120);
    s.SetString("ServerNick", "Kestrel");
    s.SetFloat("opt_sens", 1.5f);
  }
  ASSERT_EQ(Names(Snapshot(dir.path())), "prefs.db ");
  const int coin = c.pendingLog ? 777 : 120;
  if (c.pendingLog) {
    LeaveInLog(file, "UPDATE prefs SET value = 777 WHERE kind = 'int' AND key = 'coin'; "
                     "INSERT INTO prefs VALUES ('int', 'pending', 5);");
    if (HasFatalFailure()) return;
  }

  const auto before = Snapshot(dir.path());
  for (auto& [name, bytes] : before) fs::permissions(dir / name, c.file);
  fs::permissions(dir.path(), c.folder);
  // Whatever happens below, the folder is given back so it can be cleaned up.
  struct Restore {
    fs::path dir;
    void operator()() const {
      std::error_code ec;
      fs::permissions(dir, fs::perms::owner_all, ec);
      for (auto& e : fs::directory_iterator(dir, ec)) fs::permissions(e.path(), kReadWrite, ec);
    }
    ~Restore() { (*this)(); }
  } restore{dir.path()};

  const std::optional<std::string> found = InUnprivilegedChild([&] {
    std::string wrong;
    const auto expect = [&](bool ok, const std::string& what) {
      if (!ok) wrong += what + "; ";
    };
    log::Capture cap;
    SqlitePrefStore s(file);
    expect(!s.persistent(), "the store counts as persistent");
    expect(s.readOnly(), "the store is not marked read-only");
    expect(s.setAside().empty(), "the file was set aside");
    // What is stored is still seen.
    expect(s.GetInt("coin", -1) == coin, "coin reads " + std::to_string(s.GetInt("coin", -1)));
    expect(s.GetString("ServerNick") == "Kestrel", "the nick reads '" + s.GetString("ServerNick") + "'");
    expect(s.GetFloat("opt_sens", -1.f) == 1.5f, "opt_sens reads " + std::to_string(s.GetFloat("opt_sens", -1.f)));
    if (c.pendingLog) expect(s.GetInt("pending", -1) == 5, "the entry from the log is missing");
    // The session's own changes work, in memory.
    s.SetInt("coin", 9);
    s.SetString("ServerNick", "Other");
    s.DeleteKey("opt_sens");
    s.SetInt("new", 3);
    expect(s.GetInt("coin") == 9 && s.GetString("ServerNick") == "Other" && !s.HasKey("opt_sens") &&
               s.GetInt("new") == 3,
           "changes of this session are not kept in memory");
    // Said once at open, and no line per write.
    size_t errors = 0;
    for (const log::Entry& e : cap.Entries())
      if (e.level >= log::Level::Error) ++errors;
    expect(errors == 1, std::to_string(errors) + " error lines");
    expect(cap.Contains("read-only", log::Level::Error), "the log does not say the store is read-only");
    return wrong;
  });
  if (!found) GTEST_SKIP() << "running as root and unable to become an unprivileged user";
  EXPECT_EQ(*found, "");

  const auto after = Snapshot(dir.path());
  EXPECT_EQ(Names(after), Names(before)) << "files were made or removed beside the store";
  EXPECT_TRUE(after == before) << "stored bytes changed";

  // Writable again: the next session finds everything as it was stored and keeps its writes.
  restore();
  {
    log::Capture cap;
    SqlitePrefStore s(file);
    EXPECT_TRUE(s.persistent());
    EXPECT_FALSE(s.readOnly());
    EXPECT_FALSE(cap.Contains("", log::Level::Error));
    EXPECT_EQ(s.GetInt("coin"), coin);
    s.SetInt("coin", 5);
  }
  SqlitePrefStore s(file);
  EXPECT_EQ(s.GetInt("coin"), 5);
  EXPECT_EQ(IntegrityCheck(file), "ok");
}

INSTANTIATE_TEST_SUITE_P(Files, SqliteReadOnly, ::testing::ValuesIn(kReadOnly),
                         [](const auto& info) { return std::string(info.param.name); });

// A read-only file that is no store cannot be set aside or replaced: the session runs in memory
// from nothing, says why, and leaves the file for the player to recover.
TEST(SqliteReadOnlyStore, AFileThatIsNoStoreIsLeftAsFound) {
  TempDir dir;
  const fs::path file = dir / "prefs.db";
  WriteAll(file, "not a database, and nobody may change it");
  fs::permissions(file, kRead);
  fs::permissions(dir.path(), kRead | kEnter);
  const auto before = Snapshot(dir.path());
  const std::optional<std::string> found = InUnprivilegedChild([&] {
    std::string wrong;
    log::Capture cap;
    SqlitePrefStore s(file);
    if (s.persistent() || !s.readOnly()) wrong += "not kept in memory as read-only; ";
    if (!s.setAside().empty()) wrong += "set aside; ";
    if (!cap.Contains("could not be read", log::Level::Error)) wrong += "the log does not say it could not be read; ";
    s.SetInt("coin", 4);
    if (s.GetInt("coin") != 4) wrong += "the memory store does not work; ";
    return wrong;
  });
  fs::permissions(dir.path(), fs::perms::owner_all);
  if (!found) GTEST_SKIP() << "running as root and unable to become an unprivileged user";
  EXPECT_EQ(*found, "");
  EXPECT_TRUE(Snapshot(dir.path()) == before) << Names(Snapshot(dir.path()));
}

// A writer killed mid-stream loses nothing it was told had been written, and leaves a sound file.
TEST(SqlitePrefStoreDurability, KilledWriterKeepsEveryReturnedWrite) {
  TempDir dir;
  const fs::path file = dir / "prefs.db";
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    close(fds[0]);
    try {
      SqlitePrefStore store(file);
      if (!store.persistent()) _exit(2);
      for (int i = 0;; ++i) {
        store.SetInt("n" + std::to_string(i), i);
        store.SetString("s" + std::to_string(i), "value " + std::to_string(i));
        store.SetFloat("f" + std::to_string(i), static_cast<float>(i) + 0.5f);
        store.SetInt("last", i);
        if (write(fds[1], &i, sizeof i) != static_cast<ssize_t>(sizeof i)) _exit(3);
      }
    } catch (...) {
      _exit(4);
    }
  }
  close(fds[1]);
  int last = -1, v = 0;
  while (read(fds[0], &v, sizeof v) == static_cast<ssize_t>(sizeof v)) {
    last = v;
    if (last >= 150) break;
  }
  kill(pid, SIGKILL);
  // Acknowledgements already in the pipe count too: those writes had returned.
  while (read(fds[0], &v, sizeof v) == static_cast<ssize_t>(sizeof v)) last = v;
  close(fds[0]);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFSIGNALED(status)) << "writer exited by itself with " << WEXITSTATUS(status);
  ASSERT_GE(last, 150);

  log::Capture cap;
  SqlitePrefStore s(file);
  EXPECT_TRUE(s.persistent());
  EXPECT_TRUE(s.setAside().empty());
  EXPECT_FALSE(cap.Contains("", log::Level::Error));
  for (int i = 0; i <= last; ++i) {
    ASSERT_EQ(s.GetInt("n" + std::to_string(i), -1), i) << "write " << i << " returned but is gone";
    ASSERT_EQ(s.GetString("s" + std::to_string(i)), "value " + std::to_string(i));
    ASSERT_EQ(s.GetFloat("f" + std::to_string(i), -1.f), static_cast<float>(i) + 0.5f);
  }
  EXPECT_GE(s.GetInt("last", -1), last);
  EXPECT_EQ(IntegrityCheck(file), "ok");
}

}  // namespace
