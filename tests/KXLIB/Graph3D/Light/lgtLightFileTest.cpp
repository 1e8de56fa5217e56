/*
 * Checks that lights survive the trip through their binary format, versions 100 to 108, and
 * derives the camera they cast shadows from. The current version is written and read back through
 * one stream, while older layouts are put together with Bytes and given to Serialize by Read. A
 * field that a file does not hold mostly keeps the value the light already had; the multiplier of
 * version 100 is the exception and becomes 1. The remaining tests cover a missing file and a
 * disabled writer of seed files, which reuses the same layouts.
 */
#include "KXLIB/Core/kxStreamBin.h"
#include "KXLIB/Graph3D/Light/lgtBank.h"
#include "KXLIB/Graph3D/LowLevel/mgCamera.h"
#include "tests/KXLIB/Core/kxErrorCapture.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <vector>

namespace
{
// A little-endian byte writer for hand-made light files.
struct Bytes
{
    // Grows only at the end, and the methods return the object, so a chain of calls spells out the
    // file in field order.
    std::vector<uint8_t> data;
    template <class T>
    Bytes& Put(T value)
    {
        // Copies the value's own memory, so the output is little-endian only on a little-endian
        // machine. The argument's type fixes the width: uint8_t(1) adds one byte, 1.5f adds four.
        const auto* p = reinterpret_cast<const uint8_t*>(&value);
        data.insert(data.end(), p, p + sizeof(T));
        return *this;
    }
    Bytes& Text(const char* text)
    {
        // The length includes the closing zero, which is stored as well: an empty text takes five
        // bytes, the length 1 and the zero.
        Put(uint32_t(std::strlen(text) + 1));
        data.insert(data.end(), text, text + std::strlen(text) + 1);
        return *this;
    }
    Bytes& Floats(std::initializer_list<float> values)
    {
        for (float v : values)
            Put(v);
        return *this;
    }
};

// The 104-byte device light record of the oldest files: type, diffuse, specular, ambient,
// position, direction, range, falloff, three attenuations, theta, phi.
Bytes OldFile(uint32_t version, int32_t d3dType)
{
    // The record's 104 bytes are 4 for the type, 48 for three colours, 24 for position and
    // direction and 28 for the last seven floats. The version stands before it, the two flag bytes
    // and the name after it.
    Bytes b;
    b.Put(version).Put(d3dType);
    b.Floats({0.5f, 0.25f, 0.125f, 1.0f}).Floats({0.1f, 0.2f, 0.3f, 0.4f}).Floats({0.01f, 0.02f, 0.03f, 0.04f});
    b.Floats({1, 2, 3}).Floats({0, 0, -1}).Floats({250.0f, 2.0f, 1, 0, 0, 20.0f, 40.0f});
    // Version 100 ends with this name. For version 101 the caller still has to append the
    // multiplier.
    b.Put(uint8_t(1)).Put(uint8_t(1)).Text("Target01");
    return b;
}

void Read(lgtLightMdl& light, const Bytes& b)
{
    // An ASSERT that fails here leaves only this function, and the calling test goes on with an
    // unread light.
    kxStreamBin stream;
    ASSERT_TRUE(stream.CopyFrom(b.data.data(), uint32_t(b.data.size()), 0));
    // Success is expected even for the shortened file further down: a light that ends early is not
    // an error.
    EXPECT_TRUE(light.Serialize(stream));
}
} // namespace

