#include "DISPLAY/DisplayLevel/dlBurnManager.h"

#include "KXLIB/Graph3D/Mesh/mshMesh.h"
#include "KXLIB/Graph3D/Shader/shdModifyPlugin.h"

void dlBurnManager::s_SendBurn(mshMesh& mesh, const shdColorDataPlugin& burn)
{
    mesh.SetShaderParameter(burn);
}
