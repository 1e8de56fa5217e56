/*
 * Runs the string class through one set of typed tests for char and char16_t, then covers
 * conversions, UTF-8 output, the wide character functions and the stream layout. Expected values
 * are mostly byte text: Txt and Make bring it into the form under test and Narrow brings results
 * back, so one table serves both forms. Many checks turn on the difference between a string
 * without a buffer, where GetBuffer is null, and an empty string that has one. The stream tests
 * set the position, write limit and read counter of kxTestStream directly to rewind it, cut it
 * short or watch how a text arrives.
 */
#include "KXLIB/Core/kxStringBasic.h"

#include "KXLIB/Core/Base/kxMem.h"
#include "KXLIB/Core/kxStreamIO.h"
#include "tests/KXLIB/Core/kxErrorCapture.h"
#include "tests/KXLIB/Core/kxTestStream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace
{
// ASCII test text in either form.
template <class T>
std::basic_string<T> Txt(const std::string& s)
{
    std::basic_string<T> r;
    // Going through unsigned char keeps bytes above 0x7F positive: 0xE9 becomes 0x00E9 in the wide
    // form, where a signed char would give 0xFFE9.
    for (char c : s)
        r.push_back(static_cast<T>(static_cast<unsigned char>(c)));
    return r;
}

// The text of a string as bytes (each unit cut to 8 bits), for readable comparisons.
template <class T>
std::string Narrow(const kxStringBasic<T>& s)
{
    std::string r;
    // Follows GetLength, not the terminator, so a wrong length shows in the comparison. A unit
    // such as 0x1234 would come back as 0x34, so this suits only text whose units fit in a byte.
    for (int32_t i = 0; i < s.GetLength(); ++i)
        r.push_back(static_cast<char>(s.GetText()[i]));
    return r;
}

// Builds a string from byte text in the form under test. The widened temporary is gone when this
// returns, so the result depends on the constructor copying the characters. Input ends at its
// first zero because it passes through c_str().
template <class T>
kxStringBasic<T> Make(const std::string& s)
{
    return kxStringBasic<T>(Txt<T>(s).c_str());
}

// The code under which an overflowing Format reports. The value exceeds the int32_t maximum, hence
// the cast.
constexpr int32_t kFormatChannel = static_cast<int32_t>(0x80000030u);
} // namespace

// Holds no state; it exists to carry the character type, so each typed test below runs once for
// char and once for char16_t.
template <class T>
class kxStringBasicForms : public testing::Test
{
};
using Forms = testing::Types<char, char16_t>;
TYPED_TEST_SUITE(kxStringBasicForms, Forms);

TYPED_TEST(kxStringBasicForms, ReserveGivesSixteenOrTheNextPowerOfTwoAndNeverShrinks)
{
    using S = kxStringBasic<TypeParam>;
    struct Case
    {
        uint32_t n;
        uint32_t chars;
    };
    // The request is raised to at least 16 and then to a power of two, while exact powers stay: 16
    // gives 16, 17 gives 32, 1025 gives 2048. In the wide form 17 therefore means 64 bytes.
    const Case cases[] = {{0, 16}, {1, 16}, {15, 16}, {16, 16}, {17, 32}, {1000, 1024}, {1025, 2048}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.n);
        S s;
        ASSERT_TRUE(s.Reserve(c.n));
        EXPECT_EQ(c.chars * sizeof(TypeParam), s.GetCapacity()); // bytes for the wide form
        EXPECT_EQ(0, s.GetLength());
        EXPECT_EQ(TypeParam(0), s.GetBuffer()[0]);
    }

    // Growing must carry the text over to the new buffer, and the smaller request afterwards
    // succeeds without giving memory back.
    S s = Make<TypeParam>("keep me");
    ASSERT_TRUE(s.Reserve(100));
    EXPECT_EQ(128 * sizeof(TypeParam), s.GetCapacity());
    EXPECT_EQ("keep me", Narrow(s));
    EXPECT_TRUE(s.Reserve(3));
    EXPECT_EQ(128 * sizeof(TypeParam), s.GetCapacity());
}

TYPED_TEST(kxStringBasicForms, BuffersLiveOnTheirOwnHeap)
{
    const int32_t heap = sizeof(TypeParam) == 1 ? kxHEAP_STRINGS : kxHEAP_UNICODE;
    const int32_t other = sizeof(TypeParam) == 1 ? kxHEAP_UNICODE : kxHEAP_STRINGS;
    kxMem* mem = kxGetMem();
    // Counts are compared with this starting point rather than with zero, since other strings may
    // already live on these heaps.
    const int32_t blocks = mem->GetHeapBlocks(heap);
    const int32_t otherBlocks = mem->GetHeapBlocks(other);
    {
        kxStringBasic<TypeParam> s = Make<TypeParam>("abc");
        EXPECT_EQ(blocks + 1, mem->GetHeapBlocks(heap));
        // The text becomes 43 characters long and outgrows the first 16. The block count staying
        // at one more than before shows that the old buffer was released.
        s += Txt<TypeParam>(std::string(40, 'x')).c_str(); // grows past a node: still the same heap
        EXPECT_EQ(blocks + 1, mem->GetHeapBlocks(heap));
        EXPECT_EQ(otherBlocks, mem->GetHeapBlocks(other));
    }
    // The inner scope has ended, so the destructor must have returned the block.
    EXPECT_EQ(blocks, mem->GetHeapBlocks(heap));
}

