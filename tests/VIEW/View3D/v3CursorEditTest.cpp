// The designers' two editing cursors: the grab cursor (drag, turn, put back, record, link) and the
// occupation cursor (paint and erase cells of the grid or of a chosen entity's footprint).
#include "CORE/CoreCommand/ccmCommand.h"
#include "CORE/CoreCommand/ccmCommandHistory.h"
#include "SIMU/SimuBase/sbCell.h"
#include "SIMU/SimuBase/sbCellManager.h"
#include "SIMU/SimuBase/sbCoEntityPosition.h"
#include "SIMU/SimuBase/sbGridManager.h"
#include "KXLIB/Graph3D/LowLevel/mgEngineDx.h"
#include "KXLIB/Graph3D/LowLevel/mgTextureCtrl.h"
#include "KXLIB/Graph3D/LowLevel/mgTextureDx.h"
#include "VIEW/View3D/v3CursorGrab.h"
#include "VIEW/View3D/v3CursorOccupation.h"
#include "tests/VIEW/View3D/v3CursorTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>

namespace
{
// What the grab cursor asked the world to record.
struct MadeCommand : ccmCommand
{
    // Either "move" or "link", and it tells which fields count. A move fills first, from and to; a
    // link fills first, second, kind and direction. The rest keep their zero or default values.
    std::string what;
    uint32_t first = 0, second = 0;
    int32_t kind = 0, direction = 0;
    sbSPosition from, to;
    // Stays empty, so a recorded command only carries its arguments and what the tests see in the
    // world comes from the cursor itself.
    void Do() override {}
    bool Describe(kxString& out) override
    {
        out = what.c_str();
        return true;
    }
};

// Stands in the moveEntity slot. It copies both poses, so the from and to checked later are the
// ones passed at the drop, whatever happens to the entity afterwards. The command is made with new
// and handed over; nothing in this test deletes it.
ccmCommand* MakeMove(awdWorldManager*, uint32_t uid, const sbSPosition& from, const sbSPosition& to)
{
    auto* c = new MadeCommand;
    c->what = "move";
    c->first = uid;
    c->from = from;
    c->to = to;
    return c;
}

// Stands in the createLink slot and keeps the arguments in the order given, so a test can tell the
// source point (first) from the target (second).
ccmCommand* MakeLink(awdWorldManager*, uint32_t first, uint32_t second, int32_t kind, int32_t direction)
{
    auto* c = new MadeCommand;
    c->what = "link";
    c->first = first;
    c->second = second;
    c->kind = kind;
    c->direction = direction;
    return c;
}

// Answers every unlink request with no command, as for two points that have no link between them.
// The cursor must then add nothing to the history.
ccmCommand* NoLinkToDelete(awdWorldManager*, uint32_t, uint32_t)
{
    return nullptr;
}

constexpr float DEGREE = std::numbers::pi_v<float> / 180.0f;
} // namespace

