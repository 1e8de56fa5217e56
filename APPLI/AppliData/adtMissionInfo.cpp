/*
 * Holds one mission's texts, progress and reinforcement stations. ReadKeys fills the texts from an
 * ini section, while Serialize moves only the flags and the best result, so a changed text takes
 * effect without touching saved progress. Reinforcement slots are set from outside and are not
 * saved either.
 */
#include "APPLI/AppliData/adtMissionInfo.h"

#include "KXLIB/Core/kxINI.h"
#include "KXLIB/Core/kxStreamIO.h"
#include "WORLD/WorldBase/wbTag.h"

namespace
{
void ReadText(kxINI& ini, const char* section, const char* key, kxString& out)
{
    ini.GetValue(section, key, "");
    out = ini.GetLastValue();
}

// Returned by reference for a slot out of range, so it has to outlive the call; a local string
// would leave the caller a dangling reference.
const kxString s_empty;
} // namespace

void adtMissionInfo::ReadKeys(kxINI& ini, const char* section, bool withNameAndImage)
{
    if (withNameAndImage)
    {
        ReadText(ini, section, "Name", m_name);
        ReadText(ini, section, "Image", m_image);
    }
    ReadText(ini, section, "MissionFile", m_missionFile);
    ReadText(ini, section, "MissionSettings", m_missionSettings);
    ReadText(ini, section, "LoadingHintTitle", m_hintTitle);
    ReadText(ini, section, "LoadingHintText", m_hintText);
    ReadText(ini, section, "LoadingHintImage", m_hintImage);
}

void adtMissionInfo::SetResult(uint32_t score, int32_t difficulty)
{
    m_completed = true;
    // Difficulty outranks score: with a best of 500 at difficulty 1, 900 at 0 changes nothing and
    // 10 at 2 becomes the best.
    if (difficulty > m_bestDifficulty || (difficulty == m_bestDifficulty && score > m_bestScore))
    {
        m_bestDifficulty = difficulty;
        m_bestScore = score;
    }
}

bool adtMissionInfo::Serialize(kxStreamIO& stream)
{
    uint8_t stored = VERSION;
    if (!wbSerializeTag(stream, wbTAG_BEGIN) || !wbSerializeVersion(stream, VERSION, &stored))
        return false;
    // Version 0 blocks lack this byte; reading it anyway would shift the later fields by one.
    // Writing uses version 1 and so includes it.
    if (stored >= 1 && !stream.MoveBool(m_extraUnlocked))
        return false;
    if (!stream.MoveBool(m_unlocked) || !stream.MoveBool(m_completed) ||
        stream.Serialize(&m_bestScore, 4, 1) != 1 || stream.Serialize(&m_bestDifficulty, 4, 1) != 1)
        return false;
    return wbSerializeTag(stream, wbTAG_END);
}

void adtMissionInfo::SetReinforcement(int32_t slot, const kxString& file, const kxString& name)
{
    if (slot < 0 || slot >= REINFORCEMENTS)
        return;
    m_stationFiles[slot] = file;
    m_stationNames[slot] = name;
}

const kxString& adtMissionInfo::GetReinforcementFile(int32_t slot) const
{
    return slot >= 0 && slot < REINFORCEMENTS ? m_stationFiles[slot] : s_empty;
}

const kxString& adtMissionInfo::GetReinforcementName(int32_t slot) const
{
    return slot >= 0 && slot < REINFORCEMENTS ? m_stationNames[slot] : s_empty;
}
