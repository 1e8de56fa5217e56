#include "APPLI/AppliScript/ascScriptManager.h"

#include "APPLI/AppliScript/ascScriptScriptAPI.h"
#include "APPLI/AppliWorld/awdWorldManager.h"
#include "CORE/CoreGameLoop/cglSFrameInfo.h"
#include "CORE/CoreScript/cscScript.h"
#include "KXLIB/Core/kxError.h"
#include "KXLIB/Core/kxPath.h"
#include "KXLIB/Core/kxStreamIO.h"
#include "KXLIB/Core/kxVString.h"
#include "KXLIB/Core/proScope.h"
#include "KXLIB/script/mscEngineNatives.h"
#include "KXLIB/script/mscFunctionCtrl.h"
#include "KXLIB/script/mscTypeCtrl.h"
#include "SIMU/SimuBase/sbGridManager.h"
#include "SIMU/SimuBase/sbMissionSettings.h"
#include "SIMU/SimuBase/sbSimUtil.h"
#include "SIMU/SimuBase/sbSimuSettings.h"
#include "WORLD/WorldBase/wbF32Property.h"
#include "WORLD/WorldBase/wbTag.h"
#include "WORLD/WorldBase/wpProperty.h"
#include "WORLD/WorldBase/wpPropertySet.h"
#include "WORLD/WorldEntity/weConfig.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace
{
constexpr int32_t VOID_TYPE = 0; // the script engine's type index of void

// The text of a SCRIPT key of the mission settings; empty when absent.
kxString SettingText(const char* key)
{
    kxString text;
    const sbMissionSettings* settings = sbMissionSettings::s_GetInstance();
    const wpPropertySet* set = settings ? settings->GetPropertySet() : nullptr;
    if (set)
        if (wpProperty* property = set->GetProperty("SCRIPT", key))
            property->ToString(&text);
    return text;
}

// An f32 SCRIPT key; 0 when absent or of another type.
float SettingF32(const char* key)
{
    const sbMissionSettings* settings = sbMissionSettings::s_GetInstance();
    const wpPropertySet* set = settings ? settings->GetPropertySet() : nullptr;
    wpProperty* property = set ? set->GetProperty("SCRIPT", key) : nullptr;
    if (!property || property->GetTypeCode() != wpPROPERTY_F32)
        return 0.0f;
    return static_cast<wbF32Property*>(property)->GetValue();
}

// Texts of the script state are bounded by the bytes left in the stream, nothing else.
constexpr uint32_t ANY_TEXT_BYTES = 0xFFFFFFFFu;

// Whether a path contains "mission" in any case: the file layer finds names without regard to case.
bool ContainsMission(const kxString& path)
{
    std::string lower(path.GetText());
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower.find("mission") != std::string::npos;
}

// A mission name that may only name one folder below "Mission\": no separator, no "..", no drive.
bool IsPlainFolderName(const kxString& name)
{
    const std::string text(name.GetText());
    if (text.empty() || text == "." || text == "..")
        return false;
    for (char c : text)
        if (c == '\\' || c == '/' || c == ':' || static_cast<unsigned char>(c) < 0x20)
            return false;
    return true;
}

// The parameter type names of a delayed call: "s32" per int, "f32" per float, "kxString" per string.
kxVString DelayedTypes(size_t ints, size_t floats, size_t strings)
{
    kxVString types;
    types.reserve(ints + floats + strings);
    for (size_t i = 0; i < ints; ++i)
        types.push_back(kxString("s32"));
    for (size_t i = 0; i < floats; ++i)
        types.push_back(kxString("f32"));
    for (size_t i = 0; i < strings; ++i)
        types.push_back(kxString("kxString"));
    return types;
}

sbGridManager* LevelGrid()
{
    awdWorldManager* world = ascScriptAPIManager::s_GetWorld();
    return world ? world->GetGridManager() : nullptr;
}
} // namespace

ascScriptManager* ascScriptManager::s_Create(amaMainController* controller)
{
    if (!s_instance)
        s_instance = new ascScriptManager(controller);
    return s_instance;
}

void ascScriptManager::s_Destroy()
{
    delete s_instance;
    s_instance = nullptr;
}

ascScriptManager::ascScriptManager(amaMainController* controller)
    : m_controller(controller)
    , m_script(cscScript::s_Create(FOLDER))
{
    m_api.Init(controller);
    m_due.resize(DUE_BATCH_ROOM);
    for (ascDelayedScript& call : m_due)
    {
        call.ints.reserve(DUE_ARGS_ROOM);
        call.floats.reserve(DUE_ARGS_ROOM);
        call.strings.reserve(DUE_ARGS_ROOM);
    }
}

