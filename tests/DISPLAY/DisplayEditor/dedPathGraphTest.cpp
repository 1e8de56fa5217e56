// The route graph layers of the path display over the sector route search of a small level: every
// link raised by 30 and each node's lines to its neighbours by its strap kind; the links alone on
// the people's layer only; nothing while both switches are off; the moving entities' ground boxes;
// the smoothed tracks.
#include "DISPLAY/DisplayEditor/dedPathDisplay.h"
#include "DISPLAY/DisplayEditor/dedVertexBatch.h"
#include "SIMU/SimuPath/spCoPath.h"
#include "SIMU/SimuPath/spGraphStrap.h"
#include "SIMU/SimuPath/spManoeuvre.h"
#include "SIMU/SimuPath/spPathNode.h"
#include "SIMU/SimuPath/spSectorRouteCalculator.h"
#include "tests/DISPLAY/DisplayEditor/dedDrawRecorder.h"
#include "tests/SIMU/SimuPath/spPathTestSupport.h"

#include <gtest/gtest.h>

namespace
{
class dedPathGraphTest : public spPathFixture
{
protected:
    // Lines of the colour, as (from, to) pairs.
    std::vector<std::pair<mmPnt3<float>, mmPnt3<float>>> Lines(const mgColor& colour) const
    {
        std::vector<std::pair<mmPnt3<float>, mmPnt3<float>>> out;
        for (const dedDrawCall& call : draw.Of("line"))
            if (call.colour == colour)
                out.push_back({call.points[0], call.points[1]});
        return out;
    }
    dedDrawRecorder draw;
};

size_t LinkCount(const kxVector<const spPathNode*>& nodes)
{
    size_t n = 0;
    for (const spPathNode* node : nodes)
        n += node->links.size();
    return n;
}
} // namespace

TEST_F(dedPathGraphTest, TheGraphIsDrawnAsRaisedLinksAndKindColouredNeighbourLines)
{
    // Three sectors in a row: two portals, each a node linked to the other node of its sectors.
    BuildLevel({"1.2.3",
                "11223"});
    StartManager();
    spSectorRouteCalculator& routes = manager->GetSectorRouteCalculator();
    ASSERT_TRUE(routes.HasGraph());
    const uint32_t strap = routes.AddStrap(0, 0, 4, 0, 77, spSTRAP_STATIC_LADDER);
    ASSERT_NE(strap, 0u);
    kxVector<const spPathNode*> nodes;
    for (const spPathNode* node : routes.GetLayerNodes(0))
        nodes.push_back(node);
    nodes.push_back(routes.GetStrap(strap)->nodeA);
    nodes.push_back(routes.GetStrap(strap)->nodeB);
    const size_t links = LinkCount(nodes);
    ASSERT_GT(links, 0u);

    dedPathDisplay::Switches switches;
    dedPathDisplay display(grid.get(), manager.get(), &switches);
    display.Draw();
    EXPECT_TRUE(draw.calls.empty()) << "every switch off";

    switches.ShowPathGraph = true;
    display.Draw();
    const auto raised = Lines(mgColor(50, 255, 255, 255));
    ASSERT_EQ(raised.size(), links);
    for (const auto& [from, to] : raised)
    {
        bool found = false;
        for (const spPathNode* node : nodes)
            for (const spPathLink* link : node->links)
                found = found || ((from - node->position - mmPnt3<float>(0, 0, 30)).Length() < 1e-3f &&
                                  (to - link->target->position - mmPnt3<float>(0, 0, 30)).Length() < 1e-3f);
        EXPECT_TRUE(found) << "a link between two nodes, 30 above them";
    }
    // The ladder's two ends (kind 1) green, the portal nodes (kind 0) blue, none red.
    const size_t ladderLinks = routes.GetStrap(strap)->nodeA->links.size() + routes.GetStrap(strap)->nodeB->links.size();
    EXPECT_EQ(Lines(mgColor(0, 200, 0, 150)).size(), ladderLinks);
    EXPECT_EQ(Lines(mgColor(0, 0, 200, 150)).size(), links - ladderLinks);
    EXPECT_TRUE(Lines(mgColor(255, 0, 0, 150)).empty());

    // The links alone: the people's layer only, unraised.
    switches.ShowPathGraph = false;
    switches.ShowPathGraphLinks = true;
    draw.calls.clear();
    display.Draw();
    EXPECT_EQ(Lines(mgColor(0, 255, 255, 255)).size(), links);
    switches.UseVehicleLayer = true;
    draw.calls.clear();
    display.Draw();
    EXPECT_TRUE(draw.calls.empty()) << "the vehicles' layer shows no link list";
}

