/*
 * Builds a pass as a list of device states that differ from a defaults table, then sends that
 * list, the material, the programs and the stages to the device. The setters decide what is
 * stored, and Apply hands the stored list to the render-state cache without comparing again. Both
 * the defaults and the cache come from the engine when the caller gives none, so a pass made
 * before the engine exists has no table and stores nearly everything it is given. Pixel programs
 * are shared between passes through a bank keyed by name, while each vertex program belongs to the
 * pass that made it and to its copies.
 */
#include "KXLIB/Graph3D/Shader/shdPass.h"

#include "KXLIB/Core/kxError.h"
#include "KXLIB/Graph3D/LowLevel/mgColor.h"
#include "KXLIB/Graph3D/LowLevel/mgEngineDx.h"
#include "KXLIB/Graph3D/Shader/shdPixelShader.h"
#include "PLATFORM/Device3D/pl3DDevice.h"
#include "KXLIB/Core/kxHeapShared.h"
#include "KXLIB/Graph3D/LowLevel/mgHeaps.h"

#include <cctype>
#include <cstring>

namespace
{
dispDev* EngineCache()
{
    mgEngineDx* engine = mgEngineDx::s_GetEngine();
    return engine ? engine->GetDispDev() : nullptr;
}

// Without a device the full dispMAX_STAGES is assumed. With one, its texture count is capped at
// that number, because the setters refuse stages beyond it.
uint32_t DeviceStageCount()
{
    mgEngineDx* engine = mgEngineDx::s_GetEngine();
    const uint32_t count = engine && engine->GetDevice() ? engine->GetMaxSimultaneousTextures() : dispMAX_STAGES;
    return count < dispMAX_STAGES ? count : dispMAX_STAGES;
}

// The static bank serves only while the engine has none. Its programs do not move to the engine's
// bank later, so the same name is then assembled again there. Passes hold their program by shared
// pointer and keep the one they got.
shdPixelShaderBank& PixelShaderBank()
{
    mgEngineDx* engine = mgEngineDx::s_GetEngine();
    if (shdPixelShaderBank* bank = engine ? engine->GetPixelShaderBank() : nullptr)
        return *bank;
    static shdPixelShaderBank s_withoutEngine; // programs of passes made before any device
    return s_withoutEngine;
}
} // namespace

shdPass::shdPass(const dispStateSet* defaults) : m_defaults(defaults)
{
    if (!m_defaults)
        if (dispDev* dev = EngineCache())
            m_defaults = &dev->GetDefaults();
    // With the usual defaults (stage i takes set i), stage 0 stores nothing here and stage 1
    // stores the entry {1, TEXCOORDINDEX, 0}.
    const uint32_t stages = DeviceStageCount();
    for (uint32_t i = 0; i < stages; ++i)
        SetTextureStageState(i, pl3DTSS_TEXCOORDINDEX, 0);
}

void shdPass::SetRenderState(uint32_t state, uint32_t value)
{
    // The bound also protects the read of the defaults table below, which is indexed by state.
    if (state >= dispRENDER_STATE_COUNT)
        return;
    // The list is searched before the defaults are consulted, so a state holds at most one entry.
    // One that is set back to its default stays listed with that value and is still sent by Apply.
    for (dispRenderStateValue& entry : m_states.render)
        if (entry.state == state)
        {
            entry.value = value;
            return;
        }
    // The global fog belongs to the display, not to passes.
    if (state == pl3DRS_FOGCOLOR || state == pl3DRS_FOGSTART || state == pl3DRS_FOGEND || state == pl3DRS_FOGDENSITY)
        return;
    if (m_defaults && m_defaults->render[state] == value)
        return;
    m_states.render.push_back({state, value});
}

void shdPass::SetTextureStageState(uint32_t stage, uint32_t type, uint32_t value)
{
    if (stage >= dispMAX_STAGES || type >= dispSTAGE_STATE_COUNT)
        return;
    // Without a defaults table nothing counts as default, so entries are appended or updated but
    // not dropped.
    const bool isDefault = m_defaults ? m_defaults->stage[stage][type] == value : false;
    for (size_t i = 0; i < m_states.stage.size(); ++i)
    {
        dispStageStateValue& entry = m_states.stage[i];
        if (entry.stage == stage && entry.state == type)
        {
            entry.value = value;
            // The erase invalidates `entry` and shifts the later indices, so the function has to
            // leave right after it.
            if (isDefault)
                m_states.stage.erase(m_states.stage.begin() + ptrdiff_t(i));
            return;
        }
    }
    if (!isDefault)
        m_states.stage.push_back({stage, type, value});
}

