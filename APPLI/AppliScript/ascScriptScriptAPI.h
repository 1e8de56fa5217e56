#pragma once
// The script control natives: whether a mission script runs or is paused, pausing it, calling a script
// function later with arguments (forwarded to the script manager), and the persistent variables that
// scripts share by name, kept in save games. A variable is a property of group "GlobVar" (s32, f32 or
// text, fixed when first set; wpFLAG_KEPT | wpFLAG_SAVED).
//
//   kxBool   SCR_IsRunning(kxString name)          a mission script of that function exists
//   kxBool   SCR_IsPaused(kxString name)           its paused flag; false when none
//   s32      SCR_Pause(kxString name, s32 pause)   1 pauses, any other value resumes
//   s32      SCR_RunDelayed(kxString name, f32 delay)                       name() later
//   s32      SCR_RunDelayedEntity(kxString, f32, s32 entity)                name(entity) later
//   s32      SCR_RunDelayedArgs(kxString, f32, s32, f32, kxString)          name(s32, f32, kxString)
//   s32      SCR_RunDelayedMultiArgs(kxString, f32, s32, s32, s32, f32, f32, kxString)
//   s32      SCR_SetVarF32 / SCR_SetVarS32 / SCR_SetVarString (kxString name, value)
//   f32/s32/kxString  SCR_GetVarF32 / SCR_GetVarS32 / SCR_GetVarString (kxString name)
//   kxBool   SCR_VarExists(kxString name)
// The s32 natives are statements: their result is never written. Reports: "Incorrect type" (a
// variable of another kind), "Variable %s not found", "Failed to Create property".
#include "APPLI/AppliScript/ascScriptAPIBase.h"
#include "KXLIB/Core/kxStringBasic.h"

class wpPropertySet;

class ascScriptScriptAPI : public ascScriptAPIBase
{
public:
    static constexpr uint8_t VERSION = 1; // the variables' block
    static constexpr const char* GROUP = "GlobVar";
    static constexpr uint8_t VARIABLE_FLAGS = 0x12;

    ascScriptScriptAPI();
    ~ascScriptScriptAPI() override;
    void SetInstance() override { s_instance = this; }
    void RegisterNatives() override;
    void Reset() override; // every variable destroyed

    // The variables' block: BEGIN, version 1, the property set's block (reading empties the set first
    // and creates the variables read), END. False when the stream ended before the block did.
    [[nodiscard]] bool SerializeVariables(kxStreamIO& stream, uint32_t version);

    // The variables by kind (the natives' work). Setters create a missing variable; a variable of
    // another kind is reported "Incorrect type" and left alone. Getters report a missing variable or
    // another kind and give 0 / the empty text.
    void SetS32(const kxString& name, int32_t value);
    void SetF32(const kxString& name, float value);
    void SetString(const kxString& name, const kxString& value);
    int32_t GetS32(const kxString& name) const;
    float GetF32(const kxString& name) const;
    kxString GetString(const kxString& name) const;
    bool Exists(const kxString& name) const;

    wpPropertySet& GetVariables() { return *m_variables; }
    static ascScriptScriptAPI* s_Get() { return s_instance; }

private:
    wpPropertySet* m_variables;

    static inline ascScriptScriptAPI* s_instance = nullptr;
};
