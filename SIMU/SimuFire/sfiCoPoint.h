#pragma once
// The common part of the fire points: hot points (weCOMP_SFI_HOT_POINT) and smoke points
// (weCOMP_SFI_SMOKE_POINT). A point is enabled or not, burns (hot point) or holds smoke (smoke
// point) while activated, has an intensity bounded by its maximum, a fire class (0 to 3, classes A
// to D) and three neighbour sets:
//   influencers       the points whose fire reaches this one (they heat it),
//   influenced        the points this one heats (the inverse of the influencers),
//   link neighbours   the points joined to this one by a fire link.
// Every set of points is ordered by the owner entity's unique id, so that every peer of a network
// game walks them in the same order. The fire manager steps the points and keeps its own sets of
// active, working (burning or heated) and soaked points up to date through the activation hook.
//
// The readers are inline so that the simulation frame can read a point without linking the fire
// simulation.
#include "KXLIB/math/mmMatrix44.h"
#include "KXLIB/math/mmPnt3.h"
#include "SIMU/SimuBase/sbCoSimplePosition.h"
#include "WORLD/WorldEntity/weComponent.h"
#include "WORLD/WorldEntity/weComponentType.h"
#include "WORLD/WorldEntity/weEntity.h"

#include <cstdint>
#include <set>

class kxStreamIO;
class sfiCoPoint;
struct cglSFrameInfo;

// Orders points by their owner entity's unique id (then by address, so that two points without an
// id stay apart).
struct sfiPointUIDLess
{
    bool operator()(const sfiCoPoint* a, const sfiCoPoint* b) const;
};
using sfiPointSet = std::set<sfiCoPoint*, sfiPointUIDLess>;

enum sfiEPointKind : uint32_t
{
    sfiPOINT_HOT = 0,
    sfiPOINT_SMOKE = 1,
};

class sfiCoPoint : public weComponent
{
public:
    explicit sfiCoPoint(uint32_t kind); // enabled, not activated, intensity 0 of 100, under wind
    ~sfiCoPoint() override;

    // Remembers the entity, whose position component gives the point's position.
    void Init(weEntity* entity, wpPropertySet* props, uint16_t typeId) override;
    void Release() override; // forgets the entity's position
    // The point block (version 3) after the component block: [v3] under wind u8, [v2] initial
    // intensity f32, activated u8, fire class s32, current and maximum intensity f32, [v0] two
    // obsolete u32. False when the stream ended.
    bool Serialize(kxStreamIO& stream, uint32_t version) override;
    // Back to the initial intensity; burns again when enabled with a positive intensity.
    virtual void Reset();
    // The point's state in the fire manager's level record: BEGIN, version 2, [v2] owner UID (ignored
    // on reading), [v0] u32 count and the influencers' UIDs (on reading, each naming a point of this
    // kind becomes an influencer), END. False when the stream ended.
    virtual bool SerializeState(kxStreamIO& stream, uint32_t version);
    // Reads past one state record (the layout of SerializeState) without applying it: a record the
    // level holds no point for. False when the stream ended before the record did.
    static bool s_SkipState(kxStreamIO& stream);
    // One simulation step; wind is the level's wind waypoint or null.
    virtual void Update(const cglSFrameInfo* frame, weEntity* wind) = 0;
    // Neighbour sets. Ignored for null, the point itself or a point of the other kind.
    // AddInfluencer(p): p heats this point (and this point joins p's influenced set).
    virtual void AddInfluencer(sfiCoPoint* point);
    virtual void AddInfluenced(sfiCoPoint* point);
    virtual void AddLinkNeighbour(sfiCoPoint* point);
    // Enabling burns again when the intensity is positive; disabling puts the fire out first.
    virtual void SetEnabled(bool enable);
    // Starts or stops the fire (or the smoke); each kind decides what that means.
    virtual void Activate(bool on);
    virtual void SetIntensity(float intensity) = 0;
    // min(current + delta, maximum) through SetIntensity.
    virtual void AddIntensity(float delta);

