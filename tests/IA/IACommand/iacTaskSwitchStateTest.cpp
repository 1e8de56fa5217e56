// The state switch task: switching an entity's logical state and ending once it is reached.
#include "CORE/CoreGameLoop/cglSFrameInfo.h"
#include "IA/IACommand/iacTaskCreationContext.h"
#include "IA/IACommand/iacTaskFactory.h"
#include "SIMU/SimuActor/sacCoLogicalState.h"
#include "SIMU/SimuBase/sbTask.h"
#include "SIMU/SimuBase/sbTaskFactory.h"
#include "tests/SIMU/SimuBase/sbSpatialTestSupport.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
// Drives the "TskSwitchState" task against doors built with a list of logical states. SetUp ties a
// task factory to a creation context, Door gives a new entity its state component, and Make
// creates the task by name from an argument list. The tests put the door into a known state, run
// Start and, where a switch takes place, Process, then compare the state reached and the number of
// observer calls.
class iacTaskSwitchStateTest : public sbSpatialFixture
{
protected:
    void SetUp() override
    {
        sbSpatialFixture::SetUp();
        // Register receives only the context, so the context must point at the factory before that
        // call.
        context.tasks = &tasks;
        names.Register(&context);
    }
    sacCoLogicalState* Door(std::initializer_list<const char*> names_, weEntity** out)
    {
        weEntity* e = MakeEntity(sbENTITY_ITEM);
        auto states = std::make_unique<sacCoLogicalState>();
        states->Init(e, e->GetPropertySet(), weCOMP_SAC_LOGICAL_STATE);
        states->Link(e->GetUID());
        for (const char* name : names_)
            states->AddLogicalState(name);
        // The entity gets a raw pointer, while the move below leaves ownership with components and
        // empties states; the return value is therefore read back from the vector.
        e->AddComponent(states.get());
        *out = e;
        components.push_back(std::move(states));
        return static_cast<sacCoLogicalState*>(components.back().get());
    }
    sbTaskOwner Make(const sbArgList& args)
    {
        return sbTaskOwner(tasks.Create("TskSwitchState", args));
    }

    sbTaskFactory tasks;
    iacTaskCreationContext context;
    iacTaskFactory names;
};

void CountCalls(sacCoLogicalState*, void* user)
{
    ++*static_cast<int*>(user);
}
} // namespace

TEST_F(iacTaskSwitchStateTest, ADoorAlreadyOpenFinishesInStartWithoutSwitching)
{
    weEntity* door = nullptr;
    sacCoLogicalState* states = Door({"close", "open"}, &door);
    ASSERT_TRUE(states->ForceState("open"));
    int calls = 0;
    // Added after ForceState, so the forced change is not counted and zero calls means the task
    // itself switched nothing.
    states->AddObserver(&CountCalls, &calls);
    auto task = Make(sbArgList::Make(door->GetUID(), 0u, static_cast<const char*>(nullptr), "OPEN", int32_t(1)));
    ASSERT_TRUE(task);
    ASSERT_FALSE(task->HasError());
    task->Start();
    EXPECT_TRUE(task->IsFinished());
    EXPECT_EQ(calls, 0);
}

TEST_F(iacTaskSwitchStateTest, TheTaskSwitchesToTheTargetOrTheNextState)
{
    // With looping on, the state after the last one is the first: from "broken", third of three,
    // the task reaches "close". "OPEN" reaches "open", so case does not matter.
    const struct
    {
        bool loop;
        const char* from;
        const char* target; // null: the next state
        const char* reached;
    } cases[] = {
        {false, "close", "OPEN", "open"},
        {false, "close", nullptr, "open"},
        {true, "broken", nullptr, "close"},
    };
    for (const auto& c : cases)
    {
        weEntity* door = nullptr;
        sacCoLogicalState* states = Door({"close", "open", "broken"}, &door);
        states->SetLoopStates(c.loop);
        ASSERT_TRUE(states->ForceState(c.from));
        int calls = 0;
        states->AddObserver(&CountCalls, &calls);
        auto task = Make(sbArgList::Make(door->GetUID(), 0u, "dum_Door01", c.target, int32_t(0)));
        ASSERT_TRUE(task);
        ASSERT_FALSE(task->HasError());
        task->Start();
        EXPECT_STREQ(states->GetCurrentStateName().GetText(), c.reached) << c.from;
        EXPECT_EQ(calls, 1) << c.from;
        // The state is reached within Start, but the end of the task is checked after one Process.
        const cglSFrameInfo step{};
        task->Process(&step);
        EXPECT_TRUE(task->IsFinished()) << c.from;
        EXPECT_FALSE(task->HasError()) << c.from;
    }
}

TEST_F(iacTaskSwitchStateTest, AnEntityWithoutLogicalStatesFailsAtCreation)
{
    weEntity* plain = MakeEntity(sbENTITY_ITEM);
    auto task = Make(sbArgList::Make(plain->GetUID(), 0u, static_cast<const char*>(nullptr), "OPEN", int32_t(0)));
    // Creation still returns a task object; the failure shows only in its error code.
    ASSERT_TRUE(task);
    EXPECT_TRUE(task->HasError());
    EXPECT_EQ(task->GetError(), 1);
}
