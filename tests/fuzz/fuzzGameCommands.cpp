// Fuzz target: the game-command stream as it arrives from another machine. The first byte picks the
// sending player's slot (0 to 3), the rest is the stream replayed by ExecCommands over a small world:
// three units of the level group owned by slots 0, 1 and 2 (unique ids 5000001 to 5000003, the second
// a fire vehicle), a command factory that knows every command the orders create, a station button
// "BtnStation1" of slot 1 and a behaviour button "BtnHeroic".
#include "APPLI/AppliWorld/awdGameCommandsManager.h"
#include "DISPLAY/DisplayWorld/dwCursorSelection.h"
#include "IA/IACommand/iacCoCommandStack.h"
#include "IA/IADecision/iadBehaviorWaiting.h"
#include "IA/IADecision/iadCoActor.h"
#include "KXLIB/Core/kxStreamBin.h"
#include "SIMU/SimuActor/sacCoUnit.h"
#include "SIMU/SimuBase/sbCommand.h"
#include "SIMU/SimuBase/sbCommandFactory.h"
#include "SOUND/SoundWorld/snwCoVehicle.h"
#include "VIEW/ViewPanel/vpPanelAction.h"
#include "VIEW/ViewPanel/vpPanelFirestation.h"
#include "WORLD/WorldEntity/weComponentType.h"
#include "WORLD/WorldEntity/weEntity.h"
#include "WORLD/WorldEntity/weEntityType.h"
#include "WORLD/WorldEntity/weWorldGlobals.h"

#include "tests/APPLI/AppliWorld/awdCommandTestSupport.h"
#include "tests/fuzz/fuzzSilence.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace
{
struct World
{
    weWorldGlobals globals{weWorldGlobals::STATICS | weWorldGlobals::UIDS}; // first in, last out
    sbCommandFactory factory;
    awdGameCommandsManager manager;
    dwCursorSelection selection;
    iacCoCommandStack* stacks[3] = {};
    weEntity* entities[3] = {}; // with their components, for the whole process
    iacTaskCreationContext context;

    ~World()
    {
        for (int i = 0; i < 3; ++i)
        {
            entities[i]->DestroyComponents();
            delete entities[i];
        }
    }
};

sbCommandOwner Make(const char*, void*, const sbArgList&)
{
    return sbCommandOwner(new sbCommand);
}

std::unique_ptr<World> Build()
{
    auto world = std::make_unique<World>();
    for (const char* n : awdTEST_COMMAND_NAMES)
        world->factory.Register({n, &Make, nullptr});
    world->context.commands = &world->factory;
    for (int32_t i = 0; i < 3; ++i)
    {
        auto* e = new weEntity;
        world->entities[i] = e;
        e->SetType(i == 1 ? sbENTITY_FIREVEHICLE : sbENTITY_FIREMAN);
        e->SetGroup(2);
        e->AssignUID(nullptr);
        Add<sacCoUnit>(e, weCOMP_SAC_UNIT)->SetOwner(i);
        awdTestGiveActor(e, &world->context);
        auto* stack = static_cast<iacCoCommandStack*>(e->GetComponent(weCOMP_IAC_COMMAND_STACK));
        if (i == 1)
            Add<snwCoVehicle>(e, weCOMP_SNW_VEHICLE);
        world->stacks[i] = stack;
    }
    vpPanelFirestation::s_RegisterStationButton("BtnStation1", 1, nullptr, nullptr);
    vpPanelAction::s_RegisterBehaviorButton("BtnHeroic");
    world->manager.SetSelectionDisplay(&world->selection);
    world->manager.SetAirSupport([](const mmPnt3<float>&, void*) {}, [](int32_t slot, void*) { return slot == 1; },
                                 nullptr);
    return world;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool silenced = kxFuzzSilenceReports();
    (void)silenced;
    static const std::unique_ptr<World> world = Build();
    if (size == 0)
        return 0;
    kxStreamBin stream;
    if (size > 1)
        stream.CopyFrom(data + 1, static_cast<uint32_t>(size - 1), 0);
    world->manager.ExecCommands(stream, data[0] & 3);
    // A peer's selection change straight to the selection display: the unique id one of the three
    // units or raw input, the player and the operation from the input too.
    if (size >= 7)
    {
        uint32_t uid = uint32_t(data[1]) | uint32_t(data[2]) << 8 | uint32_t(data[3]) << 16 | uint32_t(data[4]) << 24;
        if ((data[0] >> 2 & 3) < 3)
            uid = world->entities[data[0] >> 2 & 3]->GetUID();
        world->selection.ApplyPlayerSelection(uid, int32_t(int8_t(data[5])), int32_t(int8_t(data[6])));
    }
    for (iacCoCommandStack* s : world->stacks)
        s->Clear(); // the queues would otherwise grow with every input
    return 0;
}
