// Textures, formats, surfaces, buffers and render targets.
#include "pl3DTestDevice.h"

#include "PLATFORM/Device3D/pl3DFormats.h"
#include "PLATFORM/Device3D/pl3DReport.h"

#include <algorithm>
#include <bit>
#include <functional>

namespace
{
using pl3DResources = pl3DDeviceTest;

struct FormatCase
{
    const char* name;
    uint32_t format;
    std::vector<uint8_t> texel; // one texel, or one 4 x 4 block for DXT
    uint32_t expected;          // the A8R8G8B8 it samples as
};

// Takes 32-bit values so that callers can list expressions such as bits & 0xFF without a cast;
// what is stored is the low 8 bits of each.
std::vector<uint8_t> Bytes(std::initializer_list<uint32_t> values)
{
    std::vector<uint8_t> out;
    for (uint32_t v : values)
        out.push_back(uint8_t(v));
    return out;
}

// The bytes of a float in little-endian order, as a locked texture expects them: 0.5f is
// 0x3F000000 and gives 00 00 00 3F.
std::vector<uint8_t> Float(float value)
{
    const uint32_t bits = std::bit_cast<uint32_t>(value);
    return Bytes({bits & 0xFF, (bits >> 8) & 0xFF, (bits >> 16) & 0xFF, bits >> 24});
}

std::vector<uint8_t> Join(std::initializer_list<std::vector<uint8_t>> parts)
{
    std::vector<uint8_t> out;
    for (const auto& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// The first two bytes are 0xF800 in little-endian order, red at its full five bits, and the second
// colour is 0. The same eight bytes serve as the colour half of the DXT2 to DXT5 blocks, behind
// their eight bytes of alpha.
const std::vector<uint8_t> kRedBlock = Bytes({0x00, 0xF8, 0x00, 0x00, 0, 0, 0, 0}); // colour 0 red, all indices 0

// Texel bytes are in memory order, lowest first, so the A8R8G8B8 bytes 10 20 40 80 read as
// 0x80402010. Narrow channels expand so that their maximum becomes 255: a 4-bit 8 becomes 0x88,
// and the single alpha bit becomes 0 or 255.
std::vector<FormatCase> FormatCases()
{
    // Channels a format lacks read as 1 in the X, float and V8U8 rows, while A8 gives black. The
    // half floats 0x3800, 0x3400 and 0x3C00 are 0.5, 0.25 and 1. In V8U8 the byte 0x40 is 64 /
    // 127, about 0x80, and 0xC0 is negative and is drawn as 0. The DXT4 and DXT5 blocks hold 0x80
    // as their first alpha, with all indices 0.
    return {
        {"A8R8G8B8", pl3DFMT_A8R8G8B8, Bytes({0x10, 0x20, 0x40, 0x80}), 0x80402010},
        {"X8R8G8B8", pl3DFMT_X8R8G8B8, Bytes({0x10, 0x20, 0x40, 0x00}), 0xFF402010},
        {"R8G8B8", pl3DFMT_R8G8B8, Bytes({0x10, 0x20, 0x40}), 0xFF402010},
        {"A4R4G4B4", pl3DFMT_A4R4G4B4, Bytes({0x21, 0x84}), 0x88442211},
        {"X4R4G4B4", pl3DFMT_X4R4G4B4, Bytes({0x21, 0x04}), 0xFF442211},
        {"A1R5G5B5 opaque", pl3DFMT_A1R5G5B5, Bytes({0x1F, 0xFC}), 0xFFFF00FF},
        {"A1R5G5B5 clear", pl3DFMT_A1R5G5B5, Bytes({0x1F, 0x7C}), 0x00FF00FF},
        {"X1R5G5B5", pl3DFMT_X1R5G5B5, Bytes({0x1F, 0x7C}), 0xFFFF00FF},
        {"R5G6B5", pl3DFMT_R5G6B5, Bytes({0xE0, 0x07}), 0xFF00FF00},
        {"A8L8", pl3DFMT_A8L8, Bytes({0x40, 0x80}), 0x80404040},
        {"A4L4", pl3DFMT_A4L4, Bytes({0x84}), 0x88444444},
        {"A8", pl3DFMT_A8, Bytes({0x80}), 0x80000000},
        {"L8", pl3DFMT_L8, Bytes({0x40}), 0xFF404040},
        {"DXT1", pl3DFMT_DXT1, kRedBlock, 0xFFFF0000},
        {"DXT2", pl3DFMT_DXT2, Join({Bytes({0x88, 0x88, 0x88, 0x88, 0x88, 0x88, 0x88, 0x88}), kRedBlock}), 0x88FF0000},
        {"DXT3", pl3DFMT_DXT3, Join({Bytes({0x88, 0x88, 0x88, 0x88, 0x88, 0x88, 0x88, 0x88}), kRedBlock}), 0x88FF0000},
        {"DXT4", pl3DFMT_DXT4, Join({Bytes({0x80, 0x00, 0, 0, 0, 0, 0, 0}), kRedBlock}), 0x80FF0000},
        {"DXT5", pl3DFMT_DXT5, Join({Bytes({0x80, 0x00, 0, 0, 0, 0, 0, 0}), kRedBlock}), 0x80FF0000},
        {"R16F", pl3DFMT_R16F, Bytes({0x00, 0x38}), 0xFF80FFFF},
        {"G16R16F", pl3DFMT_G16R16F, Bytes({0x00, 0x38, 0x00, 0x34}), 0xFF8040FF},
        {"A16B16G16R16F", pl3DFMT_A16B16G16R16F, Bytes({0x00, 0x38, 0x00, 0x34, 0x00, 0x3C, 0x00, 0x38}), 0x808040FF},
        {"R32F", pl3DFMT_R32F, Float(0.5f), 0xFF80FFFF},
        {"G32R32F", pl3DFMT_G32R32F, Join({Float(0.5f), Float(0.25f)}), 0xFF8040FF},
        {"A32B32G32R32F", pl3DFMT_A32B32G32R32F, Join({Float(0.5f), Float(0.25f), Float(1.0f), Float(0.5f)}), 0x808040FF},
        {"V8U8", pl3DFMT_V8U8, Bytes({0x40, 0xC0}), 0xFF8000FF},
    };
}

// Makes stage 0 pass the texture's colour and alpha through unchanged, so the vertex colour has no
// say in the result. A failed assertion here leaves this helper but not the test that called it.
void SelectTexture(pl3DDevice* device)
{
    ASSERT_EQ(device->SetRenderState(pl3DRS_LIGHTING, 0), pl3D_OK);
    ASSERT_EQ(device->SetTextureStageState(0, pl3DTSS_COLOROP, pl3DTOP_SELECTARG1), pl3D_OK);
    ASSERT_EQ(device->SetTextureStageState(0, pl3DTSS_COLORARG1, pl3DTA_TEXTURE), pl3D_OK);
    ASSERT_EQ(device->SetTextureStageState(0, pl3DTSS_ALPHAOP, pl3DTOP_SELECTARG1), pl3D_OK);
    ASSERT_EQ(device->SetTextureStageState(0, pl3DTSS_ALPHAARG1, pl3DTA_TEXTURE), pl3D_OK);
}

TEST_F(pl3DResources, EachTextureFormatSamplesAsItsExpansion)
{
    SelectTexture(device);
    for (const FormatCase& c : FormatCases())
    {
        SCOPED_TRACE(c.name);
        pl3DTexture* texture = nullptr;
        // 4 x 4 is exactly one DXT block, so the same size serves the compressed formats and the
        // plain ones.
        ASSERT_EQ(device->CreateTexture(4, 4, 1, 0, c.format, pl3DPOOL_MANAGED, &texture), pl3D_OK);
        pl3DLockedRect locked{};
        ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), pl3D_OK);
        // A compressed level is filled by a single copy of its 8 or 16 bytes. The plain formats
        // repeat their texel, stepping rows by the pitch, since a row may be padded: four R8G8B8
        // texels are just 12 bytes. With all texels equal, filtering cannot change the result.
        if (c.format == pl3DFMT_DXT1 || c.format == pl3DFMT_DXT2 || c.format == pl3DFMT_DXT3 ||
            c.format == pl3DFMT_DXT4 || c.format == pl3DFMT_DXT5)
            std::memcpy(locked.bits, c.texel.data(), c.texel.size());
        else
            for (uint32_t y = 0; y < 4; ++y)
                for (uint32_t x = 0; x < 4; ++x)
                    std::memcpy(static_cast<uint8_t*>(locked.bits) + y * locked.pitch + x * c.texel.size(), c.texel.data(),
                                c.texel.size());
        ASSERT_EQ(texture->UnlockRect(0), pl3D_OK);
        ASSERT_EQ(device->SetTexture(0, texture), pl3D_OK);
        // The clear colour is not the expected value of any case, so a quad that was not drawn
        // cannot pass for a correct sample.
        ASSERT_EQ(device->Clear(0, nullptr, pl3DCLEAR_TARGET | pl3DCLEAR_ZBUFFER, 0x12345678, 1.0f, 0), pl3D_OK);
        // The half-pixel shift follows the Direct3D 9 rule that pixel centres lie at whole
        // coordinates: the 4 x 4 quad then maps texels to pixels one to one.
        DrawScreen(Quad(-0.5f, -0.5f, 3.5f, 3.5f, 0xFFFFFFFF));
        const uint32_t got = Read()[1 * kSize + 1];
        EXPECT_TRUE(Near(got, c.expected, 1)) << std::hex << got << " expected " << c.expected;
        ASSERT_EQ(device->SetTexture(0, nullptr), pl3D_OK);
        texture->Release();
    }
}

TEST_F(pl3DResources, TheFormatsNotTakenAreRefused)
{
    // One pointer is shared by the four refused calls: a palette format, a packed video format, a
    // render target outside the default pool and a width of zero. Its still being null at the end
    // shows that none of them handed out a texture.
    pl3DTexture* texture = nullptr;
    EXPECT_EQ(device->CreateTexture(4, 4, 1, 0, pl3DFMT_P8, pl3DPOOL_MANAGED, &texture), pl3DERR_INVALIDCALL);
    EXPECT_EQ(device->CreateTexture(4, 4, 1, 0, pl3DFMT_UYVY, pl3DPOOL_MANAGED, &texture), pl3DERR_INVALIDCALL);
    EXPECT_EQ(device->CreateTexture(4, 4, 1, pl3DUSAGE_RENDERTARGET, pl3DFMT_A8R8G8B8, pl3DPOOL_MANAGED, &texture),
              pl3DERR_INVALIDCALL);
    EXPECT_EQ(device->CreateTexture(0, 4, 1, 0, pl3DFMT_A8R8G8B8, pl3DPOOL_MANAGED, &texture), pl3DERR_INVALIDCALL);
    EXPECT_EQ(texture, nullptr);
}

// Sizes read from files reach these calls: what the driver cannot take, or what would make one resource
// hold more than the layer allows, is refused (and told) before anything is allocated.
TEST_F(pl3DResources, ResourcesAboveTheDeviceLimitsAreRefusedBeforeTheyAreAllocated)
{
    // Reports outlive a single call, so they are cleared first; otherwise an earlier one could
    // satisfy the checks below.
    pl3DResetReports();
    pl3DCaps caps{};
    ASSERT_EQ(device->GetDeviceCaps(&caps), pl3D_OK);
    ASSERT_GT(caps.maxCubeTextureSize, 0u);
    EXPECT_LE(caps.maxCubeTextureSize, caps.maxTextureWidth);

    pl3DCubeTexture* cube = nullptr;
    EXPECT_EQ(device->CreateCubeTexture(caps.maxCubeTextureSize + 1, 1, 0, pl3DFMT_A8R8G8B8, pl3DPOOL_MANAGED, &cube),
              pl3DERR_INVALIDCALL);
    EXPECT_TRUE(pl3DWasReported("pl3DDevice::CreateCubeTexture edge"));
    // An edge the driver takes, but six faces of it hold over 1.5 GB: refused, nothing held.
    const uint64_t held = device->GetAvailableTextureMem();
    // 8961 * 8961 texels * 4 bytes * 6 faces is 1,927,188,504 bytes. The minimum keeps the edge
    // within the device's limit, because a larger edge is refused by the edge check with a
    // different error code and report.
    const uint32_t edge = std::min(8961u, caps.maxCubeTextureSize);
    EXPECT_EQ(device->CreateCubeTexture(edge, 1, 0, pl3DFMT_A8R8G8B8, pl3DPOOL_MANAGED, &cube), pl3DERR_OUTOFVIDEOMEMORY);
    EXPECT_EQ(cube, nullptr);
    EXPECT_TRUE(pl3DWasReported("pl3DDevice::CreateCubeTexture too large"));
    EXPECT_EQ(device->GetAvailableTextureMem(), held);

    // Each entry tries one creation that must fail for its size. The name is also the start of the
    // expected report, which is the name followed by " too large". The lambdas keep their output
    // pointers local, as nothing is to be released after a refusal.
    const struct
    {
        const char* name;
        std::function<pl3DResult()> create;
    } refused[] = {
        {"pl3DDevice::CreateTexture", [&] {
             // Both sides are at the device's limit, so the dimensions themselves are acceptable;
             // a level count of 0 asks for the full chain, which adds about a third to the size.
             pl3DTexture* t = nullptr;
             return device->CreateTexture(caps.maxTextureWidth, caps.maxTextureWidth, 0, 0, pl3DFMT_A8R8G8B8,
                                         pl3DPOOL_MANAGED, &t);
         }},
        {"pl3DDevice::CreateOffscreenPlainSurface", [&] {
             // Same dimensions without levels, but at 16 bytes a texel.
             pl3DSurface* s = nullptr;
             return device->CreateOffscreenPlainSurface(caps.maxTextureWidth, caps.maxTextureWidth, pl3DFMT_A32B32G32R32F,
                                                       pl3DPOOL_SYSTEMMEM, &s);
         }},
        {"pl3DDevice::CreateVertexBuffer", [&] {
             // The length is 16 bytes short of 4 GB, so a check that rounds it up or adds to it in
             // 32 bits could wrap round to a small number.
             pl3DVertexBuffer* b = nullptr;
             return device->CreateVertexBuffer(0xFFFFFFF0u, 0, 0, pl3DPOOL_MANAGED, &b);
         }},
        {"pl3DDevice::CreateIndexBuffer", [&] {
             // 2 GB exactly, which would turn negative if it were held in a signed 32-bit integer.
             pl3DIndexBuffer* b = nullptr;
             return device->CreateIndexBuffer(0x80000000u, 0, pl3DFMT_INDEX16, pl3DPOOL_SYSTEMMEM, &b);
         }},
    };
    for (const auto& r : refused)
    {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(r.create(), pl3DERR_OUTOFVIDEOMEMORY);
        EXPECT_TRUE(pl3DWasReported(std::string(r.name) + " too large"));
    }

    // The bound counts every face and level: a cube of edge 2048 (100 MB with its levels) is made.
    ASSERT_EQ(device->CreateCubeTexture(2048, 0, 0, pl3DFMT_A8R8G8B8, pl3DPOOL_MANAGED, &cube), pl3D_OK);
    // 2048 is 2 to the 11th, so halving down to 1 gives 12 levels.
    EXPECT_EQ(cube->GetLevelCount(), 12u);
    cube->Release();
    EXPECT_EQ(pl3DTextureBytes(pl3DFMT_A8R8G8B8, 8961, 8961, 1, 6), 8961ull * 8961 * 4 * 6);
    EXPECT_EQ(pl3DTextureBytes(pl3DFMT_DXT1, 5, 3, 2, 1), 2u * 8 + 8u); // 2 x 1 blocks, then one
    // A format that is not taken has no size: the answer is 0, not a guess.
    EXPECT_EQ(pl3DTextureBytes(pl3DFMT_P8, 4, 4, 1, 1), 0u);
}

// A depth texture bound to a stage is a shadow map, as on Direct3D 9: the stage reads 1 where the
// coordinate's depth (its third component, divided by the fourth when projected) is at or before the
// stored depth, else 0 - not the stored depth. Left half stored 0.25, right half 0.75, compared at 0.5.
TEST_F(pl3DResources, ADepthTextureComparesTheCoordinateDepthWithTheStoredOne)
{
    // Matches the vertex format set below: transformed position, diffuse, then one coordinate set
    // of four components. The default set has two, hence the explicit size flag.
    struct V
    {
        float x, y, z, rhw;
        uint32_t diffuse;
        float u, v, r, q;
    };
    struct Case
    {
        const char* name;
        uint32_t transformFlags;
        float q; // the coordinate's fourth component; u, v and r are scaled by it
    };
    // In the projected case q is 2 and r is 1.0, which the division brings back to 0.5. A stage
    // that skipped the division would compare 1.0 and find both halves in shadow, so the second
    // check would fail.
    const Case cases[] = {{"three components", 0, 1.0f}, {"projected", pl3DTTFF_COUNT4 | pl3DTTFF_PROJECTED, 2.0f}};
    const uint32_t formats[] = {pl3DFMT_D24S8, pl3DFMT_D24X8, pl3DFMT_D16};
    SelectTexture(device);
    for (uint32_t format : formats)
        for (const Case& c : cases)
        {
            SCOPED_TRACE(testing::Message() << c.name << " format " << format);
            pl3DTexture* depth = DepthHalves(format, 0.25f, 0.75f);
            ASSERT_NE(depth, nullptr);
            ASSERT_EQ(device->SetTexture(0, depth), pl3D_OK);
            ASSERT_EQ(device->SetSamplerState(0, pl3DSAMP_MINFILTER, pl3DTEXF_POINT), pl3D_OK);
            ASSERT_EQ(device->SetSamplerState(0, pl3DSAMP_MAGFILTER, pl3DTEXF_POINT), pl3D_OK);
            ASSERT_EQ(device->SetTextureStageState(0, pl3DTSS_TEXTURETRANSFORMFLAGS, c.transformFlags), pl3D_OK);
            // Grey is neither of the two possible answers, so an undrawn quad fails both checks.
            ASSERT_EQ(device->Clear(0, nullptr, pl3DCLEAR_TARGET | pl3DCLEAR_ZBUFFER, 0xFF808080, 1.0f, 0), pl3D_OK);
            const float q = c.q, r = 0.5f * c.q;
            // u and v run from 0 to q over 16 pixels, so after the division they span 0 to 1.
            // Column 3 falls in the left half of the texture and column 12 in the right.
            const V quad[] = {{-0.5f, -0.5f, 0.5f, 1, ~0u, 0, 0, r, q},     {15.5f, -0.5f, 0.5f, 1, ~0u, q, 0, r, q},
                              {-0.5f, 15.5f, 0.5f, 1, ~0u, 0, q, r, q},     {15.5f, -0.5f, 0.5f, 1, ~0u, q, 0, r, q},
                              {15.5f, 15.5f, 0.5f, 1, ~0u, q, q, r, q},     {-0.5f, 15.5f, 0.5f, 1, ~0u, 0, q, r, q}};
            ASSERT_EQ(device->SetFVF(pl3DFVF_XYZRHW | pl3DFVF_DIFFUSE | pl3DFVF_TEX(1) | pl3DFVF_TEXCOORDSIZE4(0)), pl3D_OK);
            ASSERT_EQ(device->DrawPrimitiveUP(pl3DPT_TRIANGLELIST, 2, quad, sizeof(V)), pl3D_OK);
            const std::vector<uint32_t> p = Read();
            // The alpha byte is masked off, as the test is about the comparison result in the
            // colour: 0.5 is beyond 0.25 and gives 0, but before 0.75 and gives 1.
            EXPECT_EQ(At(p, 3, 8) & 0xFFFFFF, 0x000000u) << std::hex << At(p, 3, 8);  // stored 0.25: in shadow
            EXPECT_EQ(At(p, 12, 8) & 0xFFFFFF, 0xFFFFFFu) << std::hex << At(p, 12, 8); // stored 0.75: lit
            ASSERT_EQ(device->SetTexture(0, nullptr), pl3D_OK);
            depth->Release();
        }
    ASSERT_EQ(device->SetTextureStageState(0, pl3DTSS_TEXTURETRANSFORMFLAGS, 0), pl3D_OK);
}

// Each level of an 8 x 8 texture in a colour of its own.
pl3DTexture* LevelTexture(pl3DDevice* device, const uint32_t colours[4])
{
    pl3DTexture* texture = nullptr;
    EXPECT_EQ(device->CreateTexture(8, 8, 0, 0, pl3DFMT_A8R8G8B8, pl3DPOOL_MANAGED, &texture), pl3D_OK);
    // Asking for 0 levels makes the full chain, here 8, 4, 2 and 1 texels wide, which is why the
    // callers pass four colours.
    EXPECT_EQ(texture->GetLevelCount(), 4u);
    for (uint32_t level = 0; level < 4; ++level)
    {
        pl3DLockedRect locked{};
        EXPECT_EQ(texture->LockRect(level, &locked, nullptr, 0), pl3D_OK);
        const uint32_t size = 8 >> level;
        // Rows are reached through the pitch, which belongs to the locked level and need not be
        // its width times 4.
        for (uint32_t y = 0; y < size; ++y)
            for (uint32_t x = 0; x < size; ++x)
                reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(locked.bits) + y * locked.pitch)[x] = colours[level];
        EXPECT_EQ(texture->UnlockRect(level), pl3D_OK);
    }
    return texture;
}

