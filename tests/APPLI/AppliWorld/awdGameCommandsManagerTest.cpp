/*
 * Drives the game-command manager as the game does: an order is either carried out at once on the
 * units' command stacks or, in network mode, written as bytes to a send callback. The fixture
 * builds units, catches the sent bytes and feeds them back through ExecCommands as if from a given
 * player, so that most checks compare a local order with its replay. A recording command factory
 * and static hook lists show what an order did. The other tests cover the message format, damaged
 * input, ownership of units and stations, the limit on refusal reports, and each order's own
 * effects.
 */
#include "APPLI/AppliWorld/awdGameCommandsManager.h"
#include "DISPLAY/DisplayWorld/dwCursorSelection.h"
#include "IA/IACommand/iacCoCommandStack.h"
#include "IA/IADecision/iadBehaviorWaiting.h"
#include "IA/IADecision/iadCoActor.h"
#include "KXLIB/Core/kxStreamBin.h"
#include "SIMU/SimuActor/sacCoCapacity.h"
#include "SIMU/SimuActor/sacCoUnit.h"
#include "SIMU/SimuActor/sacUnitCapacitiesSet.h"
#include "SIMU/SimuBase/sbCoSimplePosition.h"
#include "SIMU/SimuBase/sbCommand.h"
#include "SIMU/SimuBase/sbCommandFactory.h"
#include "SIMU/SimuBase/sbHooks.h"
#include "SIMU/SimuBase/sbSimuSettings.h"
#include "SIMU/SimuAnim/sanCoAnimPlayer.h"
#include "SOUND/SoundWorld/snwCoVehicle.h"
#include "VIEW/ViewPanel/vpPanelAction.h"
#include "VIEW/ViewPanel/vpPanelFirestation.h"
#include "WORLD/WorldBase/wbUIDController.h"
#include "WORLD/WorldBase/wpProperty.h"
#include "WORLD/WorldBase/wpPropertySet.h"
#include "WORLD/WorldEntity/weComponentType.h"
#include "WORLD/WorldEntity/weEntity.h"
#include "WORLD/WorldEntity/weEntityType.h"
#include "WORLD/WorldEntity/weWorldGlobals.h"
#include "tests/APPLI/AppliWorld/awdCommandTestSupport.h"
#include "tests/KXLIB/Core/kxErrorCapture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace
{
using UnitList = awdGameCommandsManager::UnitList;

// Whether slot i of both lists holds the same kind and value.
bool SameArg(const sbArgList& a, const sbArgList& b, uint32_t i)
{
    // Kinds are compared before values because std::get throws when the variant holds another
    // type.
    if (a.GetKind(i) != b.GetKind(i))
        return false;
    switch (a.GetKind(i))
    {
    case sbArgList::INT:
        return std::get<int32_t>(a.Get(i)) == std::get<int32_t>(b.Get(i));
    case sbArgList::UID:
        return std::get<uint32_t>(a.Get(i)) == std::get<uint32_t>(b.Get(i));
    case sbArgList::REAL:
        return std::get<double>(a.Get(i)) == std::get<double>(b.Get(i));
    case sbArgList::POINT:
    {
        const auto& p = std::get<mmPnt3<float>>(a.Get(i));
        const auto& q = std::get<mmPnt3<float>>(b.Get(i));
        return p.x == q.x && p.y == q.y && p.z == q.z;
    }
    // Any other kind counts as different, so an argument this helper cannot compare fails a test
    // instead of passing unseen.
    default:
        return false;
    }
}

// A command created by the factory, remembering its name and creation arguments.
struct Created
{
    std::string name;
    sbArgList args;
};

// A waiting behaviour whose firing-position search answers the target's position (or the forced
// point) at once: these tests look at the orders, not at the search. Without either: reason 1.
class PlacingWaiting : public iadBehaviorWaiting
{
public:
    void Init(wpPropertySet* props, weEntity* entity, const iacTaskCreationContext* link) override
    {
        // The name is set after the base Init so that it stands whatever the base sets. MakeUnit
        // selects the behaviour by this name.
        iadBehaviorWaiting::Init(props, entity, link);
        m_name = "PlacingWaiting";
    }
    bool FindAttackPosition(weEntity* target, mmPnt3<float>& attackPoint, int32_t, int32_t,
                            const spSectorReach::DistanceTable*, const mmPnt3<float>* forcedPoint,
                            int32_t* reason) override
    {
        // A target with a simple position gives that position. A target without one fails with
        // reason 1 even when a forced point is passed, because the forced point is used only when
        // there is no target.
        if (target)
            if (const auto* c = static_cast<const sbCoSimplePosition*>(target->GetComponent(weCOMP_SB_SIMPLE_POSITION)))
            {
                sbSPosition pose;
                c->GetPosition(pose);
                attackPoint = pose.position;
                return true;
            }
        if (!target && forcedPoint)
        {
            attackPoint = *forcedPoint;
            return true;
        }
        // The reason is an optional output and may be null.
        if (reason)
            *reason = 1;
        return false;
    }
};

// Clocks of the refusal reports' limit: one that moves on a second at each reading (every refusal
// said, as the cases below expect one report each), and one that stands still.
uint64_t SteppingClock()
{
    // The count is static, so time runs on from one test to the next: 1000, 2000, 3000 and so on,
    // in milliseconds.
    static uint64_t now = 0;
    return now += 1000;
}
// Time for StillClock moves only when a test changes this value, so that a test can place its
// replays inside or after a report window.
uint64_t s_stillNow = 0;
uint64_t StillClock()
{
    return s_stillNow;
}

// A game-command manager with its surroundings: UID controller, settings, hooks, a command factory
// that records, and a selection display. Orders leave their traces in created, s_sent, s_feedback
// and s_pings, which start empty for each test.
class awdGameCommandsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        manager.GetRefusalReports().SetClock(&SteppingClock);
        // The globals come first, since the UID controller fetched next, and every id given to an
        // entity, depends on them.
        globals.emplace(weWorldGlobals::STATICS | weWorldGlobals::UIDS);
        uids = wbUIDController::s_Get();
        ASSERT_NE(uids, nullptr);
        sbSimuSettings::s_Create();
        // Each command name leads to the same Create, with the fixture as its user pointer, so any
        // order that reaches the factory is recorded in created.
        for (const char* n : awdTEST_COMMAND_NAMES)
            factory.Register({n, &Create, this});
        context.commands = &factory;
        // A fresh table drops whatever hooks were set before. The two lambdas capture nothing and
        // so write to static members, which SetUp must then empty by hand.
        sbGetHooks() = sbHookTable();
        sbGetHooks().unitFeedback = [](int32_t code, void*) { s_feedback.push_back(code); };
        sbGetHooks().minimapPingOrder = [](const mmPnt3<float>& p, float v, void*) -> int32_t {
            s_pings.push_back({p.x, p.y, v});
            return 0;
        };
        s_feedback.clear();
        s_pings.clear();
        manager.SetSelectionDisplay(&selection);
        manager.SetSendCallback(&Capture);
        s_sent.clear();
    }
    void TearDown() override
    {
        // All entities lose their components while every entity is still alive; only then are the
        // entities themselves destroyed. Both steps come before globals.reset(), because the
        // entities hold ids from the UID controller.
        for (auto& e : entities)
            e->DestroyComponents();
        entities.clear();
        // The button tables are static and may hold pointers to a finished test's local variables,
        // so they are emptied before another test can press a button.
        vpPanelFirestation::s_ClearStationButtons();
        vpPanelAction::s_ClearBehaviorButtons();
        sbGetHooks() = sbHookTable();
        sbSimuSettings::s_Destroy();
        globals.reset();
    }

    static sbCommandOwner Create(const char* name, void* user, const sbArgList& args)
    {
        // The factory calls a plain static function, so the fixture comes back through the user
        // pointer given at registration. The command made here carries only its name; the
        // arguments are kept in created.
        auto* self = static_cast<awdGameCommandsTest*>(user);
        self->created.push_back({name, args});
        auto* command = new sbCommand;
        command->SetName(name);
        return sbCommandOwner(command);
    }
    static void Capture(kxStreamIO* stream)
    {
        // The bytes from the buffer's start up to the write position are copied, because the
        // stream belongs to the manager. Each call adds one entry to s_sent, so the number of
        // entries is the number of messages.
        auto* bin = static_cast<kxStreamBin*>(stream);
        s_sent.emplace_back(bin->GetBuffer(), bin->GetBuffer() + bin->GetPosition());
    }

    // A unit of the level group with a command stack, an actor with a waiting behaviour and a unit
    // component owned by the slot; vehicles get a siren.
    uint32_t MakeUnit(uint16_t type = sbENTITY_FIREMAN, int32_t owner = 0)
    {
        weEntity* e = MakeEntity(type);
        Add<sacCoUnit>(e, weCOMP_SAC_UNIT)->SetOwner(owner);
        iadCoActor* actor = awdTestGiveActor(e, &context);
        // The placing behaviour is added to those the actor already has and is made current. The
        // actor's own "BehaviorWaiting" stays and can still be found by name.
        auto* placing = new PlacingWaiting;
        placing->Init(nullptr, e, &context);
        actor->AddBehavior(kxOwner<iadBehavior>(placing));
        actor->SetBehavior("PlacingWaiting");
        if (type == sbENTITY_FIREVEHICLE)
            Add<snwCoVehicle>(e, weCOMP_SNW_VEHICLE);
        return e->GetUID();
    }
    // The unit capacity set of a unit made by MakeUnit.
    sacUnitCapacitiesSet* Set(uint32_t uid)
    {
        return static_cast<sacCoCapacity*>(Entity(uid)->GetComponent(weCOMP_SAC_CAPACITY))->GetUnitSet();
    }
    weEntity* MakeEntity(uint16_t type)
    {
        entities.push_back(std::make_unique<weEntity>());
        weEntity* e = entities.back().get();
        e->SetType(type);
        // Entity() looks ids up in group 2, so an entity in another group would not be found.
        e->SetGroup(2);
        EXPECT_TRUE(e->AssignUID(nullptr));
        return e;
    }
    // Gives null for an id that names no entity. Set, Stack and Waiting use the result directly,
    // so they are only for units made by MakeUnit.
    weEntity* Entity(uint32_t uid) const { return dynamic_cast<weEntity*>(uids->FindObject(2, uid)); }
    // The unit capacity set of a unit made by MakeUnit.
    sacUnitCapacitiesSet* Set(uint32_t uid) const
    {
        return static_cast<sacCoCapacity*>(Entity(uid)->GetComponent(weCOMP_SAC_CAPACITY))->GetUnitSet();
    }
    iacCoCommandStack* Stack(uint32_t uid) const
    {
        return static_cast<iacCoCommandStack*>(Entity(uid)->GetComponent(weCOMP_IAC_COMMAND_STACK));
    }
    iadBehaviorWaiting* Waiting(uint32_t uid) const
    {
        auto* actor = static_cast<iadCoActor*>(Entity(uid)->GetComponent(weCOMP_IAD_ACTOR));
        // The cast relies on the current behaviour being a waiting one, as MakeUnit leaves it. A
        // test that switches to another behaviour has to keep its own pointer.
        return static_cast<iadBehaviorWaiting*>(actor->GetBehavior());
    }

    // Replays bytes as received from the sender, network mode off.
    void Replay(const std::vector<uint8_t>& bytes, int32_t sender = 0)
    {
        // With network mode on the orders read from the stream would be sent out again instead of
        // being carried out.
        manager.SetNetworkMode(false);
        kxStreamBin stream;
        // Without bytes the stream simply stays empty, and ExecCommands still runs.
        if (!bytes.empty())
            stream.CopyFrom(bytes.data(), static_cast<uint32_t>(bytes.size()), 0);
        manager.ExecCommands(stream, sender);
    }
    // Everything the network path sends for the order, in one buffer.
    std::vector<uint8_t> Sent(const std::function<void()>& order)
    {
        // Earlier messages are dropped first, so the result holds this order alone. An order split
        // into several messages comes back as their bytes joined in sending order, which a replay
        // reads one after the other. Network mode is off afterwards.
        s_sent.clear();
        manager.SetNetworkMode(true);
        order();
        manager.SetNetworkMode(false);
        std::vector<uint8_t> all;
        for (const auto& m : s_sent)
            all.insert(all.end(), m.begin(), m.end());
        return all;
    }
    static void PutU32(std::vector<uint8_t>& b, uint32_t v)
    {
        // Lowest byte first: 36 is written as 24 00 00 00 in hexadecimal.
        for (int i = 0; i < 4; ++i)
            b.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
    static void PutF32(std::vector<uint8_t>& b, float f)
    {
        uint32_t v;
        // The float's bits are copied, not its value converted: 1.5 becomes 3FC00000, stored as 00
        // 00 C0 3F.
        std::memcpy(&v, &f, 4);
        PutU32(b, v);
    }
    static uint32_t GetU32(const std::vector<uint8_t>& b, size_t at)
    {
        // The top byte is widened before the shift. As an int, a byte of 0x80 or more shifted by
        // 24 would reach the sign bit. The caller must make sure that four bytes are there.
        return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (uint32_t(b[at + 3]) << 24);
    }
    std::vector<std::string> CreatedNames() const
    {
        std::vector<std::string> n;
        for (const auto& c : created)
            n.push_back(c.name);
        return n;
    }

    std::optional<weWorldGlobals> globals;
    wbUIDController* uids = nullptr;
    sbCommandFactory factory;
    iacTaskCreationContext context;
    awdGameCommandsManager manager;
    dwCursorSelection selection;
    std::vector<std::unique_ptr<weEntity>> entities;
    std::vector<Created> created;

    // These are static because the send callback and the hooks are functions without access to the
    // fixture.
    static inline std::vector<std::vector<uint8_t>> s_sent;
    static inline std::vector<int32_t> s_feedback;
    struct Ping
    {
        float x, y, value;
    };
    static inline std::vector<Ping> s_pings;
};
} // namespace

