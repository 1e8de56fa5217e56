/*
 * Holds what both kinds of fire point share: binding to an entity's position, saving and loading,
 * the neighbour sets and the enable switch. The influencer and influenced sets mirror each other,
 * so the methods that edit them update the other point as well. The sets are ordered by point id,
 * which means that an id must not change while the point sits in a set. Intensity and activation
 * changes go through virtual calls, so each kind adds its own effects.
 */
#include "SIMU/SimuFire/sfiCoPoint.h"

#include "KXLIB/Core/kxError.h"
#include "KXLIB/Core/kxStreamIO.h"
#include "KXLIB/SceneObject/sgINode.h"
#include "SIMU/SimuFire/sfiFireManager.h"
#include "WORLD/WorldBase/wbTag.h"

sfiCoPoint::sfiCoPoint(uint32_t kind) : m_kind(kind)
{
}

sfiCoPoint::~sfiCoPoint()
{
    // Nothing may keep a pointer to this point.
    sfiFireManager::s_ForgetPoint(this);
    // A point is never in its own sets, so these erases cannot disturb the set being walked.
    for (sfiCoPoint* p : m_influencers)
        p->m_influenced.erase(this);
    for (sfiCoPoint* p : m_influenced)
        p->m_influencers.erase(this);
    for (sfiCoPoint* p : m_linkNeighbours)
        p->m_linkNeighbours.erase(this);
}

void sfiCoPoint::Init(weEntity* entity, wpPropertySet* props, uint16_t typeId)
{
    weComponent::Init(entity, props, typeId);
    m_entity = entity;
    // FindPosition returns a cached pointer first, so without this a second Init would keep the
    // former entity's position.
    m_position = nullptr;
    m_position = FindPosition();
}

void sfiCoPoint::Release()
{
    weComponent::Release();
    // m_entity stays set, so the point keeps its id and its place in the ordered sets.
    m_position = nullptr;
}

bool sfiCoPoint::Serialize(kxStreamIO& stream, uint32_t version)
{
    if (!weComponent::Serialize(stream, version))
        return false;
    constexpr uint8_t VERSION = 3;
    // Starts at the current version so that writing takes the current branches: under wind and
    // initial intensity go out, the version 0 tail does not.
    uint8_t stored = VERSION;
    if (!wbSerializeTag(stream, wbTAG_BEGIN) || !wbSerializeVersion(stream, VERSION, &stored))
        return false;
    if (stored >= 3 && !stream.MoveBool(m_underWind))
        return false;
    if (stored >= 2 && !stream.Move(m_initialIntensity))
        return false;
    // Reading fills the fields directly; neither SetIntensity nor Activate runs here.
    if (!stream.MoveBool(m_activated) || !stream.Move(m_fireType) || !stream.Move(m_currentIntensity) ||
        !stream.Move(m_intensityMax))
        return false;
    if (stored == 0 && !stream.Skip(8))
        return false;
    return wbSerializeTag(stream, wbTAG_END);
}

bool sfiCoPoint::SerializeState(kxStreamIO& stream, uint32_t)
{
    constexpr uint8_t STATE_VERSION = 2;
    const bool reading = stream.GetDirection() == kxSTREAM_READ;
    uint8_t stored = STATE_VERSION;
    if (!wbSerializeTag(stream, wbTAG_BEGIN) || !wbSerializeVersion(stream, STATE_VERSION, &stored))
        return false;
    if (stored >= 2)
    {
        uint32_t uid = GetPointUID();
        if (!stream.Move(uid))
            return false;
    }
    if (stored == 0)
    {
        // Writing uses version 2, so this list is only met when reading a version 0 record.
        // Influencers are added to those already present.
        uint32_t count = static_cast<uint32_t>(m_influencers.size());
        if (!stream.Move(count) || !stream.CanRead(4, count, "fire point influencers"))
            return false;
        const uint16_t kind = IsHot() ? weCOMP_SFI_HOT_POINT : weCOMP_SFI_SMOKE_POINT;
        for (uint32_t i = 0; i < count; ++i)
        {
            uint32_t uid = 0;
            if (!stream.Move(uid))
                return false;
            weEntity* entity = reading ? sfiFireManager::s_FindEntity(uid) : nullptr;
            // A missing component gives null, which AddInfluencer ignores.
            if (entity)
                AddInfluencer(static_cast<sfiCoPoint*>(entity->GetComponent(kind)));
        }
    }
    return wbSerializeTag(stream, wbTAG_END);
}

