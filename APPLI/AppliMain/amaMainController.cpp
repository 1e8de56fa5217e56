#include "APPLI/AppliMain/amaMainController.h"

#include "APPLI/AppliData/adtCampaignStatus.h"
#include "APPLI/AppliData/adtGameData.h"
#include "APPLI/AppliData/adtMissionInfo.h"
#include "APPLI/AppliEntity/aenEntity.h"
#include "APPLI/AppliEntity/aenEntityManager.h"
#include "APPLI/AppliMain/amaProgress.h"
#include "APPLI/AppliScript/ascScriptManager.h"
#include "APPLI/AppliWorld/awdCommandDeleteEntity.h"
#include "APPLI/AppliWorld/awdWorldManager.h"
#include "CORE/CoreCommand/ccmCommandHistory.h"
#include "CORE/CoreGameLoop/cglSFrameInfo.h"
#include "CORE/CoreGameLoop/cglScheduler.h"
#include "DISPLAY/DisplayLevel/dlLevelManager.h"
#include "DISPLAY/DisplayUnit/duCoUnit.h"
#include "DISPLAY/DisplayUnit/duUnitManager.h"
#include "DISPLAY/DisplayWorld/dwDisplayManager.h"
#include "IA/IAWorld/iawIAManager.h"
#include "KXLIB/Core/kxDateTime.h"
#include "KXLIB/Core/kxError.h"
#include "KXLIB/Core/kxHDFile.h"
#include "KXLIB/Core/kxPath.h"
#include "KXLIB/Core/proBase.h"
#include "KXLIB/Core/proScope.h"
#include "KXLIB/Graph3D/LowLevel/mgDeviceParameters.h"
#include "KXLIB/Graph3D/LowLevel/mgEngineDx.h"
#include "KXLIB/Graph3D/LowLevel/mgFontCtrl.h"
#include "NETWORK/NetAppli/netaNetworkController.h"
#include "NETWORK/NetGame/netgSessionManager.h"
#include "PLATFORM/Window/plWindow.h"
#include "SIMU/SimuActor/sacActorManager.h"
#include "SIMU/SimuActor/sacCoSimuActor.h"
#include "SIMU/SimuActor/sacCoUnit.h"
#include "SIMU/SimuBase/sbMissionSettings.h"
#include "SIMU/SimuBase/sbSimuSettings.h"
#include "SIMU/SimuWorld/swCampaignManager.h"
#include "SIMU/SimuWorld/swFireStation.h"
#include "SIMU/SimuWorld/swFireStationManager.h"
#include "SIMU/SimuWorld/swMission.h"
#include "SIMU/SimuWorld/swSimuManager.h"
#include "SOUND/SoundWorld/snwSound3DObjectManager.h"
#include "SOUND/SoundWorld/snwSoundListener.h"
#include "SOUND/SoundWorld/snwSoundManager.h"
#include "VIEW/View3D/v3CameraManager.h"
#include "VIEW/ViewBase/vbaEStateType.h"
#include "VIEW/ViewBase/vbaInterfaceEventStack.h"
#include "VIEW/ViewBase/vbaServices.h"
#include "VIEW/ViewGame/vgGameInterface.h"
#include "VIEW/ViewMenu/vmPageLoadGame.h"
#include "VIEW/ViewPanel/vpPageBriefing.h"
#include "VIEW/ViewPanel/vpPageStory.h"
#include "VIEW/ViewMenu/vmGameCampaignAccess.h"
#include "VIEW/ViewMenu/vmMenuHooks.h"
#include "VIEW/ViewMenu/vmPageLoading.h"
#include "VIEW/ViewWorld/vwMainInterface.h"
#include "VIEW/ViewWorld/vwStateManager.h"
#include "WORLD/WorldBase/wbBoolProperty.h"
#include "WORLD/WorldBase/wbF32Property.h"
#include "WORLD/WorldBase/wbGlobalSettings.h"
#include "WORLD/WorldBase/wbTag.h"
#include "WORLD/WorldBase/wbUIDController.h"
#include "WORLD/WorldEntity/weWorldGlobals.h"
#include "WORLD/WorldBase/wpINIDatabase.h"
#include "WORLD/WorldBase/wpProperty.h"
#include "WORLD/WorldBase/wpPropertySetDatabase.h"
#include "WORLD/WorldEntity/weConfig.h"
#include "WORLD/WorldEntity/weComponentType.h"
#include "WORLD/WorldEntity/weEntityType.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

cglScheduler* amaGlobalScheduler = nullptr;
uint32_t amaLoadingStepCount = 0;

namespace
{
constexpr uint32_t MAX_HEADER_TEXT = 1024; // bytes of a header text (kind, version, mission file...)

// Direct3D numbers of the device's creation.
constexpr uint32_t VERTEX_SOFTWARE = 0x20;
constexpr uint32_t VERTEX_MIXED = 0x80;
constexpr uint32_t FORMATS_32[] = {mgD3DFMT_X8R8G8B8, mgD3DFMT_A8R8G8B8, 0};
constexpr uint32_t FORMATS_16[] = {mgD3DFMT_R5G6B5, mgD3DFMT_X1R5G5B5, mgD3DFMT_A1R5G5B5, 0};

// The path relative to the working folder when the two share a prefix; otherwise unchanged.
kxString MakeRelative(const kxString& path)
{
    kxString current;
    kxGetCurrentDirectory(current);
    kxString prefix;
    kxGetCommonPrefix(prefix, current, path);
    if (prefix.IsEmpty())
        return path;
    kxString relative;
    kxGetRelativePath(relative, current, path);
    return relative.IsEmpty() ? path : relative;
}

// A path of the data folder "Data" (any case, either separator), that stays inside it once "." and
// ".." are resolved. An absolute path inside the working folder is first made relative to it.
bool IsDataFile(kxString& path)
{
    std::string given(path.GetText());
    std::replace(given.begin(), given.end(), '\\', '/');
    std::error_code ec;
    const std::string here = std::filesystem::current_path(ec).string() + "/";
    if (!ec && here.size() > 1 && given.size() > here.size() && given.compare(0, here.size(), here) == 0)
        path = kxString(given.substr(here.size()).c_str());
    if (!kxCheckDataPath(path, false))
        return false;
    kxString canonical;
    kxNormalizePath(canonical, path);
    const char* text = canonical.GetText();
    if (text[0] == '.' && text[1] == '\\')
        text += 2;
    return std::strncmp(text, "data\\", 5) == 0 && text[5] != '\0';
}

// The decimal version of a header: an optional sign, then digits (the text has passed IsNumeric).
int32_t ParseVersion(const kxString& text)
{
    const long long value = std::strtoll(text.GetText(), nullptr, 10);
    if (value > INT32_MAX)
        return INT32_MAX;
    if (value < INT32_MIN)
        return INT32_MIN;
    return static_cast<int32_t>(value);
}

vbaInterfaceEventStack* EventStack()
{
    vbaServices* services = vbaServices::s_GetInstance();
    return services ? services->GetEventStack() : nullptr;
}

vwStateManager* StateManager(vwMainInterface* main)
{
    return main ? main->GetStateManager() : nullptr;
}

void SetViewState(vwMainInterface* main, int32_t state, const char* page)
{
    if (vwStateManager* states = StateManager(main))
        states->SetState(state, page, 0);
}

void SelectCamera(int32_t index)
{
    if (v3CameraManager* cameras = v3CameraManager::s_GetInstance())
        cameras->SetCamera(index, "", true);
}

// A CAMERA key of the mission settings' set: an F32 (type 6) or a Bool (type 7); absent or of another
// type, 0 / false.
float CameraF32(const wpPropertySet* set, const char* key)
{
    wpProperty* property = nullptr;
    if (!set || !set->FindProperty(&property, "CAMERA", key) || property->GetTypeCode() != wpPROPERTY_F32)
        return 0.0f;
    return static_cast<wbF32Property*>(property)->GetValue();
}

bool CameraBool(const wpPropertySet* set, const char* key)
{
    wpProperty* property = nullptr;
    if (!set || !set->FindProperty(&property, "CAMERA", key) || property->GetTypeCode() != wpPROPERTY_BOOL)
        return false;
    return static_cast<wbBoolProperty*>(property)->GetValue();
}

const char* KindName(bool saveGame)
{
    return saveGame ? amaMainController::SAVE_KIND : amaMainController::LEVEL_KIND;
}

// The mission's stations: the initial dispatch first, then the reinforcements.
kxVector<swFireStation*> StationsOf(const swFireStationManager& stations)
{
    kxVector<swFireStation*> list;
    if (stations.GetInitialDispatch())
        list.push_back(stations.GetInitialDispatch());
    for (swFireStation* station : stations.GetReinforcements())
        if (station)
            list.push_back(station);
    return list;
}
} // namespace

