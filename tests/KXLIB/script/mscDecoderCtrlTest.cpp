/*
 * Runs compiled scripts through the decoder control and checks what they leave behind: results,
 * script globals, hook calls, reports on channel zero, and the frames of the main context. Each
 * test compiles its script first, then runs a function to completion with Call or CallNested, or
 * starts it with StartLatent and advances it one pass at a time with RunLatents. Natives
 * registered by the tests let a script reach back into the control in the middle of a run. Hooks
 * and natives are plain functions that write to file-level variables, which therefore have to be
 * cleared before each use.
 */
#include "mscTestEngine.h"

#include "KXLIB/Core/Base/kxMem.h"

#include <gtest/gtest.h>

namespace
{
// Functions whose start was refused, in order; -1 stands for a name that was not found.
std::vector<int32_t> s_refused;
// Functions that were started, each paired with 0 for a call and 1 for a latent script.
std::vector<std::pair<int32_t, int32_t>> s_started;

// Natives a test script uses to reach the decoder control from inside a run.
void CallByName(void** top) // void CallByName(kxString name)
{
    // The result comes last in a native's operands, so the single argument is one below the top.
    // An unknown name makes FindFunction return -1, which Call refuses.
    g_mscDecoderCtrl->Call(g_mscDecoderCtrl->FindFunction(*static_cast<kxString*>(top[-1]), kxVString()));
}
// Empties the byte code and globals while the script that called it is still on the stack.
void ResetEngine(void** /*top*/) { g_mscDecoderCtrl->Reset(); }

class mscDecoderCtrlTest : public ::testing::Test
{
protected:
    mscDecoderCtrlTest()
    {
        s_refused.clear();
        s_started.clear();
        // The natives must be declared before a test compiles a script that names them, or the
        // call would be an unknown function.
        engine.functions.SetNative(engine.functions.Declare("CallByName", "void", "kxString", 0), CallByName);
        engine.functions.SetNative(engine.functions.Declare("ResetEngine", "void", 0), ResetEngine);
    }
    // This body runs before the engine member is destroyed, so the hooks are already off while the
    // engine is taken down.
    ~mscDecoderCtrlTest() override { engine.breakPoints.SetHooks(nullptr, nullptr, nullptr); }

    // An empty type list matches functions without parameters only; others need their types
    // listed.
    int32_t Find(const char* name) { return engine.decoder.FindFunction(kxString(name), kxVString()); }
    // The reference points straight into the storage of the global, so tests can both read and set
    // it. Fetch it again after a reset or a new compile instead of keeping it.
    int32_t& S32(const char* global)
    {
        return *static_cast<int32_t*>(engine.globals.GetValueAddress(engine.globals.Find(kxString(global))));
    }
    void WatchCalls()
    {
        // The first hook, left null here, is the one for breakpoints; the second hears of starts
        // and the third of refusals.
        engine.breakPoints.SetHooks(nullptr, [](int32_t f, int32_t latent) { s_started.push_back({f, latent}); },
                                    [](int32_t f) { s_refused.push_back(f); });
    }

    mscTestEngine engine;
};
}

TEST_F(mscDecoderCtrlTest, CallRunsAFunctionWithItsArgumentsAndResult)
{
    ASSERT_TRUE(engine.CompileText("s32 Sum(s32 a, s32 b)\n{\n  return a + b * 2;\n}\n"));
    kxVString types;
    // The type "int" is accepted for an s32 parameter, and SUM finds Sum, so neither spelling has
    // to match the script's.
    types.push_back(kxString("int"));
    types.push_back(kxString("s32"));
    const int32_t sum = engine.decoder.FindFunction(kxString("SUM"), types);
    ASSERT_GE(sum, 0);
    // With no types given, the lookup asks for a Sum without parameters, which does not exist.
    EXPECT_EQ(engine.decoder.FindFunction(kxString("Sum"), kxVString()), -1);
    int32_t a = 3, b = 4, result = 0;
    // The address of the result comes first, then those of the arguments in declared order: 3 + 4
    // * 2 = 11. The nested call below swaps them: 4 + 3 * 2 = 10.
    EXPECT_FALSE(engine.decoder.Call(sum, &result, &a, &b));
    EXPECT_EQ(result, 11);
    engine.decoder.CallNested(sum, &result, &b, &a);
    EXPECT_EQ(result, 10);
}