class v3CursorEditTest : public v3CursorFixture
{
protected:
    // The base fixture goes first because the keys, services and cursors used here come from it.
    // The history and the command makers are in place before the grab mode is set, so any grab in
    // a test can already record.
    void SetUp() override
    {
        v3CursorFixture::SetUp();
        history = ccmCommandHistory::s_Create(20);
        v3EditorCommands commands;
        commands.moveEntity = &MakeMove;
        commands.createLink = &MakeLink;
        commands.deleteLink = &NoLinkToDelete;
        v3CursorGrab::s_SetEditorCommands(commands);
        ground = Wall(0);
        // The key is the action's first letter: for "ForceLink", 'A' + ('F' - 'A') gives 'F'. The
        // four names begin with F, C, S and L, so no two actions share a key. A new action needs a
        // free initial.
        for (const char* action : {"ForceLink", "ConstraintLink", "SmokeLink", "LinkEntity"})
            keys.AddBinding(action, 'A' + uint16_t(action[0] - 'A'), ckKEY_DOWN, 0, 0);
        // Done after the bindings are added, so the services get a key table that already holds
        // the link actions.
        services->Init(&keys);
        cursors.SetCursorMode(v3CursorManager::MODE_GRAB);
        grab = cursors.GetGrabCursor();
    }
    // The editor commands and the history are reached through static functions and would outlast
    // this test. Both are reset before the base fixture goes, so the next test doesn't meet makers
    // or records left by this one.
    void TearDown() override
    {
        v3CursorGrab::s_SetEditorCommands(v3EditorCommands{});
        ccmCommandHistory::s_Destroy();
        v3CursorFixture::TearDown();
    }
    // Reads the pose from the position component at the moment of the call and returns a copy. The
    // component is used unchecked, so the entity must have one.
    sbSPosition Pose(const weEntity* e) const
    {
        sbSPosition pose;
        v3CursorGrab::s_PositionOf(e)->GetPosition(pose);
        return pose;
    }
    // The pointer at a pixel over the entity (when given, in front) and a ground point behind.
    void Over(int32_t x, int32_t y, const weEntity* e, mmPnt3<float> groundPoint)
    {
        // The order is front to back. The entity is hit at its current place, so during a drag the
        // hit moves along with it, while the ground point is the caller's choice.
        std::vector<Hit> hits;
        if (e)
            hits.push_back({NodeOf(e), Pose(e).position});
        hits.push_back({ground, groundPoint});
        // The pick result has to be set before the mouse move, or the cursor would work with the
        // hits of the previous position.
        PointAt(hits, groundPoint);
        cursors.OnMouseMove(x, y);
    }
    // The button state is set before the handler is called, so the handler and any later mouse
    // move find the button down.
    void Press(bool left)
    {
        (left ? services->GetInput().left : services->GetInput().right) = true;
        if (left)
            cursors.OnLeftButtonDown();
        else
            cursors.OnRightButtonDown();
    }
    // Clears the state first, then reports the release. The right button has no handler of its own
    // here: its release goes through OnButtonUp, the left one through OnLeftButtonUp.
    void Release(bool left)
    {
        (left ? services->GetInput().left : services->GetInput().right) = false;
        if (left)
            cursors.OnLeftButtonUp();
        else
            cursors.OnButtonUp();
    }
    // Index 0 is the latest command. The cast holds because the makers installed in SetUp return
    // either a MadeCommand or null; a maker returning another type would break it.
    const MadeCommand* Newest() const { return static_cast<const MadeCommand*>(history->GetDone(0)); }

    // Set by s_Create in SetUp and no longer usable after s_Destroy in TearDown.
    ccmCommandHistory* history = nullptr;
    sgINode* ground = nullptr;
    v3CursorGrab* grab = nullptr;
};

TEST_F(v3CursorEditTest, AClickSelectsWithoutMovingAndRecordsNothing)
{
    weEntity* truck = Make(sbENTITY_FIREVEHICLE, 1500.0f, 1500.0f);
    Over(400, 300, truck, mmPnt3<float>(1500.0f, 1500.0f, 0.0f));
    Press(true);
    EXPECT_EQ(grab->GetGrabbedEntity(), truck);
    EXPECT_EQ(SelectionIds(), std::vector<uint32_t>{truck->GetUID()});
    // The pointer goes 9 pixels on each axis, almost 13 in a straight line, and the ground point
    // shifts by 90. If this counted as a drag, the truck would stand at 1590, 1410 in the checks
    // below.
    Over(409, 291, truck, mmPnt3<float>(1590.0f, 1410.0f, 0.0f)); // 9 pixels: still a click
    EXPECT_FALSE(grab->IsDragging());
    Release(true);
    EXPECT_FLOAT_EQ(Pose(truck).position.x, 1500.0f);
    EXPECT_FLOAT_EQ(Pose(truck).position.y, 1500.0f);
    EXPECT_EQ(history->GetDoneCount(), 0u);
    // The grab and the selection end separately: the release drops the grabbed entity but leaves
    // it selected.
    EXPECT_EQ(grab->GetGrabbedEntity(), nullptr);
    EXPECT_EQ(SelectionIds(), std::vector<uint32_t>{truck->GetUID()}) << "the click keeps it selected";
}

