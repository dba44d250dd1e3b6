#pragma once
// GameState: the one process-wide registry of the game. What is being played, the flags of the run
// in progress, the values the remote configuration tunes, the online session's values, and weak
// references to the live managers of the loaded scenes, so scene objects find each other without
// searching. Fields live for the whole process and survive every scene load; nothing resets them
// as a whole (each run resets its own flags). Main thread only.
//
// Inside this class a field may share its name with its type (OyunMode, GameManager, ...); such
// types are spelled vn::X here. Users write GameState::OyunMode = OyunMode::Surf.
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/object.h"
#include "state/enums.h"
#include "state/harita_bilgi.h"

namespace vn {

// Live objects of the scenes, defined by the layers above.
class GameManager;
class IGameManager;
class RigidbodyFirstPersonController;
class MPManager;
class MainMenuScript;
class LoadingManager;
class MainMenuMusic;
class KutuAcManager;
class LuckyWheelManager;
class PortalManager;
class ChartBoostManagerWheel;
class ReklamInterstitial;
class ChartBoostManager;
class DebugLogHandler;
class OptionsIngameManager;
// Records of the layers above.
struct GameServer;
struct VelonautVersionInfo;

class GameState {
 public:
  GameState() = delete;

  // ---- Selection: what is played.
  static inline vn::OyunMode OyunMode = vn::OyunMode::Casual;
  static inline vn::ParkourMap ParkourMap = vn::ParkourMap::Survival;
  static inline vn::InfiniteMap InfiniteMap = vn::InfiniteMap::Lava;
  static inline vn::SpeedrunMap SpeedrunMap = vn::SpeedrunMap::Go;
  // Index into HaritaBilgi::Isimler (Casual) or IsimlerSurf (Surf); -1: drawn when the level starts.
  static inline int mapIdx = 12;
  static inline vn::OyunSeviye OyunSeviye = vn::OyunSeviye::Normal;
  static inline bool randomMap = false;
  static inline vn::KutuCesidi KutuCesidi = vn::KutuCesidi::Booster;

  // ---- Flags of the run in progress.
  static inline bool gameStarted = false;
  static inline bool b_levelTamamlandi = false;
  static inline bool b_casualBaslangicAyarlandi = false;
  static inline bool Paused = false;
  static inline bool TapMode = false;
  static inline bool SurfSliding = false;
  static inline bool DieOnLevelComplete = false;
  static inline std::string LastPlane;
  static inline bool scoreBoardRewarded = false;
  static inline float JumpForceCarpan = 1.f;
  // Copy of the stored control scheme, refreshed on every read and write of the preference.
  static inline ControlTypes ControlTypeCache = ControlTypes::SplitTouch;
  static inline bool b_SurfModeAnim = false;
  static inline bool b_SurfModeFizik = false;
  static inline int downRandomSky = -1;
  static inline float ActiveBoost = 0.f;
  static inline int ServerScore = 0;
  // The scoreboard's random button was used.
  static inline bool ScoreboardRandom = false;

  // ---- Values the remote configuration overwrites at start-up.
  static inline int reklam_sayac = 60;
  static inline bool reklam_beklendi = false;
  static inline bool BoostEnabled = false;
  static inline int BoostTime = 600;
  static inline float BoostFactor = 3.f;
  static inline bool ExtraCaseEnabled = true;
  static inline int ExtraCaseCount = 3;
  static inline int ExtraCaseTime = 60;
  static inline bool SocketStatsEnabled = false;
  static inline std::string SocketStatsUrl = "ws://127.0.0.1:3333/socket.io/?EIO=4&transport=websocket";
  static inline float SocketStatsFreq = 1.f;
  static inline float ScoreboardReklamBekle = 0.1f;
  static inline int maxplayer = 16;
  static inline float JumpForceKolaylastir = 1.f;
  static inline int JumpForceKolaylastirPuan = 5000;
  // Interstitial frequency factors of the video-ad network, overall and per store platform.
  static inline float unityintersfactor = 1.f;
  static inline float unityintersfactor_android = 1.f;
  static inline float unityintersfactor_ios = 1.f;
  static inline std::map<std::string, std::string> RemoteConfig;
  // Share of video ads given to one network, from the version document.
  static inline float ChartboostGosterimOran = 0.f;
  // Status of the old update panel; nothing sets it.
  static inline int UpdateDurum = -2;

  // ---- Online session.
  static inline std::string ServerURL = "ws://127.0.0.1:8888/socket.io/?EIO=4&transport=websocket";
  static inline std::string ServerName = "__ServerName__";
  static inline int ServerRoom = 1;
  // The server list of the last successful fetch; null until then.
  static inline std::shared_ptr<std::vector<GameServer>> GameServers;
  static inline std::string ServerNick = "Player00000";
  static inline double ServerTime = 0.0;
  static inline float ServerTimeChecked = 0.f;
  // Players online per server map name.
  static inline std::map<std::string, int> dictMapOnline;
  static inline int totalOnline = 0;
  static inline std::string installerName = "-";
  static inline int AdShowSession = 0;
  static inline int AdCallbackSession = 0;
  static inline bool IsAndroid = false;

  // ---- Live objects; each registers itself when created and is overwritten by the next of its
  // kind. Users check presence: a Ref reads as null once its object is gone.
  static inline Ref<vn::GameManager> gameManagerSingle;
  static inline Ref<IGameManager> GameManager;
  static inline Ref<RigidbodyFirstPersonController> playerRigidBody;
  // Null until the remote-player manager registers; users skip their step while it is absent.
  static inline Ref<vn::MPManager> MPManager;
  static inline Ref<HaritaBilgi> haritaBilgi;
  static inline Ref<MainMenuScript> mainMenuManager;
  static inline Ref<vn::LoadingManager> LoadingManager;
  static inline Ref<MainMenuMusic> mainMenuMusic;
  static inline Ref<KutuAcManager> kutuManager;
  static inline Ref<LuckyWheelManager> luckyWheelManager;
  static inline Ref<PortalManager> portalManager;
  static inline Ref<vn::ChartBoostManagerWheel> ChartBoostManagerWheel;
  static inline Ref<GameObject> btnShareShowcase;