TEST_F(mscDecoderCtrlTest, BlockedFunctionsAreRefusedAndOnlyTheHookHears)
{
    ASSERT_TRUE(engine.CompileText("s32 n;\nvoid Good()\n{\n  n += 1;\n}\n", "good.scp"));
    // Bad is valid in itself, but Broken fails the file, and that blocks both. Bad still has an
    // index, so it is refused by its state and not for being unknown.
    EXPECT_FALSE(engine.CompileText("void Bad()\n{\n  n += 1;\n}\nvoid Broken()\n{\n  y = 1;\n}\n", "bad.scp"));
    ASSERT_TRUE(engine.CompileText("extern void Later();\n", "later.scp"));
    WatchCalls();
    const int32_t good = Find("Good"), bad = Find("Bad"), later = Find("Later");
    ASSERT_GE(bad, 0);
    engine.decoder.Call(good);
    engine.decoder.CallNested(bad);
    engine.decoder.Call(later); // declared, never compiled
    engine.decoder.Call(-1);    // a name that was not found
    // Zero is the key of a script that did not start, which is why a successful start must give
    // something else.
    EXPECT_EQ(engine.decoder.StartLatent(bad), 0);
    EXPECT_EQ(engine.decoder.StartLatent(-1), 0);
    const int32_t key = engine.decoder.StartLatent(good);
    EXPECT_NE(key, 0);
    // The latent script has been accepted but no pass has run, so only the direct call has added
    // to n.
    EXPECT_EQ(S32("n"), 1);
    // One entry for each refusal, in the order of the calls above: the nested call, the two plain
    // calls, then the two latent starts.
    EXPECT_EQ(s_refused, (std::vector<int32_t>{bad, later, -1, bad, -1}));
    EXPECT_EQ(s_started, (std::vector<std::pair<int32_t, int32_t>>{{good, 0}, {good, 1}}));
    EXPECT_TRUE(mscTestEngine::s_channel0.empty());
}

TEST_F(mscDecoderCtrlTest, ACallFromInsideACallRunsOnATemporaryContext)
{
    // Outer reaches Inner through a native, so the second Call arrives while the main context is
    // in use. Run on the same stack from its start, Inner's local would overwrite kept, and seen
    // would not be 5.
    ASSERT_TRUE(engine.CompileText("s32 depth;\ns32 seen;\n"
                                   "void Inner()\n{\n  s32 mine;\n  mine = 9;\n  depth = depth + mine;\n}\n"
                                   "void Outer()\n{\n  s32 kept;\n  kept = 5;\n  CallByName(\"Inner\");\n"
                                   "  seen = kept;\n}\n"));
    engine.decoder.Call(Find("Outer"));
    EXPECT_EQ(S32("depth"), 9);
    EXPECT_EQ(S32("seen"), 5); // the outer call's frame survived the inner one
}

TEST_F(mscDecoderCtrlTest, LatentScriptsGetSuccessiveKeysAndLeaveWhenTheyFinish)
{
    ASSERT_TRUE(engine.CompileText("s32 ticks;\ns32 once;\n"
                                   "void Forever()\n{\n  while (1)\n  {\n    ticks += 1;\n    WaitTrame();\n  }\n}\n"
                                   "void Once()\n{\n  once += 1;\n}\n"));
    const int32_t forever = engine.decoder.StartLatent(Find("Forever"));
    const int32_t once = engine.decoder.StartLatent(Find("Once"));
    EXPECT_EQ(once, forever + 1);
    EXPECT_TRUE(engine.decoder.IsLatentRunning(forever));
    EXPECT_TRUE(engine.decoder.IsLatentRunning(once));
    EXPECT_EQ(S32("ticks"), 0); // nothing runs before the first pass

    // Forever counts once and stops at WaitTrame, while Once reaches its end and is removed in
    // this same pass.
    engine.decoder.RunLatents(10);
    EXPECT_TRUE(engine.decoder.IsLatentRunning(forever));
    EXPECT_FALSE(engine.decoder.IsLatentRunning(once));
    EXPECT_EQ(engine.decoder.GetLatentCount(), 1);
    // Four more passes on top of the first make ticks 5, one for each turn of the loop.
    for (int i = 0; i < 4; ++i)
        engine.decoder.RunLatents(20 + i);
    EXPECT_EQ(S32("ticks"), 5);
    EXPECT_EQ(S32("once"), 1);

    engine.decoder.StopLatent(forever);
    EXPECT_FALSE(engine.decoder.IsLatentRunning(forever));
    engine.decoder.RunLatents(30);
    EXPECT_EQ(S32("ticks"), 5);
}

