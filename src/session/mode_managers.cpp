#include "session/mode_managers.h"

#include <memory>
#include <string>

#include "movement/network_link.h"
#include "movement/random_skybox.h"
#include "persistence/cached_prefs.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/physics.h"
#include "platform/random.h"
#include "platform/render.h"
#include "platform/scene.h"
#include "session/game_manager.h"
#include "session/game_manager_helpers.h"
#include "session/time_manager.h"
#include "state/game_state.h"

namespace vn {

namespace {

void Show(const Ref<GameObject>& go, bool on) {
  if (go) go->SetActive(on);
}

template <class Map, class Key>
const std::string* SceneOf(const Map& names, Key key) {
  auto it = names.find(key);
  return it == names.end() ? nullptr : &it->second;
}

// The designer's start point for `idx`, or nothing (reported) when the list has no such entry.
Ref<GameObject> StartAt(const std::vector<Ref<GameObject>>& list, int idx, const char* what) {
  if (idx < 0 || idx >= static_cast<int>(list.size()) || !list[idx]) {
    log::Error("{}: no start point for map {} ({} set)", what, idx, list.size());
    return nullptr;
  }
  return list[idx];
}

// Snow, then a new random sky when none was picked yet or a fall happened this visit, else the
// sky of the last run again: a run after a fall looks different, a restart does not.
void RandomOrSameSky(GameManager* gm, RandomSkybox* sky, bool playerDustu) {
  if (gm) Show(gm->ParticleKarlar, true);
  if (!sky) return;
  if (GameState::downRandomSky == -1 || playerDustu)
    sky->SkyboxDegistirRandom();
  else
    sky->SkyboxDegistir(GameState::downRandomSky);
}

}  // namespace

// ------------------------------------------------------------------------------- direct-start fix

namespace {
// The shell load the fix has asked for and that has not gone in yet. Every mode manager of a map
// scene runs the fix when it is created, and the Casual scene holds two: the load only goes in at
// the next frame, so until then the scene still looks alone to each of them, and a second request
// would bring the shell, and with it the map, in twice.
std::weak_ptr<AsyncLoad> shellOnItsWay;
}  // namespace

bool EditordenBaslatmaFixi(Engine& engine) {
  if (auto load = shellOnItsWay.lock(); load && !load->isDone()) return true;
  if (GameManagerHelpers::editorFixTried)
    log::Warning("Editorden baslatma zaten denendi. Build settingse sahne ekli mi?");
  SceneManager& scenes = engine.scenes();
  int loaded = 0;
  for (Scene* s : scenes.LoadedScenes())
    if (s != &scenes.DontDestroyScene()) ++loaded;
  // The shell and the map: the normal way in.
  if (loaded > 1) return false;
  GameManagerHelpers::editorFixTried = true;

  const std::string name = scenes.ActiveSceneName();
  bool found = false;
  for (const auto& [map, scene] : GameState::ParkourSceneNames)
    if (scene == name) {
      GameState::OyunMode = OyunMode::Parkour;
      GameState::ParkourMap = map;
      found = true;
      break;
    }
  if (!found)
    for (const auto& [map, scene] : GameState::SpeedrunSceneNames)
      if (scene == name) {
        GameState::OyunMode = OyunMode::Speedrun;
        GameState::SpeedrunMap = map;
        found = true;
        break;
      }
  // Casual, Surf and Infinite scenes keep the selection already in GameState (a room join set it).
  if (!found) log::Warning("sahne ismi ParkourSceneNames ve SpeedrunSceneNames de bulunamadi, eklemeyi unuttuk mu?");

  // In the next frame, so the scene that is coming in finishes coming in before it goes again.
  shellOnItsWay = scenes.LoadSceneAsync("game2", LoadSceneMode::Single);
  return true;
}

// ------------------------------------------------------------------------------------ shared part

void ModeManagerBase::Awake() { restarting_ = EditordenBaslatmaFixi(engine()); }

void ModeManagerBase::Baglantilar() {
  GameState::GameManager = this;
  gm = GameState::gameManagerSingle;
  if (!gm) log::Error("{}", MissingControllerError());
}

void ModeManagerBase::Olay_CarpismaSkorKutusu(Object* g, const void* v) {
  if (gm) gm->Olay_CarpismaSkorKutusu(g, v);
}
void ModeManagerBase::Olay_CarpismaZiplamaKutusu(Object* g, const void* v) {
  if (gm) gm->Olay_CarpismaZiplamaKutusu(g, v);
}
void ModeManagerBase::Olay_LevelTamamlandi(Object* g, const void* v) { Complete(g, v); }
void ModeManagerBase::Olay_OyuncuDustu(Object* g, const void* v) {
  if (gm) gm->Olay_OyuncuDustu(g, v);
}

bool ModeManagerBase::Complete(Object* g, const void* v) {
  if (!gm || !gm->RunOn()) return false;
  gm->Olay_LevelTamamlandi(g, v);
  return true;
}

bool ModeManagerBase::FallEndsRun() const { return gm && gm->FallEndsRun(); }

bool ModeManagerBase::PlaceAt(const Ref<GameObject>& start) {
  if (!gm || !gm->m_player) return false;
  if (!start) {
    log::Error("{}: start point missing", gameObject().name);
    return false;
  }
  Transform& t = gm->m_player->transform();
  t.SetPositionAndRotation(start->transform().position(), start->transform().rotation());
  gm->RandomizePlayerLocation();
  return true;
}

void ModeManagerBase::ActivateMapScene(const std::string& name) {
  SceneManager& scenes = engine().scenes();
  Scene* s = scenes.GetSceneByName(name);
  if (!s) s = gameObject().scene();  // a map loaded under another name: its own scene still applies
  scenes.SetActiveScene(s);
  RenderSettings::UpdateEnvironment();
}

void ModeManagerBase::ShowSnow(bool on) {
  if (gm) Show(gm->ParticleKarlar, on);
}

void ModeManagerBase::SetFarClip(float distance) {
  Camera* cam = gm && gm->cameraMain ? gm->cameraMain.get() : Camera::main();
  if (cam) cam->farClipPlane = distance;
}

void ModeManagerBase::ReportMapChanged() {
  if (RemotePlayersLink::i) RemotePlayersLink::i->MapChanged();
}

// ------------------------------------------------------------------------------------------ Casual

const char* GameManagerCasual::MissingControllerError() const {
  return "GameManagerCasual couldn't find global GameManager";
}

void GameManagerCasual::Start() {
  GameState::b_casualBaslangicAyarlandi = false;
  if (restarting_ || GameState::OyunMode != OyunMode::Casual) return;
  Baglantilar();
  m_CasualKutular.clear();
  for (GameObject* go : engine().FindGameObjectsWithTag("kutular")) m_CasualKutular.push_back(go);
  if (m_CasualKutular.empty()) log::Error("m_CasualKutular not found, please report to Quennel");
  SkorBPBarpanlari();
  ScaleBuyut();
  SkyBoxAyarla();
  StartGame();
  WaterMarkAyarla();
}

void GameManagerCasual::SkorBPBarpanlari() {
  if (!gm) return;
  switch (GameState::OyunSeviye) {
    case OyunSeviye::Normal:
      gm->SkorCarpan = 1.f;
      gm->ZpCarpan = 1.f;
      break;
    case OyunSeviye::Easy:
      gm->SkorCarpan = KolaySkorCarpan;
      gm->ZpCarpan = KolayZpCarpan;
      break;
    case OyunSeviye::Unset:
      break;
  }
}

void GameManagerCasual::ScaleBuyut() {
  if (GameState::OyunSeviye != OyunSeviye::Easy || easyModeScaleYapildi) return;
  auto widen = [this](Transform& t) {
    Vec3 s = t.localScale();
    t.SetLocalScale(Vec3(s.x * KolayModeScale, s.y, s.z * KolayModeScale));
  };
  for (auto& group : m_CasualKutular) {
    if (!group) continue;
    for (Transform* child : group->transform().children()) {
      // A platform made of parts is widened part by part; a plain one as a whole.
      if (!child->children().empty())
        for (Transform* part : child->children()) widen(*part);
      else
        widen(*child);
    }
  }
  easyModeScaleYapildi = true;
}

void GameManagerCasual::SkyBoxAyarla() { RandomOrSameSky(gm.get(), randomSkybox.get(), playerDustu); }

void GameManagerCasual::WaterMarkAyarla() {
  if (!gm) return;
  Show(GameState::OyunSeviye == OyunSeviye::Easy ? gm->btnEasy : gm->btnPro, true);
}

void GameManagerCasual::StartGame() {
  GameState::b_levelTamamlandi = false;
  baslangicAyarlama();
  if (gm) gm->StartGame();
  WaterMarkAyarla();
}

void GameManagerCasual::baslangicAyarlama() {
  // The fall already placed the player for the next run; the retry keeps that placement.
  if (GameState::b_casualBaslangicAyarlandi) return;
  GameState::b_casualBaslangicAyarlandi = true;
  if (GameState::randomMap && (playerDustu || GameState::mapIdx == -1) && !CasualBaslangiclar.empty()) {
    log::Info("GameState.OyunMode == OyunMode.Casual");
    GameState::mapIdx = Random::Range(0, static_cast<int>(CasualBaslangiclar.size()));
  }
  PlaceAt(StartAt(CasualBaslangiclar, GameState::mapIdx, "GameManagerCasual"));
  ReportMapChanged();
}

void GameManagerCasual::Olay_OyuncuDustu(Object* g, const void* v) {
  if (!FallEndsRun()) return;
  playerDustu = true;
  ModeManagerBase::Olay_OyuncuDustu(g, v);
}

void GameManagerCasual::Olay_LevelTamamlandi(Object* g, const void* v) {
  if (!Complete(g, v)) return;
  Olay_OyuncuDustu(g, v);  // opens the scoreboard
}

// ------------------------------------------------------------------------------------- Competitive

const char* GamaManagerCompetitive::MissingControllerError() const {
  return "GamaManagerCompetitive couldn't find global GameManager";
}

void GamaManagerCompetitive::Start() {
  if (restarting_ || GameState::OyunMode != OyunMode::Competitive) return;
  Baglantilar();
  SkyBoxAyarla();
  StartGame();
}

void GamaManagerCompetitive::baslangicAyarlama() {
  PlaceAt(baslangicCompetitive);
  ReportMapChanged();
}

void GamaManagerCompetitive::SkyBoxAyarla() { RandomOrSameSky(gm.get(), randomSkybox.get(), playerDustu); }

void GamaManagerCompetitive::StartGame() {
  baslangicAyarlama();
  if (gm) gm->StartGame();
}

void GamaManagerCompetitive::Olay_OyuncuDustu(Object* g, const void* v) {
  if (!FallEndsRun()) return;
  playerDustu = true;
  ModeManagerBase::Olay_OyuncuDustu(g, v);
}

void GamaManagerCompetitive::Olay_LevelTamamlandi(Object* g, const void* v) {
  if (!Complete(g, v)) return;
  // The ranked finish has its own end panel; the scoreboard stays closed, and no fall follows.
  gm->CloseRun();
  Show(gm->m_oyunSonuTacAnimasyonu, true);
  Show(gm->m_PanelRankedEndGame, true);
}

// -------------------------------------------------------------------------------------------- Surf

const char* GamaManagerSurf::MissingControllerError() const { return "GameManagerSurf couldn't find global GameManager"; }

void GamaManagerSurf::Start() {
  if (restarting_) return;
  Baglantilar();
  StartGame();
}

void GamaManagerSurf::baslangicAyarlama() {
  if (GameState::mapIdx == -1 && !SurfBaslangiclar.empty())
    GameState::mapIdx = Random::Range(0, static_cast<int>(SurfBaslangiclar.size()));
  const int idx = GameState::mapIdx;
  PlaceAt(StartAt(SurfBaslangiclar, idx, "GamaManagerSurf"));
  for (int k = 0; k < static_cast<int>(SurfHaritalar.size()); ++k) Show(SurfHaritalar[k], k == idx);
  ReportMapChanged();
  placedForNextRun_ = true;
}

void GamaManagerSurf::SkyBoxAyarla() {
  const int idx = GameState::mapIdx;
  ShowSnow(idx < kNoSnowFirst || idx > kNoSnowLast);
  if (gm) gm->SurfSkyboxAyarla(idx);
}

void GamaManagerSurf::StartGame() {
  // A fall has already put the player at the start for this run, and the retry keeps that place.
  // After a finish nothing has (the player still stands at the finish), so the run is placed here.
  if (!placedForNextRun_) baslangicAyarlama();
  placedForNextRun_ = false;
  if (gm) gm->StartGame();
  SkyBoxAyarla();
  if (gm) gm->baslangiclarlGizle();
}

void GamaManagerSurf::Olay_OyuncuDustu(Object* g, const void* v) {
  if (!FallEndsRun()) return;
  playerDustu = true;
  ModeManagerBase::Olay_OyuncuDustu(g, v);
}

void GamaManagerSurf::Olay_LevelTamamlandi(Object* g, const void* v) {
  if (!Complete(g, v)) return;
  Olay_OyuncuDustu(g, v);
}

// ---------------------------------------------------------------------------------------- Showcase

const char* GamaManagerShowcase::MissingControllerError() const {
  return "GamaManagerShowcase couldn't find global GameManager";
}

void GamaManagerShowcase::Start() {
  if (restarting_) return;
  Baglantilar();
  StartGame();
}

void GamaManagerShowcase::baslangicAyarlama() {
  if (gm && gm->m_playerRigidBody) gm->m_playerRigidBody->SetKinematic(true);
  PlaceAt(baslangicShowcase);
  ReportMapChanged();
}

void GamaManagerShowcase::StartGame() {
  // No run: no scoreboard, and the timer (which starts itself with the shell) stops; the player
  // only looks.
  if (gm) gm->ShowcaseHudGizle();
  if (gm && gm->m_TimeManager) gm->m_TimeManager->StopTimer();
  baslangicAyarlama();
}

void GamaManagerShowcase::Olay_LevelTamamlandi(Object* g, const void* v) {
  if (!Complete(g, v)) return;
  Olay_OyuncuDustu(g, v);
}

// ----------------------------------------------------------------------------------------- Parkour

const char* GamaManagerParkour::MissingControllerError() const {
  return "GamaManagerParkour couldn't find global GameManager";
}

void GamaManagerParkour::Start() {
  if (restarting_) return;
  Baglantilar();
  if (gm) gm->cameraDepthActive = cameraDepthMode;
  SkyBoxAyarla();
  StartGame();
}

void GamaManagerParkour::baslangicAyarlama() {
  PlaceAt(baslangicParkour);
  ReportMapChanged();
}

void GamaManagerParkour::SkyBoxAyarla() {
  ShowSnow(particle_karlar);
  const std::string* scene = SceneOf(GameState::ParkourSceneNames, GameState::ParkourMap);
  ActivateMapScene(scene ? *scene : std::string());
}

void GamaManagerParkour::StartGame() {
  baslangicAyarlama();
  if (gm) gm->StartGame();
  EditordenBaslatmaFixi(engine());
}

void GamaManagerParkour::Olay_LevelTamamlandi(Object* g, const void* v) {
  if (!Complete(g, v)) return;
  Olay_OyuncuDustu(g, v);
}

// --------------------------------------------------------------------------------------- Operation

const char* GamaManagerOperation::MissingControllerError() const {
  return "GamaManagerOperation couldn't find global GameManager";
}

void GamaManagerOperation::Start() {
  if (restarting_) return;
  Baglantilar();
  StartGame();
}

void GamaManagerOperation::baslangicAyarlama() {
  PlaceAt(baslangicOperationSafe);
  ReportMapChanged();
}

void GamaManagerOperation::SkyBoxAyarla() {
  ShowSnow(true);
  const std::string* scene = SceneOf(GameState::ParkourSceneNames, ParkourMap::Safebounce);
  ActivateMapScene(scene ? *scene : std::string());
}

void GamaManagerOperation::StartGame() {
  baslangicAyarlama();
  SkyBoxAyarla();
  if (gm) gm->StartGame();
}

void GamaManagerOperation::Olay_LevelTamamlandi(Object* g, const void* v) {
  if (!Complete(g, v)) return;
  Olay_OyuncuDustu(g, v);
  CachedPrefs::SetInt(PInt::OperationTamamlandiSafeBounce, 1);
}

// ---------------------------------------------------------------------------------------- Infinite

const char* GamaManagerInfinite::MissingControllerError() const {
  return "GamaManagerOperation couldn't find global GameManager";
}

void GamaManagerInfinite::Awake() {
  i = this;
  ModeManagerBase::Awake();
}

void GamaManagerInfinite::Start() {
  if (restarting_) return;
  Baglantilar();
  StartGame();
  const std::string* scene = SceneOf(GameState::InfiniteSceneNames, GameState::InfiniteMap);
  ActivateMapScene(scene ? *scene : std::string());
  SetFarClip(kFarClip);
}

void GamaManagerInfinite::baslangicAyarlama() {
  GameState::scoreBoardRewarded = false;
  PlaceAt(baslangicInfinite);
}

void GamaManagerInfinite::SkyBoxAyarla() { ShowSnow(false); }

void GamaManagerInfinite::StartGame() {
  // A rewarded continue goes on from where the fall placed the player.
  if (!GameState::scoreBoardRewarded) baslangicAyarlama();
  SkyBoxAyarla();
  if (gm) gm->StartGame();
}

void GamaManagerInfinite::Olay_LevelTamamlandi(Object* g, const void* v) {
  // Infinite maps are endless and normally end with a fall; a finish records nothing of another map.
  if (!Complete(g, v)) return;
  Olay_OyuncuDustu(g, v);
}

// ---------------------------------------------------------------------------------------- Speedrun

const char* GamaManagerSpeedrun::MissingControllerError() const {
  return "GamaManagerOperation couldn't find global GameManager";
}

void GamaManagerSpeedrun::Awake() {
  i = this;
  ModeManagerBase::Awake();
}

void GamaManagerSpeedrun::Start() {
  if (restarting_) return;
  Baglantilar();
  StartGame();
  const std::string* scene = SceneOf(GameState::SpeedrunSceneNames, GameState::SpeedrunMap);
  ActivateMapScene(scene ? *scene : std::string());
  SetFarClip(kFarClip);
}

void GamaManagerSpeedrun::baslangicAyarlama() {
  GameState::scoreBoardRewarded = false;
  PlaceAt(baslangic);
}

void GamaManagerSpeedrun::SkyBoxAyarla() { ShowSnow(false); }

void GamaManagerSpeedrun::StartGame() {
  if (!GameState::scoreBoardRewarded) baslangicAyarlama();
  SkyBoxAyarla();
  if (gm) gm->StartGame();
}

void GamaManagerSpeedrun::Olay_LevelTamamlandi(Object* g, const void* v) {
  if (!Complete(g, v)) return;
  Olay_OyuncuDustu(g, v);
}

// ------------------------------------------------------------------------------------ restart paths

void RunRestart::RewardedContinue() {
  // The house offer grants the continue at once.
  GameState::scoreBoardRewarded = true;
  if (GameState::GameManager) GameState::GameManager->StartGame();
}

void RunRestart::Retry() {
  GameState::scoreBoardRewarded = false;
  GameState::b_levelTamamlandi = false;
  if (GameState::GameManager) GameState::GameManager->StartGame();
}

}  // namespace vn
