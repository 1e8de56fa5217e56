#include "PLATFORM/Net/plNetSocket.h"
#include "PLATFORM/Net/plNetSystem.h"

#include <algorithm>
#include <arpa/inet.h>
#include <linux/errqueue.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <ifaddrs.h>
#include <linux/filter.h>
#include <linux/sock_diag.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <unistd.h>

namespace
{
// A recv error that tells of an earlier datagram sent where nobody takes it (its address waits in
// the error queue).
bool IsSendError(int error)
{
    return error == ECONNREFUSED || error == EHOSTUNREACH || error == ENETUNREACH;
}
} // namespace

namespace
{
sockaddr_in ToSockaddr(const plNetAddress& a)
{
    sockaddr_in s{};
    s.sin_family = AF_INET;
    s.sin_addr.s_addr = htonl(a.ip);
    s.sin_port = htons(a.port);
    return s;
}

std::string Dotted(uint32_t ip)
{
    char text[INET_ADDRSTRLEN] = {};
    in_addr in{};
    in.s_addr = htonl(ip);
    ::inet_ntop(AF_INET, &in, text, sizeof text);
    return text;
}

bool ResolveHost(const std::string& host, uint32_t& ip)
{
    if (host.empty() || host == "Any" || host == "any")
    {
        ip = 0;
        return true;
    }
    if (host == "Broadcast" || host == "broadcast")
    {
        ip = 0xFFFFFFFFu;
        return true;
    }
    in_addr in{};
    if (::inet_pton(AF_INET, host.c_str(), &in) == 1)
    {
        ip = ntohl(in.s_addr);
        return true;
    }
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || !found)
        return false;
    ip = ntohl(reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr.s_addr);
    ::freeaddrinfo(found);
    return true;
}
} // namespace

bool plNetAddress::Parse(const std::string& text, plNetAddress& out)
{
    std::string rest = text;
    if (rest.compare(0, 3, "IP:") == 0)
        rest.erase(0, 3);
    std::string host = rest;
    std::string portText;
    const size_t colon = rest.find(':');
    if (colon != std::string::npos)
    {
        host = rest.substr(0, colon);
        portText = rest.substr(colon + 1);
    }
    uint32_t port = 0;
    size_t digits = 0;
    while (digits < portText.size() && portText[digits] >= '0' && portText[digits] <= '9' && digits < 6)
    {
        port = port * 10 + static_cast<uint32_t>(portText[digits] - '0');
        ++digits;
    }
    if (port > 65535)
        return false;
    uint32_t ip = 0;
    if (!ResolveHost(host, ip))
        return false;
    out.ip = ip;
    out.port = static_cast<uint16_t>(port);
    return true;
}

std::string plNetAddress::ToString() const
{
    return "IP:" + (ip == 0 ? std::string("Any") : Dotted(ip)) + ":" + std::to_string(port);
}

std::vector<std::string> plNetGetLocalAddresses()
{
    std::vector<std::string> list;
    ifaddrs* interfaces = nullptr;
    if (::getifaddrs(&interfaces) != 0)
        return list;
    for (const ifaddrs* i = interfaces; i; i = i->ifa_next)
    {
        if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET)
            continue;
        const std::string text = Dotted(ntohl(reinterpret_cast<const sockaddr_in*>(i->ifa_addr)->sin_addr.s_addr));
        bool known = false;
        for (const std::string& s : list)
            known = known || s == text;
        if (!known)
            list.push_back(text);
    }
    ::freeifaddrs(interfaces);
    return list;
}

std::vector<plNetAddress> plNetGetBroadcastAddresses()
{
    std::vector<plNetAddress> list;
    ifaddrs* interfaces = nullptr;
    if (::getifaddrs(&interfaces) != 0)
        return list;
    for (const ifaddrs* i = interfaces; i; i = i->ifa_next)
    {
        if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET || !(i->ifa_flags & IFF_BROADCAST) ||
            !i->ifa_broadaddr)
            continue;
        const plNetAddress a{ntohl(reinterpret_cast<const sockaddr_in*>(i->ifa_broadaddr)->sin_addr.s_addr), 0};
        bool known = false;
        for (const plNetAddress& s : list)
            known = known || s == a;
        if (!known && a.ip != 0)
            list.push_back(a);
    }
    ::freeifaddrs(interfaces);
    return list;
}

bool plNetRandomBytes(void* out, size_t count)
{
    uint8_t* o = static_cast<uint8_t*>(out);
    size_t got = 0;
    while (got < count)
    {
        const ssize_t n = ::getrandom(o + got, count - got, 0);
        if (n < 0)
        {
            if (errno == EINTR)
                continue;
            std::memset(o, 0, count);
            return false;
        }
        got += static_cast<size_t>(n);
    }
    return true;
}

