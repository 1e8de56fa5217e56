#pragma once
// One execution context of the script stack machine: it runs compiled script functions on its own
// value stack, calls natives with the addresses of their operands, and can be suspended by a yield
// and resumed later. The decoder control owns one main context for calls that run to completion,
// makes a temporary one for a call that arrives while another runs, and keeps the latent contexts
// that are resumed once per frame.
//
// The value stack has mscSTACK_SLOTS pointer-sized words. A frame's slot s is stack word base + s:
// the caller pushes one address per argument and one for the result (result slot -1, first argument
// -2, second -3, ...); the callee's locals, temporaries and literals follow from slot 0, a value of
// type size n bytes taking n / 4 words followed by the word holding its address.
//
// Every value made on the stack is zeroed first. Every push is checked: a run that would overflow the
// stack, name a slot that holds no value made yet, jump out of the code or exceed its instruction
// budget is reported on channel 0 and stops, as an unknown byte code does. A call whose code moved
// (more scripts compiled while it was suspended, or by one of its natives) stops the same way, since
// its stack holds addresses of literals in the old code.
//
// The arithmetic, assignments and comparisons of s32 and f32 and the logic of kxBool, while bound to
// the value types' own natives, run in place instead of through a native call (mscInlineOps).
//
// The common instructions (those operators on frame slots, a comparison with the conditional jump after
// it, an operator with the jump after it, an assignment with the return after it, jumps, plain values,
// constants, script calls and returns) run from a decoded form of the code that the decoder control keeps
// for all its contexts: each is decoded the first time it runs, its words checked once, and decoded again
// after the code or the tables changed. Every instruction still counts against the budget on its own,
// and while a debugger checks lines the code is read word by word as written.
// Main thread only.
#include "KXLIB/Core/kxVector.h"

#include <cstddef>
#include <cstdint>

class mscByteCodeCtrl;
class mscDecoderCtrl;
class mscFunctionCtrl;
class mscGlobalVariableCtrl;
class mscTypeCtrl;

// Stack words of a context.
constexpr int32_t mscSTACK_SLOTS = 2048;
// Null words kept below a context's stack: a decoded instruction whose frame slot lies below the stack
// (slots down to -mscSTACK_GUARD) reads null there, which sends it to the checked way, so that its
// operands need no test of their lower bound.
constexpr int32_t mscSTACK_GUARD = 64;
// Instructions one run-to-completion call (or one resumption of a latent script) may execute: far
// above what a mission script does in a step, low enough that a script looping without end stops
// within a couple of seconds instead of freezing the game.
constexpr uint32_t mscDEFAULT_INSTRUCTION_BUDGET = 1u << 28;

// Two stack words of a function's first values as the interpreter writes them: each word is
// word + (relocate & the stack address where the values start), relocate being all ones for the word
// that holds a value's own address and zero for a value word or a constant's address.
struct alignas(16) mscWordPair
{
    uint64_t word[2];
    uint64_t relocate[2];
};

// One code word's decoded form, made by the interpreter the first time it runs an instruction there
// and kept until the code or the tables change: where its body is, and its operands resolved (frame
// slots, the code index after it, its jump target). Entries the interpreter does not decode send it
// back to reading the word itself.
struct mscDecodedOp
{
    const void* label; // the body that runs it
    union
    {
        const mscDecodedOp* to; // entry of the jump target or called entry point (checked against the code),
                                // or of the return that follows an assignment
        const int32_t* words;   // a constant: its word
        const mscWordPair* pairs; // run of values: the stack words they make, two at a time
    };
    int32_t next;      // code index after the instruction (after both, for a fused pair)
    int32_t mid;       // fused pair: code index of the second instruction; call: the function;
                       // run of values: a bit per value that is a constant
    int16_t a, b, c, d; // frame slots of the operands, in the order of their words (run of values: a is
                        // the stack words they take, b the pairs that write them)
    int16_t hi;        // the highest of them
    int32_t spare;     // call: references pushed; run of values: how many
};
static_assert(sizeof(mscDecodedOp) == 40, "decoded entries are indexed by code index: keep them small");

// A context's call frames (and the copy of its call list): contiguous like a vector and from the same
// heap (20 "STL"), growing by doubling, but pushed and popped in line by the interpreter's call and
// return (a vector's push stays a call out of the interpreter's one large function). Elements are
// plain values.
template <class T>
class mscFrameStack
{
public:
    mscFrameStack() = default;
    ~mscFrameStack() { kxSTLAllocator<T, kxHEAP_STL>().deallocate(m_data, m_capacity); }
    mscFrameStack(const mscFrameStack&) = delete;
    mscFrameStack& operator=(const mscFrameStack&) = delete;

