/*
 * Turns player orders into messages and received messages back into orders. An order method builds
 * a Message; while IsSending() is true it goes to Send, which writes it to m_stream and hands that
 * to the m_send callback, otherwise the order acts on the units at once. ExecCommands reads a
 * received stream, asks MaySend about each complete message and lets Execute call the same order
 * methods. IsSending() has to be false during that replay, or a received order would go out again
 * instead of acting. One layout table serves both writing and reading, so the two directions stay
 * in step.
 */
#include "APPLI/AppliWorld/awdGameCommandsManager.h"

#include "DISPLAY/DisplayWorld/dwCursorSelection.h"
#include "IA/IACommand/iacCoCommandStack.h"
#include "IA/IACommand/iacCommand.h"
#include "IA/IACommand/iacFireRules.h"
#include "IA/IADecision/iadBehaviorWaiting.h"
#include "IA/IADecision/iadCoActor.h"
#include "KXLIB/Core/kxError.h"
#include "SIMU/SimuActor/sacCoCapacity.h"
#include "SIMU/SimuActor/sacCoUnit.h"
#include "SIMU/SimuActor/sacUnitCapacitiesSet.h"
#include "SIMU/SimuAnim/sanCoAnimPlayer.h"
#include "SIMU/SimuBase/sbArgList.h"
#include "SIMU/SimuBase/sbCoSimplePosition.h"
#include "SIMU/SimuBase/sbCommand.h"
#include "SIMU/SimuBase/sbCommandRights.h"
#include "SIMU/SimuBase/sbHooks.h"
#include "SIMU/SimuBase/sbSimuSettings.h"
#include "SOUND/SoundWorld/snwCoVehicle.h"
#include "VIEW/ViewPanel/vpPanelAction.h"
#include "VIEW/ViewPanel/vpPanelFirestation.h"
#include "WORLD/WorldBase/wbUIDController.h"
#include "WORLD/WorldEntity/weComponentType.h"
#include "WORLD/WorldEntity/weEntity.h"
#include "WORLD/WorldEntity/weEntityType.h"

#include <algorithm>
#include <vector>

