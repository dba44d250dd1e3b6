#pragma once
// Traps that any player in the room can spring for everyone. Online, a trigger never moves its trap
// locally: it asks the game server, and the trap runs on every client (the sender's included) when
// the server announces it back, so all players see it at the same moment. With no live session the
// trigger springs its trap at once, so a death run played alone still has traps that move.
#include <array>
#include <vector>

#include "platform/object.h"
#include "platform/registry.h"

namespace vn {

class Animator;
class Rigidbody;

// What a trap's moving parts do to the player they hit. Kill: every solid part is a death floor
// (tag "zemin"), touching it ends the run. Push: a part in motion throws the player away from
// itself. Solid: the parts only move and the physics does the rest (a floor that drops away).
enum class TrapEffect { Kill, Push, Solid };
template <>
struct EnumNames<TrapEffect> {
  static constexpr std::array names{"Kill", "Push", "Solid"};
};

// The moving part. Still (animator off) until it is sprung. Its parts are the solid colliders on
// and below the animator's object.
class Trap : public Component {
 public:
  Ref<Animator> anim;
  TrapEffect effect = TrapEffect::Kill;
  // Push: velocity change (m/s) away from the part, with a third of it upward.
  float pushForce = 14.f;

  void Start() override;
  // Switches the animator on and plays its current state from the beginning.
  void Oynat();
  // The trap is playing its clip (sprung and not yet at its end).
  bool Moving() const;
  // A part of this trap met `body`; throws it when the trap pushes and is moving.
  void Hit(Rigidbody& body, const Collider& part);
};

// Put on each solid part of a trap when the trap starts: hands the part's contacts to its trap and
// tells the renderer that the part is dangerous.
class TrapPart : public Component {
 public:
  Ref<Trap> trap;
  void OnCollisionEnter(const Collision& c) override;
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

 private:
  void SpringHere();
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
