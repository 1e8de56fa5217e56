/*
 * Writes archives, reads them back and compares the bytes, both with the class on its own and
 * against the system's zip, python3 and unzip. Each test works in a fresh temporary folder, so
 * short relative names can be reused. Contents are generated from a size and a seed, and ReadAll
 * turns an archive into a map from name to bytes for comparison. Where an archive is read after
 * writing, the writer sits in an inner block, because it must be destroyed, and the file finished,
 * before the reading starts. Damaged archives are made by patching or cutting finished ones at
 * offsets counted from their end.
 */
#include "KXLIB/Core/kxFileZipDir.h"

#include "kxErrorCapture.h"
#include "kxFileTestFolder.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace
{
// Deterministic content: text-like, compressible, with CR LF lines.
std::string Content(size_t n, uint32_t seed)
{
    std::string s;
    s.reserve(n);
    uint32_t x = seed;
    while (s.size() < n)
    {
        // Unsigned arithmetic wraps by definition, so a seed gives the same bytes everywhere. The
        // upper bits are used because the low bits of such a generator repeat after a short
        // period. With seed 1, x becomes 2745024 and r is 41; 41 % 17 isn't 0 and 41 % 26 is 15,
        // so the text starts with 'p'.
        x = x * 214013u + 2531011u;
        uint32_t r = (x >> 16) & 0x7FFF;
        if (r % 17 == 0)
            s += "\r\n";
        else
            s += static_cast<char>('a' + r % 26);
    }
    // A CR LF added with one byte to go makes the string n + 1 long. The cut restores the exact
    // size and may leave a lone CR at the end.
    s.resize(n);
    return s;
}

// A stream that records the size of every Read asked of it.
class RecordingStream : public kxStreamBin
{
public:
    uint32_t Read(void* data, uint32_t elementSize, uint32_t count) override
    {
        // Notes what was asked for, not what was delivered, so a short read still shows the
        // requested size.
        asked.push_back(elementSize * count);
        return kxStreamBin::Read(data, elementSize, count);
    }
    std::vector<uint32_t> asked;
};

// Puts the bytes in a memory stream and adds them as one entry. Tests that don't look at dates
// leave the default, an all-zero date.
bool AddBytes(kxFileZipDir& zip, const char* name, const std::string& bytes, bool store,
              const kxDateTime& date = kxDateTime())
{
    kxStreamBin src;
    src.CopyFrom(bytes.data(), static_cast<uint32_t>(bytes.size()), 0);
    return zip.AddFile(name, src, static_cast<uint32_t>(bytes.size()), date, store);
}

// Every entry of an archive, extracted in binary form, by name.
std::map<std::string, std::string> ReadAll(const char* path)
{
    std::map<std::string, std::string> out;
    kxFileZipDir zip;
    EXPECT_TRUE(zip.Open(path, "r"));
    kxZipEntryInfo info;
    kxString name;
    // The EXPECTs don't stop the walk, so one bad entry doesn't hide the others. Entries of the
    // same name overwrite each other in the map, whose size therefore counts distinct names.
    for (bool more = zip.GoToFirstFile(); more; more = zip.GoToNextFile())
    {
        EXPECT_TRUE(zip.GetCurrentFileInfo(info, name));
        kxStreamBin s;
        EXPECT_TRUE(zip.ExtractCurrentFile(s, true)) << name.GetText();
        out[name.GetText()] = std::string(reinterpret_cast<const char*>(s.GetBuffer()), s.GetSize());
    }
    return out;
}

// The names are paths relative to the test folder, so the same keys serve for writing the files
// and for finding them in an archive. Two sizes exceed the 8192-byte copy chunk, and one entry is
// empty.
const std::map<std::string, std::string> kTree = {
    {"src/readme.txt", Content(3000, 1)},
    {"src/units/truck.ini", Content(20000, 2)},
    {"src/units/deep/nested/fire.bin", Content(70000, 3)},
    {"src/empty.dat", ""},
};

} // namespace

class kxFileZipDirTest : public kxFileTestFolder
{
protected:
    // Writes below the working folder, so it relies on SetUp having moved there first.
    static void WriteTree()
    {
        for (const auto& [name, bytes] : kTree)
            WriteFile(name, bytes);
    }
};

