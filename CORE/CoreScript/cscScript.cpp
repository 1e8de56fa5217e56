/*
 * Gives the game one access point to the script compiler and decoder. A function is first resolved
 * from its name to an index, and the index is then called at once or started as a latent, which
 * RunLatents carries on. The single instance also serves the console commands "Exec" and "ExecL",
 * whose handlers get it back as user data. The compiler and decoder are globals that this class
 * neither creates nor destroys.
 */
#include "CORE/CoreScript/cscScript.h"

#include "CORE/CoreConsole/ccConsole.h"
#include "KXLIB/Core/kxError.h"
#include "KXLIB/Core/kxLocalScope.h"
#include "KXLIB/Core/kxPath.h"
#include "KXLIB/script/mscCompilator.h"
#include "KXLIB/script/mscDecoderCtrl.h"
#include "KXLIB/script/mscFunctionCtrl.h"

#include <cstring>

namespace
{
kxInstructionDeclWithData MakeCommand(const char* name, kxInstructionCallbackWithData callback, void* user)
{
    // Zero-filled, and the copies below stop one byte short, so even a name that is cut stays
    // terminated.
    kxInstructionDeclWithData record{};
    std::strncpy(record.name, name, sizeof record.name - 1);
    record.callback = callback;
    record.minParams = 0;
    record.maxParams = 5;
    record.userData = user;
    std::strncpy(record.help, "Execute script function", sizeof record.help - 1);
    return record;
}
} // namespace

cscScript::cscScript(const char* folder) : m_folder(folder ? folder : ""), m_running(false)
{
    // An empty folder stays empty, as a lone backslash would point to the root.
    if (!m_folder.IsEmpty())
        m_folder += "\\";
}

cscScript* cscScript::s_Create(const char* folder)
{
    // A later call returns the existing instance and ignores its folder argument.
    if (s_instance)
        return s_instance;
    s_instance = new cscScript(folder);
    ccConsole::RegisterCommand(MakeCommand("Exec", &s_OnExec, s_instance));
    ccConsole::RegisterCommand(MakeCommand("ExecL", &s_OnExecLatent, s_instance));
    return s_instance;
}

void cscScript::s_Destroy()
{
    delete s_instance;
    s_instance = nullptr;
}

bool cscScript::Compile(const kxString& path)
{
    if (!kxFileExists(path, true))
    {
        kxERROR(kxERR_FAILED, "File '%s' not found", path.GetText());
        return false;
    }
    // A null compiler is reported in the same way as a failed compile.
    if (!g_mscCompilator || !g_mscCompilator->Compile(path))
    {
        kxERROR(kxERR_FAILED, "'%s' - Compile failed", path.GetText());
        return false;
    }
    return true;
}

int32_t cscScript::FindFunction(const kxString& name, const kxVString& paramTypes) const
{
    // Without a decoder the answer is the same -1 as for an unknown function, and nothing is
    // reported; GetFunction adds the report.
    return g_mscDecoderCtrl ? g_mscDecoderCtrl->FindFunction(name, paramTypes) : -1;
}

int32_t cscScript::GetFunction(const kxString& name, const kxVString& paramTypes) const
{
    const int32_t index = FindFunction(name, paramTypes);
    if (index < 0)
        kxERROR(kxERR_FAILED, "Script function '%s' not found", name.GetText());
    return index;
}

int32_t cscScript::GetFunction(const kxString& name) const
{
    return GetFunction(name, kxVString());
}

const mscFunctionEntry& cscScript::GetFunctionEntry(int32_t index) const
{
    // Needs an index from a successful lookup, not -1, and the function controller must already
    // exist.
    return g_mscFunctionCtrl->GetEntry(index);
}

bool cscScript::CallFunction(int32_t index, void* result, void* a1, void* a2, void* a3, void* a4, void* a5,
                             void* a6)
{
    if (!g_mscDecoderCtrl)
        return true;
    // A call that arrives while another is executing takes the nested path and leaves the flag
    // alone, so only the outermost call clears it.
    if (m_running)
    {
        g_mscDecoderCtrl->CallNested(index, result, a1, a2, a3, a4, a5, a6);
        return true;
    }
    m_running = true;
    g_mscDecoderCtrl->Call(index, result, a1, a2, a3, a4, a5, a6);
    m_running = false;
    return true;
}

void cscScript::RunLatents()
{
    if (g_mscDecoderCtrl)
        g_mscDecoderCtrl->RunLatents(mscTIME_FROM_CLOCK);
}

void cscScript::RunLatentsAt(int32_t timeMs)
{
    if (g_mscDecoderCtrl)
        g_mscDecoderCtrl->RunLatents(timeMs);
}

void cscScript::Reset()
{
    if (g_mscDecoderCtrl)
        g_mscDecoderCtrl->Reset();
}

void cscScript::s_OnExec(const kxVString& words, void* user)
{
    auto* self = static_cast<cscScript*>(user);
    // The first word is the command itself, so the function name is the second; words after it are
    // not passed on.
    if (!self || words.size() < 2)
        return;
    const int32_t index = self->GetFunction(words[1]);
    if (index < 0)
        return;
    const kxLocalScope local; // typed on this machine: it runs here only
    self->CallFunction(index);
}

void cscScript::s_OnExecLatent(const kxVString& words, void* user)
{
    auto* self = static_cast<cscScript*>(user);
    if (!self || words.size() < 2)
        return;
    const int32_t index = self->GetFunction(words[1]);
    // StartLatent is called directly, without CallFunction and its running flag, so the decoder
    // has to be tested here.
    if (index < 0 || !g_mscDecoderCtrl)
        return;
    const kxLocalScope local; // typed on this machine: it runs here only, also when it resumes
    g_mscDecoderCtrl->StartLatent(index);
}
