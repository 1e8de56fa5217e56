// Navigators, path command stacks and the walk, driven as the game drives them: orders pushed on a
// unit's command stack, the AI step (actors, then the navigator manager), then the simulation tick.
#include "IA/IACommand/iacCommand.h"
#include "IA/IACommand/iacTaskCreationContext.h"
#include "IA/IACommand/iacTaskMoveToDummy.h"
#include "IA/IACommand/iacTaskMoveToHotPoint.h"
#include "KXLIB/SceneObject/sgGraphic.h"
#include "SIMU/SimuBase/sbCoCommunEntity.h"
#include "SIMU/SimuBase/sbDummy.h"
#include "IA/IAPath/iapCoNavigator.h"
#include "IA/IAPath/iapCommand.h"
#include "IA/IAPath/iapCommandWalk.h"
#include "SIMU/SimuAnim/sanCoAnimPlayer.h"
#include "IA/IAPath/iapCoPathCommandStack.h"
#include "IA/IAPath/iapNavigatorManager.h"
#include "IA/IAPath/iapTaskWalk.h"
#include "KXLIB/Core/kxStreamBin.h"
#include "SIMU/SimuActor/sacCoDamageState.h"
#include "SIMU/SimuActor/sacCoItem.h"
#include "SIMU/SimuActor/sacCoLogicalState.h"
#include "SIMU/SimuActor/sacCoTeleport.h"
#include "SIMU/SimuActor/sacCoUnit.h"
#include "SIMU/SimuActor/sacUnitScout.h"
#include "GRAPHIC/GraphicElement/geRope.h"
#include "WORLD/WorldBase/wbU32Property.h"
#include "WORLD/WorldBase/wpPropertySet.h"
#include "SIMU/SimuBase/sbCoEntityPosition.h"
#include "SIMU/SimuBase/sbHooks.h"
#include "SIMU/SimuPath/spDataPath.h"
#include "SIMU/SimuPath/spGraphStrap.h"
#include "SIMU/SimuPath/spPathNode.h"
#include "SIMU/SimuPath/spSectorRouteCalculator.h"
#include "SIMU/SimuBase/sbGridManager.h"
#include "SIMU/SimuBase/sbSectorGroupInfo.h"
#include "SIMU/SimuBase/sbSectorManager.h"
#include "SIMU/SimuBase/sbTaskFactory.h"
#include "SIMU/SimuPath/spCoPath.h"
#include "SIMU/SimuPath/spPathManager.h"
#include "SIMU/SimuBase/sbScenePicker.h"
#include "tests/IA/IAWorld/iawTestWorld.h"
#include "tests/support/tsScenePicking.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace
{
// Stands in for the animation task: records the tags the walk asks for and plays nothing.
struct RecordedAnim : sbTask
{
    static inline std::vector<std::string> tags;
};
// Stands in for the link commands: records the name and the arguments, and never ends by itself.
struct RecordedCommand : sbCommand
{
    static inline std::vector<std::string> log;
};
sbCommandOwner RecordCommand(const char* name, void* /*user*/, const sbArgList& args)
{
    sbArgList::Reader reader(args);
    std::string text = name;
    uint32_t uid = 0, link = 0;
    int32_t a = 0, b = 0, c = 0, d = 0;
    reader.ReadUID(uid);
    reader.ReadUID(link);
    reader.ReadInt(a);
    reader.ReadInt(b);
    reader.ReadInt(c);
    reader.ReadInt(d);
    text += " " + std::to_string(link) + " " + std::to_string(a) + " " + std::to_string(b) + " " +
            std::to_string(c) + " " + std::to_string(d);
    RecordedCommand::log.push_back(text);
    auto* command = new RecordedCommand;
    command->SetName(name);
    return sbCommandOwner(command);
}
sbTaskOwner RecordAnim(const char* /*name*/, void* /*user*/, const sbArgList& args)
{
    sbArgList::Reader reader(args);
    uint32_t actor = 0, owner = 0;
    const char* tag = nullptr;
    reader.ReadUID(actor);
    reader.ReadUID(owner);
    reader.ReadString(tag);
    RecordedAnim::tags.push_back(tag ? tag : "");
    return sbTaskOwner(new RecordedAnim);
}

class iapNavigationTest : public iawWorldFixture
{
protected:
    void SetUp() override
    {
        iawWorldFixture::SetUp();
        grid = simu->GetCellManager();
        ASSERT_NE(grid, nullptr);
        // One human sector over the whole floor (the blocked border has none), passages open
        // between any two cells of it.
        sbSectorManager& sectors = grid->GetSectorManager();
        for (int32_t y = 1; y + 1 < int32_t(GRID); ++y)
            for (int32_t x = 1; x + 1 < int32_t(GRID); ++x)
                grid->GetCell(x, y)->humanSector = 1;
        sectors.GetGroupInfo(sbMOVEMENT_PEOPLE)->GetSectors().resize(2);
        sectors.GetGroupInfo(sbMOVEMENT_PEOPLE)->GetSectors()[1].group = 1; // one group: all connected
        OpenPassages();
        kxStreamBin out;
        out.SetDirection(kxSTREAM_WRITE);
        ASSERT_TRUE(sectors.Serialize(out, 0)); // marks the sectors valid, as a level's data does
        kxStreamBin routes;
        routes.SetDirection(kxSTREAM_WRITE);
        ASSERT_TRUE(simu->GetPathManager()->LevelSerialize(0, routes, 0)); // the route graph
    }

    void RegisterTestCommands() override
    {
        RecordedAnim::tags.clear();
        RecordedCommand::log.clear();
        RegisterCommand("CmdStaticLadder", &RecordCommand);
        RegisterCommand("CmdLadder", &RecordCommand);
        RegisterCommand("CmdUse", &RecordCommand);
        simu->GetTaskFactory()->Register(sbTaskCallback{kxString("TskPlayAnim"), &RecordAnim, nullptr});
    }

    void OpenPassages()
    {
        sbSectorManager& sectors = grid->GetSectorManager();
        auto& masks = sectors.GetGroupInfo(sbMOVEMENT_PEOPLE)->GetPassageMasks();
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
    }

    // One fixed step: the AI, then the simulation.
    void Tick(int n = 1, float dt = 0.04f)
    {
        const cglSFrameInfo step = iawTestStep(dt);
        for (int i = 0; i < n; ++i)
        {
            ia->UpdateActors(&step);
            simu->GetPathManager()->Update(&step);
        }
    }
    // Steps until the predicate holds (at most n steps); true when it did.
    template <class F>
    bool TickUntil(F done, int n = 2000)
    {
        for (int i = 0; i < n; ++i)
        {
            if (done())
                return true;
            Tick();
        }
        return done();
    }

    static iapCoNavigator* Navigator(const weEntity* e)
    {
        return static_cast<iapCoNavigator*>(e->GetComponent(weCOMP_IAP_NAVIGATOR));
    }
    static iapCoPathCommandStack* PathStack(const weEntity* e)
    {
        return static_cast<iapCoPathCommandStack*>(e->GetComponent(weCOMP_IAP_PATH_COMMAND_STACK));
    }
    static sbSPosition Pose(const weEntity* e)
    {
        sbSPosition pose;
        static_cast<sbCoSimplePosition*>(e->GetComponent(weCOMP_SB_ENTITY_POSITION))->GetPosition(pose);
        return pose;
    }
    static sbSPosition Goal(float x, float y)
    {
        sbSPosition goal;
        goal.x = x;
        goal.y = y;
        goal.position = mmPnt3<float>(x, y, 0.0f);
        return goal;
    }
    // A carrier without life or stamina, or with a lifeless load, makes his waiting behaviour put the
    // load down instead of walking: the carrying cases give both life, and the carrier stamina.
    static void GiveLife(std::initializer_list<weEntity*> entities)
    {
        for (weEntity* e : entities)
        {
            if (auto* damage = static_cast<sacCoDamageState*>(e->GetComponent(weCOMP_SAC_DAMAGE_STATE)))
            {
                damage->SetMaxLifePoints(100.0f);
                damage->SetLifePoints(100.0f);
            }
            auto* capacity = static_cast<sacCoCapacity*>(e->GetComponent(weCOMP_SAC_CAPACITY));
            if (sacUnitCapacitiesSet* set = capacity ? capacity->GetUnitSet() : nullptr)
                set->staminaPoints = 100.0f;
        }
    }
    sbCommand* MoveTo(weEntity* unit, float x, float y, int32_t feedback = 0)
    {
        return Actor(unit)->PushCommand("CmdMoveTo",
                                        sbArgList::Make(unit->GetUID(), double(x), double(y), 0.0, feedback, -1));
    }
    bool Reserved(int32_t x, int32_t y) const { return (grid->GetCell(x, y)->flags & sbCELL_WALKER) != 0; }
    iapTaskWalk* RunningWalk(const weEntity* e) const
    {
        sbCommand* walk = PathStack(e)->GetCurrent();
        for (uint32_t i = 0; walk && i < walk->GetTaskCount(); ++i)
            if (auto* task = dynamic_cast<iapTaskWalk*>(walk->GetTask(i)))
                return task;
        return nullptr;
    }

    sbGridManager* grid = nullptr;
};

TEST_F(iapNavigationTest, OnlyFiremenVehiclesAndCiviliansGetANavigatorAndAPathCommandStack)
{
    for (uint16_t type : {sbENTITY_FIREMAN, sbENTITY_FIREVEHICLE, sbENTITY_CIVIL, sbENTITY_ITEM})
    {
        weEntity* e = Make(type);
        const bool wanted = type != sbENTITY_ITEM;
        EXPECT_EQ(Navigator(e) != nullptr, wanted) << type;
        EXPECT_EQ(PathStack(e) != nullptr, wanted) << type;
        if (wanted)
        {
            EXPECT_EQ(Navigator(e)->GetPathCommandStack(), PathStack(e));
            EXPECT_NE(Navigator(e)->GetPath(), nullptr);
        }
    }
    EXPECT_EQ(ia->GetNavigatorManager()->GetEntries().size(), 3u);
}

TEST_F(iapNavigationTest, ACanonUnitFoldsItsDeployedCanonBeforeItWalks)
{
    wpPropertySet canonClass;
    canonClass.DeclareU32("UNIT", "Type", nullptr, 0x10)->SetRaw(sacUNIT_KIND_WATER_CANON);
    weEntity* man = Make(sbENTITY_FIREMAN, 550.0f, 550.0f, 0, true, &canonClass);
    sacCoUnit* unit = static_cast<sacCoUnit*>(man->GetComponent(weCOMP_SAC_UNIT));
    ASSERT_NE(unit->GetCanonPart(), nullptr);
    unit->GetCanonPart()->SetDeployed(true);
    sbCommand* order = MoveTo(man, 1250.0f, 950.0f);
    ASSERT_NE(order, nullptr);
    Tick(2);
    ASSERT_NE(PathStack(man)->GetCurrent(), nullptr);
    auto* walk = static_cast<iapCommand*>(PathStack(man)->GetCurrent());
    ASSERT_EQ(walk->GetTaskNames().size(), 4u);
    EXPECT_STREQ(walk->GetTaskNames()[0].GetText(), "TskPlayAnim");
    EXPECT_STREQ(walk->GetTaskNames()[1].GetText(), "TskDeployCanon");
    EXPECT_STREQ(walk->GetTaskNames()[3].GetText(), "TskWalk");
    EXPECT_EQ(RecordedAnim::tags.front(), "UNMOUNT");
    ASSERT_TRUE(TickUntil([&] { return Stack(man)->IsEmpty(); }));
    EXPECT_EQ(order->GetError(), 0);
    EXPECT_FALSE(unit->IsWaterCanonDeployed());
}

TEST_F(iapNavigationTest, AMoveOrderWalksTheFiremanWithHisGoalCellReservedUntilHeArrives)
{
    weEntity* man = Make(sbENTITY_FIREMAN, 550.0f, 550.0f);
    sbCommand* order = MoveTo(man, 1250.0f, 950.0f);
    ASSERT_NE(order, nullptr);
    Tick(2);
    ASSERT_NE(PathStack(man)->GetCurrent(), nullptr);
    EXPECT_STREQ(PathStack(man)->GetCurrent()->GetName().GetText(), "CmdWalk");
    auto* walk = static_cast<iapCommand*>(PathStack(man)->GetCurrent());
    ASSERT_EQ(walk->GetTaskNames().size(), 2u);
    EXPECT_STREQ(walk->GetTaskNames()[0].GetText(), "TskPlayAnim");
    EXPECT_STREQ(walk->GetTaskNames()[1].GetText(), "TskWalk");
    EXPECT_EQ(RecordedAnim::tags, std::vector<std::string>{"WALK"});
    EXPECT_TRUE(Navigator(man)->IsWalking());
    EXPECT_TRUE(Reserved(12, 9));

    ASSERT_TRUE(TickUntil([&] { return Stack(man)->IsEmpty(); }));
    EXPECT_EQ(order->GetError(), 0);
    const sbSPosition at = Pose(man);
    EXPECT_EQ(sbWorldToCell(at.x), 12);
    EXPECT_EQ(sbWorldToCell(at.y), 9);
    EXPECT_FALSE(Navigator(man)->IsWalking());
    EXPECT_FALSE(Reserved(12, 9));
}

TEST_F(iapNavigationTest, AFiremanDestroyedWhileWalkingStopsHisWalkAfterHisNavigatorIsGone)
{
    weEntity* man = Make(sbENTITY_FIREMAN, 550.0f, 550.0f);
    ASSERT_NE(MoveTo(man, 1250.0f, 950.0f), nullptr);
    Tick(2);
    ASSERT_NE(RunningWalk(man), nullptr);
    EXPECT_TRUE(Reserved(12, 9));
    // The entity's components go in id order: the navigator before the path command stack, whose
    // end stops the walk (a level released while its units walk).
    man->DestroyComponents();
    EXPECT_FALSE(Reserved(12, 9)) << "the walk's reservation is released all the same";
}

TEST_F(iapNavigationTest, AFiremanWhoCarriesSomeoneWalksAtCarryWalkSpeedAndPlaysCarryWalk)
{
    weEntity* man = Make(sbENTITY_FIREMAN, 550.0f, 550.0f);
    weEntity* victim = Make(sbENTITY_CIVIL, 2550.0f, 2550.0f);
    GiveLife({man, victim});
    auto* unit = static_cast<sacCoUnit*>(man->GetComponent(weCOMP_SAC_UNIT));
    unit->SetCarriedEntity(victim->GetUID());
    auto* capacity = static_cast<sacCoCapacity*>(man->GetComponent(weCOMP_SAC_CAPACITY));
    capacity->GetUnitSet()->carryWalkSpeed = 0.8f;
    ASSERT_NE(MoveTo(man, 1250.0f, 550.0f), nullptr);
    Tick(2);
    auto* walk = static_cast<iapCommand*>(PathStack(man)->GetCurrent());
    ASSERT_NE(walk, nullptr);
    EXPECT_EQ(RecordedAnim::tags, std::vector<std::string>{"CARRYWALK"});
    EXPECT_FLOAT_EQ(Navigator(man)->GetPath()->GetRequestedSpeed(), 0.8f);
    unit->SetCarriedEntity(0);
}

TEST_F(iapNavigationTest, TwoFiremenSentToOneEmptyCellBothWalkToIt)
{
    weEntity* a = Make(sbENTITY_FIREMAN, 550.0f, 550.0f);
    weEntity* b = Make(sbENTITY_FIREMAN, 550.0f, 1550.0f);
    MoveTo(a, 1050.0f, 1050.0f);
    Tick(2);
    MoveTo(b, 1050.0f, 1050.0f);
    Tick(2);
    ASSERT_NE(RunningWalk(b), nullptr);
    EXPECT_EQ(RunningWalk(b)->GetReservedCellX(), 10);
    EXPECT_EQ(RunningWalk(b)->GetReservedCellY(), 10);
}

// A group move: one order sends the crew to one point together. They all walk to its cell (nobody
// stands there yet); those who find another there step aside to free cells nearby, and every one of
// them ends on a cell of his own with no command left.
TEST_F(iapNavigationTest, FiremenSentToOnePointTogetherEndOnCellsOfTheirOwnWithNoCommandLeft)
{
    std::vector<weEntity*> crew;
    for (float x : {550.0f, 650.0f, 750.0f})
        crew.push_back(Make(sbENTITY_FIREMAN, x, 550.0f));
    GiveLife({crew[0], crew[1], crew[2]});
    for (weEntity* man : crew)
        ASSERT_NE(MoveTo(man, 1250.0f, 1250.0f), nullptr);
    const auto settled = [&] {
        for (weEntity* man : crew)
            if (!Stack(man)->IsEmpty() || Navigator(man)->IsWalking())
                return false;
        return true;
    };
    // Settled over a second: an idle fireman who shares his cell steps aside at his next decision.
    bool still = false;
    for (int round = 0; round < 20 && !still; ++round)
        still = TickUntil(settled, 1000) && (Tick(25), settled());
    for (size_t i = 0; i < crew.size(); ++i)
    {
        const sbCommand* current = Stack(crew[i])->GetCurrent();
        EXPECT_EQ(current, nullptr) << "fireman " << i << " still runs " << current->GetName().GetText();
    }
    ASSERT_TRUE(still);
    for (size_t i = 0; i < crew.size(); ++i)
        for (size_t j = i + 1; j < crew.size(); ++j)
        {
            const sbSPosition a = Pose(crew[i]), b = Pose(crew[j]);
            EXPECT_FALSE(sbWorldToCell(a.x) == sbWorldToCell(b.x) && sbWorldToCell(a.y) == sbWorldToCell(b.y))
                << "firemen " << i << " and " << j << " share the cell " << sbWorldToCell(a.x) << "," << sbWorldToCell(a.y);
            EXPECT_LE(std::hypot(a.x - 1250.0f, a.y - 1250.0f), 500.0f);
        }
    for (int32_t x = 7; x <= 17; ++x)
        for (int32_t y = 7; y <= 17; ++y)
            EXPECT_FALSE(Reserved(x, y)) << "a reservation left at " << x << "," << y;
}

TEST_F(iapNavigationTest, AReservedCellWithAUnitInItSendsTheWalkerToAFreeCellNearby)
{
    Make(sbENTITY_FIREMAN, 1050.0f, 1050.0f); // the holder
    grid->SetCellFlag(10, 10, sbCELL_WALKER, nullptr); // reserved; the holder stands in it
    weEntity* man = Make(sbENTITY_FIREMAN, 550.0f, 550.0f);
    MoveTo(man, 1050.0f, 1050.0f);
    Tick(2);
    iapTaskWalk* walk = RunningWalk(man);
    ASSERT_NE(walk, nullptr);
    const int32_t x = walk->GetReservedCellX(), y = walk->GetReservedCellY();
    EXPECT_FALSE(x == 10 && y == 10);
    EXPECT_LE(std::abs(x - 10), 3);
    EXPECT_LE(std::abs(y - 10), 3);
    ASSERT_TRUE(TickUntil([&] { return Stack(man)->IsEmpty(); }));
    EXPECT_EQ(sbWorldToCell(Pose(man).x), x);
    EXPECT_EQ(sbWorldToCell(Pose(man).y), y);
    EXPECT_TRUE(Reserved(10, 10)); // the holder's stays
}

TEST_F(iapNavigationTest, AReservedCellWithNoFreeCellNearbyEndsTheWalkAtOnceWithoutMoving)
{
    Make(sbENTITY_FIREMAN, 2050.0f, 2050.0f); // the holder
    grid->SetCellFlag(20, 20, sbCELL_WALKER, nullptr);
    // Nothing around the goal, up to 3 cells away, where a person may stand.
    for (int32_t y = 17; y <= 23; ++y)
        for (int32_t x = 17; x <= 23; ++x)
            if (x != 20 || y != 20)
                grid->GetCell(x, y)->humanSector = 0;
    weEntity* man = Make(sbENTITY_FIREMAN, 550.0f, 550.0f);
    sbCommand* order = MoveTo(man, 2050.0f, 2050.0f);
    Tick(3);
    EXPECT_TRUE(PathStack(man)->IsEmpty() || PathStack(man)->GetCurrent()->IsFinished());
    EXPECT_FALSE(Navigator(man)->IsWalking());
    EXPECT_FLOAT_EQ(Pose(man).x, 550.0f);
    EXPECT_FLOAT_EQ(Pose(man).y, 550.0f);
    Tick(3);
    EXPECT_TRUE(Stack(man)->IsEmpty());
    EXPECT_NE(order->GetError(), 0); // the order did not get there
}

TEST_F(iapNavigationTest, TheReservationEndsWithTheWalkHoweverItEnds)
{
    weEntity* man = Make(sbENTITY_FIREMAN, 550.0f, 550.0f);
    const sbTaskFactory* tasks = simu->GetTaskFactory();
    auto walkTo = [&](float x, float y) {
        sbArgList args;
        args.Add(man->GetUID());
        for (float v : {x, y, 0.0f, x, y, 0.0f, 0.0f, 0.0f, 0.0f})
            args.Add(double(v));
        args.Add(1).Add(1);
        return sbTaskOwner(tasks->Create("TskWalk", args));
    };
    {
        SCOPED_TRACE("stopped");
        auto walk = walkTo(1550.0f, 550.0f);
        ASSERT_NE(walk, nullptr);
        walk->Start();
        EXPECT_TRUE(Reserved(15, 5));
        walk->Stop();
        EXPECT_FALSE(Reserved(15, 5));
    }
    {
        SCOPED_TRACE("deleted while running");
        auto walk = walkTo(1550.0f, 650.0f);
        walk->Start();
        EXPECT_TRUE(Reserved(15, 6));
        walk.reset();
        EXPECT_FALSE(Reserved(15, 6));
        simu->GetPathManager()->StopPath(Navigator(man)->GetPath());
    }
    {
        SCOPED_TRACE("failed: no route to a cell outside every sector");
        grid->GetCell(30, 30)->humanSector = 0;
        auto walk = walkTo(3050.0f, 3050.0f);
        walk->Start();
        for (int i = 0; i < 50 && !walk->IsFinished(); ++i)
        {
            const cglSFrameInfo step = iawTestStep();
            walk->Process(&step);
            simu->GetPathManager()->Update(&step);
        }
        EXPECT_TRUE(walk->IsFinished());
        EXPECT_EQ(walk->GetError(), 1);
        EXPECT_FALSE(Reserved(30, 30));
        EXPECT_FALSE(Navigator(man)->HasArrived());
    }
    {
        SCOPED_TRACE("the order cleared while walking");
        MoveTo(man, 2550.0f, 550.0f);
        Tick(4);
        EXPECT_TRUE(Reserved(25, 5));
        Actor(man)->ClearCommands();
        EXPECT_FALSE(Reserved(25, 5));
        EXPECT_FALSE(Navigator(man)->IsWalking());
    }
}

TEST_F(iapNavigationTest, AMoveOrderPicksThePathCostsOfTheUnitsSituationAndGoesBackToClassic)
{
    weEntity* man = Make(sbENTITY_FIREMAN, 550.0f, 550.0f);
    weEntity* victim = Make(sbENTITY_CIVIL, 2550.0f, 2550.0f);
    GiveLife({man, victim});
    auto* unit = static_cast<sacCoUnit*>(man->GetComponent(weCOMP_SAC_UNIT));
    spCoPath* path = Navigator(man)->GetPath();
    struct Case
    {
        bool carrying, heroic;
        uint32_t mode;
        uint8_t orderFlag;
    };
    for (const Case& c : {Case{false, false, spMOVE_MOVE, 0}, Case{true, false, spMOVE_CARRY, 0},
                          Case{false, true, spMOVE_FORCE, 1}})
    {
        unit->SetCarriedEntity(c.carrying ? victim->GetUID() : 0);
        unit->SetHeroic(c.heroic);
        auto* order = static_cast<iacCommand*>(MoveTo(man, 950.0f, 550.0f));
        ASSERT_NE(order, nullptr);
        Tick(1);
        EXPECT_EQ(path->GetMoveMode(), c.mode) << c.carrying << c.heroic;
        EXPECT_EQ(order->GetOrderFlag(), c.orderFlag) << c.carrying << c.heroic;
        Actor(man)->ClearCommands();
        EXPECT_EQ(path->GetMoveMode(), c.heroic ? uint32_t(spMOVE_FORCE) : uint32_t(spMOVE_CLASSIC));
        path->SetMoveMode(spMOVE_CLASSIC);
    }
    unit->SetCarriedEntity(0);
    unit->SetHeroic(false);
}

TEST_F(iapNavigationTest, MovingToAFireReservesTheFiremansCellFromCreationToStop)
{
    weEntity* man = Make(sbENTITY_FIREMAN, 550.0f, 550.0f);
    weEntity* fire = Make(sbENTITY_HOTPOINT, 1550.0f, 1550.0f);
    const sbTaskFactory* tasks = simu->GetTaskFactory();
    auto moveTo = [&](uint32_t hot, double x, double y) {
        return sbTaskOwner(tasks->Create("TskMoveToHotPoint", sbArgList::Make(man->GetUID(), hot, x, y, 1)));
    };
    {
        SCOPED_TRACE("the given point replaces the fire's own");
        auto task = moveTo(fire->GetUID(), 1250.0, 1350.0);
        ASSERT_NE(task, nullptr);
        ASSERT_EQ(task->GetError(), 0);
        EXPECT_TRUE(Reserved(12, 13));
        EXPECT_FALSE(Reserved(15, 15));
        task->Start();
        Tick(1);
        ASSERT_NE(RunningWalk(man), nullptr);
        EXPECT_FALSE(RunningWalk(man)->IsReserved()); // the task holds the cell, not its walk
        task->Stop();
        EXPECT_FALSE(Reserved(12, 13));
        EXPECT_FALSE(Navigator(man)->IsWalking());
    }
    {
        SCOPED_TRACE("a new standing point moves the reservation and the walk");
        auto task = moveTo(fire->GetUID(), 1250.0, 1350.0);
        ASSERT_NE(task, nullptr);
        task->Start();
        Tick(1);
        auto* move = dynamic_cast<iacTaskMoveToHotPoint*>(task.get());
        ASSERT_NE(move, nullptr);
        move->SetDestination(1150.0f, 1250.0f);
        EXPECT_FALSE(Reserved(12, 13));
        EXPECT_TRUE(Reserved(11, 12));
        EXPECT_FLOAT_EQ(move->GetDestination().position.x, 1150.0f);
        EXPECT_TRUE(Navigator(man)->IsWalking());
        EXPECT_EQ(task->GetError(), 0);
        task->Stop();
        EXPECT_FALSE(Reserved(11, 12));
    }
    {
        SCOPED_TRACE("deleted without being stopped");
        auto task = moveTo(fire->GetUID(), 1550.0, 1550.0);
        EXPECT_TRUE(Reserved(15, 15));
        task.reset();
        EXPECT_FALSE(Reserved(15, 15));
    }
    {
        SCOPED_TRACE("a fire that is gone");
        auto task = moveTo(4242u, 1550.0, 1550.0);
        ASSERT_NE(task, nullptr);
        task->Start();
        EXPECT_TRUE(task->IsFinished());
        EXPECT_EQ(task->GetError(), 0);
        EXPECT_FALSE(Navigator(man)->IsWalking());
    }
}

class iapMoveToDummyTest : public iapNavigationTest
{
protected:
    void TearDown() override
    {
        iapNavigationTest::TearDown();
        models.clear();
    }
    // An item with dummies of the given names at the centres of the given cells (row y = 10).
    weEntity* Target(const std::vector<std::pair<std::string, int32_t>>& dummies)
    {
        weEntity* item = Make(sbENTITY_ITEM, 2550.0f, 2550.0f);
        auto model = std::make_unique<sgGraphic>();
        for (const auto& [name, x] : dummies)
        {
            auto* node = new sgGraphic; // owned by the model
            node->SetName(kxString(name.c_str()));
            node->SetLocalPosition(mmPnt3<float>(x * 100.0f + 50.0f, 1050.0f, 0.0f));
            node->SetParent(model.get());
        }
        Commun(item)->BuildDummies(model.get(), item);
        models.push_back(std::move(model));
        return item;
    }
    static sbCoCommunEntity* Commun(const weEntity* e)
    {
        return static_cast<sbCoCommunEntity*>(e->GetComponent(weCOMP_SB_COMMUN_ENTITY));
    }
    sbTaskOwner MoveToDummy(weEntity* actor, weEntity* target, const char* name, int exclusive)
    {
        return sbTaskOwner(simu->GetTaskFactory()->Create(
            "TskMoveToDummy", sbArgList::Make(actor->GetUID(), target->GetUID(), name, 1, exclusive, 1)));
    }
    // Runs the task with the AI and path steps until it finishes.
    bool Run(sbTask* task, int steps = 2000)
    {
        for (int i = 0; i < steps && !task->IsFinished(); ++i)
        {
            const cglSFrameInfo step = iawTestStep();
            task->Process(&step);
            Tick();
        }
        return task->IsFinished();
    }
    std::vector<std::unique_ptr<sgGraphic>> models;
};

TEST_F(iapMoveToDummyTest, TheActorWalksToTheNearestDummyAndHoldsItUntilTheLocksAreReleased)
{
    weEntity* man = Make(sbENTITY_FIREMAN, 550.0f, 1050.0f);
    weEntity* truck = Target({{"Dum_use1", 30}, {"Dum_use2", 15}});
    auto task = MoveToDummy(man, truck, "use", 0);
    ASSERT_NE(task, nullptr);
    ASSERT_EQ(task->GetError(), 0);
    task->Start();
    auto* move = static_cast<iacTaskMoveToDummy*>(task.get());
    ASSERT_NE(move->GetDummy(), nullptr);
    EXPECT_STREQ(move->GetDummy()->GetNodeName().GetText(), "Dum_use2");
    EXPECT_EQ(Commun(truck)->GetLockOwner(), man->GetUID());
    EXPECT_EQ(move->GetDummy()->GetOwner(), man->GetUID());
    ASSERT_TRUE(Run(task.get()));
    EXPECT_EQ(task->GetError(), 0);
    mmPnt3<float> at;
    move->GetDummy()->GetWorldPosition(at);
    EXPECT_NEAR(Pose(man).x, at.x, 0.1f);
    EXPECT_NEAR(Pose(man).y, at.y, 0.1f);
    EXPECT_EQ(move->GetDummy()->GetOwner(), man->GetUID()) << "stopping keeps the locks";
    move->ReleaseLocks();
    EXPECT_EQ(move->GetDummy()->GetOwner(), 0u);
    EXPECT_EQ(Commun(truck)->GetLockOwner(), 0u);
}

TEST_F(iapMoveToDummyTest, DeletingTheTaskReleasesItsLocks)
{
    weEntity* man = Make(sbENTITY_FIREMAN, 550.0f, 1050.0f);
    weEntity* truck = Target({{"Dum_use1", 15}});
    auto task = MoveToDummy(man, truck, "use", 0);
    task->Start();
    sbDummy* dummy = static_cast<iacTaskMoveToDummy*>(task.get())->GetDummy();
    ASSERT_NE(dummy, nullptr);
    EXPECT_EQ(dummy->GetOwner(), man->GetUID());
    task.reset();
    EXPECT_EQ(dummy->GetOwner(), 0u);
    EXPECT_EQ(Commun(truck)->GetLockOwner(), 0u);
}

TEST_F(iapMoveToDummyTest, ATargetWithoutSuchADummyFails)
{
    weEntity* man = Make(sbENTITY_FIREMAN, 550.0f, 1050.0f);
    weEntity* truck = Target({{"Dum_use1", 15}});
    auto task = MoveToDummy(man, truck, "transport", 0);
    task->Start();
    EXPECT_TRUE(task->IsFinished());
    EXPECT_EQ(task->GetError(), 1);
    EXPECT_FALSE(Navigator(man)->IsWalking());
}

TEST_F(iapMoveToDummyTest, WithEveryDummyHeldAnExclusiveUserWaitsForTheFirstReleased)
{
    weEntity* man = Make(sbENTITY_FIREMAN, 550.0f, 1050.0f);
    weEntity* truck = Target({{"Dum_use1", 15}, {"Dum_use2", 25}});
    Commun(truck)->ReserveDummy(1, 9001, 0, 0);
    Commun(truck)->ReserveDummy(2, 9002, 0, 0);
    auto task = MoveToDummy(man, truck, "use", 1);
    task->Start();
    auto* move = static_cast<iacTaskMoveToDummy*>(task.get());
    EXPECT_TRUE(move->IsWaiting());
    EXPECT_FALSE(task->IsFinished());
    Commun(truck)->ReleaseDummy(2, 9002);
    EXPECT_FALSE(move->IsWaiting());
    ASSERT_NE(move->GetDummy(), nullptr);
    EXPECT_EQ(move->GetDummy()->GetIndex(), 2);
    EXPECT_EQ(move->GetDummy()->GetOwner(), man->GetUID());
    EXPECT_TRUE(Navigator(man)->IsWalking());
    // The other dummy's queue still names this actor: once the task has gone, its release finds
    // nobody and changes nothing.
    task.reset();
    Commun(truck)->ReleaseDummy(1, 9001);
    EXPECT_EQ(Commun(truck)->GetDummyByIndex(1)->GetOwner(), 0u);
}

TEST_F(iapNavigationTest, AUnitOnALadderIsFirstTakenOffItAndThenWalks)
{
    weEntity* man = Make(sbENTITY_FIREMAN, 550.0f, 550.0f);
    iapCoNavigator* nav = Navigator(man);
    struct Case
    {
        bool staticLadder;
        const char* expected; // name, link, snap, direction, force, terminator
    };
    for (const Case& c : {Case{true, "CmdStaticLadder 77 1 2 0 -1"}, Case{false, "CmdLadder 77 1 2 0 -1"}})
    {
        RecordedCommand::log.clear();
        nav->SetOnStaticLadder(c.staticLadder);
        nav->SetOnAerialLadder(!c.staticLadder);
        nav->SetLinkEntity(77);
        ASSERT_TRUE(nav->GoTo(Goal(950.0f, 550.0f), true));
        EXPECT_EQ(RecordedCommand::log, std::vector<std::string>{c.expected});
        ASSERT_EQ(PathStack(man)->GetCount(), 2u);
        EXPECT_TRUE(PathStack(man)->GetCommands()[0]->IsBlocking());
        EXPECT_STREQ(PathStack(man)->GetCommands()[1]->GetName().GetText(), "CmdWalk");
        EXPECT_TRUE(nav->IsWalking());
    }
    nav->SetOnStaticLadder(false);
    nav->SetOnAerialLadder(false);
    nav->Stop();
}

// The floor beyond x = 32 is a second sector group, 3 m up, that only a static ladder strap between
// (30, 10) and (34, 10) reaches.
class iapLinkDirectionTest : public iapNavigationTest
{
protected:
    void SetUp() override
    {
        iapNavigationTest::SetUp();
        sbSectorManager& sectors = grid->GetSectorManager();
        for (int32_t y = 1; y + 1 < int32_t(GRID); ++y)
            for (int32_t x = 32; x + 1 < int32_t(GRID); ++x)
            {
                grid->GetCell(x, y)->humanSector = 2;
                grid->GetCell(x, y)->height = 300.0f;
            }
        auto& table = sectors.GetGroupInfo(sbMOVEMENT_PEOPLE)->GetSectors();
        table.resize(3);
        table[2].group = 2;
        OpenPassages();
        // No passage between the two floors.
        auto& masks = sectors.GetGroupInfo(sbMOVEMENT_PEOPLE)->GetPassageMasks();
        for (int32_t x : {31, 32})
            for (int32_t y = 0; y < grid->GetHeight(); ++y)
                masks[size_t(x)][size_t(y)] = 0;
        kxStreamBin routes;
        routes.SetDirection(kxSTREAM_WRITE);
        ASSERT_TRUE(simu->GetPathManager()->LevelSerialize(0, routes, 0));
        ladder = Make(sbENTITY_ITEM, 3050.0f, 1050.0f, 0, false);
        ASSERT_NE(simu->GetPathManager()->GetSectorRouteCalculator().AddStrap(34, 10, 30, 10, ladder->GetUID(),
                                                                             spSTRAP_STATIC_LADDER),
                  0u);
    }
    weEntity* ladder = nullptr;
};

TEST_F(iapLinkDirectionTest, TheWayOffALinkFollowsTheRouteFromItsLowerEnd)
{
    weEntity* man = Make(sbENTITY_FIREMAN, 3050.0f, 1150.0f);
    iapCoNavigator* nav = Navigator(man);
    struct Case
    {
        uint32_t link;
        mmPnt3<float> target;
        int32_t direction;
    };
    const Case cases[] = {
        {ladder->GetUID(), mmPnt3<float>(4050.0f, 1050.0f, 300.0f), 1}, // up the ladder
        {ladder->GetUID(), mmPnt3<float>(1050.0f, 1050.0f, 0.0f), 2},   // stays below
        {4242u, mmPnt3<float>(4050.0f, 1050.0f, 300.0f), 0},            // no such strap
        {0u, mmPnt3<float>(4050.0f, 1050.0f, 300.0f), 0},               // a rope with no grappling wall
    };
    for (const Case& c : cases)
    {
        nav->SetLinkEntity(c.link);
        EXPECT_EQ(nav->GetLinkDirection(c.target), c.direction) << c.link << " " << c.target.x;
        EXPECT_EQ(nav->GetPath()->GetDataPath(), nullptr) << "the path is stopped again";
    }
    int32_t cell[2] = {};
    nav->SetLinkEntity(0);
    ASSERT_TRUE(nav->GetLinkCell(ladder->GetUID(), cell));
    EXPECT_EQ(cell[0], 30); // the lower end
    EXPECT_EQ(cell[1], 10);
}

TEST_F(iapLinkDirectionTest, LeavingAStaticLadderTakesTheWayTheWalkNeeds)
{
    RecordedCommand::log.clear();
    weEntity* man = Make(sbENTITY_FIREMAN, 3050.0f, 1150.0f);
    iapCoNavigator* nav = Navigator(man);
    nav->SetOnStaticLadder(true);
    nav->SetLinkEntity(ladder->GetUID());
    ASSERT_TRUE(nav->GoTo(Goal(4050.0f, 1050.0f), true));
    ASSERT_TRUE(nav->GoTo(Goal(1050.0f, 1050.0f), true));
    const std::string id = std::to_string(ladder->GetUID());
    EXPECT_EQ(RecordedCommand::log,
              (std::vector<std::string>{"CmdStaticLadder " + id + " 1 1 0 -1", "CmdStaticLadder " + id + " 1 2 0 -1"}));
    nav->SetOnStaticLadder(false);
    nav->Stop();
}

// A factory that cannot make the leaving order (it answers null for it).
class iapNoLeavingOrderTest : public iapNavigationTest
{
protected:
    void RegisterTestCommands() override
    {
        iapNavigationTest::RegisterTestCommands();
        RegisterCommand("CmdGrapplin", [](const char*, void*, const sbArgList&) -> sbCommandOwner { return nullptr; });
    }
};

TEST_F(iapNoLeavingOrderTest, AUnitOnALinkWhoseLeavingOrderCannotBeMadeOnlyWalks)
{
    weEntity* man = Make(sbENTITY_FIREMAN, 550.0f, 550.0f);
    iapCoNavigator* nav = Navigator(man);
    nav->SetOnGrapplin(true);
    ASSERT_TRUE(nav->GoTo(Goal(950.0f, 550.0f), true));
    ASSERT_EQ(PathStack(man)->GetCount(), 1u);
    EXPECT_STREQ(PathStack(man)->GetCommands()[0]->GetName().GetText(), "CmdWalk");
    EXPECT_TRUE(nav->IsWalking());
    nav->SetOnGrapplin(false);
    nav->Stop();
}

// A climber walks a route over the ladder strap, another walker stays on the lower floor; the strap
// changes state (a door's kind, through the hook) or goes: only the climber is stopped. Both rounds
// run in one world: the second round's pair starts a cell further on, since a fireman left idle in a
// cell another one shares steps aside (his waiting behaviour sends him to a free cell, which would
// replace the walk over the strap by a walk on the lower floor).
TEST_F(iapLinkDirectionTest, AChangeOnAWalkersRouteStopsHimAndNoOneElse)
{
    for (bool remove : {false, true})
    {
        SCOPED_TRACE(remove ? "removed" : "changed");
        auto* routes = &simu->GetPathManager()->GetSectorRouteCalculator();
        const float dy = remove ? 100.0f : 0.0f;
        weEntity* climber = Make(sbENTITY_FIREMAN, 2950.0f, 1150.0f + dy);
        weEntity* walker = Make(sbENTITY_FIREMAN, 550.0f, 2050.0f + dy);
        ASSERT_TRUE(Navigator(climber)->GoTo(Goal(4050.0f, 1050.0f), false));
        ASSERT_TRUE(Navigator(walker)->GoTo(Goal(1550.0f, 2050.0f), false));
        Tick(1);
        ASSERT_TRUE(Navigator(climber)->IsWalking());
        ASSERT_TRUE(Navigator(walker)->IsWalking());
        const spGraphStrap* strap = routes->FindStrap(ladder->GetUID());
        ASSERT_NE(strap, nullptr);
        const spDataPath* data = Navigator(climber)->GetPath()->GetDataPath();
        ASSERT_NE(data, nullptr);
        EXPECT_TRUE(std::any_of(data->route.begin(), data->route.end(),
                                [](const spPathNode* node) { return node && node->strapId != 0; }))
            << "the climber's route goes over the strap";
        if (remove)
            routes->RemoveEntityStraps(ladder->GetUID());
        else
        {
            const spRouteGraphChange change{strap->nodeA, strap->nodeB, strap};
            sbHookRouteGraphChanged(&change);
        }
        EXPECT_FALSE(Navigator(climber)->IsWalking());
        EXPECT_FALSE(Navigator(climber)->HasArrived());
        EXPECT_TRUE(PathStack(climber)->IsEmpty());
        EXPECT_TRUE(Navigator(walker)->IsWalking());
        Navigator(walker)->Stop();
    }
}

// What the straight route after a stopped climb was: a fireman made in the cell where the stopped
// climber still stands has no order of his own (the walk was asked of his navigator alone), so his
// waiting behaviour makes him step aside to a free cell of the lower floor, and that walk replaces
// the route over the strap.
TEST_F(iapLinkDirectionTest, AFiremanWithoutOrdersInASharedCellStepsAsideInsteadOfClimbing)
{
    weEntity* stopped = Make(sbENTITY_FIREMAN, 2950.0f, 1150.0f);
    weEntity* second = Make(sbENTITY_FIREMAN, 2950.0f, 1150.0f);
    // The stopped climber takes no idle decision: the one who steps aside is the second.
    static_cast<sacCoUnit*>(stopped->GetComponent(weCOMP_SAC_UNIT))->SetMode(1);
    ASSERT_TRUE(Navigator(second)->GoTo(Goal(4050.0f, 1050.0f), false));
    Tick(1);
    ASSERT_NE(Stack(second)->GetCurrent(), nullptr);
    EXPECT_STREQ(Stack(second)->GetCurrent()->GetName().GetText(), "CmdMoveTo");
    const spDataPath* data = Navigator(second)->GetPath()->GetDataPath();
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->goalSector, data->startSector) << "a walk on the lower floor";
    Navigator(stopped)->Stop();
    Navigator(second)->Stop();
}

