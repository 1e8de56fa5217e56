/*
 * Runs mscScriptDecoder on byte code written word by word and checks its stack layout, jumps,
 * calls, memory use and reports. Begin declares a function and emits its header, Emit appends the
 * body, and CallAndRun executes it, with native probes recording what they see in file-level
 * variables. Operands are references: a slot counted from the frame's base, or BC_GLOBAL followed
 * by a global's index. In the bottom frame slot 0 is stack word 7; slot -1 is the result's place
 * and the parameters start at -2. The later tests hold the decoder's faster paths to the results
 * of the plain ones.
 */
#include "mscTestEngine.h"

#include "KXLIB/Core/Base/kxMem.h"
#include "KXLIB/script/mscScriptDecoder.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <limits>

namespace
{
// What the probe natives saw.
int32_t s_marks = 0;
// One entry for each StackProbe call, in call order, so a test can compare the stack before and
// after an instruction.
std::vector<int32_t> s_stackIndices;
std::vector<void*> s_seen;
int32_t s_countdown = 0;
// Set by the fixture to the stack of its own decoder. A probe run on another context would measure
// against the wrong stack.
const void* s_stackBase = nullptr;
std::vector<void*> s_frameWords;

// Shows whether execution got to a given point: tests place a call to it after the instruction
// they check.
void Mark(void** /*top*/) { ++s_marks; }
// Records the stack index at the call (top is the first free word).
// Copies the bottom frame's words (from slot 0, stack word 7, up to top).
void FrameCopy(void** top) { s_frameWords.assign(static_cast<void* const*>(s_stackBase) + 7, static_cast<void* const*>(top)); }
// The subtraction counts words, and is valid because top points into the same array as
// s_stackBase.
void StackProbe(void** top) { s_stackIndices.push_back(static_cast<int32_t>(top - static_cast<void* const*>(s_stackBase))); }
// A void native of three s32 parameters: records the three words below top, top[-1] first.
void Probe3(void** top) { s_seen = {top[-1], top[-2], top[-3]}; }
// kxBool result: true (as 255, then 1) while the countdown lasts.
void CountDown(void** top)
{
    // Started at 6, the calls give 255, 1, 255, 1, 255 and then 0: five true results. Just one
    // byte is written through the result address, so the upper bytes of a wider destination stay
    // as they were.
    --s_countdown;
    *static_cast<uint8_t*>(top[-1]) = s_countdown > 0 ? (s_countdown % 2 ? 255 : 1) : 0;
}

// Functions written word by word into the engine's byte-code store and run on a context of their own.
class mscScriptDecoderTest : public ::testing::Test
{
protected:
    mscScriptDecoderTest()
    {
        // These variables outlive a test, so they are reset here. s_countdown and s_frameWords are
        // set or cleared by the tests that use them.
        s_marks = 0;
        s_stackIndices.clear();
        s_seen.clear();
        // Init comes first, before the stack address is taken and before any function is run on
        // this context.
        decoder.Init(&engine.decoder);
        s_stackBase = decoder.GetStack();
        mark = NativeOf("Mark", "void", {}, Mark);
        stackProbe = NativeOf("StackProbe", "void", {}, StackProbe);
        probe3 = NativeOf("Probe3", "void", {"s32", "s32", "s32"}, Probe3);
        countDown = NativeOf("CountDown", "kxBool", {}, CountDown);
    }

    // Declares a function and binds a C++ handler to it. The returned index is the word that
    // follows BC_CALL_NATIVE in a body.
    int32_t NativeOf(const char* name, const char* result, std::initializer_list<const char*> params,
                     mscNativeHandler handler)
    {
        kxVString types;
        for (const char* p : params)
            types.push_back(kxString(p));
        const int32_t index = engine.functions.Declare(kxString(name), kxString(result), types, 0);
        engine.functions.SetNative(index, handler);
        return index;
    }
    // Declares a script function and emits its header; returns its entry point through entry.
    int32_t Begin(const char* name, const char* result, std::initializer_list<const char*> params, int32_t& entry)
    {
        kxVString types;
        for (const char* p : params)
            types.push_back(kxString(p));
        const int32_t index = engine.functions.Declare(kxString(name), kxString(result), types, 0);
        // The value returned is the index of the first word after the name, which the tests rely
        // on when they compute jump targets such as entry + 3. The body must therefore be emitted
        // right after Begin, with no other code in between.
        entry = engine.byteCode.EmitString(kxString(name));
        engine.functions.SetScript(index, static_cast<uint32_t>(entry));
        return index;
    }
    void Emit(std::initializer_list<int32_t> words)
    {
        for (int32_t w : words)
            engine.byteCode.Emit(w, nullptr);
    }
    int32_t Global(const char* name, const char* type)
    {
        engine.globals.Declare(kxString(name), kxString(type), false);
        return engine.globals.Find(kxString(name));
    }
    // T must fit the global's storage, for the address is cast without a check: int32_t for an
    // s32, uint8_t for a kxBool. The address must not be null, as it is for a global declared
    // extern.
    template <class T>
    T& ValueOf(int32_t global)
    {
        return *static_cast<T*>(engine.globals.GetValueAddress(global));
    }

    mscTestEngine engine;
    mscScriptDecoder decoder;
    int32_t mark, stackProbe, probe3, countDown;
};
}

