#pragma once
// One campaign of the menus: its name (a text key), its page background, whether the player has
// reached it, and its missions in file order (owned). The campaign status creates and owns them.
#include "KXLIB/Core/kxStringBasic.h"
#include "KXLIB/Core/kxVector.h"

#include <cstdint>

class adtMissionInfo;
class kxStreamIO;

class adtCampaignInfo
{
public:
    static constexpr uint8_t VERSION = 0; // block version written
    // Fewest bytes a stored block takes: BEGIN, version, unlocked, mission count, END.
    static constexpr uint32_t MIN_BLOCK_BYTES = 4 + 1 + 1 + 4 + 4;

    adtCampaignInfo() = default; // locked, no missions
    explicit adtCampaignInfo(const kxString& name) : m_name(name) {}
    ~adtCampaignInfo(); // deletes the missions
    adtCampaignInfo(const adtCampaignInfo&) = delete;
    adtCampaignInfo& operator=(const adtCampaignInfo&) = delete;

    void Unlock() { m_unlocked = true; }
    bool AreAllMissionsUnlocked() const; // true for a campaign without missions
    // Index of the first mission whose mission settings have the same file title as path (folder and
    // extension ignored, any case); -1 when none has.
    int32_t FindMissionIndex(const char* path) const;
    void AddMission(adtMissionInfo* mission); // takes ownership; null is ignored

    // The campaign's block in the stream's direction: BEGIN, version (u8, 0), unlocked (u8), mission
    // count (u32), each mission's block, END. Stored missions beyond this campaign's are read into a
    // scratch mission and dropped; fewer leave the others as they are. A count that the bytes left
    // cannot hold is reported and reading stops. False when the stream ended, refused or lied.
    [[nodiscard]] bool Serialize(kxStreamIO& stream);

    const kxString& GetName() const { return m_name; }
    const kxString& GetBackground() const { return m_background; } // key CampaignBackground
    void SetBackground(const kxString& background) { m_background = background; }
    bool IsUnlocked() const { return m_unlocked; }
    const kxVector<adtMissionInfo*>& GetMissions() const { return m_missions; }

private:
    kxString m_name;
    bool m_unlocked = false;
    kxVector<adtMissionInfo*> m_missions; // owned
    kxString m_background;
};

// True when both paths name files of the same title (name without folder and extension), compared
// without regard to case.
bool adtSameFileTitle(const char* a, const char* b);
