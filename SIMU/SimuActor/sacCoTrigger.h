#pragma once
// The trigger component (weCOMP_SAC_TRIGGER) of trigger entities: a zone of the level, a sphere or a
// box standing on the trigger's position, that calls a mission-script function for each entity that
// entered it and another for each entity that left it. The actor manager keeps the membership from
// its grid observer and runs the update once per simulation step; the script calls are made only on
// the machine that runs mission scripts, in the same step on every peer.
#include "KXLIB/Core/kxStringBasic.h"
#include "KXLIB/Graph3D/LowLevel/mgColor.h"
#include "WORLD/WorldEntity/weComponent.h"

#include <cstdint>
#include <set>

class sbCoSimplePosition;
class sacTriggerIndex;

class sacCoTrigger : public weComponent
{
public:
    static constexpr uint8_t VERSION = 2;
    static constexpr uint32_t MAX_TEXT_BYTES = 1024;
    enum Zone : uint32_t { ZONE_SPHERE = 0, ZONE_BOX = 1 };
    enum TestType : uint32_t { TEST_BOUNDING_BOX = 0, TEST_POSITION = 1 };

    sacCoTrigger() = default;
    ~sacCoTrigger() override; // leaves the index that lists it

    // weComponent init, then the "TRIGGER" group with observers on On_Enter, On_Leave and Enabled, and
    // on Zone and Test_Type (stored, and the index told the zone changed).
    void Setup(weEntity* entity, wpPropertySet* props, uint16_t typeId = 0xA028);
    void Release() override; // the observers leave the property set
    void Link(uint32_t ownerUID) override; // and finds the trigger's position component
    // BEGIN, version 2, the component block, On_Enter, On_Leave, Enabled u8, Zone, Test_Type,
    // Zone_Color u32, then Size_X, Size_Y, Size_Z (version 1: Size_X only), END. The membership is not
    // saved. False when the stream ended.
    [[nodiscard]] bool Serialize(kxStreamIO& stream, uint32_t version) override;

    // Whether the entity lies in the zone, as the test type asks: its placed bounding box meeting the
    // zone, or its position within it. An entity without a position component is never inside.
    bool IsEntityInside(uint32_t uid) const;
    // The grid observer's report that the entity was placed or moved (inside: joins the entered set
    // unless already inside; outside: leaves the entered set, else the inside set for the left set) or
    // removed (leaves the inside or entered set silently: no leave call).
    void OnEntityMoved(uint32_t uid);
    void OnEntityRemoved(uint32_t uid);
    // While enabled: the entered join the inside set, then the enter function is called for each
    // entered UID and the leave function for each left UID, in UID order, where scripts run. A script
    // may destroy the zone meanwhile: the calls go on from what the update took at its start.
    void Update();

    void SetEnabled(bool on); // stores, then updates (pending entries are reported at once)
    bool IsEnabled() const { return m_enabled; }

    // Written directly (not through the properties or the record), the shape and sizes reach the index
    // at the next step's sweep, or at once with sacTriggerIndex::MarkDirty.
    kxString onEnter;
    kxString onLeave;
    uint32_t zone = ZONE_SPHERE;
    uint32_t testType = TEST_BOUNDING_BOX;
    mgColor zoneColor;
    float sizeX = 0.0f;
    float sizeY = 0.0f;
    float sizeZ = 0.0f;

    const std::set<uint32_t>& GetInside() const { return m_inside; }
    const std::set<uint32_t>& GetEntered() const { return m_entered; }
    const std::set<uint32_t>& GetLeft() const { return m_left; }
    const sbCoSimplePosition* GetPositionComponent() const { return m_position; }

    // The actor manager's zone index (sacTriggerIndex) listing this zone: told when an entity joins or
    // leaves the entered-or-inside sets and when the zone's shape or position component changes. Set
    // by the index itself; slot and serial are the index's own numbers for the zone.
    void SetIndex(sacTriggerIndex* index, uint32_t slot, uint64_t serial);
    sacTriggerIndex* GetIndex() const { return m_index; }
    uint32_t GetIndexSlot() const { return m_indexSlot; }
    uint64_t GetIndexSerial() const { return m_indexSerial; }

private:
    void FindPosition();
    static void s_CallEach(const kxString& function, const std::set<uint32_t>& uids, uint32_t ownerUID);
    void ZoneChanged();
    static bool s_OnGeometry(const kxString* group, const kxString* name, const void* value, void* user);
    static bool s_OnEnabled(const kxString* group, const kxString* name, const void* value, void* user);
    static bool s_OnFunction(const kxString* group, const kxString* name, const void* value, void* user);

    bool m_enabled = false;
    std::set<uint32_t> m_inside;
    std::set<uint32_t> m_entered;
    std::set<uint32_t> m_left;
    weEntity* m_entity = nullptr;
    sbCoSimplePosition* m_position = nullptr; // the trigger's own, not owned
    sacTriggerIndex* m_index = nullptr;        // not owned
    uint32_t m_indexSlot = 0;
    uint64_t m_indexSerial = 0;
};