TEST_F(awdGameCommandsTest, ANetworkOrderWritesOneMessageFromOffsetZeroAndDoesNothingLocally)
{
    const uint32_t a = MakeUnit();
    const uint32_t b = MakeUnit();
    manager.SetNetworkMode(true);
    manager.CmdMoveTo({a, b}, mmPnt3<float>(1.5f, -2.0f, 3.0f), 1);
    manager.CmdStop({a});

    ASSERT_EQ(s_sent.size(), 2u);
    std::vector<uint8_t> move;
    // The layout of a move: code 2, the unit count, the ids, three floats and the run byte. For
    // two units that is 4 + 4 + 8 + 12 + 1 = 29 bytes.
    PutU32(move, 2);
    PutU32(move, 2);
    PutU32(move, a);
    PutU32(move, b);
    PutF32(move, 1.5f);
    PutF32(move, -2.0f);
    PutF32(move, 3.0f);
    move.push_back(1);
    EXPECT_EQ(s_sent[0], move);
    std::vector<uint8_t> stop;
    PutU32(stop, 1);
    PutU32(stop, 1);
    PutU32(stop, a);
    EXPECT_EQ(s_sent[1], stop) << "the second order starts at offset 0 again";
    EXPECT_TRUE(created.empty()) << "no local effect";
    EXPECT_EQ(Stack(a)->GetCommands().size(), 0u);
}

TEST_F(awdGameCommandsTest, WithoutSendCallbackANetworkModeOrderIsCarriedOutAtOnce)
{
    const uint32_t a = MakeUnit();
    // Network mode alone does not hold an order back; with nobody to send it through, it runs
    // locally.
    manager.SetSendCallback(nullptr);
    manager.SetNetworkMode(true);
    manager.CmdHeal({a}, 77, 0);
    EXPECT_EQ(CreatedNames(), std::vector<std::string>{"CmdHeal"});
}

