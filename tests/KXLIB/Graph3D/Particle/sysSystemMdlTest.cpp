// The particle system model: array sizing, births, ageing, forces at birth, the cycle clock, lag,
// the render latch and the stream blocks of the three emitter kinds.
#include "KXLIB/Core/kxStreamBin.h"
#include "KXLIB/Graph3D/Particle/sysCloudMdl.h"
#include "KXLIB/Graph3D/Particle/sysForceMdl.h"
#include "KXLIB/Graph3D/Particle/sysRenderCtrl.h"
#include "KXLIB/Graph3D/Particle/sysSprayMdl.h"
#include "KXLIB/Graph3D/Particle/sysSystemMdlCB.h"
#include "tests/KXLIB/Core/kxErrorCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace
{
// Returned by value so that it can be passed straight to Advance as a transform that moves
// nothing.
mmMatrix44 Identity()
{
    mmMatrix44 m;
    m.SetIdentity();
    return m;
}

// The random generator and the render controller are shared by the whole program. Reseeding before
// each test makes its draws independent of the tests run earlier, and clearing the controller
// afterwards keeps one test's state out of the next.
class sysSystemMdlTest : public ::testing::Test
{
protected:
    void SetUp() override { sysSystemMdl::s_Random().Seed(1234); }
    void TearDown() override { sysRenderCtrl::s_Get().Clear(); }
};

// The rows are filled by position, so a field added or moved here shifts the values in both
// tables. The cap test does not read the expected field and leaves it at 0.
struct SizeCase
{
    const char* name;
    uint8_t useRate;
    uint32_t life, lifeVariation, birthRate, birthTotal, emitStart, emitStop, displayUntil;
    uint32_t expected;
};

// In rate mode the size is the rate times the longest life: 3 x (10 + 5) = 45. In total mode the
// overlapping cycles count: with a life of 30 and a cycle of 15 frames, cycles begin at frames 0,
// 15 and 30, which fits 3 x 20 = 60. A cycle of zero length counts as one frame, which fits 31
// starts of 2, or 62.
TEST_F(sysSystemMdlTest, TheArrayHoldsWhatTheSettingsCanHaveAliveAtOnce)
{
    const SizeCase cases[] = {
        {"two cycles and a share", 0, 30, 0, 0, 20, 0, 10, 15, 60},
        {"a rate over the whole life", 1, 60, 0, 2, 0, 0, 0, 0, 120},
        {"life variation counts", 1, 10, 5, 3, 0, 0, 0, 0, 45},
        {"no cycle: one frame a cycle, bounded", 0, 30, 0, 0, 2, 0, 10, 0, 62},
        {"an empty window counts as one frame", 0, 4, 0, 0, 1, 10, 10, 100, 1},
        {"a window that ends before it starts", 0, 4, 0, 0, 1, 20, 10, 100, 1},
        {"nothing to emit", 0, 1000000, 0, 0, 0, 0, 10, 1, 0},
    };
    for (const SizeCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        sysSystemMdl system;
        system.m_useRate = c.useRate;
        system.m_life = c.life;
        system.m_lifeVariation = c.lifeVariation;
        system.m_birthRate = c.birthRate;
        system.m_birthTotal = c.birthTotal;
        system.m_emitStart = c.emitStart;
        system.m_emitStop = c.emitStop;
        system.m_displayUntil = c.displayUntil;
        EXPECT_EQ(system.MaxParticles(), c.expected);
    }
}

// In 32 bits the first row's sum and product would wrap round to 2, a tiny array for huge
// settings. The size must therefore be limited without trusting a wrapped result, and one call
// must give exactly one report.
TEST_F(sysSystemMdlTest, HugeSettingsAreCutToTheCapWithAReport)
{
    const SizeCase cases[] = {
        {"rate times life beyond 32 bits", 1, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0, 0, 0, 0, 0},
        {"every frame a full cycle", 0, 0xFFFFFFFFu, 0, 0, 1000, 0, 0xFFFFFFFFu, 0, 0},
        {"a long walk of one-frame cycles", 0, 0, 0, 0, 5, 0xFFFFFFFEu, 0xFFFFFFFFu, 1, 0},
    };
    for (const SizeCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        kxErrorCapture capture({kxERR_TRACE});
        sysSystemMdl system;
        system.m_useRate = c.useRate;
        system.m_life = c.life;
        system.m_lifeVariation = c.lifeVariation;
        system.m_birthRate = c.birthRate;
        system.m_birthTotal = c.birthTotal;
        system.m_emitStart = c.emitStart;
        system.m_emitStop = c.emitStop;
        system.m_displayUntil = c.displayUntil;
        EXPECT_EQ(system.MaxParticles(), sysSystemMdl::kMAX_PARTICLES);
        EXPECT_EQ(capture.Texts(kxERR_TRACE).size(), 1u);
    }
}

// A system emitting one particle a frame from the origin, with no shader.
void MakeRateSystem(sysSystemMdl& system, uint32_t life)
{
    // The settings go in before Init, so that the particle array is sized for them: a rate of 1
    // gives as many slots as the life has frames. The long window and cycle keep emission going
    // through a whole test.
    system.m_useRate = 1;
    system.m_birthRate = 1;
    system.m_life = life;
    system.m_emitStop = 1000;
    system.m_displayUntil = 2000;
    system.Init(kxString(""));
}

TEST_F(sysSystemMdlTest, ANewbornGetsOnlyARandomShareOfTheForcesInItsFrame)
{
    sysSystemMdl system;
    MakeRateSystem(system, 100);
    sysForceMdl gravity;
    gravity.m_strength = 2.0f;
    system.GetForces().push_back(&gravity);

    // A second generator starts from the same state before Update draws anything, so it can replay
    // the sequence of the birth. The share of the force is the sixth draw; adding, removing or
    // reordering a draw in the birth code breaks this test.
    kxRandom expected(sysSystemMdl::s_Random().GetState());
    system.Update(20.0f); // 1.2 particles owed: one birth, in slot 0
    const sysParticle& p = system.GetParticles()[0];
    ASSERT_FALSE(p.IsDead());
    EXPECT_TRUE(system.GetParticles()[1].IsDead()) << "one birth a frame";
    for (int i = 0; i < 4; ++i) // life, size, phase, mirror, then the spin draw
        expected.Next();
    expected.Next();
    const float r = float(expected.Next()) * sysRANDOM_SCALE;
    EXPECT_EQ(p.position.z, 0.0f) << "no Verlet step in the birth frame";
    // The force shows only in the previous position, with the size of its strength, 2, times the
    // random share. Verlet motion takes velocity from the difference of the two positions, so the
    // newborn carries the force into its next frame without having moved yet.
    EXPECT_FLOAT_EQ(p.previous.z, -2.0f * r);
    EXPECT_EQ(p.previous.x, 0.0f);
    EXPECT_EQ(p.age, 0.0f);
}

TEST_F(sysSystemMdlTest, LifeZeroDiesAfterItsFirstFrame)
{
    sysSystemMdl system;
    MakeRateSystem(system, 0);
    // A life of 0 at a rate of 1 asks for 0 slots, so four dead particles are put in by hand to
    // give the birth a place.
    system.GetParticles().assign(4, sysParticle());
    system.Update(20.0f);
    ASSERT_FALSE(system.GetParticles()[0].IsDead());
    // A step computed plainly as one over the life would be infinite here.
    EXPECT_TRUE(std::isfinite(system.GetParticles()[0].ageStep));
    // Emission stops before the next frame. Otherwise a new birth could take the slot just freed,
    // and the system would not count as finished.
    system.Stop();
    system.Update(sysFRAME_MS);
    EXPECT_TRUE(system.GetParticles()[0].IsDead());
    EXPECT_TRUE(system.IsFinished()) << "every particle dead and no emission";
}

TEST_F(sysSystemMdlTest, TheCycleClockWrapsAtDisplayUntilAndEmissionStartsAgain)
{
    sysSystemMdl system;
    system.m_birthTotal = 10;
    system.m_emitStop = 5;
    system.m_life = 2;
    system.m_displayUntil = 10;
    system.Init(kxString(""));
    // At 60 frames a second 100 ms is 6 frames, beyond the window of 5 but short of the cycle end
    // at 10.
    system.Update(100.0f); // 6 frames: past the window
    EXPECT_FLOAT_EQ(system.GetCycleTime(), 6.0f);
    const float owed = system.GetBirthAccumulator();
    system.Update(50.0f); // 9 frames: still outside the window
    EXPECT_EQ(system.GetBirthAccumulator(), owed);
    system.Update(20.0f); // 10.2 frames: wraps
    // The clock restarts at exactly 0: the 0.2 frames past the end are dropped and not carried
    // into the new cycle.
    EXPECT_EQ(system.GetCycleTime(), 0.0f);
    EXPECT_GT(system.GetBirthAccumulator(), owed) << "a new cycle emits";
}

TEST_F(sysSystemMdlTest, AOneShotSystemStopsEmittingAfterItsWindow)
{
    sysSystemMdl system;
    system.m_birthTotal = 10;
    system.m_emitStop = 5;
    system.m_life = 2;
    system.m_displayUntil = 100;
    system.m_oneShot = 1;
    system.Init(kxString(""));
    EXPECT_FALSE(system.IsEmitting()) << "a one-shot system waits for Start";
    system.Start(0);
    EXPECT_TRUE(system.IsEmitting());
    // The 6 frames pass the window's end at 5 but not the cycle's end at 100, so a one-shot system
    // stops without waiting for the wrap.
    system.Update(100.0f);
    EXPECT_FALSE(system.IsEmitting());
}

// The window of 100 frames plus the life of 10 means that nothing can be alive after frame 110. A
// lag of 50 frames is caught up and emission goes on, while one of about 111 frames ends it.
// Advance gets no time of its own, so the lag alone causes the change, and the lag is used up
// afterwards.
TEST_F(sysSystemMdlTest, ALagLongerThanALifeStopsAOneShotEmitting)
{
    sysSystemMdl system;
    system.m_useRate = 1;
    system.m_birthRate = 3;
    system.m_life = 10;
    system.m_emitStop = 100;
    system.m_displayUntil = 1000;
    system.m_oneShot = 1;
    system.Init(kxString(""));
    system.Start(0);
    system.SetLag(50 * sysFRAME_MS);
    system.Advance(0.0f, Identity());
    EXPECT_TRUE(system.IsEmitting()) << "within the longest life: caught up";
    system.Start(0);
    system.SetLag((100 + 10) * sysFRAME_MS * 1.01f);
    system.Advance(0.0f, Identity());
    EXPECT_FALSE(system.IsEmitting());
    EXPECT_EQ(system.GetLag(), 0.0f);
}

TEST_F(sysSystemMdlTest, ALagKillsParticlesThatWouldOtherwiseLive)
{
    sysSystemMdl system;
    system.m_birthTotal = 5;
    system.m_emitStart = 0;
    system.m_emitStop = 1;
    system.m_life = 1000;
    system.m_displayUntil = 100000;
    system.Init(kxString(""));
    system.Advance(sysFRAME_MS, Identity()); // the window: five owed
    system.Advance(sysFRAME_MS, Identity()); // born
    uint32_t alive = 0;
    for (const sysParticle& p : system.GetParticles())
        alive += !p.IsDead();
    // Without a living particle here, the check that all are dead after the lag would pass without
    // proving anything.
    ASSERT_GT(alive, 0u);
    // In frames this is about 6e28, far more than a 32-bit counter holds, so the catch-up can
    // neither step through it nor convert it to an integer unchecked.
    system.SetLag(1.0e30f);
    system.Advance(0.0f, Identity());
    for (const sysParticle& p : system.GetParticles())
        EXPECT_TRUE(p.IsDead()) << "past the window: nothing is born again";
}

TEST_F(sysSystemMdlTest, TheShadowPassLatchesNeitherFlagsNorCamera)
{
    sysSystemMdl system;
    system.m_mirrorFlag = 1;
    system.SetLift(1);
    system.Init(kxString(""));
    system.Advance(0.0f, Identity());
    const uint32_t shadow = 8, alpha = 2;
    // The shadow pass has to come first. Once another pass has latched the flags they stay set,
    // and the check that pass 8 leaves them alone would say nothing.
    system.Render(&shadow);
    EXPECT_EQ(system.GetRenderFlags()[2], 0) << "not latched in pass 8";
    system.Render(&alpha);
    EXPECT_EQ(system.GetRenderFlags()[0], 1);
    EXPECT_EQ(system.GetRenderFlags()[1], 1);
    EXPECT_EQ(system.GetRenderFlags()[2], 1);
}

// The callback runs even when nothing is alive. Each update covers 1.2 frames: the first calls
// back on an empty system and then bears one particle, and the second kills that one before
// bearing another. Two calls and one survivor therefore fix the order of callback before births.
TEST_F(sysSystemMdlTest, ACallbackRunsOnceAnUpdateAndMayKill)
{
    struct Killer : sysSystemMdlCB
    {
        // The killer is declared before the system that holds its address, so it is destroyed
        // after it.
        int calls = 0;
        void OnUpdate(sysSystemMdl& system) override
        {
            ++calls;
            for (sysParticle& p : system.GetParticles())
                p.Kill();
        }
    } killer;
    sysSystemMdl system;
    MakeRateSystem(system, 100);
    system.SetCallback(&killer);
    system.Update(20.0f);
    system.Update(20.0f);
    EXPECT_EQ(killer.calls, 2);
    uint32_t alive = 0;
    for (const sysParticle& p : system.GetParticles())
        alive += !p.IsDead();
    EXPECT_EQ(alive, 1u) << "the second frame's birth came after the callback";
}

TEST_F(sysSystemMdlTest, PlanesStopParticlesThatReachThem)
{
    sysSystemMdl system;
    MakeRateSystem(system, 100);
    system.m_size = 2.0f;
    // The normal points up z and the surface lies at z = -5, so the origin, where particles are
    // born, is in front.
    system.GetPlanes().push_back(mmPlane(mmPnt3<float>(0, 0, 1), -5.0f));
    sysForceMdl gravity;
    gravity.m_strength = 1.0f;
    system.GetForces().push_back(&gravity);
    for (int i = 0; i < 30; ++i)
        system.Update(sysFRAME_MS * 1.01f);
    const sysParticle& first = system.GetParticles()[0];
    EXPECT_GE(first.position.z, -5.0f) << "held above the plane";
    // Verlet motion keeps velocity as the difference between the two positions, so equal values
    // mean that the fall along z has ended.
    EXPECT_EQ(first.position.z, first.previous.z) << "stopped";

    // The switch belongs to the shared controller and would carry over into later tests, so it is
    // turned back on at the end. The check between uses EXPECT, which does not return early and
    // skip that.
    sysRenderCtrl::s_Get().SetCollision(0);
    sysSystemMdl free;
    MakeRateSystem(free, 100);
    free.GetPlanes().push_back(mmPlane(mmPnt3<float>(0, 0, 1), -5.0f));
    free.GetForces().push_back(&gravity);
    for (int i = 0; i < 30; ++i)
        free.Update(sysFRAME_MS * 1.01f);
    EXPECT_LT(free.GetParticles()[0].position.z, -5.0f) << "the game's switch turns collisions off";
    sysRenderCtrl::s_Get().SetCollision(1);
}

// Bytes of one stream block.
template <class T>
uint32_t BlockSize(T& system)
{
    // Writing into a new stream makes its size the size of the block alone. The template keeps the
    // caller's own type, so a spray or cloud is measured with its added block.
    kxStreamBin stream;
    stream.SetDirection(kxSTREAM_WRITE);
    EXPECT_TRUE(system.Serialize(stream));
    return stream.GetSize();
}

TEST_F(sysSystemMdlTest, SprayAndCloudAddTheirBlocksAfterTheBase)
{
    sysSystemMdl base;
    sysSprayMdl spray;
    sysCloudMdl cloud;
    const uint32_t baseSize = BlockSize(base);
    // Each derived block is a 4-byte version and its own fields, 16 bytes for the spray and 12 for
    // the cloud.
    EXPECT_EQ(BlockSize(spray), baseSize + 4 + 16);
    EXPECT_EQ(BlockSize(cloud), baseSize + 4 + 12);

    spray.m_name = "Fire";
    spray.m_nameList.push_back(kxString("Gravity01"));
    spray.m_birthTotal = 77;
    spray.m_direction = mmPnt3<float>(1, 2, 3);
    spray.m_shape = 2;
    spray.m_fireBlend = 1;
    spray.m_offPlaneSpread = 0.25f;
    kxStreamBin stream;
    stream.SetDirection(kxSTREAM_WRITE);
    ASSERT_TRUE(spray.Serialize(stream));
    const uint8_t* bytes = stream.GetBuffer();
    uint32_t version = 0, sprayVersion = 0;
    std::memcpy(&version, bytes, 4);
    EXPECT_EQ(version, 104u);
    // The spray block is the last 20 bytes, so it is found from the end; its offset from the start
    // moves with the lengths of the name and the name list. Copying the bytes also avoids a read
    // at an unaligned address.
    std::memcpy(&sprayVersion, bytes + stream.GetSize() - 20, 4);
    EXPECT_EQ(sprayVersion, 101u);

    stream.Seek(0, 0);
    stream.SetDirection(kxSTREAM_READ);
    sysSprayMdl read;
    ASSERT_TRUE(read.Serialize(stream));
    EXPECT_STREQ(read.m_name.GetText(), "Fire");
    ASSERT_EQ(read.m_nameList.size(), 1u);
    EXPECT_STREQ(read.m_nameList[0].GetText(), "Gravity01");
    EXPECT_EQ(read.m_birthTotal, 77u);
    EXPECT_EQ(read.m_direction.z, 3.0f);
    EXPECT_EQ(read.m_shape, 2);
    EXPECT_EQ(read.m_fireBlend, 1);
    EXPECT_EQ(read.m_offPlaneSpread, 0.25f);
}

// A stream without the full 4-byte version fails, so the cuts at 0 and 3 return false. From there
// on a missing tail is accepted and the unread fields keep their defaults, which lets a shorter
// block load. The last cut removes just 8 bytes and still loses the one-shot flag.
TEST_F(sysSystemMdlTest, AShortStreamLeavesTheRestAtDefaults)
{
    sysSystemMdl written;
    written.m_birthTotal = 9;
    written.m_life = 40;
    written.m_oneShot = 1;
    kxStreamBin stream;
    stream.SetDirection(kxSTREAM_WRITE);
    ASSERT_TRUE(written.Serialize(stream));
    for (uint32_t cut : {0u, 3u, 20u, 60u, stream.GetSize() - 8})
    {
        SCOPED_TRACE(cut);
        kxStreamBin part;
        part.CopyFrom(stream.GetBuffer(), cut, 0);
        sysSystemMdl read;
        kxErrorCapture capture({kxERR_STREAM});
        EXPECT_EQ(read.Serialize(part), cut >= 4);
        EXPECT_EQ(read.m_oneShot, 0) << "the flag lies near the end";
        if (cut < 20)
        {
            EXPECT_EQ(read.m_birthTotal, 0u);
        }
    }
}

TEST_F(sysSystemMdlTest, AHugeNameListIsRefusedBeforeAllocating)
{
    sysSystemMdl written;
    kxStreamBin stream;
    stream.SetDirection(kxSTREAM_WRITE);
    ASSERT_TRUE(written.Serialize(stream));
    // The name-list count follows the 13 fixed fields after the name.
    const uint32_t countAt = 4 + 5 + 1 + 4 + 4 + 4 + 4 + 1 + 12 + 4 * 5 + 4 * 8;
    uint32_t huge = 0x7FFFFFFF;
    std::memcpy(stream.GetBuffer() + countAt, &huge, 4);
    stream.Seek(0, 0);
    stream.SetDirection(kxSTREAM_READ);
    sysSystemMdl read;
    kxErrorCapture capture({kxERR_STREAM});
    // An impossible count of about two thousand million names drops the list but does not fail the
    // read.
    EXPECT_TRUE(read.Serialize(stream));
    EXPECT_TRUE(read.m_nameList.empty());
}

// The bounds come from following particles through their lives: heights from 0 to 30 give a centre
// at 15 and a radius of 15, with some room for whole-frame steps. That run uses the system's own
// particles, so they must all be dead again before real emission begins.
TEST_F(sysSystemMdlTest, BoundsHoldEveryPathAndLeaveTheParticlesDead)
{
    sysSprayMdl spray;
    spray.m_useRate = 1;
    spray.m_birthRate = 2;
    spray.m_life = 30;
    spray.m_speed = 1.0f;
    spray.Init(kxString(""));
    spray.ComputeBounds();
    const mmSphere& bounds = spray.GetBounds();
    // Straight up along z at 1 a frame for 30 frames.
    EXPECT_NEAR(bounds.centre.z, 15.0f, 1.5f);
    EXPECT_NEAR(bounds.radius, 15.0f, 1.5f);
    for (const sysParticle& p : spray.GetParticles())
        EXPECT_TRUE(p.IsDead());
}

// Extents are full sizes, so the box reaches 2, 3 and 4 from its centre. Shapes 1 and 2 take their
// radius from half the y extent, 3, and not from x, which would give 2. The limit for shape 1 is
// loose: 3 times the root of 3, about 5.2, is the corner distance of a cube reaching 3 each way.
TEST_F(sysSystemMdlTest, CloudBirthsStayInsideTheirVolume)
{
    for (int32_t shape : {0, 1, 2})
    {
        SCOPED_TRACE(shape);
        sysCloudMdl cloud;
        cloud.m_shape = shape;
        cloud.SetExtent(mmPnt3<float>(4.0f, 6.0f, 8.0f));
        for (int i = 0; i < 200; ++i)
        {
            const mmPnt3<float> p = cloud.RandomBirthPoint();
            if (shape == 0)
            {
                EXPECT_LE(std::fabs(p.x), 2.0f);
                EXPECT_LE(std::fabs(p.y), 3.0f);
                EXPECT_LE(std::fabs(p.z), 4.0f);
            }
            else if (shape == 1)
                EXPECT_LE(p.Length(), 3.0f * std::sqrt(3.0f));
            else
            {
                // The small margin allows for rounding when a point lies on the rim.
                EXPECT_LE(std::hypot(p.x, p.y), 3.0f + 1e-4f);
                EXPECT_LE(std::fabs(p.z), 4.0f);
            }
        }
    }
}

TEST_F(sysSystemMdlTest, ACloudBirthBehindAPlaneIsPushedInFront)
{
    sysCloudMdl cloud;
    cloud.m_useRate = 1;
    cloud.m_birthRate = 1;
    cloud.m_life = 10;
    cloud.m_emitStop = 100;
    cloud.m_displayUntil = 200;
    cloud.SetExtent(mmPnt3<float>(10.0f, 10.0f, 10.0f));
    cloud.Init(kxString(""));
    // The cloud reaches only 5 from the origin and the surface is at z = 100. The birth is moved
    // to 101, one unit in front, and not just onto the plane.
    cloud.GetPlanes().push_back(mmPlane(mmPnt3<float>(0, 0, 1), 100.0f)); // everything is behind it
    cloud.Update(20.0f);
    EXPECT_FLOAT_EQ(cloud.GetParticles()[0].position.z, 101.0f);
}

TEST_F(sysSystemMdlTest, FixedPositionsGiveEachSlotItsOwnPoint)
{
    sysCloudMdl cloud;
    cloud.m_useRate = 1;
    cloud.m_birthRate = 1;
    cloud.m_life = 4;
    cloud.Init(kxString(""));
    // This follows Init because one point is needed for each slot: a rate of 1 and a life of 4
    // give 4. The window set below does not alter that number, since the size in rate mode comes
    // from rate and life alone.
    cloud.SetFixedPositions(true);
    ASSERT_EQ(cloud.m_fixedPoints.size(), cloud.GetParticleCount());
    cloud.m_emitStop = 100;
    cloud.m_displayUntil = 200;
    cloud.Update(20.0f);
    const mmPnt3<float>& point = cloud.m_fixedPoints[0];
    EXPECT_EQ(cloud.GetParticles()[0].position.x, point.x);
    EXPECT_EQ(cloud.GetParticles()[0].position.y, point.y);
}

// A name may have at most one folder before it, so Fx/Spark is drawn and a/b/Spark is not. Parent
// steps, a leading slash or backslash and a drive letter are refused as well. A refused name
// leaves the system without a renderer and gives one report. Reports are counted only for refused
// names, as an accepted one may report its absent material.
TEST_F(sysSystemMdlTest, ShaderNamesArePlainFileNames)
{
    struct Case
    {
        const char* name;
        bool drawn;
    } cases[] = {
        {"Spark", true},      {"Fx/Spark", true},   {"../Spark", false}, {"Fx/../../Spark", false},
        {"/tmp/Spark", false}, {"\\Spark", false},  {"a/b/Spark", false}, {"C:Spark", false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        kxErrorCapture capture({kxERR_STREAM});
        sysSystemMdl system;
        system.m_name = c.name;
        system.Init(kxString("Work"));
        EXPECT_EQ(system.GetFacingRender() != nullptr, c.drawn);
        if (!c.drawn)
        {
            EXPECT_EQ(capture.Texts(kxERR_STREAM).size(), 1u);
        }
        // The controller outlives the system of each round, so it is emptied before the next name
        // is tried.
        sysRenderCtrl::s_Get().Clear();
    }
}
} // namespace
