/*
 * Creates, connects, updates and tears down the simulation's managers, and answers geometric
 * questions for them. Init builds the managers and installs the static s_ functions as hooks with
 * this object as context; Start then connects and starts them, and the Level methods repeat the
 * pattern for each level. Entities get their components from CreateComponents, are listed while
 * they are in a level, and lose them in DestroyComponents. Update advances the simulation in fixed
 * steps, while UpdateAnims runs by frame. The position searches and attack tests share the house
 * manager's grid and the static scene nodes, and without a grid the searches find nothing.
 */
#include "SIMU/SimuWorld/swSimuManager.h"

#include "KXLIB/Core/kxError.h"
#include "KXLIB/Core/kxStreamIO.h"
#include "SIMU/SimuActor/sacActorHolder.h"
#include "SIMU/SimuActor/sacActorManager.h"
#include "SIMU/SimuActor/sacCoItem.h"
#include "SIMU/SimuActor/sacCoDamageState.h"
#include "SIMU/SimuActor/sacCoUnit.h"
#include "SIMU/SimuAnim/sanCoAnimPlayList.h"
#include "SIMU/SimuAnim/sanCoAnimPlayer.h"
#include "SIMU/SimuAnim/sanMotionCache.h"
#include "SIMU/SimuBase/sbCoCommunEntity.h"
#include "SIMU/SimuBase/sbCoEntityPosition.h"
#include "SIMU/SimuBase/sbCoSimplePosition.h"
#include "SIMU/SimuBase/sbCoWaypoint.h"
#include "SIMU/SimuBase/sbCommandFactory.h"
#include "SIMU/SimuBase/sbGridManager.h"
#include "SIMU/SimuBase/sbHooks.h"
#include "SIMU/SimuBase/sbMissionSettings.h"
#include "SIMU/SimuBase/sbSimUtil.h"
#include "SIMU/SimuBase/sbSimuEvents.h"
#include "SIMU/SimuBase/sbSimuSettings.h"
#include "SIMU/SimuBase/sbTaskFactory.h"
#include "SIMU/SimuFire/sfiFireManager.h"
#include "SIMU/SimuHouse/shHouseManager.h"
#include "SIMU/SimuPath/spPathManager.h"
#include "SIMU/SimuPath/spPathSettings.h"
#include "SIMU/SimuWorld/swCampaignManager.h"
#include "SIMU/SimuWorld/swFireStationManager.h"
#include "SIMU/SimuWorld/swMission.h"
#include "WORLD/WorldBase/wbGlobalSettings.h"
#include "WORLD/WorldBase/wbTag.h"
#include "WORLD/WorldEntity/weComponentType.h"
#include "WORLD/WorldEntity/weEntity.h"
#include "WORLD/WorldEntity/weEntityType.h"

#include "CORE/CoreGameLoop/cglSFrameInfo.h"
#include "GRAPHIC/GraphicElement/geUtils.h"
#include "KXLIB/SceneObject/sgGraphic.h"
#include "KXLIB/math/mmMatrix44.h"
#include "SIMU/SimuBase/sbCell.h"
#include "SIMU/SimuBase/sbCellProperties.h"
#include "SIMU/SimuBase/sbSPosition.h"
#include "SIMU/SimuBase/sbSectorManager.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

// The default until Init binds it to the property FIRE/SmokePoint_MaxExtractDistance. It is
// static, so the value is shared by all instances of the manager.
uint32_t swSimuManager::s_smokePointMaxExtract = 5;

namespace
{

// Initialises a new component with the entity and stores it, deleting a component it replaces.
template <class C>
C* AddNew(weEntity* entity, wpPropertySet* props, uint16_t id)
{
    // Init runs before the component is attached, so nobody can fetch it from the entity half
    // prepared.
    C* component = new C();
    component->Init(entity, props, id);
    // AddComponent hands back the component that held this id before. The entity no longer owns
    // it, so it is released and deleted here.
    if (weComponent* replaced = entity->AddComponent(component))
    {
        replaced->Release();
        delete replaced;
    }
    return component;
}

// The pose of an entity's position component (entity position, else simple position); false without.
bool GetEntityPose(weEntity* entity, sbSPosition& pose)
{
    // The entity position is tried first; both kinds are read through the simple position's
    // interface. The pose is left untouched when the entity has neither.
    auto* position = static_cast<sbCoSimplePosition*>(entity->GetComponent(weCOMP_SB_ENTITY_POSITION));
    if (!position)
        position = static_cast<sbCoSimplePosition*>(entity->GetComponent(weCOMP_SB_SIMPLE_POSITION));
    if (!position)
        return false;
    position->GetPosition(pose);
    return true;
}

// The item type that the item's component declares in its property set ("ITEM.Type"); 0 without.
void AddAnimation(weEntity* entity, wpPropertySet* props)
{
    // Gives an entity its play list and the player that works from it. The list comes first
    // because Bind needs it, and the entity position must have been added before this call, since
    // it is fetched here for the player.
    auto* list = AddNew<sanCoAnimPlayList>(entity, props, weCOMP_SAN_ANIM_PLAY_LIST);
    auto* player = AddNew<sanCoAnimPlayer>(entity, props, weCOMP_SAN_ANIM_PLAYER);
    player->Bind(list, entity->GetComponent(weCOMP_SB_ENTITY_POSITION));
}
} // namespace

swSimuManager::swSimuManager()
{
    SetName("SimuManager");
}

swSimuManager::~swSimuManager()
{
    // Skipped when Release has already run, because that clears the flag; the teardown is thus not
    // done twice.
    if (m_initialised)
        Release();
}

bool swSimuManager::Init(void* entityTable, void*)
{
    Create();
    m_entityTable = entityTable;
    // The shared settings and events are created before the managers, so they exist while the
    // managers initialise. Release destroys them after the managers for the same reason.
    sbSimUtil::s_Create();
    if (sbMissionSettings* settings = sbMissionSettings::s_Create())
        if (const wbGlobalSettings* globals = wbGlobalSettings::s_Get())
            settings->country = globals->GetString("Country");
    sbSimuSettings::s_Create();
    sbSimuEvents::s_Create();
    // Registered as the shared cache before the actors are made. Release unregisters it only if it
    // is still the registered one.
    m_motionCache = kxMakeOwner<sanMotionCache>();
    sanMotionCache::s_Register(m_motionCache.get());
    m_actors = kxMakeOwner<sacActorManager>();
    m_actors->Init(this);
    m_campaign = kxMakeOwner<swCampaignManager>();
    // The campaign gets the address of a list that lives inside the actor manager. The actor
    // manager must therefore exist first and be destroyed after the campaign. The fire manager
    // does not exist yet at this point, which is why the campaign receives it in Start.
    m_campaign->Init(&m_actors->GetActiveEntityList());
    m_fire = kxMakeOwner<sfiFireManager>();
    m_fire->Init(GetPropertySet());
    m_commands = kxMakeOwner<sbCommandFactory>();
    m_tasks = kxMakeOwner<sbTaskFactory>();
    m_path = kxMakeOwner<spPathManager>();
    m_path->Create();
    wpPropertySet* props = GetPropertySet();
    // These properties are bound to static variables, so a value set through the property set is
    // what the path and smoke code reads, with no copy to refresh.
    props->DeclareU32("PATH", "SectorRoute_MaxNodes", &spPathSettings::sectorRouteMaxNodes, wpFLAG_NONE, "");
    props->DeclareU32("PATH", "CellRoute_MaxNodes", &spPathSettings::cellRouteMaxNodes, wpFLAG_NONE, "");
    props->DeclareU32("PATH", "CellRoute_HumanAhead", &spPathSettings::cellRouteHumanAhead, wpFLAG_NONE, "");
    props->DeclareU32("FIRE", "SmokePoint_MaxExtractDistance", &s_smokePointMaxExtract, wpFLAG_NONE, "");

    // Each hook gets this object as its context, and the static functions cast it back. Lower
    // layers can so ask about actors, scene and grid without knowing this class.
    sbHookTable& hooks = sbGetHooks();
    hooks.lineOfSight = &s_LineOfSight;
    hooks.lineOfSightContext = this;
    hooks.pickEntities = &s_PickEntities;
    hooks.pickEntitiesContext = this;
    hooks.findFreePosition = &s_FindFreePosition;
    hooks.findFreePositionContext = this;
    hooks.pickStatic = &s_PickStatic;
    hooks.pickStaticContext = this;
    hooks.actionCell = &s_ActionCell;
    hooks.actionCellContext = this;
    m_initialised = true;
    return true;
}

