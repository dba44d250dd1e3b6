#pragma once
// Child processes of a test: a loopback server that announces its port ("PORT <n>" on its first line
// of output) and runs until its standard input closes, and tools run to their end. Arguments go to
// the program as they are (no shell); nothing waits on a clock except reads with a deadline.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

extern char** environ;

namespace vn::testing {

// A program and its environment, made ready before fork(). The child of a process that has other
// threads (a socket client's network thread) must not allocate: another thread may have held the
// allocator's lock at the fork, and the child would hang for ever before it runs the program.
class Exec {
 public:
  explicit Exec(std::vector<std::string> args, const std::vector<std::pair<std::string, std::string>>& env = {})
      : args_(std::move(args)) {
    for (char** e = environ; e && *e; ++e) {
      bool replaced = false;
      for (const auto& [k, v] : env)
        if (std::strncmp(*e, k.c_str(), k.size()) == 0 && (*e)[k.size()] == '=') replaced = true;
      if (!replaced) env_.emplace_back(*e);
    }
    for (const auto& [k, v] : env) env_.push_back(k + "=" + v);
    for (auto& a : args_) argv_.push_back(a.data());
    argv_.push_back(nullptr);
    for (auto& e : env_) envp_.push_back(e.data());
    envp_.push_back(nullptr);
  }
  // In the child only: becomes the program, or ends with status 127.
  [[noreturn]] void Run() {
    ::execvpe(argv_[0], argv_.data(), envp_.data());
    ::_exit(127);
  }

 private:
  std::vector<std::string> args_, env_;
  std::vector<char*> argv_, envp_;
};

// Runs a program to its end with its output thrown away; its exit status, or -1.
inline int RunTool(std::vector<std::string> args) {
  Exec exec(std::move(args));
  const pid_t pid = ::fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    const int devnull = ::open("/dev/null", O_RDWR);
    if (devnull >= 0) {
      ::dup2(devnull, 0);
      ::dup2(devnull, 1);
      ::dup2(devnull, 2);
    }
    exec.Run();
  }
  int st = 0;
  while (::waitpid(pid, &st, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

class LoopbackServer {
 public:
  explicit LoopbackServer(std::vector<std::string> args) {
    int in[2], out[2];
    if (::pipe(in) != 0) return;
    if (::pipe(out) != 0) {
      ::close(in[0]);
      ::close(in[1]);
      return;
    }
    Exec exec(std::move(args));
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(in[0], 0);
      ::dup2(out[1], 1);
      ::close(in[0]);
      ::close(in[1]);
      ::close(out[0]);
      ::close(out[1]);
      exec.Run();
    }
    ::close(in[0]);
    ::close(out[1]);
    stdin_ = in[1];
    if (pid_ < 0) {
      ::close(out[0]);
      return;
    }
    // The first line says the port once the server accepts connections; end of file or no line
    // within the deadline means it did not start.
    std::string line;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
      pollfd p{out[0], POLLIN, 0};
      const int left = static_cast<int>(
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count());
      if (::poll(&p, 1, left > 0 ? left : 0) <= 0) continue;
      char c;
      const ssize_t n = ::read(out[0], &c, 1);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0 || c == '\n') break;
      line += c;
    }
    ::close(out[0]);
    if (line.rfind("PORT ", 0) == 0) port_ = std::stoi(line.substr(5));
  }
  ~LoopbackServer() {
    if (stdin_ >= 0) ::close(stdin_);
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      int st = 0;
      while (::waitpid(pid_, &st, 0) < 0 && errno == EINTR) {
      }
    }
  }
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  // 0 when the server did not start.
  int port() const { return port_; }

 private:
  pid_t pid_ = -1;
  int stdin_ = -1;
  int port_ = 0;
};

// The loopback HTTP(S) server of the HTTP tests (tests/support/http_test_server.py).
inline std::vector<std::string> HttpTestServerArgs(std::vector<std::string> extra = {}) {
  std::vector<std::string> args{"python3", std::string(VELONAUT_SOURCE_DATA_DIR) + "/../tests/support/http_test_server.py"};
  args.insert(args.end(), extra.begin(), extra.end());
  return args;
}

}  // namespace vn::testing