// ---------------------------------------------------------------------------------------------------
// Creation
// ---------------------------------------------------------------------------------------------------

amaMainController::amaMainController() = default;

namespace
{
adtCampaignStatus* CampaignStatus()
{
    const adtGameData* data = adtGameData::s_Get();
    return data ? data->GetCampaignStatus() : nullptr;
}

vmGameCampaignAccess g_campaignAccess; // the campaign pages' view of the game data's status

// The menu pages reach the network and the campaign status through these.
void InstallMenuHooks()
{
    vmCampaignAccess::s_Set(&g_campaignAccess);
    vmMenuHooks& hooks = vmGetMenuHooks();
    hooks.pumpNetwork = &netaNetworkController::s_Pump;
    hooks.setNetworkGame = &netaNetworkController::s_SetNetworkGame;
    hooks.chooseTutorial = [](kxString& file) {
        adtCampaignStatus* status = CampaignStatus();
        adtMissionInfo* tutorial = status ? status->GetTutorial() : nullptr;
        if (!tutorial)
            return false;
        status->SetNextMission(tutorial);
        file = tutorial->GetMissionFile();
        return true;
    };
    hooks.chooseMissionByName = [](const char* name) {
        if (adtCampaignStatus* status = CampaignStatus())
            status->SetNextMission(status->FindMission(name));
    };
    hooks.nextMissionHint = [](kxString& title, kxString& text, kxString& image) {
        const adtCampaignStatus* status = CampaignStatus();
        const adtMissionInfo* mission = status ? status->GetNextMission() : nullptr;
        if (!mission)
            return false;
        title = mission->GetLoadingHintTitle();
        text = mission->GetLoadingHintText();
        image = mission->GetLoadingHintImage();
        return true;
    };
}
// The Delete key of the buy state: each selected entity still in the world goes by an editor
// command, executed and recorded so that it can be undone.
void DeleteEntities(void* context, const uint32_t* uids, uint32_t count)
{
    auto* controller = static_cast<amaMainController*>(context);
    awdWorldManager* world = controller ? controller->GetWorldManager() : nullptr;
    aenEntityManager* entities = world ? world->GetEntityManager() : nullptr;
    if (!entities || !uids)
        return;
    ccmCommandHistory* history = controller->GetCommandHistory();
    for (uint32_t i = 0; i < count; ++i)
    {
        // Only what is still in the world: an entity already in the trash stays there.
        if (!entities->FindEntityByUID(uids[i]) || entities->GetTrashList().FindByUID(uids[i]))
            continue;
        auto* command = new awdCommandDeleteEntity(uids[i], entities);
        command->Do();
        if (!history || !history->AddCommand(command))
            delete command;
    }
}
} // namespace

amaMainController::~amaMainController()
{
    if (vwMainInterface::s_GetEntityDeleterContext() == this)
        vwMainInterface::s_SetEntityDeleter(nullptr, nullptr);
    vmPageLoading::s_TerminateLoadingThread();
    if (vmCampaignAccess::s_Get() == &g_campaignAccess)
        vmCampaignAccess::s_Set(nullptr);
    if (m_network)
    {
        m_network->Shutdown();
        m_network.reset();
    }
    if (m_scriptManager && m_scriptManager == ascScriptManager::s_Get())
        ascScriptManager::s_Destroy();
    m_scriptManager = nullptr;
    if (m_worldManager)
    {
        if (vbaServices* services = vbaServices::s_GetInstance())
            if (services->GetWorldManager() == m_worldManager.get())
                services->SetWorldManager(nullptr);
        // The level first, while the hidden set still knows the hidden entities.
        m_worldManager->ReleaseLevel(sbLEVEL_LEVEL);
        m_worldManager.reset(); // its Release, then the object
    }
    m_gameData.reset();
    if (m_history && m_history == ccmCommandHistory::s_Get())
        ccmCommandHistory::s_Destroy();
    m_history = nullptr;
    if (m_mainInterface && m_mainInterface == vwMainInterface::s_GetInstance())
        vwMainInterface::s_DestroyInstance();
    m_mainInterface = nullptr;
    if (amaGlobalScheduler == m_scheduler.get())
        amaGlobalScheduler = nullptr;
    if (cglScheduler::s_GetGame() == m_scheduler.get())
        cglScheduler::s_SetGame(nullptr);
    m_scheduler.reset();
    m_worldGlobals.reset(); // the class and INI databases, then the UID controller
}

void amaMainController::Initialize(uint32_t newest, uint32_t oldest, uint32_t historyDepth)
{
    if (m_scheduler)
        return; // initialised once
    m_newestVersion = newest;
    m_oldestVersion = oldest;

    // The databases of someone else (a tool that made them first) stay theirs, and so does the
    // controller's teardown; the controller is made afresh either way.
    if (!wpINIDatabase::s_Get() && !wpPropertySetDatabase::s_Get())
        m_worldGlobals = std::make_unique<weWorldGlobals>(weWorldGlobals::UIDS | weWorldGlobals::DATABASES);
    else
    {
        wbUIDController::s_CreateForProgram();
        wpINIDatabase::s_Create();
        wpPropertySetDatabase::s_Create();
    }

    m_scheduler = kxMakeOwner<cglScheduler>();
    amaGlobalScheduler = m_scheduler.get();
    cglScheduler::s_SetGame(m_scheduler.get());
    m_history = ccmCommandHistory::s_Create(static_cast<int32_t>(historyDepth));
    m_mainInterface = vwMainInterface::s_CreateInstance();
}

bool amaMainController::Init3DMode(mgRequestedMode& mode, const mgDeviceParameters& parameters,
                                   const uint32_t* formats)
{
    mgEngineDx* engine = mgEngineDx::s_GetEngine();
    if (!engine || !formats)
        return false;
    for (const uint32_t* format = formats; *format != 0; ++format)
    {
        mode.backBufferFormat = *format;
        engine->SetRequestedMode(mode);
        if (engine->Begin3D(&parameters))
            return true;
        m_last3DError = engine->GetLastError();
    }
    return false;
}

