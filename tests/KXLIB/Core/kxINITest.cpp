/*
 * Tests the ini reader kxINI and its editable form: line parsing, typed getters, key types, parent
 * files, defines, scrambled text and files inside a pak. A typical check writes small files, loads
 * one and asks for values through the helper Value. A lookup goes from the section asked for to
 * the file's #DEFAULT, then to the parents named in #INCLUDE, and #NAME references in a default
 * are replaced from #DEFINE. The last tests hold remembered expansions against fresh lookups and
 * against edits made in a parent.
 */
#include "KXLIB/Core/kxINI.h"

#include "KXLIB/Core/kxIniEditable.h"
#include "KXLIB/Core/kxPakRegistry.h"
#include "kxErrorCapture.h"
#include "kxFileTestFolder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using kxINITest = kxFileTestFolder;

namespace
{
// Folds the result flag and the text into one string. On a miss the last value holds the expanded
// default, so a default of fallback gives <missing:fallback> and cannot be mistaken for a value
// that was found with the same text.
std::string Value(kxINI& ini, const char* section, const char* key, const char* def = nullptr)
{
    if (!ini.GetValue(section, key, def))
        return "<missing:" + std::string(ini.GetLastValue().GetText()) + ">";
    return ini.GetLastValue().GetText();
}

// A plain global, because the callback signature has no argument for user data. A test must reset
// it before counting.
int s_notFoundCalls = 0;
void CountNotFound(kxINI*, const char*, const char*)
{
    ++s_notFoundCalls;
}
} // namespace

TEST_F(kxINITest, LinesAreCleanedSplitAndUnquoted)
{
    WriteFile("a.ini", "; header comment\r\n"
                       "  [units]  \r\n"
                       "speed = 5 \r\n"
                       "key = \"a ; b\" ; comment\r\n"
                       "eq=value=x\r\n"
                       "no equal sign here\r\n"
                       "repeat = 1\r\n"
                       "repeat = 2\r\n"
                       "\tpadded\t=\t  text with  spaces \t\r\n"
                       "open = \"unclosed\r\n"
                       "empty =\r\n"
                       "last = no newline");
    kxINI ini;
    ASSERT_TRUE(ini.Load("a.ini", false, true));
    EXPECT_EQ(Value(ini, "UNITS", "speed"), "5");
    EXPECT_EQ(Value(ini, "Units", "SPEED"), "5");
    // The first semicolon lies inside the quotes and stays; the second one starts the comment.
    // Cutting at the first semicolon would leave only the start of the quoted text.
    EXPECT_EQ(Value(ini, "units", "Key"), "a ; b");
    // The line is split at its first equals sign, so later ones belong to the value.
    EXPECT_EQ(Value(ini, "units", "eq"), "value=x");
    // For a key written twice in one section the later line wins.
    EXPECT_EQ(Value(ini, "units", "repeat"), "2");
    EXPECT_EQ(Value(ini, "units", "padded"), "text with  spaces");
    EXPECT_EQ(Value(ini, "units", "open"), "unclose"); // first and last character go, whatever they are
    // A key with nothing after the equals sign counts as found with an empty value, unlike the
    // line below that has no equals sign and stores no key.
    EXPECT_EQ(Value(ini, "units", "empty"), "");
    EXPECT_EQ(Value(ini, "units", "last"), "no newline");
    EXPECT_EQ(Value(ini, "units", "no equal sign here"), "<missing:>");
    EXPECT_EQ(ini.GetSectionCount(), 1);
}

TEST_F(kxINITest, RepeatedHeadIsReportedAndMerged)
{
    WriteFile("r.ini", "[units]\na = 1\n[other]\nx = 0\n[UNITS]\nb = 2\n");
    kxErrorCapture capture({kxERR_FAILED});
    kxINI ini;
    ASSERT_TRUE(ini.Load("r.ini", true, false));
    ASSERT_EQ(capture.Reports().size(), 1u);
    EXPECT_EQ(capture.Reports()[0].text, "kxINI::StoreSectionsAndKeys () : Section [UNITS] already exist in r.ini");
    EXPECT_EQ(ini.GetSectionCount(), 2);
    EXPECT_EQ(Value(ini, "units", "a"), "1");
    EXPECT_EQ(Value(ini, "units", "b"), "2");
    ASSERT_EQ(ini.GetSectionCount(), 2);
    // Section names come back in upper case. The list of names follows the heads in file order and
    // has three entries here, while GetSectionCount gives the two merged sections; an index past
    // the list yields an empty name.
    EXPECT_STREQ(ini.GetSectionName(0).GetText(), "UNITS");
    EXPECT_STREQ(ini.GetSectionName(1).GetText(), "OTHER");
    EXPECT_STREQ(ini.GetSectionName(2).GetText(), "UNITS"); // a repeated head is listed again
    EXPECT_STREQ(ini.GetSectionName(3).GetText(), "");
}

