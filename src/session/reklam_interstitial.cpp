#include "session/reklam_interstitial.h"

#include <string_view>

#include "persistence/prefs.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/random.h"
#include "platform/ui.h"
#include "state/game_state.h"

namespace vn {

namespace {
// Scenes that are not play: the count waits there.
bool CountsDown(std::string_view scene) { return scene != "mainmenu" && scene != "kutu" && scene != "wheel"; }
}  // namespace

void ReklamInterstitial::Awake() { GameState::SetReklamInterstitial(this); }

void ReklamInterstitial::Start() {
  if (housePanel && !showing_) housePanel->SetActive(false);
  InvokeRepeating("reklam_sayac", 1.f, 1.f, [this] { Tick(); });
  // The booster check: points count once, or BoostFactor times while a booster runs. Boosters are
  // earned by watching video offers, which this platform does not have, so none ever runs.
  InvokeRepeating("BoosterKontrol", 0.f, 1.f, [] { GameState::ActiveBoost = 1.f; });
}

void ReklamInterstitial::OnDestroy() {
  if (GameState::ReklamInterstitial().get() == this) GameState::SetReklamInterstitial(nullptr);
}

void ReklamInterstitial::Tick() {
  if (!CountsDown(engine().scenes().ActiveSceneName())) return;
  --GameState::reklam_sayac;
  if (GameState::reklam_sayac <= 0) GameState::reklam_beklendi = true;
}

void ReklamInterstitial::ReklamiGoster() {
  if (showing_ || !GameState::reklam_beklendi) return;
  if (!housePanel) {
    log::Warning("ReklamInterstitial: no house panel");
    return;
  }
  if (housePanelText && !messages.empty())
    housePanelText->text = messages[static_cast<size_t>(Random::Range(0, static_cast<int>(messages.size())))];
  housePanel->SetActive(true);
  showing_ = true;
  ++GameState::AdShowSession;
  Prefs::SetAdShowTotal(Prefs::AdShowTotal() + 1);
  GameState::reklam_beklendi = false;
  GameState::reklam_sayac = wait;
  log::Info("ReklamInterstitial: house panel shown");
}

void ReklamInterstitial::Close() {
  if (!showing_) return;
  showing_ = false;
  if (housePanel) housePanel->SetActive(false);
  ++GameState::AdCallbackSession;
  Prefs::SetAdCallbackTotal(Prefs::AdCallbackTotal() + 1);
}

}  // namespace vn
