#pragma once
// The game type: the one object of a session that the server shares with every client. The server's
// game type holds the players' records with their connections, gathers the players' command buffers
// per simulation frame and hands each frame's batch to every client (DispatchCommands), and compares
// the desynchronisation dumps of each frame. A client's copy keeps the records as the server lists
// them and the dispatched batches until its simulation manager executes them.
//
// Everything a connection delivers goes through OnEvent with its source: the server takes only
// client-to-server events from the connections of its records, a client copy only server-to-client
// events from its server connection. Every argument is bounded before use. Main thread only.
#include "KXLIB/Core/kxStringBasic.h"
#include "KXLIB/Core/kxVector.h"
#include "NETWORK/NetGame/netgEvents.h"

#include <cstdint>

class netgConnection;

struct netgClientRecord
{
    kxWString name;                         // compared without regard to case
    netgConnection* connection = nullptr;   // server: the player's connection; null on clients
    uint32_t ping = 0;                      // milliseconds, 0..999
    bool readyToStartGame = false;
    bool readyToStartSim = false;
    uint32_t randomSeed = 0;                // the server's simulation seed when the record was made
    int32_t lastFrame = -1;                 // server: frame of the last command buffer received
};

class netgGameType
{
public:
    static constexpr int32_t MAX_CLIENTS = 4;
    // A dispatch buffer is a sequence of entries, each a u16 length and a u16 sender slot (little
    // endian) followed by that many command bytes; an empty dispatch is one empty entry (a u32 0).
    static constexpr uint32_t DISPATCH_ENTRY_HEADER = 4;
    static constexpr uint32_t MAX_DISPATCH_BYTES = netgMAX_EVENT_BUFFER;
    static constexpr uint32_t MAX_PENDING_PER_PLAYER = 32; // command buffers waiting for dispatch
    static constexpr int32_t MAX_FRAMES_AHEAD = 8;         // past the frame being dispatched
    static constexpr int32_t MAX_DUMP_LAG = 64;            // frames of dumps kept behind the newest
    static constexpr uint32_t MAX_DISPATCHED = 256;        // client: batches waiting for execution

    struct Entry
    {
        kxVector<uint8_t> bytes;
        int32_t frame = 0;
        netgConnection* sender = nullptr; // server lists: the connection it came from
        int32_t senderSlot = 0;           // pending commands: the sender's record index
    };

    // isServer: the server's game type; otherwise a client's copy, whose events go to serverConnection.
    explicit netgGameType(bool isServer, netgConnection* serverConnection = nullptr);
    ~netgGameType();
    netgGameType(const netgGameType&) = delete;
    netgGameType& operator=(const netgGameType&) = delete;

    bool IsServer() const { return m_isServer; }
    netgConnection* GetServerConnection() const { return m_serverConnection; }
    void SetServerConnection(netgConnection* connection) { m_serverConnection = connection; }

    // An event from a connection: refused (traced on channel -2) when it comes the wrong way or from a
    // connection this side does not listen to; otherwise its body runs.
    void OnEvent(const netgEvent& event, netgConnection* source);

    // Server side.
    // A record for the connection (its player name, the current simulation seed, last frame -1).
    void AddClient(netgConnection* connection);
    // Removes the connection's record with its waiting command buffers and dumps.
    void RemoveClient(netgConnection* connection);
    // Gathers the pending command buffers stamped up to frame and posts the batch to every record's
    // connection; false (nothing sent) while a player's last reported frame is more than 3 behind.
    bool DispatchCommands(int32_t frame);
    int32_t GetLastDispatchedFrame() const { return m_lastDispatched; }
    int32_t GetNextCheckedFrame() const { return m_nextChecked; }
    void ResetNextCheckedFrame() { m_nextChecked = 0; }
    const kxVector<Entry>& GetPendingCommands() const { return m_pending; }
    const kxVector<Entry>& GetSimulationDumps() const { return m_dumps; }

    // Client side: the lockstep messages to the server (nothing without a server connection).
    void SendCommand(const uint8_t* bytes, uint32_t size, int32_t frame);
    void SendSimuInfos(const uint8_t* bytes, uint32_t size, uint32_t crc, int32_t frame);
    kxVector<Entry>& GetDispatchedCommands() { return m_dispatched; }

    // Records, in the server's order.
    const kxVector<netgClientRecord>& GetClients() const { return m_clients; }
    kxVector<netgClientRecord>& GetClients() { return m_clients; }
    int32_t FindClient(const kxWString& name) const;     // -1 when no record has the name
    int32_t FindClient(const netgConnection* c) const;   // -1 when no record holds the connection
    int32_t GetLocalClientIndex() const { return m_localIndex; }
    const kxWString& GetLocalClientName() const { return m_localName; }

private:
    void Post(netgConnection* connection, const netgEvent& event);
    void PostToAll(const netgEvent& event);

    // Bodies of the events.
    void OnSendCommand(const netgEvent& event, netgConnection* source);
    void OnDispatchCommands(const netgEvent& event);
    void OnSendSimuInfos(const netgEvent& event, netgConnection* source);
    void CheckDumps();

    bool m_isServer;
    netgConnection* m_serverConnection;
    kxWString m_localName;
    int32_t m_localIndex = -1;
    int32_t m_lastDispatched = -1;
    int32_t m_nextChecked = 0;
    kxVector<netgClientRecord> m_clients;
    kxVector<Entry> m_pending;
    kxVector<Entry> m_dispatched;
    kxVector<Entry> m_dumps;
};
