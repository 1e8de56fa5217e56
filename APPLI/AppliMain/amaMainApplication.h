#pragma once
// The main application: the one object the program's entry makes. It is the window manager of the
// program (moWin32Manager) and owns the command-line options. Its start-up declares the memory tags,
// parses the command line, creates the graphics engine, the script system, the console and the
// global settings, reads the settings files and opens the main window; its frame loop runs until the
// window is closed, which ends the process through the quick exit ("Quick Exit", exit code 0).
//
// Until the main controller exists, a frame only clears the main window, and the window's creation
// runs the window manager's own Init.
//
// One application exists at a time (s_GetApplication). Main thread only.
#include "APPLI/AppliMain/amaCommandLine.h"
#include "KXLIB/Core/kxVector.h"
#include "KXLIB/Overlay/moWin32Manager.h"

#include <cstdint>

class amaMainApplication : public moWin32Manager
{
public:
    // Command numbers of the "FPS Limit" and "Game Speed" menu items.
    enum : uint32_t
    {
        MENU_FPS_5 = 40020,
        MENU_FPS_10 = 40021,
        MENU_FPS_20 = 40023,
        MENU_FPS_30 = 40024,
        MENU_FPS_60 = 40025,
        MENU_FPS_NO_LIMIT = 40026,
        MENU_FPS_1 = 40027,
        MENU_SPEED_100 = 40029,
    };
    static constexpr uint32_t HISTORY_DEPTH = 20;           // the entry's command-history depth
    static constexpr uint32_t FRAME_MILLISECONDS = 16;      // pace of a frame until a device waits for the display
    static constexpr const char* PRODUCT_NAME = "Brigade";  // the window's title and the banner's
    static constexpr const char* VERSION_TEXT = "V1.04c";

    // Empty option list, the menu items above, no controller; fills the file-name constants and
    // becomes the global application.
    amaMainApplication();
    // Releases the global settings, the entity, property-set and property statics, destroys the
    // console and frees the options; clears the global application.
    ~amaMainApplication() override;

    static amaMainApplication* s_GetApplication() { return s_application; }

    // Start-up: the statics of the simulation actors and of the cell search, the script engine's
    // random generator seeded with the time, the command-history depth, LibInit, the progress
    // record, InitWindow. The result of InitWindow; when false, GetStartupError says why.
    bool Startup(int argc, const char* const* argv, int32_t showCommand, uint32_t historyDepth);

    // Everything before the window, in order: DeclareMemoryTags; the trace banner; the process-wide
    // main window handle cleared and the command line traced ("CommandLine : %s"); ParseArguments;
    // the console instructions and the text descriptions; CreateEngineObjects; RegisterQuietChannels;
    // the world-object statics and the global settings; the settings (amaSettings.h); ApplyTextureOptions;
    // the engine clocks; the statistics display off. The result of running "Start.ini".
    bool LibInit(int argc, const char* const* argv);

    // The window description by the engine's requested mode (windowed: an overlapped window at (1, 1);
    // full screen: a popup at (0, 0); the client area of the engine's screen size either way), traced
    // "Init moWin32Manager", then Create. True when the window was made and Init succeeded.
    bool InitWindow(int32_t showCommand);

    // The frame loop: shows the main window and gives it the focus, then until WM_QUIT: the device
    // check, one controller frame while the device is usable, then every waiting message translated
    // and dispatched. Returns 0 once WM_QUIT was taken.
    int32_t Run() override;
    // The window's WM_CLOSE: the quick exit.
    void OnQuit() override;
    // Destroys the progress record, reports "Quick Exit" on channel -2, flushes the C library's output
    // streams and ends the process at once with the exit code: no exit handlers, no static destructors.
    [[noreturn]] void QuickExit(int32_t exitCode = 0);

    // Start-up steps (LibInit), callable on their own.
    // Names the game's heaps 4 to 12 and retunes heaps 0, 16 to 20, 28 to 30, 32 and 34.
    static void DeclareMemoryTags();
    // Options from argv[1..] (argv[0] is the program): a word starting with "-" starts a new option
    // named by the rest of the word; any other word becomes the value of the option just started and
    // ends it; a word with no option waiting is dropped. The options are appended in order.
    void ParseArguments(int argc, const char* const* argv);
    // The graphics engine (gsEngine) when none exists, its managers, the pixel formats, the mesh
    // switches, the script system, the console.
    static void CreateEngineObjects();
    // The default handler and every channel of the game take reports without any dialog.
    static void RegisterQuietChannels();
    // The command line's texture options ("texquality", "generatecommon"), the texture manager's
    // settings by the texture quality of the user options, the texture cache folder ("bank": none)
    // handed to the engine's texture manager.
    void ApplyTextureOptions();

    // The first option of that name, compared without regard to case; null when none.
    const amaCommandLine* FindOption(const char* name) const;
    const kxVector<amaCommandLine>& GetOptions() const { return m_options; }

    // What the settings' console variables store on the application (amaSettings.h).
    uint32_t GetFpsLimitMenuItem() const { return m_fpsLimitMenuItem; }
    float GetFrameTimeLimit() const { return m_frameTimeLimit; } // milliseconds; 0: none
    void SetFpsLimit(uint32_t menuItem, float frameTimeLimit);
    uint32_t GetGameSpeedMenuItem() const { return m_gameSpeedMenuItem; }
    float GetAutoSaveDelay() const { return m_autoSaveDelay; } // seconds
    void SetAutoSaveDelay(float seconds) { m_autoSaveDelay = seconds; }
    int32_t GetLastGameStep() const { return m_lastGameStep; } // -1 until a controller runs
    uint32_t GetHistoryDepth() const { return m_historyDepth; }
    const char* GetStartupError() const { return m_startupError.GetText(); } // "" when none

    // The main window's procedure:
    // - WM_SYSCOMMAND: SC_KEYMENU answers 1 (Alt alone opens no menu); the others go to the window
    //   manager's procedure;
    // - WM_SETFOCUS and WM_SETCURSOR: the window manager's procedure;
    // - every other message: the main interface's hook (vwMainInterface), then the window manager's
    //   procedure.
    static plLRESULT s_WindowProc(uint32_t window, uint32_t message, plWPARAM wParam, plLPARAM lParam);

private:
    // One frame of the main controller. Until the controller exists: the engine counts the frame and
    // the main window is cleared, then the rest of FRAME_MILLISECONDS is waited.
    void RunControllerFrame();

    static inline amaMainApplication* s_application = nullptr;

    kxVector<amaCommandLine> m_options;
    uint32_t m_fpsLimitMenuItem = MENU_FPS_NO_LIMIT;
    float m_frameTimeLimit = 0.0f;
    uint32_t m_gameSpeedMenuItem = MENU_SPEED_100;
    float m_autoSaveDelay = 0.0f;
    int32_t m_lastGameStep = -1;
    uint32_t m_historyDepth = 0;
    uint64_t m_lastFrameTime = 0; // milliseconds of the steady clock at the last frame's end
    kxString m_startupError;
};
