#pragma once
// The window manager: the object tree (kxTree) of the program's window objects, which opens the main
// window, runs a message loop and routes the main window's messages to its virtual operations. The
// application's main object derives from it and overrides Init, OnQuit and Run; its own window
// procedure ends in s_MainWndProc.
//
// Exactly one manager exists at a time (s_Instance). Main thread only.
#include "KXLIB/Core/kxStringBasic.h"
#include "KXLIB/Core/kxTree.h"
#include "KXLIB/Overlay/moWin32CreateParams.h"

#include <cstdint>
#include <memory>

class moWin32;
class moWin32MemoryMonitor;
class moWin32Window;

class moWin32Manager : public kxTree
{
public:
    // Names the heaps 28 "Overlay", 29 "Overlay Win32" (window objects) and 30 "Localisation"
    // (nothing taken at once, 64 nodes per growth, 32-byte nodes); main window id -1; becomes
    // s_Instance.
    moWin32Manager();
    // Clears s_Instance (when it is this manager); the tree then destroys every window object, and
    // with the main window object its system window when it still exists.
    ~moWin32Manager() override;

    // Creates the main window from the parameters (window object on heap 29, added to the tree
    // without parent, type 0; next control id 1; the handle kept here and as the process-wide main
    // window handle), puts s_ObjectWndProc in front of its procedure (the parameters' procedure, or
    // s_MainWndProc without one; SetWindowProc), gives it its icon (LoadIcon of the icon id, else of the
    // small icon id; a failed load is reported and the window keeps the desktop's icon), shows it with
    // the show command and paints it (Update), then calls Init. The
    // caption is the wide title when it is given and not empty, else the title. A window that cannot
    // be made is reported (moWin32ReportFailure: a box in front of a player) and Init still runs. True
    // when the window was made and Init succeeded.
    virtual bool Create(const moWin32CreateParams& params);
    // Clears the created flag, the next control id and the main window id (to 0) and frees the memory
    // monitor. The window object stays in the tree until the manager goes.
    virtual void Destroy();
    virtual bool Init(const moWin32CreateParams& params); // the base: true
    virtual void OnQuit();                                // the base: nothing
    // The base message loop: takes and dispatches every waiting message, returns WM_QUIT's exit code;
    // whenever the queue is empty, refreshes the memory monitor (when attached and enabled), then
    // OnIdle.
    virtual int32_t Run();
    virtual void OnIdle();                                // the base: nothing
    virtual void OnActivate(bool active, int32_t reserved); // the base: nothing; reserved is 0

    // Sets the quit-requested flag and calls OnQuit.
    void RequestQuit();

    // The heap-usage monitor, owned by the manager: made reset (disabled) when none is attached yet.
    // Nothing in the program attaches one; a tool or test that wants the figures does.
    moWin32MemoryMonitor* AttachMemoryMonitor();
    moWin32MemoryMonitor* GetMemoryMonitor() const { return m_memoryMonitor.get(); }

    // A child window inside a window object of this tree (the main window for the render window): a
    // rectangle (x, y, width, height, pixels) of the parent's client area with a handle of its own. The
    // window layer has one system window per top-level window, so the child draws into its parent's
    // surface and its input arrives as the parent's messages (plCreateChildWindow). The new object
    // (heap 29, type 0, the next control id) joins the tree under the parent. Its tree id; -1 when the
    // parent is not a window object of this tree or the window cannot be made (reported). reserved: 0.
    int32_t CreateChildWindow(moWin32* parent, const char* name, int32_t x, int32_t y, int32_t width, int32_t height,
                              bool visible, int32_t reserved);

    // A "static" child control inside a window object of this tree (heap 29, type 11): its control
    // id is the next one, counted before use (the first after Create gets 2). Its tree id; -1 when the
    // parent is not a window of this tree or the control cannot be made (reported).
    int32_t CreateStatic(moWin32* parent, const char* title, int32_t x, int32_t y, int32_t width, int32_t height,
                         bool visible, bool border);

    // Icon resources are the data's icon files "Data\Resource\Icon<id>.ico" (id: its low 16 bits).
    static constexpr int32_t SYSTEM_ICON = 0x7F00; // the system's application icon: the desktop's own
    static constexpr const char* ICON_FILE = "Data\\Resource\\Icon%u.ico";
    // An icon resource read into an icon of the window layer (plWindowIcon.h): its handle, or 0 for
    // SYSTEM_ICON (nothing to load) and for a resource that is missing or not an icon file, which is
    // reported (in front of a player in a box captioned "FormatErrorMessage", otherwise on channel -1).
    static uint32_t LoadIcon(int32_t id);

