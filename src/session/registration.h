#pragma once
// Registration of the level-run components with the scene loader.
namespace vn {
class ComponentRegistry;
// Run timer, score keeper and rank picture, with the Image widget their documents use.
void RegisterSessionComponents(ComponentRegistry& r);
}  // namespace vn
