// The house of the shipped demo level burning on its roof, played headless as "-load
// mission_demo.level" plays it: the station's crew, let out by its truck, ordered onto a fire of the
// roof as the interface orders a selection (the game-command manager). A fire on the roof's slope
// is fought from the ground: the firemen take the raised posture of their hose, walk to firing places
// and put it out. A fire under the ridge is above every unit's reach: the order is refused, each unit
// says "out of range" through the unit-feedback hook and none of them takes it.
#include "APPLI/AppliEntity/aenEntity.h"
#include "APPLI/AppliEntity/aenEntityManager.h"
#include "APPLI/AppliMain/amaMainApplication.h"
#include "APPLI/AppliMain/amaMainController.h"
#include "APPLI/AppliWorld/awdGameCommandsManager.h"
#include "APPLI/AppliWorld/awdWorldManager.h"
#include "CORE/CoreGameLoop/cglScheduler.h"
#include "IA/IACommand/iacCoCommandStack.h"
#include "KXLIB/Core/kxError.h"
#include "KXLIB/Core/kxGlobals.h"
#include "SIMU/SimuActor/sacCoSimuActor.h"
#include "SIMU/SimuActor/sacCoUnit.h"
#include "SIMU/SimuBase/sbCommand.h"
#include "SIMU/SimuBase/sbCoSimplePosition.h"
#include "SIMU/SimuBase/sbHooks.h"
#include "SIMU/SimuBase/sbSPosition.h"
#include "SIMU/SimuFire/sfiCoHotPoint.h"
#include "VIEW/ViewPanel/vpMessagesManager.h"
#include "WORLD/WorldBase/wpProperty.h"
#include "WORLD/WorldBase/wpPropertySet.h"
#include "WORLD/WorldEntity/weComponentType.h"
#include "tests/support/tsGameFixture.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
constexpr int32_t FEEDBACK_OUT_OF_RANGE = 1; // "VOCAL_FIRE_OUT_OF_RANGE"

class iadRoofFire : public tsGameFixture
{
protected:
    void TearDown() override
    {
        sbGetHooks().unitFeedback = s_game;
        tsGameFixture::TearDown();
    }

    // The demo level with its station's crew let out beside the truck (noted in `crew` and `truck`).
    amaMainController* StartWithCrewOut(amaMainApplication& application)
    {
        amaMainController* controller = StartLevel(application, 1);
        if (!controller)
            return nullptr;
        entities = controller->GetWorldManager()->GetEntityManager();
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
        EXPECT_NE(truck, nullptr) << "the demo station sends a truck with its crew";
        if (!truck)
            return nullptr;
        RunUntil(*controller, Now(*controller) + 120.0f, [&] { return truck->GetPassengers().empty(); });
        EXPECT_TRUE(truck->GetPassengers().empty()) << "the truck lets its crew out";
        return truck->GetPassengers().empty() ? controller : nullptr;
    }
    static float Now(amaMainController& controller) { return controller.GetScheduler()->GetSimulatedTime(); }

    // The house's hot point of that name, lit at half its intensity.
    sfiCoHotPoint* Light(const char* name)
    {
        aenEntity* fire = entities->FindEntityByName(kxString(name));
        auto* hot = fire ? static_cast<sfiCoHotPoint*>(fire->GetComponent(weCOMP_SFI_HOT_POINT)) : nullptr;
        wpProperty* intensity = fire ? fire->GetPropertySet()->GetProperty("HOTPOINT_PROPS", "CurrentIntensity") : nullptr;
        const kxString lit("50");
        EXPECT_TRUE(hot && intensity && intensity->FromString(&lit)) << name;
        return hot;
    }
    const sbCommand* Head(uint32_t uid) const
    {
        aenEntity* e = entities->FindEntityByUID(uid);
        auto* stack = e ? static_cast<iacCoCommandStack*>(e->GetComponent(weCOMP_IAC_COMMAND_STACK)) : nullptr;
        return stack ? stack->GetCurrent() : nullptr;
    }
    static sacCoUnit* UnitOf(aenEntity* e) { return e ? static_cast<sacCoUnit*>(e->GetComponent(weCOMP_SAC_UNIT)) : nullptr; }

