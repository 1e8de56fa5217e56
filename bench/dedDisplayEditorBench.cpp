// The debug overlay's heavy layers, each beside the least work that draws the same:
//   FireLayers   a frame of the fire layer with every switch on over 3 500 hot points (three discs,
//                a sphere, neighbour arrows) and 500 smoke points (two discs, a sphere, generator
//                and smoke links), its batches filled and drawn on the device;
//   FirePlain    the same vertices, written the same frame into a plain array and drawn with one
//                device call a batch (the spheres drawn alike);
//   PathWindow   the path layer's cell flags over a 500 x 500 grid, the window the whole grid;
//   PathPlain    a plain loop writing the same markers and drawing them 2 000 at a time.
// Each iteration waits for the driver (one pixel read back). The ratios are the layers' overhead.
#include "DISPLAY/DisplayEditor/dedDisplayFire.h"
#include "DISPLAY/DisplayEditor/dedPathDisplay.h"
#include "DISPLAY/DisplayEditor/dedVertexBatch.h"
#include "KXLIB/Graph3D/LowLevel/mgCamera.h"
#include "KXLIB/Graph3D/LowLevel/mgEngineDx.h"
#include "PLATFORM/Device3D/pl3DDevice.h"
#include "PLATFORM/Device3D/pl3DSurface.h"
#include "PLATFORM/Device3D/pl3DXShapes.h"
#include "SIMU/SimuBase/sbCell.h"
#include "SIMU/SimuBase/sbCoEntityPosition.h"
#include "SIMU/SimuBase/sbGridManager.h"
#include "SIMU/SimuBase/sbSectorGroupInfo.h"
#include "SIMU/SimuFire/sfiCoHotPoint.h"
#include "SIMU/SimuFire/sfiCoSmokePoint.h"
#include "SIMU/SimuFire/sfiFireManager.h"
#include "SIMU/SimuFire/sfiHotPointLink.h"
#include "SIMU/SimuFire/sfiLinksManager.h"
#include "WORLD/WorldBase/wpPropertySet.h"
#include "WORLD/WorldEntity/weComponentType.h"
#include "WORLD/WorldEntity/weEntity.h"
#include "WORLD/WorldEntity/weEntityType.h"
#include "WORLD/WorldEntity/weWorldGlobals.h"
#include "tests/support/tsEngineFixture.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

namespace
{
// The points fill a lattice of 70 columns: hot points 0 to 3499 take rows 0 to 49 and the smoke
// points start at row 50. Code that needs a smoke point therefore adds kHot to its number.
constexpr int kHot = 3500, kSmoke = 500, kGrid = 500;

// Call it once the frame has ended, so that the wait covers that frame's drawing. The pixel is
// returned so the caller can hand it to DoNotOptimize; if the back buffer can't be had or locked
// the result is 0 and nothing is reported.
uint32_t Sync(pl3DDevice* device)
{
    pl3DSurface* back = nullptr;
    uint32_t value = 0;
    if (device->GetBackBuffer(0, 0, 0, &back) != pl3D_OK)
        return 0;
    pl3DLockedRect locked{};
    // A rectangle of one pixel is enough to force the wait and keeps the copy itself out of the
    // measured cost.
    const pl3DRect rect{0, 0, 1, 1};
    if (back->LockRect(&locked, &rect, pl3DLOCK_READONLY) == pl3D_OK)
    {
        value = *static_cast<const uint32_t*>(locked.bits);
        back->UnlockRect();
    }
    // The reference taken by GetBackBuffer is given back whether or not the lock worked; otherwise
    // each iteration would leave one behind.
    back->Release();
    return value;
}

// Owns an entity and its two components; the entity is handed raw pointers to them. Moving a Point
// into the vector, or growing the vector, moves the owners but leaves the objects at their
// addresses, so those pointers and the links between points stay valid. Members are destroyed in
// reverse, the components before the entity.
struct Point
{
    std::unique_ptr<weEntity> entity;
    std::unique_ptr<sbCoSimplePosition> position;
    std::unique_ptr<sfiCoPoint> point;
};

// Everything the four benchmarks draw, built once by Open. The declaration order matters:
// destruction runs backwards, so the path layer goes before its grid, the points before the fire
// display and manager, and the device last.
struct Scene
{
    tsEngineFixture device;
    mgEngineDx* engine = nullptr;
    std::optional<weWorldGlobals> globals;
    std::unique_ptr<sfiFireManager> fire;
    std::unique_ptr<dedDisplayFire> display;
    std::vector<Point> points;
    // What one frame writes, kept to draw it plainly: per batch its vertices and flush sizes.
    struct Kept
    {
        std::vector<mmPnt3<float>> positions;
        // Each entry of flushes is the vertex count of one draw; the counts cut positions and
        // colours into consecutive runs.
        std::vector<uint32_t> colours, flushes;
        std::vector<uint16_t> indices;
        uint32_t groupVertices = 0, groupIndices = 0;
        bool textured = false;
    };
    std::vector<Kept> kept;
    pl3DXMesh sphere;
    std::unique_ptr<sbGridManager> grid;
    dedPathDisplay::Switches switches;
    std::unique_ptr<dedPathDisplay> path;
    mgCamera camera;

