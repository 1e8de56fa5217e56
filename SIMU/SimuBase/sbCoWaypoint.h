#pragma once
// The waypoint component (weCOMP_SB_WAYPOINT) of WAYPOINT entities: marks a waypoint (the end points of
// routes, the arrival points of fire stations) or a wind waypoint, with flags and a drawing size.
#include "WORLD/WorldEntity/weComponent.h"

#include <cstdint>

class sbCoWaypoint : public weComponent
{
public:
    static constexpr uint8_t VERSION = 3; // block version written

    enum EType : uint32_t
    {
        TYPE_WAYPOINT = 0,
        TYPE_WIND = 1,
    };

    sbCoWaypoint(); // flags 0, type waypoint, size 500, no position component
    ~sbCoWaypoint() override = default;

    // Declares, in group "WAYPOINT", "Flags" (u32, hidden), "WaypointType" (enumeration) and "Size"
    // (f32), looks up the entity's position component (weCOMP_SB_ENTITY_POSITION; may be null), then
    // the component's Init.
    void Init(weEntity* entity, wpPropertySet* props, uint16_t typeId) override;
    // BEGIN, version, the component's block, then by stored version: 3: type, size, flags (4 bytes
    // each); 2: flags; 0 and 1: twelve bytes of an old layout (kept, unused), then flags; END. A newer
    // version is reported and read with this layout. False when the stream ended (or refused a write)
    // before the block did.
    [[nodiscard]] bool Serialize(kxStreamIO& stream, uint32_t version) override;
    virtual void Update() {}  // nothing
    virtual void Refresh() {} // nothing

    uint32_t GetFlags() const { return m_flags; }
    void SetFlags(uint32_t flags) { m_flags = flags; }
    uint32_t GetWaypointType() const { return m_type; }
    void SetWaypointType(uint32_t type) { m_type = type; }
    float GetSize() const { return m_size; } // cm, for drawing only
    void SetSize(float size) { m_size = size; }
    // The entity's position component found by Init (an sbCoEntityPosition); null when it had none.
    weComponent* GetEntityPosition() const { return m_position; }

private:
    uint32_t m_flags;
    uint32_t m_type; // EType
    float m_size;
    uint8_t m_old[12]; // read from files of versions 0 and 1 only
    weComponent* m_position; // not owned
};
