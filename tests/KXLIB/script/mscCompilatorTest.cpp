/*
 * Compiles short script texts through the fixture's engine and compares the outcome with byte code
 * written out by hand, or with the errors, warnings and traces the engine records. A typical test
 * calls CompileText, looks up the natives and globals the code should name, then compares the
 * words from the function's entry point onward. The expected words rest on stack slots counted by
 * hand, so a change in how the prologue lays out locals, temporaries and literals shifts many of
 * them at once. The recorded messages are static members of mscTestEngine, so loops over several
 * cases clear them before each compile. The last tests generate long texts around the limits on
 * tree depth and argument count.
 */
#include "mscTestEngine.h"

#include "KXLIB/script/mscSyntNode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <pthread.h>
#include <string>

namespace
{
// GoogleTest builds a new fixture for each test, so each one starts with its own engine, and word
// indices or names such as mscSTRING0 can be predicted from that test's script alone.
class mscCompilatorTest : public ::testing::Test
{
protected:
    // Code of a function from its entry point to the end of the store.
    std::vector<int32_t> Body(const char* name, std::initializer_list<uint32_t> params = {})
    {
        // The slice runs to the end of the store, so it holds just this function only if it was
        // compiled last; otherwise the header and code of the next functions follow. A negative
        // index fails the expectation and gives an empty vector, so GetEntryPoint is not called
        // with it.
        const int32_t f = engine.Function(name, params);
        EXPECT_GE(f, 0);
        return f < 0 ? std::vector<int32_t>{} : engine.Code(static_cast<int32_t>(engine.functions.GetEntryPoint(f)));
    }
    // The index returned is the word expected right after BC_CALL_NATIVE. Both operand types are
    // part of the lookup: OpAssign for two s32 and OpAssign for two f32 are different natives.
    int32_t Native(const char* name, uint32_t a, uint32_t b) { return engine.Function(name, {a, b}); }
    // Gives the operand that follows BC_GLOBAL in the code. Ask for it after the compile, since
    // the script's own declaration is what creates the entry.
    int32_t Global(const char* name) { return engine.globals.Find(kxString(name)); }

    mscTestEngine engine;
};

// One text that must fail, with the complete list of messages in the order they are reported: an
// extra message fails the case just as a missing one does.
struct CheckCase
{
    const char* name;
    const char* text;
    std::vector<std::string> errors;
};
}

TEST_F(mscCompilatorTest, PrologueMakesEachLocalTemporaryAndLiteralInCheckingOrder)
{
    ASSERT_TRUE(engine.CompileText("void f()\n{\n  s32 a;\n  f32 b;\n  a = 3;\n}\n"));
    // A four-byte local takes two slots, its value and then its address, while a literal takes
    // one, hence 1, 3 and 4. The native call lists the source before the destination: slot 4 is
    // assigned to slot 1.
    const int32_t assign = Native("OpAssign", mscTYPE_S32, mscTYPE_S32);
    // a: value word 0, address slot 1; b: slot 3; the literal: slot 4.
    EXPECT_EQ(Body("f"), (std::vector<int32_t>{BC_NEW_LOCAL, mscTYPE_S32, BC_NEW_LOCAL, mscTYPE_F32, BC_PUSH_CONST, 3,
                                                BC_CALL_NATIVE, assign, 4, 1, BC_END_ARGS, BC_RETURN}));
}

TEST_F(mscCompilatorTest, FunctionHeaderHoldsTheDecoratedNameBeforeTheEntryPoint)
{
    ASSERT_TRUE(engine.CompileText("s32 Hit(s32 a, f32 b)\n{\n}\n"));
    const int32_t f = engine.Function("Hit", {mscTYPE_S32, mscTYPE_F32});
    const int32_t entry = static_cast<int32_t>(engine.functions.GetEntryPoint(f));
    // "Hit_R_s32_s32_f32": 17 characters in 5 words, the last padded with spaces.
    const std::vector<int32_t> header = engine.Code(0);
    // BC_STRING_BEGIN, five words of name and BC_STRING_END make seven words, so the first
    // function of an empty store is entered at word 7.
    ASSERT_EQ(entry, 7);
    EXPECT_EQ(header[0], BC_STRING_BEGIN);
    // Characters are packed four to a word with the first in the low byte. The 17 characters fill
    // four words and leave the final '2' alone in the fifth.
    EXPECT_EQ(header[1], 'H' | 'i' << 8 | 't' << 16 | '_' << 24);
    EXPECT_EQ(header[5], '2' | ' ' << 8 | ' ' << 16 | ' ' << 24);
    EXPECT_EQ(header[6], BC_STRING_END);
    EXPECT_EQ(header[7], BC_RETURN);
    EXPECT_EQ(engine.functions.GetEntry(f).kind, mscFUNC_SCRIPT);
}

