/*
 * Runs the fire manager on a grid of 30 x 30 cells and checks what points leave in it. A point's
 * position component gets the grid first and AddToGrid then paints the discs, so a test sets the
 * ranges and components before that call. The cells' flag bits are the shared state: the tests
 * read them back as cell sets and compare them before and after a point enters or leaves. Further
 * tests step the manager behind its run gate, search hot points by distance and match stored fire
 * states to points by UID.
 */
#include "SIMU/SimuBase/sbCellProperties.h"
#include "SIMU/SimuBase/sbGridManager.h"
#include "SIMU/SimuBase/sbSimuSettings.h"
#include "SIMU/SimuFire/sfiCoSmokePoint.h"
#include "SIMU/SimuFire/sfiFireManager.h"
#include "tests/SIMU/SimuBase/sbSpatialTestSupport.h"

#include <set>
#include <utility>

namespace
{
using CellSet = std::set<std::pair<int32_t, int32_t>>;

class sfiFireManagerTest : public sbSpatialFixture
{
protected:
    void SetUp() override
    {
        // The base fixture goes first, since the entity helpers come from it. LevelCreate takes
        // the grid's address, so the grid is sized before the manager gets it.
        sbSpatialFixture::SetUp();
        ASSERT_TRUE(grid.Init(30, 30));
        ASSERT_TRUE(fire.LevelCreate(0, nullptr, &grid));
    }
    // Scans the whole grid and returns the cells that share at least one bit with the mask. With
    // two flags or-ed together the result is the union, so an empty set proves that neither flag
    // is left anywhere.
    CellSet With(uint16_t flag)
    {
        CellSet cells;
        for (int32_t x = 0; x < 30; ++x)
            for (int32_t y = 0; y < 30; ++y)
                if (grid.GetCell(x, y)->flags & flag)
                    cells.insert({x, y});
        return cells;
    }
    // The cast is unchecked: use it for entities made with a position component.
    sbCoEntityPosition* PositionOf(weEntity* e)
    {
        return static_cast<sbCoEntityPosition*>(e->GetComponent(weCOMP_SB_ENTITY_POSITION));
    }

    // Declared before the manager, which keeps working on it, and so destroyed after it.
    sbGridManager grid;
    sfiFireManager fire;
};
} // namespace

TEST_F(sfiFireManagerTest, AHotPointPaintsItsDiscsWhenItEntersTheGridAndErasesThemWhenItLeaves)
{
    weEntity* point = nullptr;
    sfiCoHotPoint* hot = MakeHotPoint(sbTestPose(1550, 1550), true, 150.0f, 0.0f, &point);
    hot->SetLightingRange(300.0f);
    sbCoEntityPosition* position = PositionOf(point);
    position->SetGrid(&grid);
    position->AddToGrid();
    // Heat 150 + 100: cells within 250 cm of the point; no life disc (range 0); lighting 400 cm, 4 cells.
    EXPECT_TRUE(With(sbCELL_FIRE_ZONE_1).empty());
    // Cells are 100 cm wide and the point stands in the centre of cell (15, 15). Cell (17, 15)
    // lies 200 cm away, inside the 250.
    const CellSet heat = With(sbCELL_FIRE_ZONE_2);
    EXPECT_TRUE(heat.count({15, 15}) && heat.count({17, 15}) && heat.count({15, 13}));
    EXPECT_FALSE(heat.count({17, 17})) << "282 cm away";
    EXPECT_FLOAT_EQ(hot->GetRegisteredHeatRange(), 150.0f);
    // Four cells east is exactly 400 cm, so the edge of the lighting disc belongs to it.
    EXPECT_TRUE(With(sbCELL_FIRE_ZONE_3).count({19, 15}));
    EXPECT_EQ(grid.GetCellProperties(16, 15)->GetEntities()[0], point);

    hot->SetHeatRange(500.0f); // the heat grows: the disc painted is still erased whole
    position->RemoveFromGrid();
    EXPECT_TRUE(With(sbCELL_FIRE_ZONE_2).empty());
    EXPECT_TRUE(With(sbCELL_FIRE_ZONE_3).empty());
    // Zero stands for no heat disc painted; the range of 500 set above stays out of the registered
    // value.
    EXPECT_FLOAT_EQ(hot->GetRegisteredHeatRange(), 0.0f);
    // The neighbour cell held the point while it was in the grid; once that is gone the cell has
    // no properties object at all.
    EXPECT_EQ(grid.GetCellProperties(16, 15), nullptr);
}

