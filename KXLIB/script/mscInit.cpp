/*
 * Brings the engine up in two stages: all seven singletons are allocated first, then mscLinkEngine
 * connects them. mscInit passes the pieces on by reference, so the same link step serves an engine
 * built elsewhere. Registration comes last, on controllers that are already linked.
 */
#include "KXLIB/script/mscInit.h"

#include "KXLIB/Core/Base/kxMem.h"
#include "KXLIB/Core/kxGlobals.h"
#include "KXLIB/script/mscBreakPointsCtrl.h"
#include "KXLIB/script/mscByteCodeCtrl.h"
#include "KXLIB/script/mscCompilator.h"
#include "KXLIB/script/mscDecoderCtrl.h"
#include "KXLIB/script/mscEngineNatives.h"
#include "KXLIB/script/mscFunctionCtrl.h"
#include "KXLIB/script/mscGlobalVariableCtrl.h"
#include "KXLIB/script/mscTypeCtrl.h"
#include "KXLIB/script/mscWrapTypes.h"

#include <new>

namespace
{
// One singleton on heap 34, published in its global and registered in the global object list.
template <class T>
bool Create(T*& global)
{
    // On failure the global keeps its old value and nothing joins the object list.
    void* block = kxALLOC(sizeof(T), 1, kxHEAP_SCRIPT, kxMEM_OBJECT);
    if (!block)
        return false;
    global = new (block) T();
    if (kxGlobals* globals = kxGetGlobals())
        globals->AddGlobalObject(global);
    return true;
}
}

void mscInit()
{
    // The type registry serves as the marker because it is created first; mscLinkEngine sets it
    // too, so mscInit does nothing after that either.
    if (g_mscTypeCtrl)
        return; // already up

    // The || chain stops at the first failure. Its order also fixes the reverse destruction order:
    // the registry outlives the global table, whose Reset still asks it for types.
    if (!Create(g_mscTypeCtrl) || !Create(g_mscGlobalVariableCtrl) || !Create(g_mscFunctionCtrl) ||
        !Create(g_mscByteCodeCtrl) || !Create(g_mscCompilator) || !Create(g_mscDecoderCtrl) ||
        !Create(g_mscBreakPointsCtrl))
        return;

    mscLinkEngine({*g_mscTypeCtrl, *g_mscGlobalVariableCtrl, *g_mscFunctionCtrl, *g_mscByteCodeCtrl, *g_mscCompilator,
                   *g_mscDecoderCtrl, *g_mscBreakPointsCtrl});
}

void mscLinkEngine(const mscEngineParts& parts)
{
    // After mscInit these stores repeat the same pointers; they matter for pieces made elsewhere.
    g_mscTypeCtrl = &parts.types;
    g_mscGlobalVariableCtrl = &parts.globals;
    g_mscFunctionCtrl = &parts.functions;
    g_mscByteCodeCtrl = &parts.byteCode;
    g_mscCompilator = &parts.compiler;
    g_mscDecoderCtrl = &parts.decoder;
    g_mscBreakPointsCtrl = &parts.breakPoints;

    parts.globals.Link(&parts.types);
    parts.functions.Link(&parts.types);
    parts.decoder.Link(&parts.types, &parts.globals, &parts.functions, &parts.byteCode);
    parts.compiler.Link(&parts.types, &parts.globals, &parts.functions, &parts.byteCode);

    mscRegisterValueTypes(parts.types, parts.functions);
    mscEngineNatives::DeclareNatives(parts.functions);
}
