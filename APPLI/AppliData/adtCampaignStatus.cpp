/*
 * Builds the campaigns, cooperative missions and tutorial from an ini file, then lays the saved
 * progress over them. Construction reads the declarations and hooks up the console command; Load
 * must follow, since it opens the first campaign and applies the status file. From then on
 * RecordResult and the console command change unlocks and results in memory and save at once. The
 * saved blocks carry no names, so they are matched to campaigns by position in the campaign file.
 * The mission list across campaigns shares its pointers with the campaigns, which own them.
 */
#include "APPLI/AppliData/adtCampaignStatus.h"

#include "APPLI/AppliData/adtCampaignInfo.h"
#include "APPLI/AppliData/adtGameData.h"
#include "APPLI/AppliData/adtMissionInfo.h"
#include "CORE/CoreConsole/ccConsole.h"
#include "KXLIB/Core/kxError.h"
#include "KXLIB/Core/kxINI.h"
#include "KXLIB/Core/kxInstruction.h"
#include "KXLIB/Core/kxStreamIO.h"
#include "SIMU/SimuWorld/swFireStation.h"
#include "WORLD/WorldBase/wbTag.h"

#include <cstdio>

namespace
{
// A count of the campaign file, cut to what the status accepts.
int32_t DeclaredCount(kxINI& ini, const char* key)
{
    // A missing key counts as 1. With 300 declared the result is 256; zero or a negative count
    // passes through and makes the callers' loops, which start at 1, run no times.
    const int32_t count = ini.GetInt("GENERAL", key, 1);
    if (count <= adtCampaignStatus::MAX_DECLARED)
        return count;
    kxERROR(kxERR_FAILED, "%s: %s %d is more than %d, cut to %d", adtCampaignStatus::CAMPAIGN_FILE, key, count,
            adtCampaignStatus::MAX_DECLARED, adtCampaignStatus::MAX_DECLARED);
    return adtCampaignStatus::MAX_DECLARED;
}
} // namespace

adtCampaignStatus::adtCampaignStatus()
{
    ReadCampaignFile();
    RegisterConsoleCommand(this);
}

adtCampaignStatus::~adtCampaignStatus()
{
    // The console keeps the command: it must no longer reach this status.
    if (kxInstruction* table = kxInstruction::s_GetInstance())
    {
        // Only a command that still points here is detached: a status created later may have
        // registered itself, and its command has to keep working.
        const kxInstructionDesc* unlock = table->Find("unlock");
        if (unlock && unlock->userData == this)
            RegisterConsoleCommand(nullptr);
    }
    // Deleting a campaign deletes its missions, so m_campaignMissions is left alone; freeing its
    // pointers too would delete them twice.
    for (adtCampaignInfo* campaign : m_campaigns)
        delete campaign;
    for (adtMissionInfo* mission : m_coopMissions)
        delete mission;
    delete m_tutorial;
}

void adtCampaignStatus::ReadCampaignFile()
{
    kxINI ini;
    ini.Load(kxString(CAMPAIGN_FILE), false, false); // a missing file: every key takes its default

    // 1. The tutorial: no name and no image of its own.
    m_tutorial = new adtMissionInfo();
    m_tutorial->ReadKeys(ini, "TUTORIAL", false);

    // 2. The campaigns, each with at most three missions; an empty Name ends a campaign's list.
    char section[64];
    const int32_t campaigns = DeclaredCount(ini, "MaxCampaigns");
    for (int32_t c = 1; c <= campaigns; ++c)
    {
        std::snprintf(section, sizeof section, "CAMPAIGN%d", c);
        ini.GetValue(section, "Name", "");
        auto* campaign = new adtCampaignInfo(ini.GetLastValue());
        ini.GetValue(section, "CampaignBackground", "");
        campaign->SetBackground(ini.GetLastValue());
        m_campaigns.push_back(campaign);
        for (int32_t m = 1; m <= MISSIONS_PER_CAMPAIGN; ++m)
        {
            // For c = 2 and m = 3 the section is CAMPAIGN2_MISSION3. A gap ends the list: without
            // a Name in mission 2, mission 3 is not read.
            std::snprintf(section, sizeof section, "CAMPAIGN%d_MISSION%d", c, m);
            ini.GetValue(section, "Name", "");
            if (ini.GetLastValue().IsEmpty())
                break;
            auto* mission = new adtMissionInfo();
            mission->ReadKeys(ini, section, true);
            campaign->AddMission(mission);
            m_campaignMissions.push_back(mission);
        }
    }

    // 3. The cooperative missions with the stations of their reinforcements.
    const int32_t coop = DeclaredCount(ini, "MaxCoopMissions");
    for (int32_t k = 1; k <= coop; ++k)
    {
        std::snprintf(section, sizeof section, "COOP_MISSION%d", k);
        auto* mission = new adtMissionInfo();
        mission->ReadKeys(ini, section, true);
        m_coopMissions.push_back(mission);
        ReadCoopStations(*mission);
    }
}

