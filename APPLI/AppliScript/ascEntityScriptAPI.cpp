/*
 * The natives through which mission scripts find, create, group, move and change entities. A
 * script passes an entity's UID; Resolve turns it into a live entity, and small helpers then fetch
 * the component, property or capacity flag needed, reporting what is missing. Arguments start at
 * slot -2 of the script stack and results go to slot -1, while some getters write into argument
 * slots. Many setters and summing getters spread over group members through FanOut or SetProperty;
 * other natives act on the named entity alone. RegisterNatives binds names, signatures and
 * functions.
 */
#include "APPLI/AppliScript/ascEntityScriptAPI.h"

#include "APPLI/AppliScript/ascGroupWalk.h"
#include "APPLI/AppliScript/ascScriptAPIManager.h"
#include "APPLI/AppliWorld/awdWorldManager.h"
#include "DISPLAY/DisplayWorld/dwDisplayStatusManager.h"
#include "GRAPHIC/GraphicElement/geUtils.h"
#include "SIMU/SimuActor/sacActiveEntityList.h"
#include "SIMU/SimuActor/sacCoCapacity.h"
#include "SIMU/SimuActor/sacCoDamageState.h"
#include "SIMU/SimuActor/sacCoItem.h"
#include "SIMU/SimuActor/sacCoLogicalState.h"
#include "SIMU/SimuActor/sacCoTeleport.h"
#include "SIMU/SimuActor/sacItemCapacitiesSet.h"
#include "SIMU/SimuActor/sacUnitCapacitiesSet.h"
#include "SIMU/SimuBase/sbCoEntityPosition.h"
#include "SIMU/SimuBase/sbGridManager.h"
#include "SIMU/SimuBase/sbHiddenEntities.h"
#include "SIMU/SimuBase/sbScenePicker.h"
#include "SIMU/SimuFire/sfiFireManager.h"
#include "SIMU/SimuWorld/swSimuManager.h"
#include "WORLD/WorldBase/wbBoolProperty.h"
#include "WORLD/WorldBase/wbCStringProperty.h"
#include "WORLD/WorldBase/wbF32Property.h"
#include "WORLD/WorldBase/wbS32Property.h"
#include "WORLD/WorldBase/wbS8Property.h"
#include "WORLD/WorldBase/wbSStringProperty.h"
#include "WORLD/WorldBase/wbStringProperty.h"
#include "WORLD/WorldBase/wbU16Property.h"
#include "WORLD/WorldBase/wbU32Property.h"
#include "WORLD/WorldBase/wbU8Property.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "APPLI/AppliEntity/aenEntity.h"
#include "APPLI/AppliEntity/aenEntityGroup.h"
#include "APPLI/AppliEntity/aenEntityManager.h"
#include "KXLIB/Core/kxPath.h"
#include "KXLIB/script/mscWrapValue.h"
#include "SIMU/SimuActor/sacCoCivil.h"
#include "SIMU/SimuActor/sacCoUnit.h"
#include "SIMU/SimuBase/sbSimuEvents.h"
#include "WORLD/WorldBase/wbGlobalSettings.h"
#include "WORLD/WorldBase/wpPropertySet.h"
#include "WORLD/WorldEntity/weComponentType.h"
#include "WORLD/WorldEntity/weEntityType.h"
#include "WORLD/WorldEntity/wmBaseManager.h"

