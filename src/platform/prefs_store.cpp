#include "platform/prefs_store.h"

#include <sqlite3.h>
#include <stdlib.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <system_error>
#include <vector>

#include "platform/log.h"

namespace vn {

// ---------------------------------------------------------------- MemoryPrefStore

namespace {

template <class M>
bool Contains(const M& m, std::string_view key) {
  return m.find(key) != m.end();
}

template <class M, class V>
void Put(M& m, std::string_view key, V&& value) {
  auto it = m.find(key);
  if (it == m.end())
    m.emplace(std::string(key), std::forward<V>(value));
  else
    it->second = std::forward<V>(value);
}

}  // namespace

int MemoryPrefStore::GetInt(std::string_view key, int defaultValue) {
  auto it = ints_.find(key);
  return it == ints_.end() ? defaultValue : it->second;
}
void MemoryPrefStore::SetInt(std::string_view key, int value) { Put(ints_, key, value); }

float MemoryPrefStore::GetFloat(std::string_view key, float defaultValue) {
  auto it = floats_.find(key);
  return it == floats_.end() ? defaultValue : it->second;
}
void MemoryPrefStore::SetFloat(std::string_view key, float value) {
  // Same rule as the file store, so tests on memory see what players would.
  if (std::isnan(value)) {
    log::Error("prefs: refusing to store NaN under '{}'", key);
    return;
  }
  Put(floats_, key, value);
}

std::string MemoryPrefStore::GetString(std::string_view key, std::string_view defaultValue) {
  auto it = strings_.find(key);
  return it == strings_.end() ? std::string(defaultValue) : it->second;
}
void MemoryPrefStore::SetString(std::string_view key, std::string_view value) {
  Put(strings_, key, std::string(value));
}

bool MemoryPrefStore::HasKey(std::string_view key) {
  return Contains(ints_, key) || Contains(floats_, key) || Contains(strings_, key);
}
bool MemoryPrefStore::HasInt(std::string_view key) { return Contains(ints_, key); }
bool MemoryPrefStore::HasFloat(std::string_view key) { return Contains(floats_, key); }
bool MemoryPrefStore::HasString(std::string_view key) { return Contains(strings_, key); }

void MemoryPrefStore::DeleteKey(std::string_view key) {
  if (auto it = ints_.find(key); it != ints_.end()) ints_.erase(it);
  if (auto it = floats_.find(key); it != floats_.end()) floats_.erase(it);
  if (auto it = strings_.find(key); it != strings_.end()) strings_.erase(it);
}

void MemoryPrefStore::DeleteAll() {
  ints_.clear();
  floats_.clear();
  strings_.clear();
}

OverlayPrefStore::OverlayPrefStore(std::shared_ptr<PrefStore> base, std::set<std::string, std::less<>> keys)
    : base_(std::move(base)), keys_(std::move(keys)) {}

PrefStore& OverlayPrefStore::For(std::string_view key) {
  if (keys_.find(key) != keys_.end()) return overlay_;
  return *base_;
}

int OverlayPrefStore::GetInt(std::string_view key, int defaultValue) { return For(key).GetInt(key, defaultValue); }
void OverlayPrefStore::SetInt(std::string_view key, int value) { For(key).SetInt(key, value); }
float OverlayPrefStore::GetFloat(std::string_view key, float defaultValue) {
  return For(key).GetFloat(key, defaultValue);
}
void OverlayPrefStore::SetFloat(std::string_view key, float value) { For(key).SetFloat(key, value); }
std::string OverlayPrefStore::GetString(std::string_view key, std::string_view defaultValue) {
  return For(key).GetString(key, defaultValue);
}
void OverlayPrefStore::SetString(std::string_view key, std::string_view value) { For(key).SetString(key, value); }
bool OverlayPrefStore::HasKey(std::string_view key) { return For(key).HasKey(key); }
bool OverlayPrefStore::HasInt(std::string_view key) { return For(key).HasInt(key); }
bool OverlayPrefStore::HasFloat(std::string_view key) { return For(key).HasFloat(key); }
bool OverlayPrefStore::HasString(std::string_view key) { return For(key).HasString(key); }
void OverlayPrefStore::DeleteKey(std::string_view key) { For(key).DeleteKey(key); }
void OverlayPrefStore::DeleteAll() {
  overlay_.DeleteAll();
  base_->DeleteAll();
}

// ---------------------------------------------------------------- SqlitePrefStore

namespace {

constexpr const char* kInt = "int";
constexpr const char* kFloat = "float";
constexpr const char* kString = "string";

enum Stmt { kSelect, kUpsert, kHasAny, kDeleteKey, kDeleteAll, kStmtCount };

// Key texts are always bound as parameters: a key is game data and may hold any character.
constexpr const char* kStmtSql[kStmtCount] = {
    "SELECT value FROM prefs WHERE kind = ?1 AND key = ?2",
    "INSERT INTO prefs (kind, key, value) VALUES (?1, ?2, ?3) "
    "ON CONFLICT (kind, key) DO UPDATE SET value = excluded.value",
    "SELECT 1 FROM prefs WHERE kind IN ('int', 'float', 'string') AND key = ?1 LIMIT 1",
    "DELETE FROM prefs WHERE key = ?1",
    "DELETE FROM prefs",
};

constexpr const char* kCreateSql =
    "CREATE TABLE prefs ("
    " kind TEXT NOT NULL,"
    " key TEXT NOT NULL,"
    " value,"
    " PRIMARY KEY (kind, key)"
    ") WITHOUT ROWID";

enum class OpenResult { Ok, NotAStore, Failed };

OpenResult Classify(int rc) {
  const int primary = rc & 0xff;
  return primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT ? OpenResult::NotAStore : OpenResult::Failed;
}

const char* TypeName(int t) {
  switch (t) {
    case SQLITE_INTEGER: return "an integer";
    case SQLITE_FLOAT: return "a float";
    case SQLITE_TEXT: return "a text";
    case SQLITE_BLOB: return "a blob";
    case SQLITE_NULL: return "null";
  }
  return "?";
}

// Resets a cached statement when the call using it ends, whichever way it ends.
class Using {
 public:
  explicit Using(sqlite3_stmt* s) : s_(s) {}
  ~Using() {
    sqlite3_reset(s_);
    sqlite3_clear_bindings(s_);
  }
  Using(const Using&) = delete;
  Using& operator=(const Using&) = delete;

