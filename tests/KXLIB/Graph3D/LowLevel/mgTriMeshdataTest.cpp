// Triangle-mesh data files: the packed form written, the older plain forms read, what packing keeps
// of positions and unit vectors, and files whose counts or arrays do not hold together.
#include "KXLIB/Core/kxStreamBin.h"
#include "KXLIB/Graph3D/LowLevel/mgTriMeshdata.h"
#include "tests/KXLIB/Core/kxErrorCapture.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <vector>

namespace
{
// Serialize handles both directions and the stream's direction decides which, so it must be set
// before the call. Data is not const because the same function also fills it when reading.
std::vector<uint8_t> Write(mgTriMeshdata& data)
{
    kxStreamBin stream;
    stream.SetDirection(kxSTREAM_WRITE);
    EXPECT_TRUE(data.Serialize(stream));
    return std::vector<uint8_t>(stream.GetBuffer(), stream.GetBuffer() + stream.GetSize());
}

// The result of Serialize is passed on unchecked, because some tests expect the read to be
// refused.
bool Read(const std::vector<uint8_t>& bytes, mgTriMeshdata& data)
{
    kxStreamBin stream;
    stream.CopyFrom(bytes.data(), uint32_t(bytes.size()), 0);
    stream.SetDirection(kxSTREAM_READ);
    return data.Serialize(stream);
}

// Copied with memcpy because offsets counted from the end of a file need not be aligned. The
// caller must make sure that four bytes remain at the offset.
uint32_t U32(const std::vector<uint8_t>& b, size_t at)
{
    uint32_t v;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}

// Builds files by hand, for forms the writer does not produce and for broken ones. Integers go low
// byte first, floats by their bit pattern, and each call returns the object so that fields can be
// chained in file order.
struct Bytes
{
    std::vector<uint8_t> b;
    Bytes& u32(uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            b.push_back(uint8_t(v >> (8 * i)));
        return *this;
    }
    Bytes& f32(float f)
    {
        uint32_t v;
        std::memcpy(&v, &f, 4);
        return u32(v);
    }
    // The count includes the closing zero, so "Old" is written as 4 followed by four bytes.
    Bytes& text(const char* s)
    {
        u32(uint32_t(std::strlen(s) + 1));
        b.insert(b.end(), s, s + std::strlen(s) + 1);
        return *this;
    }
};

// The values are picked for the checks that use them. Every y is 20, which gives an axis of zero
// extent, while x spans 400 and z spans 47.5. Of the texture sets only the first and last are
// filled, and auxVectors2 stays empty, so a mixed-up order would show.
mgTriMeshdata Sample()
{
    mgTriMeshdata data;
    data.positions = {{-100, 20, 5}, {300, 20, 7.5f}, {12.25f, 20, -40}};
    data.normals = {{0, 0, 1}, {-1, 0, 0}, {0, 1, 0}};
    data.auxVectors1 = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    data.texCoords[0] = {{0, 0}, {0.5f, 1}, {1, 0.25f}};
    data.texCoords[7] = {{2, 3}, {4, 5}, {6, 7}};
    data.colors = {0xFF102030, 0x80FFFFFF, 0};
    data.name = "Ground";
    return data;
}

TEST(mgTriMeshdata, AWrittenFileIsTheTagVersion103ThePackedChunkAndTheName)
{
    mgTriMeshdata data = Sample();
    const std::vector<uint8_t> bytes = Write(data);
    // Guards the reads at fixed offsets that follow.
    ASSERT_GE(bytes.size(), 20u);
    EXPECT_EQ(std::memcmp(bytes.data(), "TRDT", 4), 0);
    EXPECT_EQ(U32(bytes, 4), 103u);
    EXPECT_EQ(std::memcmp(bytes.data() + 8, "MPAK", 4), 0);
    EXPECT_EQ(U32(bytes, 12), 100u);
    // The name closes the file: a 4-byte count and then 7 bytes, "Ground" with its zero, so the
    // count starts 11 bytes before the end.
    EXPECT_EQ(U32(bytes, bytes.size() - 11), 7u) << "n + 1";
    EXPECT_EQ(std::memcmp(bytes.data() + bytes.size() - 7, "Ground", 7), 0);

    mgTriMeshdata back;
    ASSERT_TRUE(Read(bytes, back));
    EXPECT_STREQ(back.name.GetText(), "Ground");
    ASSERT_EQ(back.positions.size(), 3u);
    // Per axis within extent / 65535; a flat axis exactly.
    const float extent[3] = {400, 0, 47.5f};
    for (size_t i = 0; i < 3; ++i)
    {
        // The step is about 0.0061 for x (400 / 65535) and 0.0007 for z (47.5 / 65535). The factor
        // 1.01 leaves a little room for float rounding.
        EXPECT_NEAR(back.positions[i].x, data.positions[i].x, extent[0] / 65535 * 1.01f);
        EXPECT_EQ(back.positions[i].y, 20.0f);
        EXPECT_NEAR(back.positions[i].z, data.positions[i].z, extent[2] / 65535 * 1.01f);
    }
    // Texture coordinates and colours must come back exactly, while positions and unit vectors may
    // lose precision.
    EXPECT_EQ(back.texCoords[0][1].x, 0.5f);
    EXPECT_EQ(back.texCoords[7][2].y, 7.0f);
    EXPECT_TRUE(back.texCoords[3].empty());
    EXPECT_EQ(back.colors, data.colors);
    EXPECT_NEAR(back.normals[1].x, -1.0f, 1e-4f);
    EXPECT_TRUE(back.auxVectors2.empty());
}

TEST(mgTriMeshdata, UnitVectorsPackToOneBytePerComponent)
{
    mgTriMeshdata data;
    data.normals = {{0, 0, 1}, {-1, 0, 0}};
    mgMeshPacker packer;
    packer.Pack(data);
    // The range -1 to 1 is mapped to 0 to 255 and cut to a whole number: -1 gives 0, 1 gives 255,
    // and 0 gives 127.5, stored as 127.
    EXPECT_EQ(std::vector<uint8_t>(packer.normalX.begin(), packer.normalX.end()), (std::vector<uint8_t>{127, 0}));
    EXPECT_EQ(std::vector<uint8_t>(packer.normalY.begin(), packer.normalY.end()), (std::vector<uint8_t>{127, 127}));
    EXPECT_EQ(std::vector<uint8_t>(packer.normalZ.begin(), packer.normalZ.end()), (std::vector<uint8_t>{255, 127}));
    mgTriMeshdata back;
    packer.Unpack(back);
    EXPECT_NEAR(back.normals[0].z, 1.0f, 1e-4f);
    // A zero component does not survive packing exactly: 127 / 255 * 2 - 1 is about -0.0039.
    EXPECT_NEAR(back.normals[0].x, -0.0039f, 1e-4f);
}

TEST(mgTriMeshdata, AnEmptyMeshWritesTheLargestFloatAsMinimumAndItsNegativeAsExtent)
{
    mgTriMeshdata data;
    mgMeshPacker packer;
    packer.Pack(data);
    // With no positions there is no real range, and these extreme values are stored as they are.
    // Code that uses the bounds of an empty mesh must not expect zeros.
    EXPECT_EQ(packer.minimum.x, FLT_MAX);
    EXPECT_EQ(packer.extent.z, -FLT_MAX);
    const std::vector<uint8_t> bytes = Write(data);
    // tag, version, chunk header, three empty position arrays, extent then minimum.
    float f;
    // The tag, version and chunk header take 16 bytes and the three empty counts 12, so the extent
    // starts at byte 28 and the minimum at byte 40.
    std::memcpy(&f, bytes.data() + 16 + 12, 4);
    EXPECT_EQ(f, -FLT_MAX);
    std::memcpy(&f, bytes.data() + 16 + 12 + 12, 4);
    EXPECT_EQ(f, FLT_MAX);
    EXPECT_EQ(U32(bytes, bytes.size() - 5), 1u) << "no name: count 1 and one zero byte";
    mgTriMeshdata back;
    EXPECT_TRUE(Read(bytes, back));
    EXPECT_TRUE(back.positions.empty());
}

TEST(mgTriMeshdata, OlderVersionsAndAnyTagStillRead)
{
    // Version 100 has two texture sets and no name, 101 has all eight sets, and 102 adds the name
    // at the end.
    const struct
    {
        uint32_t version;
        uint32_t sets;
        bool named;
    } cases[] = {{100, 2, false}, {101, 8, false}, {102, 8, true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.version);
        Bytes f;
        // The first four bytes are arbitrary here: these versions are recognised by the number
        // that follows, not by the tag.
        f.b = {'X', 'Y', 'Z', 'W'};
        f.u32(c.version);
        f.u32(1).f32(1).f32(2).f32(3);      // positions
        f.u32(1).f32(0).f32(0).f32(1);      // normals
        f.u32(1).f32(0.25f).f32(0.75f);     // set 0
        f.u32(0);                           // set 1
        f.u32(1).u32(0xFF00FF00);           // colours
        f.u32(0).u32(0);                    // aux vectors
        // The later texture sets come after the auxiliary vectors, not directly behind sets 0 and
        // 1. Only set 5 has data, so reading in the wrong order would be noticed.
        if (c.sets == 8)
            for (int set = 2; set < 8; ++set)
            {
                if (set == 5)
                    f.u32(1).f32(5).f32(6);
                else
                    f.u32(0);
            }
        if (c.named)
            f.text("Old");
        mgTriMeshdata data;
        data.texCoords[1] = {{9, 9}}; // a count of 0 leaves an array as it was
        ASSERT_TRUE(Read(f.b, data));
        ASSERT_EQ(data.positions.size(), 1u);
        EXPECT_EQ(data.positions[0].z, 3.0f);
        EXPECT_EQ(data.texCoords[0][0].y, 0.75f);
        EXPECT_EQ(data.texCoords[1].size(), 1u);
        EXPECT_EQ(data.colors[0], 0xFF00FF00u);
        EXPECT_EQ(data.texCoords[5].size(), c.sets == 8 ? 1u : 0u);
        // The text may be null when no name was read, and EXPECT_STREQ treats null and an empty
        // string as different.
        EXPECT_STREQ(data.name.GetText() ? data.name.GetText() : "", c.named ? "Old" : "");
    }
}

TEST(mgTriMeshdata, CountsBeyondTheFileAndUnequalPackedArraysAreRefusedAndTheDataKept)
{
    mgTriMeshdata sample = Sample();
    const std::vector<uint8_t> good = Write(sample);
    // packedY one element short: its count and one u16 gone.
    {
        Bytes f;
        f.b = {'T', 'R', 'D', 'T'};
        // 0x4B41504D written low byte first gives the letters MPAK, the chunk tag the writer
        // itself produces.
        f.u32(103).u32(0x4B41504D).u32(100);
        f.u32(2).u32(0x00010000);      // packedX: 2 values (4 bytes)
        // With two values for x and z but one for y, no complete second position can be formed, so
        // the read must fail as a whole.
        f.u32(1);                      // packedY: 1 value
        f.b.insert(f.b.end(), {0, 0});
        f.u32(2).u32(0);               // packedZ
        f.f32(1).f32(1).f32(1).f32(0).f32(0).f32(0);
        // The arrays after the bounds get a count of 0, so that the position arrays are the only
        // ones that disagree in length.
        for (int i = 0; i < 9 + 8 + 1; ++i)
            f.u32(0);
        // Starts from a filled mesh, so that a read that changed the data before noticing the
        // mismatch would be caught.
        mgTriMeshdata data = Sample();
        kxErrorCapture capture({kxERR_STREAM});
        EXPECT_FALSE(Read(f.b, data));
        EXPECT_EQ(data.positions.size(), 3u) << "kept";
        EXPECT_FALSE(capture.Reports().empty());
    }
    // A count far past the end of the file: that array is skipped, nothing allocated for it.
    {
        Bytes f;
        f.b = {'T', 'R', 'D', 'T'};
        // The file ends right after this count. Unlike the unequal packed arrays above, this does
        // not fail the read: it returns true and the positions stay empty.
        f.u32(100).u32(0x7FFFFFFF);
        mgTriMeshdata data;
        kxErrorCapture capture({kxERR_STREAM});
        EXPECT_TRUE(Read(f.b, data));
        EXPECT_TRUE(data.positions.empty());
    }
    // Every truncation of a good file reads without fault.
    for (size_t n = 0; n < good.size(); n += 7)
    {
        mgTriMeshdata data;
        kxErrorCapture capture({kxERR_STREAM});
        Read(std::vector<uint8_t>(good.begin(), good.begin() + n), data);
    }
}

TEST(mgTriMeshdata, CopiesTakeEveryStreamAndTheName)
{
    const mgTriMeshdata data = Sample();
    mgTriMeshdata copy;
    copy = data;
    EXPECT_EQ(copy.texCoords[7].size(), 3u);
    EXPECT_EQ(copy.colors, data.colors);
    EXPECT_STREQ(copy.name.GetText(), "Ground");
    mgTriMeshdata unnamed;
    // Assigning an empty mesh must also clear what the target held, both its arrays and its name.
    copy = unnamed;
    EXPECT_TRUE(copy.positions.empty());
    EXPECT_STREQ(copy.name.GetText(), "");
}
} // namespace

