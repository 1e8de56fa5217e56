/*
 * Holds the debug tables that accompany compiled script code and decides, line by line, whether a
 * run stops. Compilation fills the tables of line records, files, function sources and locals; at
 * run time the current function is set first and CheckLine is then given the record of an
 * instruction. Line records name their file by index, so ResetDebugInfo drops records and file
 * table together. Path lookups compare a canonical spelling, which keeps one file from being
 * entered twice under different case or separators.
 */
#include "KXLIB/script/mscBreakPointsCtrl.h"

#include "KXLIB/Core/Base/kxMem.h"
#include "KXLIB/script/mscTableEdits.h"
#include "PLATFORM/System/plFileSystem.h"

#include <new>
#include <string>
#include <vector>

mscBreakPointsCtrl* g_mscBreakPointsCtrl = nullptr;

namespace
{
// Lower case, '\' separators.
std::string Canonical(const char* text)
{
    std::string out(text ? text : "");
    for (char& c : out)
    {
        if (c == '/')
            c = '\\';
        else if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

// Equal as the tables store paths: without regard to case or separator.
bool SamePath(const kxString& a, const kxString& b)
{
    return Canonical(a.GetText()) == Canonical(b.GetText());
}
}

mscBreakPointsCtrl::mscBreakPointsCtrl()
    : m_enabled(1), m_stopped(0), m_mode(mscDEBUG_RUN), m_onBreak(nullptr), m_onCallStart(nullptr),
      m_onRefused(nullptr), m_lastLine(0), m_lastFile(0), m_lastRecord(nullptr), m_currentFunction(-1),
      m_stepFunction(-1), m_files(nullptr)
{
}

mscBreakPointsCtrl::~mscBreakPointsCtrl()
{
    // The file table is held by a raw pointer, and this call is what releases it.
    ResetDebugInfo();
    // Only the registered controller clears the global; destroying another instance leaves it in
    // place.
    if (g_mscBreakPointsCtrl == this)
        g_mscBreakPointsCtrl = nullptr;
}

kxString mscBreakPointsCtrl::NormalizePath(const kxString& path)
{
    const char* text = path.GetText();
    // The length is tested first, so the second character is read only when it exists.
    const bool drive = path.GetLength() >= 2 && text[1] == ':';
    // A path from the root of this platform's file system is as complete as one with a drive letter.
    const bool rooted = text[0] == '/' || text[0] == '\\';
    if (drive || rooted)
        return path;

    // Directory components of the current directory, then the path's own, "." and ".." resolved.
    // Each "." element names the current folder: dropping a folder for it, as for "..", would name
    // another file in the messages and the tables (./a.scp read as ..\a.scp).
    std::string cwd;
    plGetCurrentDirectory(cwd);
    std::vector<std::string> parts;
    // Cuts text at each '\' and appends the pieces to parts; empty pieces are dropped, so doubled
    // or trailing separators vanish. With the current directory \game\data, the path ../Scp/A.scp
    // first gives the parts game and data, then ".." removes data, and the result is
    // \game\scp\a.scp.
    auto split = [&parts](const std::string& text, bool resolve) {
        size_t start = 0;
        while (start <= text.size())
        {
            size_t end = text.find('\\', start);
            if (end == std::string::npos)
                end = text.size();
            const std::string part = text.substr(start, end - start);
            if (resolve && part == "..")
            {
                // A ".." at the root has nothing to remove and is ignored.
                if (!parts.empty())
                    parts.pop_back();
            }
            else if (!part.empty() && !(resolve && part == "."))
                parts.push_back(part);
            start = end + 1;
        }
    };
    // The current directory must go in first, since a ".." in the path removes components it
    // supplied. Its own pieces are taken literally.
    split(Canonical(cwd.c_str()), false);
    split(Canonical(text), true);
    std::string out;
    for (const std::string& part : parts)
    {
        out += '\\';
        out += part;
    }
    if (out.empty())
        out.push_back('\\'); // the root alone
    return kxString(out.c_str());
}

void mscBreakPointsCtrl::RegisterFunctionSource(int32_t function, const kxString& path, int32_t line)
{
    mscFunctionSource& source = m_sources[function];
    source.path = path;
    source.line = line;
}

void mscBreakPointsCtrl::ForgetLocals(int32_t function)
{
    auto found = m_locals.find(function);
    // The list is emptied but its map entry stays, so GetLocals then returns an empty list, not
    // null.
    if (found != m_locals.end())
        found->second.clear();
}

void mscBreakPointsCtrl::AddLocal(int32_t function, const mscLocalWatch& watch)
{
    // Indexing the map creates an empty list for a function seen for the first time.
    kxVector<mscLocalWatch>& list = m_locals[function];
    for (const mscLocalWatch& filed : list)
        if (filed.type == watch.type && filed.slot == watch.slot && kxStrICmp(filed.name.GetText(), watch.name.GetText()) == 0)
            return;
    list.push_back(watch);
}

const kxVector<mscLocalWatch>* mscBreakPointsCtrl::GetLocals(int32_t function) const
{
    auto found = m_locals.find(function);
    // The pointer leads into the map's own storage: filing locals for other functions leaves it
    // valid, but ResetDebugInfo destroys the list.
    return found == m_locals.end() ? nullptr : &found->second;
}

void mscBreakPointsCtrl::OnCompileFailed(const kxString& path)
{
    if (path.GetLength() == 0)
        return;
    const kxString normal(Canonical(path.GetText()).c_str());
    for (const kxString& failed : m_failedFiles)
        if (SamePath(failed, normal))
            return;
    m_failedFiles.push_back(normal);
}

void mscBreakPointsCtrl::OnCompileSucceeded(const kxString& path)
{
    for (size_t i = 0; i < m_failedFiles.size(); ++i)
        if (SamePath(m_failedFiles[i], path))
        {
            // OnCompileFailed files a path once at most, so one removal is enough, and returning
            // at once avoids walking on over shifted indices.
            m_failedFiles.erase(m_failedFiles.begin() + static_cast<std::ptrdiff_t>(i));
            return;
        }
}

bool mscBreakPointsCtrl::IsBlocked(int32_t function) const
{
    auto found = m_sources.find(function);
    // A function without a known source counts as blocked, so RegisterFunctionSource must come
    // before the function can pass this test.
    if (found == m_sources.end() || found->second.path.GetLength() == 0)
        return true;
    for (const kxString& failed : m_failedFiles)
        if (SamePath(failed, found->second.path))
            return true;
    return false;
}

void mscBreakPointsCtrl::GetFunctionSource(int32_t function, kxString& path, int32_t& line) const
{
    auto found = m_sources.find(function);
    if (found == m_sources.end())
    {
        path = "";
        line = 0;
        return;
    }
    path = found->second.path;
    line = found->second.line;
}

void mscBreakPointsCtrl::EnsureFileTable()
{
    if (m_files)
        return;
    // The table is built by placement new in a script heap block, so it has to be released by an
    // explicit destructor call and kxFREE, as ResetDebugInfo does, never by delete. If the
    // allocation fails, m_files stays null.
    void* block = kxALLOC(sizeof(kxVString), 1, kxHEAP_SCRIPT, kxMEM_OBJECT);
    if (block)
        m_files = new (block) kxVString();
}

uint16_t mscBreakPointsCtrl::GetFileIndex(const kxString& path)
{
    EnsureFileTable();
    if (!m_files)
        return 0;
    const kxString normal(Canonical(path.GetText()).c_str());
    // Entries are only appended until the next reset, so an index already stored in a line record
    // keeps its meaning. The first path gets 0 and the second 1.
    for (size_t i = 0; i < m_files->size(); ++i)
        if (SamePath((*m_files)[i], normal))
            return static_cast<uint16_t>(i);
    m_files->push_back(normal);
    return static_cast<uint16_t>(m_files->size() - 1);
}

const kxString* mscBreakPointsCtrl::GetFilePath(uint16_t index) const
{
    return m_files && index < m_files->size() ? &(*m_files)[index] : nullptr;
}

void mscBreakPointsCtrl::ReplaceStepFunction(int32_t oldFunction, int32_t newFunction)
{
    // Keeps a pending step-over tied to its function when that function's index changes.
    if (m_stepFunction == oldFunction)
        m_stepFunction = newFunction;
}

bool mscBreakPointsCtrl::CheckLine(const mscCodeLine& record)
{
    const kxString* path = GetFilePath(record.file);
    // Words without a source line or a known file can never break.
    if (record.line == 0 || !path || path->GetLength() == 0)
        return true;
    if (m_currentFile.GetLength() > 0)
        m_currentFile = *path;
    if (!m_enabled || !m_onBreak)
        return true;

    bool stop = false;
    switch (m_mode)
    {
    case mscDEBUG_RUN:
        stop = record.breakpoint != 0;
        break;
    case mscDEBUG_STEP_INTO:
        stop = true;
        break;
    case mscDEBUG_STEP_OVER:
        stop = record.line != m_lastLine && m_stepFunction == m_currentFunction;
        break;
    default:
        break;
    }
    // Within the line of the last break only that same instruction breaks again (a loop on it).
    if (stop && m_mode != mscDEBUG_STEP_OVER && m_lastRecord && record.line == m_lastLine &&
        record.file == m_lastFile && &record != m_lastRecord)
        stop = false;

    if (stop)
    {
        // The whole break state is stored before the hook runs, so the hook can change it through
        // ClearStopped and SetMode.
        m_lastRecord = &record;
        m_currentFile = *path;
        m_lastLine = record.line;
        m_lastFile = record.file;
        m_stepFunction = m_currentFunction;
        m_stopped = 1;
        if (!m_onBreak(*path, record.line))
            return false;
    }
    // A hook that cleared the flag keeps the mode it chose; otherwise stepping ends here.
    if (m_stopped)
    {
        m_mode = mscDEBUG_RUN;
        m_stopped = 0;
    }
    return true;
}

void mscBreakPointsCtrl::OnCallStart(int32_t function, int32_t latent)
{
    if (m_onCallStart)
        m_onCallStart(function, latent);
}

void mscBreakPointsCtrl::OnCallRefused(int32_t function)
{
    if (m_onRefused)
        m_onRefused(function);
}

void mscBreakPointsCtrl::ResetDebugInfo()
{
    m_lastLine = 0;
    m_lastFile = 0;
    // The last break is recognised by the address of its record, so it must be forgotten before
    // the records go; a new record could later occupy the same address.
    m_lastRecord = nullptr;
    for (mscCodeLine& line : m_lines)
        line.breakpoint = 0;
    if (m_files)
    {
        m_files->~kxVString();
        kxFREE(m_files, kxMEM_OBJECT);
        m_files = nullptr;
    }
    m_lines.clear();
    m_locals.clear();
    m_sources.clear();
    m_failedFiles.clear();
}

void mscBreakPointsCtrl::SetHooks(mscBreakHook onBreak, mscCallStartHook onCallStart, mscRefusedCallHook onRefused)
{
    // The hooks decide what NeedsLineChecks answers, so replacing them is announced as a table
    // edit, as in SetEnabled.
    mscNoteTableEdit();
    m_onBreak = onBreak;
    m_onCallStart = onCallStart;
    m_onRefused = onRefused;
}
