/*
 * Checks the routes found over the graph of sectors, portals and straps, the upkeep of that graph,
 * and the A* search by itself. The route tests draw a level, start the manager, which builds the
 * graph, and send a walker's request through it; the resulting nodes are then read from the
 * walker's data path. Heights, anchors and hand-placed portals must therefore be in the grid
 * before StartManager. The search tests bypass requests and step the search over small graphs of
 * their own, using the walker for strap rights and costs. The node budget is a static setting
 * shared by the tests.
 */
#include "SIMU/SimuPath/spRouteSearch.h"
#include "SIMU/SimuPath/spPathNode.h"
#include "SIMU/SimuPath/spPathSettings.h"
#include "SIMU/SimuPath/spSectorRouteCalculator.h"
#include "spPathTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
class spRouteTest : public spPathFixture
{
protected:
    // The budget is static and would outlive the fixture, so it is put back here even when a test
    // ends early on a failed ASSERT.
    void TearDown() override
    {
        spPathSettings::sectorRouteMaxNodes = 5000;
        spPathFixture::TearDown();
    }
    spSectorRouteCalculator& Routes() { return manager->GetSectorRouteCalculator(); }
    // The route of a fresh walker with the strap mask, from one cell centre to another.
    spCoPath* Route(int32_t sx, int32_t sy, int32_t gx, int32_t gy, uint32_t mask = 0)
    {
        spCoPath* walker = MakeWalker();
        // The mask has to be set before the request, because the route is searched during that
        // call. With the default of 0 the walker may cross portals but no strap.
        walker->SetStrapMask(mask);
        Request(walker, sx, sy, spCentre(gx, gy));
        return walker;
    }
    static std::vector<const sbPortal*> Cells(const spDataPath& data)
    {
        std::vector<const sbPortal*> out;
        for (const spPathNode* node : data.route)
            out.push_back(node->cells);
        return out;
    }
};
} // namespace

// With no portal to cross, the route is just the start and goal nodes, and the sector list holds
// the shared sector once.
TEST_F(spRouteTest, StartAndGoalInOneSectorGoStraight)
{
    BuildLevel({"111", "111"});
    StartManager();
    spCoPath* walker = Route(0, 0, 2, 1);
    ASSERT_EQ(walker->GetPathState(), spPATH_LIVE);
    const spDataPath* data = walker->GetDataPath();
    ASSERT_EQ(data->route.size(), 2u);
    EXPECT_EQ(data->route[0], data->startNode);
    EXPECT_EQ(data->route[1], data->goalNode);
    EXPECT_EQ(data->startSector, 1);
    EXPECT_EQ(data->sectors, kxVector<uint32_t>({1}));
}

TEST_F(spRouteTest, ARouteCrossesThePortalsBetweenSectors)
{
    BuildLevel({"1.3",
                "123"});
    StartManager();
    spCoPath* walker = Route(0, 0, 2, 0);
    ASSERT_EQ(walker->GetPathState(), spPATH_LIVE);
    const spDataPath* data = walker->GetDataPath();
    // The four nodes are the start, portal 1|2, portal 2|3 and the goal.
    ASSERT_EQ(data->route.size(), 4u);
    EXPECT_EQ(data->route[1]->cells->ax, 0);
    EXPECT_EQ(data->route[1]->cells->bx, 1);
    EXPECT_EQ(data->route[2]->cells->bx, 2);
    EXPECT_EQ(data->strapGroups, kxVector<uint8_t>({0, 0, 0, 0}));
    EXPECT_EQ(data->sectors, kxVector<uint32_t>({1, 2, 3}));
    // The portals lie at (100, 150) and (200, 150), midway between their cells. From the start at
    // (50, 50) to the first is 50 across and 100 down, about 111.8; the last leg mirrors it and
    // the middle one is 100, about 323.6 in all.
    EXPECT_NEAR(spPathCalculator::GetRouteLength(*data), 2.0f * std::sqrt(50.0f * 50.0f + 100.0f * 100.0f) + 100.0f, 0.01f);
}

TEST_F(spRouteTest, CellsWithoutSectorFailSilently)
{
    BuildLevel({"1.2"});
    StartManager();
    capture.Clear();
    // The three cases are a start without a sector, a goal without one, and two valid sectors that
    // no portal joins.
    for (spCoPath* walker : {Route(1, 0, 0, 0), Route(0, 0, 1, 0), Route(0, 0, 2, 0)})
    {
        EXPECT_EQ(walker->GetPathState(), spPATH_FAILED);
        EXPECT_EQ(walker->GetDataPath(), nullptr);
    }
    EXPECT_TRUE(Reports(kxERR_FAILED).empty());
    EXPECT_TRUE(Reports(kxERR_TRACE).empty());
}

