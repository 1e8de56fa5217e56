#include "tools/missionrun/mrMissionRun.h"

#include "APPLI/AppliEntity/aenEntity.h"
#include "APPLI/AppliEntity/aenEntityManager.h"
#include "APPLI/AppliMain/amaMainApplication.h"
#include "APPLI/AppliMain/amaMainController.h"
#include "APPLI/AppliWorld/awdGameCommandsManager.h"
#include "APPLI/AppliWorld/awdWorldManager.h"
#include "CORE/CoreGameLoop/cglScheduler.h"
#include "KXLIB/Core/kxClock.h"
#include "KXLIB/Core/kxError.h"
#include "KXLIB/Core/kxGlobals.h"
#include "KXLIB/Core/kxStreamBin.h"
#include "KXLIB/Core/kxStreamIO.h"
#include "SIMU/SimuActor/sacActorManager.h"
#include "SIMU/SimuActor/sacCoCapacity.h"
#include "SIMU/SimuActor/sacCoSimuActor.h"
#include "SIMU/SimuActor/sacCoUnit.h"
#include "SIMU/SimuActor/sacUnitCapacitiesSet.h"
#include "SIMU/SimuBase/sbCell.h"
#include "SIMU/SimuBase/sbCoWaypoint.h"
#include "SIMU/SimuBase/sbGridManager.h"
#include "SIMU/SimuBase/sbPublicDefinitions.h"
#include "SIMU/SimuBase/sbSectorGroupInfo.h"
#include "SIMU/SimuBase/sbSectorManager.h"
#include "SIMU/SimuBase/sbSimUtil.h"
#include "SIMU/SimuBase/sbSimuSettings.h"
#include "SIMU/SimuFire/sfiAttackZone.h"
#include "SIMU/SimuFire/sfiCoHotPoint.h"
#include "SIMU/SimuFire/sfiFireManager.h"
#include "SIMU/SimuPath/spPathManager.h"
#include "SIMU/SimuWorld/swSimuManager.h"
#include "WORLD/WorldBase/wbGlobalSettings.h"
#include "WORLD/WorldBase/wpProperty.h"
#include "WORLD/WorldBase/wpPropertySet.h"
#include "WORLD/WorldEntity/weComponentType.h"
#include "WORLD/WorldEntity/weEntityType.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>

