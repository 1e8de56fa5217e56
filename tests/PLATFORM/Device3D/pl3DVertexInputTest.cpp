// Vertex declarations over several streams, indexed UP draws, texture transforms and cube textures.
#include "pl3DTestDevice.h"

namespace
{
using pl3DVertexInput = pl3DDeviceTest;

// Feeds the device vertices, indices and texture coordinates in several forms and checks both the
// pixels they give and the calls that must be refused. Each test goes through this helper first:
// it turns lighting off, makes stage 0 pass `arg` through unchanged and clears colour and depth,
// so a pixel holds exactly the vertex or texture colour. Tests then bind their data, draw near the
// top-left corner and read back. The clear is part of the helper, so it has to run before the
// draw.
void Unlit(pl3DDevice* device, uint32_t arg)
{
    ASSERT_EQ(device->SetRenderState(pl3DRS_LIGHTING, 0), pl3D_OK);
    ASSERT_EQ(device->SetTextureStageState(0, pl3DTSS_COLOROP, pl3DTOP_SELECTARG1), pl3D_OK);
    ASSERT_EQ(device->SetTextureStageState(0, pl3DTSS_COLORARG1, arg), pl3D_OK);
    // Alpha is passed through as well, because these tests compare all 32 bits of a pixel.
    ASSERT_EQ(device->SetTextureStageState(0, pl3DTSS_ALPHAOP, pl3DTOP_SELECTARG1), pl3D_OK);
    ASSERT_EQ(device->SetTextureStageState(0, pl3DTSS_ALPHAARG1, arg), pl3D_OK);
    ASSERT_EQ(device->Clear(0, nullptr, pl3DCLEAR_TARGET | pl3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0), pl3D_OK);
}

TEST_F(pl3DVertexInput, ADeclarationReadsPositionsAndColoursFromTwoStreams)
{
    // Positions come from stream 0. Colours come from stream 1, 4 bytes into each vertex, so a
    // reader that ignored the offset would pick up the zero bytes in front.
    const pl3DVertexElement elements[] = {{0, 0, pl3DDECLTYPE_FLOAT4, 0, pl3DDECLUSAGE_POSITIONT, 0},
                                          {1, 4, pl3DDECLTYPE_UBYTE4N, 0, pl3DDECLUSAGE_COLOR, 0},
                                          pl3DDECL_END};
    pl3DVertexDeclaration* declaration = nullptr;
    ASSERT_EQ(device->CreateVertexDeclaration(elements, &declaration), pl3D_OK);
    uint32_t count = 0;
    // With a null array only the count is returned. It is 3, since the end marker counts as an
    // element.
    ASSERT_EQ(declaration->GetDeclaration(nullptr, &count), pl3D_OK);
    EXPECT_EQ(count, 3u);
    const float positions[4][4] = {{0, 0, 0.5f, 1}, {16, 0, 0.5f, 1}, {0, 16, 0.5f, 1}, {16, 16, 0.5f, 1}};
    // Colours 8 bytes apart, 4 bytes in: bytes red, green, blue, alpha (UBYTE4N keeps that order).
    uint8_t colours[4][8] = {};
    for (auto& c : colours)
        c[4] = 0x20, c[5] = 0x40, c[6] = 0x80, c[7] = 0xFF;
    pl3DVertexBuffer *p = nullptr, *c = nullptr;
    ASSERT_EQ(device->CreateVertexBuffer(sizeof(positions), 0, 0, pl3DPOOL_MANAGED, &p), pl3D_OK);
    ASSERT_EQ(device->CreateVertexBuffer(sizeof(colours), 0, 0, pl3DPOOL_MANAGED, &c), pl3D_OK);
    void* bits = nullptr;
    ASSERT_EQ(p->Lock(0, 0, &bits, 0), pl3D_OK);
    std::memcpy(bits, positions, sizeof(positions));
    ASSERT_EQ(p->Unlock(), pl3D_OK);
    ASSERT_EQ(c->Lock(0, 0, &bits, 0), pl3D_OK);
    std::memcpy(bits, colours, sizeof(colours));
    ASSERT_EQ(c->Unlock(), pl3D_OK);
    Unlit(device, pl3DTA_DIFFUSE);
    ASSERT_EQ(device->SetVertexDeclaration(declaration), pl3D_OK);
    // The strides match the arrays: 16 bytes for four floats, 8 for the gap and the colour.
    ASSERT_EQ(device->SetStreamSource(0, p, 0, 16), pl3D_OK);
    ASSERT_EQ(device->SetStreamSource(1, c, 0, 8), pl3D_OK);
    ASSERT_EQ(device->DrawPrimitive(pl3DPT_TRIANGLESTRIP, 0, 2), pl3D_OK);
    // Bytes 20, 40, 80, FF read as red, green, blue, alpha make 0xFF204080 in a pixel laid out as
    // 0xAARRGGBB.
    EXPECT_EQ(Read()[4 * kSize + 4], 0xFF204080u);
    // The colour stream is one vertex short of a draw that starts one vertex later.
    ASSERT_EQ(device->SetStreamSource(1, c, 8, 8), pl3D_OK);
    // The buffer has 32 bytes. From offset 8, 24 are left, three vertices of 8 bytes, while a
    // strip of two triangles needs four.
    EXPECT_EQ(device->DrawPrimitive(pl3DPT_TRIANGLESTRIP, 0, 2), pl3DERR_INVALIDCALL);
    ASSERT_EQ(device->SetStreamSource(1, nullptr, 0, 0), pl3D_OK);
    // One triangle would fit in the position stream, but the declaration still names stream 1,
    // which now has no buffer.
    EXPECT_EQ(device->DrawPrimitive(pl3DPT_TRIANGLESTRIP, 0, 1), pl3DERR_INVALIDCALL);
    // Stream 16 is one past the last Direct3D 9 stream, 15.
    const pl3DVertexElement bad[] = {{16, 0, pl3DDECLTYPE_FLOAT4, 0, pl3DDECLUSAGE_POSITIONT, 0}, pl3DDECL_END};
    pl3DVertexDeclaration* refused = nullptr;
    EXPECT_EQ(device->CreateVertexDeclaration(bad, &refused), pl3DERR_INVALIDCALL);
    p->Release();
    c->Release();
    declaration->Release();
}

TEST_F(pl3DVertexInput, IndexedUserPointerDrawsCheckTheirIndices)
{
    Unlit(device, pl3DTA_DIFFUSE);
    const std::vector<pl3DScreenVertex> v = {{0, 0, 0.5f, 1, 0xFF00FFFF, 0, 0}, {16, 0, 0.5f, 1, 0xFF00FFFF, 0, 0},
                                             {0, 16, 0.5f, 1, 0xFF00FFFF, 0, 0}, {16, 16, 0.5f, 1, 0xFF00FFFF, 0, 0}};
    const uint16_t indices[] = {0, 1, 2, 1, 3, 2};
    ASSERT_EQ(device->SetFVF(kScreenFVF), pl3D_OK);
    ASSERT_EQ(device->DrawIndexedPrimitiveUP(pl3DPT_TRIANGLELIST, 0, 4, 2, indices, pl3DFMT_INDEX16, v.data(),
                                             sizeof(v[0])),
              pl3D_OK);
    // (12, 12) lies in the second triangle, below the diagonal from (16, 0) to (0, 16), so this
    // pixel also shows that index 3 was used.
    EXPECT_EQ(Read()[12 * kSize + 12], 0xFF00FFFFu);
    EXPECT_EQ(device->DrawIndexedPrimitiveUP(pl3DPT_TRIANGLELIST, 0, 3, 2, indices, pl3DFMT_INDEX16, v.data(),
                                             sizeof(v[0])),
              pl3DERR_INVALIDCALL); // index 3 is beyond the three vertices given
}

TEST_F(pl3DVertexInput, ATextureTransformScalesTheCoordinates)
{
    // Two texels, red then green; the transform halves u, so both pixels read the red one.
    pl3DTexture* texture = nullptr;
    ASSERT_EQ(device->CreateTexture(2, 1, 1, 0, pl3DFMT_A8R8G8B8, pl3DPOOL_MANAGED, &texture), pl3D_OK);
    pl3DLockedRect locked{};
    ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), pl3D_OK);
    static_cast<uint32_t*>(locked.bits)[0] = 0xFFFF0000;
    static_cast<uint32_t*>(locked.bits)[1] = 0xFF00FF00;
    ASSERT_EQ(texture->UnlockRect(0), pl3D_OK);
    Unlit(device, pl3DTA_TEXTURE);
    ASSERT_EQ(device->SetTexture(0, texture), pl3D_OK);
    // Direct3D 9 puts pixel centres at whole coordinates. From -0.5 to 1.5 the quad covers pixels
    // 0 and 1, whose u is 0.25 and 0.75, the centres of the two texels.
    DrawScreen(Quad(-0.5f, -0.5f, 1.5f, 0.5f, 0xFFFFFFFF));
    std::vector<uint32_t> p = Read();
    EXPECT_EQ(At(p, 0, 0), 0xFFFF0000u);
    EXPECT_EQ(At(p, 1, 0), 0xFF00FF00u);
    pl3DMatrix half{};
    // u becomes 0.125 and 0.375, both below 0.5 and so inside the first texel. The rest of the
    // diagonal is 1 because the matrix starts as all zeros.
    half.m[0][0] = 0.5f;
    half.m[1][1] = 1.0f;
    half.m[2][2] = 1.0f;
    half.m[3][3] = 1.0f;
    ASSERT_EQ(device->SetTransform(pl3DTS_TEXTURE0, &half), pl3D_OK);
    // The matrix alone changes nothing: the stage applies it only once this flag says how many
    // coordinates to transform.
    ASSERT_EQ(device->SetTextureStageState(0, pl3DTSS_TEXTURETRANSFORMFLAGS, pl3DTTFF_COUNT2), pl3D_OK);
    ASSERT_EQ(device->Clear(0, nullptr, pl3DCLEAR_TARGET | pl3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0), pl3D_OK);
    DrawScreen(Quad(-0.5f, -0.5f, 1.5f, 0.5f, 0xFFFFFFFF));
    p = Read();
    EXPECT_EQ(At(p, 0, 0), 0xFFFF0000u);
    // Green before the transform, red after it. Pixel 0 is red both times, so this is the pixel
    // that proves the scaling.
    EXPECT_EQ(At(p, 1, 0), 0xFFFF0000u);
    ASSERT_EQ(device->SetTexture(0, nullptr), pl3D_OK);
    texture->Release();
}

