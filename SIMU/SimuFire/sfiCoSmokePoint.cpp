#include "SIMU/SimuFire/sfiCoSmokePoint.h"

sfiCoSmokePoint::sfiCoSmokePoint() : m_activated(false), m_heatRange(0.0f), m_influenceRange(0.0f)
{
}
