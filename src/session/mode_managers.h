#pragma once
// The mode managers: one per map scene. Each registers itself as GameState::GameManager when it
// starts, forwards the map's events to the run controller (GameState::gameManagerSingle) and adds
// what only the mode knows: where the player starts, which sky and weather the map shows, and what
// else a finished run means. The Casual and Competitive managers share the scene
// "gameCasualCompetitive"; each acts only when GameState::OyunMode is its own mode.
#include <string>
#include <vector>

#include "platform/object.h"
#include "session/i_game_manager.h"

namespace vn {

class Engine;
class GameManager;
class RandomSkybox;

// What every mode manager shares: the run controller, placement at a start point and the
// unchanged forwarding of landings and jump pads.
class ModeManagerBase : public IGameManager {
 public:
  Ref<GameManager> gm;

  void Olay_CarpismaSkorKutusu(Object* gonderen, const void* veri) override;
  void Olay_CarpismaZiplamaKutusu(Object* gonderen, const void* veri) override;
  void Olay_LevelTamamlandi(Object* gonderen, const void* veri) override;
  void Olay_OyuncuDustu(Object* gonderen, const void* veri) override;

  // Register as the live mode manager and take the run controller.
  void Baglantilar();

  void Awake() override;

 protected:
  // Hands the finish to the run controller; false (and nothing done) when the run has already
  // ended, so what a manager adds to a finish happens once.
  bool Complete(Object* gonderen, const void* veri);
  // True when a fall now ends the run (see GameManager::FallEndsRun); a fall reported after the
  // end is one more report of an end already counted, and changes nothing.
  bool FallEndsRun() const;
  // The error logged when there is no run controller.
  virtual const char* MissingControllerError() const = 0;
  // The player at `start` (position and rotation), then the run controller's small random shift.
  // False when the start point or the player is missing.
  bool PlaceAt(const Ref<GameObject>& start);
  // The scene named `name` becomes the active one and the environment lighting is refreshed, so
  // the map's own sky and light apply.
  void ActivateMapScene(const std::string& name);
  void ShowSnow(bool on);
  void SetFarClip(float distance);
  void ReportMapChanged();
  // A map scene loaded alone sends itself through the shell; nothing else should run then.
  bool restarting_ = false;
};

class GameManagerCasual : public ModeManagerBase {
 public:
  std::vector<Ref<GameObject>> CasualBaslangiclar;
  std::vector<Ref<GameObject>> m_CasualKutular;
  Ref<RandomSkybox> randomSkybox;
  float KolayModeScale = 1.25f;
  float KolayZpCarpan = 0.5f;
  float KolaySkorCarpan = 0.35f;
  bool easyModeScaleYapildi = false;
  bool playerDustu = false;

  void Start() override;
  void Olay_LevelTamamlandi(Object* gonderen, const void* veri) override;
  void Olay_OyuncuDustu(Object* gonderen, const void* veri) override;
  void baslangicAyarlama() override;
  void SkyBoxAyarla() override;
  void StartGame() override;

  void SkorBPBarpanlari();
  void ScaleBuyut();
  void WaterMarkAyarla();

 protected:
  const char* MissingControllerError() const override;
};

class GamaManagerCompetitive : public ModeManagerBase {
 public:
  Ref<GameObject> baslangicCompetitive;
  Ref<RandomSkybox> randomSkybox;
  bool playerDustu = false;

  void Start() override;
  void Olay_LevelTamamlandi(Object* gonderen, const void* veri) override;
  void Olay_OyuncuDustu(Object* gonderen, const void* veri) override;
  void baslangicAyarlama() override;
  void SkyBoxAyarla() override;
  void StartGame() override;

 protected:
  const char* MissingControllerError() const override;
};

class GamaManagerSurf : public ModeManagerBase {
 public:
  std::vector<Ref<GameObject>> SurfBaslangiclar;
  std::vector<Ref<GameObject>> SurfHaritalar;
  bool playerDustu = false;

  // Surf maps with these indices are warm: no snow.
  static constexpr int kNoSnowFirst = 10, kNoSnowLast = 14;

  void Start() override;
  void Olay_LevelTamamlandi(Object* gonderen, const void* veri) override;
  void Olay_OyuncuDustu(Object* gonderen, const void* veri) override;
  void baslangicAyarlama() override;
  void SkyBoxAyarla() override;
  void StartGame() override;

 protected:
  const char* MissingControllerError() const override;

 private:
  // The player stands at the start for the coming run (a fall placed it).
  bool placedForNextRun_ = false;
};

// A map shown off without a run: the player stays frozen at the showcase point.
class GamaManagerShowcase : public ModeManagerBase {
 public:
  Ref<GameObject> baslangicShowcase;

  void Start() override;
  void Olay_LevelTamamlandi(Object* gonderen, const void* veri) override;
  void baslangicAyarlama() override;
  void SkyBoxAyarla() override {}
  void StartGame() override;

 protected:
  const char* MissingControllerError() const override;
};

class GamaManagerParkour : public ModeManagerBase {
 public:
  Ref<GameObject> baslangicParkour;
  bool particle_karlar = false;
  bool cameraDepthMode = false;

  void Start() override;
  void Olay_LevelTamamlandi(Object* gonderen, const void* veri) override;
  void baslangicAyarlama() override;
  void SkyBoxAyarla() override;
  void StartGame() override;

 protected:
  const char* MissingControllerError() const override;
};

class GamaManagerOperation : public ModeManagerBase {
 public:
  Ref<GameObject> baslangicOperationSafe;

  void Start() override;
  void Olay_LevelTamamlandi(Object* gonderen, const void* veri) override;
  void baslangicAyarlama() override;
  void SkyBoxAyarla() override;
  void StartGame() override;

 protected:
  const char* MissingControllerError() const override;
};

class GamaManagerInfinite : public ModeManagerBase {
 public:
  static inline Ref<GamaManagerInfinite> i;
  Ref<GameObject> baslangicInfinite;
  // The endless maps are fogged in: nothing beyond this is drawn.
  static constexpr float kFarClip = 30.f;

  void Awake() override;
  void Start() override;
  void Olay_LevelTamamlandi(Object* gonderen, const void* veri) override;
  void baslangicAyarlama() override;
  void SkyBoxAyarla() override;
  void StartGame() override;

 protected:
  const char* MissingControllerError() const override;
};

class GamaManagerSpeedrun : public ModeManagerBase {
 public:
  static inline Ref<GamaManagerSpeedrun> i;
  Ref<GameObject> baslangic;
  static constexpr float kFarClip = 3000.f;

  void Awake() override;
  void Start() override;
  void Olay_LevelTamamlandi(Object* gonderen, const void* veri) override;
  void baslangicAyarlama() override;
  void SkyBoxAyarla() override;
  void StartGame() override;

 protected:
  const char* MissingControllerError() const override;
};

// The scoreboard's two ways on. There is no ad network here: the rewarded continue is granted at
// once by the game's own house offer.
struct RunRestart {
  // Continue where the fall put the player: GameState::scoreBoardRewarded set, then StartGame.
  static void RewardedContinue();
  // A fresh run: the flags cleared, then StartGame (which places the player again).
  static void Retry();
};

// The direct-start fix: a map scene loaded on its own (one loaded scene) sets the selection from
// its own name where it can and loads the shell "game2", which loads the map again on top of
// itself. Returns true when it sent the level through the shell, or when the shell is already on
// its way (another mode manager of the same scene asked for it): a scene goes through the shell
// once, however many managers it holds.
bool EditordenBaslatmaFixi(Engine& engine);

}  // namespace vn
