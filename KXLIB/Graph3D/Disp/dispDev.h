#pragma once
// The render-state cache between the engine and the device: it keeps the value last given to the
// device for every render, texture-stage and sampler state and calls the device only on a change.
// It also keeps the default values and, in bit masks, which groups of states were changed since the
// defaults were last put back, so that a shader pass that starts restores only what the previous
// pass touched before setting its own states. Besides: the state manager handed to effects (through
// the same cache), the effect include handler, the fixed-function light slots, the global fog, and
// save-and-restore stacks for render targets, the depth-stencil surface, the viewport and ambient.
#include "KXLIB/Graph3D/Disp/dispEffectInclude.h"
#include "KXLIB/Graph3D/LowLevel/mgIRenderStates.h"
#include "PLATFORM/Device3D/pl3DEffectStateManager.h"
#include "PLATFORM/Device3D/pl3DTypes.h"

#include <cstdint>
#include <memory>
#include <vector>

class lgtLight;
class pl3DDevice;
class pl3DSurface;
class mgViewport;
class dispDev;

constexpr uint32_t dispRENDER_STATE_COUNT = 210;
constexpr uint32_t dispSTAGE_STATE_COUNT = 33;
constexpr uint32_t dispSAMPLER_STATE_COUNT = 14;
constexpr uint32_t dispMAX_STAGES = 8;

// One value per state, as the device takes it (floats as their bits).
struct dispStateSet
{
    uint32_t render[dispRENDER_STATE_COUNT] = {};
    uint32_t stage[dispMAX_STAGES][dispSTAGE_STATE_COUNT] = {};
    uint32_t sampler[dispMAX_STAGES][dispSAMPLER_STATE_COUNT] = {};
};

// Groups changed since the defaults were last put back: render states 16n..16n+15 are bit n,
// texture-stage states 2n and 2n+1 are bit n of their stage, sampler state n is bit n of its sampler.
struct dispStateMask
{
    uint32_t render = 0;
    uint32_t stage[dispMAX_STAGES] = {};
    uint32_t sampler[dispMAX_STAGES] = {};
};

// The states of a shader pass, applied in list order.
struct dispRenderStateValue
{
    uint32_t state, value;
};
struct dispStageStateValue
{
    uint32_t stage, state, value;
};
struct dispStateList
{
    std::vector<dispRenderStateValue> render;
    std::vector<dispStageStateValue> stage;   // stage, texture-stage state, value
    std::vector<dispStageStateValue> sampler; // sampler, sampler state, value
};

struct dispFogSettings
{
    bool enabled = false;
    float red = 0, green = 0, blue = 0, alpha = 0; // 0 to 1
    float start = 0, end = 0;
};

// The device's fixed-function light slots.
class dispLightSlots
{
public:
    static constexpr int32_t SLOT_COUNT = 1024;
    explicit dispLightSlots(pl3DDevice* device); // every slot free and disabled on the device
    // The first free slot, now used and given the light; -1 when all are used (reported once), so
    // that no second light takes a slot already held.
    int32_t Allocate(const pl3DLight& light);
    void Free(int32_t slot);
    void SetLight(int32_t slot, const pl3DLight& light);
    // `apply`: tell the device. An enabled slot joins the enabled list either way.
    void Enable(int32_t slot, bool on, bool apply);
    // Empties the enabled list; with `apply`, every slot still enabled on the device is disabled there,
    // also those enabled before a call without `apply` emptied the list (a shader draw between two
    // fixed-function draws leaves the second no light of the first).
    void DisableAll(bool apply);
    bool IsUsed(int32_t slot) const { return slot >= 0 && slot < SLOT_COUNT && m_used[slot]; }
    const std::vector<int32_t>& GetEnabled() const { return m_enabled; }

private:
    pl3DDevice* m_device;
    uint8_t m_used[SLOT_COUNT] = {};
    std::vector<int32_t> m_enabled;
    std::vector<int32_t> m_onDevice; // slots enabled on the device and not disabled since
    bool m_reportedFull = false;
};

