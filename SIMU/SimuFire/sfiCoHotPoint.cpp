#include "SIMU/SimuFire/sfiCoHotPoint.h"

sfiCoHotPoint::sfiCoHotPoint() : m_activated(false), m_heatRange(0.0f), m_lifeDamageRange(0.0f), m_lightingRange(0.0f),
      m_registeredHeatRange(0.0f)
{
}
