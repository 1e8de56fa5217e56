/*
 * Narrows down which triggers could concern an entity, so that not all of them need testing. Each
 * trigger owns a slot, and its zone is entered, as a square in x and y, in one of two bucket
 * grids, depending on whether it tests positions or bounding boxes. Changes only mark slots as
 * pending; Collect has Refresh place them again before it searches. Collect joins the zones around
 * the entity with the triggers recorded as holding it, and sorts them by key. No exact zone test
 * is made here, so the result is a list of candidates.
 */
#include "SIMU/SimuActor/sacTriggerIndex.h"

#include "SIMU/SimuActor/sacCoTrigger.h"
#include "SIMU/SimuActor/sacCoUnit.h"
#include "SIMU/SimuBase/sbCoSimplePosition.h"
#include "WORLD/WorldEntity/weComponentType.h"
#include "WORLD/WorldEntity/weEntity.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
constexpr double kMinSide = 800.0;        // cm: the smallest bucket
constexpr int32_t kMaxSide = 256;         // buckets a side at most
constexpr int64_t kMaxBucketsPerZone = 1024; // a zone over more is visited for every entity

// Widens a reach for the rounding of the zone tests (done in float): a thousandth of it, a centimetre,
// and a little of the coordinates' size.
double Widen(double reach, double x, double y, double z)
{
    // At a largest coordinate of 100000, a reach of 1300 becomes 1301.3 + 1 + 1 = 1303.3. Too wide
    // only costs an extra candidate, while too narrow would lose a trigger.
    const double size = std::max({std::fabs(x), std::fabs(y), std::fabs(z)});
    return reach * 1.001 + 1.0 + size * 1e-5;
}

bool Finite(double a, double b, double c, double d)
{
    return std::isfinite(a) && std::isfinite(b) && std::isfinite(c) && std::isfinite(d);
}
} // namespace

// Sweep relies on this: under an ordinary comparison a NaN size would mark its zone as changed on
// each sweep.
bool sacTriggerIndex::Geometry::operator==(const Geometry& b) const
{
    // Bit for bit, so that a zone whose size is not a number compares equal to itself.
    return position == b.position && std::memcmp(&x, &b.x, sizeof x) == 0 && std::memcmp(&y, &b.y, sizeof y) == 0 &&
           std::memcmp(&z, &b.z, sizeof z) == 0 && zone == b.zone && testType == b.testType &&
           std::memcmp(&sizeX, &b.sizeX, sizeof sizeX) == 0 && std::memcmp(&sizeY, &b.sizeY, sizeof sizeY) == 0 &&
           std::memcmp(&sizeZ, &b.sizeZ, sizeof sizeZ) == 0;
}

sacTriggerIndex::~sacTriggerIndex()
{
    // Triggers may outlive the index, so their link back to it is cut.
    for (Slot& slot : m_slots)
        if (slot.trigger)
            slot.trigger->SetIndex(nullptr, 0, 0);
}

// Takes the trigger over from whatever index holds it, this one included, so adding it again gives
// it a fresh slot and the new key. The zone is only marked here and enters the buckets at the next
// Refresh.
void sacTriggerIndex::Add(sacCoTrigger* trigger, uint32_t key)
{
    if (!trigger)
        return;
    if (trigger->GetIndex())
        trigger->GetIndex()->Remove(trigger);
    uint32_t slot;
    if (!m_free.empty())
    {
        slot = m_free.back();
        m_free.pop_back();
    }
    else
    {
        slot = static_cast<uint32_t>(m_slots.size());
        m_slots.emplace_back();
    }
    m_slots[slot] = Slot{};
    m_slots[slot].trigger = trigger;
    m_slots[slot].key = key;
    // Comes before the OnHeld calls, which ignore a trigger not linked to this index and read its
    // slot number.
    trigger->SetIndex(this, slot, m_serial++);
    for (uint32_t uid : trigger->GetEntered())
        OnHeld(uid, trigger);
    for (uint32_t uid : trigger->GetInside())
        OnHeld(uid, trigger);
    ++m_count;
    MarkDirty(trigger);
}

