// Capacity sets and the capacity gates: which commands a unit may run, which entities may be their
// targets, stamina and fire resistance, the resupply scan and the set records.
#include "CORE/CoreGameLoop/cglSFrameInfo.h"
#include "KXLIB/Core/kxStreamBin.h"
#include "SIMU/SimuActor/sacCoCapacity.h"
#include "SIMU/SimuActor/sacCoDamageState.h"
#include "SIMU/SimuActor/sacCoItem.h"
#include "SIMU/SimuActor/sacCoUnit.h"
#include "SIMU/SimuActor/sacItemCapacitiesSet.h"
#include "SIMU/SimuActor/sacUnitCapacitiesSet.h"
#include "SIMU/SimuBase/sbGridManager.h"
#include "WORLD/WorldBase/wbTag.h"
#include "WORLD/WorldBase/wpProperty.h"
#include "WORLD/WorldBase/wpPropertySet.h"
#include "WORLD/WorldBase/wbF32Property.h"
#include "tests/SIMU/SimuBase/sbSpatialTestSupport.h"

#include <limits>

namespace
{
// Fixture for entities built part by part: Make gives the position, the capacity and, for firemen
// and fire vehicles, the unit. Damage state and item component are added with Give by the tests
// that need them.
class sacCoCapacityTest : public sbSpatialFixture
{
protected:
    // An entity of the type with a capacity component (and a unit component for units).
    sacCoCapacity* Make(uint16_t type, weEntity** out = nullptr, const sbSPosition& pose = sbTestPose(0, 0))
    {
        weEntity* e = nullptr;
        MakePositioned(type, pose, &e);
        if (type == sbENTITY_FIREMAN || type == sbENTITY_FIREVEHICLE)
            Give<sacCoUnit>(e, weCOMP_SAC_UNIT)->Link(e->GetUID());
        auto* capacity = Give<sacCoCapacity>(e, weCOMP_SAC_CAPACITY);
        if (out)
            *out = e;
        return capacity;
    }
    template <class C> C* Give(weEntity* e, uint16_t id)
    {
        auto c = std::make_unique<C>();
        c->Init(e, e->GetPropertySet(), id);
        e->AddComponent(c.get());
        C* raw = c.get();
        components.push_back(std::move(c));
        return raw;
    }
    // The cast is unchecked and the result is null for an entity without a unit component, so this
    // is for firemen and fire vehicles.
    static sacCoUnit* Unit(weEntity* e) { return static_cast<sacCoUnit*>(e->GetComponent(weCOMP_SAC_UNIT)); }
};
} // namespace

TEST_F(sacCoCapacityTest, AFiremanCarryingAVictimMayOnlyMoveClimbOrDropIt)
{
    weEntity* e = nullptr;
    sacCoCapacity* capacity = Make(sbENTITY_FIREMAN, &e);
    sacCapacityActions& a = capacity->GetUnitSet()->actions;
    // These abilities are switched on so that a refusal in the table comes from the carried victim
    // and not from a missing ability.
    a.canMove = a.canLadder = a.canUse = a.canAttackFire = a.canCarry = true;
    Unit(e)->SetCarriedEntity(5000999);
    // The lower-case cmdmoveto is accepted as well, so command names are matched here without
    // regard to case, unlike the target names in the next test.
    const struct
    {
        const char* command;
        bool accepted;
    } cases[] = {{"CmdMoveTo", true},       {"cmdmoveto", true},         {"CmdEscape", true},
                 {"CmdMoveToAmbulance", true}, {"CmdTeleport", true},    {"CmdLadder", true},
                 {"CmdStaticLadder", true}, {"CmdDrop", true},           {"CmdEmbark", false},
                 {"CmdUse", false},         {"CmdAttackFire", false},    {"CmdCarry", false}};
    for (const auto& c : cases)
        EXPECT_EQ(capacity->CanDoCommand(c.command), c.accepted) << c.command;
    // UID 0 means empty hands. That turns the rule round: embarking and using are open again, and
    // dropping is refused because there is nothing to drop.
    Unit(e)->SetCarriedEntity(0);
    EXPECT_TRUE(capacity->CanDoCommand("CmdEmbark"));
    EXPECT_TRUE(capacity->CanDoCommand("CmdUse"));
    EXPECT_FALSE(capacity->CanDoCommand("CmdDrop"));
    EXPECT_FALSE(capacity->CanDoCommand(nullptr));
}

