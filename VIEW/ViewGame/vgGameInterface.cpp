#include "VIEW/ViewGame/vgGameInterface.h"

#include "WORLD/WorldBase/wbTag.h"

void vgGameInterface::InitMission()
{
    m_main.GetPanelGame()->Activate(true);
    ++m_missionStarts;
}

bool vgGameInterface::Serialize(kxStreamIO& stream, uint32_t)
{
    uint8_t stored = VERSION;
    return wbSerializeTag(stream, wbTAG_BEGIN) && wbSerializeVersion(stream, VERSION, &stored) &&
           wbSerializeTag(stream, wbTAG_END);
}
