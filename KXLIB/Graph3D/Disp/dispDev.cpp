/*
 * Keeps a copy of the device's render, texture-stage and sampler states, so that a pass sends only
 * what changes. SetDefaults sends the default set and fills the copy; the setters compare with it
 * and mark the groups they change; ApplyStates restores from the marked groups and clears the
 * marks. ApplyStateList joins both steps and holds back the restore of a state the new pass sets
 * anyway. Effects reach the same copy through the state manager; a direct write must update the
 * copy too. Lights get device slots; targets, viewports and the ambient colour are saved on
 * stacks.
 */
#include "KXLIB/Graph3D/Disp/dispDev.h"

#include "KXLIB/Core/kxError.h"
#include "KXLIB/Graph3D/Light/lgtLight.h"
#include "KXLIB/Graph3D/LowLevel/mgColorTypeDx.h"
#include "KXLIB/Graph3D/LowLevel/mgEngineDx.h"
#include "KXLIB/Graph3D/LowLevel/mgViewport.h"
#include "PLATFORM/Device3D/pl3DDevice.h"
#include "PLATFORM/Device3D/pl3DSurface.h"

#include <algorithm>
#include <cstring>

namespace
{
// Render states take 32-bit integers, so a float travels as its bit pattern: 1.0f becomes
// 0x3F800000. The copy through memcpy keeps within the aliasing rules, which a pointer cast would
// break.
uint32_t FloatBits(float f)
{
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    return bits;
}

struct RenderDefault
{
    uint32_t state, value;
};

// The device's render states as every pass expects to find them.
const std::vector<RenderDefault>& RenderDefaults()
{
    // Built once, at the first call. SetDefaults sends every entry, and ApplyStates restores only
    // states that appear here, so a state missing from the table keeps the value the last pass
    // gave it.
    static const std::vector<RenderDefault> table = [] {
        std::vector<RenderDefault> t = {
            {pl3DRS_ZENABLE, 1}, {pl3DRS_FILLMODE, pl3DFILL_SOLID}, {pl3DRS_SHADEMODE, pl3DSHADE_GOURAUD},
            {pl3DRS_ZWRITEENABLE, 1}, {pl3DRS_ALPHATESTENABLE, 0}, {pl3DRS_LASTPIXEL, 0},
            {pl3DRS_SRCBLEND, pl3DBLEND_ONE}, {pl3DRS_DESTBLEND, pl3DBLEND_ZERO}, {pl3DRS_CULLMODE, pl3DCULL_CW},
            {pl3DRS_ZFUNC, pl3DCMP_LESSEQUAL}, {pl3DRS_ALPHAREF, 8}, {pl3DRS_ALPHAFUNC, pl3DCMP_GREATEREQUAL},
            {pl3DRS_DITHERENABLE, 1}, {pl3DRS_ALPHABLENDENABLE, 1}, {pl3DRS_FOGENABLE, 0},
            {pl3DRS_SPECULARENABLE, 1}, {pl3DRS_FOGCOLOR, 0xFFFF0000u}, {pl3DRS_FOGTABLEMODE, pl3DFOG_NONE},
            {pl3DRS_FOGSTART, FloatBits(100.0f)}, {pl3DRS_FOGEND, FloatBits(1000.0f)},
            {pl3DRS_FOGDENSITY, FloatBits(1.0f)}, {pl3DRS_RANGEFOGENABLE, 0}, {pl3DRS_STENCILENABLE, 0},
            {pl3DRS_STENCILFAIL, pl3DSTENCILOP_KEEP}, {pl3DRS_STENCILZFAIL, pl3DSTENCILOP_KEEP},
            {pl3DRS_STENCILPASS, pl3DSTENCILOP_KEEP}, {pl3DRS_STENCILFUNC, pl3DCMP_ALWAYS}, {pl3DRS_STENCILREF, 0},
            {pl3DRS_STENCILMASK, 0xFFFFFFFFu}, {pl3DRS_STENCILWRITEMASK, 0xFFFFFFFFu},
            {pl3DRS_TEXTUREFACTOR, 0xFFFFFFFFu}, {pl3DRS_CLIPPING, 1}, {pl3DRS_LIGHTING, 1}, {pl3DRS_AMBIENT, 0},
            {pl3DRS_FOGVERTEXMODE, pl3DFOG_LINEAR}, {pl3DRS_COLORVERTEX, 1}, {pl3DRS_LOCALVIEWER, 1},
            {pl3DRS_NORMALIZENORMALS, 1}, {pl3DRS_DIFFUSEMATERIALSOURCE, pl3DMCS_MATERIAL},
            {pl3DRS_SPECULARMATERIALSOURCE, pl3DMCS_MATERIAL}, {pl3DRS_AMBIENTMATERIALSOURCE, pl3DMCS_MATERIAL},
            {pl3DRS_EMISSIVEMATERIALSOURCE, pl3DMCS_MATERIAL}, {pl3DRS_VERTEXBLEND, 0}, {pl3DRS_CLIPPLANEENABLE, 0},
            {pl3DRS_POINTSIZE, FloatBits(1.0f)}, {pl3DRS_POINTSIZE_MIN, FloatBits(0.0f)},
            {pl3DRS_POINTSPRITEENABLE, 0}, {pl3DRS_POINTSCALEENABLE, 0}, {pl3DRS_POINTSCALE_A, FloatBits(64.0f)},
            {pl3DRS_POINTSCALE_B, FloatBits(0.0f)}, {pl3DRS_POINTSCALE_C, FloatBits(0.0f)},
            {pl3DRS_MULTISAMPLEANTIALIAS, 1}, {pl3DRS_MULTISAMPLEMASK, 0xFFFFFFFFu}, {pl3DRS_PATCHEDGESTYLE, 0},
            {pl3DRS_DEBUGMONITORTOKEN, 0}, {pl3DRS_POINTSIZE_MAX, FloatBits(64.0f)},
            {pl3DRS_INDEXEDVERTEXBLENDENABLE, 0}, {pl3DRS_COLORWRITEENABLE, 15}, {pl3DRS_TWEENFACTOR, FloatBits(0.0f)},
            {pl3DRS_BLENDOP, pl3DBLENDOP_ADD}, {pl3DRS_POSITIONDEGREE, 3}, {pl3DRS_NORMALDEGREE, 1},
            {pl3DRS_SCISSORTESTENABLE, 0}, {pl3DRS_SLOPESCALEDEPTHBIAS, 0}, {pl3DRS_ANTIALIASEDLINEENABLE, 0},
            {pl3DRS_MINTESSELLATIONLEVEL, FloatBits(1.0f)}, {pl3DRS_MAXTESSELLATIONLEVEL, FloatBits(1.0f)},
            {pl3DRS_ADAPTIVETESS_X, FloatBits(0.0f)}, {pl3DRS_ADAPTIVETESS_Y, FloatBits(0.0f)},
            {pl3DRS_ADAPTIVETESS_Z, FloatBits(1.0f)}, {pl3DRS_ADAPTIVETESS_W, FloatBits(0.0f)},
            {pl3DRS_ENABLEADAPTIVETESSELLATION, 0}, {pl3DRS_TWOSIDEDSTENCILMODE, 0},
            {pl3DRS_CCW_STENCILFAIL, pl3DSTENCILOP_KEEP}, {pl3DRS_CCW_STENCILZFAIL, pl3DSTENCILOP_KEEP},
            {pl3DRS_CCW_STENCILPASS, pl3DSTENCILOP_KEEP}, {pl3DRS_CCW_STENCILFUNC, pl3DCMP_ALWAYS},
            {pl3DRS_COLORWRITEENABLE1, 15}, {pl3DRS_COLORWRITEENABLE2, 15}, {pl3DRS_COLORWRITEENABLE3, 15},
            {pl3DRS_BLENDFACTOR, 0xFFFFFFFFu}, {pl3DRS_SRGBWRITEENABLE, 0}, {pl3DRS_DEPTHBIAS, 0},
            {pl3DRS_SEPARATEALPHABLENDENABLE, 0}, {pl3DRS_SRCBLENDALPHA, pl3DBLEND_ONE},
            {pl3DRS_DESTBLENDALPHA, pl3DBLEND_ZERO}, {pl3DRS_BLENDOPALPHA, pl3DBLENDOP_ADD},
        };
        for (uint32_t i = 0; i < 8; ++i)
        {
            t.push_back({pl3DRS_WRAP0 + i, 0});
            t.push_back({pl3DRS_WRAP8 + i, 0});
        }
        std::sort(t.begin(), t.end(), [](const RenderDefault& a, const RenderDefault& b) { return a.state < b.state; });
        return t;
    }();
    return table;
}

// Render states that restoring the defaults leaves alone: the fog's are the fog settings', the
// ambient colour is the ambient stack's.
bool KeptOnRestore(uint32_t state)
{
    // SetRenderState still changes these; they merely stay out of the groups that ApplyStates
    // compares. FOGENABLE is not among them and does return to its default.
    return state == pl3DRS_FOGCOLOR || state == pl3DRS_FOGSTART || state == pl3DRS_FOGEND ||
           state == pl3DRS_FOGDENSITY || state == pl3DRS_AMBIENT;
}

// Texture-stage states that restoring the defaults compares.
constexpr uint32_t kRestoredStageStates[] = {
    pl3DTSS_COLOROP,       pl3DTSS_COLORARG1,     pl3DTSS_COLORARG2,      pl3DTSS_ALPHAOP,
    pl3DTSS_ALPHAARG1,     pl3DTSS_ALPHAARG2,     pl3DTSS_BUMPENVMAT00,   pl3DTSS_BUMPENVMAT01,
    pl3DTSS_BUMPENVMAT10,  pl3DTSS_BUMPENVMAT11,  pl3DTSS_TEXCOORDINDEX,  pl3DTSS_BUMPENVLSCALE,
    pl3DTSS_BUMPENVLOFFSET, pl3DTSS_TEXTURETRANSFORMFLAGS, pl3DTSS_COLORARG0, pl3DTSS_ALPHAARG0,
    pl3DTSS_RESULTARG,     pl3DTSS_CONSTANT,
};

// One bit stands for 16 neighbouring render states: states 16 to 31 share bit 1, so changing one
// of them has ApplyStates compare the whole group. The state must be under 512 for the shift to
// fit the 32-bit mask.
uint32_t RenderBit(uint32_t state) { return 1u << (state >> 4); }
// Here a bit covers two states, 4 and 5 both giving bit 2, which allows states under 64.
uint32_t StageBit(uint32_t state) { return 1u << (state >> 1); }
uint32_t SamplerBit(uint32_t state) { return 1u << state; }

uint8_t Channel(float c)
{
    // The clamp comes first because a value outside 0 to 1 would not fit the byte. Adding 0.5
    // rounds to nearest: 0.5 gives 127.5 + 0.5 = 128, and 1.0 gives 255.5, cut to 255.
    c = std::clamp(c, 0.0f, 1.0f);
    return uint8_t(c * 255.0f + 0.5f);
}
} // namespace

