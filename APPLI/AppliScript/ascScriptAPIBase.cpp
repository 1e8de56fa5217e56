#include "APPLI/AppliScript/ascScriptAPIBase.h"

#include "KXLIB/Core/kxError.h"
#include "KXLIB/Core/kxVString.h"

#include <cstdarg>
#include <cstdio>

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
    if (index < 0 || g_mscFunctionCtrl->GetEntry(index).kind != mscFUNC_NATIVE)
        index = g_mscFunctionCtrl->Declare(text, kxString(result), types, 0);
    g_mscFunctionCtrl->SetNative(index, handler);
    return index;
}

void ascReportNative(const char* format, ...)
{
    char message[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(message, sizeof message, format, args);
    va_end(args);
    kxERROR(kxERR_FAILED, "%s", message);
}
