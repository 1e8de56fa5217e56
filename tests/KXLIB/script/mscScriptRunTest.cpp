// Whole mission-style scripts compiled and run, checked by what they print.
#include "mscTestEngine.h"

#include "KXLIB/script/mscWrapValue.h"

#include <gtest/gtest.h>

namespace
{
struct Program
{
    const char* name;
    std::vector<std::string> files; // compiled in this order
    const char* main;               // run to completion
    int32_t latentPasses;           // then this many latent passes
    const char* output;
};

const char* const MISSION = R"(// A mission-like script: globals, several functions, loops, strings and floats.
s32 g_count;
f32 g_water;
kxString g_name;

void AddWater(f32 amount)
{
  g_water += amount;
}

kxString Describe(s32 n)
{
  kxString s;
  s = g_name + " #";
  s = s + n;
  return s;
}

s32 Fib(s32 n)
{
  if (n < 2)
    return n;
  return Fib(n - 1) + Fib(n - 2);
}

void Main()
{
  s32 i;
  kxString f;
  g_name = "Pompier";
  for (i = 0; i < 3; i += 1)
  {
    PrintStr(Describe(i));
    ALaLigne();
  }
  while (g_water < 2.0)
    AddWater(0.75);
  if (g_water > 2.2)
    PrintStr("full");
  else
    PrintStr("low");
  ALaLigne();
  f = "fib ";
  f = f + Fib(15);
  PrintStr(f);
  ALaLigne();
  if (StrLength(g_name) == 7 && StrToS32(" 42x") == 42)
    PrintStr("checks");
}
)";

const char* const TEXT_AND_NUMBERS = R"(
void Main()
{
  kxString a;
  kxString b;
  s32 m;
  s32 i;
  f32 x;
  a = "Camion";
  b = "CAMION";
  if (a == b)
    PrintStr("same");
  ALaLigne();
  if (a != "x")
    PrintStr("differs");
  ALaLigne();
  m = -2147483647 - 1;
  m = m / -1;
  PrintStr("" + m);
  ALaLigne();
  m /= -1;
  PrintStr("" + m);
  ALaLigne();
  m = 7;
  m /= 0;
  PrintStr("" + m);
  ALaLigne();
  i = -2.7;
  x = 3;
  x = x / 2.0;
  if (x == 1.5 && i == -2)
    PrintStr("converted");
  ALaLigne();
  x = Sqrt(16.0) + SinDeg(90.0);
  if (x > 4.99 && x < 5.01)
    PrintStr("math");
}
)";

const char* const LATENT = R"(
s32 g_ticks;

void Blink()
{
  while (g_ticks < 3)
  {
    PrintPnt();
    g_ticks += 1;
    WaitTrame();
  }
  PrintStr("done");
}

void Main()
{
  AddLatent("Blink");
  PrintStr("started");
  ALaLigne();
}
)";

const char* const SHARED_A = R"(
extern s32 g_total;
extern void Add(s32 n);

void Main()
{
  kxString s;
  Add(2);
  Add(3);
  s = "total=";
  s = s + g_total;
  PrintStr(s);
}
)";

const char* const SHARED_B = R"(
s32 g_total;

void Add(s32 n)
{
  g_total += n;
}
)";

// x++ and x-- on s32 and f32 variables, as statements and as values (the old value).
const char* const STEPS = R"(
void Main()
{
  s32 i;
  s32 n;
  f32 x;
  n = 0;
  for (i = 0; i < 10; i++)
    n += i;
  PrintStr("" + n);
  ALaLigne();
  i--;
  n = i++;
  PrintStr("" + n + " " + i);
  ALaLigne();
  x = 0.5;
  x++;
  x++;
  x--;
  if (x == 1.5)
    PrintStr("float steps");
}
)";

// A function that writes through its parameter is given a copy of a literal argument, so the literal
// is the same on every pass.
const char* const LITERAL_ARGUMENTS = R"(
s32 Twice(s32 a)
{
  a *= 2;
  return a;
}

void Main()
{
  s32 i;
  for (i = 0; i < 3; i++)
  {
    PrintStr("" + Twice(5));
    ALaLigne();
  }
}
)";

void PrintTo(const Program& program, std::ostream* os)
{
    *os << program.name;
}