void swSimuManager::Release()
{
    // The house manager is made only by LevelCreate for sbLEVEL_LEVEL and dropped by LevelRelease,
    // so its presence tells that such a level is still loaded. It is released while the managers
    // that take part still exist.
    if (m_house)
        LevelRelease(sbLEVEL_LEVEL);
    // The owned managers in their teardown order.
    m_path.reset();
    m_commands.reset();
    m_tasks.reset();
    m_fire.reset();
    // Before the actors, whose active-entity list it was given, and before the mission settings
    // are destroyed below, because a mission loads the defaults into them when it is deleted.
    m_campaign.reset();
    m_actors.reset();
    if (m_motionCache && sanMotionCache::s_Get() == m_motionCache.get())
        sanMotionCache::s_Register(nullptr);
    m_motionCache.reset();
    sbSimuEvents::s_Destroy();
    sbSimuSettings::s_Destroy();
    sbMissionSettings::s_Destroy();
    sbSimUtil::s_Destroy();
    sbHookTable& hooks = sbGetHooks();
    // Checked so that hooks installed by another instance in the meantime are left in place. Init
    // sets all five contexts together, so one comparison stands for them all.
    if (hooks.lineOfSightContext == this)
    {
        hooks.lineOfSight = nullptr;
        hooks.pickEntities = nullptr;
        hooks.findFreePosition = nullptr;
        hooks.pickStatic = nullptr;
        hooks.actionCell = nullptr;
        hooks.actionCellContext = nullptr;
        hooks.lineOfSightContext = hooks.pickEntitiesContext = nullptr;
        hooks.findFreePositionContext = hooks.pickStaticContext = nullptr;
    }
    // The base class goes after the managers, since the fire manager was initialised with the
    // property set that the base provides.
    weComponentManager::Release();
    m_entityTable = nullptr;
    m_initialised = false;
}

bool swSimuManager::Start()
{
    bool ok = weComponentManager::Start();
    // In these lines the call stands before "&& ok", so a failure does not keep later managers
    // from starting; it only makes the result false. A missing manager counts as a failure here,
    // unlike in LevelStart. The campaign must have the fire manager before that one starts.
    ok = (m_campaign ? m_campaign->SetFireManager(m_fire.get()) : false) && ok;
    ok = (m_fire ? m_fire->Start() : false) && ok;
    ok = (m_path ? m_path->Start() : false) && ok;
    ok = (m_actors ? m_actors->Start() : false) && ok;
    return ok;
}

namespace
{
// Whether a save block of the stored version holds the actor manager's block next. From version 5 it
// always does. Saves of versions 2 to 4 written by this game before the actor manager wrote its block
// hold nothing there (the seed or the END tag follows), others hold it: they are told apart by the
// block's BEGIN tag and, where the stream can tell, its END tag five bytes on.
bool HoldsActorBlock(kxStreamIO& stream, uint8_t stored)
{
    // Writing always includes the block, and so does version 5 or later, so the stream is examined
    // only for older saves being read.
    if (stream.GetDirection() != kxSTREAM_READ || stored >= 5)
        return true;
    if (!wbNextIsTag(stream, wbTAG_BEGIN))
        return false;
    // The offset is 5: four bytes for the BEGIN tag and one for the version. An END tag there
    // means an actor block with nothing but its version. When the remaining size is unknown
    // (0xFFFFFFFF), the BEGIN tag alone decides.
    return stream.GetRemaining() == 0xFFFFFFFFu || wbNextIsTag(stream, wbTAG_END, sizeof(uint32_t) + 1);
}
} // namespace

bool swSimuManager::Serialize(kxStreamIO& stream, uint32_t version)
{
    if (!wbSerializeTag(stream, wbTAG_BEGIN))
        return false;
    uint8_t stored = SAVE_VERSION;
    if (!wbSerializeVersion(stream, SAVE_VERSION, &stored))
        return false;
    // From here the order is base class, campaign, legacy group, fire, actors, seed, END. It must
    // stay the same for both directions. A null manager skips its block without moving the stream,
    // so saving and loading need the same managers.
    if (!weComponentManager::Serialize(stream, version))
        return false;
    if (m_campaign && !m_campaign->Serialize(stream, version))
        return false;
    if (stored <= 2)
    {
        // A legacy group of blocks, read and dropped.
        uint8_t v = 1;
        // The group is an outer block holding an empty block and a block of three 32-bit values,
        // each with its own version byte. The tags are read one by one because the stream has to
        // arrive exactly at the fire manager's block.
        uint32_t values[3] = {};
        if (!wbSerializeTag(stream, wbTAG_BEGIN) || !wbSerializeVersion(stream, 1, &v) ||
            !wbSerializeTag(stream, wbTAG_BEGIN) || !wbSerializeVersion(stream, 1, &v) ||
            !wbSerializeTag(stream, wbTAG_END) || !wbSerializeTag(stream, wbTAG_BEGIN) ||
            !wbSerializeVersion(stream, 1, &v) || stream.Serialize(values, 4, 3) != 3 ||
            !wbSerializeTag(stream, wbTAG_END) || !wbSerializeTag(stream, wbTAG_END))
            return false;
    }
    if (m_fire && !m_fire->Serialize(stream, version))
        return false;
    if (stored >= 2 && m_actors && HoldsActorBlock(stream, stored) && !m_actors->Serialize(stream, version))
        return false;
    if (stored >= 4)
    {
        // Filled with the current seed for writing and overwritten when reading. The seed is put
        // back only on reading, so that saving does not disturb the random sequence.
        uint32_t seed = sbSimUtil::s_GetSeed();
        if (!stream.Move(seed))
            return false;
        if (stream.GetDirection() == kxSTREAM_READ)
            sbSimUtil::s_SetSeed(seed);
    }
    return wbSerializeTag(stream, wbTAG_END);
}

void swSimuManager::Update()
{
    if (m_actors)
        m_actors->Update();
}

