/*
 * Resolves a unique id to an entity, its position component, that component's node and its world
 * position; each step passes a null on, so calls can be chained unchecked.
 */
#include "DISPLAY/DisplayEditor/dedUtils.h"

#include "KXLIB/SceneObject/sgINode.h"
#include "SIMU/SimuBase/sbCoSimplePosition.h"
#include "WORLD/WorldBase/wbUIDController.h"
#include "WORLD/WorldEntity/weComponentType.h"
#include "WORLD/WorldEntity/weEntity.h"

weEntity* dedFindEntity(uint32_t uid)
{
    wbUIDController* uids = wbUIDController::s_Get();
    if (!uids || uid == 0)
        return nullptr;
    // An object of another class under this id also gives null, through the dynamic cast.
    return dynamic_cast<weEntity*>(uids->FindObject(2, uid));
}

sbCoSimplePosition* dedEntityPosition(weEntity* entity)
{
    if (!entity)
        return nullptr;
    weComponent* c = entity->GetComponent(weCOMP_SB_ENTITY_POSITION);
    if (!c)
        c = entity->GetComponent(weCOMP_SB_SIMPLE_POSITION);
    return static_cast<sbCoSimplePosition*>(c);
}

sgINode* dedPositionNode(weEntity* entity)
{
    sbCoSimplePosition* position = dedEntityPosition(entity);
    return position ? position->GetNode() : nullptr;
}

bool dedNodePosition(weEntity* entity, mmPnt3<float>& out)
{
    sgINode* node = dedPositionNode(entity);
    if (!node)
        return false;
    // The output is written only on success; on false it keeps the caller's value.
    node->GetWorldMatrix().GetTranslation(out);
    return true;
}
