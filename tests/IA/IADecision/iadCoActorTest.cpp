// The AI actor and its behaviours over a whole simulation: choosing a behaviour, the order entry and
// its refusals, the published names, the save block inside entity records, and the civilian's
// following, ambulance seeking and idle animations.
#include "IA/IACommand/iacCommand.h"
#include "IA/IACommand/iacNavigator.h"
#include "IA/IADecision/iadBehaviorCivil.h"
#include "KXLIB/Core/kxRandom.h"
#include "SIMU/SimuActor/sacCoCivil.h"
#include "SIMU/SimuActor/sacCoUnit.h"
#include "SIMU/SimuAnim/sanCoAnimPlayer.h"
#include "tests/IA/IACommand/iacTestSupport.h"
#include "tests/IA/IAWorld/iawTestWorld.h"
#include "tests/KXLIB/Motion/motTestMotion.h"
#include "SIMU/SimuBase/sbSimUtil.h"
#include "SIMU/SimuAnim/sanCoAnimPlayList.h"

#include <gtest/gtest.h>

namespace
{
// Record adds one row per call, in call order. x and y are filled in for "CmdMoveTo" and target
// for "CmdMoveToAmbulance"; otherwise they stay 0, so check the name before reading them.
struct Made
{
    std::string name;
    uint32_t actor;
    float x, y;
    uint32_t target;
};
// The factory takes a plain function, so Record has no fixture to write to and leaves its rows
// here. They outlive a test and a loop pass: SetUp clears them, and loops over cases clear them
// again.
std::vector<Made> g_made;
int g_alive = 0;
const iacTaskCreationContext* g_context = nullptr; // the AI's, once it exists

// A command that waits a long time; counts its instances.
class WaitCommand : public iacCommand
{
public:
    WaitCommand() { ++g_alive; }
    ~WaitCommand() override { --g_alive; }
};

// Records what it was asked to make; "CmdBreak" fails at creation.
sbCommandOwner Record(const char* name, void*, const sbArgList& args)
{
    Made m{name, 0, 0, 0, 0};
    // This reader is used up by the logging. The command below gets a second reader, so that its
    // Create starts again at the first argument.
    sbArgList::Reader r(args);
    r.ReadUID(m.actor);
    if (m.name == "CmdMoveTo")
    {
        r.ReadReal(m.x);
        r.ReadReal(m.y);
    }
    else if (m.name == "CmdMoveToAmbulance")
        r.ReadUID(m.target);
    // The row is added before the command is created, so a command that fails at creation leaves
    // its row too.
    g_made.push_back(m);
    auto* command = new WaitCommand;
    sbArgList::Reader reader(args);
    command->Create(name, g_context, reader);
    // The failed command is still returned with its owner. Whoever asked for it has to notice the
    // error and free it, which g_alive then shows.
    if (m.name == "CmdBreak")
        command->SetError(1, nullptr);
    else
        command->AddTask("TskWaiting", sbArgList::Make(int32_t(0), 100.0, int32_t(1)));
    return sbCommandOwner(command);
}
} // namespace

