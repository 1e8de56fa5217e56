/*
 * Lets scripts query, pause and queue other scripts, and read and write named variables that
 * outlive a single call and travel in save games. Natives declared in RegisterNatives unpack their
 * arguments from the script stack; the script control ones forward to ascScriptManager, the
 * variable ones to the family object. The variables live in one property set under a single group,
 * so a name is shared by all three kinds and keeps the type of its first write. Reset empties that
 * set, and SerializeVariables writes it or replaces it from a stream.
 */
#include "APPLI/AppliScript/ascScriptScriptAPI.h"

#include "APPLI/AppliScript/ascScriptManager.h"
#include "KXLIB/Core/kxError.h"
#include "KXLIB/Core/kxStreamIO.h"
#include "KXLIB/Core/kxVString.h"
#include "KXLIB/script/mscWrapValue.h"
#include "WORLD/WorldBase/wbF32Property.h"
#include "WORLD/WorldBase/wbS32Property.h"
#include "WORLD/WorldBase/wbSStringProperty.h"
#include "WORLD/WorldBase/wbTag.h"
#include "WORLD/WorldBase/wpPropertySet.h"

namespace
{
// Fetched anew on each native call and null while no manager exists, so every caller tests it
// before use.
ascScriptManager* Manager()
{
    return ascScriptManager::s_Get();
}

// Natives here share one stack layout: slot -1 takes the result, the first argument is at -2, and
// each further argument lies one slot lower.
void IsRunning(void** top)
{
    ascScriptManager* manager = Manager();
    mscSetBool(top, -1, manager && manager->IsScriptRunning(mscArg<kxString>(top, -2)));
}

// False covers both a script that is not paused and a name without a mission script, so it does
// not prove that the script runs.
void IsPaused(void** top)
{
    ascScriptManager* manager = Manager();
    mscSetBool(top, -1, manager && manager->IsScriptPaused(mscArg<kxString>(top, -2)));
}

void Pause(void** top)
{
    // Only the value 1 pauses; any other number, such as 0 or 2, resumes the script.
    if (ascScriptManager* manager = Manager())
        manager->PauseScript(mscArg<kxString>(top, -2), mscArg<int32_t>(top, -3) == 1);
}

// With all three vectors null the manager looks for a function without parameters. The manager's
// answer is dropped here and in the other delayed natives, so a refused call shows only in its
// report.
void RunDelayed(void** top)
{
    if (ascScriptManager* manager = Manager())
        manager->RunDelayed(mscArg<kxString>(top, -2), mscArg<float>(top, -3), nullptr, nullptr, nullptr, 0);
}

// The entity travels as a plain s32, which matches a script parameter of type EntityID because the
// manager registers that name as an alias of s32. For a delay of 2.5 and entity 7, the named
// function is called with 7 after 2.5 seconds.
void RunDelayedEntity(void** top)
{
    kxVector<int32_t> ints;
    ints.push_back(mscArg<int32_t>(top, -4));
    if (ascScriptManager* manager = Manager())
        manager->RunDelayed(mscArg<kxString>(top, -2), mscArg<float>(top, -3), &ints, nullptr, nullptr, 0);
}

// The target must take exactly s32, f32, kxString, since the manager finds it by name and by these
// types.
void RunDelayedArgs(void** top)
{
    kxVector<int32_t> ints;
    kxVector<float> floats;
    kxVString strings;
    ints.push_back(mscArg<int32_t>(top, -4));
    floats.push_back(mscArg<float>(top, -5));
    strings.push_back(mscArg<kxString>(top, -6));
    if (ascScriptManager* manager = Manager())
        manager->RunDelayed(mscArg<kxString>(top, -2), mscArg<float>(top, -3), &ints, &floats, &strings, 0);
}

// The target must take three s32, two f32 and one kxString, in that order. That makes six
// arguments, the most a delayed call passes (MAX_DELAYED_ARGS), so another one here would be
// dropped when the call is made.
void RunDelayedMultiArgs(void** top)
{
    kxVector<int32_t> ints;
    kxVector<float> floats;
    kxVString strings;
    // For i = 0, 1, 2 this reads slots -4, -5 and -6, which is why the floats follow at -7 and -8
    // and the string at -9.
    for (int32_t i = 0; i < 3; ++i)
        ints.push_back(mscArg<int32_t>(top, -4 - i));
    floats.push_back(mscArg<float>(top, -7));
    floats.push_back(mscArg<float>(top, -8));
    strings.push_back(mscArg<kxString>(top, -9));
    if (ascScriptManager* manager = Manager())
        manager->RunDelayed(mscArg<kxString>(top, -2), mscArg<float>(top, -3), &ints, &floats, &strings, 0);
}

// The variable natives without a family object (after the game has gone) only report.
ascScriptScriptAPI* Family(const char* native)
{
    ascScriptScriptAPI* family = ascScriptScriptAPI::s_Get();
    if (!family)
        ascReportNative("%s: no script variables", native);
    return family;
}

void SetVarF32(void** top)
{
    if (ascScriptScriptAPI* family = Family("SCR_SetVarF32"))
        family->SetF32(mscArg<kxString>(top, -2), mscArg<float>(top, -3));
}

void SetVarS32(void** top)
{
    if (ascScriptScriptAPI* family = Family("SCR_SetVarS32"))
        family->SetS32(mscArg<kxString>(top, -2), mscArg<int32_t>(top, -3));
}

void SetVarString(void** top)
{
    if (ascScriptScriptAPI* family = Family("SCR_SetVarString"))
        family->SetString(mscArg<kxString>(top, -2), mscArg<kxString>(top, -3));
}

void GetVarF32(void** top)
{
    ascScriptScriptAPI* family = Family("SCR_GetVarF32");
    mscArg<float>(top, -1) = family ? family->GetF32(mscArg<kxString>(top, -2)) : 0.0f;
}

void GetVarS32(void** top)
{
    ascScriptScriptAPI* family = Family("SCR_GetVarS32");
    mscArg<int32_t>(top, -1) = family ? family->GetS32(mscArg<kxString>(top, -2)) : 0;
}

void GetVarString(void** top)
{
    ascScriptScriptAPI* family = Family("SCR_GetVarString");
    mscArg<kxString>(top, -1) = family ? family->GetString(mscArg<kxString>(top, -2)) : kxString();
}

void VarExists(void** top)
{
    // Asked directly instead of through Family, so that a query without a family object answers
    // false with no report.
    ascScriptScriptAPI* family = ascScriptScriptAPI::s_Get();
    mscSetBool(top, -1, family && family->Exists(mscArg<kxString>(top, -2)));
}

// The variable just declared in the set, looked up again: the set may have refused to keep the
// property (it is then destroyed), so the declaration's answer is not trusted. Null after the report.
wpProperty* Created(const wpPropertySet& set, const kxString& name)
{
    wpProperty* property = set.GetProperty(ascScriptScriptAPI::GROUP, name.GetText());
    if (!property)
        ascReportNative("Failed to Create property");
    return property;
}
} // namespace

