// The inventory model: the stored text and what happens to a damaged one, the tidy order, adding,
// selling and its payout, equipping and the sale reset, the partner gift, a fresh install's keys,
// and everything surviving a restart of the real store.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <limits>

#include "economy/inventory_helpers.h"
#include "economy/saturating.h"
#include "economy_fixture.h"
#include "persistence/prefs_fixture.h"
#include "platform/log.h"

using namespace vn;
using vn::testing::EconomyTest;

namespace {

using Ids = std::vector<int>;

// Each case is checked three ways: the raw text in the store, the logged "inv: " line and the list
// read back. The empty list is stored as empty text and must read back as no ids, not as one bad
// piece.
TEST_F(EconomyTest, TextFormRoundTrips) {
  const struct {
    Ids ids;
    const char* text;
  } cases[] = {
      {{}, ""},
      {{48}, "48"},  // one id, no comma
      {{1000, 1003, 2000, 3000, 48, 12, 12}, "1000,1003,2000,3000,48,12,12"},
      {{0, 999, 1999, 2999, 3000, 3999}, "0,999,1999,2999,3000,3999"},
  };
  for (const auto& c : cases) {
    // The capture has to exist before the setter runs, because the setter itself writes the line
    // checked below.
    log::Capture cap;
    InventoryHelpers::Setinventory_idler(c.ids);
    EXPECT_EQ(StoredText(), c.text);
    EXPECT_TRUE(cap.Contains(std::string("inv: ") + c.text, log::Level::Warning)) << c.text;
    EXPECT_EQ(InventoryHelpers::inventory_idler(), c.ids) << c.text;
  }
}

// The id carries its kind in its thousands: 0 to 999 are knives, then gloves from 1000 and capes
// from 2000. Player effects start at 3000 and have no upper end, so 4500 is effect 1500 and not a
// further kind. The cases sit on both sides of each border.
TEST_F(EconomyTest, KindAndIndexOfAnId) {
  const struct {
    int id;
    KutuItemTipi tip;
    int index;
  } cases[] = {
      {0, KutuItemTipi::Knife, 0},          {999, KutuItemTipi::Knife, 999},
      {1000, KutuItemTipi::Glove, 0},       {1999, KutuItemTipi::Glove, 999},
      {2000, KutuItemTipi::Cape, 0},        {2999, KutuItemTipi::Cape, 999},
      {3000, KutuItemTipi::PlayerEffect, 0}, {4500, KutuItemTipi::PlayerEffect, 1500},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(itemid::Tip(c.id), c.tip) << c.id;
    EXPECT_EQ(itemid::Index(c.id), c.index) << c.id;
    // Make has to be the exact inverse of Tip and Index, for example Glove with 999 gives 1999
    // again.
    EXPECT_EQ(itemid::Make(c.tip, c.index), c.id) << c.id;
  }
}

// A backup restore puts the server's text back verbatim; one bad piece must not cost the rest.
TEST_F(EconomyTest, PiecesThatAreNoIdAreLeftOutLoggedAndGoneAtTheNextTidy) {
  // Knife 2, glove 1 and cape 1 have a price here, so the ids that survive parsing are also kept
  // by the tidy below.
  UseCatalogue({0, 0, 300}, {0, 50}, {0, 100}, {0});
  // Spaces around a number are accepted, so " 2 " counts as 2, while a sign, trailing letters, a
  // number too large for int and the empty piece between two commas are each refused. What is left
  // is 1001, 2, 2001, 2, in that order.
  StoreText("1001,abc,2,,2001, 2 ,-5,99999999999,3x,+2");
  log::Capture cap;
  EXPECT_EQ(InventoryHelpers::inventory_idler(), (Ids{1001, 2, 2001, 2}));
  for (const char* bad : {"\"abc\"", "\"\"", "\"-5\"", "\"99999999999\"", "\"3x\"", "\"+2\""})
    EXPECT_TRUE(cap.Contains(bad, log::Level::Error)) << bad;
  // Reading alone leaves the stored text as it was.
  EXPECT_EQ(StoredText(), "1001,abc,2,,2001, 2 ,-5,99999999999,3x,+2");

  // The tidy writes back the parsed list, which is how the bad pieces vanish. Free glove 1000
  // comes first, then the stored 1001 and 2001, the defaults 2000 and 3000, free knives 0 and 1,
  // and last both copies of knife 2.
  InventoryHelpers::InventoryDuzenle();
  EXPECT_EQ(StoredText(), "1000,1001,2001,2000,3000,0,1,2,2");
  // Forget the errors of the first read, so that the last check speaks only for the tidied text.
  cap.Clear();
  EXPECT_EQ(InventoryHelpers::inventory_idler(), (Ids{1000, 1001, 2001, 2000, 3000, 0, 1, 2, 2}));
  EXPECT_FALSE(cap.Contains("no item id"));
}

// The expected order is free gloves, priced ids from 1000 up as stored, 2000, 3000, free knives,
// then priced knives as stored. Free items are dropped from the stored list and added anew, which
// is why they end up in the list once, however many copies were stored.
TEST_F(EconomyTest, TidyOrdersTheList) {
  // In the second case 2005 costs 7 and 1001 costs 20, so both keep their stored order ahead of
  // 2000. Knives 0 and 3 are the free ones, and priced knife 48 closes the list.
  const struct {
    const char* what;
    Ids knives, gloves, capes, effects;
    Ids stored;
    Ids expected;
  } cases[] = {
      {"fresh install: free gloves, the defaults, free knives", {0, 0, 300}, {0, 50}, {0}, {0}, {},
       {1000, 2000, 3000, 0, 1}},
      {"no free gloves: priced entries from 1000 up keep their stored order",
       [] {
         Ids k(49, 100);
         k[0] = 0;
         k[3] = 0;
         return k;
       }(),
       {10, 20}, {0, 5, 5, 5, 5, 7}, {0}, {2005, 48, 1001}, {2005, 1001, 2000, 3000, 0, 3, 48}},
      {"a free cape other than 2000 disappears", {0}, {0}, {0, 0, 80}, {0}, {2001, 2002}, {1000, 2002, 2000, 3000, 0}},
      {"stored free items are dropped and come back once", {0, 5}, {0, 5}, {0}, {0}, {0, 1000, 0, 2000, 3000, 1000},
       {1000, 2000, 3000, 0}},
      {"duplicates of priced items stay, in stored order", {0, 9, 9}, {0, 5}, {0, 4}, {0, 6},
       {2, 1, 3001, 1001, 2, 1001, 2001}, {1000, 3001, 1001, 1001, 2001, 2000, 3000, 0, 2, 1, 2}},
  };
  for (const auto& c : cases) {
    UseCatalogue(c.knives, c.gloves, c.capes, c.effects);
    // The setter stores the list exactly as given, without tidying it, so a case can start from
    // any disorder.
    InventoryHelpers::Setinventory_idler(c.stored);
    InventoryHelpers::InventoryDuzenle();
    EXPECT_EQ(InventoryHelpers::inventory_idler(), c.expected) << c.what;
    // With cape 0 and effect 0 free, a second tidy changes nothing.
    InventoryHelpers::InventoryDuzenle();
    EXPECT_EQ(InventoryHelpers::inventory_idler(), c.expected) << c.what << " (second tidy)";
  }
}

// An id past the end of its price list is treated like a priced one: it is logged as an error but
// stays owned, so a smaller catalogue does not cost the player items.
TEST_F(EconomyTest, TidyKeepsItemsTheCatalogueDoesNotKnow) {
  UseCatalogue({0, 300}, {0}, {0}, {0});
  // 70 is past the two knives, and 1500, 2600 and 9000 are past the single glove, cape and effect.
  // The last three go in the group before 2000 in stored order, and 70 stays ahead of knife 1
  // because it was stored first.
  InventoryHelpers::Setinventory_idler({70, 1, 1500, 2600, 9000});
  log::Capture cap;
  InventoryHelpers::InventoryDuzenle();
  EXPECT_EQ(InventoryHelpers::inventory_idler(), (Ids{1000, 1500, 2600, 9000, 2000, 3000, 0, 70, 1}));
  EXPECT_TRUE(cap.Contains("item 70 is not in the item catalogue", log::Level::Error));
  EXPECT_TRUE(cap.Contains("item 9000 is not in the item catalogue", log::Level::Error));
}

TEST_F(EconomyTest, InventoryEkleAppendsThenTidies) {
  // Capes and effects fall back to one free entry each. The store starts empty, so the first add
  // already brings in the free items and gives 1000,2000,3000,0,2.
  UseCatalogue({0, 200, 300}, {0, 50});
  InventoryHelpers::InventoryEkle(2);
  InventoryHelpers::InventoryEkle(1001);
  InventoryHelpers::InventoryEkle(2);  // a second copy of an owned item
  InventoryHelpers::InventoryEkle(0);  // free: already owned by everybody, no second copy
  EXPECT_EQ(StoredText(), "1000,1001,2000,3000,0,2,2");

  log::Capture cap;
  // A negative id is refused with an error and leaves the stored text untouched.
  InventoryHelpers::InventoryEkle(-1);
  EXPECT_TRUE(cap.Contains("-1 is no item id", log::Level::Error));
  EXPECT_EQ(StoredText(), "1000,1001,2000,3000,0,2,2");
}

// The payout is an integer half: 301 pays 150, 99 pays 49 and 7 pays 3. A free item can be sold
// too; it leaves the list and pays nothing.
TEST_F(EconomyTest, SellingPaysHalfThePriceRoundedDown) {
  const struct {
    const char* what;
    Ids list;
    // Zero-based position in the stored list, not an item id. With two copies of an item, only the
    // one at this position goes.
    int siraIdx;
    int coinsAfter;  // from 1000
    Ids listAfter;
    const char* logLine;  // "" when nothing is sold
  } cases[] = {
      {"knife of 301", {1000, 2000, 3000, 2, 1}, 3, 1150, {1000, 2000, 3000, 1}, "Bicak Satiliyor itemIdx: 2"},
      {"free knife", {1000, 2000, 3000, 0}, 3, 1000, {1000, 2000, 3000}, "Bicak Satiliyor itemIdx: 0"},
      {"glove of 50", {1000, 1001, 2000}, 1, 1025, {1000, 2000}, "Eldiven Satiliyor itemIdx: 1001"},
      {"cape of 99", {2001, 2000}, 0, 1049, {2000}, "Cape Satiliyor itemIdx: 2001"},
      {"effect of 7", {3000, 3001}, 1, 1003, {3000}, "PlayerEffect Satiliyor itemIdx: 3001"},
      {"one of two copies", {2, 2}, 1, 1150, {2}, "Bicak Satiliyor itemIdx: 2"},
      {"past the end", {1000, 2}, 2, 1000, {1000, 2}, ""},
      {"negative position", {1000, 2}, -1, 1000, {1000, 2}, ""},
      {"empty list", {}, 0, 1000, {}, ""},
  };
  for (const auto& c : cases) {
    // All cases run on the same store, so the catalogue, the coins and the list are set again for
    // each.
    UseCatalogue({0, 150, 301}, {0, 50}, {0, 99}, {0, 7});
    InventoryHelpers::SetCoin(1000);
    InventoryHelpers::Setinventory_idler(c.list);
    // Start capturing only after the setup, since Setinventory_idler logs an "inv: " line as well.
    // When nothing is sold the list is unchanged, and the setup's line would satisfy the last
    // check even if the sale wrote nothing.
    log::Capture cap;
    // The result is the kind of the sold item, or empty when the position is outside the list.
    const auto sold = InventoryHelpers::ItemSat(c.siraIdx);
    EXPECT_EQ(InventoryHelpers::Coin(), c.coinsAfter) << c.what;
    EXPECT_EQ(InventoryHelpers::inventory_idler(), c.listAfter) << c.what;
    EXPECT_EQ(sold.has_value(), *c.logLine != '\0') << c.what;
    if (*c.logLine) {
      EXPECT_TRUE(cap.Contains(c.logLine, log::Level::Warning)) << c.what;
    }
    // The list is stored either way, and never tidied by a sale.
    EXPECT_TRUE(cap.Contains("inv: " + InventoryHelpers::InventoryText(c.listAfter))) << c.what;
  }
}

// Having no price differs from costing 0: a free item is sold for nothing and removed, while one
// the catalogue has no entry for is refused and stays.
TEST_F(EconomyTest, SellingAnItemWithoutAPriceKeepsIt) {
  UseCatalogue({0, 150}, {0});
  InventoryHelpers::SetCoin(10);
  // The catalogue has two knives, so index 77 has no price to halve. Both the list and the balance
  // must come out as they went in.
  InventoryHelpers::Setinventory_idler({1000, 77});
  log::Capture cap;
  EXPECT_FALSE(InventoryHelpers::ItemSat(1).has_value());
  EXPECT_EQ(InventoryHelpers::inventory_idler(), (Ids{1000, 77}));
  EXPECT_EQ(InventoryHelpers::Coin(), 10);
  EXPECT_TRUE(cap.Contains("item 77 has no price", log::Level::Error));
}

TEST_F(EconomyTest, SellingNearTheCoinLimitDoesNotWrap) {
  UseCatalogue({0, 300}, {0});
  // Half of 300 is 150, which is 140 more than the int range has left from here. The balance must
  // stop at INT_MAX instead of turning negative.
  InventoryHelpers::SetCoin(INT_MAX - 10);
  InventoryHelpers::Setinventory_idler({1});
  ASSERT_TRUE(InventoryHelpers::ItemSat(0));
  EXPECT_EQ(InventoryHelpers::Coin(), INT_MAX);
}

// Every gain of coins goes through one sum that stops at the largest balance, from any balance a
// store or a restored backup may hold.
TEST_F(EconomyTest, CoinGainsStopAtTheLargestBalance) {
  // The gain is 64 bits wide while the balance is an int, so the sum has to be held at both ends
  // before it is stored. INT_MAX - 5 plus 20 stops at INT_MAX, and INT_MIN + 1 minus 10 stops at
  // INT_MIN.
  const struct {
    int balance;
    int64_t gain;
    int after;
  } cases[] = {
      {100, 25, 125},
      {INT_MAX - 5, 20, INT_MAX},
      {INT_MAX, 1, INT_MAX},
      {INT_MAX - 20, 50, INT_MAX},
      {-25, 10, -15},  // a negative balance is kept as it is and grows normally
      {INT_MIN, INT64_MAX, INT_MAX},
      {0, -5, -5},
      {INT_MIN + 1, -10, INT_MIN},
  };
  for (const auto& c : cases) {
    InventoryHelpers::SetCoin(c.balance);
    // AddCoin returns the balance after the limit was applied, and the next check makes sure the
    // same number was stored.
    EXPECT_EQ(InventoryHelpers::AddCoin(c.gain), c.after) << c.balance << " + " << c.gain;
    EXPECT_EQ(InventoryHelpers::Coin(), c.after) << c.balance << " + " << c.gain;
  }
}

// Floats turned into counts: held at the ends of the int range, NaN as 0, truncated toward zero
// inside it as a plain cast would.
TEST(Saturating, FloatsBecomeWholeNumbersWithinTheRange) {
  // Truncation decides the border cases: 2147483647.9 becomes 2147483647, which still fits, while
  // 2147483648.0 is the first value that has to be held back. At the low end -2147483648.9
  // truncates to INT_MIN itself.
  const struct {
    double v;
    int whole;
  } cases[] = {
      {2.9, 2},
      {-2.9, -2},
      {2147483520.0, 2147483520},  // the largest float below 2^31
      {2147483647.9, INT_MAX},
      {2147483648.0, INT_MAX},
      {6e10, INT_MAX},
      {-2147483648.9, INT_MIN},
      {-6e10, INT_MIN},
      {std::numeric_limits<double>::infinity(), INT_MAX},
      {-std::numeric_limits<double>::infinity(), INT_MIN},
      {std::numeric_limits<double>::quiet_NaN(), 0},
  };
  for (const auto& c : cases) EXPECT_EQ(SaturatingInt(c.v), c.whole) << c.v;
}

// The inventory screen equips and, after a sale, resets the kind of the sold row.
TEST_F(EconomyTest, EquipRuleWritesIndexAndPositionOfTheKind) {
  // Equipping stores two numbers for a kind: the index within that kind's catalogue and the
  // position in the inventory list. They differ here, 12 and 6, so swapping the two keys would
  // show.
  const struct {
    KutuItemTipi tip;
    const char* indexKey;
    const char* positionKey;
    const char* logLine;
  } cases[] = {
      {KutuItemTipi::Knife, "aktifbicak", "aktifbicakinvindex", "+++ SeciliAyarla Knife | siraidx: 6 | itembilgiIdx: 12"},
      {KutuItemTipi::Glove, "aktifeldiven", "aktifeldiveninvindex",
       "+++ SeciliAyarla Glove | siraidx: 6 | itembilgiIdx: 12"},
      {KutuItemTipi::Cape, "aktifCape", "aktifCapeSiraIdx", "+++ SeciliAyarla Cape | aktifCape: 12 | aktifCapeSiraIdx: 6"},
      {KutuItemTipi::PlayerEffect, "aktifPlayerEffect", "aktifPlayerEffectSiraIdx",
       "+++ SeciliAyarla PlayerEffect | PlayerEffect: 12 | aktifPlayerEffectSiraIdx: 6"},
  };
  for (const auto& c : cases) {
    // Remove what the previous kind wrote and make the cache forget it too. Otherwise the check
    // that the other kinds' keys are absent would fail from the second case on.
    store->DeleteAll();
    CachedPrefs::UseStore(store);
    log::Capture cap;
    // The position in the list comes before the catalogue index in the argument order.
    InventoryHelpers::SeciliAyarla(c.tip, 6, 12);
    EXPECT_TRUE(cap.Contains(c.logLine, log::Level::Warning)) << c.logLine;
    // The fallback of -1 tells a missing key from a stored value. This matters most after the
    // reset below, where 0 is the expected result and must really have been written.
    EXPECT_EQ(store->GetInt(c.indexKey, -1), 12) << c.indexKey;
    EXPECT_EQ(store->GetInt(c.positionKey, -1), 6) << c.positionKey;
    // Only this kind's two keys were written.
    for (const auto& other : cases) {
      if (other.tip == c.tip) continue;
      EXPECT_FALSE(store->HasInt(other.indexKey)) << other.indexKey;
      EXPECT_FALSE(store->HasInt(other.positionKey)) << other.positionKey;
    }

    // Sale rule: back to 0 and 0, whichever entry of the kind was sold.
    InventoryHelpers::SatisSonrasiSifirla(c.tip);
    EXPECT_EQ(store->GetInt(c.indexKey, -1), 0) << c.indexKey;
    EXPECT_EQ(store->GetInt(c.positionKey, -1), 0) << c.positionKey;
  }
}

TEST_F(EconomyTest, SellingAnyGloveUnequipsTheGloveOnly) {
  UseCatalogue({0, 0, 300}, {0, 50, 80});
  // Glove 1002 is at position 2 and knife 2 at position 7. Those are the two entries equipped
  // next, while the sale takes 1001 at position 1.
  InventoryHelpers::Setinventory_idler({1000, 1001, 1002, 2000, 3000, 0, 1, 2});
  InventoryHelpers::SeciliAyarla(KutuItemTipi::Glove, 2, 2);
  InventoryHelpers::SeciliAyarla(KutuItemTipi::Knife, 7, 2);
  // Sell the glove that is not equipped.
  const auto sold = InventoryHelpers::ItemSat(1);
  // This must be an assertion that ends the test, because the next line dereferences the optional
  // and that is undefined when it is empty.
  ASSERT_EQ(sold, KutuItemTipi::Glove);
  // The reset knows only the kind, not which entry was sold, so the equipped glove falls back to 0
  // although it is still owned. The knife's two values are left alone.
  InventoryHelpers::SatisSonrasiSifirla(*sold);
  EXPECT_EQ(InventoryHelpers::aktifEldiven(), 0);
  EXPECT_EQ(InventoryHelpers::aktifEldivenSiraIdx(), 0);
  EXPECT_EQ(InventoryHelpers::aktifBicak(), 2);
  EXPECT_EQ(InventoryHelpers::aktifBicakSiraIdx(), 7);
}

TEST_F(EconomyTest, EquipRefusesWhatCannotBeEquipped) {
  // One refusal for each reason: a kind that has no equip keys, a negative position and a negative
  // catalogue index.
  for (const auto& [tip, pos, idx] : {std::tuple{KutuItemTipi::Zp, 1, 1}, std::tuple{KutuItemTipi::Knife, -1, 3},
                                      std::tuple{KutuItemTipi::Glove, 2, -4}}) {
    log::Capture cap;
    InventoryHelpers::SeciliAyarla(tip, pos, idx);
    EXPECT_TRUE(cap.Contains("SeciliAyarla", log::Level::Error)) << EnumName(tip);
  }
  // These are the keys that would have received the negative numbers, so a refused call must stop
  // before it writes them.
  EXPECT_FALSE(store->HasInt("aktifbicakinvindex"));
  EXPECT_FALSE(store->HasInt("aktifeldiven"));
}

// The gift is id 40, added at the end of the list only if it is not there yet. The second call
// finds it and adds no copy, though it still logs its line.
TEST_F(EconomyTest, PartnerGiftIsGivenOnce) {
  UseCatalogue({0}, {0});
  InventoryHelpers::Setinventory_idler({1000, 2000, 3000, 0});
  log::Capture cap;
  InventoryHelpers::MorvikKontrol(true);
  InventoryHelpers::MorvikKontrol(true);
  EXPECT_EQ(StoredText(), "1000,2000,3000,0,40");
  EXPECT_EQ(cap.Count("MorvikKontrol GameState.MorvikInstalled: True"), 2u);

  // Without the partner app nothing is added, but the list is still written.
  InventoryHelpers::Setinventory_idler({1000});
  // The setter above has just logged "inv: 1000" itself. Clearing the capture means the line found
  // below can only come from MorvikKontrol.
  cap.Clear();
  InventoryHelpers::MorvikKontrol(false);
  EXPECT_EQ(StoredText(), "1000");
  EXPECT_TRUE(cap.Contains("MorvikKontrol GameState.MorvikInstalled: False", log::Level::Warning));
  EXPECT_TRUE(cap.Contains("inv: 1000"));
  // The flag of the running game: no partner-app check exists here, so no gift.
  InventoryHelpers::MorvikKontrol();
  EXPECT_EQ(StoredText(), "1000");
}

TEST_F(EconomyTest, FreshInstallReadsDefaultsAndWritesOnlyTheStartingKnife) {
  // The getters are called first and the keys checked afterwards, which shows that reading a
  // default does not store it.
  EXPECT_EQ(InventoryHelpers::Coin(), 0);
  EXPECT_TRUE(InventoryHelpers::inventory_idler().empty());
  EXPECT_EQ(InventoryHelpers::aktifBicakSiraIdx(), 0);
  EXPECT_EQ(InventoryHelpers::aktifEldiven(), 0);
  EXPECT_EQ(InventoryHelpers::aktifEldivenSiraIdx(), 0);
  EXPECT_EQ(InventoryHelpers::aktifCape(), 0);
  EXPECT_EQ(InventoryHelpers::aktifCapeSiraIdx(), 0);
  EXPECT_EQ(InventoryHelpers::aktifPlayerEffect(), 0);
  EXPECT_EQ(InventoryHelpers::aktifPlayerEffectSiraIdx(), 0);
  EXPECT_EQ(InventoryHelpers::WheelCredit(), 0);
  EXPECT_EQ(InventoryHelpers::WheelCreditSonEklenme(), 0);
  EXPECT_EQ(InventoryHelpers::WheelCreditBonusSonEklenme(), 0);
  for (const char* key : {"coin", "aktifeldiven", "aktifCape", "aktifPlayerEffect", "aktifbicakinvindex", "wheelcredit"})
    EXPECT_FALSE(store->HasKey(key)) << key;
  EXPECT_FALSE(store->HasKey("inventory"));

  // The starting knife is the exception: reading it stores 48. This check therefore has to come
  // before the first call of aktifBicak.
  EXPECT_FALSE(store->HasInt("aktifbicak"));
  EXPECT_EQ(InventoryHelpers::aktifBicak(), 48);
  EXPECT_EQ(store->GetInt("aktifbicak", -1), 48);
}

// Whether the default applies depends on an integer being stored under the key, not on its value.
TEST_F(EconomyTest, StoredKnifeIsNotOverwritten) {
  // Stored before the game ever asked (a restore, an older install): kept as it is.
  store->SetInt("aktifbicak", 5);
  // The cache has not read this key yet in this test, so the value put straight into the store is
  // seen without handing the store over again.
  EXPECT_EQ(InventoryHelpers::aktifBicak(), 5);
  EXPECT_EQ(store->GetInt("aktifbicak", -1), 5);
  // Knife 0 is a real knife, not "unset".
  InventoryHelpers::SetaktifBicak(0);
  EXPECT_EQ(InventoryHelpers::aktifBicak(), 0);
  EXPECT_EQ(store->GetInt("aktifbicak", -1), 0);
  // A text entry under the same key is no knife id.
  store->DeleteKey("aktifbicak");
  store->SetString("aktifbicak", "7");
  // By now the cache holds 0 for this key, so it has to be emptied before the change made behind
  // it can be seen. The text "7" is not converted; the getter falls back to 48 and stores that.
  CachedPrefs::UseStore(store);
  EXPECT_EQ(InventoryHelpers::aktifBicak(), 48);
  EXPECT_EQ(store->GetInt("aktifbicak", -1), 48);
}

// Each setter gets a different number, so two values sharing a key or going to each other's key
// would be noticed.
TEST_F(EconomyTest, EveryValueKeepsItsOwnKey) {
  InventoryHelpers::SetCoin(-25);  // never clamped here
  InventoryHelpers::SetWheelCredit(3);
  InventoryHelpers::SetWheelCreditSonEklenme(1700000000);
  InventoryHelpers::SetWheelCreditBonusSonEklenme(1700000500);
  InventoryHelpers::SetaktifBicakSiraIdx(4);
  InventoryHelpers::SetaktifEldiven(5);
  InventoryHelpers::SetaktifEldivenSiraIdx(6);
  InventoryHelpers::SetaktifCape(7);
  InventoryHelpers::SetaktifCapeSiraIdx(8);
  InventoryHelpers::SetaktifPlayerEffect(9);
  InventoryHelpers::SetaktifPlayerEffectSiraIdx(10);
  const std::pair<const char*, int> expected[] = {
      {"coin", -25},
      {"wheelcredit", 3},
      {"WheelCreditSonEklenme", 1700000000},
      {"WheelCreditBonusSonEklenme", 1700000500},
      {"aktifbicakinvindex", 4},
      {"aktifeldiven", 5},
      {"aktifeldiveninvindex", 6},
      {"aktifCape", 7},
      {"aktifCapeSiraIdx", 8},
      {"aktifPlayerEffect", 9},
      {"aktifPlayerEffectSiraIdx", 10},
  };
  // Read from the store itself, past the cache. INT_MIN stands for a missing key because none of
  // the expected values equals it, and one of them is negative.
  for (const auto& [key, v] : expected) EXPECT_EQ(store->GetInt(key, INT_MIN), v) << key;
  EXPECT_EQ(InventoryHelpers::Coin(), -25);
  EXPECT_EQ(InventoryHelpers::WheelCreditBonusSonEklenme(), 1700000500);
}

TEST_F(EconomyTest, EverythingSurvivesReopeningTheStore) {
  vn::testing::TempDir dir;
  const auto file = dir.path() / "prefs.db";
  UseCatalogue({0, 0, 300}, {0, 50}, {0, 90}, {0});
  {
    // Both this pointer and the cache own the store. The file is closed only when the cache has
    // been given another store and the block has ended, so the second store really starts from
    // what is on disk.
    auto sqlite = std::make_shared<SqlitePrefStore>(file);
    // Without a store that is backed by the file there would be nothing to reopen, so the test
    // stops here.
    ASSERT_TRUE(sqlite->persistent());
    CachedPrefs::UseStore(sqlite);
    // The list grows from 1000,2000,3000,0,1 by knife 2 at the end and then by cape 2001, which
    // the tidy moves up between 1000 and 2000.
    InventoryHelpers::InventoryDuzenle();
    InventoryHelpers::InventoryEkle(2);
    InventoryHelpers::InventoryEkle(2001);
    InventoryHelpers::SetCoin(640);
    InventoryHelpers::SeciliAyarla(KutuItemTipi::Cape, 3, 1);
    EXPECT_EQ(InventoryHelpers::aktifBicak(), 48);  // written on first read
    InventoryHelpers::SetWheelCredit(2);
    CachedPrefs::UseStore(std::make_shared<MemoryPrefStore>());  // closes the file
  }
  // A new store object on the same file, with an empty cache, so the values below come from the
  // file and not from memory.
  CachedPrefs::UseStore(std::make_shared<SqlitePrefStore>(file));
  EXPECT_EQ(InventoryHelpers::inventory_idler(), (Ids{1000, 2001, 2000, 3000, 0, 1, 2}));
  EXPECT_EQ(InventoryHelpers::Coin(), 640);
  EXPECT_EQ(InventoryHelpers::aktifCape(), 1);
  EXPECT_EQ(InventoryHelpers::aktifCapeSiraIdx(), 3);
  EXPECT_EQ(InventoryHelpers::aktifBicak(), 48);
  EXPECT_EQ(InventoryHelpers::WheelCredit(), 2);
  EXPECT_TRUE(CachedPrefs::Store().HasInt("aktifbicak"));
}

}  // namespace