TEST_F(kxFileZipDirTest, WriterRoundTripsStoredAndDeflatedEntriesInBothSignatureForms)
{
    // "w" writes signatures that start with QL, "wpk" the usual PK. Reading uses plain "r" for
    // both, so the reader has to recognise the form by itself.
    for (const char* mode : {"w", "wpk"})
    {
        SCOPED_TRACE(mode);
        {
            kxFileZipDir zip;
            ASSERT_TRUE(zip.Open("a.pak", mode));
            kxDateTime date(2006, 2, 22, 13, 45, 30);
            ASSERT_TRUE(AddBytes(zip, "Units\\Truck.ini", kTree.at("src/units/truck.ini"), false, date));
            ASSERT_TRUE(AddBytes(zip, "Units/Deep/fire.bin", kTree.at("src/units/deep/nested/fire.bin"), true));
            ASSERT_TRUE(AddBytes(zip, "empty.dat", "", false));
        }
        std::string raw = ReadFile("a.pak");
        ASSERT_GE(raw.size(), 4u);
        // For "w" index 1 is the terminator, which std::string lets one read, so the comparison
        // fails and QL is expected.
        EXPECT_EQ(raw.substr(0, 2), std::string(mode)[1] == 'p' ? "PK" : "QL");
        auto all = ReadAll("a.pak");
        ASSERT_EQ(all.size(), 3u);
        EXPECT_EQ(all["Units\\Truck.ini"], kTree.at("src/units/truck.ini"));
        EXPECT_EQ(all["Units/Deep/fire.bin"], kTree.at("src/units/deep/nested/fire.bin"));
        EXPECT_EQ(all["empty.dat"], "");

        kxFileZipDir zip;
        ASSERT_TRUE(zip.Open("a.pak", "r"));
        EXPECT_TRUE(zip.GoToFile("UNITS/truck.INI")); // case and separator do not matter
        kxZipEntryInfo info;
        kxString name;
        ASSERT_TRUE(zip.GetCurrentFileInfo(info, name));
        // In the ZIP format method 8 is deflate and 0 is stored.
        EXPECT_EQ(info.method, 8u);
        EXPECT_EQ(info.uncompressedSize, 20000u);
        EXPECT_LT(info.compressedSize, 20000u);
        kxDateTime date = zip.GetFileDate("units\\truck.ini");
        // ZIP's DOS time counts seconds in steps of two, so an even value such as 30 comes back
        // exactly.
        EXPECT_EQ(date, kxDateTime(2006, 2, 22, 13, 45, 30));
        // GoToFile found this entry without an index, but HasFile says false until BuildIndex has
        // run. Before that, false doesn't mean that the entry is absent.
        EXPECT_FALSE(zip.HasFile("units\\truck.ini")); // no index yet
        zip.BuildIndex();
        EXPECT_TRUE(zip.HasFile("units\\truck.ini"));
        EXPECT_FALSE(zip.GoToFile("nothing"));
        ASSERT_TRUE(zip.GoToFirstFile()); // elsewhere, then back by the stored record
        ASSERT_TRUE(zip.GoToNextFile());
        EXPECT_STRNE(zip.GetCurrentFileName().GetText(), "Units\\Truck.ini");
        // info still holds the record read before the moves. GoToEntry needs nothing else to get
        // from the second entry back to the first.
        EXPECT_TRUE(zip.GoToEntry(info));
        EXPECT_STREQ(zip.GetCurrentFileName().GetText(), "Units\\Truck.ini");
    }
}

TEST_F(kxFileZipDirTest, ArchiveOfInfoZipReadsBackByteForByte)
{
    if (!HasProgram("zip"))
        GTEST_SKIP() << "zip is not installed";
    WriteTree();
    // .txt entries stored, the rest deflated; folder records included.
    ASSERT_EQ(Run("zip -q -r -n .txt info.zip src"), 0);
    auto all = ReadAll("info.zip");
    // Folder records make the archive larger than kTree, so each name is looked up and the totals
    // aren't compared.
    for (const auto& [name, bytes] : kTree)
    {
        SCOPED_TRACE(name);
        // The count has to come first: operator[] inserts an empty string for a missing name, and
        // that would pass as the content of src/empty.dat.
        ASSERT_EQ(all.count(name), 1u);
        EXPECT_EQ(all[name], bytes);
    }
    kxFileZipDir zip;
    ASSERT_TRUE(zip.Open("info.zip", "r"));
    ASSERT_TRUE(zip.GoToFile("src/readme.txt"));
    kxZipEntryInfo info;
    kxString name;
    zip.GetCurrentFileInfo(info, name);
    EXPECT_EQ(info.method, 0u);
    ASSERT_TRUE(zip.GoToFile("src/units/truck.ini"));
    zip.GetCurrentFileInfo(info, name);
    EXPECT_EQ(info.method, 8u);
}

