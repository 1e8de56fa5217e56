#pragma once
// The root of the game world. The main controller makes one when it creates the game and keeps it for
// the whole run. It creates, wires, starts, updates and deletes every manager of the world (entity,
// game, simulation, AI, display, sound and network managers, the game-command manager and the video
// engine), drives the level life cycle of all of them (create, start, reset, release, serialise),
// loads missions (their pak archive, their texture bank and, for save games and level files, their
// grid file) and owns the game clock controls (pause and speed). It is itself a manager
// ("WorldManager") with a property set: LEVEL.Mission, SIM.SimFramesPerSecond and SIM.MaxSimUpdates
// (which retime the scheduler whenever they are set), the counters of the four UID groups, and the
// two filter values of the play cursor in group " CursorPlay".
//
// Main thread only.
#include "APPLI/AppliEntity/aenManagerAccess.h"
#include "APPLI/AppliWorld/awdGridFile.h"
#include "KXLIB/Core/kxStringBasic.h"
#include "KXLIB/math/mmPnt3.h"
#include "SIMU/SimuBase/sbScenePicker.h"
#include "WORLD/WorldEntity/wmBaseManager.h"

#include <cstdint>

struct cglSFrameInfo;
class aenEntityManager;
class agGameManager;
class awdGameCommandsManager;
struct v3CursorContext;
class cglScheduler;
class dwDisplayManager;
class iawIAManager;
class kxHDFile;
class kxStreamIO;
class kxVString;
class mvVideoEngine;
class netgNetworkManager;
class sbGridManager;
class sgINode;
class snwSoundManager;
class swFireStationManager;
class swSimuManager;

class awdWorldManager : public wmBaseManager
{
public:
    static constexpr uint8_t SERIALIZE_VERSION = 1;       // save-game block written
    static constexpr uint8_t LEVEL_SERIALIZE_VERSION = 3; // level block written
    static constexpr uint32_t DEFAULT_SIM_FPS = 5;
    static constexpr uint32_t DEFAULT_MAX_SIM_UPDATES = 5;
    static constexpr const char* MISSION_PAK_FOLDER = "Data\\Gfx\\Mission\\";
    static constexpr const char* EMPTY_MISSION = "Data\\Design\\Mission\\mission_empty.mis";
    static constexpr const char* STATIC_ITEM_CLASS = "Data/Design/base_StaticItem.class";
    static constexpr uintptr_t STATIC_ITEM_BITS = sbNODE_KIND_10 | sbNODE_KIND_40; // node kinds that become static items

    // Texture-bank modes: 1 loads the mission's bank when a mission loads, 2 writes it at mission start.
    static constexpr int32_t TEXTURE_BANK_LOAD = 1;
    static constexpr int32_t TEXTURE_BANK_SAVE = 2;

    // The play cursor's repeat guard (seconds, pixels), declared as properties of group " CursorPlay".
    static float& s_cursorFilterMaxDeltaTime; // the play cursor's own values
    static int32_t& s_cursorFilterMaxDeltaPos;
    // The cursors' view of a world manager: its simulation, display, game-command manager and clock.
    static void s_FillCursorContext(awdWorldManager* world, v3CursorContext& out);

    // Declares the properties and attaches the SIM observers; no manager exists before Init.
    awdWorldManager();
    ~awdWorldManager() override; // Release when managers still exist

