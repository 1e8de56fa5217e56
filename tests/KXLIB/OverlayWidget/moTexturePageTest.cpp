// The texture pages of a widget tree on the real device: frames packed into pages saved below
// "Cache" with their definitions file, pages loaded on the next run, damaged definitions packed
// again, and the packed frames drawing the pixels of the unpacked images.
#include "KXLIB/Core/kxStreamIO.h"
#include "KXLIB/Graph3D/LowLevel/mgColorTypeDx.h"
#include "KXLIB/Graph3D/LowLevel/mgEngineDx.h"
#include "KXLIB/Graph3D/LowLevel/mgTextureDx.h"
#include "KXLIB/OverlayWidget/moGraphicCtrl.h"
#include "KXLIB/OverlayWidget/moTexturePageBuilder.h"
#include "KXLIB/OverlayWidget/moWidgetManager.h"
#include "tests/KXLIB/Core/kxErrorCapture.h"
#include "tests/KXLIB/Graph3D/LowLevel/mgDrawDeviceFixture.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

namespace
{
namespace fs = std::filesystem;

// The builder takes this path below Data and stores page names that begin with it, but the files
// themselves land at the same relative path below Cache, so the tests read from kCachePages and
// compare names against this form.
const char* const kDefinitions = "Data/PageTest/Pages/Defs.dat";
const fs::path kCachePages = "Cache/PageTest/Pages";

// An uncompressed 32-bit TGA, rows top first, texels 0xAARRGGBB.
void WriteTga(const std::string& path, uint32_t width, uint32_t height, const std::function<uint32_t(uint32_t, uint32_t)>& texel)
{
    // An 18-byte header of zeros means no image ID, no colour map and an origin of 0, so only the
    // fields set below matter. The explicit length is needed because the string consists of null
    // characters.
    std::string bytes(18, '\0');
    bytes[2] = 2;
    // Sizes are 16-bit little-endian, low byte first: a width of 48 is stored as 0x30, 0x00.
    bytes[12] = char(width & 0xFF), bytes[13] = char(width >> 8);
    bytes[14] = char(height & 0xFF), bytes[15] = char(height >> 8);
    bytes[16] = 32;
    bytes[17] = 0x28; // top-left origin, 8 alpha bits
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x)
        {
            const uint32_t c = texel(x, y);
            // Texels are stored blue, green, red, alpha, so 0xFFFF0000 (opaque red) becomes the
            // bytes 00 00 FF FF.
            bytes += {char(c & 0xFF), char(c >> 8 & 0xFF), char(c >> 16 & 0xFF), char(c >> 24)};
        }
    fs::create_directories(fs::path(path).parent_path());
    // The temporary stream is closed at the end of the statement, so the file is complete before a
    // loader opens it.
    std::ofstream(path, std::ios::binary) << bytes;
}

// A file that cannot be opened gives an empty vector and no error, so a caller must check the size
// before it indexes the result.
std::vector<uint8_t> ReadBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Blocks of 4 x 4 texels in colours that compressed textures keep exactly, with transparent texels
// on diagonals: unpacked images are drawn compressed.
uint32_t Blocks(uint32_t x, uint32_t y)
{
    static const uint32_t colours[] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF, 0xFFFFFF00, 0xFF00FFFF, 0xFFFF00FF};
    if ((x + y) % 5 == 0)
        return 0;
    // One block to the right adds 1 to the index and one block down adds 3, so blocks that share
    // an edge differ in colour and a frame cut from the wrong place shows up. Block (1, 1) gives
    // index 4, yellow.
    return colours[(x / 4 + 3 * (y / 4)) % 7];
}

// A patterned frame colour with transparent texels on a diagonal.
uint32_t Pattern(uint32_t x, uint32_t y)
{
    if ((x + y) % 5 == 0)
        return 0;
    // The channels use different multipliers, so a shifted or swapped texel is noticed. Texel (7,
    // 2) gives red 259 % 256 = 3, green 106 and blue 5 * 29 = 145, which is 0xFF036A91.
    return 0xFF000000u | (x * 37 % 256) << 16 | (y * 53 % 256) << 8 | ((x ^ y) * 29 % 256);
}

