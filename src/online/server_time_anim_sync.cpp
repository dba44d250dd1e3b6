/*
 * Starts looping animations at the point that the server clock dictates, so equal server times
 * give equal poses. The first component to wake installs SyncAll in a shared hook; calling the
 * hook runs SyncAnim on the components found, which gets its start point from Phase. GameState
 * must hold a server time above 0 first, or SyncAll does nothing.
 */
#include "online/server_time_anim_sync.h"

#include <cmath>

#include "platform/engine.h"
#include "platform/log.h"
#include "platform/render.h"
#include "session/run_links.h"
#include "state/game_state.h"

namespace vn {

void ServerTimeAnimSync::Awake() {
  if (!anim) anim = GetComponent<Animator>();
  if (!AnimSyncLink::SyncAnims) AnimSyncLink::SyncAnims = &ServerTimeAnimSync::SyncAll;
}

void ServerTimeAnimSync::OnDestroy() {
  // The last syncer of the level takes the hook with it.
  for (ServerTimeAnimSync* s : engine().FindObjectsOfType<ServerTimeAnimSync>(true))
    if (s != this) return;
  // target() gives null when the hook holds another kind of callable, so a hook installed by other
  // code is left in place.
  if (auto* f = AnimSyncLink::SyncAnims.target<void (*)()>(); f && *f == &ServerTimeAnimSync::SyncAll)
    AnimSyncLink::SyncAnims = nullptr;
}

void ServerTimeAnimSync::Update() {
  serverTime = GameState::ServerTime;
  elapsed = engine().time() - GameState::ServerTimeChecked;
}

std::optional<float> ServerTimeAnimSync::Phase(double serverTime, double elapsed, double frameRate, double length) {
  const double loop = frameRate * length;  // frames in one loop
  if (!std::isfinite(serverTime) || !std::isfinite(elapsed) || !std::isfinite(loop) || loop <= 0.0) return std::nullopt;
  // With server time 100, elapsed 2.5, 30 frames per second and length 4, loop is 120 and 3075
  // frames leave 75, so the phase is 0.625.
  double frames = std::fmod((serverTime + elapsed) * frameRate, loop);
  if (frames < 0.0) frames += loop;  // a clock before its epoch still lands inside the loop
  const double t = frames / loop;
  // A tiny negative remainder plus loop can round to loop itself; that 1.0 becomes 0.0, the same
  // point of the cycle.
  return static_cast<float>(t < 1.0 ? t : 0.0);
}

void ServerTimeAnimSync::SyncAnim() {
  elapsed = engine().time() - GameState::ServerTimeChecked;
  Animator* a = anim.get();
  if (!a) {
    log::Warning("ServerTimeAnimSync on '{}' has no animator", gameObject().name);
    return;
  }
  if (a->clips.empty()) {
    log::Warning("ServerTimeAnimSync on '{}': its animator has no clip", gameObject().name);
    return;
  }
  const AnimationClip& clip = a->clips.front();
  const std::optional<float> t = Phase(GameState::ServerTime, elapsed, clip.frameRate, clip.length);
  if (!t) {
    log::Error("ServerTimeAnimSync on '{}': server time {} cannot place clip '{}'", gameObject().name,
               GameState::ServerTime, clip.name);
    return;
  }
  const std::string state = a->currentState().empty() ? a->defaultState : a->currentState();
  a->Play(state, 0, *t);
}

void ServerTimeAnimSync::SyncAll() {
  if (GameState::ServerTime <= 0.0) return;
  Engine* e = Engine::TryCurrent();
  if (!e) return;
  for (ServerTimeAnimSync* s : e->FindObjectsOfType<ServerTimeAnimSync>()) s->SyncAnim();
}

}  // namespace vn
