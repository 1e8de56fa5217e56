/*
 * Decides by key whether a report is said or only counted, keeping one Entry per key in a vector
 * searched linearly. Allow finds the entry, starts a new window if the old one is over, then uses
 * up the said quota or adds to held. TakeHeld collects counts from keys that may never report
 * again.
 */
#include "KXLIB/Core/kxReportLimiter.h"

#include <algorithm>
#include <chrono>

kxReportLimiter::kxReportLimiter(Clock clock) : m_clock(clock)
{
}

uint64_t kxReportLimiter::Now() const
{
    if (m_clock)
        return m_clock();
    using namespace std::chrono;
    return static_cast<uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void kxReportLimiter::NextWindow(Entry& entry, uint64_t now)
{
    // Must read held before it is cleared below: 1000 ms becomes 2000 after held reports, while
    // 64000 stays.
    entry.windowMs = entry.held > 0 ? std::min(entry.windowMs * 2, MAX_WINDOW_MS) : FIRST_WINDOW_MS;
    entry.start = now;
    entry.said = 0;
    entry.held = 0;
}

kxReportLimiter::Entry* kxReportLimiter::Find(uint64_t key, uint64_t now)
{
    for (Entry& e : m_entries)
        if (e.key == key)
            return &e;
    // Exempting OTHER_KEY ends the recursion below and lets the vector reach 65 entries.
    if (key != OTHER_KEY && m_entries.size() >= MAX_KEYS)
    {
        // A key whose window is over with nothing to tell gives its place; else the shared key.
        for (Entry& e : m_entries)
            if (e.key != OTHER_KEY && e.held == 0 && now - e.start >= e.windowMs)
            {
                e = Entry{key, now, FIRST_WINDOW_MS, 0, 0};
                return &e;
            }
        return Find(OTHER_KEY, now); // one place more at most
    }
    m_entries.push_back(Entry{key, now, FIRST_WINDOW_MS, 0, 0});
    // Valid only until the next push_back, which may reallocate.
    return &m_entries.back();
}

bool kxReportLimiter::Allow(uint64_t key, uint32_t& heldBefore)
{
    const uint64_t now = Now();
    heldBefore = 0;
    Entry* e = Find(key, now);
    if (now - e->start >= e->windowMs)
    {
        // Taken first, because NextWindow zeroes it.
        heldBefore = e->held;
        NextWindow(*e, now);
    }
    if (e->said < SAID_PER_WINDOW)
    {
        ++e->said;
        return true;
    }
    ++e->held;
    return false;
}

std::vector<kxReportLimiter::Held> kxReportLimiter::TakeHeld(bool all)
{
    const uint64_t now = Now();
    std::vector<Held> out;
    for (Entry& e : m_entries)
        if (e.held > 0 && (all || now - e.start >= e.windowMs))
        {
            out.push_back({e.key, e.held});
            NextWindow(e, now);
        }
    return out;
}
