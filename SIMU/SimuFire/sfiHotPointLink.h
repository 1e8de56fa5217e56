#pragma once
// One link between two fire points of a level (A the first point given, B the second), owned by
// the links manager. Its type says what it does:
//   0 opening link    a door or window between two rooms: while active (the opening closed and
//                     intact) it blocks the proximity of A and B; opened or destroyed it gives it
//                     back and lets the smoke sources through;
//   1 direct link     a channel: between hot points, while active, heat goes through after Tempo
//                     seconds of sustained burning and A and B are link neighbours; between smoke
//                     points, while active, A and B are smoke neighbours;
//   2 generator link  a burning hot point feeds a smoke point while active.
// Its way says which way it works: 0 both ways, 1 from A to B, 2 from B to A. The links manager
// runs the three phases of every link each step.
#include "WORLD/WorldBase/wpPropertySet.h"

#include <cstdint>

class kxStreamIO;
class sfiCoPoint;
struct cglSFrameInfo;

enum sfiELinkType : uint32_t
{
    sfiLINK_OPENING = 0,
    sfiLINK_DIRECT = 1,
    sfiLINK_GENERATOR = 2,
};

enum sfiELinkWay : uint32_t
{
    sfiLINK_BOTH_WAYS = 0,
    sfiLINK_FIRST_TO_SECOND = 1,
    sfiLINK_SECOND_TO_FIRST = 2,
};

class sfiHotPointLink
{
public:
    static constexpr uint8_t VERSION = 4;

    // Opening link, both ways, active, no tempo. The points are not owned. Declares the link's
    // properties, then Connect(true).
    sfiHotPointLink(uint32_t uid, sfiCoPoint* a, sfiCoPoint* b);
    // A direct link's points lose each other as link neighbours (not while the level is released).
    virtual ~sfiHotPointLink();
    sfiHotPointLink(const sfiHotPointLink&) = delete;
    sfiHotPointLink& operator=(const sfiHotPointLink&) = delete;

    // The link record (version 4): BEGIN, version, [v3] opening entity u32, [v2, v3] an obsolete
    // u32, [v1] DtTempo f32 and TempoActivated u8, then UID, type and way u32, Activated u8, Tempo
    // f32, END. Reading then applies Connect(Activated) and, when the opening entity is a door or a
    // window, gives it to each hot point end as a damaged item. False when the stream ended.
    virtual bool Serialize(kxStreamIO& stream, uint32_t version = 0);

    // Only for a direct link with both points: on, A and B become link neighbours; off, they stop.
    void Connect(bool on);
    void ResetTempo()
    {
        m_dtTempo = 0.0f;
        m_tempoActivated = false;
    }

    // The phases (run by the links manager).
    void UpdateLinkState(const cglSFrameInfo* frame); // 1: opening state and proximity
    void TransferHeat(const cglSFrameInfo* frame);    // 2: heat along an active direct link
    void UpdateSmokeLink(const cglSFrameInfo* frame); // 3a: smoke neighbours and sources
    void FeedSmoke(const cglSFrameInfo* frame);       // 3b: a generator link feeds its smoke point

    uint32_t GetUID() const { return m_uid; } // unique in the level
    void SetUID(uint32_t uid) { m_uid = uid; }
    sfiCoPoint* GetFirst() const { return m_a; }
    sfiCoPoint* GetSecond() const { return m_b; }
    bool Joins(const sfiCoPoint* a, const sfiCoPoint* b) const // in either order
    {
        return (m_a == a && m_b == b) || (m_a == b && m_b == a);
    }
    bool Touches(const sfiCoPoint* point) const { return m_a == point || m_b == point; }

    uint32_t GetType() const { return m_type; }
    void SetType(uint32_t type) { m_type = type; } // Connect follows a change (the caller's job)
    uint32_t GetWay() const { return m_way; }
    void SetWay(uint32_t way) { m_way = way; }
    bool IsActivated() const { return m_activated; }
    void SetActivated(bool on) { m_activated = on; } // Connect follows a change (the caller's job)
    float GetTempo() const { return m_tempo; }
    void SetTempo(float tempo) { m_tempo = tempo; }
    float GetDtTempo() const { return m_dtTempo; }
    bool IsTempoActivated() const { return m_tempoActivated; }
    uint32_t GetOpeningEntity() const { return m_openingEntity; }
    void SetOpeningEntity(uint32_t uid) { m_openingEntity = uid; }
    wpPropertySet& GetPropertySet() { return m_props; }

private:
    void SetState(bool on); // Activated and Connect
    void RemoveProximity();
    void RestoreProximity();

    uint32_t m_type = sfiLINK_OPENING;
    uint32_t m_way = sfiLINK_BOTH_WAYS;
    bool m_activated = true;
    float m_tempo = 0.0f;
    uint32_t m_uid;
    sfiCoPoint* m_b;
    sfiCoPoint* m_a;
    float m_dtTempo = 0.0f;
    bool m_tempoActivated = false;
    uint32_t m_openingEntity = 0;
    wpPropertySet m_props;
};

// A link observer of the fire manager: beforeChange is called with a link that is about to change
// or to be removed, afterChange with a link just made or changed (either may be null). Called in
// registration order with the observer's context.
struct sfiLinkObserver
{
    using Callback = void (*)(sfiHotPointLink* link, void* context);
    Callback afterChange;
    Callback beforeChange;
    void* context;
};
