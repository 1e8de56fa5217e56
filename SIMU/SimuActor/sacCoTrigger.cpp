/*
 * Tracks which entities are in a zone and turns their comings and goings into mission-script
 * calls. Movement reports reach OnEntityMoved, which tests the geometry and collects changes in
 * the entered and left sets; Update later folds the entered into the inside set and makes the
 * calls in one batch. A UID is in at most one of the entered and inside sets, and the index is
 * told when it joins or leaves that pair. Changes of shape or position component mark the zone
 * dirty in the same index.
 */
#include "SIMU/SimuActor/sacCoTrigger.h"

#include "CORE/CoreScript/cscScript.h"
#include "GRAPHIC/GraphicElement/geUtils.h"
#include "KXLIB/Core/kxError.h"
#include "KXLIB/Core/kxStreamIO.h"
#include "KXLIB/Core/kxVString.h"
#include "KXLIB/math/mmSphere.h"
#include "SIMU/SimuActor/sacCoUnit.h"
#include "SIMU/SimuActor/sacTriggerIndex.h"
#include "SIMU/SimuBase/sbCoSimplePosition.h"
#include "SIMU/SimuBase/sbSimuSettings.h"
#include "WORLD/WorldBase/wbTag.h"
#include "WORLD/WorldBase/wpPropertySet.h"
#include "WORLD/WorldEntity/weComponentType.h"
#include "WORLD/WorldEntity/weEntity.h"

#include <cstring>

namespace
{
constexpr const char* G = "TRIGGER";
// The zone's kept properties that change its reach: stored by their observer, which tells the index.
// (The sizes are not kept: only the class file and the record set them.)
constexpr const char* GEOMETRY_KEYS[] = {"Zone", "Test_Type"};

// Used both when a name is set and when it is called, so a name is checked against the signature
// it is later called with.
kxVString EntityPairTypes()
{
    kxVString types;
    types.push_back(kxString("s32"));
    types.push_back(kxString("s32"));
    return types;
}

// A component of another class gives null just as a missing one does, and IsEntityInside then
// answers false.
sbCoSimplePosition* PositionOf(weEntity* entity)
{
    return entity ? dynamic_cast<sbCoSimplePosition*>(entity->GetComponent(weCOMP_SB_ENTITY_POSITION)) : nullptr;
}

// Built from the pose at the moment of the call; nothing is cached, so a trigger that moves is
// tested where it now stands.
void MatrixOf(mmMatrix44& out, const sbCoSimplePosition& position)
{
    sbSPosition pose;
    position.GetPosition(pose);
    sbCoSimplePosition::s_BuildNodeMatrix(out, pose.position, pose.rotation);
}
} // namespace

sacCoTrigger::~sacCoTrigger()
{
    // The index lists this zone by pointer, so the entry has to go before the object does.
    if (m_index)
        m_index->Remove(this);
}

void sacCoTrigger::SetIndex(sacTriggerIndex* index, uint32_t slot, uint64_t serial)
{
    m_index = index;
    m_indexSlot = slot;
    m_indexSerial = serial;
}

void sacCoTrigger::ZoneChanged()
{
    if (m_index)
        m_index->MarkDirty(this);
}

