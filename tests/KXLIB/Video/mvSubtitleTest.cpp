// Movie subtitles: the file's lines, the even spread, the text at a movie time, refused names.
#include "KXLIB/Core/kxError.h"
#include "KXLIB/Video/mvSubtitle.h"
#include "tests/KXLIB/Core/kxErrorCapture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace
{

// Replaces a file of the same name. Binary mode keeps the line ends exactly as given, which the CR
// LF test needs.
void WriteFile(const std::string& name, const std::string& bytes)
{
    std::filesystem::create_directories(std::filesystem::path(name).parent_path());
    std::ofstream(name, std::ios::binary) << bytes;
}

// The buffer of a kxString may be null, and building a std::string from null is undefined, so null
// becomes "".
std::string Text(const kxString& s)
{
    return s.GetBuffer() ? s.GetBuffer() : "";
}

struct Shown
{
    float t;
    const char* text;
};

// Steps one subtitle object through the times in order, so each step starts from the state the
// last one left. Every update must hand the current text on to the previous one, even when the
// text stays the same: after 0 and then 2999 ms, both are "First".
void ExpectTexts(mvSubtitle& subtitles, std::initializer_list<Shown> shown)
{
    for (const Shown& s : shown)
    {
        std::string before = Text(subtitles.GetCurrentText());
        subtitles.Update(s.t);
        EXPECT_EQ(Text(subtitles.GetCurrentText()), s.text) << "at " << s.t << " ms";
        EXPECT_EQ(Text(subtitles.GetPreviousText()), before) << "at " << s.t << " ms";
    }
}

TEST(mvSubtitleTest, LinesWithoutEndsSpreadEvenlyOverTheMovie)
{
    WriteFile("Data/Video/Even.subtitle", "0\t0\tFirst\n0\t0\tSecond\n0\t0\tThird\n");
    mvSubtitle subtitles;
    ASSERT_TRUE(subtitles.Load("Data/Video/Even.subtitle", 9000.0f));
    ASSERT_EQ(subtitles.GetEntryCount(), 3u);
    // 9000 ms over three lines is 3000 each. A line ends 1 ms before the next one starts, except
    // the last, which ends with the movie.
    const float spans[3][2] = {{0, 2999}, {3000, 5999}, {6000, 9000}};
    for (uint32_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ(subtitles.GetEntry(i)->m_index, static_cast<int32_t>(i));
        EXPECT_EQ(subtitles.GetEntry(i)->m_start, spans[i][0]) << i;
        EXPECT_EQ(subtitles.GetEntry(i)->m_end, spans[i][1]) << i;
    }
    // An index past the end gives null rather than the last entry.
    EXPECT_EQ(subtitles.GetEntry(3), nullptr);
    // Between two entries (after one's end, before the next's start) and after the movie: no text.
    ExpectTexts(subtitles, {{0, "First"},
                            {2999, "First"},
                            {2999.5f, ""},
                            {3000, "Second"},
                            {5999, "Second"},
                            {6000, "Third"},
                            {9000, "Third"},
                            {9000.5f, ""}});
}

TEST(mvSubtitleTest, TimedLinesShowTheirWholeTextInTheirSpan)
{
    // CR LF line ends and an empty line, as written on Windows: the CR is not part of the text.
    WriteFile(
        "Data/Video/Timed.subtitle",
        "1000\t2500\tThe year 2000, 0 degrees\r\n\r\n  3000.5 \t 4000\tSecond\tline\r\n5000\t6000\tLast");
    mvSubtitle subtitles;
    ASSERT_TRUE(subtitles.Load("Data/Video/Timed.subtitle", 8000.0f));
    ASSERT_EQ(subtitles.GetEntryCount(), 3u);
    // Entry 1 is the line after the blank one, so blank lines take no index. Spaces around a
    // number are skipped and its fraction is kept.
    EXPECT_EQ(subtitles.GetEntry(1)->m_start, 3000.5f);
    // Both ends of a span belong to it: 1000 and 2500 show the text, 999 and 2600 don't. Only the
    // first two tabs split the line, so the one inside "Second\tline" stays, and the last line
    // counts although no line end follows it.
    ExpectTexts(subtitles, {{0, ""},
                            {999, ""},
                            {1000, "The year 2000, 0 degrees"},
                            {2500, "The year 2000, 0 degrees"},
                            {2600, ""},
                            {3500, "Second\tline"},
                            {4500, ""},
                            {6000, "Last"},
                            {6001, ""}});
    // Loading again replaces the entries.
    WriteFile("Data/Video/One.subtitle", "0\t0\tOnly\n");
    // The same object is used again; entries left from the first file would make the count 4.
    ASSERT_TRUE(subtitles.Load("Data/Video/One.subtitle", 500.0f));
    ASSERT_EQ(subtitles.GetEntryCount(), 1u);
    // A single line without an end is both first and last, so it fills the whole movie.
    EXPECT_EQ(subtitles.GetEntry(0)->m_end, 500.0f);
}

TEST(mvSubtitleTest, OnlyTheFirstAndLastEntriesTakeTheMovieTimes)
{
    // A middle entry ending at 0 keeps it (and never shows); a last one ending at 0 ends with the movie.
    WriteFile("Data/Video/Ends.subtitle", "0\t1000\ta\n0\t0\tb\n2000\t0\tc\n");
    mvSubtitle subtitles;
    // The first line has an end of its own, so the lines are not spread evenly here: 1000 is kept,
    // and only the last entry takes the 7000 ms of the movie.
    ASSERT_TRUE(subtitles.Load("Data/Video/Ends.subtitle", 7000.0f));
    ASSERT_EQ(subtitles.GetEntryCount(), 3u);
    EXPECT_EQ(subtitles.GetEntry(0)->m_end, 1000.0f);
    EXPECT_EQ(subtitles.GetEntry(1)->m_end, 0.0f);
    EXPECT_EQ(subtitles.GetEntry(2)->m_end, 7000.0f);
    ExpectTexts(subtitles, {{500, "a"}, {1500, ""}, {2000, "c"}, {7000, "c"}});
}

TEST(mvSubtitleTest, LineFieldsAreReadAsNumbersAndText)
{
    struct Case
    {
        std::string line;
        float start, end;
        const char* text;
    };
    // A number is read as far as it makes sense and the rest up to the tab is dropped: "1e3" is 1,
    // "2,5" is 2 and "10 20" is 10. A field with no digits, such as "-" or ".", is 0. Missing
    // fields give 0 and an empty text. In the line with three tabs, the first two end the empty
    // numbers and the third already belongs to the text.
    const Case cases[] = {{"12.5\t-3\tx", 12.5f, -3.0f, "x"},
                          {" \r 7.\t\t", 7.0f, 0.0f, ""},
                          {"abc", 0.0f, 0.0f, ""},
                          {"5", 5.0f, 0.0f, ""},
                          {"5\t6", 5.0f, 6.0f, ""},
                          {"\t\t\tx\ty", 0.0f, 0.0f, "\tx\ty"},
                          {"-\t.\tdot", 0.0f, 0.0f, "dot"},
                          {"1e3\t2,5\tz", 1.0f, 2.0f, "z"},
                          {"10 20\t30x\tt", 10.0f, 30.0f, "t"}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.line);
        mvSubtitleEntry e;
        // The length is passed along, so the line may be a piece of a larger buffer. The index is
        // stored as given and doesn't come from the line.
        e.Parse(c.line.data(), c.line.size(), 4);
        EXPECT_EQ(e.m_index, 4);
        EXPECT_EQ(e.m_start, c.start);
        EXPECT_EQ(e.m_end, c.end);
        EXPECT_EQ(Text(e.m_text), c.text);
    }
}