TEST_F(iapLinkDirectionTest, AUnitOnAnAerialLadderConnectsBothFloors)
{
    weEntity* man = Make(sbENTITY_FIREMAN, 3250.0f, 1050.0f);
    iapCoNavigator* nav = Navigator(man);
    sbSectorManager& sectors = grid->GetSectorManager();
    struct Case
    {
        bool onLadder;
        uint32_t link;
        int32_t ax, ay; // cell a; cell b is (10, 10), on the lower floor
        bool connected;
    };
    const Case cases[] = {
        {false, 0, 40, 10, false},
        {true, 0, 40, 10, false},             // no link entity
        {true, 4242u, 40, 10, false},         // a link without strap
        {true, ladder->GetUID(), 40, 10, true}, // the top floor reaches the ladder's upper end
        {true, ladder->GetUID(), 0, 0, false},  // no sector: asked without the callback, no recursion
    };
    for (const Case& c : cases)
    {
        nav->SetOnAerialLadder(c.onLadder);
        nav->SetLinkEntity(c.link == 0 ? 0 : c.link);
        EXPECT_EQ(sectors.AreCellsConnected(grid->GetCell(c.ax, c.ay), grid->GetCell(10, 10), man->GetUID()),
                  c.connected)
            << c.onLadder << " " << c.link << " " << c.ax;
    }
    EXPECT_EQ(sbSectorManager::s_GetConnectivityCallback(), &iapNavigatorManager::s_AerialLadderConnectivity);
    nav->SetOnAerialLadder(false);
}