bool amaMainController::Init3D(uint32_t renderWindow)
{
    mgEngineDx* engine = mgEngineDx::s_GetEngine();
    if (!engine)
        return false;
    mgRequestedMode mode = engine->GetRequestedMode();
    mgDeviceParameters parameters;
    parameters.window = renderWindow;

    // A 32-bit back buffer asks for a stencil buffer too.
    const uint32_t requestedFormat = mode.backBufferFormat;
    if (requestedFormat == mgD3DFMT_X8R8G8B8)
    {
        mode.minStencilBits = 8;
        engine->SetRequestedMode(mode);
    }
    // The adapters.
    if (!engine->DeviceInit())
        return false;
    // The chosen adapter, mixed vertex processing.
    const wbGlobalSettings* settings = wbGlobalSettings::s_Get();
    mode.adapter = engine->FindAdapter(settings ? settings->options.videoCard : "");
    mode.vertexProcessing = VERTEX_MIXED;
    engine->SetRequestedMode(mode);
    bool opened = engine->Begin3D(&parameters);
    if (!opened)
        m_last3DError = engine->GetLastError();

    // The fall-backs, each list with the vertex processing in force, then with software.
    if (!opened && (requestedFormat == mgD3DFMT_X8R8G8B8 || mode.minDepthBits == 32))
    {
        opened = Init3DMode(mode, parameters, FORMATS_32);
        if (!opened)
        {
            mode.vertexProcessing = VERTEX_SOFTWARE;
            opened = Init3DMode(mode, parameters, FORMATS_32);
        }
    }
    if (!opened)
    {
        opened = Init3DMode(mode, parameters, FORMATS_16);
        if (!opened)
        {
            mode.vertexProcessing = VERTEX_SOFTWARE;
            opened = Init3DMode(mode, parameters, FORMATS_16);
        }
    }
    if (!opened)
        return false;

    // The device is open: statistics off, the debug font.
    engine->SetStatsFPS(false);
    engine->ShowStats(false);
    mgFontCtrl* fonts = engine->GetFontCtrl();
    fonts->SetFlag(false);
    mgFontDx* font = fonts->LoadFont(DEBUG_FONT, 256, 1, 3);
    engine->SetDebugFont(font);
    mgGlobalDebugFont = font;
    return true;
}

bool amaMainController::CreateGame(uint32_t mainWindow, uint32_t renderWindow)
{
    if (m_worldManager)
        return true; // the game is created once
    // The windows, the interface data and the controller's reading of the interface events.
    m_mainWindow = mainWindow;
    m_renderWindow = renderWindow;
    if (m_mainInterface)
        m_mainInterface->LoadInterfaceData(m_scheduler.get());
    if (vbaInterfaceEventStack* events = EventStack())
        if (m_eventConsumer == 0)
            m_eventConsumer = events->AllocConsumer();

    // The player's progress.
    amaReportProgress("Create game data", 55.0f);
    kxERROR(kxERR_TRACE, "Create GameData");
    m_gameData = kxMakeOwner<adtGameData>();
    m_gameData->Init(static_cast<int32_t>(m_newestVersion), static_cast<int32_t>(m_oldestVersion));
    (void)m_gameData->Load(); // what cannot be read keeps its default

    // The scheduler.
    amaReportProgress("Initiating Scheduler", 60.0f);
    if (m_scheduler)
        m_scheduler->ResetTimes();

    // The world and its managers.
    amaReportProgress("Creating world manager", 65.0f);
    kxERROR(kxERR_TRACE, "Create WorldManager");
    m_worldManager = kxMakeOwner<awdWorldManager>();
    m_worldManager->Init(m_scheduler.get(), nullptr, m_newestVersion, m_oldestVersion);
    if (vbaServices* services = vbaServices::s_GetInstance())
        services->SetWorldManager(m_worldManager.get());
    vwMainInterface::s_SetEntityDeleter(&DeleteEntities, this);

    // The network controller.
    amaReportProgress("Creating network controller", 68.0f);
    kxERROR(kxERR_TRACE, "Create NetworkController");
    m_network = kxMakeOwner<netaNetworkController>();
    m_network->Init(m_scheduler.get(), m_mainInterface);
    kxERROR(kxERR_TRACE, "NetworkController... OK");
    InstallMenuHooks();

    // The script manager.
    amaReportProgress("Creating script manager", 70.0f);
    kxERROR(kxERR_TRACE, "Create ScriptManager");
    m_scriptManager = ascScriptManager::s_Create(this);
    ascScriptAPIManager::s_SetGame(m_scheduler.get(), m_worldManager.get());
    m_scriptManager->RegisterAPI();

    // The world starts.
    amaReportProgress("Initiating world manager", 80.0f);
    if (!m_worldManager->Start())
    {
        // The game goes on: a sound engine that could not start has left the sound manager silent,
        // every sound call doing nothing. The failure is reported rather than passed over.
        const snwSoundManager* sound = m_worldManager->GetSoundManager();
        if (sound && sound->IsSoundEngineWanted() && !sound->HasSoundEngine())
            kxERROR(kxERR_FAILED, "The game runs without sound: the sound engine could not start");
    }
    amaReportProgress("Building Entities for Interface 3D objets", 90.0f);
    amaReportProgress("Starting game...", 100.0f);

    // The menu...
    wbGlobalSettings* settings = wbGlobalSettings::s_Get();
    if (settings && settings->GetBool("UseMenu"))
    {
        StartMenuInterface("PAGE_VIDEO");
        return true;
    }
    // ... or the empty mission, without the menu.
    StartGameInterface(vbaSTATE_BUY);
    if (settings)
        settings->saveGameMode = 0;
    if (m_mainInterface)
        m_mainInterface->ResetInterface();
    m_currentFileName = MakeRelative(kxString(awdWorldManager::EMPTY_MISSION));
    m_worldManager->LoadMission(m_currentFileName.GetText(), nullptr, nullptr, m_newestVersion, false);
    InitMission(false);
    ChangeGameStep(amaGAMESTEP_EMPTY_MISSION);
    return true;
}

// ---------------------------------------------------------------------------------------------------
// Frame, events and game steps
// ---------------------------------------------------------------------------------------------------

bool amaMainController::IsNetworkGame() const
{
    return netaNetworkGameFlag != 0;
}

bool amaMainController::IsNetworkGameNotStarted() const
{
    if (!IsNetworkGame())
        return false;
    netgSessionManager* session = m_network ? m_network->GetSessionManager() : nullptr;
    return session && session->GetSessionState() == 0;
}

void amaMainController::Frame()
{
    if (m_scheduler)
    {
        if (IsNetworkGame())
            m_scheduler->Run(true, &netaLockstepGate);
        else
        {
            m_localGate = 0;
            m_scheduler->Run(false, &m_localGate);
        }
    }
    HandleEvents();
}

void amaMainController::HandleEvents()
{
    vbaInterfaceEventStack* events = EventStack();
    if (!events || m_eventConsumer == 0)
        return;
    // Events pushed while one is handled are queued after it and read in this same walk.
    for (wbEvent* event = events->GetNext(m_eventConsumer, nullptr); event;
         event = events->GetNext(m_eventConsumer, event))
    {
        HandleEvent(event);
        if (m_mainInterface)
            m_mainInterface->HandleControllerEvent(event);
    }
}

