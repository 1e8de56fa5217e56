#include "KXLIB/script/mscScriptDecoder.h"

#include "KXLIB/Core/Base/kxMem.h"
#include "KXLIB/Core/kxError.h"
#include "KXLIB/script/mscBreakPointsCtrl.h"
#include "KXLIB/script/mscByteCodeCtrl.h"
#include "KXLIB/script/mscDecoderCtrl.h"
#include "KXLIB/script/mscFunctionCtrl.h"
#include "KXLIB/script/mscGlobalVariableCtrl.h"
#include "KXLIB/script/mscTypeCtrl.h"

#include <cstring>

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
    m_stack.resize(mscSTACK_SLOTS, nullptr);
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
    if (m_frames.capacity() < 32)
        m_frames.reserve(32);
    m_frames.clear();
    m_frames.push_back(mscCallFrame{count, -1, 0, 0});
    m_callList.clear();
    m_callList.push_back(function);
    m_stackIndex = 0;
    for (int32_t i = 0; i < count; ++i)
        m_stack[m_stackIndex++] = addresses[i];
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
    const int32_t base = count;
    const int32_t params = m_functions->GetParamCount(function);
    for (int32_t k = 0; k < count && k < SCRATCH_VALUES && k <= params; ++k)
    {
        if (m_stack[base - 1 - k])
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
        m_stack[base - 1 - k] = m_scratch[k];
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
            FunctionName(m_callList.empty() ? -1 : m_callList.front()), m_budgetLimit,
            FunctionName(m_callList.empty() ? -1 : m_callList.back()), codeIndex);
}

// ---- the interpreter loop -------------------------------------------------------------------------