TEST_F(mscScriptDecoderTest, ABodyOfOnlyReturnFinishesAfterOneInstructionAtStackIndexSeven)
{
    int32_t entry = 0;
    const int32_t f = Begin("f", "void", {}, entry);
    Emit({BC_RETURN});
    // False means the run finished; a run suspended at a yield gives true.
    EXPECT_FALSE(decoder.CallAndRun(f));
    EXPECT_EQ(decoder.GetExecutedCount(), 1u);
    EXPECT_EQ(decoder.GetStackIndex(), 7);
    EXPECT_EQ(decoder.GetValueRecordCount(), 0);
    EXPECT_TRUE(decoder.GetCallList().empty());
    EXPECT_TRUE(mscTestEngine::s_channel0.empty());
}

TEST_F(mscScriptDecoderTest, WordsThatAreNoInstructionAreReportedAndStopTheRun)
{
    // BC_GLOBAL and BC_END_ARGS have a meaning inside an instruction's operands, but where an
    // instruction should start they are as unknown as 0 or -1.
    const int32_t words[] = {BC_STRING_BEGIN, BC_GLOBAL, BC_END_ARGS, 2048, mscBC_LAST_OPCODE + 1, 0, -1};
    for (int32_t word : words)
    {
        SCOPED_TRACE(word);
        mscTestEngine::s_channel0.clear();
        s_marks = 0;
        int32_t entry = 0;
        const int32_t f = Begin("f", "void", {}, entry);
        // Reached by a jump; the mark after it never runs.
        Emit({BC_JUMP, entry + 3, BC_RETURN, word, BC_CALL_NATIVE, mark, BC_END_ARGS, BC_RETURN});
        decoder.CallAndRun(f);
        EXPECT_EQ(s_marks, 0);
        // The word lies at entry + 3 and the reported code index is one further, since the word
        // has been read by then. The stack index 7 is that of a bottom frame without values.
        EXPECT_EQ(mscTestEngine::s_channel0,
                  (std::vector<std::string>{"ByteCode inconnu = " + std::to_string(word) +
                                            ", PileIdx = 7, CodeIdx = " + std::to_string(entry + 4)}));
    }
}

TEST_F(mscScriptDecoderTest, ConditionsTestOnlyTheFirstByte)
{
    const struct
    {
        int32_t stored;
        // True when the condition holds, so the jump is not made and the mark runs.
        bool taken;
    } cases[] = {{1, true}, {255, true}, {0, false}, {256, false}, {0x01000000, false}};
    // An s32 is used as the condition so that its upper bytes can be set. On a little-endian
    // machine 256 is stored as the bytes 0, 1, 0, 0, and the first one makes it false.
    const int32_t flag = Global("flag", "s32");
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.stored);
        for (const int32_t jump : {BC_JUMP_IF_FALSE, BC_JUMP_REL_IF_FALSE})
        {
            ValueOf<int32_t>(flag) = c.stored;
            s_marks = 0;
            int32_t entry = 0;
            const int32_t f = Begin("f", "void", {}, entry);
            // The target (absolute, or relative to the word after the offset) is the return.
            const int32_t target = jump == BC_JUMP_IF_FALSE ? entry + 7 : 3;
            // Counted from entry, the target is word 3, the call of the mark words 4 to 6 and the
            // return word 7. The relative form counts from word 4, so its offset 3 reaches the
            // same return.
            Emit({jump, BC_GLOBAL, flag, target, BC_CALL_NATIVE, mark, BC_END_ARGS, BC_RETURN});
            decoder.CallAndRun(f);
            EXPECT_EQ(s_marks, c.taken ? 1 : 0);
        }
    }
    EXPECT_TRUE(mscTestEngine::s_channel0.empty());
}

TEST_F(mscScriptDecoderTest, ALoopJumpsBackToItsConditionUntilItIsFalse)
{
    const int32_t flag = Global("flag", "kxBool");
    int32_t entry = 0;
    const int32_t f = Begin("f", "void", {}, entry);
    // The condition call takes words 0 to 4, the conditional jump 5 to 8, the body 9 to 11 and the
    // jump back 12 and 13, which leaves the return at entry + 14.
    Emit({BC_CALL_NATIVE, countDown, BC_GLOBAL, flag, BC_END_ARGS, // entry: condition
          BC_JUMP_IF_FALSE, BC_GLOBAL, flag, entry + 14,
          BC_CALL_NATIVE, mark, BC_END_ARGS,                        // body
          BC_JUMP, entry,
          BC_RETURN});
    // The condition runs six times, true for the first five, so the body runs five times and the
    // countdown stops at 0.
    s_countdown = 6;
    decoder.CallAndRun(f);
    EXPECT_EQ(s_marks, 5);
    EXPECT_EQ(s_countdown, 0);
}

