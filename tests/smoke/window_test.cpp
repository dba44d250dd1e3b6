// The game in its window, on a virtual display of the test's own: the picture it draws of a map in
// its theme, two maps of a mode drawn apart, a recording played in the window against the same
// recording headless, and the refusal without a display.
#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "app/game_binary.h"
#include "platform/render_gl.h"
#include "smoke/xvfb.h"

using namespace vn;
using vn::test_app::GameResult;
using vn::test_app::RunGame;
using vn::test_smoke::Xvfb;
namespace fs = std::filesystem;

namespace {

struct TempDir {
  fs::path path;
  TempDir() : path(vn::test_app::NewTempDir("vn_smoke_")) {}
  ~TempDir() { fs::remove_all(path); }
};

struct Picture {
  int w = 0, h = 0;
  std::vector<unsigned char> rgb;
  // Mean colour (0..1) of the box [x0, x1) x [y0, y1) given as shares of the picture, y from the top.
  Vec3 Mean(float x0, float y0, float x1, float y1) const {
    Vec3 sum(0.f);
    int n = 0;
    for (int y = static_cast<int>(y0 * h); y < static_cast<int>(y1 * h); ++y)
      for (int x = static_cast<int>(x0 * w); x < static_cast<int>(x1 * w); ++x, ++n) {
        const unsigned char* p = &rgb[(static_cast<size_t>(y) * w + x) * 3];
        sum += Vec3(p[0], p[1], p[2]) / 255.f;
      }
    return n ? sum / static_cast<float>(n) : sum;
  }
  // How many pixels of the box are near white (the HUD's text; no sky or surface is that bright).
  int Bright(float x0, float y0, float x1, float y1) const {
    int n = 0;
    for (int y = static_cast<int>(y0 * h); y < static_cast<int>(y1 * h); ++y)
      for (int x = static_cast<int>(x0 * w); x < static_cast<int>(x1 * w); ++x) {
        const unsigned char* p = &rgb[(static_cast<size_t>(y) * w + x) * 3];
        n += p[0] > 225 && p[1] > 225 && p[2] > 225;
      }
    return n;
  }
};

Picture Load(const fs::path& p) {
  Picture pic;
  int channels = 0;
  unsigned char* data = stbi_load(p.c_str(), &pic.w, &pic.h, &channels, 3);
  if (!data) return pic;
  pic.rgb.assign(data, data + static_cast<size_t>(pic.w) * pic.h * 3);
  stbi_image_free(data);
  return pic;
}

// The theme the committed scene document `scene` gives the map rooted at `root` (what the renderer
// reads from it), or nullopt when the document gives that map none.
std::optional<MapTheme> ThemeInDocument(const std::string& scene, const std::string& root) {
  std::ifstream in(std::string(VELONAUT_SOURCE_DATA_DIR) + "/scenes/" + scene + ".json");
  const nlohmann::json doc = nlohmann::json::parse(in, nullptr, false);
  if (doc.is_discarded()) return std::nullopt;
  for (const auto& o : doc["objects"]) {
    if (o.value("name", "") != root || !o.contains("components")) continue;
    for (const auto& c : o["components"]) {
      if (c.value("type", "") != "MapTheme") continue;
      MapTheme t;
      t.sky = c.value("sky", "");
      t.sun = c.value("sun", -1.f);
      t.fogDensity = c.value("fogDensity", 0.f);
      auto colour = [&](const char* key, Color& out) {
        if (c.contains(key)) out = Color{c[key][0].get<float>(), c[key][1].get<float>(), c[key][2].get<float>(), 1.f};
      };
      colour("skyZenith", t.skyZenith), colour("skyHorizon", t.skyHorizon), colour("skyGround", t.skyGround);
      colour("fogColor", t.fogColor), colour("platform", t.platform), colour("scoring", t.scoring);
      colour("surfRamp", t.surfRamp), colour("deathFloor", t.deathFloor), colour("finish", t.finish);
      return t;
    }
  }
  return std::nullopt;
}

// The kind of surface whose colour `c` is under `theme`, brightness aside: the nearest in hue of
// them all.
SurfaceKind NearestKind(Vec3 c, const MapTheme* theme = nullptr) {
  const SurfaceKind kinds[] = {SurfaceKind::Plain,  SurfaceKind::Scoring,    SurfaceKind::SurfRamp,
                               SurfaceKind::DeathFloor, SurfaceKind::Finish, SurfaceKind::JumpPad,
                               SurfaceKind::Teleporter, SurfaceKind::Portal, SurfaceKind::Trap};
  auto hue = [](Vec3 v) { return v / std::max(v.r + v.g + v.b, 1e-3f); };
  SurfaceKind best = SurfaceKind::Plain;
  float bestD = 1e9f;
  for (SurfaceKind k : kinds)
    if (const float d = glm::length(hue(c) - hue(ThemedSurfaceColor(theme, k))); d < bestD) {
      bestD = d;
      best = k;
    }
  return best;
}

// A platform is plain or scoring; themes give the two colours close in hue, so lighting may tip one
// towards the other.
bool Platform(SurfaceKind k) { return k == SurfaceKind::Plain || k == SurfaceKind::Scoring; }

// How far apart two colours are in hue (brightness aside).
float HueDistance(Vec3 a, Vec3 b) {
  auto hue = [](Vec3 v) { return v / std::max(v.r + v.g + v.b, 1e-3f); };
  return glm::length(hue(a) - hue(b));
}

std::string Show(Vec3 c) {
  return "(" + std::to_string(c.r) + ", " + std::to_string(c.g) + ", " + std::to_string(c.b) + ")";
}

// A picture of a map, taken at the start of its run: 40 frames at 480x270.
Picture Shoot(const Xvfb& x, const TempDir& dir, const std::vector<std::string>& select, std::string& err) {
  const fs::path png = dir.path / "shot.png";
  std::vector<std::string> args = select;
  for (const std::string& a : {std::string("--screenshot"), png.string(), std::string("--frames"), std::string("40"),
                               std::string("--window"), std::string("480x270"), std::string("--seed"),
                               std::string("3"), std::string("--data-dir"), (dir.path / "data").string()})
    args.push_back(a);
  const GameResult r = RunGame(args, "DISPLAY=" + x.display());
  if (r.status != 0 || r.summary["frames"] != 40) {
    err = "status " + std::to_string(r.status) + "\n" + r.err;
    return {};
  }
  return Load(png);
}

// Where a picture taken looking level along the start shows the sky and the platform underfoot.
Vec3 SkyOf(const Picture& p) { return p.Mean(0.3f, 0.f, 0.7f, 0.12f); }
Vec3 UnderfootOf(const Picture& p) { return p.Mean(0.45f, 0.8f, 0.55f, 0.97f); }

// Looking level, the top of the picture is sky: between its horizon and zenith colours.
void ExpectSky(const char* what, Vec3 top, const SkyPreset& sky) {
  for (int ch = 0; ch < 3; ++ch) {
    EXPECT_GE(top[ch], std::min(sky.horizon[ch], sky.zenith[ch]) - 0.06f) << what << ": sky " << Show(top);
    EXPECT_LE(top[ch], std::max(sky.horizon[ch], sky.zenith[ch]) + 0.06f) << what << ": sky " << Show(top);
  }
}

}  // namespace

