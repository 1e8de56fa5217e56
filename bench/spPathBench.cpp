// Paths of people at the size of a level: 100 firemen on a 256 x 256 grid of 256 rooms (sectors of
// 16 x 16 cells with inner walls), joined by two openings per wall, a few of them doors, each asked to
// walk 150 to 250 cells. The two-level search (the sector route, then every cell leg the walker asks
// for on the way to its goal) is timed against a textbook A* (8 neighbours, binary heap, the same
// moves and step costs, no sectors) over the same grid and the same 100 start and goal pairs. A
// simulation step lasts 40 ms.
#include "KXLIB/Core/kxStreamBin.h"
#include "SIMU/SimuBase/sbCell.h"
#include "SIMU/SimuBase/sbGridManager.h"
#include "SIMU/SimuBase/sbPortal.h"
#include "SIMU/SimuBase/sbSectorGroupInfo.h"
#include "SIMU/SimuBase/sbSectorManager.h"
#include "SIMU/SimuPath/spCellAStar.h"
#include "SIMU/SimuPath/spCellRouteCalculator.h"
#include "SIMU/SimuPath/spCoPath.h"
#include "SIMU/SimuPath/spDataPath.h"
#include "SIMU/SimuPath/spGraphStrap.h"
#include "SIMU/SimuPath/spPathManager.h"
#include "WORLD/WorldBase/wbF32Property.h"
#include "WORLD/WorldBase/wpPropertySet.h"
#include "WORLD/WorldEntity/weComponentType.h"
#include "WORLD/WorldEntity/weEntity.h"
#include "WORLD/WorldEntity/weEntityType.h"
#include "WORLD/WorldEntity/weWorldGlobals.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <queue>
#include <string>
#include <vector>

namespace
{
constexpr int32_t kGrid = 256;
constexpr int32_t kRoom = 16;
constexpr int32_t kWalkers = 100;
constexpr double kStepMs = 40.0;

// State of the generator, shared by everything in the program that calls Draw, so the order of the
// calls decides the level as much as the seed does.
uint32_t s_seed = 12345;
// Returns 0 to n - 1 from bits 16 to 30 of the new state; n must be above zero. From seed 12345
// the state becomes 2644521496, its high bits give 7584, and a first Draw(2) is therefore 0.
int32_t Draw(int32_t n) // the engine's rand() contract, explicitly seeded
{
    s_seed = s_seed * 214013u + 2531011u;
    return int32_t((s_seed >> 16) & 0x7FFF) % n;
}

// Two cells by grid coordinates: the start and goal of a walk, or the two neighbouring cells on
// either side of an opening.
struct Pair
{
    int32_t sx, sy, gx, gy;
};

// The level, the path manager over it and the walkers, alive for one benchmark.
struct Level
{
    // Declared first, so it is built before the grid, the manager and the entities and destroyed
    // after them.
    weWorldGlobals globals{weWorldGlobals::STATICS | weWorldGlobals::UIDS};
    sbGridManager grid;
    std::unique_ptr<spPathManager> manager;
    wpPropertySet walkerClass;
    std::vector<std::unique_ptr<weEntity>> entities;
    // Bare pointers to the path components of the entities. Index i means the same walker here and
    // in entities, and it is paired with pairs[i] when the benchmarks run.
    std::vector<spCoPath*> walkers;
    std::vector<Pair> pairs;
    int32_t doors = 0;