TEST_F(mscScriptDecoderTest, InstructionsOnlyTheInterpreterExecutes)
{
    int32_t entry = 0;
    const int32_t flag = Global("never", "kxBool");
    // False, so the conditional relative jump is made and skips the BC_STRING_BEGIN after it,
    // which would otherwise be reported as unknown.
    ValueOf<uint8_t>(flag) = 0;
    const int32_t f = Begin("f", "void", {"s32"}, entry);
    Emit({BC_STRING_END,                             // no operation
          BC_JUMP_REL, 1, BC_STRING_BEGIN,           // jumps over one word
          BC_JUMP_REL_IF_FALSE, BC_GLOBAL, flag, 1, BC_STRING_BEGIN,
          BC_PUSH_CONST, 9, BC_POP,                  // up and down again
          BC_CALL_NATIVE, stackProbe, BC_END_ARGS,
          BC_FREE_SLOT, -2,                          // the block passed as the parameter
          BC_FREE_SLOT, -2,                          // now null: nothing to free
          BC_YIELD2,                                 // resumes at once in a call to completion
          BC_CALL_NATIVE, mark, BC_END_ARGS,
          BC_END,                                    // ends the run as finished
          BC_CALL_NATIVE, mark, BC_END_ARGS, BC_RETURN});
    // Each run is handed one block as its parameter and frees it itself, so the test must not free
    // them. The declared type s32 does not matter, as the slot just holds an address.
    void* blocks[2] = {kxALLOC(4, 1, kxHEAP_SCRIPT, kxMEM_OBJECT), kxALLOC(4, 1, kxHEAP_SCRIPT, kxMEM_OBJECT)};
    decoder.CallAndRun(f, nullptr, blocks[0]); // the context's own lists are made by its first call
    const uint32_t live = kxGetMem()->GetLiveBlockCount();
    decoder.CallAndRun(f, nullptr, blocks[1]);
    // The count was taken while the second block was still allocated, so exactly one block fewer
    // shows that it was freed and that the context kept nothing new.
    EXPECT_EQ(kxGetMem()->GetLiveBlockCount(), live - 1);
    // One entry per run: after the push and the pop the stack is back at the bottom frame's first
    // word.
    EXPECT_EQ(s_stackIndices, (std::vector<int32_t>{7, 7}));
    // One mark per run, from the call after BC_YIELD2; the one after BC_END is not reached.
    EXPECT_EQ(s_marks, 2);
    EXPECT_TRUE(mscTestEngine::s_channel0.empty());
    EXPECT_EQ(decoder.GetFrameCount(), 1); // BC_END left the bottom frame as it was
}

TEST_F(mscScriptDecoderTest, AYieldInACallToCompletionOnlyContinues)
{
    int32_t entry = 0;
    const int32_t f = Begin("f", "void", {}, entry);
    Emit({BC_CALL_NATIVE, mark, BC_END_ARGS, BC_YIELD, BC_CALL_NATIVE, mark, BC_END_ARGS, BC_RETURN});
    decoder.CallAndRun(f);
    EXPECT_EQ(s_marks, 2);

    // Prepared (as a latent context is), the same code stops at the yield and resumes after it.
    s_marks = 0;
    // Prepare sets the call up without executing it. The first Run stops at the yield with one
    // mark made, and the second continues behind it and finishes.
    decoder.Prepare(f);
    decoder.RefillBudget();
    EXPECT_TRUE(decoder.Run());
    EXPECT_EQ(s_marks, 1);
    EXPECT_FALSE(decoder.Run());
    EXPECT_EQ(s_marks, 2);
}

TEST_F(mscScriptDecoderTest, AScriptCallPassesAddressesAndRestoresTheCallersStack)
{
    const int32_t add = engine.Function("OpAdd", {mscTYPE_S32, mscTYPE_S32});
    const int32_t assign = engine.Function("OpAssign", {mscTYPE_S32, mscTYPE_S32});
    int32_t entry = 0;
    // s32 g(s32 a, s32 b): the probe sees its slots -1, -2, -3; then result = a + b.
    const int32_t g = Begin("g", "s32", {"s32", "s32"}, entry);
    // A native's references are pushed in the order written and it reads them from the top down:
    // top[-1] is the last one. The addition is therefore written right operand, left operand,
    // result, here b, a and slot -1.
    Emit({BC_CALL_NATIVE, probe3, -1, -2, -3, BC_END_ARGS,
          BC_CALL_NATIVE, add, -3, -2, -1, BC_END_ARGS, BC_RETURN});
    // s32 f(): literals 5 (slot 0) and 7 (slot 1), a temporary s32 (slot 3); result = g(5, 7).
    const int32_t f = Begin("f", "s32", {}, entry);
    // A literal takes one stack word and a temporary s32 two, the value and then its address.
    // References name the word holding the address, so after slots 0 and 1 the temporary is slot
    // 3, not 2. The call lists 1, 0, 3: the last parameter first and the result last. The final
    // assignment copies the temporary into f's own result.
    Emit({BC_PUSH_CONST, 5, BC_PUSH_CONST, 7, BC_NEW_TEMP, mscTYPE_S32,
          BC_CALL_NATIVE, stackProbe, BC_END_ARGS,
          BC_CALL, g, 1, 0, 3, BC_END_ARGS,
          BC_CALL_NATIVE, stackProbe, BC_END_ARGS,
          BC_CALL_NATIVE, assign, 3, -1, BC_END_ARGS, BC_RETURN});
    int32_t result = 0;
    decoder.CallAndRun(f, &result);
    EXPECT_EQ(result, 12);
    // Before the three pushes and after the return: the same stack index.
    EXPECT_EQ(s_stackIndices, (std::vector<int32_t>{11, 11}));
    // Pushed in the order slot -1, -2, -3: the last pushed is on top.
    void* const* stack = decoder.GetStack();
    ASSERT_EQ(s_seen.size(), 3u);
    // The stack's words can still be read after the run. What g saw are the caller's own
    // addresses, passed on without copying the values.
    EXPECT_EQ(s_seen[0], stack[8]);  // slot -3: b, the literal 7
    EXPECT_EQ(s_seen[1], stack[7]);  // slot -2: a, the literal 5
    EXPECT_EQ(s_seen[2], stack[10]); // slot -1: the caller's temporary
    EXPECT_EQ(*static_cast<int32_t*>(s_seen[0]), 7);
    EXPECT_EQ(*static_cast<int32_t*>(s_seen[1]), 5);
}

