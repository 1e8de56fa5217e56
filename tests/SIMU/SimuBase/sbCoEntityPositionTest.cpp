/*
 * Checks how sbCoEntityPosition turns a pose, a rectangle and an occupation type into footprint
 * cells, and how it paints them into an sbGridManager and erases them again. The usual path is
 * Unit to configure an entity, AddToGrid to paint, Move or a mode change to repaint, and
 * RemoveFromGrid to erase, with Flags, Holders and Recorded reading the grid after each step.
 * Footprints are offsets from the entity's cell, while the grid is addressed by absolute cells of
 * 100 units. Further tests cover linked entities, release, picking-based occupation and the
 * serialized block. All of them share the fixture's 20 x 20 grid, so a test that goes through
 * several cases takes each entity out before the next one.
 */
#include "GRAPHIC/GraphicElement/geQuadTreeNode.h"
#include "KXLIB/Core/kxStreamBin.h"
#include "SIMU/SimuBase/sbCellProperties.h"
#include "SIMU/SimuBase/sbGridManager.h"
#include "SIMU/SimuBase/sbSimuEvents.h"
#include "WORLD/WorldBase/wpProperty.h"
#include "sbSpatialTestSupport.h"
#include "tests/support/tsScenePicking.h"

#include <algorithm>
#include <cstring>
#include <set>
#include <utility>
#include <vector>

namespace
{
constexpr float kPi = 3.14159265358979f;
using CellSet = std::set<std::pair<int32_t, int32_t>>;

// Reduces a footprint to its offsets and leaves out the flags. The set sorts them and merges equal
// ones, so comparisons say nothing about the footprint's own order.
CellSet Cells(const sbFootprint& footprint)
{
    CellSet cells;
    for (const sbFootprintCell& c : footprint)
        cells.insert({c.dx, c.dy});
    return cells;
}

class sbCoEntityPositionTest : public sbSpatialFixture
{
protected:
    void SetUp() override
    {
        sbSpatialFixture::SetUp();
        ASSERT_TRUE(grid.Init(20, 20));
        // Grid observers are plain functions, so they reach the running test through this pointer.
        s_self = this;
        types.clear();
    }
    void TearDown() override
    {
        // Called after every test, including those that didn't create the events.
        sbSimuEvents::s_Destroy();
        sbSpatialFixture::TearDown();
    }

    // An entity position in the grid (not added yet) with a rectangle.
    sbCoEntityPosition* Unit(const sbSPosition& pose, uint16_t sx, uint16_t sy, uint32_t type = 1,
                             weEntity** out = nullptr, uint16_t entityType = sbENTITY_FIREMAN)
    {
        // The grid, size and type are set before the caller adds the entity, so the first painting
        // already uses them.
        sbCoEntityPosition* p = MakePositioned(entityType, pose, out);
        p->SetGrid(&grid);
        p->SetRectSize(sx, sy);
        p->SetOccupationType(type);
        return p;
    }
    uint16_t Flags(int32_t x, int32_t y) { return grid.GetCell(x, y)->flags; }
    // A cell without a record counts as zero holders. The count tells apart what the flag alone
    // can't: one entity or several holding the same flag.
    uint32_t Holders(int32_t x, int32_t y, uint16_t flag)
    {
        const sbCellProperties* p = grid.GetCellProperties(x, y);
        return p ? p->GetHolderCount(flag) : 0;
    }
    // Every cell that holds a record.
    CellSet Recorded()
    {
        // Looks for cells that list an entity, not merely for records, because the grid keeps
        // records of its own along the border.
        CellSet cells;
        for (int32_t x = 0; x < 20; ++x)
            for (int32_t y = 0; y < 20; ++y)
                if (grid.GetCellProperties(x, y) && !grid.GetCellProperties(x, y)->GetEntities().empty())
                    cells.insert({x, y});
        return cells;
    }

    static void OnAdd(const sbSGridEntity& r, void*) { s_self->types.push_back({"add", r.occupationType}); }
    static void OnRemove(const sbSGridEntity& r, void*) { s_self->types.push_back({"remove", r.occupationType}); }

    sbGridManager grid;
    std::vector<std::pair<std::string, uint32_t>> types;
    static inline sbCoEntityPositionTest* s_self = nullptr;
};
} // namespace

TEST_F(sbCoEntityPositionTest, HeadingsTurnIntoGridOrientationsByQuarterTurns)
{
    // Each orientation covers a quarter turn centred on a multiple of pi/2. So 1.0 lies between
    // 0.785 and 2.356 and gives 1, while 6.0 is beyond 5.498 and wraps to 0. Negative and larger
    // headings are reduced to one turn first: -1.6 becomes 4.683 and gives 3.
    const struct
    {
        float heading;
        uint32_t orientation;
    } cases[] = {{0.3f, 0}, {6.0f, 0}, {1.0f, 1}, {3.0f, 2}, {4.5f, 3}, {-0.3f, 0}, {-1.6f, 3}, {2 * kPi + 1.0f, 1}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.heading);
        EXPECT_EQ(sbCoEntityPosition::s_HeadingToOrientation(c.heading), c.orientation);
    }
}

