#include "APPLI/AppliScript/ascEntityScriptAPI.h"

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
    return entity && !entities->GetTrashList().FindByUID(uid) ? entity : nullptr;
}

const char* NameOf(const weEntity* entity)
{
    return entity->GetName().GetText();
}

// The group of an EntityID; null after "<native>: Invalid group %d" or the not-a-group message,
// whose wording differs from native to native.
aenEntityGroup* ResolveGroup(int32_t id, const char* unknownFormat, const char* notGroupFormat)
{
    aenEntity* entity = Resolve(id);
    if (!entity)
    {
        ascReportNative(unknownFormat, id);
        return nullptr;
    }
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
    mscArg<int32_t>(top, -1) = entity ? static_cast<int32_t>(entity->GetUID()) : 0;
}

void GroupGetNbEntities(void** top)
{
    aenEntityGroup* group =
        ResolveGroup(mscArg<int32_t>(top, -2), "ENT_GroupGetNbEntities: Invalid group  %d",
                     "ENT_GroupGetNbEntities:Argument %d is Not a group (it is entity \"%s\")");
    mscArg<int32_t>(top, -1) = group ? static_cast<int32_t>(group->GetMemberCount()) : 0;
}

void GroupGetEntityAt(void** top)
{
    const int32_t index = mscArg<int32_t>(top, -3);
    mscArg<int32_t>(top, -1) = 0;
    aenEntityGroup* group =
        ResolveGroup(mscArg<int32_t>(top, -2), "ENT_GroupGetEntityAt: Invalid group %d",
                     "ENT_GroupGetEntityAt:Argument %d is Not a group (it is entity \"%s\")");
    if (!group)
        return;
    const int32_t count = static_cast<int32_t>(group->GetMemberCount());
    // A negative index stands for the first member; an empty group has none to give.
    if (index >= count || count == 0)
    {
        ascReportNative("ENT_GroupGetEntityAt:Incorect index given (%d) for group %s", index, NameOf(group));
        return;
    }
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
        entities->DeleteEntity(group);
        ascReportNative("ENT_GroupCreate: Failed to create group %s", name.GetText());
        return;
    }
    mscArg<int32_t>(top, -1) = static_cast<int32_t>(group->GetUID());
}

// Whether the group is the entity or lies, however deep, among the members of the entity.
bool HoldsOrIs(const aenEntity* entity, const aenEntityGroup* group, int32_t depth)
{
    if (entity == group)
        return true;
    const auto* inner = entity->GetType() == sbENTITY_GROUP ? dynamic_cast<const aenEntityGroup*>(entity) : nullptr;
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
    if (!entity)
    {
        ascReportNative("ENT_CreatePath: Failed to Create entity %s (class %s)", name.GetText(), classFile.GetText());
        return 0;
    }
    return static_cast<int32_t>(entity->GetUID());
}

void CreatePath(void** top)
{
    mscArg<int32_t>(top, -1) = Create(mscArg<kxString>(top, -2), mscArg<kxString>(top, -3), mscArg<float>(top, -4),
                                      mscArg<float>(top, -5), mscArg<float>(top, -6));
}

void CreateUnitPath(void** top)
{
    const kxString& classFile = mscArg<kxString>(top, -2);
    const kxString& name = mscArg<kxString>(top, -3);
    mscArg<int32_t>(top, -1) = 0;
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
    kxString variant;
    kxRemoveExtension(variant, classFile);
    const wbGlobalSettings* settings = wbGlobalSettings::s_Get();
    if (const char* country = settings ? settings->GetString("Country") : nullptr)
        variant += country;
    variant += ".class";
    const bool useVariant = CheckClass(variant) == ClassCheck::OK;
    mscArg<int32_t>(top, -1) = Create(useVariant ? variant : classFile, name, mscArg<float>(top, -4),
                                      mscArg<float>(top, -5), mscArg<float>(top, -6));
}

void Destroy(void** top)
{
    const int32_t id = mscArg<int32_t>(top, -2);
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
    mscArg<kxString>(top, -1) = entity ? entity->GetPropertySet()->GetName() : kxString();
}

void GetType(void** top)
{
    const int32_t id = mscArg<int32_t>(top, -2);
    const aenEntity* entity = Resolve(id);
    if (!entity)
        ascReportNative("ENT_GetType:Unknown entity %d", id);
    mscArg<int32_t>(top, -1) = entity ? static_cast<int32_t>(entity->GetType()) : 0;
}

void GetUnitType(void** top)
{
    const int32_t id = mscArg<int32_t>(top, -2);
    mscArg<int32_t>(top, -1) = 0;
    const aenEntity* entity = Resolve(id);
    if (!entity)
    {
        ascReportNative("ENT_GetUnitType:Unknown entity %d", id);
        return;
    }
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
} // namespace

void ascEntityScriptAPI::RegisterNatives()
{
    // The family's natives in their fixed order; the position, life, property and state natives take
    // their places among them as they come.
    DeclareNative("ENT_FindByName", "s32", {"kxString"}, &FindByName);
    DeclareNative("ENT_GroupGetNbEntities", "s32", {"s32"}, &GroupGetNbEntities);
    DeclareNative("ENT_GroupGetEntityAt", "s32", {"s32", "s32"}, &GroupGetEntityAt);
    DeclareNative("ENT_GroupCreate", "s32", {"kxString"}, &GroupCreate);
    DeclareNative("ENT_GroupAddEntity", "s32", {"s32", "s32"}, &GroupAddEntity);
    DeclareNative("ENT_GroupRemEntity", "s32", {"s32", "s32"}, &GroupRemEntity);
    DeclareNative("ENT_IsEntityInGroup", "s32", {"s32", "s32"}, &IsEntityInGroup);
    DeclareNative("ENT_ClearGroup", "s32", {"s32"}, &ClearGroup);
    DeclareNative("ENT_GetName", "kxString", {"s32"}, &GetName);
    DeclareNative("ENT_CreatePath", "s32", {"kxString", "kxString", "f32", "f32", "f32"}, &CreatePath);
    DeclareNative("ENT_CreateUnitPath", "s32", {"kxString", "kxString", "f32", "f32", "f32"}, &CreateUnitPath);
    DeclareNative("ENT_Destroy", "s32", {"s32"}, &Destroy);
    DeclareNative("ENT_Rename", "s32", {"s32", "kxString"}, &Rename);
    DeclareNative("ENT_GetClass", "kxString", {"s32"}, &GetClass);
    DeclareNative("ENT_GetType", "s32", {"s32"}, &GetType);
    DeclareNative("ENT_GetUnitType", "s32", {"s32"}, &GetUnitType);
}
