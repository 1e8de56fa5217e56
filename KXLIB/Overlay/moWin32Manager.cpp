/*
 * Opens a program's main window, pumps its messages and turns them into calls on window objects
 * held in a tree. Create makes the window, stores its handles and puts s_ObjectWndProc in front of
 * the class procedure. From then on Run takes messages off the queue, s_ObjectWndProc finds the
 * object by handle and calls its operation, and the message goes on to s_MainWndProc or the
 * caller's own procedure. Both static procedures reach the manager through s_instance, so they
 * depend on a living manager. Window-layer failures are funnelled through moWin32ReportFailure.
 */
#include "KXLIB/Overlay/moWin32Manager.h"

#include "KXLIB/Core/Base/kxMem.h"
#include "KXLIB/Core/kxError.h"
#include "KXLIB/Core/kxPath.h"
#include "KXLIB/Core/kxPerformanceClock.h"
#include "KXLIB/Core/kxStringBasic.h"
#include "KXLIB/Overlay/moWin32MemoryMonitor.h"
#include "KXLIB/Overlay/moWin32Window.h"
#include "PLATFORM/System/plMessageBox.h"
#include "PLATFORM/Window/plWindowIcon.h"
#include "PLATFORM/Window/plWindowScreen.h"

#include <new>

namespace
{
// The constructor names this heap and the window objects are allocated from it, so both must use
// the same index.
constexpr int32_t kHeapWindows = 29;

// Built on the first call, so its object exists only once a loop has refreshed an enabled memory
// monitor; later calls share it.
kxPerformanceClock& LoopClock()
{
    static kxPerformanceClock clock;
    return clock;
}
} // namespace

moWin32Manager::moWin32Manager()
{
    kxMem* mem = kxGetMem();
    mem->SetHeap(28, "Overlay", 0, 64, 32);
    mem->SetHeap(kHeapWindows, "Overlay Win32", 0, 64, 32);
    mem->SetHeap(30, "Localisation", 0, 64, 32);
    // From here the static window procedures resolve to this manager.
    s_instance = this;
}

moWin32Manager::~moWin32Manager()
{
    m_memoryMonitor.reset();
    m_created = false;
    m_quitRequested = false;
    m_nextControlId = 0;
    // Cleared before the base tree tears down its nodes: a message arriving during that teardown
    // finds no manager, and s_ObjectWndProc answers 0 without touching a half-destroyed object.
    // The test leaves the pointer alone if a later manager has taken it over.
    if (s_instance == this)
        s_instance = nullptr;
    // The process-wide handle can be replaced through s_SetMainWindowHandle, so it is zeroed only
    // while it still names this manager's window.
    if (m_mainWindowHandle != 0 && s_mainWindowHandle == m_mainWindowHandle)
        s_mainWindowHandle = 0;
}

bool moWin32Manager::Create(const moWin32CreateParams& params)
{
    kxGetCurrentDirectory(m_workingDirectory);

    // Raw memory from the window heap; the object is built in it by placement new, so undoing it
    // takes an explicit destructor call followed by kxFREE. A null block skips the window but
    // still reaches Init.
    void* block = kxALLOC(sizeof(moWin32Window), 1, kHeapWindows, kxMEM_OBJECT);
    m_created = false;
    if (block)
    {
        moWin32Window* window = new (block) moWin32Window;
        // A negative id means the tree did not take the object, so it is still owned here and must
        // be released here.
        const int32_t id = Add(nullptr, window, 0);
        if (id < 0)
        {
            window->~moWin32Window();
            kxFREE(block, kxMEM_OBJECT);
        }
        else
        {
            m_mainWindowId = id;
            m_nextControlId = 1;
            plWindowDesc desc;
            const bool wide = params.wideTitle && params.wideTitle[0] != 0;
            // This string must stay a named local: desc.title points into its text until
            // window->Create has run.
            const kxString wideTitle = wide ? kxToUtf8String(kxWString(params.wideTitle)) : kxString(); // SDL takes UTF-8
            desc.title = wide ? wideTitle.GetText() : params.title.GetText();
            desc.classStyle = params.classStyle;
            desc.style = params.style;
            desc.exStyle = params.exStyle;
            desc.x = params.x;
            desc.y = params.y;
            desc.width = params.width;
            desc.height = params.height;
            desc.procedure = params.procedure ? params.procedure : s_MainWndProc;
            // The icons are loaded with the window's description, before the window is made.
            const uint32_t icon = params.iconId ? LoadIcon(params.iconId) : 0;
            // The small icon is loaded only when its id differs from the main one. With ids 5 and
            // 5 one file is read; with 0 and 7 only icon 7 is loaded, and it becomes the window's
            // icon below.
            const uint32_t smallIcon =
                params.smallIconId && params.smallIconId != params.iconId ? LoadIcon(params.smallIconId) : 0;
            m_created = window->Create(desc, 0, (params.style & plWS_VISIBLE) != 0, params.showCommand);
            if (m_created)
            {
                // The handles are stored before the window is subclassed, shown and painted, so
                // code run by those messages can already read them.
                m_mainWindowHandle = window->GetHandle();
                s_mainWindowHandle = m_mainWindowHandle;
                // Subclassed: the object's operations see the messages first, then the class procedure.
                window->SetPrevWndProc(window->SetWindowProc(s_ObjectWndProc));
                if ((icon || smallIcon) && !plSetWindowIcon(m_mainWindowHandle, icon ? icon : smallIcon))
                    kxERROR(kxERR_FAILED, "FormatErrorMessage : %s", plGetIconError());
                plShowWindow(m_mainWindowHandle, params.showCommand);
                window->Update();
            }
            plDestroyIcon(icon); // the window keeps its own copy
            plDestroyIcon(smallIcon);
        }
    }
    // Init runs even after a failed window, so an override must check IsCreated before it uses the
    // main window.
    const bool initialised = Init(params);
    return m_created && initialised;
}