    Level()
    {
        // Seeding again here makes the walls and the pairs the same for each Level built, whatever
        // was drawn before.
        s_seed = 12345;
        grid.Init(kGrid, kGrid);
        sbSectorManager& sectors = grid.GetSectorManager();
        sbSectorGroupInfo* people = sectors.GetGroupInfo(sbMOVEMENT_PEOPLE);
        const int32_t rooms = kGrid / kRoom;
        // Sectors are numbered from 1 because 0 on a cell means no sector, hence the extra
        // element: 257 for 256 rooms.
        people->GetSectors().resize(size_t(rooms * rooms) + 1);
        for (int32_t x = 0; x < kGrid; ++x)
            for (int32_t y = 0; y < kGrid; ++y)
            {
                sbCell* cell = grid.GetCell(x, y);
                const bool border = x == 0 || y == 0 || x == kGrid - 1 || y == kGrid - 1;
                // The outermost ring of cells is blocked and has no sector. Elsewhere the room
                // gives the number: cell (20, 35) lies in room column 1, row 2, so it gets 1 + 1 +
                // 16 * 2 = 34.
                cell->humanSector = border ? 0 : uint16_t(1 + x / kRoom + rooms * (y / kRoom));
                cell->flags = border ? sbCELL_BLOCKED : 0;
            }
        // An inner wall of 8 cells in every room, across or along it.
        for (int32_t r = 0; r < rooms * rooms; ++r)
        {
            const int32_t ox = (r % rooms) * kRoom, oy = (r / rooms) * kRoom;
            const bool across = Draw(2) == 0;
            // The wall sits at offset 4 to 11 and runs from offset 2 to 6 for 8 cells, so it ends
            // at 13 at the latest. Free cells stay at both of its ends, also beside the blocked
            // border, so a room is never cut in two. Offsets 0 and 15, where the openings lie, are
            // never walled.
            const int32_t at = 4 + Draw(8), from = 2 + Draw(5);
            for (int32_t i = 0; i < 8; ++i)
            {
                sbCell* cell = across ? grid.GetCell(ox + at, oy + from + i) : grid.GetCell(ox + from + i, oy + at);
                cell->humanSector = 0;
                cell->flags = sbCELL_BLOCKED;
            }
        }
        // Two openings in every wall between rooms: at 3 and 12 along it; every seventh second opening
        // is a door (a strap), the others portals.
        std::vector<Pair> doorCells;
        // Counts walls, not openings, because it is raised only at the second opening of each
        // wall. Sixteen by sixteen rooms have 480 walls between them, so 68 of the 960 openings
        // become door candidates.
        int32_t wall = 0;
        for (int32_t ry = 0; ry < rooms; ++ry)
            for (int32_t rx = 0; rx < rooms; ++rx)
                for (int32_t dir = 0; dir < 2; ++dir)
                {
                    // Each room handles only the wall towards its higher neighbour in x (dir 0) or
                    // y (dir 1), so a wall is visited once; the last column and row have no such
                    // neighbour.
                    if ((dir == 0 && rx + 1 >= rooms) || (dir == 1 && ry + 1 >= rooms))
                        continue;
                    for (int32_t k : {3, 12})
                    {
                        Pair p;
                        // The pair takes the last cell of this room and the first of the next. For
                        // room (0, 0), dir 0 and k = 3 that is (15, 3) and (16, 3).
                        if (dir == 0)
                            p = {rx * kRoom + kRoom - 1, ry * kRoom + k, rx * kRoom + kRoom, ry * kRoom + k};
                        else
                            p = {rx * kRoom + k, ry * kRoom + kRoom - 1, rx * kRoom + k, ry * kRoom + kRoom};
                        if (!grid.GetCell(p.sx, p.sy)->humanSector || !grid.GetCell(p.gx, p.gy)->humanSector)
                            continue;
                        // The test of k comes first on purpose: for k = 3 the counter is not
                        // touched, so it moves once per wall.
                        if (k == 12 && ++wall % 7 == 0)
                            doorCells.push_back(p);
                        else
                            AddPortal(p);
                        // Doors get their passage opened just like portals; they differ in being
                        // registered later as straps instead of portals.
                        Open(p);
                    }
                }
        // Passages: open between two cells of one sector, and across the openings.
        auto& masks = people->GetPassageMasks();
        const auto& codes = sectors.GetNeighbourDirections();
        for (int32_t x = 0; x < kGrid; ++x)
            for (int32_t y = 0; y < kGrid; ++y)
            {
                const uint16_t s = grid.GetCell(x, y)->humanSector;
                for (int32_t dx = -1; dx <= 1; ++dx)
                    for (int32_t dy = -1; dy <= 1; ++dy)
                    {
                        const sbCell* b = grid.GetCell(x + dx, y + dy);
                        // One bit per direction, taken from the engine's own direction table so
                        // that the mask agrees with what the searches look up. Sector 0 is ruled
                        // out, otherwise wall cells would be joined to each other. Or-ing leaves
                        // bits already in the mask alone.
                        if ((dx || dy) && b && s && b->humanSector == s)
                            masks[size_t(x)][size_t(y)] |= uint8_t(1u << codes[dx + 1][dy + 1]);
                    }
            }
        kxStreamBin out;
        out.SetDirection(kxSTREAM_WRITE);
        (void)sectors.Serialize(out, 0); // marks the sectors valid, as a level's data does

        manager = std::make_unique<spPathManager>();
        manager->Create();
        manager->LevelCreate(0, nullptr, &grid);
        kxStreamBin level;
        level.SetDirection(kxSTREAM_WRITE);
        (void)manager->LevelSerialize(0, level, 0);
        // The doors had to wait in doorCells, since the route calculator that takes them belongs
        // to the manager. Only straps it accepts are counted, so doors can be lower than the
        // number of candidates.
        for (const Pair& p : doorCells)
            if (manager->GetSectorRouteCalculator().AddStrap(p.sx, p.sy, p.gx, p.gy, 0, spSTRAP_OPEN_DOOR))
                ++doors;

        for (const char* key : {"Classic_ITEM"})
            SetClass(key, "-1");
        SetClass("STRAP_OPEN_DOOR", "1");
        for (int32_t i = 0; i < kWalkers; ++i)
        {
            auto entity = std::make_unique<weEntity>();
            entity->SetType(sbENTITY_FIREMAN);
            entity->SetGroup(2);
            entity->AssignUID(("walker" + std::to_string(i)).c_str());
            // The template is set before the components are created, because CreateComponents is
            // handed this property set. The template is the member walkerClass, which outlives the
            // entities.
            entity->GetPropertySet()->SetTemplate(&walkerClass);
            manager->CreateComponents(entity.get(), entity->GetPropertySet());
            manager->OnEntityEnterLevel(0, entity.get());
            auto* path = static_cast<spCoPath*>(entity->GetComponent(weCOMP_SP_PATH));
            // The same flag the doors were added with.
            path->SetStrapMask(spSTRAP_OPEN_DOOR);
            walkers.push_back(path);
            entities.push_back(std::move(entity));
        }
        // Draws until enough pairs fit: the straight distance must be 150 to 250 cells and both
        // ends must lie in a sector, not on a wall or the border. Cells (10, 10) and (130, 100)
        // are 120 and 90 apart, which is 150, and pass. The braces evaluate the four draws from
        // left to right, so the pairs repeat from run to run.
        while (pairs.size() < size_t(kWalkers))
        {
            Pair p{Draw(kGrid), Draw(kGrid), Draw(kGrid), Draw(kGrid)};
            const float d = std::hypot(float(p.gx - p.sx), float(p.gy - p.sy));
            if (d >= 150.0f && d <= 250.0f && grid.GetCell(p.sx, p.sy)->humanSector &&
                grid.GetCell(p.gx, p.gy)->humanSector)
                pairs.push_back(p);
        }
    }
    // Takes things down in reverse: components while both manager and entities exist, then the
    // entities, then the level and the manager. The grid the manager was given is a member and
    // goes last. The pointers in walkers are dead after the first loop.
    ~Level()
    {
        for (auto& entity : entities)
            manager->DestroyComponents(entity.get());
        entities.clear();
        manager->LevelRelease(0);
        manager->Release();
        manager.reset();
    }
    // Declares a value in the PATH section of the walkers' shared template and sets it from text.
    void SetClass(const char* key, const char* value)
    {
        wbF32Property* property = walkerClass.DeclareF32("PATH", key, nullptr, 0x10, "");
        kxString text(value);
        property->FromString(&text);
    }
    // Each side is stored twice, as coordinates and as a cell pointer. Both are taken from the
    // same pair, so they must be changed together.
    void AddPortal(const Pair& p)
    {
        auto* portal = new sbPortal();
        portal->ax = uint16_t(p.sx);
        portal->ay = uint16_t(p.sy);
        portal->bx = uint16_t(p.gx);
        portal->by = uint16_t(p.gy);
        portal->cellA = grid.GetCell(p.sx, p.sy);
        portal->cellB = grid.GetCell(p.gx, p.gy);
        grid.GetSectorManager().GetGroupInfo(sbMOVEMENT_PEOPLE)->GetPortals().push_back(portal);
    }
    void Open(const Pair& p)
    {
        const auto& codes = grid.GetSectorManager().GetNeighbourDirections();
        // The step between the cells, shifted by one, indexes the 3 x 3 table: (15, 3) to (16, 3)
        // is the step (1, 0) and reads codes[2][1]. The two cells must therefore be neighbours.
        const int32_t code = codes[p.gx - p.sx + 1][p.gy - p.sy + 1];
        grid.GetSectorManager().SetPassage(p.sx, p.sy, p.gx, p.gy, code, sbMOVEMENT_PEOPLE, true);
    }

