#include "movement/level_fizik.h"

#include "movement/rigidbody_fps_controller.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/physics.h"
#include "state/game_state.h"

namespace vn {

bool LevelFizik::MaxHizYDisabled = false;

void LevelFizik::ResolvePlayer() {
  RigidbodyFirstPersonController* registered = GameState::playerRigidBody.get();
  if (player.get() == registered && (!registered || rb)) return;
  player = registered;
  rb = registered ? registered->m_RigidBody : nullptr;
}

void LevelFizik::Start() {
  ResolvePlayer();
  // Apply at once when the player is already there, so the level's first physics step runs with the
  // level's values rather than the controller's own. A missing config is reported by the frame step.
  if (levelFizik && player) Apply(*levelFizik);
}

void LevelFizik::Update() {
  GameState::b_SurfModeFizik = false;
  GameState::b_SurfModeAnim = false;
  if (!levelFizik) {
    log::Error("levelFizik == null {}", engine().scenes().ActiveSceneName());
    return;
  }
  ResolvePlayer();
  Apply(*levelFizik);
}

void LevelFizik::Apply(const LevelFizikConfig& c) {
  if (RigidbodyFirstPersonController* p = player.get()) {
    p->BunnyMaxHiz = c.BunnyMaxHiz;
    p->SurfMaxHiz = c.SurfMaxHiz;
    p->BunnyMaxHizTap = c.BunnyMaxHizTap;
    p->SurfSlideMaxSpeed = c.SurfSlideMaxSpeed;
    p->BunnyArtisHizi = c.BunnyArtisHizi;
    p->BunnysizYavaslamaHizi = c.BunnysizYavaslamaHizi;
    p->HavadaGazKesme = c.HavadaGazKesme;
    p->movementSettings.JumpForce = c.JumpForce;
    p->YerdeMaxHiz = c.YerdeMaxHiz;
    p->MaxHizY = c.MaxHizY;
    p->SurfMaxHizDikey = c.SurfMaxHizDikey;
    p->Don180MaxHiz = c.Don180MaxHiz;
    p->YerdeHizlanma = c.YerdeHizlanma;
    p->YerdeYavaslama = c.YerdeYavaslama;
  }
  engine().physics().SetGravity(Vec3(0.f, -c.Gravity, 0.f));
  GameState::b_SurfModeAnim = c.SurfModeAnim;
  GameState::b_SurfModeFizik = c.SurfModeFizik;
}

}  // namespace vn