TEST_F(mscScriptDecoderTest, ANativeWithoutHandlerIsSkippedUpToItsEndArgs)
{
    // Declared but given no handler. It is skipped silently, while the index beyond the table also
    // leaves one entry in s_errors.
    const int32_t declared = engine.functions.Declare("NotBound", "s32", "s32", 0);
    const int32_t beyond = engine.functions.GetCount() + 100;
    for (const int32_t native : {declared, beyond})
    {
        SCOPED_TRACE(native);
        s_marks = 0;
        int32_t entry = 0;
        const int32_t f = Begin("f", "void", {}, entry);
        // The global index 2061 has the value of BC_END_ARGS: the skip reads references, not words.
        Emit({BC_CALL_NATIVE, native, BC_GLOBAL, BC_END_ARGS, 0, BC_END_ARGS,
              BC_CALL_NATIVE, mark, BC_END_ARGS, BC_RETURN});
        // A skip that stopped at the first word equal to BC_END_ARGS would continue at the 0
        // behind it, which is no instruction and would leave a report.
        decoder.CallAndRun(f);
        EXPECT_EQ(s_marks, 1);
        EXPECT_TRUE(mscTestEngine::s_channel0.empty());
    }
    // The index outside the table is a compilation fault, reported by the function table.
    ASSERT_EQ(mscTestEngine::s_errors.size(), 1u);
    EXPECT_EQ(mscTestEngine::s_errors[0].line, 1);
}