bool mscScriptDecoder::Run()
{
    if (m_abort)
        return false;

    // The code moves when more scripts are compiled. Before the first instruction that is harmless;
    // afterwards the stack holds addresses of literals in the old code, so the run cannot go on.
    const int32_t* code = m_byteCode->GetWordAddress(0);
    if (code != m_code)
    {
        if (m_ran)
        {
            Fault("Script code moved under a suspended call", m_callList.empty() ? -1 : m_callList.back(),
                  m_stackIndex, m_codeIndex);
            m_abort = true;
            return false;
        }
        m_code = code;
    }
    m_ran = true;

    uint32_t codeSize = static_cast<uint32_t>(m_byteCode->GetSize());
    void** const stack = m_stack.data();
    mscBreakPointsCtrl* const breakPoints = g_mscBreakPointsCtrl;
    const uint32_t typeCount = static_cast<uint32_t>(m_types->GetTypeCount());
    int32_t ci = m_codeIndex;
    int32_t si = m_stackIndex;
    int32_t base = m_frames.back().base;
    uint32_t budget = m_budgetLeft;
    const uint32_t budgetAtStart = budget;
    bool yielded = false;

    // Resolves one operand reference against the current frame into address; false on a bad slot.
    auto operand = [&](void*& address) -> bool {
        const int32_t word = code[ci++];
        if (word == BC_GLOBAL)
        {
            const int32_t global = code[ci++];
            if (static_cast<uint32_t>(global) >= static_cast<uint32_t>(m_globals->GetCount()))
            {
                Fault("Script global index unknown", global, si, ci);
                return false;
            }
            address = m_globals->GetValueAddress(global);
            if (!address)
            {
                m_globals->MakeValue(global); // a global declared extern gets its storage on first use
                address = m_globals->GetValueAddress(global);
            }
            return true;
        }
        const int32_t index = base + word;
        if (static_cast<uint32_t>(index) >= static_cast<uint32_t>(mscSTACK_SLOTS))
        {
            Fault("Script slot outside the stack", word, si, ci);
            return false;
        }
        address = stack[index];
        return true;
    };
    // Pushes the addresses of a call's references up to BC_END_ARGS; their count, -1 on a fault.
    auto pushArguments = [&]() -> int32_t {
        int32_t count = 0;
        for (;;)
        {
            if (static_cast<uint32_t>(ci) >= codeSize)
            {
                Fault("Script call without BC_END_ARGS", count, si, ci);
                return -1;
            }
            if (code[ci] == BC_END_ARGS)
            {
                ++ci;
                return count;
            }
            void* address = nullptr;
            if (!operand(address))
                return -1;
            if (si >= mscSTACK_SLOTS)
            {
                Fault("Script stack overflow", count + 1, si, ci);
                return -1;
            }
            stack[si++] = address;
            ++count;
        }
    };

    for (;;)
    {
        if (budget == 0)
        {
            ReportBudget(ci);
            m_abort = true;
            break;
        }
        --budget;
        if (static_cast<uint32_t>(ci) >= codeSize)
        {
            Fault("Script code index outside the code", ci, si, ci);
            break;
        }
        if (breakPoints && breakPoints->NeedsLineChecks())
        {
            breakPoints->SetCurrentFunction(m_callList.empty() ? -1 : m_callList.back());
            const mscCodeLine* line = m_byteCode->GetLineRecord(ci);
            if (line && !breakPoints->CheckLine(*line))
                break;
        }

        const int32_t word = code[ci++];
        switch (word)
        {
        case BC_STRING_END:
            continue;

        case BC_RETURN:
        {
            const mscCallFrame frame = m_frames.back();
            const int32_t returning = m_callList.empty() ? -1 : m_callList.back();
            if (!m_callList.empty())
                m_callList.pop_back();
            DestroyValues(frame.valueFloor);
            if (frame.returnIndex == -1)
                break; // the bottom frame ended: the call is finished
            si = frame.base - frame.argCount;
            ci = frame.returnIndex;
            m_frames.pop_back();
            base = m_frames.back().base;
            if (breakPoints && !m_callList.empty())
                breakPoints->ReplaceStepFunction(returning, m_callList.back());
            continue;
        }

        case BC_NEW_LOCAL:
        case BC_NEW_TEMP:
        {
            const int32_t type = code[ci++];
            if (static_cast<uint32_t>(type) >= typeCount)
            {
                Fault("Script type index unknown", type, si, ci);
                break;
            }
            const mscTypeRecord& record = m_types->GetType(type);
            const int32_t words = static_cast<int32_t>(record.size / 4);
            if (si + words + 1 > mscSTACK_SLOTS)
            {
                Fault("Script stack overflow", words + 1, si, ci);
                break;
            }
            // Zeroed first: a value the script reads before writing it reads 0, never old stack words.
            void** place = stack + si;
            for (int32_t k = 0; k < words; ++k)
                place[k] = nullptr;
            if (record.Construct)
                record.Construct(place);
            stack[si + words] = place;
            if (record.Destroy)
            {
                m_valueAddresses.push_back(place);
                m_valueTypes.push_back(type);
            }
            si += words + 1;
            continue;
        }

        case BC_PUSH_CONST:
            if (si >= mscSTACK_SLOTS)
            {
                Fault("Script stack overflow", 1, si, ci);
                break;
            }
            stack[si++] = const_cast<int32_t*>(code + ci);
            ++ci;
            continue;

        case BC_FREE_SLOT:
        {
            const int32_t slot = code[ci++];
            const int32_t index = base + slot;
            if (static_cast<uint32_t>(index) >= static_cast<uint32_t>(mscSTACK_SLOTS))
            {
                Fault("Script slot outside the stack", slot, si, ci);
                break;
            }
            if (stack[index])
            {
                kxFREE(stack[index], kxMEM_OBJECT);
                stack[index] = nullptr; // freed once
            }
            continue;
        }

        case BC_POP:
            if (si <= 0)
            {
                Fault("Script stack underflow", si, si, ci);
                break;
            }
            --si;
            continue;

        case BC_CALL:
        {
            const int32_t function = code[ci++];
            if (function < 0 || function >= m_functions->GetCount())
            {
                Fault("Script function index unknown", function, si, ci);
                break;
            }
            const int32_t entryPoint = static_cast<int32_t>(m_functions->GetEntryPoint(function));
            const int32_t count = pushArguments(); // still resolved in the caller's frame
            if (count < 0)
                break;
            m_frames.push_back(mscCallFrame{si, ci, count, static_cast<int32_t>(m_valueAddresses.size())});
            base = si;
            m_callList.push_back(function);
            ci = entryPoint;
            continue;
        }

        case BC_CALL_NATIVE:
        {
            const uint32_t function = static_cast<uint32_t>(code[ci++]);
            const mscNativeHandler handler = m_functions->GetNative(function);
            if (!handler)
            {
                // Nothing to call: its references are skipped, never run as instructions.
                while (static_cast<uint32_t>(ci) < codeSize && code[ci] != BC_END_ARGS)
                    ci += code[ci] == BC_GLOBAL ? 2 : 1;
                ++ci;
                continue;
            }
            const int32_t count = pushArguments();
            if (count < 0)
                break;
            m_stackIndex = si;
            m_codeIndex = ci;
            handler(stack + si);
            si -= count;
            if (m_abort)
                break; // stopped or reset by the native
            if (m_byteCode->GetWordAddress(0) != code)
            {
                Fault("Script code moved under a running call", static_cast<int32_t>(function), si, ci);
                m_abort = true;
                break;
            }
            codeSize = static_cast<uint32_t>(m_byteCode->GetSize());
            continue;
        }

        case BC_JUMP:
            ci = code[ci];
            continue;

        case BC_JUMP_IF_FALSE:
        {
            void* address = nullptr;
            if (!operand(address))
                break;
            if (*static_cast<const uint8_t*>(address) != 0)
                ++ci;
            else
                ci = code[ci];
            continue;
        }

        case BC_JUMP_REL:
            ci = ci + code[ci] + 1;
            continue;

        case BC_JUMP_REL_IF_FALSE:
        {
            void* address = nullptr;
            if (!operand(address))
                break;
            if (*static_cast<const uint8_t*>(address) != 0)
                ++ci;
            else
                ci = ci + code[ci] + 1;
            continue;
        }

        case BC_YIELD:
        case BC_YIELD2:
            yielded = true;
            break;

        case BC_END:
            break;

        default:
            // Also BC_STRING_BEGIN, BC_GLOBAL and BC_END_ARGS, which are never instructions.
            kxERROR(kxERR_WARNING, "ByteCode inconnu = %d, PileIdx = %d, CodeIdx = %d", word, si, ci);
            break;
        }
        break; // every case that does not continue ends the run
    }

    m_codeIndex = ci;
    m_stackIndex = si;
    m_budgetLeft = budget;
    m_executed += budgetAtStart - budget;
    return yielded;
}
