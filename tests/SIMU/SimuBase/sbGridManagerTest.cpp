/*
 * Puts entities on a grid of 16 by 12 cells, moves them and takes them off, and checks the cell
 * flags, the quadtree and the order in which callbacks hear of it. A test fills in a record with
 * the entity's id, its poses and the cells to paint or erase, and the mode bits say which parts of
 * the grid take part. The callbacks log their name, the id and the flags found at that moment, so
 * one log shows both the order of calls and the state of the cells. The last test sends the grid
 * through a stream and reads it into grids of equal and of different size.
 */
#include "GRAPHIC/GraphicElement/geQuadTreeNode.h"
#include "KXLIB/Core/kxStreamBin.h"
#include "SIMU/SimuBase/sbCellProperties.h"
#include "SIMU/SimuBase/sbGridManager.h"
#include "SIMU/SimuBase/sbScenePicker.h"
#include "SIMU/SimuBase/sbSectorGroupInfo.h"
#include "sbSpatialTestSupport.h"

#include <string>

namespace
{
struct Event
{
    std::string what;
    uint32_t uid;
    uint16_t originFlags; // flags of the origin cell when the callback ran
};

class sbGridManagerTest : public sbSpatialFixture
{
protected:
    void SetUp() override
    {
        sbSpatialFixture::SetUp();
        ASSERT_TRUE(grid.Init(16, 12));
        events.clear();
        // The callbacks are plain static functions and find the running test through this pointer,
        // so it must be set before the grid calls one of them.
        s_self = this;
    }

    static void OnAdd(const sbSGridEntity& r, void*) { s_self->Log("add", r); }
    static void OnRemove(const sbSGridEntity& r, void*) { s_self->Log("remove", r); }
    static void OnMove(const sbSGridEntity& r, void*) { s_self->Log("move", r); }
    static void OnPaint(const sbSGridEntity& r, void*) { s_self->Log("paint", r); }
    static void OnErase(const sbSGridEntity& r, void*) { s_self->Log("erase", r); }
    void Log(const char* what, const sbSGridEntity& r)
    {
        // Looks at the cell of the old pose, which for a move is the place being left. A pose
        // outside the grid logs flags of 0.
        const sbCell* cell = grid.GetCell(sbWorldToCell(r.oldPose.position.x), sbWorldToCell(r.oldPose.position.y));
        events.push_back({what, r.uid, cell ? cell->flags : uint16_t(0)});
    }

    // A record of the entity at its current pose, moved to the pose given (or staying).
    sbSGridEntity Record(weEntity* entity, const sbSPosition& from, const sbSPosition& to)
    {
        // The entity pointer is not filled in here, because the grid looks it up by id. The cell
        // lists are left to the tests, so a record used as it stands brings no footprint.
        sbSGridEntity r;
        r.oldPose = from;
        r.newPose = to;
        r.uid = entity->GetUID();
        return r;
    }
    // The cell is read without a check, so the coordinates must lie inside the grid.
    uint16_t Flags(int32_t x, int32_t y) { return grid.GetCell(x, y)->flags; }
    uint32_t Holders(int32_t x, int32_t y, uint16_t flag)
    {
        const sbCellProperties* p = grid.GetCellProperties(x, y);
        // A cell may have no properties at all, which counts as no holders.
        return p ? p->GetHolderCount(flag) : 0;
    }

    sbGridManager grid;
    std::vector<Event> events;
    static inline sbGridManagerTest* s_self = nullptr;
};

// Offsets from the origin cell with the flag to set there: an entity in cell (4,4) occupies (4,4)
// and (5,4).
const sbFootprint kTwoByOne = {{0, 0, sbCELL_OCCUPATION_1}, {1, 0, sbCELL_OCCUPATION_1}};
} // namespace

