/*
 * Captures a light's name and owner UID at construction, so the choice can still be written once
 * the light pointer is null.
 */
#include "DISPLAY/DisplayLevel/dlEditLight.h"

#include "KXLIB/SceneObject/sgINode.h"
#include "WORLD/WorldEntity/weEntity.h"

dlEditLight::dlEditLight(sgINode* node, uint32_t k)
    : kind(k)
    , light(node)
{
    if (!node)
        return;
    name = node->GetName();
    const uintptr_t user = node->GetUserData();
    if (user >= sgUSER_DATA_ENTITY_MIN)
        ownerUID = reinterpret_cast<weEntity*>(user)->GetUID();
}