namespace
{
// The uid group FindUnit searches; units, fires and other order targets are all looked up here.
constexpr int32_t LEVEL_UID_GROUP = 2;

// Fields of a message body, in stream order.
enum EField : uint8_t
{
    // Ends the field loop in SerializeBody. It is zero, so slots that a layout leaves out count as
    // the end too.
    F_END = 0,
    F_TARGET, // u32 target id (MirrorSelection: the entity)
    F_UNIT,   // u32 unit id
    F_POINT3, // 3 x f32
    F_POINT2, // 2 x f32
    F_CELL,   // 2 x i32 column, row
    F_PASS2,  // 2 x u32 passed through
    F_RUN,    // u8
    F_NAME,   // string
    F_PLAYER, // u32
    F_KIND,   // u32 (MirrorSelection: the operation)
};

// One message body: list tells whether a unit list comes first, then the fields follow in stream
// order up to F_END. The ladder order fills all five slots. As an example, CmdMoveTo for two units
// takes 4 bytes of code, 4 of count, 8 of uids, 12 of point and 1 of run, 29 in all.
struct Layout
{
    bool list;
    EField fields[5];
};

// Layout of each order code 1..34 (index 0 unused).
constexpr Layout s_layouts[35] = {
    {false, {F_END}},                                // 0 filler
    {true, {F_END}},                                 // 1 CmdStop
    {true, {F_POINT3, F_RUN, F_END}},                // 2 CmdMoveTo
    {true, {F_TARGET, F_RUN, F_END}},                // 3 CmdUse
    {true, {F_TARGET, F_RUN, F_END}},                // 4 CmdBreak
    {true, {F_TARGET, F_RUN, F_END}},                // 5 CmdAttackFire
    {true, {F_TARGET, F_RUN, F_END}},                // 6 CmdResupply
    {true, {F_TARGET, F_RUN, F_END}},                // 7 CmdResupplyVehicle
    {true, {F_POINT3, F_RUN, F_END}},                // 8 CmdForceWatering
    {true, {F_TARGET, F_RUN, F_END}},                // 9 CmdHeal
    {true, {F_TARGET, F_RUN, F_END}},                // 10 CmdRescue
    {true, {F_TARGET, F_RUN, F_END}},                // 11 CmdLadder
    {true, {F_CELL, F_RUN, F_END}},                  // 12 CmdGrapplin
    {false, {F_UNIT, F_TARGET, F_PASS2, F_RUN, F_END}}, // 13 CmdDeployLadder
    {true, {F_TARGET, F_RUN, F_END}},                // 14 CmdStaticLadder
    {true, {F_TARGET, F_RUN, F_END}},                // 15 CmdMoveToAmbulance
    {true, {F_RUN, F_END}},                          // 16 CmdDrop
    {true, {F_TARGET, F_RUN, F_END}},                // 17 CmdEmbark
    {true, {F_TARGET, F_RUN, F_END}},                // 18 CmdDebark
    {false, {F_NAME, F_PLAYER, F_END}},              // 19 PressStationButton
    {true, {F_TARGET, F_RUN, F_END}},                // 20 CmdTeleport
    {true, {F_END}},                                 // 21 ToggleSiren
    {true, {F_END}},                                 // 22 CmdDeployCanon
    {true, {F_TARGET, F_RUN, F_END}},                // 23 CmdRepair
    {true, {F_TARGET, F_RUN, F_END}},                // 24 CmdExtricate
    {true, {F_POINT3, F_RUN, F_END}},                // 25 CmdDeployWaterWall
    {true, {F_NAME, F_KIND, F_END}},                 // 26 SetBehavior
    {true, {F_TARGET, F_RUN, F_END}},                // 27 CmdDemolish
    {true, {F_END}},                                 // 28 CmdStopWaterTower
    {true, {F_TARGET, F_RUN, F_END}},                // 29 CmdDetoxify
    {true, {F_END}},                                 // 30 CmdSenseVictim
    {false, {F_UNIT, F_END}},                        // 31 ToggleResupplyMode
    {false, {F_TARGET, F_PLAYER, F_KIND, F_END}},    // 32 MirrorSelection
    {false, {F_POINT3, F_END}},                      // 33 CallAirSupport
    {false, {F_POINT2, F_END}},                      // 34 AddMapFocus
};

// A received string: u32 length with the terminator (1 .. MAX_NAME_BYTES, and no more than the bytes
// left), then the bytes, the last one a zero. False, with the string untouched, otherwise.
bool ReadBoundedString(kxStreamIO& stream, kxString& out)
{
    uint32_t length = 0;
    if (!stream.Move(length))
        return false;
    // The terminator counts in the length, so an empty name travels as length 1 and a length of 0
    // is malformed. The upper limit is also the size of the buffer below, so the check has to come
    // before the read.
    if (length == 0 || length > awdGameCommandsManager::MAX_NAME_BYTES || length > stream.GetRemaining())
        return false;
    char buffer[awdGameCommandsManager::MAX_NAME_BYTES];
    // Without a zero in the last byte, the assignment below would read past the bytes received. A
    // zero earlier in the name simply ends it there.
    if (stream.Read(buffer, 1, length) != length || buffer[length - 1] != 0)
        return false;
    out = buffer;
    return true;
}

// Player orders end their creation arguments with 1 (given by a player) and -1.
void EndOfPlayerOrder(sbArgList& args)
{
    args.Add(int32_t(1)).Add(int32_t(-1));
}

// The argument builders share one signature so that PushOnUnits can take any of them. The unit's
// uid is already in the list when they run, and they append behind it: CmdHeal on target 40 by
// unit 7 becomes 7, 40, 1, -1.
void ArgsNone(sbArgList& args, const awdGameCommandsManager::Message&)
{
    EndOfPlayerOrder(args);
}
void ArgsTarget(sbArgList& args, const awdGameCommandsManager::Message& m)
{
    args.Add(m.target);
    EndOfPlayerOrder(args);
}
void ArgsTarget0(sbArgList& args, const awdGameCommandsManager::Message& m)
{
    args.Add(m.target).Add(int32_t(0));
    EndOfPlayerOrder(args);
}
void ArgsTarget00(sbArgList& args, const awdGameCommandsManager::Message& m)
{
    args.Add(m.target).Add(int32_t(0)).Add(int32_t(0));
    EndOfPlayerOrder(args);
}
void ArgsTarget000(sbArgList& args, const awdGameCommandsManager::Message& m)
{
    args.Add(m.target).Add(int32_t(0)).Add(int32_t(0)).Add(int32_t(0));
    EndOfPlayerOrder(args);
}
void ArgsMoveTo(sbArgList& args, const awdGameCommandsManager::Message& m)
{
    // The point goes in as three separate doubles, whereas ArgsWaterWall adds it as a single
    // value; the two forms are not interchangeable.
    args.Add(double(m.point.x)).Add(double(m.point.y)).Add(double(m.point.z));
    EndOfPlayerOrder(args);
}
void ArgsGrapplin(sbArgList& args, const awdGameCommandsManager::Message& m)
{
    args.Add(m.cell[0]).Add(m.cell[1]).Add(int32_t(0)).Add(int32_t(0));
    EndOfPlayerOrder(args);
}
void ArgsDeployLadder(sbArgList& args, const awdGameCommandsManager::Message& m)
{
    args.Add(m.target).Add(m.pass[0]).Add(m.pass[1]);
    EndOfPlayerOrder(args);
}
void ArgsDeployCanon(sbArgList& args, const awdGameCommandsManager::Message&)
{
    args.Add(int32_t(2));
    EndOfPlayerOrder(args);
}
void ArgsWaterWall(sbArgList& args, const awdGameCommandsManager::Message& m)
{
    // The run byte is an argument of this command. CmdDeployWaterWall therefore pushes with hasRun
    // false, and no run flag is set on the command.
    args.Add(m.point).Add(int32_t(m.run));
    EndOfPlayerOrder(args);
}

iadCoActor* ActorOf(weEntity* entity)
{
    // A null entity and a missing component both give null, so callers test one pointer. The
    // static_cast relies on the component id belonging to that class.
    return entity ? static_cast<iadCoActor*>(entity->GetComponent(weCOMP_IAD_ACTOR)) : nullptr;
}

// The unit's waiting behaviour, also while another behaviour is current: the current one when it is a
// waiting behaviour, else the one of that name.
iadBehaviorWaiting* WaitingOf(iadCoActor* actor)
{
    // dynamic_cast gives null both for no current behaviour and for one of another class, and
    // either case falls through to the lookup by name. The final result can still be null, so
    // callers have to check it.
    if (auto* current = dynamic_cast<iadBehaviorWaiting*>(actor->GetBehavior()))
        return current;
    return dynamic_cast<iadBehaviorWaiting*>(actor->FindBehavior("BehaviorWaiting"));
}

// The waiting behaviour's automatic fire target is forgotten, so that the unit is not sent back to a
// target of its own choice.
void ClearAutoTarget(iadCoActor* actor)
{
    if (iadBehaviorWaiting* waiting = WaitingOf(actor))
        waiting->ClearAutoTarget();
}

// The passengers a vehicle still has to let out: its queued debarks that have not run yet (0 names
// every passenger). A player's order clears them with the rest of the queue; they are queued again
// behind the order (ReQueueDebarks), so that a crew ordered about on the way still gets out where
// the vehicle stops.
std::vector<uint32_t> PendingDebarks(const iacCoCommandStack* stack)
{
    // The uids are copied out because the caller clears the queue next. This has to be called
    // before that clear, or there is nothing left to collect.
    std::vector<uint32_t> passengers;
    if (!stack)
        return passengers;
    for (const iacCommandOwner& command : stack->GetCommands())
        if (command && !command->IsRunning() && !command->IsFinished() &&
            command->GetName().EqualsNoCase("CmdDebark"))
            if (const auto* debark = dynamic_cast<const iacCommand*>(command.get()))
                passengers.push_back(debark->GetTargetUID());
    return passengers;
}

void ReQueueDebarks(iadCoActor* actor, uint32_t uid, const std::vector<uint32_t>& passengers)
{
    // The order in which they were queued is kept. These commands end in 0 and -1 where a player's
    // order ends in 1 and -1, so they are not marked as given by a player.
    for (uint32_t passenger : passengers)
        actor->PushCommand("CmdDebark", sbArgList().Add(uid).Add(passenger).Add(int32_t(0)).Add(int32_t(-1)));
}

// The refusals a received stream can earn, with their channel: MaySend's reasons, then the replay's own.
struct Refusal
{
    int32_t channel;
    const char* why;
};
// The rows have to stay in the order of the REFUSAL_ indices below, which are used directly as
// subscripts. A new reason needs both a row and an index.
constexpr Refusal s_refusals[] = {
    {kxERR_FAILED, "a unit of another player"},
    {kxERR_FAILED, "no station button of that name"},
    {kxERR_FAILED, "a station of another player"},
    {kxERR_FAILED, "another player's number"},
    {kxERR_FAILED, "no behaviour button of that name"},
    {kxERR_FAILED, "no air-support station of that player"},
    {kxERR_TRACE, "unknown command"},
    {kxERR_FAILED, "cut short or out of bounds"},
};
// Indices into s_refusals.
constexpr uint32_t REFUSAL_OTHER_UNIT = 0;
constexpr uint32_t REFUSAL_NO_STATION = 1;
constexpr uint32_t REFUSAL_OTHER_STATION = 2;
constexpr uint32_t REFUSAL_OTHER_NUMBER = 3;
constexpr uint32_t REFUSAL_NO_BEHAVIOUR = 4;
constexpr uint32_t REFUSAL_NO_AIR_SUPPORT = 5;
constexpr uint32_t REFUSAL_UNKNOWN = 6;
constexpr uint32_t REFUSAL_CUT_SHORT = 7;
constexpr uint32_t REFUSAL_KINDS = sizeof(s_refusals) / sizeof(s_refusals[0]);
// One past the last row, 8 with the present table, so it can never equal a real reason and moves
// along when a row is added.
constexpr uint32_t REFUSAL_NONE = REFUSAL_KINDS;

// The count of refusals of a kind from a sender that were not said.
void SayHeld(uint64_t key, uint32_t count)
{
    // This key holds no kind or player to take apart, so only the total is said.
    if (key == kxReportLimiter::OTHER_KEY)
    {
        kxERROR(kxERR_FAILED, "awdGameCommandsManager::ExecCommands(): %u more refused commands not said", count);
        return;
    }
    // Takes apart the key built in ReportRefusal: the kind is in the high 32 bits and the sender
    // in the low 32. Kind 2 from player 3 is 0x200000003.
    const uint32_t kind = static_cast<uint32_t>(key >> 32);
    // A kind outside the table falls back to row 0, which keeps the subscript in bounds.
    const Refusal& r = s_refusals[kind < REFUSAL_KINDS ? kind : 0];
    // The first cast keeps the low 32 bits and the second gives the sign back, so a sender of -1
    // is printed as -1.
    kxERROR(r.channel, "awdGameCommandsManager::ExecCommands(): %u more commands from player %d not said: %s", count,
            static_cast<int32_t>(static_cast<uint32_t>(key)), r.why);
}

// Voice feedback of a failed attack-position search.
int32_t FeedbackForReason(int32_t reason)
{
    return iacFireRules::s_FeedbackForSearch(reason);
}
} // namespace

