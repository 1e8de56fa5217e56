// The demo levels' writer: loads a mission's settings in the game (in a scratch copy of the data), adds
// the level's sun, the start camera, the fire (with its sound), the demo station's locations, a
// trigger zone, the reinforcement's locations and the house's timber the fire spreads to (the attack
// zones of every hot point), and saves the level with its grid. The demo mission
// ("mission_demo.mis"), the cooperative one ("mission_coop.mis") and the tutorial ("tutorial.mis")
// share that house (a level names its mission's settings, so each has its own); the cooperative level
// adds the locations of its three further reinforcements, one for each player of four:
//   levelgen <repository folder>          writes Data/Design/Mission/mission_demo.level and .grid,
//                                         mission_coop.level and .grid, tutorial.level and .grid
//   levelgen --check <repository folder>  writes them in the scratch folder and requires the
//                                         committed files byte for byte
//   levelgen --mission-scale <repository folder> <folder> [scale]
//                                         copies the data into <folder> and writes there the
//                                         mission-scale level (lgMissionScale.h), 1 by default
#include "APPLI/AppliMain/amaMainApplication.h"
#include "APPLI/AppliMain/amaMainController.h"
#include "APPLI/AppliEntity/aenEntity.h"
#include "APPLI/AppliEntity/aenEntityManager.h"
#include "APPLI/AppliWorld/awdWorldManager.h"
#include "tools/levelgen/lgMissionScale.h"
#include "KXLIB/Core/kxError.h"
#include "KXLIB/Core/kxGlobals.h"
#include "KXLIB/Core/kxStreamBin.h"
#include "SIMU/SimuBase/sbCell.h"
#include "SIMU/SimuBase/sbCoWaypoint.h"
#include "SIMU/SimuBase/sbGridManager.h"
#include "SIMU/SimuBase/sbPublicDefinitions.h"
#include "SIMU/SimuBase/sbSectorGroupInfo.h"
#include "SIMU/SimuBase/sbSectorManager.h"
#include "SIMU/SimuFire/sfiAttackZone.h"
#include "SIMU/SimuFire/sfiCoHotPoint.h"
#include "SIMU/SimuPath/spPathManager.h"
#include "SIMU/SimuWorld/swSimuManager.h"
#include "SOUND/SoundWorld/snwCoFireSound.h"
#include "WORLD/WorldEntity/weComponentType.h"
#include "WORLD/WorldBase/wbGlobalSettings.h"
#include "WORLD/WorldBase/wpProperty.h"
#include "WORLD/WorldBase/wpPropertySet.h"
#include "WORLD/WorldEntity/wmBaseManager.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

