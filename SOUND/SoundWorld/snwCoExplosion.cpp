/*
 * Plays one sound when the entity explodes. Init binds the properties to the fields, observes them
 * and asks the simulation link to watch the entity; OnExplosion then picks a variant of the label
 * and plays it through the base's PlayOne. Property changes arrive at s_OnProperty, which updates
 * the fields and passes volume and ranges on to the 3D object. Release undoes both registrations
 * before the base forgets the entity.
 */
#include "SOUND/SoundWorld/snwCoExplosion.h"

#include "SOUND/SoundWorld/snwSimuLink.h"
#include "SOUND/SoundWorld/snwSound3DObject.h"
#include "SOUND/SoundWorld/snwSoundManager.h"
#include "WORLD/WorldBase/wbTag.h"
#include "WORLD/WorldBase/wpProperty.h"
#include "WORLD/WorldBase/wpPropertySet.h"

void snwCoExplosion::Init(weEntity* entity, wpPropertySet* props, uint16_t typeId)
{
    if (props)
    {
        // Label is declared but not observed: OnExplosion reads m_label at each play, so a new
        // text counts from the next explosion.
        props->DeclareString("SOUND_EXPLOSION", "Label", &m_label, wpFLAG_KEPT, "label into sound data base");
        props->DeclareF32("SOUND_EXPLOSION", "Range_Min", &m_rangeMin, wpFLAG_KEPT, "minimum range in cm (volume max in this range)");
        props->DeclareF32("SOUND_EXPLOSION", "Range_Max", &m_rangeMax, wpFLAG_KEPT, "maximum range in cm (volume = 0)");
        props->DeclareS8("SOUND_EXPLOSION", "Volume", &m_volume, wpFLAG_KEPT, "configured sound volume (0-100)");
        props->DeclareBool("SOUND_EXPLOSION", "Active", &m_active, wpFLAG_KEPT, "whether sound is active or not");
        for (const char* name : {"Range_Min", "Range_Max", "Volume", "Active"})
            props->AddObserver("SOUND_EXPLOSION", name, &s_OnProperty, this);
    }
    snwCoBase::Init(entity, props, typeId);
    if (snwGetSimuLink().watchExplosion && entity)
        snwGetSimuLink().watchExplosion(entity, this, true);
}

void snwCoExplosion::Release()
{
    // The names must be the ones Init observed, with the same callback and user pointer.
    if (m_props)
        for (const char* name : {"Range_Min", "Range_Max", "Volume", "Active"})
            m_props->RemoveObserver("SOUND_EXPLOSION", name, &s_OnProperty, this);
    // This has to come before snwCoBase::Release, which sets m_entity to null; after it the watch
    // would not be ended.
    if (snwGetSimuLink().watchExplosion && m_entity)
        snwGetSimuLink().watchExplosion(m_entity, this, false);
    snwCoBase::Release();
}

void snwCoExplosion::OnExplosion()
{
    // The open's range is 0 (the priority is fixed anyway); the channel still takes the sound's own
    // minimum range, inside which it plays at full volume.
    if (m_sound)
        PlayOne(snwSoundManager::s_PickVariant(m_label.GetText()).GetText(), 0.0f, true, m_volume, m_rangeMin,
                m_rangeMax);
}

bool snwCoExplosion::s_OnProperty(const kxString*, const kxString* name, const void* proposed, void* user)
{
    auto* self = static_cast<snwCoExplosion*>(user);
    if (!self || !name || !proposed)
        return true;
    if (s_TakeRangeOrVolume(*name, proposed, self->m_rangeMin, self->m_rangeMax, self->m_volume))
    {
        // ranges and volume, shared by every positioned sound
    }
    else if (name->EqualsNoCase("Active"))
    {
        // There is no comparison with the former value: each notice with true plays the sound at
        // once, and each with false stops it.
        self->m_active = *static_cast<const bool*>(proposed);
        if (!self->m_active)
            self->Stop();
        else
            self->OnExplosion();
    }
    // The fields already hold the proposed values here, so sounds that are playing take the new
    // volume and ranges without being reopened.
    if (self->m_sound)
        self->m_sound->ApplyParams(self->m_volume, self->m_rangeMin, self->m_rangeMax);
    return true;
}

bool snwCoExplosion::Serialize(kxStreamIO& stream, uint32_t version)
{
    uint8_t stored = VERSION;
    // The order of the calls is the layout of the block, and the first failure ends the chain.
    // When reading, fields taken before a failure keep their new values.
    if (!wbSerializeTag(stream, wbTAG_BEGIN) || !wbSerializeVersion(stream, VERSION, &stored) ||
        !weComponent::Serialize(stream, version) || !m_label.Serialize(stream) || !Move(stream, m_rangeMin) ||
        !Move(stream, m_rangeMax) || !Move(stream, m_volume))
        return false;
    return wbSerializeTag(stream, wbTAG_END);
}
