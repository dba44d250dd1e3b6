/*
 * A player entering a portal's trigger is handed to the registered PortalManager, which picks an
 * exit, shows that exit's map, moves the player there and sets a new velocity. The jump also
 * lowers the time scale, which the manager's Update then eases back to 1 over the following
 * frames. A portal needs the manager to have woken first, since Awake is what registers it.
 */
#include "movement/portals.h"

#include "movement/network_link.h"
#include "movement/rigidbody_fps_controller.h"
#include "movement/run_link.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/physics.h"
#include "platform/random.h"
#include "state/game_state.h"
#include "state/harita_bilgi.h"

namespace vn {

namespace {

// The object that stands for whatever entered: its body's object when the collider belongs to one,
// so a collider on a child still moves the whole player.
GameObject* EnteringObject(Collider& c) {
  if (Rigidbody* b = c.attachedRigidbody()) return &b->gameObject();
  return &c.gameObject();
}

}  // namespace

// ---------------------------------------------------------------- PortalManager

void PortalManager::Awake() { GameState::portalManager = this; }

// Picks an index into PortalCikis, which must not be empty; the caller checks that. A TestPortal
// within the list overrides the random pick: with 4 exits, 2 forces exit 2, while -1 or 4 leaves
// the pick random.
int PortalManager::CikisSec() {
  const int n = static_cast<int>(PortalCikis.size());
  int e = Random::Range(0, n);
  if (TestPortal >= 0 && TestPortal < n) e = TestPortal;
  return e;
}

// PortalHarita runs parallel to PortalCikis: the entry at the exit's index names its map, which is
// then searched for by object name. Returns -1 when there is no manager, no entry or no match.
int PortalManager::SurfHaritaIdxBul(int cikis) const {
  if (!gameManagerSurf || cikis < 0 || static_cast<size_t>(cikis) >= PortalHarita.size()) return -1;
  const std::string& isim = PortalHarita[cikis];
  const auto& haritalar = gameManagerSurf->SurfHaritalar;
  for (size_t k = 0; k < haritalar.size(); ++k)
    if (haritalar[k] && haritalar[k]->name == isim) return static_cast<int>(k);
  return -1;
}

// Without a collider, the player remembered from an earlier entry is used. The entry velocity is
// read before the move and serves only the log.
void PortalManager::Olay_PortalGirildi(Object*, Collider* collider) {
  GameObject* girdi = collider ? EnteringObject(*collider) : playerCollided.get();
  Rigidbody* body = girdi ? girdi->GetComponent<Rigidbody>() : nullptr;
  if (!body && GameState::playerRigidBody) body = GameState::playerRigidBody->m_RigidBody;
  const Vec3 v0 = body ? body->velocity() : Vec3(0.f);
  log::Info("Olay_PortalGirildi velocity.z: {}", v0.z);

  if (PortalCikis.empty()) {
    log::Error("PortalManager '{}' has no exits (PortalCikis), please report to Quennel", gameObject().name);
    return;
  }
  const int e = CikisSec();

  if (RunLink::i) {
    RunLink::i->SurfSkyboxAyarla(0);
    RunLink::i->SurfSkyboxAyarla(-1);
  }

  // Exactly the exit's map is shown. An exit without a known map leaves the maps as they are rather
  // than throwing the player into a level with nothing visible.
  if (!gameManagerSurf) {
    log::Error("PortalManager '{}' has no gameManagerSurf, please report to Quennel", gameObject().name);
  } else if (const int harita = SurfHaritaIdxBul(e); harita < 0) {
    log::Error("PortalManager: exit {} leads to surf map '{}', which is not in SurfHaritalar, please report to Quennel",
               e, static_cast<size_t>(e) < PortalHarita.size() ? PortalHarita[e] : std::string());
  } else {
    const auto& haritalar = gameManagerSurf->SurfHaritalar;
    for (size_t k = 0; k < haritalar.size(); ++k)
      if (haritalar[k]) haritalar[k]->SetActive(static_cast<int>(k) == harita);
  }

  if (collider) playerCollided = girdi;
  const Ref<GameObject>& cikis = PortalCikis[e];
  if (!cikis) {
    log::Error("PortalManager: exit {} is not set, please report to Quennel", e);
    return;
  }
  const Transform& ct = cikis->transform();
  if (playerCollided) playerCollided->transform().SetPositionAndRotation(ct.position(), ct.rotation());

  log::Info("player velocity: {} {} {}", v0.x, v0.y, v0.z);
  Time::SetTimeScale(kSlowMoBaslangic);
  log::Info("slow mo basla");
  if (body) {
    // The exit's facing sets the whole velocity, so entry speed and direction don't carry over.
    const Vec3 v = ct.forward() * kCikisHizi;
    body->SetVelocity(v);
    log::Info("player velocity after portal: {} {} {}", v.x, v.y, v.z);
  }

  GameState::mapIdx = -1;
  if (RemotePlayersLink::i) RemotePlayersLink::i->MapChanged();
}

// Raises any time scale below 1, whoever lowered it, except during a pause. At scale 0.5 with a
// deltaTime of 0.01, the next value is 0.51.
void PortalManager::Update() {
  const float ts = Time::timeScale();
  if (ts >= 1.f || GameState::Paused) return;
  const float next = Lerp(ts, 1.f, 2.f * Time::deltaTime());
  // The steps shrink as the scale nears 1 and might never reach it, so the last stretch is
  // skipped.
  if (next > 0.95f) {
    Time::SetTimeScale(1.f);
    log::Info("slow mo bitti");
    return;
  }
  Time::SetTimeScale(next);
}

// ---------------------------------------------------------------- Portal

void Portal::OnTriggerEnter(Collider& other) {
  if (!EnteringObject(other)->CompareTag("Player") && !other.gameObject().CompareTag("Player")) return;
  log::Info("Player portal girdi");
  if (!GameState::portalManager) {
    log::Error("Portal '{}': no PortalManager in the level, please report to Quennel", gameObject().name);
    return;
  }
  GameState::portalManager->Olay_PortalGirildi(nullptr, &other);
}

}  // namespace vn