 private:
  sqlite3_stmt* s_;
};

bool Bind(sqlite3_stmt* s, int index, std::string_view text) {
  return sqlite3_bind_text(s, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT) == SQLITE_OK;
}

// Why this process cannot change the store file, or "" when it can (or there is no file yet). A
// file that cannot be written, or a folder where the journal files cannot be made, would fail every
// write; asked of the system rather than of the mode bits, so a read-only mount counts and an
// owner allowed to write anyway does not.
std::string ReadOnlyReason(const std::filesystem::path& file) {
  namespace fs = std::filesystem;
  std::error_code ec;
  if (!fs::is_regular_file(file, ec)) return {};
  const auto unwritable = [](const fs::path& p) -> std::string {
    if (::access(p.c_str(), W_OK) == 0) return {};
    return std::strerror(errno);
  };
  if (std::string e = unwritable(file); !e.empty()) return "the file cannot be written: " + e;
  for (const char* suffix : {"-wal", "-shm"}) {
    const fs::path side = file.string() + suffix;
    if (!fs::exists(side, ec)) continue;
    if (std::string e = unwritable(side); !e.empty()) return side.filename().string() + " cannot be written: " + e;
  }
  const fs::path dir = file.has_parent_path() ? file.parent_path() : fs::path(".");
  if (std::string e = unwritable(dir); !e.empty()) return "its folder cannot be written: " + e;
  return {};
}

// An SQLite URI naming `file` opened as immutable: read without locks, without a shared-memory
// file and without looking at a write-ahead log, so nothing is created or changed beside it.
std::string ImmutableUri(const std::filesystem::path& file) {
  std::string uri = "file:";
  for (unsigned char c : file.string()) {
    if (std::isalnum(c) || c == '/' || c == '.' || c == '_' || c == '-' || c == '~') {
      uri += static_cast<char>(c);
    } else {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", c);
      uri += hex;
    }
  }
  return uri + "?immutable=1";
}

// One stored entry, as read from a store that is not written to.
struct Row {
  std::string kind, key;
  sqlite3_value* value = nullptr;  // owned; freed by RowsFree
};

void RowsFree(std::vector<Row>& rows) {
  for (Row& r : rows) sqlite3_value_free(r.value);
  rows.clear();
}

}  // namespace

struct SqlitePrefStore::Impl {
  std::filesystem::path file;
  std::filesystem::path setAside;
  bool persistent = false;
  bool readOnly = false;
  sqlite3* db = nullptr;
  sqlite3_stmt* stmts[kStmtCount] = {};