// ---------------------------------------------------------------------------------------------------

dispLightSlots::dispLightSlots(pl3DDevice* device) : m_device(device)
{
    for (int32_t i = 0; i < SLOT_COUNT; ++i)
        m_device->LightEnable(uint32_t(i), false);
}

int32_t dispLightSlots::Allocate(const pl3DLight& light)
{
    // Takes the lowest free slot and loads the light into it without switching it on; Enable does
    // that. The slot stays taken until Free, even while the light is disabled.
    for (int32_t i = 0; i < SLOT_COUNT; ++i)
        if (!m_used[i])
        {
            m_used[i] = 1;
            m_device->SetLight(uint32_t(i), &light);
            return i;
        }
    // A light without a slot asks again each time it is added, so the flag keeps a full table from
    // reporting on every attempt.
    if (!m_reportedFull)
    {
        m_reportedFull = true;
        kxERROR(kxERR_FAILED, "All %d light slots are used: further lights are not lit", SLOT_COUNT);
    }
    return -1;
}

void dispLightSlots::Free(int32_t slot)
{
    if (slot < 0 || slot >= SLOT_COUNT)
        return;
    // Switched off before the slot is given up, so that the next owner does not start with a lit
    // slot. The entry in m_onDevice goes too, or DisableAll would still count the slot as lit.
    m_device->LightEnable(uint32_t(slot), false);
    m_onDevice.erase(std::remove(m_onDevice.begin(), m_onDevice.end(), slot), m_onDevice.end());
    m_used[slot] = 0;
}