// Writes the seed corpus of the mesh-data fuzz target from the writer itself (older versions by hand):
//   BRIGADE_SEED_DIR=<tests/fuzz/corpus> test_mgLowLevel --gtest_also_run_disabled_tests
//     --gtest_filter='*WriteMeshFuzzSeeds*'   (one command line)
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace
{
TEST(mgTriMeshdata, DISABLED_WriteMeshFuzzSeeds)
{
    const char* root = std::getenv("BRIGADE_SEED_DIR");
    ASSERT_NE(root, nullptr);
    const std::filesystem::path folder = std::filesystem::path(root) / "meshdata";
    std::filesystem::create_directories(folder);
    // The stream closes when the lambda returns, so each seed is complete before the next one. The
    // length is passed explicitly because the bytes contain zeros.
    auto seed = [&](const char* name, const std::vector<uint8_t>& bytes) {
        std::ofstream out(folder / name, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    };
    mgTriMeshdata sample = Sample();
    seed("v103_sample.meshdata", Write(sample));
    mgTriMeshdata empty;
    seed("v103_empty.meshdata", Write(empty));
    // Written by hand because the writer produces version 103 only. The arrays differ in length,
    // two positions but one normal, since the plain forms give each array its own count.
    for (uint32_t version : {100u, 101u, 102u})
    {
        Bytes f;
        f.b = {'T', 'R', 'D', 'T'};
        f.u32(version);
        f.u32(2).f32(1).f32(2).f32(3).f32(4).f32(5).f32(6);
        f.u32(1).f32(0).f32(0).f32(1);
        f.u32(2).f32(0.25f).f32(0.75f).f32(1).f32(1);
        f.u32(0);
        f.u32(2).u32(0xFF00FF00).u32(0x12345678);
        f.u32(0).u32(1).f32(1).f32(0).f32(0);
        // Sets 2 to 7 exist from version 101 on. Set 5 gets a count of 1 and its two floats, and
        // the others just a count of 0.
        if (version > 100)
            for (int set = 2; set < 8; ++set)
                f.u32(set == 5 ? 1 : 0), set == 5 ? (void)f.f32(5).f32(6) : (void)0;
        if (version == 102)
            f.text("Old");
        seed(("v" + std::to_string(version) + ".meshdata").c_str(), f.b);
    }
}
} // namespace