TEST_F(mscDecoderCtrlTest, UnknownKeysChangeNothing)
{
    ASSERT_TRUE(engine.CompileText("void Wait()\n{\n  while (1) WaitTrame();\n}\n"));
    const int32_t key = engine.decoder.StartLatent(Find("Wait"));
    // Zero matters most here: a caller whose StartLatent was refused may pass that key on to
    // StopLatent without touching another script.
    for (const int32_t unknown : {0, -1, key + 1000})
    {
        SCOPED_TRACE(unknown);
        EXPECT_FALSE(engine.decoder.IsLatentRunning(unknown));
        engine.decoder.StopLatent(unknown);
        EXPECT_TRUE(engine.decoder.IsLatentRunning(key));
    }
}

TEST_F(mscDecoderCtrlTest, EveryLatentScriptOfAPassReadsTheSameTime)
{
    ASSERT_TRUE(engine.CompileText("s32 t1;\ns32 t2;\ns32 t3;\n"
                                   "void First()\n{\n  t1 = GetAppliTime();\n}\n"
                                   "void Second()\n{\n  t2 = GetAppliTime();\n  t3 = GetAppliTime();\n}\n"));
    EXPECT_EQ(engine.decoder.GetTime(), 0);
    // Both scripts end within one pass, so each round has to start them again. The second round
    // leaves the choice of time to the clock.
    for (const int32_t time : {1234, mscTIME_FROM_CLOCK})
    {
        SCOPED_TRACE(time);
        engine.decoder.StartLatent(Find("First"));
        engine.decoder.StartLatent(Find("Second"));
        engine.decoder.RunLatents(time);
        if (time != mscTIME_FROM_CLOCK)
        {
            EXPECT_EQ(S32("t1"), time);
        }
        // The value that asks for the clock must be replaced by the time read from it, or scripts
        // would see the request itself.
        EXPECT_NE(engine.decoder.GetTime(), mscTIME_FROM_CLOCK);
        EXPECT_EQ(S32("t1"), engine.decoder.GetTime());
        EXPECT_EQ(S32("t2"), engine.decoder.GetTime());
        // The two reads in one script have to agree as well, which separate reads of a running
        // clock would not guarantee.
        EXPECT_EQ(S32("t3"), engine.decoder.GetTime());
    }
}

TEST_F(mscDecoderCtrlTest, ALatentScriptStoppingItselfOrAnotherStopsAtOnceAndLeavesAtTheEndOfThePass)
{
    ASSERT_TRUE(engine.CompileText("s32 self;\ns32 other;\ns32 after;\ns32 otherRuns;\ns32 stopped;\n"
                                   "void Other()\n{\n  while (1)\n  {\n    otherRuns += 1;\n    WaitTrame();\n  }\n}\n"
                                   "void Self()\n{\n  kxString s;\n  s = \"a string that needs a buffer\";\n"
                                   "  stopped = StopLatent(other);\n  WaitTrame();\n"
                                   "  StopLatent(self);\n  after = 1;\n}\n"));
    // Taken after the compile, so the literal's own string is in the baseline and only the local s
    // can make a difference later.
    const int32_t strings = kxGetMem()->GetHeapBlocks(kxHEAP_STRINGS);
    // The scripts learn each other's keys through these globals, which must be set before the
    // first pass reads them.
    S32("other") = engine.decoder.StartLatent(Find("Other"));
    S32("self") = engine.decoder.StartLatent(Find("Self"));
    // Self is newer: it runs first and stops Other before Other's turn comes.
    engine.decoder.RunLatents(1);
    EXPECT_EQ(S32("stopped"), 1);
    EXPECT_EQ(S32("otherRuns"), 0);
    EXPECT_FALSE(engine.decoder.IsLatentRunning(S32("other")));
    EXPECT_EQ(engine.decoder.GetLatentCount(), 1);
    engine.decoder.RunLatents(2);
    // The script was stopped by its own call, so the assignment after it must not run.
    EXPECT_EQ(S32("after"), 0);
    EXPECT_FALSE(engine.decoder.IsLatentRunning(S32("self")));
    EXPECT_EQ(engine.decoder.GetLatentCount(), 0);
    // Self never reached a return, so stopping it has to destroy its string local for the count to
    // come back to the baseline.
    EXPECT_EQ(kxGetMem()->GetHeapBlocks(kxHEAP_STRINGS), strings);
}

