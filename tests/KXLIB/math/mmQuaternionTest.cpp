// Reference quaternions were worked out apart from the code under test (python3, double precision):
// (n · sin(a/2), cos(a/2)) for a rotation by a about the unit axis n, and slerp as
// (sin((1-t)θ) a + sin(tθ) b) / sin θ with θ the angle between a and b.
#include "KXLIB/math/mmMatrix44.h"
#include "KXLIB/math/mmQuaternion.h"
#include "mmTestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace
{
constexpr float kPi = std::numbers::pi_v<float>;

// q and -q are the same rotation: compare up to sign.
void ExpectSameRotation(const mmQuaternion& actual, const mmQuaternion& expected, float tolerance)
{
    // A negative dot product means the two lie on opposite sides, as q and -q do; actual is then
    // negated before the component-wise comparison. A dot product of exactly zero leaves the sign
    // alone.
    const float dot = actual.x * expected.x + actual.y * expected.y + actual.z * expected.z + actual.w * expected.w;
    const float s = dot < 0 ? -1.0f : 1.0f;
    ExpectQuaternionNear(mmQuaternion(actual.x * s, actual.y * s, actual.z * s, actual.w * s), expected, tolerance);
}
} // namespace

TEST(mmQuaternion, DefaultIsTheIdentityRotation)
{
    const mmQuaternion q;
    ExpectQuaternionNear(q, mmQuaternion(0, 0, 0, 1), 0.0f);
}

