/*
 * Loads one mesh and draws it under a light set that is rebuilt on every draw. Load fixes the
 * light group that Draw later uses, so the two depend on each other through that member.
 */
#include "GRAPHIC/GraphicElement/geMarkerMesh.h"

#include "KXLIB/Core/kxHeapShared.h"
#include "KXLIB/Graph3D/Disp/dispPlugin.h"
#include "KXLIB/Graph3D/Engine/mgEngineBank.h"
#include "KXLIB/Graph3D/LowLevel/mgEngineDx.h"
#include "KXLIB/Graph3D/LowLevel/mgHeaps.h"
#include "KXLIB/Graph3D/Mesh/mshBank.h"
#include "KXLIB/Graph3D/Mesh/mshLoadParams.h"
#include "KXLIB/Graph3D/Mesh/mshMesh.h"

geMarkerMesh::~geMarkerMesh() = default;

void geMarkerMesh::Load(const char* path, bool unique)
{
    m_path = path;
    mgEngineDx* engine = mgEngineDx::s_GetEngine();
    mgEngineBank* banks = engine ? engine->GetEngineBank() : nullptr;
    mshLoadParams params;
    if (unique)
    {
        params.SetUniqueInstance(true);
        params.uniqueShaders = 1;
    }
    // Without an engine the mesh is still made, but with a null shader bank.
    m_mesh = kxMakeHeapShared<mshMesh>(mgHEAP_GRAPH_MESHES, m_path, banks ? &banks->GetShaderBank() : nullptr,
                                      &mshBank::s_GetEngine(), params);
    m_lightGroup = m_mesh && m_mesh->NeedsFixedFunction() ? 1 : 0;
}

void geMarkerMesh::Draw(dispPluginList& context, const mmMatrix44& world)
{
    if (!m_mesh)
        return;
    // Emptied first, or the sun would be added once more with each draw; this also lets a sun
    // changed between draws take effect.
    m_lights.Reset();
    if (s_sun)
        m_lights.Add(1.0f, s_sun);
    // The lights must reach the device before the mesh is drawn with them.
    m_lights.UpdateRenderDevice(context, m_lightGroup);
    m_mesh->Draw(context, world);
}

void geMarkerMesh::SetShaderParameter(const shdModifyPlugin& parameter)
{
    if (m_mesh)
        m_mesh->SetShaderParameter(parameter);
}