TEST_F(mscDecoderCtrlTest, ResetDuringAPassOrACallStopsWhatRunsSafely)
{
    // The assignment after ResetEngine names a global that the reset removes. If the run went on,
    // it would write to storage that is gone.
    const char* text = "s32 after;\n"
                       "void Waiter()\n{\n  while (1) WaitTrame();\n}\n"
                       "void Resetter()\n{\n  kxString s;\n  s = \"owned text for the string heap\";\n"
                       "  ResetEngine();\n  after = 1;\n}\n";
    ASSERT_TRUE(engine.CompileText(text));
    const int32_t older = engine.decoder.StartLatent(Find("Waiter"));
    // Being the newer of the two, Resetter runs first, so the reset happens while Waiter still has
    // its turn to come in the same pass.
    engine.decoder.StartLatent(Find("Resetter"));
    const int32_t strings = kxGetMem()->GetHeapBlocks(kxHEAP_STRINGS);
    engine.decoder.RunLatents(1);
    EXPECT_EQ(engine.decoder.GetLatentCount(), 0);
    EXPECT_FALSE(engine.decoder.IsLatentRunning(older));
    EXPECT_EQ(engine.byteCode.GetSize(), 0);
    EXPECT_EQ(engine.globals.GetCount(), 0);
    // Fewer than before the pass, not equal: the local string made during the pass is gone, and so
    // is the hidden global that held the literal.
    EXPECT_LT(kxGetMem()->GetHeapBlocks(kxHEAP_STRINGS), strings);

    // The same from a call to completion.
    ASSERT_TRUE(engine.CompileText(text));
    // The reset emptied the store, hence the second compile, but ResetEngine did not have to be
    // declared again: natives survive a reset.
    engine.decoder.Call(Find("Resetter"));
    EXPECT_EQ(engine.byteCode.GetSize(), 0);
    EXPECT_TRUE(mscTestEngine::s_channel0.empty());
}

TEST_F(mscDecoderCtrlTest, AfterResetNothingOfTheOldScriptsRuns)
{
    ASSERT_TRUE(engine.CompileText("s32 n;\nvoid Wait()\n{\n  while (1) WaitTrame();\n}\nvoid Bump()\n{\n  n += 1;\n}\n"));
    const int32_t key = engine.decoder.StartLatent(Find("Wait"));
    // This index is kept across the reset on purpose. The entry stays and goes back to declared,
    // so an old index is refused instead of leading to removed code.
    const int32_t bump = Find("Bump");
    engine.decoder.Reset();
    EXPECT_FALSE(engine.decoder.IsLatentRunning(key));
    EXPECT_EQ(engine.decoder.GetLatentCount(), 0);
    EXPECT_EQ(engine.functions.GetEntry(bump).kind, mscFUNC_DECLARED);
    WatchCalls();
    engine.decoder.Call(bump);
    EXPECT_EQ(s_refused, (std::vector<int32_t>{bump}));
    // Recompiled, the same function runs again and keys go on counting.
    ASSERT_TRUE(engine.CompileText("s32 n;\nvoid Wait()\n{\n  while (1) WaitTrame();\n}\nvoid Bump()\n{\n  n += 1;\n}\n"));
    engine.decoder.Call(Find("Bump"));
    EXPECT_EQ(S32("n"), 1);
    // Keys are not reused after a reset, so one kept from before cannot come to mean a new script.
    EXPECT_GT(engine.decoder.StartLatent(Find("Wait")), key);
}

TEST_F(mscDecoderCtrlTest, ScriptsStartedDuringAPassFirstRunInTheNext)
{
    ASSERT_TRUE(engine.CompileText("s32 child;\ns32 runs;\n"
                                   "void Child()\n{\n  runs += 1;\n}\n"
                                   "void Parent()\n{\n  child = AddLatent(\"Child\");\n}\n"));
    engine.decoder.StartLatent(Find("Parent"));
    engine.decoder.RunLatents(1);
    EXPECT_TRUE(engine.decoder.IsLatentRunning(S32("child")));
    // AddLatent has already given Child a key, and it counts as running, but its first instruction
    // waits for the next pass.
    EXPECT_EQ(S32("runs"), 0);
    engine.decoder.RunLatents(2);
    EXPECT_EQ(S32("runs"), 1);
    EXPECT_EQ(engine.decoder.GetLatentCount(), 0);
}