void moWin32Manager::Destroy()
{
    // Id 0 makes GetMainWindow return null afterwards, although the window handles keep their
    // values.
    m_created = false;
    m_nextControlId = 0;
    m_mainWindowId = 0;
    m_memoryMonitor.reset();
}

moWin32MemoryMonitor* moWin32Manager::AttachMemoryMonitor()
{
    // Repeated calls return the same monitor; after Destroy a new one is made.
    if (!m_memoryMonitor)
        m_memoryMonitor = std::make_unique<moWin32MemoryMonitor>();
    return m_memoryMonitor.get();
}

bool moWin32Manager::Init(const moWin32CreateParams&)
{
    return true;
}

void moWin32Manager::OnQuit()
{
}

int32_t moWin32Manager::Run()
{
    // WM_QUIT is the only way out of this loop; the quit-requested flag is not looked at. Messages
    // still queued behind WM_QUIT are left undispatched.
    for (;;)
    {
        plMessage message;
        bool any = false;
        while (plPeekMessage(&message, 0, plPM_REMOVE))
        {
            if (message.message == plWM_QUIT)
                return static_cast<int32_t>(message.wParam);
            plTranslateMessage(message);
            plDispatchMessage(message);
            any = true;
        }
        // A pass that dispatched something goes round again first, so idle work runs only after a
        // pass that found the queue empty.
        if (!any)
        {
            if (m_memoryMonitor && m_memoryMonitor->IsEnabled())
                m_memoryMonitor->Refresh(*this, LoopClock().GetTime());
            OnIdle();
        }
    }
}

void moWin32Manager::OnIdle()
{
}

void moWin32Manager::OnActivate(bool, int32_t)
{
}

void moWin32Manager::RequestQuit()
{
    // Set before OnQuit so that an override already sees IsQuitRequested as true. The loop itself
    // ends later, when the window's destruction posts WM_QUIT.
    m_quitRequested = true;
    OnQuit();
}

int32_t moWin32Manager::CreateChildWindow(moWin32* parent, const char* name, int32_t x, int32_t y, int32_t width,
                                          int32_t height, bool visible, int32_t)
{
    // The current counter value is used and then advanced, and only on success: with the counter
    // at 1 the child gets 1 and the counter becomes 2, while a failure leaves it at 1.
    const int32_t id = AddChildControl(parent, name, x, y, width, height, m_nextControlId, visible);
    if (id >= 0)
        ++m_nextControlId;
    return id;
}

int32_t moWin32Manager::AddChildControl(moWin32* parent, const char* text, int32_t x, int32_t y, int32_t width,
                                        int32_t height, uint16_t controlId, bool visible)
{
    // A parent that is no window of this tree gets no child: the window layer refuses handle 0 and
    // the refusal is reported as any other.
    const bool ours = parent && parent->GetType() == moWin32::TYPE_WINDOW && parent->GetHandle() != 0 &&
                      FindByHandle(parent->GetHandle()) == parent;
    void* block = kxALLOC(sizeof(moWin32Window), 1, kHeapWindows, kxMEM_OBJECT);
    if (!block)
        return -1;
    moWin32Window* window = new (block) moWin32Window;
    // The system window comes first and the tree second, so an object never joins the tree without
    // a window. Failure of either step gives a negative id and the same clean-up below.
    const int32_t id = window->CreateChild(ours ? parent->GetHandle() : 0, text, x, y, width, height, controlId,
                                           visible)
                           ? Add(parent, window, 0)
                           : -1;
    if (id < 0)
    {
        window->~moWin32Window();
        kxFREE(block, kxMEM_OBJECT);
    }
    return id;
}

