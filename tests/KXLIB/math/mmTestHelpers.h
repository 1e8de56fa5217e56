/*
 * Builds matrices from plain 4x4 tables, transforms single points, and compares matrices, points
 * and quaternions one component at a time. The comparisons use non-fatal expectations, so one call
 * can report several wrong components and the calling test carries on.
 */
#pragma once
// Comparisons shared by the math tests.
#include "KXLIB/math/mmMatrix44.h"
#include "KXLIB/math/mmQuaternion.h"

#include <gtest/gtest.h>

using Rows = float[4][4];

// Taking the table by reference to float[4][4] makes the compiler reject one of another size. Rows
// and columns map straight onto m[i][j], with no transposing.
inline mmMatrix44 MakeMatrix(const Rows& rows)
{
    mmMatrix44 out;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            out.m[i][j] = rows[i][j];
    return out;
}

inline void ExpectMatrixNear(const mmMatrix44& actual, const Rows& expected, float tolerance)
{
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            EXPECT_NEAR(actual.m[i][j], expected[i][j], tolerance) << "element " << i << j;
}

// The tolerance is inclusive, so a value of 0 asks for equal components.
inline void ExpectPointNear(const mmPnt3<float>& actual, const mmPnt3<float>& expected, float tolerance)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

// Uses plain float equality: -0 equals 0, and a NaN on either side fails.
inline void ExpectPointEq(const mmPnt3<float>& actual, const mmPnt3<float>& expected)
{
    EXPECT_EQ(actual.x, expected.x);
    EXPECT_EQ(actual.y, expected.y);
    EXPECT_EQ(actual.z, expected.z);
}

// Signs count here: q and -q are the same rotation but do not match.
inline void ExpectQuaternionNear(const mmQuaternion& actual, const mmQuaternion& expected, float tolerance)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
    EXPECT_NEAR(actual.w, expected.w, tolerance);
}

// Wraps the output-parameter form of mmTransformPoint so that a transformed point can be used
// inside an expression.
inline mmPnt3<float> Transformed(const mmMatrix44& m, const mmPnt3<float>& p)
{
    mmPnt3<float> out;
    mmTransformPoint(out, m, p);
    return out;
}
