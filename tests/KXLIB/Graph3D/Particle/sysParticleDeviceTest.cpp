// Particles on the real device (Mesa's llvmpipe under SDL's offscreen driver): the sprite square
// shows its texture and nothing else of its triangle, mirroring, the blending of the transparency
// modes over a known background, and the frame atlas of a numbered texture sequence with its caches.
#include "KXLIB/Core/kxHDFile.h"
#include "KXLIB/Core/kxPath.h"
#include "KXLIB/Graph3D/LowLevel/mgImageClass.h"
#include "KXLIB/Graph3D/Particle/sysFRShader.h"
#include "KXLIB/Graph3D/Particle/sysFRShaderSlot.h"
#include "KXLIB/Graph3D/Particle/sysFacingRender.h"
#include "KXLIB/Graph3D/Particle/sysRenderCtrl.h"
#include "KXLIB/Graph3D/Particle/sysSystemMdl.h"
#include "KXLIB/Graph3D/Shader/shdStdmat.h"
#include "tests/KXLIB/Core/kxErrorCapture.h"
#include "tests/KXLIB/Graph3D/LowLevel/mgSquareDeviceFixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <string>

namespace
{
constexpr int32_t kSize = 64;

// An 8 x 8 image: the left half `left`, the right half `right` (0xAARRGGBB).
void WriteHalves(const std::string& path, uint32_t left, uint32_t right)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    mgImageClass image;
    ASSERT_TRUE(image.Create(8, 8, mgImageClass::FORMAT_A8R8G8B8));
    auto* pixels = reinterpret_cast<uint32_t*>(image.GetPixels());
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            pixels[y * 8 + x] = x < 4 ? left : right;
    ASSERT_TRUE(image.Save(kxString(path.c_str())));
}

// D/Shaders/N.stdmat with colour (and optional opacity) bitmaps, the colour one of `frames` frames.
void WriteMaterial(const std::string& folder, const std::string& name, const char* colour, const char* opacity,
                   uint32_t transparency, uint32_t frames = 1)
{
    std::filesystem::create_directories(folder + "/Shaders");
    std::filesystem::create_directories(folder + "/Textures");
    shdStdmat material;
    material.m_transparencyMode = transparency;
    auto* bitmap = static_cast<shdTexmapBitmap*>(shdTexmapUtil::Create(0));
    bitmap->m_fileName = colour;
    for (uint32_t i = 0; frames > 1 && i < frames; ++i)
        bitmap->m_frames.push_back(kxString("frame"));
    material.m_slots[0].m_map.reset(bitmap);
    if (opacity)
    {
        auto* alpha = static_cast<shdTexmapBitmap*>(shdTexmapUtil::Create(0));
        alpha->m_fileName = opacity;
        material.m_slots[1].m_map.reset(alpha);
    }
    kxHDFile file;
    ASSERT_TRUE(file.OpenFile(kxString((folder + "/Shaders/" + name + ".stdmat").c_str()), "wb"));
    file.SetDirection(kxSTREAM_WRITE);
    ASSERT_TRUE(material.Serialize(file));
}

class sysParticleDevice : public mgSquareDevice
{
protected:
    sysParticleDevice() : mgSquareDevice(kSize) {}
    void TearDown() override
    {
        sysRenderCtrl::s_Get().Clear();
        mgSquareDevice::TearDown();
    }