TEST_F(mscScriptDecoderTest, RunsThatWouldLeaveTheStackOrTheCodeAreStopped)
{
    // Stand-ins in the bodies: the entry point, the function itself, the probe native Mark.
    // ADD: the s32 addition, which runs in place from the decoded form.
    constexpr int32_t E = -100001, SELF = -100002, MARK = -100003, ADD = -100004;
    const int32_t add = engine.Function("OpAdd", {mscTYPE_S32, mscTYPE_S32});
    ASSERT_GE(add, 0);
    // Slot -7 is stack word 0, so -8 is the first one below the stack. The upper bound is the
    // current top, not the size of the array: slot 300 is refused because no value was made there.
    // With one literal pushed the top is word 8, and slot 5 would be word 12. A bottom frame
    // starts at index 7, so seven pops empty the stack and the eighth is reported. The last row
    // reads the result slot of a void function, which has no address.
    const struct
    {
        const char* name;
        std::vector<int32_t> body; // after the header
        // Compared as a prefix, so whatever the decoder adds after the number does not matter.
        std::string report;        // start of the report
    } cases[] = {
        {"a call that pushes nothing, without end", {BC_CALL, SELF, BC_END_ARGS, BC_RETURN},
         "Script call depth overflow = 2048"},
        {"values without end", {BC_NEW_TEMP, mscTYPE_STRING, BC_JUMP, E}, "Script stack overflow = 4"},
        {"literals without end", {BC_PUSH_CONST, 1, BC_JUMP, E}, "Script stack overflow = 1"},
        {"a slot below the stack", {BC_CALL_NATIVE, MARK, -8, BC_END_ARGS, BC_RETURN},
         "Script slot outside the stack = -8"},
        {"a condition slot below the stack", {BC_JUMP_IF_FALSE, -8, 0, BC_RETURN}, "Script slot outside the stack = -8"},
        {"an operator's slot just below the stack", {BC_PUSH_CONST, 1, BC_CALL_NATIVE, ADD, 0, -8, 0, BC_END_ARGS, BC_RETURN},
         "Script slot outside the stack = -8"},
        {"an operator's slot far below the stack",
         {BC_PUSH_CONST, 1, BC_CALL_NATIVE, ADD, 0, 0, -1000, BC_END_ARGS, BC_RETURN},
         "Script slot outside the stack = -1000"},
        {"an operator's slot above the stack", {BC_PUSH_CONST, 1, BC_CALL_NATIVE, ADD, 0, 5, 0, BC_END_ARGS, BC_RETURN},
         "Script slot outside the stack = 5"},
        {"a call's reference below the stack", {BC_CALL, SELF, -60, BC_END_ARGS, BC_RETURN},
         "Script slot outside the stack = -60"},
        {"a slot above it", {BC_JUMP_IF_FALSE, 2047, 0, BC_RETURN}, "Script slot outside the stack = 2047"},
        {"a slot above the values made (old stack words)", {BC_JUMP_IF_FALSE, 300, 0, BC_RETURN},
         "Script slot outside the stack = 300"},
        {"a jump out of the code", {BC_JUMP, 1000000}, "Script code index outside the code = 1000000"},
        {"a popped empty stack", {BC_POP, BC_POP, BC_POP, BC_POP, BC_POP, BC_POP, BC_POP, BC_POP, BC_RETURN},
         "Script stack underflow = 0"},
        {"an unknown type", {BC_NEW_LOCAL, 99, BC_RETURN}, "Script type index unknown = 99"},
        {"an unknown function", {BC_CALL, 100000, BC_END_ARGS, BC_RETURN}, "Script function index unknown = 100000"},
        {"a slot without value (the result of a call without one)", {BC_JUMP_IF_FALSE, -1, 0, BC_RETURN},
         "Script slot without value = -1"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        mscTestEngine::s_channel0.clear();
        int32_t entry = 0;
        const int32_t f = Begin("f", "void", {}, entry);
        // The entry point and the function's own index exist only after Begin, so the negative
        // placeholders in the table are replaced as the words are emitted. Other words pass
        // through unchanged.
        for (int32_t w : c.body)
            engine.byteCode.Emit(w == E ? entry : w == SELF ? f : w == MARK ? mark : w == ADD ? add : w, nullptr);
        decoder.CallAndRun(f);
        // Exactly one report: the run ends at the first one and does not go on to execute what
        // follows.
        ASSERT_EQ(mscTestEngine::s_channel0.size(), 1u);
        EXPECT_EQ(mscTestEngine::s_channel0[0].substr(0, c.report.size()), c.report);
        // Holds even for the bodies that push without end, since the limit is checked before the
        // stack index can pass it.
        EXPECT_LE(decoder.GetStackIndex(), mscSTACK_SLOTS);
    }
    // The context stays usable: its next call runs normally and frees what the stopped ones left.
    int32_t entry = 0;
    const int32_t f = Begin("ok", "void", {}, entry);
    Emit({BC_CALL_NATIVE, mark, BC_END_ARGS, BC_RETURN});
    s_marks = 0;
    decoder.CallAndRun(f);
    EXPECT_EQ(s_marks, 1);
    // The body that made strings without end was stopped before its frame returned, so its value
    // records were still held until a later call on this context.
    EXPECT_EQ(decoder.GetValueRecordCount(), 0);
}

TEST_F(mscScriptDecoderTest, ValuesAreZeroedAndStringsDestroyedWhenTheirFrameReturns)
{
    const int32_t assign = engine.Function("OpAssign", {mscTYPE_S32, mscTYPE_S32});
    const int32_t assignText = engine.Function("OpAssign", {mscTYPE_STRING, mscTYPE_STRING});
    // The index that the string constant added below will get, as a new global goes to the end of
    // the table.
    const int32_t text = engine.globals.GetCount();
    kxString name;
    engine.globals.AddStringConstant(name, kxString("some text that needs a buffer"));
    int32_t entry = 0;
    // Fills its frame with 77s and a string.
    const int32_t dirty = Begin("dirty", "void", {}, entry);
    // A 32-bit local takes two stack words and a string four, with the address in the last. After
    // the literal in slot 0 the three locals are therefore reached through slots 2, 6 and 8.
    Emit({BC_PUSH_CONST, 77, BC_NEW_LOCAL, mscTYPE_S32, BC_NEW_LOCAL, mscTYPE_STRING, BC_NEW_LOCAL, mscTYPE_S32,
          BC_CALL_NATIVE, assign, 0, 2, BC_END_ARGS,
          BC_CALL_NATIVE, assignText, BC_GLOBAL, text, 6, BC_END_ARGS,
          BC_CALL_NATIVE, assign, 0, 8, BC_END_ARGS, BC_RETURN});
    // Reads locals it never wrote.
    const int32_t clean = Begin("clean", "s32", {}, entry);
    // Four locals with their addresses in slots 1, 3, 5 and 7. The first sum goes to slot 5, and
    // that plus slot 7 goes to the result. The second local's value lies in slot 2, where dirty
    // had kept an address, so without zeroing the result would not be 0.
    Emit({BC_NEW_LOCAL, mscTYPE_S32, BC_NEW_LOCAL, mscTYPE_S32, BC_NEW_LOCAL, mscTYPE_S32, BC_NEW_LOCAL, mscTYPE_S32,
          BC_CALL_NATIVE, engine.Function("OpAdd", {mscTYPE_S32, mscTYPE_S32}), 1, 3, 5, BC_END_ARGS,
          BC_CALL_NATIVE, engine.Function("OpAdd", {mscTYPE_S32, mscTYPE_S32}), 5, 7, -1, BC_END_ARGS, BC_RETURN});

    // Counted after the constant was added, so its buffer is included and an equal count later
    // means that the string made by dirty was destroyed.
    const int32_t strings = kxGetMem()->GetHeapBlocks(kxHEAP_STRINGS);
    decoder.CallAndRun(dirty);
    EXPECT_EQ(kxGetMem()->GetHeapBlocks(kxHEAP_STRINGS), strings);
    // Starts at a value other than 0, so the check also shows that the result was written.
    int32_t result = -1;
    decoder.CallAndRun(clean, &result);
    EXPECT_EQ(result, 0);
}

TEST_F(mscScriptDecoderTest, MissingResultAndArgumentAddressesGetValuesOfTheirOwn)
{
    const int32_t add = engine.Function("OpAdd", {mscTYPE_S32, mscTYPE_S32});
    const int32_t assignText = engine.Function("OpAssign", {mscTYPE_STRING, mscTYPE_STRING});
    int32_t entry = 0;
    const int32_t twice = Begin("twice", "s32", {"s32"}, entry);
    // The one parameter serves as both operands, and the sum goes to slot -1. Without an address
    // of some kind in these slots the run would stop with the report for a slot without value.
    Emit({BC_CALL_NATIVE, add, -2, -2, -1, BC_END_ARGS, BC_RETURN});
    const int32_t copy = Begin("copy", "kxString", {"kxString"}, entry);
    Emit({BC_CALL_NATIVE, assignText, -2, -1, BC_END_ARGS, BC_RETURN});

    const int32_t strings = kxGetMem()->GetHeapBlocks(kxHEAP_STRINGS);
    decoder.CallAndRun(twice); // no result, no argument
    int32_t result = -1;
    decoder.CallAndRun(twice, &result);
    // The argument that was not passed reads as zero, so the sum is 0 and replaces the -1.
    EXPECT_EQ(result, 0);
    kxString text("kept");
    decoder.CallAndRun(copy, nullptr, &text); // the copy goes to a stand-in, freed with the next call
    decoder.CallAndRun(twice, &result);
    EXPECT_EQ(kxGetMem()->GetHeapBlocks(kxHEAP_STRINGS), strings + 1); // only text's own buffer
    EXPECT_TRUE(mscTestEngine::s_channel0.empty());
}

TEST_F(mscScriptDecoderTest, ABreakHookThatSaysNoStopsTheRunAtAFlaggedLine)
{
    // Static because the hook is a lambda without captures, which can still use static locals.
    static int32_t s_breaks = 0;
    static bool s_goOn = false;
    s_breaks = 0;
    ASSERT_TRUE(engine.CompileText("void f()\n{\n  PrintPnt();\n  PrintPnt();\n  PrintPnt();\n}\n"));
    const int32_t f = engine.Function("f");
    // Flag the first instruction of line 4.
    for (int32_t i = 0; i < engine.byteCode.GetSize(); ++i)
        if (engine.breakPoints.GetLineRecord(i)->line == 4)
        {
            engine.breakPoints.GetLineRecord(i)->breakpoint = 1;
            break;
        }
    // The hook's answer decides whether the run goes on. It is asked before the flagged
    // instruction executes.
    engine.breakPoints.SetHooks([](const kxString&, uint16_t line) { ++s_breaks; EXPECT_EQ(line, 4); return s_goOn; },
                                nullptr, nullptr);
    for (const bool goOn : {false, true})
    {
        SCOPED_TRACE(goOn);
        s_goOn = goOn;
        testing::internal::CaptureStdout();
        decoder.CallAndRun(f);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), goOn ? "..." : ".");
    }
    EXPECT_EQ(s_breaks, 2);
    engine.breakPoints.SetHooks(nullptr, nullptr, nullptr);
}

