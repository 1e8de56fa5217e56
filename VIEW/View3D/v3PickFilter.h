#pragma once
// Which entity types a 3D cursor may pick: one bit per group of entity types (sbEEntityType). The
// cursor manager owns two filters (the play cursor's and the editor cursors'); the cursors keep a
// pointer to theirs.
#include <cstdint>

class weEntity;

class v3PickFilter
{
public:
    // The bits and the entity types each lets through.
    enum : uint32_t
    {
        BIT_OTHERS = 1u << 0,        // every type not listed below (0, 5-8, 15-17, 20 and above)
        BIT_UNITS = 1u << 1,         // 1 character, 9 contact, 10 clone, 13 fireman, 14 fire vehicle
        BIT_STRUCTURES = 1u << 2,    // 2 item, 3 room, 4 opening
        BIT_HOT_POINTS = 1u << 3,    // 11
        BIT_SMOKE_POINTS = 1u << 4,  // 12
        BIT_CIVILIANS = 1u << 5,     // 18
        BIT_STATIC_ITEMS = 1u << 6,  // 19
    };

    v3PickFilter() = default; // every bit set

    // False for null, else whether the bit of the entity's type is set.
    bool Accepts(const weEntity* entity) const;
    static uint32_t s_BitOfType(uint16_t entityType); // the single bit that lets the type through

    void SetOthers(bool on) { Set(BIT_OTHERS, on); }
    void SetUnits(bool on) { Set(BIT_UNITS, on); }
    void SetStructures(bool on) { Set(BIT_STRUCTURES, on); }
    void SetHotPoints(bool on) { Set(BIT_HOT_POINTS, on); }
    void SetSmokePoints(bool on) { Set(BIT_SMOKE_POINTS, on); }
    void SetCivilians(bool on) { Set(BIT_CIVILIANS, on); }
    void SetStaticItems(bool on) { Set(BIT_STATIC_ITEMS, on); }

    uint32_t GetBits() const { return m_bits; }
    void SetBits(uint32_t bits) { m_bits = bits; }

private:
    void Set(uint32_t bit, bool on) { m_bits = on ? (m_bits | bit) : (m_bits & ~bit); }

    uint32_t m_bits = 0xFFFFFFFFu;
};
