/*
 * Keeps a grid of flags and a list of items, and moves both to and from the level record. Flag
 * access goes through Index, which turns a cell offset into a nibble number or refuses it. The
 * item list is made on first use and deleted when removal empties it, so users must expect null.
 */
#include "SIMU/SimuFire/sfiAttackZone.h"

#include "KXLIB/Core/kxError.h"
#include "KXLIB/Core/kxStreamIO.h"
#include "SIMU/SimuFire/sfiActorCalls.h"
#include "SIMU/SimuFire/sfiFireManager.h"
#include "WORLD/WorldBase/wbTag.h"
#include "WORLD/WorldEntity/weComponentType.h"
#include "WORLD/WorldEntity/weEntity.h"

#include <algorithm>

namespace
{
// One report per world for each kind of obsolete layout: older but usable, unusable version, other sizes.
void ReportObsolete(uint32_t kind)
{
    if (!sfiFireManager::s_FirstReport(kind))
        return;
    kxERROR(kxERR_TRACE, "Obsolete Hotpoint Attack Zones. re-Compute needed");
}

bool Index(int32_t dx, int32_t dy, int32_t& index)
{
    if (dx < -sfiAttackZone::HALF_WIDTH || dx > sfiAttackZone::HALF_WIDTH || dy < -sfiAttackZone::HALF_WIDTH ||
        dy > sfiAttackZone::HALF_WIDTH)
        return false;
    // Row by row, 21 offsets a row: (-10, -10) gives 0, (0, 0) gives 220 and (10, 10) gives 440,
    // which lands in byte 220, the last of the grid.
    index = (dx + 10) + (dy + 10) * 21;
    return true;
}
} // namespace

sfiAttackZone::~sfiAttackZone()
{
    delete m_items;
}

void sfiAttackZone::GetFlags(int32_t dx, int32_t dy, bool flags[4]) const
{
    int32_t index = 0;
    const bool inside = Index(dx, dy, index);
    // Index 220 is the low nibble of byte 110, index 221 the high nibble of the same byte, hence
    // the shift by 4.
    const uint8_t nibble = inside ? static_cast<uint8_t>((m_grid[index / 2] >> ((index & 1) ? 4 : 0)) & 0x0F) : 0;
    for (int32_t k = 0; k < 4; ++k)
        flags[k] = (nibble >> k) & 1;
}

void sfiAttackZone::SetFlag(int32_t dx, int32_t dy, int32_t flag, bool on)
{
    int32_t index = 0;
    if (flag < 0 || flag > 3 || !Index(dx, dy, index))
        return;
    const uint8_t bit = static_cast<uint8_t>(1u << (flag + ((index & 1) ? 4 : 0)));
    if (on)
        m_grid[index / 2] |= bit;
    else
        m_grid[index / 2] &= static_cast<uint8_t>(~bit);
}

void sfiAttackZone::AddItem(sacCoItem* item)
{
    if (!item)
        return;
    if (!m_items)
        m_items = new kxVector<sacCoItem*>();
    if (std::find(m_items->begin(), m_items->end(), item) == m_items->end())
        m_items->push_back(item);
}

void sfiAttackZone::RemoveItem(const sacCoItem* item)
{
    if (!m_items)
        return;
    m_items->erase(std::remove(m_items->begin(), m_items->end(), item), m_items->end());
    // A pointer taken from GetItems must be fetched again after a removal, as the list may be
    // gone.
    if (m_items->empty())
        Clear();
}

void sfiAttackZone::Clear()
{
    delete m_items;
    m_items = nullptr;
}

bool sfiAttackZone::Serialize(kxStreamIO& stream)
{
    const bool reading = stream.GetDirection() == kxSTREAM_READ;
    uint8_t stored = VERSION;
    if (!wbSerializeTag(stream, wbTAG_BEGIN) || !wbSerializeVersion(stream, VERSION, &stored))
        return false;
    if (stored < VERSION && stored >= 3)
        ReportObsolete(sfiFireManager::REPORT_ZONES_OLDER);
    if (stored >= 4)
    {
        uint32_t count = m_items ? static_cast<uint32_t>(m_items->size()) : 0;
        // Checked before the list is cleared, so a record too short for its items leaves the old
        // list in place.
        if (!stream.Move(count) || !stream.CanRead(4, count, "attack zone items"))
            return false;
        if (reading)
        {
            Clear();
            for (uint32_t i = 0; i < count; ++i)
            {
                uint32_t uid = 0;
                if (!stream.Move(uid))
                    return false;
                weEntity* entity = sfiFireManager::s_FindEntity(uid);
                // A UID that yields no item is passed over, but it has been read, which keeps the
                // stream aligned.
                if (sacCoItem* item = sfiItemOf(entity))
                    AddItem(item);
            }
        }
        else if (m_items)
            for (sacCoItem* item : *m_items)
            {
                uint32_t uid = sfiGetActorCalls().itemOwnerUID(item);
                if (!stream.Move(uid))
                    return false;
            }
    }
    if (stored >= 2)
    {
        uint32_t bytes = BYTES, half = HALF_WIDTH, element = 1;
        if (!stream.Move(bytes) || !stream.Move(half) || !stream.Move(element))
            return false;
        // Version 2 has the same three sizes, but its bytes are not taken; a later version is
        // usable when its sizes equal the constants here.
        const bool usable = stored >= 3 && bytes == BYTES && half == HALF_WIDTH && element == 1;
        if (usable)
        {
            if (stream.Serialize(m_grid, 1, BYTES) != BYTES)
                return false;
        }
        else
        {
            ReportObsolete(stored >= 3 ? sfiFireManager::REPORT_ZONES_SIZE : sfiFireManager::REPORT_ZONES_VERSION);
            // Multiplied in 64 bits, since two u32 sizes can overflow 32; the bytes are skipped to
            // reach the end tag.
            const uint64_t total = static_cast<uint64_t>(bytes) * element;
            if (total > 0xFFFFFFFFu || !stream.CanRead(1, static_cast<uint32_t>(total), "attack zone bytes") ||
                !stream.Skip(static_cast<uint32_t>(total)))
                return false;
        }
    }
    else
    {
        ReportObsolete(sfiFireManager::REPORT_ZONES_VERSION);
        uint32_t n = 0, m = 0;
        if (!stream.Move(n) || !stream.Move(m))
            return false;
        // The size depends on n alone: n = 21 skips 441 bytes.
        const uint64_t total = static_cast<uint64_t>(n) * n;
        if (total > 0xFFFFFFFFu || !stream.CanRead(1, static_cast<uint32_t>(total), "attack zone bytes") ||
            !stream.Skip(static_cast<uint32_t>(total)))
            return false;
    }
    return wbSerializeTag(stream, wbTAG_END);
}