TEST_F(pl3DResources, ALockOfLevelOneChangesOnlyThatLevel)
{
    const uint32_t colours[4] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF};
    pl3DTexture* texture = LevelTexture(device, colours);
    SelectTexture(device);
    ASSERT_EQ(device->SetTexture(0, texture), pl3D_OK);
    // Point filtering between levels picks one level instead of blending two, so the drawn colour
    // names the level that was used.
    ASSERT_EQ(device->SetSamplerState(0, pl3DSAMP_MIPFILTER, pl3DTEXF_POINT), pl3D_OK);
    // Draws the whole texture at two sizes and returns one pixel of each quad. Eight texels over
    // eight pixels select level 0; eight texels over four pixels select level 1. It runs before
    // and after the lock, so the pair shows both what changed and what did not.
    auto draw = [&]() {
        EXPECT_EQ(device->Clear(0, nullptr, pl3DCLEAR_TARGET | pl3DCLEAR_ZBUFFER, 0, 1.0f, 0), pl3D_OK);
        DrawScreen(Quad(-0.5f, -0.5f, 7.5f, 7.5f, 0xFFFFFFFF));  // 1:1: level 0
        DrawScreen(Quad(15.5f, -0.5f, 19.5f, 3.5f, 0xFFFFFFFF)); // half size: level 1
        const std::vector<uint32_t> p = Read();
        return std::make_pair(At(p, 2, 2), At(p, 17, 1));
    };
    EXPECT_EQ(draw(), std::make_pair(0xFFFF0000u, 0xFF00FF00u));
    pl3DLockedRect locked{};
    ASSERT_EQ(texture->LockRect(1, &locked, nullptr, 0), pl3D_OK);
    for (uint32_t y = 0; y < 4; ++y)
        for (uint32_t x = 0; x < 4; ++x)
            reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(locked.bits) + y * locked.pitch)[x] = 0xFFFFFF00;
    ASSERT_EQ(texture->UnlockRect(1), pl3D_OK);
    EXPECT_EQ(draw(), std::make_pair(0xFFFF0000u, 0xFFFFFF00u));
    // Levels are numbered 0 to 3, so 4 is the first one that does not exist.
    EXPECT_EQ(texture->LockRect(4, &locked, nullptr, 0), pl3DERR_INVALIDCALL);
    // Level 1 is 4 x 4, so a right edge of 5 is one texel too far although it would fit in level
    // 0: the bounds are those of the locked level.
    const pl3DRect beyond = {0, 0, 5, 4};
    EXPECT_EQ(texture->LockRect(1, &locked, &beyond, 0), pl3DERR_INVALIDCALL);
    ASSERT_EQ(device->SetTexture(0, nullptr), pl3D_OK);
    texture->Release();
}

