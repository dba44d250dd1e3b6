// velonaut-sprites OUT_DIR: draws every sprite of the game and writes OUT_DIR/NAME.png. The output
// depends on nothing but this program, so running it again gives the same bytes; the committed
// files in data/sprites are its output. `--list` prints the names with their sizes instead.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <stb/stb_image_write.h>

#include "art.h"

namespace {

void Append(void* context, void* data, int size) {
  auto* out = static_cast<std::vector<unsigned char>*>(context);
  const auto* bytes = static_cast<const unsigned char*>(data);
  out->insert(out->end(), bytes, bytes + size);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--list") == 0) {
    for (const sprites::Sprite& s : sprites::AllSprites()) std::printf("%s %dx%d\n", s.name.c_str(), s.width, s.height);
    return 0;
  }
  if (argc != 2) {
    std::fprintf(stderr, "usage: velonaut-sprites OUT_DIR | --list\n");
    return 2;
  }
  std::filesystem::path dir = argv[1];
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) {
    std::fprintf(stderr, "velonaut-sprites: cannot create %s: %s\n", dir.c_str(), ec.message().c_str());
    return 1;
  }
  stbi_write_png_compression_level = 9;
  size_t total = 0;
  for (const sprites::Sprite& s : sprites::AllSprites()) {
    sprites::Canvas canvas(s.width, s.height);
    s.draw(canvas);
    std::vector<uint8_t> rgba = canvas.Rgba8();
    std::vector<unsigned char> png;
    if (!stbi_write_png_to_func(Append, &png, s.width, s.height, 4, rgba.data(), s.width * 4)) {
      std::fprintf(stderr, "velonaut-sprites: cannot encode %s\n", s.name.c_str());
      return 1;
    }
    std::filesystem::path file = dir / (s.name + ".png");
    std::ofstream f(file, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    if (!f) {
      std::fprintf(stderr, "velonaut-sprites: cannot write %s\n", file.c_str());
      return 1;
    }
    total += png.size();
  }
  std::printf("%zu sprites, %zu bytes in %s\n", sprites::AllSprites().size(), total, dir.c_str());
  return 0;
}
