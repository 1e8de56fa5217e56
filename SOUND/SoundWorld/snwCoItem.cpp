/*
 * Plays an item's destruction and door sounds on the 3D sound object of its entity. Init binds the
 * SOUND properties and has the simulation link watch the entity; after that the link calls
 * OnDamageStep and OnDoorAction, while property changes arrive in s_OnProperty. None of these
 * starts a sound while m_sound is null. Release takes back both registrations and must run before
 * the component goes away, because they hold its address.
 */
#include "SOUND/SoundWorld/snwCoItem.h"

#include "SIMU/SimuBase/sbHooks.h"
#include "SOUND/SoundWorld/snwCoExplosion.h"
#include "SOUND/SoundWorld/snwSimuLink.h"
#include "SOUND/SoundWorld/snwSound3DObject.h"
#include "SOUND/SoundWorld/snwSoundManager.h"
#include "WORLD/WorldBase/wbTag.h"
#include "WORLD/WorldBase/wpProperty.h"
#include "WORLD/WorldBase/wpPropertySet.h"
#include "WORLD/WorldEntity/weComponentType.h"
#include "WORLD/WorldEntity/weEntity.h"

void snwCoItem::Init(weEntity* entity, wpPropertySet* props, uint16_t typeId)
{
    if (props)
    {
        props->DeclareString("SOUND", "Label", &m_label, wpFLAG_KEPT, "label (database entry) of destruction sound");
        props->DeclareF32("SOUND", "Range_Min", &m_rangeMin, wpFLAG_KEPT, "Range min of destruction sound in cm (volume = max)");
        props->DeclareF32("SOUND", "Range_Max", &m_rangeMax, wpFLAG_KEPT, "Range max of destruction sound in cm (volume = 0)");
        props->DeclareS8("SOUND", "Volume", &m_volume, wpFLAG_KEPT, "volume of destruction sound");
        props->DeclareBool("SOUND", "Active", &m_active, wpFLAG_KEPT, "Destruction sound activity");
        // Label has no observer and no case in s_OnProperty: m_label is read afresh at each play,
        // so a sound already playing is left as it is.
        for (const char* name : {"Range_Min", "Range_Max", "Volume", "Active"})
            props->AddObserver("SOUND", name, &s_OnProperty, this);
    }
    snwCoBase::Init(entity, props, typeId);
    m_explosion = entity ? dynamic_cast<snwCoExplosion*>(entity->GetComponent(weCOMP_SNW_EXPLOSION)) : nullptr;
    if (snwGetSimuLink().watchItem && entity)
        snwGetSimuLink().watchItem(entity, this, true);
}

void snwCoItem::Release()
{
    // The names, callback and user pointer must match those given in Init, or a registration would
    // stay behind.
    if (m_props)
        for (const char* name : {"Range_Min", "Range_Max", "Volume", "Active"})
            m_props->RemoveObserver("SOUND", name, &s_OnProperty, this);
    if (snwGetSimuLink().watchItem && m_entity)
        snwGetSimuLink().watchItem(m_entity, this, false);
    m_explosion = nullptr;
    snwCoBase::Release();
}

void snwCoItem::Update()
{
    // The flag is cleared after the restart, so one restore leads to one restart and not to one
    // per call.
    if (m_sound && m_sound->IsRestored())
    {
        m_sound->RestartSounds();
        m_sound->SetRestored(false);
    }
}

void snwCoItem::OnDamageStep(bool stepChanged)
{
    // A variant is picked anew from m_label at each new step. Calls that report no new step are
    // ignored, and m_active plays no part here.
    if (stepChanged && m_sound)
        PlayOne(snwSoundManager::s_PickVariant(m_label.GetText()).GetText(), m_rangeMin, false, m_volume, m_rangeMin,
                m_rangeMax);
}

void snwCoItem::OnDoorAction()
{
    // Without a 3D object the unit feedback is skipped too, not just the sound.
    if (!m_sound)
        return;
    snwSoundDscr backdraft;
    backdraft.tag = "BACKDRAFT";
    backdraft.label = snwSoundManager::s_PickVariant("BACKDRAFT");
    m_sound->PlaySound(backdraft, true);
    sbHookUnitFeedback(BACKDRAFT_FEEDBACK);
}

bool snwCoItem::s_OnProperty(const kxString*, const kxString* name, const void* proposed, void* user)
{
    auto* self = static_cast<snwCoItem*>(user);
    if (!self || !name || !proposed)
        return true;
    if (s_TakeRangeOrVolume(*name, proposed, self->m_rangeMin, self->m_rangeMax, self->m_volume))
    {
        // ranges and volume, shared by every positioned sound
    }
    else if (name->EqualsNoCase("Active"))
    {
        // The member is written before PlayOne and ApplyParams run, as both work from the members
        // and not from the proposed value.
        self->m_active = *static_cast<const bool*>(proposed);
        if (!self->m_active)
            self->Stop();
        else if (self->m_sound)
            self->PlayOne(self->m_label.GetText(), self->m_rangeMin, false, self->m_volume, self->m_rangeMin,
                          self->m_rangeMax);
    }
    if (self->m_sound)
        self->m_sound->ApplyParams(self->m_volume, self->m_rangeMin, self->m_rangeMax);
    return true;
}

bool snwCoItem::Serialize(kxStreamIO& stream, uint32_t version)
{
    uint8_t stored = VERSION;
    if (!wbSerializeTag(stream, wbTAG_BEGIN) || !wbSerializeVersion(stream, VERSION, &stored) ||
        !weComponent::Serialize(stream, version))
        return false;
    // A block of version 0 ends here, so label, ranges and volume keep their present values. The
    // order of the calls is the order in the stream. The active flag is not part of the block.
    if (stored != 0 && (!m_label.Serialize(stream) || !Move(stream, m_rangeMin) || !Move(stream, m_rangeMax) ||
                        !Move(stream, m_volume)))
        return false;
    return wbSerializeTag(stream, wbTAG_END);
}
