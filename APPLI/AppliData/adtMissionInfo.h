#pragma once
// One mission as the menus offer it: its texts and files from the campaign file, whether the player
// may play it, whether a result was recorded and the best result so far. Cooperative missions also
// carry the fire stations of their four reinforcements. The campaign status creates and owns them.
#include "KXLIB/Core/kxStringBasic.h"

#include <cstdint>

class kxINI;
class kxStreamIO;

class adtMissionInfo
{
public:
    static constexpr uint8_t VERSION = 1;          // block version written
    static constexpr int32_t REINFORCEMENTS = 4;   // reinforcement stations of a cooperative mission
    // Fewest bytes a stored block takes (version 0): BEGIN, version, unlocked, completed, score,
    // difficulty, END.
    static constexpr uint32_t MIN_BLOCK_BYTES = 4 + 1 + 1 + 1 + 4 + 4 + 4;

    adtMissionInfo() = default; // locked, not completed, best result 0 at difficulty 0

    // Fills the texts from the keys of a section of the campaign file (empty when absent): Name and
    // Image only when withNameAndImage, then MissionFile, MissionSettings, LoadingHintTitle,
    // LoadingHintText, LoadingHintImage.
    void ReadKeys(kxINI& ini, const char* section, bool withNameAndImage);

    void Unlock() { m_unlocked = true; }
    void UnlockExtra() { m_extraUnlocked = true; }
    // Marks the mission completed; the result becomes the best one when its difficulty is higher, or
    // equal with a higher score.
    void SetResult(uint32_t score, int32_t difficulty);

    // The mission's block in the stream's direction: BEGIN, version (u8, 1), [v >= 1: extra unlocked
    // (u8)], unlocked (u8), completed (u8), best score (u32), best difficulty (i32), END. A newer
    // stored version is reported and read as version 1. False when the stream ended or refused.
    [[nodiscard]] bool Serialize(kxStreamIO& stream);

    // Reinforcement slot 0 to 3: the station file name (as the mission settings name it) and its
    // display name (FIRESTATION.Name of the station file). Other slots are ignored / give "".
    void SetReinforcement(int32_t slot, const kxString& file, const kxString& name);
    const kxString& GetReinforcementFile(int32_t slot) const;
    const kxString& GetReinforcementName(int32_t slot) const;

    const kxString& GetName() const { return m_name; } // a text key of the menus
    const kxString& GetImage() const { return m_image; }
    const kxString& GetMissionFile() const { return m_missionFile; }
    const kxString& GetMissionSettings() const { return m_missionSettings; } // the ".mis" that identifies it
    const kxString& GetLoadingHintTitle() const { return m_hintTitle; }
    const kxString& GetLoadingHintText() const { return m_hintText; }
    const kxString& GetLoadingHintImage() const { return m_hintImage; }
    bool IsUnlocked() const { return m_unlocked; }
    bool IsExtraUnlocked() const { return m_extraUnlocked; }
    bool IsCompleted() const { return m_completed; }
    uint32_t GetBestScore() const { return m_bestScore; }
    int32_t GetBestDifficulty() const { return m_bestDifficulty; } // 0 easy, 1 normal, 2 hard

private:
    kxString m_name;
    kxString m_image;
    kxString m_missionFile;
    kxString m_missionSettings;
    kxString m_hintTitle;
    kxString m_hintText;
    kxString m_hintImage;
    bool m_unlocked = false;
    bool m_extraUnlocked = false;
    bool m_completed = false;
    uint32_t m_bestScore = 0;
    int32_t m_bestDifficulty = 0;
    kxString m_stationFiles[REINFORCEMENTS];
    kxString m_stationNames[REINFORCEMENTS];
};
