#pragma once
// The share of a thread's processor time spent inside the GL driver's working calls (the device
// layer marks them with pl3DDriverWork). With Mesa's llvmpipe the driver's vertex processing,
// triangle set-up and binning run on the calling thread, so the main thread's time is the game's own
// work plus this share. The thread is sampled on its own processor clock: a perf task-clock event
// signals it every 100 us of its time (falling back to a POSIX thread-time timer, which the kernel
// checks only at its tick, where perf events are refused), and each signal looks at the marker.
#include <csignal>
#include <ctime>

class benchDriverShare
{
public:
    benchDriverShare() = default;
    ~benchDriverShare();
    benchDriverShare(const benchDriverShare&) = delete;
    benchDriverShare& operator=(const benchDriverShare&) = delete;

    // Starts sampling the calling thread; false when neither clock can be set up.
    bool Start();
    // Stops sampling (also done by the destructor).
    void Stop();

    // The samples of the last run, once stopped.
    long GetSamples() const { return m_inside + m_outside; }
    // Samples taken inside a marked driver call over all samples of the last run; 0 without samples.
    double GetShare() const;
    // "perf task clock", "perf task clock, user time only" or "thread timer".
    const char* GetMethod() const { return m_method; }

private:
    static void s_OnSample(int);

    static inline volatile std::sig_atomic_t s_inside = 0;
    static inline volatile std::sig_atomic_t s_outside = 0;
    long m_inside = 0, m_outside = 0;
    int m_event = -1;
    timer_t m_timer = {};
    bool m_timerMade = false;
    bool m_handlerSet = false;
    struct sigaction m_previous = {};
    const char* m_method = "none";
};
