// The editor manager: with every switch off a frame draws only the cursor cell square; the shape
// switches act as entities enter; the selection lines skip vanished entities; the block is nine bytes;
// every switch is a console variable; a level brings its grids and path display, which the path
// switches reach.
#include "DISPLAY/DisplayEditor/dedCoShape.h"
#include "DISPLAY/DisplayEditor/dedDisplayFire.h"
#include "DISPLAY/DisplayEditor/dedGrid.h"
#include "DISPLAY/DisplayEditor/dedPathDisplay.h"
#include "DISPLAY/DisplayEditor/dedVertexBatch.h"
#include "DISPLAY/DisplayEditor/dedTrigger.h"
#include "KXLIB/Core/kxCoreInstruction.h"
#include "KXLIB/Core/kxInstruction.h"
#include "KXLIB/Core/kxStreamBin.h"
#include "SIMU/SimuBase/sbCell.h"
#include "SIMU/SimuBase/sbGridManager.h"
#include "SIMU/SimuPath/spPathManager.h"
#include "SIMU/SimuWorld/swSimuManager.h"
#include "WORLD/WorldBase/wbTag.h"
#include "tests/DISPLAY/DisplayEditor/dedEditorFixture.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
// Adds the two steps that take a placed entity into the overlay: CreateComponents gives it its
// shape, OnEntityEnterLevel puts that shape into the editor's list. The fixture's TearDown takes
// the editor's components off the entities again.
class dedEditorTest : public dedEditorFixture
{
protected:
    dedCoShape* ShapeOf(weEntity* entity)
    {
        // The component is found by its id alone and the cast tests nothing. Callers use the
        // result at once, so the entity must have been through CreateComponents first.
        return static_cast<dedCoShape*>(entity->GetComponent(weCOMP_DED_SHAPE));
    }
    // The entity with its shape, entered into the level.
    weEntity* Entered(uint16_t type)
    {
        // Entities made here share the point (250, 250, 0). The selection test counts on it when
        // it expects a line to end at x = 250.
        weEntity* entity = Placed(type, mmPnt3<float>(250, 250, 0));
        editor->CreateComponents(entity, entity->GetPropertySet());
        // Entering comes after the components are made, because this is the moment when the shape
        // is listed and its visibility is settled from the switches.
        editor->OnEntityEnterLevel(0, entity);
        return entity;
    }
};
} // namespace

TEST_F(dedEditorTest, WithEverySwitchOffOnlyTheCursorCellSquareIsDrawn)
{
    // Two entities with shapes stand in the level, so an empty frame below means that they were
    // left out, not that there was nothing to draw.
    Entered(sbENTITY_WAYPOINT);
    Entered(sbENTITY_HOTPOINT);
    // The ground of the cell is raised to 120, so the expected line height of 120 + 8 = 128 can
    // only come from this cell and not from a fixed level.
    level.GetSimu()->GetCellManager()->GetCell(3, 4)->height = 120.0f;
    // Cells run from 0 to 19 on each axis. A single coordinate outside that range, -1 or 20, is
    // enough to suppress the square, even when the other one is valid.
    const struct
    {
        int32_t x, y;
        bool square;
    } cases[] = {{3, 4, true}, {-1, -1, false}, {-1, 4, false}, {3, -1, false}, {20, 4, false}, {3, 20, false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.y);
        // The recorder keeps adding to its list, so it is emptied before each case to count one
        // frame only.
        draw.calls.clear();
        editor->SetCursorCell(c.x, c.y);
        editor->DrawDebug(nullptr, mmPnt3<float>(0, 0, 0));
        if (!c.square)
        {
            EXPECT_TRUE(draw.calls.empty());
            continue;
        }
        ASSERT_EQ(draw.calls.size(), 4u);
        // A cell is 100 wide, so cell (3, 4) spans 300 to 400 in x and 400 to 500 in y. The first
        // corner is repeated at the end, which lets edge i run from corner i to corner i + 1
        // without wrapping.
        const float corners[5][2] = {{300, 400}, {400, 400}, {400, 500}, {300, 500}, {300, 400}};
        for (int i = 0; i < 4; ++i)
        {
            const dedDrawCall& line = draw.calls[size_t(i)];
            EXPECT_EQ(line.kind, "line");
            EXPECT_EQ(line.colour, mgColor(255, 255, 255, 255));
            EXPECT_EQ(line.points[0].x, corners[i][0]);
            EXPECT_EQ(line.points[0].y, corners[i][1]);
            EXPECT_EQ(line.points[1].x, corners[i + 1][0]);
            EXPECT_EQ(line.points[1].y, corners[i + 1][1]);
            EXPECT_EQ(line.points[0].z, 128.0f) << "8 above the cell's ground";
        }
    }
}

