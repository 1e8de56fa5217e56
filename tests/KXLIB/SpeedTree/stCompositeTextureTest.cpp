// The tree module's texture loaders on a real device: the composite map's chain of levels and the
// shadow silhouettes, both compressed and prepared once into the DDS cache below "Cache/".
#include "KXLIB/Core/kxStreamIO.h"
#include "KXLIB/Graph3D/LowLevel/mgColorTypeDx.h"
#include "KXLIB/Graph3D/LowLevel/mgTextureCache.h"
#include "KXLIB/Graph3D/LowLevel/mgTextureCacheSet.h"
#include "KXLIB/Graph3D/LowLevel/mgTextureCtrl.h"
#include "KXLIB/Graph3D/LowLevel/mgTextureDx.h"
#include "KXLIB/SpeedTree/stCompositeTextureLoader.h"
#include "PLATFORM/Device3D/pl3DTexture.h"
#include "PLATFORM/Device3D/pl3DX.h"
#include "tests/KXLIB/Core/kxErrorCapture.h"
#include "tests/KXLIB/SpeedTree/stTreeFixture.h"

#include <filesystem>
#include <functional>
#include <vector>

namespace
{
// An uncompressed 32-bit TGA, rows from the top, pixel (x, y) = colour(x, y) as 0xAARRGGBB.
void WriteTga(const std::string& name, uint32_t w, uint32_t h, const std::function<uint32_t(uint32_t, uint32_t)>& colour)
{
    std::vector<uint8_t> out = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, uint8_t(w), uint8_t(w >> 8), uint8_t(h),
                                uint8_t(h >> 8), 32, 0x28};
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x)
        {
            const uint32_t c = colour(x, y);
            out.insert(out.end(), {uint8_t(c), uint8_t(c >> 8), uint8_t(c >> 16), uint8_t(c >> 24)});
        }
    std::ofstream(name, std::ios::binary).write(reinterpret_cast<const char*>(out.data()), std::streamsize(out.size()));
}

class stTextureLoaders : public stTreeDevice
{
protected:
    void SetUp() override
    {
        stTreeDevice::SetUp();
        // A cache of this test's own, which the data folder names and the manager moves below "Cache/".
        std::filesystem::remove_all("Cache/TreeTextureTest");
        m_engine->GetTextureCtrl()->GetSettings().cacheFolder = kxString("Data/TreeTextureTest/");
    }
    mgTextureCtrl& Textures() { return *m_engine->GetTextureCtrl(); }
    // Level `level` of the texture decoded as 0xAARRGGBB words.
    static std::vector<uint32_t> Level(const mgTextureDx& texture, uint32_t level)
    {
        std::vector<uint32_t> out;
        auto* d3d = static_cast<pl3DTexture*>(texture.GetD3DTexture());
        EXPECT_TRUE(d3d && pl3DXReadSurface(d3d->Surface(0, level), nullptr, out));
        return out;
    }
    static size_t Generated(const kxErrorCapture& capture)
    {
        size_t n = 0;
        for (const std::string& text : capture.Texts(kxERR_TRACE))
            n += text.find("Generate DDS") != std::string::npos;
        return n;
    }
};
} // namespace

TEST_F(stTextureLoaders, TheCompositeChainLaidSideBySideBecomesTheLevelsOfADxt5Texture)
{
    struct Case
    {
        const char* name;
        uint32_t w, h, levels, width;
        bool reported;
    };
    const Case cases[] = {
        {"chain.tga", 256, 128, 7, 128, false}, // 128 + 64 + ... + 2 columns, 2^7 >= 128
        {"row.tga", 8, 1, 1, 4, false},         // height 1: no smaller levels
        {"narrow.tga", 8, 128, 4, 4, true},     // 4 + 2 + 1 + 1 columns fit, the rest does not
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Blue = the image column: each level's first texel tells where it was taken from.
        WriteTga(c.name, c.w, c.h, [](uint32_t x, uint32_t) { return 0xFF800000u | x; });
        kxErrorCapture capture({kxERR_TRACE});
        auto texture = stLoadCompositeTexture(kxString(c.name));
        ASSERT_TRUE(texture);
        EXPECT_EQ(texture->GetLevelCount(), c.levels);
        EXPECT_EQ(mgColorTypeDx::ToD3DFormat(texture->GetFormat()), uint32_t(pl3DFMT_DXT5));
        EXPECT_EQ(capture.Texts(kxERR_TRACE).size() - Generated(capture), c.reported ? 1u : 0u);
        uint32_t x = 0, w = c.w / 2;
        for (uint32_t j = 0; j < c.levels; ++j, w = std::max(1u, w / 2))
        {
            const std::vector<uint32_t> level = Level(*texture, j);
            ASSERT_FALSE(level.empty());
            EXPECT_NEAR(int(level[0] & 0xFF), int(x), 6) << "level " << j; // DXT keeps 5 bits of blue
            EXPECT_EQ(level[0] >> 24, 0xFFu);
            x += w;
        }
        uint32_t width = 0, height = 0;
        texture->GetSize(width, height);
        EXPECT_EQ(width, c.width);
        EXPECT_EQ(stLoadCompositeTexture(kxString(c.name)), texture); // kept under the title
    }
}