void dispLightSlots::SetLight(int32_t slot, const pl3DLight& light)
{
    if (slot >= 0 && slot < SLOT_COUNT)
        m_device->SetLight(uint32_t(slot), &light);
}

void dispLightSlots::Enable(int32_t slot, bool on, bool apply)
{
    if (slot < 0 || slot >= SLOT_COUNT)
        return;
    if (apply)
    {
        // The search before the insertion keeps a slot in m_onDevice at most once, however often
        // it is enabled. DisableAll with apply relies on this list to switch off the slots lit
        // here.
        m_device->LightEnable(uint32_t(slot), on);
        const auto at = std::find(m_onDevice.begin(), m_onDevice.end(), slot);
        if (on && at == m_onDevice.end())
            m_onDevice.push_back(slot);
        else if (!on && at != m_onDevice.end())
            m_onDevice.erase(at);
    }
    // Recorded even when apply is false, so m_enabled holds the slots asked for and m_onDevice the
    // slots lit through this class.
    if (on)
        m_enabled.push_back(slot);
}

void dispLightSlots::DisableAll(bool apply)
{
    if (apply)
    {
        for (int32_t slot : m_onDevice)
            m_device->LightEnable(uint32_t(slot), false);
        m_onDevice.clear();
    }
    m_enabled.clear();
}

// ---------------------------------------------------------------------------------------------------

