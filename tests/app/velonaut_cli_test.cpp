// The game binary headless: its refusals, its summary line, recorded sessions played back, and the
// player data folder kept across processes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app/common/game_session.h"
#include "app/common/sim.h"
#include "app/game_binary.h"
#include "persistence/cached_prefs.h"
#include "persistence/pref_keys.h"
#include "persistence/prefs.h"
#include "platform/input.h"
#include "platform/os.h"
#include "platform/prefs_store.h"
#include "platform/registry.h"
#include "session/game_manager.h"
#include "session/i_game_manager.h"
#include "state/game_state.h"
#include "state/harita_bilgi.h"

namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

using vn::test_app::GameResult;
using vn::test_app::RunGame;
using vn::test_app::Slurp;

// A folder of the test's own, gone when the test ends.
struct TempDir {
  fs::path path;
  TempDir() : path(vn::test_app::NewTempDir("vn_game_")) {}
  ~TempDir() { fs::remove_all(path); }
};

TEST(GameCli, BadOptionsExitWithStatusTwoAndNoSummary) {
  TempDir dir;
  const std::string missing = (dir.path / "nothing.vnrec").string();
  const struct {
    const char* what;
    std::vector<std::string> args;
    std::string mentions;
  } cases[] = {
      {"picture without a window", {"--headless", "--scene", "game2", "--screenshot", "a.png", "--frames", "3"},
       "--screenshot"},
      {"window size without a window", {"--headless", "--scene", "game2", "--window", "800x600"}, "--window"},
      // Refused before any window opens, so no display is needed to see them.
      {"window size not WxH", {"--scene", "game2", "--window", "800by600"}, "800by600"},
      {"window too small", {"--scene", "game2", "--window", "10x10"}, "--window"},
      {"picture without --frames", {"--scene", "game2", "--screenshot", "a.png"}, "--frames"},
      {"no frames", {"--headless", "--scene", "game2", "--frames", "0"}, "--frames"},
      {"unknown option", {"--headless", "--warp", "3"}, "--warp"},
      {"unknown mode", {"--headless", "--mode", "Racing", "--seconds", "1"}, "Racing"},
      {"unknown Parkour map", {"--headless", "--mode", "Parkour", "--map", "Moonbase", "--seconds", "1"}, "Moonbase"},
      {"Parkour map index past the end", {"--headless", "--mode", "Parkour", "--map", "37", "--seconds", "1"}, "37"},
      {"unknown Casual map", {"--headless", "--mode", "Casual", "--map", "Nowhere", "--seconds", "1"}, "Nowhere"},
      {"unknown difficulty", {"--headless", "--mode", "Casual", "--difficulty", "Insane", "--seconds", "1"}, "Insane"},
      {"map without mode", {"--headless", "--map", "3", "--seconds", "1"}, "--mode"},
      {"mode and scene together", {"--headless", "--mode", "Casual", "--scene", "game2"}, "--scene"},
      {"bad --until", {"--headless", "--scene", "game2", "--until", "never"}, "never"},
      {"seconds not positive", {"--headless", "--scene", "game2", "--seconds", "-1"}, "--seconds"},
      {"seconds not a number", {"--headless", "--scene", "game2", "--seconds", "soon"}, "soon"},
      {"record and replay together", {"--headless", "--scene", "game2", "--record", "a", "--replay", "b"}, "--replay"},
      {"replay file missing", {"--headless", "--replay", missing}, "nothing.vnrec"},
      {"account id the services refuse", {"--headless", "--scene", "game2", "--sign-in", "bad id!"}, "bad id!"},
      {"scene missing", {"--headless", "--scene", "noSuchScene", "--seconds", "1"}, "noSuchScene"},
      // The library would take "-1" as 2^64-1 and an over-long number as 2^64-1 too.
      {"negative seed", {"--headless", "--scene", "game2", "--seconds", "1", "--seed", "-1"}, "--seed"},
      {"seed past 2^64-1", {"--headless", "--scene", "game2", "--seconds", "1", "--seed", "18446744073709551616"},
       "--seed"},
      {"seed far past 2^64-1", {"--headless", "--scene", "game2", "--seconds", "1", "--seed", "99999999999999999999999"},
       "--seed"},
      {"seed with a sign", {"--headless", "--scene", "game2", "--seconds", "1", "--seed", "+5"}, "--seed"},
      {"seed not a number", {"--headless", "--scene", "game2", "--seconds", "1", "--seed", "12abc"}, "12abc"},
      // An empty value must not quietly mean the default player folder, no recording, the shell.
      {"empty --data-dir", {"--headless", "--scene", "game2", "--seconds", "1", "--data-dir", ""}, "--data-dir"},
      {"empty --record", {"--headless", "--scene", "game2", "--seconds", "1", "--record", ""}, "--record"},
      {"empty --scene", {"--headless", "--scene", "", "--seconds", "1"}, "--scene"},
      {"empty --replay", {"--headless", "--replay", ""}, "--replay"},
      {"scene name not UTF-8", {"--headless", "--scene", "game\xff\xfe", "--seconds", "1"}, "UTF-8"},
      {"record into a missing folder",
       {"--headless", "--scene", "game2", "--seconds", "1", "--record", (dir.path / "no" / "x.jsonl").string()}, "x.jsonl"},
      {"record onto a folder", {"--headless", "--scene", "game2", "--seconds", "1", "--record", dir.path.string()},
       "folder"},
      {"server not a WebSocket URL", {"--headless", "--scene", "game2", "--server", "http://127.0.0.1:8888"},
       "http://127.0.0.1:8888"},
      {"empty --server", {"--headless", "--scene", "game2", "--server", ""}, "--server"},
  };
  for (const auto& c : cases) {
    const GameResult r = RunGame(c.args);
    EXPECT_EQ(r.status, 2) << c.what << "\n" << r.err;
    EXPECT_TRUE(r.out.empty()) << c.what << ": " << r.out;
    EXPECT_NE(r.err.find(c.mentions), std::string::npos) << c.what << ": " << r.err;
  }
}

