#pragma once
// The network manager: the component manager of the multiplayer layer ("NetworkManager"), last in
// the manager hub. The world manager creates it, runs its Create and deletes it. It creates no
// components and holds no network state: it gives the multiplayer layer a block of its own in save
// games and in level files (the hub hands it the level data of level files of version 6 or later,
// and its save-game block from save games of version 3 on). Main thread only.
#include "WORLD/WorldEntity/weComponentManager.h"

#include <cstdint>

class netgNetworkManager : public weComponentManager
{
public:
    static constexpr uint8_t VERSION = 0;       // save-game block written
    static constexpr uint8_t LEVEL_VERSION = 2; // level block written
    static constexpr int LEGACY_BLOCKS = 3;     // empty blocks of level blocks before version 2

    netgNetworkManager(); // named "NetworkManager"
    ~netgNetworkManager() override;

    void Create() override; // the base's, then the name "NetworkManager"
    // BEGIN, version 0, END; a newer version read is reported ("Incompatible file version. Unable to
    // load file") and reading goes on. False when the stream ended.
    [[nodiscard]] bool Serialize(kxStreamIO& stream, uint32_t version) override;
    // BEGIN, version 2, the base's level data, END. A block read at version 0 or 1 carries three
    // empty blocks (BEGIN, version 0, END) after the base's data, which are read and skipped. Newer
    // versions and wrong tags are reported on channel -1 and reading goes on. False when the stream
    // ended.
    [[nodiscard]] bool LevelSerialize(uint32_t levelType, kxStreamIO& stream, uint32_t version) override;
};