    size_t size() const { return m_size; }
    size_t capacity() const { return m_capacity; }
    bool empty() const { return m_size == 0; }
    const T& operator[](size_t i) const { return m_data[i]; }
    const T& front() const { return m_data[0]; }
    const T& back() const { return m_data[m_size - 1]; }
    const T* begin() const { return m_data; }
    const T* end() const { return m_data + m_size; }

    void clear() { m_size = 0; }
    void pop_back() { --m_size; }
    bool full() const { return m_size == m_capacity; }
    // The interpreter's push once it has checked that the stack is not full.
    T& push_unchecked() { return m_data[m_size++]; }
    void push_back(const T& value)
    {
        if (__builtin_expect(m_size == m_capacity, 0))
            Grow(m_capacity ? 2 * m_capacity : 1);
        m_data[m_size++] = value;
    }
    void reserve(size_t n)
    {
        if (n > m_capacity)
            Grow(n);
    }

private:
    [[gnu::noinline]] void Grow(size_t n) // may throw std::bad_alloc, as a vector would; nothing changed then
    {
        kxSTLAllocator<T, kxHEAP_STL> allocator;
        T* data = allocator.allocate(n);
        for (size_t i = 0; i < m_size; ++i)
            data[i] = m_data[i];
        allocator.deallocate(m_data, m_capacity);
        m_data = data;
        m_capacity = n;
    }

    T* m_data = nullptr;
    size_t m_size = 0;
    size_t m_capacity = 0;
};

struct mscCallFrame
{
    int32_t base;        // stack index of the frame's slot 0
    int32_t returnIndex; // code index at which the caller resumes; -1: the bottom frame of a call
    int32_t argCount;    // addresses the caller pushed for this call, result included
    int32_t valueFloor;  // value records when the frame was entered
    int32_t function;    // the function it runs
};

class mscScriptDecoder
{
public:
    mscScriptDecoder();
    virtual ~mscScriptDecoder(); // destroys every recorded value, newest first

    // Takes the control's links (types, globals, functions, byte code) and instruction budget, sizes
    // the stack to mscSTACK_SLOTS zeroed words and reserves the value records.
    void Init(mscDecoderCtrl* control);

    // Starts a call without running it (latent contexts): one bottom frame, a6..a1 pushed so that a1 is
    // slot -1 and a6 slot -6, the code index at the function's entry point. Values left by an earlier
    // run that stopped are destroyed. A function index outside the table is reported and the next Run
    // returns false at once.
    void Prepare(int32_t function, void* a1 = nullptr, void* a2 = nullptr, void* a3 = nullptr, void* a4 = nullptr,
                 void* a5 = nullptr, void* a6 = nullptr);
    // Runs a call to completion: the result is slot -1, a1..a6 slots -2..-7; a yield resumes at once.
    // A null result or argument address where the function has a result or that parameter is replaced
    // by a zeroed value of the context's own, destroyed when the next call starts. Returns false.
    bool CallAndRun(int32_t function, void* result = nullptr, void* a1 = nullptr, void* a2 = nullptr,
                    void* a3 = nullptr, void* a4 = nullptr, void* a5 = nullptr, void* a6 = nullptr);
    // Executes until the call finishes, stops or fails (false) or yields (true; the next Run resumes at
    // the following word). Spends the instruction budget left (see RefillBudget).
    bool Run();

    // Instruction budget: CallAndRun grants it to the whole call; a latent script gets it anew before
    // each resumption. 0 means none at all.
    void SetInstructionBudget(uint32_t budget) { m_budgetLimit = budget; }
    void RefillBudget() { m_budgetLeft = m_budgetLimit; }
    // Makes the run stop at the next instruction (or, from inside a native, as soon as the native
    // returns) and every later Run return false until the next Prepare. Used when the context is
    // stopped or the engine reset while it runs.
    void Abort() { m_abort = true; }
    bool IsAborted() const { return m_abort; }

    int32_t GetLatentKey() const { return m_latentKey; } // 0: not a latent context (or stopped)
    void SetLatentKey(int32_t key) { m_latentKey = key; }
    // A latent script started from work this machine alone does (kxLocalScope) resumes inside such a
    // scope too.
    bool IsLocal() const { return m_local; }
    void SetLocal(bool local) { m_local = local; }

