#pragma once
// The interface's event stack: the one queue through which cameras, cursors, panels, scripts, the
// network layer and the main controller talk to the interface and to each other. Senders push typed
// events; readers each read with their own consumer bit once a frame; immediate listeners (the
// services' selection listener, the cursor manager's) see each event inside Push, before it is
// queued. Every event on this stack is a vbaInterfaceEvent, owned by the stack once pushed and
// deleted by the purge that follows the frame in which the last consumer read it. Main thread only.
#include "WORLD/WorldBase/wbEventStack.h"

#include <cstddef>
#include <cstdint>

class moWidget;

enum vbaEInterfaceEvent : int32_t
{
    vbaEVENT_ENTITY_SELECTED = 1,   // payload: unique id, 0 = empty the selection
    vbaEVENT_ENTITY_DESELECTED = 2, // payload: unique id, 0 = all
    vbaEVENT_TARGET_HOVERED = 4,    // payload: unique id of the entity under the pointer
    vbaEVENT_TARGET_UNHOVERED = 5,  // no entity under the pointer any more
    vbaEVENT_CHANGE_STATE = 6,      // payload: view state; argument; text: page name (state 5)
    vbaEVENT_LEVEL_LOADED = 9,      // a level or save game has been read
    vbaEVENT_BRIEFING_DONE = 10,    // text: camera name (may be empty)
    vbaEVENT_QUIT = 11,             // quit the application
    vbaEVENT_NETWORK_ERROR = 12,    // payload: reason code of the network utilities
    vbaEVENT_WIDGET_ACTION_DOWN = 13, // text: the widget's name (13 to 17)
    vbaEVENT_WIDGET_ACTION_UP = 14,
    vbaEVENT_WIDGET_OVER_ROLL = 15,
    vbaEVENT_WIDGET_VISIBLE = 16,
    vbaEVENT_WIDGET_ENABLE = 17,
    vbaEVENT_CAMERA_MOVE = 18,
    vbaEVENT_CAMERA_ROTATE = 19,
    vbaEVENT_CAMERA_ZOOM = 20,
    vbaEVENT_LOAD = 22,             // payload: mission index; argument: difficulty; text: file name
    vbaEVENT_SAVE = 23,             // text: file path
    vbaEVENT_ABANDON = 24,          // leave the running game
    vbaEVENT_BACK_TO_PLAY = 25,     // close the current page, back to the play state
    vbaEVENT_CHAT_LINE = 26,        // wide text: a chat or network message line
    vbaEVENT_SCORING_DONE = 27,     // the scoring page closed: the mission has ended
};

// An interface event. The payload is a pointer-sized word (a unique id, a state index or a code, by
// type); readers of the plain world event find its low 32 bits in argument1. A widget event names its
// widget instead of pointing at it: a handler may delete the widget before the event is read. The argument
// is argument2, the narrow text text1; value stays 0 on the interface stack.
// Events live on the interface's heap 9 "_VIEW": every new of an event (the stack's helpers, the
// senders that build their own) takes a block there and every delete (the stack's purge, a sender
// that drops an unposted event) gives it back, so the memory statistics count the queued events.
class vbaInterfaceEvent : public wbEvent
{
public:
    vbaInterfaceEvent(int32_t type, intptr_t payload); // argument 0, texts empty

    // A block of heap 9 "_VIEW"; throws std::bad_alloc when the heap cannot give it (reported).
    static void* operator new(std::size_t size);
    static void operator delete(void* block) noexcept;

    // The interface event behind a world event of this stack; null for any other kind of event.
    static vbaInterfaceEvent* s_From(wbEvent* event);
    static const vbaInterfaceEvent* s_From(const wbEvent* event);

    intptr_t GetPayload() const { return m_payload; }
    uint32_t GetUid() const { return static_cast<uint32_t>(m_payload); }          // events 1, 2, 4
    int32_t GetArgument() const { return argument2; }
    void SetArgument(int32_t argument) { argument2 = argument; }
    const kxString& GetText() const { return text1; }
    void SetText(const char* text) { text1 = text ? text : ""; }

    kxWString wideText; // chat and message lines (event 26)

private:
    intptr_t m_payload;
};

class vbaInterfaceEventStack : public wbEventStack
{
public:
    void PushEvent(int32_t type, intptr_t payload); // any type with a payload
    void PushEntitySelected(uint32_t uid);          // type 1; 0 empties the selection
    void PushEntityDeselected(uint32_t uid);        // type 2; 0 deselects all
    void PushTargetHovered(uint32_t uid);           // type 4
    void PushTargetUnhovered();                     // type 5
    // Type 6: the state, the argument, and the page name (null: none) copied into the text.
    void PushChangeState(int32_t state, const char* page, int32_t argument);
    void PushBriefingDone(const char* camera); // type 10; the camera name (null: none) as text
    void PushLevelLoaded();                    // type 9
    void PushQuitApplication();                // type 11
    // Types 13 to 17: the widget's name copied into the text (none without a widget), payload 0.
    void PushWidgetEvent(int32_t type, const moWidget* widget);
    void PushWidgetPressed(const moWidget* widget); // type 13
    // Type 22: the file to load (a name containing ".level" in any case is a level), the difficulty
    // index (0 easy, 1 normal, 2 hard) and the mission's index within the campaign (informative).
    void PushLoad(const char* file, int32_t difficulty, int32_t missionIndex);
    void PushSave(const char* file);           // type 23
    void PushAbandonGame();                    // type 24
    void PushBackToPlay();                     // type 25
    void PushScoringDone();                    // type 27
    // Type 26 with the line as wide text.
    void PushChatLine(const kxWString& line);
};
