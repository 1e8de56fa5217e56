// The water's waves on a real device (Mesa's llvmpipe under SDL's offscreen driver): the height sum
// of two images through their texture matrices, and the water loader's per-frame update (two
// scrolling copies of the bump map, one mirrored, summed into the height target and turned into the
// normal map the water samples), read back and compared with a processor reference.
#include "KXLIB/Graph3D/Fx/fxEngine.h"
#include "KXLIB/Graph3D/Fx/fxRenderTarget.h"
#include "KXLIB/Graph3D/LowLevel/mgImageClass.h"
#include "KXLIB/Graph3D/LowLevel/mgRenderTextureDx.h"
#include "KXLIB/Graph3D/LowLevel/mgTextureCtrl.h"
#include "KXLIB/Graph3D/LowLevel/mgTextureDx.h"
#include "KXLIB/Graph3D/LowLevel/mgTriMeshdata.h"
#include "KXLIB/Graph3D/Shader/Game/fxVN2WaterHeightSum.h"
#include "KXLIB/Graph3D/Shader/Game/shdVN2WaterLoader.h"
#include "KXLIB/Graph3D/Shader/shdShader.h"
#include "KXLIB/Graph3D/Shader/shdStdmat.h"
#include "PLATFORM/Device3D/pl3DX.h"
#include "tests/KXLIB/Graph3D/LowLevel/mgSquareDeviceFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace
{
constexpr int kMap = 256; // the wave targets and the test maps, texels a side
constexpr uint32_t PS_1_0 = 0xFFFF0100u, PS_1_1 = 0xFFFF0101u;

using Pixels = std::vector<uint32_t>; // 0xAARRGGBB, rows top first
// An image's texel (x, y), 0xAARRGGBB.
using Texel = std::function<uint32_t(int x, int y)>;

int Channel(uint32_t argb, int shift) { return int((argb >> shift) & 0xFF); }

uint32_t SaturatedSum(uint32_t a, uint32_t b)
{
    uint32_t out = 0;
    for (int shift : {0, 8, 16, 24})
        out |= uint32_t(std::min(255, Channel(a, shift) + Channel(b, shift))) << shift;
    return out;
}

int Wrap(int i) { return ((i % kMap) + kMap) % kMap; }

// Every channel of every pixel within `tolerance` of the reference (the first few misses listed).
void ExpectNear(const Pixels& actual, const Pixels& expected, int tolerance = 2)
{
    ASSERT_EQ(actual.size(), expected.size());
    int reported = 0;
    size_t wrong = 0;
    for (size_t i = 0; i < actual.size(); ++i)
    {
        bool near = true;
        for (int shift : {0, 8, 16, 24})
            if (std::abs(Channel(actual[i], shift) - Channel(expected[i], shift)) > tolerance)
            {
                near = false;
                if (reported++ < 8)
                    ADD_FAILURE() << "pixel (" << i % kMap << ", " << i / kMap << ") channel " << shift / 8 << ": "
                                  << std::hex << actual[i] << " instead of " << expected[i];
            }
        wrong += near ? 0 : 1;
    }
    EXPECT_EQ(wrong, 0u) << "pixels off the reference";
}

mgImageClass Image(const Texel& texel)
{
    mgImageClass image;
    image.Create(kMap, kMap, 10);
    for (int y = 0; y < kMap; ++y)
        for (int x = 0; x < kMap; ++x)
        {
            const uint32_t argb = texel(x, y);
            uint8_t* px = image.GetPixels() + (y * kMap + x) * 4;
            px[0] = uint8_t(argb);
            px[1] = uint8_t(argb >> 8);
            px[2] = uint8_t(argb >> 16);
            px[3] = uint8_t(argb >> 24);
        }
    return image;
}

// Two images with every channel varied; their sums saturate in places.
uint32_t FirstImage(int x, int y)
{
    return uint32_t((x * 7 + y * 3) & 255) << 24 | uint32_t((x * 5 + y * 11) & 255) << 16 | uint32_t((x ^ y) & 255) << 8 |
           uint32_t((x * 13 + y) & 255);
}
uint32_t SecondImage(int x, int y)
{
    return uint32_t((x * 3 + y * 9 + 40) & 255) << 24 | uint32_t((255 - x) & 255) << 16 | uint32_t((y * 17) & 255) << 8 |
           uint32_t((x * y) & 255);
}

// A grey height map without a repeating structure: every shift or mirror of it shows.
int Height(int x, int y)
{
    uint32_t h = uint32_t(x) * 73856093u ^ uint32_t(y) * 19349663u;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    return int((h >> 15) & 0x7F); // two heights sum below 255
}

// The texel a pixel centre reads through a 1D texture transform of scale ±1 and a translation in texels.
int Texel1D(int pixel, float scale, double translationTexels)
{
    return Wrap(int(std::floor(scale * (pixel + 0.5) + translationTexels)));
}

mmMatrix44 Transform(float scaleU, float translateU, float translateV)
{
    mmMatrix44 m;
    m.SetScaling(scaleU, 1.0f, 1.0f);
    m.SetTranslation(mmPnt3<float>(translateU, translateV, 0.0f));
    return m;
}

class shdVN2WaterWaves : public mgSquareDevice
{
protected:
    // A back buffer as large as the wave targets: they have no depth buffer of their own and keep the
    // device's, which must cover them.
    shdVN2WaterWaves() : mgSquareDevice(kMap) {}
    // A post-effect engine made at pixel shader 1.1, as the wave update needs its normal-map layer.
    void SetUp() override
    {
        mgSquareDevice::SetUp();
        std::error_code ignored;
        if (!std::filesystem::exists("Data"))
            std::filesystem::create_directory_symlink(std::string(BRIGADE_SOURCE_DIR) + "/Data", "Data", ignored);
        m_engine->SetPixelShaderVersion(PS_1_1);
        m_engine->GetTextureCtrl()->SetFormatMode(1);
        m_engine->GetTextureCtrl()->SetSettingsFlag(false);
        m_effects = std::make_unique<fxEngine>();
    }
    void TearDown() override
    {
        water.reset();
        m_effects.reset();
        mgSquareDevice::TearDown();
    }

    static Pixels Read(const fxRenderTarget& target)
    {
        Pixels out;
        auto* texture = dynamic_cast<mgRenderTextureDx*>(target.GetTexture().get());
        EXPECT_NE(texture, nullptr);
        if (texture && texture->GetRenderSurface())
        {
            EXPECT_TRUE(pl3DXReadSurface(texture->GetRenderSurface(), nullptr, out));
        }
        return out;
    }
    std::shared_ptr<mgTextureDx> Texture(const Texel& texel)
    {
        return m_engine->GetTextureCtrl()->CreateImage(Image(texel), 1);
    }

    // The water loader at a pixel-shader version, with a water shader loaded from a material whose
    // bump map is the grey height map (a file, as levels have it).
    void MakeWater(uint32_t pixelShaderVersion)
    {
        m_engine->SetPixelShaderVersion(pixelShaderVersion);
        water = std::make_shared<shdVN2WaterLoader>(m_engine->GetDispDev(), kxString(""));
        if (!std::filesystem::exists("waves_height.tga"))
        {
            ASSERT_TRUE(Image([](int x, int y) {
                            const uint32_t h = uint32_t(Height(x, y));
                            return 0xFF000000u | h << 16 | h << 8 | h;
                        }).Save(kxString("waves_height.tga")));
        }
        if (!std::filesystem::exists("waves_sky.tga"))
        {
            mgImageClass sky;
            sky.Create(4, 4, 10);
            std::fill(sky.GetPixels(), sky.GetPixels() + 64, uint8_t(200));
            ASSERT_TRUE(sky.Save(kxString("waves_sky.tga")));
        }
        shdStdmat mat;
        auto* bump = new shdTexmapBitmap();
        bump->m_fileName = "waves_height.tga";
        mat.m_slots[shdStdmat::SLOT_BUMP].m_map.reset(bump);
        auto* cube = new shdTexmapCube();
        for (int i = 0; i < 6; ++i)
            cube->m_faces.push_back(kxString("waves_sky.tga"));
        mat.m_slots[shdStdmat::SLOT_REFLECTION].m_map.reset(cube);

        data.name = "VN2Water";
        data.positions.assign(4, mmPnt3<float>(0, 0, 0));
        data.normals.assign(4, mmPnt3<float>(0, 0, 1));
        data.texCoords[0].assign(4, mmPnt2<float>{0, 0});
        indices.clear();
        for (uint16_t i : {0, 1, 2, 0, 2, 3})
            indices.push_back(i);
        desc.meshData = &data;
        desc.indices = &indices;
        desc.firstIndex = 0;
        desc.endIndex = 6;
        desc.firstVertex = 0;
        desc.lastVertex = 3;
        water->Load(shader, mat, kxString(""), &desc);
        ASSERT_NE(shader, nullptr);
        ASSERT_TRUE(water->HasWater());
    }

    // The height image the update draws when the scroll is k texels: the map moved by (1.1 k, 0.2 k)
    // plus the map mirrored in u and moved by k (whole texels for the k used here).
    static Pixels Heights(double k)
    {
        Pixels out;
        for (int y = 0; y < kMap; ++y)
            for (int x = 0; x < kMap; ++x)
            {
                const int first = Height(Texel1D(x, 1.0f, 1.1 * k), Texel1D(y, 1.0f, 0.2 * k));
                const int second = Height(Texel1D(x, -1.0f, k), Texel1D(y, 1.0f, 0.0));
                const uint32_t sum = uint32_t(std::min(255, first + second));
                out.push_back(0xFF000000u | sum << 16 | sum << 8 | sum);
            }
        return out;
    }

    std::unique_ptr<fxEngine> m_effects;
    std::shared_ptr<shdVN2WaterLoader> water;
    std::shared_ptr<shdShader> shader;
    mgTriMeshdata data;
    shdLoadDesc desc;
    kxVector<uint16_t> indices;
};
} // namespace

