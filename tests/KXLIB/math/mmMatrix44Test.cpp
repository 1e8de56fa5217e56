// Reference values were worked out apart from the code under test (python3, double precision):
// rotations by Rodrigues' formula applied to the basis vectors (row i is the image of axis i, since
// points are rows multiplied on the left), quaternion matrices by rotating the basis vectors with
// q v q*, view matrices as the inverse of the camera's world frame, inverses by Gauss-Jordan
// elimination, and the projection from its geometric meaning (x scale = 1 / tan(horizontal fov / 2)).
#include "KXLIB/Core/kxStringBasic.h"
#include "KXLIB/math/mmMatrix44.h"
#include "KXLIB/math/mmQuaternion.h"
#include "mmTestHelpers.h"
#include "mmTestStream.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <numbers>

namespace
{
constexpr float kPi = std::numbers::pi_v<float>;

// One way to build a matrix and the rows it must give. Wrapping the call in a std::function lets
// setters with different parameter lists share one table.
struct BuildCase
{
    const char* name;
    std::function<void(mmMatrix44&)> build;
    Rows expected;
};
} // namespace

TEST(mmMatrix44, DefaultIsZeroAndIdentityIsTheUnitMatrix)
{
    const Rows zero = {};
    ExpectMatrixNear(mmMatrix44(), zero, 0.0f);
    mmMatrix44 m;
    m.SetIdentity();
    const Rows identity = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    ExpectMatrixNear(m, identity, 0.0f);
}

