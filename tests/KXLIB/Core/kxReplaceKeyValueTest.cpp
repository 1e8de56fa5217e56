// Rewriting one value of a settings text: padding, growing, whole keys at line starts, keys without
// a value.
#include "KXLIB/Core/kxReplaceKeyValue.h"

#include <gtest/gtest.h>

#include <string>

// A shorter value is padded with spaces to the width of the old one: "1" over "0.500000" gets
// seven spaces and the text keeps its length. A longer one pushes the rest along, as DEU over FR
// does by one character. The key must be a whole word: the search passes over MySndVolume and
// still finds sndVolume on the next line.
TEST(kxReplaceKeyValueTest, ValuesArePaddedOrGrowTheText)
{
    struct Case
    {
        const char* name;
        const char* text;
        const char* key;
        const char* value;
        bool result;
        const char* expected;
    } cases[] = {
        {"shorter", "sndStreamVolume 0.500000\r\nsnd2DVolume 1\r\n", "sndStreamVolume", "1", true,
         "sndStreamVolume 1       \r\nsnd2DVolume 1\r\n"},
        {"longer", "Country FR\nName x", "Country", "DEU", true, "Country DEU\nName x"},
        {"indented, tab", "a 1\n  Key\t\tv\n", "Key", "w", true, "a 1\n  Key\t\tw\n"},
        {"at the end", "Key 12", "Key", "3", true, "Key 3 "},
        {"inside a word", "MySndVolume 2\nsndVolume 3\n", "sndVolume", "4", true, "MySndVolume 2\nsndVolume 4\n"},
        {"prefix of a key", "sndVolumeMax 2\n", "sndVolume", "4", false, "sndVolumeMax 2\n"},
        {"key at the very end", "a 1\nKey", "Key", "4", false, "a 1\nKey"},
        {"no value word", "Key   \nOther 1\n", "Key", "4", false, "Key   \nOther 1\n"},
        {"absent", "a 1\n", "Key", "4", false, "a 1\n"},
        {"empty text", "", "Key", "4", false, ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        kxString text(c.text);
        // When the result is false, the expected text equals the input, so a failed call must not
        // alter anything.
        EXPECT_EQ(kxReplaceKeyValue(text, c.key, c.value), c.result);
        EXPECT_EQ(std::string(text.GetText()), c.expected);
    }
}

TEST(kxReplaceKeyValueTest, NumbersAreFormatted)
{
    kxString text("vol 0\ncount 0\n");
    // Floats are written with six decimals. This grows the text by seven characters, and the next
    // call must still find its key behind them.
    EXPECT_TRUE(kxReplaceKeyValueFloat(text, "vol", 0.5f));
    EXPECT_TRUE(kxReplaceKeyValueInt(text, "count", -12));
    EXPECT_EQ(std::string(text.GetText()), "vol 0.500000\ncount -12\n");
}
