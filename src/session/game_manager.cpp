/*
 * Runs a level visit from loading the map through each run to its end. Awake asks for the map,
 * Start looks up the player, light and managers, and StartGame resets the state of a run and lets
 * the player go. Landings then add score, coins and lifetime points until a fall or a completion
 * closes the run through runEnd_, stops the timer and fills the score board. References may be
 * missing, so most steps test theirs first, and saved totals are added with saturation.
 */
#include "session/game_manager.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <exception>
#include <map>

#include "economy/inventory_helpers.h"
#include "economy/saturating.h"
#include "movement/control_types_manager.h"
#include "movement/input_data.h"
#include "movement/input_manager.h"
#include "movement/level_fizik.h"
#include "movement/player_audio_control.h"
#include "movement/rigidbody_fps_controller.h"
#include "persistence/cached_prefs.h"
#include "persistence/prefs.h"
#include "platform/engine.h"
#include "platform/input.h"
#include "platform/log.h"
#include "platform/physics.h"
#include "platform/random.h"
#include "platform/registry.h"
#include "platform/render.h"
#include "platform/ui.h"
#include "session/death_control_panel.h"
#include "session/game_manager_helpers.h"
#include "session/i_game_manager.h"
#include "session/level_sonu.h"
#include "session/quest_manager.h"
#include "session/reklam_interstitial.h"
#include "session/run_links.h"
#include "session/score_board_link.h"
#include "session/score_collision.h"
#include "session/score_manager.h"
#include "session/time_manager.h"
#include "state/game_state.h"

