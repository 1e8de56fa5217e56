// The simulation actor: stamina, breathing reserve, fire resistance and life under the losses of a
// step; fainting and dying; passengers boarding and leaving a vehicle; the actor's record.
#include "CORE/CoreGameLoop/cglSFrameInfo.h"
#include "KXLIB/Core/kxStreamBin.h"
#include "SIMU/SimuActor/sacActiveEntityList.h"
#include "SIMU/SimuActor/sacCoCapacity.h"
#include "SIMU/SimuActor/sacCoDamageState.h"
#include "SIMU/SimuActor/sacCoUnit.h"
#include "SIMU/SimuActor/sacUnitCapacitiesSet.h"
#include "SIMU/SimuAnim/sanCoAnimPlayer.h"
#include "SIMU/SimuBase/sbHooks.h"
#include "tests/KXLIB/Core/kxErrorCapture.h"
#include "tests/SIMU/SimuBase/sbSpatialTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// Free places the debark hook gives: the next answer (false: no place), and what it was asked.
struct FreePlaces
{
    // Used up from the front, one answer for each search; once empty, each further search finds no
    // place.
    std::vector<bool> answers;
    std::vector<float> radii;
};
// Shared by the hook and the tests, since the hook is a free function without access to the
// fixture. SetUp empties it so that no answer carries over to another test.
FreePlaces s_places;

// Stands in for the search for a free position. It notes the radius, takes the next answer and, on
// success only, puts the place 150 units along x from the given point; on failure out is left
// untouched.
bool FindFreePlace(mmPnt3<float>* out, const mmPnt3<float>& point, float radius, weEntity*, void*)
{
    s_places.radii.push_back(radius);
    // The test for emptiness must come first, because front() on an empty vector is undefined.
    const bool ok = !s_places.answers.empty() && s_places.answers.front();
    if (!s_places.answers.empty())
        s_places.answers.erase(s_places.answers.begin());
    if (ok)
        *out = point + mmPnt3<float>(150.0f, 0.0f, 0.0f);
    return ok;
}

// Plain pointers to an entity and its parts, copied freely by the tests. Nothing is owned here:
// the components belong to the fixture's list, and set is obtained from the capacity component.
struct Actor
{
    weEntity* entity;
    sacCoUnit* unit;
    sacUnitCapacitiesSet* set;
    sacCoDamageState* damage;
    sanCoAnimPlayer* player;
};

