/*
 * Holds an objective's values and its save block. Validate is the one setter that reports to the
 * mission, by raising its revision; SetPosition and the plain setters in the class change the
 * values silently. Serialize reads and writes through the same calls, with the stored version
 * choosing the fields.
 */
#include "SIMU/SimuWorld/swMissionObjective.h"

#include "KXLIB/Core/kxStreamIO.h"
#include "SIMU/SimuWorld/swMission.h"
#include "WORLD/WorldBase/wbTag.h"

swMissionObjective::swMissionObjective(swMission* mission, uint32_t type, const char* text, float lower,
                                       float upper, uint8_t flag)
    : m_type(type), m_state(swOBJECTIVE_RUNNING), m_flag(flag), m_lower(lower), m_upper(upper),
      m_value(type == swOBJECTIVE_COUNT_DOWN || type == swOBJECTIVE_PROGRESS_DOWN ? upper : lower),
      m_text(text ? text : ""), m_mission(mission)
{
}

void swMissionObjective::SetPosition(float x, float y, int32_t iconId)
{
    m_mapX = x;
    m_mapY = y;
    m_iconId = iconId;
}

void swMissionObjective::Validate(bool completed)
{
    // The state is written before the revision is raised, so whoever sees the new revision finds
    // the new state.
    m_state = completed ? swOBJECTIVE_COMPLETED : swOBJECTIVE_FAILED;
    if (m_mission)
        m_mission->IncrementRevision();
}

bool swMissionObjective::Serialize(uint32_t, kxStreamIO& stream, uint32_t)
{
    if (!wbSerializeTag(stream, wbTAG_BEGIN))
        return false;
    uint8_t stored = VERSION;
    if (!wbSerializeVersion(stream, VERSION, &stored))
        return false;
    if (stored >= 1)
    {
        if (stream.Serialize(&m_mapX, 4, 1) != 1 || stream.Serialize(&m_mapY, 4, 1) != 1)
            return false;
    }
    // Version 0 has these fields without a position, version 1 a position without these fields,
    // and version 2 both, position first.
    if (stored != 1)
    {
        if (stream.Serialize(&m_state, 4, 1) != 1 || stream.Serialize(&m_type, 4, 1) != 1 ||
            stream.Serialize(&m_flag, 1, 1) != 1 || !m_text.Serialize(stream) ||
            stream.Serialize(&m_lower, 4, 1) != 1 || stream.Serialize(&m_upper, 4, 1) != 1 ||
            stream.Serialize(&m_value, 4, 1) != 1)
            return false;
    }
    return wbSerializeTag(stream, wbTAG_END);
}