TEST(mvSubtitleTest, MissingEmptyAndOutsideFilesGiveNoSubtitles)
{
    WriteFile("Data/Video/Empty.subtitle", "");
    WriteFile("Data/Video/Blank.subtitle", "\n\r\n\n");
    // This file exists, so the cases naming it fail because of where it lies, not because it is
    // missing. Data/Video/../Other/Out.subtitle would open it if the ".." were let through.
    WriteFile("Data/Other/Out.subtitle", "0\t0\tx\n");
    WriteFile("Data/Video/Sub/In.subtitle", "0\t0\tx\n");
    struct Case
    {
        const char* name;
        bool loads;
        const char* report; // on the "Failed" channel, or null
    };
    // Failures differ in what they report: a missing file and a refused name are reported, while a
    // file that was read but holds no lines just returns false. The last two cases show that
    // backslashes, lower case and a folder below Data/Video are accepted.
    const Case cases[] = {
        {"Data/Video/None.subtitle", false, "Can't load Data/Video/None.subtitle"},
        {"Data/Video/Empty.subtitle", false, nullptr},
        {"Data/Video/Blank.subtitle", false, nullptr},
        {"Data/Other/Out.subtitle", false,
         "Subtitle file refused, not a name below Data/Video: Data/Other/Out.subtitle"},
        {"Data/Video/../Other/Out.subtitle", false,
         "Subtitle file refused, not a name below Data/Video: Data/Video/../Other/Out.subtitle"},
        {"../Data/Video/In.subtitle", false,
         "Subtitle file refused, not a name below Data/Video: ../Data/Video/In.subtitle"},
        {"/Data/Video/In.subtitle", false,
         "Subtitle file refused, not a name below Data/Video: /Data/Video/In.subtitle"},
        {"C:\\Data\\Video\\In.subtitle", false,
         "Subtitle file refused, not a name below Data/Video: C:\\Data\\Video\\In.subtitle"},
        {"Data/Video", false, "Subtitle file refused, not a name below Data/Video: Data/Video"},
        {"Data\\Video\\Sub\\In.subtitle", true, nullptr},
        {"data/video/Sub/In.subtitle", true, nullptr}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A new capture and a new subtitle object for each case, so no report or entry carries
        // over from the one before.
        kxErrorCapture capture({kxERR_FAILED});
        mvSubtitle subtitles;
        EXPECT_EQ(subtitles.Load(c.name, 1000.0f), c.loads);
        std::vector<std::string> reports = capture.Texts(kxERR_FAILED);
        if (c.report)
            EXPECT_EQ(reports, std::vector<std::string>{c.report});
        else
            EXPECT_TRUE(reports.empty());
        if (!c.loads)
        {
            EXPECT_EQ(subtitles.GetEntryCount(), 0u);
            // A failed load must leave an object that can still be updated, as a movie would go on
            // doing.
            subtitles.Update(10.0f);
            EXPECT_TRUE(subtitles.GetCurrentText().IsEmpty());
        }
    }
}

} // namespace