moWin32Window* moWin32Manager::GetMainWindow() const
{
    // Covers both "no window" values, -1 before Create and 0 after Destroy. The static cast holds
    // because m_mainWindowId is only ever given the id of a moWin32Window.
    return m_mainWindowId > 0 ? static_cast<moWin32Window*>(FindNode(m_mainWindowId)) : nullptr;
}

plLRESULT moWin32Manager::s_MainWndProc(uint32_t window, uint32_t message, plWPARAM wParam, plLPARAM lParam)
{
    moWin32Manager* manager = s_instance;
    switch (message)
    {
    // Posting WM_QUIT here is what makes Run return, with exit code 0.
    case plWM_DESTROY: plPostQuitMessage(0); return 0;
    case plWM_SIZE:
        if (wParam == plSIZE_MINIMIZED && manager)
            manager->OnActivate(false, 0);
        return 0;
    case plWM_SETFOCUS:
        if (manager)
            manager->OnActivate(true, 0);
        return 0;
    case plWM_KILLFOCUS:
        if (manager)
            manager->OnActivate(false, 0);
        return 0;
    case plWM_PAINT:
        if (manager)
            if (moWin32Window* main = manager->GetMainWindow())
                main->OnPaint();
        return 0;
    // The quit request comes first, while the window still exists; the default processing then
    // destroys it, which leads through WM_DESTROY to WM_QUIT.
    case plWM_CLOSE:
        if (manager)
            manager->RequestQuit();
        return plDefWindowProc(window, message, wParam, lParam);
    case plWM_SYSCOMMAND:
    {
        // The system uses the low four bits of the command for itself, so they are masked off
        // before comparing: 0xF142 becomes 0xF140.
        const uint32_t command = static_cast<uint32_t>(wParam) & 0xFFF0;
        if (command == plSC_SCREENSAVE || command == plSC_MONITORPOWER)
            return 0;
        return plDefWindowProc(window, message, wParam, lParam);
    }
    default: return plDefWindowProc(window, message, wParam, lParam);
    }
}

int32_t moWin32Manager::CreateStatic(moWin32* parent, const char* title, int32_t x, int32_t y, int32_t width,
                                     int32_t height, bool visible, bool)
{
    // Counted up before use, unlike CreateChildWindow, and stored back only when the control was
    // made. The cast wraps 65535 to 0.
    const uint16_t controlId = static_cast<uint16_t>(m_nextControlId + 1);
    const int32_t id = AddChildControl(parent, title, x, y, width, height, controlId, visible);
    if (id >= 0)
        m_nextControlId = controlId;
    return id;
}

