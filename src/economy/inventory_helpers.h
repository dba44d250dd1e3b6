#pragma once
// InventoryHelpers: the one writer of the player's coins, owned items, equipped items and wheel
// credits. Nothing is held in memory: every read goes to the preference cache, every change is
// written back at once, so a crash never loses a purchase that the screen showed.
//
// The inventory is the string key "inventory": the ids in decimal joined by "," with no spaces
// ("1000,1003,2000,3000,48,12,12"); "" is the empty list and an id may appear more than once. A
// list position (siraIdx) is the 0-based place of an entry. The text comes back verbatim from the
// server backup, so a piece that is no item id (not a decimal number from 0 up) is left out of the
// list, logged, and gone from the text at the next write; the rest of the list is kept.
//
// Equipped items, one per kind, as the index within the kind (what the player's body and the
// online player card show) and the list position of the chosen entry (only the inventory screen's
// highlight):
//   knife   aktifBicak "aktifbicak" (48 when never set, and written then) / aktifBicakSiraIdx "aktifbicakinvindex"
//   glove   aktifEldiven "aktifeldiven"           / aktifEldivenSiraIdx "aktifeldiveninvindex"
//   cape    aktifCape "aktifCape"                 / aktifCapeSiraIdx "aktifCapeSiraIdx"
//   effect  aktifPlayerEffect "aktifPlayerEffect" / aktifPlayerEffectSiraIdx "aktifPlayerEffectSiraIdx"
// Getters are InventoryHelpers::Name(), setters SetName(v). Main thread only.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "economy/item_bilgi.h"
#include "economy/item_types.h"
#include "platform/object.h"

namespace vn {

class InventoryHelpers {
 public:
  InventoryHelpers() = delete;

  // The catalogue the item screens handed over. While none is alive, the catalogue document
  // serves (see Katalog()).
  static inline Ref<vn::ItemBilgi> ItemBilgi;
  // The catalogue in use: the handed one while it lives, else the catalogue document.
  static const ItemBilgiData& Katalog();

  // Price of an id from the catalogue in use; nullopt when the id's index lies outside its kind's
  // lists (logged as a catalogue error).
  static std::optional<int> Fiyat(int itemId);

  // Coins. SetCoin stores what it is given: callers check the balance before taking coins.
  static int Coin();
  static void SetCoin(int v);
  // Every gain of coins (a scoring landing, a quest reward, a sale) goes through here: the balance
  // is held within the 32-bit range, so a gain past the largest balance leaves it at the largest
  // instead of wrapping to a negative one. Returns the new balance.
  static int AddCoin(int64_t amount);

  // The list read from the stored text, and written back as text (logged "inv: <text>").
  static std::vector<int> inventory_idler();
  static void Setinventory_idler(const std::vector<int>& ids);
  // The text form: ids in decimal joined by ",".
  static std::string InventoryText(const std::vector<int>& ids);
  // Reads the text form; pieces that are no item id are left out and logged.
  static std::vector<int> ParseInventory(std::string_view text);

  // Appends an item (duplicates allowed), stores, then tidies. A negative id is refused.
  static void InventoryEkle(int itemId);

  // Rebuilds the list in the order the inventory screen shows:
  //   1. every free glove (1000 + index, in index order);
  //   2. in stored order, every stored entry from 1000 up whose price is not 0 (priced gloves,
  //      capes, effects, duplicates included);
  //   3. cape 2000 and effect 3000;
  //   4. every free knife, in index order;
  //   5. in stored order, every stored knife whose price is not 0, duplicates included.
  // Free items are owned by everybody, so stored copies of them are dropped and the free ones come
  // back from the catalogue. An entry the catalogue does not know is kept where a priced entry of
  // its kind would be. Against an empty catalogue nothing is rebuilt, so a refused catalogue
  // document never costs a player an item.
  static void InventoryDuzenle();

  // Sells the entry at a list position: removes it, pays half its price (rounded down) into the
  // coins, and stores the list without tidying. Returns the kind of the sold item, so the screen
  // can apply the sale rule (SatisSonrasiSifirla). A position outside the list sells nothing and
  // stores the list unchanged; an item the catalogue has no price for is not sold either.
  static std::optional<KutuItemTipi> ItemSat(int siraIdx);

  // Gives the partner-app gift knife (40) once: with the flag set and no 40 in the list, appends
  // it; stores the list either way (no tidy). The flag is GameState::MorvikInstalled().
  static void MorvikKontrol();
  static void MorvikKontrol(bool morvikInstalled);

  // Equip rule: the entry at list position `siraIdx`, of kind `tip` and index `itembilgiIdx`
  // within that kind, becomes the equipped item of its kind. A coin prize or a negative index or
  // position is refused (logged).
  static void SeciliAyarla(KutuItemTipi tip, int siraIdx, int itembilgiIdx);
  // Sale rule, right after a sale: the kind's equipped index and position both go back to 0,
  // whether or not the sold entry was the equipped one.
  static void SatisSonrasiSifirla(KutuItemTipi tip);

  // Equipped items (table at the top). The knife's key is tested straight in the store: an absent
  // entry is written as 48, the starting knife, and read as such.
  static int aktifBicak();
  static void SetaktifBicak(int v);
  static int aktifBicakSiraIdx();
  static void SetaktifBicakSiraIdx(int v);
  static int aktifEldiven();
  static void SetaktifEldiven(int v);
  static int aktifEldivenSiraIdx();
  static void SetaktifEldivenSiraIdx(int v);
  static int aktifCape();
  static void SetaktifCape(int v);
  static int aktifCapeSiraIdx();
  static void SetaktifCapeSiraIdx(int v);
  static int aktifPlayerEffect();
  static void SetaktifPlayerEffect(int v);
  static int aktifPlayerEffectSiraIdx();
  static void SetaktifPlayerEffectSiraIdx(int v);

  // Lucky-wheel spins, and the unix times (seconds) of the last credit and the last video bonus.
  static int WheelCredit();
  static void SetWheelCredit(int v);
  static int WheelCreditSonEklenme();
  static void SetWheelCreditSonEklenme(int v);
  static int WheelCreditBonusSonEklenme();
  static void SetWheelCreditBonusSonEklenme(int v);
};

}  // namespace vn
