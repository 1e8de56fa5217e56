// A water tower ordered onto a fire beyond its reach, in the game loop: a mission loaded through the
// world manager, a water tower of the game's truck class (kind 15, a 25 m ladder) 45 m west of a
// burning hot point, the attack order given through the game-command manager as the interface gives
// it, and the fixed steps of the main loop (world, AI, simulation) run headless. The tower does not
// answer "out of range": it drives to a cell from which its ladder reaches the fire, switches its
// sprinkler on there and puts the fire out.
#include "APPLI/AppliEntity/aenEntity.h"
#include "APPLI/AppliEntity/aenEntityManager.h"
#include "APPLI/AppliWorld/awdGameCommandsManager.h"
#include "APPLI/AppliWorld/awdWorldManager.h"
#include "CORE/CoreGameLoop/cglScheduler.h"
#include "KXLIB/Core/kxStreamBin.h"
#include "SIMU/SimuActor/sacCoUnit.h"
#include "SIMU/SimuBase/sbCell.h"
#include "SIMU/SimuBase/sbCoEntityPosition.h"
#include "SIMU/SimuBase/sbGridManager.h"
#include "SIMU/SimuBase/sbHooks.h"
#include "SIMU/SimuBase/sbSPosition.h"
#include "SIMU/SimuBase/sbSector.h"
#include "SIMU/SimuBase/sbSectorGroupInfo.h"
#include "SIMU/SimuBase/sbSectorManager.h"
#include "SIMU/SimuFire/sfiCoHotPoint.h"
#include "WORLD/WorldEntity/weComponentType.h"
#include "WORLD/WorldEntity/weEntityType.h"
#include "tests/support/tsWorldFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace
{
constexpr float kPi = 3.14159265f;
constexpr int32_t kWidth = 80, kHeight = 32;
constexpr float kLadder = 2500.0f;  // Ladder_Max_Length, cm
constexpr float kNacelle = 600.0f;  // DistFromNacelToFire, cm

const char* const kEntityTypes = "Type#TYPE = ENUM INVALID CHARACTER ITEM ROOM OPENING CAMERA SETTINGS LEVEL WAYPOINT "
                                 "CONTACT CLONE HOTPOINT SMOKEPOINT FIREMAN FIREVEHICLE GROUP TRIGGER LIGHT CIVIL "
                                 "STATIC_ITEM SOUND\n";

class awdWaterTower : public tsWorldFixture
{
protected:
    void SetUp() override
    {
        tsWorldFixture::SetUp();
        WriteFile("Data/Design/Mission/mission_tower.mis", "[MISSION]\nName=tower\n[SIMU]\nGridSizeX=" +
                                                               std::to_string(kWidth) + "\nGridSizeY=" +
                                                               std::to_string(kHeight) + "\n");
        // The game's truck, made a water tower: its ladder reaches 25 m, its nacelle waters from 6 m.
        std::string truck = ReadFile(std::string(BRIGADE_DATA_FOLDER) + "/Design/Unit/Truck.class");
        const std::string unit = "[UNIT]\n";
        const size_t at = truck.find(unit);
        ASSERT_NE(at, std::string::npos);
        truck.insert(at + unit.size(), "Type = 15\nLadder_Max_Length = " + std::to_string(int(kLadder)) +
                                           "\nDistFromNacelToFire = " + std::to_string(int(kNacelle)) + "\n");
        WriteFile("Data/Design/Unit/WaterTower.class", truck);
        WriteFile("Data/Design/Fire/Fire.class",
                  std::string("[ENTITY]\nType = HOTPOINT\n") + kEntityTypes +
                      "[HOTPOINT_PROPS]\nEnable = 1\nIntensityMax = 100\nIntensityMin = -100\nLifeDamageRange = 100\n"
                      "HeatRangeMax = 400\nLightingRange = 400\nLightingThreshold = 20\nTempo = 1\nGrowthRate = 1\n"
                      "DeathRate = -1\nGrowthTime = 1000\n[HOTPOINT_TAGS]\nMakeBackdraft = 0\nSleepingThreshold = 0\n"
                      "[HOTPOINT_DAMAGE]\nUnitLifeDamage = 0\nUnitHeatDamage = 0\n");
        OpenWorld();
        s_heard.clear();
        saved = sbGetHooks().unitFeedback;
    }
    void TearDown() override
    {
        sbGetHooks().unitFeedback = saved;
        tsWorldFixture::TearDown();
    }

    // An open yard: every cell a vehicle sector, the sectors marked valid as the level's grid data
    // gives them.
    void BuildYard()
    {
        sbGridManager* grid = world->GetGridManager();
        ASSERT_NE(grid, nullptr);
        for (int32_t y = 0; y < kHeight; ++y)
            for (int32_t x = 0; x < kWidth; ++x)
            {
                grid->GetCell(x, y)->vehicleSector = 1;
                grid->UpdatePixel(x, y);
            }
        kxStreamBin out;
        out.SetDirection(kxSTREAM_WRITE);
        ASSERT_TRUE(grid->GetSectorManager().Serialize(out, 0));
        ASSERT_TRUE(grid->GetSectorManager().AreSectorsValid());
        // One vehicle sector in one group: every cell reaches every other.
        kxVector<sbSector>& sectors = grid->GetSectorManager().GetGroupInfo(sbMOVEMENT_VEHICLES)->GetSectors();
        if (sectors.size() < 2)
            sectors.resize(2);
        sectors[1].group = 1;
    }
    static mmPnt3<float> Where(aenEntity* e)
    {
        sbSPosition pose;
        if (auto* position = dynamic_cast<sbCoEntityPosition*>(e->GetComponent(weCOMP_SB_ENTITY_POSITION)))
            position->GetPosition(pose);
        return pose.position;
    }
    static float Apart(const mmPnt3<float>& a, const mmPnt3<float>& b) { return std::hypot(a.x - b.x, a.y - b.y); }

    static inline std::vector<int32_t> s_heard; // unit feedback codes
    sbHookUnitFeedbackFn saved = nullptr;
};
} // namespace

