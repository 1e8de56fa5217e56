#pragma once
// The engine's morph bank: morph data by the upper-cased file name of the morph file, shared by every
// mesh that names it. Entries stay for the rest of the program unless RemoveUnused drops them.
#include "KXLIB/Graph3D/LowLevel/mgBank.h"
#include "KXLIB/Graph3D/Mesh/mshMorphData.h"

class mshMorphBank : public mgBank<mshMorphData>
{
public:
    static mshMorphBank& s_GetEngine(); // the engine's morph bank
};
