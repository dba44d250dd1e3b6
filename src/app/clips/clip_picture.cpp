/*
 * Turns a run of equally sized RGB frames into one palette PNG, with the frames stacked top to
 * bottom in a single tall image. EncodeClip makes two passes over the pixels: the first counts
 * colours in coarse cells, from which Palette picks at most 256 colours, and the second writes
 * each pixel as the index its cell was given. Rows are then filtered, deflated and wrapped in
 * chunks. Shrink stands apart and reduces a single frame beforehand. Nothing is kept between
 * calls.
 */
#include "app/clips/clip_picture.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdlib>

namespace vn::clips {

// Averages each factor x factor block into one pixel. Columns and rows that don't fill a block are
// dropped: 100 wide at factor 3 gives 33, and column 99 is lost. A factor below 1, or one larger
// than either side, returns an empty frame. src.rgb must hold width * height * 3 bytes, which is
// not checked here.
Frame Shrink(const Frame& src, int factor) {
  Frame out;
  if (factor <= 0 || src.width < factor || src.height < factor) return out;
  out.width = src.width / factor;
  out.height = src.height / factor;
  out.rgb.resize(static_cast<size_t>(out.width) * out.height * 3);
  const int n = factor * factor;
  for (int y = 0; y < out.height; ++y)
    for (int x = 0; x < out.width; ++x)
      for (int c = 0; c < 3; ++c) {
        int sum = 0;
        for (int dy = 0; dy < factor; ++dy)
          for (int dx = 0; dx < factor; ++dx)
            sum += src.rgb[(static_cast<size_t>(y * factor + dy) * src.width + (x * factor + dx)) * 3 + c];
        // Adding n / 2 rounds to nearest: at factor 2 a sum of 11 gives 13 / 4 = 3, not 2.
        out.rgb[(static_cast<size_t>(y) * out.width + x) * 3 + c] = static_cast<uint8_t>((sum + n / 2) / n);
      }
  return out;
}

namespace {

// Colours are counted at 5 bits a channel: 32768 cells, enough to tell the drawing's colours apart.
constexpr int kBits = 5;
constexpr int kCells = 1 << (3 * kBits);
// Red lands in bits 10-14, green in 5-9, blue in 0-4, so (255, 128, 8) is 31744 + 512 + 1 = 32257.
// Widest and Palette unpack channels with shifts of 10 - 5 * c and depend on this layout.
int Cell(const uint8_t* p) { return (p[0] >> 3) << 10 | (p[1] >> 3) << 5 | (p[2] >> 3); }

struct Box {
  std::vector<int> cells;  // cells that occur, with their counts in the histogram
  long weight = 0;
};

// The colour channel along which a box's cells spread widest, and by how much.
std::pair<int, int> Widest(const Box& b) {
  // The limits start inverted so that the first cell sets both.
  int lo[3] = {31, 31, 31}, hi[3] = {0, 0, 0};
  for (int cell : b.cells)
    for (int c = 0; c < 3; ++c) {
      const int v = (cell >> (10 - 5 * c)) & 31;
      lo[c] = std::min(lo[c], v), hi[c] = std::max(hi[c], v);
    }
  int best = 0;
  for (int c = 1; c < 3; ++c)
    if (hi[c] - lo[c] > hi[best] - lo[best]) best = c;
  return {best, hi[best] - lo[best]};
}

// Median cut over the histogram: the box spreading widest (weighted by its pixels) is split at its
// pixels' median until there are `colours` boxes; each box's colour is the mean of its pixels.
std::vector<std::array<uint8_t, 3>> Palette(const std::vector<long>& hist, const std::vector<std::array<long, 3>>& sums,
                                            int colours) {
  std::vector<Box> boxes(1);
  for (int cell = 0; cell < kCells; ++cell)
    if (hist[cell]) boxes[0].cells.push_back(cell), boxes[0].weight += hist[cell];
  while (static_cast<int>(boxes.size()) < colours) {
    int pick = -1;
    double bestScore = 0.0;
    for (size_t i = 0; i < boxes.size(); ++i) {
      // A single cell can't be split. Two different cells always differ in some channel and so
      // score above zero, which means pick stays -1 only once every box is down to one cell; the
      // palette is then shorter than asked.
      if (boxes[i].cells.size() < 2) continue;
      const double score = static_cast<double>(Widest(boxes[i]).second) * static_cast<double>(boxes[i].weight);
      if (score > bestScore) bestScore = score, pick = static_cast<int>(i);
    }
    if (pick < 0) break;
    Box& b = boxes[static_cast<size_t>(pick)];
    const int ch = Widest(b).first;
    const int shift = 10 - 5 * ch;
    std::sort(b.cells.begin(), b.cells.end(), [&](int a, int c) { return ((a >> shift) & 31) < ((c >> shift) & 31); });
    long half = 0;
    size_t cut = 1;
    // Stopping one short of the end leaves the upper box at least one cell. Counts 1, 1, 5 never
    // reach half before the last cell, so the cut falls at 2.
    for (size_t i = 0; i + 1 < b.cells.size(); ++i) {
      half += hist[b.cells[i]];
      cut = i + 1;
      if (half * 2 >= b.weight) break;
    }
    Box other;
    other.cells.assign(b.cells.begin() + static_cast<long>(cut), b.cells.end());
    b.cells.resize(cut);
    b.weight = 0;
    for (int cell : b.cells) b.weight += hist[cell];
    for (int cell : other.cells) other.weight += hist[cell];
    // b refers into boxes and may dangle after this push, so its cells and weight are settled
    // first.
    boxes.push_back(std::move(other));
  }
  std::vector<std::array<uint8_t, 3>> pal;
  for (const Box& b : boxes) {
    std::array<long, 3> s{0, 0, 0};
    for (int cell : b.cells)
      for (int c = 0; c < 3; ++c) s[c] += sums[cell][c];
    std::array<uint8_t, 3> colour{};
    for (int c = 0; c < 3; ++c) colour[c] = static_cast<uint8_t>(b.weight ? (s[c] + b.weight / 2) / b.weight : 0);
    pal.push_back(colour);
  }
  return pal;
}

void Be32(std::vector<uint8_t>& out, uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<uint8_t>(v >> s));
}

// The length covers the data alone, while the CRC covers type and data; start is therefore taken
// after the length is written.
void Chunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data) {
  Be32(out, static_cast<uint32_t>(data.size()));
  const size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  Be32(out, static_cast<uint32_t>(crc32(0, out.data() + start, static_cast<uInt>(out.size() - start))));
}

}  // namespace

