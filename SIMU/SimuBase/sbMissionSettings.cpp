/*
 * Loads a mission's INI file into a configuration of named keys and runs the script functions that
 * those keys name. Load builds a fresh configuration, and DeclareAll binds part of its keys to
 * members, so that reading the file fills the members, and leaves the rest to be read by group and
 * key. A separate callback set outlives each configuration and seeds the command callbacks of the
 * next one, so commands are registered before the Load that should know them. The callback methods
 * read a function name from the configuration, find the function by its parameter types, and call
 * it with the addresses of the arguments. An empty name means that nothing runs.
 */
#include "SIMU/SimuBase/sbMissionSettings.h"

#include "CORE/CoreScript/cscScript.h"
#include "KXLIB/Core/kxError.h"
#include "KXLIB/Core/kxVString.h"
#include "SIMU/SimuBase/sbSimuSettings.h"
#include "WORLD/WorldBase/wbBoolProperty.h"
#include "WORLD/WorldBase/wpProperty.h"
#include "WORLD/WorldEntity/weConfig.h"

#include <cstdio>

namespace
{
constexpr uint8_t KEPT = wpFLAG_KEPT;
// Indexed like m_difficultyTables: DeclareAll pairs entry t with table t, so reordering these
// names would load a group's values into another difficulty's table.
const char* const DIFFICULTY_GROUPS[sbMissionSettings::DIFFICULTY_COUNT] = {"DIFFICULTY_EASY", "DIFFICULTY_NORMAL",
                                                                            "DIFFICULTY_HARD"};

// The text of a configuration key; empty when the set or the key is absent.
kxString ReadText(const wpPropertySet* set, const char* group, const char* key)
{
    // A null set, an absent key and a key with empty text all give the same empty result, so
    // callers need one IsEmpty test to cover a mission without configuration and a callback left
    // unset.
    kxString text;
    if (!set)
        return text;
    if (wpProperty* property = set->GetProperty(group, key))
        property->ToString(&text);
    return text;
}

// Null becomes the empty text, so callers can pass a command name on without testing it first.
kxString Lower(const char* text)
{
    kxString s(text ? text : "");
    s.MakeLower();
    return s;
}
} // namespace

// The pointer starts on table 2 to agree with m_difficulty, whose initial value is also 2; the two
// are meant to change together, through SetDifficulty.
sbMissionSettings::sbMissionSettings() : m_currentDifficulty(&m_difficultyTables[2])
{
    m_callbacks = new wpPropertySet();
    // Entries start with empty text, which the lookup takes as no callback. The last argument only
    // describes the signature that a script function needs; the types used for the search are
    // built in RunCommandCallback.
    AddCallbackEntry("COMMAND_CALLBACKS", "Generic", "void Func(kxString _strCommandName, EntityID _Actor, EntityID _Target)");
    AddCallbackEntry("PRE_COMMAND_CALLBACKS", "Generic",
                     "kxBool Func(kxString _strCommandName, EntityID _Actor, EntityID _Target)");
    // This command has one entity and no target, so it gets entries of its own here, and
    // RegisterCommandCallbacks skips it to keep the two-entity description off them.
    AddCallbackEntry("COMMAND_CALLBACKS", "CmdSaveCivilian", "void Func(EntityID _Civilian)");
    AddCallbackEntry("PRE_COMMAND_CALLBACKS", "CmdSaveCivilian", "kxBool Func(EntityID _Civilian)");
}

