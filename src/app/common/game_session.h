#pragma once
// A headless session of the game: the selection written into GameState, the level shell (or any
// scene) loaded, fixed frames stepped until a bound is met, the input recorded or replayed, and one
// JSON summary of what happened. The `velonaut` binary is a thin command line over this, so tests
// can drive the same code in-process.
#include <cstdint>
#include <iosfwd>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace vn::app {

struct SessionOptions {
  bool headless = false;
  std::string mode;        // OyunMode member name; empty: the stored selection stays
  std::string map;         // map name or index within the mode
  std::string difficulty;  // OyunSeviye member name
  bool random = false;
  std::string scene;       // a scene loaded directly instead of "game2"
  std::string record, replay;
  bool autopilot = false;  // the bot plays (its input is what gets recorded)
  std::optional<float> seconds;
  std::string until;       // "", "complete", "fall" or "end" (either)
  std::string dataDir;
  std::optional<uint64_t> seed;
  std::string signIn;
  std::string scenesDir;   // empty: the game's data folder
};

// One run as the session saw it: from a run start to its end (or the session's end).
struct RunRecord {
  int score = 0;
  int seconds = 0;
  bool completed = false;
  bool ended = false;  // false: still going when the session stopped
  // The map the run was played on, taken when it started: a fall on a random map draws the next
  // run's map before the run is seen to end.
  std::string map, serverMap;
};

// Exit statuses of the game besides 0.
inline constexpr int kExitBadInput = 2;          // a bad option, recording, scene or data folder
inline constexpr int kExitReplayMismatch = 3;    // a replay did not end the way its recording did
inline constexpr int kExitRecordingFailed = 4;   // the session ran but --record could not be written

struct SessionResult {
  int status = 0;  // the process exit status
  std::vector<RunRecord> runs;
  nlohmann::json summary;  // null when the session did not get to run
};

// Fixed frame of every headless session.
inline constexpr float kSessionFrame = 0.02f;
// Game time a session bounded only by --until (or by nothing) may take at most.
inline constexpr float kDefaultSessionSeconds = 600.f;

// Parses the command line. Returns -1 to go on, otherwise the exit status (0 for --help, 2 for a
// bad option), with the message already written to `out` or `err`.
int ParseSessionArgs(int argc, const char* const* argv, SessionOptions& opts, std::ostream& out,
                     std::ostream& err);

// Runs a session; prints the summary line to `out` when it ran. Errors go to `err`.
SessionResult RunSession(const SessionOptions& opts, std::ostream& out, std::ostream& err);

// The whole program: parse, check, run.
int SessionMain(int argc, const char* const* argv, std::ostream& out, std::ostream& err);

}  // namespace vn::app