TEST_F(mscDecoderCtrlTest, ACallThatNeverEndsIsAbandonedWhenItsBudgetIsSpent)
{
    ASSERT_TRUE(engine.CompileText("kxBool c;\ns32 spins;\ns32 done;\n"
                                   "void Spin()\n{\n  c = 1;\n  while (c)\n  {\n    spins += 1;\n    WaitTrame();\n  }\n}\n"
                                   "void Patient()\n{\n  s32 i;\n  for (i = 0; i < 200; i += 1)\n    WaitTrame();\n"
                                   "  done = 1;\n}\n"
                                   "void Busy()\n{\n  s32 i;\n  i = 0;\n  while (1) i += 1;\n}\n"));
    engine.decoder.SetInstructionBudget(5000);
    // Under Call, a WaitTrame does not hand control back, so Spin keeps looping until its 5000
    // instructions are spent.
    engine.decoder.Call(Find("Spin"));
    ASSERT_EQ(mscTestEngine::s_channel0.size(), 1u);
    // Calling rfind with position 0 and expecting 0 is a test for a prefix; the rest of the
    // message is left free.
    EXPECT_EQ(mscTestEngine::s_channel0[0].rfind("Script call of Spin abandoned after 5000 instructions", 0), 0u);
    EXPECT_GT(S32("spins"), 100);

    // A latent script gets the budget anew at each pass: yielding keeps it alive, spinning does not.
    mscTestEngine::s_channel0.clear();
    const int32_t spin = engine.decoder.StartLatent(Find("Spin"));
    // The smaller budget also applies to Spin, started before it was set. One turn of either loop
    // fits in 50 instructions, while the 200 turns of Patient together do not.
    engine.decoder.SetInstructionBudget(50);
    const int32_t patient = engine.decoder.StartLatent(Find("Patient"));
    // Passes 1 to 200 each end at one of the 200 waits, and pass 201 leaves the loop and sets
    // done.
    for (int pass = 0; pass < 201; ++pass)
        engine.decoder.RunLatents(pass);
    EXPECT_EQ(S32("done"), 1);
    EXPECT_FALSE(engine.decoder.IsLatentRunning(patient));
    EXPECT_TRUE(engine.decoder.IsLatentRunning(spin));
    EXPECT_TRUE(mscTestEngine::s_channel0.empty());

    engine.decoder.SetInstructionBudget(3);
    const int32_t busy = engine.decoder.StartLatent(Find("Busy"));
    engine.decoder.RunLatents(300);
    EXPECT_FALSE(engine.decoder.IsLatentRunning(busy));
    // Busy, and Spin, which needs more than 3 a turn.
    ASSERT_EQ(mscTestEngine::s_channel0.size(), 2u);
    // Busy is the newer script, so it runs first and its report precedes Spin's.
    EXPECT_EQ(mscTestEngine::s_channel0[0].rfind("Script call of Busy abandoned after 3 instructions", 0), 0u);
    EXPECT_FALSE(engine.decoder.IsLatentRunning(spin));
}

TEST_F(mscDecoderCtrlTest, DeepRecursionIsStoppedWithoutHarm)
{
    ASSERT_TRUE(engine.CompileText("s32 Deep(s32 n)\n{\n  return Deep(n + 1);\n}\n"
                                   "s32 Fact(s32 n)\n{\n  if (n < 2) return 1;\n  return n * Fact(n - 1);\n}\n"));
    int32_t start = 0, result = -1;
    // No call of Deep ever returns by itself, so the run ends only when the script stack is full,
    // with one report.
    engine.decoder.Call(engine.Function("Deep", {mscTYPE_S32}), &result, &start);
    ASSERT_EQ(mscTestEngine::s_channel0.size(), 1u);
    EXPECT_EQ(mscTestEngine::s_channel0[0].rfind("Script stack overflow", 0), 0u);
    int32_t n = 10;
    engine.decoder.Call(engine.Function("Fact", {mscTYPE_S32}), &result, &n);
    // The right factorial of 10 shows that the context used by the overflowed call starts the next
    // one from a proper state.
    EXPECT_EQ(result, 3628800);
}

