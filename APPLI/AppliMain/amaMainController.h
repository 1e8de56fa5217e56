#pragma once
// The game's top-level controller. The application creates it during its Init and owns it. It sets up
// the unique-id ranges, the property databases, the scheduler, the command history and the main
// interface; opens the 3D device; creates the game (the world manager with every manager, the network
// controller and the script manager); then, once per frame, runs the scheduler and handles the events
// that the interface posts for it. It owns the game step, switches the interface and the scheduler's
// task list between menu and game, and loads and saves games and levels.
//
// Save games ("SAVEGAME", extension ".sav") and level files ("LEVEL", extension ".level") share a small
// header: the kind, the format version as decimal text, the game version text "V1.04c" (v >= 12) and
// the loading step count (v >= 5), each a narrow string (u32 length with the zero, the bytes, the zero)
// or a u32. Then, in a save game: the summary block of the load page (v >= 13), the country text
// (v >= 16), the mission file, the world part, the difficulty index (v >= 14), the interface part, the
// firemen wounds and vehicle damage totals and the scheduler's simulated and real times (f32 each,
// v >= 17) and the scripts' part. In a level file: the mission file, the world part, the interface
// part. The world part is the world manager's level block (written by SaveMission, which also writes
// the grid file "<name>.grid" beside the file); in a save game of version 18 the world manager's
// save-game block (UID group 1 counters, entities, simulation and AI state: awdWorldManager::Serialize)
// follows right after that level block, inside the world part. Files of versions 2 to 18 are read,
// version 18 is written.
//
// Writing goes through a replacement file: the old file stays whole until every byte of the new one
// reached the disk; a failed save keeps it, reports "Unable to save file '%s'" and answers false.
//
// A load that fails is reported on channel -1 ("Unable to load file '%s'", the header messages, or
// "Unexpected end of file '%s'"), answers false and pushes no level-loaded event. One that fails before
// the world part (the file cannot be opened, its header is rejected, or the file ends before the
// world part) has changed nothing: the running game (or the menu) goes on as it was. One whose world
// part fails never leaves the player on the loading page or in a half-read level: the loading thread
// is stopped, the level goes and the world holds the empty mission again (with its settings and
// scripts), the current file name is emptied and the game steps back to the menu (ChangeGameStep 0
// then 1).
// A load that read every field ends with the thread stopped and a level-loaded event (9) pushed, so
// that the next frame starts the mission; the result is true.
//
// Main thread only; the loading page's thread runs only between the start and the stop of a load.
#include "KXLIB/Core/kxGlobals.h"
#include "KXLIB/Core/kxStringBasic.h"

#include <cstdint>
#include <memory>

struct sacDamageTotals;
class adtGameData;
class weWorldGlobals;
class ascScriptManager;
class awdWorldManager;
class ccmCommandHistory;
class cglScheduler;
class kxStreamIO;
class netaNetworkController;
class vwMainInterface;
class wbEvent;
struct cglSFrameInfo;
struct mgDeviceParameters;
struct mgRequestedMode;

// Game steps (ChangeGameStep).
enum amaEGameStep : int32_t
{
    amaGAMESTEP_RESET = 0,           // no game running
    amaGAMESTEP_MENU = 1,            // front-end menu ("PAGE_HOME", "PAGE_NETWORK_LOBBY" in a network game)
    amaGAMESTEP_GAME = 2,            // game interface and task list; set when a save game or level starts loading
    amaGAMESTEP_MISSION_START = 3,   // a loaded mission starts (story view state; a saved one goes on to play)
    amaGAMESTEP_EMPTY_MISSION = 4,   // the empty mission runs without the menu
};

// Event types of the interface event stack that the controller acts on.
enum amaEControllerEvent : int32_t
{
    amaEVENT_LEVEL_LOADED = 9,
    amaEVENT_BRIEFING_DONE = 10,
    amaEVENT_QUIT = 11,
    amaEVENT_LOAD = 22,        // text: the file; integer: the difficulty index of a level
    amaEVENT_SAVE = 23,        // text: the save game
    amaEVENT_ABANDON = 24,
    amaEVENT_CLOSE_PAGE = 25,
    amaEVENT_MISSION_ENDED = 27,
};

