#pragma once
// The player's campaign progress: the campaigns and their missions from the campaign file
// "data\design\mission\campaign.ini", the cooperative missions and the tutorial, with the unlocks and
// best results kept in the status file "save\status.dat". The menus read it to show campaigns,
// missions and medals and to choose the mission to start; the scoring page records a finished
// mission's result; the console command "unlock" opens everything. Main thread only.
#include "KXLIB/Core/kxStringBasic.h"
#include "KXLIB/Core/kxVector.h"

#include <cstdint>

class adtCampaignInfo;
class adtMissionInfo;
class kxINI;
class kxStreamIO;
class kxVString;

class adtCampaignStatus
{
public:
    static constexpr const char* CAMPAIGN_FILE = "data\\design\\mission\\campaign.ini";
    static constexpr const char* STATUS_FILE = "save\\status.dat";
    static constexpr uint8_t VERSION = 0;      // block version of the status file
    static constexpr int32_t MISSIONS_PER_CAMPAIGN = 3;
    // Most campaigns and cooperative missions a campaign file may declare; a larger MaxCampaigns or
    // MaxCoopMissions is reported and cut to it.
    static constexpr int32_t MAX_DECLARED = 256;

    // Reads the campaign file: the tutorial, then MaxCampaigns campaigns ("GENERAL", default 1) of up
    // to three missions each, then MaxCoopMissions cooperative missions (default 1) with their
    // reinforcement stations; registers the console command "unlock". A missing file gives one
    // campaign with an empty name and no missions, one empty cooperative mission and an empty
    // tutorial. Nothing is unlocked yet: see Load.
    adtCampaignStatus();
    ~adtCampaignStatus(); // deletes everything; the console command stops reaching this status
    adtCampaignStatus(const adtCampaignStatus&) = delete;
    adtCampaignStatus& operator=(const adtCampaignStatus&) = delete;

    // Unlocks the first campaign and the first campaign mission, reads the status file when it
    // exists (disk or pak), then UpdateUnlocks.
    void Load();
    // Writes the status file; a failed write keeps the former file, is reported on channel -1 and
    // returns false.
    [[nodiscard]] bool Save();
    // When the last unlocked campaign (from the end down to index 1, else index 0) is not the last one
    // and all its missions are unlocked, the next campaign and its first mission are unlocked.
    void UpdateUnlocks();
    // A finished mission: its result is recorded in the mission that has the same settings file
    // title; the next mission of its campaign, or after its last one the next campaign and that
    // campaign's first mission, are unlocked; the status file is written. A path of no campaign is
    // reported on channel -1 and changes nothing.
    void RecordResult(const char* missionSettings, uint32_t score, int32_t difficulty);

    // The tutorial when its name equals name (any case), else the first campaign mission of that
    // name, else the first cooperative mission; null when none.
    adtMissionInfo* FindMission(const char* name) const;
    // The first campaign holding a mission with the same settings file title; -1 when none.
    int32_t FindCampaign(const char* missionSettings) const;
    bool AreAllExtrasUnlocked() const; // every campaign mission's extra flag set (true when none)
    bool IsCompleted() const;          // every campaign mission has a recorded result (true when none)

    // The status file's contents in the stream's direction: BEGIN, version (u8, 0), current campaign
    // (i32), difficulty (i32), campaign count (u32), each campaign's block, END. Stored campaigns
    // beyond the campaign file's are read into a scratch campaign and dropped; fewer leave the others
    // as they are. A count that the bytes left cannot hold is reported and reading stops there. False
    // when the stream ended, refused or lied.
    [[nodiscard]] bool Serialize(kxStreamIO& stream);

    int32_t GetCurrentCampaign() const { return m_currentCampaign; } // as stored; the pages clamp it
    void SetCurrentCampaign(int32_t index) { m_currentCampaign = index; }
    int32_t GetCurrentMission() const { return m_currentMission; } // -1: none; not stored
    void SetCurrentMission(int32_t index) { m_currentMission = index; }
    // The mission the next load starts (its loading hint shows meanwhile): any mission of the status,
    // the tutorial included; null: none. Not stored.
    adtMissionInfo* GetNextMission() const { return m_nextMission; }
    void SetNextMission(adtMissionInfo* mission) { m_nextMission = mission; }
    int32_t GetDifficulty() const { return m_difficulty; } // 0 easy, 1 normal, 2 hard
    void SetDifficulty(int32_t difficulty) { m_difficulty = difficulty; }
    const kxVector<adtCampaignInfo*>& GetCampaigns() const { return m_campaigns; }
    const kxVector<adtMissionInfo*>& GetCampaignMissions() const { return m_campaignMissions; } // all campaigns' in order
    const kxVector<adtMissionInfo*>& GetCoopMissions() const { return m_coopMissions; }
    adtMissionInfo* GetTutorial() const { return m_tutorial; }

private:
    void ReadCampaignFile();
    void ReadCoopStations(adtMissionInfo& mission);
    void UnlockAll(); // the console command
    static void s_OnUnlock(const kxVString& words, void* user);
    static void RegisterConsoleCommand(void* context);

    int32_t m_currentCampaign = 0;
    int32_t m_currentMission = -1;
    adtMissionInfo* m_nextMission = nullptr; // one of the owned missions
    int32_t m_difficulty = 1;
    kxVector<adtCampaignInfo*> m_campaigns;        // owned
    kxVector<adtMissionInfo*> m_campaignMissions;  // the campaigns' own missions, not owned here
    kxVector<adtMissionInfo*> m_coopMissions;      // owned
    adtMissionInfo* m_tutorial = nullptr;          // owned
};