TEST_F(awdWaterTower, AWaterTowerOrderedOntoAFireOutOfReachDrivesIntoReachAndPutsItOut)
{
    ASSERT_TRUE(world->LoadMission("Data\\Design\\Mission\\mission_tower.mis", nullptr, nullptr, 18, false));
    BuildYard();
    RegisterGameLoop();
    sbGetHooks().unitFeedback = [](int32_t code, void*) { s_heard.push_back(code); };

    const mmPnt3<float> start(1000.0f, 1550.0f, 0.0f), fireAt(5550.0f, 1550.0f, 0.0f);
    aenEntity* tower = world->GetEntityManager()->CreateEntity("tower", "Data\\Design\\Unit\\WaterTower.class", 0,
                                                               false, start.x, start.y, 0.0f, 0.0f, 0.0f, kPi / 2.0f);
    ASSERT_NE(tower, nullptr);
    ASSERT_EQ(tower->GetType(), sbENTITY_FIREVEHICLE);
    auto* unit = dynamic_cast<sacCoUnit*>(tower->GetComponent(weCOMP_SAC_UNIT));
    ASSERT_NE(unit, nullptr);
    ASSERT_EQ(unit->GetKind(), sacUNIT_KIND_WATER_TOWER);
    ASSERT_FLOAT_EQ(unit->GetProps().ladderMaxLength, kLadder);
    aenEntity* fire = world->GetEntityManager()->CreateEntity("fire", "Data\\Design\\Fire\\Fire.class", 0, false,
                                                              fireAt.x, fireAt.y, 0.0f, 0.0f, 0.0f, 0.0f);
    ASSERT_NE(fire, nullptr);
    auto* hot = dynamic_cast<sfiCoHotPoint*>(fire->GetComponent(weCOMP_SFI_HOT_POINT));
    ASSERT_NE(hot, nullptr);
    hot->SetIntensity(60.0f);
    hot->SetActivated(true);
    hot->SetFireState(sfiFIRE_GROWING);
    ASSERT_GT(Apart(start, fireAt), kLadder + kNacelle) << "the fire lies beyond the ladder's reach";

    world->SetPause(false);
    world->GetGameCommandsManager()->CmdAttackFire({tower->GetUID()}, fire->GetUID(), 0);
    Frame();
    EXPECT_TRUE(std::find(s_heard.begin(), s_heard.end(), 1) == s_heard.end()) << "VOCAL_FIRE_OUT_OF_RANGE";

    // The drive: the tower stops within its ladder's reach of the fire (each phase has its own
    // frame limit).
    int32_t frames = 0;
    for (; frames < 4000 && !unit->GetProps().sprinklerActive; ++frames)
        Frame();
    ASSERT_TRUE(unit->GetProps().sprinklerActive) << frames << " frames; the tower at " << Where(tower).x << ", "
                                                  << Where(tower).y;
    const mmPnt3<float> stand = Where(tower);
    EXPECT_GT(Apart(start, stand), 1000.0f) << "it drove";
    EXPECT_LE(Apart(stand, fireAt), kLadder + kNacelle) << "stands at " << stand.x << ", " << stand.y;

    // The watering: the fire goes out where the tower stands.
    for (frames = 0; frames < 4000 && hot->GetIntensity() > 0.0f; ++frames)
        Frame();
    EXPECT_LE(hot->GetIntensity(), 0.0f) << frames << " frames";
    EXPECT_LT(Apart(Where(tower), stand), 1.0f) << "it waters from where it stopped";
    EXPECT_TRUE(s_heard.empty() || std::find(s_heard.begin(), s_heard.end(), 1) == s_heard.end());
}