void amaMainController::HandleEvent(wbEvent* event)
{
    switch (event->type)
    {
    case amaEVENT_LEVEL_LOADED:
        if (IsNetworkGameNotStarted())
            break;
        if (m_loadedFromSave && m_mainInterface)
            m_mainInterface->SetView3DRestored(true);
        ChangeGameStep(amaGAMESTEP_MISSION_START);
        break;
    case amaEVENT_BRIEFING_DONE:
    {
        if (IsNetworkGameNotStarted())
            break;
        const sbSimuSettings* simu = sbSimuSettings::s_Get();
        const bool buy = simu && simu->runMode != 0;
        SelectCamera(buy ? CAMERA_BUY : CAMERA_PLAY);
        if (vbaInterfaceEventStack* events = EventStack())
            events->PushChangeState(buy ? vbaSTATE_BUY : vbaSTATE_PLAY, nullptr, 0);
        // The level shows behind the in-game pages from now on.
        if (m_mainInterface)
            m_mainInterface->ShowBackdrop(true);
        break;
    }
    case amaEVENT_QUIT:
        plPostMessage(m_mainWindow, plWM_CLOSE, 0, 0);
        break;
    case amaEVENT_LOAD:
    {
        if (m_scheduler)
            m_scheduler->SetStepCount(0);
        kxString name(event->text1);
        name.MakeLower();
        if (name.Find(".level") >= 0)
        {
            // A level chosen from the menu is played as "-load" plays it: its simulation runs once
            // the briefing is done, in the play state (not the designer's buy state).
            if (LoadLevel(name.GetText(), event->argument2))
                if (sbSimuSettings* simu = sbSimuSettings::s_Get())
                    simu->runMode = 0;
        }
        else
            LoadSaveGame(name.GetText());
        break;
    }
    case amaEVENT_SAVE:
    {
        const kxString name(event->text1); // the event may not outlive the save's own events
        SaveGame(name.GetText());
        SetViewState(m_mainInterface, vbaSTATE_PLAY, nullptr);
        break;
    }
    case amaEVENT_ABANDON:
        if (IsNetworkGame() && m_network && m_network->GetSessionManager())
            m_network->GetSessionManager()->CreateGameClient();
        CloseMission();
        break;
    case amaEVENT_CLOSE_PAGE:
        SetViewState(m_mainInterface, vbaSTATE_PLAY, nullptr);
        break;
    case amaEVENT_MISSION_ENDED:
        CloseMission();
        if (IsNetworkGame())
        {
            if (m_network && m_network->GetSessionManager())
                m_network->GetSessionManager()->ResetStatus();
            SetViewState(m_mainInterface, vbaSTATE_GENERIC_PAGE, "PAGE_NETWORK_SESSION");
        }
        else
            SetViewState(m_mainInterface, vbaSTATE_GENERIC_PAGE, "PAGE_CAMPAIGN");
        break;
    default:
        break; // the interface still gets it
    }
}

void amaMainController::CloseMission()
{
    if (m_gameData && m_gameData->GetCampaignStatus())
    {
        m_gameData->GetCampaignStatus()->SetCurrentMission(-1);
        m_gameData->GetCampaignStatus()->SetNextMission(nullptr);
    }
    m_loadedTitle = "";
    SetViewState(m_mainInterface, vbaSTATE_GENERIC_PAGE, "PAGE_LOADING");
    vmPageLoading::s_StartLoadingThread();
    if (m_worldManager)
        m_worldManager->LoadEmptyMission();
    ApplyMissionSettings();
    m_currentFileName = "";
    vmPageLoading::s_TerminateLoadingThread();
    ChangeGameStep(amaGAMESTEP_RESET);
    ChangeGameStep(amaGAMESTEP_MENU);
}

void amaMainController::ChangeGameStep(int32_t step)
{
    vbaServices* services = vbaServices::s_GetInstance();
    const int32_t mode = m_mainInterface ? m_mainInterface->GetMode() : vwMainInterface::MODE_NONE;
    switch (step)
    {
    case amaGAMESTEP_RESET:
        if (services)
            services->SetInputOwner(nullptr);
        break;
    case amaGAMESTEP_MENU:
    {
        const char* page = IsNetworkGame() ? "PAGE_NETWORK_LOBBY" : "PAGE_HOME";
        if (services)
            services->SetInputOwner(nullptr);
        if (mode == vwMainInterface::MODE_GAME)
        {
            StopGameInterface();
            StartMenuInterface(page);
        }
        break;
    }
    case amaGAMESTEP_GAME:
        if (mode == vwMainInterface::MODE_MENU)
        {
            StopMenuInterface(1);
            StartGameInterface(vbaSTATE_NONE);
        }
        if (m_mainInterface)
            m_mainInterface->ResetInterface();
        break;
    case amaGAMESTEP_MISSION_START:
        if (!m_loadedFromSave)
        {
            if (dwDisplayManager* display = m_worldManager ? m_worldManager->GetDisplayManager() : nullptr)
                if (dlLevelManager* level = display->GetLevelManager())
                {
                    level->GetBuildingManager()->SetRoofsVisible(true);
                    level->GetBuildingManager()->SetMasksVisible(true);
                }
            SelectCamera(CAMERA_PLAY);
            aenEntityManager* entities = m_worldManager ? m_worldManager->GetEntityManager() : nullptr;
            v3CameraManager* cameras = v3CameraManager::s_GetInstance();
            // The start camera is placed at once, on the entity's position and heading (the
            // teleport): a glide from wherever the menu's level left the camera would cross the map.
            if (entities && cameras && cameras->GetPlayCamera())
                if (aenEntity* start = entities->FindEntityByName(kxString(START_CAMERA_ENTITY)))
                    cameras->GetPlayCamera()->TeleportToEntity(start->GetUID());
        }
        // A saved mission had its story and briefing before it was saved: both pages pass on once.
        if (m_loadedFromSave && m_mainInterface)
            if (vpMainPanel* panel = m_mainInterface->GetGameInterface()->GetMainPanel())
            {
                panel->GetPageStory()->SetSkipOnce(true);
                panel->GetPageBriefing()->SetSkipOnce(true);
            }
        if (vbaInterfaceEventStack* events = EventStack())
        {
            events->PushChangeState(vbaSTATE_STORY, nullptr, 0);
            // It goes on to play at once, and the play state runs the clock that the load paused, so
            // that its scripts and simulation carry on as before the save.
            if (m_loadedFromSave)
                events->PushBriefingDone(nullptr);
        }
        break;
    case amaGAMESTEP_EMPTY_MISSION:
        SelectCamera(CAMERA_PLAY);
        if (vbaInterfaceEventStack* events = EventStack())
            events->PushBriefingDone(nullptr);
        break;
    default:
        break;
    }
    m_gameStep = step;
}

void amaMainController::InitMission(bool fromSave)
{
    // The settings, the auto-exec script of a fresh mission, the clocks; a saved mission runs at once.
    ApplyMissionSettings();
    if (!fromSave && m_scriptManager)
        m_scriptManager->RunAutoExecScript();
    if (m_scheduler)
        m_scheduler->ResetTimes();
    if (fromSave)
        if (sbSimuSettings* simu = sbSimuSettings::s_Get())
            simu->runMode = 0;
    // The game interface in place of the menu.
    if (m_mainInterface && m_mainInterface->GetMode() == vwMainInterface::MODE_MENU)
    {
        StopMenuInterface(0);
        StartGameInterface(vbaSTATE_PLAY);
    }
    if (m_mainInterface)
    {
        m_mainInterface->ResetInterface();
        m_mainInterface->InitMission();
    }
    if (m_worldManager && m_worldManager->GetTextureBankMode() == awdWorldManager::TEXTURE_BANK_SAVE)
        m_worldManager->SaveTextureBank();
    // The units of a fresh mission; the mission totals start from 0.
    if (!fromSave)
        SetupFireStations();
    MarkForeignUnits();
    if (sacDamageTotals* totals = GetDamageTotals())
        *totals = sacDamageTotals();
}