bool sfiCoPoint::s_SkipState(kxStreamIO& stream)
{
    // The version and field sizes must stay in step with SerializeState, or the next record would
    // be read from the wrong place.
    constexpr uint8_t STATE_VERSION = 2;
    uint8_t stored = STATE_VERSION;
    if (!wbSerializeTag(stream, wbTAG_BEGIN) || !wbSerializeVersion(stream, STATE_VERSION, &stored))
        return false;
    if (stored >= 2 && !stream.Skip(sizeof(uint32_t)))
        return false;
    if (stored == 0)
    {
        uint32_t count = 0;
        if (!stream.Move(count) || !stream.CanRead(4, count, "fire point influencers") || !stream.Skip(4 * count))
            return false;
    }
    return wbSerializeTag(stream, wbTAG_END);
}

void sfiCoPoint::Reset()
{
    // Must come first, since the next line decides from the resulting current intensity.
    SetIntensity(m_initialIntensity);
    Activate(m_enable && m_currentIntensity > 0.0f);
}

void sfiCoPoint::AddInfluencer(sfiCoPoint* point)
{
    if (!SameKind(point))
        return;
    m_influencers.insert(point);
    point->AddInfluenced(this);
}

void sfiCoPoint::AddInfluenced(sfiCoPoint* point)
{
    if (SameKind(point))
        m_influenced.insert(point);
}

void sfiCoPoint::AddLinkNeighbour(sfiCoPoint* point)
{
    // Records one direction only; the destructor finds the points to clean through this set, so a
    // link needs the call on both sides.
    if (SameKind(point))
        m_linkNeighbours.insert(point);
}

void sfiCoPoint::RemoveNeighbour(sfiCoPoint* point)
{
    if (!SameKind(point))
        return;
    m_influencers.erase(point);
    point->m_influenced.erase(this);
}

void sfiCoPoint::RemoveLinkNeighbour(sfiCoPoint* point)
{
    if (SameKind(point))
        m_linkNeighbours.erase(point);
}

void sfiCoPoint::ClearInfluencers()
{
    for (sfiCoPoint* p : m_influencers)
        p->m_influenced.erase(this);
    m_influencers.clear();
}

bool sfiCoPoint::IsInfluencer(const sfiCoPoint* point) const
{
    if (!point || point->m_kind != m_kind)
        return false;
    return m_influencers.count(const_cast<sfiCoPoint*>(point)) != 0;
}

bool sfiCoPoint::HasActiveInfluencer() const
{
    for (const sfiCoPoint* p : m_influencers)
        if (p->m_activated)
            return true;
    return false;
}

void sfiCoPoint::SetEnabled(bool enable)
{
    if (enable == m_enable)
        return;
    if (enable)
    {
        // Set before Activate so that an override sees an enabled point.
        m_enable = true;
        if (m_currentIntensity > 0.0f)
            Activate(true);
    }
    else
    {
        Activate(false); // while still enabled, so that the fire really goes out
        m_enable = false;
    }
}

void sfiCoPoint::Activate(bool on)
{
    // Reaching this base version is reported as an error: each kind is expected to override it.
    kxERROR(kxERR_TRACE, "internal error. Incorrect Activate function.");
    m_activated = on;
    sfiFireManager::s_OnPointActivationChanged(this);
}

void sfiCoPoint::AddIntensity(float delta)
{
    float value = m_currentIntensity + delta;
    // Only the top is bounded here: with a maximum of 100, 90 + 20 becomes 100, while 10 - 30
    // passes -20 on to SetIntensity.
    if (value > m_intensityMax)
        value = m_intensityMax;
    SetIntensity(value);
}

bool sfiCoPoint::GetPointMatrix(mmMatrix44& out) const
{
    const sbCoSimplePosition* position = FindPosition();
    if (!position)
        return false;
    if (sgINode* node = position->GetNode())
    {
        out = node->GetWorldMatrix();
        return true;
    }
    sbSPosition pose;
    position->GetPosition(pose);
    sbCoSimplePosition::s_BuildNodeMatrix(out, pose.position, pose.rotation);
    return true;
}
