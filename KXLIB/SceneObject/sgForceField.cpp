#include "KXLIB/SceneObject/sgForceField.h"

#include "KXLIB/Graph3D/Particle/sysForceMdl.h"

sgForceField::sgForceField() = default;
sgForceField::~sgForceField() = default;