TEST_F(pl3DResources, ADXTLockHasThePitchOfItsBlocks)
{
    struct Case
    {
        uint32_t format;
        int32_t pitch;
    };
    // The width of 16 texels is four blocks, at 8 bytes each for DXT1 and 16 for the others. The
    // pitch is the distance between rows of blocks, not rows of texels: 32 and 64 bytes.
    for (const Case& c : {Case{pl3DFMT_DXT1, 4 * 8}, Case{pl3DFMT_DXT3, 4 * 16}, Case{pl3DFMT_DXT5, 4 * 16}})
    {
        SCOPED_TRACE(c.format);
        pl3DTexture* texture = nullptr;
        ASSERT_EQ(device->CreateTexture(16, 8, 1, 0, c.format, pl3DPOOL_MANAGED, &texture), pl3D_OK);
        pl3DLockedRect whole{}, part{};
        ASSERT_EQ(texture->LockRect(0, &whole, nullptr, 0), pl3D_OK);
        EXPECT_EQ(whole.pitch, c.pitch);
        ASSERT_EQ(texture->UnlockRect(0), pl3D_OK);
        // This rectangle starts one block down and one across, so its offset is a pitch plus one
        // block: 32 + 8 = 40 bytes for DXT1 and 64 + 16 = 80 for the others. The check compares
        // pointers of two successive locks and so counts on both reaching the same storage.
        const pl3DRect block = {4, 4, 8, 8};
        ASSERT_EQ(texture->LockRect(0, &part, &block, 0), pl3D_OK);
        // The block in the second row of blocks, second column.
        EXPECT_EQ(static_cast<uint8_t*>(part.bits) - static_cast<uint8_t*>(whole.bits), c.pitch + c.pitch / 4);
        ASSERT_EQ(texture->UnlockRect(0), pl3D_OK);
        // A left edge of 2 falls inside a block, and a block cannot be addressed in part.
        const pl3DRect unaligned = {2, 0, 6, 4};
        EXPECT_EQ(texture->LockRect(0, &part, &unaligned, 0), pl3DERR_INVALIDCALL);
        texture->Release();
    }
}