TEST_F(kxFileZipDirTest, ArchiveOfPythonZipfileReadsBackByteForByte)
{
    if (!HasProgram("python3"))
        GTEST_SKIP() << "python3 is not installed";
    WriteTree();
    ASSERT_EQ(Run("python3 -c \"import zipfile\n"
                  "with zipfile.ZipFile('py.zip', 'w') as z:\n"
                  "    z.write('src/readme.txt', compress_type=zipfile.ZIP_STORED)\n"
                  "    z.write('src/units/truck.ini', compress_type=zipfile.ZIP_DEFLATED)\n"
                  "    z.write('src/units/deep/nested/fire.bin', compress_type=zipfile.ZIP_DEFLATED)\n"
                  "    z.write('src/empty.dat')\n\""),
              0);
    auto all = ReadAll("py.zip");
    // The script adds just the four files and no folder records, so here the totals must agree.
    ASSERT_EQ(all.size(), kTree.size());
    for (const auto& [name, bytes] : kTree)
    {
        SCOPED_TRACE(name);
        EXPECT_EQ(all[name], bytes);
    }
}

TEST_F(kxFileZipDirTest, ArchiveInPkFormPassesUnzipTest)
{
    if (!HasProgram("unzip"))
        GTEST_SKIP() << "unzip is not installed";
    {
        kxFileZipDir zip;
        // Other tools look for the PK signatures, so this archive can't be written with plain "w".
        ASSERT_TRUE(zip.Open("ours.zip", "wpk"));
        kxDateTime date(2024, 5, 17, 8, 30, 0);
        ASSERT_TRUE(AddBytes(zip, "units/truck.ini", kTree.at("src/units/truck.ini"), false, date));
        ASSERT_TRUE(AddBytes(zip, "units/deep/fire.bin", kTree.at("src/units/deep/nested/fire.bin"), true, date));
        ASSERT_TRUE(AddBytes(zip, "empty.dat", "", false, date));
    }
    // unzip -t unpacks each entry and compares its CRC, so the checksums we write are tested along
    // with the data.
    EXPECT_EQ(Run("unzip -tq ours.zip >/dev/null"), 0);
    // The cd lasts only for that shell; the test itself stays in its folder, hence the out/ prefix
    // below.
    ASSERT_EQ(Run("mkdir out && cd out && unzip -q ../ours.zip"), 0);
    EXPECT_EQ(ReadFile("out/units/truck.ini"), kTree.at("src/units/truck.ini"));
    EXPECT_EQ(ReadFile("out/units/deep/fire.bin"), kTree.at("src/units/deep/nested/fire.bin"));
}

TEST_F(kxFileZipDirTest, AddFileCopiesInChunksOf8192)
{
    RecordingStream source;
    std::string bytes = Content(20000, 9);
    source.CopyFrom(bytes.data(), 20000, 0);
    kxFileZipDir zip;
    ASSERT_TRUE(zip.Open("c.pak", "w"));
    ASSERT_TRUE(zip.AddFile("c.bin", source, 20000, false));
    // The last request is cut to what remains, 20000 - 2 * 8192 = 3616, so the source is never
    // asked for more than the declared size.
    EXPECT_EQ(source.asked, (std::vector<uint32_t>{8192, 8192, 3616}));
}

TEST_F(kxFileZipDirTest, AddFileOfAShortSourceFailsAndKeepsTheArchiveSound)
{
    // No codes are listed, so only reports that reach the default handler are captured;
    // kxERR_STREAM is one of them.
    kxErrorCapture capture;
    {
        kxFileZipDir zip;
        ASSERT_TRUE(zip.Open("s.pak", "w"));
        ASSERT_TRUE(AddBytes(zip, "good.txt", "good", false));
        kxStreamBin shortSource;
        shortSource.CopyFrom("abc", 3, 0);
        // Ten bytes are promised and three are there. The entry is given up and must not appear in
        // the directory, while the archive still accepts the next one.
        EXPECT_FALSE(zip.AddFile("bad.txt", shortSource, 10, false));
        ASSERT_EQ(capture.Reports().size(), 1u);
        EXPECT_EQ(capture.Reports()[0].code, kxERR_STREAM);
        EXPECT_EQ(capture.Reports()[0].text, "AddFile : error in reading stream\n");
        ASSERT_TRUE(AddBytes(zip, "after.txt", "after", true));
    }
    auto all = ReadAll("s.pak");
    EXPECT_EQ(all, (std::map<std::string, std::string>{{"good.txt", "good"}, {"after.txt", "after"}}));
}

