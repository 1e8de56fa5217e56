// The waiting behaviour over a whole simulation: its zone searches one period apart, the minimum
// range from the eye, banished fires, the firing-position search and its refusals, and the safe
// positions block.
#include "IA/IACommand/iacNavigator.h"
#include "IA/IACommand/iacTaskEscapeVehicle.h"
#include "IA/IACommand/iacTaskMoveToHotPoint.h"
#include "IA/IADecision/iadBehaviorWaiting.h"
#include "IA/IAPath/iapCoNavigator.h"
#include "KXLIB/Core/kxStreamBin.h"
#include "SIMU/SimuActor/sacCoDamageState.h"
#include "SIMU/SimuBase/sbCell.h"
#include "SIMU/SimuBase/sbGridManager.h"
#include "SIMU/SimuBase/sbSectorManager.h"
#include "SIMU/SimuPath/spCoPath.h"
#include "SIMU/SimuPath/spDataPath.h"
#include "tests/IA/IACommand/iacFireTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace
{
class iadBehaviorWaitingTest : public iacFireFixture
{
protected:
    // The drop order as a command that stays at the head of the stack.
    void RegisterTestCommands() override
    {
        iacFireFixture::RegisterTestCommands();
        RegisterCommand("CmdDrop", [](const char* name, void*, const sbArgList&) -> sbCommandOwner {
            sbCommandOwner command(new sbCommand);
            command->SetName(name);
            return command;
        });
    }
    static iadBehaviorWaiting* Waiting(const weEntity* e)
    {
        return dynamic_cast<iadBehaviorWaiting*>(Actor(e)->GetBehavior());
    }
    // An idle fireman at (150, 150) guarding his own place, with his zones of 500 cm.
    weEntity* MakeGuard(float x = 150.0f, float y = 150.0f)
    {
        weEntity* unit = MakeUnit(sbENTITY_FIREMAN, x, y);
        Unit(unit)->SetWaitingPost(mmPnt3<float>(x, y, 0.0f));
        return unit;
    }
    // A fire whose position stands at the height (its aim 20 cm higher).
    weEntity* MakeFireAt(float x, float y, float z)
    {
        weEntity* fire = MakeFire(x, y);
        auto* position = static_cast<sbCoSimplePosition*>(fire->GetComponent(weCOMP_SB_ENTITY_POSITION));
        sbSPosition pose;
        pose.x = x;
        pose.y = y;
        pose.position = mmPnt3<float>(x, y, z);
        position->Place(pose);
        return fire;
    }
    std::string Head(const weEntity* unit) const
    {
        const sbCommand* head = Stack(unit)->GetCurrent();
        return head ? head->GetName().GetText() : "";
    }
};
} // namespace

TEST_F(iadBehaviorWaitingTest, AnIdleFiremanAttacksAFireOfHisZoneWithinOneZonePeriod)
{
    weEntity* unit = MakeGuard();
    weEntity* fire = MakeFireAt(550.0f, 150.0f, 10.0f);
    ASSERT_NE(Waiting(unit), nullptr);
    Step(24, 0.04f); // 0.96 s
    EXPECT_TRUE(Stack(unit)->IsEmpty());
    Step(1, 0.04f);
    ASSERT_EQ(Head(unit), "CmdAttackFire");
    auto* command = static_cast<iacCommand*>(Stack(unit)->GetCurrent());
    EXPECT_EQ(command->GetTargetUID(), fire->GetUID());
    EXPECT_FALSE(command->IsPlayerFeedback());
    EXPECT_EQ(Waiting(unit)->GetAutoTarget(0), fire->GetUID());
    EXPECT_EQ(Waiting(unit)->GetAutoTarget(1), fire->GetUID());
}

