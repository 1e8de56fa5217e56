/*
 * Compiles short script texts through a mscTestEngine and checks which messages a syntax error
 * leaves, where parsing resumes, and what trees, globals and functions come out. CompileText does
 * the whole compilation in one call, and the tests then read its results from the engine's
 * compiler, globals and functions. Errors and warnings go to static lists of mscTestEngine, so a
 * test that compiles several texts clears them before the next one whose messages it checks. The
 * trees last until the compiler's next compilation, so node pointers must be used before it.
 */
#include "mscTestEngine.h"

#include "KXLIB/script/mscScanner.h"
#include "KXLIB/script/mscSyntNode.h"

#include <gtest/gtest.h>

namespace
{
// One row of the syntax table. The messages stand in the order they must arrive, because the two
// lists are compared whole.
struct SyntaxCase
{
    const char* name;
    const char* text;
    std::vector<mscTestMessage> errors; // file left empty: filled by the test
};

class mscParserTest : public ::testing::Test
{
protected:
    mscTestEngine engine;
};
}

TEST_F(mscParserTest, SyntaxErrorsAreReportedWithLineAndRecoveredAtTheNextSemicolon)
{
    const SyntaxCase cases[] = {
        {"missing semicolon between statements",
         "void f()\n{\n  s32 x; s32 y;\n  x = 1\n  y = 2;\n  x = 3;\n}\n",
         {{"", 5, "parse error, expecting `';''"}, {"", 5, "Syntaxe statement inconnue"}}},
        {"stray semicolon at file level", "s32 a;\n;\ns32 b;\n",
         {{"", 2, "parse error"}, {"", 2, "Syntaxe element inconnue"}}},
        {"signed global initial value", "s32 a = -1;\n",
         {{"", 1, "parse error, expecting `TOKEN_ENTIER' or `TOKEN_FLOAT'"}, {"", 1, "Syntaxe element inconnue"}}},
        {"operator pair", "void f()\n{\n  s32 x;\n  x=-1;\n}\n",
         {{"", 4, "parse error, expecting `';''"}, {"", 4, "Syntaxe statement inconnue"}}},
        {"if without parenthesis", "void f()\n{\n  if 1) ;\n}\n",
         {{"", 3, "parse error, expecting `'(''"}, {"", 3, "Syntaxe statement inconnue"}}},
        {"for without condition", "void f()\n{\n  for (;;) ;\n}\n",
         // The ')' after the second ';' is discarded silently; the last ';' ends a second recovery.
         {{"", 3, "parse error"}, {"", 3, "Syntaxe statement inconnue"}, {"", 3, "Syntaxe statement inconnue"}}},
        {"two declarations without comma", "s32 a b;\n",
         {{"", 1, "parse error, expecting `';'' or `',''"}, {"", 1, "Syntaxe element inconnue"}}},
    };
    for (const SyntaxCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        mscTestEngine::s_errors.clear();
        EXPECT_FALSE(engine.CompileText(c.text));
        std::vector<mscTestMessage> expected = c.errors;
        // The expected file name is read from the compiler after CompileText, and written into a
        // copy because the table is const.
        for (mscTestMessage& m : expected)
            m.file = engine.compiler.GetFileName().GetText();
        EXPECT_EQ(mscTestEngine::s_errors, expected);
    }
}

TEST_F(mscParserTest, RecoveryResumesParsingAfterTheSemicolon)
{
    // The function keeps its later statements and the next function is declared.
    EXPECT_FALSE(engine.CompileText("void f()\n{\n  s32 x;\n  x = 1 x = 2;\n  x = 3;\n}\ns32 g() { return 1; }\n"));
    ASSERT_EQ(engine.compiler.GetFunctionTreeCount(), 2);
    EXPECT_GE(engine.Function("g"), 0);
    // Statement list of f: declaration, error node, x = 3.
    mscSyntNode* body = engine.compiler.GetFunctionTree(0)->children[0];
    // Statement lists nest to the left: children[1] is the newest statement and children[0] holds
    // those before it. The text from `x = 1` to its semicolon became one error node, so `x = 2`
    // has no node of its own.
    ASSERT_NE(body, nullptr);
    ASSERT_EQ(body->kind, NODE_STATEMENT_LIST);
    EXPECT_EQ(body->children[1]->kind, NODE_ASSIGN);
    EXPECT_EQ(body->children[0]->kind, NODE_STATEMENT_LIST);
    EXPECT_EQ(body->children[0]->children[1]->kind, NODE_ERROR);
}

