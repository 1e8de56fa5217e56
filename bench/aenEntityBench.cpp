// Entity loading: a level layer of 5 000 entities of 50 class files, read from its entity list as a
// level load does (class files parsed on first use, components created, blocks read), with the class
// cache cold (the 50 files parsed inside the timing) and warm; and the release of such a layer.
#include "APPLI/AppliEntity/aenEntity.h"
#include "APPLI/AppliEntity/aenEntityManager.h"
#include "APPLI/AppliEntity/aenManagerAccess.h"
#include "KXLIB/Core/kxError.h"
#include "KXLIB/Core/kxStreamBin.h"
#include "SIMU/SimuBase/sbCoCommunEntity.h"
#include "SIMU/SimuBase/sbCoEntityPosition.h"
#include "SIMU/SimuBase/sbHiddenEntities.h"
#include "WORLD/WorldBase/wbUIDController.h"
#include "WORLD/WorldBase/wpINIDatabase.h"
#include "WORLD/WorldBase/wpProperty.h"
#include "WORLD/WorldBase/wpPropertySet.h"
#include "WORLD/WorldBase/wpPropertySetDatabase.h"
#include "WORLD/WorldEntity/weComponentType.h"
#include "WORLD/WorldEntity/weEntityType.h"
#include "WORLD/WorldEntity/weWorldGlobals.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <unistd.h>

namespace
{
// Each class file serves 5000 / 50 = 100 entities, so in a cold load the parsing of one file is
// spread over 100 entities.
constexpr int ENTITIES = 5000;
constexpr int CLASSES = 50;

// Units and items get a grid position and the common entity component, as the simulation gives them.
class BenchComponents : public weComponentManager
{
public:
    // The type alone decides. Of the five types the class files use, WAYPOINT gets nothing here,
    // so 4000 of the 5000 entities carry these two components.
    void CreateComponents(weEntity* entity, wpPropertySet* props) override
    {
        const uint16_t type = entity->GetType();
        if (type == sbENTITY_FIREMAN || type == sbENTITY_FIREVEHICLE || type == sbENTITY_ITEM || type == sbENTITY_CIVIL)
        {
            Add(entity, props, new sbCoEntityPosition, weCOMP_SB_ENTITY_POSITION);
            Add(entity, props, new sbCoCommunEntity, weCOMP_SB_COMMUN_ENTITY);
        }
    }

private:
    static void Add(weEntity* entity, wpPropertySet* props, weComponent* component, uint16_t id)
    {
        // Init must come first, because AddComponent files the component under the type id it was
        // initialised with. The entity's map owns it from then on.
        component->Init(entity, props, id);
        entity->AddComponent(component);
    }
};

// The environment both benchmarks share: a temporary folder of class files, the world globals, the
// managers and the bytes of one written entity list, which every load replays.
struct World
{
    std::string folder;
    std::filesystem::path previous;
    std::optional<weWorldGlobals> globals;
    std::unique_ptr<aenManagerAccess> hub; // managers come after the property statics
    std::unique_ptr<BenchComponents> components;
    sbHiddenEntities hidden;
    aenEntityManager* manager = nullptr;
    std::vector<uint8_t> list;

