/*
 * Keeps the process-wide shader switch and uses up a load's replacement names from the front.
 */
#include "KXLIB/Graph3D/Mesh/mshLoadParams.h"

namespace
{
bool s_uniqueShadersForAll = true;
} // namespace

void mshSetUniqueShadersForAll(bool unique)
{
    s_uniqueShadersForAll = unique;
}

bool mshIsUniqueShadersForAll()
{
    return s_uniqueShadersForAll;
}

void mshLoadParams::SetMaterialNames(const kxString& /*directory*/, kxVector<kxString>* names)
{
    m_materialNames = names;
}

// Erases from the caller's own vector; an absent or empty list is left alone.
void mshLoadParams::PopMaterialName()
{
    if (HasMaterialNames())
        m_materialNames->erase(m_materialNames->begin());
}
