// Gravity, wind and its noise, and the collision-plane collector.
#include "KXLIB/Core/kxStreamBin.h"
#include "KXLIB/Graph3D/Particle/sysPlaneCollector.h"
#include "KXLIB/Graph3D/Particle/sysRenderCtrl.h"
#include "KXLIB/Graph3D/Particle/sysSystemMdl.h"
#include "KXLIB/Graph3D/Particle/sysWindMdl.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

namespace
{
// Gives the bit pattern of a float for exact comparison. Comparing floats directly would fail for
// two equal NaNs and would let -0 pass as 0. The copy through memcpy avoids reading the float
// through a pointer of another type.
uint32_t Bits(float f)
{
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}

// Axis 0 is x and 1 is y; any other value gives z.
float At(const mmPnt3<float>& p, int axis) { return axis == 0 ? p.x : (axis == 1 ? p.y : p.z); }

TEST(sysForceMdl, WindWithoutTurbulenceIsGravity)
{
    sysSystemMdl::s_Random().Seed(7);
    sysForceMdl gravity;
    sysWindMdl wind;
    gravity.m_strength = wind.m_strength = 0.7f;
    gravity.m_direction = wind.m_direction = mmPnt3<float>(0.6f, 0.0f, -0.8f);
    wind.m_turbulence = 0.0f;
    // A time other than zero shows that time has no say while the turbulence is zero.
    wind.m_time = 1234.0f;
    for (const mmPnt3<float>& start : {mmPnt3<float>(0, 0, 0), mmPnt3<float>(15.5f, -3.25f, 100.0f)})
    {
        mmPnt3<float> a = start, b = start, prevA, prevB;
        // Apply moves the position it is given in place, so each force gets its own copy of the
        // start.
        gravity.Apply(a, prevA);
        wind.Apply(b, prevB);
        EXPECT_EQ(a.x, b.x);
        EXPECT_EQ(a.y, b.y);
        EXPECT_EQ(a.z, b.z);
    }
}

TEST(sysForceMdl, TurbulenceAddsNoiseThatFollowsTime)
{
    sysSystemMdl::s_Random().Seed(7);
    sysWindMdl wind;
    // Without strength the constant push is zero, and whatever moves the particle comes from the
    // noise.
    wind.m_strength = 0.0f;
    wind.m_turbulence = 1.0f;
    mmPnt3<float> a(13.3f, 7.1f, 2.9f), b = a, prev;
    wind.Apply(a, prev);
    EXPECT_GT((a - b).Length(), 0.0f);
    wind.m_time += 5000.0f;
    // Starts again from the original position b, so the difference between c and a comes from the
    // time alone.
    mmPnt3<float> c = b;
    wind.Apply(c, prev);
    EXPECT_GT((c - a).Length(), 0.0f) << "the field changes with time";
}

// Gradient noise is zero wherever all three coordinates are whole numbers, as in the first check,
// where they are i, 2i and -i. Between those points it has to be finite, not zero everywhere, and
// below 1.5 in size.
TEST(sysForceMdl, NoiseIsZeroOnTheLatticeAndBoundedBetween)
{
    sysSystemMdl::s_Random().Seed(99);
    sysWindMdl::s_BuildTables();
    float largest = 0.0f;
    for (int i = -20; i <= 20; ++i)
    {
        EXPECT_NEAR(sysWindMdl::s_Noise3(float(i), float(2 * i), float(-i)), 0.0f, 1e-3f);
        for (float f : {0.25f, 0.5f, 0.75f})
        {
            const float n = sysWindMdl::s_Noise3(i + f, i * 0.5f + f, f - i);
            EXPECT_TRUE(std::isfinite(n));
            largest = std::max(largest, std::fabs(n));
        }
    }
    EXPECT_GT(largest, 0.0f);
    EXPECT_LT(largest, 1.5f);
    // Values like these do not fit an integer, and C++ leaves such a conversion undefined, so the
    // lookup has to deal with them before it picks a cell. The result must still be a finite
    // number.
    EXPECT_TRUE(std::isfinite(sysWindMdl::s_Noise3(1e30f, -INFINITY, NAN))) << "a position off the world";
}

// The tables are shared by all winds and filled from the particle generator, so the noise depends
// on the state of that generator when s_BuildTables runs. A test that needs repeatable noise has
// to seed first and build afterwards.
TEST(sysForceMdl, TheNoiseTablesComeFromTheParticleGenerator)
{
    sysSystemMdl::s_Random().Seed(5);
    sysWindMdl::s_BuildTables();
    const float first = sysWindMdl::s_Noise3(3.3f, 4.4f, 5.5f);
    sysSystemMdl::s_Random().Seed(5);
    sysWindMdl::s_BuildTables();
    EXPECT_EQ(sysWindMdl::s_Noise3(3.3f, 4.4f, 5.5f), first) << "same seed, same tables";
    sysSystemMdl::s_Random().Seed(6);
    sysWindMdl::s_BuildTables();
    EXPECT_NE(sysWindMdl::s_Noise3(3.3f, 4.4f, 5.5f), first);
}

// The wind's displacement is the gravity part plus the turbulence times the three lookups of the
// gradient noise, to the bit, whether particles are moved one at a time or as a list; positions off
// the world (huge, infinite, not a number) included.
TEST(sysForceMdl, WindMovesEachParticleByItsNoiseLookupsToTheBit)
{
    sysSystemMdl::s_Random().Seed(11);
    sysWindMdl wind;
    wind.m_strength = 0.3f;
    wind.m_direction = mmPnt3<float>(0.6f, 0.0f, -0.8f);
    wind.m_turbulence = 0.7f;
    wind.m_scale = 0.37f;
    wind.m_origin = mmPnt3<float>(12.5f, -3.0f, 40.0f);
    // A generator of its own with a fixed seed places the particles, so choosing positions takes
    // no numbers from the particle generator.
    std::mt19937 random(4);
    std::uniform_real_distribution<float> place(-3000.0f, 3000.0f);
    std::vector<sysParticle> particles(500);
    for (sysParticle& p : particles)
        p.position = mmPnt3<float>(place(random), place(random), place(random));
    particles[0].position = mmPnt3<float>(1e30f, -INFINITY, NAN);
    particles[1].position = mmPnt3<float>(-1e9f, 2.5e9f, 0.0f);
    particles[2].position = wind.m_origin; // on the lattice
    // In the last cell of the tables along every axis (the next cell is the first).
    const float lastCell = 239.5f / wind.m_scale;
    // Dividing by the scale cancels the multiplication done in the lookup: the offset comes out as
    // about 239.5, the middle of cell 239, whose far corner wraps round to cell 0.
    particles[3].position = wind.m_origin + mmPnt3<float>(lastCell, lastCell, lastCell);
    for (float time : {0.0f, 16.666666f, 98765.4f, 33720.0f})
    {
        SCOPED_TRACE(time);
        wind.m_time = time;
        // The order and grouping of these products decide how the result is rounded. They have to
        // match the wind's own calculation, or the comparison by bits fails.
        const float t = time * 160.0f * (wind.m_frequency * 0.001f) * wind.m_scale;
        // Works on a copy, so that each time value starts from the same positions.
        std::vector<sysParticle> many = particles;
        std::vector<uint32_t> all(many.size());
        for (uint32_t i = 0; i < all.size(); ++i)
            all[i] = i;
        // The list holds the indices of the particles to move; here it names all of them, in
        // order.
        wind.ApplyMany(many.data(), all.data(), uint32_t(all.size()));
        for (size_t i = 0; i < particles.size(); ++i)
        {
            const mmPnt3<float> start = particles[i].position;
            const mmPnt3<float> q = start - wind.m_origin;
            const float x = q.x * wind.m_scale, y = q.y * wind.m_scale, z = q.z * wind.m_scale;
            // Time takes the place of one coordinate in each lookup: the push along x comes from
            // (t, y, z), along y from (x, t, z) and along z from (x, y, t). The push along an axis
            // therefore does not depend on the particle's place on that axis.
            const mmPnt3<float> noise(sysWindMdl::s_Noise3(t, y, z), sysWindMdl::s_Noise3(x, t, z),
                                      sysWindMdl::s_Noise3(x, y, t));
            // The displacement is summed first and then added to the start. Adding the parts one
            // by one could round differently, because float addition is not associative.
            const mmPnt3<float> expected = start + (wind.m_direction * wind.m_strength + noise * wind.m_turbulence);
            mmPnt3<float> one = start, previous;
            wind.Apply(one, previous);
            for (int k = 0; k < 3; ++k)
            {
                EXPECT_EQ(Bits(At(one, k)), Bits(At(expected, k))) << "particle " << i << " axis " << k;
                EXPECT_EQ(Bits(At(many[i].position, k)), Bits(At(expected, k))) << "particle " << i << " axis " << k;
            }
        }
    }
}

// Update adds the elapsed time to the first force in the list only: 50 + 25 = 75 for the gravity,
// while the wind behind it stays at 0. The order of the list thus decides whether the turbulence
// of a wind changes over time.
TEST(sysForceMdl, OnlyTheFirstForceOfASystemAdvancesItsTime)
{
    sysSystemMdl system;
    system.Init(kxString(""));
    sysForceMdl gravity;
    sysWindMdl wind;
    system.GetForces().push_back(&gravity);
    system.GetForces().push_back(&wind);
    system.Update(50.0f);
    system.Update(25.0f);
    EXPECT_EQ(gravity.m_time, 75.0f);
    EXPECT_EQ(wind.m_time, 0.0f);
}

TEST(sysForceMdl, FilesCarryStrengthAndWindSettings)
{
    sysWindMdl wind;
    wind.m_strength = 3.0f;
    wind.m_spare = 4.0f;
    wind.m_turbulence = 0.5f;
    wind.m_frequency = 0.25f;
    wind.m_scale = 2.0f;
    kxStreamBin stream;
    stream.SetDirection(kxSTREAM_WRITE);
    ASSERT_TRUE(wind.Serialize(stream));
    // The first 12 bytes are the part shared with the plain force, and the wind's own settings
    // take the 24 after them.
    EXPECT_EQ(stream.GetSize(), 12u + 24u);
    stream.Seek(0, 0);
    stream.SetDirection(kxSTREAM_READ);
    sysWindMdl read;
    ASSERT_TRUE(read.Serialize(stream));
    EXPECT_EQ(read.m_strength, 3.0f);
    EXPECT_EQ(read.m_spare, 4.0f);
    EXPECT_EQ(read.m_turbulence, 0.5f);
    EXPECT_EQ(read.m_frequency, 0.25f);
    EXPECT_EQ(read.m_scale, 2.0f);

    stream.Seek(0, 0);
    sysForceMdl gravity;
    // Because the shared part comes first, a plain force can read the start of a wind's data and
    // get its strength.
    ASSERT_TRUE(gravity.Serialize(stream));
    EXPECT_EQ(gravity.m_strength, 3.0f);
    kxStreamBin shortStream;
    // Six bytes are only half of the shared part. The read must fail and leave the strength at its
    // default of 1.
    shortStream.CopyFrom(stream.GetBuffer(), 6, 0);
    sysForceMdl cut;
    EXPECT_FALSE(cut.Serialize(shortStream));
    EXPECT_EQ(cut.m_strength, 1.0f);
}

// Two planes are one candidate when the dot product of their normals is above 0.99 and their
// distances differ by less than 1. The normal (1, 0.1, 0) gives 1 / sqrt(1.01) = 0.995 and merges,
// while (1, 0.2, 0) gives 1 / sqrt(1.04) = 0.981 and does not. A distance of 10.9 merges with 10;
// 11 is exactly 1 away and stays separate.
TEST(sysPlaneCollector, NearlyEqualPlanesCountAsOne)
{
    struct Case
    {
        const char* name;
        mmPlane second;
        size_t candidates;
    } cases[] = {
        {"same plane", mmPlane(mmPnt3<float>(1, 0, 0), 10.0f), 1},
        {"distance within 1", mmPlane(mmPnt3<float>(1, 0, 0), 10.9f), 1},
        {"distance 1 away", mmPlane(mmPnt3<float>(1, 0, 0), 11.0f), 2},
        {"normal within 0.99", mmPlane(mmNormalize(mmPnt3<float>(1, 0.1f, 0)), 10.0f), 1},
        {"normal beyond 0.99", mmPlane(mmNormalize(mmPnt3<float>(1, 0.2f, 0)), 10.0f), 2},
        {"facing away", mmPlane(mmPnt3<float>(-1, 0, 0), -10.0f), 2},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        sysPlaneCollector collector;
        collector.AddPlane(mmPlane(mmPnt3<float>(1, 0, 0), 10.0f));
        collector.AddPlane(c.second);
        ASSERT_EQ(collector.GetCandidates().size(), c.candidates);
        if (c.candidates == 1)
        {
            // The second plane is counted as a hit on the first one.
            EXPECT_EQ(collector.GetCandidates()[0].hits, 2u);
        }
    }
}

// Finish takes the candidates by falling number of hits and stops at the first with no more than a
// quarter of the hits of the one kept before it. Here 12 is kept, 4 is kept because it is more
// than 3, and 1 is refused because it is not more than 1.
TEST(sysPlaneCollector, FinishKeepsTheMostHitWhileTheyExceedAQuarterOfTheLast)
{
    sysPlaneCollector collector;
    collector.SetOrigin(mmPnt3<float>(0, 0, 0), mmSphere(mmPnt3<float>(0, 0, 0), 50.0f));
    auto add = [&](const mmPlane& plane, int hits) {
        for (int i = 0; i < hits; ++i)
            collector.AddPlane(plane);
    };
    add(mmPlane(mmPnt3<float>(1, 0, 0), 5.0f), 1); // 1 = 4 / 4: not kept
    add(mmPlane(mmPnt3<float>(0, 1, 0), 5.0f), 12);
    add(mmPlane(mmPnt3<float>(0, 0, 1), -3.0f), 40);  // the floor: dropped
    add(mmPlane(mmPnt3<float>(0, -1, 0), 5.0f), 4);   // 4 > 12 / 4: kept
    // With 30 hits this plane would head the first result; its distance of 100 against the radius
    // of 50 keeps it out.
    add(mmPlane(mmPnt3<float>(-1, 0, 0), 100.0f), 30); // beyond the search radius

    kxVector<mmPlane> out;
    collector.Finish(out, 10, true);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].normal.y, 1.0f);
    EXPECT_EQ(out[1].normal.y, -1.0f);

    kxVector<mmPlane> withFloor;
    // Finish leaves the candidates in place, so it can be called again with other settings. With
    // the floor allowed, its 40 hits put it first.
    collector.Finish(withFloor, 1, false);
    ASSERT_EQ(withFloor.size(), 1u) << "at most the maximum";
    EXPECT_EQ(withFloor[0].normal.z, 1.0f);

    kxVector<mmPlane> none;
    collector.Finish(none, 0, false);
    EXPECT_TRUE(none.empty());
}

