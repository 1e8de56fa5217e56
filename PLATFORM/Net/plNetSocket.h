#pragma once
// A non-blocking IPv4 UDP socket with broadcast permission (no address reuse: a port in use by another
// socket cannot be bound again), and a receive queue of
// up to plNetSocketReceiveBuffer bytes (as far as the system allows), so that a burst of datagrams
// between two reads does not push a player's packets out. The system stamps each datagram with the
// time it took it in, so that a reader can tell what came before and after a filter's change. One thread at a time, except that one
// thread may wait and receive (WaitReadable, ReceiveBatch) while another sends.
#include "PLATFORM/Net/plNetAddress.h"

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

constexpr int plNetSocketReceiveBuffer = 4 << 20;
constexpr size_t plNetSocketMaxFilterSources = 60;

class plNetSocket
{
public:
    plNetSocket() = default;
    ~plNetSocket() { Close(); }
    plNetSocket(const plNetSocket&) = delete;
    plNetSocket& operator=(const plNetSocket&) = delete;

    // Opens the socket bound to address (port 0: the system chooses). False with GetError set. A port
    // another socket is bound to is refused with "port N is in use", N the port asked for.
    bool Open(const plNetAddress& bind);
    void Close();
    bool IsOpen() const { return m_fd >= 0; }
    plNetAddress GetLocalAddress() const; // the bound address with its real port
    // Sends one datagram; false when the system refuses it (the error text is kept).
    bool SendTo(const plNetAddress& to, const void* data, size_t size);
    // Receives one waiting datagram into buffer: its size (a longer datagram is cut to capacity and
    // reported as capacity + 1 so that the caller drops it), -1 when none waits, -2 on error.
    int32_t ReceiveFrom(plNetAddress& from, void* buffer, size_t capacity);
    // Receives up to count waiting datagrams in one system call, the i-th into buffers + i * capacity:
    // their number (0 when none waits, -1 on error), each one's source and size in from and sizes (a
    // longer datagram is reported as capacity + 1, as by ReceiveFrom) and, when arrivedUs is given,
    // the time the system took each one in, on plNetGetMicroseconds' clock (0: not told). Keeps no
    // error text, so that one thread may receive while another sends.
    int32_t ReceiveBatch(plNetAddress* from, int32_t* sizes, uint8_t* buffers, size_t capacity, uint32_t count,
                         uint64_t* arrivedUs = nullptr);
    // The receive queue as the system accounts it: the bytes it holds now (datagrams and their
    // bookkeeping) and the most it may hold, past which the system drops what arrives. False (both 0)
    // when the system does not tell. Any thread.
    bool GetReceiveQueue(size_t& queued, size_t& capacity) const;
    // Waits until a datagram waits or timeoutMs passes: true when one may be read. Any thread.
    bool WaitReadable(uint32_t timeoutMs) const;
    // Has the system keep, before it queues them, every datagram from the sources given (keys
    // ip << 16 | port, at most plNetSocketMaxFilterSources) and only one in 2^shift of all others,
    // picked at random; shift 0 keeps everything, through a filter that a share can replace at once.
    // Takes effect for the datagrams that arrive once it returns. False when the system refuses it.
    bool SetSourceFilter(const std::vector<uint64_t>& keep, uint32_t shift);
    void RemoveSourceFilter(); // no filter at all
    const std::string& GetError() const { return m_error; }
    // The addresses the system said nobody takes datagrams at (ICMP port, host or network unreachable
    // for a datagram sent there) since the last call, oldest first, without repeats; taken (cleared)
    // by the call. Any thread.
    std::vector<plNetAddress> TakeUnreachable();

private:
    // Reads the system's queue of send errors into m_unreachable. Any thread.
    void ReadErrorQueue() const;

    int m_fd = -1;
    std::string m_error;
    mutable std::mutex m_unreachableLock;
    mutable std::vector<plNetAddress> m_unreachable;
};
