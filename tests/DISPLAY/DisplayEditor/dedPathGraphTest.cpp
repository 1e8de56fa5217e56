// The route graph layers of the path display over the sector route search of a small level: every
// link raised by 30 and each node's lines to its neighbours by its strap kind; the links alone on
// the people's layer only; nothing while both switches are off; the moving entities' ground boxes;
// the smoothed tracks and the vehicles' trails; the recorded cell searches; the direction list; the
// display's own grid node.
#include "DISPLAY/DisplayEditor/dedPathDisplay.h"
#include "DISPLAY/DisplayEditor/dedVertexBatch.h"
#include "SIMU/SimuPath/spAStarRecord.h"
#include "SIMU/SimuPath/spCoPath.h"
#include "SIMU/SimuPath/spDataPath.h"
#include "SIMU/SimuPath/spGraphStrap.h"
#include "SIMU/SimuPath/spManoeuvre.h"
#include "SIMU/SimuPath/spPathNode.h"
#include "SIMU/SimuPath/spSectorRouteCalculator.h"
#include "tests/DISPLAY/DisplayEditor/dedDrawRecorder.h"
#include "tests/SIMU/SimuPath/spPathTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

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
namespace
{
uint32_t Word(const mgColor& c)
{
    uint32_t word;
    std::memcpy(&word, &c, sizeof word);
    return word;
}

// Arrow triangles kept by the batch: base colour, tip colour and tip of each.
struct Arrow
{
    uint32_t base, tip;
    mmPnt3<float> from, to; // the base's middle and the tip
};
std::vector<Arrow> Arrows(dedVertexBatch& batch)
{
    std::vector<Arrow> out;
    const auto& c = batch.GetKeptColours();
    const auto& p = batch.GetKeptPositions();
    for (size_t i = 0; i + 2 < c.size(); i += 3)
        out.push_back({c[i], c[i + 2], (p[i] + p[i + 1]) * 0.5f, p[i + 2]});
    return out;
}
uint32_t Flushed(dedVertexBatch& batch)
{
    uint32_t n = 0;
    for (uint32_t v : batch.GetFlushes())
        n += v;
    return n;
}
} // namespace

// A smoothed track is sampled every 5 cm; a vehicle's is drawn again with samples every 50 cm, all
// yellow, a 100 cm heading tick in place of the join whenever the frame's triangle count is a multiple
// of 5. A walker's track (the same manoeuvre) gets the fine samples only.
TEST_F(dedPathGraphTest, TheSmoothedTrackIsSampledEveryFiveCentimetresAndAVehiclesAgainEveryFifty)
{
    BuildLevel(20, 6, [](int32_t, int32_t) { return 1; });
    StartManager();
    sbSPosition pose;
    pose.x = pose.position.x = 250.0f;
    pose.y = pose.position.y = 250.0f;
    spManoeuvre manoeuvre;
    ASSERT_TRUE(spManoeuvre::Construct(manoeuvre, 600.0f, mmPnt3<float>(250, 250, 0), 0.0f, mmPnt3<float>(1250, 250, 0),
                                       0.0f, 0.0f, false, true, true, false, true));
    const uint32_t fine = uint32_t(std::floor((manoeuvre.Length() - 5.0f) / 5.0f + 1e-3f));
    const uint32_t coarse = uint32_t(std::floor((manoeuvre.Length() - 50.0f) / 50.0f + 1e-3f));
    ASSERT_GT(coarse, 5u);
    for (const bool vehicle : {true, false})
    {
        SCOPED_TRACE(vehicle ? "vehicle" : "walker");
        spCoPath* path = vehicle ? MakeTruck(3, 2, pose) : MakeWalker();
        ASSERT_NE(path, nullptr);
        path->GetTrail().clear();
        path->GetManoeuvres().push_back(manoeuvre);

        dedPathDisplay::Switches switches;
        dedPathDisplay display(grid.get(), manager.get(), &switches);
        display.GetArrowBatch().SetKeep(true);
        display.Draw();
        EXPECT_TRUE(display.GetArrowBatch().GetFlushes().empty());
        switches.ShowPaths = true;
        display.Draw();
        EXPECT_EQ(Flushed(display.GetArrowBatch()), 3u * (fine + (vehicle ? coarse : 0u)))
            << manoeuvre.Length() << " cm of track";
        const std::vector<Arrow> arrows = Arrows(display.GetArrowBatch());
        ASSERT_EQ(arrows.size(), fine + (vehicle ? coarse : 0u));
        // The coarse pass follows the fine one: triangle n of the frame is a tick when n % 5 == 0.
        for (size_t n = fine; n < arrows.size(); ++n)
        {
            SCOPED_TRACE(n);
            EXPECT_EQ(arrows[n].base, Word(mgColor(200, 200, 0, 150)));
            EXPECT_EQ(arrows[n].tip, Word(mgColor(200, 200, 0, 150)));
            const spVehiclePose at = manoeuvre.PoseAt(50.0f * float(n - fine) / manoeuvre.Length());
            EXPECT_NEAR(arrows[n].from.x, at.point.x, 1e-2f);
            const float reach = n % 5 == 0 ? 100.0f : 50.0f; // a tick along the heading, else the next sample
            EXPECT_NEAR(std::hypot(arrows[n].to.x - arrows[n].from.x, arrows[n].to.y - arrows[n].from.y), reach, 0.5f);
        }
        path->GetManoeuvres().clear();
        TearDown();
        SetUp();
        BuildLevel(20, 6, [](int32_t, int32_t) { return 1; });
        StartManager();
    }
}


