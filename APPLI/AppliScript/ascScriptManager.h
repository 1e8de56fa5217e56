#pragma once
// The driver of the mission scripts. When the game is created it registers the natives and compiles
// the common scripts (every "*.scp" below the folders of "Data\Script\" other than the mission
// folders); when a mission's settings are applied it recompiles the mission's own scripts
// ("Data\Script\Mission\<MISSION.Name>\*.scp") and starts the mission scripts the settings name
// (SCRIPT.MissionScript1..9, each with its period SCRIPT.MissionScript<n>Delay in seconds, 0: every
// step); on every fixed step (task "ScriptSim") it runs the delayed script calls and the mission
// scripts that are due; on every frame (task "ScriptVM") it resumes the latent scripts; it answers
// the script control natives; and it keeps the delayed calls, the mission scripts and the persistent
// script variables in save games. It owns the native families of the scripting API
// (ascScriptAPIManager).
//
// It reaches the script engine only through the script service (cscScript). One instance
// (s_Create). Main thread only.
#include "APPLI/AppliScript/ascScriptAPIManager.h"
#include "KXLIB/Core/kxStringBasic.h"
#include "KXLIB/Core/kxVString.h"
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

// One queued call of a script function with its arguments, made when its countdown runs out. The
// function takes the ints, then the floats, then the strings, in that order.
struct ascDelayedScript
{
    int32_t function = -1;   // function-table index
    float countdown = 0.0f;  // seconds left
    uint8_t missionFlag = 0; // never set by the game; kept in save games
    kxVector<int32_t> ints;
    kxVector<float> floats;
    kxVString strings;
};

class ascScriptManager
{
public:
    static constexpr uint8_t VERSION = 1;             // save block written
    static constexpr uint8_t DELAYED_VERSION = 1;     // a delayed call's block
    static constexpr uint32_t MISSION_SCRIPT_KEYS = 9; // MissionScript1 .. MissionScript9
    static constexpr const char* FOLDER = "Data\\Script\\";
    static constexpr uint32_t MAX_DELAYED_ARGS = 6;   // a call passes at most this many arguments
    static constexpr uint32_t DUE_BATCH_ROOM = 20;    // due calls held without allocating
    static constexpr uint32_t DUE_BATCH_GROWTH = 10;
    static constexpr uint32_t DUE_ARGS_ROOM = 3;      // ints, floats and strings each
    static constexpr uint32_t MAX_RESUMED_STEPS = 20000000; // mission steps a load counts (over 9 days of 0.04 s)

    // The process-wide manager, made once with the script service over FOLDER (a second call returns
    // the first). The controller is kept, not owned.
    static ascScriptManager* s_Create(amaMainController* controller);
    static void s_Destroy(); // the manager; the script service stays with the script engine
    static ascScriptManager* s_Get() { return s_instance; }

    // Registers the natives of the twelve families, makes "EntityID" an alias of "s32" and compiles the
    // common scripts.
    void RegisterAPI();
    // Every folder of FOLDER whose name does not contain "Mission" (any case, as the file layer finds
    // names), in name order: "Search Dir '%s'..." on channel -2, then every "*.scp" below it (disk and
    // paks) compiled.
    void CompileCommonScripts();
    // Removes every mission script and delayed call, empties the persistent variables, resets the
    // script engine, compiles the common scripts and the mission's folder (FOLDER + "Mission\\" + the
    // settings' mission name, which must be a plain folder name: anything else is reported and nothing
    // of it compiled), seeds the engine's "Random" from the simulation's seed (without drawing), then
    // adds the mission scripts of the settings' SCRIPT group (all nine keys are read; an empty key is
    // skipped).
    void LoadMissionScripts();
    // The function named by SCRIPT.AutoExecScript (its file title), called once to completion with the
    // level grid's changed flag held set. An empty key does nothing; a function that is not found is
    // reported by the script service.
    void RunAutoExecScript();
    // Adds a mission script for the function of that name (no parameters). Refused on channel -1: a
    // function with a result ("Mission script cannot have a return type") or with parameters
    // ("Mission script cannot have parameters"). False when nothing was added (also for a name that is
    // not found).
    bool AddMissionScript(const kxString& name, float period, uint8_t paused);
    bool StopMissionScript(int32_t function); // the first of that function; false when none

