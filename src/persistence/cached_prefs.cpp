/*
 * Serves preferences from four in-memory maps, one per value type, backed by a single store that
 * all the static functions share. The enum getters and setters turn their key into its name and
 * pass it to the text-key versions, which do the work. A read asks the store only when its own map
 * lacks the key.
 */
#include "persistence/cached_prefs.h"

#include <cmath>
#include <map>

#include "platform/log.h"
#include "platform/os.h"

namespace vn {
namespace {

// The transparent comparator lets find take a string_view without building a std::string.
template <class V>
using Cache = std::map<std::string, V, std::less<>>;

struct State {
  std::shared_ptr<PrefStore> store;
  Cache<std::string> cache_str;
  Cache<int> cache_int;
  Cache<float> cache_float;
  Cache<bool> cache_bool;

  void Clear() {
    cache_str.clear();
    cache_int.clear();
    cache_float.clear();
    cache_bool.clear();
  }
};

State& S() {
  static State s;
  return s;
}

template <class V, class Read>
V ReadThrough(Cache<V>& cache, std::string_view key, Read&& read) {
  if (auto it = cache.find(key); it != cache.end()) return it->second;
  V v = read();
  // A default handed back by the store is held like a stored value: if the first read gives
  // default 5, a later read with default 0 still returns 5.
  cache.emplace(std::string(key), v);
  return v;
}

template <class V>
void Hold(Cache<V>& cache, std::string_view key, V value) {
  // Assigns explicitly because emplace would leave an existing value unchanged.
  if (auto it = cache.find(key); it != cache.end())
    it->second = std::move(value);
  else
    cache.emplace(std::string(key), std::move(value));
}

constexpr std::string_view BoolText(bool v) { return v ? "True" : "False"; }

}  // namespace

// A null store makes the next use open the default one.
void CachedPrefs::UseStore(std::shared_ptr<PrefStore> store) {
  State& s = S();
  s.store = std::move(store);
  s.Clear();
}

PrefStore& CachedPrefs::Store() {
  State& s = S();
  if (!s.store) {
    const auto file = os::DataDirectory() / "prefs.db";
    log::Info("prefs: {}", file.string());
    s.store = std::make_shared<SqlitePrefStore>(file);
  }
  return *s.store;
}

std::shared_ptr<PrefStore> CachedPrefs::SharedStore() {
  // Called for its effect: it creates the store if there is none yet, so the returned pointer is
  // not null.
  Store();
  return S().store;
}

int CachedPrefs::GetIntDyna(std::string_view key, int defaultValue) {
  // Store() sits inside the lambda, so a cached key never opens the store.
  return ReadThrough(S().cache_int, key, [&] { return Store().GetInt(key, defaultValue); });
}
void CachedPrefs::SetIntDyna(std::string_view key, int value) {
  Hold(S().cache_int, key, value);
  Store().SetInt(key, value);
}

std::string CachedPrefs::GetStringDyna(std::string_view key, std::string_view defaultValue) {
  return ReadThrough(S().cache_str, key, [&] { return Store().GetString(key, defaultValue); });
}
void CachedPrefs::SetStringDyna(std::string_view key, std::string_view value) {
  Hold(S().cache_str, key, std::string(value));
  Store().SetString(key, value);
}

float CachedPrefs::GetFloatDyna(std::string_view key, float defaultValue) {
  return ReadThrough(S().cache_float, key, [&] { return Store().GetFloat(key, defaultValue); });
}
// A refused NaN leaves the earlier value in place; infinities pass this check.
void CachedPrefs::SetFloatDyna(std::string_view key, float value) {
  // The store refuses NaN; the cache must not hold what the store does not.
  if (std::isnan(value)) {
    log::Error("prefs: refusing to store NaN under '{}'", key);
    return;
  }
  Hold(S().cache_float, key, value);
  Store().SetFloat(key, value);
}

bool CachedPrefs::GetBoolDyna(std::string_view key, bool defaultValue) {
  // The default goes through the same text as stored values, so a missing key with default true
  // gives "True" and compares back to true.
  return ReadThrough(S().cache_bool, key, [&] { return Store().GetString(key, BoolText(defaultValue)) == "True"; });
}
void CachedPrefs::SetBoolDyna(std::string_view key, bool value) {
  Hold(S().cache_bool, key, value);
  Store().SetString(key, BoolText(value));
}

// PInt::FirstStart and PBool::FirstStart share the text "FirstStart" but are cached apart, one as
// an int, the other as a bool.
int CachedPrefs::GetInt(PInt key, int defaultValue) { return GetIntDyna(EnumName(key), defaultValue); }
void CachedPrefs::SetInt(PInt key, int value) { SetIntDyna(EnumName(key), value); }
std::string CachedPrefs::GetString(PString key, std::string_view defaultValue) {
  return GetStringDyna(EnumName(key), defaultValue);
}
void CachedPrefs::SetString(PString key, std::string_view value) { SetStringDyna(EnumName(key), value); }
float CachedPrefs::GetFloat(PFloat key, float defaultValue) { return GetFloatDyna(EnumName(key), defaultValue); }
void CachedPrefs::SetFloat(PFloat key, float value) { SetFloatDyna(EnumName(key), value); }
bool CachedPrefs::GetBool(PBool key, bool defaultValue) { return GetBoolDyna(EnumName(key), defaultValue); }
void CachedPrefs::SetBool(PBool key, bool value) { SetBoolDyna(EnumName(key), value); }

void CachedPrefs::DeleteAll() {
  // The store goes first: if it throws, the cache keeps its values.
  Store().DeleteAll();
  S().Clear();
}

}  // namespace vn