TEST_F(kxINITest, TypedGettersFollowTheCRules)
{
    WriteFile("t.ini", "[N]\none = 1\ntwo = 2\nthree = 3\nword = yes\nneg = -12abc\nbig = 99999999999\n"
                       "small = -99999999999\nblank =   42\nf = 2.5e1\nlist = 1 2\t3\nfl = 0.5 -1.25\n"
                       "names = fire  water\tfoam\n");
    kxINI ini;
    ASSERT_TRUE(ini.Load("t.ini", false, false));
    // The values 1 and 3 are true and 2 is false, which fits a test of the lowest bit rather than
    // of nonzero. The word yes has no digits, reads as 0 and is false.
    EXPECT_TRUE(ini.GetBool("N", "one", false));
    EXPECT_FALSE(ini.GetBool("N", "two", true));
    EXPECT_TRUE(ini.GetBool("N", "three", false));
    EXPECT_FALSE(ini.GetBool("N", "word", true));
    EXPECT_TRUE(ini.GetBool("N", "missing", true));
    // Reading stops at the first character that is no digit, so -12abc gives -12.
    EXPECT_EQ(ini.GetInt("N", "neg", 0), -12);
    // A number outside the 32-bit range is held at the nearest limit instead of wrapping:
    // 99999999999 becomes 2147483647.
    EXPECT_EQ(ini.GetInt("N", "big", 0), INT32_MAX);
    EXPECT_EQ(ini.GetInt("N", "small", 0), INT32_MIN);
    EXPECT_EQ(ini.GetInt("N", "blank", 0), 42);
    // The default stands in for a missing key only. This key exists, so text without digits gives
    // 0 and not 7.
    EXPECT_EQ(ini.GetInt("N", "word", 7), 0);
    EXPECT_EQ(ini.GetInt("N", "missing", 7), 7);
    EXPECT_FLOAT_EQ(ini.GetFloat("N", "f", 0), 25.0f);
    EXPECT_FLOAT_EQ(ini.GetFloat("N", "missing", 1.5f), 1.5f);

    std::vector<int32_t> ints;
    EXPECT_EQ(ini.GetIntList("N", "list", ints), 3);
    EXPECT_EQ(ints, (std::vector<int32_t>{1, 2, 3}));
    std::vector<float> floats;
    EXPECT_EQ(ini.GetFloatList("N", "fl", floats), 2);
    EXPECT_FLOAT_EQ(floats[1], -1.25f);
    kxVString words;
    // A run of blanks separates once: the two spaces after fire do not produce an empty word.
    EXPECT_EQ(ini.GetStringList("N", "names", words), 3);
    EXPECT_STREQ(words[2].GetText(), "foam");

    s_notFoundCalls = 0;
    ini.SetNotFoundCallback(&CountNotFound);
    EXPECT_EQ(ini.GetIntList("N", "absent", ints), 0);
    // A missing key empties the list, so the 1, 2, 3 of the earlier call do not linger in the
    // caller's vector.
    EXPECT_TRUE(ints.empty());
    EXPECT_EQ(s_notFoundCalls, 1);
    EXPECT_EQ(Value(ini, "N", "absent", "fallback"), "<missing:fallback>");
    EXPECT_EQ(s_notFoundCalls, 2);
}

TEST_F(kxINITest, FloatsParseInTheCLocaleWhateverTheProcessLocale)
{
    const char* previous = std::setlocale(LC_ALL, nullptr);
    // The name is copied because a later setlocale call may overwrite the string that the pointer
    // refers to.
    std::string saved = previous ? previous : "C";
    // If both calls fail the locale has not changed, so the skip needs no restore.
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8") && !std::setlocale(LC_ALL, "fr_FR.UTF-8"))
        GTEST_SKIP() << "no locale with a decimal comma";
    WriteFile("f.ini", "[A]\nf = 1.5\n");
    kxINI ini;
    ASSERT_TRUE(ini.Load("f.ini", false, false));
    // Read by the rules of a decimal comma, 1.5 would stop at the point and give 1. The value must
    // therefore be fetched before the locale is put back.
    float f = ini.GetFloat("A", "f", 0);
    std::setlocale(LC_ALL, saved.c_str());
    EXPECT_FLOAT_EQ(f, 1.5f);
}

