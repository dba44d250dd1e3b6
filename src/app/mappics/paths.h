#pragma once
// The path a recorded run took: the recording replayed headless, as the replay test plays it, with
// the position of the player's feet taken after every frame.
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "picture.h"

namespace vn::mappics {

struct RecordedPath {
  std::string recording;  // the file's name
  Strokes strokes;
  int frames = 0;
  double seconds = 0.0;
  bool completed = false;
  bool matchesRecording = false;
  // Ground speed (x and z) over the frames of a started run, in m/s.
  double meanSpeed = 0.0, topSpeed = 0.0;
  std::string error;  // why the recording could not be played; the rest is empty then
};

// The recordings of a folder by (mode, map) as their header lines name them. Files whose header
// cannot be read are listed in `errors`, one line each.
std::map<std::pair<std::string, std::string>, std::vector<std::filesystem::path>> RecordingsByMap(
    const std::filesystem::path& dir, std::vector<std::string>& errors);

// Replays `file` into a fresh player data folder of its own (removed afterwards).
RecordedPath ReplayPath(const std::filesystem::path& file, const std::string& scenesDir);

}  // namespace vn::mappics
