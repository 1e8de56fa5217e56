#pragma once
// The view-state manager: one object per view state (0 play, 1 briefing, 2 scoring, 3 buy,
// 4 cinematics, 5 generic page, 6 occupation, 7 story), the current one (8: none) and, for the
// generic page, the page it shows. States are changed directly (SetState) or by change-state events
// (type 6) of the interface event stack, which Update executes in order at the start of the next
// interface update; the current state is left before the next one is entered. Main thread only.
#include "KXLIB/Core/kxStringBasic.h"
#include "VIEW/ViewBase/vbaEStateType.h"
#include "VIEW/ViewBase/vbaState.h"

#include <cstdint>
#include <memory>
#include <vector>

class cglGameClock;
class kxStreamIO;
class vbaInterfaceEventStack;
class vbaPanelList;
class vbaServices;
class vpMainPanel;
struct cglSFrameInfo;

class vwStateManager
{
public:
    static constexpr uint8_t VERSION = 1; // block version written

    vwStateManager() = default; // no current state (8)
    ~vwStateManager();          // gives its consumer bit back
    vwStateManager(const vwStateManager&) = delete;
    vwStateManager& operator=(const vwStateManager&) = delete;

    static constexpr int32_t STATE_COUNT = 8; // the state objects, indexed 0 to 7
    static constexpr const char* REFUSED_OCCUPATION = "Occupation editing is not available in a network game";
    static constexpr uint64_t REFUSED_MESSAGE_TIME = 5000; // ms

    // Takes a consumer bit of the event stack (not owned; it must outlive the manager) and creates
    // the eight states with the services, the main panel and the panel list (none owned; each may be
    // null: a page state without a list knows no page).
    void Init(vbaInterfaceEventStack* events, vbaServices* services = nullptr, vpMainPanel* mainPanel = nullptr,
              vbaPanelList* panels = nullptr);
    // The state object of an index (the game states with the services and the main panel, the generic
    // page with the services and the panel list); null for another index.
    static std::unique_ptr<vbaState> s_CreateState(int32_t index, vbaServices* services, vpMainPanel* mainPanel,
                                                   vbaPanelList* panels);

    // The game clock that entering the play state resumes (not owned; null: none).
    void SetGameClock(cglGameClock* clock) { m_clock = clock; }

    // Leaves the current state and enters the new one; an index of 8 or more leaves none current.
    // Entering the play state resumes the game clock (a loaded mission waits paused until then).
    // Asking again for the current state (not the generic page) with argument 0 changes nothing. The
    // generic page takes the page name (null: empty) and is left and entered again on every request;
    // a non-zero argument goes to the new state. True. In a network game the occupation state is refused
    // (its painted cells would exist on this peer alone): REFUSED_OCCUPATION on the screen, the current
    // state kept, false.
    bool SetState(int32_t index, const char* page, int32_t argument);
    bool SetStateNoArgument(int32_t index) { return SetState(index, nullptr, 0); }
    // Play or none: nothing. The generic page shows "PAGE_LOADING": kept. Another page of the menu
    // (gameMode false): back to "PAGE_HOME". Any other state, or a page over a game: the buy state,
    // or in a network game the play state (the buy state stops this peer's game and places
    // objects on it alone).
    void ResetState(bool gameMode);
    // Executes the change-state events (type 6) not yet read, in order, then updates the current
    // state.
    void Update(const cglSFrameInfo* frame);
    // The manager's block: BEGIN, version 1, END (the current state is not saved). False when the
    // stream ended.
    [[nodiscard]] bool Serialize(kxStreamIO& stream, uint32_t version);

    int32_t GetState() const { return m_index; }
    const kxString& GetPage() const { return m_page; }    // the generic page's name
    int32_t GetArgument() const { return m_argument; }    // the last non-zero argument given
    uint32_t GetEnterCount() const { return m_enters; }   // states entered since creation
    vbaState* GetStateObject(int32_t index) const;          // null outside 0 to 7 or before Init
    vbaState* GetCurrentState() const { return GetStateObject(m_index); }

private:
    int32_t m_index = vbaSTATE_NONE;
    kxString m_page;
    int32_t m_argument = 0;
    uint32_t m_enters = 0;
    vbaInterfaceEventStack* m_events = nullptr;
    uint32_t m_consumer = 0;
    cglGameClock* m_clock = nullptr;
    std::vector<std::unique_ptr<vbaState>> m_states;
};