// The scheduler of the controller that created one last (Initialize); null before, and again once
// that controller is gone.
extern cglScheduler* amaGlobalScheduler;
// Loading steps of the file being loaded or last saved (entity count x 2 + ground pieces + buildings),
// read by the loading page for its progress; 0 for files older than version 5.
extern uint32_t amaLoadingStepCount;

class amaMainController
{
public:
    static constexpr uint32_t NEWEST_VERSION = 18;      // written, and the newest read
    static constexpr uint32_t OLDEST_VERSION = 2;
    static constexpr const char* VERSION_TEXT = "V1.04c";
    static constexpr const char* SAVE_KIND = "SAVEGAME";
    static constexpr const char* LEVEL_KIND = "LEVEL";
    static constexpr const char* DEBUG_FONT = "Data/Fonte/debug.fnt";
    static constexpr const char* START_CAMERA_ENTITY = "Cam_StartPos";
    static constexpr const char* TEMP_LEVEL = "temp";   // level rebuilt by LoadMissionSettings without a current file
    static constexpr int32_t CAMERA_BUY = 1;            // camera indexes chosen by the steps and events
    static constexpr int32_t CAMERA_PLAY = 2;

    amaMainController();          // every member 0 or null, game step 0
    virtual ~amaMainController(); // releases the game it created (world manager, network, scripts, data)
    amaMainController(const amaMainController&) = delete;
    amaMainController& operator=(const amaMainController&) = delete;

    // Stores the versions; the unique-id controller (the four groups of wbPROGRAM_UID_RANGES), the INI
    // and property-set databases, the scheduler (and the global scheduler pointer), the command
    // history of that depth and the main interface.
    void Initialize(uint32_t newest, uint32_t oldest, uint32_t historyDepth);
    // Opens the 3D device on the render window with the engine's requested mode: the chosen adapter
    // ("dispVideocard"), mixed vertex processing, then the fall-backs (32-bit formats 22, 21 when 22 or
    // a 32-bit depth buffer was asked, then 16-bit formats 23, 24, 25; each list with the current,
    // then software vertex processing). On success the statistics go off and the debug font is loaded.
    // False when no adapter or no mode opens (or there is no engine).
    bool Init3D(uint32_t renderWindow);
    // Tries Begin3D once per format of the zero-terminated list (each stored as the mode's back-buffer
    // format and given to the engine); true at the first success, false when the list is exhausted.
    bool Init3DMode(mgRequestedMode& mode, const mgDeviceParameters& parameters, const uint32_t* formats);
    // Creates the game data, the world manager, the network controller and the script manager, starts
    // the world, then starts the menu on "PAGE_VIDEO" (setting UseMenu) or the empty mission. True;
    // a second call does nothing.
    bool CreateGame(uint32_t mainWindow, uint32_t renderWindow);
    // One frame: the scheduler (gated by the lockstep byte in a network game), then HandleEvents.
    void Frame();
    // Every event of the interface event stack this controller has not yet seen, in order: acted on
    // by type (amaEControllerEvent), and each one, known or not, handed to the main interface.
    void HandleEvents();
    void ChangeGameStep(int32_t step);
    // Mission start: settings applied, auto-exec script (not from a save), times reset, game interface,
    // interface reset, fire-station units (not from a save), totals 0.
    void InitMission(bool fromSave);

