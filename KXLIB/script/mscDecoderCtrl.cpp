/*
 * Runs compiled script functions, either at once or as latent scripts that are resumed pass after
 * pass until they stop yielding. Each start goes through Admit first. Immediate calls use the main
 * context, or a temporary one when it is busy, while each latent script owns a context in
 * m_latents. A latent key of 0 marks a context as finished, and finished contexts are deleted only
 * outside a pass. The inline and decoded tables are caches, rebuilt when g_mscTableEdits moves.
 */
#include "KXLIB/script/mscDecoderCtrl.h"

#include "KXLIB/Core/Base/kxMem.h"
#include "KXLIB/Core/kxLocalScope.h"
#include "KXLIB/script/mscBreakPointsCtrl.h"
#include "KXLIB/script/mscByteCodeCtrl.h"
#include "KXLIB/script/mscFunctionCtrl.h"
#include "KXLIB/script/mscGlobalVariableCtrl.h"
#include "KXLIB/script/mscInlineOps.h"
#include "KXLIB/script/mscTableEdits.h"
#include "KXLIB/script/mscTypeCtrl.h"

#include <new>
#include <optional>

mscDecoderCtrl* g_mscDecoderCtrl = nullptr;

namespace
{
// Keys of latent scripts: one count for the process, never reused.
int32_t s_nextLatentKey = 1;
}

mscDecoderCtrl::mscDecoderCtrl()
    : m_types(nullptr), m_globals(nullptr), m_functions(nullptr), m_byteCode(nullptr), m_mainRunning(false),
      m_inPass(false), m_time(0), m_budget(mscDEFAULT_INSTRUCTION_BUDGET), m_inlineOpsEdits(0),
      m_inlineOpsBuilt(false), m_decodedEdits(0), m_decodedCode(nullptr), m_decodedUndecoded(nullptr),
      m_wordPairsRoom(0), m_wordPairsTaken(0)
{
}

mscDecoderCtrl::~mscDecoderCtrl()
{
    for (mscScriptDecoder* context : m_latents)
        DeleteContext(context);
    m_latents.clear();
    if (g_mscDecoderCtrl == this)
        g_mscDecoderCtrl = nullptr;
}

void mscDecoderCtrl::Link(mscTypeCtrl* types, mscGlobalVariableCtrl* globals, mscFunctionCtrl* functions,
                          mscByteCodeCtrl* byteCode)
{
    m_types = types;
    m_globals = globals;
    m_functions = functions;
    m_byteCode = byteCode;
    m_globals->Link(types);
    // Comes last, so that the context finds the controller's tables already set.
    m_main.Init(this);
}

int32_t mscDecoderCtrl::FindFunction(const kxString& name, const kxVString& paramTypes) const
{
    return m_functions->Find(name, paramTypes, 0);
}

const uint8_t* mscDecoderCtrl::GetInlineOps()
{
    // The flag is needed besides the counter: both counters may be 0 before the first build, and
    // the empty table would pass for current.
    if (!m_inlineOpsBuilt || m_inlineOpsEdits != g_mscTableEdits)
    {
        const int32_t count = m_functions->GetCount();
        m_inlineOps.assign(static_cast<size_t>(count), mscINLINE_NONE);
        for (int32_t i = 0; i < count; ++i)
        {
            const mscFunctionEntry& entry = m_functions->GetEntry(i);
            if (entry.kind == mscFUNC_NATIVE)
                m_inlineOps[static_cast<size_t>(i)] = mscInlineOps::Find(entry.handler);
        }
        m_inlineOpsEdits = g_mscTableEdits;
        m_inlineOpsBuilt = true;
    }
    return m_inlineOps.data();
}

mscDecodedOp* mscDecoderCtrl::GetDecodedCode(const void* undecoded)
{
    const int32_t* const code = m_byteCode->GetWordAddress(0);
    const size_t size = static_cast<size_t>(m_byteCode->GetSize());
    // The cache holds only for the same table edits, code address, code size and label. When one
    // differs, the whole array starts again as undecoded, and pointers into the old one must no
    // longer be used.
    if (m_decodedEdits != g_mscTableEdits || m_decodedCode != code || m_decoded.size() != size ||
        m_decodedUndecoded != undecoded)
    {
        mscDecodedOp blank{};
        blank.label = undecoded;
        m_decoded.assign(size, blank);
        // One pair per two code words, plus one: 11 words give room for 6 pairs. The extra alignof
        // bytes below leave space for aligning the start.
        m_wordPairsRoom = size / 2 + 1;
        m_wordPairs.assign(m_wordPairsRoom * sizeof(mscWordPair) + alignof(mscWordPair), 0);
        m_wordPairsTaken = 0;
        m_decodedEdits = g_mscTableEdits;
        m_decodedCode = code;
        m_decodedUndecoded = undecoded;
    }
    return m_decoded.data();
}