TEST_F(mscCompilatorTest, IfJumpsPastTheThenPart)
{
    // The literal 1 is pushed by the prologue, ahead of the test of c, so slot 0 holds it
    // whichever way the condition goes.
    ASSERT_TRUE(engine.CompileText("kxBool c;\ns32 x;\nvoid f()\n{\n  if (c) x = 1;\n}\n"));
    const int32_t entry = static_cast<int32_t>(engine.functions.GetEntryPoint(engine.Function("f")));
    const int32_t assign = Native("OpAssign", mscTYPE_S32, mscTYPE_S32);
    // Two words for the literal, four for the conditional jump and six for the assignment add up
    // to 12. Jump targets are absolute indices in the store, which is why the entry point is
    // added.
    const int32_t end = entry + 12; // the return, past the assignment
    EXPECT_EQ(Body("f"), (std::vector<int32_t>{BC_PUSH_CONST, 1, BC_JUMP_IF_FALSE, BC_GLOBAL, Global("c"), end,
                                                BC_CALL_NATIVE, assign, 0, BC_GLOBAL, Global("x"), BC_END_ARGS, BC_RETURN}));
}

TEST_F(mscCompilatorTest, IfElseJumpsOverTheElsePart)
{
    ASSERT_TRUE(engine.CompileText("kxBool c;\nvoid f()\n{\n  if (c) WaitTrame(); else WaitTrame();\n}\n"));
    const int32_t entry = static_cast<int32_t>(engine.functions.GetEntryPoint(engine.Function("f")));
    // WaitTrame becomes a single BC_YIELD. The conditional jump fills words 0 to 3, the then part
    // is word 4, and the jump over the else part fills words 5 and 6, so the else part is word 7
    // and the code after the statement is word 8.
    EXPECT_EQ(Body("f"), (std::vector<int32_t>{BC_JUMP_IF_FALSE, BC_GLOBAL, Global("c"), entry + 7, BC_YIELD, BC_JUMP,
                                                entry + 8, BC_YIELD, BC_RETURN}));
}

// The jump back must land after the prologue. Running BC_PUSH_CONST and BC_NEW_TEMP again at each
// turn would add slots to the stack, and the slot numbers fixed in the loop's code would no longer
// fit.
TEST_F(mscCompilatorTest, LoopsJumpBackToTheFirstWordOfTheCondition)
{
    ASSERT_TRUE(engine.CompileText("s32 i;\nvoid w()\n{\n  while (i < 3) {}\n}\nvoid f()\n{\n  for (i = 0; i < 3; i += 1) WaitTrame();\n}\n"));
    const int32_t less = Native("TestInfStrict", mscTYPE_S32, mscTYPE_S32);
    const int32_t w = static_cast<int32_t>(engine.functions.GetEntryPoint(engine.Function("w")));
    // w: literal 3 (slot 0), temporary kxBool (slot 2).
    const std::vector<int32_t> whileCode{BC_PUSH_CONST, 3, BC_NEW_TEMP, mscTYPE_BOOL,
                                         BC_CALL_NATIVE, less, 0, BC_GLOBAL, Global("i"), 2, BC_END_ARGS,
                                         BC_JUMP_IF_FALSE, 2, w + 16, BC_JUMP, w + 4, BC_RETURN};
    // The function f was compiled after w, so this slice goes on into f's header and code. Only
    // the 17 words that belong to w are compared.
    const std::vector<int32_t> wCode = Body("w");
    EXPECT_EQ(std::vector<int32_t>(wCode.begin(), wCode.begin() + 17), whileCode);

    // The step is emitted after the body, and its jump goes to f + 14: eight words of prologue and
    // six of the first assignment come before the comparison. The exit, f + 33, is the word after
    // that jump back.
    const int32_t f = static_cast<int32_t>(engine.functions.GetEntryPoint(engine.Function("f")));
    const int32_t assign = Native("OpAssign", mscTYPE_S32, mscTYPE_S32);
    const int32_t addAssign = Native("OpAddAssign", mscTYPE_S32, mscTYPE_S32);
    // Literals 0 (slot 0), 3 (slot 1), temporary kxBool (slot 3), literal 1 (slot 4).
    EXPECT_EQ(Body("f"),
              (std::vector<int32_t>{BC_PUSH_CONST, 0, BC_PUSH_CONST, 3, BC_NEW_TEMP, mscTYPE_BOOL, BC_PUSH_CONST, 1,
                                    BC_CALL_NATIVE, assign, 0, BC_GLOBAL, Global("i"), BC_END_ARGS,
                                    BC_CALL_NATIVE, less, 1, BC_GLOBAL, Global("i"), 3, BC_END_ARGS,
                                    BC_JUMP_IF_FALSE, 3, f + 33, BC_YIELD,
                                    BC_CALL_NATIVE, addAssign, 4, BC_GLOBAL, Global("i"), BC_END_ARGS,
                                    BC_JUMP, f + 14, BC_RETURN}));
}

