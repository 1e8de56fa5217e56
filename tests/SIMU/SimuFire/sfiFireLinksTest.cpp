// The fire manager's links between fire points, its link observers, the item links and the
// neighbour lists of hot and smoke points.
#include "SIMU/SimuActor/sacCoItem.h"
#include "SIMU/SimuFire/sfiCoHotPoint.h"
#include "SIMU/SimuFire/sfiCoSmokePoint.h"
#include "SIMU/SimuFire/sfiFireManager.h"
#include "SIMU/SimuFire/sfiHotPointLink.h"
#include "tests/SIMU/SimuBase/sbSpatialTestSupport.h"

#include <string>
#include <vector>

namespace
{
// Every observer call as "<observer><before|after><link uid>".
struct ObserverLog
{
    // Shared by the observers of a test, so the order of the entries is the order of the calls
    // across all of them.
    std::vector<std::string> calls;
    static void Before(sfiHotPointLink* link, void* context) { Record(link, context, "before"); }
    static void After(sfiHotPointLink* link, void* context) { Record(link, context, "after"); }
    // The context must point to exactly this pair type, since the cast from void* checks nothing.
    // With tag "1", an after call for link 0 is logged as "1after0"; a null link is logged with
    // 999 instead of a number.
    static void Record(sfiHotPointLink* link, void* context, const char* what)
    {
        auto* tag = static_cast<std::pair<ObserverLog*, std::string>*>(context);
        tag->first->calls.push_back(tag->second + what + std::to_string(link ? link->GetUID() : 999u));
    }
};

// Fire points in a manager without a grid: the tests change neighbour lists through links and the
// Rebuild calls, and read them back with Neighbors. Points made by Point are remembered for
// TearDown.
class sfiFireLinksTest : public sbSpatialFixture
{
protected:
    void TearDown() override
    {
        // Some tests have already destroyed the components of a point that is still listed here,
        // so DestroyComponents has to accept the same entity twice.
        for (weEntity* e : points)
            fire.DestroyComponents(e);
        sbSpatialFixture::TearDown();
    }
    // A fire point (hot 11 or smoke 12) of the manager, in the level, at (x, y) with the radius.
    weEntity* Point(uint16_t type, float x, float y, float radius)
    {
        weEntity* e = nullptr;
        MakePositioned(type, sbTestPose(x, y), &e);
        fire.CreateComponents(e, e->GetPropertySet());
        // The radius goes to the range that decides whom the point reaches: lighting for a hot
        // point, influence for a smoke point. It is set before the point enters the level.
        if (type == sbENTITY_HOTPOINT)
            Hot(e)->SetLightingRange(radius);
        else if (type == sbENTITY_SMOKEPOINT)
            Smoke(e)->SetInfluenceRange(radius);
        fire.OnEntityEnterLevel(0, e);
        points.push_back(e);
        return e;
    }
    static sfiCoHotPoint* Hot(weEntity* e) { return static_cast<sfiCoHotPoint*>(e->GetComponent(weCOMP_SFI_HOT_POINT)); }
    static sfiCoSmokePoint* Smoke(weEntity* e)
    {
        return static_cast<sfiCoSmokePoint*>(e->GetComponent(weCOMP_SFI_SMOKE_POINT));
    }
    // Relies on Hot giving null for an entity without a hot point component, and only then asks
    // for the smoke point.
    static sfiCoPoint* P(weEntity* e)
    {
        sfiCoPoint* hot = Hot(e);
        return hot ? hot : Smoke(e);
    }
    // Lists the points that influence e, not those e reaches. The order is the set's own; the
    // tests compare whole lists only when they hold at most one point, so they do not depend on
    // it.
    static std::vector<sfiCoPoint*> Neighbors(weEntity* e)
    {
        const sfiPointSet& n = P(e)->GetInfluencers();
        return std::vector<sfiCoPoint*>(n.begin(), n.end());
    }

    sfiFireManager fire;
    std::vector<weEntity*> points;
};
} // namespace

