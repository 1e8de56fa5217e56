/*
 * Registers with an actor's animation player a transform to be applied at a given frame, then
 * ends. The task does not wait for that frame: the player carries the transform out later.
 */
#include "IA/IACommand/iacTaskTransfoAtFrame.h"

#include "SIMU/SimuAnim/sanCoAnimPlayer.h"
#include "WORLD/WorldEntity/weComponentType.h"
#include "WORLD/WorldEntity/weEntity.h"

void iacTaskTransfoAtFrame::Create(const iacTaskCreationContext* context, sbArgList::Reader& args)
{
    iacTask::Create(context, args);
    uint32_t uid = 0;
    const char* reference = nullptr;
    args.ReadUID(uid);
    args.ReadInt(m_frame);
    args.ReadMatrix(m_transform);
    args.ReadString(reference);
    ReadBlocking(args);
    // Keeps a null reference apart from an empty one, because Start must pass null on for the
    // player to use its default.
    m_hasReference = reference != nullptr;
    m_reference = reference ? reference : "";
    weEntity* actor = s_FindEntity(uid);
    if (args.HasFailed() || !actor)
    {
        SetError(ERROR_FAILED, "Invalid actor");
        return;
    }
    m_player = static_cast<sanCoAnimPlayer*>(actor->GetComponent(weCOMP_SAN_ANIM_PLAYER));
    if (!m_player)
        SetError(ERROR_FAILED, "Actor has no animation component");
}

void iacTaskTransfoAtFrame::Start()
{
    iacTask::Start();
    if (m_player)
        m_player->SetTransformAtFrame(m_frame, m_transform, m_hasReference ? m_reference.GetText() : nullptr);
    Stop();
}
