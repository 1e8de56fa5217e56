#include "KXLIB/Graph3D/Fx/fxEngine.h"

fxEngine::fxEngine()
{
    s_instance = this;
}

fxEngine::~fxEngine()
{
    if (s_instance == this)
        s_instance = nullptr;
}

std::shared_ptr<fxRenderTarget> fxEngine::GetRenderTarget(float scale, int32_t format, int32_t depthFlag, int32_t depthKind)
{
    for (const std::shared_ptr<fxRenderTarget>& target : m_pool)
        if (!target->IsInUse() && target->GetScale() == scale && target->GetFormat() == format &&
            target->GetDepthFlag() == depthFlag && target->GetDepthKind() == depthKind)
        {
            target->SetInUse(true);
            return target;
        }
    auto target = std::make_shared<fxRenderTarget>();
    target->CreateScaled(scale, format, depthFlag, depthKind);
    target->SetInUse(true);
    m_pool.push_back(target);
    return target;
}
