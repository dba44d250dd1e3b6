#include "movement/traps.h"

#include "movement/network_link.h"
#include "persistence/prefs.h"
#include "platform/log.h"
#include "platform/render.h"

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

void Trap::Start() { anim = TakeAnimator(*this, anim, "Trap"); }

void Trap::Oynat() { Restart(anim); }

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

void TrapTrigger::OnTriggerEnter(Collider&) {
  log::Info("TrapTrigger OnTriggerEnter");
  ActivateTrapTrigger();
}

void TrapTrigger::OnCollisionEnter(const Collision&) {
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
    log::Warning("TrapTrigger Network Sorunu, Trap aktifleştirilmiyor");
  }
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