awdGameCommandsManager::awdGameCommandsManager()
    : m_networkMode(false), m_send(nullptr), m_scriptHost(0), m_selection(nullptr), m_airCall(nullptr),
      m_airOwner(nullptr), m_airContext(nullptr)
{
    // The room is reserved here, then the size goes back to zero so that the stream starts empty.
    // Send rewinds and reuses this one stream for its messages.
    m_stream.Allocate(STREAM_ROOM);
    m_stream.SetSize(0);
    m_stream.SetDirection(kxSTREAM_WRITE);
}

awdGameCommandsManager::~awdGameCommandsManager()
{
    // Passing true asks for all the counts still held, since no later ExecCommands call will say
    // them.
    SayHeldRefusals(true);
}

void awdGameCommandsManager::SetAirSupport(AirSupportCall call, AirSupportOwner owner, void* context)
{
    // The context is handed back unchanged to both callbacks. Without an owner callback MaySend
    // refuses every air-support message; without a call callback CallAirSupport does nothing when
    // it is applied.
    m_airCall = call;
    m_airOwner = owner;
    m_airContext = context;
}

// ---------------------------------------------------------------------------------------------------
// Stream form

bool awdGameCommandsManager::SerializeUnitList(UnitList& list, kxStreamIO& stream)
{
    uint32_t count = static_cast<uint32_t>(list.size());
    if (!stream.Move(count))
        return false;
    // An empty list is just its count of 0, so no uids are written and data() of an empty list is
    // not used.
    if (stream.GetDirection() == kxSTREAM_WRITE)
        return count == 0 || stream.Write(list.data(), sizeof(uint32_t), count) == count;
    list.clear();
    // Bounded before anything is allocated: by the limit and by the bytes that remain.
    const uint32_t remaining = stream.GetRemaining();
    // With 10 bytes left, 10 / 4 gives 2, so a count of 3 is refused. Dividing the bytes left,
    // rather than multiplying the count, cannot overflow. A remainder of 0xFFFFFFFF sets no bound
    // here; MAX_UNITS still applies, and the read below catches a stream that ends early.
    if (count > MAX_UNITS || (remaining != 0xFFFFFFFFu && count > remaining / sizeof(uint32_t)))
        return false;
    list.resize(count, 0);
    if (stream.Read(list.data(), sizeof(uint32_t), count) != count)
    {
        // A short read must not leave a list padded with zeros for the caller.
        list.clear();
        return false;
    }
    return true;
}

// Writes or reads the body depending on the stream's direction. The code is used directly as a
// subscript into s_layouts, so it has to be 0 to 34 on entry; ExecCommands and CountMessages test
// it first, and the order methods set it from constants.
bool awdGameCommandsManager::SerializeBody(Message& m, kxStreamIO& stream)
{
    const Layout& layout = s_layouts[m.code];
    const bool reading = stream.GetDirection() == kxSTREAM_READ;
    if (layout.list && !SerializeUnitList(m.units, stream))
        return false;
    for (EField f : layout.fields)
    {
        bool ok = true;
        switch (f)
        {
        case F_END:
            return true;
        case F_TARGET:
            ok = stream.Move(m.target);
            break;
        case F_UNIT:
            ok = stream.Move(m.unit);
            break;
        case F_POINT3:
            ok = stream.Move(m.point.x) && stream.Move(m.point.y) && stream.Move(m.point.z);
            break;
        case F_POINT2:
            ok = stream.Move(m.point2.x) && stream.Move(m.point2.y);
            break;
        case F_CELL:
            ok = stream.Move(m.cell[0]) && stream.Move(m.cell[1]);
            break;
        case F_PASS2:
            ok = stream.Move(m.pass[0]) && stream.Move(m.pass[1]);
            break;
        case F_RUN:
            ok = stream.Move(m.run);
            break;
        case F_NAME:
            // Names take two paths because a length that comes from the stream has to be bounded
            // before its bytes are read.
            ok = reading ? ReadBoundedString(stream, m.name) : m.name.Write(stream);
            break;
        case F_PLAYER:
            ok = stream.Move(m.player);
            break;
        case F_KIND:
            ok = stream.Move(m.kind);
            break;
        }
        if (!ok)
            return false;
    }
    return true;
}