class mscScriptRunTest : public ::testing::TestWithParam<Program>
{
protected:
    mscTestEngine engine;
};
}

TEST_P(mscScriptRunTest, PrintsWhatItShould)
{
    const Program& program = GetParam();
    for (size_t i = 0; i < program.files.size(); ++i)
        ASSERT_TRUE(engine.CompileText(program.files[i], "file" + std::to_string(i) + ".scp"))
            << testing::PrintToString(engine.ErrorTexts());
    EXPECT_TRUE(mscTestEngine::s_errors.empty());
    testing::internal::CaptureStdout();
    engine.decoder.Call(engine.decoder.FindFunction(kxString(program.main), kxVString()));
    for (int32_t pass = 0; pass < program.latentPasses; ++pass)
        engine.decoder.RunLatents(pass * 16);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), program.output);
    EXPECT_TRUE(mscTestEngine::s_channel0.empty());
    EXPECT_EQ(engine.decoder.GetLatentCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Samples, mscScriptRunTest,
    ::testing::Values(Program{"Mission", {MISSION}, "Main", 0, "Pompier #0\nPompier #1\nPompier #2\nfull\nfib 610\nchecks"},
                      Program{"TextAndNumbers", {TEXT_AND_NUMBERS}, "Main", 0,
                              "same\ndiffers\n-2147483648\n-2147483648\n0\nconverted\nmath"},
                      Program{"Latent", {LATENT}, "Main", 5, "started\n...done"},
                      Program{"SharedBetweenFiles", {SHARED_A, SHARED_B}, "Main", 0, "total=5"},
                      Program{"Steps", {STEPS}, "Main", 0, "45\n9 10\nfloat steps"},
                      Program{"LiteralArguments", {LITERAL_ARGUMENTS}, "Main", 0, "10\n10\n10\n"}),
    [](const testing::TestParamInfo<Program>& info) { return std::string(info.param.name); });

namespace
{
// A native that writes through its argument: adds one to it and returns it.
void Bump(void** top)
{
    mscArg<int32_t>(top, -2) += 1;
    mscArg<int32_t>(top, -1) = mscArg<int32_t>(top, -2);
}
}

TEST(mscScriptLiteralTest, ANativeWritingThroughALiteralArgumentGivesTheSameResultOnEveryCall)
{
    mscTestEngine engine;
    engine.functions.SetNative(engine.functions.Declare("Bump", "s32", "s32", 0), Bump);
    ASSERT_TRUE(engine.CompileText("void Main()\n{\n  PrintStr(\"\" + Bump(7) + \" \");\n}\n"))
        << testing::PrintToString(engine.ErrorTexts());
    const int32_t main = engine.decoder.FindFunction(kxString("Main"), kxVString());
    testing::internal::CaptureStdout();
    engine.decoder.Call(main);
    engine.decoder.Call(main);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "8 8 ");
}

TEST(mscSampleMissionTest, CompilesWithoutAMessageAndPlaysItsMission)
{
    mscTestEngine engine;
    const std::string path = std::string(BRIGADE_SCRIPT_DATA_FOLDER) + "/sample_mission.scp";
    ASSERT_TRUE(engine.compiler.Compile(kxString(path.c_str())));
    EXPECT_TRUE(mscTestEngine::s_errors.empty());
    EXPECT_TRUE(mscTestEngine::s_warnings.empty());
    EXPECT_TRUE(mscTestEngine::s_channel0.empty());
    testing::internal::CaptureStdout();
    engine.decoder.Call(engine.decoder.FindFunction(kxString("Main"), kxVString()));
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Ferme en feu tour 1 feux 3\nFerme en feu tour 2 feux 2\nFerme en feu tour 3 feux 1\n"
              "Ferme en feu tour 4 feux 0\nmission accomplie");
}

namespace
{
// "s = s + x" appends to s in place; what every reader of the texts sees is what the two natives give.
const char* const APPENDS = R"(
kxString g_text;

void Main()
{
  kxString s;
  kxString t;
  kxString u;
  kxString none;
  kxString e;
  s32 i;
  s = "x";
  t = s;
  for (i = 0; i < 3; i += 1)
    s = s + "ab";
  PrintStr(s + " " + t + "|");
  u = s;
  s = s + s;
  PrintStr(s + " " + u + "|");
  none = none + "cd";
  PrintStr(none + "|");
  e = e + u;
  e = e + none;
  PrintStr(e + "|");
  if (u == none)
    PrintStr("wrong");
  g_text = "g";
  for (i = 0; i < 2; i += 1)
    g_text = g_text + g_text;
  PrintStr(g_text + "|");
  for (i = 0; i < 1000; i += 1)
    t = t + "0123456789";
  PrintStr("" + StrLength(t));
}
)";

