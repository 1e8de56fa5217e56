/*
 * Loads small INI files from a test folder, changes values through the setters and reads the
 * results back with ordinary lookups. A setter answers whether it changed something, and the tests
 * compare that answer with the lists of changed values and added keys that the object keeps beside
 * its lines. The failed-parent test shows that a load can succeed while still reporting an error.
 */
#include "KXLIB/Core/kxIniEditable.h"

#include "kxErrorCapture.h"
#include "kxFileTestFolder.h"

#include <gtest/gtest.h>

#include <cfloat>

using kxIniEditableTest = kxFileTestFolder;

namespace
{
// Uses a null default so that an absent key makes GetValue false and gives "<missing>" here.
// GetLastValue has to come after GetValue, because it hands back what that lookup found.
std::string Value(kxINI& ini, const char* section, const char* key)
{
    return ini.GetValue(section, key, nullptr) ? ini.GetLastValue().GetText() : "<missing>";
}
} // namespace

TEST_F(kxIniEditableTest, LoadKeepsEveryLineAsRead)
{
    WriteFile("u.ini", "; comment\r\n[Unit]\r\n  speed = 5 ; fast\r\n");
    kxIniEditable ini;
    ASSERT_TRUE(ini.Load("u.ini", true));
    // The file ends in a line break, which must not count as a fourth, empty line.
    ASSERT_EQ(ini.GetLines().size(), 3u);
    EXPECT_STREQ(ini.GetLines()[2].GetText(), "  speed = 5 ; fast");
    // The stored line keeps its indent and comment, while the lookup gives just the trimmed value
    // and ignores case.
    EXPECT_EQ(Value(ini, "unit", "speed"), "5");
    EXPECT_FALSE(ini.Load("missing.ini", false));
}

TEST_F(kxIniEditableTest, ChangesAreRecordedAndSeenByLookups)
{
    WriteFile("u.ini", "[UNIT]\nname = Truck\nspeed = 5\n");
    kxIniEditable ini;
    ASSERT_TRUE(ini.Load("u.ini", true));

    EXPECT_FALSE(ini.SetValue("unit", "name", "TRUCK")); // differs only in case
    EXPECT_TRUE(ini.SetValue("unit", "name", "\"Ladder\""));
    EXPECT_EQ(Value(ini, "UNIT", "NAME"), "\"Ladder\""); // an existing key takes the text as given
    ASSERT_EQ(ini.GetChangedValues().size(), 1u);
    EXPECT_STREQ(ini.GetChangedValues()[0].section.GetText(), "[UNIT]");
    EXPECT_STREQ(ini.GetChangedValues()[0].key.GetText(), "NAME");

    EXPECT_TRUE(ini.SetValue("NewSection", "color", "\"red\""));
    EXPECT_EQ(Value(ini, "newsection", "color"), "red"); // a new key's line loses the quotes
    ASSERT_EQ(ini.GetAddedKeys().size(), 1u);
    EXPECT_STREQ(ini.GetAddedKeys()[0].section.GetText(), "[NEWSECTION]");
    EXPECT_STREQ(ini.GetAddedKeys()[0].value.GetText(), "\"red\"");
    size_t n = ini.GetLines().size();
    EXPECT_STREQ(ini.GetLines()[n - 2].GetText(), "");
    EXPECT_STREQ(ini.GetLines()[n - 1].GetText(), "[NewSection]");
    EXPECT_STREQ(ini.GetSectionName(ini.GetSectionCount() - 1).GetText(), "NEWSECTION");

    ini.AddSection("newsection"); // exists: nothing
    EXPECT_EQ(ini.GetLines().size(), n);
}

TEST_F(kxIniEditableTest, TypedSettersCompareWithTheirDefaults)
{
    WriteFile("t.ini", "[A]\nn = 3\nf = 1.5\nb = 1\n");
    kxIniEditable ini;
    ASSERT_TRUE(ini.Load("t.ini", false));
    // A missing key compares as this very number, so setting it counts as no change and adds no
    // key.
    EXPECT_FALSE(ini.SetInt("A", "missing", 0x7FFFFFFF)); // equals the comparison default
    EXPECT_FALSE(ini.SetFloat("A", "missing", FLT_MAX));
    EXPECT_TRUE(ini.SetBool("A", "missingbool", false));   // a missing bool always changes
    EXPECT_TRUE(ini.SetBool("A", "missingbool2", true));
    EXPECT_FALSE(ini.SetInt("A", "n", 3));
    EXPECT_TRUE(ini.SetInt("A", "n", -7));
    EXPECT_EQ(ini.GetInt("A", "n", 0), -7);
    EXPECT_FALSE(ini.SetFloat("A", "f", 1.5f));
    EXPECT_TRUE(ini.SetFloat("A", "f", 0.25f));
    EXPECT_EQ(Value(ini, "A", "f"), "0.25");
    EXPECT_FALSE(ini.SetBool("A", "b", true));
    EXPECT_TRUE(ini.SetString("A", "s", "text"));
    EXPECT_EQ(Value(ini, "A", "missingbool"), "0");
    EXPECT_EQ(Value(ini, "A", "missingbool2"), "1");
    // The three are missingbool, missingbool2 and s; the two calls on "missing" returned false and
    // added nothing.
    EXPECT_EQ(ini.GetAddedKeys().size(), 3u);
    // These are n and f, the keys that were in the file and got a different value.
    EXPECT_EQ(ini.GetChangedValues().size(), 2u);
}

TEST_F(kxIniEditableTest, FailedParentDoesNotFailTheLoad)
{
    WriteFile("c.ini", "[#INCLUDE]\nFILE0 = gone.ini\n[A]\nx = 1\n");
    kxErrorCapture capture({kxERR_FAILED});
    kxIniEditable ini;
    EXPECT_TRUE(ini.Load("c.ini", false));
    EXPECT_EQ(capture.Reports().size(), 1u); // the parent is still reported
    EXPECT_TRUE(ini.IsLoaded());
    EXPECT_EQ(Value(ini, "A", "x"), "1");
}
