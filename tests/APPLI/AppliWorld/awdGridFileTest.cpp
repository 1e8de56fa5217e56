/*
 * Exercises awdGridFile's Save and Load through byte streams in memory and, for the file cases,
 * through real files on disk. Most inputs are assembled byte by byte by the fixture, so the layout
 * Load accepts is pinned separately from what Save writes; only the grid block comes from
 * sbGridManager itself. A recording path manager stands in for route handling and shows which of
 * its two entry points Save and Load call. Refusals are checked by the return value, in several
 * tests by the captured error text, and by what remains in the grid or on disk.
 */
#include "APPLI/AppliWorld/awdGridFile.h"
#include "KXLIB/Core/kxStreamBin.h"
#include "SIMU/SimuBase/sbCell.h"
#include "SIMU/SimuBase/sbGridManager.h"
#include "WORLD/WorldEntity/wmBaseManager.h"
#include "tests/KXLIB/Core/kxErrorCapture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace
{
// Records the path manager's part: what it is asked to write and to rebuild.
class RecordingPathManager : public wmBaseManager
{
public:
    // Writes nothing to the stream, and LevelSerialize reads nothing from it, so a saved file
    // holds no path data and the two stay in step when it is loaded. If just one of them moved the
    // stream, the fields after it would shift.
    bool Serialize(kxStreamIO&, uint32_t version) override
    {
        calls.push_back("Serialize " + std::to_string(version));
        return true;
    }
    bool LevelSerialize(uint32_t levelType, kxStreamIO&, uint32_t version) override
    {
        calls.push_back("LevelSerialize " + std::to_string(levelType) + " " + std::to_string(version));
        return true;
    }
    // Keeps growing while the same object is used, so a test that saves and then loads has to
    // clear it in between.
    std::vector<std::string> calls;
};

class awdGridFileTest : public ::testing::Test
{
protected:
    // A failed ASSERT here makes gtest skip the test body, so no test touches cells of a grid that
    // did not initialise.
    void SetUp() override { ASSERT_TRUE(grid.Init(12, 10)); }

    static void PutString(std::vector<uint8_t>& b, const std::string& s)
    {
        // The length counts the closing zero: "GRD" becomes 4 0 0 0 G R D 0, eight bytes.
        PutU32(b, static_cast<uint32_t>(s.size() + 1));
        b.insert(b.end(), s.begin(), s.end());
        b.push_back(0);
    }
    static void PutU32(std::vector<uint8_t>& b, uint32_t v)
    {
        // Low byte first whatever the host's byte order: 0x12345678 is stored as 78 56 34 12.
        for (int i = 0; i < 4; ++i)
            b.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
    static void PutU16(std::vector<uint8_t>& b, uint16_t v)
    {
        b.push_back(static_cast<uint8_t>(v));
        b.push_back(static_cast<uint8_t>(v >> 8));
    }
    // A grid file written by hand: header fields of the version, then the grid block of `source`.
    static std::vector<uint8_t> Build(const char* signature, const char* version, bool gameVersion, uint16_t x,
                                      uint16_t y, sbGridManager* source, bool muted, uint32_t a = 0, uint32_t b = 0)
    {
        std::vector<uint8_t> bytes;
        PutString(bytes, signature);
        PutString(bytes, version);
        // The round-trip test compares this text with Save's output, so it has to change together
        // with the one Save writes.
        if (gameVersion)
            PutString(bytes, "V1.04c");
        PutU16(bytes, x);
        PutU16(bytes, y);
        if (source)
        {
            kxStreamBin block;
            block.SetDirection(kxSTREAM_WRITE);
            // The block is written as version 18 whatever `version` says, so the rows for 17 and
            // 11 join an older header to an 18 block.
            EXPECT_TRUE(source->Serialize(block, 18));
            // The write position marks the end of the block; bytes of the buffer beyond it are not
            // copied.
            bytes.insert(bytes.end(), block.GetBuffer(), block.GetBuffer() + block.GetPosition());
        }
        if (muted)
        {
            PutU32(bytes, a);
            PutU32(bytes, b);
        }
        return bytes;
    }
    // Wraps the bytes in a fresh stream on each call, so no read position carries over between
    // loads. The pointers left out go to awdGridFile::Load as null, which it has to accept.
    bool Load(const std::vector<uint8_t>& bytes, sbGridManager& into, awdGridFile::MutedNode* muted = nullptr,
              bool* hasMuted = nullptr, RecordingPathManager* path = nullptr)
    {
        kxStreamBin in;
        in.CopyFrom(bytes.data(), static_cast<uint32_t>(bytes.size()), 0);
        return awdGridFile::Load(kxString("Save\\Test.grid"), &in, into, path, muted, hasMuted);
    }

    sbGridManager grid;
};
} // namespace

TEST_F(awdGridFileTest, AWrittenGridReadsBackWithItsMutedNode)
{
    // One marked cell is enough to tell the loaded grid from a freshly initialised one.
    grid.GetCell(3, 4)->height = 42.0f;
    RecordingPathManager path;
    kxStreamBin out;
    ASSERT_TRUE(awdGridFile::Save(kxString(), &out, grid, &path, {3, 5}));
    EXPECT_EQ(path.calls, std::vector<std::string>{"Serialize 18"});
    const std::vector<uint8_t> bytes(out.GetBuffer(), out.GetBuffer() + out.GetPosition());
    // With no source and no muted node, Build stops after the size, which gives the exact bytes a
    // version 18 file must start with.
    const std::vector<uint8_t> head = Build("GRD", "18", true, 12, 10, nullptr, false);
    // Has to stop the test on failure, since std::equal below would otherwise run past the end of
    // `bytes`.
    ASSERT_GT(bytes.size(), head.size());
    EXPECT_TRUE(std::equal(head.begin(), head.end(), bytes.begin())) << "signature, version, game version, size";

    sbGridManager back;
    ASSERT_TRUE(back.Init(12, 10));
    awdGridFile::MutedNode muted;
    bool hasMuted = false;
    path.calls.clear();
    EXPECT_TRUE(Load(bytes, back, &muted, &hasMuted, &path));
    EXPECT_FLOAT_EQ(back.GetCell(3, 4)->height, 42.0f);
    EXPECT_TRUE(hasMuted);
    EXPECT_EQ(muted.a, 3u);
    EXPECT_EQ(muted.b, 5u);
    EXPECT_EQ(path.calls, std::vector<std::string>{"LevelSerialize 0 18"}) << "the routes are rebuilt from the grid";
}

TEST_F(awdGridFileTest, HeadersOfEachVersionAreReadOrRefused)
{
    sbGridManager source;
    ASSERT_TRUE(source.Init(12, 10));
    // Version text must be digits throughout: "18a", "" and "-18" all end in error #2, while 1 and
    // 19 parse and are then refused by the range 2 to 18.
    const struct
    {
        const char* what;
        std::vector<uint8_t> bytes;
        bool ok;
        bool hasMuted;
        const char* report; // on channel -1, or null
    } cases[] = {
        {"lower-case signature", Build("grd", "18", true, 12, 10, &source, true), true, true, nullptr},
        {"version 17 ends after the grid", Build("GRD", "17", true, 12, 10, &source, false), true, false, nullptr},
        {"version 11 has no game version", Build("GRD", "11", false, 12, 10, &source, false), true, false, nullptr},
        {"bad signature", Build("GRX", "18", true, 12, 10, &source, true), false, false, "Invalid grid file (#1)"},
        {"version text 18a", Build("GRD", "18a", true, 12, 10, &source, true), false, false, "Invalid grid file (#2)"},
        {"empty version text", Build("GRD", "", true, 12, 10, &source, true), false, false, "Invalid grid file (#2)"},
        {"signed version text", Build("GRD", "-18", true, 12, 10, &source, true), false, false,
         "Invalid grid file (#2)"},
        {"version 1", Build("GRD", "1", false, 12, 10, &source, false), false, false,
         "Unsupported save version (1).\nMin version supported = 2"},
        {"version 19", Build("GRD", "19", true, 12, 10, &source, true), false, false,
         "Unknown save version (19).\nMax version supported = 18"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        kxErrorCapture capture({kxERR_FAILED});
        sbGridManager into;
        ASSERT_TRUE(into.Init(12, 10));
        // Starts as true so that Load must clear it itself, both for older versions and for
        // refused files.
        bool hasMuted = true;
        EXPECT_EQ(Load(c.bytes, into, nullptr, &hasMuted), c.ok);
        EXPECT_EQ(hasMuted, c.hasMuted);
        if (c.report)
        {
            ASSERT_FALSE(capture.Reports().empty());
            EXPECT_EQ(capture.Reports()[0].text, c.report);
        }
    }
}

TEST_F(awdGridFileTest, AFileOfAnotherGridSizeWarnsAndLeavesTheGridAsItWas)
{
    sbGridManager level;
    // Only the width differs from the stored 100 by 100 grid, so matching heights must not be
    // enough to accept the file.
    ASSERT_TRUE(level.Init(120, 100));
    level.GetCell(7, 7)->height = 5.0f;
    sbGridManager stored;
    ASSERT_TRUE(stored.Init(100, 100));
    kxErrorCapture capture({kxERR_TRACE, kxERR_FAILED});
    EXPECT_FALSE(Load(Build("GRD", "18", true, 100, 100, &stored, true), level));
    // Both codes are captured and exactly one report is expected, so a failure report added to the
    // warning would break this.
    ASSERT_EQ(capture.Reports().size(), 1u);
    EXPECT_EQ(capture.Reports()[0].code, kxERR_TRACE);
    EXPECT_EQ(capture.Reports()[0].text,
              "Warning : Unable to load grid file.\nGrid size is different (local=120,100  File=100,100)");
    EXPECT_FLOAT_EQ(level.GetCell(7, 7)->height, 5.0f);
}

TEST_F(awdGridFileTest, AFileCutShortIsNotRead)
{
    sbGridManager source;
    ASSERT_TRUE(source.Init(12, 10));
    const std::vector<uint8_t> whole = Build("GRD", "18", true, 12, 10, &source, true, 1, 2);
    kxErrorCapture capture;
    // For this header the cuts fall before any data, inside the signature's length, inside the
    // version's length (bytes 8 to 11), halfway, and one byte short of the muted node's end. The
    // last one shows that a complete grid with an incomplete tail still counts as a failure.
    for (size_t cut : {size_t(0), size_t(3), size_t(10), whole.size() / 2, whole.size() - 1})
    {
        SCOPED_TRACE(cut);
        sbGridManager into;
        ASSERT_TRUE(into.Init(12, 10));
        EXPECT_FALSE(Load(std::vector<uint8_t>(whole.begin(), whole.begin() + cut), into));
    }
}

TEST_F(awdGridFileTest, AMissingFileIsReported)
{
    kxErrorCapture capture({kxERR_FAILED});
    // A null stream makes Load open the file by its name.
    EXPECT_FALSE(awdGridFile::Load(kxString("Save/NoSuchSave.grid"), nullptr, grid, nullptr, nullptr, nullptr));
    ASSERT_FALSE(capture.Reports().empty());
    EXPECT_EQ(capture.Reports().back().text, "Load GRID Error.\nUnable to open file 'Save/NoSuchSave.grid'");
}

TEST_F(awdGridFileTest, AGridFileThatCannotBeWrittenKeepsTheFormerFile)
{
    ASSERT_TRUE(awdGridFile::Save(kxString("slot.grid"), nullptr, grid, nullptr, {}));
    const auto former = std::filesystem::file_size("slot.grid");
    sbGridManager bigger;
    // 1600 cells against 120 make the two files differ in size, so file_size alone tells which
    // grid is on disk.
    ASSERT_TRUE(bigger.Init(40, 40));
    // The temporary file beside it cannot be made (a folder of that name is in the way).
    std::filesystem::create_directories("slot.grid~new/x");
    // The folder holds a subfolder, so a plain remove of that name fails as well and the obstacle
    // stays in place during the save.
    EXPECT_FALSE(awdGridFile::Save(kxString("slot.grid"), nullptr, bigger, nullptr, {}));
    EXPECT_EQ(std::filesystem::file_size("slot.grid"), former);
    std::filesystem::remove_all("slot.grid~new");
    // The same call succeeds once the folder is gone, which shows that the folder caused the
    // refusal and that an existing file can be replaced.
    EXPECT_TRUE(awdGridFile::Save(kxString("slot.grid"), nullptr, bigger, nullptr, {}));
    EXPECT_GT(std::filesystem::file_size("slot.grid"), former);
}
