#pragma once
// The property set used as a configuration object: every entity holds one as its property set, and
// the mission settings keep their configuration in one. It behaves as a plain property set.
#include "WORLD/WorldBase/wpPropertySet.h"

class weConfig : public wpPropertySet
{
public:
    weConfig();
    ~weConfig() override;
};
