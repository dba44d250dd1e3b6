// velonaut-sprites [--items FILE] OUT_DIR: draws every sprite of the game and writes
// OUT_DIR/NAME.png. The output depends only on this program and the item catalogue
// (data/items.json unless --items names another), so running it again gives the same bytes; the
// committed files in data/sprites are its output. `--list` prints the names with their sizes.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>
#include <stb/stb_image_write.h>

#include "art.h"
#include "items.h"

#ifndef VELONAUT_SOURCE_DATA_DIR
#define VELONAUT_SOURCE_DATA_DIR "data"
#endif

namespace {

// Receives encoded PNG data from stb, with `context` being the vector passed to
// stbi_write_png_to_func. Adding at the end keeps the result right however many pieces the data
// comes in.
void Append(void* context, void* data, int size) {
  auto* out = static_cast<std::vector<unsigned char>*>(context);
  const auto* bytes = static_cast<const unsigned char*>(data);
  out->insert(out->end(), bytes, bytes + size);
}

// Returns the exit status for a bad command line, 2, so that scripts can tell it from the 1 used
// when the work itself fails.
int Usage() {
  std::fprintf(stderr, "usage: velonaut-sprites [--items FILE] OUT_DIR | [--items FILE] --list\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string itemsFile = std::string(VELONAUT_SOURCE_DATA_DIR) + "/items.json";
  std::string outDir;
  bool list = false;
  for (int i = 1; i < argc; ++i) {
    // With `--items` as the last argument there is no value to take, so the test fails, the later
    // branches refuse it too, and usage is printed.
    if (std::strcmp(argv[i], "--items") == 0 && i + 1 < argc) {
      itemsFile = argv[++i];
    } else if (std::strcmp(argv[i], "--list") == 0) {
      list = true;
    } else if (argv[i][0] != '-' && outDir.empty()) {
      // Only the first plain argument is taken; a second finds outDir filled and ends in usage.
      outDir = argv[i];
    } else {
      return Usage();
    }
  }
  // Exactly one of `--list` and OUT_DIR must be given. Both make this true == true and neither
  // makes it false == false, and each case is refused.
  if (list == !outDir.empty()) return Usage();

  std::ifstream in(itemsFile, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "velonaut-sprites: cannot read %s\n", itemsFile.c_str());
    return 1;
  }
  // With exceptions off, a syntax error comes back as a discarded value, which has to be tested
  // before the catalogue is used.
  nlohmann::json catalogue = nlohmann::json::parse(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>(),
                                                   nullptr, /*allow_exceptions=*/false);
  if (catalogue.is_discarded()) {
    std::fprintf(stderr, "velonaut-sprites: %s is not a JSON document\n", itemsFile.c_str());
    return 1;
  }
  std::vector<sprites::Sprite> all = sprites::AllSprites();
  std::string error;
  if (!sprites::AddItemSprites(catalogue, all, error)) {
    std::fprintf(stderr, "velonaut-sprites: %s: %s\n", itemsFile.c_str(), error.c_str());
    return 1;
  }
  // Names become file names, so a duplicate would overwrite an earlier picture. Checking here,
  // ahead of both modes, stops the run before any file is written.
  std::set<std::string> names;
  for (const sprites::Sprite& s : all) {
    if (!names.insert(s.name).second) {
      std::fprintf(stderr, "velonaut-sprites: two sprites are named %s\n", s.name.c_str());
      return 1;
    }
  }

  if (list) {
    for (const sprites::Sprite& s : all) std::printf("%s %dx%d\n", s.name.c_str(), s.width, s.height);
    return 0;
  }
  std::filesystem::path dir = outDir;
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) {
    std::fprintf(stderr, "velonaut-sprites: cannot create %s: %s\n", dir.c_str(), ec.message().c_str());
    return 1;
  }
  // This is a global of stb's writer, so it must be set before the first encode; changing it can
  // change the bytes of the files.
  stbi_write_png_compression_level = 9;
  size_t total = 0;
  // Sprites are drawn, encoded and written one by one, so a failure part way leaves the earlier
  // files on disk.
  for (const sprites::Sprite& s : all) {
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
  std::printf("%zu sprites, %zu bytes in %s\n", all.size(), total, dir.c_str());
  return 0;
}