// ---- the height sum ----

TEST_F(shdVN2WaterWaves, TheHeightSumAddsTwoImagesThroughTheirMatricesSaturated)
{
    fxVN2WaterHeightSum sum;
    sum.Init();
    ASSERT_NE(sum.GetQuad(), nullptr);
    ASSERT_NE(sum.GetShader(), nullptr);
    EXPECT_EQ(sum.GetVertexSize(), 32u) << "position and two coordinate sets";
    const auto a = Texture(FirstImage);
    const auto b = Texture(SecondImage);
    const auto target = m_effects->GetRenderTargetOfSize(kMap, kMap);

    const struct
    {
        const char* name;
        float scaleA, translateA[2]; // translations in texels
        float scaleB, translateB[2];
    } cases[] = {
        {"both as they are", 1, {0, 0}, 1, {0, 0}},
        {"first moved, second mirrored", 1, {3, 250}, -1, {256, 0}},
        {"moved past the edges wrap", 1, {-300, 513}, -1, {7, -2}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const mmMatrix44 matA = Transform(c.scaleA, c.translateA[0] / kMap, c.translateA[1] / kMap);
        const mmMatrix44 matB = Transform(c.scaleB, c.translateB[0] / kMap, c.translateB[1] / kMap);
        target->Begin(1, 1, 1);
        sum.Render(a, matA, b, matB);
        target->End();
        EXPECT_FALSE(sum.GetMatrixA() != matA);
        EXPECT_FALSE(sum.GetMatrixB() != matB);
        Pixels expected;
        for (int y = 0; y < kMap; ++y)
            for (int x = 0; x < kMap; ++x)
                expected.push_back(SaturatedSum(
                    FirstImage(Texel1D(x, c.scaleA, c.translateA[0]), Texel1D(y, 1.0f, c.translateA[1])),
                    SecondImage(Texel1D(x, c.scaleB, c.translateB[0]), Texel1D(y, 1.0f, c.translateB[1]))));
        ExpectNear(Read(*target), expected);
    }
}

TEST_F(shdVN2WaterWaves, BelowPixelShader11TheHeightSumHasNoQuadNoShaderAndDrawsNothing)
{
    m_engine->SetPixelShaderVersion(PS_1_0);
    fxVN2WaterHeightSum sum;
    sum.Init();
    EXPECT_EQ(sum.GetQuad(), nullptr);
    EXPECT_EQ(sum.GetShader(), nullptr);
    const auto target = m_effects->GetRenderTargetOfSize(kMap, kMap);
    target->Begin(1, 1, 1);
    mmMatrix44 identity;
    identity.SetIdentity();
    sum.Render(Texture(FirstImage), identity, Texture(SecondImage), identity);
    target->End();
    const Pixels pixels = Read(*target);
    EXPECT_TRUE(std::all_of(pixels.begin(), pixels.end(), [](uint32_t p) { return p == 0; })) << "the target as cleared";
}

// ---- the water loader's waves ----

TEST_F(shdVN2WaterWaves, TheWavesScrollTheMapAndItsMirrorAndWrapEvery1280000Ms)
{
    MakeWater(PS_1_1);
    ASSERT_NE(water->GetHeightSum(), nullptr);
    ASSERT_NE(water->GetHeightTarget(), nullptr);
    ASSERT_NE(water->GetNormalTarget(), nullptr);
    EXPECT_NE(water->GetHeightTarget(), water->GetNormalTarget());
    for (const auto& target : {water->GetHeightTarget(), water->GetNormalTarget()})
    {
        EXPECT_EQ(target->GetWidth(), kMap);
        EXPECT_EQ(target->GetHeight(), kMap);
        EXPECT_EQ(target->GetFormat(), 10);
        EXPECT_TRUE(target->IsInUse()) << "held by the loader";
    }
    EXPECT_EQ(water->GetNormalMap(), nullptr) << "no waves drawn yet: the water keeps its flat normal";

    // Times whose scroll is a whole number k of texels of both waves (s = k / 256: 1.1 s, 0.2 s and s).
    const struct
    {
        float timeMs;
        double k;
    } cases[] = {
        {0.0f, 0},
        {390.625f, 10},
        {781.25f, 20},
        {1280000.0f, 0},
        {1280390.625f, 10},
        {2560781.25f, 20},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.timeMs);
        water->UpdateWaves(c.timeMs);
        ExpectNear(Read(*water->GetHeightTarget()), Heights(c.k));
        ASSERT_EQ(water->GetNormalMap(), water->GetNormalTarget()->GetTexture()) << "the water samples the normal target";
    }

    // The normal target holds the post-effect engine's normal map of the heights.
    const auto check = m_effects->GetRenderTargetOfSize(kMap, kMap);
    m_effects->GrayscaleToNormalMap(check, water->GetHeightTarget());
    ExpectNear(Read(*water->GetNormalTarget()), Read(*check), 0);

    // A map set by hand is sampled in place of the waves.
    const auto own = Texture(FirstImage);
    water->SetNormalMap(own);
    EXPECT_EQ(water->GetNormalMap(), own);
}

