#pragma once
// A diagnostic view drawn in place of an effect shader's passes while the display asks for it: flat
// colours by the object's draw count with a wireframe over them, the mip level a 1024 x 1024 texture
// would show, or the texel density against the shader's own texture size. It also carries the
// triangle threshold under which effect shaders skip their pieces. It applies passes only: the
// effect shader draws its buffer right after RenderPass.
#include "KXLIB/Graph3D/Shader/shdShader.h"

#include <memory>

class mgTextureDx;

class shdDebugViewShader : public shdShader
{
public:
    static constexpr uint32_t GREEN = 0xFF00FF00, YELLOW = 0xFFFFFF00, ORANGE = 0xFFFF8000, RED = 0xFFFF0000,
                              PINK = 0xFFFF0080, MAGENTA = 0xFFFF00FF, BLUE = 0xFF0000FF, WHITE = 0xFFFFFFFF;

    // `width`, `height`: the effect shader's debug texture size.
    shdDebugViewShader(uint32_t width = 0, uint32_t height = 0);

    // The base Begin, then 2 in the draw-count view (colour and wireframe), else 1.
    int32_t Begin(dispPluginList* context) override;
    void RenderPass(int32_t i) override;
    // Ids 6 (on), 7 (threshold), 8 (draw-count view and count), 9 (mip view), 10 (density view).
    void SetParameter(const shdModifyPlugin& plugin) override;

    // On, and at least one view on.
    bool IsActive() const { return m_enabled && (m_drawCountView || m_mipView || m_densityView); }
    uint32_t GetThreshold() const { return m_threshold; }
    bool IsEnabled() const { return m_enabled; }
    // The level pass's colour for a draw count (1 green .. 5 pink, others magenta).
    static uint32_t LevelColour(uint32_t drawCount);
    const std::shared_ptr<mgTextureDx>& GetMipTexture() const { return m_mipTexture; }
    const std::shared_ptr<mgTextureDx>& GetDensityTexture() const { return m_densityTexture; }
    const std::shared_ptr<shdPass>& GetAppliedPass() const { return m_applied; } // the last applied

private:
    std::shared_ptr<shdPass> FlatPass(uint32_t colour);
    void MakeMipTexture();
    void MakeDensityTexture();

    bool m_enabled = false;
    uint32_t m_threshold = 0;
    bool m_drawCountView = false;
    uint32_t m_drawCount = 1;
    std::shared_ptr<shdPass> m_levelPasses[6];
    std::shared_ptr<shdPass> m_wireframePass;
    bool m_mipView = false;
    std::shared_ptr<mgTextureDx> m_mipTexture;
    std::shared_ptr<shdPass> m_mipPass;
    uint32_t m_textureWidth, m_textureHeight;
    bool m_densityView = false;
    std::shared_ptr<mgTextureDx> m_densityTexture;
    std::shared_ptr<shdPass> m_densityPass;
    std::shared_ptr<shdPass> m_applied;
};
