/*
 * Exercises the texture controller: how it names and shares textures, what its stack of settings
 * records changes, when it reads or writes the DDS cache archive, and what a saved bank gives
 * back. Tests write small flat images, create textures through ctrl and check the outcome by
 * lookup, by pixels or by opening the archive itself. The top settings record decides how a
 * texture is made, so it has to be set before the create call; an empty cache folder switches the
 * cache off. Captured reports tell whether a texture was generated or came from the cache.
 */
#include "KXLIB/Graph3D/LowLevel/mgTextureCtrl.h"

#include "KXLIB/Core/kxFileZipDir.h"
#include "KXLIB/Core/kxPath.h"
#include "KXLIB/Core/kxStreamBin.h"
#include "KXLIB/Graph3D/LowLevel/mgColorTypeDx.h"
#include "KXLIB/Graph3D/LowLevel/mgCubeTextureDx.h"
#include "KXLIB/Graph3D/LowLevel/mgImageClass.h"
#include "KXLIB/Graph3D/LowLevel/mgTextureCache.h"
#include "KXLIB/Graph3D/LowLevel/mgTextureCacheSet.h"
#include "KXLIB/Graph3D/LowLevel/mgTexturePageEntry.h"
#include "PLATFORM/Device3D/pl3DX.h"
#include "tests/KXLIB/Core/kxErrorCapture.h"
#include "tests/KXLIB/Graph3D/LowLevel/mgTextureTestDevice.h"

#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <sys/time.h>

namespace
{
// Gives a test its own controller, so textures and settings records do not carry over from one
// test to the next. The static name counter does carry over.
class mgTextureCtrlTest : public mgTextureDeviceTest
{
protected:
    void SetUp() override
    {
        mgTextureDeviceTest::SetUp();
        ctrl = std::make_unique<mgTextureCtrl>();
    }
    void TearDown() override
    {
        // Reverse order of SetUp: the controller lets go of its textures before the base fixture
        // takes down what it set up.
        ctrl.reset();
        mgTextureDeviceTest::TearDown();
    }
    // No DDS cache: every texture generated.
    void NoCache() { ctrl->GetSettings().cacheFolder = ""; }

    static uint32_t Width(const mgTextureDxPtr& t)
    {
        uint32_t w = 0, h = 0;
        t->GetSize(w, h);
        return w;
    }
    static uint32_t Height(const mgTextureDxPtr& t)
    {
        uint32_t w = 0, h = 0;
        t->GetSize(w, h);
        return h;
    }
    // Sets a file's modification time to a local date.
    static void Touch(const std::string& path, int hour, int minute, int second)
    {
        std::tm local{};
        local.tm_year = 2026 - 1900;
        local.tm_mon = 2;
        local.tm_mday = 14;
        local.tm_hour = hour;
        local.tm_min = minute;
        local.tm_sec = second;
        // With -1 mktime works out daylight saving for the date itself, so the hour given stays
        // the local hour in whatever time zone the test runs.
        local.tm_isdst = -1;
        const std::time_t when = std::mktime(&local);
        const timeval times[2] = {{when, 0}, {when, 0}};
        ASSERT_EQ(::utimes(path.c_str(), times), 0);
        // utimes changes the file behind the platform layer's back, so its cached directory data
        // has to be dropped or the old time could still be seen.
        plFlushDirectoryCache();
    }
    // Gives 0 for an archive that cannot be opened, so a missing archive and an empty one look the
    // same to the caller.
    static uint32_t EntryCount(const std::string& archive)
    {
        kxFileZipDir zip;
        if (!zip.Open(kxString(archive.c_str()), kxString("r")))
            return 0;
        return zip.GetFileCount();
    }
    static size_t GenerateReports(kxErrorCapture& capture)
    {
        size_t n = 0;
        // rfind with position 0 can match at the very start only, which makes it a prefix test;
        // the bool adds 0 or 1.
        for (const kxCapturedReport& r : capture.Reports())
            n += r.text.rfind("Generate DDS", 0) == 0;
        return n;
    }

