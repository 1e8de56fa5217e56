#include "WORLD/WorldBase/wbPropertyText.h"

#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <locale.h>

namespace
{
// Decimal digits of a value: value = 0.D[0]D[1]...D[count-1] x 10^(point), D[0] non-zero unless the
// value is zero (count 0).
struct Digits
{
    char d[160];
    int32_t count;
    int32_t point;
};

// Exact decimal expansion of a float. Every float is a dyadic rational whose expansion has at most
// 112 significant digits, so a scientific conversion with 120 digits is exact.
void ExactDigits(float value, Digits& out)
{
    out.count = 0;
    out.point = 0;
    const double v = std::fabs(static_cast<double>(value));
    if (v == 0.0)
        return;
    char buffer[160];
    const std::to_chars_result r =
        std::to_chars(buffer, buffer + sizeof(buffer), v, std::chars_format::scientific, 120);
    const char* end = r.ptr;
    const char* e = static_cast<const char*>(std::memchr(buffer, 'e', static_cast<size_t>(end - buffer)));
    int32_t exponent = 0;
    std::from_chars(e[1] == '+' ? e + 2 : e + 1, end, exponent);
    for (const char* p = buffer; p < e; ++p)
        if (*p >= '0' && *p <= '9')
            out.d[out.count++] = *p;
    while (out.count > 0 && out.d[out.count - 1] == '0')
        --out.count;
    out.point = exponent + 1;
}

// Rounds the digits half away from zero so that none is left below the position 10^-decimals from
// the point (decimals may be negative: rounding to tens, hundreds...). The expansion being exact, a
// first dropped digit of 5 or more means "half or more".
void RoundAt(Digits& x, int32_t decimals)
{
    const int32_t keep = x.point + decimals; // digits that stay
    if (keep >= x.count)
        return;
    if (keep < 0)
    {
        x.count = 0;
        return;
    }
    const bool up = x.d[keep] >= '5';
    x.count = keep;
    if (!up)
    {
        while (x.count > 0 && x.d[x.count - 1] == '0')
            --x.count;
        return;
    }
    int32_t i = keep - 1;
    while (i >= 0 && x.d[i] == '9')
        --i;
    if (i < 0)
    {
        // 9...9 carried out: the value becomes 10^(point), one digit.
        x.d[0] = '1';
        x.count = 1;
        ++x.point;
        return;
    }
    ++x.d[i];
    x.count = i + 1;
}

char DigitAt(const Digits& x, int32_t i) // the i-th digit after the leading position, '0' outside
{
    return (i >= 0 && i < x.count) ? x.d[i] : '0';
}

bool AppendSpecial(kxString& out, float value)
{
    if (std::isnan(value))
    {
        out += "nan";
        return true;
    }
    if (std::isinf(value))
    {
        out += value < 0 ? "-inf" : "inf";
        return true;
    }
    return false;
}

// Fixed notation of rounded digits with exactly decimals digits after the point.
void AppendFixedDigits(kxString& out, const Digits& x, int32_t decimals)
{
    char buffer[96];
    int32_t n = 0;
    if (x.point <= 0 || x.count == 0)
        buffer[n++] = '0';
    else
        for (int32_t i = 0; i < x.point && n < 64; ++i)
            buffer[n++] = DigitAt(x, i);
    if (decimals > 0)
    {
        buffer[n++] = '.';
        for (int32_t i = 0; i < decimals; ++i)
            buffer[n++] = x.count == 0 ? '0' : DigitAt(x, x.point + i);
    }
    buffer[n] = 0;
    out += buffer;
}
} // namespace

void wbAppendInt(kxString& out, int64_t value)
{
    char buffer[24];
    *std::to_chars(buffer, buffer + sizeof(buffer) - 1, value).ptr = 0;
    out += buffer;
}

void wbAppendUInt(kxString& out, uint64_t value)
{
    char buffer[24];
    *std::to_chars(buffer, buffer + sizeof(buffer) - 1, value).ptr = 0;
    out += buffer;
}

void wbAppendFixed(kxString& out, float value, int32_t decimals)
{
    if (AppendSpecial(out, value))
        return;
    decimals = decimals < 0 ? 0 : decimals > 9 ? 9 : decimals;
    Digits x;
    ExactDigits(value, x);
    RoundAt(x, decimals);
    if (std::signbit(value))
        out += "-";
    AppendFixedDigits(out, x, decimals);
}

void wbAppendGeneral(kxString& out, float value)
{
    if (AppendSpecial(out, value))
        return;
    constexpr int32_t precision = 6;
    if (std::signbit(value))
        out += "-";
    Digits x;
    ExactDigits(value, x);
    if (x.count == 0)
    {
        out += "0";
        return;
    }
    RoundAt(x, precision - x.point); // 6 significant digits
    const int32_t exponent = x.point - 1; // of the first digit, after rounding
    char buffer[48];
    int32_t n = 0;
    if (exponent < -4 || exponent >= precision)
    {
        buffer[n++] = x.d[0];
        if (x.count > 1)
        {
            buffer[n++] = '.';
            for (int32_t i = 1; i < x.count; ++i)
                buffer[n++] = x.d[i];
        }
        buffer[n++] = 'e';
        buffer[n++] = exponent < 0 ? '-' : '+';
        const int32_t magnitude = exponent < 0 ? -exponent : exponent;
        buffer[n++] = static_cast<char>('0' + magnitude / 100);
        buffer[n++] = static_cast<char>('0' + magnitude / 10 % 10);
        buffer[n++] = static_cast<char>('0' + magnitude % 10);
        buffer[n] = 0;
        out += buffer;
        return;
    }
    // Fixed notation with the digits that remain after the trailing zeros were dropped.
    const int32_t decimals = x.count > x.point ? x.count - x.point : 0;
    AppendFixedDigits(out, x, decimals);
}

namespace
{
bool IsCSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

uint64_t ParseWrapped(const char* text)
{
    if (!text)
        return 0;
    while (IsCSpace(*text))
        ++text;
    bool negative = false;
    if (*text == '-' || *text == '+')
        negative = *text++ == '-';
    uint64_t total = 0;
    for (; *text >= '0' && *text <= '9'; ++text)
        total = total * 10u + static_cast<uint64_t>(*text - '0');
    return negative ? 0u - total : total;
}
} // namespace

int32_t wbParseInt(const char* text)
{
    return static_cast<int32_t>(static_cast<uint32_t>(ParseWrapped(text)));
}

int64_t wbParseInt64(const char* text)
{
    return static_cast<int64_t>(ParseWrapped(text));
}

float wbParseFloat(const char* text)
{
    if (!text)
        return 0.0f;
    static const locale_t s_c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    const double v = s_c ? strtod_l(text, nullptr, s_c) : std::strtod(text, nullptr);
    return static_cast<float>(v);
}

int32_t wbSkipBlanks(const char* text, int32_t pos)
{
    while (text[pos] == ' ' || text[pos] == '\t' || text[pos] == '\r' || text[pos] == '\n')
        ++pos;
    return pos;
}

int32_t wbSkipOne(const char* text, int32_t pos)
{
    return text[pos] ? pos + 1 : pos;
}

int32_t wbScanInteger(const char* text, int32_t pos)
{
    if (text[pos] == '-')
        ++pos;
    while (text[pos] >= '0' && text[pos] <= '9')
        ++pos;
    return pos;
}

int32_t wbScanDecimal(const char* text, int32_t pos)
{
    pos = wbScanInteger(text, pos);
    if (text[pos] == '.')
    {
        ++pos;
        while (text[pos] >= '0' && text[pos] <= '9')
            ++pos;
    }
    return pos;
}
