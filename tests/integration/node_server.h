#pragma once
// A node script from tests/integration/fixtures run as a child process: it listens on 127.0.0.1 (a
// port of its choice unless told) and prints "port N"; the fixture reads that line and kills the
// process when it goes. The packages come from the dev server's node_modules.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "../support/child_process.h"

namespace vn::testing {

inline std::filesystem::path RepoRoot() { return std::filesystem::path(VELONAUT_SOURCE_DATA_DIR).parent_path(); }

class NodeServer {
 public:
  NodeServer() = default;
  NodeServer(const NodeServer&) = delete;
  NodeServer& operator=(const NodeServer&) = delete;
  ~NodeServer() { Kill(); }

  // Starts `script` (a file name in the fixtures folder, or a path) with `args`; false when it did not
  // print its port within the deadline.
  bool Start(const std::string& script, const std::vector<std::string>& args = {},
             std::chrono::milliseconds deadline = std::chrono::seconds(20)) {
    Kill();
    std::filesystem::path path = script;
    if (!path.is_absolute()) path = RepoRoot() / "tests/integration/fixtures" / script;
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return false;
    std::vector<std::string> argv = {"node", path.string()};
    argv.insert(argv.end(), args.begin(), args.end());
    testing::Exec exec(std::move(argv), {{"NODE_PATH", (RepoRoot() / "server/node_modules").string()}});
    pid_ = fork();
    if (pid_ == 0) {
      dup2(fds[1], STDOUT_FILENO);
      exec.Run();
    }
    close(fds[1]);
    out_ = fds[0];
    if (pid_ < 0) return false;
    // Read until the "port N" line.
    std::string line;
    const auto end = std::chrono::steady_clock::now() + deadline;
    while (std::chrono::steady_clock::now() < end) {
      pollfd p{out_, POLLIN, 0};
      const int left =
          static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count());
      if (poll(&p, 1, std::max(left, 1)) <= 0) continue;
      char c;
      const ssize_t n = read(out_, &c, 1);
      if (n <= 0) return false;
      if (c != '\n') {
        line += c;
        continue;
      }
      if (line.rfind("port ", 0) == 0) {
        port_ = std::stoi(line.substr(5));
        return true;
      }
      line.clear();
    }
    return false;
  }

  void Kill() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    pid_ = -1;
    if (out_ >= 0) close(out_);
    out_ = -1;
  }

  int port() const { return port_; }
  std::string Url(const std::string& scheme = "ws") const {
    return scheme + "://127.0.0.1:" + std::to_string(port_) + "/socket.io/?EIO=4&transport=websocket";
  }

 private:
  pid_t pid_ = -1;
  int out_ = -1;
  int port_ = 0;
};

}  // namespace vn::testing