    // The two-level walk of one pair: the sector route, then every cell to the goal. Cells walked.
    int32_t TwoLevel(spCoPath* path, const Pair& p)
    {
        sbSPosition pose;
        // A cell is 100 units wide and positions are taken at its centre, so cell 20 becomes 2050.
        pose.position = mmPnt3<float>(p.sx * 100.0f + 50.0f, p.sy * 100.0f + 50.0f, 0.0f);
        pose.heading = 1.5707963f;
        path->SetRequest(pose, mmPnt3<float>(p.gx * 100.0f + 50.0f, p.gy * 100.0f + 50.0f, 0.0f), 0.0f);
        manager->RequestPath(path);
        if (path->GetPathState() != spPATH_LIVE)
            return -1;
        spCellRouteCalculator& legs = manager->GetCalculator()->GetCellRoutes();
        int32_t cells = 0;
        for (;;)
        {
            // The walker is put on each cell it is given before it asks for the next one, so the
            // loop plays a whole walk without simulation steps between. Any code other than
            // spNEXT_CELL ends it, arrival as well as failure; goalReached tells them apart
            // afterwards.
            int32_t code = 0;
            spCellNode cell;
            legs.NextCell(path, code, cell);
            if (code != spNEXT_CELL)
                break;
            path->SetPathPosition(mmPnt3<float>(cell.x * 100.0f + 50.0f, cell.y * 100.0f + 50.0f, 0.0f));
            ++cells;
        }
        // Read before StopPath, so the answer does not depend on what stopping does to the path's
        // data.
        const bool arrived = path->GetDataPath()->goalReached;
        manager->StopPath(path);
        return arrived ? cells : -1;
    }