// The walk with the game's own animation task, and with the ladder's folding recorded.
class iapWalkPreparationTest : public iapNavigationTest
{
protected:
    void RegisterTestCommands() override
    {
        RecordedAnim::tags.clear();
        simu->GetTaskFactory()->Register(sbTaskCallback{kxString("TskDeployLadder"), &RecordAnim, nullptr});
    }
    static sanCoAnimPlayer* Player(const weEntity* e)
    {
        return static_cast<sanCoAnimPlayer*>(e->GetComponent(weCOMP_SAN_ANIM_PLAYER));
    }
    // The task names of a walk of the unit made as the navigator makes it.
    std::vector<std::string> WalkTasks(const weEntity* unit)
    {
        sbArgList args;
        args.Add(unit->GetUID());
        iapCommandWalk::s_AddGoal(args, Goal(1250.0f, 950.0f));
        args.Add(int32_t(0)).Add(int32_t(0)).Add(int32_t(-1));
        sbCommandOwner walk = simu->GetCommandFactory()->Create("CmdWalk", args);
        std::vector<std::string> names;
        if (auto* command = dynamic_cast<iapCommand*>(walk.get()))
            for (const kxString& name : command->GetTaskNames())
                names.push_back(name.GetText());
        return names;
    }
};

// A ladder truck folds its ladder before it drives unless the ladder is folded already: also while it
// is still rising.
TEST_F(iapWalkPreparationTest, ALadderTruckFoldsItsLadderBeforeItDrivesUnlessItIsFolded)
{
    struct Case
    {
        const char* what;
        uint32_t ladderState; // simulated: 0 folded, 1 moving, 2 deployed
        bool folds;
    } cases[] = {
        {"folded", 0, false},
        {"rising", 1, true},
        {"raised", 2, true},
    };
    wpPropertySet truckClass;
    truckClass.DeclareU32("UNIT", "Type", nullptr, 0x10)->SetRaw(sacUNIT_KIND_LADDER_VEHICLE);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        weEntity* truck = Make(sbENTITY_FIREVEHICLE, 550.0f, 550.0f, 0, true, &truckClass);
        sacCoUnit* unit = static_cast<sacCoUnit*>(truck->GetComponent(weCOMP_SAC_UNIT));
        unit->SetLadder(true, false);
        unit->GetProps().simLadderState = c.ladderState;
        RecordedAnim::tags.clear();
        const std::vector<std::string> tasks = WalkTasks(truck);
        ASSERT_FALSE(tasks.empty());
        EXPECT_EQ(tasks.front() == "TskDeployLadder", c.folds);
        EXPECT_EQ(tasks.back(), "TskWalk");
        if (c.folds)
            EXPECT_EQ(RecordedAnim::tags.size(), 1u); // made once, with no target: it folds
    }
}