// Puts the recording commands in place of the AI's own, so that a test reads a decision from
// g_made and the lifetime of the commands from g_alive.
class iadCoActorTest : public iawWorldFixture
{
protected:
    void SetUp() override
    {
        g_made.clear();
        g_alive = 0;
        iawWorldFixture::SetUp();
        // Has to follow the base SetUp, since the AI exists only from then on. Record hands this
        // context to the commands it creates.
        g_context = &ia->GetContext();
    }
    void TearDown() override
    {
        // The world goes first: a test may end with orders still queued, and they count as alive
        // until their stacks are destroyed.
        iawWorldFixture::TearDown();
        EXPECT_EQ(g_alive, 0) << "every command was freed";
    }
    void RegisterTestCommands() override
    {
        // The names share one maker, which tells them apart by the name it is given. A name not
        // listed here, such as "CmdNoSuch", has no maker from this fixture.
        for (const char* n : {"CmdMoveTo", "CmdMoveToAmbulance", "CmdUse", "CmdBreak", "CmdHeal"})
            simu->GetCommandFactory()->Register({kxString(n), &Record, nullptr});
    }
    sbArgList Args(const weEntity* e) const { return sbArgList::Make(e->GetUID(), int32_t(1), int32_t(-1)); }
    // The cast is unchecked: call it just for an entity whose current behaviour is the civilian's.
    iadBehaviorCivil* Civil(const weEntity* e) const { return static_cast<iadBehaviorCivil*>(Actor(e)->GetBehavior()); }
    sacCoCivil* CivilOf(const weEntity* e) const { return static_cast<sacCoCivil*>(e->GetComponent(weCOMP_SAC_CIVIL)); }
    sanCoAnimPlayer* Player(const weEntity* e) const
    {
        return static_cast<sanCoAnimPlayer*>(e->GetComponent(weCOMP_SAN_ANIM_PLAYER));
    }
    // A fire vehicle counts as an ambulance through its healing capacity, not its type. One from a
    // plain Make is no goal for a civilian.
    weEntity* Ambulance(float x, float y)
    {
        weEntity* e = Make(sbENTITY_FIREVEHICLE, x, y);
        static_cast<sacCoCapacity*>(e->GetComponent(weCOMP_SAC_CAPACITY))->GetUnitSet()->actions.canHeal = true;
        return e;
    }
};

TEST_F(iadCoActorTest, PushCommandQueuesOnlyWhatTheGateAndTheStackAccept)
{
    weEntity* e = Make(sbENTITY_FIREMAN);
    iadCoActor* actor = Actor(e);
    EXPECT_NE(actor->PushCommand("CmdUse", Args(e)), nullptr);
    // This name is registered, so the refusal comes from the gate before the maker is asked; the
    // next one is refused because nothing makes it.
    EXPECT_EQ(actor->PushCommand("CmdHeal", Args(e)), nullptr) << "no healing capacity";
    EXPECT_EQ(actor->PushCommand("CmdNoSuch", Args(e)), nullptr);
    EXPECT_EQ(actor->PushCommand("CmdBreak", Args(e)), nullptr) << "failed at creation: freed";
    EXPECT_EQ(g_alive, 1);
    // The two rows are the accepted "CmdUse" and the "CmdBreak" that was made and then freed.
    ASSERT_EQ(g_made.size(), 2u) << "nothing is made for a refused name";
    // One order is queued already, so nine more fill the stack to its limit of ten.
    for (int i = 1; i < 10; ++i)
        ASSERT_NE(actor->PushCommand("CmdUse", Args(e)), nullptr);
    EXPECT_EQ(actor->PushCommand("CmdUse", Args(e)), nullptr) << "ten queued";
    EXPECT_EQ(Stack(e)->GetCount(), 10u);
    EXPECT_EQ(g_alive, 10);
    iadBehavior* behaviour = actor->GetBehavior();
    // The behaviour has its own entry to the same stack, and the limit of ten holds there too.
    EXPECT_EQ(behaviour->PushCommand("CmdUse", Args(e)), nullptr);
    actor->ClearCommands();
    // With the stack now empty, the refusal can come only from the failed creation, not from the
    // limit.
    EXPECT_EQ(behaviour->PushCommand("CmdBreak", Args(e)), nullptr);
    EXPECT_NE(behaviour->PushCommand("CmdUse", Args(e)), nullptr);
    // Index 0 puts the order ahead of the one just pushed, so it becomes the current one.
    sbCommand* front = behaviour->InsertCommand(0, "CmdUse", Args(e));
    ASSERT_NE(front, nullptr);
    EXPECT_EQ(Stack(e)->GetCurrent(), front);
}

