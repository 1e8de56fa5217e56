/*
 * Runs the two serializers of netgNetworkManager, Serialize and LevelSerialize, over in-memory
 * streams and checks the exact bytes. A block is a begin tag, one version byte, any inner blocks
 * and an end tag. Tests either write blocks and read them back, or feed hand-built bytes to the
 * reader. The return value tells whether the stream held the whole block, while a kxErrorCapture
 * collects what was reported about its contents, so the two outcomes are checked separately.
 */
#include "NETWORK/NetGame/netgNetworkManager.h"

#include "KXLIB/Core/kxStreamBin.h"
#include "WORLD/WorldBase/wpProperty.h"
#include "WORLD/WorldBase/wpPropertySet.h"
#include "tests/KXLIB/Core/kxErrorCapture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace
{
using Bytes = std::vector<uint8_t>;

const Bytes kBegin = {0xAA, 0xAA, 0xFF, 0xFF};
const Bytes kEnd = {0xCC, 0xCC, 0xBB, 0xBB};

Bytes Join(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

class netgNetworkManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The manager is built after both static set-ups, and TearDown destroys it before either
        // is released, undoing the steps in reverse order. Keep the two methods mirrored when
        // adding another static.
        wpProperty::s_InitStatic();
        wpPropertySet::s_InitStatic();
        manager = std::make_unique<netgNetworkManager>();
    }
    void TearDown() override
    {
        manager.reset();
        wpPropertySet::s_ReleaseStatic();
        wpProperty::s_ReleaseStatic();
    }

    static Bytes Written(kxStreamBin& out) { return Bytes(out.GetBuffer(), out.GetBuffer() + out.GetSize()); }
    static void Feed(kxStreamBin& in, const Bytes& bytes)
    {
        in.CopyFrom(bytes.data(), static_cast<uint32_t>(bytes.size()), 0);
        in.SetDirection(kxSTREAM_READ);
    }

    std::unique_ptr<netgNetworkManager> manager;
    // googletest builds a new fixture for each test, so the captured reports start empty every
    // time.
    kxErrorCapture capture{kxERR_FAILED};
};
} // namespace

TEST_F(netgNetworkManagerTest, CreateNamesTheManager)
{
    // A different name is set first, so the expected one can only come from Create.
    manager->SetName("Other");
    manager->Create();
    EXPECT_STREQ(manager->GetName(), "NetworkManager");
    EXPECT_EQ(manager->GetBuildState(), wmBUILD_CREATED);
}

TEST_F(netgNetworkManagerTest, ItsBlocksAreWrittenAtTheirVersionsAndReadBackWhole)
{
    kxStreamBin save;
    save.SetDirection(kxSTREAM_WRITE);
    // The 18 passed in does not show up in the bytes: each block carries its own version, 0 for
    // the save block and 2 for the level block, nine bytes in all (4 + 1 + 4).
    ASSERT_TRUE(manager->Serialize(save, 18));
    EXPECT_EQ(Written(save), Join({kBegin, {0}, kEnd}));

    kxStreamBin level;
    level.SetDirection(kxSTREAM_WRITE);
    ASSERT_TRUE(manager->LevelSerialize(0, level, 18));
    EXPECT_EQ(Written(level), Join({kBegin, {2}, kEnd}));

    for (kxStreamBin* stream : {&save, &level})
    {
        // Reads from a fresh copy of the written bytes; the pointer comparison picks the reader
        // that matches the writer. Nothing remaining means all nine bytes were consumed.
        kxStreamBin in;
        Feed(in, Written(*stream));
        ASSERT_TRUE(stream == &save ? manager->Serialize(in, 18) : manager->LevelSerialize(0, in, 18));
        EXPECT_EQ(in.GetRemaining(), 0u);
    }
    EXPECT_TRUE(capture.Reports().empty());
}

TEST_F(netgNetworkManagerTest, LevelBlocksBeforeVersionTwoHaveThreeEmptyBlocksThatAreSkipped)
{
    const Bytes empty = Join({kBegin, {0}, kEnd});
    for (uint8_t version : {0, 1})
    {
        SCOPED_TRACE(static_cast<int>(version));
        // 37 bytes: 4 + 1 for the outer start, three inner blocks of 9, 4 for the outer end and
        // one stray byte. A reader that skips the right amount stops after 36.
        const Bytes bytes = Join({kBegin, {version}, empty, empty, empty, kEnd, {0x5A}});
        kxStreamBin in;
        Feed(in, bytes);
        ASSERT_TRUE(manager->LevelSerialize(0, in, 18));
        EXPECT_EQ(in.GetRemaining(), 1u) << "the byte after the block stays for the next reader";
        EXPECT_TRUE(capture.Reports().empty());
    }
}

TEST_F(netgNetworkManagerTest, BadBlocksAreReportedAndReadingGoesOnUntilTheStreamEnds)
{
    const Bytes empty = Join({kBegin, {0}, kEnd});
    const Bytes wrongTag = {0x01, 0x02, 0x03, 0x04};
    // The result and the reports vary independently: a block that is too new is reported yet
    // returns true, while a lone begin tag returns false with no report. In the block cut short,
    // the second inner block lacks its end tag, and one report is expected even though the third
    // block and the outer end tag are absent too.
    const struct
    {
        const char* what;
        bool level;
        Bytes bytes;
        bool read;                      // the stream held the whole block
        std::vector<std::string> texts; // reports on channel -1
    } cases[] = {
        {"a newer level block", true, Join({kBegin, {3}, kEnd}), true,
         {"Incompatible file version. Unable to load file"}},
        {"a newer save block", false, Join({kBegin, {1}, kEnd}), true,
         {"Incompatible file version. Unable to load file"}},
        {"a legacy block of a newer version", true, Join({kBegin, {1}, empty, kBegin, {1}, kEnd, empty, kEnd}),
         true, {"Incompatible file version. Unable to load file"}},
        {"a wrong BEGIN tag", true, Join({wrongTag, {2}, kEnd}), true, {"File Error : Invalid BEGIN Tag"}},
        {"a wrong END tag", false, Join({kBegin, {0}, wrongTag}), true, {"File Error : Invalid END Tag"}},
        {"a legacy block cut short", true, Join({kBegin, {1}, empty, kBegin, {0}}), false,
         {"File Error : Invalid END Tag"}},
        {"no version byte", false, kBegin, false, {}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // One capture serves all rows, so without this a row would also see the reports of the
        // rows before it.
        capture.Clear();
        kxStreamBin in;
        Feed(in, c.bytes);
        const bool read = c.level ? manager->LevelSerialize(0, in, 18) : manager->Serialize(in, 18);
        EXPECT_EQ(read, c.read);
        EXPECT_EQ(capture.Texts(kxERR_FAILED), c.texts);
    }
}
