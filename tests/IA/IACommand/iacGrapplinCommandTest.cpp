// "CmdGrapplin": the scout's climb plan up and down a grapnel edge, the cells it refuses, and the
// navigator's grapnel flag that a finished climb clears and a cut one leaves for a forced resumption.
#include "IA/IACommand/iacCommandGrapplin.h"
#include "IA/IAPath/iapCoNavigator.h"
#include "SIMU/SimuBase/sbCell.h"
#include "SIMU/SimuBase/sbCommandFactory.h"
#include "SIMU/SimuBase/sbGridManager.h"
#include "SIMU/SimuBase/sbTaskFactory.h"
#include "iacFireTestSupport.h"
#include "tests/KXLIB/Core/kxErrorCapture.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
class iacGrapplinCommandTest : public iacFireFixture
{
protected:
    void SetUp() override
    {
        iacFireFixture::SetUp();
        s_steps["TskGrapplin"] = 1;
        // A wall along x: cells x <= 3 on the ground, x >= 4 on a roof 500 high; (3, 1) is its edge.
        sbGridManager* grid = simu->GetCellManager();
        ASSERT_NE(grid, nullptr);
        // Raises columns 4 to 7 in rows 0 to 3. Column 3 stays low, so the 500 drop lies between
        // cells 3 and 4, at world x = 400 with cells 100 wide.
        for (int32_t x = 4; x < 8; ++x)
            for (int32_t y = 0; y < 4; ++y)
                if (sbCell* cell = grid->GetCell(x, y))
                    cell->height = 500.0f;
    }
    void RegisterTestCommands() override
    {
        iacFireFixture::RegisterTestCommands();
        // Sharing s_Make puts the rope steps in s_made too, so Made("TskGrapplin", n) can read
        // their arguments.
        simu->GetTaskFactory()->Register(sbTaskCallback{kxString("TskGrapplin"), &s_Make, nullptr});
    }
    sbCell* Cell(int32_t x, int32_t y) { return simu->GetCellManager()->GetCell(x, y); }
    // The command comes back owned by the caller, neither queued nor started. Force 0 leaves the
    // direction to the command, 1 is refused when the unit is not on the rope, and 2 gives a
    // descent.
    sbCommandOwner Create(weEntity* unit, int32_t x, int32_t y, int32_t snap, int32_t force)
    {
        return sbCommandOwner(simu->GetCommandFactory()->Create(
            "CmdGrapplin", sbArgList::Make(unit->GetUID(), x, y, snap, force, 1, int32_t(-1))));
    }
    static iapCoNavigator* Navigator(const weEntity* e)
    {
        // MakeUnit may put a plain weComponent in the navigator's slot. The dynamic_cast turns
        // that placeholder into null rather than a wrongly typed pointer.
        return dynamic_cast<iapCoNavigator*>(e->GetComponent(weCOMP_IAP_NAVIGATOR));
    }
    static std::vector<std::string> Names(const sbCommand* command)
    {
        std::vector<std::string> names;
        for (const kxString& n : static_cast<const iacCommand*>(command)->GetTaskNames())
            names.push_back(n.GetText());
        return names;
    }
};
} // namespace

