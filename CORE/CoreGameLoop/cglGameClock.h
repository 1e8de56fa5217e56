#pragma once
// The game clock: turns real milliseconds of a source clock into game milliseconds with a speed
// factor, and can be paused. It starts paused.
#include <cstdint>

class kxClock;

class cglGameClock
{
public:
    explicit cglGameClock(kxClock* source); // scale 1, start = now, nothing accumulated, paused; source not owned

    void Reset();                  // start = now, accumulated = 0; the paused state stays
    void Resume();                 // only when paused: runs again from now
    int64_t Pause();               // when running, banks the time since start and pauses; returns the game ms
    int64_t SetScale(float scale); // banks at the old scale when running, then start = now; returns now (real ms)
    int64_t GetTime() const;       // game milliseconds: accumulated, plus the running part when running
    // Reads real time from another clock (not owned, not null) from now on: the running part up to now
    // is banked at the old clock, then start = the new clock's now, so game time goes on unbroken.
    void SetSource(kxClock* source);

    float GetScale() const { return m_scale; }
    bool IsPaused() const { return m_paused; }

private:
    // Game milliseconds for the real time since start: computed in double precision, truncated.
    int64_t Banked(int64_t now) const;

    float m_scale;
    int64_t m_start;       // real ms at the last resume, reset or scale change
    int64_t m_accumulated; // game ms banked before m_start
    bool m_paused;
    kxClock* m_source;
};
