/*
 * Keeps one campaign's missions in file order and moves the campaign's progress to or from a
 * stream. Missions are added first and then addressed by index, so a stored block is matched to a
 * mission purely by position. Lookup by settings path compares file titles, which lets callers
 * pass a path with another folder or letter case.
 */
#include "APPLI/AppliData/adtCampaignInfo.h"

#include "APPLI/AppliData/adtMissionInfo.h"
#include "KXLIB/Core/kxPath.h"
#include "KXLIB/Core/kxStreamIO.h"
#include "WORLD/WorldBase/wbTag.h"

bool adtSameFileTitle(const char* a, const char* b)
{
    kxString titleA;
    kxString titleB;
    kxGetFileTitle(titleA, kxString(a ? a : ""));
    kxGetFileTitle(titleB, kxString(b ? b : ""));
    return kxStrICmp(titleA.GetText(), titleB.GetText()) == 0;
}

adtCampaignInfo::~adtCampaignInfo()
{
    for (adtMissionInfo* mission : m_missions)
        delete mission;
}

bool adtCampaignInfo::AreAllMissionsUnlocked() const
{
    for (const adtMissionInfo* mission : m_missions)
        if (!mission->IsUnlocked())
            return false;
    return true;
}

int32_t adtCampaignInfo::FindMissionIndex(const char* path) const
{
    for (size_t i = 0; i < m_missions.size(); ++i)
        if (adtSameFileTitle(m_missions[i]->GetMissionSettings().GetText(), path))
            return static_cast<int32_t>(i);
    return -1;
}

void adtCampaignInfo::AddMission(adtMissionInfo* mission)
{
    if (mission)
        m_missions.push_back(mission);
}

bool adtCampaignInfo::Serialize(kxStreamIO& stream)
{
    uint8_t stored = VERSION;
    if (!wbSerializeTag(stream, wbTAG_BEGIN) || !wbSerializeVersion(stream, VERSION, &stored))
        return false;
    // The flag travels as one byte: writing leaves it unchanged, and reading takes a non-zero byte
    // as unlocked.
    uint8_t unlocked = m_unlocked ? 1 : 0;
    if (stream.Serialize(&unlocked, 1, 1) != 1)
        return false;
    m_unlocked = unlocked != 0;
    uint32_t count = static_cast<uint32_t>(m_missions.size());
    if (stream.Serialize(&count, 4, 1) != 1)
        return false;
    // Every stored mission takes a whole block: a count the file cannot hold is a damaged file.
    if (!stream.CanRead(adtMissionInfo::MIN_BLOCK_BYTES, count, "campaign missions"))
        return false;
    adtMissionInfo scratch; // stored missions that this campaign no longer has
    for (uint32_t i = 0; i < count; ++i)
    {
        // With 2 missions here and 3 stored, i = 2 reads into scratch, which keeps the stream in
        // step for the END tag. Writing never gets there, as count is then the size.
        adtMissionInfo* mission = i < m_missions.size() ? m_missions[i] : &scratch;
        if (!mission->Serialize(stream))
            return false;
    }
    return wbSerializeTag(stream, wbTAG_END);
}