// The initialiser list leaves out m_config and m_callbacks, which start null and are rebuilt in
// the body. Both are owned and deleted by the destructor, so copying the pointers would have two
// records delete the same objects.
sbMissionSettings::sbMissionSettings(const sbMissionSettings& other)
    : background(other.background), backgroundColor(other.backgroundColor), useFog(other.useFog),
      fogStart(other.fogStart), fogEnd(other.fogEnd), fogColor(other.fogColor), waterScrollX0(other.waterScrollX0),
      waterScrollY0(other.waterScrollY0), waterScrollX1(other.waterScrollX1), waterScrollY1(other.waterScrollY1),
      waterColor(other.waterColor), waterDensity(other.waterDensity), camera(other.camera), skybox(other.skybox),
      sunSequence(other.sunSequence), gridSizeX(other.gridSizeX), gridSizeY(other.gridSizeY),
      naturalEvaporationRate(other.naturalEvaporationRate), fireEvaporationFactor(other.fireEvaporationFactor),
      glowMultiplier(other.glowMultiplier), sceneGlowMultiplier(other.sceneGlowMultiplier),
      fireGlowMultiplier(other.fireGlowMultiplier), fireDensity(other.fireDensity), heatOffset(other.heatOffset),
      humanFirstCellX(other.humanFirstCellX), humanFirstCellY(other.humanFirstCellY),
      vehicleFirstCellX(other.vehicleFirstCellX), vehicleFirstCellY(other.vehicleFirstCellY),
      vehicleWidth(other.vehicleWidth), missionName(other.missionName), twoMetersGrid(other.twoMetersGrid),
      minimapOrientation(other.minimapOrientation), country(other.country), soundOcclusion(other.soundOcclusion),
      cinematicListenerDistance(other.cinematicListenerDistance), groundTileSize(other.groundTileSize),
      burnTileX(other.burnTileX), burnTileY(other.burnTileY), m_difficulty(other.m_difficulty),
      m_gridListener(other.m_gridListener), m_gridListenerUser(other.m_gridListenerUser)
{
    for (int32_t i = 0; i < NETWORK_STATIONS; ++i)
    {
        networkStations[i] = other.networkStations[i];
        networkStationOwners[i] = other.networkStationOwners[i];
    }
    for (int32_t i = 0; i < DIFFICULTY_COUNT; ++i)
        m_difficultyTables[i] = other.m_difficultyTables[i];
    // The source's pointer is turned into an index and applied to our own tables: if the source
    // points at its table 1, the difference is 1 and we point at our table 1. A plain copy would
    // keep pointing into the source and dangle once it is destroyed.
    m_currentDifficulty = &m_difficultyTables[other.m_currentDifficulty - other.m_difficultyTables];

    // The callback set: the same entries with their texts.
    m_callbacks = new wpPropertySet();
    for (wpPropertySetIterator it = other.m_callbacks->Begin(); !it.IsEnd(); it.Next())
    {
        wpProperty* p = it.GetProperty();
        kxString text;
        p->ToString(&text);
        // The text, name and group are carried over; the description is passed as null. This set
        // must be filled before DeclareAll below, which walks it to declare the command callbacks.
        m_callbacks->DeclareSString(text.GetText(), p->GetName(), p->GetGroup(), nullptr, KEPT);
    }
    if (other.m_config)
    {
        // Our own keys, bound to our own members, take the source's values; the listener is not told.
        m_config = new weConfig();
        m_config->SetName(other.m_config->GetName().GetText());
        m_config->SetPath(other.m_config->GetPath().GetText());
        // Declaring first binds the keys to this record's members, so the values copied next land
        // in them. The observer is attached only after the copy, because m_gridListener is already
        // set by now and would otherwise be within reach of the copied grid value.
        DeclareAll(false);
        m_config->CopyValuesFrom(other.m_config);
        m_config->AddObserver("PATH", "2MetersGrid", &s_OnTwoMetersGrid, this);
    }
}

// Both objects are deleted in the destructor's body, while the members that the configuration's
// keys are bound to still exist.
sbMissionSettings::~sbMissionSettings()
{
    delete m_config;
    delete m_callbacks;
}

sbMissionSettings* sbMissionSettings::s_Create()
{
    if (!s_instance)
        s_instance = new sbMissionSettings();
    return s_instance;
}

// Clearing the pointer makes s_GetInstance return null and lets a later s_Create build a new
// record with the creation values. Calling this without an instance does nothing, since deleting
// null is harmless.
void sbMissionSettings::s_Destroy()
{
    delete s_instance;
    s_instance = nullptr;
}

void sbMissionSettings::AddCallbackEntry(const char* group, const char* name, const char* description)
{
    m_callbacks->DeclareSString("", name, group, description, KEPT);
}

