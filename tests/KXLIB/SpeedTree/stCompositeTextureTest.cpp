#include "KXLIB/Graph3D/LowLevel/mgTextureDx.h"
#include "KXLIB/SpeedTree/stCompositeTextureLoader.h"
#include "tests/KXLIB/Core/kxErrorCapture.h"
#include "tests/KXLIB/SpeedTree/stTreeFixture.h"

#include <vector>

namespace
{
// An uncompressed 32-bit TGA, rows from the top, pixel (x, y) = colour(x).
void WriteTga(const std::string& name, uint32_t w, uint32_t h)
{
    std::vector<uint8_t> out = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, uint8_t(w), uint8_t(w >> 8), uint8_t(h),
                                uint8_t(h >> 8), 32, 0x28};
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x)
            out.insert(out.end(), {uint8_t(x), uint8_t(y), 0x80, 0xFF});
    std::ofstream(name, std::ios::binary).write(reinterpret_cast<const char*>(out.data()), std::streamsize(out.size()));
}

class stCompositeTexture : public stTreeDevice
{
};
} // namespace

TEST_F(stCompositeTexture, TheChainLaidSideBySideBecomesTheLevels)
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
        WriteTga(c.name, c.w, c.h);
        kxErrorCapture capture({kxERR_TRACE});
        auto texture = stLoadCompositeTexture(kxString(c.name));
        ASSERT_TRUE(texture);
        EXPECT_EQ(texture->GetLevelCount(), c.levels);
        EXPECT_EQ(capture.Texts(kxERR_TRACE).size(), c.reported ? 1u : 0u);
        void* bits = nullptr;
        uint32_t pitch = 0;
        pl3DSurfaceDesc desc{};
        ASSERT_TRUE(texture->LockSurface(c.levels - 1, bits, pitch, desc));
        // The last level starts at column w/2 + w/4 + ...: its first texel is that image column.
        uint32_t x = 0, w = c.w / 2;
        for (uint32_t j = 0; j + 1 < c.levels; ++j, w = std::max(1u, w / 2))
            x += w;
        EXPECT_EQ(static_cast<const uint8_t*>(bits)[0], uint8_t(x));
        if (c.levels == 1)
            EXPECT_EQ(desc.width, c.width);
        texture->UnlockSurface();
        EXPECT_EQ(stLoadCompositeTexture(kxString(c.name)), texture); // kept under the title
    }
}
