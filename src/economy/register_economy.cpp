/*
 * Registers the two catalogue components and their fields by name with the component registry. The
 * names are made from the member names, so they match the keys of the JSON document.
 */
#include "economy/item_bilgi.h"
#include "economy/registration.h"
#include "platform/registry.h"

namespace vn {

// A new catalogue field needs a line here as well as a VN_READ line in LoadFromText, and a list
// also belongs in Blank().
void RegisterEconomyComponents(ComponentRegistry& r) {
  // The fields live in the catalogue's plain base, so each is reached through an accessor.
#define VN_FIELD(name) .Field(#name, [](ItemBilgi& b) -> auto& { return b.name; })
  r.Register<ItemBilgi>("ItemBilgi")
      VN_FIELD(IsimlerBaseTekil)
      VN_FIELD(IsimlerBase)
      VN_FIELD(Isimler)
      VN_FIELD(IsimlerEldiven)
      VN_FIELD(IsimlerCape)
      VN_FIELD(IsimlerPlayerEffect)
      VN_FIELD(Fiyatlar)
      VN_FIELD(FiyatlarEldiven)
      VN_FIELD(FiyatlarCape)
      VN_FIELD(FiyatlarPlayerEffect)
      VN_FIELD(Materials)
      VN_FIELD(MaterialsSap)
      VN_FIELD(MaterialsSpinnerEk)
      VN_FIELD(MaterialPathEldivenler)
      VN_FIELD(Resimler)
      VN_FIELD(ResimlerGlove)
      VN_FIELD(ResimlerCape)
      VN_FIELD(ResimlerPlayerEffect)
      VN_FIELD(Kuru1Olasilik)
      VN_FIELD(KutuEldivenOlasiliklar)
      VN_FIELD(KutuSpinnerOlasiliklar)
      VN_FIELD(KutuZpler)
      VN_FIELD(KutuZpOlasilik)
      VN_FIELD(KutuZpResimler)
      VN_FIELD(KutuRareResim)
      VN_FIELD(KutuBicakOlasilik)
      VN_FIELD(KutuEldivenOlasilik)
      VN_FIELD(KutuSpinnerOlasilik)
      VN_FIELD(KutuFiyatBicak)
      VN_FIELD(KutuFiyatEldiven)
      VN_FIELD(KutuFiyatSpinner);
#undef VN_FIELD
  // This list is declared in the component itself, so a plain member pointer is enough and no
  // accessor is needed.
  r.Register<ItemBilgiCapeMaterials>("ItemBilgiCapeMaterials")
      .Field("MaterialsCape", &ItemBilgiCapeMaterials::MaterialsCape);
}

}  // namespace vn
