/*
 * Builds, combines and applies 4x4 transforms for row vectors, including view and projection
 * matrices. The builders start from identity or zero and fill in their own elements. Translate,
 * Scale and the Rotate functions build a temporary and put it in front through PreMultiply, so the
 * newest step acts first, in the matrix's local frame. mmProjectToScreen chains a view matrix with
 * a projection and, unlike mmTransformPoint, divides by w.
 */
#include "KXLIB/math/mmMatrix44.h"

#include "KXLIB/Core/kxStreamIO.h"
#include "KXLIB/Core/kxStringBasic.h"
#include "KXLIB/math/mmQuaternion.h"

#include <cmath>
#include <cstdio>
#include <numbers>

namespace
{
// out = a · b (a applies first); out may alias a or b.
void Multiply(mmMatrix44& out, const mmMatrix44& a, const mmMatrix44& b)
{
    // PreMultiply passes the same matrix as out and b, so writing in place would feed finished
    // elements into later sums.
    mmMatrix44 r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            r.m[i][j] = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j] + a.m[i][3] * b.m[3][j];
    out = r;
}

// Column 3 is left alone, so the axis and translation setters rely on the matrix already holding
// the right values there, as after SetIdentity.
void SetRow(mmMatrix44& mat, int row, float x, float y, float z)
{
    mat.m[row][0] = x;
    mat.m[row][1] = y;
    mat.m[row][2] = z;
}

float RowLength(const mmMatrix44& mat, int row)
{
    return mmPnt3<float>(mat.m[row][0], mat.m[row][1], mat.m[row][2]).Length();
}
} // namespace

mmMatrix44::mmMatrix44() : m{} {}

// NaN is unequal to itself, so a matrix holding one differs even from its own copy; 0 and -0 count
// as equal.
bool mmMatrix44::operator!=(const mmMatrix44& b) const
{
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            if (m[i][j] != b.m[i][j])
                return true;
    return false;
}

bool mmMatrix44::Serialize(kxStreamIO& stream)
{
    static_assert(sizeof(mmMatrix44) == 64, "the stream form is the 16 floats in memory order");
    return stream.Serialize(m, sizeof(mmMatrix44), 1) == 1;
}

void mmMatrix44::Dump(kxString& out) const
{
    out += "\n";
    for (int i = 0; i < 4; ++i)
    {
        for (int j = 0; j < 4; ++j)
        {
            // %g gives six significant digits: a long cell such as "-1.17549e-38," fits, but the
            // text may not restore the exact float.
            char cell[32];
            std::snprintf(cell, sizeof(cell), "%g,", static_cast<double>(m[i][j]));
            out += cell;
        }
        out += "\n";
    }
}

void mmMatrix44::SetIdentity()
{
    *this = mmMatrix44();
    m[0][0] = m[1][1] = m[2][2] = m[3][3] = 1.0f;
}

void mmMatrix44::SetTranslationMatrix(const mmPnt3<float>& v)
{
    SetIdentity();
    SetTranslation(v);
}

void mmMatrix44::SetTranslation(const mmPnt3<float>& v) { SetRow(*this, 3, v.x, v.y, v.z); }

void mmMatrix44::GetTranslation(mmPnt3<float>& out) const { out = mmPnt3<float>(m[3][0], m[3][1], m[3][2]); }

void mmMatrix44::SetXAxis(const mmPnt3<float>& v) { SetRow(*this, 0, v.x, v.y, v.z); }

void mmMatrix44::SetYAxisNegated(const mmPnt3<float>& v) { SetRow(*this, 1, -v.x, -v.y, -v.z); }

void mmMatrix44::SetZAxis(const mmPnt3<float>& v) { SetRow(*this, 2, v.x, v.y, v.z); }

void mmMatrix44::GetXAxis(mmPnt3<float>& out) const { out = mmPnt3<float>(m[0][0], m[0][1], m[0][2]); }

void mmMatrix44::GetYAxisNegated(mmPnt3<float>& out) const { out = mmPnt3<float>(-m[1][0], -m[1][1], -m[1][2]); }