TEST_F(mscCompilatorTest, ReturnAssignsTheValueToTheResultSlot)
{
    ASSERT_TRUE(engine.CompileText("s32 f(s32 a, s32 b)\n{\n  return a + b;\n}\n"));
    const int32_t add = Native("OpAdd", mscTYPE_S32, mscTYPE_S32);
    const int32_t assign = Native("OpAssign", mscTYPE_S32, mscTYPE_S32);
    // Parameters and result lie below the frame's slot 0, with the last parameter deepest: b is
    // -3, a is -2 and the result is -1. The sum goes to temporary slot 1 and is then assigned to
    // -1. The first BC_RETURN comes from the return statement, the second closes the body.
    EXPECT_EQ(Body("f", {mscTYPE_S32, mscTYPE_S32}),
              (std::vector<int32_t>{BC_NEW_TEMP, mscTYPE_S32, BC_CALL_NATIVE, add, -3, -2, 1, BC_END_ARGS,
                                    BC_CALL_NATIVE, assign, 1, -1, BC_END_ARGS, BC_RETURN, BC_RETURN}));
}

// Calls receive addresses, so a literal is first copied to a temporary that the callee may write
// to. A variable needs no such copy: in the name resolution test further down, g(P) passes slot -2
// directly.
TEST_F(mscCompilatorTest, CallsReferenceArgumentsLastFirstThenTheResult)
{
    ASSERT_TRUE(engine.CompileText("void g(s32 a) { }\ns32 h(s32 a, f32 b) { return a; }\n"
                                   "void f()\n{\n  s32 r;\n  g(5);\n  r = h(1, 2.5);\n  PrintStr(\"hi\");\n}\n"));
    const int32_t g = engine.Function("g", {mscTYPE_S32});
    const int32_t h = engine.Function("h", {mscTYPE_S32, mscTYPE_F32});
    const int32_t print = engine.Function("PrintStr", {mscTYPE_STRING});
    const int32_t assign = Native("OpAssign", mscTYPE_S32, mscTYPE_S32);
    const int32_t assignF32 = Native("OpAssign", mscTYPE_F32, mscTYPE_F32);
    const int32_t assignStr = Native("OpAssign", mscTYPE_STRING, mscTYPE_STRING);
    // Literal arguments go through a copy made before each call. r: slot 1; 5: slot 2; void temporary
    // of g: slot 3; copy of 5: slot 5; 1: slot 6; 2.5: slot 7; h's result: slot 9; copies of 1 and
    // 2.5: slots 11 and 13; PrintStr's s32 result: slot 15; copy of "hi": after its string words.
    const int32_t hiCopy = 16 + static_cast<int32_t>(engine.types.GetType(mscTYPE_STRING).size / 4);
    // A real literal is stored in the code as the bit pattern of the float, so the expected word
    // is made with memcpy; a cast to int32_t would give 2.
    const float real = 2.5f;
    int32_t bits;
    std::memcpy(&bits, &real, 4);
    // Copies are made in source order, 6 to 11 and then 7 to 13, but the call to h lists 13, 11
    // and its result 9. The void temporary of g takes an address slot only, so the copy of 5 has
    // its value in slot 4 and its address in slot 5.
    EXPECT_EQ(Body("f"),
              (std::vector<int32_t>{BC_NEW_LOCAL, mscTYPE_S32, BC_PUSH_CONST, 5, BC_NEW_TEMP, mscTYPE_VOID,
                                    BC_NEW_TEMP, mscTYPE_S32,
                                    BC_PUSH_CONST, 1, BC_PUSH_CONST, bits, BC_NEW_TEMP, mscTYPE_S32,
                                    BC_NEW_TEMP, mscTYPE_S32, BC_NEW_TEMP, mscTYPE_F32,
                                    BC_NEW_TEMP, mscTYPE_S32, BC_NEW_TEMP, mscTYPE_STRING,
                                    BC_CALL_NATIVE, assign, 2, 5, BC_END_ARGS,
                                    BC_CALL, g, 5, 3, BC_END_ARGS,
                                    BC_CALL_NATIVE, assign, 6, 11, BC_END_ARGS,
                                    BC_CALL_NATIVE, assignF32, 7, 13, BC_END_ARGS,
                                    BC_CALL, h, 13, 11, 9, BC_END_ARGS,
                                    BC_CALL_NATIVE, assign, 9, 1, BC_END_ARGS,
                                    BC_CALL_NATIVE, assignStr, BC_GLOBAL, Global("mscSTRING0"), hiCopy, BC_END_ARGS,
                                    BC_CALL_NATIVE, print, hiCopy, 15, BC_END_ARGS,
                                    BC_RETURN}));
}

TEST_F(mscCompilatorTest, ParallelYieldsNeverCallsItsFunctionAndWarns)
{
    ASSERT_TRUE(engine.CompileText("s32 x;\nvoid h(s32 a) { }\nvoid f()\n{\n  Parallel(h(x));\n}\n"));
    // The inner call is still checked, which leaves its void temporary in the prologue, but no
    // BC_CALL is emitted for it. What runs is one yield, and the message is a warning, so the
    // compile succeeds.
    EXPECT_EQ(Body("f"), (std::vector<int32_t>{BC_NEW_TEMP, mscTYPE_VOID, BC_YIELD, BC_RETURN}));
    EXPECT_TRUE(mscTestEngine::s_errors.empty());
    ASSERT_EQ(mscTestEngine::s_warnings.size(), 1u);
    EXPECT_EQ(mscTestEngine::s_warnings[0].line, 5);
    EXPECT_EQ(mscTestEngine::s_warnings[0].text, "Parallel non implémenté : la fonction h ne sera pas appelée");
}

