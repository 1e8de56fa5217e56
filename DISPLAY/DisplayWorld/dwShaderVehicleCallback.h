#pragma once
// The display's answer to the vehicle shader: whether the entity owning a mesh is a unit (drawn with
// the units' passes and ghost) or a piece of the scenery. The display manager registers one.
#include "KXLIB/Graph3D/Shader/Game/shdVN2Vehicle.h"

class dwShaderVehicleCallback : public shdVN2VehicleCallback
{
public:
    // ownerUserData is the owning entity (a weEntity). True for firemen, fire vehicles and
    // civilians, and for items that are doors or windows; false for null or a value below 4096.
    bool IsUnit(void* ownerUserData) override;
};