    // The feedback the units give, still handed on to the game's own (its voice).
    void Listen()
    {
        s_game = sbGetHooks().unitFeedback;
        s_heard.clear();
        sbGetHooks().unitFeedback = [](int32_t code, void* context) {
            s_heard.push_back(code);
            if (s_game)
                s_game(code, context);
        };
    }

    aenEntityManager* entities = nullptr;
    const sacCoSimuActor* truck = nullptr;
    std::vector<uint32_t> crew;
    static inline sbHookUnitFeedbackFn s_game = nullptr;
    static inline std::vector<int32_t> s_heard;
};

TEST_F(iadRoofFire, TheCrewPutsOutAFireOnTheRoofSlopeFromTheGround)
{
    {
        amaMainApplication application;
        amaMainController* controller = StartWithCrewOut(application);
        ASSERT_NE(controller, nullptr);
        Listen();
        // Over the south slope's middle, 6.5 m above the ground: above the level hose's reach from
        // anywhere within 8 m of it.
        sfiCoHotPoint* hot = Light("HotPoint05");
        ASSERT_NE(hot, nullptr);
        controller->GetWorldManager()->GetGameCommandsManager()->CmdAttackFire(
            awdGameCommandsManager::UnitList(crew.begin(), crew.end()), hot->GetEntity()->GetUID(), 0);
        EXPECT_TRUE(s_heard.empty()) << "a fireman refused the order, feedback " << s_heard.front();
        for (uint32_t uid : crew)
        {
            const sbCommand* head = Head(uid);
            EXPECT_TRUE(head && head->GetName().EqualsNoCase("CmdAttackFire")) << uid << " takes the order";
        }
        bool watering = false;
        RunUntil(*controller, Now(*controller) + 90.0f, [&] {
            for (uint32_t uid : crew)
                watering = watering || UnitOf(entities->FindEntityByUID(uid))->GetProps().sprinklerActive;
            return hot->GetIntensity() <= 0.0f;
        });
        EXPECT_TRUE(watering) << "a fireman's jet was on";
        EXPECT_LE(hot->GetIntensity(), 0.0f) << "the fire on the roof goes out";
        // From the ground: the hose raised (posture "attackfire_up" or "attackfire_cloche").
        for (uint32_t uid : crew)
        {
            sbSPosition pose;
            static_cast<sbCoSimplePosition*>(entities->FindEntityByUID(uid)->GetComponent(weCOMP_SB_ENTITY_POSITION))
                ->GetPosition(pose);
            EXPECT_LT(pose.position.z, 50.0f) << uid << " stands on the ground";
        }
    }
    kxGlobals::RegisterLibraryChannels(kxGetErrorRegistry());
}

TEST_F(iadRoofFire, AFireUnderTheRidgeBeyondEveryUnitsReachIsRefusedOutOfRange)
{
    {
        amaMainApplication application;
        amaMainController* controller = StartWithCrewOut(application);
        ASSERT_NE(controller, nullptr);
        ASSERT_NE(sbGetHooks().unitFeedback, nullptr) << "the game's messages say the units' feedback";
        Listen();
        // 8.2 m up its aiming point: higher than a fireman's hose reaches (8 m).
        sfiCoHotPoint* hot = Light("HotPoint08");
        ASSERT_NE(hot, nullptr);
        std::vector<uint32_t> units(crew.begin(), crew.end());
        units.push_back(truck->GetEntity()->GetUID());
        controller->GetWorldManager()->GetGameCommandsManager()->CmdAttackFire(
            awdGameCommandsManager::UnitList(units.begin(), units.end()), hot->GetEntity()->GetUID(), 0);
        EXPECT_EQ(s_heard, std::vector<int32_t>(units.size(), FEEDBACK_OUT_OF_RANGE)) << "each unit says it";
        // The game's messages take it: the player hears the out-of-range voice.
        const auto* messages = static_cast<const vpMessagesManager*>(sbGetHooks().messagesContext);
        ASSERT_NE(messages, nullptr);
        EXPECT_STREQ(messages->GetFeedbackLabel().GetText(), "VOCAL_FIRE_OUT_OF_RANGE");
        for (uint32_t uid : units)
        {
            const sbCommand* head = Head(uid);
            EXPECT_FALSE(head && head->GetName().EqualsNoCase("CmdAttackFire")) << uid << " took the order";
        }
    }
    kxGlobals::RegisterLibraryChannels(kxGetErrorRegistry());
}
} // namespace
