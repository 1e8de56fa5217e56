#include "SIMU/SimuFire/sfiCoSmokePoint.h"

#include "KXLIB/Core/kxStreamIO.h"
#include "SIMU/SimuFire/sfiFireManager.h"
#include "WORLD/WorldBase/wbTag.h"

sfiCoSmokePoint::sfiCoSmokePoint() : sfiCoPoint(sfiPOINT_SMOKE), m_heatRange(0.0f), m_influenceRange(0.0f)
{
}

void sfiCoSmokePoint::Update(const cglSFrameInfo*, weEntity*)
{
}

void sfiCoSmokePoint::Activate(bool on)
{
    if (on == m_activated)
        return;
    m_activated = on;
    sfiFireManager::s_OnPointActivationChanged(this);
}

void sfiCoSmokePoint::SetIntensity(float intensity)
{
    if (intensity <= m_intensityMax)
        m_currentIntensity = intensity;
}

bool sfiCoSmokePoint::SerializeState(kxStreamIO& stream, uint32_t)
{
    // The base state record of the points: its owner UID.
    uint8_t stored = 2;
    uint32_t uid = GetPointUID();
    if (!wbSerializeTag(stream, wbTAG_BEGIN) || !wbSerializeVersion(stream, 2, &stored) ||
        (stored >= 2 && !stream.Move(uid)) || !wbSerializeTag(stream, wbTAG_END))
        return false;
    stored = STATE_VERSION;
    if (!wbSerializeTag(stream, wbTAG_BEGIN) || !wbSerializeVersion(stream, STATE_VERSION, &stored))
        return false;
    if (stored >= 4)
    {
        uint32_t count = 0; // covered hot points come with the smoke simulation
        if (!stream.Move(count) || !stream.CanRead(4, count, "covered hot points") || !stream.Skip(4 * count))
            return false;
    }
    if (stored <= 1 && !stream.Skip(8))
        return false;
    if (stored <= 2 && !stream.Skip(stored >= 1 ? 8 : 4))
        return false;
    return wbSerializeTag(stream, wbTAG_END);
}