TYPED_TEST(kxStringBasicForms, ConstructionAndAssignmentKeepBuffersApart)
{
    using S = kxStringBasic<TypeParam>;
    S none(static_cast<const TypeParam*>(nullptr));
    EXPECT_EQ(nullptr, none.GetBuffer());
    // GetText gives a readable empty text even without a buffer, while GetBuffer gives null.
    EXPECT_EQ(0, none.GetText()[0]);
    S copyOfNone(none);
    EXPECT_EQ(nullptr, copyOfNone.GetBuffer());

    S a = Make<TypeParam>("hello");
    S b(a);
    ASSERT_NE(a.GetBuffer(), b.GetBuffer());
    b.MakeUpper();
    EXPECT_EQ("hello", Narrow(a));
    EXPECT_EQ("HELLO", Narrow(b));

    a = a; // self-assignment changes nothing
    EXPECT_EQ("hello", Narrow(a));

    b = none; // a source without buffer clears, the buffer stays
    EXPECT_NE(nullptr, b.GetBuffer());
    EXPECT_EQ(0, b.GetLength());

    // The value of the assignment tells whether the string has a buffer, not whether it has text:
    // true here with an empty text, false for c below.
    const bool hadBuffer = (a = static_cast<const TypeParam*>(nullptr)); // null clears, the buffer stays
    EXPECT_TRUE(hadBuffer);
    EXPECT_EQ(0, a.GetLength());
    EXPECT_NE(nullptr, a.GetBuffer());
    S c;
    const bool noBuffer = (c = static_cast<const TypeParam*>(nullptr));
    EXPECT_FALSE(noBuffer);

    S tail = Make<TypeParam>("0123456789");
    // Source and target overlap, so clearing or overwriting the target before the source is read
    // would lose the text.
    tail = tail.GetBuffer() + 4; // taken from its own buffer
    EXPECT_EQ("456789", Narrow(tail));

    S moved(std::move(tail));
    EXPECT_EQ("456789", Narrow(moved));
    // Looking at the moved-from string is deliberate: its buffer has been handed over and it is
    // left without one.
    EXPECT_EQ(nullptr, tail.GetBuffer());
}

TYPED_TEST(kxStringBasicForms, AssignRangeClampsToTheSource)
{
    using S = kxStringBasic<TypeParam>;
    const S source = Make<TypeParam>("abcdef");
    S s;
    // The arguments are start and exclusive end: 1 to 4 gives bcd. An end of 100 is cut to the
    // length 6, and a reversed range gives an empty text but still succeeds.
    EXPECT_TRUE(s.AssignRange(source, 1, 4));
    EXPECT_EQ("bcd", Narrow(s));
    EXPECT_TRUE(s.AssignRange(source, 4, 100));
    EXPECT_EQ("ef", Narrow(s));
    EXPECT_TRUE(s.AssignRange(source, 3, 1));
    EXPECT_EQ("", Narrow(s));
    s = source;
    EXPECT_TRUE(s.AssignRange(s, 2, 5)); // from itself
    EXPECT_EQ("cde", Narrow(s));
}

TYPED_TEST(kxStringBasicForms, AppendingAllocatesAndSurvivesItsOwnText)
{
    using S = kxStringBasic<TypeParam>;
    S s;
    s += Txt<TypeParam>("").c_str();
    EXPECT_NE(nullptr, s.GetBuffer()); // appending to a string without buffer allocates it

    S t = Make<TypeParam>("something");
    t.Clear();
    // The new text must start at the front, with nothing of the nine old characters showing behind
    // it.
    t += Txt<TypeParam>("ab").c_str();
    EXPECT_EQ("ab", Narrow(t));
    EXPECT_EQ(2, t.GetLength());

    // A null pointer and a string without a buffer both append nothing.
    t += static_cast<const TypeParam*>(nullptr);
    t.Append(S());
    EXPECT_EQ("ab", Narrow(t));

    // Doubling a text onto itself across reallocations: 16 -> 32 -> 64 characters.
    S self = Make<TypeParam>("0123456789abc");
    // The appended text lies in the buffer being replaced, so its length and characters must be
    // taken before the old buffer goes. 13 characters become 26, which need 32 with the
    // terminator, and then 52, which need 64.
    self += self.GetBuffer();
    EXPECT_EQ("0123456789abc0123456789abc", Narrow(self));
    self.Append(self);
    EXPECT_EQ("0123456789abc0123456789abc0123456789abc0123456789abc", Narrow(self));
}