void ascScriptManager::RegisterAPI()
{
    m_api.RegisterAll();
    if (g_mscTypeCtrl)
        g_mscTypeCtrl->AddAlias(kxString("s32"), kxString("EntityID"));
    CompileCommonScripts();
}

void ascScriptManager::CompileFolder(const kxString& folder, bool recursive)
{
    kxVString files;
    if (recursive)
        kxListFilesRecursive(files, folder, kxString("*.scp"));
    else
        kxListFiles(files, folder, kxString("*.scp"));
    for (const kxString& file : files)
        if (!kxIsDirectory(file) && m_script)
            m_script->Compile(file); // a failure is reported by the service; the others still compile
}

void ascScriptManager::CompileCommonScripts()
{
    kxVString entries;
    kxListFiles(entries, kxString(FOLDER), kxString("*"));
    for (const kxString& entry : entries)
    {
        if (!kxIsDirectory(entry) || ContainsMission(entry))
            continue;
        kxERROR(kxERR_TRACE, "Search Dir '%s'...", entry.GetText());
        CompileFolder(entry, true);
    }
}

void ascScriptManager::LoadMissionScripts()
{
    while (!m_missionScripts.empty())
        m_missionScripts.erase(m_missionScripts.begin());
    while (!m_delayed.empty())
        m_delayed.erase(m_delayed.begin());
    if (ascScriptScriptAPI* variables = ascScriptScriptAPI::s_Get())
        variables->Reset();
    if (m_script)
        m_script->Reset();
    CompileCommonScripts();
    const sbMissionSettings* settings = sbMissionSettings::s_GetInstance();
    if (settings && !settings->missionName.IsEmpty())
    {
        // The name may come from a network game's host: it names one folder, nothing else.
        if (!IsPlainFolderName(settings->missionName))
            kxERROR(kxERR_FAILED, "Mission name '%s' is not a folder name: its scripts are not compiled",
                    settings->missionName.GetText());
        else
        {
            kxString folder(FOLDER);
            folder += "Mission\\";
            folder += settings->missionName.GetText();
            CompileFolder(folder, false);
        }
    }
    // The engine's "Random" follows the shared seed, read without a draw, so that peers agree.
    mscEngineNatives::SeedRandom(sbSimUtil::s_GetSeed());
    for (uint32_t n = 1; n <= MISSION_SCRIPT_KEYS; ++n)
    {
        char key[32];
        std::snprintf(key, sizeof key, "MissionScript%u", n);
        const kxString name = SettingText(key);
        if (name.IsEmpty())
            continue;
        std::snprintf(key, sizeof key, "MissionScript%uDelay", n);
        AddMissionScript(name, SettingF32(key), 0);
    }
}

void ascScriptManager::RunAutoExecScript()
{
    const kxString value = SettingText("AutoExecScript");
    if (value.IsEmpty() || !m_script)
        return;
    kxString name;
    kxGetFileTitle(name, value);
    const int32_t function = m_script->GetFunction(name);
    if (function < 0)
        return;
    // The grid's changed flag is held set while the script changes cells, then put back.
    sbGridManager* grid = LevelGrid();
    const bool wasChanged = grid && grid->AreSectorsDirty();
    if (grid)
        grid->SetSectorsDirty(true);
    m_script->CallFunction(function);
    if (grid && !wasChanged)
        grid->SetSectorsDirty(false);
}

bool ascScriptManager::AddMissionScript(const kxString& name, float period, uint8_t paused)
{
    if (!m_script)
        return false;
    const int32_t function = m_script->GetFunction(name);
    if (function < 0)
        return false;
    const mscFunctionEntry& entry = m_script->GetFunctionEntry(function);
    if (entry.returnType != VOID_TYPE)
    {
        kxERROR(kxERR_FAILED, "Mission script cannot have a return type");
        return false;
    }
    if (!entry.paramTypes.empty())
    {
        kxERROR(kxERR_FAILED, "Mission script cannot have parameters");
        return false;
    }
    m_missionScripts.push_back(ascMissionScript{function, period, period, paused});
    return true;
}

bool ascScriptManager::StopMissionScript(int32_t function)
{
    for (auto it = m_missionScripts.begin(); it != m_missionScripts.end(); ++it)
        if (it->function == function)
        {
            m_missionScripts.erase(it);
            return true;
        }
    return false;
}

