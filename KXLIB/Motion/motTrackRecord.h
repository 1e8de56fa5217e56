#pragma once
// The records of a motion file: each names one animated thing (a node, a material channel, a texture
// map, a movie, an event receiver) and carries its keys. They are data only; the motion builds its
// controllers and sequences from them. Each transfers itself, reading or writing by the stream's
// direction. Layouts (little-endian; strings as u32 length with the zero, the text and the zero;
// lists as a u32 count and the elements):
//   base of every record: u32 version (100), string name, u32 reserved
//   node:        base, u32 version (102), [>= 101: u32 reserved1..3], [>= 102: u32 position first,
//                count, rotation first, count, scale first, count] into the file's key pools
//   float:       base, list of {f32 time, f32 value}
//   four-channel: base, u32 version (100), three float-key lists, list of {f32 time, 3 x f32}
//   multi-float: u32 version (100), base, u32 channel count, per channel u32 version (100) and a
//                float-key list
//   link:        base, u32 version (100), u32 target count, per target string parent, f32 time,
//                3 x f32 position, 4 x f32 rotation (x y z w), 3 x f32 scale
//   texture:     base, u32 version (101), five waveform sets, [>= 101: string map name]
//   movie:       base, u32 tag "MOVI", u32 version (100), string map name, u32 frame count,
//                f32 frame rate, u8 reserved
//   event:       u32 tag "SEQN", u32 version (101), base, u32 channel count, per channel u32 version
//                (100), string handler name, u32 item count, per item f32 time and string text
// Tags and versions other than the node and texture versions are read and not compared. Counts read
// are bounded by the bytes left in the stream; a list whose count cannot be had stays as it was, and a
// short record keeps the fields it could not read.
#include "KXLIB/Core/kxStringBasic.h"
#include "KXLIB/Core/kxVector.h"
#include "KXLIB/Motion/motKeyTrack.h"
#include "KXLIB/Motion/motWaveformController.h"

#include <cstdint>

class kxStreamIO;

struct motLinkTarget
{
    kxString parentName; // "ROOT" once loaded when empty
    float time = 0.0f;   // ticks
    mmPnt3<float> position;
    mmQuaternion rotation;
    mmPnt3<float> scale{1.0f, 1.0f, 1.0f};
    kxString ownerName; // not stored: the loader sets it to the holding record's name
};

struct motEventItem
{
    float time = 0.0f; // ticks
    kxString text;
};

struct motEventChannel
{
    kxString handlerName;
    kxVector<motEventItem> items;
};

class motTrackRecord
{
public:
    static constexpr uint32_t MAX_TEXT_BYTES = 0x10000;

    virtual bool Serialize(kxStreamIO& stream) = 0;
    virtual ~motTrackRecord() = default;

    kxString name;
    uint32_t reserved = 0;

protected:
    void SerializeBase(kxStreamIO& stream);
};

class motNodeRecord : public motTrackRecord
{
public:
    bool Serialize(kxStreamIO& stream) override;

    uint32_t reserved1 = 1, reserved2 = 1, reserved3 = 1;
    // Ranges into the key pools of the file; empty unless read.
    uint32_t positionFirst = 0, positionCount = 0;
    uint32_t rotationFirst = 0, rotationCount = 0;
    uint32_t scaleFirst = 0, scaleCount = 0;
};

class motFloatRecord : public motTrackRecord
{
public:
    bool Serialize(kxStreamIO& stream) override;

    kxVector<motFloatKey> keys;
};

class motFourChannelRecord : public motTrackRecord
{
public:
    bool Serialize(kxStreamIO& stream) override;

    kxVector<motFloatKey> channel1, channel2, channel3;
    kxVector<motVectorKey> vectorKeys;
};

class motMultiFloatRecord : public motTrackRecord
{
public:
    bool Serialize(kxStreamIO& stream) override;

    kxVector<kxVector<motFloatKey>> channels;
};

class motLinkConstraintRecord : public motTrackRecord
{
public:
    bool Serialize(kxStreamIO& stream) override;

    kxVector<motLinkTarget> targets;
};

class motUVXFormRecord : public motTrackRecord
{
public:
    static constexpr uint32_t WAVEFORM_SETS = 5;
    bool Serialize(kxStreamIO& stream) override;

    kxString mapName;
    motWaveformSet waveforms[WAVEFORM_SETS]; // offset u, offset v, tiling u, tiling v, angle
};

class motMovieRecord : public motTrackRecord
{
public:
    bool Serialize(kxStreamIO& stream) override;

    kxString mapName;
    uint32_t frameCount = 0;
    float frameRate = 0.0f;
    uint8_t reservedByte = 0;
};

class motEventRecord : public motTrackRecord
{
public:
    bool Serialize(kxStreamIO& stream) override;

    kxVector<motEventChannel> channels;
};

// Reading bounds: the least bytes of each stored element.
namespace motRecordBytes
{
constexpr uint32_t TEXT = 5;                     // count and the zero
constexpr uint32_t BASE = 4 + TEXT + 4;          // version, name, reserved
constexpr uint32_t NODE = BASE + 4;
constexpr uint32_t FLOAT = BASE + 4;
constexpr uint32_t FOUR_CHANNEL = BASE + 4 + 4 * 4;
constexpr uint32_t MULTI_FLOAT = 4 + BASE + 4;
constexpr uint32_t LINK = BASE + 4 + 4;
constexpr uint32_t UVXFORM = BASE + 4 + 5 * 8;
constexpr uint32_t MOVIE = BASE + 4 + 4 + TEXT + 4 + 4 + 1;
constexpr uint32_t EVENT = 4 + 4 + BASE + 4;
} // namespace motRecordBytes