class sacCoSimuActorTest : public sbSpatialFixture
{
protected:
    void SetUp() override
    {
        sbSpatialFixture::SetUp();
        // Damage states reach the list through this static pointer, whereas units receive the same
        // list in Setup. Both must be given the same object for the tests to see the entries of
        // both.
        sacCoDamageState::s_SetActiveEntityList(&active);
        s_places = {};
        sbHookTable& h = sbGetHooks();
        h.findFreePosition = &FindFreePlace;
    }
    // The list is a member of the fixture, so the static pointer has to be cleared before the
    // fixture goes away, or it would dangle into the next test. The hook is removed for the same
    // reason of not outliving its test.
    void TearDown() override
    {
        sbGetHooks().findFreePosition = nullptr;
        sacCoDamageState::s_SetActiveEntityList(nullptr);
        sbSpatialFixture::TearDown();
    }
    // Creates a component, attaches it to the entity and keeps it in the fixture's list. The raw
    // pointer is taken before the move, as the unique_ptr is empty afterwards.
    template <class C> C* Give(weEntity* e, uint16_t id)
    {
        auto c = std::make_unique<C>();
        c->Init(e, e->GetPropertySet(), id);
        e->AddComponent(c.get());
        C* raw = c.get();
        components.push_back(std::move(c));
        return raw;
    }
    // A fireman (or a vehicle) at (x, y) with 100 life points, the given stamina, a unit set, a damage
    // state and an animation player that knows the postures.
    Actor Make(uint16_t type, float stamina, float x = 1000.0f, float y = 1000.0f)
    {
        weEntity* e = nullptr;
        MakePositioned(type, sbTestPose(x, y), &e);
        Actor a{};
        a.entity = e;
        a.set = Give<sacCoCapacity>(e, weCOMP_SAC_CAPACITY)->GetUnitSet();
        a.damage = Give<sacCoDamageState>(e, weCOMP_SAC_DAMAGE_STATE);
        a.damage->Link(e->GetUID());
        // The damage state and the unit set are tied together here; life is kept by the former,
        // stamina and fire resistance by the latter.
        a.damage->SetCapacitySet(a.set);
        a.damage->SetMaxLifePoints(100.0f);
        a.damage->SetLifePoints(100.0f);
        a.damage->SetCoefficients(1.0f, 1.0f, 1.0f);
        a.set->staminaPoints = stamina;
        a.player = Give<sanCoAnimPlayer>(e, weCOMP_SAN_ANIM_PLAYER);
        // Each tag serves as its own file name. These are the postures the tests expect for the
        // normal, shocked and fainted states.
        kxVector<sanSAnimDscr> tags;
        for (const char* tag : {"WAIT1", "WAITSHOCKED", "FAINT"})
        {
            sanSAnimDscr d;
            d.tag = tag;
            d.file = tag;
            tags.push_back(d);
        }
        a.player->SetAnimTags(tags);
        auto unit = std::make_unique<sacCoUnit>();
        // The unit takes the active list as an extra argument, so it uses Setup where the other
        // components go through Give and Init.
        unit->Setup(e, e->GetPropertySet(), weCOMP_SAC_UNIT, &active);
        unit->Link(e->GetUID());
        e->AddComponent(unit.get());
        a.unit = unit.get();
        components.push_back(std::move(unit));
        return a;
    }
    // Vehicles stand at (3000, 3000), away from the firemen at (1000, 1000). A place found by the
    // hook is therefore expected at x = 3150.
    Actor Vehicle(uint8_t capacity)
    {
        Actor truck = Make(sbENTITY_FIREVEHICLE, 100.0f, 3000.0f, 3000.0f);
        truck.set->embarkCapacity = capacity;
        return truck;
    }
    bool Has(weEntity* e, int32_t kind) { return active.Find(e, kind) != nullptr; }

    sacActiveEntityList active;
};

// ---------------------------------------------------------------------------------------------------
// Vital effects

struct VitalCase
{
    const char* name;
    float stamina, life, reserve, fireResistance;
    bool infiniteReserve;
    // In the order used by the rows below: life, heat, smoke, oxygen.
    sacVitalLosses losses;
    float dt, regen;
    float wantStamina, wantLife, wantReserve, wantFireResistance;
};