// The search switch reaches the path manager's recording a frame later, with nothing drawn in that
// frame; then each walker's complete record is one chain of arrows over its kept iterations, every
// iteration in colours stepped on from the last, blocked neighbours red, and a small mark on each
// cell found. Switched off, the recording stops a frame later and nothing more is drawn.
TEST_F(dedPathGraphTest, TheRecordedSearchIsDrawnAsOneChainPerWalker)
{
    BuildLevel({"11111111",
                "111.1111",
                "111.1111",
                "11111111"});
    StartManager();
    spCoPath* walker = MakeWalker();
    dedPathDisplay::Switches switches;
    dedPathDisplay display(grid.get(), manager.get(), &switches);
    display.GetArrowBatch().SetKeep(true);
    display.GetMarkerBatch().SetKeep(true);
    display.Draw();
    EXPECT_FALSE(manager->IsAStarRecording()) << "every switch off";
    EXPECT_TRUE(display.GetArrowBatch().GetKeptPositions().empty());

    switches.ShowAStar = true;
    display.Draw();
    EXPECT_TRUE(manager->IsAStarRecording());
    EXPECT_TRUE(display.GetArrowBatch().GetKeptPositions().empty()) << "nothing in the frame that switches";

    Request(walker, 0, 1, spCentre(7, 1));
    ASSERT_EQ(walker->GetPathState(), spPATH_LIVE);
    for (int i = 0; i < 3 && !walker->GetAStarRecord(); ++i)
    {
        const cglSFrameInfo step = Step();
        manager->Update(&step);
    }
    const spAStarRecord* record = walker->GetAStarRecord();
    ASSERT_NE(record, nullptr);
    ASSERT_TRUE(record->IsComplete());
    ASSERT_GT(record->GetIterationCount(), 1u);

    display.Draw();
    size_t cells = 0;
    for (uint32_t i = 0; i < record->GetIterationCount(); ++i)
        cells += record->GetIteration(i).size();
    const std::vector<Arrow> arrows = Arrows(display.GetArrowBatch());
    ASSERT_EQ(arrows.size(), cells);
    EXPECT_EQ(Flushed(display.GetArrowBatch()), 3u * cells);
    EXPECT_FLOAT_EQ(arrows[0].from.x, 10.0f) << "the chain starts at (10, 10)";
    EXPECT_FLOAT_EQ(arrows[0].from.y, 10.0f);
    // Iteration colours: base (0, 200, 0) then red + 1, green - 67, blue - 121; tip (0, 0, 200) then
    // red + 1, green - 37, blue + 109; every byte wrapping.
    size_t at = 0;
    uint8_t base[3] = {0, 200, 0}, tip[3] = {0, 0, 200};
    const uint32_t red = Word(mgColor(200, 0, 0, 150));
    bool sawBlocked = false;
    for (uint32_t i = 0; i < record->GetIterationCount(); ++i)
    {
        SCOPED_TRACE(testing::Message() << "iteration " << i);
        for (const spAStarRecordCell& cell : record->GetIteration(i))
        {
            const Arrow& a = arrows[at++];
            EXPECT_FLOAT_EQ(a.to.x, 100.0f * float(cell.x) + 50.0f);
            EXPECT_FLOAT_EQ(a.to.y, 100.0f * float(cell.y) + 50.0f);
            if (cell.value == spAStarRecord::BLOCKED)
            {
                sawBlocked = true;
                EXPECT_EQ(a.base, red);
                EXPECT_EQ(a.tip, red);
            }
            else
            {
                EXPECT_EQ(a.base, Word(mgColor(base[0], base[1], base[2], 150)));
                EXPECT_EQ(a.tip, Word(mgColor(tip[0], tip[1], tip[2], 150)));
            }
        }
        base[0] = uint8_t(base[0] + 1), base[1] = uint8_t(base[1] - 67), base[2] = uint8_t(base[2] - 121);
        tip[0] = uint8_t(tip[0] + 1), tip[1] = uint8_t(tip[1] - 37), tip[2] = uint8_t(tip[2] + 109);
    }
    EXPECT_TRUE(sawBlocked) << "the column without a sector, and the grid's edge, are blocked";
    // One mark one unit across, 240 up, on each cell found.
    const auto& marks = display.GetMarkerBatch().GetKeptPositions();
    ASSERT_EQ(marks.size(), 6u * record->GetResult().size());
    for (size_t i = 0; i < record->GetResult().size(); ++i)
    {
        EXPECT_FLOAT_EQ(marks[6 * i].x, 100.0f * float(record->GetResult()[i].x) + 50.0f - 0.5f);
        EXPECT_FLOAT_EQ(marks[6 * i + 1].x - marks[6 * i].x, 1.0f);
        EXPECT_FLOAT_EQ(marks[6 * i].z, 240.0f);
        EXPECT_EQ(display.GetMarkerBatch().GetKeptColours()[6 * i], red);
    }

    switches.ShowAStar = false;
    for (int frame = 0; frame < 2; ++frame)
    {
        display.GetArrowBatch().ClearKept();
        display.GetMarkerBatch().ClearKept();
        display.Draw();
        EXPECT_FALSE(manager->IsAStarRecording());
        EXPECT_TRUE(display.GetArrowBatch().GetKeptPositions().empty());
        EXPECT_TRUE(display.GetMarkerBatch().GetKeptPositions().empty());
    }
}