plLRESULT moWin32Manager::s_ObjectWndProc(uint32_t window, uint32_t message, plWPARAM wParam, plLPARAM lParam)
{
    moWin32Manager* manager = s_instance;
    moWin32* object = manager ? dynamic_cast<moWin32*>(manager->FindByHandle(window)) : nullptr;
    if (!object)
        return 0;
    // The halves of lParam are signed 16-bit values, since positions can be negative: 0x0014FFF6
    // gives x = -10 and y = 20. For WM_SIZE the same pair is the width and height.
    const int32_t x = static_cast<int16_t>(lParam & 0xFFFF);
    const int32_t y = static_cast<int16_t>((lParam >> 16) & 0xFFFF);
    switch (message)
    {
    case plWM_CREATE:
    case moWM_INITDIALOG: object->OnCreate(); break;
    case plWM_DESTROY: object->OnDestroy(); break;
    case plWM_MOVE: object->OnMove(x, y); break;
    case plWM_SIZE: object->OnSize(static_cast<int32_t>(wParam), x, y); break;
    case plWM_SETFOCUS: object->OnFocus(true); break;
    case plWM_KILLFOCUS: object->OnFocus(false); break;
    case plWM_PAINT: object->OnPaint(); break;
    case moWM_TIMER: object->OnTimer(static_cast<int32_t>(wParam)); break;
    case moWM_COMMAND: object->OnCommand(wParam, static_cast<int32_t>((wParam >> 16) & 0xFFFF), lParam); break;
    case plWM_KEYDOWN: object->SendEvent(0, wParam, lParam, -1, -1); break;
    case plWM_KEYUP: object->SendEvent(1, wParam, lParam, -1, -1); break;
    case plWM_SYSKEYDOWN: object->SendEvent(2, wParam, lParam, -1, -1); break;
    case plWM_SYSKEYUP: object->SendEvent(3, wParam, lParam, -1, -1); break;
    case plWM_CHAR: object->SendEvent(4, wParam, lParam, -1, -1); break;
    case plWM_SYSCHAR: object->SendEvent(5, wParam, lParam, -1, -1); break;
    case moWM_SYSDEADCHAR: object->SendEvent(6, wParam, lParam, -1, -1); break;
    case moBM_SETCHECK:
    {
        const int32_t state = moWin32::s_CheckStateOf(wParam);
        // Setting the state it already has sends no event. The new state is stored before the
        // event, so a handler that reads it back sees the new one.
        if (state != object->GetCheckState())
        {
            object->SetCheckState(state);
            object->SendEvent(moWin32::EVENT_CHECK, state, -1, -1, -1);
        }
        break;
    }
    case plWM_LBUTTONDOWN:
    // The second press of a double click arrives as its own message; treating it as a press keeps
    // downs and ups paired.
    case plWM_LBUTTONDBLCLK: object->OnButtonDown(0, x, y); break;
    case plWM_LBUTTONUP: object->OnButtonUp(0, x, y); break;
    case plWM_MBUTTONDOWN:
    case plWM_MBUTTONDBLCLK: object->OnButtonDown(1, x, y); break;
    case plWM_MBUTTONUP: object->OnButtonUp(1, x, y); break;
    case plWM_RBUTTONDOWN:
    case plWM_RBUTTONDBLCLK: object->OnButtonDown(2, x, y); break;
    case plWM_RBUTTONUP: object->OnButtonUp(2, x, y); break;
    default: break;
    }
    // The operation may have destroyed the window, and its object with it, so this test comes
    // before the object is read again.
    if (!plIsWindow(window))
        return 0;
    plWindowProc previous = object->GetPrevWndProc();
    return previous ? previous(window, message, wParam, lParam) : plDefWindowProc(window, message, wParam, lParam);
}

bool moWin32Api::HitTest(int32_t x, int32_t y, uint32_t window, int32_t out[2])
{
    int32_t left = 0, top = 0, width = 0, height = 0;
    if (!plClientToScreen(window, &left, &top) || !plGetClientSize(window, &width, &height))
    {
        moWin32ReportFailure("moWin32Api::HitTest", window);
        return false;
    }
    // Both edges count: with left 10 and width 100, x = 110 is inside and gives out[0] = 100. A
    // point outside leaves out untouched.
    const bool inside = x >= left && x <= left + width && y >= top && y <= top + height;
    if (inside && out)
    {
        out[0] = x - left;
        out[1] = y - top;
    }
    return inside;
}

bool moWin32Api::ClientToScreen(uint32_t window, int32_t x, int32_t y, int32_t out[2])
{
    // Converted in a local copy, so out gets either the full result or (-1, -1). On a desktop with
    // negative coordinates that pair can be a real point, so callers should test the return value.
    int32_t point[2] = {x, y};
    const bool made = plClientToScreen(window, &point[0], &point[1]);
    if (!made)
    {
        moWin32ReportFailure("moWin32Api::ClientToScreen", window);
        point[0] = point[1] = -1;
    }
    if (out)
    {
        out[0] = point[0];
        out[1] = point[1];
    }
    return made;
}

bool moWin32GetLastErrorText(kxString& out)
{
    const char* error = plGetWindowError();
    if (!error || !*error)
        return false;
    out = error;
    return true;
}

bool moWin32ReportLastError()
{
    kxString text;
    if (!moWin32GetLastErrorText(text))
        return false;
    // In front of a player the text goes in a box; otherwise (tests, boxes turned off) on the error channel.
    if (plMessageBoxIsShown())
        plMessageBox("FormatErrorMessage", text.GetText(), plMB_OK, plMB_ICONERROR, plID_OK);
    else
        kxERROR(kxERR_FAILED, "FormatErrorMessage : %s", text.GetText());
    return true;
}

void moWin32ReportFailure(const char* operation, uint32_t window)
{
    // The generic line is written only when the layer had no text of its own, so a failure is
    // reported once.
    if (!moWin32ReportLastError())
        kxERROR(kxERR_FAILED, "%s () : window %u failed", operation, window);
}
