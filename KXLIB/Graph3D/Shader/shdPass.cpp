#include "KXLIB/Graph3D/Shader/shdPass.h"

#include "KXLIB/Graph3D/LowLevel/mgColor.h"
#include "PLATFORM/Device3D/pl3DDevice.h"

#include <cctype>

void shdPass::SetRenderState(uint32_t state, uint32_t value)
{
    if (state >= dispRENDER_STATE_COUNT || (m_defaults && m_defaults->render[state] == value))
        return;
    m_states.render.push_back({state, value});
}

void shdPass::SetTextureStageState(uint32_t stage, uint32_t state, uint32_t value)
{
    if (stage >= dispMAX_STAGES || state >= dispSTAGE_STATE_COUNT ||
        (m_defaults && m_defaults->stage[stage][state] == value))
        return;
    m_states.stage.push_back({stage, state, value});
}

void shdPass::SetSamplerState(uint32_t sampler, uint32_t state, uint32_t value)
{
    if (sampler >= dispMAX_STAGES || state >= dispSAMPLER_STATE_COUNT ||
        (m_defaults && m_defaults->sampler[sampler][state] == value))
        return;
    m_states.sampler.push_back({sampler, state, value});
}

void shdPass::SetColorWriteMask(const char* letters)
{
    uint32_t mask = 0;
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

void shdPass::Start(dispDev* dev) const
{
    if (!dev)
        return;
    dev->ApplyStateList(m_states);
    if (pl3DDevice* device = dev->GetDevice())
        device->SetMaterial(&m_material);
}

void shdColorToValue(pl3DColorValue& out, const mgColor& colour)
{
    out.r = float(colour.red) / 255.0f;
    out.g = float(colour.green) / 255.0f;
    out.b = float(colour.blue) / 255.0f;
    out.a = float(colour.alpha) / 255.0f;
}