void amaMainController::MarkForeignUnits()
{
    const sbSimuSettings* simu = sbSimuSettings::s_Get();
    if (!m_worldManager || !simu || !(simu->networkGame || IsNetworkGame()))
        return;
    const int32_t local = simu->localPlayer;
    auto mark = [local](weEntity* unit) {
        if (!unit || (unit->GetType() != sbENTITY_FIREMAN && unit->GetType() != sbENTITY_FIREVEHICLE) ||
            !unit->GetComponent(weCOMP_SAC_UNIT))
            return;
        if (auto* display = dynamic_cast<duCoUnit*>(unit->GetComponent(weCOMP_DU_UNIT)))
            display->MarkNotOwned(local);
    };
    if (swFireStationManager* stations = m_worldManager->GetFireStationManager())
    {
        aenEntityManager* entities = m_worldManager->GetEntityManager();
        for (swFireStation* station : StationsOf(*stations))
            for (uint32_t uid : station->GetUnitIds())
                mark(entities ? entities->FindEntityByUID(uid) : nullptr);
    }
    dwDisplayManager* display = m_worldManager->GetDisplayManager();
    if (duUnitManager* units = display ? display->GetUnitManager() : nullptr)
        for (duCoUnit* unit : units->GetActiveUnits())
            mark(unit ? unit->GetEntity() : nullptr);
}

sacDamageTotals* amaMainController::GetDamageTotals() const
{
    swSimuManager* simu = m_worldManager ? m_worldManager->GetSimuManager() : nullptr;
    sacActorManager* actors = simu ? simu->GetActorManager() : nullptr;
    return actors ? &actors->GetDamageTotals() : nullptr;
}

void amaMainController::SetupFireStations()
{
    swFireStationManager* stations = m_worldManager ? m_worldManager->GetFireStationManager() : nullptr;
    aenEntityManager* entities = m_worldManager ? m_worldManager->GetEntityManager() : nullptr;
    if (!stations || !entities || !stations->HasDispatch())
        return;
    const kxVector<swFireStation*> list = StationsOf(*stations);

    const sbMissionSettings* settings = sbMissionSettings::s_GetInstance();
    const char* country = settings ? settings->country.GetText() : "";
    for (swFireStation* station : list)
    {
        const char* stationName = station->GetName().GetText();
        kxERROR(kxERR_TRACE, "[FIRESTATION '%s']", stationName);
        station->ClearUnits();

        kxVector<aenEntity*> units;
        for (const kxString& unitClass : station->GetUnitClasses())
        {
            kxString path;
            path.Format("data\\Design\\Unit\\%s%s.class", unitClass.GetText(), country);
            if (!kxFileExists(path, false))
                path.Format("data\\Design\\Unit\\%s.class", unitClass.GetText());
            aenEntity* unit = entities->CreateEntity(nullptr, path.GetText(), sbLEVEL_LEVEL, false, 0.0f, 0.0f, 0.0f,
                                                     0.0f, 0.0f, 0.0f);
            if (!unit)
                continue; // reported by the entity manager
            station->AddUnit(unit);
            if (auto* display = dynamic_cast<duCoUnit*>(unit->GetComponent(weCOMP_DU_UNIT)))
                display->Refresh();
            kxERROR(kxERR_TRACE, "Create unit '%s', UID %d in FireStation '%s'", unit->GetName().GetText(),
                    static_cast<int32_t>(unit->GetUID()), stationName);
            unit->SetBuildState(weBUILD_STATION_UNIT);
            units.push_back(unit);
        }

        // Firemen ride in the fire vehicle listed before them; those listed before any vehicle walk.
        aenEntity* vehicle = nullptr;
        for (aenEntity* unit : units)
        {
            if (unit->GetType() == sbENTITY_FIREVEHICLE)
            {
                vehicle = unit;
                continue;
            }
            if (unit->GetType() != sbENTITY_FIREMAN || !vehicle)
                continue;
            auto* carrier = dynamic_cast<sacCoSimuActor*>(vehicle->GetComponent(weCOMP_SAC_UNIT));
            if (!carrier || !carrier->Embark(unit))
                continue;
            auto* from = dynamic_cast<sacCoUnit*>(carrier);
            auto* to = dynamic_cast<sacCoUnit*>(unit->GetComponent(weCOMP_SAC_UNIT));
            if (from && to)
                to->SetEmbarkValue(from->GetEmbarkValue());
        }

        // The units appear when the station arrives.
        const kxVector<uint32_t> ids = station->GetUnitIds();
        for (uint32_t id : ids)
            aenEntityManager::s_SetEntityHidden(id, true);
    }
}

// ---------------------------------------------------------------------------------------------------
// Interface switching, task lists, network
// ---------------------------------------------------------------------------------------------------

void amaMainController::StartMenuInterface(const char* page)
{
    if (m_mainInterface)
        m_mainInterface->StartMenuInterface(page);
    RegisterMenuLoop();
}

void amaMainController::StopMenuInterface(int32_t mode)
{
    if (m_scheduler)
        m_scheduler->ClearTasks();
    if (m_mainInterface)
        m_mainInterface->StopMenuInterface(mode);
}

void amaMainController::StartGameInterface(int32_t viewState)
{
    if (m_mainInterface)
        m_mainInterface->StartGameInterface(viewState);
    RegisterGameLoop();
}

void amaMainController::StopGameInterface()
{
    if (m_scheduler)
        m_scheduler->ClearTasks();
    if (m_mainInterface)
        m_mainInterface->StopGameInterface();
}

void amaMainController::RegisterGameLoop()
{
    if (!m_scheduler)
        return;
    m_scheduler->ClearTasks();
    awdWorldManager* world = m_worldManager.get();
    if (world && world->GetSimFramesPerSecond() != 0)
        m_scheduler->SetStep(1.0f / static_cast<float>(world->GetSimFramesPerSecond()),
                             static_cast<int32_t>(world->GetMaxSimUpdates()));
    swSimuManager* simu = world ? world->GetSimuManager() : nullptr;
    m_scheduler->RegisterTask("ViewUpdate", &s_TaskViewUpdate, m_mainInterface, false);
    m_scheduler->RegisterTask("World", &s_TaskWorld, world, true);
    m_scheduler->RegisterTask("IA", &s_TaskIA, world ? world->GetIAManager() : nullptr, true);
    m_scheduler->RegisterTask("ScriptSim", &s_TaskScriptSim, m_scriptManager, true);
    m_scheduler->RegisterTask("Simu", &s_TaskSimu, simu, true);
    m_scheduler->RegisterTask("Network", &s_TaskNetwork, m_network.get(), false);
    m_scheduler->RegisterTask("ScriptVM", &s_TaskScriptVM, simu, false);
    m_scheduler->RegisterTask("Anims", &s_TaskAnims, simu, false);
    m_scheduler->RegisterTask("Display", &s_TaskDisplay, world ? world->GetDisplayManager() : nullptr, false);
    m_scheduler->RegisterTask("Sound", &s_TaskSound, world ? world->GetSoundManager() : nullptr, false);
    m_scheduler->RegisterTask("NetworkP", &s_TaskNetworkPump, m_network.get(), false);
    m_scheduler->RegisterTask("ViewRender", &s_TaskViewRender, m_mainInterface, false);
}

void amaMainController::RegisterMenuLoop()
{
    if (!m_scheduler)
        return;
    m_scheduler->ClearTasks();
    awdWorldManager* world = m_worldManager.get();
    m_scheduler->RegisterTask("ViewUpdate", &s_TaskViewUpdate, m_mainInterface, false);
    m_scheduler->RegisterTask("Display", &s_TaskDisplay, world ? world->GetDisplayManager() : nullptr, false);
    m_scheduler->RegisterTask("Sound", &s_TaskSound, world ? world->GetSoundManager() : nullptr, false);
    m_scheduler->RegisterTask("ViewRender", &s_TaskViewRender, m_mainInterface, false);
    m_scheduler->RegisterTask("Network", &s_TaskNetwork, m_network.get(), false);
}

void amaMainController::s_TaskViewUpdate(const cglSFrameInfo* frame, void* context)
{
    proScope scope("ViewUpdate");
    if (context)
        static_cast<vwMainInterface*>(context)->Update(frame);
}