TEST_F(iadCoActorTest, SettingTheCurrentBehaviourAgainChangesNothing)
{
    weEntity* e = Make(sbENTITY_FIREMAN);
    iadCoActor* actor = Actor(e);
    ASSERT_NE(actor->PushCommand("CmdUse", Args(e)), nullptr);
    // The name differs from the usual spelling in its case alone and still counts as the current
    // behaviour. The queued order is the witness: a real change would have cleared it, as the next
    // change does.
    actor->SetBehavior("behaviorWAITING");
    EXPECT_EQ(Stack(e)->GetCount(), 1u) << "no Leave";
    actor->SetBehavior("BehaviorAttack");
    EXPECT_TRUE(Stack(e)->IsEmpty()) << "leaving the waiting behaviour clears the orders";
    EXPECT_STREQ(actor->GetCurrentBehaviorName().GetText(), "BehaviorAttack");
    EXPECT_EQ(actor->FindBehavior("behaviorattack"), actor->GetBehavior());
    actor->SetBehavior("BehaviorNone");
    EXPECT_EQ(actor->GetBehavior(), nullptr);
    EXPECT_STREQ(actor->GetCurrentBehaviorName().GetText(), "BehaviorAttack") << "the name stays";
}

TEST_F(iadCoActorTest, TheHeadCommandAndItsTasksArePublishedAfterEachUpdate)
{
    weEntity* e = Make(sbENTITY_FIREMAN);
    iadCoActor* actor = Actor(e);
    actor->SetBehavior("BehaviorAttack"); // no automatic decision
    // A step without orders comes first, to show that an empty stack publishes an empty name.
    Step(1);
    EXPECT_STREQ(actor->GetCurrentCommand().GetText(), "");
    ASSERT_NE(actor->PushCommand("CmdUse", Args(e)), nullptr);
    Step(1);
    EXPECT_STREQ(actor->GetCurrentCommand().GetText(), "CmdUse");
    // The published name is that of the task Record added, with a suffix.
    EXPECT_STREQ(actor->GetTaskNames()[0].GetText(), "TskWaiting-A");
    actor->ClearCommands();
    Step(1);
    EXPECT_STREQ(actor->GetCurrentCommand().GetText(), "");
    // The list keeps its ten entries when there is no command; they are emptied, not removed, so a
    // name from the last command must not linger in one of them.
    ASSERT_EQ(actor->GetTaskNames().size(), 10u);
    for (const kxString& name : actor->GetTaskNames())
        EXPECT_STREQ(name.GetText(), "");
}

TEST_F(iadCoActorTest, AStoredBehaviourCountAboveTheActorsLeavesTheNextComponentAndEntityReadable)
{
    // Stored away from the civilian's own place at (10, 10), so that finding x = 250 after the
    // load proves the position was read from the stream.
    weEntity* fireman = Make(sbENTITY_FIREMAN, 250.0f, 350.0f);
    weEntity* second = Make(sbENTITY_FIREMAN);
    second->SetName("next_one");
    kxStreamBin out;
    out.SetDirection(kxSTREAM_WRITE);
    ASSERT_TRUE(fireman->Serialize(out, 18));
    // The second record follows directly in the same stream. It can be read only if the first load
    // ends exactly on the boundary between them.
    ASSERT_TRUE(second->Serialize(out, 18));

    weEntity* civilian = Make(sbENTITY_CIVIL, 10.0f, 10.0f); // one behaviour: two are stored
    weEntity* reader = Make(sbENTITY_FIREMAN);
    capture.Clear();
    kxStreamBin in;
    in.CopyFrom(out.GetBuffer(), out.GetPosition(), 0);
    ASSERT_TRUE(civilian->Serialize(in, 18));
    const std::vector<std::string> failed = Reports(kxERR_FAILED);
    EXPECT_NE(std::find(failed.begin(), failed.end(), "iadCoActor::Serialize - 2 behaviour blocks stored, 1 read"),
              failed.end());
    // The actor stops before the surplus blocks and their END tag: the record's size takes the stream
    // to the record's end.
    const std::string shortRead = "Component 0x0c09 of entity " + std::to_string(civilian->GetUID()) + " read ";
    // Compares the start of the report alone, because the byte counts after it depend on the
    // layout of the component.
    EXPECT_NE(std::find_if(failed.begin(), failed.end(),
                           [&](const std::string& t) { return t.rfind(shortRead, 0) == 0; }),
              failed.end())
        << testing::PrintToString(failed);
    sbSPosition pose;
    static_cast<sbCoSimplePosition*>(civilian->GetComponent(weCOMP_SB_ENTITY_POSITION))->GetPosition(pose);
    EXPECT_FLOAT_EQ(pose.position.x, 250.0f) << "the position after the actor still loads";
    ASSERT_TRUE(reader->Serialize(in, 18));
    EXPECT_STREQ(reader->GetName().GetText(), "next_one");
    EXPECT_EQ(in.GetPosition(), out.GetPosition());
}