    // Creates the managers in order (entity, game, simulation, AI, display, sound, network, command
    // stream, video), then initialises and wires them, and registers the console commands "ComputeS"
    // (cell heights by vertical picking), "RefreshAllNeighbors" (the fire points' neighbour lists,
    // hot points then smoke points), "ComputeP" (path debugging: parses its four numbers),
    // "ComputeVH" ("all", "1" or "2": the sector manager's ComputeVH with 3, 1 or 2; any other word
    // does nothing) and the console variables "SIM.SimFramesPerSecond" and "SIM.MaxSimUpdates" (one
    // value each). The scheduler is not owned (null: the clock controls and the SIM observers do
    // nothing). Versions bound the save and grid files read.
    void Init(cglScheduler* scheduler, void* simulationArgument, uint32_t highestVersion, uint32_t lowestVersion);
    // Deletes the "settings" entity, releases everything, then deletes the video engine, the network,
    // sound, display, AI and simulation managers (each leaving the hub), the game manager, the entity
    // manager and last the game-command manager. A second call does nothing.
    void Release() override;
    // Base, entity manager, hub; then the video engine, with sound when "sndUseSound" is on. AND of
    // the entity manager's and the hub's results.
    bool Start() override;
    // The save-game block: BEGIN, version 1, UID counter of group 1, entity manager, base, simulation
    // manager, AI manager, END. False when the stream ended. In a save game of version 18 the main
    // controller writes and reads this block right after the level block of SaveMission / LoadMission.
    [[nodiscard]] bool Serialize(kxStreamIO& stream, uint32_t version) override;
    void Update() override; // the hub's Update
    using wmBaseManager::LevelCreate;
    // False without doing anything when no level is created; otherwise tears the level down (clock
    // paused, sectors marked dirty, every manager's LevelRelease) and answers true.
    void LevelRelease(uint32_t levelType) override { ReleaseLevel(levelType); }
    bool ReleaseLevel(uint32_t levelType);
    // Base, entity manager, hub; then the static-item entities. AND of the three LevelStart results.
    bool LevelStart(uint32_t levelType) override;
    void LevelReset(uint32_t levelType) override; // base, entity manager, hub

    // Raises the level-created flag; base, entity manager and hub LevelCreate; the hub's result.
    bool LevelCreate(uint32_t levelType, wpPropertySet* levelSettings);
    // LevelCreate over the configuration file at path; "Config file '%s' not found" and false when it
    // does not open.
    bool LevelCreateFromFile(uint32_t levelType, const char* path);
    // The level block of save games and level files (version 3). False when the stream ended.
    bool SerializeLevel(uint32_t levelType, kxStreamIO& stream, uint32_t version, bool withEntities,
                        bool saveGame);
    // The fixed-step task "World": the entity manager's events, then the game manager's step.
    void UpdateStep(const cglSFrameInfo* step);

    // Releases the current level, registers the mission's pak, loads the mission settings through the
    // campaign manager, loads the texture bank and creates the level; without file name or stream the
    // level starts, otherwise the grid file beside fileName and the level block of the stream are
    // read. False with "Mission file empty" for an empty mission name, and when the stream ended
    // inside the level block.
    bool LoadMission(const char* missionName, const char* fileName, kxStreamIO* stream, uint32_t version,
                     bool saveGame);
    bool LoadEmptyMission(); // the mission "mission_empty.mis"; true
    // Writes the grid file beside fileName, then the level block into the stream. With pendingGrid the
    // grid file is written into it (a replacement beside fileName, kxHDFile::OpenReplace) and left for
    // the caller to Commit once the file that goes with it is safely written, so that a failed save
    // leaves the former pair whole; without it the grid file is replaced at once. False when the grid
    // of the level could not be written or the stream refused the level block (no grid, no level:
    // nothing to write there).
    bool SaveMission(const char* fileName, kxStreamIO* stream, uint32_t version, bool saveGame,
                     kxHDFile* pendingGrid = nullptr);
    bool SetCampaignMission(const char* missionSettings); // the campaign manager's LoadMission

    // The grid file of the current level (see awdGridFile): written from, or read into, the simulation's
    // grid manager; the muted path node goes to the path manager's sector-route calculator. False when
    // there is no grid or the file failed.
    bool SaveGrid(const kxString& path, kxStreamIO* stream);
    bool LoadGrid(const kxString& path, kxStreamIO* stream);

    // "Data\Gfx\Mission\<name>.pak" for a mission file: its title lower-cased, after the first
    // "mission_" when it has one, "test2" read as "test1".
    static void s_GetMissionPakPath(kxString& out, const kxString& missionName);
    // "data/gfx/mission/<name>_tex_<quality>.bank" with the mission's MISSION.Name reduced to a plain
    // file-name token (folders, dots at the ends and characters outside letters, digits, '_' and '-'
    // dropped) so that data cannot name a file elsewhere. False when nothing of the name is left.
    static bool s_GetTextureBankPath(kxString& out, const kxString& missionName, int32_t textureQuality);
    void SetTextureBankMode(int32_t mode) { m_textureBankMode = mode; }
    int32_t GetTextureBankMode() const { return m_textureBankMode; }
    // Mode 1: when the bank exists (disk or pak), reports it and has the engine's texture manager
    // load it. True when the textures were loaded; false in other modes, without a bank, without a
    // graphics engine or when the bank did not open. usedPath receives the bank's path once found.
    bool LoadTextureBank(kxString* usedPath = nullptr);
    // Mode 2: deletes an existing bank file at the path, reports the save and has the texture manager
    // write every texture it holds into a new bank. True when the bank was written; false in other
    // modes, without a graphics engine or when the bank could not be written.
    bool SaveTextureBank(kxString* usedPath = nullptr);

