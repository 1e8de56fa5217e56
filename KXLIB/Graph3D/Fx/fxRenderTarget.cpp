#include "KXLIB/Graph3D/Fx/fxRenderTarget.h"

#include "KXLIB/Graph3D/LowLevel/mgEngineDx.h"

void fxRenderTarget::Create(int32_t width, int32_t height, int32_t format, int32_t depthFlag, int32_t depthKind)
{
    m_width = width;
    m_height = height;
    m_format = format;
    m_depthFlag = depthFlag;
    m_depthKind = depthKind;
}

void fxRenderTarget::CreateScaled(float scale, int32_t format, int32_t depthFlag, int32_t depthKind)
{
    int32_t width = 0, height = 0;
    if (mgEngineDx* engine = mgEngineDx::s_GetEngine())
        engine->GetScreenSize(&width, &height);
    Create(static_cast<int32_t>(scale * static_cast<float>(width)), static_cast<int32_t>(scale * static_cast<float>(height)),
           format, depthFlag, depthKind);
    m_scale = scale;
}