void sacTriggerIndex::Remove(sacCoTrigger* trigger)
{
    if (!trigger || trigger->GetIndex() != this)
        return;
    // The slot number and the link are needed until the holders are released, so SetIndex clears
    // them only afterwards.
    const uint32_t slot = trigger->GetIndexSlot();
    for (uint32_t uid : trigger->GetEntered())
        OnReleased(uid, trigger);
    for (uint32_t uid : trigger->GetInside())
        OnReleased(uid, trigger);
    trigger->SetIndex(nullptr, 0, 0);
    if (slot < m_slots.size() && m_slots[slot].trigger == trigger)
    {
        // Unplace finds the buckets through the slot's recorded range, so it has to run before the
        // slot is wiped.
        Unplace(slot);
        m_slots[slot] = Slot{}; // a pending mark left in the list is passed over
        m_free.push_back(slot);
        --m_count;
    }
}

void sacTriggerIndex::MarkDirty(sacCoTrigger* trigger)
{
    if (!trigger || trigger->GetIndex() != this)
        return;
    Slot& slot = m_slots[trigger->GetIndexSlot()];
    // One entry in the list is enough however often a zone changes between two refreshes.
    if (slot.pending)
        return;
    slot.pending = true;
    m_pending.push_back(trigger->GetIndexSlot());
}

sacTriggerIndex::Geometry sacTriggerIndex::GeometryOf(const sacCoTrigger& trigger)
{
    Geometry g;
    g.position = trigger.GetPositionComponent();
    if (g.position)
    {
        sbSPosition pose;
        g.position->GetPosition(pose);
        g.x = pose.position.x;
        g.y = pose.position.y;
        g.z = pose.position.z;
    }
    g.zone = trigger.zone;
    g.testType = trigger.testType;
    g.sizeX = trigger.sizeX;
    g.sizeY = trigger.sizeY;
    g.sizeZ = trigger.sizeZ;
    return g;
}

// Catches zones that moved or were resized without a MarkDirty call, by comparing their present
// geometry with the one last measured. Until they are marked or a new layout runs, such zones stay
// in their old buckets.
void sacTriggerIndex::Sweep()
{
    for (Slot& slot : m_slots)
        if (slot.trigger && !slot.pending && !(GeometryOf(*slot.trigger) == slot.geometry))
            MarkDirty(slot.trigger);
}

// Works out which grid a zone belongs to and the half side of its square, from the trigger's
// present state. Sizes count by absolute value. A box of 600 by 800 by 1200 reaches sqrt(300² +
// 400² + 1200²) = 1300, as z enters in full and x and y by half; a sphere of radius 100 reaches
// 100 for positions and about 173 for boxes.
void sacTriggerIndex::Measure(Slot& slot) const
{
    slot.geometry = GeometryOf(*slot.trigger);
    const Geometry& g = slot.geometry;
    slot.kind = KIND_NONE;
    // Without its position a zone holds nothing; nor with a shape or test type it does not know.
    if (!g.position || (g.zone != sacCoTrigger::ZONE_SPHERE && g.zone != sacCoTrigger::ZONE_BOX) ||
        (g.testType != sacCoTrigger::TEST_POSITION && g.testType != sacCoTrigger::TEST_BOUNDING_BOX))
        return;
    slot.kind = g.testType == sacCoTrigger::TEST_POSITION ? KIND_POSITION : KIND_BOX;
    const double sx = std::fabs(double(g.sizeX)), sy = std::fabs(double(g.sizeY)), sz = std::fabs(double(g.sizeZ));
    // The farthest a point a test accepts lies from the zone's position: a sphere's radius, a box's
    // farthest corner; a sphere against a box is tested as the box grown by the radius on each axis
    // (in the box's frame), so the radius counts once per axis.
    double reach;
    if (g.zone == sacCoTrigger::ZONE_SPHERE)
        reach = slot.kind == KIND_POSITION ? sx : std::sqrt(3.0) * sx;
    else
        reach = std::sqrt(sx * sx / 4.0 + sy * sy / 4.0 + sz * sz);
    slot.x = g.x;
    slot.y = g.y;
    slot.half = Widen(reach, g.x, g.y, g.z);
    // The coordinates are checked too, because std::max in Widen can pass over a NaN. An infinite
    // half sends the zone to the everywhere list.
    if (!Finite(g.x, g.y, g.z, slot.half))
        slot.half = INFINITY;
}

