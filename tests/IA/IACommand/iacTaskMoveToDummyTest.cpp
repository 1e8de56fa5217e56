// Walking to a spot on another entity over a whole simulation (the AI step, then the path step, on a
// floor of one human sector): the unit turns to the spot's heading on arrival, a second unit sent to
// a held target sends the holder aside, a waiter waits near the spot and takes it over from a holder
// gone far, a moving target halts the walk, and a door's spot inside its opening is tested out of it.
// Two firemen ordered to break one door both see the order through.
#include "IA/IACommand/iacNavigator.h"
#include "IA/IACommand/iacTaskMoveToDummy.h"
#include "IA/IAPath/iapCoNavigator.h"
#include "KXLIB/Core/kxStreamBin.h"
#include "KXLIB/SceneObject/sgGraphic.h"
#include "KXLIB/math/mmMatrix44.h"
#include "SIMU/SimuActor/sacCoDamageState.h"
#include "SIMU/SimuActor/sacCoItem.h"
#include "SIMU/SimuAnim/sanCoAnimPlayer.h"
#include "SIMU/SimuBase/sbCoCommunEntity.h"
#include "SIMU/SimuBase/sbDummy.h"
#include "SIMU/SimuBase/sbGridManager.h"
#include "SIMU/SimuBase/sbSectorGroupInfo.h"
#include "SIMU/SimuBase/sbSectorManager.h"
#include "SIMU/SimuBase/sbTaskFactory.h"
#include "SIMU/SimuPath/spPathManager.h"
#include "tests/IA/IAWorld/iawTestWorld.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr float kPi = 3.14159265f;

// The angle between two headings, in [0, pi].
float AngleBetween(float a, float b)
{
    float d = std::fmod(std::fabs(a - b), 2.0f * kPi);
    return d > kPi ? 2.0f * kPi - d : d;
}

class iacTaskMoveToDummyTest : public iawWorldFixture
{
protected:
    // A dummy of a target: its node name, its place relative to the target (cm) and its own turn
    // about z (radians).
    struct Spot
    {
        std::string name;
        float x, y;
        float heading = 0.0f;
    };