// Two quads in one vertex buffer: the first red at the left, the second green at the right.
struct IndexedFixture : pl3DDeviceTest
{
    // Creates, fills and binds the vertex buffer and makes stage 0 show the vertex colour. Call it
    // once per test: it overwrites vb without releasing what was there. An assertion that fails in
    // it does not stop the calling test.
    void Fill(uint32_t pool)
    {
        ASSERT_EQ(device->CreateVertexBuffer(8 * sizeof(pl3DScreenVertex), pl3DUSAGE_WRITEONLY, kScreenFVF, pool, &vb), pl3D_OK);
        pl3DScreenVertex* v = nullptr;
        ASSERT_EQ(vb->Lock(0, 0, reinterpret_cast<void**>(&v), 0), pl3D_OK);
        // Each group of four is in strip order, top left, top right, bottom left, bottom right, so
        // it can be drawn as a strip directly or as a list through the indices 0, 1, 2, 1, 3, 2.
        const pl3DScreenVertex quads[8] = {{0, 0, 0.5f, 1, 0xFFFF0000, 0, 0},   {16, 0, 0.5f, 1, 0xFFFF0000, 0, 0},
                                           {0, 16, 0.5f, 1, 0xFFFF0000, 0, 0},  {16, 16, 0.5f, 1, 0xFFFF0000, 0, 0},
                                           {32, 0, 0.5f, 1, 0xFF00FF00, 0, 0},  {48, 0, 0.5f, 1, 0xFF00FF00, 0, 0},
                                           {32, 16, 0.5f, 1, 0xFF00FF00, 0, 0}, {48, 16, 0.5f, 1, 0xFF00FF00, 0, 0}};
        std::memcpy(v, quads, sizeof(quads));
        ASSERT_EQ(vb->Unlock(), pl3D_OK);
        ASSERT_EQ(device->SetStreamSource(0, vb, 0, sizeof(pl3DScreenVertex)), pl3D_OK);
        ASSERT_EQ(device->SetFVF(kScreenFVF), pl3D_OK);
        ASSERT_EQ(device->SetRenderState(pl3DRS_LIGHTING, 0), pl3D_OK);
        ASSERT_EQ(device->SetTextureStageState(0, pl3DTSS_COLORARG1, pl3DTA_DIFFUSE), pl3D_OK);
        ASSERT_EQ(device->SetTextureStageState(0, pl3DTSS_COLOROP, pl3DTOP_SELECTARG1), pl3D_OK);
    }
    void TearDown() override
    {
        // The buffers are released before the base class tears down. A test that releases one
        // itself must set the pointer to null, or it would be released twice here.
        if (ib)
            ib->Release();
        if (vb)
            vb->Release();
        pl3DDeviceTest::TearDown();
    }
    pl3DVertexBuffer* vb = nullptr;
    pl3DIndexBuffer* ib = nullptr;
};

