/*
 * Checks that the global word starts at zero and returns the value last set.
 */
#include "KXLIB/Graph3D/Mesh/mshGlobals.h"

#include <gtest/gtest.h>

namespace
{
TEST(mshGlobals, TheSettingKeepsWhatStartUpGivesIt)
{
    EXPECT_EQ(mshGetGlobalWord(), 0);
    mshSetGlobalWord(-7);
    EXPECT_EQ(mshGetGlobalWord(), -7);
    mshSetGlobalWord(0);
    EXPECT_EQ(mshGetGlobalWord(), 0);
}
} // namespace
