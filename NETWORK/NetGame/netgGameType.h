#pragma once
// The game type: the one object of a session that the server shares with every client. The server's
// game type holds the players' records with their connections, gathers the players' command buffers
// per simulation frame and hands each frame's batch to every client (DispatchCommands), and compares
// the desynchronisation dumps of each frame. A client's copy keeps the records as the server lists
// them and the dispatched batches until its simulation manager executes them.
//
// The server's object is ghosted to every connection (registered as "netgGameType"): the first
// update carries the lobby state whole, later ones what changed (settings and stations, pings). The
// client's ghost is its copy. Everything a connection delivers goes through OnEvent with its source:
// the server takes only client-to-server events from the connections of its records, a client copy
// only server-to-client events from its server connection. Every argument and every ghost update is
// checked before use. Main thread only.
#include "KXLIB/Core/kxReportLimiter.h"
#include "KXLIB/Core/kxStringBasic.h"
#include "KXLIB/Core/kxVector.h"
#include "NETWORK/NetGame/netgEvents.h"
#include "PLATFORM/Net/plNetObject.h"

#include <cstdint>

class netgConnection;

// The lobby settings chosen by the host.
struct netgSessionSettings
{
    static constexpr uint32_t STATIONS = 4;
    static constexpr uint32_t MAX_STATION = 15;          // a station travels in 4 bits
    static constexpr int32_t MAX_MISSION_INDEX = 511;    // a sign bit and 9 bits of magnitude
    static constexpr int32_t MAX_DESCRIPTION_UNITS = 128;
    static constexpr int32_t MAX_LEVEL_NAME = 255;

    int32_t difficulty = 0;        // 0 easy, 1 normal, 2 hard
    int32_t gameMode = 0;          // 0 shared (campaign missions), 1 cooperative
    int32_t campaignMission = 0;   // index in the campaign mission list, -1 none
    int32_t cooperativeMission = 0; // index in the cooperative mission list, -1 none
    kxWString description;
    uint32_t stations[STATIONS] = {0, 0, 0, 0};
    kxString levelName;
};

// A wide text from a byte buffer through the one checked reader (netbDecodeWideString): UTF-16 units
// and a terminating zero last, from minUnits to maxUnits units, no control characters. False (out
// empty) otherwise.
bool netgDecodeWideText(const kxVector<uint8_t>& bytes, kxWString& out, int32_t minUnits, int32_t maxUnits);
void netgEncodeWideText(const kxWString& text, kxVector<uint8_t>& bytes);
// A level name as the lobby may carry it: printable, no folders, no "..", at most 255 characters.
bool netgIsPlainLevelName(const char* name);

struct netgClientRecord
{
    kxWString name;                         // compared without regard to case
    netgConnection* connection = nullptr;   // server: the player's connection; null on clients
    uint32_t ping = 0;                      // milliseconds, 0..999
    bool readyToStartGame = false;
    bool readyToStartSim = false;
    uint32_t randomSeed = 0;                // the server's simulation seed when the record was made
    int32_t lastFrame = -1;                 // server: frame of the last command buffer received
    bool listSent = false;                  // server: the player has been sent the whole list
    // Left during play: the record keeps its place, so that the players after it keep the numbers
    // that their units, stations and orders carry, until the mission ends (netgGameType::EndPlay).
    bool gone = false;
    // Server: when (ms) the player began to hold the dispatch back, 0 while he does not.
    uint64_t holdingSince = 0;
    // Server: the time (ms) he has held the game back beyond a step's grace in each hold, less twice
    // the time he let it run: a player who reports only now and then, just enough to let the game move
    // a step, runs it up as a silent one does, an honest one's stays near 0.
    uint64_t heldAccount = 0;
    uint64_t heldCounted = 0; // the part of the present hold already in the account
    bool noticed = false;     // server: his wait was logged; the next log says when he is in step again
    // Server: named to everyone as the player the game waits for. Client: the server waits for him.
    bool stalled = false;
    // Client: the server dropped him for not answering; his leave says so.
    bool dropped = false;
    // Server: he closed his mission after its end (his status reset then): he owes no frame any more.
    bool closed = false;
};

