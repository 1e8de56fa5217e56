#include "APPLI/AppliWorld/awdWorldManager.h"
#include "VIEW/View3D/v3CursorManager.h"
#include "VIEW/View3D/v3CursorGrab.h"
#include "VIEW/View3D/v3CursorPlay.h"

#include "APPLI/AppliEntity/aenEntity.h"
#include "APPLI/AppliEntity/aenEntityManager.h"
#include "APPLI/AppliGame/agGameManager.h"
#include "APPLI/AppliWorld/awdCommandCreateHotPointLink.h"
#include "APPLI/AppliWorld/awdCommandDeleteHotPointLink.h"
#include "APPLI/AppliWorld/awdCommandMoveEntity.h"
#include "APPLI/AppliWorld/awdGameCommandsManager.h"
#include "CORE/CoreConsole/ccConsole.h"
#include "CORE/CoreGameLoop/cglGameClock.h"
#include "CORE/CoreGameLoop/cglScheduler.h"
#include "DISPLAY/DisplayWorld/dwCursorManager.h"
#include "DISPLAY/DisplayWorld/dwCursorSelection.h"
#include "DISPLAY/DisplayWorld/dwDisplayManager.h"
#include "IA/IAWorld/iawIAManager.h"
#include "KXLIB/Core/kxError.h"
#include "KXLIB/Core/kxHDFile.h"
#include "KXLIB/Core/kxPakRegistry.h"
#include "KXLIB/Core/kxPath.h"
#include "KXLIB/Core/kxStreamIO.h"
#include "KXLIB/Core/kxVString.h"
#include "KXLIB/Core/proBase.h"
#include "KXLIB/Core/proScope.h"
#include "KXLIB/Graph3D/LowLevel/mgEngineDx.h"
#include "KXLIB/Graph3D/LowLevel/mgTextureCtrl.h"
#include "KXLIB/SceneObject/sgINode.h"
#include "KXLIB/Video/mvVideoEngine.h"
#include "NETWORK/NetGame/netgNetworkManager.h"
#include "SIMU/SimuActor/sacActorManager.h"
#include "SIMU/SimuBase/sbGridManager.h"
#include "SIMU/SimuBase/sbMissionSettings.h"
#include "SIMU/SimuBase/sbSectorManager.h"
#include "SIMU/SimuBase/sbCommandRights.h"
#include "SIMU/SimuBase/sbSimuEvents.h"
#include "SIMU/SimuBase/sbSimuSettings.h"
#include "SIMU/SimuFire/sfiFireManager.h"
#include "SIMU/SimuPath/spPathManager.h"
#include "SIMU/SimuPath/spSectorRouteCalculator.h"
#include "SIMU/SimuWorld/swCampaignManager.h"
#include "SIMU/SimuWorld/swFireStation.h"
#include "SIMU/SimuWorld/swFireStationManager.h"
#include "SIMU/SimuWorld/swMission.h"
#include "SIMU/SimuWorld/swSimuManager.h"
#include "APPLI/AppliWorld/awdSoundLink.h"
#include "KXLIB/Sound/msSoundEngine.h"
#include "SOUND/SoundWorld/snwSoundManager.h"
#include "WORLD/WorldBase/wbEventStack.h"
#include "WORLD/WorldBase/wbGlobalSettings.h"
#include "WORLD/WorldBase/wbTag.h"
#include "WORLD/WorldBase/wbUIDController.h"
#include "WORLD/WorldBase/wpProperty.h"
#include "WORLD/WorldEntity/weConfigINI.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
// Unique-id groups of the level and mission layers and of the characters.
constexpr int32_t UID_GROUP_CHARACTERS = 1;
constexpr int32_t UID_GROUP_LEVEL = 2;

std::string Lower(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// Sets the entity as user data of every mesh node below node (the node itself is done by the caller).
void MarkMeshes(sgINode* node, uintptr_t entity)
{
    const int32_t count = node->GetChildCount();
    for (int32_t i = 0; i < count; ++i)
    {
        sgINode* child = node->GetChild(i);
        if (!child)
            continue;
        if (child->GetClassId() == sgCLASS_MESH)
            child->SetUserData(entity);
        MarkMeshes(child, entity);
    }
}
} // namespace

