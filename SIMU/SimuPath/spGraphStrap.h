#pragma once
// A strap of the route graph: two nodes joined by a special link through a door, a ladder, a
// teleport or a grapnel rope. Kinds are one bit each; the bit number selects the strap cost of the
// path component's cost set.
#include <cstdint>

struct spPathNode;

enum spEStrapKind : uint8_t
{
    spSTRAP_STATIC_LADDER = 0x01,
    spSTRAP_AERIAL_LADDER = 0x02,
    spSTRAP_GRAPNEL = 0x04,
    spSTRAP_OPEN_DOOR = 0x08,
    spSTRAP_TELEPORT = 0x10,
    spSTRAP_CLOSED_DOOR = 0x20,
};
constexpr uint32_t spSTRAP_KIND_COUNT = 6;

struct spGraphStrap
{
    spPathNode* nodeA = nullptr;
    spPathNode* nodeB = nullptr;
    uint8_t kind = 0;
    uint32_t entity = 0; // unique id of the owning entity; 0 for a grapnel anchor
    uint32_t id = 0;
    uint32_t paired = 0; // id of the paired strap (the other half of a door); 0 when unpaired
};

// What the route graph tells the AI's navigation (sbHookRouteGraphChanged) when a link or a strap
// changes state: the link's two nodes and, when it belongs to one, the strap.
struct spRouteGraphChange
{
    const spPathNode* nodeA = nullptr;
    const spPathNode* nodeB = nullptr;
    const spGraphStrap* strap = nullptr; // may be null
};
