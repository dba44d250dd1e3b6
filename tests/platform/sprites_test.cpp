#include "platform/sprites.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "platform/log.h"

namespace vn {
namespace {

namespace fs = std::filesystem;

std::vector<uint8_t> ReadAll(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

void WriteAll(const fs::path& p, const std::vector<uint8_t>& bytes) {
  std::ofstream f(p, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A sprite folder of its own per test, seeded with one shipped picture.
class SpritesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("vn_sprites_" + std::to_string(::getpid()) + "_" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
    shipped = ReadAll(SpriteLibrary::DefaultDirectory() / "silver1.png");
    ASSERT_GT(shipped.size(), 100u);
    WriteAll(dir / "badge.png", shipped);
  }
  void TearDown() override { fs::remove_all(dir); }

  fs::path dir;
  std::vector<uint8_t> shipped;
};

TEST_F(SpritesTest, ReadsAPictureIntoRgbaAndKeepsIt) {
  SpriteLibrary lib(dir);
  const SpritePixels* px = lib.Find("badge");
  ASSERT_NE(px, nullptr);
  EXPECT_EQ(px->width, 128);
  EXPECT_EQ(px->height, 128);
  ASSERT_EQ(px->rgba.size(), 128u * 128u * 4u);
  // The emblem stands on a clear background: a corner is transparent, the middle is solid.
  EXPECT_EQ(px->rgba[3], 0);
  EXPECT_EQ(px->rgba[(64u * 128u + 64u) * 4u + 3u], 255);

  // Read once: the file can go, the pixels stay.
  fs::remove(dir / "badge.png");
  EXPECT_EQ(lib.Find("badge"), px);
}

TEST_F(SpritesTest, AnUnreadablePictureLogsOneErrorAndYieldsNone) {
  std::vector<uint8_t> truncated(shipped.begin(), shipped.begin() + static_cast<long>(shipped.size() / 2));
  std::vector<uint8_t> badBody = shipped;
  for (size_t i = 60; i < badBody.size() - 20; ++i) badBody[i] ^= 0x5a;  // header intact, data scrambled
  // The last byte of the compressed data's own checksum, which the image reader does not check:
  // only the chunk's CRC tells this file is damaged.
  std::vector<uint8_t> flipped = shipped;
  flipped[flipped.size() - 17] ^= 0x01;
  const std::string text = "this is not a picture";
  struct Case {
    const char* name;
    std::optional<std::vector<uint8_t>> bytes;  // no file at all when empty
    const char* logged;
  } cases[] = {
      {"missing", std::nullopt, "cannot read"},
      {"empty", std::vector<uint8_t>{}, "empty file"},
      {"text", std::vector<uint8_t>(text.begin(), text.end()), "is not a picture"},
      {"truncated", truncated, "is not a picture"},
      {"scrambled", badBody, "is not a picture"},
      {"flipped", flipped, "damaged chunk IDAT"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.bytes) WriteAll(dir / (std::string(c.name) + ".png"), *c.bytes);
    SpriteLibrary lib(dir);
    log::Capture cap;
    EXPECT_EQ(lib.Find(c.name), nullptr);
    EXPECT_EQ(lib.Find(c.name), nullptr);  // asked again, as a widget does every frame
    EXPECT_FALSE(lib.Has(c.name));
    EXPECT_EQ(cap.Count(std::string("sprite '") + c.name + "'"), 1u);
    EXPECT_TRUE(cap.Contains(c.logged, log::Level::Error));
    // A broken picture leaves the good ones alone.
    EXPECT_NE(lib.Find("badge"), nullptr);
  }
}

TEST_F(SpritesTest, AnEmptyDataChunkIsAllowed) {
  // Legal in a PNG, and read as if it were not there.
  std::vector<uint8_t> padded = shipped;
  const uint8_t empty[] = {0, 0, 0, 0, 'I', 'D', 'A', 'T', 0x35, 0xaf, 0x06, 0x1e};
  padded.insert(padded.begin() + 33, std::begin(empty), std::end(empty));  // after the 25-byte header chunk
  std::string error;
  std::optional<SpritePixels> a = DecodeImage(shipped, error), b = DecodeImage(padded, error);
  ASSERT_TRUE(a);
  ASSERT_TRUE(b) << error;
  EXPECT_EQ(a->rgba, b->rgba);
}

TEST_F(SpritesTest, OnlyPlainNamesReachTheDisk) {
  // A picture one folder up must not be reachable through a name.
  fs::create_directories(dir / "inner");
  WriteAll(dir / "outside.png", shipped);
  SpriteLibrary lib(dir / "inner");
  log::Capture cap;
  for (const char* name : {"../outside", "..", "a/b", "..\\outside"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(lib.Find(name), nullptr);
  }
  EXPECT_EQ(cap.Count("not a sprite name"), 4u);
  // An empty name is "no picture": nothing to read and nothing to report.
  cap.Clear();
  EXPECT_EQ(lib.Find(""), nullptr);
  EXPECT_TRUE(cap.Entries().empty());
}

TEST(DecodeImage, EveryRefusalSaysWhy) {
  // A damaged PNG (found by the sprite fuzz target) on which the image reader fails without a
  // reason of its own.
  const fs::path seed = fs::path(VELONAUT_SOURCE_DATA_DIR) / ".." / "tests" / "fuzz" / "seeds" / "sprites" /
                        "silent_failure.png";
  std::vector<uint8_t> bytes = ReadAll(seed);
  ASSERT_FALSE(bytes.empty()) << seed;
  std::string error;
  EXPECT_FALSE(DecodeImage(bytes, error));
  EXPECT_FALSE(error.empty());
}

TEST(DecodeImage, RefusesAPictureTooLargeBeforeReadingIt) {
  // A PNG header claiming 100000 x 100000 pixels: refused from the header alone, no allocation.
  std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a, 0, 0, 0, 13, 'I', 'H', 'D', 'R',
                              0x00, 0x01, 0x86, 0xa0, 0x00, 0x01, 0x86, 0xa0, 8, 6, 0, 0, 0, 0, 0, 0, 0};
  std::string error;
  EXPECT_FALSE(DecodeImage(png, error));
  EXPECT_FALSE(error.empty());
}

}  // namespace
}  // namespace vn