TEST(mmMatrix44, ConstructionsMatchTheirDirect3DDefinitions)
{
    // In the oblique view the columns are right, up and backward, and the last row is minus the
    // eye dotted with each: -(100 · -0.8 + 200 · -0.6) = 200. The projection terms for near 10 and
    // far 1000 are 1000 / (10 - 1000) = -1.0101 and 10 · 1000 / (10 - 1000) = -10.101. A turn of
    // 0.7 about (0, -4, 0) equals -0.7 about +Y, provided the axis is normalised first.
    const BuildCase cases[] = {
        {"Scaling", [](mmMatrix44& m) { m.SetScaling(2, -3, 0.5f); },
         {{2, 0, 0, 0}, {0, -3, 0, 0}, {0, 0, 0.5f, 0}, {0, 0, 0, 1}}},
        {"RotationX 0.5", [](mmMatrix44& m) { m.SetRotationX(0.5f); },
         {{1, 0, 0, 0}, {0, 0.877582562f, 0.479425539f, 0}, {0, -0.479425539f, 0.877582562f, 0}, {0, 0, 0, 1}}},
        {"RotationY 0.5", [](mmMatrix44& m) { m.SetRotationY(0.5f); },
         {{0.877582562f, 0, -0.479425539f, 0}, {0, 1, 0, 0}, {0.479425539f, 0, 0.877582562f, 0}, {0, 0, 0, 1}}},
        {"RotationZ 0.5", [](mmMatrix44& m) { m.SetRotationZ(0.5f); },
         {{0.877582562f, 0.479425539f, 0, 0}, {-0.479425539f, 0.877582562f, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}},
        {"RotationZ -2.5", [](mmMatrix44& m) { m.SetRotationZ(-2.5f); },
         {{-0.801143616f, -0.598472144f, 0, 0}, {0.598472144f, -0.801143616f, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}},
        {"RotationAxis (1,2,3) 1.2", [](mmMatrix44& m) { m.SetRotationAxis(mmPnt3<float>(1, 2, 3), 1.2f); },
         {{0.407903629f, 0.83838552f, -0.361558223f, 0},
          {-0.656202022f, 0.544541253f, 0.522373172f, 0},
          {0.634833471f, 0.0241773245f, 0.772270627f, 0},
          {0, 0, 0, 1}}},
        {"RotationAxis not unit (0,-4,0) 0.7", [](mmMatrix44& m) { m.SetRotationAxis(mmPnt3<float>(0, -4, 0), 0.7f); },
         {{0.764842187f, 0, 0.644217687f, 0}, {0, 1, 0, 0}, {-0.644217687f, 0, 0.764842187f, 0}, {0, 0, 0, 1}}},
        {"RotationQuaternion (1,2,3) 1.2",
         [](mmMatrix44& m) { m.SetRotationQuaternion(mmQuaternion(0.150907049f, 0.301814097f, 0.452721146f, 0.825335615f)); },
         {{0.407903629f, 0.83838552f, -0.361558223f, 0},
          {-0.656202022f, 0.544541253f, 0.522373172f, 0},
          {0.634833471f, 0.0241773245f, 0.772270627f, 0},
          {0, 0, 0, 1}}},
        {"RotationQuaternion (-1,1,0.5) 2.9",
         [](mmMatrix44& m) { m.SetRotationQuaternion(mmQuaternion(-0.661808661f, 0.661808661f, 0.33090433f, 0.120502769f)); },
         {{-0.0949767584f, -0.79623163f, -0.597490256f, 0},
          {-0.955731183f, -0.0949767584f, 0.278491151f, 0},
          {-0.278491151f, 0.597490256f, -0.751962813f, 0},
          {0, 0, 0, 1}}},
        {"LookAtRH oblique",
         [](mmMatrix44& m) { m.SetLookAtRH(mmPnt3<float>(100, 200, 50), mmPnt3<float>(130, 160, 20), mmPnt3<float>(0, 0, 1)); },
         {{-0.8f, 0.308697453f, -0.514495755f, 0},
          {-0.6f, -0.411596604f, 0.685994341f, 0},
          {0, 0.857492926f, 0.514495755f, 0},
          {200, 8.57492926f, -111.47408f, 1}}},
        {"LookAtRH along the forward axis",
         [](mmMatrix44& m) { m.SetLookAtRH(mmPnt3<float>(0, 0, 0), mmPnt3<float>(0, -1, 0), mmPnt3<float>(0, 0, 1)); },
         {{-1, 0, 0, 0}, {0, 0, 1, 0}, {0, 1, 0, 0}, {0, 0, 0, 1}}},
        {"Perspective 90 deg 4:3", [](mmMatrix44& m) { m.SetPerspective(kPi / 2, 4.0f / 3, 10, 1000); },
         {{1, 0, 0, 0}, {0, 1.33333333f, 0, 0}, {0, 0, -1.01010101f, -1}, {0, 0, -10.1010101f, 0}}},
        {"Perspective 1 rad 16:9", [](mmMatrix44& m) { m.SetPerspective(1.0f, 16.0f / 9, 1, 5000); },
         {{1.83048772f, 0, 0, 0}, {0, 3.25420039f, 0, 0}, {0, 0, -1.00020004f, -1}, {0, 0, -1.00020004f, 0}}},
    };
    for (const BuildCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        mmMatrix44 m;
        for (auto& row : m.m) // garbage that every construction must overwrite
            for (float& v : row)
                v = 7.0f;
        c.build(m);
        // The tolerance grows with the last row, where float rounding is largest: about 6e-4 for
        // the oblique view with its 200 and -111.47, but 2e-6 for a pure rotation, whose last row
        // holds zeros there.
        ExpectMatrixNear(m, c.expected, 2e-6f * (1 + std::fabs(m.m[3][0]) + std::fabs(m.m[3][2])));
    }
}

TEST(mmMatrix44, RotationsTurnTheAxesRightHanded)
{
    struct Case
    {
        const char* name;
        void (mmMatrix44::*rotate)(float);
        mmPnt3<float> from, to;
    };
    // Member pointers let one loop drive the three setters. Each row names the axis that a
    // positive quarter turn must carry onto the next one, which a wrong sign of the sine would
    // reverse.
    const Case cases[] = {
        {"X: Y to Z", &mmMatrix44::SetRotationX, {0, 1, 0}, {0, 0, 1}},
        {"Y: Z to X", &mmMatrix44::SetRotationY, {0, 0, 1}, {1, 0, 0}},
        {"Z: X to Y", &mmMatrix44::SetRotationZ, {1, 0, 0}, {0, 1, 0}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        mmMatrix44 m;
        (m.*c.rotate)(kPi / 2);
        // Not exact, because kPi / 2 is a rounded float and its cosine comes out near -4e-8 rather
        // than 0.
        ExpectPointNear(Transformed(m, c.from), c.to, 1e-7f);
    }
}

TEST(mmMatrix44, InverseMatchesGaussJordan)
{
    struct Case
    {
        const char* name;
        Rows input;
        Rows expected;
    };
    // The general case has a last column other than (0, 0, 0, 1), so an inverse that treated its
    // input as affine would fail it.
    const Case cases[] = {
        {"affine", {{2, 0, 1, 0}, {1, 3, 0, 0}, {0, 1, 4, 0}, {5, -2, 7, 1}},
         {{0.48f, 0.04f, -0.12f, 0}, {-0.16f, 0.32f, 0.04f, 0}, {0.04f, -0.08f, 0.24f, 0}, {-3, 1, -1, 1}}},
        {"general", {{1, 2, 3, 4}, {0, 1, 0, 2}, {3, 0, 1, 0}, {1, 1, 1, 1}},
         {{-0.125f, 0.25f, 0.375f, 0}, {-0.5f, 0, -0.5f, 2}, {0.375f, -0.75f, -0.125f, 0}, {0.25f, 0.5f, 0.25f, -1}}},
        {"scaling", {{2, 0, 0, 0}, {0, 4, 0, 0}, {0, 0, 8, 0}, {0, 0, 0, 1}},
         {{0.5f, 0, 0, 0}, {0, 0.25f, 0, 0}, {0, 0, 0.125f, 0}, {0, 0, 0, 1}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        mmMatrix44 inv;
        ASSERT_TRUE(inv.SetInverse(MakeMatrix(c.input)));
        ExpectMatrixNear(inv, c.expected, 1e-6f);

        mmMatrix44 self = MakeMatrix(c.input); // in place
        // Source and target are one object here, so writing result elements before the input has
        // been fully read would spoil the inverse.
        ASSERT_TRUE(self.SetInverse(self));
        ExpectMatrixNear(self, c.expected, 1e-6f);
    }
}

TEST(mmMatrix44, InverseOfAMatrixWithAZeroRowFailsAndLeavesTheTarget)
{
    // A zero row makes the determinant zero. Trying it in each of the four positions checks that
    // the failure is noticed wherever the row lies.
    for (int row = 0; row < 4; ++row)
    {
        SCOPED_TRACE(row);
        Rows rows = {{1, 2, 3, 4}, {0, 1, 0, 2}, {3, 0, 1, 0}, {1, 1, 1, 1}};
        for (float& v : rows[row])
            v = 0;
        mmMatrix44 target;
        // A recognisable starting value: if the inverse fails, the target must keep it whole,
        // without partly written elements.
        target.SetScaling(5, 6, 7);
        EXPECT_FALSE(target.SetInverse(MakeMatrix(rows)));
        const Rows unchanged = {{5, 0, 0, 0}, {0, 6, 0, 0}, {0, 0, 7, 0}, {0, 0, 0, 1}};
        ExpectMatrixNear(target, unchanged, 0.0f);
    }
}

TEST(mmMatrix44, TransposeSwapsRowsAndColumnsEvenInPlace)
{
    // Sixteen different values, so an element that lands in the wrong place cannot go unnoticed.
    const Rows rows = {{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}, {13, 14, 15, 16}};
    const Rows expected = {{1, 5, 9, 13}, {2, 6, 10, 14}, {3, 7, 11, 15}, {4, 8, 12, 16}};
    mmMatrix44 t;
    t.SetTranspose(MakeMatrix(rows));
    ExpectMatrixNear(t, expected, 0.0f);
    mmMatrix44 self = MakeMatrix(rows);
    // A plain element-by-element copy would overwrite values such as m[1][0] before they had been
    // read for m[0][1].
    self.SetTranspose(self);
    ExpectMatrixNear(self, expected, 0.0f);
}

// The order of composition is what callers get wrong: each case maps (1, 0, 0) through a scale by 2
// and a move by (1, 0, 0); scaling first gives (3, 0, 0), moving first (4, 0, 0).
TEST(mmMatrix44, CompositionAppliesTheDocumentedTransformFirst)
{
    mmMatrix44 scale;
    scale.SetScaling(2, 2, 2);
    mmMatrix44 move;
    move.SetTranslationMatrix(mmPnt3<float>(1, 0, 0));
    const mmPnt3<float> p(1, 0, 0);
    const mmPnt3<float> scaledFirst(3, 0, 0);
    const mmPnt3<float> movedFirst(4, 0, 0);

    // With points as rows, SetProduct(a, b) sends a point through b and then a. Here x goes 1, 2,
    // 3; with the operands swapped it goes 1, 2, 4.
    mmMatrix44 m;
    m.SetProduct(move, scale); // b = scale applies first
    ExpectPointEq(Transformed(m, p), scaledFirst);
    m.SetProduct(scale, move);
    ExpectPointEq(Transformed(m, p), movedFirst);

    m = move;
    m.PreMultiply(scale); // scale · move
    ExpectPointEq(Transformed(m, p), scaledFirst);

    m = scale;
    m.Translate(mmPnt3<float>(1, 0, 0)); // T · S
    ExpectPointEq(Transformed(m, p), movedFirst);

    m = move;
    m.Scale(mmPnt3<float>(2, 2, 2)); // S · T
    ExpectPointEq(Transformed(m, p), scaledFirst);

    m = scale; // operands may be the target itself
    // The target is also the first operand, so the product must not read elements it has already
    // replaced. The move still applies first: (1 + 1) · 2 = 4.
    m.SetProduct(m, move);
    ExpectPointEq(Transformed(m, p), movedFirst);
}

TEST(mmMatrix44, TranslateOnARotationMovesThePointBeforeRotating)
{
    // Starting from the origin separates the two orders: a translation applied after the rotation
    // would leave the point at (1, 0, 0).
    mmMatrix44 m;
    m.SetRotationZ(kPi / 2);
    m.Translate(mmPnt3<float>(1, 0, 0));
    // (0, 0, 0) moved to (1, 0, 0), then turned a quarter about Z to (0, 1, 0).
    ExpectPointNear(Transformed(m, mmPnt3<float>(0, 0, 0)), mmPnt3<float>(0, 1, 0), 1e-7f);
}

TEST(mmMatrix44, RotateAppliesTheNewRotationBeforeTheExistingTransform)
{
    struct Case
    {
        const char* name;
        void (mmMatrix44::*rotate)(float);
        mmPnt3<float> from, expected;
    };
    // Existing transform: move by (10, 0, 0). The quarter turn happens first.
    const Case cases[] = {
        {"X", &mmMatrix44::RotateX, {0, 1, 0}, {10, 0, 1}},
        {"Y", &mmMatrix44::RotateY, {0, 0, 1}, {11, 0, 0}},
        {"Z", &mmMatrix44::RotateZ, {1, 0, 0}, {10, 1, 0}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        mmMatrix44 m;
        // The offset of 10 shows the order. In the Y case (0, 0, 1) turns to (1, 0, 0) and moves
        // to (11, 0, 0); moving first would turn the offset too and give (1, 0, -10).
        m.SetTranslationMatrix(mmPnt3<float>(10, 0, 0));
        (m.*c.rotate)(kPi / 2);
        // Looser than for a bare rotation, since floats near 10 are already about 1e-6 apart.
        ExpectPointNear(Transformed(m, c.from), c.expected, 1e-6f);
    }
}

TEST(mmMatrix44, SetTransformScalesThenRotatesThenMoves)
{
    struct Case
    {
        const char* name;
        mmPnt3<float> translation;
        mmQuaternion rotation;
        mmPnt3<float> scale, point, expected;
    };
    // Sine and cosine of 45 degrees. Quaternions hold half the angle with w last, so (0, 0, h, h)
    // is a 90 degree turn about Z and (0, 0, 0, 1) is no turn.
    const float h = std::sqrt(0.5f);
    const Case cases[] = {
        {"uniform scale, no rotation", {1, 0, 0}, {0, 0, 0, 1}, {2, 2, 2}, {1, 0, 0}, {3, 0, 0}},
        // (1,1,1) scaled to (1,2,3), turned a quarter about Z to (-2,1,3), moved by (10,20,30).
        {"quarter turn about Z", {10, 20, 30}, {0, 0, h, h}, {1, 2, 3}, {1, 1, 1}, {8, 21, 33}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        mmMatrix44 m;
        m.SetTransform(c.translation, c.rotation, c.scale);
        ExpectPointNear(Transformed(m, c.point), c.expected, 1e-5f);
        // The corner element must stay exactly 1, or the matrix would no longer keep w = 1 for
        // points.
        EXPECT_EQ(m.m[3][3], 1.0f);
    }
}

TEST(mmMatrix44, AxisAccessorsReadAndWriteRowsWithYNegated)
{
    mmMatrix44 m;
    m.SetIdentity();
    m.SetXAxis(mmPnt3<float>(1, 2, 3));
    m.SetYAxisNegated(mmPnt3<float>(4, 5, 6));
    m.SetZAxis(mmPnt3<float>(7, 8, 9));
    m.SetTranslation(mmPnt3<float>(10, 11, 12));
    // The second row is stored with its sign flipped, (4, 5, 6) as (-4, -5, -6). The last column
    // is still that of the identity, so the setters must write the first three elements of a row
    // and nothing else.
    const Rows expected = {{1, 2, 3, 0}, {-4, -5, -6, 0}, {7, 8, 9, 0}, {10, 11, 12, 1}};
    ExpectMatrixNear(m, expected, 0.0f);

    mmPnt3<float> v;
    m.GetXAxis(v);
    ExpectPointEq(v, mmPnt3<float>(1, 2, 3));
    // The getter negates again, so a value written through the matching setter comes back
    // unchanged.
    m.GetYAxisNegated(v);
    ExpectPointEq(v, mmPnt3<float>(4, 5, 6));
    m.GetZAxis(v);
    ExpectPointEq(v, mmPnt3<float>(7, 8, 9));
    m.GetTranslation(v);
    ExpectPointEq(v, mmPnt3<float>(10, 11, 12));

    m.SetTranslationMatrix(mmPnt3<float>(-1, -2, -3)); // resets the axes too
    const Rows moved = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {-1, -2, -3, 1}};
    ExpectMatrixNear(m, moved, 0.0f);
}

TEST(mmMatrix44, SetAxesScaleRescalesEachAxisAndKeepsAZeroAxis)
{
    // Row lengths are 5, 0 and 2. Asking for 10 doubles the first row to (6, 0, 8), and asking for
    // 0.5 multiplies the third by 0.25. The zero row has no direction to scale and must stay zero
    // instead of becoming NaN; the translation is not touched.
    const Rows rows = {{3, 0, 4, 0}, {0, 0, 0, 0}, {0, -2, 0, 0}, {5, 6, 7, 1}};
    mmMatrix44 m = MakeMatrix(rows);
    m.SetAxesScale(mmPnt3<float>(10, 3, 0.5f));
    const Rows expected = {{6, 0, 8, 0}, {0, 0, 0, 0}, {0, -0.5f, 0, 0}, {5, 6, 7, 1}};
    ExpectMatrixNear(m, expected, 0.0f);
}

TEST(mmMatrix44, PerspectiveMapsTheViewVolumeToTheUnitDepthRange)
{
    mmMatrix44 view;
    view.SetLookAtRH(mmPnt3<float>(0, 0, 0), mmPnt3<float>(0, -1, 0), mmPnt3<float>(0, 0, 1));
    mmMatrix44 proj;
    proj.SetPerspective(kPi / 2, 2.0f, 10, 1000);
    struct Case
    {
        const char* name;
        mmPnt3<float> world, screen;
    };
    // Forward is -Y, right is -X, up is +Z; a 90 degree horizontal field sees x = ±depth, the vertical
    // one z = ±depth / 2. Depth at distance 50: (50 · 1000 - 10 · 1000) / (990 · 50).
    const Case cases[] = {
        {"near centre", {0, -10, 0}, {0.5f, 0.5f, 0}},
        {"far centre", {0, -1000, 0}, {0.5f, 0.5f, 1}},
        {"right edge", {-50, -50, 0}, {1, 0.5f, 0.808080808f}},
        {"left edge", {50, -50, 0}, {0, 0.5f, 0.808080808f}},
        {"top edge", {0, -50, 25}, {0.5f, 0, 0.808080808f}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        mmPnt3<float> out;
        // At the right edge world x = -50 is view x = 50, which divided by the depth 50 gives 1,
        // and (1 + 1) / 2 puts it at screen x = 1. Screen y runs downwards: z = 25 times the y
        // scale 2, over 50, gives 1, and 1 - (1 + 1) / 2 = 0.
        mmProjectToScreen(view, proj, c.world, out);
        EXPECT_NEAR(out.x, c.screen.x, 1e-6f);
        EXPECT_NEAR(out.y, c.screen.y, 1e-6f);
        EXPECT_NEAR(out.z, c.screen.z, 1e-6f);
    }
}

TEST(mmMatrix44, OffsetNearFarGivesTheProjectionOfTheMovedPlanes)
{
    struct Case
    {
        float nearDist, farDist, dNear, dFar;
    };
    // The last two numbers are added to the near and far distances. The middle row adds nothing,
    // so it checks that recovering the old distances and writing them back does no harm.
    const Case cases[] = {{10, 1000, 5, -100}, {1, 5000, 0, 0}, {50, 200, -25, 800}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.nearDist << " " << c.farDist);
        mmMatrix44 moved;
        moved.SetPerspective(1.2f, 1.5f, c.nearDist, c.farDist);
        moved.OffsetNearFar(c.dNear, c.dFar);
        // The expected terms are worked out afresh from the moved distances, not from the old
        // matrix. In the first case n = 15 and f = 900, so m22 = 900 / -885 = -1.017 and m32 = 15
        // · 900 / -885 = -15.25.
        const float n = c.nearDist + c.dNear;
        const float f = c.farDist + c.dFar;
        // Right-handed depth terms: z' = (z f + n f) / (n - f), w' = -z.
        const float m22 = static_cast<float>(double(f) / (double(n) - f));
        const float m32 = static_cast<float>(double(n) * f / (double(n) - f));
        // Relative tolerance, because the depth terms differ in size from case to case.
        EXPECT_NEAR(moved.m[2][2], m22, 1e-5f * std::fabs(m22));
        EXPECT_NEAR(moved.m[3][2], m32, 1e-5f * std::fabs(m32));
        EXPECT_EQ(moved.m[2][3], -1.0f);
    }
}

TEST(mmMatrix44, FromTwoDirectionsTurnsTheFirstDirectionOntoTheSecond)
{
    struct Case
    {
        mmPnt3<float> origin, p1, p2;
    };
    // p1 and p2 are points, and the directions are taken from the origin to them. The fourth case
    // gives equal directions, whose cross product is zero and supplies no turning axis. The fifth
    // needs more than a quarter turn: the cosine is -20 / 25 = -0.8.
    const Case cases[] = {
        {{0, 0, 0}, {0, -1, 0}, {1, 0, 0}},
        {{100, 50, -20}, {100, 50, 80}, {130, 10, -20}},
        {{1, 2, 3}, {4, -6, 15}, {-3, 9, 1}},
        {{0, 0, 0}, {2, 2, 0}, {2, 2, 0}},
        {{0, 0, 0}, {0, 0, -5}, {0, 3, 4}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.p1.x << "," << c.p1.y << "," << c.p1.z);
        mmMatrix44 m;
        m.SetFromTwoDirections(c.origin, c.p1, c.p2);
        mmPnt3<float> t;
        m.GetTranslation(t);
        ExpectPointEq(t, c.origin);

        // With the translation cleared, a direction can be sent through the same point transform
        // without being shifted.
        mmMatrix44 rotation = m; // direction only
        rotation.SetTranslation(mmPnt3<float>(0, 0, 0));
        ExpectPointNear(Transformed(rotation, mmNormalize(c.p1 - c.origin)), mmNormalize(c.p2 - c.origin), 2e-6f);
        mmPnt3<float> x, y, z, xy;
        rotation.GetXAxis(x);
        // This returns the negated row, so it is multiplied by -1 below to recover the real Y
        // axis. Unit length and a right angle would also hold for a mirrored matrix; the cross
        // product catches that, since it would give -Z.
        rotation.GetYAxisNegated(y);
        rotation.GetZAxis(z);
        EXPECT_NEAR(x.Length(), 1.0f, 2e-6f);
        EXPECT_NEAR(y.Length(), 1.0f, 2e-6f);
        EXPECT_NEAR(mmPnt3<float>::Dot(x, y), 0.0f, 2e-6f);
        mmPnt3<float>::Cross(xy, x, y * -1.0f); // a rotation: X x Y = Z
        ExpectPointNear(xy, z, 2e-6f);
    }
}

TEST(mmMatrix44, InequalityLooksAtEveryElement)
{
    mmMatrix44 a;
    a.SetIdentity();
    EXPECT_FALSE(a != a);
    for (int i = 0; i < 16; ++i)
    {
        SCOPED_TRACE(i);
        mmMatrix44 b = a;
        // Index i runs row by row, for example 6 is m[1][2]. The copy is made anew in each round,
        // so exactly one element differs from a.
        b.m[i / 4][i % 4] += 0.5f;
        EXPECT_TRUE(a != b);
    }
}

TEST(mmMatrix44, StreamFormIsSixteenFloatsRowByRow)
{
    mmMatrix44 m;
    // Distinct values that a float holds exactly, so the stored form can be compared with == and a
    // swapped row or column is caught.
    for (int i = 0; i < 16; ++i)
        m.m[i / 4][i % 4] = float(i) + 0.25f;
    mmTestStream out(kxSTREAM_WRITE);
    ASSERT_TRUE(m.Serialize(out));
    ASSERT_EQ(out.bytes.size(), 64u);
    float stored[16];
    std::memcpy(stored, out.bytes.data(), 64);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(stored[i], float(i) + 0.25f);

    // The same Serialize call loads or saves according to the mode of the stream it is given.
    mmTestStream in(kxSTREAM_READ);
    in.bytes = out.bytes;
    mmMatrix44 back;
    ASSERT_TRUE(back.Serialize(in));
    EXPECT_FALSE(back != m);

    mmTestStream cut(kxSTREAM_READ);
    // 63 bytes hold fifteen whole floats and three bytes of the last, so a read that runs out
    // within the final element must still be reported as a failure.
    cut.bytes.assign(out.bytes.begin(), out.bytes.begin() + 63);
    EXPECT_FALSE(back.Serialize(cut));
}

TEST(mmMatrix44, DumpAppendsOneLinePerRowWithACommaAfterEachElement)
{
    // The existing text must survive: Dump appends, and begins with a line break of its own.
    kxString text("M=");
    mmMatrix44 m;
    m.SetIdentity();
    m.Dump(text);
    EXPECT_STREQ(text.GetText(), "M=\n1,0,0,0,\n0,1,0,0,\n0,0,1,0,\n0,0,0,1,\n");

    kxString other;
    // Pins the number format: six significant digits without trailing zeros, and an exponent for
    // very large or small values, as in 1.23457e+07 and 1e-07.
    m.SetTranslation(mmPnt3<float>(-0.5f, 12345678.0f, 1e-7f));
    m.Dump(other);
    EXPECT_STREQ(other.GetText(), "\n1,0,0,0,\n0,1,0,0,\n0,0,1,0,\n-0.5,1.23457e+07,1e-07,1,\n");
}

TEST(mmProjectToScreen, PointsOnTheViewAxisLandInTheMiddleAtAnyDepth)
{
    mmMatrix44 proj;
    proj.SetPerspective(1.1f, 4.0f / 3, 5, 3000);
    mmMatrix44 axisView; // looking along -Y
    axisView.SetLookAtRH(mmPnt3<float>(0, 0, 0), mmPnt3<float>(0, -1, 0), mmPnt3<float>(0, 0, 1));
    mmMatrix44 obliqueView;
    const mmPnt3<float> eye(100, 200, 50), at(130, 160, 20);
    obliqueView.SetLookAtRH(eye, at, mmPnt3<float>(0, 0, 1));
    // The range starts on the near plane at 5 and goes past the far plane at 3000, as x and y must
    // stay centred even where the point lies outside the depth range.
    for (const float depth : {5.0f, 17.5f, 400.0f, 2999.0f, 10000.0f})
    {
        SCOPED_TRACE(depth);
        mmPnt3<float> out;
        mmProjectToScreen(axisView, proj, mmPnt3<float>(0, -depth, 0), out);
        // Exact equality works because the sideways coordinates are zero from start to end. The
        // oblique view below rounds in its axes and in the normalised direction, so it gets a
        // tolerance.
        EXPECT_EQ(out.x, 0.5f);
        EXPECT_EQ(out.y, 0.5f);

        mmProjectToScreen(obliqueView, proj, eye + mmNormalize(at - eye) * depth, out);
        EXPECT_NEAR(out.x, 0.5f, 1e-5f);
        EXPECT_NEAR(out.y, 0.5f, 1e-5f);
    }
}

TEST(mmProjectToScreen, APointInTheEyePlaneIsNotDivided)
{
    mmMatrix44 view;
    view.SetIdentity(); // camera at the origin looking down -Z
    mmMatrix44 proj;
    proj.SetPerspective(kPi / 2, 1, 1, 100);
    mmPnt3<float> out;
    // With a 90 degree field and aspect 1 both scales are about 1, so x is (0.5 + 1) / 2 = 0.75
    // and y is 1 - (-0.25 + 1) / 2 = 0.625. The half-and-shift mapping to the screen still applies
    // when the division is skipped.
    mmProjectToScreen(view, proj, mmPnt3<float>(0.5f, -0.25f, 0), out); // w = -z = 0
    // Undivided clip coordinates: x = 0.5 · m00, y = -0.25 · m11, z = m32.
    EXPECT_FLOAT_EQ(out.x, (0.5f * proj.m[0][0] + 1) / 2);
    EXPECT_FLOAT_EQ(out.y, 1 - (-0.25f * proj.m[1][1] + 1) / 2);
    EXPECT_FLOAT_EQ(out.z, proj.m[3][2]);
    // Dividing by w = 0 would give infinities here, so this states the purpose of the special case
    // apart from the exact values.
    EXPECT_TRUE(std::isfinite(out.x) && std::isfinite(out.y) && std::isfinite(out.z));
}