void adtCampaignStatus::ReadCoopStations(adtMissionInfo& mission)
{
    kxINI settings;
    if (!settings.Load(mission.GetMissionSettings(), false, true))
        return;
    for (int32_t r = 1; r <= adtMissionInfo::REINFORCEMENTS; ++r)
    {
        char key[32];
        std::snprintf(key, sizeof key, "REINFORCEMENT%d", r);
        settings.GetValue("FIRESTATION", key, "");
        const kxString file = settings.GetLastValue();
        kxString name;
        if (!file.IsEmpty())
        {
            kxString path(swFireStation::FOLDER);
            path.Append(file);
            path += ".cfg";
            kxINI station;
            if (station.Load(path, false, false))
            {
                station.GetValue("FIRESTATION", "Name", "");
                name = station.GetLastValue();
            }
        }
        // Keys count from 1 and slots from 0, so REINFORCEMENT3 fills slot 2. The file is kept
        // even when its station file does not load; the name is then empty.
        mission.SetReinforcement(r - 1, file, name);
    }
}

void adtCampaignStatus::Load()
{
    // The unlocks come before the file so that a player without one can start; a file read
    // afterwards sets the flags to its stored values. UpdateUnlocks comes last because it judges
    // by the flags the file left.
    if (!m_campaigns.empty())
        m_campaigns[0]->Unlock();
    if (!m_campaignMissions.empty())
        m_campaignMissions[0]->Unlock();
    adtReadSaveFile(STATUS_FILE, [this](kxStreamIO& stream) { return Serialize(stream); });
    UpdateUnlocks();
}

bool adtCampaignStatus::Save()
{
    return adtWriteSaveFile(STATUS_FILE, [this](kxStreamIO& stream) { return Serialize(stream); });
}

bool adtCampaignStatus::Serialize(kxStreamIO& stream)
{
    uint8_t stored = VERSION;
    if (!wbSerializeTag(stream, wbTAG_BEGIN) || !wbSerializeVersion(stream, VERSION, &stored))
        return false;
    if (stream.Serialize(&m_currentCampaign, 4, 1) != 1 || stream.Serialize(&m_difficulty, 4, 1) != 1)
        return false;
    uint32_t count = static_cast<uint32_t>(m_campaigns.size());
    if (stream.Serialize(&count, 4, 1) != 1)
        return false;
    // Every stored campaign takes a whole block: a count the file cannot hold is a damaged file.
    if (!stream.CanRead(adtCampaignInfo::MIN_BLOCK_BYTES, count, "campaigns"))
        return false;
    adtCampaignInfo scratch; // stored campaigns that the campaign file no longer declares
    for (uint32_t i = 0; i < count; ++i)
    {
        // Extra stored campaigns share the one scratch object, whose mission list stays empty, so
        // their missions in turn go to a scratch mission. Their bytes are still consumed, so END
        // is found where expected.
        adtCampaignInfo* campaign = i < m_campaigns.size() ? m_campaigns[i] : &scratch;
        if (!campaign->Serialize(stream))
            return false;
    }
    return wbSerializeTag(stream, wbTAG_END);
}

void adtCampaignStatus::UpdateUnlocks()
{
    if (m_campaigns.empty())
        return;
    size_t last = 0;
    // Stopping at 1 keeps the unsigned index from wrapping below zero; index 0 is the answer when
    // no later campaign is unlocked. With three campaigns and the first two unlocked, last becomes
    // 1.
    for (size_t i = m_campaigns.size() - 1; i >= 1; --i)
        if (m_campaigns[i]->IsUnlocked())
        {
            last = i;
            break;
        }
    // One call opens one campaign at most. A campaign without missions passes the test, so it does
    // not block the one after it.
    if (last + 1 >= m_campaigns.size() || !m_campaigns[last]->AreAllMissionsUnlocked())
        return;
    adtCampaignInfo* next = m_campaigns[last + 1];
    next->Unlock();
    if (!next->GetMissions().empty())
        next->GetMissions()[0]->Unlock();
}

