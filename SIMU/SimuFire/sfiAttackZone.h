#pragma once
// The attack zone of a hot point: level data that tells a fireman, for each cell offset around the
// hot point's cell (dx and dy from -10 to +10), which attack postures reach the fire from there
// (flag 0: "attackfire_down" and "attackfire", flag 1: "attackfire_up", flag 2: "attackfire_cloche",
// flag 3: handed back with the posture), and the items (their item component) that the zone names.
// The grid holds 4 flags per offset, two offsets per byte: offset index (dx + 10) + (dy + 10) x 21,
// an even index in bits 0-3, an odd one in bits 4-7, flag k in bit k of the nibble. The simulation
// never computes it: it comes with the level and is saved back.
#include "KXLIB/Core/kxVector.h"

#include <cstdint>

class kxStreamIO;
class sacCoItem;

class sfiAttackZone
{
public:
    static constexpr int32_t HALF_WIDTH = 10;
    static constexpr uint32_t BYTES = 221; // 21 x 21 offsets, two per byte
    static constexpr uint8_t VERSION = 6;

    sfiAttackZone() = default; // no item list, every flag clear
    ~sfiAttackZone();
    sfiAttackZone(const sfiAttackZone&) = delete;
    sfiAttackZone& operator=(const sfiAttackZone&) = delete;

    // The four flags of the offset; all false outside -10..10.
    void GetFlags(int32_t dx, int32_t dy, bool flags[4]) const;
    void SetFlag(int32_t dx, int32_t dy, int32_t flag, bool on); // ignored outside the zone or flag 0..3
    // The items named by the zone; null while none was ever added.
    kxVector<sacCoItem*>* GetItems() const { return m_items; }
    void AddItem(sacCoItem* item); // once; the list is created on first use
    // Takes the item out of the list; a list left empty is deleted.
    void RemoveItem(const sacCoItem* item);
    void Clear(); // deletes the list; the grid stays
    const uint8_t* GetGrid() const { return m_grid; }

    // The record (version 6): BEGIN, version, [v4] u32 item count and each item owner's UID, [v3]
    // u32 221, u32 10, u32 1 and the bytes; [v2] the same, dropped; [v0, v1] u32 n, u32 m and n x n
    // bytes, dropped; END. Reading replaces the list with the UIDs that name an item; bytes of a
    // layout that cannot be used are dropped with the report "Obsolete Hotpoint Attack Zones.
    // re-Compute needed", given once per world (the fire module) for each kind of layout. Counts are
    // checked against the bytes left: a reader that meets the end of its input stops with false.
    bool Serialize(kxStreamIO& stream);

private:
    kxVector<sacCoItem*>* m_items = nullptr; // owned
    uint8_t m_grid[BYTES] = {};
};
