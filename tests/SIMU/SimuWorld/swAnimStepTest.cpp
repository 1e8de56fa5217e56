// The simulation manager moves animated entities in its fixed step: an animation that carries its
// entity moves the simulated pose with each step, never with the frames.
#include "CORE/CoreGameLoop/cglSFrameInfo.h"
#include "GRAPHIC/GraphicElement/geMotionManager.h"
#include "SIMU/SimuActor/sacCoCapacity.h"
#include "SIMU/SimuActor/sacCoDamageState.h"
#include "SIMU/SimuActor/sacUnitCapacitiesSet.h"
#include "SIMU/SimuAnim/sanCoAnimPlayer.h"
#include "SIMU/SimuWorld/swSimuManager.h"
#include "WORLD/WorldBase/wbGlobalSettings.h"
#include "tests/KXLIB/Motion/motTestMotion.h"
#include "tests/SIMU/SimuBase/sbSpatialTestSupport.h"
#include "tests/support/tsSimuLevel.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>

namespace
{
class swAnimStepTest : public sbSpatialFixture
{
protected:
    void SetUp() override
    {
        sbSpatialFixture::SetUp();
        ASSERT_TRUE(level.Open(20, false)); // no mission file: the simulation's defaults
        motTestWrite("Data/Gfx/Anim/Char/walk.anim", motTestLine(30, {0, 0, 0}, {0, -100, 0}));
    }
    void TearDown() override
    {
        level.Close();
        geMotionManager::GetMotionBank().Clear();
        sbSpatialFixture::TearDown();
    }

    tsSimuLevel level; // the simulation manager on level layer 0 of 20 x 20 cells
    std::unique_ptr<swSimuManager>& simu = level.simu;
};
} // namespace

TEST_F(swAnimStepTest, TheFixedStepMovesAWalkingFiremanAndTheFramesDoNot)
{
    weEntity* fireman = MakeEntity(sbENTITY_FIREMAN);
    simu->CreateComponents(fireman, fireman->GetPropertySet());
    auto* position = static_cast<sbCoEntityPosition*>(fireman->GetComponent(weCOMP_SB_ENTITY_POSITION));
    auto* player = static_cast<sanCoAnimPlayer*>(fireman->GetComponent(weCOMP_SAN_ANIM_PLAYER));
    ASSERT_NE(position, nullptr);
    ASSERT_NE(player, nullptr);
    // A fireman in good health: one of no life would die at the first step and drop his walk.
    auto* damage = static_cast<sacCoDamageState*>(fireman->GetComponent(weCOMP_SAC_DAMAGE_STATE));
    auto* capacity = static_cast<sacCoCapacity*>(fireman->GetComponent(weCOMP_SAC_CAPACITY));
    ASSERT_NE(damage, nullptr);
    ASSERT_NE(capacity, nullptr);
    ASSERT_NE(capacity->GetUnitSet(), nullptr);
    damage->SetMaxLifePoints(100.0f);
    damage->SetLifePoints(100.0f);
    capacity->GetUnitSet()->staminaPoints = 100.0f;
    position->Place(sbTestPose(1050, 1050));
    simu->OnEntityEnterLevel(0, fireman);
    kxVector<sanSAnimDscr> tags(1);
    tags[0].tag = "WALK";
    tags[0].file = "Char\\walk";
    tags[0].rootMotion = 1;
    player->SetAnimTags(tags);
    ASSERT_NE(player->PlayTag("WALK"), 0);

    cglSFrameInfo frame{};
    frame.dt = 0.016f;
    frame.clockScale = 1.0f;
    for (int i = 0; i < 30; ++i)
        EXPECT_TRUE(simu->UpdateAnims(&frame));
    sbSPosition pose;
    position->GetPosition(pose);
    EXPECT_FLOAT_EQ(pose.position.y, 1050.0f) << "frames leave the simulated pose alone";

    cglSFrameInfo step{};
    step.dt = 0.04f;
    step.step = 0.04f;
    step.clockScale = 1.0f;
    for (int i = 0; i < 10; ++i)
        simu->Update(&step);
    position->GetPosition(pose);
    EXPECT_NEAR(pose.position.y, 1010.0f, 0.01f) << "0.4 s of a 100 cm walk";
    EXPECT_FLOAT_EQ(pose.position.x, 1050.0f);
    simu->OnEntityLeaveLevel(0, fireman);
    simu->DestroyComponents(fireman);
}
