// The play cursor's frame and the selection box over a level of 2 000 entities (firemen, vehicles and
// items on a 200 x 200-cell level with a building every 20 m), with 64 selected units. The cursor's
// Update (the order decision for a pointer over a floor, the move's reachability test over the
// selection included) after the display's pick, against the same pick and the same capacity gates and
// connectivity tests written as a plain loop; and one move of the selection box, against a plain
// projection of every unit's node into the rectangle. Each pair should stay within 2 times.
#include "DISPLAY/DisplayWorld/dwCursorManager.h"
#include "KXLIB/Graph3D/LowLevel/mgCamera.h"
#include "KXLIB/SceneGraph/sgGraphEngine.h"
#include "KXLIB/SceneObject/sgMesh.h"
#include "KXLIB/SceneObject/sgNode.h"
#include "SIMU/SimuActor/sacCoCapacity.h"
#include "SIMU/SimuActor/sacItemCapacitiesSet.h"
#include "SIMU/SimuActor/sacUnitCapacitiesSet.h"
#include "SIMU/SimuBase/sbCoSimplePosition.h"
#include "SIMU/SimuBase/sbGridManager.h"
#include "SIMU/SimuBase/sbSPosition.h"
#include "SIMU/SimuBase/sbSectorManager.h"
#include "SIMU/SimuWorld/swSimuManager.h"
#include "VIEW/View3D/v3CursorManager.h"
#include "VIEW/View3D/v3CursorPlay.h"
#include "VIEW/ViewBase/vbaInterfaceEventStack.h"
#include "VIEW/ViewBase/vbaServices.h"
#include "WORLD/WorldBase/wpPropertySet.h"
#include "WORLD/WorldEntity/weComponentType.h"
#include "WORLD/WorldEntity/weEntity.h"
#include "WORLD/WorldEntity/weEntityType.h"
#include "WORLD/WorldEntity/weWorldGlobals.h"
#include "tests/support/tsScenePicking.h"
#include "tests/support/tsSimuLevel.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

namespace
{
constexpr uint32_t kGrid = 200;        // cells a side
constexpr int32_t kEntities = 2000;
constexpr int32_t kSelected = 64;

// Every cell reaches every other but the far corner's: the move test asks each unit in turn.
bool Connected(const sbCell*, const sbCell* b, weEntity*, void*) { return b->height > 1.0f; }

// The level writes its mission file under the working folder: a scratch folder of its own, so that
// the repository's "Data" (where scripts/bench runs) is never written; the cursors' images and
// motions are read from the repository's through a link.
struct ScratchFolder
{
    std::filesystem::path folder, previous;
    ScratchFolder()
    {
        char tmpl[] = "/tmp/cursorbench_XXXXXX";
        folder = ::mkdtemp(tmpl);
        previous = std::filesystem::current_path();
        std::filesystem::current_path(folder);
        std::error_code ec;
        std::filesystem::create_directories("Data", ec);
        std::filesystem::create_directory_symlink(previous / "Data" / "Gfx", "Data/Gfx", ec);
    }
    ~ScratchFolder()
    {
        std::error_code ec;
        std::filesystem::current_path(previous, ec);
        std::filesystem::remove_all(folder, ec);
    }
};

struct Scene
{
    ScratchFolder scratch; // first made, last gone
    std::optional<weWorldGlobals> globals;
    tsSimuLevel level;
    tsScenePicking picking;
    std::unique_ptr<sgGraphEngine> graph;
    sgNode root;
    wpPropertySet properties;
    dwCursorManager display;
    vbaServices services;
    mgCamera camera;
    v3CursorContext context;
    v3CursorManager cursors;
    std::vector<std::unique_ptr<weEntity>> entities;
    std::vector<sgINode*> unitNodes;
    sgINode* floor = nullptr;
    mmLine ray;

