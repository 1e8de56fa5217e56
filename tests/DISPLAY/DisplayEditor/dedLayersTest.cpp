// The small layers: the grid shows its cells once and frees them when hidden; the selection box of a
// person follows its state; triggers are drawn by their zone and an unknown zone is reported each
// frame; the path display's cell window wraps and its flags stack as markers.
#include "DISPLAY/DisplayEditor/dedCanonDisplay.h"
#include "DISPLAY/DisplayEditor/dedGrid.h"
#include "DISPLAY/DisplayEditor/dedPathDisplay.h"
#include "DISPLAY/DisplayEditor/dedSelection.h"
#include "DISPLAY/DisplayEditor/dedTrigger.h"
#include "DISPLAY/DisplayEditor/dedVertexBatch.h"
#include "KXLIB/Graph3D/LowLevel/mgCamera.h"
#include "KXLIB/SceneObject/sgINode.h"
#include "SIMU/SimuActor/sacActorManager.h"
#include "SIMU/SimuActor/sacCoTrigger.h"
#include "SIMU/SimuActor/sacCoCapacity.h"
#include "SIMU/SimuActor/sacCoUnit.h"
#include "SIMU/SimuActor/sacUnitCanon.h"
#include "SIMU/SimuActor/sacUnitCapacitiesSet.h"
#include "CORE/CoreGameLoop/cglSFrameInfo.h"
#include "WORLD/WorldBase/wbU32Property.h"
#include "SIMU/SimuBase/sbCoEntityPosition.h"
#include "SIMU/SimuBase/sbGridManager.h"
#include "SIMU/SimuBase/sbSectorGroupInfo.h"
#include "SIMU/SimuWorld/swSimuManager.h"
#include "tests/DISPLAY/DisplayEditor/dedEditorFixture.h"

#include <gtest/gtest.h>

#include <cmath>

using dedLayersTest = dedEditorFixture;

TEST_F(dedLayersTest, AGridShowsItsCellsOnceAndHidingFreesThem)
{
    const sbCellManager* cells = level.GetSimu()->GetCellManager();
    dedGrid never(cells, 4);
    // SetVisible returns true here as well, so the result means that the wanted state holds, not
    // that something changed.
    EXPECT_TRUE(never.SetVisible(false)) << "hiding a grid that never showed frees nothing";
    EXPECT_EQ(never.GetElementCount(), 0u);

    // A side of 4 gives 4 x 4 = 16 cells. A side of 50 is cut to the level's 20 and gives 20 x 20
    // = 400.
    const struct
    {
        uint32_t side, shown;
    } cases[] = {{4, 16}, {50, 400}}; // a side larger than the grid is clamped to it
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.side);
        dedGrid grid(cells, c.side);
        ASSERT_TRUE(grid.SetVisible(true));
        EXPECT_EQ(grid.GetElementCount(), c.shown);
        EXPECT_EQ(grid.GetNode().GetCells().size(), c.shown);
        ASSERT_TRUE(grid.SetVisible(true));
        EXPECT_EQ(grid.GetNode().GetCells().size(), c.shown) << "showing again makes nothing more";
        draw.calls.clear();
        grid.Draw();
        // The whole grid goes out in one call with 6 vertices a cell: 96 for the small grid and
        // 2400 for the full one.
        ASSERT_EQ(draw.Of("triangles").size(), 1u);
        EXPECT_EQ(draw.Of("triangles")[0].points.size(), 6u * c.shown);
        EXPECT_EQ(draw.Of("triangles")[0].colour, mgColor(10, 10, 10, 150));
        // Hiding empties the node's cell list, so the Draw that follows must add no call at all,
        // not even one with zero points.
        ASSERT_TRUE(grid.SetVisible(false));
        EXPECT_TRUE(grid.GetNode().GetCells().empty());
        draw.calls.clear();
        grid.Draw();
        EXPECT_TRUE(draw.calls.empty());
    }
}

