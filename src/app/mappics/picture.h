#pragma once
// The picture of one map (a top view and a side view of its course) and the contact sheet of a
// mode. The picture's size is fixed, whatever the map, so the sheets line up.
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "course.h"
#include "raster.h"

namespace vn::mappics {

inline constexpr int kPictureWidth = 1200;
inline constexpr int kPictureHeight = 900;

// Where the views sit in the picture; world metres map to pixels as
//   top:  px = originX + z * pxPerMetre,      py = originY + x * pxPerMetre
//   side: px = originX + along * pxPerMetre,  py = originY - y * pxPerMetreHeight
// The top view is seen from above with the course's usual direction (+z) to the right, so it
// reads left to right like the side view under it; +x then points down the picture.
struct ViewMapping {
  Rect panel;
  float originX = 0.f, originY = 0.f, pxPerMetre = 1.f, pxPerMetreHeight = 1.f;
  bool downward = false;  // the vertical figure grows down the picture (the top view's x)
  P2 Project(float across, float up) const {
    return {originX + across * pxPerMetre, originY + (downward ? up : -up) * pxPerMetreHeight};
  }
  nlohmann::ordered_json Json() const;
};

struct MapPicture {
  Image image{kPictureWidth, kPictureHeight, Rgb{}};
  ViewMapping top, side;
};

// The recorded path of a player: strokes broken where the player was moved (a respawn, a teleport).
using Strokes = std::vector<std::vector<Vec3>>;

// `title` and `subtitle` are written at the top; `path` (may be empty) is drawn over the course.
MapPicture Draw(const Course& course, const std::string& title, const std::string& subtitle, const Strokes& path);

// A map's picture at a quarter of its size, for the sheets.
Image Thumbnail(const Image& picture);

struct SheetEntry {
  Image thumbnail;
  std::string label;
};
// All maps of a mode as thumbnails, in rows.
Image ContactSheet(const std::string& title, const std::vector<SheetEntry>& entries);

// Colours of the picture around the pieces.
inline constexpr Rgb kBackground{22, 26, 36};
inline constexpr Rgb kPathColour{255, 112, 172};

}  // namespace vn::mappics
