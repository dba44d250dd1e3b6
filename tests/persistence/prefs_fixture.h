#pragma once
// Shared by the persistence tests: every case runs on a fresh in-memory store (never the player's
// data folder) and puts back the GameState values that Prefs writes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include "persistence/cached_prefs.h"
#include "platform/prefs_store.h"
#include "state/enums.h"
#include "state/game_state.h"

namespace vn::testing {

class TempDir {
 public:
  TempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "vn_persist_XXXXXX").string();
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    path_ = tmpl;
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

class PrefsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    store = std::make_shared<MemoryPrefStore>();
    CachedPrefs::UseStore(store);
    savedCache = GameState::ControlTypeCache;
    savedNick = GameState::ServerNick;
  }
  void TearDown() override {
    CachedPrefs::UseStore(std::make_shared<MemoryPrefStore>());
    GameState::ControlTypeCache = savedCache;
    GameState::ServerNick = savedNick;
  }
  std::shared_ptr<MemoryPrefStore> store;
  ControlTypes savedCache{};
  std::string savedNick;
};

}  // namespace vn::testing