TEST_F(dedLayersTest, APersonsBoxFollowsItsStateAndTheAxesItsDiagonal)
{
    // States 4 and 3 share a low box of 160 x 320 x 80, while state 0 has an upright one of 140 x
    // 140 x 200.
    const struct
    {
        int32_t state;
        mmAABB box;
    } cases[] = {{4, mmAABB(-80, -160, 0, 80, 160, 80)},
                 {3, mmAABB(-80, -160, 0, 80, 160, 80)},
                 {0, mmAABB(-70, -70, 0, 70, 70, 200)}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.state);
        weEntity* fireman = Placed(sbENTITY_FIREMAN, mmPnt3<float>(500, 500, 0));
        auto unit = std::make_unique<sacCoUnit>();
        // The qualified name runs the Init of the base class and not one of sacCoUnit's own, so
        // the unit is tied to its entity without any further setup.
        unit->weComponent::Init(fireman, fireman->GetPropertySet(), weCOMP_SAC_UNIT);
        unit->SetVitalState(c.state);
        fireman->AddComponent(unit.get());
        // The fixture's list owns the unit from here on. It is cleared after the editor is gone,
        // so the entity's plain pointer stays good for the whole test.
        components.push_back(std::move(unit));

        dedSelection selection;
        selection.ShowSelectionAxes = true;
        selection.SetSelected(fireman);
        draw.calls.clear();
        selection.Draw(mmPnt3<float>(0, 0, 0), 0);
        const std::vector<dedDrawCall> strips = draw.Of("strip");
        // One strip runs round the bottom of the box and the other round the top, and the four
        // lines join their corners.
        ASSERT_EQ(strips.size(), 2u);
        // For state 4 this is 500 - 80 - 5 = 415, and for state 0 it is 500 - 70 - 5 = 425.
        EXPECT_EQ(strips[0].points[0].x, 500.0f + c.box.min.x - 5.0f) << "widened by 5";
        EXPECT_EQ(strips[0].points[0].y, 500.0f + c.box.min.y - 5.0f);
        EXPECT_EQ(strips[0].points[0].z, c.box.min.z - 5.0f);
        EXPECT_EQ(strips[1].points[2].z, c.box.max.z + 5.0f);
        EXPECT_EQ(strips[0].colour, mgColor(0, 255, 0, 255));
        EXPECT_EQ(draw.Of("line").size(), 4u);
        const std::vector<dedDrawCall> bars = draw.Of("box");
        ASSERT_EQ(bars.size(), 3u);
        // The length comes from the box before it is widened. For 160 x 320 x 80 the diagonal is
        // about 366.6 and the bar about 549.9; for state 0 they are about 281.4 and 422.1.
        EXPECT_FLOAT_EQ(bars[0].points[1].x, 1.5f * (c.box.max - c.box.min).Length());
        EXPECT_EQ(draw.Of("pyramid").size(), 3u);

        // The display cursor's mode 4 hides it; a leaving entity is forgotten.
        draw.calls.clear();
        selection.Draw(mmPnt3<float>(0, 0, 0), dedSelection::CURSOR_MODE_HIDE);
        EXPECT_TRUE(draw.calls.empty());
        // The selection holds the entity by pointer, so it has to let go when the entity leaves
        // the level.
        selection.OnEntityLeaveLevel(0, fireman);
        EXPECT_EQ(selection.GetSelected(), nullptr);
    }
}

TEST_F(dedLayersTest, TriggersAreDrawnByTheirZoneAndAnUnknownZoneIsReportedEachFrame)
{
    sacActorManager* actors = level.GetSimu()->GetActorManager();
    weEntity* entity = Placed(sbENTITY_TRIGGER, mmPnt3<float>(300, 300, 0));
    // The actor manager makes the trigger component. The display is given this same manager in
    // Init and finds the trigger through it.
    actors->CreateComponents(entity, entity->GetPropertySet());
    auto* trigger = static_cast<sacCoTrigger*>(entity->GetComponent(weCOMP_SAC_TRIGGER));
    ASSERT_NE(trigger, nullptr);
    // The three sizes differ, so each number expected below can be traced to one of them.
    trigger->sizeX = 200, trigger->sizeY = 100, trigger->sizeZ = 50;
    trigger->zoneColor = mgColor(1, 2, 3, 4);
    dedTrigger display;
    display.Init(actors);
    display.Draw();
    EXPECT_TRUE(draw.calls.empty()) << "off when made";
    display.ShowTriggers = true;

    trigger->zone = sacCoTrigger::ZONE_SPHERE;
    display.Draw();
    ASSERT_EQ(draw.Of("spheretransformed").size(), 1u);
    // A sphere takes sizeX whole as its radius, 200, and not half of it as the box does.
    EXPECT_EQ(draw.Of("spheretransformed")[0].size, 200.0f);
    EXPECT_EQ(draw.Of("spheretransformed")[0].colour, mgColor(1, 2, 3, 4));
    trigger->zone = sacCoTrigger::ZONE_BOX;
    // The earlier sphere is still in the recorder. Asking for one kind at a time keeps it out of
    // the count.
    display.Draw();
    ASSERT_EQ(draw.Of("box").size(), 1u);
    // The box is centred in x and y, with half of 200 and half of 100 on each side, but its top is
    // the whole sizeZ of 50 above the origin.
    EXPECT_EQ(draw.Of("box")[0].points[0].x, -100.0f);
    EXPECT_EQ(draw.Of("box")[0].points[0].y, -50.0f);
    EXPECT_EQ(draw.Of("box")[0].points[1].z, 50.0f);

    // The value 2 is neither of the two zones drawn above.
    trigger->zone = 2;
    capture.Clear();
    display.Draw();
    display.Draw();
    // Two frames give two reports, so nothing remembers that the zone has already been reported.
    EXPECT_EQ(Reports(kxERR_FAILED), std::vector<std::string>(2, "Unknown trigger shape"));
    // The actor manager made these components, so it also has to destroy them. The fixture's
    // TearDown does that only for the editor's.
    actors->DestroyComponents(entity);
}