TEST_F(spRouteTest, ARouteBeyondTheNodeBudgetRunsOutOfMemory)
{
    BuildLevel({"123456789"});
    StartManager();
    // Nine sectors in a row need eight portals, so the route has ten nodes with its start and
    // goal, far over a budget of 4.
    spPathSettings::sectorRouteMaxNodes = 4;
    capture.Clear();
    spCoPath* walker = Route(0, 0, 8, 0);
    EXPECT_EQ(walker->GetPathState(), spPATH_FAILED);
    EXPECT_EQ(Reports(kxERR_TRACE), std::vector<std::string>({"Out of memory. Path is too long"}));
    spPathSettings::sectorRouteMaxNodes = 5000;
    // The same request succeeds once the budget is back, which shows that the budget alone stopped
    // the first one.
    EXPECT_EQ(Route(0, 0, 8, 0)->GetPathState(), spPATH_LIVE);
}

TEST_F(spRouteTest, GrapnelStrapsNeedTheirBitInTheStrapMask)
{
    // Sector 1 on a roof (height 400) above sector 2, with no portal between them: one anchor.
    BuildLevel({"1122"}, false);
    // The heights and the anchor go in before StartManager, because the strap is made from them
    // while the graph is built.
    for (int32_t x = 0; x < 2; ++x)
        grid->GetCell(x, 0)->height = 400.0f;
    grid->GetSectorManager().GetGroupInfo(sbMOVEMENT_PEOPLE)->GetGrapplingCells().push_back(mmPnt2<int32_t>(1, 0));
    StartManager();
    ASSERT_EQ(Routes().GetStrapCount(), 1u);
    const spGraphStrap* strap = Routes().FirstStrap();
    EXPECT_EQ(strap->kind, spSTRAP_GRAPNEL);
    EXPECT_EQ(strap->nodeB->cells->ax, 2) << "the neighbour in another sector";

    // The mask allows two other kinds of strap, so the refusal hangs on the missing grapnel bit
    // and not on an empty mask.
    EXPECT_EQ(Route(0, 0, 3, 0, spSTRAP_STATIC_LADDER | spSTRAP_OPEN_DOOR)->GetPathState(), spPATH_FAILED);
    spCoPath* climber = Route(0, 0, 3, 0, spSTRAP_GRAPNEL);
    ASSERT_EQ(climber->GetPathState(), spPATH_LIVE);
    const spDataPath* data = climber->GetDataPath();
    ASSERT_EQ(data->route.size(), 4u);
    EXPECT_EQ(data->strapGroups, kxVector<uint8_t>({0, 1, 1, 0})) << "both ends of a strap share a group";
}

TEST_F(spRouteTest, AnAnchorWithoutALowerNeighbourIsReported)
{
    BuildLevel({"1122"}, false);
    grid->GetCell(2, 0)->height = 1500.0f; // a climb of 15 m, not a drop
    grid->GetSectorManager().GetGroupInfo(sbMOVEMENT_PEOPLE)->GetGrapplingCells().push_back(mmPnt2<int32_t>(1, 0));
    // The report is made while the graph is built, so the capture is cleared just before
    // StartManager and not after it.
    capture.Clear();
    StartManager();
    EXPECT_EQ(Routes().GetStrapCount(), 0u);
    EXPECT_EQ(Reports(kxERR_FAILED),
              std::vector<std::string>({"Non fatale : Grappin mal positionné. Cliquer sur ignorer"}));
}