void amaMainController::s_TaskWorld(const cglSFrameInfo* frame, void* context)
{
    if (context)
        static_cast<awdWorldManager*>(context)->UpdateStep(frame);
}

void amaMainController::s_TaskIA(const cglSFrameInfo* frame, void* context)
{
    if (context)
        static_cast<iawIAManager*>(context)->UpdateActors(frame);
}

void amaMainController::s_TaskScriptSim(const cglSFrameInfo* frame, void* context)
{
    if (context)
        static_cast<ascScriptManager*>(context)->UpdateSim(frame);
}

void amaMainController::s_TaskSimu(const cglSFrameInfo* frame, void* context)
{
    if (context)
        static_cast<swSimuManager*>(context)->Update(frame);
}

void amaMainController::s_TaskNetwork(const cglSFrameInfo* frame, void* context)
{
    proScope scope("Network");
    if (context)
        static_cast<netaNetworkController*>(context)->Update(frame);
}

void amaMainController::s_TaskScriptVM(const cglSFrameInfo* frame, void*)
{
    proScope scope("ScriptVM");
    ascScriptManager::s_RunVM(frame);
}

void amaMainController::s_TaskAnims(const cglSFrameInfo* frame, void* context)
{
    proScope scope("Anims");
    if (context)
        static_cast<swSimuManager*>(context)->UpdateAnims(frame);
}

void amaMainController::s_TaskDisplay(const cglSFrameInfo* frame, void* context)
{
    // The display update: items, units, fires, the level (visibility, particles), the render lists.
    proScope scope("Display");
    if (context)
        static_cast<dwDisplayManager*>(context)->Update(frame);
}

void amaMainController::s_TaskSound(const cglSFrameInfo* frame, void* context)
{
    proScope scope("Sound");
    if (!context)
        return;
    // The camera manager places the listener on the current camera in its own update.
    auto* sound = static_cast<snwSoundManager*>(context);
    sound->UpdateSounds(frame);
}

void amaMainController::s_TaskNetworkPump(const cglSFrameInfo*, void* context)
{
    if (context)
        netaNetworkController::s_Pump();
}

void amaMainController::s_TaskViewRender(const cglSFrameInfo* frame, void* context)
{
    // The frame's drawing is the profiler's "Render" section, directly under its root.
    proScope render("Render");
    if (context)
        static_cast<vwMainInterface*>(context)->Render(frame);
}

bool amaMainController::Connect(const char* address, const char* name)
{
    netgSessionManager* session = m_network ? m_network->GetSessionManager() : nullptr;
    const bool connecting = session && session->Connect(address, name);
    if (connecting)
        netaNetworkController::s_SetNetworkGame(true); // the session runs from now on
    return connecting;
}

bool amaMainController::CreateServer(const char* address, const char* name)
{
    netgSessionManager* session = m_network ? m_network->GetSessionManager() : nullptr;
    const bool serving = session && session->CreateServer(address, name, 0);
    if (serving)
        netaNetworkController::s_SetNetworkGame(true);
    return serving;
}

// ---------------------------------------------------------------------------------------------------
// Mission settings
// ---------------------------------------------------------------------------------------------------

bool amaMainController::LoadMissionSettings(const char* path)
{
    const kxString relative = MakeRelative(kxString(path ? path : ""));
    sbMissionSettings* settings = sbMissionSettings::s_GetInstance();
    // What decides whether the level's ground changes.
    const kxString background = settings ? settings->background : kxString("");
    const uint32_t gridX = settings ? settings->gridSizeX : 0;
    const uint32_t gridY = settings ? settings->gridSizeY : 0;

    const bool loaded = m_worldManager && m_worldManager->SetCampaignMission(relative.GetText());

    settings = sbMissionSettings::s_GetInstance();
    if (settings && (kxStrICmp(settings->background.GetText(), background.GetText()) != 0 ||
                     settings->gridSizeX != gridX || settings->gridSizeY != gridY))
    {
        if (m_currentFileName.IsEmpty())
            m_currentFileName = TEMP_LEVEL;
        const kxString level = s_WithExtension(m_currentFileName.GetText(), "level");
        if (SaveLevel(level.GetText()))
            LoadLevel(level.GetText(), 2);
    }
    ApplyMissionSettings();
    return loaded;
}

void amaMainController::ApplyMissionSettings()
{
    if (m_scriptManager)
        m_scriptManager->LoadMissionScripts();
    v3CameraManager* cameras = v3CameraManager::s_GetInstance();
    v3CamPlay* camera = cameras ? cameras->GetPlayCamera() : nullptr;
    if (!camera)
        return;
    const sbMissionSettings* settings = sbMissionSettings::s_GetInstance();
    const wpPropertySet* set = settings ? settings->GetPropertySet() : nullptr;
    cameras->SetSimuManager(m_worldManager ? m_worldManager->GetSimuManager() : nullptr);
    // A mission without an altitude band (no CAMERA keys give 0 and 0) keeps the camera file's band;
    // any other empty band is reported and refused the same way.
    float altitudeMin = CameraF32(set, "ALTITUDEMIN"), altitudeMax = CameraF32(set, "ALTITUDEMAX");
    if (altitudeMin == 0.0f && altitudeMax == 0.0f)
        altitudeMin = camera->AltitudeMin, altitudeMax = camera->AltitudeMax;
    camera->SetMissionLimits(altitudeMin, altitudeMax, CameraF32(set, "JUMPMAXDISTANCE"), CameraBool(set, "FOLLOWGROUND"),
                             CameraF32(set, "GROUND_HEIGHT"));
}

// ---------------------------------------------------------------------------------------------------
// Save games and level files
// ---------------------------------------------------------------------------------------------------

kxString amaMainController::s_WithExtension(const char* name, const char* extension)
{
    kxString path(name ? name : "");
    const std::string dotted = std::string(".") + (extension ? extension : "");
    const int32_t length = path.GetLength();
    const int32_t suffix = static_cast<int32_t>(dotted.size());
    // The extension counts only behind a name: ".sav" alone is no save name.
    if (length > suffix && kxString(path.GetText() + (length - suffix)).EqualsNoCase(dotted.c_str()))
        return path;
    path += dotted.c_str();
    return path;
}

void amaMainController::ComputeLoadingStepCount()
{
    aenEntityManager* entities = m_worldManager ? m_worldManager->GetEntityManager() : nullptr;
    m_entityCount = entities ? static_cast<uint32_t>(entities->GetTotal()) : 0;
    uint32_t pieces = 0;
    uint32_t buildings = 0;
    if (dwDisplayManager* display = m_worldManager ? m_worldManager->GetDisplayManager() : nullptr)
        if (dlLevelManager* level = display->GetLevelManager())
        {
            pieces = level->GetGroundManager()->GetPieceCount();
            buildings = level->GetBuildingManager()->GetBuildingCount();
        }
    m_loadingStepCount = m_entityCount * 2 + pieces + buildings;
    amaLoadingStepCount = m_loadingStepCount;
}

bool amaMainController::WriteHeader(kxStreamIO& stream, const char* kind)
{
    kxString version;
    version.Format("%u", m_newestVersion);
    ComputeLoadingStepCount();
    uint32_t steps = m_loadingStepCount;
    kxERROR(kxERR_TRACE, "Loading Step Count %d", static_cast<int32_t>(steps));
    return kxString(kind).Write(stream) && version.Write(stream) && kxString(VERSION_TEXT).Write(stream) &&
           stream.Move(steps);
}