awdWorldManager::awdWorldManager()
{
    SetName("WorldManager");
    wpPropertySet* props = GetPropertySet();
    // Kept, so that level and mission sets, the console and the observers reach them.
    constexpr uint8_t kept = wpFLAG_KEPT;
    props->DeclareString("LEVEL", "Mission", &m_mission, kept, "");
    props->DeclareU32("SIM", "SimFramesPerSecond", &m_simFramesPerSecond, kept, "");
    props->DeclareU32("SIM", "MaxSimUpdates", &m_maxSimUpdates, kept, "");
    // The UID counters are bound to the groups of the controller that exists now (none: not declared).
    if (wbUIDController* uids = wbUIDController::s_Get())
    {
        static const char* const names[4][2] = {{"Frwk_CurrentUID", "Frwk_Nb_UID"},
                                                {"Band_CurrentUID", "Band_Nb_UID"},
                                                {"House_CurrentUID", "House_Nb_UID"},
                                                {"Show_CurrentUID", "Show_Nb_UID"}};
        for (int32_t g = 0; g < 4; ++g)
            if (wbUIDGroup* group = uids->GetGroup(g))
            {
                props->DeclareU32("UID", names[g][0], &group->currentUID, kept, "");
                props->DeclareU32("UID", names[g][1], &group->enteredCount, kept, "");
            }
    }
    props->DeclareF32(" CursorPlay", "FilterMaxDeltaTime", &s_cursorFilterMaxDeltaTime, kept, "");
    props->DeclareS32(" CursorPlay", "FilterMaxDeltaPos", &s_cursorFilterMaxDeltaPos, kept, "");
    props->AddObserver("SIM", "SimFramesPerSecond", &s_OnSimPropertyChanged, this);
    props->AddObserver("SIM", "MaxSimUpdates", &s_OnSimPropertyChanged, this);
    // Set directly: the scheduler is timed when Init hands it over.
    m_simFramesPerSecond = DEFAULT_SIM_FPS;
    m_maxSimUpdates = DEFAULT_MAX_SIM_UPDATES;
}

float& awdWorldManager::s_cursorFilterMaxDeltaTime = v3CursorPlay::s_filterMaxDeltaTime;
int32_t& awdWorldManager::s_cursorFilterMaxDeltaPos = v3CursorPlay::s_filterMaxDeltaPos;

void awdWorldManager::s_FillCursorContext(awdWorldManager* world, v3CursorContext& out)
{
    out.world = world;
    if (!world)
        return;
    out.simu = world->m_simu;
    out.display = world->m_display;
    out.orders = world->m_commands;
    out.clock = world->m_scheduler ? world->m_scheduler->GetGameClock() : nullptr;
}

// The grab cursor's editor commands, on the world's entity and fire managers.
namespace
{
sfiFireManager* FireOf(awdWorldManager* world)
{
    swSimuManager* simu = world ? world->GetSimuManager() : nullptr;
    return simu ? simu->GetFireManager() : nullptr;
}

ccmCommand* MakeMoveEntity(awdWorldManager* world, uint32_t uid, const sbSPosition& from, const sbSPosition& to)
{
    if (!world || !world->GetEntityManager())
        return nullptr;
    return new awdCommandMoveEntity(uid, world->GetEntityManager(), from, to);
}

ccmCommand* MakeCreateLink(awdWorldManager* world, uint32_t first, uint32_t second, int32_t kind, int32_t direction)
{
    if (!world || !world->GetEntityManager() || !FireOf(world))
        return nullptr;
    return new awdCommandCreateHotPointLink(first, world->GetEntityManager(), second, kind, direction, FireOf(world));
}

ccmCommand* MakeDeleteLink(awdWorldManager* world, uint32_t first, uint32_t second)
{
    if (!world || !world->GetEntityManager() || !FireOf(world))
        return nullptr;
    auto* command = new awdCommandDeleteHotPointLink(first, world->GetEntityManager(), second, FireOf(world));
    if (command->IsValid())
        return command;
    delete command; // the points are not linked: nothing to undo either
    return nullptr;
}
} // namespace

awdWorldManager::~awdWorldManager()
{
    Release();
}

// ---------------------------------------------------------------------------------------------------
// Creation, wiring and release
// ---------------------------------------------------------------------------------------------------

void awdWorldManager::Init(cglScheduler* scheduler, void* simulationArgument, uint32_t highestVersion,
                           uint32_t lowestVersion)
{
    if (m_initialised)
        return;
    m_highestVersion = highestVersion;
    m_lowestVersion = lowestVersion;
    // The cursors reach the world through this manager's context.
    v3CursorManager::s_SetContextResolver(&s_FillCursorContext);
    v3EditorCommands commands;
    commands.moveEntity = &MakeMoveEntity;
    commands.createLink = &MakeCreateLink;
    commands.deleteLink = &MakeDeleteLink;
    v3CursorGrab::s_SetEditorCommands(commands);
    v3CursorPlay::s_SetPickingTraceQuery(&aenEntityManager::s_GetPickingTrace);
    wmBaseManager::Create();
    m_scheduler = scheduler;

    m_entityManager = aenEntityManager::s_Create(&m_hub, GetPropertySet());
    m_gameManager = new agGameManager;
    m_simu = new swSimuManager;
    m_hub.AddManager(m_simu);
    m_hub.SetSimuManager(m_simu);
    m_ia = new iawIAManager;
    m_hub.AddManager(m_ia);
    m_display = new dwDisplayManager;
    m_hub.AddManager(m_display);
    m_hub.SetDisplayManager(m_display);
    awdInstallSoundLink();
    awdInstallWidgetSounds(true);
    m_sound = new snwSoundManager;
    m_hub.AddManager(m_sound);
    m_hub.SetSoundManager(m_sound);
    m_sound->Init(m_simu);
    m_network = new netgNetworkManager;
    m_hub.AddManager(m_network);
    m_hub.SetNetworkManager(m_network);
    m_commands = new awdGameCommandsManager;
    m_video = new mvVideoEngine;

    if (m_entityManager)
        m_entityManager->Create();
    m_gameManager->Init(&m_hub, m_entityManager);
    m_simu->Init(m_entityManager, simulationArgument);
    if (m_entityManager)
    {
        m_entityManager->SetHiddenEntities(&m_simu->GetHiddenEntities());
        // The temporary states (moved out of the world, shown again) that the entity manager ends.
        if (sacActorManager* actors = m_simu->GetActorManager())
            m_entityManager->SetActiveEntityList(&actors->GetActiveEntityList());
    }
    m_ia->Init(m_entityManager, m_simu);
    m_display->Build(m_simu, m_sound);
    m_network->Create();
    m_commands->SetAirSupport(&s_AirSupportCall, &s_AirSupportOwner, this);
    // Other players' selections show through the display's selection cursor; the local player's
    // reach them through the game commands.
    if (const dwCursorManager* cursors = m_display->GetCursorManager())
        m_commands->SetSelectionDisplay(cursors->GetSelectionCursor());
    dwCursorSelection::s_SetMirrorSender(&s_MirrorSelection, this);
    RegisterConsoleCommands(this);
    m_initialised = true;
    ApplyStep();
}

