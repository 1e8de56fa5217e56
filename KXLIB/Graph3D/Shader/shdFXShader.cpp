/*
 * Draws a mesh through a Direct3D effect, with the base shader's own passes as the substitute when
 * there is no effect. Load fetches the effect from the bank, picks a technique, finds the standard
 * parameters and derives the vertex declaration. Drawing then runs Begin, RenderPass for each pass
 * and End, with the transforms sent on pass 0. An active debug view takes over these calls, but
 * this class still draws the buffer.
 */
#include "KXLIB/Graph3D/Shader/shdFXShader.h"
#include "KXLIB/Core/proScope.h"

#include "KXLIB/Graph3D/Disp/dispDev.h"
#include "KXLIB/Graph3D/LowLevel/mgEngineDx.h"
#include "KXLIB/Graph3D/LowLevel/mgTextureDx.h"
#include "KXLIB/Graph3D/LowLevel/mgVertexDx.h"
#include "KXLIB/Graph3D/Shader/shdDebugViewShader.h"
#include "KXLIB/Graph3D/Shader/shdFXBank.h"
#include "KXLIB/Graph3D/Shader/shdModifyPlugin.h"
#include "KXLIB/math/mmMatrix44.h"

#include <cstring>
#include <string>

namespace
{
pl3DMatrix ToD3D(const mmMatrix44& m)
{
    pl3DMatrix out;
    // A raw copy: it relies on both matrix types holding 16 floats in the same order.
    std::memcpy(&out, m.m, sizeof(out));
    return out;
}
} // namespace

shdFXShader::~shdFXShader() = default;

bool shdFXShader::Load(const kxString& path, const pl3DEffectMacro* macros)
{
    proScope scope("shdFXShader::Load");
    proScope file("shdFXShader::LoadFile");
    mgEngineDx* engine = mgEngineDx::s_GetEngine();
    dispDev* dev = engine ? engine->GetDispDev() : nullptr;
    shdFXBank* bank = engine ? engine->GetFXBank() : nullptr;
    if (!bank || !dev)
        return false;
    // The include handler looks beside the effect file.
    const std::string text(path.GetText());
    // "Data/Shader/VN2Water.fx" gives "Data\Shader\", and a bare file name gives ".\".
    const size_t separator = text.find_last_of("/\\");
    std::string folder = separator == std::string::npos ? "." : text.substr(0, separator);
    for (char& c : folder)
        if (c == '/')
            c = '\\';
    folder += '\\';
    dispEffectInclude* include = dev->GetEffectInclude();
    // Must precede the bank's Get, since includes are resolved while the effect compiles there.
    include->SetBaseFolder(kxString(folder.c_str()));
    bank->SetDispDev(dev);
    // Not unique: shaders with the same file name and macros get the same effect object. Parameter
    // values and the current technique are therefore shared too, and a shader cannot count on
    // values it set before another one drew.
    m_effect = bank->Get(path, macros, include, nullptr, false);
    if (!m_effect)
        return false;
    // The technique comes first because PrepareVBDeclaration reads the inputs of its passes.
    SetDefaultTechnique();
    m_effect->SetTechnique(m_technique);
    BindParameters();
    PrepareVBDeclaration();
    return true;
}

void shdFXShader::SetDefaultTechnique()
{
    m_technique = m_effect ? m_effect->GetTechnique(0) : nullptr;
}

void shdFXShader::BindParameters()
{
    proScope scope("shdFXShader::BindParameters");
    if (!m_effect)
        return;
    for (uint32_t i = 0; i < m_effect->GetParameterCount(); ++i)
    {
        pl3DHandle handle = m_effect->GetParameter(nullptr, i);
        pl3DParameterDesc desc;
        if (m_effect->GetParameterDesc(handle, &desc) != pl3D_OK)
            continue;
        // Names must match exactly. A parameter the effect lacks leaves its handle alone, and
        // UpdateTransforms skips null handles. The object-space eye, m_objectEye, is not looked up
        // here.
        if (desc.name == "WorldViewProj")
            m_worldViewProj = handle;
        else if (desc.name == "World")
            m_world = handle;
        else if (desc.name == "EyePos")
            m_eyePos = handle;
    }
}

void shdFXShader::PrepareVBDeclaration()
{
    proScope scope("shdFXShader::PrepareVBDeclaration");
    if (!m_effect)
        return;
    const uint32_t passes = m_effect->GetPassCount(m_technique);
    for (uint32_t p = 0; p < passes; ++p)
    {
        std::vector<std::pair<uint8_t, uint8_t>> inputs;
        m_effect->GetPassInputSemantics(m_technique, p, inputs);
        // Gathers the inputs of every pass, since all passes draw from the same vertex buffer.
        // Vectors take three floats, texture coordinates two and colours one packed value; other
        // usages are ignored.
        for (const auto& [usage, index] : inputs)
            switch (usage)
            {
            case pl3DDECLUSAGE_POSITION: case pl3DDECLUSAGE_NORMAL: case pl3DDECLUSAGE_TANGENT:
            case pl3DDECLUSAGE_BINORMAL:
                m_declaration.AddElementIndexed(pl3DDECLTYPE_FLOAT3, usage, index);
                break;
            case pl3DDECLUSAGE_TEXCOORD: m_declaration.AddElementIndexed(pl3DDECLTYPE_FLOAT2, usage, index); break;
            case pl3DDECLUSAGE_COLOR: m_declaration.AddElementIndexed(pl3DDECLTYPE_D3DCOLOR, usage, index); break;
            default: break;
            }
    }
}