    // Game clock.
    void SetPause(bool pause);
    bool IsPaused() const;
    void SetGameSpeed(uint32_t percent); // clock scale = percent x 0.01
    int32_t GetGameSpeed() const;        // clock scale read back as a percentage; 0 without scheduler

    // Turns the level display's static-item nodes whose user data is a kind mask with sbNODE_KIND_10
    // or sbNODE_KIND_40 into static-item entities (the node and its mesh descendants then carry the
    // entity). Nodes already carrying an entity are skipped, so it may run more than once.
    void CreateStaticItemEntities();

    bool IsLevelCreated() const { return m_levelCreated; }
    const kxString& GetMission() const { return m_mission; }
    uint32_t GetSimFramesPerSecond() const { return m_simFramesPerSecond; }
    uint32_t GetMaxSimUpdates() const { return m_maxSimUpdates; }
    uint32_t GetHighestVersion() const { return m_highestVersion; }
    uint32_t GetLowestVersion() const { return m_lowestVersion; }
    cglScheduler* GetScheduler() const { return m_scheduler; }

    aenEntityManager* GetEntityManager() const { return m_entityManager; }
    aenManagerAccess* GetManagerAccess() { return &m_hub; }
    agGameManager* GetGameManager() const { return m_gameManager; }
    awdGameCommandsManager* GetGameCommandsManager() const { return m_commands; }
    swSimuManager* GetSimuManager() const { return m_simu; }
    dwDisplayManager* GetDisplayManager() const { return m_display; }
    iawIAManager* GetIAManager() const { return m_ia; }
    snwSoundManager* GetSoundManager() const { return m_sound; }
    netgNetworkManager* GetNetworkManager() const { return m_network; }
    mvVideoEngine* GetVideoEngine() const { return m_video; }
    // The simulation's grid; null without a level layer.
    sbGridManager* GetGridManager() const;
    // The current mission's fire stations; null without a mission.
    swFireStationManager* GetFireStationManager() const;

private:
    static bool s_OnSimPropertyChanged(const kxString* group, const kxString* name, const void* proposed,
                                       void* user);
    void ApplyStep();
    void RegisterConsoleCommands(void* context); // null: the commands do nothing
    static void s_ComputeS(const kxVString& words, void* user);
    static void s_ComputeP(const kxVString& words, void* user);
    static void s_RefreshAllNeighbors(const kxVString& words, void* user);
    static void s_ComputeVH(const kxVString& words, void* user);
    static void s_SetSimProperty(const kxVString& words, void* user);
    static void s_AirSupportCall(const mmPnt3<float>& point, void* context);
    static void s_MirrorSelection(uint32_t uid, int32_t player, int32_t operation, void* context);
    static bool s_AirSupportOwner(int32_t slot, void* context);

    awdGameCommandsManager* m_commands = nullptr;
    kxString m_mission;
    bool m_levelCreated = false;
    uint32_t m_simFramesPerSecond = DEFAULT_SIM_FPS;
    uint32_t m_maxSimUpdates = DEFAULT_MAX_SIM_UPDATES;
    uint32_t m_highestVersion = awdGridFile::MAX_VERSION;
    uint32_t m_lowestVersion = awdGridFile::MIN_VERSION;
    int32_t m_textureBankMode = TEXTURE_BANK_LOAD;
    aenEntityManager* m_entityManager = nullptr;
    aenManagerAccess m_hub;
    agGameManager* m_gameManager = nullptr;
    cglScheduler* m_scheduler = nullptr;
    swSimuManager* m_simu = nullptr;
    dwDisplayManager* m_display = nullptr;
    iawIAManager* m_ia = nullptr;
    snwSoundManager* m_sound = nullptr;
    netgNetworkManager* m_network = nullptr;
    mvVideoEngine* m_video = nullptr;
    bool m_initialised = false;
};
