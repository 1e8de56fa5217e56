#pragma once
// The in-memory image of a motion file (".anim"): everything that animates one actor. Its records are
// turned into controllers and sequences by the motion that loads it, which then drops it.
//
// File layout (little-endian), in this order; versions are cumulative:
//   u32 version (written 110); list of node records;
//   [>= 110] the position, rotation and scale key pools: u32 count, then 16-, 20- and 16-byte keys;
//   [>= 101] float records (kind 1); [>= 102] float records (kind 2); [>= 103] four-channel records;
//   [>= 104] event records; [>= 105] node names (u32 count, strings); [>= 105] link records;
//   [>= 106] multi-float records; [>= 107] texture-coordinate records; [>= 108] float records
//   (kind 6, visibility); [>= 109] movie records.
// Record layouts are in motTrackRecord.h. A short or damaged file loads as far as its data goes.
#include "KXLIB/Core/kxStringBasic.h"
#include "KXLIB/Core/kxVector.h"
#include "KXLIB/Motion/motTrackRecord.h"

#include <cstdint>

class kxStreamIO;

class motMotionData
{
public:
    static constexpr uint32_t VERSION = 110;

    motMotionData() = default;
    virtual ~motMotionData() = default;

    // The whole file in the stream's direction (writing stores version 110). Counts that cannot be
    // read, or that claim more than the bytes left, leave their lists empty. True.
    bool Serialize(kxStreamIO& stream);

    uint32_t version = VERSION; // as read
    kxVector<motNodeRecord> nodeRecords;
    kxVector<motVectorKey> positionKeys;
    kxVector<motQuatKey> rotationKeys;
    kxVector<motVectorKey> scaleKeys;
    kxVector<motFloatRecord> floatRecordsType1;
    kxVector<motFloatRecord> floatRecordsType2;
    kxVector<motFourChannelRecord> fourChannelRecords;
    kxVector<motMultiFloatRecord> multiFloatRecords;
    kxVector<motLinkConstraintRecord> linkConstraintRecords;
    kxVector<motUVXFormRecord> uvXFormRecords;
    kxVector<motFloatRecord> floatRecordsType6;
    kxVector<motMovieRecord> movieRecords;
    kxVector<motEventRecord> eventRecords;
    kxVector<kxString> nodeNames;
};