    std::unique_ptr<mgTextureCtrl> ctrl;
};
} // namespace

TEST_F(mgTextureCtrlTest, KeysAreFileTitlesWithCase)
{
    NoCache();
    ASSERT_TRUE(WriteFlat("Data/A/Wall.tga", 64, 64, 0xFF806040));
    ASSERT_TRUE(WriteFlat("Data/A/wall.tga", 64, 64, 0xFF102030));
    const mgTextureDxPtr first = ctrl->Create1(kxString("Data/A/Wall.tga"), 0, false);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(first->GetD3DTexture(), nullptr);
    // The key of both paths is "Wall": folder and extension fall away. Data/B/Wall.dds was not
    // written by this test, and the call succeeds because the key is found before a file is
    // needed.
    EXPECT_EQ(ctrl->Create1(kxString("Data/B/Wall.dds"), 0, false), first); // no file touched
    const mgTextureDxPtr other = ctrl->Create1(kxString("Data/A/wall.tga"), 0, false);
    EXPECT_NE(other, first);
    EXPECT_EQ(ctrl->GetTextureCount(), 2u);
    EXPECT_EQ(ctrl->Find(kxString("Wall")), first);
    EXPECT_EQ(ctrl->Find(kxString("WALL")), nullptr);

    // The texture samples its image on the device (DXT5 of a flat colour).
    const std::vector<uint32_t> p = Show(first->GetD3DTexture(), 32, 32);
    // DXT keeps 5 or 6 bits a channel, hence the tolerance. Red 0x80 (128) becomes 16 of 31 and
    // expands to 132, which is off by 4.
    EXPECT_TRUE(Near(At(p, 10, 10), 0xFF806040, 4));
}

TEST_F(mgTextureCtrlTest, UniqueCopiesTakeCounterNamesAndShareOneCacheEntry)
{
    ASSERT_TRUE(WriteFlat("Data/Wall.tga", 64, 64, 0xFF806040));
    // The leading "Data" of the folder is replaced by "Cache", so this archive ends up as
    // Cache/Cache/Cache.pak.
    ctrl->GetSettings().cacheFolder = "Data\\Cache\\";
    // The counter is static and may have been moved by earlier tests, so the expected names are
    // built from its present value: with n = 4 they would be Wall5 and Wall6.
    const uint32_t n = mgTextureCtrl::s_GetNameCounter();
    const mgTextureDxPtr a = ctrl->Create1(kxString("Data/Wall.tga"), 0, true);
    const mgTextureDxPtr b = ctrl->Create1(kxString("Data/Wall.tga"), 0, true);
    EXPECT_NE(a, b);
    EXPECT_EQ(ctrl->Find(kxString(("Wall" + std::to_string(n + 1)).c_str())), a);
    EXPECT_EQ(ctrl->Find(kxString(("Wall" + std::to_string(n + 2)).c_str())), b);
    EXPECT_STREQ(b->GetName().GetText(), "Wall.dds"); // the second came from the cache
    EXPECT_EQ(EntryCount("Cache/Cache/Cache.pak"), 1u);
    EXPECT_FALSE(std::filesystem::exists("Data/Cache")); // caches never go into the data
}