TEST_F(sacCoSimuActorTest, LossesOfAStepChangeStaminaReserveResistanceAndLife)
{
    // Two rows worked through. Stamina 4 against heat 10 leaves 6 uncovered, half of which hurts
    // life: 100 - 3 = 97. Reserve 4 against oxygen 10 leaves 6 unpaid; half of that plus smoke 2
    // takes 5 from stamina: 50 - 5 = 45. Note also that fire resistance is not used up by heat,
    // but is by a life loss: 8 against 5 leaves resistance 0 and life 97.
    const VitalCase cases[] = {
        {"heat eats stamina", 50, 100, 0, 0, false, {0, 10, 0, 0}, 1, 0, 40, 100, 0, 0},
        {"fire resistance makes heat free", 50, 100, 0, 5, false, {0, 10, 0, 0}, 1, 0, 50, 100, 0, 5},
        {"half the heat stamina cannot cover hurts life", 4, 100, 0, 0, false, {0, 10, 0, 0}, 1, 0, 0, 97, 0, 0},
        {"resistance absorbs the life loss first", 50, 100, 0, 5, false, {8, 0, 0, 0}, 1, 0, 50, 97, 0, 0},
        {"the reserve pays the oxygen", 50, 100, 20, 0, false, {0, 0, 0, 5}, 1, 0, 50, 100, 15, 0},
        {"an infinite reserve keeps its points", 50, 100, 20, 0, true, {0, 0, 0, 5}, 1, 0, 50, 100, 20, 0},
        {"half the unpaid oxygen costs stamina", 50, 100, 4, 0, false, {0, 0, 2, 10}, 1, 0, 45, 100, 0, 0},
        {"no reserve: the smoke costs stamina", 50, 100, 0, 0, false, {0, 0, 6, 0}, 1, 0, 44, 100, 0, 0},
        {"stamina never ends above life", 80, 60, 0, 0, false, {0, 0, 0, 0}, 1, 0, 60, 60, 0, 0},
        {"stamina follows the life just lost", 60, 60, 0, 0, false, {10, 0, 0, 0}, 1, 0, 50, 50, 0, 0},
        {"stamina regenerates below life", 50, 100, 0, 0, false, {0, 0, 0, 0}, 0.5f, 10, 55, 100, 0, 0},
    };
    for (const VitalCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A new actor for every row, so losses do not add up. Make sets life to 100, which is why
        // the row's own life is put in afterwards.
        Actor a = Make(sbENTITY_FIREMAN, c.stamina);
        a.damage->SetLifePoints(c.life);
        a.set->reserve.reservePoints = c.reserve;
        a.set->reserve.reserveMax = 100.0f;
        a.set->reserve.infiniteReserve = c.infiniteReserve;
        a.set->fireResistanceMax = 10.0f;
        a.set->fireResistance = c.fireResistance;
        a.set->staminaRegen = c.regen;
        // Regeneration is scaled by the step: 10 per unit of time over 0.5 adds 5. Stamina is held
        // to the life left after the losses, so 60 stamina with 60 life ends at 50 when 10 life is
        // lost.
        a.unit->ApplyVitalEffects(c.losses, c.dt);
        EXPECT_FLOAT_EQ(a.set->staminaPoints, c.wantStamina);
        EXPECT_FLOAT_EQ(a.damage->GetLifePoints(), c.wantLife);
        EXPECT_FLOAT_EQ(a.set->reserve.reservePoints, c.wantReserve);
        EXPECT_FLOAT_EQ(a.set->fireResistance, c.wantFireResistance);
    }
}

TEST_F(sacCoSimuActorTest, AHurtActorIsListedWhileItLosesAndAFiremanLowOnStaminaFearsHeat)
{
    Actor a = Make(sbENTITY_FIREMAN, 100.0f);
    // The fear of heat starts below this share of life: with 100 life the limit is 50 stamina. The
    // first step leaves 90, the second 40, and only then does the countdown entry appear.
    a.set->heatAwareStaminaPercentMax = 0.5f;
    a.unit->ApplyVitalEffects({0, 10, 0, 0}, 1.0f);
    EXPECT_TRUE(Has(a.entity, sacACTIVE_HURT));
    EXPECT_EQ(a.damage->GetHurtBySurroundings(), 1);
    EXPECT_FALSE(Has(a.entity, sacACTIVE_COUNTDOWN_2)) << "90 stamina is above half of 100 life";
    a.unit->ApplyVitalEffects({0, 50, 0, 0}, 1.0f);
    ASSERT_TRUE(Has(a.entity, sacACTIVE_COUNTDOWN_2));
    EXPECT_EQ(active.Find(a.entity, sacACTIVE_COUNTDOWN_2)->data, 2);
    // A step without losses takes the actor off the hurt list and resets the flag, so
    // ApplyVitalEffects has to be called on quiet steps too.
    a.unit->ApplyVitalEffects({}, 1.0f);
    EXPECT_FALSE(Has(a.entity, sacACTIVE_HURT));
    EXPECT_EQ(a.damage->GetHurtBySurroundings(), 0);
}

// ---------------------------------------------------------------------------------------------------
// Vital states

