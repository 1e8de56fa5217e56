/*
 * Keeps one address list in a function-local static; each look-up clears and refills it, so a
 * reference from netgGetLocalAddressList shows the newest result.
 */
#include "NETWORK/NetGame/netgLocalHostAddresses.h"
#include "PLATFORM/Net/plNetAddress.h"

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
    for (const std::string& address : plNetGetLocalAddresses())
        list.push_back(kxString(address.c_str()));
    return static_cast<int32_t>(list.size());
}

const kxVString& netgGetLocalAddressList()
{
    return Addresses();
}