TEST_F(spRouteTest, AnEntitysNewStrapReplacesItsOldOneAndItsPair)
{
    BuildLevel({"1.2.3"}, false);
    StartManager();
    spSectorRouteCalculator& routes = Routes();
    // Strap a belongs to entity 77 and strap b is added with entity 0. Only their pairing ties b
    // to 77, so b can go with a only through that pair.
    const uint32_t a = routes.AddStrap(0, 0, 2, 0, 77, spSTRAP_TELEPORT);
    const uint32_t b = routes.AddStrap(2, 0, 4, 0, 0, spSTRAP_TELEPORT);
    routes.PairStraps(a, b);
    EXPECT_EQ(routes.FindStrap(77)->id, a);
    const uint32_t c = routes.AddStrap(0, 0, 4, 0, 77, spSTRAP_STATIC_LADDER);
    EXPECT_EQ(routes.GetStrapCount(), 1u) << "the old strap and its pair went";
    EXPECT_EQ(routes.GetStrap(a), nullptr);
    EXPECT_EQ(routes.GetStrap(b), nullptr);
    EXPECT_EQ(routes.FindStrap(77)->id, c);
    // Both old straps had an end in sector 2, while the new one runs from sector 1 to sector 3. A
    // node left there would be a stale entry in the sector's list.
    EXPECT_EQ(routes.GetSectorNodes(0, 2)->size(), 0u) << "the removed nodes left their sectors";
    EXPECT_EQ(routes.GetSectorNodes(0, 1)->size(), 1u);
    EXPECT_TRUE(routes.RemoveEntityStraps(77));
    // Entity 0 stands for no owner, so asking for its straps removes nothing and returns false.
    EXPECT_FALSE(routes.RemoveEntityStraps(0));
    EXPECT_EQ(routes.GetSectorNodes(0, 1)->size(), 0u);
}

TEST_F(spRouteTest, StrapIdsRunOutAfter1999)
{
    // Every cell its own sector, so that each strap end joins a short node list.
    BuildLevel(64, 64, [](int32_t x, int32_t y) { return 1 + x + 64 * y; }, false);
    StartManager();
    spSectorRouteCalculator& routes = Routes();
    // Ids start at 1 and rise by one, which leaves 0 free to mean refusal. Each strap joins a cell
    // to the next in reading order, and the last one ends at cell (15, 31).
    for (int32_t i = 0; i < 1999; ++i)
        ASSERT_EQ(routes.AddStrap(i % 64, i / 64, (i + 1) % 64, (i + 1) / 64, 0, spSTRAP_TELEPORT), uint32_t(i + 1));
    capture.Clear();
    // Row 40 lies beyond the cells used above, so this strap is refused for want of an id and not
    // because of its place.
    EXPECT_EQ(routes.AddStrap(0, 40, 1, 40, 0, spSTRAP_TELEPORT), 0u);
    EXPECT_EQ(Reports(kxERR_FAILED).size(), 1u);
    routes.RemoveStrap(7);
    EXPECT_EQ(routes.AddStrap(0, 40, 1, 40, 0, spSTRAP_TELEPORT), 7u) << "a freed id is handed out again";
}

TEST_F(spRouteTest, AMutedPortalIsAvoidedUntilTheGraphIsRebuilt)
{
    BuildLevel({"11",
                "22"}); // two portals between sectors 1 and 2
    StartManager();
    spSectorRouteCalculator& routes = Routes();
    ASSERT_TRUE(routes.MutePathNode(2, 1));
    const spPathNode* muted = spSectorRouteCalculator::s_GetMutedNode();
    ASSERT_NE(muted, nullptr);
    EXPECT_EQ(routes.GetMutedA(), 2u);
    // Each walker starts right beside one of the two portals, so whichever is muted, one of them
    // has to leave its shortest way. A route here is start, portal and goal, which makes entry 1
    // the portal.
    for (int32_t x : {0, 1})
    {
        spCoPath* walker = Route(x, 0, x, 1);
        ASSERT_EQ(walker->GetPathState(), spPATH_LIVE);
        EXPECT_NE(walker->GetDataPath()->route[1], muted);
    }
    // The level has sectors 1 and 2 only, so no portal can match sector 41.
    EXPECT_FALSE(routes.MutePathNode(1, 1 + 40));
    EXPECT_EQ(spSectorRouteCalculator::s_GetMutedNode(), muted) << "a refused pair keeps the muted node";
    kxStreamBin stream;
    stream.SetDirection(kxSTREAM_WRITE);
    // Serializing the level builds the graph anew, and the muting does not survive it. The old
    // node pointer must not be followed after this call.
    ASSERT_TRUE(manager->LevelSerialize(0, stream, 0));
    EXPECT_EQ(stream.GetPosition(), 0u) << "the level record holds nothing of the path manager's own";
    EXPECT_EQ(spSectorRouteCalculator::s_GetMutedNode(), nullptr);
    EXPECT_EQ(routes.GetMutedA(), 0u);
}