TYPED_TEST(kxStringBasicForms, TruncateCutsOnlyWithinTheText)
{
    auto s = Make<TypeParam>("abcdef");
    s.Truncate(3);
    EXPECT_EQ("abc", Narrow(s));
    s.Truncate(10); // beyond the text: nothing to reveal
    EXPECT_EQ("abc", Narrow(s));
    EXPECT_EQ(3, s.GetLength());
    // A negative length is ignored rather than treated as zero.
    s.Truncate(-1);
    EXPECT_EQ("abc", Narrow(s));
    s.Truncate(0);
    EXPECT_EQ("", Narrow(s));
    kxStringBasic<TypeParam> none;
    // Truncating must not allocate a buffer just to hold an empty text.
    none.Truncate(0);
    EXPECT_EQ(nullptr, none.GetBuffer());
}

TYPED_TEST(kxStringBasicForms, FormatAcceptsExactly1024Characters)
{
    kxErrorCapture capture;
    auto s = Make<TypeParam>("before");
    const std::string exact(1024, 'x');
    // The limit counts characters without the terminator. The %s argument is byte text in both
    // forms.
    EXPECT_EQ(1024, s.Format("%s", exact.c_str()));
    EXPECT_EQ(exact, Narrow(s));
    EXPECT_TRUE(capture.Reports().empty());

    s = Txt<TypeParam>("before").c_str();
    const std::string over(1025, 'y');
    // An overflowing call still returns the full length, not an error value. Only a result above
    // 1024, the report and the unchanged text show that nothing was stored.
    EXPECT_EQ(1025, s.Format("%s", over.c_str()));
    EXPECT_EQ("before", Narrow(s));
    ASSERT_EQ(1u, capture.Reports().size());
    EXPECT_EQ(kFormatChannel, capture.Reports()[0].code);
    EXPECT_EQ("Sprintf overflow", capture.Reports()[0].text);
    EXPECT_NE(std::string::npos, capture.Reports()[0].file.find("kxStringBasic.h")); // the header's source

    // A much longer result is cut by the formatter, not written past its buffer.
    const std::string huge(100000, 'z');
    EXPECT_EQ(100000, s.Format("%s", huge.c_str()));
    EXPECT_EQ("before", Narrow(s));
}

TYPED_TEST(kxStringBasicForms, FormatUsesTheCLocaleAndWidensBytes)
{
    auto s = Make<TypeParam>("");
    // 15 is the length of the whole result: 3 + 4 + 3 + 2 characters and three bars. The C locale
    // fixes the decimal separator as a point.
    EXPECT_EQ(15, s.Format("%d|%.2f|%g|%s", -42, 3.14159, 0.5, "ok"));
    EXPECT_EQ("-42|3.14|0.5|ok", Narrow(s));
    s.Format("%c", 0xE9);
    ASSERT_EQ(1, s.GetLength());
    EXPECT_EQ(TypeParam(sizeof(TypeParam) == 1 ? '\xE9' : 0xE9), s[0]); // zero-extended in the wide form
}

TYPED_TEST(kxStringBasicForms, SearchesReturnIndicesOrMinusOne)
{
    using T = TypeParam;
    auto s = Make<T>("abcabc");
    EXPECT_EQ(1, s.Find(Txt<T>("bc").c_str()));
    EXPECT_EQ(-1, s.Find(Txt<T>("cb").c_str()));
    EXPECT_EQ(2, s.FindChar(T('c')));
    EXPECT_EQ(-1, s.FindChar(T('z')));
    // The second argument is the start index, and the result still counts from the front. From 3
    // the next c is at 5; the last a, at 3, lies before 4; a start beyond the text finds nothing.
    EXPECT_EQ(5, s.Find(T('c'), 3));
    EXPECT_EQ(-1, s.Find(T('a'), 4));
    EXPECT_EQ(-1, s.Find(T('a'), 100));
    EXPECT_EQ(5, s.FindLast(T('c')));
    EXPECT_EQ(3, s.FindLast(T('a')));
    EXPECT_EQ(-1, s.FindLast(T('z')));
    kxStringBasic<T> none;
    // Without a buffer even an empty search text is not found, whereas kxStrStr finds one at the
    // start of any text.
    EXPECT_EQ(-1, none.Find(Txt<T>("").c_str()));
    EXPECT_EQ(-1, none.FindChar(T('a')));
    EXPECT_EQ(-1, none.FindLast(T('a')));
}

TYPED_TEST(kxStringBasicForms, EqualsNoCaseTreatsMissingBuffersAsNull)
{
    using T = TypeParam;
    auto s = Make<T>("Data\\Config");
    EXPECT_TRUE(s.EqualsNoCase(Txt<T>("DATA\\config").c_str()));
    // A matching beginning is not enough; the lengths must agree as well.
    EXPECT_FALSE(s.EqualsNoCase(Txt<T>("DATA\\conf").c_str()));
    EXPECT_FALSE(s.EqualsNoCase(nullptr));
    kxStringBasic<T> none;
    // A missing buffer equals a null pointer but differs from an empty text.
    EXPECT_TRUE(none.EqualsNoCase(nullptr));
    EXPECT_FALSE(none.EqualsNoCase(Txt<T>("").c_str()));
    auto accented = Make<T>("\xC9t\xE9");
    EXPECT_FALSE(accented.EqualsNoCase(Txt<T>("\xE9T\xE9").c_str())); // ASCII-only folding
    EXPECT_TRUE(accented.EqualsNoCase(Txt<T>("\xC9T\xE9").c_str()));
}

