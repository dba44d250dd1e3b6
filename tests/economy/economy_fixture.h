#pragma once
// Shared by the economy tests: each case runs on a fresh in-memory store, with a small catalogue of
// its own handed to InventoryHelpers, and puts the process-wide catalogue state back afterwards.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "economy/inventory_helpers.h"
#include "economy/item_bilgi.h"
#include "persistence/cached_prefs.h"
#include "platform/prefs_store.h"

namespace vn::testing {

class EconomyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    store = std::make_shared<MemoryPrefStore>();
    CachedPrefs::UseStore(store);
    savedFile = ItemCatalogue::File();
  }
  void TearDown() override {
    InventoryHelpers::ItemBilgi = nullptr;
    CachedPrefs::UseStore(std::make_shared<MemoryPrefStore>());
    ItemCatalogue::SetFile(savedFile);
  }

  // Hands over a catalogue with just these prices (names follow the prices, lists stay parallel).
  ItemBilgi& UseCatalogue(std::vector<int> knives, std::vector<int> gloves, std::vector<int> capes = {0},
                          std::vector<int> effects = {0}) {
    catalogue = std::make_shared<ItemBilgi>();
    catalogue->Fiyatlar = std::move(knives);
    catalogue->FiyatlarEldiven = std::move(gloves);
    catalogue->FiyatlarCape = std::move(capes);
    catalogue->FiyatlarPlayerEffect = std::move(effects);
    for (size_t i = 0; i < catalogue->Fiyatlar.size(); ++i) {
      catalogue->Isimler.push_back("Knife " + std::to_string(i));
      catalogue->IsimlerBase.push_back("Test Knife");
    }
    catalogue->IsimlerBaseTekil = {"Test Knife"};
    InventoryHelpers::ItemBilgi = catalogue.get();
    return *catalogue;
  }

  // The stored inventory text, read from the store itself.
  std::string StoredText() { return store->GetString("inventory"); }
  // Puts a text in the store as a backup restore would, behind the cache's back.
  void StoreText(const std::string& text) {
    store->SetString("inventory", text);
    CachedPrefs::UseStore(store);  // forget what the cache held
  }

  std::shared_ptr<MemoryPrefStore> store;
  std::shared_ptr<ItemBilgi> catalogue;
  std::filesystem::path savedFile;
};

}  // namespace vn::testing
