#include "KXLIB/Motion/motMotionData.h"

#include "KXLIB/Core/kxStreamIO.h"

namespace
{
constexpr uint32_t NODE_RECORD_VERSION = 102;
constexpr uint32_t TRACK_RECORD_VERSION = 100;
constexpr uint32_t LATER_LISTS = 10; // items after the pools: nine lists and the name list
constexpr uint32_t SMALLEST_NODE_RECORD = 4 + 4 + 4 + 4; // versions, an empty name's count, reserved

bool MoveNode(kxStreamIO& stream, motNodeRecord& node)
{
    uint32_t version = TRACK_RECORD_VERSION;
    if (!stream.Move(version))
        return false;
    // A name in the stream form; an empty name is a count of 1 and its zero.
    if (!stream.MoveText(node.name, motMotionData::MAX_NAME_BYTES, "motion node name") || !stream.Move(node.reserved))
        return false;
    uint32_t nodeVersion = NODE_RECORD_VERSION;
    if (!stream.Move(nodeVersion))
        return false;
    if (nodeVersion >= 101 &&
        !(stream.Move(node.reserved1) && stream.Move(node.reserved2) && stream.Move(node.reserved3)))
        return false;
    if (nodeVersion >= 102)
        return stream.Move(node.positionFirst) && stream.Move(node.positionCount) && stream.Move(node.rotationFirst) &&
               stream.Move(node.rotationCount) && stream.Move(node.scaleFirst) && stream.Move(node.scaleCount);
    return true;
}

template <class K>
bool MovePool(kxStreamIO& stream, kxVector<K>& pool, const char* name)
{
    uint32_t count = static_cast<uint32_t>(pool.size());
    if (!stream.Move(count))
        return false;
    if (stream.GetDirection() == kxSTREAM_READ)
    {
        if (!stream.CanRead(sizeof(K), count, name))
            return false;
        pool.resize(count);
    }
    return count == 0 || stream.Serialize(pool.data(), sizeof(K), count) == count;
}
} // namespace

bool motMotionData::Serialize(kxStreamIO& stream)
{
    const bool reading = stream.GetDirection() == kxSTREAM_READ;
    if (!reading)
        version = VERSION;
    if (!stream.Move(version))
        return false;
    uint32_t count = static_cast<uint32_t>(nodeRecords.size());
    if (!stream.Move(count))
        return false;
    if (reading)
    {
        if (!stream.CanRead(SMALLEST_NODE_RECORD, count, "motion node records"))
            return false;
        nodeRecords.assign(count, motNodeRecord());
    }
    for (motNodeRecord& node : nodeRecords)
        if (!MoveNode(stream, node))
        {
            nodeRecords.clear();
            return false;
        }
    if (version >= 110 && !(MovePool(stream, positionKeys, "motion position keys") &&
                            MovePool(stream, rotationKeys, "motion rotation keys") &&
                            MovePool(stream, scaleKeys, "motion scale keys")))
    {
        positionKeys.clear();
        rotationKeys.clear();
        scaleKeys.clear();
        return false;
    }
    if (reading)
        return true; // the later lists are not used by this form
    for (uint32_t i = 0; i < LATER_LISTS; ++i)
    {
        uint32_t empty = 0;
        if (!stream.Move(empty))
            return false;
    }
    return true;
}