TEST_F(iadCoActorTest, TheActorBlockReadsBackAndIsAbsentBeforeVersionTwo)
{
    weEntity* e = Make(sbENTITY_FIREMAN);
    iadCoActor* actor = Actor(e);
    kxStreamBin old;
    old.SetDirection(kxSTREAM_WRITE);
    // Version 1 succeeds without writing a byte, so a reader of that version must not expect a
    // block here.
    ASSERT_TRUE(actor->Serialize(old, 1));
    EXPECT_EQ(old.GetPosition(), 0u);
    kxStreamBin out;
    out.SetDirection(kxSTREAM_WRITE);
    ASSERT_TRUE(actor->Serialize(out, 2));
    // BEGIN, 2, count 2, the waiting block (BEGIN, 1, the base block, the safe ring index, count 3
    // and three positions, the decision state with no banished fire, END), the attack behaviour's
    // empty block, END.
    EXPECT_EQ(out.GetPosition(), 4u + 1u + 4u + (4u + 1u + 9u + 1u + 4u + 3u * 12u + 22u + 4u) + 9u + 4u);
    kxStreamBin in;
    in.CopyFrom(out.GetBuffer(), out.GetPosition(), 0);
    EXPECT_TRUE(actor->Serialize(in, 2));
    EXPECT_EQ(in.GetPosition(), out.GetPosition());
    EXPECT_TRUE(Reports(kxERR_FAILED).empty());
}

