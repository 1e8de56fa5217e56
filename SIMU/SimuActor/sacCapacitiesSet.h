#pragma once
// The capacity set of an entity, owned by its capacity component (weCOMP_SAC_CAPACITY): what the
// entity can do, what may be done to it, and the fire-agent reserve it carries or supplies. Two
// kinds: the unit set of firemen, vehicles and civilians, and the item set of items.
#include <cstdint>

class kxStreamIO;
class weEntity;
class wpPropertySet;

enum sacECapacitySetKind : int32_t
{
    sacCAPACITIES_UNIT = 0,
    sacCAPACITIES_ITEM = 1,
};

class sacCapacitiesSet
{
public:
    static constexpr uint8_t VERSION = 4; // base block written

    explicit sacCapacitiesSet(int32_t kind) : m_kind(kind) {}
    virtual ~sacCapacitiesSet() = default;
    sacCapacitiesSet(const sacCapacitiesSet&) = delete;
    sacCapacitiesSet& operator=(const sacCapacitiesSet&) = delete;

    // Keeps the entity's property set; each kind declares its properties into it.
    virtual void Declare(weEntity* entity, wpPropertySet* props, uint16_t typeId);
    // The base block: BEGIN, version 4, END (older versions hold skipped u32 words). False when the
    // stream ended.
    virtual bool Serialize(kxStreamIO& stream, uint32_t version);

    int32_t GetKind() const { return m_kind; }
    bool IsUnitSet() const { return m_kind == sacCAPACITIES_UNIT; }
    wpPropertySet* GetPropertySet() const { return m_props; }

protected:
    int32_t m_kind;
    wpPropertySet* m_props = nullptr; // the entity's, not owned
};
