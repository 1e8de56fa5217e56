#pragma once
// A shader pass: the device states it sets (render, texture-stage and sampler states, kept in the
// order given, a value equal to the device default not stored), its material, and its start, which
// puts the states on the device through the render-state cache.
#include "KXLIB/Graph3D/Disp/dispDev.h"
#include "PLATFORM/Device3D/pl3DTypes.h"

#include <cstdint>

struct mgColor;

class shdPass
{
public:
    // `defaults`: the device state table that decides which values are not stored; null stores all.
    explicit shdPass(const dispStateSet* defaults = nullptr) : m_defaults(defaults) {}

    void SetRenderState(uint32_t state, uint32_t value);
    void SetTextureStageState(uint32_t stage, uint32_t state, uint32_t value);
    void SetSamplerState(uint32_t sampler, uint32_t state, uint32_t value);
    // COLORWRITEENABLE from the letters r, g, b, a in either case ("rgb" is 7).
    void SetColorWriteMask(const char* letters);

    const dispStateList& GetStates() const { return m_states; }
    uint32_t GetTexCoordIndex(uint32_t stage) const { return stage < dispMAX_STAGES ? m_texCoordIndex[stage] : 0; }
    bool IsEnabled() const { return m_enabled; }
    void SetEnabled(bool enabled) { m_enabled = enabled; }

    // Diffuse, ambient, specular and emissive, applied with the pass.
    pl3DMaterial& GetMaterial() { return m_material; }
    const pl3DMaterial& GetMaterial() const { return m_material; }

    // The pass starts: its states through the cache, then its material on the device.
    void Start(dispDev* dev) const;

private:
    const dispStateSet* m_defaults;
    dispStateList m_states;
    uint32_t m_texCoordIndex[dispMAX_STAGES] = {};
    bool m_enabled = true;
    pl3DMaterial m_material{{1, 1, 1, 1}, {1, 1, 1, 1}, {0, 0, 0, 0}, {0, 0, 0, 0}, 0};
};

// A material colour from an mgColor: red the third byte / 255, green the second, blue the first,
// alpha the fourth.
void shdColorToValue(pl3DColorValue& out, const mgColor& colour);
