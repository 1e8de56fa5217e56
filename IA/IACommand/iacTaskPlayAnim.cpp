/*
 * Plays a tagged animation on the actor's player and measures its length in simulation steps, not
 * by asking the player whether it has ended. Create looks the tag up in the owner's table, Start
 * plays it at once or after a delay, and Process counts m_remaining down to the Stop. m_request
 * ties the task to its own animation, so that stopping leaves a later one alone.
 */
#include "IA/IACommand/iacTaskPlayAnim.h"

#include "KXLIB/Core/kxStreamIO.h"

#include "GRAPHIC/GraphicElement/geMotionManager.h"
#include "KXLIB/Core/kxPath.h"
#include "KXLIB/Motion/motActorMotionBank.h"
#include "SIMU/SimuAnim/sanCoAnimPlayer.h"
#include "WORLD/WorldEntity/weComponentType.h"
#include "WORLD/WorldEntity/weEntity.h"

namespace
{
sanCoAnimPlayer* PlayerOf(weEntity* entity)
{
    return entity ? static_cast<sanCoAnimPlayer*>(entity->GetComponent(weCOMP_SAN_ANIM_PLAYER)) : nullptr;
}
} // namespace

void iacTaskPlayAnim::Create(const iacTaskCreationContext* context, sbArgList::Reader& args)
{
    iacTask::Create(context, args);
    uint32_t actorUID = 0, ownerUID = 0;
    const char* tag = nullptr;
    int32_t cancel = 0;
    args.ReadUID(actorUID);
    args.ReadUID(ownerUID);
    args.ReadString(tag);
    args.ReadInt(cancel);
    ReadBlocking(args);
    m_cancel = cancel != 0;
    m_player = PlayerOf(s_FindEntity(actorUID));
    sanCoAnimPlayer* owner = ownerUID == actorUID ? m_player : PlayerOf(s_FindEntity(ownerUID));
    // Tested once after the reads, so one check covers a bad argument anywhere in the list.
    if (args.HasFailed() || !m_player || !owner)
    {
        SetError(ERROR_FAILED, "iacTaskPlayAnim::Create - failed");
        return;
    }
    owner->FindAnimTag(tag, m_descriptor);
    if (m_descriptor.tag.IsEmpty())
        m_finished = true; // the owner has no such tag: nothing to play
}

void iacTaskPlayAnim::Start()
{
    iacTask::Start();
    if (!m_player)
    {
        SetError(ERROR_FAILED, "iacTaskPlayAnim::Start - failed");
        Stop();
        return;
    }
    if (m_descriptor.tag.IsEmpty())
    {
        Stop();
        return;
    }
    m_delayLeft = m_startDelay;
    if (m_delayLeft == 0)
        Play();
}

void iacTaskPlayAnim::Play()
{
    // Bit 2 marks a looping animation; -1 matches neither count test in Process, so the task runs
    // until it is stopped from elsewhere.
    if (m_descriptor.flags & 2)
        m_remaining = -1;
    else
    {
        kxString path;
        sanCoAnimPlayer::s_MakeAnimPath(path, m_descriptor.file);
        motActorMotionBank& bank = geMotionManager::GetMotionBank();
        std::shared_ptr<motActorMotion> motion = bank.Find(path);
        // The bank is asked to load the motion only when the file exists.
        if (!motion && kxFileExists(path, true))
            motion = bank.Get(path);
        if (motion)
        {
            // Float arithmetic throughout: a 1000 ms motion at 0.1 s steps is exactly 10 steps.
            const float durationMs = motion->GetEndFrame() * 1000.0f / 30.0f;
            const float stepMs = s_stepLength * 1000.0f;
            // 60 end frames last 2000 ms; at 0.04 s steps that is 50 + 1 = 51, and the 51st
            // Process after Play stops the task.
            m_remaining = static_cast<int32_t>(durationMs / stepMs) + 1;
        }
        else
            m_remaining = 1;
    }
    // Has to precede PlayDescriptor, or it would cancel the animation just asked for.
    if (m_cancel)
        m_player->CancelAnim();
    m_request = m_player->PlayDescriptor(m_descriptor);
}

void iacTaskPlayAnim::Process(const cglSFrameInfo* /*step*/)
{
    if (!m_player)
    {
        SetError(ERROR_FAILED, "iacTaskPlayAnim::Process - failed");
        Stop();
        return;
    }
    if (m_descriptor.tag.IsEmpty())
    {
        Stop();
        return;
    }
    if (m_delayLeft > 0)
    {
        // With a delay of 3 the third Process plays the animation and returns, so the countdown
        // starts in the fourth.
        if (--m_delayLeft == 0)
            Play();
        return;
    }
    if (m_remaining == 1)
    {
        Stop();
        return;
    }
    if (m_remaining > 1)
        --m_remaining;
}

void iacTaskPlayAnim::Stop()
{
    if (m_player && m_request != 0 && m_player->GetCurrentRequest() == m_request)
        m_player->CancelAnim();
    // A second Stop then finds no request and cancels nothing.
    m_request = 0;
    iacTask::Stop();
}

bool iacTaskPlayAnim::SerializeOwnState(kxStreamIO& stream)
{
    return stream.Move(m_remaining) && stream.Move(m_request) && stream.MoveBool(m_cancel);
}