TEST_F(kxINITest, TypesAndEnumerations)
{
    WriteFile("e.ini", "[U]\nmode = water\nmode#TYPE = enum Fire Water Foam\ncount#TYPE = INT\nf#type = float\n"
                       "path#TYPE = File\ns#TYPE = script x\nodd#TYPE = Vector\n");
    kxINI ini;
    ASSERT_TRUE(ini.Load("e.ini", false, false));
    // The type of a key stands in a companion key with #TYPE added, in either case. Its first word
    // decides, so "script x" is still a script; an unknown word such as Vector gives the same
    // answer as no companion at all.
    EXPECT_EQ(ini.GetType("U", "count"), kxINI_TYPE_INT);
    EXPECT_EQ(ini.GetType("U", "f"), kxINI_TYPE_FLOAT);
    EXPECT_EQ(ini.GetType("U", "path"), kxINI_TYPE_FILE);
    EXPECT_EQ(ini.GetType("U", "s"), kxINI_TYPE_SCRIPT);
    EXPECT_EQ(ini.GetType("U", "odd"), kxINI_TYPE_NONE);
    EXPECT_EQ(ini.GetType("U", "nothing"), kxINI_TYPE_NONE);
    EXPECT_EQ(ini.GetType("U", "mode"), kxINI_TYPE_ENUM);
    kxVString names;
    ASSERT_TRUE(ini.GetEnumNames(names));
    // The leading word enum is not a name, which leaves Fire as 0, Water as 1 and Foam as 2.
    ASSERT_EQ(names.size(), 3u);
    EXPECT_STREQ(names[1].GetText(), "Water");
    EXPECT_EQ(ini.GetEnumIndex("FOAM", -1), 2);
    EXPECT_EQ(ini.GetEnumIndex("ENUM", -1), -1);
    // The enumeration calls depend on the most recent lookup. GetType left the enum line there;
    // this GetValue puts water in its place, so the names must be fetched before anything else is
    // looked up.
    ini.GetValue("U", "mode", nullptr);
    EXPECT_FALSE(ini.GetEnumNames(names));
    EXPECT_EQ(names.size(), 3u); // untouched
    EXPECT_EQ(ini.GetEnumIndex("water", 9), 9);
}

TEST_F(kxINITest, HeritageLooksInDefaultThenParentsInFileOrder)
{
    WriteFile("Data/Base/first.ini", "[UNIT]\nshared = from first\nonlyfirst = 1\n[#DEFAULT]\nfromdefault0 = d0\n");
    WriteFile("Data/Base/second.ini", "[UNIT]\nshared = from second\nonlysecond = 2\n");
    WriteFile("Data/Base/third.ini", "[UNIT]\nonlythird = 3\n");
    WriteFile("Data/Units/truck.ini", "[#INCLUDE]\nFILE0 = ..\\Base\\first.ini\nFILE1 = ../base/SECOND.ini\n"
                                      "FILE3 = ..\\Base\\third.ini\n"
                                      "[#DEFAULT]\nshared = from own default\n"
                                      "[UNIT]\nown = 0\n"
                                      "[OTHER]\n");
    kxINI ini;
    ASSERT_TRUE(ini.Load("Data\\Units\\truck.ini", false, true));
    ASSERT_EQ(ini.GetParentCount(), 2); // FILE3 is not reached without FILE2
    // The parent's name is resolved against the folder of the file that includes it: Data\Units
    // with ..\Base\first.ini becomes Data\Base\first.ini.
    EXPECT_STREQ(ini.GetParent(0)->GetFileName().GetText(), "Data\\Base\\first.ini");
    EXPECT_EQ(Value(ini, "UNIT", "own"), "0");
    // The file's own #DEFAULT is asked before the [UNIT] of a parent, so a general default here
    // hides a more specific value there.
    EXPECT_EQ(Value(ini, "UNIT", "shared"), "from own default");
    EXPECT_EQ(Value(ini, "UNIT", "onlyfirst"), "1");
    EXPECT_EQ(Value(ini, "UNIT", "onlysecond"), "2");
    EXPECT_EQ(Value(ini, "UNIT", "onlythird"), "<missing:>");
    EXPECT_EQ(Value(ini, "OTHER", "fromdefault0"), "d0"); // a parent's #DEFAULT
    // FindValue stays within this file, including its #DEFAULT; the heritage variant goes on to
    // the parents.
    EXPECT_TRUE(ini.FindValueInHeritage("UNIT", "onlysecond"));
    EXPECT_FALSE(ini.FindValue("UNIT", "onlysecond"));
    EXPECT_TRUE(ini.FindValue("UNIT", "shared"));
    EXPECT_STREQ(ini.GetLastValue().GetText(), "from own default");

    // Without heritage the parents are not loaded.
    kxINI flat;
    ASSERT_TRUE(flat.Load("Data\\Units\\truck.ini", false, false));
    EXPECT_EQ(flat.GetParentCount(), 0);
}

