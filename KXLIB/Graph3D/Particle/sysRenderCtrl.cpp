#include "KXLIB/Graph3D/Particle/sysRenderCtrl.h"

sysRenderCtrl& sysRenderCtrl::s_Get()
{
    static sysRenderCtrl renderer;
    return renderer;
}

uint32_t sysRenderCtrl::RenderPass(uint32_t passId)
{
    (void)passId; // no batches are gathered yet
    ++m_passCount;
    return 0;
}
