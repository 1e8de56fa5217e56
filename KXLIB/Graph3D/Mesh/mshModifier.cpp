/*
 * Holds the always-update switch that NeedsUpdate reads and gives each modifier a private copy of
 * its source streams.
 */
#include "KXLIB/Graph3D/Mesh/mshModifier.h"

namespace
{
uint8_t s_alwaysUpdate = 0;
} // namespace

void mshSetModifiersAlwaysUpdate(uint8_t value)
{
    s_alwaysUpdate = value;
}

uint8_t mshGetModifiersAlwaysUpdate()
{
    return s_alwaysUpdate;
}

void mshModifier::SetSource(mgTriMeshdata* source)
{
    m_source = source;
    m_output = std::make_unique<mgTriMeshdata>();
    if (source)
        *m_output = *source;
}