TEST_F(sacCoCapacityTest, ItemTargetsAreNamedExactlyAndResupplyDependsOnTheRadius)
{
    sacCoCapacity* item = Make(sbENTITY_ITEM);
    sacItemCapacitiesSet* set = item->GetItemSet();
    set->couldBeUse = true;
    EXPECT_TRUE(item->CanBeCommandTarget("CmdUse", nullptr));
    EXPECT_FALSE(item->CanBeCommandTarget("cmduse", nullptr)) << "target names keep their case";
    set->reserve.resupplyPower = 5.0f;
    // With the power held at 5, the radius picks the command: radius 0 serves CmdResupply and
    // refuses CmdResupplyVehicle, radius 300 does the opposite.
    const struct
    {
        float radius;
        bool resupply;
        bool vehicle;
    } cases[] = {{0.0f, true, false}, {300.0f, false, true}};
    for (const auto& c : cases)
    {
        set->reserve.resupplyRadius = c.radius;
        EXPECT_EQ(item->CanBeCommandTarget("CmdResupply", nullptr), c.resupply) << c.radius;
        EXPECT_EQ(item->CanBeCommandTarget("CmdResupplyVehicle", nullptr), c.vehicle) << c.radius;
    }
    EXPECT_FALSE(item->CanBeCommandTarget("CmdEscape", nullptr)) << "anything not listed is refused";
}

TEST_F(sacCoCapacityTest, AFullVehicleTakesNoMorePassengers)
{
    weEntity* e = nullptr;
    sacCoCapacity* truck = Make(sbENTITY_FIREVEHICLE, &e);
    sacUnitCapacitiesSet* set = truck->GetUnitSet();
    // Three of four seats taken leaves one free, so boarding is allowed. At four of four it is
    // refused.
    set->embarkCapacity = 4;
    set->nbEmbarkedEntities = 3;
    EXPECT_TRUE(truck->CanBeCommandTarget("CmdEmbark", nullptr));
    Unit(e)->SetFakeUnit(true);
    EXPECT_FALSE(truck->CanBeCommandTarget("CmdEmbark", nullptr)) << "a stand-in takes nobody";
    Unit(e)->SetFakeUnit(false);
    set->nbEmbarkedEntities = 4;
    EXPECT_FALSE(truck->CanBeCommandTarget("CmdEmbark", nullptr));
}

TEST_F(sacCoCapacityTest, RescueNeedsALivingVictimOnTheGround)
{
    weEntity* e = nullptr;
    sacCoCapacity* fireman = Make(sbENTITY_FIREMAN, &e);
    auto* damage = Give<sacCoDamageState>(e, weCOMP_SAC_DAMAGE_STATE);
    fireman->GetUnitSet()->actions.couldBeRescue = true;
    // Stamina decides whether he stands and life points whether he lives: 10 stamina is refused, 0
    // stamina with 50 life is accepted, 0 stamina with 0 life is refused. couldBeRescue stays on
    // throughout.
    fireman->GetUnitSet()->staminaPoints = 10.0f;
    damage->SetMaxLifePoints(100.0f);
    damage->SetLifePoints(50.0f);
    EXPECT_FALSE(fireman->CanBeCommandTarget("CmdRescue", nullptr)) << "still on his feet";
    fireman->GetUnitSet()->staminaPoints = 0.0f;
    EXPECT_TRUE(fireman->CanBeCommandTarget("CmdRescue", nullptr));
    damage->SetLifePoints(0.0f);
    EXPECT_FALSE(fireman->CanBeCommandTarget("CmdRescue", nullptr)) << "dead";
}