    // Builds the fire scene first, records one frame of it, then builds the path scene. It returns
    // false when no engine could be opened, before anything that needs one is created.
    bool Open()
    {
        if (device.Open({.width = 640, .height = 480, .minStencilBits = 0}))
            engine = device.GetEngine();
        if (!engine)
            return false;
        globals.emplace(weWorldGlobals::STATICS | weWorldGlobals::UIDS);
        fire = std::make_unique<sfiFireManager>();
        display = std::make_unique<dedDisplayFire>();
        display->Init(fire.get());
        for (int i = 0; i < kHot + kSmoke; ++i)
        {
            const bool hot = i < kHot;
            Point p;
            p.entity = std::make_unique<weEntity>();
            p.entity->SetType(hot ? sbENTITY_HOTPOINT : sbENTITY_SMOKEPOINT);
            p.position = std::make_unique<sbCoSimplePosition>();
            p.position->weComponent::Init(p.entity.get(), nullptr, weCOMP_SB_SIMPLE_POSITION);
            sbSPosition pose{};
            // Column is i % 70 and row is i / 70, 150 apart. Smoke point 3571, for example, is in
            // column 1 of row 51, at x 150, y 7650 and height 400.
            pose.position = mmPnt3<float>(float(i % 70) * 150.0f, float(i / 70) * 150.0f, hot ? 0.0f : 400.0f);
            p.position->Place(pose);
            p.entity->AddComponent(p.position.get());
            if (hot)
            {
                auto* h = new sfiCoHotPoint;
                h->Init(p.entity.get(), nullptr, weCOMP_SFI_HOT_POINT);
                h->SetLightingRange(300), h->SetHeatRangeMax(200), h->SetLifeDamageRange(100);
                p.point.reset(h);
            }
            else
            {
                auto* s = new sfiCoSmokePoint;
                s->Init(p.entity.get(), nullptr, weCOMP_SFI_SMOKE_POINT);
                s->SetInfluenceRange(400), s->SetHeatRange(150);
                p.point.reset(s);
            }
            p.entity->AddComponent(p.point.get());
            points.push_back(std::move(p));
        }
        // Neighbours along the rows, a generator link from each smoke point's hot point, smoke links.
        for (int i = 1; i < kHot; ++i)
            points[size_t(i)].point->AddInfluencer(points[size_t(i - 1)].point.get());
        bool existed = false;
        for (int i = 0; i < kSmoke; ++i)
        {
            sfiCoPoint* smoke = points[size_t(kHot + i)].point.get();
            // Smoke point i hangs on hot point i, so the first 500 hot points act as generators.
            // With the chain below, which skips smoke point 0, that makes 500 generator links and
            // 499 direct ones.
            fire->GetLinksManager().CreateLink(points[size_t(i)].point.get(), smoke, &existed)->SetType(sfiLINK_GENERATOR);
            if (i > 0)
                fire->GetLinksManager().CreateLink(points[size_t(kHot + i - 1)].point.get(), smoke, &existed)->SetType(sfiLINK_DIRECT);
        }
        // The display is told of the entities after their components and links are in place.
        for (Point& p : points)
            display->OnEntityEnterLevel(0, p.entity.get());
        for (const dedDisplayFire::Switch& s : display->GetSwitches())
            *s.value = true;
        sphere = pl3DXCreateSphere(1.0f, 20, 20);

        // One frame kept, for the plain drawing.
        dedVertexBatch* batches[4] = {&display->GetDiscBatch(), &display->GetSmokeBatch(), &display->GetArrowBatch(),
                                      &display->GetTriangleBatch()};
        // Recording is switched on before the one Draw whose vertices are copied below.
        for (dedVertexBatch* b : batches)
            b->SetKeep(true);
        display->Draw(nullptr, nullptr);
        // Vertices and indices of one shape in each batch: a quad is 4 and 6 (two triangles), an
        // arrow 14 and 48 (sixteen), a triangle 3 and 3.
        const uint32_t groups[4][2] = {{4, 6}, {4, 6}, {14, 48}, {3, 3}};
        const dedVertexBatch::IndexPattern patterns[4] = {&dedVertexBatch::s_QuadPattern, &dedVertexBatch::s_QuadPattern,
                                                          &dedVertexBatch::s_ArrowPattern, &dedVertexBatch::s_SequencePattern};
        for (int k = 0; k < 4; ++k)
        {
            Kept copy;
            copy.positions.assign(batches[k]->GetKeptPositions().begin(), batches[k]->GetKeptPositions().end());
            copy.colours.assign(batches[k]->GetKeptColours().begin(), batches[k]->GetKeptColours().end());
            copy.flushes.assign(batches[k]->GetFlushes().begin(), batches[k]->GetFlushes().end());
            copy.groupVertices = groups[k][0];
            copy.groupIndices = groups[k][1];
            copy.textured = k < 2;
            // Indices for a full batch: dividing first drops an incomplete group, so a quad batch
            // of 4 000 vertices would need 1 000 * 6 = 6 000. The pattern restarts with every
            // flush, so one array serves them all. Being 16 bits wide, the indices can't reach
            // past vertex 65 535.
            const uint32_t most = batches[k]->GetCapacity() / copy.groupVertices * copy.groupIndices;
            copy.indices.resize(most);
            patterns[k](copy.indices.data(), most);
            kept.push_back(std::move(copy));
            // Recording ends and the kept copies are dropped, so the timed frames of BM_FireLayers
            // don't pay for them.
            batches[k]->SetKeep(false);
            batches[k]->ClearKept();
        }

        // The path layer: a 500 x 500 grid, every cell with two passage flags, the camera over its middle.
        grid = std::make_unique<sbGridManager>();
        grid->Init(kGrid, kGrid);
        // The movement class is set before its group info is asked for on the next line.
        grid->GetSectorManager().SetMovementClass(sbMOVEMENT_PEOPLE);
        if (sbSectorGroupInfo* info = grid->GetSectorManager().GetGroupInfo(sbMOVEMENT_PEOPLE))
        {
            auto& masks = info->GetPassageMasks();
            // The masks are indexed by x first, then y, one byte a cell, and start at 0.
            masks.assign(kGrid, kxVector<uint8_t>(kGrid, 0));
            for (int x = 0; x < kGrid; ++x)
                for (int y = 0; y < kGrid; ++y)
                    masks[size_t(x)][size_t(y)] = uint8_t(1u << ((x + y) % 6) | 1u << ((x * 7 + y) % 6));
        }
        switches.ShowCellFlags = true;
        path = std::make_unique<dedPathDisplay>(grid.get(), nullptr, &switches);
        path->SetWindowSize(kGrid);
        // Cells are 100 units wide, so the middle of 500 of them is 25 000. The target is shifted
        // by 10 in y to keep the view from being exactly vertical.
        camera.position = mmPnt3<float>(25000, 25000, 5000);
        camera.target = mmPnt3<float>(25000, 25010, 0);
        path->SetCamera(&camera);
        return true;
    }
};

// Local statics are initialised once and in order, so the scene is built by the first benchmark
// that asks and reused after that. The benchmarks call this before their timing loop, which keeps
// the setup out of the results. A scene that fails to open ends the program, as there is nothing
// to measure.
Scene& TheScene()
{
    static Scene scene;
    static const bool open = scene.Open();
    if (!open)
        std::abort();
    return scene;
}

// The member order is the vertex format pl3DFVF_XYZ | pl3DFVF_DIFFUSE: position, then colour. Its
// size is passed as the stride, so a member added here breaks the drawing unless the format
// changes too.
struct ColourVertex
{
    float x, y, z;
    uint32_t colour;
};
// The same layout followed by one pair of texture coordinates, for pl3DFVF_TEX(1).
struct DiscVertex
{
    float x, y, z;
    uint32_t colour;
    float u, v;
};
} // namespace