TEST_F(mscDecoderCtrlTest, ALatentScriptWhoseCodeMovedIsStoppedWithAReport)
{
    ASSERT_TRUE(engine.CompileText("s32 n;\nvoid Wait()\n{\n  while (1)\n  {\n    n += 1;\n    WaitTrame();\n  }\n}\n"));
    // A suspended call keeps addresses into the code store on its stack. Once the store has moved,
    // they point at the old place, so resuming the script would read memory that no longer holds
    // its code.
    const int32_t key = engine.decoder.StartLatent(Find("Wait"));
    engine.decoder.RunLatents(1); // suspended, holding the addresses of its literals
    // More scripts compiled until the store has to move its code.
    const int32_t* before = engine.byteCode.GetWordAddress(0);
    // The 200 statements make each file large, so that few compiles are needed before the store
    // outgrows its place.
    std::string more = "void More()\n{\n";
    for (int i = 0; i < 200; ++i)
        more += "  n = n + 1;\n";
    more += "}\n";
    // Stops at the first move, or after 20 files; the assertion that follows rejects a run in
    // which nothing moved, since it would prove nothing.
    for (int i = 0; i < 20 && engine.byteCode.GetWordAddress(0) == before; ++i)
        ASSERT_TRUE(engine.CompileText(more, "more" + std::to_string(i) + ".scp"));
    ASSERT_NE(engine.byteCode.GetWordAddress(0), before);
    const int32_t fresh = engine.decoder.StartLatent(Find("Wait")); // not run yet: unaffected
    engine.decoder.RunLatents(2);
    EXPECT_FALSE(engine.decoder.IsLatentRunning(key));
    EXPECT_TRUE(engine.decoder.IsLatentRunning(fresh));
    // Exactly one report: the script that was suspended. The one started after the move has taken
    // no addresses yet.
    ASSERT_EQ(mscTestEngine::s_channel0.size(), 1u);
    EXPECT_EQ(mscTestEngine::s_channel0[0].rfind("Script code moved under a suspended call", 0), 0u);
}

namespace
{
struct DepthSeen
{
    int32_t frames = 0;
    std::vector<int32_t> callList;
};
DepthSeen s_depth;
// Called by the script at its deepest level. It copies the call list, as the original shrinks
// again while the calls return.
void ProbeDepth(void** /*top*/)
{
    const mscScriptDecoder& context = g_mscDecoderCtrl->GetMainContext();
    s_depth.frames = context.GetFrameCount();
    s_depth.callList.assign(context.GetCallList().begin(), context.GetCallList().end());
}
} // namespace

// Recursion far deeper than the frames a context starts with: the frames and the call list grow and
// shrink in step, through returns of frames with and without values to destroy, and the next call
// starts again from one frame.
TEST_F(mscDecoderCtrlTest, DeepRecursionKeepsFramesAndCallListInStep)
{
    // Down and DownText differ in one thing: each frame of DownText owns a string that must be
    // destroyed on return. Both add 1 at every level, so a result of 100 also shows that no return
    // was lost.
    engine.functions.SetNative(engine.functions.Declare("ProbeDepth", "void", 0), ProbeDepth);
    ASSERT_TRUE(engine.CompileText("s32 Down(s32 n)\n{\n  if (n < 1)\n  {\n    ProbeDepth();\n    return 0;\n  }\n"
                                   "  return Down(n - 1) + 1;\n}\n"
                                   "s32 DownText(s32 n)\n{\n  kxString s;\n  s = \"held\";\n  if (n < 1)\n  {\n"
                                   "    ProbeDepth();\n    return 0;\n  }\n  return DownText(n - 1) + 1;\n}\n"));
    // Down comes again after DownText to show that frames which held strings leave nothing behind
    // for plain ones.
    for (const char* name : {"Down", "DownText", "Down"})
    {
        SCOPED_TRACE(name);
        kxVString types;
        types.push_back(kxString("s32"));
        const int32_t function = engine.decoder.FindFunction(kxString(name), types);
        ASSERT_GE(function, 0);
        s_depth = DepthSeen{};
        int32_t n = 100, result = -1; // about 12 stack words a level: well inside the stack
        engine.decoder.Call(function, &result, &n);
        EXPECT_EQ(result, 100);
        // The argument counts down from 100 to 0, which is 101 calls of the same function.
        EXPECT_EQ(s_depth.frames, 101);
        EXPECT_EQ(s_depth.callList, std::vector<int32_t>(101, function));
        EXPECT_EQ(engine.decoder.GetMainContext().GetFrameCount(), 1);
        // Every string held by a frame has a record for its destruction, so a leftover here would
        // be a value destroyed late or not at all.
        EXPECT_EQ(engine.decoder.GetMainContext().GetValueRecordCount(), 0);
    }
    EXPECT_TRUE(mscTestEngine::s_channel0.empty());
}