// Each record of the direction list: an arrow from its cell's centre 100 along direction x 45
// degrees, white at the base, red at the tip for kind 1 and blue for any other; nothing without a
// list or with the switch off.
TEST_F(dedPathGraphTest, TheDirectionListIsDrawnAsArrowsFromTheCellCentres)
{
    BuildLevel(8, 8, [](int32_t, int32_t) { return 1; });
    StartManager();
    dedPathDisplay::Switches switches;
    dedPathDisplay display(grid.get(), manager.get(), &switches);
    display.GetArrowBatch().SetKeep(true);
    switches.ShowDirections = true;
    display.Draw();
    EXPECT_TRUE(display.GetArrowBatch().GetKeptPositions().empty()) << "no list";

    const kxVector<dedPathDisplay::CellDirection> list = {{2, 3, 0, 1}, {4, 4, 2, 0}, {5, 1, 5, 3}, {1, 6, 7, 1}};
    display.SetDirectionList(&list);
    switches.ShowDirections = false;
    display.Draw();
    EXPECT_TRUE(display.GetArrowBatch().GetKeptPositions().empty()) << "switch off";
    switches.ShowDirections = true;
    display.Draw();
    const std::vector<Arrow> arrows = Arrows(display.GetArrowBatch());
    ASSERT_EQ(arrows.size(), list.size());
    for (size_t i = 0; i < list.size(); ++i)
    {
        const dedPathDisplay::CellDirection& d = list[i];
        SCOPED_TRACE(testing::Message() << "direction " << d.direction << " kind " << d.kind);
        const float angle = float(d.direction) * 3.14159265f / 4.0f;
        EXPECT_NEAR(arrows[i].from.x, 100.0f * float(d.x) + 50.0f, 1e-3f);
        EXPECT_NEAR(arrows[i].from.y, 100.0f * float(d.y) + 50.0f, 1e-3f);
        EXPECT_NEAR(arrows[i].to.x, 100.0f * float(d.x) + 50.0f + 100.0f * std::cos(angle), 1e-2f);
        EXPECT_NEAR(arrows[i].to.y, 100.0f * float(d.y) + 50.0f + 100.0f * std::sin(angle), 1e-2f);
        EXPECT_EQ(arrows[i].base, Word(mgColor(255, 255, 255, 255)));
        EXPECT_EQ(arrows[i].tip, Word(d.kind == 1 ? mgColor(255, 0, 0, 255) : mgColor(0, 0, 255, 255)));
    }
}

