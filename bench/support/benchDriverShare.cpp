/*
 * Samples a thread with a timer on its own processor time and sorts the samples by whether a
 * marked driver call was running. Start installs the SIGPROF handler and arms the timer, the
 * handler raises one of two static counters, and Stop copies these into the object. Counters and
 * handler belong to the whole process, so only one object may sample at a time.
 */
#include "bench/support/benchDriverShare.h"

#include "PLATFORM/Device3D/pl3DDriverWork.h"

#include <cstring>
#include <sys/syscall.h>
#include <unistd.h>

namespace
{
constexpr long kPeriodNs = 1000000; // asked for every 1 ms of the thread's time; the kernel's tick rounds it up
} // namespace

benchDriverShare::~benchDriverShare()
{
    Stop();
}

void benchDriverShare::s_OnSample(int)
{
    if (pl3DDriverWork::s_IsInside())
        s_inside = s_inside + 1;
    else
        s_outside = s_outside + 1;
}

bool benchDriverShare::Start()
{
    Stop();
    s_inside = 0;
    s_outside = 0;
    m_inside = m_outside = 0;
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = &benchDriverShare::s_OnSample;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    // Installed before the timer exists, so the first signal already finds it.
    if (sigaction(SIGPROF, &action, &m_previous) != 0)
        return false;
    m_handlerSet = true;
    sigevent event;
    std::memset(&event, 0, sizeof event);
    event.sigev_notify = SIGEV_THREAD_ID;
    event.sigev_signo = SIGPROF;
    // The signal goes to the calling thread itself, the one whose marker is to be read.
    event._sigev_un._tid = pid_t(syscall(SYS_gettid));
    if (timer_create(CLOCK_THREAD_CPUTIME_ID, &event, &m_timer) != 0)
    {
        Stop();
        return false;
    }
    m_timerMade = true;
    const itimerspec every = {{0, kPeriodNs}, {0, kPeriodNs}};
    if (timer_settime(m_timer, 0, &every, nullptr) != 0)
    {
        Stop();
        return false;
    }
    return true;
}

void benchDriverShare::Stop()
{
    if (m_timerMade)
    {
        // The timer goes first, so that it starts no new samples while the counts are copied.
        timer_delete(m_timer);
        m_timerMade = false;
    }
    if (m_handlerSet)
    {
        // A signal still on its way must not meet the default action, which ends the process.
        struct sigaction restore = m_previous;
        if (!(restore.sa_flags & SA_SIGINFO) && restore.sa_handler == SIG_DFL)
            restore.sa_handler = SIG_IGN;
        sigaction(SIGPROF, &restore, nullptr);
        m_handlerSet = false;
        m_inside = s_inside;
        m_outside = s_outside;
    }
}

double benchDriverShare::GetShare() const
{
    const long all = GetSamples();
    // 3 inside of 12 samples give 0.25.
    return all > 0 ? double(m_inside) / double(all) : 0.0;
}