pl3DResult dispEffectStateManager::SetTransform(uint32_t state, const pl3DMatrix* matrix)
{
    // Transforms have no cached copy here, so they go straight to the device. Like the other
    // methods of the manager, this one answers 0, the success code, whatever the device call did.
    m_dev->GetDevice()->SetTransform(state, matrix);
    return 0;
}
pl3DResult dispEffectStateManager::SetMaterial(const pl3DMaterial* material)
{
    m_dev->GetDevice()->SetMaterial(material);
    return 0;
}
pl3DResult dispEffectStateManager::SetLight(uint32_t index, const pl3DLight* light)
{
    m_dev->GetDevice()->SetLight(index, light);
    return 0;
}
pl3DResult dispEffectStateManager::LightEnable(uint32_t index, bool enable)
{
    m_dev->GetDevice()->LightEnable(index, enable);
    return 0;
}
// Must go through dispDev: a value written behind the cache would leave m_live out of date, and a
// later setter could then skip a call the device needs. Stage and sampler states take the same
// path for the same reason.
pl3DResult dispEffectStateManager::SetRenderState(uint32_t state, uint32_t value)
{
    m_dev->SetRenderState(state, value);
    return 0;
}
pl3DResult dispEffectStateManager::SetTexture(uint32_t stage, pl3DBaseTexture* texture)
{
    m_dev->GetDevice()->SetTexture(stage, texture);
    return 0;
}
pl3DResult dispEffectStateManager::SetTextureStageState(uint32_t stage, uint32_t state, uint32_t value)
{
    m_dev->SetTextureStageState(stage, state, value);
    return 0;
}
pl3DResult dispEffectStateManager::SetSamplerState(uint32_t sampler, uint32_t state, uint32_t value)
{
    m_dev->SetSamplerState(sampler, state, value);
    return 0;
}
pl3DResult dispEffectStateManager::SetNPatchMode(float segments)
{
    m_dev->GetDevice()->SetNPatchMode(segments);
    return 0;
}
pl3DResult dispEffectStateManager::SetFVF(uint32_t fvf)
{
    m_dev->GetDevice()->SetFVF(fvf);
    return 0;
}
pl3DResult dispEffectStateManager::SetVertexShader(void* shader)
{
    m_dev->GetDevice()->SetVertexShader(shader);
    return 0;
}
pl3DResult dispEffectStateManager::SetPixelShader(void* shader)
{
    m_dev->GetDevice()->SetPixelShader(shader);
    return 0;
}
pl3DResult dispEffectStateManager::SetVertexShaderConstantF(uint32_t start, const float* data, uint32_t count)
{
    m_dev->GetDevice()->SetVertexShaderConstantF(start, data, count);
    return 0;
}
pl3DResult dispEffectStateManager::SetPixelShaderConstantF(uint32_t start, const float* data, uint32_t count)
{
    m_dev->GetDevice()->SetPixelShaderConstantF(start, data, count);
    return 0;
}

// ---------------------------------------------------------------------------------------------------

namespace
{
// Gives each dispDev a number of its own, so that a slot remembered by a light can be told apart
// from a slot of a device object that is gone.
uint32_t NextSerial()
{
    static uint32_t s_serial = 0;
    if (++s_serial == 0) // 0 stands for no device
        ++s_serial;
    return s_serial;
}

// A light that goes gives its slot back to the engine's cache when that cache handed it out.
void ReleaseLightSlot(uint32_t deviceSerial, int32_t slot)
{
    mgEngineDx* engine = mgEngineDx::s_GetEngine();
    dispDev* dev = engine ? engine->GetDispDev() : nullptr;
    if (dev && dev->GetSerial() == deviceSerial) // a slot of a cache since released is no longer held
        dev->FreeLightIndex(slot);
}
} // namespace

dispDev::dispDev(pl3DDevice* device) : m_device(device), m_serial(NextSerial())
{
    SetDefaults();
    m_lightSlots = std::make_unique<dispLightSlots>(device);
    m_stateManager = std::make_unique<dispEffectStateManager>(this);
    m_include = std::make_unique<dispEffectInclude>();
    lgtLight::s_SetSlotRelease(&ReleaseLightSlot); // before any light can hold a slot of a cache
}

dispDev::~dispDev()
{
    // A light released here gives its slot back while the slots still exist.
    m_lights.clear();
    m_hardwareLights.clear();
    m_kind3Lights.clear();
    m_shadowLights.clear();
    for (pl3DSurface* s : m_savedTargets)
        if (s)
            s->Release();
    for (pl3DSurface* s : m_savedDepth)
        if (s)
            s->Release();
}

void dispDev::AddLight(const std::shared_ptr<lgtLight>& light, bool apply)
{
    if (!light)
        return;
    if (light->IsEnabled())
    {
        m_lights.push_back(light);
        int32_t kind = light->GetType();
        // When projectors are not allowed, the light is sorted as a spot light instead; only the
        // local kind changes, not the light's own type.
        if (kind == lgtLightMdl::PROJECTOR && !m_allowKind3)
            kind = lgtLightMdl::SPOT;
        if (lgtLightMdl::IsHardwareType(kind))
        {
            pl3DLight record{};
            light->GetD3DLight(record);
            // A negative index means that the light holds no slot under this serial; one is then
            // allocated and remembered with the serial. RemoveLights does not give slots back, so
            // a light added again can use its old slot and is uploaded only when it is dirty.
            int32_t slot = light->GetDeviceLightIndex(m_serial);
            if (slot < 0)
            {
                slot = m_lightSlots->Allocate(record);
                // Serial 0 belongs to no device, so a failed allocation is not taken for a slot of
                // this one, and the next AddLight can try again.
                light->SetDeviceLightIndex(slot, slot < 0 ? 0 : m_serial);
            }
            if (slot >= 0) // no free slot: the light is not lit
            {
                m_lightSlots->Enable(slot, true, apply);
                if (light->IsDirty())
                {
                    m_lightSlots->SetLight(slot, record);
                    light->SetDirty(false);
                }
                m_hardwareLights.push_back(light);
            }
        }
        else if (kind == lgtLightMdl::PROJECTOR)
            m_kind3Lights.push_back(light);
    }
    if (light->GetCastShadow())
        m_shadowLights.push_back(light);
}