ascScriptScriptAPI::ascScriptScriptAPI() : m_variables(new wpPropertySet)
{
}

ascScriptScriptAPI::~ascScriptScriptAPI()
{
    delete m_variables;
    // Cleared only while it still points to this object, so destroying another instance leaves the
    // current one reachable.
    if (s_instance == this)
        s_instance = nullptr;
}

// The order of the types in each list fixes the slots the function reads, so a list and its
// function must change together. Natives that change scripts or variables go through
// DeclareSimulationNative, those that only answer through DeclareNative.
void ascScriptScriptAPI::RegisterNatives()
{
    DeclareNative("SCR_IsRunning", "kxBool", {"kxString"}, &IsRunning);
    DeclareNative("SCR_IsPaused", "kxBool", {"kxString"}, &IsPaused);
    DeclareSimulationNative<&Pause>("SCR_Pause", "s32", {"kxString", "s32"});
    DeclareSimulationNative<&RunDelayed>("SCR_RunDelayed", "s32", {"kxString", "f32"});
    DeclareSimulationNative<&RunDelayedEntity>("SCR_RunDelayedEntity", "s32", {"kxString", "f32", "s32"});
    DeclareSimulationNative<&RunDelayedArgs>("SCR_RunDelayedArgs", "s32",
                                             {"kxString", "f32", "s32", "f32", "kxString"});
    DeclareSimulationNative<&RunDelayedMultiArgs>(
        "SCR_RunDelayedMultiArgs", "s32", {"kxString", "f32", "s32", "s32", "s32", "f32", "f32", "kxString"});
    DeclareSimulationNative<&SetVarF32>("SCR_SetVarF32", "s32", {"kxString", "f32"});
    DeclareSimulationNative<&SetVarS32>("SCR_SetVarS32", "s32", {"kxString", "s32"});
    DeclareSimulationNative<&SetVarString>("SCR_SetVarString", "s32", {"kxString", "kxString"});
    DeclareNative("SCR_GetVarF32", "f32", {"kxString"}, &GetVarF32);
    DeclareNative("SCR_GetVarS32", "s32", {"kxString"}, &GetVarS32);
    DeclareNative("SCR_GetVarString", "kxString", {"kxString"}, &GetVarString);
    DeclareNative("SCR_VarExists", "kxBool", {"kxString"}, &VarExists);
}

