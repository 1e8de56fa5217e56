#pragma once
// A sector group: sectors that reach each other share a group number (1-based). Groups may also be
// linked to other groups (across a grappling connection, a ladder, an opened door), each link
// carrying a value; the same link may be held several times.
#include "KXLIB/Core/Base/kxSTLAllocator.h"

#include <cstdint>
#include <functional>
#include <map>

class kxStreamIO;

struct sbSectorGroup
{
    static constexpr uint8_t VERSION = 0; // block version written
    using LinkMap = std::multimap<uint16_t, uint32_t, std::less<uint16_t>,
                                  kxSTLAllocator<std::pair<const uint16_t, uint32_t>>>;

    // Adds the link (other group, value); nothing for a link to the group itself.
    void AddLink(uint16_t other, uint32_t value);
    // Removes one link to the other group with that value; false when there is none.
    bool RemoveLink(uint16_t other, uint32_t value);
    bool HasLink(uint16_t other) const { return links.find(other) != links.end(); }

    // The group's block in the stream's direction: BEGIN, version (any other than 0 is reported and
    // read with this layout), number (2), END. The links are not stored: reading empties them.
    [[nodiscard]] bool Serialize(kxStreamIO& stream);

    uint16_t number = 0;
    LinkMap links;
};
