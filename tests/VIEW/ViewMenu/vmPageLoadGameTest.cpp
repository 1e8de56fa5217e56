// The summary block of save games: its bytes, its round trip, the reports of a damaged block and the
// refusal of a title the file cannot hold.
#include "VIEW/ViewMenu/vmPageLoadGame.h"

#include "KXLIB/Core/kxDateTime.h"
#include "KXLIB/Core/kxStreamBin.h"
#include "tests/KXLIB/Core/kxErrorCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace
{
std::string Write(const char* title, const kxDateTime& time)
{
    kxStreamBin out;
    out.SetDirection(kxSTREAM_WRITE);
    kxString text(title);
    // The same function writes these values and, in Read, fills them through its references, so
    // the constant time is copied into a variable first.
    kxDateTime date = time;
    EXPECT_TRUE(vmPageLoadGame::s_SerializeSaveHeader(out, text, date));
    // The size is passed because the block holds zero bytes, at which a plain C string would end.
    return std::string(reinterpret_cast<const char*>(out.GetBuffer()), out.GetSize());
}

bool Read(const std::string& bytes, kxString& title, kxDateTime& time)
{
    kxStreamBin in;
    in.CopyFrom(bytes.data(), static_cast<uint32_t>(bytes.size()), 0);
    in.SetDirection(kxSTREAM_READ);
    return vmPageLoadGame::s_SerializeSaveHeader(in, title, time);
}

TEST(vmPageLoadGame, TheSummaryIsTaggedAndHoldsTheTitleAndTheMinute)
{
    const std::string bytes = Write("&Harbour", kxDateTime(2005, 7, 14, 10, 20, 33));
    // In order: the begin tag, a version byte of 0, the title's length in four bytes, low byte
    // first, the title, five two-byte numbers and the end tag. The length 9 is the 8 characters of
    // &Harbour plus its closing zero; D5 07 is 0x07D5, the year 2005, followed by month, day, hour
    // and minute. The literals need explicit lengths because of their zeros.
    const std::string expected = std::string("\xAA\xAA\xFF\xFF", 4) + std::string(1, '\0') +
                                 std::string("\x09\0\0\0&Harbour\0", 13) +
                                 std::string("\xD5\x07\x07\0\x0E\0\x0A\0\x14\0", 10) + std::string("\xCC\xCC\xBB\xBB", 4);
    EXPECT_EQ(bytes, expected);

    kxString title;
    kxDateTime time;
    ASSERT_TRUE(Read(bytes, title, time));
    EXPECT_STREQ(title.GetText(), "&Harbour");
    EXPECT_EQ(time, kxDateTime(2005, 7, 14, 10, 20, 0)) << "seconds are not kept";
}

TEST(vmPageLoadGame, ADamagedBlockIsReportedAndReadOn)
{
    const std::string good = Write("T", kxDateTime(2004, 1, 2, 3, 4, 0));
    // Each case spoils one byte: the first of the begin tag, the version byte behind its four
    // bytes, or the last of the end tag. One report must follow, with title and year still read.
    const struct
    {
        size_t at;
        char byte;
        const char* report;
    } cases[] = {{0, 'x', "File Error : Invalid BEGIN Tag"},
                 {4, 1, "Incompatible file version. Unable to load file"},
                 {good.size() - 1, 'x', "File Error : Invalid END Tag"}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.report);
        std::string bytes = good;
        bytes[c.at] = c.byte;
        kxErrorCapture capture{kxERR_FAILED};
        kxString title;
        kxDateTime time;
        EXPECT_TRUE(Read(bytes, title, time));
        EXPECT_STREQ(title.GetText(), "T");
        EXPECT_EQ(time.year, 2004);
        ASSERT_EQ(capture.Reports().size(), 1u);
        EXPECT_EQ(capture.Reports()[0].text, c.report);
    }
}

TEST(vmPageLoadGame, TitlesTheFileCannotHoldAreRefused)
{
    const std::string good = Write("Title", kxDateTime(2004, 1, 2, 3, 4, 0));
    // The block is written with length 6, for Title and its closing zero. Refused are a length
    // without room for that zero, a huge one, one past the limit, and 7 when only 5 bytes follow.
    const uint32_t lengths[] = {0, 0xFFFFFFF0u, vmPageLoadGame::MAX_TITLE_BYTES + 1, 7};
    for (uint32_t length : lengths)
    {
        SCOPED_TRACE(length);
        std::string bytes = good;
        // The length starts at byte 5, after the four tag bytes and the version byte.
        std::memcpy(&bytes[5], &length, 4);
        if (length == 7)
            bytes.resize(5 + 4 + 5); // the title's bytes stop short
        kxErrorCapture capture{kxERR_FAILED, kxERR_STREAM};
        kxString title;
        kxDateTime time;
        EXPECT_FALSE(Read(bytes, title, time));
    }
}
} // namespace