// Moves the index and the table pointer together. Out-of-range values go to the nearest end: -1
// selects table 0 and 7 selects table 2. The tables' values are left as they are, so no reload is
// needed.
void sbMissionSettings::SetDifficulty(int32_t index)
{
    // An index outside the three tables would point past them: keep it within.
    if (index < 0 || index >= DIFFICULTY_COUNT)
        index = index < 0 ? 0 : DIFFICULTY_COUNT - 1;
    m_difficulty = index;
    m_currentDifficulty = &m_difficultyTables[index];
}

bool sbMissionSettings::Load(const char* path)
{
    // The old configuration goes first, and with it every key that lives only there; bound members
    // keep their values. The path must not point into the old configuration's own text, because it
    // is read after this delete.
    delete m_config;
    m_config = nullptr;
    // With no configuration, ReadText returns empty text, so commands are allowed and hooks do
    // nothing. The grid listener is not called on this path.
    if (!path || !*path)
        return true;

    m_config = new weConfig();
    m_config->AttachIniFile(path); // reports a missing or unreadable file and attaches nothing then
    m_config->SetName(path);
    m_config->SetPath(path);
    // The keys are declared between attaching and detaching the file, so the file's values are at
    // hand as each key is made. With a missing file the declarations still run, and the keys exist
    // all the same.
    DeclareAll(true);
    m_config->DetachIniFile();
    return true;
}

bool sbMissionSettings::s_OnTwoMetersGrid(const kxString*, const kxString*, const void* proposed, void* user)
{
    auto* self = static_cast<sbMissionSettings*>(user);
    // The untyped pointer is read as a bool because the observer is attached only to
    // "2MetersGrid", which is declared with DeclareBool; attaching it to a key of another type
    // would misread the value.
    const bool value = *static_cast<const bool*>(proposed);
    // The member is written before the listener is called, so a listener that reads twoMetersGrid
    // back from the record sees the new value.
    self->twoMetersGrid = value;
    if (self->m_gridListener)
        self->m_gridListener(value, self->m_gridListenerUser);
    return true;
}

