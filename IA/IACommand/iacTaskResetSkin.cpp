/*
 * Resets an actor's skeleton through its animation player, then ends within Start. Create looks
 * the player up once and keeps the pointer; Start uses it, and does nothing but end when there is
 * none.
 */
#include "IA/IACommand/iacTaskResetSkin.h"

#include "SIMU/SimuAnim/sanCoAnimPlayer.h"
#include "WORLD/WorldEntity/weComponentType.h"
#include "WORLD/WorldEntity/weEntity.h"

void iacTaskResetSkin::Create(const iacTaskCreationContext* context, sbArgList::Reader& args)
{
    iacTask::Create(context, args);
    uint32_t uid = 0;
    const char* file = nullptr;
    args.ReadUID(uid);
    args.ReadString(file);
    ReadBlocking(args);
    // The string member cannot tell null from empty, so this flag records it and lets Start pass
    // null on to ResetSkin.
    m_hasFile = file != nullptr;
    m_file = file ? file : "";
    weEntity* actor = s_FindEntity(uid);
    if (args.HasFailed() || !actor)
    {
        SetError(ERROR_FAILED, "Invalid actor");
        return;
    }
    m_player = static_cast<sanCoAnimPlayer*>(actor->GetComponent(weCOMP_SAN_ANIM_PLAYER));
    if (!m_player)
        SetError(ERROR_FAILED, "No animation component");
}

void iacTaskResetSkin::Start()
{
    iacTask::Start();
    if (m_player)
    {
        m_player->ResetSkin(m_hasFile ? m_file.GetText() : nullptr);
        if (!m_file.IsEmpty())
        {
            sanSAnimDscr descriptor;
            descriptor.file = m_file;
            // The order matters: the queue is emptied so that this animation starts, it is rewound
            // to its start before being dropped, and the last clear leaves nothing queued.
            m_player->ClearQueue();
            m_player->PlayAnim(descriptor, 0.0f);
            m_player->JumpToStart();
            m_player->DropCurrent();
            m_player->ClearQueue();
        }
    }
    Stop();
}
