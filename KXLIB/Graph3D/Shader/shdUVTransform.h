#pragma once
// How a texture stage moves its texture coordinates: the coordinate set it reads, an offset, a tiling
// and a rotation about the texture centre.
#include <cstdint>

class kxStreamIO;
struct mmMatrix44;

class shdUVTransform
{
public:
    virtual ~shdUVTransform() = default;

    // Offsets 0, tilings exactly 1.0 and angle 0: the stage leaves its coordinates alone.
    bool IsIdentity() const { return m_offsetU == 0 && m_offsetV == 0 && m_tilingU == 1.0f && m_tilingV == 1.0f && m_angle == 0; }
    // (u, v, 1) -> moved by -0.5, rotated by -angle, moved back, moved by the offset, scaled by the
    // tiling; the translation sits in row 2 (two-coordinate texture transforms).
    void BuildMatrix(mmMatrix44& out) const;
    // Version 100, set (i32), offset u, v, tiling u, v, angle: 28 bytes. False on a short read.
    bool Serialize(kxStreamIO& stream);

    int32_t m_set = 1;       // the mesh's coordinate set, 1 for the first; -1: none
    float m_offsetU = 0, m_offsetV = 0;
    float m_tilingU = 1.0f, m_tilingV = 1.0f;
    float m_angle = 0;       // radians
};
