#pragma once
// The pictures of a tutorial clip as the game stores them (data/videos/NAME.png, read by
// vn::VideoLibrary): the frames one under the other, top first, in one PNG of at most 256 colours
// shared by all frames. A palette keeps the flat colours of the game's drawing exact and the file
// small: deflate then finds the previous frame within reach and keeps only what changed.
#include <cstdint>
#include <string>
#include <vector>

namespace vn::clips {

// One frame: RGB rows, top first.
struct Frame {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;
};

// `src` made `factor` times smaller each way, each pixel the mean of the block it covers.
Frame Shrink(const Frame& src, int factor);

// The frames in their file's form: a column of frames under one palette of at most 256 colours,
// chosen from the frames' own colours (median cut). Empty with `error` when the frames are not all
// of one size.
std::vector<uint8_t> EncodeClip(const std::vector<Frame>& frames, std::string& error);

}  // namespace vn::clips