// Each branch of the matrix conversion: w largest (small angles), then x, y or z largest (half turns
// and near-half turns about each axis).
TEST(mmQuaternion, FromMatrixRecoversTheRotation)
{
    struct Case
    {
        const char* name;
        mmPnt3<float> axis;
        float angle;
        mmQuaternion expected;
    };
    // Apart from the unit axes, the axes here are not of unit length, so the expected values hold
    // only if the axis is normalised first. For (1, 2, 3) by 1.2: sin(0.6) / sqrt(14) = 0.1509
    // scales the axis, and w = cos(0.6) = 0.8253.
    const Case cases[] = {
        {"(1,2,3) 1.2", {1, 2, 3}, 1.2f, {0.150907049f, 0.301814097f, 0.452721146f, 0.825335615f}},
        {"Z quarter", {0, 0, 1}, kPi / 2, {0, 0, 0.707106781f, 0.707106781f}},
        {"(-1,1,0.5) 2.9", {-1, 1, 0.5f}, 2.9f, {-0.661808661f, 0.661808661f, 0.33090433f, 0.120502769f}},
        {"X half", {1, 0, 0}, kPi, {1, 0, 0, 0}},
        {"Y half", {0, 1, 0}, kPi, {0, 1, 0, 0}},
        {"Z half", {0, 0, 1}, kPi, {0, 0, 1, 0}},
        {"(2,-1,3) 3.0", {2, -1, 3}, 3.0f, {0.533183498f, -0.266591749f, 0.799775247f, 0.0707372017f}},
        {"x largest (1,0.3,0.2) 2.5", {1, 0.3f, 0.2f}, 2.5f, {0.892729635f, 0.267818891f, 0.178545927f, 0.315322362f}},
        {"y largest (0.2,1,-0.3) 2.8", {0.2f, 1, -0.3f}, 2.8f, {0.185406625f, 0.927033126f, -0.278109938f, 0.169967143f}},
        {"z largest (0.1,-0.2,1) 2.6", {0.1f, -0.2f, 1}, 2.6f, {0.0940336503f, -0.188067301f, 0.940336503f, 0.267498829f}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        mmMatrix44 m;
        m.SetRotationAxis(c.axis, c.angle);
        m.SetTranslation(mmPnt3<float>(5, 6, 7)); // ignored
        // Filled with a value no unit quaternion can hold, so a component that FromMatrix failed
        // to write would show up.
        mmQuaternion q(9, 9, 9, 9);
        q.FromMatrix(m);
        // In the half turns w is about zero, so rounding may settle either overall sign; the
        // comparison therefore accepts both.
        ExpectSameRotation(q, c.expected, 2e-6f);
    }
}

TEST(mmQuaternion, FromMatrixKeepsWPositiveForSmallAngles)
{
    mmMatrix44 m;
    m.SetRotationAxis(mmPnt3<float>(1, 2, 3), 1.2f);
    mmQuaternion q;
    q.FromMatrix(m);
    // Compared with the sign included, unlike the table above: -q would be the same rotation but
    // would fail here, because w has to come out as +0.825.
    ExpectQuaternionNear(q, mmQuaternion(0.150907049f, 0.301814097f, 0.452721146f, 0.825335615f), 2e-6f);
}

TEST(mmQuaternion, NormalizeScalesToUnitLengthAndKeepsZero)
{
    mmQuaternion q(1, 2, 3, 4);
    q.Normalize();
    // The length is sqrt(1 + 4 + 9 + 16) = sqrt(30) = 5.477, so x becomes 1 / 5.477 = 0.1826.
    ExpectQuaternionNear(q, mmQuaternion(0.182574186f, 0.365148372f, 0.547722558f, 0.730296743f), 1e-7f);
    mmQuaternion zero(0, 0, 0, 0);
    // A zero quaternion has no direction to keep; it must stay zero rather than turn into NaN.
    zero.Normalize();
    ExpectQuaternionNear(zero, mmQuaternion(0, 0, 0, 0), 0.0f);
}

TEST(mmQuaternion, BlendFollowsTheShorterArc)
{
    const float s45 = std::sin(kPi / 4);
    const mmQuaternion identity(0, 0, 0, 1);
    const mmQuaternion quarterZ(0, 0, s45, s45);
    // The same rotation as quarterZ, but its dot product with the identity is -0.707. Blend has to
    // negate one operand, or it would travel the long way round.
    const mmQuaternion quarterZNegated(0, 0, -s45, -s45);
    const mmQuaternion xRot(0.198669331f, 0, 0, 0.980066578f);  // 0.4 about X
    const mmQuaternion yRot(0, 0.522687229f, 0, 0.852524522f);  // 1.1 about Y
    struct Case
    {
        const char* name;
        mmQuaternion a, b;
        float t;
        mmQuaternion expected;
    };
    // Components hold half the rotation angle. Halfway to a quarter turn is 45 degrees, so z =
    // sin(22.5°) = 0.3827; a quarter of the way is 22.5 degrees, so z = sin(11.25°) = 0.1951, the
    // same as if b had been given with its positive sign.
    const Case cases[] = {
        {"t = 0 gives a", identity, quarterZ, 0.0f, identity},
        {"t = 1 gives b", identity, quarterZ, 1.0f, quarterZ},
        {"halfway to a quarter turn is an eighth", identity, quarterZ, 0.5f, {0, 0, 0.382683432f, 0.923879533f}},
        {"b given negated still takes the short way", identity, quarterZNegated, 0.25f,
         {0, 0, 0.195090322f, 0.98078528f}},
        {"between two axes", xRot, yRot, 0.3f, {0.143197428f, 0.165170004f, 0, 0.975814207f}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        mmQuaternion q;
        q.Blend(c.a, c.b, c.t);
        ExpectQuaternionNear(q, c.expected, 2e-6f);
    }
}

TEST(mmQuaternion, BlendOfAQuaternionAndItsNegationIsThatQuaternion)
{
    const mmQuaternion q(0.150907049f, 0.301814097f, 0.452721146f, 0.825335615f);
    const mmQuaternion minus(-q.x, -q.y, -q.z, -q.w);
    mmQuaternion out;
    out.Blend(q, minus, 0.5f);
    // Once the sign is turned, both operands are equal and the angle between them is zero, so the
    // slerp formula would divide by sin(0). The zero tolerance demands q back exactly, not merely
    // a close or renormalised value.
    ExpectQuaternionNear(out, q, 0.0f);
}

TEST(mmQuaternion, BlendOfNearlyEqualQuaternionsStaysBetweenThem)
{
    const mmQuaternion a(0, 0, 0, 1);
    // The angle between the quaternions is half the rotation between them: 0.01 here, which makes
    // the slerp divisor sin(0.01) very small.
    const mmQuaternion b(0, 0, std::sin(0.01f), std::cos(0.01f)); // 0.02 rad apart
    mmQuaternion out;
    out.Blend(a, b, 0.5f);
    // The tolerance leaves room for a straight-line mix as well as a true slerp: 0.5 * sin(0.01)
    // and sin(0.005) differ by less than 1e-7.
    EXPECT_NEAR(out.z, std::sin(0.005f), 1e-5f);
    EXPECT_NEAR(out.w, 1.0f, 1e-4f);
    EXPECT_TRUE(std::isfinite(out.x) && std::isfinite(out.w));
}

TEST(mmQuaternion, BlendMayWriteIntoAnOperand)
{
    const float s45 = std::sin(kPi / 4);
    mmQuaternion q(0, 0, 0, 1);
    // The destination is also the starting operand, so the old components must be read before the
    // result is stored; the outcome must equal the halfway row of the table above.
    q.Blend(q, mmQuaternion(0, 0, s45, s45), 0.5f);
    ExpectQuaternionNear(q, mmQuaternion(0, 0, 0.382683432f, 0.923879533f), 2e-6f);
}
