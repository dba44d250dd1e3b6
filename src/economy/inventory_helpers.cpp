/*
 * Keeps a player's coins, owned items, equipped items and wheel credits as entries of CachedPrefs,
 * with item prices coming from the catalogue. Inventory operations share one cycle: parse the
 * stored text into a list of ids, change the list, write the whole text back. Adding an item also
 * rebuilds the list into its display order, while selling pays coins and leaves the order alone.
 * Equipping and the reset after a sale touch only the equipped entries, so the caller has to run
 * them itself, the reset with the kind that the sale returned.
 */
#include "economy/inventory_helpers.h"

#include <algorithm>
#include <charconv>
#include <cstdint>

#include "economy/saturating.h"
#include "persistence/cached_prefs.h"
#include "platform/log.h"
#include "state/game_state.h"

namespace vn {
namespace {

// Returns a reference into k rather than a copy, so it is good only as long as that catalogue.
// Knives have no case of their own and take the default list, as does any other kind not named
// here.
const std::vector<int>& PriceList(const ItemBilgiData& k, KutuItemTipi tip) {
  switch (tip) {
    case KutuItemTipi::Glove: return k.FiyatlarEldiven;
    case KutuItemTipi::Cape: return k.FiyatlarCape;
    case KutuItemTipi::PlayerEffect: return k.FiyatlarPlayerEffect;
    default: return k.Fiyatlar;
  }
}

// Kind word of the sale log lines.
const char* SaleWord(KutuItemTipi tip) {
  switch (tip) {
    case KutuItemTipi::Glove: return "Eldiven";
    case KutuItemTipi::Cape: return "Cape";
    case KutuItemTipi::PlayerEffect: return "PlayerEffect";
    default: return "Bicak";
  }
}

// Compares plain characters instead of calling std::isspace, so neither the locale nor a negative
// char value matters.
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Narrows the view without copying; a piece made only of blanks comes out empty, which ParseId
// then refuses.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsSpace(s.back())) s.remove_suffix(1);
  return s;
}

// An item id: decimal digits only (surrounding blanks allowed), 0 up to the largest 32-bit value.
std::optional<int> ParseId(std::string_view piece) {
  piece = Trim(piece);
  if (piece.empty()) return std::nullopt;
  // std::from_chars would accept a leading minus sign, so the digits are checked first: "-5" is
  // refused here and never becomes a negative id.
  for (char c : piece)
    if (c < '0' || c > '9') return std::nullopt;
  int v = 0;
  const auto [end, ec] = std::from_chars(piece.data(), piece.data() + piece.size(), v);
  // With only digits left, what can still fail is the range: 2147483647 passes, while 2147483648
  // sets ec and is refused rather than wrapped.
  if (ec != std::errc() || end != piece.data() + piece.size()) return std::nullopt;
  return v;
}

}  // namespace

// The reference may point into the live object, so use it within the call and ask again later
// instead of storing it.
const ItemBilgiData& InventoryHelpers::Katalog() {
  // Inside the class ItemBilgi names the static Ref, so the type needs its vn:: qualifier.
  if (vn::ItemBilgi* live = ItemBilgi.get()) return *live;
  return ItemCatalogue::Document().bilgi;
}

// The id is split into a kind, which picks the list, and an index into that list: 1003 reads entry
// 3 of the glove prices. A price of 0 is a valid answer meaning a free item, so callers must keep
// it apart from nullopt.
std::optional<int> InventoryHelpers::Fiyat(int itemId) {
  const std::vector<int>& prices = PriceList(Katalog(), itemid::Tip(itemId));
  const int index = itemid::Index(itemId);
  // The negative test has to come first, since the cast would turn a negative index into a huge
  // size.
  if (index < 0 || static_cast<size_t>(index) >= prices.size()) {
    log::Error("item {} is not in the item catalogue ({} {} entries)", itemId, prices.size(),
               EnumName(itemid::Tip(itemId)));
    return std::nullopt;
  }
  return prices[static_cast<size_t>(index)];
}

int InventoryHelpers::Coin() { return CachedPrefs::GetInt(PInt::coin, 0); }
void InventoryHelpers::SetCoin(int v) { CachedPrefs::SetInt(PInt::coin, v); }
// For example, a balance of 2147483600 plus 100 is stored and returned as 2147483647.
int InventoryHelpers::AddCoin(int64_t amount) {
  const int balance = SaturatingAdd(Coin(), amount);
  SetCoin(balance);
  return balance;
}

