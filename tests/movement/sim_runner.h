/*
 * Each run writes the scenario into a fresh temporary directory, starts the binary through the
 * shell with both output streams sent to files there, and reads those files back into a SimResult.
 * Standard output is taken as one JSON document per line, sorted into steps and stats. RunSim
 * serialises a JSON scenario and hands it to RunSimText, which does the rest.
 */
#pragma once
// Runs the velonaut-sim binary on a scenario and collects its lines.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

namespace simtest {

using json = nlohmann::json;

struct SimResult {
  int status = -1;
  std::vector<json> steps;
  json stats;
  std::string out, err;
};

inline std::string SimBinary() {
  const char* p = std::getenv("VELONAUT_SIM");
  return p ? p : "velonaut-sim";
}

inline std::string Slurp(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// `text` is written as the scenario file verbatim, so broken documents can be tried too.
inline SimResult RunSimText(const std::string& text) {
  static int counter = 0;
  namespace fs = std::filesystem;
  // The process id keeps parallel test processes apart, and the counter keeps the runs within one
  // process apart.
  const fs::path dir = fs::temp_directory_path() / ("vn_sim_" + std::to_string(::getpid()) + "_" + std::to_string(counter++));
  fs::create_directories(dir);
  // The temporary stream closes at the end of this statement, so the file is complete before the
  // binary starts.
  std::ofstream(dir / "scenario.json") << text;
  const std::string cmd = "'" + SimBinary() + "' '" + (dir / "scenario.json").string() + "' > '" +
                          (dir / "out").string() + "' 2> '" + (dir / "err").string() + "'";
  SimResult r;
  const int raw = std::system(cmd.c_str());
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  r.out = Slurp(dir / "out");
  r.err = Slurp(dir / "err");
  std::istringstream lines(r.out);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.empty()) continue;
    json j = json::parse(line);
    if (j.contains("stats"))
      r.stats = j["stats"];
    else
      r.steps.push_back(j);
  }
  fs::remove_all(dir);
  return r;
}

inline SimResult RunSim(const json& scenario) { return RunSimText(scenario.dump()); }

inline float HSpeed(const json& step) {
  const float x = step["vel"][0].get<float>(), z = step["vel"][2].get<float>();
  return std::sqrt(x * x + z * z);
}

}  // namespace simtest
