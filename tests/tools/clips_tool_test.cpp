// The clip recorder's picture encoder: what it writes is what the game's video library reads back,
// frame for frame, in the colours the game drew them (a drawing of flat colours fits the palette).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "app/clips/clip_picture.h"
#include "platform/sprites.h"
#include "platform/video.h"

namespace {

using vn::clips::Frame;

// A 32x18 frame: sky over ground, with a box that moves `shift` pixels right each frame.
Frame Drawn(int shift) {
  Frame f{32, 18, std::vector<uint8_t>(32 * 18 * 3)};
  for (int y = 0; y < 18; ++y)
    for (int x = 0; x < 32; ++x) {
      uint8_t* p = &f.rgb[(static_cast<size_t>(y) * 32 + x) * 3];
      const bool box = x >= 4 + shift && x < 10 + shift && y >= 8 && y < 12;
      const uint8_t sky[3] = {90, 150, 240}, ground[3] = {30, 100, 40}, sand[3] = {220, 200, 160};
      const uint8_t* c = box ? sand : (y < 9 ? sky : ground);
      p[0] = c[0], p[1] = c[1], p[2] = c[2];
    }
  return f;
}

TEST(ClipPicture, TheGameReadsBackEveryFrameInItsOwnColours) {
  std::vector<Frame> frames;
  for (int i = 0; i < 5; ++i) frames.push_back(Drawn(3 * i));
  std::string error;
  const std::vector<uint8_t> png = vn::clips::EncodeClip(frames, error);
  ASSERT_FALSE(png.empty()) << error;
  const auto px = vn::DecodeImage(png, error);
  ASSERT_TRUE(px) << error;
  const auto clip = vn::SplitVideoFrames(*px, error);
  ASSERT_TRUE(clip) << error;
  ASSERT_EQ(clip->count, 5);
  ASSERT_EQ(clip->width, 32);
  for (int i = 0; i < 5; ++i)
    for (size_t p = 0; p < 32 * 18; ++p)
      for (int c = 0; c < 3; ++c)
        ASSERT_EQ(clip->Frame(i)[p * 4 + c], frames[i].rgb[p * 3 + c]) << "frame " << i << " pixel " << p;
}

// A photo-like frame has more colours than the palette holds: each comes back near what it was.
TEST(ClipPicture, ManyColoursComeBackClose) {
  Frame f{64, 36, std::vector<uint8_t>(64 * 36 * 3)};
  for (int y = 0; y < 36; ++y)
    for (int x = 0; x < 64; ++x)
      for (int c = 0; c < 3; ++c) f.rgb[(static_cast<size_t>(y) * 64 + x) * 3 + c] = static_cast<uint8_t>((x * 4 + y * 7 * c) % 256);
  std::string error;
  const auto px = vn::DecodeImage(vn::clips::EncodeClip({f, f}, error), error);
  ASSERT_TRUE(px) << error;
  long worst = 0;
  for (size_t p = 0; p < 64 * 36; ++p)
    for (int c = 0; c < 3; ++c) worst = std::max(worst, std::labs(long{px->rgba[p * 4 + c]} - long{f.rgb[p * 3 + c]}));
  EXPECT_LE(worst, 40);
}

TEST(ClipPicture, FramesOfDifferentSizesAreRefused) {
  std::string error;
  Frame small{16, 9, std::vector<uint8_t>(16 * 9 * 3, 0)};
  EXPECT_TRUE(vn::clips::EncodeClip({Drawn(0), small}, error).empty());
  EXPECT_EQ(error, "frames of different sizes");
  EXPECT_TRUE(vn::clips::EncodeClip({}, error).empty());
}

TEST(ClipPicture, ShrinkingAveragesEachBlock) {
  Frame f{4, 2, {0, 0, 0, 100, 100, 100, 10, 20, 30, 10, 20, 30, 200, 0, 0, 0, 200, 0, 50, 50, 50, 10, 20, 30}};
  const Frame s = vn::clips::Shrink(f, 2);
  ASSERT_EQ(s.width, 2);
  ASSERT_EQ(s.height, 1);
  EXPECT_EQ(s.rgb, (std::vector<uint8_t>{75, 75, 25, 20, 28, 35}));
}

}  // namespace
