#pragma once
// The capacity component (weCOMP_SAC_CAPACITY) of items, firemen, fire vehicles and civilians: it
// owns the entity's capacity set (an item set for items, a unit set for the others) and answers the
// capacity gates: whether an actor may be ordered a command and whether an entity may be its
// target. The AI and the play cursor ask before every order.
#include "KXLIB/Core/kxStringBasic.h"
#include "KXLIB/math/mmPnt3.h"
#include "WORLD/WorldEntity/weComponent.h"

#include <cstdint>

class sacCapacitiesSet;
class sacCapacityReserve;
class sacItemCapacitiesSet;
class sacUnitCapacitiesSet;
class sbCoSimplePosition;

// Starts on a cache line (alignas): every simulation step reads the members grouped together in it
// for thousands of objects, and they then lie in the lines they were grouped for.
class alignas(64) sacCoCapacity : public weComponent
{
public:
    static constexpr uint8_t VERSION = 0;
    static constexpr uint32_t EFFICIENCY_COUNT = 20; // 5 fire agents x 4 fire types

    sacCoCapacity() = default; // no set until Init
    ~sacCoCapacity() override;

    // The set of the entity's type, declared into the property set (a unit set is observed on
    // "CAPACITIES_PROPS.StaminaPoints"); another type is reported ("sacCoCapacity::Create : Unknown
    // entity type") and gets no set.
    void Init(weEntity* entity, wpPropertySet* props, uint16_t typeId) override;
    void Release() override; // deletes the set
    // BEGIN, version 0, the component block, the set's block, END. False when the stream ended.
    bool Serialize(kxStreamIO& stream, uint32_t version) override;

    sacCapacitiesSet* GetSet() const { return m_set; }
    sacUnitCapacitiesSet* GetUnitSet() const;  // null for an item or without a set
    sacItemCapacitiesSet* GetItemSet() const;  // null for a unit or without a set
    sacCapacityReserve* GetReserve() const;    // the set's reserve; null without a set
    weEntity* GetEntity() const { return m_entity; }

    // Whether the actor may be ordered the command (names compared without regard to case).
    bool CanDoCommand(const char* name) const;
    // Whether the entity may be the command's target (names compared exactly); point is where the
    // order was given on it (null: anywhere).
    bool CanBeCommandTarget(const char* name, const mmPnt3<float>* point) const;

    // Shortcuts of the unit set (false, 0 or nothing without one) and of the reserve.
    bool IsEmbarked() const;
    void SetEmbarked(bool on);
    int32_t GetFireAgent() const;
    void SetFireAgent(int32_t agent);
    // The 20 efficiencies (agent x 4 + fire type); null when the entity has none.
    const float* GetEfficiencyTable() const;
    void SetEfficiency(uint32_t index, float value); // ignored outside the table

private:
    static bool s_OnStaminaPoints(const kxString*, const kxString*, const void* value, void* user);

    sbCoSimplePosition* m_position = nullptr; // the entity's, not owned
    sacCapacitiesSet* m_set = nullptr;        // owned
    weEntity* m_entity = nullptr;
};