int32_t ascScriptManager::FindNamed(const kxString& name) const
{
    const int32_t function = m_script ? m_script->GetFunction(name) : -1;
    if (function < 0)
        kxERROR(kxERR_FAILED, "Function %s not found", name.GetText());
    return function;
}

ascMissionScript* ascScriptManager::FindMissionScript(int32_t function)
{
    for (ascMissionScript& script : m_missionScripts)
        if (script.function == function)
            return &script;
    return nullptr;
}

bool ascScriptManager::IsScriptRunning(const kxString& name)
{
    const int32_t function = FindNamed(name);
    return function >= 0 && FindMissionScript(function);
}

bool ascScriptManager::IsScriptPaused(const kxString& name)
{
    const int32_t function = FindNamed(name);
    const ascMissionScript* script = function >= 0 ? FindMissionScript(function) : nullptr;
    return script && script->paused;
}

void ascScriptManager::PauseScript(const kxString& name, bool paused)
{
    const int32_t function = FindNamed(name);
    if (ascMissionScript* script = function >= 0 ? FindMissionScript(function) : nullptr)
        script->paused = paused ? 1 : 0;
}

bool ascScriptManager::RunDelayed(const kxString& name, float delay, const kxVector<int32_t>* ints,
                                  const kxVector<float>* floats, const kxVString* strings, uint8_t missionFlag)
{
    if (!m_script)
        return false;
    const kxVString types =
        DelayedTypes(ints ? ints->size() : 0, floats ? floats->size() : 0, strings ? strings->size() : 0);
    const int32_t function = m_script->GetFunction(name, types);
    if (function < 0)
    {
        kxERROR(kxERR_FAILED, "Function %s not found", name.GetText());
        return false;
    }
    if (m_script->GetFunctionEntry(function).returnType != VOID_TYPE)
    {
        kxERROR(kxERR_FAILED, "Delayed function (%s) must not have any return type", name.GetText());
        return false;
    }
    ascDelayedScript call;
    call.function = function;
    call.countdown = delay;
    call.missionFlag = missionFlag;
    if (ints)
        call.ints = *ints;
    if (floats)
        call.floats = *floats;
    if (strings)
        call.strings = *strings;
    m_delayed.push_back(std::move(call));
    return true;
}

bool ascScriptManager::StopDelayedScript(int32_t function)
{
    for (auto it = m_delayed.begin(); it != m_delayed.end(); ++it)
        if (it->function == function)
        {
            m_delayed.erase(it);
            return true;
        }
    return false;
}

void ascScriptManager::RunDue(ascDelayedScript& call)
{
    void* args[MAX_DELAYED_ARGS] = {};
    uint32_t count = 0;
    const size_t total = call.ints.size() + call.floats.size() + call.strings.size();
    for (size_t i = 0; i < call.ints.size() && count < MAX_DELAYED_ARGS; ++i)
        args[count++] = &call.ints[i];
    for (size_t i = 0; i < call.floats.size() && count < MAX_DELAYED_ARGS; ++i)
        args[count++] = &call.floats[i];
    for (size_t i = 0; i < call.strings.size() && count < MAX_DELAYED_ARGS; ++i)
        args[count++] = &call.strings[i];
    if (total > MAX_DELAYED_ARGS)
        kxERROR(kxERR_TRACE, "Error : invalid number of params : %d", static_cast<int32_t>(MAX_DELAYED_ARGS));
    m_script->CallFunction(call.function, nullptr, args[0], args[1], args[2], args[3], args[4], args[5]);
}