mscWordPair* mscDecoderCtrl::TakeWordPairs(size_t pairs)
{
    // Written as a subtraction because the taken count never exceeds the room, whereas adding
    // pairs to it could overflow. Null means the room is used up.
    if (pairs > m_wordPairsRoom - m_wordPairsTaken)
        return nullptr;
    // Rounds the address up to the alignment: with 8, a buffer at 0x1003 starts its pairs at
    // 0x1008.
    const uintptr_t start = (reinterpret_cast<uintptr_t>(m_wordPairs.data()) + alignof(mscWordPair) - 1) &
                            ~uintptr_t{alignof(mscWordPair) - 1};
    mscWordPair* const taken = reinterpret_cast<mscWordPair*>(start) + m_wordPairsTaken;
    m_wordPairsTaken += pairs;
    return taken;
}

void mscDecoderCtrl::SetInstructionBudget(uint32_t budget)
{
    // Latent contexts are not touched here; they take the new budget at their next pass.
    m_budget = budget;
    m_main.SetInstructionBudget(budget);
}

// ---- calls ----------------------------------------------------------------------------------------

bool mscDecoderCtrl::Admit(int32_t function, int32_t latent) const
{
    mscBreakPointsCtrl* breakPoints = g_mscBreakPointsCtrl;
    // Only a compiled script function can run; the controller also blocks failed and unknown sources.
    bool blocked = function < 0 || function >= m_functions->GetCount() ||
                   m_functions->GetEntry(function).kind != mscFUNC_SCRIPT;
    if (!blocked && breakPoints)
        blocked = breakPoints->IsBlocked(function);
    if (blocked)
    {
        if (breakPoints)
            breakPoints->OnCallRefused(function);
        return false;
    }
    // Each admitted start is announced here, so Admit must be called once per start and not as a
    // mere query.
    if (breakPoints)
        breakPoints->OnCallStart(function, latent);
    return true;
}

bool mscDecoderCtrl::Call(int32_t function, void* result, void* a1, void* a2, void* a3, void* a4, void* a5, void* a6)
{
    if (!Admit(function, 0))
        return false;
    if (m_mainRunning)
    {
        // A call made from inside a running call: the main context must not be re-entered.
        RunNested(function, result, a1, a2, a3, a4, a5, a6);
        return false;
    }
    m_mainRunning = true;
    // m_running is a stack with the innermost running context last, hence the strict push and pop
    // around each run.
    m_running.push_back(&m_main);
    m_main.CallAndRun(function, result, a1, a2, a3, a4, a5, a6);
    m_running.pop_back();
    m_mainRunning = false;
    return false;
}

void mscDecoderCtrl::CallNested(int32_t function, void* result, void* a1, void* a2, void* a3, void* a4, void* a5,
                                void* a6)
{
    // Takes a fresh context even when the main one is free.
    if (Admit(function, 0))
        RunNested(function, result, a1, a2, a3, a4, a5, a6);
}

void mscDecoderCtrl::RunNested(int32_t function, void* result, void* a1, void* a2, void* a3, void* a4, void* a5,
                               void* a6)
{
    mscScriptDecoder* context = NewContext();
    if (!context)
        return;
    // Listed while it runs, so that Reset can abort it; it leaves the list before being deleted.
    m_nested.push_back(context);
    m_running.push_back(context);
    context->CallAndRun(function, result, a1, a2, a3, a4, a5, a6);
    m_running.pop_back();
    m_nested.pop_back();
    DeleteContext(context);
}

mscScriptDecoder* mscDecoderCtrl::NewContext()
{
    void* block = kxALLOC(sizeof(mscScriptDecoder), 1, kxHEAP_SCRIPT, kxMEM_OBJECT);
    if (!block)
        return nullptr; // reported by the memory manager
    mscScriptDecoder* context = new (block) mscScriptDecoder();
    context->Init(this);
    return context;
}

