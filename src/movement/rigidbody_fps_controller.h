#pragma once
// The player's movement: bunny-hop and surf physics on a dynamic capsule that code only ever turns
// about the vertical axis, so the body's local frame is the player's facing (+z forward, +x right).
//
// Each frame it turns the view and samples jump; each fixed step it reads the input vector and the
// level's tuning and changes the body's velocity. In the air, every turn made between two steps is
// folded into forward speed at the end of the step: a turn of angle t multiplies horizontal speed by
// |sin t| + cos t. That fold is the whole bunny-hop.
#include <string>

#include "movement/input_data.h"
#include "movement/mouse_look.h"
#include "platform/event.h"
#include "platform/object.h"
#include "platform/physics.h"
#include "platform/ui.h"

namespace vn {

class RigidbodyFirstPersonController : public Component {
 public:
  struct MovementSettings {
    float JumpForce = 30.f;
  };
  struct AdvancedSettings {
    float groundCheckDistance = 0.01f;
    float stickToGroundHelperDistance = 0.5f;
    bool airControl = false;
    float shellOffset = 0.f;
  };

  // Tuning; the level's physics settings copy most of these every frame.
  float DonmeHizi = 100.f;
  float DonmeHizKatlayici = 1.5f;
  float dururkenHizliDon = 5.f;
  float BunnyArtisHizi = 0.f;
  float BunnysizYavaslamaHizi = 0.f;
  float YerdeMaxHiz = 8.f;
  float BunnyMaxHiz = 15.f;
  float BunnyMaxHizTap = 20.f;
  float MaxHizY = 15.f;
  float SurfMaxHiz = 25.f;
  float SurfMaxHizDikey = 5.f;
  float Don180MaxHiz = 10.f;
  float SurfSlideMaxSpeed = 0.f;
  float YerdeHizlanma = 0.1f;
  float YerdeYavaslama = 0.1f;
  float HavadaGazKesme = 0.99f;
  bool DebugMode = true;
  float sensMultiplier = 1.f;
  static float analog_bunny_mult;  // shared; the remote configuration may replace it

  MovementSettings movementSettings;
  AdvancedSettings advancedSettings;
  MouseLook mouseLook;
  Ref<GameObject> cam;

  // References.
  Ref<InputData> inputData;
  Rigidbody* m_RigidBody = nullptr;
  CapsuleCollider* m_Capsule = nullptr;

  // HUD labels.
  Ref<Text> TextSpeed, TextSpeedY, TextInputX, TextBunny, TextBunnyDelta;

  // Raised with the controller as sender.
  Event<RigidbodyFirstPersonController&> JumpEvent, GroundEvent, AirEvent;

  // Per-step state.
  bool m_IsGrounded = false;
  bool m_PreviouslyGrounded = false;
  bool m_Jumping = false;
  bool m_Jump = false;
  Vec3 m_GroundContactNormal{0, 1, 0};
  Vec3 vel{0.f}, velLocal{0.f}, velXZ{0.f};
  float ag = 0.f, mag = 0.f, mag2 = 0.f;
  float m_bunnyCarpan = 0.f;
  float _bmax = 0.f;
  float _lastjump = 0.f;
  float inputDataX = 0.f;
  float xvel = 0.f;
  bool active180 = false;
  float tap_x = 0.f, input_x = 0.f, input_y = 0.f, yy = 0.f;
  float uinput_x = 0.f;

  // Run statistics, reset by the run controller at run start.
  float max_speed = 0.f, max_carpan = 0.f, max_carpan1 = 0.f, max_carpan2 = 0.f, max_yfactor = 0.f;
  float total_force = 0.f, total_frame = 0.f, total_frame_carpan = 0.f, total_speed = 0.f, total_carpan = 0.f;
  void ResetRunStats();

  Vec3 Velocity() const { return m_RigidBody ? m_RigidBody->velocity() : Vec3(0.f); }
  bool Grounded() const { return m_IsGrounded; }
  bool Jumping() const { return m_Jumping; }
  bool Running() const { return false; }

  void Don180();
  void aktif180Sifirla(Object* gonderen, const void* veri);
  Vec2 GetInput();
  void RotateView();
  void GroundCheck();
  void StickToGroundHelper();

  void Start() override;
  void Update() override;       // the frame step
  void FixedUpdate() override;  // the physics step

 private:
  bool ProbeDown(float distance, RaycastHit& hit);
};

}  // namespace vn