    // A textbook A*: 8 neighbours, binary heap, octile estimate, the same moves and step costs as the
    // cell search (passages, blocked cells entered only as the goal), no sectors. Cells on the path.
    int32_t Textbook(const Pair& p, std::vector<float>& g, std::vector<int32_t>& parent)
    {
        static const int32_t dx[8] = {1, 1, 0, -1, -1, -1, 0, 1};
        static const int32_t dy[8] = {0, 1, 1, 1, 0, -1, -1, -1};
        const sbSectorGroupInfo* people = grid.GetSectorManager().GetGroupInfo(sbMOVEMENT_PEOPLE);
        const auto& codes = grid.GetSectorManager().GetNeighbourDirections();
        std::fill(g.begin(), g.end(), 1e30f);
        std::fill(parent.begin(), parent.end(), -1);
        using Entry = std::pair<float, int32_t>;
        std::priority_queue<Entry, std::vector<Entry>, std::greater<Entry>> open;
        auto index = [](int32_t x, int32_t y) { return x * kGrid + y; };
        // The cost on an empty grid: diagonals for the shorter side, straight steps for the rest.
        // For 3 by 2 cells that is 3 + 0.14 * 2 = 3.28, the same as two steps of 1.14 and one of
        // 1. It never exceeds the real cost beyond rounding, so the search may stop when the goal
        // is first popped.
        auto estimate = [&p](int32_t x, int32_t y) {
            const float ax = float(std::abs(p.gx - x)), ay = float(std::abs(p.gy - y));
            return std::max(ax, ay) + 0.14f * std::min(ax, ay);
        };
        const int32_t start = index(p.sx, p.sy), goal = index(p.gx, p.gy);
        g[size_t(start)] = 0.0f;
        open.push({estimate(p.sx, p.sy), start});
        while (!open.empty())
        {
            const auto [f, at] = open.top();
            open.pop();
            if (at == goal)
                break;
            const int32_t x = at / kGrid, y = at % kGrid;
            // A cell that gets cheaper is pushed again and its old entry stays in the heap; the
            // cost in that entry is then above g. Costs are sums of 1 and 1.14, so real
            // differences are at least 0.02, and the 0.001 only absorbs the rounding of adding and
            // subtracting the estimate.
            if (f - estimate(x, y) > g[size_t(at)] + 1e-3f)
                continue; // stale entry
            const uint8_t passage = people->GetPassage(x, y);
            for (int32_t d = 0; d < 8; ++d)
            {
                const int32_t nx = x + dx[d], ny = y + dy[d];
                const sbCell* next = grid.GetCell(nx, ny);
                // Off the grid this number is meaningless, so it must not index anything before
                // the test of next below.
                const int32_t n = index(nx, ny);
                if (!next)
                    continue;
                // The passage bit is read from the cell being left. The goal skips both tests, the
                // passage as well as the blocked flag.
                if (n != goal && (!(passage & (1u << codes[dx[d] + 1][dy[d] + 1])) || (next->flags & sbCELL_BLOCKED)))
                    continue;
                const float cost = g[size_t(at)] + ((dx[d] && dy[d]) ? 1.14f : 1.0f);
                if (cost < g[size_t(n)])
                {
                    g[size_t(n)] = cost;
                    parent[size_t(n)] = at;
                    open.push({cost + estimate(nx, ny), n});
                }
            }
        }
        int32_t cells = 0;
        // Follows the parents back and leaves out the start, so start, a, goal counts as 2. The
        // start keeps parent -1 because no cost is below its 0. An unreached goal would still
        // count itself once, which is why the return looks at its parent.
        for (int32_t at = goal; at != -1 && at != start; at = parent[size_t(at)])
            ++cells;
        return parent[size_t(goal)] == -1 ? -1 : cells;
    }
};

// Built on the first call, before that benchmark's timed loop, and then shared by all benchmarks
// until the program ends, so the set-up is in no measured time.
Level& TheLevel()
{
    static Level level;
    return level;
}

void BM_TwoLevelSearch(benchmark::State& state)
{
    Level& level = TheLevel();
    int64_t cells = 0, failed = 0;
    for (auto _ : state)
        for (int32_t i = 0; i < kWalkers; ++i)
        {
            const int32_t n = level.TwoLevel(level.walkers[size_t(i)], level.pairs[size_t(i)]);
            // A negative result is a failure and adds no cells.
            cells += n > 0 ? n : 0;
            failed += n < 0 ? 1 : 0;
        }
    state.counters["requests"] = kWalkers;
    state.counters["cells/iter"] = double(cells) / double(state.iterations());
    // Summed over all iterations, unlike the cells: one pair that fails in each of 50 iterations
    // shows as 50.
    state.counters["failed"] = double(failed);
    state.counters["doors"] = level.doors;
}
BENCHMARK(BM_TwoLevelSearch)->Unit(benchmark::kMillisecond);

void BM_TextbookAStar(benchmark::State& state)
{
    Level& level = TheLevel();
    std::vector<float> g(size_t(kGrid * kGrid));
    std::vector<int32_t> parent(size_t(kGrid * kGrid));
    int64_t cells = 0, failed = 0;
    for (auto _ : state)
        for (const Pair& p : level.pairs)
        {
            const int32_t n = level.Textbook(p, g, parent);
            cells += n > 0 ? n : 0;
            failed += n < 0 ? 1 : 0;
        }
    state.counters["requests"] = kWalkers;
    state.counters["cells/iter"] = double(cells) / double(state.iterations());
    state.counters["failed"] = double(failed);
}
BENCHMARK(BM_TextbookAStar)->Unit(benchmark::kMillisecond);

// Both searches over the same pairs in one run: their times, the ratio textbook / two-level and the
// cost of one two-level request as a share of the 40 ms step.
void BM_Comparison(benchmark::State& state)
{
    Level& level = TheLevel();
    std::vector<float> g(size_t(kGrid * kGrid));
    std::vector<int32_t> parent(size_t(kGrid * kGrid));
    double twoLevel = 0.0, textbook = 0.0;
    using Clock = std::chrono::steady_clock;
    for (auto _ : state)
    {
        // The benchmark's own time covers both searches together, so each is timed by hand; b ends
        // the first and starts the second.
        const auto a = Clock::now();
        for (int32_t i = 0; i < kWalkers; ++i)
            benchmark::DoNotOptimize(level.TwoLevel(level.walkers[size_t(i)], level.pairs[size_t(i)]));
        const auto b = Clock::now();
        for (const Pair& p : level.pairs)
            benchmark::DoNotOptimize(level.Textbook(p, g, parent));
        const auto c = Clock::now();
        twoLevel += std::chrono::duration<double, std::milli>(b - a).count();
        textbook += std::chrono::duration<double, std::milli>(c - b).count();
    }
    const double n = double(state.iterations());
    state.counters["twoLevel_ms"] = twoLevel / n;
    state.counters["textbook_ms"] = textbook / n;
    state.counters["textbook/twoLevel"] = textbook / twoLevel;
    // Milliseconds per pass, divided by the walkers, as a percentage of the step: 20 ms for 100
    // requests is 0.2 ms each, or 0.5 % of 40 ms.
    state.counters["request_%step"] = 100.0 * (twoLevel / n / kWalkers) / kStepMs;
}
BENCHMARK(BM_Comparison)->Unit(benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();