std::string InventoryHelpers::InventoryText(const std::vector<int>& ids) {
  std::string text;
  for (size_t i = 0; i < ids.size(); ++i) {
    if (i) text += ',';
    text += std::to_string(ids[i]);
  }
  return text;
}

// Example: "12,x,48" gives {12, 48} and logs piece 1. List positions therefore count only the ids
// that were kept, not the pieces of the text.
std::vector<int> InventoryHelpers::ParseInventory(std::string_view text) {
  std::vector<int> ids;
  // Without this return the loop would see one empty piece and log an error for a player who
  // simply owns nothing.
  if (text.empty()) return ids;
  size_t pos = 0;
  for (size_t piece = 0;; ++piece) {
    const size_t comma = text.find(',', pos);
    const std::string_view part = text.substr(pos, comma == std::string_view::npos ? std::string_view::npos : comma - pos);
    if (const auto id = ParseId(part))
      ids.push_back(*id);
    else
      log::Error("inventory: piece {} \"{}\" is no item id and is left out; the rest is kept", piece, part);
    // The test follows the parse so that the last piece, which has no comma after it, is still
    // read. After a trailing comma pos equals the text's length, which substr allows, and the
    // empty piece is logged.
    if (comma == std::string_view::npos) break;
    pos = comma + 1;
  }
  return ids;
}

std::vector<int> InventoryHelpers::inventory_idler() {
  return ParseInventory(CachedPrefs::GetString(PString::inventory, ""));
}

void InventoryHelpers::Setinventory_idler(const std::vector<int>& ids) {
  const std::string text = InventoryText(ids);
  log::Warning("inv: {}", text);
  CachedPrefs::SetString(PString::inventory, text);
}

void InventoryHelpers::InventoryEkle(int itemId) {
  if (itemId < 0) {
    log::Error("InventoryEkle: {} is no item id, nothing added", itemId);
    return;
  }
  std::vector<int> ids = inventory_idler();
  ids.push_back(itemId);
  // The list must be stored before tidying, because InventoryDuzenle reads it again from the
  // preferences. It also means the new item is kept when an empty catalogue stops the tidying.
  Setinventory_idler(ids);
  InventoryDuzenle();
}

// Example: with glove 0 and knife 0 free and the rest priced, a stored "48,1003,12,1000" becomes
// "1000,1003,2000,3000,0,48,12". Positions can change here, so one taken before a tidy must not be
// used after it.
void InventoryHelpers::InventoryDuzenle() {
  const ItemBilgiData& k = Katalog();
  if (k.Fiyatlar.empty() && k.FiyatlarEldiven.empty() && k.FiyatlarCape.empty() && k.FiyatlarPlayerEffect.empty()) {
    // Tidying drops what the catalogue does not price; with no catalogue that would be everything.
    log::Error("inventory not tidied: the item catalogue is empty");
    return;
  }
  const std::vector<int> stored = inventory_idler();
  // Unknown entries count as priced: they are kept, never dropped.
  const auto priced = [](int id) {
    // Fiyat logs an error for each unknown id, so a stale entry shows up in the log on every tidy.
    const std::optional<int> p = Fiyat(id);
    return !p || *p != 0;
  };
  std::vector<int> out;
  // Only a size estimate; the 2 stands for the default cape and the default effect.
  out.reserve(stored.size() + k.FiyatlarEldiven.size() + k.Fiyatlar.size() + 2);
  for (size_t i = 0; i < k.FiyatlarEldiven.size(); ++i)
    if (k.FiyatlarEldiven[i] == 0) out.push_back(itemid::Make(KutuItemTipi::Glove, static_cast<int>(i)));
  for (int id : stored)
    if (id >= itemid::kGloveBase && priced(id)) out.push_back(id);
  out.push_back(itemid::kDefaultCape);
  out.push_back(itemid::kDefaultPlayerEffect);
  for (size_t i = 0; i < k.Fiyatlar.size(); ++i)
    if (k.Fiyatlar[i] == 0) out.push_back(static_cast<int>(i));
  for (int id : stored)
    if (id < itemid::kGloveBase && priced(id)) out.push_back(id);
  Setinventory_idler(out);
}