void sacCoTrigger::Setup(weEntity* entity, wpPropertySet* props, uint16_t typeId)
{
    weComponent::Init(entity, props, typeId);
    // The position component is not looked up here but in Link or after reading; until then
    // IsEntityInside answers false.
    m_entity = entity;
    if (!props)
        return;
    props->DeclareString(G, "On_Enter", &onEnter, 0x10,
                         "Script launched when an entity enters the trigger.\nvoid Func(EntityID _Entity,EntityID "
                         "_TriggerID)");
    props->AddObserver(G, "On_Enter", &s_OnFunction, this);
    props->DeclareString(G, "On_Leave", &onLeave, 0x10,
                         "Script launched when an entity leaves the trigger\nvoid Func(EntityID _Entity,EntityID "
                         "_TriggerID)");
    props->AddObserver(G, "On_Leave", &s_OnFunction, this);
    props->DeclareBool(G, "Enabled", &m_enabled, 0x10, "Trigger activity");
    props->AddObserver(G, "Enabled", &s_OnEnabled, this);
    props->DeclareEnum(G, "Zone", &zone, 0x10, "Trigger zone shape");
    props->DeclareEnum(G, "Test_Type", &testType, 0x10, "Trigger test type");
    props->DeclareRGBA(G, "Zone_Color", &zoneColor, 0, "Trigger color");
    props->DeclareF32(G, "Size_X", &sizeX, 0, "Trigger size in X axis");
    props->DeclareF32(G, "Size_Y", &sizeY, 0, "Trigger size in Y axis");
    props->DeclareF32(G, "Size_Z", &sizeZ, 0, "Trigger size in Z axis");
    for (const char* key : GEOMETRY_KEYS)
        props->AddObserver(G, key, &s_OnGeometry, this);
}

void sacCoTrigger::Release()
{
    // Each observer is removed with the same key, function and pointer it was added with, or it
    // would go on calling a released trigger.
    if (wpPropertySet* props = GetPropertySet())
    {
        props->RemoveObserver(G, "On_Enter", &s_OnFunction, this);
        props->RemoveObserver(G, "On_Leave", &s_OnFunction, this);
        props->RemoveObserver(G, "Enabled", &s_OnEnabled, this);
        for (const char* key : GEOMETRY_KEYS)
            props->RemoveObserver(G, key, &s_OnGeometry, this);
    }
    m_position = nullptr;
    weComponent::Release();
}

void sacCoTrigger::Link(uint32_t ownerUID)
{
    weComponent::Link(ownerUID);
    FindPosition();
}

void sacCoTrigger::FindPosition()
{
    weEntity* entity = m_entity ? m_entity : sacCoUnit::s_FindEntity(GetOwnerUID());
    m_position = PositionOf(entity);
    // Runs even when the same component is found again, and Serialize relies on that: the shape
    // and sizes it has read reach the index through this call.
    ZoneChanged();
}

bool sacCoTrigger::Serialize(kxStreamIO& stream, uint32_t version)
{
    uint8_t v = VERSION;
    if (!wbSerializeTag(stream, wbTAG_BEGIN) || !wbSerializeVersion(stream, VERSION, &v) ||
        !weComponent::Serialize(stream, version))
        return false;
    uint32_t color = 0;
    // The colour travels as four raw bytes, copied through an integer that the stream can move in
    // either direction.
    std::memcpy(&color, &zoneColor, sizeof color);
    // Enabled is read straight into the field rather than through SetEnabled, so loading runs no
    // Update and calls no script.
    bool ok = stream.MoveText(onEnter, MAX_TEXT_BYTES, "On_Enter") &&
              stream.MoveText(onLeave, MAX_TEXT_BYTES, "On_Leave") && stream.MoveBool(m_enabled) &&
              stream.Move(zone) && stream.Move(testType) && stream.Move(color) && stream.Move(sizeX);
    // A version 1 record leaves sizeY and sizeZ at their present values, which are 0 in a new
    // trigger.
    if (ok && v > 1)
        ok = stream.Move(sizeY) && stream.Move(sizeZ);
    if (!ok)
    {
        if (stream.GetDirection() == kxSTREAM_READ)
            kxERROR(kxERR_FAILED, "Trigger record of entity (%u) cut short", GetOwnerUID());
        return false;
    }
    if (stream.GetDirection() == kxSTREAM_READ)
    {
        std::memcpy(static_cast<void*>(&zoneColor), &color, sizeof color);
        FindPosition();
    }
    return wbSerializeTag(stream, wbTAG_END);
}

