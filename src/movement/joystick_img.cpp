/*
 * Each frame the knob is placed at its rest position plus the stick deflection, once a rectangle
 * and a record have been found.
 */
#include "movement/joystick_img.h"

#include "movement/input_manager.h"
#include "platform/log.h"

namespace vn {

void JoystickImg::Start() {
  if (!rt) rt = GetComponent<RectTransform>();
  if (!rt) {
    log::Error("JoystickImg '{}' has no RectTransform, please report to Quennel", gameObject().name);
    return;
  }
  startPos = rt->localPosition();
}

void JoystickImg::Update() {
  if (!rt) return;
  // Retried every frame, so a manager published late is still picked up.
  if (!inputData && InputManager::i) inputData = InputManager::i->input;
  if (!inputData) return;
  const float up = horizontalOnly ? 0.f : inputData->analog_y * 100.f;
  rt->SetLocalPosition(startPos + Vec3(inputData->analog_x * 100.f, up, 0.f));
}

}  // namespace vn
