#pragma once
// The view-state manager: which view state of the interface is current (0 play, 1 briefing,
// 2 scoring, 3 buy, 4 cinematics, 5 generic page, 7 story, 8 none) and, for the generic page, which
// page it shows. States are changed directly (SetState) or by change-state events (type 6) of the
// interface event stack, which Update executes in order. What exists so far is the bookkeeping; the
// states' own pages and panels come with the interface. Main thread only.
#include "KXLIB/Core/kxStringBasic.h"
#include "VIEW/ViewBase/vbaEStateType.h"

#include <cstdint>

class cglGameClock;
class kxStreamIO;
class vbaInterfaceEventStack;
struct cglSFrameInfo;

class vwStateManager
{
public:
    static constexpr uint8_t VERSION = 1; // block version written

    vwStateManager() = default; // no current state (8)
    ~vwStateManager();          // gives its consumer bit back
    vwStateManager(const vwStateManager&) = delete;
    vwStateManager& operator=(const vwStateManager&) = delete;

    // Takes a consumer bit of the event stack (not owned; it must outlive the manager).
    void Init(vbaInterfaceEventStack* events);

    // The game clock that entering the play state resumes (not owned; null: none).
    void SetGameClock(cglGameClock* clock) { m_clock = clock; }

    // Leaves the current state and enters the new one; an index of 8 or more leaves none current.
    // Entering the play state resumes the game clock (a loaded mission waits paused until then).
    // Asking again for the current state (not the generic page) with argument 0 changes nothing. The
    // generic page takes the page name (null: empty); a non-zero argument is stored. True.
    bool SetState(int32_t index, const char* page, int32_t argument);
    // Play or none: nothing. The generic page: back to "PAGE_HOME" unless it shows "PAGE_LOADING".
    // Any other state: the buy state.
    void ResetState();
    // Executes the change-state events (type 6) not yet read, in order.
    void Update(const cglSFrameInfo* frame);
    // The manager's block: BEGIN, version 1, END (the current state is not saved). False when the
    // stream ended.
    [[nodiscard]] bool Serialize(kxStreamIO& stream, uint32_t version);

    int32_t GetState() const { return m_index; }
    const kxString& GetPage() const { return m_page; }    // the generic page's name
    int32_t GetArgument() const { return m_argument; }    // the last non-zero argument given
    uint32_t GetEnterCount() const { return m_enters; }   // states entered since creation

private:
    int32_t m_index = vbaSTATE_NONE;
    kxString m_page;
    int32_t m_argument = 0;
    uint32_t m_enters = 0;
    vbaInterfaceEventStack* m_events = nullptr;
    uint32_t m_consumer = 0;
    cglGameClock* m_clock = nullptr;
};
