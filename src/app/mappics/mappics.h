#pragma once
// velonaut-mappics: a picture of every map of every mode, drawn from the shipped scene documents as
// the game loads them, with a contact sheet per mode and one line of figures per map.
#include <filesystem>
#include <iosfwd>
#include <string>
#include <vector>

namespace vn::mappics {

struct Options {
  std::filesystem::path out = "build/mappics";
  std::string scenesDir;             // empty: the game's data folder
  std::filesystem::path replaysDir;  // empty: the game's recordings
  std::vector<std::string> modes;    // only these modes (all when empty)
  std::vector<std::string> maps;     // only these maps (all when empty)
  bool paths = false;                // replay the recordings and draw the runs
  bool verbose = false;              // pass on what the engine warns of while loading
};

// One map as the game selects it: the scene that holds it and its root object there.
struct MapEntry {
  std::string mode, map, scene, root;
};
// Every map of every mode, in menu order: Parkour, Speedrun, Casual, Competitive, Surf, Infinite,
// Showcase.
std::vector<MapEntry> ShippedMaps();

// Exit statuses besides 0.
inline constexpr int kExitSomeMapsFailed = 1;  // a scene, map or recording could not be read or drawn
inline constexpr int kExitBadOptions = 2;

// Draws what the options select. Figures go to `out` as JSON lines; errors to `err`, one line each.
int Run(const Options& options, std::ostream& out, std::ostream& err);
int Main(int argc, const char* const* argv, std::ostream& out, std::ostream& err);

}  // namespace vn::mappics