TEST_F(iacGrapplinCommandTest, CellsAndForcedClimbsThatAreRefused)
{
    weEntity* scout = MakeUnit(sbENTITY_FIREMAN, 150.0f, 150.0f);
    ASSERT_NE(Navigator(scout), nullptr);
    Cell(3, 1)->flags = 0x40; // a vehicle stands there: no grapnel edge
    struct Case
    {
        int32_t x, y, force;
        const char* message;
    };
    // The third case names the same unflagged cell as the first, yet expects the message about not
    // being on the rope: a forced climb is judged by the unit's state as well as by the cell.
    const Case cases[] = {
        {3, 1, 0, "iacCommandGrapplin: Create Failed => Given cell (3,1) is not flagged \"Grapplin\""},
        {100000, 1, 0, "iacCommandGrapplin: Create Failed => Given cell (100000,1) does not exists"},
        {3, 1, 1, "CommandGrapplin : trying to force a command, but i am not on a grapplin..."},
        {0, 0, 0, "iacCommandGrapplin: Create Failed => Unable to find cells"},
    };
    // The flag lets (0,0) past the first refusal, so the case reaches the search for a low and a
    // high cell, which fails at the grid's corner.
    Cell(0, 0)->flags = sbCELL_GRAPPLIN; // a corner cell: no neighbours on every side
    for (const Case& c : cases)
    {
        // A fresh capture for each case ties the expected message to that case's own Create call.
        kxErrorCapture capture({kxERR_FAILED});
        sbCommandOwner command = Create(scout, c.x, c.y, 0, c.force);
        EXPECT_TRUE(command->IsFinished()) << c.message;
        EXPECT_EQ(command->GetError(), 0) << c.message;
        EXPECT_TRUE(Names(command.get()).empty()) << c.message;
        EXPECT_TRUE(capture.Has(kxERR_FAILED, c.message)) << c.message;
    }
    kxErrorCapture capture({kxERR_FAILED});
    sbCommandOwner noActor(simu->GetCommandFactory()->Create(
        "CmdGrapplin", sbArgList::Make(987654u, 3, 1, 0, 0, 1, int32_t(-1))));
    // Said too, and the command fails as every command without its actor: it is never queued.
    EXPECT_TRUE(noActor->IsFinished());
    // Error 1 sets this apart from the refusals above, which finish with error 0 and an empty
    // plan.
    EXPECT_EQ(noActor->GetError(), 1);
    EXPECT_TRUE(capture.Has(kxERR_FAILED, "iacCommandGrapplin: Create Failed => Invalid Actor"));
}

TEST_F(iacGrapplinCommandTest, UpAndDownBuildTheirRopeAndClimbPlans)
{
    weEntity* scout = MakeUnit(sbENTITY_FIREMAN, 150.0f, 150.0f);
    Cell(3, 1)->flags = sbCELL_GRAPPLIN;
    // The scout stands in cell (1,1), on the low side, so with force 0 the command chooses to go
    // up.
    sbCommandOwner up = Create(scout, 3, 1, 0, 0);
    ASSERT_EQ(up->GetError(), 0);
    ASSERT_FALSE(up->IsFinished());
    auto* upCommand = static_cast<iacCommandGrapplin*>(up.get());
    EXPECT_TRUE(upCommand->IsUp());
    // The low and high cells are the edge's neighbours across the wall, 2 and 4, not the edge cell
    // 3 itself.
    EXPECT_EQ(upCommand->GetLowCell()[0], 2);
    EXPECT_EQ(upCommand->GetHighCell()[0], 4);
    EXPECT_EQ(Names(up.get()),
              (std::vector<std::string>{"TskMoveToPosition", "TskRotate", "TskPlayAnimFile", "TskPlayAnimFile",
                                        "TskGrapplin", "TskGrapplin", "TskPlayAnimFile", "TskPlayAnimFile", "TskClimb",
                                        "TskPlayAnimFile", "TskWaiting", "TskResetSkin", "TskPlayAnim"}));
    // The command has not been started, so finding this task shows that creation already builds
    // the tasks with their arguments.
    const iacStandInTask* walk = Made("TskMoveToPosition");
    ASSERT_NE(walk, nullptr);
    EXPECT_DOUBLE_EQ(std::get<double>(walk->Args()[1]), 250.0) << "to the low cell's centre";
    const iacStandInTask* thrown = Made("TskGrapplin");
    ASSERT_NE(thrown, nullptr);
    // Argument 1 of "TskGrapplin" is the rope step: 0 throws, 1 anchors.
    EXPECT_EQ(std::get<int32_t>(thrown->Args()[1]), 0) << "thrown first";
    EXPECT_EQ(std::get<int32_t>(Made("TskGrapplin", 1)->Args()[1]), 1) << "then anchored";

    // Forced down while on the rope: no approach, no rotation, no rope work before the climb.
    Navigator(scout)->SetOnGrapplin(true);
    // The scout still stands on the low ground, so it is force 2, not its position, that selects
    // the descent. The rope tasks now come after the climb.
    sbCommandOwner down = Create(scout, 3, 1, 0, 2);
    ASSERT_EQ(down->GetError(), 0);
    EXPECT_FALSE(static_cast<iacCommandGrapplin*>(down.get())->IsUp());
    EXPECT_EQ(Names(down.get()),
              (std::vector<std::string>{"TskPlayAnimFile", "TskClimb", "TskPlayAnimFile", "TskResetSkin",
                                        "TskPlayAnimFile", "TskGrapplin", "TskGrapplin"}));
}

