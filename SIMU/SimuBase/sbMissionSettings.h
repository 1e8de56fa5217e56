#pragma once
// Everything a mission's settings file (".mis", an INI file in "Data\Design\Mission\") declares: the
// level's grid size and graphics folder, display, water and post-effect values, fire and path
// constants, script hooks, briefing texts, fire stations, camera, sound, the three difficulty tables
// and the per-command script callbacks.
//
// Two kinds of keys: member keys keep their value in a member of this record (and survive from one
// mission to the next unless the new file sets them); configuration keys live only as properties of
// the configuration object, where their users read them by group and key. Every key is kept
// (wpFLAG_KEPT) in the configuration.
//
// One process-wide instance, created by the simulation manager's Init and destroyed by its Release.
// Main thread only.
#include "KXLIB/Core/kxStringBasic.h"
#include "KXLIB/Graph3D/LowLevel/mgColor.h"

#include <cstdint>

class weConfig;
class wpPropertySet;

// One difficulty table: nine values, each a key of the table's group.
struct sbMissionSettingsDifficulty
{
    float fireAttackPower = 1.0f;    // "FireAttackPower"
    float fireAttackCost = 1.0f;     // "FireAttackCost"
    float tempo = 1.0f;              // "Tempo"
    float growthRate = 1.0f;         // "GrowthRate"
    float hitDamage = 1.0f;          // "HitDamage"
    float fireDamage = 1.0f;         // "FireDamage"
    float electricityStamina = 1.0f; // "ElectricityStamina"
    float heatStamina = 1.0f;        // "HeatStamina"
    float smokeStamina = 1.0f;       // "SmokeStamina"
};

class sbMissionSettings
{
public:
    // Path finding's listener of "PATH.2MetersGrid": called with the new value on every change.
    using GridListener = void (*)(bool twoMetersGrid, void* user);

    static constexpr int32_t DIFFICULTY_COUNT = 3; // 0 "DIFFICULTY_EASY", 1 "DIFFICULTY_NORMAL", 2 "DIFFICULTY_HARD"
    static constexpr int32_t NETWORK_STATIONS = 4;

    sbMissionSettings(); // the creation values; the callback set with its four entries; no configuration
    // A copy of every member, of the callback set and (when the source has one) of the configuration.
    sbMissionSettings(const sbMissionSettings& other);
    sbMissionSettings& operator=(const sbMissionSettings&) = delete;
    ~sbMissionSettings(); // the configuration and the callback set

    static sbMissionSettings* s_Create(); // an existing instance is kept and returned
    static void s_Destroy();
    static sbMissionSettings* s_GetInstance() { return s_instance; } // null outside s_Create .. s_Destroy

    // Replaces the configuration by the named file; an empty path leaves no configuration. A missing
    // file reports "File '%s' not found", an unreadable one "Unable to open file : '%s'" (channel -1),
    // and every configuration key then reads 0 or the empty text. Members whose key the file lacks keep
    // their value. Calls the two-metre grid listener once with the loaded value. Always true.
    [[nodiscard]] bool Load(const char* path);
    weConfig* GetPropertySet() const { return m_config; } // the configuration, or null

    // Adds the two callback entries of a command the AI registers ("cmdsavecivilian" has its own).
    void RegisterCommandCallbacks(const char* name);
    // The script function of the command's COMMAND_CALLBACKS entry, else of "Generic" (which also gets
    // the lower-cased command name first), with the actor and the target (only the actor for
    // "CmdSaveCivilian"). A function that is not found reports "Script function '%s' not found for
    // command CB %s" (channel -1) and nothing runs.
    void CallCommandCallback(const char* name, int32_t actor, int32_t target);
    // The same with PRE_COMMAND_CALLBACKS; the function's kxBool result. True (the command may run)
    // without a callback or when its function is not found.
    bool CallPreCommandCallback(const char* name, int32_t actor, int32_t target);