TEST_F(mgTextureCtrlTest, TheTopRecordScalesAndChoosesTheFormatFamily)
{
    NoCache();
    ASSERT_TRUE(WriteFlat("Wide.png", 1024, 100, 0xFF336699));
    ASSERT_TRUE(WriteFlat("Plain.tga", 64, 64, 0xFF336699));
    {
        // A DXT3 DDS source, written by a texture.
        mgTextureDx dxt3;
        ASSERT_TRUE(dxt3.CreateDynamic(64, 64, 25, 1, false));
        ASSERT_TRUE(dxt3.SaveToFile(kxString("Three.dds")));
        plFlushDirectoryCache();
    }
    ctrl->PushSettings();
    // Width 1024 x 0.25 is 256. Height 100 x 0.25 is 25, which ends up as 32.
    ctrl->SetSizeScale(0.25f);
    const mgTextureDxPtr wide = ctrl->Create1(kxString("Wide.png"), 1, false);
    EXPECT_EQ(Width(wide), 256u);
    EXPECT_EQ(Height(wide), 32u);
    ctrl->PopSettings();

    // For the plain TGA the mode chooses between 27 (DXT5), 10 (A8R8G8B8) and 7 (A4R4G4B4). The
    // DDS source is DXT3 already and keeps 25 in all three modes.
    const struct
    {
        int32_t mode;
        const char* file;
        int32_t format;
    } cases[] = {{2, "Plain.tga", 27}, {1, "Plain.tga", 10}, {0, "Plain.tga", 7},
                 {2, "Three.dds", 25}, {1, "Three.dds", 25}, {0, "Three.dds", 25}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.file) + " mode " + std::to_string(c.mode));
        ctrl->SetFormatMode(c.mode);
        // Asked for as a unique copy; otherwise the key "Plain" would return the texture of the
        // first round with its old format.
        EXPECT_EQ(ctrl->Create1(kxString(c.file), 1, true)->GetFormat(), c.format);
    }
}

TEST_F(mgTextureCtrlTest, AnEmptySourceOfAColourAndAlphaPairIsOpaqueWhite)
{
    // One-colour textures and stages without an alpha file come with an empty alpha source: the
    // texture keeps its colour, opaque, and is DXT1 as for the alpha text "@ 255 255 255 255"; an
    // empty colour source gives white.
    NoCache();
    const struct
    {
        const char* colour;
        const char* alpha;
        int32_t format;
        uint32_t pixel;
    } cases[] = {{"@ 255 0 0 255", "", 23, 0xFFFF0000u}, {"", "@ 255 255 255 128", 27, 0xFFFFFFFFu}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string("colour <") + c.colour + "> alpha <" + c.alpha + ">");
        const mgTextureDxPtr t = ctrl->Create2(kxString(c.colour), kxString(c.alpha), 1, false);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->GetFormat(), c.format);
        void* bits = nullptr;
        uint32_t pitch = 0;
        pl3DSurfaceDesc desc{};
        ASSERT_TRUE(t->LockSurface(0, bits, pitch, desc));
        std::vector<uint32_t> pixels;
        const bool decoded =
            pl3DXDecodePixels(desc.format, static_cast<const uint8_t*>(bits), pitch, desc.width, desc.height, pixels);
        // Unlocked before the assertion, since a failing ASSERT leaves the test at once and would
        // leave the surface locked.
        t->UnlockSurface();
        ASSERT_TRUE(decoded);
        EXPECT_EQ(pixels.at(0), c.pixel);
    }
}

TEST_F(mgTextureCtrlTest, TwoColourTextsMakeASmallDXT1AndUnreadableSourcesStayEmpty)
{
    NoCache();
    const mgTextureDxPtr t = ctrl->Create2(kxString("@ 255 0 0 255"), kxString("@ 0 0 0 0"), 1, false);
    EXPECT_EQ(Width(t), 32u);
    EXPECT_EQ(Height(t), 32u);
    EXPECT_EQ(t->GetFormat(), 23);
    // The fourth number of the alpha text decides the format: 0 here and 255 in the test above
    // give 23 (DXT1), while 10 and 128 need graded alpha and give 27 (DXT5).
    EXPECT_EQ(ctrl->Create2(kxString("@ 255 0 0 255"), kxString("@ 0 0 0 10"), 1, true)->GetFormat(), 27);

    // The cache is switched on again for the broken file; with it off, the check that no archive
    // appears would prove nothing.
    ctrl->GetSettings().cacheFolder = "Data\\Cache\\";
    WriteFile("Broken.tga", "not an image");
    kxErrorCapture capture({kxERR_FAILED, kxERR_TRACE});
    const mgTextureDxPtr broken = ctrl->Create1(kxString("Broken.tga"), 0, false);
    // A source that cannot be read still yields a texture object, registered under its key but
    // without a device texture. Callers must therefore check GetD3DTexture, not just the pointer.
    ASSERT_NE(broken, nullptr);
    EXPECT_EQ(broken->GetD3DTexture(), nullptr);
    EXPECT_EQ(ctrl->Find(kxString("Broken")), broken);
    EXPECT_EQ(GenerateReports(capture), 0u);
    EXPECT_FALSE(std::filesystem::exists("Cache/Cache/Cache.pak"));
    bool reported = false;
    for (const kxCapturedReport& r : capture.Reports())
        reported |= r.text == "texture source <Broken.tga> cannot be read as an image";
    EXPECT_TRUE(reported);
}

