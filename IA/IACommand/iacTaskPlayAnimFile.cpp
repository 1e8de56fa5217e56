/*
 * Builds the animation descriptor from a file name and flags instead of a tag lookup; starting,
 * counting and stopping are inherited from iacTaskPlayAnim.
 */
#include "IA/IACommand/iacTaskPlayAnimFile.h"

#include "KXLIB/Core/kxPath.h"
#include "SIMU/SimuAnim/sanCoAnimPlayer.h"
#include "WORLD/WorldEntity/weComponentType.h"
#include "WORLD/WorldEntity/weEntity.h"

void iacTaskPlayAnimFile::Create(const iacTaskCreationContext* context, sbArgList::Reader& args)
{
    iacTask::Create(context, args);
    uint32_t actorUID = 0;
    const char* file = nullptr;
    int32_t loop = 0, hold = 0, rootMotion = 0, cancel = 0;
    args.ReadUID(actorUID);
    args.ReadString(file);
    args.ReadInt(loop);
    args.ReadInt(hold);
    args.ReadInt(rootMotion);
    args.ReadInt(cancel);
    ReadBlocking(args);
    m_cancel = cancel != 0;
    weEntity* actor = s_FindEntity(actorUID);
    m_player = actor ? static_cast<sanCoAnimPlayer*>(actor->GetComponent(weCOMP_SAN_ANIM_PLAYER)) : nullptr;
    const kxString name(file ? file : "");
    kxString path("Data/Gfx/Anim/");
    path.Append(name);
    path += ".anim";
    if (args.HasFailed() || !m_player || name.IsEmpty() || !kxFileExists(path, true))
    {
        SetError(ERROR_FAILED, "iacTaskPlayAnim::Create - failed");
        return;
    }
    // Must not be empty: the inherited Start and Process stop at once on an empty tag.
    m_descriptor.tag = "UNKNOW";
    m_descriptor.file = name;
    // Loop and hold together give 3; the loop bit is the one Play reads to count no end.
    m_descriptor.flags = (loop ? 2u : 0u) | (hold ? 1u : 0u);
    m_descriptor.rootMotion = rootMotion != 0 ? 1 : 0;
}
