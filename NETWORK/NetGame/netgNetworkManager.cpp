/*
 * Reads and writes the manager's save-game and level blocks through the same calls, each block
 * framed by a begin and an end tag. The steps are chained, so the first failure ends the block and
 * returns false.
 */
#include "NETWORK/NetGame/netgNetworkManager.h"

#include "KXLIB/Core/kxStreamIO.h"
#include "WORLD/WorldBase/wbTag.h"

netgNetworkManager::netgNetworkManager()
{
    SetName("NetworkManager");
}

netgNetworkManager::~netgNetworkManager() = default;

void netgNetworkManager::Create()
{
    weComponentManager::Create();
    SetName("NetworkManager");
}

bool netgNetworkManager::Serialize(kxStreamIO& stream, uint32_t)
{
    uint8_t stored = VERSION;
    return wbSerializeTag(stream, wbTAG_BEGIN) && wbSerializeVersion(stream, VERSION, &stored) &&
           wbSerializeTag(stream, wbTAG_END);
}

bool netgNetworkManager::LevelSerialize(uint32_t levelType, kxStreamIO& stream, uint32_t version)
{
    // Starts at the current version, so the legacy branch runs only if the version call stores an
    // older one.
    uint8_t stored = LEVEL_VERSION;
    if (!wbSerializeTag(stream, wbTAG_BEGIN) || !wbSerializeVersion(stream, LEVEL_VERSION, &stored) ||
        !weComponentManager::LevelSerialize(levelType, stream, version))
        return false;
    // These blocks lie between the base's data and the closing tag. For a stored version of 1 all
    // three must be consumed, or the end tag below would be matched against the first one's begin
    // tag.
    if (stored < 2)
    {
        // Blocks older than version 2 end with three empty blocks, which are read and dropped.
        for (int i = 0; i < LEGACY_BLOCKS; ++i)
        {
            uint8_t legacy = 0;
            if (!wbSerializeTag(stream, wbTAG_BEGIN) || !wbSerializeVersion(stream, 0, &legacy) ||
                !wbSerializeTag(stream, wbTAG_END))
                return false;
        }
    }
    return wbSerializeTag(stream, wbTAG_END);
}
