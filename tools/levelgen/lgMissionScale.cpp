#include "tools/levelgen/lgMissionScale.h"

#include "APPLI/AppliEntity/aenEntity.h"
#include "APPLI/AppliEntity/aenEntityManager.h"
#include "APPLI/AppliMain/amaMainApplication.h"
#include "APPLI/AppliMain/amaMainController.h"
#include "APPLI/AppliWorld/awdWorldManager.h"
#include "KXLIB/Core/kxError.h"
#include "KXLIB/Core/kxGlobals.h"
#include "SIMU/SimuBase/sbCell.h"
#include "SIMU/SimuBase/sbCoWaypoint.h"
#include "SIMU/SimuBase/sbGridManager.h"
#include "SIMU/SimuBase/sbPortal.h"
#include "SIMU/SimuBase/sbPublicDefinitions.h"
#include "SIMU/SimuBase/sbSectorGroupInfo.h"
#include "SIMU/SimuBase/sbSectorManager.h"
#include "SIMU/SimuPath/spPathManager.h"
#include "SIMU/SimuWorld/swSimuManager.h"
#include "KXLIB/Core/kxStreamBin.h"
#include "SIMU/SimuFire/sfiAttackZone.h"
#include "SIMU/SimuFire/sfiCoHotPoint.h"
#include "WORLD/WorldBase/wbGlobalSettings.h"
#include "WORLD/WorldBase/wpProperty.h"
#include "WORLD/WorldBase/wpPropertySet.h"
#include "WORLD/WorldEntity/weComponentType.h"