TEST_F(kxINITest, FirstParentWinsOverLaterOnes)
{
    WriteFile("p0.ini", "[S]\nk = zero\n");
    WriteFile("p1.ini", "[S]\nk = one\n");
    WriteFile("child.ini", "[#INCLUDE]\nFILE0 = p0.ini\nFILE1 = p1.ini\n");
    kxINI ini;
    ASSERT_TRUE(ini.Load("child.ini", false, true));
    // The child has no [S] at all, yet the search still reaches the parents, and the hit in p0.ini
    // ends it before p1.ini is asked.
    EXPECT_EQ(Value(ini, "s", "k"), "zero");
}

TEST_F(kxINITest, MissingParentIsReportedButOwnSectionsStay)
{
    WriteFile("child.ini", "[#INCLUDE]\nFILE0 = nowhere.ini\n[A]\nx = 1\n");
    kxErrorCapture capture({kxERR_FAILED});
    kxINI ini;
    EXPECT_FALSE(ini.Load("child.ini", false, true));
    EXPECT_FALSE(ini.IsLoaded());
    ASSERT_EQ(capture.Reports().size(), 1u);
    EXPECT_EQ(capture.Reports()[0].text,
              "kxINI::BuildHeritage () : (child.ini) Initialization failed in heritage when loading file nowhere.ini");
    EXPECT_EQ(Value(ini, "A", "x"), "1");
    // The parent that failed keeps its place in the list, so code that walks the parents must be
    // ready for one that is not loaded.
    EXPECT_EQ(ini.GetParentCount(), 1);
    EXPECT_FALSE(ini.GetParent(0)->IsLoaded());
}

TEST_F(kxINITest, IncludeCyclesAndEscapingParentsAreRefused)
{
    WriteFile("a.ini", "[#INCLUDE]\nFILE0 = b.ini\n[A]\nx = a\n");
    // The name is written in another case than a.ini, so the cycle is recognised only if names are
    // compared without regard to case. In the same way ./self.ini needs the path to be normalised
    // first.
    WriteFile("b.ini", "[#INCLUDE]\nFILE0 = A.INI\n[B]\ny = b\n");
    WriteFile("self.ini", "[#INCLUDE]\nFILE0 = ./self.ini\n");
    WriteFile("escape.ini", "[#INCLUDE]\nFILE0 = ..\\..\\..\\..\\etc\\passwd\n");
    WriteFile("absolute.ini", "[#INCLUDE]\nFILE0 = /etc/passwd\n");
    kxErrorCapture capture({kxERR_FAILED, kxERR_FILE});
    for (const char* name : {"a.ini", "self.ini", "escape.ini", "absolute.ini"})
    {
        SCOPED_TRACE(name);
        kxINI ini;
        EXPECT_FALSE(ini.Load(name, false, true));
    }
    kxINI ini;
    ini.Load("a.ini", false, true);
    EXPECT_EQ(Value(ini, "B", "y"), "b"); // the first parent itself loaded its sections
    EXPECT_GE(capture.Reports().size(), 4u);
}