TEST(lgtLightFileTest, TheCurrentVersionReadsBackEveryStoredField)
{
    lgtLight written;
    // Where these tests show a default, the value written differs from it, such as parameter B
    // with 1024 against 512. A field missing from the stream would come back as its default and
    // fail.
    written.SetType(lgtLightMdl::PROJECTOR);
    written.m_diffuse = {0.1f, 0.2f, 0.3f, 0.4f};
    written.m_specular = {0.5f, 0.6f, 0.7f, 0.8f};
    written.m_ambient = {0.9f, 0.01f, 0.02f, 0.03f};
    written.SetRange(321.0f);
    written.m_falloff = 3.0f;
    written.m_innerAngle = 12.0f;
    written.m_outerAngle = 34.0f;
    written.m_extraFlag = 1;
    written.m_attenuate = 1;
    written.m_name = "Target01";
    written.SetMultiplier(2.5f);
    written.m_textureName = "Gobo.tga";
    written.SetShadowRoll(0.75f);
    written.SetCastShadow(true);
    written.SetShadowStrength(0.6f);
    written.m_enabled = 0;
    written.SetOrthoShadow(true);
    written.m_parameterA = 7.0f;
    written.m_parameterB = 1024;
    written.m_position = mmPnt3<float>(5, 6, 7); // never stored

    kxStreamBin stream;
    stream.SetDirection(kxSTREAM_WRITE);
    ASSERT_TRUE(written.Serialize(stream));
    uint32_t version = 0;
    std::memcpy(&version, stream.GetBuffer(), 4);
    EXPECT_EQ(version, 108u);
    // Writing left the position at the end, so without the rewind there would be nothing to read.
    stream.Seek(0, 0);
    stream.SetDirection(kxSTREAM_READ);
    lgtLight read;
    // A new light starts out dirty. Clearing the flag first makes the last check prove that
    // reading sets it.
    read.SetDirty(false);
    ASSERT_TRUE(read.Serialize(stream));
    // The reader must take exactly the bytes the writer produced; a leftover means the two
    // disagree about a field.
    EXPECT_EQ(stream.GetRemaining(), 0u);

    EXPECT_EQ(read.GetType(), lgtLightMdl::PROJECTOR);
    EXPECT_EQ(read.m_diffuse.b, 0.3f);
    EXPECT_EQ(read.m_specular.a, 0.8f);
    EXPECT_EQ(read.m_ambient.r, 0.9f);
    EXPECT_EQ(read.GetRange(), 321.0f);
    EXPECT_EQ(read.m_falloff, 3.0f);
    EXPECT_EQ(read.GetInnerAngle(), 12.0f);
    EXPECT_EQ(read.GetOuterAngle(), 34.0f);
    EXPECT_EQ(read.m_extraFlag, 1);
    EXPECT_EQ(read.m_attenuate, 1);
    EXPECT_STREQ(read.GetName().GetText(), "Target01");
    EXPECT_EQ(read.GetMultiplier(), 2.5f);
    EXPECT_STREQ(read.GetTextureName().GetText(), "Gobo.tga");
    EXPECT_EQ(read.GetShadowRoll(), 0.75f);
    EXPECT_TRUE(read.GetCastShadow());
    EXPECT_EQ(read.GetShadowStrength(), 0.6f);
    EXPECT_FALSE(read.IsEnabled());
    EXPECT_TRUE(read.GetOrthoShadow());
    EXPECT_EQ(read.m_parameterA, 7.0f);
    EXPECT_EQ(read.m_parameterB, 1024u);
    // It was 5 in the written light, so 0 shows that the position did not travel.
    EXPECT_EQ(read.m_position.x, 0.0f);
    EXPECT_TRUE(read.IsDirty()); // the device must see what was read
}

TEST(lgtLightFileTest, OldFilesTakeTheDeviceRecordAndDefaultWhatTheyLack)
{
    // The d3dType column holds the device's numbering, which reading translates to the light's own
    // types: 1 is a point, 2 a spot, 3 a directional light.
    const struct
    {
        uint32_t version;
        int32_t d3dType;
        int32_t type;
        float multiplierInFile; // -1: none stored
        float multiplier;
        size_t reports;
    } cases[] = {
        {101, 3, lgtLightMdl::DIRECTIONAL, 3.0f, 3.0f, 0},
        {101, 1, lgtLightMdl::POINT, 0.5f, 0.5f, 0},
        {101, 2, lgtLightMdl::SPOT, 2.0f, 2.0f, 0},
        {100, 2, lgtLightMdl::SPOT, -1.0f, 1.0f, 0},
        {100, 9, lgtLightMdl::POINT, -1.0f, 1.0f, 1}, // unknown type: reported, a point light
    };
    for (const auto& c : cases)
    {
        // Version and type are packed into one number, so a failure in the first row is traced as
        // 10103.
        SCOPED_TRACE(c.version * 100 + c.d3dType);
        Bytes b = OldFile(c.version, c.d3dType);
        // The -1 is a mark for this table only and never reaches the file.
        if (c.multiplierInFile >= 0.0f)
            b.Put(c.multiplierInFile);
        lgtLightMdl light;
        // These two values tell the treatments apart: the 7 must give way to the file's multiplier
        // or to 1, while the 0.5 must survive.
        light.SetMultiplier(7.0f);
        light.SetShadowRoll(0.5f);
        kxErrorCapture capture({kxERR_ASSERT});
        Read(light, b);
        EXPECT_EQ(capture.Texts(kxERR_ASSERT).size(), c.reports);
        EXPECT_EQ(light.GetType(), c.type);
        EXPECT_EQ(light.GetMultiplier(), c.multiplier);
        EXPECT_EQ(light.m_diffuse.g, 0.25f);
        EXPECT_EQ(light.m_specular.a, 0.4f);
        EXPECT_EQ(light.m_ambient.r, 0.01f);
        EXPECT_EQ(light.GetRange(), 250.0f);
        EXPECT_EQ(light.m_falloff, 2.0f);
        EXPECT_EQ(light.GetInnerAngle(), 20.0f);
        EXPECT_EQ(light.GetOuterAngle(), 40.0f);
        EXPECT_STREQ(light.GetName().GetText(), "Target01");
        EXPECT_EQ(light.m_position.x, 0.0f); // the record's position and direction are dropped
        // The record's direction was (0, 0, -1); a target at y -1 is the default aim instead.
        EXPECT_EQ(light.GetTarget().y, -1.0f);
        EXPECT_EQ(light.GetShadowRoll(), 0.5f); // not in these versions: kept
    }
}