using pl3DIndexed = IndexedFixture;

TEST_F(pl3DIndexed, SixteenAndThirtyTwoBitIndicesWithABaseVertex)
{
    Fill(pl3DPOOL_DEFAULT);
    for (uint32_t format : {pl3DFMT_INDEX16, pl3DFMT_INDEX32})
    {
        SCOPED_TRACE(format);
        const uint32_t size = format == pl3DFMT_INDEX16 ? 2 : 4;
        ASSERT_EQ(device->CreateIndexBuffer(6 * size, 0, format, pl3DPOOL_MANAGED, &ib), pl3D_OK);
        uint8_t* bits = nullptr;
        ASSERT_EQ(ib->Lock(0, 0, reinterpret_cast<void**>(&bits), 0), pl3D_OK);
        const uint32_t indices[6] = {0, 1, 2, 1, 3, 2};
        // Copies the low bytes of each 32-bit index, which on a little-endian machine are the
        // whole value when the format has 16 bits.
        for (int i = 0; i < 6; ++i)
            std::memcpy(bits + i * size, &indices[i], size);
        ASSERT_EQ(ib->Unlock(), pl3D_OK);
        ASSERT_EQ(device->SetIndices(ib), pl3D_OK);
        ASSERT_EQ(device->Clear(0, nullptr, pl3DCLEAR_TARGET | pl3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0), pl3D_OK);
        // The base is added to every index: 0 to 3 become vertices 4 to 7, the green quad. The
        // pixel at (8, 8) staying black shows that the red one was not drawn as well.
        ASSERT_EQ(device->DrawIndexedPrimitive(pl3DPT_TRIANGLELIST, 4, 0, 4, 0, 2), pl3D_OK);
        std::vector<uint32_t> p = Read();
        EXPECT_EQ(At(p, 40, 8), 0xFF00FF00u);
        EXPECT_EQ(At(p, 8, 8), 0xFF000000u);
        ASSERT_EQ(device->DrawIndexedPrimitive(pl3DPT_TRIANGLELIST, 0, 0, 4, 0, 2), pl3D_OK);
        EXPECT_EQ(Read()[8 * kSize + 8], 0xFFFF0000u);
        // A base that sends the indices past the buffer's eight vertices draws nothing.
        ASSERT_EQ(device->Clear(0, nullptr, pl3DCLEAR_TARGET, 0xFF000000, 1.0f, 0), pl3D_OK);
        EXPECT_EQ(device->DrawIndexedPrimitive(pl3DPT_TRIANGLELIST, 5, 0, 4, 0, 2), pl3DERR_INVALIDCALL);
        // The three refusals differ in cause. Base 5 turns index 3 into vertex 8, one past the
        // last. Here a start of 1 needs indices 1 to 6 from a buffer that ends at 5. A base of -1
        // turns index 0 into vertex -1.
        EXPECT_EQ(device->DrawIndexedPrimitive(pl3DPT_TRIANGLELIST, 0, 0, 4, 1, 2), pl3DERR_INVALIDCALL);
        EXPECT_EQ(device->DrawIndexedPrimitive(pl3DPT_TRIANGLELIST, -1, 0, 4, 0, 2), pl3DERR_INVALIDCALL);
        p = Read();
        EXPECT_EQ(At(p, 40, 8), 0xFF000000u);
        // The buffer is unbound before its release, and the pointer cleared so that TearDown
        // leaves it alone if the next round fails early.
        ASSERT_EQ(device->SetIndices(nullptr), pl3D_OK);
        ib->Release();
        ib = nullptr;
    }
}