// Writes an order and passes it to m_send, in several messages when the unit list is long. m_send
// is called without a test, so it has to be set whenever IsSending() is true.
void awdGameCommandsManager::Send(const Message& message)
{
    Message m = message; // the writer moves through non-const fields
    const uint32_t code = m.code;
    UnitList all;
    // The units are set aside so that the first pass writes an empty list and measures only what
    // every part has to repeat.
    all.swap(m.units);

    // Bytes of the message without units: what every part carries.
    m_stream.SetDirection(kxSTREAM_WRITE);
    m_stream.Seek(0, 0);
    uint32_t word = code;
    if (!m_stream.Move(word) || !SerializeBody(m, m_stream))
        return;
    // For CmdMoveTo this is 21: 4 for the code, 4 for the count of 0, 12 for the point and 1 for
    // run.
    const uint32_t fixed = m_stream.GetPosition();
    if (fixed > MAX_MESSAGE_BYTES)
    {
        kxERROR(kxERR_FAILED, "awdGameCommandsManager: order %u of %u bytes is too long to send", code, fixed);
        return;
    }
    if (!s_layouts[code].list)
    {
        m_send(&m_stream);
        return;
    }
    // A long unit list goes over several messages, each within the size the network sends and the
    // unit count every reader accepts.
    const uint32_t perMessage = std::min<uint32_t>(MAX_UNITS, (MAX_MESSAGE_BYTES - fixed) / sizeof(uint32_t));
    size_t first = 0;
    // The body runs at least once, so an order with an empty list still goes out as one message.
    // At 19 units per message, 45 units leave as parts of 19, 19 and 7.
    do
    {
        const size_t n = std::min<size_t>(perMessage, all.size() - first);
        m.units.assign(all.begin() + first, all.begin() + first + n);
        m_stream.Seek(0, 0);
        word = code;
        if (!m_stream.Move(word) || !SerializeBody(m, m_stream))
            return; // the memory stream could not grow: no part-written message goes out
        // Every part uses the same stream and the next pass writes over it, so the callback has to
        // take the bytes before it returns.
        m_send(&m_stream);
        first += n;
    } while (first < all.size());
}

// ---------------------------------------------------------------------------------------------------
// Replay

bool awdGameCommandsManager::OwnsUnit(uint32_t uid, int32_t sender) const
{
    weEntity* entity = FindUnit(uid);
    if (!entity)
        return true; // names nothing: the order skips it on every peer
    const auto* unit = static_cast<const sacCoUnit*>(entity->GetComponent(weCOMP_SAC_UNIT));
    // An entity that exists but has no unit component is refused, as there is no owner to compare
    // with the sender.
    return unit && sbMayCommand(unit->GetOwner(), sender);
}

bool awdGameCommandsManager::MaySend(const Message& m, int32_t sender) const
{
    // Holds one reason only, and a later check can replace an earlier one: SetBehavior with
    // another player's unit and an unknown button is reported as the unknown button. Either way
    // the message is refused.
    uint32_t why = REFUSAL_NONE;
    const bool scriptHost = sender == m_scriptHost; // the mission scripts' orders travel from there
    // The script host is excused from the unit ownership checks only; the checks in the switch
    // below apply to it as well.
    if (!scriptHost)
    {
        for (uint32_t uid : m.units)
            if (!OwnsUnit(uid, sender))
            {
                why = REFUSAL_OTHER_UNIT;
                break;
            }
        // These two orders carry their unit in its own field and not in the list, so the loop
        // above does not see it. Unit 0 is let through because it names nothing, and both orders
        // do nothing with it.
        if ((m.code == awdCMD_DEPLOY_LADDER || m.code == awdCMD_TOGGLE_RESUPPLY_MODE) && m.unit != 0 &&
            !OwnsUnit(m.unit, sender))
            why = REFUSAL_OTHER_UNIT;
    }
    int32_t owner = -1;
    switch (m.code)
    {
    case awdCMD_PRESS_STATION_BUTTON:
        // The lookup fills owner, so the ownership test has to follow a successful find. The
        // number in the message has to match the sender too, because PressStationButton passes it
        // on as the player who pressed.
        if (!vpPanelFirestation::s_FindStationButton(m.name.GetText(), &owner))
            why = REFUSAL_NO_STATION;
        else if (!sbMayCommand(owner, sender))
            why = REFUSAL_OTHER_STATION;
        else if (static_cast<int32_t>(m.player) != sender)
            why = REFUSAL_OTHER_NUMBER;
        break;
    case awdCMD_SET_BEHAVIOR:
        if (!vpPanelAction::s_IsBehaviorButton(m.name.GetText()))
            why = REFUSAL_NO_BEHAVIOUR;
        break;
    case awdCMD_MIRROR_SELECTION:
        // Keeps a sender from showing a selection under another player's number.
        if (static_cast<int32_t>(m.player) != sender)
            why = REFUSAL_OTHER_NUMBER;
        break;
    case awdCMD_CALL_AIR_SUPPORT:
        if (!m_airOwner || !m_airOwner(sender, m_airContext))
            why = REFUSAL_NO_AIR_SUPPORT;
        break;
    default:
        break;
    }
    if (why != REFUSAL_NONE)
    {
        ReportRefusal(why, m.code, sender);
        return false;
    }
    return true;
}

void awdGameCommandsManager::ReportRefusal(uint32_t kind, uint32_t code, int32_t sender) const
{
    // The sender is cast to unsigned first; a negative one would otherwise be sign-extended over
    // the kind. Kind 1 from sender -1 is 0x1FFFFFFFF.
    const uint64_t key = uint64_t(kind) << 32 | static_cast<uint32_t>(sender);
    uint32_t held = 0;
    const bool say = m_refusalReports.Allow(key, held);
    // The count held back earlier is said before the test of say, so it comes out even when the
    // present refusal is itself held back.
    if (held > 0)
        SayHeld(key, held);
    if (!say)
        return;
    // The two kinds with their own text come from ExecCommands, where no complete message exists
    // yet. The default takes the reasons from MaySend and uses the kind as a subscript into
    // s_refusals.
    switch (kind)
    {
    case REFUSAL_UNKNOWN:
        kxERROR(kxERR_TRACE, "awdGameCommandsManager::ExecCommands(): Unknown command: %d", static_cast<int32_t>(code));
        break;
    case REFUSAL_CUT_SHORT:
        kxERROR(kxERR_FAILED,
                "awdGameCommandsManager::ExecCommands(): command %u is cut short or out of bounds; the rest of "
                "the stream is ignored",
                code);
        break;
    default:
        kxERROR(kxERR_FAILED, "awdGameCommandsManager::ExecCommands(): command %u from player %d refused: %s", code,
                sender, s_refusals[kind].why);
        break;
    }
}

