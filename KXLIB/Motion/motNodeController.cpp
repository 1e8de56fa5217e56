/*
 * Plays one node's animation: it copies the node's key ranges out of pools shared by the whole
 * motion, samples them into a transform and mixes in the transforms of blend sources. Fill comes
 * first and leaves each track either empty or with finite keys in time order. Eval then writes
 * m_transform from the tracks at m_time, and EvalTransform only composes what it left there.
 * EvalAt and the first and last key methods go through the same m_transform, while EvalClamped
 * fills the caller's transform and leaves the controller alone.
 */
#include "KXLIB/Motion/motNodeController.h"

#include "KXLIB/Motion/motMotionData.h"

#include <algorithm>
#include <cmath>

namespace
{
// Appends the keys [first, first + count) of the pool; true when the range had to be cut.
template <class Track, class Key>
bool AddRange(Track& track, const kxVector<Key>& pool, uint32_t first, uint32_t count, uint64_t& budget)
{
    // Sums are made in 64 bits, so first + count cannot wrap. With a pool of 10 keys, first 8 and
    // count 5 give begin 8 and last 10: two keys are copied and the result is true.
    const uint64_t size = pool.size();
    const uint64_t begin = std::min<uint64_t>(first, size);
    const uint64_t last = std::min<uint64_t>({uint64_t(first) + count, size, begin + budget});
    track.keys.reserve(last - begin);
    track.times.reserve(last - begin);
    for (uint64_t i = begin; i < last; ++i)
        track.AddKey(pool[i]);
    budget -= last - begin;
    return last - begin != count;
}

bool Finite(const motVectorKey& k)
{
    return std::isfinite(k.time) && std::isfinite(k.value.x) && std::isfinite(k.value.y) && std::isfinite(k.value.z);
}
bool Finite(const motQuatKey& k)
{
    return std::isfinite(k.time) && std::isfinite(k.value.x) && std::isfinite(k.value.y) &&
           std::isfinite(k.value.z) && std::isfinite(k.value.w);
}

// Keys that are not numbers, or out of time order, would put every pose of the node (and the travel
// the simulation takes from the root bone) out of reach: such a track is emptied. True when it was.
template <class Track>
bool DropUnusable(Track& track)
{
    // Equal times pass: 0, 5, 5 is kept, while 0, 5, 3 empties the track.
    for (size_t i = 0; i < track.keys.size(); ++i)
        if (!Finite(track.keys[i]) || (i > 0 && !(track.keys[i - 1].time <= track.keys[i].time)))
        {
            track = Track();
            // The fresh track has lost the mode Fill gave it.
            track.SetMode(motTRACK_LOOP);
            return true;
        }
    return false;
}

template <class Track>
float FirstStart(const Track& a, const Track& b, const motQuatKeyTrack& r)
{
    return std::min({a.GetStartFrame(), b.GetStartFrame(), r.GetStartFrame()});
}
} // namespace

void motNodeTransform::Compose(mmMatrix44& m) const
{
    m.SetRotationQuaternion(rotation);
    m.Scale(scale);
    m.SetTranslation(position);
}

bool motNodeController::Fill(const motNodeRecord& record, const motMotionData& data, uint64_t& budget)
{
    m_name = record.name;
    m_position.SetMode(motTRACK_LOOP);
    m_rotation.SetMode(motTRACK_LOOP);
    m_scale.SetMode(motTRACK_LOOP);
    // The tracks draw on one budget in this order: with 100 keys left and counts of 60, 30 and 20,
    // scale gets only 10 and Fill returns false. Keys dropped afterwards stay counted.
    bool cut = AddRange(m_position, data.positionKeys, record.positionFirst, record.positionCount, budget);
    cut |= AddRange(m_rotation, data.rotationKeys, record.rotationFirst, record.rotationCount, budget);
    cut |= AddRange(m_scale, data.scaleKeys, record.scaleFirst, record.scaleCount, budget);
    cut |= DropUnusable(m_position);
    cut |= DropUnusable(m_rotation);
    cut |= DropUnusable(m_scale);
    return !cut;
}

void motNodeController::Eval(bool withBlendSources)
{
    if (withBlendSources)
        UpdateBlendSources();
    m_position.Eval(&m_transform.position, m_time);
    m_scale.Eval(&m_transform.scale, m_time);
    m_rotation.Eval(&m_transform.rotation, m_time);
    for (const motBlendEntry& entry : m_blends)
    {
        // The kind check is what makes the static_cast below valid.
        if (!entry.source || entry.source->GetKind() != motCONTROLLER_TRANSFORM)
            continue;
        const motNodeTransform& s = static_cast<const motNodeController&>(*entry.source).m_transform;
        const float w = entry.weight;
        // Each source is mixed into the result so far, so order matters: two sources of weight 0.5
        // leave the node's own value 0.25, the first source 0.25 and the second 0.5.
        m_transform.position = m_transform.position * (1.0f - w) + s.position * w;
        m_transform.scale = m_transform.scale * (1.0f - w) + s.scale * w;
        m_transform.rotation.Blend(m_transform.rotation, s.rotation, w);
    }
}

void motNodeController::SetLoopMode(int32_t mode)
{
    m_position.SetMode(mode);
    m_rotation.SetMode(mode);
    m_scale.SetMode(mode);
}

float motNodeController::GetStartFrame() const
{
    return FirstStart(m_position, m_scale, m_rotation);
}

float motNodeController::GetEndFrame() const
{
    return std::max({m_position.GetEndFrame(), m_scale.GetEndFrame(), m_rotation.GetEndFrame()});
}

void motNodeController::EvalAt(mmMatrix44& m, float frame)
{
    const float kept = m_time;
    m_time = frame;
    Eval(true);
    m_transform.Compose(m);
    m_time = kept;
    // The values are not saved but evaluated again for the restored time, so m has to be composed
    // before this.
    Eval(true);
}

void motNodeController::ApplyFirstKeys(mmMatrix44& m)
{
    // A track without keys leaves its part of m_transform as it was.
    if (!m_position.IsEmpty())
        m_transform.position = m_position.keys.front().value;
    if (!m_rotation.IsEmpty())
        m_transform.rotation = m_rotation.keys.front().value;
    if (!m_scale.IsEmpty())
        m_transform.scale = m_scale.keys.front().value;
    m_transform.Compose(m);
}

void motNodeController::ApplyLastKeys(mmMatrix44& m)
{
    if (!m_position.IsEmpty())
        m_transform.position = m_position.keys.back().value;
    if (!m_rotation.IsEmpty())
        m_transform.rotation = m_rotation.keys.back().value;
    if (!m_scale.IsEmpty())
        m_transform.scale = m_scale.keys.back().value;
    m_transform.Compose(m);
}

void motNodeController::EvalClamped(motNodeTransform& out, float frame) const
{
    out = motNodeTransform();
    m_position.EvalMode(&out.position, frame, motTRACK_CLAMP);
    m_scale.EvalMode(&out.scale, frame, motTRACK_CLAMP);
    m_rotation.EvalMode(&out.rotation, frame, motTRACK_CLAMP);
}