    void SetUp() override
    {
        iawWorldFixture::SetUp();
        grid = simu->GetCellManager();
        ASSERT_NE(grid, nullptr);
        // One human sector over the whole floor (the blocked border has none), all of one group.
        for (int32_t y = 1; y + 1 < int32_t(GRID); ++y)
            for (int32_t x = 1; x + 1 < int32_t(GRID); ++x)
                grid->GetCell(x, y)->humanSector = 1;
        Groups().resize(3);
        Groups()[1].group = 1;
        Groups()[2].group = 2; // a second, unconnected group, for the tests that need one
    }
    void TearDown() override
    {
        iawWorldFixture::TearDown();
        models.clear();
    }
    kxVector<sbSector>& Groups() { return grid->GetSectorManager().GetGroupInfo(sbMOVEMENT_PEOPLE)->GetSectors(); }
    // The sectors marked valid and the route graph built, as a level's data gives them; once the
    // floor is laid out.
    void Seal()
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
                        if ((dx || dy) && b && a->humanSector && a->humanSector == b->humanSector)
                            mask |= uint8_t(1u << codes[dx + 1][dy + 1]);
                    }
                masks[size_t(x)][size_t(y)] = mask;
            }
        kxStreamBin out;
        out.SetDirection(kxSTREAM_WRITE);
        ASSERT_TRUE(sectors.Serialize(out, 0));
        kxStreamBin routes;
        routes.SetDirection(kxSTREAM_WRITE);
        ASSERT_TRUE(simu->GetPathManager()->LevelSerialize(0, routes, 0));
    }

    // A unit without automatic decisions (they would walk it off on their own).
    weEntity* Unit(uint16_t type, float x, float y)
    {
        weEntity* e = Make(type, x, y);
        Actor(e)->SetBehavior("BehaviorAttack");
        return e;
    }
    static void Turn(weEntity* e, float x, float y, float heading)
    {
        auto* position = static_cast<sbCoSimplePosition*>(e->GetComponent(weCOMP_SB_ENTITY_POSITION));
        sbSPosition pose;
        pose.x = x;
        pose.y = y;
        pose.heading = heading;
        pose.position = mmPnt3<float>(x, y, 0.0f);
        pose.rotation = mmPnt3<float>(0.0f, 0.0f, heading);
        position->Place(pose);
    }
    // An entity of the type at (x, y), turned by heading, with the dummies.
    weEntity* Target(uint16_t type, float x, float y, float heading, const std::vector<Spot>& spots)
    {
        weEntity* target = type == sbENTITY_ITEM ? Make(type, x, y, 0, false) : Unit(type, x, y);
        Turn(target, x, y, heading);
        auto model = std::make_unique<sgGraphic>();
        for (const Spot& spot : spots)
        {
            auto* node = new sgGraphic; // owned by the model
            node->SetName(kxString(spot.name.c_str()));
            mmMatrix44 local;
            sbCoSimplePosition::s_BuildNodeMatrix(local, mmPnt3<float>(spot.x, spot.y, 0.0f),
                                                  mmPnt3<float>(0.0f, 0.0f, spot.heading));
            node->SetLocalMatrix(local);
            node->SetParent(model.get());
        }
        Commun(target)->BuildDummies(model.get(), target);
        models.push_back(std::move(model));
        return target;
    }
    // A door with 100 life points, that blows take whole.
    weEntity* Door(float x, float y, const std::vector<Spot>& spots)
    {
        weEntity* door = Target(sbENTITY_ITEM, x, y, 0.0f, spots);
        static_cast<sacCoItem*>(door->GetComponent(weCOMP_SAC_ITEM))->SetItemType(sacCoItem::TYPE_DOOR);
        Damage(door)->SetMaxLifePoints(100.0f);
        Damage(door)->SetLifePoints(100.0f);
        Damage(door)->SetHitDamageCoef(1.0f);
        return door;
    }
    static sacCoDamageState* Damage(const weEntity* e)
    {
        return static_cast<sacCoDamageState*>(e->GetComponent(weCOMP_SAC_DAMAGE_STATE));
    }
    static sbCoCommunEntity* Commun(const weEntity* e)
    {
        return static_cast<sbCoCommunEntity*>(e->GetComponent(weCOMP_SB_COMMUN_ENTITY));
    }
    static iapCoNavigator* Navigator(const weEntity* e)
    {
        return static_cast<iapCoNavigator*>(e->GetComponent(weCOMP_IAP_NAVIGATOR));
    }
    static sanCoAnimPlayer* Player(const weEntity* e)
    {
        return static_cast<sanCoAnimPlayer*>(e->GetComponent(weCOMP_SAN_ANIM_PLAYER));
    }
    // The unit knows "WAIT2" (and nothing else: every other animation ends at once).
    static void KnowsWait(const weEntity* e)
    {
        kxVector<sanSAnimDscr> tags(1);
        tags[0].tag = "WAIT2";
        tags[0].file = "none";
        Player(e)->SetAnimTags(tags);
    }
    static std::string Requested(const weEntity* e) { return Player(e)->GetRequestedAnim().tag.GetText(); }
    static sbSPosition Pose(const weEntity* e)
    {
        sbSPosition pose;
        static_cast<sbCoSimplePosition*>(e->GetComponent(weCOMP_SB_ENTITY_POSITION))->GetPosition(pose);
        return pose;
    }
    static mmPnt3<float> At(const sbDummy* dummy)
    {
        mmPnt3<float> p;
        dummy->GetWorldPosition(p);
        return p;
    }
    static int32_t CellDistance(const mmPnt3<float>& a, const mmPnt3<float>& b)
    {
        return std::max(std::abs(sbWorldToCell(a.x) - sbWorldToCell(b.x)),
                        std::abs(sbWorldToCell(a.y) - sbWorldToCell(b.y)));
    }
    sbTaskOwner MoveToDummy(const weEntity* actor, const weEntity* target, const char* name, int exclusive)
    {
        return sbTaskOwner(simu->GetTaskFactory()->Create(
            "TskMoveToDummy", sbArgList::Make(actor->GetUID(), target->GetUID(), name, 1, exclusive, 1)));
    }
    static iacTaskMoveToDummy* Move(const sbTaskOwner& task) { return static_cast<iacTaskMoveToDummy*>(task.get()); }
    // One fixed step: the AI, then the path.
    void Tick()
    {
        const cglSFrameInfo step = iawTestStep();
        ia->UpdateActors(&step);
        simu->GetPathManager()->Update(&step);
    }
    // The tasks' steps with the AI and path steps, until done answers true (at most n steps).
    template <class F>
    bool RunUntil(std::initializer_list<sbTask*> tasks, F done, int n = 3000)
    {
        for (int i = 0; i < n && !done(); ++i)
        {
            const cglSFrameInfo step = iawTestStep();
            for (sbTask* task : tasks)
                if (task->IsRunning())
                    task->Process(&step);
            Tick();
        }
        return done();
    }
    // A player's order as the game-command manager gives it: the stack cleared, the command pushed
    // with the unit first and the player's ending (feedback 1, -1).
    sbCommand* Order(weEntity* unit, const char* name, uint32_t target)
    {
        Actor(unit)->ClearCommands();
        return Actor(unit)->PushCommand(name, sbArgList::Make(unit->GetUID(), target, int32_t(0), int32_t(0),
                                                              int32_t(0), int32_t(1), int32_t(-1)));
    }

    sbGridManager* grid = nullptr;
    std::vector<std::unique_ptr<sgGraphic>> models;
};