// Positions refer to the list as stored now. With {1000, 48, 12, 12}, selling position 2 at a
// price of 25 pays 12 coins and leaves {1000, 48, 12}: one entry goes, its duplicate stays.
std::optional<KutuItemTipi> InventoryHelpers::ItemSat(int siraIdx) {
  std::vector<int> ids = inventory_idler();
  if (siraIdx < 0 || static_cast<size_t>(siraIdx) >= ids.size()) {
    log::Warning("ItemSat: no entry at position {} of {}, nothing sold", siraIdx, ids.size());
    Setinventory_idler(ids);
    return std::nullopt;
  }
  const int id = ids[static_cast<size_t>(siraIdx)];
  // The price is settled before anything changes, so a refused sale leaves both list and coins as
  // they were.
  const std::optional<int> price = Fiyat(id);
  if (!price) {
    // Selling it would pay a made-up amount; keep it until the catalogue knows it again.
    log::Error("ItemSat: item {} has no price in the catalogue, not sold", id);
    Setinventory_idler(ids);
    return std::nullopt;
  }
  ids.erase(ids.begin() + siraIdx);
  const KutuItemTipi tip = itemid::Tip(id);
  log::Warning("{} Satiliyor itemIdx: {}", SaleWord(tip), id);
  // Whole-number halves, rounded down.
  AddCoin(*price / 2);
  Setinventory_idler(ids);
  return tip;
}

void InventoryHelpers::MorvikKontrol() { MorvikKontrol(GameState::MorvikInstalled()); }

// Only ever adds: a false flag does not take the knife back from a player who has it.
void InventoryHelpers::MorvikKontrol(bool morvikInstalled) {
  log::Warning("MorvikKontrol GameState.MorvikInstalled: {}", morvikInstalled ? "True" : "False");
  std::vector<int> ids = inventory_idler();
  if (morvikInstalled && std::find(ids.begin(), ids.end(), itemid::kGiftKnife) == ids.end())
    ids.push_back(itemid::kGiftKnife);
  Setinventory_idler(ids);
}

// Nothing here compares the two numbers with the inventory, so the caller must pass a matching
// pair. For glove 1003 at position 1 that is siraIdx 1 and itembilgiIdx 3, not the full id.
void InventoryHelpers::SeciliAyarla(KutuItemTipi tip, int siraIdx, int itembilgiIdx) {
  if (siraIdx < 0 || itembilgiIdx < 0) {
    log::Error("SeciliAyarla: position {} / index {} cannot be equipped", siraIdx, itembilgiIdx);
    return;
  }
  switch (tip) {
    case KutuItemTipi::Knife:
      log::Warning("+++ SeciliAyarla Knife | siraidx: {} | itembilgiIdx: {}", siraIdx, itembilgiIdx);
      SetaktifBicak(itembilgiIdx);
      SetaktifBicakSiraIdx(siraIdx);
      return;
    case KutuItemTipi::Glove:
      log::Warning("+++ SeciliAyarla Glove | siraidx: {} | itembilgiIdx: {}", siraIdx, itembilgiIdx);
      SetaktifEldiven(itembilgiIdx);
      SetaktifEldivenSiraIdx(siraIdx);
      return;
    case KutuItemTipi::Cape:
      log::Warning("+++ SeciliAyarla Cape | aktifCape: {} | aktifCapeSiraIdx: {}", itembilgiIdx, siraIdx);
      SetaktifCape(itembilgiIdx);
      SetaktifCapeSiraIdx(siraIdx);
      return;
    case KutuItemTipi::PlayerEffect:
      log::Warning("+++ SeciliAyarla PlayerEffect | PlayerEffect: {} | aktifPlayerEffectSiraIdx: {}", itembilgiIdx,
                   siraIdx);
      SetaktifPlayerEffect(itembilgiIdx);
      SetaktifPlayerEffectSiraIdx(siraIdx);
      return;
    // The other kinds return from their case, so this break is what leads a coin prize to the
    // error below.
    case KutuItemTipi::Zp: break;
  }
  log::Error("SeciliAyarla: a coin prize cannot be equipped");
}