TEST_F(mscParserTest, AnotherErrorIsReportedOnlyAfterThreeTokensWereShifted)
{
    // "1 2" fails; "3 4;" comes within three shifted tokens of the recovery, so only its
    // recovery message shows; "5 6" on the next statement is reported again.
    EXPECT_FALSE(engine.CompileText("void f()\n{\n  1 2;\n  x = 7;\n  5 6;\n}\n"));
    // After the first recovery `x = 7 ;` shifts four tokens, enough for `5 6` to be reported in
    // full. The undeclared x gives no message of its own here.
    EXPECT_EQ(engine.ErrorTexts(), (std::vector<std::string>{"parse error, expecting `';''", "Syntaxe statement inconnue",
                                                             "parse error, expecting `';''", "Syntaxe statement inconnue"}));
}

TEST_F(mscParserTest, ElseBelongsToTheNearestIf)
{
    ASSERT_TRUE(engine.CompileText("s32 a, b, x;\nvoid f()\n{\n  if (a) if (b) x = 1; else x = 2;\n}\n"));
    mscSyntNode* outer = engine.compiler.GetFunctionTree(0)->children[0];
    ASSERT_EQ(outer->kind, NODE_IF_ELSE);
    // children[1] is the statement run when the condition holds and children[2] the else
    // statement, null when there is none.
    EXPECT_EQ(outer->children[2], nullptr);
    ASSERT_EQ(outer->children[1]->kind, NODE_IF_ELSE);
    EXPECT_NE(outer->children[1]->children[2], nullptr);
}

TEST_F(mscParserTest, PrecedenceAndGroupingFollowTheGrammar)
{
    ASSERT_TRUE(engine.CompileText("s32 a, b, c;\nkxBool t;\nvoid f()\n{\n  a = b = a + b * c - c;\n  t = a < b == b < c;\n}\n"));
    mscSyntNode* list = engine.compiler.GetFunctionTree(0)->children[0];
    mscSyntNode* first = list->children[0];
    ASSERT_EQ(first->kind, NODE_ASSIGN); // a = (b = ...)
    // An assignment keeps its right-hand value in children[0], so the chain a = b = ... is
    // followed through that child; binary operators have their left operand in children[0] and
    // their right in children[1].
    ASSERT_EQ(first->children[0]->kind, NODE_ASSIGN);
    mscSyntNode* sum = first->children[0]->children[0];
    ASSERT_EQ(sum->kind, NODE_SUB); // (a + b * c) - c
    ASSERT_EQ(sum->children[0]->kind, NODE_ADD);
    EXPECT_EQ(sum->children[0]->children[1]->kind, NODE_MUL);
    // The comparisons bind tighter than `==`, which gives (a < b) == (b < c).
    mscSyntNode* test = list->children[1]->children[0];
    ASSERT_EQ(test->kind, NODE_EQUAL_TEST);
    EXPECT_EQ(test->children[0]->kind, NODE_INF_TEST);
    EXPECT_EQ(test->children[1]->kind, NODE_INF_TEST);
}

TEST_F(mscParserTest, WhatTheLanguageLacksIsASyntaxError)
{
    const char* bodies[] = {
        "s32 x = 1;", "x = - -x;", "x = ++x;", "x = y[1];", "x = (s32)y;", "x = x % 2;",
        "do x = 1; while (x);", "x = f()();", "x = a ? 1 : 2;",
    };
    for (const char* body : bodies)
    {
        SCOPED_TRACE(body);
        mscTestEngine::s_errors.clear();
        EXPECT_FALSE(engine.CompileText(std::string("s32 x, y;\nvoid f()\n{\n  ") + body + "\n}\n"));
        ASSERT_FALSE(mscTestEngine::s_errors.empty());
        // rfind with position 0 matches at the start of the text alone, so a message from a later
        // check, such as an unknown variable, would not pass here.
        EXPECT_EQ(mscTestEngine::s_errors[0].text.rfind("parse error", 0), 0u);
    }
    mscTestEngine::s_errors.clear();
    EXPECT_FALSE(engine.CompileText("void f(s32) { }\n")); // unnamed parameter in a definition
    // break and continue are plain names: unknown variables.
    mscTestEngine::s_errors.clear();
    EXPECT_FALSE(engine.CompileText("void f() { break; continue; }\n"));
    EXPECT_EQ(engine.ErrorTexts(), (std::vector<std::string>{"Variable break inconnue", "Variable continue inconnue"}));
}

TEST_F(mscParserTest, GlobalsAreDeclaredWhileParsingAndTheirInitialValuesIgnored)
{
    ASSERT_TRUE(engine.CompileText("s32 a = 1, b = 2.5;\nextern f32 c;\n"));
    const int32_t a = engine.globals.Find(kxString("a"));
    const int32_t b = engine.globals.Find(kxString("b"));
    const int32_t c = engine.globals.Find(kxString("c"));
    ASSERT_GE(a, 0);
    // Names of one declaration get consecutive indices in the order written. The 2.5 given to the
    // s32 b causes no error because the value is ignored.
    ASSERT_EQ(b, a + 1);
    EXPECT_EQ(engine.globals.GetType(b), mscTYPE_S32);
    EXPECT_NE(engine.globals.GetValueAddress(a), nullptr);
    EXPECT_EQ(engine.globals.GetType(c), mscTYPE_F32);
    EXPECT_EQ(engine.globals.GetValueAddress(c), nullptr); // extern: declared only
}