TEST_F(awdGameCommandsTest, AnEmptyUnitListSendsCountZeroAndDoesNothingAlone)
{
    const std::vector<uint8_t> bytes = Sent([&] { manager.CmdStopWaterTower({}); });
    std::vector<uint8_t> expected;
    // Code 28 and a count of 0 make up the whole message, since this order carries nothing after
    // its unit list.
    PutU32(expected, 28);
    PutU32(expected, 0);
    EXPECT_EQ(bytes, expected);
    manager.CmdStopWaterTower({});
    EXPECT_TRUE(created.empty());
}

TEST_F(awdGameCommandsTest, DeployLadderForUnitZeroSendsNothing)
{
    EXPECT_TRUE(Sent([&] { manager.CmdDeployLadder(0, 5, 1, 2, 1); }).empty());
}

TEST_F(awdGameCommandsTest, TheCallersListIsNeverChanged)
{
    const uint32_t a = MakeUnit();
    // The second id names no unit. An order that filtered the caller's list in place would drop
    // it, which the comparison at the end would show.
    const UnitList list{a, 12345};
    manager.CmdDrop(list, 0);
    Sent([&] { manager.CmdDrop(list, 0); });
    EXPECT_EQ(list, (UnitList{a, 12345}));
}

// Every order sent over the network and replayed runs the same alone path as given locally.
TEST_F(awdGameCommandsTest, EveryUnitOrderReplaysAsTheCommandOfTheTable)
{
    // The orders below capture this variable by reference, so they read the id that the loop
    // stores just before it calls them.
    uint32_t u = 0; // a new unit per order, of a type and kind whose capacity allows it
    const uint32_t target = MakeUnit();
    const mmPnt3<float> p(100.0f, 200.0f, 30.0f);
    const struct
    {
        std::function<void(awdGameCommandsManager&)> order;
        const char* command;
        uint32_t argCount; // with the unit's id first and 1, -1 last
        int32_t runFlag;   // expected run flag of the queued command
        uint16_t type = sbENTITY_FIREMAN;
        void (*setup)(sacCoUnit*) = nullptr; // what the unit needs to be allowed the order
    } cases[] = {
        {[&](auto& m) { m.CmdMoveTo({u}, p, 1); }, "CmdMoveTo", 6, 1},
        {[&](auto& m) { m.CmdUse({u}, target, 1); }, "CmdUse", 5, 1},
        {[&](auto& m) { m.CmdBreak({u}, target, 0); }, "CmdBreak", 7, 0},
        {[&](auto& m) { m.CmdResupply({u}, target, 1); }, "CmdResupply", 4, 1},
        {[&](auto& m) { m.CmdResupplyVehicle({u}, target, 1); }, "CmdResupplyVehicle", 4, 1, sbENTITY_FIREVEHICLE},
        {[&](auto& m) { m.CmdForceWatering({u}, p, 1); }, "CmdForceWatering", 8, 1},
        {[&](auto& m) { m.CmdHeal({u}, target, 1); }, "CmdHeal", 4, 1},
        {[&](auto& m) { m.CmdRescue({u}, target, 1); }, "CmdRescue", 4, 1},
        {[&](auto& m) { m.CmdLadder({u}, target, 1); }, "CmdLadder", 6, 1},
        {[&](auto& m) { m.CmdGrapplin({u}, 12, -3, 1); }, "CmdGrapplin", 7, 1},
        {[&](auto& m) { m.CmdDeployLadder(u, target, 7, 8, 1); }, "CmdDeployLadder", 6, 1, sbENTITY_FIREVEHICLE,
         [](sacCoUnit* unit) {
             // The kind and the ladder are set before the order is given, because without them the
             // unit would not be allowed to carry it out.
             unit->SetKind(sacUNIT_KIND_LADDER_VEHICLE);
             unit->SetLadder(true, false);
         }},
        {[&](auto& m) { m.CmdStaticLadder({u}, target, 1); }, "CmdStaticLadder", 6, 1},
        {[&](auto& m) { m.CmdMoveToAmbulance({u}, target, 1); }, "CmdMoveToAmbulance", 4, 1},
        {[&](auto& m) { m.CmdDrop({u}, 1); }, "CmdDrop", 3, 1, sbENTITY_FIREMAN, [](sacCoUnit* unit) { unit->SetCarriedEntity(77); }},
        {[&](auto& m) { m.CmdEmbark({u}, target, 1); }, "CmdEmbark", 4, 1},
        {[&](auto& m) { m.CmdDebark({u}, target, 1); }, "CmdDebark", 4, 1, sbENTITY_FIREVEHICLE},
        {[&](auto& m) { m.CmdTeleport({u}, target, 1); }, "CmdTeleport", 5, 1},
        {[&](auto& m) { m.CmdDeployCanon({u}); }, "CmdDeployCanon", 4, 0, sbENTITY_FIREVEHICLE,
         [](sacCoUnit* unit) {
             unit->SetKind(sacUNIT_KIND_WATER_CANON);
             unit->GiveCanonPart();
         }},
        {[&](auto& m) { m.CmdRepair({u}, target, 1); }, "CmdRepair", 4, 1},
        {[&](auto& m) { m.CmdExtricate({u}, target, 1); }, "CmdExtricate", 4, 1},
        {[&](auto& m) { m.CmdDeployWaterWall({u}, p, 1); }, "CmdDeployWaterWall", 5, 0, sbENTITY_FIREVEHICLE,
         [](sacCoUnit* unit) {
             unit->SetKind(sacUNIT_KIND_WATER_CANON);
             unit->GiveCanonPart();
             // The water wall needs a canon that is already deployed, unlike the deploy order
             // above, which starts from one that is not.
             unit->GetCanonPart()->SetDeployed(true);
         }},
        {[&](auto& m) { m.CmdDemolish({u}, target, 1); }, "CmdDemolish", 4, 1},
        {[&](auto& m) { m.CmdStopWaterTower({u}); }, "CmdStopWaterTower", 3, 0, sbENTITY_FIREVEHICLE,
         [](sacCoUnit* unit) { unit->SetKind(sacUNIT_KIND_WATER_TOWER); }},
        {[&](auto& m) { m.CmdDetoxify({u}, target, 1); }, "CmdDetoxify", 4, 1},
        {[&](auto& m) { m.CmdSenseVictim({u}); }, "CmdSenseVictim", 3, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.command);
        u = MakeUnit(c.type);
        if (c.setup)
            c.setup(static_cast<sacCoUnit*>(Entity(u)->GetComponent(weCOMP_SAC_UNIT)));
        // Emptied after the unit is made, so that the single entry expected next can come only
        // from the order.
        created.clear();
        c.order(manager);
        ASSERT_EQ(created.size(), 1u);
        // A copy, because created is emptied before the replay whose arguments are compared with
        // these.
        const sbArgList alone = created[0].args;
        EXPECT_EQ(created[0].name, c.command);
        // The unit's id comes first and the pair 1, -1 last, which leaves argCount - 3 for the
        // order itself: one for CmdHeal, its target, and none for CmdDrop. The run flag is not
        // among them; it sits on the queued command.
        ASSERT_EQ(alone.GetCount(), c.argCount);
        EXPECT_EQ(std::get<uint32_t>(alone.Get(0)), u) << "the unit's own id first";
        EXPECT_EQ(std::get<int32_t>(alone.Get(c.argCount - 2)), 1) << "given by a player";
        EXPECT_EQ(std::get<int32_t>(alone.Get(c.argCount - 1)), -1);
        ASSERT_EQ(Stack(u)->GetCommands().size(), 1u) << "the stack was cleared first";
        EXPECT_EQ(Stack(u)->GetCommands()[0]->GetRunFlag(), c.runFlag);

        created.clear();
        // Sending must leave created empty; only the replay may make the command. It runs as
        // sender 0, which is the owner MakeUnit gives by default.
        const std::vector<uint8_t> bytes = Sent([&] { c.order(manager); });
        EXPECT_TRUE(created.empty());
        Replay(bytes);
        ASSERT_EQ(created.size(), 1u);
        EXPECT_EQ(created[0].name, c.command);
        ASSERT_EQ(created[0].args.GetCount(), alone.GetCount());
        // Comparing each argument by kind and value shows that nothing is lost or rounded on the
        // way through the bytes.
        for (uint32_t i = 0; i < alone.GetCount(); ++i)
            EXPECT_TRUE(SameArg(created[0].args, alone, i)) << "argument " << i;
    }
}

