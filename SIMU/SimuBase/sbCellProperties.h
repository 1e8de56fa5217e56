#pragma once
// The extra record of a cell that has been flagged through the cell manager: the entities registered
// in the cell and, for each counted flag, how many holders set it, so that a flag set by several
// entities stays on the cell until the last of them takes it back. The cell manager takes records
// from its pool while a cell is flagged or holds entities and gives them back when both are gone.
#include "KXLIB/Core/kxVector.h"
#include "SIMU/SimuBase/sbCell.h"

#include <cstddef>
#include <cstdint>

class weEntity;

// A read-only view of the entities registered in a cell, in registration order.
struct sbCellEntities
{
    weEntity* const* first;
    weEntity* const* last;

    weEntity* const* begin() const { return first; }
    weEntity* const* end() const { return last; }
    size_t size() const { return size_t(last - first); }
    bool empty() const { return first == last; }
    weEntity* operator[](size_t i) const { return first[i]; }
};

class sbCellProperties
{
public:
    // The flags that keep a holder count, in the order of the counts (the order of their bits). The
    // other bits have no count: unsetting one clears it at once.
    static constexpr uint16_t COUNTED_FLAGS =
        sbCELL_BLOCKED | sbCELL_FIRE_ZONE_1 | sbCELL_FIRE_ZONE_2 | sbCELL_FIRE_ZONE_3 |
        sbCELL_FIRE_ZONE_4 | sbCELL_FIRE_ZONE_5 | sbCELL_OCCUPATION_2 | sbCELL_OCCUPATION_1 |
        sbCELL_OPENING | sbCELL_ENTITY_ORIGIN | sbCELL_OPENING_RAISED;
    static constexpr int32_t COUNT_SLOTS = 11;

    explicit sbCellProperties(sbCell* cell); // no entity, every count 0
    virtual ~sbCellProperties() = default;
    sbCellProperties(const sbCellProperties&) = delete;
    sbCellProperties& operator=(const sbCellProperties&) = delete;

    // Counts one more holder of every counted bit of flags, then ORs all of flags into the cell.
    void AddFlags(uint16_t flags);
    // For every counted bit: one holder fewer (a count at 0 stays 0); a bit that still has a holder
    // stays on the cell. Every other bit of flags, counted or not, is cleared from the cell.
    void RemoveFlags(uint16_t flags);
    // Appends the entity (the same entity may be registered several times). The first few entries
    // live in the record itself, so that cells crossed by moving units allocate nothing.
    void AddEntity(weEntity* entity);
    // Removes the first entry equal to the entity, keeping the order of the rest; false when absent.
    bool RemoveEntity(weEntity* entity);
    // True when the cell holds no entity and its flag word is 0.
    bool IsEmpty() const { return m_count == 0 && m_cell->flags == 0; }

    uint16_t GetCellFlags() const { return m_cell->flags; }
    sbCell* GetCell() const { return m_cell; }
    sbCellEntities GetEntities() const
    {
        weEntity* const* data = m_count > INLINE_ENTITIES ? m_overflow.data() : m_inline;
        return {data, data + m_count};
    }
    // Holders of one counted flag (a single bit); 0 for a bit without a count.
    uint32_t GetHolderCount(uint16_t flag) const;

    static int32_t s_CountSlot(uint16_t bit); // slot of a counted bit, -1 for the others

private:
    static constexpr uint32_t INLINE_ENTITIES = 4;

    sbCell* m_cell;
    uint32_t m_count;                        // entities registered
    weEntity* m_inline[INLINE_ENTITIES];     // the entities while there are at most 4
    kxVector<weEntity*> m_overflow;          // all of them beyond that
    // Holder counts. 16 bits wide so that hundreds of overlapping fire discs cannot wrap a count
    // back to 0 and clear a flag that others still hold.
    uint16_t m_counts[COUNT_SLOTS];
};