TEST_F(iacTaskMoveToDummyTest, OnItsSpotTheUnitFacesTheWayTheSpotFaces)
{
    Seal();
    struct Case
    {
        float targetHeading, spotHeading;
    } cases[] = {{0.0f, kPi}, {kPi / 2.0f, kPi / 2.0f}, {-kPi / 2.0f, 0.0f}, {kPi / 4.0f, kPi / 2.0f}};
    float x = 550.0f;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.targetHeading << " " << c.spotHeading);
        // He walks east (heading pi / 2) to a spot 15 m away that faces elsewhere.
        weEntity* man = Unit(sbENTITY_FIREMAN, x, 1050.0f);
        weEntity* item =
            Target(sbENTITY_ITEM, x + 1500.0f, 1050.0f, c.targetHeading, {{"Dum_use1", 0.0f, 60.0f, c.spotHeading}});
        x += 1000.0f;
        auto task = MoveToDummy(man, item, "use", 0);
        ASSERT_EQ(task->GetError(), 0);
        task->Start();
        const sbDummy* dummy = Move(task)->GetDummy();
        ASSERT_NE(dummy, nullptr);
        const float expected = c.targetHeading + c.spotHeading;
        EXPECT_LT(AngleBetween(dummy->GetWorldHeading(), expected), 1e-4f) << "the dummy turns with its entity";
        ASSERT_TRUE(RunUntil({task.get()}, [&] { return task->IsFinished(); }));
        EXPECT_EQ(task->GetError(), 0);
        EXPECT_NEAR(Pose(man).x, At(dummy).x, 0.1f);
        EXPECT_NEAR(Pose(man).y, At(dummy).y, 0.1f);
        EXPECT_LT(AngleBetween(Pose(man).heading, expected), 1e-4f);
        EXPECT_LT(AngleBetween(Pose(man).rotation.z, expected), 1e-4f);
        Move(task)->ReleaseLocks();
    }
}

TEST_F(iacTaskMoveToDummyTest, AUnitAlreadyInTheSpotsCellStepsOntoTheSpot)
{
    Seal();
    weEntity* man = Unit(sbENTITY_FIREMAN, 550.0f, 1050.0f);
    weEntity* item = Target(sbENTITY_ITEM, 1550.0f, 1050.0f, 0.0f, {{"Dum_use1", -988.0f, 18.0f, kPi}});
    auto task = MoveToDummy(man, item, "use", 1);
    task->Start();
    const mmPnt3<float> spot = At(Move(task)->GetDummy());
    ASSERT_EQ(sbWorldToCell(spot.x), 5);
    ASSERT_EQ(sbWorldToCell(spot.y), 10);
    ASSERT_TRUE(RunUntil({task.get()}, [&] { return task->IsFinished(); }, 500));
    EXPECT_EQ(task->GetError(), 0);
    EXPECT_NEAR(Pose(man).x, spot.x, 0.1f);
    EXPECT_NEAR(Pose(man).y, spot.y, 0.1f);
    EXPECT_LT(AngleBetween(Pose(man).heading, kPi), 1e-4f);
    Move(task)->ReleaseLocks();
}

