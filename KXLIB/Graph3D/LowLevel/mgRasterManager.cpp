/*
 * Turns chronometer ticks into coloured bars on a pixel scale. Entry i of m_bars belongs to
 * chronometer i of the base class, so both lists must grow and shrink together through the methods
 * here. UpdateTickScale sets the pixels per tick, ComputeLayout derives a frame's lengths from it,
 * and Draw stores the widths and passes the rectangles to the engine's 2D drawer. Draw times bar 0
 * itself, from one call to the next, and just reads the other chronometers.
 */
#include "KXLIB/Graph3D/LowLevel/mgRasterManager.h"

#include "KXLIB/Core/kxTimeStampClock.h"
#include "KXLIB/Graph3D/LowLevel/mgDraw2D.h"
#include "KXLIB/Graph3D/LowLevel/mgEngineDx.h"

#include <cmath>

namespace
{
uint8_t Component(int32_t v)
{
    return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
}
} // namespace

// The factor 8.0 is the default bar length times 0.01 (800 × 0.01), as in UpdateTickScale, so a
// millisecond takes 8 pixels. If the first chronometer cannot be had, m_bars stays empty and Draw
// returns at once.
mgRasterManager::mgRasterManager(float originX) : m_originX(originX)
{
    // The time-stamp period is 0 until a time-stamp clock has calibrated it.
    m_tickScale = static_cast<float>(kxTimeStampClock::s_GetMillisecondsPerTick() * 8.0);
    int32_t total = kxChronoManager::AddChrono("Total Time");
    if (total < 0)
        return;
    m_bars.push_back({0, m_originX, 2.0f * m_lineHeight, m_barLength, m_lineHeight, 120, 120, 255, 255});
    GetChrono(total)->Start();
}

mgRasterManager::~mgRasterManager()
{
    RemoveChronos();
    m_bars.clear();
}

int32_t mgRasterManager::AddChrono(const char* name)
{
    int32_t index = kxChronoManager::AddChrono(name);
    if (index < 0)
        return -1;
    m_bars.push_back({0, m_originX, static_cast<float>(index + 2) * m_lineHeight, 0.0f, m_lineHeight, 120, 120, 255, 255});
    return index;
}

void mgRasterManager::SetBarColor(int32_t index, int32_t red, int32_t green, int32_t blue)
{
    mgRasterBar* bar = GetBar(index);
    if (!bar)
        return;
    bar->red = Component(red);
    bar->green = Component(green);
    bar->blue = Component(blue);
}

void mgRasterManager::SetBarLength(float length)
{
    m_barLength = length;
    UpdateTickScale();
}

void mgRasterManager::SetAutoScale(bool on, float graduationCount)
{
    m_autoScale = on;
    m_graduationCount = graduationCount;
    UpdateTickScale();
}

void mgRasterManager::RemoveChronos()
{
    RemoveChronosFrom(1);
    if (m_bars.size() > 1)
        m_bars.resize(1);
}

mgRasterBar* mgRasterManager::GetBar(int32_t index)
{
    if (index < 0 || index >= GetBarCount())
        return nullptr;
    return &m_bars[static_cast<size_t>(index)];
}

// Reads the clock's period again, so a call after calibration replaces a scale of 0. It also
// overwrites a scale given through SetTickScale.
void mgRasterManager::UpdateTickScale()
{
    m_tickScale = static_cast<float>(kxTimeStampClock::s_GetMillisecondsPerTick() * m_barLength * 0.01);
}

mgRasterManager::Layout mgRasterManager::ComputeLayout(uint64_t frameTicks) const
{
    Layout layout{};
    if (m_autoScale)
    {
        // At 8 pixels per millisecond and a length of 800, a 16 ms frame gives 16 × 8 × 1.2 =
        // 153.6 pixels, floor(0.192) + 5 = 5 graduations and 8 / 5 = 1.6 pixels per millisecond
        // for the other bars.
        layout.totalLength = float(frameTicks) * m_tickScale * 1.2f;
        layout.graduations = std::floor(layout.totalLength / m_barLength) + 5.0f;
        layout.barScale = m_tickScale / layout.graduations;
    }
    else
    {
        layout.totalLength = float(frameTicks) * m_tickScale;
        layout.graduations = m_graduationCount;
        layout.barScale = m_tickScale;
    }
    return layout;
}

void mgRasterManager::Draw()
{
    kxChrono* total = GetChrono(0);
    if (!total || m_bars.empty())
        return;
    // Read and restarted ahead of the returns below, so the next call measures a whole frame even
    // when this one draws nothing.
    total->Stop();
    m_bars[0].value = total->totalTicks;
    total->Reset();
    total->Start();
    if (m_bars[0].value == 0)
        return;
    const Layout layout = ComputeLayout(m_bars[0].value);
    mgEngineDx* engine = mgEngineDx::s_GetEngine();
    mgDraw2D* draw = engine ? engine->GetDraw2D() : nullptr;
    m_bars[0].width = layout.totalLength;
    for (int32_t i = 1; i < GetBarCount(); ++i)
        if (const kxChrono* chrono = GetChrono(i))
            m_bars[size_t(i)].width = float(chrono->totalTicks) * layout.barScale;
    if (!draw)
        return;
    const int32_t blocks = int32_t(layout.graduations);
    if (blocks > 0 && blocks < 10000)
    {
        // Five graduations over 800 pixels make blocks of 160, blue for even b and red for odd.
        const float step = m_barLength / float(blocks);
        const mgColor dark[2] = {mgColor(0, 0, 100, 255), mgColor(100, 0, 0, 255)};
        for (int32_t b = 0; b < blocks; ++b)
            draw->DrawRect(mgDraw2D::Rect{m_originX + step * float(b), m_lineHeight, step, m_lineHeight}, 0,
                           dark[b & 1], true);
    }
    for (const mgRasterBar& bar : m_bars)
        if (bar.width >= 1.0f)
            draw->DrawRect(mgDraw2D::Rect{bar.x, bar.y, bar.width, bar.height}, 0,
                           mgColor(bar.red, bar.green, bar.blue, bar.alpha), true);
}
