#pragma once
// Child processes of the integration tests: the development game server of server/ on 127.0.0.1 (a
// port it picks itself: started with --port 0, ready once it prints "listening on HOST:PORT") and
// node peers. Each is stopped (SIGTERM, then SIGKILL) when its object goes.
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
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      for (int k = 0; k < 50 && pid_ > 0; ++k) {
        if (::waitpid(pid_, nullptr, WNOHANG) == pid_) pid_ = -1;
        else ::usleep(100 * 1000);
      }
      if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
      }
    }
    if (out_ >= 0) ::close(out_);
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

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
  pid_t pid_ = -1;
  int in_ = -1, out_ = -1;
  std::string partial_;
  std::vector<std::string> lines_;
};

class DevServer {
 public:
  static constexpr const char* kToken = "integration-test-admin-token";

  DevServer(const std::filesystem::path& dataDir)
      : child_({"node", (SourceDir() / "server/src/main.js").string(), "--host", "127.0.0.1", "--port", "0", "--data",
                dataDir.string()},
               {{"VELONAUT_ADMIN_TOKEN", kToken}}) {
    const std::string key = "listening on ";
    child_.WaitFor([&](const std::string& l) { return l.find(key) != std::string::npos; }, 15.0);
    for (const std::string& l : child_.Lines()) {
      const auto at = l.find(key);
      const auto colon = l.rfind(':');
      if (at != std::string::npos && colon != std::string::npos) port_ = std::atoi(l.c_str() + colon + 1);
    }
  }

  int port() const { return port_; }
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
  Child child_;
  int port_ = 0;
};

}  // namespace vn::test_integration
