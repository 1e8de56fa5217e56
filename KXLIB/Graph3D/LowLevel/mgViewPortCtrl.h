#pragma once
// The engine's viewports by name, made by the device object (mgEngineDx::CreateManagers).
#include "KXLIB/Graph3D/LowLevel/mgNamedCtrl.h"
#include "KXLIB/Graph3D/LowLevel/mgViewport.h"

class mgViewPortCtrl : public mgNamedCtrl<mgViewport>
{
};