TEST_F(mscCompilatorTest, AssignmentOrReturnWithoutNativeForItsTypesFailsTheCompilation)
{
    const CheckCase cases[] = {
        {"assignment", "kxString s;\nvoid f()\n{\n  s = 3;\n}\n",
         {"paramètres de OpAssign non valides (vérifier si types identiques)"}},
        {"compound assignment", "kxBool b;\nvoid f()\n{\n  b += 1;\n}\n",
         {"paramètres de OpAddAssign non valides (vérifier si types identiques)"}},
        {"return", "kxString f()\n{\n\n  return 2.5;\n}\n",
         {"paramètres de OpAssign non valides (vérifier si types identiques)"}},
        {"return of a value from a void function", "void f()\n{\n\n  return 1;\n}\n",
         {"paramètres de OpAssign non valides (vérifier si types identiques)"}},
        {"a failed source is reported once", "s32 x;\nvoid f()\n{\n  x = g(1);\n}\n", {"fonction g inconnue"}},
    };
    for (const CheckCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        mscTestEngine::s_errors.clear();
        EXPECT_FALSE(engine.CompileText(c.text));
        EXPECT_EQ(engine.ErrorTexts(), c.errors);
        for (const mscTestMessage& m : mscTestEngine::s_errors)
            EXPECT_EQ(m.line, 4);
    }
}

// Each step is two native calls: for x, OpAssign copies slot 1 to slot 6, then OpAddAssign adds
// slot 4 to slot 1. The copy has to come first, or the expression would yield the new value. It is
// made here even though neither statement uses the result.
TEST_F(mscCompilatorTest, PostfixStepOnAVariableSavesTheOldValueThenAddsOne)
{
    ASSERT_TRUE(engine.CompileText("void f()\n{\n  s32 x;\n  f32 y;\n  x++;\n  y--;\n}\n"));
    // The literal that is added takes the type of the operand: y is an f32, so its step uses the
    // bits of 1.0, while x uses the integer 1.
    const float one = 1.0f;
    int32_t oneBits;
    std::memcpy(&oneBits, &one, 4);
    // x: slot 1; y: slot 3; 1: slot 4; x's old value: slot 6; 1.0: slot 7; y's old value: slot 9.
    EXPECT_EQ(Body("f"),
              (std::vector<int32_t>{BC_NEW_LOCAL, mscTYPE_S32, BC_NEW_LOCAL, mscTYPE_F32, BC_PUSH_CONST, 1,
                                    BC_NEW_TEMP, mscTYPE_S32, BC_PUSH_CONST, oneBits, BC_NEW_TEMP, mscTYPE_F32,
                                    BC_CALL_NATIVE, Native("OpAssign", mscTYPE_S32, mscTYPE_S32), 1, 6, BC_END_ARGS,
                                    BC_CALL_NATIVE, Native("OpAddAssign", mscTYPE_S32, mscTYPE_S32), 4, 1, BC_END_ARGS,
                                    BC_CALL_NATIVE, Native("OpAssign", mscTYPE_F32, mscTYPE_F32), 3, 9, BC_END_ARGS,
                                    BC_CALL_NATIVE, Native("OpSubAssign", mscTYPE_F32, mscTYPE_F32), 7, 3, BC_END_ARGS,
                                    BC_RETURN}));
    // Unsupported operands are reported on this channel, so an empty one shows that both steps
    // took the supported path.
    EXPECT_TRUE(mscTestEngine::s_channel0.empty());
}

TEST_F(mscCompilatorTest, PostfixStepOnOtherOperandsIsReportedOnChannelZeroAndCompilesToNothing)
{
    const char* const texts[] = {
        "void f()\n{\n  kxBool b;\n  b++;\n}\n",
        "kxString s;\nvoid f()\n{\n  s--;\n}\n",
        "void f()\n{\n  3++;\n}\n",
        "void f()\n{\n  \"a\"++;\n}\n",
    };
    for (const char* text : texts)
    {
        SCOPED_TRACE(text);
        mscTestEngine::s_channel0.clear();
        ASSERT_TRUE(engine.CompileText(text));
        const std::vector<int32_t> body = Body("f");
        // Declarations and literals can still leave words in the prologue, so the test looks for
        // the absence of native calls and not for an empty body.
        EXPECT_EQ(std::count(body.begin(), body.end(), BC_CALL_NATIVE), 0);
        // One statement gives the same message twice, and -- is reported under the same node name
        // as ++.
        EXPECT_EQ(mscTestEngine::s_channel0,
                  (std::vector<std::string>{"NODE_ADDONE_UNARY non implémenté", "NODE_ADDONE_UNARY non implémenté"}));
    }
}