TEST_F(shdVN2WaterWaves, TheTargetsFollowDeviceLossAndResetAndGoBackToThePoolWithTheLoader)
{
    MakeWater(PS_1_1);
    water->UpdateWaves(390.625f);
    ASSERT_NE(water->GetNormalMap(), nullptr);

    m_effects->OnLostDevice();
    EXPECT_EQ(water->GetNormalMap(), nullptr) << "the normal target's texture is gone";
    water->UpdateWaves(781.25f); // nothing to draw into
    EXPECT_EQ(water->GetNormalMap(), nullptr);

    m_effects->OnResetDevice();
    EXPECT_EQ(water->GetNormalMap(), nullptr) << "the texture made again holds no waves yet";
    water->UpdateWaves(781.25f);
    EXPECT_EQ(water->GetNormalMap(), water->GetNormalTarget()->GetTexture());
    ExpectNear(Read(*water->GetHeightTarget()), Heights(20));

    const auto height = water->GetHeightTarget(), normal = water->GetNormalTarget();
    water.reset();
    EXPECT_FALSE(height->IsInUse());
    EXPECT_FALSE(normal->IsInUse());
    const auto again = m_effects->GetRenderTargetOfSize(kMap, kMap);
    EXPECT_TRUE(again == height || again == normal) << "the pool hands them out again";
}