TEST_F(sacCoSimuActorTest, NoStaminaFaintsThenNoLifeKillsAndTheDeadStayDead)
{
    Actor a = Make(sbENTITY_FIREMAN, 5.0f);
    // Heat 10 empties the 5 stamina, and half of the other 5 costs 2.5 life. Life stays above
    // zero, so the check that follows finds a fainted actor and not a dead one.
    a.unit->ApplyVitalEffects({0, 10, 0, 0}, 1.0f);
    a.unit->CheckVitalState();
    EXPECT_EQ(a.unit->GetVitalState(), sacVITAL_FAINTED);
    EXPECT_STREQ(a.player->GetRequestedAnim().tag.GetText(), "FAINT");
    EXPECT_TRUE(a.set->actions.couldBeRescue);
    EXPECT_EQ(active.Find(a.entity, 0), nullptr) << "fainting clears the entity's entries";
    // Kept for comparison after death: an unchanged request number shows that no second posture
    // was asked for.
    const int32_t faintRequest = a.player->GetCurrentRequest();

    a.damage->SetLifePoints(0.0f);
    a.unit->CheckVitalState();
    EXPECT_EQ(a.unit->GetVitalState(), sacVITAL_DEAD);
    EXPECT_FALSE(a.set->actions.couldBeRescue);
    EXPECT_EQ(a.player->GetCurrentRequest(), faintRequest) << "already lying: no new posture";

    // Tries the other states as well as the value 7; none of them may bring a dead actor back, nor
    // restore its life points.
    for (uint32_t state : {0u, 1u, 2u, 3u, 7u})
    {
        a.unit->SetState(state);
        EXPECT_EQ(a.unit->GetVitalState(), sacVITAL_DEAD) << state;
    }
    EXPECT_FLOAT_EQ(a.damage->GetLifePoints(), 0.0f);
    // A missing frame must be tolerated.
    a.unit->Update(nullptr);
    cglSFrameInfo step{};
    step.dt = 1.0f;
    // For a living actor this rate would add 10 stamina in the step of 1.0 below, so the 0 that
    // remains comes from being dead.
    a.set->staminaRegen = 10.0f;
    a.unit->Update(&step);
    EXPECT_FLOAT_EQ(a.set->staminaPoints, 0.0f) << "the dead do not regenerate";
}

TEST_F(sacCoSimuActorTest, WakingUpRestoresEmptyLifeAndStaminaAndStateTwoIsIgnored)
{
    Actor a = Make(sbENTITY_FIREMAN, 50.0f);
    a.unit->SetState(2);
    EXPECT_EQ(a.unit->GetVitalState(), sacVITAL_NORMAL);
    // Fainting by a direct SetState empties the stamina as well; it was 50 before.
    a.unit->SetState(sacVITAL_FAINTED);
    EXPECT_FLOAT_EQ(a.set->staminaPoints, 0.0f);
    // The stamina returns to the 100 life points, not to the 50 it had before fainting.
    a.unit->SetState(sacVITAL_SHOCKED);
    EXPECT_EQ(a.unit->GetVitalState(), sacVITAL_SHOCKED);
    EXPECT_FLOAT_EQ(a.set->staminaPoints, 100.0f) << "stamina comes back to the life points";
    EXPECT_STREQ(a.player->GetRequestedAnim().tag.GetText(), "WAITSHOCKED");
    EXPECT_TRUE(a.set->actions.couldBeRescue);
    // The rescue flag follows the state: set while fainted or shocked, cleared when normal or
    // dead.
    a.unit->SetState(sacVITAL_NORMAL);
    EXPECT_STREQ(a.player->GetRequestedAnim().tag.GetText(), "WAIT1");
    EXPECT_FALSE(a.set->actions.couldBeRescue);
}