TEST(GameCli, ShellSceneForOneSecondPrintsItsSummary) {
  TempDir data;
  const GameResult r =
      RunGame({"--headless", "--scene", "game2", "--seconds", "1", "--seed", "7", "--data-dir", data.path.string()});
  ASSERT_EQ(r.status, 0) << r.err;
  ASSERT_TRUE(r.summary.is_object()) << r.out;
  EXPECT_EQ(r.summary["activeScene"], "game2");
  EXPECT_EQ(r.summary["frames"], 50);  // one second of 0.02 s frames
  EXPECT_EQ(r.summary["seed"], 7u);
  EXPECT_TRUE(r.summary["runs"].is_array());
  for (const char* key : {"mode", "map", "serverMap", "coins", "totals", "records", "rank"})
    EXPECT_TRUE(r.summary.contains(key)) << key;
  // The shell put its run controller and player together without complaint.
  EXPECT_EQ(r.err.find("Player not found"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("directionalLight not found"), std::string::npos) << r.err;
}

TEST(GameCli, ModeAndMapByNameOrIndexReachTheServerMapName) {
  const struct {
    std::vector<std::string> args;
    const char* mode;
    const char* map;
    const char* serverMap;
    const char* activeScene;  // Parkour and Speedrun managers make their map's scene the active one
  } cases[] = {
      {{"--mode", "Parkour", "--map", "Highline"}, "Parkour", "Highline", "Parkour-Highline", "gameHighline"},
      {{"--mode", "parkour", "--map", "highline"}, "Parkour", "Highline", "Parkour-Highline", "gameHighline"},
      {{"--mode", "Speedrun", "--map", "0"}, "Speedrun", "Careful", "Speedrun-Careful", "gameCareful"},
      {{"--mode", "Competitive"}, "Competitive", "Competitive", "Competitive", "game2"},
  };
  for (const auto& c : cases) {
    TempDir data;
    std::vector<std::string> args{"--headless", "--seconds", "0.1", "--seed", "3", "--data-dir", data.path.string()};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const GameResult r = RunGame(args);
    ASSERT_EQ(r.status, 0) << c.serverMap << "\n" << r.err;
    EXPECT_EQ(r.summary["mode"], c.mode);
    EXPECT_EQ(r.summary["map"], c.map);
    EXPECT_EQ(r.summary["serverMap"], c.serverMap);
    EXPECT_EQ(r.summary["activeScene"], c.activeScene);
  }
}

TEST(GameCli, ReplayOfARecordedSessionPrintsTheSameSummary) {
  TempDir dir;
  const std::string rec = (dir.path / "session.vnrec").string();
  fs::create_directories(dir.path / "a");
  fs::create_directories(dir.path / "b");
  const GameResult recorded = RunGame({"--headless", "--mode", "Speedrun", "--map", "3", "--seconds", "1.5", "--seed",
                                       "90210", "--record", rec, "--data-dir", (dir.path / "a").string()});
  ASSERT_EQ(recorded.status, 0) << recorded.err;
  ASSERT_TRUE(fs::exists(rec));
  // The replay names neither the mode nor the seed: both come from the recording.
  const GameResult replayed = RunGame({"--headless", "--replay", rec, "--data-dir", (dir.path / "b").string()});
  ASSERT_EQ(replayed.status, 0) << replayed.err;
  // The replay also reports what the recording said its last run achieved, and that it matched.
  json same = replayed.summary;
  EXPECT_EQ(same["matchesRecording"], true);
  EXPECT_EQ(same["recorded"], (json{{"score", recorded.summary["runs"][0]["score"]},
                                    {"seconds", recorded.summary["runs"][0]["seconds"]},
                                    {"completed", false},
                                    {"runs", 1}}));
  same.erase("matchesRecording");
  same.erase("recorded");
  EXPECT_EQ(same, recorded.summary);
  EXPECT_EQ(replayed.summary["seed"], 90210u);
  EXPECT_EQ(replayed.summary["mode"], "Speedrun");
  EXPECT_EQ(replayed.summary["frames"], 75);
}

TEST(GameCli, DataDirectoryKeepsTotalsAcrossProcesses) {
  TempDir a, b;
  {
    // Totals a past session left behind.
    vn::SqlitePrefStore store(a.path / "prefs.db");
    store.SetInt(vn::EnumName(vn::PInt::toplam_puan), 4321);
    store.SetInt(vn::EnumName(vn::PInt::toplam_oyun), 12);
    store.SetInt(vn::EnumName(vn::PInt::hiScore), 900);
  }
  json first, second;
  for (json* s : {&first, &second}) {
    const GameResult r = RunGame({"--headless", "--scene", "game2", "--seconds", "0.5", "--data-dir", a.path.string()});
    ASSERT_EQ(r.status, 0) << r.err;
    *s = r.summary;
  }
  EXPECT_EQ(first["totals"]["points"], 4321);
  EXPECT_EQ(first["totals"]["games"], 12);
  EXPECT_EQ(first["records"]["score"], 900);
  EXPECT_EQ(second["totals"], first["totals"]);
  EXPECT_EQ(second["records"], first["records"]);
  EXPECT_EQ(second["rank"], first["rank"]);
  // Another folder is another player.
  const GameResult other = RunGame({"--headless", "--scene", "game2", "--seconds", "0.5", "--data-dir", b.path.string()});
  ASSERT_EQ(other.status, 0) << other.err;
  EXPECT_EQ(other.summary["totals"]["points"], 0);
  EXPECT_EQ(other.summary["records"]["score"], 0);
}

// ---------------------------------------------------------------- recordings: kept, refused, matched

// A recording of a short Casual session on the first map, its lines split for editing.
struct RecordingLines {
  json header;
  std::vector<std::string> frames;
  json end;
  void Write(const fs::path& p) const {
    std::ofstream out(p, std::ios::binary);
    out << header.dump() << "\n";
    for (const auto& f : frames) out << f << "\n";
    out << end.dump() << "\n";
  }
};

RecordingLines RecordShortSession(const TempDir& dir) {
  const std::string rec = (dir.path / "base.jsonl").string();
  const GameResult r = RunGame({"--headless", "--mode", "Casual", "--map", "0", "--seconds", "0.4", "--seed", "5",
                                "--record", rec, "--data-dir", (dir.path / "rec-data").string()});
  EXPECT_EQ(r.status, 0) << r.err;
  RecordingLines lines;
  std::ifstream in(rec);
  std::string line;
  std::vector<std::string> all;
  while (std::getline(in, line)) all.push_back(line);
  EXPECT_GE(all.size(), 3u);
  if (all.size() < 3) return lines;
  lines.header = json::parse(all.front());
  lines.end = json::parse(all.back());
  lines.frames.assign(all.begin() + 1, all.end() - 1);
  return lines;
}

TEST(GameCli, ARecordingIsReplacedOnlyBySessionsThatRanAndWroteItWhole) {
  TempDir dir;
  const fs::path rec = dir.path / "run.jsonl";
  const std::string old = "the recording of an earlier session\n";
  std::ofstream(rec) << old;
  const std::string data = (dir.path / "data").string();
  auto onlyTheRecordingIsLeft = [&](const char* what) {
    for (const auto& e : fs::directory_iterator(dir.path))
      EXPECT_TRUE(e.path() == rec || e.path() == data) << what << ": left behind " << e.path();
  };
  const struct {
    const char* what;
    std::vector<std::string> args;
    std::string shell;
    int status;
    bool namesTheRecording;  // refused before anything was opened: no need to
  } failed[] = {
      {"the scene does not exist", {"--scene", "noSuchScene", "--seconds", "1"}, "", 2, true},
      {"the scene name is not UTF-8", {"--scene", "game\xff", "--seconds", "1"}, "", 2, false},
      // The file cannot grow past a few kilobytes: writing the recording fails half way.
      {"the recording cannot be written", {"--mode", "Parkour", "--map", "Highline", "--seconds", "20", "--seed", "4"},
       "trap '' XFSZ; ulimit -f 24;", 4, true},
  };
  for (const auto& c : failed) {
    std::vector<std::string> args{"--headless", "--record", rec.string(), "--data-dir", data};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const GameResult r = RunGame(args, c.shell);
    EXPECT_EQ(r.status, c.status) << c.what << "\n" << r.err;
    if (c.namesTheRecording) {
      EXPECT_NE(r.err.find(rec.string()), std::string::npos) << c.what << ": " << r.err;
    }
    EXPECT_EQ(Slurp(rec), old) << c.what;
    onlyTheRecordingIsLeft(c.what);
  }
  // A session that runs and closes its recording puts it in place.
  const GameResult r = RunGame({"--headless", "--record", rec.string(), "--data-dir", data, "--mode", "Parkour",
                                "--map", "Highline", "--seconds", "0.5", "--seed", "4"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Slurp(rec).rfind("{\"format\":\"velonaut-input\"", 0), 0u) << Slurp(rec).substr(0, 80);
  onlyTheRecordingIsLeft("a session that ran");
  const GameResult back = RunGame({"--headless", "--replay", rec.string(), "--data-dir", (dir.path / "b").string()});
  EXPECT_EQ(back.status, 0) << back.err;
  EXPECT_EQ(back.summary["matchesRecording"], true);
}

TEST(GameCli, ARecordingWhoseHeaderIsWrongIsRefusedNamingTheFileAndTheField) {
  TempDir dir;
  const RecordingLines base = RecordShortSession(dir);
  ASSERT_TRUE(base.header.is_object());
  const struct {
    const char* what;
    json meta;  // merged over the recorded one
    const char* field;
  } cases[] = {
      {"mode a number", {{"mode", 5}}, "\"mode\""},
      {"mode no mode", {{"mode", "Racing"}}, "\"mode\""},
      {"mode missing from a selection", {{"mode", nullptr}}, "\"mode\""},
      {"mapIdx a text", {{"mapIdx", "x"}}, "\"mapIdx\""},
      {"mapIdx too large for an index", {{"mapIdx", 1e10}}, "\"mapIdx\""},
      {"mapIdx not whole", {{"mapIdx", 2.5}}, "\"mapIdx\""},
      {"mapIdx past 2^32", {{"mapIdx", 4294967296ull}}, "\"mapIdx\""},
      {"mapIdx below -1", {{"mapIdx", -7}}, "\"mapIdx\""},
      {"mapIdx outside the Casual maps", {{"mapIdx", 99}}, "\"mapIdx\""},
      {"mapIdx -1 without a random map", {{"mapIdx", -1}}, "\"mapIdx\""},
      {"mapIdx outside the Surf maps", {{"mode", "Surf"}, {"mapIdx", 16}}, "\"mapIdx\""},
      {"mapIdx outside every catalogue", {{"mode", "Parkour"}, {"map", "Highline"}, {"mapIdx", 500}}, "\"mapIdx\""},
      {"random a text", {{"random", "yes"}}, "\"random\""},
      {"selected a number", {{"selected", 1}}, "\"selected\""},
      {"map a number", {{"map", 5}}, "\"map\""},
      {"map no Parkour map", {{"mode", "Parkour"}, {"map", "Moonbase"}}, "\"map\""},
      {"difficulty a number", {{"difficulty", 3}}, "\"difficulty\""},
      {"difficulty no difficulty", {{"difficulty", "Insane"}}, "\"difficulty\""},
      {"scene a number", {{"scene", 7}}, "\"scene\""},
      {"scene empty", {{"scene", ""}}, "\"scene\""},
      {"settings a list", {{"settings", json::array({1})}}, "\"settings\""},
      {"settings with a key no recording carries", {{"settings", {{"coin", 5}}}}, "\"coin\""},
      {"sensitivity a text", {{"settings", {{"opt_sens", "fast"}}}}, "\"opt_sens\""},
      {"sensitivity beyond a float", {{"settings", {{"opt_sens", 1e300}}}}, "\"opt_sens\""},
      {"control scheme not whole", {{"settings", {{"ControlType", 1.5}}}}, "\"ControlType\""},
      {"hint count past an int", {{"settings", {{"InGameHintsSayac", 4294967296ull}}}}, "\"InGameHintsSayac\""},
  };
  for (const auto& c : cases) {
    RecordingLines rec = base;
    rec.header["meta"].merge_patch(c.meta);
    const fs::path file = dir.path / "edited.jsonl";
    rec.Write(file);
    const GameResult r = RunGame({"--headless", "--replay", file.string(), "--data-dir", (dir.path / "d").string()});
    EXPECT_EQ(r.status, 2) << c.what << "\n" << r.err;
    EXPECT_TRUE(r.out.empty()) << c.what << ": " << r.out;
    EXPECT_NE(r.err.find("edited.jsonl"), std::string::npos) << c.what << ": " << r.err;
    EXPECT_NE(r.err.find(c.field), std::string::npos) << c.what << ": " << r.err;
  }
  // The header as recorded, and the last Casual map, still play.
  for (const json& meta : {json::object(), json{{"mapIdx", 16}}}) {
    RecordingLines rec = base;
    rec.header["meta"].merge_patch(meta);
    rec.header["meta"].erase("map");  // names the first map; the index is what places the player
    rec.end.erase("result");
    const fs::path file = dir.path / "fine.jsonl";
    rec.Write(file);
    const GameResult r = RunGame({"--headless", "--replay", file.string(), "--data-dir", (dir.path / "d").string()});
    EXPECT_EQ(r.status, 0) << meta.dump() << "\n" << r.err;
  }
}

TEST(GameCli, AReplayThatDoesNotMatchItsRecordingSaysSoAndExitsWithStatusThree) {
  TempDir dir;
  RecordingLines rec = RecordShortSession(dir);
  ASSERT_TRUE(rec.end.contains("result")) << rec.end.dump();
  const fs::path same = dir.path / "same.jsonl", other = dir.path / "other.jsonl";
  rec.Write(same);
  rec.end["result"]["seconds"] = 99;  // what a stale recording looks like
  rec.Write(other);

  const GameResult good = RunGame({"--headless", "--replay", same.string(), "--data-dir", (dir.path / "a").string()});
  EXPECT_EQ(good.status, 0) << good.err;
  EXPECT_EQ(good.summary["matchesRecording"], true);

  const GameResult bad = RunGame({"--headless", "--replay", other.string(), "--data-dir", (dir.path / "b").string()});
  EXPECT_EQ(bad.status, 3) << bad.err;
  ASSERT_TRUE(bad.summary.is_object()) << bad.out;  // the summary is still printed
  EXPECT_EQ(bad.summary["matchesRecording"], false);
  EXPECT_EQ(bad.summary["recorded"]["seconds"], 99);
  EXPECT_NE(bad.err.find("other.jsonl"), std::string::npos) << bad.err;
  EXPECT_NE(bad.err.find("does not match"), std::string::npos) << bad.err;

  // Stopped by --frames before its last frame, a replay was not played out: it is a valid session
  // reported as partial, whatever its recording says the whole run achieved.
  const GameResult cut = RunGame({"--headless", "--replay", other.string(), "--frames", "5", "--data-dir",
                                  (dir.path / "c").string()});
  EXPECT_EQ(cut.status, 0) << cut.err;
  ASSERT_TRUE(cut.summary.is_object()) << cut.out;
  EXPECT_EQ(cut.summary["partial"], true);
  EXPECT_EQ(cut.summary["frames"], 5);
  EXPECT_FALSE(cut.summary.contains("matchesRecording"));
  // Played to its end with --frames as long as the recording, it is compared as before.
  const GameResult whole = RunGame({"--headless", "--replay", other.string(), "--frames",
                                    std::to_string(rec.frames.size()), "--data-dir", (dir.path / "d").string()});
  EXPECT_EQ(whole.status, 3) << whole.err;
  EXPECT_FALSE(whole.summary.contains("partial"));
}

// ---------------------------------------------------------------- in-process, through the real shell

// Stands in for a map's mode manager: starts runs, and reports falls and the finish at the frames
// its script gives, the way the real managers forward what the player does.
class ScriptedModeManager : public vn::IGameManager {
 public:
  enum Action { kStart, kFall, kFinish };
  static inline std::vector<std::pair<int, Action>> script;

  vn::GameManager& gm() { return *vn::GameState::gameManagerSingle; }
  void Olay_CarpismaSkorKutusu(vn::Object* g, const void* v) override { gm().Olay_CarpismaSkorKutusu(g, v); }
  void Olay_CarpismaZiplamaKutusu(vn::Object* g, const void* v) override { gm().Olay_CarpismaZiplamaKutusu(g, v); }
  void Olay_LevelTamamlandi(vn::Object* g, const void* v) override { gm().Olay_LevelTamamlandi(g, v); }
  void Olay_OyuncuDustu(vn::Object* g, const void* v) override { gm().Olay_OyuncuDustu(g, v); }
  void baslangicAyarlama() override {}
  void SkyBoxAyarla() override {}
  void StartGame() override { gm().StartGame(); }

  void Start() override { vn::GameState::GameManager = this; }
  void Update() override {
    for (const auto& [frame, action] : script) {
      if (frame != frame_) continue;
      if (action == kStart) StartGame();
      if (action == kFall) Olay_OyuncuDustu(this, nullptr);
      if (action == kFinish) Olay_LevelTamamlandi(this, nullptr);
    }
    ++frame_;
  }

 private:
  int frame_ = 0;
};

class GameSessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    vn::sim::RegisterGameComponents();
    auto& r = vn::ComponentRegistry::Global();
    if (!r.Find("ScriptedModeManager")) r.Register<ScriptedModeManager>("ScriptedModeManager");
    fs::copy_file(fs::path(VELONAUT_SOURCE_DATA_DIR) / "scenes" / "game2.json", scenes.path / "game2.json");
    MapScene(true);
    opts.headless = true;
    opts.mode = "Casual";
    opts.map = "0";
    opts.seed = 11;
    opts.scenesDir = scenes.path.string();
    opts.dataDir = data.path.string();
  }
  void TearDown() override {
    ScriptedModeManager::script.clear();
    vn::GameState::GameManager = nullptr;
    vn::GameState::gameStarted = false;
    vn::GameState::b_levelTamamlandi = false;
    vn::CachedPrefs::UseStore(std::make_shared<vn::MemoryPrefStore>());
    vn::os::SetDataDirectoryOverride({});
  }
  // The Casual map scene: the stand-in manager, and a plain floor under the start (no scoring).
  void MapScene(bool floor) {
    std::ofstream(scenes.path / "gameCasualCompetitive.json")
        << std::string(R"({ "objects": [ { "name": "ModeManager", "components": [ { "type": "ScriptedModeManager" } ] })") +
               (floor ? R"(, { "name": "Floor", "position": [0, -0.5, 0],
                            "components": [ { "type": "BoxCollider", "size": [50, 1, 50] } ] })"
                      : "") +
               " ] }";
  }
  vn::app::SessionResult Run() {
    std::ostringstream out, err;
    vn::app::SessionResult r = vn::app::RunSession(opts, out, err);
    printed = json::parse(out.str(), nullptr, false);
    return r;
  }

  TempDir scenes, data;
  vn::app::SessionOptions opts;
  json printed;
};

