#include "APPLI/AppliMain/amaMainApplication.h"

#include "APPLI/AppliMain/amaConstants.h"
#include "APPLI/AppliMain/amaProgress.h"
#include "APPLI/AppliMain/amaSettings.h"
#include "CORE/CoreConsole/ccConsole.h"
#include "GRAPHIC/GraphicElement/gsEngine.h"
#include "KXLIB/Core/Base/kxMem.h"
#include "KXLIB/Core/kxCoreInstruction.h"
#include "KXLIB/Core/kxError.h"
#include "KXLIB/Core/kxGlobals.h"
#include "KXLIB/Core/kxPath.h"
#include "KXLIB/Core/kxUniDesc.h"
#include "KXLIB/Graph3D/LowLevel/mgPixelFormats.h"
#include "KXLIB/Graph3D/LowLevel/mgTextureCtrl.h"
#include "KXLIB/Graph3D/Mesh/mshGlobals.h"
#include "KXLIB/script/mscEngineNatives.h"
#include "KXLIB/script/mscInit.h"
#include "PLATFORM/System/plClock.h"
#include "PLATFORM/Window/plWindow.h"
#include "SIMU/SimuActor/sacActorStatics.h"
#include "SIMU/SimuPath/spCellAStar.h"
#include "VIEW/ViewWorld/vwMainInterface.h"
#include "WORLD/WorldBase/wbGlobalSettings.h"
#include "WORLD/WorldBase/wpProperty.h"
#include "WORLD/WorldBase/wpPropertySet.h"
#include "WORLD/WorldEntity/weEntity.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <unistd.h>

namespace
{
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
} // namespace

amaMainApplication::amaMainApplication()
{
    amaInitConstants();
    s_application = this;
}

amaMainApplication::~amaMainApplication()
{
    wbGlobalSettings::s_Destroy();
    weEntity::s_ReleaseStatic();
    wpPropertySet::s_ReleaseStatic();
    wpProperty::s_ReleaseStatic();
    ccConsole::s_Destroy();
    m_options.clear();
    if (s_application == this)
        s_application = nullptr;
}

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
    wpProperty::s_InitStatic();
    wpPropertySet::s_InitStatic();
    weEntity::s_InitStatic();
    wbGlobalSettings::s_Create();

    // 9.
    amaDeclareSettings(this);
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
    mgInitPixelFormats();
    mshSetGlobalSwitch(1);
    mshSetGlobalWord(0);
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
    registry->SetDefaultCallback(kxErrorHandlerDebug);
    for (const Channel& channel : kChannels)
        registry->Register(static_cast<int32_t>(channel.code), channel.name, kxErrorHandlerDebug);
}

void amaMainApplication::ApplyTextureOptions()
{
    wbGlobalSettings* settings = wbGlobalSettings::s_Get();

    // 10. The command line overrides the user options' texture quality.
    if (const amaCommandLine* quality = FindOption("texquality"))
    {
        const char* value = quality->value.GetText();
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
    mgTextureCtrlSettings texture;
    const int32_t level = settings ? settings->options.textureQuality : 2;
    if (level == 0)
    {
        texture.textureScale = 0.25f;
        texture.qualityName = "Low";
        kxERROR(kxERR_TRACE, "Using LOW quality textures");
    }
    else if (level == 1)
    {
        texture.textureScale = 0.5f;
        texture.qualityName = "Medium";
        kxERROR(kxERR_TRACE, "Using MEDIUM quality textures");
    }
    else
    {
        texture.textureScale = 1.0f;
        texture.qualityName = "High";
        kxERROR(kxERR_TRACE, "Using HIGH quality textures");
    }
    texture.minimumSize = 32;
    texture.formatMode = 2;
    texture.saveToCache = true;
    texture.useCache = true;

    // 12. A texture bank run keeps no cache.
    if (!FindOption("bank"))
    {
        kxString folder(amaTextureCacheFolder);
        kxCreateDirectory(folder);
        folder.Append(texture.qualityName);
        folder += "\\";
        kxCreateDirectory(folder);
        texture.cacheFolder = folder;
        kxString archive(folder);
        archive += "Cache.pak";
        kxSetFileWritable(archive, true);
    }

    // 13 (first part).
    if (mgEngineDx* engine = mgEngineDx::s_GetEngine())
        if (mgTextureCtrl* textures = engine->GetTextureCtrl())
            textures->SetSettings(texture);
}

bool amaMainApplication::InitWindow(int32_t showCommand)
{
    mgEngineDx* engine = mgEngineDx::s_GetEngine();
    const bool windowed = engine ? engine->GetRequestedMode().windowed : true;
    int32_t width = 0, height = 0;
    if (engine)
        engine->GetScreenSize(&width, &height);

    moWin32CreateParams params;
    params.showCommand = showCommand;
    params.title = PRODUCT_NAME;
    params.procedure = s_WindowProc;
    params.width = width; // the client area: the desktop adds the frame
    params.height = height;
    if (windowed)
    {
        params.classStyle = plCS_HREDRAW | plCS_VREDRAW | plCS_DBLCLKS;
        params.style = plWS_OVERLAPPEDWINDOW;
        params.x = 1;
        params.y = 1;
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
        m_startupError = IsCreated() ? "the application's initialisation failed" : "the main window could not be created: ";
        if (!IsCreated())
            m_startupError += plGetWindowError();
    }
    return created;
}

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
        if (!engine || engine->IsDeviceUsable())
            RunControllerFrame();
        // Otherwise the network would be pumped here, to keep a network game's connection while the
        // device is lost; the multiplayer layer joins with the main controller. The controller's
        // game step is copied after each frame the same way.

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

void amaMainApplication::RunControllerFrame()
{
    if (mgEngineDx* engine = mgEngineDx::s_GetEngine())
        engine->BeginFrame();
    plClearWindow(GetMainWindowHandle());
    const uint64_t now = SteadyMilliseconds();
    const uint64_t elapsed = now - m_lastFrameTime;
    if (elapsed < FRAME_MILLISECONDS)
        plSleep(static_cast<uint32_t>(FRAME_MILLISECONDS - elapsed));
    m_lastFrameTime = SteadyMilliseconds();
}

void amaMainApplication::OnQuit()
{
    QuickExit(0);
}

void amaMainApplication::QuickExit(int32_t exitCode)
{
    // 1.
    amaDestroyProgress();
    // 2. The network controller is shut down here once the main controller has one.
    // 3.
    kxERROR(kxERR_TRACE, "Quick Exit");
    // 4. Nothing is torn down, but what was written must reach its file.
    std::fflush(nullptr);
    ::_exit(exitCode);
}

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

plLRESULT amaMainApplication::s_WindowProc(uint32_t window, uint32_t message, plWPARAM wParam, plLPARAM lParam)
{
    switch (message)
    {
    case plWM_SETFOCUS:
        // The sound's stream volume is applied again here once the world has a sound manager.
        return s_MainWndProc(window, message, wParam, lParam);
    case plWM_SETCURSOR:
        // The display's cursor answers here once the world has a display manager.
        return s_MainWndProc(window, message, wParam, lParam);
    case plWM_SYSCOMMAND:
        if ((static_cast<uint32_t>(wParam) & 0xFFF0) == plSC_KEYMENU)
            return 1;
        return s_MainWndProc(window, message, wParam, lParam);
    default:
        vwMainInterface::s_OnWindowMessage(window, message, wParam, lParam);
        return s_MainWndProc(window, message, wParam, lParam);
    }
}
