#pragma once
// A window object of the window manager's tree: a system window known by its handle (the tree
// node's handle, by which the manager finds the object of a message's window). The manager's object
// procedure turns the window's messages into the object's operations, each of which calls the
// matching entry of the object's callback table when it has one.
#include "KXLIB/Core/kxTreeNode.h"
#include "PLATFORM/Window/plWindow.h"

#include <cstdint>

class moWin32;

// Window messages of the system that the window layer does not name.
enum : uint32_t
{
    moWM_NOTIFY = 0x004E,
    moWM_SYSDEADCHAR = 0x0107,
    moWM_INITDIALOG = 0x0110,
    moWM_COMMAND = 0x0111,
    moWM_TIMER = 0x0113,
    moBM_SETCHECK = 0x00F1,
};

// The optional callbacks of a window object (entry order of the table).
struct moWin32Callbacks
{
    void (*paint)(moWin32*) = nullptr;
    void (*timer)(moWin32*, int32_t id) = nullptr;
    int32_t (*move)(moWin32*, int32_t x, int32_t y) = nullptr;
    int32_t (*size)(moWin32*, int32_t type, int32_t width, int32_t height) = nullptr;
    void (*create)(moWin32*) = nullptr;
    void (*destroy)(moWin32*) = nullptr;
    void (*command)(moWin32*, plWPARAM wParam, int32_t code, plLPARAM control) = nullptr;
    void (*clicked)(moWin32*, plWPARAM wParam, plLPARAM control) = nullptr;
    void (*buttonDown)(moWin32*, int32_t button, int32_t x, int32_t y) = nullptr;
    void (*buttonUp)(moWin32*, int32_t button, int32_t x, int32_t y) = nullptr;
    void (*focus)(moWin32*, bool gained) = nullptr;
    void (*event)(moWin32*, int32_t code, intptr_t a, intptr_t b, intptr_t c, intptr_t d) = nullptr;
};

class moWin32 : public kxTreeNode
{
public:
    enum EType : int32_t
    {
        TYPE_PLAIN = 0,
        TYPE_STATIC = 11, // a child control made by moWin32Manager::CreateStatic
        TYPE_WINDOW = 18, // moWin32Window
    };
    // Codes of OnEvent (arguments not named are -1).
    enum : int32_t
    {
        EVENT_KEY_DOWN = 0, // a: wParam, b: lParam; 1 to 6: key up, system key down and up, character,
                            // system character, system dead character
        EVENT_CHECK = 7,    // a: the new check state
        EVENT_SELECTION = 10,
    };
    // Check states.
    enum : int32_t
    {
        CHECK_INDETERMINATE = 0,
        CHECK_UNCHECKED = 1,
        CHECK_CHECKED = 2,
        CHECK_OTHER = -1,
    };

    explicit moWin32(int32_t type = TYPE_PLAIN); // no window yet
    ~moWin32() override;                         // frees the callback table

    int32_t GetType() const { return m_type; }
    int32_t GetControlId() const { return m_controlId; } // 0 for the main window

    virtual void OnCreate();
    virtual void OnDestroy();
    virtual void OnPaint();
    virtual void OnTimer(int32_t id);
    virtual int32_t OnMove(int32_t x, int32_t y);                    // the callback's result, else 0
    virtual int32_t OnSize(int32_t type, int32_t width, int32_t height); // the callback's result, else 0
    // Callback, then a click (code 0) or, from a control of the tree (code 1), its selection event.
    virtual void OnCommand(plWPARAM wParam, int32_t code, plLPARAM control);
    virtual void OnClicked(plWPARAM wParam, plLPARAM control);
    virtual void OnButtonDown(int32_t button, int32_t x, int32_t y);
    virtual void OnButtonUp(int32_t button, int32_t x, int32_t y);
    virtual void OnFocus(bool gained);
    virtual void OnEvent(int32_t code, intptr_t a, intptr_t b, intptr_t c, intptr_t d);
    void SendEvent(int32_t code, intptr_t a, intptr_t b, intptr_t c, intptr_t d) { OnEvent(code, a, b, c, d); }

    // Moves and sizes the object's window (plMoveWindow), posting it WM_PAINT with repaint; false,
    // reported (moWin32ReportFailure), without a window.
    bool Move(int32_t x, int32_t y, int32_t width, int32_t height, bool repaint);
    // Paints the object's window now (WM_PAINT to its procedure); false, reported, without a window.
    bool Update();
    // Moves the window to 0, 0, 0, 0 without repainting, which makes a bar control fit itself to its
    // parent.
    bool Relayout() { return Move(0, 0, 0, 0, false); }

    // The table exists once CreateCallbacks made it (zeroed).
    moWin32Callbacks* CreateCallbacks();
    moWin32Callbacks* GetCallbacks() const { return m_callbacks; }
    // Gives the object's window another procedure (plSetWindowProc); the procedure it had. Null,
    // reported (moWin32ReportFailure), without a window. The previous procedure kept here is not changed.
    plWindowProc SetWindowProc(plWindowProc procedure);
    // The procedure the object procedure hands messages on to (null: none).
    plWindowProc GetPrevWndProc() const { return m_prevProc; }
    void SetPrevWndProc(plWindowProc proc) { m_prevProc = proc; }
    int32_t GetCheckState() const { return m_checkState; }
    void SetCheckState(int32_t state) { m_checkState = state; }
    // The check state of a BM_SETCHECK wParam: 0 unchecked, 1 checked, 2 indeterminate, else other.
    static int32_t s_CheckStateOf(plWPARAM wParam);

protected:
    int32_t m_type;
    int32_t m_controlId = 0;

private:
    moWin32Callbacks* m_callbacks = nullptr;
    plWindowProc m_prevProc = nullptr;
    int32_t m_checkState = CHECK_UNCHECKED;
};
