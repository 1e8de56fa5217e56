/*
 * Keeps a group's links to other groups, duplicates included, and stores the group's number. One
 * RemoveLink undoes one AddLink of the same group and value, so two connections between the same
 * groups can come and go independently.
 */
#include "SIMU/SimuBase/sbSectorGroup.h"

#include "KXLIB/Core/kxError.h"
#include "KXLIB/Core/kxStreamIO.h"
#include "WORLD/WorldBase/wbTag.h"

void sbSectorGroup::AddLink(uint16_t other, uint32_t value)
{
    if (other == number)
        return;
    links.emplace(other, value);
}

bool sbSectorGroup::RemoveLink(uint16_t other, uint32_t value)
{
    auto range = links.equal_range(other);
    // Links to one group may differ in value, so the whole range is searched. With (5, 10) held
    // twice, one call erases one and the other still connects the groups.
    for (auto it = range.first; it != range.second; ++it)
        if (it->second == value)
        {
            links.erase(it);
            return true;
        }
    return false;
}

bool sbSectorGroup::Serialize(kxStreamIO& stream)
{
    if (!wbSerializeTag(stream, wbTAG_BEGIN))
        return false;
    uint8_t version = VERSION;
    if (stream.Serialize(&version, 1, 1) != 1)
        return false;
    if (stream.GetDirection() == kxSTREAM_READ)
    {
        if (version != VERSION)
            kxERROR(kxERR_FAILED, "Incompatible file version. Unable to load file");
        links.clear();
    }
    if (stream.Serialize(&number, sizeof number, 1) != 1)
        return false;
    return wbSerializeTag(stream, wbTAG_END);
}