void awdWorldManager::Release()
{
    if (!m_initialised)
        return;
    m_initialised = false;
    // The console keeps the commands: they must no longer reach this manager.
    if (kxInstruction* table = kxInstruction::s_GetInstance())
    {
        const kxInstructionDesc* computeS = table->Find(kxString("ComputeS"));
        if (computeS && computeS->userData == this)
            RegisterConsoleCommands(nullptr);
    }
    if (m_entityManager)
        if (aenEntity* settings = m_entityManager->FindEntityByName(kxString("settings")))
            m_entityManager->DeleteEntity(settings);
    // A level still standing is torn down first, while the simulation's hidden set still tells the
    // entity manager which entities it holds hidden: deleting the simulation first would leak them.
    ReleaseLevel(0);
    dwCursorSelection::s_SetMirrorSender(nullptr, nullptr);
    if (m_commands)
        m_commands->SetSelectionDisplay(nullptr);
    // The movies still standing drop their sound before the sound engine closes its driver.
    if (m_video)
        m_video->Init(false, nullptr);
    awdInstallWidgetSounds(false);

    wmBaseManager::Release();
    // The simulation's release deletes the actor manager and its active-entity list.
    if (m_entityManager)
        m_entityManager->SetActiveEntityList(nullptr);
    m_hub.Release();
    if (m_entityManager)
        m_entityManager->Release();
    m_gameManager->Release();

    delete m_video;
    m_video = nullptr;
    // Each manager leaves the hub, then goes.
    auto drop = [this](auto*& manager) {
        m_hub.RemoveManager(manager);
        delete manager;
        manager = nullptr;
    };
    drop(m_network);
    drop(m_sound);
    drop(m_display);
    drop(m_ia);
    m_hub.RemoveManager(m_simu);
    if (m_entityManager)
        m_entityManager->SetHiddenEntities(nullptr);
    delete m_simu;
    m_simu = nullptr;

    delete m_gameManager;
    m_gameManager = nullptr;
    aenEntityManager::s_Destroy();
    m_entityManager = nullptr;
    delete m_commands;
    m_commands = nullptr;
    m_levelCreated = false;
}

bool awdWorldManager::Start()
{
    wmBaseManager::Start();
    const bool entities = m_entityManager ? m_entityManager->Start() : true;
    const bool managers = m_hub.Start();
    // Movies play sound when the sound is on, through the sound engine's driver.
    if (m_video)
    {
        const wbGlobalSettings* settings = wbGlobalSettings::s_Get();
        msSoundEngine* engine = m_sound && m_sound->HasSoundEngine() ? m_sound->GetEngine() : nullptr;
        m_video->Init(settings && settings->GetBool("sndUseSound"), engine ? engine->GetDriver() : nullptr);
    }
    return entities && managers;
}

void awdWorldManager::Update()
{
    m_hub.Update();
}

void awdWorldManager::UpdateStep(const cglSFrameInfo* step)
{
    proScope scope("awdWorldManager::UpdateStep");
    if (m_entityManager)
        m_entityManager->ProcessEvents();
    if (m_gameManager)
        m_gameManager->UpdateStep(step);
}

swFireStationManager* awdWorldManager::GetFireStationManager() const
{
    if (!m_simu || !m_simu->GetCampaignManager())
        return nullptr;
    swMission* mission = m_simu->GetCampaignManager()->GetMission();
    return mission ? mission->GetFireStationManager() : nullptr;
}

sbGridManager* awdWorldManager::GetGridManager() const
{
    return m_simu ? m_simu->GetCellManager() : nullptr;
}

