// The tiny bitmap font of the pictures: stb's quad font, compiled in this one file.
#include <stb/stb_easy_font.h>

#include <string>

#include "font.h"

namespace vn::mappics {
namespace {

// The font knows printable ASCII only; anything else (a name in another script) shows as '?'.
std::string Printable(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c < 32 || c > 126) c = '?';
  return out;
}

}  // namespace

std::vector<TextQuad> TextQuads(std::string_view text) {
  // The font takes a writable, NUL-terminated text; about 270 bytes of vertices a character.
  std::string copy = Printable(text);
  std::vector<char> buffer(copy.size() * 400 + 400);
  const int quads = stb_easy_font_print(0.f, 0.f, copy.data(), nullptr, buffer.data(), static_cast<int>(buffer.size()));
  struct Vertex {
    float x, y, z;
    unsigned char colour[4];
  };
  const auto* v = reinterpret_cast<const Vertex*>(buffer.data());
  std::vector<TextQuad> out;
  out.reserve(quads);
  for (int q = 0; q < quads; ++q) {
    const Vertex* c = v + 4 * q;
    out.push_back({c[0].x, c[0].y, c[2].x, c[2].y});
  }
  return out;
}

int TextWidth(std::string_view text) {
  std::string copy = Printable(text);
  return stb_easy_font_width(copy.data());
}

}  // namespace vn::mappics
