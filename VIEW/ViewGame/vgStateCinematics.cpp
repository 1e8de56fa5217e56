#include "VIEW/ViewGame/vgStateCinematics.h"

#include "KXLIB/Graph3D/Shader/Game/shdVN2Cursor.h"
#include "KXLIB/Graph3D/Shader/Game/shdVN2Fireman.h"

void vgStateCinematics::s_SetCinematicRunning(bool running)
{
    shdVN2Fireman::s_ghostSwitch = running ? 0 : 1;
    shdVN2Cursor::s_display = running ? 0 : 1;
}