TEST_F(kxFileZipDirTest, AppendModeKeepsTheEntriesAlreadyThere)
{
    {
        kxFileZipDir zip;
        ASSERT_TRUE(zip.Open("ap.pak", "w"));
        ASSERT_TRUE(AddBytes(zip, "one.txt", "first", false));
    }
    {
        kxFileZipDir zip;
        // A new object opens the file, so the first entry can only come from what is already on
        // disk.
        ASSERT_TRUE(zip.Open("ap.pak", "wa"));
        ASSERT_TRUE(AddBytes(zip, "two.txt", Content(5000, 4), false));
    }
    auto all = ReadAll("ap.pak");
    EXPECT_EQ(all, (std::map<std::string, std::string>{{"one.txt", "first"}, {"two.txt", Content(5000, 4)}}));
}

TEST_F(kxFileZipDirTest, TextExtractionTurnsEveryCrIntoASpace)
{
    {
        kxFileZipDir zip;
        ASSERT_TRUE(zip.Open("t.pak", "w"));
        ASSERT_TRUE(AddBytes(zip, "a.ini", "[A]\r\nkey = 1\r\n\r", false));
    }
    kxFileZipDir zip;
    ASSERT_TRUE(zip.Open("t.pak", "r"));
    ASSERT_TRUE(zip.GoToFirstFile());
    kxStreamBin text, binary;
    ASSERT_TRUE(zip.ExtractCurrentFile(text, false));
    // Each CR is replaced one for one, including the lone one at the end, so the text keeps its 15
    // bytes. The LFs stay.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(text.GetBuffer()), text.GetSize()), "[A] \nkey = 1 \n ");
    // ExtractFile finds the entry by name without regard to case and, called without a mode,
    // leaves the bytes unchanged.
    ASSERT_TRUE(zip.ExtractFile("A.INI", binary));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(binary.GetBuffer()), binary.GetSize()), "[A]\r\nkey = 1\r\n\r");
}

