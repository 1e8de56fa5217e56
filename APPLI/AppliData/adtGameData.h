#pragma once
// The player's persistent progress outside any mission: the campaign status (campaigns, missions,
// unlocks, best results) and the multiplayer profile. The main controller creates it first when it
// creates the game, before the world manager; the menu pages, the scoring page and the level scripts
// reach it through s_Get. Also here: the reading and the safe writing of the files of the save folder
// that both keep. Main thread only.
#include "KXLIB/Core/kxStringBasic.h"

#include <cstdint>
#include <functional>

class adtCampaignStatus;
class adtMultiplayerProfile;
class kxStreamIO;

class adtGameData
{
public:
    adtGameData();  // publishes itself through s_Get
    ~adtGameData(); // deletes the status and the profile; s_Get gives null again when it was this one
    adtGameData(const adtGameData&) = delete;
    adtGameData& operator=(const adtGameData&) = delete;

    static adtGameData* s_Get() { return s_instance; } // null when none exists

    // Keeps both save versions and creates the campaign status (which reads the campaign file) and
    // the multiplayer profile; a second call replaces both.
    void Init(int32_t highestVersion, int32_t lowestVersion);
    // The status's load, then the profile's; true. Nothing before Init.
    [[nodiscard]] bool Load();

    int32_t GetHighestVersion() const { return m_highestVersion; }
    int32_t GetLowestVersion() const { return m_lowestVersion; }
    adtCampaignStatus* GetCampaignStatus() const { return m_status; }             // null before Init
    adtMultiplayerProfile* GetMultiplayerProfile() const { return m_profile; }    // null before Init

private:
    int32_t m_highestVersion = 0;
    int32_t m_lowestVersion = 0;
    adtCampaignStatus* m_status = nullptr;     // owned
    adtMultiplayerProfile* m_profile = nullptr; // owned

    static inline adtGameData* s_instance = nullptr;
};

// The folder of the player's files; made (one level) when a file of it is written and it is missing.
inline constexpr const char* adtSAVE_FOLDER = "Save";

// Reads a file of the player (disk or pak) with read, the stream set to reading. False, without a
// report, when the file does not exist or cannot be opened; otherwise read's answer.
bool adtReadSaveFile(const char* path, const std::function<bool(kxStreamIO&)>& read);
// Writes a file of the player without ever losing the last good one: write fills a temporary file
// beside it, which replaces the file only when every byte reached the disk. Any failure leaves the
// former file as it was and reports "Unable to save file '%s'" on channel -1; false then.
bool adtWriteSaveFile(const char* path, const std::function<bool(kxStreamIO&)>& write);