kxString amaMainController::CurrentMissionFile() const
{
    kxString file;
    swSimuManager* simu = m_worldManager ? m_worldManager->GetSimuManager() : nullptr;
    swCampaignManager* campaign = simu ? simu->GetCampaignManager() : nullptr;
    if (campaign && campaign->GetMission())
        file = campaign->GetMission()->GetSettingsPath();
    else if (m_worldManager)
        file = m_worldManager->GetMission();
    return MakeRelative(file);
}

kxString amaMainController::CurrentMissionTitle() const
{
    const adtCampaignStatus* status = m_gameData ? m_gameData->GetCampaignStatus() : nullptr;
    if (!status)
        return m_loadedTitle;
    const int32_t index = status->GetCurrentMission();
    const kxVector<adtMissionInfo*>& missions = status->GetCampaignMissions();
    // A loaded save game whose title names no campaign mission keeps its title.
    if (index < 0 || static_cast<size_t>(index) >= missions.size() || !missions[static_cast<size_t>(index)])
        return m_loadedTitle;
    return missions[static_cast<size_t>(index)]->GetName();
}

bool amaMainController::SaveGame(const char* name)
{
    wbGlobalSettings* global = wbGlobalSettings::s_Get();
    if (global)
        global->saveGameMode = 1;
    const kxString path = s_WithExtension(name, "sav");
    kxHDFile file;
    kxHDFile grid; // the grid file beside it, replaced only once the save game is
    if (!m_worldManager || !file.OpenReplace(path))
    {
        kxERROR(kxERR_FAILED, "Unable to save file '%s'", path.GetText());
        return false;
    }

    sbMissionSettings* settings = sbMissionSettings::s_GetInstance();
    kxString title = CurrentMissionTitle();
    // The summary's date and time, to the minute, are the one wall-clock field of a save game: two
    // saves of the same game differ only there.
    kxDateTime now;
    now.SetNow();
    kxString country = settings ? settings->country : kxString("");
    uint32_t difficulty = settings ? static_cast<uint32_t>(settings->GetDifficulty()) : 0;
    const sacDamageTotals* totals = GetDamageTotals();
    float wounds = totals ? totals->firemenWounds : 0.0f;
    float damage = totals ? totals->vehicleDamages : 0.0f;
    float simulated = m_scheduler ? m_scheduler->GetSimulatedTime() : 0.0f;
    float real = m_scheduler ? m_scheduler->GetRealTime() : 0.0f;

    bool written = WriteHeader(file, SAVE_KIND) && vmPageLoadGame::s_SerializeSaveHeader(file, title, now) &&
                   country.Write(file) && CurrentMissionFile().Write(file) &&
                   m_worldManager->SaveMission(path.GetText(), &file, m_newestVersion, true, &grid) &&
                   m_worldManager->Serialize(file, m_newestVersion) && file.Move(difficulty) &&
                   (!m_mainInterface || m_mainInterface->Serialize(file, m_newestVersion)) && file.Move(wounds) &&
                   file.Move(damage) && file.Move(simulated) && file.Move(real) &&
                   (!m_scriptManager || m_scriptManager->Serialize(file, m_newestVersion));
    // Commit replaces the former file only when every byte reached the disk; the grid file follows it,
    // so a failed save keeps the former save game and its grid together.
    if (!written || !file.Commit() || (grid.IsOpen() && !grid.Commit()))
    {
        kxERROR(kxERR_FAILED, "Unable to save file '%s'", path.GetText());
        return false;
    }
    return true;
}

bool amaMainController::SaveLevel(const char* name)
{
    wbGlobalSettings* global = wbGlobalSettings::s_Get();
    if (global)
        global->saveGameMode = 0;
    const kxString path = s_WithExtension(name, "level");
    kxHDFile file;
    kxHDFile grid; // the grid file beside it, replaced only once the level file is
    if (!m_worldManager || !file.OpenReplace(path))
    {
        kxERROR(kxERR_FAILED, "Unable to save file '%s'", path.GetText());
        return false;
    }
    const bool written = WriteHeader(file, LEVEL_KIND) && CurrentMissionFile().Write(file) &&
                         m_worldManager->SaveMission(path.GetText(), &file, m_newestVersion, false, &grid) &&
                         (!m_mainInterface || m_mainInterface->Serialize(file, m_newestVersion));
    if (!written || !file.Commit() || (grid.IsOpen() && !grid.Commit()))
    {
        kxERROR(kxERR_FAILED, "Unable to save file '%s'", path.GetText());
        return false;
    }
    m_currentFileName = path;
    return true;
}

amaMainController::ReadResult amaMainController::ReadHeader(kxStreamIO& stream, bool saveGame, FileHeader& header)
{
    kxString text;
    if (!stream.MoveText(text, MAX_HEADER_TEXT, "file kind") || !text.EqualsNoCase(KindName(saveGame)))
    {
        kxERROR(kxERR_FAILED, saveGame ? "Invalid SAVEGAME file (#1)" : "Invalid LEVEL file (#1)");
        return ReadResult::Rejected;
    }
    if (!stream.MoveText(text, MAX_HEADER_TEXT, "file version") || !text.IsNumeric())
    {
        kxERROR(kxERR_FAILED, saveGame ? "Invalid SAVEGAME file (#2)" : "Invalid LEVEL file (#2)");
        return ReadResult::Rejected;
    }
    const int32_t stored = ParseVersion(text);
    if (stored < static_cast<int32_t>(m_oldestVersion))
    {
        kxERROR(kxERR_FAILED, "Unsupported file version (%d).\nMin version supported = %d", stored,
                static_cast<int32_t>(m_oldestVersion));
        return ReadResult::Rejected;
    }
    if (stored > static_cast<int32_t>(m_newestVersion))
    {
        kxERROR(kxERR_FAILED, "Unknown file version (%d).\nMax version supported = %d", stored,
                static_cast<int32_t>(m_newestVersion));
        return ReadResult::Rejected;
    }
    const uint32_t version = static_cast<uint32_t>(stored);
    header.version = version;
    if (version >= 12 && !stream.MoveText(text, MAX_HEADER_TEXT, "game version")) // read and not used
        return ReadResult::Truncated;
    header.steps = 0;
    if (version >= 5 && !stream.Move(header.steps))
        return ReadResult::Truncated;
    if (saveGame && version >= 13)
    {
        kxDateTime saved; // read and not used
        if (!vmPageLoadGame::s_SerializeSaveHeader(stream, header.title, saved))
            return ReadResult::Truncated;
    }
    header.hasCountry = saveGame && version >= 16;
    if (header.hasCountry && !stream.MoveText(header.country, MAX_HEADER_TEXT, "country"))
        return ReadResult::Truncated;
    if (!stream.MoveText(text, MAX_HEADER_TEXT, "mission file"))
        return ReadResult::Truncated;
    header.mission = MakeRelative(text);
    // The file names its mission settings, which are read as the game's own data: only a file of the
    // data folder is taken (no absolute path elsewhere, no ".." out of it).
    if (!header.mission.IsEmpty() && !IsDataFile(header.mission))
    {
        kxERROR(kxERR_FAILED, "Mission file '%s' is not a file of the game's data: %s refused", header.mission.GetText(),
                saveGame ? "save game" : "level");
        return ReadResult::Rejected;
    }
    return ReadResult::Read;
}

