#include "VIEW/View3D/v3CursorGrab.h"

#include "VIEW/ViewBase/vbaInterfaceEventStack.h"
#include "VIEW/ViewBase/vbaServices.h"

void v3CursorGrab::ReleaseInput()
{
    v3Cursor3D::ReleaseInput();
    vbaServices* services = vbaServices::s_GetInstance();
    if (vbaInterfaceEventStack* events = services ? services->GetEventStack() : nullptr)
        events->PushEntityDeselected(0);
}
