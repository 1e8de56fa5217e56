#pragma once
// The grid file that accompanies every save game and level file (the same path with ".grid"): the
// static state of the level's cell grid and sectors, and of the path finder, which the level block
// does not hold. The world manager's SaveGrid and LoadGrid are these two operations over its grid
// manager, path manager and sector-route calculator.
//
// Layout (strings: u32 length with the terminator, the bytes, the terminator; little-endian):
//   signature "GRD" (read without regard to case); version as decimal text; game version text "V1.04c"
//   (version 12 or more); grid size as two u16 (cells in x, then y); the grid manager's block for that
//   version; the muted path node as two u32 node-list indices (version 18 or more).
// Main thread only.
#include "KXLIB/Core/kxStringBasic.h"

#include <cstdint>

class kxStreamIO;
class sbGridManager;
class wmBaseManager;

class awdGridFile
{
public:
    static constexpr int32_t MIN_VERSION = 2;   // lowest save version read
    static constexpr int32_t MAX_VERSION = 18;  // highest save version, the one written
    static constexpr int32_t GAME_VERSION_SINCE = 12;
    static constexpr int32_t MUTED_NODE_SINCE = 18;
    static constexpr const char* SIGNATURE = "GRD";
    static constexpr const char* GAME_VERSION = "V1.04c";

    // The pair of node-list indices whose shared node the sector-route calculator keeps muted; 0 and
    // 0 when none is.
    struct MutedNode
    {
        uint32_t a = 0;
        uint32_t b = 0;
    };

    // Writes the grid file of the current version into the stream, or, with a null stream, into the
    // file at path (written beside it and moved over it once whole, so a failure keeps the former
    // file). The path manager (may be null) writes its part, which is empty. False when the file
    // cannot be made or a write falls short.
    [[nodiscard]] static bool Save(const kxString& path, kxStreamIO* stream, sbGridManager& grid, wmBaseManager* pathManager,
                     const MutedNode& muted);
    // Reads a grid file from the stream, or, with a null stream, from the file at path (pak first,
    // then disk) into the grid, then lets the path manager (may be null) rebuild its sector routes.
    // Failures report and return false: "Load GRID Error.\nUnable to open file '%s'", "Invalid grid
    // file (#1)" (signature), "Invalid grid file (#2)" (version text), the unsupported and unknown
    // version reports, and on channel -2 "Warning : Unable to load grid file.\nGrid size is different
    // (local=%d,%d  File=%d,%d)", which leaves the grid as it was. muted receives the stored pair and
    // hasMuted tells whether the file held one (version 18 or more); the caller hands it to the
    // sector-route calculator's MutePathNode. True when everything was read.
    [[nodiscard]] static bool Load(const kxString& path, kxStreamIO* stream, sbGridManager& grid, wmBaseManager* pathManager,
                     MutedNode* muted, bool* hasMuted);

private:
    static bool Write(kxStreamIO& stream, sbGridManager& grid, wmBaseManager* pathManager, const MutedNode& muted);
    static bool Read(kxStreamIO& stream, sbGridManager& grid, wmBaseManager* pathManager, MutedNode* muted,
                     bool* hasMuted);
};
