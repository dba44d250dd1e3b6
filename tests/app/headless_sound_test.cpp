// A headless session opens no sound device and never starts SDL's audio, even where one would
// open (SDL's "dummy" driver), while its scenes play their sounds in the game's state.
#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_mixer.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "app/common/game_session.h"
#include "persistence/cached_prefs.h"
#include "platform/os.h"
#include "platform/prefs_store.h"

namespace {

namespace fs = std::filesystem;

TEST(HeadlessSound, SessionOpensNoAudioDevice) {
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  const fs::path data = fs::temp_directory_path() / ("vn_headless_sound_" + std::to_string(::getpid()));
  fs::create_directories(data);
  vn::app::SessionOptions o;
  o.headless = true;
  o.mode = "Casual";
  o.map = "0";
  o.autopilot = true;
  o.seconds = 2.f;
  o.seed = 3;
  o.dataDir = data.string();
  std::ostringstream out, err;
  const vn::app::SessionResult r = vn::app::RunSession(o, out, err);
  EXPECT_EQ(r.status, 0) << err.str();
  EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u);
  EXPECT_EQ(Mix_QuerySpec(nullptr, nullptr, nullptr), 0);
  vn::CachedPrefs::UseStore(std::make_shared<vn::MemoryPrefStore>());
  vn::os::SetDataDirectoryOverride({});
  std::error_code ec;
  fs::remove_all(data, ec);
}

}  // namespace
