// A mission script fights a fire end to end on the game's own data, headless, with the application's
// real managers: the demo level loaded as "-load" does, a script of the mission's folder places a
// burning hot point and a fireman within reach of it and orders the attack; a mission script of its
// own watches the fire and, once the hot point's intensity answers 0, restores the fireman's stamina.
#include "APPLI/AppliEntity/aenEntity.h"
#include "APPLI/AppliEntity/aenEntityManager.h"
#include "APPLI/AppliMain/amaMainApplication.h"
#include "APPLI/AppliMain/amaMainController.h"
#include "APPLI/AppliScript/ascScriptManager.h"
#include "APPLI/AppliScript/ascScriptScriptAPI.h"
#include "APPLI/AppliWorld/awdWorldManager.h"
#include "CORE/CoreGameLoop/cglScheduler.h"
#include "CORE/CoreScript/cscScript.h"
#include "KXLIB/Core/kxError.h"
#include "KXLIB/Core/kxGlobals.h"
#include "SIMU/SimuActor/sacCoCapacity.h"
#include "SIMU/SimuActor/sacUnitCapacitiesSet.h"
#include "SIMU/SimuBase/sbSimuSettings.h"
#include "SIMU/SimuFire/sfiAttackZone.h"
#include "SIMU/SimuFire/sfiCoHotPoint.h"
#include "WORLD/WorldBase/wbGlobalSettings.h"
#include "WORLD/WorldEntity/weComponentType.h"
#include "tests/support/tsGameFixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace
{
namespace fs = std::filesystem;

const char* const FIGHT_SCRIPT = R"(// The fire fight of the end-to-end test.
void FightSetUp()
{
  EntityID fire;
  EntityID man;
  fire = ENT_CreatePath("Data\Design\Fire\HotPoint_A.class", "fight_fire", 5400.0, 5000.0, 0.0);
  man = ENT_CreateUnitPath("Data\Design\Unit\Fireman.class", "fight_man", 5000.0, 5000.0, 0.0);
  FIR_HPSetGrowthRate(fire, 0.0);
  FIR_HPAddIntensity(fire, 20.0);
  ENT_SetStamina(man, 10.0);
  SCR_SetVarS32("FightFire", fire);
  SCR_SetVarS32("FightMan", man);
}

void FightStart()
{
  EntityID man;
  man = SCR_GetVarS32("FightMan");
  SCR_SetVarString("FightState", "ordered");
  IA_CmdAttackFire(man, SCR_GetVarS32("FightFire"), 0);
  SCR_SetVarString("FightOrder", IA_GetCurrentCmd(man));
}

void FightWatch()
{
  if (SCR_GetVarString("FightState") == "ordered")
  {
    if (FIR_HPGetIntensity(SCR_GetVarS32("FightFire")) <= 0.0)
    {
      ENT_SetStamina(SCR_GetVarS32("FightMan"), 100.0);
      SCR_SetVarString("FightState", "out");
    }
  }
}
)";

class ascFireFightScript : public tsGameFixture
{
protected:
    void SetUp() override
    {
        tsGameFixture::SetUp();
        std::ofstream("Data/Script/Mission/mission_demo/zz_fight.scp") << FIGHT_SCRIPT;
    }
};

TEST_F(ascFireFightScript, AnOrderedFiremanPutsTheFireOutAndTheScriptRestoresHisStamina)
{
    {
        amaMainApplication application;
        amaMainController* controller = StartLevel(application, 2);
        ASSERT_NE(controller, nullptr);
        ascScriptManager* scripts = controller->GetScriptManager();
        ascScriptScriptAPI* variables = ascScriptScriptAPI::s_Get();
        ASSERT_TRUE(scripts && variables);
        // The demo's own rounds would end the mission: they wait.
        scripts->PauseScript(kxString("DemoMain"), true);

        cscScript* script = cscScript::s_Get();
        int32_t unused = 0;
        script->CallFunction(script->GetFunction(kxString("FightSetUp")), &unused);
        aenEntityManager* entities = controller->GetWorldManager()->GetEntityManager();
        aenEntity* fire = entities->FindEntityByName(kxString("fight_fire"));
        aenEntity* man = entities->FindEntityByName(kxString("fight_man"));
        ASSERT_TRUE(fire && man);
        auto* hot = dynamic_cast<sfiCoHotPoint*>(fire->GetComponent(weCOMP_SFI_HOT_POINT));
        auto* capacity = dynamic_cast<sacCoCapacity*>(man->GetComponent(weCOMP_SAC_CAPACITY));
        ASSERT_TRUE(hot && capacity && capacity->GetUnitSet());
        EXPECT_FLOAT_EQ(hot->GetIntensity(), 20.0f);
        EXPECT_FLOAT_EQ(capacity->GetUnitSet()->staminaPoints, 10.0f);
        // The attack zone comes with a level's hot points (the level tools compute it): here every
        // cell around the fire lets a fireman aim at it standing.
        for (int32_t dx = -sfiAttackZone::HALF_WIDTH; dx <= sfiAttackZone::HALF_WIDTH; ++dx)
            for (int32_t dy = -sfiAttackZone::HALF_WIDTH; dy <= sfiAttackZone::HALF_WIDTH; ++dy)
                hot->GetAttackZone().SetFlag(dx, dy, 0, true);

        // A hose full of water (the shipped fireman's reserve is infinite but holds no points, which the
        // attack refuses).
        capacity->GetUnitSet()->reserve.reserveMax = 100.0f;
        capacity->GetUnitSet()->reserve.reservePoints = 100.0f;

        script->CallFunction(script->GetFunction(kxString("FightStart")), &unused);
        EXPECT_STREQ(variables->GetString(kxString("FightOrder")).GetText(), "CmdAttackFire");
        ASSERT_TRUE(scripts->AddMissionScript(kxString("FightWatch"), 0.25f, 0));

        // Fixed steps on the running clock until the script saw the fire out (or a minute of game).
        const float start = controller->GetScheduler()->GetSimulatedTime();
        RunUntil(
            *controller, start + 60.0f,
            [&] { return std::string(variables->GetString(kxString("FightState")).GetText()) == "out"; }, 200000);

        EXPECT_LE(hot->GetIntensity(), 0.0f);
        EXPECT_STREQ(variables->GetString(kxString("FightState")).GetText(), "out");
        EXPECT_FLOAT_EQ(capacity->GetUnitSet()->staminaPoints, 100.0f) << "restored up to his life points";
    }
    kxGlobals::RegisterLibraryChannels(kxGetErrorRegistry());
}
} // namespace
