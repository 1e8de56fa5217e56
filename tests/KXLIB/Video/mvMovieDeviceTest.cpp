// Movies copied into textures of the real device: the frame lands within the texture's rows and
// columns, whatever the movie's size, and a screen movie gets a texture of the movie's size.
#include "KXLIB/Graph3D/LowLevel/mgEngineDx.h"
#include "KXLIB/Graph3D/LowLevel/mgTextureCtrl.h"
#include "KXLIB/Video/mvVideoEngine.h"
#include "PLATFORM/Movie/plMovie.h"
#include "tests/PLATFORM/Movie/plMovieClip.h"
#include "tests/support/tsEngineFixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

namespace
{

// Milliseconds on the clock the movies read through FakeNow. SetUp does not reset it, so the tests
// only add to it and depend on differences, never on its value.
int64_t g_now = 0;
int64_t FakeNow()
{
    return g_now;
}

// The clip has two red frames at 25 per second, so one frame lasts 40 ms. A failed ASSERT in SetUp
// skips the test body, but TearDown still runs.
class mvMovieDeviceTest : public testing::Test
{
  protected:
    void SetUp() override
    {
        std::filesystem::create_directories("Data/Video");
        ASSERT_TRUE(plMakeClip("Data/Video/Red.webm", 16, 16, 25, 1, {{255, 0, 0}, {255, 0, 0}}));
        ASSERT_TRUE(m_fixture.Open()) << m_fixture.GetError();
        mvMovie::s_SetClock(FakeNow);
    }
    void TearDown() override
    {
        // The clock is static and shared by movies of other tests in the same program, so it has
        // to be put back here.
        mvMovie::s_SetClock(nullptr);
        m_fixture.Close();
    }
    tsEngineFixture m_fixture;
};

// Texel (x, y) of level 0 of a 32-bit texture, as 0xRRGGBB.
uint32_t Texel(mgTextureDx& texture, uint32_t x, uint32_t y)
{
    // Finds the texel by the pitch the lock returns, in bytes, since a row in memory may be longer
    // than width * 4. A failed lock gives 0xDEADBEEF, whose top byte is set: it can never equal a
    // masked texel, and its red of 0xAD is also too far from 0xFF for Near.
    void* bits = nullptr;
    uint32_t pitch = 0;
    pl3DSurfaceDesc desc{};
    if (!texture.LockSurface(0, bits, pitch, desc)) return 0xDEADBEEF;
    uint32_t texel = 0;
    std::memcpy(&texel, static_cast<uint8_t*>(bits) + y * pitch + x * 4, 4);
    texture.UnlockSurface();
    // The top byte is alpha or unused, depending on the format, so it is dropped before comparing.
    return texel & 0x00FFFFFF;
}

// Compares channel by channel, each up to 8 apart, and ignores the top byte. 0xF80000 is near
// 0xFF0000 (7 apart in red), 0xF60000 is not (9 apart).
bool Near(uint32_t a, uint32_t b)
{
    for (int shift = 0; shift < 24; shift += 8)
        if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > 8) return false;
    return true;
}

TEST_F(mvMovieDeviceTest, TheFrameIsCopiedWithinTheTexture)
{
    mgTextureCtrl* textures = m_fixture.GetEngine()->GetTextureCtrl();
    ASSERT_NE(textures, nullptr);
    for (uint32_t side : {8u, 32u}) // smaller and larger than the 16 x 16 movie
    {
        SCOPED_TRACE(side);
        mgTextureDxPtr texture = textures->CreateDynamicUnique(side, side, 11, 1, false);
        ASSERT_TRUE(texture && texture->GetD3DTexture());
        {
            void* bits = nullptr;
            uint32_t pitch = 0;
            pl3DSurfaceDesc desc{};
            ASSERT_TRUE(texture->LockSurface(0, bits, pitch, desc));
            // Texel reads four bytes a texel, so the checks below only make sense on a 32-bit
            // surface.
            ASSERT_EQ(mvMovieTexture::s_CopyTypeForFormat(desc.format), PLMOVIE_COPY_ARGB8888);
            // Fills the texture with a grey the movie does not contain, so that a texel reading
            // 0x404040 later is one the copy did not touch.
            std::memset(bits, 0x40, size_t{pitch} * desc.height);
            texture->UnlockSurface();
        }
        mvVideoEngine video;
        mvMovieTexture* movie = video.CreateTextureMovie("Data/Video/Red.webm", texture, false);
        ASSERT_EQ(movie->m_opened, 1);
        // The movie is still paused and has had no update, so rendering now must leave the grey
        // alone.
        video.RenderMovies();
        EXPECT_EQ(Texel(*texture, 0, 0), 0x404040u) << "no frame decoded yet: nothing copied";
        movie->m_paused = 0;
        // One frame period passes, the update decodes the frame and only then can the render copy
        // it; the order of the two calls matters.
        g_now += 40;
        video.UpdateMovies();
        video.RenderMovies();
        // Last row and column that both the texture and the movie have: 7 for the texture of 8, 15
        // for the one of 32.
        const uint32_t inside = std::min(side, 16u) - 1;
        EXPECT_TRUE(Near(Texel(*texture, 0, 0), 0xFF0000)) << std::hex << Texel(*texture, 0, 0);
        EXPECT_TRUE(Near(Texel(*texture, inside, inside), 0xFF0000)) << std::hex << Texel(*texture, inside, inside);
        if (side > 16) EXPECT_EQ(Texel(*texture, side - 1, side - 1), 0x404040u) << "outside the movie";
        textures->Remove(texture.get());
    }
}

TEST_F(mvMovieDeviceTest, AFullScreenMovieHasATextureOfItsSizeAndFillsTheScreen)
{
    mvVideoEngine video;
    mvMovieFullScreen* movie = video.CreateFullScreenMovie("Data/Video/Red.webm", 0.99f, true);
    ASSERT_EQ(movie->m_opened, 1);
    ASSERT_TRUE(movie->GetTexture());
    pl3DSurfaceDesc desc{};
    void* bits = nullptr;
    uint32_t pitch = 0;
    // The lock is taken only for the surface description, and released before the movie writes to
    // the texture.
    ASSERT_TRUE(movie->GetTexture()->LockSurface(0, bits, pitch, desc));
    movie->GetTexture()->UnlockSurface();
    EXPECT_EQ(desc.width, 16u);
    EXPECT_EQ(desc.height, 16u);
    const uint32_t W = movie->m_backBuffer.width, H = movie->m_backBuffer.height;
    // The corner checks below hold only for equal proportions; on a wider screen the movie would
    // have bars at its sides and m_left would not be 0.
    ASSERT_EQ(W, H) << "a square screen for a square movie";
    EXPECT_EQ(movie->m_left, 0.0f);
    EXPECT_EQ(movie->m_top, 0.0f);
    // Corners name the last pixel covered, not the one after it, hence W - 1.
    EXPECT_EQ(movie->m_right, float(W - 1));
    EXPECT_EQ(movie->m_bottom, float(H - 1));
    movie->m_paused = 0;
    g_now += 40;
    video.UpdateMovies();
    video.RenderMovies(); // copies and draws the quad
    EXPECT_TRUE(Near(Texel(*movie->GetTexture(), 5, 5), 0xFF0000));
}

} // namespace
