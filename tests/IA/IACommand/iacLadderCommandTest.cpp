// "CmdLadder": the refusals before any plan (a folded ladder, a vehicle without a ladder, a forced
// climb off the ladder) and the climb up an aerial ladder to its window cell.
#include "IA/IACommand/iacCommandLadder.h"
#include "IA/IAPath/iapCoNavigator.h"
#include "KXLIB/SceneObject/sgGraphic.h"
#include "SIMU/SimuBase/sbCoCommunEntity.h"
#include "SIMU/SimuBase/sbCommandFactory.h"
#include "iacFireTestSupport.h"
#include "tests/KXLIB/Core/kxErrorCapture.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
class iacLadderCommandTest : public iacFireFixture
{
protected:
    std::unique_ptr<sbCommand> Create(weEntity* unit, uint32_t vehicle, int32_t force)
    {
        return std::unique_ptr<sbCommand>(simu->GetCommandFactory()->Create(
            "CmdLadder", sbArgList::Make(unit->GetUID(), vehicle, 0, force, 1, int32_t(-1))));
    }
    static iapCoNavigator* Navigator(const weEntity* e)
    {
        return dynamic_cast<iapCoNavigator*>(e->GetComponent(weCOMP_IAP_NAVIGATOR));
    }
};
} // namespace

TEST_F(iacLadderCommandTest, RefusalsBuildNothing)
{
    weEntity* fireman = MakeUnit(sbENTITY_FIREMAN, 150.0f, 150.0f);
    ASSERT_NE(Navigator(fireman), nullptr);
    weEntity* folded = MakeUnit(sbENTITY_FIREVEHICLE, 350.0f, 150.0f);
    Unit(folded)->SetLadder(true, false);
    weEntity* plain = MakeUnit(sbENTITY_FIREVEHICLE, 550.0f, 150.0f);
    Unit(plain)->SetLadder(false, false);
    struct Case
    {
        weEntity* vehicle;
        int32_t force;
        int32_t channel;
        const char* message;
    };
    const Case cases[] = {
        {folded, 0, kxERR_TRACE, "iacCommandLadder : Ladder not deployed - Aborting command..."},
        {plain, 0, kxERR_FAILED, "iacCommandLadder : Target has no ladder..."},
        {folded, 1, kxERR_FAILED, "iacCommandLadder : trying to force a command, but i am not on a ladder..."},
    };
    for (const Case& c : cases)
    {
        kxErrorCapture capture({kxERR_FAILED, kxERR_TRACE});
        std::unique_ptr<sbCommand> command = Create(fireman, c.vehicle->GetUID(), c.force);
        EXPECT_TRUE(command->IsFinished()) << c.message;
        EXPECT_EQ(command->GetError(), 0) << c.message;
        EXPECT_TRUE(static_cast<iacCommand*>(command.get())->GetTaskNames().empty()) << c.message;
        EXPECT_TRUE(capture.Has(c.channel, c.message)) << c.message;
        EXPECT_TRUE(MadeNames().empty()) << c.message;
    }
    // A deployed ladder whose vehicle lacks the climbing dummies fails.
    Unit(folded)->SetLadder(true, true);
    std::unique_ptr<sbCommand> noDummies = Create(fireman, folded->GetUID(), 0);
    EXPECT_EQ(noDummies->GetError(), 1);
    EXPECT_TRUE(static_cast<iacCommand*>(noDummies.get())->GetTaskNames().empty());
}