TEST_F(iadBehaviorWaitingTest, WithNothingToAttackTheZonesTakeTurnsOnePeriodApart)
{
    weEntity* unit = MakeGuard();
    iadBehaviorWaiting* waiting = Waiting(unit);
    ASSERT_NE(waiting, nullptr);
    EXPECT_FALSE(waiting->IsIdleZoneNext());
    Step(25, 0.04f);
    EXPECT_TRUE(waiting->IsIdleZoneNext()); // the attack zone was searched
    EXPECT_FLOAT_EQ(waiting->GetZoneTimer(), 0.0f);
    Step(25, 0.04f);
    EXPECT_FALSE(waiting->IsIdleZoneNext()); // then the idle zone
    EXPECT_TRUE(Stack(unit)->IsEmpty());
}

TEST_F(iadBehaviorWaitingTest, AFireExactlyTheMinimumRangeFromTheEyeIsACandidateANearerOneIsNot)
{
    // The eye stands 30 cm above the feet; a fire 10 cm up and 400 cm away is 400 cm from the eye
    // (and farther from the feet).
    for (const float rangeMin : {400.0f, 400.5f})
    {
        weEntity* unit = MakeGuard();
        Set(unit)->fireAttack.fireAttackRangeMin = rangeMin;
        Set(unit)->reserve.reservePoints = 100.0f;
        MakeFireAt(150.0f + 400.0f, 150.0f, 0.0f);
        // Only this unit's decision matters: the others stand down.
        for (auto& e : entities)
            if (e.get() != unit && e->GetType() == sbENTITY_FIREMAN)
                Unit(e.get())->SetMode(1);
        auto* position = static_cast<sbCoSimplePosition*>(unit->GetComponent(weCOMP_SB_ENTITY_POSITION));
        sbSPosition pose;
        pose.x = 150.0f;
        pose.y = 150.0f;
        pose.position = mmPnt3<float>(150.0f, 150.0f, -30.0f); // eye at the fire's height
        position->Place(pose);
        Step(25, 0.04f);
        EXPECT_EQ(Head(unit), rangeMin == 400.0f ? "CmdAttackFire" : "") << rangeMin;
        Unit(unit)->SetMode(1);
        Actor(unit)->ClearCommands();
        // Out of the next guard's cell (the grid follows a move), or that one would flee the crowd.
        pose.x = pose.position.x = 2550.0f;
        pose.y = pose.position.y = 2550.0f;
        position->Move(pose, true);
    }
}

TEST_F(iadBehaviorWaitingTest, ABanishedFireIsIgnoredForSevenSecondsOrUntilThePlayersNextOrder)
{
    weEntity* unit = MakeGuard();
    weEntity* fire = MakeFireAt(550.0f, 150.0f, 10.0f);
    iadBehaviorWaiting* waiting = Waiting(unit);
    Unit(unit)->SetMode(1); // no automatic attack meanwhile
    waiting->Banish(Hot(fire));
    mmPnt3<float> out;
    EXPECT_FALSE(waiting->FindAttackPosition(fire, out, 2, 1, nullptr, nullptr, nullptr));
    Step(28, 0.25f); // 7.0 s: not yet more than seven
    EXPECT_TRUE(waiting->IsBanished(Hot(fire)));
    Step(1, 0.25f);
    EXPECT_FALSE(waiting->IsBanished(Hot(fire)));
    EXPECT_TRUE(waiting->FindAttackPosition(fire, out, 2, 1, nullptr, nullptr, nullptr));

    waiting->Banish(Hot(fire));
    ASSERT_NE(Order(unit, "CmdAttackFire", sbArgList::Make(unit->GetUID(), fire->GetUID(), 550.0, 150.0, int32_t(1),
                                                           int32_t(-1))),
              nullptr);
    Step(1);
    EXPECT_TRUE(waiting->GetBanished().empty());
}

TEST_F(iadBehaviorWaitingTest, TheSearchWithoutTargetOrPointIsReportedAndFails)
{
    weEntity* unit = MakeGuard();
    mmPnt3<float> out;
    capture.Clear();
    EXPECT_FALSE(Waiting(unit)->FindAttackPosition(nullptr, out, 2, 1, nullptr, nullptr, nullptr));
    EXPECT_EQ(capture.Texts(kxERR_TRACE),
              std::vector<std::string>({"_poEntity and _ForceWateringPosition are NULL pointers at the same time"}));
}