  ~Impl() { Close(); }

  void Close() {
    for (auto& s : stmts) {
      sqlite3_finalize(s);
      s = nullptr;
    }
    if (db) sqlite3_close_v2(db);
    db = nullptr;
  }

  std::string Message() const { return db ? sqlite3_errmsg(db) : "out of memory"; }

  // Runs a statement without results; on failure fills `error` and returns the code.
  int Exec(const char* sql, std::string& error) {
    char* msg = nullptr;
    const int rc = sqlite3_exec(db, sql, nullptr, nullptr, &msg);
    if (rc != SQLITE_OK) {
      error = std::string(sql) + ": " + (msg ? msg : sqlite3_errstr(rc));
    }
    sqlite3_free(msg);
    return rc;
  }

  // Runs a one-column query; the rows' texts go to `rows`.
  int Query(const char* sql, std::vector<std::string>& rows, std::string& error, int column = 0) {
    sqlite3_stmt* s = nullptr;
    int rc = sqlite3_prepare_v2(db, sql, -1, &s, nullptr);
    if (rc != SQLITE_OK) {
      error = std::string(sql) + ": " + Message();
      return rc;
    }
    while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
      const unsigned char* t = sqlite3_column_text(s, column);
      rows.emplace_back(t ? reinterpret_cast<const char*>(t) : "");
    }
    if (rc != SQLITE_DONE) error = std::string(sql) + ": " + Message();
    sqlite3_finalize(s);
    return rc == SQLITE_DONE ? SQLITE_OK : rc;
  }

