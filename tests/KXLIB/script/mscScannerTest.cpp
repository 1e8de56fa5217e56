/*
 * Feeds texts straight to mscScanner, without the parser, and compares the tokens, values and line
 * numbers it gives. The scanner is used through static calls that must come in order: SetLine,
 * Begin with the compiler and the text, Next until TOKEN_END, then End; Scan wraps that sequence.
 * The engine supplies the compiler that receives the warnings and counts the copied bytes. The
 * last test goes through CompileText instead, because line ends are converted when a file is read.
 */
#include "mscTestEngine.h"

#include "KXLIB/script/mscScanner.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
// One token as the tests write it: its code, and its text or value when it has one.
struct Token
{
    // A one-character token has the character itself as its code; the others use the TOKEN_
    // constants.
    int32_t code;
    std::string text; // names, strings, operator pairs
    int32_t entier = 0;
    float reel = 0.0f;
    // Compares every field, so those a token does not use must keep their defaults. Floats are
    // compared exactly: 1.2 must scan to the same value as the literal 1.2f.
    bool operator==(const Token&) const = default;
};

// Google Test finds this by argument-dependent lookup, so it must stay in the namespace of Token;
// without it a failed comparison would show raw bytes.
void PrintTo(const Token& t, std::ostream* os)
{
    *os << t.code;
    if (!t.text.empty())
        *os << " '" << t.text << "'";
    if (t.code == TOKEN_ENTIER)
        *os << " " << t.entier;
    if (t.code == TOKEN_FLOAT)
        *os << " " << t.reel;
}

Token Id(const char* text) { return {TOKEN_IDENTIFIER, text}; }
Token Op(const char* text) { return {TOKEN_OPERATOR, text}; }
Token Str(const char* text) { return {TOKEN_STRING, text}; }
Token Int(int32_t value) { return {TOKEN_ENTIER, "", value}; }
Token Real(float value) { return {TOKEN_FLOAT, "", 0, value}; }
Token Chr(char c) { return {static_cast<int32_t>(c), ""}; }
Token Tok(int32_t code) { return {code, ""}; }

class mscScannerTest : public ::testing::Test
{
protected:
    // Every token of text up to the end, with the line each one was read on.
    std::vector<Token> Scan(const std::string& text, std::vector<int32_t>* lines = nullptr)
    {
        // Begin gets a pointer and a length, so the text is held in a member that stays put during
        // the scan.
        m_text = text;
        mscScanner::SetLine(1);
        mscScanner::Begin(&engine.compiler, m_text.data(), static_cast<uint32_t>(m_text.size()));
        std::vector<Token> tokens;
        // Bounds the loop: a scanner that stopped advancing would end it after 1000 tokens and
        // fail the end check below instead of hanging.
        for (int32_t guard = 0; guard < 1000; ++guard)
        {
            const int32_t code = mscScanner::Next();
            if (code == TOKEN_END)
                break;
            const mscTokenValue& value = mscScanner::GetValue();
            Token token{code, ""};
            // The value is read just for the codes that carry one, so what it holds after other
            // tokens is not tested.
            if (code == TOKEN_IDENTIFIER || code == TOKEN_STRING || code == TOKEN_OPERATOR)
                token.text = value.text;
            if (code == TOKEN_ENTIER)
                token.entier = value.entier;
            if (code == TOKEN_FLOAT)
                token.reel = value.reel;
            tokens.push_back(token);
            if (lines)
                lines->push_back(mscScanner::GetLine());
        }
        EXPECT_EQ(mscScanner::Next(), TOKEN_END); // and again at the end
        mscScanner::End();
        return tokens;
    }

    mscTestEngine engine;
    std::string m_text;
};

struct ScanCase
{
    // A plain C string, so a row cannot contain a NUL byte; the test for that case builds its own
    // text with a length.
    const char* text;
    std::vector<Token> tokens;
};
}

TEST_F(mscScannerTest, LongestMatchWinsThenTheEarlierRule)
{
    const ScanCase cases[] = {
        {"x=-1;", {Id("x"), Op("=-"), Int(1), Chr(';')}},
        {"x = -1;", {Id("x"), Chr('='), Chr('-'), Int(1), Chr(';')}},
        {"a==-1", {Id("a"), Tok(TOKEN_EQUAL_TEST), Chr('-'), Int(1)}},
        {"a<-b a*-b */ !! +-", {Id("a"), Op("<-"), Id("b"), Id("a"), Op("*-"), Id("b"), Op("*/"), Op("!!"), Op("+-")}},
        {".5 5. 1.2.3", {Real(0.5f), Int(5), Chr('.'), Real(1.2f), Real(0.3f)}},
        {"1e5 12abc", {Int(1), Id("e5"), Int(12), Id("abc")}},
        {"iff If Parallel2 While WAITTRAME _x9", {Id("iff"), Id("If"), Id("Parallel2"), Id("While"), Id("WAITTRAME"), Id("_x9")}},
        {"if else while for return WaitTrame Parallel extern #include",
         {Tok(TOKEN_IF), Tok(TOKEN_ELSE), Tok(TOKEN_WHILE), Tok(TOKEN_FOR), Tok(TOKEN_RETURN), Tok(TOKEN_WAIT_TRAME),
          Tok(TOKEN_PARALLEL), Tok(TOKEN_EXTERN), Tok(TOKEN_INCLUDE)}},
        {"#includex", {Tok(TOKEN_INCLUDE), Id("x")}},
        {"+= -= *= /= && || ++ -- == != >= <=",
         {Tok(TOKEN_ADD_ASSIGN), Tok(TOKEN_SUB_ASSIGN), Tok(TOKEN_MUL_ASSIGN), Tok(TOKEN_DIV_ASSIGN), Tok(TOKEN_AND_OP),
          Tok(TOKEN_OR_OP), Tok(TOKEN_ADDONE_UNARYOP), Tok(TOKEN_SUBONE_UNARYOP), Tok(TOKEN_EQUAL_TEST),
          Tok(TOKEN_NOTEQUAL_TEST), Tok(TOKEN_SUPEQUAL_TEST), Tok(TOKEN_INFEQUAL_TEST)}},
        {"; , = ( ) { } > < + - * / ! .", {Chr(';'), Chr(','), Chr('='), Chr('('), Chr(')'), Chr('{'), Chr('}'), Chr('>'), Chr('<'),
                              Chr('+'), Chr('-'), Chr('*'), Chr('/'), Chr('!'), Chr('.')}},
        {"& | # $ \r \xE9", {Tok(TOKEN_ERROR), Tok(TOKEN_ERROR), Tok(TOKEN_ERROR), Tok(TOKEN_ERROR), Tok(TOKEN_ERROR),
                             Tok(TOKEN_ERROR)}},
        {"\"abc def\" \"\"", {Str("abc def"), Str("")}},
        {"\"open x", {Tok(TOKEN_ERROR), Id("open"), Id("x")}},
        {"/* a /* b */ c */", {Id("c"), Op("*/")}},
        {"x // rest ; of line", {Id("x")}},
        {"a /**/ b /* ** */ c /***/ d", {Id("a"), Id("b"), Id("c"), Id("d")}},
        {"4294967297 2147483648", {Int(1), Int(INT32_MIN)}}, // wraps at 32 bits
    };
    for (const ScanCase& c : cases)
    {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Scan(c.text), c.tokens);
    }
}

