#include "KXLIB/Graph3D/Mesh/mshMorphBank.h"

#include "KXLIB/Graph3D/LowLevel/mgEngineBank.h"

mshMorphBank& mshMorphBank::s_GetEngine()
{
    static mshMorphBank bank;
    static const bool counted =
        (mgEngineBank::s_SetBankCounter(mgEngineBank::MORPH_BANK, [] { return bank.Size(); }), true);
    (void)counted;
    return bank;
}