// The heat disc is repainted only when the heat range crosses a whole cell, so the disc can lag the
// range. A hot point read from a save game paints the disc it had when saved, not one of its current
// range: a loaded game heats the same cells as the game that was saved.
TEST_F(sfiFireManagerTest, AHotPointReadFromARecordPaintsTheHeatDiscItHadWhenSaved)
{
    weEntity* point = nullptr;
    sfiCoHotPoint* hot = MakeHotPoint(sbTestPose(1550, 1550), true, 150.0f, 0.0f, &point);
    PositionOf(point)->SetGrid(&grid);
    PositionOf(point)->AddToGrid();
    hot->SetHeatRange(190.0f); // grown within the same cell: the disc of 150 stays
    const CellSet saved = With(sbCELL_FIRE_ZONE_2);
    EXPECT_FALSE(saved.count({17, 17})) << "282 cm away";
    kxStreamBin out;
    out.SetDirection(kxSTREAM_WRITE);
    ASSERT_TRUE(hot->Serialize(out, 18));
    // The first point has to leave, otherwise its own disc would satisfy the comparison made for
    // the loaded one.
    PositionOf(point)->RemoveFromGrid();
    ASSERT_TRUE(With(sbCELL_FIRE_ZONE_2).empty());

    weEntity* loadedEntity = nullptr;
    // Made inactive and with zero ranges, so the activation, the range and the disc checked below
    // can come from nowhere but the record.
    sfiCoHotPoint* loaded = MakeHotPoint(sbTestPose(1550, 1550), false, 0.0f, 0.0f, &loadedEntity);
    kxStreamBin in;
    ForReading(in, Bytes(out));
    // Reading comes before AddToGrid, because the disc is painted on entry from what the record
    // restored.
    ASSERT_TRUE(loaded->Serialize(in, 18));
    EXPECT_FLOAT_EQ(loaded->GetHeatRange(), 190.0f);
    PositionOf(loadedEntity)->SetGrid(&grid);
    PositionOf(loadedEntity)->AddToGrid();
    EXPECT_EQ(With(sbCELL_FIRE_ZONE_2), saved);
    // The two ranges differ on purpose after loading: 190 is the current heat, 150 the disc in the
    // grid, which the erase needs.
    EXPECT_FLOAT_EQ(loaded->GetRegisteredHeatRange(), 150.0f);
    PositionOf(loadedEntity)->RemoveFromGrid();
    EXPECT_TRUE(With(sbCELL_FIRE_ZONE_2).empty()) << "erased with the range it was painted with";
}

TEST_F(sfiFireManagerTest, AnInactivePointPaintsOnlyItsAlwaysDiscs)
{
    weEntity* point = nullptr;
    sfiCoHotPoint* hot = MakeHotPoint(sbTestPose(1550, 1550), false, 150.0f, 100.0f, &point);
    hot->SetLightingRange(100.0f);
    PositionOf(point)->SetGrid(&grid);
    PositionOf(point)->AddToGrid();
    EXPECT_TRUE(With(sbCELL_FIRE_ZONE_1 | sbCELL_FIRE_ZONE_2).empty());
    // A block of 5 x 5 cells without its four corners: 25 - 4 = 21.
    EXPECT_EQ(With(sbCELL_FIRE_ZONE_3).size(), 21u) << "200 cm without the sphere test: radius 2";
}

TEST_F(sfiFireManagerTest, ASmokePointPaintsItsHeatAndInfluenceDiscs)
{
    weEntity* cloud = nullptr;
    sbCoEntityPosition* position = MakePositioned(sbENTITY_SMOKEPOINT, sbTestPose(1050, 1050), &cloud);
    // The test owns the component and the entity holds a plain pointer to it, so it is removed
    // from the entity before the test returns.
    auto smoke = std::make_unique<sfiCoSmokePoint>();
    smoke->Init(cloud, cloud->GetPropertySet(), weCOMP_SFI_SMOKE_POINT);
    smoke->SetActivated(true);
    smoke->SetHeatRange(50.0f);
    smoke->SetInfluenceRange(200.0f);
    cloud->AddComponent(smoke.get());
    position->SetGrid(&grid);
    position->AddToGrid();
    // The diagonal neighbours are about 141 cm away, within 150, and still not in the set:
    // membership is not a plain test of centre distance.
    EXPECT_EQ(With(sbCELL_FIRE_ZONE_4), (CellSet{{10, 10}, {9, 10}, {11, 10}, {10, 9}, {10, 11}}))
        << "150 cm: the plus, whose centres lie 100 cm away";
    // A block of 7 x 7 cells less three at each corner: 49 - 12 = 37.
    EXPECT_EQ(With(sbCELL_FIRE_ZONE_5).size(), 37u) << "300 cm without the sphere test: radius 3";
    position->RemoveFromGrid();
    EXPECT_TRUE(With(sbCELL_FIRE_ZONE_4 | sbCELL_FIRE_ZONE_5).empty());
    fire.LevelRelease(0);
    EXPECT_TRUE(grid.GetPaintRasters().empty());
    cloud->RemoveComponent(smoke.get());
}