  // The file must hold our one table, shaped as we make it, or nothing at all (`empty`: a new
  // file, which gets the table made).
  OpenResult CheckSchema(bool& empty, std::string& error) {
    std::vector<std::string> objects;
    if (int rc = Query("SELECT name FROM sqlite_master", objects, error); rc != SQLITE_OK) return Classify(rc);
    empty = objects.empty();
    if (empty) return OpenResult::Ok;
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(db, "PRAGMA table_info(prefs)", -1, &s, nullptr) != SQLITE_OK) {
      error = "reading the table layout: " + Message();
      return OpenResult::Failed;
    }
    struct Column {
      std::string name;
      int pk;
    };
    std::vector<Column> cols;
    int rc;
    while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
      const unsigned char* n = sqlite3_column_text(s, 1);
      cols.push_back({n ? reinterpret_cast<const char*>(n) : "", sqlite3_column_int(s, 5)});
    }
    sqlite3_finalize(s);
    if (rc != SQLITE_DONE) {
      error = "reading the table layout: " + Message();
      return Classify(rc);
    }
    const bool shaped = cols.size() == 3 && cols[0].name == "kind" && cols[0].pk == 1 && cols[1].name == "key" &&
                        cols[1].pk == 2 && cols[2].name == "value" && cols[2].pk == 0;
    if (!shaped) {
      error = cols.empty() ? "the database holds no prefs table" : "the prefs table has another layout";
      return OpenResult::NotAStore;
    }
    return OpenResult::Ok;
  }

  // Opens `path` with `flags` and checks, without changing anything, that it is a sound store
  // (`empty`: a file with nothing in it yet).
  OpenResult OpenAndCheck(const std::string& path, int flags, bool& empty, std::string& error) {
    Close();
    int rc = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
    if (rc != SQLITE_OK) {
      error = "opening: " + Message();
      Close();
      return Classify(rc);
    }
    sqlite3_extended_result_codes(db, 1);
    // Another copy of the game may hold the file for a moment; wait rather than fail.
    sqlite3_busy_timeout(db, 2000);

    // Look before changing anything: a file that is not ours must be set aside exactly as found.
    std::vector<std::string> check;
    if (rc = Query("PRAGMA quick_check", check, error); rc != SQLITE_OK) return Classify(rc);
    if (check.empty() || check[0] != "ok") {
      error = "damaged: " + (check.empty() ? std::string("no check result") : check[0]);
      return OpenResult::NotAStore;
    }
    return CheckSchema(empty, error);
  }

  OpenResult Open(const std::string& path, std::string& error) {
    bool empty = false;
    if (OpenResult r = OpenAndCheck(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, empty, error);
        r != OpenResult::Ok)
      return r;
    int rc = SQLITE_OK;

    std::vector<std::string> mode;
    if (rc = Query("PRAGMA journal_mode=WAL", mode, error); rc != SQLITE_OK) return Classify(rc);
    if (path != ":memory:" && (mode.empty() || mode[0] != "wal"))
      log::Warning("prefs: journal mode is '{}' instead of wal", mode.empty() ? "" : mode[0]);
    // FULL: a commit has reached the disk when the write returns.
    if (rc = Exec("PRAGMA synchronous=FULL", error); rc != SQLITE_OK) return Classify(rc);
    if (empty) {
      if (rc = Exec(kCreateSql, error); rc != SQLITE_OK) return Classify(rc);
    }

    for (int i = 0; i < kStmtCount; ++i) {
      if (rc = sqlite3_prepare_v3(db, kStmtSql[i], -1, SQLITE_PREPARE_PERSISTENT, &stmts[i], nullptr);
          rc != SQLITE_OK) {
        error = std::string("preparing '") + kStmtSql[i] + "': " + Message();
        return Classify(rc);
      }
    }
    return OpenResult::Ok;
  }

  // Moves the file and its journal files to one free "<file>.corrupt-<unixtime>" name.
  bool SetAside(std::string& error) {
    namespace fs = std::filesystem;
    const std::string base = file.string() + ".corrupt-" + std::to_string(static_cast<long long>(std::time(nullptr)));
    fs::path target = base;
    std::error_code ec;
    for (int n = 1; fs::exists(target, ec) || fs::exists(target.string() + "-wal", ec); ++n)
      target = base + "-" + std::to_string(n);
    fs::rename(file, target, ec);
    if (ec) {
      error = "renaming to " + target.string() + ": " + ec.message();
      return false;
    }
    // SQLite finds a database's journal by appending to its name, so the moved copy stays openable
    // with its own journal, and the fresh store cannot pick up a stale one.
    for (const char* suffix : {"-wal", "-shm"}) {
      const fs::path from = file.string() + suffix;
      if (fs::exists(from, ec)) {
        fs::rename(from, target.string() + suffix, ec);
        if (ec) {
          error = "renaming " + from.string() + ": " + ec.message();
          return false;
        }
      }
    }
    setAside = target;
    return true;
  }

  // Every entry of the store at `path`, opened with `flags`; the connection is closed afterwards.
  bool ReadRows(const std::string& path, int flags, std::vector<Row>& rows, std::string& error) {
    bool empty = false;
    bool ok = OpenAndCheck(path, flags, empty, error) == OpenResult::Ok;
    if (ok && !empty) {
      sqlite3_stmt* s = nullptr;
      ok = sqlite3_prepare_v2(db, "SELECT kind, key, value FROM prefs", -1, &s, nullptr) == SQLITE_OK;
      int rc = SQLITE_DONE;
      while (ok && (rc = sqlite3_step(s)) == SQLITE_ROW) {
        const auto* kind = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
        const auto* key = reinterpret_cast<const char*>(sqlite3_column_text(s, 1));
        Row r{kind ? kind : "", std::string(key ? key : "", static_cast<size_t>(sqlite3_column_bytes(s, 1))),
              sqlite3_value_dup(sqlite3_column_value(s, 2))};
        rows.push_back(std::move(r));
      }
      if (!ok || rc != SQLITE_DONE) {
        error = "reading the entries: " + Message();
        ok = false;
      }
      sqlite3_finalize(s);
    }
    Close();
    if (!ok) RowsFree(rows);
    return ok;
  }

  // Reads the entries of a store this process may not change, leaving every file beside it as
  // found. A write-ahead log still holding entries (a session that ended without folding it into the
  // file) is read from a private copy of the pair; otherwise the file is read as immutable.
  bool ReadUntouched(std::vector<Row>& rows, std::string& error) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path wal = file.string() + "-wal";
    if (fs::exists(wal, ec) && fs::file_size(wal, ec) > 0 && !ec) {
      std::string tmpl = (fs::temp_directory_path(ec) / "velonaut-prefs-XXXXXX").string();
      if (!ec && ::mkdtemp(tmpl.data())) {
        const fs::path copy = fs::path(tmpl) / "prefs.db";
        bool ok = fs::copy_file(file, copy, ec) && fs::copy_file(wal, copy.string() + "-wal", ec);
        // The copies carry the originals' modes; reading a log needs them writable.
        for (const fs::path& p : {copy, fs::path(copy.string() + "-wal")}) {
          if (!ok) break;
          fs::permissions(p, fs::perms::owner_read | fs::perms::owner_write, ec);
          ok = !ec;
        }
        if (ok) ok = ReadRows(copy.string(), SQLITE_OPEN_READWRITE, rows, error);
        fs::remove_all(tmpl, ec);
        if (ok) return true;
        RowsFree(rows);
      }
      log::Warning("prefs: could not read {} together with its write-ahead log; its latest changes may not show",
                   file.string());
    }
    return ReadRows(ImmutableUri(file), SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, rows, error);
  }

  // A store that cannot be written is not opened for writing at all: every write would fail on its
  // own, and the journal files a writer makes beside it would stay behind and spoil the next
  // session. Its entries are read once into the in-memory store instead, so this run still sees
  // what is stored, and the file is left exactly as it was.
  void StartReadOnly(const std::string& why) {
    std::vector<Row> rows;
    std::string error;
    const bool read = ReadUntouched(rows, error);
    StartInMemory();
    readOnly = true;
    size_t kept = 0;
    if (sqlite3_stmt* s = stmts[kUpsert]) {
      for (const Row& r : rows) {
        Using u(s);
        if (Bind(s, 1, r.kind) && Bind(s, 2, r.key) && sqlite3_bind_value(s, 3, r.value) == SQLITE_OK &&
            sqlite3_step(s) == SQLITE_DONE)
          ++kept;
      }
    }
    RowsFree(rows);
    if (read)
      log::Error("prefs: {} is read-only ({}); read its {} entries into memory, this run's changes stay in memory "
                 "and the file is left as it is",
                 file.string(), why, kept);
    else
      log::Error("prefs: {} is read-only ({}) and could not be read ({}); keeping preferences in memory this run, "
                 "the file is left as it is",
                 file.string(), why, error);
  }

  void Start() {
    if (const std::string why = ReadOnlyReason(file); !why.empty()) {
      StartReadOnly(why);
      return;
    }
    std::string error;
    OpenResult r = Open(file.string(), error);
    if (r == OpenResult::NotAStore) {
      Close();
      std::string moveError;
      if (!SetAside(moveError)) {
        log::Error("prefs: {} is not a preference store ({}) and could not be moved aside ({}); "
                   "keeping preferences in memory this run",
                   file.string(), error, moveError);
        StartInMemory();
        return;
      }
      log::Error("prefs: {} is not a preference store ({}); kept it as {} and started a fresh store",
                 file.string(), error, setAside.string());
      error.clear();
      r = Open(file.string(), error);
    }
    if (r != OpenResult::Ok) {
      log::Error("prefs: cannot open {} ({}); keeping preferences in memory this run", file.string(), error);
      StartInMemory();
      return;
    }
    persistent = true;
  }

  void StartInMemory() {
    std::string error;
    if (Open(":memory:", error) != OpenResult::Ok) {
      log::Error("prefs: cannot make an in-memory store either ({})", error);
      Close();
    }
    persistent = false;
  }

  void Fail(const char* what, std::string_view key) {
    log::Error("prefs: {} '{}' failed: {}", what, key, Message());
  }

  // Steps the select for (kind, key); calls `read` with the statement on a row.
  template <class F>
  void Select(const char* kind, std::string_view key, F&& read) {
    sqlite3_stmt* s = stmts[kSelect];
    if (!s) return;
    Using u(s);
    if (!Bind(s, 1, kind) || !Bind(s, 2, key)) return Fail("reading", key);
    const int rc = sqlite3_step(s);
    if (rc == SQLITE_ROW) {
      read(s);
    } else if (rc != SQLITE_DONE) {
      Fail("reading", key);
    }
  }

  template <class B>
  void Upsert(const char* kind, std::string_view key, B&& bindValue) {
    sqlite3_stmt* s = stmts[kUpsert];
    if (!s) return;
    Using u(s);
    if (!Bind(s, 1, kind) || !Bind(s, 2, key) || !bindValue(s)) return Fail("writing", key);
    if (sqlite3_step(s) != SQLITE_DONE) Fail("writing", key);
  }

  bool Has(const char* kind, std::string_view key) {
    bool found = false;
    Select(kind, key, [&](sqlite3_stmt*) { found = true; });
    return found;
  }

  void BadValue(const char* kind, std::string_view key, int type) {
    log::Error("prefs: the {} entry '{}' holds {}; reading the default", kind, key, TypeName(type));
  }
};

