#pragma once
// The entity natives of the mission scripts ("ENT_"): entities by EntityID (the UID of a level entity;
// 0 is none), found by name, named, classified, created from class files, renamed, destroyed and
// grouped. Every failure is reported on channel -1 with a message that begins with the native's name
// and the native returns 0, 0.0 or the empty text; natives declared "s32" that only act never write
// their result. The family keeps no state and saves nothing.
//
//   s32      ENT_FindByName(kxString name)                 any case; 0 when none
//   s32      ENT_GroupGetNbEntities(s32 group)
//   s32      ENT_GroupGetEntityAt(s32 group, s32 index)    ascending UIDs; a negative index on a
//                                                          non-empty group gives the first member
//   s32      ENT_GroupCreate(kxString name)                a new empty GROUP ("data\design\base_group.class")
//   s32      ENT_GroupAddEntity(s32 group, s32 entity)     a group never holds itself, even through others
//   s32      ENT_GroupRemEntity(s32 group, s32 entity)
//   s32      ENT_IsEntityInGroup(s32 group, s32 entity)    1 or 0; an unknown entity is not a member
//   s32      ENT_ClearGroup(s32 group)
//   kxString ENT_GetName(s32 id)                           lower case
//   s32      ENT_CreatePath(kxString classFile, kxString name, f32 x, f32 y, f32 z)       cm; its UID
//   s32      ENT_CreateUnitPath(kxString classFile, kxString name, f32 x, f32 y, f32 z)   the country's
//            variant of the class (without extension + setting "Country" + ".class") when it exists
//   s32      ENT_Destroy(s32 id)                           at the entity manager's next update
//   s32      ENT_Rename(s32 id, kxString name)             refused when any entity has the name
//   kxString ENT_GetClass(s32 id)                          the class file's title
//   s32      ENT_GetType(s32 id)                           sbEEntityType
//   s32      ENT_GetUnitType(s32 id)                       "UNIT.Type" of the unit (or civilian)
// Class files must stay below the working folder (relative paths only).
#include "APPLI/AppliScript/ascScriptAPIBase.h"

class ascEntityScriptAPI : public ascScriptAPIBase
{
public:
    static constexpr const char* GROUP_CLASS = "data\\design\\base_group.class";

    void RegisterNatives() override;
};
