/*
 * Samples a float key track at the controller's current time and keeps the result for GetValue;
 * the frame range and the loop mode are those of the track.
 */
#pragma once
// Kind 6: a drawable node's visibility (shown while above 0.5); 1 until evaluated.
#include "KXLIB/Motion/motController.h"
#include "KXLIB/Motion/motKeyTrack.h"

class motFloatRecord;

class motVisibilityController final : public motController
{
public:
    motVisibilityController() : motController(motCONTROLLER_VISIBILITY) {}
    void Fill(const motFloatRecord& record);

    // The flag is ignored: each call samples the track again at m_time.
    void Eval(bool) override { m_track.Eval(&m_value, m_time); }
    void SetLoopMode(int32_t mode) override { m_track.SetMode(mode); }
    bool IsUVXForm() const override { return false; }
    float GetStartFrame() const override { return m_track.GetStartFrame(); }
    float GetEndFrame() const override { return m_track.GetEndFrame(); }
    float GetValue() const override { return m_value; }

private:
    motFloatKeyTrack m_track;
    float m_value = 1.0f;
};
