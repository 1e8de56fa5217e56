/*
 * Measures nested scopes as a tree. s_Begin moves the current node down and s_End moves it back
 * up, adding the elapsed time at the outermost closing. s_NewFrame only advances a shared frame
 * number; each node notices the change at its next closing and starts a new frame time then. Both
 * calls do nothing until s_Enable has reset the tree and set the time conversion.
 */
#include "KXLIB/Core/proBase.h"

#include "KXLIB/Core/Base/kxMem.h"
#include "KXLIB/Core/kxTimeStampClock.h"
#include "PLATFORM/System/plClock.h"

#include <algorithm>
#include <new>

namespace
{
// Constant initialisation gives these their values before any static constructor runs, so a scope
// opened that early finds them valid.
constinit bool s_enabled = false;
constinit int32_t s_frame = 0;
constinit uint64_t s_enableCounter = 0;
constinit double s_msPerTick = 0.0;
constinit proBase::CounterReader s_counterReader = nullptr; // null: the time-stamp counter
constinit proBase* s_current = nullptr;                      // null stands for the root
constinit proBase::FrameReader s_frameReader = nullptr;     // null: no display, frame 0

uint32_t DisplayFrame()
{
    return s_frameReader ? s_frameReader() : 0;
}
} // namespace

void proBase::s_SetDisplayFrameSource(FrameReader reader)
{
    s_frameReader = reader;
}

proBase::~proBase()
{
    s_FreeChildren(this);
}

void proBase::ResetCounters()
{
    m_calls = 0;
    m_totalTime = 0.0f;
    m_frameTime = 0.0f;
    m_largestFrameTime = 0.0f;
    m_smallestFrameTime = NO_SMALLEST_TIME;
    m_startCounter = 0;
    m_depth = 0;
    // Marks the node as never counted, so its first closing does not fold a frame time of 0 into
    // the smallest.
    m_frame = NO_FRAME;
    m_startDisplayFrame = 0;
    m_framesSpanned = 0;
}

void proBase::s_ResetTree(proBase* node)
{
    for (; node; node = node->m_nextSibling)
    {
        node->ResetCounters();
        s_ResetTree(node->m_firstChild);
    }
}

void proBase::s_FreeChildren(proBase* node)
{
    proBase* child = node->m_firstChild;
    node->m_firstChild = nullptr;
    while (child)
    {
        proBase* next = child->m_nextSibling;
        // Each freed node passes this check, so the current pointer falls back to the root instead
        // of dangling.
        if (s_current == child)
            s_current = nullptr;
        child->~proBase(); // frees its own children first
        kxFREE(child, kxMEM_OBJECT);
        child = next;
    }
}

uint64_t proBase::s_ReadCounter()
{
    // Read at every section's opening and closing: the unfenced read costs a few nanoseconds less.
    return s_counterReader ? s_counterReader() : plReadTimeStampCounterUnfenced();
}

proBase* proBase::s_GetRoot()
{
    // Constant-initialised: it exists before any static constructor may open a scope, and its
    // destructor frees the tree at static shut-down, before the memory manager goes.
    static constinit proBase root("Root", nullptr);
    return &root;
}

proBase* proBase::s_GetCurrent()
{
    return s_current ? s_current : s_GetRoot();
}

void proBase::s_Begin(const char* name)
{
    if (!s_enabled)
        return;
    proBase* node = s_GetCurrent();
    // Direct recursion stays on one node and only deepens it. Indirect recursion does not: opening
    // A, B, A creates a second A below B.
    if (name != node->m_name)
    {
        proBase* child = node->m_firstChild;
        while (child && child->m_name != name)
            child = child->m_nextSibling;
        if (!child)
        {
            if (void* memory = kxALLOC(sizeof(proBase), 1, kxHEAP_DEFAULT, kxMEM_OBJECT))
            {
                child = new (memory) proBase(name, node);
                child->m_nextSibling = node->m_firstChild;
                node->m_firstChild = child;
            }
        }
        if (child) // else the memory manager has reported and the opening stays on this node
            node = child;
    }
    s_current = node;
    ++node->m_calls;
    // Inner openings of the same node leave the start values alone, so recursive time is counted
    // once.
    if (node->m_depth++ == 0)
    {
        node->m_startCounter = s_ReadCounter();
        node->m_startDisplayFrame = DisplayFrame();
    }
}