void awdWorldManager::s_MirrorSelection(uint32_t uid, int32_t player, int32_t operation, void* context)
{
    auto* self = static_cast<awdWorldManager*>(context);
    if (self && self->m_commands)
        self->m_commands->MirrorSelection(uid, static_cast<uint32_t>(player), static_cast<uint32_t>(operation));
}

void awdWorldManager::s_AirSupportCall(const mmPnt3<float>& point, void* context)
{
    auto* self = static_cast<awdWorldManager*>(context);
    if (swFireStationManager* stations = self->GetFireStationManager())
        stations->PerformAirSupport(point);
}

bool awdWorldManager::s_AirSupportOwner(int32_t slot, void* context)
{
    auto* self = static_cast<awdWorldManager*>(context);
    swFireStationManager* stations = self->GetFireStationManager();
    if (!stations)
        return false;
    for (swFireStation* station : stations->GetReinforcements())
        if (station && station->IsAirSupport() && sbMayCommand(station->GetOwner(), slot))
            return true;
    return false;
}

// ---------------------------------------------------------------------------------------------------
// Console commands
// ---------------------------------------------------------------------------------------------------

void awdWorldManager::RegisterConsoleCommands(void* context)
{
    if (!kxInstruction::s_GetInstance())
        return; // no console table in this run (tools and tests without a console)
    // The table keeps pointers into the records (their help texts): they live as long as the program.
    static kxInstructionDeclWithData computeS = {"ComputeS", &s_ComputeS, 0, 0, nullptr, "ComputeS [none]"};
    static kxInstructionDeclWithData refreshNeighbors = {"RefreshAllNeighbors", &s_RefreshAllNeighbors, 0, 0,
                                                         nullptr, "RefreshAllNeighbors [none]"};
    static kxInstructionDeclWithData computeP = {"ComputeP", &s_ComputeP, 0, -1, nullptr,
                                                 "ComputePathDebug [xStart yStart xDst yDst]"};
    static kxInstructionDeclWithData computeVH = {"ComputeVH", &s_ComputeVH, 0, 1, nullptr,
                                                  "ComputeVH [all | 1 | 2 ]"};
    // The two SIM properties as console variables (help text: their own name), so that a console
    // line or a start-up file retimes the simulation.
    static kxInstructionDeclWithData simRate = {"SIM.SimFramesPerSecond", &s_SetSimProperty, 1, 1, nullptr,
                                                "SIM.SimFramesPerSecond"};
    static kxInstructionDeclWithData simUpdates = {"SIM.MaxSimUpdates", &s_SetSimProperty, 1, 1, nullptr,
                                                   "SIM.MaxSimUpdates"};
    computeS.userData = context;
    refreshNeighbors.userData = context;
    computeP.userData = context;
    computeVH.userData = context;
    simRate.userData = context;
    simUpdates.userData = context;
    ccConsole::RegisterCommand(computeS);
    ccConsole::RegisterCommand(refreshNeighbors);
    ccConsole::RegisterCommand(computeP);
    ccConsole::RegisterCommand(computeVH);
    ccConsole::RegisterCommand(simRate);
    ccConsole::RegisterCommand(simUpdates);
}

void awdWorldManager::s_SetSimProperty(const kxVString& words, void* user)
{
    auto* self = static_cast<awdWorldManager*>(user);
    if (!self || words.size() < 2)
        return; // the world manager is gone, or the console refused the count already
    const char* name = words[0].GetText();
    const char* dot = std::strchr(name, '.');
    wpProperty* property = nullptr;
    if (!dot || !self->GetPropertySet()->FindProperty(&property, "SIM", dot + 1))
        return;
    // The observer stores the value and retimes the scheduler; a text that is no number changes nothing.
    if (!words[1].IsNumeric() || !property->FromString(&words[1]))
        kxERROR(kxERR_FAILED, "Invalid value '%s' for %s", words[1].GetText(), name);
}

void awdWorldManager::s_ComputeS(const kxVString&, void* user)
{
    auto* self = static_cast<awdWorldManager*>(user);
    if (!self)
        return; // the world manager is gone
    if (sbGridManager* grid = self->GetGridManager())
        grid->ComputeCellHeights(sbGridManager::s_GetLevelScene(), nullptr);
}

void awdWorldManager::s_RefreshAllNeighbors(const kxVString&, void* user)
{
    auto* self = static_cast<awdWorldManager*>(user);
    sfiFireManager* fire = self && self->m_simu ? self->m_simu->GetFireManager() : nullptr;
    if (!fire)
        return; // the world manager is gone
    fire->RebuildHotPointNeighbours();
    fire->RebuildSmokePointNeighbours();
}