class netgGameType : public plNetObject
{
public:
    static constexpr int32_t MAX_NAME_UNITS = 32;     // player names
    static constexpr int32_t MAX_CHAT_UNITS = 255;    // a chat line
    static constexpr int32_t CHAT_LINES_PER_SECOND = 3;
    // Client: the span in which at most CHAT_LINES_PER_SECOND lines are sent, ms; longer than the
    // server's second, so that lines that travel unevenly still come in under its limit.
    static constexpr uint64_t CHAT_WINDOW_MS = 1200;
    static constexpr int32_t MAX_CHAT_WAITING = 30; // client: lines typed ahead of the limit
    static constexpr uint32_t MASK_SETTINGS = 1;      // settings and stations changed
    static constexpr uint32_t MASK_PINGS = 2;

    static constexpr int32_t MAX_CLIENTS = 4;
    // A dispatch buffer is a sequence of entries, each a u16 length and a u16 sender slot (little
    // endian) followed by that many command bytes; an empty dispatch is one empty entry (a u32 0).
    static constexpr uint32_t DISPATCH_ENTRY_HEADER = 4;
    static constexpr uint32_t MAX_DISPATCH_BYTES = netgMAX_EVENT_BUFFER;
    static constexpr uint32_t MAX_PENDING_PER_PLAYER = 32; // command buffers waiting for dispatch
    static constexpr int32_t MAX_FRAMES_AHEAD = 8;         // past the frame being dispatched
    // Frames of dumps kept behind the newest: a frame whose dumps are not all there by then is
    // checked among the players who sent theirs.
    static constexpr int32_t MAX_DUMP_LAG = 64;
    // The ends of a mission that one step S makes on every machine come with last reported frames
    // from S - 3 to S, so at most this far apart: each machine reports its frame at least every third
    // frame, and an end made while the orders of S are replayed comes after S was reported.
    static constexpr int32_t END_STEP_SPREAD = 3;
    static constexpr uint32_t MAX_DISPATCHED = 256;        // client: batches waiting for execution
    // A player who holds the dispatch back this long is named to everyone as the one the game waits
    // for (ms); the limit after which he is dropped is the caller's (the setting "NetworkStallSeconds").
    static constexpr uint64_t STALL_NOTICE_MS = 1000;
    static constexpr uint64_t DEFAULT_STALL_LIMIT_MS = 30000;
    // Before a player's first frame of a mission the wait is at least this long (ms): the first frames
    // draw what a slow machine takes a while to prepare.
    static constexpr uint64_t STALL_START_LIMIT_MS = 60000;
    // The part of each hold that counts nothing in a player's held account: a step of the game (200 ms
    // at its 5 steps a second) and a little, so that an honest player whose frames come just in time,
    // or a test that runs the steps as fast as the slowest machine allows, owes nothing.
    static constexpr uint64_t HOLD_GRACE_MS = 250;
    // The time a player lets the game run pays his held account back this many times over: only one
    // who holds the game back beyond the grace more than two thirds of the time runs it up. A machine
    // slower than the others (all of them slowed down by a loaded computer, say) keeps it near 0.
    static constexpr uint64_t HOLD_PAYBACK = 2;
    // The ping period of a server's connections in play. Their retries follow the longest wait of the
    // stall rule (PlayPingRetries), so that a player whose machine falls silent is dropped by that rule,
    // with its words, before his connection times out unexplained.
    static constexpr uint32_t PLAY_PING_PERIOD_MS = 3000;
    static uint32_t PlayPingRetries(uint64_t limitMilliseconds);
    // The messages (orders) one player's buffers may carry in one frame's batch: every machine replays
    // each of them, so a player's volume of orders must cost only his own orders' delay. A buffer of
    // this build holds one message; one that holds more than this is refused.
    static constexpr uint32_t MAX_MESSAGES_PER_STEP = 8;
    // Counts the messages of a command buffer (the game-command manager's reading; null: one a buffer).
    using MessageCounter = uint32_t (*)(const uint8_t* bytes, uint32_t size);
    static void s_SetMessageCounter(MessageCounter counter) { s_messageCounter = counter; }
    // The key with which the server ends the connection of a player dropped for not answering.
    static constexpr const char* DROPPED_KEY = "&DroppedNoAnswer";