TYPED_TEST(kxStringBasicForms, IsNumericCountsTheCharactersThatPassed)
{
    struct Case
    {
        const char* text;
        bool numeric;
        int32_t examined;
    };
    // Signs are accepted at any place, so -4+2 passes, but a decimal point is not. The count is
    // also the index of the first character refused: 2 for 12a4.
    const Case cases[] = {{"", true, 0}, {"123", true, 3}, {"-4+2", true, 4}, {"12a4", false, 2}, {"1.5", false, 1}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        // Starting at -1 proves that the count is written even for the empty text.
        int32_t examined = -1;
        EXPECT_EQ(c.numeric, Make<TypeParam>(c.text).IsNumeric(&examined));
        EXPECT_EQ(c.examined, examined);
    }
}

// In-place edits, one table for both forms.
TYPED_TEST(kxStringBasicForms, EditsInPlace)
{
    using T = TypeParam;
    using S = kxStringBasic<T>;
    struct Case
    {
        const char* name;
        std::string input;
        std::function<void(S&)> edit;
        std::string expected;
    };
    // The stripping rule depends on the token. Two slashes cut each line, even inside quotes, so
    // b="//x" keeps only b=" before its line break. Another token, such as the hash, works on the
    // first line only and is ignored between quotes; StripIniComment does the same for the
    // semicolon. Line breaks survive in these cases. Both tokens are captured by reference and
    // must outlive the table.
    const std::basic_string<T> slashes = Txt<T>("//");
    const std::basic_string<T> hash = Txt<T>("#");
    // Erase takes a start and a count, and clamps the count. TrimRight stops at a line break,
    // while TrimRightAll removes those too. Unquote acts only when the first character is a quote
    // and then drops the last character whatever it is, so an open "abc becomes ab.
    // RemoveBlankLines drops lines of blanks and tabs, including an unterminated last one, but
    // keeps a line holding only a carriage return.
    const Case cases[] = {
        {"erase middle", "abcdef", [](S& s) { s.Erase(1, 2); }, "adef"},
        {"erase to end", "abcdef", [](S& s) { s.Erase(4, 10); }, "abcd"},
        {"erase past text", "abc", [](S& s) { s.Erase(5, 1); }, "abc"},
        {"trim left", " \t a b \t", [](S& s) { s.TrimLeft(); }, "a b \t"},
        {"trim right", " a b \t\r\n \t", [](S& s) { s.TrimRight(); }, " a b \t\r\n"},
        {"trim right all", " a b \t\r\n \t", [](S& s) { s.TrimRightAll(); }, " a b"},
        {"trim all blank", " \t ", [](S& s) { s.TrimLeft(); }, ""},
        {"unquote", "\"abc\"", [](S& s) { s.Unquote(); }, "abc"},
        {"unquote open", "\"abc", [](S& s) { s.Unquote(); }, "ab"},
        {"unquote lone quote", "\"", [](S& s) { s.Unquote(); }, ""},
        {"unquote unquoted", "abc\"", [](S& s) { s.Unquote(); }, "abc\""},
        {"slashes everywhere", "a=1 // one\r\nb=\"//x\"\n// all\nc",
         [&](S& s) { s.StripComment(slashes.c_str()); }, "a=1 \r\nb=\"\n\nc"},
        {"ini comment", "KEY = \"a;b\" ; note\nNEXT ; stays", [](S& s) { s.StripIniComment(); },
         "KEY = \"a;b\" \nNEXT ; stays"},
        {"token only first line", "x # one\r\ny # two", [&](S& s) { s.StripComment(hash.c_str()); },
         "x \r\ny # two"},
        {"token inside quotes", "\"a#b\" c", [&](S& s) { s.StripComment(hash.c_str()); }, "\"a#b\" c"},
        {"blank lines", "a\n \t\n\nb \n\r\n  ", [](S& s) { s.RemoveBlankLines(); }, "a\nb \n\r\n"},
        {"upper", "abc\xE9Z1", [](S& s) { s.MakeUpper(); }, "ABC\xE9Z1"},
        {"lower", "ABC\xC9z1", [](S& s) { s.MakeLower(); }, "abc\xC9z1"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        S s = Make<T>(c.input);
        c.edit(s);
        EXPECT_EQ(c.expected, Narrow(s));
        EXPECT_EQ(static_cast<int32_t>(c.expected.size()), s.GetLength());
        // Narrow relies on the length alone, so the terminator needs its own check after each
        // edit.
        EXPECT_EQ(T(0), s.GetText()[s.GetLength()]);
    }

    S none; // editing a string without buffer leaves it without one
    none.MakeUpper();
    none.TrimRightAll();
    none.RemoveBlankLines();
    none.StripIniComment();
    EXPECT_EQ(nullptr, none.GetBuffer());
}

TYPED_TEST(kxStringBasicForms, ScannersWalkALine)
{
    using T = TypeParam;
    int32_t pos = 0;
    auto number = Make<T>("-12.5e3");
    // The scanners advance pos past what they accept. The exponent is not part of a float here, so
    // the scan stops at the e, index 5; the integer scan stops at the point, index 3.
    EXPECT_TRUE(number.SkipFloat(pos));
    EXPECT_EQ(5, pos);
    pos = 0;
    EXPECT_TRUE(number.SkipInteger(pos));
    EXPECT_EQ(3, pos);

    // Positions used below: key at 2 to 4, the quoted part at 6 to 10, tail at 12 to 15, the line
    // break at 16 and 17, length 18.
    auto line = Make<T>("  key \"a b\" tail\r\n");
    pos = 0;
    EXPECT_TRUE(line.SkipSpaces(pos));
    EXPECT_EQ(2, pos);
    EXPECT_TRUE(line.SkipWord(pos));
    EXPECT_EQ(5, pos);
    line.SkipSpaces(pos);
    EXPECT_TRUE(line.SkipQuotedWord(pos)); // past the closing quote, to the next blank
    EXPECT_EQ(11, pos);
    line.SkipSpaces(pos);
    EXPECT_TRUE(line.SkipWord(pos));
    EXPECT_EQ(16, pos);
    // Line breaks count as blanks, so this runs from 16 to the end at 18; false says that no text
    // follows.
    EXPECT_FALSE(line.SkipSpaces(pos));
    EXPECT_EQ(line.GetLength(), pos);
    pos = 100;
    EXPECT_FALSE(line.SkipWord(pos));

    auto open = Make<T>("\"a b\r\nc\"");
    pos = 0;
    EXPECT_FALSE(open.SkipQuotedWord(pos)); // the closing quote is on another line
    auto unterminated = Make<T>("\"abc");
    pos = 0;
    EXPECT_FALSE(unterminated.SkipQuotedWord(pos));

    int32_t end = 0;
    pos = 0;
    // On success pos moves to the first character of the token and end lies just behind its last
    // one, here 2 and 5 for key.
    EXPECT_TRUE(line.NextToken(pos, end));
    EXPECT_EQ(2, pos);
    EXPECT_EQ(5, end);
    pos = 16;
    EXPECT_FALSE(line.NextToken(pos, end));

    kxStringBasic<T> token;
    pos = 0;
    std::vector<std::string> tokens;
    // Tokens split at blanks without regard to quotes, so "a b" arrives as two tokens, unlike with
    // SkipQuotedWord.
    while (token.CopyNextToken(line, pos))
        tokens.push_back(Narrow(token));
    EXPECT_EQ((std::vector<std::string>{"key", "\"a", "b\"", "tail"}), tokens);

    auto list = Make<T>("a,,bc,d");
    std::vector<std::string> parts;
    pos = 0;
    // Neighbouring separators give an empty part, and the last part needs no separator behind it.
    // The loop ends once pos has reached the length of the list.
    while (token.CopyUntil(list, pos, T(',')))
        parts.push_back(Narrow(token));
    EXPECT_EQ((std::vector<std::string>{"a", "", "bc", "d"}), parts);
    EXPECT_EQ(list.GetLength(), pos);

    // Words are counted from the given index and quotes do not join them: key, "a, b" and tail
    // make 4. From 12 only tail is left.
    EXPECT_EQ(4, line.CountWords(0));
    EXPECT_EQ(1, line.CountWords(12));
    EXPECT_EQ(0, line.CountWords(100));
    struct LineCase
    {
        const char* text;
        int32_t start;
        int32_t lines;
    };
    // A final line break does not open another line, but an empty line in the middle counts.
    // Starting at 2 in the last row leaves only b.
    const LineCase lineCases[] = {{"", 0, 0}, {"a", 0, 1}, {"a\n", 0, 1}, {"a\nb", 0, 2}, {"a\n\nb\n", 0, 3}, {"a\nb", 2, 1}};
    for (const LineCase& c : lineCases)
    {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.lines, Make<T>(c.text).CountLines(c.start));
    }
}