bool sacCoTrigger::IsEntityInside(uint32_t uid) const
{
    weEntity* entity = sacCoUnit::s_FindEntity(uid);
    const sbCoSimplePosition* position = PositionOf(entity);
    if (!position || !m_position)
        return false;
    sbSPosition self, other;
    m_position->GetPosition(self);
    position->GetPosition(other);
    mmMatrix44 selfMatrix, otherMatrix;
    MatrixOf(selfMatrix, *m_position);
    MatrixOf(otherMatrix, *position);
    // For a sphere sizeX is the radius, not the diameter, and the other two sizes play no part.
    if (testType == TEST_BOUNDING_BOX && zone == ZONE_SPHERE)
        return geSphereTouchesBoxInFrame(position->GetNodeBoundingBox(), otherMatrix,
                                         mmSphere(self.position, sizeX));
    if (testType == TEST_BOUNDING_BOX && zone == ZONE_BOX)
    {
        // The box is centred in X and Y but stands on the position in Z: sizes 4, 2 and 3 span -2
        // to 2, -1 to 1 and 0 to 3. These limits are in the trigger's own frame, so the box turns
        // with it.
        const mmAABB box(-sizeX / 2.0f, -sizeY / 2.0f, 0.0f, sizeX / 2.0f, sizeY / 2.0f, sizeZ);
        return geBoxCrossesBox(selfMatrix, box, otherMatrix, position->GetNodeBoundingBox());
    }
    // A distance exactly equal to sizeX still counts as inside.
    if (testType == TEST_POSITION && zone == ZONE_SPHERE)
        return (other.position - self.position).Length() <= sizeX;
    if (testType == TEST_POSITION && zone == ZONE_BOX)
    {
        mmMatrix44 inverse;
        // The point is brought into the trigger's frame so that each axis can be compared on its
        // own. A matrix without an inverse makes the zone contain nothing.
        if (!inverse.SetInverse(selfMatrix))
            return false;
        mmPnt3<float> p;
        mmTransformPoint(p, inverse, other.position);
        // The limits are inclusive: with sizes 4, 2 and 3 the local point (2, 1, 0) is inside and
        // (2, 1, -0.1) is not.
        return p.x >= -sizeX / 2.0f && p.x <= sizeX / 2.0f && p.y >= -sizeY / 2.0f && p.y <= sizeY / 2.0f &&
               p.z >= 0.0f && p.z <= sizeZ;
    }
    // Reached when zone or testType holds a number outside its enum, which the plain uint32_t
    // fields allow.
    return false;
}

// Runs whether or not the trigger is enabled; changes gather in the sets until an Update on an
// enabled trigger takes them.
void sacCoTrigger::OnEntityMoved(uint32_t uid)
{
    // The trigger's own entity must not count as a visitor of its own zone.
    if (uid == GetOwnerUID())
        return;
    if (IsEntityInside(uid))
    {
        // The insert succeeds only on the first report, so the index hears OnHeld once per stay,
        // however often the entity moves within the zone.
        if (!m_inside.count(uid) && m_entered.insert(uid).second && m_index)
            m_index->OnHeld(uid, this);
        return;
    }
    if (m_entered.erase(uid)) // came and went between two updates: neither call
    {
        if (m_index)
            m_index->OnReleased(uid, this);
    }
    else if (m_inside.erase(uid))
    {
        // Only an entity that an Update has already moved to the inside set is due a leave call.
        // If 7 entered, was updated and then walked out, it goes from inside to left and waits for
        // the next Update.
        m_left.insert(uid);
        if (m_index)
            m_index->OnReleased(uid, this);
    }
}

// One successful erase is enough because a UID is never in both sets. A UID already waiting in the
// left set stays there and still gets its leave call.
void sacCoTrigger::OnEntityRemoved(uint32_t uid)
{
    if (uid == GetOwnerUID())
        return;
    // Taken off the grid (boarding a vehicle, dying, saved): the entity leaves the zone silently,
    // without the leave call that walking out of it makes.
    const bool held = m_inside.erase(uid) != 0 || m_entered.erase(uid) != 0;
    if (held && m_index)
        m_index->OnReleased(uid, this);
}

