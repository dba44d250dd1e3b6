// The sprite tool and the committed pictures it made: they must never drift apart, and every
// picture the shipped data names must be there.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/sprites.h"
#include "session/game_manager_helpers.h"

namespace vn {
namespace {

namespace fs = std::filesystem;

const fs::path kData = VELONAUT_SOURCE_DATA_DIR;

std::string ReadAll(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

std::map<std::string, std::string> PngsIn(const fs::path& dir) {
  std::map<std::string, std::string> out;
  for (const auto& e : fs::directory_iterator(dir))
    if (e.path().extension() == ".png") out[e.path().filename().string()] = ReadAll(e.path());
  return out;
}

nlohmann::json Load(const fs::path& file) {
  std::string text, error;
  nlohmann::json doc;
  EXPECT_TRUE(ReadTextFile(file, text, error)) << error;
  EXPECT_TRUE(ParseJson(text, doc, error)) << file << ": " << error;
  return doc;
}

// Picture names a document hands to Image widgets: "sprite" fields, rank picture tables, the daily
// quests' pictures and the item catalogue's pictures.
void CollectPictureNames(const nlohmann::json& j, const std::string& where, std::map<std::string, std::string>& out) {
  if (j.is_object()) {
    for (const auto& [key, value] : j.items()) {
      const bool one = key == "sprite" || key == "sprQuest" || key == "KutuRareResim";
      const bool many = key == "replaceImages" || key.rfind("Resimler", 0) == 0 || key == "KutuZpResimler";
      if (one && value.is_string()) out.emplace(value.get<std::string>(), where);
      if (many && value.is_array())
        for (const auto& v : value)
          if (v.is_string()) out.emplace(v.get<std::string>(), where);
      CollectPictureNames(value, where, out);
    }
  } else if (j.is_array()) {
    for (const auto& v : j) CollectPictureNames(v, where, out);
  }
}

TEST(SpriteTool, RedrawsExactlyTheCommittedPictures) {
  fs::path out = fs::temp_directory_path() / ("vn_sprite_tool_" + std::to_string(::getpid()));
  fs::remove_all(out);
  std::string cmd = std::string("'") + VELONAUT_SPRITES_TOOL + "' '" + out.string() + "' > /dev/null";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
  auto drawn = PngsIn(out);
  auto committed = PngsIn(kData / "sprites");
  fs::remove_all(out);

  ASSERT_FALSE(drawn.empty());
  for (const auto& [name, bytes] : drawn) {
    auto it = committed.find(name);
    if (it == committed.end()) {
      ADD_FAILURE() << name << " is drawn by the tool but not committed in data/sprites";
    } else {
      EXPECT_TRUE(it->second == bytes) << name << " differs from the tool's output: run velonaut-sprites data/sprites";
    }
  }
  for (const auto& [name, bytes] : committed)
    EXPECT_TRUE(drawn.count(name)) << name << " is committed but the tool no longer draws it";
}

TEST(SpriteTool, EveryPictureTheShippedDataNamesExists) {
  std::map<std::string, std::string> names;  // name -> the document naming it
  for (const auto& e : fs::directory_iterator(kData / "scenes"))
    if (e.path().extension() == ".json") CollectPictureNames(Load(e.path()), e.path().filename().string(), names);
  for (const char* doc : {"quests.json", "items.json"}) CollectPictureNames(Load(kData / doc), doc, names);
  names.erase("");  // "no picture"
  ASSERT_FALSE(names.empty());

  // A camera's target picture is drawn by the game while it runs, and so is a video player's (the
  // frames of its clip): a name one of the scenes' cameras or video players draws into needs no file.
  std::set<std::string> drawn;
  std::function<void(const nlohmann::json&)> targets = [&](const nlohmann::json& j) {
    if (j.is_object()) {
      const std::string type = j.value("type", "");
      if ((type == "Camera" || type == "VideoPlayer") && j.contains("targetTexture") && j["targetTexture"].is_string())
        drawn.insert(j["targetTexture"].get<std::string>());
      for (const auto& [k, v] : j.items()) targets(v);
    } else if (j.is_array()) {
      for (const auto& v : j) targets(v);
    }
  };
  for (const auto& e : fs::directory_iterator(kData / "scenes"))
    if (e.path().extension() == ".json") targets(Load(e.path()));

  SpriteLibrary lib(kData / "sprites");
  for (const auto& [name, where] : names)
    if (!drawn.count(name)) EXPECT_NE(lib.Find(name), nullptr) << where << " names sprite '" << name << "'";
}

TEST(SpriteTool, TheLevelShellHasADistinctPictureForEveryRank) {
  nlohmann::json shell = Load(kData / "scenes" / "game2.json");
  std::vector<std::string> table;
  std::function<void(const nlohmann::json&)> find = [&](const nlohmann::json& j) {
    if (j.is_object()) {
      if (j.contains("type") && j["type"] == "ScoreBoardManager" && j.contains("replaceImages"))
        table = j["replaceImages"].get<std::vector<std::string>>();
      for (const auto& [k, v] : j.items()) find(v);
    } else if (j.is_array()) {
      for (const auto& v : j) find(v);
    }
  };
  find(shell);
  // Entry 0 is "no rank yet"; ranks are numbered from 1.
  ASSERT_EQ(table.size(), GameManagerHelpers::ranklar().size() + 1);
  EXPECT_EQ(table[0], "");
  std::set<std::string> distinct(table.begin() + 1, table.end());
  EXPECT_EQ(distinct.size(), GameManagerHelpers::ranklar().size());
  EXPECT_EQ(distinct.count(""), 0u);

  // Distinct names are not enough: no two rank pictures may be the same picture.
  SpriteLibrary lib(kData / "sprites");
  std::set<std::vector<uint8_t>> pictures;
  for (const std::string& name : distinct) {
    const SpritePixels* px = lib.Find(name);
    ASSERT_NE(px, nullptr) << name;
    EXPECT_TRUE(pictures.insert(px->rgba).second) << name << " looks like another rank's picture";
  }
}

}  // namespace
}  // namespace vn
