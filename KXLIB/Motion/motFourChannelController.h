/*
 * Keeps four key tracks that are filled from one record and evaluated at one time, with the
 * results stored until the next Eval.
 */
#pragma once
// Kind 3: three float channels and a three-component channel (a light's range, colour and cone).
#include "KXLIB/Motion/motController.h"
#include "KXLIB/Motion/motKeyTrack.h"

class motFourChannelRecord;

class motFourChannelController final : public motController
{
public:
    motFourChannelController() : motController(motCONTROLLER_FOUR_CHANNEL) {}
    void Fill(const motFourChannelRecord& record);

    void Eval(bool) override;
    bool IsUVXForm() const override { return false; }
    float GetStartFrame() const override;
    float GetEndFrame() const override;
    // Only the first channel shows through the common interface; the rest need GetChannel and
    // GetVector.
    float GetValue() const override { return m_values[0]; }

    float GetChannel(int i) const { return m_values[i]; } // 0 to 2
    const mmPnt3<float>& GetVector() const { return m_vector; }

private:
    motFloatKeyTrack m_channels[3];
    motVectorKeyTrack m_vectorTrack;
    // These zeros remain for channels without keys.
    float m_values[3] = {0.0f, 0.0f, 0.0f};
    mmPnt3<float> m_vector;
};