// A key declared with a member's address is bound to that member; one declared with nullptr lives
// only in the configuration. Needs m_config and m_callbacks to be set, since both are used without
// a test. Bound addresses point into this record, which must therefore outlive the configuration.
void sbMissionSettings::DeclareAll(bool withListener)
{
    weConfig& c = *m_config;
    c.DeclareString("MISSION", "Name", &missionName, KEPT);
    c.DeclareString("MISSION", "AmbienceMusic", nullptr, KEPT, "Mission ambient music");
    c.DeclareString("MISSION", "Minimap", nullptr, KEPT, "Mission minimap file");
    c.DeclareU32("SIMU", "GridSizeX", &gridSizeX, KEPT);
    c.DeclareU32("SIMU", "GridSizeY", &gridSizeY, KEPT);
    c.DeclareString("DISPLAY", "Background", &background, KEPT);
    c.DeclareRGBA("DISPLAY", "BackgroundColor", &backgroundColor, KEPT);
    c.DeclareBool("DISPLAY", "UseFog", &useFog, KEPT);
    c.DeclareF32("DISPLAY", "FogStart", &fogStart, KEPT);
    c.DeclareF32("DISPLAY", "FogEnd", &fogEnd, KEPT);
    c.DeclareRGBA("DISPLAY", "FogColor", &fogColor, KEPT);
    c.DeclareString("DISPLAY", "Camera", &camera, KEPT);
    c.DeclareString("DISPLAY", "Skybox", &skybox, KEPT);
    c.DeclareString("DISPLAY", "SunSequence", &sunSequence, KEPT);
    c.DeclareF32("DISPLAY", "GroundTileSize", &groundTileSize, KEPT);
    c.DeclareF32("DISPLAY", "BurnTileX", &burnTileX, KEPT);
    c.DeclareF32("DISPLAY", "BurnTileY", &burnTileY, KEPT);
    c.DeclareF32("WATER", "ScrollSpeedX0", &waterScrollX0, KEPT, "vitesse de l'eau");
    c.DeclareF32("WATER", "ScrollSpeedY0", &waterScrollY0, KEPT, "vitesse de l'eau");
    c.DeclareF32("WATER", "ScrollSpeedX1", &waterScrollX1, KEPT, "vitesse de l'eau");
    c.DeclareF32("WATER", "ScrollSpeedY1", &waterScrollY1, KEPT, "vitesse de l'eau");
    c.DeclareRGBA("WATER", "WaterColor", &waterColor, KEPT, "couleur de l'eau");
    c.DeclareF32("WATER", "WaterDensity", &waterDensity, KEPT, "alpha de l'eau");
    c.DeclareF32("DISPLAY", "FxGlowMultiplier", &glowMultiplier, KEPT);
    c.DeclareF32("DISPLAY", "FxFireGlowMultiplier", &fireGlowMultiplier, KEPT);
    c.DeclareF32("DISPLAY", "FxSceneGlowMultiplier", &sceneGlowMultiplier, KEPT);
    c.DeclareF32("DISPLAY", "FxFireDensity", &fireDensity, KEPT);
    c.DeclareF32("DISPLAY", "FxHeatOffset", &heatOffset, KEPT);
    c.DeclareF32("FIRE", "NaturalEvaporationRate", &naturalEvaporationRate, KEPT);
    c.DeclareF32("FIRE", "FireEVaporationFactor", &fireEvaporationFactor, KEPT);
    c.DeclareS32("PATH", "HumanFirstCellX", &humanFirstCellX, KEPT);
    c.DeclareS32("PATH", "HumanFirstCellY", &humanFirstCellY, KEPT);
    c.DeclareS32("PATH", "VehicleFirstCellX", &vehicleFirstCellX, KEPT);
    c.DeclareS32("PATH", "VehicleFirstCellY", &vehicleFirstCellY, KEPT);
    c.DeclareS32("PATH", "VehicleWidth", &vehicleWidth, KEPT);
    c.DeclareBool("PATH", "2MetersGrid", &twoMetersGrid, KEPT);
    // The observer is attached after the key is declared, and the listener is then called
    // directly. It therefore hears the loaded value even when that equals the previous one. The
    // copy constructor passes false and attaches the observer itself.
    if (withListener)
    {
        c.AddObserver("PATH", "2MetersGrid", &s_OnTwoMetersGrid, this);
        if (m_gridListener)
            m_gridListener(twoMetersGrid, m_gridListenerUser);
    }

    c.DeclareString("SCRIPT", "AutoExecScript", nullptr, KEPT, "Scripts executed at level startup");
    // One buffer serves all the numbered keys below. The longest, such as
    // "Reinforcement5SpawnPoint", takes 24 characters and the terminator, well within 48.
    char key[48];
    // Makes MissionScript1 to MissionScript9, each with its own delay key, such as
    // "MissionScript3Delay": 18 keys in all.
    for (int32_t n = 1; n <= 9; ++n)
    {
        std::snprintf(key, sizeof key, "MissionScript%d", n);
        c.DeclareString("SCRIPT", key, nullptr, KEPT, "Scripts executed at each frame");
        std::snprintf(key, sizeof key, "MissionScript%dDelay", n);
        c.DeclareF32("SCRIPT", key, nullptr, KEPT, "Script execution delay");
    }
    // These names must match the keys that the camera and widget methods pass to RunScriptHook. A
    // name missing here would read as empty text, and the hook would stay silent without a report.
    static const char* const INTERFACE_KEYS[] = {"OnCameraRotate",     "OnCameraMove",     "OnCameraZoom",
                                                 "OnWidgetActionDown", "OnWidgetActionUp", "OnWidgetOverRoll",
                                                 "OnWidgetEnable",     "OnWidgetVisible"};
    for (const char* k : INTERFACE_KEYS)
        c.DeclareString("INTERFACE_SCRIPT", k, nullptr, KEPT);
    c.DeclareString("IA_SCRIPT", "OnAttackFireWithWrongAgent", nullptr, KEPT);

    static const char* const BRIEFING_KEYS[] = {"StoryBackground", "StoryTitleKey", "StoryTextKey", "VideoFeedFile",
                                                "VideoSubtitleFile"};
    for (const char* k : BRIEFING_KEYS)
        c.DeclareString("BRIEFING", k, nullptr, KEPT);
    // Each row gives a key pattern and its last number, counted from 1: "Objective%d" with 4 makes
    // Objective1 to Objective4. The four rows make 4 + 4 + 4 + 5 = 17 keys.
    static const struct
    {
        const char* format;
        int32_t count;
    } BRIEFING_SERIES[] = {{"Objective%d", 4}, {"LocationData%d", 4}, {"FireType%d", 4}, {"SpecificHazard%d", 5}};
    for (const auto& series : BRIEFING_SERIES)
        for (int32_t n = 1; n <= series.count; ++n)
        {
            std::snprintf(key, sizeof key, series.format, n);
            c.DeclareString("BRIEFING", key, nullptr, KEPT, "Mission briefing text");
        }

    c.DeclareString("FIRESTATION", "InitialDispatch", nullptr, KEPT, "Initial dispatch fire station");
    c.DeclareS32("FIRESTATION", "InitialDispatchSpawnPoint", nullptr, KEPT);
    // Three keys for each of five reinforcements: for n = 2 they are Reinforcement2,
    // Reinforcement2ETA and Reinforcement2SpawnPoint.
    for (int32_t n = 1; n <= 5; ++n)
    {
        std::snprintf(key, sizeof key, "Reinforcement%d", n);
        c.DeclareString("FIRESTATION", key, nullptr, KEPT, "Reinforcement firestation");
        std::snprintf(key, sizeof key, "Reinforcement%dETA", n);
        c.DeclareS32("FIRESTATION", key, nullptr, KEPT);
        std::snprintf(key, sizeof key, "Reinforcement%dSpawnPoint", n);
        c.DeclareS32("FIRESTATION", key, nullptr, KEPT);
    }

    c.DeclareF32("CAMERA", "ALTITUDEMIN", nullptr, KEPT);
    c.DeclareF32("CAMERA", "ALTITUDEMAX", nullptr, KEPT);
    c.DeclareF32("CAMERA", "JUMPMAXDISTANCE", nullptr, KEPT);
    c.DeclareBool("CAMERA", "FOLLOWGROUND", nullptr, KEPT);
    c.DeclareF32("CAMERA", "GROUND_HEIGHT", nullptr, KEPT);
    c.DeclareEnum("CAMERA", "MINIMAPORIENTATION", &minimapOrientation, KEPT, "Minimap oprientation");
    c.DeclareU32("FIRESOUND", "NBMAX_FIRE_LEVELS", nullptr, KEPT);
    c.DeclareF32("FIRESOUND", "MAX_INTENSITY_OF_FIRE", nullptr, KEPT);
    c.DeclareF32("SOUND", "PRIORITY_COEFF", nullptr, KEPT);
    c.DeclareBool("SOUND", "USE_SOUND_OCCLUSION", &soundOcclusion, KEPT);
    c.DeclareF32("SOUND", "CINEMATIC_LISTENER_DISTANCE", &cinematicListenerDistance, KEPT);

    // All three tables are bound, nine keys each, whichever difficulty is current. That is why
    // SetDifficulty can switch between them later without reading the file again.
    for (int32_t t = 0; t < DIFFICULTY_COUNT; ++t)
    {
        sbMissionSettingsDifficulty& d = m_difficultyTables[t];
        const char* g = DIFFICULTY_GROUPS[t];
        c.DeclareF32(g, "FireAttackPower", &d.fireAttackPower, KEPT);
        c.DeclareF32(g, "FireAttackCost", &d.fireAttackCost, KEPT);
        c.DeclareF32(g, "Tempo", &d.tempo, KEPT);
        c.DeclareF32(g, "GrowthRate", &d.growthRate, KEPT);
        c.DeclareF32(g, "HitDamage", &d.hitDamage, KEPT);
        c.DeclareF32(g, "FireDamage", &d.fireDamage, KEPT);
        c.DeclareF32(g, "ElectricityStamina", &d.electricityStamina, KEPT);
        c.DeclareF32(g, "HeatStamina", &d.heatStamina, KEPT);
        c.DeclareF32(g, "SmokeStamina", &d.smokeStamina, KEPT);
    }
    // Aims the pointer at the table of the index already chosen; loading a mission does not change
    // the difficulty.
    SetDifficulty(m_difficulty);

    // The command callbacks start from the callback set's texts but are not bound to them: a mission's
    // callbacks end with it. Bound, they would carry into the next mission whose file leaves them out,
    // whose scripts no longer hold those functions (each mission compiles its own folder afresh):
    // after the tutorial, every move and attack order of the demo would report "Script function
    // 'TutorialMoveOrder' not found for command CB CmdMoveTo".
    for (wpPropertySetIterator it = m_callbacks->Begin(); !it.IsEnd(); it.Next())
    {
        wpProperty* p = it.GetProperty();
        kxString text;
        p->ToString(&text);
        c.DeclareSString(text.GetText(), p->GetName(), p->GetGroup(), nullptr, KEPT);
    }
}

