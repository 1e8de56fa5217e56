/*
 * Builds the one shared bank on first use and, once per process, hands the engine its size counter
 * and unused-entry flush.
 */
#include "KXLIB/Graph3D/Mesh/mshMorphBank.h"

#include "KXLIB/Graph3D/Engine/mgEngineBank.h"
#include "KXLIB/Graph3D/LowLevel/mgStats.h"

mshMorphBank& mshMorphBank::s_GetEngine()
{
    static mshMorphBank bank;
    // The static initializer makes both registrations run a single time, however often the bank is
    // asked for.
    static const bool counted =
        (mgStats::s_SetBankCounter(mgStats::MORPH_BANK, [] { return bank.Size(); }),
         mgEngineBank::s_SetUpperFlush(mgEngineBank::MORPH_BANK, [] { bank.RemoveUnused(); }), true);
    (void)counted;
    return bank;
}
