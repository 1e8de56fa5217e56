#pragma once
// The particle renderer: particle systems hand it their batches while the scene is drawn, and the
// graph engine has it draw the batches of each render pass after the pass's nodes. So far no system
// gathers batches: a pass draws nothing. Main thread only.
#include <cstdint>

class sysRenderCtrl
{
public:
    static sysRenderCtrl& s_Get(); // the one renderer, made on first use

    // Draws the batches gathered for the pass id (a pass-id bit); returns how many were drawn.
    uint32_t RenderPass(uint32_t passId);
    uint32_t GetPassCount() const { return m_passCount; } // passes drawn since the start

private:
    uint32_t m_passCount = 0;
};
