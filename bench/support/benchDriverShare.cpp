#include "bench/support/benchDriverShare.h"

#include "PLATFORM/Device3D/pl3DDriverWork.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/perf_event.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace
{
constexpr long kPeriodNs = 1000000; // a sample every 1 ms of the thread's processor time

int OpenTaskClock(bool withKernel)
{
    perf_event_attr attr;
    std::memset(&attr, 0, sizeof attr);
    attr.size = sizeof attr;
    attr.type = PERF_TYPE_SOFTWARE;
    attr.config = PERF_COUNT_SW_TASK_CLOCK;
    attr.sample_period = kPeriodNs;
    attr.disabled = 1;
    attr.wakeup_events = 1;
    attr.exclude_hv = 1;
    attr.exclude_kernel = withKernel ? 0 : 1;
    return int(syscall(SYS_perf_event_open, &attr, 0, -1, -1, PERF_FLAG_FD_CLOEXEC));
}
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
    if (sigaction(SIGPROF, &action, &m_previous) != 0)
        return false;
    m_handlerSet = true;
    const pid_t thread = pid_t(syscall(SYS_gettid));
    // The kernel's time is the driver's too (it wakes the rasteriser's threads); where perf events
    // may only see user time, the samples taken in the kernel are lost.
    m_method = "perf task clock";
    m_event = OpenTaskClock(true);
    if (m_event < 0)
    {
        m_method = "perf task clock, user time only";
        m_event = OpenTaskClock(false);
    }
    if (m_event >= 0)
    {
        f_owner_ex owner = {F_OWNER_TID, thread};
        if (fcntl(m_event, F_SETFL, O_ASYNC | O_NONBLOCK) == 0 && fcntl(m_event, F_SETSIG, SIGPROF) == 0 &&
            fcntl(m_event, F_SETOWN_EX, &owner) == 0 && ioctl(m_event, PERF_EVENT_IOC_RESET, 0) == 0 &&
            ioctl(m_event, PERF_EVENT_IOC_ENABLE, 0) == 0)
            return true;
        close(m_event);
        m_event = -1;
    }
    m_method = "thread timer";
    sigevent event;
    std::memset(&event, 0, sizeof event);
    event.sigev_notify = SIGEV_THREAD_ID;
    event.sigev_signo = SIGPROF;
    event._sigev_un._tid = thread;
    if (timer_create(CLOCK_THREAD_CPUTIME_ID, &event, &m_timer) != 0)
    {
        m_method = "none";
        Stop();
        return false;
    }
    m_timerMade = true;
    const itimerspec every = {{0, kPeriodNs}, {0, kPeriodNs}};
    if (timer_settime(m_timer, 0, &every, nullptr) != 0)
    {
        m_method = "none";
        Stop();
        return false;
    }
    return true;
}

void benchDriverShare::Stop()
{
    if (m_event >= 0)
    {
        ioctl(m_event, PERF_EVENT_IOC_DISABLE, 0);
        close(m_event);
        m_event = -1;
    }
    if (m_timerMade)
    {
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
    return all > 0 ? double(m_inside) / double(all) : 0.0;
}