// Runs with false at the start of each ExecCommands call and with true from the destructor; the
// flag goes unchanged to both limiters.
void awdGameCommandsManager::SayHeldRefusals(bool all) const
{
    for (const kxReportLimiter::Held& held : m_refusalReports.TakeHeld(all))
        SayHeld(held.key, held.count);
    // An accepted order can cause a report on every peer too: an attack on a target that is not there.
    iadBehaviorWaiting::s_SayHeldReports(all);
}

// Replays everything one sender put in the stream, in stream order. Messages are read, checked and
// executed one at a time, so an order has already acted when the next one is checked.
void awdGameCommandsManager::ExecCommands(kxStreamIO& stream, int32_t senderSlot)
{
    SayHeldRefusals(false);
    stream.SetDirection(kxSTREAM_READ);
    while (stream.GetRemaining() != 0)
    {
        uint32_t code = awdCMD_FILLER_35;
        if (stream.Read(&code, sizeof(code), 1) != 1)
            break; // fewer than four bytes left: no message can follow
        // A filler is a bare code word without a body, so the next four bytes are already the next
        // code.
        if (code == awdCMD_FILLER || code == awdCMD_FILLER_35)
            continue;
        // This bound keeps the subscript into s_layouts valid. It comes after the filler test, so
        // that a filler code above the last order is skipped and not reported as unknown.
        if (code > awdCMD_ADD_MAP_FOCUS)
        {
            // Without a layout there is no way to tell where the next message begins, so the rest
            // is dropped. Orders executed earlier from the same stream stay in force.
            ReportRefusal(REFUSAL_UNKNOWN, code, senderSlot);
            return;
        }
        Message m;
        m.code = code;
        if (!SerializeBody(m, stream))
        {
            // Its length is unknown, so nothing after it can be found either.
            ReportRefusal(REFUSAL_CUT_SHORT, code, senderSlot);
            return;
        }
        // A refused message has still been read to its end, so the loop goes on with the one
        // behind it.
        if (MaySend(m, senderSlot))
            Execute(m);
    }
}

// Walks the bytes by the same rules as ExecCommands, but checks no rights and executes nothing.
uint32_t awdGameCommandsManager::CountMessages(const uint8_t* bytes, uint32_t size) const
{
    kxStreamBin stream;
    // The cast is there only because Attach takes a non-const pointer; the stream is set to read
    // and nothing is written to the bytes.
    if (size == 0 || !stream.Attach(const_cast<uint8_t*>(bytes), size, size))
        return 0;
    stream.SetDirection(kxSTREAM_READ);
    uint32_t count = 0;
    while (stream.GetRemaining() != 0)
    {
        uint32_t code = awdCMD_FILLER_35;
        if (stream.Read(&code, sizeof(code), 1) != 1)
            break;
        if (code == awdCMD_FILLER || code == awdCMD_FILLER_35)
            continue;
        // Counted before the body is read, so a message that ends the walk is included: two whole
        // orders followed by one cut short give 3.
        ++count;
        Message m;
        m.code = code;
        if (code > awdCMD_ADD_MAP_FOCUS || !SerializeBody(m, stream))
            break;
    }
    return count;
}

void awdGameCommandsManager::Execute(const Message& m)
{
    // Each case passes only the fields that its layout reads; the rest of the message was not
    // filled from the stream. The unit lists are passed by value, so m keeps its own.
    switch (m.code)
    {
    case awdCMD_STOP: CmdStop(m.units); break;
    case awdCMD_MOVE_TO: CmdMoveTo(m.units, m.point, m.run); break;
    case awdCMD_USE: CmdUse(m.units, m.target, m.run); break;
    case awdCMD_BREAK: CmdBreak(m.units, m.target, m.run); break;
    case awdCMD_ATTACK_FIRE: CmdAttackFire(m.units, m.target, m.run); break;
    case awdCMD_RESUPPLY: CmdResupply(m.units, m.target, m.run); break;
    case awdCMD_RESUPPLY_VEHICLE: CmdResupplyVehicle(m.units, m.target, m.run); break;
    case awdCMD_FORCE_WATERING: CmdForceWatering(m.units, m.point, m.run); break;
    case awdCMD_HEAL: CmdHeal(m.units, m.target, m.run); break;
    case awdCMD_RESCUE: CmdRescue(m.units, m.target, m.run); break;
    case awdCMD_LADDER: CmdLadder(m.units, m.target, m.run); break;
    case awdCMD_GRAPPLIN: CmdGrapplin(m.units, m.cell[0], m.cell[1], m.run); break;
    case awdCMD_DEPLOY_LADDER: CmdDeployLadder(m.unit, m.target, m.pass[0], m.pass[1], m.run); break;
    case awdCMD_STATIC_LADDER: CmdStaticLadder(m.units, m.target, m.run); break;
    case awdCMD_MOVE_TO_AMBULANCE: CmdMoveToAmbulance(m.units, m.target, m.run); break;
    case awdCMD_DROP: CmdDrop(m.units, m.run); break;
    case awdCMD_EMBARK: CmdEmbark(m.units, m.target, m.run); break;
    case awdCMD_DEBARK: CmdDebark(m.units, m.target, m.run); break;
    case awdCMD_PRESS_STATION_BUTTON: PressStationButton(m.name, m.player); break;
    case awdCMD_TELEPORT: CmdTeleport(m.units, m.target, m.run); break;
    case awdCMD_TOGGLE_SIREN: ToggleSiren(m.units); break;
    case awdCMD_DEPLOY_CANON: CmdDeployCanon(m.units); break;
    case awdCMD_REPAIR: CmdRepair(m.units, m.target, m.run); break;
    case awdCMD_EXTRICATE: CmdExtricate(m.units, m.target, m.run); break;
    case awdCMD_DEPLOY_WATER_WALL: CmdDeployWaterWall(m.units, m.point, m.run); break;
    case awdCMD_SET_BEHAVIOR: SetBehavior(m.units, m.name, m.kind); break;
    case awdCMD_DEMOLISH: CmdDemolish(m.units, m.target, m.run); break;
    case awdCMD_STOP_WATER_TOWER: CmdStopWaterTower(m.units); break;
    case awdCMD_DETOXIFY: CmdDetoxify(m.units, m.target, m.run); break;
    case awdCMD_SENSE_VICTIM: CmdSenseVictim(m.units); break;
    case awdCMD_TOGGLE_RESUPPLY_MODE: ToggleResupplyMode(m.unit); break;
    case awdCMD_MIRROR_SELECTION: MirrorSelection(m.target, m.player, m.kind); break;
    case awdCMD_CALL_AIR_SUPPORT: CallAirSupport(m.point); break;
    case awdCMD_ADD_MAP_FOCUS: AddMapFocus(m.point2); break;
    default: break;
    }
}

