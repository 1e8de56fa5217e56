// One "IA" step (UpdateActors, a 40 ms step) over a level of 500 units: firemen and fire vehicles
// each carrying out a command of two task groups (an animation, a sound and a wait, then an
// animation and a wait; a finished command is replaced outside the timing), and civilians idle,
// choosing their waiting animations and looking for an ambulance every step. The label gives the
// share of the 40 ms step that one AI step takes, in %.
#include "CORE/CoreGameLoop/cglSFrameInfo.h"
#include "IA/IACommand/iacCoCommandStack.h"
#include "IA/IACommand/iacCommand.h"
#include "IA/IADecision/iadCoActor.h"
#include "IA/IAWorld/iawIAManager.h"
#include "KXLIB/Core/kxStreamBin.h"
#include "KXLIB/Motion/motMotionData.h"
#include "SIMU/SimuAnim/sanCoAnimPlayer.h"
#include "SIMU/SimuBase/sbCoSimplePosition.h"
#include "SIMU/SimuBase/sbCommandFactory.h"
#include "SIMU/SimuBase/sbSPosition.h"
#include "SIMU/SimuWorld/swSimuManager.h"
#include "SOUND/SoundWorld/snwSound3DObject.h"
#include "WORLD/WorldBase/wbGlobalSettings.h"
#include "WORLD/WorldBase/wpPropertySet.h"
#include "WORLD/WorldEntity/weComponentType.h"
#include "WORLD/WorldEntity/weEntity.h"
#include "WORLD/WorldEntity/weEntityType.h"
#include "WORLD/WorldEntity/weWorldGlobals.h"
#include "tests/support/tsSimuLevel.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
constexpr double kStepSeconds = 0.04;
// Units take their type from this table by index modulo 5, so 500 units give 200 firemen, 100 fire
// vehicles and 200 civilians. An entry listed twice doubles that type's share.
constexpr uint16_t kTypes[] = {sbENTITY_FIREMAN, sbENTITY_FIREMAN, sbENTITY_FIREVEHICLE, sbENTITY_CIVIL,
                               sbENTITY_CIVIL};

// The command factory passes no user pointer, so MakeBenchCommand takes the context from here. The
// Level constructor sets it before its first Refill, and it points into that Level's manager, so
// it holds only while that Level lives.
const iacTaskCreationContext* g_context = nullptr;

// A motion file of `frames` frames whose root bone stays in place.
void WriteMotion(const std::string& path, uint32_t frames)
{
    motMotionData data;
    motNodeRecord record;
    record.name = "Bip01";
    // First and count select a range in the key arrays shared by the whole motion, so they must
    // match the keys pushed below. The loop includes its upper end: 30 frames give 31 position
    // keys, at times 0 to 4800.
    record.positionFirst = 0;
    record.positionCount = frames + 1;
    record.rotationFirst = 0;
    record.rotationCount = 1;
    for (uint32_t f = 0; f <= frames; ++f)
        data.positionKeys.push_back(motVectorKey{f * 160.0f, {0.0f, 0.0f, 0.0f}});
    data.rotationKeys.push_back(motQuatKey{0.0f, mmQuaternion()}); // the identity
    data.nodeRecords.push_back(record);
    kxStreamBin out;
    out.SetDirection(kxSTREAM_WRITE);
    (void)data.Serialize(out);
    // An ofstream creates no folders, so they must exist first. The temporary stream flushes and
    // closes at the end of its statement, leaving the file complete when the function returns.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(out.GetBuffer()), static_cast<std::streamsize>(out.GetSize()));
}

// The work of a unit: WALK (non-blocking), the attack sound (non-blocking), a 0.4 s wait (blocking),
// then WAIT1 and a 0.2 s wait (blocking).
class BenchCommand : public iacCommand
{
public:
    void Create(const char* name, const iacTaskCreationContext* context, sbArgList::Reader& args) override
    {
        iacCommand::Create(name, context, args);
        // Asked for only after the base Create has had the arguments, the first of which is the
        // unit's UID, as Refill passes it.
        const uint32_t uid = GetActorUID();
        AddTask("TskPlayAnim", sbArgList::Make(uid, uid, "WALK", int32_t(0), int32_t(0)));
        AddTask("TskSound", sbArgList::Make(uid, uid, "ATTACKFIRE", int32_t(0)));
        AddTask("TskWaiting", sbArgList::Make(int32_t(0), 0.4, int32_t(1)));
        AddTask("TskPlayAnim", sbArgList::Make(uid, uid, "WAIT1", int32_t(0), int32_t(0)));
        AddTask("TskWaiting", sbArgList::Make(int32_t(0), 0.2, int32_t(1)));
    }
};

