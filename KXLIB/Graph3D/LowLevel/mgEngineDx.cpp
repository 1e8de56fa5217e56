#include "KXLIB/Graph3D/LowLevel/mgEngineDx.h"

#include "KXLIB/Core/Base/kxMem.h"
#include "KXLIB/Graph3D/LowLevel/mgTextureCtrl.h"

#include <new>

mgEngineDx::mgEngineDx()
{
    s_engine = this;
}

mgEngineDx::~mgEngineDx()
{
    if (m_textureCtrl)
    {
        m_textureCtrl->~mgTextureCtrl();
        kxFREE(m_textureCtrl, kxMEM_OBJECT);
        m_textureCtrl = nullptr;
    }
    if (s_engine == this)
        s_engine = nullptr;
}

void mgEngineDx::BeginFrame()
{
    ++m_frameCount;
}

void mgEngineDx::CreateManagers()
{
    if (m_textureCtrl)
        return;
    if (void* block = kxALLOC(sizeof(mgTextureCtrl), 1, kxHEAP_GRAPHIC, kxMEM_OBJECT))
        m_textureCtrl = new (block) mgTextureCtrl;
}

void mgEngineDx::GetScreenSize(int32_t* width, int32_t* height) const
{
    if (width)
        *width = m_requestedMode.fullScreenWidth;
    if (height)
        *height = m_requestedMode.fullScreenHeight;
}

void mgEngineDx::CheckDeviceLost()
{
    // Nothing can be lost before the device exists (see the header).
}

void mgEngineDx::SetStatsFPS(bool on)
{
    if (on)
    {
        m_statsFlags |= STATS_FPS;
        m_showStats = true;
    }
    else
        m_statsFlags &= ~STATS_FPS;
}