// ---------------------------------------------------------------------------------------------------
// Alone path

weEntity* awdGameCommandsManager::FindUnit(uint32_t uid)
{
    // Uid 0, an unknown uid and an object that is not an entity all give null, so callers handle
    // the three cases with one test.
    wbUIDController* uids = wbUIDController::s_Get();
    if (!uids || uid == 0)
        return nullptr;
    return dynamic_cast<weEntity*>(uids->FindObject(LEVEL_UID_GROUP, uid));
}

// The common way to apply an order: drop what the unit was doing, push the new command, then put
// back the debarks that were waiting. more appends the order's own arguments behind the uid, and
// hasRun tells whether message.run is set on the command.
void awdGameCommandsManager::PushOnUnits(const UnitList& units, const char* name,
                                         void (*more)(sbArgList&, const Message&), const Message& message,
                                         bool hasRun)
{
    for (uint32_t uid : units)
    {
        // A unit without an actor is skipped, and the others still get the order.
        iadCoActor* actor = ActorOf(FindUnit(uid));
        if (!actor)
            continue;
        ClearAutoTarget(actor);
        // Taken before ClearCommands empties the queue. If vehicle 7 still had to let out
        // passenger 12 and gets CmdMoveTo, its queue becomes CmdMoveTo, then CmdDebark with 7, 12,
        // 0, -1.
        std::vector<uint32_t> debarks = PendingDebarks(actor->GetCommandStack());
        if (kxString(name).EqualsNoCase("CmdDebark"))
            debarks.clear(); // the order lets them out itself
        actor->ClearCommands();
        sbArgList args;
        args.Add(uid);
        more(args, message);
        sbCommand* command = actor->PushCommand(name, args); // null: refused (nothing to free)
        if (command && hasRun)
            command->SetRunFlag(message.run);
        // Done even when the push was refused, so that passengers waiting to get out are not
        // forgotten.
        ReQueueDebarks(actor, uid, debarks);
    }
}

namespace
{
// The order as a message: what the network path writes and the alone path reads.
awdGameCommandsManager::Message MakeTarget(uint32_t code, awdGameCommandsManager::UnitList& units, uint32_t target,
                                           uint8_t run)
{
    // The list is swapped into the message and not copied, which leaves the caller's units empty.
    // Order methods have to use m.units after this call. Orders without a target pass 0.
    awdGameCommandsManager::Message m;
    m.code = code;
    m.units.swap(units);
    m.target = target;
    m.run = run;
    return m;
}
} // namespace

// Defines a whole order method from its message code, command name and argument builder. The
// code's layout in s_layouts has to be a unit list, a target and the run byte, because those are
// the only fields set here; an order with more to carry needs a method of its own.
#define AWD_TARGET_ORDER(Method, Code, Name, Args)                                                            \
    void awdGameCommandsManager::Method(UnitList units, uint32_t target, uint8_t run)                         \
    {                                                                                                          \
        Message m = MakeTarget(Code, units, target, run);                                                      \
        if (IsSending())                                                                                       \
            Send(m);                                                                                           \
        else                                                                                                   \
            PushOnUnits(m.units, Name, Args, m, true);                                                         \
    }

// The builder decides how many zeros follow the target, and the count has to suit the command.
// CmdBreak on target 40 by unit 7 is pushed with 7, 40, 0, 0, 0, 1, -1, while CmdUse has a single
// zero.
AWD_TARGET_ORDER(CmdUse, awdCMD_USE, "CmdUse", ArgsTarget0)
AWD_TARGET_ORDER(CmdBreak, awdCMD_BREAK, "CmdBreak", ArgsTarget000)
AWD_TARGET_ORDER(CmdResupply, awdCMD_RESUPPLY, "CmdResupply", ArgsTarget)
AWD_TARGET_ORDER(CmdResupplyVehicle, awdCMD_RESUPPLY_VEHICLE, "CmdResupplyVehicle", ArgsTarget)
AWD_TARGET_ORDER(CmdHeal, awdCMD_HEAL, "CmdHeal", ArgsTarget)
AWD_TARGET_ORDER(CmdRescue, awdCMD_RESCUE, "CmdRescue", ArgsTarget)
AWD_TARGET_ORDER(CmdLadder, awdCMD_LADDER, "CmdLadder", ArgsTarget00)
AWD_TARGET_ORDER(CmdStaticLadder, awdCMD_STATIC_LADDER, "CmdStaticLadder", ArgsTarget00)
AWD_TARGET_ORDER(CmdMoveToAmbulance, awdCMD_MOVE_TO_AMBULANCE, "CmdMoveToAmbulance", ArgsTarget)
AWD_TARGET_ORDER(CmdEmbark, awdCMD_EMBARK, "CmdEmbark", ArgsTarget)
AWD_TARGET_ORDER(CmdDebark, awdCMD_DEBARK, "CmdDebark", ArgsTarget)
AWD_TARGET_ORDER(CmdTeleport, awdCMD_TELEPORT, "CmdTeleport", ArgsTarget0)
AWD_TARGET_ORDER(CmdRepair, awdCMD_REPAIR, "CmdRepair", ArgsTarget)
AWD_TARGET_ORDER(CmdExtricate, awdCMD_EXTRICATE, "CmdExtricate", ArgsTarget)
AWD_TARGET_ORDER(CmdDemolish, awdCMD_DEMOLISH, "CmdDemolish", ArgsTarget)
AWD_TARGET_ORDER(CmdDetoxify, awdCMD_DETOXIFY, "CmdDetoxify", ArgsTarget)

#undef AWD_TARGET_ORDER

void awdGameCommandsManager::CmdStop(UnitList units)
{
    Message m = MakeTarget(awdCMD_STOP, units, 0, 0);
    if (IsSending())
        return Send(m);
    // Stopping pushes no command. It clears the stack component directly, so it also works on an
    // entity that has a stack but no actor.
    for (uint32_t uid : m.units)
    {
        weEntity* entity = FindUnit(uid);
        if (!entity)
            continue;
        if (auto* stack = static_cast<iacCoCommandStack*>(entity->GetComponent(weCOMP_IAC_COMMAND_STACK)))
        {
            // Passengers due to get out are kept across a stop: they are noted before the clear
            // and queued again after it, if there is an actor to queue them.
            const std::vector<uint32_t> debarks = PendingDebarks(stack);
            stack->Clear();
            if (iadCoActor* actor = ActorOf(entity))
                ReQueueDebarks(actor, uid, debarks);
        }
        // Other entity types are finished once their queue is empty; the waiting post and the
        // automatic target are handled for firemen and fire vehicles only.
        if (entity->GetType() != sbENTITY_FIREMAN && entity->GetType() != sbENTITY_FIREVEHICLE)
            continue;
        // A unit that does not keep its post takes the place where it stopped as its new post.
        auto* unit = static_cast<sacCoUnit*>(entity->GetComponent(weCOMP_SAC_UNIT));
        if (unit && !unit->GetKeepPost())
        {
            // The position may sit under either of two component ids. The simple one is tried only
            // when the first is missing, and without both the post stays as it was.
            auto* position = static_cast<sbCoSimplePosition*>(entity->GetComponent(weCOMP_SB_ENTITY_POSITION));
            if (!position)
                position = static_cast<sbCoSimplePosition*>(entity->GetComponent(weCOMP_SB_SIMPLE_POSITION));
            if (position)
            {
                sbSPosition pose;
                position->GetPosition(pose);
                unit->SetWaitingPost(pose.position);
            }
        }
        if (iadCoActor* actor = ActorOf(entity))
            ClearAutoTarget(actor);
    }
}