TEST_F(dedLayersTest, ACellWindowPastTheGridsEdgeWrapsByWholeWindows)
{
    // The window starts half its size before the centre: 10 - 4 / 2 = 8. With centre 1 and window
    // 6 it starts at -2, and -2 and -1 move up by 6 to 4 and 5. With centre 98 the last cell would
    // be 100, which moves down by 6 to 94. The order of the output is kept, so a wrapped cell
    // stays in its place.
    const struct
    {
        int32_t centre, window, size;
        std::vector<int32_t> cells;
    } cases[] = {
        {10, 4, 100, {8, 9, 10, 11}},
        {1, 6, 100, {4, 5, 0, 1, 2, 3}},
        {98, 6, 100, {95, 96, 97, 98, 99, 94}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.centre);
        kxVector<int32_t> out;
        dedPathDisplay::s_WindowAxis(c.centre, c.window, c.size, out);
        EXPECT_EQ(std::vector<int32_t>(out.begin(), out.end()), c.cells);
    }
}

TEST_F(dedLayersTest, CellFlagsStackAsMarkersAndNothingIsDrawnWithoutACamera)
{
    // The display is given the address of these switches, so they are declared before it and
    // outlive it.
    dedPathDisplay::Switches switches;
    switches.ShowCellFlags = true;
    switches.ShowPortals = true;
    sbGridManager* grid = level.GetSimu()->GetCellManager();
    dedPathDisplay display(grid, level.GetSimu()->GetPathManager(), &switches);
    display.SetKeepMarkers(true);
    // The window covers 4 x 4 cells round the place the camera looks at, which keeps the frame
    // small and still holds cell (5, 6).
    display.SetWindowSize(4);
    // Both switches are on, so the empty batches come from the missing camera alone.
    display.Draw();
    EXPECT_TRUE(display.GetMarkerBatch().GetFlushes().empty());
    EXPECT_TRUE(display.GetPortalBatch().GetFlushes().empty());

    // The camera looks down at cell (5, 6), whose passage byte has 0x01 and 0x08.
    sbSectorGroupInfo* people = grid->GetSectorManager().GetGroupInfo(sbMOVEMENT_PEOPLE);
    ASSERT_NE(people, nullptr);
    auto& masks = people->GetPassageMasks();
    // The table may be smaller than the level, so it is given 20 x 20 entries before any cell is
    // written.
    if (masks.size() < 20)
        masks.assign(20, kxVector<uint8_t>(20, 0));
    // Every other cell is set to zero, so the markers counted below can only come from the one
    // cell marked next.
    for (auto& column : masks)
        std::fill(column.begin(), column.end(), uint8_t(0));
    // The first index is x and the second y. 0x09 is 0x01 + 0x08, two separate flags, and each of
    // them gives a marker.
    masks[5][6] = 0x09;
    ASSERT_EQ(people->GetPassage(5, 6), 0x09);
    grid->GetCell(5, 6)->height = 40.0f;
    mgCamera camera;
    // The camera stands straight above its target, the centre of cell (5, 6): 5 x 100 + 50 = 550
    // and 6 x 100 + 50 = 650.
    camera.position = mmPnt3<float>(550, 650, 3000);
    camera.target = mmPnt3<float>(550, 650, 0);
    display.SetCamera(&camera);
    display.Draw();
    const kxVector<dedPathDisplay::Marker>& markers = display.GetMarkers();
    ASSERT_EQ(markers.size(), 2u);
    EXPECT_EQ(markers[0].colour, mgColor(255, 0, 0, 255));
    EXPECT_EQ(markers[0].at.z, 40.0f);
    EXPECT_EQ(markers[0].at.x, 550.0f);
    EXPECT_EQ(markers[1].colour, mgColor(255, 255, 0, 255));
    // The first marker sits on the ground at 40 and the next one 25 higher, at 65, so flags of one
    // cell do not cover each other.
    EXPECT_EQ(markers[1].at.z, 65.0f);
    // A marker takes 6 vertices, and both go out in one flush of 12.
    EXPECT_EQ(display.GetMarkerBatch().GetFlushes(), kxVector<uint32_t>{12});
}

