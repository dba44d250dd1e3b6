/*
 * Runs the tutorial map step by step: touching a trigger switches off the controls, makes the
 * player's body kinematic and opens either that step's video or the completion panel. The step
 * number stored on the way also picks the start point of the next placement. Closing the video
 * stops playback and releases the body. Starts, falls and finishes still pass through the shared
 * mode-manager base and the run controller, gm.
 */
#include "session/game_manager_tutorial.h"

#include <string>

#include "movement/control_types_manager.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/physics.h"
#include "platform/scene.h"
#include "platform/ui.h"
#include "platform/video.h"
#include "session/game_manager.h"
#include "state/game_state.h"

namespace vn {

namespace {
void SetActive(const Ref<GameObject>& go, bool on) {
  if (go) go->SetActive(on);
}
}  // namespace

const char* GameManagerTutorial::MissingControllerError() const {
  return "GamaManagerParkour couldn't find global GameManager";
}

void GameManagerTutorial::Start() {
  if (restarting_) return;
  i = this;
  SetActive(vidContainer, false);
  SetActive(completeContainer, false);
  Baglantilar();
  SkyBoxAyarla();
  StartGame();
}

void GameManagerTutorial::OnDestroy() {
  // Cleared only while they still point here, so a manager that has registered itself since keeps
  // its place.
  if (i.get() == this) i = nullptr;
  if (GameState::GameManager.get() == this) GameState::GameManager = nullptr;
}

void GameManagerTutorial::StartGame() {
  // The body is kept for the freeze and release around each video.
  if (gm) rb = gm->m_playerRigidBody.get();
  baslangicAyarlama();
  if (gm) gm->StartGame();
}

void GameManagerTutorial::baslangicAyarlama() {
  if (!gm || !gm->m_player) return;
  // With three start points, steps 0 to 2 pass; step 3 is logged and the player stays put.
  if (idxTutorial < 0 || idxTutorial >= static_cast<int>(baslangiclar.size()) || !baslangiclar[idxTutorial]) {
    log::Error("GameManagerTutorial: no start point for step {} ({} listed)", idxTutorial, baslangiclar.size());
    return;
  }
  PlaceAt(baslangiclar[idxTutorial]);
}

// Lighting and instantiation follow the map, not the shell it was loaded into.
void GameManagerTutorial::SkyBoxAyarla() {
  const auto scene = GameState::ParkourSceneNames.find(GameState::ParkourMap);
  ActivateMapScene(scene != GameState::ParkourSceneNames.end() ? scene->second : std::string());
}

void GameManagerTutorial::Olay_OyuncuDustu(Object* g, const void* v) {
  // A finish still lets one fall through, which Olay_LevelTamamlandi relies on; once the run is
  // over, further falls leave LastTrigger alone.
  if (!FallEndsRun()) return;
  // After a fall the trigger of the step reached last must act again.
  TutorialCollusion::LastTrigger = nullptr;
  ModeManagerBase::Olay_OyuncuDustu(g, v);
}

void GameManagerTutorial::Olay_LevelTamamlandi(Object* g, const void* v) {
  if (!Complete(g, v)) return;
  Olay_OyuncuDustu(g, v);
}

void GameManagerTutorial::OnTutorialCollusion(int tutorialIdx) {
  if (ControlTypesManager::i) ControlTypesManager::i->DisableAll();
  if (rb) rb->SetKinematic(true);
  // The final trigger leaves idxTutorial alone, so a later placement still uses the last real
  // step; -1 would match no start point.
  if (tutorialIdx == -1) {
    TutorialComplete();
  } else {
    idxTutorial = tutorialIdx;
    ShowTutorialVideo(tutorialIdx);
  }
  log::Warning("TutorialCollusion OnCollisionEnter {}", tutorialIdx);
}

void GameManagerTutorial::TutorialComplete() {
  log::Warning("TutorialComplete");
  SetActive(completeContainer, true);
}

void GameManagerTutorial::ShowTutorialVideo(int tutorialIdx) {
  // The panel and label come before the checks, so a step without a clip still shows them. Step 2
  // reads "Tutorial 3".
  SetActive(vidContainer, true);
  // Steps count from 1 for the player.
  if (txtVideo) txtVideo->text = "Tutorial " + std::to_string(tutorialIdx + 1);
  if (tutorialIdx < 0 || tutorialIdx >= static_cast<int>(vc.size()) || !vc[tutorialIdx]) {
    log::Error("GameManagerTutorial: no video for step {} ({} listed)", tutorialIdx, vc.size());
    return;
  }
  if (!vp) {
    log::Error("GameManagerTutorial: no video player");
    return;
  }
  vp->clip = vc[tutorialIdx].get();
  vp->Play();
}

void GameManagerTutorial::OnBtnCloseClicked() {
  log::Warning("OnBtnCloseClicked");
  if (vp) vp->Stop();
  SetActive(vidContainer, false);
  if (rb) rb->SetKinematic(false);
  if (ControlTypesManager::i) ControlTypesManager::i->Reload();
}

void GameManagerTutorial::OnCloseTutorial() {
  SetActive(completeContainer, false);
  engine().scenes().LoadScene("mainmenu");
}

void TutorialCollusion::OnTriggerEnter(Collider& other) { Touched(&other.gameObject()); }

void TutorialCollusion::Touched(GameObject* other) {
  if (LastTrigger.get() != this && other && other->CompareTag("Player") && GameManagerTutorial::i)
    GameManagerTutorial::i->OnTutorialCollusion(TutorialIdx);
  LastTrigger = this;
}

}  // namespace vn
