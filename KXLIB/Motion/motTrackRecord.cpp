/*
 * Moves motion records between memory and a stream in either direction through one code path: each
 * Serialize lists its fields in stored order, and the stream's direction decides whether they are
 * filled or written. SerializeBase carries the part common to the records, while MoveCount and
 * MoveKeys bound a list against the bytes left before it is resized. The order of the calls is the
 * file layout, so moving one changes the format. Each Serialize returns true even after a short
 * read, so the result does not tell a caller that fields are missing.
 */
#include "KXLIB/Motion/motTrackRecord.h"

#include "KXLIB/Core/kxStreamIO.h"

namespace
{
constexpr uint32_t BASE_VERSION = 100;
constexpr uint32_t NODE_VERSION = 102;
constexpr uint32_t CHANNEL_VERSION = 100;
constexpr uint32_t UVXFORM_VERSION = 101;
constexpr uint32_t EVENT_VERSION = 101;
// The first letter sits in the lowest byte, so a little-endian u32 lies in the file as the
// readable letters M, O, V, I.
constexpr uint32_t TAG_MOVI = 'M' | ('O' << 8) | ('V' << 16) | (uint32_t('I') << 24);
constexpr uint32_t TAG_SEQN = 'S' | ('E' << 8) | ('Q' << 16) | (uint32_t('N') << 24);

bool Reading(kxStreamIO& stream)
{
    return stream.GetDirection() == kxSTREAM_READ;
}

// A list count; reading, false (list to be left as it was) when it cannot be read or claims more
// elements of at least minBytes than the stream has left.
bool MoveCount(kxStreamIO& stream, uint32_t& count, uint32_t minBytes, const char* name)
{
    if (!stream.Move(count))
        return false;
    // When writing, the count is the list's own size and needs no bound.
    return !Reading(stream) || stream.CanRead(minBytes, count, name);
}

void MoveText(kxStreamIO& stream, kxString& text, const char* name)
{
    (void)stream.MoveText(text, motTrackRecord::MAX_TEXT_BYTES, name);
}

// A list of packed keys as one block; a short read keeps the keys that arrived.
template <class Key>
void MoveKeys(kxStreamIO& stream, kxVector<Key>& keys, const char* name)
{
    uint32_t count = static_cast<uint32_t>(keys.size());
    if (!MoveCount(stream, count, sizeof(Key), name))
        return;
    // The list takes its full size first because Serialize fills it in place as one block; a
    // stored count of 0 empties it.
    if (Reading(stream))
        keys.resize(count);
    if (count == 0)
        return;
    const uint32_t moved = stream.Serialize(keys.data(), sizeof(Key), count);
    // If 10 keys are claimed and 7 arrive, the list is cut to 7, so no default keys trail the real
    // ones.
    if (Reading(stream) && moved < count)
        keys.resize(moved);
}
} // namespace

void motTrackRecord::SerializeBase(kxStreamIO& stream)
{
    // The version is a local: 100 is written, and a value read is dropped after moving the stream
    // past it.
    uint32_t version = BASE_VERSION;
    (void)stream.Move(version);
    MoveText(stream, name, "motion record name");
    (void)stream.Move(reserved);
}

bool motNodeRecord::Serialize(kxStreamIO& stream)
{
    SerializeBase(stream);
    uint32_t version = NODE_VERSION;
    // Without a version the layout of the rest is unknown, so the reserved values and key ranges
    // stay as they were.
    if (!stream.Move(version))
        return true;
    // Version 100 ends before this block, 101 has only the reserved values and 102 has the ranges
    // too. Writing uses 102, so both blocks go out.
    if (version >= 101)
        (void)(stream.Move(reserved1) && stream.Move(reserved2) && stream.Move(reserved3));
    if (version >= 102)
        (void)(stream.Move(positionFirst) && stream.Move(positionCount) && stream.Move(rotationFirst) &&
               stream.Move(rotationCount) && stream.Move(scaleFirst) && stream.Move(scaleCount));
    return true;
}

bool motFloatRecord::Serialize(kxStreamIO& stream)
{
    SerializeBase(stream);
    MoveKeys(stream, keys, "motion float keys");
    return true;
}