// With the paths shown, a vehicle's trail of past poses comes first: one arrow from each pose 50
// along its heading, black to green.
TEST_F(dedPathGraphTest, AVehiclesTrailIsDrawnAsHeadingArrows)
{
    BuildLevel(20, 6, [](int32_t, int32_t) { return 1; });
    StartManager();
    spCoPath* truck = MakeTruck(3, 2, spPose(250.0f, 250.0f));
    ASSERT_NE(truck, nullptr);
    truck->GetTrail().clear();
    ASSERT_TRUE(truck->AddTrail(450.0f, 250.0f, 0.0f));
    ASSERT_TRUE(truck->AddTrail(650.0f, 350.0f, 3.14159265f / 2.0f));
    dedPathDisplay::Switches switches;
    dedPathDisplay display(grid.get(), manager.get(), &switches);
    display.GetArrowBatch().SetKeep(true);
    display.Draw();
    EXPECT_TRUE(display.GetArrowBatch().GetKeptPositions().empty());
    switches.ShowPaths = true;
    display.Draw();
    std::vector<Arrow> arrows = Arrows(display.GetArrowBatch());
    ASSERT_EQ(arrows.size(), truck->GetTrail().size());
    for (size_t i = 0; i < arrows.size(); ++i)
    {
        const spCoPath::TrailEntry& pose = truck->GetTrail()[i];
        EXPECT_NEAR(arrows[i].from.x, pose.x, 1e-3f);
        EXPECT_NEAR(arrows[i].from.y, pose.y, 1e-3f);
        EXPECT_NEAR(arrows[i].to.x, pose.x + 50.0f * std::cos(pose.heading), 1e-3f);
        EXPECT_NEAR(arrows[i].to.y, pose.y + 50.0f * std::sin(pose.heading), 1e-3f);
        EXPECT_EQ(arrows[i].base, Word(mgColor(0, 0, 0, 150)));
        EXPECT_EQ(arrows[i].tip, Word(mgColor(0, 200, 0, 150)));
    }
}