void mscDecoderCtrl::DeleteContext(mscScriptDecoder* context)
{
    // The object was built by placement new in a kxALLOC block, so its destructor is called by
    // hand and the block freed with the same kind.
    context->~mscScriptDecoder();
    kxFREE(context, kxMEM_OBJECT);
}

// ---- latent scripts -------------------------------------------------------------------------------

int32_t mscDecoderCtrl::StartLatent(int32_t function, void* result, void* a1, void* a2, void* a3, void* a4, void* a5)
{
    // 0 means that nothing was started; keys begin at 1. On success the script is only prepared,
    // and its first instructions run in a later RunLatents.
    if (!Admit(function, 1))
        return 0;
    mscScriptDecoder* context = NewContext();
    if (!context)
        return 0;
    const int32_t key = s_nextLatentKey++;
    context->SetLatentKey(key);
    // The local state at the start is remembered, and RunLatents recreates it around each run.
    context->SetLocal(kxLocalScope::s_IsActive());
    context->Prepare(function, result, a1, a2, a3, a4, a5);
    m_latents.push_back(context);
    return key;
}

void mscDecoderCtrl::RunLatents(int32_t time)
{
    // A script that triggers another pass from inside this one gets no effect.
    if (m_inPass)
        return;
    if (time == mscTIME_FROM_CLOCK)
        time = static_cast<int32_t>(m_clock.GetTime());
    m_time = time;

    m_inPass = true;
    // Newest first; those started during the pass lie beyond the count taken now.
    for (int32_t i = static_cast<int32_t>(m_latents.size()) - 1; i >= 0; --i)
    {
        // Indexed rather than iterated: a running script may start another, and the push may move
        // the array.
        mscScriptDecoder* context = m_latents[static_cast<size_t>(i)];
        if (context->GetLatentKey() == 0)
            continue; // stopped earlier in this pass
        context->SetInstructionBudget(m_budget);
        // Refilled on each pass, so what a script used last time does not count against it now.
        context->RefillBudget();
        std::optional<kxLocalScope> local;
        if (context->IsLocal())
            local.emplace();
        m_running.push_back(context);
        const bool yielded = context->Run();
        m_running.pop_back();
        if (!yielded)
            context->SetLatentKey(0);
    }
    m_inPass = false;
    RemoveStoppedLatents();
}

void mscDecoderCtrl::RemoveStoppedLatents()
{
    // Packs the survivors to the front in their order: keys 4, 0, 7 become 4, 7 and the size drops
    // to 2.
    size_t kept = 0;
    for (size_t i = 0; i < m_latents.size(); ++i)
    {
        mscScriptDecoder* context = m_latents[i];
        if (context->GetLatentKey() == 0)
            DeleteContext(context);
        else
            m_latents[kept++] = context;
    }
    m_latents.resize(kept);
}

void mscDecoderCtrl::StopLatent(int32_t key)
{
    // 0 would otherwise match a context already stopped but not yet removed.
    if (key == 0)
        return;
    for (mscScriptDecoder* context : m_latents)
    {
        if (context->GetLatentKey() != key)
            continue;
        // Marked and stopped; destroyed now, or at the end of the pass that may be running it.
        context->SetLatentKey(0);
        context->Abort();
        if (!m_inPass)
            RemoveStoppedLatents();
        return;
    }
}

bool mscDecoderCtrl::IsLatentRunning(int32_t key) const
{
    if (key == 0)
        return false;
    for (const mscScriptDecoder* context : m_latents)
        if (context->GetLatentKey() == key)
            return true;
    return false;
}

int32_t mscDecoderCtrl::GetLatentCount() const
{
    int32_t count = 0;
    // Contexts stopped during the current pass are still in the list, but do not count.
    for (const mscScriptDecoder* context : m_latents)
        if (context->GetLatentKey() != 0)
            ++count;
    return count;
}

// ---- reset ----------------------------------------------------------------------------------------

void mscDecoderCtrl::Reset()
{
    // Whatever runs now stops as soon as the native that asked for the reset returns: its code and
    // globals are about to go.
    if (m_mainRunning)
        m_main.Abort();
    for (mscScriptDecoder* context : m_nested)
        context->Abort();
    for (mscScriptDecoder* context : m_latents)
    {
        context->SetLatentKey(0);
        context->Abort();
    }
    // During a pass, a latent context may still be executing further up the stack, so RunLatents
    // deletes it at its end.
    if (!m_inPass)
        RemoveStoppedLatents();

    m_byteCode->Clear();
    m_globals->Reset();
    m_functions->ResetScriptFunctions();
}
