/*
 * Turns a stage's offset, tiling and rotation into a texture matrix, and moves the same fields
 * through a stream in a fixed order.
 */
#include "KXLIB/Graph3D/Shader/shdUVTransform.h"

#include "KXLIB/Core/kxStreamIO.h"
#include "KXLIB/math/mmMatrix44.h"

#include <cmath>

void shdUVTransform::BuildMatrix(mmMatrix44& out) const
{
    const float c = std::cos(-m_angle), s = std::sin(-m_angle);
    // Row-vector rotation by -angle, then the tiling.
    const float l00 = c * m_tilingU, l01 = s * m_tilingV;
    const float l10 = -s * m_tilingU, l11 = c * m_tilingV;
    // (-0.5, -0.5) rotated, +0.5 and the offset, then tiled.
    const float rx = -0.5f * c + -0.5f * -s + 0.5f + m_offsetU;
    const float ry = -0.5f * s + -0.5f * c + 0.5f + m_offsetV;
    out.SetIdentity();
    out.m[0][0] = l00;
    out.m[0][1] = l01;
    out.m[1][0] = l10;
    out.m[1][1] = l11;
    // The offset is tiled as well: at angle 0, offset 0.25 and tiling 2 this is 0.5, and u = 0.5
    // becomes 1.5.
    out.m[2][0] = rx * m_tilingU;
    out.m[2][1] = ry * m_tilingV;
}

bool shdUVTransform::Serialize(kxStreamIO& stream)
{
    uint32_t version = 100;
    bool ok = stream.Move(version);
    // After the first failed Move the rest are skipped; members already moved keep their values.
    ok = ok && stream.Move(m_set);
    ok = ok && stream.Move(m_offsetU) && stream.Move(m_offsetV);
    ok = ok && stream.Move(m_tilingU) && stream.Move(m_tilingV);
    ok = ok && stream.Move(m_angle);
    return ok;
}
