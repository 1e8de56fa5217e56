/*
 * Plays on the actor a sound whose label comes from another entity, the tag owner. Create resolves
 * the label, Start plays it, and the task then runs until something calls Stop.
 */
#include "IA/IACommand/iacTaskSound.h"

#include "SOUND/SoundWorld/snwSound3DObject.h"
#include "WORLD/WorldEntity/weComponentType.h"
#include "WORLD/WorldEntity/weEntity.h"

namespace
{
snwSound3DObject* SoundOf(weEntity* entity)
{
    return entity ? static_cast<snwSound3DObject*>(entity->GetComponent(weCOMP_SNW_SOUND3D_OBJECT)) : nullptr;
}
} // namespace

void iacTaskSound::Create(const iacTaskCreationContext* context, sbArgList::Reader& args)
{
    iacTask::Create(context, args);
    uint32_t actorUID = 0, ownerUID = 0;
    const char* tag = nullptr;
    args.ReadUID(actorUID);
    args.ReadUID(ownerUID);
    args.ReadString(tag);
    ReadBlocking(args);
    m_sound = SoundOf(s_FindEntity(actorUID));
    snwSound3DObject* owner = SoundOf(s_FindEntity(ownerUID));
    // When only the owner is missing, the label stays empty and Start ends the task; without the
    // actor's sound object, Start returns and the task keeps running.
    if (!m_sound || !owner)
        return; // silent, not an error
    m_label = owner->GetLabelForTag(tag);
    if (m_label.IsEmpty())
        m_finished = true;
}

void iacTaskSound::Start()
{
    iacTask::Start();
    if (!m_sound)
        return;
    if (m_label.IsEmpty())
    {
        Stop();
        return;
    }
    m_handle = m_sound->PlaySound(m_label.GetText(), false);
}

void iacTaskSound::Stop()
{
    // This stops the looped sounds of the whole sound object, not just the one started here.
    if (m_sound)
        m_sound->StopLoopedSounds();
    iacTask::Stop();
}