// The display's own grid node is drawn, in draw mode 2, only while its switch is on.
TEST_F(dedPathGraphTest, TheGraphNodeIsDrawnWhileItsSwitchIsOn)
{
    BuildLevel(6, 6, [](int32_t, int32_t) { return 1; });
    StartManager();
    grid->GetCell(2, 3)->height = 40.0f;
    dedPathDisplay::Switches switches;
    dedPathDisplay display(grid.get(), manager.get(), &switches);
    ASSERT_NE(display.GetGraphNode().AddCell(2, 3, 3, 4, 0xFF00FF00u), nullptr);
    display.Draw();
    EXPECT_TRUE(draw.calls.empty());
    EXPECT_EQ(display.GetDrawMode(), 0);
    switches.ShowGraphNode = true;
    display.Draw();
    EXPECT_EQ(display.GetDrawMode(), 2);
    const auto triangles = draw.Of("triangles");
    ASSERT_EQ(triangles.size(), 1u);
    ASSERT_EQ(triangles[0].points.size(), 6u);
    EXPECT_EQ(triangles[0].colour, mgColor(0, 255, 0, 255));
    for (const mmPnt3<float>& p : triangles[0].points)
    {
        EXPECT_FLOAT_EQ(p.z, 42.0f) << "2 over its cell's ground";
        EXPECT_TRUE(p.x == 200.0f || p.x == 300.0f);
        EXPECT_TRUE(p.y == 300.0f || p.y == 400.0f);
    }
}

// A walker's current path starts with a green arrow from its start position to its path position,
// both raised by 8, then a black one from there to the cell it heads for.
TEST_F(dedPathGraphTest, ACurrentPathStartsGreenFromTheStartPositionThenBlackToItsCell)
{
    BuildLevel(12, 6, [](int32_t, int32_t) { return 1; });
    StartManager();
    spCoPath* walker = MakeWalker();
    ASSERT_NE(walker, nullptr);
    Request(walker, 1, 2, spCentre(9, 2));
    for (int i = 0; i < 50 && (!walker->GetDataPath() || walker->GetDataPath()->leg.empty()); ++i)
    {
        const cglSFrameInfo step = Step();
        manager->Update(&step);
    }
    const spDataPath* data = walker->GetDataPath();
    ASSERT_TRUE(data && !data->leg.empty());
    walker->SetStartPosition(mmPnt3<float>(120.0f, 230.0f, 4.0f));

    dedPathDisplay::Switches switches;
    dedPathDisplay display(grid.get(), manager.get(), &switches);
    display.GetArrowBatch().SetKeep(true);
    switches.ShowPaths = true;
    display.Draw();
    const std::vector<Arrow> arrows = Arrows(display.GetArrowBatch());
    ASSERT_GE(arrows.size(), 2u);
    EXPECT_EQ(arrows[0].base, Word(mgColor(64, 255, 0, 200)));
    EXPECT_EQ(arrows[0].tip, Word(mgColor(0, 255, 0, 200)));
    EXPECT_NEAR(arrows[0].from.x, 120.0f, 1e-3f);
    EXPECT_NEAR(arrows[0].from.y, 230.0f, 1e-3f);
    EXPECT_NEAR(arrows[0].from.z, 12.0f, 1e-3f);
    const mmPnt3<float> at = walker->GetPosition();
    EXPECT_NEAR(arrows[0].to.x, at.x, 1e-3f);
    EXPECT_NEAR(arrows[0].to.y, at.y, 1e-3f);
    EXPECT_NEAR(arrows[0].to.z, at.z + 8.0f, 1e-3f);
    EXPECT_EQ(arrows[1].base, Word(mgColor(0, 0, 0, 200)));
    EXPECT_EQ(arrows[1].tip, Word(mgColor(0, 0, 0, 200)));
    EXPECT_NEAR(arrows[1].from.x, at.x, 1e-3f);
    EXPECT_NEAR(arrows[1].from.y, at.y, 1e-3f);
}