// The walking animation starts one step after the walk itself, once the walk has its path.
TEST_F(iapWalkPreparationTest, TheWalkingAnimationStartsOneStepAfterTheWalk)
{
    weEntity* man = Make(sbENTITY_FIREMAN, 550.0f, 550.0f);
    kxVector<sanSAnimDscr> tags(1);
    tags[0].tag = "WALK";
    tags[0].file = "none";
    tags[0].flags = 2; // loops
    Player(man)->SetAnimTags(tags);
    ASSERT_NE(MoveTo(man, 1250.0f, 950.0f), nullptr);
    ASSERT_TRUE(TickUntil([&] { return Navigator(man)->IsWalking(); }, 10));
    EXPECT_STRNE(Player(man)->GetRequestedAnim().tag.GetText(), "WALK");
    Tick();
    EXPECT_STREQ(Player(man)->GetRequestedAnim().tag.GetText(), "WALK");
}

TEST_F(iapNavigationTest, TheHooksComeOffWithTheManager)
{
    EXPECT_EQ(sbSectorManager::s_GetConnectivityCallback(), &iapNavigatorManager::s_AerialLadderConnectivity);
    EXPECT_NE(sbGetHooks().routeGraphChanged, nullptr);
    {
        // A second world's manager comes and goes: the first keeps its hooks.
        const iacTaskCreationContext none;
        iapNavigatorManager other;
        other.Init(&none);
        other.Release();
    }
    EXPECT_EQ(sbSectorManager::s_GetConnectivityCallback(), &iapNavigatorManager::s_AerialLadderConnectivity);
    EXPECT_NE(sbGetHooks().routeGraphChanged, nullptr);
    EXPECT_NE(spSectorRouteCalculator::s_GetStrapRemovalHook(), nullptr);
    ia->GetNavigatorManager()->Release();
    EXPECT_EQ(sbSectorManager::s_GetConnectivityCallback(), nullptr);
    EXPECT_EQ(sbGetHooks().routeGraphChanged, nullptr);
    EXPECT_EQ(spSectorRouteCalculator::s_GetStrapRemovalHook(), nullptr);
}

