#pragma once
// The game's narrow door to the script compiler and the script virtual machine (the engine's
// singletons, made by mscInit): compiles script files, finds script functions by name and parameter
// types, calls them (nested when a call made through this service is already running), resumes the
// latent scripts once per frame and resets the machine between missions. It also registers the
// console commands "Exec" and "ExecL", which run a script function by hand.
//
// One instance, made by the mission scripting layer with its script folder. Main thread only.
#include "KXLIB/Core/kxStringBasic.h"
#include "KXLIB/Core/kxVString.h"

#include <cstdint>

struct mscFunctionEntry;

class cscScript
{
public:
    // Creates the process-wide instance (an existing one is kept and returned) and registers "Exec"
    // and "ExecL" (help "Execute script function", 0 to 5 arguments, the first a function name).
    static cscScript* s_Create(const char* folder);
    static void s_Destroy(); // nothing when there is none
    static cscScript* s_Get() { return s_instance; }

    // Compiles a script file (disk or pak). False, reported on channel -1, for a missing file
    // ("File '%s' not found": the compiler is not reached) and for a failed compilation
    // ("'%s' - Compile failed").
    bool Compile(const kxString& path);
    // The function of that name (any case) and those parameter type names; -1 when absent, silently.
    int32_t FindFunction(const kxString& name, const kxVString& paramTypes) const;
    // The same; -1 reports "Script function '%s' not found" on channel -1.
    int32_t GetFunction(const kxString& name, const kxVString& paramTypes) const;
    int32_t GetFunction(const kxString& name) const; // without parameters
    // The machine's table record of the function; the index must be valid.
    const mscFunctionEntry& GetFunctionEntry(int32_t index) const;
    // Runs the function: nested while a call made through this service runs, otherwise to completion
    // as the top-level call, with the running flag set meanwhile. result receives a returned value
    // (null: none); a1..a6 point at the arguments. True.
    bool CallFunction(int32_t index, void* result = nullptr, void* a1 = nullptr, void* a2 = nullptr,
                      void* a3 = nullptr, void* a4 = nullptr, void* a5 = nullptr, void* a6 = nullptr);
    // Resumes every latent script once, at the engine clock's current time.
    void RunLatents();
    // The same at a time the caller gives (milliseconds), where every peer must agree on it.
    void RunLatentsAt(int32_t timeMs);
    // Drops the latent scripts, byte code, globals and script functions (before another mission).
    void Reset();

    const kxString& GetFolder() const { return m_folder; } // ends with '\' unless empty
    bool IsRunning() const { return m_running; }

private:
    explicit cscScript(const char* folder);
    static void s_OnExec(const kxVString& words, void* user);
    static void s_OnExecLatent(const kxVString& words, void* user);

    kxString m_folder;
    bool m_running;

    static inline cscScript* s_instance = nullptr;
};
