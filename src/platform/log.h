#pragma once
// The engine log. Game code logs short phrases; tests capture what was logged and assert on it.
#include <fmt/format.h>

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace vn::log {

enum class Level { Debug = 0, Info = 1, Warning = 2, Error = 3, Off = 4 };

void Write(Level level, std::string_view message);
void SetConsoleLevel(Level level);
std::string_view LevelName(Level level);

template <class... A>
void Debug(fmt::format_string<A...> f, A&&... a) { Write(Level::Debug, fmt::format(f, std::forward<A>(a)...)); }
template <class... A>
void Info(fmt::format_string<A...> f, A&&... a) { Write(Level::Info, fmt::format(f, std::forward<A>(a)...)); }
template <class... A>
void Warning(fmt::format_string<A...> f, A&&... a) { Write(Level::Warning, fmt::format(f, std::forward<A>(a)...)); }
template <class... A>
void Error(fmt::format_string<A...> f, A&&... a) { Write(Level::Error, fmt::format(f, std::forward<A>(a)...)); }

struct Entry {
  Level level;
  std::string text;
};

// While alive, records every line written from any thread. Captures nest; each sees all lines.
class Capture {
 public:
  Capture();
  ~Capture();
  Capture(const Capture&) = delete;
  Capture& operator=(const Capture&) = delete;

  std::vector<Entry> Entries() const;
  // True when some line at `level` or above contains `needle`.
  bool Contains(std::string_view needle, Level level = Level::Debug) const;
  size_t Count(std::string_view needle) const;
  void Clear();

 private:
  friend void Write(Level, std::string_view);
  mutable std::mutex mu_;
  std::vector<Entry> entries_;
};

}  // namespace vn::log