void sacCoTrigger::Update()
{
    if (!m_enabled)
        return;
    // Both sets are emptied into locals before any script runs, since a script may move entities
    // or switch the trigger and so change the members during the loop. The clear is needed because
    // a moved-from set has no guaranteed content.
    const std::set<uint32_t> entered = std::move(m_entered);
    m_entered.clear();
    // The index is not told of this step: the entity stays within the entered-or-inside pair, so
    // it is still held.
    m_inside.insert(entered.begin(), entered.end());
    const std::set<uint32_t> left = std::move(m_left);
    m_left.clear();
    // Tested only after the sets are taken, so a peer that runs no scripts keeps its membership up
    // to date and piles up no pending calls. Without settings the scripts do run.
    const sbSimuSettings* settings = sbSimuSettings::s_Get();
    if (settings && !settings->CanRun(sbRUN_SCRIPTS))
        return; // mission scripts run on another peer
    // A script may destroy this zone: nothing of it is read once the calls begin.
    const kxString leave = onLeave;
    const uint32_t owner = GetOwnerUID();
    // The enter name can go by reference because it is resolved to an index before the first call;
    // the leave name is needed after those calls, hence the copy.
    s_CallEach(onEnter, entered, owner);
    s_CallEach(leave, left, owner);
}

void sacCoTrigger::s_CallEach(const kxString& function, const std::set<uint32_t>& uids, uint32_t ownerUID)
{
    cscScript* script = cscScript::s_Get();
    if (function.IsEmpty() || !script)
        return;
    // Resolved once for the whole batch, so a missing function gives one error rather than one per
    // entity.
    const int32_t index = script->FindFunction(function, EntityPairTypes());
    if (index < 0)
    {
        kxERROR(kxERR_FAILED, "Trigger %d : ScriptFunction void %s(EntityID,EntityID) not found",
                static_cast<int32_t>(ownerUID), function.GetText());
        return;
    }
    int32_t trigger = static_cast<int32_t>(ownerUID);
    for (uint32_t uid : uids)
    {
        // The script signature takes s32, so the UID is converted to a signed local whose address
        // can be passed.
        int32_t entity = static_cast<int32_t>(uid);
        script->CallFunction(index, nullptr, &entity, &trigger);
    }
}

// Switching off makes Update return at once, so pending changes wait until the trigger is enabled
// again. Switching on may run scripts that destroy the trigger, so no member may be touched after
// Update.
void sacCoTrigger::SetEnabled(bool on)
{
    m_enabled = on;
    Update();
}

bool sacCoTrigger::s_OnGeometry(const kxString*, const kxString* key, const void* value, void* user)
{
    if (!value || !user || !key)
        return true;
    auto* self = static_cast<sacCoTrigger*>(user);
    if (key->EqualsNoCase("Zone"))
        self->zone = *static_cast<const uint32_t*>(value);
    else if (key->EqualsNoCase("Test_Type"))
        self->testType = *static_cast<const uint32_t*>(value);
    // Comes after the field is written, so an index that reads the shape at once sees the new
    // value.
    self->ZoneChanged();
    return true;
}

bool sacCoTrigger::s_OnEnabled(const kxString*, const kxString*, const void* value, void* user)
{
    // Scripts may run inside this call and destroy the trigger; only a constant is returned
    // afterwards.
    if (value && user)
        static_cast<sacCoTrigger*>(user)->SetEnabled(*static_cast<const bool*>(value));
    return true;
}

bool sacCoTrigger::s_OnFunction(const kxString*, const kxString* key, const void* value, void* user)
{
    const auto* name = static_cast<const kxString*>(value);
    if (!name || !user)
        return true;
    auto* self = static_cast<sacCoTrigger*>(user);
    (key && key->EqualsNoCase("On_Enter") ? self->onEnter : self->onLeave) = *name;
    cscScript* script = cscScript::s_Get();
    // An empty name switches the call off and is no error. Without a script there is nothing to
    // check against, so the name is kept unchecked.
    if (name->IsEmpty() || !script)
        return true;
    // Only reported: the name stays stored, and s_CallEach looks it up again for each batch.
    if (script->FindFunction(*name, EntityPairTypes()) < 0)
        kxERROR(kxERR_FAILED, "Function %s(EntityID,nEntityID) not found", name->GetText());
    return true;
}
