#include "movement/wall_count_down.h"

#include <string>

#include "platform/log.h"
#include "platform/animation.h"
#include "platform/ui.h"

namespace vn {

void WallCountDown::Start() {
  // The wall stands closed until the count is over, whatever the scene left its animator at.
  if (anim) anim->SetEnabled(false);
  Show();
  InvokeRepeating("GeriSay", 1.f, 1.f, [this] { Tick(); });
}

void WallCountDown::Show() {
  if (txtWallCountDown) txtWallCountDown->text = std::to_string(CountDown);
}

void WallCountDown::Tick() {
  CountDown -= 1;
  Show();
  if (CountDown > 0) return;
  // Also stops a wall the designer set to 0 or below: it opens on the first tick.
  if (anim) {
    anim->SetEnabled(true);
    anim->Play(anim->currentState(), 0, 0.f);
  } else
    log::Error("WallCountDown '{}' has no animator, please report to Quennel", gameObject().name);
  CancelInvoke("GeriSay");
}

}  // namespace vn