// A unit saved inside a teleport comes out at the exit when the level is read again.
class iapRestoreLinksTest : public iapNavigationTest
{
protected:
    void TearDown() override
    {
        for (auto& [entity, component] : teleports)
        {
            entity->RemoveComponent(component.get());
            component->Release();
        }
        teleports.clear();
        iapNavigationTest::TearDown();
        models.clear(); // the dummies' nodes outlive the entities
    }
    weEntity* MakeTeleport()
    {
        weEntity* item = Make(sbENTITY_ITEM, 1050.0f, 1550.0f, 0, false);
        weEntity* a = Make(sbENTITY_ITEM, 550.0f, 1550.0f, 0, false);
        weEntity* b = Make(sbENTITY_ITEM, 1550.0f, 1550.0f, 0, false);
        sbSPosition high;
        high.x = 1550.0f;
        high.y = 1550.0f;
        high.position = mmPnt3<float>(1550.0f, 1550.0f, 300.0f);
        static_cast<sbCoEntityPosition*>(b->GetComponent(weCOMP_SB_ENTITY_POSITION))->Place(high);
        auto* position = static_cast<sbCoEntityPosition*>(item->GetComponent(weCOMP_SB_ENTITY_POSITION));
        position->AttachEntity(a->GetUID());
        position->AttachEntity(b->GetUID());
        auto teleport = std::make_unique<sacCoTeleport>();
        teleport->Setup(item, nullptr, nullptr, weCOMP_SAC_TELEPORT);
        teleport->Link(item->GetUID());
        item->AddComponent(teleport.get());
        teleports.emplace_back(item, std::move(teleport));
        return item;
    }
    // The navigator manager's level block written and read back.
    void SaveAndLoad()
    {
        iapNavigatorManager* manager = ia->GetNavigatorManager();
        kxStreamBin out;
        out.SetDirection(kxSTREAM_WRITE);
        ASSERT_TRUE(manager->LevelSerialize(0, out, 0));
        kxStreamBin in;
        in.CopyFrom(out.GetBuffer(), out.GetPosition(), 0);
        ASSERT_TRUE(manager->LevelSerialize(0, in, 0));
    }
    std::vector<std::pair<weEntity*, std::unique_ptr<sacCoTeleport>>> teleports;
    std::vector<std::unique_ptr<sgGraphic>> models;
};

