/*
 * Turns game type events into network events and back. The table s_classes gives each netgEventId
 * its class name and argument list, and packing and unpacking both walk that list, so the two ends
 * agree on the wire layout. Posting copies the event into the netgRpcEvent instance for its id; on
 * arrival Unpack fills a fresh event and Process hands it to the game type's OnEvent. Registration
 * must have run before events can be created by name.
 */
#include "NETWORK/NetGame/netgGameTypeEvents.h"

#include "KXLIB/Core/kxError.h"
#include "NETWORK/NetGame/netgConnection.h"
#include "NETWORK/NetGame/netgGameType.h"
#include "PLATFORM/Net/plNetConnection.h"
#include "PLATFORM/Net/plNetEvent.h"

#include <memory>
#include <vector>

namespace
{
// END is zero, so argument slots left out of a table row also read as END.
enum Arg : uint8_t
{
    END,
    BUFFER,
    BUFFER2,
    FLAG,
    FLAG2,
    VALUE, // U32
    FRAME, // S32
};

// A row with fewer than four arguments stops at END; a row that uses all four, such as
// s2cAddClient, has no END and stops with the array.
struct EventClass
{
    const char* name;
    Arg args[4];
};

// Argument lists in the order the events declare them.
const EventClass s_classes[] = {
    {"RPCEV_netgGameType_s2cAddClient", {BUFFER, FLAG, VALUE, FLAG2}},
    {"RPCEV_netgGameType_s2cRemoveClient", {BUFFER, END}},
    {"RPCEV_netgGameType_s2cClientReadyToStartGame", {BUFFER, FLAG, END}},
    {"RPCEV_netgGameType_s2cClientResetStatus", {BUFFER, END}},
    {"RPCEV_netgGameType_s2cClientReadyToStartSim", {BUFFER, FLAG, END}},
    {"RPCEV_netgGameType_c2sSendChat", {BUFFER, END}},
    {"RPCEV_netgGameType_s2cDisplayChatMessage", {BUFFER, BUFFER2, END}},
    {"RPCEV_netgGameType_c2sSendEndSim", {FLAG, END}},
    {"RPCEV_netgGameType_s2cSendEndSim", {FLAG, END}},
    {"RPCEV_netgGameType_c2sSendCommand", {BUFFER, FRAME, BUFFER2, END}},
    {"RPCEV_netgGameType_s2cDispatchCommands", {BUFFER, FRAME, END}},
    {"RPCEV_netgGameType_c2sSendSimuInfos", {BUFFER, VALUE, FRAME, END}},
    {"RPCEV_netgGameType_s2cClientStalled", {BUFFER, VALUE, END}},
};
// Rows are indexed by netgEventId. This check catches a missing or extra row but not two swapped
// ones, so a new event needs its row at the same position as its id.
static_assert(sizeof(s_classes) / sizeof(s_classes[0]) == static_cast<size_t>(netgEventId::Count));

// Reads through a std::vector because the stream fills that type. The output is replaced even on
// failure; netgUnpackEvent ignores the result and checks the stream's validity at the end instead.
bool ReadBuffer(plNetBitStream& stream, kxVector<uint8_t>& out)
{
    std::vector<uint8_t> bytes;
    const bool ok = stream.ReadByteBuffer(bytes, netgMAX_EVENT_BUFFER);
    out.assign(bytes.begin(), bytes.end());
    return ok;
}

// One class per event id, so that each has its own registered name while all share the same
// storage and code.
template <netgEventId Id>
class netgRpcEvent : public plNetEvent
{
public:
    netgRpcEvent() { m_event.id = Id; }
    explicit netgRpcEvent(const netgEvent& event) : m_event(event) {}
    const char* GetClassName() const override { return s_classes[static_cast<size_t>(Id)].name; }
    void Pack(plNetBitStream& stream) const override { netgPackEvent(m_event, stream); }
    // The result is dropped here; a failed read remains visible in the stream's error state.
    void Unpack(plNetBitStream& stream) override { netgUnpackEvent(Id, stream, m_event); }
    void Process(plNetConnection& connection) override
    {
        // Both casts give null for an object of another type, and the event is then dropped with a
        // trace instead of reaching OnEvent.
        auto* source = dynamic_cast<netgConnection*>(&connection);
        netgGameType* gameType = netgIsClientToServer(Id)
                                     ? dynamic_cast<netgGameType*>(connection.GetScopeObject())
                                     : dynamic_cast<netgGameType*>(connection.GetFirstGhost());
        if (!source || !gameType)
        {
            kxERROR(kxERR_TRACE, "netgGameType: %s without a game type on its connection dropped", GetClassName());
            return;
        }
        gameType->OnEvent(m_event, source);
    }

private:
    netgEvent m_event;
};

// Expands to one registration per table row. The index is a compile-time constant inside each
// lambda, which is what lets the factory name a different netgRpcEvent type for each row.
template <size_t... I>
void RegisterAll(std::index_sequence<I...>)
{
    (plNetRegisterEvent(s_classes[I].name,
                        netgIsClientToServer(static_cast<netgEventId>(I)) ? plNetDirection::ClientToServer
                                                                          : plNetDirection::ServerToClient,
                        plNetGuarantee::GuaranteedOrdered,
                        []() -> std::unique_ptr<plNetEvent> {
                            return std::make_unique<netgRpcEvent<static_cast<netgEventId>(I)>>();
                        }),
     ...);
}

// Turns the run-time id into a compile-time template argument by comparing it with every index; at
// most one matches and creates the event.
template <size_t... I>
std::shared_ptr<const plNetEvent> Make(const netgEvent& event, std::index_sequence<I...>)
{
    // Stays null when the id is outside the table, which netgPostGameEvent reports as false.
    std::shared_ptr<const plNetEvent> made;
    ((static_cast<size_t>(event.id) == I ? (made = std::make_shared<netgRpcEvent<static_cast<netgEventId>(I)>>(event), 0)
                                         : 0),
     ...);
    return made;
}
} // namespace