// The actor block as each version lays it out: the behaviour count and the behaviours' blocks are
// there in every version but 1; a civilian's behaviour block wraps the base block in its own.
TEST_F(iadCoActorTest, TheActorBlockOfEachVersionHoldsTheBehavioursBlocksUnlessItIsVersionOne)
{
    weEntity* civilian = Make(sbENTITY_CIVIL);
    iadCoActor* actor = Actor(civilian);
    // The blocks built below hold one behaviour, so the comparison with the written bytes rests on
    // this count.
    ASSERT_EQ(actor->GetBehaviors().size(), 1u);
    // Writes the low byte first: 0xFFFFAAAA becomes AA AA FF FF.
    auto put = [](std::vector<uint8_t>& b, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            b.push_back(uint8_t(v >> (8 * i)));
    };
    // BEGIN, the version, [a count and that many civil blocks], END.
    auto block = [&](uint8_t version, bool counted, uint32_t count, uint8_t civil = 0, uint8_t base = 0) {
        // "counted" is separate from "count" because a missing count and a count of zero differ in
        // size: version 1 takes 4 + 1 + 4 = 9 bytes, version 2 without behaviours 13. One civil
        // block adds 18 bytes, which makes 31. "civil" and "base" are the version bytes of the two
        // nested blocks.
        std::vector<uint8_t> b;
        put(b, 0xFFFFAAAAu);
        b.push_back(version);
        if (counted)
        {
            put(b, count);
            for (uint32_t i = 0; i < count; ++i)
            {
                put(b, 0xFFFFAAAAu); // the civil behaviour's block, version 0
                b.push_back(civil);
                put(b, 0xFFFFAAAAu); // the base block inside it, version 0
                b.push_back(base);
                put(b, 0xBBBBCCCCu);
                put(b, 0xBBBBCCCCu);
            }
        }
        put(b, 0xBBBBCCCCu);
        return b;
    };
    kxStreamBin out;
    out.SetDirection(kxSTREAM_WRITE);
    ASSERT_TRUE(actor->Serialize(out, 2));
    // Checks the hand-built layout against what the actor writes, before the variants of it are
    // used for reading.
    EXPECT_EQ(Bytes(out), block(2, true, 1));

    struct Case
    {
        const char* what;
        std::vector<uint8_t> bytes;
        // The number of failure reports expected. A newer version is reported once, at whichever
        // level it stands, and the load still succeeds.
        size_t reports;
    } cases[] = {
        {"version 0 counts its behaviours", block(0, true, 1), 0},
        {"version 1 has no behaviours", block(1, false, 0), 0},
        {"version 2", block(2, true, 1), 0},
        {"version 2 without behaviours", block(2, true, 0), 0},
        {"version 3 is newer and read as 2", block(3, true, 1), 1},
        {"a newer civil block", block(2, true, 1, 1, 0), 1},
        {"a newer base block", block(2, true, 1, 0, 1), 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        capture.Clear();
        kxStreamBin in;
        ForReading(in, c.bytes);
        EXPECT_TRUE(actor->Serialize(in, 2));
        EXPECT_EQ(in.GetPosition(), c.bytes.size()) << "the whole block is read";
        const std::vector<std::string> failed = Reports(kxERR_FAILED);
        EXPECT_EQ(failed.size(), c.reports) << testing::PrintToString(failed);
    }
}

TEST_F(iadCoActorTest, ACivilianFollowsItsLeaderOnlyBeyondThreeMetres)
{
    struct Case
    {
        float distance;
        bool follows;
    } cases[] = {{301.0f, true}, {300.0f, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.distance);
        g_made.clear();
        weEntity* leader = Make(sbENTITY_FIREMAN, 1000.0f, 1000.0f);
        weEntity* civilian = Make(sbENTITY_CIVIL, 1000.0f + c.distance, 1000.0f);
        CivilOf(civilian)->SetAttachedUnit(leader->GetUID());
        Step(1);
        const bool pushed = !g_made.empty() && g_made[0].name == "CmdMoveTo";
        EXPECT_EQ(pushed, c.follows);
        if (pushed)
        {
            EXPECT_EQ(g_made[0].actor, civilian->GetUID());
            // The order leads to the leader's own place at x = 1000, not to a point three metres
            // short of it.
            EXPECT_FLOAT_EQ(g_made[0].x, 1000.0f);
        }
        // Takes the pair out of the AI, so that they do not add orders to the next case.
        ia->OnEntityLeaveLevel(0, leader);
        ia->OnEntityLeaveLevel(0, civilian);
    }
}

TEST_F(iadCoActorTest, ACivilianDoesNotFollowItsLeaderUpARopeOrALadder)
{
    struct Case
    {
        const char* link;
        void (iacNavigator::*set)(bool);
    } cases[] = {{"grapnel rope", &iacNavigator::SetOnGrapplin},
                 {"static ladder", &iacNavigator::SetOnStaticLadder},
                 {"aerial ladder", &iacNavigator::SetOnAerialLadder}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.link);
        g_made.clear();
        weEntity* leader = Make(sbENTITY_FIREMAN, 1000.0f, 1000.0f);
        // 500 cm is well beyond the following distance, so the leader's link flag is the one thing
        // that can hold the civilian back.
        weEntity* civilian = Make(sbENTITY_CIVIL, 1500.0f, 1000.0f);
        CivilOf(civilian)->SetAttachedUnit(leader->GetUID());
        iacNavigator* navigator = iacNavigator::s_Of(leader);
        ASSERT_NE(navigator, nullptr);
        (navigator->*c.set)(true);
        Step(1);
        EXPECT_TRUE(g_made.empty()) << "the civilian waits below";
        (navigator->*c.set)(false);
        // The same pair at the same places: clearing the flag is enough to start the following.
        Step(1);
        ASSERT_FALSE(g_made.empty());
        EXPECT_EQ(g_made[0].name, "CmdMoveTo") << "the leader is down again";
        ia->OnEntityLeaveLevel(0, leader);
        ia->OnEntityLeaveLevel(0, civilian);
    }
}