TEST_F(pl3DIndexed, DrawsAndLocksBeyondABufferAreRefused)
{
    Fill(pl3DPOOL_MANAGED);
    ASSERT_EQ(device->Clear(0, nullptr, pl3DCLEAR_TARGET | pl3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0), pl3D_OK);
    EXPECT_EQ(device->DrawPrimitive(pl3DPT_TRIANGLESTRIP, 5, 2), pl3DERR_INVALIDCALL); // vertices 5 to 8
    // Three separate triangles take nine vertices, and the buffer has eight.
    EXPECT_EQ(device->DrawPrimitive(pl3DPT_TRIANGLELIST, 0, 3), pl3DERR_INVALIDCALL);
    EXPECT_EQ(device->DrawPrimitive(99, 0, 1), pl3DERR_INVALIDCALL);
    EXPECT_EQ(At(Read(), 8, 8), 0xFF000000u);
    // The counterpart of the refusals: two strip triangles from vertex 4 use 4 to 7 and end
    // exactly at the buffer's end, so the bound is not one too strict.
    EXPECT_EQ(device->DrawPrimitive(pl3DPT_TRIANGLESTRIP, 4, 2), pl3D_OK);
    EXPECT_EQ(At(Read(), 40, 8), 0xFF00FF00u);
    void* bits = nullptr;
    // The range starts inside the buffer but runs 4 bytes past its end; the next call starts past
    // the end, with a size of 0.
    EXPECT_EQ(vb->Lock(8 * sizeof(pl3DScreenVertex) - 4, 8, &bits, 0), pl3DERR_INVALIDCALL);
    EXPECT_EQ(vb->Lock(9 * sizeof(pl3DScreenVertex), 0, &bits, 0), pl3DERR_INVALIDCALL);
    ASSERT_EQ(vb->Lock(0, 4, &bits, 0), pl3D_OK);
    EXPECT_EQ(vb->Lock(0, 4, &bits, 0), pl3DERR_INVALIDCALL); // already locked
    EXPECT_EQ(device->DrawPrimitive(pl3DPT_TRIANGLESTRIP, 0, 2), pl3DERR_INVALIDCALL); // locked buffers are not drawn
    EXPECT_EQ(vb->Unlock(), pl3D_OK);
    // The refused second lock did not count, so one Unlock ends the locking and a further one has
    // nothing to undo.
    EXPECT_EQ(vb->Unlock(), pl3DERR_INVALIDCALL);
}

