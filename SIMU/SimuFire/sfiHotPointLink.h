#pragma once
// One link between two fire points of a level, owned by the links manager. Its kind says what it
// does (0 constraint link between two points of one kind, 1 force link between two points of one
// kind, 2 smoke link between a hot point and a smoke point) and its direction which way it works,
// relative to its own two ends: 0 both ways, 1 from the first point to the second, 2 from the second
// to the first.
#include <cstdint>

class kxStreamIO;
class sfiCoPoint;

enum sfiELinkKind : int32_t
{
    sfiLINK_CONSTRAINT = 0,
    sfiLINK_FORCE = 1,
    sfiLINK_SMOKE = 2,
};

enum sfiELinkDirection : int32_t
{
    sfiLINK_BOTH_WAYS = 0,
    sfiLINK_FIRST_TO_SECOND = 1,
    sfiLINK_SECOND_TO_FIRST = 2,
};

class sfiHotPointLink
{
public:
    // Kind 0 (constraint), both ways. The points are not owned.
    sfiHotPointLink(uint32_t uid, sfiCoPoint* first, sfiCoPoint* second)
        : m_uid(uid), m_first(first), m_second(second)
    {
    }

    uint32_t GetUID() const { return m_uid; } // unique in the level
    sfiCoPoint* GetFirst() const { return m_first; }
    sfiCoPoint* GetSecond() const { return m_second; }
    bool Joins(const sfiCoPoint* a, const sfiCoPoint* b) const // in either order
    {
        return (m_first == a && m_second == b) || (m_first == b && m_second == a);
    }
    bool Touches(const sfiCoPoint* point) const { return m_first == point || m_second == point; }

    int32_t GetKind() const { return m_kind; }
    void SetKind(int32_t kind) { m_kind = kind; }
    int32_t GetDirection() const { return m_direction; }
    void SetDirection(int32_t direction) { m_direction = direction; }
    void SetUID(uint32_t uid) { m_uid = uid; }
    // The door or window the link passes through (its UID; 0: none).
    uint32_t GetOpenningEntity() const { return m_openingEntity; }
    void SetOpenningEntity(uint32_t uid) { m_openingEntity = uid; }

    // The link record (version 4): BEGIN, version, [v3] opening entity u32, [v2, v3] an obsolete
    // u32, [v1] tempo time f32 and tempo flag u8, then UID, kind and direction u32, the activated
    // byte and the tempo f32, END. False when the stream ended.
    bool Serialize(kxStreamIO& stream);

private:
    uint32_t m_uid;
    sfiCoPoint* m_first;
    sfiCoPoint* m_second;
    int32_t m_kind = sfiLINK_CONSTRAINT;
    int32_t m_direction = sfiLINK_BOTH_WAYS;
    // Kept for the record until links carry their own transfer.
    uint32_t m_openingEntity = 0;
    float m_dtTempo = 0.0f;
    uint8_t m_tempoActivated = 0;
    uint8_t m_activated = 0;
    float m_tempo = 0.0f;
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
