#pragma once
// The map catalogue: names (and pictures) of the Casual and Surf maps, in menu order. The names are
// also the maps' names on the game servers, so they are designer data kept in one document,
// data/harita_bilgi.json, that the menu's component and every menu-less caller read alike.
//
// Document: { "Isimler": ["..."], "IsimlerSurf": ["..."],
//             "Resimler": ["..."], "ResimlerSurf": ["..."] }   (pictures optional)
// A name must be non-empty, unique in its list, free of "-" (the separator of server map names) and
// not "Random" (the server name of a map still to be drawn).
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/object.h"

namespace vn {

class ComponentRegistry;

class HaritaBilgi : public Component {
 public:
  // Display and server names of the Casual maps; GameState::mapIdx indexes it. (The designers'
  // name is Isımler, with a dotless i.)
  std::vector<std::string> Isimler;
  // Picture asset names of the Casual maps, same order; a map without one gets no menu tile.
  std::vector<std::string> Resimler;
  // Names of the Surf-mode maps.
  std::vector<std::string> IsimlerSurf;
  std::vector<std::string> ResimlerSurf;
  // The Surf-mode map roots in the surf scene.
  std::vector<Ref<GameObject>> SurfHaritalar;

  // Arrays the scene left empty are taken from the catalogue document.
  void Awake() override;

  // The catalogue in use: the menu's component while it is alive (GameState::haritaBilgi), else
  // the catalogue document, read once on first use.
  static const HaritaBilgi& Active();
  // The catalogue document, read once on first use. A document that cannot be read or fails the
  // checks above is logged and gives empty lists.
  static const HaritaBilgi& Catalogue();

  // Reads a catalogue document into `out`; false with a reason when it is unusable.
  static bool Load(const std::filesystem::path& file, HaritaBilgi& out, std::string& error);
  static bool LoadFromText(std::string_view text, HaritaBilgi& out, std::string& error);
  // Where Catalogue() reads from (tools with another data folder). Re-reads on the next use.
  static void SetCatalogueFile(std::filesystem::path file);
  static std::filesystem::path CatalogueFile();
};

// The server map name of a Casual or Surf map that is still to be drawn at random (index -1).
inline constexpr std::string_view kRandomMapIsim = "Random";

// Registers the state layer's component types (HaritaBilgi) with the scene loader. Idempotent.
void RegisterStateComponents(ComponentRegistry& r);

}  // namespace vn