    // The inverse of AddInfluencer, one way: p no longer heats this point.
    void RemoveNeighbour(sfiCoPoint* point);
    void RemoveLinkNeighbour(sfiCoPoint* point);
    // Every influencer forgets this point, then the influencer set is emptied.
    void ClearInfluencers();
    bool IsInfluencer(const sfiCoPoint* point) const; // false for null or the other kind
    const sfiPointSet& GetInfluencers() const { return m_influencers; }
    const sfiPointSet& GetInfluenced() const { return m_influenced; }
    const sfiPointSet& GetLinkNeighbours() const { return m_linkNeighbours; }
    // True when one of the influencers is activated.
    bool HasActiveInfluencer() const;

    uint32_t GetKind() const { return m_kind; }
    bool IsHot() const { return m_kind == sfiPOINT_HOT; }
    weEntity* GetEntity() const { return m_entity; }
    // The unique id that orders the point: its entity's, else the owner's given at Link.
    uint32_t GetPointUID() const { return m_entity ? m_entity->GetUID() : m_ownerUID; }

    bool IsEnabled() const { return m_enable; }
    bool IsActivated() const { return m_activated; }
    // Stores the flag without any other effect (tools and tests); Activate is the simulation's way.
    void SetActivated(bool on) { m_activated = on; }
    int32_t GetFireType() const { return m_fireType; } // 0 to 3
    void SetFireType(int32_t type) { m_fireType = type; }
    float GetIntensity() const { return m_currentIntensity; }
    float GetInitialIntensity() const { return m_initialIntensity; }
    void SetInitialIntensity(float intensity) { m_initialIntensity = intensity; }
    float GetIntensityMax() const { return m_intensityMax; }
    void SetIntensityMax(float intensity) { m_intensityMax = intensity; }
    bool IsUnderWindInfluence() const { return m_underWind; }
    void SetUnderWindInfluence(bool on) { m_underWind = on; }
    bool IsWorking() const { return m_working; } // in the fire manager's working set
    void SetWorking(bool on) { m_working = on; }

    // The simulated position of the entity's position component (weCOMP_SB_ENTITY_POSITION, else
    // weCOMP_SB_SIMPLE_POSITION), cm; false
    // when the point has no entity or the entity no position component.
    bool GetPointPosition(mmPnt3<float>& out) const
    {
        const sbCoSimplePosition* position = FindPosition();
        if (!position)
            return false;
        sbSPosition pose;
        position->GetPosition(pose);
        out = pose.position;
        return true;
    }
    // The world matrix of the owner: its scene node's, else built from the simulated pose. False
    // without a position component.
    bool GetPointMatrix(mmMatrix44& out) const;
    // The reach of the point, cm: the lighting range of a hot point, the influence range of a smoke
    // point.
    virtual float GetRadius() const = 0;

protected:
    const sbCoSimplePosition* FindPosition() const
    {
        if (m_position)
            return m_position;
        if (!m_entity)
            return nullptr;
        weComponent* component = m_entity->GetComponent(weCOMP_SB_ENTITY_POSITION);
        if (!component)
            component = m_entity->GetComponent(weCOMP_SB_SIMPLE_POSITION);
        return static_cast<const sbCoSimplePosition*>(component);
    }
    bool SameKind(const sfiCoPoint* point) const
    {
        return point && point != this && point->m_kind == m_kind;
    }

    weEntity* m_entity = nullptr; // the owner, not owned
    bool m_enable = true;
    bool m_activated = false;
    int32_t m_fireType = 0;
    float m_initialIntensity = 0.0f;
    float m_currentIntensity = 0.0f;
    float m_intensityMax = 100.0f;
    bool m_underWind = true;
    uint32_t m_kind;
    bool m_working = false;
    sfiPointSet m_influencers;
    mutable const sbCoSimplePosition* m_position = nullptr; // found at Init when present, not owned
    sfiPointSet m_influenced;
    sfiPointSet m_linkNeighbours;
};

inline bool sfiPointUIDLess::operator()(const sfiCoPoint* a, const sfiCoPoint* b) const
{
    const uint32_t ua = a->GetPointUID();
    const uint32_t ub = b->GetPointUID();
    if (ua != ub)
        return ua < ub;
    return a < b;
}
