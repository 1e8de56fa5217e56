#pragma once
// Text output for code that runs in a fatal-signal handler (the crash report and the application's
// crash callback): fixed buffer, no allocation, no stdio, no locale; write(2) only.
#include <cstdint>

class kxCrashWriter
{
public:
    explicit kxCrashWriter(int fd); // writes to fd (not owned, not closed)
    ~kxCrashWriter();               // flushes
    kxCrashWriter(const kxCrashWriter&) = delete;
    kxCrashWriter& operator=(const kxCrashWriter&) = delete;

    void Text(const char* text); // null is ignored
    void Char(char c);
    // Hexadecimal, at least width digits, padded on the left with pad ('0' or ' ') as "%0*X" / "%*x".
    void Hex(uint64_t value, int width, bool upperCase = true, char pad = '0');
    void Dec(int64_t value, int minDigits = 1); // decimal, zero-padded to minDigits as "%0*d"
    void Flush();
    bool Failed() const { return m_failed; } // a write failed; later output is dropped

    // Formats value in decimal into out (capacity size, terminated); returns the characters written.
    static int s_FormatDec(char* out, int size, int64_t value, int minDigits);

private:
    int m_fd;
    int m_used;
    bool m_failed;
    char m_buffer[512];
};
