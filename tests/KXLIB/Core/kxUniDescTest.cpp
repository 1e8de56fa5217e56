/*
 * Feeds UTF-16 description files, whose lines pair a key with a quoted text, to the parser and to
 * the manager that loads them by language. The first tests drive kxUniDescFile directly: byte
 * order, quoting, malformed lines and odd sizes. The later ones go through kxUniDesc, where
 * AddFile returns a slot number, the current language picks the folder, and a reload fills the
 * slots anew. The fixture supplies a folder for the files and collects error reports, so a test
 * can also demand silence.
 */
#include "KXLIB/Core/kxUniDesc.h"

#include "KXLIB/Core/kxCoreInstruction.h"
#include "KXLIB/Core/kxUniDescFile.h"
#include "kxErrorCapture.h"
#include "kxFileTestFolder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
enum class Order
{
    LittleWithMark,
    BigWithMark,
    LittleWithoutMark,
};

// The bytes of a UTF-16 description file.
std::string Utf16(const std::u16string& text, Order order)
{
    std::string bytes;
    if (order == Order::LittleWithMark)
        bytes += "\xFF\xFE";
    if (order == Order::BigWithMark)
        bytes += "\xFE\xFF";
    for (char16_t unit : text)
    {
        // Split by value and not by copying memory, so the result does not depend on the byte
        // order of the machine. U+00E9 gives lo E9 and hi 00, written as 00 E9 for big endian.
        const char lo = static_cast<char>(unit & 0xFF);
        const char hi = static_cast<char>(unit >> 8);
        if (order == Order::BigWithMark)
            bytes += {hi, lo};
        else
            bytes += {lo, hi};
    }
    return bytes;
}

std::u16string Text(const kxWString* s)
{
    // A missing key must not look like an empty text, which is a valid entry.
    return s ? std::u16string(s->GetText()) : u"<absent>";
}

class kxUniDescTest : public kxFileTestFolder
{
protected:
    void SetUp() override
    {
        // The base sets up first; whatever is reported up to then is dropped and cannot disturb
        // the tests.
        kxFileTestFolder::SetUp();
        m_capture.Clear();
    }

    // Filters by code and keeps the order of arrival, so comparing with a whole vector also checks
    // how many reports came.
    std::vector<std::string> Texts(int32_t code) const
    {
        std::vector<std::string> texts;
        for (const kxCapturedReport& r : m_capture.Reports())
            if (r.code == code)
                texts.push_back(r.text);
        return texts;
    }

    kxErrorCapture m_capture{kxERR_FAILED, kxERR_TRACE, static_cast<int32_t>(0x80000021u)};
};

TEST_F(kxUniDescTest, EitherByteOrderMarkOrNoneYieldsTheEntries)
{
    const std::pair<Order, const char*> orders[] = {
        {Order::LittleWithMark, "FF FE"},
        {Order::BigWithMark, "FE FF"},
        {Order::LittleWithoutMark, "no mark"},
    };
    for (const auto& [order, name] : orders)
    {
        SCOPED_TRACE(name);
        // The same file name is overwritten in each round, so nothing but the byte order differs.
        WriteFile("desc.txt", Utf16(u"k1 \"t1\"\n", order));
        kxUniDescFile file("desc.txt", "");
        ASSERT_TRUE(file.Load("desc.txt"));
        EXPECT_EQ(file.GetCount(), 1u);
        EXPECT_EQ(Text(file.GetText("k1")), u"t1");
        EXPECT_TRUE(m_capture.Reports().empty());
    }
}