TEST_F(iacGrapplinCommandTest, TheRopeHangsFromTheTopOfTheWallsFace)
{
    // The wall's face lies between x = 3 and 4; flagging the edge on the roof instead moves it to
    // between 2 and 3. The rope hangs there at the roof's height, as a rope restored after a load.
    struct Case
    {
        const char* name;
        bool edgeOnRoof;
        float faceX;
    };
    const Case cases[] = {{"edge at the wall's foot", false, 400.0f}, {"edge on the roof", true, 300.0f}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Column 3 is written in both cases, so neither depends on the heights left by the other.
        for (int32_t y = 0; y < 4; ++y)
            Cell(3, y)->height = c.edgeOnRoof ? 500.0f : 0.0f;
        Cell(3, 1)->flags = sbCELL_GRAPPLIN;
        weEntity* scout = MakeUnit(sbENTITY_FIREMAN, 150.0f, 150.0f);
        sbCommandOwner up = Create(scout, 3, 1, 0, 0);
        ASSERT_EQ(up->GetError(), 0);
        // Index 1 picks the second rope task, the anchor step, whose argument 2 is the hanging
        // point.
        const iacStandInTask* anchored = Made("TskGrapplin", 1);
        ASSERT_NE(anchored, nullptr);
        const auto anchor = std::get<mmPnt3<float>>(anchored->Args()[2]);
        EXPECT_FLOAT_EQ(anchor.x, c.faceX);
        EXPECT_FLOAT_EQ(anchor.y, 150.0f);
        EXPECT_FLOAT_EQ(anchor.z, 500.0f);
        // Made counts from the oldest entry, so a kept list would hand the second case the first
        // one's anchor, at x = 400 instead of 300.
        s_made.clear(); // the next command's tasks only
    }
}

TEST_F(iacGrapplinCommandTest, AFinishedClimbLeavesTheRopeAndACutOneStaysOnIt)
{
    weEntity* scout = MakeUnit(sbENTITY_FIREMAN, 450.0f, 150.0f);
    Cell(3, 1)->flags = sbCELL_GRAPPLIN;
    sbSPosition top;
    top.x = 450.0f;
    top.y = 150.0f;
    top.position = mmPnt3<float>(450.0f, 150.0f, 500.0f);
    // Puts the scout on the roof, at the centre of the high cell (4,1), where a descent begins.
    static_cast<sbCoSimplePosition*>(scout->GetComponent(weCOMP_SB_ENTITY_POSITION))->Place(top);
    Navigator(scout)->SetOnGrapplin(true);
    sbCommandOwner cut = Create(scout, 3, 1, 0, 2);
    ASSERT_EQ(cut->GetError(), 0);
    // Creation needed the flag. Clearing it afterwards makes the next check prove that the running
    // command sets it again.
    Navigator(scout)->SetOnGrapplin(false);
    cut->Start();
    const cglSFrameInfo step = iawTestStep(0.04f);
    cut->Process(&step);
    EXPECT_TRUE(Navigator(scout)->IsOnGrapplin()) << "on the rope while climbing";
    cut->Stop();
    EXPECT_TRUE(Navigator(scout)->IsOnGrapplin()) << "a cut climb stays on the rope";

    // This forced creation depends on the flag left by the cut climb; nothing in the test sets it
    // again.
    sbCommandOwner resumed = Create(scout, 3, 1, 0, 2);
    ASSERT_EQ(resumed->GetError(), 0);
    resumed->Start();
    for (int i = 0; i < 5000 && !resumed->IsFinished(); ++i)
        resumed->Process(&step);
    ASSERT_TRUE(resumed->IsFinished());
    EXPECT_EQ(resumed->GetError(), 0);
    EXPECT_FALSE(Navigator(scout)->IsOnGrapplin());
}
