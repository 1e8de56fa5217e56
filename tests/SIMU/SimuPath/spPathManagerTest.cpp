/*
 * Checks which entities get a path component and how their requests take and give back the
 * manager's hundred slots. SetUp builds the level and starts the manager, MakeWalker registers an
 * entity, and Ask runs a request whose outcome can be read straight after the call. Free slots
 * form a queue: requests take from the front and a returned slot goes to the back. The slot
 * numbers expected in a test therefore depend on the order of the requests and stops before them.
 */
#include "SIMU/SimuPath/spPathManager.h"
#include "spPathTestSupport.h"

#include <gtest/gtest.h>

namespace
{
// Two rooms joined by one portal; the door-less wall is sector-less.
class spPathManagerTest : public spPathFixture
{
protected:
    // The level must exist before the manager starts, because StartManager hands over the grid and
    // builds the route graph from its sectors and portals. The one portal joins cells (3, 1) and
    // (4, 1), since column 3 has a sector in the middle row alone.
    void SetUp() override
    {
        spPathFixture::SetUp();
        BuildLevel({"111.222",
                    "1111222",
                    "111.222"});
        StartManager();
    }
    // A route query: requests a path from room 1 to room 2 (success) or into the wall (failure).
    void Ask(spCoPath* path, bool reachable = true)
    {
        // Both requests start in cell (0, 0) of sector 1, so the goal alone decides: (6, 2) lies
        // in sector 2, while (3, 0) is a '.' cell.
        Request(path, 0, 0, reachable ? spCentre(6, 2) : spCentre(3, 0));
    }
};
} // namespace

TEST_F(spPathManagerTest, OnlyFiremenVehiclesAndCiviliansGetAPathComponent)
{
    const uint16_t types[] = {sbENTITY_FIREMAN, sbENTITY_FIREVEHICLE, sbENTITY_CIVIL, sbENTITY_ITEM, sbENTITY_ROOM};
    for (uint16_t type : types)
    {
        SCOPED_TRACE(type);
        // For a type without a path component the cast in MakeWalker yields null, so the item and
        // the room come back as nullptr and only three components are registered.
        spCoPath* path = MakeWalker(type);
        const bool expected = type == sbENTITY_FIREMAN || type == sbENTITY_FIREVEHICLE || type == sbENTITY_CIVIL;
        EXPECT_EQ(path != nullptr, expected);
    }
    EXPECT_EQ(manager->GetRegistered().size(), 3u);
}

TEST_F(spPathManagerTest, TheHundredAndFirstRequestIsRefusedUntilAPathStops)
{
    std::vector<spCoPath*> walkers;
    // No step is run, so no path can finish and free its slot: the first hundred walkers hold
    // slots 0 to 99 and the last one finds the queue empty.
    for (int32_t i = 0; i < 101; ++i)
    {
        walkers.push_back(MakeWalker());
        Ask(walkers.back());
    }
    for (int32_t i = 0; i < 100; ++i)
        ASSERT_EQ(walkers[size_t(i)]->GetPathState(), spPATH_LIVE) << i;
    EXPECT_EQ(walkers[100]->GetPathState(), spPATH_FAILED);
    EXPECT_TRUE(manager->GetFreeSlots().empty());

    // Slots come back first in, first out.
    manager->StopPath(walkers[5]);
    manager->StopPath(walkers[3]);
    EXPECT_EQ(walkers[5]->GetPathState(), spPATH_FINISHED);
    spCoPath* first = MakeWalker();
    spCoPath* second = MakeWalker();
    Ask(first);
    Ask(second);
    // Slot 5 was returned before slot 3, so it is handed out first, although 3 is the lower
    // number.
    EXPECT_EQ(first->GetSlot(), 5u);
    EXPECT_EQ(second->GetSlot(), 3u);
    EXPECT_EQ(manager->GetCalculator()->GetDataPath(5), first->GetDataPath());
}

TEST_F(spPathManagerTest, RefusedAndFailedRequestsLeaveTheSlotsAsTheyWere)
{
    spCoPath* holder = MakeWalker();
    Ask(holder);
    ASSERT_EQ(holder->GetSlot(), 0u);

    spCoPath* lost = MakeWalker();
    Ask(lost, false);
    EXPECT_EQ(lost->GetPathState(), spPATH_FAILED);
    EXPECT_EQ(lost->GetDataPath(), nullptr);
    // One busy and 99 free slots make the full hundred, so the failed request gave slot 1 back. It
    // now waits behind slots 2 to 99.
    EXPECT_EQ(manager->GetBusySlots().size(), 1u);
    EXPECT_EQ(manager->GetFreeSlots().size(), 99u);

    // The failed component took slot 1 for a while; once another walker holds it, stopping the failed
    // one frees nothing.
    spCoPath* holderOfOne = nullptr;
    // These 99 requests empty the queue, and slot 1 comes out last, after 2 to 99.
    for (int32_t i = 0; i < 99; ++i)
    {
        spCoPath* walker = MakeWalker();
        Ask(walker);
        if (walker->GetSlot() == 1)
            holderOfOne = walker;
    }
    ASSERT_NE(holderOfOne, nullptr);
    manager->StopPath(lost);
    EXPECT_EQ(manager->GetSlotHolder(1), holderOfOne);
    EXPECT_NE(holderOfOne->GetDataPath(), nullptr);
    EXPECT_EQ(manager->GetCalculator()->GetDataPath(1), holderOfOne->GetDataPath());
}