void mmMatrix44::GetZAxis(mmPnt3<float>& out) const { out = mmPnt3<float>(m[2][0], m[2][1], m[2][2]); }

void mmMatrix44::SetScaling(float x, float y, float z)
{
    SetIdentity();
    m[0][0] = x;
    m[1][1] = y;
    m[2][2] = z;
}

void mmMatrix44::SetRotationX(float angle)
{
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    SetIdentity();
    // The sine's place suits row vectors: at 90 degrees row 1 becomes (0, 0, 1), so a positive
    // angle turns Y towards Z.
    m[1][1] = c;
    m[1][2] = s;
    m[2][1] = -s;
    m[2][2] = c;
}

void mmMatrix44::SetRotationY(float angle)
{
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    SetIdentity();
    m[0][0] = c;
    m[0][2] = -s;
    m[2][0] = s;
    m[2][2] = c;
}

void mmMatrix44::SetRotationZ(float angle)
{
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    SetIdentity();
    m[0][0] = c;
    m[0][1] = s;
    m[1][0] = -s;
    m[1][1] = c;
}

void mmMatrix44::SetRotationAxis(const mmPnt3<float>& axis, float angle)
{
    // The terms below form a rotation only for a unit axis. With n = (0, 0, 1) they reduce to
    // SetRotationZ.
    const mmPnt3<float> n = mmNormalize(axis);
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    const float t = 1.0f - c;
    SetIdentity();
    m[0][0] = t * n.x * n.x + c;
    m[0][1] = t * n.x * n.y + s * n.z;
    m[0][2] = t * n.x * n.z - s * n.y;
    m[1][0] = t * n.x * n.y - s * n.z;
    m[1][1] = t * n.y * n.y + c;
    m[1][2] = t * n.y * n.z + s * n.x;
    m[2][0] = t * n.x * n.z + s * n.y;
    m[2][1] = t * n.y * n.z - s * n.x;
    m[2][2] = t * n.z * n.z + c;
}

void mmMatrix44::SetRotationQuaternion(const mmQuaternion& q)
{
    SetIdentity();
    m[0][0] = 1.0f - 2.0f * (q.y * q.y + q.z * q.z);
    m[0][1] = 2.0f * (q.x * q.y + q.z * q.w);
    m[0][2] = 2.0f * (q.x * q.z - q.y * q.w);
    m[1][0] = 2.0f * (q.x * q.y - q.z * q.w);
    m[1][1] = 1.0f - 2.0f * (q.x * q.x + q.z * q.z);
    m[1][2] = 2.0f * (q.y * q.z + q.x * q.w);
    m[2][0] = 2.0f * (q.x * q.z + q.y * q.w);
    m[2][1] = 2.0f * (q.y * q.z - q.x * q.w);
    m[2][2] = 1.0f - 2.0f * (q.x * q.x + q.y * q.y);
}

void mmMatrix44::SetLookAtRH(const mmPnt3<float>& eye, const mmPnt3<float>& at, const mmPnt3<float>& up)
{
    // Points from the target back to the eye, so the camera looks along its own -Z. up need not be
    // perpendicular to this, only not parallel: X comes from their cross product, and Y is then
    // recomputed at right angles to both.
    const mmPnt3<float> zAxis = mmNormalize(eye - at);
    mmPnt3<float> xAxis;
    mmPnt3<float>::Cross(xAxis, up, zAxis);
    xAxis = mmNormalize(xAxis);
    mmPnt3<float> yAxis;
    mmPnt3<float>::Cross(yAxis, zAxis, xAxis);
    SetIdentity();
    // The axes go into columns because a view matrix is the inverse of the camera's frame, and a
    // rotation's inverse is its transpose. Row 3 then takes eye to the origin.
    m[0][0] = xAxis.x;
    m[0][1] = yAxis.x;
    m[0][2] = zAxis.x;
    m[1][0] = xAxis.y;
    m[1][1] = yAxis.y;
    m[1][2] = zAxis.y;
    m[2][0] = xAxis.z;
    m[2][1] = yAxis.z;
    m[2][2] = zAxis.z;
    m[3][0] = -mmPnt3<float>::Dot(xAxis, eye);
    m[3][1] = -mmPnt3<float>::Dot(yAxis, eye);
    m[3][2] = -mmPnt3<float>::Dot(zAxis, eye);
}