TEST_F(sacCoCapacityTest, StaminaAndFireResistanceReturnWhatTheyCouldNotCover)
{
    sacCoCapacity* capacity = Make(sbENTITY_FIREMAN);
    sacUnitCapacitiesSet* set = capacity->GetUnitSet();
    // The setter clamps at zero and returns the shortfall: -3 stores 0 and gives back 3.
    EXPECT_FLOAT_EQ(set->SetStaminaPoints(-3.0f), 3.0f);
    EXPECT_FLOAT_EQ(set->staminaPoints, 0.0f);
    // Resistance minus damage stays in the set and what is missing comes back: 10 - 4 leaves 6 and
    // returns 0, 3 - 4 leaves 0 and returns 1, and 4 - 4 lands on 0 with nothing returned. In the
    // first row the resistance lies above the maximum of 8 and is still not cut to it before the
    // damage.
    const struct
    {
        float resistance, maximum, damage, left, returned;
    } cases[] = {{10.0f, 8.0f, 4.0f, 6.0f, 0.0f}, {3.0f, 8.0f, 4.0f, 0.0f, 1.0f}, {4.0f, 8.0f, 4.0f, 0.0f, 0.0f}};
    for (const auto& c : cases)
    {
        set->fireResistance = c.resistance;
        set->fireResistanceMax = c.maximum;
        EXPECT_FLOAT_EQ(set->AbsorbFireDamage(c.damage), c.returned) << c.resistance;
        EXPECT_FLOAT_EQ(set->fireResistance, c.left) << c.resistance;
    }
    // While some fire resistance is left, heat takes no stamina and returns 0. At resistance 0 the
    // 20 points cover part of the 25, and 5 come back.
    set->fireResistance = 5.0f;
    set->staminaPoints = 20.0f;
    EXPECT_FLOAT_EQ(set->ApplyHeatStamina(10.0f, false), 0.0f);
    EXPECT_FLOAT_EQ(set->staminaPoints, 20.0f) << "heat spares a fire-proof unit";
    set->fireResistance = 0.0f;
    EXPECT_FLOAT_EQ(set->ApplyHeatStamina(25.0f, false), 5.0f);
}

TEST_F(sacCoCapacityTest, StaminaWrittenToADeadFiremanStaysZeroAndRevivesALivingOne)
{
    weEntity* e = nullptr;
    sacCoCapacity* capacity = Make(sbENTITY_FIREMAN, &e);
    auto* damage = Give<sacCoDamageState>(e, weCOMP_SAC_DAMAGE_STATE);
    damage->SetMaxLifePoints(100.0f);
    wpProperty* stamina = e->GetPropertySet()->GetProperty("CAPACITIES_PROPS", "StaminaPoints");
    ASSERT_NE(stamina, nullptr);
    damage->SetLifePoints(0.0f);
    // Written through the property rather than the field, because the reaction under test, zeroing
    // for the dead and waking the fainted, follows a property change.
    static_cast<wbF32Property*>(stamina)->SetValue(50.0f);
    EXPECT_FLOAT_EQ(capacity->GetUnitSet()->staminaPoints, 0.0f);
    damage->SetLifePoints(40.0f);
    Unit(e)->SetVitalState(sacVITAL_FAINTED);
    // Same value as before, now with 40 life points: it is kept, and the fainted fireman returns
    // to the normal state.
    static_cast<wbF32Property*>(stamina)->SetValue(50.0f);
    EXPECT_FLOAT_EQ(capacity->GetUnitSet()->staminaPoints, 50.0f);
    EXPECT_EQ(Unit(e)->GetVitalState(), sacVITAL_NORMAL);
}