TEST_F(sbGridManagerTest, InitBuildsTheQuadTreeTheCellsAndTheSectors)
{
    ASSERT_NE(grid.GetQuadTreeManager().GetRoot(), nullptr);
    // Sixteen cells of 100 units make 1600, and the root's box reaches 150 further.
    EXPECT_FLOAT_EQ(grid.GetQuadTreeManager().GetRoot()->GetCellBox().max.x, 1600.0f + 150.0f);
    EXPECT_EQ(sbSectorManager::s_GetCurrent(), &grid.GetSectorManager());
    EXPECT_EQ(grid.GetSectorManager().GetCellGrid(), &grid);
    ASSERT_NE(grid.GetSectorManager().GetGroupInfo(1), nullptr);
    sgNode scene;
    grid.SetScene(&scene);
    EXPECT_EQ(grid.GetGroundPicker()->GetScene(), &scene);
    EXPECT_EQ(sbGridManager::s_GetLevelScene(), &scene);
    // The scene is a local object, so the grid must let go of it before the test ends.
    grid.SetScene(nullptr);
    grid.Release();
    EXPECT_EQ(grid.GetQuadTreeManager().GetRoot(), nullptr);
    EXPECT_EQ(grid.GetSectorManager().GetGroupInfo(0), nullptr);
}

// An observer can rely on the footprint being in the cells during both of its calls: painting
// comes before "add", and erasing after "remove". The pose 450 falls in cell 4, so the footprint
// covers (4,4) and (5,4), and the origin mark goes on the first alone.
TEST_F(sbGridManagerTest, ObserversHearOfAnAddAfterThePaintAndOfARemoveBeforeTheErase)
{
    weEntity* unit = nullptr;
    MakePositioned(sbENTITY_FIREMAN, sbTestPose(450, 450), &unit);
    grid.AddObserver({&OnAdd, &OnRemove, &OnMove, nullptr});
    grid.AddPaintRaster({&OnPaint, &OnErase, nullptr});
    sbSGridEntity add = Record(unit, sbTestPose(450, 450), sbTestPose(450, 450));
    add.cellsToPaint = &kTwoByOne;
    ASSERT_TRUE(grid.AddEntity(add, sbGRID_ALL));
    EXPECT_EQ(add.entity, unit) << "resolved from the unique id";
    EXPECT_EQ(Flags(4, 4), sbCELL_ENTITY_ORIGIN | sbCELL_OCCUPATION_1);
    EXPECT_EQ(Flags(5, 4), sbCELL_OCCUPATION_1);
    sbSGridEntity remove = Record(unit, sbTestPose(450, 450), sbTestPose(450, 450));
    remove.cellsToErase = &kTwoByOne;
    ASSERT_TRUE(grid.RemoveEntity(remove, sbGRID_ALL));
    EXPECT_EQ(Flags(4, 4), 0);
    EXPECT_EQ(Flags(5, 4), 0);
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(events[0].what, "paint");
    EXPECT_EQ(events[1].what, "add");
    EXPECT_EQ(events[1].originFlags, sbCELL_ENTITY_ORIGIN | sbCELL_OCCUPATION_1) << "the cells are painted";
    EXPECT_EQ(events[2].what, "remove");
    EXPECT_EQ(events[2].originFlags, sbCELL_ENTITY_ORIGIN | sbCELL_OCCUPATION_1) << "not erased yet";
    EXPECT_EQ(events[3].what, "erase");
    // The raster is told after the cells have been cleared, so it finds no flags left.
    EXPECT_EQ(events[3].originFlags, 0);
}

// The last field takes part in the comparison, so the same functions can be registered for
// different users. Here a and b serve just as two different addresses. A paint raster has three
// fields, and the same rule holds for it.
TEST_F(sbGridManagerTest, RemovingAnObserverNeedsAllFourFieldsEqual)
{
    int32_t a = 0, b = 0;
    grid.AddObserver({&OnAdd, &OnRemove, &OnMove, &a});
    EXPECT_FALSE(grid.RemoveObserver({&OnAdd, &OnRemove, &OnMove, &b}));
    EXPECT_FALSE(grid.RemoveObserver({&OnAdd, &OnRemove, nullptr, &a}));
    EXPECT_TRUE(grid.RemoveObserver({&OnAdd, &OnRemove, &OnMove, &a}));
    EXPECT_TRUE(grid.GetObservers().empty());
    grid.AddPaintRaster({&OnPaint, &OnErase, &a});
    EXPECT_FALSE(grid.RemovePaintRaster({&OnPaint, &OnErase, &b}));
    EXPECT_TRUE(grid.RemovePaintRaster({&OnPaint, &OnErase, &a}));
}

