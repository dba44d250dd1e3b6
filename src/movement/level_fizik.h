#pragma once
// Per-level physics: the map's tuning values and the component that pushes them into the movement
// controller every frame, so each map keeps its own movement feel whatever else writes the tuning.
//
// Scene documents put both on the level's physics object:
//   { "name": "LevelPhysics", "components": [
//       { "type": "LevelFizikConfig", "BunnyMaxHiz": 16, "Gravity": 13.5, "SurfModeFizik": true },
//       { "type": "LevelFizik", "levelFizik": "LevelPhysics" } ] }
#include "platform/object.h"

namespace vn {

class RigidbodyFirstPersonController;
class Rigidbody;

// One level's movement tuning. Designer data only; the defaults are the stock map's.
class LevelFizikConfig : public Component {
 public:
  bool SurfModeAnim = false;
  bool SurfModeFizik = false;
  float BunnyMaxHiz = 14.f;
  float SurfMaxHiz = 16.f;
  float BunnyMaxHizTap = 20.f;
  float SurfSlideMaxSpeed = 14.f;
  float BunnyArtisHizi = 80.f;
  float BunnysizYavaslamaHizi = 55.f;
  float HavadaGazKesme = 0.99f;
  float JumpForce = 45.f;
  float Gravity = 9.8f;
  float YerdeMaxHiz = 8.f;
  float MaxHizY = 15.f;
  float SurfMaxHizDikey = 16.f;
  float Don180MaxHiz = 8.f;
  float YerdeHizlanma = 0.1f;
  float YerdeYavaslama = 0.1f;
};

class LevelFizik : public Component {
 public:
  // While set, the movement controller applies neither its vertical speed cap nor its surf vertical
  // cap. Set by a jump pad that launches past the cap; cleared when a pad starts and by the scoring
  // collider.
  static bool MaxHizYDisabled;

  Ref<LevelFizikConfig> levelFizik;  // designer: this level's settings
  Ref<RigidbodyFirstPersonController> player;
  Ref<Rigidbody> rb;

  void Start() override;
  void Update() override;

 private:
  // Follows the controller registered in GameState. The level's objects may start before the
  // player has registered (or the player may be respawned), so this runs every frame.
  void ResolvePlayer();
  void Apply(const LevelFizikConfig& c);
};

}  // namespace vn
