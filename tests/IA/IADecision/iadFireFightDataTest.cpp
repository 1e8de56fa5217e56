// A fireman fights a fire on the game's own data: the demo mission's settings, the fireman's and the
// type-A hot point's classes, loaded through the world manager into a level of the test's folder. The
// level tools' output (two person sectors joined by a portal, the hot point's attack zone) is written
// by the test; the fireman gets a scene node with his sprinkler dummy, as his model would, bound as he
// enters the level. The mission runs (run mode 0) and the fixed step goes through the scheduler's task
// list as in the game: the world, the AI, then the simulation. Within one zone period the fireman
// pushes the attack, walks with his goal cell reserved, attacks, and the fire falls at his power net of
// its growth, both scaled by the difficulty, while his reserve drains at the difficulty's cost. Two runs
// from one seed give the same desync dump.
#include "APPLI/AppliEntity/aenEntity.h"
#include "APPLI/AppliEntity/aenEntityManager.h"
#include "APPLI/AppliWorld/awdWorldManager.h"
#include "CORE/CoreGameLoop/cglSFrameInfo.h"
#include "CORE/CoreGameLoop/cglScheduler.h"
#include "IA/IACommand/iacCoCommandStack.h"
#include "IA/IACommand/iacCommand.h"
#include "IA/IAPath/iapCoNavigator.h"
#include "IA/IAWorld/iawIAManager.h"
#include "KXLIB/Core/kxCoreInstruction.h"
#include "KXLIB/Core/kxInstruction.h"
#include "KXLIB/Core/kxPakRegistry.h"
#include "KXLIB/Core/kxStreamBin.h"
#include "KXLIB/SceneObject/sgGraphic.h"
#include "SIMU/SimuActor/sacActorManager.h"
#include "SIMU/SimuActor/sacCoCapacity.h"
#include "SIMU/SimuActor/sacCoUnit.h"
#include "SIMU/SimuActor/sacUnitCapacitiesSet.h"
#include "SIMU/SimuBase/sbCell.h"
#include "SIMU/SimuBase/sbCoSimplePosition.h"
#include "SIMU/SimuBase/sbGridManager.h"
#include "SIMU/SimuBase/sbMissionSettings.h"
#include "SIMU/SimuBase/sbPortal.h"
#include "SIMU/SimuBase/sbSPosition.h"
#include "SIMU/SimuBase/sbSectorGroupInfo.h"
#include "SIMU/SimuBase/sbSectorManager.h"
#include "SIMU/SimuBase/sbSimUtil.h"
#include "SIMU/SimuBase/sbSimuSettings.h"
#include "SIMU/SimuFire/sfiCoHotPoint.h"
#include "SIMU/SimuFire/sfiFireManager.h"
#include "SIMU/SimuPath/spPathManager.h"
#include "SIMU/SimuWorld/swSimuManager.h"
#include "WORLD/WorldBase/wbGlobalSettings.h"
#include "WORLD/WorldBase/wpProperty.h"
#include "WORLD/WorldBase/wpPropertySet.h"
#include "WORLD/WorldEntity/weComponentType.h"
#include "WORLD/WorldEntity/weEntityType.h"
#include "WORLD/WorldEntity/weWorldGlobals.h"
#include "tests/CORE/CoreGameLoop/cglTestClock.h"
#include "tests/KXLIB/Core/kxFileTestFolder.h"
#include "tests/support/tsWorldFixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace
{
constexpr int32_t BORDER = 30;          // first cell column of the second person sector
constexpr int32_t ROW = 5;              // the fireman's row, where the portal joins the sectors
constexpr float FIRE_X = 4050.0f;       // the hot point, in the second sector, 1050 cm past the border
constexpr float GUARD_X = 3350.0f;      // his guard post: the fire lies within his attack zone (800 cm)
constexpr float START_X = 2350.0f;      // where he stands: out of his hose's range (800 cm)
constexpr float Y = ROW * 100.0f + 50.0f;
constexpr float START_INTENSITY = 50.0f;
constexpr float RESERVE = 100.0f;


class iadFireFightData : public tsWorldFixture
{
protected:
    void SetUp() override
    {
        tsWorldFixture::SetUp();
        // The game's own files, as shipped.
        for (const char* file :
             {"Design/Mission/mission_demo.mis", "Design/Unit/Fireman.class", "Design/Fire/HotPoint_A.class"})
            WriteFile(std::string("Data/") + file, ReadFile(std::string(BRIGADE_DATA_FOLDER) + "/" + file));
        OpenWorld();
    }
    void TearDown() override
    {
        if (world)
            world->Release();
        world.reset();
        // The fireman's node is the display's to own (here the test's): the level only points at it.
        delete model;
        model = nullptr;
        tsWorldFixture::TearDown();
    }

    // What the level tools write: two person sectors of one group, split at column BORDER, joined by
    // one portal on the fireman's row, with the passage masks between open cells; then the sectors are
    // marked valid and the routes built, as a level's data does.
    void WriteSectors()
    {
        grid = world->GetGridManager();
        ASSERT_NE(grid, nullptr);
        sbSectorManager& sectors = grid->GetSectorManager();
        for (int32_t y = 1; y + 1 < grid->GetHeight(); ++y)
            for (int32_t x = 1; x + 1 < grid->GetWidth(); ++x)
                grid->GetCell(x, y)->humanSector = x < BORDER ? 1 : 2;
        sbSectorGroupInfo* people = sectors.GetGroupInfo(sbMOVEMENT_PEOPLE);
        auto& list = people->GetSectors();
        list.resize(3);
        list[1].group = 1;
        list[2].group = 1;
        auto& masks = people->GetPassageMasks();
        const auto& codes = sectors.GetNeighbourDirections();
        for (int32_t x = 0; x < grid->GetWidth(); ++x)
            for (int32_t y = 0; y < grid->GetHeight(); ++y)
            {
                uint8_t mask = 0;
                for (int32_t dx = -1; dx <= 1; ++dx)
                    for (int32_t dy = -1; dy <= 1; ++dy)
                    {
                        const sbCell* a = grid->GetCell(x, y);
                        const sbCell* b = grid->GetCell(x + dx, y + dy);
                        if ((dx || dy) && b && a->humanSector && b->humanSector)
                            mask |= uint8_t(1u << codes[dx + 1][dy + 1]);
                    }
                masks[size_t(x)][size_t(y)] = mask;
            }
        auto* portal = new sbPortal(); // owned by the sectors
        portal->ax = uint16_t(BORDER - 1);
        portal->bx = uint16_t(BORDER);
        portal->ay = portal->by = uint16_t(ROW);
        portal->cellA = grid->GetCell(BORDER - 1, ROW);
        portal->cellB = grid->GetCell(BORDER, ROW);
        people->GetPortals().push_back(portal);
        kxStreamBin out;
        out.SetDirection(kxSTREAM_WRITE);
        ASSERT_TRUE(sectors.Serialize(out, 0));
        kxStreamBin routes;
        routes.SetDirection(kxSTREAM_WRITE);
        ASSERT_TRUE(world->GetSimuManager()->GetPathManager()->LevelSerialize(0, routes, 0));
    }

    // The burning hot point of the type-A class, attacked standing or kneeling from every offset.
    aenEntity* MakeFire()
    {
        aenEntity* e = world->GetEntityManager()->CreateEntity("fire", "Data\\Design\\Fire\\HotPoint_A.class", 0,
                                                                false, FIRE_X, Y, 0.0f, 0.0f, 0.0f, 0.0f);
        if (!e)
            return nullptr;
        sfiCoHotPoint* hot = Hot(e);
        if (!hot)
            return nullptr;
        constexpr int32_t half = sfiAttackZone::HALF_WIDTH;
        for (int32_t dy = -half; dy <= half; ++dy)
            for (int32_t dx = -half; dx <= half; ++dx)
                hot->GetAttackZone().SetFlag(dx, dy, 0, true);
        // Lit as the level designer lights it: the entity's own intensity value.
        wpProperty* intensity = e->GetPropertySet()->GetProperty("HOTPOINT_PROPS", "CurrentIntensity");
        const kxString value("50");
        if (!intensity || !intensity->FromString(&value))
            return nullptr;
        return e;
    }
    // The fireman of the game's class with a node holding his sprinkler dummy, bound as he enters the
    // level. His class carries an infinite reserve: this level gives him a finite one.
    aenEntity* MakeFireman()
    {
        aenEntityManager* entities = world->GetEntityManager();
        aenEntity* e = entities->NewEntity({"Data\\Design\\Unit\\Fireman.class", 0, 0,
                                            aenEntityManager::DEFAULT_FEATURES, true});
        if (!e)
            return nullptr;
        model = new sgGraphic; // the level's quadtree lists it as the fireman enters
        model->SetName("Fireman");
        sprinkler = new sgGraphic; // owned by the model
        sprinkler->SetName("dum_Sprinkler1");
        // The hose in his hands: ahead of him (his forward axis is -y) and a little up, its jet along
        // the dummy's z axis.
        mmMatrix44 hose;
        hose.SetRotationX(1.4f);
        hose.SetTranslation(mmPnt3<float>(0.0f, -40.0f, 120.0f));
        sprinkler->SetLocalMatrix(hose);
        sprinkler->SetParent(model);
        if (auto* position = static_cast<sbCoSimplePosition*>(e->GetComponent(weCOMP_SB_ENTITY_POSITION)))
            position->AttachNode(model);
        if (!entities->SetupEntity("fireman", e, 0, false, START_X, Y, 0.0f, 0.0f, 0.0f, 0.0f))
            return nullptr;
        sacUnitCapacitiesSet* set = Set(e);
        if (!set)
            return nullptr;
        set->reserve.infiniteReserve = false;
        set->reserve.reserveMax = RESERVE;
        set->reserve.reservePoints = RESERVE;
        Unit(e)->SetWaitingPost(mmPnt3<float>(GUARD_X, Y, 0.0f));
        return e;
    }

    static sacUnitCapacitiesSet* Set(const weEntity* e)
    {
        auto* capacity = static_cast<sacCoCapacity*>(e->GetComponent(weCOMP_SAC_CAPACITY));
        return capacity ? capacity->GetUnitSet() : nullptr;
    }
    static sacCoUnit* Unit(const weEntity* e) { return static_cast<sacCoUnit*>(e->GetComponent(weCOMP_SAC_UNIT)); }
    static sfiCoHotPoint* Hot(const weEntity* e)
    {
        return static_cast<sfiCoHotPoint*>(e->GetComponent(weCOMP_SFI_HOT_POINT));
    }
    static std::string Head(const weEntity* unit)
    {
        auto* stack = static_cast<iacCoCommandStack*>(unit->GetComponent(weCOMP_IAC_COMMAND_STACK));
        const sbCommand* head = stack ? stack->GetCurrent() : nullptr;
        return head ? head->GetName().GetText() : "";
    }
    int32_t ReservedCells() const
    {
        int32_t n = 0;
        for (int32_t x = 0; x < grid->GetWidth(); ++x)
            for (int32_t y = 0; y < grid->GetHeight(); ++y)
                n += (grid->GetCell(x, y)->flags & sbCELL_WALKER) != 0;
        return n;
    }
    std::vector<uint8_t> Dump()
    {
        kxStreamBin out;
        out.SetDirection(kxSTREAM_WRITE);
        world->GetSimuManager()->GetFireManager()->WriteSyncDump(out);
        world->GetSimuManager()->GetActorManager()->WriteSyncDump(out);
        const uint8_t* bytes = out.GetBuffer();
        return std::vector<uint8_t>(bytes, bytes + out.GetSize());
    }

    // What one run saw.
    struct Run
    {
        bool bound = false;
        float attackPushedAt = -1.0f;
        bool walkedReserved = false;
        bool crossedBorder = false;
        float attackSeconds = 0.0f; // steps in which the intensity fell
        float fallenInWholeSteps = 0.0f;
        float wholeStepSeconds = 0.0f;
        bool rose = false;          // the intensity rose once the attack had begun
        float intensityEnd = -1.0f;
        float reserveEnd = -1.0f;
        std::vector<uint8_t> dump;
    };
    // Loads the level at the difficulty, then runs it until the fire is out (at most 2 minutes).
    Run Play(int32_t difficulty)
    {
        Run run;
        EXPECT_TRUE(world->LoadMission("Data\\Design\\Mission\\mission_demo.mis", nullptr, nullptr, 18, false));
        sbMissionSettings* settings = sbMissionSettings::s_GetInstance();
        EXPECT_NE(settings, nullptr);
        if (!settings)
            return run;
        settings->SetDifficulty(difficulty);
        WriteSectors();
        sbSimUtil::s_SetSeed(1); // the peers of a game share theirs
        aenEntity* fire = MakeFire();
        aenEntity* man = MakeFireman();
        EXPECT_NE(fire, nullptr);
        EXPECT_NE(man, nullptr);
        if (!fire || !man)
            return run;
        run.bound = Unit(man)->IsBound() && Unit(man)->GetSprinklerNode() == sprinkler;
        RegisterGameLoop();
        sbSimuSettings::s_Get()->runMode = 0; // as a loaded game runs
        world->SetPause(false);

        const float step = 1.0f / static_cast<float>(world->GetSimFramesPerSecond());
        float last = Hot(fire)->GetIntensity();
        for (int32_t steps = scheduler->GetStepCount();
             Hot(fire)->GetIntensity() > 0.0f && static_cast<float>(steps) * step < 120.0f;)
        {
            Frame();
            const int32_t done = scheduler->GetStepCount() - steps;
            steps += done;
            const float time = static_cast<float>(steps) * step;
            if (run.attackPushedAt < 0.0f && Head(man) == "CmdAttackFire")
                run.attackPushedAt = time;
            auto* navigator = static_cast<iapCoNavigator*>(man->GetComponent(weCOMP_IAP_NAVIGATOR));
            if (navigator && navigator->IsWalking() && ReservedCells() == 1)
                run.walkedReserved = true;
            sbSPosition pose;
            static_cast<sbCoSimplePosition*>(man->GetComponent(weCOMP_SB_ENTITY_POSITION))->GetPosition(pose);
            run.crossedBorder |= sbWorldToCell(pose.x) >= BORDER;
            const float now = Hot(fire)->GetIntensity();
            if (now < last)
            {
                run.attackSeconds += static_cast<float>(done) * step;
                if (now > 0.0f) // the step that puts it out falls short of a whole step's fall
                {
                    run.fallenInWholeSteps += last - now;
                    run.wholeStepSeconds += static_cast<float>(done) * step;
                }
            }
            else if (now > last && run.attackSeconds > 0.0f)
                run.rose = true;
            last = now;
        }
        run.intensityEnd = Hot(fire)->GetIntensity();
        run.reserveEnd = Set(man)->reserve.reservePoints;
        run.dump = Dump();
        EXPECT_EQ(ReservedCells(), 0);
        return run;
    }

    sgGraphic* model = nullptr;
    sgGraphic* sprinkler = nullptr;
    sbGridManager* grid = nullptr;
};
} // namespace

