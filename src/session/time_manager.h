#pragma once
// The run timer: the HUD clock of the run in progress. The run controller resets and starts it at
// every run start and stops it at every fall and completion; the online session sends the last
// rendered time (`hudTime`, `hudTimeFloat`) with a finished run, so those stay readable after the
// timer object and its scene are gone.
#include <string>

#include "platform/object.h"

namespace vn {

class Text;

class TimeManager : public Component {
 public:
  // The HUD label the timer writes to.
  Ref<Text> UITextTime;
  // While set, every frame renders the elapsed time.
  bool running = false;
  // Engine time (scaled seconds since start-up, not a calendar time) of the last start or reset.
  float unixTime = 0.f;

  // The last rendered time text and elapsed seconds; kept across scenes until a timer renders again.
  static inline std::string hudTime;
  static inline float hudTimeFloat = 0.f;

  void Start() override;
  void Update() override;

  void StartTimer();
  // Back to zero without touching `running`.
  void ResetTimer();
  void StopTimer();
  // Whole seconds since the last start or reset, from the clock rather than the HUD: it keeps
  // growing after StopTimer, so callers read it in the frame in which they stopped the timer.
  int Seconds() const;

  // "mm:ss.fff" below an hour, "hh:mm:ss.fff" from an hour on (the hours wrap at a day).
  static std::string RenderTimeMS(float seconds);
  // "mm:ss" below an hour, "hh:mm:ss" from an hour on (the hours wrap at a day). Also used by the
  // case booster text and the lucky wheel countdown.
  static std::string RenderTime(int seconds);

 private:
  float Now() const;
  void Render();
  bool missingTextLogged_ = false;
};

}  // namespace vn