TEST_F(awdGameCommandsTest, AReplayRunsMessagesInOrderAndSkipsFillers)
{
    const uint32_t a = MakeUnit();
    std::vector<uint8_t> bytes = Sent([&] { manager.CmdHeal({a}, 1, 0); });
    // The codes 0 and 35 are fillers of four bytes with nothing behind them, so the next message
    // starts right after.
    PutU32(bytes, 0);
    PutU32(bytes, 35);
    const std::vector<uint8_t> second = Sent([&] { manager.CmdRescue({a}, 2, 0); });
    bytes.insert(bytes.end(), second.begin(), second.end());
    PutU32(bytes, 35);
    const std::vector<uint8_t> third = Sent([&] { manager.CmdEmbark({a}, 3, 0); });
    bytes.insert(bytes.end(), third.begin(), third.end());

    kxErrorCapture capture;
    Replay(bytes);
    EXPECT_EQ(CreatedNames(), (std::vector<std::string>{"CmdHeal", "CmdRescue", "CmdEmbark"}));
    EXPECT_TRUE(capture.Reports().empty());
}

TEST_F(awdGameCommandsTest, AnUnknownCodeIsReportedAndEndsTheReplay)
{
    const uint32_t a = MakeUnit();
    std::vector<uint8_t> bytes = Sent([&] { manager.CmdHeal({a}, 1, 0); });
    // A message does not state its own length, so after an unknown code the reader cannot tell
    // where the next one starts. The rescue order behind it is well formed and still must not run.
    PutU32(bytes, 36);
    const std::vector<uint8_t> after = Sent([&] { manager.CmdRescue({a}, 2, 0); });
    bytes.insert(bytes.end(), after.begin(), after.end());

    kxErrorCapture capture({kxERR_TRACE});
    Replay(bytes);
    EXPECT_EQ(CreatedNames(), std::vector<std::string>{"CmdHeal"});
    ASSERT_EQ(capture.Reports().size(), 1u);
    EXPECT_EQ(capture.Reports()[0].code, kxERR_TRACE);
    EXPECT_EQ(capture.Reports()[0].text, "awdGameCommandsManager::ExecCommands(): Unknown command: 36");
}

// The host bounds each player's messages in a frame by this count: it must be what a replay runs (or
// tries to: an unreadable message counts, and ends it), not the buffers or their bytes.
TEST_F(awdGameCommandsTest, TheMessageCountIsWhatAReplayReads)
{
    const uint32_t a = MakeUnit();
    const std::vector<uint8_t> heal = Sent([&] { manager.CmdHeal({a}, 1, 0); });
    const std::vector<uint8_t> move = Sent([&] { manager.CmdMoveTo({a}, mmPnt3<float>(1.0f, 2.0f, 3.0f), 1); });
    // Joins messages the way they lie in one received buffer, without anything between them.
    const auto join = [](std::initializer_list<std::vector<uint8_t>> parts) {
        std::vector<uint8_t> all;
        for (const auto& p : parts)
            all.insert(all.end(), p.begin(), p.end());
        return all;
    };
    std::vector<uint8_t> fillers;
    PutU32(fillers, 0);
    PutU32(fillers, 35);
    std::vector<uint8_t> unknown;
    PutU32(unknown, 36);
    std::vector<uint8_t> forty;
    // Forty whole messages in one buffer must count as forty, so the limit cannot be passed by by
    // packing orders together.
    for (int i = 0; i < 40; ++i)
        forty.insert(forty.end(), move.begin(), move.end());
    struct Case
    {
        const char* what;
        std::vector<uint8_t> bytes;
        uint32_t messages;
    } cases[] = {
        {"one order, as this build sends it", heal, 1},
        {"a heartbeat", std::vector<uint8_t>(4, 0), 0},
        {"orders between fillers", join({heal, fillers, move, fillers, heal}), 3},
        {"forty moves in one buffer", forty, 40},
        {"an unknown code ends the count", join({heal, unknown, move}), 2},
        {"a message cut short ends the count", join({heal, std::vector<uint8_t>(move.begin(), move.end() - 3)}), 2},
        {"nothing", {}, 0},
    };
    // With heal, an unknown code and a move, the count is 2: the heal and the code that ends it.
    // The move cut by 3 bytes has 22 of its 25 and counts too, which also gives 2.
    for (const Case& c : cases)
        EXPECT_EQ(manager.CountMessages(c.bytes.data(), static_cast<uint32_t>(c.bytes.size())), c.messages) << c.what;
}

// A message from another machine that ends before its layout does is dropped whole, whatever the cut.
TEST_F(awdGameCommandsTest, AMessageCutShortIsDroppedWhole)
{
    const uint32_t a = MakeUnit();
    const uint32_t ladder = MakeUnit(sbENTITY_FIREVEHICLE); // a ladder truck may deploy its ladder
    auto* truck = static_cast<sacCoUnit*>(Entity(ladder)->GetComponent(weCOMP_SAC_UNIT));
    // The truck must really be able to deploy its ladder. Otherwise the cut messages would create
    // nothing for the wrong reason, and the whole message at the end would fail.
    truck->SetKind(sacUNIT_KIND_LADDER_VEHICLE);
    truck->SetLadder(true, false);
    vpPanelAction::s_RegisterBehaviorButton("BtnHeroic");
    int behaviours = 0;
    // The counter is a local variable reached through the callback's context; TearDown empties the
    // panel's tables after the test.
    vpPanelAction::s_SetBehaviorCallback(
        vpPanelAction::HEROIC, [](const kxVector<uint32_t>&, const char*, void* n) { ++*static_cast<int*>(n); },
        &behaviours);
    const std::vector<std::vector<uint8_t>> messages = {
        Sent([&] { manager.CmdMoveTo({a}, mmPnt3<float>(1, 2, 3), 1); }),
        Sent([&] { manager.CmdGrapplin({a}, 1, 2, 0); }),
        Sent([&] { manager.CmdDeployLadder(ladder, 9, 1, 2, 0); }),
        Sent([&] { manager.SetBehavior({a}, kxString("BtnHeroic"), 0); }),
    };
    for (const auto& whole : messages)
    {
        // The cuts start at 4 so that the code itself is complete, and stop one byte short of the
        // whole. The move for one unit has 25 bytes, so it is replayed with 4 to 24 of them.
        for (size_t cut = 4; cut < whole.size(); ++cut)
        {
            SCOPED_TRACE(testing::Message() << "code " << GetU32(whole, 0) << " cut at " << cut);
            created.clear();
            behaviours = 0;
            kxErrorCapture capture({kxERR_FAILED});
            Replay(std::vector<uint8_t>(whole.begin(), whole.begin() + cut));
            EXPECT_TRUE(created.empty());
            EXPECT_EQ(behaviours, 0);
            // One report for each cut message, however many of its fields are missing.
            EXPECT_EQ(capture.Reports().size(), 1u);
        }
        created.clear();
        Replay(whole);
        // The first three messages create a command and the last calls the behaviour callback, so
        // the sum is 1 for each of them.
        EXPECT_EQ(created.size() + behaviours, 1u) << "the whole message runs";
    }
}