TEST_F(mscScriptDecoderTest, DestroyingAContextDestroysTheValuesOfAStoppedRun)
{
    const int32_t assignText = engine.Function("OpAssign", {mscTYPE_STRING, mscTYPE_STRING});
    kxString name;
    engine.globals.AddStringConstant(name, kxString("a text long enough to need its own buffer"));
    const int32_t text = engine.globals.Find(name);
    int32_t entry = 0;
    const int32_t f = Begin("f", "void", {}, entry);
    // The string is the first local, so its four words are slots 0 to 3 and its address is in slot
    // 3. The yield comes after the assignment, so the run stops while the string owns a buffer.
    Emit({BC_NEW_LOCAL, mscTYPE_STRING, BC_CALL_NATIVE, assignText, BC_GLOBAL, text, 3, BC_END_ARGS, BC_YIELD,
          BC_RETURN});
    const int32_t strings = kxGetMem()->GetHeapBlocks(kxHEAP_STRINGS);
    {
        // Declared in a block of its own so that the destructor runs before the last count. The
        // run is not resumed, which leaves the clean-up of the string to the destructor alone.
        mscScriptDecoder latent;
        latent.Init(&engine.decoder);
        latent.Prepare(f);
        EXPECT_TRUE(latent.Run()); // suspended holding the string
        EXPECT_EQ(latent.GetValueRecordCount(), 1);
        EXPECT_EQ(kxGetMem()->GetHeapBlocks(kxHEAP_STRINGS), strings + 1);
    }
    EXPECT_EQ(kxGetMem()->GetHeapBlocks(kxHEAP_STRINGS), strings);
}