TEST_F(sacCoSimuActorTest, ACarrierNeitherFaintsNorDiesAndAVehicleOnlyDies)
{
    Actor carrier = Make(sbENTITY_FIREMAN, 0.0f);
    // Any UID other than 0 marks the unit as carrying; no entity with this number is needed for
    // the check. With life and stamina both at 0, the load alone keeps the carrier in its normal
    // state.
    carrier.unit->SetCarriedEntity(12345);
    carrier.damage->SetLifePoints(0.0f);
    carrier.unit->CheckVitalState();
    EXPECT_EQ(carrier.unit->GetVitalState(), sacVITAL_NORMAL);
    // Carrying only postpones the outcome: once the load is gone, the next check finds life at 0
    // and the unit dies.
    carrier.unit->SetCarriedEntity(0);
    carrier.unit->CheckVitalState();
    EXPECT_EQ(carrier.unit->GetVitalState(), sacVITAL_DEAD);

    Actor truck = Vehicle(2);
    truck.set->staminaPoints = 0.0f;
    truck.unit->CheckVitalState();
    EXPECT_EQ(truck.unit->GetVitalState(), sacVITAL_NORMAL) << "vehicles do not faint";
    // Request number 0 means the player has not been asked for anything yet.
    EXPECT_EQ(truck.player->GetCurrentRequest(), 0);
    truck.damage->SetLifePoints(0.0f);
    truck.unit->CheckVitalState();
    EXPECT_EQ(truck.unit->GetVitalState(), sacVITAL_DEAD);
    EXPECT_EQ(truck.player->GetCurrentRequest(), 0) << "vehicles play no posture";
}

// ---------------------------------------------------------------------------------------------------
// Passengers

TEST_F(sacCoSimuActorTest, BoardingStopsAtTheEmbarkCapacityAndCountsOnce)
{
    Actor truck = Vehicle(2);
    Actor f1 = Make(sbENTITY_FIREMAN, 50.0f);
    Actor f2 = Make(sbENTITY_FIREMAN, 50.0f);
    Actor f3 = Make(sbENTITY_FIREMAN, 50.0f);
    EXPECT_TRUE(truck.unit->Embark(f1.entity));
    // Boarding twice succeeds but takes no second place, which leaves room for f2 in a vehicle of
    // two.
    EXPECT_TRUE(truck.unit->Embark(f1.entity)) << "aboard already";
    EXPECT_TRUE(truck.unit->Embark(f2.entity));
    EXPECT_FALSE(truck.unit->Embark(f3.entity)) << "full";
    // Passengers are kept in the order they boarded.
    EXPECT_EQ(truck.unit->GetPassengers(), (kxVector<uint32_t>{f1.entity->GetUID(), f2.entity->GetUID()}));
    EXPECT_EQ(truck.set->nbEmbarkedEntities, 2);
    EXPECT_TRUE(f1.set->IsEmbarked());
    EXPECT_FALSE(f3.set->IsEmbarked());
    EXPECT_TRUE(Has(f1.entity, sacACTIVE_MOVE_OUT));

    EXPECT_FALSE(f1.unit->Embark(f3.entity)) << "a fireman is no vehicle";
    EXPECT_FALSE(truck.unit->Embark(truck.entity));
    EXPECT_FALSE(truck.unit->Embark(nullptr));
    weEntity* crate = MakeEntity(sbENTITY_ITEM);
    // Makes room for a third passenger, so that the refusal of the crate can only come from its
    // missing capacity component and not from a full vehicle.
    truck.set->embarkCapacity = 3;
    EXPECT_FALSE(truck.unit->Embark(crate)) << "no capacity component: cannot ride";
}

TEST_F(sacCoSimuActorTest, DebarkingPutsThePassengerOnAFreePlaceOrKeepsItAboard)
{
    Actor truck = Vehicle(2);
    Actor f1 = Make(sbENTITY_FIREMAN, 50.0f);
    Actor walker = Make(sbENTITY_FIREMAN, 50.0f);
    ASSERT_TRUE(truck.unit->Embark(f1.entity));

    // Success without a search: the hook has not been asked, so the list of radii is still empty.
    EXPECT_TRUE(truck.unit->Debark(walker.entity)) << "not aboard: nothing to do";
    EXPECT_TRUE(s_places.radii.empty());
    {
        kxErrorCapture capture;
        // The only answer is a refusal. The passenger then stays in the list and keeps its
        // embarked flag, and the failure is reported.
        s_places.answers = {false};
        EXPECT_FALSE(truck.unit->Debark(f1.entity));
        bool reported = false;
        for (const kxCapturedReport& r : capture.Reports())
            reported |= r.code == kxERR_TRACE && r.text.find("There is no way out for the passager") != std::string::npos;
        EXPECT_TRUE(reported);
    }
    // A single entry shows that one debarking makes one search.
    EXPECT_EQ(s_places.radii, (std::vector<float>{1000.0f})) << "no transport dummy: around the vehicle";
    EXPECT_TRUE(truck.unit->IsPassenger(f1.entity->GetUID()));
    EXPECT_TRUE(f1.set->IsEmbarked());

    s_places.answers = {true};
    EXPECT_TRUE(truck.unit->Debark(f1.entity));
    EXPECT_TRUE(truck.unit->GetPassengers().empty());
    EXPECT_EQ(truck.set->nbEmbarkedEntities, 0);
    EXPECT_FALSE(f1.set->IsEmbarked());
    EXPECT_TRUE(Has(f1.entity, sacACTIVE_SHOW));
    sbSPosition pose;
    // The hook moves the point by 150 along x only, so the vehicle's (3000, 3000) becomes (3150,
    // 3000) for the passenger.
    static_cast<sbCoSimplePosition*>(f1.entity->GetComponent(weCOMP_SB_ENTITY_POSITION))->GetPosition(pose);
    EXPECT_FLOAT_EQ(pose.position.x, 3150.0f);
    EXPECT_FLOAT_EQ(pose.position.y, 3000.0f);
}

