#pragma once
// Waiting routines as C++20 coroutines:
//
//   Routine Blink(Light& l) {
//     for (;;) { l.on = !l.on; co_await WaitSeconds{0.5f}; }
//   }
//   StartRoutine(Blink(light));
//
// A routine runs at once up to its first wait. The engine resumes it in the frame phase its wait
// names (see Engine::Frame) and drops it when its component is destroyed or deactivated.
#include <coroutine>
#include <cstdint>
#include <exception>
#include <functional>
#include <utility>

namespace vn {

using RoutineId = uint64_t;

enum class WaitKind {
  None,        // running, or not started
  NextFrame,   // resume in the next frame, after timers
  Seconds,     // scaled game time
  Realtime,    // unscaled time
  FixedStep,   // after the next physics step
  EndOfFrame,  // after LateUpdate of this frame
  Until,       // each frame, after timers, until the condition holds
};

class Routine {
 public:
  struct promise_type {
    WaitKind wait = WaitKind::None;
    double until = 0.0;                 // Seconds / Realtime deadline
    std::function<bool()> condition;    // Until
    uint64_t frameArmed = 0;            // frame in which the wait began
    bool finished = false;
    std::exception_ptr error;

    Routine get_return_object() { return Routine(std::coroutine_handle<promise_type>::from_promise(*this)); }
    std::suspend_always initial_suspend() noexcept { return {}; }
    std::suspend_always final_suspend() noexcept {
      finished = true;
      return {};
    }
    void return_void() {}
    void unhandled_exception() { error = std::current_exception(); }
  };
  using Handle = std::coroutine_handle<promise_type>;

  Routine() = default;
  explicit Routine(Handle h) : h_(h) {}
  Routine(Routine&& o) noexcept : h_(std::exchange(o.h_, {})) {}
  Routine& operator=(Routine&& o) noexcept {
    if (this != &o) {
      if (h_) h_.destroy();
      h_ = std::exchange(o.h_, {});
    }
    return *this;
  }
  Routine(const Routine&) = delete;
  Routine& operator=(const Routine&) = delete;
  ~Routine() {
    if (h_) h_.destroy();
  }

  Handle Release() { return std::exchange(h_, {}); }
  explicit operator bool() const { return static_cast<bool>(h_); }

 private:
  Handle h_;
};

namespace detail {
// Current frame number and clocks, read by the awaitables when they arm.
uint64_t RoutineFrame();
double RoutineScaledTime();
double RoutineRealTime();
}  // namespace detail

struct NextFrame {
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h) const noexcept {
    h.promise().wait = WaitKind::NextFrame;
    h.promise().frameArmed = detail::RoutineFrame();
  }
  void await_resume() const noexcept {}
};

struct WaitSeconds {
  float seconds;
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h) const noexcept {
    h.promise().wait = WaitKind::Seconds;
    h.promise().until = detail::RoutineScaledTime() + seconds;
    h.promise().frameArmed = detail::RoutineFrame();
  }
  void await_resume() const noexcept {}
};

struct WaitRealtime {
  float seconds;
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h) const noexcept {
    h.promise().wait = WaitKind::Realtime;
    h.promise().until = detail::RoutineRealTime() + seconds;
    h.promise().frameArmed = detail::RoutineFrame();
  }
  void await_resume() const noexcept {}
};

struct WaitFixedStep {
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h) const noexcept {
    h.promise().wait = WaitKind::FixedStep;
    h.promise().frameArmed = detail::RoutineFrame();
  }
  void await_resume() const noexcept {}
};

struct WaitEndOfFrame {
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h) const noexcept {
    h.promise().wait = WaitKind::EndOfFrame;
    h.promise().frameArmed = detail::RoutineFrame();
  }
  void await_resume() const noexcept {}
};

struct WaitUntil {
  std::function<bool()> condition;
  bool await_ready() const { return condition(); }
  void await_suspend(Routine::Handle h) {
    h.promise().wait = WaitKind::Until;
    h.promise().condition = std::move(condition);
    h.promise().frameArmed = detail::RoutineFrame();
  }
  void await_resume() const noexcept {}
};

}  // namespace vn
