#include "NETWORK/NetGame/netgLocalHostAddresses.h"

#include <arpa/inet.h>
#include <cstring>
#include <ifaddrs.h>
#include <netinet/in.h>

namespace
{
kxVString& Addresses()
{
    static kxVString addresses;
    return addresses;
}
} // namespace

int32_t netgGetLocalHostAddresses()
{
    kxVString& list = Addresses();
    list.clear();
    ifaddrs* interfaces = nullptr;
    if (::getifaddrs(&interfaces) != 0)
        return 0;
    for (const ifaddrs* i = interfaces; i; i = i->ifa_next)
    {
        if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET)
            continue;
        char text[INET_ADDRSTRLEN] = {};
        const in_addr& address = reinterpret_cast<const sockaddr_in*>(i->ifa_addr)->sin_addr;
        if (!::inet_ntop(AF_INET, &address, text, sizeof text))
            continue;
        bool known = false;
        for (const kxString& s : list)
            known = known || std::strcmp(s.GetText(), text) == 0;
        if (!known)
            list.push_back(kxString(text));
    }
    ::freeifaddrs(interfaces);
    return static_cast<int32_t>(list.size());
}

const kxVString& netgGetLocalAddressList()
{
    return Addresses();
}
