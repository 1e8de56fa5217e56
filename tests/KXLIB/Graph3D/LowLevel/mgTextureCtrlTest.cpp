// The texture manager's named textures and its zipped texture banks: a bank written from the
// textures held reads back the same textures; banks that cannot be opened or written fail.
#include "KXLIB/Core/kxFileZipDir.h"
#include "KXLIB/Graph3D/LowLevel/mgTextureCtrl.h"
#include "tests/KXLIB/Core/kxErrorCapture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace
{
std::vector<uint8_t> Bytes(const std::string& text)
{
    return std::vector<uint8_t>(text.begin(), text.end());
}

std::vector<uint8_t> Bytes(const mgTextureCtrl::Texture* texture)
{
    return texture ? std::vector<uint8_t>(texture->bytes.begin(), texture->bytes.end()) : std::vector<uint8_t>();
}

class mgTextureCtrlTest : public ::testing::Test
{
protected:
    void Add(mgTextureCtrl& textures, const char* name, const std::vector<uint8_t>& bytes)
    {
        ASSERT_NE(textures.AddTexture(kxString(name), bytes.data(), static_cast<uint32_t>(bytes.size())), nullptr);
    }
    kxErrorCapture capture{kxERR_FAILED, kxERR_WARNING_SILENT, kxERR_TRACE};
};
} // namespace

TEST_F(mgTextureCtrlTest, NamesCompareWithoutCaseOrSeparatorAndASecondTextureReplacesTheFirst)
{
    mgTextureCtrl textures;
    Add(textures, "Mission\\Wall.dds", Bytes("old"));
    Add(textures, "mission/wall.DDS", Bytes("new"));
    ASSERT_EQ(textures.GetTextureCount(), 1u);
    EXPECT_EQ(Bytes(textures.FindTexture(kxString("MISSION\\WALL.dds"))), Bytes("new"));
    EXPECT_EQ(textures.AddTexture(kxString(""), "x", 1), nullptr);
    EXPECT_EQ(textures.AddTexture(kxString("a.dds"), nullptr, 4), nullptr) << "no bytes for a size";
    EXPECT_TRUE(textures.RemoveTexture(kxString("MISSION/wall.dds")));
    EXPECT_FALSE(textures.RemoveTexture(kxString("mission/wall.dds")));
    EXPECT_EQ(textures.GetTextureCount(), 0u);
}

TEST_F(mgTextureCtrlTest, ABankReadsBackEveryTextureWithItsBytesAndCubeFlag)
{
    struct Case
    {
        const char* name;
        std::vector<uint8_t> bytes;
        bool cube;
    };
    std::vector<uint8_t> large(70000);
    for (size_t i = 0; i < large.size(); ++i)
        large[i] = static_cast<uint8_t>(i * 7);
    const Case cases[] = {{"data/gfx/textures/wall.dds", Bytes("DDS wall"), false},
                          {"data/gfx/textures/sky_cube.dds", Bytes("DDS sky"), true},
                          {"data/gfx/textures/empty.dds", {}, false},
                          {"data/gfx/textures/big.dds", large, false}};
    mgTextureCtrl saved;
    for (const Case& c : cases)
        Add(saved, c.name, c.bytes);
    ASSERT_TRUE(saved.SaveZippedBank(kxString("harbour_tex_high.bank")));

    mgTextureCtrl loaded;
    ASSERT_TRUE(loaded.LoadZippedBank(kxString("harbour_tex_high.bank")));
    ASSERT_EQ(loaded.GetTextureCount(), 4u);
    for (uint32_t i = 0; i < 4; ++i)
    {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        EXPECT_STREQ(loaded.GetTexture(i)->name.GetText(), c.name) << "entries keep the order saved";
        const mgTextureCtrl::Texture* texture = loaded.FindTexture(kxString(c.name));
        ASSERT_NE(texture, nullptr);
        EXPECT_EQ(Bytes(texture), c.bytes);
        EXPECT_EQ(texture->cube, c.cube);
    }
    // The bank is an archive of the engine's own format that any archive reader of the engine opens.
    kxFileZipDir zip;
    ASSERT_TRUE(zip.Open(kxString("harbour_tex_high.bank"), kxString("r")));
    EXPECT_EQ(zip.GetFileCount(), 4u);
    EXPECT_TRUE(zip.UsesAlternativeSignatures());
}

TEST_F(mgTextureCtrlTest, LoadingABankAddsToTheTexturesHeldAndReplacesThoseOfTheSameName)
{
    mgTextureCtrl bank;
    Add(bank, "a.dds", Bytes("bank a"));
    ASSERT_TRUE(bank.SaveZippedBank(kxString("m.bank")));
    mgTextureCtrl textures;
    Add(textures, "A.DDS", Bytes("held a"));
    Add(textures, "b.dds", Bytes("held b"));
    ASSERT_TRUE(textures.LoadZippedBank(kxString("m.bank")));
    EXPECT_EQ(textures.GetTextureCount(), 2u);
    EXPECT_EQ(Bytes(textures.FindTexture(kxString("a.dds"))), Bytes("bank a"));
    EXPECT_EQ(Bytes(textures.FindTexture(kxString("b.dds"))), Bytes("held b"));
}

TEST_F(mgTextureCtrlTest, ABankThatCannotBeOpenedLoadsNothing)
{
    {
        std::ofstream junk("junk.bank", std::ios::binary);
        junk << "this is no archive at all, only some bytes that are long enough to look at";
    }
    struct Case
    {
        const char* path;
    };
    const Case cases[] = {{"missing.bank"}, {"junk.bank"}, {""}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.path);
        mgTextureCtrl textures;
        EXPECT_FALSE(textures.LoadZippedBank(kxString(c.path)));
        EXPECT_EQ(textures.GetTextureCount(), 0u);
    }
}

TEST_F(mgTextureCtrlTest, ABankThatCannotBeCreatedIsReportedAndFails)
{
    mgTextureCtrl textures;
    Add(textures, "a.dds", Bytes("a"));
    EXPECT_FALSE(textures.SaveZippedBank(kxString("no/such/folder/m.bank")));
    bool reported = false;
    for (const kxCapturedReport& r : capture.Reports())
        reported = reported || r.text == "Texture bank 'no/such/folder/m.bank' not written";
    EXPECT_TRUE(reported);
    EXPECT_FALSE(std::filesystem::exists("no/such/folder/m.bank"));
}

TEST_F(mgTextureCtrlTest, AnEmptyManagerWritesAnEmptyBank)
{
    mgTextureCtrl textures;
    ASSERT_TRUE(textures.SaveZippedBank(kxString("empty.bank")));
    mgTextureCtrl loaded;
    EXPECT_TRUE(loaded.LoadZippedBank(kxString("empty.bank")));
    EXPECT_EQ(loaded.GetTextureCount(), 0u);
}