// Clamps while still in double, since converting an out-of-range value to an integer is undefined.
// With minX 0, side 800 and nx 4, x = -50 gives 0, 1700 gives 2 and 9999 gives 3. Needs a finite x
// and a grid with at least one column.
int32_t sacTriggerIndex::Buckets::Column(double x) const
{
    const double i = std::floor((x - minX) / side);
    return i <= 0.0 ? 0 : i >= nx - 1 ? nx - 1 : static_cast<int32_t>(i);
}

int32_t sacTriggerIndex::Buckets::Row(double y) const
{
    const double i = std::floor((y - minY) / side);
    return i <= 0.0 ? 0 : i >= ny - 1 ? ny - 1 : static_cast<int32_t>(i);
}

// Expects a slot that is not placed, since measuring overwrites the kind and reach under which it
// was entered. A zone of no known kind stays out of the buckets, so Collect returns it only for
// entities it holds.
void sacTriggerIndex::Place(uint32_t index)
{
    Slot& slot = m_slots[index];
    Measure(slot);
    if (slot.kind == KIND_NONE)
        return;
    Buckets& buckets = m_buckets[slot.kind];
    ++buckets.count;
    slot.placed = true;
    // Clamped to the grid: a zone outside the laid-out extent sits in the edge buckets, which an
    // entity beyond that edge reaches too.
    slot.everywhere = !std::isfinite(slot.half) || buckets.nx == 0;
    if (!slot.everywhere)
    {
        slot.x0 = buckets.Column(slot.x - slot.half);
        slot.x1 = buckets.Column(slot.x + slot.half);
        slot.y0 = buckets.Row(slot.y - slot.half);
        slot.y1 = buckets.Row(slot.y + slot.half);
        // A span of 32 by 32 buckets is still entered one by one, while 33 by 32 = 1056 goes to
        // the everywhere list.
        slot.everywhere = int64_t(slot.x1 - slot.x0 + 1) * int64_t(slot.y1 - slot.y0 + 1) > kMaxBucketsPerZone;
    }
    if (slot.everywhere)
    {
        buckets.everywhere.push_back(index);
        return;
    }
    for (int32_t y = slot.y0; y <= slot.y1; ++y)
        for (int32_t x = slot.x0; x <= slot.x1; ++x)
            buckets.cells[size_t(y) * buckets.nx + x].push_back(index);
}

// Undoes Place from the kind, range and everywhere mark stored in the slot, not from the trigger,
// whose geometry may have changed since. Calling it for a slot that is not placed does nothing.
void sacTriggerIndex::Unplace(uint32_t index)
{
    Slot& slot = m_slots[index];
    if (!slot.placed)
        return;
    slot.placed = false;
    Buckets& buckets = m_buckets[slot.kind];
    --buckets.count;
    auto drop = [index](std::vector<uint32_t>& list) {
        const auto it = std::find(list.begin(), list.end(), index);
        if (it != list.end())
            list.erase(it);
    };
    if (slot.everywhere)
    {
        drop(buckets.everywhere);
        return;
    }
    for (int32_t y = slot.y0; y <= slot.y1; ++y)
        for (int32_t x = slot.x0; x <= slot.x1; ++x)
            drop(buckets.cells[size_t(y) * buckets.nx + x]);
}

