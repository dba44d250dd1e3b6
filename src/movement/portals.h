#pragma once
// Portals of the surf maps: entering one sends the player to a randomly chosen exit, switches the
// visible surf map to the one that exit belongs to, and starts a short slow motion that wears off.
#include <string>
#include <vector>

#include "platform/object.h"

namespace vn {

class Collider;
class HaritaBilgi;

class PortalManager : public Component {
 public:
  // When 0 or more and a valid exit index, every portal leads to that exit (map testing).
  int TestPortal = -1;
  // The surf mode manager's map list: its SurfHaritalar are the map roots the portals switch between.
  Ref<HaritaBilgi> gameManagerSurf;
  // Per exit: the name of the surf map root it belongs to.
  std::vector<std::string> PortalHarita;
  // Per exit: where the player comes out, facing the way it will be thrown.
  std::vector<Ref<GameObject>> PortalCikis;
  // The last object that entered a portal.
  Ref<GameObject> playerCollided;

  // Slow motion starts here and wears off toward 1.
  static constexpr float kSlowMoBaslangic = 0.3f;
  // Speed along the exit's forward direction when the player comes out.
  static constexpr float kCikisHizi = 15.f;

  void Awake() override;
  void Update() override;

  // A portal was entered by `collider` (may be null: then the last entered object is moved).
  void Olay_PortalGirildi(Object* gonderen, Collider* collider);
  // The exit a portal sends the player to: drawn at random unless TestPortal picks one.
  int CikisSec();
  // Index into gameManagerSurf's SurfHaritalar of the map that exit `cikis` belongs to (the root
  // named PortalHarita[cikis]), or -1 when there is none.
  int SurfHaritaIdxBul(int cikis) const;
};

// A portal's trigger volume.
class Portal : public Component {
 public:
  void OnTriggerEnter(Collider& other) override;
};

}  // namespace vn
