#pragma once
// Pictures of the catalogue's items, drawn from the catalogue itself (data/items.json): the knife
// or spinner model gives the silhouette, the skin's name its colours, so a new entry gets a picture
// by running the tool again.
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "art.h"

namespace sprites {

// Appends the item pictures the catalogue names; false with the reason in `error` when the
// catalogue lacks a list the pictures are drawn from.
bool AddItemSprites(const nlohmann::json& catalogue, std::vector<Sprite>& out, std::string& error);

}  // namespace sprites