bool swSimuManager::LevelCreate(uint32_t levelType, wpPropertySet* levelProps)
{
    // As in Start, later steps run even after one has failed, and the result collects the
    // failures.
    bool ok = weComponentManager::LevelCreate(levelType, levelProps);
    uint32_t sizeX = 0;
    uint32_t sizeY = 0;
    if (levelProps)
    {
        kxString text;
        if (wpProperty* p = levelProps->GetProperty("SIMU", "GridSizeX"))
        {
            // The property is read through its text form, so its stored type does not matter. Only
            // decimal digits count: "120" gives 120, and a missing property or a text without a
            // leading number gives 0.
            p->ToString(&text);
            sizeX = static_cast<uint32_t>(std::strtoul(text.GetText(), nullptr, 10));
        }
        if (wpProperty* p = levelProps->GetProperty("SIMU", "GridSizeY"))
        {
            p->ToString(&text);
            sizeY = static_cast<uint32_t>(std::strtoul(text.GetText(), nullptr, 10));
        }
    }
    // Stays null for the other level types, and the managers below are then told that there is no
    // grid.
    sbGridManager* grid = nullptr;
    if (levelType == sbLEVEL_LEVEL)
    {
        // An existing house manager is reused and initialised again with the new sizes.
        if (!m_house)
            m_house = kxMakeOwner<shHouseManager>();
        ok = m_house->Init(sizeX, sizeY, levelProps) && ok;
        grid = m_house->GetGridManager();
        if (grid)
        {
            // Bound to the grid's counts. A declaration takes a value found under the same key (an
            // earlier property, the attached INI); the grid's cells were sized already, so the counts
            // are put back: a count that no longer matches the cells would send lookups outside them.
            const uint16_t width = grid->GetWidth();
            // With a grid 100 cells wide and 120 stored under the same key, the declaration would
            // write 120 into the grid's own count; the saved 100 is then written back.
            const uint16_t height = grid->GetHeight();
            GetPropertySet()->DeclareU16("GRID", "House_Grid_X", grid->GetWidthStorage(), wpFLAG_KEPT);
            GetPropertySet()->DeclareU16("GRID", "House_Grid_Y", grid->GetHeightStorage(), wpFLAG_KEPT);
            *grid->GetWidthStorage() = width;
            *grid->GetHeightStorage() = height;
        }
    }
    if (m_motionCache)
        m_motionCache->Purge();
    if (m_fire)
        ok = m_fire->LevelCreate(levelType, levelProps, grid) && ok;
    if (m_path)
        ok = m_path->LevelCreate(levelType, levelProps, grid) && ok;
    // Last, because the actors receive the path manager, which should have finished its own level
    // set-up by then.
    if (m_actors)
        ok = m_actors->LevelCreate(levelType, levelProps, grid, m_path.get()) && ok;
    return ok;
}

void swSimuManager::LevelRelease(uint32_t levelType)
{
    // The managers leave the level in the reverse of the order in which LevelCreate brought them
    // in, so the actors go while path and fire still have their level data.
    if (m_actors)
        m_actors->LevelRelease(levelType);
    if (m_path)
        m_path->LevelRelease(levelType);
    if (m_fire)
        m_fire->LevelRelease(levelType);
    if (m_motionCache)
        m_motionCache->Purge();
    weComponentManager::LevelRelease(levelType);
    if (levelType == sbLEVEL_LEVEL)
    {
        // These two properties point at counters inside the grid, so they are removed before the
        // house manager and its grid are destroyed.
        GetPropertySet()->RemoveProperty("GRID", "House_Grid_X");
        GetPropertySet()->RemoveProperty("GRID", "House_Grid_Y");
        if (m_house)
        {
            m_house.reset();
        }
    }
    // The lists only refer to nodes and components. Clearing them deletes nothing, but it keeps
    // pointers from one level out of the next, whichever type is released.
    m_staticNodes.clear();
    m_simplePositions.Clear();
    m_entityPositions.Clear();
    m_playLists.Clear();
    m_waypoints.Clear();
    m_players.Clear();
}

bool swSimuManager::LevelStart(uint32_t levelType)
{
    bool ok = weComponentManager::LevelStart(levelType);
    // A missing manager has nothing to start here and counts as success.
    ok = (m_fire ? m_fire->LevelStart(levelType) : true) && ok;
    ok = (m_actors ? m_actors->LevelStart(levelType) : true) && ok;
    return ok;
}

bool swSimuManager::LevelSerialize(uint32_t levelType, kxStreamIO& stream, uint32_t version)
{
    // The base class's block stands before this block's BEGIN tag, not inside it.
    if (!weComponentManager::LevelSerialize(levelType, stream, version))
        return false;
    if (!wbSerializeTag(stream, wbTAG_BEGIN))
        return false;
    uint8_t stored = LEVEL_VERSION;
    if (!wbSerializeVersion(stream, LEVEL_VERSION, &stored))
        return false;
    // By stored version the content is: below 2 the house, 2 nothing, 3 fire, 4 fire and actors, 5
    // fire, actors and campaign. New content needs a higher version and its own test at the end of
    // this sequence.
    if (stored < 2 && m_house && !m_house->Serialize(stream, version))
        return false;
    if (stored > 2 && m_fire && !m_fire->LevelSerialize(levelType, stream, version))
        return false;
    // Earlier builds wrote version 5 without the actors' block: the campaign's block alone stands
    // where the actors' begins. Such a block is refused rather than read out of step.
    if (stored > 4 && m_actors && m_campaign && CampaignBlockFollows(stream))
    {
        wbRefuseLayout();
        return false;
    }
    if (stored > 3 && m_actors && !m_actors->LevelSerialize(levelType, stream, version))
        return false;
    if (stored > 4 && m_campaign && !m_campaign->LevelSerialize(levelType, stream, version))
        return false;
    return wbSerializeTag(stream, wbTAG_END);
}

bool swSimuManager::CampaignBlockFollows(kxStreamIO& stream)
{
    // The campaign's block (version 1) holds the mission's block in a save game and nothing in a
    // level, so it reads BEGIN, version, BEGIN (a save) or BEGIN, version, END, and then the END of
    // this block (a level). The actors' block of any version has no BEGIN after its version byte and,
    // when empty (version 1), the campaign's BEGIN after its own END.
    if (!wbNextIsTag(stream, wbTAG_BEGIN))
        return false;
    // Offset 5 lies behind a tag and a version byte, offset 9 behind one more tag. An empty
    // actors' block followed by the campaign has END at 5 but BEGIN at 9, so it is not mistaken
    // for the campaign's block. Testing offset 5 alone would not tell the two apart.
    return wbNextIsTag(stream, wbTAG_BEGIN, 5) || (wbNextIsTag(stream, wbTAG_END, 5) && wbNextIsTag(stream, wbTAG_END, 9));
}

void swSimuManager::LevelReset(uint32_t levelType)
{
    weComponentManager::LevelReset(levelType);
    if (m_actors)
        m_actors->LevelReset(levelType);
}

