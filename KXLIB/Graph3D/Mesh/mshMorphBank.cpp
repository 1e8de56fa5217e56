#include "KXLIB/Graph3D/Mesh/mshMorphBank.h"

mshMorphBank& mshMorphBank::s_GetEngine()
{
    static mshMorphBank bank;
    return bank;
}
