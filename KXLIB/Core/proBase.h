#pragma once
// The engine's hierarchical scope profiler. Instrumented operations open a named scope on entry
// (s_Begin) and close it on exit (s_End). While profiling is on, every scope is a node of a tree
// under the root "Root", found or created under the current node at each opening, and collects its
// number of calls and its elapsed processor time (milliseconds) per profiler frame and in total.
// Scope names are string constants; nodes are matched by the name's address, not its text.
//
// Time comes from the processor's time-stamp counter, converted with the calibration of the
// time-stamp clock (kxTimeStampClock; switching profiling on calibrates it when nobody has yet).
// Display frames come from the display-frame source, which the graphics engine installs while it
// exists (its frame counter); without a source they read 0.
// Main thread only.
#include <cstdint>

class proBase
{
public:
    static constexpr float NO_SMALLEST_TIME = 888888.0f; // smallest frame time before any frame
    static constexpr int32_t NO_FRAME = 0x0FFFFFFF;      // profiler frame of a node that never counted

    // Opens a scope (nothing while disabled). The current node itself when the name is its own,
    // else its child of that name, created at the front of the child list when missing, becomes
    // current; its calls and depth grow, and the outermost opening takes the time-stamp counter and
    // the display frame. When a node cannot be allocated the opening counts on the current node,
    // so that openings and closings stay paired.
    static void s_Begin(const char* name);
    // Closes the current scope (nothing, false, while disabled). At the outermost closing the
    // elapsed time is added to the node's frame time and total and the display frames spanned grow;
    // the parent then becomes current and the result is true. Without a matching s_Begin it only
    // lowers the current node's depth: a current node that is not the root at the end of a frame
    // tells the caller that a pair is unbalanced.
    static bool s_End();
    // Switches profiling on: every node's counters are reset (the tree and its names stay), the
    // root becomes current, the profiler frame counter goes to 0 and the time-stamp counter is taken.
    static void s_Enable();
    static void s_Disable();   // switches profiling off; the root becomes current
    static bool s_NewFrame();  // when enabled counts a profiler frame; returns the enabled flag
    static bool s_IsEnabled();
    // Frees every node of the tree (the root stays, childless and current). Also run at static
    // shut-down.
    static void s_Shutdown();

    static proBase* s_GetRoot();
    static proBase* s_GetCurrent();
    static int32_t s_GetFrame();                 // profiler frames since switch-on
    static uint64_t s_GetEnableCounter();        // time-stamp counter at switch-on
    static double s_GetMillisecondsPerTick();    // the conversion in use

    // Tools and tests: a counter reader and its milliseconds per tick in place of the time-stamp
    // counter and the clock's calibration; a null reader goes back to those.
    using CounterReader = uint64_t (*)();
    static void s_SetTimeSource(CounterReader reader, double msPerTick);
    // The display frame counter the scopes read; null reads 0. The graphics engine installs its own
    // frame counter when it is made and removes it when it goes.
    using FrameReader = uint32_t (*)();
    static void s_SetDisplayFrameSource(FrameReader reader);

    const char* GetName() const { return m_name; }
    uint32_t GetCalls() const { return m_calls; }              // openings since switch-on
    float GetTotalTime() const { return m_totalTime; }         // ms since switch-on
    float GetFrameTime() const { return m_frameTime; }         // ms in the node's last counted frame
    float GetLargestFrameTime() const { return m_largestFrameTime; }
    float GetSmallestFrameTime() const { return m_smallestFrameTime; }
    int32_t GetDepth() const { return m_depth; }               // openings not yet closed
    int32_t GetFrame() const { return m_frame; }               // profiler frame of the frame time
    int32_t GetDisplayFramesSpanned() const { return m_framesSpanned; } // -1: the counter went back
    proBase* GetParent() const { return m_parent; }
    proBase* GetFirstChild() const { return m_firstChild; }
    proBase* GetNextSibling() const { return m_nextSibling; }

    ~proBase();
    proBase(const proBase&) = delete;
    proBase& operator=(const proBase&) = delete;

private:
    constexpr proBase(const char* name, proBase* parent)
        : m_name(name), m_calls(0), m_totalTime(0.0f), m_frameTime(0.0f), m_largestFrameTime(0.0f),
          m_smallestFrameTime(NO_SMALLEST_TIME), m_startCounter(0), m_depth(0), m_frame(NO_FRAME),
          m_startDisplayFrame(0), m_framesSpanned(0), m_parent(parent), m_firstChild(nullptr),
          m_nextSibling(nullptr)
    {
    }

    void ResetCounters();
    static void s_ResetTree(proBase* node);
    static void s_FreeChildren(proBase* node); // depth first, then clears the child list
    static uint64_t s_ReadCounter();

    const char* m_name;
    uint32_t m_calls;
    float m_totalTime;
    float m_frameTime;
    float m_largestFrameTime;
    float m_smallestFrameTime;
    uint64_t m_startCounter; // time-stamp counter at the outermost opening
    int32_t m_depth;
    int32_t m_frame;
    uint32_t m_startDisplayFrame; // graphics engine frame at the outermost opening
    int32_t m_framesSpanned;
    proBase* m_parent;
    proBase* m_firstChild;
    proBase* m_nextSibling;
};