TEST_F(sacCoCapacityTest, AnUnknownEntityTypeGetsNoSetAndRefusesEverything)
{
    // The component is still attached; it reports the failure once and holds a null set, which
    // both gates have to cope with when they refuse.
    sacCoCapacity* capacity = Make(sbENTITY_ROOM);
    EXPECT_EQ(capacity->GetSet(), nullptr);
    EXPECT_EQ(Reports(kxERR_FAILED), (std::vector<std::string>{"sacCoCapacity::Create : Unknown entity type"}));
    EXPECT_FALSE(capacity->CanDoCommand("CmdMoveTo"));
    EXPECT_FALSE(capacity->CanBeCommandTarget("CmdUse", nullptr));
}

TEST_F(sacCoCapacityTest, ASupplyFillsTheVehiclesAroundIt)
{
    sbGridManager grid;
    ASSERT_TRUE(grid.Init(30, 30));
    weEntity* supplierEntity = nullptr;
    sacCoCapacity* supplier = Make(sbENTITY_ITEM, &supplierEntity, sbTestPose(1000, 1000));
    auto* supplierPosition = static_cast<sbCoEntityPosition*>(supplierEntity->GetComponent(weCOMP_SB_ENTITY_POSITION));
    supplierPosition->SetGrid(&grid);
    sacCapacityReserve& supply = supplier->GetItemSet()->reserve;
    supply.resupplyPower = 10.0f;
    supply.resupplyRadius = 300.0f;
    supply.infiniteReserve = true;
    supply.reserveMax = 50.0f;
    supply.reservePoints = 50.0f;
    struct Receiver
    {
        float points;
        float received;
    };
    // One step gives power times dt, 10 * 0.1 = 1 point. 99.5 + 1 would be 100.5, so it is capped
    // at the maximum of 100; the truck already at 100 stays there.
    const Receiver receivers[] = {{99.5f, 100.0f}, {100.0f, 100.0f}};
    std::vector<weEntity*> trucks;
    for (const Receiver& r : receivers)
    {
        weEntity* e = nullptr;
        // The trucks stand at x 1100 and 1150, so 100 and 150 units from the supplier and inside
        // its radius of 300. Both are entered in the same grid cell.
        sacCoCapacity* truck = Make(sbENTITY_FIREVEHICLE, &e, sbTestPose(1100.0f + 50.0f * trucks.size(), 1000));
        truck->GetUnitSet()->reserve.reserveMax = 100.0f;
        truck->GetUnitSet()->reserve.reservePoints = r.points;
        // The scan finds vehicles through this flag on their grid cell, so placing the truck alone
        // would not be enough.
        grid.SetCellFlag(11, 10, 0x40, e);
        trucks.push_back(e);
    }
    cglSFrameInfo step{};
    step.dt = 0.1f;
    kxVector<sgINode*> nodes;
    kxVector<uint8_t> flows;
    std::set<uint32_t> uids;
    supply.ResupplyScan(&step, supplierEntity, supplierPosition, nodes, flows, uids);
    for (size_t i = 0; i < trucks.size(); ++i)
    {
        auto* capacity = static_cast<sacCoCapacity*>(trucks[i]->GetComponent(weCOMP_SAC_CAPACITY));
        EXPECT_FLOAT_EQ(capacity->GetUnitSet()->reserve.reservePoints, receivers[i].received) << i;
    }
    EXPECT_FLOAT_EQ(supply.reservePoints, 50.0f) << "an infinite supply keeps its reserve";
    EXPECT_EQ(uids, (std::set<uint32_t>{trucks[0]->GetUID(), trucks[1]->GetUID()})) << "a full one is listed too";
    // One flow entry per listed vehicle, so the full truck has one too although it took nothing.
    EXPECT_EQ(flows, (kxVector<uint8_t>{1, 1}));
    // The grid is local and dies at the end of the test, while the entities belong to the fixture,
    // so their flags are cleared first.
    for (weEntity* e : trucks)
        grid.UnsetCellFlag(11, 10, 0x40, e);
}