void awdWorldManager::s_ComputeVH(const kxVString& words, void* user)
{
    auto* self = static_cast<awdWorldManager*>(user);
    sbGridManager* grid = self ? self->GetGridManager() : nullptr;
    if (!grid || words.size() < 2)
        return; // no world or no level grid, or no layer named
    // "all" marks the cells next to a closed passage grown by two rings, "1" the cells themselves,
    // "2" one ring; any other word does nothing.
    const kxString& which = words[1];
    int32_t rings = 0;
    if (which.EqualsNoCase("all"))
        rings = 3;
    else if (which.EqualsNoCase("1"))
        rings = 1;
    else if (which.EqualsNoCase("2"))
        rings = 2;
    if (rings != 0)
        grid->GetSectorManager().ComputeVH(rings);
}

void awdWorldManager::s_ComputeP(const kxVString& words, void*)
{
    // A debugging entry: the four cell coordinates are parsed and nothing else happens.
    if (words.size() < 5)
        return;
    for (size_t i = 1; i <= 4; ++i)
        (void)std::atoi(words[i].GetText());
}

// ---------------------------------------------------------------------------------------------------
// Scheduler and game clock
// ---------------------------------------------------------------------------------------------------

bool awdWorldManager::s_OnSimPropertyChanged(const kxString*, const kxString* name, const void* proposed,
                                             void* user)
{
    auto* self = static_cast<awdWorldManager*>(user);
    const uint32_t value = *static_cast<const uint32_t*>(proposed);
    if (name && name->EqualsNoCase("SimFramesPerSecond"))
        self->m_simFramesPerSecond = value;
    else if (name && name->EqualsNoCase("MaxSimUpdates"))
        self->m_maxSimUpdates = value;
    self->ApplyStep();
    return true;
}

void awdWorldManager::ApplyStep()
{
    // A rate of 0 would give an infinite step: the scheduler keeps its step then.
    if (!m_scheduler || m_simFramesPerSecond == 0)
        return;
    m_scheduler->SetStep(1.0f / static_cast<float>(m_simFramesPerSecond), static_cast<int32_t>(m_maxSimUpdates));
}

void awdWorldManager::SetPause(bool pause)
{
    if (!m_scheduler)
        return;
    if (pause)
        m_scheduler->GetGameClock()->Pause();
    else
        m_scheduler->GetGameClock()->Resume();
}

bool awdWorldManager::IsPaused() const
{
    return m_scheduler && m_scheduler->GetGameClock()->IsPaused();
}

void awdWorldManager::SetGameSpeed(uint32_t percent)
{
    if (m_scheduler)
        m_scheduler->GetGameClock()->SetScale(static_cast<float>(percent) * 0.01f);
}

int32_t awdWorldManager::GetGameSpeed() const
{
    if (!m_scheduler)
        return 0;
    // The small addend makes every percentage from 0 to 200 read back as it was set.
    return static_cast<int32_t>((m_scheduler->GetGameClock()->GetScale() + 1.1920929e-07f) * 100.0f);
}

// ---------------------------------------------------------------------------------------------------
// Level life cycle
// ---------------------------------------------------------------------------------------------------

bool awdWorldManager::LevelCreate(uint32_t levelType, wpPropertySet* levelSettings)
{
    m_levelCreated = true;
    wmBaseManager::LevelCreate(levelType);
    if (m_entityManager)
        m_entityManager->LevelCreate(levelType, levelSettings);
    return m_hub.LevelCreate(levelType, levelSettings);
}

bool awdWorldManager::LevelCreateFromFile(uint32_t levelType, const char* path)
{
    weConfigINI config;
    if (!config.Open(path))
    {
        kxERROR(kxERR_FAILED, "Config file '%s' not found", path ? path : "");
        return false;
    }
    return LevelCreate(levelType, &config);
}

bool awdWorldManager::LevelStart(uint32_t levelType)
{
    const bool base = wmBaseManager::LevelStart(levelType);
    const bool entities = m_entityManager ? m_entityManager->LevelStart(levelType) : true;
    const bool managers = m_hub.LevelStart(levelType);
    CreateStaticItemEntities();
    return base && entities && managers;
}

void awdWorldManager::LevelReset(uint32_t levelType)
{
    wmBaseManager::LevelReset(levelType);
    if (m_entityManager)
        m_entityManager->LevelReset(levelType);
    m_hub.LevelReset(levelType);
}