TEST_F(iapRestoreLinksTest, AUnitSavedInATeleportComesOutAtTheOtherEnd)
{
    weEntity* teleport = MakeTeleport();
    struct Case
    {
        const char* name;
        float x, y;     // where the unit was saved
        float exitX, exitZ;
    };
    const Case cases[] = {
        {"parked during the transit", -100.0f, -100.0f, 1550.0f, 300.0f},
        {"at the lower end", 550.0f, 1550.0f, 1550.0f, 300.0f},
        {"at the higher end", 1550.0f, 1550.0f, 550.0f, 0.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        weEntity* man = Make(sbENTITY_FIREMAN, c.x, c.y);
        iapCoNavigator* nav = Navigator(man);
        auto* capacity = static_cast<sacCoCapacity*>(man->GetComponent(weCOMP_SAC_CAPACITY));
        capacity->GetUnitSet()->actions.canLadder = false; // as the teleport order leaves it
        nav->SetInTeleport(true);
        nav->SetLinkEntity(teleport->GetUID());
        SaveAndLoad();
        EXPECT_FALSE(nav->IsInTeleport());
        EXPECT_EQ(nav->GetLinkEntity(), 0u);
        EXPECT_TRUE(capacity->GetUnitSet()->actions.canLadder);
        EXPECT_FLOAT_EQ(Pose(man).position.x, c.exitX);
        EXPECT_FLOAT_EQ(Pose(man).position.z, c.exitZ);
        Place(man, 5050.0f, 5050.0f); // out of the next cases' way
    }
}

TEST_F(iapRestoreLinksTest, ADeployedLadderGetsItsStrapBackFromItsClimbPointToTheWindowAbove)
{
    // A window at (21, 10), 3 m up, beside the ladder's target cell (20, 10).
    grid->GetCell(21, 10)->height = 300.0f;
    struct Case
    {
        const char* name;
        bool deployed;
        bool dummy;
        bool strap;
    };
    const Case cases[] = {{"deployed", true, true, true},
                          {"folded", false, true, false},
                          {"no climb point", true, false, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        weEntity* truck = Make(sbENTITY_FIREVEHICLE, 1050.0f, 1050.0f);
        auto* unit = static_cast<sacCoUnit*>(truck->GetComponent(weCOMP_SAC_UNIT));
        ASSERT_NE(unit, nullptr);
        unit->DeployLadderTo(mmPnt3<float>(2050.0f, 1050.0f, 250.0f), 0);
        unit->SetLadder(true, c.deployed);
        if (c.dummy)
        {
            auto model = std::make_unique<sgGraphic>();
            auto* node = new sgGraphic; // owned by the model
            node->SetName(kxString("Dum_ladder_climbup"));
            node->SetLocalPosition(mmPnt3<float>(800.0f, 0.0f, 250.0f)); // from the truck
            node->SetParent(model.get());
            static_cast<sbCoCommunEntity*>(truck->GetComponent(weCOMP_SB_COMMUN_ENTITY))->BuildDummies(model.get(), truck);
            models.push_back(std::move(model));
        }
        SaveAndLoad();
        const spGraphStrap* strap = simu->GetPathManager()->GetSectorRouteCalculator().FindStrap(truck->GetUID());
        ASSERT_EQ(strap != nullptr, c.strap);
        if (!strap)
            continue;
        EXPECT_EQ(strap->kind, spSTRAP_AERIAL_LADDER);
        ASSERT_TRUE(strap->nodeA && strap->nodeB);
        EXPECT_EQ(sbWorldToCell(strap->nodeA->position.x), 18);
        EXPECT_EQ(sbWorldToCell(strap->nodeA->position.y), 10);
        EXPECT_EQ(sbWorldToCell(strap->nodeB->position.x), 21);
        EXPECT_EQ(sbWorldToCell(strap->nodeB->position.y), 10);
        simu->GetPathManager()->GetSectorRouteCalculator().RemoveEntityStraps(truck->GetUID());
    }
}

TEST_F(iapRestoreLinksTest, AScoutSavedOnItsRopeHasTheRopeHungAgainOnTheEdge)
{
    // The grapnel edge is (20, 10), the ground west of it, a roof 4 m up to the east: either the edge
    // cell lies on the roof (with walls on (20, 9) and (20, 11)) or at the wall's foot.
    grid->GetCell(20, 10)->flags |= sbCELL_GRAPPLIN;
    using Cells = std::vector<std::pair<int32_t, int32_t>>;
    const Cells edgeOnRoof{{20, 9}, {20, 10}, {20, 11}, {21, 10}};
    const Cells edgeAtFoot{{21, 9}, {21, 10}, {21, 11}};
    wpPropertySet scoutClass;
    scoutClass.DeclareU32("UNIT", "Type", nullptr, 0x10)->SetRaw(sacUNIT_KIND_SCOUT);
    struct Case
    {
        const char* name;
        bool onRope, dummies, hung;
        const Cells* roof;
        float anchorX; // the wall's face, where "CmdGrapplin" hangs the rope too
    };
    const Case cases[] = {{"on the rope", true, true, true, &edgeOnRoof, 2000.0f},
                          {"on the rope, the edge at the wall's foot", true, true, true, &edgeAtFoot, 2100.0f},
                          {"not on the rope", false, true, false, &edgeOnRoof, 0.0f},
                          {"a model without rope dummies", true, false, false, &edgeOnRoof, 0.0f}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        for (int32_t x = 19; x <= 21; ++x)
            for (int32_t y = 9; y <= 11; ++y)
                grid->GetCell(x, y)->height = 0.0f;
        for (const auto& [x, y] : *c.roof)
            grid->GetCell(x, y)->height = 400.0f;
        weEntity* scout = Make(sbENTITY_FIREMAN, 1950.0f, 1050.0f, 0, true, &scoutClass);
        sacUnitScout* part = static_cast<sacCoUnit*>(scout->GetComponent(weCOMP_SAC_UNIT))->GetScoutPart();
        ASSERT_NE(part, nullptr);
        auto model = std::make_unique<sgGraphic>();
        std::vector<sgINode*> nodes;
        if (c.dummies)
            for (const char* name : {"Dum_Corde1", "Dum_Corde2"})
            {
                auto* node = new sgGraphic; // owned by the model
                node->SetName(kxString(name));
                node->SetParent(model.get());
                nodes.push_back(node);
            }
        static_cast<sbCoCommunEntity*>(scout->GetComponent(weCOMP_SB_COMMUN_ENTITY))->BuildDummies(model.get(), scout);
        models.push_back(std::move(model));
        Navigator(scout)->SetOnGrapplin(c.onRope);
        SaveAndLoad();
        const geRope* rope = part->GetRope();
        EXPECT_EQ(rope->IsShown(), c.hung);
        if (!c.hung)
        {
            EXPECT_EQ(rope->GetSource(), nullptr);
            continue;
        }
        // On the wall's face, at the roof's height.
        EXPECT_FLOAT_EQ(rope->GetAnchor().x, c.anchorX);
        EXPECT_FLOAT_EQ(rope->GetAnchor().y, 1050.0f);
        EXPECT_FLOAT_EQ(rope->GetAnchor().z, 400.0f);
        EXPECT_TRUE(rope->IsAtRest());
        EXPECT_EQ(rope->GetSource(), nodes[1]) << "from the hook dummy";
        EXPECT_EQ(rope->GetSecond(), nodes[0]) << "to the hand dummy";
    }
}

TEST_F(iapRestoreLinksTest, AUnitOnAGoneTeleportOnlyLeavesIt)
{
    weEntity* man = Make(sbENTITY_FIREMAN, 550.0f, 550.0f);
    iapCoNavigator* nav = Navigator(man);
    nav->SetInTeleport(true);
    nav->SetLinkEntity(4242u);
    SaveAndLoad();
    EXPECT_FALSE(nav->IsInTeleport());
    EXPECT_EQ(nav->GetLinkEntity(), 0u);
    EXPECT_FLOAT_EQ(Pose(man).x, 550.0f);
}

TEST_F(iapNavigationTest, InsideATeleportGoToIsRefusedAndStopChangesNothing)
{
    weEntity* man = Make(sbENTITY_FIREMAN, 550.0f, 550.0f);
    iapCoNavigator* nav = Navigator(man);
    ASSERT_TRUE(nav->GoTo(Goal(950.0f, 550.0f), true));
    EXPECT_TRUE(nav->IsWalking());
    nav->SetInTeleport(true);
    EXPECT_FALSE(nav->GoTo(Goal(1550.0f, 550.0f), true));
    nav->Stop();
    EXPECT_TRUE(nav->IsWalking());
    EXPECT_EQ(PathStack(man)->GetCount(), 1u);
    nav->SetInTeleport(false);
    nav->Stop();
    EXPECT_FALSE(nav->IsWalking());
    EXPECT_TRUE(PathStack(man)->IsEmpty());
}

// A person's walk is dropped at once; a vehicle's walk is interrupted: it brakes to a stand from the
// speed it had, still driving its walk, and then ends without having arrived.
TEST_F(iapNavigationTest, StoppingAVehicleLetsItsWalkBrakeToAStand)
{
    for (int32_t y = 0; y < grid->GetHeight(); ++y)
        for (int32_t x = 0; x < grid->GetWidth(); ++x)
        {
            grid->GetCell(x, y)->vehicleSector = 1;
            grid->UpdatePixel(x, y);
        }
    weEntity* truck = Make(sbENTITY_FIREVEHICLE, 1000.0f, 1050.0f);
    sbSPosition pose = Pose(truck);
    pose.heading = pose.rotation.z = 3.14159265f / 2.0f; // facing +x
    static_cast<sbCoSimplePosition*>(truck->GetComponent(weCOMP_SB_ENTITY_POSITION))->Place(pose);
    iapCoNavigator* nav = Navigator(truck);
    spCoPath* path = nav->GetPath();
    ASSERT_TRUE(nav->GoTo(Goal(5500.0f, 1050.0f), false));
    ASSERT_TRUE(TickUntil([&] { return path->GetCurrentSpeed() >= 500.0f; }));
    ASSERT_NE(RunningWalk(truck), nullptr);
    const float speed = path->GetCurrentSpeed();
    const float braking = speed * speed * 0.5f / (path->GetDeceleratePower() * 100.0f);
    const float from = Pose(truck).x;

    nav->Stop();
    EXPECT_FALSE(nav->IsWalking());
    ASSERT_NE(RunningWalk(truck), nullptr) << "the walk goes on while the vehicle brakes";
    Tick(2);
    EXPECT_GT(Pose(truck).x, from) << "still rolling";
    EXPECT_GT(path->GetCurrentSpeed(), 0.0f);
    EXPECT_LT(path->GetCurrentSpeed(), speed);
    ASSERT_TRUE(TickUntil([&] { return PathStack(truck)->IsEmpty(); }));
    EXPECT_NEAR(Pose(truck).x - from, braking, 0.1f * braking) << "it stands a braking distance further on";
    EXPECT_EQ(path->GetCurrentSpeed(), 0.0f);
    EXPECT_FALSE(nav->IsWalking());
    EXPECT_FALSE(nav->HasArrived());
}

TEST_F(iapNavigationTest, TheStrapMaskFollowsTheUnitsCapacities)
{
    weEntity* man = Make(sbENTITY_FIREMAN);
    sacCapacityActions& a = static_cast<sacCoCapacity*>(man->GetComponent(weCOMP_SAC_CAPACITY))->GetUnitSet()->actions;
    struct Case
    {
        bool ladder, grapplin, use;
        uint32_t mask;
    };
    for (const Case& c : {Case{false, false, false, 8u}, Case{true, false, false, 27u}, Case{false, true, false, 12u},
                          Case{false, false, true, 40u}, Case{true, true, true, 63u}})
    {
        a.canLadder = c.ladder;
        a.canGrapplin = c.grapplin;
        a.canUse = c.use;
        EXPECT_EQ(iapCoNavigator::s_GetStrapMask(man), c.mask) << c.ladder << c.grapplin << c.use;
    }
    EXPECT_EQ(iapCoNavigator::s_GetStrapMask(nullptr), 8u);
}

TEST_F(iapNavigationTest, TheNavigatorBlockKeepsItsLinks)
{
    weEntity* man = Make(sbENTITY_FIREMAN);
    weEntity* other = Make(sbENTITY_FIREMAN);
    iapCoNavigator* nav = Navigator(man);
    nav->SetLinkEntity(0x1234);
    nav->SetOnAerialLadder(true);
    nav->SetInTeleport(true);
    kxStreamBin stream;
    stream.SetDirection(kxSTREAM_WRITE);
    ASSERT_TRUE(nav->Serialize(stream, 10));
    kxStreamBin in;
    in.CopyFrom(stream.GetBuffer(), stream.GetPosition(), 0);
    iapCoNavigator* copy = Navigator(other);
    ASSERT_TRUE(copy->Serialize(in, 10));
    EXPECT_EQ(copy->GetLinkEntity(), 0x1234u);
    EXPECT_TRUE(copy->IsOnAerialLadder());
    EXPECT_TRUE(copy->IsInTeleport());
    EXPECT_FALSE(copy->IsOnGrapplin());
    EXPECT_FALSE(copy->IsOnStaticLadder());
}

// The navigator block as each version lays it out: the component block from version 2, the four
// link flags (aerial ladder, grappling hook, static ladder, teleport) from 3, the link entity ahead
// of them from 4. Fields a version lacks keep what the navigator held.
TEST_F(iapNavigationTest, TheNavigatorBlockOfEachVersionHoldsItsFieldsInTheirOrder)
{
    weEntity* man = Make(sbENTITY_FIREMAN);
    iapCoNavigator* nav = Navigator(man);
    auto put = [](std::vector<uint8_t>& b, uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i)
            b.push_back(uint8_t(v >> (8 * i)));
    };
    struct Flags
    {
        bool aerial, grapnel, ladder, teleport;
    };
    auto block = [&](uint8_t version, uint32_t link, Flags f) {
        std::vector<uint8_t> b;
        put(b, 0xFFFFAAAAu, 4);
        b.push_back(version);
        if (version > 1)
        {
            put(b, 0xFFFFAAAAu, 4); // the component block: version 2, type id, owner, entity type
            b.push_back(2);
            put(b, weCOMP_IAP_NAVIGATOR, 2);
            put(b, nav->GetOwnerUID(), 4);
            put(b, sbENTITY_FIREMAN, 2);
            put(b, 0xBBBBCCCCu, 4);
        }
        if (version > 3)
            put(b, link, 4);
        if (version > 2)
            for (bool flag : {f.aerial, f.grapnel, f.ladder, f.teleport})
                b.push_back(flag ? 1 : 0);
        put(b, 0xBBBBCCCCu, 4);
        return b;
    };
    nav->SetLinkEntity(0x01020304);
    nav->SetOnAerialLadder(true);
    nav->SetOnStaticLadder(true);
    kxStreamBin out;
    out.SetDirection(kxSTREAM_WRITE);
    ASSERT_TRUE(nav->Serialize(out, 10));
    EXPECT_EQ(Bytes(out), block(4, 0x01020304, {true, false, true, false}));

    struct Case
    {
        const char* what;
        std::vector<uint8_t> bytes;
        uint32_t link;
        Flags flags;
        size_t reports;
    } cases[] = {
        {"version 1: nothing but the frame", block(1, 0, {}), 7, {false, true, false, true}, 0},
        {"version 2: the component block", block(2, 0, {}), 7, {false, true, false, true}, 0},
        {"version 3: the flags", block(3, 0, {true, true, false, false}), 7, {true, true, false, false}, 0},
        {"version 4: the link entity first", block(4, 0x0A0B0C0D, {true, false, true, false}), 0x0A0B0C0D,
         {true, false, true, false}, 0},
        {"version 5 is newer and read as 4", block(5, 99, {false, false, false, true}), 99, {false, false, false, true},
         1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        capture.Clear();
        nav->SetLinkEntity(7);
        nav->SetOnAerialLadder(false);
        nav->SetOnGrapplin(true);
        nav->SetOnStaticLadder(false);
        nav->SetInTeleport(true);
        kxStreamBin in;
        ForReading(in, c.bytes);
        EXPECT_TRUE(nav->Serialize(in, 10));
        EXPECT_EQ(in.GetPosition(), c.bytes.size()) << "the whole block is read";
        EXPECT_EQ(nav->GetLinkEntity(), c.link);
        EXPECT_EQ(nav->IsOnAerialLadder(), c.flags.aerial);
        EXPECT_EQ(nav->IsOnGrapplin(), c.flags.grapnel);
        EXPECT_EQ(nav->IsOnStaticLadder(), c.flags.ladder);
        EXPECT_EQ(nav->IsInTeleport(), c.flags.teleport);
        const std::vector<std::string> failed = Reports(kxERR_FAILED);
        EXPECT_EQ(failed.size(), c.reports) << testing::PrintToString(failed);
    }
    nav->SetInTeleport(false);
    nav->SetLinkEntity(0);
}

// The path command stack saves none of its walks: from version 2 on its block is the empty one
// (BEGIN, version 1, END) even while a walk runs; the order's stack keeps the order.
TEST_F(iapNavigationTest, ThePathCommandStackWritesAnEmptyBlockWhileAWalkRuns)
{
    weEntity* man = Make(sbENTITY_FIREMAN, 550.0f, 550.0f);
    ASSERT_NE(MoveTo(man, 1250.0f, 950.0f), nullptr);
    Tick(2);
    ASSERT_NE(RunningWalk(man), nullptr);
    struct Case
    {
        uint32_t version;
        std::vector<uint8_t> bytes;
    } cases[] = {{1, {}}, {2, {0xAA, 0xAA, 0xFF, 0xFF, 1, 0xCC, 0xCC, 0xBB, 0xBB}}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.version);
        kxStreamBin out;
        out.SetDirection(kxSTREAM_WRITE);
        ASSERT_TRUE(PathStack(man)->Serialize(out, c.version));
        EXPECT_EQ(Bytes(out), c.bytes);
    }
    Navigator(man)->Stop();
}

TEST_F(iapNavigationTest, SlopeAndGroundCellsOfALadderOrARope)
{
    // A slope rising along +x at (10, 10).
    grid->GetCell(9, 10)->height = 0.0f;
    grid->GetCell(11, 10)->height = 300.0f;
    int32_t low[2] = {}, high[2] = {};
    ASSERT_TRUE(iacNavigator::s_FindSlopeCells(grid, 10, 10, low, high));
    EXPECT_EQ(low[0], 9);
    EXPECT_EQ(high[0], 11);
    EXPECT_EQ(low[1], 10);
    // Flat ground: the y axis, y + 1 high.
    ASSERT_TRUE(iacNavigator::s_FindSlopeCells(grid, 20, 20, low, high));
    EXPECT_EQ(high[1], 21);
    EXPECT_EQ(low[1], 19);
    EXPECT_FALSE(iacNavigator::s_FindSlopeCells(grid, 0, 5, low, high)); // no x - 1

    // A grappling wall at (30, 30) whose x - 1 side is lower; a cell 2 away finds it.
    grid->AddStaticCellFlag(30, 30, sbCELL_GRAPPLIN);
    for (auto [x, y] : {std::pair{30, 31}, std::pair{30, 29}, std::pair{31, 30}})
        grid->GetCell(x, y)->height = 500.0f;
    int32_t edge[2] = {};
    ASSERT_TRUE(iapCoNavigator::s_FindGroundCell(grid, 32, 30, low, edge));
    EXPECT_EQ(edge[0], 30);
    EXPECT_EQ(edge[1], 30);
    EXPECT_EQ(low[0], 29);
    EXPECT_EQ(low[1], 30);
    EXPECT_FALSE(iapCoNavigator::s_FindGroundCell(grid, 50, 50, low, edge)); // none within 3 cells
}
} // namespace