// Gives each test a fresh manager on a real device and empty Data and Cache folders. A test calls
// OpenOverlay first, then writes its images, loads the catalogue with Graphics, and adds widgets
// with Make, before it builds pages.
class moTexturePages : public mgDrawDevice
{
protected:
    void SetUp() override
    {
        mgDrawDevice::SetUp();
        // Pages left by an interrupted run would be loaded instead of packed, and the tests that
        // expect WasLoaded to be false would fail.
        fs::remove_all("Data/PageTest");
        fs::remove_all("Cache/PageTest");
    }
    void TearDown() override
    {
        // The manager is a member and outlives TearDown, so it is shut down here explicitly while
        // the device still exists.
        manager.Shutdown();
        mgDrawDevice::TearDown();
        fs::remove_all("Data/PageTest");
        fs::remove_all("Cache/PageTest");
    }
    // The device has to be open before the vertex buffer can be created on it. False means that
    // one of the two failed and the test cannot go on.
    bool OpenOverlay()
    {
        if (!Open())
            return false;
        manager.Init();
        return manager.GetGraphicCtrl()->CreateVertexBuffer();
    }
    // A graphic database written and loaded into the catalogue.
    void Graphics(const std::string& text)
    {
        fs::create_directories("Data/PageTest");
        std::ofstream("Data/PageTest/Graphics.ini") << text;
        // A failed ASSERT only returns from this helper, not from the test, which is why callers
        // wrap the call in ASSERT_NO_FATAL_FAILURE.
        ASSERT_TRUE(manager.GetGraphicCtrl()->Load("Data/PageTest/Graphics.ini"));
    }
    moWidget* Make(const char* texture, int32_t frame, float x, float y, float width, float height)
    {
        moWidget* widget = manager.GetWidget(manager.CreateWidget(manager.GetRoot()));
        widget->SetVisibleEnabled(true);
        widget->SetSize(width, height);
        widget->Move(x, y, false);
        widget->SetTexture(texture);
        widget->SetTextureFrame(static_cast<uint32_t>(frame));
        return widget;
    }
    // Pages are square here: size is used for both width and height, in texels.
    moTexturePageParams Params(int32_t format, int32_t size) const
    {
        moTexturePageParams params;
        params.definitionsFile = kDefinitions;
        params.formatCode = format;
        params.pageWidth = params.pageHeight = size;
        return params;
    }
    moTexturePageBuilder::Definitions Saved() const
    {
        const std::vector<uint8_t> bytes = ReadBytes(kCachePages / "Defs.dat");
        moTexturePageBuilder::Definitions definitions;
        // EXPECT lets the function return even when parsing fails, so callers assert the number of
        // names and records before they index them.
        EXPECT_TRUE(moTexturePageBuilder::s_Parse(bytes.data(), bytes.size(), "Defs.dat", definitions));
        return definitions;
    }
    // Draws one complete frame and returns its pixels. Drawing must happen between BeginScene and
    // EndScene, and the pixels are read only after the scene has ended. The clear colour is the
    // 0x102030 that tests look for where nothing was drawn.
    std::vector<uint32_t> Frame()
    {
        Clear(0xFF102030);
        m_engine->GetDevice()->BeginScene();
        manager.Update();
        manager.Render();
        m_engine->GetDevice()->EndScene();
        return Read();
    }
    // Every catalogue entry back to drawing from its own image.
    void Unpack()
    {
        // Placements and pages are both indexed by frame, so they are cleared together. Afterwards
        // a page found in an entry can only come from the Build that follows, not from an earlier
        // one.
        for (int32_t i = 0; i < manager.GetGraphicCtrl()->GetTextureCount(); ++i)
        {
            manager.GetGraphicCtrl()->GetTexture(i)->placements.clear();
            manager.GetGraphicCtrl()->GetTexture(i)->pages.clear();
        }
    }

    moWidgetManager manager;
};
} // namespace