namespace
{
// Lines and call lists are added together, so entry i of one belongs to entry i of the other.
// Assign a new BreakSeen before each run to empty them.
struct BreakSeen
{
    std::vector<uint16_t> lines;
    std::vector<std::vector<int32_t>> callLists;
    bool goOn = true;
};
BreakSeen s_breaks;
// The return value tells the decoder whether to go on. The call list is copied because it changes
// as soon as the run continues.
bool RecordBreak(const kxString&, uint16_t line)
{
    const mscFrameStack<int32_t>& calls = g_mscDecoderCtrl->GetMainContext().GetCallList();
    s_breaks.lines.push_back(line);
    s_breaks.callLists.emplace_back(calls.begin(), calls.end());
    return s_breaks.goOn;
}
} // namespace

// A breakpoint inside a called function, set after the calls ran in the decoded form, stops there
// with both calls listed, every time the function is called; a hook that says no stops the run inside
// the callee, and the next call without a debugger runs in full.
TEST_F(mscDecoderCtrlTest, ABreakpointInACalledFunctionStopsThere)
{
    ASSERT_TRUE(engine.CompileText("s32 Inner(s32 v)\n{\n  s32 w;\n  w = v + 1;\n  return w;\n}\n"
                                   "s32 Outer(s32 n)\n{\n  return Inner(n) + Inner(n + 10);\n}\n"));
    const int32_t inner = engine.Function("Inner", {mscTYPE_S32});
    const int32_t outer = engine.Function("Outer", {mscTYPE_S32});
    int32_t n = 1, result = -1;
    // This first run, with no breakpoint set, gives 2 + 12 = 14 and makes sure both functions have
    // already been executed before the code is marked.
    engine.decoder.Call(outer, &result, &n);
    ASSERT_EQ(result, 14);
    // The first instruction of line 5, "return w;".
    bool flagged = false;
    // Line records are indexed by code word, so the scan starts at Inner's entry point. Only the
    // first word of the line is flagged, which gives one stop per call and not one per word.
    for (int32_t i = static_cast<int32_t>(engine.functions.GetEntryPoint(inner)); i < engine.byteCode.GetSize(); ++i)
        if (engine.breakPoints.GetLineRecord(i)->line == 5)
        {
            engine.breakPoints.GetLineRecord(i)->breakpoint = 1;
            flagged = true;
            break;
        }
    ASSERT_TRUE(flagged);
    engine.breakPoints.SetHooks(RecordBreak, nullptr, nullptr);
    // The call list runs from the outermost function to the innermost.
    const std::vector<int32_t> both = {outer, inner};

    s_breaks = BreakSeen{};
    result = -1;
    engine.decoder.Call(outer, &result, &n);
    EXPECT_EQ(result, 14);
    EXPECT_EQ(s_breaks.lines, std::vector<uint16_t>(2, 5));
    EXPECT_EQ(s_breaks.callLists, std::vector<std::vector<int32_t>>(2, both));

    s_breaks = BreakSeen{};
    s_breaks.goOn = false;
    result = -1;
    engine.decoder.Call(outer, &result, &n);
    // The run ended inside Inner, so nothing was assigned and the value set beforehand is still
    // there.
    EXPECT_EQ(result, -1);
    EXPECT_EQ(s_breaks.lines, std::vector<uint16_t>(1, 5));
    // After a stop asked for by the hook, both frames stay in the context, with the call list to
    // match; the next call clears them.
    EXPECT_EQ(engine.decoder.GetMainContext().GetFrameCount(), 2);
    const mscFrameStack<int32_t>& stopped = engine.decoder.GetMainContext().GetCallList();
    EXPECT_EQ(std::vector<int32_t>(stopped.begin(), stopped.end()), both);

    // The breakpoint is still flagged in the line record; with the hook gone it no longer stops
    // the run.
    engine.breakPoints.SetHooks(nullptr, nullptr, nullptr);
    engine.decoder.Call(outer, &result, &n);
    EXPECT_EQ(result, 14);
    EXPECT_EQ(engine.decoder.GetMainContext().GetFrameCount(), 1);
    EXPECT_TRUE(engine.decoder.GetMainContext().GetCallList().empty());
    EXPECT_TRUE(mscTestEngine::s_channel0.empty());
}