TEST_F(sfiFireManagerTest, FirePointsGetTheirComponentsAndHotPointsAreFoundByDistance)
{
    EXPECT_STREQ(fire.GetName(), "FireManager");
    weEntity* near = nullptr;
    weEntity* far = nullptr;
    MakePositioned(sbENTITY_HOTPOINT, sbTestPose(100, 0, 0), &near);
    MakePositioned(sbENTITY_HOTPOINT, sbTestPose(300, 0, 0), &far);
    weEntity* cloud = MakeEntity(sbENTITY_SMOKEPOINT);
    weEntity* room = MakeEntity(sbENTITY_ROOM);
    // The entity type decides which component is made; the room is the case that gets no hot
    // point.
    for (weEntity* e : {near, far, cloud, room})
        fire.CreateComponents(e, e->GetPropertySet());
    sbEntitySet points;
    fire.CollectHotPointsInRadius(0, 0, 0, 1000.0f, points);
    EXPECT_TRUE(points.empty()) << "not in the level yet";
    for (weEntity* e : {near, far, cloud, room})
        fire.OnEntityEnterLevel(0, e);
    for (weEntity* e : {near, far}) // found through the cells they stand in
    {
        PositionOf(e)->SetGrid(&grid);
        PositionOf(e)->AddToGrid();
    }
    EXPECT_NE(near->GetComponent(weCOMP_SFI_HOT_POINT), nullptr);
    EXPECT_NE(cloud->GetComponent(weCOMP_SFI_SMOKE_POINT), nullptr);
    EXPECT_EQ(room->GetComponent(weCOMP_SFI_HOT_POINT), nullptr);
    // The near point lies exactly 100 cm from the centre, the far one 300 cm.
    fire.CollectHotPointsInRadius(0, 0, 0, 100.0f, points);
    EXPECT_EQ(points, (sbEntitySet{near})) << "the radius is included";
    points.clear();
    // From x = 200 both points are exactly 100 cm away.
    fire.CollectHotPointsInRadius(200, 0, 0, 100.0f, points);
    EXPECT_EQ(points.size(), 2u);
    fire.OnEntityLeaveLevel(0, far);
    PositionOf(far)->RemoveFromGrid();
    points.clear();
    fire.CollectHotPointsInRadius(200, 0, 0, 100.0f, points);
    EXPECT_EQ(points, (sbEntitySet{near}));
    PositionOf(near)->RemoveFromGrid();
    // These components go while near, cloud and room have not left the level; the last search must
    // still find nothing.
    for (weEntity* e : {near, far, cloud, room})
        fire.DestroyComponents(e);
    EXPECT_EQ(near->GetComponent(weCOMP_SFI_HOT_POINT), nullptr);
    points.clear();
    fire.CollectHotPointsInRadius(200, 0, 0, 1000.0f, points);
    EXPECT_TRUE(points.empty());
}

TEST_F(sfiFireManagerTest, TheFireStepsOnlyWhenTheRunGateLetsItThrough)
{
    ASSERT_TRUE(sbSimuSettings::s_Create());
    sbSimuSettings* settings = sbSimuSettings::s_Get();
    // Mode 0 runs whatever the flags hold here, even none. In mode 1 the flag 0x01 opens the gate,
    // while 0x04 or no flag keeps it shut.
    const struct
    {
        int32_t mode;
        uint8_t flags;
        bool runs;
    } cases[] = {{1, 0x01, true}, {1, 0x04, false}, {0, 0x00, true}, {1, 0x00, false}};
    for (const auto& c : cases)
    {
        settings->runMode = c.mode;
        settings->runFlags = c.flags;
        // The counter runs on over the cases, so each one checks the difference.
        const uint32_t before = fire.GetStepCount();
        fire.Update(nullptr);
        EXPECT_EQ(fire.GetStepCount() - before, c.runs ? 1u : 0u) << c.mode << " " << int(c.flags);
    }
    // The settings are one global object, so they are destroyed before another test creates its
    // own.
    sbSimuSettings::s_Destroy();
}

