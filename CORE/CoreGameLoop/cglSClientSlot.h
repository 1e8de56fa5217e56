#pragma once
// One task registered with the scheduler.
#include "CORE/CoreGameLoop/cglSFrameInfo.h"
#include "KXLIB/Core/kxStringBasic.h"

#include <cstdint>

// A task's body: the frame record (fixed-step or per-frame) and the context given at registration.
using cglTaskCallback = void (*)(const cglSFrameInfo* frame, void* context);

struct cglSClientSlot
{
    kxString name;              // owned copy; also the name of the task's timing bar
    uint8_t enabled = 1;        // the scheduler skips disabled slots everywhere (run and profiling)
    uint8_t fixedStep = 0;      // 1: once per simulation step; 0: once per frame
    void* context = nullptr;    // not owned; passed back to the callback
    cglTaskCallback callback = nullptr;
};