TEST_F(sfiFireLinksTest, ALinkJoinsTwoFirePointsOfTheKindsItNeeds)
{
    // The points stand at least 500 cm apart with a reach of 100, so whether a link is made owes
    // nothing to proximity.
    weEntity* hotA = Point(sbENTITY_HOTPOINT, 0, 0, 100);
    weEntity* hotB = Point(sbENTITY_HOTPOINT, 500, 0, 100);
    weEntity* smokeA = Point(sbENTITY_SMOKEPOINT, 0, 500, 100);
    weEntity* smokeB = Point(sbENTITY_SMOKEPOINT, 500, 500, 100);
    weEntity* room = MakeEntity(sbENTITY_ROOM);
    weEntity* bareHot = MakeEntity(sbENTITY_HOTPOINT); // a hot point entity without its component
    struct Case
    {
        const char* what;
        weEntity* a;
        weEntity* b;
        int32_t kind;
        bool made;
    };
    // The rows share one manager and their links stay. The four pairs that get a link are all
    // different, because a pair already linked would be changed in place and the count would not
    // rise. Later rows ask for a wrong kind on linked pairs, which must give null and leave the
    // count alone.
    const Case cases[] = {{"constraint between hot points", hotA, hotB, 0, true},
                          {"force between smoke points", smokeA, smokeB, 1, true},
                          {"smoke link hot to smoke", hotA, smokeA, 2, true},
                          {"smoke link smoke to hot", smokeB, hotB, 2, true},
                          {"constraint across kinds", hotA, smokeB, 0, false},
                          {"force across kinds", smokeA, hotB, 1, false},
                          {"smoke link between hot points", hotA, hotB, 2, false},
                          {"smoke link between smoke points", smokeA, smokeB, 2, false},
                          {"unknown kind", hotA, hotB, 3, false},
                          {"negative kind", hotA, hotB, -1, false},
                          {"a point to itself", hotA, hotA, 0, false},
                          {"no second entity", hotA, nullptr, 0, false},
                          {"no first entity", nullptr, hotA, 0, false},
                          {"not a fire point", room, hotA, 0, false},
                          {"a fire point without its component", bareHot, hotA, 0, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const uint32_t before = fire.GetLinksManager().GetLinkCount();
        sfiHotPointLink* link = fire.CreateHotPointLink(c.a, c.b, c.kind, 1);
        EXPECT_EQ(link != nullptr, c.made);
        EXPECT_EQ(fire.GetLinksManager().GetLinkCount(), before + (c.made ? 1u : 0u));
        // A refused row is not looked up: its pair may still have the link of an earlier row, as
        // hotA and hotB do.
        if (link)
        {
            EXPECT_EQ(link->GetType(), c.kind);
            EXPECT_EQ(fire.FindLink(c.a, c.b), link);
            EXPECT_EQ(fire.FindLink(c.b, c.a), link) << "either order";
        }
    }
}

TEST_F(sfiFireLinksTest, ASmokeLinksDirectionSaysWhereItsHotPointIs)
{
    weEntity* hot = Point(sbENTITY_HOTPOINT, 0, 0, 100);
    weEntity* smoke = Point(sbENTITY_SMOKEPOINT, 100, 0, 100);
    weEntity* hot2 = Point(sbENTITY_HOTPOINT, 200, 0, 100);
    // The direction passed in does not count for this kind; the stored one runs from the hot point
    // to the smoke point. Here 0 is passed and the hot point is first, so it becomes first to
    // second.
    sfiHotPointLink* first = fire.CreateHotPointLink(hot, smoke, 2, 0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetWay(), sfiLINK_FIRST_TO_SECOND);
    // The smoke point is first this time, so the result is second to first although 1, the
    // opposite way, was passed.
    sfiHotPointLink* second = fire.CreateHotPointLink(smoke, hot2, 2, 1);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->GetWay(), sfiLINK_SECOND_TO_FIRST);
}

TEST_F(sfiFireLinksTest, AnExistingLinkIsChangedInPlaceWithItsDirectionTurnedToItsOwnOrder)
{
    weEntity* a = Point(sbENTITY_HOTPOINT, 0, 0, 100);
    weEntity* b = Point(sbENTITY_HOTPOINT, 1000, 0, 100);
    // The link starts with kind 1 so that the calls below, which pass kind 0, show that the kind
    // is replaced too.
    sfiHotPointLink* link = fire.CreateHotPointLink(a, b, 1, 1);
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link->GetFirst(), P(a));
    EXPECT_EQ(link->GetWay(), sfiLINK_FIRST_TO_SECOND);
    struct Case
    {
        weEntity* from;
        weEntity* to;
        int32_t direction;
        int32_t stored; // relative to the link's own first point (a)
    };
    // A direction is given from the caller's first point. From b to a, 1 means towards a, which is
    // the link's own first point, so 2 is stored; 0 has no side and stays 0. The stored value goes
    // 1, 2, 1, 0, 2, 1, so no row can pass on what the row before it left.
    const Case cases[] = {{b, a, 1, 2}, {b, a, 2, 1}, {b, a, 0, 0}, {a, b, 2, 2}, {a, b, 1, 1}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << (c.from == a ? "a->b " : "b->a ") << c.direction);
        EXPECT_EQ(fire.CreateHotPointLink(c.from, c.to, 0, c.direction), link);
        EXPECT_EQ(fire.GetLinksManager().GetLinkCount(), 1u);
        EXPECT_EQ(link->GetType(), 0);
        EXPECT_EQ(link->GetWay(), c.stored);
    }
}

