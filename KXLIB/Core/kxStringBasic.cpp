/*
 * Implements the narrow and wide string class, the character functions under it and the
 * conversions between the two widths. Text enters mostly through AssignChars and AppendChars,
 * which get room from Reserve and end with a zero behind m_length characters. m_length counts
 * characters without the terminator, m_capacity counts bytes, and a null m_data means no buffer at
 * all, which some methods tell apart from an empty text. The scanning methods leave the text alone
 * and move a position owned by the caller. ReadText and the converters write into the buffer
 * directly, so they must set terminator and length themselves.
 */
#include "KXLIB/Core/kxStringBasic.h"

#include "KXLIB/Core/Base/kxMem.h"
#include "KXLIB/Core/kxError.h"
#include "KXLIB/Core/kxStreamIO.h"

#include <algorithm>
#include <bit>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <string>
#include <locale.h>

// The wide stream form is UTF-16LE and is written straight from memory.
static_assert(std::endian::native == std::endian::little, "stream forms assume a little-endian machine");

namespace
{
constexpr int32_t kFormatMax = 1024;          // characters a Format may produce
constexpr uint32_t kMaxBufferBytes = 0xFFFFFFF0u; // largest block the memory manager can size without wrapping
constexpr uint32_t kReadStep = 64 * 1024;    // bytes read from a stream before the buffer grows again
constexpr int32_t kMaxLength = 0x7FFFFFFE;    // longest text whose length and terminator fit an i32

template <class T>
constexpr int32_t HeapOf()
{
    // Narrow and wide texts are allocated from separate heaps, chosen by character size.
    return sizeof(T) == 1 ? kxHEAP_STRINGS : kxHEAP_UNICODE;
}

template <class T>
bool IsBlank(T c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

template <class T>
bool IsSpaceOrTab(T c)
{
    return c == ' ' || c == '\t';
}

template <class T>
bool IsDigit(T c)
{
    return c >= '0' && c <= '9';
}

template <class T>
T ToUpper(T c)
{
    // Only a to z change, independent of the locale; accented letters pass through as they are.
    return (c >= 'a' && c <= 'z') ? static_cast<T>(c - 'a' + 'A') : c;
}

template <class T>
T ToLower(T c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<T>(c - 'A' + 'a') : c;
}

// Unsigned value of a character, for ordering.
inline uint32_t Code(char c)
{
    // Plain char may be signed: byte 0xE9 has to give 233, not 0xFFFFFFE9.
    return static_cast<unsigned char>(c);
}
inline uint32_t Code(char16_t c)
{
    return c;
}

// Number formatting always in the "C" locale, whatever the process's locale is.
class CLocaleScope
{
public:
    CLocaleScope()
    {
        // The locale object is created at the first use and shared by all later scopes. uselocale
        // switches the calling thread only, so other threads keep their locale.
        static locale_t s_cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
        m_previous = s_cLocale ? uselocale(s_cLocale) : static_cast<locale_t>(0);
    }
    ~CLocaleScope()
    {
        // m_previous is 0 when no "C" locale could be made; nothing was switched then and nothing
        // is restored.
        if (m_previous)
            uselocale(m_previous);
    }
    CLocaleScope(const CLocaleScope&) = delete;
    CLocaleScope& operator=(const CLocaleScope&) = delete;

private:
    locale_t m_previous;
};
} // namespace

// ---------------------------------------------------------------------------------------------------
// Character functions

uint32_t kxStrLen(const char* s)
{
    return static_cast<uint32_t>(std::strlen(s));
}

uint32_t kxStrLen(const char16_t* s)
{
    const char16_t* p = s;
    while (*p)
        ++p;
    return static_cast<uint32_t>(p - s);
}

char* kxStrCpy(char* dst, const char* src)
{
    return std::strcpy(dst, src);
}

char16_t* kxStrCpy(char16_t* dst, const char16_t* src)
{
    char16_t* d = dst;
    // The assignment is also the test, so the terminator is copied before the loop ends. dst must
    // have room for it.
    while ((*d++ = *src++) != 0)
    {
    }
    return dst;
}

template <class T>
static int32_t StrICmp(const T* a, const T* b)
{
    for (;; ++a, ++b)
    {
        // Both sides are folded to lower case and compared unsigned. "Abc" against "abd" gives -1
        // at the third character, and a text that is a prefix of the other sorts first because its
        // 0 is the smallest code.
        const uint32_t ca = Code(ToLower(*a));
        const uint32_t cb = Code(ToLower(*b));
        if (ca != cb)
            return ca < cb ? -1 : 1;
        if (ca == 0)
            return 0;
    }
}

int32_t kxStrICmp(const char* a, const char* b)
{
    return StrICmp(a, b);
}

int32_t kxStrICmp(const char16_t* a, const char16_t* b)
{
    return StrICmp(a, b);
}

const char* kxStrChr(const char* s, char c)
{
    return std::strchr(s, c);
}

const char16_t* kxStrChr(const char16_t* s, char16_t c)
{
    for (;; ++s)
    {
        // Comparing before the end test lets a search for 0 return the terminator, as strchr does.
        if (*s == c)
            return s;
        if (*s == 0)
            return nullptr;
    }
}

const char* kxStrStr(const char* s, const char* sub)
{
    return std::strstr(s, sub);
}

const char16_t* kxStrStr(const char16_t* s, const char16_t* sub)
{
    if (*sub == 0)
        return s;
    for (; *s; ++s)
    {
        const char16_t* a = s;
        const char16_t* b = sub;
        // Testing *a stops the scan at the end of the text; a match is complete when b has reached
        // its own terminator.
        while (*a && *a == *b)
        {
            ++a;
            ++b;
        }
        if (*b == 0)
            return s;
    }
    return nullptr;
}

char* kxStrNCpy(char* dst, const char* src, uint32_t n)
{
    return std::strncpy(dst, src, n);
}

char16_t* kxStrNCpy(char16_t* dst, const char16_t* src, uint32_t n)
{
    uint32_t i = 0;
    for (; i < n && src[i]; ++i)
        dst[i] = src[i];
    // Pads like strncpy: "abc" with n = 5 gives three letters and two zeros. With n = 2 only "ab"
    // is stored and no terminator follows.
    for (; i < n; ++i)
        dst[i] = 0;
    return dst;
}

template <class T>
static void StrUpr(T* s)
{
    for (; *s; ++s)
        *s = ToUpper(*s);
}

template <class T>
static void StrLwr(T* s)
{
    for (; *s; ++s)
        *s = ToLower(*s);
}

void kxStrUpr(char* s)
{
    StrUpr(s);
}
void kxStrUpr(char16_t* s)
{
    StrUpr(s);
}
void kxStrLwr(char* s)
{
    StrLwr(s);
}
void kxStrLwr(char16_t* s)
{
    StrLwr(s);
}

int32_t kxStrFormatV(char* out, uint32_t size, const char* format, va_list args)
{
    if (!format) // nothing to format
    {
        if (size)
            out[0] = 0;
        return 0;
    }
    CLocaleScope cLocale;
    // The result is the length the full text needs, which may exceed what was stored; FormatV
    // detects overflow by it.
    return std::vsnprintf(out, size, format, args);
}

int32_t kxStrFormatV(char16_t* out, uint32_t size, const char* format, va_list args)
{
    if (size == 0)
        return kxStrFormatV(static_cast<char*>(nullptr), 0, format, args);
    // Format the bytes into the front of the wide buffer itself, then widen from the back: unit i
    // covers bytes 2i and 2i + 1, never a byte still to be read.
    char* narrow = reinterpret_cast<char*>(out);
    const int32_t n = kxStrFormatV(narrow, size, format, args);
    // n can exceed the buffer, so the units to widen are capped: size 8 and n = 20 leave 7
    // characters plus the terminator.
    const int32_t written = n < 0 ? 0 : std::min<int32_t>(n, static_cast<int32_t>(size - 1));
    if (n < 0)
        narrow[0] = 0;
    // Starting at i = written widens the terminator too. The unsigned cast turns byte 0xE9 into
    // 0x00E9 instead of 0xFFE9.
    for (int32_t i = written; i >= 0; --i)
        out[i] = static_cast<unsigned char>(narrow[i]);
    return n;
}

// ---------------------------------------------------------------------------------------------------
// kxStringBasic

template <class T>
kxStringBasic<T>::kxStringBasic()
    : m_data(nullptr)
    , m_capacity(0)
    , m_length(0)
{
}

template <class T>
kxStringBasic<T>::kxStringBasic(const T* text)
    : kxStringBasic()
{
    // A null text leaves the string without a buffer, while "" allocates one that holds an empty
    // text.
    if (text)
        Assign(text);
}

template <class T>
kxStringBasic<T>::kxStringBasic(const kxStringBasic& other)
    : kxStringBasic()
{
    if (other.m_data)
        AssignChars(other.m_data, static_cast<uint32_t>(other.m_length));
}

template <class T>
kxStringBasic<T>::kxStringBasic(kxStringBasic&& other) noexcept
    : m_data(other.m_data)
    , m_capacity(other.m_capacity)
    , m_length(other.m_length)
{
    // The source must let go of the block, or both destructors would free it. It stays usable as a
    // string without a buffer.
    other.m_data = nullptr;
    other.m_capacity = 0;
    other.m_length = 0;
}

template <class T>
kxStringBasic<T>::~kxStringBasic()
{
    FreeBuffer();
}

template <class T>
void kxStringBasic<T>::FreeBuffer()
{
    if (m_data)
        kxFREE(m_data, kxMEM_RAW);
    m_data = nullptr;
    m_capacity = 0;
    m_length = 0;
}

template <class T>
kxStringBasic<T>& kxStringBasic<T>::operator=(const kxStringBasic& other)
{
    if (this == &other)
        return *this;
    // A source without a buffer empties this string but keeps the block here for reuse.
    if (!other.m_data)
        Clear();
    else
        AssignChars(other.m_data, static_cast<uint32_t>(other.m_length));
    return *this;
}

template <class T>
kxStringBasic<T>& kxStringBasic<T>::operator=(kxStringBasic&& other) noexcept
{
    if (this == &other)
        return *this;
    FreeBuffer();
    m_data = other.m_data;
    m_capacity = other.m_capacity;
    m_length = other.m_length;
    other.m_data = nullptr;
    other.m_capacity = 0;
    other.m_length = 0;
    return *this;
}

template <class T>
bool kxStringBasic<T>::operator=(const T* text)
{
    return Assign(text);
}

template <class T>
bool kxStringBasic<T>::Assign(const T* text)
{
    if (!text)
    {
        Clear();
        // For null text the answer says whether a buffer exists, so a string that had none returns
        // false.
        return m_data != nullptr;
    }
    return AssignChars(text, kxStrLen(text));
}

template <class T>
bool kxStringBasic<T>::IsInBuffer(const T* p) const
{
    // The addresses are compared as integers because ordering pointers from unrelated blocks is
    // unspecified. m_capacity is in bytes, which fits this arithmetic.
    const uintptr_t a = reinterpret_cast<uintptr_t>(p);
    const uintptr_t b = reinterpret_cast<uintptr_t>(m_data);
    return m_data && a >= b && a < b + m_capacity;
}

template <class T>
bool kxStringBasic<T>::AssignChars(const T* src, uint32_t n)
{
    if (n > static_cast<uint32_t>(kMaxLength))
        return false;
    // Text taken from this very buffer stays put: it already fits, so Reserve keeps the buffer.
    if (!Reserve(n + 1))
        return false;
    // memmove is needed because src may overlap the target: taking characters 2 to 4 of "abcdef"
    // from the string itself slides "cde" to the front. The terminator is set afterwards so that
    // it cannot overwrite a character still to be moved.
    std::memmove(m_data, src, n * sizeof(T));
    m_data[n] = 0;
    m_length = static_cast<int32_t>(n);
    return true;
}

template <class T>
bool kxStringBasic<T>::AppendChars(const T* src, uint32_t n)
{
    // The sum is formed in 64 bits, so two long texts cannot wrap past the limit check.
    if (static_cast<uint64_t>(m_length) + n > static_cast<uint64_t>(kMaxLength))
        return false;
    const bool inside = IsInBuffer(src);
    // Remembers the source as an index because Reserve may move the block. Appending a string to
    // itself depends on this.
    const size_t offset = inside ? static_cast<size_t>(src - m_data) : 0;
    if (!Reserve(static_cast<uint32_t>(m_length) + n + 1))
        return false;
    if (inside) // the buffer may have moved
        src = m_data + offset;
    std::memmove(m_data + m_length, src, n * sizeof(T));
    m_length += static_cast<int32_t>(n);
    m_data[m_length] = 0;
    return true;
}

template <class T>
bool kxStringBasic<T>::AssignRange(const kxStringBasic& source, int32_t from, int32_t to)
{
    // The range is half open and clamped to the source: with length 5, from 3 to 99 copies
    // characters 3 and 4, and from 4 to 2 gives an empty text.
    from = std::clamp(from, 0, source.m_length);
    to = std::clamp(to, from, source.m_length);
    // Avoids arithmetic on a null pointer; the result is an empty text in a real buffer.
    if (!source.m_data)
        return AssignChars(GetText(), 0);
    return AssignChars(source.m_data + from, static_cast<uint32_t>(to - from));
}

template <class T>
void kxStringBasic<T>::Clear()
{
    // The block and its capacity stay for the next text; FreeBuffer is what releases them.
    if (m_data)
        m_data[0] = 0;
    m_length = 0;
}

template <class T>
void kxStringBasic<T>::Truncate(int32_t n)
{
    // Beyond the text the buffer holds no characters of ours (or none at all).
    if (!m_data || n < 0 || n > m_length)
        return;
    m_data[n] = 0;
    m_length = n;
}

// n counts characters including the terminator. A buffer already large enough is kept and never
// shrunk here, which lets AssignChars take text from its own buffer. On failure the string is
// unchanged.
template <class T>
bool kxStringBasic<T>::Reserve(uint32_t n)
{
    if (n == 0)
        n = 1;
    if (m_data && m_capacity / sizeof(T) >= n)
        return true;
    // Sizes go up in powers of two, so repeated appends seldom reallocate: n = 5 gives 16
    // characters and n = 20 gives 32, which is 64 bytes for a wide string.
    const uint32_t chars = n < 16 ? 16 : kxNextPowerOfTwo(n);
    const uint64_t bytes = static_cast<uint64_t>(chars) * sizeof(T);
    if (bytes > kMaxBufferBytes) // the memory manager cannot size such a block
        return false;
    if (!m_data)
    {
        T* data = static_cast<T*>(kxALLOC(static_cast<uint32_t>(bytes), 1, HeapOf<T>(), kxMEM_RAW));
        if (!data)
            return false;
        // A new block starts as a valid empty text, whatever the caller does next.
        data[0] = 0;
        m_data = data;
        m_length = 0;
    }
    else
    {
        T* data = static_cast<T*>(kxREALLOC(m_data, static_cast<uint32_t>(bytes), HeapOf<T>()));
        if (!data) // the old buffer and its text stay
            return false;
        // n is larger than the old capacity here, so this zero falls behind the old text and
        // cannot cut it.
        data[n - 1] = 0;
        m_data = data;
    }
    m_capacity = static_cast<uint32_t>(bytes);
    return true;
}

template <class T>
kxStringBasic<T>& kxStringBasic<T>::operator+=(const T* text)
{
    if (text)
        AppendChars(text, kxStrLen(text));
    return *this;
}

template <class T>
kxStringBasic<T>& kxStringBasic<T>::Append(const kxStringBasic& other)
{
    if (other.m_data)
        AppendChars(other.m_data, static_cast<uint32_t>(other.m_length));
    return *this;
}

template <class T>
int32_t kxStringBasic<T>::Format(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const int32_t n = FormatV(format, args);
    va_end(args);
    return n;
}

template <class T>
int32_t kxStringBasic<T>::FormatV(const char* format, va_list args)
{
    // Formatting into a local array first means the arguments may include this string's own text:
    // it is still intact while it is read.
    T buffer[kFormatMax + 1];
    const int32_t n = kxStrFormatV(buffer, kFormatMax + 1, format, args);
    if (n < 0)
        return n;
    // n is the length the text would need. Above 1024 the string keeps its old text and the caller
    // can tell from the returned value.
    if (n > kFormatMax)
    {
        kxReportError(kxERR_STRING_FORMAT, s_headerFile, __LINE__, "Sprintf overflow");
        return n;
    }
    if (!AssignChars(buffer, static_cast<uint32_t>(n)))
        kxReportError(kxERR_STRING_FORMAT, s_headerFile, __LINE__, "can't create string on sprintf");
    return n;
}

template <class T>
int32_t kxStringBasic<T>::Find(const T* text) const
{
    if (!m_data || !text)
        return -1;
    // An empty search text is found at index 0.
    const T* p = kxStrStr(m_data, text);
    return p ? static_cast<int32_t>(p - m_data) : -1;
}

template <class T>
int32_t kxStringBasic<T>::FindChar(T c) const
{
    return Find(c, 0);
}

template <class T>
int32_t kxStringBasic<T>::Find(T c, int32_t start) const
{
    // A string without a buffer has length 0, so the loop does not touch m_data. A negative start
    // counts as 0.
    for (int32_t i = std::max(start, 0); i < m_length; ++i)
        if (m_data[i] == c)
            return i;
    return -1;
}

template <class T>
int32_t kxStringBasic<T>::FindLast(T c) const
{
    for (int32_t i = m_length - 1; i >= 0; --i)
        if (m_data[i] == c)
            return i;
    return -1;
}

template <class T>
bool kxStringBasic<T>::EqualsNoCase(const T* text) const
{
    // A string without a buffer equals a null text only; an empty text in a buffer does not equal
    // null.
    if (!m_data || !text)
        return !m_data && !text;
    return kxStrICmp(m_data, text) == 0;
}

template <class T>
bool kxStringBasic<T>::IsNumeric(int32_t* examined) const
{
    int32_t i = 0;
    // Checks characters, not the form of a number: "1-2" passes, and so does an empty string. For
    // "12a" the result is false and examined is 2.
    for (; i < m_length; ++i)
    {
        const T c = m_data[i];
        if (!IsDigit(c) && c != '+' && c != '-')
            break;
    }
    if (examined)
        *examined = i;
    return i == m_length;
}

template <class T>
void kxStringBasic<T>::Erase(int32_t pos, int32_t count)
{
    if (!m_data || pos < 0 || count <= 0 || pos >= m_length)
        return;
    // The 64-bit sum lets callers pass a huge count to mean "to the end" without overflow.
    if (static_cast<int64_t>(pos) + count >= m_length)
    {
        m_data[pos] = 0;
        m_length = pos;
        return;
    }
    // The extra unit carries the terminator along. Erasing 2 characters at 1 from "abcdef" moves
    // "def" and its zero, giving "adef".
    std::memmove(m_data + pos, m_data + pos + count, static_cast<size_t>(m_length - pos - count + 1) * sizeof(T));
    m_length -= count;
}

template <class T>
void kxStringBasic<T>::MakeUpper()
{
    if (m_data)
        kxStrUpr(m_data);
}

template <class T>
void kxStringBasic<T>::MakeLower()
{
    if (m_data)
        kxStrLwr(m_data);
}

template <class T>
void kxStringBasic<T>::MakeIntelByteOrder()
{
    if constexpr (sizeof(T) == 1)
    {
        kxERROR(kxERR_FAILED, "MakeIntelByteOrder not defined");
    }
    else
    {
        if (!m_data)
            return;
        for (T* p = m_data; *p; ++p)
            *p = static_cast<T>(((*p & 0xFF) << 8) | ((*p >> 8) & 0xFF));
    }
}

// The token "//" is removed on every line without regard to quotes. Any other token is looked for
// on the first line only, and there quoted text is skipped.
template <class T>
void kxStringBasic<T>::StripComment(const T* token)
{
    if (!m_data || !token || !*token)
        return;
    const int32_t tokenLength = static_cast<int32_t>(kxStrLen(token));
    auto matchesAt = [&](int32_t i) {
        for (int32_t k = 0; k < tokenLength; ++k)
            if (m_data[i + k] != token[k]) // stops at our terminator at the latest
                return false;
        return true;
    };
    auto isLineEnd = [](T c) { return c == '\r' || c == '\n'; };

    if (tokenLength == 2 && token[0] == '/' && token[1] == '/')
    {
        // Compacts in place: r reads, w writes and never overtakes r. The skip stops before the
        // line break, so "a//b", LF, "c" becomes "a", LF, "c".
        int32_t w = 0;
        int32_t r = 0;
        while (r < m_length)
        {
            // At the last character r + 1 is the terminator, which is still inside the buffer.
            if (m_data[r] == '/' && m_data[r + 1] == '/')
            {
                while (r < m_length && !isLineEnd(m_data[r]))
                    ++r;
                continue;
            }
            m_data[w++] = m_data[r++];
        }
        m_data[w] = 0;
        m_length = w;
        return;
    }

    int32_t lineEnd = 0;
    while (lineEnd < m_length && !isLineEnd(m_data[lineEnd]))
        ++lineEnd;
    bool quoted = false;
    for (int32_t i = 0; i < lineEnd; ++i)
    {
        if (!quoted && matchesAt(i))
        {
            // Cuts up to the line break, which stays together with the following lines. Blanks in
            // front of the token stay as well.
            Erase(i, lineEnd - i);
            return;
        }
        if (m_data[i] == '"')
            quoted = !quoted;
    }
}

template <class T>
void kxStringBasic<T>::StripIniComment()
{
    static constexpr T token[] = {';', 0};
    StripComment(token);
}

template <class T>
void kxStringBasic<T>::TrimLeft()
{
    int32_t n = 0;
    while (n < m_length && IsSpaceOrTab(m_data[n]))
        ++n;
    // With nothing to trim n is 0 and Erase returns at once, which also covers a string without a
    // buffer.
    Erase(0, n);
}

template <class T>
void kxStringBasic<T>::TrimRight()
{
    if (!m_data)
        return;
    while (m_length > 0 && IsSpaceOrTab(m_data[m_length - 1]))
        --m_length;
    m_data[m_length] = 0;
}

template <class T>
void kxStringBasic<T>::TrimRightAll()
{
    if (!m_data)
        return;
    // Unlike TrimRight this also removes CR and LF, so trailing empty lines disappear too.
    while (m_length > 0 && IsBlank(m_data[m_length - 1]))
        --m_length;
    m_data[m_length] = 0;
}

template <class T>
void kxStringBasic<T>::Unquote()
{
    if (!m_data || m_length == 0 || m_data[0] != '"')
        return;
    if (m_length == 1) // the quote is both the first and the last character
    {
        Clear();
        return;
    }
    // The opening quote decides; the first and the last character then go. Five characters
    // consisting of abc in quotes move 3 and end with length 3.
    std::memmove(m_data, m_data + 1, static_cast<size_t>(m_length - 2) * sizeof(T));
    m_length -= 2;
    m_data[m_length] = 0;
}

template <class T>
void kxStringBasic<T>::RemoveBlankLines()
{
    if (!m_data)
        return;
    int32_t w = 0;
    int32_t r = 0;
    while (r < m_length)
    {
        int32_t end = r; // the line's LF, or the end of the text
        bool blank = true;
        while (end < m_length && m_data[end] != '\n')
        {
            if (!IsSpaceOrTab(m_data[end]))
                blank = false;
            ++end;
        }
        // Includes the LF in the line, so a kept line takes its break with it and a dropped line
        // leaves none behind.
        const int32_t next = end < m_length ? end + 1 : end;
        if (!blank)
        {
            // w is at or before r, so kept lines slide towards the front and may overlap
            // themselves. "a", LF, a space, LF, "b" becomes "a", LF, "b".
            std::memmove(m_data + w, m_data + r, static_cast<size_t>(next - r) * sizeof(T));
            w += next - r;
        }
        r = next;
    }
    m_data[w] = 0;
    m_length = w;
}

template <class T>
bool kxStringBasic<T>::SkipSpaces(int32_t& pos) const
{
    pos = std::max(pos, 0);
    while (pos < m_length && IsBlank(m_data[pos]))
        ++pos;
    // The result tells whether a character is left at pos, and CountWords and NextToken use it as
    // "a word starts here".
    return pos < m_length;
}

template <class T>
bool kxStringBasic<T>::SkipWord(int32_t& pos) const
{
    pos = std::max(pos, 0);
    while (pos < m_length && !IsBlank(m_data[pos]))
        ++pos;
    // False means the end of the text was reached, even if a word was passed on the way.
    return pos < m_length;
}

template <class T>
bool kxStringBasic<T>::SkipQuotedWord(int32_t& pos) const
{
    pos = std::max(pos, 0);
    if (pos < m_length && m_data[pos] == '"')
    {
        ++pos;
        while (pos < m_length && m_data[pos] != '"')
        {
            // A quoted word may not span lines; pos is left on the line break.
            if (m_data[pos] == '\r' || m_data[pos] == '\n')
                return false;
            ++pos;
        }
        if (pos >= m_length)
            return false;
        ++pos; // past the closing quote
    }
    // Text attached to the closing quote belongs to the word: in "a b"c d, with a b in quotes, pos
    // goes from 0 to 6.
    return SkipWord(pos);
}

template <class T>
bool kxStringBasic<T>::SkipInteger(int32_t& pos) const
{
    pos = std::max(pos, 0);
    // A leading minus is accepted, a plus is not. No digit is required, so pos may stay where it
    // was and the result still be true.
    if (pos < m_length && m_data[pos] == '-')
        ++pos;
    while (pos < m_length && IsDigit(m_data[pos]))
        ++pos;
    return pos < m_length;
}

template <class T>
bool kxStringBasic<T>::SkipFloat(int32_t& pos) const
{
    // The return value is not needed because pos is tested again. No exponent is read: "-1.5e3"
    // stops at index 4, on the e.
    SkipInteger(pos);
    if (pos < m_length && m_data[pos] == '.')
    {
        ++pos;
        while (pos < m_length && IsDigit(m_data[pos]))
            ++pos;
    }
    return pos < m_length;
}

template <class T>
bool kxStringBasic<T>::NextToken(int32_t& pos, int32_t& end) const
{
    const bool found = SkipSpaces(pos);
    // The word is the half-open range from pos to end. For two spaces followed by "ab c", pos
    // becomes 2 and end 4; without a word both are the text length.
    end = pos;
    if (found)
        SkipWord(end);
    return found;
}

template <class T>
bool kxStringBasic<T>::CopyNextToken(const kxStringBasic& source, int32_t& pos)
{
    int32_t end = 0;
    if (!source.NextToken(pos, end))
        return false;
    AssignRange(source, pos, end);
    // Moving past the word lets the caller loop until false. On false this string keeps its text.
    pos = end;
    return true;
}

template <class T>
bool kxStringBasic<T>::CopyUntil(const kxStringBasic& source, int32_t& pos, T separator)
{
    pos = std::max(pos, 0);
    if (pos >= source.m_length)
        return false;
    const int32_t at = source.Find(separator, pos);
    const int32_t end = at < 0 ? source.m_length : at;
    // Steps over the separator, so "a,,b" yields "a", an empty text and "b". After "a," the
    // position equals the length and the next call returns false. Both limits are fixed before
    // AssignRange, which would change source's length if source were this string.
    const int32_t next = at < 0 ? source.m_length : at + 1;
    AssignRange(source, pos, end);
    pos = next;
    return true;
}

template <class T>
int32_t kxStringBasic<T>::CountWords(int32_t start) const
{
    int32_t words = 0;
    int32_t pos = start;
    // Each round skips blanks, then one word. A start inside a word counts the rest of it as a
    // word.
    while (SkipSpaces(pos))
    {
        ++words;
        SkipWord(pos);
    }
    return words;
}

template <class T>
int32_t kxStringBasic<T>::CountLines(int32_t start) const
{
    int32_t lines = 0;
    bool textAfterLastLf = false;
    for (int32_t i = std::max(start, 0); i < m_length; ++i)
    {
        if (m_data[i] == '\n')
        {
            ++lines;
            textAfterLastLf = false;
        }
        else
        {
            textAfterLastLf = true;
        }
    }
    // A last line without LF still counts: "a", LF, "b" gives 2, "a", LF gives 1 and an empty text
    // 0.
    return lines + (textAfterLastLf ? 1 : 0);
}

template <class T>
bool kxStringBasic<T>::Write(kxStreamIO& stream) const
{
    // The stored count is in bytes and includes the terminator: "abc" gives 4 narrow and 8 wide. A
    // string without a buffer is written as a single zero character, so the reader still finds a
    // terminator.
    uint32_t bytes = static_cast<uint32_t>(m_length + 1) * sizeof(T);
    if (stream.Write(&bytes, sizeof(bytes), 1) != 1)
        return false;
    const T terminator = 0;
    const T* text = m_data ? m_data : &terminator;
    const uint32_t count = static_cast<uint32_t>(m_length + 1);
    return stream.Write(text, sizeof(T), count) == count;
}

template <class T>
bool kxStringBasic<T>::Read(kxStreamIO& stream)
{
    uint32_t bytes = 0;
    if (stream.Read(&bytes, sizeof(bytes), 1) != 1)
        return false;
    return ReadText(stream, bytes);
}

template <class T>
bool kxStringBasic<T>::ReadText(kxStreamIO& stream, uint32_t bytes)
{
    // The stored count is untrusted: no text of that size fits our length field.
    if (bytes > static_cast<uint32_t>(kMaxLength))
        return false;
    // The buffer grows as the bytes arrive, so a count the stream cannot back costs no more than one
    // step beyond what it delivered. A complete read ends at the capacity of Reserve(bytes + 1).
    uint32_t done = 0;
    // Done even for a count of 0, because the termination after the loop needs a buffer.
    bool ok = Reserve(std::min(bytes, kReadStep) + 1);
    if (!ok)
        return false;
    while (done < bytes)
    {
        const uint32_t step = std::min(bytes - done, kReadStep);
        // Reserve counts characters while step counts bytes, so a wide buffer gets more than
        // enough room. If it refuses, the earlier buffer still has space to terminate what has
        // arrived.
        if (!Reserve(done + step + 1))
        {
            ok = false;
            break;
        }
        const uint32_t got = stream.Read(reinterpret_cast<uint8_t*>(m_data) + done, 1, step);
        done += got;
        // A short stream ends the loop, but the bytes received are kept as text and the result is
        // false.
        if (got < step)
        {
            ok = false;
            break;
        }
    }
    // Terminate behind whatever arrived, even if the stored text lacked its terminator; an odd byte
    // count leaves half a code unit, whose missing byte becomes 0.
    uint8_t* raw = reinterpret_cast<uint8_t*>(m_data);
    if (sizeof(T) == 2 && (done & 1u))
        raw[done] = 0;
    // Rounds up to whole units: 5 bytes of wide text have byte 5 cleared above, and the terminator
    // goes to unit 3.
    m_data[(done + sizeof(T) - 1) / sizeof(T)] = 0;
    // Measured afresh because the stored count includes the terminator and the text may contain an
    // earlier zero.
    m_length = static_cast<int32_t>(kxStrLen(m_data));
    return ok;
}

template <class T>
bool kxStringBasic<T>::Serialize(kxStreamIO& stream)
{
    switch (stream.GetDirection())
    {
    case kxSTREAM_READ:
        return Read(stream);
    case kxSTREAM_WRITE:
        return Write(stream);
    default:
        return false;
    }
}

template <class T>
const T* kxStringBasic<T>::GetText() const
{
    static constexpr T s_empty[1] = {0};
    // The caller gets a readable empty text instead of null, shared by all strings of this type
    // that have no buffer.
    return m_data ? m_data : s_empty;
}

// The member templates are defined in this source file, so other units can link only against the
// character types instantiated here.
template class kxStringBasic<char>;
template class kxStringBasic<char16_t>;

// ---------------------------------------------------------------------------------------------------
// Conversions

// Converts src into out unit by unit; false (out unchanged) when out could not get a buffer.
template <class Dst, class Src, class Convert>
static bool ConvertInto(kxStringBasic<Dst>& out, const Src* src, uint32_t n, Convert convert)
{
    if (!out.Reserve(n + 1))
        return false;
    // Writes behind the class's back: m_length is not updated here, so each caller must set it
    // after success.
    Dst* dst = out.GetBuffer();
    for (uint32_t i = 0; i < n; ++i)
        dst[i] = convert(src[i]);
    dst[n] = 0;
    return true;
}

kxString kxToNarrowString(const kxWString& wide)
{
    kxString narrow;
    if (wide.m_data &&
        ConvertInto(narrow, wide.m_data, static_cast<uint32_t>(wide.m_length),
                    [](char16_t c) { return static_cast<char>(c & 0xFF); }))
        narrow.m_length = static_cast<int32_t>(kxStrLen(narrow.m_data)); // a unit of low byte 0 ends the text
    return narrow;
}

kxString kxToUtf8String(const kxWString& wide)
{
    std::string out;
    const char16_t* p = wide.GetText();
    const char16_t* end = p + wide.GetLength();
    for (; p < end; ++p)
    {
        uint32_t code = *p;
        // A high unit followed by a low one is joined and both are consumed: D83D DE00 gives
        // 0x1F600. A surrogate without its partner falls to the next branch and becomes U+FFFD.
        if (code >= 0xD800 && code < 0xDC00 && p + 1 < end && p[1] >= 0xDC00 && p[1] < 0xE000)
            code = 0x10000 + ((code - 0xD800) << 10) + (*++p - 0xDC00);
        else if (code >= 0xD800 && code < 0xE000)
            code = 0xFFFD;
        if (code < 0x80)
            out += static_cast<char>(code);
        else if (code < 0x800)
        {
            out += static_cast<char>(0xC0 | code >> 6);
            out += static_cast<char>(0x80 | (code & 0x3F));
        }
        else if (code < 0x10000)
        {
            // Three bytes carry 4, 6 and 6 bits: U+20AC becomes E2 82 AC.
            out += static_cast<char>(0xE0 | code >> 12);
            out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        }
        else
        {
            out += static_cast<char>(0xF0 | code >> 18);
            out += static_cast<char>(0x80 | (code >> 12 & 0x3F));
            out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        }
    }
    // Built from a C string, so a zero unit inside the wide text ends the result there.
    return kxString(out.c_str());
}

void kxCopyToWideString(const kxString& narrow, kxWString& out)
{
    if (!narrow.m_data)
    {
        out.Clear();
        return;
    }
    if (ConvertInto(out, narrow.m_data, static_cast<uint32_t>(narrow.m_length),
                    [](char c) { return static_cast<char16_t>(static_cast<unsigned char>(c)); }))
        out.m_length = narrow.m_length;
}

kxWString kxToWideString(const kxString& narrow)
{
    kxWString wide;
    if (narrow.GetBuffer())
        kxCopyToWideString(narrow, wide);
    return wide;
}

void kxStrToUpper(const char* text, char* buffer)
{
    if (!text) // nothing to copy
    {
        buffer[0] = 0;
        return;
    }
    char* d = buffer;
    // buffer needs room for the whole text and its terminator, which is copied before the loop
    // ends.
    while ((*d++ = ToUpper(*text++)) != 0)
    {
    }
}

void kxAppendFormattedInt(const int32_t* value, kxString& out, const char* format)
{
    char buffer[64];
    // Formats with the "C" locale, so the process's locale cannot change the output. format must
    // take exactly one int; the result is cut to 63 characters before it is appended.
    CLocaleScope cLocale;
    std::snprintf(buffer, sizeof(buffer), format, *value);
    out += buffer;
}