    struct Entry
    {
        kxVector<uint8_t> bytes;
        int32_t frame = 0;
        netgConnection* sender = nullptr; // server lists: the connection it came from
        int32_t senderSlot = 0;           // pending commands: the sender's record index
        uint32_t messages = 1;            // pending commands: the messages the buffer holds
    };

    // isServer: the server's game type; otherwise a client's copy, whose events go to serverConnection.
    explicit netgGameType(bool isServer, netgConnection* serverConnection = nullptr);
    netgGameType(); // a ghost copy, as the network layer makes it
    ~netgGameType() override;
    netgGameType(const netgGameType&) = delete;
    netgGameType& operator=(const netgGameType&) = delete;

    bool IsServer() const { return m_isServer; }
    netgConnection* GetServerConnection() const { return m_serverConnection; }
    void SetServerConnection(netgConnection* connection) { m_serverConnection = connection; }

    // An event from a connection: refused (traced on channel -2) when it comes the wrong way or from a
    // connection this side does not listen to; otherwise its body runs.
    void OnEvent(const netgEvent& event, netgConnection* source);

    // Server side.
    // A record for the connection (its player name, the current simulation seed, last frame -1),
    // announced to every other player that has been sent the whole list (the others learn it with
    // theirs); the newcomer learns the list when its ghost is available.
    // Nothing for a connection already listed or past four players.
    void AddClient(netgConnection* connection);
    // Removes the connection's record with its waiting command buffers and dumps, and tells the others.
    // In play the record stays in its place marked gone (no connection) until EndPlay.
    void RemoveClient(netgConnection* connection);
    void SetReadyToStartGame(netgConnection* connection, bool ready);
    // Both ready flags cleared, last frame -1, the desync check back to frame 0. The reset belongs to
    // the lobby: in play it is refused (reported within the limit) until the mission's end is settled
    // (every player still in it announced it); after that, the flags are cleared and told, the player marked as one who closed his
    // mission, and the lockstep left as it is (the next mission starts it again).
    void ResetClientStatus(netgConnection* connection);
    void SetReadyToStartSim(netgConnection* connection, bool ready);
    // Copies the settings (stations above 15 refused, the record unchanged) and marks them for the ghosts.
    bool SetSessionSettings(const netgSessionSettings& settings);
    bool SetStations(const uint32_t stations[netgSessionSettings::STATIONS]);
    // At most once a second while the session is in the lobby: each record's ping from its connection.
    void RefreshPings(uint64_t nowMilliseconds, bool inLobby);
    // Posts to that connection only one s2cAddClient per record, in list order; from then on the
    // player hears of every join.
    void SendClientList(netgConnection* connection);
    bool AreAllClientsReady() const;
    // The start of a mission: every player listed now is one the simulation waits for; their
    // ready-to-start-simulation flags are cleared (and the ghosts told), so that only a ready sent
    // for this start counts.
    void BeginStart();
    // From the launch (server: BeginStart; client: its start-game message) to the return to the lobby
    // a player's number is his place in the records: a player who leaves keeps his place, marked gone.
    void BeginPlay() { m_inPlay = true; }
    // Back in the lobby: the records of those who left during play are removed (later records move up
    // one place) and the local index is found again by name.
    void EndPlay();
    bool IsInPlay() const { return m_inPlay; }
    // Whether the record still waits for this player's frames: a player gone holds nothing up.
    static bool IsAwaited(const netgClientRecord& record) { return !record.gone; }
    // Whether the player holds back the dispatch of this frame: awaited, and more than 3 frames behind.
    static bool HoldsDispatch(const netgClientRecord& record, int32_t frame)
    {
        return IsAwaited(record) && static_cast<int64_t>(frame) - record.lastFrame > 3;
    }
    // True when the start has players, each of them is still listed with a ready-to-start-simulation
    // flag, and so is every player listed now. A player of the start who left keeps it waiting.
    bool AreAllClientsReadyToStartSim() const;
    // Client side: the names of the players other than this machine's whose ready-to-start-simulation
    // flag is clear, among those listed when `players` were taken (a player who left counts).
    kxWString GetAwaitedPlayers(const kxVector<kxWString>& players) const;
    // A new mission: the end of the last one may be announced again.
    void ResetEndSim()
    {
        m_endSettled = false;
        m_endAnnounced.clear();
    }
    // Server: every player still in the mission has announced its end (relayed or refused).
    bool IsEndSettled() const { return m_endSettled; }
    // Gathers the pending command buffers stamped up to frame and posts the batch to every record's
    // connection; false (nothing sent) while a player's last reported frame is more than 3 behind. A
    // frame dispatched already (or an earlier one) is not sent again: true, nothing posted.
    // The players take turns, so that one player's volume delays only his own orders: first each
    // player's due buffers, oldest first, within an equal share of the batch for every player with
    // buffers due; then the room left goes round the players one buffer at a time (the first turn
    // moving on a player each frame), a buffer that does not fit waiting for the next frame. A
    // player's buffers in one batch carry at most MAX_MESSAGES_PER_STEP messages.
    bool DispatchCommands(int32_t frame);
    // Server, in play, before the dispatch of `frame`: the players (the host's own, slot 0, and those
    // who closed their mission after its end aside) whose last frame is more than 3 behind hold it
    // back. One who held it for STALL_NOTICE_MS, in one hold or in his held account, is named to
    // everyone (s2cClientStalled, waited for) while he holds it, and again once he no longer does (in
    // step); one who held it for limitMs, in one hold or in his account (before his first frame of the
    // mission for STALL_START_LIMIT_MS at least), is dropped as if he had left:
    // everyone is told why (s2cClientStalled, dropped), then his connection is ended with DROPPED_KEY
    // (the server game removes him; where it cannot be ended he is removed here). One player at a
    // time. Returns the number of players dropped (0 or 1).
    int32_t CheckStalledPlayers(int32_t frame, uint64_t nowMilliseconds, uint64_t limitMilliseconds);
    // Client side: the names, joined by ", ", of the players other than this machine's that the server
    // says it waits for; empty when none (a machine that went on after a stop of its own does not wait
    // for itself).
    kxWString GetStalledPlayers() const;
    int32_t GetLastDispatchedFrame() const { return m_lastDispatched; }
    int32_t GetNextCheckedFrame() const { return m_nextChecked; }
    void ResetNextCheckedFrame() { m_nextChecked = 0; m_droppedChecks = 0; }
    // A new mission's lockstep: nothing dispatched or waiting, every player's last frame -1, the
    // desync check back to frame 0 (server); no batch waiting (client).
    void ResetLockstep();
    const kxVector<Entry>& GetPendingCommands() const { return m_pending; }
    // The limit on the reports a player can cause at will (its clock may be set).
    kxReportLimiter& GetReportLimiter() { return m_reports; }
    const kxVector<Entry>& GetSimulationDumps() const { return m_dumps; }