TEST_F(kxFileZipDirTest, CorruptedEntriesFailWithAReport)
{
    const std::string body = Content(4000, 5);
    struct Case
    {
        const char* what;
        bool store;
        size_t patchFromEnd; // offset counted back from the start of the central directory
        bool patchCentralSize; // instead: change the stored uncompressed size
    };
    const Case cases[] = {
        {"flipped stored byte", true, 100, false},
        {"flipped deflated byte", false, 100, false},
        {"stored size too small", true, 0, true},
        {"deflated size too small", false, 0, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        {
            kxFileZipDir zip;
            ASSERT_TRUE(zip.Open("bad.pak", "w"));
            ASSERT_TRUE(AddBytes(zip, "x.bin", body, c.store));
        }
        std::string raw = ReadFile("bad.pak");
        // The archive ends with a 22-byte end record, and before it comes the only directory
        // record: 46 fixed bytes plus the 5 characters of "x.bin". cd is where that record starts.
        size_t cd = raw.size() - 22 - (46 + 5);
        // 4000 is 0x0FA0, so lowering the low byte from A0 to 9F gives 3999 with no borrow.
        // Otherwise a byte of the entry's data, 100 before the directory, is changed; XOR with a
        // nonzero value can't leave it as it was.
        if (c.patchCentralSize)
            raw[cd + 24] = static_cast<char>(raw[cd + 24] - 1); // uncompressed size - 1
        else
            raw[cd - c.patchFromEnd] ^= 0x55;
        // Without this the two sizes of a stored entry would differ, which is another kind of
        // damage than the one the case names.
        if (c.store && c.patchCentralSize)
            raw[cd + 20] = static_cast<char>(raw[cd + 20] - 1); // stored: sizes agree
        WriteFile("bad.pak", raw);
        kxErrorCapture capture;
        kxFileZipDir zip;
        // Opening and moving succeed in spite of the damage; it shows only when the entry is
        // extracted.
        ASSERT_TRUE(zip.Open("bad.pak", "r"));
        ASSERT_TRUE(zip.GoToFirstFile());
        kxStreamBin s;
        EXPECT_FALSE(zip.ExtractCurrentFile(s, true));
        ASSERT_EQ(capture.Reports().size(), 1u);
        EXPECT_EQ(capture.Reports()[0].code, kxERR_STREAM);
        // rfind from position 0 can match only at the start, so this tests the prefix and leaves
        // the rest of the message open.
        EXPECT_EQ(capture.Reports()[0].text.rfind("ExtractCurrentFile : Error ", 0), 0u);
    }
}

TEST_F(kxFileZipDirTest, UnreadableArchivesAndModesAreRefused)
{
    WriteFile("junk.pak", "this is not an archive at all, not even close.");
    {
        kxFileZipDir zip;
        ASSERT_TRUE(zip.Open("cut.pak", "w"));
        ASSERT_TRUE(AddBytes(zip, "x.bin", Content(1000, 6), false));
    }
    std::string cut = ReadFile("cut.pak");
    // Thirty bytes take the 22-byte end record and the last 8 bytes of the directory before it.
    WriteFile("cut.pak", cut.substr(0, cut.size() - 30)); // the end record is gone
    // A refused Open reports under a registered code, which the capture sees only when it is
    // listed.
    kxErrorCapture capture({kxERR_WARNING_SILENT});
    kxFileZipDir zip;
    EXPECT_FALSE(zip.Open("junk.pak", "r"));
    EXPECT_FALSE(zip.Open("cut.pak", "r"));
    EXPECT_FALSE(zip.Open("missing.pak", "r"));
    EXPECT_FALSE(zip.Open("a.pak", "x"));
    ASSERT_EQ(capture.Reports().size(), 4u);
    EXPECT_EQ(capture.Reports()[0].code, kxERR_WARNING_SILENT);
    EXPECT_EQ(capture.Reports()[0].text, "cannot open zip junk.pak");
    EXPECT_EQ(capture.Reports()[3].text, "cannot open zip a.pak");
    // After the refusals zip holds no archive, and moving or extracting simply returns false.
    EXPECT_FALSE(zip.GoToFirstFile());
    kxStreamBin s;
    EXPECT_FALSE(zip.ExtractCurrentFile(s, true));
}

TEST_F(kxFileZipDirTest, EmptyEntryExtractsIntoAnEmptyStream)
{
    {
        kxFileZipDir zip;
        ASSERT_TRUE(zip.Open("e.pak", "w"));
        ASSERT_TRUE(AddBytes(zip, "nothing.txt", "", true));
    }
    kxFileZipDir zip;
    ASSERT_TRUE(zip.Open("e.pak", "r"));
    EXPECT_EQ(zip.GetFileCount(), 1u);
    kxStreamBin s;
    // Extracting nothing counts as success, so a caller has to look at the size to notice an empty
    // entry.
    EXPECT_TRUE(zip.ExtractFile("nothing.txt", s));
    EXPECT_EQ(s.GetSize(), 0u);
}

TEST_F(kxFileZipDirTest, ImplausibleSizesFailBeforeAnyBufferIsMade)
{
    {
        kxFileZipDir zip;
        ASSERT_TRUE(zip.Open("huge.pak", "w"));
        ASSERT_TRUE(AddBytes(zip, "x.bin", Content(100, 7), false));
    }
    std::string raw = ReadFile("huge.pak");
    size_t cd = raw.size() - 22 - (46 + 5);
    // The size is stored low byte first, so these bytes read 0x7FFFFFF0, 16 short of 2 GiB.
    // Deflate expands by a factor of about a thousand at most, so so little data can't hold that
    // much.
    raw.replace(cd + 24, 4, std::string("\xF0\xFF\xFF\x7F", 4)); // claims 2 GiB from ~100 bytes
    WriteFile("huge.pak", raw);
    kxErrorCapture capture;
    kxFileZipDir zip;
    ASSERT_TRUE(zip.Open("huge.pak", "r"));
    ASSERT_TRUE(zip.GoToFirstFile());
    kxZipEntryInfo info;
    kxString name;
    // The claimed size is passed on as it stands in the directory; s_IsPlausibleEntry is the check
    // to make before sizing a buffer from it.
    ASSERT_TRUE(zip.GetCurrentFileInfo(info, name));
    EXPECT_FALSE(kxFileZipDir::s_IsPlausibleEntry(info));
    kxStreamBin s;
    EXPECT_FALSE(zip.ExtractCurrentFile(s, true));
    EXPECT_EQ(s.GetCapacity(), 0u); // no 2 GiB buffer was asked for
    ASSERT_EQ(capture.Reports().size(), 1u);
    EXPECT_EQ(capture.Reports()[0].text, "ExtractCurrentFile : Error -103 using unzOpenCurrentFile");
}