TEST_F(moTexturePages, OneFrameGivesOnePageBothFilesAndDefinitionsBelowTheCache)
{
    ASSERT_TRUE(OpenOverlay());
    WriteTga("Data/PageTest/one.tga", 8, 8, Pattern);
    ASSERT_NO_FATAL_FAILURE(Graphics("[ONE]\nSIZE = 0 0 8 8\nFILENAME = Data/PageTest/one.tga\n"));
    Make("ONE", 0, 4, 4, 8, 8);
    moTexturePageBuilder builder;
    ASSERT_TRUE(builder.Build(Params(10, 64), manager.GetRoot(), manager.GetGraphicCtrl()));
    EXPECT_FALSE(builder.WasLoaded());
    EXPECT_EQ(builder.GetFrameCount(), 1);
    EXPECT_EQ(builder.GetPageCount(), 1);

    // Both the 32-bit and the compressed variant are written whatever format code was asked for,
    // so a later run can load either one.
    for (const char* file : {"Defs.dat", "Defs0__32bpp.dds", "Defs0__dxt3.dds"})
        EXPECT_TRUE(fs::is_regular_file(kCachePages / file)) << file;
    EXPECT_FALSE(fs::exists("Data/PageTest/Pages")) << "nothing is written below Data";
    const std::vector<uint8_t> dxt = ReadBytes(kCachePages / "Defs0__dxt3.dds");
    // In a DDS file the four-character format code occupies bytes 84 to 87, after the 4-byte magic
    // word and 80 bytes of header. The size check keeps the iterators below within the vector.
    ASSERT_GT(dxt.size(), 88u);
    EXPECT_EQ(std::string(dxt.begin() + 84, dxt.begin() + 88), "DXT5") << "the _dxt3 file holds DXT5 blocks";

    const moTexturePageBuilder::Definitions saved = Saved();
    // Each page contributes two names, the 32-bit file first and the compressed one second, so one
    // page gives 2.
    ASSERT_EQ(saved.names.size(), 2u);
    EXPECT_STREQ(saved.names[0].GetText(), "Data/PageTest/Pages/Defs0__32bpp.dds");
    EXPECT_STREQ(saved.names[1].GetText(), "Data/PageTest/Pages/Defs0__dxt3.dds");
    ASSERT_EQ(saved.records.size(), 1u);
    EXPECT_EQ(saved.records[0].page, 0u);
    EXPECT_FLOAT_EQ(saved.records[0].du, 8.0f / 64.0f);
    const moGraphicTexture* entry = manager.GetGraphicCtrl()->GetTexture(0);
    ASSERT_EQ(entry->placements.size(), 1u);
    ASSERT_NE(entry->pages[0], nullptr);
    // The left edge is moved 0.1 texel into the frame, so u is 0.1 / 64 and not 0.
    EXPECT_FLOAT_EQ(entry->placements[0].u, 0.1f / 64.0f);

    // Around the frame, transparent texels take their neighbours' colour and stay transparent, four
    // texels deep; the frame's own texels are its image's.
    void* bits = nullptr;
    uint32_t pitch = 0;
    pl3DSurfaceDesc desc{};
    ASSERT_TRUE(entry->pages[0]->LockSurface(0, bits, pitch, desc));
    // Rows are pitch bytes apart, which may be more than 4 * width. The pointer is valid only
    // while the surface is locked, so the four values are copied out before UnlockSurface.
    auto texel = [&](uint32_t x, uint32_t y) {
        uint32_t v;
        std::memcpy(&v, static_cast<const uint8_t*>(bits) + size_t(y) * pitch + 4 * x, 4);
        return v;
    };
    // The frame lies at the page's origin and covers columns 0 to 7. Column 8 is the first one
    // outside it, four passes of spreading colour reach column 11, and column 12 stays untouched.
    const uint32_t edge = texel(7, 2), beside = texel(8, 2), far = texel(12, 2), inside = texel(0, 0);
    entry->pages[0]->UnlockSurface();
    EXPECT_EQ(edge, Pattern(7, 2));
    // The neighbour's colour is taken over without its alpha: 0xFF036A91 becomes 0x00036A91.
    EXPECT_EQ(beside, Pattern(7, 2) & 0xFFFFFF) << std::hex << beside;
    EXPECT_EQ(far, 0u) << "beyond four passes";
    EXPECT_EQ(inside >> 24, 0u) << "a transparent texel of the frame stays transparent";
}

