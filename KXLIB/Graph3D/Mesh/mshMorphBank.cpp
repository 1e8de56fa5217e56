#include "KXLIB/Graph3D/Mesh/mshMorphBank.h"

#include "KXLIB/Graph3D/LowLevel/mgStats.h"

mshMorphBank& mshMorphBank::s_GetEngine()
{
    static mshMorphBank bank;
    static const bool counted =
        (mgStats::s_SetBankCounter(mgStats::MORPH_BANK, [] { return bank.Size(); }), true);
    (void)counted;
    return bank;
}
