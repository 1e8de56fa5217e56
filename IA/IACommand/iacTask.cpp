/*
 * Gives the AI's tasks their common ground: the world taken from the context, the reading of the
 * blocking word and the lookup of an entity by its UID.
 */
#include "IA/IACommand/iacTask.h"

#include "KXLIB/Core/Base/kxMem.h"

#include "IA/IACommand/iacTaskCreationContext.h"
#include "WORLD/WorldBase/wbUIDController.h"
#include "WORLD/WorldEntity/weEntity.h"

#include <new>

void iacTask::Create(const iacTaskCreationContext* context, sbArgList::Reader& /*args*/)
{
    m_world = context ? context->world : nullptr;
}

void iacTask::ReadBlocking(sbArgList::Reader& args)
{
    int32_t blocking = 0;
    if (args.ReadInt(blocking) && blocking == 1)
        SetFlags(sbTASK_BLOCKING);
}

weEntity* iacTask::s_FindEntity(uint32_t uid)
{
    wbUIDController* uids = wbUIDController::s_Get();
    if (!uids || uid == 0)
        return nullptr;
    // An object that is not a weEntity also comes back as null.
    return dynamic_cast<weEntity*>(uids->FindObject(2, uid));
}