// Adds the entries to the callback set only. The configuration takes them over when DeclareAll
// next runs, so a command registered after Load falls back to "Generic" until the following Load.
// A null name is ignored.
void sbMissionSettings::RegisterCommandCallbacks(const char* name)
{
    if (!name || Lower(name).EqualsNoCase("cmdsavecivilian"))
        return;
    m_callbacks->DeclareSString("", name, "COMMAND_CALLBACKS", "void Func(EntityID _Actor,EntityID _Target)", KEPT);
    m_callbacks->DeclareSString("", name, "PRE_COMMAND_CALLBACKS", "kxBool Func(EntityID _Actor,EntityID _Target)",
                                KEPT);
}

// Finds the function name, builds the parameter types, looks the function up and calls it. For
// example, if CmdMoveTo has no text of its own and "Generic" names a function, that function is
// searched for with kxString, s32, s32 and gets "cmdmoveto", the actor and the target. Unlike
// RunScriptHook, it does not ask the run gate.
bool sbMissionSettings::RunCommandCallback(const char* group, const char* name, int32_t actor, int32_t target,
                                           bool wantResult)
{
    kxString function = ReadText(m_config, group, name ? name : "");
    bool generic = false;
    if (function.IsEmpty())
    {
        function = ReadText(m_config, group, "Generic");
        generic = true;
        if (function.IsEmpty())
            return true;
    }
    // Lower case is only for the script's argument and the comparison below; the lookup above used
    // the name as the caller gave it.
    kxString lowerName = Lower(name);
    const bool civilian = lowerName.EqualsNoCase("cmdsavecivilian");

    // The types must stay in the same order and number as the arguments passed below: the command
    // name only for "Generic", then the actor, then the target except for CmdSaveCivilian. That
    // command under "Generic" is therefore searched for with kxString, s32.
    kxVString types;
    if (generic)
        types.push_back(kxString("kxString"));
    types.push_back(kxString("s32"));
    if (!civilian)
        types.push_back(kxString("s32"));

    cscScript* script = cscScript::s_Get();
    // An absent script system and an unknown function both give -1, so both end in the report
    // below and leave the command allowed.
    const int32_t index = script ? script->FindFunction(function, types) : -1;
    if (index < 0)
    {
        kxERROR(kxERR_FAILED, "Script function '%s' not found for command CB %s", function.GetText(),
                name ? name : "");
        return true;
    }
    uint32_t result = 1; // kxBool in its first byte; a call that does not run leaves the command allowed
    // COMMAND_CALLBACKS functions return nothing, so they get no result slot; result then keeps
    // its 1 and the method returns true.
    void* resultSlot = wantResult ? &result : nullptr;
    // Arguments go by address, pointing at locals and parameters of this method that stay alive
    // for the whole call. Null stands in for the target when the command has none.
    if (generic)
        script->CallFunction(index, resultSlot, &lowerName, &actor, civilian ? nullptr : &target);
    else
        script->CallFunction(index, resultSlot, &actor, civilian ? nullptr : &target);
    // Only the low byte counts, because a kxBool fills just that byte. A script's false turns the
    // initial 1 into 0 and gives false; the other three bytes are masked off.
    return (result & 0xFF) != 0;
}

