#include "PLATFORM/Window/plTerminationSignals.h"

#include <csignal>

namespace
{
volatile sig_atomic_t s_requested = 0;
bool s_installed = false;
struct sigaction s_previousInt;
struct sigaction s_previousTerm;

void OnTerminationSignal(int signal)
{
    if (s_requested)
    {
        // Nobody took the first request: the program is stuck, let the signal end it. The signal is
        // blocked while this handler runs, so it is delivered with the default action on return.
        struct sigaction fallback = {};
        fallback.sa_handler = SIG_DFL;
        sigemptyset(&fallback.sa_mask);
        sigaction(signal, &fallback, nullptr);
        raise(signal);
        return;
    }
    s_requested = 1;
}
} // namespace

void plCatchTerminationSignals()
{
    if (s_installed)
        return;
    struct sigaction action = {};
    action.sa_handler = OnTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, &s_previousInt);
    sigaction(SIGTERM, &action, &s_previousTerm);
    s_installed = true;
}

void plReleaseTerminationSignals()
{
    if (!s_installed)
        return;
    sigaction(SIGINT, &s_previousInt, nullptr);
    sigaction(SIGTERM, &s_previousTerm, nullptr);
    s_installed = false;
    s_requested = 0;
}

bool plIsTerminationRequested()
{
    return s_requested != 0;
}

bool plTakeTerminationRequest()
{
    if (!s_requested)
        return false;
    s_requested = 0;
    return true;
}