bool awdWorldManager::ReleaseLevel(uint32_t levelType)
{
    if (!m_levelCreated)
        return false;
    m_levelCreated = false;
    wbGlobalSettings* settings = wbGlobalSettings::s_Get();
    if (settings)
        settings->levelTeardown = 1;
    proBase::s_Enable(); // the teardown is profiled as one frame
    // The entity positions' own release flag (sbCoEntityPosition::s_SetLevelReleasing) stays low: the
    // grid's quad tree holds the entities' nodes as its children, and each position that leaves the
    // grid hands its node back; left there, nodes that their components do not own would be freed with
    // the quad tree a second time. Their links are dissolved with them, so the requests to remove what
    // they carried are dropped below.
    SetPause(true);
    if (sbGridManager* grid = GetGridManager())
        grid->SetSectorsDirty(true);
    // The selection cursor lets go of the level's entities (hover, local selection, markers, blinks)
    // before they are deleted.
    if (const dwCursorManager* cursors = m_display ? m_display->GetCursorManager() : nullptr)
        if (dwCursorSelection* selection = cursors->GetSelectionCursor())
            selection->ClearHighlights();

    wmBaseManager::LevelRelease(levelType);
    if (m_entityManager)
        m_entityManager->LevelRelease(levelType);
    m_hub.LevelRelease(levelType);

    kxERROR(kxERR_TRACE, "Begin SceneGraph Root cleaning");
    if (sgINode* root = sbGridManager::s_GetLevelScene())
        for (int32_t i = 0; i < root->GetChildCount(); ++i)
            if (sgINode* child = root->GetChild(i))
                kxERROR(kxERR_TRACE, "Clear Node %s", child->GetName().GetText());
    kxERROR(kxERR_TRACE, "End SceneGraph Root cleaning");
    // What the simulation still asks of the level's entities names nothing in the next level, which
    // hands out the same ids again: a removal request left here would delete one of its entities at
    // its first step.
    if (sbSimuEvents* events = sbSimuEvents::s_Get())
    {
        wbEventStack& stack = events->GetStack();
        for (uint32_t i = 0; i < stack.GetCount(); ++i)
            stack.Get(i)->seenMask |= stack.GetConsumerMask();
        stack.Purge();
    }
    proBase::s_NewFrame();
    proBase::s_Disable();
    if (settings)
        settings->levelTeardown = 0;
    return true;
}

void awdWorldManager::CreateStaticItemEntities()
{
    if (!m_display || !m_entityManager)
        return;
    for (sgINode* node : m_display->GetStaticItemNodes())
    {
        if (!node)
            continue;
        const uintptr_t data = node->GetUserData();
        // A value of 4096 or more is already an entity; a kind mask needs one of the two bits.
        if (data >= sgUSER_DATA_ENTITY_MIN || (data & STATIC_ITEM_BITS) == 0)
            continue;
        aenEntity* entity = m_entityManager->NewEntityFromNode(STATIC_ITEM_CLASS, node, true);
        if (!entity)
            continue;
        m_entityManager->SetupEntityAtNode(node->GetName().GetText(), entity, sbLEVEL_LEVEL);
        const uintptr_t word = reinterpret_cast<uintptr_t>(entity);
        node->SetUserData(word);
        MarkMeshes(node, word);
    }
}

// ---------------------------------------------------------------------------------------------------
// Serialisation
// ---------------------------------------------------------------------------------------------------

bool awdWorldManager::Serialize(kxStreamIO& stream, uint32_t version)
{
    uint8_t stored = 0;
    bool ok = wbSerializeTag(stream, wbTAG_BEGIN) && wbSerializeVersion(stream, SERIALIZE_VERSION, &stored);
    if (ok && wbUIDController::s_Get())
        ok = wbUIDController::s_Get()->SerializeCounter(UID_GROUP_CHARACTERS, stream);
    if (ok && m_entityManager)
        ok = m_entityManager->Serialize(stream, version);
    ok = ok && wmBaseManager::Serialize(stream, version);
    if (ok && m_simu)
        ok = m_simu->Serialize(stream, version);
    if (ok && m_ia)
        ok = m_ia->Serialize(stream, version);
    return ok && wbSerializeTag(stream, wbTAG_END);
}

bool awdWorldManager::SerializeLevel(uint32_t levelType, kxStreamIO& stream, uint32_t version, bool withEntities,
                                     bool saveGame)
{
    uint8_t stored = 0;
    bool ok = wbSerializeTag(stream, wbTAG_BEGIN) && wbSerializeVersion(stream, LEVEL_SERIALIZE_VERSION, &stored);
    if (ok && withEntities && wbUIDController::s_Get())
    {
        const int32_t group = levelType == sbLEVEL_LEVEL ? 2 : levelType == sbLEVEL_MISSION ? 3 : 0;
        ok = wbUIDController::s_Get()->SerializeCounter(group, stream);
    }
    ok = ok && wmBaseManager::LevelSerialize(levelType, stream, version);
    if (ok)
    {
        kxERROR(kxERR_TRACE, "---Serialize Static Items---");
        CreateStaticItemEntities();
    }
    if (ok && withEntities && m_entityManager)
    {
        kxERROR(kxERR_TRACE, "---Serialize Entity Manager---");
        ok = m_entityManager->LevelSerializeEntities(levelType, stream, version, saveGame ? 1 : 0);
    }
    if (ok)
    {
        kxERROR(kxERR_TRACE, "---Serialize Components Managers---");
        ok = m_hub.LevelSerialize(levelType, stream, version);
    }
    sbGridManager* grid = GetGridManager();
    if (ok && stored > 1)
    {
        uint8_t dirty = grid && grid->AreSectorsDirty() ? 1 : 0;
        ok = stream.Serialize(&dirty, 1, 1) == 1;
        if (ok && stream.GetDirection() == kxSTREAM_READ && dirty == 0 && grid)
            grid->SetSectorsDirty(false);
    }
    ok = ok && wbSerializeTag(stream, wbTAG_END);
    kxERROR(kxERR_TRACE, "Number of CellProperties : %d", grid ? grid->GetPropertiesCount() : 0);
    kxERROR(kxERR_TRACE, "PropertyStrings stats (Hit %d, Miss %d)", wpProperty::s_GetHits(), wpProperty::s_GetMisses());
    kxERROR(kxERR_TRACE, "PropertySetKey  stats (Hit %d, Miss %d)", wpPropertySet::s_GetKeyHits(),
            wpPropertySet::s_GetKeyMisses());
    return ok;
}