TEST_F(mscScriptDecoderTest, OperatorsRunInPlaceGiveTheirNativesResults)
{
    struct Op
    {
        const char* name;
        uint32_t left, right; // parameter types
        // An assignment takes two references, source and destination. The other operators take
        // three: right operand, left operand and result.
        bool assignment;
    };
    const Op ops[] = {
        {"OpAdd", mscTYPE_S32, mscTYPE_S32, false}, {"OpSub", mscTYPE_S32, mscTYPE_S32, false},
        {"OpMul", mscTYPE_S32, mscTYPE_S32, false}, {"OpDiv", mscTYPE_S32, mscTYPE_S32, false},
        {"TestEqual", mscTYPE_S32, mscTYPE_S32, false}, {"TestNotEqual", mscTYPE_S32, mscTYPE_S32, false},
        {"TestInfStrict", mscTYPE_S32, mscTYPE_S32, false}, {"TestInfEqual", mscTYPE_S32, mscTYPE_S32, false},
        {"TestSupStrict", mscTYPE_S32, mscTYPE_S32, false}, {"TestSupEqual", mscTYPE_S32, mscTYPE_S32, false},
        {"OpAdd", mscTYPE_F32, mscTYPE_F32, false}, {"OpSub", mscTYPE_F32, mscTYPE_F32, false},
        {"OpMul", mscTYPE_F32, mscTYPE_F32, false}, {"OpDiv", mscTYPE_F32, mscTYPE_F32, false},
        {"TestEqual", mscTYPE_F32, mscTYPE_F32, false}, {"TestNotEqual", mscTYPE_F32, mscTYPE_F32, false},
        {"TestInfStrict", mscTYPE_F32, mscTYPE_F32, false}, {"TestInfEqual", mscTYPE_F32, mscTYPE_F32, false},
        {"TestSupStrict", mscTYPE_F32, mscTYPE_F32, false}, {"TestSupEqual", mscTYPE_F32, mscTYPE_F32, false},
        {"OpAnd", mscTYPE_BOOL, mscTYPE_BOOL, false}, {"OpOr", mscTYPE_BOOL, mscTYPE_BOOL, false},
        {"OpAssign", mscTYPE_S32, mscTYPE_S32, true}, {"OpAddAssign", mscTYPE_S32, mscTYPE_S32, true},
        {"OpSubAssign", mscTYPE_S32, mscTYPE_S32, true}, {"OpMulAssign", mscTYPE_S32, mscTYPE_S32, true},
        {"OpDivAssign", mscTYPE_S32, mscTYPE_S32, true}, {"OpAssign", mscTYPE_F32, mscTYPE_F32, true},
        {"OpAddAssign", mscTYPE_F32, mscTYPE_F32, true}, {"OpSubAssign", mscTYPE_F32, mscTYPE_F32, true},
        {"OpMulAssign", mscTYPE_F32, mscTYPE_F32, true}, {"OpDivAssign", mscTYPE_F32, mscTYPE_F32, true},
        {"OpAssign", mscTYPE_BOOL, mscTYPE_BOOL, true},
    };
    // Copies the bits of a float into an integer, so that the s32 globals can carry floats and
    // results can be compared bit by bit. A comparison as floats would call NaN unequal to itself
    // and take 0.0 and -0.0 as equal.
    auto bits = [](float f) {
        int32_t b;
        std::memcpy(&b, &f, 4);
        return b;
    };
    // Each pair of values is tried, so divisions by 0 and of INT_MIN by -1 are among them. Both
    // ways of running an operator must give the same answer there too.
    const std::vector<int32_t> s32Values{0, 1, -1, 7, -7, 2, INT_MIN, INT_MAX};
    const std::vector<int32_t> f32Values{bits(0.0f), bits(-0.0f), bits(1.5f), bits(-2.25f), bits(1e30f),
                                         bits(std::numeric_limits<float>::quiet_NaN()),
                                         bits(std::numeric_limits<float>::infinity())};
    const std::vector<int32_t> boolValues{0, 1, 255, 0x0100}; // only the first byte counts
    // Every operand lives in a 4-byte global; the destination starts with a marker in its upper bytes.
    const int32_t left = Global("l", "s32"), right = Global("r", "s32"), result = Global("d", "s32");
    for (const Op& op : ops)
    {
        const int32_t f = engine.Function(op.name, {op.left, op.right});
        ASSERT_GE(f, 0);
        SCOPED_TRACE(testing::Message() << op.name << "(" << op.left << ", " << op.right << ")");
        // A non-zero entry means that the decoder executes this function in place. Without the
        // check the loops below could compare the native with itself.
        EXPECT_NE(engine.decoder.GetInlineOps()[f], 0);
        int32_t entry = 0;
        const int32_t g = Begin("g", "void", {}, entry);
        if (op.assignment)
            Emit({BC_CALL_NATIVE, f, BC_GLOBAL, right, BC_GLOBAL, result, BC_END_ARGS, BC_RETURN});
        else
            Emit({BC_CALL_NATIVE, f, BC_GLOBAL, right, BC_GLOBAL, left, BC_GLOBAL, result, BC_END_ARGS, BC_RETURN});
        const std::vector<int32_t>& values =
            op.left == mscTYPE_S32 ? s32Values : op.left == mscTYPE_F32 ? f32Values : boolValues;
        for (const int32_t a : values)
            for (const int32_t b : values)
            {
                // The native itself, on copies.
                int32_t l = a, r = b, d = op.assignment ? a : 0x5A5A5A00;
                // Built like the end of the script stack: the right operand first, the destination
                // last, and top one past it.
                void* words[3];
                if (op.assignment)
                {
                    words[0] = &r;
                    words[1] = &d;
                    engine.functions.GetNative(static_cast<uint32_t>(f))(words + 2);
                }
                else
                {
                    words[0] = &r;
                    words[1] = &l;
                    words[2] = &d;
                    engine.functions.GetNative(static_cast<uint32_t>(f))(words + 3);
                }
                // Set anew for each pair, as the previous run changed the destination. For an
                // assignment that destination starts with the left value, which compound forms
                // such as OpAddAssign read before they write.
                ValueOf<int32_t>(left) = a;
                ValueOf<int32_t>(right) = b;
                ValueOf<int32_t>(result) = op.assignment ? a : 0x5A5A5A00;
                decoder.CallAndRun(g);
                // Compares all four bytes. A kxBool result writes one byte, so the other three
                // must still show the marker, just as after the native.
                ASSERT_EQ(ValueOf<int32_t>(result), d) << a << ", " << b;
            }
    }
    EXPECT_TRUE(mscTestEngine::s_channel0.empty());
}

TEST_F(mscScriptDecoderTest, AnOperatorBoundToAnotherHandlerIsCalled)
{
    static int32_t s_calls = 0;
    const int32_t add = engine.Function("OpAdd", {mscTYPE_S32, mscTYPE_S32});
    // Confirms that the addition starts out executed in place; otherwise the change to 0 below
    // would prove nothing.
    EXPECT_NE(engine.decoder.GetInlineOps()[add], 0);
    engine.functions.SetNative(add, [](void** top) {
        ++s_calls;
        *static_cast<int32_t*>(top[-1]) = 99;
    });
    // Binding another handler removes the operator from those run in place, so the decoder has to
    // call what is bound now.
    EXPECT_EQ(engine.decoder.GetInlineOps()[add], 0);
    const int32_t result = Global("d", "s32");
    int32_t entry = 0;
    const int32_t g = Begin("g", "void", {}, entry);
    // Both operands are the literal 1. An addition in place would store 2, so 99 can come from the
    // new handler alone.
    Emit({BC_PUSH_CONST, 1, BC_CALL_NATIVE, add, 0, 0, BC_GLOBAL, result, BC_END_ARGS, BC_RETURN});
    decoder.CallAndRun(g);
    EXPECT_EQ(s_calls, 1);
    EXPECT_EQ(ValueOf<int32_t>(result), 99);
}