TEST_F(sacCoCapacityTest, ASupplyWithADamagedRadiusNeitherOverflowsNorMissesTheGrid)
{
    // Class values come from data files: a huge or infinite radius reaches the whole grid, NaN nobody.
    struct Case
    {
        float radius;
        bool fed;
    };
    // C++ leaves the conversion of 1e30, infinity or NaN to an integer undefined, so a cell range
    // worked out from the radius has to be limited before it is converted.
    const Case cases[] = {{1e30f, true}, {std::numeric_limits<float>::infinity(), true},
                          {std::numeric_limits<float>::quiet_NaN(), false}};
    for (const Case& c : cases)
    {
        sbGridManager grid;
        ASSERT_TRUE(grid.Init(30, 30));
        weEntity* supplierEntity = nullptr;
        sacCoCapacity* supplier = Make(sbENTITY_ITEM, &supplierEntity, sbTestPose(1000, 1000));
        auto* supplierPosition = static_cast<sbCoEntityPosition*>(supplierEntity->GetComponent(weCOMP_SB_ENTITY_POSITION));
        supplierPosition->SetGrid(&grid);
        sacCapacityReserve& supply = supplier->GetItemSet()->reserve;
        supply.resupplyPower = 10.0f;
        supply.resupplyRadius = c.radius;
        supply.infiniteReserve = true;
        weEntity* e = nullptr;
        // 1500 units away on each axis, about 2121 in a straight line, so the truck is out of
        // reach for an ordinary radius such as 300 and still inside the 30 by 30 grid.
        sacCoCapacity* truck = Make(sbENTITY_FIREVEHICLE, &e, sbTestPose(2500.0f, 2500.0f));
        truck->GetUnitSet()->reserve.reserveMax = 100.0f;
        truck->GetUnitSet()->reserve.reservePoints = 10.0f;
        grid.SetCellFlag(25, 25, 0x40, e);
        cglSFrameInfo step{};
        step.dt = 0.1f;
        kxVector<sgINode*> nodes;
        kxVector<uint8_t> flows;
        std::set<uint32_t> uids;
        supply.ResupplyScan(&step, supplierEntity, supplierPosition, nodes, flows, uids);
        EXPECT_EQ(uids.count(e->GetUID()), c.fed ? 1u : 0u) << c.radius;
        grid.UnsetCellFlag(25, 25, 0x40, e);
    }
}

TEST_F(sacCoCapacityTest, ASupplyItemsStepFeedsTheVehiclesAroundItAndRemembersThem)
{
    sbGridManager grid;
    ASSERT_TRUE(grid.Init(30, 30));
    weEntity* supplierEntity = nullptr;
    sacCoCapacity* supplier = Make(sbENTITY_ITEM, &supplierEntity, sbTestPose(1000, 1000));
    static_cast<sbCoEntityPosition*>(supplierEntity->GetComponent(weCOMP_SB_ENTITY_POSITION))->SetGrid(&grid);
    // SupplyStep is called on the item component, which works from the reserve in the capacity set
    // of the same entity.
    auto* item = Give<sacCoItem>(supplierEntity, weCOMP_SAC_ITEM);
    sacCapacityReserve& supply = supplier->GetItemSet()->reserve;
    supply.resupplyPower = 10.0f;
    supply.reserveMax = 50.0f;
    supply.reservePoints = 50.0f;
    weEntity* truckEntity = nullptr;
    sacCoCapacity* truck = Make(sbENTITY_FIREVEHICLE, &truckEntity, sbTestPose(1100.0f, 1000));
    truck->GetUnitSet()->reserve.reserveMax = 100.0f;
    truck->GetUnitSet()->reserve.reservePoints = 10.0f;
    grid.SetCellFlag(11, 10, 0x40, truckEntity);
    cglSFrameInfo step{};
    step.dt = 0.1f;

    supply.resupplyRadius = 0.0f;
    item->SupplyStep(&step);
    EXPECT_FLOAT_EQ(truck->GetUnitSet()->reserve.reservePoints, 10.0f) << "no radius: no supply";
    EXPECT_FALSE(item->IsResupplyNeighbour(truckEntity->GetUID()));

    // 10 * 0.1 = 1 point moves over: the truck goes from 10 to 11 and the supply from 50 to 49,
    // since infiniteReserve is not set here. The supplier does not list itself.
    supply.resupplyRadius = 300.0f;
    item->SupplyStep(&step);
    EXPECT_FLOAT_EQ(truck->GetUnitSet()->reserve.reservePoints, 11.0f);
    EXPECT_FLOAT_EQ(supply.reservePoints, 49.0f);
    EXPECT_TRUE(item->IsResupplyNeighbour(truckEntity->GetUID()));
    EXPECT_FALSE(item->IsResupplyNeighbour(supplierEntity->GetUID()));
    EXPECT_EQ(item->GetResupplyFlows(), (kxVector<uint8_t>{1}));

    // The truck's position is not changed: clearing its cell flag is enough for the next step to
    // forget it. The neighbours are thus worked out anew on each step and not added up.
    grid.UnsetCellFlag(11, 10, 0x40, truckEntity);
    item->SupplyStep(&step);
    EXPECT_FALSE(item->IsResupplyNeighbour(truckEntity->GetUID())) << "the truck drove off";
}