void adtCampaignStatus::RecordResult(const char* missionSettings, uint32_t score, int32_t difficulty)
{
    const int32_t c = FindCampaign(missionSettings);
    if (c < 0)
    {
        kxERROR(kxERR_FAILED, "Unable to find campaign index from mission settings '%s'",
                missionSettings ? missionSettings : "");
        return;
    }
    adtCampaignInfo* campaign = m_campaigns[static_cast<size_t>(c)];
    // FindCampaign used the same search on this campaign, so the index is found here too; the
    // check keeps a -1 from becoming a huge size_t.
    const int32_t m = campaign->FindMissionIndex(missionSettings);
    if (m < 0)
        return;
    const kxVector<adtMissionInfo*>& missions = campaign->GetMissions();
    missions[static_cast<size_t>(m)]->SetResult(score, difficulty);
    // With three missions, finishing m = 1 gives next = 2 and unlocks the last mission; finishing
    // m = 2 gives next = 3, the size, and the step goes to the next campaign.
    const size_t next = static_cast<size_t>(m) + 1;
    if (next < missions.size() && !missions[next]->IsUnlocked())
        missions[next]->Unlock();
    const size_t nextCampaign = static_cast<size_t>(c) + 1;
    if (next == missions.size() && nextCampaign < m_campaigns.size() && !m_campaigns[nextCampaign]->IsUnlocked())
    {
        m_campaigns[nextCampaign]->Unlock();
        if (!m_campaigns[nextCampaign]->GetMissions().empty())
            m_campaigns[nextCampaign]->GetMissions()[0]->Unlock();
    }
    (void)Save(); // a failed save is reported; the progress stays in memory
}

adtMissionInfo* adtCampaignStatus::FindMission(const char* name) const
{
    const char* wanted = name ? name : "";
    if (m_tutorial && kxStrICmp(m_tutorial->GetName().GetText(), wanted) == 0)
        return m_tutorial;
    for (adtMissionInfo* mission : m_campaignMissions)
        if (kxStrICmp(mission->GetName().GetText(), wanted) == 0)
            return mission;
    for (adtMissionInfo* mission : m_coopMissions)
        if (kxStrICmp(mission->GetName().GetText(), wanted) == 0)
            return mission;
    return nullptr;
}

int32_t adtCampaignStatus::FindCampaign(const char* missionSettings) const
{
    for (size_t i = 0; i < m_campaigns.size(); ++i)
        if (m_campaigns[i]->FindMissionIndex(missionSettings) >= 0)
            return static_cast<int32_t>(i);
    return -1;
}

bool adtCampaignStatus::AreAllExtrasUnlocked() const
{
    for (const adtMissionInfo* mission : m_campaignMissions)
        if (!mission->IsExtraUnlocked())
            return false;
    return true;
}

bool adtCampaignStatus::IsCompleted() const
{
    for (const adtMissionInfo* mission : m_campaignMissions)
        if (!mission->IsCompleted())
            return false;
    return true;
}

void adtCampaignStatus::UnlockAll()
{
    for (adtCampaignInfo* campaign : m_campaigns)
        campaign->Unlock();
    for (adtMissionInfo* mission : m_campaignMissions)
    {
        mission->Unlock();
        // Score 1 at difficulty 0 marks the mission completed and replaces a best of 0 at 0; a
        // result of 800 at difficulty 1 stays.
        mission->SetResult(1, 0);
    }
    (void)Save(); // a failed save is reported; the progress stays in memory
}

void adtCampaignStatus::s_OnUnlock(const kxVString&, void* user)
{
    // The context is null once the status it belonged to is gone; the command then does nothing.
    if (auto* self = static_cast<adtCampaignStatus*>(user))
        self->UnlockAll();
}

void adtCampaignStatus::RegisterConsoleCommand(void* context)
{
    if (!kxInstruction::s_GetInstance())
        return; // no console table in this run (tools and tests without a console)
    // The table keeps a pointer into the record (its help text): it lives as long as the program.
    static kxInstructionDeclWithData unlock = {"unlock", &s_OnUnlock, 0, 0, nullptr, "unlocks all missions"};
    unlock.userData = context;
    ccConsole::RegisterCommand(unlock);
}