TEST(lgtLightFileTest, FieldsNewerThanTheFileKeepTheirValues)
{
    Bytes b;
    // This layout has no position or direction, and the type is the light's own value rather than
    // the device's.
    b.Put(uint32_t(105)).Put(int32_t(lgtLightMdl::SPOT));
    b.Floats({1, 1, 1, 1}).Floats({0, 0, 0, 0}).Floats({0, 0, 0, 0}).Floats({500, 1, 10, 20});
    // After the two flag bytes come the name, the multiplier 1.5, the texture name, the shadow
    // roll 0.25, the cast shadow flag and the shadow strength 0.4.
    b.Put(uint8_t(0)).Put(uint8_t(1)).Text("").Put(1.5f).Text("").Put(0.25f).Put(uint8_t(1)).Put(0.4f);
    b.Put(uint8_t(0)); // enabled: the last field of version 105
    lgtLightMdl light;
    Read(light, b);
    EXPECT_FALSE(light.IsEnabled());
    EXPECT_TRUE(light.GetCastShadow());
    EXPECT_EQ(light.GetShadowStrength(), 0.4f);
    // The orthographic flag and both parameters came with versions 106 to 108, so these are the
    // defaults of a new light.
    EXPECT_FALSE(light.GetOrthoShadow());
    EXPECT_EQ(light.m_parameterA, 0.1f);
    EXPECT_EQ(light.m_parameterB, 512u);

    // A file cut short leaves the rest as it was.
    b.data.resize(b.data.size() - 6);
    // The six bytes removed are enabled (1), shadow strength (4) and cast shadow (1), so the file
    // now ends after the shadow roll. Strength and enabled must therefore keep what this light had
    // before.
    lgtLightMdl cut;
    cut.SetShadowStrength(0.9f);
    Read(cut, b);
    EXPECT_EQ(cut.GetRange(), 500.0f);
    EXPECT_EQ(cut.GetShadowStrength(), 0.9f);
    EXPECT_TRUE(cut.IsEnabled());
}

TEST(lgtLightFileTest, AMissingFileIsReportedAndTheBankKeepsADefaultLight)
{
    const kxString path("/tmp/i34a-no-such-folder/Missing.lgt");
    kxErrorCapture capture({kxERR_ASSERT});
    lgtLight light;
    EXPECT_FALSE(light.Load(path));
    ASSERT_EQ(capture.Texts(kxERR_ASSERT).size(), 1u);
    // The whole text is compared, with the path between angle brackets, so any change to the
    // wording of the report breaks this check.
    EXPECT_EQ(capture.Texts(kxERR_ASSERT)[0],
              "kxBool sgLight::Load(const kxString & _Filename</tmp/i34a-no-such-folder/Missing.lgt>)");

    lgtBank bank;
    // A failed load still yields a light, stored under the key with its default values, so the
    // caller gets a usable object instead of null.
    const std::shared_ptr<lgtLight> stored = bank.Load(path, kxString("MISSING.LGT"));
    ASSERT_NE(bank.Find(kxString("MISSING.LGT")), bank.end());
    EXPECT_EQ(bank[kxString("MISSING.LGT")], stored);
    EXPECT_EQ(stored->GetType(), lgtLightMdl::POINT);
    // About 1.8e19, a distance whose square still fits in a float.
    EXPECT_EQ(stored->GetRange(), std::sqrt(FLT_MAX));
    EXPECT_EQ(stored->GetDirection().y, -1.0f); // a default light aims straight down
}

