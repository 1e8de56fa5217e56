#pragma once
// The one place where property values become text and text becomes values. The rules are fixed and
// independent of the process locale and of the C library, so that every machine writes the same
// text into INI files and scripts, and that text matches what the game always wrote:
// - integers in decimal, a '-' before negative values ("%d", "%u");
// - floats from their exact binary value, rounded half away from zero at the last printed digit
//   (0.125 with two decimals gives "0.13"); "%g" keeps 6 significant digits, drops trailing zeros and
//   writes exponents with a sign and at least three digits ("1e+010", "1.5e-005");
// - parsing as C atoi and atof in the "C" locale: leading blanks, a sign, then digits; integers wrap
//   modulo 2^32 (2^64 for the 64-bit form) rather than saturate, so "3000000000" and "-1" both reach
//   every bit of an unsigned 32-bit value.
#include "KXLIB/Core/kxStringBasic.h"

#include <cstdint>

// Appending formatters.
void wbAppendInt(kxString& out, int64_t value);                   // "%d" ("%lld")
void wbAppendUInt(kxString& out, uint64_t value);                 // "%u" ("%llu")
void wbAppendFixed(kxString& out, float value, int32_t decimals); // "%.<decimals>f", decimals 0..9
void wbAppendGeneral(kxString& out, float value);                 // "%g"

// Parsers; no number gives 0.
int32_t wbParseInt(const char* text);   // atoi, wrapping; null gives 0
int64_t wbParseInt64(const char* text); // the same over 64 bits
float wbParseFloat(const char* text);   // atof in the "C" locale, rounded to single precision

// Scanners of the point and colour forms over a terminated text; each returns the position after
// what it passed, never beyond the terminator.
int32_t wbSkipBlanks(const char* text, int32_t pos);  // spaces, tabs, CR and LF
int32_t wbSkipOne(const char* text, int32_t pos);     // one character of any kind (a separator)
int32_t wbScanDecimal(const char* text, int32_t pos); // [-]digits[.digits], no exponent
int32_t wbScanInteger(const char* text, int32_t pos); // optional '-', digits