SqlitePrefStore::SqlitePrefStore(std::filesystem::path file) : impl_(std::make_unique<Impl>()) {
  impl_->file = std::move(file);
  impl_->Start();
}

SqlitePrefStore::~SqlitePrefStore() = default;

const std::filesystem::path& SqlitePrefStore::file() const { return impl_->file; }
bool SqlitePrefStore::persistent() const { return impl_->persistent; }
bool SqlitePrefStore::readOnly() const { return impl_->readOnly; }
const std::filesystem::path& SqlitePrefStore::setAside() const { return impl_->setAside; }

int SqlitePrefStore::GetInt(std::string_view key, int defaultValue) {
  int out = defaultValue;
  impl_->Select(kInt, key, [&](sqlite3_stmt* s) {
    const int t = sqlite3_column_type(s, 0);
    const sqlite3_int64 v = sqlite3_column_int64(s, 0);
    if (t != SQLITE_INTEGER || v < INT_MIN || v > INT_MAX) return impl_->BadValue(kInt, key, t);
    out = static_cast<int>(v);
  });
  return out;
}

void SqlitePrefStore::SetInt(std::string_view key, int value) {
  impl_->Upsert(kInt, key, [&](sqlite3_stmt* s) { return sqlite3_bind_int(s, 3, value) == SQLITE_OK; });
}