// Rebuilds both grids in two passes: the first measures the zones to find the extent of each kind,
// the second places them, which needs the finished grid. Zones without a finite reach do not
// stretch the extent.
void sacTriggerIndex::Layout()
{
    ++m_layouts;
    for (Buckets& buckets : m_buckets)
    {
        buckets = Buckets{};
    }
    // The extent of each kind's finite reaches.
    double lo[2][2] = {}, hi[2][2] = {};
    size_t counts[2] = {0, 0};
    for (Slot& slot : m_slots)
    {
        // The old buckets are already gone, so the slot must not be unplaced from the new ones;
        // pending is dropped because all zones are placed again below.
        slot.placed = false;
        slot.pending = false;
        if (!slot.trigger)
            continue;
        Measure(slot);
        if (slot.kind == KIND_NONE || !std::isfinite(slot.half))
            continue;
        const int k = slot.kind;
        const double x0 = slot.x - slot.half, x1 = slot.x + slot.half;
        const double y0 = slot.y - slot.half, y1 = slot.y + slot.half;
        if (counts[k]++ == 0)
        {
            lo[k][0] = x0, lo[k][1] = y0, hi[k][0] = x1, hi[k][1] = y1;
            continue;
        }
        lo[k][0] = std::min(lo[k][0], x0), lo[k][1] = std::min(lo[k][1], y0);
        hi[k][0] = std::max(hi[k][0], x1), hi[k][1] = std::max(hi[k][1], y1);
    }
    m_pending.clear();
    for (int k = 0; k < 2; ++k)
    {
        if (counts[k] == 0)
            continue;
        Buckets& buckets = m_buckets[k];
        // About two buckets a side per square root of the zones, none smaller than kMinSide.
        const int32_t most =
            std::clamp(static_cast<int32_t>(std::ceil(2.0 * std::sqrt(double(counts[k])))), 1, kMaxSide);
        const double extent = std::max(hi[k][0] - lo[k][0], hi[k][1] - lo[k][1]);
        buckets.side = std::max(kMinSide, extent / most);
        if (!std::isfinite(buckets.side))
            buckets.side = kMinSide;
        buckets.minX = lo[k][0];
        buckets.minY = lo[k][1];
        buckets.nx = std::clamp(static_cast<int32_t>(std::floor((hi[k][0] - lo[k][0]) / buckets.side)) + 1, 1, most);
        buckets.ny = std::clamp(static_cast<int32_t>(std::floor((hi[k][1] - lo[k][1]) / buckets.side)) + 1, 1, most);
        buckets.cells.assign(size_t(buckets.nx) * size_t(buckets.ny), {});
    }
    for (uint32_t i = 0; i < m_slots.size(); ++i)
        if (m_slots[i].trigger)
            Place(i);
    m_laidOut = m_count;
    m_relayout = false;
}

void sacTriggerIndex::Refresh()
{
    // After a layout with 10 triggers, the 29th brings a new one, so the grid's size follows the
    // number of zones without being rebuilt at each addition.
    if (m_relayout || m_count > 2 * m_laidOut + 8)
    {
        Layout();
        return;
    }
    for (size_t i = 0; i < m_pending.size(); ++i)
    {
        const uint32_t index = m_pending[i];
        // A slot can be listed twice when it was freed and reused while pending; the second entry
        // finds the mark cleared.
        if (!m_slots[index].pending)
            continue;
        m_slots[index].pending = false;
        // Has to come before Place, which replaces the range needed to find the old buckets.
        Unplace(index);
        Place(index);
    }
    m_pending.clear();
}

void sacTriggerIndex::Take(uint32_t slot)
{
    // A zone can lie in several buckets and also be a holder; the stamp, raised once per Collect,
    // lets it in only once.
    if (m_slots[slot].stamp == m_stamp)
        return;
    m_slots[slot].stamp = m_stamp;
    m_taken.push_back(slot);
}

void sacTriggerIndex::TakeKind(int8_t kind)
{
    for (uint32_t i = 0; i < m_slots.size(); ++i)
        if (m_slots[i].trigger && m_slots[i].placed && m_slots[i].kind == kind)
            Take(i);
}

// Takes the zones whose buckets meet the square of the given half side around x, y. Height plays
// no part, so zones far above or below are taken as well.
void sacTriggerIndex::TakeAround(int8_t kind, double x, double y, double half)
{
    const Buckets& buckets = m_buckets[kind];
    for (uint32_t slot : buckets.everywhere)
        Take(slot);
    if (buckets.nx == 0)
        return;
    const int32_t x0 = buckets.Column(x - half), x1 = buckets.Column(x + half);
    const int32_t y0 = buckets.Row(y - half), y1 = buckets.Row(y + half);
    // A range of 5 by 5 buckets for 20 zones is dearer than going through the slots, and TakeKind
    // returns at least the same zones.
    if (size_t(x1 - x0 + 1) * size_t(y1 - y0 + 1) > buckets.count)
    {
        TakeKind(kind); // wider than walking the zones themselves
        return;
    }
    for (int32_t row = y0; row <= y1; ++row)
        for (int32_t column = x0; column <= x1; ++column)
            for (uint32_t slot : buckets.cells[size_t(row) * buckets.nx + column])
                Take(slot);
}

