/*
 * Keeps a path-search strap between the two ends of a teleport item in step with its active flag
 * and its presence in the level. Changes of the Active property, linking, loading and entering the
 * level lead to SetActive, which stores the flag and, only in the level, has the path calculator
 * add or invalidate the strap under the owner's UID. FindEnds supplies the two ends and is tried
 * again by SetActive, LeaveLevel and writing while they are missing. Loading and LeaveLevel fill
 * the saved poses from which EnterLevel later restores the strap.
 */
#include "SIMU/SimuActor/sacCoTeleport.h"

#include "CORE/CoreScript/cscScript.h"
#include "KXLIB/Core/kxError.h"
#include "KXLIB/Core/kxStreamIO.h"
#include "KXLIB/Core/kxVString.h"
#include "SIMU/SimuActor/sacCoUnit.h"
#include "SIMU/SimuBase/sbCoEntityPosition.h"
#include "SIMU/SimuPath/spPathCalculator.h"
#include "SIMU/SimuPath/spPathManager.h"
#include "WORLD/WorldBase/wbTag.h"
#include "WORLD/WorldBase/wpPropertySet.h"
#include "WORLD/WorldEntity/weComponentType.h"
#include "WORLD/WorldEntity/weEntity.h"

namespace
{
constexpr const char* G = "TELEPORT";

// Handed to FindFunction with the name, so a script function is looked up by its signature of two
// entity ids as well.
kxVString EntityPairTypes()
{
    kxVString types;
    types.push_back(kxString("s32"));
    types.push_back(kxString("s32"));
    return types;
}

// The dynamic_cast also gives null when the component is missing or of another position class, so
// callers need a single null test.
sbCoEntityPosition* PositionOf(weEntity* entity)
{
    return entity ? dynamic_cast<sbCoEntityPosition*>(entity->GetComponent(weCOMP_SB_ENTITY_POSITION)) : nullptr;
}

// Looked up afresh on each call, so no index is kept that could outlive the script it came from.
int32_t FunctionIndex(const kxString& name)
{
    cscScript* script = cscScript::s_Get();
    if (name.IsEmpty() || !script)
        return -1;
    return script->FindFunction(name, EntityPairTypes());
}
} // namespace

// The observers are registered with this component as their user pointer, which is why Release
// takes the same three out again.
void sacCoTeleport::Setup(weEntity* entity, wpPropertySet* props, spPathManager* paths, uint16_t typeId)
{
    weComponent::Init(entity, props, typeId);
    m_entity = entity;
    m_paths = paths;
    if (props)
    {
        // The observed keys are kept (0x10): only kept properties are watched.
        props->DeclareBool(G, "Active", &m_active, 0x10, "Activate/Desactivate teleport");
        props->AddObserver(G, "Active", &s_OnActive, this);
        props->DeclareF32(G, "Duration", &m_duration, 0, "Duration of teleportation in seconds");
        props->DeclareString(G, "ON_ENTER", &onEnter, 0x10,
                             "Script function executed whenever an entity get inside the teleport\nvoid "
                             "Func(EntityID _Entity,EntityID _TeleportID)");
        props->AddObserver(G, "ON_ENTER", &s_OnFunction, this);
        props->DeclareString(G, "ON_LEAVE", &onLeave, 0x10,
                             "Script function executed whenever an entity get out the teleport\nvoid "
                             "Func(EntityID _Entity,EntityID _TeleportID)");
        props->AddObserver(G, "ON_LEAVE", &s_OnFunction, this);
    }
    // May still be null here; FindEnds then looks it up again.
    m_position = PositionOf(entity);
}

void sacCoTeleport::Release()
{
    // The observers go before the base release; left behind, they would call back into a released
    // component.
    if (wpPropertySet* props = GetPropertySet())
    {
        props->RemoveObserver(G, "Active", &s_OnActive, this);
        props->RemoveObserver(G, "ON_ENTER", &s_OnFunction, this);
        props->RemoveObserver(G, "ON_LEAVE", &s_OnFunction, this);
    }
    m_endA = m_endB = nullptr;
    m_position = nullptr;
    weComponent::Release();
}

void sacCoTeleport::FindEnds()
{
    // Both pointers are cleared first and set only as a pair, so the ends are either both known or
    // both null, even when just one of the two entities is found.
    m_endA = m_endB = nullptr;
    if (!m_position)
        m_position = PositionOf(m_entity ? m_entity : sacCoUnit::s_FindEntity(GetOwnerUID()));
    if (!m_position || m_position->GetLinkedEntities().size() != 2)
        return;
    auto it = m_position->GetLinkedEntities().begin();
    sbCoEntityPosition* a = PositionOf(sacCoUnit::s_FindEntity(*it));
    sbCoEntityPosition* b = PositionOf(sacCoUnit::s_FindEntity(*++it));
    if (a && b)
    {
        m_endA = a;
        m_endB = b;
    }
}

void sacCoTeleport::Link(uint32_t ownerUID)
{
    weComponent::Link(ownerUID);
    FindEnds();
    // The ends are looked up before this because SetActive takes their current positions here.
    // Outside the level only the flag is stored, and the strap waits for EnterLevel.
    if (m_active)
    {
        m_active = false;
        SetActive(true);
    }
}