TEST_F(v3CursorEditTest, ADragMovesTheSelectionByTheGroundDeltaAndTheDropIsRecorded)
{
    weEntity* truck = Make(sbENTITY_FIREVEHICLE, 1500.0f, 1500.0f);
    weEntity* item = Make(sbENTITY_ITEM, 1000.0f, 800.0f);
    // Selected before the truck is pressed, which is why the item comes first in the expected id
    // list.
    Select({item});
    services->GetInput().ctrl = true; // keeps the item selected when the truck is taken
    Over(400, 300, truck, mmPnt3<float>(1500.0f, 1500.0f, 0.0f));
    Press(true);
    // Ctrl has two meanings: at the press it adds to the selection, during the move it turns the
    // drag into an up and down one. It must be up again before the pointer moves.
    services->GetInput().ctrl = false;
    ASSERT_EQ(SelectionIds(), (std::vector<uint32_t>{item->GetUID(), truck->GetUID()}));
    // The truck itself is in front under the pointer: the ground behind it carries it.
    Over(440, 280, truck, mmPnt3<float>(1800.0f, 1700.0f, 0.0f));
    EXPECT_TRUE(grab->IsDragging());
    // The ground point went from 1500, 1500 to 1800, 1700, a shift of 300, 200. The item gets the
    // same shift: 1000 + 300 = 1300 and 800 + 200 = 1000.
    EXPECT_FLOAT_EQ(Pose(truck).position.x, 1800.0f);
    EXPECT_FLOAT_EQ(Pose(truck).position.y, 1700.0f);
    EXPECT_FLOAT_EQ(Pose(item).position.x, 1300.0f) << "the other selected entity moves alike";
    EXPECT_FLOAT_EQ(Pose(item).position.y, 1000.0f);
    EXPECT_EQ(Unit(truck)->GetWaitingPost().x, 1800.0f) << "the unit waits at its new place";
    Over(10, 10, truck, mmPnt3<float>(-5000.0f, 1700.0f, 0.0f));
    EXPECT_FLOAT_EQ(Pose(truck).position.x, 0.0f) << "kept on the level's grid";

    // Coming back from the grid's edge gives 1800 again, so the place follows from the pointer and
    // not from adding steps to the clamped position.
    Over(440, 280, truck, mmPnt3<float>(1800.0f, 1700.0f, 0.0f));
    Release(true);
    // Two entities moved but one command is recorded, and it names the truck, the entity that was
    // grabbed.
    ASSERT_EQ(history->GetDoneCount(), 1u);
    EXPECT_EQ(Newest()->what, "move");
    EXPECT_EQ(Newest()->first, truck->GetUID());
    EXPECT_FLOAT_EQ(Newest()->from.position.x, 1500.0f);
    EXPECT_FLOAT_EQ(Newest()->to.position.x, 1800.0f);
    EXPECT_EQ(grab->GetGrabbedEntity(), nullptr);
}

TEST_F(v3CursorEditTest, EscapeOrAModeSwitchDuringADragPutsTheSelectionBack)
{
    // Both ways of breaking off a drag must end alike. The history is shared by the two rounds, so
    // its count has to stay 0 through both.
    for (bool escape : {true, false})
    {
        SCOPED_TRACE(escape ? "escape" : "mode switch");
        // The second round ends in play mode and the first in grab mode, so each round sets the
        // mode it needs.
        cursors.SetCursorMode(v3CursorManager::MODE_GRAB);
        weEntity* truck = Make(sbENTITY_FIREVEHICLE, 1500.0f, 1500.0f);
        Over(400, 300, truck, mmPnt3<float>(1500.0f, 1500.0f, 0.0f));
        Press(true);
        Over(450, 300, truck, mmPnt3<float>(2100.0f, 1500.0f, 0.0f));
        ASSERT_FLOAT_EQ(Pose(truck).position.x, 2100.0f);
        // ReleaseInput is called directly for the escape case; the other case reaches the same
        // result through the manager.
        if (escape)
            grab->ReleaseInput();
        else
            cursors.SetCursorMode(v3CursorManager::MODE_PLAY);
        EXPECT_FLOAT_EQ(Pose(truck).position.x, 1500.0f);
        EXPECT_EQ(grab->GetGrabbedEntity(), nullptr);
        EXPECT_TRUE(Selection().empty());
        // The button comes up only after the grab was broken off. This late release must find no
        // grab, or it would record a move that was already undone.
        services->GetInput().left = false;
        cursors.OnLeftButtonUp();
        EXPECT_EQ(history->GetDoneCount(), 0u) << "nothing to record after the object went back";
    }
}

