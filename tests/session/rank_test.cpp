// Rank titles: the table that travels to the game server, the title chosen from the stored lifetime
// totals at every threshold, the exact-text lookup other clients rely on, and the rank picture.
#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

#include "persistence/cached_prefs.h"
#include "platform/log.h"
#include "platform/ui.h"
#include "session/game_manager_helpers.h"
#include "session/rank_resim_gosterici.h"
#include "session_fixture.h"

using namespace vn;
using vn::testing::SessionEngineTest;
using vn::testing::SessionTest;

namespace {

// The ranks as the game server and every other client know them.
struct RankRow {
  int index;
  const char* isim;
  int total_score;
  int games;
};
constexpr RankRow kRanks[] = {
    {1, "Silver I", 250, 0},
    {2, "Silver II", 1500, 0},
    {3, "Silver III", 2000, 0},
    {4, "Silver IV", 4000, 10},
    {5, "Silver Zarner", 7000, 20},
    {6, "Silver Zarner Master", 11000, 40},
    {7, "Gold Zarner I", 18000, 80},
    {8, "Gold Zarner II", 29000, 160},
    {9, "Gold Zarner III", 46000, 200},
    {10, "Gold Zarner Master", 65000, 250},
    {11, "Master Zarner 1", 95000, 300},
    {12, "Master Zarner 2", 126000, 450},
    {13, "Master Zarner Elite", 156000, 500},
    {14, "Distinguished Master Zarner", 198000, 550},
    {15, "Legendary Zarner", 248000, 600},
    {16, "Legendary Zarn Master", 316000, 700},
    {17, "Supreme Zarner First Class", 398000, 750},
    {18, "The Velonaut", 500000, 800},
};

using RankTest = SessionTest;

TEST_F(RankTest, TableHoldsTheTitlesAndThresholdsOfTheWire) {
  const auto& table = GameManagerHelpers::ranklar();
  ASSERT_EQ(table.size(), std::size(kRanks));
  for (size_t i = 0; i < table.size(); ++i) {
    SCOPED_TRACE(kRanks[i].isim);
    EXPECT_EQ(table[i].isim, kRanks[i].isim);
    EXPECT_EQ(table[i].index, kRanks[i].index);
    EXPECT_EQ(table[i].total_score, kRanks[i].total_score);
    EXPECT_EQ(table[i].games, kRanks[i].games);
    EXPECT_EQ(table[i].play_time, 0);
    EXPECT_EQ(table[i].avg_score, 0);
    EXPECT_EQ(table[i].avg_scoretime, 0);
  }
}

TEST_F(RankTest, EveryRankIsReachedExactlyAtItsThresholds) {
  // Both thresholds rise from row to row, so one point or one game short of a rank is the rank below.
  for (size_t i = 0; i < std::size(kRanks); ++i) {
    const RankRow& r = kRanks[i];
    const std::string below = i == 0 ? "" : kRanks[i - 1].isim;
    SCOPED_TRACE(r.isim);

    Totals(r.total_score, r.games);
    EXPECT_EQ(GameManagerHelpers::RankBelirle(), r.isim);
    EXPECT_EQ(GameManagerHelpers::RankIndexBul(GameManagerHelpers::RankBelirle()), r.index);

    Totals(r.total_score - 1, r.games);
    EXPECT_EQ(GameManagerHelpers::RankBelirle(), below) << "one point short";

    if (r.games > 0) {
      Totals(r.total_score, r.games - 1);
      EXPECT_EQ(GameManagerHelpers::RankBelirle(), below) << "one game short";
    }
  }
}

TEST_F(RankTest, TitleFromLifetimeTotals) {
  struct Case {
    int points, games, seconds;
    const char* title;
    int index;
  };
  const Case cases[] = {
      {0, 0, 0, "", 0},
      {249, 5000, 1000000, "", 0},  // games and time alone give no rank
      {250, 0, 0, "Silver I", 1},
      {4000, 9, 0, "Silver III", 3},
      {4000, 10, 0, "Silver IV", 4},
      {1999999, 10, 0, "Silver IV", 4},  // points alone do not climb past the games asked for
      {7000, 20, 0, "Silver Zarner", 5},
      {7000, 20, 2000000, "Silver Zarner", 5},  // play time gates no rank
      {600000, 799, 0, "Supreme Zarner First Class", 17},
      {600000, 800, 0, "The Velonaut", 18},
      {2000000000, 2000000000, 2000000000, "The Velonaut", 18},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.points << " points, " << c.games << " games, " << c.seconds << " s");
    Totals(c.points, c.games, c.seconds);
    const std::string title = GameManagerHelpers::RankBelirle();
    EXPECT_EQ(title, c.title);
    EXPECT_EQ(GameManagerHelpers::RankIndexBul(title), c.index);
  }
}

TEST_F(RankTest, NoStoredTotalsMeansNoRank) {
  log::Capture cap;
  EXPECT_EQ(GameManagerHelpers::RankBelirle(), "");
  EXPECT_EQ(GameManagerHelpers::RankIndexBul(GameManagerHelpers::RankBelirle()), 0);
  EXPECT_FALSE(GameManagerHelpers::rankDegisimKontrol(0));
  EXPECT_FALSE(cap.Contains("", log::Level::Error));
}

