#pragma once
// Holds the mission being played inside the simulation. The simulation manager creates it at Init,
// gives it the fire manager at Start, updates it on every tick and saves it; the world manager asks it
// to load the mission of a settings file. From Init on there is always a current mission (the empty
// one until a real mission is loaded); a failed load keeps the previous one.
#include <cstdint>

struct cglSFrameInfo;
class kxStreamIO;
class sacActiveEntityList;
class sfiFireManager;
class swMission;

class swCampaignManager
{
public:
    static constexpr uint8_t VERSION = 1; // version of both blocks
    static constexpr const char* EMPTY_MISSION = "Data\\Design\\Mission\\mission_empty.mis";

    swCampaignManager() = default;
    ~swCampaignManager(); // Release; no longer the current campaign manager

    // The campaign manager of the running simulation (set by Init; null when none): the interface's
    // scoring state reads the mission through it.
    static swCampaignManager* s_Get() { return s_current; }

    // Keeps the list and loads the empty mission; the load's answer.
    bool Init(sacActiveEntityList* activeEntities);
    bool SetFireManager(sfiFireManager* fireManager); // true
    // A path that exists nowhere (disk or pak) reports "File not found : '%s'" on channel -1 and
    // returns false, keeping the current mission. Otherwise the current mission is released, "Use
    // Mission Settings : %s" is traced (channel -2) and a new mission is initialised from the path.
    bool LoadMission(const char* path);
    swMission* GetMission() const { return m_mission; }
    void Update(const cglSFrameInfo* step); // the current mission's update
    void Release();                         // the current mission's Release and deletion

    // The manager's save-game block: BEGIN, version 1, END.
    [[nodiscard]] bool Serialize(kxStreamIO& stream, uint32_t version);
    // BEGIN, version 1, [the mission's block when the stored version is 0 or a save game is being
    // written or read (global settings' save-game mode 1)], END. Level files hold an empty block.
    [[nodiscard]] bool LevelSerialize(uint32_t levelType, kxStreamIO& stream, uint32_t flags);

private:
    swMission* m_mission = nullptr;
    sacActiveEntityList* m_active = nullptr;
    sfiFireManager* m_fire = nullptr;

    static inline swCampaignManager* s_current = nullptr;
};