TEST_F(v3CursorEditTest, CtrlDragsUpAndDownInsteadOfAcross)
{
    weEntity* truck = Make(sbENTITY_FIREVEHICLE, 1500.0f, 1500.0f);
    Over(400, 300, truck, mmPnt3<float>(1500.0f, 1500.0f, 0.0f));
    Press(true);
    // Pressed after the grab began, so it acts on the drag and not on the selection.
    services->GetInput().ctrl = true;
    // The ground point shifts by 600 and 500, so a drag that still went across would show in x or
    // y.
    Over(460, 250, truck, mmPnt3<float>(2100.0f, 2000.0f, 0.0f));
    EXPECT_FLOAT_EQ(Pose(truck).position.x, 1500.0f);
    EXPECT_FLOAT_EQ(Pose(truck).position.y, 1500.0f);
    services->GetInput().ctrl = false;
}

TEST_F(v3CursorEditTest, ARightDragTurnsInTenDegreeStepsUnlessAltIsHeld)
{
    const struct
    {
        bool alt;
        int32_t pixels;
        // One pixel is one degree, cut down to a full ten: 25 gives 20, and 39 gives 30 rather
        // than 40. With Alt the pixels count one by one, so 39 stays 39.
        float degrees;
    } cases[] = {{false, 25, 20.0f}, {false, 39, 30.0f}, {true, 25, 25.0f}, {true, 39, 39.0f}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.pixels) + (c.alt ? " alt" : ""));
        // A new truck for each case, so that no turn from the case before is carried into the
        // expected angle.
        weEntity* truck = Make(sbENTITY_FIREVEHICLE, 1500.0f, 1500.0f);
        Over(400, 300, truck, mmPnt3<float>(1500.0f, 1500.0f, 0.0f));
        Press(false);
        // Alt is held only around the move, which shows that the step is chosen while turning and
        // not at the press.
        services->GetInput().alt = c.alt;
        Over(400 + c.pixels, 300, truck, mmPnt3<float>(1500.0f, 1500.0f, 0.0f));
        services->GetInput().alt = false;
        EXPECT_NEAR(Pose(truck).rotation.z, c.degrees * DEGREE, 1e-4f);
        EXPECT_NEAR(Pose(truck).heading, c.degrees * DEGREE, 1e-4f);
        EXPECT_FLOAT_EQ(Pose(truck).position.x, 1500.0f) << "turning leaves the place";
        Release(false);
        // Each case adds a command to the same history, so the newest one belongs to this turn.
        EXPECT_EQ(Newest()->what, "move") << "the turn is recorded";
        EXPECT_NEAR(Newest()->to.rotation.z, c.degrees * DEGREE, 1e-4f);
    }
}

