/*
 * Checks the backslash path functions with tables of inputs and expected results, one table for
 * most functions. The paths are plain text: the cases need no such files on disk. Several rows pin
 * edge cases that callers can run into, such as an empty path, a parent step above the root, or
 * two paths with nothing in common.
 */
#include "PLATFORM/System/plPath.h"

#include <gtest/gtest.h>

namespace
{
struct TextCase
{
    const char* input;
    const char* expected;
};

struct PairCase
{
    const char* a;
    const char* b;
    const char* expected;
};
} // namespace

TEST(plPath, MakePrettyLowersOnlyAllUpperCasePaths)
{
    // A single lower-case letter anywhere keeps the whole path as it is, and a path without
    // letters has nothing to lower.
    const TextCase cases[] = {
        {"C:\\WINDOWS\\SYSTEM", "c:\\windows\\system"},
        {"DATA\\SOUND\\SOUNDDB.INI", "data\\sound\\sounddb.ini"},
        {"c:\\Windows", "c:\\Windows"},
        {"Data\\Config", "Data\\Config"},
        {"123\\_", "123\\_"},
        {"", ""},
    };
    for (const TextCase& c : cases)
    {
        SCOPED_TRACE(c.input);
        std::string p = c.input;
        plPathMakePretty(p);
        EXPECT_EQ(p, c.expected);
    }
}

TEST(plPath, CanonicalizeResolvesDotsAndKeepsLeadingParents)
{
    // A parent step removes the name before it, if there is one. In "a\\..\\..\\b" the first step
    // removes "a" and the second finds nothing, so it stays: "..\\b". Below a root such a step is
    // dropped instead, and a path that comes out empty becomes "\\".
    const TextCase cases[] = {
        {"A:\\name_1\\.\\name_2\\..\\name_3", "A:\\name_1\\name_3"},
        {"A:\\name_1\\..\\name_2\\.\\name_3", "A:\\name_2\\name_3"},
        {"A:\\name_1\\name_2\\.\\name_3\\..\\name_4", "A:\\name_1\\name_2\\name_4"},
        {"A:\\name_1\\.\\name_2\\.\\name_3\\..\\name_4\\..", "A:\\name_1\\name_2"},
        {"C:\\..", "C:\\"},
        {"\\..\\a", "\\a"},
        {"..\\a\\b", "..\\a\\b"},
        {"..\\..\\a", "..\\..\\a"},
        {"a\\..\\..\\b", "..\\b"},
        {"..\\x\\..\\..\\y", "..\\..\\y"},
        {".\\data\\design\\", "data\\design\\"},
        {"data\\\\design", "data\\design"},
        {"a\\..", "\\"},
        {".", "\\"},
        {"", "\\"},
    };
    for (const TextCase& c : cases)
    {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(plPathCanonicalize(c.input), c.expected);
    }
}

TEST(plPath, AppendJoinsWithOneSeparatorAndCanonicalizes)
{
    // The last row shows that an empty second part returns the first as given, with its dot still
    // in place.
    const PairCase cases[] = {
        {"data", "design", "data\\design"},
        {"data\\", "\\design", "data\\design"},
        {"data\\gfx", "..\\sound\\a.wav", "data\\sound\\a.wav"},
        {"..\\data", "x", "..\\data\\x"},
        {"", "a\\.\\b", "a\\b"},
        {"data\\.\\x", "", "data\\.\\x"},
    };
    for (const PairCase& c : cases)
    {
        SCOPED_TRACE(std::string(c.a) + " + " + c.b);
        EXPECT_EQ(plPathAppend(c.a, c.b), c.expected);
    }
}

TEST(plPath, AddBackslashOnlyWhenMissing)
{
    EXPECT_EQ(plPathAddBackslash("data"), "data\\");
    EXPECT_EQ(plPathAddBackslash("data\\"), "data\\");
    // An empty path stays empty, since a lone backslash would turn it into the root.
    EXPECT_EQ(plPathAddBackslash(""), "");
}

TEST(plPath, CommonPrefixTakesWholeComponentsWithoutRegardToCase)
{
    // "units" and "unitsX" share letters but are different components, so the prefix stops before
    // them. The result is spelled as in the first path, and a bare drive keeps its backslash.
    const PairCase cases[] = {
        {"C:\\win\\desktop\\temp.txt", "c:\\win\\tray\\sample.txt", "C:\\win"},
        {"data\\design\\units", "DATA\\Design\\unitsX", "data\\design"},
        {"C:\\a", "C:\\b", "C:\\"},
        {"C:\\a", "D:\\a", ""},
        {"a\\b", "c\\d", ""},
    };
    for (const PairCase& c : cases)
    {
        SCOPED_TRACE(std::string(c.a) + " ~ " + c.b);
        EXPECT_EQ(plPathCommonPrefix(c.a, c.b), c.expected);
    }
}

TEST(plPath, RelativePathClimbsFromTheSourceFolder)
{
    struct Case
    {
        const char* from;
        bool fromDir;
        const char* to;
        bool ok;
        const char* expected;
    };
    // When the source is a file, its name is dropped first: from "c:\\a\\b\\file.txt" the climb
    // starts in "c:\\a\\b", one step up reaches the shared "c:\\a", and "x\\y.txt" follows. A
    // target below the source folder starts with ".\\".
    const Case cases[] = {
        {"c:\\a\\b\\file.txt", false, "c:\\a\\x\\y.txt", true, "..\\x\\y.txt"},
        {"c:\\a\\b", true, "c:\\a\\x\\y.txt", true, "..\\x\\y.txt"},
        {"c:\\a", true, "c:\\a\\b.txt", true, ".\\b.txt"},
        {"c:\\a\\b\\c", true, "c:\\a", true, "..\\.."},
        {"data\\design", true, "DATA\\gfx\\t.dds", true, "..\\gfx\\t.dds"},
        {"c:\\a", true, "d:\\a", false, ""},
        {"a\\b", true, "c\\d", false, ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.from) + " -> " + c.to);
        // A recognisable starting value shows that a failed call leaves the output unchanged.
        std::string out = "untouched";
        EXPECT_EQ(plPathRelativePathTo(out, c.from, c.fromDir, c.to, false), c.ok);
        EXPECT_EQ(out, c.ok ? c.expected : "untouched");
    }
}

TEST(plPath, MatchSpecFollowsTheWildcardRules)
{
    struct Case
    {
        const char* name;
        const char* spec;
        bool match;
    };
    // "*.*" also matches a name without a dot, while "truck.*" does not. A star runs across
    // backslashes, a semicolon separates alternatives with a blank allowed after it, and an empty
    // name or an empty spec matches nothing.
    const Case cases[] = {
        {"readme", "*.*", true},
        {"truck.ini", "*.*", true},
        {"truck.ini", "*.INI", true},
        {"truck.ini", "*.dds", false},
        {"truck.ini", "tr?ck.*", true},
        {"truck", "truck.*", false},
        {"data\\design\\truck.ini", "*.ini", true},
        {"data\\design\\truck.ini", "data\\*\\t*.ini", true},
        {"a.txt", "*.ini; *.txt", true},
        {"a.txt", "*.ini;*.dds", false},
        {"abc", "a*c*", true},
        {"abc", "a*d", false},
        {"", "*", false},
        {"a", "", false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.name) + " ~ " + c.spec);
        EXPECT_EQ(plPathMatchSpec(c.name, c.spec), c.match);
    }
}
