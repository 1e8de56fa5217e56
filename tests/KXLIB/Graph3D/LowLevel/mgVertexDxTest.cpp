// Vertex and index buffers on the real device: layouts, locks, draws read back from the back buffer,
// the stream form, and the manager's list through loss and reset.
#include "KXLIB/Graph3D/LowLevel/mgVertexDx.h"
#include "KXLIB/Core/Base/kxMem.h"
#include "KXLIB/Core/kxStreamBin.h"
#include "KXLIB/Graph3D/LowLevel/mgEngineDx.h"
#include "KXLIB/math/mmIntersect.h"
#include "tests/KXLIB/Core/kxErrorCapture.h"
#include "tests/PLATFORM/Device3D/pl3DTestDevice.h"

#include <cstring>

namespace
{
// The value exceeds the positive int32_t range, so it needs the cast and becomes a negative
// channel number.
constexpr int32_t kStreamChannel = static_cast<int32_t>(0x80000020u);

struct ColouredScreenVertex // format 0x20
{
    float x, y, z, rhw;
    uint32_t diffuse;
};

// Gives each test a black target and a stage 0 that passes the vertex diffuse colour through
// unlit, so pixels read back can be compared with the written colour exactly.
class mgVertexDxTest : public pl3DDeviceTest
{
protected:
    void SetUp() override
    {
        pl3DDeviceTest::SetUp();
        ASSERT_EQ(device->Clear(0, nullptr, pl3DCLEAR_TARGET | pl3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0), pl3D_OK);
        ASSERT_EQ(device->SetRenderState(pl3DRS_LIGHTING, 0), pl3D_OK);
        ASSERT_EQ(device->SetTextureStageState(0, pl3DTSS_COLOROP, pl3DTOP_SELECTARG1), pl3D_OK);
        ASSERT_EQ(device->SetTextureStageState(0, pl3DTSS_COLORARG1, pl3DTA_DIFFUSE), pl3D_OK);
        ASSERT_EQ(device->SetTextureStageState(0, pl3DTSS_ALPHAARG1, pl3DTA_DIFFUSE), pl3D_OK);
    }

    void TearDown() override
    {
        // Nothing bound may outlive the test's buffers: the device must be the last one released.
        device->SetStreamSource(0, nullptr, 0, 0);
        device->SetIndices(nullptr);
        device->SetVertexDeclaration(nullptr);
        pl3DDeviceTest::TearDown();
    }

    // Writes a screen quad as six list vertices from vertex `first` of a locked 0x20 buffer.
    static void WriteQuad(mgVBDx& vb, uint32_t first, float x0, float y0, float x1, float y1, uint32_t colour)
    {
        // Both triangles wind clockwise on screen, the order that Direct3D's default culling
        // keeps.
        const float corners[6][2] = {{x0, y0}, {x1, y0}, {x0, y1}, {x1, y0}, {x1, y1}, {x0, y1}};
        for (uint32_t i = 0; i < 6; ++i)
        {
            // These are pixel coordinates already: a vertex with rhw skips the transform, so no
            // matrices need setting.
            vb.SetPositionRHW(first + i, corners[i][0], corners[i][1], 0.5f, 1.0f);
            vb.SetDiffuse(first + i, colour);
        }
    }

    // Draws from vertex 0 using the buffer's format code. A buffer made from a declaration is
    // drawn through its declaration object instead, as the stream test does. The ASSERT here
    // leaves only this helper, not the calling test.
    void Draw(mgVBDx& vb, uint32_t primitives)
    {
        ASSERT_EQ(device->SetFVF(vb.GetFVF()), pl3D_OK);
        vb.SetStreamSource(0);
        vb.DrawPrimitive(0, primitives);
    }

