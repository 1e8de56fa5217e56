#pragma once
// The front of the script virtual machine: finds script functions, runs calls to completion (a call
// that arrives while another runs gets a temporary context of its own), keeps the latent scripts
// (calls that may yield, resumed once per frame by RunLatents), holds the time that the native
// GetAppliTime returns, and resets everything before another mission's scripts are compiled.
//
// Calls into a function that the breakpoints controller blocks (its source file failed to compile,
// or it was never compiled; index -1 included) are refused: only the controller's refused-call hook
// hears of it. Otherwise its call-start hook gets the function and 0 (run to completion) or 1 (latent).
//
// Every call to completion, and every resumption of a latent script, has an instruction budget: a
// script looping without end (WaitTrame() does not wait outside a latent script) is reported on
// channel 0 and abandoned instead of freezing the game.
//
// Removals are safe while scripts run: a latent script stopped during a pass (by itself or another)
// stops at once and is destroyed at the end of the pass; Reset during a run stops every running
// context as soon as the native that asked returns.
//
// Main thread only.
#include "KXLIB/Core/kxGlobalObject.h"
#include "KXLIB/Core/kxPerformanceClock.h"
#include "KXLIB/Core/kxStringBasic.h"
#include "KXLIB/Core/kxVString.h"
#include "KXLIB/Core/kxVector.h"
#include "KXLIB/script/mscScriptDecoder.h"

#include <cstdint>

class mscByteCodeCtrl;
class mscFunctionCtrl;
class mscGlobalVariableCtrl;
class mscTypeCtrl;

// Time value asking RunLatents to read the engine clock itself.
constexpr int32_t mscTIME_FROM_CLOCK = 0x7FFFFFFF;

class mscDecoderCtrl : public kxGlobalObject
{
public:
    mscDecoderCtrl();  // unlinked; time 0
    ~mscDecoderCtrl() override; // destroys the latent contexts and the main context

    // Stores the four tables, gives the global table the type table and initialises the main context.
    // Called once, after all tables exist.
    void Link(mscTypeCtrl* types, mscGlobalVariableCtrl* globals, mscFunctionCtrl* functions,
              mscByteCodeCtrl* byteCode);

    // The function table's lookup by name (any case) and parameter type names; -1 when absent.
    int32_t FindFunction(const kxString& name, const kxVString& paramTypes) const;

    // Runs a function to completion: result is its slot -1, a1..a6 its parameters (null when unused).
    // On the main context, or on a temporary one when the main context is already running (a native
    // calling a script). Always false.
    bool Call(int32_t function, void* result = nullptr, void* a1 = nullptr, void* a2 = nullptr, void* a3 = nullptr,
              void* a4 = nullptr, void* a5 = nullptr, void* a6 = nullptr);
    // The same on a temporary context made for this call and destroyed after it.
    void CallNested(int32_t function, void* result = nullptr, void* a1 = nullptr, void* a2 = nullptr,
                    void* a3 = nullptr, void* a4 = nullptr, void* a5 = nullptr, void* a6 = nullptr);

    // Prepares a latent script (result slot -1, a1..a5 slots -2..-6) at the front of the latent list;
    // it first runs at the next RunLatents. Returns its key (keys count up from 1 over the process and
    // are never reused), 0 when the call is refused.
    int32_t StartLatent(int32_t function, void* result = nullptr, void* a1 = nullptr, void* a2 = nullptr,
                        void* a3 = nullptr, void* a4 = nullptr, void* a5 = nullptr);
    // One pass: stores the time (milliseconds; mscTIME_FROM_CLOCK reads the engine clock) for
    // GetAppliTime, then resumes every latent script once, newest first. A script that yields stays; one
    // that finishes, stops or fails is removed. Scripts started during the pass first run in the next.
    // A pass asked for from inside a pass does nothing.
    void RunLatents(int32_t time);
    void StopLatent(int32_t key);            // nothing when no latent script has the key
    bool IsLatentRunning(int32_t key) const; // false for 0 and for stopped scripts
    int32_t GetLatentCount() const;          // latent scripts running
    int32_t GetTime() const { return m_time; } // of the last pass; 0 before the first