uint64_t plNetRandomU64()
{
    uint64_t v = 0;
    return plNetRandomBytes(&v, sizeof v) ? v : 0;
}

uint64_t plNetGetMicroseconds()
{
    timespec t{};
    ::clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<uint64_t>(t.tv_sec) * 1000000u + static_cast<uint64_t>(t.tv_nsec) / 1000u;
}

uint32_t plNetGetMilliseconds()
{
    timespec t{};
    ::clock_gettime(CLOCK_MONOTONIC, &t);
    const uint64_t ms = static_cast<uint64_t>(t.tv_sec) * 1000u + static_cast<uint64_t>(t.tv_nsec) / 1000000u;
    return static_cast<uint32_t>(ms);
}

bool plNetSocket::Open(const plNetAddress& bind)
{
    Close();
    m_fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (m_fd < 0)
    {
        m_error = std::string("socket: ") + std::strerror(errno);
        return false;
    }
    const int on = 1;
    ::setsockopt(m_fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
    // The system's word that nobody takes datagrams at an address (a port closed on a reachable
    // host answers at once): queued with the address, so that a join there ends without its wait.
    ::setsockopt(m_fd, IPPROTO_IP, IP_RECVERR, &on, sizeof on);
    // No address reuse: a second socket on a port already bound (another game hosting on 28999) would
    // get a share of its packets, so binding it fails instead.
    // The system caps this at its own limit (net.core.rmem_max); whatever it grants is kept.
    const int receiveBuffer = plNetSocketReceiveBuffer;
    ::setsockopt(m_fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    // Each datagram stamped as the system takes it in (before any filter of ours runs on it): from the
    // start, so that a datagram queued before a filter changes is never stamped later, when read.
    ::setsockopt(m_fd, SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on);
    const sockaddr_in s = ToSockaddr(bind);
    if (::bind(m_fd, reinterpret_cast<const sockaddr*>(&s), sizeof s) != 0)
    {
        if (errno == EADDRINUSE)
            m_error = "port " + std::to_string(bind.port) + " is in use";
        else
            m_error = "bind " + bind.ToString() + ": " + std::strerror(errno);
        Close();
        return false;
    }
    m_error.clear();
    return true;
}

void plNetSocket::Close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

plNetAddress plNetSocket::GetLocalAddress() const
{
    sockaddr_in s{};
    socklen_t length = sizeof s;
    if (m_fd < 0 || ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&s), &length) != 0)
        return {};
    return {ntohl(s.sin_addr.s_addr), ntohs(s.sin_port)};
}

