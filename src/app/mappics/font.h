#pragma once
// Text for the pictures as filled rectangles in font pixels (about 6 wide a character and 7 tall
// a capital; y down from the top of the line).
#include <string_view>
#include <vector>

namespace vn::mappics {

struct TextQuad {
  float x0, y0, x1, y1;
};

std::vector<TextQuad> TextQuads(std::string_view text);
// Width of the text in font pixels.
int TextWidth(std::string_view text);

}  // namespace vn::mappics