void mmMatrix44::SetTranspose(const mmMatrix44& src)
{
    mmMatrix44 r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            r.m[i][j] = src.m[j][i];
    *this = r;
}

bool mmMatrix44::SetInverse(const mmMatrix44& src)
{
    // Cofactor method: the twelve 2x2 minors give the determinant and are reused in the elements
    // of the inverse, so projections can be inverted as well as rotations.
    const float(&a)[4][4] = src.m;
    // 2x2 minors of rows 0-1 (s) and rows 2-3 (c), by column pairs.
    const float s0 = a[0][0] * a[1][1] - a[1][0] * a[0][1];
    const float s1 = a[0][0] * a[1][2] - a[1][0] * a[0][2];
    const float s2 = a[0][0] * a[1][3] - a[1][0] * a[0][3];
    const float s3 = a[0][1] * a[1][2] - a[1][1] * a[0][2];
    const float s4 = a[0][1] * a[1][3] - a[1][1] * a[0][3];
    const float s5 = a[0][2] * a[1][3] - a[1][2] * a[0][3];
    const float c5 = a[2][2] * a[3][3] - a[3][2] * a[2][3];
    const float c4 = a[2][1] * a[3][3] - a[3][1] * a[2][3];
    const float c3 = a[2][1] * a[3][2] - a[3][1] * a[2][2];
    const float c2 = a[2][0] * a[3][3] - a[3][0] * a[2][3];
    const float c1 = a[2][0] * a[3][2] - a[3][0] * a[2][2];
    const float c0 = a[2][0] * a[3][1] - a[3][0] * a[2][1];

    const float det = s0 * c5 - s1 * c4 + s2 * c3 + s3 * c2 - s4 * c1 + s5 * c0;
    if (det == 0.0f) // singular: no inverse exists
        return false;

    // src may be this, so the old elements must stay readable until all sixteen results exist.
    mmMatrix44 r;
    r.m[0][0] = (a[1][1] * c5 - a[1][2] * c4 + a[1][3] * c3) / det;
    r.m[0][1] = (-a[0][1] * c5 + a[0][2] * c4 - a[0][3] * c3) / det;
    r.m[0][2] = (a[3][1] * s5 - a[3][2] * s4 + a[3][3] * s3) / det;
    r.m[0][3] = (-a[2][1] * s5 + a[2][2] * s4 - a[2][3] * s3) / det;
    r.m[1][0] = (-a[1][0] * c5 + a[1][2] * c2 - a[1][3] * c1) / det;
    r.m[1][1] = (a[0][0] * c5 - a[0][2] * c2 + a[0][3] * c1) / det;
    r.m[1][2] = (-a[3][0] * s5 + a[3][2] * s2 - a[3][3] * s1) / det;
    r.m[1][3] = (a[2][0] * s5 - a[2][2] * s2 + a[2][3] * s1) / det;
    r.m[2][0] = (a[1][0] * c4 - a[1][1] * c2 + a[1][3] * c0) / det;
    r.m[2][1] = (-a[0][0] * c4 + a[0][1] * c2 - a[0][3] * c0) / det;
    r.m[2][2] = (a[3][0] * s4 - a[3][1] * s2 + a[3][3] * s0) / det;
    r.m[2][3] = (-a[2][0] * s4 + a[2][1] * s2 - a[2][3] * s0) / det;
    r.m[3][0] = (-a[1][0] * c3 + a[1][1] * c1 - a[1][2] * c0) / det;
    r.m[3][1] = (a[0][0] * c3 - a[0][1] * c1 + a[0][2] * c0) / det;
    r.m[3][2] = (-a[3][0] * s3 + a[3][1] * s1 - a[3][2] * s0) / det;
    r.m[3][3] = (a[2][0] * s3 - a[2][1] * s1 + a[2][2] * s0) / det;
    *this = r;
    return true;
}