// The difficulty scales the fireman's power and cost and the fire's growth: the demo mission's easy
// and hard tables, neither of which is 1.
TEST_F(iadFireFightData, AnIdleFiremanOfTheGamesClassPutsOutAFireOfItsClassAtTheMissionsDifficulty)
{
    struct Case
    {
        int32_t difficulty;
        float power, cost, growth; // the mission's factors
    };
    for (const Case& c : {Case{0, 1.5f, 0.5f, 0.75f}, Case{2, 0.75f, 1.5f, 1.25f}})
    {
        SCOPED_TRACE(c.difficulty);
        if (c.difficulty != 0)
        {
            TearDown();
            SetUp();
        }
        const Run run = Play(c.difficulty);
        const sbMissionSettingsDifficulty& table = sbMissionSettings::s_GetInstance()->GetCurrentDifficulty();
        EXPECT_FLOAT_EQ(table.fireAttackPower, c.power);
        EXPECT_FLOAT_EQ(table.fireAttackCost, c.cost);
        EXPECT_FLOAT_EQ(table.growthRate, c.growth);
        EXPECT_TRUE(run.bound) << "the sprinkler dummy is bound as he enters the level";
        EXPECT_GT(run.attackPushedAt, 0.0f);
        EXPECT_LE(run.attackPushedAt, 1.0f + 0.05f) << "within one zone period";
        EXPECT_TRUE(run.walkedReserved);
        EXPECT_TRUE(run.crossedBorder);
        EXPECT_LE(run.intensityEnd, 0.0f);
        EXPECT_FALSE(run.rose);
        ASSERT_GT(run.attackSeconds, 0.0f);
        // The class's power 10 on type A with water (efficiency 1) against the class's growth 2 a second.
        const float fall = 10.0f * 1.0f * c.power - 2.0f * c.growth;
        ASSERT_GT(run.wholeStepSeconds, 0.0f);
        EXPECT_NEAR(run.fallenInWholeSteps / run.wholeStepSeconds, fall, 0.01f * fall);
        EXPECT_GE(run.attackSeconds * fall, START_INTENSITY);
        // The class's cost 1 a second.
        EXPECT_NEAR(RESERVE - run.reserveEnd, 1.0f * c.cost * run.attackSeconds, 0.1f);
    }
}

TEST_F(iadFireFightData, TwoRunsFromOneSeedGiveTheSameDesyncDump)
{
    const Run first = Play(0);
    TearDown();
    SetUp();
    const Run second = Play(0);
    EXPECT_FALSE(first.dump.empty());
    EXPECT_EQ(first.dump, second.dump);
    EXPECT_EQ(first.reserveEnd, second.reserveEnd);
    EXPECT_EQ(first.attackPushedAt, second.attackPushedAt);
}