TEST_F(awdGameCommandsTest, CountsAndLengthsBeyondTheBytesOrTheLimitsAreRefused)
{
    const uint32_t a = MakeUnit();
    std::vector<uint8_t> tooMany; // claims more ids than there are bytes
    PutU32(tooMany, 2);
    // Four bytes for each of 0x40000000 ids make 2^32, which wraps to 0 in 32 bits. A size check
    // done in 32-bit arithmetic would let this count through.
    PutU32(tooMany, 0x40000000u);
    PutU32(tooMany, a);
    std::vector<uint8_t> overLimit; // more ids than a unit list may hold, all present
    PutU32(overLimit, 16);
    PutU32(overLimit, awdGameCommandsManager::MAX_UNITS + 1);
    // The loop runs up to and including MAX_UNITS, so it writes the MAX_UNITS + 1 ids that the
    // count claims. The message is complete, and only the limit can refuse it.
    for (uint32_t i = 0; i <= awdGameCommandsManager::MAX_UNITS; ++i)
        PutU32(overLimit, a);
    overLimit.push_back(0);
    std::vector<uint8_t> longName; // a string length past the end
    PutU32(longName, 19);
    PutU32(longName, 0xFFFFFFF0u);
    longName.insert(longName.end(), {'a', 0});
    std::vector<uint8_t> unterminated; // the stored terminator is not a zero
    PutU32(unterminated, 19);
    // The length counts the terminator, so 2 stands for one character and a zero; here the second
    // byte is 'b' instead.
    PutU32(unterminated, 2);
    unterminated.insert(unterminated.end(), {'a', 'b'});
    PutU32(unterminated, 0);
    std::vector<uint8_t> emptyString; // length 0: not even the terminator
    PutU32(emptyString, 19);
    PutU32(emptyString, 0);
    PutU32(emptyString, 0);
    const struct
    {
        const char* what;
        const std::vector<uint8_t>& bytes;
    } cases[] = {{"count past the end", tooMany},
                 {"count over the maximum", overLimit},
                 {"string past the end", longName},
                 {"unterminated string", unterminated},
                 {"empty string form", emptyString}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        created.clear();
        kxErrorCapture capture({kxERR_FAILED});
        Replay(c.bytes);
        EXPECT_TRUE(created.empty());
        EXPECT_EQ(capture.Reports().size(), 1u);
    }
}

TEST_F(awdGameCommandsTest, ALongUnitListIsSplitIntoMessagesThatFitAndKeepTheirOrder)
{
    UnitList many;
    // No entity has these ids. Sending does not need one, and different values let the test see a
    // lost, repeated or moved id.
    for (uint32_t i = 0; i < 700; ++i)
        many.push_back(9000000 + i);
    manager.SetNetworkMode(true);
    manager.CmdMoveTo(many, mmPnt3<float>(1, 2, 3), 1);
    manager.SetNetworkMode(false);
    ASSERT_GE(s_sent.size(), 3u);
    UnitList seen;
    for (const auto& m : s_sent)
    {
        EXPECT_LE(m.size(), awdGameCommandsManager::MAX_MESSAGE_BYTES);
        EXPECT_EQ(GetU32(m, 0), 2u);
        const uint32_t count = GetU32(m, 4);
        EXPECT_LE(count, awdGameCommandsManager::MAX_UNITS);
        // The size follows from the layout: 8 bytes of code and count, 4 for each id, then 12 for
        // the point and 1 for the run byte. Each part is thus a full move message of its own.
        ASSERT_EQ(m.size(), 8 + 4 * count + 13);
        for (uint32_t i = 0; i < count; ++i)
            seen.push_back(GetU32(m, 8 + 4 * i));
    }
    // Read in sending order, the parts give back the 700 ids in their original order.
    EXPECT_EQ(seen, many);
}

TEST_F(awdGameCommandsTest, AWidgetNameTooLongForOneMessageIsNotSent)
{
    kxErrorCapture capture({kxERR_FAILED});
    // A unit list can be divided over several messages but a name cannot, so the press is dropped
    // with one report and no part of it is sent.
    const std::string name(1600, 'x');
    EXPECT_TRUE(Sent([&] { manager.PressStationButton(kxString(name.c_str()), 0); }).empty());
    EXPECT_EQ(capture.Reports().size(), 1u);
}

TEST_F(awdGameCommandsTest, OrdersForAnotherPlayersUnitsAreRefusedButTheScriptHostMayGiveThem)
{
    const uint32_t mine = MakeUnit(sbENTITY_FIREMAN, 1);
    const uint32_t theirs = MakeUnit(sbENTITY_FIREMAN, 2);
    const uint32_t civilian = MakeEntity(sbENTITY_CIVIL)->GetUID();
    // Slot 0 becomes the one allowed to command any unit. The replays as player 1 are judged by
    // ownership, and the last one, as player 0, is not.
    manager.SetScriptHostSlot(0);

    kxErrorCapture capture({kxERR_FAILED});
    Replay(Sent([&] { manager.CmdHeal({mine}, 5, 0); }), 1);
    EXPECT_EQ(created.size(), 1u) << "a player commands its own units";
    const struct
    {
        const char* what;
        std::function<void()> order;
    } refused[] = {
        {"unit of another player", [&] { manager.CmdHeal({mine, theirs}, 5, 0); }},
        {"entity no player owns", [&] { manager.CmdHeal({civilian}, 5, 0); }},
        {"single-unit order", [&] { manager.CmdDeployLadder(theirs, 5, 0, 0, 0); }},
        {"resupply mode", [&] { manager.ToggleResupplyMode(theirs); }},
    };
    for (const auto& r : refused)
    {
        SCOPED_TRACE(r.what);
        created.clear();
        capture.Clear();
        Replay(Sent(r.order), 1);
        // In the first case player 1 does own one of the two units, and still nothing is created:
        // a single foreign id refuses the whole order.
        EXPECT_TRUE(created.empty());
        ASSERT_EQ(capture.Reports().size(), 1u);
        EXPECT_NE(capture.Reports()[0].text.find("refused"), std::string::npos);
    }
    created.clear();
    Replay(Sent([&] { manager.CmdHeal({mine, theirs}, 5, 0); }), 0);
    EXPECT_EQ(created.size(), 2u) << "the machine that runs the scripts commands any unit";
}

// In shared mode (a network game without stations per player) the units and stations belong to the
// host's slot on every peer and every player commands them; with stations per player only the owner.
TEST_F(awdGameCommandsTest, InSharedModeEveryPlayerCommandsEveryUnitAndCallsEveryStation)
{
    const uint32_t hosts = MakeUnit(sbENTITY_FIREMAN, 0);
    // The script host is moved to slot 3, so that sender 1 is not accepted on that ground and the
    // outcome depends on the sharing rule alone.
    manager.SetScriptHostSlot(3);
    std::vector<int32_t> presses;
    auto action = [](int32_t, const void*, int32_t player, void* ctx) {
        static_cast<std::vector<int32_t>*>(ctx)->push_back(player);
    };
    // The station belongs to slot 0, like the unit, so sender 1 owns neither of them.
    vpPanelFirestation::s_RegisterStationButton("BtnShared", 0, action, &presses);
    sbSimuSettings* settings = sbSimuSettings::s_Get();
    const struct
    {
        bool perPlayer;
        bool accepted;
    } cases[] = {{false, true}, {true, false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.perPlayer ? "cooperative" : "shared");
        settings->networkGame = true;
        settings->perPlayerStations = c.perPlayer;
        created.clear();
        presses.clear();
        kxErrorCapture capture({kxERR_FAILED});
        Replay(Sent([&] { manager.CmdHeal({hosts}, 5, 0); }), 1);
        Replay(Sent([&] { manager.PressStationButton(kxString("BtnShared"), 1); }), 1);
        EXPECT_EQ(created.size(), c.accepted ? 1u : 0u);
        EXPECT_EQ(presses.size(), c.accepted ? 1u : 0u);
        // The unit order and the button press are refused separately, which makes two reports.
        EXPECT_EQ(capture.Reports().size(), c.accepted ? 0u : 2u);
    }
    settings->networkGame = false;
    settings->perPlayerStations = false;
}

TEST_F(awdGameCommandsTest, ARefusedMessageDoesNotStopTheMessagesAfterIt)
{
    const uint32_t mine = MakeUnit(sbENTITY_FIREMAN, 1);
    const uint32_t theirs = MakeUnit(sbENTITY_FIREMAN, 2);
    // The refused order comes first in the buffer. It was still read to its end, so the reader
    // stands at the start of the next message, unlike after an unknown code.
    std::vector<uint8_t> bytes = Sent([&] { manager.CmdHeal({theirs}, 5, 0); });
    const std::vector<uint8_t> mineBytes = Sent([&] { manager.CmdRescue({mine}, 5, 0); });
    bytes.insert(bytes.end(), mineBytes.begin(), mineBytes.end());
    kxErrorCapture capture({kxERR_FAILED});
    Replay(bytes, 1);
    EXPECT_EQ(CreatedNames(), std::vector<std::string>{"CmdRescue"});
}