// ---------------------------------------------------------------------------------------------------
// Records
// ---------------------------------------------------------------------------------------------------

TEST_F(sacCoCapacityTest, AUnitSetRecordReadsBackAndAVersion25SetTakesItsDefensiveZonesFromTheOffensiveOnes)
{
    sacCoCapacity* source = Make(sbENTITY_FIREMAN);
    sacUnitCapacitiesSet* set = source->GetUnitSet();
    set->staminaPoints = 42.0f;
    // The two ranges differ, so a reader that filled the defensive one from the offensive one
    // would leave 700 in the copy and not 300.
    set->attackZoneRange = 700.0f;
    set->defensiveAttackZoneRange = 300.0f;
    set->actions.canHeal = true;
    set->reserve.efficiencies[7] = 0.25f;
    kxStreamBin out;
    out.SetDirection(kxSTREAM_WRITE);
    ASSERT_TRUE(source->Serialize(out, 2));
    sacCoCapacity* copy = Make(sbENTITY_FIREMAN);
    kxStreamBin in;
    ForReading(in, Bytes(out));
    ASSERT_TRUE(copy->Serialize(in, 2));
    EXPECT_EQ(in.GetRemaining(), 0u);
    EXPECT_FLOAT_EQ(copy->GetUnitSet()->staminaPoints, 42.0f);
    EXPECT_FLOAT_EQ(copy->GetUnitSet()->defensiveAttackZoneRange, 300.0f);
    EXPECT_TRUE(copy->GetUnitSet()->actions.canHeal);
    EXPECT_FLOAT_EQ(copy->GetUnitSet()->reserve.efficiencies[7], 0.25f);

    // Version 25: every field up to the embarked flag, no defensive zones.
    kxStreamBin old;
    // The old record is written field by field. It carries no field names, so the order and width
    // of the values below must match what the reader expects for version 25; one field too many or
    // too few shifts all that follow.
    old.SetDirection(kxSTREAM_WRITE);
    sacCapacityActions actions;
    sacCapacityFireAttack attack;
    sacCapacityReserve reserve;
    uint8_t v25 = 25;
    ASSERT_TRUE(wbSerializeTag(old, wbTAG_BEGIN) && old.Move(v25));
    sacCapacitiesSet base(sacCAPACITIES_UNIT);
    ASSERT_TRUE(base.Serialize(old, 2));
    for (float f : {10.0f, 1.0f, 1.0f, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f}) // stamina .. fire resistance maximum
        ASSERT_TRUE(old.Move(f));
    bool embarked = false;
    ASSERT_TRUE(old.MoveBool(embarked));
    float breakPower = 3.0f;
    ASSERT_TRUE(old.Move(breakPower));
    ASSERT_TRUE(actions.Serialize(old) && attack.Serialize(old) && reserve.Serialize(old));
    bool flag = false;
    // 650 and the idle range of 800 further down are the values the reader must copy into the
    // defensive fields the record lacks.
    float attackZone = 650.0f;
    ASSERT_TRUE(old.MoveBool(flag) && old.Move(attackZone) && old.MoveBool(flag));
    for (float f : {0.0f, 500.0f, 1.0f, 2.0f, 3.0f, 4.0f, 5.0f}) // tolerance .. climb speeds
        ASSERT_TRUE(old.Move(f));
    uint8_t seats = 2;
    float idleZone = 800.0f;
    float repair = 1.0f;
    ASSERT_TRUE(old.Move(seats) && old.Move(seats) && old.Move(idleZone) && old.Move(repair));
    ASSERT_TRUE(wbSerializeTag(old, wbTAG_END));
    sacUnitCapacitiesSet read;
    ForReading(in, Bytes(old));
    ASSERT_TRUE(read.Serialize(in, 2));
    EXPECT_EQ(in.GetRemaining(), 0u);
    EXPECT_FLOAT_EQ(read.breakPower, 3.0f);
    EXPECT_FLOAT_EQ(read.defensiveAttackZoneRange, 650.0f);
    EXPECT_FLOAT_EQ(read.defensiveIdleZoneRange, 800.0f);
}

