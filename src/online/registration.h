#pragma once
// Registration of the online components of a level with the scene loader.
namespace vn {
class ComponentRegistry;
// The level's connection, session, position timer, remote avatars and numbered-room joiner.
void RegisterOnlineComponents(ComponentRegistry& r);
}  // namespace vn
