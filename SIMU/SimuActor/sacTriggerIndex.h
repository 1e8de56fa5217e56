#pragma once
// The actor manager's index of its trigger zones, so that a grid notification about one entity visits
// only the zones that can hold it, not every zone of the level:
// - a bucket grid over the level's plane for each kind of test (by position, by bounding box): each zone
//   is listed in the buckets its conservative reach (a square around its position that holds every
//   point a test could accept) overlaps; an entity's notification looks in the buckets its own reach
//   overlaps (its position alone for position tests, its node box's reach for box tests). Zones whose
//   reach is not finite or spans too many buckets are visited for every entity.
// - the zones that hold each entity (entered or inside), so that leaving and removal visit those.
// A zone's buckets are redone lazily, before the next visit, once it is marked: made, read or linked,
// its own entity placed, moved or removed, a geometry property set, or a change found by the sweep
// that compares each zone's position and sizes with those its buckets were found from. The bucket
// grid itself is laid out again (over the zones' extent) when the zones have doubled since the last
// layout or a level was read, so that a level entering zone by zone costs linear time overall.
#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

class sacCoTrigger;
class sbCoSimplePosition;

class sacTriggerIndex
{
public:
    sacTriggerIndex() = default;
    ~sacTriggerIndex(); // the zones still listed forget the index
    sacTriggerIndex(const sacTriggerIndex&) = delete;
    sacTriggerIndex& operator=(const sacTriggerIndex&) = delete;

    // Lists the zone under key (the order visits follow: the manager's UID of the zone's entity); the
    // zone reports its membership changes here from then on. The entities it already holds are noted.
    void Add(sacCoTrigger* trigger, uint32_t key);
    // Drops the zone and every membership it had; it forgets the index.
    void Remove(sacCoTrigger* trigger);
    // The zone's position or shape may have changed: its buckets are redone before the next visit.
    void MarkDirty(sacCoTrigger* trigger);
    // Every zone may have changed (a level was read): the buckets are laid out again.
    void MarkAllDirty() { m_relayout = true; }
    // Compares each zone's position component, position, shape, test type and sizes with those its
    // buckets were found from, and marks the zones that differ. O(zones).
    void Sweep();
    // The number a zone gets when added; zones added from a taken number on are later than it.
    uint64_t GetSerial() const { return m_serial; }

    // The zones whose state a notification about the entity can change (those that hold it and, unless
    // holdersOnly, those whose buckets meet its reach), in key order, without repeats; out is cleared
    // first.
    void Collect(uint32_t uid, std::vector<sacCoTrigger*>& out, bool holdersOnly = false);

    // Membership reports of the zones (see sacCoTrigger): the entity joined or left the zone's entered
    // or inside set.
    void OnHeld(uint32_t uid, sacCoTrigger* trigger);
    void OnReleased(uint32_t uid, sacCoTrigger* trigger);

    // The number of zones holding the entity; for tests and checks.
    size_t GetHolderCount(uint32_t uid) const;
    size_t GetCount() const { return m_count; }
    // How many times the buckets were laid out anew; for tests and checks.
    uint64_t GetLayoutCount() const { return m_layouts; }

private:
    // What a zone's reach is found from, compared bit for bit by the sweep.
    struct Geometry
    {
        const sbCoSimplePosition* position = nullptr;
        float x = 0, y = 0, z = 0;
        uint32_t zone = 0, testType = 0;
        float sizeX = 0, sizeY = 0, sizeZ = 0;
        bool operator==(const Geometry& b) const;
    };
    enum Kind : int8_t { KIND_NONE = -1, KIND_POSITION = 0, KIND_BOX = 1 };
    struct Slot
    {
        sacCoTrigger* trigger = nullptr; // null: free
        uint32_t key = 0;
        uint64_t stamp = 0; // last Collect that took it
        Geometry geometry;  // as the buckets hold it
        int8_t kind = KIND_NONE;
        bool everywhere = false;
        bool placed = false;  // listed in its kind's buckets (or everywhere list)
        bool pending = false; // to be placed again before the next visit
        double x = 0, y = 0, half = 0; // the reach: a square of half side half around (x, y)
        int32_t x0 = 0, x1 = -1, y0 = 0, y1 = -1; // the buckets it is listed in
    };
    // One kind of test's zones over the plane.
    struct Buckets
    {
        double minX = 0, minY = 0, side = 1;
        int32_t nx = 0, ny = 0;
        std::vector<std::vector<uint32_t>> cells; // slots by bucket, row by row
        std::vector<uint32_t> everywhere;         // slots visited for every entity
        size_t count = 0;                         // slots of this kind
        int32_t Column(double x) const;
        int32_t Row(double y) const;
    };

    static Geometry GeometryOf(const sacCoTrigger& trigger);
    void Measure(Slot& slot) const; // geometry, kind and reach from the zone
    void Place(uint32_t slot);
    void Unplace(uint32_t slot);
    void Layout();
    void Refresh();
    void Take(uint32_t slot);
    void TakeKind(int8_t kind);
    // The slots of the buckets the square of half side half around (x, y) meets.
    void TakeAround(int8_t kind, double x, double y, double half);

    std::vector<Slot> m_slots;
    std::vector<uint32_t> m_free;
    std::vector<uint32_t> m_pending;
    std::unordered_map<uint32_t, std::vector<uint32_t>> m_holders; // entity UID -> slots
    Buckets m_buckets[2];           // by kind
    std::vector<uint32_t> m_taken; // scratch of Collect
    uint64_t m_stamp = 0;
    uint64_t m_serial = 1;
    uint64_t m_layouts = 0;
    size_t m_count = 0;
    size_t m_laidOut = 0; // zones at the last layout
    bool m_relayout = true;
};
