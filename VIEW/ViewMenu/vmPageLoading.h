#pragma once
// The loading page (id 19972, "PAGE_LOADING"), shown while a level loads; the one menu page that
// survives the menu's release. What exists so far is the listed page, its loading thread, which the
// main controller starts and stops around every load, and its progress hook: a process-wide function
// that the page installs while a level loads (null otherwise) and that the loaders call after each
// step they finish (the entity manager after each entity record and block).
//
// The thread is the only one besides the main thread. Until the page draws, it only waits to be told
// to stop. Start and stop are called from the main thread; they own the thread's lock.
#include "VIEW/ViewBase/vbaPage.h"

#include <cstdint>

class vmPageLoading : public vbaPage
{
public:
    static constexpr uint16_t ID = 19972;

    vmPageLoading();

    using ProgressHook = void (*)();

    static inline ProgressHook s_ProgressHook = nullptr;

    // Starts the loading thread; nothing when it runs already. False when no thread could be started.
    static bool s_StartLoadingThread();
    // Tells the thread to stop and waits for it; nothing when none runs.
    static void s_TerminateLoadingThread();
    static bool s_IsLoadingThreadRunning();
    static uint32_t s_GetStartCount(); // threads started since the program began
};