TEST_F(sfiFireManagerTest, StoredFireStatesFindTheirPointsByUIDAndTheRestIsPassedOver)
{
    weEntity* hotEntity = nullptr;
    MakePositioned(sbENTITY_HOTPOINT, sbTestPose(500, 500), &hotEntity);
    weEntity* first = MakeEntity(sbENTITY_SMOKEPOINT);
    weEntity* second = MakeEntity(sbENTITY_SMOKEPOINT);
    weEntity* gone = MakeEntity(sbENTITY_SMOKEPOINT);
    for (weEntity* e : {hotEntity, first, second, gone})
    {
        fire.CreateComponents(e, e->GetPropertySet());
        fire.OnEntityEnterLevel(0, e);
    }
    auto smoke = [](weEntity* e) { return static_cast<sfiCoSmokePoint*>(e->GetComponent(weCOMP_SFI_SMOKE_POINT)); };
    auto* hot = static_cast<sfiCoHotPoint*>(hotEntity->GetComponent(weCOMP_SFI_HOT_POINT));
    smoke(first)->AddCoveredHotPoint(hot); // the state that must find its point again
    kxStreamBin out;
    out.SetDirection(kxSTREAM_WRITE);
    ASSERT_TRUE(fire.LevelSerialize(0, out, 18));
    // Written directly behind the fire states. If the reader took too few or too many bytes for
    // the skipped state, this value would not come back.
    uint32_t marker = 0x5EED1234u;
    ASSERT_TRUE(out.Move(marker));

    // The level that reads it holds the smoke points in another order, and one of them no longer.
    fire.OnEntityLeaveLevel(0, first);
    fire.OnEntityLeaveLevel(0, gone);
    fire.OnEntityEnterLevel(0, first);
    // Emptied so that the hot point found after reading must come from the record.
    smoke(first)->ClearCoveredHotPoints();
    // Leaving and entering again moved the first point behind the second. Matching by position
    // would now give the first point's state to the second.
    ASSERT_EQ(fire.GetSmokePoints().front(), smoke(second));
    capture.Clear();
    kxStreamBin in;
    ForReading(in, Bytes(out));
    ASSERT_TRUE(fire.LevelSerialize(0, in, 18));
    uint32_t next = 0;
    ASSERT_TRUE(in.Move(next));
    EXPECT_EQ(next, 0x5EED1234u) << "the stream stays in step";
    EXPECT_EQ(smoke(first)->GetCoveredHotPoints(), (kxVector<sfiCoHotPoint*>{hot}));
    EXPECT_TRUE(smoke(second)->GetCoveredHotPoints().empty());
    const std::string skipped = "Fire state of smoke point " + std::to_string(gone->GetUID()) +
                                " matches no point of the level: skipped";
    EXPECT_EQ(Reports(kxERR_FAILED), std::vector<std::string>{skipped});

    // A point the record does not name keeps its own state and is reported.
    weEntity* added = MakeEntity(sbENTITY_SMOKEPOINT);
    fire.CreateComponents(added, added->GetPropertySet());
    fire.OnEntityEnterLevel(0, added);
    capture.Clear();
    kxStreamBin again;
    ForReading(again, Bytes(out));
    // The same bytes are read again. The expected order shows that stored states without a point
    // are reported before points without a stored state.
    ASSERT_TRUE(fire.LevelSerialize(0, again, 18));
    const std::string missing =
        "No fire state stored for smoke point " + std::to_string(added->GetUID()) + ": it keeps its own";
    EXPECT_EQ(Reports(kxERR_FAILED), (std::vector<std::string>{skipped, missing}));

    // The list includes the entity that left earlier, so the manager gets a leave call for a point
    // it no longer holds.
    for (weEntity* e : {hotEntity, first, second, gone, added})
    {
        fire.OnEntityLeaveLevel(0, e);
        fire.DestroyComponents(e);
    }
}
