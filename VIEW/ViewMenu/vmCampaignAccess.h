#pragma once
// The player's campaign progress as the menu pages read and change it. The progress itself (the
// campaigns and missions of the campaign file, the unlocks and best results of the status file) is
// kept by the application's data, which lives above the interface: it installs one object of this
// kind while it exists, and the pages reach it through s_Get. Campaign and mission indices are those
// of the campaign file, from 0. Main thread only.
#include "KXLIB/Core/kxStringBasic.h"

#include <cstdint>

// One campaign as the campaign page shows it.
struct vmCampaignEntry
{
    kxString name;       // a text key
    kxString background; // the page background's graphic name; may be empty
    bool unlocked = false;
    int32_t missionCount = 0;
};

// One mission of a campaign as the campaign page shows it.
struct vmMissionEntry
{
    kxString name;  // a text key
    kxString image; // graphic name; may be empty
    kxString file;  // the mission file that event 22 loads
    bool unlocked = false;
    bool played = false;    // a result was recorded
    int32_t medals = 0;     // best result, 0 to 5
    int32_t difficulty = 0; // at which the best result was played: 0 easy, 1 normal, 2 hard
};

class vmCampaignAccess
{
public:
    virtual ~vmCampaignAccess() = default;

    virtual int32_t GetCampaignCount() const = 0;
    // An index outside the list gives an empty, locked campaign without missions.
    virtual vmCampaignEntry GetCampaign(int32_t campaign) const = 0;
    // Indices outside the lists give an empty, locked mission.
    virtual vmMissionEntry GetMission(int32_t campaign, int32_t mission) const = 0;

    virtual int32_t GetCurrentCampaign() const = 0; // as stored; the page keeps it inside the list
    virtual void SetCurrentCampaign(int32_t campaign) = 0;
    virtual int32_t GetDifficulty() const = 0; // 0 easy, 1 normal, 2 hard
    virtual void SetDifficulty(int32_t difficulty) = 0;
    // The mission chosen to be played next (the loading page shows it, the saved game names it);
    // a mission that does not exist chooses none.
    virtual void SetNextMission(int32_t campaign, int32_t mission) = 0;
    // True when every campaign mission has a recorded result (true when there are none).
    virtual bool IsCompleted() const = 0;
    // Writes the status file; false when it could not be written (reported by the writer).
    virtual bool Save() = 0;

    static vmCampaignAccess* s_Get() { return s_instance; } // null while no progress is kept
    static void s_Set(vmCampaignAccess* access) { s_instance = access; }

private:
    static inline vmCampaignAccess* s_instance = nullptr;
};
