/*
 * Finds the entity's position component in Create and switches its scene node's visibility once in
 * Start, so no per-step work is needed.
 */
#include "IA/IACommand/iacTaskHide.h"

#include "KXLIB/SceneObject/sgGraphic.h"
#include "SIMU/SimuBase/sbCoSimplePosition.h"
#include "WORLD/WorldEntity/weComponentType.h"
#include "WORLD/WorldEntity/weEntity.h"

void iacTaskHide::Create(const iacTaskCreationContext* context, sbArgList::Reader& args)
{
    iacTask::Create(context, args);
    uint32_t uid = 0;
    int32_t hide = 0;
    args.ReadUID(uid);
    args.ReadInt(hide);
    ReadBlocking(args);
    // 256 has a zero low byte and shows; 257 hides.
    m_hide = (hide & 0xFF) != 0;
    weEntity* entity = s_FindEntity(uid);
    m_position = entity ? static_cast<sbCoSimplePosition*>(entity->GetComponent(weCOMP_SB_ENTITY_POSITION)) : nullptr;
    if (args.HasFailed() || !m_position)
        SetError(ERROR_FAILED, "iacTaskHide::Create - failed");
}

void iacTaskHide::Start()
{
    iacTask::Start();
    sgINode* node = m_position ? m_position->GetNode() : nullptr;
    // The kind test makes the static_cast below valid; another kind of node is left as it is.
    if (node && node->IsKindOf(sgCLASS_GRAPHIC))
    {
        auto* graphic = static_cast<sgGraphic*>(node);
        if (m_hide)
            graphic->Hide();
        else
            graphic->Show();
    }
    // Reached without a graphic node too, so the task ends either way.
    Stop();
}
