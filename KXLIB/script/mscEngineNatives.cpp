/*
 * Lets scripts print, drive latent scripts, read the pass time and draw random numbers. Each
 * handler works on the stack words below top, reading its arguments through their addresses and
 * writing its result into the caller's word. The latent handlers look up the decoder control's
 * global at every call, so binding them does not need the control to exist; without one they
 * answer 0 or false. The generator is shared state: draws by scripts and by C++ code through
 * GetRandom advance the same sequence.
 */
#include "KXLIB/script/mscEngineNatives.h"

#include "KXLIB/Core/kxRandom.h"
#include "KXLIB/script/mscDecoderCtrl.h"
#include "KXLIB/script/mscFunctionCtrl.h"
#include "KXLIB/script/mscWrapValue.h"

#include <cstdio>

namespace
{
kxRandom s_random;

// Handlers (see mscFunctionCtrl.h): a native with a result finds it at top[-1], argument i at
// top[-2 - i].
void PrintPnt(void** /*top*/)
{
    std::fputs(".", stdout);
    std::fflush(stdout);
}

void ALaLigne(void** /*top*/)
{
    std::fputs("\n", stdout);
    std::fflush(stdout);
}

void AddLatent(void** top)
{
    // Stays 0 on every path that starts nothing, so the script receives a key that matches no
    // latent script.
    int32_t key = 0;
    mscDecoderCtrl* decoder = g_mscDecoderCtrl;
    if (decoder)
    {
        const int32_t function = decoder->FindFunction(mscArg<kxString>(top, -2), kxVString());
        // IsScript also accepts an entry that is only declared; StartLatent then refuses it and
        // gives 0.
        if (function >= 0 && decoder->GetFunctions()->IsScript(function))
            key = decoder->StartLatent(function);
    }
    mscArg<int32_t>(top, -1) = key;
}

void StopLatent(void** top)
{
    const int32_t key = mscArg<int32_t>(top, -2);
    mscDecoderCtrl* decoder = g_mscDecoderCtrl;
    // Read before the stop, because afterwards the key no longer counts as running and the result
    // would always be 0.
    const bool running = decoder && decoder->IsLatentRunning(key);
    if (decoder)
        decoder->StopLatent(key);
    mscArg<int32_t>(top, -1) = running ? 1 : 0;
}

void IsLatentRunning(void** top)
{
    mscDecoderCtrl* decoder = g_mscDecoderCtrl;
    mscSetBool(top, -1, decoder && decoder->IsLatentRunning(mscArg<int32_t>(top, -2)));
}

void GetAppliTime(void** top)
{
    mscDecoderCtrl* decoder = g_mscDecoderCtrl;
    mscArg<int32_t>(top, -1) = decoder ? decoder->GetTime() : 0;
}

void Random(void** top)
{
    mscArg<int32_t>(top, -1) = s_random.NextBelow(mscArg<int32_t>(top, -2));
}
}

// The type names used here must already be registered, since Declare resolves them at once. A
// declaration that fails passes -1 on to SetNative, which ignores it.
void mscEngineNatives::DeclareNatives(mscFunctionCtrl& functions)
{
    functions.SetNative(functions.Declare("PrintPnt", "void", 0), PrintPnt);
    functions.SetNative(functions.Declare("ALaLigne", "void", 0), ALaLigne);
    functions.SetNative(functions.Declare("AddLatent", "s32", "kxString", 0), AddLatent);
    functions.SetNative(functions.Declare("StopLatent", "s32", "s32", 0), StopLatent);
    functions.SetNative(functions.Declare("IsLatentRunning", "kxBool", "s32", 0), IsLatentRunning);
    functions.SetNative(functions.Declare("GetAppliTime", "s32", 0), GetAppliTime);
    functions.SetNative(functions.Declare("Random", "s32", "s32", 0), Random);
}

void mscEngineNatives::SeedRandom(uint32_t seed)
{
    s_random.Seed(seed);
}

kxRandom& mscEngineNatives::GetRandom()
{
    return s_random;
}
