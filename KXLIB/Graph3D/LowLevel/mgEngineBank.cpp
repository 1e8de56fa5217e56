#include "KXLIB/Graph3D/LowLevel/mgEngineBank.h"

mgEngineBank::mgEngineBank(dispDev* dev, pl3DDevice* device) : m_device(device), m_shaderBank(dev), m_fxBank(dev)
{
}

void mgEngineBank::RemoveUnused()
{
    m_shaderBank.RemoveUnused();
    m_pixelShaderBank.RemoveUnused();
    m_fxBank.RemoveUnused();
}