TEST_F(sfiFireLinksTest, ObserversHearOfNewChangedAndRemovedLinksInRegistrationOrder)
{
    weEntity* a = Point(sbENTITY_HOTPOINT, 0, 0, 100);
    weEntity* b = Point(sbENTITY_HOTPOINT, 1000, 0, 100);
    ObserverLog log;
    std::pair<ObserverLog*, std::string> first{&log, "1"}, second{&log, "2"};
    // The after callback comes first in the structure, then the before callback. Both observers
    // use the same functions and differ only in the tag their context carries.
    const sfiLinkObserver one{&ObserverLog::After, &ObserverLog::Before, &first};
    const sfiLinkObserver two{&ObserverLog::After, &ObserverLog::Before, &second};
    fire.AddLinkObserver(one);
    fire.AddLinkObserver(two);

    ASSERT_NE(fire.CreateHotPointLink(a, b, 1, 1), nullptr);
    EXPECT_EQ(log.calls, (std::vector<std::string>{"1after0", "2after0"})) << "a new link";
    log.calls.clear();
    ASSERT_NE(fire.CreateHotPointLink(a, b, 0, 2), nullptr);
    // A change calls every observer's before callback, then every after callback; it is not done
    // observer by observer. A new link has only the after calls and a removed one only the before
    // calls.
    EXPECT_EQ(log.calls, (std::vector<std::string>{"1before0", "2before0", "1after0", "2after0"}));
    log.calls.clear();
    // The ends are given in the reverse order of creation; a link is found for removal from either
    // side.
    EXPECT_TRUE(fire.DeleteHotPointLink(b, a));
    EXPECT_EQ(log.calls, (std::vector<std::string>{"1before0", "2before0"}));
    log.calls.clear();
    EXPECT_FALSE(fire.DeleteHotPointLink(a, b)) << "no link any more";
    EXPECT_TRUE(log.calls.empty());

    EXPECT_TRUE(fire.RemoveLinkObserver(one));
    EXPECT_FALSE(fire.RemoveLinkObserver(one));
    ASSERT_NE(fire.CreateHotPointLink(a, b, 1, 1), nullptr);
    // Only the second observer is left. The new link is number 1, as the number 0 of the deleted
    // link is not used again.
    EXPECT_EQ(log.calls, (std::vector<std::string>{"2after1"})) << "links are numbered in the order made";
    // The log and the tags are locals of this test, while the manager lives on and TearDown
    // removes the remaining link. An observer still registered then would be called with a
    // dangling context.
    fire.RemoveLinkObserver(two);
}