bool plNetSocket::SendTo(const plNetAddress& to, const void* data, size_t size)
{
    if (m_fd < 0)
        return false;
    const sockaddr_in s = ToSockaddr(to);
    ssize_t n = ::sendto(m_fd, data, size, MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&s), sizeof s);
    if (n < 0 && IsSendError(errno))
    {
        // An earlier datagram's error, told by this send instead of sending (the error is gone now):
        // its address kept, and the send made again.
        ReadErrorQueue();
        n = ::sendto(m_fd, data, size, MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&s), sizeof s);
    }
    if (n < 0)
    {
        m_error = "sendto " + to.ToString() + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

int32_t plNetSocket::ReceiveFrom(plNetAddress& from, void* buffer, size_t capacity)
{
    if (m_fd < 0)
        return -2;
    sockaddr_in s{};
    socklen_t length = sizeof s;
    ssize_t n = -1;
    for (int attempt = 0; attempt < 4; ++attempt)
    {
        length = sizeof s;
        n = ::recvfrom(m_fd, buffer, capacity, MSG_TRUNC, reinterpret_cast<sockaddr*>(&s), &length);
        // An earlier datagram that found no listener leaves an error behind: read on.
        if (n >= 0 || (!IsSendError(errno) && errno != EINTR))
            break;
        ReadErrorQueue();
    }
    if (n < 0)
    {
        if (IsSendError(errno))
            ReadErrorQueue();
        if (errno == EAGAIN || errno == EWOULDBLOCK || IsSendError(errno) || errno == EINTR)
            return -1;
        m_error = std::string("recvfrom: ") + std::strerror(errno);
        return -2;
    }
    from = {ntohl(s.sin_addr.s_addr), ntohs(s.sin_port)};
    if (static_cast<size_t>(n) > capacity)
        return static_cast<int32_t>(capacity + 1);
    return static_cast<int32_t>(n);
}

int32_t plNetSocket::ReceiveBatch(plNetAddress* from, int32_t* sizes, uint8_t* buffers, size_t capacity,
                                  uint32_t count, uint64_t* arrivedUs)
{
    if (m_fd < 0)
        return -1;
    constexpr uint32_t MaxBatch = 64;
    count = count < MaxBatch ? count : MaxBatch;
    mmsghdr messages[MaxBatch];
    iovec vectors[MaxBatch];
    sockaddr_in sources[MaxBatch];
    // Room for each datagram's stamp (and another control message the system might add).
    constexpr size_t ControlSize = CMSG_SPACE(sizeof(timespec)) * 2;
    alignas(cmsghdr) uint8_t controls[MaxBatch][ControlSize];
    std::memset(messages, 0, sizeof(mmsghdr) * count);
    for (uint32_t i = 0; i < count; ++i)
    {
        vectors[i].iov_base = buffers + i * capacity;
        vectors[i].iov_len = capacity;
        messages[i].msg_hdr.msg_iov = &vectors[i];
        messages[i].msg_hdr.msg_iovlen = 1;
        messages[i].msg_hdr.msg_name = &sources[i];
        messages[i].msg_hdr.msg_namelen = sizeof sources[i];
        if (arrivedUs)
        {
            messages[i].msg_hdr.msg_control = controls[i];
            messages[i].msg_hdr.msg_controllen = ControlSize;
        }
    }
    int n = -1;
    for (int attempt = 0; attempt < 4; ++attempt)
    {
        n = ::recvmmsg(m_fd, messages, count, MSG_TRUNC, nullptr);
        // An earlier datagram that found no listener leaves an error behind: read on.
        if (n >= 0 || (!IsSendError(errno) && errno != EINTR))
            break;
        ReadErrorQueue();
    }
    if (n < 0)
    {
        if (IsSendError(errno))
            ReadErrorQueue();
        if (errno == EAGAIN || errno == EWOULDBLOCK || IsSendError(errno) || errno == EINTR)
            return 0;
        return -1;
    }
    // The stamps are of the real-time clock: brought onto the monotonic one by the two clocks' gap now.
    int64_t realToMonotonicNs = 0;
    uint64_t nowUs = 0;
    if (arrivedUs && n > 0)
    {
        timespec real{}, monotonic{};
        ::clock_gettime(CLOCK_REALTIME, &real);
        ::clock_gettime(CLOCK_MONOTONIC, &monotonic);
        realToMonotonicNs = (static_cast<int64_t>(monotonic.tv_sec) - real.tv_sec) * 1000000000 +
                            (static_cast<int64_t>(monotonic.tv_nsec) - real.tv_nsec);
        nowUs = static_cast<uint64_t>(monotonic.tv_sec) * 1000000u + static_cast<uint64_t>(monotonic.tv_nsec) / 1000u;
    }
    for (int i = 0; i < n; ++i)
    {
        from[i] = {ntohl(sources[i].sin_addr.s_addr), ntohs(sources[i].sin_port)};
        if (arrivedUs)
        {
            arrivedUs[i] = 0;
            for (cmsghdr* c = CMSG_FIRSTHDR(&messages[i].msg_hdr); c; c = CMSG_NXTHDR(&messages[i].msg_hdr, c))
                if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SO_TIMESTAMPNS &&
                    c->cmsg_len >= CMSG_LEN(sizeof(timespec)))
                {
                    timespec stamp{};
                    std::memcpy(&stamp, CMSG_DATA(c), sizeof stamp);
                    const int64_t ns = static_cast<int64_t>(stamp.tv_sec) * 1000000000 + stamp.tv_nsec + realToMonotonicNs;
                    // Never later than now, should the real-time clock have been set meanwhile.
                    const uint64_t us = ns > 0 ? static_cast<uint64_t>(ns) / 1000u : 1u;
                    arrivedUs[i] = us < nowUs ? us : nowUs;
                }
        }
        const size_t size = messages[i].msg_len;
        // A datagram cut short (MSG_TRUNC in its flags) reads as longer than the buffer.
        const bool cut = size > capacity || (messages[i].msg_hdr.msg_flags & MSG_TRUNC) != 0;
        sizes[i] = cut ? static_cast<int32_t>(capacity + 1) : static_cast<int32_t>(size);
    }
    return n;
}

bool plNetSocket::GetReceiveQueue(size_t& queued, size_t& capacity) const
{
    queued = capacity = 0;
    uint32_t memory[SK_MEMINFO_VARS] = {};
    socklen_t length = sizeof memory;
    if (m_fd < 0 || ::getsockopt(m_fd, SOL_SOCKET, SO_MEMINFO, memory, &length) != 0 ||
        length < sizeof(uint32_t) * (SK_MEMINFO_RCVBUF + 1))
        return false;
    queued = memory[SK_MEMINFO_RMEM_ALLOC];
    capacity = memory[SK_MEMINFO_RCVBUF];
    return true;
}