TEST_F(GameSessionTest, EachRunIsReportedWithItsEnd) {
  using S = ScriptedModeManager;
  const struct {
    const char* what;
    std::vector<std::pair<int, S::Action>> script;
    std::string until;
    std::vector<bool> completed;  // per run, in order
    int frames;                   // where the session stopped
  } cases[] = {
      {"a fall, then a finish", {{1, S::kStart}, {20, S::kFall}, {30, S::kStart}, {60, S::kFinish}}, "", {false, true}, 100},
      {"until fall stops at the first fall", {{1, S::kStart}, {20, S::kFall}, {30, S::kStart}}, "fall", {false}, 21},
      {"until complete lets falls pass", {{1, S::kStart}, {20, S::kFall}, {30, S::kStart}, {80, S::kFinish}},
       "complete", {false, true}, 81},
      {"no run starts", {}, "", {}, 100},
  };
  for (const auto& c : cases) {
    S::script = c.script;
    opts.until = c.until;
    opts.seconds = 2.f;
    const vn::app::SessionResult r = Run();
    ASSERT_EQ(r.status, 0) << c.what;
    ASSERT_EQ(r.runs.size(), c.completed.size()) << c.what;
    for (size_t i = 0; i < r.runs.size(); ++i) {
      EXPECT_EQ(r.runs[i].completed, c.completed[i]) << c.what << " run " << i;
      EXPECT_TRUE(r.runs[i].ended) << c.what << " run " << i;
    }
    EXPECT_EQ(printed, r.summary) << c.what;
    EXPECT_EQ(r.summary["frames"], c.frames) << c.what;
    EXPECT_EQ(r.summary["activeScene"], "game2") << c.what;
    EXPECT_EQ(r.summary["runs"].size(), c.completed.size()) << c.what;
  }
}

