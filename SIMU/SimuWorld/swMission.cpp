/*
 * Keeps the objectives and the scoring lines as bounded lists, owns the fire-station manager, and
 * moves a mission's state to and from a saved game. Init loads the settings and creates the
 * manager to which Update then forwards each step; Release undoes this and may run twice, since it
 * empties the list and nulls the pointer. Adding or clearing objectives raises a revision number,
 * which a reader can compare instead of the list. LevelSerialize uses the same code for both
 * directions and branches on the stored version.
 */
#include "SIMU/SimuWorld/swMission.h"

#include "KXLIB/Core/kxError.h"
#include "KXLIB/Core/kxStreamIO.h"
#include "SIMU/SimuBase/sbMissionSettings.h"
#include "SIMU/SimuBase/sbSimuSettings.h"
#include "SIMU/SimuWorld/swFireStationManager.h"
#include "SIMU/SimuWorld/swMissionObjective.h"
#include "WORLD/WorldBase/wbGlobalSettings.h"
#include "WORLD/WorldBase/wbTag.h"

swMission::~swMission()
{
    Release();
    if (sbMissionSettings* settings = sbMissionSettings::s_GetInstance())
        (void)settings->Load(nullptr); // no path: back to the defaults
}

bool swMission::Init(const char* settingsPath, sacActiveEntityList* activeEntities, sfiFireManager* fireManager)
{
    m_settingsPath = settingsPath ? settingsPath : "";
    if (sbMissionSettings* settings = sbMissionSettings::s_GetInstance())
        (void)settings->Load(settingsPath); // what cannot be read keeps its default
    m_objectives.reserve(MAX_OBJECTIVES);
    m_stations = new swFireStationManager();
    m_stations->Init(activeEntities, fireManager);
    float coef = 0.0f;
    if (const wbGlobalSettings* globals = wbGlobalSettings::s_Get())
        coef = globals->GetFloat("AttackCoef");
    // A coefficient of exactly 0, which is also what remains when there are no global settings, is
    // stored as 1.0; a value of 0.5 is stored unchanged.
    if (sbSimuSettings* simu = sbSimuSettings::s_Get())
        simu->attackCoef = coef == 0.0f ? 1.0f : coef;
    return true;
}

void swMission::DeleteObjectives()
{
    for (swMissionObjective* objective : m_objectives)
        delete objective;
    m_objectives.clear();
}

void swMission::Release()
{
    DeleteObjectives();
    if (m_stations)
    {
        m_stations->Release();
        delete m_stations;
        m_stations = nullptr;
    }
}

int32_t swMission::AddObjective(uint32_t type, const char* text, float lower, float upper, uint8_t flag)
{
    if (m_objectives.size() >= MAX_OBJECTIVES)
    {
        kxERROR(kxERR_TRACE, "Too many objectives : %d maximum", static_cast<int32_t>(MAX_OBJECTIVES));
        return REFUSED;
    }
    // The objective receives this mission so that its Validate can raise the revision. The mission
    // owns it until DeleteObjectives. A refused objective leaves the revision as it was.
    m_objectives.push_back(new swMissionObjective(this, type, text, lower, upper, flag));
    ++m_revision;
    return static_cast<int32_t>(m_objectives.size()) - 1;
}

void swMission::ClearObjectives()
{
    DeleteObjectives();
    // Raised even when the list was already empty.
    ++m_revision;
}

swMissionObjective* swMission::GetObjective(uint32_t index) const
{
    return index < m_objectives.size() ? m_objectives[index] : nullptr;
}

void swMission::AddScoringLine(const char* text, int32_t value, int32_t medals)
{
    if (m_scoring.lines.size() >= MAX_SCORING_LINES)
        return;
    swSScoringLine line;
    line.text = text ? text : "";
    line.value = value;
    line.medals = medals;
    m_scoring.lines.push_back(line);
}

int32_t swMission::ComputeScore()
{
    if (m_scoring.lines.empty())
        return 0;
    int32_t sum = 0;
    for (const swSScoringLine& line : m_scoring.lines)
        sum += line.medals;
    // Medals of 3 and 4 give a mean of 3.5, then 4.0, so the score is 4. Medals of 5, 4 and 4 give
    // 4.33, then 4.83, which is cut to 4.
    const float mean = static_cast<float>(sum) / static_cast<float>(m_scoring.lines.size());
    m_scoring.score = static_cast<int32_t>(mean + 0.5f);
    return m_scoring.score;
}

void swMission::Update(const cglSFrameInfo* step)
{
    if (m_stations)
        m_stations->Update(step);
}

bool swMission::LevelSerialize(uint32_t levelType, kxStreamIO& stream, uint32_t flags)
{
    const bool reading = stream.GetDirection() == kxSTREAM_READ;
    if (!wbSerializeTag(stream, wbTAG_BEGIN))
        return false;
    uint8_t stored = VERSION;
    if (!wbSerializeVersion(stream, VERSION, &stored))
        return false;
    sbSimuSettings* simu = sbSimuSettings::s_Get();
    float scratchCoef = 1.0f;
    // Without simulation settings the coefficient passes through a scratch value, so the stream
    // still moves by its four bytes and the fields behind it stay in step.
    float& coef = simu ? simu->attackCoef : scratchCoef;

    if (stored >= 3)
    {
        // A mission without a manager still has to pass over this block, so one is made here.
        if (!m_stations)
            m_stations = new swFireStationManager();
        if (!m_stations->LevelSerialize(levelType, stream, flags))
            return false;
    }
    if (stored >= 2)
    {
        uint32_t count = static_cast<uint32_t>(m_objectives.size());
        if (stream.Serialize(&count, 4, 1) != 1)
            return false;
        if (reading)
        {
            // Tested before the present objectives are deleted, so a refused count leaves them in
            // place.
            if (count > MAX_OBJECTIVES)
            {
                kxERROR(kxERR_FAILED, "Too many objectives : %d maximum", static_cast<int32_t>(MAX_OBJECTIVES));
                return false;
            }
            DeleteObjectives();
            // Placeholders for the stream to fill. An objective block of version 1 carries the
            // position alone, and these values then stay.
            for (uint32_t i = 0; i < count; ++i)
                m_objectives.push_back(new swMissionObjective(this, 0, "", 0.0f, 100.0f, 1));
        }
        for (swMissionObjective* objective : m_objectives)
            if (!objective->Serialize(levelType, stream, flags))
                return false;
        if (stream.Serialize(&m_revision, 4, 1) != 1 || stream.Serialize(&coef, 4, 1) != 1)
            return false;
    }
    else
    {
        // Versions 0 and 1 hold no objective list, so the present objectives are left as they are.
        if (stored == 1 && stream.Serialize(&coef, 4, 1) != 1)
            return false;
        uint8_t bytes[5] = {};
        if (stream.Serialize(bytes, 1, 5) != 5)
            return false;
        for (int32_t i = 0; i < 5; ++i)
        {
            kxString dropped;
            if (!dropped.Serialize(stream))
                return false;
        }
        if (stream.Serialize(&m_revision, 4, 1) != 1 || stream.Serialize(bytes, 1, 5) != 5)
            return false;
    }
    return wbSerializeTag(stream, wbTAG_END);
}
