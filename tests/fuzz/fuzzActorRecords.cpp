// Fuzz target: the actor records of level files and save games, which travel between players. The
// first byte chooses the reader, the rest is its record:
//   0 a vehicle's simulation actor record (embark capacity 3; passengers must be level entities)
//   1 a fire vehicle's unit record (every version)   2 a fireman's unit record (every version)
//   3 a civilian's record                           4 the actor manager's level record (every
//     version) over a level of a fireman and two civilians
// and the animation readers, apart from those:
//   0xA0 an animation player's record (save version 19)   0xA1 the same below save version 2
//   0xA2 an animation play list's record   0xA3 a motion file, then the motion made from it played
// and the zone records:
//   0xB0 a trigger zone's record, then the zone tests the passenger and updates
//   0xB1 a teleport's record (its strap registered without a path search)
// and the unit parts:
//   0xC0 a water canon unit's record with a helicopter part (every version)
//   0xC1 a water canon's record, then the canon deploys, steps, raises and drops its wall and folds
//   0xC2 a helicopter part's record
#include "KXLIB/Core/kxStreamBin.h"
#include "KXLIB/Motion/motActorMotion.h"
#include "KXLIB/Motion/motMotionData.h"
#include "SIMU/SimuActor/sacActorManager.h"
#include "SIMU/SimuActor/sacCoCapacity.h"
#include "SIMU/SimuActor/sacCoCivil.h"
#include "SIMU/SimuActor/sacCoDamageState.h"
#include "SIMU/SimuActor/sacCoTeleport.h"
#include "SIMU/SimuActor/sacCoTrigger.h"
#include "SIMU/SimuActor/sacCoUnit.h"
#include "SIMU/SimuActor/sacUnitCanon.h"
#include "SIMU/SimuActor/sacUnitHelico.h"
#include "CORE/CoreGameLoop/cglSFrameInfo.h"
#include "WORLD/WorldBase/wbU32Property.h"
#include "SIMU/SimuActor/sacUnitCapacitiesSet.h"
#include "SIMU/SimuAnim/sanCoAnimPlayList.h"
#include "SIMU/SimuAnim/sanCoAnimPlayer.h"
#include "WORLD/WorldBase/wpPropertySet.h"
#include "WORLD/WorldEntity/weComponentType.h"
#include "WORLD/WorldEntity/weEntity.h"
#include "WORLD/WorldEntity/weEntityType.h"
#include "WORLD/WorldEntity/weWorldGlobals.h"

#include "tests/fuzz/fuzzSilence.h"

#include <cstddef>
#include <cstdint>

