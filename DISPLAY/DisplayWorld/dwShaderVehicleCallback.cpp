/*
 * Tells units from scenery by the type of the entity behind a mesh's owner data, and looks into
 * the item component only when the type alone does not decide.
 */
#include "DISPLAY/DisplayWorld/dwShaderVehicleCallback.h"

#include "SIMU/SimuActor/sacCoItem.h"
#include "WORLD/WorldEntity/weComponentType.h"
#include "WORLD/WorldEntity/weEntity.h"
#include "WORLD/WorldEntity/weEntityType.h"

#include <cstdint>

bool dwShaderVehicleCallback::IsUnit(void* ownerUserData)
{
    // Small values are words, not entities.
    if (reinterpret_cast<uintptr_t>(ownerUserData) < 4096)
        return false;
    const auto* entity = static_cast<const weEntity*>(ownerUserData);
    switch (entity->GetType())
    {
    case sbENTITY_FIREMAN:
    case sbENTITY_FIREVEHICLE:
    case sbENTITY_CIVIL:
        return true;
    case sbENTITY_ITEM:
        // An item entity without an item component counts as scenery.
        if (const auto* item = static_cast<const sacCoItem*>(entity->GetComponent(weCOMP_SAC_ITEM)))
            return item->GetItemType() == sacCoItem::TYPE_DOOR || item->GetItemType() == sacCoItem::TYPE_WINDOW;
        return false;
    default:
        return false;
    }
}