bool proBase::s_End()
{
    if (!s_enabled)
        return false;
    proBase* node = s_GetCurrent();
    // After two openings the first closing brings the depth to 1 and stops here; the second
    // reaches 0 and takes the time.
    if (--node->m_depth != 0)
        return false;
    if (node->m_calls)
    {
        // The previous frame's time enters the extremes only now. With 2 ms from frame 3 and the
        // next closing in frame 5, largest and smallest both become 2 if that was the first frame
        // counted. Frame 4, without a closing, adds nothing, and the newest frame time is not yet
        // in the extremes.
        if (node->m_frame != s_frame)
        {
            if (node->m_frame != NO_FRAME) // a node that never counted has no frame to fold
            {
                node->m_largestFrameTime = std::max(node->m_largestFrameTime, node->m_frameTime);
                node->m_smallestFrameTime = std::min(node->m_smallestFrameTime, node->m_frameTime);
            }
            node->m_frame = s_frame;
            node->m_frameTime = 0.0f;
        }
        const uint64_t now = s_ReadCounter();
        // The counts are unsigned, so a counter that has not advanced must give 0 instead of
        // wrapping to a huge value.
        const uint64_t ticks = now > node->m_startCounter ? now - node->m_startCounter : 0;
        // The product is formed in double and narrowed last: 3000000 ticks at 0.000001 ms each
        // give 3 ms.
        const float elapsed = static_cast<float>(static_cast<double>(ticks) * s_msPerTick);
        node->m_frameTime += elapsed;
        node->m_totalTime += elapsed;

        const uint32_t displayFrame = DisplayFrame();
        if (displayFrame < node->m_startDisplayFrame)
            node->m_framesSpanned = -1;
        else
            node->m_framesSpanned += static_cast<int32_t>(displayFrame - node->m_startDisplayFrame);
    }
    if (node->m_parent) // the root has none and stays current
        s_current = node->m_parent;
    return true;
}

void proBase::s_Enable()
{
    // An installed reader keeps the conversion it was given, so the clock is not calibrated for
    // it.
    if (!s_counterReader)
    {
        if (!kxTimeStampClock::s_IsCalibrated())
        {
            kxTimeStampClock calibration; // calibrates the counter once for the whole process
        }
        s_msPerTick = kxTimeStampClock::s_GetMillisecondsPerTick();
    }
    // This also sets every depth to 0, dropping openings left unclosed when profiling was last
    // switched off.
    s_ResetTree(s_GetRoot());
    s_current = nullptr;
    s_frame = 0;
    s_enableCounter = s_ReadCounter();
    s_enabled = true;
}

void proBase::s_Disable()
{
    s_enabled = false;
    s_current = nullptr;
}

bool proBase::s_NewFrame()
{
    if (s_enabled)
        ++s_frame;
    return s_enabled;
}

bool proBase::s_IsEnabled()
{
    return s_enabled;
}

void proBase::s_Shutdown()
{
    // The enabled flag and the root's own counters stay as they are; while profiling is on, later
    // openings build new nodes.
    s_FreeChildren(s_GetRoot());
    s_current = nullptr;
}

int32_t proBase::s_GetFrame()
{
    return s_frame;
}

uint64_t proBase::s_GetEnableCounter()
{
    return s_enableCounter;
}

double proBase::s_GetMillisecondsPerTick()
{
    return s_msPerTick;
}

void proBase::s_SetTimeSource(CounterReader reader, double msPerTick)
{
    s_counterReader = reader;
    // Going back to the clock takes whatever calibration it has now; s_Enable calibrates if needed
    // and reads it again.
    s_msPerTick = reader ? msPerTick : kxTimeStampClock::s_GetMillisecondsPerTick();
}
