#include "movement/traps.h"

#include "movement/network_link.h"
#include "persistence/prefs.h"
#include "platform/animation.h"
#include "platform/log.h"
#include "platform/physics.h"

namespace vn {

namespace {

// Traps start still: their animators run only once the server says so.
Ref<Animator> TakeAnimator(Component& owner, const Ref<Animator>& designerSet, const char* kind) {
  Animator* a = owner.GetComponent<Animator>();
  if (!a) a = designerSet.get();
  if (!a) {
    log::Error("{} '{}' has no Animator, please report to Quennel", kind, owner.gameObject().name);
    return {};
  }
  a->SetEnabled(false);
  return a;
}

void Restart(const Ref<Animator>& anim) {
  if (!anim) return;
  anim->SetEnabled(true);
  // A second announcement while the trap still moves starts it over, so every client ends in step.
  anim->Play(anim->currentState(), 0, 0.f);
}

}  // namespace

// ---------------------------------------------------------------- Trap

void Trap::Start() {
  anim = TakeAnimator(*this, anim, "Trap");
  if (!anim) return;
  // Every solid collider the animator moves is a part of this trap.
  std::vector<Transform*> stack{&anim->transform()};
  while (!stack.empty()) {
    Transform* t = stack.back();
    stack.pop_back();
    for (Transform* ch : t->children()) stack.push_back(ch);
    GameObject& go = t->gameObject();
    bool solid = false;
    for (Collider* c : go.GetComponents<Collider>()) solid |= !c->isTrigger;
    if (!solid || go.CompareTag("Player")) continue;
    if (effect == TrapEffect::Kill) go.tag = "zemin";
    TrapPart* part = go.GetComponent<TrapPart>();
    if (!part) part = go.AddComponent<TrapPart>();
    part->trap = this;
  }
}

void Trap::Oynat() { Restart(anim); }

bool Trap::Moving() const { return anim && anim->enabled() && !anim->IsFinished(0); }

void Trap::Hit(Rigidbody& body, const Collider& part) {
  if (effect != TrapEffect::Push || !Moving()) return;
  Vec3 lo, hi;
  part.GetBounds(lo, hi);
  Vec3 away = body.position() - (lo + hi) * 0.5f;
  away.y = 0.f;
  // Straight under or over the part: thrown along the part's own forward axis.
  if (LengthSq(away) < 1e-6f) away = part.transform().forward();
  away.y = 0.f;
  if (LengthSq(away) < 1e-6f) away = Vec3(0.f, 0.f, 1.f);
  const Vec3 dir = glm::normalize(away);
  log::Info("Trap {} throws {}", gameObject().name, body.gameObject().name);
  body.AddForce(dir * pushForce + Vec3(0.f, pushForce / 3.f, 0.f), ForceMode::VelocityChange);
}

void TrapPart::OnCollisionEnter(const Collision& c) {
  if (!trap || !c.rigidbody || !c.gameObject || !c.gameObject->CompareTag("Player")) return;
  const Collider* part = GetComponent<Collider>();
  if (part) trap->Hit(*c.rigidbody, *part);
}

// ---------------------------------------------------------------- TrapTrigger

void TrapTrigger::Start() {
  anim = TakeAnimator(*this, anim, "TrapTrigger");
  TrapManager* m = TrapManager::i.get();
  if (!m) {
    log::Error("TrapTrigger '{}': no TrapManager in the level, please report to Quennel", gameObject().name);
    return;
  }
  for (size_t k = 0; k < m->ListTraps.size(); ++k)
    if (trap && m->ListTraps[k] == trap.get()) {
      TrapIdx = static_cast<int>(k);
      return;
    }
  log::Error("TrapTrigger '{}': its trap is not in TrapManager.ListTraps, please report to Quennel",
             gameObject().name);
}

// A trap's own moving parts pass through plates (a dropping floor leaves its plate and comes back
// into it): they never set a trap off.
static bool IsTrapPart(const GameObject* go) { return go && go->GetComponent<TrapPart>(); }

void TrapTrigger::OnTriggerEnter(Collider& other) {
  if (IsTrapPart(&other.gameObject())) return;
  log::Info("TrapTrigger OnTriggerEnter");
  ActivateTrapTrigger();
}

void TrapTrigger::OnCollisionEnter(const Collision& c) {
  if (IsTrapPart(c.gameObject)) return;
  log::Info("TrapTrigger OnCollisionEnter");
  ActivateTrapTrigger();
}

void TrapTrigger::ActivateTrapTrigger() {
  if (aktiflesetirmeKoruma) return;
  aktiflesetirmeKoruma = true;
  Invoke("KorumaKaldir", kKorumaSuresi, [this] { aktiflesetirmeKoruma = false; });
  log::Info("TrapTrigger ActivateTrapTrigger");
  if (TrapIdx < 0) {
    // Announcing an index no client can play would only fill every log in the room.
    log::Error("TrapTrigger '{}' has no trap index, please report to Quennel", gameObject().name);
    return;
  }
  if (NetworkLink::i && NetworkLink::i->IsConnected()) {
    NetworkLink::i->SendTrapActivated(Prefs::ServerNick(), TrapIdx);
  } else {
    // No one to tell: the trap springs here at once, so a level played alone keeps its traps.
    log::Warning("TrapTrigger Network yok, Trap yerel aktifleştiriliyor");
    SpringHere();
  }
}

void TrapTrigger::SpringHere() {
  if (TrapManager* m = TrapManager::i.get()) {
    m->OnNetworkTrap(TrapIdx);
    return;
  }
  if (trap) trap->Oynat();
  Oynat();
}

void TrapTrigger::Oynat() { Restart(anim); }

// ---------------------------------------------------------------- TrapManager

void TrapManager::Awake() { i = this; }

void TrapManager::OnNetworkTrap(int trapIdx) {
  // The index comes from the server: one outside the lists is reported and ignored.
  const bool inTraps = trapIdx >= 0 && static_cast<size_t>(trapIdx) < ListTraps.size();
  const bool inTriggers = trapIdx >= 0 && static_cast<size_t>(trapIdx) < ListTrapsTriggers.size();
  if (!inTraps || !inTriggers) {
    log::Error("TrapManager OnNetworkTrap: no trap {} ({} traps, {} triggers)", trapIdx, ListTraps.size(),
               ListTrapsTriggers.size());
    return;
  }
  if (ListTraps[trapIdx]) ListTraps[trapIdx]->Oynat();
  if (ListTrapsTriggers[trapIdx]) ListTrapsTriggers[trapIdx]->Oynat();
}

}  // namespace vn