TEST_F(shdVN2WaterWaves, AtPixelShader10ThereIsNoHeightSumAndTheUpdateDoesNothing)
{
    const size_t pooled = m_effects->GetPool().size();
    MakeWater(PS_1_0);
    EXPECT_FALSE(water->IsProgrammable());
    EXPECT_EQ(water->GetHeightSum(), nullptr);
    EXPECT_EQ(water->GetHeightTarget(), nullptr);
    EXPECT_EQ(water->GetNormalTarget(), nullptr);
    water->UpdateWaves(390.625f);
    EXPECT_EQ(water->GetNormalMap(), nullptr);
    EXPECT_EQ(m_effects->GetPool().size(), pooled) << "no target taken";

    // Made programmable afterwards (as the display does), the waves come with it.
    m_engine->SetPixelShaderVersion(PS_1_1);
    water->SetProgrammable(true);
    ASSERT_NE(water->GetHeightSum(), nullptr);
    water->UpdateWaves(390.625f);
    ExpectNear(Read(*water->GetHeightTarget()), Heights(10));
}

// A loader made before the post-effect engine takes its targets at the first update.
TEST_F(shdVN2WaterWaves, TheWavesFindAPostEffectEngineMadeAfterTheLoader)
{
    m_effects.reset();
    MakeWater(PS_1_1);
    EXPECT_TRUE(water->IsProgrammable());
    EXPECT_EQ(water->GetNormalTarget(), nullptr);
    water->UpdateWaves(390.625f);
    EXPECT_EQ(water->GetNormalMap(), nullptr) << "no engine: nothing drawn";

    m_effects = std::make_unique<fxEngine>();
    water->UpdateWaves(390.625f);
    ASSERT_NE(water->GetHeightTarget(), nullptr);
    ExpectNear(Read(*water->GetHeightTarget()), Heights(10));
    EXPECT_EQ(water->GetNormalMap(), water->GetNormalTarget()->GetTexture());
}