TEST(kxStringBasic, ByteOrderSwapIsWideOnly)
{
    // Each unit has its two bytes exchanged: 0x0041 becomes 0x4100 and 0x1234 becomes 0x3412.
    kxWString wide(u"A\u1234");
    wide.MakeIntelByteOrder();
    EXPECT_EQ(char16_t(0x4100), wide[0]);
    EXPECT_EQ(char16_t(0x3412), wide[1]);

    kxErrorCapture capture({kxERR_FAILED});
    kxString narrow("AB");
    // With single bytes there is nothing to swap: the call reports an error and leaves the text
    // alone.
    narrow.MakeIntelByteOrder();
    EXPECT_STREQ("AB", narrow.GetText());
    ASSERT_EQ(1u, capture.Reports().size());
    EXPECT_EQ(kxERR_FAILED, capture.Reports()[0].code);
    EXPECT_EQ("MakeIntelByteOrder not defined", capture.Reports()[0].text);
}

TEST(kxStringBasic, ConversionsTruncateAndZeroExtend)
{
    // Narrowing keeps the low byte of each unit, so 0x20AC turns into 0xAC and the length stays 3.
    // It is no encoding step; kxToUtf8String is the one that keeps such characters.
    kxWString wide(u"A\u20AC\u00E9");
    kxString narrow = kxToNarrowString(wide);
    EXPECT_STREQ("A\xAC\xE9", narrow.GetText());
    EXPECT_EQ(3, narrow.GetLength());

    kxWString back = kxToWideString(kxString("a\xE9"));
    ASSERT_EQ(2, back.GetLength());
    EXPECT_EQ(char16_t(0x00E9), back[1]);

    kxWString into(u"previous text");
    // The longer text already in the target must be replaced completely.
    kxCopyToWideString(kxString("xy"), into);
    EXPECT_EQ(2, into.GetLength());
    EXPECT_EQ(0, kxStrICmp(into.GetText(), u"XY"));

    // Conversion passes the missing buffer on instead of allocating an empty text.
    EXPECT_EQ(nullptr, kxToNarrowString(kxWString()).GetBuffer());
    EXPECT_EQ(nullptr, kxToWideString(kxString()).GetBuffer());

    char upper[8];
    // The result goes to a separate buffer that the caller must size for the text and its
    // terminator, here 5 of 8 bytes.
    kxStrToUpper("ab\xE9z", upper);
    EXPECT_STREQ("AB\xE9Z", upper);

    kxString out("n=");
    const int32_t value = 42;
    // The value is passed by address and its text goes behind what the string already holds; %04d
    // pads 42 to 0042.
    kxAppendFormattedInt(&value, out, "%04d");
    EXPECT_STREQ("n=0042", out.GetText());
}