TEST(lgtLightFileTest, TheShadowCameraLooksFromTheLightOverItsRange)
{
    lgtLightMdl light;
    light.m_position = mmPnt3<float>(0, 0, 1000);
    light.SetTarget(mmPnt3<float>(100, 0, 0));
    light.SetRange(2000.0f);
    light.m_outerAngle = 90.0f;
    light.SetShadowRoll(0.3f);
    mgCamera camera;
    light.GetShadowCamera(camera);
    EXPECT_EQ(camera.position.z, 1000.0f);
    EXPECT_EQ(camera.target.x, 100.0f);
    EXPECT_EQ(camera.up.z, 1.0f);
    EXPECT_EQ(camera.roll, 0.3f);
    // The outer angle is in degrees and the camera's field of view in radians, so 90 becomes about
    // 1.571.
    EXPECT_FLOAT_EQ(camera.fov, 90.0f * 0.017453292f);
    EXPECT_EQ(camera.aspect, 1.0f);
    // The near distance follows the range: here 100, a twentieth of 2000.
    EXPECT_FLOAT_EQ(camera.nearDist, 100.0f);
    EXPECT_EQ(camera.farDist, 2000.0f);
    EXPECT_FALSE(camera.orthographic);
    light.SetOrthoShadow(true);
    light.GetShadowCamera(camera);
    EXPECT_TRUE(camera.orthographic);
    // In the orthographic case the scale is the plain number 90 of the outer angle, not turned
    // into radians.
    EXPECT_EQ(camera.orthoScale, 90.0f);
}

// Writes the seed corpus of the light fuzz target from the writer itself (each older version is the
// current file without the fields added since; the oldest by hand):
//   BRIGADE_SEED_DIR=<tests/fuzz/corpus> test_lgtLight --gtest_also_run_disabled_tests
//     --gtest_filter='*WriteLightFuzzSeeds*'   (one command line)
#include <cstdlib>
#include <filesystem>
#include <fstream>

TEST(lgtLightFileTest, DISABLED_WriteLightFuzzSeeds)
{
    // Without the variable the test fails here, before any folder is made.
    const char* root = std::getenv("BRIGADE_SEED_DIR");
    ASSERT_NE(root, nullptr);
    const std::filesystem::path folder = std::filesystem::path(root) / "light";
    std::filesystem::create_directories(folder);
    auto seed = [&](const std::string& name, const std::vector<uint8_t>& bytes) {
        std::ofstream out(folder / name, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    };
    lgtLightMdl light;
    light.SetType(lgtLightMdl::SPOT);
    light.SetRange(800.0f);
    light.m_attenuate = 1;
    light.m_innerAngle = 20.0f;
    light.m_outerAngle = 45.0f;
    light.m_name = "Target01";
    light.m_textureName = "Gobo.tga";
    light.SetCastShadow(true);
    kxStreamBin stream;
    stream.SetDirection(kxSTREAM_WRITE);
    ASSERT_TRUE(light.Serialize(stream));
    // The older seeds are cut from this copy, so the fields set above decide what they hold.
    const std::vector<uint8_t> current(stream.GetBuffer(), stream.GetBuffer() + stream.GetSize());
    seed("v108.lgt", current);
    // Bytes each version added at the end: 108 parameter B, 107 parameter A, 106 orthographic
    // shadow, 105 enabled, 104 cast shadow and strength, 103 shadow roll; 102 keeps the texture name.
    const struct
    {
        // The cuts add up from the end of the file: 4 for parameter B, 8 with parameter A, 9 with
        // the orthographic flag, 10 with enabled, 15 with cast shadow and strength, 19 with the
        // roll. A new field at the end has to be added to every row, and 108 then needs a row too.
        uint32_t version;
        size_t cut;
    } older[] = {{107, 4}, {106, 8}, {105, 9}, {104, 10}, {103, 15}, {102, 19}};
    for (const auto& o : older)
    {
        std::vector<uint8_t> bytes(current.begin(), current.end() - std::ptrdiff_t(o.cut));
        // Shortening is not enough: with the version still 108 this would be a file cut short, not
        // an older one.
        std::memcpy(bytes.data(), &o.version, 4);
        seed("v" + std::to_string(o.version) + ".lgt", bytes);
    }
    // Versions 100 and 101 hold the device record, so they cannot be cut from the current layout.
    Bytes v101 = OldFile(101, 3);
    v101.Put(1.5f);
    seed("v101.lgt", v101.data);
    seed("v100.lgt", OldFile(100, 2).data);
}
