/*
 * These tests pin how pak archives stand in for loose files. A kxPakRegistry object registers
 * itself globally while it lives, so kxFile, kxGetFileSize and kxListFiles find its entries
 * without being handed it. The usual path is that MakePak writes an archive into the test folder,
 * AddPak maps its entries under a folder named after the pak, and ReadThrough reads them back by
 * ordinary path. Order matters: whether a loose file hides an entry is settled when AddPak runs,
 * so files written before and after that call give different results.
 */
#include "KXLIB/Core/kxPakRegistry.h"

#include "KXLIB/Core/kxFile.h"
#include "KXLIB/Core/kxPath.h"
#include "KXLIB/Core/kxStreamBin.h"
#include "KXLIB/Core/kxVString.h"
#include "kxErrorCapture.h"
#include "kxFileTestFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace
{
// Builds an archive from name and content pairs. There is no explicit close, so the archive must
// be complete once zip goes out of scope, because callers open it straight afterwards. A failed
// ASSERT leaves only this helper, and the calling test carries on. The fixed default date lets a
// test compare the stored time exactly.
void MakePak(const char* path, const std::vector<std::pair<const char*, std::string>>& entries, const char* mode = "w",
             const kxDateTime& date = kxDateTime(2005, 7, 14, 10, 20, 30))
{
    kxFileZipDir zip;
    ASSERT_TRUE(zip.Open(path, mode));
    for (const auto& [name, bytes] : entries)
    {
        kxStreamBin src;
        src.CopyFrom(bytes.data(), static_cast<uint32_t>(bytes.size()), 0);
        ASSERT_TRUE(zip.AddFile(name, src, static_cast<uint32_t>(bytes.size()), date, false));
    }
}

// Reads a whole file through kxFile, the same way for pak entries and disk files. The marker text
// keeps a failed open distinct from an empty file, which returns "".
std::string ReadThrough(const char* name, const char* mode)
{
    kxFile f;
    if (!f.Open(name, mode))
        return "<not opened>";
    std::string out(f.GetSize(), '\0');
    // With an element size of 1 the result is a byte count. It can be below GetSize: in text mode
    // a disk file of 14 bytes with two CR LF pairs yields 12, so the string is cut to what was
    // read.
    uint32_t n = f.Read(out.data(), 1, static_cast<uint32_t>(out.size()));
    out.resize(n);
    return out;
}
} // namespace

using kxPakRegistryTest = kxFileTestFolder;

TEST_F(kxPakRegistryTest, PakServesItsFolderUnderAnyCaseAndSeparator)
{
    std::filesystem::create_directories("data");
    MakePak("data/Design.pak", {{"Units\\Truck.ini", "[TRUCK]\nspeed = 5\n"}});
    kxPakRegistry registry;
    ASSERT_TRUE(registry.AddPak("data\\Design.pak"));
    // The third spelling passes through a gfx folder that was never created, so "." and ".." have
    // to be resolved on the text of the path, not by walking the disk.
    for (const char* name : {"data\\design\\units\\truck.ini", "DATA/Design/Units/TRUCK.INI", "data/./gfx/../design/units/truck.ini"})
    {
        SCOPED_TRACE(name);
        EXPECT_TRUE(kxPakRegistry::s_FileExists(name));
        EXPECT_EQ(ReadThrough(name, "rb"), "[TRUCK]\nspeed = 5\n");
    }
    EXPECT_EQ(kxGetFileSize("DATA\\DESIGN\\UNITS\\TRUCK.INI"), 18u);
    kxDateTime date;
    kxGetFileDate(date, "data/design/units/truck.ini");
    EXPECT_EQ(date, kxDateTime(2005, 7, 14, 10, 20, 30));
    EXPECT_EQ(date.month, 7);
    EXPECT_TRUE(kxFileExists("data/design/units/truck.ini", false));
    // Shows that the answers above came from the archive, as no such file was unpacked.
    EXPECT_FALSE(kxFileExistsOnDisk("data/design/units/truck.ini", false));
    // Only files are entries; a folder that merely contains one does not count as existing.
    EXPECT_FALSE(registry.Exists("data\\design\\units"));
    registry.RemoveFile("Data\\Design\\Units\\Truck.ini");
    EXPECT_FALSE(registry.Exists("data\\design\\units\\truck.ini"));
}

