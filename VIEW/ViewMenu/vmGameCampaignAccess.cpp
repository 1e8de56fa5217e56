/*
 * Answers the menu pages' campaign questions from the status held by the current game data. Every
 * call goes through Status, and the lookups by index go on through Campaign and Mission, which
 * turn a missing status or an index outside the lists into null. On null the readers return
 * default entries or fixed values and the setters change nothing.
 */
#include "VIEW/ViewMenu/vmGameCampaignAccess.h"

#include "APPLI/AppliData/adtCampaignInfo.h"
#include "APPLI/AppliData/adtCampaignStatus.h"
#include "APPLI/AppliData/adtGameData.h"
#include "APPLI/AppliData/adtMissionInfo.h"

namespace
{
adtCampaignStatus* Status()
{
    const adtGameData* data = adtGameData::s_Get();
    return data ? data->GetCampaignStatus() : nullptr;
}

const adtCampaignInfo* Campaign(int32_t index)
{
    const adtCampaignStatus* status = Status();
    // With 3 campaigns the indices 0 to 2 pass, while 3 and -1 give null.
    if (!status || index < 0 || static_cast<size_t>(index) >= status->GetCampaigns().size())
        return nullptr;
    return status->GetCampaigns()[static_cast<size_t>(index)];
}

const adtMissionInfo* Mission(int32_t campaign, int32_t index)
{
    const adtCampaignInfo* info = Campaign(campaign);
    // A bad campaign index has already become null here, so callers may pass both indices
    // unchecked.
    if (!info || index < 0 || static_cast<size_t>(index) >= info->GetMissions().size())
        return nullptr;
    return info->GetMissions()[static_cast<size_t>(index)];
}
} // namespace

int32_t vmGameCampaignAccess::GetCampaignCount() const
{
    const adtCampaignStatus* status = Status();
    return status ? static_cast<int32_t>(status->GetCampaigns().size()) : 0;
}

vmCampaignEntry vmGameCampaignAccess::GetCampaign(int32_t campaign) const
{
    vmCampaignEntry entry;
    if (const adtCampaignInfo* info = Campaign(campaign))
    {
        entry.name = info->GetName();
        entry.background = info->GetBackground();
        entry.unlocked = info->IsUnlocked();
        entry.missionCount = static_cast<int32_t>(info->GetMissions().size());
    }
    return entry;
}

vmMissionEntry vmGameCampaignAccess::GetMission(int32_t campaign, int32_t mission) const
{
    vmMissionEntry entry;
    if (const adtMissionInfo* info = Mission(campaign, mission))
    {
        entry.name = info->GetName();
        entry.image = info->GetImage();
        entry.file = info->GetMissionFile();
        entry.unlocked = info->IsUnlocked();
        entry.played = info->IsCompleted();
        entry.medals = static_cast<int32_t>(info->GetBestScore());
        entry.difficulty = info->GetBestDifficulty();
    }
    return entry;
}

int32_t vmGameCampaignAccess::GetCurrentCampaign() const
{
    const adtCampaignStatus* status = Status();
    return status ? status->GetCurrentCampaign() : 0;
}

void vmGameCampaignAccess::SetCurrentCampaign(int32_t campaign)
{
    if (adtCampaignStatus* status = Status())
        status->SetCurrentCampaign(campaign);
}

int32_t vmGameCampaignAccess::GetDifficulty() const
{
    const adtCampaignStatus* status = Status();
    // Without a status the difficulty reads as 1, normal.
    return status ? status->GetDifficulty() : 1;
}

void vmGameCampaignAccess::SetDifficulty(int32_t difficulty)
{
    if (adtCampaignStatus* status = Status())
        status->SetDifficulty(difficulty);
}

void vmGameCampaignAccess::SetNextMission(int32_t campaign, int32_t mission)
{
    adtCampaignStatus* status = Status();
    if (!status)
        return;
    // The pages count missions within a campaign, the status counts them over all campaigns, so
    // the record's address links the two. If the list runs campaign by campaign and the first has
    // 4 missions, mission 1 of campaign 1 becomes 5.
    const adtMissionInfo* wanted = Mission(campaign, mission);
    const kxVector<adtMissionInfo*>& all = status->GetCampaignMissions();
    int32_t index = -1;
    // A null record ends the loop at once: the index stays -1 and the next mission is cleared
    // below.
    for (size_t i = 0; wanted && i < all.size(); ++i)
        if (all[i] == wanted)
            index = static_cast<int32_t>(i);
    status->SetCurrentMission(index);
    // The record the loading page shows the hint of and the controller loads next.
    status->SetNextMission(index >= 0 ? all[static_cast<size_t>(index)] : nullptr);
}

bool vmGameCampaignAccess::IsCompleted() const
{
    const adtCampaignStatus* status = Status();
    return status ? status->IsCompleted() : false;
}

bool vmGameCampaignAccess::Save()
{
    adtCampaignStatus* status = Status();
    // A missing status reports false, just as a failed write does.
    return status && status->Save();
}