TEST_F(dedEditorTest, ShapeSwitchesActWhenAnEntityEnters)
{
    // These three enter while the switches are off. They are looked at again after the switches
    // are turned on, to show that visibility is not worked out anew.
    weEntity* before = Entered(sbENTITY_WAYPOINT);
    weEntity* sound = Entered(sbENTITY_SOUND);
    weEntity* hot = Entered(sbENTITY_HOTPOINT);
    EXPECT_TRUE(ShapeOf(before)->GetShape()->IsHidden());
    EXPECT_TRUE(ShapeOf(sound)->GetShape()->IsHidden());
    EXPECT_TRUE(ShapeOf(hot)->GetShape()->IsHidden()) << "the fire display's master is off";

    // Two separate switches are set: the editor's own covers the waypoint, while the hot point
    // follows the master switch of the fire display.
    editor->ShowEntityShapes = true;
    editor->GetFireDisplay()->ShowHotPoints = true;
    weEntity* after = Entered(sbENTITY_WAYPOINT);
    weEntity* soundAfter = Entered(sbENTITY_SOUND);
    weEntity* hotAfter = Entered(sbENTITY_HOTPOINT);
    EXPECT_TRUE(ShapeOf(before)->GetShape()->IsHidden()) << "a shape already there keeps its visibility";
    EXPECT_FALSE(ShapeOf(after)->GetShape()->IsHidden());
    EXPECT_TRUE(ShapeOf(soundAfter)->GetShape()->IsHidden()) << "sounds have a switch of their own";
    EXPECT_FALSE(ShapeOf(hotAfter)->GetShape()->IsHidden());
    // Three entities entered before the switches and three after. Hidden shapes are listed as
    // well, which gives 6.
    EXPECT_EQ(editor->GetShapes().size(), 6u);

    // An entity whose shape is not listed leaves the list as it was.
    weEntity* stranger = Placed(sbENTITY_WAYPOINT, mmPnt3<float>(0, 0, 0));
    editor->CreateComponents(stranger, stranger->GetPropertySet());
    // This is a copy and not a reference, so the comparison below is with the list as it stood
    // before the call.
    const kxVector<dedCoShape*> listed = editor->GetShapes();
    editor->OnEntityLeaveLevel(0, stranger);
    EXPECT_EQ(editor->GetShapes(), listed);
    editor->OnEntityLeaveLevel(0, before);
    EXPECT_EQ(editor->GetShapes().size(), 5u);
}

TEST_F(dedEditorTest, SelectionLinesGoToTheEntitiesThatStillExist)
{
    weEntity* unit = Entered(sbENTITY_FIREMAN);
    // The second id belongs to no entity of this test and must simply give no line. The vector
    // stays in scope until ClearSelectionList, so its address is good for every frame that may use
    // it.
    const kxVector<uint32_t> selection = {unit->GetUID(), 987654321u};
    editor->SetSelectionList(&selection);
    editor->DrawDebug(nullptr, mmPnt3<float>(100, 100, 0));
    const std::vector<dedDrawCall> lines = draw.Of("line");
    ASSERT_EQ(lines.size(), 1u);
    // The given point and the fireman both stand at z = 0, so 50 is the lift of the line at each
    // end.
    EXPECT_EQ(lines[0].points[0].z, 50.0f);
    EXPECT_EQ(lines[0].points[1].x, 250.0f);
    EXPECT_EQ(lines[0].points[1].z, 50.0f);
    EXPECT_EQ(lines[0].colour, mgColor(255, 0, 0, 255));
    EXPECT_EQ(lines[0].colour2, mgColor(0, 0, 255, 255));
    // No cursor cell is set in this test, so once the selection is cleared no square is left to
    // draw either and the frame is empty.
    editor->ClearSelectionList();
    draw.calls.clear();
    editor->DrawDebug(nullptr, mmPnt3<float>(100, 100, 0));
    EXPECT_TRUE(draw.calls.empty());
}