TEST_F(mscCompilatorTest, TypeErrorsAreReportedWithTheNodeLine)
{
    // All the cases run on one engine, and functions of a failed file stay known to it. The case
    // that declares g(s32) must therefore stay after the one that expects g to be unknown. A call
    // with the wrong types reads as an unknown function because parameter types are part of the
    // lookup.
    const CheckCase cases[] = {
        {"type names are case-sensitive", "void f()\n{\n  S32 x;\n}\n", {"type S32 inconnu"}},
        {"void local", "void f()\n{\n  void v;\n}\n", {"on ne peut déclarer une variable de type void"}},
        {"unknown variable", "void f()\n{\n  y = 1;\n}\n", {"Variable y inconnue"}},
        {"mixed arithmetic", "void f()\n{\n  s32 x;\n  x = x + 1.5;\n}\n",
         {"paramètres de OpAdd non valides (vérifier si types identiques)"}},
        {"no logical not", "void f()\n{\n  kxBool b;\n  b = !b;\n}\n",
         {"paramètres de OpNotUnary non valides (vérifier si types identiques)"}},
        {"no string minus", "kxString s;\nvoid f()\n{\n  s = -s;\n}\n",
         {"paramètres de OpSubUnary non valides (vérifier si types identiques)"}},
        {"unknown function, then its void result", "void f()\n{\n  s32 x;\n  x = g(1) + 1;\n}\n",
         {"fonction g inconnue", "paramètres de OpAdd non valides (vérifier si types identiques)"}},
        {"call with the wrong types", "void g(s32 a) { }\nvoid f()\n{\n  g(1.5);\n}\n", {"fonction g inconnue"}},
    };
    for (const CheckCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        mscTestEngine::s_errors.clear();
        EXPECT_FALSE(engine.CompileText(c.text));
        EXPECT_EQ(engine.ErrorTexts(), c.errors);
        ASSERT_FALSE(mscTestEngine::s_errors.empty());
        EXPECT_GE(mscTestEngine::s_errors[0].line, 3);
    }
}

TEST_F(mscCompilatorTest, NamesResolveWithoutRegardToCaseLocalsFirst)
{
    ASSERT_TRUE(engine.CompileText("f32 Late;\nvoid G(s32 a) { }\n"
                                   "void f(s32 p)\n{\n  s32 p;\n  if (p) { s32 Late; }\n  LATE = 2;\n  P = 1;\n  g(P);\n}\n"));
    // The parameter p is found before the local p; Late is the block's local, visible after it.
    const int32_t f = engine.Function("f", {mscTYPE_S32});
    // The block of the if holds only a declaration, whose instruction went to the prologue, so the
    // jump at word 10 targets word 13, the word right after it. It is BC_JUMP_IF_ZERO because p is
    // an s32; a kxBool condition gives BC_JUMP_IF_FALSE.
    const std::vector<int32_t> code = Body("f", {mscTYPE_S32});
    // LATE and P must show up as slots 3 and -2. Had LATE been taken for the global, its operand
    // would be BC_GLOBAL followed by an index.
    const int32_t assign = Native("OpAssign", mscTYPE_S32, mscTYPE_S32);
    // Locals: p (slot 1), Late (slot 3), 2 (slot 4), 1 (slot 5), void temporary (slot 6).
    EXPECT_EQ(code, (std::vector<int32_t>{BC_NEW_LOCAL, mscTYPE_S32, BC_NEW_LOCAL, mscTYPE_S32, BC_PUSH_CONST, 2,
                                          BC_PUSH_CONST, 1, BC_NEW_TEMP, mscTYPE_VOID,
                                          BC_JUMP_IF_ZERO, -2, static_cast<int32_t>(engine.functions.GetEntryPoint(f)) + 13,
                                          BC_CALL_NATIVE, assign, 4, 3, BC_END_ARGS,
                                          BC_CALL_NATIVE, assign, 5, -2, BC_END_ARGS,
                                          BC_CALL, engine.Function("g", {mscTYPE_S32}), -2, 6, BC_END_ARGS, BC_RETURN}));
}

// Storage and visibility differ: the local x is created by the prologue before either assignment
// runs, yet names are resolved in text order, so the first assignment still reaches the global.
// The local has its value in slot 1 and its address in slot 2, between the two literals.
TEST_F(mscCompilatorTest, ALocalUsedBeforeItsDeclarationIsTheGlobal)
{
    ASSERT_TRUE(engine.CompileText("s32 x;\nvoid f()\n{\n  x = 1;\n  s32 x;\n  x = 2;\n}\n"));
    const std::vector<int32_t> code = Body("f");
    const int32_t assign = Native("OpAssign", mscTYPE_S32, mscTYPE_S32);
    EXPECT_EQ(code, (std::vector<int32_t>{BC_PUSH_CONST, 1, BC_NEW_LOCAL, mscTYPE_S32, BC_PUSH_CONST, 2,
                                          BC_CALL_NATIVE, assign, 0, BC_GLOBAL, Global("x"), BC_END_ARGS,
                                          BC_CALL_NATIVE, assign, 3, 2, BC_END_ARGS, BC_RETURN}));
}