void shdPass::SetSamplerState(uint32_t sampler, uint32_t type, uint32_t value)
{
    if (sampler >= dispMAX_STAGES || type >= dispSAMPLER_STATE_COUNT)
        return;
    // Unlike a texture-stage entry, a listed sampler entry stays when its value returns to the
    // default.
    for (dispStageStateValue& entry : m_states.sampler)
        if (entry.stage == sampler && entry.state == type)
        {
            entry.value = value;
            return;
        }
    if (m_defaults && m_defaults->sampler[sampler][type] == value)
        return;
    m_states.sampler.push_back({sampler, type, value});
}

void shdPass::SetColorWriteMask(const char* letters)
{
    uint32_t mask = 0;
    // Letters are or-ed in, so their order and repeats do not matter and other characters are
    // skipped: "RGA" gives 1 | 2 | 8 = 11. A null pointer gives 0. The cast is needed because
    // tolower is undefined for negative char values.
    for (const char* c = letters; c && *c; ++c)
        switch (std::tolower(static_cast<unsigned char>(*c)))
        {
        case 'r': mask |= 1; break;
        case 'g': mask |= 2; break;
        case 'b': mask |= 4; break;
        case 'a': mask |= 8; break;
        default: break;
        }
    SetRenderState(pl3DRS_COLORWRITEENABLE, mask);
}

void shdPass::SetBlend(uint32_t source, uint32_t destination)
{
    SetRenderState(pl3DRS_SRCBLEND, source);
    SetRenderState(pl3DRS_DESTBLEND, destination);
}

void shdPass::SetColorOp(uint32_t stage, uint32_t arg1, uint32_t op, uint32_t arg2, uint32_t arg0)
{
    SetTextureStageState(stage, pl3DTSS_COLOROP, op);
    SetTextureStageState(stage, pl3DTSS_COLORARG1, arg1);
    SetTextureStageState(stage, pl3DTSS_COLORARG2, arg2);
    SetTextureStageState(stage, pl3DTSS_COLORARG0, arg0);
}

void shdPass::SetAlphaOp(uint32_t stage, uint32_t arg1, uint32_t op, uint32_t arg2, uint32_t arg0)
{
    SetTextureStageState(stage, pl3DTSS_ALPHAOP, op);
    SetTextureStageState(stage, pl3DTSS_ALPHAARG1, arg1);
    SetTextureStageState(stage, pl3DTSS_ALPHAARG2, arg2);
    SetTextureStageState(stage, pl3DTSS_ALPHAARG0, arg0);
}

// Undoes the constructor's zeros: with the usual defaults, value i is the default of stage i, so
// SetTextureStageState removes those entries. Without a table they stay, holding i.
void shdPass::ResetTexCoordIndices()
{
    const uint32_t stages = DeviceStageCount();
    for (uint32_t i = 0; i < stages; ++i)
        SetTextureStageState(i, pl3DTSS_TEXCOORDINDEX, i);
}

void shdPass::SetPixelShader(const char* name, const char* source)
{
    shdPixelShaderBank& bank = PixelShaderBank();
    const kxString key(name ? name : "");
    // Find is used for the lookup so that an unknown name adds no entry. The bank is written only
    // after a program proved valid, so a name whose source failed can be tried again with a
    // corrected one.
    auto found = bank.Find(key);
    std::shared_ptr<shdPixelShader> entry = found != bank.end() ? found->value : nullptr;
    if (!entry)
    {
        auto shader = kxMakeHeapShared<shdPixelShader>(mgHEAP_GRAPH, source);
        if (!shader->IsValid())
        {
            kxERROR(kxERR_ASSERT, "pixel shader %s does not assemble: %s", key.GetText(), shader->GetError().c_str());
            m_pixelShader.reset();
            return;
        }
        bank[key] = shader;
        entry = shader;
    }
    else if (source && entry->GetSource() != source && !entry->m_warnedOtherSource)
    {
        entry->m_warnedOtherSource = true;
        kxERROR(kxERR_TRACE, "pixel shader %s asked for with another source: the first one stays", key.GetText());
    }
    m_pixelShader = entry;
}