void awdGameCommandsManager::CmdMoveTo(UnitList units, const mmPnt3<float>& point, uint8_t run)
{
    Message m = MakeTarget(awdCMD_MOVE_TO, units, 0, run);
    m.point = point;
    if (IsSending())
        return Send(m);
    PushOnUnits(m.units, "CmdMoveTo", ArgsMoveTo, m, true);
}

// Does not go through PushOnUnits, because every unit searches for its own attack position and the
// arguments differ from unit to unit.
void awdGameCommandsManager::CmdAttackFire(UnitList units, uint32_t target, uint8_t run)
{
    Message m = MakeTarget(awdCMD_ATTACK_FIRE, units, target, run);
    if (IsSending())
        return Send(m);
    weEntity* fire = FindUnit(target);
    for (uint32_t uid : m.units)
    {
        weEntity* entity = FindUnit(uid);
        iadCoActor* actor = ActorOf(entity);
        // A non-null actor implies a non-null entity, so the entity can be used here without a
        // test of its own.
        auto* unit = actor ? static_cast<sacCoUnit*>(entity->GetComponent(weCOMP_SAC_UNIT)) : nullptr;
        if (!unit)
            continue;
        iadBehaviorWaiting* waiting = WaitingOf(actor);
        if (!waiting)
            continue;
        mmPnt3<float> attack;
        int32_t reason = 0;
        // A unit without fire-resistance points left searches in mode 2.
        const auto* capacity = static_cast<const sacCoCapacity*>(entity->GetComponent(weCOMP_SAC_CAPACITY));
        const sacUnitCapacitiesSet* set = capacity ? capacity->GetUnitSet() : nullptr;
        // A missing capacity component or capacity set also ends in mode 2, the same as having no
        // points left.
        const int32_t mode = set && set->fireResistance > 0.0f ? 0 : 2;
        // The search comes before anything is cleared, so a unit that finds no place keeps its
        // earlier orders and only gives feedback. The loop then goes on with the next unit.
        if (!waiting->FindAttackPosition(fire, attack, mode, 1, 0, nullptr, &reason))
        {
            sbHookUnitFeedback(FeedbackForReason(reason));
            continue;
        }
        const std::vector<uint32_t> debarks = PendingDebarks(actor->GetCommandStack());
        actor->ClearCommands();
        // With this flag cleared, a later CmdStop makes the place where the unit stops its new
        // post.
        unit->SetKeepPost(0);
        // Only x and y of the attack position are passed, followed by the 1 and -1 that end a
        // player's order.
        sbArgList args = sbArgList::Make(uid, target, double(attack.x), double(attack.y), int32_t(1), int32_t(-1));
        if (sbCommand* command = actor->PushCommand("CmdAttackFire", args))
            command->SetRunFlag(run);
        ReQueueDebarks(actor, uid, debarks);
        // Reached only after a successful search; a unit that failed above keeps its automatic
        // target.
        waiting->ClearAutoTarget();
    }
}

// Works like CmdAttackFire, but aims at a point on the ground instead of a fire entity.
void awdGameCommandsManager::CmdForceWatering(UnitList units, const mmPnt3<float>& point, uint8_t run)
{
    Message m = MakeTarget(awdCMD_FORCE_WATERING, units, 0, run);
    m.point = point;
    if (IsSending())
        return Send(m);
    for (uint32_t uid : m.units)
    {
        weEntity* entity = FindUnit(uid);
        iadCoActor* actor = ActorOf(entity);
        if (!actor)
            continue;
        iadBehaviorWaiting* waiting = WaitingOf(actor);
        if (!waiting)
            continue;
        mmPnt3<float> attack;
        // No fire is given; the point takes its place. The mode is 2 whatever the unit's fire
        // resistance, and no reason is asked for, which is why the feedback below is a fixed
        // number.
        if (!waiting->FindAttackPosition(nullptr, attack, 2, 1, 0, &point, nullptr))
        {
            sbHookUnitFeedback(4);
            continue;
        }
        const std::vector<uint32_t> debarks = PendingDebarks(actor->GetCommandStack());
        actor->ClearCommands();
        // The unit component is optional here, unlike in CmdAttackFire: without it the order is
        // still pushed and only the flag is left alone.
        if (auto* unit = static_cast<sacCoUnit*>(entity->GetComponent(weCOMP_SAC_UNIT)))
            unit->SetKeepPost(0);
        // Eight arguments: the uid, the three coordinates of the watered point, x and y of the
        // attack position, then 1 and -1.
        sbArgList args = sbArgList::Make(uid, double(point.x), double(point.y), double(point.z), double(attack.x),
                                         double(attack.y), int32_t(1), int32_t(-1));
        if (sbCommand* command = actor->PushCommand("CmdForceWatering", args))
            command->SetRunFlag(run);
        ReQueueDebarks(actor, uid, debarks);
    }
}

void awdGameCommandsManager::CmdGrapplin(UnitList units, int32_t column, int32_t row, uint8_t run)
{
    Message m = MakeTarget(awdCMD_GRAPPLIN, units, 0, run);
    m.cell[0] = column;
    m.cell[1] = row;
    if (IsSending())
        return Send(m);
    PushOnUnits(m.units, "CmdGrapplin", ArgsGrapplin, m, true);
}

void awdGameCommandsManager::CmdDeployLadder(uint32_t unit, uint32_t target, uint32_t pass0, uint32_t pass1,
                                             uint8_t run)
{
    // Tested before IsSending(), so an order without a unit is not sent either.
    if (unit == 0)
        return;
    Message m;
    m.code = awdCMD_DEPLOY_LADDER;
    m.unit = unit;
    m.target = target;
    m.pass[0] = pass0;
    m.pass[1] = pass1;
    m.run = run;
    if (IsSending())
        return Send(m);
    // PushOnUnits works on a list, so the single unit is wrapped in one. The target and the two
    // passed values still come from m.
    UnitList one;
    one.push_back(unit);
    PushOnUnits(one, "CmdDeployLadder", ArgsDeployLadder, m, true);
}