int32_t shdFXShader::Begin(dispPluginList* context)
{
    // End tests the same condition, so the debug view must not be switched between Begin and End,
    // or the effect's Begin and End would no longer pair up.
    if (m_debug && m_debug->IsActive())
        return m_debug->Begin(context);
    // The base Begin runs even when an effect exists, but its pass count is then replaced by the
    // effect's.
    const int32_t own = shdShader::Begin(context);
    if (!m_effect)
        return own; // no effect: the shader's own passes, fixed function
    uint32_t passes = 0;
    m_effect->Begin(&passes, 3);
    return int32_t(passes);
}

void shdFXShader::End()
{
    if (m_debug && m_debug->IsActive())
        m_debug->End();
    else if (m_effect)
        m_effect->End();
}

void shdFXShader::RenderPass(int32_t i)
{
    if (!m_effect)
    {
        shdShader::RenderPass(i);
        return;
    }
    // The debug pass only sets states, so the buffer is drawn here. Neither the effect's pass nor
    // the triangle threshold is involved on this route.
    if (m_debug && m_debug->IsActive() && !m_indexBuffers.empty())
    {
        m_debug->RenderPass(i);
        DrawBuffer(0);
        return;
    }
    UpdateTransforms(i);
    // A pass without its own shdPass applies no states.
    if (i >= 0 && size_t(i) < m_passes.size() && m_passes[size_t(i)])
    {
        // The shader's states go in before BeginPass, so where the effect's pass sets the same
        // state, the effect wins.
        m_passes[size_t(i)]->ApplyStates();
        if (NeedsFixedFunction())
            m_passes[size_t(i)]->ApplyMaterial();
    }
    if (m_effect->BeginPass(uint32_t(i)) == pl3D_OK)
    {
        m_effect->CommitChanges();
        // Three indices make a triangle: 300 indices are 100 triangles, skipped at a threshold of
        // 100 but drawn at 99. Zero turns the test off, and a non-zero threshold works even when
        // no view is active.
        const uint32_t triangles = m_indexBuffers.empty() || !m_indexBuffers[0] ? 0 : m_indexBuffers[0]->GetCount() / 3;
        if (!(m_debug && m_debug->GetThreshold() != 0 && triangles <= m_debug->GetThreshold()))
            DrawBuffer(0);
    }
    m_effect->EndPass();
}

bool shdFXShader::NeedsFixedFunction()
{
    mgEngineDx* engine = mgEngineDx::s_GetEngine();
    // Without an engine the answer is yes, so the material is applied as well.
    return !engine || engine->GetPixelShaderVersion() < 0xFFFF0101u;
}

void shdFXShader::SetParameter(const shdModifyPlugin& plugin)
{
    shdShader::SetParameter(plugin);
    // Only id 6 creates the debug view, whatever its value; ids 7 to 10 sent earlier are lost. The
    // texture size is passed at creation, so a later SetDebugTextureSize does not reach an
    // existing view.
    if (plugin.GetId() == 6 && !m_debug)
        m_debug = kxMakeHeapOwner<shdDebugViewShader>(mgHEAP_GRAPH, m_debugWidth, m_debugHeight);
    if (m_debug)
    {
        // The debug view draws this shader's buffers.
        m_debug->SetParameter(plugin);
    }
}

void shdFXShader::CopyFrom(const std::shared_ptr<shdShader>& source)
{
    shdShader::CopyFrom(source);
    auto* fx = dynamic_cast<shdFXShader*>(source.get());
    // A source of another shader type, or null, contributes only what the base class copied.
    if (!fx)
        return;
    // The effect is shared, not cloned, which keeps the copied handles valid. The debug view is
    // not copied here, so the copy needs its own id 6.
    m_effect = fx->m_effect;
    m_worldViewProj = fx->m_worldViewProj;
    m_world = fx->m_world;
    m_eyePos = fx->m_eyePos;
    m_objectEye = fx->m_objectEye;
    m_technique = fx->m_technique;
    m_nearOffset = fx->m_nearOffset;
    m_farOffset = fx->m_farOffset;
}