TEST_F(dedEditorTest, SavingWritesNineBytesAndANewerBlockIsReported)
{
    kxStreamBin out;
    out.SetDirection(kxSTREAM_WRITE);
    ASSERT_TRUE(editor->Serialize(out, 0));
    ASSERT_EQ(out.GetSize(), 9u);
    // The block is copied so that one byte can be altered while the writing stream keeps its own
    // buffer.
    std::vector<uint8_t> bytes(out.GetBuffer(), out.GetBuffer() + 9);
    // Byte 4 is 1 as saved. Changing this byte alone to 2 is enough to have the block reported as
    // an incompatible version.
    EXPECT_EQ(bytes[4], 1u);
    bytes[4] = 2;
    kxStreamBin in;
    in.CopyFrom(bytes.data(), 9, 0);
    in.SetDirection(kxSTREAM_READ);
    capture.Clear();
    // Serialize still returns true for the newer block. A caller learns of the mismatch from the
    // report, not from the return value.
    ASSERT_TRUE(editor->Serialize(in, 0));
    EXPECT_EQ(Reports(kxERR_FAILED), std::vector<std::string>{"Incompatible file version. Unable to load file"});
}

TEST_F(dedEditorTest, EverySwitchIsAConsoleVariableOffAtStart)
{
    // The table comes with the program's start; here the editor is built again once it is there.
    if (!kxInstruction::s_GetInstance())
        kxInitDecodeInstruction();
    // SetUp has already built this editor, so it is released before the second Build, the one that
    // ties the switches to the table.
    editor->Release();
    ASSERT_TRUE(editor->Build(nullptr, nullptr, level.GetSimu(), nullptr, nullptr));
    kxInstruction* table = kxInstruction::s_GetInstance();
    for (const char* name : {"ShowHotPoints", "ShowGenerators", "ShowEntityShapes", "ShowPickBoxes", "ShowTriggers",
                             "ShowCanons", "ShowCursorCross", "ShowFireSoundRangeMin", "ShowCellFlags", "UseVehicleLayer",
                             "ShowAStar", "ShowDirections", "ShowGraphNode"})
    {
        SCOPED_TRACE(name);
        // FindSwitch gives the address of the live switch, so the same pointer reads true and then
        // false as the two commands are executed.
        bool* value = editor->FindSwitch(name);
        ASSERT_NE(value, nullptr);
        EXPECT_FALSE(*value);
        EXPECT_TRUE(table->Execute(kxString((std::string(name) + " 1").c_str())));
        EXPECT_TRUE(*value);
        // Each switch is turned off again, so ShowTriggers is known to be off before the word form
        // is tried after the loop.
        EXPECT_TRUE(table->Execute(kxString((std::string(name) + " 0").c_str())));
        EXPECT_FALSE(*value);
    }
    // The word "on" is accepted as well as 1. The result is read from the trigger display itself,
    // which shows that the command writes to the member that the display uses.
    EXPECT_TRUE(table->Execute(kxString("ShowTriggers on")));
    EXPECT_TRUE(editor->GetTriggerDisplay()->ShowTriggers);
    // Released, the commands reach nothing.
    editor->Release();
    // Execute returns true even though the editor is released, so its result tells that the
    // command was accepted, not that a switch changed.
    EXPECT_TRUE(table->Execute(kxString("ShowTriggers 1")));
    // The editor is built once more because TearDown still calls LevelRelease and Release on it.
    ASSERT_TRUE(editor->Build(nullptr, nullptr, level.GetSimu(), nullptr, nullptr));
}

