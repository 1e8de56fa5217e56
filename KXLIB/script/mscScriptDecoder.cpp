#include "KXLIB/script/mscScriptDecoder.h"

#include "KXLIB/Core/Base/kxMem.h"
#include "KXLIB/Core/kxError.h"
#include "KXLIB/Core/kxStringBasic.h"
#include "KXLIB/script/mscBreakPointsCtrl.h"
#include "KXLIB/script/mscByteCodeCtrl.h"
#include "KXLIB/script/mscDecoderCtrl.h"
#include "KXLIB/script/mscFunctionCtrl.h"
#include "KXLIB/script/mscGlobalVariableCtrl.h"
#include "KXLIB/script/mscInlineOps.h"
#include "KXLIB/script/mscTableEdits.h"
#include "KXLIB/script/mscTypeCtrl.h"

#include <algorithm>
#include <climits>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// Operand references are slot numbers below the stack size, so a slot is never read as BC_GLOBAL.
static_assert(mscSTACK_SLOTS <= mscBC_FIRST_OPCODE, "slot numbers must stay below the opcodes");

mscScriptDecoder::mscScriptDecoder()
    : m_latentKey(0), m_code(nullptr), m_ran(false), m_control(nullptr), m_types(nullptr), m_globals(nullptr),
      m_functions(nullptr), m_byteCode(nullptr), m_codeIndex(0), m_stackIndex(0),
      m_budgetLimit(mscDEFAULT_INSTRUCTION_BUDGET), m_budgetLeft(mscDEFAULT_INSTRUCTION_BUDGET), m_executed(0),
      m_abort(false)
{
    std::memset(m_scratch, 0, sizeof(m_scratch));
    for (int32_t& type : m_scratchTypes)
        type = -1;
}

mscScriptDecoder::~mscScriptDecoder()
{
    if (m_types)
    {
        DestroyValues(0);
        ReleaseScratch();
    }
}

void mscScriptDecoder::Init(mscDecoderCtrl* control)
{
    m_control = control;
    m_types = control->GetTypes();
    m_globals = control->GetGlobals();
    m_functions = control->GetFunctions();
    m_byteCode = control->GetByteCode();
    m_budgetLimit = m_budgetLeft = control->GetInstructionBudget();
    m_valueAddresses.reserve(256);
    m_valueTypes.reserve(256);
    m_stack.resize(mscSTACK_GUARD + mscSTACK_SLOTS, nullptr);
}

// ---- calls ----------------------------------------------------------------------------------------

void mscScriptDecoder::Prepare(int32_t function, void* a1, void* a2, void* a3, void* a4, void* a5, void* a6)
{
    void* const addresses[6] = {a6, a5, a4, a3, a2, a1};
    Start(function, addresses, 6);
}

bool mscScriptDecoder::CallAndRun(int32_t function, void* result, void* a1, void* a2, void* a3, void* a4, void* a5,
                                  void* a6)
{
    void* const addresses[7] = {a6, a5, a4, a3, a2, a1, result};
    Start(function, addresses, 7);
    RefillBudget();
    while (Run())
    {
        // A yield outside a latent script only returns here: the call goes on.
    }
    return false;
}

void mscScriptDecoder::Start(int32_t function, void* const* addresses, int32_t count)
{
    // A run that stopped early left values on the stack: they still own what they hold.
    DestroyValues(0);
    ReleaseScratch();
    m_abort = false;
    m_ran = false;
    m_executed = 0;
    m_frames.reserve(FIRST_FRAMES);
    m_frames.clear();
    m_frames.push_back(mscCallFrame{count, -1, 0, 0, function});
    m_returned = false;
    m_stackIndex = 0;
    void** const stack = m_stack.data() + mscSTACK_GUARD;
    for (int32_t i = 0; i < count; ++i)
        stack[m_stackIndex++] = addresses[i];
    m_code = m_byteCode->GetWordAddress(0);
    m_codeIndex = 0;
    if (function < 0 || function >= m_functions->GetCount())
    {
        Fault("Script function index unknown", function, m_stackIndex, m_codeIndex);
        m_abort = true;
        return;
    }
    m_codeIndex = static_cast<int32_t>(m_functions->GetEntryPoint(function));
    FillMissingAddresses(function, count);
}

void mscScriptDecoder::FillMissingAddresses(int32_t function, int32_t count)
{
    // Word base - 1 - k is slot -(1 + k): k = 0 the result, k = 1 + i parameter i.
    void** const stack = m_stack.data() + mscSTACK_GUARD;
    const int32_t base = count;
    const int32_t params = m_functions->GetParamCount(function);
    for (int32_t k = 0; k < count && k < SCRATCH_VALUES && k <= params; ++k)
    {
        if (stack[base - 1 - k])
            continue;
        const int32_t type = k == 0 ? m_functions->GetReturnType(function)
                                    : static_cast<int32_t>(m_functions->GetParamType(function, k - 1));
        if (type <= mscTYPE_VOID || type >= m_types->GetTypeCount())
            continue; // void: nothing is written through it
        const mscTypeRecord& record = m_types->GetType(type);
        if (record.size / 4 > SCRATCH_WORDS)
            continue;
        std::memset(m_scratch[k], 0, sizeof(m_scratch[k]));
        if (record.Construct)
            record.Construct(m_scratch[k]);
        m_scratchTypes[k] = type;
        stack[base - 1 - k] = m_scratch[k];
    }
}

void mscScriptDecoder::ReleaseScratch()
{
    for (int32_t k = 0; k < SCRATCH_VALUES; ++k)
    {
        if (m_scratchTypes[k] < 0)
            continue;
        const mscTypeRecord& record = m_types->GetType(m_scratchTypes[k]);
        if (record.Destroy)
            record.Destroy(m_scratch[k]);
        m_scratchTypes[k] = -1;
    }
}

void mscScriptDecoder::DestroyValues(int32_t floor)
{
    for (int32_t i = static_cast<int32_t>(m_valueAddresses.size()) - 1; i >= floor; --i)
    {
        const mscTypeRecord& record = m_types->GetType(m_valueTypes[i]);
        if (record.Destroy)
            record.Destroy(m_valueAddresses[i]);
    }
    if (floor < static_cast<int32_t>(m_valueAddresses.size()))
    {
        m_valueAddresses.resize(static_cast<size_t>(floor));
        m_valueTypes.resize(static_cast<size_t>(floor));
    }
    m_valueCount = static_cast<int32_t>(m_valueAddresses.size());
}

// ---- call list -----------------------------------------------------------------------------------

int32_t mscScriptDecoder::CurrentFunction() const
{
    return m_frames.empty() || m_returned ? -1 : m_frames.back().function;
}

int32_t mscScriptDecoder::FirstFunction() const
{
    return m_frames.empty() || m_returned ? -1 : m_frames.front().function;
}

const mscFrameStack<int32_t>& mscScriptDecoder::GetCallList() const
{
    m_callList.clear();
    if (!m_returned)
        for (const mscCallFrame& frame : m_frames)
            m_callList.push_back(frame.function);
    return m_callList;
}

// ---- reports --------------------------------------------------------------------------------------

const char* mscScriptDecoder::FunctionName(int32_t function) const
{
    if (!m_functions || function < 0 || function >= m_functions->GetCount())
        return "?";
    return m_functions->GetEntry(function).name.GetText();
}

void mscScriptDecoder::Fault(const char* what, int32_t value, int32_t stackIndex, int32_t codeIndex) const
{
    kxERROR(kxERR_WARNING, "%s = %d, PileIdx = %d, CodeIdx = %d", what, value, stackIndex, codeIndex);
}

void mscScriptDecoder::ReportBudget(int32_t codeIndex) const
{
    kxERROR(kxERR_WARNING, "Script call of %s abandoned after %u instructions, in %s at CodeIdx = %d",
            FunctionName(FirstFunction()), m_budgetLimit, FunctionName(CurrentFunction()), codeIndex);
}