TEST_F(iadCoActorTest, ACivilianStopsFollowingWhenItCatchesUpOrItsLeaderIsDown)
{
    weEntity* leader = Make(sbENTITY_FIREMAN, 1000.0f, 1000.0f);
    weEntity* civilian = Make(sbENTITY_CIVIL, 1500.0f, 1000.0f);
    auto* unit = static_cast<sacCoUnit*>(leader->GetComponent(weCOMP_SAC_UNIT));
    CivilOf(civilian)->SetAttachedUnit(leader->GetUID());
    // The link is kept on both sides, as the leader's id in the civilian and the civilian's id in
    // the leader's set. Both are filled in here so that the end of the test can see both cleared.
    unit->GetAttachedCivilians().insert(civilian->GetUID());
    Step(2);
    sbCommand* follow = Stack(civilian)->GetCurrent();
    ASSERT_NE(follow, nullptr);
    ASSERT_STREQ(follow->GetName().GetText(), "CmdMoveTo");
    // 200 cm from the leader, inside the three metres.
    Place(civilian, 1200.0f, 1000.0f);
    Step(1);
    EXPECT_TRUE(follow->IsFinished()) << "caught up";

    Place(civilian, 1500.0f, 1000.0f);
    Step(3);
    // Fetched again because the finished order gives way to a new one; the old pointer must not be
    // used after these steps.
    follow = Stack(civilian)->GetCurrent();
    ASSERT_NE(follow, nullptr);
    unit->SetVitalState(sacVITAL_FAINTED);
    Step(1);
    EXPECT_TRUE(follow->IsFinished());
    EXPECT_EQ(CivilOf(civilian)->GetAttachedUnit(), 0u);
    EXPECT_TRUE(unit->GetAttachedCivilians().empty());
}

// Both ambulances stand 500 cm away, so the distance cannot decide and the order of creation does.
// The vehicle 100 cm away shows that the healing capacity is looked at before the distance.
TEST_F(iadCoActorTest, ACivilianHeadsForTheNearestAmbulanceFirstCreatedOnATie)
{
    weEntity* civilian = Make(sbENTITY_CIVIL, 2000.0f, 2000.0f);
    weEntity* west = Ambulance(1500.0f, 2000.0f);
    Ambulance(2500.0f, 2000.0f);
    Make(sbENTITY_FIREVEHICLE, 2100.0f, 2000.0f); // nearer, but cannot heal
    Step(1);
    ASSERT_FALSE(g_made.empty());
    EXPECT_EQ(g_made[0].name, "CmdMoveToAmbulance");
    EXPECT_EQ(g_made[0].target, west->GetUID());
    (void)civilian;
}

TEST_F(iadCoActorTest, AnAmbulanceExactlyTenMetresAwayOrAnUnrescuableCivilianGoesNowhere)
{
    weEntity* civilian = Make(sbENTITY_CIVIL, 2000.0f, 2000.0f);
    Ambulance(3000.0f, 2000.0f);
    Step(1);
    EXPECT_TRUE(g_made.empty());
    // This one stands 100 cm from the ambulance, so its distance cannot be the reason it stays.
    // The first civilian is still there, and the last check covers both.
    weEntity* stubborn = Make(sbENTITY_CIVIL, 2900.0f, 2000.0f);
    static_cast<sacCoCapacity*>(stubborn->GetComponent(weCOMP_SAC_CAPACITY))->GetUnitSet()->actions.couldBeRescue =
        false;
    Step(1);
    EXPECT_TRUE(g_made.empty());
    (void)civilian;
}

