#pragma once
// First-person head bob: a stride sway while walking on the ground and a short dip on landing.
// The shapes are designer data; the defaults give a gentle walk.
#include <string>
#include <vector>

#include "platform/object.h"
#include "platform/registry.h"

namespace vn {

class Camera;
class RigidbodyFirstPersonController;

struct CurveKey {
  float time = 0.f;
  float value = 0.f;
};

// A smooth curve through keys (cubic through each key, slopes from the neighbours). Outside the
// keys it holds the end values.
float EvaluateCurve(const std::vector<CurveKey>& keys, float t);

// Sways the camera along a looping curve as the player covers ground: one horizontal swing per
// stride pair, `verticalToHorizontalRatio` vertical bobs per swing.
struct StrideBob {
  float horizontalBobRange = 0.04f;
  float verticalBobRange = 0.06f;
  std::vector<CurveKey> bobCurve{{0.f, 0.f}, {0.5f, 1.f}, {1.f, 0.f}, {1.5f, -1.f}, {2.f, 0.f}};
  float verticalToHorizontalRatio = 2.f;

  // Records the camera's rest position and the distance of one curve unit.
  void Setup(const Transform& camera, float strideInterval);
  // The camera's local position for moving at `speed` for `dt` seconds.
  Vec3 DoHeadBob(float speed, float dt);

  Vec3 origin{0.f};
  float cycleX = 0.f, cycleY = 0.f;
  float baseInterval = 1.f;
};

// Dips the camera by `bobAmount` over `bobDuration` and brings it back over the same time.
struct LandingDip {
  float bobDuration = 0.15f;
  float bobAmount = 0.08f;

  void Start() { elapsed = 0.f; }
  void Advance(float dt);
  float Offset() const;
  bool active() const { return elapsed >= 0.f; }

  float elapsed = -1.f;  // seconds into the dip; below 0 when none is running
};

class HeadBob : public Component {
 public:
  // Designer fields.
  Ref<vn::Camera> Camera;
  Ref<RigidbodyFirstPersonController> rigidbodyFirstPersonController;  // the registered player when empty
  float StrideInterval = 4.f;  // metres per curve unit of the stride bob
  StrideBob motionBob;
  LandingDip jumpAndLandingBob;

  bool m_PreviouslyGrounded = false;
  Vec3 m_OriginalCameraPosition{0.f};

  void Start() override;
  void Update() override;
};

namespace detail {
// A key is written [time, value].
template <>
struct FieldCodec<CurveKey> {
  static constexpr const char* kind = "[time, value]";
  static std::string Set(CurveKey& m, const json& j, RefResolver*, const std::string&) {
    if (!j.is_array() || j.size() != 2 || !j[0].is_number() || !j[1].is_number()) return "expected [time, value]";
    m = CurveKey{j[0].get<float>(), j[1].get<float>()};
    return {};
  }
  static json Get(const CurveKey& m) { return json::array({m.time, m.value}); }
};
}  // namespace detail

}  // namespace vn
