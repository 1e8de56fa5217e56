#pragma once
// Kind 0: a node's transform from position, rotation and scale key tracks, blended with the node
// controllers of other motions.
#include "KXLIB/Motion/motController.h"
#include "KXLIB/Motion/motKeyTrack.h"

class motMotionData;
class motNodeRecord;

struct motNodeTransform
{
    mmPnt3<float> position;
    mmQuaternion rotation;
    mmPnt3<float> scale{1.0f, 1.0f, 1.0f};

    // m = scale, then rotation, then translation (row vectors).
    void Compose(mmMatrix44& m) const;
};

class motNodeController final : public motController
{
public:
    motNodeController() : motController(motCONTROLLER_TRANSFORM) {}

    // The record's name and its key ranges in the data's pools, tracks looping. A range that leaves
    // its pool is cut at the pool's end, and a track with keys that are not numbers or out of time
    // order is left empty; false when either happened. Budget is the number of keys the motion may
    // still copy (ranges of a damaged file may all name the whole pool); the keys taken are counted
    // off it, and a range beyond it is cut.
    bool Fill(const motNodeRecord& record, const motMotionData& data, uint64_t& budget);

    void Eval(bool withBlendSources) override;
    void SetLoopMode(int32_t mode) override;
    bool IsUVXForm() const override { return false; }
    float GetStartFrame() const override;
    float GetEndFrame() const override;
    void EvalTransform(mmMatrix44& out) const override { m_transform.Compose(out); }

    // The transform at a frame composed into m; time and values stay as they were.
    void EvalAt(mmMatrix44& m, float frame);
    // The transform of the first (last) key of each track, composed into m; the values keep it.
    void ApplyFirstKeys(mmMatrix44& m);
    void ApplyLastKeys(mmMatrix44& m);
    // The transform at a frame with the tracks clamped at their ends, without blending and without
    // touching the controller (for simulation, which plays motions outside any actor).
    void EvalClamped(motNodeTransform& out, float frame) const;

    const motNodeTransform& GetTransform() const { return m_transform; }
    motVectorKeyTrack& GetPositionTrack() { return m_position; }
    motQuatKeyTrack& GetRotationTrack() { return m_rotation; }
    motVectorKeyTrack& GetScaleTrack() { return m_scale; }

private:
    motVectorKeyTrack m_position;
    motQuatKeyTrack m_rotation;
    motVectorKeyTrack m_scale;
    motNodeTransform m_transform;
};