void awdGameCommandsManager::CmdDrop(UnitList units, uint8_t run)
{
    Message m = MakeTarget(awdCMD_DROP, units, 0, run);
    if (IsSending())
        return Send(m);
    PushOnUnits(m.units, "CmdDrop", ArgsNone, m, true);
}

void awdGameCommandsManager::PressStationButton(const kxString& widgetName, uint32_t player)
{
    Message m;
    m.code = awdCMD_PRESS_STATION_BUTTON;
    m.name = widgetName;
    m.player = player;
    if (IsSending())
        return Send(m);
    // The player is passed on explicitly because in a replay the button may have been pressed by
    // someone other than the local player.
    vpPanelFirestation::s_OnStationButton(widgetName.GetText(), 0, nullptr, static_cast<int32_t>(player));
}

void awdGameCommandsManager::ToggleSiren(UnitList units)
{
    Message m = MakeTarget(awdCMD_TOGGLE_SIREN, units, 0, 0);
    if (IsSending())
        return Send(m);
    for (uint32_t uid : m.units)
    {
        weEntity* entity = FindUnit(uid);
        // A mixed selection is allowed: anything that is not a fire vehicle is passed over.
        if (!entity || entity->GetType() != sbENTITY_FIREVEHICLE)
            continue;
        if (auto* sound = static_cast<snwCoVehicle*>(entity->GetComponent(weCOMP_SNW_VEHICLE)))
            sound->PlaySiren();
        // The siren's animation, for vehicles whose class has one.
        auto* player = static_cast<sanCoAnimPlayer*>(entity->GetComponent(weCOMP_SAN_ANIM_PLAYER));
        // Only receives the result of the lookup; what matters is whether the tag exists. Sound
        // and animation are independent, so a vehicle may have just one of them.
        sanSAnimDscr siren;
        if (player && player->FindAnimTag("SIREN", siren))
            player->PlayTag("SIREN", 250.0f);
    }
}

void awdGameCommandsManager::CmdDeployCanon(UnitList units)
{
    Message m = MakeTarget(awdCMD_DEPLOY_CANON, units, 0, 0);
    if (IsSending())
        return Send(m);
    // hasRun is false because this order's layout has no run byte; message.run is only the 0 given
    // to MakeTarget.
    PushOnUnits(m.units, "CmdDeployCanon", ArgsDeployCanon, m, false);
}

void awdGameCommandsManager::CmdDeployWaterWall(UnitList units, const mmPnt3<float>& point, uint8_t run)
{
    Message m = MakeTarget(awdCMD_DEPLOY_WATER_WALL, units, 0, run);
    m.point = point;
    if (IsSending())
        return Send(m);
    PushOnUnits(m.units, "CmdDeployWaterWall", ArgsWaterWall, m, false);
}

void awdGameCommandsManager::SetBehavior(UnitList units, const kxString& widgetName, uint32_t kind)
{
    Message m = MakeTarget(awdCMD_SET_BEHAVIOR, units, 0, 0);
    m.name = widgetName;
    m.kind = kind;
    if (IsSending())
        return Send(m);
    // The whole list goes over in one call, and no command queue is cleared here.
    vpPanelAction::s_ApplyBehavior(m.units, widgetName.GetText(), static_cast<int32_t>(kind));
}

void awdGameCommandsManager::CmdStopWaterTower(UnitList units)
{
    Message m = MakeTarget(awdCMD_STOP_WATER_TOWER, units, 0, 0);
    if (IsSending())
        return Send(m);
    PushOnUnits(m.units, "CmdStopWaterTower", ArgsNone, m, false);
}

void awdGameCommandsManager::CmdSenseVictim(UnitList units)
{
    Message m = MakeTarget(awdCMD_SENSE_VICTIM, units, 0, 0);
    if (IsSending())
        return Send(m);
    PushOnUnits(m.units, "CmdSenseVictim", ArgsNone, m, false);
}

void awdGameCommandsManager::ToggleResupplyMode(uint32_t unit)
{
    Message m;
    m.code = awdCMD_TOGGLE_RESUPPLY_MODE;
    m.unit = unit;
    if (IsSending())
        return Send(m);
    weEntity* entity = FindUnit(unit);
    auto* capacity = entity ? static_cast<sacCoCapacity*>(entity->GetComponent(weCOMP_SAC_CAPACITY)) : nullptr;
    sacUnitCapacitiesSet* set = capacity ? capacity->GetUnitSet() : nullptr;
    if (!set)
        return;
    // The message says only "toggle", not which state to take. Peers therefore agree only if they
    // start from the same value and each applies the message exactly once.
    set->automaticResupply = !set->automaticResupply;
}

void awdGameCommandsManager::MirrorSelection(uint32_t entity, uint32_t player, uint32_t operation)
{
    Message m;
    m.code = awdCMD_MIRROR_SELECTION;
    m.target = entity;
    m.player = player;
    m.kind = operation;
    if (IsSending())
        return Send(m);
    const sbSimuSettings* settings = sbSimuSettings::s_Get();
    // Without settings the local player counts as 0, so a message for player 0 is then ignored as
    // our own.
    const int32_t local = settings ? settings->localPlayer : 0;
    if (static_cast<int32_t>(player) == local || !m_selection)
        return; // the local player's own selection already shows it
    m_selection->ApplyPlayerSelection(entity, static_cast<int32_t>(player), static_cast<int32_t>(operation));
}

void awdGameCommandsManager::CallAirSupport(const mmPnt3<float>& point)
{
    Message m;
    m.code = awdCMD_CALL_AIR_SUPPORT;
    m.point = point;
    if (IsSending())
        return Send(m);
    // The message carries no player number. In a replay the right to call is settled beforehand,
    // when MaySend asks the owner callback about the sender.
    if (m_airCall)
        m_airCall(point, m_airContext);
}

void awdGameCommandsManager::AddMapFocus(const mmPnt2<float>& point)
{
    Message m;
    m.code = awdCMD_ADD_MAP_FOCUS;
    m.point2 = point;
    if (IsSending())
        return Send(m);
    // Only x and y travel in the message, so the height is filled in as 0. The duration is not
    // sent either; it comes from the constant on the machine that shows the focus.
    sbHookMinimapPingOrder(mmPnt3<float>(point.x, point.y, 0.0f), MAP_FOCUS_SECONDS);
}