TEST_F(kxPakRegistryTest, LastPakWinsAndALooseFileHidesBoth)
{
    // Two archives supplying the same paths: data\Design.pak (folder data\design\) and
    // data\design\Units.pak (folder data\design\units\), one in each signature form.
    std::filesystem::create_directories("data/design");
    MakePak("data/Design.pak", {{"Units\\Truck.ini", "first"}, {"Units/Car.ini", "first car"}});
    MakePak("data/design/Units.pak", {{"Truck.ini", "second"}, {"CAR.INI", "second car"}}, "wpk");
    WriteFile("data/design/units/Car.ini", "loose car");
    // Trying both orders proves that registration order decides, not the deeper folder or the
    // signature form. With Design.pak added first, Units.pak is last and truck.ini reads "second".
    for (bool designFirst : {true, false})
    {
        SCOPED_TRACE(designFirst ? "Design.pak first" : "Units.pak first");
        kxPakRegistry registry;
        ASSERT_TRUE(registry.AddPak(designFirst ? "data/Design.pak" : "data/design/Units.pak"));
        ASSERT_TRUE(registry.AddPak(designFirst ? "data/design/Units.pak" : "data/Design.pak"));
        EXPECT_EQ(ReadThrough("data/design/units/truck.ini", "rb"), designFirst ? "second" : "first");
        EXPECT_EQ(ReadThrough("data/design/units/car.ini", "rb"), "loose car");
        // The loose file was there before AddPak, so neither pak registered this path, and the
        // read above went to the disk.
        EXPECT_FALSE(registry.Exists("data/design/units/car.ini"));
    }
    // Without loose-files-first, the pak serves the path even with a loose file there.
    kxPakRegistry registry;
    // Must come before AddPak, since that call decides which entries are skipped.
    registry.SetLooseFilesFirst(false);
    ASSERT_TRUE(registry.AddPak("data/Design.pak"));
    EXPECT_EQ(ReadThrough("data/design/units/car.ini", "rb"), "first car");
}

TEST_F(kxPakRegistryTest, TextModeTurnsCrLfIntoSpaceLf)
{
    MakePak("Cfg.pak", {{"a.ini", "x = 1\r\ny = 2\r\n"}});
    WriteFile("disk.ini", "x = 1\r\ny = 2\r\n");
    kxPakRegistry registry;
    ASSERT_TRUE(registry.AddPak("Cfg.pak"));
    // Replacing the CR with a space keeps the length: "x = 1\r\n" and "x = 1 \n" are both 7 bytes,
    // so the size of the entry still matches what is read.
    EXPECT_EQ(ReadThrough("cfg/a.ini", "rt"), "x = 1 \ny = 2 \n");
    EXPECT_EQ(ReadThrough("cfg/a.ini", "rb"), "x = 1\r\ny = 2\r\n");
    EXPECT_EQ(ReadThrough("disk.ini", "rt"), "x = 1\ny = 2\n"); // the disk strips the CR
}

TEST_F(kxPakRegistryTest, OtherModesGoToTheDisk)
{
    MakePak("Cfg.pak", {{"a.ini", "in pak"}});
    kxPakRegistry registry;
    ASSERT_TRUE(registry.AddPak("Cfg.pak"));
    EXPECT_EQ(ReadThrough("cfg/a.ini", "r+b"), "<not opened>"); // no such disk file
    WriteFile("cfg/a.ini", "on disk");
    EXPECT_EQ(ReadThrough("cfg/a.ini", "r+b"), "on disk");
    EXPECT_EQ(ReadThrough("cfg/a.ini", "rb"), "in pak"); // registered before the loose file appeared
    EXPECT_EQ(kxGetFileSize("cfg/a.ini"), 6u);            // the pak's size, not the disk's 7 bytes
    kxFile f;
    // Writing bypasses the pak too: this empties the disk file and leaves the archive entry as it
    // was.
    ASSERT_TRUE(f.Open("cfg/a.ini", "wb"));
    f.Close();
    EXPECT_EQ(ReadFile("cfg/a.ini"), "");
    kxErrorCapture capture({kxERR_FAILED});
    EXPECT_EQ(f.Printf("x"), 0);
    ASSERT_EQ(capture.Reports().size(), 1u);
    EXPECT_EQ(capture.Reports()[0].text, "Not implemented. Use a kxHDFile");
}

