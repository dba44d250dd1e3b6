#pragma once
// Runs the game binary headless as a player would start it, for the tests that need a process of
// its own: a fresh process starts from the game's own state, whatever sessions ran in the test.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace vn::test_app {

struct GameResult {
  int status = -1;
  std::string out, err;
  nlohmann::json summary;  // the last line of standard output, when it is JSON
};

// VELONAUT_BIN when set by hand, else the game built next to the simulator (the test runner sets
// VELONAUT_SIM).
inline std::string GameBinary() {
  if (const char* p = std::getenv("VELONAUT_BIN")) return p;
  if (const char* sim = std::getenv("VELONAUT_SIM"))
    return (std::filesystem::path(sim).parent_path() / "velonaut").string();
  return "velonaut";
}

inline std::string Slurp(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// A new, empty folder under the system's temporary folder, named by mkdtemp: a folder left behind
// by an earlier run (a killed test, a recycled process id) is never taken for a fresh one.
inline std::filesystem::path NewTempDir(const std::string& prefix) {
  std::string name = (std::filesystem::temp_directory_path() / (prefix + "XXXXXX")).string();
  if (!::mkdtemp(name.data())) throw std::runtime_error("mkdtemp failed for " + name);
  return name;
}

// A folder made by NewTempDir that goes, with all in it, when this does.
struct TempDir {
  explicit TempDir(const std::string& prefix = "vn_test_") : path(NewTempDir(prefix)) {}
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  std::filesystem::path path;
};

inline std::string Quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// Runs the game binary. Its default player folder is one of the run's own, so a session that
// (wrongly) falls back to it never touches the real one. `shell` runs before the game in the same
// shell (limits, traps).
inline GameResult RunGame(const std::vector<std::string>& args, const std::string& shell = "") {
  const std::filesystem::path io = NewTempDir("vn_run_");
  std::string cmd = shell + " XDG_DATA_HOME=" + Quote((io / "xdg").string()) + " " + Quote(GameBinary());
  for (const auto& a : args) cmd += " " + Quote(a);
  cmd += " > " + Quote((io / "out").string()) + " 2> " + Quote((io / "err").string());
  GameResult r;
  const int raw = std::system(cmd.c_str());
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  r.out = Slurp(io / "out");
  r.err = Slurp(io / "err");
  std::error_code ec;
  std::filesystem::remove_all(io, ec);
  std::istringstream lines(r.out);
  std::string line, last;
  while (std::getline(lines, line))
    if (!line.empty()) last = line;
  r.summary = nlohmann::json::parse(last, nullptr, false);
  return r;
}

}  // namespace vn::test_app
