/*
 * Daily quests are read from a JSON file, matched to saved counters, shown on panels and paid out
 * in coins. Awake loads the list and ties quests to panels by position, then Start runs the first
 * ReloadQuestData. CountFall and CountCompletion only raise the counters in Prefs; bars,
 * completion marks and rewards follow at the next ReloadQuestData, which passes changed counters
 * through SetCurr. A completion flag in Prefs, kept per quest type, stops a reward from being paid
 * again.
 */
#include "session/quest_manager.h"

#include "platform/files.h"

#include <fmt/format.h>

#include <ctime>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "economy/inventory_helpers.h"
#include "economy/saturating.h"
#include "persistence/prefs.h"
#include "platform/log.h"
#include "platform/registry.h"
#include "platform/ui.h"
#include "state/game_utils.h"

#ifndef VELONAUT_SOURCE_DATA_DIR
// A relative fallback, so the quest file is then looked up from the working directory of the
// process.
#define VELONAUT_SOURCE_DATA_DIR "data"
#endif

namespace vn {
namespace {

// Holds the one path that QuestFile reads and SetQuestFile overwrites through the reference. Awake
// reads it once, so a new path must be set before then to affect that load.
std::filesystem::path& FileSlot() {
  static std::filesystem::path file = std::filesystem::path(VELONAUT_SOURCE_DATA_DIR) / "quests.json";
  return file;
}

// "" when the entry is usable; otherwise what is wrong with it.
std::string ReadQuest(const nlohmann::json& j, QuestData& q) {
  if (!j.is_object()) return "expected an object";
  // These flags tell a key that was absent from one that was given; sprQuest has none because it
  // is optional.
  bool hasType = false, hasMax = false, hasName = false, hasReward = false;
  for (auto& [k, v] : j.items()) {
    if (k == "questType") {
      if (!v.is_string() || !TryParseEnum(v.get<std::string>(), q.questType))
        return "\"questType\" must be one of DailyLevelComplete, DailyScore, DailyGameCount, DailyPlayTime";
      hasType = true;
    } else if (k == "max") {
      // The range is checked in 64 bits before the value is narrowed to int, so 3000000000 is
      // refused instead of wrapping.
      if (!v.is_number_integer() || v.get<int64_t>() <= 0 || v.get<int64_t>() > INT32_MAX)
        return "\"max\" must be a whole number above 0";
      q.max = v.get<int>();
      hasMax = true;
    } else if (k == "QuestName") {
      if (!v.is_string() || v.get<std::string>().empty()) return "\"QuestName\" must be a non-empty text";
      q.QuestName = v.get<std::string>();
      hasName = true;
    } else if (k == "reward_coin") {
      if (!v.is_number_integer() || v.get<int64_t>() < 0 || v.get<int64_t>() > INT32_MAX)
        return "\"reward_coin\" must be a whole number, 0 or more";
      q.reward_coin = v.get<int>();
      hasReward = true;
    } else if (k == "sprQuest") {
      if (!v.is_string()) return "\"sprQuest\" must be a picture name";
      q.sprQuest = v.get<std::string>();
    } else {
      // Refusing unknown keys also catches a misspelled sprQuest, which no missing-key check below
      // would report.
      return "unknown key \"" + k + "\"";
    }
  }
  if (!hasType) return "\"questType\" is missing";
  if (!hasMax) return "\"max\" is missing";
  if (!hasName) return "\"QuestName\" is missing";
  if (!hasReward) return "\"reward_coin\" is missing";
  return {};
}

}  // namespace

// ---------------------------------------------------------------- bars and panels

void QuestProgressBar::setProgressA(float progress) {
  if (!pbBg || !pbA) return;
  pbA->sizeDelta = Vec2(pbBg->size().x * progress, pbA->sizeDelta.y);
}

void QuestProgressBar::setProgressB(float progress) {
  if (!pbBg || !pbA || !pbB) return;
  // Bar B takes bar A's height so the two always line up, whatever the designer left in B.
  pbB->sizeDelta = Vec2(pbBg->size().x * progress, pbA->sizeDelta.y);
}

void QuestPanel::setQuestStatus(int curr, int prev, int max) {
  if (txtQuestStatus) txtQuestStatus->text = fmt::format("{} / {}", curr, max);
  // The text is written even without a bar; a max of 0 stops here because the shares below divide
  // by it. With curr 3, prev 1 and max 4, bar A fills 0.75 and bar B 0.25.
  if (!pb || max == 0) return;
  pb->setProgressA(static_cast<float>(curr) / static_cast<float>(max));
  pb->setProgressB(static_cast<float>(prev) / static_cast<float>(max));
}

// ---------------------------------------------------------------- one quest

void QuestData::SetCurr(int value) {
  // curr is capped at max, so a saved counter of 7 against a max of 5 still differs from curr at
  // the next reload and completes again. OdulKontrol's flag makes that repeat harmless to the
  // coins.
  if (value >= max) {
    QuestComplete();
    value = max;
  }
  curr = value;
}

void QuestData::QuestComplete() {
  log::Warning("!! QuestComplete");
  // The reward goes in before the coin total is read for display below.
  OdulKontrol();
  if (pnlQuest && pnlQuest->goQuestComplete) pnlQuest->goQuestComplete->SetActive(true);
  if (QuestManager::showCoinTotal) QuestManager::showCoinTotal(fmt::format("{}", InventoryHelpers::Coin()));
}

void QuestData::OdulKontrol() {
  // The flag belongs to the type, not the entry: of two listed quests with the same type, only the
  // first to complete pays.
  if (Prefs::QuestComplete(questType) == 1) return;
  InventoryHelpers::AddCoin(reward_coin);
  Prefs::SetQuestComplete(questType, 1);
}

void QuestData::ReloadPanel() {
  if (!pnlQuest) return;
  pnlQuest->setQuestStatus(curr, prev, max);
  if (pnlQuest->txtQuestName) pnlQuest->txtQuestName->text = QuestName;
}

// ---------------------------------------------------------------- the manager

std::filesystem::path QuestManager::QuestFile() { return FileSlot(); }
void QuestManager::SetQuestFile(std::filesystem::path file) { FileSlot() = std::move(file); }

bool QuestManager::ParseQuests(std::string_view text, std::vector<QuestData>& out, std::string& error) {
  nlohmann::json doc;
  if (!ParseJson(text, doc, error)) {
    error = "not valid JSON: " + error;
    return false;
  }
  if (!doc.is_object() || !doc.contains("quests") || !doc["quests"].is_array()) {
    error = "expected an object with a \"quests\" list";
    return false;
  }
  // Entries collect in a local list and reach out only when all are valid; one bad entry refuses
  // the whole list and leaves out unchanged.
  std::vector<QuestData> list;
  const auto& quests = doc["quests"];
  for (size_t n = 0; n < quests.size(); ++n) {
    QuestData q;
    const std::string e = ReadQuest(quests[n], q);
    if (!e.empty()) {
      std::string name;
      if (quests[n].is_object() && quests[n].contains("QuestName") && quests[n]["QuestName"].is_string())
        name = " (\"" + quests[n]["QuestName"].get<std::string>() + "\")";
      error = fmt::format("quests[{}]{}: {}", n, name, e);
      return false;
    }
    list.push_back(std::move(q));
  }
  out = std::move(list);
  return true;
}

bool QuestManager::LoadQuests(const std::filesystem::path& file, std::vector<QuestData>& out, std::string& error) {
  std::string text;
  if (!ReadTextFile(file, text, error)) return false;
  if (!ParseQuests(text, out, error)) {
    error = file.string() + ": " + error;
    return false;
  }
  return true;
}

std::string QuestManager::DateString() {
  const std::time_t t = std::chrono::system_clock::to_time_t(GameUtils::Now());
  std::tm d{};
  // The day is taken in UTC, so it changes at the same moment in every time zone. tm_mon counts
  // from 0, hence the + 1: day 7 with tm_mon 0 starts the string with "0701".
  gmtime_r(&t, &d);
  return fmt::format("{:02}{:02}{:04}", d.tm_mday, d.tm_mon + 1, d.tm_year + 1900);
}

// A counter at the top of the int range stays there rather than wrapping to below every target.
void QuestManager::CountFall(int score, int seconds) {
  Prefs::SetQuestDailyGameCount(SaturatingAdd(Prefs::QuestDailyGameCount(), 1));
  Prefs::SetQuestDailyScore(SaturatingAdd(Prefs::QuestDailyScore(), score));
  Prefs::SetQuestDailyPlayTime(SaturatingAdd(Prefs::QuestDailyPlayTime(), seconds));
}

void QuestManager::CountCompletion() {
  Prefs::SetQuestDailyLevelComplete(SaturatingAdd(Prefs::QuestDailyLevelComplete(), 1));
}

void QuestManager::ReloadQuestData() {
  log::Warning("ReloadQuestData");
  if (boostCaseUpdate) boostCaseUpdate();
  for (QuestData& q : questDatas) {
    const int v = Prefs::Quest(q.questType);
    if (v == q.curr) continue;
    // prev must take the old value before SetCurr replaces it. Going from 3 to 5 with max 10 gives
    // bar A 0.5 and bar B 0.3.
    q.prev = q.curr;
    q.SetCurr(v);
    // An old value of -1 is no real progress, so both bars start level at the new value.
    if (q.prev == -1) q.prev = q.curr;
    q.ReloadPanel();
  }
}

void QuestManager::Awake() {
  i = this;
  std::string error;
  if (!LoadQuests(QuestFile(), questDatas, error)) {
    log::Error("quest list refused, no quests this run: {}", error);
    // A failed load leaves the list as it was, so entries already in it are dropped here.
    questDatas.clear();
  }
  // Binding comes before the first reload: completion needs pnlQuest to show its mark, and binding
  // switches the marks off.
  BindPanels();
}

void QuestManager::Start() { ReloadQuestData(); }

void QuestManager::OnDestroy() {
  // If another manager has registered since, its registration stays.
  if (i.get() == this) i = nullptr;
}

void QuestManager::BindPanels() {
  if (!questPanelMain) return;
  size_t n = 0;
  for (Transform* child : questPanelMain->transform().children()) {
    auto* panel = child->gameObject().GetComponent<QuestPanel>();
    // Children without a QuestPanel don't use up a quest, so n pairs the first real panel with the
    // first quest.
    if (!panel) continue;
    if (n < questDatas.size()) {
      QuestData& q = questDatas[n];
      if (!q.pnlQuest) q.pnlQuest = panel;
      if (panel->imgQuest && !q.sprQuest.empty()) panel->imgQuest->sprite = q.sprQuest;
      // The mark shows only once the quest is completed today (the first reload decides).
      if (panel->goQuestComplete) panel->goQuestComplete->SetActive(false);
    } else {
      // No quest for this panel: hide it rather than show the designer's placeholder.
      child->gameObject().SetActive(false);
    }
    ++n;
  }
  if (n < questDatas.size())
    log::Warning("QuestManager: {} quests but {} panels; the rest count and pay without a panel", questDatas.size(),
                 n);
}

}  // namespace vn