TEST_F(sbCoEntityPositionTest, RectangularFootprintsTurnWithTheHeading)
{
    // An even size reaches one cell further to the negative side: 2 covers -1 and 0, and 3 covers
    // -1 to 1. At a quarter turn the two sizes swap axes, so 2 x 3 becomes three cells wide and
    // two high. A zero size in one direction is enough to leave the footprint empty.
    const struct
    {
        const char* what;
        uint16_t sx, sy;
        float heading;
        CellSet cells;
    } cases[] = {
        {"1 x 1", 1, 1, 0.0f, {{0, 0}}},
        {"2 x 2", 2, 2, 0.0f, {{-1, -1}, {-1, 0}, {0, -1}, {0, 0}}},
        {"2 x 3 at a quarter turn", 2, 3, kPi / 2, {{-1, -1}, {0, -1}, {1, -1}, {-1, 0}, {0, 0}, {1, 0}}},
        {"nearly axis-aligned counts as aligned", 2, 2, 0.005f, {{-1, -1}, {-1, 0}, {0, -1}, {0, 0}}},
        {"1 x 3 at an eighth turn is scan-converted", 1, 3, kPi / 4, {{1, -1}, {0, 0}}},
        {"no size, no footprint", 0, 3, 0.0f, {}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        sbCoEntityPosition* p = Unit(sbTestPose(1050, 1050, 0, c.heading), c.sx, c.sy);
        p->AddToGrid();
        EXPECT_EQ(Cells(p->GetFootprint()), c.cells);
        // Each case makes a new entity at the same spot, so the previous one has to leave the grid
        // first.
        p->RemoveFromGrid();
    }
    EXPECT_TRUE(Recorded().empty()) << "every footprint was erased";
}

TEST_F(sbCoEntityPositionTest, ARectangleLargerThanTheGridOccupiesTheGridAndIsReportedOnce)
{
    // The grid is 20 x 20; from cell (4, 4) the grid spans dx, dy -4 to 15.
    CellSet wholeGrid;
    for (int32_t dx = -4; dx <= 15; ++dx)
        for (int32_t dy = -4; dy <= 15; ++dy)
            wholeGrid.insert({dx, dy});
    CellSet row;
    // A width of 41 would span dx -20 to 20. What remains on the grid is -4 to 15, in the single
    // row of the entity.
    for (int32_t dx = -4; dx <= 15; ++dx)
        row.insert({dx, 0});
    const struct
    {
        const char* what;
        uint16_t sx, sy;
        float heading;
        CellSet cells;
    } cases[] = {
        {"65526 x 65535, as a crafted level file gives", 65526, 65535, 0.0f, wholeGrid},
        {"the same at an eighth turn", 65526, 65535, kPi / 4, wholeGrid},
        {"the same at a quarter turn", 65535, 65526, kPi / 2, wholeGrid},
        {"twice as wide as the grid", 41, 1, 0.0f, row},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Start each case without reports, so that the counts below belong to its own entity.
        capture.Clear();
        sbCoEntityPosition* p = Unit(sbTestPose(450, 450, 0, c.heading), c.sx, c.sy);
        p->AddToGrid();
        EXPECT_EQ(Cells(p->GetFootprint()), c.cells);
        EXPECT_EQ(Reports(kxERR_FAILED).size(), 1u);
        // Ten units further is still cell 4, since 460 / 100 is 4. The oversized rectangle must
        // not be reported a second time.
        p->Move(sbTestPose(460, 450, 0, c.heading), false);
        EXPECT_EQ(Reports(kxERR_FAILED).size(), 1u) << "once per entity";
        p->RemoveFromGrid();
        EXPECT_TRUE(Recorded().empty());
    }
}

TEST_F(sbCoEntityPositionTest, ARectangleAtTheEdgeKeepsItsCellsThatLieOnTheGrid)
{
    const struct
    {
        const char* what;
        uint16_t sx, sy;
        float x, y, heading;
    } cases[] = {
        {"3 x 3 in the first corner", 3, 3, 50, 50, 0.0f},
        {"4 x 2 in the last corner", 4, 2, 1950, 1950, 0.0f},
        {"5 x 3 turned by an eighth at the left edge", 5, 3, 50, 1050, kPi / 4},
        {"2 x 6 turned by a third at the top edge", 2, 6, 1050, 1950, 1.0f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The same rectangle in the middle of the grid, where all of it fits, minus the cells that
        // would lie beyond the grid at the edge.
        sbCoEntityPosition* middle = Unit(sbTestPose(1050, 1050, 0, c.heading), c.sx, c.sy);
        middle->AddToGrid();
        CellSet expected;
        // Position to cell by whole hundreds: 50 gives 0 and 1950 gives 19, the first and last
        // cell.
        const int32_t cx = int32_t(c.x / 100), cy = int32_t(c.y / 100);
        // The offsets come from the middle, but the bounds are tested at the edge position. For 3
        // x 3 at cell (0, 0) the offsets 0 and 1 survive in each direction, four of the nine
        // cells.
        for (const auto& [dx, dy] : Cells(middle->GetFootprint()))
            if (cx + dx >= 0 && cx + dx < 20 && cy + dy >= 0 && cy + dy < 20)
                expected.insert({dx, dy});
        middle->RemoveFromGrid();
        // Guards the comparison below: at least one cell must really be lost at the edge. It also
        // relies on the footprint outliving RemoveFromGrid, as its size is read after the entity
        // has left.
        ASSERT_LT(expected.size(), middle->GetFootprint().size());

        sbCoEntityPosition* p = Unit(sbTestPose(c.x, c.y, 0, c.heading), c.sx, c.sy);
        p->AddToGrid();
        EXPECT_EQ(Cells(p->GetFootprint()), expected);
        p->RemoveFromGrid();
    }
    // Losing cells at the edge is normal and raises no report, unlike a rectangle larger than the
    // grid.
    EXPECT_TRUE(Reports(kxERR_FAILED).empty());
    EXPECT_TRUE(Recorded().empty());
}

TEST_F(sbCoEntityPositionTest, WithoutAGridNoRectangleIsBuiltUntilTheEntityEntersOne)
{
    // With the largest 16-bit sizes, a footprint built without the limits of a grid would run to
    // billions of cells.
    sbCoEntityPosition* p = Unit(sbTestPose(450, 450), 65535, 65535);
    p->SetGrid(nullptr);
    p->SetOccupationActive(false);
    p->SetOccupationActive(true); // recomputes: nothing to occupy yet
    EXPECT_TRUE(p->GetFootprint().empty());
    p->SetGrid(&grid);
    // The size is cut down before the entity enters, so the footprint built on entry is the small
    // one.
    p->SetRectSize(2, 2);
    p->AddToGrid();
    EXPECT_EQ(Cells(p->GetFootprint()), (CellSet{{-1, -1}, {-1, 0}, {0, -1}, {0, 0}}));
    p->RemoveFromGrid();
}

TEST_F(sbCoEntityPositionTest, TheDefaultTypeRegistersTheCellsWithoutFlags)
{
    weEntity* unit = nullptr;
    sbCoEntityPosition* p = Unit(sbTestPose(450, 450), 2, 2, 8, &unit);
    p->AddToGrid();
    EXPECT_TRUE(p->IsInGrid());
    // Position 450 is cell 4, and a size of 2 covers offsets -1 and 0, hence cells 3 and 4 in both
    // directions.
    EXPECT_EQ(Recorded(), (CellSet{{3, 3}, {3, 4}, {4, 3}, {4, 4}}));
    EXPECT_EQ(Flags(3, 3), 0);
    // The origin flag marks the one cell that holds the entity's position and is independent of
    // the occupation type.
    EXPECT_EQ(Flags(4, 4), sbCELL_ENTITY_ORIGIN);
    EXPECT_EQ(grid.GetCellProperties(3, 3)->GetEntities()[0], unit);
    EXPECT_EQ(p->GetGridX(), 4);
}

TEST_F(sbCoEntityPositionTest, MovingRepaintsAndLeavingErasesEverything)
{
    sbCoEntityPosition* p = Unit(sbTestPose(450, 450), 2, 3, 2); // type 2: flag 0x0040
    p->AddToGrid();
    // The target is cell (9, 6), and the quarter turn makes 2 x 3 three cells wide: x 8 to 10 and
    // y 5 to 6.
    p->Move(sbTestPose(950, 650, 0, kPi / 2), false);
    EXPECT_EQ(p->GetOrientation(), sbORIENTATION_WEST);
    EXPECT_EQ(p->GetGridX(), 9);
    EXPECT_EQ(Flags(4, 4), 0);
    EXPECT_EQ(Flags(10, 6), sbCELL_OCCUPATION_2);
    EXPECT_EQ(Flags(9, 6), sbCELL_OCCUPATION_2 | sbCELL_ENTITY_ORIGIN);
    // A single holder after the repaint shows that the old painting was taken back and the new one
    // not applied twice.
    EXPECT_EQ(Holders(9, 6, sbCELL_OCCUPATION_2), 1u);
    p->Move(sbTestPose(950, 650, 0, kPi / 2 + 2 * kPi), false); // the same pose once reduced: nothing
    EXPECT_EQ(Holders(9, 6, sbCELL_OCCUPATION_2), 1u);
    EXPECT_TRUE(p->RemoveFromGrid());
    EXPECT_FALSE(p->IsInGrid());
    EXPECT_TRUE(Recorded().empty());
    // The ring around a 20 x 20 grid has 2 * 20 + 2 * 18 = 76 cells. Records created for painting
    // must be gone once their last entity leaves.
    EXPECT_EQ(grid.GetPropertiesCount(), 2 * 20 + 2 * 18) << "only the border records are left";
}

TEST_F(sbCoEntityPositionTest, TheGridCellIsClampedToTheLastCell)
{
    // 2550 / 100 is 25, beyond the last cell 19, and -30 lies before the first cell.
    sbCoEntityPosition* p = Unit(sbTestPose(2550, -30), 1, 1);
    uint16_t x = 0, y = 0;
    p->GetGridCell(x, y);
    EXPECT_EQ(x, 19);
    EXPECT_EQ(y, 0);
    p->SetGrid(nullptr);
    p->GetGridCell(x, y);
    EXPECT_EQ(x, 25) << "without a grid the cell is not clamped to one";
}

TEST_F(sbCoEntityPositionTest, PlacingAnEntityInTheGridMovesItsFootprint)
{
    sbCoEntityPosition* p = Unit(sbTestPose(450, 450), 1, 1, 1);
    p->AddToGrid();
    p->PlaceInGrid(sbTestPose(1250, 850), false);
    EXPECT_EQ(Flags(4, 4), 0);
    EXPECT_EQ(Flags(12, 8), sbCELL_OCCUPATION_1 | sbCELL_ENTITY_ORIGIN);
    EXPECT_EQ(p->GetGridX(), 12);
    // The second argument is the ghost state. Placing again at the same pose must keep one holder,
    // not add another.
    p->PlaceInGrid(sbTestPose(1250, 850), true);
    EXPECT_TRUE(p->IsGhost());
    EXPECT_EQ(Holders(12, 8, sbCELL_OCCUPATION_1), 1u);
    p->RemoveFromGrid();
    EXPECT_TRUE(Recorded().empty());
    // Leaving the grid also ends the ghost state.
    EXPECT_FALSE(p->IsGhost());

    sbCoEntityPosition* out = Unit(sbTestPose(450, 450), 1, 1, 1);
    out->PlaceInGrid(sbTestPose(650, 650), true); // not in the grid: placed, ghost stored, nothing painted
    EXPECT_TRUE(out->IsGhost());
    EXPECT_TRUE(Recorded().empty());
}

TEST_F(sbCoEntityPositionTest, GhostModeReAddsTheEntityWithTheOtherOccupationType)
{
    sbCoEntityPosition* p = Unit(sbTestPose(450, 450), 1, 1, 1);
    p->AddToGrid();
    // Registered after AddToGrid, so the first add isn't in the list. The two null entries are
    // callbacks this test doesn't need.
    grid.AddObserver({&OnAdd, &OnRemove, nullptr, nullptr});
    p->SetGhostMode(true);
    p->SetGhostMode(true); // unchanged: nothing
    p->SetGhostMode(false);
    // Each real change is a removal under the old type followed by an add under the new one. Type
    // 7 stands in for the entity's own type 1 while it is a ghost.
    const std::vector<std::pair<std::string, uint32_t>> expected = {
        {"remove", 1}, {"add", 7}, {"remove", 7}, {"add", 1}};
    EXPECT_EQ(types, expected);
    EXPECT_EQ(Holders(4, 4, sbCELL_OCCUPATION_1), 1u);
}

TEST_F(sbCoEntityPositionTest, SwitchingAManualFootprintOffAndOnRestoresItsCells)
{
    weEntity* other = MakeEntity(sbENTITY_ITEM);
    // This second holder makes mistakes visible: an erase that cleared the whole flag, or one that
    // ran twice, would take its share too.
    grid.SetCellFlag(5, 4, sbCELL_OCCUPATION_1, other); // another holder of the same flag
    sbCoEntityPosition* p = Unit(sbTestPose(450, 450), 1, 1, 8);
    p->AddToGrid();
    // Takes absolute grid cells, while the footprint stores offsets: (5, 4) seen from the entity's
    // cell (4, 4) becomes (1, 0). The first such call also switches the entity to manual mode.
    p->AddOccupationCell(5, 4, sbCELL_OCCUPATION_1);
    p->AddOccupationCell(6, 4, sbCELL_OCCUPATION_1);
    EXPECT_EQ(p->GetOccupationMode(), sbOCCUPATION_MANUAL);
    EXPECT_EQ(Cells(p->GetFootprint()), (CellSet{{0, 0}, {1, 0}, {2, 0}})) << "the rectangle's cell is kept";
    EXPECT_EQ(Holders(5, 4, sbCELL_OCCUPATION_1), 2u);
    // Two rounds, because a restore that lost cells or piled up holders might not show until the
    // second switch.
    for (int32_t round = 0; round < 2; ++round)
    {
        SCOPED_TRACE(round);
        p->SetOccupationActive(false);
        EXPECT_TRUE(p->GetFootprint().empty());
        EXPECT_EQ(Holders(5, 4, sbCELL_OCCUPATION_1), 1u) << "only the other holder remains";
        EXPECT_EQ(Flags(6, 4), 0);
        p->SetOccupationActive(true);
        EXPECT_EQ(Cells(p->GetFootprint()), (CellSet{{0, 0}, {1, 0}, {2, 0}}));
        EXPECT_EQ(Holders(5, 4, sbCELL_OCCUPATION_1), 2u);
        EXPECT_EQ(Flags(6, 4), sbCELL_OCCUPATION_1);
    }
    p->RemoveOccupationCell(6, 4, sbCELL_OCCUPATION_1);
    EXPECT_EQ(Flags(6, 4), 0);
    // The lock must come before the attempt to switch off, which is then ignored.
    p->SetOccupationLocked(true);
    p->SetOccupationActive(false);
    EXPECT_TRUE(p->IsOccupationActive()) << "a locked occupation stays on";
    p->RemoveFromGrid();
    EXPECT_EQ(Holders(5, 4, sbCELL_OCCUPATION_1), 1u);
}

TEST_F(sbCoEntityPositionTest, LeavingRectangularOccupationForManualKeepsThePaintedCells)
{
    sbCoEntityPosition* p = Unit(sbTestPose(450, 450), 2, 1, 1);
    p->AddToGrid();
    p->SetOccupationMode(sbOCCUPATION_MANUAL);
    // Manual mode takes over the cells the rectangle had painted as the set to restore later.
    EXPECT_EQ(Cells(p->GetPreviousFootprint()), (CellSet{{-1, 0}, {0, 0}}));
    // The kept offsets -1 and 0 travel with the entity: at cell 8 they cover cells 7 and 8, and
    // cell 3 is given back.
    p->Move(sbTestPose(850, 450), false);
    EXPECT_EQ(Flags(7, 4), sbCELL_OCCUPATION_1);
    EXPECT_EQ(Flags(3, 4), 0);
    p->SetOccupationMode(sbOCCUPATION_RECTANGULAR);
    // Returning to the rectangle covers the same cells, so they must be repainted without a second
    // holder.
    EXPECT_EQ(Holders(7, 4, sbCELL_OCCUPATION_1), 1u);
    p->SetOccupationActive(false);
    EXPECT_EQ(Flags(7, 4), 0);
    // Switching occupation off removes the occupation flag but leaves the origin mark, as the
    // entity is still in the grid.
    EXPECT_EQ(Flags(8, 4), sbCELL_ENTITY_ORIGIN);
}

TEST_F(sbCoEntityPositionTest, LinkedEntitiesFollowTheirParent)
{
    weEntity* truck = nullptr;
    weEntity* ladder = nullptr;
    sbCoEntityPosition* parent = Unit(sbTestPose(500, 500), 1, 1, 8, &truck, sbENTITY_FIREVEHICLE);
    sbCoEntityPosition* child = Unit(sbTestPose(600, 500, 50), 1, 1, 8, &ladder, sbENTITY_ITEM);
    // Linking stores the child's pose relative to the parent, here (100, 0, 50), which later moves
    // of the parent are applied to.
    parent->AttachEntity(ladder->GetUID());
    EXPECT_EQ(child->GetParent(), truck->GetUID());
    ASSERT_NE(child->GetRelativeMatrix(), nullptr);
    EXPECT_TRUE(parent->GetLinkedEntities().count(ladder->GetUID()));
    wpPropertySet* props = truck->GetPropertySet();
    // The link is also kept in the parent's property set, under names that start with the number
    // of the entry.
    EXPECT_NE(props->GetProperty("LINKED_ENTITIES", "00_ENTITY_CLASS"), nullptr);
    EXPECT_NE(props->GetProperty("LINKED_ENTITIES", "00_ENTITY_RELATIVE_POS"), nullptr);

    // The quarter turn takes the offset (100, 0) to (0, 100), which added to (500, 800) gives
    // (500, 900). The height of 50 stays, and the child turns along.
    parent->Move(sbTestPose(500, 800, 0, kPi / 2), false);
    sbSPosition pose;
    child->GetPosition(pose);
    EXPECT_NEAR(pose.position.x, 500.0f, 1e-3f) << "100 along the parent's turned x axis";
    EXPECT_NEAR(pose.position.y, 900.0f, 1e-3f);
    EXPECT_NEAR(pose.position.z, 50.0f, 1e-3f);
    EXPECT_NEAR(pose.rotation.z, kPi / 2, 1e-4f);

    // The child is now 200 away along y in the world, which is (200, 0) in the frame of the turned
    // parent. Once the parent turns back to heading 0, that puts the child at 500 + 200 = 700 and
    // 800.
    child->Move(sbTestPose(500, 1000, 50, kPi / 2), false); // moving itself: a new relative matrix
    parent->Move(sbTestPose(500, 800, 0, 0), false);
    child->GetPosition(pose);
    EXPECT_NEAR(pose.position.x, 700.0f, 1e-2f);
    EXPECT_NEAR(pose.position.y, 800.0f, 1e-2f);

    weEntity* other = nullptr;
    sbCoEntityPosition* second = Unit(sbTestPose(0, 0), 1, 1, 8, &other, sbENTITY_FIREVEHICLE);
    // A child has one parent at a time. The second attempt is reported and names the asking
    // entity, the child and the parent it already has.
    second->AttachEntity(ladder->GetUID());
    ASSERT_EQ(Reports(kxERR_FAILED).size(), 1u);
    EXPECT_EQ(Reports(kxERR_FAILED)[0], "Here entity " + std::to_string(other->GetUID()) + " - Entity (" +
                                            std::to_string(ladder->GetUID()) + ") already linked to entity " +
                                            std::to_string(truck->GetUID()));
    // Accepting this link would close a ring in which each move of one entity moves the other.
    child->AttachEntity(truck->GetUID()); // the parent of its parent: refused, no endless following
    EXPECT_EQ(parent->GetParent(), 0u);

    parent->DetachEntity(ladder->GetUID());
    EXPECT_EQ(child->GetParent(), 0u);
    EXPECT_EQ(child->GetRelativeMatrix(), nullptr);
    EXPECT_EQ(props->GetProperty("LINKED_ENTITIES", "00_ENTITY_CLASS"), nullptr) << "the entries of the link go";
}

TEST_F(sbCoEntityPositionTest, ReleasingAPositionRemovesItFromTheGridAndAsksForItsChildrensRemoval)
{
    // Release puts its removal requests on this stack, so it has to exist beforehand. TearDown
    // destroys it.
    ASSERT_TRUE(sbSimuEvents::s_Create());
    weEntity* truck = nullptr;
    weEntity* ladder = nullptr;
    sbCoEntityPosition* parent = Unit(sbTestPose(500, 500), 1, 1, 1, &truck, sbENTITY_FIREVEHICLE);
    sbCoEntityPosition* child = Unit(sbTestPose(600, 500), 1, 1, 8, &ladder, sbENTITY_ITEM);
    auto* node = new sgGraphic();
    parent->AttachNode(node);
    parent->AttachEntity(ladder->GetUID());
    parent->AddToGrid();
    // Release leaves the grid and cuts the link, but doesn't remove the child itself: it queues
    // one event with the child's id for later handling.
    parent->Release();
    EXPECT_FALSE(parent->IsInGrid());
    EXPECT_TRUE(Recorded().empty());
    EXPECT_EQ(child->GetParent(), 0u);
    wbEventStack& stack = sbSimuEvents::s_Get()->GetStack();
    ASSERT_EQ(stack.GetCount(), 1u);
    EXPECT_EQ(stack.Get(0)->type, sbSIMU_EVENT_REMOVE_ENTITY);
    EXPECT_EQ(uint32_t(stack.Get(0)->argument2), ladder->GetUID());
    EXPECT_STREQ(stack.Get(0)->text1.GetText(), "NONAME");
    // The node belongs to this test, so the component lets go of it before it is deleted.
    parent->AttachNode(nullptr);
    delete node;

    // The switch is static and applies to every position, so it is turned back right after the
    // release. No ASSERT stands in between that could leave the test with it still on.
    sbCoEntityPosition::s_SetLevelReleasing(true); // the whole level goes: links and cells are left alone
    weEntity* otherEntity = nullptr;
    sbCoEntityPosition* other = Unit(sbTestPose(500, 500), 1, 1, 1, &otherEntity, sbENTITY_FIREVEHICLE);
    // Possible because the first release freed the ladder. Otherwise this would be refused as
    // already linked.
    other->AttachEntity(ladder->GetUID());
    other->AddToGrid();
    other->Release();
    sbCoEntityPosition::s_SetLevelReleasing(false);
    EXPECT_TRUE(other->IsInGrid());
    EXPECT_EQ(child->GetParent(), otherEntity->GetUID());
    EXPECT_NE(child->GetRelativeMatrix(), nullptr);
    // Still the one event of the first release: during a level release no removal is requested for
    // the children.
    EXPECT_EQ(stack.GetCount(), 1u);
}

TEST_F(sbCoEntityPositionTest, AutomaticOccupationPicksTheEntitysOwnNodes)
{
    tsScenePicking actions;
    weEntity* item = nullptr;
    sbCoEntityPosition* p = Unit(sbTestPose(450, 450), 0, 0, 0, &item, sbENTITY_ITEM);
    // Around x 450 and y 450 the box spans x 390 to 510 and y 420 to 480. It stays within row 4
    // but reaches 10 units into the cells on either side.
    sgGraphic* node = tsNewBoxMesh(mmAABB(-60, -30, 0, 60, 30, 100)); // 120 x 60 cm around the entity's position
    // The user data ties the mesh to the item, so a hit can be recognised as the entity's own
    // node.
    node->SetUserData(reinterpret_cast<uintptr_t>(item));
    p->AttachNode(node);
    p->Place(sbTestPose(450, 450));
    // The level scene is the quadtree, where the grid keeps the entities' nodes.
    grid.SetScene(grid.GetQuadTreeManager().GetRoot());
    grid.GetQuadTreeManager().AddNode(node);
    // The mode is chosen before entering, so AddToGrid already picks the cells instead of using
    // the 0 x 0 rectangle.
    p->SetOccupationMode(sbOCCUPATION_AUTOMATIC);
    p->AddToGrid();
    // Cells x 3..5 of row 4 are examined: the centre cell is hit by its centre pick; the box ends at
    // x 390 and 510, so no pick of (3, 4) or (5, 4) reaches it.
    EXPECT_EQ(Cells(p->GetFootprint()), (CellSet{{0, 0}}));
    EXPECT_EQ(Flags(4, 4), sbCELL_BLOCKED | sbCELL_ENTITY_ORIGIN);
    // With zero picks there is nothing to test a cell with, so the examined cells are taken as
    // they are. Changing the number recomputes and repaints at once.
    p->SetPickNumber(0);
    EXPECT_EQ(Cells(p->GetFootprint()), (CellSet{{-1, 0}, {0, 0}, {1, 0}})) << "every examined cell";
    EXPECT_EQ(Flags(3, 4), sbCELL_BLOCKED);
    p->SetPickNumber(2);
    EXPECT_EQ(Cells(p->GetFootprint()), (CellSet{{0, 0}}));
    // Going back to picks must also erase the two outer cells that the previous setting had
    // blocked.
    EXPECT_EQ(Flags(3, 4), 0);
    p->RemoveFromGrid();
    // Leaving the grid takes the node out of the quadtree, which would otherwise still hold it
    // when it is deleted below.
    EXPECT_EQ(node->GetParent(), nullptr);
    grid.SetScene(nullptr);
    p->AttachNode(nullptr);
    delete node;
}

TEST_F(sbCoEntityPositionTest, TheBlockRoundTripsAndLeavesTheEntityOutOfTheGrid)
{
    weEntity* truck = nullptr;
    weEntity* ladder = nullptr;
    sbCoEntityPosition* p = Unit(sbTestPose(500, 500), 1, 1, 1, &truck, sbENTITY_FIREVEHICLE);
    Unit(sbTestPose(600, 500), 1, 1, 8, &ladder, sbENTITY_ITEM);
    p->AttachEntity(ladder->GetUID());
    p->AddToGrid();
    // Seen from cell (5, 5) this is the offset (2, 0). Together with the rectangle's own (0, 0) it
    // forms the set expected from the copy.
    p->AddOccupationCell(7, 5, sbCELL_BLOCKED);
    p->SetOccupationActive(false); // the designer's set is stored aside
    kxStreamBin out;
    out.SetDirection(kxSTREAM_WRITE);
    ASSERT_TRUE(p->Serialize(out, 18));

    p->DetachEntity(ladder->GetUID()); // the reader attaches it again
    weEntity* copyEntity = nullptr;
    // The copy starts with another position, size and type, so the values checked below must come
    // from the stream.
    sbCoEntityPosition* copy = Unit(sbTestPose(0, 0), 0, 0, 8, &copyEntity, sbENTITY_FIREVEHICLE);
    kxStreamBin in;
    ForReading(in, Bytes(out));
    ASSERT_TRUE(copy->Serialize(in, 18));
    EXPECT_EQ(in.GetRemaining(), 0u);
    // The original was in the grid when it was written. Reading restores the state but doesn't add
    // the entity, which is left to the caller.
    EXPECT_FALSE(copy->IsInGrid());
    EXPECT_EQ(copy->GetOccupationMode(), sbOCCUPATION_MANUAL);
    EXPECT_FALSE(copy->IsOccupationActive());
    EXPECT_TRUE(copy->GetFootprint().empty());
    // Occupation was off when written, so the cells come back in the set kept aside and the active
    // footprint stays empty.
    EXPECT_EQ(Cells(copy->GetPreviousFootprint()), (CellSet{{0, 0}, {2, 0}}));
    EXPECT_EQ(copy->GetRectSizeX(), 1);
    EXPECT_EQ(copy->GetOccupationType(), 1u);
    EXPECT_TRUE(copy->GetLinkedEntities().count(ladder->GetUID()));
    // Detaching beforehand matters here: a ladder still linked to the first truck would be
    // reported as already linked.
    EXPECT_TRUE(Reports(kxERR_FAILED).empty());
}

TEST_F(sbCoEntityPositionTest, AFootprintReadFromAFileIsOrderedAndDropsCellsNoGridCanHold)
{
    // A rectangle of 0 x 0 contributes no cells, so the four added below are the whole footprint
    // and their place in the block is known.
    sbCoEntityPosition* p = Unit(sbTestPose(500, 500), 0, 0, 8);
    p->AddToGrid();
    for (int32_t x = 1; x <= 4; ++x)
        p->AddOccupationCell(x, 5, sbCELL_BLOCKED);
    kxStreamBin out;
    out.SetDirection(kxSTREAM_WRITE);
    ASSERT_TRUE(p->Serialize(out, 18));
    p->RemoveFromGrid();

    // The four cells are the last entries before the END tag: written here in falling order, one of
    // them further away than any grid is wide.
    std::vector<uint8_t> bytes = Bytes(out);
    const struct
    {
        int32_t dx, dy;
    } written[] = {{5, 0}, {70000, 0}, {2, 0}, {-3, 1}};
    // Steps back over the four-byte END tag and four entries of ten bytes each: dx, dy and two
    // more bytes, which the loop leaves as they were written.
    size_t at = bytes.size() - 4 - 4 * 10;
    for (const auto& w : written)
    {
        std::memcpy(&bytes[at], &w.dx, 4);
        std::memcpy(&bytes[at + 4], &w.dy, 4);
        at += 10;
    }
    sbCoEntityPosition* copy = Unit(sbTestPose(500, 500), 0, 0, 8);
    kxStreamBin in;
    ForReading(in, bytes);
    ASSERT_TRUE(copy->Serialize(in, 18));
    EXPECT_EQ(Cells(copy->GetFootprint()), (CellSet{{-3, 1}, {2, 0}, {5, 0}}));
    const std::vector<sbFootprintCell> cells(copy->GetFootprint().begin(), copy->GetFootprint().end());
    // The sets compared above sort by themselves, so the order needs its own check on the
    // footprint as it is stored.
    EXPECT_TRUE(std::is_sorted(cells.begin(), cells.end()));
    EXPECT_EQ(Reports(kxERR_FAILED).size(), 1u) << "the dropped cell is reported";
    copy->AddToGrid();
    // Offset (2, 0) from cell (5, 5). The flag was not overwritten in the bytes, so the cell is
    // blocked as before.
    EXPECT_EQ(Flags(7, 5), sbCELL_BLOCKED);
    copy->RemoveFromGrid();
    EXPECT_TRUE(Recorded().empty());
}

TEST_F(sbCoEntityPositionTest, AnEntityThatDestroysItsComponentsLeavesNoCellListingIt)
{
    // The entity no longer lists its position while the position is released: its cells must still
    // forget the entity, with a node or without one, footprint or fire point, and the quadtree its node.
    const struct
    {
        const char* name;
        uint16_t entityType;
        bool withNode;
    } cases[] = {
        {"an item with a node", sbENTITY_ITEM, true},
        {"an item without a node", sbENTITY_ITEM, false},
        {"a hot point without a node", sbENTITY_HOTPOINT, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        weEntity* entity = MakeEntity(c.entityType);
        // Built by hand instead of through Unit, because this component must be owned by the
        // entity and be deleted along with it.
        auto* position = new sbCoEntityPosition(); // the entity's own: DestroyComponents deletes it
        position->Init(entity, entity->GetPropertySet(), weCOMP_SB_ENTITY_POSITION);
        position->Link(entity->GetUID());
        position->Place(sbTestPose(500, 500));
        entity->AddComponent(position);
        position->SetGrid(&grid);
        position->SetRectSize(2, 2);
        position->SetOccupationType(1);
        if (c.withNode)
            position->AttachNode(MakeNode(mmAABB(-50, -50, 0, 50, 50, 100)));
        position->AddToGrid();
        // Without this check the final one would also pass if nothing had ever been painted.
        ASSERT_FALSE(Recorded().empty());
        // Fetched now, because the position is gone after DestroyComponents. The node itself is
        // still read afterwards, so it must outlive the component.
        sgINode* node = position->GetNode();
        if (node)
        {
            ASSERT_NE(node->GetParent(), nullptr) << "held by the quadtree";
        }
        entity->DestroyComponents();
        EXPECT_TRUE(Recorded().empty());
        if (node) // the quadtree would delete it with itself, and its owner again
        {
            EXPECT_EQ(node->GetParent(), nullptr);
        }
    }
}
