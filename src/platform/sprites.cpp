/*
 * Turns sprite names into RGBA pixels and remembers how each lookup ended. Find looks in the cache
 * first; on a miss it checks the name, reads the file and hands the bytes to DecodeImage. There
 * CheckPng walks the chunks and builds the byte stream that stb_image then decodes. A failure at
 * one of these steps leaves an empty optional in the cache, so it is remembered like a success.
 * One mutex covers the cache and the loading, and Sprites() holds the shared library.
 */
#include "platform/sprites.h"

#include <stb/stb_image.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <iterator>

#include <fmt/format.h>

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

// Replaces whatever `out` held; false when the file cannot be opened.
bool ReadBytes(const std::filesystem::path& file, std::vector<uint8_t>& out) {
  std::ifstream f(file, std::ios::binary);
  if (!f) return false;
  out.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  return !f.bad();
}

// The CRC that PNG uses, one byte at a time through a table built on the first call. The register
// starts with all bits set and is inverted at the end; both steps must stay for the result to
// match the stored checksums.
uint32_t Crc32(const uint8_t* p, size_t n) {
  static const auto table = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xedb88320u ^ (c >> 1) : c >> 1;
      t[i] = c;
    }
    return t;
  }();
  uint32_t c = 0xffffffffu;
  for (size_t i = 0; i < n; ++i) c = table[(c ^ p[i]) & 0xff] ^ (c >> 8);
  return c ^ 0xffffffffu;
}

uint32_t Be32(const uint8_t* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | uint32_t{p[3]};
}

const uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a};

// The image reader trusts a PNG's chunks: it checks no checksum, so a file damaged inside its pixel
// data would decode to damaged pixels. Each chunk's CRC is checked here, a file must run to its end
// chunk, and empty data chunks (legal, but the reader copies them from nowhere) are left out of
// `out`, the bytes handed on.
bool CheckPng(const std::vector<uint8_t>& in, std::vector<uint8_t>& out, std::string& error) {
  // Needs at least 8 bytes in `in`: DecodeImage has compared the signature before it calls here.
  out.assign(in.begin(), in.begin() + 8);
  size_t pos = 8;
  while (true) {
    // A chunk takes 12 bytes besides its data: length, type and checksum, 4 each. `pos` never
    // passes the end, so the subtraction cannot wrap.
    if (in.size() - pos < 12) {
      error = "truncated: no end chunk";
      return false;
    }
    const uint32_t len = Be32(&in[pos]);
    // Compared by subtraction, so a huge length cannot overflow a sum. With 20 bytes left, a
    // length of 8 fits and 9 is refused.
    if (len > in.size() - pos - 12) {
      error = "truncated chunk";
      return false;
    }
    const uint8_t* type = &in[pos + 4];
    // The checksum covers the type and the data but not the length field, hence `len + 4` bytes
    // from `type`.
    if (Crc32(type, len + 4) != Be32(&in[pos + 8 + len])) {
      std::string name(type, type + 4);
      for (char& ch : name)
        if (ch < 0x20 || ch > 0x7e) ch = '?';
      error = fmt::format("damaged chunk {} (checksum)", name);
      return false;
    }
    const bool data = std::equal(type, type + 4, "IDAT");
    if (!(data && len == 0)) out.insert(out.end(), in.begin() + static_cast<long>(pos), in.begin() + static_cast<long>(pos + 12 + len));
    pos += 12 + len;
    // Bytes after the end chunk are not copied to `out`.
    if (std::equal(type, type + 4, "IEND")) return true;
  }
}

}  // namespace

std::optional<SpritePixels> DecodeImage(const std::vector<uint8_t>& bytes, std::string& error) {
  if (bytes.empty()) {
    error = "empty file";
    return std::nullopt;
  }
  // The decoder takes the length as an int, so the cast below must not overflow.
  if (bytes.size() > static_cast<size_t>(INT32_MAX)) {
    error = "file too large";
    return std::nullopt;
  }
  if (bytes.size() < 8 || !std::equal(bytes.begin(), bytes.begin() + 8, kPngSignature)) {
    error = "not a PNG";
    return std::nullopt;
  }
  std::vector<uint8_t> checked;
  if (!CheckPng(bytes, checked, error)) return std::nullopt;
  int w = 0, h = 0, channels = 0;
  // The final 4 asks for RGBA whatever the file stores; `channels` receives the file's own count.
  stbi_uc* data = stbi_load_from_memory(checked.data(), static_cast<int>(checked.size()), &w, &h, &channels, 4);
  if (!data) {
    // The reader does not always say why (some failures leave an empty reason).
    const char* why = stbi_failure_reason();
    error = why && *why ? why : "cannot decode";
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
  // Held through the disk read and the decoding, so two threads asking for one new name do not
  // load it twice.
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
  // An unordered_map keeps its elements in place when it grows, which is why the pointer returned
  // here outlives later insertions.
  auto slot = cache_.emplace(std::string(name), std::move(px)).first;
  return slot->second ? &*slot->second : nullptr;
}

SpriteLibrary& Sprites() {
  static SpriteLibrary library(SpriteLibrary::DefaultDirectory());
  return library;
}

}  // namespace vn
