// The resupply link display: where its marker hangs, how it follows its owner and what it takes from
// the owner's supply lists each frame.
#include "CORE/CoreGameLoop/cglSFrameInfo.h"
#include "DISPLAY/DisplayItem/diResupplyLink.h"
#include "GRAPHIC/GraphicElement/geResupplyLink.h"
#include "KXLIB/SceneGraph/sgGraphEngine.h"
#include "KXLIB/SceneObject/sgNode.h"
#include "KXLIB/SceneObject/sgRoot.h"
#include "KXLIB/Core/kxStreamIO.h"
#include "tests/KXLIB/Core/kxErrorCapture.h"
#include "tests/support/tsScenePicking.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
// The marker meshes are absent here: their readers' reports are expected.
struct diResupplyLinkTest : ::testing::Test
{
    // Members are built in this order and destroyed in reverse, so the capture is in place before
    // the graph and nodes exist and outlasts them.
    kxErrorCapture capture{kxERR_FAILED, kxERR_TRACE, kxERR_WARNING, kxERR_ASSERT, kxERR_STREAM};
    tsScenePicking picking;
    // The graph is given the address of the picking actions, so picking has to be declared before
    // it.
    sgGraphEngine graph{&picking.GetActions()};
    sgNode owner;
    sgNode supplier;
    kxVector<uint8_t> flags;
    kxVector<sgINode*> targets;
    // The record keeps the addresses of the two lists, so a test changes flags and targets
    // directly and the link reads the new contents at its next Update. The last value is the
    // starting trim.
    diResupplyRecord record{&flags, &targets, 30.0f};

    // Value initialisation zeroes the other fields, so the time step is the only frame input a
    // test supplies.
    static cglSFrameInfo Frame(float dt)
    {
        cglSFrameInfo frame{};
        frame.dt = dt;
        return frame;
    }
    void MoveOwner(float x, float y, float z) { owner.SetLocalPosition(mmPnt3<float>(x, y, z)); }
};

TEST_F(diResupplyLinkTest, TheMarkerHangsInTheLevelRootOrOnItsOwnerWithTheRecordsTrimCopiedOnce)
{
    {
        SCOPED_TRACE("unattached");
        // The last argument picks the parent: false hangs the marker under the graph's root, true
        // under the owner.
        diResupplyLink link(&record, &owner, &graph, false, false);
        geResupplyLink* marker = link.GetMarker();
        ASSERT_NE(marker, nullptr);
        EXPECT_EQ(marker->GetParent(), graph.GetRoot());
        EXPECT_FALSE(marker->IsReversed());
        EXPECT_FALSE(marker->IsInView());
        EXPECT_FLOAT_EQ(marker->GetTrim(), 30.0f);
        // Changing the record after construction separates a value copied once from one read each
        // frame: Update must leave this marker at 30, while the link built in the second block
        // starts at 90.
        record.trimLength = 90.0f;
        const cglSFrameInfo frame = Frame(0.1f);
        link.Update(&frame);
        EXPECT_FLOAT_EQ(marker->GetTrim(), 30.0f);
    }
    // The inner scope has ended by now, so the link's destructor has run and must have detached
    // its marker.
    EXPECT_EQ(graph.GetRoot()->GetChildCount(), 0) << "the marker leaves the root with its link";
    {
        SCOPED_TRACE("attached");
        diResupplyLink link(&record, &owner, &graph, true, true);
        geResupplyLink* marker = link.GetMarker();
        EXPECT_EQ(marker->GetParent(), &owner);
        EXPECT_TRUE(marker->IsReversed());
        EXPECT_TRUE(marker->IsInView());
        EXPECT_FLOAT_EQ(marker->GetTrim(), 90.0f);
    }
    EXPECT_EQ(owner.GetChildCount(), 0);
}