TEST_F(v3CursorEditTest, LinkKeysLinkOneSelectedFirePointToTheOneClickedAndNothingElse)
{
    weEntity* a = Make(sbENTITY_HOTPOINT, 1500.0f, 1500.0f);
    weEntity* b = Make(sbENTITY_HOTPOINT, 1800.0f, 1500.0f);
    weEntity* c = Make(sbENTITY_HOTPOINT, 2100.0f, 1500.0f);
    // The key stays down until the end of the test, so every press in between is a link click and
    // not a grab.
    keys.OnKeyDown('F', false, false, false); // "ForceLink" held

    // A link needs one source. With a and c both selected there is none to choose, and the click
    // on b must not fall back to grabbing it.
    Select({a, c});
    Over(400, 300, b, mmPnt3<float>(1800.0f, 1500.0f, 0.0f));
    Press(true);
    Release(true);
    EXPECT_EQ(history->GetDoneCount(), 0u) << "two selected: no link";
    EXPECT_EQ(grab->GetGrabbedEntity(), nullptr);

    // The pointer is still over b from the move above, so the presses that follow need no new one.
    Select({a});
    services->GetInput().shift = true;
    Press(true);
    Release(true);
    services->GetInput().shift = false;
    ASSERT_EQ(history->GetDoneCount(), 1u);
    EXPECT_EQ(Newest()->what, "link");
    EXPECT_EQ(Newest()->first, a->GetUID());
    EXPECT_EQ(Newest()->second, b->GetUID());
    EXPECT_EQ(Newest()->kind, 1) << "force";
    EXPECT_EQ(Newest()->direction, 1) << "Shift: from the selected point to the clicked one";
    EXPECT_EQ(SelectionIds(), std::vector<uint32_t>{a->GetUID()}) << "the clicked point is not taken";

    // With the link key held, the right button asks for an unlink. The maker installed for that
    // returns null, and the count stays at 1.
    Press(false);
    Release(false);
    EXPECT_EQ(history->GetDoneCount(), 1u) << "unlinking points that are not linked records nothing";
    keys.OnKeyUp('F', false, false, false);
}

TEST_F(v3CursorEditTest, GrabbingSelectsAndHighlightsThenAPressOverNothingDeselects)
{
    weEntity* a = Make(sbENTITY_FIREVEHICLE, 1500.0f, 1500.0f);
    weEntity* b = Make(sbENTITY_FIREVEHICLE, 1800.0f, 1500.0f);
    Select({a});
    // The pointer is over b while a is selected, so a plain press has to replace a by b rather
    // than add to it.
    Over(400, 300, b, mmPnt3<float>(1800.0f, 1500.0f, 0.0f));
    Press(true);
    Release(true);
    EXPECT_EQ(SelectionIds(), std::vector<uint32_t>{b->GetUID()}) << "without Ctrl the other is let go";
    // Only the ground is hit here. The press clears the selection, and b must keep its place
    // although the pointer went far from it.
    Over(300, 300, nullptr, mmPnt3<float>(600.0f, 600.0f, 0.0f));
    Press(true);
    Release(true);
    EXPECT_TRUE(Selection().empty());
    EXPECT_FLOAT_EQ(Pose(b).position.x, 1800.0f);
}

// The end of a grab, dropped or put back, frees the engine's resources that nobody holds any more;
// a press that grabs nothing ends no grab and frees nothing.
TEST_F(v3CursorEditTest, TheEndOfAGrabFreesWhatNobodyHolds)
{
    mgEngineDx engine;
    engine.CreateManagers();
    mgTextureCtrl& textures = *engine.GetTextureCtrl();
    const kxString loose("GRAB_LOOSE");
    // A second owner besides the texture controller. This shared pointer is what keeps GRAB_HELD
    // alive through the clean-up.
    const mgTextureDxPtr held = std::make_shared<mgTextureDx>();
    textures.Add(kxString("GRAB_HELD"), held);
    weEntity* truck = Make(sbENTITY_FIREVEHICLE, 1500.0f, 1500.0f);

    // The pointer is a temporary, so after this line the controller alone holds the texture and
    // the next clean-up may drop it.
    textures.Add(loose, std::make_shared<mgTextureDx>());
    Over(300, 300, nullptr, mmPnt3<float>(600.0f, 600.0f, 0.0f));
    Press(true);
    Release(true);
    EXPECT_NE(textures.Find(loose), nullptr) << "nothing was grabbed";

    Over(400, 300, truck, mmPnt3<float>(1500.0f, 1500.0f, 0.0f));
    Press(true);
    Over(440, 280, truck, mmPnt3<float>(1800.0f, 1700.0f, 0.0f));
    EXPECT_NE(textures.Find(loose), nullptr) << "the grab goes on";
    Release(true);
    EXPECT_EQ(textures.Find(loose), nullptr) << "the dropped grab freed it";
    EXPECT_EQ(textures.Find(kxString("GRAB_HELD")), held) << "still held";

    // Added again because the drop above freed it. The pointer still stands over the truck, so the
    // next press grabs it without a move first.
    textures.Add(loose, std::make_shared<mgTextureDx>());
    Press(true);
    Over(480, 260, truck, mmPnt3<float>(2000.0f, 1900.0f, 0.0f));
    cursors.SetCursorMode(v3CursorManager::MODE_PLAY); // the grab is put back
    EXPECT_EQ(textures.Find(loose), nullptr) << "the grab put back freed it";
    services->GetInput().left = false;
}