TEST_F(RankTest, TotalsWrittenStraightToTheStoreAreRead) {
  // A restored save copy lands in the store before anything asked for the totals.
  store->SetInt("toplam_puan", 11000);
  store->SetInt("toplam_oyun", 40);
  EXPECT_EQ(GameManagerHelpers::RankBelirle(), "Silver Zarner Master");
}

TEST_F(RankTest, NegativeStoredTotalsCountAsZeroAndStayStored) {
  store->SetInt("toplam_puan", 5000);
  store->SetInt("toplam_oyun", -3);
  log::Capture cap;
  EXPECT_EQ(GameManagerHelpers::RankBelirle(), "Silver III");
  EXPECT_TRUE(cap.Contains("negative stored totals", log::Level::Error));
  EXPECT_EQ(store->GetInt("toplam_oyun"), -3);

  store->SetInt("toplam_puan", -1);
  CachedPrefs::UseStore(store);  // drop the cached values
  EXPECT_EQ(GameManagerHelpers::RankBelirle(), "");
}

TEST_F(RankTest, IndexLookupIsExact) {
  for (const RankRow& r : kRanks) EXPECT_EQ(GameManagerHelpers::RankIndexBul(r.isim), r.index) << r.isim;
  // Another client's title that is not one of ours letter for letter has no picture.
  for (const char* text : {"", "silver i", "SILVER I", "Silver I ", " Silver I", "Silver  I", "Silver",
                           "the velonaut", "The Velonaut\n", "Legendary Zarner Master"})
    EXPECT_EQ(GameManagerHelpers::RankIndexBul(text), 0) << "'" << text << "'";
}

TEST_F(RankTest, RankChangeIsNoticedWhenTheTotalsCrossAThreshold) {
  Totals(3999, 10);
  const int rank_id = GameManagerHelpers::RankIndexBul(GameManagerHelpers::RankBelirle());
  ASSERT_EQ(rank_id, 3);
  EXPECT_FALSE(GameManagerHelpers::rankDegisimKontrol(rank_id));
  EXPECT_TRUE(GameManagerHelpers::rankDegisimKontrol(4));

  // The run controller banks the landing's points through the cache; the next check sees them.
  CachedPrefs::SetInt(PInt::toplam_puan, 4000);
  EXPECT_TRUE(GameManagerHelpers::rankDegisimKontrol(rank_id));
  EXPECT_FALSE(GameManagerHelpers::rankDegisimKontrol(4));
}

// ---- The rank picture.

class RankPictureTest : public SessionEngineTest {
 protected:
  void SetUp() override {
    SessionEngineTest::SetUp();
    badge = engine.CreateObject("RankBadge");
    image = badge->AddComponent<Image>();
    image->sprite = "designer-default";
    shower = badge->AddComponent<RankResimGosterici>();
    shower->replaceImages.push_back("unused");
    for (int i = 1; i <= 18; ++i) shower->replaceImages.push_back("rank" + std::to_string(i));
  }
  GameObject* badge = nullptr;
  Image* image = nullptr;
  RankResimGosterici* shower = nullptr;
};

TEST_F(RankPictureTest, ShowsThePictureOfTheRankAndHidesRankZero) {
  Frames(1);
  ASSERT_EQ(shower->m_rankImage.get(), image);

  shower->RankResmiDegistir(5);
  EXPECT_TRUE(image->enabled());
  EXPECT_EQ(image->sprite, "rank5");

  shower->RankResmiDegistir(0);
  EXPECT_FALSE(image->enabled());
  EXPECT_EQ(image->sprite, "rank5") << "hiding keeps the picture";

  shower->RankResmiDegistir(18);
  EXPECT_TRUE(image->enabled());
  EXPECT_EQ(image->sprite, "rank18");
}

TEST_F(RankPictureTest, PlayerWithoutTotalsSeesNoPicture) {
  Frames(1);
  shower->RankResmiDegistir(GameManagerHelpers::RankIndexBul(GameManagerHelpers::RankBelirle()));
  EXPECT_FALSE(image->enabled());
}

TEST_F(RankPictureTest, WorksWhenCalledBeforeItsOwnStart) {
  // The menu shows the rank from its Start, which may run before the badge's.
  shower->RankResmiDegistir(2);
  EXPECT_TRUE(image->enabled());
  EXPECT_EQ(image->sprite, "rank2");
}

TEST_F(RankPictureTest, RankWithoutPictureIsLoggedAndHidden) {
  Frames(1);
  shower->replaceImages.resize(4);  // pictures for ranks 1 to 3 only
  for (int rank : {4, 19, -1}) {
    SCOPED_TRACE(rank);
    shower->RankResmiDegistir(2);
    log::Capture cap;
    shower->RankResmiDegistir(rank);
    EXPECT_TRUE(cap.Contains("no picture for rank", log::Level::Error));
    EXPECT_FALSE(image->enabled());
  }
}

TEST_F(RankPictureTest, MissingImageIsLogged) {
  GameObject* bare = engine.CreateObject("BareBadge");
  auto* s = bare->AddComponent<RankResimGosterici>();
  s->replaceImages = shower->replaceImages;
  Frames(1);
  log::Capture cap;
  s->RankResmiDegistir(3);
  EXPECT_TRUE(cap.Contains("has no Image", log::Level::Error));
}

}  // namespace
