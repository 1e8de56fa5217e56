/*
 * Binds native handlers to the script engine's function table, gates simulation natives in network
 * games and reports native errors with the script position. Registration goes through
 * DeclareNative; for a simulation native, ResultKind is stored beforehand, so that at call time
 * RefusedHere knows how many result bytes to clear before the handler is skipped. Reports,
 * refusals included, end in ascReportNative, which asks ScriptPosition for the caller's file and
 * line.
 */
#include "APPLI/AppliScript/ascScriptAPIBase.h"

#include "KXLIB/Core/kxError.h"
#include "KXLIB/Core/kxLocalScope.h"
#include "KXLIB/Core/kxVString.h"
#include "KXLIB/script/mscBreakPointsCtrl.h"
#include "KXLIB/script/mscByteCodeCtrl.h"
#include "KXLIB/script/mscDecoderCtrl.h"
#include "SIMU/SimuBase/sbSimuSettings.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

int32_t ascScriptAPIBase::DeclareNative(const char* name, const char* result,
                                        std::initializer_list<const char*> params, mscNativeHandler handler)
{
    if (!g_mscFunctionCtrl)
        return -1;
    kxVString types;
    for (const char* type : params)
        types.push_back(kxString(type));
    const kxString text(name);
    int32_t index = g_mscFunctionCtrl->Find(text, types, 0);
    // An entry found under this name and these types is reused only if it is itself a native;
    // otherwise a new one is declared.
    if (index < 0 || g_mscFunctionCtrl->GetEntry(index).kind != mscFUNC_NATIVE)
        index = g_mscFunctionCtrl->Declare(text, kxString(result), types, 0);
    g_mscFunctionCtrl->SetNative(index, handler);
    return index;
}

ascScriptAPIBase::Result ascScriptAPIBase::ResultKind(const char* result)
{
    if (!result)
        return Result::NONE;
    // EntityID is matched by its own name because only the text is compared here, not the engine's
    // aliases.
    if (std::strcmp(result, "s32") == 0 || std::strcmp(result, "f32") == 0 || std::strcmp(result, "EntityID") == 0)
        return Result::WORD;
    return std::strcmp(result, "kxBool") == 0 ? Result::BOOL : Result::NONE;
}

bool ascScriptAPIBase::RefusedHere(const char* native, Result result, void** top)
{
    const sbSimuSettings* settings = sbSimuSettings::s_Get();
    if (!settings || !settings->networkGame || !kxLocalScope::s_IsActive())
        return false;
    ascReportNative("%s : refused in a network game: called from the interface or the console, it would change "
                    "the simulation of this machine only",
                    native);
    // Four zero bytes read as 0 for an s32 and 0.0 for an f32. With NONE, top[-1] must stay
    // untouched, since it is a result slot only for natives that have one.
    if (result == Result::WORD)
        std::memset(top[-1], 0, 4);
    else if (result == Result::BOOL)
        std::memset(top[-1], 0, 1);
    return true;
}

namespace
{
// Where the running script called the native: its file and line, when the code has line records.
bool ScriptPosition(const char*& file, int32_t& line)
{
    const mscScriptDecoder* context = g_mscDecoderCtrl ? g_mscDecoderCtrl->GetRunningContext() : nullptr;
    if (!context || !g_mscByteCodeCtrl || !g_mscBreakPointsCtrl)
        return false;
    // The code index stands after the call's last word, which belongs to the calling statement.
    const mscCodeLine* record = g_mscByteCodeCtrl->GetLineRecord(context->GetCodeIndex() - 1);
    const kxString* path = record && record->line ? g_mscBreakPointsCtrl->GetFilePath(record->file) : nullptr;
    if (!path)
        return false;
    file = path->GetText();
    line = record->line;
    return true;
}
} // namespace

void ascReportNative(const char* format, ...)
{
    // A longer message is cut to 1023 characters; the position is added separately below, so this
    // cut cannot remove it.
    char message[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(message, sizeof message, format, args);
    va_end(args);
    const char* file = nullptr;
    int32_t line = 0;
    if (ScriptPosition(file, line))
        kxERROR(kxERR_FAILED, "%s (script '%s', line %d)", message, file, static_cast<int>(line));
    else
        kxERROR(kxERR_FAILED, "%s", message);
}