// ---------------------------------------------------------------------------------------------------
// Occupation cursor
// ---------------------------------------------------------------------------------------------------

class v3CursorOccupationTest : public v3CursorEditTest
{
protected:
    // Builds on the grab fixture, so ground, history and the Over, Press and Release helpers are
    // ready before the mode changes to occupation.
    void SetUp() override
    {
        v3CursorEditTest::SetUp();
        cursors.SetCursorMode(v3CursorManager::MODE_OCCUPATION);
        occupation = cursors.GetOccupationCursor();
    }
    // Looks for an exact record, the cell's x, y and the blocked flag, among the grid's own static
    // flags. A cell blocked by an entity's footprint is not found here, which the last test relies
    // on.
    bool Painted(int32_t x, int32_t y) const
    {
        return level.GetSimu()->GetCellManager()->GetStaticFlags().count(
                   sbCellManager::StaticFlag{x, y, uint16_t(sbCELL_BLOCKED)}) != 0;
    }
    // Reads the cell's current flags, whether they come from the grid or from a footprint. A cell
    // that doesn't exist counts as not blocked.
    bool Blocked(int32_t x, int32_t y) const
    {
        const sbCell* cell = level.GetSimu()->GetCellManager()->GetCell(x, y);
        return cell && (cell->flags & sbCELL_BLOCKED) != 0;
    }
    v3CursorOccupation* occupation = nullptr;
};

TEST_F(v3CursorOccupationTest, PaintingFollowsThePointerCellByCellAndTheRightButtonErases)
{
    occupation->Enable(true); // nothing selected: the grid itself
    // A cell is 100 units wide, so 520 falls in column 5 and 730 in row 7.
    Over(100, 100, nullptr, mmPnt3<float>(520.0f, 730.0f, 0.0f));
    EXPECT_EQ(occupation->GetCellX(), 5);
    EXPECT_EQ(occupation->GetCellY(), 7);
    EXPECT_FALSE(Painted(5, 7)) << "moving without a button paints nothing";
    Press(true);
    EXPECT_TRUE(Painted(5, 7));
    EXPECT_TRUE(Blocked(5, 7)) << "the painted cell carries its grid flag";
    Over(110, 100, nullptr, mmPnt3<float>(620.0f, 730.0f, 0.0f));
    Over(120, 100, nullptr, mmPnt3<float>(720.0f, 730.0f, 0.0f));
    EXPECT_TRUE(Painted(6, 7));
    EXPECT_TRUE(Painted(7, 7));
    Press(false); // both held: the left wins on a move
    Over(130, 100, nullptr, mmPnt3<float>(820.0f, 730.0f, 0.0f));
    EXPECT_TRUE(Painted(8, 7));
    Release(true);
    Over(110, 100, nullptr, mmPnt3<float>(620.0f, 730.0f, 0.0f));
    EXPECT_FALSE(Painted(6, 7)) << "the right button alone erases";
    EXPECT_FALSE(Blocked(6, 7));
    EXPECT_TRUE(Painted(5, 7));
    Release(false);
    // Cutting -20 / 100 towards zero would give column 0, a real cell. The point must give -1
    // instead, so that the next press paints nothing.
    Over(100, 100, nullptr, mmPnt3<float>(-20.0f, 730.0f, 0.0f));
    EXPECT_EQ(occupation->GetCellX(), -1) << "a point off the grid's side is no cell";
    Press(true);
    Release(true);
    // Cells 5 to 8 of row 7 were painted. Cell 6 is erased and 5 kept, as checked above, so a
    // count of 2 means the right button also took 7 or 8, and the press off the grid added none.
    EXPECT_EQ(level.GetSimu()->GetCellManager()->GetStaticFlags().size(), 2u);
}