void amaMainController::ApplyHeader(const FileHeader& header, const kxString& path)
{
    if (sbSimuSettings* simu = sbSimuSettings::s_Get())
        simu->saveVersion = static_cast<int32_t>(header.version);
    m_loadingStepCount = header.steps;
    amaLoadingStepCount = header.steps;
    vmPageLoading::s_SetExpectedSteps(header.steps);
    if (header.version >= 5)
        kxERROR(kxERR_TRACE, "Loading Step Count %d", static_cast<int32_t>(header.steps));
    m_currentFileName = path;
    if (header.hasCountry)
        if (sbMissionSettings* settings = sbMissionSettings::s_GetInstance())
            settings->country = header.country;
    // The campaign mission of the save game becomes the current one again (a load from the menu comes
    // after the mission was closed): a save made after the load names it as the first save did.
    m_loadedTitle = header.title;
    adtCampaignStatus* status = m_gameData ? m_gameData->GetCampaignStatus() : nullptr;
    if (status && !header.title.IsEmpty())
    {
        const kxVector<adtMissionInfo*>& missions = status->GetCampaignMissions();
        for (size_t i = 0; i < missions.size(); ++i)
            if (missions[i] && missions[i]->GetName().EqualsNoCase(header.title.GetText()))
            {
                status->SetCurrentMission(static_cast<int32_t>(i));
                break;
            }
    }
}

amaMainController::ReadResult amaMainController::ReadBody(kxStreamIO& stream, const kxString& path, bool saveGame,
                                                          const FileHeader& header, int32_t difficulty)
{
    sbMissionSettings* settings = sbMissionSettings::s_GetInstance();
    const uint32_t version = header.version;
    // From here on the world has been touched.
    if (!m_worldManager ||
        !m_worldManager->LoadMission(header.mission.GetText(), path.GetText(), &stream, version, false))
        return ReadResult::WorldFailed;
    if (saveGame && version >= 18 && !m_worldManager->Serialize(stream, version))
        return ReadResult::WorldFailed;
    if (saveGame)
    {
        uint32_t stored = static_cast<uint32_t>(settings ? settings->GetDifficulty() : 0);
        if (version >= 14)
        {
            if (!stream.Move(stored))
                return ReadResult::WorldFailed;
            if (settings)
                settings->SetDifficulty(stored > INT32_MAX ? INT32_MAX : static_cast<int32_t>(stored));
        }
    }
    else if (settings)
        settings->SetDifficulty(difficulty);
    vmPageLoading::s_ShowLoaded(); // the world is read: the loading page's last frame shows its bar full
    // The game interface comes in only now, for its own block: a file whose world part fails leaves
    // the menu standing instead of building the game interface and the menu again.
    ChangeGameStep(amaGAMESTEP_GAME);
    if (m_mainInterface && !m_mainInterface->Serialize(stream, m_newestVersion))
        return ReadResult::WorldFailed;
    InitMission(saveGame);
    if (!saveGame)
        return ReadResult::Read;

    if (version >= 17)
    {
        float wounds = 0.0f;
        float damage = 0.0f;
        float simulated = 0.0f;
        float real = 0.0f;
        if (!stream.Move(wounds) || !stream.Move(damage) || !stream.Move(simulated) ||
            !stream.Move(real))
            return ReadResult::WorldFailed;
        if (sacDamageTotals* totals = GetDamageTotals())
            *totals = sacDamageTotals{wounds, damage};
        if (m_scheduler)
            m_scheduler->SetTotalTimes(real, simulated);
    }
    if (m_scriptManager && !m_scriptManager->Serialize(stream, m_newestVersion))
        return ReadResult::WorldFailed;
    // The mission scripts in step with the restored mission time (the mission's time limit with them).
    if (version >= 17 && m_scriptManager && m_scheduler)
        m_scriptManager->ResumeMissionScripts(m_scheduler->GetSimulatedTime(), m_scheduler->GetStep());
    return ReadResult::Read;
}

bool amaMainController::LoadFile(const char* name, bool saveGame, int32_t difficulty)
{
    const kxString path = s_WithExtension(name, saveGame ? "sav" : "level");
    // Everything up to the mission file is read before the running game is touched: a file that
    // cannot be opened, is refused or ends before the world part leaves the game as it was.
    kxHDFile file;
    if (!file.OpenFile(path, kxString("rb")))
    {
        kxERROR(kxERR_FAILED, "Unable to load file '%s'", path.GetText());
        return false;
    }
    FileHeader header;
    ReadResult result = ReadHeader(file, saveGame, header);
    if (result != ReadResult::Read)
    {
        file.Close();
        if (result == ReadResult::Truncated)
            kxERROR(kxERR_FAILED, "Unexpected end of file '%s'", path.GetText());
        return false;
    }

    if (wbGlobalSettings* global = wbGlobalSettings::s_Get())
        global->saveGameMode = saveGame ? 1 : 0;
    // The load runs behind the loading page. The menu's pages ask for it with their load; a load from
    // the command line starts on another page, which the game's start would replace by the home page
    // (which ends the network mode and takes the country of the settings, not the file's).
    if (const vwStateManager* states = m_mainInterface ? m_mainInterface->GetStateManager() : nullptr)
        if (m_mainInterface->GetMode() == vwMainInterface::MODE_MENU &&
            !(states->GetState() == vbaSTATE_GENERIC_PAGE && states->GetPage().EqualsNoCase("PAGE_LOADING")))
            SetViewState(m_mainInterface, vbaSTATE_GENERIC_PAGE, "PAGE_LOADING");
    m_loadedFromSave = saveGame;
    vmPageLoading::s_StartLoadingThread();
    ApplyHeader(header, path);
    wbTakeLayoutRefusal(); // a mark left by another reader is not this file's
    result = ReadBody(file, path, saveGame, header, difficulty);
    file.Close();
    if (result == ReadResult::Read)
    {
        // A saved game goes on to play, which fades it in from black: the screen is held black until
        // that fade begins, so that no frame drawn before it shows the level at full brightness.
        if (saveGame)
            if (dwDisplayManager* display = m_worldManager ? m_worldManager->GetDisplayManager() : nullptr)
                display->FadeOut(0.0f, true);
        FinishLoad(!saveGame);
        return true;
    }
    // The world part had begun: what was read of it goes, and the game returns to the menu. A block
    // that refused its layout has said so ("Incompatible file version"): the file did not end.
    if (!wbTakeLayoutRefusal())
        kxERROR(kxERR_FAILED, "Unexpected end of file '%s'", path.GetText());
    AbortLoad(true);
    return false;
}

bool amaMainController::LoadSaveGame(const char* name)
{
    return LoadFile(name, true, 0);
}

bool amaMainController::LoadLevel(const char* name, int32_t difficulty)
{
    return LoadFile(name, false, difficulty);
}

void amaMainController::FinishLoad(bool level)
{
    vmPageLoading::s_TerminateLoadingThread();
    if (vbaInterfaceEventStack* events = EventStack())
        events->PushLevelLoaded();
    if (level)
        if (wpPropertySetDatabase* sets = wpPropertySetDatabase::s_Get())
            sets->ReleaseAll();
    proBase::s_NewFrame();
    proBase::s_Disable();
}

void amaMainController::AbortLoad(bool worldTouched)
{
    vmPageLoading::s_TerminateLoadingThread();
    if (worldTouched && m_worldManager)
    {
        // What was read of the level goes; the world holds the empty mission again.
        m_worldManager->LoadEmptyMission();
        ApplyMissionSettings();
    }
    m_currentFileName = "";
    m_loadedFromSave = false;
    proBase::s_NewFrame();
    proBase::s_Disable();
    // A load that failed before the game interface came in still shows its loading page: the menu's
    // first page replaces it, as after a load that had reached the game interface.
    const bool onLoadingPage = m_mainInterface && m_mainInterface->GetMode() == vwMainInterface::MODE_MENU;
    ChangeGameStep(amaGAMESTEP_RESET);
    ChangeGameStep(amaGAMESTEP_MENU);
    if (onLoadingPage)
        SetViewState(m_mainInterface, vbaSTATE_GENERIC_PAGE, IsNetworkGame() ? "PAGE_NETWORK_LOBBY" : "PAGE_HOME");
}
