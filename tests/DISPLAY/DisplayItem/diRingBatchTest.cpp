/*
 * Checks the geometry a ring batch produces and how it behaves with no graphics device. The index
 * and corner tests call static functions on plain arrays, so they need neither a device nor a
 * batch object. The last test builds a batch without a device and expects each step to report
 * failure and leave the queue empty.
 */
#include "DISPLAY/DisplayItem/diRingBatch.h"
#include "KXLIB/math/mmFrustum.h"

#include <gtest/gtest.h>

#include <vector>

// The shared index buffer draws each ring's square as two triangles of its own four vertices.
TEST(diRingBatch, EachQuadOfTheIndexBufferIsTwoTrianglesOfItsOwnFourVertices)
{
    // The filler value makes an index that s_FillIndices skips show up as a mismatch.
    std::vector<uint16_t> indices(diRingBatch::INDEX_COUNT, 0xFFFF);
    diRingBatch::s_FillIndices(indices.data());
    // Each quad shifts this pattern by four, so quad 2 must read 8, 9, 10, 9, 11, 10.
    const uint16_t first[6] = {0, 1, 2, 1, 3, 2};
    for (uint32_t quad = 0; quad < diRingBatch::INDEX_COUNT / 6; ++quad)
        for (uint32_t i = 0; i < 6; ++i)
            ASSERT_EQ(indices[quad * 6 + i], first[i] + 4 * quad) << "quad " << quad;
    EXPECT_EQ(diRingBatch::INDEX_COUNT / 6 * 4, diRingBatch::VERTEX_COUNT) << "one batch fills the vertex buffer";
}

TEST(diRingBatch, ARingIsTheFlatSquareOfItsRadiusJustAboveItsCentre)
{
    mmPnt3<float> corners[4];
    diRingBatch::s_Corners(mmPnt3<float>(100, 200, 30), 50, corners);
    // Centre (100, 200, 30) with radius 50 spans x 50 to 150 and y 150 to 250, raised by 0.1. In
    // this corner order the index pattern's two triangles share the diagonal from 1 to 2 and fill
    // the square.
    const mmPnt3<float> expected[4] = {{150, 250, 30.1f}, {50, 250, 30.1f}, {150, 150, 30.1f}, {50, 150, 30.1f}};
    for (int i = 0; i < 4; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_FLOAT_EQ(corners[i].x, expected[i].x);
        EXPECT_FLOAT_EQ(corners[i].y, expected[i].y);
        EXPECT_FLOAT_EQ(corners[i].z, expected[i].z);
    }
}

TEST(diRingBatch, WithoutADeviceNothingIsMadeOrQueued)
{
    diRingBatch rings;
    EXPECT_FALSE(rings.Init());
    EXPECT_FALSE(rings.IsReady());
    EXPECT_FALSE(rings.Begin());
    mmFrustum frustum{};
    EXPECT_FALSE(rings.DrawRing(frustum, mmPnt3<float>(0, 0, 0), 100, 0x50FF0000u));
    EXPECT_EQ(rings.GetQueuedVertices(), 0u);
}
