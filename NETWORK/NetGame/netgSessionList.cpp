/*
 * Finds game sessions by ping and then query. Refresh empties the list and pings the targets,
 * OnPingAnswer adds an entry per answering host, Tick sends the queries, and OnQueryAnswer
 * completes the entries that GetSorted returns. The nonce drawn by Refresh ties answers to the
 * current search. m_inFlight counts the entries in the Querying state and must change with that
 * state, as it limits how many queries run at once.
 */
#include "NETWORK/NetGame/netgSessionList.h"
#include "NETWORK/NetGame/netbInterface.h"

#include "PLATFORM/Net/plNetSystem.h"

#include <algorithm>
#include <cstdio>

namespace
{
// Folds only A to Z, so accented letters compare by their code unit.
char16_t Lower(char16_t c)
{
    return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c;
}

template <class T>
int CompareNoCase(const kxStringBasic<T>& a, const kxStringBasic<T>& b)
{
    const T* x = a.GetText();
    const T* y = b.GetText();
    for (;; ++x, ++y)
    {
        // The unsigned step keeps a char such as 0xE9 from being sign-extended to 0xFFE9 where
        // char is signed.
        const char16_t cx = Lower(static_cast<char16_t>(static_cast<std::make_unsigned_t<T>>(*x)));
        const char16_t cy = Lower(static_cast<char16_t>(static_cast<std::make_unsigned_t<T>>(*y)));
        if (cx != cy)
            return cx < cy ? -1 : 1;
        // Both strings end here together. A shorter string sorts first, because its terminator is
        // below any letter: "Ab" against "abc" compares 0 with 'c' and gives -1.
        if (cx == 0)
            return 0;
    }
}
} // namespace

netgSessionList::netgSessionList()
{
    // The newest list becomes the shared instance; the destructor clears the pointer only if it
    // still refers to the list being destroyed.
    s_instance = this;
}

netgSessionList::~netgSessionList()
{
    if (s_instance == this)
        s_instance = nullptr;
}

bool netgSessionList::Refresh()
{
    const uint32_t now = plNetGetMilliseconds();
    // Without an interface the previous results are left untouched.
    if (!m_interface)
        return false;
    // Must come before the clear, as it reports the entries of the search now ending.
    if (m_refreshed)
        SayResults();
    m_entries.clear();
    m_inFlight = 0;
    // A new nonce makes OnPingAnswer reject late answers to earlier pings.
    m_nonce = plNetRandomU64();
    m_broadcastTime = now;
    m_refreshed = true;
    std::vector<plNetAddress> targets = m_targets;
    if (targets.empty())
    {
        targets.push_back(plNetAddress::Broadcast(netbGAME_PORT));
        for (plNetAddress a : plNetGetBroadcastAddresses())
        {
            a.port = netbGAME_PORT;
            // Skips an interface whose broadcast address equals the general one already in the
            // list.
            if (a != targets.front())
                targets.push_back(a);
        }
    }
    // The same search again and again (every second while a player browses) is said once.
    std::string said;
    for (const plNetAddress& to : targets)
        said += to.ToString() + "\n";
    if (said != m_saidTargets)
    {
        m_saidTargets = said;
        plNetInterface::Log("pinging broadcast servers...");
        for (const plNetAddress& to : targets)
            plNetInterface::Log("pinging server %s...", to.ToString().c_str());
    }
    for (const plNetAddress& to : targets)
        m_interface->SendPing(to, m_nonce);
    return true;
}

void netgSessionList::SayResults()
{
    std::vector<std::string> found;
    for (const netgSessionInfo& e : m_entries)
    {
        const kxString title = kxToUtf8String(e.name);
        char text[256];
        std::snprintf(text, sizeof text, "%s \"%s\" %s %d/%d", e.address.ToString().c_str(), title.GetText(),
                      e.mission.GetText(), e.players, e.maxPlayers);
        found.push_back(text);
    }
    // Sorted so that the same sessions answering in another order give the same text and are not
    // logged again.
    std::sort(found.begin(), found.end());
    std::string results = "LAN sessions found: " + std::to_string(found.size());
    for (const std::string& f : found)
        results += "; " + f;
    if (results == m_saidResults)
        return;
    m_saidResults = results;
    // Passed as an argument, not as the format, because a session title may contain a percent
    // sign.
    plNetInterface::Log("%s", results.c_str());
}