TEST_F(sacCoSimuActorTest, ADeadVehicleLetsOutEveryPassengerItCanPlace)
{
    Actor truck = Vehicle(3);
    Actor f1 = Make(sbENTITY_FIREMAN, 50.0f);
    Actor f2 = Make(sbENTITY_FIREMAN, 50.0f);
    Actor f3 = Make(sbENTITY_FIREMAN, 50.0f);
    for (const Actor* f : {&f1, &f2, &f3})
        ASSERT_TRUE(truck.unit->Embark(f->entity));
    // One answer for each passenger in boarding order: f1 gets a place, f2 does not, f3 does. The
    // refusal in the middle must not end the unloading, so f2 alone remains aboard the dead
    // vehicle.
    s_places.answers = {true, false, true};
    kxErrorCapture capture;
    truck.damage->SetLifePoints(0.0f);
    truck.unit->CheckVitalState();
    EXPECT_EQ(truck.unit->GetVitalState(), sacVITAL_DEAD);
    EXPECT_EQ(truck.unit->GetPassengers(), (kxVector<uint32_t>{f2.entity->GetUID()}));
    EXPECT_FALSE(f1.set->IsEmbarked());
    EXPECT_TRUE(f2.set->IsEmbarked());
}

// ---------------------------------------------------------------------------------------------------
// Record