#include <algorithm>
#include <array>
#include <map>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace
{
namespace fs = std::filesystem;

constexpr float CELL = 100.0f;      // cm a cell
constexpr int32_t SLOT_W = 80;      // the level is cut into slots of 80 x 40 cells
constexpr int32_t SLOT_H = 40;
constexpr int32_t ROOM = 12;        // inner cells of a room a side
constexpr int32_t BUILDING_X = 10;  // a building's corner in its slot
constexpr int32_t BUILDING_Y = 8;
constexpr int32_t POINTS_PER_ROOM = 9; // 3 x 3 hot points, 4 m apart
constexpr int32_t SMOKE_PER_ROOM = 2;
constexpr int32_t OUTSIDE_ROW = 27;    // first row of the open-air points in a slot
constexpr int32_t OUTSIDE_PER_SLOT = 30;

const char* const TYPE_LINE =
    "Type#TYPE = ENUM INVALID CHARACTER ITEM ROOM OPENING CAMERA SETTINGS LEVEL WAYPOINT CONTACT CLONE "
    "HOTPOINT SMOKEPOINT FIREMAN FIREVEHICLE GROUP TRIGGER LIGHT CIVIL STATIC_ITEM SOUND\n";

const char* const HOT_CLASS = "Data\\Design\\Fire\\HotPoint_Run.class"; // written by mrPrepareWorkFolder
const char* const SMOKE_CLASS = "Data\\Design\\Fire\\SmokePoint_Run.class";
const char* const WIND_CLASS = "Data\\Design\\Fire\\Wind_Run.class";
const char* const DOOR_CLASS = "Data\\Design\\Item\\ScaleDoor.class";
const char* const WINDOW_CLASS = "Data\\Design\\Item\\ScaleWindow.class";
const char* const FIREMAN_CLASS = "Data\\Design\\Unit\\Fireman.class";
const char* const TRUCK_CLASS = "Data\\Design\\Unit\\Truck.class";
const char* const LADDER_CLASS = "Data\\Design\\Unit\\ScaleLadder.class";
const char* const AMBULANCE_CLASS = "Data\\Design\\Unit\\ScaleAmbulance.class";
const char* const CIVIL_CLASS = "Data\\Design\\Unit\\ScaleCivilian.class";
const char* const MISSION = "Data\\Design\\Mission\\mission_scale.mis";

std::string Slashed(const char* path)
{
    std::string s = path;
    std::replace(s.begin(), s.end(), '\\', '/');
    return s;
}

std::string ReadText(const char* path)
{
    std::ifstream in(Slashed(path), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

bool WriteText(const char* path, const std::string& text)
{
    std::error_code ec;
    const fs::path file = Slashed(path);
    fs::create_directories(file.parent_path(), ec);
    std::ofstream out(file, std::ios::binary);
    out << text;
    return bool(out);
}

// Puts `extra` on the line after the section header `section` of a class text.
std::string WithLines(std::string text, const char* section, const char* extra)
{
    const size_t at = text.find(section);
    if (at == std::string::npos)
        return text + "\n" + section + "\n" + extra;
    const size_t eol = text.find('\n', at);
    text.insert(eol == std::string::npos ? text.size() : eol + 1, extra);
    return text;
}

std::string Replaced(std::string text, const std::string& from, const std::string& to)
{
    const size_t at = text.find(from);
    if (at != std::string::npos)
        text.replace(at, from.size(), to);
    return text;
}

// One entity of the level: its class, name and place (cm), and a lit hot point's intensity.
struct Placed
{
    const char* classPath;
    std::string name;
    float x, y, z;
    bool lit = false;
};

struct Wall
{
    int32_t x0, y0, x1, y1; // inclusive cells
};

struct Area
{
    int32_t x0, y0, x1, y1; // inclusive cells
};

// A doorway: the wall cell left open and the sector it belongs to (the room or block it opens from).
struct Gap
{
    int32_t x, y;
    int32_t fromX, fromY; // a cell of the side the doorway belongs to
};

// Where everything goes; the orders follow the same layout.
struct Layout
{
    lgMissionScaleCounts counts;
    std::vector<Wall> walls;
    std::vector<Gap> gaps;    // wall cells left open (doorways)
    std::vector<Area> rooms;  // the inner cells of each room
    std::vector<Placed> entities;
    std::vector<mrOrder> orders;
};

int32_t Round(double v)
{
    return int32_t(std::lround(v));
}

Layout MakeLayout(double scale)
{
    Layout l;
    lgMissionScaleCounts& c = l.counts;
    c.gridSide = std::max(SLOT_W + 20, Round(320.0 * std::sqrt(scale)));
    c.buildings = std::max(1, Round(8.0 * scale));
    const int32_t hotTotal = Round(400.0 * scale), smokeTotal = Round(100.0 * scale);
    const int32_t unitTotal = std::max(4, Round(40.0 * scale)), civilTotal = Round(100.0 * scale);
    const int32_t columns = std::max(1, (c.gridSide - 10) / SLOT_W), rows = std::max(1, (c.gridSide - 10) / SLOT_H);
    const int32_t slots = columns * rows;
    auto slotX = [&](int32_t k) { return 5 + (k % columns) * SLOT_W; };
    auto slotY = [&](int32_t k) { return 5 + (k / columns) * SLOT_H; };
    auto at = [](int32_t cell) { return float(cell) * CELL + CELL / 2; };

    // Buildings, one a slot: rooms in a row, walls between them with a door, a front door, a window
    // in the back wall of every room; points of fire and smoke in every room.
    std::vector<Placed> hot, smoke;
    std::vector<std::pair<float, float>> roomCentres;
    for (int32_t b = 0; b < c.buildings && b < slots; ++b)
    {
        const int32_t rooms = 2 + b % 3;
        const int32_t x0 = slotX(b) + BUILDING_X, y0 = slotY(b) + BUILDING_Y;
        const int32_t x1 = x0 + rooms * (ROOM + 1), y1 = y0 + ROOM + 1;
        l.walls.push_back({x0, y0, x1, y0});
        l.walls.push_back({x0, y1, x1, y1});
        for (int32_t r = 0; r <= rooms; ++r)
            l.walls.push_back({x0 + r * (ROOM + 1), y0, x0 + r * (ROOM + 1), y1});
        const std::string tag = "b" + std::to_string(b) + "_";
        // The front door in the south wall of the first room.
        l.gaps.push_back({x0 + ROOM / 2, y0, x0 + ROOM / 2, y0 - 1});
        l.entities.push_back({DOOR_CLASS, tag + "door0", at(x0 + ROOM / 2), at(y0), 0.0f});
        ++c.doors;
        for (int32_t r = 0; r < rooms; ++r)
        {
            const int32_t rx = x0 + 1 + r * (ROOM + 1), ry = y0 + 1;
            ++c.rooms;
            l.rooms.push_back({rx, ry, rx + ROOM - 1, ry + ROOM - 1});
            if (r > 0) // the door to the room before
            {
                l.gaps.push_back({rx - 1, ry + ROOM / 2, rx - 2, ry + ROOM / 2});
                l.entities.push_back({DOOR_CLASS, tag + "door" + std::to_string(r), at(rx - 1), at(ry + ROOM / 2), 0.0f});
                ++c.doors;
            }
            l.entities.push_back({WINDOW_CLASS, tag + "window" + std::to_string(r), at(rx + ROOM / 2), at(y1), 100.0f});
            ++c.windows;
            for (int32_t i = 0; i < POINTS_PER_ROOM; ++i)
                hot.push_back({HOT_CLASS, "", at(rx + 2 + 4 * (i % 3)), at(ry + 2 + 4 * (i / 3)), 0.0f});
            for (int32_t i = 0; i < SMOKE_PER_ROOM; ++i)
                smoke.push_back({SMOKE_CLASS, "", at(rx + 3 + 6 * i), at(ry + ROOM / 2), 250.0f});
            roomCentres.emplace_back(at(rx + ROOM / 2), at(ry + ROOM / 2));
        }
    }
    // The rest of the points in the open, in rows of ten 3 m apart south of the buildings.
    for (int32_t i = 0; int32_t(hot.size()) < hotTotal; ++i)
    {
        const int32_t k = (i / OUTSIDE_PER_SLOT) % slots, j = i % OUTSIDE_PER_SLOT;
        const int32_t x = slotX(k) + BUILDING_X + 3 * (j % 10), y = slotY(k) + OUTSIDE_ROW + 3 * (j / 10);
        hot.push_back({HOT_CLASS, "", at(x), at(y), 0.0f});
        if (int32_t(smoke.size()) < smokeTotal && j % 3 == 1)
            smoke.push_back({SMOKE_CLASS, "", at(x), at(y), 300.0f});
    }
    hot.resize(size_t(hotTotal), hot.empty() ? Placed{HOT_CLASS, "", 0, 0, 0} : hot.back());
    for (int32_t i = 0; int32_t(smoke.size()) < smokeTotal; ++i) // over the rooms again, higher
        smoke.push_back({SMOKE_CLASS, "", roomCentres[size_t(i) % roomCentres.size()].first,
                         roomCentres[size_t(i) % roomCentres.size()].second, 450.0f});
    smoke.resize(size_t(smokeTotal));
    for (size_t i = 0; i < hot.size(); ++i)
    {
        hot[i].name = "hp_" + std::to_string(i);
        hot[i].lit = i % 4 == 0; // a quarter burns
        c.burning += hot[i].lit;
        l.entities.push_back(hot[i]);
    }
    for (size_t i = 0; i < smoke.size(); ++i)
    {
        smoke[i].name = "sp_" + std::to_string(i);
        l.entities.push_back(smoke[i]);
    }
    c.hotPoints = int32_t(hot.size());
    c.smokePoints = int32_t(smoke.size());

    // Units east of the buildings, a slot after another: the vehicles first (one engine in seven
    // units, a ladder, an ambulance), then firemen. Orders: a fireman attacks a burning point of his
    // slot (the open-air rows hold lit points at every fourth place), or waters the nearest room;
    // vehicles drive to the next slot.
    const int32_t engines = std::max(1, unitTotal / 7);
    for (int32_t i = 0; i < unitTotal; ++i)
    {
        const int32_t k = i % slots, j = i / slots;
        const char* cls = FIREMAN_CLASS;
        std::string name;
        bool vehicle = true;
        if (i < engines)
            cls = TRUCK_CLASS, name = "engine" + std::to_string(i);
        else if (i == engines)
            cls = LADDER_CLASS, name = "ladder";
        else if (i == engines + 1)
            cls = AMBULANCE_CLASS, name = "ambulance";
        else
            name = "man" + std::to_string(i), vehicle = false;
        const float x = at(slotX(k) + SLOT_W - 12 + 5 * (j % 2)), y = at(slotY(k) + 4 + 9 * (j / 2));
        l.entities.push_back({cls, name, x, y, 0.0f});
        mrOrder o;
        o.step = 0;
        o.units = {name};
        const int32_t next = (k + 1) % slots;
        if (vehicle)
        {
            o.kind = mrOrder::MOVE;
            o.x = at(slotX(next) + SLOT_W - 20);
            o.y = at(slotY(next) + 20);
        }
        else if (i % 3 != 0)
        {
            o.kind = mrOrder::ATTACK;
            // The lit open-air point of the slot nearest the unit's place in it.
            int32_t best = -1;
            float bestD = 0.0f;
            for (size_t h = 0; h < hot.size(); h += 4)
            {
                const float d = std::hypot(hot[h].x - x, hot[h].y - y);
                if (best < 0 || d < bestD)
                    best = int32_t(h), bestD = d;
            }
            o.target = best >= 0 ? hot[size_t(best)].name : "";
            o.run = uint8_t(i % 2);
        }
        else
        {
            o.kind = mrOrder::WATER;
            const auto& room = roomCentres[size_t(i) % roomCentres.size()];
            o.x = room.first;
            o.y = room.second;
        }
        l.orders.push_back(o);
    }
    c.units = unitTotal;

    // Civilians: two in every room, the others along the open-air rows.
    for (int32_t i = 0; i < civilTotal; ++i)
    {
        float x, y;
        const size_t r = size_t(i / 2);
        if (r < roomCentres.size())
            x = roomCentres[r].first - 300.0f + 600.0f * float(i % 2), y = roomCentres[r].second + 250.0f;
        else
        {
            const int32_t n = i - int32_t(2 * roomCentres.size());
            const int32_t k = n % slots, j = n / slots;
            x = at(slotX(k) + BUILDING_X + 2 + 2 * (j % 20));
            y = at(slotY(k) + OUTSIDE_ROW - 2 - 1 * (j / 20));
        }
        l.entities.push_back({CIVIL_CLASS, "civ" + std::to_string(i), x, y, 0.0f});
    }
    c.civilians = civilTotal;
    return l;
}

// The classes the level uses beyond the shipped units and the run's fire classes.
bool WriteClasses(std::string& error)
{
    const std::string fireman = ReadText(FIREMAN_CLASS), truck = ReadText(TRUCK_CLASS);
    if (fireman.empty() || truck.empty())
    {
        error = "the fireman and truck classes could not be read";
        return false;
    }
    const std::string opening = std::string("[ENTITY]\nType = ITEM\nFeaturesAuto = 1\n") + TYPE_LINE +
                                "[DAMAGE]\nMaxLifePoints = 100\nLifePoints = 100\nFireDamageCoef = 1\n";
    const bool ok =
        WriteText(DOOR_CLASS, opening + "[ITEM]\nType = 1\n[LOGICAL_STATE]\nS01__NAME = close\nS02__NAME = open\n") &&
        WriteText(WINDOW_CLASS, opening + "[ITEM]\nType = 2\n") &&
        WriteText(LADDER_CLASS, WithLines(Replaced(truck, "&Truck", "&Ladder"), "[CAPACITIES_ACTIONS]", "CanLadder = 1\n")) &&
        WriteText(AMBULANCE_CLASS, WithLines(Replaced(Replaced(truck, "&Truck", "&Ambulance"), "CanAttackFire = 1",
                                                      "CanAttackFire = 0"),
                                             "[CAPACITIES_ACTIONS]", "CanHeal = 1\nCanRescue = 1\n")) &&
        WriteText(CIVIL_CLASS, Replaced(Replaced(fireman, "Type = FIREMAN", "Type = CIVIL"), "&Fireman", "&Civilian"));
    if (!ok)
        error = "the level's classes could not be written";
    return ok;
}

bool WriteMission(const Layout& l, std::string& error)
{
    std::string base = ReadText("Data\\Design\\Mission\\mission_empty.mis");
    const std::string side = std::to_string(l.counts.gridSide);
    base = Replaced(Replaced(base, "GridSizeX = 100", "GridSizeX = " + side), "GridSizeY = 100", "GridSizeY = " + side);
    base = Replaced(base, "Name = mission_empty", "Name = mission_scale");
    if (base.find("GridSizeX = " + side) == std::string::npos || !WriteText(MISSION, base))
    {
        error = "the mission could not be written";
        return false;
    }
    return true;
}

// The people's sectors as the level tools cut a level: the open ground in blocks of BLOCK x BLOCK
// cells, every room a sector of its own, a doorway in the sector it opens from, walls in none.
// Passages are open between every two neighbouring cells of sectors; sectors meet through portals,
// one every PORTAL_EVERY cells of a shared border (at least one). The routes are then built.
void WriteSectors(awdWorldManager* world, const Layout& l)
{
    constexpr int32_t BLOCK = 16;
    constexpr int32_t PORTAL_EVERY = 5;
    sbGridManager* grid = world->GetGridManager();
    const int32_t width = grid->GetWidth(), height = grid->GetHeight();
    const int32_t blocksX = (width + BLOCK - 1) / BLOCK;
    int32_t sectorCount = blocksX * ((height + BLOCK - 1) / BLOCK);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
        {
            sbCell* cell = grid->GetCell(x, y);
            const bool border = x == 0 || y == 0 || x + 1 == width || y + 1 == height;
            cell->humanSector = border || (cell->flags & sbCELL_BLOCKED) ? 0 : uint16_t(1 + x / BLOCK + blocksX * (y / BLOCK));
        }
    for (const Area& room : l.rooms)
    {
        ++sectorCount;
        for (int32_t y = room.y0; y <= room.y1; ++y)
            for (int32_t x = room.x0; x <= room.x1; ++x)
                grid->GetCell(x, y)->humanSector = uint16_t(sectorCount);
    }
    for (const Gap& gap : l.gaps)
        grid->GetCell(gap.x, gap.y)->humanSector = grid->GetCell(gap.fromX, gap.fromY)->humanSector;

    sbSectorManager& sectors = grid->GetSectorManager();
    sbSectorGroupInfo* people = sectors.GetGroupInfo(sbMOVEMENT_PEOPLE);
    auto& list = people->GetSectors();
    list.resize(size_t(sectorCount) + 1);
    for (size_t i = 1; i < list.size(); ++i)
        list[i].group = 1;
    people->GetGroups().resize(1); // groups count from 1
    // Borders between sectors, by pair of sectors, in scan order.
    std::map<std::pair<uint16_t, uint16_t>, std::vector<std::array<int32_t, 4>>> borders;
    for (int32_t x = 0; x < width; ++x)
        for (int32_t y = 0; y < height; ++y)
        {
            const uint16_t a = grid->GetCell(x, y)->humanSector;
            for (const auto& [dx, dy] : {std::pair{1, 0}, std::pair{0, 1}})
            {
                const sbCell* other = grid->GetCell(x + dx, y + dy);
                if (a && other && other->humanSector && other->humanSector != a)
                    borders[{std::min(a, other->humanSector), std::max(a, other->humanSector)}].push_back(
                        {x, y, x + dx, y + dy});
            }
        }
    for (const auto& [pair, cells] : borders)
        for (size_t i = (cells.size() % PORTAL_EVERY) / 2; i < cells.size(); i += PORTAL_EVERY)
        {
            auto* portal = new sbPortal();
            portal->ax = uint16_t(cells[i][0]);
            portal->ay = uint16_t(cells[i][1]);
            portal->bx = uint16_t(cells[i][2]);
            portal->by = uint16_t(cells[i][3]);
            portal->cellA = grid->GetCell(cells[i][0], cells[i][1]);
            portal->cellB = grid->GetCell(cells[i][2], cells[i][3]);
            people->GetPortals().push_back(portal);
        }
    auto& masks = people->GetPassageMasks();
    const auto& codes = sectors.GetNeighbourDirections();
    for (int32_t x = 0; x < width; ++x)
        for (int32_t y = 0; y < height; ++y)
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

bool Populate(awdWorldManager* world, const Layout& l, std::string& error)
{
    sbGridManager* grid = world->GetGridManager();
    if (!grid || grid->GetWidth() != l.counts.gridSide)
    {
        error = "the mission's grid is not the level's size";
        return false;
    }
    for (const Wall& w : l.walls)
        for (int32_t x = w.x0; x <= w.x1; ++x)
            for (int32_t y = w.y0; y <= w.y1; ++y)
                if (sbCell* cell = grid->GetCell(x, y))
                    cell->flags |= sbCELL_BLOCKED;
    for (const Gap& gap : l.gaps)
        if (sbCell* cell = grid->GetCell(gap.x, gap.y))
            cell->flags &= ~uint32_t(sbCELL_BLOCKED);
    WriteSectors(world, l);

    aenEntityManager* entities = world->GetEntityManager();
    // The wind blows along +x over the middle of the level.
    aenEntity* wind = entities->NewEntity({WIND_CLASS, 0, 0, aenEntityManager::DEFAULT_FEATURES, true});
    auto* waypoint = wind ? dynamic_cast<sbCoWaypoint*>(wind->GetComponent(weCOMP_SB_WAYPOINT)) : nullptr;
    if (!waypoint)
    {
        error = "the wind has no waypoint";
        return false;
    }
    waypoint->SetWaypointType(sbCoWaypoint::TYPE_WIND);
    waypoint->SetSize(1.5f);
    const float middle = float(l.counts.gridSide) * CELL / 2;
    if (!entities->SetupEntity("wind", wind, 0, false, middle, middle, 0.0f, 0.0f, 0.0f, 1.5707964f))
    {
        error = "the wind could not be placed";
        return false;
    }
    for (const Placed& p : l.entities)
    {
        aenEntity* e = entities->CreateEntity(p.name.c_str(), p.classPath, 0, false, p.x, p.y, p.z, 0.0f, 0.0f, 0.0f);
        if (!e)
        {
            error = "entity " + p.name + " could not be made";
            return false;
        }
        if (auto* hot = dynamic_cast<sfiCoHotPoint*>(e->GetComponent(weCOMP_SFI_HOT_POINT)))
        {
            // Every cell around a point lets a fireman aim at it standing.
            for (int32_t dx = -sfiAttackZone::HALF_WIDTH; dx <= sfiAttackZone::HALF_WIDTH; ++dx)
                for (int32_t dy = -sfiAttackZone::HALF_WIDTH; dy <= sfiAttackZone::HALF_WIDTH; ++dy)
                    hot->GetAttackZone().SetFlag(dx, dy, 0, true);
            wpProperty* intensity = e->GetPropertySet()->GetProperty("HOTPOINT_PROPS", "CurrentIntensity");
            const kxString lit(p.lit ? "100" : "0");
            if (p.lit && (!intensity || !intensity->FromString(&lit)))
            {
                error = "hot point " + p.name + " could not be lit";
                return false;
            }
        }
    }
    return true;
}
} // namespace

lgMissionScaleCounts lgMissionScaleCountsFor(double scale)
{
    return MakeLayout(scale).counts;
}

std::vector<mrOrder> lgMissionScaleOrders(double scale)
{
    return MakeLayout(scale).orders;
}

bool lgWriteMissionScale(double scale, std::string& error)
{
    if (!(scale > 0.0) || scale > 16.0)
    {
        error = "the scale must lie in (0, 16]";
        return false;
    }
    const Layout layout = MakeLayout(scale);
    if (!WriteClasses(error) || !WriteMission(layout, error))
        return false;
    bool ok = false;
    {
        amaMainApplication application;
        const char* argv[] = {"levelgen"};
        application.LibInit(1, argv);
        application.InitOverlays();
        wbGlobalSettings::s_Get()->Set("UseMenu", "0");
        application.InitMainController();
        amaMainController* controller = application.GetController();
        awdWorldManager* world = controller ? controller->GetWorldManager() : nullptr;
        if (!world || !world->LoadMission(MISSION, nullptr, nullptr, 18, false))
            error = "the mission could not be loaded";
        else if (Populate(world, layout, error))
        {
            ok = controller->SaveLevel("Data\\Design\\Mission\\mission_scale");
            if (!ok)
                error = "the level could not be saved";
            else if (!(ok = controller->LoadLevel(lgMISSION_SCALE_LEVEL, 1)))
                error = "the saved level could not be loaded back";
        }
    }
    kxGlobals::RegisterLibraryChannels(kxGetErrorRegistry());
    return ok;
}
