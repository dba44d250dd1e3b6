// The sprite reader (data/sprites/*.png) and the clip reader over it (data/videos/*.png): any
// bytes decode to a picture of the size it claims, or to none with a reason; a picture is cut into
// whole frames or refused with a reason. Each input is read twice: as it is, and with every chunk's checksum made
// right, so the image decoder behind the checksum test sees mutated chunks too.
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "platform/sprites.h"
#include "platform/video.h"

namespace {

uint32_t Crc32(const uint8_t* p, size_t n) {
  uint32_t c = 0xffffffffu;
  for (size_t i = 0; i < n; ++i) {
    c ^= p[i];
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xedb88320u ^ (c >> 1) : c >> 1;
  }
  return c ^ 0xffffffffu;
}

void FixChecksums(std::vector<uint8_t>& b) {
  size_t pos = 8;
  while (b.size() >= pos + 12) {
    uint32_t len = (uint32_t{b[pos]} << 24) | (uint32_t{b[pos + 1]} << 16) | (uint32_t{b[pos + 2]} << 8) | b[pos + 3];
    if (len > b.size() - pos - 12) return;
    uint32_t crc = Crc32(&b[pos + 4], len + 4);
    for (int k = 0; k < 4; ++k) b[pos + 8 + len + k] = static_cast<uint8_t>(crc >> (24 - 8 * k));
    pos += 12 + len;
  }
}

void Check(const std::vector<uint8_t>& bytes) {
  std::string error;
  std::optional<vn::SpritePixels> px = vn::DecodeImage(bytes, error);
  if (px && (px->width <= 0 || px->height <= 0 ||
             px->rgba.size() != static_cast<size_t>(px->width) * static_cast<size_t>(px->height) * 4))
    std::abort();
  if (!px && error.empty()) std::abort();
  if (!px) return;
  std::string why;
  const std::optional<vn::VideoFrames> f = vn::SplitVideoFrames(*px, why);
  if (f && (f->count <= 0 || static_cast<size_t>(f->count) * f->frameHeight * f->width * 4 != f->rgba.size())) std::abort();
  if (!f && why.empty()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::Quiet();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> bytes(data, data + size);
  Check(bytes);
  FixChecksums(bytes);
  Check(bytes);
  return 0;
}
