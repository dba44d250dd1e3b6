#pragma once
// What level objects need of the level's run controller and its run timer, which live in the session
// layer above this one. The run controller derives from RunLink and puts itself in `i` when it
// starts; while no run controller is there (a map scene played without its shell) `i` is empty and
// callers use the fall-backs noted at each call.
#include "platform/object.h"

namespace vn {

class RunLink : public Component {
 public:
  static inline Ref<RunLink> i;

  // Engine time (seconds since start-up) at which the run timer was last started or reset.
  virtual float TimerStartTime() const = 0;
  // The surf maps' sky routine, asked with a surf map index or -1.
  virtual void SurfSkyboxAyarla(int mapIdx) = 0;
};

}  // namespace vn