void swSimuManager::CreateComponents(weEntity* entity, wpPropertySet* props)
{
    // The position is added first in each case, because the animation player binds to it. Types
    // not listed get nothing here but are still offered to the path and actor managers below.
    switch (entity->GetType())
    {
    case sbENTITY_ITEM:
        AddNew<sbCoEntityPosition>(entity, props, weCOMP_SB_ENTITY_POSITION);
        AddNew<sbCoCommunEntity>(entity, props, weCOMP_SB_COMMUN_ENTITY);
        // Items are animated only when their feature flag says so, whereas people and vehicles
        // always get the animation pair.
        if (entity->GetFeatureFlags() & weFEATURE_ANIMATED)
            AddAnimation(entity, props);
        break;
    case sbENTITY_WAYPOINT:
        AddNew<sbCoEntityPosition>(entity, props, weCOMP_SB_ENTITY_POSITION);
        AddNew<sbCoWaypoint>(entity, props, weCOMP_SB_WAYPOINT);
        break;
    case sbENTITY_HOTPOINT:
    case sbENTITY_SMOKEPOINT:
        AddNew<sbCoEntityPosition>(entity, props, weCOMP_SB_ENTITY_POSITION);
        // Hot points and smoke points are the only types that the fire manager equips.
        if (m_fire)
            m_fire->CreateComponents(entity, props);
        break;
    case sbENTITY_FIREMAN:
    case sbENTITY_FIREVEHICLE:
    case sbENTITY_CIVIL:
        AddNew<sbCoEntityPosition>(entity, props, weCOMP_SB_ENTITY_POSITION);
        AddNew<sbCoCommunEntity>(entity, props, weCOMP_SB_COMMUN_ENTITY);
        AddAnimation(entity, props);
        break;
    case sbENTITY_TRIGGER:
    case sbENTITY_LIGHT:
    case sbENTITY_SOUND:
        AddNew<sbCoEntityPosition>(entity, props, weCOMP_SB_ENTITY_POSITION);
        break;
    case sbENTITY_STATIC_ITEM:
        AddNew<sbCoSimplePosition>(entity, props, weCOMP_SB_SIMPLE_POSITION);
        break;
    default:
        break;
    }
    // Called after the switch, so that the position and the other basic components are already
    // there to be looked up.
    if (m_path)
        m_path->CreateComponents(entity, props);
    if (m_actors)
        m_actors->CreateComponents(entity, props);
}

void swSimuManager::DestroyComponents(weEntity* entity)
{
    // An item's fire links go before its item component does.
    if (m_fire && entity && entity->GetType() == sbENTITY_ITEM)
        m_fire->DropItemLinks(entity->GetComponent(weCOMP_SAC_ITEM));
    // The managers that build on the basic components remove theirs first; the basic ones follow
    // below.
    if (m_actors)
        m_actors->DestroyComponents(entity);
    if (m_fire)
        m_fire->DestroyComponents(entity);
    if (m_path)
        m_path->DestroyComponents(entity);
    // Dependents come before what they use: the player is bound to the play list and to the entity
    // position, so it goes first and the positions go last.
    static const uint16_t ORDER[] = {weCOMP_SAN_ANIM_PLAYER,  weCOMP_SAN_ANIM_PLAY_LIST, weCOMP_SB_COMMUN_ENTITY,
                                     weCOMP_SB_WAYPOINT,      weCOMP_SB_ENTITY_POSITION, weCOMP_SB_SIMPLE_POSITION};
    for (uint16_t id : ORDER)
    {
        weComponent* component = entity->GetComponent(id);
        if (!component)
            continue;
        if (id == weCOMP_SAN_ANIM_PLAY_LIST)
        {
            auto* list = static_cast<sanCoAnimPlayList*>(component);
            // A successful removal means that the entity never left the level properly, which is
            // reported. The destruction carries on, now that the list no longer holds the
            // component.
            if (m_playLists.Remove(list))
                kxERROR(kxERR_FAILED, "DestroyComponent AnimPlayList error. Component still in level. Entity '%s'(%d)",
                        entity->GetName().GetText(), static_cast<int32_t>(entity->GetUID()));
        }
        // A component destroyed while still listed would be left dangling in the level's lists.
        switch (id)
        {
        case weCOMP_SAN_ANIM_PLAYER:
            m_players.Remove(static_cast<sanCoAnimPlayer*>(component));
            break;
        case weCOMP_SB_WAYPOINT:
            m_waypoints.Remove(static_cast<sbCoWaypoint*>(component));
            break;
        case weCOMP_SB_ENTITY_POSITION:
            m_entityPositions.Remove(static_cast<sbCoEntityPosition*>(component));
            break;
        case weCOMP_SB_SIMPLE_POSITION:
            m_simplePositions.Remove(static_cast<sbCoSimplePosition*>(component));
            break;
        default:
            break;
        }
        // Detached before it is deleted, so the entity cannot hand out a pointer to freed memory.
        entity->RemoveComponent(component);
        component->Release();
        delete component;
    }
}

void swSimuManager::OnEntityEnterLevel(uint32_t levelType, weEntity* entity)
{
    // Stays null while no mission exists; waypoints are then listed without being registered as
    // start or end locations.
    swFireStationManager* stations = nullptr;
    if (m_campaign && m_campaign->GetMission())
        stations = m_campaign->GetMission()->GetFireStationManager();
    for (const auto& [id, component] : entity->GetComponents())
    {
        if (!component)
            continue;
        switch (id)
        {
        case weCOMP_SB_SIMPLE_POSITION:
            m_simplePositions.Add(static_cast<sbCoSimplePosition*>(component));
            break;
        case weCOMP_SB_ENTITY_POSITION:
        {
            auto* position = static_cast<sbCoEntityPosition*>(component);
            m_entityPositions.Add(position);
            // A component that is already in the grid is not entered again. Outside sbLEVEL_LEVEL
            // the position is given a null grid, so it does not refer to cells of a level it is
            // not in.
            if (!position->IsInGrid())
            {
                position->SetGrid(levelType == sbLEVEL_LEVEL ? GetCellManager() : nullptr);
                position->AddToGrid();
            }
            break;
        }
        case weCOMP_SB_WAYPOINT:
            m_waypoints.Add(static_cast<sbCoWaypoint*>(component));
            if (stations)
            {
                const char* name = entity->GetName().GetText();
                // The name decides, as a case-sensitive part of it: "truck_locstart_1" is a start
                // location and "Locstart" is not. A name containing both words counts as a start
                // only.
                if (std::strstr(name, "locstart"))
                    stations->AddStartLocation(entity);
                else if (std::strstr(name, "locend"))
                    stations->AddEndLocation(entity);
            }
            break;
        case weCOMP_SAN_ANIM_PLAY_LIST:
            m_playLists.Add(static_cast<sanCoAnimPlayList*>(component));
            break;
        case weCOMP_SAN_ANIM_PLAYER:
            m_players.Add(static_cast<sanCoAnimPlayer*>(component));
            break;
        default:
            break;
        }
    }
    // The managers hear of the entity once its position is in the grid and its components are
    // listed, so they can rely on both.
    if (m_fire)
        m_fire->OnEntityEnterLevel(levelType, entity);
    if (m_path)
        m_path->OnEntityEnterLevel(levelType, entity);
    if (m_actors)
        m_actors->OnEntityEnterLevel(levelType, entity);
}

