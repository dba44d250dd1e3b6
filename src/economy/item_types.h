#pragma once
// Item kinds, the one id space of owned items, and the record of a case or wheel prize.
//
// Every owned item is one integer: 0-999 knives (hand spinners are knives too), 1000 + i gloves,
// 2000 + i capes, 3000 + i player effects. The thousands say the kind, the rest is the index into
// that kind's catalogue lists. The numbers are stored in players' inventories and sent to the game
// server, so they never change meaning.
#include <array>
#include <cstdint>
#include <string>

#include "platform/registry.h"

namespace vn {

// Case item type. Zp is a coin prize: it is paid into the balance and never enters an inventory.
enum class KutuItemTipi : int32_t { Knife = 0, Zp = 1, Glove = 2, Cape = 3, PlayerEffect = 4 };

template <>
struct EnumNames<KutuItemTipi> {
  static constexpr std::array names{"Knife", "Zp", "Glove", "Cape", "PlayerEffect"};
};

namespace itemid {

inline constexpr int kGloveBase = 1000;
inline constexpr int kCapeBase = 2000;
inline constexpr int kPlayerEffectBase = 3000;

// The knife every fresh install holds and equips.
inline constexpr int kStartKnife = 48;
// The knife given to players who also have the partner app.
inline constexpr int kGiftKnife = 40;
// Cape 0 and effect 0 mean "none"; every inventory holds them so they can be chosen.
inline constexpr int kDefaultCape = kCapeBase;
inline constexpr int kDefaultPlayerEffect = kPlayerEffectBase;

// Kind of an id: below 1000 knife, below 2000 glove, below 3000 cape, otherwise player effect.
constexpr KutuItemTipi Tip(int id) {
  if (id < kGloveBase) return KutuItemTipi::Knife;
  if (id < kCapeBase) return KutuItemTipi::Glove;
  if (id < kPlayerEffectBase) return KutuItemTipi::Cape;
  return KutuItemTipi::PlayerEffect;
}

// Index within the kind's catalogue lists.
constexpr int Index(int id) {
  switch (Tip(id)) {
    case KutuItemTipi::Glove: return id - kGloveBase;
    case KutuItemTipi::Cape: return id - kCapeBase;
    case KutuItemTipi::PlayerEffect: return id - kPlayerEffectBase;
    default: return id;
  }
}

// The id of index `index` of a kind; -1 for a coin prize, which has no id.
constexpr int Make(KutuItemTipi tip, int index) {
  switch (tip) {
    case KutuItemTipi::Knife: return index;
    case KutuItemTipi::Glove: return kGloveBase + index;
    case KutuItemTipi::Cape: return kCapeBase + index;
    case KutuItemTipi::PlayerEffect: return kPlayerEffectBase + index;
    default: return -1;
  }
}

}  // namespace itemid

// Case item information: one prize as the case strip and the wheel show it.
struct KutuItemBilgi {
  KutuItemTipi tip = KutuItemTipi::Knife;
  std::string isimBase;  // the line above the name (knife model, "Rare Item", "ZP Coin", ...)
  std::string isim;      // the name
  int id = 0;            // index within the kind; 0 for a coin prize
  int zp = 0;            // coins of a coin prize, else 0
  std::string resim;     // picture name
};

}  // namespace vn