void netgSessionList::OnPingAnswer(const plNetAddress& address, uint64_t nonce, uint32_t token, uint64_t identity)
{
    if (nonce != m_nonce || !m_refreshed)
    {
        m_changed = true; // an answer to an earlier refresh
        return;
    }
    // A host reached over several routes may answer more than once. The same address, or the same
    // non-zero identity from another address, counts as a duplicate; an identity of zero matches
    // nothing.
    for (const netgSessionInfo& e : m_entries)
    {
        if (e.nonce == nonce && (e.address == address || (identity != 0 && e.identity == identity)))
            return;
    }
    if (m_entries.size() >= MaxEntries)
        return;
    netgSessionInfo e;
    // Measured from the moment of Refresh, which all pings of a search share.
    e.ping = static_cast<int32_t>(plNetTimeSince(plNetGetMilliseconds(), m_broadcastTime));
    e.token = token;
    e.nonce = nonce;
    e.address = address;
    e.identity = identity;
    m_entries.push_back(e);
}

void netgSessionList::OnQueryAnswer(const plNetAddress& address, uint64_t nonce, const kxWString& title,
                                    const char* mission, int32_t players, int32_t maxPlayers, const char* version)
{
    for (netgSessionInfo& e : m_entries)
    {
        // Only an entry still waiting takes the answer. One that timed out was already taken off
        // m_inFlight by Tick, so accepting it here would count it down twice.
        if (e.nonce != nonce || e.address != address || e.state != netgSessionInfo::Querying)
            continue;
        e.players = players;
        e.maxPlayers = maxPlayers;
        e.name = title;
        if (e.name.GetLength() > static_cast<int32_t>(netbTITLE_UNITS))
            e.name.Truncate(static_cast<int32_t>(netbTITLE_UNITS));
        e.mission = mission ? mission : "";
        e.version = version ? version : "";
        e.state = netgSessionInfo::Done;
        --m_inFlight;
    }
    m_changed = true;
}

void netgSessionList::Tick()
{
    const uint32_t now = plNetGetMilliseconds();
    // Expired queries are released first, so their slots can be used again in the same call.
    for (netgSessionInfo& e : m_entries)
    {
        if (e.state == netgSessionInfo::Querying && plNetTimeSince(now, e.requestTime) > QueryTimeoutMs)
        {
            e.state = netgSessionInfo::ToQuery;
            --m_inFlight;
        }
    }
    if (m_inFlight >= static_cast<int32_t>(MaxInFlight))
        return;
    for (netgSessionInfo& e : m_entries)
    {
        if (e.state != netgSessionInfo::ToQuery)
            continue;
        // Counted before the test, so the try numbered MaxTries is still sent and the next one
        // gives up. The entry then stays listed as Done under a placeholder name and takes no
        // query slot.
        if (++e.tries > MaxTries)
        {
            e.name = u"QueryTimedOut";
            e.players = 0;
            e.maxPlayers = 0;
            e.state = netgSessionInfo::Done;
            m_changed = true;
            continue;
        }
        e.state = netgSessionInfo::Querying;
        e.requestTime = now;
        if (m_interface)
            m_interface->SendQuery(e.address, e.nonce, e.token);
        if (++m_inFlight >= static_cast<int32_t>(MaxInFlight))
            break;
    }
}

std::vector<netgSessionInfo>& netgSessionList::GetSorted()
{
    // Sorts only after a change, by name and then by mission. The returned reference is the live
    // list, so references to its entries do not outlast a later Refresh, added entry or sort.
    if (m_changed)
    {
        m_changed = false;
        std::sort(m_entries.begin(), m_entries.end(), [](const netgSessionInfo& a, const netgSessionInfo& b) {
            const int byName = CompareNoCase(a.name, b.name);
            return byName != 0 ? byName < 0 : CompareNoCase(a.mission, b.mission) < 0;
        });
    }
    return m_entries;
}
