#pragma once
// Daily quests: each quest follows one of the day's counters (levels completed, score collected,
// games played, seconds played) and pays its coin reward the first time that day the counter reaches
// the quest's target. Counters and reward flags live in the preference store under keys of the
// current UTC day (Prefs::Quest...), so a new day starts from zero without any reset step, and a
// quest is paid at most once per day however often the panels are reloaded.
//
// The quest list is designer data in data/quests.json:
//   { "quests": [ { "questType": "DailyGameCount", "max": 5, "QuestName": "Play 5 games",
//                   "reward_coin": 50, "sprQuest": "quest_games" }, ... ] }
// "questType" is a QuestType name, "max" above 0, "reward_coin" not negative, "sprQuest" optional.
// A document that fails is refused whole with a logged error naming the file and the entry; the
// level then runs without quests.
//
// Scene document: the manager and its panels, one QuestPanel per quest in list order under the
// container `questPanelMain` (panels left over are hidden):
//   { "type": "QuestManager", "questPanelMain": "Quests" }
//   { "type": "QuestPanel", "imgQuest": "Q1/Icon", "txtQuestName": "Q1/Name", "txtQuestStatus": "Q1/Status",
//     "pb": "Q1/Bar", "goQuestComplete": "Q1/Done" }
//   { "type": "QuestProgressBar", "pbBg": "Q1/Bar/Bg", "pbA": "Q1/Bar/A", "pbB": "Q1/Bar/B" }
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "persistence/pref_keys.h"
#include "platform/object.h"

namespace vn {

class Image;
class RectTransform;
class Text;

// Two bars over a full-width background: B (behind) shows the progress before the last run, A the
// progress now.
class QuestProgressBar : public Component {
 public:
  Ref<RectTransform> pbBg;
  Ref<RectTransform> pbA;
  Ref<RectTransform> pbB;

  // Fractions of the background's width; the height stays bar A's height.
  void setProgressA(float progress);
  void setProgressB(float progress);
};

class QuestPanel : public Component {
 public:
  Ref<Image> imgQuest;
  Ref<Text> txtQuestName;
  Ref<Text> txtQuestStatus;
  Ref<QuestProgressBar> pb;
  Ref<GameObject> goQuestComplete;

  // "curr / max" and both bars.
  void setQuestStatus(int curr, int prev, int max);
};

struct QuestData {
  QuestType questType = QuestType::DailyLevelComplete;
  int max = 1;
  std::string QuestName;
  int reward_coin = 0;
  std::string sprQuest;
  Ref<QuestPanel> pnlQuest;

  // Progress last shown (never above max) and the one shown before it; -1 until the first reload
  // of the scene, so that reload shows no previous segment.
  int curr = -1;
  int prev = -1;

  int Curr() const { return curr; }
  // Reaching the target completes the quest (paying once per day) and caps the value at max.
  void SetCurr(int value);

  void QuestComplete();
  // Pays reward_coin unless today's flag of this quest type says it was paid already; sets the flag.
  void OdulKontrol();
  void ReloadPanel();
};

class QuestManager : public Component {
 public:
  static inline Ref<QuestManager> i;

  std::vector<QuestData> questDatas;
  Ref<GameObject> questPanelMain;

  // Where the quest list is read from (tests point it elsewhere).
  static std::filesystem::path QuestFile();
  static void SetQuestFile(std::filesystem::path file);

  // Reads and checks a quest list. On failure `error` names the file and the entry at fault and
  // `out` is untouched.
  static bool LoadQuests(const std::filesystem::path& file, std::vector<QuestData>& out, std::string& error);
  static bool ParseQuests(std::string_view text, std::vector<QuestData>& out, std::string& error);

  // The current UTC day as "ddMMyyyy", the prefix of the day's keys.
  static std::string DateString();

  // The day's counters as the run controller keeps them: every fall adds a game, the run's score
  // and its seconds; every completion adds a completed level.
  static void CountFall(int score, int seconds);
  static void CountCompletion();

  // Hooks to systems that live elsewhere; each is skipped while unset. The booster-case accrual
  // runs before every reload; the coin total text is the end-of-run scoreboard's.
  static inline std::function<void()> boostCaseUpdate;
  static inline std::function<void(const std::string&)> showCoinTotal;

  // Refreshes every quest from the day's counters.
  void ReloadQuestData();

  void Awake() override;
  void Start() override;
  void OnDestroy() override;

 private:
  void BindPanels();
};

}  // namespace vn