TEST(kxStringBasic, WideTextLeavesTheEngineAsUtf8)
{
    // U+1F692 is stored as the pair D83D DE92 and must come out as one sequence of four bytes.
    // Half a pair has no UTF-8 form, so it becomes U+FFFD, the bytes EF BF BD. Some literals are
    // split so that a following b is not read as another hex digit.
    const struct
    {
        const char16_t* wide;
        const char* utf8;
    } cases[] = {
        {u"", ""},
        {u"Host", "Host"},
        {u"\u0141ukasz \u017b\u00f3\u0142\u0107", "\xc5\x81ukasz \xc5\xbb\xc3\xb3\xc5\x82\xc4\x87"},
        {u"\u20ac\u3000", "\xe2\x82\xac\xe3\x80\x80"},                 // three bytes each
        {u"\U0001F692", "\xf0\x9f\x9a\x92"},                          // a surrogate pair: one character
        {u"a\xd83d", "a\xef\xbf\xbd"},                                // a lone high surrogate at the end
        {u"\xde92" u"b", "\xef\xbf\xbd" "b"},                              // a lone low surrogate
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.utf8);
        EXPECT_STREQ(kxToUtf8String(kxWString(c.wide)).GetText(), c.utf8);
    }
}

TEST(kxStringBasic, WideCharacterFunctionsFollowTheNarrowOnes)
{
    EXPECT_EQ(0u, kxStrLen(u""));
    EXPECT_EQ(5u, kxStrLen(u"h\u00E9llo"));
    char16_t buffer[8];
    EXPECT_EQ(buffer, kxStrCpy(buffer, u"abc"));
    // Four units are compared so that the terminator is covered too.
    EXPECT_EQ(0, std::memcmp(buffer, u"abc", 4 * sizeof(char16_t)));

    struct CmpCase
    {
        const char* a;
        const char* b;
        int sign;
    };
    // The last row fixes the direction of case folding: the bracket is 0x5B, below a (0x61) but
    // above A (0x41), so the result is negative only if letters are folded to lower case.
    const CmpCase cmps[] = {{"abc", "ABC", 0}, {"abc", "abd", -1}, {"b", "A", 1}, {"ab", "abc", -1}, {"[", "a", -1}};
    for (const CmpCase& c : cmps)
    {
        SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
        const int narrow = kxStrICmp(c.a, c.b);
        const int wide = kxStrICmp(Txt<char16_t>(c.a).c_str(), Txt<char16_t>(c.b).c_str());
        // Only the sign of a comparison is checked, so both results are reduced to -1, 0 or 1.
        EXPECT_EQ(c.sign, (narrow > 0) - (narrow < 0));
        EXPECT_EQ(c.sign, (wide > 0) - (wide < 0));
    }

    const char16_t* text = u"path\\file.ext";
    EXPECT_EQ(text + 4, kxStrChr(text, u'\\'));
    EXPECT_EQ(nullptr, kxStrChr(text, u'/'));
    // Searching for the zero unit finds the terminator at index 13, just behind the text.
    EXPECT_EQ(text + 13, kxStrChr(text, u'\0'));
    EXPECT_EQ(text + 9, kxStrStr(text, u".ext"));
    EXPECT_EQ(text, kxStrStr(text, u""));
    EXPECT_EQ(nullptr, kxStrStr(text, u".exe"));
    EXPECT_EQ(nullptr, kxStrStr(u"ab", u"abc"));

    // The # fill shows exactly which units a call wrote. After a source that is too long, the
    // caller has to add the terminator.
    char16_t padded[6];
    std::fill(std::begin(padded), std::end(padded), u'#');
    kxStrNCpy(padded, u"ab", 5); // short source: zero-padded to n
    EXPECT_EQ(0, std::memcmp(padded, u"ab\0\0\0#", 6 * sizeof(char16_t)));
    std::fill(std::begin(padded), std::end(padded), u'#');
    kxStrNCpy(padded, u"abcdefgh", 3); // long source: no terminator added
    EXPECT_EQ(0, std::memcmp(padded, u"abc###", 6 * sizeof(char16_t)));

    char16_t mixed[] = u"aZ\u00E9\u00C9";
    kxStrUpr(mixed);
    // sizeof includes the terminator, so the check also shows that the conversion stopped there.
    EXPECT_EQ(0, std::memcmp(mixed, u"AZ\u00E9\u00C9", sizeof(mixed)));
    kxStrLwr(mixed);
    EXPECT_EQ(0, std::memcmp(mixed, u"az\u00E9\u00C9", sizeof(mixed)));
}

