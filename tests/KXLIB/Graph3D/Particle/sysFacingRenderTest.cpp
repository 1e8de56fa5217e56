// The facing renderer and its shader slots without a device: the vertices written, the vertex-buffer
// pool, the pass masks, the opacity and the particle shader's caches.
#include "KXLIB/Core/kxHDFile.h"
#include "KXLIB/Core/kxPath.h"
#include "KXLIB/Core/kxStreamBin.h"
#include "KXLIB/Graph3D/Particle/sysFRShader.h"
#include "KXLIB/Graph3D/Particle/sysFRShaderBank.h"
#include "KXLIB/Graph3D/Particle/sysFRShaderSlot.h"
#include "KXLIB/Graph3D/Particle/sysFacingRender.h"
#include "KXLIB/Graph3D/Particle/sysRenderCtrl.h"
#include "tests/KXLIB/Core/kxErrorCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>

namespace
{
// The render control reached through sysRenderCtrl::s_Get() is one object shared by the whole
// process, holding the vertex-buffer slots and taking the queued draws. Each test therefore begins
// a frame and clears the control afterwards. Exact expectations, such as a slot index of 1 or a
// slot count of 2, would otherwise depend on the tests run before.
class sysFacingRenderTest : public ::testing::Test
{
protected:
    void SetUp() override { sysRenderCtrl::s_Get().BeginFrame(); }
    void TearDown() override { sysRenderCtrl::s_Get().Clear(); }

