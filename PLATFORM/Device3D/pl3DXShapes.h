#pragma once
// The few D3DX mesh shapes the engine draws its debug shapes with, made here: positions and normals
// (six floats a vertex) in slice and stack order, 16-bit triangle-list indices, one subset.
#include "PLATFORM/Device3D/pl3DTypes.h"

#include <cstdint>
#include <vector>

class pl3DDevice;

struct pl3DXMesh
{
    std::vector<float> vertices; // x y z nx ny nz
    std::vector<uint16_t> indices;

    uint32_t GetVertexCount() const { return uint32_t(vertices.size() / 6); }
    uint32_t GetFaceCount() const { return uint32_t(indices.size() / 3); }
    // Draws every triangle with the device's current states (FVF set to position | normal).
    pl3DResult DrawSubset(pl3DDevice* device, uint32_t subset) const;
};

// A sphere of the radius about the origin: the top pole (0, 0, r), `stacks - 1` rings of `slices`
// vertices, the bottom pole.
pl3DXMesh pl3DXCreateSphere(float radius, uint32_t slices, uint32_t stacks);
// A torus about the z axis: `rings` rings around the axis, each a circle of `sides` vertices.
pl3DXMesh pl3DXCreateTorus(float innerRadius, float outerRadius, uint32_t sides, uint32_t rings);
// A box of the sizes centred on the origin: 24 vertices (four a face, flat normals), 12 triangles.
pl3DXMesh pl3DXCreateBox(float width, float height, float depth);
// A cylinder along z from -length/2 (radius1) to length/2 (radius2), with both caps.
pl3DXMesh pl3DXCreateCylinder(float radius1, float radius2, float length, uint32_t slices, uint32_t stacks);