namespace
{
uint64_t g_reportMs = 0;
uint64_t ReportClock()
{
    return g_reportMs;
}
} // namespace

// A player may order his own units to attack a target that is not there as often as he likes, and
// every peer replays the order: the report is said a few times a window, the rest counted in one line.
TEST_F(iadBehaviorWaitingTest, SearchesWithoutTargetAreSaidWithinTheLimitAndTheRestCounted)
{
    weEntity* unit = MakeGuard();
    kxReportLimiter& limiter = iadBehaviorWaiting::s_GetReportLimiter();
    g_reportMs = 1000000;
    limiter.SetClock(&ReportClock);
    limiter.TakeHeld(true);
    capture.Clear();
    const std::string said = "_poEntity and _ForceWateringPosition are NULL pointers at the same time";
    mmPnt3<float> out;
    for (int i = 0; i < 100; ++i)
        EXPECT_FALSE(Waiting(unit)->FindAttackPosition(nullptr, out, 2, 1, nullptr, nullptr, nullptr));
    EXPECT_EQ(capture.Texts(kxERR_TRACE), std::vector<std::string>(kxReportLimiter::SAID_PER_WINDOW, said));
    // Once the window is over the count is told, then the next searches are said again.
    g_reportMs += kxReportLimiter::FIRST_WINDOW_MS;
    iadBehaviorWaiting::s_SayHeldReports(false);
    EXPECT_FALSE(Waiting(unit)->FindAttackPosition(nullptr, out, 2, 1, nullptr, nullptr, nullptr));
    std::vector<std::string> expected(kxReportLimiter::SAID_PER_WINDOW, said);
    expected.push_back(std::to_string(100 - kxReportLimiter::SAID_PER_WINDOW) +
                       " more searches without target nor watering point not said");
    expected.push_back(said);
    EXPECT_EQ(capture.Texts(kxERR_TRACE), expected);
    g_reportMs += 10 * kxReportLimiter::MAX_WINDOW_MS;
    limiter.TakeHeld(true);
    limiter.SetClock(nullptr);
}

TEST_F(iadBehaviorWaitingTest, AFiremanWithinRangeOnAFreeCellFiresFromWhereHeStands)
{
    weEntity* unit = MakeGuard();
    weEntity* fire = MakeFireAt(550.0f, 150.0f, 10.0f);
    mmPnt3<float> out;
    int32_t code = -1;
    EXPECT_TRUE(Waiting(unit)->FindAttackPosition(fire, out, 2, 1, nullptr, nullptr, &code));
    EXPECT_EQ(code, 5);
    EXPECT_EQ(out.x, 150.0f);
    EXPECT_EQ(out.y, 150.0f);
    EXPECT_TRUE(Waiting(unit)->GetTestedCells().empty()); // no cell scanned
}

TEST_F(iadBehaviorWaitingTest, AFiringCellWithoutFireBeatsANearerOneWithFire)
{
    // Every cell is reachable; the fire stands 2000 cm east of the fireman, beyond his range, and
    // every cell on his side of it burns.
    sbGridManager* grid = simu->GetCellManager();
    sbSectorManager::s_SetConnectivityCallback([](const sbCell*, const sbCell*, weEntity*, void*) { return true; },
                                               nullptr);
    weEntity* unit = MakeGuard();
    weEntity* fire = MakeFireAt(2150.0f, 150.0f, 10.0f);
    for (int32_t y = 0; y < grid->GetHeight(); ++y)
        for (int32_t x = 0; x < 21; ++x)
            grid->GetCell(x, y)->flags |= sbCELL_FIRE_ZONE_1;
    mmPnt3<float> out;
    int32_t code = -1;
    const bool found = Waiting(unit)->FindAttackPosition(fire, out, 0, 1, nullptr, nullptr, &code);
    sbSectorManager::s_SetConnectivityCallback(nullptr, nullptr);
    ASSERT_TRUE(found);
    EXPECT_EQ(code, 5);
    EXPECT_GT(out.x, 2100.0f); // on the far side, where nothing burns
    EXPECT_FALSE(Waiting(unit)->GetTestedCells().empty());
    for (const mmPnt2<float>& cell : Waiting(unit)->GetTestedCells())
        EXPECT_GE(cell.x, 21.0f); // burning cells are never listed
}