TEST_F(mscCompilatorTest, EqualLiteralsGetTheirOwnEntries)
{
    ASSERT_TRUE(engine.CompileText("s32 x;\nvoid f()\n{\n  x = 3;\n  x = 3;\n}\n"));
    const std::vector<int32_t> code = Body("f");
    // Literals are not shared, so each use has its own slot. Merging equal ones would move every
    // later slot that the expected codes of this file count on.
    EXPECT_EQ(std::vector<int32_t>(code.begin(), code.begin() + 4), (std::vector<int32_t>{BC_PUSH_CONST, 3, BC_PUSH_CONST, 3}));
}

TEST_F(mscCompilatorTest, AFileThatCannotBeReadFailsSilently)
{
    // Standard output is captured as well as the recorded errors, because messages go there when
    // no hook takes them.
    testing::internal::CaptureStdout();
    EXPECT_FALSE(engine.compiler.Compile(kxString("/nonexistent/folder/none.scp")));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_TRUE(mscTestEngine::s_errors.empty());
    EXPECT_EQ(engine.byteCode.GetSize(), 0);
}

TEST_F(mscCompilatorTest, AParseErrorLeavesNoCodeACheckErrorKeepsEarlierFunctions)
{
    ASSERT_TRUE(engine.CompileText("void a() { }\n", "first.scp"));
    const int32_t size = engine.byteCode.GetSize();
    // The whole file is parsed before any code is generated, so the valid function b leaves
    // nothing in the store either.
    EXPECT_FALSE(engine.CompileText("void b() { }\nvoid c() { x = }\n", "second.scp"));
    EXPECT_EQ(engine.byteCode.GetSize(), size);

    // Checking and generating go function by function: d is already in the store when the unknown
    // y in e fails the file.
    EXPECT_FALSE(engine.CompileText("void d() { }\nvoid e() { y = 1; }\n", "third.scp"));
    const int32_t d = engine.Function("d");
    EXPECT_EQ(engine.functions.GetEntry(d).kind, mscFUNC_SCRIPT);
    EXPECT_GT(engine.byteCode.GetSize(), size);
}

TEST_F(mscCompilatorTest, FunctionsOfAFailedFileAreBlockedUntilItCompiles)
{
    // The function f has no error of its own; it is blocked because g, in the same file, has one.
    EXPECT_FALSE(engine.CompileText("void f() { }\nvoid g() { y = 1; }\n", "mission.scp"));
    const int32_t f = engine.Function("f");
    EXPECT_TRUE(engine.breakPoints.IsBlocked(f));
    // The same file name is what ties this compile to the failed one and lifts the block.
    ASSERT_TRUE(engine.CompileText("void f() { }\n", "mission.scp"));
    EXPECT_FALSE(engine.breakPoints.IsBlocked(f));
    // Declared but never compiled: no source.
    ASSERT_TRUE(engine.CompileText("extern void later();\n", "other.scp"));
    EXPECT_TRUE(engine.breakPoints.IsBlocked(engine.Function("later")));
}

TEST_F(mscCompilatorTest, AScriptFunctionWithTheNameAndTypesOfANativeIsAnErrorAtItsHead)
{
    const int32_t native = engine.Function("StrLength", {mscTYPE_STRING});
    const mscNativeHandler handler = engine.functions.GetNative(static_cast<uint32_t>(native));
    const int32_t returnType = engine.functions.GetReturnType(native);
    // Without this check, the later comparisons with handler could pass with both sides null and
    // prove nothing about the binding.
    ASSERT_NE(handler, nullptr);
    // The script version differs in its return type only. That does not make it an overload, since
    // name and parameter types alone identify a function.
    EXPECT_FALSE(engine.CompileText("void g() { }\n\nf32 StrLength(kxString s)\n{\n  return 7.0;\n}\n"));
    ASSERT_EQ(mscTestEngine::s_errors.size(), 1u);
    EXPECT_EQ(mscTestEngine::s_errors[0].text, "Fonction StrLength : une fonction native a déjà ce nom et ces paramètres");
    EXPECT_EQ(mscTestEngine::s_errors[0].line, 3);
    EXPECT_TRUE(mscTestEngine::s_warnings.empty());
    // The native keeps its binding and its type.
    EXPECT_EQ(engine.Function("StrLength", {mscTYPE_STRING}), native);
    EXPECT_EQ(engine.functions.GetEntry(native).kind, mscFUNC_NATIVE);
    EXPECT_EQ(engine.functions.GetNative(static_cast<uint32_t>(native)), handler);
    EXPECT_EQ(engine.functions.GetReturnType(native), returnType);
    // Dropping the script functions must not touch the native either, which would happen if the
    // rejected definition had turned its entry into a script one.
    engine.functions.ResetScriptFunctions();
    EXPECT_EQ(engine.functions.GetNative(static_cast<uint32_t>(native)), handler);
    // Another parameter list is an overload of its own.
    EXPECT_TRUE(engine.CompileText("s32 StrLength(s32 n) { return n; }\n")) << engine.ErrorTexts().size();
}