    // Client side: messages to the server (nothing without a server connection). A chat line goes
    // at once while fewer than CHAT_LINES_PER_SECOND went in the last CHAT_WINDOW_MS, what the server
    // passes; the others wait, in order, and go as that allows (FlushChat). Past MAX_CHAT_WAITING
    // waiting lines, a line is not sent and the typist is told so ("&ChatNotSent", naming it).
    void SendChat(const kxWString& message);
    void FlushChat(); // client: the waiting chat lines that may go now go (the client game's tick)
    int32_t GetWaitingChatLines() const { return static_cast<int32_t>(m_chatWaiting.size()); }
    // The clock of the chat's limits, in ms (null: the steady clock). Tests set it.
    using Clock = uint64_t (*)();
    static void s_SetClock(Clock clock) { s_clock = clock; }
    void SendEndSim(bool success);
    // The lockstep messages.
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
    const netgSessionSettings& GetSessionSettings() const { return m_settings; }

    // The interface's callbacks (either may be null): the lobby changed, the ghost arrived.
    using Callback = void (*)();
    static void s_SetLobbyChangedCB(Callback callback) { s_lobbyChanged = callback; }
    static void s_SetGhostAddedCB(Callback callback) { s_ghostAdded = callback; }
    // Where a new ghost goes: the client game takes it as its game type.
    using GhostHandler = void (*)(netgGameType* ghost, plNetConnection& connection);
    static void s_SetGhostHandler(GhostHandler handler) { s_ghostHandler = handler; }