TEST_F(moTexturePages, AWideFrameIsClampedAndTheFrameThatOverflowsStartsASecondPage)
{
    ASSERT_TRUE(OpenOverlay());
    WriteTga("Data/PageTest/wide.tga", 48, 8, Pattern);
    WriteTga("Data/PageTest/tiles.tga", 48, 16, Pattern);
    ASSERT_NO_FATAL_FAILURE(Graphics("[WIDE]\nSIZE = 0 0 48 8\nFILENAME = Data/PageTest/wide.tga\n"
                                     "[TILES]\nSIZE = 0 0 16 16\nFILENAME = Data/PageTest/tiles.tga\nNB_OBJECTS = 3\n"));
    Make("WIDE", 0, 0, 0, 32, 8);
    Make("TILES", 0, 0, 10, 16, 16);
    moTexturePageBuilder builder;
    ASSERT_TRUE(builder.Build(Params(10, 32), manager.GetRoot(), manager.GetGraphicCtrl()));
    // All three frames of TILES are packed although its widget shows only frame 0, which with the
    // single WIDE frame makes 4.
    EXPECT_EQ(builder.GetFrameCount(), 4);
    EXPECT_EQ(builder.GetPageCount(), 2);
    for (const char* file : {"Defs0__32bpp.dds", "Defs0__dxt3.dds", "Defs1__32bpp.dds", "Defs1__dxt3.dds"})
        EXPECT_TRUE(fs::is_regular_file(kCachePages / file)) << file;
    const moTexturePageBuilder::Definitions saved = Saved();
    ASSERT_EQ(saved.names.size(), 4u);
    ASSERT_EQ(saved.records.size(), 4u);
    EXPECT_FLOAT_EQ(saved.records[0].du, 1.0f) << "48 texels clamped to the page's 32";
    // The 32 x 8 strip leaves 24 rows of page 0. Two 16 x 16 tiles fit side by side below it; the
    // third would need another 16 rows where 8 remain, so it opens page 1.
    const uint32_t pages[] = {0, 0, 0, 1};
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(saved.records[i].page, pages[i]) << "record " << i;
    // The clamped width counts, not the image's 48: 256 + 768 texels used out of 2048 is a ratio
    // of 0.5.
    EXPECT_DOUBLE_EQ(builder.GetFillRatio(), (32.0 * 8 + 3 * 16 * 16) / (2 * 32 * 32));
}