namespace
{
namespace fs = std::filesystem;

// The seed every peer of the run's game shares (the host hands its own to the others).
constexpr uint32_t SHARED_SEED = 20061;

// The burning block: COLUMNS x ROWS hot points SPACING cm apart, its corner at (FIRE_X, FIRE_Y); its
// east column lit. Neighbours lie within the class's lighting range (300 cm), so the fire spreads
// through the block; the scene's class (type A, grows for 15 minutes) keeps it burning for half a run
// of 10 000 steps (5 steps a second) while firemen put points out, and burnt out by its end.
constexpr int32_t COLUMNS = 10;
constexpr int32_t ROWS = 6;
constexpr float SPACING = 250.0f;
constexpr float FIRE_X = 6000.0f;
constexpr float FIRE_Y = 5000.0f;
constexpr float LIT_INTENSITY = 100.0f;
constexpr float RESERVE = 100.0f; // the scene's firemen carry a finite hose reserve

// The demo level's own hot point "HotPoint01", against the house's west gable.
constexpr float DEMO_FIRE_X = 7120.0f;
constexpr float DEMO_FIRE_Y = 6450.0f;

const char* const HOT_CLASS = "Data/Design/Fire/HotPoint_Run.class";
const char* const SMOKE_CLASS = "Data/Design/Fire/SmokePoint_Run.class";
const char* const WIND_CLASS = "Data/Design/Fire/Wind_Run.class";
const char* const TYPE_LINE =
    "Type#TYPE = ENUM INVALID CHARACTER ITEM ROOM OPENING CAMERA SETTINGS LEVEL WAYPOINT CONTACT CLONE "
    "HOTPOINT SMOKEPOINT FIREMAN FIREVEHICLE GROUP TRIGGER LIGHT CIVIL STATIC_ITEM SOUND\n";

// The run's own clock: the frame loop sets its time.
class RunClock : public kxClock
{
public:
    int64_t GetTime() override { return now; }
    int64_t now = 0; // milliseconds
};

std::string HotName(int32_t column, int32_t row)
{
    return "run_hp_" + std::to_string(column) + "_" + std::to_string(row);
}

// What the "Network" task does in this run, besides the lockstep layer's own work.
struct RunState
{
    const mrOptions* options = nullptr;
    amaMainController* controller = nullptr;
    mrResult* result = nullptr;
    cglTaskCallback network = nullptr; // the task's own body and context
    void* networkContext = nullptr;
    size_t nextOrder = 0;
    float reserve = -1.0f; // the scene's water after the last step (-1: not read yet)
    std::vector<const mrOrder*> orders; // sorted by step
};
RunState* g_run = nullptr;

aenEntity* Find(awdWorldManager* world, const std::string& name)
{
    return world->GetEntityManager()->FindEntityByName(kxString(name.c_str()));
}

// The firemen the level's station sent (every fireman but the scene's), aboard or out, by UID: the
// same list in a game loaded from a save as in the game that wrote it.
std::vector<uint32_t> Crew(awdWorldManager* world)
{
    kxVector<sacCoUnit*> firemen;
    world->GetSimuManager()->GetActorManager()->GetActorsOfType(sbENTITY_FIREMAN, firemen);
    std::vector<uint32_t> crew;
    for (sacCoUnit* unit : firemen)
        if (weEntity* entity = static_cast<sacCoSimuActor*>(unit)->GetEntity();
            entity && std::strncmp(entity->GetName().GetText(), "run_", 4) != 0)
            crew.push_back(entity->GetUID());
    std::sort(crew.begin(), crew.end());
    return crew;
}

// The UIDs of the order's units; "@crew" names the whole crew, "@crew1", "@crew2"... one of it.
awdGameCommandsManager::UnitList Units(awdWorldManager* world, const mrOrder& order)
{
    awdGameCommandsManager::UnitList list;
    for (const std::string& name : order.units)
    {
        if (name.rfind("@crew", 0) == 0)
        {
            const std::vector<uint32_t> crew = Crew(world);
            const size_t which = size_t(std::atoi(name.c_str() + 5));
            for (size_t i = 0; i < crew.size(); ++i)
                if (which == 0 || which == i + 1)
                    list.push_back(crew[i]);
            continue;
        }
        if (aenEntity* e = Find(world, name))
            list.push_back(e->GetUID());
    }
    return list;
}

} // namespace

void mrGiveOrder(awdWorldManager* world, const mrOrder& order)
{
    awdGameCommandsManager* commands = world->GetGameCommandsManager();
    const awdGameCommandsManager::UnitList units = Units(world, order);
    aenEntity* target = order.target.empty() ? nullptr : Find(world, order.target);
    const uint32_t targetUID = target ? target->GetUID() : 0;
    const mmPnt3<float> point(order.x, order.y, order.z);
    switch (order.kind)
    {
    case mrOrder::MOVE: commands->CmdMoveTo(units, point, order.run); break;
    case mrOrder::ATTACK: commands->CmdAttackFire(units, targetUID, order.run); break;
    case mrOrder::WATER: commands->CmdForceWatering(units, point, order.run); break;
    case mrOrder::RESUPPLY: commands->CmdResupply(units, targetUID, order.run); break;
    case mrOrder::DEBARK: commands->CmdDebark(units, targetUID, order.run); break;
    case mrOrder::STOP: commands->CmdStop(units); break;
    }
}

