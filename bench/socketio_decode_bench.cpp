// A full room's "playersPos" stream (16 players, 10 Hz, one hour: 36,000 events) received, decoded
// and handed to a handler that reads every player entry: our Socket.IO client against the npm
// socket.io-client on the same stream from the same replaying server, side by side.
//
//   socketio_decode_bench [--runs N] [--frames N] [--ours-only] [--tree]
//
// Our side reads each event as the level session does: its text straight into the position record
// (protocol::ReadPlayersPosText), then every field of every entry. --tree measures the general path
// instead, a JSON document of every event read field by field, as every other event goes.
//
// The stream is generated once (deterministically) into the build folder; the replay server is a
// node script on 127.0.0.1. Figures are events per second from the first event to the last. Both
// sides sum what they read; the sums must agree (up to the float rounding of our record).
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "../tests/integration/node_server.h"
#include "online/protocol/protocol.h"
#include "platform/log.h"
#include "platform/socketio.h"

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

struct Figure {
  long events = 0;
  double seconds = 0;
  double checksum = 0;
  double perSecond() const { return seconds > 0 ? events / seconds : 0; }
};

// What an avatar update reads of each entry.
double ReadEntries(const nlohmann::ordered_json& payload) {
  double sum = 0;
  auto res = payload.find("res");
  if (res == payload.end() || !res->is_object()) return 0;
  for (auto& [key, p] : res->items()) {
    for (const char* k : {"x", "y", "z", "lx", "ly", "lz", "ry", "rw"}) {
      auto it = p.find(k);
      if (it != p.end() && it->is_number()) sum += it->get<double>();
    }
    if (auto it = p.find("pr"); it != p.end() && it->is_string()) sum += it->get_ref<const std::string&>().size();
    if (auto it = p.find("id"); it != p.end() && it->is_string()) sum += it->get_ref<const std::string&>().size();
  }
  return sum;
}

// The same of the record the level session reads.
double ReadRecord(const vn::protocol::PlayersPos& pos) {
  using E = vn::protocol::PositionEntry;
  double sum = 0;
  for (const E& e : pos.entries) {
    for (auto field : {&E::x, &E::y, &E::z, &E::lx, &E::ly, &E::lz, &E::ry, &E::rw})
      if (const auto& v = e.*field) sum += *v;
    if (e.pr) sum += e.pr->size();
    sum += e.id.size();
  }
  return sum;
}

bool RunOurs(const std::string& url, bool tree, Figure& out) {
  auto client = vn::MakeSocketIoClient();
  long events = 0;
  double checksum = 0;
  bool ended = false;
  Clock::time_point first, last;
  if (tree) {
    client->On("playersPos", [&](const nlohmann::ordered_json& p) {
      if (events++ == 0) first = Clock::now();
      checksum += ReadEntries(p);
    });
  } else {
    client->OnRaw("playersPos", [&](std::string_view args) {
      if (events++ == 0) first = Clock::now();
      const auto pos = vn::protocol::ReadPlayersPosText(args);
      if (!pos || !pos->fault.empty()) {
        std::cerr << "unreadable event: " << (pos ? pos->fault : pos.error) << "\n";
        return;
      }
      checksum += ReadRecord(*pos);
    });
  }
  client->On("end", [&](const nlohmann::ordered_json&) {
    last = Clock::now();
    ended = true;
  });
  client->Connect(url);
  const auto deadline = Clock::now() + std::chrono::minutes(5);
  // The game pumps once per frame; here the main thread pumps as often as it can.
  while (!ended && Clock::now() < deadline) {
    client->Pump();
    std::this_thread::yield();
  }
  if (!ended) return false;
  out.events = events;
  out.seconds = std::chrono::duration<double>(last - first).count();
  out.checksum = checksum;
  return true;
}

