#include "session/time_manager.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdlib>

#include "platform/engine.h"
#include "platform/log.h"
#include "platform/ui.h"

namespace vn {
namespace {

constexpr int64_t kMsPerHour = 3'600'000;

// The elapsed float seconds as the clock shows them, in whole milliseconds. The float is first
// taken to seven significant decimal digits, so what the player sees is the number the float was
// meant to hold (59.9996f reads 59.99960, not 59.99959945...), then rounded half away from zero to
// the millisecond.
int64_t DisplayMilliseconds(float seconds) {
  // A countdown past its end or a clock read a hair behind its start; NaN never should happen.
  // All read as zero rather than as a garbled clock.
  if (!(seconds > 0.f)) return 0;
  // About 31 years: nothing longer can be a run, and it keeps the arithmetic below in range.
  seconds = std::min(seconds, 1e9f);

  char buf[32];
  const auto res = std::to_chars(buf, buf + sizeof buf, static_cast<double>(seconds), std::chars_format::scientific, 6);
  // d.dddddde[+-]XX: seven digits of mantissa, then the decimal exponent.
  int64_t mantissa = 0;
  const char* p = buf;
  for (; p < res.ptr && *p != 'e'; ++p)
    if (*p >= '0' && *p <= '9') mantissa = mantissa * 10 + (*p - '0');
  int exponent = 0;
  if (p < res.ptr) std::from_chars(p + 1 + (p[1] == '+'), res.ptr, exponent);

  // value = mantissa * 10^(exponent - 6) seconds, so milliseconds = mantissa * 10^(exponent - 3).
  const int shift = exponent - 3;
  if (shift >= 0) {
    for (int i = 0; i < shift; ++i) mantissa *= 10;
    return mantissa;
  }
  if (-shift >= 8) return 0;  // below half a millisecond whatever the digits
  int64_t div = 1;
  for (int i = 0; i < -shift; ++i) div *= 10;
  return (mantissa + div / 2) / div;
}

}  // namespace

std::string TimeManager::RenderTimeMS(float seconds) {
  const int64_t ms = DisplayMilliseconds(seconds);
  const int64_t minutes = ms / 60'000 % 60, secs = ms / 1000 % 60, millis = ms % 1000;
  // The choice is made on the rounded value: 3599.9996 s already shows a whole hour.
  if (ms < kMsPerHour) return fmt::format("{:02}:{:02}.{:03}", minutes, secs, millis);
  const int64_t hours = ms / kMsPerHour % 24;
  return fmt::format("{:02}:{:02}:{:02}.{:03}", hours, minutes, secs, millis);
}

std::string TimeManager::RenderTime(int seconds) {
  // A countdown that has run past its target shows zero, not "-01:-05".
  seconds = std::max(seconds, 0);
  if (seconds < 3600) return fmt::format("{:02}:{:02}", seconds / 60, seconds % 60);
  return fmt::format("{:02}:{:02}:{:02}", seconds / 3600 % 24, seconds / 60 % 60, seconds % 60);
}

float TimeManager::Now() const { return engine().time(); }

void TimeManager::Start() { StartTimer(); }

void TimeManager::Update() {
  if (running) Render();
}

void TimeManager::StartTimer() {
  running = true;
  unixTime = Now();
  Render();
}

void TimeManager::ResetTimer() {
  unixTime = Now();
  Render();
}

void TimeManager::StopTimer() {
  running = false;
  Render();
}

int TimeManager::Seconds() const { return static_cast<int>(Now() - unixTime); }

void TimeManager::Render() {
  // The fixed-step clock and the frame clock differ by up to a step, and a run may be started on
  // one and stopped on the other: the elapsed time never reads below zero.
  hudTimeFloat = std::max(Now() - unixTime, 0.f);
  hudTime = RenderTimeMS(hudTimeFloat);
  if (UITextTime) {
    UITextTime->text = hudTime;
    return;
  }
  // Once per timer: a HUD without its label is a scene fault, not something to flood the log with
  // every frame. The time is still kept for the online session.
  if (!missingTextLogged_) {
    log::Error("TimeManager '{}' has no UITextTime, please report to Quennel", gameObject().name);
    missingTextLogged_ = true;
  }
}

}  // namespace vn