// A peer can send refused orders at will, and every peer reports them: each kind of refusal from a
// sender is said three times within a second, the rest counted and said as one line at the first
// replay after that second, or when the manager goes.
TEST_F(awdGameCommandsTest, RefusalsOfOneKindFromOneSenderAreSaidAFewTimesThenCounted)
{
    const uint32_t theirs = MakeUnit(sbENTITY_FIREMAN, 2);
    s_stillNow = 1000;
    // Replaces the stepping clock, under which each refusal would fall outside the window of the
    // one before.
    manager.GetRefusalReports().SetClock(&StillClock);
    const std::vector<uint8_t> foreign = Sent([&] { manager.CmdHeal({theirs}, 5, 0); });
    std::vector<uint8_t> bytes;
    // Of these fifty refusals three are said and 47 are only counted.
    for (int i = 0; i < 50; ++i)
        bytes.insert(bytes.end(), foreign.begin(), foreign.end());
    PutU32(bytes, 36); // an unknown command ends it: a kind of its own
    kxErrorCapture capture({kxERR_FAILED, kxERR_TRACE});
    Replay(bytes, 1);
    Replay(foreign, 3); // another sender, its own limit
    const std::string refused = "awdGameCommandsManager::ExecCommands(): command 9 from player %d refused: a unit of "
                                "another player";
    // Builds the expected text for a player by filling the number into the pattern above.
    const auto from = [&](int player) {
        char text[160];
        std::snprintf(text, sizeof text, refused.c_str(), player);
        return std::string(text);
    };
    // Player 3 gets a line of its own after player 1 has used up three, because the limit is kept
    // for each sender.
    EXPECT_EQ(capture.Texts(kxERR_FAILED), (std::vector<std::string>{from(1), from(1), from(1), from(3)}));
    EXPECT_EQ(capture.Texts(kxERR_TRACE),
              std::vector<std::string>{"awdGameCommandsManager::ExecCommands(): Unknown command: 36"});
    EXPECT_TRUE(created.empty());

    capture.Clear();
    // The 48th refusal held back: 47 from the buffer of fifty and this one.
    Replay(foreign, 1);
    EXPECT_TRUE(capture.Reports().empty()) << "within the second: counted";
    s_stillNow += kxReportLimiter::FIRST_WINDOW_MS;
    // An empty replay from another sender is enough to bring out the count held for player 1, once
    // the window has passed.
    Replay({}, 0);
    EXPECT_EQ(capture.Texts(kxERR_FAILED),
              std::vector<std::string>{
                  "awdGameCommandsManager::ExecCommands(): 48 more commands from player 1 not said: a unit of "
                  "another player"});
    capture.Clear();
    // A new window has begun, so three of these four are said again and one is held.
    Replay(foreign, 1);
    Replay(foreign, 1);
    Replay(foreign, 1);
    Replay(foreign, 1); // the fourth of the next window, twice as long
    {
        // The second manager has a limit of its own. Of its five refusals it says three and holds
        // two, and the end of this scope destroys it, which brings those two out as one line.
        awdGameCommandsManager other;
        other.GetRefusalReports().SetClock(&StillClock);
        for (int i = 0; i < 5; ++i)
        {
            kxStreamBin stream;
            stream.CopyFrom(foreign.data(), static_cast<uint32_t>(foreign.size()), 0);
            other.ExecCommands(stream, 1);
        }
    }
    // Three lines from the first manager, three from the second and its closing line. The one
    // refusal the first manager still holds is missing, because that manager is alive.
    EXPECT_EQ(capture.Texts(kxERR_FAILED).size(), 3u + 3u + 1u) << "the count held is said when the manager goes";
    EXPECT_EQ(capture.Texts(kxERR_FAILED).back(),
              "awdGameCommandsManager::ExecCommands(): 2 more commands from player 1 not said: a unit of another player");
}

TEST_F(awdGameCommandsTest, StationButtonsAreRefusedUnlessTheSenderOwnsTheStationAndGivesItsOwnNumber)
{
    std::vector<int32_t> presses;
    auto action = [](int32_t act, const void* input, int32_t player, void* ctx) {
        EXPECT_EQ(act, 0);
        EXPECT_EQ(input, nullptr);
        static_cast<std::vector<int32_t>*>(ctx)->push_back(player);
    };
    // The number is the slot that owns the station: the first belongs to player 1, the second to
    // player 2.
    vpPanelFirestation::s_RegisterStationButton("BtnStation1", 1, action, &presses);
    vpPanelFirestation::s_RegisterStationButton("BtnStation2", 2, action, &presses);
    const struct
    {
        const char* name;
        uint32_t player;
        bool accepted;
    } cases[] = {
        {"BtnStation1", 1, true},
        {"btnstation1", 1, true},
        {"BtnStation2", 1, false}, // another player's station
        {"BtnStation1", 2, false}, // another player's number
        {"BtnNothing", 1, false},  // no station button
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        presses.clear();
        kxErrorCapture capture({kxERR_FAILED});
        // The sender is player 1 throughout, and only the name and the number inside the message
        // change. The second row shows that the case of the name does not matter.
        Replay(Sent([&] { manager.PressStationButton(kxString(c.name), c.player); }), 1);
        EXPECT_EQ(presses.size(), c.accepted ? 1u : 0u);
        EXPECT_EQ(capture.Reports().size(), c.accepted ? 0u : 1u);
    }
}