TEST_F(stTextureLoaders, TheCompositeMapIsCachedOnceBelowCacheAndABrokenCacheIsMadeAgain)
{
    WriteTga("CompositeMap.tga", 64, 32, [](uint32_t x, uint32_t y) { return 0xFF000000u | (x * 4) << 8 | y * 8; });
    std::vector<uint32_t> first;
    {
        kxErrorCapture capture({kxERR_TRACE});
        auto texture = stLoadCompositeTexture(kxString("CompositeMap.tga"));
        ASSERT_TRUE(texture);
        first = Level(*texture, 0);
        EXPECT_EQ(Generated(capture), 1u);
        Textures().Remove(texture.get());
    }
    ASSERT_TRUE(std::filesystem::exists("Cache/TreeTextureTest/Cache.pak"));
    EXPECT_FALSE(std::filesystem::exists("Data/TreeTextureTest"));
    EXPECT_TRUE(Textures().GetCacheSet().Exists(kxString("CompositeMap.dds")));
    {
        // From the cache: nothing made again, the same texels.
        kxErrorCapture capture({kxERR_TRACE});
        auto texture = stLoadCompositeTexture(kxString("CompositeMap.tga"));
        ASSERT_TRUE(texture);
        EXPECT_EQ(Generated(capture), 0u);
        EXPECT_EQ(texture->GetLevelCount(), 5u);
        EXPECT_EQ(Level(*texture, 0), first);
        Textures().Remove(texture.get());
    }
    // A cache cut short is not trusted: the map is made again from the picture.
    m_fixture.Close(); // the engine ends with its window
    m_engine = nullptr;
    const auto size = std::filesystem::file_size("Cache/TreeTextureTest/Cache.pak");
    std::filesystem::resize_file("Cache/TreeTextureTest/Cache.pak", size / 2);
    TearDown();
    stTreeDevice::SetUp();
    Textures().GetSettings().cacheFolder = kxString("Data/TreeTextureTest/");
    kxErrorCapture capture({kxERR_TRACE, kxERR_STREAM});
    auto texture = stLoadCompositeTexture(kxString("CompositeMap.tga"));
    ASSERT_TRUE(texture);
    EXPECT_EQ(Generated(capture), 1u);
    EXPECT_EQ(Level(*texture, 0), first);
}

TEST_F(stTextureLoaders, TheShadowPictureBecomesAWhiteSilhouetteOnTransparentBlack)
{
    struct Case
    {
        const char* name;
        std::function<uint32_t(uint32_t, uint32_t)> picture;
        uint32_t expected; // every texel
    };
    const Case cases[] = {
        // One dark pixel on white: the crop is that pixel, which becomes opaque white everywhere.
        {"dot_SelfMap.tga", [](uint32_t x, uint32_t y) { return x == 5 && y == 9 ? 0xFF101010u : 0xFFFFFFFFu; },
         0xFFFFFFFFu},
        // Light pixels on a dark background: cut to them, they are transparent.
        {"light_SelfMap.tga", [](uint32_t x, uint32_t y) { return x >= 4 && y >= 4 && x < 8 && y < 8 ? 0xFFF0F0F0u : 0xFF000000u; },
         0x00000000u},
        // Nothing but the background: a fully transparent texture.
        {"blank_SelfMap.tga", [](uint32_t, uint32_t) { return 0xFF204060u; }, 0x00000000u},
    };
    const int32_t size[2] = {16, 8};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        WriteTga(c.name, 16, 16, c.picture);
        auto texture = stLoadShadowTexture(kxString(c.name), size);
        ASSERT_TRUE(texture);
        EXPECT_EQ(mgColorTypeDx::ToD3DFormat(texture->GetFormat()), uint32_t(pl3DFMT_DXT1));
        uint32_t w = 0, h = 0;
        texture->GetSize(w, h);
        EXPECT_EQ(w, 16u);
        EXPECT_EQ(h, 8u);
        const std::vector<uint32_t> texels = Level(*texture, 0);
        ASSERT_EQ(texels.size(), 16u * 8u);
        for (uint32_t t : texels)
            ASSERT_EQ(t & (c.expected ? 0xFFFFFFFFu : 0xFF000000u), c.expected);
        EXPECT_EQ(stLoadShadowTexture(kxString(c.name), size), texture);
    }
    kxString cached;
    cached = "dot_SelfMap_16x8.dds";
    EXPECT_TRUE(Textures().GetCacheSet().Exists(cached));
}