TEST_F(iacTaskMoveToDummyTest, ASecondUnitSentToAHeldTargetSendsTheHolderAsideAndTakesIt)
{
    Seal();
    weEntity* first = Unit(sbENTITY_FIREMAN, 550.0f, 1050.0f);
    weEntity* second = Unit(sbENTITY_FIREMAN, 550.0f, 1650.0f);
    weEntity* item = Door(2050.0f, 1050.0f, {{"Dum_use1", -150.0f, 0.0f, kPi / 2.0f}});
    // The first holds the door through an order (its command gives the locks back when it stops).
    ASSERT_NE(Order(first, "CmdBreak", item->GetUID()), nullptr);
    Tick();
    ASSERT_EQ(Commun(item)->GetLockOwner(), first->GetUID());
    const sbCommand* firstOrder = Stack(first)->GetCurrent();

    auto task = MoveToDummy(second, item, "use", 0);
    task->Start();
    EXPECT_FALSE(task->IsFinished()) << "no \"Failed to lock dummy/entity\"";
    EXPECT_EQ(task->GetError(), 0);
    EXPECT_EQ(Commun(item)->GetLockOwner(), second->GetUID());
    ASSERT_NE(Move(task)->GetDummy(), nullptr);
    EXPECT_EQ(Move(task)->GetDummy()->GetOwner(), second->GetUID());
    EXPECT_TRUE(firstOrder->IsFinished()) << "his order was cleared";
    ASSERT_NE(Stack(first)->GetCurrent(), nullptr);
    EXPECT_STREQ(Stack(first)->GetCurrent()->GetName().GetText(), "CmdMoveTo");

    // He steps aside, out of the spot's cell but near it, and the second reaches the spot.
    const mmPnt3<float> spot = At(Move(task)->GetDummy());
    ASSERT_TRUE(RunUntil({task.get()}, [&] { return task->IsFinished() && Stack(first)->IsEmpty(); }));
    EXPECT_EQ(task->GetError(), 0);
    const mmPnt3<float> aside = Pose(first).position;
    EXPECT_GE(CellDistance(aside, spot), 1);
    EXPECT_LE(CellDistance(aside, spot), 3);
    EXPECT_NEAR(Pose(second).x, spot.x, 0.1f);
    Move(task)->ReleaseLocks();
}

