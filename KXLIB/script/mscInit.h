#pragma once
// Start-up of the script engine. The application calls it once, before anything declares a native.
// Afterwards the seven singletons exist on heap 34 "Script", each in its global and in the engine's
// global object list (destroyed in reverse order at exit, the breakpoints controller first and the
// type registry last), linked to each other, with the built-in types (void 0, f32 1, s32 2,
// kxBool 3, kxString 4) and natives registered: the value types' operators and text natives, then
// PrintPnt, ALaLigne, AddLatent, StopLatent, IsLatentRunning, GetAppliTime and Random.
//
// A second call does nothing. A singleton that cannot be allocated is reported by the memory manager
// and the start-up stops there.
void mscInit();

class mscBreakPointsCtrl;
class mscByteCodeCtrl;
class mscCompilator;
class mscDecoderCtrl;
class mscFunctionCtrl;
class mscGlobalVariableCtrl;
class mscTypeCtrl;

// The seven pieces of one script engine.
struct mscEngineParts
{
    mscTypeCtrl& types;
    mscGlobalVariableCtrl& globals;
    mscFunctionCtrl& functions;
    mscByteCodeCtrl& byteCode;
    mscCompilator& compiler;
    mscDecoderCtrl& decoder;
    mscBreakPointsCtrl& breakPoints;
};

// The link step of mscInit, for pieces made elsewhere (a test's or a tool's own engine): publishes
// them in the seven globals, links them to each other and registers the built-in types and natives.
// The caller keeps them alive while the globals point at them.
void mscLinkEngine(const mscEngineParts& parts);
