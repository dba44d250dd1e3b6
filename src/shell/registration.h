#pragma once
// Registration of the shell's components (remote settings, update check) with the scene loader.
namespace vn {
class ComponentRegistry;
void RegisterShellComponents(ComponentRegistry& r);
}  // namespace vn