TEST_F(mscCompilatorTest, MessagesGoToTheDebuggerAndStandardOutputWithoutHook)
{
    // The engine records messages through hooks, so they have to be removed before the compile for
    // the text to reach standard output.
    engine.compiler.SetHooks(nullptr, nullptr);
    testing::internal::CaptureStdout();
    EXPECT_FALSE(engine.CompileText("void f()\n{\n  y = 1;\n}\n"));
    // CompileText works through a file on disk, so the expected prefix is read back from the
    // compiler.
    const std::string file = engine.compiler.GetFileName().GetText();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), file + "(3):Variable y inconnue\n");
    EXPECT_TRUE(engine.compiler.HasError());
}

TEST_F(mscCompilatorTest, StringLiteralsBecomeHiddenGlobalConstants)
{
    ASSERT_TRUE(engine.CompileText("s32 n;\nvoid f()\n{\n  n = StrLength(\"abc\");\n  PrintStr(\"\");\n}\n"));
    const int32_t first = Global("mscSTRING0");
    // Literals take the global indices that follow n, in the order they appear, and generated code
    // reaches them with BC_GLOBAL as it does declared variables.
    ASSERT_EQ(first, Global("n") + 1);
    EXPECT_EQ(Global("mscSTRING1"), first + 1);
    EXPECT_TRUE(engine.globals.IsConstant(first));
    EXPECT_STREQ(static_cast<kxString*>(engine.globals.GetValueAddress(first))->GetText(), "abc");
}

TEST_F(mscCompilatorTest, ExternGlobalsGetStorageWhenCodeNamesThem)
{
    ASSERT_TRUE(engine.CompileText("extern s32 shared;\nvoid f() { shared = 1; }\n", "a.scp"));
    const int32_t shared = Global("shared");
    EXPECT_NE(engine.globals.GetValueAddress(shared), nullptr);
    // The defining file, compiled later, keeps the first declaration.
    ASSERT_TRUE(engine.CompileText("s32 shared;\n", "b.scp"));
    // Code already generated for a.scp carries this index after BC_GLOBAL, so the later definition
    // must not move the variable.
    EXPECT_EQ(Global("shared"), shared);
}

TEST_F(mscCompilatorTest, TheDriverReportsTheTokenBytesWhenDestroyed)
{
    std::vector<std::string> traces;
    // A static can be named in the lambda without a capture, so the handler needs no state of its
    // own. It points at the local vector, so the previous handler must be put back before that
    // vector goes away.
    static std::vector<std::string>* sink = nullptr;
    sink = &traces;
    kxErrorHandler previous = kxGetErrorRegistry()->Register(kxERR_TRACE, "Trace", [](kxErrorReport* report) {
        sink->push_back(report->text);
        return true;
    });
    {
        mscTestEngine other;
        // Each token is counted with its terminating zero: 4 bytes for "s32" and 3 for "ab" give
        // the 7 of the trace, which appears once the scope ends and destroys this engine.
        other.CompileText("s32 ab;\n"); // "s32" and "ab"
    }
    kxGetErrorRegistry()->Register(kxERR_TRACE, "Trace", previous);
    EXPECT_NE(std::find(traces.begin(), traces.end(), "BisonAlloc : 7 bytes"), traces.end());
}

namespace
{
// Joins count copies of the piece; zero gives an empty string. The count must not be negative, as
// it is converted to size_t for the reservation.
std::string Repeat(const std::string& piece, int32_t count)
{
    std::string out;
    out.reserve(piece.size() * static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i)
        out += piece;
    return out;
}

// Runs the work on a thread of stackBytes: the compiler must fit it whatever the file holds.
void OnStackOf(size_t stackBytes, const std::function<void()>& work)
{
    // The ASSERT macros return from this helper only, so after a failure here the caller carries
    // on without its work having run.
    pthread_attr_t attributes;
    ASSERT_EQ(pthread_attr_init(&attributes), 0);
    ASSERT_EQ(pthread_attr_setstacksize(&attributes, stackBytes), 0);
    pthread_t thread;
    auto run = [](void* w) -> void* {
        (*static_cast<const std::function<void()>*>(w))();
        return nullptr;
    };
    ASSERT_EQ(pthread_create(&thread, &attributes, run, const_cast<std::function<void()>*>(&work)), 0);
    // The thread is given a pointer to the caller's own function object, so it must have ended
    // before this function returns.
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attributes);
}

// Files whose trees grow one level per element, a little under and a little over the depth limit.
struct DeepCase
{
    const char* name;
    std::function<std::string(int32_t)> text; // the file with that many elements
    bool compiles = true;                     // at the deepest allowed (else another limit says no)
};

