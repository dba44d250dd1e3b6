#pragma once
// The development game server of server/ as a child process on 127.0.0.1, on a port it picks itself:
// started with --port 0, ready once it prints "listening on HOST:PORT", stopped (SIGTERM, then
// SIGKILL) when the object goes.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace vn::test_integration {

class DevServer {
 public:
  // `extra` are more server options; `dataDir` holds its save data.
  DevServer(const std::filesystem::path& dataDir, std::vector<std::string> extra = {}) {
    const std::filesystem::path main = std::filesystem::path(VELONAUT_SOURCE_DATA_DIR).parent_path() / "server/src/main.js";
    int out[2];
    if (::pipe(out) != 0) return;
    std::vector<std::string> args = {"node", main.string(), "--host", "127.0.0.1", "--port", "0", "--data", dataDir.string()};
    args.insert(args.end(), extra.begin(), extra.end());
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(out[1], 1);
      ::close(out[0]);
      ::close(out[1]);
      std::vector<char*> argv;
      for (auto& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      ::execvp("node", argv.data());
      ::_exit(127);
    }
    ::close(out[1]);
    fd_ = out[0];
    // Ready when it names its port; a server that never does is given up on after 15 s.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    std::string text;
    while (port_ == 0 && std::chrono::steady_clock::now() < deadline) {
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, 200) <= 0) continue;
      char buf[512];
      const ssize_t n = ::read(fd_, buf, sizeof buf);
      if (n <= 0) break;
      text.append(buf, static_cast<size_t>(n));
      const auto at = text.find("listening on ");
      const auto nl = at == std::string::npos ? std::string::npos : text.find('\n', at);
      if (nl != std::string::npos) {
        const std::string hostPort = text.substr(at + 13, nl - at - 13);
        const auto colon = hostPort.rfind(':');
        if (colon != std::string::npos) port_ = std::stoi(hostPort.substr(colon + 1));
      }
    }
  }
  ~DevServer() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      for (int k = 0; k < 50; ++k) {
        if (::waitpid(pid_, nullptr, WNOHANG) == pid_) {
          pid_ = -1;
          break;
        }
        ::usleep(100 * 1000);
      }
      if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
      }
    }
    if (fd_ >= 0) ::close(fd_);
  }
  DevServer(const DevServer&) = delete;
  DevServer& operator=(const DevServer&) = delete;

  int port() const { return port_; }
  std::string GameUrl() const {
    return "ws://127.0.0.1:" + std::to_string(port_) + "/socket.io/?EIO=4&transport=websocket";
  }

 private:
  pid_t pid_ = -1;
  int fd_ = -1;
  int port_ = 0;
};

}  // namespace vn::test_integration