void netgRegisterGameTypeClasses()
{
    // The initialiser of a local static runs once, so repeated calls register nothing twice.
    static const bool registered = [] {
        RegisterAll(std::make_index_sequence<static_cast<size_t>(netgEventId::Count)>());
        plNetRegisterObjectClass("netgGameType", []() -> std::shared_ptr<plNetObject> {
            return std::make_shared<netgGameType>();
        });
        return true;
    }();
    (void)registered;
}

void netgPackEvent(const netgEvent& event, plNetBitStream& stream)
{
    // The id is checked before it indexes the table; an id out of range marks the stream as failed
    // and writes nothing.
    const size_t index = static_cast<size_t>(event.id);
    if (index >= static_cast<size_t>(netgEventId::Count))
    {
        stream.SetError();
        return;
    }
    for (Arg arg : s_classes[index].args)
    {
        switch (arg)
        {
        case END: return;
        case BUFFER: stream.WriteByteBuffer(event.buffer.data(), event.buffer.size()); break;
        case BUFFER2: stream.WriteByteBuffer(event.buffer2.data(), event.buffer2.size()); break;
        case FLAG: stream.WriteFlag(event.flag); break;
        case FLAG2: stream.WriteFlag(event.flag2); break;
        case VALUE: stream.WriteBits(event.value, 32); break;
        // The sign survives the trip: a frame of -1 is written as 0xFFFFFFFF and cast back to -1
        // by netgUnpackEvent.
        case FRAME: stream.WriteBits(static_cast<uint32_t>(event.frame), 32); break;
        }
    }
}

bool netgUnpackEvent(netgEventId id, plNetBitStream& stream, netgEvent& event)
{
    const size_t index = static_cast<size_t>(id);
    // Clears what the event held before, so arguments that this id does not carry keep their
    // defaults.
    event = netgEvent();
    event.id = id;
    if (index >= static_cast<size_t>(netgEventId::Count))
    {
        stream.SetError();
        return false;
    }
    for (Arg arg : s_classes[index].args)
    {
        switch (arg)
        {
        case END: return stream.IsValid();
        case BUFFER: ReadBuffer(stream, event.buffer); break;
        case BUFFER2: ReadBuffer(stream, event.buffer2); break;
        case FLAG: event.flag = stream.ReadFlag(); break;
        case FLAG2: event.flag2 = stream.ReadFlag(); break;
        case VALUE: event.value = stream.ReadBits(32); break;
        case FRAME: event.frame = static_cast<int32_t>(stream.ReadBits(32)); break;
        }
    }
    return stream.IsValid();
}

bool netgPostGameEvent(plNetConnection& connection, const netgEvent& event)
{
    // Checked before the event is made, since netgUnpackEvent reads with the same limit; a buffer
    // of exactly netgMAX_EVENT_BUFFER bytes still passes.
    if (event.buffer.size() > netgMAX_EVENT_BUFFER || event.buffer2.size() > netgMAX_EVENT_BUFFER)
    {
        kxERROR(kxERR_FAILED, "netgGameType: an event argument of more than %u bytes cannot be sent",
                netgMAX_EVENT_BUFFER);
        return false;
    }
    std::shared_ptr<const plNetEvent> made = Make(event, std::make_index_sequence<static_cast<size_t>(netgEventId::Count)>());
    return made && connection.PostEvent(made);
}
