/*
 * Loads an effect-file shader and draws with it, taking the number of passes from Begin on each
 * Render.
 */
#include "KXLIB/Graph3D/Fx/fxHLSL.h"
#include "KXLIB/Core/kxHeapShared.h"
#include "KXLIB/Graph3D/LowLevel/mgHeaps.h"

bool fxHLSL::Load(const kxString& path, const pl3DEffectMacro* macros)
{
    // The new shader has finished its load before it replaces the old one, which is dropped
    // whether or not that load succeeded.
    auto shader = kxMakeHeapShared<shdFXShader>(mgHEAP_GRAPH);
    const bool loaded = shader->Load(path, macros);
    m_shader = std::move(shader);
    return loaded;
}

int32_t fxHLSL::Begin(dispPluginList* context)
{
    return m_shader ? m_shader->Begin(context) : 0;
}

void fxHLSL::End()
{
    if (m_shader)
        m_shader->End();
}

void fxHLSL::RenderPass(int32_t pass)
{
    if (m_shader)
        m_shader->RenderPass(pass);
}

void fxHLSL::Render(dispPluginList* context)
{
    const int32_t passes = Begin(context);
    for (int32_t i = 0; i < passes; ++i)
        RenderPass(i);
    End();
}

void fxHLSL::SetVector(pl3DHandle handle, const float value[4])
{
    if (m_shader)
        m_shader->SetVector(handle, value);
}