TEST_F(kxINITest, DefinesExpandThroughDefaultButNotInTheAskedSection)
{
    WriteFile("d.ini", "[#DEFINE]\nRED = 255 0 0\nNESTED = #RED 9\nSELF = #SELF x\nLOOPA = #LOOPB\nLOOPB = #LOOPA\n"
                       "[#DEFAULT]\ncolor = #RED 1\nnested = #NESTED\nself = #SELF\nloop = #LOOPA\nunknown = #NOPE 2\n"
                       "twice = #RED,#RED\n"
                       "[S]\nwritten = #RED 1\n");
    kxINI ini;
    ASSERT_TRUE(ini.Load("d.ini", false, false));
    EXPECT_EQ(Value(ini, "S", "color"), "255 0 0 1");
    EXPECT_EQ(Value(ini, "S", "written"), "#RED 1");
    // Replacement is repeated on its own result: #NESTED becomes #RED 9, and that becomes 255 0 0
    // 9.
    EXPECT_EQ(Value(ini, "S", "nested"), "255 0 0 9");
    EXPECT_EQ(Value(ini, "S", "unknown"), "#NOPE 2"); // no define ValueNotFound: left as written
    EXPECT_EQ(Value(ini, "S", "twice"), "#RED,#RED"); // the name runs to a blank
    // Each replacement turns #SELF into #SELF x, so the expansion would never finish by itself.
    // The limit stops it with a reference still at the front.
    std::string self = Value(ini, "S", "self");
    EXPECT_EQ(self.rfind("#SELF", 0), 0u); // ends, the last reference left as written
    std::string loop = Value(ini, "S", "loop");
    // LOOPA and LOOPB replace each other in turn; which of them remains depends on the limit, so
    // the test accepts either.
    EXPECT_NE(loop.find("#LOOP"), std::string::npos);
    EXPECT_EQ(Value(ini, "S", "missing", "#RED"), "<missing:255 0 0>"); // the default is expanded
}

TEST_F(kxINITest, AnExpansionAskedAgainIsTheSameAndFollowsChangesToTheFile)
{
    WriteFile("base.ini", "[#DEFINE]\nBLUE = 0 0 255\n");
    WriteFile("x.ini", "[#INCLUDE]\nFILE0 = base.ini\n[#DEFINE]\nRED = 255 0 0\nSELF = #SELF x\n"
                       "[#DEFAULT]\ncolor = #RED 1\nsky = #BLUE\nself = #SELF\n[S]\n");
    kxIniEditable ini;
    ASSERT_TRUE(ini.Load("x.ini", false));
    const struct
    {
        const char* key;
        const char* defaultText;
        // For self the expected text is the file's own first answer, since its length depends on
        // the budget; the rounds below then check that it stays the same.
        std::string expected;
    } cases[] = {
        {"color", nullptr, "255 0 0 1"},
        {"sky", nullptr, "0 0 255"},
        {"missing", "#RED #BLUE", "<missing:255 0 0 0 0 255>"},
        {"self", nullptr, Value(ini, "S", "self")}, // cut short by the lookup budget, the same each time
    };
    for (int round = 0; round < 3; ++round)
        for (const auto& c : cases)
        {
            SCOPED_TRACE(std::string(c.key) + " round " + std::to_string(round));
            EXPECT_EQ(Value(ini, "S", c.key, c.defaultText), c.expected);
        }
    EXPECT_TRUE(ini.SetValue("#DEFINE", "RED", "1 2 3")); // a define that changes changes what uses it
    EXPECT_EQ(Value(ini, "S", "color"), "1 2 3 1");
    EXPECT_EQ(Value(ini, "S", "missing", "#RED #BLUE"), "<missing:1 2 3 0 0 255>");
    ini.AddKey("#DEFINE", "BLUE", "9"); // a define of the file now hides the parent's
    EXPECT_EQ(Value(ini, "S", "sky"), "9");

    // Every lookup that is not found tells the callback, also those an expansion makes.
    s_notFoundCalls = 0;
    ini.SetNotFoundCallback(&CountNotFound);
    Value(ini, "S", "absent", "#NOPE");
    // One request makes several callbacks because the #NOPE in the default starts lookups of its
    // own. The exact number is left open; the second request must add the same number, so a
    // remembered answer may not swallow callbacks.
    const int once = s_notFoundCalls;
    EXPECT_GT(once, 1);
    Value(ini, "S", "absent", "#NOPE");
    EXPECT_EQ(s_notFoundCalls, 2 * once);
}

TEST_F(kxINITest, UnknownDefineTakesValueNotFoundWhenDefined)
{
    WriteFile("v.ini", "[#DEFINE]\nValueNotFound = ?\n[#DEFAULT]\nk = #NOPE 1\n");
    kxINI ini;
    ASSERT_TRUE(ini.Load("v.ini", false, false));
    // There is no section called any, but #DEFAULT still answers. The unknown #NOPE is replaced by
    // the question mark, and the rest of the text stays.
    EXPECT_EQ(Value(ini, "any", "k"), "? 1");
}