TEST_F(mgTextureCtrlTest, SettingsPopBackToTheExactRecord)
{
    mgTextureSettings record;
    record.sizeScale = 0.5f;
    record.minimumSize = 16;
    record.formatMode = 0;
    record.saveToCache = false;
    record.useCache = false;
    record.logFileName = "textures.log";
    record.cacheFolder = "Data\\Gfx\\TextureCache\\Medium\\";
    // Depth goes from 1 to 2 with this record and to 3 with the next push. The changes below go to
    // the third record, so the first pop must bring back these values unchanged.
    ctrl->PushSettingsRecord(record);
    ctrl->PushSettings();
    ctrl->SetSizeScale(1.0f);
    ctrl->SetFormatMode(2);
    ctrl->SetSettingsFlag(true);
    ctrl->GetSettings().logFileName = "other.log";
    ctrl->GetSettings().cacheFolder = "";
    ctrl->PopSettings();
    const mgTextureSettings& top = ctrl->GetSettings();
    EXPECT_EQ(top.sizeScale, 0.5f);
    EXPECT_EQ(top.minimumSize, 16u);
    EXPECT_EQ(top.formatMode, 0);
    EXPECT_FALSE(top.saveToCache);
    EXPECT_FALSE(top.useCache);
    EXPECT_STREQ(top.logFileName.GetText(), "textures.log");
    EXPECT_STREQ(top.cacheFolder.GetText(), "Data\\Gfx\\TextureCache\\Medium\\");
    // This pop goes from depth 2 to 1. The next one finds just the first record and leaves it, so
    // there is a top record for GetSettings even after too many pops.
    ctrl->PopSettings();
    ctrl->PopSettings(); // the first record stays
    EXPECT_EQ(ctrl->GetSettingsDepth(), 1u);

    // The log takes what the record names, a long message cut at 1023 bytes.
    ctrl->GetSettings().logFileName = "textures.log";
    ctrl->Log("%s", std::string(5000, 'x').c_str());
    ctrl->Log("end");
    // 1026 bytes in all: the second message is appended to the first, and no line end or prefix is
    // added to either.
    EXPECT_EQ(std::filesystem::file_size("textures.log"), 1023u + 3u);
}

TEST_F(mgTextureCtrlTest, RemoveUnusedKeepsWhatUsersHold)
{
    NoCache();
    mgTextureDxPtr held = ctrl->CreateDynamic(kxString("held"), 8, 8, 10, 1, false);
    // The returned pointer is discarded, so no user holds this texture and RemoveUnused may drop
    // it, while "held" has a holder outside the controller.
    ctrl->CreateDynamic(kxString("dropped"), 8, 8, 10, 1, false);
    // A name already in the map wins over the arguments: the 8 x 8 texture comes back although 16
    // x 16 was asked for.
    EXPECT_EQ(ctrl->CreateDynamic(kxString("held"), 16, 16, 10, 1, false), held);
    ctrl->RemoveUnused();
    EXPECT_EQ(ctrl->Find(kxString("held")), held);
    EXPECT_EQ(ctrl->Find(kxString("dropped")), nullptr);
    // Unlike RemoveUnused, Remove takes the texture out of the map even while it is held; the
    // local pointer keeps the object alive.
    ctrl->Remove(held.get());
    EXPECT_EQ(ctrl->GetTextureCount(), 0u);
}