// The move to a fire and a vehicle's escape take the cells of the last firing-cell search as the
// approach points of the unit's path (the move only when the search was for its own fire); a unit
// without the waiting behaviour cannot start either.
TEST_F(iadBehaviorWaitingTest, TheLastFiringCellsLeadTheMoveToTheirFireAndTheEscape)
{
    sbSectorManager::s_SetConnectivityCallback([](const sbCell*, const sbCell*, weEntity*, void*) { return true; },
                                               nullptr);
    weEntity* unit = MakeGuard();
    weEntity* fire = MakeFireAt(2150.0f, 150.0f, 10.0f);
    weEntity* other = MakeFireAt(4150.0f, 2150.0f, 10.0f);
    mmPnt3<float> out;
    ASSERT_TRUE(Waiting(unit)->FindAttackPosition(fire, out, 0, 1, nullptr, nullptr, nullptr));
    const kxVector<mmPnt2<float>> cells = Waiting(unit)->GetTestedCells();
    ASSERT_FALSE(cells.empty());
    ASSERT_EQ(Waiting(unit)->GetTestedTarget(), fire->GetUID());
    spCoPath* path = iacNavigator::s_Of(unit)->GetPath();
    ASSERT_NE(path, nullptr);
    auto approachIsCells = [&] {
        const kxVector<mmPnt3<int32_t>>& approach = path->GetApproachPoints();
        if (approach.size() != cells.size())
            return false;
        for (size_t i = 0; i < cells.size(); ++i)
            if (approach[i].x != int32_t(cells[i].x) || approach[i].y != int32_t(cells[i].y))
                return false;
        return true;
    };
    // The real tasks (the fixture's factory makes stand-ins under their names).
    auto Real = [](const char* name) -> std::unique_ptr<iacTask> {
        if (std::string(name) == "TskEscapeVehicle")
            return std::unique_ptr<iacTask>(new iacTaskEscapeVehicle);
        return std::unique_ptr<iacTask>(new iacTaskMoveToHotPoint);
    };
    struct Case
    {
        const char* task;
        sbArgList args;
        bool takes;
    } cases[] = {
        {"TskMoveToHotPoint", sbArgList::Make(unit->GetUID(), fire->GetUID(), 1950.0, 150.0, 1), true},
        {"TskMoveToHotPoint", sbArgList::Make(unit->GetUID(), other->GetUID(), 3950.0, 2150.0, 1), false},
        {"TskEscapeVehicle", sbArgList::Make(unit->GetUID(), 150.0, 3150.0, 0.0, 1), true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.task);
        path->GetApproachPoints().clear();
        path->SetApproachDistance(0.0f);
        std::unique_ptr<iacTask> task = Real(c.task);
        sbArgList::Reader reader(c.args);
        task->Create(&ia->GetContext(), reader);
        ASSERT_EQ(task->GetError(), 0);
        task->Start();
        EXPECT_EQ(task->GetError(), 0);
        EXPECT_EQ(approachIsCells(), c.takes);
        EXPECT_EQ(path->GetApproachDistance(), c.takes ? 300.0f : 0.0f);
        task->Stop();
    }
    sbSectorManager::s_SetConnectivityCallback(nullptr, nullptr);

    // A civilian has no waiting behaviour.
    weEntity* civilian = Make(sbENTITY_CIVIL, 550.0f, 550.0f);
    const Case refused[] = {
        {"TskMoveToHotPoint", sbArgList::Make(civilian->GetUID(), fire->GetUID(), 1950.0, 150.0, 1), false},
        {"TskEscapeVehicle", sbArgList::Make(civilian->GetUID(), 150.0, 3150.0, 0.0, 1), false},
    };
    for (const Case& c : refused)
    {
        SCOPED_TRACE(c.task);
        std::unique_ptr<iacTask> task = Real(c.task);
        sbArgList::Reader reader(c.args);
        task->Create(&ia->GetContext(), reader);
        ASSERT_EQ(task->GetError(), 0);
        task->Start();
        EXPECT_TRUE(task->IsFinished());
        EXPECT_EQ(task->GetError(), 1);
        EXPECT_FALSE(iacNavigator::s_Of(civilian)->IsWalking());
    }
}