    // Age 0 makes the particle count as live, which a default-constructed sysParticle does not.
    // Mirroring and rotation keep their defaults, so a test that needs them sets them itself.
    static sysParticle Live(float x, float y, float z, float size)
    {
        sysParticle p;
        p.position = mmPnt3<float>(x, y, z);
        p.age = 0.0f;
        p.currentSize = size;
        return p;
    }
    static mmMatrix44 Identity()
    {
        mmMatrix44 m;
        m.SetIdentity();
        return m;
    }
};

// A particle is one triangle whose corners lie at (-1, 1), (3, 1) and (-1, -3) times its size,
// enough to cover the square from -1 to 1. With size 2 at (10, 20, 30) that gives x = 10 - 2 = 8
// and 10 + 6 = 16, y = 20 + 2 = 22 and 20 - 6 = 14. Mirroring negates the x offsets, and lifting
// adds the size to z.
TEST_F(sysFacingRenderTest, CornersFollowTheFlags)
{
    struct Case
    {
        const char* name;
        // A flag switches the matching particle value on. The plain case sets mirrored to 1 and
        // rotation to 1 with all flags at zero, so it fails if either value is used without its
        // flag.
        uint8_t flags[3]; // mirror, lift, rotation
        uint8_t mirrored;
        float rotation;
        float corners[3][3];
    } cases[] = {
        {"plain", {0, 0, 0}, 1, 1.0f, {{8, 22, 30}, {16, 22, 30}, {8, 14, 30}}},
        {"mirrored particle", {1, 0, 0}, 1, 0.0f, {{12, 22, 30}, {4, 22, 30}, {12, 14, 30}}},
        {"mirror flag, unmirrored particle", {1, 0, 0}, 0, 0.0f, {{8, 22, 30}, {16, 22, 30}, {8, 14, 30}}},
        {"lifted", {0, 1, 0}, 0, 0.0f, {{8, 22, 32}, {16, 22, 32}, {8, 14, 32}}},
        {"rotated a quarter turn", {0, 0, 1}, 0, float(M_PI / 2), {{12, 22, 30}, {12, 14, 30}, {4, 22, 30}}},
    };
    const mmPnt3<float> right(1, 0, 0), up(0, 1, 0);
    const float frame[6] = {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        sysParticle p = Live(10, 20, 30, 2);
        p.mirrored = c.mirrored;
        // The angle is in radians and turns clockwise when right is x and up is y: the offset (-2,
        // 2) becomes (2, 2), so a quarter turn moves the first corner from (8, 22) to (12, 22).
        p.rotation = c.rotation;
        sysVertex v[3];
        sysFacingRender::s_WriteParticle(v, p, c.flags, right, up, 0x80FF0000u, frame);
        for (int k = 0; k < 3; ++k)
        {
            // Positions get a tolerance because the rotated case goes through the sine and cosine
            // of a rounded angle. Colour and atlas values are passed through unchanged and are
            // compared exactly.
            EXPECT_NEAR(v[k].position[0], c.corners[k][0], 1e-4f) << k;
            EXPECT_NEAR(v[k].position[1], c.corners[k][1], 1e-4f) << k;
            EXPECT_NEAR(v[k].position[2], c.corners[k][2], 1e-4f) << k;
            EXPECT_EQ(v[k].colour, 0x80FF0000u);
            EXPECT_EQ(v[k].atlas[0], frame[2 * k]) << "the atlas stays when mirrored";
            EXPECT_EQ(v[k].atlas[1], frame[2 * k + 1]);
        }
        // The mask coordinates run from 0 to 1 along the legs of the triangle, whatever atlas
        // frame was passed in.
        EXPECT_EQ(v[0].mask[0], 0.0f);
        EXPECT_EQ(v[1].mask[0], 1.0f);
        EXPECT_EQ(v[2].mask[1], 1.0f);
    }
}

TEST_F(sysFacingRenderTest, OnlyLiveParticlesAreWrittenThreeVerticesEach)
{
    // Takes the stream error that a shader raises when its material has no bitmap, since these
    // paths have no material behind them.
    kxErrorCapture capture({kxERR_STREAM});
    sysFacingRender renderer(kxString("fx/Spark"), false, false);
    // Particles 0 and 2 stay default-constructed and so are not live. With number 4 aged out
    // below, two of the five remain.
    kxVector<sysParticle> particles(5, sysParticle());
    particles[1] = Live(1, 2, 3, 1);
    particles[3] = Live(4, 5, 6, 1);
    particles[4] = Live(7, 8, 9, 1);
    particles[4].age = 0.99f; // dead
    const uint8_t flags[3] = {0, 0, 1};
    renderer.Fill(particles, flags, Identity());
    EXPECT_EQ(renderer.GetVisibleCount(), 2u);
    EXPECT_EQ(renderer.GetTotal(), 5u);
    ASSERT_EQ(renderer.GetChunks().size(), 1u);
    // A chunk names a slot by index. Its start counts vertices, being added to a sysVertex
    // pointer, while its count is in particles: 2 particles use 6 vertices.
    const sysFacingRender::Chunk& chunk = renderer.GetChunks()[0];
    EXPECT_EQ(chunk.count, 2u);
    const sysVBSlot* slot = sysRenderCtrl::s_Get().GetSlot(chunk.slot);
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(slot->GetUsed(), 6u);
    const sysVertex* v = slot->GetMemory() + chunk.start;
    EXPECT_FLOAT_EQ(v[0].position[0], 0.0f); // particle 1, corner (-1, 1)
    EXPECT_FLOAT_EQ(v[3].position[2], 6.0f); // particle 3
    EXPECT_EQ(v[0].colour, 0xFFFFFFFFu) << "no gradient: opaque white";
    EXPECT_EQ(v[1].atlas[0], 2.0f) << "one whole texture: (0, 0, 2, 0, 0, 2)";

    kxVector<sysParticle> dead(3, sysParticle());
    // A second Fill replaces the result of the first, so with nothing live the old chunk must be
    // gone and not be drawn again.
    renderer.Fill(dead, flags, Identity());
    EXPECT_EQ(renderer.GetVisibleCount(), 0u);
    EXPECT_TRUE(renderer.GetChunks().empty());
}

// A vertex buffer takes 1000 particles, so 1001 of them make one chunk of 1000 in slot 0 and one
// chunk of 1 in slot 1. Each chunk costs its own draw call.
TEST_F(sysFacingRenderTest, MoreThanAThousandLiveParticlesSpillIntoASecondBuffer)
{
    kxErrorCapture capture({kxERR_STREAM});
    sysFacingRender renderer(kxString("fx/Spark"), false, false);
    kxVector<sysParticle> particles(1001, Live(0, 0, 0, 1));
    const uint8_t flags[3] = {0, 0, 1};
    const uint32_t pass = 4;
    renderer.Queue(pass, particles, flags, Identity());
    EXPECT_EQ(sysRenderCtrl::s_Get().RenderPass(pass), 2u) << "one draw call a vertex buffer";
    ASSERT_EQ(renderer.GetChunks().size(), 2u);
    EXPECT_EQ(renderer.GetChunks()[0].count, 1000u);
    EXPECT_EQ(renderer.GetChunks()[1].slot, 1u);
    EXPECT_EQ(renderer.GetChunks()[1].count, 1u);
    EXPECT_EQ(sysRenderCtrl::s_Get().GetSlotCount(), 2u);
    EXPECT_EQ(renderer.GetShaderSlot()->GetQueueSize(), 0u) << "the queue empties after the pass";

    // A new frame only sets the fill level of the slots back to zero. The slots themselves stay,
    // so later frames can reuse them.
    sysRenderCtrl::s_Get().BeginFrame();
    EXPECT_EQ(sysRenderCtrl::s_Get().GetSlot(0)->GetUsed(), 0u);
    EXPECT_EQ(sysRenderCtrl::s_Get().GetSlot(1)->GetUsed(), 0u);
    EXPECT_EQ(sysRenderCtrl::s_Get().GetSlotCount(), 2u) << "slots are kept";
}

// Queue takes a mask of passes and accepts the draw only if it shares a bit with the mask of the
// shader, which is 4 for the plain renderer here and 32 for the fire one. Each is first offered
// the bit of the other and must refuse it.
TEST_F(sysFacingRenderTest, APassMaskSelectsThePassesAShaderDrawsIn)
{
    kxErrorCapture capture({kxERR_STREAM});
    sysFacingRender additive(kxString("fx/Glow"), false, false);
    sysFacingRender fire(kxString("fx/Flame"), true, false);
    kxVector<sysParticle> particles(1, Live(0, 0, 0, 1));
    const uint8_t flags[3] = {0, 0, 1};
    additive.Queue(32, particles, flags, Identity());
    fire.Queue(4, particles, flags, Identity());
    EXPECT_EQ(additive.GetShaderSlot()->GetQueueSize(), 0u) << "a pass-4 shader never draws in pass 32";
    EXPECT_EQ(fire.GetShaderSlot()->GetQueueSize(), 0u);
    // Bit 2 matches nothing in the shader's mask; the shared bit 4 alone is enough, and the draw
    // is queued once.
    additive.Queue(4 | 2, particles, flags, Identity());
    fire.Queue(32, particles, flags, Identity());
    EXPECT_EQ(additive.GetShaderSlot()->GetQueueSize(), 1u);
    EXPECT_EQ(fire.GetShaderSlot()->GetQueueSize(), 1u);
    // RenderPass counts draw calls, not renderers: one chunk drawn with two shader passes gives 2.
    // The additive draw is left alone because its pass is not the one being rendered.
    EXPECT_EQ(sysRenderCtrl::s_Get().RenderPass(32), 2u) << "its colour pass, then its final pass";
    EXPECT_EQ(additive.GetShaderSlot()->GetQueueSize(), 1u) << "still waiting for its pass";
    sysRenderCtrl::s_Get().BeginFrame();
    EXPECT_EQ(additive.GetShaderSlot()->GetQueueSize(), 0u) << "a pass the frame never drew: dropped";
}

// Only the last part of the path selects the slot, so materials of the same title in different
// folders end up in one slot, and with it in one queue.
TEST_F(sysFacingRenderTest, SlotsAreSharedByFileTitle)
{
    kxErrorCapture capture({kxERR_STREAM});
    sysFacingRender a(kxString("fx/Spark"), false, false);
    sysFacingRender b(kxString("other/Spark"), false, false);
    sysFacingRender c(kxString("fx/Smoke"), false, false);
    EXPECT_EQ(a.GetShaderSlot(), b.GetShaderSlot());
    EXPECT_NE(a.GetShaderSlot(), c.GetShaderSlot());
}

TEST_F(sysFacingRenderTest, SmallAlphaChangesDoNothing)
{
    kxErrorCapture capture({kxERR_STREAM});
    sysFacingRender renderer(kxString("fx/Spark"), false, false);
    // A step of 1.5/255 is below the threshold, so neither the stored alpha nor the gradient is
    // touched.
    renderer.SetAlpha(1.0f - 1.5f / 255.0f);
    EXPECT_EQ(renderer.GetAlpha(), 1.0f);
    EXPECT_EQ(renderer.GetGradient().GetEntries()[0], 0xFFFFFFFFu);
    renderer.SetAlpha(0.5f);
    EXPECT_EQ(renderer.GetAlpha(), 0.5f);
    // Alpha is the top byte of an entry and is cut, not rounded: 0.5 * 255 = 127.5 becomes 127.
    EXPECT_EQ(renderer.GetGradient().GetEntries()[0] >> 24, 127u);
}

TEST_F(sysFacingRenderTest, ARendererGoingAwayTakesItsQueuedDraws)
{
    kxErrorCapture capture({kxERR_STREAM});
    kxVector<sysParticle> particles(1, Live(0, 0, 0, 1));
    const uint8_t flags[3] = {0, 0, 1};
    // Holding the slot here keeps it alive after the renderer is destroyed, so its queue can still
    // be looked at.
    std::shared_ptr<sysFRShaderSlot> slot;
    {
        sysFacingRender renderer(kxString("fx/Spark"), false, false);
        renderer.Queue(4, particles, flags, Identity());
        slot = renderer.GetShaderSlot();
        EXPECT_EQ(slot->GetQueueSize(), 1u);
    }
    EXPECT_EQ(slot->GetQueueSize(), 0u);
    // A draw left in the queue would be run here after its renderer is gone; zero draw calls shows
    // that the destructor removed it.
    EXPECT_EQ(sysRenderCtrl::s_Get().RenderPass(4), 0u);
}

TEST(sysFRShader, AMaterialWithoutBitmapDrawsOneWhiteFrameAndSaysSo)
{
    kxErrorCapture capture({kxERR_STREAM});
    sysFRShader shader(kxString("nomat/Spark"), false, false);
    ASSERT_EQ(shader.GetFrames().size(), 1u);
    // The pairs are (0, 0), (2, 0) and (0, 2). Corner -1 maps to 0 and corner 3 to 2, so the
    // square from -1 to 1 shows the texture from 0 to 1 exactly once.
    const float whole[6] = {0, 0, 2, 0, 0, 2};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(shader.GetFrames()[0].uv[i], whole[i]);
    EXPECT_EQ(capture.Texts(kxERR_STREAM).size(), 1u);
    EXPECT_EQ(shader.GetPassMask(), 4u);
    EXPECT_EQ(shader.GetPassCount(), 1u);
    sysFRShader fire(kxString("nomat/Fire"), true, false);
    EXPECT_EQ(fire.GetPassMask(), 32u);
    EXPECT_EQ(fire.GetPassCount(), 2u) << "fire blend without additive transparency: a colour pass first";
}

// The rectangle is left, top, width and height, and both extents are doubled: 0.25 + 2 * 0.125 =
// 0.5 and 0.5 + 2 * 0.25 = 1. These values are exact in binary, which allows comparing without a
// tolerance.
TEST(sysFRShader, AnAtlasRectangleBecomesATriangleTwiceItsSize)
{
    const float rect[4] = {0.25f, 0.5f, 0.125f, 0.25f};
    const sysFRShader::Frame frame = sysFRShader::s_FrameFromRect(rect);
    const float expected[6] = {0.25f, 0.5f, 0.5f, 0.5f, 0.25f, 1.0f};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(frame.uv[i], expected[i]);
}

// The table is a 4-byte count followed by 24 bytes (six floats) a frame, 52 bytes for two frames.
// The same function reads and writes, depending on the direction of the stream.
TEST(sysFRShader, FrameTablesAreBoundedByTheirBytes)
{
    kxVector<sysFRShader::Frame> frames(2, sysFRShader::Frame{{1, 2, 3, 4, 5, 6}});
    kxStreamBin stream;
    stream.SetDirection(kxSTREAM_WRITE);
    ASSERT_TRUE(sysFRShader::s_SerializeFrames(stream, frames));
    EXPECT_EQ(stream.GetSize(), 4u + 2 * 24);
    // The cuts fall inside the count, inside the first frame and one byte before the end. The last
    // two still carry a count of 2 that the remaining bytes cannot fill, and no partly read table
    // may come back.
    for (uint32_t cut : {3u, 20u, 51u})
    {
        SCOPED_TRACE(cut);
        kxStreamBin part;
        part.CopyFrom(stream.GetBuffer(), cut, 0);
        kxErrorCapture capture({kxERR_STREAM});
        kxVector<sysFRShader::Frame> read;
        EXPECT_FALSE(sysFRShader::s_SerializeFrames(part, read));
        EXPECT_TRUE(read.empty());
    }
    stream.Seek(0, 0);
    stream.SetDirection(kxSTREAM_READ);
    kxVector<sysFRShader::Frame> read;
    ASSERT_TRUE(sysFRShader::s_SerializeFrames(stream, read));
    EXPECT_EQ(read[1].uv[5], 6.0f);
}

// The ".grad" cache of a shader at "cached/N": kept when present, rebuilt when it cannot be read whole.
TEST(sysFRShader, TheGradientCacheIsBuiltOnceAndNeverTrustedWhenShort)
{
    kxErrorCapture capture({kxERR_STREAM});
    // The cache goes into a Shaders folder next to the material and takes the material's title.
    const kxString grad("cached/Shaders/Puff.grad");
    {
        sysFRShader shader(kxString("cached/Puff"), false, false);
        EXPECT_EQ(shader.GetGradient().GetLength(), 1u);
    }
    ASSERT_TRUE(kxFileExistsOnDisk(grad, false)) << "built when missing";
    // No file of the "~new" name may be left beside the finished cache.
    EXPECT_FALSE(kxFileExistsOnDisk(kxString("cached/Shaders/Puff.grad~new"), false));

    // A gradient written by someone else is read, not rebuilt.
    {
        kxHDFile file;
        ASSERT_TRUE(file.OpenReplace(grad));
        file.SetDirection(kxSTREAM_WRITE);
        kxStreamBin bytes;
        bytes.SetDirection(kxSTREAM_WRITE);
        // The third word is the number of entries and the colours follow it. Two entries differ
        // from the single white one a rebuild gives, so the length shows which of the two
        // happened.
        uint32_t header[] = {'g' | 'r' << 8 | 'a' << 16 | uint32_t('d') << 24, 100, 2, 0x11223344, 0x55667788, 0, 2};
        file.Write(header, 4, 7);
        ASSERT_TRUE(file.Commit());
    }
    {
        sysFRShader shader(kxString("cached/Puff"), false, false);
        ASSERT_EQ(shader.GetGradient().GetLength(), 2u);
        EXPECT_EQ(shader.GetGradient().GetEntries()[1], 0x55667788u);
    }
    // Cut short: rebuilt (white) and written whole again.
    {
        kxHDFile file;
        ASSERT_TRUE(file.OpenReplace(grad));
        // The count still promises two colours but the file ends after the first, so it cannot be
        // read whole.
        uint32_t header[] = {'g' | 'r' << 8 | 'a' << 16 | uint32_t('d') << 24, 100, 2, 0x11223344};
        file.Write(header, 4, 4);
        ASSERT_TRUE(file.Commit());
    }
    {
        sysFRShader shader(kxString("cached/Puff"), false, false);
        EXPECT_EQ(shader.GetGradient().GetLength(), 1u);
        EXPECT_EQ(shader.GetGradient().GetEntries()[0], 0xFFFFFFFFu);
    }
    // Six words, one less than the complete file written above, because the rebuilt gradient has
    // one entry in place of two.
    EXPECT_EQ(kxGetFileSize(grad), 8u + 4 + 4 + 4 + 4);
}

// The leading Data folder is exchanged for Cache and the rest of the path is kept, so building a
// cache adds nothing to the data tree.
TEST(sysFRShader, CachesOfDataGoUnderCache)
{
    kxErrorCapture capture({kxERR_STREAM});
    sysFRShader shader(kxString("Data/Gfx/Fx/Spark"), false, false);
    EXPECT_STREQ(shader.GetCacheStem().GetText(), "Cache/Gfx/Fx/Shaders/Spark");
    EXPECT_TRUE(kxFileExistsOnDisk(kxString("Cache/Gfx/Fx/Shaders/Spark.grad"), false));
    // On the disk itself: the file layer would find the cache folder behind the data path.
    EXPECT_FALSE(std::filesystem::is_directory("Data/Gfx/Fx/Shaders"));
}
} // namespace