TEST_F(mgTextureCtrlTest, TheCacheIsUsedWhileItsEntryIsNotOlderThanTheSource)
{
    ASSERT_TRUE(WriteFlat("Data/Rock.tga", 32, 32, 0xFF405060));
    // An odd second on purpose. ZIP dates count in steps of two seconds, so 10:00:01 is stored as
    // 10:00:00, one second before the source. The comparison has to allow for that, or the entry
    // would look out of date on each load.
    Touch("Data/Rock.tga", 10, 0, 1);
    ctrl->GetSettings().cacheFolder = "Data\\Gfx\\TextureCache\\High\\";
    const std::string archive = "Cache/Gfx/TextureCache/High/Cache.pak";
    kxErrorCapture capture({kxERR_TRACE});
    ctrl->Create1(kxString("Data/Rock.tga"), 0, false);
    EXPECT_EQ(GenerateReports(capture), 1u);
    // The trace names the entry where it is kept, below the cache folder.
    for (const kxCapturedReport& r : capture.Reports())
        if (r.text.rfind("Generate DDS", 0) == 0)
            EXPECT_EQ(r.text, "Generate DDS Cache\\Gfx\\TextureCache\\High\\Rock.dds");
    ASSERT_EQ(EntryCount(archive), 1u);
    {
        kxFileZipDir zip;
        ASSERT_TRUE(zip.Open(kxString(archive.c_str()), kxString("r")));
        const kxDateTime date = zip.GetFileDate(kxString("Rock.dds"));
        EXPECT_EQ(date.hour, 10);
        EXPECT_EQ(date.minute, 0);
        EXPECT_EQ(date.second, 0);
    }
    // A new controller has an empty map, so the create call has to go to the archive or the source
    // instead of returning the texture already in memory. The cache folder is set again because a
    // new controller starts with its own settings.
    const auto reload = [&] {
        ctrl = std::make_unique<mgTextureCtrl>();
        ctrl->GetSettings().cacheFolder = "Data\\Gfx\\TextureCache\\High\\";
        return ctrl->Create1(kxString("Data/Rock.tga"), 0, false);
    };
    capture.Clear();
    // The name tells the origin: a texture taken from the cache is called after its entry,
    // "Rock.dds".
    EXPECT_STREQ(reload()->GetName().GetText(), "Rock.dds");
    EXPECT_EQ(GenerateReports(capture), 0u);

    // A newer source: made again and appended; the load after uses the newer entry.
    Touch("Data/Rock.tga", 11, 0, 0);
    EXPECT_NE(reload()->GetD3DTexture(), nullptr);
    EXPECT_EQ(GenerateReports(capture), 1u);
    EXPECT_EQ(EntryCount(archive), 2u);
    // The archive now holds two entries named Rock.dds, dated 10:00 and 11:00. Taking the first
    // would find it older than the source and generate a third time.
    reload();
    EXPECT_EQ(GenerateReports(capture), 1u);

    // Use-cache cleared: generated every time, still written, each time appended.
    ctrl->GetSettings().useCache = false;
    // A unique copy, so that the map does not answer in place of the source file. The same holds
    // for the creates below.
    ctrl->Create1(kxString("Data/Rock.tga"), 0, true);
    EXPECT_EQ(GenerateReports(capture), 2u);
    EXPECT_EQ(EntryCount(archive), 3u);
    ctrl->Create1(kxString("Data/Rock.tga"), 0, true);
    EXPECT_EQ(GenerateReports(capture), 3u);
    EXPECT_EQ(EntryCount(archive), 4u);

    // Another folder keeps another archive.
    ctrl->GetSettings().useCache = true;
    ctrl->PushSettings();
    ctrl->GetSettings().cacheFolder = "Data\\Gfx\\TextureCache\\Low\\";
    // This is the fourth generation, and its entry goes to the Low archive; the High archive stays
    // at four entries.
    ctrl->Create1(kxString("Data/Rock.tga"), 0, true);
    ctrl->PopSettings();
    EXPECT_EQ(EntryCount("Cache/Gfx/TextureCache/Low/Cache.pak"), 1u);
    EXPECT_EQ(EntryCount(archive), 4u);
    EXPECT_EQ(ctrl->GetCacheSet().GetCacheCount(), 2u);

    // No folder: nothing read, nothing written.
    ctrl->GetSettings().cacheFolder = "";
    ctrl->Create1(kxString("Data/Rock.tga"), 0, true);
    EXPECT_EQ(EntryCount(archive), 4u);
    // Still 4: a texture made without a cache folder is not reported as generated, so these
    // reports count cache writes rather than textures made.
    EXPECT_EQ(GenerateReports(capture), 4u);
}

