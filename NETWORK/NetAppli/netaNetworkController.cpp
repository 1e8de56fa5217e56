/*
 * Connects the network session to the running game: it owns the session, simulation and chat
 * managers and turns the session's start signal into a level load. Init installs static callbacks
 * that find the controller through s_instance, and Shutdown removes them. When a game starts,
 * OnStartGame resets the game state and stores a load event, which a later Update hands to the
 * interface's event stack. Update then advances the session and, in session state 2, the
 * simulation frames. Both Update and s_Pump leave the session alone while netaNetworkGameFlag is
 * 0.
 */
#include "NETWORK/NetAppli/netaNetworkController.h"

#include "APPLI/AppliData/adtCampaignStatus.h"
#include "APPLI/AppliData/adtGameData.h"
#include "APPLI/AppliData/adtMissionInfo.h"
#include "APPLI/AppliScript/ascScriptManager.h"
#include "APPLI/AppliWorld/awdGameCommandsManager.h"
#include "APPLI/AppliWorld/awdWorldManager.h"
#include "DISPLAY/DisplayLevel/dlLevelManager.h"
#include "DISPLAY/DisplayWorld/dwDisplayManager.h"
#include "KXLIB/Core/kxError.h"
#include "NETWORK/NetAppli/netaUtils.h"
#include "NETWORK/NetGame/netbConnection.h"
#include "NETWORK/NetGame/netgGame.h"
#include "NETWORK/NetGame/netgGameType.h"
#include "NETWORK/NetGame/netgSessionManager.h"
#include "NETWORK/NetGame/netgSimManager.h"
#include "SIMU/SimuActor/sacActorManager.h"
#include "SIMU/SimuBase/sbSimuSettings.h"
#include "SIMU/SimuFire/sfiFireManager.h"
#include "SIMU/SimuWorld/swSimuManager.h"
#include "VIEW/ViewBase/vbaEStateType.h"
#include "VIEW/ViewBase/vbaInterfaceEventStack.h"
#include "VIEW/ViewBase/vbaServices.h"
#include "VIEW/ViewPanel/vpPanelChat.h"

uint8_t netaNetworkGameFlag = 0;

namespace
{
// Null until the services exist and hold a world, so each caller tests the result.
awdWorldManager* World()
{
    vbaServices* services = vbaServices::s_GetInstance();
    return services ? services->GetWorldManager() : nullptr;
}

// The chat panel's typed lines go to the session through the controller's chat manager.
void SendChat(const kxWString& text)
{
    // Looked up for each line rather than kept, so text sent without a controller or chat manager
    // is dropped.
    netaNetworkController* controller = netaNetworkController::s_Get();
    if (netgChatManager* chat = controller ? controller->GetChatManager() : nullptr)
        chat->SendChat(text);
}

// The lockstep dump: the actors' blocks, then the fire's.
void WriteDump(kxStreamIO& out, void*)
{
    // Without a simulation nothing is written; a missing manager only leaves out its own block.
    awdWorldManager* world = World();
    swSimuManager* simu = world ? world->GetSimuManager() : nullptr;
    if (!simu)
        return;
    if (sacActorManager* actors = simu->GetActorManager())
        actors->WriteSyncDump(out);
    if (sfiFireManager* fire = simu->GetFireManager())
        fire->WriteSyncDump(out);
}

bool RunLevelFunction(const char* name)
{
    ascScriptManager* scripts = ascScriptManager::s_Get();
    // False when there is no script manager; otherwise tells whether RunDelayed accepted the call.
    return scripts && scripts->RunDelayed(kxString(name), 0.0f, nullptr, nullptr, nullptr, 0);
}
} // namespace

netaNetworkController::~netaNetworkController()
{
    // Also correct after an explicit Shutdown, as the manager pointers are then null and deleting
    // null does nothing.
    Shutdown();
}