TEST_F(GameSessionTest, ARunStillGoingAtTheEndIsReportedUnfinishedWithItsTime) {
  ScriptedModeManager::script = {{1, ScriptedModeManager::kStart}};
  opts.seconds = 3.1f;
  const vn::app::SessionResult r = Run();
  ASSERT_EQ(r.runs.size(), 1u);
  EXPECT_FALSE(r.runs[0].ended);
  EXPECT_FALSE(r.runs[0].completed);
  EXPECT_EQ(r.runs[0].seconds, 3);  // started in the second frame of 155
  EXPECT_EQ(r.summary["runs"][0]["ended"], false);
}

TEST_F(GameSessionTest, APlayerFallingOffTheMapEndsTheSessionUntilFall) {
  MapScene(false);  // nothing under the start: the shell's fall check catches the player
  ScriptedModeManager::script = {{1, ScriptedModeManager::kStart}};
  opts.until = "fall";
  opts.seconds = 10.f;
  const vn::app::SessionResult r = Run();
  ASSERT_EQ(r.status, 0);
  ASSERT_EQ(r.runs.size(), 1u);
  EXPECT_TRUE(r.runs[0].ended);
  EXPECT_FALSE(r.runs[0].completed);
  EXPECT_EQ(r.summary["until"], "fall");
  EXPECT_LT(r.summary["frames"].get<int>(), 500);
  EXPECT_EQ(r.summary["totals"]["games"], 1);
  // The next session with the same player data counts on from there; another folder starts afresh.
  EXPECT_EQ(Run().summary["totals"]["games"], 2);
  TempDir other;
  opts.dataDir = other.path.string();
  EXPECT_EQ(Run().summary["totals"]["games"], 1);
}

