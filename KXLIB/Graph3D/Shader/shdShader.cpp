/*
 * Holds the passes of a shader and the vertex and index buffers of one piece of a mesh, and draws
 * that piece once per enabled pass. CreateBuffer checks the ranges, makes the buffers and fills
 * them, while UseBuffers takes ones made elsewhere. A frame calls Begin, which refills dynamic
 * vertices and answers the number of enabled passes, and then RenderPass for each number below
 * that count. The vertex range kept in the shader ties the two fills together: vertices are copied
 * from m_firstVertex on, and indices are lowered by the same amount.
 */
#include "KXLIB/Graph3D/Shader/shdShader.h"

#include "KXLIB/Core/kxError.h"
#include "KXLIB/Core/proScope.h"
#include "KXLIB/Graph3D/LowLevel/mgEngineDx.h"
#include "KXLIB/Graph3D/LowLevel/mgTriMeshdata.h"
#include "KXLIB/Graph3D/LowLevel/mgVertexDx.h"
#include "KXLIB/Graph3D/Shader/shdModifyPlugin.h"
#include "PLATFORM/Device3D/pl3DDevice.h"
#include "KXLIB/Core/kxHeapShared.h"
#include "KXLIB/Graph3D/LowLevel/mgHeaps.h"

#include <cstring>
#include <set>

// Clearing only hides the name in this description; the mesh data keeps its own.
kxString shdLoadDesc::GetMeshDataName() const
{
    return meshData && !meshDataNameCleared ? meshData->name : kxString("");
}

void shdLoadDesc::ClearMeshDataName()
{
    meshDataNameCleared = true;
}

shdShader::shdShader(const dispStateSet* defaults) : m_defaults(defaults)
{
}

shdShader::~shdShader()
{
    // Buffers marked as shared are left alone here. Others are handed back to the engine's buffer
    // control, if it still exists.
    if (!m_sharedBuffers)
        if (mgEngineDx* engine = mgEngineDx::s_GetEngine())
            if (mgVBCtrl* buffers = engine->GetVBCtrl())
                for (const auto& vb : m_vertexBuffers)
                    buffers->Destroy(vb.get());
}

// Only the defaults table is passed on. Passes, name, flags and declaration come over with
// CopyFrom.
std::shared_ptr<shdShader> shdShader::CreateInstance() const
{
    return kxMakeHeapShared<shdShader>(mgHEAP_GRAPH, m_defaults);
}

int32_t shdShader::Begin(dispPluginList*)
{
    // A dynamic shader reads its mesh data again at every Begin, so the data must outlive the
    // shader's use. The discard flag has to be set before FillVertexBuffer takes the lock.
    if (m_dynamic && !m_vertexBuffers.empty() && m_vertexBuffers[0])
    {
        m_vertexBuffers[0]->SetDiscardFlag();
        FillVertexBuffer(m_meshData);
    }
    int32_t enabled = 0;
    for (const auto& pass : m_passes)
        if (pass && pass->IsEnabled())
            ++enabled;
    return enabled;
}

// k counts enabled passes only. With passes on, off, on, k = 1 draws the pass at index 2, and k =
// 2 reports an error.
void shdShader::RenderPass(int32_t k)
{
    int32_t seen = 0;
    for (const auto& pass : m_passes)
    {
        if (!pass || !pass->IsEnabled())
            continue;
        if (seen++ == k)
        {
            pass->Apply();
            DrawBuffer(0);
            return;
        }
    }
    kxERROR(kxERR_ASSERT, "cannot activate pass, not enough active pass available");
}

// Here index is the position in the pass list, disabled passes included. Only states and material
// are set; the caller binds textures and draws.
void shdShader::RenderPass(dispDev* dev, uint32_t index) const
{
    if (index < m_passes.size() && m_passes[index] && m_passes[index]->IsEnabled())
        m_passes[index]->Start(dev);
}

void shdShader::SetParameter(const shdModifyPlugin& plugin)
{
    // The id alone decides the cast, so a plugin carrying id 4 or 5 must really be of the matching
    // class. Other ids are ignored here.
    if (plugin.GetId() == 4)
    {
        const auto& states = static_cast<const shdModifyRenderStatePlugin&>(plugin).m_states;
        // The values go through the pass's own rules, so they stay in its list after this call,
        // and a state naming a pass that does not exist is skipped.
        for (const auto& s : states)
            if (s.pass < m_passes.size() && m_passes[s.pass])
                m_passes[s.pass]->SetRenderState(s.state, s.value);
    }
    else if (plugin.GetId() == 5)
        m_flags = static_cast<const shdValuePlugin&>(plugin).m_value;
}

void shdShader::FillVertexBuffer(const mgTriMeshdata* data)
{
    proScope scope("shdShader::FillVertexBuffer");
    if (m_vertexBuffers.empty() || !m_vertexBuffers[0] || !data)
        return;
    mgVBDx& vb = *m_vertexBuffers[0];
    // DISCARD | NOSYSLOCK; the buffer keeps DISCARD only when dynamic.
    auto* out = static_cast<uint8_t*>(vb.Lock(0, 0, 0x2800));
    if (!out)
        return;
    FillBuffer(data, m_firstVertex, m_lastVertex, out);
    vb.Unlock();
}