namespace
{
constexpr const char* kFiles[] = {"mission_demo.level", "mission_demo.grid", "mission_coop.level",
                                   "mission_coop.grid",  "tutorial.level",    "tutorial.grid"};

// The level's sun: a light entity of the sun class, turned by its longitude and latitude.
bool AddSun(awdWorldManager& world)
{
    aenEntityManager* entities = world.GetEntityManager();
    aenEntity* sun = entities ? entities->CreateEntity("Sun", "Data\\Design\\Light\\Sun.class", sbLEVEL_LEVEL, false,
                                                       200.0f, 200.0f, 0.0f, 0.0f, 0.0f, 0.0f)
                              : nullptr;
    if (!sun)
    {
        std::fprintf(stderr, "levelgen: the sun could not be made\n");
        return false;
    }
    // The class gives the angles; proposing them again turns the entity.
    wpPropertySet* props = sun->GetPropertySet();
    for (const char* angle : {"Longitude", "Latitude"})
        if (wpProperty* property = props->GetProperty("LIGHT", angle))
        {
            kxString text;
            property->ToString(&text);
            property->FromString(&text);
        }
    return true;
}

// The play camera's start, the way-point "Cam_StartPos" (the mission start puts the play camera at its
// pose): 14 m up, 39.6 m south-west of the house's porch and facing it (heading 150 degrees: a
// camera's heading 0 looks toward -y, so it looks 30 degrees north of east), so that the view runs
// through the porch to the house, its front and its west gable. It stands 5 m behind the point the
// demo station's ground is laid out from, so that the crew let out by the truck stands in the view's
// middle, clear of the message line above the unit frames. Positions in cm, angles in radians.
bool AddStartCamera(awdWorldManager& world)
{
    aenEntityManager* entities = world.GetEntityManager();
    if (entities && entities->CreateEntity(amaMainController::START_CAMERA_ENTITY, "Data\\Design\\base_Waypoint.class",
                                           sbLEVEL_LEVEL, false, 5619.0f, 2644.0f, 1400.0f, 0.0f, 0.0f, 2.6179939f))
        return true;
    std::fprintf(stderr, "levelgen: the start camera could not be created\n");
    return false;
}

// The demo's fire, against the house's west gable (the house stands at x 7200 to 8000, y 6200 to 7000):
// a hot point of "HotPoint_A.class" burning from the start at half its IntensityMax, a smoke point of
// "SmokePoint_A.class" 6 m above it holding smoke, the fire's sound (a sound entity of
// "FireSound.class" on the hot point, listening to it), and the level's wind, a way-point of the wind
// type (Size 300: strength 3) blowing toward +x. Positions in cm, angles in radians.
bool SetIntensity(aenEntity* entity, const char* group, const char* text)
{
    wpProperty* intensity = entity ? entity->GetPropertySet()->GetProperty(group, "CurrentIntensity") : nullptr;
    const kxString value(text);
    return intensity && intensity->FromString(&value);
}

bool AddFire(awdWorldManager& world)
{
    aenEntityManager* entities = world.GetEntityManager();
    if (!entities)
        return false;
    aenEntity* wind = entities->NewEntity({"Data\\Design\\base_Waypoint.class", 0, 0,
                                           aenEntityManager::DEFAULT_FEATURES, true});
    auto* waypoint = wind ? dynamic_cast<sbCoWaypoint*>(wind->GetComponent(weCOMP_SB_WAYPOINT)) : nullptr;
    if (!waypoint)
    {
        std::fprintf(stderr, "levelgen: the wind could not be made\n");
        return false;
    }
    waypoint->SetWaypointType(sbCoWaypoint::TYPE_WIND);
    waypoint->SetSize(300.0f);
    if (!entities->SetupEntity("Wind01", wind, sbLEVEL_LEVEL, false, 6400.0f, 6000.0f, 0.0f, 0.0f, 0.0f,
                               1.5707964f))
    {
        std::fprintf(stderr, "levelgen: the wind could not be placed\n");
        return false;
    }
    aenEntity* hot = entities->CreateEntity("HotPoint01", "Data\\Design\\Fire\\HotPoint_A.class", sbLEVEL_LEVEL,
                                            false, 7120.0f, 6450.0f, 0.0f, 0.0f, 0.0f, 0.0f);
    if (!SetIntensity(hot, "HOTPOINT_PROPS", "50"))
    {
        std::fprintf(stderr, "levelgen: the hot point could not be lit\n");
        return false;
    }
    aenEntity* smoke = entities->CreateEntity("SmokePoint01", "Data\\Design\\Fire\\SmokePoint_A.class",
                                              sbLEVEL_LEVEL, false, 7120.0f, 6450.0f, 600.0f, 0.0f, 0.0f, 0.0f);
    if (!SetIntensity(smoke, "SMOKEPOINT_PROPS", "40"))
    {
        std::fprintf(stderr, "levelgen: the smoke point could not be made\n");
        return false;
    }
    aenEntity* sound = entities->CreateEntity("FireSound01", "Data\\Design\\Sound\\FireSound.class", sbLEVEL_LEVEL,
                                              false, 7120.0f, 6450.0f, 0.0f, 0.0f, 0.0f, 0.0f);
    auto* crackle = sound ? dynamic_cast<snwCoFireSound*>(sound->GetComponent(weCOMP_SNW_FIRE_SOUND)) : nullptr;
    if (!crackle)
    {
        std::fprintf(stderr, "levelgen: the fire's sound could not be made\n");
        return false;
    }
    crackle->AddHotPoint(hot->GetUID());
    if (crackle->GetHotPoints().empty())
    {
        std::fprintf(stderr, "levelgen: the fire's sound does not find its hot point\n");
        return false;
    }
    return true;
}

// A trigger zone in front of the house's porch, "Zone01": a sphere of 4 m (base_Trigger.class), not
// enabled, that the debug overlay shows. Positions in cm.
bool AddTriggerZone(awdWorldManager& world)
{
    aenEntityManager* entities = world.GetEntityManager();
    if (entities && entities->CreateEntity("Zone01", "Data\\Design\\base_Trigger.class", sbLEVEL_LEVEL, false, 7000.0f,
                                           5600.0f, 0.0f, 0.0f, 0.0f, 0.0f))
        return true;
    std::fprintf(stderr, "levelgen: the trigger zone could not be created\n");
    return false;
}

// The ground the stations' units come onto ("locstart<spawn point>_<n>") and stop on ("locend..."),
// n = 1 to 4 (the vehicle first, then any fireman on foot). A unit arrives at its way-point's heading
// plus a half turn (heading 0 faces -y, a quarter turn +x).
// - Spawn point 1, the demo station's, in view of the start camera: from a point 5 m ahead of the
//   camera, the start locations 20 m ahead and a little to the right, the end locations 25 m ahead
//   and to the left, short of the house's porch, each 2.5 m from the next across the view.
// - Spawn point 2, the reinforcement's: the start locations on the open ground west of the house, 6 m
//   north of the pond, the end locations 28 m east of them, north-west of the house (the first truck
//   stops 19 m away, south of the house), each 2.5 m from the next northward, all facing east: the
//   truck drives straight east to the house.
bool AddStationLocation(aenEntityManager* entities, const char* kind, int spawnPoint, int n, float x, float y,
                        float rotation)
{
    char name[24];
    std::snprintf(name, sizeof name, "%s%d_%d", kind, spawnPoint, n);
    if (entities && entities->CreateEntity(name, "Data\\Design\\base_Waypoint.class", sbLEVEL_LEVEL, false, x, y,
                                           0.0f, 0.0f, 0.0f, rotation))
        return true;
    std::fprintf(stderr, "levelgen: the station location %s could not be created\n", name);
    return false;
}

bool AddStationLocations(awdWorldManager& world)
{
    aenEntityManager* entities = world.GetEntityManager();
    const float ahead[2] = {0.5f, 0.8660254f};  // the camera's view along the ground
    const float across[2] = {0.8660254f, -0.5f}; // to its right
    const float camera[2] = {5869.0f, 3077.0f};
    for (int end = 0; end < 2; ++end)
        for (int i = 1; i <= 4; ++i)
        {
            const float forward = end ? 2500.0f : 2000.0f;
            const float side = (end ? -400.0f : 700.0f) + 250.0f * float(i - 1);
            if (!AddStationLocation(entities, end ? "locend" : "locstart", 1, i,
                                    camera[0] + forward * ahead[0] + side * across[0],
                                    camera[1] + forward * ahead[1] + side * across[1], 0.0f))
                return false;
        }
    return true;
}

// The house's timber, which the fire at the west gable spreads to: hot points of "HotPoint_House.class",
// not burning, a chain from the gable's foot up the gable to the south slope of the roof and along it
// to the east, and a row under the ridge. Each point is within its neighbours' lighting range (3 m),
// so that once the gable's foot catches, the fire climbs and runs along the roof as the points
// heat each other. The gable's foot, 1.9 m from the fire and above it, feels the fire from the start
// but needs 45 s of it to catch (its own Tempo): a crew that puts the fire out sooner stops it there;
// left alone, the gable burns from 45 s, the roof's west end from about 75 s, and the south slope and
// the ridge burn to the house's east end by about 135 s, within the two and a half minutes the
// mission lasts. The house's roof rises from its eaves (z 500 at y 6200 and 7000) to its ridge (z 800
// at y 6600, along x); a point on the roof lies 15 cm over it. Positions in cm. Made after the level's
// other entities, which keep the unique ids they had before it.
constexpr const char* HOUSE_FIRE_CLASS = "Data\\Design\\Fire\\HotPoint_House.class";
constexpr int HOUSE_FIRE_POINTS = 8; // "HotPoint02" to "HotPoint09"

float RoofHeight(float y)
{
    return 500.0f + 300.0f * (1.0f - std::fabs(y - 6600.0f) / 400.0f);
}

bool AddHouseFire(awdWorldManager& world)
{
    constexpr float OVER_ROOF = 15.0f;
    constexpr float GABLE_TEMPO = 45.0f; // s of the fire's heat before the gable's foot catches
    struct Point
    {
        float x, y, z;
    };
    const float slope = 6380.0f, ridge = 6580.0f;
    const Point points[HOUSE_FIRE_POINTS] = {
        {7190.0f, 6420.0f, 170.0f},                          // the gable's foot, over the fire
        {7190.0f, 6470.0f, 420.0f},                          // the gable, under the roof
        {7260.0f, slope, RoofHeight(slope) + OVER_ROOF},     // the south slope, west end
        {7500.0f, slope, RoofHeight(slope) + OVER_ROOF},
        {7740.0f, slope, RoofHeight(slope) + OVER_ROOF},
        {7380.0f, ridge, RoofHeight(ridge) + OVER_ROOF},     // under the ridge
        {7620.0f, ridge, RoofHeight(ridge) + OVER_ROOF},
        {7860.0f, ridge, RoofHeight(ridge) + OVER_ROOF},
    };
    aenEntityManager* entities = world.GetEntityManager();
    for (int i = 0; i < HOUSE_FIRE_POINTS; ++i)
    {
        char name[16];
        std::snprintf(name, sizeof name, "HotPoint%02d", i + 2);
        aenEntity* entity = entities ? entities->CreateEntity(name, HOUSE_FIRE_CLASS, sbLEVEL_LEVEL, false, points[i].x,
                                                              points[i].y, points[i].z, 0.0f, 0.0f, 0.0f)
                                     : nullptr;
        auto* hot = entity ? dynamic_cast<sfiCoHotPoint*>(entity->GetComponent(weCOMP_SFI_HOT_POINT)) : nullptr;
        if (!hot)
        {
            std::fprintf(stderr, "levelgen: the house's hot point %s could not be made\n", name);
            return false;
        }
        if (i == 0)
            hot->SetTempo(GABLE_TEMPO);
    }
    return true;
}

// Made after the rest of the level's entities, which keep the unique ids they had before it.
bool AddReinforcementLocations(awdWorldManager& world)
{
    aenEntityManager* entities = world.GetEntityManager();
    constexpr float FACING_EAST = -1.5707964f; // a quarter turn once turned by the half turn
    for (int end = 0; end < 2; ++end)
        for (int i = 1; i <= 4; ++i)
            if (!AddStationLocation(entities, end ? "locend" : "locstart", 2, i, end ? 6300.0f : 3500.0f,
                                    7300.0f + 250.0f * float(i - 1), FACING_EAST))
                return false;
    return true;
}

// The cooperative level's further reinforcements, spawn points 3 to 5, each coming in from another
// edge of the map on a road of its own and stopping 18 to 21 m from the burning gable, where a crew
// walks to the fire in a few seconds: from the west, south of the pond, to the open ground
// south-west of the house (spawn point 3); from the north to the ground north of it (4); from the
// east to the ground south-east of it, beyond the porch (5). Locations 2.5 m apart across the road,
// as those of spawn point 2. Made after the rest of the level's entities.
bool AddCoopReinforcementLocations(awdWorldManager& world)
{
    aenEntityManager* entities = world.GetEntityManager();
    constexpr float FACING_EAST = -1.5707964f, FACING_SOUTH = 3.1415927f, FACING_WEST = 1.5707964f;
    struct Road
    {
        int spawnPoint;
        float startX, startY, endX, endY; // the first location of each kind
        float acrossX, acrossY;           // from one location to the next
        float rotation;
    };
    const Road roads[] = {
        {3, 1500.0f, 5000.0f, 5600.0f, 5000.0f, 0.0f, 250.0f, FACING_EAST},
        {4, 6600.0f, 9500.0f, 6600.0f, 8200.0f, 250.0f, 0.0f, FACING_SOUTH},
        {5, 9500.0f, 5000.0f, 8700.0f, 5000.0f, 0.0f, 250.0f, FACING_WEST},
    };
    for (const Road& road : roads)
        for (int end = 0; end < 2; ++end)
            for (int i = 1; i <= 4; ++i)
            {
                const float x = (end ? road.endX : road.startX) + road.acrossX * float(i - 1);
                const float y = (end ? road.endY : road.startY) + road.acrossY * float(i - 1);
                if (!AddStationLocation(entities, end ? "locend" : "locstart", road.spawnPoint, i, x, y,
                                        road.rotation))
                    return false;
            }
    return true;
}

// The open ground: one sector over the floor (the border cells and the blocked ones left out) for the
// vehicles and one for the people, open between every two neighbouring cells of it, their routes
// built. Without the vehicles' sector the station's truck has no road from its start location to its
// end location; without the people's, the crew has nowhere to step out to but the exit point itself
// and no firing position to walk to. The vehicles' sector leaves out the ground under the buildings
// (a cell whose centre a vertical segment through the static scene meets): a vehicle ordered onto a
// wall or a roof is refused, not driven until its front stands in the wall.
constexpr float BUILDING_PROBE_TOP = 3000.0f; // cm above a cell: over every roof of the level

bool AddOpenFloorSectors(awdWorldManager& world)
{
    sbGridManager* grid = world.GetGridManager();
    swSimuManager* simu = world.GetSimuManager();
    if (!grid || !simu || !simu->GetPathManager())
    {
        std::fprintf(stderr, "levelgen: the level has no grid to cut into sectors\n");
        return false;
    }
    const int32_t width = grid->GetWidth(), height = grid->GetHeight();
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
        {
            sbCell* cell = grid->GetCell(x, y);
            const bool open = x > 0 && y > 0 && x + 1 < width && y + 1 < height && !(cell->flags & sbCELL_BLOCKED);
            const float cx = (float(x) + 0.5f) * 100.0f, cy = (float(y) + 0.5f) * 100.0f;
            const bool built = simu->PickStaticScene(mmPnt3<float>(cx, cy, cell->height + BUILDING_PROBE_TOP),
                                                     mmPnt3<float>(cx, cy, cell->height - 100.0f), nullptr, nullptr);
            cell->vehicleSector = open && !built ? 1 : 0;
            cell->humanSector = open ? 1 : 0;
        }
    sbSectorManager& sectors = grid->GetSectorManager();
    const auto& codes = sectors.GetNeighbourDirections();
    for (const uint8_t movement : {uint8_t(sbMOVEMENT_VEHICLES), uint8_t(sbMOVEMENT_PEOPLE)})
    {
        sbSectorGroupInfo* group = sectors.GetGroupInfo(movement);
        if (!group)
            return false;
        auto& list = group->GetSectors();
        list.resize(2);
        list[1].group = 1;
        group->GetGroups().resize(1); // groups count from 1
        auto& masks = group->GetPassageMasks();
        for (int32_t x = 0; x < width; ++x)
            for (int32_t y = 0; y < height; ++y)
            {
                uint8_t mask = 0;
                const auto sector = [movement](const sbCell* c) {
                    return movement == sbMOVEMENT_VEHICLES ? c->vehicleSector : c->humanSector;
                };
                const bool inA = sector(grid->GetCell(x, y)) != 0;
                for (int32_t dx = -1; dx <= 1; ++dx)
                    for (int32_t dy = -1; dy <= 1; ++dy)
                    {
                        const sbCell* b = grid->GetCell(x + dx, y + dy);
                        if ((dx || dy) && b && inA && sector(b))
                            mask |= uint8_t(1u << codes[dx + 1][dy + 1]);
                    }
                masks[size_t(x)][size_t(y)] = mask;
            }
    }
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            grid->UpdatePixel(x, y); // the grid's picture shows the vehicles' ground
    kxStreamBin out;
    out.SetDirection(kxSTREAM_WRITE);
    (void)sectors.Serialize(out, 0); // marks the sectors valid
    kxStreamBin routes;
    routes.SetDirection(kxSTREAM_WRITE);
    (void)simu->GetPathManager()->LevelSerialize(0, routes, 0);
    return true;
}

// The fire's attack zones, the level data a fireman reads to know where he may aim at a hot point
// from: every cell within the zone's half-width of the hot point's cell where a fireman stands (open
// ground of the people's sector) and from which, at the height he holds the hose, the static scene
// leaves the point's aiming point in sight allows the standing postures; at the house's points, which
// stand above him, the raised and the lobbed ones too. Without it no cell lets him aim and an attack
// order finds no firing position. Run once the sectors are cut.
bool AddFireAttackZone(awdWorldManager& world, const char* name, bool raised)
{
    constexpr float HOSE_HEIGHT = 130.0f; // cm above the cell's ground
    aenEntityManager* entities = world.GetEntityManager();
    aenEntity* entity = entities ? entities->FindEntityByName(kxString(name)) : nullptr;
    auto* hot = entity ? dynamic_cast<sfiCoHotPoint*>(entity->GetComponent(weCOMP_SFI_HOT_POINT)) : nullptr;
    sbGridManager* grid = world.GetGridManager();
    swSimuManager* simu = world.GetSimuManager();
    mmPnt3<float> at, aim;
    if (!hot || !grid || !simu || !hot->GetPointPosition(at) || !hot->GetTargetPosition(aim))
    {
        std::fprintf(stderr, "levelgen: the attack zone of %s could not be computed\n", name);
        return false;
    }
    const int32_t hx = int32_t(at.x / 100.0f), hy = int32_t(at.y / 100.0f);
    int32_t allowed = 0;
    for (int32_t dy = -sfiAttackZone::HALF_WIDTH; dy <= sfiAttackZone::HALF_WIDTH; ++dy)
        for (int32_t dx = -sfiAttackZone::HALF_WIDTH; dx <= sfiAttackZone::HALF_WIDTH; ++dx)
        {
            const sbCell* cell = grid->GetCell(hx + dx, hy + dy);
            if (!cell || (cell->flags & sbCELL_BLOCKED) || cell->humanSector == 0)
                continue;
            const mmPnt3<float> hose((float(hx + dx) + 0.5f) * 100.0f, (float(hy + dy) + 0.5f) * 100.0f,
                                     cell->height + HOSE_HEIGHT);
            if (simu->PickStaticScene(hose, aim, nullptr, nullptr))
                continue;
            for (int32_t flag = 0; flag < (raised ? 3 : 1); ++flag)
                hot->GetAttackZone().SetFlag(dx, dy, flag, true);
            ++allowed;
        }
    if (allowed == 0)
    {
        std::fprintf(stderr, "levelgen: no cell lets a fireman aim at %s\n", name);
        return false;
    }
    return true;
}

bool AddFireAttackZones(awdWorldManager& world)
{
    if (!AddFireAttackZone(world, "HotPoint01", false))
        return false;
    for (int i = 0; i < HOUSE_FIRE_POINTS; ++i)
    {
        char name[16];
        std::snprintf(name, sizeof name, "HotPoint%02d", i + 2);
        if (!AddFireAttackZone(world, name, true))
            return false;
    }
    return true;
}

// A level the writer makes: its mission settings and the level's name (its files beside them).
struct Level
{
    const char* settings;
    const char* level;
    bool coop; // the cooperative mission's further reinforcements
};
constexpr Level kLevels[] = {
    {"Data\\Design\\Mission\\mission_demo.mis", "Data\\Design\\Mission\\mission_demo", false},
    {"Data\\Design\\Mission\\mission_coop.mis", "Data\\Design\\Mission\\mission_coop", true},
    {"Data\\Design\\Mission\\tutorial.mis", "Data\\Design\\Mission\\tutorial", false},
};

// Loads the mission and saves the level, in the working folder (a copy of the data).
bool MakeLevel(const Level& level)
{
    bool ok = false;
    {
        amaMainApplication application;
        const char* argv[] = {"brigade"};
        application.LibInit(1, argv);
        application.InitOverlays();
        wbGlobalSettings::s_Get()->Set("UseMenu", "0");
        application.InitMainController();
        amaMainController* controller = application.GetController();
        awdWorldManager* world = controller ? controller->GetWorldManager() : nullptr;
        if (world && world->LoadMission(level.settings, nullptr, nullptr, 18, false))
            ok = AddSun(*world) && AddStartCamera(*world) && AddFire(*world) && AddStationLocations(*world) &&
                 AddTriggerZone(*world) && AddReinforcementLocations(*world) && AddHouseFire(*world) &&
                 (!level.coop || AddCoopReinforcementLocations(*world)) && AddOpenFloorSectors(*world) &&
                 AddFireAttackZones(*world) && controller->SaveLevel(level.level);
        else
            std::fprintf(stderr, "levelgen: %s could not be loaded\n", level.settings);
    }
    kxGlobals::RegisterLibraryChannels(kxGetErrorRegistry());
    return ok;
}

std::string Read(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

int Run(const fs::path& repository, bool check)
{
    char scratch[] = "/tmp/levelgen_XXXXXX";
    if (!::mkdtemp(scratch))
        return 1;
    const fs::path folder = scratch;
    const fs::path previous = fs::current_path();
    std::error_code ec;
    fs::copy(repository / "Data", folder / "Data", fs::copy_options::recursive, ec);
    fs::create_directories(folder / "Save", ec);
    int result = 1;
    if (!ec)
    {
        fs::current_path(folder);
        bool made = true;
        for (const Level& level : kLevels)
            made = made && MakeLevel(level);
        fs::current_path(previous);
        result = made ? 0 : 1;
        const fs::path madeDir = folder / "Data" / "Design" / "Mission";
        const fs::path committed = repository / "Data" / "Design" / "Mission";
        for (const char* name : kFiles)
        {
            if (result != 0)
                break;
            if (!fs::exists(madeDir / name))
            {
                std::fprintf(stderr, "levelgen: %s was not written\n", name);
                result = 1;
            }
            else if (check && Read(madeDir / name) != Read(committed / name))
            {
                std::fprintf(stderr, "levelgen: %s differs from the committed file (run scripts/content)\n", name);
                result = 1;
            }
            else if (!check)
                fs::copy_file(madeDir / name, committed / name, fs::copy_options::overwrite_existing);
        }
    }
    fs::remove_all(folder, ec);
    return result;
}
} // namespace

// The mission-scale level in the folder given (never the repository's data).
int MissionScale(const fs::path& repository, const fs::path& folder, double scale)
{
    std::error_code ec;
    if (fs::equivalent(folder, repository, ec) || fs::equivalent(folder, repository / "Data", ec))
    {
        std::fprintf(stderr, "levelgen: the mission-scale level goes in a folder of its own\n");
        return 2;
    }
    if (!mrFillWorkFolder((repository / "Data").string(), folder.string()))
    {
        std::fprintf(stderr, "levelgen: cannot copy the data into '%s'\n", folder.string().c_str());
        return 1;
    }
    const fs::path previous = fs::current_path();
    fs::current_path(folder);
    std::string error;
    const bool ok = lgWriteMissionScale(scale, error);
    fs::current_path(previous);
    if (!ok)
    {
        std::fprintf(stderr, "levelgen: %s\n", error.c_str());
        return 1;
    }
    const lgMissionScaleCounts c = lgMissionScaleCountsFor(scale);
    std::printf("%s: grid %d x %d, %d buildings, %d rooms, %d doors, %d windows, %d hot points (%d burning), "
                "%d smoke points, %d units, %d civilians\n",
                lgMISSION_SCALE_LEVEL, c.gridSide, c.gridSide, c.buildings, c.rooms, c.doors, c.windows, c.hotPoints,
                c.burning, c.smokePoints, c.units, c.civilians);
    return 0;
}

int main(int argc, char** argv)
{
    if ((argc == 4 || argc == 5) && std::strcmp(argv[1], "--mission-scale") == 0)
    {
        const double scale = argc == 5 ? std::atof(argv[4]) : 1.0;
        return MissionScale(fs::absolute(argv[2]), fs::absolute(argv[3]), scale);
    }
    if (argc == 3 && std::strcmp(argv[1], "--check") == 0)
        return Run(fs::absolute(argv[2]), true);
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: levelgen <repository folder> | levelgen --check <repository folder> | "
                             "levelgen --mission-scale <repository folder> <folder> [scale]\n");
        return 2;
    }
    return Run(fs::absolute(argv[1]), false);
}