TEST_F(awdGameCommandsTest, BehaviourNamesMirrorPlayersAndAirSupportAreChecked)
{
    const uint32_t mine = MakeUnit(sbENTITY_FIREMAN, 1);
    vpPanelAction::s_RegisterBehaviorButton("BtnDefensive");
    std::vector<int32_t> airCalls;
    // The first function carries out the call, and the second answers whether a slot has an
    // air-support station, which here only slot 1 has. Both are given airCalls as their context.
    manager.SetAirSupport([](const mmPnt3<float>&, void* ctx) { static_cast<std::vector<int32_t>*>(ctx)->push_back(1); },
                          [](int32_t slot, void*) { return slot == 1; }, &airCalls);
    // The local player is neither of the mirrored ones, because mirroring for the local player
    // does nothing and would hide whether the message was accepted.
    sbSimuSettings::s_Get()->localPlayer = 3;
    const struct
    {
        const char* what;
        std::function<void()> order;
        int32_t sender;
        bool accepted;
    } cases[] = {
        {"behaviour button", [&] { manager.SetBehavior({mine}, kxString("BtnDefensive"), 2); }, 1, true},
        {"no behaviour button", [&] { manager.SetBehavior({mine}, kxString("BtnOther"), 2); }, 1, false},
        {"own selection", [&] { manager.MirrorSelection(mine, 1, 0); }, 1, true},
        {"another's selection", [&] { manager.MirrorSelection(mine, 2, 0); }, 1, false},
        {"own air support", [&] { manager.CallAirSupport(mmPnt3<float>(1, 2, 3)); }, 1, true},
        {"no air-support station", [&] { manager.CallAirSupport(mmPnt3<float>(1, 2, 3)); }, 2, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        kxErrorCapture capture({kxERR_FAILED});
        Replay(Sent(c.order), c.sender);
        EXPECT_EQ(capture.Reports().size(), c.accepted ? 0u : 1u);
    }
    // Both calls use the same order, so one entry means that the call from sender 2 did not get
    // through.
    EXPECT_EQ(airCalls.size(), 1u);
    ASSERT_NE(selection.GetPlayerSelection(1), nullptr);
    EXPECT_EQ(selection.GetPlayerSelection(1)->count(mine), 1u);
    EXPECT_TRUE(selection.GetPlayerSelection(2)->empty());
}

TEST_F(awdGameCommandsTest, MirrorSelectionForTheLocalPlayerDoesNothing)
{
    const uint32_t a = MakeUnit(), b = MakeUnit();
    sbSimuSettings::s_Get()->localPlayer = 1;
    // The local player's selection is not changed by a mirror order; only the other players'
    // selections are.
    manager.MirrorSelection(a, 1, 0);
    EXPECT_TRUE(selection.GetPlayerSelection(1)->empty());
    manager.MirrorSelection(a, 2, 0);
    manager.MirrorSelection(b, 2, 0);
    // The last argument chooses the change: 0 adds the unit, 1 takes it out and 2 empties the
    // selection, whatever the unit id. After a and b are added and a is taken out, b remains.
    manager.MirrorSelection(a, 2, 1);
    EXPECT_EQ(*selection.GetPlayerSelection(2), dwCursorSelection::Selection{b});
    manager.MirrorSelection(5000999, 2, 0); // a peer's id that names nothing here
    manager.MirrorSelection(0, 2, 0);
    EXPECT_EQ(*selection.GetPlayerSelection(2), dwCursorSelection::Selection{b});
    manager.MirrorSelection(0, 2, 2);
    EXPECT_TRUE(selection.GetPlayerSelection(2)->empty());
}

TEST_F(awdGameCommandsTest, ToggleSirenSoundsTheVehicleOnly)
{
    const uint32_t fireman = MakeUnit(sbENTITY_FIREMAN);
    const uint32_t truck = MakeUnit(sbENTITY_FIREVEHICLE);
    Add<snwCoVehicle>(Entity(fireman), weCOMP_SNW_VEHICLE); // a siren the fireman must not sound
    manager.ToggleSiren({fireman, truck});
    auto siren = [&](uint32_t uid) {
        return static_cast<snwCoVehicle*>(Entity(uid)->GetComponent(weCOMP_SNW_VEHICLE))->GetSirenCount();
    };
    EXPECT_EQ(siren(truck), 1u);
    EXPECT_EQ(siren(fireman), 0u);
    EXPECT_TRUE(created.empty());
}

TEST_F(awdGameCommandsTest, ToggleSirenPlaysTheSirenTagOfVehiclesWhoseClassHasOne)
{
    // The tag under test stands second, behind another one, so it has to be looked up by name and
    // not taken from the first slot.
    kxVector<sanSAnimDscr> withSiren(2);
    withSiren[0].tag = kxString("WAIT1");
    withSiren[1].tag = kxString("Siren");
    kxVector<sanSAnimDscr> without(1);
    without[0].tag = kxString("WAIT1");
    const uint32_t truck = MakeUnit(sbENTITY_FIREVEHICLE);
    const uint32_t pump = MakeUnit(sbENTITY_FIREVEHICLE);
    const uint32_t bare = MakeUnit(sbENTITY_FIREVEHICLE); // no animation player at all
    const uint32_t fireman = MakeUnit(sbENTITY_FIREMAN);
    Add<sanCoAnimPlayer>(Entity(truck), weCOMP_SAN_ANIM_PLAYER)->SetAnimTags(withSiren);
    Add<sanCoAnimPlayer>(Entity(pump), weCOMP_SAN_ANIM_PLAYER)->SetAnimTags(without);
    Add<sanCoAnimPlayer>(Entity(fireman), weCOMP_SAN_ANIM_PLAYER)->SetAnimTags(withSiren);
    kxErrorCapture capture({kxERR_FAILED});
    manager.ToggleSiren({truck, pump, bare, fireman});
    auto player = [&](uint32_t uid) {
        return static_cast<sanCoAnimPlayer*>(Entity(uid)->GetComponent(weCOMP_SAN_ANIM_PLAYER));
    };
    // A request of 0 means that no animation was asked for, as with the pump and the fireman
    // below.
    ASSERT_NE(player(truck)->GetCurrentRequest(), 0);
    EXPECT_STREQ(player(truck)->GetRequestedAnim().tag.GetText(), "Siren");
    EXPECT_FLOAT_EQ(player(truck)->GetRequestedValue(), 250.0f);
    EXPECT_EQ(player(pump)->GetCurrentRequest(), 0);
    EXPECT_EQ(player(fireman)->GetCurrentRequest(), 0) << "only fire vehicles";
    EXPECT_TRUE(capture.Reports().empty()) << "a vehicle without the tag is not reported";
    auto siren = [&](uint32_t uid) {
        return static_cast<snwCoVehicle*>(Entity(uid)->GetComponent(weCOMP_SNW_VEHICLE))->GetSirenCount();
    };
    EXPECT_EQ(siren(pump), 1u) << "the siren sounds with or without the animation";
    EXPECT_EQ(siren(bare), 1u);
}

TEST_F(awdGameCommandsTest, AttackFireWhoseSearchFailsKeepsTheQueueAndPlaysFeedback)
{
    const uint32_t unit = MakeUnit();
    const uint32_t fireWithoutPosition = MakeEntity(sbENTITY_HOTPOINT)->GetUID();
    manager.CmdMoveTo({unit}, mmPnt3<float>(), 0);
    created.clear();
    // Marks the automatic target so that the test can tell whether an order forgets it: it must
    // stay after the failed order and be 0 after the successful one.
    Waiting(unit)->SetAutoTarget(7, 8);

    // The fire has no simple position, so PlacingWaiting fails with reason 1. The order must
    // settle this before it clears the stack, or the unit would lose the move it was already
    // given.
    manager.CmdAttackFire({unit}, fireWithoutPosition, 1);
    EXPECT_TRUE(created.empty());
    EXPECT_EQ(Stack(unit)->GetCommands().size(), 1u) << "the queued order stays";
    EXPECT_EQ(s_feedback, std::vector<int32_t>{2}) << "reason 1 plays code 2";
    EXPECT_EQ(Waiting(unit)->GetAutoTarget(0), 7u);

    weEntity* fire = MakeEntity(sbENTITY_HOTPOINT);
    auto* pos = Add<sbCoSimplePosition>(fire, weCOMP_SB_SIMPLE_POSITION);
    sbSPosition pose;
    pose.position = mmPnt3<float>(300.0f, 400.0f, 0.0f);
    pos->Move(pose, false);
    manager.CmdAttackFire({unit}, fire->GetUID(), 1);
    ASSERT_EQ(created.size(), 1u);
    EXPECT_EQ(created[0].args.GetCount(), 6u);
    EXPECT_EQ(std::get<double>(created[0].args.Get(2)), 300.0);
    EXPECT_EQ(std::get<double>(created[0].args.Get(3)), 400.0);
    // Still one command: the attack has taken the place of the queued move instead of joining it.
    ASSERT_EQ(Stack(unit)->GetCommands().size(), 1u);
    EXPECT_EQ(Stack(unit)->GetCommands()[0]->GetRunFlag(), 1);
    EXPECT_EQ(Waiting(unit)->GetAutoTarget(0), 0u);
}

TEST_F(awdGameCommandsTest, StopClearsTheQueueAndTheAutomaticTarget)
{
    const uint32_t unit = MakeUnit();
    manager.CmdMoveTo({unit}, mmPnt3<float>(), 0);
    Waiting(unit)->SetAutoTarget(3, 4);
    // The second id names no unit and is passed over without stopping the order for the first.
    manager.CmdStop({unit, 4242});
    EXPECT_TRUE(Stack(unit)->GetCommands().empty());
    EXPECT_EQ(Waiting(unit)->GetAutoTarget(0), 0u);
    EXPECT_EQ(Waiting(unit)->GetAutoTarget(1), 0u);
}

TEST_F(awdGameCommandsTest, MapFocusPingsTheMinimapForSixAndAHalfSeconds)
{
    Replay(Sent([&] { manager.AddMapFocus(mmPnt2<float>(12.0f, -4.0f)); }));
    ASSERT_EQ(s_pings.size(), 1u);
    EXPECT_EQ(s_pings[0].x, 12.0f);
    EXPECT_EQ(s_pings[0].y, -4.0f);
    EXPECT_EQ(s_pings[0].value, 6.5f);
}

namespace
{
// A waiting behaviour that remembers the search modes it was asked for.
class RecordingWaiting : public PlacingWaiting
{
public:
    // A name of its own lets the actor select this behaviour although the placing one, which
    // MakeUnit added, is there as well.
    void Init(wpPropertySet* props, weEntity* entity, const iacTaskCreationContext* link) override
    {
        PlacingWaiting::Init(props, entity, link);
        m_name = "RecordingWaiting";
    }
    bool FindAttackPosition(weEntity* target, mmPnt3<float>& attackPoint, int32_t mode, int32_t a,
                            const spSectorReach::DistanceTable* b, const mmPnt3<float>* forcedPoint,
                            int32_t* reason) override
    {
        // The mode is noted before the search, so a search that fails is recorded too.
        modes.push_back(mode);
        return PlacingWaiting::FindAttackPosition(target, attackPoint, mode, a, b, forcedPoint, reason);
    }
    std::vector<int32_t> modes;
};
} // namespace

TEST_F(awdGameCommandsTest, StopMovesTheWaitingPostOfUnitsThatDoNotKeepIt)
{
    const uint32_t free = MakeUnit(sbENTITY_FIREMAN);
    const uint32_t keeper = MakeUnit(sbENTITY_FIREVEHICLE);
    // This unit gets no simple position below, so Stop has no place to take as its new post.
    const uint32_t noPosition = MakeUnit(sbENTITY_FIREMAN);
    auto unit = [&](uint32_t uid) { return static_cast<sacCoUnit*>(Entity(uid)->GetComponent(weCOMP_SAC_UNIT)); };
    sbSPosition pose;
    pose.position = mmPnt3<float>(120.0f, -40.0f, 8.0f);
    for (uint32_t uid : {free, keeper})
        Add<sbCoSimplePosition>(Entity(uid), weCOMP_SB_SIMPLE_POSITION)->Move(pose, false);
    const mmPnt3<float> post(1.0f, 2.0f, 3.0f);
    // All three start from the same post, so any difference afterwards comes from Stop: only the
    // unit that is free and has a position moves its post to where it stands.
    for (uint32_t uid : {free, keeper, noPosition})
        unit(uid)->SetWaitingPost(post);
    unit(keeper)->SetKeepPost(1);

    Replay(Sent([&] { manager.CmdStop({free, keeper, noPosition}); }));
    EXPECT_EQ(unit(free)->GetWaitingPost().x, 120.0f);
    EXPECT_EQ(unit(free)->GetWaitingPost().y, -40.0f);
    EXPECT_EQ(unit(free)->GetWaitingPost().z, 8.0f);
    EXPECT_EQ(unit(keeper)->GetWaitingPost().x, 1.0f) << "a unit that keeps its post keeps it";
    EXPECT_EQ(unit(noPosition)->GetWaitingPost().x, 1.0f) << "no simulated position: the post stays";
}

TEST_F(awdGameCommandsTest, FireOrdersSearchByFireResistanceAndReleaseTheKeptPost)
{
    weEntity* fire = MakeEntity(sbENTITY_HOTPOINT);
    sbSPosition pose;
    pose.position = mmPnt3<float>(300.0f, 400.0f, 0.0f);
    Add<sbCoSimplePosition>(fire, weCOMP_SB_SIMPLE_POSITION)->Move(pose, false);
    // A resistance above zero searches in mode 0; zero and negative values both search in mode 2.
    const struct
    {
        float resistance;
        int32_t mode;
    } cases[] = {{25.0f, 0}, {0.0f, 2}, {-1.0f, 2}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.resistance);
        const uint32_t uid = MakeUnit();
        auto* unit = static_cast<sacCoUnit*>(Entity(uid)->GetComponent(weCOMP_SAC_UNIT));
        Set(uid)->fireResistance = c.resistance;
        unit->SetKeepPost(1);
        auto* recording = new RecordingWaiting;
        auto* actor = static_cast<iadCoActor*>(Entity(uid)->GetComponent(weCOMP_IAD_ACTOR));
        recording->Init(nullptr, Entity(uid), &context);
        // The actor owns the behaviour from here on. The plain pointer stays usable because the
        // actor lives until TearDown.
        actor->AddBehavior(kxOwner<iadBehavior>(recording));
        actor->SetBehavior("RecordingWaiting");

        manager.CmdAttackFire({uid}, fire->GetUID(), 0);
        // The list holds one mode here, so the order searched once for its unit. The forced
        // watering below adds a second, which is why that check looks at the last entry.
        EXPECT_EQ(recording->modes, std::vector<int32_t>{c.mode});
        EXPECT_EQ(unit->GetKeepPost(), 0);

        // The attack order released the post, so it is set again to see the watering order release
        // it as well.
        unit->SetKeepPost(1);
        manager.CmdForceWatering({uid}, mmPnt3<float>(5.0f, 6.0f, 0.0f), 0);
        EXPECT_EQ(recording->modes.back(), 2) << "forced watering always searches in mode 2";
        EXPECT_EQ(unit->GetKeepPost(), 0);
    }

    const uint32_t failing = MakeUnit();
    auto* unit = static_cast<sacCoUnit*>(Entity(failing)->GetComponent(weCOMP_SAC_UNIT));
    unit->SetKeepPost(1);
    manager.CmdAttackFire({failing}, 0, 0); // no target: the search fails
    EXPECT_EQ(unit->GetKeepPost(), 1) << "a failed order leaves the post kept";
}

