#pragma once
// Scrolling line charts of integer samples: curves of a fixed number of samples each, drawn between a
// minimum and a maximum scale (or the smallest and largest samples when the scale is automatic). This
// form keeps the settings and the curves' samples; shifting and drawing come later.
#include <cstddef>
#include <cstdint>
#include <vector>

class moGraphicCurve
{
public:
    struct Curve
    {
        std::vector<int32_t> samples; // the samples-per-curve count, zeroed
        bool visible = false;
        uint32_t colour = 0; // ARGB; the alpha is not drawn
    };

    // Appends count curves (not visible), then gives every curve zeroed samples of the current count.
    void AddCurves(int32_t count);
    // The samples each curve keeps (all reset to 0); a count below 0 keeps none.
    void SetSamplesPerCurve(int32_t count);
    void SetScale(int32_t minimum, int32_t maximum) { m_minimum = minimum, m_maximum = maximum; }
    void SetAutoScale(bool on) { m_autoScale = on; }
    void SetUpdatePeriod(float milliseconds) { m_period = milliseconds; }
    void SetCurve(int32_t index, bool visible, uint32_t colour); // nothing for an index out of range

    int32_t GetCurveCount() const { return static_cast<int32_t>(m_curves.size()); }
    const Curve* GetCurve(int32_t index) const
    {
        return index >= 0 && index < GetCurveCount() ? &m_curves[static_cast<size_t>(index)] : nullptr;
    }
    int32_t GetSamplesPerCurve() const { return m_samplesPerCurve; }
    int32_t GetMinimumScale() const { return m_minimum; }
    int32_t GetMaximumScale() const { return m_maximum; }
    bool IsAutoScale() const { return m_autoScale; }
    float GetUpdatePeriod() const { return m_period; } // milliseconds

    // Samples per curve past this are refused (a description could ask for any count).
    static constexpr int32_t MAX_SAMPLES = 65536;
    static constexpr int32_t MAX_CURVES = 256;

private:
    bool m_autoScale = false;
    int32_t m_minimum = 0;
    int32_t m_maximum = 0;
    int32_t m_samplesPerCurve = 0;
    float m_period = 1000.0f;
    std::vector<Curve> m_curves;
};