// Replaces the content of out with the candidate triggers for uid. With holdersOnly, or when the
// entity or its position component is not found, only the triggers that hold uid are returned, and
// pending zones stay pending.
void sacTriggerIndex::Collect(uint32_t uid, std::vector<sacCoTrigger*>& out, bool holdersOnly)
{
    out.clear();
    if (m_count == 0)
        return;
    ++m_stamp;
    m_taken.clear();
    // Holders are taken wherever the entity is now, so a trigger it has moved away from is still
    // returned.
    if (const auto it = m_holders.find(uid); it != m_holders.end())
        for (uint32_t slot : it->second)
            Take(slot);
    // The entity's position and the reach of its node box (every point of the box, turned any way,
    // lies within it of the position), as the zones' tests read them.
    weEntity* entity = holdersOnly ? nullptr : sacCoUnit::s_FindEntity(uid);
    const auto* position =
        entity ? dynamic_cast<const sbCoSimplePosition*>(entity->GetComponent(weCOMP_SB_ENTITY_POSITION)) : nullptr;
    if (position)
    {
        Refresh();
        sbSPosition pose;
        position->GetPosition(pose);
        const double x = pose.position.x, y = pose.position.y, z = pose.position.z;
        const mmAABB& box = position->GetNodeBoundingBox();
        // The larger distance from the origin on each axis: a box from -100 to 300 counts as 300,
        // so the reach covers its farthest corner.
        auto axis = [](float a, float b) { return std::max(std::fabs(double(a)), std::fabs(double(b))); };
        const double bx = axis(box.min.x, box.max.x), by = axis(box.min.y, box.max.y), bz = axis(box.min.z, box.max.z);
        const double reach = std::sqrt(bx * bx + by * by + bz * bz);
        const double aroundBox = Widen(reach, x, y, z);
        if (Finite(x, y, z, aroundBox))
        {
            // Position tests need no reach of their own, only the allowance for rounding, which is
            // 2 cm at a coordinate of 100000.
            TakeAround(KIND_POSITION, x, y, Widen(0.0, x, y, z));
            TakeAround(KIND_BOX, x, y, aroundBox);
        }
        else
        {
            // A position or reach that is not finite cannot be mapped to buckets, so all placed
            // zones become candidates.
            TakeKind(KIND_POSITION);
            TakeKind(KIND_BOX);
        }
    }
    // Makes the order follow the keys instead of slots and buckets, which change with reuse and
    // layout. Triggers with equal keys come in no fixed order.
    std::sort(m_taken.begin(), m_taken.end(),
              [this](uint32_t a, uint32_t b) { return m_slots[a].key < m_slots[b].key; });
    out.reserve(m_taken.size());
    for (uint32_t slot : m_taken)
        out.push_back(m_slots[slot].trigger);
}

// Records that the trigger holds uid, once even if uid is both among its entered and its inside
// entities. The slot number is stored, so the record has to be released before the slot is given
// up.
void sacTriggerIndex::OnHeld(uint32_t uid, sacCoTrigger* trigger)
{
    if (!trigger || trigger->GetIndex() != this)
        return;
    std::vector<uint32_t>& slots = m_holders[uid];
    const uint32_t slot = trigger->GetIndexSlot();
    if (std::find(slots.begin(), slots.end(), slot) == slots.end())
        slots.push_back(slot);
}

void sacTriggerIndex::OnReleased(uint32_t uid, sacCoTrigger* trigger)
{
    if (!trigger || trigger->GetIndex() != this)
        return;
    const auto it = m_holders.find(uid);
    if (it == m_holders.end())
        return;
    std::vector<uint32_t>& slots = it->second;
    slots.erase(std::remove(slots.begin(), slots.end(), trigger->GetIndexSlot()), slots.end());
    // Dropping empty lists keeps the table limited to entities that some trigger holds.
    if (slots.empty())
        m_holders.erase(it);
}

size_t sacTriggerIndex::GetHolderCount(uint32_t uid) const
{
    const auto it = m_holders.find(uid);
    return it == m_holders.end() ? 0 : it->second.size();
}
