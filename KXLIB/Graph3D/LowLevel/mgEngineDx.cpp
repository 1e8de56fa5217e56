#include "KXLIB/Graph3D/LowLevel/mgEngineDx.h"

mgEngineDx::mgEngineDx()
{
    s_engine = this;
}

mgEngineDx::~mgEngineDx()
{
    if (s_engine == this)
        s_engine = nullptr;
}

void mgEngineDx::BeginFrame()
{
    ++m_frameCount;
}