namespace
{

// The water the scene's firemen have left in their hoses.
float SceneReserve(awdWorldManager* world)
{
    float reserve = 0.0f;
    for (int32_t i = 1; i <= 3; ++i)
    {
        aenEntity* man = Find(world, "run_man_" + std::to_string(i));
        auto* capacity = man ? dynamic_cast<sacCoCapacity*>(man->GetComponent(weCOMP_SAC_CAPACITY)) : nullptr;
        if (capacity && capacity->GetUnitSet())
            reserve += capacity->GetUnitSet()->reserve.reservePoints;
    }
    return reserve;
}

// The lockstep layer's dump: the actor manager's blocks, then the fire manager's, on one stream.
mrStepDump WriteDump(awdWorldManager* world, int32_t step)
{
    mrStepDump dump;
    dump.step = step;
    swSimuManager* simu = world->GetSimuManager();
    kxStreamBin out;
    out.SetDirection(kxSTREAM_WRITE);
    simu->GetActorManager()->WriteSyncDump(out);
    simu->GetFireManager()->WriteSyncDump(out);
    const uint8_t* bytes = out.GetBuffer();
    const uint32_t size = out.GetPosition();
    dump.crc = kxCrc32(bytes, size);
    for (const sfiCoHotPoint* hot : simu->GetFireManager()->GetHotPoints())
        dump.burning += hot->GetIntensity() > 0.0f;
    if (aenEntity* level = Find(world, "HotPoint01"))
        if (auto* hot = dynamic_cast<sfiCoHotPoint*>(level->GetComponent(weCOMP_SFI_HOT_POINT)))
            dump.levelFire = hot->GetIntensity();
    // Blocks: u32 CRC, u32 name length with the terminator, the name and its terminator.
    for (uint32_t at = 0; at + 8 <= size;)
    {
        uint32_t crc = 0, length = 0;
        std::memcpy(&crc, bytes + at, 4);
        std::memcpy(&length, bytes + at + 4, 4);
        if (length == 0 || at + 8 + length > size)
            break;
        dump.blocks.emplace_back(std::string(reinterpret_cast<const char*>(bytes + at + 8), length - 1), crc);
        at += 8 + length;
    }
    return dump;
}

// The "Network" task of the run: the lockstep layer's own work, then, in a frame that ran a step, the
// orders stamped with that step and the step's dump.
void NetworkTask(const cglSFrameInfo* frame, void* context)
{
    RunState* run = g_run;
    if (run && run->network)
        run->network(frame, context);
    if (!run || frame->step <= 0.0f)
        return;
    awdWorldManager* world = run->controller->GetWorldManager();
    const int32_t step = frame->stepCounter;
    while (run->nextOrder < run->orders.size() && run->orders[run->nextOrder]->step <= step)
    {
        if (run->orders[run->nextOrder]->step == step)
            mrGiveOrder(world, *run->orders[run->nextOrder]);
        ++run->nextOrder;
    }
    run->result->dumps.push_back(WriteDump(world, step));
    const float reserve = SceneReserve(world);
    if (run->reserve >= 0.0f && reserve < run->reserve)
        run->result->reserveUsed += run->reserve - reserve;
    run->reserve = reserve;
}

// Puts the run's body in the "Network" slot; the controller registers its task lists afresh when the
// interface changes, so this is checked before every frame.
void WrapNetworkTask(cglScheduler* scheduler, RunState& run)
{
    for (int32_t i = 0; i < scheduler->GetTaskCount(); ++i)
    {
        cglSClientSlot* slot = scheduler->GetTask(i);
        if (!slot->name.EqualsNoCase("Network") || slot->callback == &NetworkTask)
            continue;
        run.network = slot->callback;
        run.networkContext = slot->context;
        slot->callback = &NetworkTask;
    }
}

void WriteText(const std::string& path, const std::string& text)
{
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// One person sector over the floor (the border cells left out), open between every pair of
// neighbouring cells, its routes built: what the level tools write for an open floor.
void WriteOpenFloorSector(awdWorldManager* world)
{
    sbGridManager* grid = world->GetGridManager();
    if (!grid)
        return;
    sbSectorManager& sectors = grid->GetSectorManager();
    for (int32_t y = 1; y + 1 < grid->GetHeight(); ++y)
        for (int32_t x = 1; x + 1 < grid->GetWidth(); ++x)
            grid->GetCell(x, y)->humanSector = 1;
    sbSectorGroupInfo* people = sectors.GetGroupInfo(sbMOVEMENT_PEOPLE);
    auto& list = people->GetSectors();
    list.resize(2);
    list[1].group = 1;
    people->GetGroups().resize(1); // groups count from 1
    auto& masks = people->GetPassageMasks();
    const auto& codes = sectors.GetNeighbourDirections();
    for (int32_t x = 0; x < grid->GetWidth(); ++x)
        for (int32_t y = 0; y < grid->GetHeight(); ++y)
        {
            uint8_t mask = 0;
            const sbCell* a = grid->GetCell(x, y);
            for (int32_t dx = -1; dx <= 1; ++dx)
                for (int32_t dy = -1; dy <= 1; ++dy)
                {
                    const sbCell* b = grid->GetCell(x + dx, y + dy);
                    if ((dx || dy) && b && a->humanSector && b->humanSector)
                        mask |= uint8_t(1u << codes[dx + 1][dy + 1]);
                }
            masks[size_t(x)][size_t(y)] = mask;
        }
    kxStreamBin out;
    out.SetDirection(kxSTREAM_WRITE);
    (void)sectors.Serialize(out, 0); // marks the sectors valid
    kxStreamBin routes;
    routes.SetDirection(kxSTREAM_WRITE);
    (void)world->GetSimuManager()->GetPathManager()->LevelSerialize(0, routes, 0);
}

// Takes blocks of the heap and gives some back, in a pattern drawn from the seed, so that what is
// allocated next lands elsewhere. The blocks kept are freed when the run ends.
struct HeapShuffle
{
    explicit HeapShuffle(uint32_t seed) : state(seed) {}
    void Shake()
    {
        if (state == 0)
            return;
        std::vector<std::unique_ptr<char[]>> taken;
        for (int i = 0; i < 64; ++i)
        {
            state = state * 214013u + 2531011u;
            const size_t size = 16 + ((state >> 16) & 0x7FF);
            taken.emplace_back(new char[size]);
        }
        for (size_t i = 0; i < taken.size(); ++i)
            if ((state >> (i % 31)) & 1u)
                kept.push_back(std::move(taken[i]));
    }
    uint32_t state;
    std::vector<std::unique_ptr<char[]>> kept;
};

// The scene's own wind, for a level without one.
bool AddSceneWind(aenEntityManager* entities, std::string& error)
{
    aenEntity* wind = entities->NewEntity({"Data\\Design\\Fire\\Wind_Run.class", 0, 0,
                                           aenEntityManager::DEFAULT_FEATURES, true});
    auto* waypoint = wind ? dynamic_cast<sbCoWaypoint*>(wind->GetComponent(weCOMP_SB_WAYPOINT)) : nullptr;
    if (!waypoint)
    {
        error = "the wind has no waypoint";
        return false;
    }
    waypoint->SetWaypointType(sbCoWaypoint::TYPE_WIND);
    waypoint->SetSize(1.5f);
    if (!entities->SetupEntity("run_wind", wind, 0, false, FIRE_X, FIRE_Y - 1000.0f, 0.0f, 0.0f, 0.0f,
                               1.5707964f))
    {
        error = "the wind could not be placed";
        return false;
    }
    return true;
}

// The burning scene the shipped level does not hold yet.
bool AddFireScene(awdWorldManager* world, HeapShuffle& shuffle, std::string& error)
{
    aenEntityManager* entities = world->GetEntityManager();
    WriteOpenFloorSector(world);

    // The wind blows along +x (its direction is the negated second axis of its orientation). A level
    // has one wind: the level's own, when it has one, blows as the scene's.
    shuffle.Shake();
    if (weEntity* levelWind = world->GetSimuManager()->GetFireManager()->GetWind())
    {
        auto* waypoint = static_cast<sbCoWaypoint*>(levelWind->GetComponent(weCOMP_SB_WAYPOINT));
        if (!waypoint)
        {
            error = "the level's wind has no waypoint";
            return false;
        }
        waypoint->SetSize(1.5f);
    }
    else if (!AddSceneWind(entities, error))
        return false;

    for (int32_t row = 0; row < ROWS; ++row)
        for (int32_t column = 0; column < COLUMNS; ++column)
        {
            shuffle.Shake();
            const std::string name = HotName(column, row);
            aenEntity* e = entities->CreateEntity(name.c_str(), "Data\\Design\\Fire\\HotPoint_Run.class", 0, false,
                                                  FIRE_X + column * SPACING, FIRE_Y + row * SPACING, 0.0f, 0.0f,
                                                  0.0f, 0.0f);
            auto* hot = e ? dynamic_cast<sfiCoHotPoint*>(e->GetComponent(weCOMP_SFI_HOT_POINT)) : nullptr;
            if (!hot)
            {
                error = "hot point " + name + " could not be made";
                return false;
            }
            // Every cell around a point lets a fireman aim at it standing (the level tools' zone).
            for (int32_t dx = -sfiAttackZone::HALF_WIDTH; dx <= sfiAttackZone::HALF_WIDTH; ++dx)
                for (int32_t dy = -sfiAttackZone::HALF_WIDTH; dy <= sfiAttackZone::HALF_WIDTH; ++dy)
                    hot->GetAttackZone().SetFlag(dx, dy, 0, true);
            if (column == COLUMNS - 1) // the east column, away from the firemen
            {
                wpProperty* intensity = e->GetPropertySet()->GetProperty("HOTPOINT_PROPS", "CurrentIntensity");
                const kxString lit(std::to_string(int(LIT_INTENSITY)).c_str());
                if (!intensity || !intensity->FromString(&lit))
                {
                    error = "hot point " + name + " could not be lit";
                    return false;
                }
            }
        }

    // Smoke gathers over the block.
    for (int32_t i = 0; i < 3; ++i)
    {
        shuffle.Shake();
        const std::string name = "run_smoke_" + std::to_string(i);
        if (!entities->CreateEntity(name.c_str(), "Data\\Design\\Fire\\SmokePoint_Run.class", 0, false,
                                    FIRE_X + 250.0f + i * 500.0f, FIRE_Y + 375.0f, 300.0f, 0.0f, 0.0f, 0.0f))
        {
            error = "smoke point " + name + " could not be made";
            return false;
        }
    }

    // Three firemen west of the block, within reach of its first column.
    for (int32_t i = 0; i < 3; ++i)
    {
        shuffle.Shake();
        const std::string name = "run_man_" + std::to_string(i + 1);
        aenEntity* man = entities->CreateEntity(name.c_str(), "Data\\Design\\Unit\\Fireman.class", 0, false,
                                                FIRE_X - 1500.0f, FIRE_Y + i * 300.0f, 0.0f, 0.0f, 0.0f, 0.0f);
        auto* capacity = man ? dynamic_cast<sacCoCapacity*>(man->GetComponent(weCOMP_SAC_CAPACITY)) : nullptr;
        sacUnitCapacitiesSet* set = capacity ? capacity->GetUnitSet() : nullptr;
        if (!set)
        {
            error = "fireman " + name + " could not be made";
            return false;
        }
        set->reserve.infiniteReserve = false;
        set->reserve.reserveMax = RESERVE;
        set->reserve.reservePoints = RESERVE;
    }
    return true;
}

std::string FinalState(awdWorldManager* world, const cglScheduler* scheduler, const mrStepDump* last)
{
    sfiFireManager* fire = world->GetSimuManager()->GetFireManager();
    int32_t points = 0, burning = 0;
    double intensity = 0.0;
    for (sfiCoHotPoint* hot : fire->GetHotPoints())
    {
        ++points;
        burning += hot->GetIntensity() > 0.0f;
        intensity += hot->GetIntensity() > 0.0f ? hot->GetIntensity() : 0.0f;
    }
    const double reserve = SceneReserve(world);
    char line[256];
    std::snprintf(line, sizeof line,
                  "final step %d time %.2f hot points %d burning %d intensity %.3f reserve %.3f crc %08X",
                  scheduler->GetStepCount(), static_cast<double>(scheduler->GetSimulatedTime()), points, burning,
                  intensity, reserve, last ? last->crc : 0u);
    return line;
}
} // namespace

std::vector<mrOrder> mrDefaultOrders()
{
    const std::vector<std::string> men = {"run_man_1", "run_man_2", "run_man_3"};
    std::vector<mrOrder> orders;
    auto add = [&](int32_t step, mrOrder::Kind kind, std::vector<std::string> units, std::string target = "",
                   float x = 0.0f, float y = 0.0f, uint8_t run = 0) {
        mrOrder o;
        o.step = step;
        o.kind = kind;
        o.units = std::move(units);
        o.target = std::move(target);
        o.x = x;
        o.y = y;
        o.run = run;
        orders.push_back(o);
    };
    // The demo's own crew, out of its truck at its end location south of the house: to the level's
    // fire at the west gable, then into the scene's block.
    add(20, mrOrder::DEBARK, {"truck1"}); // out already when the arrival let them out
    add(60, mrOrder::MOVE, {"@crew1", "@crew2"}, "", DEMO_FIRE_X - 300.0f, DEMO_FIRE_Y - 500.0f, 1);
    add(70, mrOrder::MOVE, {"@crew3"}, "", DEMO_FIRE_X - 600.0f, DEMO_FIRE_Y - 300.0f, 0);
    add(120, mrOrder::ATTACK, {"@crew1"}, "HotPoint01");
    add(130, mrOrder::ATTACK, {"@crew2"}, "HotPoint01");
    add(140, mrOrder::WATER, {"@crew3"}, "", DEMO_FIRE_X, DEMO_FIRE_Y);
    add(25, mrOrder::MOVE, {men[0], men[1]}, "", FIRE_X - 300.0f, FIRE_Y + 100.0f, 1);
    add(150, mrOrder::ATTACK, {men[0]}, HotName(0, 0));
    add(160, mrOrder::ATTACK, {men[1]}, HotName(1, 0));
    add(400, mrOrder::WATER, {men[2]}, "", FIRE_X + SPACING, FIRE_Y + SPACING);
    add(1500, mrOrder::DEBARK, {"truck1"});
    add(1700, mrOrder::ATTACK, {"@crew"}, HotName(0, 1));
    add(2500, mrOrder::MOVE, {men[2]}, "", FIRE_X - 400.0f, FIRE_Y + 2 * SPACING, 0);
    add(2600, mrOrder::ATTACK, {men[2]}, HotName(0, 2));
    add(3500, mrOrder::RESUPPLY, {men[0]}, "truck1");
    add(4200, mrOrder::ATTACK, {men[0]}, HotName(2, 0));
    add(5600, mrOrder::STOP, {men[1]});
    add(5700, mrOrder::MOVE, {men[1]}, "", FIRE_X + 2 * SPACING, FIRE_Y - 400.0f, 1);
    add(6000, mrOrder::ATTACK, {men[1]}, HotName(3, 0));
    add(7000, mrOrder::RESUPPLY, {men[2]}, "truck1");
    add(7800, mrOrder::ATTACK, {men[2], men[0]}, HotName(4, 1));
    add(9000, mrOrder::WATER, {"@crew"}, "", FIRE_X + 4 * SPACING, FIRE_Y + 3 * SPACING);
    add(2200, mrOrder::RESUPPLY, {"@crew1"}, "truck1");
    add(4000, mrOrder::MOVE, {"@crew4"}, "", FIRE_X - 600.0f, FIRE_Y + 4 * SPACING, 0);
    add(4100, mrOrder::ATTACK, {"@crew4"}, HotName(0, 4));
    return orders;
}

std::string mrPrepareWorkFolder(const std::string& dataFolder)
{
    std::string pattern = (fs::temp_directory_path() / "brigade_missionrun_XXXXXX").string();
    if (!::mkdtemp(pattern.data()))
        return "";
    if (!mrFillWorkFolder(dataFolder, pattern))
    {
        std::error_code ec;
        fs::remove_all(pattern, ec);
        return "";
    }
    return pattern;
}

bool mrFillWorkFolder(const std::string& dataFolder, const std::string& pattern)
{
    std::error_code ec;
    fs::create_directories(fs::path(pattern), ec);
    fs::copy(fs::path(dataFolder), fs::path(pattern) / "Data", fs::copy_options::recursive, ec);
    if (ec)
        return false;
    fs::create_directories(fs::path(pattern) / "Save", ec);
    const std::string smoke = std::string("[ENTITY]\nType = SMOKEPOINT\n") + TYPE_LINE +
                              "\n[SMOKEPOINT_PROPS]\nEnable = 1\nCurrentIntensity = 0\nIntensityMax = 100\n"
                              "HeatRange = 300\nFlashoverThreshold = 90\nFirstFlashoverTempo = 20\n"
                              "FlashoverTempo = 30\nInfluenceRange = 600\nAccumulationThreshold = 20\n"
                              "MinThresholdBeforeExtraction = 10\n\n[SMOKEPOINT_DAMAGE]\nUnitHeatDamage = 1\n"
                              "UnitOxygenDamage = 1\nHotPointIntensityDamage = 0.5\n";
    WriteText((fs::path(pattern) / SMOKE_CLASS).string(), smoke);
    const std::string hot = std::string("[ENTITY]\nType = HOTPOINT\n") + TYPE_LINE +
                            "\n[HOTPOINT_PROPS]\nEnable = 1\nCurrentIntensity = 0\nIntensityMax = 100\n"
                            "IntensityMin = -100\nLifeDamageRange = 100\nHeatRangeMax = 400\nLightingRange = 300\n"
                            "LightingThreshold = 20\nTempo = 2\nGrowthRate = 3\nDeathRate = -0.2\n"
                            "GrowthTime = 900\n\n[HOTPOINT_TAGS]\nType = TYPE_A\n"
                            "Type#TYPE = ENUM TYPE_A TYPE_B TYPE_C TYPE_D\nSlopeFactor = 2\n"
                            "UnderWindInfluence = 1\nMakeBackdraft = 0\nSleepingThreshold = 0\n"
                            "SmokeGenerationRate = 20\n\n[HOTPOINT_DAMAGE]\nUnitLifeDamage = 5\nUnitHeatDamage = 1\n";
    WriteText((fs::path(pattern) / HOT_CLASS).string(), hot);
    WriteText((fs::path(pattern) / WIND_CLASS).string(), std::string("[ENTITY]\nType = WAYPOINT\n") + TYPE_LINE);
    return fs::exists(fs::path(pattern) / WIND_CLASS, ec);
}

void mrRemoveWorkFolder(const std::string& folder)
{
    std::error_code ec;
    if (!folder.empty())
        fs::remove_all(folder, ec);
}

mrResult mrRunMission(const mrOptions& options)
{
    mrResult result;
    std::error_code ec;
    const fs::path previous = fs::current_path(ec);
    fs::current_path(options.workFolder, ec);
    if (ec)
    {
        result.error = "cannot enter the work folder " + options.workFolder;
        return result;
    }
    ::setenv("SDL_VIDEODRIVER", "offscreen", 0); // headless
    ::setenv("ALSOFT_DRIVERS", "null", 0);

    RunState run;
    run.options = &options;
    run.result = &result;
    for (const mrOrder& order : options.orders)
        run.orders.push_back(&order);
    std::stable_sort(run.orders.begin(), run.orders.end(),
                     [](const mrOrder* a, const mrOrder* b) { return a->step < b->step; });
    HeapShuffle shuffle(options.heapShuffle);
    RunClock clock;
    {
        amaMainApplication application;
        const char* argv[] = {"missionrun"};
        application.LibInit(1, argv);
        application.InitOverlays();
        wbGlobalSettings::s_Get()->Set("UseMenu", "0");
        wbGlobalSettings::s_Get()->Set("NetworkCheckSynchro", "1");
        application.InitMainController();
        amaMainController* controller = application.GetController();
        awdWorldManager* world = controller ? controller->GetWorldManager() : nullptr;
        cglScheduler* scheduler = controller ? controller->GetScheduler() : nullptr;
        if (!world || !scheduler)
            result.error = "the game could not be made";
        else
        {
            run.controller = controller;
            scheduler->SetTickSource(&clock);
            bool loaded = false;
            if (!options.loadFrom.empty())
            {
                loaded = controller->LoadSaveGame(options.loadFrom.c_str());
                if (loaded)
                {
                    scheduler->SetStepCount(options.loadedStep);
                    if (options.saveAt == options.loadedStep &&
                        !controller->SaveGame(("Save/" + options.saveName).c_str()))
                    {
                        result.error = "the game could not be saved";
                        loaded = false;
                    }
                }
                else
                    result.error = "the save game " + options.loadFrom + " could not be loaded";
            }
            else
            {
                const std::string level = "Data\\Design\\Mission\\" + options.level;
                loaded = controller->LoadLevel(level.c_str(), options.difficulty);
                if (!loaded)
                    result.error = "the level " + options.level + " could not be loaded";
                else
                {
                    sbSimUtil::s_SetSeed(SHARED_SEED); // the seed the host hands to every peer
                    if (options.addFireScene)
                        loaded = AddFireScene(world, shuffle, result.error);
                }
            }
            if (loaded)
            {
                shuffle.Shake();
                g_run = &run;
                // A level started from the command line runs at once.
                sbSimuSettings::s_Get()->runMode = 0;
                world->SetPause(false);
                const int32_t first = scheduler->GetStepCount();
                const int64_t origin = clock.now;
                // Twice the frames the steps need at this rate: a run that stalls ends.
                const double framesPerStep = std::max(1.0, std::ceil(double(options.framesPerSecond) *
                                                                     double(scheduler->GetStep())));
                const int64_t maxFrames = int64_t(double(options.steps - first) * framesPerStep * 2.0) + 100;
                for (int64_t frame = 1; (result.dumps.empty() || result.dumps.back().step < options.steps) &&
                                        frame <= maxFrames;
                     ++frame)
                {
                    WrapNetworkTask(scheduler, run);
                    // The interface's full-screen pages stop the game clock (the scoring page once the
                    // mission is won or lost): the headless run plays its steps on regardless.
                    if (world->IsPaused())
                        world->SetPause(false);
                    clock.now = origin + std::llround(double(frame) * 1000.0 / double(options.framesPerSecond));
                    const size_t before = result.dumps.size();
                    controller->Frame();
                    ++result.frames;
                    if (result.dumps.size() > before && result.dumps.back().step == options.saveAt &&
                        !controller->SaveGame(("Save/" + options.saveName).c_str()))
                    {
                        result.error = "the game could not be saved";
                        break;
                    }
                }
                g_run = nullptr;
                if (result.error.empty() && (result.dumps.empty() || result.dumps.back().step < options.steps))
                    result.error = "the run stopped before its last step";
                result.finalState = FinalState(world, scheduler, result.dumps.empty() ? nullptr : &result.dumps.back());
                aenEntity* truck = Find(world, "truck1");
                auto* carrier = truck ? dynamic_cast<sacCoSimuActor*>(truck->GetComponent(weCOMP_SAC_UNIT)) : nullptr;
                for (uint32_t uid : Crew(world))
                    result.crewOut += !carrier || std::find(carrier->GetPassengers().begin(), carrier->GetPassengers().end(),
                                                            uid) == carrier->GetPassengers().end();
                result.ok = result.error.empty();
            }
        }
    }
    kxGlobals::RegisterLibraryChannels(kxGetErrorRegistry());
    fs::current_path(previous, ec);
    return result;
}

int32_t mrFirstDivergence(const std::vector<mrStepDump>& a, const std::vector<mrStepDump>& b, std::string* block)
{
    if (block)
        block->clear();
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i)
    {
        if (a[i].step == b[i].step && a[i].crc == b[i].crc)
            continue;
        if (block)
            for (size_t k = 0; k < std::min(a[i].blocks.size(), b[i].blocks.size()); ++k)
                if (a[i].blocks[k] != b[i].blocks[k])
                {
                    *block = a[i].blocks[k].first;
                    break;
                }
        return std::min(a[i].step, b[i].step);
    }
    if (a.size() == b.size())
        return -1;
    return a.size() > n ? a[n].step : b[n].step;
}

std::string mrStepLine(const mrStepDump& dump)
{
    char line[64];
    std::snprintf(line, sizeof line, "step %d crc %08X", dump.step, dump.crc);
    return line;
}
