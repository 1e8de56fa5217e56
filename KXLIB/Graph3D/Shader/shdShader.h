#pragma once
// A shader: its passes, each a set of device states with a material. The drawers render pass 0
// before every draw. Shaders live in the shader bank (shdBank) under their names.
#include "KXLIB/Graph3D/Shader/shdPass.h"

#include <cstdint>
#include <memory>
#include <vector>

class shdShader
{
public:
    // An empty shader (no passes); `defaults` is the shader bank's device state table, handed to
    // the passes it makes.
    explicit shdShader(const dispStateSet* defaults = nullptr) : m_defaults(defaults) {}
    virtual ~shdShader() = default;

    void AddPass(const std::shared_ptr<shdPass>& pass) { m_passes.push_back(pass); }
    std::shared_ptr<shdPass> GetPass(uint32_t index) const
    {
        return index < m_passes.size() ? m_passes[index] : nullptr;
    }
    uint32_t GetPassCount() const { return uint32_t(m_passes.size()); }
    const dispStateSet* GetDefaults() const { return m_defaults; }

    // A new shader of the same class (the same state table, no passes).
    virtual std::shared_ptr<shdShader> CreateInstance() const { return std::make_shared<shdShader>(m_defaults); }
    // The other shader's passes (shared) and settings.
    virtual void CopyFrom(const std::shared_ptr<shdShader>& other);
    // Starts the pass on the device through the cache; nothing for a pass that does not exist or is
    // disabled.
    void RenderPass(dispDev* dev, uint32_t index) const;

private:
    const dispStateSet* m_defaults;
    std::vector<std::shared_ptr<shdPass>> m_passes;
};
