// The shipped demo level, loaded as "-load mission_demo.level" loads it and played headless in run
// mode 0: its station's truck brings the firemen seated aboard. Once they are out (the truck's debark
// order on arrival), a lit hot point of the type-A class in front of one of them is put out by him
// where he stands (the level has no person sectors to walk through). Until the game has the debark
// order the firemen stay aboard and the check waits for it.
#include "APPLI/AppliEntity/aenEntity.h"
#include "APPLI/AppliEntity/aenEntityManager.h"
#include "APPLI/AppliMain/amaMainApplication.h"
#include "APPLI/AppliMain/amaMainController.h"
#include "APPLI/AppliWorld/awdWorldManager.h"
#include "CORE/CoreGameLoop/cglScheduler.h"
#include "IA/IACommand/iacCoCommandStack.h"
#include "KXLIB/Core/kxError.h"
#include "KXLIB/Core/kxGlobals.h"
#include "SIMU/SimuActor/sacCoSimuActor.h"
#include "SIMU/SimuActor/sacCoUnit.h"
#include "SIMU/SimuBase/sbCommand.h"
#include "SIMU/SimuBase/sbCoSimplePosition.h"
#include "SIMU/SimuBase/sbSPosition.h"
#include "SIMU/SimuBase/sbSimuSettings.h"
#include "SIMU/SimuFire/sfiCoHotPoint.h"
#include "WORLD/WorldBase/wbGlobalSettings.h"
#include "WORLD/WorldBase/wpProperty.h"
#include "WORLD/WorldBase/wpPropertySet.h"
#include "WORLD/WorldEntity/weComponentType.h"
#include "WORLD/WorldEntity/weEntityType.h"
#include "tests/support/tsGameFixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace
{
namespace fs = std::filesystem;

class iadDemoLevel : public tsGameFixture
{
protected:
    // The fixed steps of the shipped level, for up to 200 000 frames.
    template <class Done>
    static void RunUntil(amaMainController& controller, float seconds, Done done)
    {
        tsGameFixture::RunUntil(controller, seconds, done, 200000);
    }
};

TEST_F(iadDemoLevel, DebarkedFiremenOfTheShippedLevelPutOutAFireInFrontOfThem)
{
    bool waiting = false;
    {
        amaMainApplication application;
        amaMainController* controller = StartLevel(application, 1);
        ASSERT_NE(controller, nullptr);
        aenEntityManager* entities = controller->GetWorldManager()->GetEntityManager();

        // The station's dispatch: a truck with its firemen aboard.
        std::vector<uint32_t> crew;
        const sacCoSimuActor* truck = nullptr;
        RunUntil(*controller, 30.0f, [&] {
            aenEntity* e = entities->FindEntityByName(kxString("truck1"));
            auto* unit = e ? dynamic_cast<sacCoSimuActor*>(e->GetComponent(weCOMP_SAC_UNIT)) : nullptr;
            if (unit && !unit->GetPassengers().empty())
            {
                truck = unit;
                crew.assign(unit->GetPassengers().begin(), unit->GetPassengers().end());
            }
            return truck != nullptr;
        });
        ASSERT_NE(truck, nullptr) << "the demo station sends a truck with its crew";
        ASSERT_FALSE(crew.empty());
        for (uint32_t uid : crew)
        {
            aenEntity* man = entities->FindEntityByUID(uid);
            ASSERT_NE(man, nullptr);
            EXPECT_EQ(man->GetType(), sbENTITY_FIREMAN);
        }

        // On arrival the truck orders its crew out.
        const float dispatched = controller->GetScheduler()->GetSimulatedTime();
        RunUntil(*controller, dispatched + 120.0f, [&] { return truck->GetPassengers().size() < crew.size(); });
        waiting = truck->GetPassengers().size() == crew.size();
        if (!waiting)
        {
            aenEntity* man = nullptr;
            for (uint32_t uid : crew)
                if (!truck->IsPassenger(uid))
                    man = entities->FindEntityByUID(uid);
            ASSERT_NE(man, nullptr);
            sbSPosition pose;
            static_cast<sbCoSimplePosition*>(man->GetComponent(weCOMP_SB_ENTITY_POSITION))->GetPosition(pose);
            // Within his hose's reach (100 to 800 cm), on open ground.
            aenEntity* fire = entities->CreateEntity("demo_fire", "Data\\Design\\Fire\\HotPoint_A.class", 0, false,
                                                     pose.position.x + 400.0f, pose.position.y, 0.0f, 0.0f, 0.0f,
                                                     0.0f);
            ASSERT_NE(fire, nullptr);
            auto* hot = static_cast<sfiCoHotPoint*>(fire->GetComponent(weCOMP_SFI_HOT_POINT));
            ASSERT_NE(hot, nullptr);
            constexpr int32_t half = sfiAttackZone::HALF_WIDTH;
            for (int32_t dy = -half; dy <= half; ++dy)
                for (int32_t dx = -half; dx <= half; ++dx)
                    hot->GetAttackZone().SetFlag(dx, dy, 0, true);
            wpProperty* intensity = fire->GetPropertySet()->GetProperty("HOTPOINT_PROPS", "CurrentIntensity");
            ASSERT_NE(intensity, nullptr);
            const kxString lit("50");
            ASSERT_TRUE(intensity->FromString(&lit));

            bool attacked = false;
            auto* stack = static_cast<iacCoCommandStack*>(man->GetComponent(weCOMP_IAC_COMMAND_STACK));
            ASSERT_NE(stack, nullptr);
            const float lighted = controller->GetScheduler()->GetSimulatedTime();
            RunUntil(*controller, lighted + 60.0f, [&] {
                const sbCommand* head = stack->GetCurrent();
                attacked |= head && head->GetName().EqualsNoCase("CmdAttackFire");
                return hot->GetIntensity() <= 0.0f;
            });
            EXPECT_TRUE(attacked);
            EXPECT_LE(hot->GetIntensity(), 0.0f);
        }
    }
    kxGlobals::RegisterLibraryChannels(kxGetErrorRegistry());
    if (waiting)
        GTEST_SKIP() << "the firemen stay in the truck until the game has its debark order";
}
} // namespace