bool RunNode(const fs::path& script, int port, Figure& out) {
  const std::string modules = (vn::testing::RepoRoot() / "server/node_modules").string();
  const std::string cmd = "NODE_PATH='" + modules + "' node '" + script.string() + "' ws://127.0.0.1:" + std::to_string(port);
  FILE* f = popen(cmd.c_str(), "r");
  if (!f) return false;
  std::string text;
  char buf[512];
  while (fgets(buf, sizeof buf, f)) text += buf;
  if (pclose(f) != 0) return false;
  const auto doc = nlohmann::ordered_json::parse(text, nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) return false;
  out.events = doc.value("events", 0L);
  out.seconds = doc.value("seconds", 0.0);
  out.checksum = doc.value("checksum", 0.0);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 3;
  int frames = 36000;
  bool oursOnly = false;  // for profiling our side alone
  bool tree = false;
  for (int i = 1; i < argc; ++i) {
    if (std::string(argv[i]) == "--ours-only") oursOnly = true;
    if (std::string(argv[i]) == "--tree") tree = true;
  }
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string a = argv[i];
    if (a == "--runs") runs = std::max(1, std::atoi(argv[i + 1]));
    if (a == "--frames") frames = std::max(1, std::atoi(argv[i + 1]));
  }
  vn::log::SetConsoleLevel(vn::log::Level::Warning);
  const fs::path bench = vn::testing::RepoRoot() / "bench";
  // Next to this program (the build folder), never in the working folder (often the repository).
  const fs::path stream = fs::read_symlink("/proc/self/exe").parent_path() / ("playerspos-" + std::to_string(frames) + ".txt");
  if (!fs::exists(stream)) {
    const std::string cmd =
        "node '" + (bench / "playerspos_stream.js").string() + "' '" + stream.string() + "' " + std::to_string(frames);
    if (std::system(cmd.c_str()) != 0) {
      std::cerr << "cannot generate the stream\n";
      return 1;
    }
  }
  std::cout << "stream: " << stream.string() << " (" << frames << " frames, " << fs::file_size(stream) / frames
            << " bytes each)\n";

  vn::testing::NodeServer server;
  if (!server.Start((bench / "playerspos_server.js").string(), {stream.string()})) {
    std::cerr << "replay server did not start\n";
    return 1;
  }
  std::vector<double> ours, theirs;
  double sumOurs = 0, sumTheirs = 0;
  for (int r = 0; r < runs; ++r) {
    Figure a, b;
    if (!RunOurs(server.Url(), tree, a) || a.events != frames) {
      std::cerr << "our client: run failed (" << a.events << " events)\n";
      return 1;
    }
    if (oursOnly) {
      std::printf("run %d: ours %10.0f events/s\n", r + 1, a.perSecond());
      continue;
    }
    if (!RunNode(bench / "socketio_client_bench.js", server.port(), b) || b.events != frames) {
      std::cerr << "socket.io-client: run failed (" << b.events << " events)\n";
      return 1;
    }
    ours.push_back(a.perSecond());
    theirs.push_back(b.perSecond());
    sumOurs = a.checksum;
    sumTheirs = b.checksum;
    std::printf("run %d: ours %10.0f events/s   socket.io-client %10.0f events/s\n", r + 1, a.perSecond(),
                b.perSecond());
  }
  if (oursOnly) return 0;
  std::sort(ours.begin(), ours.end());
  std::sort(theirs.begin(), theirs.end());
  const double mo = ours[ours.size() / 2], mt = theirs[theirs.size() / 2];
  std::printf("median of %d: ours %.0f events/s, socket.io-client %.0f events/s, ratio %.2fx (goal 2x)\n", runs, mo,
              mt, mo / mt);
  // Our record holds floats: the sums differ by their rounding, far below one part in a million.
  const double drift = std::abs(sumOurs - sumTheirs) / std::max(1.0, std::abs(sumTheirs));
  std::printf("read the same: checksum ours %.6g, socket.io-client %.6g (%s)\n", sumOurs, sumTheirs,
              drift < 1e-6 ? "agree" : "DIFFER");
  if (drift >= 1e-6) return 1;
  return 0;
}
