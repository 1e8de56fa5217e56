#pragma once
// Buildings whose walls reflect: the building family with a reflection cube masked by the specular
// map in place of the dirt layer.
#include "KXLIB/Graph3D/Shader/Game/shdVN2Building.h"
#include "KXLIB/Core/kxHeapShared.h"
#include "KXLIB/Graph3D/LowLevel/mgHeaps.h"

class shdVN2ReflectionBuilding : public shdVN2Building
{
public:
    explicit shdVN2ReflectionBuilding(const dispStateSet* defaults = nullptr) : shdVN2Building(defaults, true) {}
    std::shared_ptr<shdShader> CreateInstance() const override
    {
        return kxMakeHeapShared<shdVN2ReflectionBuilding>(mgHEAP_GRAPH, m_defaults);
    }
    const std::shared_ptr<mgTextureDx>& GetReflectionCube() const { return m_reflectionCube; }
};
