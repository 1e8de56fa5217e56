/*
 * Runs the LAN discovery exchange in one handler, for the asking and the answering side alike. A
 * ping is answered with a token computed from the sender's address and nonce, and a query gets its
 * answer only if it brings that token back. The host keeps nothing per asker between the two
 * steps, since it computes the token again. Answers that arrive go on to the session list when
 * there is one. Each packet handled is counted as answered or refused, and all are refused while
 * the session state is not 0.
 */
#include "NETWORK/NetGame/netbInterface.h"
#include "NETWORK/NetGame/netbConnection.h"
#include "NETWORK/NetGame/netgSessionList.h"
#include "NETWORK/NetGame/netgSessionManager.h"

#include "PLATFORM/Net/plNetSystem.h"

namespace
{
constexpr uint32_t AnswersPerSecond = 32;
}

netbInterface::netbInterface(const plNetAddress& bind) : plNetInterface(bind)
{
    // Draws again on 0, because 0 is what HandleInfoPacket passes on for a ping answer that
    // carries no identity.
    while (m_sessionIdentity == 0)
        m_sessionIdentity = plNetRandomU64();
}

bool netbInterface::MayAnswer()
{
    const uint32_t now = plNetGetMilliseconds();
    // A window opens with the first call made 1000 ms or more after the last one opened, not on
    // fixed clock seconds.
    if (plNetTimeSince(now, m_answerSecond) >= 1000)
    {
        m_answerSecond = now;
        m_answers = 0;
    }
    // Compares the count from before this call: 0 to 31 pass, and the 33rd call in a window finds
    // 32 and is refused.
    return m_answers++ < AnswersPerSecond;
}

bool netbInterface::SendPing(const plNetAddress& to, uint64_t nonce)
{
    plNetBitStream s(300);
    s.WriteBits(plNetPacketFirstInfo, 8);
    s.WriteU64(nonce);
    s.WriteString(netbGAME_NAME, 255);
    return SendInfoPacket(to, s);
}

bool netbInterface::SendQuery(const plNetAddress& to, uint64_t nonce, uint32_t token)
{
    plNetBitStream s(32);
    // Two above the ping's type; the sum must land on case 10 of HandleInfoPacket, which is
    // written as a plain number.
    s.WriteBits(plNetPacketFirstInfo + 2, 8);
    s.WriteU64(nonce);
    s.WriteBits(token, 32);
    return SendInfoPacket(to, s);
}

void netbInterface::HandleInfoPacket(const plNetAddress& from, uint8_t type, plNetBitStream& stream)
{
    // Anyone may send these: they are counted for the periodic traffic line, never logged one by one.
    const netgSessionManager* session = netgSessionManager::s_Get();
    // Without a session manager the packet is handled as in the lobby.
    if (session && session->GetSessionState() != 0)
    {
        CountRefused(from);
        return;
    }
    switch (type)
    {
    case 8:
    {
        if (!m_answersPings)
        {
            CountRefused(from);
            return;
        }
        const uint64_t nonce = stream.ReadU64();
        std::string game;
        stream.ReadString(game, 255);
        if (!stream.IsValid() || game != netbGAME_NAME || !MayAnswer())
        {
            CountRefused(from);
            return;
        }
        CountAnswered(from);
        plNetBitStream answer(32);
        answer.WriteBits(9, 8);
        answer.WriteU64(nonce);
        answer.WriteBits(ComputeClientIdentityToken(from, nonce), 32);
        answer.WriteU64(m_sessionIdentity);
        SendInfoPacket(from, answer);
        return;
    }
    case 9:
    {
        const uint64_t nonce = stream.ReadU64();
        const uint32_t token = stream.ReadBits(32);
        // The bits left are tested first so that a short answer is not read past its end and then
        // refused by the validity check below.
        const uint64_t identity = stream.GetBitsLeft() >= 64 ? stream.ReadU64() : 0; // 0: an older host
        netgSessionList* list = netgSessionList::s_Get();
        if (!stream.IsValid() || !list)
        {
            CountRefused(from);
            return;
        }
        CountAnswered(from);
        list->OnPingAnswer(from, nonce, token, identity);
        return;
    }
    case 10:
    {
        const uint64_t nonce = stream.ReadU64();
        const uint32_t token = stream.ReadBits(32);
        // MayAnswer stands last, as it does for pings, because each call spends one of the
        // window's answers: a packet refused for another reason costs none.
        if (!stream.IsValid() || !m_answersPings || !m_server || token != ComputeClientIdentityToken(from, nonce) ||
            !MayAnswer())
        {
            CountRefused(from);
            return;
        }
        CountAnswered(from);
        plNetBitStream answer(300);
        answer.WriteBits(11, 8);
        answer.WriteU64(nonce);
        const kxWString title = m_server->GetSessionTitle();
        const char16_t* units = title.GetText();
        // Writes a fixed number of units so that the fields behind the title start at the same
        // place: a title of 5 units is followed by 35 zeros. One of 40 or more fills the field
        // without a zero, and its units past the 40th are not sent.
        for (uint32_t i = 0; i < netbTITLE_UNITS; ++i)
        {
            const char16_t c = i < static_cast<uint32_t>(title.GetLength()) ? units[i] : u'\0';
            answer.WriteBits(c, 16);
        }
        std::string mission = m_server->GetMissionName().GetText();
        if (mission.size() > 40)
            mission.resize(40);
        answer.WriteString(mission, 40);
        answer.WriteBits(static_cast<uint32_t>(m_server->GetPlayerCount()), 32);
        answer.WriteBits(static_cast<uint32_t>(m_server->GetMaxPlayers()), 32);
        answer.WriteString(netbGAME_VERSION, 40);
        SendInfoPacket(from, answer);
        return;
    }
    case 11:
    {
        const uint64_t nonce = stream.ReadU64();
        // The title ends at its first zero unit or after 40 units; the padding is read past.
        std::u16string title;
        bool ended = false;
        for (uint32_t i = 0; i < netbTITLE_UNITS; ++i)
        {
            const char16_t c = static_cast<char16_t>(stream.ReadBits(16));
            ended = ended || c == 0;
            // Control units below 32 become spaces, so a title from the network brings no line
            // break or tab into the list.
            if (!ended)
                title.push_back(c < 32 ? u' ' : c);
        }
        std::string mission;
        std::string version;
        // The fields are read in the order case 10 writes them, and checked once at the end, so
        // nothing of a truncated answer reaches the list.
        stream.ReadString(mission, 40);
        const int32_t players = static_cast<int32_t>(stream.ReadBits(32));
        const int32_t maximum = static_cast<int32_t>(stream.ReadBits(32));
        stream.ReadString(version, 40);
        netgSessionList* list = netgSessionList::s_Get();
        if (!stream.IsValid() || !list)
        {
            CountRefused(from);
            return;
        }
        CountAnswered(from);
        list->OnQueryAnswer(from, nonce, kxWString(title.c_str()), mission.c_str(), players, maximum,
                                version.c_str());
        return;
    }
    default:
        CountRefused(from);
        return;
    }
}