void swSimuManager::OnEntityLeaveLevel(uint32_t levelType, weEntity* entity)
{
    // The managers are told first, while the entity is still listed and in the grid. This mirrors
    // OnEntityEnterLevel, where they were told last.
    if (m_actors)
        m_actors->OnEntityLeaveLevel(levelType, entity);
    if (m_fire)
        m_fire->OnEntityLeaveLevel(levelType, entity);
    if (m_path)
        m_path->OnEntityLeaveLevel(levelType, entity);
    swFireStationManager* stations = nullptr;
    if (m_campaign && m_campaign->GetMission())
        stations = m_campaign->GetMission()->GetFireStationManager();
    for (const auto& [id, component] : entity->GetComponents())
    {
        if (!component)
            continue;
        switch (id)
        {
        case weCOMP_SB_SIMPLE_POSITION:
            m_simplePositions.Remove(static_cast<sbCoSimplePosition*>(component));
            break;
        case weCOMP_SAN_ANIM_PLAY_LIST:
            m_playLists.Remove(static_cast<sanCoAnimPlayList*>(component));
            break;
        case weCOMP_SB_ENTITY_POSITION:
        {
            auto* position = static_cast<sbCoEntityPosition*>(component);
            m_entityPositions.Remove(position);
            // Only a position that is really in the grid is taken out, so one that never entered
            // it is left alone.
            if (position->IsInGrid())
                position->RemoveFromGrid();
            break;
        }
        case weCOMP_SB_WAYPOINT:
            m_waypoints.Remove(static_cast<sbCoWaypoint*>(component));
            if (stations)
            {
                // Both removals are tried without looking at the name, so they do not depend on
                // the name that was matched on entering.
                stations->RemoveStartLocation(entity);
                stations->RemoveEndLocation(entity);
            }
            break;
        case weCOMP_SAN_ANIM_PLAYER:
            m_players.Remove(static_cast<sanCoAnimPlayer*>(component));
            break;
        default:
            break;
        }
    }
}

void swSimuManager::Update(const cglSFrameInfo* step)
{
    // 1. Active-entity countdowns: the due entries are collected, then removed in one pass.
    if (m_actors)
    {
        sacActiveEntityList& active = m_actors->GetActiveEntityList();
        // Removing entries inside the loop would change the list being walked, so copies of the
        // due ones are gathered first.
        sacActiveEntityList::Entries due;
        for (sacActiveEntity& e : active.GetEntries())
        {
            if (e.kind == sacACTIVE_COUNTDOWN || e.kind == sacACTIVE_COUNTDOWN_2)
            {
                // A countdown of 3 becomes 2, then 1, then 0, and is due in the third step. One
                // that is already 0 is due at once; the test keeps the unsigned value from
                // wrapping round.
                if (e.data != 0)
                    --e.data;
                if (e.data == 0)
                    due.push_back(e);
            }
            else if (e.kind == sacACTIVE_DAMAGED)
            {
                // For this kind the data field carries the address of a damage component instead
                // of a count. Its damage for the tick is reset and the entry removed, so it lives
                // until the next step unless it is added again. A null address is removed as well.
                if (auto* damage = reinterpret_cast<sacCoDamageState*>(e.data))
                    damage->SetDamagedThisTick(0);
                due.push_back(e);
            }
        }
        if (!due.empty())
            active.RemovePairs(due);
    }
    // 2. The house manager (nothing per tick).
    if (m_house)
        m_house->UpdateTick();
    // 3 to 7.
    if (sbSimuEvents* events = sbSimuEvents::s_Get())
        events->Update(step);
    // The order is part of the behaviour: events come first, and the actors run after fire and
    // path, so they act on what those worked out in this same step.
    if (m_fire)
        m_fire->Update(step);
    if (m_path)
        m_path->Update(step);
    if (m_actors)
        m_actors->Update(step);
    // The animations that carry their entity move its simulated pose here, in the fixed step, so
    // that every peer moves it alike whatever its frame rate.
    for (sanCoAnimPlayer* player : m_players.Get())
        player->StepSimulation(step);
    // Last, so the mission sees the state after everything else has moved.
    if (m_campaign)
        m_campaign->Update(step);
}

bool swSimuManager::UpdateAnims(const cglSFrameInfo* frame)
{
    // While the clock is paused nothing is advanced and the answer is true. A null frame does not
    // count as paused and is passed on.
    if (frame && frame->clockPaused)
        return frame->clockPaused != 0;
    // The lists are updated before the players that are bound to them, so a player works with this
    // frame's list.
    for (sanCoAnimPlayList* list : m_playLists.Get())
        list->Update(frame);
    for (sanCoAnimPlayer* player : m_players.Get())
        player->Update(frame);
    return m_actors ? m_actors->UpdateAnims(frame) : true;
}

sbGridManager* swSimuManager::GetCellManager() const
{
    return m_house ? m_house->GetGridManager() : nullptr;
}

bool swSimuManager::PickStaticScene(const mmPnt3<float>& a, const mmPnt3<float>& b, mmPnt3<float>* hit,
                                    sgINode** node)
{
    const mmPnt3<float> delta = b - a;
    // Two equal points give no direction to normalise, so this counts as nothing hit. The outputs
    // keep their values whenever the result is false.
    if (delta.x == 0.0f && delta.y == 0.0f && delta.z == 0.0f)
        return false;
    // The limit is a squared distance. For points 300 apart it is 90000.
    const float limit = delta.SquaredLength();
    const mmPnt3<float> direction = mmNormalize(delta);
    for (sgINode* candidate : m_staticNodes)
    {
        if (!candidate)
            continue;
        // A hidden node is shown for the test; its world matrix is brought up to date first.
        auto* graphic = candidate->IsKindOf(sgCLASS_GRAPHIC) ? static_cast<sgGraphic*>(candidate) : nullptr;
        // Remembered so that only nodes hidden before the test are hidden again after it. Nodes
        // that are not graphics are tested as they are.
        const bool hidden = graphic && graphic->IsHidden();
        if (hidden)
            graphic->Show();
        (void)candidate->GetWorldMatrix();
        mmPnt3<float> point;
        const bool touched = geRayPickActor(geRay{a, direction}, candidate, limit, point); // beyond b is no hit
        if (hidden)
            graphic->Hide();
        // The first node touched in list order ends the search, so the returned point is not
        // necessarily the one closest to a.
        if (!touched)
            continue;
        if (hit)
            *hit = point;
        if (node)
            *node = candidate;
        return true;
    }
    return false;
}

void swSimuManager::AddStaticSceneNode(sgINode* node)
{
    if (node)
        m_staticNodes.push_back(node);
}

