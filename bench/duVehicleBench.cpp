// The unit display of 50 fire vehicles driving curves in a level quadtree, simulated in steps of
// 40 ms and drawn at 60 frames per second: one iteration is one frame of the unit display for all 50
// (drawn-position timeline, body tilt, four wheels steered, rolled and sprung, and the vehicle moved
// to its new quadtree cell when its box changed). A tracking figure.
#include "CORE/CoreGameLoop/cglSFrameInfo.h"
#include "DISPLAY/DisplayItem/diItemManager.h"
#include "DISPLAY/DisplayUnit/duCoUnit.h"
#include "DISPLAY/DisplayUnit/duUnitManager.h"
#include "KXLIB/Core/kxFile.h"
#include "KXLIB/SceneGraph/sgGraphEngine.h"
#include "KXLIB/SceneImport/siGraph.h"
#include "KXLIB/SceneObject/sgActor.h"
#include "KXLIB/SceneObject/sgRoot.h"
#include "SIMU/SimuActor/sacCoUnit.h"
#include "SIMU/SimuBase/sbCoSimplePosition.h"
#include "SIMU/SimuBase/sbQuadTreeManager.h"
#include "WORLD/WorldBase/wbSStringProperty.h"
#include "WORLD/WorldBase/wpPropertySet.h"
#include "WORLD/WorldEntity/weComponentType.h"
#include "WORLD/WorldEntity/weEntity.h"
#include "WORLD/WorldEntity/weEntityType.h"
#include "WORLD/WorldEntity/weWorldGlobals.h"
#include "tests/support/tsScenePicking.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace
{
// Builds a throwaway level on disk and in memory, then times frames against it. Level's
// constructor moves the process into a temporary folder, writes the truck model there, brings up
// the graph engine, the managers and the quadtree, and places the vehicles; its destructor takes
// this down again. In the timed loop Advance moves the position components when a simulation step
// is due and fills the frame info, which the unit manager's Update then takes. A vehicle's
// position component is attached to its display component's scene node, which is also the node in
// the quadtree.
constexpr int kVehicles = 50;
constexpr float kStep = 0.04f;
constexpr float kFrame = 1.0f / 60.0f;

// "Data/Gfx/Unit/FireVehicle/BenchTruck.sg": four wheels and a nozzle below the root.
void WriteTruck()
{
    siGraph scene;
    auto* root = new siNode;
    root->classId = 1;
    root->name = "root";
    scene.AddNode(root);
    const struct
    {
        const char* name;
        mmPnt3<float> at;
    } dummies[] = {{"wheel_FR", {100, -200, 50}}, {"wheel_FL", {-100, -200, 50}}, {"wheel_RR", {100, 200, 50}},
                   {"wheel_RL", {-100, 200, 50}}, {"dum_Sprinkler1", {0, 0, 300}}};
    // Each dummy finds its parent by name, so parentName must match the name given to the root
    // node above.
    for (const auto& d : dummies)
    {
        auto* node = new siNode;
        node->classId = sgCLASS_DUMMY;
        node->name = d.name;
        node->parentName = "root";
        node->localMatrix.SetTranslationMatrix(d.at);
        scene.AddNode(node);
    }
    fs::create_directories("Data/Gfx/Unit/FireVehicle");
    fs::create_directories("Data/Gfx/Placeable");
    // The same scene is written twice, as the truck and as noitem.sg. Both paths are relative and
    // land in the temporary folder because Level changes directory before it calls this.
    for (const char* path : {"Data/Gfx/Unit/FireVehicle/BenchTruck.sg", "Data/Gfx/Placeable/noitem.sg"})
    {
        kxFile file;
        if (!file.Open(path, "wb"))
            std::abort();
        file.SetDirection(kxSTREAM_WRITE);
        if (!scene.Serialize(file, false))
            std::abort();
    }
}

// An entity, the property set used as its template, and the circle it drives. The angle is in
// radians and keeps growing through the run; PoseOn reduces it for the heading.
struct Vehicle
{
    std::unique_ptr<weEntity> entity;
    std::unique_ptr<wpPropertySet> classSet;
    float angle = 0.0f;
    float radius = 0.0f;
    mmPnt3<float> centre;
};

// Turns the angle into a point on the circle: vehicle 0, with centre (1000, 1000), radius 250 and
// angle 0, stands at (1250, 1000). The separate x, y and heading are copied from position and
// rotation so that the two forms agree.
sbSPosition PoseOn(const Vehicle& v)
{
    sbSPosition p;
    p.position = mmPnt3<float>(v.centre.x + v.radius * std::cos(v.angle), v.centre.y + v.radius * std::sin(v.angle), 0.0f);
    p.rotation = mmPnt3<float>(0.0f, 0.0f, sbCoSimplePosition::s_ReduceAngle(v.angle));
    p.x = p.position.x;
    p.y = p.position.y;
    p.heading = p.rotation.z;
    return p;
}

struct Level
{
    fs::path previous, root;
    std::unique_ptr<weWorldGlobals> globals;
    std::unique_ptr<tsScenePicking> picking;
    std::unique_ptr<sgGraphEngine> graph;
    std::unique_ptr<diItemManager> items;
    std::unique_ptr<duUnitManager> units;
    sbQuadTreeManager quadtree;
    std::vector<Vehicle> vehicles;
    float now = 1.0f;
    float accumulator = 0.0f;

    Level()
    {
        // mkdtemp replaces the X characters in place, so this must be a writable array and not a
        // pointer to a literal.
        char folder[] = "/tmp/duvehicles_XXXXXX";
        if (!::mkdtemp(folder))
            std::abort();
        root = folder;
        // Must be read before the directory changes, since the destructor returns to it.
        previous = fs::current_path();
        fs::current_path(root);
        globals = std::make_unique<weWorldGlobals>(weWorldGlobals::STATICS | weWorldGlobals::UIDS);
        WriteTruck();
        picking = std::make_unique<tsScenePicking>();
        // The graph engine is handed a pointer to picking's actions, so picking is made first and
        // reset after it.
        graph = std::make_unique<sgGraphEngine>(&picking->GetActions());
        items = std::make_unique<diItemManager>();
        items->Init(graph.get());
        units = std::make_unique<duUnitManager>();
        units->Init(graph.get());
        quadtree.Init(20000.0f, 20000.0f);
        units->SetQuadTree(&quadtree);
        vehicles.resize(kVehicles);
        for (int i = 0; i < kVehicles; ++i)
        {
            Vehicle& v = vehicles[static_cast<size_t>(i)];
            v.classSet = std::make_unique<wpPropertySet>();
            // The model name is set on the class set alone; the entity's own Model property is
            // declared without a value and has this set as its template.
            static_cast<wbSStringProperty*>(v.classSet->DeclareString("DISPLAY", "Model", nullptr, wpFLAG_KEPT))
                ->SetString("BenchTruck");
            v.entity = std::make_unique<weEntity>();
            v.entity->SetType(sbENTITY_FIREVEHICLE);
            wpPropertySet* props = v.entity->GetPropertySet();
            props->SetTemplate(v.classSet.get());
            props->DeclareString("DISPLAY", "Model", nullptr, wpFLAG_KEPT);
            auto* position = new sbCoSimplePosition;
            position->Init(v.entity.get(), props, weCOMP_SB_SIMPLE_POSITION);
            v.entity->AddComponent(position);
            auto* unit = new sacCoUnit;
            unit->Init(v.entity.get(), props, weCOMP_SAC_UNIT);
            v.entity->AddComponent(unit);
            // By now the entity has its type, properties, position and unit components. The
            // display component is looked up afterwards, because its node is needed for the
            // position and the quadtree.
            items->CreateComponents(v.entity.get(), props);
            units->CreateComponents(v.entity.get(), props);
            auto* display = static_cast<duCoUnit*>(v.entity->GetComponent(weCOMP_DU_UNIT));
            if (!display)
                std::abort();
            position->AttachNode(display->GetNode());
            // Ten vehicles to a row, 700 apart: vehicle 23 gets centre (3100, 2400) and radius
            // 310. The largest radius is 330, so neighbouring circles do not meet.
            v.centre = mmPnt3<float>(1000.0f + 700.0f * static_cast<float>(i % 10), 1000.0f + 700.0f * static_cast<float>(i / 10), 0.0f);
            v.radius = 250.0f + static_cast<float>(i % 5) * 20.0f;
            v.angle = static_cast<float>(i) * 0.3f;
            position->Place(PoseOn(v));
            position->SetTeleportMode(false);
            quadtree.AddNode(display->GetNode());
            units->OnEntityEnterLevel(0, v.entity.get());
        }
    }
    ~Level()
    {
        for (Vehicle& v : vehicles)
        {
            // The node came from the display component, so the position lets go of it before the
            // unit manager destroys that component.
            if (auto* position = static_cast<sbCoSimplePosition*>(v.entity->GetComponent(weCOMP_SB_SIMPLE_POSITION)))
                position->AttachNode(nullptr);
            units->DestroyComponents(v.entity.get());
            items->DestroyComponents(v.entity.get());
            v.entity->DestroyComponents();
        }
        vehicles.clear();
        quadtree.Release();
        units->Release();
        items->Release();
        units.reset();
        items.reset();
        graph.reset();
        picking.reset();
        globals.reset();
        std::error_code ec;
        // Leaves the temporary folder before deleting it. The error_code overloads report failures
        // without throwing, which matters in a destructor.
        fs::current_path(previous, ec);
        fs::remove_all(root, ec);
    }

    void Advance(cglSFrameInfo& frame)
    {
        now += kFrame;
        accumulator += kFrame;
        // Time left over carries to the next frame: the sums run 0.017, 0.033, 0.05, so the third
        // frame steps and keeps 0.01, and the next step comes two frames later. A frame is shorter
        // than a step, so one subtraction is enough.
        const bool stepped = accumulator >= kStep;
        if (stepped)
        {
            accumulator -= kStep;
            for (Vehicle& v : vehicles)
            {
                v.angle += 0.02f;
                static_cast<sbCoSimplePosition*>(v.entity->GetComponent(weCOMP_SB_SIMPLE_POSITION))
                    ->Move(PoseOn(v), false);
            }
        }
        frame = cglSFrameInfo{};
        frame.dt = kFrame;
        // Zero on frames without a step, while dt is the same on each frame.
        frame.step = stepped ? kStep : 0.0f;
        frame.realTime = now;
        frame.clockScale = 1.0f;
    }
};

void BM_VehicleWheelsSuspensionAndQuadtree(benchmark::State& state)
{
    // Built before the loop, so loading and placing stay out of the timing; Advance, with its
    // moves, is inside it.
    Level level;
    for (auto _ : state)
    {
        cglSFrameInfo frame;
        level.Advance(frame);
        level.units->Update(&frame);
    }
    // Reading the wheel angles after the loop and passing the sum to DoNotOptimize gives the
    // simulated result a visible use.
    float roll = 0.0f;
    for (duCoUnit* unit : level.units->GetActiveUnits())
        roll += unit->GetWheelAngle();
    benchmark::DoNotOptimize(roll);
    // Counts vehicles, not frames, so the reported rate is vehicle updates per second.
    state.SetItemsProcessed(state.iterations() * kVehicles);
}
BENCHMARK(BM_VehicleWheelsSuspensionAndQuadtree)->Unit(benchmark::kMicrosecond);
} // namespace

BENCHMARK_MAIN();