    // The network layer's side of the object.
    const char* GetClassName() const override { return "netgGameType"; }
    uint32_t PackUpdate(plNetConnection& connection, uint32_t mask, plNetBitStream& stream, bool initial) override;
    bool UnpackUpdate(plNetConnection& connection, plNetBitStream& stream, bool initial) override;
    bool OnGhostAdd(plNetConnection& connection) override;
    void OnGhostAvailable(plNetConnection& connection) override;
    // The ghost update's pieces (exposed for the checks of what arrives).
    void WriteSettings(plNetBitStream& stream) const;
    void WriteStations(plNetBitStream& stream) const;
    void WritePings(plNetBitStream& stream) const;
    static bool ReadSettings(plNetBitStream& stream, netgSessionSettings& settings);
    static bool ReadStations(plNetBitStream& stream, netgSessionSettings& settings);
    bool ReadPings(plNetBitStream& stream, uint32_t pings[MAX_CLIENTS]) const;

private:
    void Post(netgConnection* connection, const netgEvent& event);
    void PostToAll(const netgEvent& event);
    // Removes the records of the players who left during play; the local index found again by name.
    void DropGone();

    // Bodies of the events.
    void OnAddClient(const netgEvent& event);
    void OnRemoveClient(const netgEvent& event);
    void OnClientFlags(const netgEvent& event);
    void OnClientStalled(const netgEvent& event);
    void OnSendChat(const netgEvent& event, netgConnection* source);
    // A player's end of the mission, kept with his last reported frame; taken by SettleEnd.
    void OnSendEndSim(const netgEvent& event, netgConnection* source);
    // Once every player still in the mission has announced its end: relayed to everyone when the
    // ends agree and lie within END_STEP_SPREAD frames (as the lockstep makes them), else refused
    // (reported within the limit). Either way the end is settled: resets of a status are taken.
    void SettleEnd();
    // A report a player can cause at will: said within the limit of its kind for that player, the
    // count of those not said following later (see kxReportLimiter).
    enum EReport : uint32_t
    {
        REPORT_BUFFER_TOO_LONG,
        REPORT_BUFFER_DROPPED,
        REPORT_DISPATCH_FULL,
        REPORT_END_REFUSED,
        REPORT_DAMAGED_DUMP,
        REPORT_RESET_REFUSED,
        REPORT_DESYNC,
        REPORT_TOO_MANY_MESSAGES,
        REPORT_END_OUT_OF_STEP,
        REPORT_KINDS
    };
    bool MayReport(EReport kind, int32_t slot);
    void SayHeldReports(bool all);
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
    int32_t m_droppedChecks = 0; // frames given up since the last frame checked (logged once, then counted)
    uint64_t m_lastStallCheck = 0; // server: when (ms) CheckStalledPlayers last ran, 0 before its first run
    kxVector<netgClientRecord> m_clients;
    struct StartPlayer // server: a player of the mission being started
    {
        kxWString name;
        const netgConnection* connection; // compared only: it may be gone
    };
    kxVector<StartPlayer> m_startPlayers;
    kxVector<Entry> m_pending;
    kxVector<Entry> m_dispatched;
    kxVector<Entry> m_dumps;
    netgSessionSettings m_settings;
    uint64_t m_lastPingRefresh = 0;
    bool m_pingRefreshed = false;
    bool m_endSettled = false;
    struct EndAnnounced // a player's end of this mission
    {
        const netgConnection* connection; // compared only
        bool success;
        int32_t frame; // his last reported frame when it came
    };
    kxVector<EndAnnounced> m_endAnnounced;
    kxReportLimiter m_reports;                      // decides only what is written
    bool m_inPlay = false;
    struct ChatWindow
    {
        netgConnection* connection;
        uint64_t start;
        int32_t lines;
    };
    kxVector<ChatWindow> m_chat;
    kxVector<uint64_t> m_chatSent;    // client: when (ms) the last lines went, oldest first
    kxVector<kxWString> m_chatWaiting; // client: lines typed ahead of the limit, in order

    static inline Callback s_lobbyChanged = nullptr;
    static inline Callback s_ghostAdded = nullptr;
    static inline GhostHandler s_ghostHandler = nullptr;
    static inline Clock s_clock = nullptr;
    static inline MessageCounter s_messageCounter = nullptr;
};