// ---------------------------------------------------------------- in-process, on the game's own scenes

class RealSceneSession : public ::testing::Test {
 protected:
  void TearDown() override {
    vn::CachedPrefs::UseStore(std::make_shared<vn::MemoryPrefStore>());
    vn::os::SetDataDirectoryOverride({});
  }
  vn::app::SessionResult Run(const vn::app::SessionOptions& o) {
    std::ostringstream out, err;
    vn::app::SessionResult r = vn::app::RunSession(o, out, err);
    EXPECT_EQ(r.status, 0) << err.str();
    return r;
  }
  TempDir dir;
};

// Every recorded session starts from a fixed seed, and the install id names the player to the game
// server: two installs must not get the same one because they started from the same seed.
TEST_F(RealSceneSession, TwoFreshInstallsStartedWithTheSameSeedGetTheirOwnNickAndInstallId) {
  std::vector<std::string> nicks, guids;
  for (const char* install : {"a", "b"}) {
    vn::app::SessionOptions o;
    o.headless = true;
    o.mode = "Parkour";
    o.map = "Highline";
    o.autopilot = true;
    o.until = "end";
    o.seed = 1;
    o.dataDir = (dir.path / install).string();
    const vn::app::SessionResult r = Run(o);
    ASSERT_EQ(r.runs.size(), 1u);
    ASSERT_TRUE(r.runs[0].ended);
    // The shell's scoreboard showed the nick, which made it; the install id is made where it is
    // first asked for, here with the session's source just as the run left it.
    nicks.push_back(vn::CachedPrefs::GetString(vn::PString::ServerNick, ""));
    ASSERT_FALSE(nicks.back().empty()) << "the session made no nick";
    guids.push_back(vn::Prefs::Guid());
  }
  EXPECT_NE(guids[0], guids[1]);
  EXPECT_NE(nicks[0], nicks[1]);  // five digits each: alike once in 89999 pairs
}

