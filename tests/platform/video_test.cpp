// The video model the tutorial plays: which frame of a clip is due (on unscaled time, so a paused
// game does not stall it) and the clip's pictures, a column of 16:9 frames in one PNG.
#include "platform/video.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/engine.h"
#include "platform/log.h"
#include "platform/png_write.h"
#include "platform/registry.h"

namespace vn {
namespace {

namespace fs = std::filesystem;

class VideoFrameTest : public ::testing::Test {
 protected:
  void SetUp() override { RegisterPlatformComponents(ComponentRegistry::Global()); }
  void TearDown() override { Time::SetTimeScale(1.f); }
  Engine engine{EngineConfig{.fixedDeltaTime = 0.02f, .gravity = {0, 0, 0}}};
};

// Frames of 0.05 s: the clip's frame moves on one every 1/6 s of unscaled time, with the game's
// clock stopped or not, and a stopped player has no frame.
TEST_F(VideoFrameTest, TheFrameDueFollowsUnscaledTime) {
  auto* clip = engine.CreateObject("Clip")->AddComponent<VideoClip>();
  clip->clipName = "walk";
  clip->length = 2.f;
  auto* vp = engine.CreateObject("Screen")->AddComponent<VideoPlayer>();
  vp->clip = clip;
  vp->isLooping = true;
  engine.Run(1, 0.05f);
  EXPECT_EQ(vp->frame(), -1);
  vp->Play();
  engine.Run(1, 0.05f);  // the frame that started it does not count
  EXPECT_EQ(vp->frame(), 0);
  Time::SetTimeScale(0.f);
  const float gameTime = engine.time();
  struct {
    int frames;  // of 0.05 s, played on top of the last case
    int due;
  } cases[] = {{3, 1}, {1, 1}, {6, 3}, {10, 6}, {18, 11}, {2, 0}};  // 2 s in, it loops to the start
  for (const auto& c : cases) {
    engine.Run(c.frames, 0.05f);
    EXPECT_EQ(vp->frame(), c.due) << "at " << vp->time() << " s";
  }
  EXPECT_EQ(engine.time(), gameTime) << "the game's clock stood still";
  vp->Stop();
  EXPECT_EQ(vp->frame(), -1);
}

TEST(VideoFrames, APictureIsCutIntoItsSixteenByNineFrames) {
  const struct {
    int w, h;
    int frames;  // 0: refused
  } cases[] = {{160, 90, 1}, {160, 270, 3}, {32, 54, 3}, {160, 100, 0}, {160, 45, 0}, {0, 0, 0}, {100, 56 * 4, 4}};
  for (const auto& c : cases) {
    SpritePixels px;
    px.width = c.w, px.height = c.h;
    px.rgba.assign(static_cast<size_t>(c.w) * c.h * 4, 7);
    std::string why;
    const auto f = SplitVideoFrames(px, why);
    EXPECT_EQ(f.has_value(), c.frames > 0) << c.w << "x" << c.h << ": " << why;
    if (!f) continue;
    EXPECT_EQ(f->count, c.frames);
    EXPECT_EQ(f->frameHeight, c.h / c.frames);
    EXPECT_EQ(f->Frame(c.frames - 1), f->rgba.data() + (f->rgba.size() / c.frames) * (c.frames - 1));
    EXPECT_EQ(f->Frame(99), f->Frame(c.frames - 1)) << "past the end holds the last frame";
  }
}

class VideoLibraryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("vn_videos_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }
  // A clip of `frames` 32x18 frames, frame i all of grey level 40 i.
  void WriteClip(const std::string& name, int frames, int height = 18) {
    std::vector<unsigned char> rgb;
    for (int f = 0; f < frames; ++f)
      rgb.insert(rgb.end(), static_cast<size_t>(32) * height * 3, static_cast<unsigned char>(40 * f));
    ASSERT_TRUE(WritePng((dir / (name + ".png")).string(), 32, height * frames, rgb));
  }
  fs::path dir;
};

TEST_F(VideoLibraryTest, ReadsAClipsFramesOnceAndRefusesWhatIsNoClip) {
  WriteClip("hop", 3);
  WriteClip("odd", 1, 20);
  VideoLibrary lib(dir);
  const VideoFrames* f = lib.Find("hop");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->width, 32);
  EXPECT_EQ(f->frameHeight, 18);
  EXPECT_EQ(f->count, 3);
  EXPECT_EQ(f->Frame(2)[0], 80);
  EXPECT_EQ(f->Frame(1)[4 * 32 * 18 - 2], 40);
  fs::remove(dir / "hop.png");
  EXPECT_EQ(lib.Find("hop"), f) << "kept once read";

  log::Capture cap;
  EXPECT_EQ(lib.Find("odd"), nullptr);
  EXPECT_TRUE(cap.Contains("is no column of 32x18 frames", log::Level::Error));
  EXPECT_EQ(lib.Find("missing"), nullptr);
  EXPECT_EQ(lib.Find("missing"), nullptr);
  EXPECT_EQ(cap.Count("video clip 'missing': cannot read"), 1u) << "said once";
  EXPECT_EQ(lib.Find("../hop"), nullptr);
  EXPECT_TRUE(cap.Contains("not a clip name", log::Level::Error));
  EXPECT_EQ(lib.Find(""), nullptr);
}

}  // namespace
}  // namespace vn