TEST_F(iadBehaviorWaitingTest, TheSafePositionsBlockReadsBack)
{
    weEntity* unit = MakeGuard();
    Step(3);
    iadBehaviorWaiting* waiting = Waiting(unit);
    EXPECT_EQ(waiting->GetSafeEntry(waiting->GetSafeIndex()).x, 150.0f); // stood alone and safe
    kxStreamBin stream;
    stream.SetDirection(kxSTREAM_WRITE);
    ASSERT_TRUE(waiting->Serialize(stream, 20));
    weEntity* other = MakeUnit(sbENTITY_FIREMAN, 950.0f, 950.0f);
    stream.SetDirection(kxSTREAM_READ);
    stream.Seek(0, 0);
    ASSERT_TRUE(Waiting(other)->Serialize(stream, 20));
    EXPECT_EQ(Waiting(other)->GetSafeIndex(), waiting->GetSafeIndex());
    for (uint32_t i = 0; i < iadBehaviorWaiting::SAFE_COUNT; ++i)
        EXPECT_EQ(Waiting(other)->GetSafeEntry(i).x, waiting->GetSafeEntry(i).x) << i;
}

// A stored count of safe positions above three: the first three are kept and the rest read past, so
// that the decision state after them still reads; a ring index beyond the ring comes back into it.
TEST_F(iadBehaviorWaitingTest, ABlockWithMoreThanThreeSafePositionsKeepsTheFirstThree)
{
    weEntity* unit = MakeGuard();
    Step(3);
    iadBehaviorWaiting* waiting = Waiting(unit);
    kxStreamBin stream;
    stream.SetDirection(kxSTREAM_WRITE);
    ASSERT_TRUE(waiting->Serialize(stream, 20));
    std::vector<uint8_t> bytes(stream.GetBuffer(), stream.GetBuffer() + stream.GetPosition());
    // BEGIN (4), version (1), the base block (9), the ring index (1), the count (4), three positions.
    const size_t index = 4 + 1 + 9, count = index + 1, positions = count + 4;
    ASSERT_EQ(bytes[count], 3);
    bytes[index] = 4;
    bytes[count] = 5;
    const std::vector<uint8_t> extra(2 * 12, 0x41); // two more positions at (12.0625, ...)
    bytes.insert(bytes.begin() + positions + 3 * 12, extra.begin(), extra.end());

    weEntity* other = MakeUnit(sbENTITY_FIREMAN, 950.0f, 950.0f);
    iadBehaviorWaiting* copy = Waiting(other);
    kxStreamBin in;
    ASSERT_TRUE(in.CopyFrom(bytes.data(), uint32_t(bytes.size()), uint32_t(bytes.size())));
    in.SetDirection(kxSTREAM_READ);
    capture.Clear();
    ASSERT_TRUE(copy->Serialize(in, 20));
    EXPECT_EQ(in.GetPosition(), bytes.size()) << "the whole block is read";
    EXPECT_TRUE(Reports(kxERR_FAILED).empty());
    for (uint32_t i = 0; i < iadBehaviorWaiting::SAFE_COUNT; ++i)
        EXPECT_EQ(copy->GetSafeEntry(i).x, waiting->GetSafeEntry(i).x) << i;
    EXPECT_EQ(copy->GetSafeIndex(), 1u) << "index 4 of a ring of three";
    EXPECT_EQ(copy->GetTime(), waiting->GetTime()) << "the decision state after the positions";
}

