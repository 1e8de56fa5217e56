/*
 * Pins the text forms of property values: a general form with six significant digits, a fixed form
 * with a given number of decimals, and the parsers that read numbers back. The two helpers append
 * to a new kxString and return std::string, so EXPECT_EQ compares characters and not pointers.
 * Tables give values beside their text, and the last test repeats a sample of both directions
 * under other process locales, which it has to put back itself.
 */
#include "WORLD/WorldBase/wbPropertyText.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>
#include <string>

namespace
{
std::string General(float v)
{
    kxString out;
    wbAppendGeneral(out, v);
    return out.GetText();
}

std::string Fixed(float v, int32_t decimals)
{
    kxString out;
    wbAppendFixed(out, v, decimals);
    return out.GetText();
}

struct GeneralCase
{
    float value;
    const char* text;
};

// Six significant digits decide between plain and exponent form: 123456 still fits, 1e6 would need
// seven digits and gets an exponent, and at the small end 0.0001 stays plain while 0.00001 does
// not. Trailing zeros are dropped, so 1.40130e-45 appears as 1.4013e-045.
const GeneralCase kGeneral[] = {
    {0.0f, "0"},
    {-0.0f, "-0"},
    {1.0f, "1"},
    {-2.0f, "-2"},
    {0.5f, "0.5"},
    {0.1f, "0.1"},
    {0.126f, "0.126"},
    {100000.0f, "100000"},
    {123456.0f, "123456"},
    {1e6f, "1e+006"},
    {1234567.0f, "1.23457e+006"},
    {1234565.0f, "1.23457e+006"}, // an exact tie rounds away from zero
    {999999.5f, "1e+006"},        // rounding carries into the exponent
    {0.0001f, "0.0001"},
    {0.00001f, "1e-005"},
    {1.5e-5f, "1.5e-005"},
    {1e10f, "1e+010"},
    {std::numeric_limits<float>::max(), "3.40282e+038"},
    {std::numeric_limits<float>::denorm_min(), "1.4013e-045"},
    {std::numeric_limits<float>::infinity(), "inf"},
    {-std::numeric_limits<float>::infinity(), "-inf"},
    {std::nanf(""), "nan"},
};

TEST(wbPropertyTextTest, GeneralFormKeepsSixDigitsWithThreeDigitExponents)
{
    for (const GeneralCase& c : kGeneral)
    {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(General(c.value), c.text);
    }
}

TEST(wbPropertyTextTest, FixedFormRoundsTheExactValueHalfAwayFromZero)
{
    struct Case
    {
        float value;
        int32_t decimals;
        const char* text;
    };
    // Rounding works on the binary value, not on the literal. 0.125f is exact, so the tie goes to
    // 0.13; 1.005f is stored as about 1.00499999 and gives 1.00.
    const Case cases[] = {
        {0.126f, 2, "0.13"},   {0.125f, 2, "0.13"},    {0.625f, 2, "0.63"},  {-0.125f, 2, "-0.13"},
        {1.005f, 2, "1.00"},   {0.005f, 2, "0.00"},    {0.0049f, 2, "0.00"}, {2.5f, 0, "3"},
        {-2.5f, 0, "-3"},      {0.0f, 2, "0.00"},      {9.995f, 2, "9.99"},  {9.9951f, 2, "10.00"},
        {16777216.0f, 2, "16777216.00"},
        {std::numeric_limits<float>::max(), 0, "340282346638528859811704183484516925440"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Fixed(c.value, c.decimals), c.text);
    }
}

TEST(wbPropertyTextTest, ParsingFollowsAtoiAndAtofWithWrappingIntegers)
{
    EXPECT_EQ(wbParseInt(" -12x"), -12);
    EXPECT_EQ(wbParseInt("4294967295"), -1);
    // Overflow wraps modulo the integer's width: 4294967297 is 2^32 + 1 and leaves 1.
    EXPECT_EQ(wbParseInt("4294967297"), 1);
    EXPECT_EQ(wbParseInt("+8"), 8);
    EXPECT_EQ(wbParseInt("- 8"), 0);
    EXPECT_EQ(wbParseInt(""), 0);
    EXPECT_EQ(wbParseInt(nullptr), 0);
    EXPECT_EQ(wbParseInt64("-1"), -1);
    EXPECT_EQ(wbParseInt64("9223372036854775807"), std::numeric_limits<int64_t>::max());
    EXPECT_EQ(wbParseInt64("18446744073709551617"), 1);

    EXPECT_EQ(wbParseFloat("1,5"), 1.0f);
    EXPECT_EQ(wbParseFloat(" -0.25"), -0.25f);
    EXPECT_EQ(wbParseFloat("1.5e3"), 1500.0f);
    EXPECT_EQ(wbParseFloat("abc"), 0.0f);
    EXPECT_EQ(wbParseFloat(nullptr), 0.0f);
}

TEST(wbPropertyTextTest, TheProcessLocaleChangesNothing)
{
    const char* locales[] = {"de_DE.UTF-8", "fr_FR.UTF-8", "de_DE", "C.UTF-8"};
    // Copied because a later setlocale call may overwrite the returned text.
    const std::string saved = std::setlocale(LC_ALL, nullptr);
    bool any = false;
    for (const char* name : locales)
    {
        if (!std::setlocale(LC_ALL, name))
            continue;
        any = true;
        SCOPED_TRACE(name);
        EXPECT_EQ(General(1.5f), "1.5");
        EXPECT_EQ(Fixed(0.126f, 2), "0.13");
        EXPECT_EQ(wbParseFloat("2.75"), 2.75f);
    }
    // The locale is process-wide, so tests run later would inherit the last one set here.
    std::setlocale(LC_ALL, saved.c_str());
    if (!any)
        GTEST_SKIP() << "no other locale installed";
}
} // namespace
