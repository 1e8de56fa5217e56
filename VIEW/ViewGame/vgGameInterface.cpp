#include "VIEW/ViewGame/vgGameInterface.h"

void vgGameInterface::InitMission()
{
    m_main.GetPanelGame()->Activate(true);
    ++m_missionStarts;
}