// A game saved while a fireman waits goes on as it would have: his zone searches keep their beat and
// his banished fires stay banished for what is left of their seven seconds. A block written before
// the decision state was kept still reads, its decision state left as it is.
TEST_F(iadBehaviorWaitingTest, TheZoneBeatAndBanishedFiresReadBack)
{
    weEntity* unit = MakeGuard();
    weEntity* fire = MakeFireAt(550.0f, 150.0f, 10.0f);
    iadBehaviorWaiting* waiting = Waiting(unit);
    waiting->Banish(Hot(fire));
    Step(15, 0.04f); // 0.6 s into the first zone period
    ASSERT_TRUE(Stack(unit)->IsEmpty());
    ASSERT_TRUE(waiting->IsBanished(Hot(fire)));
    kxStreamBin stream;
    stream.SetDirection(kxSTREAM_WRITE);
    ASSERT_TRUE(waiting->Serialize(stream, 20));
    const std::vector<uint8_t> written(stream.GetBuffer(), stream.GetBuffer() + stream.GetPosition());

    weEntity* other = MakeUnit(sbENTITY_FIREMAN, 2550.0f, 2550.0f);
    iadBehaviorWaiting* copy = Waiting(other);
    stream.SetDirection(kxSTREAM_READ);
    stream.Seek(0, 0);
    ASSERT_TRUE(copy->Serialize(stream, 20));
    EXPECT_EQ(stream.GetPosition(), written.size());
    EXPECT_EQ(copy->GetTime(), waiting->GetTime());
    EXPECT_EQ(copy->GetZoneTimer(), waiting->GetZoneTimer());
    EXPECT_EQ(copy->IsIdleZoneNext(), waiting->IsIdleZoneNext());
    Unit(other)->SetMode(1); // only the restored state matters, not his own searches
    Step(1, 0.04f);
    EXPECT_TRUE(copy->IsBanished(Hot(fire)));
    Step(160, 0.04f); // past seven seconds from the banishment
    EXPECT_FALSE(copy->IsBanished(Hot(fire)));

    // The older block: version 0, without the decision state (u32 BEGIN, the version byte, ..., the
    // decision state of 22 bytes with no banished fire here, u32 END).
    iadBehaviorWaiting* fresh = Waiting(MakeUnit(sbENTITY_FIREMAN, 2550.0f, 150.0f));
    const float zone = fresh->GetZoneTimer();
    kxStreamBin now;
    now.SetDirection(kxSTREAM_WRITE);
    ASSERT_TRUE(copy->Serialize(now, 20));
    std::vector<uint8_t> old(now.GetBuffer(), now.GetBuffer() + now.GetPosition());
    ASSERT_GT(old.size(), 4u + 22u + 4u);
    old[4] = 0;
    old.erase(old.end() - 4 - 22, old.end() - 4);
    kxStreamBin in;
    ASSERT_TRUE(in.CopyFrom(old.data(), uint32_t(old.size()), uint32_t(old.size())));
    in.SetDirection(kxSTREAM_READ);
    ASSERT_TRUE(fresh->Serialize(in, 20));
    EXPECT_EQ(in.GetPosition(), old.size());
    EXPECT_EQ(fresh->GetZoneTimer(), zone);
    EXPECT_EQ(fresh->GetSafeIndex(), copy->GetSafeIndex());
}

