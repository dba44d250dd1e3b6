#pragma once
// Every sprite of the game, by name, with its pixel size and its drawing.
#include <functional>
#include <string>
#include <vector>

#include "raster.h"

namespace sprites {

struct Sprite {
  std::string name;
  int width, height;
  std::function<void(Canvas&)> draw;
};

const std::vector<Sprite>& AllSprites();

}  // namespace sprites
