#pragma once
// Kinds 1 and 2: one float channel (a light's shadow roll, a camera's roll or field of view).
#include "KXLIB/Motion/motController.h"
#include "KXLIB/Motion/motKeyTrack.h"

class motFloatRecord;

class motFloatController final : public motController
{
public:
    explicit motFloatController(uint32_t kind) : motController(kind) {}
    void Fill(const motFloatRecord& record);

    void Eval(bool) override { m_track.Eval(&m_value, m_time); }
    bool IsUVXForm() const override { return false; }
    float GetStartFrame() const override { return m_track.GetStartFrame(); }
    float GetEndFrame() const override { return m_track.GetEndFrame(); }
    float GetValue() const override { return m_value; }

private:
    motFloatKeyTrack m_track;
    float m_value = 0.0f;
};