    // Interface and AI script callbacks: run only while the run gate lets scripts through; an absent
    // key or empty text does nothing; a function that is not found is reported (channel -1).
    void OnCameraZoom();
    void OnCameraMove();
    void OnCameraRotate();
    void OnWidgetActionDown(const char* widget); // widget name, null: the empty text
    void OnWidgetActionUp(const char* widget);
    void OnWidgetEnable(const char* widget);
    void OnWidgetOverRoll(const char* widget);
    void OnWidgetVisible(const char* widget);
    void OnAttackFireWithWrongAgent(int32_t unit, int32_t fire, int32_t fireAgent, int32_t fireType);

    void SetGridListener(GridListener listener, void* user)
    {
        m_gridListener = listener;
        m_gridListenerUser = user;
    }
    // The difficulty index (0 to 2) and its table.
    void SetDifficulty(int32_t index);
    int32_t GetDifficulty() const { return m_difficulty; }
    const sbMissionSettingsDifficulty& GetCurrentDifficulty() const { return *m_currentDifficulty; }
    sbMissionSettingsDifficulty& GetDifficultyTable(int32_t index) { return m_difficultyTables[index]; }
    wpPropertySet* GetCallbackSet() const { return m_callbacks; }

    // Members (read by the display, path finding, fire, sound, the interface and the controller).
    kxString background;
    mgColor backgroundColor;
    bool useFog = false;
    float fogStart = 0.0f;
    float fogEnd = 0.0f;
    mgColor fogColor;
    float waterScrollX0 = 1.1f;
    float waterScrollY0 = 0.2f;
    float waterScrollX1 = 1.0f;
    float waterScrollY1 = 0.0f;
    mgColor waterColor{255, 255, 255, 255};
    float waterDensity = 0.8f;
    kxString camera;
    kxString skybox;
    kxString sunSequence;
    uint32_t gridSizeX = 100;
    uint32_t gridSizeY = 100;
    float naturalEvaporationRate = 0.1f;
    float fireEvaporationFactor = 0.1f;
    float glowMultiplier = 0.3f;
    float sceneGlowMultiplier = 1.0f;
    float fireGlowMultiplier = 1.0f;
    float fireDensity = 1.0f;
    float heatOffset = 5.0f;
    int32_t humanFirstCellX = 1;
    int32_t humanFirstCellY = 1;
    int32_t vehicleFirstCellX = 4;
    int32_t vehicleFirstCellY = 4;
    int32_t vehicleWidth = 1;
    kxString missionName;
    bool twoMetersGrid = false;
    uint32_t minimapOrientation = 0;
    kxString networkStations[NETWORK_STATIONS];
    int32_t networkStationOwners[NETWORK_STATIONS] = {0, 0, 0, 0};
    kxString country;
    bool soundOcclusion = false;
    float cinematicListenerDistance = 0.0f;
    float groundTileSize = 25.0f;
    float burnTileX = 10.0f;
    float burnTileY = 10.0f;

private:
    // Declares every key of the record into the configuration, then the callback set's entries.
    // withListener: the observer of "2MetersGrid" is attached and the listener called once.
    void DeclareAll(bool withListener);
    void AddCallbackEntry(const char* group, const char* name, const char* description);
    // Looks up group.name (falling back to "Generic") and runs the callback; returns its kxBool result,
    // true when nothing ran.
    bool RunCommandCallback(const char* group, const char* name, int32_t actor, int32_t target, bool wantResult);
    // The interface and AI callbacks' common path.
    void RunScriptHook(const char* group, const char* key, const char* report, int32_t argCount, void* a1,
                       void* a2, void* a3, void* a4, bool textArgument);
    static bool s_OnTwoMetersGrid(const kxString* group, const kxString* name, const void* proposed, void* user);

    int32_t m_difficulty = 2;
    GridListener m_gridListener = nullptr;
    void* m_gridListenerUser = nullptr;
    weConfig* m_config = nullptr;
    wpPropertySet* m_callbacks = nullptr;
    sbMissionSettingsDifficulty m_difficultyTables[DIFFICULTY_COUNT];
    sbMissionSettingsDifficulty* m_currentDifficulty;

    static inline sbMissionSettings* s_instance = nullptr;
};