// A latent script that yields inside a function it called resumes there at the next pass, returns to
// its caller and calls again, until its own function returns.
TEST_F(mscDecoderCtrlTest, ALatentScriptYieldingInsideACalledFunctionResumesThere)
{
    ASSERT_TRUE(engine.CompileText("s32 count;\n"
                                   "s32 Step(s32 k)\n{\n  count += k;\n  WaitTrame();\n  count += k;\n  return k + 1;\n}\n"
                                   "void Walk()\n{\n  s32 r;\n  r = Step(1);\n  r = Step(r);\n  count += r * 100;\n}\n"));
    const int32_t key = engine.decoder.StartLatent(Find("Walk"));
    ASSERT_NE(key, 0);
    // Pass 0 adds 1. Pass 1 adds 1 again, returns 2 and enters Step(2), which adds 2, making 4.
    // Pass 2 adds 2, returns 3 and adds 3 * 100, making 306.
    const int32_t expected[] = {1, 4, 306};
    for (int32_t pass = 0; pass < 3; ++pass)
    {
        SCOPED_TRACE(pass);
        engine.decoder.RunLatents(pass);
        EXPECT_EQ(S32("count"), expected[pass]);
        // Walk ends during the third pass, so the key is valid after passes 0 and 1 only.
        EXPECT_EQ(engine.decoder.IsLatentRunning(key), pass < 2);
    }
    EXPECT_TRUE(mscTestEngine::s_channel0.empty());
}

namespace
{
std::vector<uint16_t> s_nativeLines;
// Where the running script called it: the line of the call's last word.
void WhereFrom(void** /*top*/)
{
    // The running context is asked for, not the main one, so the lookup also fits a native called
    // from a latent script or a nested call. With no context or no record, the line is noted as 0.
    const mscScriptDecoder* context = g_mscDecoderCtrl->GetRunningContext();
    // The code index is already past the call when the native runs, so one less is the last word
    // of that call. Using the index itself could give the line of the next statement.
    const mscCodeLine* record = context ? g_mscByteCodeCtrl->GetLineRecord(context->GetCodeIndex() - 1) : nullptr;
    s_nativeLines.push_back(record ? record->line : 0);
}
} // namespace

// A native called inside called functions, at every depth of a recursion, is told the line of the
// calling statement; recursion past what the stack holds is reported and the context serves the next
// call.
TEST_F(mscDecoderCtrlTest, NativesInCalledFunctionsAreToldTheirLineAndDeepCallsAreReported)
{
    engine.functions.SetNative(engine.functions.Declare("WhereFrom", "void", 0), WhereFrom);
    ASSERT_TRUE(engine.CompileText("s32 Down(s32 n)\n{\n  if (n < 1)\n  {\n    WhereFrom();\n    return 0;\n  }\n"
                                   "  WhereFrom();\n  return Down(n - 1) + 1;\n}\n"
                                   "void Endless(s32 n)\n{\n  Endless(n + 1);\n}\n"));
    s_nativeLines.clear();
    int32_t n = 3, result = -1;
    engine.decoder.Call(engine.Function("Down", {mscTYPE_S32}), &result, &n);
    EXPECT_EQ(result, 3);
    EXPECT_EQ(s_nativeLines, (std::vector<uint16_t>{8, 8, 8, 5}));
    EXPECT_TRUE(mscTestEngine::s_channel0.empty());

    // Endless returns nothing, hence the null result address. It passes n + 1 in a temporary, so
    // the variable n still holds 3 for the last call.
    engine.decoder.Call(engine.Function("Endless", {mscTYPE_S32}), nullptr, &n);
    ASSERT_EQ(mscTestEngine::s_channel0.size(), 1u);
    EXPECT_EQ(mscTestEngine::s_channel0[0].rfind("Script stack overflow", 0), 0u);
    // The overflow must be noticed before the stack index passes the number of slots, not after.
    EXPECT_LE(engine.decoder.GetMainContext().GetStackIndex(), mscSTACK_SLOTS);
    s_nativeLines.clear();
    engine.decoder.Call(engine.Function("Down", {mscTYPE_S32}), &result, &n);
    EXPECT_EQ(result, 3);
    EXPECT_EQ(s_nativeLines.size(), 4u);
    EXPECT_EQ(engine.decoder.GetMainContext().GetFrameCount(), 1);
}
