/*
 * Passes the viewport to the running engine; without an engine the call does nothing.
 */
#include "KXLIB/Graph3D/LowLevel/mgViewport.h"

#include "KXLIB/Graph3D/LowLevel/mgEngineDx.h"

void mgViewport::Apply() const
{
    if (mgEngineDx* engine = mgEngineDx::s_GetEngine())
        engine->SetViewport(*this);
}