// What effects call to set states: render, stage and sampler states through the cache, the rest
// straight to the device. Reference counting does nothing; every call answers success.
class dispEffectStateManager : public pl3DEffectStateManager
{
public:
    explicit dispEffectStateManager(dispDev* dev) : m_dev(dev) {}
    pl3DResult QueryInterface(const void*, void**) override { return 0; }
    uint32_t AddRef() override { return 0; }
    uint32_t Release() override { return 0; }
    pl3DResult SetTransform(uint32_t state, const pl3DMatrix* matrix) override;
    pl3DResult SetMaterial(const pl3DMaterial* material) override;
    pl3DResult SetLight(uint32_t index, const pl3DLight* light) override;
    pl3DResult LightEnable(uint32_t index, bool enable) override;
    pl3DResult SetRenderState(uint32_t state, uint32_t value) override;
    pl3DResult SetTexture(uint32_t stage, pl3DBaseTexture* texture) override;
    pl3DResult SetTextureStageState(uint32_t stage, uint32_t state, uint32_t value) override;
    pl3DResult SetSamplerState(uint32_t sampler, uint32_t state, uint32_t value) override;
    pl3DResult SetNPatchMode(float segments) override;
    pl3DResult SetFVF(uint32_t fvf) override;
    pl3DResult SetVertexShader(void* shader) override;
    pl3DResult SetPixelShader(void* shader) override;
    pl3DResult SetVertexShaderConstantF(uint32_t start, const float* data, uint32_t count) override;
    // The device's programs take float constants only: integer and boolean constants are dropped.
    pl3DResult SetVertexShaderConstantI(uint32_t, const int32_t*, uint32_t) override { return 0; }
    pl3DResult SetVertexShaderConstantB(uint32_t, const int32_t*, uint32_t) override { return 0; }
    pl3DResult SetPixelShaderConstantF(uint32_t start, const float* data, uint32_t count) override;
    pl3DResult SetPixelShaderConstantI(uint32_t, const int32_t*, uint32_t) override { return 0; }
    pl3DResult SetPixelShaderConstantB(uint32_t, const int32_t*, uint32_t) override { return 0; }

private:
    dispDev* m_dev;
};

// The device layer drives it through mgIRenderStates (the scene bracket, the viewport and the stacks).
class dispDev final : public mgIRenderStates
{
public:
    // Gives the device every default state. The texture stage count and the pixel-count mode are the
    // global engine's (8 stages and off without one).
    explicit dispDev(pl3DDevice* device);
    ~dispDev();
    dispDev(const dispDev&) = delete;
    dispDev& operator=(const dispDev&) = delete;

    pl3DDevice* GetDevice() const { return m_device; }

    // After a device reset: every default state again, every group marked changed.
    void OnResetDevice() override;

    // A pass starts: the defaults of the groups changed come back, then the list's states are set
    // through the cache in list order.
    void ApplyStateList(const dispStateList& list);
    // Puts back the values of `set` for the changed groups (MIPMAPLODBIAS excepted), then the fog, the
    // pixel-count stencil when on, and clears the masks.
    void ApplyStates(const dispStateSet& set);

    // Through the cache: no device call when the value is the one the device has.
    void SetRenderState(uint32_t state, uint32_t value);
    void SetTextureStageState(uint32_t stage, uint32_t state, uint32_t value);
    void SetSamplerState(uint32_t sampler, uint32_t state, uint32_t value);
    uint32_t GetRenderState(uint32_t state) const; // the live value
    uint32_t GetTextureStageState(uint32_t stage, uint32_t state) const;
    uint32_t GetSamplerState(uint32_t sampler, uint32_t state) const;

    const dispStateSet& GetDefaults() const { return m_defaults; }
    const dispStateSet& GetLive() const { return m_live; }
    const dispStateMask& GetMask() const { return m_mask; }

    void SetFog(const dispFogSettings& fog) { m_fog = fog; }
    const dispFogSettings& GetFog() const { return m_fog; }
    // The device's AMBIENT as red, green, blue, alpha, each byte / 255.
    void GetAmbientColor(float out[4]) const;

    // Stacks. The caller pairs the target indices of pushes and pops; a pop of an empty stack does
    // nothing.
    void PushRenderTarget(uint32_t index) override;
    void PopRenderTarget(uint32_t index) override;
    void PushDepthStencil() override;
    void PopDepthStencil() override;
    void PushViewport(const mgViewport* viewport = nullptr) override;
    void PopViewport() override;
    void PushAmbient(const uint32_t* colour = nullptr);
    void PopAmbient();