    // One particle of size 0.5 at the centre of clip space (every transform identity), drawn over
    // the background in the pass; the back buffer is then read.
    void DrawOne(sysFacingRender& renderer, uint32_t background, uint8_t mirrored, uint8_t mirrorFlag, uint32_t pass)
    {
        m_engine->BeginFrame();
        ASSERT_EQ(device->Clear(0, nullptr, pl3DCLEAR_TARGET | pl3DCLEAR_ZBUFFER, background, 1.0f, 0), pl3D_OK);
        m_particles.assign(1, sysParticle());
        sysParticle& p = m_particles[0];
        p.position = mmPnt3<float>(0.0f, 0.0f, 0.5f);
        p.age = 0.0f;
        p.currentSize = 0.5f;
        p.mirrored = mirrored;
        const uint8_t flags[3] = {mirrorFlag, 0, 1};
        mmMatrix44 basis;
        basis.SetIdentity();
        renderer.Queue(pass, m_particles, flags, basis);
        sysRenderCtrl::s_Get().RenderPass(pass);
        m_engine->EndFrame();
    }
    static int Channel(uint32_t colour, int shift) { return int((colour >> shift) & 0xFF); }
    static void ExpectColour(uint32_t actual, int r, int g, int b)
    {
        EXPECT_NEAR(Channel(actual, 16), r, 2) << std::hex << actual;
        EXPECT_NEAR(Channel(actual, 8), g, 2) << std::hex << actual;
        EXPECT_NEAR(Channel(actual, 0), b, 2) << std::hex << actual;
    }

    kxVector<sysParticle> m_particles;
};

// Pixels: the square covers 16..47; its left quarter column 24, right 40; outside it but inside the
// triangle, (56, 24).
TEST_F(sysParticleDevice, TheSquareShowsItsTextureAndNothingElseOfItsTriangle)
{
    WriteHalves("two/Textures/halves.tga", 0xFFFF0000, 0xFF00FF00);
    WriteHalves("two/Textures/white.tga", 0xFFFFFFFF, 0xFFFFFFFF);
    WriteMaterial("two", "Halves", "halves.tga", "white.tga", 0);
    sysFacingRender renderer(kxString("two/Halves"), false, false);
    ASSERT_NE(renderer.GetShaderSlot()->GetShader()->GetTexture(), nullptr);

    DrawOne(renderer, 0xFF202020, 0, 0, 4);
    ExpectColour(Pixel(24, 32), 255, 0, 0);
    ExpectColour(Pixel(40, 32), 0, 255, 0);
    ExpectColour(Pixel(56, 24), 0x20, 0x20, 0x20);
    ExpectColour(Pixel(24, 56), 0x20, 0x20, 0x20);
    ExpectColour(Pixel(8, 8), 0x20, 0x20, 0x20);

    DrawOne(renderer, 0xFF202020, 1, 1, 4);
    ExpectColour(Pixel(24, 32), 0, 255, 0);
    ExpectColour(Pixel(40, 32), 255, 0, 0);

    DrawOne(renderer, 0xFF202020, 1, 0, 4);
    ExpectColour(Pixel(24, 32), 255, 0, 0); // the system's mirror flag off: never mirrored

    DrawOne(renderer, 0xFF202020, 0, 0, 32);
    ExpectColour(Pixel(24, 32), 0x20, 0x20, 0x20); // a pass-4 shader draws nothing in pass 32
}

TEST_F(sysParticleDevice, TransparencyModesBlendAsTheirTablesSay)
{
    WriteHalves("blend/Textures/colour.tga", 0xFFC04000, 0xFFC04000);
    WriteHalves("blend/Textures/white.tga", 0xFFFFFFFF, 0xFFFFFFFF);
    WriteMaterial("blend", "Alpha", "colour.tga", "white.tga", 0);
    WriteMaterial("blend", "Add", "colour.tga", "white.tga", 1);
    sysFacingRender alpha(kxString("blend/Alpha"), false, false);
    sysFacingRender additive(kxString("blend/Add"), false, false);
    alpha.SetAlpha(0.5f);
    additive.SetAlpha(0.5f);
    const int a = 127; // int(0.5 x 255 / 255 x 255)
    const uint32_t background = 0xFF406080;

    // Mode 0: source alpha over inverse source alpha.
    DrawOne(alpha, background, 0, 0, 4);
    ExpectColour(Pixel(32, 32), (0xC0 * a + 0x40 * (255 - a)) / 255, (0x40 * a + 0x60 * (255 - a)) / 255,
                 (0x00 * a + 0x80 * (255 - a)) / 255);
    // Mode 1: source alpha added to the background.
    DrawOne(additive, background, 0, 0, 4);
    ExpectColour(Pixel(32, 32), std::min(255, 0x40 + 0xC0 * a / 255), 0x60 + 0x40 * a / 255, 0x80);
}

