#pragma once
// The LAN browser of the lobby: a refresh pings the network, each answering host becomes an entry,
// and the entries are queried for their session (title, mission, players, version) with time-outs
// and retries; the lobby page reads the sorted list. At most 64 entries (later answers are dropped)
// and one refresh a second. The session manager owns one and ticks it each frame outside the game.
// The network log hears of a search once ("pinging broadcast servers..." and its addresses), again
// only when its addresses or the interface change, and of its results when they change (the sessions
// found, by address, title, mission and players), however long a player browses. Main thread only.
#include "KXLIB/Core/kxStringBasic.h"
#include "PLATFORM/Net/plNetAddress.h"

#include <cstdint>
#include <string>
#include <vector>

class netbInterface;

struct netgSessionInfo
{
    enum State : int32_t
    {
        ToQuery,
        Querying,
        Done, // answered, or failed ("QueryTimedOut")
    };

    kxWString name = u"LAN Server";
    kxString mission;
    int32_t players = -1;    // -1 unknown, 0 after a failure
    int32_t maxPlayers = -1;
    int32_t ping = 0;        // ms from the broadcast to this host's answer
    int32_t state = ToQuery;
    uint32_t token = 0;
    uint32_t requestTime = 0; // ms of the last query
    int32_t tries = 0;
    uint64_t nonce = 0;
    plNetAddress address;
    kxString version;
    uint64_t identity = 0; // the host's session identity from its ping answer; 0 unknown
};

class netgSessionList
{
public:
    static constexpr uint32_t MaxEntries = 64;
    static constexpr uint32_t MaxInFlight = 10;
    static constexpr uint32_t QueryTimeoutMs = 1500;
    static constexpr int32_t MaxTries = 3;

    netgSessionList();  // the current session list
    ~netgSessionList(); // clears the current one when it is this
    netgSessionList(const netgSessionList&) = delete;
    netgSessionList& operator=(const netgSessionList&) = delete;
    static netgSessionList* s_Get() { return s_instance; }

    // The interface that sends the pings and queries (the client game's); null stops them.
    void SetInterface(netbInterface* iface)
    {
        m_interface = iface;
        m_saidTargets.clear();
        m_saidResults.clear();
    }
    // Where a refresh pings: by default 255.255.255.255 and each interface's broadcast address, port
    // 28999. Tests and a player's list of hosts give addresses of their own.
    void SetPingTargets(const std::vector<plNetAddress>& targets) { m_targets = targets; }

    // Empties the list and pings with a new nonce, each time it is asked (a host that stops answering
    // leaves the list at the next refresh). False (nothing done) without an interface.
    bool Refresh();
    void Tick(); // time-outs and queries
    // One entry per host and session: a second answer to the same refresh from the same address, or
    // with the same session identity from another address of that host, adds nothing.
    void OnPingAnswer(const plNetAddress& address, uint64_t nonce, uint32_t token, uint64_t identity = 0);
    void OnQueryAnswer(const plNetAddress& address, uint64_t nonce, const kxWString& title, const char* mission,
                       int32_t players, int32_t maxPlayers, const char* version);
    // Sorted by name, then mission (both without regard to case) when something changed.
    std::vector<netgSessionInfo>& GetSorted();
    const std::vector<netgSessionInfo>& GetEntries() const { return m_entries; } // as they are
    uint64_t GetBroadcastNonce() const { return m_nonce; }
    int32_t GetQueriesInFlight() const { return m_inFlight; }
    bool IsChanged() const { return m_changed; }

private:
    void SayResults(); // the answers of the search that ends, when they differ from those said last

    bool m_changed = false;
    uint64_t m_nonce = 0;
    int32_t m_inFlight = 0;
    uint32_t m_broadcastTime = 0;
    bool m_refreshed = false;
    std::vector<netgSessionInfo> m_entries;
    std::vector<plNetAddress> m_targets;
    netbInterface* m_interface = nullptr;
    std::string m_saidTargets; // the addresses of the search said last; empty: none said
    std::string m_saidResults; // the results said last; empty: none said

    static inline netgSessionList* s_instance = nullptr;
};