    // State, for the debugger and tests.
    int32_t GetStackIndex() const { return m_stackIndex; } // next free stack word ("PileIdx")
    int32_t GetCodeIndex() const { return m_codeIndex; }   // next code word (inside a native: after its call)
    int32_t GetFrameCount() const { return static_cast<int32_t>(m_frames.size()); }
    const mscCallFrame& GetFrame(int32_t index) const { return m_frames[index]; }
    // Values on the stack that own something and are destroyed when their frame returns.
    int32_t GetValueRecordCount() const { return static_cast<int32_t>(m_valueAddresses.size()); }
    // One function per active call, the last the current one (the functions of the frames; empty once
    // the bottom frame has returned). Made when asked for.
    const mscFrameStack<int32_t>& GetCallList() const;
    uint64_t GetExecutedCount() const { return m_executed; }             // instructions since Prepare
    void* const* GetStack() const { return m_stack.data() + mscSTACK_GUARD; }

private:
    // What making a value of a type takes, copied from the type records when a run starts.
    struct TypeInfo
    {
        uint32_t words;              // value words before the address word
        uint32_t plainWord;          // 1: one word, nothing to build or destroy
        void (*construct)(void*);    // null: nothing to build
        void (*destroy)(void*);      // null: nothing to destroy
    };

    // Frames reserved when a call starts. The frames grow by doubling from it, so their room stays a
    // power of two: room left below it is also depth left below mscSTACK_SLOTS, which the interpreter's
    // call tests at once.
    static constexpr size_t FIRST_FRAMES = 32;
    static_assert((FIRST_FRAMES & (FIRST_FRAMES - 1)) == 0 && (mscSTACK_SLOTS & (mscSTACK_SLOTS - 1)) == 0 &&
                      FIRST_FRAMES <= mscSTACK_SLOTS,
                  "the frames' room must reach the depth limit exactly");

    // Zeroed stand-ins for the result and parameter addresses a caller left null.
    static constexpr int32_t SCRATCH_VALUES = 7;
    static constexpr int32_t SCRATCH_WORDS = 3; // the largest built-in value (kxString) takes 3 words

    void Start(int32_t function, void* const* addresses, int32_t count);
    void FillMissingAddresses(int32_t function, int32_t count);
    void DestroyValues(int32_t floor);   // records at or above floor, newest first
    void ReleaseScratch();
    // Reports on channel 0 "<what> = <value>, PileIdx = %d, CodeIdx = %d".
    void Fault(const char* what, int32_t value, int32_t stackIndex, int32_t codeIndex) const;
    void ReportBudget(int32_t codeIndex) const;
    const char* FunctionName(int32_t function) const;

    int32_t CurrentFunction() const; // last of the call list; -1 when it is empty
    int32_t FirstFunction() const;   // first of the call list; -1 when it is empty

    mutable mscFrameStack<int32_t> m_callList; // GetCallList's copy
    bool m_returned = false;                   // the bottom frame has returned: the call list is empty
    int32_t m_latentKey;
    bool m_local = false;
    const int32_t* m_code;  // code word 0 when the context last ran
    bool m_ran;             // an instruction ran since Prepare: the stack may hold code addresses
    mscDecoderCtrl* m_control;
    mscTypeCtrl* m_types;
    mscGlobalVariableCtrl* m_globals;
    mscFunctionCtrl* m_functions;
    mscByteCodeCtrl* m_byteCode;
    int32_t m_codeIndex;
    int32_t m_stackIndex;
    kxVector<void*> m_stack;          // mscSTACK_GUARD null words, then the stack's own
    kxVector<void*> m_valueAddresses; // values to destroy, in construction order
    int32_t m_valueCount = 0;         // their number (read by every call and return)
    kxVector<int32_t> m_valueTypes;
    mscFrameStack<mscCallFrame> m_frames; // the last one is the current frame
    kxVector<TypeInfo> m_typeInfo;
    uint32_t m_budgetLimit;
    uint32_t m_budgetLeft;
    uint64_t m_executed;
    bool m_abort;
    void* m_scratch[SCRATCH_VALUES][SCRATCH_WORDS];
    int32_t m_scratchTypes[SCRATCH_VALUES]; // type built in each stand-in, -1 when none
};
