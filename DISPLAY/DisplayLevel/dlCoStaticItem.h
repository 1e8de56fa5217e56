#pragma once
// The display component (type 0xB072) of a static item of the level's buildings: it marks the entity
// as a static item of the building display and has no data of its own.
#include "WORLD/WorldEntity/weComponent.h"

class dlCoStaticItem : public weComponent
{
public:
    static constexpr uint8_t VERSION = 0; // block version written

    bool Setup(weEntity* entity, wpPropertySet* props); // Init with 0xB072; true
    // The component block, then BEGIN, version 0, END. False when the stream ended before the block did.
    [[nodiscard]] bool Serialize(kxStreamIO& stream, uint32_t version) override;
};
