// Stored preference values: a prefs.db holding whatever entries the input lists, of any SQLite
// type, read through the store, the cache, the typed settings and the inventory, as a game start
// and the item screens read them.
//
// Input, one entry a line:  KIND <tab> KEY <tab> VALUE
//   KIND   int | float | string (or any other text, which no reader asks for)
//   KEY    a key text; "@DailyScore" is today's key of that daily quest ("@DailyScore_comp" its flag)
//   VALUE  i:123  f:1.5e3  t:some text  b:blob bytes  n:  (integer, real, text, blob, null)
#include <sqlite3.h>

#include <sstream>

#include "economy/inventory_helpers.h"
#include "fuzz_support.h"
#include "persistence/cached_prefs.h"
#include "persistence/prefs.h"
#include "platform/prefs_store.h"

namespace {

namespace fs = std::filesystem;

void Remove(const fs::path& db) {
  std::error_code ec;
  for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(db.string() + suffix, ec);
}

std::string KeyText(const std::string& key) {
  if (key.empty() || key[0] != '@') return key;
  const bool comp = key.size() > 5 && key.compare(key.size() - 5, 5, "_comp") == 0;
  vn::QuestType type;
  if (!vn::TryParseEnum(std::string_view(key).substr(1, key.size() - 1 - (comp ? 5 : 0)), type)) return key;
  return vn::Prefs::QuestKey(type, comp);
}

// Writes the listed entries with SQLite itself, in the store's own table.
bool MakeStore(const fs::path& db, std::string_view text) {
  sqlite3* h = nullptr;
  if (sqlite3_open(db.c_str(), &h) != SQLITE_OK) {
    sqlite3_close(h);
    return false;
  }
  bool ok = sqlite3_exec(h,
                         "CREATE TABLE prefs (kind TEXT NOT NULL, key TEXT NOT NULL, value,"
                         " PRIMARY KEY (kind, key)) WITHOUT ROWID",
                         nullptr, nullptr, nullptr) == SQLITE_OK;
  sqlite3_stmt* s = nullptr;
  ok = ok && sqlite3_prepare_v2(h, "INSERT OR REPLACE INTO prefs (kind, key, value) VALUES (?1, ?2, ?3)", -1, &s,
                                nullptr) == SQLITE_OK;
  std::istringstream lines{std::string(text)};
  std::string line;
  while (ok && std::getline(lines, line)) {
    const size_t t1 = line.find('\t'), t2 = t1 == std::string::npos ? t1 : line.find('\t', t1 + 1);
    if (t2 == std::string::npos || line.size() < t2 + 3 || line[t2 + 2] != ':') continue;
    const std::string kind = line.substr(0, t1), key = KeyText(line.substr(t1 + 1, t2 - t1 - 1));
    const std::string value = line.substr(t2 + 3);
    sqlite3_bind_text(s, 1, kind.data(), static_cast<int>(kind.size()), SQLITE_TRANSIENT);
    sqlite3_bind_text(s, 2, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
    switch (line[t2 + 1]) {
      case 'i': sqlite3_bind_int64(s, 3, std::strtoll(value.c_str(), nullptr, 10)); break;
      case 'f': sqlite3_bind_double(s, 3, std::strtod(value.c_str(), nullptr)); break;
      case 't': sqlite3_bind_text(s, 3, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT); break;
      case 'b': sqlite3_bind_blob(s, 3, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT); break;
      default: sqlite3_bind_null(s, 3); break;
    }
    sqlite3_step(s);
    sqlite3_reset(s);
  }
  sqlite3_finalize(s);
  sqlite3_close(h);
  return ok;
}

template <class E, class F>
void EachKey(F&& f) {
  for (size_t i = 0; i < vn::EnumNames<E>::names.size(); ++i) f(static_cast<E>(i));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::Quiet();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const fs::path db = fuzz::ScratchDir() / "prefs.db";
  Remove(db);
  if (!MakeStore(db, fuzz::Text(data, size))) return 0;
  vn::CachedPrefs::UseStore(std::make_shared<vn::SqlitePrefStore>(db));

  // Every key through the cache.
  EachKey<vn::PInt>([](vn::PInt k) { vn::CachedPrefs::GetInt(k); });
  EachKey<vn::PString>([](vn::PString k) { vn::CachedPrefs::GetString(k); });
  EachKey<vn::PFloat>([](vn::PFloat k) { vn::CachedPrefs::GetFloat(k); });
  EachKey<vn::PBool>([](vn::PBool k) { vn::CachedPrefs::GetBool(k); });
  EachKey<vn::QuestType>([](vn::QuestType q) {
    vn::Prefs::Quest(q);
    vn::Prefs::QuestComplete(q);
  });
  // The typed settings and the identity, as the menu and a level read them.
  vn::Prefs::Sensivity();
  vn::Prefs::Fov();
  vn::Prefs::ControlType();
  vn::Prefs::ServerNick();
  vn::Prefs::SelectedFlag();
  vn::Prefs::Golge();
  vn::Prefs::FirstStart();
  vn::Prefs::FirstStartSent();
  vn::Prefs::TutorialStatus();
  vn::Prefs::BoostCaseGiven();
  vn::Prefs::ConsoleMode();
  vn::Prefs::Guid();
  vn::Prefs::GuidSub();
  // The inventory and the equipped items, as the item screens read and tidy them.
  vn::InventoryHelpers::Coin();
  vn::InventoryHelpers::inventory_idler();
  vn::InventoryHelpers::aktifBicak();
  vn::InventoryHelpers::aktifEldiven();
  vn::InventoryHelpers::aktifCape();
  vn::InventoryHelpers::aktifPlayerEffect();
  vn::InventoryHelpers::WheelCredit();
  vn::InventoryHelpers::InventoryDuzenle();

  vn::CachedPrefs::UseStore(std::make_shared<vn::MemoryPrefStore>());
  Remove(db);
  return 0;
}