TEST_F(moTexturePages, PackedFramesDrawTheUnpackedPixelsAndTheNextRunOnlyLoadsThePages)
{
    ASSERT_TRUE(OpenOverlay());
    WriteTga("Data/PageTest/frames.tga", 16, 16, Blocks);
    ASSERT_NO_FATAL_FAILURE(Graphics("[FRAMES]\nSIZE = 0 0 8 8\nFILENAME = Data/PageTest/frames.tga\nNB_OBJECTS = 4\n"
                                     "SKIP_LIST = 1\n"));
    Make("FRAMES", 0, 2, 2, 8, 8);
    Make("FRAMES", 2, 20, 2, 8, 8);
    Make("FRAMES", 3, 40, 30, 8, 8);
    // The reference picture has to be taken before Build, because Build switches the catalogue
    // entries over to the pages. The statistics are then reset so that the batch count covers the
    // packed frame alone.
    const std::vector<uint32_t> unpacked = Frame();
    manager.GetGraphicCtrl()->ResetStats();

    moTexturePageBuilder builder;
    ASSERT_TRUE(builder.Build(Params(10, 64), manager.GetRoot(), manager.GetGraphicCtrl()));
    EXPECT_EQ(builder.GetFrameCount(), 3) << "frame 1 is skipped";
    const std::vector<uint32_t> packed = Frame();
    // The three widgets share one page texture, so they can be drawn in a single batch.
    EXPECT_EQ(manager.GetGraphicCtrl()->GetBatchCount(), 1u);

    // Loading needs what the page files hold: a second run reads them and packs nothing.
    Unpack();
    const auto written = fs::last_write_time(kCachePages / "Defs0__32bpp.dds");
    // A new builder carries over nothing from the first, so its pages can only come from the
    // files. The unchanged write time confirms that they were not packed and saved again.
    moTexturePageBuilder again;
    ASSERT_TRUE(again.Build(Params(10, 64), manager.GetRoot(), manager.GetGraphicCtrl()));
    EXPECT_TRUE(again.WasLoaded());
    EXPECT_EQ(fs::last_write_time(kCachePages / "Defs0__32bpp.dds"), written);
    const std::vector<uint32_t> loaded = Frame();

    int drawn = 0;
    for (int32_t y = 0; y < kHeight; ++y)
        for (int32_t x = 0; x < kWidth; ++x)
        {
            SCOPED_TRACE(testing::Message() << x << ", " << y);
            // ASSERT stops at the first differing pixel instead of reporting thousands.
            ASSERT_EQ(At(packed, x, y), At(unpacked, x, y));
            ASSERT_EQ(At(loaded, x, y), At(unpacked, x, y));
            drawn += At(unpacked, x, y) != 0x102030u;
        }
    // Guards against three equal but blank pictures. Three 8 x 8 frames cover 192 pixels and about
    // a fifth of them are transparent, so well over 120 must differ from the background.
    EXPECT_GT(drawn, 120);
    // Pixel (2, 2) shows texel (0, 0) of frame 0, where (x + y) % 5 is 0.
    EXPECT_EQ(At(unpacked, 2, 2), 0x102030u) << "a transparent texel stays transparent";
}

TEST_F(moTexturePages, TheFormatCodeChoosesWhichPageFilesAreLoaded)
{
    ASSERT_TRUE(OpenOverlay());
    // The case with format 25 expects a compressed page, which needs a device that supports such
    // textures.
    ASSERT_TRUE(m_engine->IsDXTSupported());
    WriteTga("Data/PageTest/one.tga", 8, 8, Pattern);
    ASSERT_NO_FATAL_FAILURE(Graphics("[ONE]\nSIZE = 0 0 8 8\nFILENAME = Data/PageTest/one.tga\n"));
    Make("ONE", 0, 4, 4, 8, 8);
    // This build packs with format 10 and writes both variants. The builds in the loop only load,
    // so format 25 finds its compressed file although it was never packed with that code.
    moTexturePageBuilder first;
    ASSERT_TRUE(first.Build(Params(10, 64), manager.GetRoot(), manager.GetGraphicCtrl()));
    struct Case
    {
        int32_t format;
        bool dxt;
    } const cases[] = {{10, false}, {25, true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.format);
        Unpack();
        moTexturePageBuilder builder;
        ASSERT_TRUE(builder.Build(Params(c.format, 64), manager.GetRoot(), manager.GetGraphicCtrl()));
        EXPECT_TRUE(builder.WasLoaded());
        const auto& page = manager.GetGraphicCtrl()->GetTexture(0)->pages[0];
        ASSERT_NE(page, nullptr);
        // A page counts as compressed if IsDXTFormat recognises its format or if the format is a
        // code from 23 to 27.
        EXPECT_EQ(mgColorTypeDx::IsDXTFormat(uint32_t(page->GetFormat())) ||
                      (page->GetFormat() >= 23 && page->GetFormat() <= 27),
                  c.dxt)
            << "engine format " << page->GetFormat();
    }
}