void sbMissionSettings::CallCommandCallback(const char* name, int32_t actor, int32_t target)
{
    RunCommandCallback("COMMAND_CALLBACKS", name, actor, target, false);
}

bool sbMissionSettings::CallPreCommandCallback(const char* name, int32_t actor, int32_t target)
{
    return RunCommandCallback("PRE_COMMAND_CALLBACKS", name, actor, target, true);
}

// The common path of the interface and AI hooks. argCount must equal the number of leading
// non-null arguments, at most four. textArgument sets the type of all of them at once, so a hook
// passes either texts or integers, not a mix.
void sbMissionSettings::RunScriptHook(const char* group, const char* key, const char* report, int32_t argCount,
                                      void* a1, void* a2, void* a3, void* a4, bool textArgument)
{
    // The gate applies only when the settings exist; without them the hook goes on. It is asked
    // first, so a blocked hook neither reads its key nor reports a missing function.
    const sbSimuSettings* settings = sbSimuSettings::s_Get();
    if (settings && !settings->CanRun(sbRUN_SCRIPTS))
        return;
    const kxString function = ReadText(m_config, group, key);
    if (function.IsEmpty())
        return;
    kxVString types;
    for (int32_t i = 0; i < argCount; ++i)
        types.push_back(kxString(textArgument ? "kxString" : "s32"));
    cscScript* script = cscScript::s_Get();
    const int32_t index = script ? script->FindFunction(function, types) : -1;
    if (index < 0)
    {
        // report is itself the format string, so each caller's text needs exactly one %s, which
        // the function name fills.
        kxERROR(kxERR_FAILED, report, function.GetText());
        return;
    }
    script->CallFunction(index, nullptr, a1, a2, a3, a4);
}