// Two strings without buffer stay equal when one is appended another without buffer; a string
// appended a text takes a buffer; one given a buffer by the natives differs from a string without.
const char* const APPEND_BUFFERS = R"(
void Main()
{
  kxString a;
  kxString b;
  kxString c;
  s32 i;
  for (i = 0; i < 2; i += 1)
    a = a + b;
  if (a == b)
    PrintStr("a none ");
  c = "";
  a = a + c;
  if (a == b)
    PrintStr("wrong");
  else
    PrintStr("a empty");
}
)";
} // namespace

TEST(mscScriptAppendTest, AppendingInPlaceGivesWhatTheNativesGive)
{
    const struct
    {
        const char* name;
        const char* text;
        const char* output;
    } cases[] = {
        {"appends", APPENDS, "xababab x|xabababxababab xababab|cd|xabababcd|gggg|10001"},
        {"buffers", APPEND_BUFFERS, "a none a empty"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        mscTestEngine engine;
        ASSERT_TRUE(engine.CompileText(c.text)) << testing::PrintToString(engine.ErrorTexts());
        testing::internal::CaptureStdout();
        engine.decoder.Call(engine.decoder.FindFunction(kxString("Main"), kxVString()));
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.output);
        EXPECT_TRUE(mscTestEngine::s_channel0.empty());
    }
}

// The append in place counts as the two instructions it replaces: a loop appending a string and one
// appending a number (never joined) run the same count and stop at the same place on the same budget.
TEST(mscScriptAppendTest, AnAppendSpendsTheBudgetOfTwoInstructions)
{
    const char* const text = R"(
void Strings(kxString piece)
{
  kxString s;
  s32 i;
  for (i = 0; i < 50; i += 1)
    s = s + piece;
}

void Numbers(s32 piece)
{
  kxString s;
  s32 i;
  for (i = 0; i < 50; i += 1)
    s = s + piece;
}
)";
    mscTestEngine engine;
    ASSERT_TRUE(engine.CompileText(text)) << testing::PrintToString(engine.ErrorTexts());
    const int32_t strings = engine.Function("Strings", {mscTYPE_STRING});
    const int32_t numbers = engine.Function("Numbers", {mscTYPE_S32});
    ASSERT_GE(strings, 0);
    ASSERT_GE(numbers, 0);
    kxString piece("ab");
    int32_t number = 7;
    engine.decoder.Call(strings, nullptr, &piece);
    const uint64_t stringCount = engine.decoder.GetMainContext().GetExecutedCount();
    engine.decoder.Call(numbers, nullptr, &number);
    EXPECT_EQ(engine.decoder.GetMainContext().GetExecutedCount(), stringCount);
    EXPECT_TRUE(mscTestEngine::s_channel0.empty());

    // Budgets ending on each side of the joined pair within the loop stop both runs at the same
    // instruction offset from their function's entry.
    for (uint32_t budget = 40; budget < 48; ++budget)
    {
        SCOPED_TRACE(budget);
        engine.decoder.SetInstructionBudget(budget);
        engine.decoder.Call(strings, nullptr, &piece);
        const int32_t stringStop = engine.decoder.GetMainContext().GetCodeIndex() -
                                   static_cast<int32_t>(engine.functions.GetEntryPoint(strings));
        engine.decoder.Call(numbers, nullptr, &number);
        const int32_t numberStop = engine.decoder.GetMainContext().GetCodeIndex() -
                                   static_cast<int32_t>(engine.functions.GetEntryPoint(numbers));
        EXPECT_EQ(stringStop, numberStop);
        EXPECT_EQ(mscTestEngine::s_channel0.size(), 2u);
        mscTestEngine::s_channel0.clear();
    }
}