bool swSimuManager::FindPositionNear(mmPnt3<float>& out, weEntity* entity, float maxDistanceCm, float bandRadiusCm,
                                     float heightOffsetCm, const mmPnt3<float>& target, PositionFilter filter,
                                     void* filterArgument)
{
    // Walks the cells of a square band around the target, starting from the entity's side, and
    // takes the first one that the accept test allows. It does not compare candidates, so the
    // order of the walk decides the result.
    sbGridManager* grid = GetCellManager();
    if (!grid || !entity || grid->GetWidth() == 0 || grid->GetHeight() == 0)
        return false;
    sbSPosition pose;
    if (!GetEntityPose(entity, pose))
        return false;
    const mmPnt3<float> from = pose.position;

    // The band of cells around the target, clipped to the grid.
    const int32_t r = static_cast<int32_t>(bandRadiusCm / 100.0f);
    const int32_t tx = sbWorldToCell(target.x);
    const int32_t ty = sbWorldToCell(target.y);
    const int32_t xmin = std::max(tx - r, 0);
    const int32_t xmax = std::min(tx + r, int32_t(grid->GetWidth()) - 1);
    const int32_t ymin = std::max(ty - r, 0);
    const int32_t ymax = std::min(ty + r, int32_t(grid->GetHeight()) - 1);
    if (xmin > xmax || ymin > ymax) // the band lies wholly outside the grid
        return false;
    const int32_t ex = sbWorldToCell(from.x);
    const int32_t ey = sbWorldToCell(from.y);

    // Where the walk starts and in which direction it goes. An entity to the left of the band
    // starts at xmin and moves right, one to the right starts at xmax and moves left. The rows
    // below are handled alike.
    int32_t hx = ex, hstep = 0;
    if (ex <= xmin)
        hx = xmin, hstep = 1;
    else if (ex >= xmax)
        hx = xmax, hstep = -1;
    int32_t vy = ey, vstep = 0;
    if (ey <= ymin)
        vy = ymin, vstep = 1;
    else if (ey >= ymax)
        vy = ymax, vstep = -1;

    sbSectorManager& sectors = grid->GetSectorManager();
    const uint32_t uid = entity->GetUID();
    auto accept = [&](int32_t x, int32_t y) {
        const sbCell* cell = grid->GetCell(x, y);
        if (!cell)
            return false;
        // Two heights are in play: the cell's own for the sector test and for the result, and the
        // raised one for the distance and sight tests.
        const mmPnt3<float> centre(sbCellCentre(x), sbCellCentre(y), cell->height);
        if (!sectors.ArePositionsConnected(from, centre, uid))
            return false;
        const mmPnt3<float> point(centre.x, centre.y, cell->height + heightOffsetCm);
        // The height difference is tested first as the cheaper refusal. Written in the negative,
        // the test also refuses a value that is not a number.
        if (!(std::fabs(point.z - target.z) < maxDistanceCm))
            return false;
        if ((point - target).SquaredLength() > maxDistanceCm * maxDistanceCm)
            return false;
        // A filter given by the caller replaces the sight test and is not added to it. Without
        // one, any static node between the raised point and the target refuses the cell.
        if (filter ? !filter(point, filterArgument) : PickStaticScene(point, target, nullptr, nullptr))
            return false;
        // The result lies at the cell's height, without the offset used for testing, because it is
        // a place to stand.
        out = centre;
        return true;
    };
    // The k-th try around c: c, c - 1, c + 1, c - 2, c + 2, ...
    auto around = [](int32_t c, int32_t k) { return (k & 1) ? c - (k + 1) / 2 : c + k / 2; };

    // An entity level with or beyond the band's top or bottom edge approaches by rows; any other
    // approaches by columns.
    if (ey <= ymin || ey >= ymax)
    {
        // Rows, from the entity's side of the band.
        int32_t y = vy;
        for (int32_t row = 0; row < ymax - ymin - 1; ++row, y += vstep)
            for (int32_t k = 0; k < xmax - xmin; ++k)
            {
                const int32_t x = around(hx, k);
                // The tries alternate around the entity's own column, so they can fall outside the
                // band and are skipped there before the costlier accept test.
                if (x >= xmin && x <= xmax && accept(x, y))
                    return true;
            }
        return false;
    }
    // Columns; from the nearer side when the entity stands inside the band.
    if (ex > xmin && ex < xmax)
    {
        // With columns 10 to 20 and the entity in column 13, the distances are 3 and 7, so the
        // walk starts at 10 and goes right. From column 17 it starts at 20 and goes left. A tie
        // goes to the lower side.
        if (ex - xmin <= xmax - ex)
            hx = xmin, hstep = 1;
        else
            hx = xmax, hstep = -1;
    }
    int32_t x = hx;
    for (int32_t column = 0; column < xmax - xmin - 1; ++column, x += hstep)
        for (int32_t k = 0; k < ymax - ymin; ++k)
        {
            const int32_t y = around(ey, k);
            if (y >= ymin && y <= ymax && accept(x, y))
                return true;
        }
    return false;
}

int32_t swSimuManager::CheckAttackPosition(weEntity* unit, const char* command, const mmPnt3<float>& targetCm,
                                           const mmPnt3<float>& candidateCm, float minDistanceCm, float rangeFactor,
                                           void* actorHolder, mmPnt3<float>* hit)
{
    const auto* component = unit ? dynamic_cast<const sacCoUnit*>(unit->GetComponent(weCOMP_SAC_UNIT)) : nullptr;
    if (!component) // nothing to aim with
        return ATTACK_NO_AIM;
    // The factor scales the unit's base range: 0.8 with a base of 2000 cm gives 1600 cm. No hot
    // point is passed, and no profile is returned, so the caller's command stays the one that is
    // judged.
    return AttackPositionCode(unit, command, targetCm, candidateCm, minDistanceCm,
                              rangeFactor * component->GetAim().baseRangeCm, nullptr, actorHolder, hit, nullptr);
}

int32_t swSimuManager::EvaluateFirePosition(weEntity* unit, const char*& profile, const mmPnt3<float>& targetCm,
                                            const mmPnt3<float>& standCm, float rangeMinCm, float rangeMaxCm,
                                            const sfiCoHotPoint* hotPoint, mmPnt3<float>* hit, int32_t* posture)
{
    // Here the range is already a distance in cm. The profile serves as input and output: for a
    // fireman it is replaced by the tag of the chosen posture. The null holder means that only the
    // static scene can block the line, not actors.
    return AttackPositionCode(unit, profile, targetCm, standCm, rangeMinCm, rangeMaxCm, hotPoint, nullptr, hit,
                              &profile, posture);
}