    // Save games and level files (see above). A name without its extension gets it: ".sav" unless the
    // name is longer than 4 characters and ends with ".sav" in any case; ".level" likewise with 6.
    // The global settings' save-game mode is 1 for save games, 0 for level files. A written level
    // becomes the current file; a loaded file becomes it too (until a failure empties it). A save game
    // loads with the loaded-from-save flag set; a level with the given difficulty index (0 to 2).
    bool SaveGame(const char* name);
    bool LoadSaveGame(const char* name);
    bool SaveLevel(const char* name);
    bool LoadLevel(const char* name, int32_t difficulty);
    // The name with the extension rule applied ("sav" or "level" without the dot).
    static kxString s_WithExtension(const char* name, const char* extension);

    // Reloads a mission settings file into the running mission (the campaign manager's result); when
    // the background (any case) or the grid size changed, saves the level under the current file name
    // ("temp.level" when none) and, when that worked, loads it back with difficulty 2. Then
    // ApplyMissionSettings.
    bool LoadMissionSettings(const char* path);
    // The mission scripts reloaded; the play camera's limits from the CAMERA group (absent: 0/false).
    void ApplyMissionSettings();

    // Task lists: each clears the scheduler's tasks first. The game list sets the step
    // (1 / SimFramesPerSecond, MaxSimUpdates) and installs 12 tasks, the menu list 5 per-frame tasks.
    void RegisterGameLoop();
    void RegisterMenuLoop();

    void StartMenuInterface(const char* page); // interface, then the menu task list
    void StopMenuInterface(int32_t mode);      // tasks cleared, then the interface
    void StartGameInterface(int32_t viewState);// interface, then the game task list
    void StopGameInterface();                  // tasks cleared, then the interface

    // Forwarded to the network controller's session manager (false without one); a session that starts
    // sets the network-game flag, so that the session runs.
    bool Connect(const char* address, const char* name);
    bool CreateServer(const char* address, const char* name);

    vwMainInterface* GetMainInterface() const { return m_mainInterface; }
    cglScheduler* GetScheduler() const { return m_scheduler.get(); }
    awdWorldManager* GetWorldManager() const { return m_worldManager.get(); }
    netaNetworkController* GetNetworkController() const { return m_network.get(); }
    ascScriptManager* GetScriptManager() const { return m_scriptManager; }
    adtGameData* GetGameData() const { return m_gameData.get(); }
    ccmCommandHistory* GetCommandHistory() const { return m_history; }
    int32_t GetGameStep() const { return m_gameStep; }
    uint32_t GetNewestVersion() const { return m_newestVersion; }
    uint32_t GetOldestVersion() const { return m_oldestVersion; }
    uint32_t GetEventConsumer() const { return m_eventConsumer; }
    uint32_t GetMainWindow() const { return m_mainWindow; }
    uint32_t GetRenderWindow() const { return m_renderWindow; }
    const kxString& GetCurrentFileName() const { return m_currentFileName; }
    uint32_t GetLoadingStepCount() const { return m_loadingStepCount; }
    uint32_t GetEntityCount() const { return m_entityCount; }
    bool IsLoadedFromSave() const { return m_loadedFromSave; }
    uint32_t GetLast3DError() const { return m_last3DError; } // the engine's error of the last failed attempt