TEST_F(iacTaskMoveToDummyTest, AWaiterWaitsNearTheHeldSpotAndTakesItOnceItsHolderIsFarFromIt)
{
    Seal();
    struct Case
    {
        const char* what;
        float holderX, holderY; // where the holder stands, the spot being at (3050, 1050)
        bool takesOver;
    } cases[] = {{"holder beside the spot", 3050.0f, 1450.0f, false}, {"holder 5.1 m away", 3050.0f, 1560.0f, true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        weEntity* waiter = Unit(sbENTITY_FIREMAN, 550.0f, 1050.0f);
        KnowsWait(waiter);
        weEntity* holder = Unit(sbENTITY_FIREMAN, c.holderX, c.holderY);
        weEntity* item = Target(sbENTITY_ITEM, 3050.0f, 1050.0f, 0.0f, {{"Dum_use1", 0.0f, 0.0f, kPi}});
        sbDummy* dummy = Commun(item)->GetDummyByIndex(1);
        ASSERT_TRUE(Commun(item)->ReserveDummy(1, holder->GetUID(), 0, 0));

        auto task = MoveToDummy(waiter, item, "use", 1);
        task->Start();
        ASSERT_TRUE(Move(task)->IsWaiting());
        EXPECT_EQ(dummy->GetWaitingCount(), 1u);
        EXPECT_TRUE(Navigator(waiter)->IsWalking()) << "to a free place near the spot";
        ASSERT_TRUE(RunUntil({task.get()}, [&] { return !Navigator(waiter)->IsWalking(); }));
        const int32_t near = CellDistance(Pose(waiter).position, At(dummy));
        EXPECT_GE(near, 1) << "not on the spot's own cell";
        EXPECT_LE(near, 3);
        // Waiting there.
        for (int i = 0; i < 5; ++i)
        {
            const cglSFrameInfo step = iawTestStep();
            task->Process(&step);
            Tick();
        }
        if (!c.takesOver)
        {
            EXPECT_TRUE(Move(task)->IsWaiting());
            EXPECT_FALSE(task->IsFinished());
            EXPECT_EQ(Requested(waiter), "WAIT2");
            EXPECT_EQ(Player(waiter)->GetRequestedAnim().flags, 2u) << "looping";
            EXPECT_EQ(dummy->GetOwner(), holder->GetUID());
        }
        else
        {
            EXPECT_FALSE(Move(task)->IsWaiting());
            EXPECT_EQ(dummy->GetOwner(), waiter->GetUID());
            EXPECT_EQ(dummy->GetWaitingCount(), 0u);
            ASSERT_TRUE(RunUntil({task.get()}, [&] { return task->IsFinished(); }));
            EXPECT_EQ(task->GetError(), 0);
            EXPECT_NEAR(Pose(waiter).x, At(dummy).x, 0.1f);
            EXPECT_LT(AngleBetween(Pose(waiter).heading, kPi), 1e-4f);
        }
        task.reset();
        Commun(item)->ReleaseDummy(1, holder->GetUID());
        Place(waiter, 550.0f, 5050.0f); // out of the next case's way
    }
}

TEST_F(iacTaskMoveToDummyTest, AHolderWhoseSpotIsTakenOverChoosesAgain)
{
    Seal();
    // The holder walks to the item's only spot from 40 m away; the waiter arrives near it first.
    weEntity* holder = Unit(sbENTITY_FIREMAN, 3050.0f, 5050.0f);
    weEntity* waiter = Unit(sbENTITY_FIREMAN, 550.0f, 1050.0f);
    weEntity* item = Target(sbENTITY_ITEM, 3050.0f, 1050.0f, 0.0f, {{"Dum_use1", 0.0f, 0.0f, 0.0f}});
    auto held = MoveToDummy(holder, item, "use", 1);
    held->Start();
    ASSERT_EQ(Commun(item)->GetDummyByIndex(1)->GetOwner(), holder->GetUID());
    auto waits = MoveToDummy(waiter, item, "use", 1);
    waits->Start();
    ASSERT_TRUE(Move(waits)->IsWaiting());
    ASSERT_TRUE(RunUntil({held.get(), waits.get()},
                         [&] { return Commun(item)->GetDummyByIndex(1)->GetOwner() == waiter->GetUID(); }));
    EXPECT_GT(std::hypot(Pose(holder).x - 3050.0f, Pose(holder).y - 1050.0f), 500.0f);
    EXPECT_TRUE(Move(held)->IsWaiting()) << "told, he queues for the spot he lost";
    EXPECT_FALSE(held->IsFinished());
    // The waiter's release hands it back to him.
    ASSERT_TRUE(RunUntil({held.get(), waits.get()}, [&] { return waits->IsFinished(); }));
    EXPECT_EQ(waits->GetError(), 0);
    Move(waits)->ReleaseLocks();
    EXPECT_EQ(Commun(item)->GetDummyByIndex(1)->GetOwner(), holder->GetUID());
    EXPECT_FALSE(Move(held)->IsWaiting());
    EXPECT_TRUE(Navigator(holder)->IsWalking());
}

TEST_F(iacTaskMoveToDummyTest, WhileTheTargetMovesTheUnitHaltsAndWaitsThenGoesOn)
{
    Seal();
    weEntity* man = Unit(sbENTITY_FIREMAN, 550.0f, 1050.0f);
    KnowsWait(man);
    weEntity* truck =
        Target(sbENTITY_FIREVEHICLE, 3050.0f, 1050.0f, 0.0f, {{"Dum_transport1", -200.0f, 0.0f, kPi / 2.0f}});
    auto task = MoveToDummy(man, truck, "transport", 0);
    task->Start();
    ASSERT_TRUE(RunUntil({task.get()}, [&] { return Pose(man).x > 900.0f; }));
    ASSERT_TRUE(Navigator(man)->IsWalking());
    Navigator(truck)->SetWalking(true); // it drives off
    const float stoppedAt = Pose(man).x;
    for (int i = 0; i < 20; ++i)
    {
        const cglSFrameInfo step = iawTestStep();
        task->Process(&step);
        Tick();
        Navigator(truck)->SetWalking(true);
    }
    EXPECT_FALSE(Navigator(man)->IsWalking());
    EXPECT_TRUE(Move(task)->IsTargetMoving());
    EXPECT_FALSE(task->IsFinished());
    EXPECT_LT(Pose(man).x - stoppedAt, 20.0f) << "halted";
    EXPECT_EQ(Requested(man), "WAIT2");
    // It stands again: he walks on to the spot.
    Navigator(truck)->SetWalking(false);
    ASSERT_TRUE(RunUntil({task.get()}, [&] { return task->IsFinished(); }));
    EXPECT_EQ(task->GetError(), 0);
    EXPECT_NEAR(Pose(man).x, At(Move(task)->GetDummy()).x, 0.1f);
    Move(task)->ReleaseLocks();
}

TEST_F(iacTaskMoveToDummyTest, ADoorsSpotInsideItsOpeningIsTestedOneCellOutOnTheSideItFacesFrom)
{
    // A door in the opening cell (20, 10) between the south (sector 1) and a north part that is not
    // connected with it (sector 2). Its two spots stand in the opening, each facing the door from its
    // own side.
    for (int32_t y = 11; y + 1 < int32_t(GRID); ++y)
        for (int32_t x = 1; x + 1 < int32_t(GRID); ++x)
            grid->GetCell(x, y)->humanSector = 2;
    grid->GetCell(20, 10)->humanSector = 0;
    grid->GetCell(20, 10)->flags |= sbCELL_OPENING;
    Seal();
    weEntity* man = Unit(sbENTITY_FIREMAN, 550.0f, 550.0f);
    weEntity* door = Door(2050.0f, 1050.0f, {{"Dum_use1", 0.0f, 30.0f, 0.0f}, {"Dum_use2", 0.0f, -30.0f, kPi}});
    auto task = MoveToDummy(man, door, "use", 0);
    ASSERT_EQ(task->GetError(), 0);
    task->Start();
    EXPECT_EQ(task->GetError(), 0);
    ASSERT_NE(Move(task)->GetDummy(), nullptr) << "a spot in the opening is reachable from outside";
    EXPECT_STREQ(Move(task)->GetDummy()->GetNodeName().GetText(), "Dum_use2") << "the one on his side";
}

// The play: two firemen ordered to break one door, the second while the first is on his way. The
// first is sent aside; the second breaks the door, facing it.
TEST_F(iacTaskMoveToDummyTest, TwoFiremenOrderedToBreakOneDoorTheSecondBreaksItFacingIt)
{
    Seal();
    weEntity* first = Unit(sbENTITY_FIREMAN, 550.0f, 950.0f);
    weEntity* second = Unit(sbENTITY_FIREMAN, 550.0f, 1350.0f);
    for (weEntity* man : {first, second})
    {
        static_cast<sacCoCapacity*>(man->GetComponent(weCOMP_SAC_CAPACITY))->GetUnitSet()->breakPower = 50.0f;
        Damage(man)->SetMaxLifePoints(100.0f);
        Damage(man)->SetLifePoints(100.0f);
    }
    // A door whose spot, 1 m south of it, faces it (heading pi: north). The second walks there
    // eastwards, along the spot's row.
    weEntity* door = Door(2950.0f, 1450.0f, {{"Dum_use1", 0.0f, -100.0f, kPi}});
    const mmPnt3<float> spot = At(Commun(door)->GetDummyByIndex(1));
    ASSERT_NE(Order(first, "CmdBreak", door->GetUID()), nullptr);
    for (int i = 0; i < 25; ++i)
        Tick();
    ASSERT_EQ(Commun(door)->GetLockOwner(), first->GetUID()) << "on his way";
    sbCommand* order = Order(second, "CmdBreak", door->GetUID());
    ASSERT_NE(order, nullptr);
    for (int i = 0; i < 3000 && Damage(door)->GetLifePoints() > 0.0f; ++i)
        Tick();
    EXPECT_EQ(Damage(door)->GetLifePoints(), 0.0f) << "the door is broken";
    for (int i = 0; i < 200 && !Stack(second)->IsEmpty(); ++i)
        Tick();
    ASSERT_FALSE(Stack(second)->GetHistory().empty());
    const sbCommand* done = Stack(second)->GetHistory().front().get();
    EXPECT_STREQ(done->GetName().GetText(), "CmdBreak");
    EXPECT_EQ(done->GetError(), 0) << "the second saw his order through";
    EXPECT_NEAR(Pose(second).x, spot.x, 0.1f);
    EXPECT_NEAR(Pose(second).y, spot.y, 0.1f);
    EXPECT_LT(AngleBetween(Pose(second).heading, kPi), 1e-4f) << "facing the door, not the way he came";
    EXPECT_TRUE(Stack(first)->IsEmpty());
    EXPECT_GE(CellDistance(Pose(first).position, spot), 1) << "out of his way";
}
} // namespace
