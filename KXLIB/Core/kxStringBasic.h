#pragma once
// The engine's one string type, narrow (char, bytes) and wide (char16_t, UTF-16 code units). It owns
// a buffer from the tracked memory manager: narrow buffers on heap 16 "Strings", wide ones on heap 17
// "UNICODE Str". Besides assignment, concatenation and formatting it carries the small scanners that
// the INI reader, the console and the instruction tables use to walk a line, in-place editing for
// configuration text, narrow/wide conversion and its stream form.
//
// A string that never held text has no buffer and reads as empty. With a buffer, the text is
// terminated at index GetLength(). Copies never share a buffer. Buffers never shrink.
//
// Positions and counts are character indices. A position at or past the length counts as the end.
// Case rules are ASCII-only whatever the locale; numbers are formatted in the "C" locale.
#include <cstdarg>
#include <cstdint>

class kxStreamIO;
template <class T>
class kxStringBasic;

// Conversions between the forms.
kxStringBasic<char> kxToNarrowString(const kxStringBasic<char16_t>& wide); // each unit cut to its low 8 bits
kxStringBasic<char16_t> kxToWideString(const kxStringBasic<char>& narrow); // each byte zero-extended
void kxCopyToWideString(const kxStringBasic<char>& narrow, kxStringBasic<char16_t>& out); // the same in place
// UTF-16 text as UTF-8, for the edges where text leaves the engine (logs, the terminal): surrogate
// pairs become one character; a lone surrogate becomes U+FFFD.
kxStringBasic<char> kxToUtf8String(const kxStringBasic<char16_t>& wide);

// Error channel of string formatting.
enum : int32_t
{
    kxERR_STRING_FORMAT = static_cast<int32_t>(0x80000030u),
};

template <class T>
class kxStringBasic
{
public:
    kxStringBasic();                                 // no buffer, capacity 0, length 0
    kxStringBasic(const T* text);                    // null: no buffer
    kxStringBasic(const kxStringBasic& other);       // a source without buffer gives none
    kxStringBasic(kxStringBasic&& other) noexcept;   // takes the buffer; other is left without one
    ~kxStringBasic();                                // gives the buffer back

    kxStringBasic& operator=(const kxStringBasic& other); // self: nothing; source without buffer: Clear
    kxStringBasic& operator=(kxStringBasic&& other) noexcept;
    bool operator=(const T* text); // null: Clear. Returns whether the string has a buffer
    bool Assign(const T* text);    // as operator= from a C string
    // Copies the characters [from, to) of source (clamped to its text) and terminates; false when no
    // buffer could be had. source may be this string.
    bool AssignRange(const kxStringBasic& source, int32_t from, int32_t to);
    void Clear();             // empty text, the buffer stays
    void Truncate(int32_t n); // cuts the text to n characters; n outside [0, length] changes nothing

    // Room for n characters including the terminator (0 counts as 1): capacity 16 below 16, else the
    // next power of two (n itself from 2^31 - 1). Without a buffer one is made with an empty text; a
    // smaller one is resized keeping its text. False when the room could not be had (the string is
    // then unchanged and the memory manager has reported why).
    bool Reserve(uint32_t n);

    kxStringBasic& operator+=(const T* text);     // null is ignored; text may lie in this string
    kxStringBasic& Append(const kxStringBasic& other); // a source without buffer is ignored

    // printf-style formatting (narrow format and arguments for both forms; the wide form widens each
    // byte). A result of at most 1024 characters replaces the text; a longer one leaves the string
    // unchanged and reports "Sprintf overflow" on kxERR_STRING_FORMAT, as does "can't create string on
    // sprintf" when no buffer could be had. Returns the formatter's character count (negative on an
    // encoding error, which also leaves the string unchanged). Never writes past its 1025 characters.
    int32_t Format(const char* format, ...) __attribute__((format(printf, 2, 3)));
    int32_t FormatV(const char* format, va_list args);

    // Searching and comparing; -1 when not found (also without buffer).
    int32_t Find(const T* text) const;           // first occurrence of a substring
    int32_t FindChar(T c) const;                 // first occurrence of a character
    int32_t Find(T c, int32_t start) const;      // first occurrence at or after start
    int32_t FindLast(T c) const;                 // last occurrence of a character
    // ASCII case-insensitive equality; a string without buffer equals only null, null only it.
    bool EqualsNoCase(const T* text) const;
    // True when every character is a digit, '+' or '-' (an empty text is numeric). examined, when
    // given, receives how many leading characters passed the test.
    bool IsNumeric(int32_t* examined = nullptr) const;

    // Editing in place.
    void Erase(int32_t pos, int32_t count); // removes count characters at pos (cut when reaching the end)
    void MakeUpper();                       // ASCII letters only; no effect without buffer
    void MakeLower();
    void MakeIntelByteOrder(); // wide: swaps the bytes of each code unit; narrow: reports on channel -1
    // With "//": removes every "//" up to its line end throughout the text, quotes ignored. With any
    // other token: in the first line only, removes from the first occurrence outside double quotes to
    // that line's end. Line ends (CR, LF) and later lines stay.
    void StripComment(const T* token);
    void StripIniComment(); // StripComment(";")
    void TrimLeft();        // leading spaces and tabs
    void TrimRight();       // trailing spaces and tabs
    void TrimRightAll();    // trailing spaces, tabs, CR and LF
    void Unquote();         // when the first character is '"', removes the first and the last character
    void RemoveBlankLines(); // removes each line (with its LF) holding only spaces and tabs