TEST_F(iapNavigationTest, AWalkThatMeetsAClosedDoorOpensItAndWalksOnAnOpenOneOnlyWalksOn)
{
    struct Case
    {
        const char* state;
        bool opens;
    } cases[] = {{"close", true}, {"open", false}};
    float y = 550.0f;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.state);
        RecordedCommand::log.clear();
        weEntity* man = Make(sbENTITY_FIREMAN, 550.0f, y);
        weEntity* door = Make(sbENTITY_ITEM, 950.0f, y, 0, false);
        static_cast<sacCoItem*>(door->GetComponent(weCOMP_SAC_ITEM))->SetItemType(sacCoItem::TYPE_DOOR);
        sacCoLogicalState states;
        states.Init(door, door->GetPropertySet(), weCOMP_SAC_LOGICAL_STATE);
        states.AddLogicalState("close");
        states.AddLogicalState("open");
        ASSERT_TRUE(states.ForceState(c.state));
        door->AddComponent(&states);

        MoveTo(man, 1550.0f, y);
        Tick(2);
        ASSERT_NE(RunningWalk(man), nullptr);
        // The route reaches the door's strap.
        auto* path = static_cast<spCoPath*>(man->GetComponent(weCOMP_SP_PATH));
        path->SetStrapEntity(door);
        path->SetPathState(spPATH_AT_STRAP);
        const cglSFrameInfo step = iawTestStep();
        ia->UpdateActors(&step); // the AI meets it before the path moves on
        const std::vector<std::string> expected =
            c.opens ? std::vector<std::string>{"CmdUse " + std::to_string(door->GetUID()) + " 1 0 -1 0"}
                    : std::vector<std::string>{};
        EXPECT_EQ(RecordedCommand::log, expected);
        std::vector<std::string> queued;
        for (const iacCommandOwner& command : PathStack(man)->GetCommands())
            queued.push_back(command->GetName().GetText());
        const std::vector<std::string> walkOn =
            c.opens ? std::vector<std::string>{"CmdUse", "CmdWalk"} : std::vector<std::string>{"CmdWalk"};
        EXPECT_EQ(queued, walkOn);

        Navigator(man)->Stop();
        path->SetStrapEntity(nullptr);
        door->RemoveComponent(&states);
        states.Release();
        y += 400.0f;
    }
}

// Two exclusive users wait for two held dummies: the first released goes to the first waiter, the
// second to the other, although the first waiter was queued on it too (his call, left in that queue,
// was handed the release and the other waiter was never called: the third of a crew of three boarding
// a truck by its two places waited for ever).
TEST_F(iapMoveToDummyTest, EachReleasedDummyGoesToAWaiterStillWaiting)
{
    weEntity* first = Make(sbENTITY_FIREMAN, 550.0f, 1050.0f);
    weEntity* second = Make(sbENTITY_FIREMAN, 650.0f, 1050.0f);
    weEntity* truck = Target({{"Dum_use1", 15}, {"Dum_use2", 25}});
    Commun(truck)->ReserveDummy(1, 9001, 0, 0);
    Commun(truck)->ReserveDummy(2, 9002, 0, 0);
    auto a = MoveToDummy(first, truck, "use", 1);
    auto b = MoveToDummy(second, truck, "use", 1);
    a->Start();
    b->Start();
    auto* moveA = static_cast<iacTaskMoveToDummy*>(a.get());
    auto* moveB = static_cast<iacTaskMoveToDummy*>(b.get());
    ASSERT_TRUE(moveA->IsWaiting());
    ASSERT_TRUE(moveB->IsWaiting());
    Commun(truck)->ReleaseDummy(2, 9002);
    ASSERT_NE(moveA->GetDummy(), nullptr);
    EXPECT_EQ(moveA->GetDummy()->GetIndex(), 2);
    EXPECT_TRUE(moveB->IsWaiting());
    Commun(truck)->ReleaseDummy(1, 9001);
    EXPECT_FALSE(moveB->IsWaiting());
    ASSERT_NE(moveB->GetDummy(), nullptr);
    EXPECT_EQ(moveB->GetDummy()->GetIndex(), 1);
    EXPECT_EQ(moveB->GetDummy()->GetOwner(), second->GetUID());
}

namespace
{
// A truck driving along +x over a ramp of the level's ground: the ground a flat slab (kind 0x01) with
// a ramp slab on it that rises at `RAMP_SLOPE` from x = RAMP_FROM, cut by the slab's far end. The
// truck's model is a body box of 350 cm height with four wheel dummies 230 cm ahead and behind and
// 130 cm to the sides, bound as the level binds a unit's model; its body hangs in the same scene,
// marked with its entity as the display marks it.
class iapVehicleGroundTest : public iapNavigationTest
{
protected:
    static constexpr float RAMP_FROM = 2500.0f;
    static constexpr float RAMP_LENGTH = 1400.0f;
    static constexpr float RAMP_SLOPE = 0.25f; // rise per cm: a 14 degree ramp
    static constexpr float LANE = 1050.0f;     // the truck's y
    static constexpr float WHEEL_X = 130.0f, WHEEL_Y = 230.0f;