void InventoryHelpers::SatisSonrasiSifirla(KutuItemTipi tip) {
  switch (tip) {
    case KutuItemTipi::Knife:
      // This is knife index 0, not the starting knife 48: once 0 is stored the entry exists, and
      // aktifBicak no longer falls back to 48.
      SetaktifBicak(0);
      SetaktifBicakSiraIdx(0);
      return;
    case KutuItemTipi::Glove:
      SetaktifEldiven(0);
      SetaktifEldivenSiraIdx(0);
      return;
    case KutuItemTipi::Cape:
      SetaktifCape(0);
      SetaktifCapeSiraIdx(0);
      return;
    case KutuItemTipi::PlayerEffect:
      SetaktifPlayerEffect(0);
      SetaktifPlayerEffectSiraIdx(0);
      return;
    case KutuItemTipi::Zp: return;  // never in an inventory, never equipped
  }
}

int InventoryHelpers::aktifBicak() {
  // A knife never chosen is the starting knife, and it is written so that the backup carries it
  // too. Asked of the store itself: the cache cannot tell a missing entry from one read with a
  // default.
  if (!CachedPrefs::Store().HasInt(EnumName(PInt::aktifbicak))) CachedPrefs::SetInt(PInt::aktifbicak, itemid::kStartKnife);
  return CachedPrefs::GetInt(PInt::aktifbicak, itemid::kStartKnife);
}
void InventoryHelpers::SetaktifBicak(int v) { CachedPrefs::SetInt(PInt::aktifbicak, v); }
int InventoryHelpers::aktifBicakSiraIdx() { return CachedPrefs::GetInt(PInt::aktifbicakinvindex, 0); }
void InventoryHelpers::SetaktifBicakSiraIdx(int v) { CachedPrefs::SetInt(PInt::aktifbicakinvindex, v); }
// Unlike the knife, a glove, cape or effect never chosen reads as index 0 and the read writes
// nothing.
int InventoryHelpers::aktifEldiven() { return CachedPrefs::GetInt(PInt::aktifeldiven, 0); }
void InventoryHelpers::SetaktifEldiven(int v) { CachedPrefs::SetInt(PInt::aktifeldiven, v); }
int InventoryHelpers::aktifEldivenSiraIdx() { return CachedPrefs::GetInt(PInt::aktifeldiveninvindex, 0); }
void InventoryHelpers::SetaktifEldivenSiraIdx(int v) { CachedPrefs::SetInt(PInt::aktifeldiveninvindex, v); }
int InventoryHelpers::aktifCape() { return CachedPrefs::GetInt(PInt::aktifCape, 0); }
void InventoryHelpers::SetaktifCape(int v) { CachedPrefs::SetInt(PInt::aktifCape, v); }
int InventoryHelpers::aktifCapeSiraIdx() { return CachedPrefs::GetInt(PInt::aktifCapeSiraIdx, 0); }
void InventoryHelpers::SetaktifCapeSiraIdx(int v) { CachedPrefs::SetInt(PInt::aktifCapeSiraIdx, v); }
int InventoryHelpers::aktifPlayerEffect() { return CachedPrefs::GetInt(PInt::aktifPlayerEffect, 0); }
void InventoryHelpers::SetaktifPlayerEffect(int v) { CachedPrefs::SetInt(PInt::aktifPlayerEffect, v); }
int InventoryHelpers::aktifPlayerEffectSiraIdx() { return CachedPrefs::GetInt(PInt::aktifPlayerEffectSiraIdx, 0); }
void InventoryHelpers::SetaktifPlayerEffectSiraIdx(int v) { CachedPrefs::SetInt(PInt::aktifPlayerEffectSiraIdx, v); }

int InventoryHelpers::WheelCredit() { return CachedPrefs::GetInt(PInt::wheelcredit, 0); }
void InventoryHelpers::SetWheelCredit(int v) { CachedPrefs::SetInt(PInt::wheelcredit, v); }
// A time never stored reads as 0, the start of the unix epoch, and so looks like a credit given
// very long ago.
int InventoryHelpers::WheelCreditSonEklenme() { return CachedPrefs::GetInt(PInt::WheelCreditSonEklenme, 0); }
void InventoryHelpers::SetWheelCreditSonEklenme(int v) { CachedPrefs::SetInt(PInt::WheelCreditSonEklenme, v); }
int InventoryHelpers::WheelCreditBonusSonEklenme() { return CachedPrefs::GetInt(PInt::WheelCreditBonusSonEklenme, 0); }
void InventoryHelpers::SetWheelCreditBonusSonEklenme(int v) { CachedPrefs::SetInt(PInt::WheelCreditBonusSonEklenme, v); }

}  // namespace vn