TEST_F(sysParticleDevice, ASequenceIsPackedIntoACachedAtlas)
{
    kxErrorCapture capture({kxERR_STREAM});
    WriteHalves("seq/Textures/flame.tga", 0xFFFF0000, 0xFFFF0000);
    WriteHalves("seq/Textures/flame001.tga", 0xFF00FF00, 0xFF00FF00);
    WriteHalves("seq/Textures/flame002.tga", 0xFF0000FF, 0xFF0000FF);
    WriteMaterial("seq", "Flame", "flame.tga", nullptr, 0, 3);
    const std::string dds = "seq/Shaders/Flame.dds", uv = "seq/Shaders/Flame.uv";
    {
        sysFRShader shader(kxString("seq/Flame"), false, false);
        ASSERT_EQ(shader.GetFrames().size(), 3u);
        ASSERT_NE(shader.GetTexture(), nullptr);
        EXPECT_NE(shader.GetFrames()[0].uv[0], shader.GetFrames()[1].uv[0]) << "frames at their own places";
    }
    ASSERT_TRUE(std::filesystem::exists(dds)) << "built on the first run";
    ASSERT_TRUE(std::filesystem::exists(uv));
    EXPECT_EQ(std::filesystem::file_size(uv), 4u + 3 * 24);

    // Read on the second run: the sources may go.
    const auto built = std::filesystem::last_write_time(dds);
    std::filesystem::rename("seq/Textures/flame001.tga", "seq/Textures/gone.tga");
    {
        sysFRShader shader(kxString("seq/Flame"), false, false);
        ASSERT_EQ(shader.GetFrames().size(), 3u);
        EXPECT_NE(shader.GetTexture(), nullptr);
    }
    EXPECT_EQ(std::filesystem::last_write_time(dds), built);
    std::filesystem::rename("seq/Textures/gone.tga", "seq/Textures/flame001.tga");

    // Rebuilt when the material is newer.
    std::filesystem::last_write_time(dds, built - std::chrono::hours(2));
    std::filesystem::last_write_time(uv, built - std::chrono::hours(2));
    {
        sysFRShader shader(kxString("seq/Flame"), false, false);
        EXPECT_EQ(shader.GetFrames().size(), 3u);
    }
    EXPECT_GT(std::filesystem::last_write_time(dds), built - std::chrono::hours(1));

    // A frame table cut short is rebuilt, never trusted.
    std::filesystem::resize_file(uv, 30);
    {
        sysFRShader shader(kxString("seq/Flame"), false, false);
        EXPECT_EQ(shader.GetFrames().size(), 3u);
    }
    EXPECT_EQ(std::filesystem::file_size(uv), 4u + 3 * 24);
}

// A particle material names its textures below the particle folder's "Textures": a name that climbs
// out is refused with a report and the particle draws as without a bitmap.
TEST_F(sysParticleDevice, TextureNamesLeavingTheTexturesFolderAreRefused)
{
    WriteHalves("leak/Secret.tga", 0xFFFF0000, 0xFFFF0000);
    WriteMaterial("leak/part", "Jet", "../../Secret.tga", nullptr, 0);
    kxErrorCapture capture({kxERR_FILE, kxERR_STREAM});
    sysFacingRender renderer(kxString("leak/part/Jet"), false, false);
    EXPECT_TRUE(capture.Has(kxERR_FILE, "texture name <../../Secret.tga> leaves the texture folder: refused"));
    DrawOne(renderer, 0xFF000000, 0, 0, 4);
    ExpectColour(Pixel(32, 32), 255, 255, 255);
}

TEST_F(sysParticleDevice, AMaterialWithoutBitmapDrawsWhite)
{
    kxErrorCapture capture({kxERR_STREAM});
    sysFacingRender renderer(kxString("none/Nothing"), false, false);
    DrawOne(renderer, 0xFF000000, 0, 0, 4);
    ExpectColour(Pixel(32, 32), 255, 255, 255);
    ExpectColour(Pixel(56, 24), 0, 0, 0);
}
} // namespace