void dispDev::RemoveLights(bool apply)
{
    m_lightSlots->DisableAll(apply);
    m_lights.clear();
    m_hardwareLights.clear();
    m_kind3Lights.clear();
    m_shadowLights.clear();
}

uint32_t dispDev::StageCount()
{
    const mgEngineDx* engine = mgEngineDx::s_GetEngine();
    const uint32_t count = engine ? engine->GetTextureStageCount() : dispMAX_STAGES;
    return std::min(count, dispMAX_STAGES);
}

void dispDev::SetDefaults()
{
    // Starting from a fresh set also drops the stencil values that pixel counting writes into
    // m_defaults.
    m_defaults = dispStateSet();
    for (const RenderDefault& d : RenderDefaults())
    {
        // Sent without a comparison: at creation and after a reset the cache does not describe the
        // device, and the setters would skip values that only seem to be there.
        m_device->SetRenderState(d.state, d.value);
        m_defaults.render[d.state] = d.value;
    }
    m_device->SetSoftwareVertexProcessing(false);

    const uint32_t stages = StageCount();
    for (uint32_t s = 0; s < stages; ++s)
    {
        uint32_t* st = m_defaults.stage[s];
        // Stage 0 multiplies the texture colour by the diffuse colour and takes its alpha from the
        // texture; the stages above it are disabled. TEXCOORDINDEX pairs stage s with coordinate
        // set s.
        st[pl3DTSS_COLOROP] = s == 0 ? pl3DTOP_MODULATE : pl3DTOP_DISABLE;
        st[pl3DTSS_ALPHAOP] = s == 0 ? pl3DTOP_SELECTARG1 : pl3DTOP_DISABLE;
        st[pl3DTSS_COLORARG1] = pl3DTA_TEXTURE;
        st[pl3DTSS_COLORARG2] = pl3DTA_DIFFUSE;
        st[pl3DTSS_ALPHAARG1] = pl3DTA_TEXTURE;
        st[pl3DTSS_ALPHAARG2] = pl3DTA_DIFFUSE;
        st[pl3DTSS_TEXCOORDINDEX] = s;
        st[pl3DTSS_COLORARG0] = pl3DTA_CURRENT;
        st[pl3DTSS_ALPHAARG0] = pl3DTA_CURRENT;
        st[pl3DTSS_RESULTARG] = pl3DTA_CURRENT;
        for (uint32_t state : kRestoredStageStates)
            if (state != pl3DTSS_CONSTANT)
                m_device->SetTextureStageState(s, state, st[state]);

        uint32_t* sa = m_defaults.sampler[s];
        sa[pl3DSAMP_ADDRESSU] = sa[pl3DSAMP_ADDRESSV] = sa[pl3DSAMP_ADDRESSW] = pl3DTADDRESS_WRAP;
        sa[pl3DSAMP_MAGFILTER] = pl3DTEXF_LINEAR;
        sa[pl3DSAMP_MINFILTER] = pl3DTEXF_LINEAR;
        sa[pl3DSAMP_MIPFILTER] = pl3DTEXF_POINT;
        sa[pl3DSAMP_MAXANISOTROPY] = 1;
        sa[pl3DSAMP_DMAPOFFSET] = 256;
        for (uint32_t state = pl3DSAMP_ADDRESSU; state < dispSAMPLER_STATE_COUNT; ++state)
            m_device->SetSamplerState(s, state, sa[state]);
    }
    // From here the copy stands for what was sent. The mask is filled completely, so the next
    // ApplyStates compares every group instead of relying on older marks.
    m_live = m_defaults;
    m_mask.render = 0xFFFFFFFFu;
    for (uint32_t s = 0; s < dispMAX_STAGES; ++s)
        m_mask.stage[s] = m_mask.sampler[s] = 0xFFFFFFFFu;
}

void dispDev::OnResetDevice() { SetDefaults(); }

void dispDev::SetRenderState(uint32_t state, uint32_t value)
{
    if (state >= dispRENDER_STATE_COUNT)
        return;
    // A waiting restore has already put the default into m_live, while the device still holds
    // d.onDevice. The call is therefore decided against onDevice and the mark against m_live. With
    // the device at 5, a default of 1 and a new value of 5, no call is made, but the group is
    // marked because 5 differs from 1, so that the next restore finds it. The stage and sampler
    // setters decide alike.
    Deferred& d = m_renderDeferred[state];
    if (m_deferring && d.deferred == m_stamp)
    {
        // The restore waited for this value: the cache moves as if it had been made.
        d.deferred = 0;
        if (value != d.onDevice)
            m_device->SetRenderState(state, value);
        if (value != m_live.render[state])
            m_mask.render |= RenderBit(state);
        m_live.render[state] = value;
        return;
    }
    if (m_live.render[state] == value)
        return;
    m_device->SetRenderState(state, value);
    m_live.render[state] = value;
    m_mask.render |= RenderBit(state);
}