TEST_F(spPathManagerTest, StoppingTwiceFreesTheSlotOnce)
{
    spCoPath* a = MakeWalker();
    spCoPath* b = MakeWalker();
    Ask(a);
    manager->StopPath(a);
    Ask(b); // takes the next free slot (1); slot 0 waits at the back
    // Queuing slot 0 a second time would give 100 free slots beside the busy one, and two walkers
    // could later be handed the same slot.
    manager->StopPath(a);
    EXPECT_EQ(manager->GetBusySlots().size(), 1u);
    EXPECT_EQ(manager->GetFreeSlots().size(), 99u);
    EXPECT_EQ(a->GetDataPath(), nullptr);
    EXPECT_EQ(manager->GetSlotHolder(b->GetSlot()), b);
}

TEST_F(spPathManagerTest, ARequestBeforeTheSectorsAreValidIsRefused)
{
    grid->GetSectorManager().Clear();
    spCoPath* walker = MakeWalker();
    Ask(walker);
    EXPECT_EQ(walker->GetPathState(), spPATH_FAILED);
    EXPECT_EQ(manager->GetFreeSlots().size(), 100u);
}

TEST_F(spPathManagerTest, AnEntityLeavingTheLevelGivesItsSlotBack)
{
    spCoPath* walker = MakeWalker();
    Ask(walker);
    manager->OnEntityLeaveLevel(0, walker->GetEntity());
    EXPECT_EQ(walker->GetDataPath(), nullptr);
    EXPECT_EQ(manager->GetFreeSlots().size(), 100u);
    EXPECT_TRUE(manager->GetRegistered().empty());
    const cglSFrameInfo step = Step();
    manager->Update(&step); // nothing moves the component any more
}

TEST_F(spPathManagerTest, ASecondRequestOfAWalkerReplacesItsPath)
{
    spCoPath* walker = MakeWalker();
    Ask(walker);
    Ask(walker);
    EXPECT_EQ(manager->GetBusySlots().size(), 1u);
    // The first path held slot 0. The second request ends on slot 1 and leaves one slot busy, so
    // slot 0 was returned and not leaked.
    EXPECT_EQ(walker->GetSlot(), 1u);
}

TEST_F(spPathManagerTest, AVehicleOnCellsWithoutAVehicleSectorGetsNoPath)
{
    spCoPath* truck = MakeWalker(sbENTITY_FIREVEHICLE);
    // The pose is the centre of cell (0, 0), where a fireman's request succeeds; BuildLevel fills
    // in human sectors only, which do not serve a vehicle.
    truck->SetRequest(spPose(50.0f, 50.0f), spCentre(6, 2), 0.0f);
    manager->RequestPath(truck);
    EXPECT_EQ(truck->GetPathState(), spPATH_FAILED);
    EXPECT_EQ(truck->GetDataPath(), nullptr);
    EXPECT_FALSE(truck->HasManoeuvres());
    EXPECT_EQ(manager->GetFreeSlots().size(), 100u);
}

// At a level's end the entity manager deletes its entities before the path manager is released,
// without asking the managers: the manager must not reach the deleted components afterwards.
TEST_F(spPathManagerTest, AnEntityDeletedOnItsOwnLeavesNothingBehindInTheManager)
{
    // One component has a live path and the other is merely registered, so both the slot and the
    // registration have to be cleaned up.
    spCoPath* walker = MakeWalker();
    spCoPath* idle = MakeWalker();
    Ask(walker);
    ASSERT_EQ(manager->GetRegistered().size(), 2u);
    walker->GetEntity()->DestroyComponents();
    idle->GetEntity()->DestroyComponents();
    EXPECT_TRUE(manager->GetRegistered().empty());
    EXPECT_EQ(manager->GetFreeSlots().size(), 100u);
    const cglSFrameInfo step = Step();
    manager->Update(&step);
    // TearDown calls DestroyComponents and LevelRelease again, so both must also cope with
    // entities and a level that are already cleared.
    manager->LevelRelease(0);
}
