// Fuzz target: what the network game reads from other machines. The first byte picks the reader (its
// low four bits): 0 to 11 the event of that number, decoded and run on a server game type with two
// players (client-to-server events) or on a player's copy (server-to-client events), and the first
// byte 28 the event of number 12 (s2cClientStalled) alike; 12 a lobby update read by a ghost;
// 13 a frame's batch of commands executed by the lockstep; 14 two dumps (split at the second byte)
// walked and compared block by block; 15 the network manager's block of a level file (second byte
// odd) or of a save game (even), read from the byte after.
#include "CORE/CoreGameLoop/cglSFrameInfo.h"
#include "NETWORK/NetGame/netgCommandStream.h"
#include "NETWORK/NetGame/netgGameType.h"
#include "NETWORK/NetGame/netgGameTypeEvents.h"
#include "NETWORK/NetGame/netgNetworkManager.h"
#include "NETWORK/NetGame/netgSimManager.h"
#include "NETWORK/NetGame/netgSyncDump.h"
#include "PLATFORM/Net/plNetBitStream.h"
#include "PLATFORM/Net/plNetConnection.h"
#include "KXLIB/Core/kxStreamBin.h"
#include "WORLD/WorldBase/wpProperty.h"
#include "WORLD/WorldBase/wpPropertySet.h"

#include "tests/NETWORK/NetGame/netgTestLink.h"
#include "tests/fuzz/fuzzSilence.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace
{
class CountingCommands : public netgCommandStream
{
public:
    void SetNetworkMode(bool) override {}
    void SetSendCallback(SendCallback) override {}
    void ExecCommands(kxStreamIO& stream, int32_t slot) override
    {
        uint8_t byte = 0;
        while (stream.Read(&byte, 1, 1) == 1)
            sum += byte + static_cast<uint32_t>(slot);
    }
    uint32_t CountMessages(const uint8_t*, uint32_t size) const override { return size % 3; }
    uint32_t sum = 0;
};

class NoConnection : public plNetConnection
{
public:
    const char* GetClassName() const override { return "fuzzNoConnection"; }
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool silenced = kxFuzzSilenceReports();
    (void)silenced;
    if (size < 1)
        return 0;
    const uint8_t which = data[0] % 16;
    const uint8_t* bytes = data + 1;
    const size_t count = size - 1;
    // The first twelve events by the low four bits; the later ones by a byte of their own, so that the
    // other selectors (12 and up) keep their inputs.
    if (which < 12 || data[0] == 16 + 12)
    {
        const auto id = which < 12 ? static_cast<netgEventId>(which) : netgEventId::s2cClientStalled;
        plNetBitStream stream(bytes, count);
        netgEvent event;
        if (!netgUnpackEvent(id, stream, event))
            return 0;
        netgTestLink link;
        netgGameType& ann = link.AddClient("Ann");
        link.AddClient("Bob");
        link.Deliver();
        if (netgIsClientToServer(id))
            link.server.OnEvent(event, link.clients[1]->atServer.get());
        else
            ann.OnEvent(event, link.clients[0]->atClient.get());
        link.Deliver();
        return 0;
    }
    if (which == 12)
    {
        auto ghost = std::make_shared<netgGameType>();
        NoConnection connection;
        plNetBitStream stream(bytes, count);
        ghost->UnpackUpdate(connection, stream, count > 0 && (bytes[0] & 1));
        return 0;
    }
    if (which == 13)
    {
        netgTestLink link;
        netgGameType& own = link.AddClient("Ann");
        CountingCommands commands;
        netgSimManager sim;
        sim.Init(&commands);
        sim.SetClientGameType(&own);
        netgEvent batch;
        batch.id = netgEventId::s2cDispatchCommands;
        batch.buffer.assign(bytes, bytes + std::min<size_t>(count, netgMAX_EVENT_BUFFER));
        batch.frame = 0;
        own.OnEvent(batch, link.clients[0]->atClient.get());
        sim.ExecuteFrame(0);
        sim.Shutdown();
        return 0;
    }
    if (which == 15)
    {
        static netgNetworkManager* manager = [] {
            wpProperty::s_InitStatic();
            wpPropertySet::s_InitStatic();
            return new netgNetworkManager; // kept for the process: the property statics outlive it
        }();
        if (count < 1)
            return 0;
        kxStreamBin in;
        in.CopyFrom(bytes + 1, static_cast<uint32_t>(count - 1), 0);
        in.SetDirection(kxSTREAM_READ);
        if (bytes[0] & 1)
            (void)manager->LevelSerialize(0, in, 18);
        else
            (void)manager->Serialize(in, 18);
        return 0;
    }
    const size_t split = count > 0 ? std::min<size_t>(bytes[0], count - 1) : 0;
    const uint8_t* a = count > 0 ? bytes + 1 : bytes;
    const uint32_t sizeA = static_cast<uint32_t>(split);
    const uint32_t sizeB = static_cast<uint32_t>(count > 0 ? count - 1 - split : 0);
    netgDumpWalker walker(a, sizeA);
    netgDumpBlock block;
    while (walker.Next(block))
    {
    }
    netgCompareDumps(a, sizeA, a + sizeA, sizeB);
    return 0;
}
