#pragma once
// A flood of strangers' UDP datagrams against a host on 127.0.0.1, and what the system shows of the
// host's socket meanwhile: for the flood benchmark and the network play test under flood, which run
// the same flooders. Each runs in a process of its own (forked; it ends with _exit) and reports
// through pipes.
//
// A flooder sends as fast as it can (or at its share of BRIGADE_FLOOD_RATE datagrams a second in
// all, when set) from 64 sockets, every socket on an IP address of its own (127.F.S.1): random
// bytes, a connect request with one bit flipped, the same valid connect request again and again (a
// replay), challenge requests and connect requests with fresh nonces, in turn.
#include <cstdint>
#include <unistd.h>

constexpr int benchFloodProcesses = 4; // the flooders of a flood, each of index 0 to 3

uint64_t benchFloodNowUs(); // the steady clock, the same in every process
uint64_t benchFloodNowMs();

// What a flooder sent and what came back to it.
struct benchFloodSent
{
    uint64_t sent = 0;
    uint64_t answered = 0;
};

// A flooder (index 0 to benchFloodProcesses - 1): first a challenge from each of its sockets to the
// host's port (for a valid token), then calmMs after it began, floodMs of flood, its start on
// startOut first (benchFloodNowUs, 8 bytes); then its benchFloodSent on figuresOut.
[[noreturn]] void benchRunFlooder(uint16_t port, int index, uint64_t calmMs, uint64_t floodMs, int startOut,
                               int figuresOut);

// A newcomer's first word with the host during the flood's first second: from a byte on goIn, a
// challenge request every 10 ms from its own port, as a client asks again; how many the host
// answered in that second and when the first answer came (ms after the byte, -1: none).
struct benchKnockFigures
{
    int64_t answers = 0;
    double firstMs = -1;
};
[[noreturn]] void benchRunKnocker(uint16_t port, int goIn, int figuresOut);

// The UDP socket bound to 127.0.0.1:port as the system shows it (/proc/net/udp): the datagrams it
// dropped (by the socket's filter or for a full receive queue) and the bytes waiting in its receive
// queue; -1 when it is not found.
struct benchHostSocket
{
    double drops = -1;
    double queued = -1;
};
benchHostSocket benchReadHostSocket(uint16_t port);

// Datagrams the system dropped for a full receive queue on every UDP socket of the network
// namespace (/proc/net/snmp's RcvbufErrors; the socket filters' drops are not among them); -1 when
// unknown. Run in a namespace of its own (unshare -rn, with lo up) for the counts of one run alone.
double benchReceiveBufferErrors();

// Reads exactly sizeof out bytes from a pipe; false when it ended before.
template <class T>
bool benchReadAll(int fd, T& out)
{
    char* to = reinterpret_cast<char*>(&out);
    for (size_t got = 0; got < sizeof out;)
    {
        const ssize_t n = ::read(fd, to + got, sizeof out - got);
        if (n <= 0)
            return false;
        got += static_cast<size_t>(n);
    }
    return true;
}