TEST_F(sbGridManagerTest, AHotPointMarksOnlyItsOriginCell)
{
    weEntity* fire = nullptr;
    MakeHotPoint(sbTestPose(650, 350), true, 200, 100, &fire);
    sbSGridEntity add = Record(fire, sbTestPose(650, 350), sbTestPose(650, 350));
    // A two-cell footprint is handed over on purpose: for this entity it must leave no occupation,
    // neither in its own cell (6,3) nor in the neighbour (7,3).
    add.cellsToPaint = &kTwoByOne;
    ASSERT_TRUE(grid.AddEntity(add, sbGRID_ALL));
    EXPECT_EQ(Flags(6, 3), sbCELL_ENTITY_ORIGIN);
    EXPECT_EQ(Flags(7, 3), 0);
}

TEST_F(sbGridManagerTest, AMoveErasesAtTheOldPlaceAndPaintsAtTheNewOneKeepingCountsBalanced)
{
    weEntity* unit = nullptr;
    MakePositioned(sbENTITY_FIREVEHICLE, sbTestPose(450, 450), &unit);
    grid.AddObserver({&OnAdd, &OnRemove, &OnMove, nullptr});
    sbSGridEntity add = Record(unit, sbTestPose(450, 450), sbTestPose(450, 450));
    add.cellsToPaint = &kTwoByOne;
    grid.AddEntity(add, sbGRID_ALL);
    // Three moves: within cell (4,4), across to (7,4), and back to (4,4). If one erase or paint
    // went missing, the holder counts at the end would no longer be 1.
    const sbSPosition path[] = {sbTestPose(450, 450), sbTestPose(460, 470), sbTestPose(750, 450),
                                sbTestPose(450, 450)};
    for (int32_t i = 0; i + 1 < 4; ++i)
    {
        sbSGridEntity move = Record(unit, path[i], path[i + 1]);
        move.cellsToErase = &kTwoByOne;
        move.cellsToPaint = &kTwoByOne;
        ASSERT_TRUE(grid.MoveEntity(move, sbGRID_ALL));
    }
    EXPECT_EQ(Holders(4, 4, sbCELL_ENTITY_ORIGIN), 1u) << "a move within the same cell still repaints";
    EXPECT_EQ(Holders(4, 4, sbCELL_OCCUPATION_1), 1u);
    EXPECT_EQ(Holders(5, 4, sbCELL_OCCUPATION_1), 1u);
    EXPECT_EQ(Flags(7, 4), 0);
    EXPECT_EQ(Flags(8, 4), 0);
    // One unit accounts for both entries, as it holds this cell as its origin and as occupied
    // ground.
    EXPECT_EQ(grid.GetCellProperties(4, 4)->GetEntities().size(), 2u);
    EXPECT_EQ(events.back().what, "move");
}