TEST_F(pl3DResources, ARenderTextureWithItsOwnDepthClearedRedShowsRedOnTheBackBuffer)
{
    pl3DTexture* texture = nullptr;
    pl3DSurface *target = nullptr, *depth = nullptr, *back = nullptr, *autoDepth = nullptr;
    ASSERT_EQ(device->CreateTexture(32, 32, 1, pl3DUSAGE_RENDERTARGET, pl3DFMT_A8R8G8B8, pl3DPOOL_DEFAULT, &texture), pl3D_OK);
    ASSERT_EQ(texture->GetSurfaceLevel(0, &target), pl3D_OK);
    ASSERT_EQ(device->CreateDepthStencilSurface(32, 32, pl3DFMT_D24S8, 0, 0, false, &depth), pl3D_OK);
    // The device's own target and depth surface are kept so that they can be put back once the
    // texture has been cleared. These getters hand out references, which the loop at the end
    // releases.
    ASSERT_EQ(device->GetRenderTarget(0, &back), pl3D_OK);
    ASSERT_EQ(device->GetDepthStencilSurface(&autoDepth), pl3D_OK);
    ASSERT_EQ(device->SetRenderTarget(0, target), pl3D_OK);
    ASSERT_EQ(device->SetDepthStencilSurface(depth), pl3D_OK);
    pl3DViewport viewport{};
    ASSERT_EQ(device->GetViewport(&viewport), pl3D_OK);
    EXPECT_EQ(viewport.width, 32u); // a new target brings its own viewport
    // Colour, depth and stencil are cleared together, so the texture and the depth surface of the
    // same size must work as one pair; nothing else is drawn into the texture.
    ASSERT_EQ(device->Clear(0, nullptr, pl3DCLEAR_TARGET | pl3DCLEAR_ZBUFFER | pl3DCLEAR_STENCIL, 0xFFFF0000, 1.0f, 0),
              pl3D_OK);
    // The back buffer is restored before the texture is bound for sampling, so that the texture is
    // not read and drawn to at the same time.
    ASSERT_EQ(device->SetRenderTarget(0, back), pl3D_OK);
    ASSERT_EQ(device->SetDepthStencilSurface(autoDepth), pl3D_OK);
    SelectTexture(device);
    ASSERT_EQ(device->SetTexture(0, texture), pl3D_OK);
    ASSERT_EQ(device->Clear(0, nullptr, pl3DCLEAR_TARGET | pl3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0), pl3D_OK);
    DrawScreen(Quad(-0.5f, -0.5f, 31.5f, 31.5f, 0xFFFFFFFF));
    const std::vector<uint32_t> p = Read();
    EXPECT_EQ(At(p, 5, 5), 0xFFFF0000u);
    // (40, 40) lies outside the 32 x 32 quad and keeps the clear colour, so the red clear did not
    // reach the back buffer.
    EXPECT_EQ(At(p, 40, 40), 0xFF000000u);
    // Target 0 cannot be taken away, and a second target at index 1 is refused.
    EXPECT_EQ(device->SetRenderTarget(0, nullptr), pl3DERR_INVALIDCALL);
    EXPECT_EQ(device->SetRenderTarget(1, target), pl3DERR_INVALIDCALL);
    for (pl3DSurface* s : {target, depth, back, autoDepth})
        s->Release();
    ASSERT_EQ(device->SetTexture(0, nullptr), pl3D_OK);
    texture->Release();
}

// GL draws only where every attachment reaches: with a depth buffer smaller than the target the
// target is drawn whole, without depth, and the pairing is told once.
TEST_F(pl3DResources, ADepthBufferSmallerThanTheTargetLeavesNoPartOfTheTargetUndrawn)
{
    pl3DSurface *small = nullptr, *autoDepth = nullptr;
    ASSERT_EQ(device->CreateDepthStencilSurface(32, 16, pl3DFMT_D24S8, 0, 0, false, &small), pl3D_OK);
    ASSERT_EQ(device->GetDepthStencilSurface(&autoDepth), pl3D_OK);
    // The depth test is switched on deliberately: with a working depth buffer the second quad, at
    // depth 0.9, would be hidden, so its colour showing proves that drawing went on without depth.
    ASSERT_EQ(device->SetRenderState(pl3DRS_ZENABLE, 1), pl3D_OK);
    ASSERT_EQ(device->SetRenderState(pl3DRS_ZFUNC, pl3DCMP_LESSEQUAL), pl3D_OK);
    // The count is taken before the pairing is made, so the difference measures the reports of
    // this test whatever came before.
    const uint32_t reports = pl3DGetReportCount();
    ASSERT_EQ(device->SetDepthStencilSurface(small), pl3D_OK);
    ASSERT_EQ(device->Clear(0, nullptr, pl3DCLEAR_TARGET | pl3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0), pl3D_OK);
    DrawScreen(Quad(0, 0, float(kSize), float(kSize), 0xFF00FF00));
    DrawScreen(Quad(0, 0, float(kSize), float(kSize), 0xFF0000FF, 0.9f)); // no depth: drawn over
    std::vector<uint32_t> p = Read();
    // The first point lies within the 32 x 16 of the small depth buffer, the others to its right,
    // below it or both. The colour must be the same on either side of its edge.
    for (const auto& at : {std::pair<uint32_t, uint32_t>{4, 4}, {40, 4}, {4, 40}, {60, 60}})
        EXPECT_EQ(At(p, at.first, at.second), 0xFF0000FFu) << at.first << "," << at.second;
    // One clear and two draws with the mismatched pair have added a single report, and the further
    // draw below adds none.
    EXPECT_EQ(pl3DGetReportCount(), reports + 1);
    DrawScreen(Quad(0, 0, 8, 8, 0xFFFF0000));
    EXPECT_EQ(pl3DGetReportCount(), reports + 1) << "told once";

    // The device's own depth buffer covers the target: the depth test works again.
    ASSERT_EQ(device->SetDepthStencilSurface(autoDepth), pl3D_OK);
    ASSERT_EQ(device->Clear(0, nullptr, pl3DCLEAR_TARGET | pl3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0), pl3D_OK);
    DrawScreen(Quad(0, 0, float(kSize), float(kSize), 0xFF00FF00));
    DrawScreen(Quad(0, 0, float(kSize), float(kSize), 0xFF0000FF, 0.9f)); // behind: hidden
    p = Read();
    EXPECT_EQ(At(p, 60, 60), 0xFF00FF00u);
    ASSERT_EQ(device->SetRenderState(pl3DRS_ZENABLE, 0), pl3D_OK);
    small->Release();
    autoDepth->Release();
}

