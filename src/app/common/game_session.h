#pragma once
// A session of the game: the selection written into GameState, the level shell (or any scene)
// loaded, frames stepped until a bound is met, the input recorded or replayed, and one JSON summary
// of what happened. Headless, the frames are fixed and nothing is shown; the window front end
// (SessionFront) chooses each frame's time, feeds live input and draws, on the very same session.
// The `velonaut` binary is a thin command line over this, so tests can drive the same code
// in-process.
#include <cstdint>
#include <iosfwd>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace vn {
class Engine;
class Input;
}  // namespace vn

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
  bool throttleOnly = false;  // with autopilot: it only holds forward and jump and turns on the ground
  std::optional<float> seconds;
  std::string until;       // "", "complete", "fall" or "end" (either)
  std::string dataDir;
  std::optional<uint64_t> seed;
  std::string signIn;
  // The game server of the level ("ws://host:port/socket.io/?EIO=4&transport=websocket"). Empty:
  // the level plays offline. With a server a headless session runs at wall-clock pace, since the
  // online timers and the server count real seconds.
  std::string server;
  std::string scenesDir;   // empty: the game's data folder
  std::optional<int> frames;  // stop after this many frames
  std::string controlScheme;  // ControlTypes name or number, stored as the player's choice; empty: as stored
  // The window front end.
  int windowWidth = 1280, windowHeight = 720;
  bool fullscreen = false;
  std::string screenshot;  // write a picture of the last frame here (needs --frames)
  // Remote configuration: a player's window session fetches it unless --offline; a headless or
  // scripted one (--frames, --screenshot, --autopilot) only with --remote-config. Recorded and
  // replayed sessions never do: what it tunes is not in the recording.
  bool remoteConfig = false;
  bool offline = false;
};

// Whether the session starts the remote settings object (the configuration host must be set too).
bool WantsRemoteConfig(const SessionOptions& opts, bool window);

// One run as the session saw it: from a run start to its end (or the session's end).
struct RunRecord {
  int score = 0;
  int seconds = 0;
  bool completed = false;
  bool ended = false;  // false: still going when the session stopped
  // Pace: horizontal metres covered and game seconds played while the run went on, and the seconds
  // of those spent faster than the map's walking cap (YerdeMaxHiz, also kept).
  double distance = 0.0, time = 0.0, fastTime = 0.0, fastDistance = 0.0;
  double topSpeed = 0.0;  // the fastest it went
  float walkCap = 0.f;
  // The map the run was played on, taken when it started: a fall on a random map draws the next
  // run's map before the run is seen to end.
  std::string map, serverMap;
};

// Exit statuses of the game besides 0.
inline constexpr int kExitNoWindow = 1;          // no display, no OpenGL 3.3, or the picture not written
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

// Where the frames of a session come from and where they go. Without one the session is headless:
// fixed frames (or the recorded ones), nothing shown.
class SessionFront {
 public:
  virtual ~SessionFront() = default;
  // The engine exists and the session's input source is chosen; `liveInput` is false when a
  // recording or the bot feeds the input, so live input must stay out of it. False with `error`:
  // the session stops before its scene loads.
  virtual bool Attach(Engine& engine, Input& input, bool liveInput, std::string& error) = 0;
  // Before each frame: the unscaled time it covers. `planned` is the fixed frame, or in a replay
  // the recorded one (which must be kept). nullopt ends the session (the window was closed).
  virtual std::optional<float> BeginFrame(float planned) = 0;
  // After each frame: show it.
  virtual void EndFrame() = 0;
  // After the last frame, before the engine goes. False with `error` when its work failed (the
  // picture could not be written).
  virtual bool Finish(std::string& error) = 0;
  // Frames of real time: a --seconds bound counts their time, and no bound means no end.
  virtual bool realTime() const = 0;
};

// Parses the command line. Returns -1 to go on, otherwise the exit status (0 for --help, 2 for a
// bad option), with the message already written to `out` or `err`.
int ParseSessionArgs(int argc, const char* const* argv, SessionOptions& opts, std::ostream& out,
                     std::ostream& err);

// Runs a session; prints the summary line to `out` when it ran. Errors go to `err`.
// `front` null: headless.
SessionResult RunSession(const SessionOptions& opts, std::ostream& out, std::ostream& err,
                         SessionFront* front = nullptr);

}  // namespace vn::app
