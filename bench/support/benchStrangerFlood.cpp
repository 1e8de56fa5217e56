#include "bench/support/benchStrangerFlood.h"

#include "NETWORK/NetGame/netbConnection.h"
#include "PLATFORM/Net/plNetCrypto.h"
#include "PLATFORM/Net/plNetInterface.h"
#include "PLATFORM/Net/plNetSocket.h"

#include <arpa/inet.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <netinet/in.h>
#include <random>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <vector>

uint64_t benchFloodNowUs()
{
    using namespace std::chrono;
    return static_cast<uint64_t>(duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count());
}

uint64_t benchFloodNowMs()
{
    using namespace std::chrono;
    return static_cast<uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

[[noreturn]] void benchRunKnocker(uint16_t port, int goIn, int figuresOut)
{
    char go = 0;
    // Blocks until the parent writes the byte. A pipe that ends without one gives 0, and the
    // process leaves with 3 instead of knocking.
    if (read(goIn, &go, 1) != 1)
        _exit(3);
    // Taken before the socket is opened, so the time to open it counts in firstMs and in the
    // second.
    const uint64_t floodStart = benchFloodNowUs();
    plNetSocket socket;
    if (!socket.Open(plNetAddress::Loopback(0)))
        _exit(4);
    const plNetAddress host{0x7F000001u, port};
    benchKnockFigures f;
    uint64_t nonce = 1;
    for (uint64_t nextKnock = floodStart; benchFloodNowUs() - floodStart < 1000000;)
    {
        // The first knock is due at once. Each later one is due 10 000 us after the last due time,
        // not after the last send, so a late wake-up does not shift the schedule: about 100 knocks
        // in the second.
        if (benchFloodNowUs() >= nextKnock)
        {
            // One type byte, then the nonce in the machine's byte order. The nonce is raised
            // first, so the first knock carries 2 and no two knocks share one.
            uint8_t challenge[9] = {plNetPacketChallengeRequest};
            ++nonce;
            std::memcpy(challenge + 1, &nonce, 8);
            socket.SendTo(host, challenge, sizeof challenge);
            nextKnock += 10000;
        }
        uint8_t answer[64];
        plNetAddress from;
        // Empties the socket on each pass. Every challenge response counts, whichever knock it
        // answers, and only the first one sets firstMs.
        while (socket.ReceiveFrom(from, answer, sizeof answer) > 0)
            if (answer[0] == plNetPacketChallengeResponse)
            {
                if (f.answers++ == 0)
                    f.firstMs = static_cast<double>(benchFloodNowUs() - floodStart) / 1000.0;
            }
        // Keeps the wait from spinning on a core the host may need. The price is that firstMs can
        // be late by this sleep.
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    // The raw struct, for benchReadAll with the same type at the other end. It is far smaller than
    // a pipe's atomic write size, so it goes in one piece.
    if (write(figuresOut, &f, sizeof f) != sizeof f)
        _exit(3);
    // Not exit: a forked child must not run the parent's exit handlers or flush its copy of the
    // parent's stdio buffers.
    _exit(0);
}

namespace
{
// Low byte first whatever the machine: 0x0102 is appended as 02 01 and six zero bytes.
void PutU64(std::vector<uint8_t>& out, uint64_t v)
{
    for (int i = 0; i < 8; ++i)
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// A connect request as the game's client writes it, for a nonce and the token the host gave for it.
std::vector<uint8_t> ConnectRequest(uint64_t nonce, uint32_t token, const uint8_t* key, const char* name)
{
    // The layout is type (byte 0), nonce (1 to 8), token (9 to 12), public key, then the
    // bit-packed fields. The flood loop overwrites bytes 1 to 8 in place, so the nonce must stay
    // there.
    std::vector<uint8_t> packet{plNetPacketConnectRequest};
    PutU64(packet, nonce);
    for (int i = 0; i < 4; ++i)
        packet.push_back(static_cast<uint8_t>(token >> (8 * i)));
    packet.insert(packet.end(), key, key + plNetPublicKeySize);
    netbConnection connection;
    std::u16string wide;
    // Widens byte by byte, which is right for ASCII names only.
    for (const char* c = name; *c; ++c)
        wide.push_back(static_cast<char16_t>(*c));
    connection.SetName(kxWString(wide.c_str()));
    // The fields get what the header leaves of the largest packet.
    plNetBitStream fields(plNetMaxPacketSize - packet.size());
    fields.WriteString(connection.GetClassName(), 64);
    connection.WriteConnectRequest(fields);
    packet.insert(packet.end(), fields.GetBytes().begin(), fields.GetBytes().end());
    return packet;
}
} // namespace

// 64 sockets, each on its own IP address 127.(1 + index).s.1: first a challenge each (for a valid
// token), then, for floodMs after calmMs, batches of 64 datagrams a system call of five kinds in turn;
// what comes back is read between batches.
[[noreturn]] void benchRunFlooder(uint16_t port, int index, uint64_t calmMs, uint64_t floodMs, int startOut,
                                  int figuresOut)
{
    const char* rate = std::getenv("BRIGADE_FLOOD_RATE");
    // Each flooder's share: 100000 asked gives 25000 here. A result of 0 (variable unset, no
    // number, or less than 4) means no pacing.
    const uint64_t perSecond = rate ? std::strtoull(rate, nullptr, 10) / benchFloodProcesses : 0;
    constexpr int Sockets = 64;
    constexpr int Batch = 64;
    std::vector<int> fds;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(0x7F000001u);
    for (int i = 0; i < Sockets; ++i)
    {
        const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_addr.s_addr = htonl(0x7F000001u | static_cast<uint32_t>(1 + index) << 16 | static_cast<uint32_t>(i) << 8);
        bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local);
        // Fixes the peer: sends need no address, and only datagrams from the host's address and
        // port are received.
        connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to);
        fds.push_back(fd);
    }
    plNetCryptoInit();
    plNetKeyPair key;
    uint8_t pub[plNetPublicKeySize] = {};
    if (!key.Generate() || !key.ExportPublic(pub))
        _exit(4);
    // A token for each socket (the host answers 16 an address and 256 in all a second): asked again
    // every 100 ms until it comes, for 1.5 s at most.
    std::vector<std::vector<uint8_t>> requests(Sockets);
    const uint64_t askStart = benchFloodNowMs();
    // With lastAsk at 0 the first pass asks at once.
    for (uint64_t lastAsk = 0; benchFloodNowMs() - askStart < 1500;)
    {
        bool all = true;
        for (int i = 0; i < Sockets; ++i)
        {
            uint8_t answer[64];
            const ssize_t n = recv(fds[i], answer, sizeof answer, MSG_DONTWAIT);
            // 13 bytes are type 1, nonce 8 and token 4. A socket that already has its request
            // ignores later answers, which repeated asking can cause.
            if (n == 13 && answer[0] == plNetPacketChallengeResponse && requests[i].empty())
            {
                uint64_t nonce = 0;
                std::memcpy(&nonce, answer + 1, 8);
                uint32_t token = 0;
                std::memcpy(&token, answer + 9, 4);
                // Unique over all the flooders: index 2, socket 5 is Flood133.
                const std::string name = "Flood" + std::to_string(index * Sockets + i);
                requests[i] = ConnectRequest(nonce, token, pub, name.c_str());
            }
            all = all && !requests[i].empty();
        }
        if (all)
            break;
        if (benchFloodNowMs() - lastAsk >= 100)
        {
            lastAsk = benchFloodNowMs();
            for (int i = 0; i < Sockets; ++i)
                if (requests[i].empty())
                {
                    uint8_t challenge[9] = {plNetPacketChallengeRequest};
                    // The index fills the upper half, so no two sockets of the flood share a nonce
                    // and none is 0. Asking again repeats the same nonce.
                    const uint64_t nonce = (static_cast<uint64_t>(index) << 32) + static_cast<uint64_t>(i) + 1;
                    std::memcpy(challenge + 1, &nonce, 8);
                    send(fds[i], challenge, sizeof challenge, 0);
                }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    for (int i = 0; i < Sockets; ++i)
        if (requests[i].empty()) // no token came: a request all the same, refused for its token
            requests[i] = ConnectRequest(static_cast<uint64_t>(i) + 1, 0, pub, "Flood");
    // The calm runs from askStart, so the time spent on tokens comes off it: 2000 ms of calm after
    // 300 ms of asking leaves 1700. If the asking took longer, the flood starts at once.
    const uint64_t wait = calmMs > benchFloodNowMs() - askStart ? calmMs - (benchFloodNowMs() - askStart) : 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(wait));

    // A fixed seed for each index: the flooders differ from one another, but each draws the same
    // sequence in every run.
    std::mt19937_64 random(static_cast<uint64_t>(index) * 7919u + 1);
    std::vector<std::vector<uint8_t>> packets(Batch);
    iovec vectors[Batch];
    mmsghdr messages[Batch];
    uint8_t answers[Batch][64];
    iovec answerVectors[Batch];
    mmsghdr answerMessages[Batch];
    benchFloodSent f;
    // The top 16 bits hold the index, so the fresh nonces of two flooders do not meet.
    uint64_t nonce = static_cast<uint64_t>(index) << 48;
    uint32_t kind = 0;
    const uint64_t start = benchFloodNowMs();
    const uint64_t startUs = benchFloodNowUs();
    if (write(startOut, &startUs, sizeof startUs) != sizeof startUs)
        _exit(3);
    // Tested once a round of 64 x 64 = 4096 datagrams, so the last round is finished even when
    // floodMs has passed.
    while (benchFloodNowMs() - start < floodMs)
    {
        for (int s = 0; s < Sockets; ++s)
        {
            std::memset(messages, 0, sizeof messages);
            for (int i = 0; i < Batch; ++i)
            {
                std::vector<uint8_t>& p = packets[i];
                // The counter runs on across batches: 64 is not a multiple of 5, so the next batch
                // starts with kind 4 and each socket's mix shifts from round to round.
                switch (kind++ % 5)
                {
                case 0: // random bytes
                    p.resize(1 + random() % 64);
                    for (uint8_t& b : p)
                        b = static_cast<uint8_t>(random());
                    break;
                case 1: // the socket's valid request with one bit flipped
                {
                    p = requests[s];
                    // Any bit of the packet may be hit: bit 77 is bit 5 of byte 9, the first byte
                    // of the token.
                    const uint64_t bit = random() % (p.size() * 8);
                    p[bit / 8] ^= static_cast<uint8_t>(1u << (bit % 8));
                    break;
                }
                case 2: // the same valid request again: a replay
                    p = requests[s];
                    break;
                case 3: // a challenge request, fresh nonce
                {
                    p.assign(9, plNetPacketChallengeRequest);
                    const uint64_t n = ++nonce;
                    std::memcpy(p.data() + 1, &n, 8);
                    break;
                }
                default: // a connect request, fresh nonce (its token cannot check)
                {
                    p = requests[s];
                    const uint64_t n = ++nonce;
                    std::memcpy(p.data() + 1, &n, 8);
                    break;
                }
                }
                // Set only after the packet is built, because resizing or assigning it may move
                // its bytes.
                vectors[i] = {p.data(), p.size()};
                messages[i].msg_hdr.msg_iov = &vectors[i];
                messages[i].msg_hdr.msg_iovlen = 1;
            }
            // May accept fewer than 64, or fail with -1 when the socket cannot take more. What was
            // not accepted is neither counted nor sent again.
            const int sent = sendmmsg(fds[s], messages, Batch, 0);
            if (sent > 0)
                f.sent += static_cast<uint64_t>(sent);
            if (perSecond > 0) // paced: no more than its share of the rate asked, so far
            {
                // The time by which this many should have gone: at 25600 a second, 64 datagrams
                // are due at 2500 us, so after 400 us it sleeps 2100. Measured from the start, so
                // time lost earlier is caught up.
                const uint64_t due = f.sent * 1000000u / perSecond;
                const uint64_t spent = benchFloodNowUs() - startUs;
                if (due > spent)
                    std::this_thread::sleep_for(std::chrono::microseconds(due - spent));
            }
            std::memset(answerMessages, 0, sizeof answerMessages);
            for (int i = 0; i < Batch; ++i)
            {
                answerVectors[i] = {answers[i], sizeof answers[i]};
                answerMessages[i].msg_hdr.msg_iov = &answerVectors[i];
                answerMessages[i].msg_hdr.msg_iovlen = 1;
            }
            // Reads until nothing waits, so the socket's own queue does not fill with answers.
            // Their content is not looked at.
            for (int got; (got = recvmmsg(fds[s], answerMessages, Batch, MSG_DONTWAIT, nullptr)) > 0;)
                f.answered += static_cast<uint64_t>(got);
        }
    }
    if (write(figuresOut, &f, sizeof f) != sizeof f)
        _exit(3);
    _exit(0);
}

benchHostSocket benchReadHostSocket(uint16_t port)
{
    benchHostSocket s;
    FILE* f = std::fopen("/proc/net/udp", "r");
    if (!f)
        return s;
    char line[512];
    char wanted[16];
    std::snprintf(wanted, sizeof wanted, "0100007F:%04X", port);
    while (std::fgets(line, sizeof line, f))
    {
        std::istringstream fields(line);
        std::string slot, local, remote, state, queues, field, last;
        fields >> slot >> local >> remote >> state >> queues;
        if (local != wanted)
            continue; // another socket, or one sending to that address
        while (fields >> field)
            last = field; // the drops column ends the line
        s.drops = std::atof(last.c_str());
        // For example 00000000:00001A40 means 6720 bytes waiting to be read.
        const size_t colon = queues.find(':'); // "tx_queue:rx_queue", in hexadecimal
        s.queued = colon == std::string::npos ? -1 : static_cast<double>(std::strtoul(queues.c_str() + colon + 1, nullptr, 16));
    }
    std::fclose(f);
    return s;
}

double benchReceiveBufferErrors()
{
    FILE* f = std::fopen("/proc/net/snmp", "r");
    if (!f)
        return -1;
    char names[1024], values[1024];
    double errors = -1;
    // The table comes in pairs of lines, names then values under the same prefix, so two are read
    // at a time. The colon in the test keeps UdpLite out.
    while (std::fgets(names, sizeof names, f) && std::fgets(values, sizeof values, f))
    {
        if (std::strncmp(names, "Udp:", 4) != 0)
            continue;
        std::istringstream n(names), v(values);
        std::string name, value;
        // Walks both lines in step and finds the column by name, so its position does not matter.
        // Without that column the result stays -1.
        while (n >> name && v >> value)
            if (name == "RcvbufErrors")
                errors = std::atof(value.c_str());
        break;
    }
    std::fclose(f);
    return errors;
}
