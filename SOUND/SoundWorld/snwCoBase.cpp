/*
 * Ties a sound component to the 3D sound object of its own entity and sends plays, stops and
 * parameter changes through it. Init has to run first, as it fills the pointer that the other
 * methods test; without a 3D object they play nothing. Release clears both pointers, so a Stop or
 * PlayOne after it does nothing. The link of callbacks kept here is one copy for the whole
 * program, which the sound components read through snwGetSimuLink.
 */
#include "SOUND/SoundWorld/snwCoBase.h"

#include "KXLIB/Core/kxStreamIO.h"
#include "SIMU/SimuBase/sbCoEntityPosition.h"
#include "SOUND/SoundWorld/snwSimuLink.h"
#include "SOUND/SoundWorld/snwSound3DObject.h"
#include "WORLD/WorldBase/wbF32Property.h"
#include "WORLD/WorldBase/wpPropertySet.h"
#include "WORLD/WorldEntity/weComponentType.h"
#include "WORLD/WorldEntity/weEntity.h"


namespace
{
snwSimuLink g_link;
} // namespace

void snwSetSimuLink(const snwSimuLink& link) { g_link = link; }
const snwSimuLink& snwGetSimuLink() { return g_link; }

void snwCoBase::Init(weEntity* entity, wpPropertySet* props, uint16_t typeId)
{
    m_entity = entity;
    m_sound = entity ? dynamic_cast<snwSound3DObject*>(entity->GetComponent(weCOMP_SNW_SOUND3D_OBJECT)) : nullptr;
    weComponent::Init(entity, props, typeId);
}

void snwCoBase::Release()
{
    // m_entity belongs to this class and is cleared only at the end, so it can still be asked for
    // its 3D object below.
    weComponent::Release();
    // The entity may have deleted its 3D object already (its components go in id order): only the
    // one it still holds is stopped.
    const bool live = m_sound && m_entity && m_entity->GetComponent(weCOMP_SNW_SOUND3D_OBJECT) == m_sound;
    if (live && !sbCoEntityPosition::s_IsLevelReleasing())
        m_sound->StopAll();
    m_sound = nullptr;
    m_entity = nullptr;
}

void snwCoBase::Stop()
{
    if (m_sound)
        m_sound->StopAll();
}

void snwCoBase::PlayOne(const char* label, float openRange, bool fixed, int32_t volume, float rangeMin,
                        float rangeMax)
{
    if (!m_sound)
        return;
    // The new sound is opened before the old ones are stopped and cleared. The handle is not
    // tested: the element is listed with whatever the open gave.
    const msSoundHandle handle = m_sound->OpenSound(label, openRange, fixed);
    m_sound->StopAndClear();
    m_sound->AddElement(snwSElement{kxString(label ? label : ""), handle});
    // Volume and ranges go in before the restart, so the sound starts with them.
    m_sound->ApplyParams(volume, rangeMin, rangeMax);
    m_sound->RestartSounds();
}

void snwCoBase::SetShapeSize(float size)
{
    // The shape belongs to the editor's display: it takes its size through its own property, whose
    // observer resizes the drawn shape.
    wpPropertySet* props = GetPropertySet();
    if (auto* shape = props ? dynamic_cast<wbF32Property*>(props->GetProperty("ENTITY_SHAPE", "Size")) : nullptr)
        shape->SetValue(size);
}

bool snwCoBase::s_TakeRangeOrVolume(const kxString& name, const void* proposed, float& rangeMin, float& rangeMax,
                                    int8_t& volume)
{
    // The name alone decides how the bytes are read, float for the ranges and one signed byte for
    // the volume, so it must match the declared type. The caller makes sure that proposed is not
    // null.
    if (name.EqualsNoCase("Range_Min"))
        rangeMin = *static_cast<const float*>(proposed);
    else if (name.EqualsNoCase("Range_Max"))
        rangeMax = *static_cast<const float*>(proposed);
    else if (name.EqualsNoCase("Volume"))
        volume = *static_cast<const int8_t*>(proposed);
    else
        return false;
    return true;
}