// On failure the result is empty and error is set. The output records only the total height, so a
// reader must know the frame height or count to cut it up.
std::vector<uint8_t> EncodeClip(const std::vector<Frame>& frames, std::string& error) {
  if (frames.empty() || frames[0].width <= 0 || frames[0].height <= 0) {
    error = "no frames";
    return {};
  }
  const int w = frames[0].width, h = frames[0].height;
  // Later indexing relies on this check.
  for (const Frame& f : frames)
    if (f.width != w || f.height != h || f.rgb.size() != static_cast<size_t>(w) * h * 3) {
      error = "frames of different sizes";
      return {};
    }
  std::vector<long> hist(kCells, 0);
  std::vector<std::array<long, 3>> sums(kCells, {0, 0, 0});
  for (const Frame& f : frames)
    for (size_t i = 0; i < f.rgb.size(); i += 3) {
      const int cell = Cell(&f.rgb[i]);
      ++hist[cell];
      for (int c = 0; c < 3; ++c) sums[cell][c] += f.rgb[i + c];
    }
  const std::vector<std::array<uint8_t, 3>> pal = Palette(hist, sums, 256);
  // Each cell's nearest palette colour.
  std::vector<uint8_t> index(kCells, 0);
  // Matching per cell keeps the search independent of the pixel count. Cells skipped here are
  // never looked up, as the same pixels filled the histogram.
  for (int cell = 0; cell < kCells; ++cell) {
    if (!hist[cell]) continue;
    const int r = static_cast<int>(sums[cell][0] / hist[cell]), g = static_cast<int>(sums[cell][1] / hist[cell]),
              b = static_cast<int>(sums[cell][2] / hist[cell]);
    int best = 0, bestD = 1 << 30;
    for (size_t p = 0; p < pal.size(); ++p) {
      const int d = (r - pal[p][0]) * (r - pal[p][0]) + (g - pal[p][1]) * (g - pal[p][1]) + (b - pal[p][2]) * (b - pal[p][2]);
      if (d < bestD) bestD = d, best = static_cast<int>(p);
    }
    index[cell] = static_cast<uint8_t>(best);
  }
  // Rows of palette indices, each after its filter byte: none, or "up" where that repeats the row
  // above (the still parts of a frame compress to runs of zeros).
  const int rows = h * static_cast<int>(frames.size());
  std::vector<uint8_t> raw;
  raw.reserve(static_cast<size_t>(rows) * (w + 1));
  // PNG treats the row above the first as zeros. prev carries over between frames because they
  // form one image.
  std::vector<uint8_t> prev(static_cast<size_t>(w), 0), row(static_cast<size_t>(w));
  for (const Frame& f : frames)
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) row[x] = index[Cell(&f.rgb[(static_cast<size_t>(y) * w + x) * 3])];
      long plain = 0, up = 0;
      for (int x = 0; x < w; ++x) {
        plain += row[x] != 0;
        up += row[x] != prev[x];
      }
      // Row 5 5 5 7 under 5 5 5 5 has plain 4 and up 1, so it is stored as 0 0 0 2. Ties take no
      // filter.
      const bool useUp = up < plain;
      raw.push_back(useUp ? 2 : 0);
      // The difference wraps modulo 256 (3 - 5 is stored as 254), and decoders add it back the
      // same way.
      for (int x = 0; x < w; ++x) raw.push_back(useUp ? static_cast<uint8_t>(row[x] - prev[x]) : row[x]);
      prev = row;
    }
  uLongf packed = compressBound(static_cast<uLong>(raw.size()));
  std::vector<uint8_t> z(packed);
  if (compress2(z.data(), &packed, raw.data(), static_cast<uLong>(raw.size()), Z_BEST_COMPRESSION) != Z_OK) {
    error = "cannot compress the frames";
    return {};
  }
  // packed went in as the buffer's capacity and came back as the bytes used.
  z.resize(packed);

  std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a};
  std::vector<uint8_t> ihdr;
  Be32(ihdr, static_cast<uint32_t>(w));
  Be32(ihdr, static_cast<uint32_t>(rows));
  for (uint8_t b : {8, 3, 0, 0, 0}) ihdr.push_back(b);  // 8-bit indices into a palette, no interlace
  Chunk(out, "IHDR", ihdr);
  std::vector<uint8_t> plte;
  for (const auto& c : pal) plte.insert(plte.end(), c.begin(), c.end());
  // The palette has to precede the image data.
  Chunk(out, "PLTE", plte);
  Chunk(out, "IDAT", z);
  Chunk(out, "IEND", {});
  return out;
}

}  // namespace vn::clips
