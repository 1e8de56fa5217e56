#pragma once
// A full-screen post effect drawn by one effect-file shader. Load makes a new shader for the file
// (replacing the previous one); Begin, End and RenderPass forward to it, and Render runs every pass
// of the technique through the virtual RenderPass so that a derived effect can hook each pass.
// Without a shader (nothing loaded) Begin answers 0 and the others do nothing.
#include "KXLIB/Graph3D/Shader/shdDebugViewShader.h" // the shader owns its debug view
#include "KXLIB/Graph3D/Shader/shdFXShader.h"

#include <memory>

class fxHLSL
{
public:
    fxHLSL() = default;
    fxHLSL(const fxHLSL&) = delete;
    fxHLSL& operator=(const fxHLSL&) = delete;

    // The shader is kept even when its effect could not be made (it is then invalid and draws no
    // effect); the answer says whether the effect was made.
    virtual bool Load(const kxString& path, const pl3DEffectMacro* macros);
    virtual int32_t Begin(dispPluginList* context);
    virtual void End();
    virtual void RenderPass(int32_t pass);
    // Begin, every pass below its count, End always.
    virtual void Render(dispPluginList* context);
    virtual ~fxHLSL() = default;

    void SetVector(pl3DHandle handle, const float value[4]);
    const std::shared_ptr<shdFXShader>& GetShader() const { return m_shader; }

protected:
    std::shared_ptr<shdFXShader> m_shader;
};
