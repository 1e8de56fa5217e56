#pragma once
// What a source-level debugger of the script language needs, and one rule the running system relies
// on: a function whose source file failed its last compilation is not run. It keeps a source line
// record per code word, the table of source files, the source file and line of every compiled
// function, the local variables of every function, and the files whose last compilation failed.
// No debugging front end is installed: its hooks stay null, so CheckLine always lets the run go on.
#include "KXLIB/Core/kxGlobalObject.h"
#include "KXLIB/Core/kxStringBasic.h"
#include "KXLIB/Core/kxVString.h"
#include "KXLIB/Core/kxVector.h"
#include "KXLIB/script/mscTableEdits.h"

#include <cstdint>
#include <map>

// Source line of one code word (same index as the word).
struct mscCodeLine
{
    uint16_t line;      // 0 when the word has no source
    uint16_t file;      // index in the source file table (0 when none)
    uint8_t breakpoint; // set by a debugger
};

// A local variable of a compiled function, as the code names it.
struct mscLocalWatch
{
    kxString name;
    int32_t type;
    int32_t slot;
};

struct mscFunctionSource
{
    kxString path; // normalised
    int32_t line;  // of the function's declaration
};

using mscBreakHook = bool (*)(const kxString& file, uint16_t line); // false aborts the run
using mscCallStartHook = void (*)(int32_t function, int32_t latent);
using mscRefusedCallHook = void (*)(int32_t function);

enum : int32_t
{
    mscDEBUG_RUN = 0,       // stop only at breakpoints
    mscDEBUG_STEP_OVER = 1,
    mscDEBUG_STEP_INTO = 2,
};

class mscBreakPointsCtrl : public kxGlobalObject
{
public:
    mscBreakPointsCtrl();
    ~mscBreakPointsCtrl() override;

    // Full name of a script file as messages and tables use it: lower case, '\' separators. A path
    // without drive letter (second character not ':') and not starting with a separator is made
    // absolute from the current directory, "." and ".." components resolved; others are only
    // lower-cased with '\' separators.
    static kxString NormalizePath(const kxString& path);

    void RegisterFunctionSource(int32_t function, const kxString& path, int32_t line); // creates or replaces
    void ForgetLocals(int32_t function);
    void AddLocal(int32_t function, const mscLocalWatch& watch); // unless an equal record is filed
    const kxVector<mscLocalWatch>* GetLocals(int32_t function) const; // null when none filed
    void OnCompileFailed(const kxString& path);    // remembers the path (once); nothing for ""
    void OnCompileSucceeded(const kxString& path); // forgets it
    // True when the function has no source entry, an empty source path, or a source that failed.
    bool IsBlocked(int32_t function) const;
    void GetFunctionSource(int32_t function, kxString& path, int32_t& line) const; // "" and 0 when none

    // Source file table: index of a path (entered lower-cased with '\' separators when new).
    uint16_t GetFileIndex(const kxString& path);
    void EnsureFileTable();
    const kxString* GetFilePath(uint16_t index) const; // null when out of the table
    void AppendLineRecord(const mscCodeLine& record) { m_lines.push_back(record); }
    mscCodeLine* GetLineRecord(int32_t index) { return &m_lines[index]; }
    int32_t GetLineRecordCount() const { return static_cast<int32_t>(m_lines.size()); }

    // Run-time checks of the interpreter and decoder control.
    void SetCurrentFunction(int32_t function) { m_currentFunction = function; }
    void ReplaceStepFunction(int32_t oldFunction, int32_t newFunction);
    bool CheckLine(const mscCodeLine& record); // false stops the run
    // Whether CheckLine can stop anything: enabled with a break hook. Without, the interpreter skips
    // the per-instruction check.
    bool NeedsLineChecks() const { return m_enabled && m_onBreak; }
    void OnCallStart(int32_t function, int32_t latent);
    void OnCallRefused(int32_t function);

    // Forgets every line record, source file, function source, local watch and failed file.
    void ResetDebugInfo();

    // Debugger side (no front end in the game).
    void SetHooks(mscBreakHook onBreak, mscCallStartHook onCallStart, mscRefusedCallHook onRefused);
    // A break hook that wants to step clears the stopped state and chooses the mode before it returns;
    // a break left stopped goes back to mode run.
    void SetMode(int32_t mode) { m_mode = mode; }
    void ClearStopped() { m_stopped = 0; }
    bool IsStopped() const { return m_stopped != 0; }
    void SetEnabled(uint8_t enabled) { m_enabled = enabled; mscNoteTableEdit(); }

private:
    uint8_t m_enabled;
    uint8_t m_stopped;
    int32_t m_mode;
    mscBreakHook m_onBreak;
    mscCallStartHook m_onCallStart;
    mscRefusedCallHook m_onRefused;
    uint16_t m_lastLine;
    uint16_t m_lastFile;
    const mscCodeLine* m_lastRecord; // identity of the record that last broke
    kxString m_currentFile;
    int32_t m_currentFunction;
    int32_t m_stepFunction;
    kxVector<mscCodeLine> m_lines;
    kxVString* m_files; // created on first use
    std::map<int32_t, mscFunctionSource> m_sources;
    std::map<int32_t, kxVector<mscLocalWatch>> m_locals;
    kxVString m_failedFiles;
};

extern mscBreakPointsCtrl* g_mscBreakPointsCtrl; // the one controller, made at start-up
