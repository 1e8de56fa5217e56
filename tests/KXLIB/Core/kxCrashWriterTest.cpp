/*
 * Checks the report writer's number formats, its buffering and its behaviour when the descriptor
 * fails. Two of the tests run a body against a writer on a pipe and compare the text that comes
 * out of the other end.
 */
#include "KXLIB/Core/kxCrashWriter.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

namespace
{
// Runs body with a writer on a pipe and returns what was written.
template <class Body>
std::string Written(Body body)
{
    int fds[2];
    EXPECT_EQ(pipe(fds), 0);
    {
        // The bodies never flush, so the text counts on the writer's destructor; the scope ends
        // before the descriptor is closed and the pipe read.
        kxCrashWriter out(fds[1]);
        body(out);
    }
    // With the write end open, read would wait for ever instead of returning 0 at the end. Nothing
    // is read until the body is done, so its whole output must fit the pipe: the 1000 lines of the
    // long test take 8890 bytes.
    close(fds[1]);
    std::string text;
    char buffer[4096];
    ssize_t n;
    while ((n = read(fds[0], buffer, sizeof(buffer))) > 0)
        text.append(buffer, static_cast<size_t>(n));
    close(fds[0]);
    return text;
}
} // namespace

TEST(kxCrashWriter, NumbersAreFormattedAsTheReportFormatsSay)
{
    const struct
    {
        const char* expected;
        void (*body)(kxCrashWriter&);
    } cases[] = {
        {"000000AB", [](kxCrashWriter& o) { o.Hex(0xAB, 8); }},                           // %08X
        {"00007FFF12345678", [](kxCrashWriter& o) { o.Hex(0x7FFF12345678ull, 16); }},     // %016X
        {"FFFFFFFFFFFFFFFF", [](kxCrashWriter& o) { o.Hex(~0ull, 16); }},
        {"123456789", [](kxCrashWriter& o) { o.Hex(0x123456789ull, 8); }},                // wider than asked
        {"       6", [](kxCrashWriter& o) { o.Hex(6, 8, false, ' '); }},                   // %8x
        {"c0000005", [](kxCrashWriter& o) { o.Hex(0xC0000005u, 8, false, ' '); }},
        {"0F ", [](kxCrashWriter& o) { o.Hex(0x0F, 2); o.Char(' '); }},                    // %02X
        {"06/03/09", [](kxCrashWriter& o) { o.Dec(2006 % 100, 2); o.Char('/'); o.Dec(3, 2); o.Char('/'); o.Dec(9, 2); }},
        {"-005", [](kxCrashWriter& o) { o.Dec(-5, 3); }},
        {"-9223372036854775808", [](kxCrashWriter& o) { o.Dec(INT64_MIN); }},
        {"123", [](kxCrashWriter& o) { o.Dec(123, 2); }},
        {"a", [](kxCrashWriter& o) { o.Text(nullptr); o.Text("a"); }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(Written(c.body), c.expected);
    }
}

TEST(kxCrashWriter, LongOutputGoesThroughTheBufferWhole)
{
    std::string expected;
    for (int i = 0; i < 1000; ++i)
        expected += "line " + std::to_string(i) + "\n";
    std::string written = Written([](kxCrashWriter& o) {
        for (int i = 0; i < 1000; ++i)
        {
            o.Text("line ");
            o.Dec(i);
            o.Char('\n');
        }
    });
    EXPECT_EQ(written, expected);
}

TEST(kxCrashWriter, AFailedWriteIsRememberedAndLaterOutputDropped)
{
    // Descriptor -1 makes the write fail; the flush forces it, as the text may still be in the
    // buffer.
    kxCrashWriter out(-1);
    out.Text("lost");
    out.Flush();
    EXPECT_TRUE(out.Failed());
    out.Text("also lost");
    out.Flush();
    EXPECT_TRUE(out.Failed());
}

TEST(kxCrashWriter, DecimalIntoABufferIsCutToItsCapacity)
{
    char small[4];
    // Capacity 4 leaves 3 digits and the terminator, and the leading digits are the ones kept.
    EXPECT_EQ(kxCrashWriter::s_FormatDec(small, sizeof(small), 12345, 1), 3);
    EXPECT_STREQ(small, "123");
    char two[8];
    EXPECT_EQ(kxCrashWriter::s_FormatDec(two, sizeof(two), 8, 2), 2);
    EXPECT_STREQ(two, "08");
}