bool plNetSocket::WaitReadable(uint32_t timeoutMs) const
{
    if (m_fd < 0)
        return false;
    pollfd p{m_fd, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(timeoutMs)) <= 0)
        return false;
    if (p.revents & POLLERR)
        ReadErrorQueue(); // else the queued error keeps the socket "ready" and its reader spinning
    return (p.revents & (POLLIN | POLLERR)) != 0;
}

void plNetSocket::ReadErrorQueue() const
{
    if (m_fd < 0)
        return;
    for (int i = 0; i < 256; ++i)
    {
        sockaddr_in to{};
        uint8_t data[64];
        alignas(cmsghdr) uint8_t control[512];
        iovec vector{data, sizeof data};
        msghdr message{};
        message.msg_name = &to; // the destination of the datagram that met the error
        message.msg_namelen = sizeof to;
        message.msg_iov = &vector;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        if (::recvmsg(m_fd, &message, MSG_ERRQUEUE | MSG_DONTWAIT) < 0)
            return; // drained
        for (cmsghdr* c = CMSG_FIRSTHDR(&message); c; c = CMSG_NXTHDR(&message, c))
        {
            if (c->cmsg_level != IPPROTO_IP || c->cmsg_type != IP_RECVERR)
                continue;
            sock_extended_err error{};
            std::memcpy(&error, CMSG_DATA(c), sizeof error);
            if (error.ee_origin != SO_EE_ORIGIN_ICMP && error.ee_origin != SO_EE_ORIGIN_LOCAL)
                continue;
            if (error.ee_errno != ECONNREFUSED && error.ee_errno != EHOSTUNREACH && error.ee_errno != ENETUNREACH)
                continue;
            const plNetAddress address{ntohl(to.sin_addr.s_addr), ntohs(to.sin_port)};
            std::lock_guard<std::mutex> guard(m_unreachableLock);
            if (std::find(m_unreachable.begin(), m_unreachable.end(), address) == m_unreachable.end() &&
                m_unreachable.size() < 64)
                m_unreachable.push_back(address);
        }
    }
}

std::vector<plNetAddress> plNetSocket::TakeUnreachable()
{
    std::lock_guard<std::mutex> guard(m_unreachableLock);
    std::vector<plNetAddress> out;
    out.swap(m_unreachable);
    return out;
}

void plNetSocket::RemoveSourceFilter()
{
    if (m_fd < 0)
        return;
    const int none = 0;
    ::setsockopt(m_fd, SOL_SOCKET, SO_DETACH_FILTER, &none, sizeof none); // fails when none is set
}

bool plNetSocket::SetSourceFilter(const std::vector<uint64_t>& keep, uint32_t shift)
{
    if (m_fd < 0)
        return false;
    if (shift == 0)
    {
        // Everything kept, by a filter all the same: the system's first filter costs it more than
        // one replaced, and a flood's first share should take effect at once.
        sock_filter all = BPF_STMT(BPF_RET | BPF_K, 0xFFFFFFFFu);
        sock_fprog program{1, &all};
        return ::setsockopt(m_fd, SOL_SOCKET, SO_ATTACH_FILTER, &program, sizeof program) == 0;
    }
    // A classic socket filter, run by the system on each datagram before it is queued: the IPv4
    // source address and UDP source port (the filter sees the datagram from its UDP header on)
    // against each source kept, then a random number against the share kept of the others.
    const size_t n = keep.size() < plNetSocketMaxFilterSources ? keep.size() : plNetSocketMaxFilterSources;
    const uint32_t accept = static_cast<uint32_t>(4 * n + 3);
    std::vector<sock_filter> code;
    for (size_t i = 0; i < n; ++i)
    {
        const uint32_t j = static_cast<uint32_t>(4 * i);
        code.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, static_cast<uint32_t>(SKF_NET_OFF + 12)));
        code.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<uint32_t>(keep[i] >> 16), 0, 2));
        code.push_back(BPF_STMT(BPF_LD | BPF_H | BPF_ABS, 0));
        code.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<uint32_t>(keep[i] & 0xFFFF),
                                static_cast<uint8_t>(accept - (j + 4)), 0));
    }
    const uint32_t threshold = shift >= 32 ? 0u : 1u << (32 - shift);
    code.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, static_cast<uint32_t>(SKF_AD_OFF + SKF_AD_RANDOM)));
    code.push_back(BPF_JUMP(BPF_JMP | BPF_JGE | BPF_K, threshold, 0, 1));
    code.push_back(BPF_STMT(BPF_RET | BPF_K, 0));           // dropped
    code.push_back(BPF_STMT(BPF_RET | BPF_K, 0xFFFFFFFFu)); // kept whole
    sock_fprog program{static_cast<unsigned short>(code.size()), code.data()};
    return ::setsockopt(m_fd, SOL_SOCKET, SO_ATTACH_FILTER, &program, sizeof program) == 0;
}