void shdPass::SetVertexShader(const char* source)
{
    // Vertex programs are GLSL text; assembly ("vs.1.1") cannot be run here.
    auto shader = kxMakeHeapShared<shdVertexShader>(mgHEAP_GRAPH, source);
    if (!shader->IsValid())
    {
        // A refused program also drops the one the pass had before, so the pass goes back to
        // having none.
        kxERROR(kxERR_ASSERT, "vertex shader assembly is not supported: vertex programs come as GLSL 330 text");
        m_vertexShader.reset();
        return;
    }
    m_vertexShader = std::move(shader);
}

shdStage* shdPass::AddStage()
{
    // The pass owns the stage. The returned pointer survives later additions, since the vector
    // moves only the shared pointers, but not the removal of the stage from the list.
    m_stages.push_back(kxMakeHeapShared<shdStage>(mgHEAP_GRAPH));
    return m_stages.back().get();
}

void shdPass::ApplyStates(dispDev* dev) const
{
    if (!dev)
        dev = EngineCache();
    if (dev)
        dev->ApplyStateList(m_states);
}

void shdPass::ApplyMaterial(dispDev* dev) const
{
    if (!dev)
        dev = EngineCache();
    if (dev && dev->GetDevice())
        dev->GetDevice()->SetMaterial(&m_material);
}

void shdPass::Apply(dispDev* dev) const
{
    if (!dev)
        dev = EngineCache();
    if (!dev)
        return;
    dev->ApplyStateList(m_states);
    pl3DDevice* device = dev->GetDevice();
    if (device)
    {
        device->SetMaterial(&m_material);
        // Null is set explicitly when the pass has no program. Otherwise the program of the
        // previously applied pass would stay bound.
        device->SetPixelShader(m_pixelShader ? m_pixelShader->GetD3DShader() : nullptr);
        device->SetVertexShader(m_vertexShader ? m_vertexShader->GetD3DShader() : nullptr);
    }
    // A null stage is skipped but keeps its place, so the stages after it still go to their own
    // index.
    for (uint32_t i = 0; i < m_stages.size(); ++i)
        if (m_stages[i])
            m_stages[i]->Apply(i);
}

// The defaults table and the enabled flag are not taken over: the pass keeps its own. `source`
// must be another pass, because the stage list is cleared before the source's list is read.
void shdPass::CopyFrom(const shdPass& source)
{
    m_states = source.m_states;
    m_stages.clear();
    for (const auto& stage : source.m_stages)
    {
        // A null stage in the source becomes a freshly built one here, which keeps the stage
        // numbers equal in both passes.
        auto copy = kxMakeHeapShared<shdStage>(mgHEAP_GRAPH);
        if (stage)
            copy->CopyFrom(*stage);
        m_stages.push_back(copy);
    }
    m_material = source.m_material;
    m_value0 = source.m_value0;
    m_value1 = source.m_value1;
    m_name = source.m_name;
    m_value2 = source.m_value2;
    m_value3 = source.m_value3;
    m_pixelShader = source.m_pixelShader;
    m_vertexShader = source.m_vertexShader;
}

void shdPass::Dump(kxString& out) const
{
    for (uint32_t i = 0; i < m_stages.size(); ++i)
    {
        kxString line;
        line.Format("Stage %u :    ", i);
        out.Append(line);
        if (m_stages[i])
            m_stages[i]->Dump(out);
    }
}

// Maps 0 to 0.0 and 255 to exactly 1.0; 51 becomes 0.2.
void shdColorToValue(pl3DColorValue& out, const mgColor& colour)
{
    out.r = float(colour.red) / 255.0f;
    out.g = float(colour.green) / 255.0f;
    out.b = float(colour.blue) / 255.0f;
    out.a = float(colour.alpha) / 255.0f;
}
