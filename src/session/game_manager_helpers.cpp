#include "session/game_manager_helpers.h"

#include <fmt/format.h>

#include <algorithm>

#include "persistence/cached_prefs.h"
#include "platform/log.h"

namespace vn {

const std::vector<RankOzellik>& GameManagerHelpers::ranklar() {
  // Only points and games gate a rank today; play time and the averages stay in the record so a
  // rank can be made to ask for them without changing what travels to the server.
  static const std::vector<RankOzellik> table = {
      {"Silver I", 1, 250, 0, 0, 0, 0},
      {"Silver II", 2, 1500, 0, 0, 0, 0},
      {"Silver III", 3, 2000, 0, 0, 0, 0},
      {"Silver IV", 4, 4000, 0, 10, 0, 0},
      {"Silver Zarner", 5, 7000, 0, 20, 0, 0},
      {"Silver Zarner Master", 6, 11000, 0, 40, 0, 0},
      {"Gold Zarner I", 7, 18000, 0, 80, 0, 0},
      {"Gold Zarner II", 8, 29000, 0, 160, 0, 0},
      {"Gold Zarner III", 9, 46000, 0, 200, 0, 0},
      {"Gold Zarner Master", 10, 65000, 0, 250, 0, 0},
      {"Master Zarner 1", 11, 95000, 0, 300, 0, 0},
      {"Master Zarner 2", 12, 126000, 0, 450, 0, 0},
      {"Master Zarner Elite", 13, 156000, 0, 500, 0, 0},
      {"Distinguished Master Zarner", 14, 198000, 0, 550, 0, 0},
      {"Legendary Zarner", 15, 248000, 0, 600, 0, 0},
      {"Legendary Zarn Master", 16, 316000, 0, 700, 0, 0},
      {"Supreme Zarner First Class", 17, 398000, 0, 750, 0, 0},
      {"The Velonaut", 18, 500000, 0, 800, 0, 0},
  };
  return table;
}

std::string GameManagerHelpers::RankBelirle() {
  int P = CachedPrefs::GetInt(PInt::toplam_puan, 0);
  int G = CachedPrefs::GetInt(PInt::toplam_oyun, 0);
  int T = CachedPrefs::GetInt(PInt::toplam_sure, 0);
  // Totals only ever grow, so a negative one came from a damaged store or save copy. It counts as
  // zero for the title; the stored value is left as it is for the save-data restore to mend.
  if (P < 0 || G < 0 || T < 0) {
    log::Error("RankBelirle: negative stored totals (toplam_puan {}, toplam_oyun {}, toplam_sure {}) read as 0", P, G,
               T);
    P = std::max(P, 0);
    G = std::max(G, 0);
    T = std::max(T, 0);
  }
  const int avgGame = P / std::max(G, 1);
  const int avgTime = P / std::max(T, 1);

  // The last row that qualifies wins, even past a row that does not: the walk covers the whole
  // table rather than stopping at the first miss.
  const std::string* title = nullptr;
  for (const RankOzellik& r : ranklar()) {
    if (G >= r.games && P >= r.total_score && T >= r.play_time && avgGame >= r.avg_score && avgTime >= r.avg_scoretime)
      title = &r.isim;
  }
  return title ? *title : std::string();
}

int GameManagerHelpers::RankIndexBul(std::string_view rank) {
  for (const RankOzellik& r : ranklar())
    if (r.isim == rank) return r.index;
  return 0;
}

bool GameManagerHelpers::rankDegisimKontrol(int suanki_rankid) { return suanki_rankid != RankIndexBul(RankBelirle()); }

void GameManagerHelpers::ScoreRegister(int score, int scoreTime) {
  if (score > CachedPrefs::GetInt(PInt::hiScore, 0)) CachedPrefs::SetInt(PInt::hiScore, score);
  if (scoreTime > CachedPrefs::GetInt(PInt::hiTime, 0)) CachedPrefs::SetInt(PInt::hiTime, scoreTime);
}

std::string GameManagerHelpers::FormatSeconds(int Seconds) {
  Seconds = std::max(Seconds, 0);
  if (Seconds < 3600) return fmt::format("{:02}:{:02}", Seconds / 60, Seconds % 60);
  return fmt::format("{:02}:{:02}:{:02}", Seconds / 3600, Seconds / 60 % 60, Seconds % 60);
}

}  // namespace vn