TEST_F(diResupplyLinkTest, AnUnattachedMarkerFollowsItsOwnerEvenWithoutTargetsAnAttachedOneStays)
{
    // Both links share one record with empty lists and differ only in the attach flag, so any
    // difference in position comes from that flag.
    diResupplyLink loose(&record, &owner, &graph, false, false);
    diResupplyLink attached(&record, &owner, &graph, false, true);
    // The owner moves only after both links are built, so the new position can reach the loose
    // marker only through Update.
    MoveOwner(500.0f, -200.0f, 30.0f);
    const cglSFrameInfo frame = Frame(0.25f);
    loose.Update(&frame);
    attached.Update(&frame);

    const mmPnt3<float> at = loose.GetMarker()->GetLocalPosition();
    EXPECT_FLOAT_EQ(at.x, 500.0f);
    EXPECT_FLOAT_EQ(at.y, -200.0f);
    EXPECT_FLOAT_EQ(at.z, 30.0f);
    EXPECT_TRUE(loose.GetMarker()->GetTargets().empty());
    kxVector<geResupplyLink::Arrow> arrows;
    loose.GetMarker()->GetArrows(arrows);
    EXPECT_TRUE(arrows.empty());

    const mmPnt3<float> local = attached.GetMarker()->GetLocalPosition();
    EXPECT_FLOAT_EQ(local.x, 0.0f);
    EXPECT_FLOAT_EQ(local.y, 0.0f);
    EXPECT_FLOAT_EQ(local.z, 0.0f);
    // The local offset is still zero, so the world position is the owner's own 500.
    const mmPnt3<float> world = attached.GetMarker()->GetWorldPosition();
    EXPECT_FLOAT_EQ(world.x, 500.0f) << "it moves with its parent";

    // A second move proves that the position is taken again at each Update and not just at the
    // first one.
    MoveOwner(-40.0f, 10.0f, 0.0f);
    loose.Update(&frame);
    EXPECT_FLOAT_EQ(loose.GetMarker()->GetLocalPosition().x, -40.0f);
}

TEST_F(diResupplyLinkTest, EachFrameTheMarkerTakesTheTargetsTheFlagsAndAWrappedPhase)
{
    diResupplyLink link(&record, &owner, &graph, false, false);
    supplier.SetLocalPosition(mmPnt3<float>(0.0f, 400.0f, 0.0f));
    targets.push_back(&supplier);
    targets.push_back(&owner);
    // Flags pair with targets by index: the supplier gets 1 and the owner 0.
    flags.push_back(1);
    flags.push_back(0);
    const cglSFrameInfo frame = Frame(0.75f);
    link.Update(&frame);
    geResupplyLink* marker = link.GetMarker();
    ASSERT_EQ(marker->GetTargets().size(), 2u);
    EXPECT_EQ(marker->GetTargets()[0], &supplier);
    ASSERT_EQ(marker->GetActiveFlags().size(), 2u);
    EXPECT_TRUE(marker->GetActiveFlags()[0]);
    EXPECT_FALSE(marker->GetActiveFlags()[1]);
    EXPECT_FLOAT_EQ(marker->GetPhase(), 0.75f);
    // The phase adds up the time steps and wraps at 1: 0.75 after the first update, then 0.75 +
    // 0.75 = 1.5, which becomes 0.5.
    link.Update(&frame);
    EXPECT_FLOAT_EQ(marker->GetPhase(), 0.5f);

    // The lists emptied: no links, nothing drawn.
    targets.clear();
    flags.clear();
    link.Update(&frame);
    EXPECT_TRUE(marker->GetTargets().empty());
    EXPECT_TRUE(marker->GetActiveFlags().empty());

    // A record without lists, or none at all, is an empty one.
    diResupplyRecord bare;
    diResupplyLink none(&bare, &owner, &graph, false, false);
    // With no record, owner or graph there is still a marker, but it has no parent, and Update has
    // to accept a null frame.
    diResupplyLink orphan(nullptr, nullptr, nullptr, false, false);
    none.Update(&frame);
    orphan.Update(nullptr);
    EXPECT_TRUE(none.GetMarker()->GetTargets().empty());
    EXPECT_EQ(orphan.GetMarker()->GetParent(), nullptr);
}
} // namespace
