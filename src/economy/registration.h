#pragma once
// Registration of the economy's scene components with the scene loader.
namespace vn {
class ComponentRegistry;
// The item catalogue (ItemBilgi) and the cape materials (ItemBilgiCapeMaterials).
void RegisterEconomyComponents(ComponentRegistry& r);
}  // namespace vn
