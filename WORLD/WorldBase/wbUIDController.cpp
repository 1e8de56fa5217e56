/*
 * Hands out object ids per group and maps each id back to its object. One instance is shared
 * through s_instance: s_Create replaces it, SetRange gives a group its limits, and NewUID then
 * advances the group's counter and enters the object in its map. An object that already has an id
 * goes in through EnterObject. The map holds plain pointers and deletes no object, so an object
 * has to be forgotten before it dies.
 */
#include "WORLD/WorldBase/wbUIDController.h"

#include "KXLIB/Core/Base/kxMem.h"
#include "KXLIB/Core/kxError.h"
#include "KXLIB/Core/kxStreamIO.h"

#include <new>

wbUIDController* wbUIDController::s_instance = nullptr;

wbUIDController::wbUIDController(int32_t groupCount) : m_groups(static_cast<size_t>(groupCount))
{
    for (wbUIDGroup& group : m_groups)
        group.map.reserve(MAP_ROOM);
}

wbUIDController* wbUIDController::s_Create(int32_t groupCount)
{
    // The old instance goes first, even when the new count is then refused, so pointers kept from
    // an earlier call are dead either way.
    s_Destroy();
    if (groupCount <= 0)
    {
        kxERROR(kxERR_FAILED, "wbUIDController Error : invalid group count %d", groupCount);
        return nullptr;
    }
    void* memory = kxALLOC(sizeof(wbUIDController), 1, kxHEAP_DEFAULT, kxMEM_OBJECT);
    if (!memory)
        return nullptr; // the memory manager has reported why
    try
    {
        // Assigned only if the constructor finishes, so s_instance stays null when it throws.
        s_instance = new (memory) wbUIDController(groupCount);
    }
    catch (const std::bad_alloc&) // the maps' storage was refused
    {
        // Placement new doesn't release its block when the constructor throws, so it is freed by
        // hand.
        kxFREE(memory, kxMEM_OBJECT);
        kxERROR(kxERR_FAILED, "wbUIDController Error : can't create %d UID groups", groupCount);
        return nullptr;
    }
    return s_instance;
}

wbUIDController* wbUIDController::s_CreateForProgram()
{
    wbUIDController* controller = s_Create(wbUID_GROUP_COUNT);
    if (controller)
        for (int32_t group = 0; group < wbUID_GROUP_COUNT; ++group)
            controller->SetRange(group, wbPROGRAM_UID_RANGES[group].first, wbPROGRAM_UID_RANGES[group].max);
    return controller;
}

void wbUIDController::s_Destroy()
{
    if (!s_instance)
        return;
    wbUIDController* controller = s_instance;
    // Cleared before the teardown, so anything running during it finds no instance.
    s_instance = nullptr;
    controller->~wbUIDController();
    kxFREE(controller, kxMEM_OBJECT);
}

wbUIDGroup* wbUIDController::CheckedGroup(int32_t group)
{
    if (IsValidGroup(group))
        return &m_groups[group];
    kxERROR(kxERR_FAILED, "wbUIDController Error : invalid group %d (%d groups)", group, GetGroupCount());
    return nullptr;
}

bool wbUIDController::SetRange(int32_t group, uint32_t first, uint32_t max)
{
    wbUIDGroup* g = CheckedGroup(group);
    if (!g)
        return false;
    g->firstUID = first;
    g->maxUID = max;
    // Restarts the counter but leaves the map as it is, so ranges belong before the first id is
    // handed out.
    g->currentUID = first;
    return true;
}

void wbUIDController::ResetGroup(int32_t group)
{
    wbUIDGroup* g = CheckedGroup(group);
    if (!g)
        return;
    g->currentUID = g->firstUID;
    g->map.clear(); // keeps the bucket count
    g->enteredCount = 0;
}

bool wbUIDController::SerializeCounter(int32_t group, kxStreamIO& stream)
{
    wbUIDGroup* g = CheckedGroup(group);
    if (!g)
        return false;
    // Read into a copy, so a refused counter leaves the group's own unchanged.
    uint32_t counter = g->currentUID;
    if (stream.Serialize(&counter, sizeof(counter), 1) != 1)
        return false;
    if (stream.GetDirection() != kxSTREAM_READ)
        return true;
    // A counter outside the range would hand out ids of another group or ids already in use.
    if (counter < g->firstUID || counter > g->maxUID)
    {
        kxERROR(kxERR_FAILED, "wbUIDController Error : UID counter %u out of the range %u..%u of group %d",
                counter, g->firstUID, g->maxUID, group);
        return false;
    }
    g->currentUID = counter;
    return true;
}

uint32_t wbUIDController::NewUID(int32_t group, wbObject* object)
{
    wbUIDGroup* g = CheckedGroup(group);
    if (!g)
        return 0;
    // Added in 64 bits, so a counter of 4294967295 gives 4294967296 and fails the test instead of
    // wrapping to 0. Neither end of the range is handed out: 100..103 yields 101 and 102, then
    // fails.
    const uint64_t next = static_cast<uint64_t>(g->currentUID) + 1;
    if (next >= g->maxUID)
    {
        const int32_t reached = static_cast<int32_t>(next); // printed as the system always did
        kxERROR(kxERR_FAILED, "wbUIDController Error : Max UID reached (%d) for group %d", reached, group);
        return 0;
    }
    g->currentUID = static_cast<uint32_t>(next);
    EnterObject(group, g->currentUID, object);
    return g->currentUID;
}

void wbUIDController::EnterObject(int32_t group, uint32_t uid, wbObject* object)
{
    wbUIDGroup* g = CheckedGroup(group);
    if (!g || uid == 0)
        return;
    // An existing entry is kept, so of two live objects entered under one id the first stays
    // findable.
    auto [it, inserted] = g->map.try_emplace(uid, object);
    if (!inserted && !it->second) // the entry of a destroyed object takes the new one
        it->second = object;
    ++g->enteredCount;
}

void wbUIDController::ForgetObject(int32_t group, uint32_t uid, const wbObject* object)
{
    if (!IsValidGroup(group))
        return;
    wbUIDGroup::Map& map = m_groups[group].map;
    auto it = map.find(uid);
    // The pointer is compared because another object may hold this id in the map; forgetting a
    // duplicate must not blank that entry.
    if (it != map.end() && it->second == object)
        it->second = nullptr;
}

wbObject* wbUIDController::FindObject(int32_t group, uint32_t uid) const
{
    if (!IsValidGroup(group))
        return nullptr;
    const wbUIDGroup::Map& map = m_groups[group].map;
    auto it = map.find(uid);
    // Null covers both an id that was never entered and one whose object has been forgotten.
    return it == map.end() ? nullptr : it->second;
}

int32_t wbUIDController::GetGroupOfUID(uint32_t uid) const
{
    // Both ends count as inside, and where ranges overlap the lowest group wins.
    for (int32_t i = 0; i < GetGroupCount(); ++i)
        if (m_groups[i].firstUID <= uid && uid <= m_groups[i].maxUID)
            return i;
    return -1;
}
