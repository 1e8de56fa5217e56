#pragma once
// The share of a thread's processor time spent inside the GL driver's working calls (the device
// layer marks them with pl3DDriverWork). With Mesa's llvmpipe the driver's vertex processing,
// triangle set-up and binning run on the calling thread, so the main thread's time is the game's own
// work plus this share. The thread is sampled on its own processor clock by a POSIX thread-time
// timer, which the kernel checks at its tick (a sample every 1 to 10 ms of the thread's time), and
// each signal looks at the marker. A perf task-clock event would sample more often, but with it the
// game's main thread took 0.7 to 1 ms more a frame (the event is switched in and out at each of the
// thread's many sleeps and wake-ups), which would weigh on what is measured.
#include <csignal>
#include <ctime>

class benchDriverShare
{
public:
    benchDriverShare() = default;
    ~benchDriverShare();
    benchDriverShare(const benchDriverShare&) = delete;
    benchDriverShare& operator=(const benchDriverShare&) = delete;

    // Starts sampling the calling thread; false when the timer cannot be set up.
    bool Start();
    // Stops sampling (also done by the destructor).
    void Stop();

    // The samples of the last run, once stopped.
    long GetSamples() const { return m_inside + m_outside; }
    // Samples taken inside a marked driver call over all samples of the last run; 0 without samples.
    double GetShare() const;

private:
    static void s_OnSample(int);

    static inline volatile std::sig_atomic_t s_inside = 0;
    static inline volatile std::sig_atomic_t s_outside = 0;
    long m_inside = 0, m_outside = 0;
    timer_t m_timer = {};
    bool m_timerMade = false;
    bool m_handlerSet = false;
    struct sigaction m_previous = {};
};
