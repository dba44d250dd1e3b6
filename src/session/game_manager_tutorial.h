#pragma once
// The tutorial map: a Parkour map cut into steps. Each step ends at a trigger that freezes the
// player and plays the video of the next technique; closing the video lets the player go on from
// where it froze, and a fall goes back to the start of the step reached last. The final trigger
// shows the completion panel, whose button returns to the menu.
#include <vector>

#include "platform/object.h"
#include "platform/video.h"
#include "session/mode_managers.h"

namespace vn {

class Rigidbody;
class Text;

// A member of the mode-manager family: a tutorial map loaded on its own goes through the shell
// like any other map, and registers and forwards like the rest.
class GameManagerTutorial : public ModeManagerBase {
 public:
  static inline Ref<GameManagerTutorial> i;

  // ---- Designer data of the tutorial map.
  std::vector<Ref<GameObject>> baslangiclar;  // one start point per step
  std::vector<Ref<VideoClip>> vc;             // one clip per step
  Ref<VideoPlayer> vp;
  Ref<Text> txtVideo;
  Ref<GameObject> vidContainer;
  Ref<GameObject> completeContainer;

  // The step reached last; lives with the map scene, so leaving the map forgets it.
  int idxTutorial = 0;

  // ---- Found at start.
  Ref<Rigidbody> rb;

  void Start() override;
  void OnDestroy() override;

  void OnTutorialCollusion(int tutorialIdx);
  void OnBtnCloseClicked();
  void OnCloseTutorial();
  void TutorialComplete();
  void ShowTutorialVideo(int tutorialIdx);

  // IGameManager (landings and jump pads go on to the run controller unchanged)
  void Olay_LevelTamamlandi(Object* gonderen, const void* veri) override;
  void Olay_OyuncuDustu(Object* gonderen, const void* veri) override;
  void baslangicAyarlama() override;
  void SkyBoxAyarla() override;
  void StartGame() override;

 protected:
  const char* MissingControllerError() const override;
};

// A step trigger. Each acts once until another trigger is touched or the player falls.
class TutorialCollusion : public Component {
 public:
  // The step whose video this trigger shows; -1 for the final trigger.
  int TutorialIdx = 0;
  // The trigger touched last (cleared by a fall).
  static inline Ref<TutorialCollusion> LastTrigger;

  void OnTriggerEnter(Collider& other) override;
  // The body of the trigger callback, for callers that already know who touched it.
  void Touched(GameObject* other);
};

}  // namespace vn
