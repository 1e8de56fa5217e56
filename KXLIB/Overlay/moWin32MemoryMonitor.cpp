/*
 * Feeds heap usage figures to up to four windows: two pie charts, a curve chart and a monitor
 * window that is asked to repaint. The manager's loop calls Refresh when idle and enabled; Refresh
 * limits its own rate, looks the windows up by tree id and copies the figures from kxMem. Windows
 * that are not set or not found are skipped.
 */
#include "KXLIB/Overlay/moWin32MemoryMonitor.h"

#include "KXLIB/Core/Base/kxMem.h"
#include "KXLIB/Overlay/moWin32Manager.h"
#include "PLATFORM/Window/plWindow.h"

namespace
{
// One red-green-blue colour per heap, far enough apart to tell neighbouring slices.
constexpr uint32_t kHeapColours[moWin32MemoryMonitor::HEAP_COUNT] = {
    0xE6194B, 0x3CB44B, 0xFFE119, 0x4363D8, 0xF58231, 0x911EB4, 0x46F0F0, 0xF032E6, 0xBCF60C,
    0xFABEBE, 0x008080, 0xE6BEFF, 0x9A6324, 0xFFFAC8, 0x800000, 0xAAFFC3, 0x808000, 0xFFD8B1,
    0x000075, 0x808080, 0xFFFFFF, 0xA0A0FF, 0xFF6060, 0x60FF60, 0x6060FF, 0xC0C000, 0x00C0C0,
    0xC000C0, 0x804000, 0x408000, 0x004080, 0x800040, 0x408080, 0x804080, 0x808040,
};

// The lookup is repeated at each refresh instead of keeping pointers, and an id of another window
// type gives null through the dynamic cast.
template <class T> T* Window(moWin32Manager& manager, int32_t id)
{
    return id == -1 ? nullptr : dynamic_cast<T*>(manager.FindNode(id));
}
} // namespace

void moWin32MemoryMonitor::Reset()
{
    m_enabled = false;
    for (int32_t& id : m_ids)
        id = -1;
    m_refreshed = false; // the next refresh comes at once
}

void moWin32MemoryMonitor::SetWindows(int32_t monitor, int32_t bytesChart, int32_t blocksChart, int32_t curveChart)
{
    m_ids[0] = monitor;
    m_ids[1] = bytesChart;
    m_ids[2] = blocksChart;
    m_ids[3] = curveChart;
}

uint32_t moWin32MemoryMonitor::s_GetHeapColour(int32_t heap)
{
    // Adds full alpha, so heap 1 gives 0xFF3CB44B. An index out of range takes heap 0's colour.
    return 0xFF000000u | kHeapColours[heap >= 0 && heap < HEAP_COUNT ? heap : 0];
}

bool moWin32MemoryMonitor::Refresh(moWin32Manager& manager, int64_t now)
{
    // Exactly one period later is still too early. m_refreshed lets the first call through
    // whatever the clock reads.
    if (m_refreshed && now - m_lastRefresh <= REFRESH_PERIOD)
        return false;
    m_refreshed = true;
    m_lastRefresh = now;
    moWin32* monitor = Window<moWin32>(manager, m_ids[0]);
    moWin32PieChart* bytesChart = Window<moWin32PieChart>(manager, m_ids[1]);
    moWin32PieChart* blocksChart = Window<moWin32PieChart>(manager, m_ids[2]);
    moWin32CurveChart* curveChart = Window<moWin32CurveChart>(manager, m_ids[3]);
    if (bytesChart)
        bytesChart->Clear();
    if (blocksChart)
        blocksChart->Clear();
    kxMem* mem = kxGetMem();
    // 64 bits wide, because the sum of several 32-bit heap sizes can pass 4 GB.
    uint64_t totals[2] = {0, 0};
    for (int32_t heap = 0; heap < HEAP_COUNT; ++heap)
    {
        const uint32_t bytes = mem ? mem->GetHeapBytes(heap) : 0;
        const int32_t liveBlocks = mem ? mem->GetHeapBlocks(heap) : 0;
        // A negative count is taken as 0 for slices and totals, while the curve gets the raw
        // value: -3 adds no slice, hides the curve and is stored as sample -3.
        const uint32_t blocks = liveBlocks > 0 ? static_cast<uint32_t>(liveBlocks) : 0;
        if (bytes != 0 && bytesChart)
            bytesChart->AddSlice(bytes, s_GetHeapColour(heap));
        if (blocks != 0 && blocksChart)
            blocksChart->AddSlice(blocks, s_GetHeapColour(heap));
        totals[0] += bytes;
        totals[1] += blocks;
        if (curveChart)
        {
            curveChart->GetCurve().SetCurveVisible(heap, blocks != 0);
            curveChart->GetCurve().SetLastSample(heap, liveBlocks);
        }
    }
    if (bytesChart)
        bytesChart->SetTotal(totals[0]);
    if (blocksChart)
        blocksChart->SetTotal(totals[1]);
    if (curveChart)
        curveChart->GetCurve().Update(static_cast<float>(REFRESH_PERIOD));
    // Posted, not sent, so the repaint happens when the message loop next takes it from the queue.
    if (monitor && monitor->GetHandle() != 0)
        plPostMessage(monitor->GetHandle(), plWM_PAINT, 0, 0);
    return true;
}