TEST_F(mscScriptDecoderTest, AFunctionsFirstValuesAndConstantsAreLaidOutAsWordByWord)
{
    // Runs of plain values and constants of every length up to past the longest one decoded together
    // (31), in several orders: each constant's slot holds the address of its code word, each value a
    // zero followed by its own address, in code order.
    const int32_t frameCopy = NativeOf("FrameCopy", "void", {}, FrameCopy);
    struct Case
    {
        int32_t count;
        uint64_t constants; // bit k: value k is a constant
    };
    std::vector<Case> cases;
    // Goes to 34 to cover runs that do not fit in one group of 31. Bit numbers above 31 are why
    // the pattern has 64 bits.
    for (int32_t count = 1; count <= 34; ++count)
    {
        // Four patterns per length: values alone, constants alone, constants at the even
        // positions, and a mixture that changes with the length.
        cases.push_back({count, 0});
        cases.push_back({count, ~uint64_t{0}});
        cases.push_back({count, 0x5555555555555555ull});
        cases.push_back({count, 0x9E3779B97F4A7C15ull * static_cast<uint64_t>(count)});
    }
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << c.count << " values, constants " << std::hex << c.constants);
        int32_t entry = 0;
        const int32_t f = Begin("f", "void", {}, entry);
        // Each value or constant takes two code words, so the operand of number k lies at first +
        // 2 * k + 1.
        const int32_t first = engine.byteCode.GetSize();
        for (int32_t k = 0; k < c.count; ++k)
        {
            if (c.constants >> k & 1)
                Emit({BC_PUSH_CONST, 1000 + k});
            else
                Emit({BC_NEW_LOCAL, k % 3 == 0 ? mscTYPE_S32 : k % 3 == 1 ? mscTYPE_F32 : mscTYPE_BOOL});
        }
        Emit({BC_CALL_NATIVE, frameCopy, BC_END_ARGS, BC_RETURN});
        // Cleared so that a run that ends before the probe cannot pass with the words of the
        // previous case.
        s_frameWords.clear();
        decoder.CallAndRun(f);
        // Values made together still count one instruction each; the other two are the native call
        // and the return.
        EXPECT_EQ(decoder.GetExecutedCount(), static_cast<uint64_t>(c.count + 2));
        std::vector<void*> expected;
        void* const* const frame = static_cast<void* const*>(s_stackBase) + 7;
        for (int32_t k = 0; k < c.count; ++k)
        {
            if (c.constants >> k & 1)
                expected.push_back(const_cast<int32_t*>(engine.byteCode.GetWordAddress(first + 2 * k + 1)));
            else
            {
                expected.push_back(nullptr);
                // The zero was appended just before, so size() - 1 is its position. For a first
                // local that is frame + 0: word 0 holds the value and word 1 its address.
                expected.push_back(const_cast<void**>(frame + expected.size() - 1));
            }
        }
        EXPECT_EQ(s_frameWords, expected);
        EXPECT_TRUE(mscTestEngine::s_channel0.empty());
    }
}

// Calls that start inside a run of first values (entry points at each of its values) decode a run of
// their own from there, until the room the decoded form sets aside for such runs is spent; the later
// ones make their values one at a time. Every call lays out the same words as word by word.
TEST_F(mscScriptDecoderTest, RunsOfFirstValuesEnteredAtEachValueAreLaidOutAsWordByWord)
{
    const int32_t frameCopy = NativeOf("FrameCopy", "void", {}, FrameCopy);
    constexpr int32_t COUNT = 31;
    constexpr uint32_t CONSTANTS = 0x24924924u; // every third value a constant
    int32_t entry = 0;
    const int32_t whole = Begin("whole", "void", {}, entry);
    // Start of the code that all the functions of this test share; the others have no header or
    // body of their own.
    const int32_t first = engine.byteCode.GetSize();
    for (int32_t k = 0; k < COUNT; ++k)
    {
        if (CONSTANTS >> k & 1)
            Emit({BC_PUSH_CONST, 1000 + k});
        else
            Emit({BC_NEW_TEMP, mscTYPE_S32});
    }
    Emit({BC_CALL_NATIVE, frameCopy, BC_END_ARGS, BC_RETURN});
    std::vector<int32_t> functions = {whole};
    // Function k enters at first + 2 * k, the instruction of value k, so the one for k = 1 skips
    // the first local and runs the rest of the same body.
    for (int32_t k = 1; k < COUNT; ++k)
    {
        const int32_t index = engine.functions.Declare(kxString(("part" + std::to_string(k)).c_str()), kxString("void"),
                                                       kxVString(), 0);
        engine.functions.SetScript(index, static_cast<uint32_t>(first + 2 * k));
        functions.push_back(index);
    }
    // The second round enters the same points again, after the first has used them all, and
    // expects the same words and counts.
    for (int32_t round = 0; round < 2; ++round)
        for (int32_t k = 0; k < COUNT; ++k)
        {
            SCOPED_TRACE(::testing::Message() << "round " << round << ", from value " << k);
            s_frameWords.clear();
            decoder.CallAndRun(functions[static_cast<size_t>(k)]);
            // Entering at value 30 leaves one value, the call and the return, which makes 3.
            EXPECT_EQ(decoder.GetExecutedCount(), static_cast<uint64_t>(COUNT - k + 2));
            std::vector<void*> expected;
            void* const* const frame = static_cast<void* const*>(s_stackBase) + 7;
            // The frame starts at slot 0 wherever the code was entered, so the expected addresses
            // are counted from the first value made. Entered at value 2, a constant, slot 0 holds
            // its code address, slot 1 the zero of value 3 and slot 2 the address of slot 1.
            for (int32_t j = k; j < COUNT; ++j)
            {
                if (CONSTANTS >> j & 1)
                    expected.push_back(const_cast<int32_t*>(engine.byteCode.GetWordAddress(first + 2 * j + 1)));
                else
                {
                    expected.push_back(nullptr);
                    expected.push_back(const_cast<void**>(frame + expected.size() - 1));
                }
            }
            EXPECT_EQ(s_frameWords, expected);
        }
    EXPECT_TRUE(mscTestEngine::s_channel0.empty());
}
