/*
 * Checks the store of compiled script code: how strings are packed into words, how each word is
 * paired with a line record, and which local variables are filed for the debugger. Strings are
 * emitted directly, while the other tests compile small scripts and look at the words and records
 * left behind. Code words and line records share one index, so their counts have to grow and reset
 * together.
 */
#include "mscTestEngine.h"

#include "KXLIB/script/mscSyntNode.h"

#include <gtest/gtest.h>

namespace
{
class mscByteCodeCtrlTest : public ::testing::Test
{
protected:
    mscTestEngine engine;
};

// Puts the first character in the lowest byte, so "abcd" becomes 0x64636261. Going through uint8_t
// stops a negative char from spreading its sign into the higher bytes. The text must hold at least
// four characters.
int32_t Pack(const char* four)
{
    return static_cast<int32_t>(uint32_t(uint8_t(four[0])) | uint32_t(uint8_t(four[1])) << 8 |
                                uint32_t(uint8_t(four[2])) << 16 | uint32_t(uint8_t(four[3])) << 24);
}
}

TEST_F(mscByteCodeCtrlTest, StringsPackFourCharactersAWordPaddedWithSpaces)
{
    struct Case
    {
        const char* text;
        std::vector<int32_t> words;
    };
    // Begin and end markers surround the packed words. An empty string is the two markers alone,
    // while "abcdef" fills one word and pads the second with two spaces.
    const Case cases[] = {
        {"", {BC_STRING_BEGIN, BC_STRING_END}},
        {"a", {BC_STRING_BEGIN, Pack("a   "), BC_STRING_END}},
        {"abcd", {BC_STRING_BEGIN, Pack("abcd"), BC_STRING_END}},
        {"abcdef", {BC_STRING_BEGIN, Pack("abcd"), Pack("ef  "), BC_STRING_END}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        // Earlier rows leave their words in the store, so each row is measured from the current
        // end.
        const int32_t start = engine.byteCode.GetSize();
        // EmitString returns the index just past its last word: "a" takes three words, so the
        // result is start + 3.
        EXPECT_EQ(engine.byteCode.EmitString(kxString(c.text)), start + static_cast<int32_t>(c.words.size()));
        EXPECT_EQ(engine.Code(start), c.words);
        EXPECT_EQ(engine.byteCode.GetLineRecord(start)->line, 0);
    }
}

TEST_F(mscByteCodeCtrlTest, EveryWordHasALineRecordAndClearStartsAgainAtZero)
{
    ASSERT_TRUE(engine.CompileText("s32 x;\nvoid f()\n{\n  x = 1;\n\n  x = 2;\n}\n"));
    const int32_t size = engine.byteCode.GetSize();
    ASSERT_EQ(engine.breakPoints.GetLineRecordCount(), size);
    const int32_t entry = static_cast<int32_t>(engine.functions.GetEntryPoint(engine.Function("f")));
    // Prologue words carry the function's line (its closing brace); the two assignments their own.
    EXPECT_EQ(engine.byteCode.GetLineRecord(entry)->line, 7);
    // Offsets 4 and 10 fall inside the first and second assignment. They depend on how many words
    // the compiler emits, so a change to the generated code can move them.
    EXPECT_EQ(engine.byteCode.GetLineRecord(entry + 4)->line, 4);
    EXPECT_EQ(engine.byteCode.GetLineRecord(entry + 10)->line, 6);
    // A line record holds only an index for its file; the path itself comes from the controller's
    // table.
    const kxString* file = engine.breakPoints.GetFilePath(engine.byteCode.GetLineRecord(entry)->file);
    ASSERT_NE(file, nullptr);
    std::string expected = engine.compiler.GetFileName().GetText(); // the table writes '\\' and lower case
    for (char& c : expected)
        c = c == '/' ? '\\' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_EQ(std::string(file->GetText()), expected);

    engine.byteCode.SetWord(entry, 42);
    EXPECT_EQ(engine.byteCode.GetWord(entry), 42);
    EXPECT_EQ(*engine.byteCode.GetWordAddress(entry), 42);

    // Clearing must empty the words, the line records and the file table together; old records
    // would otherwise be matched with new words at the same index.
    engine.byteCode.Clear();
    EXPECT_EQ(engine.byteCode.GetSize(), 0);
    EXPECT_EQ(engine.breakPoints.GetLineRecordCount(), 0);
    EXPECT_EQ(engine.breakPoints.GetFilePath(0), nullptr);
    // One word emitted after the clear must bring exactly one record, which shows that the two
    // counts are still in step.
    engine.byteCode.Emit(BC_RETURN, nullptr);
    EXPECT_EQ(engine.byteCode.GetSize(), 1);
    EXPECT_EQ(engine.breakPoints.GetLineRecordCount(), 1);
}

TEST_F(mscByteCodeCtrlTest, LocalVariablesNamedByTheCodeAreFiledForDebugging)
{
    ASSERT_TRUE(engine.CompileText("void f(s32 count)\n{\n  f32 speed;\n  speed = 1.5;\n  speed += 2.5;\n  f(count);\n}\n"));
    // The parameter types are given as well as the name, to select the f that takes an s32.
    const int32_t f = engine.Function("f", {mscTYPE_S32});
    const kxVector<mscLocalWatch>* locals = engine.breakPoints.GetLocals(f);
    ASSERT_NE(locals, nullptr);
    // Each variable once (the parameter, then the local); literals, temporaries and calls are not.
    ASSERT_EQ(locals->size(), 2u);
    // speed comes first because the code names it before count, which first appears in the call,
    // although count is declared earlier. It is used in two statements but listed once. The local
    // has a positive slot, the parameter a negative one.
    EXPECT_STREQ((*locals)[0].name.GetText(), "speed");
    EXPECT_EQ((*locals)[0].type, mscTYPE_F32);
    EXPECT_EQ((*locals)[0].slot, 1);
    EXPECT_STREQ((*locals)[1].name.GetText(), "count");
    EXPECT_EQ((*locals)[1].slot, -2);
    // Compiling the function again starts its list afresh.
    ASSERT_TRUE(engine.CompileText("void f(s32 count)\n{\n}\n"));
    // The function index found before recompiling is used again, so it must still refer to the
    // same f. The list exists but is empty, since the new body names no variable.
    EXPECT_TRUE(engine.breakPoints.GetLocals(f)->empty());
}