TEST_F(spRouteTest, BurningSectorsCostMore)
{
    BuildLevel({"1.3",
                "123",
                "1.3"});
    StartManager();
    spCoPath* walker = MakeWalker(sbENTITY_FIREMAN, {{"PATH", "Classic_FIRE", "8"}});
    // Sectors 1 and 3 touch one portal each, so front() is sure to be the wanted node; sector 2
    // would list both.
    const spPathNode* from = Routes().GetSectorNodes(0, 1)->front(); // portal 1-2
    const spPathNode* to = Routes().GetSectorNodes(0, 3)->front();   // portal 2-3
    ASSERT_NE(from->FindLink(to), nullptr);
    EXPECT_FLOAT_EQ(Routes().GetLinkCost(from, to, walker), 100.0f);
    grid->SetCellFlag(2, 0, sbCELL_FIRE_ZONE_1, nullptr); // one of the three cells of sector 3 burns
    // The extra share is 8 / 4 / 3, about 0.67, where 3 is the number of cells in sector 3, so the
    // link's cost rises from 100 to about 166.7. One burning cell thus weighs less in a larger
    // sector.
    EXPECT_FLOAT_EQ(Routes().GetLinkCost(from, to, walker), 100.0f * (1.0f + 8.0f / 4.0f / 3.0f));
}

namespace
{
// A hand-made graph for the search alone: nodes on a line, linked in order.
struct Line
{
    // The graph owns its nodes while links and searches hold bare pointers, so a Line has to be
    // declared before the search that uses it and outlive it.
    std::vector<std::unique_ptr<spPathNode>> nodes;
    explicit Line(int32_t n)
    {
        for (int32_t i = 0; i < n; ++i)
        {
            nodes.push_back(std::make_unique<spPathNode>());
            nodes.back()->position.x = float(i) * 100.0f;
        }
        for (int32_t i = 0; i + 1 < n; ++i)
        {
            // AddLink adds one direction only, so each neighbour pair needs two calls.
            nodes[size_t(i)]->AddLink(nodes[size_t(i) + 1].get(), 0, false);
            nodes[size_t(i) + 1]->AddLink(nodes[size_t(i)].get(), 0, false);
        }
    }
};
} // namespace

TEST_F(spRouteTest, TheSearchEndsByItsState)
{
    BuildLevel({"1"});
    StartManager();
    spCoPath* walker = MakeWalker();
    // The search asks this user data for costs and strap rights. The nodes it walks need not
    // belong to the route calculator's graph.
    spRouteSearchUser user{&Routes(), walker};
    {
        Line line(2);
        AStar<spPathNode*> search(5000, &user);
        search.Start(line.nodes[0].get(), line.nodes[1].get());
        // The first step expands the start and queues the goal; the goal counts as found only when
        // the second step takes it from the queue.
        EXPECT_EQ(search.Step(), AStar<spPathNode*>::SEARCHING);
        EXPECT_EQ(search.Step(), AStar<spPathNode*>::FOUND) << "two steps for one link";
        kxVector<spPathNode*> solution;
        search.GetSolution(solution);
        EXPECT_EQ(solution.size(), 2u);
    }
    {
        Line line(3);
        // The start and goal use up the budget of 2, so the middle node cannot be created when the
        // start is expanded.
        AStar<spPathNode*> search(2, &user);
        search.Start(line.nodes[0].get(), line.nodes[2].get());
        EXPECT_EQ(search.Step(), AStar<spPathNode*>::OUT_OF_NODES) << "a budget of start and goal only";
    }
    {
        Line line(3);
        line.nodes[1]->kind = spSTRAP_GRAPNEL; // the only way passes a strap the walker may not use
        AStar<spPathNode*> search(100, &user);
        search.Start(line.nodes[0].get(), line.nodes[2].get());
        // Step does all the work, so the body stays empty. The loop ends because the search leaves
        // SEARCHING once no open node remains.
        while (search.Step() == AStar<spPathNode*>::SEARCHING)
        {
        }
        EXPECT_EQ(search.GetState(), AStar<spPathNode*>::FAILED);
    }
}

#include "SIMU/SimuBase/sbCoEntityPosition.h"
#include "WORLD/WorldBase/wbU32Property.h"

