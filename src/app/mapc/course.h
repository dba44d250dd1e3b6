#pragma once
// A map's course as its author writes it: a run-up and a list of sections, each laid out from
// where the one before it ended, with gaps worked out from the map's own jump and speed figures.
#include <stdexcept>
#include <string>
#include <vector>

#include "app/mapc/parts.h"

namespace vn::mapc {

// What one jump of this map can do. A jump rises at dv = JumpForce / mass; the air time onto a
// landing h metres lower is (dv + sqrt(dv^2 + 2 g h)) / g.
struct Tuning {
  float walk = 7.f, bunny = 15.f, jump = 40.f, gravity = 10.f;
  float Rise() const;                // dv, m/s
  float Apex() const;                // metres a jump rises
  float Air(float drop) const;       // seconds in the air onto a landing `drop` metres lower; 0 if out of reach
  float WalkReach(float drop) const { return walk * Air(drop); }
  float HopReach(float drop) const { return bunny * Air(drop); }
};

// A fault in a map document; the compiler adds the file, the map and the section.
struct MapError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct Area {
  float x0 = 0.f, x1 = 0.f, z0 = 0.f, z1 = 0.f;
  void Hold(float x, float z, float reach);
  bool Overlaps(const Area& o) const { return x0 < o.x1 && o.x0 < x1 && z0 < o.z1 && o.z0 < z1; }
};

// What the sections of a course report for the map's figures and tests.
struct Gap {
  float gap = 0.f;    // edge to edge
  float pitch = 0.f;  // landing to landing along the way, what a chained hop must fly
  float drop = 0.f;   // metres the landing lies below the take-off
  std::string section;
};

struct Course {
  std::string map;
  json group;                     // the platform group tagged "kutular", hops in play order
  json extra = json::array();     // other children of the map's root (exits, catch nets, finish)
  json traps = json::array();     // trap objects, in the root's frame
  std::vector<std::string> trapNames, plateNames;
  float lowest = 0.f, highest = 0.f;
  Area area;
  std::vector<Gap> gaps;
  std::vector<std::string> sections;  // section types in order
  bool finish = false;
  // The last platform: where an endless generator goes on from.
  float endX = 0.f, endY = 0.f, endZ = 0.f, endHeading = 0.f, endHalf = 0.f, endWidth = 0.f;
};

// Lays out `course` (the document's array of sections) for `map`, relative to the map's root.
// `finish` adds the end pad and the finish; `thickness` is how far plain platforms reach down from
// their tops (1 m slabs, or towers), which a section may change with its own "thickness". Throws
// MapError naming the section at fault.
Course Build(const std::string& map, const json& course, const Tuning& k, float skor, bool finish, float thickness = 1.f);

}  // namespace vn::mapc
