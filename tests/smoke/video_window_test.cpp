// The window draws a video player's current frame where an Image names its target: a screen that
// plays a shipped clip shows that clip's frame, and the tutorial's own video panel shows the clip of
// the step the player stopped at.
#include <stb/stb_image.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/game_binary.h"
#include "platform/video.h"
#include "smoke/xvfb.h"

using vn::test_app::GameResult;
using vn::test_app::RunGame;
using vn::test_smoke::Xvfb;
namespace fs = std::filesystem;

namespace {

struct Shot {
  int w = 0, h = 0;
  std::vector<unsigned char> rgb;
};

Shot Load(const fs::path& p) {
  Shot s;
  int channels = 0;
  unsigned char* data = stbi_load(p.c_str(), &s.w, &s.h, &channels, 3);
  if (!data) return s;
  s.rgb.assign(data, data + static_cast<size_t>(s.w) * s.h * 3);
  stbi_image_free(data);
  return s;
}

constexpr int kCols = 16, kRows = 9;

// The mean colour of each cell of a 16x9 grid over the rectangle [x0, x0 + w) x [y0, y0 + h) of
// the picture (y from the top), 0..255.
std::vector<float> Cells(const unsigned char* px, int stride, int channels, int x0, int y0, int w, int h) {
  std::vector<float> out;
  for (int r = 0; r < kRows; ++r)
    for (int c = 0; c < kCols; ++c) {
      float sum[3] = {0, 0, 0};
      int n = 0;
      for (int y = y0 + r * h / kRows; y < y0 + (r + 1) * h / kRows; ++y)
        for (int x = x0 + c * w / kCols; x < x0 + (c + 1) * w / kCols; ++x, ++n)
          for (int k = 0; k < 3; ++k) sum[k] += px[(static_cast<size_t>(y) * stride + x) * channels + k];
      for (float s : sum) out.push_back(n ? s / static_cast<float>(n) : 0.f);
    }
  return out;
}

float MeanDifference(const std::vector<float>& a, const std::vector<float>& b) {
  float d = 0.f;
  for (size_t i = 0; i < a.size(); ++i) d += std::abs(a[i] - b[i]);
  return d / static_cast<float>(a.size());
}

// The grid of the frame of the shipped clip `name` that lies nearest to `screen`, and how far it is.
std::pair<int, float> NearestFrame(const std::string& name, const std::vector<float>& screen) {
  const vn::VideoFrames* f = vn::Videos().Find(name);
  if (!f) return {-1, 1e9f};
  std::pair<int, float> best{-1, 1e9f};
  for (int i = 0; i < f->count; ++i) {
    const float d = MeanDifference(screen, Cells(f->Frame(i), f->width, 4, 0, 0, f->width, f->frameHeight));
    if (d < best.second) best = {i, d};
  }
  return best;
}

// How much the cells differ among themselves: a picture, not one flat rectangle.
float Spread(const std::vector<float>& cells) {
  float lo = 1e9f, hi = -1e9f;
  for (float v : cells) lo = std::min(lo, v), hi = std::max(hi, v);
  return hi - lo;
}

struct TempDir {
  fs::path path{vn::test_app::NewTempDir("vn_video_")};
  ~TempDir() { fs::remove_all(path); }
};

}  // namespace

// A screen of 960x540 units in the middle of a 1920x1080 canvas plays a shipped clip from its
// start; three frames in, the window shows the clip's first frame there, scaled to the screen.
TEST(WindowVideo, AScreenShowsTheFrameItsPlayerIsOn) {
  Xvfb x;
  ASSERT_FALSE(x.display().empty()) << "Xvfb did not start";
  TempDir dir;
  fs::create_directories(dir.path / "scenes");
  std::ofstream(dir.path / "scenes" / "videoScreen.json") << R"({ "objects": [
    { "name": "Clip", "components": [ { "type": "VideoClip", "clipName": "tutorialStrafe", "length": 5 } ] },
    { "name": "Canvas", "components": [ { "type": "Canvas", "matchWidthOrHeight": 0.5 } ], "children": [
      { "name": "Screen", "components": [ { "type": "RectTransform", "sizeDelta": [960, 540] },
          { "type": "Image", "sprite": "screenPicture" },
          { "type": "VideoPlayer", "clip": "Clip", "playOnAwake": true, "targetTexture": "screenPicture" } ] } ] } ] })";
  const fs::path png = dir.path / "shot.png";
  const GameResult r = RunGame({"--scenes-dir", (dir.path / "scenes").string(), "--scene", "videoScreen", "--screenshot",
                                png.string(), "--frames", "3", "--window", "640x360", "--data-dir",
                                (dir.path / "data").string()},
                               "DISPLAY=" + x.display());
  ASSERT_EQ(r.status, 0) << r.err;
  const Shot s = Load(png);
  ASSERT_EQ(s.w, 640);
  // The screen covers the middle half of the window: 320x180 from (160, 90).
  const std::vector<float> screen = Cells(s.rgb.data(), s.w, 3, 160, 90, 320, 180);
  EXPECT_GT(Spread(screen), 40.f) << "a picture, not a flat rectangle";
  const auto [frame, difference] = NearestFrame("tutorialStrafe", screen);
  EXPECT_EQ(frame, 0) << "the first frame, three frames in";
  EXPECT_LT(difference, 8.f);
  // Around it the window shows nothing of the clip: the view behind the canvas.
  const std::vector<float> beside = Cells(s.rgb.data(), s.w, 3, 0, 0, 150, 84);
  EXPECT_GT(NearestFrame("tutorialStrafe", beside).second, difference + 10.f);
}

// The autopilot walks into the tutorial's first trigger; while the video holds it, the panel shows
// the first step's clip.
TEST(WindowVideo, TheTutorialsPanelShowsTheClipOfTheStepReached) {
  Xvfb x;
  ASSERT_FALSE(x.display().empty()) << "Xvfb did not start";
  TempDir dir;
  const fs::path png = dir.path / "shot.png";
  const GameResult r = RunGame({"--mode", "Parkour", "--map", "Tutorial", "--autopilot", "--screenshot", png.string(),
                                "--frames", "70", "--window", "640x360", "--seed", "5", "--data-dir",
                                (dir.path / "data").string()},
                               "DISPLAY=" + x.display());
  ASSERT_EQ(r.status, 0) << r.err;
  const Shot s = Load(png);
  ASSERT_EQ(s.w, 640);
  const std::vector<float> screen = Cells(s.rgb.data(), s.w, 3, 160, 87, 320, 180);
  EXPECT_GT(Spread(screen), 40.f);
  const float walk = NearestFrame("tutorialWalk", screen).second;
  EXPECT_LT(walk, 10.f) << "the panel shows a frame of the walking clip";
  for (const char* other : {"tutorialStrafe", "tutorialJumpPad", "tutorialLongJump"})
    EXPECT_GT(NearestFrame(other, screen).second, walk) << other;
}