void netaNetworkController::Init(cglScheduler* scheduler, vwMainInterface* mainInterface)
{
    m_scheduler = scheduler;
    m_mainInterface = mainInterface;
    // Set before the callbacks are installed, since s_OnStartGame reaches the object through it.
    s_instance = this;
    if (vbaServices* services = vbaServices::s_GetInstance())
        services->SetNetworkController(this);
    netbConnection::s_SetStartGameCallback(&s_OnStartGame);
    netbConnection::s_SetLoadingCallback(&s_OnLoading);
    netbConnection::s_SetErrorCallback(&netaReportConnectionError);
    netgSessionManager::s_SetScriptRunner(&RunLevelFunction);

    kxERROR(kxERR_TRACE, "  Net - Utils");
    netaUtilsInit(mainInterface, this);
    // Each manager is made only when absent, so a repeated Init keeps the existing ones and just
    // installs the callbacks again.
    if (!m_sessionManager)
    {
        kxERROR(kxERR_TRACE, "  Net - Session Manager");
        m_sessionManager = new netgSessionManager;
        m_sessionManager->ReadOptions();
    }
    if (!m_simManager)
    {
        kxERROR(kxERR_TRACE, "  Net - Sim Manager");
        m_simManager = new netgSimManager;
        awdWorldManager* world = World();
        // Runs only when the manager is created, so the world should exist by the first Init;
        // without it, null is passed for the commands manager.
        m_simManager->Init(world ? world->GetGameCommandsManager() : nullptr);
        m_simManager->SetDumpWriter(&WriteDump, nullptr);
    }
    if (!m_chatManager)
    {
        kxERROR(kxERR_TRACE, "  Net - Chat Manager");
        m_chatManager = new netgChatManager;
    }
    vpPanelChat::s_SetSender(&SendChat);
}

void netaNetworkController::Update(const cglSFrameInfo* frame)
{
    ++m_updates;
    if (!netaNetworkGameFlag)
        return;
    // Comes before the session update, so an event stored during that update waits for the next
    // call.
    if (m_eventPending && m_pendingEvent)
    {
        vbaServices* services = vbaServices::s_GetInstance();
        // The stack takes over the event it is given; without a stack the event is deleted here.
        // The pointer is cleared either way, so Shutdown cannot delete it again.
        if (services && services->GetEventStack())
            services->GetEventStack()->Push(m_pendingEvent);
        else
            delete m_pendingEvent;
        m_pendingEvent = nullptr;
        m_eventPending = false;
    }
    if (!m_sessionManager)
        return;
    m_sessionManager->Update(frame);
    // The state is read after the session update, so a change to 2 made there steps the simulation
    // in the same call.
    if (m_sessionManager->GetSessionState() == 2 && m_simManager)
        m_simManager->FrameStep(frame);
}

void netaNetworkController::s_Pump()
{
    ++s_pumps;
    // Ticks the session only: no pending event is delivered and no simulation frame is stepped.
    if (netaNetworkGameFlag && s_instance && s_instance->m_sessionManager)
        s_instance->m_sessionManager->Tick();
}

void netaNetworkController::Shutdown()
{
    // Cleared first, so a pump during the teardown no longer reaches the session manager.
    netaNetworkGameFlag = 0;
    netaUtilsShutdown();
    delete m_sessionManager;
    m_sessionManager = nullptr;
    if (m_simManager)
        m_simManager->Shutdown();
    delete m_simManager;
    m_simManager = nullptr;
    // The chat panel loses its sender before the chat manager behind it is deleted.
    vpPanelChat::s_SetSender(nullptr);
    delete m_chatManager;
    m_chatManager = nullptr;
    // A load event that no Update has handed over still belongs to the controller.
    delete m_pendingEvent;
    m_pendingEvent = nullptr;
    m_eventPending = false;
    // These callbacks are shared by all controllers, so only the current instance removes them;
    // destroying an older one leaves a newer one connected.
    if (s_instance == this)
    {
        s_instance = nullptr;
        netbConnection::s_SetStartGameCallback(nullptr);
        netbConnection::s_SetLoadingCallback(nullptr);
        netbConnection::s_SetErrorCallback(nullptr);
        netgSessionManager::s_SetScriptRunner(nullptr);
    }
}

void netaNetworkController::s_SetNetworkGame(bool on)
{
    // The mode is held in the flag, the settings and the simulation manager; changing it here
    // keeps them in step. Whichever of the last two is absent is skipped and does not get the
    // value later.
    netaNetworkGameFlag = on ? 1 : 0;
    if (sbSimuSettings* settings = sbSimuSettings::s_Get())
        settings->networkGame = on;
    if (s_instance && s_instance->m_simManager)
        s_instance->m_simManager->SetNetworkMode(on);
}