float SqlitePrefStore::GetFloat(std::string_view key, float defaultValue) {
  float out = defaultValue;
  impl_->Select(kFloat, key, [&](sqlite3_stmt* s) {
    const int t = sqlite3_column_type(s, 0);
    if (t != SQLITE_FLOAT && t != SQLITE_INTEGER) return impl_->BadValue(kFloat, key, t);
    out = static_cast<float>(sqlite3_column_double(s, 0));
  });
  return out;
}

void SqlitePrefStore::SetFloat(std::string_view key, float value) {
  // SQLite would turn NaN into null, which no reader could take back.
  if (std::isnan(value)) {
    log::Error("prefs: refusing to store NaN under '{}'", key);
    return;
  }
  impl_->Upsert(kFloat, key, [&](sqlite3_stmt* s) {
    return sqlite3_bind_double(s, 3, static_cast<double>(value)) == SQLITE_OK;
  });
}

std::string SqlitePrefStore::GetString(std::string_view key, std::string_view defaultValue) {
  std::string out(defaultValue);
  impl_->Select(kString, key, [&](sqlite3_stmt* s) {
    const int t = sqlite3_column_type(s, 0);
    if (t != SQLITE_TEXT) return impl_->BadValue(kString, key, t);
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
    out.assign(p ? p : "", static_cast<size_t>(sqlite3_column_bytes(s, 0)));
  });
  return out;
}

void SqlitePrefStore::SetString(std::string_view key, std::string_view value) {
  impl_->Upsert(kString, key, [&](sqlite3_stmt* s) { return Bind(s, 3, value); });
}

bool SqlitePrefStore::HasKey(std::string_view key) {
  sqlite3_stmt* s = impl_->stmts[kHasAny];
  if (!s) return false;
  Using u(s);
  if (!Bind(s, 1, key)) {
    impl_->Fail("looking up", key);
    return false;
  }
  const int rc = sqlite3_step(s);
  if (rc != SQLITE_ROW && rc != SQLITE_DONE) impl_->Fail("looking up", key);
  return rc == SQLITE_ROW;
}

bool SqlitePrefStore::HasInt(std::string_view key) { return impl_->Has(kInt, key); }
bool SqlitePrefStore::HasFloat(std::string_view key) { return impl_->Has(kFloat, key); }
bool SqlitePrefStore::HasString(std::string_view key) { return impl_->Has(kString, key); }

void SqlitePrefStore::DeleteKey(std::string_view key) {
  sqlite3_stmt* s = impl_->stmts[kDeleteKey];
  if (!s) return;
  Using u(s);
  if (!Bind(s, 1, key) || sqlite3_step(s) != SQLITE_DONE) impl_->Fail("deleting", key);
}

void SqlitePrefStore::DeleteAll() {
  sqlite3_stmt* s = impl_->stmts[kDeleteAll];
  if (!s) return;
  Using u(s);
  if (sqlite3_step(s) != SQLITE_DONE) impl_->Fail("deleting", "*");
}

}  // namespace vn
