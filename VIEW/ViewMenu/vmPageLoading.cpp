#include "VIEW/ViewMenu/vmPageLoading.h"

#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

namespace
{
struct LoadingThread
{
    std::mutex lock;
    std::condition_variable wake;
    std::thread thread;
    bool stop = false;
    uint32_t starts = 0;
};

LoadingThread& State()
{
    static LoadingThread state;
    return state;
}

void RunLoadingThread()
{
    LoadingThread& state = State();
    std::unique_lock<std::mutex> guard(state.lock);
    state.wake.wait(guard, [&state] { return state.stop; });
}
} // namespace

vmPageLoading::vmPageLoading()
    : vbaPage(ID, "PAGE_LOADING", "")
{
    // Until the page draws its background, progress and hint, the level stays drawn behind it.
    m_keep3D = true;
}

bool vmPageLoading::s_StartLoadingThread()
{
    LoadingThread& state = State();
    if (state.thread.joinable())
        return true;
    {
        std::lock_guard<std::mutex> guard(state.lock);
        state.stop = false;
    }
    try
    {
        state.thread = std::thread(RunLoadingThread);
    }
    catch (const std::system_error&)
    {
        return false; // no thread: the load goes on without the page's animation
    }
    ++state.starts;
    return true;
}

void vmPageLoading::s_TerminateLoadingThread()
{
    LoadingThread& state = State();
    if (!state.thread.joinable())
        return;
    {
        std::lock_guard<std::mutex> guard(state.lock);
        state.stop = true;
    }
    state.wake.notify_all();
    state.thread.join();
}

bool vmPageLoading::s_IsLoadingThreadRunning()
{
    return State().thread.joinable();
}

uint32_t vmPageLoading::s_GetStartCount()
{
    return State().starts;
}