// The navigator's link flags: on a ladder, a rope or in a teleport a fireman keeps his load even out
// of life, and idle there he holds the climb's pose (the aerial ladder's first, then the static
// ladder's, then the rope's) rather than a waiting animation.
TEST_F(iadBehaviorWaitingTest, OnALadderARopeOrInATeleportAFiremanKeepsHisLoadAndHoldsTheClimbPose)
{
    struct Case
    {
        const char* name;
        bool aerial, staticLadder, rope, teleport;
        bool drops;
        const char* pose; // the animation he holds idle
    };
    const Case cases[] = {
        {"on the ground", false, false, false, false, true, "AnimTag 'WAIT"},
        {"aerial ladder", true, false, false, false, false, "\\sc_ladder_climb"},
        {"both ladders: the aerial one's pose", true, true, false, false, false, "\\sc_ladder_climb"},
        {"static ladder", false, true, false, false, false, "\\sc_vertical_ladder_climb"},
        {"rope", false, false, true, false, false, "\\sc_grappling_hook_climb"},
        {"teleport", false, false, false, true, false, "AnimTag 'WAIT"},
    };
    float y = 150.0f;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Each in a cell of his own (the earlier ones stay), or the crowd would make him flee.
        weEntity* man = MakeGuard(150.0f, y);
        y += 300.0f;
        auto* navigator = dynamic_cast<iapCoNavigator*>(man->GetComponent(weCOMP_IAP_NAVIGATOR));
        ASSERT_NE(navigator, nullptr);
        navigator->SetOnAerialLadder(c.aerial);
        navigator->SetOnStaticLadder(c.staticLadder);
        navigator->SetOnGrapplin(c.rope);
        navigator->SetInTeleport(c.teleport);

        // Idle, he takes a pose.
        capture.Clear();
        Step(1);
        bool posed = false;
        for (const kxCapturedReport& r : capture.Reports())
            posed |= r.text.find(c.pose) != std::string::npos;
        EXPECT_TRUE(posed) << "no report of " << c.pose;

        // Out of life with a live load: dropped only off the links.
        weEntity* load = Make(sbENTITY_CIVIL, 250.0f, y - 300.0f);
        auto* loadLife = static_cast<sacCoDamageState*>(load->GetComponent(weCOMP_SAC_DAMAGE_STATE));
        ASSERT_NE(loadLife, nullptr);
        loadLife->SetMaxLifePoints(100.0f);
        loadLife->SetLifePoints(100.0f);
        Unit(man)->SetCarriedEntity(load->GetUID());
        ASSERT_EQ(Unit(man)->GetCarriedEntity(), load->GetUID());
        auto* life = static_cast<sacCoDamageState*>(man->GetComponent(weCOMP_SAC_DAMAGE_STATE));
        ASSERT_NE(life, nullptr);
        life->SetLifePoints(0.0f);
        Stack(man)->Clear();
        Step(1);
        EXPECT_EQ(Head(man) == "CmdDrop", c.drops) << Head(man);
        Stack(man)->Clear();
        Unit(man)->SetCarriedEntity(0);
        navigator->SetOnAerialLadder(false);
        navigator->SetOnStaticLadder(false);
        navigator->SetOnGrapplin(false);
        navigator->SetInTeleport(false);
    }
}

