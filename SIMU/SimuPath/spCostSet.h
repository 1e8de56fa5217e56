#pragma once
// The costs of one move mode of a path component: one entry per terrain layer (a cell flag and the
// multiplier of a step out of a cell that carries it), the entries whose cost forbids the layer, and
// the component's strap costs (one per strap kind bit).
#include "KXLIB/Core/kxVector.h"

#include <cstdint>

struct spCost
{
    uint32_t layer = 0; // cell flag
    float cost = 0.0f;
};

struct spCostSet
{
    static constexpr float FORBIDDEN = 999999.0f; // a layer of this cost is never entered
    static constexpr float CLASS_FORBIDDEN = -1.0f; // how class data writes it

    // Turns every cost of -1 into FORBIDDEN and lists the entries of cost FORBIDDEN.
    void RefreshForbidden();
    // Layer flags of the forbidden entries, or-ed together.
    uint32_t GetForbiddenLayers() const;
    // The cost of the entry of that layer flag; 0 when there is none.
    float GetLayerCost(uint32_t layer) const;

    kxVector<spCost> costs;            // reserved for 10 entries: properties point into it
    kxVector<const spCost*> forbidden; // entries of cost FORBIDDEN
    const float* strapCosts = nullptr; // the component's six strap costs
};
