#include "KXLIB/Graph3D/Shader/shdShader.h"

void shdShader::CopyFrom(const std::shared_ptr<shdShader>& other)
{
    if (!other || other.get() == this)
        return;
    m_defaults = other->m_defaults;
    m_passes = other->m_passes;
}

void shdShader::RenderPass(dispDev* dev, uint32_t index) const
{
    if (index < m_passes.size() && m_passes[index] && m_passes[index]->IsEnabled())
        m_passes[index]->Start(dev);
}
