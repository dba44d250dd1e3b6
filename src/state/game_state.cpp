/*
 * Translates between the current selection, the scene to load and the text that names a map on a
 * server. The static tables tie map members to scenes and serve both SelectionSceneName and
 * MapIsimInfo. BuildServerMapIsim composes the server text from explicit values, which its callers
 * take from the selection or from parsed text, and MapIsimInfo takes such a text apart again.
 * MapIsimInfo is more than a query: a parkour, infinite or speedrun map it reads becomes the
 * shared selection.
 */
#include "state/game_state.h"

#include <stdexcept>

#include "platform/engine.h"
#include "platform/log.h"
#include "platform/os.h"

namespace vn {

// Lookups use at, which throws std::out_of_range for a missing key, so a new ParkourMap member
// needs a row here. Scene names cannot be built from member names: Safebounce, for one, has
// "gameOperationSafebounce".
const std::map<ParkourMap, std::string> GameState::ParkourSceneNames = {
    {ParkourMap::Highline, "gameHighline"},
    {ParkourMap::Infinity, "gameInfinity"},
    {ParkourMap::Iceworld, "gameIceworld"},
    {ParkourMap::Safebounce, "gameOperationSafebounce"},
    {ParkourMap::BeyondSpace, "gameBeyondSpace"},
    {ParkourMap::Airdrop, "gameAirdrop"},
    {ParkourMap::OnTheClouds, "gameOnTheClouds"},
    {ParkourMap::Alter, "gameAlter"},
    {ParkourMap::Alter2, "gameAlter2"},
    {ParkourMap::Tutorial, "gameTutorial"},
    {ParkourMap::Eztrap, "gameEztrap"},
    {ParkourMap::Arena, "gameArena"},
    {ParkourMap::Skyscraper, "gameSkyscraper"},
    {ParkourMap::TrapTest, "gameTrapTest"},
    {ParkourMap::Danger, "gameDanger"},
    {ParkourMap::Square, "gameSquare"},
    {ParkourMap::DontFall, "gameDontFall"},
    {ParkourMap::Magma, "gameMagma"},
    {ParkourMap::Pool, "gamePool"},
    {ParkourMap::Edge, "gameEdge"},
    {ParkourMap::Survival, "gameSurvival"},
    {ParkourMap::SurfMood, "gameSurfMood"},
    {ParkourMap::SurfWoodboard, "gameSurfWoodboard"},
    {ParkourMap::SurfSki, "gameSurfSki"},
    {ParkourMap::SurfToon, "gameSurfToon"},
    {ParkourMap::SurfDeep, "gameSurfDeep"},
    {ParkourMap::SurfNova, "gameSurfNova"},
    {ParkourMap::SurfRainbow, "gameSurfRainbow"},
    {ParkourMap::SurfNight, "gameSurfNight"},
    {ParkourMap::SurfNorthern, "gameSurfNorthern"},
    {ParkourMap::SurfSnow, "gameSurfSnow"},
    {ParkourMap::SurfNeon, "gameSurfNeon"},
    {ParkourMap::SurfTundra, "gameSurfTundra"},
    {ParkourMap::SurfMaori, "gameSurfMaori"},
    {ParkourMap::SurfHyde, "gameSurfHyde"},
    {ParkourMap::SurfAlp, "gameSurfAlp"},
    {ParkourMap::SurfThrone, "gameSurfThrone"},
};

// These scenes begin with "infinite" instead of "game". As with the parkour table, a member
// without a row makes the lookup throw.
const std::map<InfiniteMap, std::string> GameState::InfiniteSceneNames = {
    {InfiniteMap::Columns, "infiniteColumns"},
    {InfiniteMap::Helena, "infiniteHelena"},
    {InfiniteMap::Cyberpunk, "infiniteCyberpunk"},
    {InfiniteMap::Lava, "infiniteLava"},
};

// SpeedTrip's scene really is "game1peedTrip": the scene file carries that name.
const std::map<SpeedrunMap, std::string> GameState::SpeedrunSceneNames = {
    {SpeedrunMap::Careful, "gameCareful"},
    {SpeedrunMap::Mood, "gameMood"},
    {SpeedrunMap::SpeedTrip, "game1peedTrip"},
    {SpeedrunMap::Draft, "gameDraft"},
    {SpeedrunMap::Serenity, "gameSerenity"},
    {SpeedrunMap::Ether, "gameEther"},
    {SpeedrunMap::Fearless, "gameFearless"},
    {SpeedrunMap::Niwa, "gameNiwa"},
    {SpeedrunMap::Blocks, "gameBlocks"},
    {SpeedrunMap::Pillar, "gamePillar"},
    {SpeedrunMap::Starlight, "gameStarlight"},
    {SpeedrunMap::MoodNight, "gameMoodNight"},
    {SpeedrunMap::Go, "gameGo"},
    {SpeedrunMap::Chess, "gameChess"},
    {SpeedrunMap::Speed4Run, "gameSpeed4Run"},
    {SpeedrunMap::LowPoly, "gameLowPoly"},
    {SpeedrunMap::River, "gameRiver"},
    {SpeedrunMap::HyperCasual, "gameHyperCasual"},
};

// The members are listed singly instead of as a range because TrapTest and Edge lie between them
// in the enumeration and give false. A map added later also gives false until it is listed.
bool GameState::IsDeathrunMap(vn::ParkourMap map) {
  switch (map) {
    case vn::ParkourMap::Eztrap:
    case vn::ParkourMap::Arena:
    case vn::ParkourMap::Skyscraper:
    case vn::ParkourMap::Danger:
    case vn::ParkourMap::Square:
    case vn::ParkourMap::DontFall:
    case vn::ParkourMap::Magma:
    case vn::ParkourMap::Pool:
    case vn::ParkourMap::Survival:
      return true;
    default:
      return false;
  }
}

// Casual and Competitive share one scene. The last three modes look up the selected map of their
// own kind, so a selection left over from another mode has no effect.
std::string GameState::SelectionSceneName() {
  switch (OyunMode) {
    case vn::OyunMode::Casual:
    case vn::OyunMode::Competitive:
      return std::string(CasualCompetitiveSceneName);
    case vn::OyunMode::Surf:
      return std::string(SurfSceneName);
    case vn::OyunMode::Showcase:
      return std::string(ShowcaseSceneName);
    case vn::OyunMode::Parkour:
      return ParkourSceneNames.at(ParkourMap);
    case vn::OyunMode::Infinite:
      return InfiniteSceneNames.at(InfiniteMap);
    case vn::OyunMode::Speedrun:
      return SpeedrunSceneNames.at(SpeedrunMap);
  }
  // Reached only when the mode holds a number outside the enumeration, for instance after a cast
  // from an integer.
  return std::string(ShowcaseSceneName);
}

namespace {

// -1 is a map still to be drawn; every other index must be in the catalogue.
const std::string& MapNameAt(const std::vector<std::string>& names, int idx, const char* list) {
  // Static because the function returns a reference, which has to stay valid after the call.
  static const std::string random(kRandomMapIsim);
  if (idx == -1) return random;
  if (idx < 0 || static_cast<size_t>(idx) >= names.size())
    throw std::out_of_range(std::string(list) + " has no map at index " + std::to_string(idx) + " (of " +
                            std::to_string(names.size()) + ")");
  return names[static_cast<size_t>(idx)];
}

// An unknown name gives -1, the index MapNameAt takes for a map still to be drawn. The random name
// therefore reads back as -1 as long as the catalogue does not contain it.
int IndexOf(const std::vector<std::string>& names, std::string_view name) {
  for (size_t i = 0; i < names.size(); ++i)
    if (names[i] == name) return static_cast<int>(i);
  return -1;
}

}  // namespace

// Each mode uses only its own arguments: idx counts for Casual and Surf, seviye for Casual alone.
// Parkour with Pool gives "Parkour-Pool" whatever idx holds, while Casual and Surf throw
// std::out_of_range for an index below -1 or past the end of their list.
std::string GameState::BuildServerMapIsim(vn::OyunMode mode, vn::ParkourMap parkour, vn::InfiniteMap infinite,
                                          vn::SpeedrunMap speedrun, int idx, vn::OyunSeviye seviye) {
  const HaritaBilgi& harita = HaritaBilgi::Active();
  switch (mode) {
    case vn::OyunMode::Casual:
      return "Casual-" + MapNameAt(harita.Isimler, idx, "Isimler") + "-" + std::string(EnumName(seviye));
    case vn::OyunMode::Competitive:
      return "Competitive";
    case vn::OyunMode::Surf:
      return "Surf-" + MapNameAt(harita.IsimlerSurf, idx, "IsimlerSurf");
    case vn::OyunMode::Showcase:
      return "Showcase";
    case vn::OyunMode::Parkour:
      return "Parkour-" + std::string(EnumName(parkour));
    case vn::OyunMode::Infinite:
      return "Infinite-" + std::string(EnumName(infinite));
    case vn::OyunMode::Speedrun:
      return "Speedrun-" + std::string(EnumName(speedrun));
  }
  return "---";
}

std::string GameState::ServerMapIsimGetir() {
  return BuildServerMapIsim(OyunMode, ParkourMap, InfiniteMap, SpeedrunMap, mapIdx, OyunSeviye);
}

std::string GameState::ServerMapIsim() {
  // Stays empty when there is no current engine, so the function can be called without one.
  std::string active;
  if (Engine* e = Engine::TryCurrent()) active = e->scenes().ActiveSceneName();
  // The menu, case and wheel scenes are in no room.
  if (active == MainMenuSceneName || active == "kutu" || active == "wheel") return "-";
  return ServerMapIsimGetir();
}

std::string GameState::GetServerMapIsim(std::string_view gameMode, std::string_view mapname, int mapidx,
                                        vn::OyunSeviye os) {
  // Names must match in case, and an unknown one throws std::invalid_argument. mapname is read for
  // Parkour, Infinite and Speedrun only; Casual and Surf find their map by mapidx. The map values
  // not parsed keep their zero member, which BuildServerMapIsim does not read for that mode.
  const auto mode = ParseEnumName<vn::OyunMode>(gameMode, false);
  vn::ParkourMap parkour{};
  vn::InfiniteMap infinite{};
  vn::SpeedrunMap speedrun{};
  switch (mode) {
    case vn::OyunMode::Parkour: parkour = ParseEnumName<vn::ParkourMap>(mapname, false); break;
    case vn::OyunMode::Infinite: infinite = ParseEnumName<vn::InfiniteMap>(mapname, false); break;
    case vn::OyunMode::Speedrun: speedrun = ParseEnumName<vn::SpeedrunMap>(mapname, false); break;
    default: break;
  }
  return BuildServerMapIsim(mode, parkour, infinite, speedrun, mapidx, os);
}

std::optional<GameState::MapIsimInfoResult> GameState::MapIsimInfo(std::string_view mapisim) {
  // Only the first dash separates the mode word from the rest. A text without a dash, such as the
  // "Competitive" and "Showcase" of BuildServerMapIsim, gives nullopt.
  const size_t dash = mapisim.find('-');
  if (dash == std::string_view::npos) {
    log::Info("mapisim taninanamadi");
    return std::nullopt;
  }
  const std::string_view word = mapisim.substr(0, dash);
  const std::string_view rest = mapisim.substr(dash + 1);
  MapIsimInfoResult r;
  if (word == "Parkour") {
    // Stored in GameState itself before the scene is looked up, so reading a name moves the
    // selection to that map. The mode goes only into the result; the selected OyunMode stays as it
    // was.
    ParkourMap = ParseEnum<vn::ParkourMap>(rest);
    r.scene = ParkourSceneNames.at(ParkourMap);
    r.mode = vn::OyunMode::Parkour;
  } else if (word == "Speedrun") {
    SpeedrunMap = ParseEnum<vn::SpeedrunMap>(rest);
    r.scene = SpeedrunSceneNames.at(SpeedrunMap);
    r.mode = vn::OyunMode::Speedrun;
  } else if (word == "Infinite") {
    InfiniteMap = ParseEnum<vn::InfiniteMap>(rest);
    r.scene = InfiniteSceneNames.at(InfiniteMap);
    r.mode = vn::OyunMode::Infinite;
  } else if (word == "Surf") {
    // The whole rest is the map name here, so a surf map may have a dash in its name. An unknown
    // name is no error and gives index -1.
    r.idx = IndexOf(HaritaBilgi::Active().IsimlerSurf, rest);
    r.scene = std::string(SurfSceneName);
    r.mode = vn::OyunMode::Surf;
  } else if (word == "Casual") {
    // The second dash ends the map name: in "Casual-Foo-Easy" the rest is "Foo-Easy", which gives
    // the name "Foo" and the difficulty Easy. A casual map name must therefore contain no dash
    // itself, or the difficulty is cut in the wrong place.
    const size_t dash2 = rest.find('-');
    if (dash2 == std::string_view::npos)
      throw std::invalid_argument("'" + std::string(mapisim) + "' names no difficulty");
    r.idx = IndexOf(HaritaBilgi::Active().Isimler, rest.substr(0, dash2));
    r.seviye = ParseEnum<vn::OyunSeviye>(rest.substr(dash2 + 1));
    r.scene = std::string(CasualCompetitiveSceneName);
    r.mode = vn::OyunMode::Casual;
  }
  log::Warning("mode: {}", EnumName(r.mode));
  log::Warning("scene: {}", r.scene);
  log::Warning("idx: {}", r.idx);
  log::Warning("seviye: {}", EnumName(r.seviye));
  return r;
}

bool GameState::iOS() {
  const std::string desc = os::OperatingSystem();
  // Both spellings are needed, since "iPhone OS" does not contain "iOS". The search is
  // case-sensitive.
  const bool ios = desc.find("iPhone OS") != std::string::npos || desc.find("iOS") != std::string::npos;
  log::Info("{}", ios ? "iOS true" : "iOS false");
  return ios;
}

bool GameState::MorvikInstalled() {
  log::Warning("WebOfferWall.ready olmadan kontrol yapildi");
  // The answer is the same on every device, as nothing is looked up; each call also leaves a
  // warning in the log.
  return false;
}

}  // namespace vn
