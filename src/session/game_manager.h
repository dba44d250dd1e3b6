#pragma once
// The level run controller. One lives in the level shell scene "game2", the same for every mode: it
// loads the selected map's scene on top of the shell, and the map's mode manager (the live
// GameState::GameManager) forwards the run's events here. A run: StartGame puts the timer at zero
// and freezes the player until the hints and options release it; scoring landings add points and
// coins that grow with speed; a fall or the finish stops the timer and opens the scoreboard.
//
// Points reach the stored lifetime total as they are earned (ToplamPuanGuncelle), tracked by
// LevelSonu::KaydedilenPuan, so a point is banked once however many landings and falls follow.
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "movement/run_link.h"
#include "platform/object.h"
#include "platform/routine.h"

namespace vn {

class Animator;
class Camera;
class Image;
class InputManager;
class KnifeLink;
class Light;
class PlayerAudioControl;
class Rigidbody;
class RigidbodyFirstPersonController;
class ScoreBoardManager;
class ScoreManager;
class Text;
class TimeManager;

class GameManager : public RunLink {
 public:
  // ---- Found at start-up.
  Ref<GameObject> m_player;
  Ref<RigidbodyFirstPersonController> m_playerController;
  Ref<PlayerAudioControl> m_playerAudio;
  Ref<KnifeLink> knifeController;
  Ref<Rigidbody> m_playerRigidBody;
  Ref<Light> directionalLight;
  Ref<TimeManager> m_TimeManager;
  Ref<ScoreManager> m_ScoreManager;
  Ref<ScoreBoardManager> m_ScoreBoardManager;

  // ---- Map multipliers (the Casual manager lowers them on Easy).
  float SkorCarpan = 1.f;
  float ZpCarpan = 1.f;

  int rank_id = 0;
  std::string rank_str;

  // This visit of the level.
  int say_dusme = 0;
  int say_sn = 0;
  int say_coin = 0;
  int toplam_oyun = 0;
  int toplam_sure = 0;

  // Coin balance when the run started, and after the last scoring landing.
  int coinstart = 0;
  int totalcoin = 0;

  // The run's first ten horizontal speeds (x 51) and look inputs, from its first input on; absent
  // until the first input of the visit's first run, then kept until the next run's first input.
  std::optional<std::array<float, 10>> speedList;
  std::optional<std::array<float, 10>> lookList;

  bool NewRankAktif = false;
  bool cameraDepthActive = false;

  // ---- Designer-set scene objects.
  Ref<GameObject> m_PanelRankedEndGame;
  Ref<GameObject> m_oyunSonuTacAnimasyonu;
  Ref<GameObject> m_AnimNewRank;
  Ref<GameObject> btnEasy;
  Ref<GameObject> btnPro;
  Ref<GameObject> PanelFbFriendScores;
  Ref<GameObject> ParticleKarlar;
  std::vector<Ref<GameObject>> showcaseGizlenecekler;
  Ref<GameObject> RankPanel3D;
  Ref<Image> OldRank3D;
  Ref<Image> NewRank3D;
  Ref<Text> RankText3D;
  Ref<Camera> cameraMain;

  // The scoreboard's background height after a run, and after a run that reached a new rank.
  static constexpr float kScoreBoardHeight = 107.f;
  static constexpr float kScoreBoardHeightNewRank = 122.f;
  // Seconds the in-world rank-up sign stays.
  static constexpr float kRankSignTime = 8.f;

  void Awake() override;
  void Start() override;
  void OnDestroy() override;

  // ---- The run (the mode managers call these).
  void StartGame();
  void Olay_OyuncuDustu(Object* gonderen, const void* veri);
  void Olay_LevelTamamlandi(Object* gonderen, const void* veri);
  void Olay_CarpismaSkorKutusu(Object* gonderen, const void* veri);
  void Olay_CarpismaZiplamaKutusu(Object* gonderen, const void* veri);

  // ---- Helpers.
  void RandomizePlayerLocation();
  void ResetGameStatus();
  void KolaylastirKontrol();
  void CoinHesapla();
  void ToplamPuanGuncelle();
  void NewRank3DGoster();
  void rankGuncelle();
  void ShowcaseHudGizle();
  void baslangiclarlGizle();
  void SurfSkyboxAyarla(int mapIdx) override;
  void AnalyticsBolumdenCikildi();
  void On_FirstInput();
  void hideOptionsIfOpened();

  // RunLink: the run timer's start time.
  float TimerStartTime() const override;

  // The run's score (0 without a score keeper).
  int Score() const;

  // A run ends once, whatever reports its end: several death floors, a floor and the height
  // check, a second touch of the finish. The one report that may follow the end is the fall a mode
  // manager raises right after a finish so that the scoreboard opens: finish and fall are one end.
  // True while nothing has ended the current run.
  bool RunOn() const { return runEnd_ == RunEnd::None; }
  // True when a fall now ends the run: the run is on, or it was finished and the fall that opens
  // the scoreboard is still to come.
  bool FallEndsRun() const { return runEnd_ != RunEnd::Over; }
  // A finish that opens no scoreboard (Competitive has its own end panel): no fall belongs to it.
  void CloseRun() { runEnd_ = RunEnd::Over; }

 private:
  Routine SampleFirstInput();
  void Freeze(bool frozen);
  void SetPointer(bool locked);
  void ResetCameraRotation();
  int TimerSeconds() const;

  void BindFirstInput();

  enum class RunEnd { None, Finished, Over };
  RunEnd runEnd_ = RunEnd::None;

  RoutineId sampling_ = 0;
  int firstInputHandler_ = 0;
  Ref<InputManager> boundInput_;
};

}  // namespace vn