int32_t swSimuManager::AttackPositionCode(weEntity* unit, const char* command, const mmPnt3<float>& targetCm,
                                          const mmPnt3<float>& candidateCm, float minDistanceCm, float range,
                                          const sfiCoHotPoint* hotPoint, void* actorHolder, mmPnt3<float>* hit,
                                          const char** profile, int32_t* postureOut)
{
    // Set before the first exit, so -1 tells the caller that no posture was reached.
    if (postureOut)
        *postureOut = -1;
    auto* component = unit ? dynamic_cast<sacCoUnit*>(unit->GetComponent(weCOMP_SAC_UNIT)) : nullptr;
    if (!component) // nothing to aim with
        return ATTACK_NO_AIM;
    const mmPnt3<float> d = candidateCm - targetCm;
    // Height and ground distance are each compared with the range, so the reach is a cylinder and
    // not a sphere. With a range of 1000, a candidate 800 away on the ground and 800 higher
    // passes, although the straight distance is about 1131. Squares avoid the root, and a distance
    // equal to the range still passes.
    if (range * range < d.z * d.z)
        return ATTACK_OUT_OF_REACH;
    // The horizontal test is against the range itself: the factor alone is a ratio, not a distance.
    if (range * range < d.x * d.x + d.y * d.y)
        return ATTACK_OUT_OF_REACH;
    // The minimum, in contrast, is measured as the straight distance in all three axes.
    if (d.SquaredLength() < minDistanceCm * minDistanceCm)
        return ATTACK_TOO_CLOSE;

    const float freeRadius = 1.5f * component->GetAim().reachCm;
    if (unit->GetType() == sbENTITY_FIREMAN)
    {
        const char* tag = "attackfire";
        mmPnt3<float> aim, direction;
        bool fourth = false;
        int32_t posture = -1;
        // May replace the tag with that of another posture and supplies the aim point from which
        // the line to the target is tested below.
        if (!component->ChooseAttackPosture(tag, candidateCm, targetCm, hotPoint, aim, direction, fourth, posture))
            return ATTACK_NO_AIM;
        if (postureOut)
            *postureOut = posture;
        // When the caller wants the profile, the chosen tag also takes the place of the command,
        // so the test that follows judges the posture actually picked.
        if (profile)
        {
            *profile = tag;
            command = tag;
        }
        const bool attackFire =
            command && (std::strcmp(command, "attackfire") == 0 || std::strcmp(command, "attackfire_down") == 0);
        mmPnt3<float> chosen = aim;
        // Water canons and commands other than the two attackfire ones need free space near the
        // aim point, and the line is then tested from the free position found. The others keep the
        // aim point itself.
        if (component->GetKind() == sacUNIT_KIND_WATER_CANON || !attackFire)
        {
            if (!sbHookFindFreePosition(&chosen, aim, freeRadius, unit) ||
                !sbHookPickEntities(actorHolder, targetCm, chosen, 0.0f, true, true, nullptr, nullptr))
                return ATTACK_OUT_OF_REACH;
        }
        // A true answer means that the line is clear; hit receives the obstacle when it is not.
        if (sbHookPickEntities(actorHolder, targetCm, chosen, 0.0f, true, true, hit, nullptr))
            return ATTACK_OK;
        // For the attackfire commands a blocked line is reported as too close, for other commands
        // as out of reach.
        return attackFire ? ATTACK_TOO_CLOSE : ATTACK_OUT_OF_REACH;
    }

    // A vehicle standing at the candidate with its present heading.
    sbSPosition pose = component->GetPose();
    // The pose holds the coordinates twice, and both are replaced so that they agree. The rest of
    // it, with the rotation, is kept.
    pose.x = candidateCm.x;
    pose.y = candidateCm.y;
    pose.position = candidateCm;
    float elevation = 0.0f;
    if (!component->ComputeSprinklerAim(pose, targetCm, elevation))
        return ATTACK_NO_AIM;
    if (component->GetKind() == sacUNIT_KIND_WATER_TOWER) // the nacelle must clear the scene and see the fire
    {
        mmPnt3<float> nacelle;
        // A static node between the candidate and the nacelle means that it cannot be raised
        // there, which is a failure to aim. A blocked line from the nacelle to the target is out
        // of reach instead.
        if (!component->PlaceNacelle(pose, targetCm, nacelle) || PickStaticScene(candidateCm, nacelle, nullptr, nullptr))
            return ATTACK_NO_AIM;
        if (!sbHookPickEntities(actorHolder, targetCm, nacelle, 0.0f, true, true, nullptr, nullptr))
            return ATTACK_OUT_OF_REACH;
        return sbHookPickEntities(actorHolder, targetCm, nacelle, 0.0f, true, true, hit, nullptr) ? ATTACK_OK
                                                                                               : ATTACK_OUT_OF_REACH;
    }
    mmMatrix44 frame;
    if (postureOut)
        *postureOut = 2;
    // The nozzle's place is read from the fourth row of the matrix, which holds the translation.
    component->GetAimedNozzleMatrix(frame, pose, 2, targetCm);
    const mmPnt3<float> nozzle(frame.m[3][0], frame.m[3][1], frame.m[3][2]);
    mmPnt3<float> free;
    // Only the answer counts here; the line below still starts at the nozzle.
    if (!sbHookFindFreePosition(&free, nozzle, freeRadius, unit))
        return ATTACK_OUT_OF_REACH;
    return sbHookPickEntities(actorHolder, targetCm, nozzle, 0.0f, true, true, hit, nullptr) ? ATTACK_OK
                                                                                           : ATTACK_OUT_OF_REACH;
}

bool swSimuManager::IsInOpening(weEntity* entity, mmPnt3<float>& out)
{
    sbGridManager* grid = GetCellManager();
    sbSPosition pose;
    if (!grid || !entity || !GetEntityPose(entity, pose))
        return false;
    const int32_t x = static_cast<int32_t>(pose.position.x / 100.0f);
    const int32_t y = static_cast<int32_t>(pose.position.y / 100.0f);
    const sbCell* cell = grid->GetCell(x, y);
    // The cell flags are a quick refusal, so the entities in the cell are looked through only
    // where there is an opening.
    if (!cell || !(cell->flags & (sbCELL_OPENING | sbCELL_OPENING_RAISED)))
        return false;
    const sbCellProperties* record = grid->GetCellProperties(x, y);
    if (!record)
        return false;
    for (weEntity* item : record->GetEntities())
    {
        if (!item || item->GetType() != sbENTITY_ITEM)
            continue;
        const auto* component = dynamic_cast<const sacCoItem*>(item->GetComponent(weCOMP_SAC_ITEM));
        sbSPosition itemPose;
        // Items without an item component, without a pose or that are no opening are passed over.
        // The first real opening in the cell decides.
        if (!component || !component->IsOpening() || !GetEntityPose(item, itemPose))
            continue;
        mmMatrix44 orientation;
        sbCoSimplePosition::s_BuildNodeMatrix(orientation, itemPose.position, itemPose.rotation);
        // The opening's facing axis is the second row of its orientation, negated.
        const mmPnt3<float> axis(-orientation.m[1][0], -orientation.m[1][1], -orientation.m[1][2]);
        const mmPnt3<float> toEntity = pose.position - itemPose.position;
        // Gives the point 100 cm beyond the opening, on the side away from the entity. With the
        // item at y 500 and the axis along +y, an entity at y 530 yields 400 and one at y 470
        // yields 600. Standing exactly in the plane counts as the axis side.
        out = mmPnt3<float>::Dot(toEntity, axis) >= 0.0f ? itemPose.position - axis * 100.0f
                                                          : itemPose.position + axis * 100.0f;
        return true;
    }
    return false;
}

bool swSimuManager::s_LineOfSight(const mmPnt3<float>& a, const mmPnt3<float>& b, float thickness, bool staticOff,
                                  mmPnt3<float>* hit, sgINode** node, void* context)
{
    auto* self = static_cast<swSimuManager*>(context);
    // Closed, intact doors and windows stop the line; open or broken ones let it through.
    if (self->m_actors && self->m_actors->PickActorOnSegment(b, a, hit, true, thickness, false, node) != 0)
        return false;
    if (staticOff)
        return true;
    return !self->PickStaticScene(b, a, hit, node);
}

bool swSimuManager::s_PickEntities(void* holder, const mmPnt3<float>& a, const mmPnt3<float>& b, float,
                                   bool testStatic, bool testActors, mmPnt3<float>* hit, sgINode** node,
                                   void* context)
{
    auto* self = static_cast<swSimuManager*>(context);
    const auto* actors = static_cast<const sacActorHolder*>(holder);
    // The ray starts at b and points to a, so an actor counts as hit only between the two points;
    // the limit is the squared distance.
    const mmPnt3<float> delta = a - b;
    // Equal points give no ray: nothing lies between them.
    if (testActors && actors && actors->HasActors() && self->m_actors &&
        (delta.x != 0.0f || delta.y != 0.0f || delta.z != 0.0f))
    {
        const float limit = delta.SquaredLength();
        const mmPnt3<float> ray = mmNormalize(delta);
        // The holder's order decides: the first actor hit ends the walk, nearer ones after it included.
        for (weEntity* actor : actors->GetActors())
        {
            if (!self->m_actors->TestActorRay(actor, b, ray, hit, false, limit, FLT_MAX))
                continue;
            // The outputs are filled only for a blocked line, when the function returns false.
            if (node)
                *node = sacActorManager::s_GetActorNode(actor);
            return false;
        }
    }
    // Reached when no actor blocks the line. If the static scene is not to be tested either, the
    // line counts as clear.
    if (testStatic)
        return !self->PickStaticScene(b, a, hit, node);
    return true;
}