// ---- the interpreter loop -------------------------------------------------------------------------

namespace
{
// What the interpreter reads of the tables a native may edit, copied when the run starts and again
// after a native that edited one (g_mscTableEdits moved).
struct mscRunTables
{
    uint32_t edits;
    const int32_t* end;      // past the last code word
    uint32_t size;           // code words
    const int32_t* fastEnd;  // end, or the code's start while a debugger checks every instruction
    bool lineChecks;
    const mscFunctionEntry* functions;
    const uint8_t* inlineOps;
    uint32_t functionCount;
    void* const* globals;
    uint32_t globalCount;
    uint32_t typeCount;
};
}

bool mscScriptDecoder::Run()
{
    if (m_abort)
        return false;

    // The code moves when more scripts are compiled. Before the first instruction that is harmless;
    // afterwards the stack holds addresses of literals in the old code, so the run cannot go on.
    const int32_t* const code = m_byteCode->GetWordAddress(0);
    if (code != m_code)
    {
        if (m_ran)
        {
            Fault("Script code moved under a suspended call", CurrentFunction(), m_stackIndex, m_codeIndex);
            m_abort = true;
            return false;
        }
        m_code = code;
    }
    m_ran = true;

    mscRunTables t{};
    auto refresh = [&]() {
        mscBreakPointsCtrl* breakPoints = g_mscBreakPointsCtrl;
        t.edits = g_mscTableEdits;
        t.end = code + m_byteCode->GetSize();
        t.size = static_cast<uint32_t>(m_byteCode->GetSize());
        t.lineChecks = breakPoints && breakPoints->NeedsLineChecks();
        t.fastEnd = t.lineChecks ? code : t.end;
        t.functions = m_functions->GetEntries();
        t.inlineOps = m_control->GetInlineOps();
        t.functionCount = static_cast<uint32_t>(m_functions->GetCount());
        t.globals = m_globals->GetValueAddresses();
        t.globalCount = static_cast<uint32_t>(m_globals->GetCount());
        t.typeCount = static_cast<uint32_t>(m_types->GetTypeCount());
        m_typeInfo.resize(t.typeCount);
        for (uint32_t i = 0; i < t.typeCount; ++i)
        {
            const mscTypeRecord& record = static_cast<const mscTypeCtrl*>(m_types)->GetType(static_cast<int32_t>(i));
            TypeInfo& info = m_typeInfo[i];
            info.words = record.size / 4;
            info.construct = record.Construct;
            info.destroy = record.Destroy;
            info.plainWord = info.words == 1 && !info.construct && !info.destroy ? 1 : 0;
        }
    };
    refresh();
    // The decoded form: fetched again wherever the tables are read again (a nested run may remake it).
    mscDecodedOp* dec = m_control->GetDecodedCode(&&op_decode);
    const mscDecodedOp* e = nullptr; // the entry being run

    if (static_cast<uint32_t>(m_codeIndex) >= static_cast<uint32_t>(t.end - code))
    {
        Fault("Script code index outside the code", m_codeIndex, m_stackIndex, m_codeIndex);
        m_abort = true;
        return false;
    }
    void** const stack = m_stack.data() + mscSTACK_GUARD;
    void** const stackEnd = stack + mscSTACK_SLOTS;
    const int32_t* pc = code + m_codeIndex;  // next code word
    void** sp = stack + m_stackIndex;        // next free stack word
    void** f = stack + m_frames.back().base; // the current frame's slot 0
    // Instructions left, signed so that spending one is a subtraction and a test of its sign.
    int64_t budget = m_budgetLeft;
    const int64_t budgetAtStart = budget;
    int32_t word = 0;
    bool yielded = false;

#define MSC_SI static_cast<int32_t>(sp - stack)
#define MSC_CI static_cast<int32_t>(pc - code)
#define MSC_BASE static_cast<int32_t>(f - stack)

    // Address named by the reference at pc, advancing past it; null (after a report) when it is bad.
    // Slots (below the opcodes, possibly negative) are the common case.
    auto reference = [&]() __attribute__((always_inline)) -> void* {
        if (pc >= t.end)
        {
            Fault("Script operand missing", 0, MSC_SI, MSC_CI);
            return nullptr;
        }
        const int32_t ref = *pc++;
        if (__builtin_expect(ref < mscBC_FIRST_OPCODE, 1))
        {
            const int32_t index = MSC_BASE + ref;
            if (__builtin_expect(static_cast<uint32_t>(index) >= static_cast<uint32_t>(sp - stack), 0))
            {
                Fault("Script slot outside the stack", ref, MSC_SI, MSC_CI);
                return nullptr;
            }
            void* address = stack[index];
            if (__builtin_expect(!address, 0))
                Fault("Script slot without value", ref, MSC_SI, MSC_CI);
            return address;
        }
        if (ref != BC_GLOBAL || pc >= t.end)
        {
            Fault("Script slot outside the stack", ref, MSC_SI, MSC_CI);
            return nullptr;
        }
        const int32_t global = *pc++;
        if (static_cast<uint32_t>(global) >= t.globalCount)
        {
            Fault("Script global index unknown", global, MSC_SI, MSC_CI);
            return nullptr;
        }
        void* address = t.globals[global];
        if (!address)
        {
            m_globals->MakeValue(global); // a global declared extern gets its storage on first use
            address = m_globals->GetValueAddress(global);
            if (!address)
                Fault("Script global without value", global, MSC_SI, MSC_CI);
        }
        return address;
    };
    // Pushes the addresses of a call's references up to BC_END_ARGS; their count, -1 on a fault.
    auto pushArguments = [&]() __attribute__((always_inline)) -> int32_t {
        int32_t count = 0;
        for (;;)
        {
            if (pc >= t.end)
            {
                Fault("Script call without BC_END_ARGS", count, MSC_SI, MSC_CI);
                return -1;
            }
            if (*pc == BC_END_ARGS)
            {
                ++pc;
                return count;
            }
            void* address = reference();
            if (!address)
                return -1;
            if (sp >= stackEnd)
            {
                Fault("Script stack overflow", count + 1, MSC_SI, MSC_CI);
                return -1;
            }
            *sp++ = address;
            ++count;
        }
    };

    // Moves to a code index; false (after a report) when it lies outside the code.
    auto jumpTo = [&](int64_t target) -> bool {
        if (static_cast<uint64_t>(target) >= static_cast<uint64_t>(t.end - code))
        {
            Fault("Script code index outside the code", static_cast<int32_t>(target), MSC_SI, MSC_CI);
            return false;
        }
        pc = code + target;
        return true;
    };

    // Threaded dispatch: each instruction ends with its own jump to the next one's body.
    static const void* const s_bodies[mscBC_LAST_OPCODE - BC_END + 1] = {
        &&op_end,      &&op_unknown,  &&op_stringEnd, &&op_return,    &&op_newValue,  &&op_pushConst, &&op_newValue,
        &&op_freeSlot, &&op_pop,      &&op_call,      &&op_callNative, &&op_unknown,  &&op_unknown,   &&op_jump,
        &&op_jumpIfFalse, &&op_jumpRel, &&op_jumpRelIfFalse, &&op_yield, &&op_yield, &&op_jumpIfZero,
        &&op_jumpIfZeroF32,
    };

    // Bodies of the decoded instructions, by operator (mscEInlineOp): alone, and a comparison fused with
    // the conditional jump that follows it.
    static const void* const s_fastOps[mscINLINE_COUNT] = {
        nullptr, &&fast_S32_ADD, &&fast_S32_SUB, &&fast_S32_MUL, &&fast_S32_DIV, &&fast_S32_EQ, &&fast_S32_NE, &&fast_S32_LT, &&fast_S32_LE, &&fast_S32_GT, &&fast_S32_GE, &&fast_F32_ADD, &&fast_F32_SUB, &&fast_F32_MUL, &&fast_F32_DIV, &&fast_F32_EQ, &&fast_F32_NE, &&fast_F32_LT, &&fast_F32_LE, &&fast_F32_GT, &&fast_F32_GE, &&fast_BOOL_AND, &&fast_BOOL_OR,
        &&fast_S32_ASSIGN, &&fast_S32_ADD_ASSIGN, &&fast_S32_SUB_ASSIGN, &&fast_S32_MUL_ASSIGN, &&fast_S32_DIV_ASSIGN, &&fast_F32_ASSIGN, &&fast_F32_ADD_ASSIGN, &&fast_F32_SUB_ASSIGN, &&fast_F32_MUL_ASSIGN, &&fast_F32_DIV_ASSIGN, &&fast_BOOL_ASSIGN,
        nullptr, nullptr,
    };
    // The same operators with the jump that follows them folded into their entry.
    static const void* const s_fastJumpOps[mscINLINE_COUNT] = {
        nullptr, &&fastJump_S32_ADD, &&fastJump_S32_SUB, &&fastJump_S32_MUL, &&fastJump_S32_DIV, &&fastJump_S32_EQ, &&fastJump_S32_NE, &&fastJump_S32_LT, &&fastJump_S32_LE, &&fastJump_S32_GT, &&fastJump_S32_GE, &&fastJump_F32_ADD, &&fastJump_F32_SUB, &&fastJump_F32_MUL, &&fastJump_F32_DIV, &&fastJump_F32_EQ, &&fastJump_F32_NE, &&fastJump_F32_LT, &&fastJump_F32_LE, &&fastJump_F32_GT, &&fastJump_F32_GE, &&fastJump_BOOL_AND, &&fastJump_BOOL_OR,
        &&fastJump_S32_ASSIGN, &&fastJump_S32_ADD_ASSIGN, &&fastJump_S32_SUB_ASSIGN, &&fastJump_S32_MUL_ASSIGN, &&fastJump_S32_DIV_ASSIGN, &&fastJump_F32_ASSIGN, &&fastJump_F32_ADD_ASSIGN, &&fastJump_F32_SUB_ASSIGN, &&fastJump_F32_MUL_ASSIGN, &&fastJump_F32_DIV_ASSIGN, &&fastJump_BOOL_ASSIGN,
        nullptr, nullptr,
    };
    // Assignments with the return that follows them ("return x;") folded into their entry.
    static const void* const s_fastReturnOps[mscINLINE_COUNT] = {
        nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
        &&fastReturn_S32_ASSIGN, &&fastReturn_S32_ADD_ASSIGN, &&fastReturn_S32_SUB_ASSIGN, &&fastReturn_S32_MUL_ASSIGN, &&fastReturn_S32_DIV_ASSIGN, &&fastReturn_F32_ASSIGN, &&fastReturn_F32_ADD_ASSIGN, &&fastReturn_F32_SUB_ASSIGN, &&fastReturn_F32_MUL_ASSIGN, &&fastReturn_F32_DIV_ASSIGN, &&fastReturn_BOOL_ASSIGN,
        nullptr, nullptr,
    };
    // The word-reading bodies entered from the decoded form, past their opcode word.
    static const void* const s_entered[mscBC_LAST_OPCODE - BC_END + 1] = {
        &&in_end,      &&op_undecoded, &&in_stringEnd, &&in_return,    &&in_newValue,  &&in_pushConst, &&in_newValue,
        &&in_freeSlot, &&in_pop,       &&in_call,      &&in_callNative, &&op_undecoded, &&op_undecoded, &&in_jump,
        &&in_jumpIfFalse, &&in_jumpRel, &&in_jumpRelIfFalse, &&in_yield, &&in_yield, &&in_jumpIfZero,
        &&in_jumpIfZeroF32,
    };
    // Comparisons fused with the conditional jump after them: testing another value, and testing the
    // result they have just written (the common case, which needs no second operand).
    static const void* const s_fusedOps[mscINLINE_COUNT] = {
        nullptr, nullptr, nullptr, nullptr, nullptr, &&fused_S32_EQ, &&fused_S32_NE, &&fused_S32_LT, &&fused_S32_LE, &&fused_S32_GT, &&fused_S32_GE, nullptr, nullptr, nullptr, nullptr, &&fused_F32_EQ, &&fused_F32_NE, &&fused_F32_LT, &&fused_F32_LE, &&fused_F32_GT, &&fused_F32_GE, nullptr, nullptr,
    };
    static const void* const s_fusedOwnOps[mscINLINE_COUNT] = {
        nullptr, nullptr, nullptr, nullptr, nullptr, &&fusedOwn_S32_EQ, &&fusedOwn_S32_NE, &&fusedOwn_S32_LT, &&fusedOwn_S32_LE, &&fusedOwn_S32_GT, &&fusedOwn_S32_GE, nullptr, nullptr, nullptr, nullptr, &&fusedOwn_F32_EQ, &&fusedOwn_F32_NE, &&fusedOwn_F32_LT, &&fusedOwn_F32_LE, &&fusedOwn_F32_GT, &&fusedOwn_F32_GE, nullptr, nullptr,
    };
    // Script calls by the number of references they push.
    static const void* const s_fastCalls[5] = {nullptr, &&fast_call1, &&fast_call2, &&fast_call3, &&fast_call4};

// Spends one instruction of the budget: false, and the budget left as 0, when there was none.
#define MSC_SPEND() (__builtin_expect(--budget >= 0, 1) || (budget = 0, false))

#define MSC_NEXT()                                                                                                \
    do                                                                                                            \
    {                                                                                                             \
        if (__builtin_expect(pc >= t.fastEnd, 0) || !MSC_SPEND())                                                 \
            goto checks;                                                                                          \
        e = dec + (pc - code);                                                                                    \
        goto* e->label;                                                                                           \
    } while (0)

// Continues at an entry whose code index the decoder checked lies inside the code (pc is set only when
// the checks take over: decoded bodies keep e alone). Only decoded bodies use it, and they never run
// while a debugger checks every instruction (the dispatch sends every instruction to the checks then),
// so only the budget needs checking here.
#define MSC_GO(entry)                                                                                             \
    do                                                                                                            \
    {                                                                                                             \
        const mscDecodedOp* const to_ = (entry);                                                                  \
        if (!MSC_SPEND())                                                                                         \
        {                                                                                                         \
            pc = code + (to_ - dec);                                                                              \
            goto checks;                                                                                          \
        }                                                                                                         \
        e = to_;                                                                                                  \
        goto* e->label;                                                                                           \
    } while (0)

// Continues at the instruction that follows by the given words (inside the code, as the decoder
// checked): the next entry is found without reading this one, so nothing waits on a load.
#define MSC_NEXT_BY(words) MSC_GO(e + (words))

    MSC_NEXT();

checks:
    // The rare cases of the dispatch: budget spent, code left, or a debugger watching.
    if (budget == 0)
    {
        ReportBudget(MSC_CI);
        m_abort = true;
        goto stop;
    }
    if (pc >= t.end)
    {
        Fault("Script code index outside the code", MSC_CI, MSC_SI, MSC_CI);
        goto stop;
    }
    if (t.lineChecks)
    {
        mscBreakPointsCtrl* breakPoints = g_mscBreakPointsCtrl;
        breakPoints->SetCurrentFunction(CurrentFunction());
        const mscCodeLine* line = m_byteCode->GetLineRecord(MSC_CI);
        const bool goOn = !line || breakPoints->CheckLine(*line);
        if (m_abort)
            goto stop; // stopped or reset by the hook
        if (m_byteCode->GetWordAddress(0) != code)
        {
            Fault("Script code moved under a running call", -1, MSC_SI, MSC_CI);
            m_abort = true;
            goto stop;
        }
        refresh(); // the hook may have changed anything
        dec = m_control->GetDecodedCode(&&op_decode);
        if (!goOn)
            goto stop;
    }
    {
        --budget;
        word = *pc++;
        const uint32_t op = static_cast<uint32_t>(word) - static_cast<uint32_t>(BC_END);
        if (op > static_cast<uint32_t>(mscBC_LAST_OPCODE - BC_END))
            goto op_unknown;
        goto* s_bodies[op];
    }

op_undecoded:
    // Not decoded, or a decoded body found something unusual: the word is read and run as it is, by
    // the word-reading bodies. (Decoded bodies keep only e, so pc is set again from it.)
    pc = code + (e - dec);
    word = *pc++;
    {
        const uint32_t op = static_cast<uint32_t>(word) - static_cast<uint32_t>(BC_END);
        if (__builtin_expect(op > static_cast<uint32_t>(mscBC_LAST_OPCODE - BC_END), 0))
            goto op_unknown;
        goto* s_bodies[op];
    }

op_decode:
{
    // First run of the instruction at pc since the code or the tables changed: decode it. Only forms
    // whose words are all checked here are decoded (operators of the value types on frame slots, a
    // comparison and the conditional jump after it, jumps, script calls and returns, plain values and
    // constants); anything else, and every fault, stays with the word-reading bodies, which report it
    // as before.
    const int32_t ci = static_cast<int32_t>(e - dec);
    pc = code + ci;
    const int32_t size = static_cast<int32_t>(t.end - code);
    mscDecodedOp entry{};
    const int32_t w = code[ci];
    const uint32_t wordOp = static_cast<uint32_t>(w) - static_cast<uint32_t>(BC_END);
    entry.label = wordOp <= static_cast<uint32_t>(mscBC_LAST_OPCODE - BC_END) ? s_entered[wordOp] : &&op_undecoded;
    // Slots below the stack's guard words are left to the word-reading bodies (MSC_FAST_FRAME).
    auto slotAt = [&](int32_t index, int16_t& slot) -> bool {
        if (index >= size)
            return false;
        const int32_t ref = code[index];
        if (ref >= mscBC_FIRST_OPCODE || ref < -mscSTACK_GUARD)
            return false;
        slot = static_cast<int16_t>(ref);
        return true;
    };
    auto targetOk = [&](int64_t target) { return target >= 0 && target < size; };
    if (w == BC_CALL_NATIVE && ci + 1 < size && static_cast<uint32_t>(code[ci + 1]) < t.functionCount)
    {
        const mscEInlineOp op = static_cast<mscEInlineOp>(t.inlineOps[code[ci + 1]]);
        if (op == mscINLINE_NONE || mscInlineOps::IsStringOp(op))
        {
        }
        else if (mscInlineOps::IsAssignment(op))
        {
            if (slotAt(ci + 2, entry.a) && slotAt(ci + 3, entry.c) && ci + 4 < size && code[ci + 4] == BC_END_ARGS)
            {
                entry.label = s_fastOps[op];
                entry.b = entry.d = entry.a;
                entry.next = ci + 5;
            }
        }
        else if (slotAt(ci + 2, entry.a) && slotAt(ci + 3, entry.b) && slotAt(ci + 4, entry.c) && ci + 5 < size &&
                 code[ci + 5] == BC_END_ARGS)
        {
            entry.label = s_fastOps[op];
            entry.d = entry.c;
            entry.next = ci + 6;
            const int32_t j = ci + 6;
            if (s_fusedOps[op] && j + 2 < size && (code[j] == BC_JUMP_IF_FALSE || code[j] == BC_JUMP_REL_IF_FALSE) &&
                slotAt(j + 1, entry.d))
            {
                const int64_t target =
                    code[j] == BC_JUMP_IF_FALSE ? int64_t{code[j + 2]} : int64_t{j} + 3 + code[j + 2];
                if (targetOk(target))
                {
                    entry.label = entry.d == entry.c ? s_fusedOwnOps[op] : s_fusedOps[op];
                    entry.mid = j;
                    entry.next = j + 3;
                    entry.to = &dec[target];
                }
                else
                    entry.d = entry.c;
            }
        }
        const int32_t j = entry.next;
        if (entry.mid == 0 && j > 0 && j + 1 < size && (code[j] == BC_JUMP || code[j] == BC_JUMP_REL))
        {
            // An operator (not fused) followed by a jump, as at the end of a loop's body: both run from
            // this entry.
            const int64_t target = code[j] == BC_JUMP ? int64_t{code[j + 1]} : int64_t{j} + 2 + code[j + 1];
            if (targetOk(target))
            {
                entry.mid = j;
                entry.to = &dec[target];
                if (entry.label == s_fastOps[op])
                    entry.label = s_fastJumpOps[op];
            }
        }
        else if (entry.mid == 0 && j > 0 && j < size && code[j] == BC_RETURN && entry.label == s_fastOps[op] &&
                 s_fastReturnOps[op])
        {
            // An assignment followed by a return ("return x;"): both run from this entry.
            entry.mid = j;
            entry.to = &dec[j];
            entry.label = s_fastReturnOps[op];
        }
    }
    else if (w == BC_CALL && ci + 1 < size && static_cast<uint32_t>(code[ci + 1]) < t.functionCount &&
             t.functions[code[ci + 1]].entryPoint < static_cast<uint32_t>(size))
    {
        // A script call with one to four references (result included), all frame slots.
        int16_t slots[4] = {};
        int32_t count = 0;
        int32_t at = ci + 2;
        while (count < 4 && slotAt(at, slots[count]))
        {
            ++count;
            ++at;
        }
        if (count >= 1 && at < size && code[at] == BC_END_ARGS)
        {
            entry.label = s_fastCalls[count];
            entry.a = slots[0];
            entry.b = count > 1 ? slots[1] : slots[0];
            entry.c = count > 2 ? slots[2] : slots[0];
            entry.d = count > 3 ? slots[3] : slots[0];
            entry.spare = count;
            entry.mid = code[ci + 1];
            entry.to = &dec[t.functions[code[ci + 1]].entryPoint];
            entry.next = at + 1; // where the caller resumes
        }
    }
    else if ((w == BC_NEW_LOCAL || w == BC_NEW_TEMP) && ci + 2 < size &&
             static_cast<uint32_t>(code[ci + 1]) < t.typeCount && m_typeInfo[code[ci + 1]].plainWord)
    {
        entry.label = &&fast_newPlain; // s32, f32, kxBool: one zeroed word and its address
        entry.next = ci + 2;
    }
    else if (w == BC_RETURN)
        entry.label = &&fast_return;
    else if (w == BC_PUSH_CONST && ci + 2 < size)
    {
        entry.label = &&fast_pushConst;
        entry.words = code + ci + 1;
        entry.next = ci + 2;
    }
    else if ((w == BC_JUMP || w == BC_JUMP_REL) && ci + 1 < size)
    {
        const int64_t target = w == BC_JUMP ? int64_t{code[ci + 1]} : int64_t{ci} + 2 + code[ci + 1];
        if (targetOk(target))
        {
            entry.label = &&fast_jump;
            entry.to = &dec[target];
        }
    }
    else if ((w == BC_JUMP_IF_FALSE || w == BC_JUMP_REL_IF_FALSE) && ci + 2 < size && slotAt(ci + 1, entry.a))
    {
        const int64_t target = w == BC_JUMP_IF_FALSE ? int64_t{code[ci + 2]} : int64_t{ci} + 3 + code[ci + 2];
        if (targetOk(target))
        {
            entry.label = &&fast_jumpIfFalse;
            entry.b = entry.c = entry.d = entry.a;
            entry.next = ci + 3;
            entry.to = &dec[target];
        }
    }
    if (entry.label == &&fast_newPlain || entry.label == &&fast_pushConst)
    {
        // A run of them (a function's first words): up to 31 made from this one entry, mid holding
        // which are constants, their words prepared here (run one by one when there is no room left
        // for them).
        auto plainAt = [&](int32_t at) {
            return (code[at] == BC_NEW_LOCAL || code[at] == BC_NEW_TEMP) &&
                   static_cast<uint32_t>(code[at + 1]) < t.typeCount && m_typeInfo[code[at + 1]].plainWord;
        };
        uint32_t constants = 0;
        int32_t count = 0;
        for (int32_t at = ci; count < 31 && at + 2 < size; at += 2, ++count)
        {
            if (code[at] == BC_PUSH_CONST)
                constants |= 1u << count;
            else if (!plainAt(at))
                break;
        }
        const int32_t words = 2 * count - __builtin_popcount(constants); // stack words they take
        const int32_t pairs = (words + 1) / 2;
        mscWordPair* const made = count > 1 ? m_control->TakeWordPairs(static_cast<size_t>(pairs)) : nullptr;
        if (made)
        {
            // The words they make, from the first value up: a constant's address; a value's zeroed word,
            // then its address (the offset of the value word, to which the stack address is added).
            uint64_t word[2 * 31 + 1] = {};
            uint64_t relocate[2 * 31 + 1] = {};
            int32_t at = 0;
            for (int32_t k = 0; k < count; ++k)
            {
                if (constants & (1u << k))
                    word[at++] = reinterpret_cast<uintptr_t>(code + ci + 2 * k + 1);
                else
                {
                    word[at + 1] = static_cast<uint64_t>(at) * sizeof(void*);
                    relocate[at + 1] = ~uint64_t{0};
                    at += 2;
                }
            }
            for (int32_t i = 0; i < pairs; ++i)
                made[i] = mscWordPair{{word[2 * i], word[2 * i + 1]}, {relocate[2 * i], relocate[2 * i + 1]}};
            entry.label = &&fast_prologue;
            entry.spare = count;
            entry.mid = static_cast<int32_t>(constants);
            entry.a = static_cast<int16_t>(words);
            entry.b = static_cast<int16_t>(pairs);
            entry.pairs = made;
            entry.next = ci + 2 * count;
        }
    }
    if (entry.next >= size)
        entry.label = s_entered[wordOp]; // the instruction after it would lie outside the code: left to the checks
    if (entry.label == &&fast_prologue)
        entry.hi = 0;
    else
        entry.hi = std::max(std::max(entry.a, entry.b), std::max(entry.c, entry.d));
    dec[ci] = entry;
    e = &dec[ci];
    goto* e->label;
}

// The operands of a decoded instruction: every slot inside the stack, else the word-reading body runs
// it (and reports what is wrong). Only the highest slot is compared with the stack top: one below the
// stack reads one of the null guard words (the decoder leaves slots below them undecoded), which the
// bodies' test for a null address sends to the word-reading body too.
// Goes the word-reading way unless the condition holds (an operand's address is not null).
#define MSC_NEED(condition)                                                                                       \
    if (__builtin_expect(!(condition), 0))                                                                        \
    goto op_undecoded

#define MSC_FAST_FRAME()                                                                                          \
    if (__builtin_expect(f + e->hi >= sp, 0))                                                                     \
    goto op_undecoded

// After an operator whose entry also holds the jump that follows it (mid): that jump, counted as its
// own instruction. Operators without one go straight on by their words (separate bodies, so that
// neither tests which it is).
#define MSC_FAST_JUMP_AFTER()                                                                                     \
    do                                                                                                            \
    {                                                                                                             \
        if (!MSC_SPEND())                                                                                         \
        {                                                                                                         \
            pc = code + e->mid;                                                                                   \
            goto checks;                                                                                          \
        }                                                                                                         \
        MSC_GO(e->to);                                                                                            \
    } while (0)

// After an assignment whose entry also holds the return that follows it: that return, counted as its
// own instruction, run by the return's body from the return's entry.
#define MSC_FAST_RETURN_AFTER()                                                                                   \
    do                                                                                                            \
    {                                                                                                             \
        if (!MSC_SPEND())                                                                                         \
        {                                                                                                         \
            pc = code + e->mid;                                                                                   \
            goto checks;                                                                                          \
        }                                                                                                         \
        e = e->to;                                                                                                \
        goto fast_return;                                                                                         \
    } while (0)

#define MSC_FAST_BINARY_BODY(OP, DONE)                                                                            \
    {                                                                                                             \
        MSC_FAST_FRAME();                                                                                         \
        void* const right = f[e->a];                                                                              \
        void* const left = f[e->b];                                                                               \
        void* const result = f[e->c];                                                                             \
        MSC_NEED(right);                                                                                          \
        MSC_NEED(left);                                                                                           \
        MSC_NEED(result);                                                                                         \
        mscInlineOps::Run(mscINLINE_##OP, left, right, result);                                                   \
        DONE;                                                                                                     \
    }
#define MSC_FAST_BINARY(OP)                                                                                       \
    fast_##OP:                                                                                                    \
    MSC_FAST_BINARY_BODY(OP, MSC_NEXT_BY(6))                                                                      \
    fastJump_##OP:                                                                                                \
    MSC_FAST_BINARY_BODY(OP, MSC_FAST_JUMP_AFTER())
#define MSC_FAST_ASSIGN_BODY(OP, DONE)                                                                            \
    {                                                                                                             \
        MSC_FAST_FRAME();                                                                                         \
        void* const source = f[e->a];                                                                             \
        void* const destination = f[e->c];                                                                       \
        MSC_NEED(source);                                                                                         \
        MSC_NEED(destination);                                                                                    \
        mscInlineOps::Run(mscINLINE_##OP, source, nullptr, destination);                                          \
        DONE;                                                                                                     \
    }
#define MSC_FAST_ASSIGN(OP)                                                                                       \
    fast_##OP:                                                                                                    \
    MSC_FAST_ASSIGN_BODY(OP, MSC_NEXT_BY(5))                                                                      \
    fastJump_##OP:                                                                                                \
    MSC_FAST_ASSIGN_BODY(OP, MSC_FAST_JUMP_AFTER())                                                               \
    fastReturn_##OP:                                                                                              \
    MSC_FAST_ASSIGN_BODY(OP, MSC_FAST_RETURN_AFTER())
// A comparison and the conditional jump after it: two instructions, each counted; when the budget
// ends between them the jump is left for the checks, as if run apart. The jump tests the byte just
// written (fusedOwn_, where the jump names the comparison's result slot), or the value it names.
#define MSC_FUSED(OP, TYPE, CMP)                                                                                  \
    fused_##OP:                                                                                                   \
    {                                                                                                             \
        MSC_FAST_FRAME();                                                                                         \
        void* const right = f[e->a];                                                                              \
        void* const left = f[e->b];                                                                               \
        void* const result = f[e->c];                                                                             \
        const void* const condition = f[e->d];                                                                    \
        MSC_NEED(right);                                                                                          \
        MSC_NEED(left);                                                                                           \
        MSC_NEED(result);                                                                                         \
        MSC_NEED(condition);                                                                                      \
        const bool holds = mscInline::TYPE(left) CMP mscInline::TYPE(right);                                      \
        mscInline::SetBool(result, holds);                                                                        \
        if (!MSC_SPEND())                                                                                         \
        {                                                                                                         \
            pc = code + e->mid;                                                                                   \
            goto checks;                                                                                          \
        }                                                                                                         \
        const bool go = condition == result ? holds : *static_cast<const uint8_t*>(condition) != 0;               \
        if (go)                                                                                                   \
            MSC_NEXT_BY(9);                                                                                       \
        MSC_GO(e->to);                                                                                            \
    }                                                                                                             \
    fusedOwn_##OP:                                                                                                \
    {                                                                                                             \
        MSC_FAST_FRAME();                                                                                         \
        void* const right = f[e->a];                                                                              \
        void* const left = f[e->b];                                                                               \
        void* const result = f[e->c];                                                                             \
        MSC_NEED(right);                                                                                          \
        MSC_NEED(left);                                                                                           \
        MSC_NEED(result);                                                                                         \
        const bool holds = mscInline::TYPE(left) CMP mscInline::TYPE(right);                                      \
        mscInline::SetBool(result, holds);                                                                        \
        if (!MSC_SPEND())                                                                                         \
        {                                                                                                         \
            pc = code + e->mid;                                                                                   \
            goto checks;                                                                                          \
        }                                                                                                         \
        if (holds)                                                                                                \
            MSC_NEXT_BY(9);                                                                                       \
        MSC_GO(e->to);                                                                                            \
    }
    MSC_FAST_BINARY(S32_ADD)
    MSC_FAST_BINARY(S32_SUB)
    MSC_FAST_BINARY(S32_MUL)
    MSC_FAST_BINARY(S32_DIV)
    MSC_FAST_BINARY(S32_EQ)
    MSC_FAST_BINARY(S32_NE)
    MSC_FAST_BINARY(S32_LT)
    MSC_FAST_BINARY(S32_LE)
    MSC_FAST_BINARY(S32_GT)
    MSC_FAST_BINARY(S32_GE)
    MSC_FAST_BINARY(F32_ADD)
    MSC_FAST_BINARY(F32_SUB)
    MSC_FAST_BINARY(F32_MUL)
    MSC_FAST_BINARY(F32_DIV)
    MSC_FAST_BINARY(F32_EQ)
    MSC_FAST_BINARY(F32_NE)
    MSC_FAST_BINARY(F32_LT)
    MSC_FAST_BINARY(F32_LE)
    MSC_FAST_BINARY(F32_GT)
    MSC_FAST_BINARY(F32_GE)
    MSC_FAST_BINARY(BOOL_AND)
    MSC_FAST_BINARY(BOOL_OR)
    MSC_FAST_ASSIGN(S32_ASSIGN)
    MSC_FAST_ASSIGN(S32_ADD_ASSIGN)
    MSC_FAST_ASSIGN(S32_SUB_ASSIGN)
    MSC_FAST_ASSIGN(S32_MUL_ASSIGN)
    MSC_FAST_ASSIGN(S32_DIV_ASSIGN)
    MSC_FAST_ASSIGN(F32_ASSIGN)
    MSC_FAST_ASSIGN(F32_ADD_ASSIGN)
    MSC_FAST_ASSIGN(F32_SUB_ASSIGN)
    MSC_FAST_ASSIGN(F32_MUL_ASSIGN)
    MSC_FAST_ASSIGN(F32_DIV_ASSIGN)
    MSC_FAST_ASSIGN(BOOL_ASSIGN)
    MSC_FUSED(S32_EQ, S32, ==)
    MSC_FUSED(S32_NE, S32, !=)
    MSC_FUSED(S32_LT, S32, <)
    MSC_FUSED(S32_LE, S32, <=)
    MSC_FUSED(S32_GT, S32, >)
    MSC_FUSED(S32_GE, S32, >=)
    MSC_FUSED(F32_EQ, F32, ==)
    MSC_FUSED(F32_NE, F32, !=)
    MSC_FUSED(F32_LT, F32, <)
    MSC_FUSED(F32_LE, F32, <=)
    MSC_FUSED(F32_GT, F32, >)
    MSC_FUSED(F32_GE, F32, >=)
#undef MSC_FAST_BINARY
#undef MSC_FAST_BINARY_BODY
#undef MSC_FAST_ASSIGN
#undef MSC_FAST_ASSIGN_BODY
#undef MSC_FUSED
#undef MSC_FAST_JUMP_AFTER
#undef MSC_FAST_RETURN_AFTER

// A script call as op_call does it: the references pushed in order, the frame entered (with the
// function on the call list), the function's first instruction. A body for each count of references,
// so that none tests the count. The depth limit needs no test of its own: the frames' room never
// exceeds it (FIRST_FRAMES), and a call that finds them full goes the word-reading way, which grows
// them or reports the depth.
#define MSC_FAST_CALL_ENTER(N)                                                                                    \
    sp += (N);                                                                                                    \
    {                                                                                                             \
        mscCallFrame& frame = m_frames.push_unchecked();                                                          \
        frame.base = MSC_SI;                                                                                      \
        frame.returnIndex = e->next;                                                                              \
        frame.argCount = (N);                                                                                     \
        frame.valueFloor = m_valueCount;                                                                          \
        frame.function = e->mid;                                                                                  \
    }                                                                                                             \
    f = sp;                                                                                                       \
    MSC_GO(e->to)

fast_call1:
{
    MSC_FAST_FRAME();
    void* const r0 = f[e->a];
    MSC_NEED(r0);
    MSC_NEED(sp + 1 <= stackEnd && !m_frames.full());
    sp[0] = r0;
    MSC_FAST_CALL_ENTER(1);
}

fast_call2:
{
    MSC_FAST_FRAME();
    void* const r0 = f[e->a];
    void* const r1 = f[e->b];
    MSC_NEED(r0);
    MSC_NEED(r1);
    MSC_NEED(sp + 2 <= stackEnd && !m_frames.full());
    sp[0] = r0;
    sp[1] = r1;
    MSC_FAST_CALL_ENTER(2);
}

fast_call3:
{
    MSC_FAST_FRAME();
    void* const r0 = f[e->a];
    void* const r1 = f[e->b];
    void* const r2 = f[e->c];
    MSC_NEED(r0);
    MSC_NEED(r1);
    MSC_NEED(r2);
    MSC_NEED(sp + 3 <= stackEnd && !m_frames.full());
    sp[0] = r0;
    sp[1] = r1;
    sp[2] = r2;
    MSC_FAST_CALL_ENTER(3);
}

fast_call4:
{
    MSC_FAST_FRAME();
    void* const r0 = f[e->a];
    void* const r1 = f[e->b];
    void* const r2 = f[e->c];
    void* const r3 = f[e->d];
    MSC_NEED(r0);
    MSC_NEED(r1);
    MSC_NEED(r2);
    MSC_NEED(r3);
    MSC_NEED(sp + 4 <= stackEnd && !m_frames.full());
    sp[0] = r0;
    sp[1] = r1;
    sp[2] = r2;
    sp[3] = r3;
    MSC_FAST_CALL_ENTER(4);
}
#undef MSC_FAST_CALL_ENTER

fast_prologue:
{
    // Several plain values and constants in a row, each counted: their words written two at a time
    // from the prepared ones (the word after an odd count lies above the new top, where nothing is
    // kept). Run apart when the budget or the stack would end among them.
    const int32_t count = e->spare;
    const int32_t pairs = e->b;
    if (__builtin_expect(budget < count - 1 || sp + 2 * pairs > stackEnd, 0))
        goto op_undecoded;
    budget -= count - 1;
    const mscWordPair* const made = e->pairs;
#if defined(__SSE2__)
    const __m128i at = _mm_set1_epi64x(static_cast<long long>(reinterpret_cast<uintptr_t>(sp)));
#define MSC_PROLOGUE_PAIR(i)                                                                                      \
    case (i) + 1:                                                                                                 \
        _mm_storeu_si128(reinterpret_cast<__m128i*>(sp + 2 * (i)),                                                \
                         _mm_add_epi64(_mm_load_si128(reinterpret_cast<const __m128i*>(made[i].word)),            \
                                       _mm_and_si128(at, _mm_load_si128(                                          \
                                                             reinterpret_cast<const __m128i*>(made[i].relocate))))); \
        [[fallthrough]]
#else
    const uint64_t at = reinterpret_cast<uintptr_t>(sp);
#define MSC_PROLOGUE_PAIR(i)                                                                                      \
    case (i) + 1:                                                                                                 \
        sp[2 * (i)] = reinterpret_cast<void*>(made[i].word[0] + (made[i].relocate[0] & at));                      \
        sp[2 * (i) + 1] = reinterpret_cast<void*>(made[i].word[1] + (made[i].relocate[1] & at));                  \
        [[fallthrough]]
#endif
    // Entered at the count of pairs: no loop to run.
    switch (pairs)
    {
        MSC_PROLOGUE_PAIR(30); MSC_PROLOGUE_PAIR(29); MSC_PROLOGUE_PAIR(28); MSC_PROLOGUE_PAIR(27);
        MSC_PROLOGUE_PAIR(26); MSC_PROLOGUE_PAIR(25); MSC_PROLOGUE_PAIR(24); MSC_PROLOGUE_PAIR(23);
        MSC_PROLOGUE_PAIR(22); MSC_PROLOGUE_PAIR(21); MSC_PROLOGUE_PAIR(20); MSC_PROLOGUE_PAIR(19);
        MSC_PROLOGUE_PAIR(18); MSC_PROLOGUE_PAIR(17); MSC_PROLOGUE_PAIR(16); MSC_PROLOGUE_PAIR(15);
        MSC_PROLOGUE_PAIR(14); MSC_PROLOGUE_PAIR(13); MSC_PROLOGUE_PAIR(12); MSC_PROLOGUE_PAIR(11);
        MSC_PROLOGUE_PAIR(10); MSC_PROLOGUE_PAIR(9); MSC_PROLOGUE_PAIR(8); MSC_PROLOGUE_PAIR(7);
        MSC_PROLOGUE_PAIR(6); MSC_PROLOGUE_PAIR(5); MSC_PROLOGUE_PAIR(4); MSC_PROLOGUE_PAIR(3);
        MSC_PROLOGUE_PAIR(2); MSC_PROLOGUE_PAIR(1); MSC_PROLOGUE_PAIR(0);
    default: break;
    }
#undef MSC_PROLOGUE_PAIR
    sp += e->a;
    MSC_NEXT_BY(2 * count);
}

fast_newPlain:
    if (__builtin_expect(sp + 2 > stackEnd, 0))
        goto op_undecoded;
    sp[0] = nullptr;
    sp[1] = sp;
    sp += 2;
    MSC_NEXT_BY(2);

fast_pushConst:
    if (__builtin_expect(sp >= stackEnd, 0))
        goto op_undecoded;
    *sp++ = const_cast<int32_t*>(e->words); // the constant word itself
    MSC_NEXT_BY(2);

fast_jump:
    MSC_GO(e->to);

fast_return:
{
    // As op_return, for a frame entered inside this run (not the bottom frame, whose return index is
    // -1) that holds no values to destroy and returns inside the code: the caller's frame again and
    // the instruction after the call. e is the return's entry, its instruction counted. Anything else
    // goes the word-reading way.
    const mscCallFrame& frame = m_frames.back();
    if (__builtin_expect(static_cast<uint32_t>(frame.returnIndex) >= t.size ||
                             m_valueCount > frame.valueFloor,
                         0))
    {
        pc = code + (e - dec) + 1;
        goto op_return;
    }
    const int32_t returnIndex = frame.returnIndex;
    sp = stack + (frame.base - frame.argCount);
    m_frames.pop_back();
    f = stack + m_frames.back().base;
    MSC_GO(dec + returnIndex);
}

fast_jumpIfFalse:
{
    MSC_FAST_FRAME();
    const void* const condition = f[e->a];
    MSC_NEED(condition);
    if (*static_cast<const uint8_t*>(condition) != 0)
        MSC_NEXT_BY(3);
    MSC_GO(e->to);
}
#undef MSC_FAST_FRAME
#undef MSC_NEED

// Entries of the word-reading bodies from the decoded form, which keeps only e: pc is set past the
// opcode word.
in_end: pc = code + (e - dec) + 1; goto op_end;
in_stringEnd: pc = code + (e - dec) + 1; goto op_stringEnd;
in_return: pc = code + (e - dec) + 1; goto op_return;
in_newValue: pc = code + (e - dec) + 1; goto op_newValue;
in_pushConst: pc = code + (e - dec) + 1; goto op_pushConst;
in_freeSlot: pc = code + (e - dec) + 1; goto op_freeSlot;
in_pop: pc = code + (e - dec) + 1; goto op_pop;
in_call: pc = code + (e - dec) + 1; goto op_call;
in_callNative: pc = code + (e - dec) + 1; goto op_callNative;
in_jump: pc = code + (e - dec) + 1; goto op_jump;
in_jumpIfFalse: pc = code + (e - dec) + 1; goto op_jumpIfFalse;
in_jumpIfZero: pc = code + (e - dec) + 1; goto op_jumpIfZero;
in_jumpIfZeroF32: pc = code + (e - dec) + 1; goto op_jumpIfZeroF32;
in_jumpRel: pc = code + (e - dec) + 1; goto op_jumpRel;
in_jumpRelIfFalse: pc = code + (e - dec) + 1; goto op_jumpRelIfFalse;
in_yield: pc = code + (e - dec) + 1; goto op_yield;

op_stringEnd:
    MSC_NEXT();

op_return:
{
    const mscCallFrame frame = m_frames.back();
    const int32_t returning = CurrentFunction();
    if (m_valueCount > frame.valueFloor)
        DestroyValues(frame.valueFloor);
    if (frame.returnIndex == -1)
    {
        m_returned = true; // the bottom frame ended: the call is finished
        goto stop;
    }
    sp = stack + (frame.base - frame.argCount);
    pc = code + frame.returnIndex;
    m_frames.pop_back();
    f = stack + m_frames.back().base;
    if (t.lineChecks)
        g_mscBreakPointsCtrl->ReplaceStepFunction(returning, CurrentFunction());
    MSC_NEXT();
}

op_newValue:
{
    const int32_t type = *pc++;
    if (__builtin_expect(static_cast<uint32_t>(type) >= t.typeCount, 0))
    {
        Fault("Script type index unknown", type, MSC_SI, MSC_CI);
        goto stop;
    }
    const TypeInfo& info = m_typeInfo[static_cast<size_t>(type)];
    if (__builtin_expect(info.plainWord != 0 && sp + 2 <= stackEnd, 1))
    {
        // s32, f32, kxBool: one zeroed word and its address.
        sp[0] = nullptr;
        sp[1] = sp;
        sp += 2;
        MSC_NEXT();
    }
    const uint32_t words = info.words;
    if (sp + words + 1 > stackEnd)
    {
        Fault("Script stack overflow", static_cast<int32_t>(words + 1), MSC_SI, MSC_CI);
        goto stop;
    }
    // Zeroed first: a value the script reads before writing it reads 0, never old stack words.
    void** place = sp;
    for (uint32_t k = 0; k < words; ++k)
        place[k] = nullptr;
    if (info.construct)
        info.construct(place);
    place[words] = place;
    if (info.destroy)
    {
        m_valueAddresses.push_back(place);
        m_valueTypes.push_back(type);
        m_valueCount = static_cast<int32_t>(m_valueAddresses.size());
    }
    sp += words + 1;
    MSC_NEXT();
}

op_pushConst:
    if (sp >= stackEnd)
    {
        Fault("Script stack overflow", 1, MSC_SI, MSC_CI);
        goto stop;
    }
    *sp++ = const_cast<int32_t*>(pc);
    ++pc;
    MSC_NEXT();

op_freeSlot:
{
    const int32_t slot = *pc++;
    const int32_t index = MSC_BASE + slot;
    if (static_cast<uint32_t>(index) >= static_cast<uint32_t>(sp - stack))
    {
        Fault("Script slot outside the stack", slot, MSC_SI, MSC_CI);
        goto stop;
    }
    if (stack[index])
    {
        kxFREE(stack[index], kxMEM_OBJECT);
        stack[index] = nullptr; // freed once
    }
    MSC_NEXT();
}

op_pop:
    if (sp <= stack)
    {
        Fault("Script stack underflow", 0, MSC_SI, MSC_CI);
        goto stop;
    }
    --sp;
    MSC_NEXT();

op_call:
{
    const int32_t function = *pc++;
    if (static_cast<uint32_t>(function) >= t.functionCount)
    {
        Fault("Script function index unknown", function, MSC_SI, MSC_CI);
        goto stop;
    }
    if (static_cast<int32_t>(m_frames.size()) >= mscSTACK_SLOTS)
    {
        // Only a call that pushes nothing can nest this deep without filling the stack first.
        Fault("Script call depth overflow", static_cast<int32_t>(m_frames.size()), MSC_SI, MSC_CI);
        goto stop;
    }
    const uint32_t entryPoint = t.functions[function].entryPoint;
    const int32_t count = pushArguments(); // still resolved in the caller's frame
    if (count < 0)
        goto stop;
    f = sp;
    m_frames.push_back(mscCallFrame{MSC_SI, MSC_CI, count, m_valueCount, function});
    if (!jumpTo(entryPoint))
        goto stop;
    MSC_NEXT();
}

op_callNative:
{
    const uint32_t function = static_cast<uint32_t>(*pc++);
    mscNativeHandler handler = nullptr;
    if (function < t.functionCount)
    {
        const uint8_t inlineOp = t.inlineOps[function];
        if (inlineOp != mscINLINE_NONE && t.end - pc >= 7)
        {
            // An operator of the value types: run in place from the references (two operands:
            // right, left, result; assignments: source, destination), as its native would. Anything
            // unusual goes the native's own way below.
            const int32_t* const start = pc;
            auto quiet = [&]() __attribute__((always_inline)) -> void* {
                const int32_t ref = *pc;
                if (ref < mscBC_FIRST_OPCODE)
                {
                    const int32_t index = MSC_BASE + ref;
                    if (static_cast<uint32_t>(index) >= static_cast<uint32_t>(sp - stack))
                        return nullptr;
                    pc += 1;
                    return stack[index];
                }
                if (ref != BC_GLOBAL || static_cast<uint32_t>(pc[1]) >= t.globalCount)
                    return nullptr;
                pc += 2;
                return t.globals[pc[-1]];
            };
            const mscEInlineOp op = static_cast<mscEInlineOp>(inlineOp);
            if (mscInlineOps::IsStringOp(op))
            {
                // "s = s + x": OpAdd(right x, left s, temporary t) directly followed by OpAssign(source
                // t, destination s). Appending x to s in place gives s the same text without copying
                // s twice; t, read by nothing else, keeps its former text. Both instructions count.
                // Left to the natives when a debugger watches, when either text has no buffer (the
                // natives' own rules for those apply) or when the budget ends between the two.
                if (op == mscINLINE_STR_ADD && !t.lineChecks && budget != 0 && t.end - pc >= 14)
                {
                    void* right = quiet();
                    void* left = right ? quiet() : nullptr;
                    void* temp = left ? quiet() : nullptr;
                    if (temp && pc[0] == BC_END_ARGS && pc[1] == BC_CALL_NATIVE &&
                        static_cast<uint32_t>(pc[2]) < t.functionCount && t.inlineOps[pc[2]] == mscINLINE_STR_ASSIGN)
                    {
                        const int32_t* const second = pc;
                        pc += 3;
                        void* source = quiet();
                        void* destination = source ? quiet() : nullptr;
                        kxString& text = *static_cast<kxString*>(left);
                        const kxString& piece = *static_cast<const kxString*>(right);
                        if (destination && *pc == BC_END_ARGS && source == temp && destination == left &&
                            temp != left && temp != right && text.GetBuffer() && piece.GetBuffer())
                        {
                            ++pc;
                            --budget;
                            text.Append(piece);
                            MSC_NEXT();
                        }
                        pc = second;
                    }
                }
            }
            else if (mscInlineOps::IsAssignment(op))
            {
                void* source = quiet();
                void* destination = source ? quiet() : nullptr;
                if (destination && *pc == BC_END_ARGS)
                {
                    ++pc;
                    mscInlineOps::Run(op, source, nullptr, destination);
                    MSC_NEXT();
                }
            }
            else
            {
                void* right = quiet();
                void* left = right ? quiet() : nullptr;
                void* result = left ? quiet() : nullptr;
                if (result && *pc == BC_END_ARGS)
                {
                    ++pc;
                    mscInlineOps::Run(op, left, right, result);
                    MSC_NEXT();
                }
            }
            pc = start;
        }
        if (t.functions[function].kind == mscFUNC_NATIVE)
            handler = t.functions[function].handler;
    }
    else
        handler = m_functions->GetNative(function); // reports the index as a compilation fault
    if (!handler)
    {
        // Nothing to call: its references are skipped, never run as instructions.
        while (pc < t.end && *pc != BC_END_ARGS)
            pc += *pc == BC_GLOBAL ? 2 : 1;
        ++pc;
        MSC_NEXT();
    }
    const int32_t count = pushArguments();
    if (count < 0)
        goto stop;
    m_codeIndex = MSC_CI; // where the native was called from, for its reports
    handler(sp);
    sp -= count;
    if (m_abort)
        goto stop; // stopped or reset by the native
    if (__builtin_expect(g_mscTableEdits != t.edits, 0))
    {
        if (m_byteCode->GetWordAddress(0) != code)
        {
            Fault("Script code moved under a running call", static_cast<int32_t>(function), MSC_SI, MSC_CI);
            m_abort = true;
            goto stop;
        }
        refresh();
        dec = m_control->GetDecodedCode(&&op_decode);
    }
    MSC_NEXT();
}

op_jump:
    if (!jumpTo(*pc))
        goto stop;
    MSC_NEXT();

op_jumpIfFalse:
{
    const void* address = reference();
    if (!address)
        goto stop;
    if (*static_cast<const uint8_t*>(address) != 0)
        ++pc;
    else if (!jumpTo(*pc))
        goto stop;
    MSC_NEXT();
}

// s32 and f32 conditions test their whole value: 256 and 1.0 are true, 0 and -0.0 false.
op_jumpIfZero:
{
    const void* address = reference();
    if (!address)
        goto stop;
    int32_t value;
    std::memcpy(&value, address, sizeof value);
    if (value != 0)
        ++pc;
    else if (!jumpTo(*pc))
        goto stop;
    MSC_NEXT();
}

op_jumpIfZeroF32:
{
    const void* address = reference();
    if (!address)
        goto stop;
    float value;
    std::memcpy(&value, address, sizeof value);
    if (value != 0.0f)
        ++pc;
    else if (!jumpTo(*pc))
        goto stop;
    MSC_NEXT();
}

op_jumpRel:
    if (!jumpTo(static_cast<int64_t>(MSC_CI) + *pc + 1))
        goto stop;
    MSC_NEXT();

op_jumpRelIfFalse:
{
    const void* address = reference();
    if (!address)
        goto stop;
    if (*static_cast<const uint8_t*>(address) != 0)
        ++pc;
    else if (!jumpTo(static_cast<int64_t>(MSC_CI) + *pc + 1))
        goto stop;
    MSC_NEXT();
}

op_yield:
    yielded = true;
    goto stop;

op_end:
    goto stop;

op_unknown:
    // Also BC_STRING_BEGIN, BC_GLOBAL and BC_END_ARGS, which are never instructions.
    kxERROR(kxERR_WARNING, "ByteCode inconnu = %d, PileIdx = %d, CodeIdx = %d", word, MSC_SI, MSC_CI);

stop:
    m_codeIndex = MSC_CI;
    m_stackIndex = MSC_SI;
#undef MSC_NEXT
#undef MSC_GO
#undef MSC_NEXT_BY
#undef MSC_SPEND
#undef MSC_SI
#undef MSC_CI
#undef MSC_BASE
    m_budgetLeft = static_cast<uint32_t>(budget);
    m_executed += static_cast<uint64_t>(budgetAtStart - budget);
    return yielded;
}