// A condition tests the whole value of its type: an s32 or f32 whose first byte is 0 is still true.
TEST(mscScriptConditionTest, AConditionTestsTheWholeValueOfItsType)
{
    mscTestEngine engine;
    ASSERT_TRUE(engine.CompileText("s32 Test(s32 i, f32 f, kxBool b)\n{\n  s32 r;\n  r = 0;\n"
                                   "  if (i)\n    r += 1;\n  if (f)\n    r += 10;\n  if (b)\n    r += 100;\n"
                                   "  while (i)\n    i = 0;\n  return r;\n}\n"));
    const int32_t test = engine.Function("Test", {mscTYPE_S32, mscTYPE_F32, mscTYPE_BOOL});
    const struct
    {
        int32_t i;
        float f;
        uint32_t b; // the kxBool's slot: only its first byte counts
        int32_t result;
    } cases[] = {{256, 1.0f, 0x100, 11}, {0, 0.0f, 1, 100}, {-1, -0.0f, 0xFFFFFF00u, 1}, {0x10000, 0.5f, 0x01, 111}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.result);
        int32_t i = c.i, result = -1;
        float f = c.f;
        uint32_t b = c.b;
        engine.decoder.Call(test, &result, &i, &f, &b);
        EXPECT_EQ(result, c.result);
    }
}

TEST(mscScriptConditionTest, AnUnknownTypeInAFunctionHeadFailsTheCompilation)
{
    for (const char* text : {"Vec f()\n{\n}\n", "void g(Vec v)\n{\n}\n"})
    {
        SCOPED_TRACE(text);
        mscTestEngine engine;
        EXPECT_FALSE(engine.CompileText(text));
        EXPECT_EQ(engine.ErrorTexts(), std::vector<std::string>{"type Vec inconnu"});
    }
}

// The interpreter runs operators, comparisons with their conditional jump, jumps, plain values and
// script calls from a decoded form made on first run; with a debugger watching it reads every word instead. Both must agree.
namespace
{
const char* const DECODED_LOOPS = R"(
s32 Loops(s32 n)
{
  s32 i;
  s32 x;
  f32 y;
  kxBool b;
  x = 0;
  y = 0.0;
  for (i = 0; i < n; i += 1)
  {
    x += 3;
    if (i >= 4 && i != 6)
      x = x - Twice(1) + 1;
    y += 0.5;
  }
  while (y > 1.0)
    y -= 1.5;
  b = x == 13;
  if (b)
    x = x * 2;
  return x;
}

s32 Twice(s32 v)
{
  return v + v;
}
)";

bool s_decodedGoOn(const kxString&, uint16_t)
{
  return true;
}

std::vector<uint16_t> s_decodedBreaks;
bool s_decodedRecordBreak(const kxString&, uint16_t line)
{
  s_decodedBreaks.push_back(line);
  return true;
}
} // namespace

// Every budget from 1 to past the whole run stops the run at the same code index, after the same
// count, with the same report, whether the decoded form runs it or a watching debugger reads the words.
TEST(mscDecodedCodeTest, EveryBudgetStopsAtTheSameInstructionAsWordByWord)
{
    mscTestEngine engine;
    ASSERT_TRUE(engine.CompileText(DECODED_LOOPS)) << testing::PrintToString(engine.ErrorTexts());
    const int32_t loops = engine.Function("Loops", {mscTYPE_S32});
    ASSERT_GE(loops, 0);
    int32_t n = 9;
    int32_t result = 0;
    engine.decoder.Call(loops, &result, &n);
    ASSERT_EQ(result, 23);
    const uint64_t whole = engine.decoder.GetMainContext().GetExecutedCount();
    for (uint32_t budget = 1; budget <= whole + 1; ++budget)
    {
        SCOPED_TRACE(budget);
        engine.decoder.SetInstructionBudget(budget);
        struct Stop
        {
            int32_t code;
            uint64_t executed;
            int32_t result;
            std::vector<std::string> reports;
        } stops[2];
        for (int32_t watched = 0; watched < 2; ++watched)
        {
            engine.breakPoints.SetHooks(watched ? s_decodedGoOn : nullptr, nullptr, nullptr);
            mscTestEngine::s_channel0.clear();
            result = -1;
            engine.decoder.Call(loops, &result, &n);
            stops[watched] = {engine.decoder.GetMainContext().GetCodeIndex(),
                              engine.decoder.GetMainContext().GetExecutedCount(), result, mscTestEngine::s_channel0};
        }
        EXPECT_EQ(stops[0].code, stops[1].code);
        EXPECT_EQ(stops[0].executed, stops[1].executed);
        EXPECT_EQ(stops[0].result, stops[1].result);
        EXPECT_EQ(stops[0].reports, stops[1].reports);
        EXPECT_EQ(stops[0].reports.size(), budget < whole ? 1u : 0u);
    }
    engine.breakPoints.SetHooks(nullptr, nullptr, nullptr);
}