bool swSimuManager::s_FindFreePosition(mmPnt3<float>* out, const mmPnt3<float>& point, float radiusCm,
                                       weEntity* entity, void* context)
{
    auto* self = static_cast<swSimuManager*>(context);
    sbGridManager* grid = self ? self->GetCellManager() : nullptr;
    if (!grid || !out) // no level grid: nothing to search
        return false;
    // A cell carrying any one of these flags is not free. The asking entity's id goes along with
    // them, or 0 when there is no entity.
    constexpr uint16_t taken = sbCELL_BLOCKED | sbCELL_FIRE_ZONE_2 | sbCELL_OCCUPATION_2 | sbCELL_OCCUPATION_1 |
                               sbCELL_OPENING_RAISED | sbCELL_WALKER;
    // The radius is cut to whole cells: 225 cm allows 2 and 80 cm allows 0. Without a path manager
    // the filter is given a null calculator.
    return grid->FindFreePosition(*out, point, entity ? entity->GetUID() : 0, taken,
                                  &spPathManager::s_FreePositionFilter,
                                  self->GetPathManager() ? self->GetPathManager()->GetCalculator() : nullptr,
                                  static_cast<int32_t>(radiusCm / 100.0f), sbFREE_TEST_HEAT, 8);
}

bool swSimuManager::FindApproachPosition(mmPnt3<float>& out, const weComponent* actorPosition, float searchRadiusCm,
                                         const mmPnt3<float>& point) const
{
    const sbGridManager* grid = GetCellManager();
    if (!grid || !actorPosition)
        return false;
    const int32_t cx = sbWorldToCell(point.x);
    const int32_t cy = sbWorldToCell(point.y);
    // Negative coordinates are refused outright, whatever cell they convert to.
    if (point.x < 0.0f || point.y < 0.0f || !grid->GetCell(cx, cy))
        return false;
    const uint32_t asker = actorPosition->GetOwnerUID();
    const bool vehicle = actorPosition->GetEntityType() == sbENTITY_FIREVEHICLE;
    // People and vehicles have separate sector numbers in a cell, and 0 means that the cell
    // belongs to no sector of that layer.
    auto inLayer = [vehicle](const sbCell* cell) { return (vehicle ? cell->vehicleSector : cell->humanSector) != 0; };
    // The supplier or target stands at the point itself: the actor needs a cell nobody else holds.
    auto standable = [&](int32_t x, int32_t y, const mmPnt3<float>& at) {
        const sbCell* cell = grid->GetCell(x, y);
        return cell && inLayer(cell) && grid->IsCellFree(asker, x, y, at, sbFREE_TEST_HEAT);
    };
    // The point is returned exactly as given when it will do. Otherwise the result is the centre
    // of a cell, at that cell's height.
    if (standable(cx, cy, point))
    {
        out = point;
        return true;
    }
    const int32_t radius = static_cast<int32_t>(searchRadiusCm / 100.0f);
    // Below 100 cm there is no neighbouring cell to try.
    if (radius < 1)
        return false;
    // The reach flood of the people's search (open doors allowed, as there): a cell it does not mark
    // lies behind a wall or a long detour.
    std::vector<uint8_t> reach(size_t(4) * size_t(radius + 1) * size_t(radius + 1), 0);
    const spPathManager* paths = GetPathManager();
    // Marks the cells reachable from the centre, once for the whole search. The buffer starts
    // zeroed, so an unmarked cell reads as unreachable; a radius of 2 gives 36 entries, enough for
    // the 25 cells around the centre.
    spPathManager::s_FreePositionFilter(cx, cy, asker, reach.data(), radius, paths ? paths->GetCalculator() : nullptr, 8);
    for (int32_t ring = 1; ring <= radius; ++ring)
        for (int32_t x = cx - ring; x <= cx + ring; ++x)
        {
            // Only the outline of each square is visited, since the inner cells had their turn in
            // smaller rings. The two outer columns take every row, the others just the first and
            // last: ring 1 tries 8 cells and ring 2 tries 16. Nearer rings thus win over farther
            // ones.
            const bool side = (x == cx - ring || x == cx + ring);
            for (int32_t y = cy - ring; y <= cy + ring; y += side ? 1 : 2 * ring)
            {
                const sbCell* cell = grid->GetCell(x, y);
                // GetCell also covers the parts of a ring that lie outside the grid. The reach
                // mark is looked up by the offset from the centre, not by the grid position.
                if (!cell || !reach[size_t(sbCellManager::ReachMaskIndex(x - cx, y - cy, radius))])
                    continue;
                const mmPnt3<float> candidate(sbCellCentre(x), sbCellCentre(y), cell->height);
                if (!standable(x, y, candidate))
                    continue;
                out = candidate;
                return true;
            }
        }
    return false;
}

bool swSimuManager::s_PickStatic(const mmPnt3<float>& a, const mmPnt3<float>& b, mmPnt3<float>* hit, void* context,
                                 sgINode** node)
{
    // True means that something was hit, the reverse of the line-of-sight and entity hooks, where
    // true means a clear line.
    return static_cast<swSimuManager*>(context)->PickStaticScene(a, b, hit, node);
}

bool swSimuManager::s_ActionCell(weEntity* unit, int32_t x, int32_t y, const mmPnt3<float>& reference,
                                 float heightOffset, float range, const mmPnt3<float>& target,
                                 sbActionCellFilterFn filter, void* user, mmPnt3<float>* accepted, void* context)
{
    auto* self = static_cast<swSimuManager*>(context);
    // A null context or a missing grid simply makes the cell unsuitable.
    return self && s_TestActionCell(self->GetCellManager(), unit, x, y, reference, heightOffset, range, target, filter,
                                    user, accepted);
}

bool swSimuManager::s_TestActionCell(sbGridManager* grid, weEntity* unit, int32_t x, int32_t y,
                                     const mmPnt3<float>& reference, float heightOffset, float range,
                                     const mmPnt3<float>& target, sbActionCellFilterFn filter, void* user,
                                     mmPnt3<float>* accepted)
{
    if (!grid || !unit)
        return false;
    const sbCell* cell = grid->GetCell(x, y);
    // The walk is judged from the cell under the reference point, which need not be where the unit
    // stands. Both cells must lie inside the grid.
    const sbCell* from = grid->GetCell(sbWorldToCell(reference.x), sbWorldToCell(reference.y));
    if (!cell || !from)
        return false;
    const mmPnt3<float> point(sbCellCentre(x), sbCellCentre(y), cell->height + heightOffset);
    // The sector test takes the unit's id, so the connection is judged for this unit.
    if (!grid->GetSectorManager().AreCellsConnected(from, cell, unit->GetUID()))
        return false;
    // The height limit is strict and the distance limit is not. With a range of 1000, a point 1000
    // away on the level passes, while one 1000 straight above is refused.
    if (std::fabs(target.z - point.z) >= range || (target - point).Length() > range)
        return false;
    // The caller's filter comes last, so it is asked only about cells that are connected and in
    // range.
    if (filter && !filter(unit, x, y, point, user))
        return false;
    // Written on success only, and with the height offset included, unlike the result of
    // FindPositionNear.
    if (accepted)
        *accepted = point;
    return true;
}