TEST_F(kxINITest, ScrambledFileReadsAsItsPlainForm)
{
    const std::string plain = "[UNITS]\r\nspeed = 5\r\nname = \"Ladder ; truck\" ; c\r\n";
    WriteFile("plain.ini", plain);
    kxString scrambled(plain.c_str());
    kxINI::Scramble(scrambled);
    // Written by length and not as a C string, which would end at a zero byte if scrambling
    // produced one.
    WriteFile("scrambled.ini", std::string(scrambled.GetText(), static_cast<size_t>(scrambled.GetLength())));
    kxINI a, b;
    ASSERT_TRUE(a.Load("plain.ini", false, false));
    // Load gets no hint that this file is scrambled, so it has to recognise the form from the
    // contents.
    ASSERT_TRUE(b.Load("scrambled.ini", false, false));
    EXPECT_EQ(Value(a, "units", "speed"), "5");
    EXPECT_EQ(Value(b, "units", "speed"), "5");
    EXPECT_EQ(Value(a, "units", "name"), Value(b, "units", "name"));
    kxString back = scrambled;
    kxINI::Unscramble(back, false);
    EXPECT_EQ(std::string(back.GetText()), plain);
}

TEST_F(kxINITest, EmptyAndMissingFiles)
{
    WriteFile("empty.ini", "");
    kxINI ini;
    EXPECT_TRUE(ini.Load("empty.ini", false, true));
    EXPECT_EQ(ini.GetSectionCount(), 0);
    // The object was loaded from the empty file just before; a failed Load must withdraw that
    // state. An empty file counts as loaded, so the section count does not tell the two cases
    // apart.
    EXPECT_FALSE(ini.Load("missing.ini", false, true));
    EXPECT_FALSE(ini.IsLoaded());
}

TEST_F(kxINITest, LongNamesAreLookedUpWithoutOverflow)
{
    std::string longName(600, 'k');
    WriteFile("l.ini", "[" + std::string(400, 's') + "]\n" + longName + " = long\n");
    kxINI ini;
    ASSERT_TRUE(ini.Load("l.ini", false, false));
    // Asking in upper case for names stored in lower case sends all 400 and 600 characters through
    // the case-insensitive comparison, so a truncated copy would not be enough.
    EXPECT_EQ(Value(ini, std::string(400, 'S').c_str(), std::string(600, 'K').c_str()), "long");
    EXPECT_EQ(Value(ini, std::string(4000, 'x').c_str(), std::string(5000, 'y').c_str()), "<missing:>");
    EXPECT_FALSE(ini.HasSection(std::string(1000, 'z').c_str()));
}

TEST_F(kxINITest, DirectiveSectionsAndRawKeys)
{
    WriteFile("k.ini", "[#CUSTOM]\na = 1\n[PLAIN]\nb = 2\n");
    kxINI ini;
    ASSERT_TRUE(ini.Load("k.ini", false, false));
    // A directive section needs both the leading # and a head in the file: #missing has the first
    // but not the second.
    EXPECT_TRUE(ini.IsDirectiveSection("#custom"));
    EXPECT_FALSE(ini.IsDirectiveSection("PLAIN"));
    EXPECT_FALSE(ini.IsDirectiveSection("#missing"));
    EXPECT_FALSE(ini.HasIncludeSection());
    kxString raw;
    EXPECT_TRUE(ini.FindKey("plain", "B", raw));
    EXPECT_STREQ(raw.GetText(), "2");
    EXPECT_FALSE(ini.FindKey("plain", "a", raw));
    ini.Clear();
    EXPECT_EQ(ini.GetSectionCount(), 0);
    EXPECT_FALSE(ini.IsLoaded());
}