TEST_F(kxUniDescTest, LinesKeepTheirTextBetweenTheQuotes)
{
    // Seven lines give four entries: the blank one and the one with just a tab add nothing, and
    // the second title replaces the first. Words after the closing quote are ignored, and the last
    // line counts without a line feed.
    const std::u16string text = u"\r\n"
                                u"  title\t\"Le caf\u00e9 br\u00fble\"\r\n"
                                u"\t\r\n"
                                u"cjk \"\u4e2d\u6587\" trailing words\r\n"
                                u"empty \"\"\r\n"
                                u"title \"replaced\"\r\n"
                                u"last \"no line feed\"";
    WriteFile("desc.txt", Utf16(text, Order::BigWithMark));
    kxUniDescFile file("desc.txt", "");
    ASSERT_TRUE(file.Load("desc.txt"));
    EXPECT_EQ(file.GetCount(), 4u);
    EXPECT_EQ(Text(file.GetText("title")), u"replaced");
    EXPECT_EQ(Text(file.GetText("cjk")), u"\u4e2d\u6587");
    EXPECT_EQ(Text(file.GetText("empty")), u"");
    EXPECT_EQ(Text(file.GetText("last")), u"no line feed");
    EXPECT_TRUE(m_capture.Reports().empty());
}

TEST_F(kxUniDescTest, KeysKeepTheLowByteOfEachUnit)
{
    // The low bytes of U+0141 and U+0142 are 0x41 and 0x42, so the key is found as "AB". The text
    // keeps its full units.
    WriteFile("desc.txt", Utf16(u"\u0141\u0142 \"wide key\"", Order::LittleWithMark));
    kxUniDescFile file("desc.txt", "");
    ASSERT_TRUE(file.Load("desc.txt"));
    EXPECT_EQ(Text(file.GetText("AB")), u"wide key");
}

TEST_F(kxUniDescTest, AKeyWithoutBothQuotesIsReportedAndAddsNothing)
{
    // No text at all, a missing closing quote, and a carriage return between key and text. In the
    // third case the quotes no longer count for the key, and the whole input still gives a single
    // report.
    const char16_t* lines[] = {
        u"lonely",
        u"open \"never closed",
        u"split\r\"text\"",
    };
    for (const char16_t* line : lines)
    {
        SCOPED_TRACE(testing::PrintToString(std::u16string(line)));
        m_capture.Clear();
        WriteFile("desc.txt", Utf16(line, Order::LittleWithMark));
        kxUniDescFile file("desc.txt", "");
        // A bad line does not fail the load; it shows in the report and the count.
        ASSERT_TRUE(file.Load("desc.txt"));
        EXPECT_EQ(file.GetCount(), 0u);
        EXPECT_EQ(Texts(kxERR_FAILED), std::vector<std::string>{"kxUniDesc::ReadLine -> Key without unicode string"});
    }
}

TEST_F(kxUniDescTest, AnOddLastByteAndAMarkAloneAreHarmless)
{
    // Two bytes of mark, five units and one stray byte make 13; the half unit at the end must be
    // left out.
    WriteFile("odd.txt", Utf16(u"k \"v\"", Order::LittleWithMark) + "\x41");
    kxUniDescFile odd("odd.txt", "");
    ASSERT_TRUE(odd.Load("odd.txt"));
    EXPECT_EQ(Text(odd.GetText("k")), u"v");

    WriteFile("mark.txt", "\xFF\xFE");
    kxUniDescFile mark("mark.txt", "");
    EXPECT_TRUE(mark.Load("mark.txt"));
    EXPECT_EQ(mark.GetCount(), 0u);
}

TEST_F(kxUniDescTest, FilesComeFromTheLanguageFolder)
{
    WriteFile("en/menu.txt", Utf16(u"play \"Play\"", Order::LittleWithMark));
    WriteFile("menu.txt", Utf16(u"play \"no language\"", Order::LittleWithMark));
    kxUniDesc desc;
    const int32_t noLanguage = desc.AddFile("menu.txt", "Data");
    // Changing the language this way touches no loaded file: the first slot still answers "no
    // language" at the end, and the same name added again gets a slot of its own.
    desc.SetLanguage("en");
    const int32_t english = desc.AddFile("menu.txt", "Data");
    ASSERT_NE(desc.GetFile(noLanguage), nullptr);
    ASSERT_NE(desc.GetFile(english), nullptr);
    EXPECT_EQ(Text(desc.GetFile(noLanguage)->GetText("play")), u"no language");
    EXPECT_EQ(Text(desc.GetFile(english)->GetText("play")), u"Play");
    EXPECT_STREQ(desc.GetFile(english)->GetFolder().GetText(), "Data");
}

