#include "SIMU/SimuAnim/sanCoAnimPlayer.h"

#include "KXLIB/Core/kxError.h"
#include "WORLD/WorldBase/wpPropertySet.h"
#include "WORLD/WorldEntity/weEntity.h"
#include "WORLD/WorldEntity/weEntityType.h"

#include <cstdio>

void sanCoAnimPlayer::Init(weEntity* entity, wpPropertySet* props, uint16_t typeId)
{
    m_entity = entity;
    const uint16_t type = entity ? entity->GetType() : 0;
    const bool unit = type == sbENTITY_FIREMAN || type == sbENTITY_FIREVEHICLE || type == sbENTITY_CIVIL;
    m_tags.assign(unit ? UNIT_TAG_SLOTS : OTHER_TAG_SLOTS, sanSAnimDscr());
    if (props)
    {
        // Declared without being kept: each takes its value from the class and is then dropped, so
        // the entity's property set holds nothing bound to this component.
        for (uint32_t i = 0; i < m_tags.size(); ++i)
        {
            char tag[32], file[32], flag[32];
            std::snprintf(tag, sizeof tag, "Anim%02u__TAG", i + 1);
            std::snprintf(file, sizeof file, "Anim%02u_FileName", i + 1);
            std::snprintf(flag, sizeof flag, "Anim%02u_Flag", i + 1);
            props->DeclareString("ANIM_PLAYER", tag, &m_tags[i].tag, 0);
            props->DeclareString("ANIM_PLAYER", file, &m_tags[i].file, 0);
            props->DeclareU32("ANIM_PLAYER", flag, &m_tags[i].flags, 0);
        }
    }
    weComponent::Init(entity, props, typeId);
}

void sanCoAnimPlayer::Update(const cglSFrameInfo*)
{
    ++m_updates;
}

bool sanCoAnimPlayer::FindAnimTag(const char* tag, sanSAnimDscr& out) const
{
    out = sanSAnimDscr();
    if (!tag || !*tag)
        return false;
    for (const sanSAnimDscr& d : m_tags)
        if (!d.tag.IsEmpty() && d.tag.EqualsNoCase(tag))
        {
            out = d;
            return true;
        }
    return false;
}

int32_t sanCoAnimPlayer::PlayTag(const char* tag, float value)
{
    sanSAnimDscr found;
    if (!FindAnimTag(tag, found))
    {
        if (m_entity)
            kxERROR(kxERR_FAILED, "AnimTag '%s' not found\nin entity '%s'(%d)", tag ? tag : "",
                    m_entity->GetName().GetText(), static_cast<int32_t>(m_entity->GetUID()));
        else
            kxERROR(kxERR_FAILED, "AnimTag '%s' not found\nin entity (%d)", tag ? tag : "",
                    static_cast<int32_t>(m_ownerUID));
        return 0;
    }
    m_requested = found;
    m_requestedValue = value;
    m_requestId = ++m_requestCounter;
    return m_requestId;
}

void sanCoAnimPlayer::CancelAnim()
{
    m_requestId = 0;
    m_requested = sanSAnimDscr();
    m_requestedValue = 0.0f;
}