// Forgets the types along with the values, so a name may afterwards be used for another kind.
void ascScriptScriptAPI::Reset()
{
    m_variables->DeleteProperties();
}

// Creates the variable on its first write. A later write of another kind is reported and changes
// nothing: after SetS32 of 3 to a name, SetF32 of 1.5 to it leaves the 3 in place.
void ascScriptScriptAPI::SetS32(const kxString& name, int32_t value)
{
    wpProperty* property = m_variables->GetProperty(GROUP, name.GetText());
    if (!property)
    {
        m_variables->DeclareS32(GROUP, name.GetText(), nullptr, VARIABLE_FLAGS, "");
        property = Created(*m_variables, name);
    }
    if (!property)
        return;
    // The type code must be tested before the cast, because the lookup goes by name alone and may
    // return a float or string property.
    if (property->GetTypeCode() != wpPROPERTY_S32)
        ascReportNative("Incorrect type");
    else
        static_cast<wbS32Property*>(property)->SetValue(value);
}

void ascScriptScriptAPI::SetF32(const kxString& name, float value)
{
    wpProperty* property = m_variables->GetProperty(GROUP, name.GetText());
    if (!property)
    {
        m_variables->DeclareF32(GROUP, name.GetText(), nullptr, VARIABLE_FLAGS, "");
        property = Created(*m_variables, name);
    }
    if (!property)
        return;
    if (property->GetTypeCode() != wpPROPERTY_F32)
        ascReportNative("Incorrect type");
    else
        static_cast<wbF32Property*>(property)->SetValue(value);
}

void ascScriptScriptAPI::SetString(const kxString& name, const kxString& value)
{
    wpProperty* property = m_variables->GetProperty(GROUP, name.GetText());
    if (!property)
    {
        // Takes the name before the group, the reverse of the two numeric declarations. Swapping
        // them would file the variable where the lookup by GROUP does not find it.
        m_variables->DeclareSString("", name.GetText(), GROUP, "", VARIABLE_FLAGS);
        property = Created(*m_variables, name);
    }
    if (!property)
        return;
    if (property->GetTypeCode() != wpPROPERTY_SSTRING)
        ascReportNative("Incorrect type");
    else
        static_cast<wbSStringProperty*>(property)->SetString(value.GetText());
}

namespace
{
// The variable of that name and kind; null after the report.
wpProperty* Find(const wpPropertySet& set, const kxString& name, uint8_t kind)
{
    wpProperty* property = set.GetProperty(ascScriptScriptAPI::GROUP, name.GetText());
    if (!property)
    {
        ascReportNative("Variable %s not found", name.GetText());
        return nullptr;
    }
    if (property->GetTypeCode() != kind)
    {
        ascReportNative("Incorrect type");
        return nullptr;
    }
    return property;
}
} // namespace

// A missing variable and one of another kind both give 0 after a report, the same as a stored 0;
// Exists tells a missing one apart without a report.
int32_t ascScriptScriptAPI::GetS32(const kxString& name) const
{
    wpProperty* property = Find(*m_variables, name, wpPROPERTY_S32);
    return property ? static_cast<wbS32Property*>(property)->GetValue() : 0;
}

float ascScriptScriptAPI::GetF32(const kxString& name) const
{
    wpProperty* property = Find(*m_variables, name, wpPROPERTY_F32);
    return property ? static_cast<wbF32Property*>(property)->GetValue() : 0.0f;
}

kxString ascScriptScriptAPI::GetString(const kxString& name) const
{
    wpProperty* property = Find(*m_variables, name, wpPROPERTY_SSTRING);
    return property ? kxString(static_cast<wbSStringProperty*>(property)->GetText()) : kxString();
}

// True for a variable of any kind, so a getter of the wrong type can still fail after it.
bool ascScriptScriptAPI::Exists(const kxString& name) const
{
    return m_variables->GetProperty(GROUP, name.GetText()) != nullptr;
}

// The block is a begin tag, its own version, the property set and an end tag. The version
// parameter is the caller's and goes on to the set; VERSION numbers this block alone.
bool ascScriptScriptAPI::SerializeVariables(kxStreamIO& stream, uint32_t version)
{
    uint8_t stored = VERSION;
    if (!wbSerializeTag(stream, wbTAG_BEGIN) || !wbSerializeVersion(stream, VERSION, &stored))
        return false;
    // Emptied only once the tag and version have been read, so a failure before this point keeps
    // the current variables, while a later one has already lost them. Variables made since the
    // save are thereby removed as well.
    if (stream.GetDirection() == kxSTREAM_READ)
        m_variables->DeleteProperties();
    if (!m_variables->Serialize(&stream, static_cast<int32_t>(version), true))
        return false;
    return wbSerializeTag(stream, wbTAG_END);
}