// The camera hooks pass no arguments, so the script function is looked up with an empty type list.
void sbMissionSettings::OnCameraZoom()
{
    RunScriptHook("INTERFACE_SCRIPT", "OnCameraZoom", "Script function '%s' not found for camera zoom callback", 0,
                  nullptr, nullptr, nullptr, nullptr, false);
}

void sbMissionSettings::OnCameraMove()
{
    RunScriptHook("INTERFACE_SCRIPT", "OnCameraMove", "Script function '%s' not found for camera move callback", 0,
                  nullptr, nullptr, nullptr, nullptr, false);
}

void sbMissionSettings::OnCameraRotate()
{
    RunScriptHook("INTERFACE_SCRIPT", "OnCameraRotate", "Script function '%s' not found for camera rotate callback",
                  0, nullptr, nullptr, nullptr, nullptr, false);
}

// Each use defines one method that differs only in key and report. The widget name is copied into
// a local kxString because the script takes the address of such an object, not of a plain
// character pointer; null becomes the empty text.
#define sbWIDGET_HOOK(method, key, report)                                                                      \
    void sbMissionSettings::method(const char* widget)                                                          \
    {                                                                                                           \
        kxString name(widget ? widget : "");                                                                    \
        RunScriptHook("INTERFACE_SCRIPT", key, report, 1, &name, nullptr, nullptr, nullptr, true);              \
    }

sbWIDGET_HOOK(OnWidgetActionDown, "OnWidgetActionDown", "Script function '%s' not found for widget action down")
sbWIDGET_HOOK(OnWidgetActionUp, "OnWidgetActionUp", "Script function '%s' not found for widget action up")
sbWIDGET_HOOK(OnWidgetEnable, "OnWidgetEnable", "Script function '%s' not found for widget enable")
sbWIDGET_HOOK(OnWidgetOverRoll, "OnWidgetOverRoll", "Script function '%s' not found for widget overroll")
sbWIDGET_HOOK(OnWidgetVisible, "OnWidgetVisible", "Script function '%s' not found for widget visible")
#undef sbWIDGET_HOOK

void sbMissionSettings::OnAttackFireWithWrongAgent(int32_t unit, int32_t fire, int32_t fireAgent, int32_t fireType)
{
    // The script function receives the four values as s32 in this order: unit, fire, fireAgent,
    // fireType. The addresses are those of this method's own parameters, so the caller's variables
    // are out of the script's reach.
    RunScriptHook("IA_SCRIPT", "OnAttackFireWithWrongAgent",
                  "Script function '%s' not found for AttackFireWithWrongAgent", 4, &unit, &fire, &fireAgent,
                  &fireType, false);
}
