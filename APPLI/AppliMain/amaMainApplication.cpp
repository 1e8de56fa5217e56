/*
 * Brings the game up, runs its frame loop and takes it down. Startup prepares the libraries,
 * options and settings and then makes the main window; Init builds the controller, the 3D device,
 * the paks and the game, in an order where later steps use what earlier ones made. Run alternates
 * a frame with emptying the message queue until a quit message arrives. The command-line options
 * stay in m_options for the steps that look them up. The window procedure, the exit handler and
 * most console commands find the live application through one static pointer. QuickExit ends the
 * process without teardown.
 */
#include "APPLI/AppliMain/amaMainApplication.h"

#include "APPLI/AppliMain/amaConstants.h"
#include "APPLI/AppliMain/amaMainController.h"
#include "APPLI/AppliMain/amaProgress.h"
#include "APPLI/AppliMain/amaSettings.h"
#include "APPLI/AppliWorld/awdWorldManager.h"
#include "CORE/CoreConsole/ccConsole.h"
#include "GRAPHIC/GraphicElement/gsEngine.h"
#include "KXLIB/Core/Base/kxMem.h"
#include "KXLIB/Core/kxCoreInstruction.h"
#include "KXLIB/Core/kxError.h"
#include "KXLIB/Core/kxGlobals.h"
#include "KXLIB/Core/kxPakRegistry.h"
#include "KXLIB/Core/kxPath.h"
#include "KXLIB/Core/kxScreenLog.h"
#include "KXLIB/Core/kxUniDesc.h"
#include "KXLIB/Graph3D/Engine/mgEngineFrame.h"
#include "KXLIB/Graph3D/Fx/fxEngine.h"
#include "KXLIB/Graph3D/LowLevel/mgImageClass.h"
#include "KXLIB/Graph3D/LowLevel/mgPixelFormats.h"
#include "KXLIB/Graph3D/Shadow/mgShadowMapCtrl.h"
#include "KXLIB/Graph3D/LowLevel/mgTextureCache.h"
#include "KXLIB/Graph3D/LowLevel/mgTextureCtrl.h"
#include "KXLIB/Graph3D/Mesh/mshLoadParams.h"
#include "KXLIB/Graph3D/Mesh/mshModifier.h"
#include "KXLIB/Overlay/moWin32Window.h"
#include "KXLIB/SceneGraph/sgGraphHelper.h"
#include "KXLIB/script/mscEngineNatives.h"
#include "KXLIB/script/mscInit.h"
#include "NETWORK/NetAppli/netaNetworkController.h"
#include "NETWORK/NetGame/netgLocalHostAddresses.h"
#include "NETWORK/NetGame/netgSessionManager.h"
#include "PLATFORM/System/plClock.h"
#include "PLATFORM/Window/plWindow.h"
#include "PLATFORM/Window/plWindowScreen.h"
#include "DISPLAY/DisplayWorld/dwCursorManager.h"
#include "DISPLAY/DisplayWorld/dwDisplayManager.h"
#include "DISPLAY/DisplayWorld/dwMouseCursor.h"
#include "SOUND/SoundWorld/snwSoundManager.h"
#include "SOUND/SoundWorld/snwSoundStreamManager.h"
#include "SIMU/SimuActor/sacActorStatics.h"
#include "SIMU/SimuBase/sbSimuSettings.h"
#include "SIMU/SimuPath/spCellAStar.h"
#include "VIEW/ViewPanel/vpPanelGameMenu.h"
#include "VIEW/ViewWorld/vwMainInterface.h"
#include "VIEW/ViewWorld/vwStateManager.h"
#include "WORLD/WorldBase/wbGlobalSettings.h"
#include "WORLD/WorldEntity/weWorldGlobals.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <new>
#include <new>
#include <unistd.h>