// ---------------------------------------------------------------------------------------------------
// Grid file
// ---------------------------------------------------------------------------------------------------

bool awdWorldManager::SaveGrid(const kxString& path, kxStreamIO* stream)
{
    sbGridManager* grid = GetGridManager();
    if (!grid)
        return false;
    awdGridFile::MutedNode muted;
    spPathManager* paths = m_simu ? m_simu->GetPathManager() : nullptr;
    if (paths)
    {
        muted.a = paths->GetSectorRouteCalculator().GetMutedA();
        muted.b = paths->GetSectorRouteCalculator().GetMutedB();
    }
    return awdGridFile::Save(path, stream, *grid, paths, muted);
}

bool awdWorldManager::LoadGrid(const kxString& path, kxStreamIO* stream)
{
    sbGridManager* grid = GetGridManager();
    if (!grid)
        return false;
    spPathManager* paths = m_simu ? m_simu->GetPathManager() : nullptr;
    awdGridFile::MutedNode muted;
    bool hasMuted = false;
    if (!awdGridFile::Load(path, stream, *grid, paths, &muted, &hasMuted))
        return false;
    if (paths)
    {
        // The route graph was rebuilt from the sectors just read (the path manager's LevelSerialize);
        // a muted node of the file applies to it.
        spSectorRouteCalculator& routes = paths->GetSectorRouteCalculator();
        // (0, 0) is the file's "none muted": sector 0 holds no portal, so muting it could change
        // nothing, and a level without sectors would only report the pair as out of range.
        if (hasMuted && (muted.a != 0 || muted.b != 0))
            routes.MutePathNode(muted.a, muted.b);
    }
    return true;
}

// ---------------------------------------------------------------------------------------------------
// Missions
// ---------------------------------------------------------------------------------------------------

void awdWorldManager::s_GetMissionPakPath(kxString& out, const kxString& missionName)
{
    kxString title;
    kxGetFileTitle(title, missionName);
    std::string name = Lower(title.GetText());
    const std::string::size_type at = name.find("mission_");
    if (at != std::string::npos)
        name = name.substr(at + std::strlen("mission_"));
    if (name == "test2")
        name = "test1";
    out = kxString((std::string(MISSION_PAK_FOLDER) + name + ".pak").c_str());
}

bool awdWorldManager::s_GetTextureBankPath(kxString& out, const kxString& missionName, int32_t textureQuality)
{
    // MISSION.Name comes from data: only its last path component is kept, and of that only letters,
    // digits, '_' and '-', so the bank is always a file of the mission folder.
    kxString fileName;
    kxGetFileName(fileName, missionName);
    std::string token;
    for (const char* p = fileName.GetText(); *p; ++p)
    {
        const char c = *p;
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-')
            token += c;
    }
    if (token.empty())
    {
        out = kxString("");
        return false;
    }
    const char* quality = textureQuality == 0 ? "low" : textureQuality == 1 ? "med" : "high";
    out.Format("data/gfx/mission/%s_tex_%s.bank", token.c_str(), quality);
    return true;
}

namespace
{
bool BankPath(kxString& out)
{
    sbMissionSettings* settings = sbMissionSettings::s_GetInstance();
    if (!settings)
        return false;
    const wbGlobalSettings* global = wbGlobalSettings::s_Get();
    const int32_t quality = global ? global->options.textureQuality : 2;
    if (!awdWorldManager::s_GetTextureBankPath(out, settings->missionName, quality))
    {
        kxERROR(kxERR_FAILED, "Invalid mission name for the texture bank : '%s'", settings->missionName.GetText());
        return false;
    }
    return true;
}

// The engine's texture manager; null when no graphics engine runs (tools, tests).
mgTextureCtrl* TextureCtrl()
{
    mgEngineDx* engine = mgEngineDx::s_GetEngine();
    return engine ? engine->GetTextureCtrl() : nullptr;
}
} // namespace

bool awdWorldManager::LoadTextureBank(kxString* usedPath)
{
    if (m_textureBankMode != TEXTURE_BANK_LOAD)
        return false;
    kxString path;
    if (!BankPath(path) || !kxFileExists(path, false))
        return false;
    kxERROR(kxERR_TRACE, "Loading Texture Bank : %s", path.GetText());
    if (usedPath)
        *usedPath = path;
    mgTextureCtrl* textures = TextureCtrl();
    return textures && textures->LoadZippedBank(path);
}