// Compares the same request without and with a door in the doorway. Portals are placed by hand,
// since automatic ones would join the doorway to room 2 and hide the difference.
TEST_F(spRouteTest, AWalkerInADoorwayLeavesOnItsSideOfTheDoor)
{
    // Room 2 (joined to room 4 by one portal) above a doorway cell of sector 3 that has no portal.
    BuildLevel({"2224",
                ".3.."}, false);
    AddPortal(2, 0, 3, 0);
    MarkValid();
    StartManager();
    spCoPath* walker = MakeWalker();
    const mmPnt3<float> goal = spCentre(3, 0);
    // The point lies in cell (1, 1), 10 short of its centre line at y = 150, and so on the side of
    // room 2.
    walker->SetRequest(spPose(150.0f, 140.0f), goal, 0.0f);
    manager->RequestPath(walker);
    EXPECT_EQ(walker->GetPathState(), spPATH_FAILED) << "no door: the doorway is a room of its own";

    // A door item (type 1) stands in the doorway, facing along y.
    auto door = std::make_unique<weEntity>();
    door->SetType(sbENTITY_ITEM);
    door->SetGroup(2);
    ASSERT_TRUE(door->AssignUID("door"));
    wbU32Property* type = door->GetPropertySet()->DeclareU32("ITEM", "Type", nullptr, 0x10, "");
    kxString one("1");
    ASSERT_TRUE(type && type->FromString(&one));
    auto position = std::make_unique<sbCoEntityPosition>();
    position->Init(door.get(), door->GetPropertySet(), weCOMP_SB_ENTITY_POSITION);
    sbSPosition pose = spPose(150.0f, 150.0f);
    // Heading and rotation are changed together, as spPose sets them, so that the pose stays
    // consistent.
    pose.heading = pose.rotation.z = 0.0f;
    position->Place(pose);
    door->AddComponent(position.get());
    // The flag carries the door entity, which ties the doorway cell to the item standing in it.
    grid->SetCellFlag(1, 1, sbCELL_OPENING, door.get());

    walker->SetRequest(spPose(150.0f, 140.0f), goal, 0.0f);
    manager->RequestPath(walker);
    ASSERT_EQ(walker->GetPathState(), spPATH_LIVE);
    EXPECT_EQ(walker->GetDataPath()->route.size(), 3u) << "S, the portal of room 2, G";
    // The walker's way out hangs on links added to the portal node for this request alone. Left
    // behind, they would offer later routes a way through this walker's start.
    EXPECT_TRUE(Routes().GetSectorNodes(0, 2)->front()->temporaryLinks.empty()) << "the request took its links back";
    manager->StopPath(walker);
    // The flag goes while the door still exists. The door and its position then move into the
    // fixture, whose TearDown destroys components before entities.
    grid->UnsetCellFlag(1, 1, sbCELL_OPENING, door.get());
    components.push_back(std::move(position));
    entities.push_back(std::move(door));
}

TEST_F(spRouteTest, ACheaperWayToAnExpandedNodeReopensIt)
{
    BuildLevel({"1"});
    StartManager();
    spCoPath* walker = MakeWalker(sbENTITY_FIREMAN, {{"PATH", "STRAP_TELEPORT", "0.01"}});
    walker->SetStrapMask(spSTRAP_TELEPORT);
    spRouteSearchUser user{&Routes(), walker};
    // S to C directly costs 500; through the teleport T it costs 3 + 8, but T looks far from G, so C
    // is expanded first. G lies behind C, beyond E.
    auto node = [](float x, float y, uint8_t kind) {
        auto n = std::make_unique<spPathNode>();
        n->position.x = x;
        n->position.y = y;
        n->kind = kind;
        return n;
    };
    // C is expanded first, as it promises 500 + 500 = 1000, while T still has at least 1000 to go
    // on top of its 3. E lies far off the line, so that G is not reached through C at 1000 before
    // T gets its turn.
    auto S = node(0, 0, spSTRAP_TELEPORT), T = node(0, 300, spSTRAP_TELEPORT), C = node(500, 0, 0),
         E = node(500, 1000, 0), G = node(1000, 0, 0);
    // The links run one way only, so a step back towards S cannot add to the step count.
    S->AddLink(C.get(), 0, false);
    S->AddLink(T.get(), 1, false);
    T->AddLink(C.get(), 1, false);
    C->AddLink(E.get(), 0, false);
    E->AddLink(G.get(), 0, false);
    AStar<spPathNode*> search(100, &user);
    search.Start(S.get(), G.get());
    while (search.Step() == AStar<spPathNode*>::SEARCHING)
    {
    }
    ASSERT_EQ(search.GetState(), AStar<spPathNode*>::FOUND);
    kxVector<spPathNode*> solution;
    search.GetSolution(solution);
    EXPECT_EQ(solution, kxVector<spPathNode*>({S.get(), T.get(), C.get(), E.get(), G.get()}));
    // The order is S, C, T, C again at its lower cost, E and G. If C stayed closed after its first
    // expansion, the route would keep the direct link of 500.
    EXPECT_EQ(search.GetStepCount(), 6u) << "C expanded twice";
}
