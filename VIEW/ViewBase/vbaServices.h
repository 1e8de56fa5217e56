#pragma once
// The interface services: the one object through which every part of the interface, and the code
// that talks to the interface, reaches shared things: the input snapshot of the 3D view, the
// interface event stack, the selection list kept from the selection events, the world manager, the
// 3D cursor that holds the input, and the replacement of tags in player-facing texts. The main
// interface creates it; it is also found through a global pointer. Main thread only.
#include "KXLIB/Core/kxStringBasic.h"
#include "KXLIB/Core/kxVector.h"

#include <cstdint>

class awdWorldManager;
class cglGameClock;
class ckKeyMapper;
class netaNetworkController;
class vbaMessageBox;
class vbaInterfaceEventStack;
class wbEvent;
struct cglSFrameInfo;

// The pointer and keys at the last mouse event of the 3D view.
struct vbaInputSnapshot
{
    float mouseX = 0.0f, mouseY = 0.0f;   // pixels
    float motionX = 0.0f, motionY = 0.0f; // pixels since the previous move
    float wheel = 0.0f;                   // wheel delta of that move
    uint32_t heldButtons = 0;             // HELD_MIDDLE, HELD_RIGHT
    bool shift = false, alt = false, ctrl = false;
    bool left = false, middle = false, right = false;

    static constexpr uint32_t HELD_MIDDLE = 1;
    static constexpr uint32_t HELD_RIGHT = 2;
};

class vbaServices
{
public:
    vbaServices(); // no event stack, no world manager, no input owner, an empty selection
    // Stops the highlights and deletes their blink effects, deletes the message box and the event
    // stack; clears the global pointer when it is this object.
    virtual ~vbaServices();

    // Makes this object the global services; creates its event stack, takes the services' consumer
    // bit on it, creates the message box and registers the selection listener (a second call keeps
    // them). True.
    bool Create();
    // Once the interface data is loaded: traces "vbaServices - Init", builds the message box, makes
    // the ten highlight frames, and installs the overlay's global widget hooks, which push the widget
    // events 13 to 17 with the widget as payload. True.
    bool Init(ckKeyMapper* keyMapper);
    // Purges the event stack, releases the message box and removes the widget hooks that Init installed.
    void Release();
    // The last step of the interface update: marks every event read with the services' bit and purges,
    // so that an event nobody else reads is still deleted.
    void Update(const cglSFrameInfo* frame);

    static vbaServices* s_GetInstance() { return s_instance; } // null before Create
    vbaInterfaceEventStack* GetEventStack() const { return m_eventStack; }
    uint32_t GetConsumerBit() const { return m_consumer; }
    ckKeyMapper* GetKeyMapper() const { return m_keyMapper; }

    vbaMessageBox* GetMessageBox() const { return m_messageBox; } // null before Create
    // Shows the message box unless one is shown already (that request is dropped and traced).
    void ShowMessageBox(const char16_t* text, const char16_t* secondText, uint32_t type,
                        void (*callback)(int32_t result, void* user), void* user);

    vbaInputSnapshot& GetInput() { return m_input; } // written by the 3D view's mouse handlers
    const vbaInputSnapshot& GetInput() const { return m_input; }

    // Unique ids of the selected entities in selection order, each once. Kept from the events 1 and 2
    // only: nothing edits it directly.
    const kxVector<uint32_t>& GetSelectionList() const { return m_selection; }
    bool IsSelected(uint32_t uid) const;
    static const kxVector<uint32_t>* s_GetSelectionList(); // the global services' list; null before Create
    // Frees every resource of the engine's banks, texture and vertex-buffer managers that nobody holds
    // any more (nothing without an engine); the grab cursor calls it when a grab ends.
    static void s_FlushResources();

    void SetWorldManager(awdWorldManager* world) { m_worldManager = world; } // not owned
    awdWorldManager* GetWorldManager() const { return m_worldManager; }
    void SetNetworkController(netaNetworkController* controller) { m_network = controller; } // not owned
    netaNetworkController* GetNetworkController() const { return m_network; }

    // The game clock that the interface pauses and resumes (not owned; null: none, and the pause
    // requests do nothing).
    void SetGameClock(cglGameClock* clock) { m_clock = clock; }
    cglGameClock* GetGameClock() const { return m_clock; }
    // Pauses (true) or resumes (false) the game clock.
    void SetPause(bool pause);
    bool IsPaused() const; // false without a clock

    // The 3D cursor that holds the input (not owned; null: none). The game steps 0 and 1 clear it.
    void SetInputOwner(void* cursor) { m_inputOwner = cursor; }
    void* GetInputOwner() const { return m_inputOwner; }

    // Replaces the text tags of a player-facing text: "@@PLAYER_NAME" by the message player name ("(?)"
    // when empty), "@@STAR_FIRST_NAME" and "@@STAR_LAST_NAME" by the star's names (kept as they are
    // while those are empty). Any other "@@" stays. An inserted value is never scanned again, so a
    // name holding a tag cannot make the text loop or grow.
    static void s_ReplaceTextTags(const kxWString& in, kxWString& out);
    static void s_ReplaceTextTags(kxWString& text) { s_ReplaceTextTags(kxWString(text), text); }
    // The name of the player that joined or left, set by the network layer before it shows its message.
    static void s_SetMessagePlayerName(const kxWString& name);
    static void s_SetStarNames(const kxWString& first, const kxWString& last);

private:
    static void s_OnEvent(wbEvent* event, void* user); // the selection listener

    vbaInputSnapshot m_input;
    kxVector<uint32_t> m_selection;
    void* m_inputOwner;
    ckKeyMapper* m_keyMapper;
    uint32_t m_consumer;
    vbaMessageBox* m_messageBox;
    vbaInterfaceEventStack* m_eventStack;
    awdWorldManager* m_worldManager;
    netaNetworkController* m_network;
    cglGameClock* m_clock = nullptr;
    bool m_hooksInstalled;
    bool m_framesMade = false; // Init made the highlight frames: the destructor releases them

    static inline vbaServices* s_instance = nullptr;
};
