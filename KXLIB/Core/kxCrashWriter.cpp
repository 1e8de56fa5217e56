/*
 * Formats text and numbers by hand into a fixed member buffer and sends it with write, using
 * neither heap nor stdio, so that it can run inside a signal handler. Output passes through Char,
 * which flushes a full buffer; the destructor sends the rest but leaves the descriptor open.
 */
#include "KXLIB/Core/kxCrashWriter.h"

#include <cerrno>
#include <unistd.h>

kxCrashWriter::kxCrashWriter(int fd) : m_fd(fd), m_used(0), m_failed(false)
{
}

kxCrashWriter::~kxCrashWriter()
{
    Flush();
}

void kxCrashWriter::Flush()
{
    const char* p = m_buffer;
    int left = m_used;
    m_used = 0;
    // A write may take only part of the data, so the loop resumes after the bytes accepted. Once
    // m_failed is set, later output is dropped, while the reset m_used keeps room for Char.
    while (left > 0 && !m_failed)
    {
        ssize_t n = ::write(m_fd, p, static_cast<size_t>(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
        {
            m_failed = true;
            break;
        }
        p += n;
        left -= static_cast<int>(n);
    }
}

void kxCrashWriter::Char(char c)
{
    if (m_used == static_cast<int>(sizeof(m_buffer)))
        Flush();
    m_buffer[m_used++] = c;
}

void kxCrashWriter::Text(const char* text)
{
    if (!text)
        return;
    while (*text)
        Char(*text++);
}

void kxCrashWriter::Hex(uint64_t value, int width, bool upperCase, char pad)
{
    const char* digits = upperCase ? "0123456789ABCDEF" : "0123456789abcdef";
    char tmp[16];
    int n = 0;
    // Runs at least once, so 0 yields one digit. Digits come out lowest first and are emitted in
    // reverse; width is a minimum, so longer values are not cut.
    do
    {
        tmp[n++] = digits[value & 0xF];
        value >>= 4;
    } while (value != 0);
    for (int i = n; i < width; ++i)
        Char(pad);
    while (n > 0)
        Char(tmp[--n]);
}

int kxCrashWriter::s_FormatDec(char* out, int size, int64_t value, int minDigits)
{
    if (!out || size <= 0)
        return 0;
    char tmp[24];
    int n = 0;
    bool negative = value < 0;
    // Negated as unsigned because the lowest int64_t has no positive counterpart.
    uint64_t v = negative ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    do
    {
        tmp[n++] = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v != 0);
    // The sign is not counted: -5 with two digits gives "-05".
    while (n < minDigits && n < static_cast<int>(sizeof(tmp)))
        tmp[n++] = '0';
    int used = 0;
    if (negative && used < size - 1)
        out[used++] = '-';
    while (n > 0 && used < size - 1)
        out[used++] = tmp[--n];
    out[used] = '\0';
    return used;
}

void kxCrashWriter::Dec(int64_t value, int minDigits)
{
    char tmp[32];
    s_FormatDec(tmp, sizeof(tmp), value, minDigits);
    Text(tmp);
}
