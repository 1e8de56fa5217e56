#pragma once
// A script engine of its own, for a test, a fuzz target or a tool: the seven pieces, published in the
// globals and linked (built-in types and natives registered) by mscLinkEngine as it is made. The
// pieces go in the reverse order of their declaration; the globals must not be used after that.
#include "KXLIB/script/mscBreakPointsCtrl.h"
#include "KXLIB/script/mscByteCodeCtrl.h"
#include "KXLIB/script/mscCompilator.h"
#include "KXLIB/script/mscDecoderCtrl.h"
#include "KXLIB/script/mscFunctionCtrl.h"
#include "KXLIB/script/mscGlobalVariableCtrl.h"
#include "KXLIB/script/mscInit.h"
#include "KXLIB/script/mscTypeCtrl.h"

struct mscEngine
{
    mscEngine() { mscLinkEngine({types, globals, functions, byteCode, compiler, decoder, breakPoints}); }
    mscEngine(const mscEngine&) = delete;
    mscEngine& operator=(const mscEngine&) = delete;

    mscTypeCtrl types;
    mscGlobalVariableCtrl globals;
    mscFunctionCtrl functions;
    mscByteCodeCtrl byteCode;
    mscBreakPointsCtrl breakPoints;
    mscCompilator compiler;
    mscDecoderCtrl decoder;
};
