#pragma once
// The player's choices for network games, kept between runs in "save\profile.dat": alias, the server
// address typed last, the game description, the game mode, the mission chosen for each mode, the
// difficulty and the fire station chosen for each of the four player slots. It also offers the fire
// stations that a cooperative game may use, rebuilt from the data at every load (the COOPERATIVE
// section of the base mission and the stations' files). Every setter writes the file at once.
// Main thread only.
#include "KXLIB/Core/kxStringBasic.h"
#include "KXLIB/Core/kxVString.h"

#include <cstdint>

class kxStreamIO;

class adtMultiplayerProfile
{
public:
    static constexpr const char* PROFILE_FILE = "save\\profile.dat";
    static constexpr const char* BASE_MISSION = "Data\\Design\\Mission\\base_mission.mis";
    static constexpr const char* DEFAULT_ADDRESS = "127.0.0.1"; // until the player types one
    static constexpr uint8_t VERSION = 1;        // block version written
    static constexpr int32_t SLOTS = 4;          // player slots
    static constexpr int32_t MAX_STATIONS = 20;  // keys Station0 .. Station19 of the base mission

    adtMultiplayerProfile(); // the numeric defaults and the default address; texts and lists come with Load
    ~adtMultiplayerProfile() = default;

    // The defaults (alias and description from the localised texts of "&DefaultAlias" and
    // "&DefaultGameDesc"), the station lists, then the profile file when it exists (disk or pak).
    void Load();
    // Writes the profile file; a failed write keeps the former file, is reported on channel -1 and
    // returns false.
    [[nodiscard]] bool Save();

    // Each stores its value, then writes the profile file.
    void SetAlias(const kxWString& alias);
    void SetAddress(const kxString& address);
    void SetGameDescription(const kxWString& description);
    void SetGameMode(int32_t mode);          // 0 shared, 1 cooperative
    void SetSharedMission(int32_t index);    // index in the mission list of the shared mode
    void SetCoopMission(int32_t index);      // index in the mission list of the cooperative mode
    void SetDifficulty(int32_t difficulty);  // 0 easy, 1 normal, 2 hard
    void SetChosenStation(int32_t slot, int32_t station); // slot 0 to 3; another slot changes and writes nothing

    // The profile's block in the stream's direction: BEGIN, version (u8, 1), [v >= 1: chosen stations
    // (4 x i32)], alias (wide string), address (string), game description (wide string), game mode,
    // shared mission, cooperative mission, difficulty (i32 each), END. A newer stored version is
    // reported and read as version 1. False when the stream ended or refused.
    [[nodiscard]] bool Serialize(kxStreamIO& stream);

    // Values as stored: the pages check them against their lists.
    const kxWString& GetAlias() const { return m_alias; }
    const kxString& GetAddress() const { return m_address; }
    const kxWString& GetGameDescription() const { return m_description; }
    int32_t GetGameMode() const { return m_gameMode; }
    int32_t GetSharedMission() const { return m_sharedMission; }
    int32_t GetCoopMission() const { return m_coopMission; }
    int32_t GetDifficulty() const { return m_difficulty; }
    // The station file names offered to cooperative games, and the display name (FIRESTATION.Name) of
    // each that could be read: a station file that fails adds no name, so the lists may differ.
    const kxVString& GetStationFiles() const { return m_stationFiles; }
    const kxVString& GetStationNames() const { return m_stationNames; }
    int32_t GetChosenStation(int32_t slot) const; // 0 outside slots 0 to 3

private:
    void BuildStationLists();

    kxWString m_alias;
    kxString m_address;
    kxWString m_description;
    int32_t m_gameMode = 0;
    int32_t m_sharedMission = 0;
    int32_t m_coopMission = 0;
    int32_t m_difficulty = 1;
    kxVString m_stationFiles;
    kxVString m_stationNames;
    int32_t m_chosenStations[SLOTS] = {0, 0, 0, 0};
};