// A breakpoint set after the loop ran decoded still breaks on its line, every time round; once the
// debugger leaves, the decoded form runs again with the same result.
TEST(mscDecodedCodeTest, ABreakpointSetAfterADecodedRunBreaksOnItsLine)
{
    mscTestEngine engine;
    ASSERT_TRUE(engine.CompileText(DECODED_LOOPS)) << testing::PrintToString(engine.ErrorTexts());
    const int32_t loops = engine.Function("Loops", {mscTYPE_S32});
    int32_t n = 9;
    int32_t result = 0;
    engine.decoder.Call(loops, &result, &n);
    ASSERT_EQ(result, 23);
    // Line 12 of the text: "x += 3;".
    mscBreakPointsCtrl& bp = engine.breakPoints;
    const int32_t entry = static_cast<int32_t>(engine.functions.GetEntryPoint(loops));
    bool found = false;
    for (int32_t i = entry; i < engine.byteCode.GetSize(); ++i)
        if (bp.GetLineRecord(i)->line == 12)
        {
            bp.GetLineRecord(i)->breakpoint = 1;
            found = true;
        }
    ASSERT_TRUE(found);
    s_decodedBreaks.clear();
    bp.SetHooks(s_decodedRecordBreak, nullptr, nullptr);
    result = 0;
    engine.decoder.Call(loops, &result, &n);
    EXPECT_EQ(result, 23);
    EXPECT_EQ(s_decodedBreaks, std::vector<uint16_t>(9, 12));
    bp.SetHooks(nullptr, nullptr, nullptr);
    result = 0;
    engine.decoder.Call(loops, &result, &n);
    EXPECT_EQ(result, 23);
    EXPECT_EQ(s_decodedBreaks.size(), 9u);
    EXPECT_TRUE(mscTestEngine::s_channel0.empty());
}

// Code words rewritten after a run (an operator's function, a jump's target) are run as written.
TEST(mscDecodedCodeTest, WordsRewrittenAfterARunAreRunAsWritten)
{
    mscTestEngine engine;
    ASSERT_TRUE(engine.CompileText("s32 F()\n{\n  s32 x;\n  x = 5;\n  x += 3;\n  return x;\n}\n"));
    const int32_t f = engine.Function("F");
    const uint32_t s32s[2] = {mscTYPE_S32, mscTYPE_S32};
    const int32_t addAssign = engine.functions.FindByTypes("OpAddAssign", s32s, 2);
    const int32_t subAssign = engine.functions.FindByTypes("OpSubAssign", s32s, 2);
    ASSERT_GE(addAssign, 0);
    ASSERT_GE(subAssign, 0);
    int32_t result = 0;
    engine.decoder.Call(f, &result);
    EXPECT_EQ(result, 8);
    int32_t at = -1;
    for (int32_t i = static_cast<int32_t>(engine.functions.GetEntryPoint(f)); i + 1 < engine.byteCode.GetSize(); ++i)
        if (engine.byteCode.GetWord(i) == BC_CALL_NATIVE && engine.byteCode.GetWord(i + 1) == addAssign)
            at = i + 1;
    ASSERT_GE(at, 0);
    engine.byteCode.SetWord(at, subAssign);
    engine.decoder.Call(f, &result);
    EXPECT_EQ(result, 2);
    // The operator made a jump past itself (BC_JUMP_REL over its remaining three words).
    engine.byteCode.SetWord(at - 1, BC_JUMP_REL);
    engine.byteCode.SetWord(at, 3);
    engine.decoder.Call(f, &result);
    EXPECT_EQ(result, 5);
    EXPECT_TRUE(mscTestEngine::s_channel0.empty());
}