void ascScriptManager::UpdateSim(const cglSFrameInfo* step)
{
    proScope scope("ascScriptManager::UpdateSim");
    const sbSimuSettings* settings = sbSimuSettings::s_Get();
    if (!m_script || !step || (settings && !settings->CanRun(sbRUN_SCRIPTS)))
        return;

    // The due calls leave the queue first (a call may queue others, due at a later step at the
    // earliest), into the batch whose records keep their room from step to step.
    uint32_t due = 0;
    size_t kept = 0;
    for (size_t i = 0; i < m_delayed.size(); ++i)
    {
        ascDelayedScript& call = m_delayed[i];
        call.countdown -= step->dt;
        if (call.countdown > 0.0f)
        {
            if (kept != i)
                m_delayed[kept] = std::move(call);
            ++kept;
            continue;
        }
        if (due == m_due.size())
            m_due.resize(m_due.size() + DUE_BATCH_GROWTH);
        ascDelayedScript& slot = m_due[due++];
        slot.function = call.function;
        slot.countdown = call.countdown;
        slot.missionFlag = call.missionFlag;
        slot.ints.assign(call.ints.begin(), call.ints.end());
        slot.floats.assign(call.floats.begin(), call.floats.end());
        slot.strings.assign(call.strings.begin(), call.strings.end());
    }
    m_delayed.erase(m_delayed.begin() + static_cast<std::ptrdiff_t>(kept), m_delayed.end());
    for (uint32_t i = 0; i < due; ++i)
        RunDue(m_due[i]);

    // A script may stop scripts while it runs: walk by index over the list as it is then.
    for (size_t i = 0; i < m_missionScripts.size(); ++i)
    {
        ascMissionScript& script = m_missionScripts[i];
        if (script.paused)
            continue;
        if (script.period > 0.0f)
        {
            script.countdown -= step->dt;
            if (script.countdown > 0.0f)
                continue;
            script.countdown += script.period;
        }
        m_script->CallFunction(script.function);
    }
}

void ascScriptManager::s_RunVM(const cglSFrameInfo* frame)
{
    cscScript* script = cscScript::s_Get();
    if (!script)
        return;
    const sbSimuSettings* settings = sbSimuSettings::s_Get();
    if (!settings || !settings->networkGame)
    {
        script->RunLatents();
        return;
    }
    // Every peer resumes the latent scripts in the same locked steps and at the same game time.
    if (!frame || frame->step == 0.0f)
        return;
    script->RunLatentsAt(static_cast<int32_t>(frame->simulatedTime * 1000.0f));
}

bool ascScriptManager::SerializeDelayedCall(kxStreamIO& stream, ascDelayedScript& call, kxString& name)
{
    uint8_t stored = DELAYED_VERSION;
    if (!wbSerializeTag(stream, wbTAG_BEGIN) || !wbSerializeVersion(stream, DELAYED_VERSION, &stored) ||
        !stream.Move(call.countdown) || !stream.Move(call.missionFlag))
        return false;
    uint32_t count = static_cast<uint32_t>(call.ints.size());
    if (!stream.Move(count) || !stream.CanRead(4, count, "delayed script ints"))
        return false;
    call.ints.resize(count);
    for (int32_t& value : call.ints)
        if (!stream.Move(value))
            return false;
    count = static_cast<uint32_t>(call.floats.size());
    if (!stream.Move(count) || !stream.CanRead(4, count, "delayed script floats"))
        return false;
    call.floats.resize(count);
    for (float& value : call.floats)
        if (!stream.Move(value))
            return false;
    count = static_cast<uint32_t>(call.strings.size());
    // A text takes at least its 4-byte length and its terminator.
    if (!stream.Move(count) || !stream.CanRead(5, count, "delayed script texts"))
        return false;
    call.strings.resize(count);
    for (kxString& text : call.strings)
        if (!stream.MoveText(text, ANY_TEXT_BYTES, "delayed script text"))
            return false;
    return stream.MoveText(name, ANY_TEXT_BYTES, "delayed script function") && wbSerializeTag(stream, wbTAG_END);
}

void ascScriptManager::ResumeMissionScripts(float missionSeconds, float step)
{
    if (!(step > 0.0f) || !(missionSeconds > 0.0f) || !std::isfinite(missionSeconds))
        return;
    // The steps that made the mission time: the scheduler adds the step to its total once a step, so
    // the same additions give the count back exactly (a time that is no sum of whole steps ends the
    // count at the first step past it). A time too large to be counted is left as it is.
    uint32_t steps = 0;
    for (float total = 0.0f; total < missionSeconds; ++steps)
    {
        const float next = total + step;
        if (next == total || steps == MAX_RESUMED_STEPS)
            return;
        total = next;
    }
    // Each countdown as those steps left it, by the same subtractions as UpdateSim's, so that the
    // loaded mission calls its scripts on the very steps the saved one would have. The countdown
    // depends on the period alone: it is counted once per distinct period (bit for bit).
    std::vector<std::pair<uint32_t, float>> counted; // period's bits, countdown
    for (ascMissionScript& script : m_missionScripts)
    {
        if (!(script.period > 0.0f))
            continue;
        uint32_t bits = 0;
        std::memcpy(&bits, &script.period, sizeof bits);
        auto known = std::find_if(counted.begin(), counted.end(), [&](const auto& c) { return c.first == bits; });
        if (known != counted.end())
        {
            script.countdown = known->second;
            continue;
        }
        float countdown = script.period;
        for (uint32_t i = 0; i < steps; ++i)
        {
            countdown -= step;
            if (countdown <= 0.0f)
                countdown += script.period;
        }
        script.countdown = countdown;
        counted.emplace_back(bits, countdown);
    }
}

