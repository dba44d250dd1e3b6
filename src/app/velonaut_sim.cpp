// velonaut-sim SCENARIO.json | -
// Runs the movement controller headless from a scenario and prints one JSON object per step, then
// the run statistics. A scenario that does not parse, or that names an unknown key or field, exits
// with status 2 before any step line.
#include <CLI/CLI.hpp>

#include <fstream>
#include <iostream>
#include <sstream>

#include "app/common/sim.h"
#include "platform/files.h"
#include "platform/log.h"

int main(int argc, char** argv) {
  CLI::App app{"Headless run of the Velonaut movement controller"};
  std::string path;
  app.add_option("scenario", path, "scenario document (JSON), or - for standard input")->required();
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    const int rc = app.exit(e);
    return rc == 0 ? 0 : 2;
  }
  // Engine log lines go to standard error, so standard output stays one JSON object per line.
  vn::log::SetConsoleLevel(vn::log::Level::Warning);

  std::stringstream text;
  if (path == "-") {
    text << std::cin.rdbuf();
  } else {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
      std::cerr << "velonaut-sim: cannot read " << path << "\n";
      return 2;
    }
    text << in.rdbuf();
  }
  const std::string source = path == "-" ? "standard input" : path;
  nlohmann::json doc;
  std::string error;
  if (!vn::ParseJson(text.str(), doc, error)) {
    std::cerr << "velonaut-sim: " << source << " is not JSON: " << error << "\n";
    return 2;
  }
  return vn::sim::Run(doc, std::cout, std::cerr, source);
}