namespace
{
// A steady clock does not go back when the system time is set, so the unsigned subtraction in
// RunControllerFrame cannot wrap.
uint64_t SteadyMilliseconds()
{
    using namespace std::chrono;
    return static_cast<uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// The channels the game takes over at start-up, after the default handler.
struct Channel
{
    uint32_t code;
    const char* name;
};
// Codes are kept unsigned because a literal such as 0x80000006 does not fit int32_t; the cast is
// made at registration. Names may repeat, since each row is registered under its code.
constexpr Channel kChannels[] = {
    {0x80000006, "Memory leak"},
    {static_cast<uint32_t>(kxERR_ASSERT), "Assert"},
    {static_cast<uint32_t>(kxERR_WARNING_SILENT), "Warning"},
    {static_cast<uint32_t>(kxERR_TRACE), "Trace"},
    {static_cast<uint32_t>(kxERR_FAILED), "Failed"},
    {static_cast<uint32_t>(kxERR_WARNING), "Warning"},
    {0x80000601, "Sound Warning"},
    {0x80000021, "File Error"},
    {0x80000022, "File Error"},
    {0x80000024, "File Error"},
    {0x80000025, "File Error"},
    {0x80000026, "File Error"},
    {0x80000100, "Graph Error"},
    {0x8000010B, "State open file"},
    {0x8000010C, "Device lost error"},
    {0x80000120, "Max open file"},
    {0x80000121, "Max parsing error"},
    {0x80000140, "Image error"},
    {0x80000141, "Image read error"},
    {0x80000142, "Image write error"},
    {0x80000143, "Image open error"},
    {0x80000144, "Trace"},
    {0x80000145, "Shader parsing error"},
};

// The console keeps a pointer to each record's help text: the records live as long as the program.
kxInstructionDeclWithData s_commands[6];

// Fills one slot of s_commands, so each command needs a slot of its own from 0 to 5; reusing one
// would overwrite a record the console still points to. The record is zeroed and the copies stop
// one byte short, which keeps name and help terminated even when cut. Minimum and maximum are the
// same, so a command declares an exact number of parameters.
kxInstructionDeclWithData& Command(int32_t slot, const char* name, kxInstructionCallbackWithData callback,
                                   int32_t parameters, void* context, const char* help)
{
    kxInstructionDeclWithData& record = s_commands[slot];
    std::memset(&record, 0, sizeof(record));
    std::strncpy(record.name, name, sizeof(record.name) - 1);
    record.callback = callback;
    record.minParams = parameters;
    record.maxParams = parameters;
    record.userData = context;
    std::strncpy(record.help, help, sizeof(record.help) - 1);
    return record;
}

// The live application a console command was registered with; null when it is gone.
amaMainApplication* ApplicationOf(void* context)
{
    return context && context == amaMainApplication::s_GetApplication() ? static_cast<amaMainApplication*>(context)
                                                                         : nullptr;
}

// Letters, digits, '_' and '-' pass, from one character up to LANGUAGE_CODE_MAX; null counts as
// empty and fails. Refusing dots and separators keeps a code from steering ApplyLanguage's path to
// another folder.
bool IsLanguageCode(const char* code)
{
    const size_t length = code ? std::strlen(code) : 0;
    if (length == 0 || length > static_cast<size_t>(amaMainApplication::LANGUAGE_CODE_MAX))
        return false;
    for (size_t i = 0; i < length; ++i)
    {
        const char c = code[i];
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
        if (!plain)
            return false;
    }
    return true;
}

// The name is a file of its folder: not empty, not absolute, no ".." that leaves the folder.
bool IsNameInsideFolder(const char* name)
{
    if (!name || !*name)
    {
        kxERROR(kxERR_FAILED, "Empty file name refused");
        return false;
    }
    return kxCheckDataPath(kxString(name), false);
}
} // namespace

amaMainApplication::amaMainApplication()
{
    amaInitConstants();
    s_application = this;
    // The game menu's exit ends the process at once, but through the application's quick exit.
    vpPanelGameMenu::s_SetExitHandler([](int32_t code) {
        // The application is looked up when the exit is asked for and not captured, so the handler
        // holds no pointer that could go stale.
        if (amaMainApplication* application = s_GetApplication())
            application->QuickExit(code);
    });
}

amaMainApplication::~amaMainApplication()
{
    // The exit handler goes first, so a menu exit cannot reach an application that is being taken
    // apart.
    vpPanelGameMenu::s_SetExitHandler(nullptr);
    // The quick exit ends the process without this; an application destroyed after a WM_QUIT takes
    // its controller down first, while the settings and statics its managers use still exist.
    DestroyController();
    wbGlobalSettings::s_Destroy();
    weReleaseWorldStatics();
    ccConsole::s_Destroy();
    m_options.clear();
    // Cleared if it still names this object, so destroying an older application leaves a newer one
    // registered.
    if (s_application == this)
        s_application = nullptr;
}

// The order matters: LibInit parses the options and reads the settings that InitWindow uses for
// the window's size, and the progress display is made before the initialisation steps report to
// it. The answer is that of the window's creation.
bool amaMainApplication::Startup(int argc, const char* const* argv, int32_t showCommand, uint32_t historyDepth)
{
    // 1. Statics of other modules; the scripts' random numbers differ from run to run.
    sacInitActorStatics();
    spCellAStar::s_InitStatic();
    mscEngineNatives::SeedRandom(static_cast<uint32_t>(std::time(nullptr)));
    // 2.-4.
    m_historyDepth = historyDepth;
    LibInit(argc, argv);
    amaCreateProgress();
    // 5.
    return InitWindow(showCommand);
}

// The steps lean on each other: the settings object is created before the settings are declared
// and their files read, the options are parsed before ApplyTextureOptions looks them up, and the
// engine is made before the texture settings are handed to its texture controller. Answers whether
// the start file ran.
bool amaMainApplication::LibInit(int argc, const char* const* argv)
{
    // 1.
    DeclareMemoryTags();

    // 2.
    for (int i = 0; i < 3; ++i)
        kxERROR(kxERR_TRACE, "%s", "");
    const char* hashes = "#####################################################";
    kxERROR(kxERR_TRACE, "%s", hashes);
    kxERROR(kxERR_TRACE, "%s - %s - %s", PRODUCT_NAME, "Release", VERSION_TEXT);
    kxERROR(kxERR_TRACE, "%s", hashes);
    kxERROR(kxERR_TRACE, "----------------- kxLibInit Start -----------");

    // 3. The whole command line, the program included.
    moWin32Manager::s_SetMainWindowHandle(0);
    // Rebuilt for the trace alone; ParseArguments takes the options from argv itself. A null word
    // adds nothing but its space.
    kxString line;
    for (int i = 0; i < argc; ++i)
    {
        if (i > 0)
            line += " ";
        line += argv[i] ? argv[i] : "";
    }
    kxERROR(kxERR_TRACE, "CommandLine : %s", line.GetText());

    // 4.
    ParseArguments(argc, argv);

    // 5.
    kxInitDecodeInstruction();
    kxUniDesc::s_Init();

    // 6.
    CreateEngineObjects();

    // 7.
    RegisterQuietChannels();

    // 8.
    weInitWorldStatics();
    wbGlobalSettings::s_Create();

    // 9.
    amaDeclareSettings(this);
    // Read before ApplyTextureOptions, so that a -texquality on the command line has the last word
    // over the files.
    const bool startFileRan = amaReadSettingsFiles();

    // 10.-12.
    ApplyTextureOptions();

    // 13.
    if (kxGlobals* globals = kxGetGlobals())
        globals->CreateClocks();
    if (mgEngineDx* engine = mgEngineDx::s_GetEngine())
        engine->ShowStats(false);
    return startFileRan;
}

// Two tables, because the first group of heaps is given a name along with its sizes and the second
// gets sizes alone. This is the first step of LibInit, ahead of the objects that the later steps
// make.
void amaMainApplication::DeclareMemoryTags()
{
    kxMem* mem = kxGetMem();
    const struct
    {
        int32_t heap;
        const char* name;
        uint32_t nodesNow;
        uint32_t nodesPerGrowth;
        uint32_t nodeSize;
    } tags[] = {
        {kxHEAP_MANAGER, "_MANAGER", 256, 64, 32},   {kxHEAP_MAIN, "_MAIN", 256, 1024, 96},
        {kxHEAP_GRAPHIC, "_GRAPHIC", 256, 64, 64},   {kxHEAP_SOUND, "_SOUND", 256, 64, 64},
        {kxHEAP_IA, "_IA", 256, 1024, 16},           {kxHEAP_VIEW, "_VIEW", 256, 64, 64},
        {kxHEAP_TOOLS, "_TOOLS", 256, 64, 32},       {kxHEAP_TEMP, "_TEMP", 256, 64, 32},
        {kxHEAP_PROPERTIES, "_PROPERTIES", 50000, 2048, 28},
    };
    for (const auto& t : tags)
        mem->SetHeap(t.heap, t.name, t.nodesNow, t.nodesPerGrowth, t.nodeSize);

    const struct
    {
        int32_t heap;
        uint32_t nodesNow;
        uint32_t nodesPerGrowth;
        uint32_t nodeSize;
    } sizes[] = {
        {kxHEAP_DEFAULT, 20000, 1024, 64}, {kxHEAP_STRINGS, 50000, 2048, 16}, {kxHEAP_UNICODE, 1000, 64, 48},
        {kxHEAP_TREE, 3000, 64, 32},       {kxHEAP_INI, 15000, 1024, 0},      {kxHEAP_STL, 30000, 1024, 32},
        {28, 0, 64, 32},                   {29, 0, 64, 32},                   {30, 0, 64, 32},
        {32, 0, 64, 32},                   {kxHEAP_SCRIPT, 12000, 512, 128},
    };
    for (const auto& s : sizes)
        mem->SetHeapSizes(s.heap, s.nodesNow, s.nodesPerGrowth, s.nodeSize);
}

// Pairs a word that starts with '-' with the one plain word after it. "-level M1 extra -bank"
// gives level the value M1 and bank an empty value; "extra" is dropped. A value cannot itself
// start with '-', since it would open a new option. Word 0, the program, is skipped.
void amaMainApplication::ParseArguments(int argc, const char* const* argv)
{
    amaCommandLine* current = nullptr;
    for (int i = 1; i < argc; ++i)
    {
        const char* word = argv[i];
        if (!word)
            continue;
        if (word[0] == '-')
        {
            amaCommandLine option;
            option.name = word + 1;
            m_options.push_back(option);
            // Taken again after each push_back, which may move the elements, so the pointer does
            // not refer to old storage.
            current = &m_options.back();
        }
        else if (current)
        {
            current->value = word;
            current = nullptr;
        }
    }
}

void amaMainApplication::CreateEngineObjects()
{
    if (!mgEngineDx::s_GetEngine())
        gsEngine::s_Create();
    if (mgEngineDx* engine = mgEngineDx::s_GetEngine())
        engine->CreateManagers();
    // The device makes its post-effect engine, which lives in a module above the device's.
    fxEngine::s_RegisterWithDevice();
    // And its frame logic: the render-state cache, the banks and the shadow maps.
    mgEngineFrame::s_RegisterWithDevice();
    // Its frame captures too.
    mgEngineDx::s_SetCaptureRoutine(&CaptureFrame);
    mgInitPixelFormats();
    mshSetModifiersAlwaysUpdate(1);
    mshSetUniqueShadersForAll(false);
    mscInit();
    ccConsole::s_Create();
}

void amaMainApplication::RegisterQuietChannels()
{
    // Reports never stop the game with a dialog; they go to the debug output (standard error), where
    // the player's terminal and the test logs show them.
    kxErrorRegistry* registry = kxGetErrorRegistry();
    if (!registry)
        return;
    // The default is replaced as well, so a code missing from the table goes to the debug output
    // too.
    registry->SetDefaultCallback(kxErrorHandlerDebug);
    for (const Channel& channel : kChannels)
        registry->Register(static_cast<int32_t>(channel.code), channel.name, kxErrorHandlerDebug);
}

// Settles the texture quality, from 0 for low to 2 for high, and hands the engine one settings
// record. A recognised -texquality is stored in the settings, so later readers of that option see
// it too. Without a settings object the quality is high, and so it is for a stored value other
// than 0 and 1, such as 5.
void amaMainApplication::ApplyTextureOptions()
{
    wbGlobalSettings* settings = wbGlobalSettings::s_Get();

    // 10. The command line overrides the user options' texture quality.
    if (const amaCommandLine* quality = FindOption("texquality"))
    {
        const char* value = quality->value.GetText();
        // -1 stands for no recognised word: an unknown value is reported, an option without a
        // value is passed over in silence, and in both cases the settings' quality stays.
        int32_t level = -1;
        if (kxStrICmp(value, "high") == 0)
            level = 2;
        else if (kxStrICmp(value, "med") == 0 || kxStrICmp(value, "medium") == 0)
            level = 1;
        else if (kxStrICmp(value, "low") == 0)
            level = 0;
        else if (!quality->value.IsEmpty())
            kxERROR(kxERR_FAILED, "Invalid -texquality parameter : '%s'\nAllowed : 'high','med','low'", value);
        if (level >= 0 && settings)
            settings->options.textureQuality = level;
    }
    if (FindOption("generatecommon") && !FindOption("texquality"))
        kxERROR(kxERR_FAILED, "-generatecommon command ERROR. missing command -texquality");

    // 11.
    mgTextureSettings texture;
    const int32_t level = settings ? settings->options.textureQuality : 2;
    const char* qualityName = "High";
    if (level == 0)
    {
        texture.sizeScale = 0.25f;
        qualityName = "Low";
        kxERROR(kxERR_TRACE, "Using LOW quality textures");
    }
    else if (level == 1)
    {
        texture.sizeScale = 0.5f;
        qualityName = "Medium";
        kxERROR(kxERR_TRACE, "Using MEDIUM quality textures");
    }
    else
    {
        texture.sizeScale = 1.0f;
        kxERROR(kxERR_TRACE, "Using HIGH quality textures");
    }
    texture.minimumSize = 32;
    texture.formatMode = 2;
    texture.saveToCache = true;
    texture.useCache = true;
    // Stays empty for a run with -bank, which skips the block below.
    texture.cacheFolder = "";

    // 12. A texture bank run keeps no cache. The folder is named as the data names it; the cache
    // itself lives below "Cache" (mgTextureCache::s_CacheFolder), made here level by level.
    if (!FindOption("bank"))
    {
        kxString folder(amaTextureCacheFolder);
        folder.Append(qualityName);
        folder += "\\";
        texture.cacheFolder = folder;
        const kxString onDisk = mgTextureCache::s_CacheFolder(folder);
        // Collects the path up to each separator, since a parent must exist before its child:
        // "A/B/C/" creates A, then A/B, then A/B/C. Both kinds of separator count, and the empty
        // test keeps a leading one from asking for a folder with no name.
        std::string partial;
        for (const char* p = onDisk.GetText(); *p; ++p)
        {
            if ((*p == '\\' || *p == '/') && !partial.empty())
                kxCreateDirectory(kxString(partial.c_str()));
            partial += *p;
        }
        kxString archive(onDisk);
        archive += "Cache.pak";
        kxSetFileWritable(archive, true);
    }

    // 13 (first part).
    if (mgEngineDx* engine = mgEngineDx::s_GetEngine())
        if (mgTextureCtrl* textures = engine->GetTextureCtrl())
            textures->PushSettingsRecord(texture);
}

// Chooses the size, writes it back to the engine's requested mode, opens the device interface and
// then creates the main window. On failure m_startupError holds the reason, which amaEntry prints.
bool amaMainApplication::InitWindow(int32_t showCommand)
{
    mgEngineDx* engine = mgEngineDx::s_GetEngine();
    const bool windowed = engine ? engine->GetRequestedMode().windowed : true;
    int32_t width = 0, height = 0;
    int32_t usableX = 0, usableY = 0, usableWidth = 0, usableHeight = 0;
    bool haveUsable = false;
    if (engine)
    {
        engine->GetScreenSize(&width, &height);
        // The window fits the screen: never below the options' minimum, and in a window never larger
        // than the display's usable area, so that every page's buttons stay where a player reaches them.
        const wbGlobalSettings* settings = wbGlobalSettings::s_Get();
        if (windowed && plGetScreenUsableArea(1, 1, &usableX, &usableY, &usableWidth, &usableHeight))
            haveUsable = true;
        // Width and height go in and come out fitted. The usable size stays 0 x 0 in full screen
        // or when the display does not tell it.
        amaFitWindowSize(width, height, settings ? settings->options.minFullScreenWidth : 800,
                         settings ? settings->options.minFullScreenHeight : 600, usableWidth, usableHeight);
        // The windowed and the full-screen size both get the fitted values, so the two cannot
        // differ from the window made below.
        mgRequestedMode mode = engine->GetRequestedMode();
        mode.windowWidth = mode.fullScreenWidth = width;
        mode.windowHeight = mode.fullScreenHeight = height;
        engine->SetRequestedMode(mode);
    }

    // The device can only draw into windows made after its interface: it comes first. Without one
    // (no OpenGL) the window is still made, and the device's creation reports the failure.
    if (engine)
        engine->CreateInterface();

    moWin32CreateParams params;
    params.showCommand = showCommand;
    params.title = PRODUCT_NAME;
    params.procedure = s_WindowProc;
    params.iconId = ICON_ID;
    params.smallIconId = ICON_ID;
    params.width = width; // the client area: the desktop adds the frame
    params.height = height;
    if (windowed)
    {
        params.classStyle = plCS_HREDRAW | plCS_VREDRAW | plCS_DBLCLKS;
        params.style = plWS_OVERLAPPEDWINDOW;
        // One pixel in from the corner, unless that puts the window's far edges off the usable area.
        params.x = 1;
        params.y = 1;
        if (haveUsable)
        {
            // The inner min pulls the window back when it would cross the far edge, and the outer
            // max keeps it from leaving by the near one. With a usable area that starts at 0 and
            // is 1920 wide, a width of 1280 gives x = 1, and a width of 1920 gives min(1, 0) = 0.
            params.x = std::max(usableX, std::min(usableX + 1, usableX + usableWidth - width));
            params.y = std::max(usableY, std::min(usableY + 1, usableY + usableHeight - height));
        }
    }
    else
    {
        params.classStyle = plCS_CLASSDC | plCS_DBLCLKS;
        params.style = plWS_POPUP | plWS_VISIBLE;
        params.x = 0;
        params.y = 0;
    }
    kxERROR(kxERR_TRACE, "Init moWin32Manager");
    const bool created = Create(params);
    if (!created)
    {
        // IsCreated tells two failures apart: the window exists but the initialisation failed, or
        // no window was made, in which case the platform's error text is added.
        m_startupError = IsCreated() ? "the application's initialisation failed" : "the main window could not be created: ";
        if (!IsCreated())
            m_startupError += plGetWindowError();
    }
    return created;
}

// Each turn runs at most one controller frame and then empties the message queue. The loop is left
// through a quit message, with 0 as the result.
int32_t amaMainApplication::Run()
{
    // 1.
    const uint32_t window = GetMainWindowHandle();
    plShowWindow(window, plSW_SHOWNORMAL);
    plSetFocus(window);
    m_lastFrameTime = SteadyMilliseconds();

    // 2.
    for (;;)
    {
        mgEngineDx* engine = mgEngineDx::s_GetEngine();
        if (engine)
            engine->CheckDeviceLost();
        // No engine counts as ready, so the controller gets its frame even without a picture.
        // While a device exists but cannot be used, the controller's frame is left out.
        if (!engine || engine->IsDeviceUsable())
            RunControllerFrame();
        else
            netaNetworkController::s_Pump(); // a network game keeps its connection meanwhile
        if (m_controller)
            m_lastGameStep = m_controller->GetGameStep();

        plMessage message;
        while (plPeekMessage(&message, 0, plPM_REMOVE))
        {
            plTranslateMessage(message);
            plDispatchMessage(message);
            if (message.message == plWM_QUIT)
                return 0;
        }
    }
}

// Frames are paced by sleeping away what is left of FRAME_MILLISECONDS. Were the limit 10, a frame
// of 4 ms would be followed by a sleep of 6 ms and one of 12 ms by none.
void amaMainApplication::RunControllerFrame()
{
    if (m_controller)
        m_controller->Frame();
    else
    {
        // Without a controller the engine still shows a cleared frame.
        if (mgEngineDx* engine = mgEngineDx::s_GetEngine())
        {
            engine->BeginFrame();
            engine->ClearBackBuffer();
            engine->ClearZBuffer(1.0f);
            engine->EndFrame();
            engine->Present(nullptr, nullptr, nullptr);
        }
    }
    const uint64_t now = SteadyMilliseconds();
    const uint64_t elapsed = now - m_lastFrameTime;
    if (elapsed < FRAME_MILLISECONDS)
        plSleep(static_cast<uint32_t>(FRAME_MILLISECONDS - elapsed));
    // Read again after the sleep: the messages handled before the next frame count towards its
    // time, and a late frame is not made up for by shorter ones.
    m_lastFrameTime = SteadyMilliseconds();
}

void amaMainApplication::OnQuit()
{
    QuickExit(0);
}

// Does not return, so the cleanup in amaEntry is not reached. The network is shut down by hand
// because _exit runs no destructors; it also skips the C library's own flushing, hence the fflush
// of the open output streams just before it.
void amaMainApplication::QuickExit(int32_t exitCode)
{
    // 1.
    amaDestroyProgress();
    // 2. The process ends below: nothing needs freeing, but the peers must hear that the session ends.
    if (m_controller)
        if (netaNetworkController* network = m_controller->GetNetworkController())
            network->Shutdown();
    // 3.
    kxERROR(kxERR_TRACE, "Quick Exit");
    // 4. Nothing is torn down, but what was written must reach its file.
    std::fflush(nullptr);
    ::_exit(exitCode);
}

// The first option with the name wins, without regard to case. The pointer refers into m_options,
// so it holds as long as the list is not changed; ParseArguments fills the list in LibInit, before
// the first lookup.
const amaCommandLine* amaMainApplication::FindOption(const char* name) const
{
    for (const amaCommandLine& option : m_options)
        if (kxStrICmp(option.name.GetText(), name) == 0)
            return &option;
    return nullptr;
}

void amaMainApplication::SetFpsLimit(uint32_t menuItem, float frameTimeLimit)
{
    m_fpsLimitMenuItem = menuItem;
    m_frameTimeLimit = frameTimeLimit;
}

// Being static, it finds the application through s_application, and it must cope with messages
// that arrive before the controller or its managers exist: each link is tested in turn. The cursor
// and menu-key cases can answer by themselves; what they do not answer goes on to s_MainWndProc.
plLRESULT amaMainApplication::s_WindowProc(uint32_t window, uint32_t message, plWPARAM wParam, plLPARAM lParam)
{
    switch (message)
    {
    case plWM_SETFOCUS:
        // The music's fade volume is given to its channel again: a fade update of no elapsed time.
        if (const amaMainApplication* application = s_application)
            if (const amaMainController* controller = application->GetController())
                if (const awdWorldManager* world = controller->GetWorldManager())
                    if (const snwSoundManager* sound = world->GetSoundManager())
                        if (snwSoundStreamManager* music = sound->GetStreamManager())
                            music->UpdateFade(0.0f);
        return s_MainWndProc(window, message, wParam, lParam);
    case plWM_SETCURSOR:
        // The pointer over the window is the display's: its cursor hides the system one (a drawn
        // cursor) or shows its own (a colour one), and the answer is given at once.
        if (const amaMainApplication* application = s_application)
            if (const amaMainController* controller = application->GetController())
                if (const awdWorldManager* world = controller->GetWorldManager())
                    if (const dwDisplayManager* display = world->GetDisplayManager())
                        if (const dwCursorManager* cursors = display->GetCursorManager())
                            if (dwMouseCursor* mouse = cursors->GetMouseCursor())
                                if (mouse->OnSetCursor())
                                    return 1;
        return s_MainWndProc(window, message, wParam, lParam);
    case plWM_SYSCOMMAND:
        // Windows uses the low four bits of a system command for itself, so they are masked off
        // before the comparison. Answering at once keeps the Alt key from opening the window menu.
        if ((static_cast<uint32_t>(wParam) & 0xFFF0) == plSC_KEYMENU)
            return 1;
        return s_MainWndProc(window, message, wParam, lParam);
    default:
        // The interface sees the messages that have no case above; focus, cursor and system
        // commands do not reach it from here.
        vwMainInterface::s_OnWindowMessage(window, message, wParam, lParam);
        return s_MainWndProc(window, message, wParam, lParam);
    }
}

// ---- the application's initialisation ----------------------------------------------------------------

bool amaMainApplication::Init(const moWin32CreateParams&)
{
    // The order follows what the steps need: InitOverlays makes the controller and the render
    // window that Init3DDevice uses, ApplyNetworkOptions fills the settings and m_loadOption
    // before InitMainController creates the game, and LoadFromCommandLine works on that game. A
    // step that fails inside does not stop the others, since the answer is true in any case.
    InitWorkspace();
    InitLanguage();
    InitOverlays();
    Init3DDevice();
    InitPaks();
    ApplyNetworkOptions();
    InitMainController();
    LoadFromCommandLine();
    return true;
}

void amaMainApplication::InitWorkspace()
{
    amaReportProgress("Preparing workspace...", 1.0f);
    kxCreateDirectory(kxString("Save"));
    // Logs left by an earlier run are deleted, so a log found afterwards belongs to this one.
    for (const char* log : {"ErrorLog_IA_Decision.txt", "ErrorLog_IA_Event.txt"})
        if (kxFileExistsOnDisk(kxString(log), false))
            kxDeleteFile(kxString(log));
}

void amaMainApplication::InitLanguage()
{
    amaReportProgress("Copying language data...", 1.0f);
    const wbGlobalSettings* settings = wbGlobalSettings::s_Get();
    // Without settings the code is empty, which ApplyLanguage refuses, and the plain data folder
    // stays in use.
    ApplyLanguage(settings ? settings->GetString("Language") : "");
}

bool amaMainApplication::ApplyLanguage(const char* code)
{
    // The overlay is dropped before anything can fail, so a refused or unknown code leaves the
    // plain data in use. A code "xx" leads to the folder "Data\Localize\Lang_xx\Data".
    kxSetDataOverlay(kxString(""));
    // The code becomes part of a folder path: only a plain code may.
    if (!IsLanguageCode(code))
    {
        kxERROR(kxERR_FAILED, "Invalid language key '%s' ignored", code ? code : "");
        return false;
    }
    kxString folder(amaLanguageFolderPrefix);
    folder += code;
    folder += "\\Data";
    if (!kxIsDirectory(folder))
    {
        kxERROR(kxERR_FAILED, "Unknown language key '%s'. Directory '%s' not found", code, folder.GetText());
        return false;
    }
    // The language's files are read in place of the data folder's rather than copied over it: the
    // installed data stays as shipped (it may be read-only), and another language leaves nothing of
    // this one behind.
    kxSetDataOverlay(folder);
    return true;
}

void amaMainApplication::InitOverlays()
{
    amaReportProgress("Initiating overlays...", 35.5f);
    CreateController();
    CreateRenderWindow();
    RegisterConsoleCommands();
    netgGetLocalHostAddresses();
}

// Does nothing when a controller exists. After a failed allocation m_controller stays null, which
// the later steps test for.
bool amaMainApplication::CreateController()
{
    if (m_controller)
        return true;
    void* block = kxALLOC(sizeof(amaMainController), 1, kxHEAP_MANAGER, kxMEM_OBJECT);
    if (!block)
        return false;
    m_controller = new (block) amaMainController;
    m_controller->Initialize(amaMainController::NEWEST_VERSION, amaMainController::OLDEST_VERSION, m_historyDepth);
    return true;
}

void amaMainApplication::DestroyController()
{
    if (!m_controller)
        return;
    // CreateController placed the object in a raw block, so its destructor is called by hand and
    // the block is freed with the same tag. Setting the pointer to null lets a second call do
    // nothing.
    m_controller->~amaMainController();
    kxFREE(m_controller, kxMEM_OBJECT);
    m_controller = nullptr;
}

// The main window is the fallback: full screen, a missing engine or a child that cannot be made
// leave m_renderWindow on it. In windowed mode the child starts at 0, 0 and takes the engine's
// whole screen size.
uint32_t amaMainApplication::CreateRenderWindow()
{
    m_renderWindow = GetMainWindowHandle();
    mgEngineDx* engine = mgEngineDx::s_GetEngine();
    // Without a main window (its failure is said already) there is nothing to place it in.
    if (engine && engine->GetRequestedMode().windowed && m_renderWindow != 0)
    {
        int32_t width = 0, height = 0;
        engine->GetScreenSize(&width, &height);
        const int32_t id = CreateChildWindow(GetMainWindow(), "RenderWindow", 0, 0, width, height, true, 0);
        if (id >= 0)
            if (kxTreeNode* child = FindNode(id))
                m_renderWindow = child->GetHandle();
    }
    return m_renderWindow;
}

void amaMainApplication::RegisterConsoleCommands()
{
    // Handed to the commands so that ApplicationOf can check it against the live application.
    // Slots 0 to 5 use up s_commands; a seventh command needs a larger array.
    void* context = this;
    ccConsole::RegisterCommand(Command(0, "Load", s_OnLoadCommand, 1, context, "Syntax : load 'FileName_without_extension'"));
    ccConsole::RegisterCommand(Command(1, "Save", s_OnSaveCommand, 1, context, "Syntax : save 'FileName_without_extension'"));
    ccConsole::RegisterCommand(Command(2, "Version", s_OnVersionCommand, 0, context, "Version"));
    ccConsole::RegisterCommand(
        Command(3, "Connect", s_OnConnectCommand, 2, context, "Syntax : connect 'connect_address' 'player_name'"));
    ccConsole::RegisterCommand(
        Command(4, "Server", s_OnServerCommand, 2, context, "Syntax : server 'bind_address' 'player_name'"));
    ccConsole::RegisterCommand(Command(5, "Start", s_OnStartCommand, 0, context, "Syntax : start"));
}

void amaMainApplication::Init3DDevice()
{
    amaReportProgress("Initiating 3D...", 38.0f);
    if (m_controller)
        m_controller->Init3D(m_renderWindow); // a device that does not open leaves the game without a picture
    mgEngineDx* engine = mgEngineDx::s_GetEngine();
    if (!engine)
        return;
    ShowSplash(engine, SPLASH_IMAGE);
    const wbGlobalSettings* settings = wbGlobalSettings::s_Get();
    WarmUpRenderTargets(engine->GetPixelShaderVersion(), settings && settings->options.glow,
                        settings ? settings->options.shadowQuality : 0, fxEngine::s_GetInstance(),
                        engine->GetShadowMapCtrl());
}

// Draws the image once, centred: a screen width of 1024 and an image width of 800 give an offset
// of 112, and a larger image gives a negative one. False when the image cannot be loaded or
// converted, or when the present fails.
bool amaMainApplication::ShowSplash(mgEngineDx* engine, const char* path)
{
    mgImageClass image;
    bool shown = false;
    if (engine && image.Load(kxString(path)) && engine->ConvertImageToBackBufferFormat(image))
    {
        engine->ClearZBuffer(1.0f);
        engine->ClearBackBuffer();
        int32_t width = 0, height = 0;
        engine->GetScreenSize(&width, &height);
        engine->BlitImageToBackBuffer(image, (width - image.GetWidth()) / 2, (height - image.GetHeight()) / 2);
        engine->BeginFrame();
        engine->EndFrame();
        shown = engine->Present(nullptr, nullptr, nullptr) == pl3D_OK;
    }
    image.Clear();
    return shown;
}

void amaMainApplication::WarmUpRenderTargets(uint32_t pixelShaderVersion, bool glow, int32_t shadowQuality,
                                             fxEngine* effects, mgShadowMapCtrl* shadows)
{
    if (pixelShaderVersion >= PIXEL_SHADER_1_1 && effects)
    {
        // Targets are held here until the last one has been asked for, so none is released in time
        // to be handed out again for the next request. With glow eight are taken, five at full
        // scale and three at a quarter; without it, one.
        kxVector<std::shared_ptr<fxRenderTarget>> taken;
        taken.push_back(effects->GetRenderTarget(1.0f, fxEngine::FORMAT_A8R8G8B8));
        if (glow)
        {
            for (int i = 0; i < 4; ++i)
                taken.push_back(effects->GetRenderTarget(1.0f, fxEngine::FORMAT_A8R8G8B8));
            for (int i = 0; i < 3; ++i)
                taken.push_back(effects->GetRenderTarget(0.25f, fxEngine::FORMAT_A8R8G8B8));
        }
        for (const std::shared_ptr<fxRenderTarget>& target : taken)
            target->Release();
    }
    if (shadows && shadows->IsSupported())
    {
        // Quality 3 asks for 1024 a side, other values for 512. The map is marked as not in use
        // straight after.
        const int32_t size = shadowQuality == 3 ? 1024 : 512;
        std::shared_ptr<mgShadowMap> map = shadows->GetShadowMap(size, size);
        if (map)
            map->SetInUse(false);
    }
}

void amaMainApplication::InitPaks()
{
    amaReportProgress("Initiating paks...", 9.6f);
    kxERROR(kxERR_TRACE, "Init PAK files");
    // An existing registry is used as it is; otherwise a global one is made, and without either no
    // pak is registered.
    kxPakRegistry* registry = kxPakRegistry::s_GetInstance();
    if (!registry)
        registry = kxCreateGlobalObject<kxPakRegistry>(kxHEAP_DEFAULT);
    if (!registry)
        return;
    RegisterPaks(*registry);
}

// The order of this list is the order in which RegisterPaks adds the archives: data, design,
// graphics, then editor. The recursive search is used for the editor folder alone.
void amaMainApplication::ListPakFiles(kxVString& out)
{
    out.clear();
    const kxString pattern("*.pak");
    for (const char* folder : {amaDataFolder, amaDesignFolder, amaGraphicsFolder})
    {
        kxVString found;
        kxListFiles(found, kxString(folder), pattern);
        out.insert(out.end(), found.begin(), found.end());
    }
    kxVString editor;
    kxListFilesRecursive(editor, kxString("editor"), pattern);
    out.insert(out.end(), editor.begin(), editor.end());
}

int32_t amaMainApplication::RegisterPaks(kxPakRegistry& registry)
{
    kxVString paks;
    ListPakFiles(paks);
    registry.SetLooseFilesFirst(true);
    int32_t registered = 0;
    for (const kxString& pak : paks)
    {
        // The test looks at the whole path and minds case, so a pak in a folder whose name holds
        // "TextureCache" is skipped too.
        if (std::strstr(pak.GetText(), "TextureCache"))
            continue; // the texture cache is written while the game runs: never read as a pak
        kxERROR(kxERR_TRACE, "Register archive : %s", pak.GetText());
        if (registry.AddPak(pak))
            ++registered;
    }
    return registered;
}

// Runs before InitMainController, so the game is created with the network settings of the command
// line. -level, -name and -nplayers count when they have a value; -server, -client and -load act
// without one too.
void amaMainApplication::ApplyNetworkOptions()
{
    wbGlobalSettings* settings = wbGlobalSettings::s_Get();
    if (!settings)
        return;
    const amaCommandLine* option = FindOption("level");
    if (option && !option->value.IsEmpty())
        settings->Set("NetworkLevel", option->value.GetText());
    // Server comes before client, so with both given the client's type stands. Either role
    // replaces the level set by -level above. A client without an address keeps the one already in
    // the settings.
    for (const char* role : {"server", "client"})
        if ((option = FindOption(role)) != nullptr)
        {
            settings->Set("NetworkType", option->name.GetText());
            settings->Set("NetworkLevel", "GameSpy"); // the session page's internet service mode
            if (!option->value.IsEmpty())
                settings->Set("NetworkAddress", option->value.GetText());
            else if (std::strcmp(role, "server") == 0)
                settings->Set("NetworkAddress", ""); // a host without an address serves on every one
        }
    if ((option = FindOption("name")) != nullptr && !option->value.IsEmpty())
        settings->Set("NetworkName", option->value.GetText());
    if ((option = FindOption("nplayers")) != nullptr && !option->value.IsEmpty())
        settings->Set("NetworkPlayers", option->value.GetText());
    // Kept for LoadFromCommandLine, which runs once the game exists. The pointer is null when the
    // option is absent, and the menu setting is then left alone.
    if ((m_loadOption = FindOption("load")) != nullptr)
        settings->Set("UseMenu", "0");
}

void amaMainApplication::InitMainController()
{
    amaReportProgress("Initiating main controller...", 45.0f);
    if (m_controller)
        m_controller->CreateGame(GetMainWindowHandle(), m_renderWindow);
}

void amaMainApplication::LoadFromCommandLine()
{
    if (!m_loadOption || !m_controller)
        return;
    // A refused name (reported) leaves the game as the no-menu start made it, rather than on a
    // loading page with nothing loading.
    const char* name = m_loadOption->value.GetText();
    // With -load and no value the name is empty: MakeLoadPath reports it and the game stays as it
    // was started.
    kxString path;
    bool saveGame = false;
    if (!MakeLoadPath(name, path, &saveGame))
        return;
    // 1. The no-menu start runs the game interface: back to the menu first.
    vwMainInterface* interface = m_controller->GetMainInterface();
    if (interface && interface->GetMode() == vwMainInterface::MODE_GAME)
    {
        m_controller->StopGameInterface();
        m_controller->StartMenuInterface("PAGE_VIDEO");
    }
    // 2.
    m_controller->StopMenuInterface(1);
    m_controller->StartGameInterface(8);
    if (interface && interface->GetStateManager())
        interface->GetStateManager()->SetState(5, "PAGE_LOADING", 0);
    // 3.
    kxString progress(saveGame ? "Open save game \"" : "Open level \"");
    progress += name;
    amaReportProgress(progress.GetText(), -1.0f);
    if (saveGame)
        m_controller->LoadSaveGame(path.GetText());
    else
        m_controller->LoadLevel(path.GetText(), LOAD_DIFFICULTY);
    // 4.
    if (sbSimuSettings* simu = sbSimuSettings::s_Get())
        simu->runMode = 0;
}

// A name with a backslash is taken as a path of its own; a bare one gets its folder by its
// extension: "a.sav" gives "Save\a.sav" and "m1.dat" gives "Data\Design\Mission\m1.dat". When the
// name is refused, neither path nor saveGame is written.
bool amaMainApplication::MakeLoadPath(const char* name, kxString& path, bool* saveGame)
{
    if (!IsNameInsideFolder(name))
        return false;
    kxString extension;
    kxGetExtension(extension, kxString(name));
    const bool save = extension.EqualsNoCase("sav");
    if (saveGame)
        *saveGame = save;
    if (std::strchr(name, '\\'))
        path = name;
    else
    {
        path = save ? "Save\\" : amaMissionFolder;
        path += name;
    }
    return true;
}

// Unlike MakeLoadPath, puts the name below the save folder even when it holds a backslash: "a.sav"
// gives ".\Save\a.sav". The load and save commands share it, so a name saved from the console is
// found again under the same name.
bool amaMainApplication::MakeSavePath(const char* name, kxString& path)
{
    if (!IsNameInsideFolder(name))
        return false;
    path = ".\\Save\\";
    path += name;
    return true;
}

void amaMainApplication::s_OnLoadCommand(const kxVString& words, void* context)
{
    amaMainApplication* application = ApplicationOf(context);
    kxString path;
    // Word 0 is the command itself, so one parameter makes two words. A refused name has been
    // reported by then, and nothing is loaded.
    if (application && application->m_controller && words.size() >= 2 && MakeSavePath(words[1].GetText(), path))
        application->m_controller->LoadSaveGame(path.GetText());
}

void amaMainApplication::s_OnSaveCommand(const kxVString& words, void* context)
{
    amaMainApplication* application = ApplicationOf(context);
    kxString path;
    if (application && application->m_controller && words.size() >= 2 && MakeSavePath(words[1].GetText(), path))
        application->m_controller->SaveGame(path.GetText());
}

void amaMainApplication::s_OnVersionCommand(const kxVString&, void*)
{
    // Needs no live application: it writes constants to the screen log, if there is one.
    if (kxScreenLog* log = kxScreenLog::s_GetInstance())
    {
        kxString line(PRODUCT_NAME);
        line += " - ";
        line += VERSION_TEXT;
        log->AddLine(line.GetText(), VERSION_LINE_TIME);
    }
}

namespace
{
// Connect and Server alike: "NetworkName" := the player name (word 2), then the controller's session
// call with the address (word 1) and that name.
void NetworkCommand(const kxVString& words, void* context,
                    bool (amaMainController::*call)(const char*, const char*))
{
    amaMainApplication* application = ApplicationOf(context);
    if (!application || words.size() < 3)
        return;
    // The name is stored before the session call, so code that reads the setting during that call
    // finds the new name.
    if (wbGlobalSettings* settings = wbGlobalSettings::s_Get())
        settings->Set("NetworkName", words[2].GetText());
    if (amaMainController* controller = application->GetController())
        (controller->*call)(words[1].GetText(), words[2].GetText());
}
} // namespace

void amaMainApplication::s_OnConnectCommand(const kxVString& words, void* context)
{
    NetworkCommand(words, context, &amaMainController::Connect);
}

void amaMainApplication::s_OnServerCommand(const kxVString& words, void* context)
{
    NetworkCommand(words, context, &amaMainController::CreateServer);
}

void amaMainApplication::s_OnStartCommand(const kxVString&, void* context)
{
    amaMainApplication* application = ApplicationOf(context);
    if (!application || !application->m_controller)
        return;
    // Sets a request flag on the session and nothing more; without a network controller or a
    // session manager the command has no effect.
    if (netaNetworkController* network = application->m_controller->GetNetworkController())
        if (netgSessionManager* session = network->GetSessionManager())
            session->SetStartRequested(true);
}