// Stream form.
TEST(kxStringBasicStream, EmptyStringsWriteTheirTerminatorOnly)
{
    kxTestStream narrowStream;
    EXPECT_TRUE(kxString().Write(narrowStream));
    // The stored form is a 4-byte little-endian count of bytes, terminator included, then the
    // text. An empty narrow text therefore counts 1 and a wide one 2.
    EXPECT_EQ((std::vector<uint8_t>{0x01, 0x00, 0x00, 0x00, 0x00}), narrowStream.bytes);

    kxTestStream wideStream;
    EXPECT_TRUE(kxWString().Write(wideStream));
    EXPECT_EQ((std::vector<uint8_t>{0x02, 0x00, 0x00, 0x00, 0x00, 0x00}), wideStream.bytes);

    narrowStream.position = 0;
    kxString back;
    EXPECT_TRUE(back.Read(narrowStream));
    // A string without a buffer is written like an empty one, so reading it back gives an
    // allocated empty text.
    EXPECT_NE(nullptr, back.GetBuffer());
    EXPECT_EQ(0, back.GetLength());

    wideStream.position = 0;
    kxWString wideBack;
    EXPECT_TRUE(wideBack.Read(wideStream));
    EXPECT_NE(nullptr, wideBack.GetBuffer());
    EXPECT_EQ(0, wideBack.GetLength());
}

TEST(kxStringBasicStream, TextsRoundTripThroughSerialize)
{
    kxTestStream stream;
    stream.SetDirection(kxSTREAM_WRITE);
    kxString narrow("Fireman");
    kxWString wide(u"Pompier \u00E9");
    EXPECT_TRUE(narrow.Serialize(stream));
    EXPECT_TRUE(wide.Serialize(stream));
    const std::vector<uint8_t> expectedStart{0x08, 0, 0, 0, 'F', 'i', 'r', 'e', 'm', 'a', 'n', 0, 0x14, 0, 0, 0, 'P', 0};
    ASSERT_GE(stream.bytes.size(), expectedStart.size());
    EXPECT_TRUE(std::equal(expectedStart.begin(), expectedStart.end(), stream.bytes.begin()));
    // The narrow text takes 4 + 8 bytes. The wide one takes 4 + 20, since nine characters and a
    // terminator need two bytes each.
    EXPECT_EQ(12u + 4u + 20u, stream.bytes.size());
    EXPECT_EQ(0xE9, stream.bytes[12 + 4 + 18 - 2]); // UTF-16LE

    stream.SetDirection(kxSTREAM_READ);
    stream.position = 0;
    // Starts with a longer text to show that nothing of it survives the read.
    kxString narrowBack("old text that is longer");
    kxWString wideBack;
    EXPECT_TRUE(narrowBack.Serialize(stream));
    EXPECT_TRUE(wideBack.Serialize(stream));
    EXPECT_STREQ("Fireman", narrowBack.GetText());
    EXPECT_EQ(7, narrowBack.GetLength());
    EXPECT_EQ(9, wideBack.GetLength());
    EXPECT_EQ(0, std::memcmp(u"Pompier \u00E9", wideBack.GetText(), 10 * sizeof(char16_t)));

    // A string refuses a stream without a direction, although the stream's own Serialize takes 0
    // as writing.
    stream.SetDirection(0);
    EXPECT_FALSE(narrow.Serialize(stream));
}

