#pragma once
// One aspect of an entity (its position, animation, simulation state, display, sound), found inside
// the entity by its 16-bit type id (weComponentType.h), at most one component per id. The manager of
// the component's subsystem creates it, initialises it with the entity and stores it in the entity;
// it is linked once the entity has its UID, and released and deleted with the entity.
//
// State: 0 released, 1 initialised (Init), 2 linked (Link, or loaded). Only components whose save
// flag is set are written with their entity.
#include <cstdint>

class kxStreamIO;
class weEntity;
class wpPropertySet;

enum weEComponentState : int32_t
{
    weCOMPONENT_RELEASED = 0,
    weCOMPONENT_INITIALISED = 1,
    weCOMPONENT_LINKED = 2,
};

class weComponent
{
public:
    static constexpr uint8_t VERSION = 2; // block version written

    weComponent(); // id 0, entity type 0, no owner, state 0, save flag set, no property set
    virtual ~weComponent() = default;
    weComponent(const weComponent&) = delete;
    weComponent& operator=(const weComponent&) = delete;

    // Stores the type id, the entity's type (0 without entity) and the property set (not owned; the
    // entity's); state 1. Subclasses declare their properties into the set first, then call this.
    virtual void Init(weEntity* entity, wpPropertySet* props, uint16_t typeId);
    virtual void Release();                  // state 0
    virtual void Link(uint32_t ownerUID);     // stores the owner's UID; state 2
    // The component's block (version 2), in the stream's direction: BEGIN, version, [stored version
    // 0 or 1: an inner block BEGIN, version 1, two discarded u32, END], type id (u16; read and
    // discarded, the id stays the one given at Init), owner UID (u32), entity type (u16), END.
    // Reading sets state 2. False when the stream ended (or refused a write) before the block did.
    // Subclasses wrap it in their own block.
    [[nodiscard]] virtual bool Serialize(kxStreamIO& stream, uint32_t version);
    // Reading: whether the block at the stream's position is this component block alone, as earlier
    // builds wrote it for subclasses that had no block of their own yet. From version 2 its version
    // byte is followed by the type id, where a subclass's block has this block's BEGIN. False when
    // writing.
    static bool s_BareBlockFollows(kxStreamIO& stream);

    uint16_t GetTypeId() const { return m_typeId; }
    uint16_t GetEntityType() const { return m_entityType; }
    uint32_t GetOwnerUID() const { return m_ownerUID; }
    int32_t GetState() const { return m_state; }
    bool GetSaveFlag() const { return m_save; }
    void SetSaveFlag(bool save) { m_save = save; }
    wpPropertySet* GetPropertySet() const { return m_props; }
    // The manager that made the component and deletes it (null: none). Carried by the component, so
    // that a manager never mistakes another's component, living where one of its own lived, for its.
    void SetMaker(const void* maker) { m_maker = maker; }
    bool IsMadeBy(const void* maker) const { return maker && m_maker == maker; }

protected:
    uint16_t m_typeId;
    uint16_t m_entityType;
    uint32_t m_ownerUID;
    int32_t m_state;
    bool m_save;
    wpPropertySet* m_props; // not owned

private:
    const void* m_maker = nullptr;
};