// The reader lives on the stack, just long enough for Create to take its arguments. The returned
// owner holds the new command, which Refill hands on to the unit's stack.
sbCommandOwner MakeBenchCommand(const char* name, void*, const sbArgList& args)
{
    auto* command = new BenchCommand;
    sbArgList::Reader reader(args);
    command->Create(name, g_context, reader);
    return sbCommandOwner(command);
}

struct Level
{
    weWorldGlobals globals{weWorldGlobals::STATICS | weWorldGlobals::UIDS}; // first in, last out
    std::string folder;
    std::filesystem::path previous;
    uint32_t gridSize = 0;
    tsSimuLevel level; // the simulation manager on level layer 0, gridSize cells a side
    swSimuManager* simu = nullptr; // the level's
    std::unique_ptr<iawIAManager> ia;
    std::vector<std::unique_ptr<weEntity>> entities;
    // Borrowed from entities. Moving a unique_ptr into that vector leaves the entity where it is,
    // so these pointers hold until entities is cleared.
    std::vector<weEntity*> workers;

    explicit Level(int32_t count)
    {
        // The smallest square that holds all units: 500 gives 23 a row (22 * 22 is only 484), and
        // a grid of 23 * 4 + 4 = 96 cells a side.
        int32_t perRow = 1;
        while (perRow * perRow < count)
            ++perRow;
        gridSize = uint32_t(perRow * 4 + 4);
        // mkdtemp writes the final name over the X's, so this has to be a writable array and not a
        // pointer to a literal.
        char tmpl[] = "/tmp/iabench_XXXXXX";
        folder = ::mkdtemp(tmpl);
        previous = std::filesystem::current_path();
        // The motion paths are relative, so the folder must be current before they are written.
        // The old one is kept for the destructor to restore.
        std::filesystem::current_path(folder);
        WriteMotion("Data/Gfx/Anim/Bench/walk.anim", 30);
        WriteMotion("Data/Gfx/Anim/Bench/wait.anim", 45);
        level.Open(gridSize);
        simu = level.GetSimu();
        simu->GetCommandFactory()->Register({kxString("BenchCmd"), &MakeBenchCommand, nullptr});
        ia = std::make_unique<iawIAManager>();
        ia->Init(nullptr, simu);
        ia->Start();
        ia->LevelCreate(0, &level.levelProps);
        g_context = &ia->GetContext();

        kxVector<sanSAnimDscr> tags(4);
        const char* names[] = {"WALK", "WAIT1", "WAIT2", "WAIT3"};
        for (size_t i = 0; i < tags.size(); ++i)
        {
            tags[i].tag = names[i];
            tags[i].file = i == 0 ? "Bench\\walk" : "Bench\\wait";
        }
        for (int32_t i = 0; i < count; ++i)
        {
            auto entity = std::make_unique<weEntity>();
            entity->SetType(kTypes[size_t(i) % std::size(kTypes)]);
            entity->SetGroup(2);
            entity->AssignUID(("u" + std::to_string(i)).c_str());
            entity->SetFeatureFlags(weFEATURE_ANIMATED);
            simu->CreateComponents(entity.get(), entity->GetPropertySet());
            if (auto* player = static_cast<sanCoAnimPlayer*>(entity->GetComponent(weCOMP_SAN_ANIM_PLAYER)))
                player->SetAnimTags(tags);
            // Added by hand here, so the destructor also removes and deletes it by hand.
            // ATTACKFIRE is the tag the command's sound task asks for.
            auto* sound = new snwSound3DObject;
            sound->Init(entity.get(), nullptr, weCOMP_SNW_SOUND3D_OBJECT);
            sound->SetLabelForTag("ATTACKFIRE", "HOSE");
            entity->AddComponent(sound);
            ia->CreateComponents(entity.get(), entity->GetPropertySet());
            sbSPosition pose;
            // Column is the remainder and row the whole quotient: with 23 a row, unit 24 is in
            // column 1, row 1, at (600, 600).
            pose.x = 200.0f + float(i % perRow) * 400.0f;
            pose.y = 200.0f + float(i / perRow) * 400.0f;
            pose.position = mmPnt3<float>(pose.x, pose.y, 0.0f);
            if (auto* p = static_cast<sbCoSimplePosition*>(entity->GetComponent(weCOMP_SB_ENTITY_POSITION)))
                p->Place(pose);
            simu->OnEntityEnterLevel(0, entity.get());
            ia->OnEntityEnterLevel(0, entity.get());
            if (entity->GetType() != sbENTITY_CIVIL)
                workers.push_back(entity.get());
            entities.push_back(std::move(entity));
        }
        // Runs last because it needs the registered command, g_context and the workers' command
        // stacks. The first timed step thus starts with every worker busy.
        Refill();
    }

