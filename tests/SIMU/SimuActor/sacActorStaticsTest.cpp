/*
 * Checks that the transport text is empty until sacInitActorStatics fills it with "transport".
 */
#include "SIMU/SimuActor/sacActorStatics.h"

#include <gtest/gtest.h>

namespace
{
TEST(sacActorStatics, TheTransportTextIsFilledAtProgramStart)
{
    EXPECT_STREQ(sacGetTransportText(), "");
    sacInitActorStatics();
    EXPECT_STREQ(sacGetTransportText(), "transport");
}
} // namespace