TEST_F(pl3DResources, AFloatTargetKeepsValuesBeyondOne)
{
    pl3DSurface* target = nullptr;
    ASSERT_EQ(device->CreateRenderTarget(8, 8, pl3DFMT_R32F, 0, 0, true, &target), pl3D_OK);
    // Far above 1, so a store that clamps or normalises would return another number. The value
    // passes through untouched, which is why it is compared exactly and not within a tolerance.
    const float big = 1.8446743e19f;
    pl3DLockedRect locked{};
    ASSERT_EQ(target->LockRect(&locked, nullptr, pl3DLOCK_DISCARD), pl3D_OK);
    for (uint32_t y = 0; y < 8; ++y)
        for (uint32_t x = 0; x < 8; ++x)
            reinterpret_cast<float*>(static_cast<uint8_t*>(locked.bits) + y * locked.pitch)[x] = big;
    ASSERT_EQ(target->UnlockRect(), pl3D_OK);
    // A depth clear while it is the target leaves its colour alone.
    pl3DSurface* back = nullptr;
    ASSERT_EQ(device->GetRenderTarget(0, &back), pl3D_OK);
    ASSERT_EQ(device->SetRenderTarget(0, target), pl3D_OK);
    ASSERT_EQ(device->Clear(0, nullptr, pl3DCLEAR_ZBUFFER, 0, 1.0f, 0), pl3D_OK);
    // The target is taken off the device before it is locked for reading.
    ASSERT_EQ(device->SetRenderTarget(0, back), pl3D_OK);
    ASSERT_EQ(target->LockRect(&locked, nullptr, pl3DLOCK_READONLY), pl3D_OK);
    // The last texel of the last row, reached through the pitch, so a wrong row step on the way in
    // or out would show.
    EXPECT_EQ(reinterpret_cast<float*>(static_cast<uint8_t*>(locked.bits) + 7 * locked.pitch)[7], big);
    ASSERT_EQ(target->UnlockRect(), pl3D_OK);
    // A colour clear sets the red channel as a fraction, like every other target.
    ASSERT_EQ(device->SetRenderTarget(0, target), pl3D_OK);
    ASSERT_EQ(device->Clear(0, nullptr, pl3DCLEAR_TARGET, 0xFFFF0000, 1.0f, 0), pl3D_OK);
    ASSERT_EQ(device->SetRenderTarget(0, back), pl3D_OK);
    ASSERT_EQ(target->LockRect(&locked, nullptr, pl3DLOCK_READONLY), pl3D_OK);
    EXPECT_EQ(*static_cast<float*>(locked.bits), 1.0f);
    ASSERT_EQ(target->UnlockRect(), pl3D_OK);
    back->Release();
    target->Release();
}

TEST_F(pl3DResources, CopiesBetweenSurfacesAndTheirBounds)
{
    pl3DSurface *system = nullptr, *target = nullptr, *back = nullptr;
    // The render target is created as not lockable, so its contents are read by copying them into
    // this system memory surface, which has the same size and format.
    ASSERT_EQ(device->CreateOffscreenPlainSurface(8, 8, pl3DFMT_A8R8G8B8, pl3DPOOL_SYSTEMMEM, &system), pl3D_OK);
    ASSERT_EQ(device->CreateRenderTarget(8, 8, pl3DFMT_A8R8G8B8, 0, 0, false, &target), pl3D_OK);
    ASSERT_EQ(device->ColorFill(target, nullptr, 0xFF0000FF), pl3D_OK);
    // Right and bottom edges are exclusive: the rectangle covers texels 4 to 7 both ways, the
    // lower right quarter. Texel (0, 0) therefore stays blue and (5, 5) turns green.
    const pl3DRect corner = {4, 4, 8, 8};
    ASSERT_EQ(device->ColorFill(target, &corner, 0xFF00FF00), pl3D_OK);
    ASSERT_EQ(device->GetRenderTargetData(target, system), pl3D_OK);
    pl3DLockedRect locked{};
    ASSERT_EQ(system->LockRect(&locked, nullptr, pl3DLOCK_READONLY), pl3D_OK);
    EXPECT_EQ(static_cast<uint32_t*>(locked.bits)[0], 0xFF0000FFu);
    EXPECT_EQ(reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(locked.bits) + 5 * locked.pitch)[5], 0xFF00FF00u);
    ASSERT_EQ(system->UnlockRect(), pl3D_OK);
    // Onto the back buffer, stretched to 16 x 16 at (32, 32).
    ASSERT_EQ(device->GetBackBuffer(0, 0, 0, &back), pl3D_OK);
    ASSERT_EQ(device->Clear(0, nullptr, pl3DCLEAR_TARGET, 0xFF000000, 1.0f, 0), pl3D_OK);
    // Eight texels over 16 pixels is a factor of two. Pixel 33 comes from texel 0 and is blue,
    // pixel 46 from texel 7 and is green; pixel 31 is just outside and stays black.
    const pl3DRect to = {32, 32, 48, 48};
    ASSERT_EQ(device->StretchRect(target, nullptr, back, &to, pl3DTEXF_POINT), pl3D_OK);
    const std::vector<uint32_t> p = Read();
    EXPECT_EQ(At(p, 33, 33), 0xFF0000FFu);
    EXPECT_EQ(At(p, 46, 46), 0xFF00FF00u);
    EXPECT_EQ(At(p, 31, 31), 0xFF000000u);
    const pl3DRect beyond = {60, 60, 70, 70};
    EXPECT_EQ(device->StretchRect(target, nullptr, back, &beyond, pl3DTEXF_POINT), pl3DERR_INVALIDCALL);
    // One texel wider than the 8 x 8 surfaces; it is refused both as an area to fill and as an
    // area to copy from.
    const pl3DRect tooBig = {0, 0, 9, 8};
    EXPECT_EQ(device->ColorFill(target, &tooBig, 0), pl3DERR_INVALIDCALL);
    EXPECT_EQ(device->UpdateSurface(system, &tooBig, target, nullptr), pl3DERR_INVALIDCALL);
    // The copy does not scale or clip: eight texels placed at x 1 would end at 9 in a target 8
    // wide, so the call is refused. The same copy without the offset then succeeds.
    const int32_t point[2] = {1, 0};
    EXPECT_EQ(device->UpdateSurface(system, nullptr, target, point), pl3DERR_INVALIDCALL);
    EXPECT_EQ(device->UpdateSurface(system, nullptr, target, nullptr), pl3D_OK);
    for (pl3DSurface* s : {system, target, back})
        s->Release();
}
} // namespace
