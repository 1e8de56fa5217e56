#include "NETWORK/NetGame/netgLocalHostAddresses.h"

#include "PLATFORM/Net/plNetAddress.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace
{
TEST(netgLocalHostAddresses, TheLookUpKeepsEachIpv4AddressOnceLoopbackIncluded)
{
    EXPECT_TRUE(netgGetLocalAddressList().empty()); // nothing before the first look-up
    const int32_t found = netgGetLocalHostAddresses();
    const kxVString& list = netgGetLocalAddressList();
    ASSERT_EQ(static_cast<size_t>(found), list.size());
    std::set<std::string> seen;
    for (const kxString& address : list)
    {
        SCOPED_TRACE(address.GetText());
        plNetAddress parsed;
        EXPECT_TRUE(plNetAddress::Parse(address.GetText(), parsed)); // a dotted quad
        EXPECT_NE(parsed.ip, 0u);
        EXPECT_TRUE(seen.insert(address.GetText()).second);
    }
    if (found > 0) // a system without interfaces gives none
    {
        EXPECT_EQ(seen.count("127.0.0.1"), 1u);
    }
    // A second look-up replaces the list rather than adding to it.
    EXPECT_EQ(netgGetLocalHostAddresses(), found);
    EXPECT_EQ(netgGetLocalAddressList().size(), list.size());
}
} // namespace