TEST_F(sfiFireLinksTest, AnOpeningLinkMakesThePointItLeadsToANeighbourWhenThatPointReachesBack)
{
    struct Case
    {
        const char* what;
        float upstreamRadius; // a's radius
        float bRadius;
        int32_t direction;    // given from a to b
        bool aGetsB;
        bool bGetsA;
    };
    // a at 0, b at 300 cm. Way 1 (a to b): b heats a when b reaches a; way 2 the other way round.
    const Case cases[] = {{"a to b, a within b's reach", 0, 300, 1, true, false},
                          {"a to b, a beyond b's reach", 1000, 299, 1, false, false},
                          {"b to a, b within a's reach", 400, 0, 2, false, true},
                          {"both ways", 1000, 1000, 0, false, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        weEntity* a = Point(sbENTITY_HOTPOINT, 0, 0, c.upstreamRadius);
        weEntity* b = Point(sbENTITY_HOTPOINT, 300, 0, c.bRadius);
        ASSERT_NE(fire.CreateHotPointLink(a, b, 0, c.direction), nullptr);
        // No Rebuild call comes before this, so what is found here was added by making the link.
        EXPECT_EQ(P(a)->IsInfluencer(P(b)), c.aGetsB);
        EXPECT_EQ(P(b)->IsInfluencer(P(a)), c.bGetsA);
        // Leaving the level removes the row's link. The points themselves stay in the fixture's
        // list until TearDown, and the next row makes new ones.
        fire.OnEntityLeaveLevel(0, a);
        fire.OnEntityLeaveLevel(0, b);
    }
    // A direct link adds no influencer (its points are link neighbours).
    weEntity* a = Point(sbENTITY_SMOKEPOINT, 0, 0, 1000);
    // At 10 cm with a radius of 1000 each point reaches the other, so the empty lists come from
    // the kind of link and not from distance.
    weEntity* b = Point(sbENTITY_SMOKEPOINT, 10, 0, 1000);
    ASSERT_NE(fire.CreateHotPointLink(a, b, 1, 1), nullptr);
    EXPECT_TRUE(Neighbors(a).empty());
    EXPECT_TRUE(Neighbors(b).empty());
}

TEST_F(sfiFireLinksTest, APointThatGoesTakesItsLinksAndItsPlaceInNeighbourListsWithIt)
{
    weEntity* a = Point(sbENTITY_HOTPOINT, 0, 0, 500);
    weEntity* b = Point(sbENTITY_HOTPOINT, 100, 0, 500);
    weEntity* c = Point(sbENTITY_HOTPOINT, 200, 0, 500);
    weEntity* smoke = Point(sbENTITY_SMOKEPOINT, 0, 100, 500);
    // The links get the numbers 0 to 3 in this order. a is the first point of 0 and 3 and the
    // second of 1; link 2 joins b and c without it.
    ASSERT_NE(fire.CreateHotPointLink(a, b, 1, 1), nullptr);
    ASSERT_NE(fire.CreateHotPointLink(c, a, 1, 1), nullptr);
    ASSERT_NE(fire.CreateHotPointLink(b, c, 1, 1), nullptr);
    ASSERT_NE(fire.CreateHotPointLink(a, smoke, 2, 0), nullptr);
    // The direct and smoke links fill no neighbour list of the hot points, so proximity has to.
    // Each hot point is within 200 cm of the others and reaches 500, which gives b both a and c;
    // the smoke point does not count.
    fire.RebuildHotPointNeighbours();
    ASSERT_EQ(Neighbors(b).size(), 2u);
    ObserverLog log;
    std::pair<ObserverLog*, std::string> tag{&log, ""};
    // A callback may be null; this observer hears only of links about to go.
    const sfiLinkObserver observer{nullptr, &ObserverLog::Before, &tag};
    fire.AddLinkObserver(observer);

    fire.OnEntityLeaveLevel(0, a);
    // Links with the point at either end are removed, each announced first, in the order they were
    // made. Link 2 stays.
    EXPECT_EQ(log.calls, (std::vector<std::string>{"before0", "before1", "before3"}));
    EXPECT_EQ(fire.GetLinksManager().GetLinkCount(), 1u);
    EXPECT_NE(fire.FindLink(b, c), nullptr);
    // Its neighbourhood goes with the grid or with its component.
    fire.DestroyComponents(a);
    EXPECT_EQ(Neighbors(b), (std::vector<sfiCoPoint*>{P(c)}));
    // Destroying the components of a point in the level takes its links too.
    fire.DestroyComponents(c);
    EXPECT_EQ(fire.GetLinksManager().GetLinkCount(), 0u);
    EXPECT_TRUE(Neighbors(b).empty());
    fire.RemoveLinkObserver(observer);
}

TEST_F(sfiFireLinksTest, NeighboursComeFromEachPointsOwnRadiusKindByKind)
{
    // A point enters the list of those it reaches, not the reverse. wide reaches near at 300 and
    // edge at 500; near and edge are about 583 apart, beyond the radius of either, so wide itself
    // stays without neighbours.
    weEntity* wide = Point(sbENTITY_HOTPOINT, 0, 0, 500);   // reaches near and edge
    weEntity* near = Point(sbENTITY_HOTPOINT, 300, 0, 100); // reaches nobody
    weEntity* edge = Point(sbENTITY_HOTPOINT, 0, 500, 0);   // exactly at wide's radius
    // smokeA stands on the same spot as wide, so its empty list after the hot point pass shows
    // that the kinds are not mixed. At 40 cm smokeA, with 50, reaches smokeB, but smokeB, with 10,
    // does not reach back.
    weEntity* smokeA = Point(sbENTITY_SMOKEPOINT, 0, 0, 50);
    weEntity* smokeB = Point(sbENTITY_SMOKEPOINT, 40, 0, 10);
    // A neighbour from an earlier link that proximity does not give is cleared by the refresh.
    ASSERT_NE(fire.CreateHotPointLink(near, wide, 0, 1), nullptr);
    weEntity* unplaced = MakeEntity(sbENTITY_HOTPOINT); // no position: takes no part
    fire.CreateComponents(unplaced, unplaced->GetPropertySet());
    // With a position, this radius would put the point in every other hot point's list, so the
    // expected lists also prove that it is left out.
    Hot(unplaced)->SetLightingRange(100000);
    fire.OnEntityEnterLevel(0, unplaced);
    // Made without Point, so it has to be listed by hand for TearDown to destroy its component.
    points.push_back(unplaced);

    fire.RebuildHotPointNeighbours();
    EXPECT_EQ(Neighbors(near), (std::vector<sfiCoPoint*>{P(wide)}));
    EXPECT_EQ(Neighbors(edge), (std::vector<sfiCoPoint*>{P(wide)})) << "the radius is included";
    EXPECT_TRUE(Neighbors(wide).empty());
    EXPECT_TRUE(Neighbors(unplaced).empty());
    EXPECT_TRUE(Neighbors(smokeA).empty()) << "smoke points wait for their own pass";

    fire.RebuildSmokePointNeighbours();
    EXPECT_EQ(Neighbors(smokeB), (std::vector<sfiCoPoint*>{P(smokeA)}));
    EXPECT_TRUE(Neighbors(smokeA).empty());
    EXPECT_EQ(Neighbors(near), (std::vector<sfiCoPoint*>{P(wide)})) << "hot points untouched";
}

TEST_F(sfiFireLinksTest, DroppingAnItemsLinksLeavesTheOtherItemsLinks)
{
    weEntity* a = Point(sbENTITY_HOTPOINT, 0, 0, 100);
    weEntity* b = Point(sbENTITY_HOTPOINT, 100, 0, 100);
    // The items are locals and go before TearDown runs; by the end of the test no item link refers
    // to them any more.
    sacCoItem door, window;
    door.Init(nullptr, nullptr, weCOMP_SAC_ITEM);
    window.Init(nullptr, nullptr, weCOMP_SAC_ITEM);
    fire.AddItemLink(Hot(a), &door);
    fire.AddItemLink(Hot(b), &door);
    fire.AddItemLink(Hot(a), &window);
    fire.AddItemLink(Hot(a), &window); // kept once
    fire.AddItemLink(nullptr, &window);
    fire.AddItemLink(Hot(a), nullptr);
    // Of the six calls three count: a with the door, b with the door, a with the window. The
    // repeated pair and the two calls with a null side add nothing.
    EXPECT_EQ(fire.GetItemLinkCount(), 3u);
    fire.DropItemLinks(nullptr);
    EXPECT_EQ(fire.GetItemLinkCount(), 3u);
    // Both door links go, whichever hot point holds them, which takes the count from 3 to 1.
    fire.DropItemLinks(&door);
    EXPECT_EQ(fire.GetItemLinkCount(), 1u);
    EXPECT_FALSE(fire.HasItemLink(Hot(a), &door));
    EXPECT_FALSE(fire.HasItemLink(Hot(b), &door));
    EXPECT_TRUE(fire.HasItemLink(Hot(a), &window));
    // The attack zone keeps an item list of its own, which has to follow the manager's links: it
    // held door and window, and only the window is left.
    EXPECT_EQ(Hot(a)->GetAttackZone().GetItems()->size(), 1u) << "the door left the attack zone";
    // A hot point whose component goes takes its item links with it.
    fire.DestroyComponents(a);
    EXPECT_EQ(fire.GetItemLinkCount(), 0u);
    // The link is undone on the item's side too: with its last one gone, the window has no fire
    // list at all.
    EXPECT_EQ(window.GetFireList(), nullptr);
}

TEST_F(sfiFireLinksTest, ReleasingTheLevelDropsEveryLink)
{
    ASSERT_TRUE(fire.LevelCreate(0, nullptr, nullptr));
    weEntity* a = Point(sbENTITY_HOTPOINT, 0, 0, 100);
    weEntity* b = Point(sbENTITY_HOTPOINT, 100, 0, 100);
    ASSERT_NE(fire.CreateHotPointLink(a, b, 1, 1), nullptr);
    // Layer 1 is released first, while the link exists, to show that only the release of layer 0
    // drops it.
    fire.LevelRelease(1);
    EXPECT_EQ(fire.GetLinksManager().GetLinkCount(), 1u) << "the mission layer holds no link";
    // The points are still alive here; their links go with the level, while their components wait
    // for TearDown.
    fire.LevelRelease(0);
    EXPECT_EQ(fire.GetLinksManager().GetLinkCount(), 0u);
}