    // By the function's name (without parameters). A name that is not found is reported by the
    // service and as "Function %s not found" (channel -1); the operation then answers false or does
    // nothing. Delayed calls do not count as running.
    bool IsScriptRunning(const kxString& name);
    bool IsScriptPaused(const kxString& name); // the first mission script's flag; false when none
    void PauseScript(const kxString& name, bool paused); // the first mission script; none: nothing

    // Queues a call of the function of that name taking "s32" per int, then "f32" per float, then
    // "kxString" per string (null vectors: none), due in delay seconds. Refused on channel -1: a name
    // not found with these types ("Function %s not found", after the service's report) and a function
    // with a result ("Delayed function (%s) must not have any return type"). False when refused.
    bool RunDelayed(const kxString& name, float delay, const kxVector<int32_t>* ints, const kxVector<float>* floats,
                    const kxVString* strings, uint8_t missionFlag);
    bool StopDelayedScript(int32_t function); // the first of that function; false when none

    // "ScriptSim": nothing unless the simulation settings let scripts run; then the delayed calls
    // whose countdown (minus the step) reaches 0 leave the queue and are called in queue order (at
    // most 6 arguments: more are dropped with "Error : invalid number of params : 6" on channel -2);
    // then every mission script that is not paused: every step for period 0, else when its countdown
    // (minus the step) reaches 0, which then grows by the period.
    void UpdateSim(const cglSFrameInfo* step);
    // "ScriptVM": the latent scripts resumed once. In a network game only in a frame where a fixed
    // step ran, with the game time in milliseconds, so that every peer resumes them alike; otherwise
    // every frame with the engine clock.
    static void s_RunVM(const cglSFrameInfo* frame);

    // The save block: BEGIN, version 1, u32 delayed calls and a block each (BEGIN, version 1,
    // countdown f32, mission flag u8, the ints, floats and strings each as a u32 count and the values,
    // the function's name, END), u32 mission scripts and for each its function's name and paused byte,
    // the persistent variables' block, END. Reading a non-zero count of delayed calls (of mission
    // scripts) replaces the current ones; a function no longer found is reported and dropped. A
    // restored mission script keeps its paused flag; the k-th entry of a function takes the period the
    // settings gave their k-th start of it (else every step), and a function is restored at most as
    // often as the settings start it (at least once). Counts beyond the bytes left are refused. False
    // when the stream ended or refused.
    [[nodiscard]] bool Serialize(kxStreamIO& stream, uint32_t version);
    // The save block keeps no countdown, and a restored mission script starts a whole period from the
    // load. Once the loaded mission's time is known (seconds of fixed steps of that length since the
    // mission's scripts were started), each periodic script's countdown is set to what those steps left
    // it (as if it never paused), so that a script due once at the mission's time limit still comes at
    // that limit, on the same step as in the game that was saved.
    void ResumeMissionScripts(float missionSeconds, float step);

    const kxVector<ascMissionScript>& GetMissionScripts() const { return m_missionScripts; }
    const kxVector<ascDelayedScript>& GetDelayedScripts() const { return m_delayed; }
    ascScriptAPIManager& GetAPIManager() { return m_api; }
    amaMainController* GetController() const { return m_controller; }
    cscScript* GetScript() const { return m_script; }

private:
    explicit ascScriptManager(amaMainController* controller);
    ~ascScriptManager() = default;
    void CompileFolder(const kxString& folder, bool recursive);
    bool SerializeDelayedCall(kxStreamIO& stream, ascDelayedScript& call, kxString& name);
    void RunDue(ascDelayedScript& call);
    int32_t FindNamed(const kxString& name) const; // -1 after both reports
    ascMissionScript* FindMissionScript(int32_t function);

    amaMainController* m_controller;
    cscScript* m_script;
    kxVector<ascMissionScript> m_missionScripts;
    kxVector<ascDelayedScript> m_delayed;
    kxVector<ascDelayedScript> m_due; // scratch of one step's due calls, kept with its room
    ascScriptAPIManager m_api;

    static inline ascScriptManager* s_instance = nullptr;
};