    // Destroys the latent scripts, clears the byte code (and the debug tables), the global variables and
    // the compiled script functions. The main context is not touched; its next call prepares it anew.
    void Reset();

    // Instructions one run-to-completion call, or one resumption of a latent script, may execute
    // before it is reported on channel 0 and abandoned (mscDEFAULT_INSTRUCTION_BUDGET until set).
    void SetInstructionBudget(uint32_t budget);
    uint32_t GetInstructionBudget() const { return m_budget; }

    mscTypeCtrl* GetTypes() const { return m_types; }
    mscGlobalVariableCtrl* GetGlobals() const { return m_globals; }
    mscFunctionCtrl* GetFunctions() const { return m_functions; }
    mscByteCodeCtrl* GetByteCode() const { return m_byteCode; }
    mscScriptDecoder& GetMainContext() { return m_main; }
    // The context whose code runs now (the innermost call or latent script), for a native that tells
    // where in the scripts it was called; null when no script runs.
    const mscScriptDecoder* GetRunningContext() const { return m_running.empty() ? nullptr : m_running.back(); }
    // Per function index (GetFunctions()->GetCount() of them), the operator the interpreter runs in
    // place of calling the native (mscEInlineOp; 0 for a call). Rebuilt after the tables changed.
    const uint8_t* GetInlineOps();
    // The interpreter's decoded form of the code, one entry per code word, shared by every context of
    // this control. When the code or the tables changed since it was made, every entry is set back to
    // `undecoded` (the interpreter decodes an instruction again the next time it runs it).
    mscDecodedOp* GetDecodedCode(const void* undecoded);
    // Room for the stack words of a run of first values that the interpreter decodes (pairs of them),
    // kept until the decoded form is made again; null when the room set aside with it (half a pair
    // per code word, what runs that do not overlap need) is spent.
    mscWordPair* TakeWordPairs(size_t pairs);

private:
    // Refusal rule and the breakpoints controller's hooks; true when the call may run.
    bool Admit(int32_t function, int32_t latent) const;
    void RunNested(int32_t function, void* result, void* a1, void* a2, void* a3, void* a4, void* a5, void* a6);
    mscScriptDecoder* NewContext(); // on heap 34, initialised; null after a report
    static void DeleteContext(mscScriptDecoder* context);
    void RemoveStoppedLatents();

    mscTypeCtrl* m_types;
    mscGlobalVariableCtrl* m_globals;
    mscFunctionCtrl* m_functions;
    mscByteCodeCtrl* m_byteCode;
    mscScriptDecoder m_main;
    bool m_mainRunning;
    kxVector<mscScriptDecoder*> m_nested;  // temporary contexts running now, innermost last
    kxVector<mscScriptDecoder*> m_running; // every context running now, innermost last
    kxVector<mscScriptDecoder*> m_latents; // oldest first; key 0 marks one stopped during a pass
    bool m_inPass;
    int32_t m_time;
    uint32_t m_budget;
    kxPerformanceClock m_clock;
    kxVector<uint8_t> m_inlineOps;
    uint32_t m_inlineOpsEdits; // table edits when m_inlineOps was built
    bool m_inlineOpsBuilt;
    kxVector<mscDecodedOp> m_decoded;
    uint32_t m_decodedEdits;        // table edits when m_decoded was made
    const int32_t* m_decodedCode;   // code word 0 then
    const void* m_decodedUndecoded; // the label its entries were reset to
    // For the decoded form: pairs aligned to 16 bytes in a buffer that never grows between two makings.
    kxVector<uint8_t> m_wordPairs;
    size_t m_wordPairsRoom;
    size_t m_wordPairsTaken;
};

extern mscDecoderCtrl* g_mscDecoderCtrl; // the one control, made at start-up