TEST_F(kxPakRegistryTest, FailedExtractionDoesNotFallBackToTheDisk)
{
    MakePak("Cfg.pak", {{"a.ini", std::string(2000, 'q')}});
    std::string raw = ReadFile("Cfg.pak");
    // The local header takes 30 bytes and the name "a.ini" 5, so the data starts at offset 35 and
    // this flips a bit in its sixth byte.
    raw[40] ^= 0x20; // inside the compressed data
    WriteFile("Cfg.pak", raw);
    kxPakRegistry registry;
    ASSERT_TRUE(registry.AddPak("Cfg.pak"));
    // Written after AddPak, so the entry stays registered. A silent fallback would return "disk"
    // and hide the damage.
    WriteFile("cfg/a.ini", "disk");
    kxErrorCapture capture;
    EXPECT_EQ(ReadThrough("cfg/a.ini", "rb"), "<not opened>");
    ASSERT_FALSE(capture.Reports().empty());
    EXPECT_EQ(capture.Reports()[0].code, kxERR_STREAM);
}

TEST_F(kxPakRegistryTest, AnEntryClaimingMoreDataThanTheArchiveHoldsIsRefusedBeforeAnyBufferIsMade)
{
    // Sizes a damaged or hostile record may claim: each passes the deflate ratio check on its own,
    // but the compressed bytes cannot lie in a file of a few hundred bytes.
    const struct
    {
        const char* what;
        uint32_t compressed;
        uint32_t uncompressed;
    } cases[] = {
        {"16 MiB of data claimed, 3.75 GiB out", 0x01000000u, 0xF0000000u},
        {"one byte past the end", 0x00001000u, 0x00100000u},
    };
    const std::string body(300, 'q');
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        MakePak("Design.pak", {{"unit.ini", body}});
        std::string raw = ReadFile("Design.pak");
        // Finds the central directory record from the end of the file: 22 bytes of end record,
        // then one record of 46 fixed bytes plus the 8 letters of "unit.ini". This holds only for
        // a single entry with no comments or extra fields.
        const size_t cd = raw.size() - 22 - (46 + 8);
        uint32_t compressed = c.compressed;
        if (compressed == 0x1000u) // just past the end of the file
            compressed = static_cast<uint32_t>(raw.size() - 30 - 8 + 1);
        for (int i = 0; i < 4; ++i)
        {
            // Zip sizes are little-endian, with the compressed size at offset 20 of the record and
            // the uncompressed size at 24. The local header keeps its true values.
            raw[cd + 20 + i] = static_cast<char>((compressed >> (8 * i)) & 0xFF);
            raw[cd + 24 + i] = static_cast<char>((c.uncompressed >> (8 * i)) & 0xFF);
        }
        WriteFile("Design.pak", raw);
        kxPakRegistry registry;
        ASSERT_TRUE(registry.AddPak("Design.pak"));
        kxErrorCapture capture;
        kxStreamBin stream;
        EXPECT_FALSE(registry.Load("design\\unit.ini", stream, true));
        EXPECT_LE(stream.GetCapacity(), 1u); // nothing of the claimed size was asked for
        std::vector<std::string> texts;
        for (const kxCapturedReport& r : capture.Reports())
            texts.push_back(r.text);
        EXPECT_NE(std::find(texts.begin(), texts.end(), "pak entry <design\\unit.ini> cannot be read"), texts.end());
        // The way files are read at start-up meets the same refusal.
        EXPECT_EQ(ReadThrough("Design/Unit.ini", "rb"), "<not opened>");
        kxStreamBin whole;
        EXPECT_FALSE(whole.Open("design\\unit.ini"));
    }
}