TEST_F(mgTextureCtrlTest, ABrokenArchiveStartsAnewAndNewerVersionsAreAppended)
{
    ASSERT_TRUE(WriteFlat("Data/Rock.tga", 32, 32, 0xFF405060));
    Touch("Data/Rock.tga", 11, 0, 0);
    // The first four bytes are a ZIP local header's signature, but there is no directory at the
    // end, so the archive cannot be opened. It must be reported and then replaced by a new one
    // holding the single new entry.
    WriteFile("Cache/Tex/Cache.pak", "PK\3\4 cut short by a crash");
    ctrl->GetSettings().cacheFolder = "Data\\Tex\\";
    {
        kxErrorCapture capture({kxERR_STREAM});
        ctrl->Create1(kxString("Data/Rock.tga"), 0, false);
        bool reported = false;
        for (const kxCapturedReport& r : capture.Reports())
            reported |= r.text == "failed to open texture cache archive : <Cache\\Tex\\Cache.pak>";
        EXPECT_TRUE(reported);
    }
    EXPECT_EQ(EntryCount("Cache/Tex/Cache.pak"), 1u);

    // Three more versions of the same name: three of four entries superseded.
    for (int i = 0; i < 3; ++i)
    {
        // Source times 12:00, 13:00 and 14:00 are each newer than the last entry, so each round
        // generates once: 1 + 3 = 4 entries.
        Touch("Data/Rock.tga", 12 + i, 0, 0);
        ctrl = std::make_unique<mgTextureCtrl>();
        ctrl->GetSettings().cacheFolder = "Data\\Tex\\";
        ctrl->Create1(kxString("Data/Rock.tga"), 0, false);
    }
    // Every version appended, never compacted; the last one of the name counts.
    EXPECT_EQ(EntryCount("Cache/Tex/Cache.pak"), 4u);
    // Asks a separate cache object, which knows nothing of the controllers above, so the date can
    // come from the archive alone. 14 is the hour of the last version.
    mgTextureCache cache;
    cache.SetArchive(kxString("Cache\\Tex\\Cache.pak"));
    kxDateTime date;
    ASSERT_TRUE(cache.GetDate(kxString("Rock.dds"), date));
    EXPECT_EQ(date.hour, 14);
}

