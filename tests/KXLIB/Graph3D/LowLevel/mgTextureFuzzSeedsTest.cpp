// Writes the seed corpora of the image and texture fuzz targets from the writers themselves:
//   BRIGADE_SEED_DIR=<tests/fuzz/corpus> test_mgTextures --gtest_also_run_disabled_tests
//     --gtest_filter='*WriteFuzzSeeds*'   (one command line)
#include "KXLIB/Core/kxStreamBin.h"
#include "KXLIB/Graph3D/LowLevel/mgCubeTextureDx.h"
#include "KXLIB/Graph3D/LowLevel/mgImageClass.h"
#include "KXLIB/Graph3D/LowLevel/mgTextureCache.h"
#include "KXLIB/Graph3D/LowLevel/mgTextureCtrl.h"
#include "tests/KXLIB/Graph3D/LowLevel/mgTextureTestDevice.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace
{
using mgTextureFuzzSeeds = mgTextureDeviceTest;

// A seed file: the selector byte (none for the archives, -1), then the bytes.
void Seed(const std::filesystem::path& folder, const std::string& name, int selector, const std::string& bytes)
{
    std::filesystem::create_directories(folder);
    std::ofstream out(folder / name, std::ios::binary);
    // The selector goes out as one raw byte, so 1 is written as 0x01 and not as the digit. A
    // negative selector writes the payload alone.
    if (selector >= 0)
        out << char(selector);
    out << bytes;
}

// Binary mode keeps the file's bytes unchanged. A file that cannot be opened gives an empty string
// and no test failure here.
std::string Bytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The copy goes by size, so zero bytes inside the file survive, and the string outlives the stream
// it came from.
std::string Dds(mgTextureDx& texture)
{
    kxStreamBin stream;
    EXPECT_TRUE(texture.SaveToStream(stream));
    return std::string(reinterpret_cast<const char*>(stream.GetBuffer()), stream.GetSize());
}
} // namespace

TEST_F(mgTextureFuzzSeeds, DISABLED_WriteFuzzSeeds)
{
    const char* root = std::getenv("BRIGADE_SEED_DIR");
    ASSERT_NE(root, nullptr);
    const std::filesystem::path images = std::filesystem::path(root) / "images";
    const std::filesystem::path textures = std::filesystem::path(root) / "textures";

    mgImageClass image;
    ASSERT_TRUE(image.Create(16, 8, mgImageClass::FORMAT_A8R8G8B8));
    // 16 * 8 pixels of 4 bytes make 512 bytes. The value wraps at 256, so byte 37 becomes 259 -
    // 256 = 3.
    for (int i = 0; i < 16 * 8 * 4; ++i)
        image.GetPixels()[i] = uint8_t(i * 7);
    const struct
    {
        int32_t format;
        const char* name;
    } dds[] = {{27, "dds_dxt5"}, {23, "dds_dxt1"}, {10, "dds_argb"}, {4, "dds_r5g6b5"}, {14, "dds_v8u8"}, {34, "dds_r32f"}};
    for (const auto& d : dds)
    {
        mgTextureDx texture;
        ASSERT_TRUE(texture.CreateDynamic(16, 8, d.format, 0, false));
        Seed(images, d.name, 0, Dds(texture));
    }
    {
        kxString faces[6];
        // The product wraps at 32 bits, which changes only the alpha that a 24-bit file drops.
        // Face 1 gets the colour 0x204060.
        for (int i = 0; i < 6; ++i)
        {
            faces[i] = kxString(("face" + std::to_string(i) + ".png").c_str());
            ASSERT_TRUE(WriteFlat(faces[i].GetText(), 8, 8, 0xFF102030u * uint32_t(i + 1)));
        }
        mgCubeTextureDx cube;
        ASSERT_TRUE(cube.CreateFromFaces(faces, 1.0f, 0));
        Seed(images, "dds_cube", 0, Dds(cube));
    }
    const char* files[] = {"seed.png", "seed.tga", "seed.bmp"};
    // The index is also the second byte of the seed: seed.tga becomes 01 01 and then the file's
    // own bytes.
    for (char i = 0; i < 3; ++i)
    {
        ASSERT_TRUE(image.Save(kxString(files[int(i)])));
        Seed(images, std::string("image_") + files[int(i)], 1, std::string(1, i) + Bytes(files[int(i)]));
    }
    // Seven 32-bit words, 28 bytes in host order. On a little-endian machine 0x35545844 is stored
    // as the letters DXT5.
    const uint32_t info[7] = {512, 256, 1, 10, 0x35545844, 3, 4};
    Seed(images, "info", 2, std::string(reinterpret_cast<const char*>(info), 28));
    Seed(images, "colour", 3, "@ 255 127 0 255");

    mgTextureCtrl ctrl;
    // Set before the first texture is created, so that all of them are made under the same cache
    // setting.
    ctrl.GetSettings().cacheFolder = "Data\\Tex\\";
    ASSERT_TRUE(WriteFlat("Wall.tga", 16, 16, 0xFF806040));
    ctrl.Create1(kxString("Wall.tga"), 0, false);
    ctrl.CreateImage(image, 1);
    // These names refer to the face images written for the cube seed above, so that block has to
    // run first.
    kxString faces[6];
    for (int i = 0; i < 6; ++i)
        faces[i] = kxString(("face" + std::to_string(i) + ".png").c_str());
    ctrl.CreateCube(faces, 1, false);
    // The bank must be saved before its bytes can be read back as a seed.
    ASSERT_TRUE(ctrl.SaveZippedBank(kxString("seed.bank")));
    Seed(textures, "bank", -1, Bytes("seed.bank"));
    Seed(textures, "cache_pak", -1, Bytes("Cache/Tex/Cache.pak"));
}
