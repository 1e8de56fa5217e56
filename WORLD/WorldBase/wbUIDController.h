#pragma once
// Unique ids of the world's objects. Orders, scripts, save games, the network command stream and the
// links between entities refer to objects by UID, never by address. Ids come from groups: each group
// owns a range, its own counter and its own map from UID to object, so that entities of different
// kinds never share ids and their counters can be saved and reset separately. The program's groups
// and their ranges are wbEUIDGroup and wbPROGRAM_UID_RANGES below.
//
// One global controller, created early in start-up before any world object and alive as long as
// world objects are created, loaded or destroyed. One thread at a time.
#include "KXLIB/Core/Base/kxSTLAllocator.h"
#include "KXLIB/Core/kxVector.h"

#include <cstdint>
#include <functional>
#include <unordered_map>
#include <utility>

class kxStreamIO;
class wbObject;

// The program's UID groups.
enum wbEUIDGroup : int32_t
{
    wbUID_GROUP_OTHER = 0,      // entities of any level kind other than the two layers
    wbUID_GROUP_CHARACTERS = 1, // characters, whatever their layer
    wbUID_GROUP_LEVEL = 2,      // the level layer (everything outside the entity layer looks up here)
    wbUID_GROUP_MISSION = 3,    // the mission layer
    wbUID_GROUP_COUNT = 4,
};

// The range of each program group, by wbEUIDGroup (saved counters lie in them).
struct wbUIDRange
{
    uint32_t first;
    uint32_t max;
};
inline constexpr wbUIDRange wbPROGRAM_UID_RANGES[wbUID_GROUP_COUNT] = {
    {1000, 2000},               // wbUID_GROUP_OTHER
    {1000000, 0x4C0000},        // wbUID_GROUP_CHARACTERS
    {5000000, 0xFFFFFFF0u},     // wbUID_GROUP_LEVEL
    {10000, 0xF0000},           // wbUID_GROUP_MISSION
};

struct wbUIDGroup
{
    using Map = std::unordered_map<uint32_t, wbObject*, std::hash<uint32_t>, std::equal_to<uint32_t>,
                                   kxSTLAllocator<std::pair<const uint32_t, wbObject*>>>;

    uint32_t firstUID = 0;     // lower end of the range, the counter's start
    uint32_t maxUID = 0;       // upper end of the range; ids handed out stay strictly below it
    uint32_t currentUID = 0;   // last id handed out (firstUID when none was)
    uint32_t enteredCount = 0; // objects entered since the last reset
    Map map;                   // an entry may refer to no object (its object was destroyed)
};

class wbUIDController final
{
public:
    static constexpr uint32_t MAP_ROOM = 2000; // entries each map has room for at first

    // Creates the global controller with groupCount groups (range 0 .. 0, empty maps), replacing (and
    // destroying) one that exists. Null, after a report, when the memory could not be had or the count
    // is not positive; the global controller is then null.
    static wbUIDController* s_Create(int32_t groupCount);
    // s_Create with the program's groups, each over its range in wbPROGRAM_UID_RANGES.
    static wbUIDController* s_CreateForProgram();
    static void s_Destroy(); // destroys the global controller; the objects are not touched
    static wbUIDController* s_Get() { return s_instance; }

    wbUIDController(const wbUIDController&) = delete;
    wbUIDController& operator=(const wbUIDController&) = delete;

    // Operations on a group report an index outside 0 .. count - 1 on channel -1 and do nothing
    // (false, 0 or null), except the two lookups and ForgetObject, which answer silently.

    // first UID := first, max UID := max, counter := first.
    bool SetRange(int32_t group, uint32_t first, uint32_t max);
    // Counter back to the first UID, every map entry removed (the buckets stay), entered count 0.
    void ResetGroup(int32_t group);
    // The group's counter as 4 bytes in the stream's direction. A read counter outside the group's
    // range is reported and not taken. False when the 4 bytes could not be moved or not taken.
    [[nodiscard]] bool SerializeCounter(int32_t group, kxStreamIO& stream);

    // Hands out the group's next id: counter + 1, entered for the object (which may be null), and
    // returns it. When that id would reach the group's max UID, reports "wbUIDController Error : Max
    // UID reached (%d) for group %d" on channel -1, hands out nothing (the counter stays) and returns
    // 0, which the caller treats as failure: ids never run into another group's range.
    uint32_t NewUID(int32_t group, wbObject* object);
    // Enters the object under the UID unless a live object is already entered there (that entry
    // stays); entered count + 1. UID 0 (none) is not entered.
    void EnterObject(int32_t group, uint32_t uid, wbObject* object);
    // Makes the entry of the UID refer to no object (the key stays) when it refers to this object.
    void ForgetObject(int32_t group, uint32_t uid, const wbObject* object);

    wbObject* FindObject(int32_t group, uint32_t uid) const; // null for an unknown UID or a dead entry
    // The first group, in index order, whose range holds the UID (first <= uid <= max); -1 when none.
    int32_t GetGroupOfUID(uint32_t uid) const;

    int32_t GetGroupCount() const { return static_cast<int32_t>(m_groups.size()); }
    bool IsValidGroup(int32_t group) const { return group >= 0 && group < GetGroupCount(); }
    const wbUIDGroup* GetGroup(int32_t group) const // null for a bad index
    {
        return IsValidGroup(group) ? &m_groups[group] : nullptr;
    }
    wbUIDGroup* GetGroup(int32_t group) // null for a bad index; for properties bound to the counters
    {
        return IsValidGroup(group) ? &m_groups[group] : nullptr;
    }

private:
    explicit wbUIDController(int32_t groupCount); // may throw std::bad_alloc (caught by s_Create)
    ~wbUIDController() = default;
    wbUIDGroup* CheckedGroup(int32_t group); // null after a report for a bad index

    kxVector<wbUIDGroup> m_groups;

    static wbUIDController* s_instance;
};
