#pragma once
// The chat of a network game (panel 39697, "PANEL_CHAT"): the last four chat and network message lines
// above the minimap, the newest first, each for five seconds, and an input line that the "ActivateChat"
// key opens, in which Enter sends the typed text to the other players and closes it. Lines come from
// the interface event stack (event 26) while the play view shows, and keep coming while the input is
// closed. Texts from other
// players are cut to the width of their line and only ever shown as text. Main thread only.
#include "KXLIB/Core/kxStringBasic.h"
#include "KXLIB/OverlayWidget/moWidget.h"
#include "VIEW/ViewBase/vbaPanel.h"

#include <cstdint>

class moWidgetEditText;

class vpPanelChat : public vbaPanel
{
public:
    static constexpr uint16_t ID = 39697;
    static constexpr int32_t LINES = 4;
    static constexpr float LINE_TIME = 5.0f;       // seconds a line shows
    static constexpr int32_t MAX_LINE_LENGTH = 255; // characters kept of a line before it is fitted
    static constexpr const char* AREA = "WID_CHAT_AREA";
    static constexpr const char* INPUT = "EDI_GAME_CHAT_INPUT";
    static constexpr const char* MAP_AREA = "WID_MAP_AREA";
    static constexpr const char* OUTPUT = "WID_CHAT_OUTPUT";

    // Where typed lines go (the network layer's chat); null: nowhere.
    using Sender = void (*)(const kxWString& text);
    static void s_SetSender(Sender sender) { s_sender = sender; }

    vpPanelChat();
    ~vpPanelChat() override; // gives its listener bit back

    // Finds the widgets; the input area hidden (its presses end there), the input empty with its Enter
    // handler. True.
    bool Build() override;
    void Release() override; // lines emptied, the listener bit given back
    // On: the input area goes above the map area (inside the screen) and the input gets the keyboard
    // at once (and again at the next update).
    // Off: the keyboard leaves the input. The input area shows or hides.
    void Activate(bool on) override;
    // Pending focus given, the output placed, the new lines of the event stack added, the lines aged.
    void Update(const cglSFrameInfo* frame) override;

    void AddLine(const kxWString& text); // the lines move down; the oldest is lost
    void AgeLines(float dt);
    void Reset();          // mission start: closed, no line
    // In a network game, takes a consumer bit of the interface event stack when it has none.
    void EnsureListener();
    void FreeListener(); // gives the bit back: lines that come while the play view is away are not kept

    // Enter closed the input in this frame (the game panel's chat key then refuses that press).
    bool WasClosedThisFrame() const { return m_closedThisFrame; }
    void ForgetClosedThisFrame() { m_closedThisFrame = false; } // the press that closed it is spent
    const kxWString& GetLineText(int32_t line) const; // line 0 the newest; empty outside
    float GetLifetime(int32_t line) const { return line >= 0 && line < LINES ? m_lifetimes[line] : 0.0f; }
    uint32_t GetListenerBit() const { return m_listener; }
    moWidgetEditText* GetInput() const { return m_input; }

    // The input's event handler: Enter sends a non-empty text and closes the input. The Enter
    // character of the press that opened the input gives the input its keyboard back.
    static int32_t s_OnInputEvent(moWidget* widget, uint32_t code, intptr_t a, intptr_t b, intptr_t c, intptr_t d);

private:
    static bool s_OnAreaPress(moWidget*, E_MO_ACTION, const T_MO_INPUT_STATE&);
    void OnEnter();
    void SetLine(int32_t line, const kxWString& text);
    void GiveFocus(bool on);

    moWidget* m_area = nullptr;
    moWidgetEditText* m_input = nullptr;
    moWidget* m_mapArea = nullptr;
    moWidget* m_output = nullptr;
    moWidget* m_lines[LINES] = {};
    moWidget* m_backs[LINES] = {};
    kxWString m_texts[LINES];
    float m_lifetimes[LINES] = {};
    bool m_focusPending = false;
    bool m_closedThisFrame = false;
    uint32_t m_listener = 0;

    static inline vpPanelChat* s_built = nullptr; // the panel whose input is wired
    static inline Sender s_sender = nullptr;
};