namespace
{
constexpr int32_t DESTROY_EVENT = 1; // the simulation event the entity manager destroys entities on

// May be null. Natives that have already resolved an entity use the result without a test, because
// Resolve gives nothing when there is no manager.
aenEntityManager* Entities()
{
    return aenEntityManager::s_Get();
}

// The level entity of an EntityID; null for 0, an unknown UID, an entity in the trash (destroyed),
// or without an entity manager.
aenEntity* Resolve(int32_t id)
{
    aenEntityManager* entities = Entities();
    if (id == 0 || !entities)
        return nullptr;
    const uint32_t uid = static_cast<uint32_t>(id);
    aenEntity* entity = entities->FindEntityByUID(uid);
    // The manager can still find an entity by its UID after it went into the trash, hence the
    // second lookup. Without it scripts could go on moving or damaging an entity that is already
    // destroyed.
    return entity && !entities->GetTrashList().FindByUID(uid) ? entity : nullptr;
}

// The entity must not be null; callers use this after they have tested it.
const char* NameOf(const weEntity* entity)
{
    return entity->GetName().GetText();
}

// The group of an EntityID; null after "<native>: Invalid group %d" or the not-a-group message,
// whose wording differs from native to native.
aenEntityGroup* ResolveGroup(int32_t id, const char* unknownFormat, const char* notGroupFormat)
{
    // Both formats get their arguments by position: unknownFormat takes one %d, notGroupFormat a
    // %d and then a %s. A new caller's texts have to keep to that.
    aenEntity* entity = Resolve(id);
    if (!entity)
    {
        ascReportNative(unknownFormat, id);
        return nullptr;
    }
    // The type is tested before the cast. An entity that fails either test gets the not-a-group
    // report, so callers can just stop on null.
    auto* group = entity->GetType() == sbENTITY_GROUP ? dynamic_cast<aenEntityGroup*>(entity) : nullptr;
    if (!group)
        ascReportNative(notGroupFormat, id, NameOf(entity));
    return group;
}

void FindByName(void** top)
{
    const kxString& name = mscArg<kxString>(top, -2);
    aenEntityManager* entities = Entities();
    aenEntity* entity = entities ? entities->FindEntityByName(name) : nullptr;
    if (!entity)
        ascReportNative("ENT_FindByName: Entity %s not found", name.GetText());
    // 0 stands for not found. Resolve refuses 0 as well, so a script that passes the answer on
    // gets the other native's report or failure value rather than some entity.
    mscArg<int32_t>(top, -1) = entity ? static_cast<int32_t>(entity->GetUID()) : 0;
}

void GroupGetNbEntities(void** top)
{
    aenEntityGroup* group =
        ResolveGroup(mscArg<int32_t>(top, -2), "ENT_GroupGetNbEntities: Invalid group  %d",
                     "ENT_GroupGetNbEntities:Argument %d is Not a group (it is entity \"%s\")");
    // An empty group and a failed lookup both answer 0; the report is what tells them apart.
    mscArg<int32_t>(top, -1) = group ? static_cast<int32_t>(group->GetMemberCount()) : 0;
}

void GroupGetEntityAt(void** top)
{
    const int32_t index = mscArg<int32_t>(top, -3);
    // Set first, so that the early returns below leave 0 in the slot.
    mscArg<int32_t>(top, -1) = 0;
    aenEntityGroup* group =
        ResolveGroup(mscArg<int32_t>(top, -2), "ENT_GroupGetEntityAt: Invalid group %d",
                     "ENT_GroupGetEntityAt:Argument %d is Not a group (it is entity \"%s\")");
    if (!group)
        return;
    // Counted as a signed number, so that a negative index compares as one: with 3 members, -1 is
    // not >= 3 and passes. Unsigned, it would count as a huge index and be refused.
    const int32_t count = static_cast<int32_t>(group->GetMemberCount());
    // A negative index stands for the first member; an empty group has none to give.
    if (index >= count || count == 0)
    {
        ascReportNative("ENT_GroupGetEntityAt:Incorect index given (%d) for group %s", index, NameOf(group));
        return;
    }
    // The members have no access by index, so the walk steps from the first one: index 2 takes two
    // steps, and a negative index takes none. The key of the entry is the member's UID.
    auto it = group->GetMembers().begin();
    for (int32_t i = 0; i < index; ++i)
        ++it;
    mscArg<int32_t>(top, -1) = static_cast<int32_t>(it->first);
}

void GroupCreate(void** top)
{
    const kxString& name = mscArg<kxString>(top, -2);
    mscArg<int32_t>(top, -1) = 0;
    aenEntityManager* entities = Entities();
    // Creation has two steps: NewEntity makes the bare group, SetupEntity gives it its name and
    // level. Without an entity manager the first step yields null and the common failure report
    // follows.
    aenEntity* group = entities ? entities->NewEntity({ascEntityScriptAPI::GROUP_CLASS, sbENTITY_GROUP, 0,
                                                       aenEntityManager::DEFAULT_FEATURES, true})
                                : nullptr;
    if (!group)
    {
        ascReportNative("ENT_GroupCreate: Failed to create group %s", name.GetText());
        return;
    }
    if (!entities->SetupEntity(name.IsEmpty() ? nullptr : name.GetText(), group, sbLEVEL_LEVEL, false, 0.0f, 0.0f,
                               0.0f, 0.0f, 0.0f, 0.0f))
    {
        // The group exists but could not be set up, so it is deleted again; otherwise a group
        // without its setup would stay with the manager while the script is told 0.
        entities->DeleteEntity(group);
        ascReportNative("ENT_GroupCreate: Failed to create group %s", name.GetText());
        return;
    }
    mscArg<int32_t>(top, -1) = static_cast<int32_t>(group->GetUID());
}

// Whether the group is the entity or lies, however deep, among the members of the entity.
bool HoldsOrIs(const aenEntity* entity, const aenEntityGroup* group, int32_t depth)
{
    // Searches downwards from the entity. If group A holds B and a script wants A inside B, the
    // call is HoldsOrIs(A, B): A is not B, but B is found among A's members, so the answer is true
    // and the adding is refused. For an entity that is no group this first test decides alone.
    if (entity == group)
        return true;
    const auto* inner = entity->GetType() == sbENTITY_GROUP ? dynamic_cast<const aenEntityGroup*>(entity) : nullptr;
    // The depth limit ends the recursion should the members already form a cycle; below level 64
    // the answer is false.
    if (!inner || depth > 64)
        return false;
    for (const auto& member : inner->GetMembers())
        if (member.second && HoldsOrIs(member.second, group, depth + 1))
            return true;
    return false;
}

void GroupAddEntity(void** top)
{
    aenEntityGroup* group =
        ResolveGroup(mscArg<int32_t>(top, -2), "ENT_GroupAddEntity: Invalid group %d",
                     "ENT_GroupAddEntity:Argument %d is not a group (it is entity \"%s\")");
    if (!group)
        return;
    const int32_t id = mscArg<int32_t>(top, -3);
    // Resolved after the group, so with two bad arguments the group is the one reported. An entity
    // in the trash counts as unknown and cannot join.
    aenEntity* entity = Resolve(id);
    if (!entity)
    {
        ascReportNative("ENT_GroupAddEntity:Unknown entity %d to add in group %s", id, NameOf(group));
        return;
    }
    // A group inside itself would make every walk over members endless.
    if (HoldsOrIs(entity, group, 0))
    {
        ascReportNative("ENT_GroupAddEntity:Group %s cannot hold itself (entity %d)", NameOf(group), id);
        return;
    }
    // The manager is there: without one ResolveGroup would have returned null.
    Entities()->AddToGroup(group, entity);
}

void GroupRemEntity(void** top)
{
    aenEntityGroup* group =
        ResolveGroup(mscArg<int32_t>(top, -2), "ENT_GroupRemEntity: Invalid group %d",
                     "ENT_GroupRemEntity:Argument %d is Not a group(it is entity \"%s\")");
    if (!group)
        return;
    const int32_t id = mscArg<int32_t>(top, -3);
    // Membership is not tested here, just that the entity is alive; a destroyed entity is reported
    // as unknown and the group is left as it is.
    aenEntity* entity = Resolve(id);
    if (!entity)
    {
        ascReportNative("ENT_GroupRemEntity:Unknown entity %d to remove from group %s", id, NameOf(group));
        return;
    }
    Entities()->RemoveFromGroup(group, entity);
}

void IsEntityInGroup(void** top)
{
    aenEntityGroup* group =
        ResolveGroup(mscArg<int32_t>(top, -2), "ENT_IsEntityInGroup: Invalid group  %d",
                     "ENT_IsEntityInGroup:Argument %d is Not a group (it is entity \"%s\")");
    // The second UID is compared with the group's list as it stands and not resolved, so an
    // unknown entity gives 0 without a report. A failed group lookup gives 0 too, after its
    // report.
    mscArg<int32_t>(top, -1) = group && group->ContainsUID(static_cast<uint32_t>(mscArg<int32_t>(top, -3))) ? 1 : 0;
}

void ClearGroup(void** top)
{
    if (aenEntityGroup* group = ResolveGroup(mscArg<int32_t>(top, -2), "ENT_ClearGroup: Invalid group  %d",
                                             "ENT_ClearGroup:Argument %d is Not a group (it is entity \"%s\")"))
        Entities()->ClearGroup(group);
}

void GetName(void** top)
{
    const int32_t id = mscArg<int32_t>(top, -2);
    const aenEntity* entity = Resolve(id);
    if (!entity)
        ascReportNative("ENT_GetName:Unknown entity %d", id);
    // The slot is written on failure too, with an empty text.
    mscArg<kxString>(top, -1) = entity ? entity->GetName() : kxString();
}

// A class file that scripts may name: relative to the working folder and present on disk or in a pak.
enum class ClassCheck
{
    OK,
    EMPTY,
    MISSING,
};

ClassCheck CheckClass(const kxString& path)
{
    // Emptiness is tested first because callers report it in other words than a file that is
    // missing or refused.
    if (path.IsEmpty())
        return ClassCheck::EMPTY;
    // Absolute paths are the program's own, never a script's.
    if (!kxCheckDataPath(path, false) || !kxFileExists(path, true))
        return ClassCheck::MISSING;
    return ClassCheck::OK;
}

// The creation shared by ENT_CreatePath and ENT_CreateUnitPath; the new UID, 0 after a report.
int32_t Create(const kxString& classFile, const kxString& name, float x, float y, float z)
{
    // Shared code, but its reports carry the name ENT_CreatePath also when ENT_CreateUnitPath is
    // the caller.
    switch (CheckClass(classFile))
    {
    case ClassCheck::EMPTY:
        ascReportNative("ENT_CreatePath:Class name empty (entity name = %s)", name.GetText());
        return 0;
    case ClassCheck::MISSING:
        ascReportNative("ENT_CreatePath:file %s not found (entity name = %s)", classFile.GetText(), name.GetText());
        return 0;
    case ClassCheck::OK:
        break;
    }
    aenEntityManager* entities = Entities();
    // Names must be unique, but an empty name is exempt: such an entity is created with a null
    // name, and several may exist side by side.
    if (entities && !name.IsEmpty() && entities->FindEntityByName(name))
    {
        ascReportNative("ENT_CreatePath:Invalid entity name '%s'. An entity with this name already exists",
                        name.GetText());
        return 0;
    }
    aenEntity* entity = entities ? entities->CreateEntity(name.IsEmpty() ? nullptr : name.GetText(),
                                                          classFile.GetText(), sbLEVEL_LEVEL, false, x, y, z, 0.0f,
                                                          0.0f, 0.0f)
                                 : nullptr;
    // Also reached without an entity manager, since entity is then null.
    if (!entity)
    {
        ascReportNative("ENT_CreatePath: Failed to Create entity %s (class %s)", name.GetText(), classFile.GetText());
        return 0;
    }
    return static_cast<int32_t>(entity->GetUID());
}

void CreatePath(void** top)
{
    // The slots follow the declared order: class file, name, then x, y and z at -4 to -6. The
    // result slot is written on failure as well, because Create returns 0 then.
    mscArg<int32_t>(top, -1) = Create(mscArg<kxString>(top, -2), mscArg<kxString>(top, -3), mscArg<float>(top, -4),
                                      mscArg<float>(top, -5), mscArg<float>(top, -6));
}

void CreateUnitPath(void** top)
{
    const kxString& classFile = mscArg<kxString>(top, -2);
    const kxString& name = mscArg<kxString>(top, -3);
    mscArg<int32_t>(top, -1) = 0;
    // The plain class file has to exist even when a country variant would be used in its place.
    // The check is made here first so that the report carries this native's own name.
    switch (CheckClass(classFile))
    {
    case ClassCheck::EMPTY:
        ascReportNative("ENT_CreateUnitPath:Class name empty (entity name = %s)", name.GetText());
        return;
    case ClassCheck::MISSING:
        ascReportNative("ENT_CreateUnitPath:file %s not found (entity name = %s)", classFile.GetText(),
                        name.GetText());
        return;
    case ClassCheck::OK:
        break;
    }
    // Builds the name of the country variant: for "Data\A.class" and the setting Country at "Fr"
    // it is "Data\AFr.class". Without settings or without that value nothing is added between name
    // and extension.
    kxString variant;
    kxRemoveExtension(variant, classFile);
    const wbGlobalSettings* settings = wbGlobalSettings::s_Get();
    if (const char* country = settings ? settings->GetString("Country") : nullptr)
        variant += country;
    variant += ".class";
    // The variant is optional: when it is empty, refused or not on disk, the plain class is used
    // without a report.
    const bool useVariant = CheckClass(variant) == ClassCheck::OK;
    mscArg<int32_t>(top, -1) = Create(useVariant ? variant : classFile, name, mscArg<float>(top, -4),
                                      mscArg<float>(top, -5), mscArg<float>(top, -6));
}

void Destroy(void** top)
{
    const int32_t id = mscArg<int32_t>(top, -2);
    // Checked now because the event carries nothing but the UID. The entity itself is not changed
    // by this call, so later natives of the same script still resolve it until the manager acts on
    // the event.
    if (!Resolve(id))
    {
        ascReportNative("ENT_Destroy:Unknown entity %d", id);
        return;
    }
    // Destroyed by the entity manager's next update: the rest of the script still reads it.
    if (sbSimuEvents* events = sbSimuEvents::s_Get())
        events->PushEvent(DESTROY_EVENT, 0, id, "NONAME");
}

void Rename(void** top)
{
    const int32_t id = mscArg<int32_t>(top, -2);
    const kxString& name = mscArg<kxString>(top, -3);
    aenEntity* entity = Resolve(id);
    if (!entity)
    {
        ascReportNative("ENT_Rename:Unknown entity %d", id);
        return;
    }
    // An empty name is refused here, unlike at creation, where it stands for no name.
    if (name.IsEmpty())
    {
        ascReportNative("ENT_Rename:Trying to rename %s: Given name is empty", NameOf(entity));
        return;
    }
    // The entity's own name in another case counts as taken too.
    if (Entities()->FindEntityByName(name))
    {
        ascReportNative("ENT_Rename:Trying to rename %s: Invalid entity name '%s'. An entity with this name already "
                        "exists",
                        NameOf(entity), name.GetText());
        return;
    }
    entity->SetName(name.GetText());
}

void GetClass(void** top)
{
    const int32_t id = mscArg<int32_t>(top, -2);
    aenEntity* entity = Resolve(id);
    if (!entity)
        ascReportNative("ENT_GetClass:Unknown entity %d", id);
    // What scripts know as the class is the name of the entity's property set; an unknown entity
    // gives an empty text.
    mscArg<kxString>(top, -1) = entity ? entity->GetPropertySet()->GetName() : kxString();
}

void GetType(void** top)
{
    const int32_t id = mscArg<int32_t>(top, -2);
    const aenEntity* entity = Resolve(id);
    if (!entity)
        ascReportNative("ENT_GetType:Unknown entity %d", id);
    // 0 is the answer for an unknown entity.
    mscArg<int32_t>(top, -1) = entity ? static_cast<int32_t>(entity->GetType()) : 0;
}

void GetUnitType(void** top)
{
    const int32_t id = mscArg<int32_t>(top, -2);
    // Set before the lookups, so the paths that end in a report leave 0.
    mscArg<int32_t>(top, -1) = 0;
    const aenEntity* entity = Resolve(id);
    if (!entity)
    {
        ascReportNative("ENT_GetUnitType:Unknown entity %d", id);
        return;
    }
    // The unit component is asked first; the civilian one counts when there is no unit component.
    if (const auto* unit = static_cast<const sacCoUnit*>(entity->GetComponent(weCOMP_SAC_UNIT)))
    {
        mscArg<int32_t>(top, -1) = unit->GetKind();
        return;
    }
    if (const auto* civil = dynamic_cast<const sacCoCivil*>(entity->GetComponent(weCOMP_SAC_CIVIL)))
    {
        mscArg<int32_t>(top, -1) = civil->GetKind();
        return;
    }
    ascReportNative("ENT_GetUnitType: Entity %s (%d) is not a unit or a civilian.", NameOf(entity), id);
}

// ---- Position and orientation -------------------------------------------------------------------

constexpr uint32_t GROUND_PICK_MASK = 0x4F;

// Null for entities without a position; callers have to test it.
sbCoEntityPosition* PositionOf(const aenEntity* entity)
{
    return dynamic_cast<sbCoEntityPosition*>(entity->GetComponent(weCOMP_SB_ENTITY_POSITION));
}

// The position component of an EntityID; null after the native's unknown-entity report, which also
// stands for an entity that has no position (a group, a settings entity).
sbCoEntityPosition* ResolvePosition(int32_t id, const char* unknownFormat, aenEntity** entityOut = nullptr)
{
    // A position that is not null implies an entity that is not null, so callers that take
    // entityOut test the position alone. The entity is handed out even when it has no position.
    aenEntity* entity = Resolve(id);
    sbCoEntityPosition* position = entity ? PositionOf(entity) : nullptr;
    if (!position)
        ascReportNative(unknownFormat, id);
    if (entityOut)
        *entityOut = entity;
    return position;
}

// A fireman's or a fire vehicle's recorded position follows the positions scripts give it.
void Record(const aenEntity* entity, const sbSPosition& pose)
{
    // Keeps the unit's waiting post in step with a scripted move. Just the place is recorded, not
    // the rotation. ENT_SetZ and the orientation natives do not call this, so they leave the post
    // where it was.
    const uint16_t type = entity->GetType();
    if (type != sbENTITY_FIREMAN && type != sbENTITY_FIREVEHICLE)
        return;
    if (auto* unit = dynamic_cast<sacCoUnit*>(entity->GetComponent(weCOMP_SAC_UNIT)))
        unit->SetWaitingPost(pose.position);
}

void GetPosition(void** top)
{
    // The two coordinates go back through the argument slots, not the result slot. The references
    // point into the script stack, and both are zeroed first so that an unknown entity reads as 0,
    // 0.
    float& x = mscArg<float>(top, -3);
    float& y = mscArg<float>(top, -4);
    x = y = 0.0f;
    if (sbCoEntityPosition* position = ResolvePosition(mscArg<int32_t>(top, -2), "ENT_GetPosition : Unknown entity %d"))
    {
        sbSPosition pose;
        position->GetPosition(pose);
        x = pose.position.x;
        y = pose.position.y;
    }
}

void SetPosition(void** top)
{
    aenEntity* entity = nullptr;
    sbCoEntityPosition* position =
        ResolvePosition(mscArg<int32_t>(top, -2), "ENT_SetPosition:Unknown entity %d", &entity);
    if (!position)
        return;
    sbSPosition pose;
    // The present pose is read first so that the heading and the old height survive: the height is
    // where the search for the ground starts from.
    position->GetPosition(pose);
    pose.position.x = mscArg<float>(top, -3);
    pose.position.y = mscArg<float>(top, -4);
    // Picked from the entity's top down, so that it lands on the ground under it, not on a roof above.
    mmAABB box;
    // An empty box stands for an entity without a display node: its height is then 0 and the
    // search starts at the entity's own z.
    box.min = box.max = mmPnt3<float>(0.0f, 0.0f, 0.0f);
    if (sgINode* node = position->GetNode())
        geGetBoundingBox(box, node);
    // The extent of the box and not its top: at z 200 with a box from 0 to 180 the ray starts at
    // 380.
    const float height = box.max.z - box.min.z;
    // Any missing link, from the world to the picker, leaves the picker null. That counts as no
    // ground found and puts the entity at z 0.
    swSimuManager* simu = ascScriptAPIManager::s_GetWorld() ? ascScriptAPIManager::s_GetWorld()->GetSimuManager()
                                                            : nullptr;
    sbGridManager* cells = simu ? simu->GetCellManager() : nullptr;
    sbScenePicker* picker = cells ? cells->GetGroundPicker() : nullptr;
    // The picker leaves the normal untouched when its ray meets nothing (height 0), and answers the
    // lowest float when it rejects every hit: in both cases there is no ground to lie along.
    mmPnt3<float> normal(0.0f, 0.0f, 0.0f);
    // Starts at the value that means no hit, so that the test below also covers a missing picker.
    float ground = -std::numeric_limits<float>::max();
    if (picker)
        ground = picker->PickHeight(mmPnt3<float>(pose.position.x, pose.position.y, pose.position.z + height), normal,
                                    GROUND_PICK_MASK);
    // Both signs are needed: the height alone cannot tell ground at 0 from a ray that met nothing,
    // and the normal alone does not show that the hits were rejected.
    const bool hit = ground != -std::numeric_limits<float>::max() && (normal.x != 0.0f || normal.y != 0.0f ||
                                                                        normal.z != 0.0f);
    pose.position.z = hit ? ground : 0.0f;
    // Firemen stay upright; anything else lies along the ground it stands on.
    if (hit && entity->GetType() != sbENTITY_FIREMAN)
    {
        // Just the two tilt angles are taken from the normal. The heading in rotation.z stays as
        // the entity had it, and without a hit the old tilt stays too.
        const mmPnt3<float> tilt = geVectorToAngles(normal);
        pose.rotation.x = tilt.x;
        pose.rotation.y = tilt.y;
    }
    position->Move(pose, false, 0);
    // Comes after the height is settled, so that the waiting post holds the final place on the
    // ground.
    Record(entity, pose);
}

void SetForcedPosition(void** top)
{
    aenEntity* entity = nullptr;
    sbCoEntityPosition* position =
        ResolvePosition(mscArg<int32_t>(top, -2), "ENT_SetForcedPosition:Unknown entity %d", &entity);
    if (!position)
        return;
    sbSPosition pose;
    // Unlike ENT_SetPosition this looks for no ground: height and rotation stay as read here, so
    // an entity moved over a slope keeps its old z.
    position->GetPosition(pose);
    pose.position.x = mscArg<float>(top, -3);
    pose.position.y = mscArg<float>(top, -4);
    position->Move(pose, false, 0);
    Record(entity, pose);
}

void SetFullForcedPosition(void** top)
{
    aenEntity* entity = nullptr;
    sbCoEntityPosition* position =
        ResolvePosition(mscArg<int32_t>(top, -2), "ENT_SetFullForcedPosition :Unknown entity %d", &entity);
    if (!position)
        return;
    sbSPosition pose;
    position->GetPosition(pose);
    // The three coordinates replace the whole place, while the rotation read above is written back
    // unchanged.
    pose.position = mmPnt3<float>(mscArg<float>(top, -3), mscArg<float>(top, -4), mscArg<float>(top, -5));
    position->Move(pose, false, 0);
    Record(entity, pose);
}

void GetGridPosition(void** top)
{
    // As in ENT_GetPosition the answer goes into the argument slots, zeroed first. The cell comes
    // back in unsigned 16-bit numbers and is widened afterwards, so the references cannot be
    // passed on directly.
    int32_t& i = mscArg<int32_t>(top, -3);
    int32_t& j = mscArg<int32_t>(top, -4);
    i = j = 0;
    if (sbCoEntityPosition* position =
            ResolvePosition(mscArg<int32_t>(top, -2), "ENT_GetGridPosition:Unknown entity %d"))
    {
        uint16_t x = 0;
        uint16_t y = 0;
        position->GetGridCell(x, y);
        i = x;
        j = y;
    }
}

void SetGridPosition(void** top)
{
    aenEntity* entity = nullptr;
    sbCoEntityPosition* position =
        ResolvePosition(mscArg<int32_t>(top, -2), "ENT_SetGridPosition:Unknown entity %d", &entity);
    if (!position)
        return;
    sbSPosition pose;
    position->GetPosition(pose);
    // A cell is 100 units wide and the entity goes to its centre: index 3 gives (3 + 0.5) * 100 =
    // 350. The index is not checked against the size of the grid, and -1 gives -50. The height is
    // kept, with no search for the ground.
    pose.position.x = (static_cast<float>(mscArg<int32_t>(top, -3)) + 0.5f) * 100.0f;
    pose.position.y = (static_cast<float>(mscArg<int32_t>(top, -4)) + 0.5f) * 100.0f;
    position->Move(pose, false, 0);
    Record(entity, pose);
}

void GetZ(void** top)
{
    float z = 0.0f;
    if (sbCoEntityPosition* position = ResolvePosition(mscArg<int32_t>(top, -2), "ENT_GetZ:Unknown entity %d"))
    {
        sbSPosition pose;
        position->GetPosition(pose);
        z = pose.position.z;
    }
    // 0 may be a real height or stand for an unknown entity; the report tells which.
    mscArg<float>(top, -1) = z;
}

void SetZ(void** top)
{
    if (sbCoEntityPosition* position = ResolvePosition(mscArg<int32_t>(top, -2), "ENT_SetZ:Unknown entity %d"))
    {
        // Read, change one field, write back: x, y and the rotation stay as they are.
        sbSPosition pose;
        position->GetPosition(pose);
        pose.position.z = mscArg<float>(top, -3);
        position->Move(pose, false, 0);
    }
}

void GetOrientation(void** top)
{
    float heading = 0.0f;
    if (sbCoEntityPosition* position =
            ResolvePosition(mscArg<int32_t>(top, -2), "ENT_GetOrientation:Unknown entity %d"))
    {
        sbSPosition pose;
        position->GetPosition(pose);
        // The heading is the turn about z; the tilt in x and y has no part in it.
        heading = pose.rotation.z;
    }
    mscArg<float>(top, -1) = heading;
}

void SetOrientation(void** top)
{
    if (sbCoEntityPosition* position =
            ResolvePosition(mscArg<int32_t>(top, -2), "ENT_SetOrientation:Unknown entity %d"))
    {
        sbSPosition pose;
        position->GetPosition(pose);
        // Just the heading changes, so an entity that ENT_SetPosition laid along a slope keeps its
        // tilt.
        pose.rotation.z = mscArg<float>(top, -3);
        position->Move(pose, false, 0);
    }
}

void SetFullOrientation(void** top)
{
    if (sbCoEntityPosition* position =
            ResolvePosition(mscArg<int32_t>(top, -2), "ENT_SetFullOrientation:Unknown entity %d"))
    {
        sbSPosition pose;
        position->GetPosition(pose);
        // Replaces the tilt as well as the heading, from slots -3, -4 and -5 in the order x, y, z.
        pose.rotation = mmPnt3<float>(mscArg<float>(top, -3), mscArg<float>(top, -4), mscArg<float>(top, -5));
        position->Move(pose, false, 0);
    }
}

void GetOrientationToEntity(void** top)
{
    float& result = mscArg<float>(top, -1);
    const int32_t srcId = mscArg<int32_t>(top, -2);
    const int32_t dstId = mscArg<int32_t>(top, -3);
    aenEntity* src = Resolve(srcId);
    // The target is looked up when the source exists, so the report below names the source
    // whenever that is the unknown one.
    aenEntity* dst = src ? Resolve(dstId) : nullptr;
    result = 0.0f;
    if (!src || !dst)
    {
        ascReportNative("ENT_GetOrientationToEntity:Unknown entity %d", src ? dstId : srcId);
        return;
    }
    sbCoEntityPosition* from = PositionOf(src);
    // Same order as for the entities: the target's position is asked for once the source has one,
    // and from alone then decides which of the two reports fits.
    sbCoEntityPosition* to = from ? PositionOf(dst) : nullptr;
    if (!from || !to)
    {
        ascReportNative(from ? "ENT_GetOrientationToEntity: No pos for entity dst (%s=>%s)"
                             : "ENT_GetOrientationToEntity: No pos for entity src (%s=>%s)",
                        NameOf(src), NameOf(dst));
        return;
    }
    sbSPosition a;
    sbSPosition b;
    from->GetPosition(a);
    to->GetPosition(b);
    // In radians: a target towards -y (dx 0, dy -100) gives atan2(0, 100) = 0, one towards +x (dx
    // 100, dy 0) gives pi/2, and one towards +y gives pi. The test for the same place is needed
    // because atan2(0, -0) would give pi rather than the source's heading.
    const float dx = b.position.x - a.position.x;
    const float dy = b.position.y - a.position.y;
    // Headings count from -y, turning towards +x; the same place gives the source's own heading.
    result = dx == 0.0f && dy == 0.0f ? a.rotation.z : std::atan2(dx, -dy);
}

void GetParent(void** top)
{
    sbCoEntityPosition* position = ResolvePosition(mscArg<int32_t>(top, -2), "ENT_GetParent:Unknown entity %d");
    // The parent comes from the position component, so an entity without a position answers 0
    // after the unknown-entity report.
    mscArg<int32_t>(top, -1) = position ? static_cast<int32_t>(position->GetParent()) : 0;
}

// ---- Life points, reserves, stamina and unit state ------------------------------------------------

sacCoDamageState* DamageOf(const aenEntity* entity)
{
    return dynamic_cast<sacCoDamageState*>(entity->GetComponent(weCOMP_SAC_DAMAGE_STATE));
}

// Calls apply on the entity, or on every member of a group and of its member groups (each group once,
// so that no cycle loops), in ascending UID order. False after the unknown-entity report.
template <class Apply>
bool FanOut(int32_t id, const char* native, Apply apply)
{
    // The shared road of the setters that work on groups. Components are not looked at here: each
    // native tests them inside apply, so one member without the component is reported and the
    // others are still served.
    aenEntity* entity = Resolve(id);
    if (!entity)
    {
        ascReportNative("%s:Unknown entity %d", native, id);
        return false;
    }
    ascGame::ForEachInGroups(entity, [&](aenEntity* member) { apply(member); });
    // True says that the entity was found, not that apply worked on a member; an empty group gives
    // true as well.
    return true;
}

// The same for getters that add up the members' values; a failing member counts 0.
template <class Get>
float SumOver(int32_t id, const char* native, Get get)
{
    // For a single entity the sum is its own value. For a group it is a total and not a mean:
    // members with 40 and 60 give 100. An unknown entity leaves 0.
    float sum = 0.0f;
    FanOut(id, native, [&](aenEntity* member) { sum += get(member); });
    return sum;
}

// The damage component of a member, or null after "<native>:Damage component not found !!(...)".
sacCoDamageState* NeedDamage(const aenEntity* entity, const char* native)
{
    sacCoDamageState* damage = DamageOf(entity);
    if (!damage)
        ascReportNative("%s:Damage component not found !!(Entity name = %s)", native, NameOf(entity));
    return damage;
}

void SetDamage(void** top)
{
    // The value becomes the life points themselves, not an amount taken off: 80 leaves the entity
    // with 80, whatever it had before.
    const float value = mscArg<float>(top, -3);
    FanOut(mscArg<int32_t>(top, -2), "ENT_SetDamage", [&](aenEntity* e) {
        if (sacCoDamageState* damage = NeedDamage(e, "ENT_SetDamage"))
            damage->SetLifePoints(value);
    });
}

void AddDamage(void** top)
{
    // The value is added to the life points, so damage is negative: -20 on 100 asks for 80 and
    // adds 20 to the totals. The totals take the value asked for, not the points really lost: -25
    // on an entity with 10 points still counts 25.
    const float value = mscArg<float>(top, -3);
    FanOut(mscArg<int32_t>(top, -2), "ENT_AddDamage", [&](aenEntity* e) {
        sacCoDamageState* damage = NeedDamage(e, "ENT_AddDamage");
        if (!damage)
            return;
        damage->SetLifePoints(damage->GetLifePoints() + value);
        // The totals count life points lost to hits: a negative value is such a hit, a positive one heals.
        if (value < 0.0f && damage->GetTotals())
            damage->GetTotals()->Add(e->GetType(), -value);
    });
}

void GetDamage(void** top)
{
    // Gives the life points left, the counterpart of ENT_SetDamage, and not the damage suffered.
    mscArg<float>(top, -1) = SumOver(mscArg<int32_t>(top, -2), "ENT_GetDamage", [](aenEntity* e) {
        const sacCoDamageState* damage = NeedDamage(e, "ENT_GetDamage");
        return damage ? damage->GetLifePoints() : 0.0f;
    });
}

void SetFireDamageCoef(void** top)
{
    const float value = mscArg<float>(top, -3);
    // The coefficient is stored as given; no range is applied in this native.
    FanOut(mscArg<int32_t>(top, -2), "ENT_SetFireDamageCoef", [&](aenEntity* e) {
        if (sacCoDamageState* damage = NeedDamage(e, "ENT_SetFireDamageCoef"))
            damage->SetFireDamageCoef(value);
    });
}

void GetFireDamageCoef(void** top)
{
    // Added up over a group like the life points: two members at 0.5 give 1.0. A script that wants
    // one member's coefficient has to ask for that member.
    mscArg<float>(top, -1) = SumOver(mscArg<int32_t>(top, -2), "ENT_GetFireDamageCoef", [](aenEntity* e) {
        const sacCoDamageState* damage = NeedDamage(e, "ENT_GetFireDamageCoef");
        return damage ? damage->GetFireDamageCoef() : 0.0f;
    });
}

void SetHitDamageCoef(void** top)
{
    const float value = mscArg<float>(top, -3);
    // Handled like the fire coefficient, but kept as a separate value of the damage component.
    FanOut(mscArg<int32_t>(top, -2), "ENT_SetHitDamageCoef", [&](aenEntity* e) {
        if (sacCoDamageState* damage = NeedDamage(e, "ENT_SetHitDamageCoef"))
            damage->SetHitDamageCoef(value);
    });
}

void GetHitDamageCoef(void** top)
{
    // For a group this is the sum of the members' coefficients, with 0 for a member that has no
    // damage component.
    mscArg<float>(top, -1) = SumOver(mscArg<int32_t>(top, -2), "ENT_GetHitDamageCoef", [](aenEntity* e) {
        const sacCoDamageState* damage = NeedDamage(e, "ENT_GetHitDamageCoef");
        return damage ? damage->GetHitDamageCoef() : 0.0f;
    });
}

void GetDisplayDamageStatus(void** top)
{
    const int32_t id = mscArg<int32_t>(top, -2);
    int32_t status = 0;
    // Reads the named entity itself and does not walk into a group. The status stays 0 after
    // either report, so 0 does not prove that an entity was found.
    if (const aenEntity* entity = Resolve(id))
    {
        if (const sacCoDamageState* damage = DamageOf(entity))
            status = damage->GetDisplayDamageStatus();
        else
            ascReportNative("ENT_GetDisplayDamageStatus: Invalid Entity %s", NameOf(entity));
    }
    else
        ascReportNative("ENT_GetDisplayDamageStatus:Unknown entity %d", id);
    mscArg<int32_t>(top, -1) = status;
}

void ApplyDisplayStatus(aenEntity* entity, int32_t status)
{
    // Without a damage component the call ends silently, where most damage natives would report;
    // for a group this lets mixed members pass.
    sacCoDamageState* damage = DamageOf(entity);
    if (!damage)
        return;
    damage->SetDisplayDamageStatus(status);
    // Status 0 takes more than the new value: the entity also has to leave the display status
    // manager and the countdown list, or both would go on holding an entity with no status to
    // show. Statuses 1 and 2 end here and put it on neither list.
    if (status != 0)
        return;
    dwDisplayStatusManager::s_Get().RemoveEntity(entity);
    if (sacActiveEntityList* active = sacCoDamageState::s_GetActiveEntityList())
        active->Remove(entity, sacACTIVE_COUNTDOWN);
}

void SetDisplayDamageStatus(void** top)
{
    const int32_t id = mscArg<int32_t>(top, -2);
    const int32_t status = mscArg<int32_t>(top, -3);
    aenEntity* entity = Resolve(id);
    if (!entity)
    {
        ascReportNative("ENT_SetDisplayDamageStatus:Unknown entity %d", id);
        return;
    }
    // Tested before the group is opened, so a wrong status is reported once and changes no member.
    if (status < 0 || status > 2)
    {
        ascReportNative("ENT_SetDisplayDamageStatus:Wrong display state %d (should be 0, 1 or 2)", status);
        return;
    }
    // A group passes the status to its own members only.
    auto* group = entity->GetType() == sbENTITY_GROUP ? dynamic_cast<aenEntityGroup*>(entity) : nullptr;
    if (!group)
    {
        ApplyDisplayStatus(entity, status);
        return;
    }
    // One level deep, unlike FanOut: a group inside the group is treated as a plain entity, and
    // without a damage component it is passed over together with its members. The second test
    // skips a group that lists itself.
    for (const auto& member : group->GetMembers())
        if (member.second && member.second != group)
            ApplyDisplayStatus(member.second, status);
}

// The reserve of a member's capacity set, or null after the native's report. typeGap is the blank
// that some natives leave before "(Entity name".
sacCapacityReserve* NeedReserve(const aenEntity* entity, const char* native, const char* typeGap)
{
    // Three things can be missing, and the first one found missing is reported: the component, its
    // set, or a set of a known kind.
    const auto* capacity = dynamic_cast<const sacCoCapacity*>(entity->GetComponent(weCOMP_SAC_CAPACITY));
    if (!capacity)
    {
        ascReportNative("%s:Capacity component not found !!(Entity name = %s)", native, NameOf(entity));
        return nullptr;
    }
    sacCapacitiesSet* set = capacity->GetSet();
    if (!set)
    {
        ascReportNative("%s:No Capacity set found !!(Entity name = %s)", native, NameOf(entity));
        return nullptr;
    }
    // The kind and the class must agree before the reserve is handed out. The pointer leads into
    // the set itself, so what callers write through it changes the entity directly.
    if (auto* unit = set->GetKind() == sacCAPACITIES_UNIT ? dynamic_cast<sacUnitCapacitiesSet*>(set) : nullptr)
        return &unit->reserve;
    if (auto* item = set->GetKind() == sacCAPACITIES_ITEM ? dynamic_cast<sacItemCapacitiesSet*>(set) : nullptr)
        return &item->reserve;
    ascReportNative("%s:Unknown capacity set type%s(Entity name = %s)", native, typeGap, NameOf(entity));
    return nullptr;
}

void StoreReserve(sacCapacityReserve& reserve, float value)
{
    // Keeps the reserve between 0 and its maximum: with a maximum of 100, 130 is stored as 100 and
    // -5 as 0. The lower bound is applied last, so the result is not negative even if the maximum
    // were.
    reserve.reservePoints = std::max(0.0f, std::min(value, reserve.reserveMax));
}

void SetReserve(void** top)
{
    const float value = mscArg<float>(top, -3);
    FanOut(mscArg<int32_t>(top, -2), "ENT_SetReserve", [&](aenEntity* e) {
        // An infinite reserve is set like any other here; just ENT_AddReserve leaves it alone.
        if (sacCapacityReserve* reserve = NeedReserve(e, "ENT_SetReserve", " "))
            StoreReserve(*reserve, value);
    });
}

void AddReserve(void** top)
{
    const float value = mscArg<float>(top, -3);
    FanOut(mscArg<int32_t>(top, -2), "ENT_AddReserve", [&](aenEntity* e) {
        // An infinite reserve is neither raised nor lowered, and no report is made for it.
        // Otherwise the sum goes through the same limits: 90 + 30 with a maximum of 100 gives 100.
        sacCapacityReserve* reserve = NeedReserve(e, "ENT_AddReserve", " ");
        if (reserve && !reserve->infiniteReserve)
            StoreReserve(*reserve, reserve->reservePoints + value);
    });
}

void GetReserve(void** top)
{
    mscArg<float>(top, -1) = SumOver(mscArg<int32_t>(top, -2), "ENT_GetReserve", [](aenEntity* e) {
        // Gives the stored points even when the reserve is infinite. The empty last text leaves
        // out the blank that the setters have in their report.
        const sacCapacityReserve* reserve = NeedReserve(e, "ENT_GetReserve", "");
        return reserve ? reserve->reservePoints : 0.0f;
    });
}

// What the stamina natives need of a member: its capacity set and its damage component.
struct StaminaParts
{
    // Neither pointer is owned. Both are meant for use within the one call that filled them in.
    sacCapacitiesSet* set = nullptr;
    sacCoDamageState* damage = nullptr;
};

// On false the report has been made and the parts may be half filled, so callers must drop them.
// The damage component is required even for reading, although just the setters use its life
// points.
bool NeedStaminaParts(const aenEntity* entity, const char* native, StaminaParts& parts)
{
    const auto* capacity = dynamic_cast<const sacCoCapacity*>(entity->GetComponent(weCOMP_SAC_CAPACITY));
    if (!capacity)
    {
        ascReportNative("%s:Capacity component not found !!(Entity name = %s)", native, NameOf(entity));
        return false;
    }
    parts.set = capacity->GetSet();
    if (!parts.set)
    {
        ascReportNative("%s:No Capacity set found !!(Entity name = %s)", native, NameOf(entity));
        return false;
    }
    parts.damage = NeedDamage(entity, native);
    return parts.damage != nullptr;
}

// The unit set of the parts, or null after the item or unknown-kind report of a setter.
sacUnitCapacitiesSet* StaminaSet(const aenEntity* entity, const char* native, const StaminaParts& parts)
{
    // parts.set must not be null, which NeedStaminaParts guarantees on true. A set that calls
    // itself a unit set but is of another class falls through to the unknown-type report.
    if (parts.set->GetKind() == sacCAPACITIES_UNIT)
        if (auto* unit = dynamic_cast<sacUnitCapacitiesSet*>(parts.set))
            return unit;
    if (parts.set->GetKind() == sacCAPACITIES_ITEM)
        ascReportNative("%s:Cannot change stamina on item(Entity name = %s)", native, NameOf(entity));
    else
        ascReportNative("%s:Unknown capacity set type(Entity name = %s)", native, NameOf(entity));
    return nullptr;
}

// Stores the stamina (a negative value as 0), never above the life points.
void StoreStamina(sacUnitCapacitiesSet& set, const sacCoDamageState& damage, float value)
{
    // Stored first and compared afterwards, so that the comparison sees the value the set really
    // kept. With 60 life points, 80 is stored and then lowered to 60, while -5 becomes 0.
    set.SetStaminaPoints(value);
    if (damage.GetLifePoints() < set.staminaPoints)
        set.SetStaminaPoints(damage.GetLifePoints());
}

void SetStamina(void** top)
{
    const float value = mscArg<float>(top, -3);
    FanOut(mscArg<int32_t>(top, -2), "ENT_SetStamina", [&](aenEntity* e) {
        StaminaParts parts;
        if (!NeedStaminaParts(e, "ENT_SetStamina", parts))
            return;
        // The set can be null although the parts are complete: items carry a capacity set but no
        // stamina that scripts may change.
        if (sacUnitCapacitiesSet* set = StaminaSet(e, "ENT_SetStamina", parts))
            StoreStamina(*set, *parts.damage, value);
    });
}

void AddStamina(void** top)
{
    const float value = mscArg<float>(top, -3);
    FanOut(mscArg<int32_t>(top, -2), "ENT_AddStamina", [&](aenEntity* e) {
        StaminaParts parts;
        if (!NeedStaminaParts(e, "ENT_AddStamina", parts))
            return;
        // Starts from the stamina now stored and passes the same limits: 50 + 30 with 60 life
        // points ends at 60.
        if (sacUnitCapacitiesSet* set = StaminaSet(e, "ENT_AddStamina", parts))
            StoreStamina(*set, *parts.damage, set->staminaPoints + value);
    });
}

void GetStamina(void** top)
{
    mscArg<float>(top, -1) = SumOver(mscArg<int32_t>(top, -2), "ENT_GetStamina", [](aenEntity* e) {
        StaminaParts parts;
        if (!NeedStaminaParts(e, "ENT_GetStamina", parts))
            return 0.0f;
        // Items have a capacity set but no stamina to read: they get the report below and count 0
        // in the sum.
        if (parts.set->GetKind() == sacCAPACITIES_UNIT)
            if (const auto* unit = dynamic_cast<const sacUnitCapacitiesSet*>(parts.set))
                return unit->staminaPoints;
        ascReportNative("ENT_GetStamina:No stamina on entity (Entity name = %s)", NameOf(e));
        return 0.0f;
    });
}

// The unit component of an entity, else its civilian component.
sacCoSimuActor* ActorOf(const aenEntity* entity)
{
    // Both components are seen through their common base class, so the state natives need not know
    // which one they hold. A unit component wins over a civilian one.
    if (auto* unit = dynamic_cast<sacCoSimuActor*>(entity->GetComponent(weCOMP_SAC_UNIT)))
        return unit;
    return dynamic_cast<sacCoSimuActor*>(entity->GetComponent(weCOMP_SAC_CIVIL));
}

void SetUnitState(void** top)
{
    const int32_t state = mscArg<int32_t>(top, -3);
    FanOut(mscArg<int32_t>(top, -2), "ENT_SetUnitState", [&](aenEntity* e) {
        // The number goes to the actor as it is, turned unsigned; its range is not checked in this
        // native. Members of a group are set one by one, and one without an actor is reported
        // without stopping the rest.
        if (sacCoSimuActor* actor = ActorOf(e))
            actor->SetState(static_cast<uint32_t>(state));
        else
            ascReportNative("ENT_SetUnitState: Unit component not found !!(Entity name = %s)", NameOf(e));
    });
}

void GetUnitState(void** top)
{
    const int32_t id = mscArg<int32_t>(top, -2);
    // Failure gives -1 and not 0 as in many other getters, so that a script can tell it from state
    // 0. A group is not walked here: it is asked for its own actor.
    int32_t state = -1;
    if (const aenEntity* entity = Resolve(id))
    {
        if (const sacCoSimuActor* actor = ActorOf(entity))
            state = actor->GetVitalState();
        else
            ascReportNative("ENT_GetUnitState: Unit component not found !!(Entity name = %s)", NameOf(entity));
    }
    else
        ascReportNative("ENT_GetUnitState:Unknown entity %d", id);
    mscArg<int32_t>(top, -1) = state;
}

// ---- Properties and capacities ------------------------------------------------------------------

// The flag of the properties the game keeps in the entity's set: the ones scripts are meant to reach.
constexpr uint8_t GAME_PROPERTY_FLAG = wpFLAG_KEPT;

// The property of an entity, or null after "<native>:Unknown property ...". A property the game does
// not keep is reported and handed back all the same: scripts that reach it go on working.
wpProperty* FindScriptProperty(const aenEntity* entity, const char* native, const kxString& group,
                               const kxString& name)
{
    wpProperty* property = nullptr;
    // The set is reached through a non-const method, while callers may hold a const entity; the
    // cast allows both getters and setters to share this lookup.
    wpPropertySet* props = const_cast<aenEntity*>(entity)->GetPropertySet();
    if (!props || !props->FindProperty(&property, group.GetText(), name.GetText()) || !property)
    {
        ascReportNative("%s:Unknown property %s.%s (Entity name = %s)", native, group.GetText(), name.GetText(),
                        NameOf(entity));
        return nullptr;
    }
    // A warning, not a refusal: the property is returned below in spite of it. To callers, null
    // therefore means not found and nothing else.
    if (!(property->GetFlags() & GAME_PROPERTY_FLAG))
        ascReportNative("%s:Invalid Property (%s.%s) (Entity name = %s)\nOnly GAME properties can be accessed by script.",
                        native, group.GetText(), name.GetText(), NameOf(entity));
    return property;
}

// The caller has to compare the type code first, because the cast to P is not checked at run time.
// The return type follows the property class.
template <class P>
auto ValueOf(wpProperty* property)
{
    return static_cast<P*>(property)->GetValue();
}

void GetPropertyValueS32(void** top)
{
    const int32_t id = mscArg<int32_t>(top, -2);
    const kxString& group = mscArg<kxString>(top, -3);
    const kxString& name = mscArg<kxString>(top, -4);
    int32_t& result = mscArg<int32_t>(top, -1);
    // Zeroed before the lookups, so an unknown entity, an unknown property or a wrong type leaves
    // 0.
    result = 0;
    const aenEntity* entity = Resolve(id);
    if (!entity)
    {
        ascReportNative("ENT_GetPropertyValueS32:Unknown entity  %d (%s.%s)", id, group.GetText(), name.GetText());
        return;
    }
    wpProperty* property = FindScriptProperty(entity, "ENT_GetPropertyValueS32", group, name);
    if (!property)
        return;
    // The type code picks the class to read through, and the value is widened to the script's
    // signed 32 bits. The smaller types fit without loss; an S8 keeps its sign.
    switch (property->GetTypeCode())
    {
    case wpPROPERTY_U32:
        // The bits are kept, so values from 2147483648 on arrive negative: 4294967295 reads as -1.
        result = static_cast<int32_t>(ValueOf<wbU32Property>(property));
        return;
    case wpPROPERTY_S32:
        result = ValueOf<wbS32Property>(property);
        return;
    case wpPROPERTY_U16:
        result = ValueOf<wbU16Property>(property);
        return;
    case wpPROPERTY_U8:
        result = ValueOf<wbU8Property>(property);
        return;
    case wpPROPERTY_S8:
        result = ValueOf<wbS8Property>(property);
        return;
    case wpPROPERTY_BOOL:
        result = ValueOf<wbBoolProperty>(property) ? 1 : 0;
        return;
    default:
        ascReportNative("ENT_GetPropertyValueS32:Incorrect Type (%s.%s) (Entity name = %s)", group.GetText(),
                        name.GetText(), NameOf(entity));
    }
}

void GetPropertyValueF32(void** top)
{
    const int32_t id = mscArg<int32_t>(top, -2);
    const kxString& group = mscArg<kxString>(top, -3);
    const kxString& name = mscArg<kxString>(top, -4);
    float& result = mscArg<float>(top, -1);
    result = 0.0f;
    const aenEntity* entity = Resolve(id);
    if (!entity)
    {
        ascReportNative("ENT_GetPropertyValueF32:Unknown entity %d (%s.%s)", id, group.GetText(), name.GetText());
        return;
    }
    wpProperty* property = FindScriptProperty(entity, "ENT_GetPropertyValueF32", group, name);
    if (!property)
        return;
    // Whole-number properties are not converted: reading one through this native gives the type
    // report and 0.
    if (property->GetTypeCode() == wpPROPERTY_F32)
        result = ValueOf<wbF32Property>(property);
    else
        ascReportNative("ENT_GetPropertyValueF32:Incorrect Type %s.%s (Entity name = %s)", group.GetText(),
                        name.GetText(), NameOf(entity));
}

void GetPropertyValueString(void** top)
{
    const int32_t id = mscArg<int32_t>(top, -2);
    const kxString group = mscArg<kxString>(top, -3);
    const kxString name = mscArg<kxString>(top, -4);
    // Collected in a local and written to the result slot once at the end, so that each way
    // through, failures included, leaves a valid text there.
    kxString text;
    const aenEntity* entity = Resolve(id);
    wpProperty* property = nullptr;
    if (!entity)
        ascReportNative("ENT_GetPropertyValueString:Unknown entity  %d (%s.%s)", id, group.GetText(), name.GetText());
    else
        property = FindScriptProperty(entity, "ENT_GetPropertyValueString", group, name);
    if (property)
    {
        switch (property->GetTypeCode())
        {
        case wpPROPERTY_STRING:
            text = ValueOf<wbStringProperty>(property);
            break;
        case wpPROPERTY_CSTRING:
        {
            // A buffer that is null reads as an empty text, since the string is built from the
            // pointer.
            const char* buffer = static_cast<wbCStringProperty*>(property)->GetBuffer();
            text = kxString(buffer ? buffer : "");
            break;
        }
        case wpPROPERTY_SSTRING:
            text = kxString(static_cast<wbSStringProperty*>(property)->GetText());
            break;
        default:
            ascReportNative("ENT_GetPropertyValueString:Incorrect Type (%s.%s) (Entity name = %s)", group.GetText(),
                            name.GetText(), NameOf(entity));
        }
    }
    mscArg<kxString>(top, -1) = text;
}

// The setters' common road: the entity, or each member of a group, gets the value through set (given
// the member and its property), after the lookup's reports.
template <class Set>
void SetProperty(void** top, const char* native, Set set)
{
    // Slots -2 to -4 are the same for the three setters, which is why they can be read here; the
    // value at -5 differs in type and is read by the caller.
    const int32_t id = mscArg<int32_t>(top, -2);
    const kxString group = mscArg<kxString>(top, -3);
    const kxString name = mscArg<kxString>(top, -4);
    aenEntity* entity = Resolve(id);
    if (!entity)
    {
        ascReportNative("%s:Unknown entity  %d (%s.%s)", native, id, group.GetText(), name.GetText());
        return;
    }
    // The property is looked up in each member, because members of different classes may lack it
    // or hold it with another type. One such member is reported and the others still get the
    // value. set answers false for a type it cannot write.
    ascGame::ForEachInGroups(entity, [&](aenEntity* member) {
        if (wpProperty* property = FindScriptProperty(member, native, group, name))
            if (!set(property))
                ascReportNative("%s:Incorrect Type (%s.%s) (Entity name = %s)", native, group.GetText(),
                                name.GetText(), NameOf(member));
    });
}

void SetPropertyValueS32(void** top)
{
    // Read before the walk and captured by value, so each member of a group gets the same number.
    const int32_t value = mscArg<int32_t>(top, -5);
    SetProperty(top, "ENT_SetPropertyValueS32", [value](wpProperty* property) {
        switch (property->GetTypeCode())
        {
        // Enumerations are written through the same class as unsigned 32-bit properties.
        case wpPROPERTY_U32:
        case wpPROPERTY_ENUM:
            static_cast<wbU32Property*>(property)->SetValue(static_cast<uint32_t>(value));
            return true;
        case wpPROPERTY_S32:
            static_cast<wbS32Property*>(property)->SetValue(value);
            return true;
        case wpPROPERTY_U16:
            // A value too large is cut to its low bits, not limited: 70000 is stored as 4464.
            static_cast<wbU16Property*>(property)->SetValue(static_cast<uint16_t>(value & 0xFFFF));
            return true;
        case wpPROPERTY_U8:
            // Cut to the low 8 bits: 300 is stored as 44.
            static_cast<wbU8Property*>(property)->SetValue(static_cast<uint8_t>(value & 0xFF));
            return true;
        case wpPROPERTY_S8:
            // Goes through the unsigned byte first, so the low 8 bits decide the sign: 200 is
            // stored as -56.
            static_cast<wbS8Property*>(property)->SetValue(static_cast<int8_t>(static_cast<uint8_t>(value & 0xFF)));
            return true;
        case wpPROPERTY_BOOL:
            // Any value but 0 is stored as true, which the getter reads back as 1.
            static_cast<wbBoolProperty*>(property)->SetValue(value != 0);
            return true;
        default:
            return false;
        }
    });
}

void SetPropertyValueF32(void** top)
{
    const float value = mscArg<float>(top, -5);
    SetProperty(top, "ENT_SetPropertyValueF32", [value](wpProperty* property) {
        // False leads to the type report in SetProperty; a float is not rounded into a
        // whole-number property.
        if (property->GetTypeCode() != wpPROPERTY_F32)
            return false;
        static_cast<wbF32Property*>(property)->SetValue(value);
        return true;
    });
}

void SetPropertyValueString(void** top)
{
    const kxString value = mscArg<kxString>(top, -5);
    // Capturing by reference is enough, because SetProperty calls the lambda before it returns and
    // does not keep it.
    SetProperty(top, "ENT_SetPropertyValueString", [&value](wpProperty* property) {
        switch (property->GetTypeCode())
        {
        // The three text types keep their text differently, so each is written by its own method.
        // The type code must be matched before the cast.
        case wpPROPERTY_STRING:
        {
            auto* text = static_cast<wbStringProperty*>(property);
            // Observers decide what becomes of a new text; without them an empty text over an empty
            // one changes nothing.
            if (property->HasObservers() || !(value.IsEmpty() && text->GetValue().IsEmpty()))
                text->SetValue(value);
            return true;
        }
        case wpPROPERTY_CSTRING:
            static_cast<wbCStringProperty*>(property)->SetRaw(value.GetText());
            return true;
        case wpPROPERTY_SSTRING:
            static_cast<wbSStringProperty*>(property)->SetString(value.GetText());
            return true;
        default:
            return false;
        }
    });
}

// Pairs a name used by scripts with the flag it stands for. In the tables below one of the two
// member pointers is set and the other is null, which tells FindFlag the kind of set the flag
// lives in.
struct CapacityFlag
{
    const char* name;
    bool sacCapacityActions::*unitFlag;
    bool sacItemCapacitiesSet::*itemFlag;
};

// What a unit can do itself. A new action flag becomes reachable for scripts by an entry here; the
// names are compared without regard to case.
constexpr CapacityFlag ACTION_FLAGS[] = {
    {"CanMove", &sacCapacityActions::canMove, nullptr},
    {"CanCarry", &sacCapacityActions::canCarry, nullptr},
    {"CanBreak", &sacCapacityActions::canBreak, nullptr},
    {"CanUse", &sacCapacityActions::canUse, nullptr},
    {"CanGrapplin", &sacCapacityActions::canGrapplin, nullptr},
    {"CanAttackFire", &sacCapacityActions::canAttackFire, nullptr},
    {"CanResupply", &sacCapacityActions::canResupply, nullptr},
    {"CanHeal", &sacCapacityActions::canHeal, nullptr},
    {"CanRescue", &sacCapacityActions::canRescue, nullptr},
    {"CanLadder", &sacCapacityActions::canLadder, nullptr},
    {"CanRepair", &sacCapacityActions::canRepair, nullptr},
    {"CanExtricate", &sacCapacityActions::canExtricate, nullptr},
    {"CanDemolish", &sacCapacityActions::canDemolish, nullptr},
    {"CanDetoxify", &sacCapacityActions::canDetoxify, nullptr},
    {"CanSenseVictim", &sacCapacityActions::canSenseVictim, nullptr},
};

// What can be done to a unit. The two names also stand in the item table, but there they lead to
// fields of another class, so the kind of set has to choose the table.
constexpr CapacityFlag UNIT_TARGET_FLAGS[] = {
    {"CouldBeRescue", &sacCapacityActions::couldBeRescue, nullptr},
    {"CouldBeHeal", &sacCapacityActions::couldBeHeal, nullptr},
};

// What can be done to an item. These flags lie directly in the item set, while those of units lie
// in its actions part.
constexpr CapacityFlag ITEM_TARGET_FLAGS[] = {
    {"CouldBeCarry", nullptr, &sacItemCapacitiesSet::couldBeCarry},
    {"CouldBeBreak", nullptr, &sacItemCapacitiesSet::couldBeBreak},
    {"CouldBeUse", nullptr, &sacItemCapacitiesSet::couldBeUse},
    {"CouldBeHeal", nullptr, &sacItemCapacitiesSet::couldBeHeal},
    {"CouldBeRescue", nullptr, &sacItemCapacitiesSet::couldBeRescue},
    {"CouldBeClimb", nullptr, &sacItemCapacitiesSet::couldBeClimb},
    {"CouldBeLadder", nullptr, &sacItemCapacitiesSet::couldBeLadder},
    {"CouldBeRepair", nullptr, &sacItemCapacitiesSet::couldBeRepair},
    {"CouldBeExtricate", nullptr, &sacItemCapacitiesSet::couldBeExtricate},
    {"CouldBeDemolish", nullptr, &sacItemCapacitiesSet::couldBeDemolish},
    {"CouldBeDetoxify", nullptr, &sacItemCapacitiesSet::couldBeDetoxify},
};

// The flag of that name in the entity's set (any case), or null.
template <size_t N>
bool* FindFlag(const CapacityFlag (&table)[N], sacCapacitiesSet* set, const kxString& name)
{
    // The first entry with the name decides: if the set is not of the class that entry needs, the
    // answer is null and the search does not go on. The pointer returned leads into the set, so
    // writing through it changes the entity's capacity.
    for (const CapacityFlag& flag : table)
        if (name.EqualsNoCase(flag.name))
        {
            if (flag.unitFlag)
                if (auto* unit = dynamic_cast<sacUnitCapacitiesSet*>(set))
                    return &(unit->actions.*flag.unitFlag);
            if (flag.itemFlag)
                if (auto* item = dynamic_cast<sacItemCapacitiesSet*>(set))
                    return &(item->*flag.itemFlag);
            return nullptr;
        }
    return nullptr;
}

// The action flag a capacity native names, or null after its report.
bool* ResolveAction(int32_t id, const kxString& action, const char* native)
{
    // The tests run from the entity to its component, its set and finally the name, and the first
    // failure is reported. Groups are not walked: the UID has to name the unit itself.
    const aenEntity* entity = Resolve(id);
    if (!entity)
    {
        ascReportNative("%s:Unknown entity %d", native, id);
        return nullptr;
    }
    const auto* capacity = dynamic_cast<const sacCoCapacity*>(entity->GetComponent(weCOMP_SAC_CAPACITY));
    if (!capacity)
    {
        ascReportNative("%s: Invalid Entity %s", native, NameOf(entity));
        return nullptr;
    }
    sacCapacitiesSet* set = capacity->GetSet();
    // A missing set shares the report for sets that are not a unit's.
    if (!set || set->GetKind() != sacCAPACITIES_UNIT)
    {
        ascReportNative("%s: Invalid Entity %s. Available only on units", native, NameOf(entity));
        return nullptr;
    }
    bool* flag = FindFlag(ACTION_FLAGS, set, action);
    if (!flag)
        ascReportNative("%s: Unknown capacity '%s'. Entity %s", native, action.GetText(), NameOf(entity));
    return flag;
}

void GetCapacityAction(void** top)
{
    const bool* flag = ResolveAction(mscArg<int32_t>(top, -2), mscArg<kxString>(top, -3), "ENT_GetCapacityAction");
    // A flag that is off and a failed lookup both give 0; the latter has been reported.
    mscArg<int32_t>(top, -1) = flag && *flag ? 1 : 0;
}

void SetCapacityAction(void** top)
{
    // Slot -4 is read after the flag is found; any value but 0 switches the capacity on.
    if (bool* flag = ResolveAction(mscArg<int32_t>(top, -2), mscArg<kxString>(top, -3), "ENT_SetCapacityAction"))
        *flag = mscArg<int32_t>(top, -4) != 0;
}

// The target flag a capacity native names, or null after its report; its entity in entityOut.
bool* ResolveTarget(int32_t id, const kxString& target, bool getter, const aenEntity** entityOut)
{
    // getter changes nothing but the wording of the reports; the search is the same for reading
    // and writing.
    const char* native = getter ? "ENT_GetCapacityTarget" : "ENT_SetCapacityTarget";
    const aenEntity* entity = Resolve(id);
    *entityOut = entity;
    if (!entity)
    {
        if (getter)
            ascReportNative("ENT_GetCapacityTarget(%s):Unknown entity %d", target.GetText(), id);
        else
            ascReportNative("ENT_SetCapacityTarget:Unknown entity %d", id);
        return nullptr;
    }
    const auto* capacity = dynamic_cast<const sacCoCapacity*>(entity->GetComponent(weCOMP_SAC_CAPACITY));
    if (!capacity)
    {
        if (getter)
            ascReportNative("ENT_GetCapacityTarget(%s): Invalid Entity %s", target.GetText(), NameOf(entity));
        else
            ascReportNative("ENT_SetCapacityTarget: Invalid Entity %s", NameOf(entity));
        return nullptr;
    }
    sacCapacitiesSet* set = capacity->GetSet();
    bool* flag = nullptr;
    // The kind of the set picks the table: "CouldBeHeal" leads to the actions of a unit or to the
    // field of an item. Without a set, or with another kind, flag stays null and the capacity is
    // reported as unknown.
    if (set && set->GetKind() == sacCAPACITIES_UNIT)
        flag = FindFlag(UNIT_TARGET_FLAGS, set, target);
    else if (set && set->GetKind() == sacCAPACITIES_ITEM)
        flag = FindFlag(ITEM_TARGET_FLAGS, set, target);
    if (!flag)
        ascReportNative("%s: Unknown capacity '%s'. Entity %s", native, target.GetText(), NameOf(entity));
    return flag;
}

void GetCapacityTarget(void** top)
{
    const aenEntity* entity = nullptr;
    // The entity handed out is needed by the setter for its door test and goes unused here.
    const bool* flag = ResolveTarget(mscArg<int32_t>(top, -2), mscArg<kxString>(top, -3), true, &entity);
    mscArg<int32_t>(top, -1) = flag && *flag ? 1 : 0;
}

void SetCapacityTarget(void** top)
{
    const kxString& target = mscArg<kxString>(top, -3);
    const aenEntity* entity = nullptr;
    bool* flag = ResolveTarget(mscArg<int32_t>(top, -2), target, false, &entity);
    // Past this point entity is not null either, since a flag is found in a resolved entity alone.
    if (!flag)
        return;
    // Whether a door can be used follows its logical state, never a script.
    const auto* item = dynamic_cast<const sacCoItem*>(entity->GetComponent(weCOMP_SAC_ITEM));
    // Comes after the flag is found, so a misspelt name gets the unknown-capacity report. Just
    // this one capacity is closed on doors; their other target flags can be changed.
    if (target.EqualsNoCase("CouldBeUse") && item && item->IsDoor())
    {
        ascReportNative("Cannot change dynamicaly the capacity \"CouldBeUse\" on a door.");
        return;
    }
    *flag = mscArg<int32_t>(top, -4) != 0;
}

// ---- Logical states, visibility, passengers, wind and fake units --------------------------------

sacCoLogicalState* StatesOf(const aenEntity* entity)
{
    // Null for entities without logical states; the natives below report that each in their own
    // words.
    return dynamic_cast<sacCoLogicalState*>(entity->GetComponent(weCOMP_SAC_LOGICAL_STATE));
}

void SwitchState(void** top)
{
    const int32_t id = mscArg<int32_t>(top, -2);
    const aenEntity* entity = Resolve(id);
    if (!entity)
    {
        ascReportNative("ENT_SwitchState:Unknown entity %d", id);
        return;
    }
    // Acts on the named entity alone: a group is not walked, and counts as having no states unless
    // it carries the component itself.
    sacCoLogicalState* states = StatesOf(entity);
    if (!states)
    {
        ascReportNative("ENT_SwitchState:No logical state in this entity %d", id);
        return;
    }
    // At the last state without looping, the last state is entered again, its script included.
    states->GoToNextState();
}

void ForceState(void** top)
{
    const int32_t id = mscArg<int32_t>(top, -2);
    const aenEntity* entity = Resolve(id);
    if (!entity)
    {
        ascReportNative("ENT_ForceState:Unknown entity %d", id);
        return;
    }
    // The state's name is handed on as typed; whether such a state exists is not tested in this
    // native.
    if (sacCoLogicalState* states = StatesOf(entity))
        states->ForceState(mscArg<kxString>(top, -3).GetText());
    else
        ascReportNative("ENT_ForceState:No logical state in this entity %s", NameOf(entity));
}

void GetState(void** top)
{
    const int32_t id = mscArg<int32_t>(top, -2);
    // Stays empty when the entity is unknown or has no logical states, so the result slot is
    // written in each case.
    kxString name;
    if (const aenEntity* entity = Resolve(id))
    {
        if (const sacCoLogicalState* states = StatesOf(entity))
            name = states->GetCurrentStateName();
        else
            ascReportNative("ENT_GetState:No logical state in this entity (%s)", NameOf(entity));
    }
    else
        ascReportNative("ENT_GetState:Unknown entity %d", id);
    mscArg<kxString>(top, -1) = name;
}

void GetVisibility(void** top)
{
    const int32_t id = mscArg<int32_t>(top, -2);
    int32_t visible = 0;
    if (Resolve(id))
    {
        // Visibility is held as a list of hidden UIDs, not in the entity: what is not on the list
        // is visible, and without a list the answer is 1. The manager is there because Resolve
        // found an entity.
        const sbHiddenEntities* hidden = Entities()->GetHiddenEntities();
        visible = hidden && hidden->IsHidden(static_cast<uint32_t>(id)) ? 0 : 1;
    }
    else
        ascReportNative("ENT_GetVisiblity:Unknown entity %d", id);
    mscArg<int32_t>(top, -1) = visible;
}

void SetVisibility(void** top)
{
    const int32_t id = mscArg<int32_t>(top, -2);
    if (!Resolve(id))
    {
        ascReportNative("ENT_SetVisiblity:Unknown entity %d", id);
        return;
    }
    // The sense turns round: scripts say visible, the manager stores hidden. So 0 hides the entity
    // and any other value shows it.
    aenEntityManager::s_SetEntityHidden(static_cast<uint32_t>(id), mscArg<int32_t>(top, -3) == 0);
}

sacCoTeleport* TeleportOf(const aenEntity* entity)
{
    // Having this component is what makes an entity a teleport for the two natives below.
    return dynamic_cast<sacCoTeleport*>(entity->GetComponent(weCOMP_SAC_TELEPORT));
}

void IsTeleportActive(void** top)
{
    const int32_t id = mscArg<int32_t>(top, -2);
    // 0 covers a teleport that is off as well as the two failures, which are told apart by their
    // reports.
    int32_t active = 0;
    if (const aenEntity* entity = Resolve(id))
    {
        if (const sacCoTeleport* teleport = TeleportOf(entity))
            active = teleport->IsActive() ? 1 : 0;
        else
            ascReportNative("ENT_IsTeleportActive:Entity %s is not a teleport", NameOf(entity));
    }
    else
        ascReportNative("ENT_IsTeleportActive:Unknown entity %d", id);
    mscArg<int32_t>(top, -1) = active;
}

void ActivateTeleport(void** top)
{
    const int32_t id = mscArg<int32_t>(top, -2);
    const aenEntity* entity = Resolve(id);
    if (!entity)
    {
        ascReportNative("ENT_ActivateTeleport:Unknown entity %d", id);
        return;
    }
    sacCoTeleport* teleport = TeleportOf(entity);
    if (!teleport)
    {
        ascReportNative("ENT_ActivateTeleport:Entity %s is not a teleport", NameOf(entity));
        return;
    }
    // Switching on an active teleport would register its strap a second time, at wherever its ends
    // stand now: it is left as it is. Switching off always drops the strap.
    if (mscArg<int32_t>(top, -3) == 0)
        teleport->SetActive(false);
    else if (!teleport->IsActive())
        teleport->SetActive(true);
}

void GetNbPassengers(void** top)
{
    const int32_t id = mscArg<int32_t>(top, -2);
    const aenEntity* entity = Resolve(id);
    // An unknown entity and one that is no unit end in the same null and share one report. The
    // answer is then 0, as for a unit with nobody aboard.
    const auto* unit = entity ? dynamic_cast<const sacCoUnit*>(entity->GetComponent(weCOMP_SAC_UNIT)) : nullptr;
    if (!unit)
        ascReportNative("ENT_GetNbPassenger: Invalid unit  %d", id);
    mscArg<int32_t>(top, -1) = unit ? static_cast<int32_t>(unit->GetPassengers().size()) : 0;
}

sfiFireManager* FireManager()
{
    // The manager is looked up on every call through the world and its simulation, and is null
    // when one of them is missing.
    awdWorldManager* world = ascScriptAPIManager::s_GetWorld();
    swSimuManager* simu = world ? world->GetSimuManager() : nullptr;
    return simu ? simu->GetFireManager() : nullptr;
}

void GetWindPower(void** top)
{
    const sfiFireManager* fire = FireManager();
    // Without a fire manager the answer is 0, a value below the least that ENT_SetWindPower
    // accepts.
    mscArg<float>(top, -1) = fire ? fire->GetWindSize() : 0.0f;
}

constexpr float MIN_WIND_POWER = 1.0f;

void SetWindPower(void** top)
{
    const float power = mscArg<float>(top, -2);
    // A value that is too small is refused, not raised to the minimum: 0.5 leaves the wind as it
    // was, while 1.0 is accepted.
    if (power < MIN_WIND_POWER)
    {
        ascReportNative("ENT_SetWindPower : invalid value %.1f. Minimum is %.1f", static_cast<double>(power),
                        static_cast<double>(MIN_WIND_POWER));
        return;
    }
    if (sfiFireManager* fire = FireManager())
        fire->SetWindSize(power);
}

void SetFakeUnit(void** top)
{
    const int32_t id = mscArg<int32_t>(top, -2);
    const aenEntity* entity = Resolve(id);
    if (!entity)
    {
        ascReportNative("ENT_SetFakeUnit:Unknown entity %d", id);
        return;
    }
    const uint16_t type = entity->GetType();
    // The type is tested before the component, so an entity of another type is refused even if it
    // carries a unit component.
    auto* unit = type == sbENTITY_FIREMAN || type == sbENTITY_FIREVEHICLE
                     ? dynamic_cast<sacCoUnit*>(entity->GetComponent(weCOMP_SAC_UNIT))
                     : nullptr;
    if (!unit)
    {
        ascReportNative("Entity %s is not a unit", NameOf(entity));
        return;
    }
    // Read through mscBoolOf because this parameter is declared as kxBool, unlike the on/off
    // arguments of the other natives here, which are s32 compared with 0.
    unit->SetFakeUnit(mscBoolOf(top, -3));
}
} // namespace