namespace
{
weEntity* s_passenger = nullptr; // a level entity a record may name
weEntity* s_civilians[2] = {};     // level civilians the manager's record links to the passenger

bool SetUpWorld()
{
    kxFuzzSilenceReports();
    static weWorldGlobals* globals = new weWorldGlobals(weWorldGlobals::STATICS | weWorldGlobals::UIDS);
    (void)globals; // held for the whole process
    s_passenger = new weEntity;
    s_passenger->SetType(sbENTITY_FIREMAN);
    s_passenger->SetGroup(2);
    (void)s_passenger->AssignUID("passenger");
    for (int i = 0; i < 2; ++i)
    {
        s_civilians[i] = new weEntity;
        s_civilians[i]->SetType(sbENTITY_CIVIL);
        s_civilians[i]->SetGroup(2);
        (void)s_civilians[i]->AssignUID(i == 0 ? "civilian0" : "civilian1");
    }
    return true;
}

void ReadCivil(kxStreamBin& stream)
{
    weEntity entity;
    entity.SetType(sbENTITY_CIVIL);
    sacCoCapacity capacity;
    capacity.Init(&entity, entity.GetPropertySet(), weCOMP_SAC_CAPACITY);
    entity.AddComponent(&capacity);
    sacCoCivil civil;
    civil.Setup(&entity, entity.GetPropertySet(), weCOMP_SAC_CIVIL, nullptr);
    entity.AddComponent(&civil);
    (void)civil.Serialize(stream, 19);
    entity.RemoveComponent(&civil);
    entity.RemoveComponent(&capacity);
    civil.Release();
    capacity.Release();
}

// The manager makes the components of a fireman and two civilians, which enter its level, and reads
// the record; then they leave and lose their components again.
void ReadLevel(kxStreamBin& stream)
{
    sacActorManager manager;
    manager.Init(nullptr);
    weEntity* actors[] = {s_passenger, s_civilians[0], s_civilians[1]};
    for (weEntity* e : actors)
    {
        manager.CreateComponents(e, e->GetPropertySet());
        manager.OnEntityEnterLevel(0, e);
    }
    (void)manager.LevelSerialize(0, stream, 19);
    for (weEntity* e : actors)
    {
        manager.OnEntityLeaveLevel(0, e);
        manager.DestroyComponents(e);
    }
    manager.LevelRelease(0);
    manager.Release();
}

void Read(uint16_t entityType, kxStreamBin& stream, bool unitBlock, bool canonUnit = false)
{
    weEntity entity;
    entity.SetType(entityType);
    wpPropertySet canonClass;
    if (canonUnit)
    {
        canonClass.DeclareU32("UNIT", "Type", nullptr, 0x10)->SetRaw(sacUNIT_KIND_WATER_CANON);
        entity.GetPropertySet()->SetTemplate(&canonClass);
    }
    sacCoCapacity capacity;
    capacity.Init(&entity, entity.GetPropertySet(), weCOMP_SAC_CAPACITY);
    entity.AddComponent(&capacity);
    if (sacUnitCapacitiesSet* set = capacity.GetUnitSet())
        set->embarkCapacity = 3;
    sacCoUnit unit;
    unit.Setup(&entity, entity.GetPropertySet(), weCOMP_SAC_UNIT, nullptr);
    entity.AddComponent(&unit);
    if (canonUnit)
        unit.GiveHelicopterPart();
    if (unitBlock)
        (void)unit.Serialize(stream, 19);
    else
        (void)unit.sacCoSimuActor::Serialize(stream, 19);
    entity.RemoveComponent(&unit);
    entity.RemoveComponent(&capacity);
    unit.Release();
    capacity.Release();
}
void ReadAnimation(uint8_t reader, kxStreamBin& stream)
{
    if (reader == 3)
    {
        motMotionData data;
        (void)data.Serialize(stream);
        motActorMotion motion;
        motion.Build(data);
        mmMatrix44 root;
        for (float frame : {-1.0f, 0.0f, 0.5f, motion.GetEndFrame() * 0.5f, motion.GetEndFrame(), 1e30f})
        {
            motion.EvalNodeAtFrame(root, motActorMotion::ROOT_BONE, frame);
            (void)motion.GetRootTranslationAtFrame(frame);
        }
        return;
    }
    weEntity entity;
    entity.SetType(sbENTITY_FIREMAN);
    if (reader == 2)
    {
        sanCoAnimPlayList list;
        list.Init(&entity, entity.GetPropertySet(), weCOMP_SAN_ANIM_PLAY_LIST);
        (void)list.Serialize(stream, 19);
        list.Release();
        return;
    }
    sanCoAnimPlayer player;
    player.Init(&entity, entity.GetPropertySet(), weCOMP_SAN_ANIM_PLAYER);
    (void)player.Serialize(stream, reader == 0 ? 19 : 1);
    player.Release();
}
void ReadZone(uint8_t reader, kxStreamBin& stream)
{
    weEntity entity;
    entity.SetType(reader == 0 ? sbENTITY_TRIGGER : sbENTITY_ITEM);
    if (reader == 0)
    {
        sacCoTrigger trigger;
        trigger.Setup(&entity, entity.GetPropertySet(), weCOMP_SAC_TRIGGER);
        if (trigger.Serialize(stream, 19))
        {
            trigger.OnEntityMoved(s_passenger->GetUID());
            trigger.Update();
            trigger.OnEntityRemoved(s_passenger->GetUID());
            trigger.Update();
        }
        trigger.Release();
        return;
    }
    sacCoTeleport teleport;
    teleport.Setup(&entity, entity.GetPropertySet(), nullptr, weCOMP_SAC_TELEPORT);
    if (teleport.Serialize(stream, 19))
    {
        teleport.EnterLevel();
        sbSPosition end;
        (void)teleport.GetLowerEnd(end);
        teleport.LeaveLevel();
    }
    teleport.Release();
}
void ReadPart(uint8_t reader, kxStreamBin& stream)
{
    if (reader == 2)
    {
        sacUnitHelico helicopter;
        (void)helicopter.Serialize(stream);
        return;
    }
    // A canon on a unit without a grid or a supplier: whatever the record says, it finds none.
    weEntity entity;
    entity.SetType(sbENTITY_FIREMAN);
    sacCoCapacity capacity;
    capacity.Init(&entity, entity.GetPropertySet(), weCOMP_SAC_CAPACITY);
    entity.AddComponent(&capacity);
    {
        sacUnitCanon canon;
        canon.Setup(&entity, entity.GetPropertySet(), nullptr, nullptr, nullptr, nullptr);
        if (canon.Serialize(stream))
        {
            cglSFrameInfo step{};
            step.dt = step.step = 0.04f;
            canon.SetDeployed(true);
            canon.Update(&step);
            (void)canon.SetWaterWall(true, mmPnt3<float>(100.0f, 0.0f, 0.0f));
            canon.Update(&step);
            (void)canon.SetWaterWall(false, mmPnt3<float>());
            canon.SetDeployed(false);
        }
    }
    entity.RemoveComponent(&capacity);
    capacity.Release();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool ready = SetUpWorld();
    (void)ready;
    if (size < 1)
        return 0;
    kxStreamBin stream;
    if (size > 1)
        stream.CopyFrom(data + 1, static_cast<uint32_t>(size - 1), 0);
    stream.SetDirection(kxSTREAM_READ);
    if (data[0] >= 0xA0 && data[0] <= 0xA3)
    {
        ReadAnimation(static_cast<uint8_t>(data[0] - 0xA0), stream);
        return 0;
    }
    if (data[0] == 0xB0 || data[0] == 0xB1)
    {
        ReadZone(static_cast<uint8_t>(data[0] - 0xB0), stream);
        return 0;
    }
    if (data[0] == 0xC0)
    {
        Read(sbENTITY_FIREMAN, stream, true, true);
        return 0;
    }
    if (data[0] == 0xC1 || data[0] == 0xC2)
    {
        ReadPart(static_cast<uint8_t>(data[0] - 0xC0), stream);
        return 0;
    }
    switch (data[0] % 5)
    {
    case 0: Read(sbENTITY_FIREVEHICLE, stream, false); break;
    case 1: Read(sbENTITY_FIREVEHICLE, stream, true); break;
    case 2: Read(sbENTITY_FIREMAN, stream, true); break;
    case 3: ReadCivil(stream); break;
    default: ReadLevel(stream); break;
    }
    return 0;
}
