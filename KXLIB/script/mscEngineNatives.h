#pragma once
// The seven natives the script engine declares itself, after the value types' natives: PrintPnt and
// ALaLigne print to the standard output; AddLatent, StopLatent, IsLatentRunning and GetAppliTime drive
// the latent scripts of the decoder control (g_mscDecoderCtrl); Random draws from the script engine's
// own generator, which follows the C library's 15-bit rand() contract and is seeded explicitly.
// None reports anything.
//
//   void     PrintPnt()                 writes "."
//   void     ALaLigne()                 writes "\n"
//   s32      AddLatent(kxString name)   starts the script function of that name without parameters as
//                                       a latent script; its key, 0 when there is none (or a native)
//   s32      StopLatent(s32 key)        1 when that latent script was running, else 0; then stops it
//   kxBool   IsLatentRunning(s32 key)
//   s32      GetAppliTime()             the time given to the current (or last) latent pass, in ms
//   s32      Random(s32 n)              0 to n - 1; 0 when n <= 0
#include <cstdint>

class kxRandom;
class mscFunctionCtrl;

class mscEngineNatives
{
public:
    // Declares the seven natives with the operator flag 0, in the order above, and binds them.
    static void DeclareNatives(mscFunctionCtrl& functions);

    // The generator behind Random: seed 1 (the C library's before any srand) until seeded.
    static void SeedRandom(uint32_t seed);
    static kxRandom& GetRandom();
};
