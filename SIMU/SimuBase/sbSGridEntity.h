#pragma once
// The record an entity position hands to the grid manager when the entity enters, leaves or moves:
// the old and new poses and rectangle sizes, the occupation type, the entity (by unique id; the
// grid manager resolves the pointer when it is null) and the footprints to erase and to paint.
#include "SIMU/SimuBase/sbFootprintCell.h"
#include "SIMU/SimuBase/sbSPosition.h"

#include <cstdint>

class sgINode;
class weEntity;

struct sbSGridEntity
{
    sbSPosition oldPose;
    sbSPosition newPose;
    uint16_t oldSizeX = 0, oldSizeY = 0; // cells
    uint16_t newSizeX = 0, newSizeY = 0;
    uint32_t occupationType = 8; // 7 while the entity is a ghost
    uint32_t uid = 0;
    weEntity* entity = nullptr;               // null: looked up by uid
    const sbFootprint* cellsToErase = nullptr; // null: the entity's own footprint
    const sbFootprint* cellsToPaint = nullptr; // null: the entity's own footprint
    // The scene node of the entity's position (null: looked up on the entity). The position names it
    // itself: while the entity destroys its components it no longer lists them.
    sgINode* node = nullptr;
};
