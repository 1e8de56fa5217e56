/*
 * Turns program text into a device shader in the constructor and releases it in the destructor.
 * Failure leaves the shader null with the error text kept, so callers test IsValid before using
 * it.
 */
#include "KXLIB/Graph3D/Shader/shdPixelShader.h"

#include "KXLIB/Graph3D/LowLevel/mgEngineDx.h"
#include "PLATFORM/Device3D/pl3DDevice.h"
#include "PLATFORM/Device3D/pl3DShaderAsm.h"

#include <cstring>

shdPixelShader::shdPixelShader(const char* source) : m_source(source ? source : "")
{
    // The text itself picks the translator; a null source was already turned into empty text.
    if (pl3DIsGlsl(m_source.c_str(), m_source.size()))
        pl3DCreateGlslPixelShader(m_source.c_str(), m_source.size(), &m_shader, &m_error);
    else
        pl3DXAssembleShader(m_source.c_str(), m_source.size(), &m_shader, &m_error);
}

shdPixelShader::~shdPixelShader()
{
    if (m_shader)
        m_shader->Release();
}

void shdPixelShader::Apply() const
{
    mgEngineDx* engine = mgEngineDx::s_GetEngine();
    pl3DDevice* device = engine ? engine->GetDevice() : nullptr;
    if (!device)
        return;
    // Constants go one register at a time: three entries fill registers 0 to 2 and leave the
    // others as they were.
    device->SetPixelShader(m_shader);
    for (size_t i = 0; i < m_constants.size(); ++i)
        device->SetPixelShaderConstantF(uint32_t(i), m_constants[i].data(), 1);
}

shdVertexShader::shdVertexShader(const char* source) : m_source(source ? source : "")
{
    pl3DCreateVertexShader(m_source.c_str(), m_source.size(), &m_shader, &m_error);
}

shdVertexShader::~shdVertexShader()
{
    if (m_shader)
        m_shader->Release();
}