void mmMatrix44::SetProduct(const mmMatrix44& a, const mmMatrix44& b) { Multiply(*this, b, a); }

void mmMatrix44::PreMultiply(const mmMatrix44& mat) { Multiply(*this, mat, *this); }

void mmMatrix44::Translate(const mmPnt3<float>& v)
{
    // v is measured along the matrix's own axes: with row 0 = (2, 0, 0) and row 3 = (10, 0, 0),
    // moving by (1, 0, 0) puts row 3 at (12, 0, 0).
    mmMatrix44 t;
    t.SetTranslationMatrix(v);
    PreMultiply(t);
}

void mmMatrix44::Scale(const mmPnt3<float>& v)
{
    mmMatrix44 s;
    s.SetScaling(v.x, v.y, v.z);
    PreMultiply(s);
}

void mmMatrix44::RotateX(float angle)
{
    mmMatrix44 r;
    r.SetRotationX(angle);
    PreMultiply(r);
}

void mmMatrix44::RotateY(float angle)
{
    mmMatrix44 r;
    r.SetRotationY(angle);
    PreMultiply(r);
}

void mmMatrix44::RotateZ(float angle)
{
    mmMatrix44 r;
    r.SetRotationZ(angle);
    PreMultiply(r);
}

void mmMatrix44::SetTransform(const mmPnt3<float>& translation, const mmQuaternion& rotation,
                              const mmPnt3<float>& scale)
{
    mmMatrix44 s;
    s.SetScaling(scale.x, scale.y, scale.z);
    mmMatrix44 r;
    r.SetRotationQuaternion(rotation);
    // Scaling first stretches each rotation row by its own factor; in the other order, uneven
    // factors would shear the axes. Neither matrix has a translation, so row 3 can be set
    // afterwards.
    Multiply(*this, s, r);
    SetTranslation(translation);
}

void mmMatrix44::SetAxesScale(const mmPnt3<float>& v)
{
    const float lengths[3] = {v.x, v.y, v.z};
    for (int row = 0; row < 3; ++row)
    {
        // Measuring the present length makes the new scale replace the old one: a row (0, 3, 4)
        // with target 10 has length 5, so k = 2 gives (0, 6, 8).
        const float current = RowLength(*this, row);
        if (current == 0.0f) // no direction to keep
            continue;
        const float k = lengths[row] / current;
        SetRow(*this, row, m[row][0] * k, m[row][1] * k, m[row][2] * k);
    }
}

void mmMatrix44::SetPerspective(float horizontalFov, float aspect, float nearDist, float farDist)
{
    // With a 90 degree horizontal view and aspect 2, the half-angle tangent is 1, so ys comes out
    // as 2 and xs as 1.
    const float verticalFov = 2.0f * std::atan2(std::tan(horizontalFov / 2.0f) / aspect, 1.0f);
    const float half = verticalFov / 2.0f;
    const float ys = std::cos(half) / std::sin(half);
    const float xs = ys / aspect;
    *this = mmMatrix44();
    m[0][0] = xs;
    m[1][1] = ys;
    // With w = -z from the -1 below, the two depth terms map view z = -nearDist to 0 and z =
    // -farDist to 1 after the division.
    m[2][2] = farDist / (nearDist - farDist);
    m[2][3] = -1.0f;
    m[3][2] = nearDist * farDist / (nearDist - farDist);
}

void mmMatrix44::SetOrthoRH(float width, float height, float nearDist, float farDist)
{
    *this = mmMatrix44();
    m[0][0] = 2.0f / width;
    m[1][1] = 2.0f / height;
    m[2][2] = 1.0f / (nearDist - farDist);
    m[3][2] = nearDist / (nearDist - farDist);
    m[3][3] = 1.0f;
}

