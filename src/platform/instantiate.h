#pragma once
// Copies of a designer-made object (a level segment template) at run time: the object, its children
// and their components with every registered designer field.
#include "platform/math.h"

namespace vn {

class GameObject;

// A new, active copy of `original` (which may itself be hidden) at world position `at`, with the
// original's rotation and scale, at the top of the original's scene. Awake, OnEnable and Start run
// for the copy as for a loaded object. References held by copied fields that name an object of the
// copied tree point at the copy's object of that name; others keep pointing where they did.
// Components of types unknown to the scene loader are left out (logged).
GameObject* Instantiate(const GameObject& original, Vec3 at);

}  // namespace vn