TEST_F(kxINITest, FilesInsideAPakAreReadBeforeTheDisk)
{
    std::filesystem::create_directories("data");
    {
        // The scope ends the life of the writing object before the registry opens the same pak.
        kxFileZipDir zip;
        ASSERT_TRUE(zip.Open("data/Config.pak", "w"));
        std::string text = "[#INCLUDE]\r\nFILE0 = base.ini\r\n[A]\r\nx = pak \r\n";
        std::string base = "[A]\r\ny = from base in pak\r\n";
        kxStreamBin s1, s2;
        s1.CopyFrom(text.data(), static_cast<uint32_t>(text.size()), 0);
        s2.CopyFrom(base.data(), static_cast<uint32_t>(base.size()), 0);
        ASSERT_TRUE(zip.AddFile("Start.ini", s1, static_cast<uint32_t>(text.size()), false));
        ASSERT_TRUE(zip.AddFile("Base.ini", s2, static_cast<uint32_t>(base.size()), false));
    }
    kxPakRegistry registry;
    ASSERT_TRUE(registry.AddPak("data/Config.pak"));
    kxINI ini;
    ASSERT_TRUE(ini.Load("Data\\Config\\Start.ini", false, true));
    EXPECT_EQ(Value(ini, "A", "x"), "pak");
    EXPECT_EQ(Value(ini, "A", "y"), "from base in pak");
}

// Nested defines, through "#DEFINE", "#DEFAULT" (expanded again at each use) and a parent, with the
// fallback for unknown names, the 256-lookup budget and the 16 KB length limit: a file that remembers
// what its lookups found answers as one that looks everything up afresh (a not-found callback turns
// the remembering off), whatever order the values are asked in and however often.
TEST_F(kxINITest, RememberedDefinesAnswerAsFreshLookupsUpToTheLimits)
{
    std::string chain; // D0 = #D1 x, ..., D299 = end: more links than the budget allows
    for (int i = 0; i < 300; ++i)
        chain += "D" + std::to_string(i) + " = #D" + std::to_string(i + 1) + " x\n";
    chain += "D300 = end\n";
    const std::string block(1000, 'a');
    WriteFile("base.ini", "[#DEFINE]\nFAR = from the parent #RED\n");
    WriteFile("n.ini", "[#INCLUDE]\nFILE0 = base.ini\n[#DEFINE]\n" + chain +
                           "RED = 255 0 0\nNESTED = #RED #VIA\nBIG = " + block + " #BIG\nValueNotFound = ?#RED\n"
                           "[#DEFAULT]\nVIA = #RED via\nDEEP = #DEEP2 #VIA\nDEEP2 = #DEEP3 #NESTED\nDEEP3 = #D200\n"
                           "chain = #D0\nbig = #BIG\nnested = #NESTED #DEEP\nunknown = #NOPE #NOPE #FAR\n"
                           "mixed = #DEEP #D250 #BIG #NOPE\n[S]\n");
    // These keys mix short defines with ones that run into the limits. A text remembered while
    // much budget was left could be wrong where little remains, and asking in different orders
    // brings such a difference to light.
    const char* const keys[] = {"chain", "big", "nested", "unknown", "mixed"};
    const char* const defaults[] = {nullptr, "#DEEP", "#D10 #NOPE", "#BIG #BIG"};

    // The answers of a file that remembers nothing: with a not-found callback set.
    std::vector<std::string> fresh;
    {
        kxINI ini;
        ASSERT_TRUE(ini.Load("n.ini", false, true));
        ini.SetNotFoundCallback(&CountNotFound);
        // The answers are stored key by key: entry k * 4 + d belongs to key k with default d. That
        // makes 20 entries, and the four for the absent key follow from index 20.
        for (const char* key : keys)
            for (const char* def : defaults)
                fresh.push_back(Value(ini, "S", key, def));
        for (const char* def : defaults)
            fresh.push_back(Value(ini, "S", "absent", def));
    }
    // The limits themselves: 255 links after the one the expansion starts with, and a text stopped
    // once it reaches 16 KB, the reference after it left as written.
    std::string expectedChain = "#D255";
    // Each link replaces the reference at the front and adds one x at the end: #D0, #D1 x, #D2 x
    // x. After 255 links the text is #D255 followed by 255 of them.
    for (int i = 0; i < 255; ++i)
        expectedChain += " x";
    EXPECT_EQ(fresh[0], expectedChain);
    // Index 4 is the second key, big, with the null default.
    const std::string& big = fresh[std::size(defaults)];
    EXPECT_GE(big.size(), 16384u);
    // A replacement swaps the 4 characters of #BIG for 1005, a gain of 1001. Starting from #BIG,
    // 16 replacements give 16020 characters and 17 give 17021, which passes the limit and stays
    // below this bound of 17390.
    EXPECT_LT(big.size(), 16384u + block.size() + 6);
    EXPECT_EQ(big.substr(big.size() - 4), "#BIG");

    // Asked in another order and again, with the remembering on: the same answers.
    kxINI ini;
    ASSERT_TRUE(ini.Load("n.ini", false, true));
    for (int round = 0; round < 3; ++round)
    {
        // Backwards through the keys, each asked twice.
        for (size_t k = std::size(keys); k-- > 0;)
            for (size_t d = std::size(defaults); d-- > 0;)
                for (int twice = 0; twice < 2; ++twice)
                {
                    SCOPED_TRACE(std::string(keys[k]) + " default " + std::to_string(d) + " round " +
                                 std::to_string(round));
                    EXPECT_EQ(Value(ini, "S", keys[k], defaults[d]), fresh[k * std::size(defaults) + d]);
                }
        for (size_t d = 0; d < std::size(defaults); ++d)
            EXPECT_EQ(Value(ini, "S", "absent", defaults[d]), fresh[std::size(keys) * std::size(defaults) + d]);
    }
    // A define found in a parent is looked up there each time (here in a text not expanded before):
    // the parent keeps what it found last.
    ini.GetParent(0)->GetValue("#DEFINE", "RED", nullptr);
    // FAR comes from base.ini, which has no RED of its own, yet the #RED inside it is replaced
    // from n.ini. The parent supplies raw text, and the file that was asked does the expanding.
    EXPECT_EQ(Value(ini, "S", "absent", "#FAR !"), "<missing:from the parent 255 0 0 !>");
    EXPECT_EQ(std::string(ini.GetParent(0)->GetLastValue().GetText()), "from the parent #RED");
}