TEST_F(mscScannerTest, LineEndsAdvanceTheLineExceptInsideStrings)
{
    std::vector<int32_t> lines;
    const auto tokens = Scan("a\n\"two\nlines\" b\n// note\nc /* x\ny\n*/ d", &lines);
    EXPECT_EQ(tokens, (std::vector<Token>{Id("a"), Str("two\nlines"), Id("b"), Id("c"), Id("d")}));
    // The string's line end is not counted: b and what follows carry a line one too small.
    EXPECT_EQ(lines, (std::vector<int32_t>{1, 2, 2, 4, 6}));
}

TEST_F(mscScannerTest, ACommentOnTheLastLineEndsTheInputNormally)
{
    testing::internal::CaptureStdout();
    EXPECT_EQ(Scan("x; // last"), (std::vector<Token>{Id("x"), Chr(';')}));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST_F(mscScannerTest, AnUnterminatedCommentIsAWarningOfTheCompilerAndEndsTheInput)
{
    mscTestEngine::s_warnings.clear();
    mscTestEngine::s_errors.clear();
    testing::internal::CaptureStdout();
    EXPECT_EQ(Scan("a\nb /* never\nclosed"), (std::vector<Token>{Id("a"), Id("b")}));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), ""); // through the compiler's channel alone
    ASSERT_EQ(mscTestEngine::s_warnings.size(), 1u);
    EXPECT_EQ(mscTestEngine::s_warnings[0].text, "la fin du commentaire /* commencant a la ligne 2 n'a pas ete trouvee");
    EXPECT_EQ(mscTestEngine::s_warnings[0].line, 3);
    EXPECT_TRUE(mscTestEngine::s_errors.empty());
    // A "/*" that ends the input says nothing.
    mscTestEngine::s_warnings.clear();
    EXPECT_EQ(Scan("a /*"), (std::vector<Token>{Id("a")}));
    EXPECT_TRUE(mscTestEngine::s_warnings.empty());
    // The next text starts afresh.
    EXPECT_EQ(Scan("z"), (std::vector<Token>{Id("z")}));
}

TEST_F(mscScannerTest, ACommentEndsOnlyAtItsClosingPairNotAtANulByte)
{
    // The length 13 is given because construction from the literal alone would stop at the NUL
    // byte and leave the comment open.
    const std::string text("a /* x\0y */ b", 13);
    EXPECT_EQ(Scan(text), (std::vector<Token>{Id("a"), Id("b")}));
}

TEST_F(mscScannerTest, TokensOfAnyLengthAreRead)
{
    const std::string name(40000, 'n');
    const std::string text = "x " + name + " \"" + std::string(20000, 's') + "\" y";
    const auto tokens = Scan(text);
    ASSERT_EQ(tokens.size(), 4u);
    EXPECT_EQ(tokens[1].text, name);
    EXPECT_EQ(tokens[2].text.size(), 20000u);
}

TEST_F(mscScannerTest, CopiedTextsAreCountedByTheDriver)
{
    const uint32_t before = engine.compiler.GetTokenBytes();
    Scan("ab \"cde\" =>");
    // The counter is a running total, hence the difference. The quotes of the string are not
    // counted, and `=>` counts because operator pairs carry their text.
    EXPECT_EQ(engine.compiler.GetTokenBytes() - before, 3u + 4u + 3u); // each text and its terminator
}

TEST_F(mscScannerTest, WindowsLineEndsReadAsPlainLineEnds)
{
    // CR LF becomes LF when the file is read; the lines count as usual.
    EXPECT_FALSE(engine.CompileText("s32 a;\r\ns32 b;\r\n\r\nx y z;\r\n"));
    ASSERT_EQ(mscTestEngine::s_errors.size(), 2u);
    EXPECT_EQ(mscTestEngine::s_errors[0].line, 4);
    EXPECT_EQ(mscTestEngine::s_errors[0].text, "parse error, expecting `';'' or `',''");
}
