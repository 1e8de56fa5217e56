// Writes the seed corpus of the particle-file fuzz target from the writers themselves (the first
// byte of each seed picks the kind of file):
//   BRIGADE_SEED_DIR=<tests/fuzz/corpus> test_sysParticle --gtest_also_run_disabled_tests
//     --gtest_filter='*WriteFuzzSeeds*'   (one command line)
#include "KXLIB/Core/kxStreamBin.h"
#include "KXLIB/Graph3D/Particle/sysCloudMdl.h"
#include "KXLIB/Graph3D/Particle/sysFRShader.h"
#include "KXLIB/Graph3D/Particle/sysSprayMdl.h"
#include "KXLIB/Graph3D/Particle/sysWindMdl.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>

namespace
{
// Runs the given writer into an in-memory stream, then saves the kind byte followed by the
// stream's bytes, so the payload starts at offset 1. The stream is set to writing first because
// Serialize both reads and writes. The callback returns void, as the ASSERT macros need. A failed
// assertion leaves only the function or lambda it stands in, so the test goes on to its next seed.
void Seed(const char* name, uint8_t kind, const std::function<void(kxStreamBin&)>& write)
{
    const char* root = std::getenv("BRIGADE_SEED_DIR");
    ASSERT_NE(root, nullptr);
    const std::filesystem::path folder = std::filesystem::path(root) / "particle";
    std::filesystem::create_directories(folder);
    kxStreamBin stream;
    stream.SetDirection(kxSTREAM_WRITE);
    write(stream);
    // Binary mode keeps bytes of value 10 from being expanded on Windows. Opening also truncates,
    // so a second run replaces a seed of the same name.
    std::ofstream out(folder / name, std::ios::binary);
    out.put(char(kind));
    out.write(reinterpret_cast<const char*>(stream.GetBuffer()), std::streamsize(stream.GetSize()));
}

// Fills the base settings shared by the spray and cloud seeds with non-zero values, including one
// name-list entry, so that the list is written with an element and not just a count. Callers may
// override fields afterwards.
void Common(sysSystemMdl& s)
{
    s.m_name = "Spark";
    s.m_nameList.push_back(kxString("Gravity01"));
    s.m_useRate = 1;
    s.m_birthRate = 3;
    s.m_life = 20;
    s.m_lifeVariation = 5;
    s.m_emitStop = 30;
    s.m_displayUntil = 40;
    s.m_size = 2.0f;
    s.m_sizeVariation = 0.5f;
    s.m_spinTime = 30.0f;
    s.m_growFor = 4.0f;
    s.m_fadeFor = 6.0f;
    s.m_mirrorFlag = 1;
}

TEST(sysFuzzSeeds, DISABLED_WriteFuzzSeeds)
{
    Seed("spray", 0, [](kxStreamBin& s) {
        sysSprayMdl spray;
        Common(spray);
        spray.m_speed = 3.0f;
        spray.m_offAxisSpread = 0.3f;
        ASSERT_TRUE(spray.Serialize(s));
    });
    Seed("spray_fire_total", 0, [](kxStreamBin& s) {
        sysSprayMdl spray;
        Common(spray);
        // Switches from the rate of 3 set by Common to a total of 50, which covers the other way
        // of counting births.
        spray.m_useRate = 0;
        spray.m_birthTotal = 50;
        spray.m_emitStart = 5;
        spray.m_fireBlend = 1;
        spray.m_oneShot = 1;
        ASSERT_TRUE(spray.Serialize(s));
    });
    for (int32_t shape = 0; shape < 3; ++shape)
    {
        const std::string name = "cloud_shape" + std::to_string(shape);
        Seed(name.c_str(), 1, [shape](kxStreamBin& s) {
            sysCloudMdl cloud;
            Common(cloud);
            cloud.m_shape = shape;
            // Only shape 2 turns the direction on, so the three cloud seeds cover both states of
            // the flag.
            cloud.m_useDirection = shape == 2;
            cloud.m_direction = mmPnt3<float>(0, 0, 1);
            cloud.m_speed = 0.5f;
            cloud.m_extent = mmPnt3<float>(10, 20, 30);
            ASSERT_TRUE(cloud.Serialize(s));
        });
    }
    Seed("gravity", 2, [](kxStreamBin& s) {
        sysForceMdl gravity;
        gravity.m_strength = 0.2f;
        ASSERT_TRUE(gravity.Serialize(s));
    });
    Seed("wind", 3, [](kxStreamBin& s) {
        sysWindMdl wind;
        wind.m_strength = 0.1f;
        wind.m_turbulence = 0.5f;
        ASSERT_TRUE(wind.Serialize(s));
    });
    Seed("grad", 4, [](kxStreamBin& s) {
        sysGradient gradient;
        ASSERT_TRUE(gradient.Serialize(s));
    });
    Seed("uv", 5, [](kxStreamBin& s) {
        // Each frame holds six floats, 24 bytes, so the three of them take 72 bytes of the seed.
        kxVector<sysFRShader::Frame> frames(3, sysFRShader::Frame{{0, 0, 0.5f, 0, 0, 0.5f}});
        ASSERT_TRUE(sysFRShader::s_SerializeFrames(s, frames));
    });
}
} // namespace