TEST(WindowPicture, AMapShowsItsSkyAboveAndThePlatformUnderThePlayerBelow) {
  Xvfb x;
  ASSERT_FALSE(x.display().empty()) << "Xvfb did not start";
  const struct {
    const char* what;
    std::vector<std::string> select;
    std::string scene, root;  // where the map's theme is written
  } cases[] = {
      {"Parkour Highline", {"--mode", "Parkour", "--map", "Highline"}, "gameHighline", "gameHighline"},
      {"Surf, first map", {"--mode", "Surf", "--map", "0"}, "gameSurf", "Cascade"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    std::string err;
    const Picture pic = Shoot(x, dir, c.select, err);
    ASSERT_TRUE(err.empty()) << c.what << ": " << err;
    ASSERT_EQ(pic.w, 480) << c.what;
    ASSERT_EQ(pic.h, 270) << c.what;
    const std::optional<MapTheme> theme = ThemeInDocument(c.scene, c.root);
    ASSERT_TRUE(theme) << c.what << ": no theme in " << c.scene;

    ExpectSky(c.what, SkyOf(pic), ThemedSky(&*theme, ""));
    // Straight down the middle of the lower half is the platform the player stands on, lit, in
    // its colour (the grid lines darken it, they do not change its hue).
    const Vec3 floor = UnderfootOf(pic);
    // The player starts on the run-up pad, a scoring platform.
    const Vec3 want = ThemedSurfaceColor(&*theme, SurfaceKind::Scoring);
    EXPECT_TRUE(Platform(NearestKind(floor, &*theme))) << c.what << ": platform " << Show(floor) << ", its colour " << Show(want);
    EXPECT_GT(floor.g, 0.25f) << c.what << ": platform " << Show(floor) << " is unlit";
    // The HUD is drawn over the map: the run's timer in white at the top centre.
    EXPECT_GT(pic.Bright(0.4f, 0.f, 0.6f, 0.1f), 20) << c.what << ": no timer text at the top";
    EXPECT_EQ(pic.Bright(0.f, 0.15f, 0.02f, 0.4f), 0) << c.what << ": white where only sky should be";
  }
}

// Each map is seen in its own theme: two maps of one mode show skies and platforms far apart in
// colour, each the one its scene document gives it.
TEST(WindowPicture, TwoMapsOfAModeShowTheirOwnSkyAndPlatformColours) {
  Xvfb x;
  ASSERT_FALSE(x.display().empty()) << "Xvfb did not start";
  struct Map {
    const char* what;
    std::vector<std::string> select;
    std::string scene, root;
  };
  const struct {
    Map a, b;
  } pairs[] = {
      {{"Parkour Iceworld", {"--mode", "Parkour", "--map", "Iceworld"}, "gameIceworld", "gameIceworld"},
       {"Parkour Magma", {"--mode", "Parkour", "--map", "Magma"}, "gameMagma", "gameMagma"}},
      {{"Surf, first map", {"--mode", "Surf", "--map", "0"}, "gameSurf", "Cascade"},
       {"Surf, second map", {"--mode", "Surf", "--map", "1"}, "gameSurf", "Driftwood"}},
  };
  for (const auto& p : pairs) {
    Vec3 sky[2], underfoot[2], want[2];
    int i = 0;
    for (const Map* m : {&p.a, &p.b}) {
      TempDir dir;
      std::string err;
      const Picture pic = Shoot(x, dir, m->select, err);
      ASSERT_TRUE(err.empty()) << m->what << ": " << err;
      ASSERT_EQ(pic.w, 480) << m->what;
      const std::optional<MapTheme> theme = ThemeInDocument(m->scene, m->root);
      ASSERT_TRUE(theme) << m->what << ": no theme in " << m->scene;
      sky[i] = SkyOf(pic);
      underfoot[i] = UnderfootOf(pic);
      ExpectSky(m->what, sky[i], ThemedSky(&*theme, ""));
      want[i] = ThemedSurfaceColor(&*theme, SurfaceKind::Scoring);
      EXPECT_TRUE(Platform(NearestKind(underfoot[i], &*theme)))
          << m->what << ": platform " << Show(underfoot[i]) << ", its colour " << Show(want[i]);
      ++i;
    }
    // Each map's platform is in its own theme's colour, not the other's.
    for (int k = 0; k < 2; ++k)
      EXPECT_LT(HueDistance(underfoot[k], want[k]), HueDistance(underfoot[k], want[1 - k]))
          << (k ? p.b.what : p.a.what) << ": platform " << Show(underfoot[k]) << " is nearer the other map's colour";
    EXPECT_GT(glm::length(sky[0] - sky[1]), 0.25f)
        << p.a.what << " and " << p.b.what << " show skies alike: " << Show(sky[0]) << ", " << Show(sky[1]);
    EXPECT_GT(glm::length(underfoot[0] - underfoot[1]), 0.2f) << p.a.what << " and " << p.b.what
                                                              << " show platforms alike: " << Show(underfoot[0])
                                                              << ", " << Show(underfoot[1]);
  }
}

TEST(WindowReplay, ARecordingPlayedInTheWindowEndsAsItDoesHeadless) {
  Xvfb x;
  ASSERT_FALSE(x.display().empty()) << "Xvfb did not start";
  const std::string rec = std::string(VELONAUT_SOURCE_DATA_DIR) + "/replays/parkour-pool.jsonl";
  TempDir a, b;
  const GameResult headless = RunGame({"--headless", "--replay", rec, "--data-dir", a.path.string()});
  ASSERT_EQ(headless.status, 0) << headless.err;
  const GameResult window =
      RunGame({"--replay", rec, "--window", "320x180", "--data-dir", b.path.string()}, "DISPLAY=" + x.display());
  ASSERT_EQ(window.status, 0) << window.err;
  ASSERT_TRUE(window.summary.is_object()) << window.out;
  EXPECT_EQ(window.summary["matchesRecording"], true);
  EXPECT_EQ(window.summary, headless.summary);
}

TEST(WindowRefusal, WithoutADisplayItSaysSoOnOneLineAndExitsOne) {
  // A display number nobody serves: no socket for it.
  int unused = 90;
  while (fs::exists("/tmp/.X11-unix/X" + std::to_string(unused)) || fs::exists("/tmp/.X" + std::to_string(unused) + "-lock"))
    ++unused;
  const struct {
    const char* what;
    std::string env;
  } cases[] = {
      {"no display named", "unset DISPLAY WAYLAND_DISPLAY SDL_VIDEODRIVER;"},
      {"a display nobody serves", "unset WAYLAND_DISPLAY SDL_VIDEODRIVER; DISPLAY=:" + std::to_string(unused)},
  };
  for (const auto& c : cases) {
    TempDir dir;
    const GameResult r = RunGame({"--mode", "Parkour", "--seconds", "1", "--data-dir", dir.path.string()}, c.env);
    EXPECT_EQ(r.status, 1) << c.what << "\n" << r.err;
    EXPECT_TRUE(r.out.empty()) << c.what << ": " << r.out;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << c.what << ": " << r.err;
    EXPECT_EQ(r.err.rfind("velonaut: ", 0), 0u) << c.what << ": " << r.err;
    EXPECT_NE(r.err.find("--headless"), std::string::npos) << c.what << ": " << r.err;
  }
}

// Closing the window (here: the system asking the game to end, which reaches it as the window's
// close) ends the session as a finished one: status 0 and the summary printed.
TEST(WindowClose, ClosingEndsTheGameWithStatusZeroAndItsSummary) {
  Xvfb x;
  ASSERT_FALSE(x.display().empty()) << "Xvfb did not start";
  TempDir dir;
  const fs::path out = dir.path / "out";
  int errPipe[2];
  ASSERT_EQ(::pipe(errPipe), 0);
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::close(errPipe[0]);
    ::dup2(errPipe[1], 2);
    const int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(o, 1);
    ::setenv("DISPLAY", x.display().c_str(), 1);
    ::setenv("XDG_DATA_HOME", (dir.path / "xdg").c_str(), 1);
    const std::string bin = vn::test_app::GameBinary();
    const std::string data = (dir.path / "data").string();
    ::execl(bin.c_str(), bin.c_str(), "--mode", "Parkour", "--map", "Highline", "--window", "320x180", "--data-dir",
            data.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(errPipe[1]);
  // Once the level has started the frames are running: then ask the game to end.
  std::string err, line;
  bool asked = false;
  char buf[4096];
  for (;;) {
    const ssize_t n = ::read(errPipe[0], buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    err.append(buf, static_cast<size_t>(n));
    if (!asked && err.find("StartGame") != std::string::npos) {
      ::kill(pid, SIGTERM);
      asked = true;
    }
  }
  ::close(errPipe[0]);
  int st = 0;
  ::waitpid(pid, &st, 0);
  ASSERT_TRUE(asked) << err;
  ASSERT_TRUE(WIFEXITED(st)) << err;
  EXPECT_EQ(WEXITSTATUS(st), 0) << err;
  const std::string text = vn::test_app::Slurp(out);
  const nlohmann::json summary = nlohmann::json::parse(text.substr(0, text.find('\n')), nullptr, false);
  ASSERT_TRUE(summary.is_object()) << text;
  EXPECT_EQ(summary["closed"], true);
  EXPECT_EQ(summary["map"], "Highline");
}

namespace {

// The on-screen controls of each scheme, drawn with their pictures where the level shell puts
// them: the stick's wheel or the direction pad or the left tap button in the lower left corner,
// the jump button or the right tap button in the lower right, and nothing there for the schemes
// that play by free touches. The controls are near white; the map under those corners is not.
TEST(WindowPicture, EachControlSchemeShowsItsOwnOnScreenControls) {
  Xvfb x;
  ASSERT_FALSE(x.display().empty()) << "Xvfb did not start";
  const struct {
    const char* scheme;
    bool left, right;  // controls drawn in the lower left, lower right corner
  } cases[] = {
      {"SplitTouch", false, false}, {"Joystick", false, false}, {"Both", false, false},
      {"Tap", true, true},          {"Standart", true, true},   {"Autowalk", false, true},
      {"Analog", true, true},
  };
  std::vector<int> lefts;
  for (const auto& c : cases) {
    TempDir dir;
    std::string err;
    const Picture pic = Shoot(x, dir, {"--mode", "Parkour", "--map", "Highline", "--control", c.scheme}, err);
    ASSERT_TRUE(err.empty()) << c.scheme << ": " << err;
    // The corners' boxes: where the wheel, pad and tap button lie (1920x1080 units 120..480 across,
    // 120..480 up) and their mirror on the right.
    const int left = pic.Bright(0.07f, 0.56f, 0.24f, 0.88f), right = pic.Bright(0.76f, 0.56f, 0.93f, 0.88f);
    EXPECT_EQ(left > 40, c.left) << c.scheme << ": " << left << " near-white pixels in the lower left";
    EXPECT_EQ(right > 40, c.right) << c.scheme << ": " << right << " near-white pixels in the lower right";
    lefts.push_back(left);
  }
  // Tap, Standart and Analog draw three different pictures on the left.
  EXPECT_NE(lefts[3], lefts[4]);
  EXPECT_NE(lefts[4], lefts[6]);
}

}  // namespace
