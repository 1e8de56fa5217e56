/*
 * Keeps one labelled sound playing at an entity for as long as it is active. The properties, the
 * stream and SetActive all change the same members; OnAdded then starts the sound if m_active is
 * already set, and later changes go through SetActive or s_OnProperty. Whenever the minimum range
 * may have changed, the shape size is derived from it again. Release must undo the observers added
 * in Init, since they hold a pointer to this component.
 */
#include "SOUND/SoundWorld/snwCoStaticSound.h"

#include "KXLIB/Graph3D/LowLevel/mgColor.h"
#include "KXLIB/Graph3D/LowLevel/mgDraw3D.h"
#include "KXLIB/Graph3D/LowLevel/mgEngineDx.h"
#include "SOUND/SoundWorld/snwSound3DObject.h"
#include "WORLD/WorldBase/wbTag.h"
#include "WORLD/WorldBase/wpProperty.h"
#include "WORLD/WorldBase/wpPropertySet.h"

namespace
{
// Init and Release both walk this one list, so each observer added is also removed. A name added
// here needs a case in s_OnProperty to have an effect of its own.
const char* const kObserved[] = {"Label", "Range_Min", "Range_Max", "Volume", "Active"};
}

void snwCoStaticSound::Init(weEntity* entity, wpPropertySet* props, uint16_t typeId)
{
    if (props)
    {
        props->DeclareString("SOUND", "Label", &m_label, wpFLAG_KEPT, "");
        props->DeclareF32("SOUND", "Range_Min", &m_rangeMin, wpFLAG_KEPT, "");
        props->DeclareF32("SOUND", "Range_Max", &m_rangeMax, wpFLAG_KEPT, "");
        props->DeclareS8("SOUND", "Volume", &m_volume, wpFLAG_KEPT, "");
        props->DeclareBool("SOUND", "Active", &m_active, wpFLAG_KEPT, "");
        for (const char* name : kObserved)
            props->AddObserver("SOUND", name, &s_OnProperty, this);
    }
    snwCoBase::Init(entity, props, typeId);
    // The shape size is twice the minimum range: the default of 500 gives 1000.
    SetShapeSize(m_rangeMin * 2.0f);
}

void snwCoStaticSound::Release()
{
    if (m_props)
        for (const char* name : kObserved)
            m_props->RemoveObserver("SOUND", name, &s_OnProperty, this);
    snwCoBase::Release();
}

void snwCoStaticSound::OnAdded()
{
    if (m_sound)
        m_sound->ApplyParams(m_volume, m_rangeMin, m_rangeMax);
    // Play is called directly because SetActive(true) would return at once when m_active is
    // already true, and the sound would never start.
    if (m_active)
        Play();
}

void snwCoStaticSound::Play()
{
    PlayOne(m_label.GetText(), m_rangeMin, false, m_volume, m_rangeMin, m_rangeMax);
}

void snwCoStaticSound::SetActive(bool active)
{
    // Repeating the current state does nothing, so a second SetActive(true) does not restart a
    // sound that is already running.
    if (active == m_active)
        return;
    m_active = active;
    if (!active)
        Stop();
    else
        Play();
}

void snwCoStaticSound::Update()
{
    if (m_sound && m_sound->IsRestored())
    {
        m_sound->RestartSounds();
        m_sound->SetRestored(false);
    }
}

void snwCoStaticSound::ShowDebug(bool show)
{
    mgEngineDx* engine = mgEngineDx::s_GetEngine();
    mgDraw3D* draw = engine ? engine->GetDraw3D() : nullptr;
    mmPnt3<float> at;
    // The tests run from left to right: m_sound is checked before it is used, and the sphere is
    // drawn only once a position has been obtained.
    if (show && draw && m_sound && m_sound->GetEntityPosition(at))
        draw->DrawSphere(at, m_rangeMax, mgColor(192, 192, 192, 255), 1);
}

bool snwCoStaticSound::s_OnProperty(const kxString*, const kxString* name, const void* proposed, void* user)
{
    auto* self = static_cast<snwCoStaticSound*>(user);
    if (!self || !name || !proposed)
        return true;
    if (name->EqualsNoCase("Label"))
    {
        const kxString& label = *static_cast<const kxString*>(proposed);
        // Labels are compared without regard to case, so a new spelling that differs only in case
        // neither replaces m_label nor interrupts the sound.
        if (!label.EqualsNoCase(self->m_label.GetText()))
        {
            self->m_label = label;
            self->Stop();
            if (self->m_sound)
                self->Play();
        }
    }
    else if (s_TakeRangeOrVolume(*name, proposed, self->m_rangeMin, self->m_rangeMax, self->m_volume))
    {
        // ranges and volume, shared by every positioned sound
    }
    else if (name->EqualsNoCase("Active"))
        self->SetActive(*static_cast<const bool*>(proposed));
    self->SetShapeSize(self->m_rangeMin * 2.0f);
    if (self->m_sound)
        self->m_sound->ApplyParams(self->m_volume, self->m_rangeMin, self->m_rangeMax);
    return true;
}

bool snwCoStaticSound::Serialize(kxStreamIO& stream, uint32_t version)
{
    uint8_t stored = VERSION;
    if (!wbSerializeTag(stream, wbTAG_BEGIN) || !wbSerializeVersion(stream, VERSION, &stored) ||
        !weComponent::Serialize(stream, version))
        return false;
    // Each threshold adds the fields of a later version. A version 2 block holds only the label;
    // version 3 adds ranges and volume; version 4 adds the active flag. Fields that a block lacks
    // keep their present values.
    if (stored > 1 && !m_label.Serialize(stream))
        return false;
    if (stored > 2 && (!Move(stream, m_rangeMin) || !Move(stream, m_rangeMax) || !Move(stream, m_volume)))
        return false;
    if (stream.GetDirection() == 1)
        SetShapeSize(m_rangeMin * 2.0f);
    if (stored > 3)
    {
        // The flag travels as one byte, and any value but 0 counts as active. It is assigned
        // directly and not through SetActive, so nothing starts here; OnAdded does that.
        uint8_t active = m_active ? 1 : 0;
        if (!Move(stream, active))
            return false;
        m_active = active != 0;
    }
    return wbSerializeTag(stream, wbTAG_END);
}