TEST_F(mscParserTest, AFailedGlobalDeclarationDoesNotLeakItsNamesIntoTheNext)
{
    EXPECT_FALSE(engine.CompileText("s32 a, b c;\nf32 x;\n"));
    // a and b had already been read when the parser failed at c. If those names outlived the
    // recovery, `f32 x;` would declare them too.
    EXPECT_EQ(engine.globals.Find(kxString("a")), -1);
    EXPECT_EQ(engine.globals.Find(kxString("b")), -1);
    EXPECT_GE(engine.globals.Find(kxString("x")), 0);
}

TEST_F(mscParserTest, GlobalsOfUnknownOrVoidTypeAreErrors)
{
    EXPECT_FALSE(engine.CompileText("Vector v;\nvoid w;\n"));
    EXPECT_EQ(engine.ErrorTexts(),
              (std::vector<std::string>{"type Vector inconnu", "on ne peut déclarer une variable de type void"}));
    EXPECT_EQ(engine.globals.Find(kxString("v")), -1);
    EXPECT_EQ(engine.globals.Find(kxString("w")), -1);
}

TEST_F(mscParserTest, ExternFunctionDeclaresItsParameterTypesAndIgnoresNames)
{
    ASSERT_TRUE(engine.CompileText("extern s32 g(s32, f32 b);\nextern void h();\n"));
    const int32_t g = engine.Function("g", {mscTYPE_S32, mscTYPE_F32});
    ASSERT_GE(g, 0);
    EXPECT_EQ(engine.functions.GetReturnType(g), mscTYPE_S32);
    // The name b is accepted by the grammar but not kept, while the types are, since they are
    // needed to find g among functions of the same name.
    EXPECT_TRUE(engine.functions.GetEntry(g).paramNames.empty());
    EXPECT_EQ(engine.functions.GetEntry(g).kind, mscFUNC_DECLARED);
    EXPECT_GE(engine.Function("h"), 0);
}

TEST_F(mscParserTest, AFunctionMayBeCalledAboveItsDefinition)
{
    EXPECT_TRUE(engine.CompileText("void f() { g(1); }\nvoid g(s32 a) { }\n"));
    EXPECT_TRUE(mscTestEngine::s_errors.empty());
}

TEST_F(mscParserTest, IncludeIsAWarningOfTheCompilerAtItsLineAndIncludesNothing)
{
    testing::internal::CaptureStdout();
    EXPECT_TRUE(engine.CompileText("\n#include \"Common.scp\"\ns32 a;\n"));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << "nothing bypasses the compiler's outputs";
    ASSERT_EQ(mscTestEngine::s_warnings.size(), 1u);
    EXPECT_EQ(mscTestEngine::s_warnings[0].text, "include Common.scp : fichier non lu");
    EXPECT_EQ(mscTestEngine::s_warnings[0].line, 2);
    EXPECT_TRUE(mscTestEngine::s_errors.empty());
}

TEST_F(mscParserTest, DeepNestingOverflowsTheParserStack)
{
    std::string text = "s32 x;\nvoid f()\n{\n  x = ";
    text += std::string(10000, '(') + "1" + std::string(10000, ')') + ";\n}\n";
    EXPECT_FALSE(engine.CompileText(text));
    EXPECT_EQ(engine.ErrorTexts(), (std::vector<std::string>{"parser stack overflow"}));
    // Nothing is left behind: the next file compiles.
    mscTestEngine::s_errors.clear();
    // x was declared by the failed text before its parser stack overflowed, and this one relies on
    // it: globals stay in the engine from one compilation to the next.
    EXPECT_TRUE(engine.CompileText("void g() { x = ((1)); }\n"));
}

TEST_F(mscParserTest, NodesDroppedByRecoveryAreFreed)
{
    // The search for a semicolon starts at f's closing brace and ends inside g, so the header of g
    // is discarded as well, along with the nodes already built for 1 + 2 * 3.
    EXPECT_FALSE(engine.CompileText("s32 x;\nvoid f()\n{\n  x = (1 + 2 * 3\n}\nvoid g() { x = 1 + ; }\n"));
    // The next compilation destroys the trees of the last: only h's function node is then alive,
    // so nothing dropped by the recovery above was kept.
    EXPECT_TRUE(engine.CompileText("void h() { }\n"));
    EXPECT_EQ(engine.compiler.GetLiveNodeCount(), 1);
}
