#pragma once
// The engine's cameras by name, made by the device object (mgEngineDx::CreateManagers).
#include "KXLIB/Graph3D/LowLevel/mgCamera.h"
#include "KXLIB/Graph3D/LowLevel/mgNamedCtrl.h"

// Cameras by name; a camera made here takes the name it is filed under.
class mgCameraCtrl : public mgNamedCtrl<mgCamera>
{
public:
    mgCamera* Get(const kxString& name)
    {
        const bool made = Find(name) == nullptr;
        mgCamera* camera = mgNamedCtrl<mgCamera>::Get(name);
        if (made && camera)
            camera->SetName(name);
        return camera;
    }
};
