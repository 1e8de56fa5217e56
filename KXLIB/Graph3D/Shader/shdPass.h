#pragma once
// A shader pass: the device states it needs, kept as differences from the device defaults (so a
// pass applies cheaply through the render-state cache), a material, optional translated pixel and
// vertex programs, and its texture stages.
#include "KXLIB/Core/kxStringBasic.h"
#include "KXLIB/Graph3D/Disp/dispDev.h"
#include "KXLIB/Graph3D/Shader/shdStage.h"
#include "PLATFORM/Device3D/pl3DTypes.h"

#include <cstdint>
#include <memory>
#include <vector>

struct mgColor;
class shdPixelShader;
class shdVertexShader;

// Render states, texture-stage states and sampler states in insertion order.
using shdStateBlock = dispStateList;

class shdPass
{
public:
    // `defaults`: the device state table deciding which values are not stored; null takes the
    // engine's render-state cache (every value stored without one). Every stage from 1 below the
    // device's texture count gets TEXCOORDINDEX 0 (their default is their own number).
    explicit shdPass(const dispStateSet* defaults = nullptr);

    // A listed state takes the new value whatever it is; otherwise a default value, and the global
    // fog values (FOGCOLOR, FOGSTART, FOGEND, FOGDENSITY), store nothing.
    void SetRenderState(uint32_t state, uint32_t value);
    // A listed entry takes the value and is dropped when that is the default; a new non-default one
    // is appended.
    void SetTextureStageState(uint32_t stage, uint32_t type, uint32_t value);
    // As render states (no fog rule).
    void SetSamplerState(uint32_t sampler, uint32_t type, uint32_t value);
    // COLORWRITEENABLE from the letters r, g, b, a in either case ("rgb" is 7, "" is 0).
    void SetColorWriteMask(const char* letters);
    void SetBlend(uint32_t source, uint32_t destination);
    // COLOROP = op, COLORARG1, COLORARG2, COLORARG0, in that order; SetAlphaOp likewise.
    void SetColorOp(uint32_t stage, uint32_t arg1, uint32_t op, uint32_t arg2, uint32_t arg0 = pl3DTA_CURRENT);
    void SetAlphaOp(uint32_t stage, uint32_t arg1, uint32_t op, uint32_t arg2, uint32_t arg0 = pl3DTA_CURRENT);
    // Stage i takes coordinate set i for every stage of the device.
    void ResetTexCoordIndices();

    // The pixel program of the bank under `name`, assembled from `source` the first time (ps.1.x
    // assembly, or GLSL 330 text for later models); a known name keeps its first program (another
    // source warns once). A program that does not assemble is reported and the pass keeps none.
    void SetPixelShader(const char* name, const char* source);
    // Vertex programs come as GLSL 330 text (linked at the draw with the pixel program or the fixed
    // function's pixel side): assembly is refused with a report; the pass keeps none.
    void SetVertexShader(const char* source);
    const std::shared_ptr<shdPixelShader>& GetPixelShader() const { return m_pixelShader; }
    const std::shared_ptr<shdVertexShader>& GetVertexShader() const { return m_vertexShader; }

    std::vector<std::shared_ptr<shdStage>>& GetStages() { return m_stages; }
    const std::vector<std::shared_ptr<shdStage>>& GetStages() const { return m_stages; }
    shdStage* GetStage(uint32_t i) const { return i < m_stages.size() ? m_stages[i].get() : nullptr; }
    // Appends a new stage and answers it.
    shdStage* AddStage();

    bool IsEnabled() const { return m_enabled; }
    void SetEnabled(bool enabled) { m_enabled = enabled; }
    const kxString& GetName() const { return m_name; }
    void SetName(const kxString& name) { m_name = name; }

    const shdStateBlock& GetStates() const { return m_states; }
    pl3DMaterial& GetMaterial() { return m_material; }
    const pl3DMaterial& GetMaterial() const { return m_material; }

    // States through the cache (ApplyStateBlock), material, pixel and vertex program (or none), then
    // every stage. `dev` null: the engine's cache.
    void Apply(dispDev* dev = nullptr) const;
    void ApplyStates(dispDev* dev = nullptr) const;
    void ApplyMaterial(dispDev* dev = nullptr) const;
    // States and material only (the drawers that bind their own textures).
    void Start(dispDev* dev) const
    {
        ApplyStates(dev);
        ApplyMaterial(dev);
    }

    // States, new copies of the stages, material, the values, name, and the programs shared.
    void CopyFrom(const shdPass& source);
    // "Stage i :    " then the stage's dump, for every stage.
    void Dump(kxString& out) const;

    uint32_t m_value0 = 0, m_value1 = 0; // carried by copies, read by nobody here
    uint32_t m_value2 = 0, m_value3 = 0;

private:
    const dispStateSet* m_defaults;
    shdStateBlock m_states;
    std::vector<std::shared_ptr<shdStage>> m_stages;
    pl3DMaterial m_material{{1, 1, 1, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}, {0, 0, 0, 1}, 64.0f};
    kxString m_name;
    std::shared_ptr<shdPixelShader> m_pixelShader;
    std::shared_ptr<shdVertexShader> m_vertexShader;
    bool m_enabled = true;
};

// A material colour from an mgColor: each byte / 255.
void shdColorToValue(pl3DColorValue& out, const mgColor& colour);
