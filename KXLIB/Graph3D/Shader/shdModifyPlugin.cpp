/*
 * Gives each vertex of a mesh one zeroed byte.
 */
#include "KXLIB/Graph3D/Shader/shdModifyPlugin.h"

#include "KXLIB/Graph3D/LowLevel/mgTriMeshdata.h"

void shdColorDataPlugin::Allocate(const mgTriMeshdata& data)
{
    m_data.assign(data.GetVertexCount(), 0);
}