bool motFourChannelRecord::Serialize(kxStreamIO& stream)
{
    SerializeBase(stream);
    uint32_t version = CHANNEL_VERSION;
    (void)stream.Move(version);
    MoveKeys(stream, channel1, "motion channel keys");
    MoveKeys(stream, channel2, "motion channel keys");
    MoveKeys(stream, channel3, "motion channel keys");
    MoveKeys(stream, vectorKeys, "motion vector keys");
    return true;
}

bool motMultiFloatRecord::Serialize(kxStreamIO& stream)
{
    uint32_t version = CHANNEL_VERSION;
    (void)stream.Move(version);
    // Here the version comes before the base, the reverse of the four-channel record.
    SerializeBase(stream);
    uint32_t count = static_cast<uint32_t>(channels.size());
    // An empty channel still takes 8 bytes: its u32 version and its u32 key count.
    if (!MoveCount(stream, count, 8, "motion float channels"))
        return true;
    if (Reading(stream))
        channels.resize(count);
    for (kxVector<motFloatKey>& channel : channels)
    {
        uint32_t channelVersion = CHANNEL_VERSION;
        (void)stream.Move(channelVersion);
        MoveKeys(stream, channel, "motion channel keys");
    }
    return true;
}

bool motLinkConstraintRecord::Serialize(kxStreamIO& stream)
{
    SerializeBase(stream);
    uint32_t version = CHANNEL_VERSION;
    (void)stream.Move(version);
    uint32_t count = static_cast<uint32_t>(targets.size());
    // The 44 bytes are time 4, position 12, rotation 16 and scale 12; with the 5 of an empty name
    // a target takes at least 49.
    if (!MoveCount(stream, count, motRecordBytes::TEXT + 44, "motion link targets"))
        return true;
    if (Reading(stream))
        targets.resize(count);
    for (motLinkTarget& target : targets)
    {
        MoveText(stream, target.parentName, "motion link parent");
        (void)(stream.Move(target.time) && stream.Move(target.position) && stream.Move(target.rotation) &&
               stream.Move(target.scale));
        // The owner is not in the stream, so a name left from an earlier load is cleared.
        if (Reading(stream))
            target.ownerName = kxString();
    }
    return true;
}

bool motUVXFormRecord::Serialize(kxStreamIO& stream)
{
    SerializeBase(stream);
    uint32_t version = UVXFORM_VERSION;
    (void)stream.Move(version);
    // The number of sets is fixed by the array and is not stored, so changing its size changes the
    // layout.
    for (motWaveformSet& set : waveforms)
        (void)set.Serialize(stream);
    if (version >= 101)
        MoveText(stream, mapName, "motion texture name");
    return true;
}

bool motMovieRecord::Serialize(kxStreamIO& stream)
{
    SerializeBase(stream);
    uint32_t tag = TAG_MOVI, version = CHANNEL_VERSION;
    (void)stream.Move(tag);
    (void)stream.Move(version);
    MoveText(stream, mapName, "motion movie name");
    (void)(stream.Move(frameCount) && stream.Move(frameRate) && stream.Move(reservedByte));
    return true;
}

bool motEventRecord::Serialize(kxStreamIO& stream)
{
    uint32_t tag = TAG_SEQN, version = EVENT_VERSION;
    (void)stream.Move(tag);
    (void)stream.Move(version);
    SerializeBase(stream);
    uint32_t count = static_cast<uint32_t>(channels.size());
    // The least channel is 13 bytes: version 4, empty handler name 5 and item count 4.
    if (!MoveCount(stream, count, 4 + motRecordBytes::TEXT + 4, "motion event channels"))
        return true;
    if (Reading(stream))
        channels.resize(count);
    for (motEventChannel& channel : channels)
    {
        uint32_t channelVersion = CHANNEL_VERSION;
        (void)stream.Move(channelVersion);
        MoveText(stream, channel.handlerName, "motion event handler");
        uint32_t items = static_cast<uint32_t>(channel.items.size());
        // A bad item count gives up only this channel's items; the loop goes on with the next
        // channel.
        if (!MoveCount(stream, items, 4 + motRecordBytes::TEXT, "motion events"))
            continue;
        if (Reading(stream))
            channel.items.resize(items);
        for (motEventItem& item : channel.items)
        {
            (void)stream.Move(item.time);
            MoveText(stream, item.text, "motion event text");
        }
    }
    return true;
}