// Shifts the near and far planes of a finished perspective matrix by recovering them from its
// depth terms c = f / (n - f) and d = n * c. With c = d = -2, n is 1 and f is 2; a far offset of 1
// makes f 3, and both terms become -1.5.
void shdFXShader::RebuildProjection(mmMatrix44& p, float nearOffset, float farOffset)
{
    const float c = p.m[2][2], d = p.m[3][2];
    // Either value would divide by zero below; c = -1 is a projection with its far plane at
    // infinity. The matrix then stays unchanged.
    if (c == 0 || c + 1 == 0)
        return;
    const float n = d / c + nearOffset;
    const float f = d / (c + 1) + farOffset;
    if (n == f)
        return;
    p.m[2][2] = f / (n - f);
    p.m[3][2] = n * p.m[2][2];
}

void shdFXShader::UpdateTransforms(int32_t pass)
{
    mgEngineDx* engine = mgEngineDx::s_GetEngine();
    // Sent once per draw, on pass 0; later passes reuse the values held by the effect.
    if (pass != 0 || !m_effect || !engine)
        return;
    const mmMatrix44& w = engine->GetWorldMatrix();
    const mmMatrix44& v = engine->GetViewMatrix();
    if (m_worldViewProj)
    {
        // A copy, so the depth offsets affect this shader only and not the engine's projection.
        mmMatrix44 p = engine->GetProjectionMatrix();
        RebuildProjection(p, m_nearOffset, m_farOffset);
        mmMatrix44 wv, wvp;
        wv.SetProduct(v, w);   // w applies first
        wvp.SetProduct(p, wv);
        const pl3DMatrix out = ToD3D(wvp);
        // Transposed for the effect here, whereas the public SetMatrix passes a matrix on as it
        // is.
        m_effect->SetMatrixTranspose(m_worldViewProj, &out);
    }
    if (m_world)
    {
        const pl3DMatrix out = ToD3D(w);
        m_effect->SetMatrixTranspose(m_world, &out);
    }
    // Leaves early to avoid inverting matrices for an effect that uses no eye position.
    if (!m_eyePos && !m_objectEye)
        return;
    float eye[3];
    GetEyePosition(eye);
    if (m_eyePos)
    {
        const float value[4] = {eye[0], eye[1], eye[2], 1.0f};
        m_effect->SetVector(m_eyePos, value);
    }
    if (m_objectEye)
    {
        mmMatrix44 inverse;
        // A world matrix that cannot be inverted, such as one with zero scale, falls back to
        // identity, which leaves the eye in world space.
        if (!inverse.SetInverse(w))
            inverse.SetIdentity();
        float o[4];
        for (int c = 0; c < 3; ++c)
            o[c] = eye[0] * inverse.m[0][c] + eye[1] * inverse.m[1][c] + eye[2] * inverse.m[2][c] + inverse.m[3][c];
        o[3] = 1.0f;
        m_effect->SetVector(m_objectEye, o);
    }
}

void shdFXShader::GetEyePosition(float out[3]) const
{
    out[0] = out[1] = out[2] = 0;
    mgEngineDx* engine = mgEngineDx::s_GetEngine();
    if (!engine)
        return;
    mmMatrix44 inverse;
    if (!inverse.SetInverse(engine->GetViewMatrix()))
        return;
    // The inverse view matrix maps camera space to world space, so its translation row is the
    // camera's position. Without an engine or an inverse the result stays the origin.
    out[0] = inverse.m[3][0];
    out[1] = inverse.m[3][1];
    out[2] = inverse.m[3][2];
}

void shdFXShader::SetFloat(pl3DHandle handle, float value)
{
    if (m_effect)
        m_effect->SetFloat(handle, value);
}

void shdFXShader::SetVector(pl3DHandle handle, const float value[4])
{
    if (m_effect)
        m_effect->SetVector(handle, value);
}

void shdFXShader::SetPoint(pl3DHandle handle, const float value[3])
{
    // w = 1 marks a position, so a matrix applied to it in the effect also translates it.
    const float v[4] = {value[0], value[1], value[2], 1.0f};
    SetVector(handle, v);
}

void shdFXShader::SetMatrix(pl3DHandle handle, const mmMatrix44& matrix)
{
    if (!m_effect)
        return;
    const pl3DMatrix out = ToD3D(matrix);
    m_effect->SetMatrix(handle, &out);
}

void shdFXShader::SetTextureObject(pl3DHandle handle, const std::shared_ptr<mgTextureDx>& texture)
{
    // A null texture does not clear the parameter; the one set before stays.
    if (m_effect && texture)
        m_effect->SetTexture(handle, texture->GetD3DTexture());
}

void shdFXShader::SetDebugTextureSize(const std::shared_ptr<mgTextureDx>& texture)
{
    if (texture)
        texture->GetSize(m_debugWidth, m_debugHeight);
}

// Draws one of the shader's own passes without entering the effect's pass. Unlike RenderPass it
// always applies the material, and it ignores the debug view and its threshold. An index without a
// pass draws nothing.
void shdFXShader::RenderOwnPass(int32_t i)
{
    if (i < 0 || size_t(i) >= m_passes.size() || !m_passes[size_t(i)])
        return;
    UpdateTransforms(i);
    m_passes[size_t(i)]->ApplyStates();
    m_passes[size_t(i)]->ApplyMaterial();
    DrawBuffer(0);
}
