/*
 * Builds sphere, torus, box and cylinder meshes in memory and draws them straight from that
 * memory. The builders append six floats a vertex through Vertex, then join the vertices by number
 * through Triangle, so the index sums have to follow the order in which the vertices were added.
 * The round shapes repeat no vertex at the seam: a modulo joins the last slice to the first.
 * DrawSubset hands the finished arrays to the device, which the builders themselves do not need.
 */
#include "PLATFORM/Device3D/pl3DXShapes.h"

#include "PLATFORM/Device3D/pl3DDevice.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr float kPi = 3.14159265358979f;

void Vertex(pl3DXMesh& mesh, float x, float y, float z, float nx, float ny, float nz)
{
    mesh.vertices.insert(mesh.vertices.end(), {x, y, z, nx, ny, nz});
}

// Indices are stored in 16 bits, so the slice and stack counts a caller asks for must keep the
// mesh within 65536 vertices.
void Triangle(pl3DXMesh& mesh, uint32_t a, uint32_t b, uint32_t c)
{
    mesh.indices.insert(mesh.indices.end(), {uint16_t(a), uint16_t(b), uint16_t(c)});
}
} // namespace

pl3DResult pl3DXMesh::DrawSubset(pl3DDevice* device, uint32_t subset) const
{
    // A mesh has the one subset 0; any other number is refused, as is a mesh without triangles.
    if (!device || subset != 0 || indices.empty())
        return pl3DERR_INVALIDCALL;
    // The format must match what Vertex appends, position before normal, and the 24-byte stride
    // passed below.
    device->SetFVF(pl3DFVF_XYZ | pl3DFVF_NORMAL);
    return device->DrawIndexedPrimitiveUP(pl3DPT_TRIANGLELIST, 0, GetVertexCount(), GetFaceCount(), indices.data(),
                                          pl3DFMT_INDEX16, vertices.data(), 6 * sizeof(float));
}

// With 8 slices and 4 stacks the top pole is vertex 0, the rings start at 1, 9 and 17 and the
// bottom pole is 25: 26 vertices and 48 triangles.
pl3DXMesh pl3DXCreateSphere(float radius, uint32_t slices, uint32_t stacks)
{
    pl3DXMesh mesh;
    slices = std::max(slices, 2u);
    stacks = std::max(stacks, 2u);
    Vertex(mesh, 0, 0, radius, 0, 0, 1);
    for (uint32_t stack = 1; stack < stacks; ++stack)
    {
        // The angle from the top pole. Stacks 0 and `stacks` are the poles, single vertices added
        // outside the loop; 4 stacks put the rings at 45, 90 and 135 degrees.
        const float phi = kPi * float(stack) / float(stacks);
        for (uint32_t slice = 0; slice < slices; ++slice)
        {
            const float theta = 2 * kPi * float(slice) / float(slices);
            const float nx = std::sin(phi) * std::cos(theta), ny = std::sin(phi) * std::sin(theta), nz = std::cos(phi);
            Vertex(mesh, radius * nx, radius * ny, radius * nz, nx, ny, nz);
        }
    }
    Vertex(mesh, 0, 0, -radius, 0, 0, -1);
    const uint32_t bottom = 1 + (stacks - 1) * slices;
    for (uint32_t slice = 0; slice < slices; ++slice)
        Triangle(mesh, 0, 1 + slice, 1 + (slice + 1) % slices);
    // Bands between neighbouring rings, one fewer than the rings: 2 stacks make a single ring and
    // no band, and the two pole fans meet there.
    for (uint32_t stack = 0; stack + 2 < stacks; ++stack)
        for (uint32_t slice = 0; slice < slices; ++slice)
        {
            const uint32_t a = 1 + stack * slices + slice, b = 1 + stack * slices + (slice + 1) % slices;
            Triangle(mesh, a, a + slices, b);
            Triangle(mesh, b, a + slices, b + slices);
        }
    // The next slice comes before this one, the reverse of the top fan, so that the cross product
    // of a triangle's edges still points outward.
    for (uint32_t slice = 0; slice < slices; ++slice)
        Triangle(mesh, bottom, bottom - slices + (slice + 1) % slices, bottom - slices + slice);
    return mesh;
}

// innerRadius is the tube's own radius and outerRadius the distance from the axis to the tube's
// centre: 1 and 3 give a ring reaching from 2 to 4 off the axis.
pl3DXMesh pl3DXCreateTorus(float innerRadius, float outerRadius, uint32_t sides, uint32_t rings)
{
    pl3DXMesh mesh;
    sides = std::max(sides, 3u);
    rings = std::max(rings, 3u);
    for (uint32_t ring = 0; ring < rings; ++ring)
    {
        const float theta = 2 * kPi * float(ring) / float(rings);
        const float ct = std::cos(theta), st = std::sin(theta);
        for (uint32_t side = 0; side < sides; ++side)
        {
            const float phi = 2 * kPi * float(side) / float(sides);
            const float cp = std::cos(phi), sp = std::sin(phi);
            const float r = outerRadius + innerRadius * cp;
            Vertex(mesh, r * ct, r * st, innerRadius * sp, cp * ct, cp * st, sp);
        }
    }
    for (uint32_t ring = 0; ring < rings; ++ring)
        for (uint32_t side = 0; side < sides; ++side)
        {
            // Both directions wrap. With 4 sides and 3 rings, the last quad (ring 2, side 3) has a
            // = 11, b = 8, c = 3 and d = 0.
            const uint32_t a = ring * sides + side, b = ring * sides + (side + 1) % sides;
            const uint32_t c = ((ring + 1) % rings) * sides + side, d = ((ring + 1) % rings) * sides + (side + 1) % sides;
            Triangle(mesh, a, c, b);
            Triangle(mesh, b, c, d);
        }
    return mesh;
}

