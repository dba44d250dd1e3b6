#pragma once
// What the run controller needs of neighbours that live in other layers or are written later: the
// telemetry clients, the held-item display, the case booster, the in-level hints and options and
// the online session's animation resync. Each real manager derives from
// its link (or fills its slot) and registers itself; while a link is empty the run controller skips
// the step, so a level runs offline, without telemetry and without those panels.
#include <functional>
#include <map>
#include <string>

#include "platform/object.h"

namespace vn {

// The analytics client of the level (map-enter and map-playing events).
class AnalyticsLink : public Component {
 public:
  static inline Ref<AnalyticsLink> i;
  virtual void SendMapEnter() = 0;
  virtual void SendMapPlaying() = 0;
};

// The engine's analytics service: a named event with a string-keyed record. Unset: events are dropped.
struct AnalyticsService {
  static inline std::function<void(const std::string& name, const std::map<std::string, std::string>& record)>
      CustomEvent;
};

// The statistics socket's end-of-run report.
class SocketStatsLink : public Component {
 public:
  static inline Ref<SocketStatsLink> i;
  // `complete` is "yes" for a finished run and "no" for a fall.
  virtual void AnalyticsPlayerDustu(int score, int seconds, const std::string& lastPlane,
                                    const std::string& complete) = 0;
};

// The held-item display on the player (found on the player object at start-up).
class KnifeLink : public Component {
 public:
  // Re-reads the equipped item and shows it.
  virtual void Yenile() = 0;
};

// The case booster's accrual target: seconds of play that earn one booster case.
struct BoostCaseLink {
  static constexpr int BoostCaseTimerTarget = 1200;
};

// The in-level hint pages. While none is registered the hints count as done.
class TutorialHintLink : public Component {
 public:
  static inline Ref<TutorialHintLink> i;
  virtual bool HintShown() const = 0;
};

// The in-level options panel. Showing, it keeps the player frozen; a new run closes it.
class OptionsInGameLink : public Component {
 public:
  static inline Ref<OptionsInGameLink> i;
  virtual bool IsShowing() const = 0;
  virtual void Hide() = 0;
};

// The online session's resynchronisation of looping level animations. Unset offline.
struct AnimSyncLink {
  static inline std::function<void()> SyncAnims;
};

}  // namespace vn