    moWin32Window* GetMainWindow() const;       // null before Create
    int32_t GetMainWindowId() const { return m_mainWindowId; } // tree id; -1 before Create
    uint32_t GetMainWindowHandle() const { return m_mainWindowHandle; }
    bool IsCreated() const { return m_created; }
    bool IsQuitRequested() const { return m_quitRequested; }
    uint16_t GetNextControlId() const { return m_nextControlId; }
    const kxString& GetWorkingDirectory() const { return m_workingDirectory; } // taken at Create

    // The default main window procedure:
    // - WM_DESTROY: posts WM_QUIT with code 0;
    // - WM_SIZE minimised: OnActivate(false, 0); WM_SETFOCUS: OnActivate(true, 0); WM_KILLFOCUS:
    //   OnActivate(false, 0);
    // - WM_PAINT: the main window object's OnPaint;
    // - WM_CLOSE: RequestQuit, then the default processing (plDefWindowProc destroys the window);
    // - WM_SYSCOMMAND: the screen saver and the monitor power-off are swallowed;
    // - the rest: plDefWindowProc.
    // All but WM_CLOSE and the other system commands return 0.
    static plLRESULT s_MainWndProc(uint32_t window, uint32_t message, plWPARAM wParam, plLPARAM lParam);

    // The procedure of every window object made here: the message of a window no object has gives 0
    // and goes no further; else it becomes the object's operation (creation, destruction, moves,
    // sizes, focus, painting, timers, commands, keys and characters as events 0 to 6, a check state
    // that changes as event 7, buttons 0 left, 1 middle, 2 right at x, y) and then goes on to the
    // object's previous procedure while its window exists.
    static plLRESULT s_ObjectWndProc(uint32_t window, uint32_t message, plWPARAM wParam, plLPARAM lParam);

    static moWin32Manager* s_GetInstance() { return s_instance; }
    // The process-wide main window handle, which other subsystems read; 0 when none.
    static uint32_t s_GetMainWindowHandle() { return s_mainWindowHandle; }
    static void s_SetMainWindowHandle(uint32_t handle) { s_mainWindowHandle = handle; }

private:
    // Makes a child window of parent (a window this manager holds) with the control id and adds it
    // under parent; its object id, or -1 with nothing left behind.
    int32_t AddChildControl(moWin32* parent, const char* text, int32_t x, int32_t y, int32_t width, int32_t height,
                            uint16_t controlId, bool visible);

    static inline moWin32Manager* s_instance = nullptr;
    static inline uint32_t s_mainWindowHandle = 0;

    kxString m_workingDirectory;
    std::unique_ptr<moWin32MemoryMonitor> m_memoryMonitor;
    bool m_created = false;
    bool m_quitRequested = false;
    int32_t m_mainWindowId = -1;
    uint32_t m_mainWindowHandle = 0;
    uint16_t m_nextControlId = 0;
};

// Window helpers of the interface.
class moWin32Api
{
public:
    // Whether the screen point (x, y) lies in the window's rectangle on the screen, its right and
    // bottom edges included; when inside, out receives the point relative to the rectangle's top-left
    // corner. False, not inside and reported (moWin32ReportFailure), for an unknown window.
    static bool HitTest(int32_t x, int32_t y, uint32_t window, int32_t out[2]);
    // The screen point of the window's client point (x, y) into out; for an unknown window reported
    // (moWin32ReportFailure), out (-1, -1) and false.
    static bool ClientToScreen(uint32_t window, int32_t x, int32_t y, int32_t out[2]);
};

// The window layer's last error: its text into out; false (out unchanged) when there is none.
bool moWin32GetLastErrorText(kxString& out);
// Says the window layer's last error text: in front of a player (plMessageBoxIsShown) in a message box
// captioned "FormatErrorMessage" with the error icon, otherwise on channel -1 ("Failed") as
// "FormatErrorMessage : <text>". False, nothing said, when there is no error.
bool moWin32ReportLastError();
// How the window layer's calls say their failures: moWin32ReportLastError, or, when the layer has no
// text, "<operation> () : window <handle> failed" on channel -1.
void moWin32ReportFailure(const char* operation, uint32_t window);