    // The world's mission totals (its actor manager's; set to 0 at every mission start, kept by save
    // games); null without a world or its simulation.
    sacDamageTotals* GetDamageTotals() const;

private:
    enum class ReadResult
    {
        Read,        // every field read
        Rejected,    // the header's kind or version was refused (reported)
        Truncated,   // the stream ended before the world part
        WorldFailed, // the stream ended (or a block failed) once the world part had begun
    };
    // The fields of a file before its world part, as read.
    struct FileHeader
    {
        uint32_t version = 0;
        uint32_t steps = 0;   // loading step count (0 before version 5)
        bool hasCountry = false;
        kxString country;     // save games from version 16
        kxString mission;     // the mission file, relative
        kxString title;       // save games from version 13: the campaign mission it was saved in
    };
    // Both loads: extension; the header and the fields up to the mission file, read without changing
    // anything (a file that cannot be opened, is refused or ends there is reported and leaves the
    // running game as it was, false); then game step 2, loading thread, the header applied and the
    // world part read: FinishLoad, or AbortLoad(true) once the world part has failed.
    bool LoadFile(const char* name, bool saveGame, int32_t difficulty);
    ReadResult ReadHeader(kxStreamIO& stream, bool saveGame, FileHeader& header);
    // The version into the simulation settings, the step count (reported), the current file name, the
    // country of a save game and the campaign mission it was saved in (its title), so that the game
    // saved again names the same mission.
    void ApplyHeader(const FileHeader& header, const kxString& path);
    ReadResult ReadBody(kxStreamIO& stream, const kxString& path, bool saveGame, const FileHeader& header,
                        int32_t difficulty);
    // Kind, version, version text and step count; the step count computed and stored first.
    bool WriteHeader(kxStreamIO& stream, const char* kind);
    void ComputeLoadingStepCount();
    kxString CurrentMissionFile() const;  // the mission settings' path, relative when it can be
    kxString CurrentMissionTitle() const; // the campaign status's current mission; empty: none
    // The end of a load whose world part failed: thread stopped, level released when the world part
    // had begun, back to the menu (steps 0 and 1).
    void AbortLoad(bool worldTouched);
    // The end of a load that succeeded: thread stopped, level-loaded event pushed; a level file also
    // drops the cached class sets.
    void FinishLoad(bool level);
    void CloseMission(); // events 24 and 27
    void SetupFireStations();
    // In a network game, the units of the other players (and stand-ins owned by none) are drawn
    // marked as not the local player's: every station's units and every unit shown in the level.
    void MarkForeignUnits();
    void HandleEvent(wbEvent* event);
    bool IsNetworkGame() const;
    bool IsNetworkGameNotStarted() const;

    // Task adapters (context: the object named in the list).
    static void s_TaskViewUpdate(const cglSFrameInfo* frame, void* context);
    static void s_TaskWorld(const cglSFrameInfo* frame, void* context);
    static void s_TaskIA(const cglSFrameInfo* frame, void* context);
    static void s_TaskScriptSim(const cglSFrameInfo* frame, void* context);
    static void s_TaskSimu(const cglSFrameInfo* frame, void* context);
    static void s_TaskNetwork(const cglSFrameInfo* frame, void* context);
    static void s_TaskScriptVM(const cglSFrameInfo* frame, void* context);
    static void s_TaskAnims(const cglSFrameInfo* frame, void* context);
    static void s_TaskDisplay(const cglSFrameInfo* frame, void* context);
    static void s_TaskSound(const cglSFrameInfo* frame, void* context);
    static void s_TaskNetworkPump(const cglSFrameInfo* frame, void* context);
    static void s_TaskViewRender(const cglSFrameInfo* frame, void* context);

    uint32_t m_newestVersion = 0;
    uint32_t m_oldestVersion = 0;
    uint32_t m_eventConsumer = 0;
    uint32_t m_mainWindow = 0;
    uint32_t m_renderWindow = 0;
    int32_t m_gameStep = amaGAMESTEP_RESET;
    kxString m_currentFileName;
    uint32_t m_loadingStepCount = 0;
    uint32_t m_entityCount = 0;
    bool m_loadedFromSave = false;
    kxString m_loadedTitle; // the title of the save game loaded last; empty after a level or a close
    kxOwner<cglScheduler> m_scheduler;
    kxOwner<awdWorldManager> m_worldManager;
    vwMainInterface* m_mainInterface = nullptr;        // the interface's singleton
    kxOwner<adtGameData> m_gameData;
    ascScriptManager* m_scriptManager = nullptr;       // the script manager's singleton
    kxOwner<netaNetworkController> m_network;
    ccmCommandHistory* m_history = nullptr;            // owned
    std::unique_ptr<weWorldGlobals> m_worldGlobals;    // the UID controller and databases, when made here
    uint8_t m_localGate = 0;                           // the zero gate of a local game
    uint32_t m_last3DError = 0;                        // the engine's last Begin3D error
};
