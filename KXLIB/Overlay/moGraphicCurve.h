#pragma once
// Scrolling line charts of integer samples: curves of a fixed number of samples each, drawn between a
// minimum and a maximum scale (or the smallest and largest samples when the scale is automatic). The
// producer writes each curve's newest value into its last slot (SetLastSample) and advances the chart
// (Update): once per period every curve shifts one slot towards the start. The memory monitor of the
// window manager feeds one; the curve widget draws one.
#include <cstddef>
#include <cstdint>
#include <climits>
#include <vector>

class moGraphicCurve
{
public:
    struct Curve
    {
        std::vector<int32_t> samples; // the samples-per-curve count, zeroed
        bool visible = false;
        uint32_t colour = 0; // ARGB; the alpha is not drawn
        int32_t smallest = INT32_MAX; // over the samples, as of the last SetLastSample (INT32_MAX and
        int32_t largest = INT32_MIN;  // INT32_MIN before any; 0 once SetSamplesPerCurve zeroed them)
    };

    // Appends count curves (not visible), then gives every curve zeroed samples of the current count.
    void AddCurves(int32_t count);
    // The samples each curve keeps (all reset to 0); a count below 0 keeps none.
    void SetSamplesPerCurve(int32_t count);
    void SetScale(int32_t minimum, int32_t maximum) { m_minimum = minimum, m_maximum = maximum; }
    void SetAutoScale(bool on) { m_autoScale = on; }
    void SetUpdatePeriod(float milliseconds) { m_period = milliseconds; }
    void SetCurve(int32_t index, bool visible, uint32_t colour); // nothing for an index out of range
    void SetCurveVisible(int32_t index, bool visible);          // nothing for an index out of range
    void SetCurveColor(int32_t index, uint32_t red, uint32_t green, uint32_t blue, uint32_t alpha);
    // Stores the value in the curve's last slot and takes the curve's smallest and largest sample over
    // all its slots again. Nothing for an index out of range or a curve without samples.
    void SetLastSample(int32_t index, int32_t value);
    // The settings of another chart (scale, auto scale, period, samples per curve) and as many curves
    // with its visibility and colours; the samples are zeroed, not copied.
    void CopySettings(const moGraphicCurve& other);
    // Advances the chart by the milliseconds: once the time gathered reaches the period (it starts at
    // 1000), one shift (however long the step), the chart's smallest and largest samples from the
    // curves' (largest = smallest + 1 when equal) and, with auto scale, the scale from them.
    void Update(float milliseconds);

    int32_t GetCurveCount() const { return static_cast<int32_t>(m_curves.size()); }
    const Curve* GetCurve(int32_t index) const
    {
        return index >= 0 && index < GetCurveCount() ? &m_curves[static_cast<size_t>(index)] : nullptr;
    }
    int32_t GetSamplesPerCurve() const { return m_samplesPerCurve; }
    int32_t GetMinimumScale() const { return m_minimum; }
    int32_t GetMaximumScale() const { return m_maximum; }
    int32_t GetSmallestSample() const { return m_smallest; }
    int32_t GetLargestSample() const { return m_largest; }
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
    int32_t m_smallest = -1;
    int32_t m_largest = -1;
    float m_period = 1000.0f;
    float m_elapsed = 1000.0f;
    std::vector<Curve> m_curves;
};