TEST_F(dedEditorTest, ALevelBringsTwoHiddenGridsAndThePathDisplay)
{
    // SetUp's LevelCreate made this grid. It is the current one as long as no owner is set.
    dedGrid* first = editor->GetCurrentGrid();
    ASSERT_NE(first, nullptr);
    EXPECT_FALSE(first->IsVisible());
    ASSERT_NE(editor->GetPathDisplay(), nullptr);
    editor->SetOwner(0);
    dedGrid* second = editor->GetCurrentGrid();
    EXPECT_NE(second, first) << "the second grid while the manager has an owner";
    // The cell manager is a grid manager that the grid holds through its base class, so the cast
    // brings both pointers to the same type before they are compared.
    EXPECT_EQ(second->GetCellSource(), static_cast<const sbCellManager*>(level.GetSimu()->GetCellManager()));
    // The grid in use is the one drawn.
    ASSERT_TRUE(second->SetVisible(true));
    editor->DrawDebug(nullptr, mmPnt3<float>(0, 0, 0));
    ASSERT_EQ(draw.Of("triangles").size(), 1u);
    // A cell is two triangles, 6 vertices, so 20 x 20 cells give 2400. The single call shows that
    // the hidden first grid adds nothing.
    EXPECT_EQ(draw.Of("triangles")[0].points.size(), 6u * 20u * 20u);
    // The value 255 stands for no owner and brings the first grid back.
    editor->SetOwner(255);
    EXPECT_EQ(editor->GetCurrentGrid(), first);
    // TearDown calls LevelRelease(0) again, so releasing a level that is already released has to
    // be tolerated.
    editor->LevelRelease(0);
    EXPECT_EQ(editor->GetCurrentGrid(), nullptr);
    EXPECT_EQ(editor->GetPathDisplay(), nullptr);
    EXPECT_TRUE(editor->GetShapes().empty());
}

// The level's path display takes its switches from the editor's console variables: the search switch
// turns the path manager's recording on a frame later (and off again), and the direction layer draws
// the editor's direction list.
TEST_F(dedEditorTest, ThePathSwitchesReachTheLevelsPathDisplay)
{
    spPathManager* paths = level.GetSimu()->GetPathManager();
    ASSERT_NE(paths, nullptr);
    ASSERT_NE(editor->GetPathDisplay(), nullptr);
    dedVertexBatch& arrows = editor->GetPathDisplay()->GetArrowBatch();
    // A first frame with the switches off gives the starting point: no recording and nothing in
    // the arrow batch.
    editor->DrawDebug(nullptr, mmPnt3<float>(0, 0, 0));
    EXPECT_FALSE(paths->IsAStarRecording());
    EXPECT_TRUE(arrows.GetFlushes().empty());

    bool* search = editor->FindSwitch("ShowAStar");
    ASSERT_NE(search, nullptr);
    *search = true;
    // Setting the switch changes only a flag. The frame is what carries it to the path manager, so
    // each change is followed by a DrawDebug before the recording state is read.
    editor->DrawDebug(nullptr, mmPnt3<float>(0, 0, 0));
    EXPECT_TRUE(paths->IsAStarRecording());
    *search = false;
    editor->DrawDebug(nullptr, mmPnt3<float>(0, 0, 0));
    EXPECT_FALSE(paths->IsAStarRecording());

    editor->GetDirectionList().push_back({2, 2, 1, 1});
    editor->GetDirectionList().push_back({3, 2, 4, 0});
    *editor->FindSwitch("ShowDirections") = true;
    editor->DrawDebug(nullptr, mmPnt3<float>(0, 0, 0));
    // Both records go out in a single flush of 2 x 3 = 6 vertices.
    ASSERT_EQ(arrows.GetFlushes().size(), 1u);
    EXPECT_EQ(arrows.GetFlushes()[0], 3u * 2u) << "one arrow triangle a record";
}