TEST_F(v3CursorOccupationTest, OnlySceneryAndStaticItemsUnderThePointerPlaceTheCell)
{
    weEntity* truck = Make(sbENTITY_FIREVEHICLE, 1500.0f, 1500.0f);
    weEntity* wall = Make(sbENTITY_STATIC_ITEM, 900.0f, 900.0f);
    Over(100, 100, nullptr, mmPnt3<float>(520.0f, 730.0f, 0.0f));
    // Calls PointAt directly because Over would add the ground behind the truck, and the ground
    // would give a cell.
    PointAt({{NodeOf(truck), mmPnt3<float>(1500.0f, 1500.0f, 0.0f)}});
    cursors.OnMouseMove(200, 200);
    EXPECT_EQ(occupation->GetCellX(), 5) << "a unit alone under the pointer keeps the cell";
    EXPECT_EQ(occupation->GetCellY(), 7);
    // The truck's point would give cell 15, 15 and the wall's gives 9, 9, so the result shows
    // which hit was used.
    PointAt({{NodeOf(truck), mmPnt3<float>(1500.0f, 1500.0f, 0.0f)}, {NodeOf(wall), mmPnt3<float>(950.0f, 910.0f, 0.0f)}});
    cursors.OnMouseMove(210, 200);
    EXPECT_EQ(occupation->GetCellX(), 9) << "the static item behind the unit gives the cell";
    EXPECT_EQ(occupation->GetCellY(), 9);
}

TEST_F(v3CursorOccupationTest, TheChosenEntityKeepsBeingPaintedUntilTheSelectionEmpties)
{
    weEntity* first = Make(sbENTITY_ITEM, 1000.0f, 1000.0f);
    weEntity* second = Make(sbENTITY_ITEM, 2000.0f, 2000.0f);
    // Must come before Enable, which takes the entity to paint from the selection at that moment.
    Select({first});
    occupation->Enable(true);
    EXPECT_EQ(occupation->GetPaintedEntity(), first->GetUID());
    // The selection moves on to the second entity, but the painted one stays. Otherwise a click
    // elsewhere would redirect the painting.
    Events()->PushEntitySelected(second->GetUID());
    EXPECT_EQ(SelectionIds(), std::vector<uint32_t>{second->GetUID()}) << "only the new entity stays selected";
    EXPECT_EQ(occupation->GetPaintedEntity(), first->GetUID());

    Over(100, 100, nullptr, mmPnt3<float>(1250.0f, 1150.0f, 0.0f));
    Press(true);
    Release(true);
    // Painting a cell switches the entity to manual occupation; this checks the first entity, not
    // the one now selected.
    auto* position = static_cast<sbCoEntityPosition*>(first->GetComponent(weCOMP_SB_ENTITY_POSITION));
    EXPECT_EQ(position->GetOccupationMode(), uint32_t(sbOCCUPATION_MANUAL));
    EXPECT_TRUE(Blocked(12, 11)) << "the cell joins the first entity's footprint";
    EXPECT_FALSE(Painted(12, 11)) << "not the grid's own cells";
    // No move in between, so the right press erases the same cell, 12, 11.
    Press(false);
    Release(false);
    EXPECT_FALSE(Blocked(12, 11));

    // Id 0 stands for all entities. It empties the selection, which ends the choice of entity and
    // resets the cell to -1.
    Events()->PushEntityDeselected(0);
    EXPECT_EQ(occupation->GetPaintedEntity(), 0u);
    EXPECT_EQ(occupation->GetCellX(), -1);
    occupation->Enable(false);
}