// After a fall on a random Casual map the game draws the next run's map at once, before the
// session sees the run end: the summary must still name the map that was played.
TEST_F(RealSceneSession, ARandomCasualSessionEndingInAFallNamesTheMapOfTheRunPlayed) {
  // Backing away from the start without jumping: the player drops off the start platform.
  const fs::path walk = dir.path / "walk-back.jsonl";
  {
    vn::InputRecorder rec;
    ASSERT_TRUE(rec.Open(walk, 5, vn::PlatformInfo{}, json{{"scene", "game2"}}));
    for (int f = 0; f < 1500; ++f) {
      vn::InputSnapshot s;
      s.keysHeld = {vn::KeyCode::S};
      if (f == 0) s.keysDown = {vn::KeyCode::S};
      rec.Write(s, vn::app::kSessionFrame);
    }
    ASSERT_TRUE(rec.Close());
  }
  auto session = [&](const char* data, std::optional<float> seconds, const char* until) {
    vn::app::SessionOptions o;
    o.headless = true;
    o.replay = walk.string();
    o.mode = "Casual";
    o.difficulty = "Normal";
    o.random = true;
    o.seconds = seconds;
    o.until = until;
    o.dataDir = (dir.path / data).string();
    return Run(o);
  };
  // A second in, nobody has fallen: the selection is the map of the first run.
  const vn::app::SessionResult early = session("early", 1.f, "");
  ASSERT_EQ(early.runs.size(), 1u);
  ASSERT_FALSE(early.runs[0].ended);
  const std::string played = early.summary["map"];
  ASSERT_NE(played, "RANDOM");

  const vn::app::SessionResult fell = session("fell", std::nullopt, "fall");
  ASSERT_EQ(fell.summary["until"], "fall") << "the player did not fall";
  ASSERT_FALSE(fell.runs.empty());
  EXPECT_FALSE(fell.runs.back().completed);
  // The fall has drawn another map for the next run (with this seed it is another one).
  const auto& names = vn::HaritaBilgi::Active().Isimler;
  ASSERT_GE(vn::GameState::mapIdx, 0);
  ASSERT_LT(vn::GameState::mapIdx, static_cast<int>(names.size()));
  ASSERT_NE(names[vn::GameState::mapIdx], played);

  EXPECT_EQ(fell.summary["map"], played) << fell.summary.dump();
  EXPECT_EQ(fell.summary["serverMap"], "Casual-" + played + "-Normal");
  EXPECT_EQ(fell.summary["runs"].back().value("map", ""), played);
  EXPECT_EQ(fell.runs.back().map, played);
}

}  // namespace