TEST_F(mgTextureCtrlTest, ABankKeepsFileAndImageTexturesAndLoadsThemBack)
{
    NoCache();
    ASSERT_TRUE(WriteFlat("One.tga", 32, 32, 0xFF112233));
    ASSERT_TRUE(WriteFlat("Two.png", 32, 32, 0xFF445566));
    mgImageClass image;
    ASSERT_TRUE(image.Create(8, 8, mgImageClass::FORMAT_X8R8G8B8));
    mgIRenderStates* noStates = nullptr;
    (void)noStates;
    // Five textures go into the map but three into the bank. Render and dynamic textures have no
    // source content to restore, so the name checks below make sure they are left out.
    ctrl->CreateRenderTexture(16, 16, 10, 0);
    ctrl->CreateDynamicUnique(16, 16, 10, 1, false);
    const mgTextureDxPtr imageTexture = ctrl->CreateImage(image, 1);
    const mgTextureDxPtr one = ctrl->Create1(kxString("One.tga"), 0, false);
    ctrl->Create1(kxString("Two.png"), 0, false);
    // An older file under the same name must be replaced by the save, and the temporary name must
    // not stay behind.
    WriteFile("mission.bank", "the old bank");
    ASSERT_TRUE(ctrl->SaveZippedBank(kxString("mission.bank")));
    EXPECT_FALSE(std::filesystem::exists("mission.bank~new"));
    {
        kxFileZipDir zip;
        ASSERT_TRUE(zip.Open(kxString("mission.bank"), kxString("r")));
        EXPECT_EQ(zip.GetFileCount(), 3u);
        for (bool more = zip.GoToFirstFile(); more; more = zip.GoToNextFile())
        {
            kxZipEntryInfo info;
            kxString name;
            ASSERT_TRUE(zip.GetCurrentFileInfo(info, name));
            // Method 8 is deflate. A zero date keeps the time of saving out of the bank's entries.
            EXPECT_EQ(info.method, 8u) << name.GetText();
            EXPECT_EQ(info.dosDate, 0u) << name.GetText();
            EXPECT_EQ(std::strstr(name.GetText(), "***Render"), nullptr);
            EXPECT_EQ(std::strstr(name.GetText(), "***Dynamic"), nullptr);
        }
    }

    const size_t count = ctrl->GetTextureCount();
    ASSERT_TRUE(ctrl->LoadZippedBank(kxString("mission.bank")));
    // Loading twice shows that entries replace textures of the same name instead of adding to
    // them: the count stays at five.
    ASSERT_TRUE(ctrl->LoadZippedBank(kxString("mission.bank")));
    EXPECT_EQ(ctrl->GetTextureCount(), count);
    const mgTextureDxPtr loaded = ctrl->Find(kxString("One"));
    ASSERT_NE(loaded, nullptr);
    EXPECT_NE(loaded, one); // replaced in the map; the old holder keeps its own
    EXPECT_NE(one->GetD3DTexture(), nullptr);
    EXPECT_EQ(loaded->GetFormat(), one->GetFormat());
    const std::vector<uint32_t> p = Show(loaded->GetD3DTexture(), 32, 32);
    EXPECT_TRUE(Near(At(p, 5, 5), 0xFF112233, 4));

    // A cube entry comes back as a cube.
    mgTextureCtrl cubes;
    kxString faces[6];
    for (int i = 0; i < 6; ++i)
    {
        faces[i] = kxString(("f" + std::to_string(i) + ".png").c_str());
        ASSERT_TRUE(WriteFlat(faces[i].GetText(), 16, 16, 0xFF000000u + uint32_t(i) * 40));
    }
    cubes.GetSettings().cacheFolder = "";
    cubes.CreateCube(faces, 1, false);
    ASSERT_TRUE(cubes.SaveZippedBank(kxString("sky.bank")));
    mgTextureCtrl fresh;
    ASSERT_TRUE(fresh.LoadZippedBank(kxString("sky.bank")));
    // A cube's key joins the titles of its six faces in order and adds "_cube", so f0.png to
    // f5.png give this name.
    const mgTextureDxPtr sky = fresh.Find(kxString("f0f1f2f3f4f5_cube"));
    ASSERT_NE(sky, nullptr);
    EXPECT_NE(dynamic_cast<mgCubeTextureDx*>(sky.get()), nullptr);
    EXPECT_NE(sky->GetD3DTexture(), nullptr);

    kxErrorCapture capture({kxERR_STREAM});
    EXPECT_FALSE(fresh.LoadZippedBank(kxString("missing.bank")));
    ASSERT_FALSE(capture.Reports().empty());
    EXPECT_EQ(capture.Reports().back().text, "unable to open zipped texture bank for loading <missing.bank>");
}