namespace
{
// A hurt fireman on his way to a fire, walking the cells of row 1 from cell 10 on, towards another fire
// burning beside cell 14 of his path that he cannot fight from anywhere.
struct iadHurtWalk
{
    weEntity* man = nullptr;
    weEntity* target = nullptr;
    weEntity* blocking = nullptr;
    sbCommand* attack = nullptr;
};

class iadHurtWalkTest : public iadBehaviorWaitingTest
{
protected:
    // Builds the walk and runs the step in which he looks at the next cells of his path.
    void Walk(iadHurtWalk& walk)
    {
        sbGridManager* grid = simu->GetCellManager();
        walk.man = MakeGuard();
        auto* life = static_cast<sacCoDamageState*>(walk.man->GetComponent(weCOMP_SAC_DAMAGE_STATE));
        ASSERT_NE(life, nullptr);
        life->SetMaxLifePoints(100.0f);
        life->SetLifePoints(60.0f);
        ASSERT_TRUE(life->IsDamaged());
        Set(walk.man)->staminaPoints = 100.0f;
        // His target, and a fire on his path (cell 14 of his row) without a single firing cell.
        walk.target = MakeFireAt(2550.0f, 150.0f, 10.0f);
        walk.blocking = MakeFireAt(1450.0f, 150.0f, 10.0f);
        constexpr int32_t half = sfiAttackZone::HALF_WIDTH;
        for (int32_t dy = -half; dy <= half; ++dy)
            for (int32_t dx = -half; dx <= half; ++dx)
                for (int32_t flag = 0; flag < 4; ++flag)
                    Hot(walk.blocking)->GetAttackZone().SetFlag(dx, dy, flag, false);
        Hot(walk.blocking)->SetLifeDamageRange(100.0f);
        grid->GetCell(14, 1)->flags |= sbCELL_FIRE_ZONE_1;
        mmPnt3<float> firing;
        ASSERT_FALSE(Waiting(walk.man)->FindAttackPosition(walk.blocking, firing, 2, 1, nullptr, nullptr, nullptr));

        // The automatic attack on his target, walking; the next cells of his path lead through the fire.
        walk.attack = Actor(walk.man)->PushCommand("CmdAttackFire", sbArgList::Make(walk.man->GetUID(),
                                                                                    walk.target->GetUID(), 2150.0,
                                                                                    150.0, int32_t(0), int32_t(-1)));
        ASSERT_NE(walk.attack, nullptr);
        Step(1);
        ASSERT_TRUE(walk.attack->IsRunning());
        spDataPath data;
        for (uint16_t x = 1; x <= 20; ++x)
            data.leg.push_back(spCellNode{x, 1, grid->GetCell(x, 1)});
        data.cellCursor = 10;
        spCoPath* path = iacNavigator::s_Of(walk.man)->GetPath();
        ASSERT_NE(path, nullptr);
        path->SetDataPath(&data);
        Step(1);
        path->SetDataPath(nullptr);
    }
};

// A wall between the fire at (1450, 150) and everything: the entity pick from that fire is blocked.
bool WallAroundTheFireOfCell14(void*, const mmPnt3<float>& a, const mmPnt3<float>& b, float, bool, bool,
                               mmPnt3<float>*, sgINode**, void*)
{
    auto from = [](const mmPnt3<float>& p) { return p.x == 1450.0f && p.y == 150.0f; };
    return !from(a) && !from(b);
}
} // namespace

// Meeting it, he retreats (the retreat runs ahead of everything), the attack he was on is given up and
// its fire is banished.
TEST_F(iadHurtWalkTest, AHurtFiremanMeetingAFireOutOfReachRetreatsAndGivesUpHisAttack)
{
    iadHurtWalk walk;
    ASSERT_NO_FATAL_FAILURE(Walk(walk));

    ASSERT_TRUE(Head(walk.man) == "CmdMoveTo" || Head(walk.man) == "CmdEscape") << Head(walk.man);
    const sbCommand* retreat = Stack(walk.man)->GetCurrent();
    EXPECT_NE(retreat->GetRunFlag(), 0);
    EXPECT_FALSE(retreat->IsFinished());
    EXPECT_TRUE(walk.attack->IsFinished()); // given up, not merely pushed back
    EXPECT_TRUE(Waiting(walk.man)->IsBanished(Hot(walk.target)));
}

// The same fire behind a wall does not reach the cells of his path: he walks on with his attack.
TEST_F(iadHurtWalkTest, AFireBehindAWallBesideHisPathLeavesTheHurtFiremanOnHisWay)
{
    sbHookTable& hooks = sbGetHooks();
    const sbHookPickEntitiesFn pick = hooks.pickEntities;
    void* const context = hooks.pickEntitiesContext;
    hooks.pickEntities = &WallAroundTheFireOfCell14;
    iadHurtWalk walk;
    Walk(walk);
    hooks.pickEntities = pick;
    hooks.pickEntitiesContext = context;
    if (HasFatalFailure())
        return;

    EXPECT_EQ(Stack(walk.man)->GetCurrent(), walk.attack);
    EXPECT_TRUE(walk.attack->IsRunning());
    EXPECT_FALSE(Waiting(walk.man)->IsBanished(Hot(walk.target)));
}
