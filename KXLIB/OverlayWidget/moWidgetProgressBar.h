#pragma once
// A progress bar: a value between a minimum and a maximum shown as a bar coloured by its percentage
// (red to 25 %, orange to 50 %, yellow to 75 %, green above) or as the part of its bar image; it
// grows to the right, upwards when vertical, or both ways from zero when zero-centred. Only the bar
// is drawn; a value beyond the range fills it, one below leaves it empty, and a bar whose minimum
// equals its maximum draws nothing.
#include "KXLIB/OverlayWidget/moWidget.h"

#include <vector>

class moWidgetProgressBar : public moWidget
{
public:
    enum : uint32_t
    {
        EV_CURRENT = 79,  // a: const float*
        EV_MINIMUM = 80,  // a: const float*
        EV_MAXIMUM = 81,  // a: const float*
        EV_VERTICAL = 82, // a: bool (lowest bit)
    };
    struct Threshold
    {
        float percent;
        uint32_t colour; // ARGB
    };

    moWidgetProgressBar();

    void SetValues(float current, float minimum, float maximum); // minimum, maximum, then current
    void SetCurrent(float value) { SendEvent(EV_CURRENT, reinterpret_cast<intptr_t>(&value)); }
    void SetMinimum(float value) { SendEvent(EV_MINIMUM, reinterpret_cast<intptr_t>(&value)); }
    void SetMaximum(float value) { SendEvent(EV_MAXIMUM, reinterpret_cast<intptr_t>(&value)); }
    void SetVertical(bool on) { SendEvent(EV_VERTICAL, on); }
    void SetZeroCentred(bool on) { m_zeroCentred = on; }
    void SetBarTexture(const char* graphic) { SetTexture(graphic); }
    float GetCurrent() const { return m_current; }
    float GetMinimum() const { return m_minimum; }
    float GetMaximum() const { return m_maximum; }
    bool IsVertical() const { return m_vertical; }
    bool IsZeroCentred() const { return m_zeroCentred; }
    // The colour of the first threshold whose percent is not below percent (clamped to 0 .. 100).
    uint32_t ColourOf(float percent) const;
    // Where the current value lies from the minimum to the maximum, clamped to 0 .. 100; false (and
    // nothing drawn) when the minimum equals the maximum.
    bool Percent(float& percent) const;
    // The bar's rectangle (x, y, width, height), a value outside the range shown at its end; false
    // when the range is empty.
    bool BarRect(float out[4]) const;

    // The keys of every widget, then PB_MIN_PROGRESS, PB_MAX_PROGRESS, PB_CURRENT_PROGRESS, PB_VERTICAL,
    // PB_ZERO_CENTER, PB_TEXTURE_FRAME and PB_TEXTURE (each when present).
    void LoadProperties(kxINI& ini, const char* section) override;
    void CopyFrom(const moWidget& other) override;
    void Render() override;
    int32_t OnEvent(uint32_t code, intptr_t a, intptr_t b, intptr_t c, intptr_t d) override;

private:
    std::vector<Threshold> m_thresholds;
    float m_current = 0.0f;
    float m_minimum = 0.0f;
    float m_maximum = 0.0f;
    bool m_vertical = false;
    bool m_zeroCentred = false;
};
