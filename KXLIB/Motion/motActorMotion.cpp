#include "KXLIB/Motion/motActorMotion.h"

#include "KXLIB/Core/kxError.h"
#include "KXLIB/Core/kxFile.h"
#include "KXLIB/Core/kxPath.h"
#include "KXLIB/math/mmQuaternion.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace
{
// The keys of a node's range that lie inside the pool; a range reaching past the pool is cut there.
template <class K>
kxVector<K> Slice(const kxVector<K>& pool, uint32_t first, uint32_t count)
{
    kxVector<K> out;
    if (first >= pool.size())
        return out;
    const uint32_t last = static_cast<uint32_t>(std::min<uint64_t>(uint64_t(first) + count, pool.size()));
    for (uint32_t i = first; i < last; ++i)
        out.push_back(pool[i]);
    return out;
}

// The index of the last key at or before t (keys in time order), and the blend towards the next.
template <class K>
uint32_t Locate(const kxVector<K>& keys, float t, float& blend)
{
    blend = 0.0f;
    if (t <= keys[0].time)
        return 0;
    if (t >= keys.back().time)
        return static_cast<uint32_t>(keys.size() - 1);
    uint32_t lo = 0, hi = static_cast<uint32_t>(keys.size() - 1);
    while (hi - lo > 1)
    {
        const uint32_t mid = (lo + hi) / 2;
        (keys[mid].time <= t ? lo : hi) = mid;
    }
    const float span = keys[hi].time - keys[lo].time;
    blend = span > 0.0f ? (t - keys[lo].time) / span : 0.0f;
    return lo;
}

// Keys in time order with finite values; a track that breaks this cannot be evaluated.
bool IsFinite(const motVectorKey& k)
{
    return std::isfinite(k.time) && std::isfinite(k.x) && std::isfinite(k.y) && std::isfinite(k.z);
}
bool IsFinite(const motQuatKey& k)
{
    return std::isfinite(k.time) && std::isfinite(k.x) && std::isfinite(k.y) && std::isfinite(k.z) &&
           std::isfinite(k.w);
}
template <class K>
bool IsUsable(const kxVector<K>& keys)
{
    for (size_t i = 0; i < keys.size(); ++i)
        if (!IsFinite(keys[i]) || (i > 0 && !(keys[i - 1].time <= keys[i].time)))
            return false;
    return true;
}
} // namespace

bool motActorMotion::Load(const kxString& path)
{
    kxFile file;
    if (!file.Open(path, kxString("rb")))
    {
        kxERROR(kxERR_ASSERT, "motion file<%s> not found", path.GetText());
        return false;
    }
    file.SetDirection(kxSTREAM_READ);
    motMotionData data;
    (void)data.Serialize(file); // a damaged file keeps what could be read
    file.Close();
    Build(data);
    kxGetFileTitle(m_name, path);
    return true;
}

bool motActorMotion::Build(const motMotionData& data)
{
    m_tracks.clear();
    float startTicks = FLT_MAX, endTicks = -FLT_MAX;
    for (const motNodeRecord& node : data.nodeRecords)
    {
        Track track;
        track.name = node.name;
        track.positions = Slice(data.positionKeys, node.positionFirst, node.positionCount);
        track.rotations = Slice(data.rotationKeys, node.rotationFirst, node.rotationCount);
        // Keys out of time order or not numbers cannot be evaluated: such a track is dropped.
        if (!IsUsable(track.positions))
            track.positions.clear();
        if (!IsUsable(track.rotations))
            track.rotations.clear();
        for (const motVectorKey& k : track.positions)
            startTicks = std::min(startTicks, k.time), endTicks = std::max(endTicks, k.time);
        for (const motQuatKey& k : track.rotations)
            startTicks = std::min(startTicks, k.time), endTicks = std::max(endTicks, k.time);
        m_tracks.push_back(std::move(track));
    }
    if (endTicks >= startTicks)
    {
        m_startFrame = startTicks / TICKS_PER_FRAME;
        m_endFrame = endTicks / TICKS_PER_FRAME;
    }
    else
        m_startFrame = m_endFrame = 0.0f; // no key: a motion of no length
    return true;
}

const motActorMotion::Track* motActorMotion::FindTrack(const char* node) const
{
    if (!node)
        return nullptr;
    for (const Track& track : m_tracks)
        if (track.name.EqualsNoCase(node))
            return &track;
    return nullptr;
}

bool motActorMotion::HasNode(const char* node) const
{
    return FindTrack(node) != nullptr;
}

void motActorMotion::EvalNodeAtFrame(mmMatrix44& out, const char* node, float frame) const
{
    out.SetIdentity();
    const Track* track = FindTrack(node);
    if (!track)
        return;
    const float t = frame * TICKS_PER_FRAME;
    if (!track->rotations.empty())
    {
        float blend;
        const uint32_t i = Locate(track->rotations, t, blend);
        const motQuatKey& a = track->rotations[i];
        const motQuatKey& b = track->rotations[std::min<size_t>(i + 1, track->rotations.size() - 1)];
        mmQuaternion q;
        q.Blend(mmQuaternion(a.x, a.y, a.z, a.w), mmQuaternion(b.x, b.y, b.z, b.w), blend);
        q.Normalize();
        out.SetRotationQuaternion(q);
    }
    out.SetTranslation(s_Translation(*track, t));
}

mmPnt3<float> motActorMotion::s_Translation(const Track& track, float ticks)
{
    if (track.positions.empty())
        return mmPnt3<float>(0.0f, 0.0f, 0.0f);
    float blend;
    const uint32_t i = Locate(track.positions, ticks, blend);
    const motVectorKey& a = track.positions[i];
    const motVectorKey& b = track.positions[std::min<size_t>(i + 1, track.positions.size() - 1)];
    return mmPnt3<float>(a.x + (b.x - a.x) * blend, a.y + (b.y - a.y) * blend, a.z + (b.z - a.z) * blend);
}

mmPnt3<float> motActorMotion::GetRootTranslationAtFrame(float frame) const
{
    const Track* track = FindTrack(ROOT_BONE);
    return track ? s_Translation(*track, frame * TICKS_PER_FRAME) : mmPnt3<float>(0.0f, 0.0f, 0.0f);
}