TEST_F(sacCoSimuActorTest, TheRecordKeepsKindAndLivePassengersWithinTheCapacity)
{
    Actor truck = Vehicle(2);
    Actor f1 = Make(sbENTITY_FIREMAN, 50.0f);
    Actor f2 = Make(sbENTITY_FIREMAN, 50.0f);
    truck.unit->SetKind(7);
    ASSERT_TRUE(truck.unit->Embark(f1.entity));
    ASSERT_TRUE(truck.unit->Embark(f2.entity));
    kxStreamBin out;
    out.SetDirection(kxSTREAM_WRITE);
    // The qualified call bypasses any override in sacCoUnit and writes the actor's part alone. The
    // byte positions worked out below depend on that, since the data must end with this part's END
    // tag.
    ASSERT_TRUE(truck.unit->sacCoSimuActor::Serialize(out, 19));
    std::vector<uint8_t> bytes(out.GetBuffer(), out.GetBuffer() + out.GetSize());

    // Reads the bytes into another actor through the same qualified call. Empty data skips the
    // copy, leaving an empty stream.
    auto read = [&](const std::vector<uint8_t>& data, Actor& into) {
        kxStreamBin in;
        if (!data.empty())
        {
            EXPECT_TRUE(in.CopyFrom(data.data(), static_cast<uint32_t>(data.size()), 0));
        }
        in.SetDirection(kxSTREAM_READ);
        return into.unit->sacCoSimuActor::Serialize(in, 19);
    };
    Actor copy = Vehicle(2);
    ASSERT_TRUE(read(bytes, copy));
    EXPECT_EQ(copy.unit->GetKind(), 7);
    EXPECT_EQ(copy.unit->GetPassengers(), truck.unit->GetPassengers());
    EXPECT_EQ(copy.set->nbEmbarkedEntities, 2);

    // The passenger list sits just before the END tag: count, then two UIDs.
    const size_t countAt = bytes.size() - 4 - 4 * 2 - 4;
    // A record whose passenger list is replaced: the count and UIDs to write, the capacity of the
    // vehicle that reads it, whether reading succeeds and how many passengers remain.
    struct Mend
    {
        const char* name;
        uint8_t capacity;
        uint32_t count;
        std::vector<uint32_t> uids;
        bool ok;
        size_t kept;
    };
    // Too many passengers or an unknown UID only shorten the list, and the record is still
    // accepted. An impossible count refuses it. 0x40000000 UIDs of 4 bytes make exactly 2 to the
    // power of 32, which wraps to 0 in 32 bits, so a size check multiplied in that width would let
    // it through.
    const Mend cases[] = {
        {"beyond the capacity", 1, 2, {f1.entity->GetUID(), f2.entity->GetUID()}, true, 1},
        {"a UID of nobody", 2, 2, {f1.entity->GetUID(), 0xDEAD}, true, 1},
        {"a count beyond the bytes left", 2, 0x40000000, {f1.entity->GetUID(), f2.entity->GetUID()}, false, 0},
    };
    for (const Mend& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Everything before the count is kept as written; count, UIDs and END tag are then added
        // again.
        std::vector<uint8_t> data(bytes.begin(), bytes.begin() + countAt);
        // Appends a number with its lowest byte first, so 2 becomes 02 00 00 00, the layout the
        // stream reads back.
        auto put = [&](uint32_t v) {
            for (int i = 0; i < 4; ++i)
                data.push_back(static_cast<uint8_t>(v >> (8 * i)));
        };
        put(c.count);
        for (uint32_t uid : c.uids)
            put(uid);
        // The last four bytes of the original record are its END tag.
        data.insert(data.end(), bytes.end() - 4, bytes.end());
        Actor into = Vehicle(c.capacity);
        kxErrorCapture capture;
        EXPECT_EQ(read(data, into), c.ok);
        EXPECT_EQ(into.unit->GetPassengers().size(), c.kept);
        // Each row must leave a report, including the two that are read successfully with fewer
        // passengers.
        EXPECT_FALSE(capture.Reports().empty());
    }
    // Every shorter length, from nothing to one byte less than the whole, must be refused. The
    // vehicle is new each time, and the capture takes up the reports of each cut.
    for (size_t cut = 0; cut < bytes.size(); ++cut)
    {
        std::vector<uint8_t> data(bytes.begin(), bytes.begin() + cut);
        Actor into = Vehicle(2);
        kxErrorCapture capture;
        EXPECT_FALSE(read(data, into)) << cut;
    }
}

TEST_F(sacCoSimuActorTest, AnOldLevelMovesTheComponentPartOnly)
{
    Actor truck = Vehicle(2);
    Actor f1 = Make(sbENTITY_FIREMAN, 50.0f);
    ASSERT_TRUE(truck.unit->Embark(f1.entity));
    kxStreamBin old;
    old.SetDirection(kxSTREAM_WRITE);
    // Level 9 is written without the actor's own block and level 10 with it. The same actor is
    // used for both, so the difference in size is that block.
    ASSERT_TRUE(truck.unit->sacCoSimuActor::Serialize(old, 9));
    kxStreamBin blocked;
    blocked.SetDirection(kxSTREAM_WRITE);
    ASSERT_TRUE(truck.unit->sacCoSimuActor::Serialize(blocked, 10));
    // With one passenger the block comes to 21 bytes: five fields of 4 bytes (two tags, kind,
    // count and the UID) and a version of 1 byte. Each further passenger would add 4.
    EXPECT_EQ(blocked.GetSize() - old.GetSize(), 4u + 1u + 4u + 4u + 4u + 4u) << "tags, version, kind, count, one UID";
}
} // namespace
