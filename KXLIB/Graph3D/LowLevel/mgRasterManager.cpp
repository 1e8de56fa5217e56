#include "KXLIB/Graph3D/LowLevel/mgRasterManager.h"

#include "KXLIB/Core/kxTimeStampClock.h"

namespace
{
uint8_t Component(int32_t v)
{
    return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
}
} // namespace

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

void mgRasterManager::UpdateTickScale()
{
    m_tickScale = static_cast<float>(kxTimeStampClock::s_GetMillisecondsPerTick() * m_barLength * 0.01);
}
