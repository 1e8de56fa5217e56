#pragma once
// The in-memory image of a motion file (".anim"): what a motion needs to place the nodes it animates.
// This form reads the node transform records and their three key pools; the lists that follow them in
// the file (float, multi-channel, texture, movie, link and event records, node names) are written
// empty and skipped on reading.
//
// File layout (little-endian): u32 version (written 110); u32 count of node records, each
//   u32 version (100), string name, u32 reserved, u32 node version (102),
//   [node version >= 101: u32 reserved1, reserved2, reserved3],
//   [node version >= 102: u32 position first, count, rotation first, count, scale first, count];
// [version >= 110: the position pool (u32 count, count x {f32 time, x, y, z}), the rotation pool
//   (count x {f32 time, x, y, z, w}), the scale pool (as positions)]; then the later lists.
// Key times are in ticks, 160 to a frame.
#include "KXLIB/Core/kxStringBasic.h"
#include "KXLIB/Core/kxVector.h"

#include <cstdint>

class kxStreamIO;

struct motVectorKey
{
    float time; // ticks
    float x, y, z;
};
static_assert(sizeof(motVectorKey) == 16, "a vector key is four floats");

struct motQuatKey
{
    float time; // ticks
    float x, y, z, w;
};
static_assert(sizeof(motQuatKey) == 20, "a rotation key is five floats");

struct motNodeRecord
{
    kxString name;
    uint32_t reserved = 0;
    uint32_t reserved1 = 1, reserved2 = 1, reserved3 = 1;
    uint32_t positionFirst = 0, positionCount = 0;
    uint32_t rotationFirst = 0, rotationCount = 0;
    uint32_t scaleFirst = 0, scaleCount = 0;
};

class motMotionData
{
public:
    static constexpr uint32_t VERSION = 110;
    static constexpr uint32_t MAX_NAME_BYTES = 256;

    // Reads or writes the file in the stream's direction. Reading stops, with every list that could
    // not be read whole left empty, at the first count that claims more than the bytes left (such a
    // file is cut short or damaged) and answers false; a short stream gives false too. Writing
    // answers false when the stream refused a write.
    [[nodiscard]] bool Serialize(kxStreamIO& stream);

    uint32_t version = VERSION; // as read
    kxVector<motNodeRecord> nodeRecords;
    kxVector<motVectorKey> positionKeys;
    kxVector<motQuatKey> rotationKeys;
    kxVector<motVectorKey> scaleKeys;
};