const std::vector<DeepCase>& DeepCases()
{
    // For n = 2 the operator chain reads x = x+x+1 and the assignment chain x = x = 1, so between
    // them the trees can lean to either side.
    static const std::vector<DeepCase> cases = {
        {"operator chain", [](int32_t n) { return "void f() { s32 x; x = " + Repeat("x+", n) + "1; }\n"; }},
        {"mixed operators", [](int32_t n) { return "void f() { s32 x; x = " + Repeat("x*2-", n) + "1; }\n"; }},
        {"statement list", [](int32_t n) { return "void f() { s32 x; " + Repeat("x = 1; ", n) + "}\n"; }},
        {"assignment chain", [](int32_t n) { return "void f() { s32 x; " + Repeat("x = ", n) + "1; }\n"; }},
        {"local declarations", [](int32_t n) { return "void f() { s32 a" + Repeat(", a", n) + "; }\n"; }},
        {"argument list", [](int32_t n) { return "void f() { PrintStr(1" + Repeat(", 1", n) + "); }\n"; }, false},
    };
    return cases;
}
} // namespace

TEST_F(mscCompilatorTest, ATreeDeeperThanTheLimitFailsItsFileOnceAndTheNextFileCompiles)
{
    const std::string tooDeep = "arbre trop profond (plus de " + std::to_string(mscSyntNode::MAX_DEPTH) + " niveaux)";
    ASSERT_TRUE(engine.CompileText("void other() { s32 y; y = 1 + 2; }\n", "other.scp"));
    // This count is the baseline for the loop, which compiles the same text again after each deep
    // file and must come back to exactly this number.
    const int32_t otherNodes = engine.compiler.GetLiveNodeCount(); // its trees stay until the next file
    for (const DeepCase& c : DeepCases())
    {
        SCOPED_TRACE(c.name);
        mscTestEngine::s_errors.clear();
        // The 500 extra elements put the tree over the limit whatever few levels the surrounding
        // function adds or saves.
        EXPECT_FALSE(engine.CompileText(c.text(mscSyntNode::MAX_DEPTH + 500), "deep.scp"));
        const std::vector<std::string> errors = engine.ErrorTexts();
        ASSERT_EQ(std::count(errors.begin(), errors.end(), tooDeep), 1);
        EXPECT_EQ(mscTestEngine::s_errors[0].file.find("deep.scp") != std::string::npos, true);
        EXPECT_TRUE(engine.CompileText("void other() { s32 y; y = 1 + 2; }\n", "other.scp"));
        EXPECT_EQ(engine.compiler.GetLiveNodeCount(), otherNodes) << "every node of the deep file is freed";
    }
}

TEST_F(mscCompilatorTest, TheDeepestAllowedTreesCompileOnHalfTheMainThreadsStack)
{
    // The sanitizer build's frames are the largest: this is where the limit is proven safe.
    const std::string tooDeep = "arbre trop profond (plus de " + std::to_string(mscSyntNode::MAX_DEPTH) + " niveaux)";
    for (const DeepCase& c : DeepCases())
    {
        SCOPED_TRACE(c.name);
        mscTestEngine::s_errors.clear();
        // Eight elements fewer than the limit leave room for the levels that the function around
        // them takes.
        const std::string text = c.text(mscSyntNode::MAX_DEPTH - 8);
        bool compiled = false;
        // Both compiles belong on the small stack: the first builds and walks the deep trees, the
        // second releases them, and releasing a tree has to fit as well.
        OnStackOf(4u << 20, [&] {
            compiled = engine.CompileText(text, "deepest.scp");
            engine.compiler.Compile(kxString(engine.WriteFile("void g() { }\n", "after.scp").c_str())); // frees the trees
        });
        const std::vector<std::string> errors = engine.ErrorTexts();
        EXPECT_EQ(std::count(errors.begin(), errors.end(), tooDeep), 0);
        // The argument list is expected to fail even here, but the check above makes sure that
        // depth is not the reason.
        EXPECT_EQ(compiled, c.compiles);
    }
}

// Tests both sides of the limit: one argument plus most - 1 repeats is exactly the number allowed,
// one plus most repeats is one too many. A declaration is enough for the calls to be checked, so
// many needs no body.
TEST_F(mscCompilatorTest, ACallWithMoreArgumentsThanAllowedFailsItsFile)
{
    const int32_t most = mscSyntNode::MAX_ARGUMENTS;
    const std::string params = "s32" + Repeat(", s32", most - 1);
    ASSERT_TRUE(engine.CompileText("extern void many(" + params + ");\n", "many.scp"));
    EXPECT_TRUE(engine.CompileText("void f() { many(1" + Repeat(", 1", most - 1) + "); }\n", "most.scp"));
    mscTestEngine::s_errors.clear();
    EXPECT_FALSE(engine.CompileText("void g() { many(1" + Repeat(", 1", most) + "); }\n", "more.scp"));
    // The count is reported in place of an unknown function, although no declaration of many takes
    // that number of parameters.
    EXPECT_EQ(engine.ErrorTexts(),
              std::vector<std::string>{"trop d'arguments pour many (plus de " + std::to_string(most) + ")"});
}