namespace
{
// Changes a loaded file's section as a file class that edits itself does (EditSection is the way in).
struct kxINISectionEditor : kxINI
{
    static void Set(kxINI& file, const char* section, const char* key, const char* value)
    {
        // C++ lets a derived class name a protected base member through its own type, and the
        // resulting pointer can be applied to a plain kxINI such as a loaded parent. A direct call
        // on that object would be rejected for a protected member.
        kxINISection* (kxINI::*edit)(const char*) = &kxINISectionEditor::EditSection;
        kxINISection* s = (file.*edit)(section);
        // A failed ASSERT returns from this function only, so the calling test carries on; it also
        // requires the function to return void.
        ASSERT_NE(s, nullptr) << section;
        s->SetValue(key, value);
    }
};
} // namespace

TEST_F(kxINITest, AnEditedParentIsSeenByEveryFileThatInheritsFromIt)
{
    WriteFile("base.ini", "[#DEFINE]\nBLUE = 0 0 255\n");
    WriteFile("mid.ini", "[#INCLUDE]\nFILE0 = base.ini\n[#DEFAULT]\nsea = #BLUE 2\n");
    WriteFile("top.ini", "[#INCLUDE]\nFILE0 = mid.ini\n[#DEFAULT]\nsky = #BLUE 1\n[S]\n");
    kxINI top;
    ASSERT_TRUE(top.Load("top.ini", false, true));
    ASSERT_EQ(top.GetParentCount(), 1);
    kxINI* mid = top.GetParent(0);
    ASSERT_EQ(mid->GetParentCount(), 1);
    // Reached through the chain because the edit must hit the very object that top and mid
    // consult; loading base.ini again would give a separate copy.
    kxINI* base = mid->GetParent(0);
    // The first case has its default in top and its define two levels up; the other two read the
    // same default of mid, once by inheritance and once directly.
    struct
    {
        kxINI* file;
        const char* key;
        const char* before;
        const char* after;
    } cases[] = {
        {&top, "sky", "0 0 255 1", "9 9 9 1"},
        {&top, "sea", "0 0 255 2", "9 9 9 2"},
        {mid, "sea", "0 0 255 2", "9 9 9 2"},
    };
    for (int twice = 0; twice < 2; ++twice) // the second asks what the first remembered
        for (const auto& c : cases)
        {
            SCOPED_TRACE(c.key);
            EXPECT_EQ(Value(*c.file, "S", c.key), c.before);
        }
    // Only base is touched, and neither mid nor top is told. Their remembered texts must still
    // give way, so BLUE changes from 0 0 255 to 9 9 9 in the three answers below.
    kxINISectionEditor::Set(*base, "#DEFINE", "BLUE", "9 9 9");
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(Value(*c.file, "S", c.key), c.after);
    }
}
