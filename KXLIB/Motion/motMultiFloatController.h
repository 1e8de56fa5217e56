#pragma once
// Kind 4: a list of float channels, one value each in record order (a mesh's morph weights).
#include "KXLIB/Motion/motController.h"
#include "KXLIB/Motion/motKeyTrack.h"

class motMultiFloatRecord;

class motMultiFloatController final : public motController
{
public:
    motMultiFloatController() : motController(motCONTROLLER_MULTI_FLOAT) {}
    void Fill(const motMultiFloatRecord& record);

    void Eval(bool) override;
    bool IsUVXForm() const override { return false; }
    float GetStartFrame() const override;
    float GetEndFrame() const override;
    float GetValue() const override { return m_values.empty() ? 0.0f : m_values[0]; }

    const kxVector<float>& GetValues() const { return m_values; }

private:
    kxVector<motFloatKeyTrack> m_tracks;
    kxVector<float> m_values;
};
