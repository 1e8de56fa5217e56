#include "SIMU/SimuPath/spCellAStar.h"

#include <gtest/gtest.h>

namespace
{
TEST(spCellAStar, StepsCostMoreAcrossACornerThanAcrossASide)
{
    EXPECT_EQ(spCellAStar::s_GetStepCost(1, 1), 0.0f); // nothing before the start-up fills it
    spCellAStar::s_InitStatic();
    const struct
    {
        int32_t dx;
        int32_t dy;
        float cost;
    } cases[] = {
        {-1, -1, 1.14f}, {0, -1, 1.0f}, {1, -1, 1.14f}, {-1, 0, 1.0f}, {0, 0, 0.0f},
        {1, 0, 1.0f},    {-1, 1, 1.14f}, {0, 1, 1.0f},  {1, 1, 1.14f},
        {2, 0, 0.0f},    {0, -2, 0.0f}, // not a neighbour
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.dx << "," << c.dy);
        EXPECT_EQ(spCellAStar::s_GetStepCost(c.dx, c.dy), c.cost);
    }
}
} // namespace