void dispDev::SetTextureStageState(uint32_t stage, uint32_t state, uint32_t value)
{
    if (stage >= dispMAX_STAGES || state >= dispSTAGE_STATE_COUNT)
        return;
    Deferred& d = m_stageDeferred[stage][state];
    if (m_deferring && d.deferred == m_stamp)
    {
        d.deferred = 0;
        if (value != d.onDevice)
            m_device->SetTextureStageState(stage, state, value);
        if (value != m_live.stage[stage][state])
            m_mask.stage[stage] |= StageBit(state);
        m_live.stage[stage][state] = value;
        return;
    }
    if (m_live.stage[stage][state] == value)
        return;
    m_device->SetTextureStageState(stage, state, value);
    m_live.stage[stage][state] = value;
    m_mask.stage[stage] |= StageBit(state);
}

void dispDev::SetSamplerState(uint32_t sampler, uint32_t state, uint32_t value)
{
    if (sampler >= dispMAX_STAGES || state >= dispSAMPLER_STATE_COUNT)
        return;
    Deferred& d = m_samplerDeferred[sampler][state];
    if (m_deferring && d.deferred == m_stamp)
    {
        // Going back to 0 ends the wait, so a second entry for the same state in the list takes
        // the ordinary path below.
        d.deferred = 0;
        if (value != d.onDevice)
            m_device->SetSamplerState(sampler, state, value);
        if (value != m_live.sampler[sampler][state])
            m_mask.sampler[sampler] |= SamplerBit(state);
        m_live.sampler[sampler][state] = value;
        return;
    }
    if (m_live.sampler[sampler][state] == value)
        return;
    m_device->SetSamplerState(sampler, state, value);
    m_live.sampler[sampler][state] = value;
    m_mask.sampler[sampler] |= SamplerBit(state);
}

void dispDev::RestoreRender(uint32_t state, uint32_t value)
{
    // Sets no bit in the mask, since ApplyStates clears it afterwards. A state that the list will
    // set waits: its device value is kept in onDevice and only m_live moves to the default, which
    // saves a call that the list would overrule at once. RestoreStage and RestoreSampler follow
    // the same rule.
    Deferred& d = m_renderDeferred[state];
    if (m_deferring && d.listed == m_stamp)
    {
        // Keeps the first device value: on a second restore m_live already holds the default, not
        // what the device has.
        if (d.deferred != m_stamp)
        {
            d.deferred = m_stamp;
            d.onDevice = m_live.render[state];
        }
    }
    else
        m_device->SetRenderState(state, value);
    m_live.render[state] = value;
}

void dispDev::RestoreStage(uint32_t stage, uint32_t state, uint32_t value)
{
    Deferred& d = m_stageDeferred[stage][state];
    if (m_deferring && d.listed == m_stamp)
    {
        if (d.deferred != m_stamp)
        {
            d.deferred = m_stamp;
            d.onDevice = m_live.stage[stage][state];
        }
    }
    else
        m_device->SetTextureStageState(stage, state, value);
    m_live.stage[stage][state] = value;
}

void dispDev::RestoreSampler(uint32_t sampler, uint32_t state, uint32_t value)
{
    Deferred& d = m_samplerDeferred[sampler][state];
    if (m_deferring && d.listed == m_stamp)
    {
        if (d.deferred != m_stamp)
        {
            d.deferred = m_stamp;
            d.onDevice = m_live.sampler[sampler][state];
        }
    }
    else
        m_device->SetSamplerState(sampler, state, value);
    m_live.sampler[sampler][state] = value;
}

void dispDev::BeginListedStates(const dispStateList& list)
{
    // A new stamp makes the marks of earlier lists invalid in one step, without clearing the
    // tables: a mark of 6 no longer counts once the stamp is 7.
    if (++m_stamp == 0)
    {
        // The stamps went round: every old mark is forgotten.
        for (Deferred& d : m_renderDeferred)
            d = Deferred();
        for (uint32_t s = 0; s < dispMAX_STAGES; ++s)
        {
            for (Deferred& d : m_stageDeferred[s])
                d = Deferred();
            for (Deferred& d : m_samplerDeferred[s])
                d = Deferred();
        }
        m_stamp = 1;
    }
    for (const dispRenderStateValue& r : list.render)
        if (r.state < dispRENDER_STATE_COUNT)
            m_renderDeferred[r.state].listed = m_stamp;
    for (const dispStageStateValue& t : list.stage)
        if (t.stage < dispMAX_STAGES && t.state < dispSTAGE_STATE_COUNT)
            m_stageDeferred[t.stage][t.state].listed = m_stamp;
    for (const dispStageStateValue& t : list.sampler)
        if (t.stage < dispMAX_STAGES && t.state < dispSAMPLER_STATE_COUNT)
            m_samplerDeferred[t.stage][t.state].listed = m_stamp;
    m_deferring = true;
}