    World()
    {
        // A writable array, since mkdtemp puts the generated name over the six X characters.
        char tmpl[] = "/tmp/aenbench_XXXXXX";
        folder = ::mkdtemp(tmpl);
        previous = std::filesystem::current_path();
        // The class paths are relative, so the working directory has to be this folder while
        // classes are loaded.
        std::filesystem::current_path(folder);
        const char* types[] = {"FIREMAN", "FIREVEHICLE", "ITEM", "CIVIL", "WAYPOINT"};
        std::filesystem::create_directories("Data/Design/Bench");
        for (int c = 0; c < CLASSES; ++c)
        {
            std::ofstream out("Data/Design/Bench/Class" + std::to_string(c) + ".class", std::ios::binary);
            // Types and sizes vary with the class number: class 7 is an ITEM (7 % 5 = 2) with
            // Rect_SizeX 1 + 7 % 3 = 2 and Rect_SizeY 1 + 7 % 4 = 4. The ENUM line lists the names
            // in the order of sbEEntityType.
            out << "[ENTITY]\nType = " << types[c % 5]
                << "\nType#TYPE = ENUM INVALID CHARACTER ITEM ROOM OPENING CAMERA SETTINGS LEVEL WAYPOINT CONTACT "
                   "CLONE HOTPOINT SMOKEPOINT FIREMAN FIREVEHICLE GROUP TRIGGER LIGHT CIVIL STATIC_ITEM SOUND\n"
                << "FeaturesAuto = 1\n[OCCUPATION]\nOccupation_Mode = 1\nRect_SizeX = " << 1 + c % 3
                << "\nRect_SizeY = " << 1 + c % 4 << "\n[UNIT]\nPUBLICNAME = &Unit" << c << "\n";
        }
        // The entities have no scene node here: their reports are not what is measured.
        kxErrorRegistry* errors = kxGetErrorRegistry();
        errors->SetDefaultCallback(kxErrorHandlerSilent);
        errors->Register(kxERR_FAILED, "Failed", kxErrorHandlerSilent);
        errors->Register(kxERR_TRACE, "Trace", kxErrorHandlerSilent);
        globals.emplace();
        hub = std::make_unique<aenManagerAccess>();
        components = std::make_unique<BenchComponents>();
        hub->AddManager(components.get());
        manager = aenEntityManager::s_Create(hub.get(), nullptr);
        manager->SetHiddenEntities(&hidden);
        manager->Create();

        for (int i = 0; i < ENTITIES; ++i)
        {
            const std::string path = "Data\\Design\\Bench\\Class" + std::to_string(i % CLASSES) + ".class";
            // The entities stand on a grid 100 wide and 50 deep with a step of 150: entity 250
            // lies at 50 * 150 = 7500 and 2 * 150 = 300.
            manager->CreateEntity(nullptr, path.c_str(), 0, false, float(i % 100) * 150.0f, float(i / 100) * 150.0f,
                                  0, 0, 0, 0);
        }
        kxStreamBin out;
        out.SetDirection(kxSTREAM_WRITE);
        // Read passes the same version, 18, so that the list is read back in the format it was
        // written in.
        manager->LevelSerializeEntities(0, out, 18, 0);
        // Copied out because the stream ends with this constructor, while the bytes are needed for
        // every load.
        list.assign(out.GetBuffer(), out.GetBuffer() + out.GetSize());
        manager->LevelRelease(0);
    }
    ~World()
    {
        // The entity manager goes before the hub it was created with, the hub before the component
        // manager it has a plain pointer to, and the globals last.
        aenEntityManager::s_Destroy();
        hub.reset();
        components.reset();
        globals.reset();
        // The error_code forms do not throw, so a failed clean-up cannot end the program from this
        // destructor. The folder is left before it is removed.
        std::error_code ec;
        std::filesystem::current_path(previous, ec);
        std::filesystem::remove_all(folder, ec);
    }

    void Read()
    {
        // A new stream for each call, so every load starts at the beginning of the list; filling
        // it counts towards the measured load time.
        kxStreamBin in;
        in.CopyFrom(list.data(), static_cast<uint32_t>(list.size()), 0);
        in.SetDirection(kxSTREAM_READ);
        manager->LevelSerializeEntities(0, in, 18, 0);
    }
};

World& Get()
{
    // Built on the first call and shared by both benchmarks until the program exits.
    static World world;
    return world;
}

// state.range(0): 1 = the class cache is emptied before each load, 0 = it stays warm.
void BM_LoadEntityList(benchmark::State& state)
{
    // Fetched ahead of the loop, which keeps the one-time set-up out of the timed iterations.
    World& world = Get();
    const bool cold = state.range(0) != 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        // Removes the layer the previous iteration loaded, untimed; otherwise the loads would pile
        // up on one another.
        world.manager->LevelRelease(0);
        if (cold)
            wpPropertySetDatabase::s_Get()->ReleaseAll();
        state.ResumeTiming();
        world.Read();
    }
    // The last load is still in place here, so the counter shows whether the full 5000 entities
    // came out of the list.
    state.counters["entities"] = double(world.manager->GetLiveList().GetCount());
    state.SetItemsProcessed(state.iterations() * ENTITIES);
}
BENCHMARK(BM_LoadEntityList)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

void BM_ReleaseLayer(benchmark::State& state)
{
    World& world = Get();
    for (auto _ : state)
    {
        state.PauseTiming();
        // BM_LoadEntityList ends with a layer loaded, so this clears it first; each timed release
        // then covers exactly one freshly read layer.
        world.manager->LevelRelease(0);
        world.Read();
        state.ResumeTiming();
        world.manager->LevelRelease(0);
    }
    state.SetItemsProcessed(state.iterations() * ENTITIES);
}
BENCHMARK(BM_ReleaseLayer)->Unit(benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();
