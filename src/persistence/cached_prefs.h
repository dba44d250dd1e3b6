#pragma once
// CachedPrefs: the write-through cache in front of the preference store. Every key is read from the
// store once per run, the first time something asks for it, and then served from memory, so the
// per-frame readers (sensitivity, audio flags, control scheme) never touch the disk. Writes go to
// the cache and then to the store at once; there is no save step. Entries are never evicted.
//
// The first read of a key fixes its cached value: a later read with another default returns the
// cached value.
#include <memory>
#include <string>
#include <string_view>

#include "persistence/pref_keys.h"
#include "platform/prefs_store.h"

namespace vn {

class CachedPrefs {
 public:
  CachedPrefs() = delete;

  // Chooses the store behind the cache and empties the cache (its values belonged to the old
  // store). Without a call the store is the player's prefs.db in os::DataDirectory(), opened on
  // first use.
  static void UseStore(std::shared_ptr<PrefStore> store);
  // The store itself, for the few keys that are written or tested straight in the store.
  static PrefStore& Store();
  // The same store, shared, for a store put in front of it.
  static std::shared_ptr<PrefStore> SharedStore();

  static int GetInt(PInt key, int defaultValue = 0);
  static void SetInt(PInt key, int value);
  static std::string GetString(PString key, std::string_view defaultValue = {});
  static void SetString(PString key, std::string_view value);
  static float GetFloat(PFloat key, float defaultValue = 0.f);
  static void SetFloat(PFloat key, float value);
  static bool GetBool(PBool key, bool defaultValue = false);
  static void SetBool(PBool key, bool value);

  // By key text, for keys made at run time (daily quests, installed apps).
  static int GetIntDyna(std::string_view key, int defaultValue = 0);
  static void SetIntDyna(std::string_view key, int value);
  static std::string GetStringDyna(std::string_view key, std::string_view defaultValue = {});
  static void SetStringDyna(std::string_view key, std::string_view value);
  static float GetFloatDyna(std::string_view key, float defaultValue = 0.f);
  static void SetFloatDyna(std::string_view key, float value);
  // A boolean is the string entry "True" or "False"; any other text reads as false.
  static bool GetBoolDyna(std::string_view key, bool defaultValue = false);
  static void SetBoolDyna(std::string_view key, bool value);

  // Deletes every entry of the store and empties the cache: the next read of any key gives its
  // default, without a restart.
  static void DeleteAll();
};

}  // namespace vn