// The moving entities' ground boxes: two trucks side by side overlap and are red, a third far away is
// white; each stands at its cell's ground height.
TEST_F(dedPathGraphTest, ActorBoxesAreRedWhereTheyOverlapAndStandOnTheirCellsGround)
{
    BuildLevel(12, 6, [](int32_t, int32_t) { return 1; });
    StartManager();
    grid->GetCell(9, 2)->height = 35.0f;
    const mmAABB model(-150, -80, 0, 150, 80, 120);
    const auto pose = [](float x, float y) {
        sbSPosition p;
        p.x = x, p.y = y;
        p.position = mmPnt3<float>(x, y, 0.0f);
        return p;
    };
    ASSERT_NE(MakeTruck(3, 2, pose(250, 250), &model), nullptr);
    ASSERT_NE(MakeTruck(3, 2, pose(350, 280), &model), nullptr);
    ASSERT_NE(MakeTruck(3, 2, pose(950, 250), &model), nullptr);

    dedPathDisplay::Switches switches;
    switches.ShowActorBoxes = true;
    dedPathDisplay display(grid.get(), manager.get(), &switches);
    display.Draw();
    const std::vector<dedDrawCall> boxes = draw.Of("box");
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_EQ(boxes[0].colour, mgColor(255, 0, 0, 255));
    EXPECT_EQ(boxes[1].colour, mgColor(255, 0, 0, 255));
    EXPECT_EQ(boxes[2].colour, mgColor(255, 255, 255, 255));
    mmPnt3<float> at;
    boxes[2].world.GetTranslation(at);
    EXPECT_FLOAT_EQ(at.x, 950.0f);
    EXPECT_FLOAT_EQ(at.z, 35.0f) << "on its cell's ground";
}

// A truck's smoothed track: one lifted arrow per 5 cm sample up to 5 cm before the end (ticks in
// place of every 50th), all flushed with the path layer; nothing without ShowPaths.
TEST_F(dedPathGraphTest, TheSmoothedTrackIsSampledEveryFiveCentimetres)
{
    BuildLevel(20, 6, [](int32_t, int32_t) { return 1; });
    StartManager();
    sbSPosition pose;
    pose.x = pose.position.x = 250.0f;
    pose.y = pose.position.y = 250.0f;
    spCoPath* truck = MakeTruck(3, 2, pose);
    ASSERT_NE(truck, nullptr);
    spManoeuvre manoeuvre;
    ASSERT_TRUE(spManoeuvre::Construct(manoeuvre, 600.0f, mmPnt3<float>(250, 250, 0), 0.0f, mmPnt3<float>(1250, 250, 0),
                                       0.0f, 0.0f, false, true, true, false, true));
    truck->GetManoeuvres().push_back(manoeuvre);
    const uint32_t samples = uint32_t(std::floor((manoeuvre.Length() - 5.0f) / 5.0f + 1e-3f));

    dedPathDisplay::Switches switches;
    dedPathDisplay display(grid.get(), manager.get(), &switches);
    display.Draw();
    EXPECT_TRUE(display.GetArrowBatch().GetFlushes().empty());
    switches.ShowPaths = true;
    display.Draw();
    uint32_t vertices = 0;
    for (uint32_t n : display.GetArrowBatch().GetFlushes())
        vertices += n;
    EXPECT_EQ(vertices, 3u * samples) << manoeuvre.Length() << " cm of track";
    truck->GetManoeuvres().clear();
}