TEST_F(kxUniDescTest, AMissingFileLeavesANullSlotThatReloadSkips)
{
    WriteFile("fr/a.txt", Utf16(u"k \"fr\"", Order::LittleWithMark));
    WriteFile("de/a.txt", Utf16(u"k \"de\"", Order::LittleWithMark));
    // b.txt exists in German, so the slot that stays null after Reload was skipped and not merely
    // missed again.
    WriteFile("de/b.txt", Utf16(u"k \"de b\"", Order::LittleWithMark));
    kxUniDesc desc;
    desc.SetLanguage("fr");
    EXPECT_EQ(desc.AddFile("a.txt", ""), 0);
    // The failed file still takes number 1, which keeps slot numbers in step with the calls.
    EXPECT_EQ(desc.AddFile("b.txt", ""), 1);
    EXPECT_EQ(Texts(kxERR_FAILED), std::vector<std::string>{"Can't read fr/b.txt"});
    EXPECT_EQ(desc.GetFile(1), nullptr);

    desc.SetLanguage("de");
    desc.Reload();
    EXPECT_EQ(Text(desc.GetFile(0)->GetText("k")), u"de");
    EXPECT_EQ(desc.GetFile(1), nullptr);
    EXPECT_EQ(desc.GetFileCount(), 2);
}

TEST_F(kxUniDescTest, ALanguageOutsideTheDataRootIsRefused)
{
    // One name climbs out of the root by a relative step, the other is an absolute path.
    for (const char* language : {"..", "/tmp"})
    {
        SCOPED_TRACE(language);
        m_capture.Clear();
        kxUniDesc desc;
        desc.SetLanguage(language);
        EXPECT_EQ(desc.Load("menu.txt", ""), nullptr);
        EXPECT_FALSE(m_capture.Reports().empty());
    }
}

TEST_F(kxUniDescTest, SetLanguageSwitchesTheLanguageAndReloadsEveryFile)
{
    // The instruction table is shared by the process, so one made by an earlier test is used
    // again.
    kxInstruction* table = kxInstruction::s_GetInstance();
    if (!table)
        table = kxInitDecodeInstruction();
    ASSERT_NE(table, nullptr);
    kxUniDesc* desc = kxUniDesc::s_Init();
    ASSERT_NE(desc, nullptr);
    EXPECT_EQ(kxUniDesc::s_GetInstance(), desc);
    EXPECT_EQ(kxUniDesc::s_Init(), desc);
    // Looked up in lower case here and run below in two other spellings: the case of a command
    // does not matter.
    ASSERT_NE(table->Find("kxsetlanguage"), nullptr);

    WriteFile("fr/ui.txt", Utf16(u"yes \"oui\"", Order::LittleWithMark));
    WriteFile("en/ui.txt", Utf16(u"yes \"yes\"", Order::BigWithMark));
    // Must come before AddFile, so that the slot is first filled from the fr folder.
    EXPECT_TRUE(table->Execute("kxSetLanguage fr"));
    const int32_t slot = desc->AddFile("ui.txt", "");
    ASSERT_NE(desc->GetFile(slot), nullptr);
    EXPECT_EQ(Text(desc->GetFile(slot)->GetText("yes")), u"oui");

    // Unlike the plain SetLanguage call in the test above, the command also reloads. The English
    // file has the other byte order, so the mark has to be read afresh for each load.
    EXPECT_TRUE(table->Execute("KXSETLANGUAGE en"));
    EXPECT_STREQ(desc->GetLanguage().GetText(), "en");
    ASSERT_NE(desc->GetFile(slot), nullptr);
    EXPECT_EQ(Text(desc->GetFile(slot)->GetText("yes")), u"yes");
    // Without an argument the command fails.
    EXPECT_FALSE(table->Execute("kxSetLanguage"));
}
} // namespace