namespace
{
TEST(sysFRShader, ACacheThatCannotBeWrittenIsReportedAndTheBuiltResultUsed)
{
    // An existing folder is no error for create_directories, so the test can run again in the same
    // working directory.
    std::filesystem::create_directories("blocked");
    std::FILE* file = std::fopen("blocked/Shaders", "wb"); // a file where the cache folder would go
    ASSERT_NE(file, nullptr);
    std::fclose(file);
    kxErrorCapture capture({kxERR_STREAM});
    sysFRShader shader(kxString("blocked/Puff"), false, false);
    // Failing to write the cache costs only the report: the gradient built in memory is complete
    // and answers lookups.
    EXPECT_EQ(shader.GetGradient().GetLength(), 1u);
    EXPECT_EQ(shader.GetGradient().Lookup(0.5f), 0xFFFFFFFFu);
    EXPECT_TRUE(capture.Has(kxERR_STREAM, "cannot write particle cache <blocked/Shaders/Puff.grad>"));
}
} // namespace

namespace
{
// The bank holds a reference of its own to each shader, so dropping b does not free it at once.
// RemoveUnused then lets go of the shaders nobody else holds, and a survives because the test
// still has it.
TEST(sysFRShaderBank, OneShaderAPathAndUnusedOnesGo)
{
    kxErrorCapture capture({kxERR_STREAM});
    sysFRShaderBank bank;
    std::shared_ptr<sysFRShader> a = bank.Get(kxString("bank/Spark"), false, false);
    EXPECT_EQ(bank.Get(kxString("BANK/spark"), false, false), a) << "paths compare without case";
    std::shared_ptr<sysFRShader> b = bank.Get(kxString("bank/Smoke"), false, false);
    EXPECT_EQ(bank.GetCount(), 2u);
    b.reset();
    bank.RemoveUnused();
    EXPECT_EQ(bank.GetCount(), 1u);
}
} // namespace