void mmMatrix44::OffsetNearFar(float dNear, float dFar)
{
    // Recovers the distances from the depth terms: -1.25 in both gives near 1 and far -1.25 /
    // -0.25 = 5. This holds only for the SetPerspective layout, as SetOrthoRH fills these elements
    // differently. The field of view is untouched.
    const float nearDist = m[3][2] / m[2][2];
    const float farDist = m[2][2] * nearDist / (m[2][2] + 1.0f);
    const float newNear = nearDist + dNear;
    const float newFar = farDist + dFar;
    m[2][2] = newFar / (newNear - newFar);
    m[3][2] = newNear * m[2][2];
}

namespace
{
// Rotation that maps the forward axis -Y onto the unit direction d.
mmMatrix44 ForwardTo(const mmPnt3<float>& d)
{
    mmMatrix44 rx;
    // The X rotation takes -Y to (0, h, d.z), where h is the horizontal length of d; the Z
    // rotation then swings h round to (d.x, d.y).
    rx.SetRotationX(-(std::acos(d.z) + std::numbers::pi_v<float> / 2.0f));
    mmMatrix44 rz;
    rz.SetRotationZ(std::atan2(-d.x, d.y));
    mmMatrix44 r;
    Multiply(r, rx, rz);
    return r;
}
} // namespace

void mmMatrix44::SetFromTwoDirections(const mmPnt3<float>& origin, const mmPnt3<float>& p1,
                                      const mmPnt3<float>& p2)
{
    const mmMatrix44 a1 = ForwardTo(mmNormalize(p1 - origin));
    const mmMatrix44 a2 = ForwardTo(mmNormalize(p2 - origin));
    mmMatrix44 back; // a rotation always has an inverse
    // back takes the direction of p1 to -Y, the turn about Y leaves that axis in place, and a2
    // carries it to the direction of p2. The quarter turn thus affects only the roll, and even
    // equal directions do not give the identity.
    back.SetInverse(a1);
    mmMatrix44 ry;
    ry.SetRotationY(std::numbers::pi_v<float> / 2.0f);
    mmMatrix44 r;
    Multiply(r, back, ry);
    Multiply(*this, r, a2);
    SetTranslation(origin);
}

void mmTransformPoint(mmPnt3<float>& out, const mmMatrix44& mat, const mmPnt3<float>& p)
{
    const float(&a)[4][4] = mat.m;
    // The sums go to locals first, so out may be the same object as p.
    const float x = p.x * a[0][0] + p.y * a[1][0] + p.z * a[2][0] + a[3][0];
    const float y = p.x * a[0][1] + p.y * a[1][1] + p.z * a[2][1] + a[3][1];
    const float z = p.x * a[0][2] + p.y * a[1][2] + p.z * a[2][2] + a[3][2];
    out = mmPnt3<float>(x, y, z);
}

void mmProjectToScreen(const mmMatrix44& view, const mmMatrix44& projection, const mmPnt3<float>& point,
                       mmPnt3<float>& out)
{
    mmPnt3<float> q;
    mmTransformPoint(q, view, point);
    const float(&p)[4][4] = projection.m;
    float x = q.x * p[0][0] + q.y * p[1][0] + q.z * p[2][0] + p[3][0];
    float y = q.x * p[0][1] + q.y * p[1][1] + q.z * p[2][1] + p[3][1];
    float z = q.x * p[0][2] + q.y * p[1][2] + q.z * p[2][2] + p[3][2];
    // With a SetPerspective matrix w is -q.z, so a point behind the eye has a negative w. It is
    // still divided and lands mirrored, with z above 1.
    const float w = q.x * p[0][3] + q.y * p[1][3] + q.z * p[2][3] + p[3][3];
    if (w != 0.0f) // w = 0 (a point in the eye plane) has no projection: used undivided
    {
        x /= w;
        y /= w;
        z /= w;
    }
    // Maps -1..1 with y up to 0..1 with y down: (0, 0) becomes (0.5, 0.5), and y = 1 becomes 0.
    out = mmPnt3<float>((x + 1.0f) / 2.0f, 1.0f - (y + 1.0f) / 2.0f, z);
}