TEST_F(kxPakRegistryTest, EntriesThatLeaveThePakFolderAreRefused)
{
    // "../Mods2/x.txt" lands in a sibling folder whose name begins with "mods", so comparing
    // prefixes without the separator would let it in. "ok/../fine.txt" contains ".." but resolves
    // to mods\fine.txt and is kept.
    MakePak("Mods.pak", {{"..\\..\\evil.txt", "x"}, {"/etc/passwd", "y"}, {"../Mods2/x.txt", "z"}, {"ok/../fine.txt", "ok"}});
    kxErrorCapture capture({kxERR_FILE});
    kxPakRegistry registry;
    ASSERT_TRUE(registry.AddPak("Mods.pak"));
    EXPECT_EQ(registry.GetEntryCount(), 1u);
    EXPECT_TRUE(registry.Exists("mods\\fine.txt"));
    EXPECT_FALSE(registry.Exists("..\\evil.txt"));
    // One report for each refused entry.
    EXPECT_EQ(capture.Reports().size(), 3u);
}

TEST_F(kxPakRegistryTest, ListingsMergeDiskAndPaksOnce)
{
    std::filesystem::create_directories("Data");
    MakePak("Data/Gfx.pak", {{"a.dds", "1"}, {"b.dds", "2"}, {"sub/c.dds", "3"}, {"d.txt", "4"}});
    WriteFile("Data/Gfx/zz.dds", "disk");
    kxPakRegistry registry;
    ASSERT_TRUE(registry.AddPak("Data/Gfx.pak"));
    WriteFile("Data/Gfx/a.dds", "loose copy made later"); // also in the pak
    kxVString list;
    kxListFiles(list, "data\\gfx", "*.dds");
    std::vector<std::string> names;
    for (const kxString& s : list)
        names.push_back(s.GetText());
    // a.dds exists in both places but is listed once. zz.dds comes from the disk alone, while
    // sub/c.dds is too deep and d.txt fails the pattern.
    EXPECT_EQ(names, (std::vector<std::string>{"data\\gfx\\a.dds", "data\\gfx\\b.dds", "data\\gfx\\zz.dds"}));
    kxListFilesRecursive(list, "data\\gfx", "*.dds");
    // The three names above plus sub\c.dds. The list is refilled, not extended, or it would hold
    // 7.
    EXPECT_EQ(list.size(), 4u);
}

TEST_F(kxPakRegistryTest, UnreadablePakAddsNothing)
{
    WriteFile("Broken.pak", "not a zip");
    kxPakRegistry registry;
    EXPECT_FALSE(registry.AddPak("Broken.pak"));
    EXPECT_EQ(registry.GetEntryCount(), 0u);
}

TEST(kxPakRegistry, OneGlobalInstanceAtATime)
{
    EXPECT_FALSE(kxPakRegistry::s_Exists());
    {
        kxPakRegistry registry;
        EXPECT_TRUE(kxPakRegistry::s_Exists());
        EXPECT_EQ(kxPakRegistry::s_GetInstance(), &registry);
    }
    EXPECT_FALSE(kxPakRegistry::s_Exists());
    // With no instance alive, the static lookups answer false, so callers need not check s_Exists
    // first.
    EXPECT_FALSE(kxPakRegistry::s_FileExists("x"));
    kxDateTime d;
    EXPECT_FALSE(kxPakRegistry::s_GetFileDate("x", d));
}

TEST_F(kxPakRegistryTest, TwoThreadsReadFromOneArchiveAtOnce)
{
    std::vector<std::pair<const char*, std::string>> entries = {{"a.bin", std::string(30000, 'a')},
                                                                {"b.bin", std::string(30000, 'b')}};
    MakePak("Shared.pak", entries);
    kxPakRegistry registry;
    ASSERT_TRUE(registry.AddPak("Shared.pak"));
    // Each pass loads into a fresh stream and checks the size and last byte, which would expose
    // data mixed in from the other entry. Each thread has its own counter, read only after join,
    // so the counting needs no lock.
    auto reader = [&registry](const char* name, char expected, int* good) {
        for (int i = 0; i < 50; ++i)
        {
            kxStreamBin s;
            if (registry.Load(name, s, true) && s.GetSize() == 30000 && s.GetBuffer()[29999] == expected)
                ++*good;
        }
    };
    int goodA = 0, goodB = 0;
    std::thread t(reader, "shared\\a.bin", 'a', &goodA);
    reader("shared\\b.bin", 'b', &goodB);
    t.join();
    EXPECT_EQ(goodA, 50);
    EXPECT_EQ(goodB, 50);
}