TEST_F(sacCoCapacityTest, EfficienciesBeyondTheTableAreReportedAndSkipped)
{
    kxStreamBin out;
    out.SetDirection(kxSTREAM_WRITE);
    uint8_t version = 4;
    ASSERT_TRUE(wbSerializeTag(out, wbTAG_BEGIN) && out.Move(version));
    // Five more than the table of 20 holds. Each value equals its index, so entry 19 must read 19.
    uint32_t count = 25;
    ASSERT_TRUE(out.Move(count));
    for (uint32_t i = 0; i < count; ++i)
    {
        float e = static_cast<float>(i);
        ASSERT_TRUE(out.Move(e));
    }
    // The first of these lands in reservePoints. A reader that stopped after 20 efficiencies
    // without passing over the other five would take 20.0 for it instead of 7.0.
    for (float f : {7.0f, 9.0f, 0.0f, 0.0f})
        ASSERT_TRUE(out.Move(f));
    bool infinite = false;
    int32_t agent = 3;
    ASSERT_TRUE(out.MoveBool(infinite) && out.Move(agent) && wbSerializeTag(out, wbTAG_END));
    sacCapacityReserve reserve;
    kxStreamBin in;
    ForReading(in, Bytes(out));
    ASSERT_TRUE(reserve.Serialize(in));
    EXPECT_EQ(reserve.efficiencies.size(), 20u);
    EXPECT_FLOAT_EQ(reserve.efficiencies[19], 19.0f);
    EXPECT_FLOAT_EQ(reserve.reservePoints, 7.0f);
    EXPECT_EQ(reserve.fireAgent, 3);
    EXPECT_EQ(Reports(kxERR_FAILED).size(), 1u);

    // A count larger than the record stops the reader.
    kxStreamBin huge;
    huge.SetDirection(kxSTREAM_WRITE);
    // The count promises over two billion floats, about 8.6 GB, and the record ends right behind
    // it. The reader must fail for want of data and not work through the count.
    count = 0x7FFFFFFF;
    ASSERT_TRUE(wbSerializeTag(huge, wbTAG_BEGIN) && huge.Move(version) && huge.Move(count));
    ForReading(in, Bytes(huge));
    EXPECT_FALSE(reserve.Serialize(in));
}
