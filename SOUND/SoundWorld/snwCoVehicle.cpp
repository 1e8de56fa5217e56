#include "SOUND/SoundWorld/snwCoVehicle.h"

void snwCoVehicle::PlaySiren()
{
    ++m_sirenCount;
    m_sirenHandle = 0xFFFF; // no sound engine yet: nothing started
}