bool ascScriptManager::Serialize(kxStreamIO& stream, uint32_t version)
{
    uint8_t stored = VERSION;
    if (!wbSerializeTag(stream, wbTAG_BEGIN) || !wbSerializeVersion(stream, VERSION, &stored))
        return false;
    const bool reading = stream.GetDirection() == kxSTREAM_READ;

    uint32_t delayed = static_cast<uint32_t>(m_delayed.size());
    if (!stream.Move(delayed))
        return false;
    if (!reading)
    {
        for (ascDelayedScript& call : m_delayed)
        {
            kxString name(m_script ? m_script->GetFunctionEntry(call.function).name.GetText() : "");
            if (!SerializeDelayedCall(stream, call, name))
                return false;
        }
    }
    else
    {
        // A delayed block takes at least 30 bytes.
        if (!stream.CanRead(30, delayed, "delayed scripts"))
            return false;
        if (delayed != 0)
            while (!m_delayed.empty())
                m_delayed.erase(m_delayed.begin());
        for (uint32_t i = 0; i < delayed; ++i)
        {
            ascDelayedScript call;
            kxString name;
            if (!SerializeDelayedCall(stream, call, name))
                return false;
            // Queued again by name, so that a function that no longer exists is reported and dropped.
            RunDelayed(name, call.countdown, &call.ints, &call.floats, &call.strings, call.missionFlag);
        }
    }

    uint32_t count = static_cast<uint32_t>(m_missionScripts.size());
    if (!stream.Move(count))
        return false;
    if (!reading)
    {
        for (const ascMissionScript& script : m_missionScripts)
        {
            kxString name(m_script ? m_script->GetFunctionEntry(script.function).name.GetText() : "");
            uint8_t paused = script.paused;
            if (!name.Write(stream) || !stream.Move(paused))
                return false;
        }
    }
    else
    {
        // A name takes at least 5 bytes with its paused byte.
        if (!stream.CanRead(6, count, "mission scripts"))
            return false;
        kxVector<ascMissionScript> restored;
        for (uint32_t i = 0; i < count; ++i)
        {
            kxString name;
            uint8_t paused = 0;
            if (!stream.MoveText(name, ANY_TEXT_BYTES, "mission script name") || !stream.Move(paused))
                return false;
            const int32_t function = m_script ? m_script->FindFunction(name, kxVString()) : -1;
            if (function < 0 || m_script->GetFunctionEntry(function).returnType != VOID_TYPE)
            {
                kxERROR(kxERR_FAILED, "Function %s not found", name.GetText());
                continue;
            }
            // The settings may start one function more than once, each time with its own period: the
            // k-th entry of a function is the k-th mission script the settings started with it. Only
            // the mission's settings start mission scripts, so a block that lists a function more
            // often than they do (at least once) comes from elsewhere: the extra entries are refused,
            // lest a crafted save multiply the calls of every step.
            const auto sameFunction = [&](const ascMissionScript& script) { return script.function == function; };
            const auto occurrence = static_cast<size_t>(std::count_if(restored.begin(), restored.end(), sameFunction));
            std::vector<float> started;
            for (const ascMissionScript& script : m_missionScripts)
                if (script.function == function)
                    started.push_back(script.period);
            if (occurrence >= std::max<size_t>(started.size(), 1))
            {
                kxERROR(kxERR_FAILED, "Mission script %s is listed more often than the mission starts it: an entry is refused",
                        name.GetText());
                continue;
            }
            // The block keeps no period: the one the mission's settings gave that entry, when they
            // start the function, else every step.
            const float period = occurrence < started.size() ? started[occurrence] : 0.0f;
            restored.push_back(ascMissionScript{function, period, period, static_cast<uint8_t>(paused ? 1 : 0)});
        }
        if (count != 0)
            m_missionScripts = restored;
    }

    // The variables' family lives as long as this manager's families.
    ascScriptScriptAPI* variables = ascScriptScriptAPI::s_Get();
    if (!variables || !variables->SerializeVariables(stream, version))
        return false;
    return wbSerializeTag(stream, wbTAG_END);
}
