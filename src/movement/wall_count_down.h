#pragma once
// A wall that counts down whole seconds on its label and then plays its animation (opens).
#include "platform/object.h"

namespace vn {

class Animator;
class Text;

class WallCountDown : public Component {
 public:
  int CountDown = 0;
  Ref<Text> txtWallCountDown;
  Ref<Animator> anim;

  void Start() override;

 private:
  void Tick();
  void Show();
};

}  // namespace vn