// Answers from the cache without asking the device. A state out of range gives 0, which a caller
// cannot tell from a real 0.
uint32_t dispDev::GetRenderState(uint32_t state) const
{
    return state < dispRENDER_STATE_COUNT ? m_live.render[state] : 0;
}

uint32_t dispDev::GetTextureStageState(uint32_t stage, uint32_t state) const
{
    return stage < dispMAX_STAGES && state < dispSTAGE_STATE_COUNT ? m_live.stage[stage][state] : 0;
}

uint32_t dispDev::GetSamplerState(uint32_t sampler, uint32_t state) const
{
    return sampler < dispMAX_STAGES && state < dispSAMPLER_STATE_COUNT ? m_live.sampler[sampler][state] : 0;
}

void dispDev::ApplyStates(const dispStateSet& set)
{
    // Only the changed groups' states are compared, in ascending order.
    static const std::vector<std::vector<uint32_t>> groups = [] {
        std::vector<std::vector<uint32_t>> g((dispRENDER_STATE_COUNT + 15) / 16);
        for (const RenderDefault& d : RenderDefaults())
            if (!KeptOnRestore(d.state))
                g[d.state >> 4].push_back(d.state);
        return g;
    }();
    // Takes the set bits from the lowest up: bits & (bits - 1) removes the one just handled, so
    // 0b1010 visits groups 1 and 3.
    for (uint32_t bits = m_mask.render; bits != 0; bits &= bits - 1)
    {
        const uint32_t group = uint32_t(__builtin_ctz(bits));
        if (group >= groups.size())
            break;
        for (uint32_t state : groups[group])
        {
            const uint32_t value = set.render[state];
            if (value != m_live.render[state])
                RestoreRender(state, value);
        }
    }

    const uint32_t stages = StageCount();
    for (uint32_t s = 0; s < stages; ++s)
    {
        if (m_mask.stage[s])
            for (uint32_t state : kRestoredStageStates)
            {
                const uint32_t value = set.stage[s][state];
                if ((m_mask.stage[s] & StageBit(state)) && value != m_live.stage[s][state])
                    RestoreStage(s, state, value);
            }
        if (m_mask.sampler[s])
            for (uint32_t state = 0; state < dispSAMPLER_STATE_COUNT; ++state)
            {
                // The level-of-detail bias is left as the last pass set it.
                if (state == pl3DSAMP_MIPMAPLODBIAS || !(m_mask.sampler[s] & SamplerBit(state)))
                    continue;
                const uint32_t value = set.sampler[s][state];
                if (value != m_live.sampler[s][state])
                    RestoreSampler(s, state, value);
            }
    }

    // The restore leaves the fog's range and colour alone, so the present settings are put in
    // here, through the setter, which skips equal values. With fog off, FOGENABLE is brought to 0.
    if (m_fog.enabled)
    {
        SetRenderState(pl3DRS_FOGSTART, FloatBits(m_fog.start));
        SetRenderState(pl3DRS_FOGEND, FloatBits(m_fog.end));
        // Packed as alpha, red, green, blue from the top byte: alpha 1, red 0.5, green 0 and blue
        // 1 give 0xFF8000FF.
        SetRenderState(pl3DRS_FOGCOLOR, uint32_t(Channel(m_fog.alpha)) << 24 | uint32_t(Channel(m_fog.red)) << 16 |
                                            uint32_t(Channel(m_fog.green)) << 8 | Channel(m_fog.blue));
    }
    else
        SetRenderState(pl3DRS_FOGENABLE, 0);

    const mgEngineDx* engine = mgEngineDx::s_GetEngine();
    if (engine && engine->IsPixelCountMode())
    {
        // Every pixel drawn adds one to the stencil.
        const RenderDefault counting[] = {
            {pl3DRS_STENCILENABLE, 1},           {pl3DRS_STENCILFUNC, pl3DCMP_ALWAYS},
            {pl3DRS_STENCILREF, 0},              {pl3DRS_STENCILMASK, 0},
            {pl3DRS_STENCILWRITEMASK, 0xFFFFFFFFu}, {pl3DRS_STENCILZFAIL, pl3DSTENCILOP_KEEP},
            {pl3DRS_STENCILFAIL, pl3DSTENCILOP_KEEP}, {pl3DRS_STENCILPASS, pl3DSTENCILOP_INCRSAT},
        };
        // Written into m_defaults as well, so that later restores aim at the counting values
        // instead of switching the stencil off again. INCRSAT stops at the stencil's maximum
        // rather than wrapping, and ZFAIL with KEEP leaves out pixels that fail the depth test.
        for (const RenderDefault& d : counting)
        {
            m_device->SetRenderState(d.state, d.value);
            m_renderDeferred[d.state].onDevice = d.value; // a restore that waits sees the device's value
            m_defaults.render[d.state] = d.value;
            m_live.render[d.state] = d.value;
        }
    }
    // The compared states now agree with the set, so only changes made after this point need a
    // look next time.
    m_mask = dispStateMask();
}

