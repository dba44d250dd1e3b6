#pragma once
// The game's pictures: data/sprites/NAME.png, read into RGBA pixels the first time a name is asked
// for and kept. A picture that is missing or cannot be read logs one error and is then known to be
// absent, so a widget that asks every frame neither floods the log nor reads the disk again.
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace vn {

struct SpritePixels {
  int width = 0, height = 0;
  std::vector<uint8_t> rgba;  // straight alpha, rows top to bottom, width * height * 4 bytes
};

class SpriteLibrary {
 public:
  explicit SpriteLibrary(std::filesystem::path dir);

  // The pixels of `name`, or null when it has none. An empty name is "no picture" and is not an
  // error; a name that is not a plain file name (a path, "..") is refused. The pointer stays valid
  // for the library's lifetime.
  const SpritePixels* Find(std::string_view name);
  bool Has(std::string_view name) { return Find(name) != nullptr; }

  const std::filesystem::path& directory() const { return dir_; }
  // data/sprites of the source tree.
  static std::filesystem::path DefaultDirectory();

 private:
  std::filesystem::path dir_;
  std::mutex mu_;
  std::unordered_map<std::string, std::optional<SpritePixels>> cache_;
};

// The library the game draws from, over DefaultDirectory().
SpriteLibrary& Sprites();

// Decodes a PNG held in memory into RGBA; nullopt with the reason in `error` when the bytes are not
// a whole, undamaged PNG (every chunk's checksum is checked).
std::optional<SpritePixels> DecodeImage(const std::vector<uint8_t>& bytes, std::string& error);

}  // namespace vn
