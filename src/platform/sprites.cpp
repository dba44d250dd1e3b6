#include "platform/sprites.h"

#include <stb/stb_image.h>

#include <fstream>
#include <iterator>

#include "platform/log.h"

#ifndef VELONAUT_SOURCE_DATA_DIR
#define VELONAUT_SOURCE_DATA_DIR "data"
#endif

namespace vn {

namespace {

// A sprite name names a file in the sprite folder and nothing else.
bool PlainName(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  for (char c : name)
    if (c == '/' || c == '\\' || c == '\0') return false;
  return true;
}

bool ReadBytes(const std::filesystem::path& file, std::vector<uint8_t>& out) {
  std::ifstream f(file, std::ios::binary);
  if (!f) return false;
  out.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  return !f.bad();
}

}  // namespace

std::optional<SpritePixels> DecodeImage(const std::vector<uint8_t>& bytes, std::string& error) {
  if (bytes.empty()) {
    error = "empty file";
    return std::nullopt;
  }
  if (bytes.size() > static_cast<size_t>(INT32_MAX)) {
    error = "file too large";
    return std::nullopt;
  }
  int w = 0, h = 0, channels = 0;
  stbi_uc* data = stbi_load_from_memory(bytes.data(), static_cast<int>(bytes.size()), &w, &h, &channels, 4);
  if (!data) {
    const char* why = stbi_failure_reason();
    error = why ? why : "cannot decode";
    return std::nullopt;
  }
  SpritePixels px;
  px.width = w;
  px.height = h;
  px.rgba.assign(data, data + static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
  stbi_image_free(data);
  return px;
}

SpriteLibrary::SpriteLibrary(std::filesystem::path dir) : dir_(std::move(dir)) {}

std::filesystem::path SpriteLibrary::DefaultDirectory() {
  return std::filesystem::path(VELONAUT_SOURCE_DATA_DIR) / "sprites";
}

const SpritePixels* SpriteLibrary::Find(std::string_view name) {
  if (name.empty()) return nullptr;
  std::lock_guard<std::mutex> lock(mu_);
  auto it = cache_.find(std::string(name));
  if (it != cache_.end()) return it->second ? &*it->second : nullptr;

  std::optional<SpritePixels> px;
  if (!PlainName(name)) {
    log::Error("sprite '{}': not a sprite name", name);
  } else {
    std::filesystem::path file = dir_ / (std::string(name) + ".png");
    std::vector<uint8_t> bytes;
    std::string why;
    if (!ReadBytes(file, bytes)) {
      log::Error("sprite '{}': cannot read {}", name, file.string());
    } else if (!(px = DecodeImage(bytes, why))) {
      log::Error("sprite '{}': {} is not a picture ({})", name, file.string(), why);
    }
  }
  auto slot = cache_.emplace(std::string(name), std::move(px)).first;
  return slot->second ? &*slot->second : nullptr;
}

SpriteLibrary& Sprites() {
  static SpriteLibrary library(SpriteLibrary::DefaultDirectory());
  return library;
}

}  // namespace vn
