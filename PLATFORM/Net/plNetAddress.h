#pragma once
// Network addresses of the game: an IPv4 address and a UDP port, written as "IP:host:port" where host
// is a dotted address, a host name, "Any" (every local interface) or "Broadcast" (255.255.255.255).
// Main thread only (a host name is looked up by the system's resolver, which may block).
#include <cstdint>
#include <string>
#include <vector>

struct plNetAddress
{
    uint32_t ip = 0;   // host byte order; 0 is "Any"
    uint16_t port = 0; // 0: chosen by the system when bound

    // Parses "IP:host:port" (the "IP:" prefix may be left out; a missing port is 0; a port part is
    // read as its leading digits, so "IP:10.0.0.5:3000:28999" gives port 3000). False for an unknown
    // host, a port above 65535 or a text without a host part other than "IP::port" (which gives Any).
    static bool Parse(const std::string& text, plNetAddress& out);
    // "IP:a.b.c.d:port", or "IP:Any:port".
    std::string ToString() const;
    static plNetAddress Loopback(uint16_t port) { return {0x7F000001u, port}; }
    static plNetAddress Broadcast(uint16_t port) { return {0xFFFFFFFFu, port}; }

    bool operator==(const plNetAddress& other) const { return ip == other.ip && port == other.port; }
    bool operator!=(const plNetAddress& other) const { return !(*this == other); }
    bool operator<(const plNetAddress& other) const { return ip != other.ip ? ip < other.ip : port < other.port; }
};

// The machine's IPv4 addresses as dotted texts, in the order the system lists its interfaces, each
// once, loopback included; empty when the system gives none.
std::vector<std::string> plNetGetLocalAddresses();
// The directed broadcast address of every interface that has one (port 0), each once.
std::vector<plNetAddress> plNetGetBroadcastAddresses();
