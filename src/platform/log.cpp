/*
 * Hands every written line to the captures alive at that moment and, if its level passes, to the
 * console. One shared record, built on first use, holds the console logger, its threshold and the
 * capture list under one mutex. Captures join that list when constructed and leave it when
 * destroyed, while their readers take only the capture's own mutex.
 */
#include "platform/log.h"

#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

#include <algorithm>

namespace vn::log {
namespace {

struct Sinks {
  std::mutex mu;
  std::vector<Capture*> captures;
  std::shared_ptr<spdlog::logger> console;
  Level consoleLevel = Level::Info;

  Sinks() {
    console = spdlog::stderr_color_mt("velonaut");
    console->set_pattern("%H:%M:%S.%e %^%l%$ %v");
    // The logger itself lets everything through, which leaves consoleLevel as the threshold that
    // Write applies.
    console->set_level(spdlog::level::trace);
  }
};

Sinks& sinks() {
  static Sinks s;
  return s;
}

spdlog::level::level_enum ToSpd(Level l) {
  switch (l) {
    case Level::Debug: return spdlog::level::debug;
    case Level::Info: return spdlog::level::info;
    case Level::Warning: return spdlog::level::warn;
    case Level::Error: return spdlog::level::err;
    case Level::Off: return spdlog::level::off;
  }
  return spdlog::level::info;
}

}  // namespace

std::string_view LevelName(Level level) {
  switch (level) {
    case Level::Debug: return "debug";
    case Level::Info: return "info";
    case Level::Warning: return "warning";
    case Level::Error: return "error";
    case Level::Off: return "off";
  }
  return "?";
}

void Write(Level level, std::string_view message) {
  auto& s = sinks();
  std::lock_guard lock(s.mu);
  for (Capture* c : s.captures) {
    // Lock order is the shared mutex first, then the capture's; taking them the other way round
    // could deadlock.
    std::lock_guard cl(c->mu_);
    c->entries_.push_back({level, std::string(message)});
  }
  // Off ranks above Error and would pass the threshold, so it is excluded here; captures still
  // record such a line.
  if (level >= s.consoleLevel && level != Level::Off) s.console->log(ToSpd(level), "{}", message);
}

void SetConsoleLevel(Level level) {
  auto& s = sinks();
  std::lock_guard lock(s.mu);
  s.consoleLevel = level;
}

Capture::Capture() {
  auto& s = sinks();
  std::lock_guard lock(s.mu);
  s.captures.push_back(this);
}

Capture::~Capture() {
  auto& s = sinks();
  // Waits for a Write in progress, so no writer still holds this pointer once the capture is gone.
  std::lock_guard lock(s.mu);
  s.captures.erase(std::remove(s.captures.begin(), s.captures.end(), this), s.captures.end());
}

std::vector<Entry> Capture::Entries() const {
  std::lock_guard lock(mu_);
  return entries_;
}

bool Capture::Contains(std::string_view needle, Level level) const {
  std::lock_guard lock(mu_);
  return std::any_of(entries_.begin(), entries_.end(), [&](const Entry& e) {
    return e.level >= level && e.text.find(needle) != std::string::npos;
  });
}

size_t Capture::Count(std::string_view needle) const {
  std::lock_guard lock(mu_);
  return static_cast<size_t>(std::count_if(entries_.begin(), entries_.end(), [&](const Entry& e) {
    return e.text.find(needle) != std::string::npos;
  }));
}

void Capture::Clear() {
  std::lock_guard lock(mu_);
  entries_.clear();
}

}  // namespace vn::log