TEST_F(iadCoActorTest, AFaintedCivilianDropsItsOrdersAndDoesNothingElse)
{
    weEntity* civilian = Make(sbENTITY_CIVIL, 2000.0f, 2000.0f);
    // Pushed straight onto the stack and not made by Record, so g_made stays empty unless the
    // civilian gives itself an order. With 0 steps the task never ends by itself: an empty stack
    // means the order was dropped.
    ASSERT_TRUE(Stack(civilian)->PushBack(iacTestCommand(nullptr, "CmdUse", 0)));
    Ambulance(2100.0f, 2000.0f);
    CivilOf(civilian)->SetVitalState(sacVITAL_FAINTED);
    Step(1);
    EXPECT_TRUE(Stack(civilian)->IsEmpty());
    EXPECT_TRUE(g_made.empty()) << "no ambulance sought";
}

TEST_F(iadCoActorTest, IdleAnimationsDrawFromTheRunTimeSequenceOnly)
{
    weEntity* civilian = Make(sbENTITY_CIVIL, 2000.0f, 2000.0f);
    sanCoAnimPlayer* player = Player(civilian);
    ASSERT_NE(player, nullptr);
    kxVector<sanSAnimDscr> tags(5);
    const char* names[] = {"WAIT1", "WAIT2", "WAIT3", "WAITSHOCKED", "WALK"};
    for (size_t i = 0; i < tags.size(); ++i)
    {
        tags[i].tag = names[i];
        tags[i].file = "none";
    }
    player->SetAnimTags(tags);
    // One generator serves the idle animations of the whole run, so a draw by any actor moves it
    // on.
    kxRandom& random = iadBehavior::s_GetRunTimeRandom();
    random.Seed(1234);
    // A twin with the same seed, moved on by hand for each draw the test expects. Comparing the
    // states catches a draw too many as well as one too few.
    kxRandom expected(1234);
    const uint32_t simulationSeed = sbSimUtil::s_GetSeed();
    Step(1);
    // The comma first moves the twin on by one draw and then yields its state.
    EXPECT_EQ(random.GetState(), (expected.Next(), expected.GetState())) << "one draw";
    EXPECT_TRUE(Civil(civilian)->HasShockedAnimation());
    EXPECT_STREQ(Civil(civilian)->GetIdleAnimation().GetText(), "WAITSHOCKED") << "alone and shocked";
    Step(1); // the request is pending: one draw, nothing played
    EXPECT_EQ(random.GetState(), (expected.Next(), expected.GetState()));
    EXPECT_EQ(sbSimUtil::s_GetSeed(), simulationSeed) << "the simulation's sequence is left alone";

    // The display now plays the shocked animation and the civilian gets a leader: a second draw
    // picks the plain animation that replaces it.
    motTestWrite("Data/Gfx/Anim/none.anim", motTestLine(15, {0, 0, 0}, {0, 0, 0}));
    player->CancelAnim();
    sanSAnimDscr shocked = tags[3];
    ASSERT_NE(player->PlayAnim(shocked, 0.0f), 0);
    player->SetCurrentRequest(99);
    // 100 cm away: near enough that the civilian has no cause to walk after its leader and stays
    // idle.
    weEntity* leader = Make(sbENTITY_FIREMAN, 2100.0f, 2000.0f);
    CivilOf(civilian)->SetAttachedUnit(leader->GetUID());
    Step(1);
    // The first draw does not decide the name checked below, but it has to be taken to bring the
    // twin to the second.
    const int32_t first = expected.Next();
    const int32_t second = expected.Next();
    (void)first;
    expected.Next(); // the idle fireman's pose, after the civilian (the actors run by unique id)
    EXPECT_EQ(random.GetState(), expected.GetState()) << "two draws, then the leader's one";
    // Splits the draw into thirds with whole-number division: 10922 gives 1 + 32766 / 32768 = 1,
    // 10923 gives 1 + 32769 / 32768 = 2, and from 21846 on it is 3. The draw has to stay below
    // 32768 for the result to remain among the three plain animations.
    const std::string plain = "WAIT" + std::to_string(1 + 3 * second / 32768);
    EXPECT_EQ(std::string(Civil(civilian)->GetIdleAnimation().GetText()), plain);
}
