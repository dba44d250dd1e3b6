/*
 * Offers the tutorial in a panel and steps the player through hint pages in a level. Start of the
 * hint manager freezes the player and sets a repeating page turn; taps and that timer share one
 * handler, whose closing call releases the player, raises the saved counter and stops the timer.
 * The static hintShown lets Start skip all that.
 */
#include "session/tutorial_canvas.h"

#include "movement/control_types_manager.h"
#include "persistence/prefs.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/physics.h"
#include "platform/ui.h"

namespace vn {

namespace {
void SetActive(const Ref<GameObject>& go, bool on) {
  if (go) go->SetActive(on);
}
constexpr const char* kPageTurn = "OnTutorialHintPanelClicked";
}  // namespace

void TutorialCanvas::Start() { SetActive(tutorialPanel, !Prefs::TutorialStatus() && tutorial_enabled); }

void TutorialCanvas::DontShowAgain() {
  Prefs::SetTutorialStatus(true);
  SetActive(tutorialPanel, false);
}

void TutorialHintManager::Awake() {
  TutorialHintLink::i = this;
  // Players who switched hints off, or have been through the pages three times, skip them.
  if (Prefs::InGameHintsDisabled() || Prefs::InGameHintsSayac() > 2) hintShown = true;
}

void TutorialHintManager::OnDestroy() {
  // Another manager may have registered itself by now, and its link must survive this one's
  // destruction.
  if (TutorialHintLink::i.get() == this) TutorialHintLink::i = nullptr;
}

void TutorialHintManager::Start() {
  if (pnlTutorialHint) pnlTutorialHint->transform().SetLocalPosition(Vec3(0.f));
  if (ControlTypesManager::i) ControlTypesManager::i->ShowAll();
  for (auto& page : goIngameHints) {
    if (!page) continue;
    page->transform().SetLocalPosition(Vec3(0.f));
    page->SetActive(false);
  }
  idx = 0;
  if (!goIngameHints.empty()) SetActive(goIngameHints.front(), true);
  // Leaving here means no freeze and no timer, as no closing page turn would come to undo them.
  if (hintShown) {
    SetActive(pnlTutorialHint, false);
    return;
  }
  SetPlayerFrozen(true);
  // A tap does not restart this timer: three untouched pages turn at 3 and 6 s and close at 9 s.
  InvokeRepeating(kPageTurn, kPageSeconds, kPageSeconds, [this] { OnTutorialHintPanelClicked(); });
}

void TutorialHintManager::OnTutorialHintPanelClicked() {
  // A tap that lands in the same frame as the closing call must not count the sequence twice.
  if (hintShown) {
    CancelInvoke(kPageTurn);
    return;
  }
  // Signed on purpose: an empty list gives -1, so the first call closes the sequence, where an
  // unsigned size would wrap and let the indexing below run out of range.
  const int pages = static_cast<int>(goIngameHints.size());
  if (idx >= pages - 1) {
    hintShown = true;
    SetActive(pnlTutorialHint, false);
    Prefs::SetInGameHintsSayac(Prefs::InGameHintsSayac() + 1);
    SetPlayerFrozen(false);
    SetActive(pnlIngameHints, false);
    if (ControlTypesManager::i) ControlTypesManager::i->Reload();
    CancelInvoke(kPageTurn);
    return;
  }
  SetActive(goIngameHints[idx], false);
  SetActive(goIngameHints[idx + 1], true);
  ++idx;
}

void TutorialHintManager::showCont() {
  if (txt_cont1) txt_cont1->gameObject().SetActive(true);
  if (txt_cont2) txt_cont2->gameObject().SetActive(true);
  waited = true;
}

void TutorialHintManager::SetPlayerFrozen(bool frozen) {
  for (GameObject* p : engine().FindGameObjectsWithTag("Player"))
    if (auto* body = p->GetComponent<Rigidbody>()) body->SetKinematic(frozen);
}

}  // namespace vn