pl3DXMesh pl3DXCreateBox(float width, float height, float depth)
{
    pl3DXMesh mesh;
    const float x = width / 2, y = height / 2, z = depth / 2;
    // Each face: its normal and its four corners.
    const float faces[6][3] = {{-1, 0, 0}, {0, 1, 0}, {1, 0, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    for (uint32_t f = 0; f < 6; ++f)
    {
        const float nx = faces[f][0], ny = faces[f][1], nz = faces[f][2];
        // Two axes across the face.
        float u[3] = {ny != 0 || nz != 0 ? 1.0f : 0.0f, nx != 0 ? 1.0f : 0.0f, 0};
        // u and v are the two axes the normal leaves free, so the normal plus or minus both has 1
        // or -1 in each coordinate, and the half sizes scale that to a corner. In a 4 x 2 x 6 box
        // the first corner of the +z face is (-2, -1, 3).
        float v[3] = {0, nz != 0 ? 1.0f : 0.0f, nz == 0 ? 1.0f : 0.0f};
        const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
        for (const auto& c : corners)
            Vertex(mesh, (nx + c[0] * u[0] + c[1] * v[0]) * x, (ny + c[0] * u[1] + c[1] * v[1]) * y,
                   (nz + c[0] * u[2] + c[1] * v[2]) * z, nx, ny, nz);
        Triangle(mesh, 4 * f, 4 * f + 1, 4 * f + 2);
        Triangle(mesh, 4 * f, 4 * f + 2, 4 * f + 3);
    }
    return mesh;
}

pl3DXMesh pl3DXCreateCylinder(float radius1, float radius2, float length, uint32_t slices, uint32_t stacks)
{
    pl3DXMesh mesh;
    slices = std::max(slices, 3u);
    stacks = std::max(stacks, 1u);
    const float half = length / 2;
    // The caps' centres, then the side rings from the bottom, then each cap's rim.
    Vertex(mesh, 0, 0, -half, 0, 0, -1);
    Vertex(mesh, 0, 0, half, 0, 0, 1);
    // The side normal leans toward the narrower end. Radii 2 and 1 over length 1 give slope 1, so
    // the normal at angle 0 is about (0.707, 0, 0.707). A zero length would divide by zero and
    // takes slope 0.
    const float slope = length != 0 ? (radius1 - radius2) / length : 0;
    const float norm = 1.0f / std::sqrt(1 + slope * slope);
    for (uint32_t stack = 0; stack <= stacks; ++stack)
    {
        const float t = float(stack) / float(stacks);
        const float r = radius1 + (radius2 - radius1) * t, zz = -half + length * t;
        for (uint32_t slice = 0; slice < slices; ++slice)
        {
            const float theta = 2 * kPi * float(slice) / float(slices);
            Vertex(mesh, r * std::cos(theta), r * std::sin(theta), zz, std::cos(theta) * norm, std::sin(theta) * norm,
                   slope * norm);
        }
    }
    // The rims repeat the positions of the end rings because a cap needs flat normals. With 8
    // slices and 1 stack the bottom rim starts at 18 and the top rim at 26.
    const uint32_t rims = 2 + (stacks + 1) * slices;
    for (uint32_t slice = 0; slice < slices; ++slice)
    {
        const float theta = 2 * kPi * float(slice) / float(slices);
        Vertex(mesh, radius1 * std::cos(theta), radius1 * std::sin(theta), -half, 0, 0, -1);
    }
    for (uint32_t slice = 0; slice < slices; ++slice)
    {
        const float theta = 2 * kPi * float(slice) / float(slices);
        Vertex(mesh, radius2 * std::cos(theta), radius2 * std::sin(theta), half, 0, 0, 1);
    }
    for (uint32_t slice = 0; slice < slices; ++slice)
        Triangle(mesh, 0, rims + (slice + 1) % slices, rims + slice);
    for (uint32_t stack = 0; stack < stacks; ++stack)
        for (uint32_t slice = 0; slice < slices; ++slice)
        {
            const uint32_t a = 2 + stack * slices + slice, b = 2 + stack * slices + (slice + 1) % slices;
            Triangle(mesh, a, b, a + slices);
            Triangle(mesh, b, b + slices, a + slices);
        }
    for (uint32_t slice = 0; slice < slices; ++slice)
        Triangle(mesh, 1, rims + slices + slice, rims + slices + (slice + 1) % slices);
    return mesh;
}
