#pragma once
// Child processes of the integration tests: the development game server of server/ on 127.0.0.1 (a
// port it picks itself: started with --port 0, ready once it prints "listening on HOST:PORT"; or a
// port given, to start a killed one again where its players look for it), node peers and Redis. Each
// is stopped (SIGTERM, then SIGKILL) when its object goes, or killed at once on request.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "../support/child_process.h"

namespace vn::test_integration {

inline std::filesystem::path SourceDir() { return std::filesystem::path(VELONAUT_SOURCE_DATA_DIR).parent_path(); }

// A process with its standard input and output on pipes; its lines are read without blocking.
class Child {
 public:
  Child(std::vector<std::string> args, std::vector<std::pair<std::string, std::string>> env = {}) {
    int in[2], out[2];
    if (::pipe(in) != 0 || ::pipe(out) != 0) return;
    testing::Exec exec(std::move(args), env);
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(in[0], 0);
      ::dup2(out[1], 1);
      for (int fd : {in[0], in[1], out[0], out[1]}) ::close(fd);
      exec.Run();
    }
    ::close(in[0]);
    ::close(out[1]);
    in_ = in[1];
    out_ = out[0];
    ::fcntl(out_, F_SETFL, ::fcntl(out_, F_GETFL) | O_NONBLOCK);
  }
  ~Child() {
    if (in_ >= 0) ::close(in_);
    Stop();
    if (out_ >= 0) ::close(out_);
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  // Kills the process at once (a crash, a pulled plug: no goodbye to anybody) and waits for it.
  void Kill() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

  void WriteLine(const std::string& line) {
    const std::string l = line + "\n";
    if (in_ >= 0) (void)!::write(in_, l.data(), l.size());
  }
  // Lines that have arrived so far (complete ones), oldest first; kept until Clear().
  const std::vector<std::string>& Lines() {
    char buf[65536];
    for (;;) {
      const ssize_t n = ::read(out_, buf, sizeof buf);
      if (n <= 0) break;
      partial_.append(buf, static_cast<size_t>(n));
    }
    for (size_t nl; (nl = partial_.find('\n')) != std::string::npos;) {
      lines_.push_back(partial_.substr(0, nl));
      partial_.erase(0, nl + 1);
    }
    return lines_;
  }
  void Clear() { lines_.clear(); }
  // Waits for a line that `match` accepts, at most `seconds`.
  bool WaitFor(const std::function<bool(const std::string&)>& match, double seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (;;) {
      for (const std::string& l : Lines())
        if (match(l)) return true;
      if (std::chrono::steady_clock::now() >= deadline) return false;
      pollfd p{out_, POLLIN, 0};
      ::poll(&p, 1, 50);
    }
  }

 private:
  // SIGTERM, then SIGKILL when it has not gone within 5 s.
  void Stop() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    for (int k = 0; k < 50 && pid_ > 0; ++k) {
      if (::waitpid(pid_, nullptr, WNOHANG) == pid_) pid_ = -1;
      else ::usleep(100 * 1000);
    }
    Kill();
  }

  pid_t pid_ = -1;
  int in_ = -1, out_ = -1;
  std::string partial_;
  std::vector<std::string> lines_;
};

class DevServer {
 public:
  static constexpr const char* kToken = "integration-test-admin-token";

  // `port` 0: one the server picks. `extra`: more options (--redis URL, --name NAME).
  explicit DevServer(const std::filesystem::path& dataDir, int port = 0, const std::vector<std::string>& extra = {})
      : child_(Args(dataDir, port, extra), {{"VELONAUT_ADMIN_TOKEN", kToken}}) {
    const std::string key = "listening on ";
    child_.WaitFor([&](const std::string& l) { return l.find(key) != std::string::npos; }, 15.0);
    for (const std::string& l : child_.Lines()) {
      const auto at = l.find(key);
      const auto colon = l.rfind(':');
      if (at != std::string::npos && colon != std::string::npos) port_ = std::atoi(l.c_str() + colon + 1);
    }
  }

  int port() const { return port_; }
  // Kills the server process at once: its connections drop without a close.
  void Kill() { child_.Kill(); }
  // Whether a line of its output so far contains `text`.
  bool Said(const std::string& text) {
    for (const std::string& l : child_.Lines())
      if (l.find(text) != std::string::npos) return true;
    return false;
  }
  std::string GameUrl() const {
    return "ws://127.0.0.1:" + std::to_string(port_) + "/socket.io/?EIO=4&transport=websocket";
  }
  // POST /admin/WHAT with a JSON body; the HTTP status, 0 when there was no answer.
  int Admin(const std::string& what, const std::string& body) const {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return 0;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port_));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int status = 0;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
      const std::string req = "POST /admin/" + what + " HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " + kToken +
                              "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
                              "\r\nConnection: close\r\n\r\n" + body;
      (void)!::write(fd, req.data(), req.size());
      std::string answer;
      char buf[4096];
      pollfd p{fd, POLLIN, 0};
      while (::poll(&p, 1, 5000) > 0) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n <= 0) break;
        answer.append(buf, static_cast<size_t>(n));
      }
      if (answer.rfind("HTTP/1.1 ", 0) == 0) status = std::atoi(answer.c_str() + 9);
    }
    ::close(fd);
    return status;
  }

 private:
  static std::vector<std::string> Args(const std::filesystem::path& dataDir, int port, const std::vector<std::string>& extra) {
    std::vector<std::string> a{"node",   (SourceDir() / "server/src/main.js").string(), "--host", "127.0.0.1", "--port",
                               std::to_string(port), "--data", dataDir.string()};
    a.insert(a.end(), extra.begin(), extra.end());
    return a;
  }

  Child child_;
  int port_ = 0;
};

// A port nobody listens on at the moment (the kernel's pick for a socket bound and closed again), for
// a program that wants its port given; 0 when there was none.
inline int FreeLoopbackPort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return 0;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  int port = 0;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
    port = ntohs(a.sin_port);
  ::close(fd);
  return port;
}

// A Redis of the test's own on a free loopback port, without persistence, working in `dir`.
class Redis {
 public:
  static bool Installed() { return testing::RunTool({"redis-server", "--version"}) == 0; }

  explicit Redis(const std::filesystem::path& dir)
      : port_(FreeLoopbackPort()),
        child_({"redis-server", "--port", std::to_string(port_), "--bind", "127.0.0.1", "--save", "", "--appendonly",
                "no", "--dir", dir.string()}) {
    ready_ = port_ > 0 &&
             child_.WaitFor([](const std::string& l) { return l.find("Ready to accept connections") != std::string::npos; }, 15.0);
  }
  bool ready() const { return ready_; }
  std::string Url() const { return "redis://127.0.0.1:" + std::to_string(port_); }

 private:
  int port_;
  Child child_;
  bool ready_ = false;
};

}  // namespace vn::test_integration