    void SetUp() override
    {
        iapNavigationTest::SetUp();
        for (int32_t y = 0; y < grid->GetHeight(); ++y)
            for (int32_t x = 0; x < grid->GetWidth(); ++x)
            {
                grid->GetCell(x, y)->vehicleSector = 1;
                grid->UpdatePixel(x, y);
            }
        sgGraphic* flat = tsNewBoxMesh(mmAABB(0, 0, -50, 6400, 6400, 0));
        flat->SetUserData(sbNODE_KIND_01);
        flat->SetParent(&scene);
        // The ramp: a slab 20 cm thick turned about y so that its top rises along +x.
        const float angle = std::atan(RAMP_SLOPE);
        sgGraphic* ramp = tsNewBoxMesh(mmAABB(0, rampY[0], -20, RAMP_LENGTH / std::cos(angle), rampY[1], 0));
        ramp->SetUserData(sbNODE_KIND_01);
        mmMatrix44 tilt;
        tilt.SetRotationY(-angle);
        tilt.SetTranslation(mmPnt3<float>(RAMP_FROM, 0, 0));
        ramp->SetLocalMatrix(tilt);
        ramp->SetParent(&scene);
        grid->SetScene(&scene);

        truck = Make(sbENTITY_FIREVEHICLE, 1000.0f, LANE);
        body = tsNewBoxMesh(mmAABB(-150, -350, 0, 150, 350, 350));
        body->SetName(kxString("Truck"));
        for (const char* name : {"Wheel_FL", "Wheel_FR", "Wheel_RL", "Wheel_RR"})
        {
            auto* wheel = new sgNode;
            wheel->SetName(kxString(name));
            mmMatrix44 local;
            local.SetIdentity();
            local.SetTranslation(mmPnt3<float>(name[7] == 'L' ? -WHEEL_X : WHEEL_X, name[6] == 'F' ? -WHEEL_Y : WHEEL_Y, 50));
            wheel->SetLocalMatrix(local);
            wheel->SetParent(body);
        }
        body->SetUserData(reinterpret_cast<uintptr_t>(truck));
        body->SetParent(&scene);
        Position(truck)->AttachNode(body);
        Unit(truck)->BindSceneNodes(body);
        ASSERT_EQ(Unit(truck)->GetWheelPositions().size(), 4u);
        sbSPosition pose = Pose(truck);
        pose.heading = pose.rotation.z = 3.14159265f / 2.0f; // facing +x
        Position(truck)->Place(pose);
    }
    void TearDown() override
    {
        if (truck)
            Position(truck)->AttachNode(nullptr);
        grid->SetScene(nullptr);
        iapNavigationTest::TearDown();
        if (body && !body->GetParent())
            delete body; // the unit's end took its model out of the scene
    }
    static sbCoSimplePosition* Position(const weEntity* e)
    {
        return static_cast<sbCoSimplePosition*>(e->GetComponent(weCOMP_SB_ENTITY_POSITION));
    }
    static sacCoUnit* Unit(const weEntity* e) { return static_cast<sacCoUnit*>(e->GetComponent(weCOMP_SAC_UNIT)); }
    // The ground's height at x (cm): the ramp's top between its ends, the flat slab elsewhere.
    float GroundAt(float x, float y = LANE) const
    {
        const bool on = x >= RAMP_FROM && x <= RAMP_FROM + RAMP_LENGTH && y >= rampY[0] && y <= rampY[1];
        return on ? (x - RAMP_FROM) * RAMP_SLOPE : 0.0f;
    }
    // The angle by which the truck's up axis leans toward -x (its nose up when it faces +x).
    float Pitch() const
    {
        mmMatrix44 m;
        sbCoSimplePosition::s_BuildNodeMatrix(m, Pose(truck).position, Pose(truck).rotation);
        mmPnt3<float> up, origin;
        mmTransformPoint(up, m, mmPnt3<float>(0, 0, 100));
        mmTransformPoint(origin, m, mmPnt3<float>(0, 0, 0));
        return std::atan2(origin.x - up.x, up.z - origin.z);
    }
    // How far above the ground each wheel's contact point (the wheel's x and y at the body's floor)
    // stands in the truck's pose, in wheel order FR, FL, RR, RL.
    std::vector<float> WheelGaps() const
    {
        const sbSPosition pose = Pose(truck);
        mmMatrix44 m;
        sbCoSimplePosition::s_BuildNodeMatrix(m, pose.position, pose.rotation);
        std::vector<float> gaps;
        for (const mmPnt3<float>& wheel : Unit(truck)->GetWheelPositions())
        {
            mmPnt3<float> at;
            mmTransformPoint(at, m, mmPnt3<float>(wheel.x, wheel.y, 0.0f));
            gaps.push_back(at.z - GroundAt(at.x, at.y));
        }
        return gaps;
    }

    float rampY[2] = {LANE - 400.0f, LANE + 400.0f}; // the ramp's sides
    tsScenePicking picking;
    sgNode scene;
    weEntity* truck = nullptr;
    sgGraphic* body = nullptr;
};
} // namespace

TEST_F(iapVehicleGroundTest, ATruckOnFlatGroundStaysLevelAndOnARampTiltsWithItsWheelsOnTheGround)
{
    iapCoNavigator* nav = Navigator(truck);
    ASSERT_TRUE(nav->GoTo(Goal(5500.0f, LANE), false));
    ASSERT_TRUE(TickUntil([&] { return Pose(truck).x > 1500.0f; }));
    EXPECT_EQ(Pose(truck).rotation.x, 0.0f) << "flat ground: no tilt";
    EXPECT_EQ(Pose(truck).rotation.y, 0.0f);
    EXPECT_EQ(Pose(truck).position.z, 0.0f);

    // Every step from the ramp's foot until the truck's rear is well up it, as the walk has placed
    // it (before the path drives it on): three wheels touch the ground and none is in it (to 2 cm:
    // the wheels are found on the ground straight under where they stand level);
    // once all four stand on the ramp the truck is tilted as the ramp and stands at the ramp's height.
    int32_t fully = 0, straddling = 0;
    const float pitch = std::atan(RAMP_SLOPE);
    const cglSFrameInfo step = iawTestStep(0.04f);
    for (int32_t i = 0; i < 2000 && Pose(truck).x - WHEEL_Y <= RAMP_FROM + 600.0f; ++i)
    {
        ia->UpdateActors(&step);
        const float x = Pose(truck).x;
        if (x >= RAMP_FROM - 300.0f)
        {
            const std::vector<float> gaps = WheelGaps();
            int32_t touching = 0;
            for (float gap : gaps)
            {
                EXPECT_GT(gap, -2.0f) << "a wheel sunk into the ground at x " << x;
                touching += std::fabs(gap) < 2.0f;
            }
            EXPECT_GE(touching, 3) << "at x " << x;
            if (x - WHEEL_Y > RAMP_FROM + 50.0f)
            {
                ++fully;
                EXPECT_NEAR(Pitch(), pitch, 0.01f) << "nose up as the ramp, at x " << x;
                EXPECT_NEAR(Pose(truck).position.z, GroundAt(x), 1.0f) << "at x " << x;
            }
            else if (x + WHEEL_Y > RAMP_FROM + 50.0f)
                ++straddling;
        }
        simu->GetPathManager()->Update(&step);
    }
    ASSERT_GT(Pose(truck).x - WHEEL_Y, RAMP_FROM + 600.0f) << "the truck drove up the ramp";
    EXPECT_GT(fully, 5);
    EXPECT_GT(straddling, 3) << "front wheels on the ramp, rear ones not yet";
}

TEST_F(iapVehicleGroundTest, WithoutGroundContactTheTruckStaysAtHeightZeroWithTheTiltItHad)
{
    Navigator(truck)->GetPath()->SetNoGroundContact(true);
    sbSPosition pose = Pose(truck);
    pose.rotation.x = 0.1f;
    Position(truck)->Place(pose);
    ASSERT_TRUE(Navigator(truck)->GoTo(Goal(5500.0f, LANE), false));
    ASSERT_TRUE(TickUntil([&] { return Pose(truck).x > RAMP_FROM + 600.0f; }));
    Step(); // the walk lays the truck where the path drove it
    EXPECT_EQ(Pose(truck).position.z, 0.0f);
    EXPECT_FLOAT_EQ(Pose(truck).rotation.x, 0.1f);
    EXPECT_EQ(Pose(truck).rotation.y, 0.0f);
}

TEST_F(iapVehicleGroundTest, ATruckWithoutWheelsStandsOnTheGroundUnderItsMiddle)
{
    // A model with three wheels has none (the unit reports it).
    Position(truck)->AttachNode(nullptr);
    body->GetChild(0)->SetName(kxString("Spare"));
    Unit(truck)->BindSceneNodes(body);
    ASSERT_TRUE(Unit(truck)->GetWheelPositions().empty());
    Position(truck)->AttachNode(body);
    ASSERT_TRUE(Navigator(truck)->GoTo(Goal(5500.0f, LANE), false));
    ASSERT_TRUE(TickUntil([&] { return Pose(truck).x > RAMP_FROM + 600.0f; }));
    Step(); // the walk lays the truck where the path drove it
    const sbSPosition pose = Pose(truck);
    EXPECT_NEAR(pose.position.z, GroundAt(pose.x), 1.0f) << "the ramp's height under the truck's origin";
    EXPECT_NEAR(Pitch(), std::atan(RAMP_SLOPE), 0.01f) << "tilted with the ramp";
}

namespace
{
// The same with a ramp under the truck's right wheels only (its side runs along the lane).
class iapVehicleSideRampTest : public iapVehicleGroundTest
{
protected:
    iapVehicleSideRampTest() { rampY[0] = LANE; }
};
} // namespace

TEST_F(iapVehicleSideRampTest, ATruckWithOneSideOnARampRestsOnItsThreeHighestWheels)
{
    ASSERT_TRUE(Navigator(truck)->GoTo(Goal(5500.0f, LANE), false));
    const cglSFrameInfo step = iawTestStep(0.04f);
    int32_t lifted = 0; // steps with a wheel off the ground
    // Until the front right wheel is 40 cm up (the lean grows fast on so narrow a track).
    for (int32_t i = 0; i < 2000 && Pose(truck).x + WHEEL_Y <= RAMP_FROM + 160.0f; ++i)
    {
        ia->UpdateActors(&step);
        const float x = Pose(truck).x;
        if (x >= RAMP_FROM - 300.0f)
        {
            int32_t touching = 0;
            for (float gap : WheelGaps())
            {
                EXPECT_GT(gap, -2.0f) << "a wheel sunk into the ground at x " << x;
                touching += std::fabs(gap) < 2.0f;
            }
            EXPECT_GE(touching, 3) << "at x " << x;
            lifted += touching == 3;
        }
        simu->GetPathManager()->Update(&step);
    }
    ASSERT_GT(Pose(truck).x + WHEEL_Y, RAMP_FROM + 160.0f) << "the truck drove onto the ramp";
    EXPECT_GT(lifted, 3) << "the front right wheel up, the truck resting on it and the rear pair";
}
