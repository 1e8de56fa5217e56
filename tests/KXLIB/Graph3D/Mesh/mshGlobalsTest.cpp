#include "KXLIB/Graph3D/Mesh/mshGlobals.h"

#include <gtest/gtest.h>

namespace
{
TEST(mshGlobals, TheTwoSettingsKeepWhatStartUpGivesThem)
{
    EXPECT_EQ(mshGetGlobalSwitch(), 0);
    EXPECT_EQ(mshGetGlobalWord(), 0);
    mshSetGlobalSwitch(1);
    mshSetGlobalWord(-7);
    EXPECT_EQ(mshGetGlobalSwitch(), 1);
    EXPECT_EQ(mshGetGlobalWord(), -7);
    mshSetGlobalWord(0);
    EXPECT_EQ(mshGetGlobalWord(), 0);
}
} // namespace