    static std::vector<uint8_t> Bytes(kxStreamBin& s) { return {s.GetBuffer(), s.GetBuffer() + s.GetSize()}; }
};

// --- Layouts from the format word ---

struct FormatCase
{
    // The offsets are bytes from the start of a vertex. 0 also stands for an absent element, since
    // only the position can start there.
    uint32_t format, stride, fvf;
    uint32_t position, rhw, blend, blendCount, normal, pointSize, diffuse, specular, tex0, tex1;
};

TEST_F(mgVertexDxTest, FormatWordsGiveOffsetsStrideAndDeviceCode)
{
    // Each offset is the sum of the sizes before it. For 0x30201 the position takes 12 bytes, the
    // four-float set starts at 12 and the one-float set at 28, giving stride 32. In the device
    // code, size code 2 means four floats, 3 means one float and 0 means two.
    const FormatCase cases[] = {
        // screen-space coloured, one two-float set
        {0x10120, 28, 0x144, 0, 0, 0, 0, 0, 0, 16, 0, 20, 0},
        // world-space coloured
        {0x21, 16, 0x42, 0, 0, 0, 0, 0, 0, 12, 0, 0, 0},
        {0x10121, 24, 0x142, 0, 0, 0, 0, 0, 0, 12, 0, 16, 0},
        // normal, point size and specular, in table order (point size before diffuse)
        {0xF1, 36, 0x2 | 0x10 | 0x20 | 0x40 | 0x80, 0, 0, 0, 0, 12, 24, 28, 32, 0, 0},
        // two blend values, the last read as byte indices
        {0x7, 20, 0x8 | 0x1000, 0, 0, 12, 2, 0, 0, 0, 0, 0, 0},
        // one blend count of 1 means no blend values
        {0x3, 12, 0x2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
        // a four-float set then a one-float set
        {0x30201, 32, 0x2 | 0x200 | (2u << 16) | (3u << 18), 0, 0, 0, 0, 0, 0, 0, 0, 12, 28},
    };
    for (const FormatCase& c : cases)
    {
        SCOPED_TRACE(testing::Message() << std::hex << "format 0x" << c.format);
        mgVBDx vb(device);
        vb.Init();
        vb.Create(3, 0, c.format, pl3DPT_TRIANGLELIST);
        EXPECT_EQ(vb.GetStride(), c.stride);
        EXPECT_EQ(vb.GetFVF(), c.fvf);
        EXPECT_EQ(vb.GetOffsetPosition(), c.position);
        EXPECT_EQ(vb.GetOffsetPositionRHW(), c.rhw);
        EXPECT_EQ(vb.GetOffsetBlend(), c.blend);
        EXPECT_EQ(vb.GetBlendCount(), c.blendCount);
        EXPECT_EQ(vb.GetOffsetNormal(), c.normal);
        EXPECT_EQ(vb.GetOffsetPointSize(), c.pointSize);
        EXPECT_EQ(vb.GetOffsetDiffuse(), c.diffuse);
        EXPECT_EQ(vb.GetOffsetSpecular(), c.specular);
        EXPECT_EQ(vb.GetOffsetTexCoord(0), c.tex0);
        EXPECT_EQ(vb.GetOffsetTexCoord(1), c.tex1);
        ASSERT_NE(vb.GetBuffer(), nullptr);
        EXPECT_NE(vb.GetLockPointer(), nullptr); // created locked for the caller to fill
        pl3DBufferDesc desc{};
        ASSERT_EQ(vb.GetBuffer()->GetDesc(&desc), pl3D_OK);
        EXPECT_EQ(desc.size, 3 * c.stride);
        // Usage 0 was asked for: a buffer that is not dynamic goes to the managed pool and gets
        // WRITEONLY added.
        EXPECT_EQ(desc.pool, uint32_t(pl3DPOOL_MANAGED));
        EXPECT_EQ(desc.usage, uint32_t(pl3DUSAGE_WRITEONLY));
        vb.Unlock();
        EXPECT_EQ(vb.GetLockPointer(), nullptr);
    }
}

TEST_F(mgVertexDxTest, DeclarationBuffersTakeTheirOffsetsAndStrideAndStartZeroed)
{
    mgVBDeclaration d;
    d.AddElementSimple(pl3DDECLTYPE_FLOAT3, pl3DDECLUSAGE_POSITION);
    d.AddElementSimple(pl3DDECLTYPE_FLOAT3, pl3DDECLUSAGE_NORMAL);
    d.AddElementSimple(pl3DDECLTYPE_FLOAT2, pl3DDECLUSAGE_TEXCOORD);
    // Colour with index 1 is the specular colour. It lands at 32, after 12 + 12 + 8 bytes, and
    // makes the stride 36, while the diffuse offset stays 0 because index 0 is absent.
    d.AddElementIndexed(pl3DDECLTYPE_D3DCOLOR, pl3DDECLUSAGE_COLOR, 1);
    mgVBCtrl ctrl(device);
    mgVBCtrl::Buffer vb = ctrl.CreateVBFromDeclaration(4, pl3DUSAGE_DYNAMIC, d, pl3DPT_TRIANGLESTRIP);
    // Format 0 marks a buffer whose layout comes from a declaration rather than a format word.
    EXPECT_EQ(vb->GetFormat(), 0u);
    EXPECT_EQ(vb->GetStride(), 36u);
    EXPECT_EQ(vb->GetOffsetNormal(), 12u);
    EXPECT_EQ(vb->GetOffsetTexCoord(0), 24u);
    EXPECT_EQ(vb->GetOffsetSpecular(), 32u);
    EXPECT_EQ(vb->GetOffsetDiffuse(), 0u);
    EXPECT_EQ(vb->GetFVF(), d.GetFVF());
    pl3DBufferDesc desc{};
    ASSERT_EQ(vb->GetBuffer()->GetDesc(&desc), pl3D_OK);
    // A dynamic buffer cannot live in the managed pool, so it goes to the default one and has to
    // be remade after a device loss.
    EXPECT_EQ(desc.pool, uint32_t(pl3DPOOL_DEFAULT));
    const uint8_t* p = static_cast<const uint8_t*>(vb->GetLockPointer());
    ASSERT_NE(p, nullptr);
    // The buffer comes back locked, so all 144 bytes can be checked before anything is written to
    // them.
    for (uint32_t i = 0; i < 4 * 36; ++i)
        ASSERT_EQ(p[i], 0) << i;
    vb->Unlock();
    EXPECT_NE(vb->GetD3DDeclaration(), nullptr);
}

TEST_F(mgVertexDxTest, PrimitiveCountsByType)
{
    // Seven vertices give 7 points, 3 separate lines, 6 strip lines, 2 separate triangles, or 5 in
    // a strip or fan; leftover vertices are dropped. The last two rows have too few vertices for
    // one primitive and must give 0, where a plain unsigned subtraction would wrap round.
    const struct
    {
        uint32_t type, vertices, primitives;
    } cases[] = {{1, 7, 7}, {2, 7, 3}, {3, 7, 6}, {4, 7, 2}, {5, 7, 5}, {6, 7, 5}, {3, 0, 0}, {5, 1, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(mgPrimitiveCount(c.type, c.vertices), c.primitives) << c.type << " " << c.vertices;
    kxErrorCapture capture({kxERR_FAILED});
    EXPECT_EQ(mgPrimitiveCount(7, 9), 0u);
    EXPECT_TRUE(capture.Has(kxERR_FAILED, "Unknown ePrimitiveType"));
}

// --- Locks and draws ---

TEST_F(mgVertexDxTest, ALockOfCountZeroReachesTheLastVertexAndNoFurther)
{
    mgVBDx vb(device);
    vb.Init();
    vb.Create(100, 0, 0x21, pl3DPT_TRIANGLELIST);
    // Create leaves the buffer locked, so that lock must end before another range can be taken.
    vb.Unlock();
    // A range past the end would be refused by the device: this one is 95 vertices.
    auto* from5 = static_cast<uint8_t*>(vb.Lock(5, 0, 0));
    ASSERT_NE(from5, nullptr);
    // The setters count from the start of the lock, not of the buffer: 5 + 94 is vertex 99.
    vb.SetDiffuse(94, 0x12345678); // vertex 99
    vb.Unlock();
    auto* last = static_cast<uint8_t*>(vb.Lock(99, 1, 0));
    ASSERT_NE(last, nullptr);
    uint32_t colour = 0;
    std::memcpy(&colour, last + vb.GetOffsetDiffuse(), 4);
    EXPECT_EQ(colour, 0x12345678u);
    vb.Unlock();
    // Vertex 99 is the last one, so a lock starting at 100 has nothing to cover and gives null.
    EXPECT_EQ(vb.Lock(100, 0, 0), nullptr);
    vb.SetDiffuse(0, 0xFFFFFFFF); // unlocked: written nowhere
    vb.SetPositionRHW(0, 1, 2, 3, 4);
    EXPECT_NE(vb.Lock(98, 50, 0), nullptr); // clipped to the end
    vb.Unlock();
}

TEST_F(mgVertexDxTest, ABufferDrawsWhatWasWrittenThroughItsLock)
{
    mgVBCtrl ctrl(device);
    mgVBCtrl::Buffer vb = ctrl.CreateVB(6, 0, 0x20, pl3DPT_TRIANGLELIST);
    // CreateVB hands the buffer over still locked, so it can be filled at once.
    WriteQuad(*vb, 0, 8, 8, 24, 24, 0xFF00FF00);
    vb->Unlock();
    Draw(*vb, 2);
    const std::vector<uint32_t> p = Read();
    // The quad covers 8 to 24 on both axes: (16, 16) lies inside it, and (40, 40) must still show
    // the cleared black.
    EXPECT_EQ(At(p, 16, 16), 0xFF00FF00u);
    EXPECT_EQ(At(p, 40, 40), 0xFF000000u);
}

TEST_F(mgVertexDxTest, DrawsCountTheirPrimitivesAndCallsInTheEnginesFrame)
{
    mgEngineDx engine; // the global engine, without a device of its own
    // Taken as a baseline, so the checks below hold whatever else is already on this heap.
    const int32_t meshes = kxGetMem()->GetHeapBlocks(22);
    mgVBCtrl ctrl(device);
    mgVBCtrl::Buffer vb = ctrl.CreateVB(6, 0, 0x20, pl3DPT_TRIANGLELIST);
    EXPECT_EQ(kxGetMem()->GetHeapBlocks(22), meshes + 1) << "buffers live on the \"Graph meshes\" heap";
    WriteQuad(*vb, 0, 8, 8, 24, 24, 0xFF00FF00);
    vb->Unlock();
    Draw(*vb, 2);
    Draw(*vb, 1);
    mgIBDx ib(device);
    ib.Create(3, 0, pl3DFMT_INDEX16);
    const uint16_t indices[] = {0, 1, 2};
    std::memcpy(ib.GetLockPointer(), indices, sizeof(indices));
    ib.Unlock();
    ib.SetIndices();
    ib.DrawIndexedPrimitive(0, 0, 3, 0, 1, pl3DPT_TRIANGLELIST);
    // Draws of 2, 1 and 1 primitives make 4 primitives in 3 calls; indexed and plain draws share
    // the counters.
    EXPECT_EQ(engine.GetPrimitiveCount(), 4u);
    EXPECT_EQ(engine.GetDrawCount(), 3u);
    // Starting and ending a frame without draws brings both counters back to 0.
    engine.BeginFrame();
    engine.EndFrame();
    EXPECT_EQ(engine.GetPrimitiveCount(), 0u);
    EXPECT_EQ(engine.GetDrawCount(), 0u);
    device->SetIndices(nullptr);
    // The manager holds its own reference, so the block goes only after the test's pointer is
    // dropped and RemoveUnused has run.
    vb.reset();
    ctrl.RemoveUnused();
    EXPECT_EQ(kxGetMem()->GetHeapBlocks(22), meshes);
}

// The buffer is made with usage 0 and so is not dynamic. The pixel in the second quad shows that
// its vertices outlived a discarding lock on the first six.
TEST_F(mgVertexDxTest, DiscardOnAManagedBufferKeepsTheVerticesOutsideTheLock)
{
    mgVBDx vb(device);
    vb.Init();
    vb.Create(12, 0, 0x20, pl3DPT_TRIANGLELIST);
    WriteQuad(vb, 0, 0, 0, 16, 16, 0xFFFF0000);
    WriteQuad(vb, 6, 32, 32, 48, 48, 0xFF0000FF);
    vb.Unlock();
    // Rewrites the first quad with DISCARD: were it kept, the device would drop the second quad.
    ASSERT_NE(vb.Lock(0, 6, pl3DLOCK_DISCARD), nullptr);
    WriteQuad(vb, 0, 0, 0, 16, 16, 0xFF00FF00);
    vb.Unlock();
    Draw(vb, 4);
    const std::vector<uint32_t> p = Read();
    EXPECT_EQ(At(p, 8, 8), 0xFF00FF00u);
    EXPECT_EQ(At(p, 40, 40), 0xFF0000FFu);
}

TEST_F(mgVertexDxTest, DynamicBuffersDrawThroughDiscardAndNoOverwrite)
{
    mgVBDx vb(device);
    vb.Init();
    vb.Create(12, pl3DUSAGE_DYNAMIC | pl3DUSAGE_WRITEONLY, 0x20, pl3DPT_TRIANGLELIST);
    WriteQuad(vb, 0, 0, 0, 16, 16, 0xFFFF0000);
    vb.Unlock();
    // Locks only the second half. NOOVERWRITE promises the device that vertices already in use
    // stay untouched, so the first quad must still draw.
    ASSERT_NE(vb.Lock(6, 6, pl3DLOCK_NOOVERWRITE), nullptr);
    // Index 0 is relative to this lock, so the quad lands in vertices 6 to 11.
    WriteQuad(vb, 0, 32, 32, 48, 48, 0xFF0000FF);
    vb.Unlock();
    Draw(vb, 4);
    const std::vector<uint32_t> p = Read();
    EXPECT_EQ(At(p, 8, 8), 0xFFFF0000u);
    EXPECT_EQ(At(p, 40, 40), 0xFF0000FFu);
}

TEST_F(mgVertexDxTest, IndexedQuadsDrawInBothIndexSizes)
{
    for (uint32_t format : {uint32_t(pl3DFMT_INDEX16), uint32_t(pl3DFMT_INDEX32)})
    {
        SCOPED_TRACE(format);
        // Without this clear the second round could pass on pixels left by the first.
        ASSERT_EQ(device->Clear(0, nullptr, pl3DCLEAR_TARGET, 0xFF000000, 1.0f, 0), pl3D_OK);
        mgVBDx vb(device);
        vb.Init();
        vb.Create(4, 0, 0x20, pl3DPT_TRIANGLELIST);
        const float corners[4][2] = {{8, 8}, {24, 8}, {8, 24}, {24, 24}};
        for (uint32_t i = 0; i < 4; ++i)
        {
            vb.SetPositionRHW(i, corners[i][0], corners[i][1], 0.5f, 1);
            vb.SetDiffuse(i, 0xFFFFFF00);
        }
        vb.Unlock();
        mgIBDx ib(device);
        ib.Create(6, 0, format);
        ASSERT_NE(ib.GetLockPointer(), nullptr);
        // Corners 1 and 2 are shared by both triangles, and both wind clockwise like those of
        // WriteQuad.
        const uint32_t indices[6] = {0, 1, 2, 1, 3, 2};
        for (uint32_t i = 0; i < 6; ++i)
        {
            // The entry width must follow the format: 2 bytes for INDEX16 and 4 for INDEX32.
            if (format == pl3DFMT_INDEX16)
                static_cast<uint16_t*>(ib.GetLockPointer())[i] = uint16_t(indices[i]);
            else
                static_cast<uint32_t*>(ib.GetLockPointer())[i] = indices[i];
        }
        ib.Unlock();
        EXPECT_EQ(ib.GetLockPointer(), nullptr);
        ASSERT_EQ(device->SetFVF(vb.GetFVF()), pl3D_OK);
        vb.SetStreamSource(0);
        ib.SetIndices();
        ib.DrawIndexedPrimitive(0, 0, 4, 0, 2, pl3DPT_TRIANGLELIST);
        const std::vector<uint32_t> p = Read();
        EXPECT_EQ(At(p, 16, 16), 0xFFFFFF00u);
        EXPECT_EQ(At(p, 40, 40), 0xFF000000u);
        // The device holds references to what is bound, so both buffers are unbound before they go
        // at the end of this round.
        ASSERT_EQ(device->SetIndices(nullptr), pl3D_OK);
        ASSERT_EQ(device->SetStreamSource(0, nullptr, 0, 0), pl3D_OK);
        ib.Reset();
        EXPECT_EQ(ib.GetBuffer(), nullptr);
        EXPECT_EQ(ib.GetCount(), 0u);
    }
}

TEST_F(mgVertexDxTest, AReleasedIndexBufferIsMadeAgainUnlocked)
{
    mgIBDx ib(device);
    ib.Create(30, 0, pl3DFMT_INDEX16);
    ib.Unlock();
    // Release gives up the device buffer but keeps the description, which Restore needs; Reset
    // also clears the count.
    ib.Release();
    EXPECT_EQ(ib.GetBuffer(), nullptr);
    ib.Restore();
    ASSERT_NE(ib.GetBuffer(), nullptr);
    EXPECT_EQ(ib.GetLockPointer(), nullptr);
    pl3DBufferDesc desc{};
    ASSERT_EQ(ib.GetBuffer()->GetDesc(&desc), pl3D_OK);
    // 30 indices of 2 bytes each, so the count and format came through the release.
    EXPECT_EQ(desc.size, 60u);
    EXPECT_EQ(desc.pool, uint32_t(pl3DPOOL_MANAGED));
}

// --- Picking ---

TEST_F(mgVertexDxTest, PickKeepsTheHitNearestTheLineStart)
{
    // Two parallel triangles facing +z at z 1 and z 5; a line from z 10 down the z axis.
    struct
    {
        uint32_t type;
        std::vector<mmPnt3<float>> v;
    } cases[] = {
        {pl3DPT_TRIANGLELIST, {{-1, -1, 1}, {1, -1, 1}, {0, 1, 1}, {-1, -1, 5}, {1, -1, 5}, {0, 1, 5}}},
        {pl3DPT_TRIANGLELIST, {{-1, -1, 5}, {1, -1, 5}, {0, 1, 5}, {-1, -1, 1}, {1, -1, 1}, {0, 1, 1}}},
        {pl3DPT_TRIANGLEFAN, {{-1, -1, 5}, {1, -1, 5}, {1, 1, 5}, {-1, 1, 5}}},
        {pl3DPT_TRIANGLESTRIP, {{-1, -1, 5}, {1, -1, 5}, {-1, 1, 5}, {1, 1, 5}}},
    };
    // The start at z 10 makes z 5 the near triangle. The two list cases swap the order, so neither
    // "first hit" nor "last hit" would pass both. In the fan the line meets the edge shared by the
    // two triangles. In the strip it meets the second triangle, whose raw vertex order would give
    // a normal along -z, yet +z is expected.
    const mmLine line{{0.1f, 0.1f, 10}, {0, 0, -1}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.type);
        mgVBDx vb(device);
        vb.Init();
        vb.Create(uint32_t(c.v.size()), 0, 0x21, c.type);
        for (uint32_t i = 0; i < c.v.size(); ++i)
            vb.SetPosition(i, c.v[i]);
        vb.Unlock();
        mmPnt3<float> hit, normal;
        ASSERT_TRUE(vb.Pick(hit, normal, line));
        EXPECT_NEAR(hit.z, 5.0f, 1e-5f);
        EXPECT_NEAR(hit.x, 0.1f, 1e-5f);
        EXPECT_GT(normal.z, 0.0f);
        // Pick needs an unlocked buffer to read here and leaves it unlocked again.
        EXPECT_EQ(vb.GetLockPointer(), nullptr);
    }
    mgVBDx lines(device);
    lines.Init();
    lines.Create(6, 0, 0x21, pl3DPT_LINELIST);
    lines.Unlock();
    mmPnt3<float> hit, normal;
    // A line list holds no triangles to hit. A miss still writes to the hit point and leaves x at
    // 15000, so the result must be checked before the point is used.
    EXPECT_FALSE(lines.Pick(hit, normal, line));
    EXPECT_EQ(hit.x, 15000.0f);
}

// --- Stream form ---

TEST_F(mgVertexDxTest, StreamFormCarriesTheVerticesOfBothLayouts)
{
    // 16 bytes of position and 4 of colour: the same 20-byte vertex as format 0x20, so WriteQuad
    // can fill both kinds of buffer.
    mgVBDeclaration d;
    d.AddElementSimple(pl3DDECLTYPE_FLOAT4, pl3DDECLUSAGE_POSITIONT);
    d.AddElementSimple(pl3DDECLTYPE_D3DCOLOR, pl3DDECLUSAGE_COLOR);
    for (bool fromDeclaration : {false, true})
    {
        SCOPED_TRACE(fromDeclaration);
        mgVBDx vb(device);
        vb.Init();
        if (fromDeclaration)
            vb.CreateFromDeclaration(6, 0, d, 0, pl3DPT_TRIANGLELIST);
        else
            vb.Create(6, 0, 0x20, pl3DPT_TRIANGLELIST);
        WriteQuad(vb, 0, 8, 8, 24, 24, 0xFFFF00FF);
        vb.Unlock();
        kxStreamBin out;
        out.SetDirection(2);
        ASSERT_TRUE(vb.Serialize(out));
        const std::vector<uint8_t> bytes = Bytes(out);
        ASSERT_GE(bytes.size(), 8u);
        EXPECT_EQ(std::memcmp(bytes.data(), "MGVB", 4), 0);

        kxStreamBin in;
        ASSERT_TRUE(in.CopyFrom(bytes.data(), uint32_t(bytes.size()), uint32_t(bytes.size())));
        in.SetDirection(1);
        mgVBDx back(device);
        back.Init();
        ASSERT_TRUE(back.Serialize(in));
        EXPECT_EQ(back.GetCount(), 6u);
        // The stream keeps the way the layout was given: a buffer from a declaration comes back
        // with format 0 and not with an equivalent format word.
        EXPECT_EQ(back.GetFormat(), fromDeclaration ? 0u : 0x20u);
        EXPECT_EQ(back.GetStride(), 20u);
        EXPECT_EQ(back.GetPrimitiveType(), uint32_t(pl3DPT_TRIANGLELIST));
        // Unlike Create, reading fills the vertices itself and leaves the buffer unlocked, ready
        // to draw.
        EXPECT_EQ(back.GetLockPointer(), nullptr);
        ASSERT_EQ(device->Clear(0, nullptr, pl3DCLEAR_TARGET, 0xFF000000, 1.0f, 0), pl3D_OK);
        if (fromDeclaration)
        {
            ASSERT_EQ(device->SetVertexDeclaration(back.GetD3DDeclaration()), pl3D_OK);
            back.SetStreamSource(0);
            back.DrawPrimitive(0, 2);
        }
        else
            Draw(back, 2);
        const std::vector<uint32_t> p = Read();
        EXPECT_EQ(At(p, 16, 16), 0xFFFF00FFu);
        // Unbinds the buffer and the declaration before their owners go out of scope at the end of
        // this round.
        ASSERT_EQ(device->SetStreamSource(0, nullptr, 0, 0), pl3D_OK);
        ASSERT_EQ(device->SetVertexDeclaration(nullptr), pl3D_OK);
    }
}

TEST_F(mgVertexDxTest, AnEmptyBufferStreamsItsDescriptionOnlyAndReadsBackWithoutADeviceBuffer)
{
    mgVBDeclaration d;
    d.AddElementSimple(pl3DDECLTYPE_FLOAT3, pl3DDECLUSAGE_POSITION);
    mgVBDx empty(device);
    empty.Init();
    kxStreamBin declOut;
    declOut.SetDirection(2);
    ASSERT_TRUE(d.Serialize(declOut));
    // The buffer carries its own declaration, empty here.
    mgVBDeclaration none;
    kxStreamBin noneOut;
    noneOut.SetDirection(2);
    ASSERT_TRUE(none.Serialize(noneOut));

    kxStreamBin out;
    out.SetDirection(2);
    ASSERT_TRUE(empty.Serialize(out));
    // The header takes 8 bytes. The five words are the format before the declaration, and the
    // usage, count, type and stream after it; with count 0 no vertex bytes follow.
    EXPECT_EQ(out.GetSize(), 8 + noneOut.GetSize() + 5 * 4);

    const std::vector<uint8_t> bytes = Bytes(out);
    kxStreamBin in;
    ASSERT_TRUE(in.CopyFrom(bytes.data(), uint32_t(bytes.size()), uint32_t(bytes.size())));
    in.SetDirection(1);
    mgVBDx back(device);
    back.Init();
    ASSERT_TRUE(back.Serialize(in));
    // A count of 0 is a successful read that makes no device buffer, unlike the failures in the
    // next test.
    EXPECT_EQ(back.GetBuffer(), nullptr);
    EXPECT_EQ(back.GetCount(), 0u);
}

TEST_F(mgVertexDxTest, ShortOrOversizedStreamsCreateNothing)
{
    mgVBDx vb(device);
    vb.Init();
    vb.Create(6, 0, 0x20, pl3DPT_TRIANGLELIST);
    WriteQuad(vb, 0, 8, 8, 24, 24, 0xFFFF00FF);
    vb.Unlock();
    kxStreamBin out;
    out.SetDirection(2);
    ASSERT_TRUE(vb.Serialize(out));
    const std::vector<uint8_t> good = Bytes(out);
    // Counts back from the end: 120 bytes of vertices, then the 12 bytes of count, type and
    // stream.
    const uint32_t countAt = uint32_t(good.size()) - 6 * 20 - 12; // usage, count, type, stream
    std::vector<uint8_t> huge = good;
    // At 20 bytes a vertex this needs 0x140000000 bytes, more than 32 bits can hold; cut to 32
    // bits it would still be 0x40000000, far past the end of the stream.
    const uint32_t hugeCount = 0x10000000u;
    std::memcpy(huge.data() + countAt, &hugeCount, 4);
    std::vector<uint8_t> noStride = good;
    const uint32_t zero = 0;
    // The format word follows the 8-byte header. With it zeroed, neither it nor the declaration
    // gives a stride for the six vertices.
    std::memcpy(noStride.data() + 8, &zero, 4); // format 0 and an empty declaration

    // The cuts fall in the last vertex, halfway through the count word and inside the 8-byte
    // header, so each part of the read meets an early end.
    const struct
    {
        const char* name;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"one byte short", std::vector<uint8_t>(good.begin(), good.end() - 1)},
        {"cut in the description", std::vector<uint8_t>(good.begin(), good.begin() + countAt + 2)},
        {"cut in the header", std::vector<uint8_t>(good.begin(), good.begin() + 6)},
        {"count past the bytes left", huge},
        {"vertices without a size", noStride},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        kxErrorCapture capture({kStreamChannel, kxERR_FAILED});
        kxStreamBin in;
        ASSERT_TRUE(in.CopyFrom(c.bytes.data(), uint32_t(c.bytes.size()), uint32_t(c.bytes.size())));
        in.SetDirection(1);
        mgVBDx back(device);
        back.Init();
        EXPECT_FALSE(back.Serialize(in));
        EXPECT_EQ(back.GetBuffer(), nullptr);
        // Every failure must also be reported on the stream channel; a silent false is not enough.
        EXPECT_FALSE(capture.Texts(kStreamChannel).empty());
    }
}

// --- The manager ---

TEST_F(mgVertexDxTest, TheManagerDropsUnheldBuffersAndDestroysOneInPlace)
{
    mgVBCtrl ctrl(device);
    mgVBCtrl::Buffer held0 = ctrl.CreateVB(3, 0, 0x21, pl3DPT_TRIANGLELIST);
    // The returned pointer is dropped at once, so only the manager still holds this buffer and the
    // next one. Being neighbours, they would catch a removal loop that skips an entry after
    // erasing one.
    ctrl.CreateVB(3, 0, 0x21, pl3DPT_TRIANGLELIST);
    ctrl.CreateVB(3, 0, 0x21, pl3DPT_TRIANGLELIST);
    mgVBCtrl::Buffer held3 = ctrl.CreateVB(3, 0, 0x21, pl3DPT_TRIANGLELIST);
    mgVBCtrl::Buffer held4 = ctrl.CreateVB(3, 0, 0x21, pl3DPT_TRIANGLELIST);
    for (const auto& b : ctrl.GetBuffers())
        b->Unlock();
    ctrl.RemoveUnused();
    ASSERT_EQ(ctrl.GetBuffers().size(), 3u);
    EXPECT_EQ(ctrl.GetBuffers()[0], held0);
    EXPECT_EQ(ctrl.GetBuffers()[1], held3);
    EXPECT_EQ(ctrl.GetBuffers()[2], held4);

    // Destroy removes the entry even though the test still holds the buffer, and the others keep
    // their order.
    ctrl.Destroy(held3.get());
    ASSERT_EQ(ctrl.GetBuffers().size(), 2u);
    EXPECT_EQ(ctrl.GetBuffers()[0], held0);
    EXPECT_EQ(ctrl.GetBuffers()[1], held4);
    // Only the test's own pointer is left, so the object outlives its place in the list.
    EXPECT_EQ(held3.use_count(), 1);
    ctrl.Destroy(held3.get()); // not in the list
    EXPECT_EQ(ctrl.GetBuffers().size(), 2u);
}

TEST_F(mgVertexDxTest, LossReleasesOnlyDynamicBuffersAndResetRemakesThemUnlocked)
{
    mgVBDeclaration d;
    d.AddElementSimple(pl3DDECLTYPE_FLOAT4, pl3DDECLUSAGE_POSITIONT);
    d.AddElementSimple(pl3DDECLTYPE_D3DCOLOR, pl3DDECLUSAGE_COLOR);
    mgVBCtrl ctrl(device);
    mgVBCtrl::Buffer managed = ctrl.CreateVB(6, 0, 0x20, pl3DPT_TRIANGLELIST);
    mgVBCtrl::Buffer dynamic = ctrl.CreateVB(6, pl3DUSAGE_DYNAMIC, 0x20, pl3DPT_TRIANGLELIST);
    mgVBCtrl::Buffer declared = ctrl.CreateVBFromDeclaration(6, pl3DUSAGE_DYNAMIC, d, pl3DPT_TRIANGLELIST);
    for (const auto& b : ctrl.GetBuffers())
        b->Unlock();
    // Kept to show that the managed buffer stays the same device object, not an equal one made
    // anew.
    pl3DVertexBuffer* kept = managed->GetBuffer();

    // Direct3D refuses a reset while default-pool buffers exist, so the dynamic ones must be
    // released first; the device restores managed ones by itself.
    ctrl.OnLostDevice();
    EXPECT_EQ(managed->GetBuffer(), kept);
    EXPECT_EQ(dynamic->GetBuffer(), nullptr);
    EXPECT_EQ(declared->GetBuffer(), nullptr);

    ctrl.OnResetDevice();
    EXPECT_EQ(managed->GetBuffer(), kept);
    // One was made from a format word and one from a declaration; both must find their layout
    // again from what they kept.
    for (const mgVBCtrl::Buffer& b : {dynamic, declared})
    {
        ASSERT_NE(b->GetBuffer(), nullptr);
        EXPECT_EQ(b->GetLockPointer(), nullptr);
        EXPECT_EQ(b->GetStride(), 20u);
        EXPECT_EQ(b->GetCount(), 6u);
    }
    EXPECT_EQ(declared->GetFormat(), 0u);
    // The remade buffer draws again once rewritten.
    ASSERT_NE(dynamic->Lock(0, 0, pl3DLOCK_DISCARD), nullptr);
    WriteQuad(*dynamic, 0, 8, 8, 24, 24, 0xFF00FFFF);
    dynamic->Unlock();
    Draw(*dynamic, 2);
    EXPECT_EQ(At(Read(), 16, 16), 0xFF00FFFFu);
}
} // namespace