static void BM_FireLayers(benchmark::State& state)
{
    Scene& scene = TheScene();
    pl3DDevice* device = scene.engine->GetDevice();
    for (auto _ : state)
    {
        scene.engine->BeginFrame();
        scene.display->Draw(nullptr, nullptr);
        scene.engine->EndFrame();
        benchmark::DoNotOptimize(Sync(device));
    }
}
BENCHMARK(BM_FireLayers)->Unit(benchmark::kMillisecond);

// Replays the frame kept by Scene::Open: every vertex is written again in each iteration, so the
// filling is measured as well as the drawing.
static void BM_FirePlain(benchmark::State& state)
{
    Scene& scene = TheScene();
    pl3DDevice* device = scene.engine->GetDevice();
    // Allocated ahead of the loop so that no allocation is timed. Each array serves two batches,
    // and a flush must not hold more vertices than its array, since the copy below has no check.
    std::vector<DiscVertex> discs(dedDisplayFire::DISC_VERTICES);
    std::vector<ColourVertex> plain(dedDisplayFire::ARROW_VERTICES);
    static const float tex[4][2] = {{1, 1}, {0, 1}, {1, 0}, {0, 0}};
    for (auto _ : state)
    {
        scene.engine->BeginFrame();
        for (const Scene::Kept& k : scene.kept)
        {
            // Runs on over the flushes while i restarts at 0. With flushes of 100 and 60, the
            // second reads kept vertices 100 to 159 into slots 0 to 59.
            size_t at = 0;
            device->SetFVF(pl3DFVF_XYZ | pl3DFVF_DIFFUSE | (k.textured ? pl3DFVF_TEX(1) : 0u));
            for (uint32_t count : k.flushes)
            {
                for (uint32_t i = 0; i < count; ++i, ++at)
                {
                    const mmPnt3<float>& p = k.positions[at];
                    // The corner is i % 4, which works because a flush starts on a quad boundary:
                    // slot 6 is the third corner of the second quad and gets (1, 0).
                    if (k.textured)
                        discs[i] = {p.x, p.y, p.z, k.colours[at], tex[i % 4][0], tex[i % 4][1]};
                    else
                        plain[i] = {p.x, p.y, p.z, k.colours[at]};
                }
                // For 400 quad vertices this gives 100 groups, and 100 * 6 / 3 = 200 triangles in
                // the draw.
                const uint32_t groups = count / k.groupVertices;
                device->DrawIndexedPrimitiveUP(pl3DPT_TRIANGLELIST, 0, count, groups * k.groupIndices / 3,
                                               k.indices.data(), pl3DFMT_INDEX16,
                                               k.textured ? static_cast<const void*>(discs.data()) : plain.data(),
                                               k.textured ? sizeof(DiscVertex) : sizeof(ColourVertex));
            }
        }
        // The sphere has radius 1, so its world matrix scales it to 200 and places it at the x and
        // y that Open gave the point. The matrix differs for each point, hence one draw call each.
        for (int i = 0; i < kHot + kSmoke; ++i)
        {
            mmMatrix44 world;
            world.SetScaling(200, 200, 200);
            world.SetTranslation(mmPnt3<float>(float(i % 70) * 150.0f, float(i / 70) * 150.0f, 0));
            scene.engine->SetWorldMatrix(world, true);
            scene.sphere.DrawSubset(device, 0);
        }
        scene.engine->EndFrame();
        benchmark::DoNotOptimize(Sync(device));
    }
}
BENCHMARK(BM_FirePlain)->Unit(benchmark::kMillisecond);