namespace vn {

namespace {

constexpr float kSurfGravity = -9.8f;
constexpr float kGravity = -13.5f;
constexpr float kStartMaxHizY = 15.f;
// SampleFirstInput indexes speedList and lookList up to this count, so both must hold at least as
// many values.
constexpr int kSamples = 10;
// The horizontal speed samples go out in the units the score server has always compared.
constexpr float kSpeedSampleScale = 51.f;

// An unset reference is skipped, so callers can pass optional scene objects without a check.
void SetActive(const Ref<GameObject>& go, bool on) {
  if (go) go->SetActive(on);
}

// Works byte by byte. The cast to unsigned char is needed because toupper is undefined for
// negative values, which bytes above 127 have where char is signed.
std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

// ---------------------------------------------------------------------------------------- start-up

void GameManager::Awake() {
  // Both links are set before the map is requested, so objects of the map can already reach this
  // manager when they start.
  GameState::gameManagerSingle = this;
  RunLink::i = this;
  // The map goes in on top of the shell once the shell is in: its mode manager then starts the
  // first run against the references found in Start.
  std::string scene;
  // A selection without a scene ends here with a log line: no map is loaded, but the shell itself
  // stays up.
  try {
    scene = GameState::SelectionSceneName();
  } catch (const std::exception& e) {
    log::Error("GameManager: no map scene for the selection: {}", e.what());
    return;
  }
  log::Info("GameManager: loading map scene {}", scene);
  engine().scenes().LoadSceneAsync(scene, LoadSceneMode::Additive);
}

void GameManager::Start() {
  try {
    Prefs::SetFirstStart(false);
    const bool surf = GameState::OyunMode == OyunMode::Surf;
    // Surf pulls with 9.8 and the other modes with 13.5, so jumps fall back faster outside surf.
    engine().physics().SetGravity(Vec3(0.f, surf ? kSurfGravity : kGravity, 0.f));

    auto players = engine().FindGameObjectsWithTag("Player");
    if (players.empty()) {
      log::Error("Player not found, please report to Quennel");
    } else {
      // Only the first object tagged Player is used. A component it lacks leaves its reference
      // empty, which the later code tests for.
      GameObject* p = players.front();
      m_player = p;
      m_playerController = p->GetComponent<RigidbodyFirstPersonController>();
      m_playerAudio = p->GetComponentInChildren<PlayerAudioControl>(true);
      knifeController = p->GetComponentInChildren<KnifeLink>(true);
      m_playerRigidBody = p->GetComponent<Rigidbody>();
    }
    auto lights = engine().FindGameObjectsWithTag("mainLight");
    Light* light = lights.empty() ? nullptr : lights.front()->GetComponent<Light>();
    if (!light) log::Error("directionalLight not found, please report to Quennel");
    directionalLight = light;

    m_TimeManager = GetComponent<TimeManager>();
    m_ScoreManager = GetComponent<ScoreManager>();
    scoreboard::Bind(*this);

    // The player hangs still from here on; StartGame is what lets it fall.
    Freeze(true);
    // Counts the seconds of the whole visit for the exit record. StartGame does not set it back,
    // unlike the run's own timer.
    InvokeRepeating("say_sn", 1.f, 1.f, [this] { ++say_sn; });
    if (AnalyticsLink::i) AnalyticsLink::i->SendMapEnter();
    scoreboard::HidePlayerRanking();

    BindFirstInput();
  } catch (const std::exception& e) {
    // Logged rather than passed on: the engine's frame loop is no place for an exception, and
    // the steps after a missing reference each skip what they cannot reach.
    log::Error("GameManager.Start exception: {} {}", typeid(e).name(), e.what());
  }
}

// The handler captures this object, so it has to come off an input manager that may outlive it;
// otherwise the next first input would call into a destroyed manager.
void GameManager::OnDestroy() {
  if (firstInputHandler_ && boundInput_) boundInput_->OnFirstInput.Remove(firstInputHandler_);
  firstInputHandler_ = 0;
}

void GameManager::BindFirstInput() {
  // The input manager may start after this object (it can live in the map scene), so every run
  // start makes sure the live one is bound, once.
  InputManager* im = InputManager::i.get();
  if (!im || boundInput_.get() == im) return;
  // Another input manager has taken over. The handler leaves the old one first, so that one
  // manager at a time reports to On_FirstInput.
  if (firstInputHandler_ && boundInput_) boundInput_->OnFirstInput.Remove(firstInputHandler_);
  firstInputHandler_ = im->OnFirstInput.Add([this] { On_FirstInput(); });
  boundInput_ = im;
}

// -------------------------------------------------------------------------------------- run start

void GameManager::StartGame() {
  // Everything of the last run is put back while the player is frozen; the release comes only
  // after the score, the timer and the run-end state are fresh.
  BindFirstInput();
  SetPointer(true);
  if (InputManager::i) InputManager::i->firstInput = false;

  if (auto* c = m_playerController.get()) {
    c->max_speed = c->max_carpan = c->max_carpan1 = c->max_carpan2 = c->max_yfactor = 0.f;
    c->total_force = c->total_speed = c->total_frame = c->total_carpan = c->total_frame_carpan = 0.f;
  }

  if (cameraDepthActive) {
    Camera* cam = cameraMain ? cameraMain.get() : Camera::main();
    if (cam) cam->depthTexture = true;
    log::Info("depthModeActive: {}", cameraDepthActive);
  }

  if (InputManager::i) InputManager::i->SetEnabled(true);
  GameState::DieOnLevelComplete = false;
  GameState::SurfSliding = false;
  GameState::TapMode = false;
  GameState::gameStarted = true;
  if (m_playerController) m_playerController->MaxHizY = kStartMaxHizY;
  // Cleared above and set again only for Tap, so a control type changed between two runs takes
  // effect at the next start.
  if (Prefs::ControlType() == ControlTypes::Tap) GameState::TapMode = true;

  GameState::b_casualBaslangicAyarlandi = false;
  GameState::b_levelTamamlandi = false;
  // Takes back the Over or Finished left by the last run, so that this run can be ended in its
  // turn.
  runEnd_ = RunEnd::None;
  Freeze(true);
  if (m_playerController) m_playerController->m_Jump = false;
  // This is the part of the run's score already added to toplam_puan, and it must return to 0
  // together with the score. If 500 were left from the last run, a new score of 200 would give a
  // gain of -300 and nothing would be added until the score passed 500.
  LevelSonu::KaydedilenPuan = 0;

  if (!Prefs::Golge() && directionalLight) directionalLight->shadows = false;
  baslangiclarlGizle();

  // Takes the rank as it stands before the run; the first landing hands this rank_id to the check
  // for a change.
  rankGuncelle();

  SetActive(PanelFbFriendScores, false);
  if (knifeController) knifeController->Yenile();

  ResetGameStatus();

  if (auto* body = m_playerRigidBody.get()) {
    // Removes the speed left from the last run, so the player does not shoot off when released.
    body->SetVelocity(Vec3(0.f));
    // An absent hint manager or options panel holds nothing back.
    const bool hintsDone = !TutorialHintLink::i || TutorialHintLink::i->HintShown();
    const bool optionsShowing = OptionsInGameLink::i && OptionsInGameLink::i->IsShowing();
    // With a hint pending or the options open the body stays kinematic when this method returns;
    // it does not try again later.
    if (hintsDone && !optionsShowing) Freeze(false);
  }

  KolaylastirKontrol();

  // The hook is tested when the timer fires, not when it is set, because it may change during the
  // half second.
  Invoke("syncanim", 0.5f, [] {
    log::Warning("StartGame: syncanim Invoke");
    if (AnimSyncLink::SyncAnims) AnimSyncLink::SyncAnims();
  });

  // The balance at the start is kept for CoinHesapla, which shows the difference: 1200 now and
  // 1350 at the end read as "+150 zp".
  coinstart = totalcoin = InventoryHelpers::Coin();
  if (AnalyticsLink::i) AnalyticsLink::i->SendMapPlaying();
  hideOptionsIfOpened();
}

// Hides what the end of the last run put on the screen, then sets score and timer back. It needs
// the player frozen by the caller, since the timer starts here.
void GameManager::ResetGameStatus() {
  if (m_PanelRankedEndGame) {
    m_PanelRankedEndGame->transform().SetLocalPosition(Vec3(0.f));
    m_PanelRankedEndGame->SetActive(false);
  }
  SetActive(m_oyunSonuTacAnimasyonu, false);
  SetActive(m_AnimNewRank, false);
  SetActive(btnEasy, false);
  SetActive(btnPro, false);
  if (m_ScoreManager) m_ScoreManager->SetScore(0);
  scoreboard::Start(*this);
  scoreboard::Hide(*this);
  if (m_TimeManager) {
    m_TimeManager->ResetTimer();
    m_TimeManager->StartTimer();
  }
  if (ControlTypesManager::i) ControlTypesManager::i->Reload();
}

// Players with few lifetime points get a different jump factor. The limit itself counts as enough:
// with a limit of 1000, 999 points get JumpForceKolaylastir and 1000 get 1. It is decided once per
// run start, so points earned during a run matter from the next one.
void GameManager::KolaylastirKontrol() {
  const int puan = CachedPrefs::GetInt(PInt::toplam_puan);
  if (puan < GameState::JumpForceKolaylastirPuan) {
    GameState::JumpForceCarpan = GameState::JumpForceKolaylastir;
    log::Info("KolaylastirKontrol aktif");
  } else {
    GameState::JumpForceCarpan = 1.f;
    log::Info("KolaylastirKontrol pasif");
  }
  log::Info("toplam_puan: {} JumpForceCarpan: {}", puan, GameState::JumpForceCarpan);
}

// ------------------------------------------------------------------------------------ first input

void GameManager::On_FirstInput() {
  log::Info("On_FirstInput: {}", Time::time());
  // A new first input during sampling starts the samples over, so two routines never write the
  // same lists.
  if (sampling_) StopRoutine(sampling_);
  sampling_ = StartRoutine(SampleFirstInput());
}

// Records the horizontal speed and the sideways look over the first fixed steps after the first
// input. The lists stay filled after the routine ends, which lets the fall handler log them. A
// slot stays 0 when the controller is missing at its step.
Routine GameManager::SampleFirstInput() {
  speedList.emplace();
  lookList.emplace();
  speedList->fill(0.f);
  lookList->fill(0.f);
  for (int i = 0; i < kSamples; ++i) {
    // The first sample is taken at once, so ten samples need nine waits.
    if (i > 0) co_await WaitFixedStep{};
    if (auto* c = m_playerController.get()) {
      (*speedList)[i] = glm::length(c->velXZ) * kSpeedSampleScale;
      (*lookList)[i] = c->inputData ? c->inputData->look_x : 0.f;
    }
  }
  // Marks the routine as finished, so On_FirstInput does not try to stop one that has already
  // ended.
  sampling_ = 0;
}

// ---------------------------------------------------------------------------------------- scoring

void GameManager::Olay_CarpismaSkorKutusu(Object* gonderen, const void*) {
  auto* surface = dynamic_cast<ScoreCollision*>(gonderen);
  const float carpani = surface ? surface->SkorCarpani : 1.f;
  // The multipliers are designer data and the speed is whatever the physics gave: each step to a
  // whole number is held within the int range, and so are the sums, so nothing wraps.
  const int speed = m_playerController ? SaturatingInt(glm::length(m_playerController->Velocity())) : 0;
  // A surface of x2 hit at speed 12 on a map of x1.5 gives 2 * 12 * 1.5 = 36. With an ActiveBoost
  // of 2 the score grows by 72.
  const float raw = carpani * static_cast<float>(speed) * SkorCarpan;
  if (OutsideIntRange(raw))
    log::Error("scoring surface {}: a landing worth {} points (surface x{}, map x{}) is beyond the score's range; "
               "held at the limit",
               surface ? surface->gameObject().name : std::string("?"), raw, carpani, SkorCarpan);
  const int whole = SaturatingInt(raw);
  if (m_ScoreManager)
    m_ScoreManager->SetScore(SaturatingAdd(m_ScoreManager->Score(),
                                           SaturatingInt(GameState::ActiveBoost * static_cast<float>(whole))));

  const float r = Random::Range(0.95f, 1.05f);
  // Coins come from the value before the boost, so ActiveBoost does not raise them. A landing
  // worth 36 gives 36 / 3 = 12, spread by the random factor to between 11.4 and 12.6, then made
  // whole and multiplied by ZpCarpan.
  const int coins = SaturatingInt(ZpCarpan * static_cast<float>(SaturatingInt(raw / 3.f * r)));
  say_coin = SaturatingAdd(say_coin, coins);
  // The coins enter the balance with each landing, not at the end of the run; CoinHesapla later
  // only reads and shows it. say_coin keeps the sum for the exit record.
  totalcoin = InventoryHelpers::AddCoin(coins);

  // Must follow SetScore, because the lifetime points are worked out from the current score.
  NewRank3DGoster();
}

// The order matters: the new points are added first, then the change is tested against the old
// rank_id, and only then does rankGuncelle overwrite it. After a step from rank 3 to 4 the panel
// shows pictures 3 and 4.
void GameManager::NewRank3DGoster() {
  ToplamPuanGuncelle();
  const bool changed = GameManagerHelpers::rankDegisimKontrol(rank_id);
  rankGuncelle();
  if (!changed) return;
  if (OldRank3D) OldRank3D->sprite = scoreboard::RankPicture(*this, rank_id - 1);
  if (NewRank3D) NewRank3D->sprite = scoreboard::RankPicture(*this, rank_id);
  if (RankText3D) RankText3D->text = Upper(rank_str);
  SetActive(RankPanel3D, true);
  // Kept until the next fall, which plays the new-rank animation on the score board and clears it.
  NewRankAktif = true;
  Invoke("rankSign", kRankSignTime, [this] { SetActive(RankPanel3D, false); });
}

// Adds to the lifetime points only what the run has gained since the last call. With 30 already
// added and a score of 50 it adds 20, and a second call at 50 adds nothing. That is why landings
// and both run endings can all call it without counting points twice.
void GameManager::ToplamPuanGuncelle() {
  const int score = Score();
  const int64_t gained = static_cast<int64_t>(score) - LevelSonu::KaydedilenPuan;
  if (gained <= 0) return;
  CachedPrefs::SetInt(PInt::toplam_puan, SaturatingAdd(CachedPrefs::GetInt(PInt::toplam_puan), gained));
  LevelSonu::KaydedilenPuan = score;
}

// The index is looked up from the name just found, so rank_str and rank_id always change together.
void GameManager::rankGuncelle() {
  rank_str = GameManagerHelpers::RankBelirle();
  rank_id = GameManagerHelpers::RankIndexBul(rank_str);
}

void GameManager::Olay_CarpismaZiplamaKutusu(Object*, const void*) {
  log::Info("+++++ OnJumpforceCollisionEvent");
  if (m_playerAudio) m_playerAudio->FadeOut(0.15f);
}

// ------------------------------------------------------------------------------------------- fall

void GameManager::Olay_OyuncuDustu(Object*, const void*) {
  // Tested and then closed at once through runEnd_, so a repeated report of the same fall cannot
  // count the game, its seconds or the quests again.
  if (!FallEndsRun()) {
    log::Info("Olay_OyuncuDustu: the run has already ended");
    return;
  }
  runEnd_ = RunEnd::Over;

  std::string samples;
  if (speedList)
    for (float s : *speedList) samples += fmt::format("{} ", s);
  log::Info("speedList: {}", samples);

  if (InputManager::i) InputManager::i->DisableControls();
  DeathControlPanel::AddDeath(Prefs::ServerNick());
  ResetCameraRotation();
  GameState::gameStarted = false;
  ++say_dusme;
  if (ControlTypesManager::i) ControlTypesManager::i->DisableAll();

  // The start setup and the sky are restored only when the level was not completed;
  // b_levelTamamlandi still tells that here, since StartGame is what clears it.
  if (!GameState::b_levelTamamlandi && GameState::GameManager) {
    GameState::GameManager->baslangicAyarlama();
    GameState::GameManager->SkyBoxAyarla();
  }

  // The timer keeps counting from the clock after StopTimer, so every reader of the run's seconds
  // takes them in this call, after the stop.
  Freeze(true);
  if (m_TimeManager) m_TimeManager->StopTimer();
  const int score = Score();
  const int seconds = TimerSeconds();
  GameManagerHelpers::ScoreRegister(score, seconds);
  if (m_playerAudio) m_playerAudio->DisableSound();

  CoinHesapla();

  scoreboard::HideButtons(*this);
  scoreboard::Show(*this, score);
  if (GameState::reklam_beklendi)
    scoreboard::ShowButtonsDelay(*this, GameState::ScoreboardReklamBekle);
  else
    scoreboard::ShowButtons(*this);

  if (SocketStatsLink::i) SocketStatsLink::i->AnalyticsPlayerDustu(score, seconds, GameState::LastPlane, "no");

  // A completed deathrun shows no advertisement. After other falls one is shown if the service is
  // present.
  if (GameState::isDeathrun() && GameState::b_levelTamamlandi) {
    log::Info("deathrun level tamamlandi reklam yok.");
  } else if (auto ad = GameState::ReklamInterstitial()) {
    ad->ReklamiGoster();
  } else {
    log::Info("!! GameState.ReklamInterstitial null");
  }

  // Landings have already added their points, so this picks up only what is left, often nothing.
  ToplamPuanGuncelle();

  toplam_oyun = SaturatingAdd(CachedPrefs::GetInt(PInt::toplam_oyun), 1);
  toplam_sure = SaturatingAdd(CachedPrefs::GetInt(PInt::toplam_sure), seconds);
  CachedPrefs::SetInt(PInt::toplam_oyun, toplam_oyun);
  CachedPrefs::SetInt(PInt::toplam_sure, toplam_sure);

  // The check needs the old rank_id, so it comes before rankGuncelle. Its result is only logged
  // here; the animation below goes by NewRankAktif, set during the run.
  const bool changed = GameManagerHelpers::rankDegisimKontrol(rank_id);
  rankGuncelle();
  log::Info("rank_degisti: {}", changed);
  log::Info("rank_id: {} rank_str: {}", rank_id, rank_str);
  scoreboard::RankResmiDegistir(*this, rank_id);
  scoreboard::RankTextDegistir(*this, rank_str);

  // Frees the pointer for the buttons of the score board; StartGame locks it again.
  SetPointer(false);
  log::Info("lock kaldirildi: {}", static_cast<int>(Input::TryCurrent() ? Input::TryCurrent()->cursorLockState()
                                                                        : CursorLockMode::None));

  float height = kScoreBoardHeight;
  if (NewRankAktif) {
    SetActive(m_AnimNewRank, true);
    if (GameObject* panel = engine().Find("PanelNewRank"))
      if (auto* anim = panel->GetComponent<Animator>()) anim->SetTrigger("Oynat");
    NewRankAktif = false;
    height = kScoreBoardHeightNewRank;
  }
  scoreboard::SetBackgroundHeight(*this, height);

  QuestManager::CountFall(score, seconds);
  if (QuestManager::i) QuestManager::i->ReloadQuestData();

  // Both timers collect the seconds of runs that end in a fall. If the target were 600, a timer at
  // 590 and a run of 25 seconds would make 615: one case is added and the timer returns to 0,
  // without the 15 left over. A very long run also gives just one case.
  Prefs::SetBoostCaseTimer(SaturatingAdd(Prefs::BoostCaseTimer(), seconds));
  Prefs::SetLuckyWheelTimer(SaturatingAdd(Prefs::LuckyWheelTimer(), seconds));
  if (Prefs::BoostCaseTimer() >= BoostCaseLink::BoostCaseTimerTarget) {
    Prefs::SetBoostCaseCount(SaturatingAdd(Prefs::BoostCaseCount(), 1));
    Prefs::SetBoostCaseTimer(0);
  }

  if (AnimSyncLink::SyncAnims) AnimSyncLink::SyncAnims();
  if (AnalyticsLink::i) AnalyticsLink::i->SendMapPlaying();
  hideOptionsIfOpened();
}

// ------------------------------------------------------------------------------------- completion

void GameManager::Olay_LevelTamamlandi(Object*, const void*) {
  // Stricter bookkeeping applies here than on a fall: a completion raises the games won, but
  // leaves toplam_oyun, toplam_sure and the boost and wheel timers alone and shows no
  // advertisement.
  if (!RunOn()) {
    log::Info("Olay_LevelTamamlandi: the run has already ended");
    return;
  }
  runEnd_ = RunEnd::Finished;

  Prefs::SetGamesWon(SaturatingAdd(Prefs::GamesWon(), 1));
  ResetCameraRotation();
  GameState::gameStarted = false;
  // Stays set until the next StartGame, and the fall handler reads it to skip the start setup and
  // a deathrun's advertisement.
  GameState::b_levelTamamlandi = true;

  Freeze(true);
  // Same order as on a fall: stop the timer, then read score and seconds once, so the records and
  // the statistics get equal values.
  if (m_TimeManager) m_TimeManager->StopTimer();
  const int score = Score();
  const int seconds = TimerSeconds();
  if (m_playerAudio) m_playerAudio->DisableSound();

  CoinHesapla();
  ToplamPuanGuncelle();
  GameManagerHelpers::ScoreRegister(score, seconds);

  scoreboard::RefreshUI(*this, score);
  if (SocketStatsLink::i) SocketStatsLink::i->AnalyticsPlayerDustu(score, seconds, GameState::LastPlane, "yes");

  QuestManager::CountCompletion();
  SetPointer(false);
  if (QuestManager::i) QuestManager::i->ReloadQuestData();
  hideOptionsIfOpened();
}

// ---------------------------------------------------------------------------------------- helpers

void GameManager::CoinHesapla() {
  // Reads the balance the landings have already raised; nothing is paid out here. Both the score
  // board and the player's own row get the same gain text.
  const int coin = InventoryHelpers::Coin();
  const std::string total = fmt::format("{0}", coin);
  // In 64 bits: a balance restored negative and one held at the top are further apart than an int.
  const std::string gain = fmt::format("+{0} zp", static_cast<int64_t>(coin) - coinstart);
  scoreboard::SetCoinTexts(*this, total, gain);
  scoreboard::SetPlayerRowGain(gain);
}

// Shifts the player by up to 1.5 sideways and 0.5 forwards or back, along its own axes rather than
// those of the world.
void GameManager::RandomizePlayerLocation() {
  log::Info("RandomizePlayerLocation");
  if (!m_player) return;
  Transform& t = m_player->transform();
  const float side = Random::Range(-1.5f, 1.5f);
  const float ahead = Random::Range(-0.5f, 0.5f);
  t.SetPosition(t.position() + t.right() * side + t.forward() * ahead);
}

void GameManager::ShowcaseHudGizle() {
  for (auto& go : showcaseGizlenecekler) SetActive(go, false);
}

// Only the renderers go off. The spawn objects stay active, so they can still be found by their
// tag.
void GameManager::baslangiclarlGizle() {
  for (GameObject* go : engine().FindGameObjectsWithTag("spawn"))
    for (MeshRenderer* r : go->GetComponents<MeshRenderer>()) r->SetEnabled(false);
}

// The argument has no effect: whatever is passed, only the environment is refreshed.
void GameManager::SurfSkyboxAyarla(int) {
  RenderSettings::UpdateEnvironment();
  log::Error("SurfSkyboxAyarla iptal edildi");
}

// Fields that do not apply to the mode are sent as "-". A casual visit on a random map sends
// RANDOM and its seviye, while a parkour visit sends its map name and "-". The two toplam values
// are those of the last fall, where they are read and raised.
void GameManager::AnalyticsBolumdenCikildi() {
  log::Warning("+ AnalyticsBolumdenCikildi");
  const OyunMode mode = GameState::OyunMode;
  std::string map = "-";
  if (mode == OyunMode::Parkour)
    map = EnumName(GameState::ParkourMap);
  else if (mode == OyunMode::Infinite)
    map = EnumName(GameState::InfiniteMap);
  else if (mode == OyunMode::Speedrun)
    map = EnumName(GameState::SpeedrunMap);
  else if ((mode == OyunMode::Casual || mode == OyunMode::Surf) && GameState::randomMap)
    map = "RANDOM";
  const std::string seviye = mode == OyunMode::Casual ? std::string(EnumName(GameState::OyunSeviye)) : "-";
  const std::map<std::string, std::string> record{
      {"mode", std::string(EnumName(mode))},
      {"map", map},
      {"seviye", seviye},
      {"control_type", std::string(EnumName(Prefs::ControlType()))},
      {"say_dusme", std::to_string(say_dusme)},
      {"say_sn", std::to_string(say_sn)},
      {"say_coin", std::to_string(say_coin)},
      {"toplam_oyun", std::to_string(toplam_oyun)},
      {"toplam_sure", std::to_string(toplam_sure)},
      {"rank_str", rank_str},
  };
  if (AnalyticsService::CustomEvent) AnalyticsService::CustomEvent("level_exit", record);
  log::Warning("- AnalyticsBolumdenCikildi");
}

void GameManager::hideOptionsIfOpened() {
  if (OptionsInGameLink::i && OptionsInGameLink::i->IsShowing()) {
    OptionsInGameLink::i->Hide();
    log::Info("options hidden");
  }
}

float GameManager::TimerStartTime() const { return m_TimeManager ? m_TimeManager->unixTime : 0.f; }

// Without a score manager the score reads 0, so the run-end code works through with no points
// instead of stopping.
int GameManager::Score() const { return m_ScoreManager ? m_ScoreManager->Score() : 0; }

int GameManager::TimerSeconds() const { return m_TimeManager ? m_TimeManager->Seconds() : 0; }

// A kinematic body is not moved by gravity or forces, which holds the player in place without
// disabling it.
void GameManager::Freeze(bool frozen) {
  if (m_playerRigidBody) m_playerRigidBody->SetKinematic(frozen);
}

// Lock and visibility change together: a locked pointer is hidden, a free one is shown. Without a
// current Input nothing happens.
void GameManager::SetPointer(bool locked) {
  Input* in = Input::TryCurrent();
  if (!in) return;
  in->SetCursorLockState(locked ? CursorLockMode::Locked : CursorLockMode::None);
  in->SetCursorVisible(!locked);
}

// Straightens only the camera's rotation relative to its parent; the player's own heading is kept.
void GameManager::ResetCameraRotation() {
  if (m_playerController && m_playerController->cam)
    m_playerController->cam->transform().SetLocalRotation(QuatIdentity());
}

}  // namespace vn