    // Scanning from a position (blanks are space, tab, CR and LF).
    bool SkipSpaces(int32_t& pos) const;     // over blanks; true when a character follows
    bool SkipWord(int32_t& pos) const;       // to the next blank; true when it stopped at one
    // As SkipWord, a word starting with '"' first skipped past its closing quote; false when that
    // quote is missing before a CR, LF or the end.
    bool SkipQuotedWord(int32_t& pos) const;
    bool SkipInteger(int32_t& pos) const;    // optional '-' and digits; true when a character follows
    bool SkipFloat(int32_t& pos) const;      // optional '-', digits, '.' and digits (no exponent); same
    // Skips blanks from pos; pos then indexes the token's first character and end follows its last.
    // False when only blanks remained.
    bool NextToken(int32_t& pos, int32_t& end) const;
    bool CopyNextToken(const kxStringBasic& source, int32_t& pos); // token of source into this; false at the end
    // Copies source from pos up to the next separator (or its end) and moves pos past the separator;
    // false when pos was already at the end.
    bool CopyUntil(const kxStringBasic& source, int32_t& pos, T separator);
    int32_t CountWords(int32_t start) const; // blank-separated words from start
    int32_t CountLines(int32_t start) const; // LFs from start, plus one when text follows the last

    // Stream form. Narrow: u32 L = length + 1, then the L bytes of the text and its terminator.
    // Wide: u32 B = 2 x length + 2, then the UTF-16LE code units and a 16-bit zero. A string without
    // buffer writes as empty. False when the stream moves less than asked; a failed read leaves the
    // part that arrived, terminated. The stored count is not trusted: the buffer grows in 64 KiB steps
    // as the bytes arrive, so a count the stream cannot back stops at the end of the input without
    // allocating for it, and a count beyond 2^31 - 2 fails at once.
    bool Write(kxStreamIO& stream) const;
    bool Read(kxStreamIO& stream);
    [[nodiscard]] bool Serialize(kxStreamIO& stream); // reads at direction 1, writes at 2, else false

    // Access.
    const T* GetBuffer() const { return m_data; } // null without buffer
    T* GetBuffer() { return m_data; }
    const T* GetText() const;                     // never null: an empty text without buffer
    int32_t GetLength() const { return m_length; }
    uint32_t GetCapacity() const { return m_capacity; } // characters (narrow), bytes (wide)
    bool IsEmpty() const { return m_length == 0; }
    T operator[](int32_t i) const { return m_data ? m_data[i] : T(0); } // i in [0, length]

private:
    friend kxStringBasic<char> kxToNarrowString(const kxStringBasic<char16_t>& wide);
    friend void kxCopyToWideString(const kxStringBasic<char>& narrow, kxStringBasic<char16_t>& out);

    bool AssignChars(const T* source, uint32_t n); // source may lie in this buffer
    bool AppendChars(const T* source, uint32_t n); // the same
    bool IsInBuffer(const T* p) const;
    bool ReadText(kxStreamIO& stream, uint32_t bytes);
    void FreeBuffer();

    static constexpr const char* s_headerFile = __FILE__; // source of the formatting reports

    T* m_data;           // owned buffer, or null
    uint32_t m_capacity; // in characters (narrow) or bytes (wide)
    int32_t m_length;    // characters before the terminator
};

using kxString = kxStringBasic<char>;
using kxWString = kxStringBasic<char16_t>;

// Character functions, one per form, over which the strings are written. None accepts null unless
// said. Case rules are ASCII-only.
uint32_t kxStrLen(const char* s);
uint32_t kxStrLen(const char16_t* s);
char* kxStrCpy(char* dst, const char* src);
char16_t* kxStrCpy(char16_t* dst, const char16_t* src);
int32_t kxStrICmp(const char* a, const char* b); // <0, 0, >0 on the lower-cased characters
int32_t kxStrICmp(const char16_t* a, const char16_t* b);
const char* kxStrChr(const char* s, char c);     // null when absent; c = 0 finds the terminator
const char16_t* kxStrChr(const char16_t* s, char16_t c);
const char* kxStrStr(const char* s, const char* sub); // null when absent; empty sub finds s
const char16_t* kxStrStr(const char16_t* s, const char16_t* sub);
char* kxStrNCpy(char* dst, const char* src, uint32_t n); // as strncpy: zero-padded, unterminated when src is long
char16_t* kxStrNCpy(char16_t* dst, const char16_t* src, uint32_t n);
void kxStrUpr(char* s); // in place
void kxStrUpr(char16_t* s);
void kxStrLwr(char* s);
void kxStrLwr(char16_t* s);
// vsnprintf into out (size characters with the terminator; the wide form widens each byte). Returns
// the full count the format produces, which may exceed size - 1; out is always terminated.
int32_t kxStrFormatV(char* out, uint32_t size, const char* format, va_list args);
int32_t kxStrFormatV(char16_t* out, uint32_t size, const char* format, va_list args);

void kxStrToUpper(const char* text, char* buffer);           // upper-case copy; buffer holds the text

// Formats *value (at most 63 characters) and appends it to out.
void kxAppendFormattedInt(const int32_t* value, kxString& out, const char* format);

extern template class kxStringBasic<char>;
extern template class kxStringBasic<char16_t>;