void shdShader::FillIndexBuffer(const kxVector<uint16_t>* indices)
{
    proScope scope("shdShader::FillIndexBuffer");
    if (m_indexBuffers.empty() || !m_indexBuffers[0] || !indices)
        return;
    mgIBDx& ib = *m_indexBuffers[0];
    auto* out = static_cast<uint16_t*>(ib.Lock());
    if (!out)
        return;
    // The vertex buffer starts at m_firstVertex, so indices are made relative to it: with a first
    // vertex of 100, index 103 is written as 3. The output also starts at 0, whatever m_firstIndex
    // is.
    for (uint32_t p = m_firstIndex; p < m_endIndex && p < indices->size(); ++p)
        out[p - m_firstIndex] = uint16_t((*indices)[p] - m_firstVertex);
    ib.Unlock();
}

void shdShader::FillBuffer(const mgTriMeshdata* data, uint32_t first, uint32_t last, uint8_t* out)
{
    proScope scope("shdShader::FillBuffer");
    if (!data || !out)
        return;
    // An offset of 0 is read as "not in the declaration" for everything but the position, which is
    // always written at the start of the vertex.
    const uint32_t stride = m_declaration.GetStride(0);
    const uint32_t normal = m_declaration.GetOffset(pl3DDECLUSAGE_NORMAL, 0);
    const uint32_t colour = m_declaration.GetOffset(pl3DDECLUSAGE_COLOR, 0);
    const uint32_t tangent = m_declaration.GetOffset(pl3DDECLUSAGE_TANGENT, 0);
    const uint32_t binormal = m_declaration.GetOffset(pl3DDECLUSAGE_BINORMAL, 0);
    uint32_t texcoord[8];
    for (uint8_t j = 0; j < 8; ++j)
        texcoord[j] = m_declaration.GetOffset(pl3DDECLUSAGE_TEXCOORD, j);
    // `last` is included in the range. A stream shorter than the range leaves the bytes of its
    // missing vertices unwritten.
    for (uint32_t v = first; v <= last; ++v)
    {
        uint8_t* at = out + size_t(v - first) * stride;
        // The values are copied as bytes, so the element's offset need not be aligned for floats.
        auto put3 = [&](uint32_t offset, const kxVector<mmPnt3<float>>& stream) {
            if (v < stream.size())
            {
                const float xyz[3] = {stream[v].x, stream[v].y, stream[v].z};
                std::memcpy(at + offset, xyz, sizeof(xyz));
            }
        };
        put3(0, data->positions);
        if (normal)
            put3(normal, data->normals);
        for (uint32_t j = 0; j < 8; ++j)
        {
            // The map chooses which set of the mesh feeds output coordinate j; an entry of 8 or
            // more falls back to set 0.
            const uint32_t set = m_texCoordMap[j] < 8 ? m_texCoordMap[j] : 0;
            if (texcoord[j] && v < data->texCoords[set].size())
            {
                const float uv[2] = {data->texCoords[set][v].x, data->texCoords[set][v].y};
                std::memcpy(at + texcoord[j], uv, sizeof(uv));
            }
        }
        if (colour && v < data->colors.size())
            std::memcpy(at + colour, &data->colors[v], 4);
        if (tangent)
            put3(tangent, data->auxVectors1);
        if (binormal)
            put3(binormal, data->auxVectors2);
        // If `last` is the largest 32-bit value, ++v would wrap to 0 and the loop would not end.
        if (v == 0xFFFFFFFFu)
            break;
    }
}

void shdShader::UseBuffers(const std::shared_ptr<mgVBDx>& vertexBuffer, const std::shared_ptr<mgIBDx>& indexBuffer,
                           const shdLoadDesc& desc)
{
    // Replaces whatever buffers were held. They are expected to be filled already, and the ranges
    // are taken unchecked, unlike in CreateBuffer.
    m_vertexBuffers.assign(1, vertexBuffer);
    m_indexBuffers.assign(1, indexBuffer);
    m_meshData = desc.meshData;
    m_firstVertex = desc.firstVertex, m_lastVertex = desc.lastVertex;
    m_firstIndex = desc.firstIndex, m_endIndex = desc.endIndex;
}