void netaNetworkController::s_OnLoading(bool loading)
{
    if (awdWorldManager* world = World())
        world->SetPause(loading);
}

void netaNetworkController::s_OnStartGame()
{
    if (s_instance)
        s_instance->OnStartGame();
}

void netaNetworkController::OnStartGame()
{
    if (m_simManager)
        m_simManager->ResetFrames();
    if (m_sessionManager)
        m_sessionManager->ResetEndTimer();
    awdWorldManager* world = World();
    swSimuManager* simu = world ? world->GetSimuManager() : nullptr;
    if (simu && simu->GetFireManager())
        simu->GetFireManager()->Reset();
    dwDisplayManager* display = world ? world->GetDisplayManager() : nullptr;
    if (display && display->GetLevelManager())
        display->GetLevelManager()->GetBurnManager()->ResetAll();
    // The world stays paused while the level is prepared; s_OnLoading(false) lifts the pause.
    if (world)
        world->SetPause(true);
    if (sbSimuSettings* settings = sbSimuSettings::s_Get())
    {
        settings->runMode = 0;
        settings->localPlayer = m_sessionManager ? m_sessionManager->GetLocalClientIndex() : -1;
    }
    // The host's slot commands any unit: it runs the mission scripts.
    if (world && world->GetGameCommandsManager())
        world->GetGameCommandsManager()->SetScriptHostSlot(0);

    // The resets above need no session settings; choosing and loading a mission does.
    const netgSessionSettings* session = m_sessionManager ? m_sessionManager->GetSessionSettings() : nullptr;
    if (!session)
        return;
    if (sbSimuSettings* settings = sbSimuSettings::s_Get())
        settings->perPlayerStations = session->gameMode == 1; // cooperative: stations belong to players
    adtGameData* data = adtGameData::s_Get();
    adtCampaignStatus* status = data ? data->GetCampaignStatus() : nullptr;
    adtMissionInfo* mission = nullptr;
    int32_t index = -1;
    // Mode 0 indexes the campaign list and mode 1 the cooperative list. The index must lie inside
    // its list: with 5 missions, 0 to 4 pass and 5 does not. Any other mode or index leaves
    // mission null.
    if (status && session->gameMode == 0 && session->campaignMission >= 0 &&
        session->campaignMission < static_cast<int32_t>(status->GetCampaignMissions().size()))
        index = session->campaignMission, mission = status->GetCampaignMissions()[index];
    else if (status && session->gameMode == 1 && session->cooperativeMission >= 0 &&
             session->cooperativeMission < static_cast<int32_t>(status->GetCoopMissions().size()))
        index = session->cooperativeMission, mission = status->GetCoopMissions()[index];
    // A mission without a file name is refused like a missing one: the session is told the player
    // is not ready, returns to state 0, and no load event is stored.
    if (!mission || mission->GetMissionFile().GetLength() == 0)
    {
        if (m_sessionManager)
        {
            m_sessionManager->SendReadyToStartGame(false);
            m_sessionManager->SetSessionState(0);
        }
        return;
    }
    // status needs no test here, since mission can only have come from it.
    status->SetCurrentMission(index);
    vbaServices* services = vbaServices::s_GetInstance();
    vbaInterfaceEventStack* events = services ? services->GetEventStack() : nullptr;
    // The loading page is requested now and the load itself left to Update, so the page change
    // enters the stack first.
    if (events)
        events->PushChangeState(vbaSTATE_GENERIC_PAGE, "PAGE_LOADING", 0);
    // A second start before the next Update replaces the waiting event, so only the latest mission
    // is loaded.
    delete m_pendingEvent;
    m_pendingEvent = new vbaInterfaceEvent(vbaEVENT_LOAD, index);
    m_pendingEvent->SetText(mission->GetMissionFile().GetText());
    m_pendingEvent->SetArgument(session->difficulty);
    m_eventPending = true;
    // In state 1 Update keeps the session running but steps no simulation frames.
    if (m_sessionManager)
        m_sessionManager->SetSessionState(1);
}