void ascEntityScriptAPI::RegisterNatives()
{
    // The family's natives in their fixed order (it fixes their function indices).
    DeclareNative("ENT_FindByName", "s32", {"kxString"}, &FindByName);
    // The types must match, in number and order, the slots the function reads: the first stands
    // for -2, the next for -3. For this native the two f32 are where the answer is written.
    DeclareNative("ENT_GetPosition", "s32", {"s32", "f32", "f32"}, &GetPosition);
    // Takes the function as a template argument instead of a pointer parameter; apart from that
    // the name, result type and parameter types are given as in DeclareNative.
    DeclareSimulationNative<&SetPosition>("ENT_SetPosition", "s32", {"s32", "f32", "f32"});
    DeclareSimulationNative<&SetForcedPosition>("ENT_SetForcedPosition", "s32", {"s32", "f32", "f32"});
    DeclareSimulationNative<&SetFullForcedPosition>("ENT_SetFullForcedPosition", "s32",
                                                    {"s32", "f32", "f32", "f32"});
    DeclareNative("ENT_GetGridPosition", "s32", {"s32", "s32", "s32"}, &GetGridPosition);
    DeclareSimulationNative<&SetGridPosition>("ENT_SetGridPosition", "s32", {"s32", "s32", "s32"});
    DeclareNative("ENT_GetZ", "f32", {"s32"}, &GetZ);
    DeclareSimulationNative<&SetZ>("ENT_SetZ", "s32", {"s32", "f32"});
    DeclareNative("ENT_GetOrientation", "f32", {"s32"}, &GetOrientation);
    DeclareSimulationNative<&SetOrientation>("ENT_SetOrientation", "s32", {"s32", "f32"});
    DeclareSimulationNative<&SetFullOrientation>("ENT_SetFullOrientation", "s32",
                                                 {"s32", "f32", "f32", "f32"});
    DeclareNative("ENT_GetOrientationToEntity", "f32", {"s32", "s32"}, &GetOrientationToEntity);
    DeclareNative("ENT_GroupGetNbEntities", "s32", {"s32"}, &GroupGetNbEntities);
    DeclareNative("ENT_GroupGetEntityAt", "s32", {"s32", "s32"}, &GroupGetEntityAt);
    DeclareSimulationNative<&GroupCreate>("ENT_GroupCreate", "s32", {"kxString"});
    DeclareSimulationNative<&GroupAddEntity>("ENT_GroupAddEntity", "s32", {"s32", "s32"});
    DeclareSimulationNative<&GroupRemEntity>("ENT_GroupRemEntity", "s32", {"s32", "s32"});
    DeclareNative("ENT_IsEntityInGroup", "s32", {"s32", "s32"}, &IsEntityInGroup);
    DeclareSimulationNative<&ClearGroup>("ENT_ClearGroup", "s32", {"s32"});
    DeclareNative("ENT_GetName", "kxString", {"s32"}, &GetName);
    DeclareNative("ENT_GetPropertyValueS32", "s32", {"s32", "kxString", "kxString"}, &GetPropertyValueS32);
    DeclareNative("ENT_GetPropertyValueF32", "f32", {"s32", "kxString", "kxString"}, &GetPropertyValueF32);
    DeclareNative("ENT_GetPropertyValueString", "kxString", {"s32", "kxString", "kxString"}, &GetPropertyValueString);
    // Three shared parameters and then the value: SetProperty reads the first three, the setter
    // itself the fourth, so the three declarations have to differ in their last type alone.
    DeclareSimulationNative<&SetPropertyValueS32>("ENT_SetPropertyValueS32", "s32",
                                                  {"s32", "kxString", "kxString", "s32"});
    DeclareSimulationNative<&SetPropertyValueF32>("ENT_SetPropertyValueF32", "s32",
                                                  {"s32", "kxString", "kxString", "f32"});
    DeclareSimulationNative<&SetPropertyValueString>("ENT_SetPropertyValueString", "s32",
                                                     {"s32", "kxString", "kxString", "kxString"});
    DeclareSimulationNative<&SetDamage>("ENT_SetDamage", "s32", {"s32", "f32"});
    DeclareNative("ENT_GetDamage", "f32", {"s32"}, &GetDamage);
    DeclareSimulationNative<&AddDamage>("ENT_AddDamage", "s32", {"s32", "f32"});
    DeclareSimulationNative<&SetReserve>("ENT_SetReserve", "s32", {"s32", "f32"});
    DeclareSimulationNative<&AddReserve>("ENT_AddReserve", "s32", {"s32", "f32"});
    DeclareNative("ENT_GetReserve", "f32", {"s32"}, &GetReserve);
    DeclareSimulationNative<&SetStamina>("ENT_SetStamina", "s32", {"s32", "f32"});
    DeclareSimulationNative<&AddStamina>("ENT_AddStamina", "s32", {"s32", "f32"});
    DeclareNative("ENT_GetStamina", "f32", {"s32"}, &GetStamina);
    DeclareSimulationNative<&SetUnitState>("ENT_SetUnitState", "s32", {"s32", "s32"});
    DeclareNative("ENT_GetUnitState", "s32", {"s32"}, &GetUnitState);
    DeclareSimulationNative<&SetFireDamageCoef>("ENT_SetFireDamageCoef", "s32", {"s32", "f32"});
    DeclareNative("ENT_GetFireDamageCoef", "f32", {"s32"}, &GetFireDamageCoef);
    DeclareSimulationNative<&SetHitDamageCoef>("ENT_SetHitDamageCoef", "s32", {"s32", "f32"});
    DeclareNative("ENT_GetHitDamageCoef", "f32", {"s32"}, &GetHitDamageCoef);
    // The class file comes first and the name second, in both creating natives.
    DeclareSimulationNative<&CreatePath>("ENT_CreatePath", "s32",
                                         {"kxString", "kxString", "f32", "f32", "f32"});
    DeclareSimulationNative<&CreateUnitPath>("ENT_CreateUnitPath", "s32",
                                             {"kxString", "kxString", "f32", "f32", "f32"});
    DeclareSimulationNative<&Destroy>("ENT_Destroy", "s32", {"s32"});
    DeclareSimulationNative<&Rename>("ENT_Rename", "s32", {"s32", "kxString"});
    DeclareNative("ENT_GetClass", "kxString", {"s32"}, &GetClass);
    DeclareNative("ENT_GetType", "s32", {"s32"}, &GetType);
    DeclareNative("ENT_GetUnitType", "s32", {"s32"}, &GetUnitType);
    DeclareSimulationNative<&SwitchState>("ENT_SwitchState", "s32", {"s32"});
    DeclareSimulationNative<&ForceState>("ENT_ForceState", "s32", {"s32", "kxString"});
    DeclareNative("ENT_GetState", "kxString", {"s32"}, &GetState);
    DeclareNative("ENT_GetVisibility", "s32", {"s32"}, &GetVisibility);
    DeclareNative("ENT_SetVisibility", "s32", {"s32", "s32"}, &SetVisibility);
    DeclareNative("ENT_GetParent", "s32", {"s32"}, &GetParent);
    DeclareNative("ENT_IsTeleportActive", "s32", {"s32"}, &IsTeleportActive);
    DeclareSimulationNative<&ActivateTeleport>("ENT_ActivateTeleport", "s32", {"s32", "s32"});
    DeclareNative("ENT_GetNbPassengers", "s32", {"s32"}, &GetNbPassengers);
    DeclareNative("ENT_GetDisplayDamageStatus", "s32", {"s32"}, &GetDisplayDamageStatus);
    DeclareNative("ENT_SetDisplayDamageStatus", "s32", {"s32", "s32"}, &SetDisplayDamageStatus);
    DeclareNative("ENT_GetCapacityAction", "s32", {"s32", "kxString"}, &GetCapacityAction);
    DeclareSimulationNative<&SetCapacityAction>("ENT_SetCapacityAction", "s32", {"s32", "kxString", "s32"});
    DeclareNative("ENT_GetCapacityTarget", "s32", {"s32", "kxString"}, &GetCapacityTarget);
    DeclareSimulationNative<&SetCapacityTarget>("ENT_SetCapacityTarget", "s32", {"s32", "kxString", "s32"});
    DeclareNative("ENT_GetWindPower", "f32", {}, &GetWindPower);
    DeclareSimulationNative<&SetWindPower>("ENT_SetWindPower", "s32", {"f32"});
    // A new native belongs after this line: placed further up it would shift the indices of those
    // behind it.
    DeclareSimulationNative<&SetFakeUnit>("ENT_SetFakeUnit", "s32", {"s32", "kxBool"});
}