  // Plain get and set over private fields.
  static std::shared_ptr<VelonautVersionInfo> Json() { return json_; }
  static void SetJson(std::shared_ptr<VelonautVersionInfo> v) { json_ = std::move(v); }
  static Ref<vn::ReklamInterstitial> ReklamInterstitial() { return reklamInterstitial_; }
  static void SetReklamInterstitial(Ref<vn::ReklamInterstitial> v) { reklamInterstitial_ = v; }
  static Ref<vn::ChartBoostManager> ChartBoostManager() { return chartBoostManager_; }
  static void SetChartBoostManager(Ref<vn::ChartBoostManager> v) { chartBoostManager_ = v; }
  static Ref<vn::DebugLogHandler> DebugLogHandler() { return debugLogHandler_; }
  static void SetDebugLogHandler(Ref<vn::DebugLogHandler> v) { debugLogHandler_ = v; }
  static Ref<OptionsIngameManager> OptionsInGame() { return optionsInGame_; }
  static void SetOptionsInGame(Ref<OptionsIngameManager> v) { optionsInGame_ = v; }

  // ---- Scenes.
  static constexpr std::string_view MainMenuSceneName = "mainmenu";
  // The level shell: holds the run controller, which loads the map's scene on top of it.
  static constexpr std::string_view GameSceneName = "game2";
  // Every Casual map and the Competitive map.
  static constexpr std::string_view CasualCompetitiveSceneName = "gameCasualCompetitive";
  static constexpr std::string_view HighlineSceneName = "gameInfinity";
  static constexpr std::string_view ShowcaseSceneName = "gameShowcase";
  // Every Surf-mode map.
  static constexpr std::string_view SurfSceneName = "gameSurf";
  static const std::map<vn::ParkourMap, std::string> ParkourSceneNames;
  static const std::map<vn::InfiniteMap, std::string> InfiniteSceneNames;
  static const std::map<vn::SpeedrunMap, std::string> SpeedrunSceneNames;

  // The scene the run controller loads for the current selection.
  static std::string SelectionSceneName();

  // ---- Derived values.
  static bool SurfModeAnim() { return OyunMode == vn::OyunMode::Surf || b_SurfModeAnim; }
  static bool SurfModeFizik() { return OyunMode == vn::OyunMode::Surf || b_SurfModeFizik; }
  // Playing one of the Parkour death runs.
  static bool isDeathrun() { return OyunMode == vn::OyunMode::Parkour && IsDeathrunMap(ParkourMap); }
  static bool IsDeathrunMap(vn::ParkourMap map);

  // Server map names: the one text key of a map on the game server ("Casual-<map>-<difficulty>",
  // "Competitive", "Surf-<map>", "Showcase", "Parkour-<map>", "Infinite-<map>", "Speedrun-<map>").
  // A Casual or Surf index of -1 (drawn at random later) is named kRandomMapIsim; any other index
  // outside the catalogue throws std::out_of_range.
  //
  // The current selection's name, or "-" in the menu, case and wheel scenes.
  static std::string ServerMapIsim();
  // The current selection's name whatever scene is active.
  static std::string ServerMapIsimGetir();
  // Any map's name. gameMode and mapname are exact member names (mapname only for the Parkour,
  // Infinite and Speedrun modes); throws std::invalid_argument for a text that is not a member.
  static std::string GetServerMapIsim(std::string_view gameMode, std::string_view mapname, int mapidx,
                                      vn::OyunSeviye os);

  struct MapIsimInfoResult {
    vn::OyunMode mode = vn::OyunMode::Showcase;
    std::string scene = "--";
    int idx = -1;
    vn::OyunSeviye seviye = vn::OyunSeviye::Unset;
  };
  // Reads a server map name back (joining an invited room). Empty for a name without "-" (so
  // "Competitive" and "Showcase"). A Parkour, Speedrun or Infinite map is also written into that
  // mode's field here; the caller sets OyunMode, mapIdx and OyunSeviye from the result. Throws
  // std::invalid_argument for a map or difficulty name that is not a member.
  static std::optional<MapIsimInfoResult> MapIsimInfo(std::string_view mapisim);

  // A member by name, ignoring case; throws std::invalid_argument for a non-member.
  template <class E>
  static E ParseEnum(std::string_view value) {
    return ParseEnumName<E>(value, true);
  }

  // Runs on an iPhone (by the operating-system description).
  static bool iOS();
  // Whether the promoted sibling app is installed. No offer wall exists on this platform, so this
  // is always the not-ready answer. Setting it does nothing.
  static bool MorvikInstalled();
  static void SetMorvikInstalled(bool) {}

 private:
  static std::string BuildServerMapIsim(vn::OyunMode mode, vn::ParkourMap parkour, vn::InfiniteMap infinite,
                                        vn::SpeedrunMap speedrun, int idx, vn::OyunSeviye seviye);

  static inline std::shared_ptr<VelonautVersionInfo> json_;
  static inline Ref<vn::ReklamInterstitial> reklamInterstitial_;
  static inline Ref<vn::ChartBoostManager> chartBoostManager_;
  static inline Ref<vn::DebugLogHandler> debugLogHandler_;
  static inline Ref<OptionsIngameManager> optionsInGame_;
};

}  // namespace vn
