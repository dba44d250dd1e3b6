#pragma once
// Traps that any player in the room can spring for everyone. A trigger never moves its trap locally:
// it asks the game server, and the trap runs on every client (the sender's included) when the
// server announces it back, so all players see it at the same moment.
#include <vector>

#include "platform/object.h"

namespace vn {

class Animator;

// The moving part. Still (animator off) until the server announces it.
class Trap : public Component {
 public:
  Ref<Animator> anim;

  void Start() override;
  // Switches the animator on and plays its current state from the beginning.
  void Oynat();
};

// The volume or pad that springs a trap.
class TrapTrigger : public Component {
 public:
  Ref<Animator> anim;
  Ref<Trap> trap;
  // Index of `trap` in TrapManager::ListTraps; looked up when the trigger starts.
  int TrapIdx = -1;
  // Activation guard: set for 10 seconds after each activation, so one trigger asks at most once
  // per 10 seconds however often it is touched.
  bool aktiflesetirmeKoruma = false;

  static constexpr float kKorumaSuresi = 10.f;

  void Start() override;
  void OnTriggerEnter(Collider& other) override;
  void OnCollisionEnter(const Collision& c) override;

  void ActivateTrapTrigger();
  void Oynat();
};

class TrapManager : public Component {
 public:
  static inline Ref<TrapManager> i;

  // Entry k of the triggers springs entry k of the traps; both lists have the same length.
  std::vector<Ref<Trap>> ListTraps;
  std::vector<Ref<TrapTrigger>> ListTrapsTriggers;

  void Awake() override;
  // The server announced trap `trapIdx` (the online session calls this for every "trap" event).
  void OnNetworkTrap(int trapIdx);
};

}  // namespace vn