    void SetViewport(const mgViewport& viewport) override;
    void GetViewport(mgViewport& viewport) const;
    // Engine texture-format id of the current depth-stencil surface's format; -1 when there is none.
    int32_t GetDepthStencilFormat() const override;

    dispEffectStateManager* GetEffectStateManager() { return m_stateManager.get(); }
    dispEffectInclude* GetEffectInclude() { return m_include.get(); }
    dispLightSlots* GetLightSlots() { return m_lightSlots.get(); }

    // Lights for the next draw. An enabled light joins all lights; a fixed-function kind (kind 3
    // counts as 1 unless kind 3 is allowed) gets a slot the first time, is enabled on it (on the
    // device when `apply`) and sent again while dirty; an allowed kind 3 joins the kind-3 lights.
    // A shadow caster joins the shadow-casting lights, enabled or not. A light that finds no free
    // slot is not lit.
    void AddLight(const std::shared_ptr<lgtLight>& light, bool apply);
    // Disables the enabled slots (on the device when `apply`) and empties the lists; the lights keep
    // their slots.
    void RemoveLights(bool apply);
    size_t GetLightCount() const { return m_lights.size(); }
    std::shared_ptr<lgtLight> GetLight(size_t i) const { return i < m_lights.size() ? m_lights[i] : nullptr; }
    size_t GetHardwareLightCount() const { return m_hardwareLights.size(); }
    size_t GetKind3LightCount() const { return m_kind3Lights.size(); }
    size_t GetFlaggedLightCount() const { return m_shadowLights.size(); } // shadow casters
    void FreeLightIndex(int32_t index) { m_lightSlots->Free(index); }
    // Tells this cache from any other made in the process (never 0): a light's slot belongs to one.
    uint32_t GetSerial() const { return m_serial; }

    bool IsInScene() const override { return m_inScene; }
    void SetInScene(bool inScene) override { m_inScene = inScene; }
    bool GetAllowKind3() const { return m_allowKind3; }
    void SetAllowKind3(bool allow) { m_allowKind3 = allow; }

private:
    void SetDefaults();
    static uint32_t StageCount();
    // A restore of a default that the starting pass sets again waits for the pass (ApplyStateList):
    // the device then gets one call, only when the pass's value differs from what it holds.
    void RestoreRender(uint32_t state, uint32_t value);
    void RestoreStage(uint32_t stage, uint32_t state, uint32_t value);
    void RestoreSampler(uint32_t sampler, uint32_t state, uint32_t value);
    void BeginListedStates(const dispStateList& list);

    pl3DDevice* m_device;
    dispStateSet m_live;
    dispStateSet m_defaults;
    dispStateMask m_mask;
    std::unique_ptr<dispEffectStateManager> m_stateManager;
    std::unique_ptr<dispEffectInclude> m_include;
    std::unique_ptr<dispLightSlots> m_lightSlots;
    std::vector<std::shared_ptr<lgtLight>> m_lights, m_hardwareLights, m_kind3Lights, m_shadowLights;
    uint32_t m_serial;
    dispFogSettings m_fog;
    bool m_allowKind3 = true;
    bool m_inScene = false;
    std::vector<pl3DSurface*> m_savedTargets;
    std::vector<pl3DSurface*> m_savedDepth;
    std::vector<pl3DViewport> m_savedViewports;
    std::vector<uint32_t> m_savedAmbient;

    // Deferred restores, by pass stamp (0: none): which states the pass lists, which restores wait
    // for it and the value the device holds meanwhile.
    uint32_t m_stamp = 0;
    bool m_deferring = false;
    struct Deferred
    {
        uint32_t listed = 0, deferred = 0, onDevice = 0;
    };
    Deferred m_renderDeferred[dispRENDER_STATE_COUNT];
    Deferred m_stageDeferred[dispMAX_STAGES][dispSTAGE_STATE_COUNT];
    Deferred m_samplerDeferred[dispMAX_STAGES][dispSAMPLER_STATE_COUNT];
};
