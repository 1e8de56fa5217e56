#include "APPLI/AppliScript/ascScriptManager.h"

#include "CORE/CoreGameLoop/cglSFrameInfo.h"
#include "CORE/CoreScript/cscScript.h"
#include "KXLIB/Core/kxError.h"
#include "KXLIB/Core/kxPath.h"
#include "KXLIB/Core/kxStreamIO.h"
#include "KXLIB/Core/kxVString.h"
#include "KXLIB/script/mscFunctionCtrl.h"
#include "KXLIB/script/mscTypeCtrl.h"
#include "SIMU/SimuBase/sbMissionSettings.h"
#include "SIMU/SimuBase/sbSimuSettings.h"
#include "WORLD/WorldEntity/weConfig.h"
#include "WORLD/WorldBase/wbF32Property.h"
#include "WORLD/WorldBase/wbTag.h"
#include "WORLD/WorldBase/wpProperty.h"
#include "WORLD/WorldBase/wpPropertySet.h"

#include <cstdio>
#include <string>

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
}

void ascScriptManager::RegisterAPI()
{
    // The natives of the scripting API are registered here once its families exist.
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
        if (!kxIsDirectory(entry) || entry.Find("Mission") >= 0)
            continue;
        kxERROR(kxERR_TRACE, "Search Dir '%s'...", entry.GetText());
        CompileFolder(entry, true);
    }
}

void ascScriptManager::LoadMissionScripts()
{
    m_missionScripts.clear();
    if (m_script)
        m_script->Reset();
    CompileCommonScripts();
    const sbMissionSettings* settings = sbMissionSettings::s_GetInstance();
    if (settings && !settings->missionName.IsEmpty())
    {
        kxString folder(FOLDER);
        folder += "Mission\\";
        folder += settings->missionName.GetText();
        CompileFolder(folder, false);
    }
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
    if (function >= 0)
        m_script->CallFunction(function);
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

void ascScriptManager::UpdateSim(const cglSFrameInfo* step)
{
    const sbSimuSettings* settings = sbSimuSettings::s_Get();
    if (!m_script || !step || (settings && !settings->CanRun(sbRUN_SCRIPTS)))
        return;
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

void ascScriptManager::s_RunVM(const cglSFrameInfo*)
{
    if (cscScript* script = cscScript::s_Get())
        script->RunLatents();
}

bool ascScriptManager::ReadDelayedCall(kxStreamIO& stream)
{
    uint8_t stored = DELAYED_VERSION;
    float countdown = 0.0f;
    uint8_t missionFlag = 0;
    if (!wbSerializeTag(stream, wbTAG_BEGIN) || !wbSerializeVersion(stream, DELAYED_VERSION, &stored) ||
        stream.Serialize(&countdown, 4, 1) != 1 || !stream.Move(missionFlag))
        return false;
    uint32_t count = 0;
    for (int32_t kind = 0; kind < 2; ++kind) // the ints, then the floats: four bytes each
    {
        if (!stream.Move(count) || !stream.CanRead(4, count, "delayed script arguments"))
            return false;
        for (uint32_t i = 0; i < count; ++i)
        {
            uint32_t skipped = 0;
            if (!stream.Move(skipped))
                return false;
        }
    }
    if (!stream.Move(count) || !stream.CanRead(5, count, "delayed script texts"))
        return false;
    kxString text;
    for (uint32_t i = 0; i <= count; ++i) // the texts, then the function's name
        if (!stream.MoveText(text, ANY_TEXT_BYTES, "delayed script text"))
            return false;
    kxERROR(kxERR_TRACE, "Delayed script '%s' of the save game is dropped", text.GetText());
    return wbSerializeTag(stream, wbTAG_END);
}

bool ascScriptManager::Serialize(kxStreamIO& stream, uint32_t)
{
    uint8_t stored = VERSION;
    if (!wbSerializeTag(stream, wbTAG_BEGIN) || !wbSerializeVersion(stream, VERSION, &stored))
        return false;
    const bool reading = stream.GetDirection() == kxSTREAM_READ;

    uint32_t delayed = 0; // delayed calls are not kept yet
    if (!stream.Move(delayed))
        return false;
    if (reading)
    {
        // A delayed block takes at least 30 bytes.
        if (!stream.CanRead(30, delayed, "delayed scripts"))
            return false;
        for (uint32_t i = 0; i < delayed; ++i)
            if (!ReadDelayedCall(stream))
                return false;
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
        return wbSerializeTag(stream, wbTAG_END);
    }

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
        // The block keeps no period: the one the mission's settings gave the function, when they name
        // it, else every step.
        float period = 0.0f;
        for (const ascMissionScript& current : m_missionScripts)
            if (current.function == function)
            {
                period = current.period;
                break;
            }
        restored.push_back(ascMissionScript{function, period, period, static_cast<uint8_t>(paused ? 1 : 0)});
    }
    if (count != 0)
        m_missionScripts = restored;
    return wbSerializeTag(stream, wbTAG_END);
}
