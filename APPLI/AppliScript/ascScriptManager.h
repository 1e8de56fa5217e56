#pragma once
// The driver of the mission scripts. When the game is created it registers the natives and compiles
// the common scripts (every "*.scp" below the folders of "Data\Script\" other than the mission
// folders); when a mission's settings are applied it recompiles the mission's own scripts
// ("Data\Script\Mission\<MISSION.Name>\*.scp") and starts the mission scripts the settings name
// (SCRIPT.MissionScript1..9, each with its period SCRIPT.MissionScript<n>Delay in seconds, 0: every
// step); on every fixed step (task "ScriptSim") it runs the mission scripts that are due; on every
// frame (task "ScriptVM") it resumes the latent scripts; and it keeps the mission scripts in save
// games.
//
// What exists so far: the mission scripts, the auto-exec script and the save block. The natives of
// the mission scripting API and the delayed script calls come with the scripting API: a save game's
// delayed calls are read and dropped. It reaches the script engine only through the script service
// (cscScript). One instance (s_Create). Main thread only.
#include "KXLIB/Core/kxStringBasic.h"
#include "KXLIB/Core/kxVector.h"

#include <cstdint>

class amaMainController;
class cscScript;
class kxStreamIO;
struct cglSFrameInfo;

// One mission script: a script function without parameters nor result, called every period seconds.
struct ascMissionScript
{
    int32_t function = -1; // function-table index
    float countdown = 0.0f; // seconds until the next call
    float period = 0.0f;    // seconds between calls; 0: every step
    uint8_t paused = 0;     // 1 while paused
};

class ascScriptManager
{
public:
    static constexpr uint8_t VERSION = 1;             // save block written
    static constexpr uint8_t DELAYED_VERSION = 1;     // a delayed call's block
    static constexpr uint32_t MISSION_SCRIPT_KEYS = 9; // MissionScript1 .. MissionScript9
    static constexpr const char* FOLDER = "Data\\Script\\";

    // The process-wide manager, made once with the script service over FOLDER (a second call returns
    // the first). The controller is kept, not owned.
    static ascScriptManager* s_Create(amaMainController* controller);
    static void s_Destroy(); // the manager; the script service stays with the script engine
    static ascScriptManager* s_Get() { return s_instance; }

    // Registers the natives, makes "EntityID" an alias of "s32" and compiles the common scripts.
    void RegisterAPI();
    // Every folder of FOLDER whose path does not contain "Mission", in name order: "Search Dir '%s'..."
    // on channel -2, then every "*.scp" below it (disk and paks) compiled.
    void CompileCommonScripts();
    // Removes every mission script, resets the script engine, compiles the common scripts and the
    // mission's folder, then adds the mission scripts of the settings' SCRIPT group (all nine keys are
    // read; an empty key is skipped).
    void LoadMissionScripts();
    // The function named by SCRIPT.AutoExecScript (its file title), called once to completion. An
    // empty key does nothing; a function that is not found is reported by the script service.
    void RunAutoExecScript();
    // Adds a mission script for the function of that name (no parameters). Refused on channel -1: a
    // function with a result ("Mission script cannot have a return type") or with parameters
    // ("Mission script cannot have parameters"). False when nothing was added (also for a name that is
    // not found).
    bool AddMissionScript(const kxString& name, float period, uint8_t paused);
    bool StopMissionScript(int32_t function); // the first of that function; false when none

    // "ScriptSim": nothing unless the simulation settings let scripts run; then every mission script
    // that is not paused: every step for period 0, else when its countdown (minus the step) reaches 0,
    // which then grows by the period.
    void UpdateSim(const cglSFrameInfo* step);
    // "ScriptVM": the latent scripts resumed once.
    static void s_RunVM(const cglSFrameInfo* frame);

    // The save block: BEGIN, version 1, u32 delayed calls (0 written; each read block is checked and
    // dropped), u32 mission scripts and for each its function's name and paused byte, END. Reading a
    // non-zero count of mission scripts replaces the current ones (names not found are dropped). Counts
    // beyond the bytes left are refused. False when the stream ended or refused.
    [[nodiscard]] bool Serialize(kxStreamIO& stream, uint32_t version);

    const kxVector<ascMissionScript>& GetMissionScripts() const { return m_missionScripts; }
    amaMainController* GetController() const { return m_controller; }
    cscScript* GetScript() const { return m_script; }

private:
    explicit ascScriptManager(amaMainController* controller);
    ~ascScriptManager() = default;
    void CompileFolder(const kxString& folder, bool recursive);
    bool ReadDelayedCall(kxStreamIO& stream);

    amaMainController* m_controller;
    cscScript* m_script;
    kxVector<ascMissionScript> m_missionScripts;

    static inline ascScriptManager* s_instance = nullptr;
};