bool sacCoTeleport::Serialize(kxStreamIO& stream, uint32_t version)
{
    const bool reading = stream.GetDirection() == kxSTREAM_READ;
    uint8_t v = VERSION;
    if (!wbSerializeTag(stream, wbTAG_BEGIN) || !wbSerializeVersion(stream, VERSION, &v) ||
        !weComponent::Serialize(stream, version))
        return false;
    // Active passes through a local, so a record that breaks off leaves the flag as it was.
    bool active = m_active;
    bool ok = stream.MoveBool(active) && stream.Move(m_duration);
    // Version 1 records hold no function names; both names then keep their present values.
    if (ok && v > 1)
        ok = stream.MoveText(onEnter, MAX_TEXT_BYTES, "ON_ENTER") && stream.MoveText(onLeave, MAX_TEXT_BYTES, "ON_LEAVE");
    sbSPosition a, b;
    if (!reading)
    {
        if (!m_endA || !m_endB)
            FindEnds();
        if (m_endA && m_endB)
        {
            m_endA->GetPosition(a);
            m_endB->GetPosition(b);
        }
    }
    if (ok && v >= 1)
        ok = stream.Move(a) && stream.Move(b);
    if (!ok)
    {
        if (reading)
            kxERROR(kxERR_FAILED, "Teleport record of entity (%u) cut short", GetOwnerUID());
        return false;
    }
    // The saved poses are stored before SetActive, which gets pointers to them. The flag is
    // cleared because an inactive record makes no SetActive call, and an earlier true would
    // otherwise stay.
    if (reading)
    {
        m_savedA = a;
        m_savedB = b;
        m_saved = true;
        FindEnds();
        m_active = false;
        if (active)
            SetActive(true, &m_savedA, &m_savedB);
    }
    return wbSerializeTag(stream, wbTAG_END);
}

void sacCoTeleport::SetActive(bool on, const sbSPosition* a, const sbSPosition* b)
{
    // Stored before the early returns, so a call made outside the level is not lost: EnterLevel
    // reads the flag later.
    m_active = on;
    if (!m_inLevel)
        return;
    if (!m_endA || !m_endB)
        FindEnds();
    spPathCalculator* calculator = m_paths ? m_paths->GetCalculator() : nullptr;
    if (!calculator)
        return;
    // Straps are dropped by the owner's UID, so switching off works without knowing the ends.
    if (!on)
    {
        calculator->InvalidateStrapRoutes(GetOwnerUID());
        return;
    }
    sbSPosition from, to;
    if (a && b)
    {
        from = *a;
        to = *b;
    }
    else if (m_endA && m_endB)
    {
        m_endA->GetPosition(from);
        m_endB->GetPosition(to);
    }
    else
        return; // no ends, no strap
    calculator->AddTeleportStrap(GetOwnerUID(), from.position, to.position);
}

void sacCoTeleport::EnterLevel()
{
    // Raised first, because SetActive returns early while it is false.
    m_inLevel = true;
    if (m_active)
    {
        if (m_saved)
            SetActive(true, &m_savedA, &m_savedB);
        else
            SetActive(true); // never saved: the zero places would tie the strap to the grid's corner
    }
}

void sacCoTeleport::LeaveLevel()
{
    // The calculator is called directly rather than through SetActive(false), which would clear
    // the flag that the next EnterLevel needs to put the strap back.
    if (m_active && m_inLevel)
        if (spPathCalculator* calculator = m_paths ? m_paths->GetCalculator() : nullptr)
            calculator->InvalidateStrapRoutes(GetOwnerUID());
    if (!m_endA || !m_endB)
        FindEnds();
    // With an end missing, the poses saved earlier stay in force.
    if (m_endA && m_endB)
    {
        m_endA->GetPosition(m_savedA);
        m_endB->GetPosition(m_savedB);
        m_saved = true;
    }
    m_inLevel = false;
}

bool sacCoTeleport::GetLowerEnd(sbSPosition& out) const
{
    // Works from the ends as last found, since a const method cannot run FindEnds; out is left
    // untouched on false.
    if (!m_endA || !m_endB)
        return false;
    sbSPosition a, b;
    m_endA->GetPosition(a);
    m_endB->GetPosition(b);
    // The strict comparison keeps A on a tie: heights 3 (A) and 1 (B) give B, while 2 and 2 give
    // A.
    out = b.position.z < a.position.z ? b : a;
    return true;
}

bool sacCoTeleport::GetHigherEnd(sbSPosition& out) const
{
    if (!m_endA || !m_endB)
        return false;
    sbSPosition a, b;
    m_endA->GetPosition(a);
    m_endB->GetPosition(b);
    // Strict as well, so a tie gives B: with heights 2 and 2 the lower end is A and the higher is
    // B, still two different ends.
    out = a.position.z > b.position.z ? a : b;
    return true;
}

int32_t sacCoTeleport::GetEnterFunction() const
{
    return FunctionIndex(onEnter);
}

int32_t sacCoTeleport::GetLeaveFunction() const
{
    return FunctionIndex(onLeave);
}

// Passes no positions, so a change made in the level places the strap at the ends' current
// positions, not the saved ones.
bool sacCoTeleport::s_OnActive(const kxString*, const kxString*, const void* value, void* user)
{
    if (value && user)
        static_cast<sacCoTeleport*>(user)->SetActive(*static_cast<const bool*>(value));
    return true;
}

bool sacCoTeleport::s_OnFunction(const kxString*, const kxString* key, const void* value, void* user)
{
    const auto* name = static_cast<const kxString*>(value);
    if (!name || !user)
        return true;
    // Ignoring case lets the key registered as ON_ENTER match On_Enter; a different or null key
    // sets the leave name.
    auto* self = static_cast<sacCoTeleport*>(user);
    (key && key->EqualsNoCase("On_Enter") ? self->onEnter : self->onLeave) = *name;
    // The name stays stored even when its function is not found. The separate script test is
    // needed because FunctionIndex also returns -1 without a script, which would be reported as a
    // missing function.
    if (!name->IsEmpty() && cscScript::s_Get() && FunctionIndex(*name) < 0)
        kxERROR(kxERR_FAILED, "Function %s(EntityID,nEntityID) not found", name->GetText());
    return true;
}
