/*
 * Game time is a banked total plus the scaled real time since m_start. A change of speed, source
 * or running state first folds the running part into the total, so a new factor never applies to
 * time already passed.
 */
#include "CORE/CoreGameLoop/cglGameClock.h"

#include "KXLIB/Core/kxClock.h"

cglGameClock::cglGameClock(kxClock* source)
    : m_scale(1.0f), m_start(source->GetTime()), m_accumulated(0), m_paused(true), m_source(source)
{
}

int64_t cglGameClock::Banked(int64_t now) const
{
    // The fraction is cut at each banking: 3 real ms at scale 0.5 bank 1 game ms.
    return static_cast<int64_t>(static_cast<double>(now - m_start) * static_cast<double>(m_scale));
}

void cglGameClock::Reset()
{
    m_start = m_source->GetTime();
    m_accumulated = 0;
}

void cglGameClock::Resume()
{
    if (!m_paused)
        return;
    m_paused = false;
    m_start = m_source->GetTime();
}

int64_t cglGameClock::Pause()
{
    if (!m_paused)
    {
        m_accumulated += Banked(m_source->GetTime());
        m_paused = true;
    }
    return m_accumulated;
}

int64_t cglGameClock::SetScale(float scale)
{
    int64_t now = m_source->GetTime();
    if (!m_paused)
        m_accumulated += Banked(now);
    // Moved even while paused, which does no harm because Resume sets it again.
    m_start = now;
    m_scale = scale;
    return now;
}

int64_t cglGameClock::GetTime() const
{
    if (m_paused)
        return m_accumulated;
    return m_accumulated + Banked(m_source->GetTime());
}

void cglGameClock::SetSource(kxClock* source)
{
    if (!source)
        return;
    if (!m_paused)
        m_accumulated += Banked(m_source->GetTime());
    m_source = source;
    m_start = m_source->GetTime();
}
