/*
 * Moves a motion's lists between memory and a stream, with the same code for reading and writing.
 * Each list travels as a count followed by its items, and when reading, the count is checked
 * before the list is resized to it. Serialize fixes the order of the lists, and the version
 * decides which of them take part.
 */
#include "KXLIB/Motion/motMotionData.h"

#include "KXLIB/Core/kxStreamIO.h"

namespace
{
bool Reading(kxStreamIO& stream)
{
    return stream.GetDirection() == kxSTREAM_READ;
}

template <class Record>
void MoveList(kxStreamIO& stream, kxVector<Record>& list, uint32_t minBytes, const char* name)
{
    // Sent as it is when writing, replaced by the file's count when reading.
    uint32_t count = static_cast<uint32_t>(list.size());
    if (!stream.Move(count))
        return;
    if (Reading(stream))
    {
        if (!stream.CanRead(minBytes, count, name))
            return;
        list.resize(count);
    }
    // A record that fails ends the loop but does not shorten the list, so the records after it
    // stay as resize made them.
    for (Record& record : list)
        if (!record.Serialize(stream))
            break;
}

template <class Key>
void MovePool(kxStreamIO& stream, kxVector<Key>& pool, const char* name)
{
    uint32_t count = static_cast<uint32_t>(pool.size());
    if (!stream.Move(count))
        return;
    if (Reading(stream))
    {
        if (!stream.CanRead(sizeof(Key), count, name))
            return;
        pool.resize(count);
    }
    if (count == 0)
        return;
    // A short read cuts the pool to the keys that arrived: if the count says 100 and 60 are moved,
    // 60 remain.
    const uint32_t moved = stream.Serialize(pool.data(), sizeof(Key), count);
    if (Reading(stream) && moved < count)
        pool.resize(moved);
}

void MoveNames(kxStreamIO& stream, kxVector<kxString>& names)
{
    uint32_t count = static_cast<uint32_t>(names.size());
    if (!stream.Move(count))
        return;
    if (Reading(stream))
    {
        if (!stream.CanRead(motRecordBytes::TEXT, count, "motion node names"))
            return;
        names.resize(count);
    }
    for (kxString& name : names)
        if (!stream.MoveText(name, motTrackRecord::MAX_TEXT_BYTES, "motion node name"))
            return;
}
} // namespace

bool motMotionData::Serialize(kxStreamIO& stream)
{
    // Data read from an older file is written as the current version, so all the tests below pass
    // and each list is stored, empty ones as a count of 0.
    if (!Reading(stream))
        version = VERSION;
    if (!stream.Move(version))
        return true; // nothing at all: every list stays empty
    MoveList(stream, nodeRecords, motRecordBytes::NODE, "motion node records");
    // The pools belong to the newest version yet lie directly behind the node records, so these
    // tests follow the file's order and not the version numbers. A version 105 file skips the
    // pools, reads on through the link records and leaves the later lists untouched.
    if (version >= 110)
    {
        MovePool(stream, positionKeys, "motion position keys");
        MovePool(stream, rotationKeys, "motion rotation keys");
        MovePool(stream, scaleKeys, "motion scale keys");
    }
    if (version >= 101)
        MoveList(stream, floatRecordsType1, motRecordBytes::FLOAT, "motion float records");
    if (version >= 102)
        MoveList(stream, floatRecordsType2, motRecordBytes::FLOAT, "motion float records");
    if (version >= 103)
        MoveList(stream, fourChannelRecords, motRecordBytes::FOUR_CHANNEL, "motion four-channel records");
    if (version >= 104)
        MoveList(stream, eventRecords, motRecordBytes::EVENT, "motion event records");
    if (version >= 105)
    {
        MoveNames(stream, nodeNames);
        MoveList(stream, linkConstraintRecords, motRecordBytes::LINK, "motion link records");
    }
    if (version >= 106)
        MoveList(stream, multiFloatRecords, motRecordBytes::MULTI_FLOAT, "motion multi-float records");
    if (version >= 107)
        MoveList(stream, uvXFormRecords, motRecordBytes::UVXFORM, "motion texture records");
    if (version >= 108)
        MoveList(stream, floatRecordsType6, motRecordBytes::FLOAT, "motion visibility records");
    if (version >= 109)
        MoveList(stream, movieRecords, motRecordBytes::MOVIE, "motion movie records");
    return true;
}
