#pragma once
// Registration of the player-movement components with the scene loader, one function per area.
namespace vn {
class ComponentRegistry;
void RegisterMovementComponents(ComponentRegistry& r);     // controller and input record
void RegisterInputComponents(ComponentRegistry& r);        // input manager, control schemes, tap buttons
void RegisterViewComponents(ComponentRegistry& r);         // cameras, head bob, level physics and ground checks
void RegisterLevelObjectComponents(ComponentRegistry& r);  // teleporters, traps, portals, generators...
void RegisterAudioComponents(ComponentRegistry& r);        // player, ambient and menu audio
}  // namespace vn
