// The small layers: the grid shows its cells once and frees them when hidden; the selection box of a
// person follows its state; triggers are drawn by their zone and an unknown zone is reported each
// frame; the path display's cell window wraps and its flags stack as markers.
#include "DISPLAY/DisplayEditor/dedGrid.h"
#include "DISPLAY/DisplayEditor/dedPathDisplay.h"
#include "DISPLAY/DisplayEditor/dedSelection.h"
#include "DISPLAY/DisplayEditor/dedTrigger.h"
#include "DISPLAY/DisplayEditor/dedVertexBatch.h"
#include "KXLIB/Graph3D/LowLevel/mgCamera.h"
#include "SIMU/SimuActor/sacActorManager.h"
#include "SIMU/SimuActor/sacCoTrigger.h"
#include "SIMU/SimuActor/sacCoUnit.h"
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
    EXPECT_TRUE(never.SetVisible(false)) << "hiding a grid that never showed frees nothing";
    EXPECT_EQ(never.GetElementCount(), 0u);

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
        ASSERT_EQ(draw.Of("triangles").size(), 1u);
        EXPECT_EQ(draw.Of("triangles")[0].points.size(), 6u * c.shown);
        EXPECT_EQ(draw.Of("triangles")[0].colour, mgColor(10, 10, 10, 150));
        ASSERT_TRUE(grid.SetVisible(false));
        EXPECT_TRUE(grid.GetNode().GetCells().empty());
        draw.calls.clear();
        grid.Draw();
        EXPECT_TRUE(draw.calls.empty());
    }
}

TEST_F(dedLayersTest, APersonsBoxFollowsItsStateAndTheAxesItsDiagonal)
{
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
        unit->weComponent::Init(fireman, fireman->GetPropertySet(), weCOMP_SAC_UNIT);
        unit->SetVitalState(c.state);
        fireman->AddComponent(unit.get());
        components.push_back(std::move(unit));

        dedSelection selection;
        selection.ShowSelectionAxes = true;
        selection.SetSelected(fireman);
        draw.calls.clear();
        selection.Draw(mmPnt3<float>(0, 0, 0), 0);
        const std::vector<dedDrawCall> strips = draw.Of("strip");
        ASSERT_EQ(strips.size(), 2u);
        EXPECT_EQ(strips[0].points[0].x, 500.0f + c.box.min.x - 5.0f) << "widened by 5";
        EXPECT_EQ(strips[0].points[0].y, 500.0f + c.box.min.y - 5.0f);
        EXPECT_EQ(strips[0].points[0].z, c.box.min.z - 5.0f);
        EXPECT_EQ(strips[1].points[2].z, c.box.max.z + 5.0f);
        EXPECT_EQ(strips[0].colour, mgColor(0, 255, 0, 255));
        EXPECT_EQ(draw.Of("line").size(), 4u);
        const std::vector<dedDrawCall> bars = draw.Of("box");
        ASSERT_EQ(bars.size(), 3u);
        EXPECT_FLOAT_EQ(bars[0].points[1].x, 1.5f * (c.box.max - c.box.min).Length());
        EXPECT_EQ(draw.Of("pyramid").size(), 3u);

        // The display cursor's mode 4 hides it; a leaving entity is forgotten.
        draw.calls.clear();
        selection.Draw(mmPnt3<float>(0, 0, 0), dedSelection::CURSOR_MODE_HIDE);
        EXPECT_TRUE(draw.calls.empty());
        selection.OnEntityLeaveLevel(0, fireman);
        EXPECT_EQ(selection.GetSelected(), nullptr);
    }
}

TEST_F(dedLayersTest, TriggersAreDrawnByTheirZoneAndAnUnknownZoneIsReportedEachFrame)
{
    sacActorManager* actors = level.GetSimu()->GetActorManager();
    weEntity* entity = Placed(sbENTITY_TRIGGER, mmPnt3<float>(300, 300, 0));
    actors->CreateComponents(entity, entity->GetPropertySet());
    auto* trigger = static_cast<sacCoTrigger*>(entity->GetComponent(weCOMP_SAC_TRIGGER));
    ASSERT_NE(trigger, nullptr);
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
    EXPECT_EQ(draw.Of("spheretransformed")[0].size, 200.0f);
    EXPECT_EQ(draw.Of("spheretransformed")[0].colour, mgColor(1, 2, 3, 4));
    trigger->zone = sacCoTrigger::ZONE_BOX;
    display.Draw();
    ASSERT_EQ(draw.Of("box").size(), 1u);
    EXPECT_EQ(draw.Of("box")[0].points[0].x, -100.0f);
    EXPECT_EQ(draw.Of("box")[0].points[0].y, -50.0f);
    EXPECT_EQ(draw.Of("box")[0].points[1].z, 50.0f);

    trigger->zone = 2;
    capture.Clear();
    display.Draw();
    display.Draw();
    EXPECT_EQ(Reports(kxERR_FAILED), std::vector<std::string>(2, "Unknown trigger shape"));
    actors->DestroyComponents(entity);
}

TEST_F(dedLayersTest, ACellWindowPastTheGridsEdgeWrapsByWholeWindows)
{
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
    dedPathDisplay::Switches switches;
    switches.ShowCellFlags = true;
    switches.ShowPortals = true;
    sbGridManager* grid = level.GetSimu()->GetCellManager();
    dedPathDisplay display(grid, level.GetSimu()->GetPathManager(), &switches);
    display.SetKeepMarkers(true);
    display.SetWindowSize(4);
    display.Draw();
    EXPECT_TRUE(display.GetMarkerBatch().GetFlushes().empty());
    EXPECT_TRUE(display.GetPortalBatch().GetFlushes().empty());

    // The camera looks down at cell (5, 6), whose passage byte has 0x01 and 0x08.
    sbSectorGroupInfo* people = grid->GetSectorManager().GetGroupInfo(sbMOVEMENT_PEOPLE);
    ASSERT_NE(people, nullptr);
    auto& masks = people->GetPassageMasks();
    if (masks.size() < 20)
        masks.assign(20, kxVector<uint8_t>(20, 0));
    for (auto& column : masks)
        std::fill(column.begin(), column.end(), uint8_t(0));
    masks[5][6] = 0x09;
    ASSERT_EQ(people->GetPassage(5, 6), 0x09);
    grid->GetCell(5, 6)->height = 40.0f;
    mgCamera camera;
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
    EXPECT_EQ(markers[1].at.z, 65.0f);
    EXPECT_EQ(display.GetMarkerBatch().GetFlushes(), kxVector<uint32_t>{12});
}