// The node's parent shows whether the entity is in the quadtree, and the cell flags show whether
// it is in the cells, so each part can be checked without the other. The record has no footprint,
// which is why the cell gets the origin mark alone.
TEST_F(sbGridManagerTest, ModeBitsChooseTheParts)
{
    weEntity* unit = nullptr;
    sbCoEntityPosition* position = MakePositioned(sbENTITY_FIREMAN, sbTestPose(450, 450), &unit);
    auto* node = new sgGraphic();
    node->SetBoundingBox(mmAABB(-10, -10, 0, 10, 10, 100));
    position->AttachNode(node);
    sbSGridEntity add = Record(unit, sbTestPose(450, 450), sbTestPose(450, 450));
    grid.AddEntity(add, sbGRID_QUADTREE);
    EXPECT_EQ(Flags(4, 4), 0) << "the quadtree only";
    EXPECT_NE(node->GetParent(), nullptr);
    grid.RemoveEntity(add, sbGRID_QUADTREE);
    EXPECT_EQ(node->GetParent(), nullptr);
    grid.AddEntity(add, sbGRID_CELLS | sbGRID_SECTORS);
    EXPECT_EQ(Flags(4, 4), sbCELL_ENTITY_ORIGIN);
    EXPECT_EQ(node->GetParent(), nullptr) << "the cells only";
    grid.RemoveEntity(add, sbGRID_CELLS);
    EXPECT_EQ(Flags(4, 4), 0);
    // The node is detached first, so that the position component does not keep a pointer to a
    // deleted node.
    position->AttachNode(nullptr);
    delete node;
}

// No entity has this id, so the lookup leaves the pointer null. Adding still succeeds and the
// raster gets its one call, but the footprint does not reach the cells.
TEST_F(sbGridManagerTest, AnUnknownEntityPaintsNothingButTheRastersAreTold)
{
    grid.AddPaintRaster({&OnPaint, &OnErase, nullptr});
    sbSGridEntity ghost;
    ghost.uid = 999999;
    ghost.oldPose = ghost.newPose = sbTestPose(450, 450);
    ghost.cellsToPaint = &kTwoByOne;
    ASSERT_TRUE(grid.AddEntity(ghost, sbGRID_ALL));
    EXPECT_EQ(ghost.entity, nullptr);
    EXPECT_EQ(Flags(4, 4), 0);
    EXPECT_EQ(events.size(), 1u);
}

TEST_F(sbGridManagerTest, TheGridBlockRoundTripsAndChecksItsSize)
{
    sbSectorGroupInfo* people = grid.GetSectorManager().GetGroupInfo(0);
    // Three sectors make 0 to 2 the valid numbers, so the 2 set below is the last that fits and
    // the 7 lies outside.
    people->GetSectors().resize(3);
    grid.GetCell(4, 4)->humanSector = 2;
    grid.GetCell(5, 4)->humanSector = 7; // outside the table once read back
    grid.GetCell(4, 4)->height = 33.0f;
    kxStreamBin out;
    out.SetDirection(kxSTREAM_WRITE);
    ASSERT_TRUE(grid.Serialize(out, 18));
    // Width and depth are both below 256, so one byte of each is enough to find them in the
    // stream.
    EXPECT_EQ(out.GetBuffer()[5], 16);
    EXPECT_EQ(out.GetBuffer()[7], 12);

    sbGridManager back;
    ASSERT_TRUE(back.Init(16, 12));
    kxStreamBin in;
    ForReading(in, Bytes(out));
    ASSERT_TRUE(back.Serialize(in, 18));
    EXPECT_EQ(in.GetRemaining(), 0u);
    EXPECT_FLOAT_EQ(back.GetCell(4, 4)->height, 33.0f);
    EXPECT_EQ(back.GetCell(4, 4)->humanSector, 2);
    EXPECT_EQ(back.GetCell(5, 4)->humanSector, 0) << "a sector outside the table is cleared";
    EXPECT_TRUE(back.GetSectorManager().AreSectorsValid());
    // Counted before the log is cleared for the next grid, so this covers the first read alone.
    ASSERT_EQ(Reports(kxERR_FAILED).size(), 1u);

    sbGridManager other;
    ASSERT_TRUE(other.Init(15, 12));
    kxStreamBin mismatch; // read on with the local size
    ForReading(mismatch, Bytes(out));
    // Drops the report of the first read, so that the first entry below comes from this one. The
    // result of the read is left unchecked: what matters is the message, which gives the local
    // size first and the file's second.
    capture.Clear();
    (void)other.Serialize(mismatch, 18);
    ASSERT_FALSE(Reports(kxERR_FAILED).empty());
    EXPECT_EQ(Reports(kxERR_FAILED)[0], "Unable to load grid file : Grid size is different (local=15,12  File=16,12)");
}