static void BM_PathWindow(benchmark::State& state)
{
    Scene& scene = TheScene();
    pl3DDevice* device = scene.engine->GetDevice();
    for (auto _ : state)
    {
        scene.engine->BeginFrame();
        scene.path->Draw();
        scene.engine->EndFrame();
        benchmark::DoNotOptimize(Sync(device));
    }
}
BENCHMARK(BM_PathWindow)->Unit(benchmark::kMillisecond);

// Reads the same grid and passage masks as the path layer, but tests and draws every cell
// directly, without a window or a camera.
static void BM_PathPlain(benchmark::State& state)
{
    Scene& scene = TheScene();
    pl3DDevice* device = scene.engine->GetDevice();
    sbSectorGroupInfo* info = scene.grid->GetSectorManager().GetGroupInfo(sbMOVEMENT_PEOPLE);
    std::vector<ColourVertex> vertices(dedPathDisplay::MARKER_VERTICES);
    static const uint32_t colours[6] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFF00u, 0xFF00FFFFu, 0xFFFF00FFu};
    for (auto _ : state)
    {
        scene.engine->BeginFrame();
        device->SetFVF(pl3DFVF_XYZ | pl3DFVF_DIFFUSE);
        uint32_t n = 0;
        // Draws what has gathered and empties the buffer. The test skips a draw of nothing, which
        // the last call can meet when the final marker has just filled the buffer.
        const auto flush = [&]() {
            if (n)
                device->DrawPrimitiveUP(pl3DPT_TRIANGLELIST, n / 3, vertices.data(), sizeof(ColourVertex));
            n = 0;
        };
        for (int32_t y = 0; y < kGrid; ++y)
            for (int32_t x = 0; x < kGrid; ++x)
            {
                const sbCell* cell = scene.grid->GetCell(x, y);
                // The centre of the cell: x = 3 gives 350.
                const float cx = 100.0f * float(x) + 50.0f, cy = 100.0f * float(y) + 50.0f;
                float z = cell ? cell->height : 0.0f;
                const uint8_t flags = info->GetPassage(x, y);
                for (int bit = 0; bit < 6; ++bit)
                {
                    if (!(flags & (1u << bit)))
                        continue;
                    const uint32_t c = colours[bit];
                    const float d = 25.0f;
                    // Two upright triangles crossing at the cell's centre, one along x and one
                    // along y, each 50 wide and 25 high, so the marker shows from any side.
                    const ColourVertex quad[6] = {{cx - d, cy, z, c}, {cx + d, cy, z, c}, {cx, cy, z + d, c},
                                                  {cx, cy - d, z, c}, {cx, cy + d, z, c}, {cx, cy, z + d, c}};
                    std::memcpy(&vertices[n], quad, sizeof quad);
                    n += 6;
                    // Tested after the write, so there is always room for the next marker's 6
                    // vertices when the copy above runs. This needs a buffer of at least 6.
                    if (n + 6 > vertices.size())
                        flush();
                    // Lifts the next marker by its own height: with bits 1 and 3 set, the second
                    // one stands on the tip of the first.
                    z += 25.0f;
                }
            }
        // Draws the markers left over from the last, partly filled buffer.
        flush();
        scene.engine->EndFrame();
        benchmark::DoNotOptimize(Sync(device));
    }
}
BENCHMARK(BM_PathPlain)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
