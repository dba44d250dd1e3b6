#pragma once
// The rank titles, the personal records and the duration text of the menu's statistics.
//
// A rank title travels to the game server with every finished run and with the player card, and
// other players' clients turn it back into a picture with RankIndexBul; the exact text of every
// title is therefore part of the protocol, and renaming one breaks the rank pictures of everyone
// on an older build.
#include <string>
#include <string_view>
#include <vector>

namespace vn {

// One rank: its title, its index (1 to 18) and the lifetime values needed for it.
struct RankOzellik {
  std::string isim;
  int index = 0;
  int total_score = 0;    // points
  int play_time = 0;      // seconds
  int games = 0;          // games played
  int avg_score = 0;      // points per game
  int avg_scoretime = 0;  // points per second
};

class GameManagerHelpers {
 public:
  GameManagerHelpers() = delete;

  // The 18 ranks, lowest first; built once per process.
  static const std::vector<RankOzellik>& ranklar();

  // A map scene started on its own has already been sent through the level shell once.
  static inline bool editorFixTried = false;

  // The player's title from the stored lifetime totals; empty while no rank is reached.
  static std::string RankBelirle();
  // The index of the rank titled exactly `rank` (case matters); 0 for anything else.
  static int RankIndexBul(std::string_view rank);
  // True when `suanki_rankid` is no longer the player's rank index.
  static bool rankDegisimKontrol(int suanki_rankid);
  // Keeps the best score and the longest run; each is raised on its own, so they need not come
  // from the same run.
  static void ScoreRegister(int score, int scoreTime);
  // "mm:ss" below an hour, "hh:mm:ss" from an hour on. Lifetime play time, so the hours count on
  // past a day.
  static std::string FormatSeconds(int Seconds);
};

}  // namespace vn
