#pragma once
// The main application: the one object the program's entry makes. It is the window manager of the
// program (moWin32Manager) and owns the command-line options. Its start-up declares the memory tags,
// parses the command line, creates the graphics engine, the script system, the console and the
// global settings, reads the settings files and opens the main window; its frame loop runs until the
// window is closed, which ends the process through the quick exit ("Quick Exit", exit code 0).
//
// The window's creation runs Init, which prepares the working folders, puts the chosen language's
// data in front of the game's, creates the main controller, opens the 3D device and shows the splash
// image, registers the pak archives, applies the network options of the command line, creates the
// game and loads what the command line asks for. From then on every frame is the controller's.
//
// One application exists at a time (s_GetApplication). Main thread only.
#include "APPLI/AppliMain/amaCommandLine.h"
#include "KXLIB/Core/kxVString.h"
#include "KXLIB/Core/kxVector.h"
#include "KXLIB/Overlay/moWin32Manager.h"

#include <cstdint>

class amaMainController;
class fxEngine;
class kxPakRegistry;
class mgEngineDx;
class mgShadowMapCtrl;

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
    static constexpr const char* SPLASH_IMAGE = "DATA/OVERLAY/TEXTURES/SPLASH.PNG";
    static constexpr int32_t ICON_ID = 107; // the window's big and small icon: "Data\Resource\Icon107.ico"
    static constexpr uint32_t PIXEL_SHADER_1_1 = 0xFFFF0101;  // the device's version word of pixel shader 1.1
    static constexpr uint64_t VERSION_LINE_TIME = 10000;      // milliseconds the "Version" line stays
    static constexpr int32_t LANGUAGE_CODE_MAX = 16;          // characters of a language code
    static constexpr int32_t LOAD_DIFFICULTY = 2;             // difficulty index of a level loaded by "-load"

    // Empty option list, the menu items above, no controller; fills the file-name constants and
    // becomes the global application.
    amaMainApplication();
    // Destroys the main controller (the game it created goes with it), then releases the global
    // settings, the entity, property-set and property statics, destroys the console and frees the
    // options; clears the global application.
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
    // full screen: a popup at (0, 0); the client area of the engine's screen size either way, fitted
    // first by amaFitWindowSize to the options' minimum and, windowed, to the usable area of the screen,
    // the engine's requested mode taking the fitted size), traced "Init moWin32Manager", then Create.
    // True when the window was made and Init succeeded.
    bool InitWindow(int32_t showCommand);

    // The application's initialisation, run by the window manager once the main window exists: the
    // phases below in order, each first posting its progress text and percentage (amaReportProgress):
    // InitWorkspace, InitLanguage, InitOverlays, Init3DDevice, InitPaks, ApplyNetworkOptions,
    // InitMainController, LoadFromCommandLine. A phase that fails is reported (or silent, as the
    // splash) and the start-up goes on: always true.
    bool Init(const moWin32CreateParams& params) override;

    // Phases of Init, callable on their own.
    // "Preparing workspace..." (1.0): the folder "Save" of the working folder is made when missing;
    // the AI logs "ErrorLog_IA_Decision.txt" and "ErrorLog_IA_Event.txt" are deleted (they start empty
    // each run).
    static void InitWorkspace();
    // "Copying language data..." (1.0): ApplyLanguage with the Language setting.
    static void InitLanguage();
    // The language's data folder, "Data\Localize\Lang_" + code + "\Data", becomes the data overlay
    // (kxSetDataOverlay, kxPath.h): its files are read in place of the game's own, and the game's
    // data folder is left as it is. Only a plain code is taken (1 to 16 letters, digits, '_' or '-');
    // anything else is reported on channel -1 ("Invalid language key '%s' ignored") and ignored. A
    // missing folder reports "Unknown language key '%s'. Directory '%s' not found" on channel -1 with
    // the code and the folder. In both cases the overlay is removed and the result is false.
    static bool ApplyLanguage(const char* code);
    // "Initiating overlays..." (35.5): CreateController, CreateRenderWindow, RegisterConsoleCommands,
    // then the local host's addresses looked up for the network layer.
    void InitOverlays();
    // The main controller (heap 4), initialised with save versions 18 and 2 and the command-history
    // depth. A controller made before is kept. False when it cannot be allocated.
    bool CreateController();
    // The window the 3D device draws into. Windowed (the engine's requested mode): a child window of
    // the main window at (0, 0) of the engine's screen size, named "RenderWindow", visible; it draws
    // into the main window's surface (moWin32Manager::CreateChildWindow). Full screen, or when the
    // child cannot be made: the main window. Without a main window none is tried (0). Its handle, also
    // kept (GetRenderWindow).
    uint32_t CreateRenderWindow();
    // The console commands, in this order, each with exactly its parameter count and the application
    // as context: "Load" 1 "Syntax : load 'FileName_without_extension'"; "Save" 1 "Syntax : save
    // 'FileName_without_extension'"; "Version" 0 "Version"; "Connect" 2 "Syntax : connect
    // 'connect_address' 'player_name'"; "Server" 2 "Syntax : server 'bind_address' 'player_name'";
    // "Start" 0 "Syntax : start".
    void RegisterConsoleCommands();
    // "Initiating 3D..." (38.0): the controller's Init3D on the render window (a failure goes on),
    // ShowSplash, then WarmUpRenderTargets with the device's pixel-shader version, the user options
    // Glow and ShadowQuality, the post-effect engine and the engine's shadow-map manager.
    void Init3DDevice();
    // The splash: the image loaded (mgImageClass); when it loads, converted to the back buffer's
    // format, the depth buffer cleared to 1.0 and the back buffer cleared, the image copied in at the
    // centre ((screen - image) / 2 each way), and one frame begun, ended and presented. A missing
    // image is skipped silently. True when it was shown.
    static bool ShowSplash(mgEngineDx* engine, const char* path);
    // The pools warmed up: with pixel shader 1.1 or more and a post-effect engine, one render target
    // of scale 1.0 taken, with glow four more of 1.0 and three of 0.25, then all given back; when the
    // shadow maps are supported, one map taken (1024 x 1024 when the shadow quality is 3, else
    // 512 x 512), flagged free and given back. Either may be null.
    static void WarmUpRenderTargets(uint32_t pixelShaderVersion, bool glow, int32_t shadowQuality, fxEngine* effects,
                                    mgShadowMapCtrl* shadows);
    // "Initiating paks..." (9.6): "Init PAK files" on channel -2; the pak registry created and added
    // to the library's global object list (one that exists already is used); RegisterPaks.
    static void InitPaks();
    // The archives ListPakFiles finds, registered in list order in loose-files-first mode (1), each
    // reported "Register archive : %s" on channel -2, except those whose path contains "TextureCache"
    // (letter case as written): the texture cache is never registered. The count registered.
    static int32_t RegisterPaks(kxPakRegistry& registry);
    // The "*.pak" files of "data", "data\design" and "data\gfx" (each folder alone, each sorted and
    // without duplicates), then of "editor" and all its sub-folders.
    static void ListPakFiles(kxVString& out);
    // The command line's network options (names in any case, the first of each name): "level" with a
    // value sets NetworkLevel; "server" sets NetworkType to the option's name as typed, NetworkLevel to
    // "GameSpy" and NetworkAddress to its value, the address the host binds (empty without one: every
    // address); "client" the same, except that without a value NetworkAddress stays; "name" with a value sets
    // NetworkName; "nplayers" with a value NetworkPlayers; "load" sets UseMenu to "0" and is kept for
    // LoadFromCommandLine. Applied in this order, so "server" or "client" win over "level".
    void ApplyNetworkOptions();
    // "Initiating main controller..." (45.0): the controller's CreateGame with the main window and the
    // render window.
    void InitMainController();
    // The "-load" option kept by ApplyNetworkOptions: the interface to the menu on "PAGE_VIDEO" when
    // it runs the game interface, then the menu stopped (mode 1), the game interface started without a
    // view state (8) and the view state 5 on "PAGE_LOADING"; then MakeLoadPath: a save game posts
    // "Open save game \"" + name (-1) and is loaded (LoadSaveGame), a level posts "Open level \"" +
    // name (-1) and is loaded with difficulty 2 (LoadLevel); then the simulation's run mode 0
    // (running). A refused name (reported) changes nothing: the game stays as the no-menu start left
    // it. Nothing without the option or a controller.
    void LoadFromCommandLine();

    // The file of a "-load" name. A name whose extension is "sav" (any case) is a save game in
    // "Save\", else a level in "Data\Design\Mission\"; a name with a backslash is taken as it is,
    // relative to the working folder. Names that are empty, absolute or climb out of their folder
    // with ".." are refused (reported by kxCheckDataPath): false.
    static bool MakeLoadPath(const char* name, kxString& path, bool* saveGame);
    // The file of the console's "Load" and "Save": ".\Save\" + name, exactly as typed (no extension
    // added). False, reported, for a name that is empty, absolute or climbs out of "Save".
    static bool MakeSavePath(const char* name, kxString& path);

    // The console commands' callbacks: words[0] is the command as typed, then its parameters; the
    // context is the application that registered them.
    static void s_OnLoadCommand(const kxVString& words, void* context);    // LoadSaveGame(".\Save\" + 1)
    static void s_OnSaveCommand(const kxVString& words, void* context);    // SaveGame(".\Save\" + 1)
    static void s_OnVersionCommand(const kxVString& words, void* context); // "Brigade - V1.04c" on screen, 10 s
    static void s_OnConnectCommand(const kxVString& words, void* context); // NetworkName := 2; Connect(1, 2)
    static void s_OnServerCommand(const kxVString& words, void* context);  // NetworkName := 2; CreateServer(1, 2)
    static void s_OnStartCommand(const kxVString& words, void* context);   // the session's start requested

    amaMainController* GetController() const { return m_controller; } // null before InitOverlays
    uint32_t GetRenderWindow() const { return m_renderWindow; }       // 0 before CreateRenderWindow
    const amaCommandLine* GetLoadOption() const { return m_loadOption; } // the kept "-load"; null when none

    // The frame loop: shows the main window and gives it the focus, then until WM_QUIT: the device
    // check, one controller frame while the device is usable (else the network is pumped), the
    // controller's game step copied, then every waiting message translated and dispatched. Returns 0
    // once WM_QUIT was taken.
    int32_t Run() override;
    // The window's WM_CLOSE: the quick exit.
    void OnQuit() override;
    // Destroys the progress record, shuts the controller's network controller down, reports "Quick
    // Exit" on channel -2, flushes the C library's output streams and ends the process at once with
    // the exit code: no exit handlers, no static destructors.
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
    // - WM_SETFOCUS: the music's fade volume again, then the window manager's procedure;
    // - WM_SETCURSOR: 1 when the display's mouse cursor takes the pointer (OnSetCursor), else the
    //   window manager's procedure;
    // - every other message: the main interface's hook (vwMainInterface), then the window manager's
    //   procedure.
    static plLRESULT s_WindowProc(uint32_t window, uint32_t message, plWPARAM wParam, plLPARAM lParam);

private:
    // One frame of the main controller; until it exists, the engine counts a frame and the main
    // window is cleared. Then the rest of FRAME_MILLISECONDS is waited.
    void RunControllerFrame();
    void DestroyController();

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
    amaMainController* m_controller = nullptr; // owned (heap 4)
    uint32_t m_renderWindow = 0;
    const amaCommandLine* m_loadOption = nullptr; // inside m_options
};