TEST_F(moTexturePages, DefinitionsThatDoNotMatchTheTreeArePackedAgain)
{
    ASSERT_TRUE(OpenOverlay());
    WriteTga("Data/PageTest/frames.tga", 20, 10, Pattern);
    ASSERT_NO_FATAL_FAILURE(Graphics("[FRAMES]\nSIZE = 0 0 10 10\nFILENAME = Data/PageTest/frames.tga\nNB_OBJECTS = 2\n"));
    Make("FRAMES", 0, 2, 2, 10, 10);
    Make("FRAMES", 1, 20, 2, 10, 10);
    moTexturePageBuilder first;
    ASSERT_TRUE(first.Build(Params(10, 64), manager.GetRoot(), manager.GetGraphicCtrl()));
    const moTexturePageBuilder::Definitions good = Saved();
    ASSERT_EQ(good.records.size(), 2u);
    std::vector<uint8_t> goodBytes;
    // The reference bytes are the parsed definitions written out again. The comparison at the end
    // of the loop therefore also requires that parsing and writing lose nothing and that packing
    // the same tree gives the same result.
    moTexturePageBuilder::s_Write(good, goodBytes);

    using Edit = std::function<void(std::vector<uint8_t>&)>;
    auto edit = [&](const std::function<void(moTexturePageBuilder::Definitions&)>& change) -> Edit {
        // Captures by value because the change passed in is a temporary that is gone by the time
        // the edit runs. Each edit starts from its own copy of the good definitions.
        return [=](std::vector<uint8_t>& bytes) {
            moTexturePageBuilder::Definitions d = good;
            change(d);
            moTexturePageBuilder::s_Write(d, bytes);
        };
    };
    const std::string erase = "Invalid overlay texture definitions.\nErase your definition file : '" +
                              std::string(kDefinitions) + "'";
    // Edits on raw bytes reach what a structured edit cannot: the magic word starts at byte 0, the
    // version at 4, the name count at 16 and the first name's length at 20. Page index 1 is out of
    // range because both frames fit on page 0. Only the surplus record is expected to produce the
    // erase message.
    struct Case
    {
        const char* what;
        Edit damage;
        bool eraseMessage;
    } const cases[] = {
        {"another magic word", [](std::vector<uint8_t>& b) { b[0] ^= 0xFF; }, false},
        {"another version", [](std::vector<uint8_t>& b) { b[4] = 9; }, false},
        {"another hash", edit([](auto& d) { d.hash ^= 1; }), false},
        {"one record more", edit([](auto& d) { d.records.push_back(d.records[0]); }), true},
        {"one record less", edit([](auto& d) { d.records.pop_back(); }), false},
        {"a page index past the pages", edit([](auto& d) { d.records[1].page = 1; }), false},
        {"a name count beyond the bytes", [](std::vector<uint8_t>& b) { b[16] = 0xFF, b[17] = 0xFF, b[18] = 0xFF; }, false},
        {"a name length beyond the bytes", [](std::vector<uint8_t>& b) { b[20] = 0xFF, b[21] = 0xFF; }, false},
        {"a page file above the data folder", edit([](auto& d) { d.names[0] = "../Defs0__32bpp.dds"; }), false},
        {"a missing page file", edit([](auto& d) { d.names[0] = "Data/PageTest/Pages/None.dds"; }), false},
        {"cut short", [](std::vector<uint8_t>& b) { b.resize(b.size() - 3); }, false},
        {"empty", [](std::vector<uint8_t>& b) { b.clear(); }, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Each case damages a fresh copy, so the damage does not add up from case to case.
        std::vector<uint8_t> bytes = goodBytes;
        c.damage(bytes);
        std::ofstream(kCachePages / "Defs.dat", std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        Unpack();
        // Constructed before Build, because that is when the reports are raised.
        kxErrorCapture reports({kxERR_FAILED, kxERR_TRACE, kxERR_STREAM, int32_t(0x80000021)});
        moTexturePageBuilder builder;
        // Damaged definitions do not make Build fail: it falls back to packing and still returns
        // true.
        ASSERT_TRUE(builder.Build(Params(10, 64), manager.GetRoot(), manager.GetGraphicCtrl()));
        EXPECT_FALSE(builder.WasLoaded()) << "packed again";
        EXPECT_EQ(reports.Has(kxERR_FAILED, erase), c.eraseMessage);
        EXPECT_EQ(ReadBytes(kCachePages / "Defs.dat"), goodBytes) << "the file is written again";
        // Checks the second frame, so an entry filled only in part would not pass.
        EXPECT_NE(manager.GetGraphicCtrl()->GetTexture(0)->pages[1], nullptr);
    }
}