void dispDev::ApplyStateList(const dispStateList& list)
{
    // The order matters: the listed states must be marked before the restore so that it can hold
    // them back, and the setters must run while m_deferring is on, because they settle the waiting
    // restores. States not listed are left to the restore.
    BeginListedStates(list);
    ApplyStates(m_defaults);
    for (const dispRenderStateValue& r : list.render)
        SetRenderState(r.state, r.value);
    for (const dispStageStateValue& t : list.stage)
        SetTextureStageState(t.stage, t.state, t.value);
    for (const dispStageStateValue& s : list.sampler)
        SetSamplerState(s.stage, s.state, s.value);
    m_deferring = false;
}

void dispDev::GetAmbientColor(float out[4]) const
{
    // Asks the device, not m_live. The packed order is alpha, red, green, blue and the output
    // order red, green, blue, alpha: 0xFF804000 gives about 0.502, 0.251, 0 and 1.
    uint32_t ambient = 0;
    m_device->GetRenderState(pl3DRS_AMBIENT, &ambient);
    out[0] = float((ambient >> 16) & 0xFF) / 255.0f;
    out[1] = float((ambient >> 8) & 0xFF) / 255.0f;
    out[2] = float(ambient & 0xFF) / 255.0f;
    out[3] = float(ambient >> 24) / 255.0f;
}

void dispDev::PushRenderTarget(uint32_t index)
{
    pl3DSurface* surface = nullptr;
    // The device hands out the surface with a reference, which the stack keeps until the pop or
    // the destructor. A null is pushed too, so that every push has its pop.
    m_device->GetRenderTarget(index, &surface);
    m_savedTargets.push_back(surface);
}

void dispDev::PopRenderTarget(uint32_t index)
{
    if (m_savedTargets.empty())
        return;
    pl3DSurface* surface = m_savedTargets.back();
    m_savedTargets.pop_back();
    if (surface)
    {
        // One stack serves all target indexes, so pops must run in reverse order and with the
        // index of their push. The reference is released only after the device has taken the
        // surface again.
        m_device->SetRenderTarget(index, surface);
        surface->Release();
    }
}

void dispDev::PushDepthStencil()
{
    pl3DSurface* surface = nullptr;
    if (pl3DFailed(m_device->GetDepthStencilSurface(&surface)))
        surface = nullptr;
    m_savedDepth.push_back(surface);
}

void dispDev::PopDepthStencil()
{
    if (m_savedDepth.empty())
        return;
    pl3DSurface* surface = m_savedDepth.back();
    m_savedDepth.pop_back();
    // Unlike in PopRenderTarget, a null is set as well, which puts back the state of having no
    // depth buffer.
    m_device->SetDepthStencilSurface(surface);
    if (surface)
        surface->Release();
}

void dispDev::PushViewport(const mgViewport* viewport)
{
    pl3DViewport saved{};
    m_device->GetViewport(&saved);
    m_savedViewports.push_back(saved);
    if (viewport)
        SetViewport(*viewport);
}

void dispDev::PopViewport()
{
    if (m_savedViewports.empty())
        return;
    m_device->SetViewport(&m_savedViewports.back());
    m_savedViewports.pop_back();
}

void dispDev::PushAmbient(const uint32_t* colour)
{
    uint32_t ambient = 0;
    // Saved from the device, then changed through SetRenderState so that m_live follows.
    // ApplyStates does not restore the ambient colour, so the pushed one is not undone between
    // passes.
    m_device->GetRenderState(pl3DRS_AMBIENT, &ambient);
    m_savedAmbient.push_back(ambient);
    if (colour)
        SetRenderState(pl3DRS_AMBIENT, *colour);
}

void dispDev::PopAmbient()
{
    if (m_savedAmbient.empty())
        return;
    SetRenderState(pl3DRS_AMBIENT, m_savedAmbient.back());
    m_savedAmbient.pop_back();
}

void dispDev::SetViewport(const mgViewport& viewport)
{
    const pl3DViewport v = {viewport.X, viewport.Y, viewport.Width, viewport.Height, viewport.MinZ, viewport.MaxZ};
    m_device->SetViewport(&v);
}

void dispDev::GetViewport(mgViewport& viewport) const
{
    pl3DViewport v{};
    m_device->GetViewport(&v);
    viewport.X = v.x;
    viewport.Y = v.y;
    viewport.Width = v.width;
    viewport.Height = v.height;
    viewport.MinZ = v.minZ;
    viewport.MaxZ = v.maxZ;
}

int32_t dispDev::GetDepthStencilFormat() const
{
    pl3DSurface* surface = nullptr;
    if (pl3DFailed(m_device->GetDepthStencilSurface(&surface)) || !surface)
        return -1;
    pl3DSurfaceDesc desc{};
    surface->GetDesc(&desc);
    // The query added a reference, which is dropped once the description has been copied. A failed
    // query and a null surface both give -1.
    surface->Release();
    return mgColorTypeDx::FromD3DFormat(desc.format);
}
