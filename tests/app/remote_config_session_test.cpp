// Which sessions of the game fetch the remote configuration: a headless or recorded one must play
// the same whether a configuration server answers or not.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/common/game_session.h"
#include "app/game_binary.h"
#include "persistence/cached_prefs.h"
#include "platform/http.h"
#include "platform/os.h"
#include "platform/prefs_store.h"
#include "shell/config_api.h"

namespace {

namespace fs = std::filesystem;

// Runs short headless sessions, and asks the option checks directly, to pin down when the remote
// configuration is fetched. The fixture puts one in-memory HTTP client behind the process-wide
// client factory, so the requests a session makes can be read back from it afterwards. One test
// runs real sessions and compares the addresses requested; the other two start no session and call
// only the decision function and the argument parser.
class RemoteConfigSession : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = vn::test_app::NewTempDir("vn_remote_config_");
    http_ = std::make_shared<vn::MemoryHttp>();
    // Every client the session makes is this one; whatever it asks stays unanswered.
    vn::SetHttpClientFactory([h = http_] { return h; });
  }
  // The factory, preference store and data directory override outlive a test, so they are put back
  // before the directory is deleted and nothing set here still points into it. The error code
  // overload keeps a failed delete from throwing.
  void TearDown() override {
    vn::SetHttpClientFactory({});
    vn::CachedPrefs::UseStore(std::make_shared<vn::MemoryPrefStore>());
    vn::os::SetDataDirectoryOverride({});
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  // The addresses asked for by a short headless session on the level shell.
  std::vector<std::string> Asked(bool remoteConfig) {
    vn::app::SessionOptions o;
    o.headless = true;
    o.scene = "game2";
    o.frames = 3;
    o.seed = 1;
    o.dataDir = dir_.string();
    o.remoteConfig = remoteConfig;
    std::ostringstream out, err;
    const vn::app::SessionResult r = vn::app::RunSession(o, out, err);
    EXPECT_EQ(r.status, 0) << err.str();
    std::vector<std::string> urls;
    // The list is not cleared between calls: a second call in the same test also returns what the
    // first one asked for.
    for (const auto& req : http_->Requests()) urls.push_back(req.url);
    return urls;
  }
  fs::path dir_;
  std::shared_ptr<vn::MemoryHttp> http_;
};

TEST_F(RemoteConfigSession, AHeadlessSessionFetchesNothingUnlessAsked) {
  EXPECT_TRUE(Asked(false).empty());
  // Asked: the configuration and the version document, from the shipped hosts.
  const std::vector<std::string> asked = Asked(true);
  // Whole vectors are compared, so an extra request, a missing one or a swapped order fails too.
  EXPECT_EQ(asked, (std::vector<std::string>{"http://127.0.0.1:8888/zarn-config.json",
                                             "http://127.0.0.1:8888/zarn-update.json"}));
}

TEST_F(RemoteConfigSession, OnlyAPlayersWindowSessionFetchesOnItsOwn) {
  const struct {
    const char* what;
    vn::app::SessionOptions o;
    // window is passed beside the options, so the same default options give true with a window and
    // false without.
    bool window, fetches;
  } cases[] = {
      {"window", {}, true, true},
      {"window, offline", [] { vn::app::SessionOptions o; o.offline = true; return o; }(), true, false},
      {"window, fixed frames", [] { vn::app::SessionOptions o; o.frames = 10; return o; }(), true, false},
      {"window, picture", [] { vn::app::SessionOptions o; o.screenshot = "a.png"; return o; }(), true, false},
      {"window, bot", [] { vn::app::SessionOptions o; o.autopilot = true; return o; }(), true, false},
      {"window, recording", [] { vn::app::SessionOptions o; o.record = "a.jsonl"; return o; }(), true, false},
      {"window, replay", [] { vn::app::SessionOptions o; o.replay = "a.jsonl"; return o; }(), true, false},
      {"headless", {}, false, false},
      {"headless, asked", [] { vn::app::SessionOptions o; o.remoteConfig = true; return o; }(), false, true},
  };
  for (const auto& c : cases) EXPECT_EQ(vn::app::WantsRemoteConfig(c.o, c.window), c.fetches) << c.what;
}

TEST_F(RemoteConfigSession, AskingForItWithARecordingOrAReplayIsRefused) {
  for (const char* other : {"--record", "--replay", "--offline"}) {
    SCOPED_TRACE(other);
    std::vector<std::string> args{"velonaut", "--headless", "--scene", "game2", "--remote-config", other};
    // The recording and replay options are followed by a file name, giving seven arguments;
    // --offline stands alone, giving six.
    if (std::string(other) != "--offline") args.push_back("x.jsonl");
    // Pointers are taken only once args is complete, since a later push_back could move the
    // strings and leave them dangling.
    std::vector<const char*> argv;
    for (auto& a : args) argv.push_back(a.c_str());
    vn::app::SessionOptions o;
    std::ostringstream out, err;
    EXPECT_EQ(vn::app::ParseSessionArgs(static_cast<int>(argv.size()), argv.data(), o, out, err), vn::app::kExitBadInput);
    // The exit code alone could come from other bad input; the message must name the option.
    EXPECT_NE(err.str().find("--remote-config"), std::string::npos) << err.str();
  }
}

}  // namespace