void shdShader::CreateBuffer(const shdLoadDesc& desc)
{
    proScope scope("shdShader::CreateBuffer");
    // The ranges come from files: every one is checked before a buffer is made.
    const mgTriMeshdata* data = desc.meshData;
    const uint32_t vertexCount = data ? data->GetVertexCount() : 0;
    const char* fault = nullptr;
    // The order of the tests matters: first <= last must hold before the subtraction, which would
    // wrap otherwise. The last vertex is included and the end index is not. Vertices 0 to 65535
    // give a difference of 65535 and pass, because the highest relative index still fits in 16
    // bits.
    if (!data)
        fault = "no mesh data";
    else if (desc.firstVertex > desc.lastVertex || desc.lastVertex >= vertexCount)
        fault = "vertex range outside the mesh data";
    else if (desc.lastVertex - desc.firstVertex >= 65536)
        fault = "more than 65536 vertices in one piece";
    else if (!desc.indices || desc.firstIndex > desc.endIndex || desc.endIndex > desc.indices->size())
        fault = "index range outside the index list";
    else
        for (uint32_t p = desc.firstIndex; p < desc.endIndex; ++p)
        {
            // An index below the first vertex would wrap when FillIndexBuffer subtracts, and one
            // above the last would point past the vertex buffer.
            const uint16_t index = (*desc.indices)[p];
            if (index < desc.firstVertex || index > desc.lastVertex)
            {
                fault = "an index outside the vertex range";
                break;
            }
        }
    if (fault)
    {
        kxERROR(kxERR_ASSERT, "shader %s: cannot build its buffers: %s", m_name.GetText(), fault);
        return;
    }
    // Nothing is changed until all checks have passed. The ranges are stored before the device is
    // looked for, since both fill functions read them, and they are kept even when no buffer can
    // be made.
    m_meshData = desc.meshData;
    m_firstVertex = desc.firstVertex;
    m_lastVertex = desc.lastVertex;
    m_firstIndex = desc.firstIndex;
    m_endIndex = desc.endIndex;
    mgEngineDx* engine = mgEngineDx::s_GetEngine();
    if (!engine || !engine->GetDevice() || !engine->GetVBCtrl())
        return;
    {
        proScope createIB("shdShader::CreateIB");
        auto ib = kxMakeHeapShared<mgIBDx>(mgHEAP_GRAPH_MESHES, engine->GetDevice());
        ib->Create(desc.GetIndexCount(), 8, 101);
        ib->Unlock();
        m_indexBuffers.push_back(ib);
    }
    {
        proScope createVB("shdShader::CreateVB");
        std::shared_ptr<mgVBDx> vb =
            engine->GetVBCtrl()->CreateVBFromDeclaration(desc.GetVertexCount(), m_dynamic ? 0x208 : 8, m_declaration, 4);
        // If no vertex buffer could be made the list gets no entry; filling and drawing then
        // return early.
        if (vb)
        {
            vb->Unlock();
            m_vertexBuffers.push_back(vb);
        }
    }
    FillIndexBuffer(desc.indices);
    FillVertexBuffer(desc.meshData);
}

void shdShader::DrawBuffer(int32_t i)
{
    if (i < 0 || size_t(i) >= m_vertexBuffers.size() || size_t(i) >= m_indexBuffers.size() || !m_vertexBuffers[size_t(i)] ||
        !m_indexBuffers[size_t(i)])
        return;
    mgEngineDx* engine = mgEngineDx::s_GetEngine();
    pl3DDevice* device = engine ? engine->GetDevice() : nullptr;
    if (!device)
        return;
    mgVBDx& vb = *m_vertexBuffers[size_t(i)];
    mgIBDx& ib = *m_indexBuffers[size_t(i)];
    vb.SetStreamSource(0);
    ib.SetIndices();
    device->SetVertexDeclaration(m_declaration.GetD3DDeclaration(device));
    // Three indices make a triangle and a remainder is dropped: 10 indices draw 3 triangles.
    const uint32_t primitives = ib.GetCount() / 3;
    // The base vertex is 0 because the indices were already made relative to this buffer. States
    // and programs must be set beforehand, as RenderPass does with Apply.
    device->DrawIndexedPrimitive(pl3DPT_TRIANGLELIST, 0, 0, vb.GetCount(), 0, primitives);
    engine->AddPrimitives(primitives);
}

void shdShader::CopyFrom(const std::shared_ptr<shdShader>& source)
{
    if (!source || source.get() == this)
        return;
    m_flags = source->m_flags;
    m_declaration = source->m_declaration;
    m_name = source->m_name;
    m_defaults = source->m_defaults;
    // Passes are appended after those already here. m_defaults has to be copied first because each
    // new pass is built on it. A null pass becomes a new one, so the order is kept. Buffers and
    // ranges are not copied.
    for (const auto& pass : source->m_passes)
    {
        auto copy = kxMakeHeapShared<shdPass>(mgHEAP_GRAPH, m_defaults);
        if (pass)
            copy->CopyFrom(*pass);
        m_passes.push_back(copy);
    }
}

void shdShader::Dump(kxString& out)
{
    kxString line;
    out.Append(m_name);
    out += "\n";
    line.Format("%u Pass\n", uint32_t(m_passes.size()));
    out.Append(line);
    for (uint32_t i = 0; i < m_passes.size(); ++i)
    {
        line.Format("Pass %u:\n", i);
        out.Append(line);
        if (m_passes[i])
            m_passes[i]->Dump(out);
        out += "\n";
    }
}

uint32_t shdShader::CountTexCoordSets() const
{
    // Counts distinct sets over all passes, disabled ones included, leaving out -1: stages with
    // sets 0, 0, 1 and -1 give 2.
    std::set<int32_t> sets;
    for (const auto& pass : m_passes)
        if (pass)
            for (const auto& stage : pass->GetStages())
                if (stage && stage->GetTransform().m_set != -1)
                    sets.insert(stage->GetTransform().m_set);
    return uint32_t(sets.size());
}