TEST(kxStringBasicStream, ShortStreamsFail)
{
    kxString text("abcdef");
    // The complete form has 4 + 7 = 11 bytes. The limits fall at the start, inside the count,
    // right behind it and one byte before the end.
    for (size_t limit : {0u, 3u, 4u, 10u})
    {
        SCOPED_TRACE(limit);
        kxTestStream out;
        out.writeLimit = limit;
        EXPECT_FALSE(text.Write(out));
    }

    kxTestStream full;
    ASSERT_TRUE(text.Write(full));
    for (size_t cut : {0u, 2u, 4u, 8u, 10u})
    {
        SCOPED_TRACE(cut);
        kxTestStream in(std::vector<uint8_t>(full.bytes.begin(), full.bytes.begin() + cut));
        kxString back;
        EXPECT_FALSE(back.Read(in));
        if (back.GetBuffer()) // whatever arrived, terminated
        {
            // The characters received are the cut minus the 4 count bytes: a cut of 8 leaves abcd.
            // A cut of 10 brings all six letters, yet the read still fails because the promised
            // terminator is missing.
            EXPECT_EQ(std::string("abcdef").substr(0, cut > 4 ? cut - 4 : 0), back.GetText());
        }
    }
}

TEST(kxStringBasicStream, HostileLengthsStopAtTheEndOfTheInput)
{
    struct Case
    {
        uint32_t length;
        bool wide;
    };
    // The lengths cover the top of the 32-bit range, where adding a terminator or rounding up
    // could overflow, and 200000, which is harmless as a number but still far more than the 10
    // bytes present.
    const Case cases[] = {{0xFFFFFFFFu, false}, {0xFFFFFFFFu, true}, {0x7FFFFFFEu, false},
                          {0x7FFFFFFEu, true},  {0x40000000u, false}, {200000u, true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.length << (c.wide ? " wide" : " narrow"));
        std::vector<uint8_t> bytes(4 + 10, 'a');
        std::memcpy(bytes.data(), &c.length, 4);
        kxTestStream in(bytes);
        kxMem* mem = kxGetMem();
        // Taken before the string exists and compared after its scope has closed, so a buffer left
        // behind by the failed read would show.
        const uint32_t before = mem->GetTotalBytes();
        bool ok = true;
        uint32_t used = 0;
        if (c.wide)
        {
            kxWString s;
            ok = s.Read(in);
            used = s.GetCapacity();
            if (s.GetBuffer())
            {
                // Ten bytes of a (0x61) form five units of 0x6161; the sixth unit compared is the
                // terminator.
                EXPECT_EQ(0, std::memcmp(s.GetText(), u"\u6161\u6161\u6161\u6161\u6161", 6 * sizeof(char16_t)));
            }
        }
        else
        {
            kxString s;
            ok = s.Read(in);
            used = s.GetCapacity();
            if (s.GetBuffer())
            {
                EXPECT_STREQ("aaaaaaaaaa", s.GetText());
            }
        }
        EXPECT_FALSE(ok);
        EXPECT_LE(used, 512u * 1024u) << "the buffer follows what arrived, not the stored length";
        EXPECT_EQ(before, mem->GetTotalBytes());
    }
}

TEST(kxStringBasicStream, ReadTerminatesTextsThatLackTheirTerminator)
{
    // The count covers just the three letters, so the reader must supply the terminator itself and
    // still report success.
    std::vector<uint8_t> narrow{3, 0, 0, 0, 'a', 'b', 'c'};
    kxTestStream in(narrow);
    kxString s;
    EXPECT_TRUE(s.Read(in));
    EXPECT_STREQ("abc", s.GetText());
    EXPECT_EQ(3, s.GetLength());

    // An odd byte count leaves half a unit: its missing byte reads as 0.
    std::vector<uint8_t> wide{5, 0, 0, 0, 'x', 0, 'y', 0, 'z'};
    kxTestStream wideIn(wide);
    kxWString w;
    EXPECT_TRUE(w.Read(wideIn));
    ASSERT_EQ(3, w.GetLength());
    EXPECT_EQ(char16_t('z'), w[2]);
    // The index equals the length, so this reads the terminator behind the completed last unit.
    EXPECT_EQ(char16_t(0), w[3]);
}

TEST(kxStringBasicStream, LongTextsReadInStepsAndKeepTheReserveCapacity)
{
    const std::string text(300000, 'q');
    kxTestStream stream;
    stream.SetDirection(kxSTREAM_WRITE);
    kxString source(text.c_str());
    ASSERT_TRUE(source.Serialize(stream));
    stream.position = 0;
    stream.reads = 0;
    kxString back;
    ASSERT_TRUE(back.Read(stream));
    EXPECT_EQ(text, back.GetText());
    // Rounding 300002 up to a power of two gives 524288, so growing in steps must end at the same
    // capacity as one direct Reserve.
    EXPECT_EQ(524288u, back.GetCapacity()); // Reserve(L + 1) with L = 300001
    // One read can fetch the count, so more than two means that the text itself came in several
    // pieces.
    EXPECT_GT(stream.reads, 2);
}
