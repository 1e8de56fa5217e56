/*
 * Joins a triangle mesh with its materials' shaders and draws them pass by pass. Loading fetches
 * the mesh first, because each shader's build descriptor points into its vertex, index and
 * modifier data. Drawing then filters the shaders by the context's pass bit. Controllers are
 * stored by kind, in the triangle mesh or in the shader motion, and evaluated later in a separate
 * call.
 */
#include "KXLIB/Graph3D/Mesh/mshMesh.h"

#include "KXLIB/Core/kxPath.h"
#include "KXLIB/Core/proScope.h"
#include "KXLIB/Graph3D/Disp/dispPlugin.h"
#include "KXLIB/Graph3D/LowLevel/mgEngineDx.h"
#include "KXLIB/Graph3D/Mesh/mshBank.h"
#include "KXLIB/Graph3D/Shader/shdBank.h"
#include "KXLIB/Graph3D/Shader/shdShaderMotion.h"
#include "KXLIB/Motion/motController.h"
#include "KXLIB/Core/kxHeapShared.h"
#include "KXLIB/Graph3D/LowLevel/mgHeaps.h"

mshMesh::mshMesh(const kxString& path, shdBank* shaders, mshBank* meshes, mshLoadParams& params)
    : m_shaderBank(shaders), m_meshBank(meshes)
{
    Load(path, params);
}

// The motion object goes first, as it was handed these shaders, then the shaders, and last the
// mesh their descriptors pointed into.
mshMesh::~mshMesh()
{
    m_shaderMotion.reset();
    m_shaders.clear();
    m_triMesh.reset();
}

bool mshMesh::Load(const kxString& path, mshLoadParams& params)
{
    proScope load("mshMesh::Load");
    {
        proScope triMesh("mshMesh::LoadTriMesh");
        if (m_meshBank)
            m_triMesh = m_meshBank->Load(path, params.IsUniqueInstance());
    }
    if (!m_triMesh)
        m_triMesh = kxMakeHeapShared<mshTriMesh>(mgHEAP_GRAPH_MESHES); // no bank: an empty mesh that never draws
    kxString directory;
    kxGetDirectory(directory, path);
    directory += "/Shaders/";
    LoadShader(directory, params);
    return true;
}

bool mshMesh::LoadShader(const kxString& directory, mshLoadParams& params)
{
    proScope scope("mshMesh::LoadShader");
    // Raw pointers, rebuilt on each load; the triangle mesh keeps the ownership.
    m_modifierList.clear();
    for (const auto& modifier : m_triMesh->GetModifiers())
        m_modifierList.push_back(modifier.get());
    const uint32_t count = m_triMesh->GetMaterialCount();
    for (uint32_t i = 0; i < count; ++i)
    {
        kxString name;
        // A replacement name is used up before it is resolved, so a refused material still
        // consumes one. With three materials and the names A and B, materials 0 and 1 take A and
        // B, and material 2 falls back to its stored name.
        if (params.HasMaterialNames())
        {
            name = params.GetNextMaterialName();
            params.PopMaterialName();
        }
        else
            name = m_triMesh->GetMaterialName(i);
        // A material name that leaves the data folder is refused (reported): the material is not drawn.
        kxString file;
        if (!mshTriMesh::ResolveName(file, directory, name, directory))
            continue;

        shdLoadDesc desc;
        desc.parameters = params.loaderString;
        desc.objectSuffix = &m_triMesh->GetBankName();
        desc.meshData = m_triMesh->GetCurrentMeshData();
        desc.indices = &m_triMesh->GetIndices();
        desc.firstIndex = m_triMesh->GetIndexRange(i).first;
        desc.endIndex = m_triMesh->GetIndexRange(i).end;
        desc.firstVertex = m_triMesh->GetVertexRange(i).min;
        desc.lastVertex = m_triMesh->GetVertexRange(i).max;
        desc.modifiers = &m_modifierList;
        desc.parameter = params.loaderValue;

        // The bank builds the key "<FILE>Main0<bank name>", shares or makes a unique copy, and
        // answers its fallback shader when no loader can read the material.
        std::shared_ptr<shdShader> shader;
        if (m_shaderBank)
            m_shaderBank->Load(shader, file, 0, 0, params.IsUniqueShaders(), &desc);
        // A skipped material leaves no gap: if material 1 of 0..2 is skipped, m_shaders[1] belongs
        // to material 2. An index into m_shaders is therefore not always a material index.
        if (!shader)
            continue;
        m_shaders.push_back(shader);
        // The union of all flags lets Draw reject a pass without visiting the shaders.
        m_passMask |= shader->GetFlags();
        if (shader->NeedsFixedFunction())
            m_fixedFunction = 1;
    }
    // Only the pointer is dropped, so names left over stay in the caller's vector but cannot reach
    // the next load.
    params.ClearMaterialNames();
    return true;
}

void mshMesh::Draw(dispPluginList& context, const mmMatrix44& world)
{
    // With shader flags 1 and 4 the mask is 5, so pass 2 gives 0 and returns here, while pass 4
    // goes on to the test per shader.
    if ((m_passMask & context.m_passId) == 0)
        return;
    bool first = true;
    for (const auto& shader : m_shaders)
    {
        if (!shader->MatchesPassMask(context.m_passId))
            continue;
        // The shared setup waits for the first matching shader and runs once per call, before that
        // shader's Begin.
        if (first)
        {
            first = false;
            if (mgEngineDx* engine = mgEngineDx::s_GetEngine())
                engine->SetWorldMatrix(world, m_fixedFunction != 0);
            if (m_triMesh->HasModifiers())
            {
                m_triMesh->SetModifiersDirty();
                m_triMesh->UpdateModifiers();
            }
        }
        // Set before Begin, which receives the context and with it this mesh's record.
        context.m_displayRecord = &m_display;
        const int32_t n = shader->Begin(&context);
        for (int32_t j = 0; j < n; ++j)
            shader->RenderPass(j);
        // End is paired only with a Begin that announced at least one pass.
        if (n > 0)
            shader->End();
    }
}

void mshMesh::PreRender()
{
    m_triMesh->SetModifiersDirty();
}

void mshMesh::SetController(const std::shared_ptr<motController>& controller)
{
    if (!controller)
        return;
    // Morph weights are held by the triangle mesh, so they reach every mesh that shares it through
    // the bank.
    if (controller->GetKind() == motCONTROLLER_MULTI_FLOAT)
    {
        m_triMesh->SetMorphController(controller);
        return;
    }
    for (const auto& shader : m_shaders)
    {
        // Created inside the loop, so a mesh without shaders never gets a motion object.
        if (!m_shaderMotion)
            m_shaderMotion = kxMakeHeapShared<shdShaderMotion>(mgHEAP_GRAPH);
        m_shaderMotion->AddController(shader, controller);
    }
}

void mshMesh::EvalController()
{
    m_triMesh->EvalMorphControllers();
    if (m_shaderMotion)
        m_shaderMotion->Eval();
}

void mshMesh::ClearController()
{
    m_triMesh->ClearMorphControllers();
    if (m_shaderMotion)
        m_shaderMotion->Clear();
}

void mshMesh::SetShaderParameter(const shdModifyPlugin& parameter)
{
    for (const auto& shader : m_shaders)
        shader->SetParameter(parameter);
}

void mshMesh::GetShaderDumps(kxVector<kxString>& out) const
{
    for (const auto& shader : m_shaders)
    {
        kxString dump;
        shader->Dump(dump);
        out.push_back(dump);
    }
}
