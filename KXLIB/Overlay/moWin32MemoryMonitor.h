#pragma once
// The heap-usage monitor of the window manager: when attached (moWin32Manager::AttachMemoryMonitor)
// and enabled, the base message loop refreshes it at most every 500 ms. A refresh reads two figures
// of each of the allocator's 35 heaps (bytes in use, live blocks) and hands them to window objects of
// the manager's tree named by id: two pie charts (one slice per heap with a nonzero figure, in the
// heap's colour) and a curve chart (one curve per heap: visible while it has live blocks, the block
// count as its newest sample, advanced by 500 ms); then it asks the monitor window to repaint. The
// charts are data: how (and whether) they are drawn is their owner's affair.
#include "KXLIB/Overlay/moGraphicCurve.h"
#include "KXLIB/Overlay/moWin32.h"

#include <cstdint>
#include <vector>

class moWin32Manager;

// A pie chart window: slices (value, opaque ARGB colour) and their total.
class moWin32PieChart : public moWin32
{
public:
    struct Slice
    {
        uint32_t value;
        uint32_t colour;
    };
    void Clear()
    {
        m_slices.clear();
        m_total = 0;
    }
    void AddSlice(uint32_t value, uint32_t colour) { m_slices.push_back({value, colour}); }
    void SetTotal(uint64_t total) { m_total = total; }
    const std::vector<Slice>& GetSlices() const { return m_slices; }
    uint64_t GetTotal() const { return m_total; }

private:
    std::vector<Slice> m_slices;
    uint64_t m_total = 0;
};

// A curve chart window: the chart its owner sets up (curves, samples per curve, period).
class moWin32CurveChart : public moWin32
{
public:
    moGraphicCurve& GetCurve() { return m_curve; }
    const moGraphicCurve& GetCurve() const { return m_curve; }

private:
    moGraphicCurve m_curve;
};

class moWin32MemoryMonitor
{
public:
    static constexpr int32_t HEAP_COUNT = 35;
    static constexpr int64_t REFRESH_PERIOD = 500; // milliseconds

    moWin32MemoryMonitor() { Reset(); }
    // Disabled, no windows (ids -1); the next refresh comes at once.
    void Reset();
    void SetEnabled(bool enabled) { m_enabled = enabled; }
    bool IsEnabled() const { return m_enabled; }
    // Tree ids of the monitor window, the two pie charts (bytes in use, live blocks) and the curve
    // chart; -1 for none.
    void SetWindows(int32_t monitor, int32_t bytesChart, int32_t blocksChart, int32_t curveChart);
    int32_t GetMonitorWindowId() const { return m_ids[0]; }
    int32_t GetBytesChartId() const { return m_ids[1]; }
    int32_t GetBlocksChartId() const { return m_ids[2]; }
    int32_t GetCurveChartId() const { return m_ids[3]; }

    // At the millisecond time now: nothing (false) unless this is the first refresh or more than
    // 500 ms passed since the last one; else the refresh above (true). Windows the ids do not name, or that are not of the
    // expected kind, are left out.
    bool Refresh(moWin32Manager& manager, int64_t now);
    // The heap's colour (opaque ARGB); heaps outside 0..34 get the first.
    static uint32_t s_GetHeapColour(int32_t heap);

private:
    bool m_enabled = false;
    int32_t m_ids[4] = {-1, -1, -1, -1};
    int64_t m_lastRefresh = 0;
    bool m_refreshed = false;
};
