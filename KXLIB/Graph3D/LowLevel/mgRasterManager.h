#pragma once
// Timing bars over the engine's chronometers: one horizontal bar per named chronometer, so that the
// share of each task in a frame can be seen. Bar 0 is "Total Time", the whole frame. Draw, once a
// frame, closes the frame's total and draws graduations and bars with the engine's screen-space drawer.
#include "KXLIB/Core/kxChronoManager.h"
#include "KXLIB/Core/kxVector.h"

#include <cstdint>

struct mgRasterBar
{
    uint64_t value;                // displayed time-stamp ticks (a chronometer's total of the last frame)
    float x, y, width, height;     // screen pixels
    uint8_t red, green, blue, alpha;
};

class mgRasterManager : public kxChronoManager
{
public:
    // Creates "Total Time" (index 0) and its bar at y = 2 line heights, full length, and starts it.
    // originX: left edge of the bars in pixels (the scheduler uses 120).
    explicit mgRasterManager(float originX);
    ~mgRasterManager() override; // every chronometer but "Total Time" and every bar; the base frees the rest

    // Adds a chronometer and its bar at y = (index + 2) line heights, coloured 120, 120, 255; returns its
    // index, or -1 when no chronometer could be had.
    int32_t AddChrono(const char* name);
    void SetBarColor(int32_t index, int32_t red, int32_t green, int32_t blue); // components 0-255; bad index ignored
    void SetBarLength(float length);                  // full-scale length in pixels (100 ms)
    void SetAutoScale(bool on, float graduationCount); // scale pair: auto-scale flag and graduation count
    void RemoveChronos(); // every chronometer and bar but "Total Time"

    // Once per frame: stops and restarts "Total Time", then draws the graduations (alternating dark
    // red and dark blue blocks at y = one line height) and every bar as a filled rectangle.
    void Draw();
    struct Layout
    {
        float totalLength;   // pixels of bar 0
        float graduations;   // blocks the full-scale length is cut into
        float barScale;      // pixels per tick of the other bars
    };
    Layout ComputeLayout(uint64_t frameTicks) const;

    mgRasterBar* GetBar(int32_t index); // null outside [0, count)
    int32_t GetBarCount() const { return static_cast<int32_t>(m_bars.size()); }

    float GetOriginX() const { return m_originX; }
    float GetBarLength() const { return m_barLength; }
    float GetLineHeight() const { return m_lineHeight; }
    float GetTickScale() const { return m_tickScale; } // pixels per tick at full scale
    void SetTickScale(float scale) { m_tickScale = scale; }
    bool IsAutoScale() const { return m_autoScale; }
    float GetGraduationCount() const { return m_graduationCount; }

private:
    void UpdateTickScale(); // milliseconds per tick x bar length x 0.01

    float m_originX;
    float m_barLength = 800.0f;
    float m_lineHeight = 8.0f;
    float m_tickScale = 0.0f;
    bool m_autoScale = true;
    float m_graduationCount = 6.0f;
    kxVector<mgRasterBar> m_bars;
};