TEST(sysPlaneCollector, RaysFindTheWallAboveButNotWhatIsWithinOne)
{
    // Two triangles of one large ceiling at z = 20 over the emitter, and a small one at z = 0.5.
    const mmPnt3<float> positions[] = {{-1000, -1000, 20}, {1000, -1000, 20}, {1000, 1000, 20}, {-1000, 1000, 20},
                                       {-0.2f, -0.2f, 0.5f}, {0.2f, -0.2f, 0.5f}, {0.0f, 0.2f, 0.5f}};
    const uint16_t ceiling[] = {0, 1, 2, 0, 2, 3};
    const uint16_t close[] = {4, 5, 6};
    const uint16_t broken[] = {0, 1, 200};
    mmMatrix44 world;
    // The triangles are in local space while emitter and search sphere are in world space. Moving
    // the mesh by 100 along x brings the small triangle right over the emitter.
    world.SetTranslationMatrix(mmPnt3<float>(100, 0, 0));
    const mmPnt3<float> emitter(100, 0, 0);
    const mmSphere search(emitter, 50.0f);
    sysSystemMdl::s_Random().Seed(3);

    sysPlaneCollector collector;
    collector.CastRays(emitter, search, positions, 7, ceiling, 6, world, 100);
    // Both triangles of the ceiling lie in the plane z = 20, so the hits on either of them add up
    // in one candidate.
    ASSERT_EQ(collector.GetCandidates().size(), 1u);
    EXPECT_GT(collector.GetCandidates()[0].hits, 90u);
    // Only the size of the distance is checked, since its sign depends on which way the plane
    // faces.
    EXPECT_NEAR(std::fabs(collector.GetCandidates()[0].plane.distance), 20.0f, 1e-3f);

    sysPlaneCollector near;
    near.CastRays(emitter, search, positions, 7, close, 3, world, 100);
    // The small triangle is 0.5 above the emitter, and hits nearer than 1 are not collected.
    EXPECT_TRUE(near.GetCandidates().empty());

    sysPlaneCollector bad;
    // Index 200 lies far past the seven positions, so the triangle has to be dropped before its
    // corners are read.
    bad.CastRays(emitter, search, positions, 7, broken, 3, world, 10);
    EXPECT_TRUE(bad.GetCandidates().empty()) << "an index past the positions is skipped";
}
} // namespace
