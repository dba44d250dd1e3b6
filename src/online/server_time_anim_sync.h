#pragma once
// Keeps a looping level animation (a moving platform, a rotating obstacle) at the phase the server
// clock gives it, so that every player of a room sees it in the same place. The in-level session
// resyncs every syncer after each server time it receives, and the run controller after a fall,
// both through AnimSyncLink::SyncAnims, which the first syncer of a level fills.
//
// Scene document: { "type": "ServerTimeAnimSync", "anim": "Platform" }  (its own Animator when empty)
#include <optional>

#include "platform/object.h"

namespace vn {

class Animator;

class ServerTimeAnimSync : public Component {
 public:
  Ref<Animator> anim;     // designer; the object's own animator when left empty
  double serverTime = 0;  // copy of GameState::ServerTime
  float elapsed = 0.f;    // seconds since that server time arrived

  void Awake() override;
  void OnDestroy() override;
  void Update() override;

  // Restarts the animator's current state at the phase of the server clock.
  void SyncAnim();

  // The normalised time (0..1) of a loop of `length` seconds at `frameRate` frames a second,
  // `elapsed` seconds after the server said its clock read `serverTime` seconds; nullopt for a clip
  // or clock that cannot be used (not finite, no length).
  static std::optional<float> Phase(double serverTime, double elapsed, double frameRate, double length);

  // SyncAnim on every active syncer. Before any server time has arrived (offline) nothing moves:
  // there is no clock to align to, and a level played alone keeps its own timing.
  static void SyncAll();
};

}  // namespace vn