TEST_F(awdGameCommandsTest, ToggleResupplyModeFlipsTheUnitsAutomaticResupply)
{
    const uint32_t uid = MakeUnit();
    // A reference into the unit's live capacity set, so each later check sees the current value
    // without a new lookup.
    bool& flag = Set(uid)->automaticResupply;
    Replay(Sent([&] { manager.ToggleResupplyMode(uid); }));
    EXPECT_TRUE(flag);
    manager.ToggleResupplyMode(uid);
    EXPECT_FALSE(flag);
    const uint32_t bare = MakeEntity(sbENTITY_FIREMAN)->GetUID();
    manager.ToggleResupplyMode(bare); // no unit component: ignored
    manager.ToggleResupplyMode(4242); // no such unit: ignored
    EXPECT_EQ(flag, 0);
}

// A unit switched to a behaviour without automatic decisions still takes fire orders: the search and
// the forgotten automatic target are its waiting behaviour's.
TEST_F(awdGameCommandsTest, FireOrdersReachAUnitWhoseCurrentBehaviourIsNotTheWaitingOne)
{
    weEntity* fire = MakeEntity(sbENTITY_HOTPOINT);
    sbSPosition pose;
    pose.position = mmPnt3<float>(300.0f, 400.0f, 0.0f);
    Add<sbCoSimplePosition>(fire, weCOMP_SB_SIMPLE_POSITION)->Move(pose, false);
    const uint32_t uid = MakeUnit();
    auto* actor = static_cast<iadCoActor*>(Entity(uid)->GetComponent(weCOMP_IAD_ACTOR));
    // This is the waiting behaviour the actor was made with, not the PlacingWaiting that MakeUnit
    // added, so the real search runs.
    auto* waiting = static_cast<iadBehaviorWaiting*>(actor->FindBehavior("BehaviorWaiting"));
    waiting->SetAutoTarget(7, 8);
    // From here Waiting(uid) would cast the wrong type of behaviour; the test uses the pointer
    // taken above instead.
    actor->SetBehavior("BehaviorAttack");
    created.clear();
    // The unit's own waiting behaviour searches: here it finds no firing position (the unit stands
    // nowhere), so the order is refused with its feedback and the automatic target stays.
    manager.CmdAttackFire({uid}, fire->GetUID(), 0);
    EXPECT_TRUE(CreatedNames().empty());
    EXPECT_EQ(s_feedback, std::vector<int32_t>{1});
    EXPECT_EQ(waiting->GetAutoTarget(0), 7u);
}