// A canon unit whose water wall stands, fed by a tanker beside it: the wall's triangle and the splash
// box; W = 0 folds the triangle onto the line from P to P + H u; nothing without the switch or once
// the wall is down.
TEST_F(dedLayersTest, AStandingWaterWallIsDrawnAsItsTriangleAndSplashBox)
{
    sacActorManager* actors = level.GetSimu()->GetActorManager();
    wpPropertySet canonClass;
    canonClass.DeclareU32("UNIT", "Type", nullptr, 0x10)->SetRaw(sacUNIT_KIND_WATER_CANON);
    const auto unitAt = [&](uint16_t type, const mmPnt3<float>& at, wpPropertySet* cls) {
        weEntity* e = Placed(type, at);
        if (cls)
            e->GetPropertySet()->SetTemplate(cls);
        // The class is set before the components are made, because they are made from the property
        // set and the unit's kind is read through it.
        actors->CreateComponents(e, e->GetPropertySet());
        // Linking waits until both components exist, and a component that the entity does not have
        // is skipped.
        for (uint16_t id : {weCOMP_SAC_UNIT, weCOMP_SAC_CAPACITY})
            if (weComponent* c = e->GetComponent(id))
                c->Link(e->GetUID());
        actors->OnEntityEnterLevel(0, e);
        auto* capacity = static_cast<sacCoCapacity*>(e->GetComponent(weCOMP_SAC_CAPACITY));
        EXPECT_NE(capacity, nullptr);
        return e;
    };
    // The canon stands at x = 1000 and the tanker 150 further along x, beside it and out of the
    // line of fire, which runs along y.
    weEntity* canonUnit = unitAt(sbENTITY_FIREMAN, mmPnt3<float>(1000, 1000, 0), &canonClass);
    weEntity* tanker = unitAt(sbENTITY_FIREVEHICLE, mmPnt3<float>(1150, 1000, 0), nullptr);
    auto* tankerPosition = static_cast<sbCoEntityPosition*>(tanker->GetComponent(weCOMP_SB_ENTITY_POSITION));
    tankerPosition->SetGrid(level.GetSimu()->GetCellManager());
    // The way the tanker occupies the grid, a rectangle of 1 x 1, is settled before AddToGrid,
    // which enters it with these settings.
    tankerPosition->SetOccupationMode(sbOCCUPATION_RECTANGULAR);
    tankerPosition->SetOccupationType(2);
    tankerPosition->SetRectSize(1, 1);
    tankerPosition->SetOccupationActive(true);
    tankerPosition->AddToGrid();
    // This is a reference, so the values below go into the tanker's own reserve: 500 of 1000
    // points, with water as the agent.
    sacCapacityReserve& supply = static_cast<sacCoCapacity*>(tanker->GetComponent(weCOMP_SAC_CAPACITY))->GetUnitSet()->reserve;
    supply.reservePoints = 500.0f;
    supply.reserveMax = 1000.0f;
    supply.resupplyPower = 10.0f;
    supply.fireAgent = sacAGENT_WATER;
    auto* position = static_cast<sbCoEntityPosition*>(canonUnit->GetComponent(weCOMP_SB_ENTITY_POSITION));
    position->SetGrid(level.GetSimu()->GetCellManager());
    sacUnitCanon* canon = static_cast<sacCoUnit*>(canonUnit->GetComponent(weCOMP_SAC_UNIT))->GetCanonPart();
    ASSERT_NE(canon, nullptr);
    cglSFrameInfo step{};
    step.dt = step.step = 0.5f;
    step.clockScale = 1.0f;
    // A single step of half a second is enough for the canon to be supplied. This is confirmed
    // before it is deployed and the wall is asked for.
    canon->Update(&step);
    ASSERT_TRUE(canon->IsSupplied());
    canon->SetDeployed(true);
    // The target lies 800 away along negative y. SetWaterWall can refuse, so both its result and
    // the wall's state are looked at before anything is drawn.
    ASSERT_TRUE(canon->SetWaterWall(true, mmPnt3<float>(1000, 200, 0)));
    ASSERT_TRUE(canon->IsWallActive());

    dedCanonDisplay display;
    display.Init();
    display.SetActorManager(actors);
    display.Draw();
    EXPECT_TRUE(draw.calls.empty()) << "off when made";
    display.ShowCanons = true;
    // The properties are changed by reference while the wall already stands, and the next frame
    // draws with the new values.
    sacCanonProps& props = canon->GetProps();
    props.wallWidth = 0.0f;
    props.wallHeight = 700.0f;
    props.splashWidth = 200.0f, props.splashOffset = 50.0f, props.splashLength = 400.0f, props.splashHeight = 300.0f;
    display.Draw();
    const mmPnt3<float> p(1000, 1000, 0), d = mmNormalize(canon->GetAim());
    mmPnt3<float> u;
    // Rebuilds the wall's upward direction from the aim. For a level aim of (0, -1, 0) the side
    // vector is (-1, 0, 0) and u is (0, 0, 1), so a height of 700 ends at (1000, 1000, 700).
    mmPnt3<float>::Cross(u, mmNormalize(mmPnt3<float>(d.y, -d.x, 0)), d);
    const std::vector<dedDrawCall> lines = draw.Of("line");
    // The triangle has three sides. More lines are allowed, since only the first two are examined.
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ((lines[0].points[1] - lines[0].points[0]).Length(), 0.0f) << "W = 0: P to A is a point";
    for (int i : {0, 1})
    {
        SCOPED_TRACE(i);
        const mmPnt3<float> end = lines[1].points[size_t(i)];
        const mmPnt3<float> expected = i == 0 ? p : p + u * 700.0f;
        EXPECT_NEAR(end.x, expected.x, 0.01f);
        EXPECT_NEAR(end.y, expected.y, 0.01f);
        EXPECT_NEAR(end.z, expected.z, 0.01f);
    }
    EXPECT_EQ(lines[0].colour, mgColor(50, 50, 255, 255));
    const std::vector<dedDrawCall> boxes = draw.Of("boxpair");
    ASSERT_EQ(boxes.size(), 1u);
    // The corners are in the unit's own space, with forward along negative y. The width of 200
    // gives -100 to 100, the offset puts the near side at -50 and the length the far side at -50 -
    // 400 = -450, so y falls from the first corner to the second. The height of 300 is the top.
    EXPECT_EQ((boxes[0].points[0] - mmPnt3<float>(-100.0f, -50.0f, -1000.0f)).Length(), 0.0f);
    EXPECT_EQ((boxes[0].points[1] - mmPnt3<float>(100.0f, -450.0f, 300.0f)).Length(), 0.0f);
    EXPECT_EQ(boxes[0].colour, mgColor(0, 255, 0, 255));

    display.ShowCanons = false;
    draw.calls.clear();
    display.Draw();
    EXPECT_TRUE(draw.calls.empty()) << "switched off: nothing";
    // The wall is taken down before the switch goes back on, so this second empty frame is due to
    // the wall and not to the switch.
    canon->SetWaterWall(false, mmPnt3<float>(0, 0, 0));
    display.ShowCanons = true;
    display.Draw();
    EXPECT_TRUE(draw.calls.empty()) << "no standing wall: nothing";
    // Both entities leave the level before their components are destroyed, through the same
    // manager that brought them in.
    actors->OnEntityLeaveLevel(0, tanker);
    actors->OnEntityLeaveLevel(0, canonUnit);
    actors->DestroyComponents(tanker);
    actors->DestroyComponents(canonUnit);
    for (weEntity* e : {tanker, canonUnit}) // entering the level hung the fixture's nodes in the scene
        if (sgINode* node = static_cast<sbCoEntityPosition*>(e->GetComponent(weCOMP_SB_ENTITY_POSITION))->GetNode())
            node->SetParent(nullptr);
}