    ~Level()
    {
        // Takes down in reverse: every unit leaves both managers before any component goes, the AI
        // side ahead of the simulation each time.
        for (auto& e : entities)
        {
            ia->OnEntityLeaveLevel(0, e.get());
            simu->OnEntityLeaveLevel(0, e.get());
        }
        for (auto& e : entities)
        {
            ia->DestroyComponents(e.get());
            simu->DestroyComponents(e.get());
            if (weComponent* sound = e->GetComponent(weCOMP_SNW_SOUND3D_OBJECT))
            {
                e->RemoveComponent(sound);
                delete sound;
            }
        }
        ia->LevelRelease(0);
        level.ReleaseLevel();
        ia->Release();
        ia.reset();
        level.Close();
        simu = nullptr;
        entities.clear();
        // Leaves the temporary folder before deleting it, so the process never stands in a removed
        // directory.
        std::filesystem::current_path(previous);
        std::filesystem::remove_all(folder);
    }

    // Every unit without a command gets a new one; the number given.
    int64_t Refill()
    {
        int64_t given = 0;
        for (weEntity* e : workers)
        {
            // The cast result is used untested, so a type added to the workers must come with a
            // command stack.
            auto* stack = static_cast<iacCoCommandStack*>(e->GetComponent(weCOMP_IAC_COMMAND_STACK));
            if (stack->IsEmpty())
                given += stack->PushBack(iacCommandOwner(simu->GetCommandFactory()->Create(
                    "BenchCmd", sbArgList::Make(e->GetUID(), int32_t(0), int32_t(-1)))));
        }
        return given;
    }
};

void BM_UpdateActors(benchmark::State& state)
{
    const int32_t count = static_cast<int32_t>(state.range(0));
    // The library may call this function several times while it settles the iteration count. Each
    // call builds a new level, outside the timed loop.
    Level level(count);
    cglSFrameInfo step{0.04f, 0.04f, 0, 0.0f, 0.0f, 1.0f, 0};
    int64_t steps = 0, commands = 0;
    std::chrono::steady_clock::duration spent{};
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        level.ia->UpdateActors(&step);
        // Summed separately from the library's own timing because the label needs the wall time of
        // the steps alone.
        spent += std::chrono::steady_clock::now() - start;
        ++steps;
        ++step.stepCounter;
        state.PauseTiming();
        // The two waits, 0.4 s and 0.2 s, span about 10 and 5 steps of 40 ms, so 300 workers can
        // finish about 20 commands a step at most.
        commands += level.Refill();
        state.ResumeTiming();
    }
    state.counters["units"] = count;
    // Commands completed (and replaced) per step: the work the units get through.
    state.counters["done/step"] = steps > 0 ? double(commands) / double(steps) : 0.0;
    if (steps > 0)
    {
        // For example, 400 microseconds a step is 0.0004 / 0.04, shown as 1.000%.
        const double perStep = std::chrono::duration<double>(spent).count() / double(steps);
        char label[64];
        std::snprintf(label, sizeof label, "step share %.3f%%", 100.0 * perStep / kStepSeconds);
        state.SetLabel(label);
    }
}
BENCHMARK(BM_UpdateActors)->Arg(500)->Unit(benchmark::kMicrosecond);
} // namespace

BENCHMARK_MAIN();