TEST_F(pl3DVertexInput, ACubeTextureIsSampledByDirection)
{
    pl3DCubeTexture* cube = nullptr;
    ASSERT_EQ(device->CreateCubeTexture(4, 1, 0, pl3DFMT_A8R8G8B8, pl3DPOOL_MANAGED, &cube), pl3D_OK);
    const uint32_t faces[6] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFF00, 0xFFFF00FF, 0xFF00FFFF};
    for (uint32_t face = 0; face < 6; ++face)
    {
        pl3DLockedRect locked{};
        ASSERT_EQ(cube->LockRect(face, 0, &locked, nullptr, 0), pl3D_OK);
        // Rows are stepped by the pitch the lock returned, which may be larger than four pixels.
        for (uint32_t y = 0; y < 4; ++y)
            for (uint32_t x = 0; x < 4; ++x)
                reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(locked.bits) + y * locked.pitch)[x] = faces[face];
        ASSERT_EQ(cube->UnlockRect(face, 0), pl3D_OK);
    }
    pl3DLockedRect locked{};
    // Faces run from 0 to 5, so 6 is the first one refused.
    EXPECT_EQ(cube->LockRect(6, 0, &locked, nullptr, 0), pl3DERR_INVALIDCALL);
    Unlit(device, pl3DTA_TEXTURE);
    ASSERT_EQ(device->SetTexture(0, cube), pl3D_OK);
    // Must match the FVF set below: four position floats, then three for coordinate set 0, which
    // holds two unless TEXCOORDSIZE3 says otherwise.
    struct V
    {
        float x, y, z, rhw;
        float u, v, w;
    };
    ASSERT_EQ(device->SetFVF(pl3DFVF_XYZRHW | pl3DFVF_TEX(1) | pl3DFVF_TEXCOORDSIZE3(0)), pl3D_OK);
    // In the order of the faces: +x, -x, +y, -y, +z, -z. The component of size 1 outweighs the two
    // of 0.1 and picks the face.
    const float directions[6][3] = {{1, 0.1f, 0.1f}, {-1, 0.1f, 0.1f}, {0.1f, 1, 0.1f},
                                    {0.1f, -1, 0.1f}, {0.1f, 0.1f, 1}, {0.1f, 0.1f, -1}};
    for (uint32_t face = 0; face < 6; ++face)
    {
        SCOPED_TRACE(face);
        const float* d = directions[face];
        // All four corners carry the same direction, so the whole quad samples one point of one
        // face.
        const V quad[] = {{0, 0, 0.5f, 1, d[0], d[1], d[2]}, {8, 0, 0.5f, 1, d[0], d[1], d[2]},
                          {0, 8, 0.5f, 1, d[0], d[1], d[2]}, {8, 8, 0.5f, 1, d[0], d[1], d[2]}};
        ASSERT_EQ(device->DrawPrimitiveUP(pl3DPT_TRIANGLESTRIP, 2, quad, sizeof(V)), pl3D_OK);
        // Each quad is drawn over the last without a clear. The six colours differ, so one that
        // did not show would leave the previous face's colour and fail here.
        EXPECT_EQ(Read()[4 * kSize + 4], faces[face]);
    }
    ASSERT_EQ(device->SetTexture(0, nullptr), pl3D_OK);
    cube->Release();
}
} // namespace
