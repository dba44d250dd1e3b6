#pragma once
// The device's key-value preference store: integer, float and string entries.
//
// An entry is addressed by its type and its key text together, so an integer "FirstStart" and a
// string "FirstStart" are two separate entries. Reading an entry of another type than the one stored
// gives the caller's default. Stores never throw; a failure is logged and the call goes on (a read
// gives the default, a write leaves what was stored before).
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>

namespace vn {

class PrefStore {
 public:
  virtual ~PrefStore() = default;

  virtual int GetInt(std::string_view key, int defaultValue = 0) = 0;
  virtual void SetInt(std::string_view key, int value) = 0;
  virtual float GetFloat(std::string_view key, float defaultValue = 0.f) = 0;
  virtual void SetFloat(std::string_view key, float value) = 0;
  virtual std::string GetString(std::string_view key, std::string_view defaultValue = {}) = 0;
  virtual void SetString(std::string_view key, std::string_view value) = 0;

  // An entry of any type under `key`.
  virtual bool HasKey(std::string_view key) = 0;
  virtual bool HasInt(std::string_view key) = 0;
  virtual bool HasFloat(std::string_view key) = 0;
  virtual bool HasString(std::string_view key) = 0;
  // Removes the entries of every type under `key`.
  virtual void DeleteKey(std::string_view key) = 0;
  virtual void DeleteAll() = 0;
};

// Lives in memory only: for unit tests and tools that must not touch player data.
class MemoryPrefStore final : public PrefStore {
 public:
  int GetInt(std::string_view key, int defaultValue = 0) override;
  void SetInt(std::string_view key, int value) override;
  float GetFloat(std::string_view key, float defaultValue = 0.f) override;
  void SetFloat(std::string_view key, float value) override;
  std::string GetString(std::string_view key, std::string_view defaultValue = {}) override;
  void SetString(std::string_view key, std::string_view value) override;
  bool HasKey(std::string_view key) override;
  bool HasInt(std::string_view key) override;
  bool HasFloat(std::string_view key) override;
  bool HasString(std::string_view key) override;
  void DeleteKey(std::string_view key) override;
  void DeleteAll() override;

 private:
  std::map<std::string, int, std::less<>> ints_;
  std::map<std::string, float, std::less<>> floats_;
  std::map<std::string, std::string, std::less<>> strings_;
};

// Serves the entries of a few keys from memory and every other entry from the store behind it, so
// a replay plays with the settings it was recorded with while the player's own stay as stored:
// writes to those keys stay in memory too. A key of the set without an entry here reads as absent.
class OverlayPrefStore final : public PrefStore {
 public:
  OverlayPrefStore(std::shared_ptr<PrefStore> base, std::set<std::string, std::less<>> keys);
  MemoryPrefStore& overlay() { return overlay_; }

  int GetInt(std::string_view key, int defaultValue = 0) override;
  void SetInt(std::string_view key, int value) override;
  float GetFloat(std::string_view key, float defaultValue = 0.f) override;
  void SetFloat(std::string_view key, float value) override;
  std::string GetString(std::string_view key, std::string_view defaultValue = {}) override;
  void SetString(std::string_view key, std::string_view value) override;
  bool HasKey(std::string_view key) override;
  bool HasInt(std::string_view key) override;
  bool HasFloat(std::string_view key) override;
  bool HasString(std::string_view key) override;
  void DeleteKey(std::string_view key) override;
  void DeleteAll() override;

 private:
  PrefStore& For(std::string_view key);

  std::shared_ptr<PrefStore> base_;
  std::set<std::string, std::less<>> keys_;
  MemoryPrefStore overlay_;
};

// One SQLite file. Every write is committed (WAL journal, synchronous=FULL) before it returns, so a
// crash or a kill never loses a write that the game saw complete.
//
// A file that is not a preference store (not a database, damaged, another schema) is renamed aside
// to "<file>.corrupt-<unixtime>" (never deleted: a player may want it recovered), logged as an
// error, and a fresh store is made in its place. When the file cannot be opened at all (a missing
// or read-only folder, a lock held elsewhere) the error is logged and the store keeps its entries in
// memory for this run, so the game still plays. A file this process may not change (a read-only
// file, or one in a read-only folder) is never opened for writing: its entries are read once into
// memory, changes of this run stay there, and the file and the folder are left exactly as found (no
// journal files are made beside it).
class SqlitePrefStore final : public PrefStore {
 public:
  explicit SqlitePrefStore(std::filesystem::path file);
  ~SqlitePrefStore() override;
  SqlitePrefStore(const SqlitePrefStore&) = delete;
  SqlitePrefStore& operator=(const SqlitePrefStore&) = delete;

  const std::filesystem::path& file() const;
  // False when the file could not be opened and entries only live in memory.
  bool persistent() const;
  // True when the file was found read-only: its entries were read into memory (persistent() is
  // false) and the file is left as it is.
  bool readOnly() const;
  // Where a file that was not a store was moved this run; empty when nothing was moved.
  const std::filesystem::path& setAside() const;

  int GetInt(std::string_view key, int defaultValue = 0) override;
  void SetInt(std::string_view key, int value) override;
  float GetFloat(std::string_view key, float defaultValue = 0.f) override;
  void SetFloat(std::string_view key, float value) override;
  std::string GetString(std::string_view key, std::string_view defaultValue = {}) override;
  void SetString(std::string_view key, std::string_view value) override;
  bool HasKey(std::string_view key) override;
  bool HasInt(std::string_view key) override;
  bool HasFloat(std::string_view key) override;
  bool HasString(std::string_view key) override;
  void DeleteKey(std::string_view key) override;
  void DeleteAll() override;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace vn