    Scene()
    {
        globals.emplace(weWorldGlobals::STATICS | weWorldGlobals::UIDS);
        level.Open(kGrid);
        services.Create();
        graph = std::make_unique<sgGraphEngine>(&picking.GetActions());
        display.Init(graph.get(), &root, nullptr, nullptr, &properties);
        sbSectorManager::s_SetConnectivityCallback(&Connected, nullptr);
        swSimuManager* simu = level.GetSimu();
        // The buildings: 8 x 8-cell boxes every 20 m, obstacles for the pick.
        for (int32_t y = 10; y + 8 < int32_t(kGrid); y += 20)
            for (int32_t x = 10; x + 8 < int32_t(kGrid); x += 20)
            {
                sgGraphic* box = tsNewBoxMesh(mmAABB(x * 100.0f, y * 100.0f, 0.0f, (x + 8) * 100.0f, (y + 8) * 100.0f, 900.0f));
                box->SetUserData(0x01);
                box->SetParent(&root);
            }
        sgGraphic* ground = tsNewBoxMesh(mmAABB(0.0f, 0.0f, -10.0f, kGrid * 100.0f, kGrid * 100.0f, 0.0f));
        ground->SetUserData(0x80);
        ground->SetParent(&root);
        floor = ground;
        for (int32_t i = 0; i < kEntities; ++i)
        {
            const uint16_t type = i % 4 == 0 ? sbENTITY_FIREVEHICLE : i % 4 == 3 ? sbENTITY_ITEM : sbENTITY_FIREMAN;
            const float x = 150.0f + float(i % 50) * 380.0f, y = 150.0f + float(i / 50) * 480.0f;
            auto entity = std::make_unique<weEntity>();
            entity->SetType(type);
            entity->SetGroup(2);
            entity->AssignUID(("b" + std::to_string(i)).c_str());
            simu->CreateComponents(entity.get(), entity->GetPropertySet());
            if (auto* capacity = static_cast<sacCoCapacity*>(entity->GetComponent(weCOMP_SAC_CAPACITY)))
            {
                if (sacUnitCapacitiesSet* set = capacity->GetUnitSet())
                    set->actions.canMove = set->actions.canBreak = set->actions.canUse = true;
                if (sacItemCapacitiesSet* set = capacity->GetItemSet())
                    set->couldBeBreak = true;
            }
            if (auto* position = static_cast<sbCoSimplePosition*>(entity->GetComponent(weCOMP_SB_ENTITY_POSITION)))
            {
                sbSPosition pose;
                pose.x = x, pose.y = y, pose.position = mmPnt3<float>(x, y, 0.0f);
                position->Place(pose);
            }
            simu->OnEntityEnterLevel(0, entity.get());
            sgGraphic* node = tsNewBoxMesh(mmAABB(x - 40.0f, y - 40.0f, 0.0f, x + 40.0f, y + 40.0f, 180.0f));
            node->SetUserData(reinterpret_cast<uintptr_t>(entity.get()));
            node->SetParent(&root);
            if (type != sbENTITY_ITEM)
                unitNodes.push_back(node);
            entities.push_back(std::move(entity));
        }
        camera.position = mmPnt3<float>(5000.0f, 2000.0f, 4000.0f);
        camera.target = mmPnt3<float>(5000.0f, 6000.0f, 0.0f);
        camera.up = mmPnt3<float>(0.0f, 0.0f, 1.0f);
        camera.SetProjection(1.0f, 800.0f / 600.0f, 10.0f, 100000.0f);
        camera.UpdateMatrices();
        ray.origin = camera.position;
        ray.direction = mmNormalize(mmPnt3<float>(9870.0f, 9870.0f, 0.0f) - camera.position);
        context.simu = simu;
        context.displayCursor = &display;
        cursors.Init(context, nullptr);
        // The selection: 64 units, firemen and vehicles.
        for (int32_t i = 0, n = 0; n < kSelected; ++i)
            if (entities[i]->GetType() != sbENTITY_ITEM)
                services.GetEventStack()->PushEntitySelected(entities[i]->GetUID()), ++n;
    }
    ~Scene()
    {
        cursors.Release();
        sbSectorManager::s_SetConnectivityCallback(nullptr, nullptr);
        for (auto& e : entities)
            level.GetSimu()->OnEntityLeaveLevel(0, e.get());
        for (auto& e : entities)
            level.GetSimu()->DestroyComponents(e.get());
        display.Release();
    }
    // The display's pick along the ray, as its frame leaves it; the floor under a unit's box when the
    // ray meets nothing.
    void Pick()
    {
        kxVector<dwPickedNodeInfos> hits;
        display.Pick(ray, hits);
        if (hits.empty())
        {
            dwPickedNodeInfos hit;
            hit.node = floor;
            hit.point = mmPnt3<float>(9870.0f, 9870.0f, 0.0f);
            hits.push_back(hit);
        }
        display.SetPickResults(hits, mmPnt3<float>(9870.0f, 9870.0f, 0.0f), &camera);
    }
};

Scene& TheScene()
{
    static Scene scene;
    return scene;
}

void CursorUpdate(benchmark::State& state)
{
    Scene& scene = TheScene();
    v3CursorPlay* play = scene.cursors.GetPlayCursor();
    for (auto _ : state)
    {
        scene.Pick();
        play->Update(nullptr);
        benchmark::DoNotOptimize(play->GetOrderName().GetText());
    }
}

// The same pick, the gates the decision asks of the 64 units and the move's connectivity over them.
void CursorPlainLoop(benchmark::State& state)
{
    Scene& scene = TheScene();
    sbGridManager* grid = scene.level.GetSimu()->GetCellManager();
    const kxVector<uint32_t>& list = scene.services.GetSelectionList();
    static const char* const orders[] = {"CmdForceWatering", "CmdGrapplin", "CmdDeployLadder", "CmdMoveTo"};
    const mmPnt3<float> point(9870.0f, 9870.0f, 0.0f);
    for (auto _ : state)
    {
        scene.Pick();
        int32_t able = 0;
        for (const char* order : orders)
            for (uint32_t uid : list)
                if (weEntity* e = v3Cursor3D::s_FindEntity(uid))
                    if (auto* capacity = static_cast<sacCoCapacity*>(e->GetComponent(weCOMP_SAC_CAPACITY)))
                        able += capacity->CanDoCommand(order) ? 1 : 0;
        for (uint32_t uid : list)
            if (weEntity* e = v3Cursor3D::s_FindEntity(uid))
            {
                sbSPosition pose;
                static_cast<sbCoSimplePosition*>(e->GetComponent(weCOMP_SB_ENTITY_POSITION))->GetPosition(pose);
                able += grid->GetSectorManager().ArePositionsConnected(pose.position, point, uid) ? 1 : 0;
            }
        benchmark::DoNotOptimize(able);
    }
}

// One move of the selection box across the middle of the view (its second corner swings left and
// right, so that units enter and leave it).
void BoxMove(benchmark::State& state)
{
    Scene& scene = TheScene();
    v3CursorPlay* play = scene.cursors.GetPlayCursor();
    scene.Pick();
    play->BeginSelectionRect(200.0f, 150.0f);
    float x = 500.0f;
    for (auto _ : state)
    {
        x = x == 500.0f ? 600.0f : 500.0f;
        play->UpdateSelectionRect(x, 450.0f);
        benchmark::DoNotOptimize(play->GetBoxList().size());
    }
    play->ResetSelectionRect();
}

void BoxPlainLoop(benchmark::State& state)
{
    Scene& scene = TheScene();
    float x = 500.0f;
    for (auto _ : state)
    {
        x = x == 500.0f ? 600.0f : 500.0f;
        int32_t inside = 0;
        for (sgINode* node : scene.unitNodes)
        {
            mmPnt3<float> screen;
            scene.camera.Project(node->GetWorldPosition(), screen);
            const float px = screen.x * 800.0f, py = screen.y * 600.0f;
            inside += (screen.z > 0.0f && screen.z < 1.0f && px >= 200.0f && px <= x && py >= 150.0f && py <= 450.0f) ? 1 : 0;
        }
        benchmark::DoNotOptimize(inside);
    }
}
} // namespace

BENCHMARK(CursorUpdate)->Unit(benchmark::kMicrosecond);
BENCHMARK(CursorPlainLoop)->Unit(benchmark::kMicrosecond);
BENCHMARK(BoxMove)->Unit(benchmark::kMicrosecond);
BENCHMARK(BoxPlainLoop)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