bool awdWorldManager::SaveTextureBank(kxString* usedPath)
{
    if (m_textureBankMode != TEXTURE_BANK_SAVE)
        return false;
    kxString path;
    if (!BankPath(path))
        return false;
    // The bank is written beside the old one and replaces it once complete.
    kxERROR(kxERR_TRACE, "Saving Texture Bank : %s", path.GetText());
    if (usedPath)
        *usedPath = path;
    mgTextureCtrl* textures = TextureCtrl();
    return textures && textures->SaveZippedBank(path);
}

bool awdWorldManager::LoadMission(const char* missionName, const char* fileName, kxStreamIO* stream,
                                  uint32_t version, bool saveGame)
{
    SetPause(true);
    ReleaseLevel(sbLEVEL_LEVEL);
    // The load is profiled: the controller counts its frame and switches the profiler off once the
    // mission is in.
    proBase::s_Enable();
    Update();
    if (wbUIDController* uids = wbUIDController::s_Get())
    {
        uids->ResetGroup(UID_GROUP_CHARACTERS);
        uids->ResetGroup(UID_GROUP_LEVEL);
    }
    // No owner is handed to the managers here: nothing gives one any other owner than the none they
    // start with (the display's 0, the AI's null), so handing them none again would change nothing.

    const kxString name(missionName ? missionName : "");
    kxString pak;
    s_GetMissionPakPath(pak, name);
    if (kxFileExists(pak, false))
    {
        kxERROR(kxERR_TRACE, "Register archive : %s", pak.GetText());
        if (kxPakRegistry* registry = kxPakRegistry::s_GetInstance())
            registry->AddPak(pak);
    }
    else
        kxERROR(kxERR_TRACE, "No mission pak found");

    if (name.IsEmpty())
    {
        kxERROR(kxERR_FAILED, "Mission file empty");
        return false;
    }
    if (m_simu && m_simu->GetCampaignManager())
        m_simu->GetCampaignManager()->LoadMission(name.GetText());
    m_mission = name;
    LoadTextureBank();
    sbMissionSettings* settings = sbMissionSettings::s_GetInstance();
    LevelCreate(sbLEVEL_LEVEL, settings ? settings->GetPropertySet() : nullptr);

    if (!fileName || !stream)
    {
        LevelStart(sbLEVEL_LEVEL);
        return true;
    }
    sbSimuSettings* simuSettings = sbSimuSettings::s_Get();
    if (simuSettings)
    {
        simuSettings->loading = true;
        if (!saveGame) // a save game's version is recorded by the controller
            simuSettings->saveVersion = static_cast<int32_t>(version);
    }
    kxString grid(fileName);
    kxChangeExtension(grid, kxString("grid"));
    LoadGrid(grid, nullptr); // a failed grid file is reported and the level block is read all the same
    // The static items are never saved: they are made again from the level's nodes, first, as at a
    // level start, so that their unique ids come before the counter the block restores (made after
    // it, each load would move the counter on, and a game saved again would differ).
    CreateStaticItemEntities();
    if (m_entityManager)
        m_entityManager->SetReadingFile(fileName); // named in the reports of its entity records
    const bool read = SerializeLevel(sbLEVEL_LEVEL, *stream, version, true, saveGame);
    if (m_entityManager)
        m_entityManager->SetReadingFile(nullptr);
    if (simuSettings)
        simuSettings->loading = false;
    return read; // false: the stream ended inside the level block
}

bool awdWorldManager::LoadEmptyMission()
{
    ReleaseLevel(sbLEVEL_LEVEL);
    Update();
    if (wbUIDController* uids = wbUIDController::s_Get())
    {
        uids->ResetGroup(UID_GROUP_CHARACTERS);
        uids->ResetGroup(UID_GROUP_LEVEL);
    }
    // No owner handed to the managers: see LoadMission.
    m_mission = kxString(EMPTY_MISSION);
    if (m_simu && m_simu->GetCampaignManager())
        m_simu->GetCampaignManager()->LoadMission(EMPTY_MISSION);
    return true;
}

bool awdWorldManager::SaveMission(const char* fileName, kxStreamIO* stream, uint32_t version, bool saveGame,
                                  kxHDFile* pendingGrid)
{
    kxString grid(fileName ? fileName : "");
    kxChangeExtension(grid, kxString("grid"));
    if (GetGridManager())
    {
        bool gridWritten = false;
        if (pendingGrid)
            gridWritten = pendingGrid->OpenReplace(grid) && SaveGrid(grid, pendingGrid);
        else
            gridWritten = SaveGrid(grid, nullptr);
        if (!gridWritten)
        {
            kxERROR(kxERR_FAILED, "Unable to save file '%s'", grid.GetText());
            return false;
        }
    }
    return !stream || SerializeLevel(sbLEVEL_LEVEL, *stream, version, true, saveGame);
}

bool awdWorldManager::SetCampaignMission(const char* missionSettings)
{
    if (!m_simu || !m_simu->GetCampaignManager())
        return false;
    return m_simu->GetCampaignManager()->LoadMission(missionSettings);
}
