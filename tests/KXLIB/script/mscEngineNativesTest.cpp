/*
 * Exercises the engine's native functions from the script side: a test compiles a short script,
 * runs one of its functions through the decoder, then looks at what the script left in its globals
 * or on the standard output. Globals carry data both ways, since the called functions take no
 * parameters: inputs are written before the call and results read after it. Compilation has to
 * come first, because both the globals and the functions are looked up by name afterwards.
 */
#include "mscTestEngine.h"

#include "KXLIB/Core/kxRandom.h"
#include "KXLIB/script/mscEngineNatives.h"

#include <gtest/gtest.h>

namespace
{
class mscEngineNativesTest : public ::testing::Test
{
protected:
    // The name must belong to a compiled s32 global: Find gives -1 for an unknown name, and the
    // address is dereferenced without a check.
    int32_t& S32(const char* global)
    {
        return *static_cast<int32_t*>(engine.globals.GetValueAddress(engine.globals.Find(kxString(global))));
    }
    // The empty parameter list is part of the lookup, so a script function that takes parameters
    // isn't found here.
    void Run(const char* function) { engine.decoder.Call(engine.decoder.FindFunction(kxString(function), kxVString())); }

    mscTestEngine engine;
};
}

TEST_F(mscEngineNativesTest, PrintPntAndALaLigneWriteToTheStandardOutput)
{
    ASSERT_TRUE(engine.CompileText("void Main()\n{\n  PrintPnt();\n  PrintPnt();\n  ALaLigne();\n  PrintStr(\"100% %s%n%d\");\n}\n"));
    testing::internal::CaptureStdout();
    Run("Main");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "..\n100% %s%n%d");
}

TEST_F(mscEngineNativesTest, RandomDrawsFromTheEnginesFifteenBitGenerator)
{
    ASSERT_TRUE(engine.CompileText("s32 n;\ns32 r;\nvoid Draw()\n{\n  r = Random(n);\n}\n"));
    mscEngineNatives::SeedRandom(12345);
    kxRandom expected(12345);
    // Bounds below 1 must give 0, while 32768 and 1000000 lie beyond what fifteen bits can hold.
    // The local generator has to be asked once per Draw with the same bound, or the two sequences
    // drift apart.
    for (const int32_t n : {0, -5, 1, 100, 7, 32768, 1000000})
    {
        SCOPED_TRACE(n);
        S32("n") = n;
        // -1 is outside the accepted range, so a Draw that stored nothing would fail the check
        // against 0.
        S32("r") = -1;
        Run("Draw");
        EXPECT_EQ(S32("r"), expected.NextBelow(n));
        EXPECT_GE(S32("r"), 0);
        EXPECT_LT(S32("r"), n < 1 ? 1 : n);
    }
    // The same seed gives the same draws.
    mscEngineNatives::SeedRandom(12345);
    S32("n") = 1000;
    Run("Draw");
    EXPECT_EQ(S32("r"), kxRandom(12345).Next() % 1000);
}

TEST_F(mscEngineNativesTest, AddLatentStartsOnlyScriptFunctionsWithoutParameters)
{
    // Loop has no end, so its latents are still there to be counted after Start returns.
    ASSERT_TRUE(engine.CompileText("s32 k1;\ns32 k2;\ns32 native;\ns32 params;\ns32 unknown;\n"
                                   "void Loop()\n{\n  while (1) WaitTrame();\n}\n"
                                   "void Takes(s32 a)\n{\n}\n"
                                   "void Start()\n{\n  k1 = AddLatent(\"Loop\");\n  k2 = AddLatent(\"LOOP\");\n"
                                   "  native = AddLatent(\"GetAppliTime\");\n  params = AddLatent(\"Takes\");\n"
                                   "  unknown = AddLatent(\"Nowhere\");\n}\n"));
    Run("Start");
    EXPECT_GT(S32("k1"), 0);
    EXPECT_EQ(S32("k2"), S32("k1") + 1);
    // 0 means that nothing was started; real keys are positive.
    EXPECT_EQ(S32("native"), 0);
    EXPECT_EQ(S32("params"), 0);
    EXPECT_EQ(S32("unknown"), 0);
    EXPECT_EQ(engine.decoder.GetLatentCount(), 2);
}

TEST_F(mscEngineNativesTest, StopLatentAndIsLatentRunningAnswerForTheKey)
{
    ASSERT_TRUE(engine.CompileText("s32 key;\ns32 first;\ns32 second;\nkxBool before;\nkxBool after;\n"
                                   "void Loop()\n{\n  while (1) WaitTrame();\n}\n"
                                   "void Stop()\n{\n  before = IsLatentRunning(key);\n  first = StopLatent(key);\n"
                                   "  second = StopLatent(key);\n  after = IsLatentRunning(key);\n}\n"));
    S32("key") = engine.decoder.StartLatent(engine.decoder.FindFunction(kxString("Loop"), kxVString()));
    // A one-byte result would leave 0x0A0A0A01 on a little-endian machine instead of 1.
    S32("first") = S32("second") = 0x0A0A0A0A; // StopLatent writes a whole s32
    Run("Stop");
    EXPECT_EQ(S32("first"), 1);
    EXPECT_EQ(S32("second"), 0);
    EXPECT_EQ(*static_cast<uint8_t*>(engine.globals.GetValueAddress(engine.globals.Find(kxString("before")))), 1);
    EXPECT_EQ(*static_cast<uint8_t*>(engine.globals.GetValueAddress(engine.globals.Find(kxString("after")))), 0);
    // The latent is gone as soon as the script has stopped it, with no latent pass in between.
    EXPECT_EQ(engine.decoder.GetLatentCount(), 0);
}

TEST_F(mscEngineNativesTest, GetAppliTimeGivesTheTimeOfTheLatentPass)
{
    ASSERT_TRUE(engine.CompileText("s32 t;\nvoid Read()\n{\n  t = GetAppliTime();\n}\n"
                                   "void Watch()\n{\n  while (1)\n  {\n    t = GetAppliTime();\n    WaitTrame();\n  }\n}\n"));
    Run("Read");
    EXPECT_EQ(S32("t"), 0); // before the first pass
    engine.decoder.StartLatent(engine.decoder.FindFunction(kxString("Watch"), kxVString()));
    for (const int32_t time : {16, 33, 50})
    {
        // One pass takes Watch through a single read of the time, up to its next WaitTrame.
        engine.decoder.RunLatents(time);
        EXPECT_EQ(S32("t"), time);
    }
    Run("Read"); // outside a pass: the last pass's time
    EXPECT_EQ(S32("t"), 50);
}
