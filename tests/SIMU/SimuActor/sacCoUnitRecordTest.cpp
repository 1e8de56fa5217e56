// A unit's setup (guard position, family name, ladder states), its timers and its record of every
// version.
#include "CORE/CoreGameLoop/cglSFrameInfo.h"
#include "KXLIB/Core/kxStreamBin.h"
#include "KXLIB/SceneObject/sgGraphic.h"
#include "SIMU/SimuActor/sacCoUnit.h"
#include "SIMU/SimuBase/sbSimUtil.h"
#include "SIMU/SimuActor/sacCoCapacity.h"
#include "SIMU/SimuActor/sacUnitCapacitiesSet.h"
#include "WORLD/WorldBase/wbTag.h"
#include "WORLD/WorldBase/wbU32Property.h"
#include "WORLD/WorldBase/wpPropertySet.h"
#include "tests/KXLIB/Core/kxErrorCapture.h"
#include "tests/SIMU/SimuBase/sbSpatialTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// The fixture makes units on positioned entities and takes them through setup, binding to a scene
// tree, timed updates and their record. The record tests write one unit and read the bytes into
// another made by the same steps, and also into units given shortened or older forms of it. The
// shared random sequence must exist before a unit is made, because setting up a fireman draws his
// name from it. Units stay owned by the fixture's component list, so the bare pointers last
// through a test.
class sacCoUnitRecordTest : public sbSpatialFixture
{
protected:
    void SetUp() override
    {
        sbSpatialFixture::SetUp();
        ASSERT_TRUE(sbSimUtil::s_Create());
    }
    void TearDown() override
    {
        sbSimUtil::s_Destroy();
        sbSpatialFixture::TearDown();
    }
    // The steps keep a fixed order: the position comes first, because Setup takes the guard
    // position from it, then Setup, Link and adding to the entity. The bare pointer is taken
    // before ownership moves to the list.
    sacCoUnit* Unit(uint16_t type, float x = 0.0f, float y = 0.0f)
    {
        weEntity* e = nullptr;
        MakePositioned(type, sbTestPose(x, y, 40.0f), &e);
        auto unit = std::make_unique<sacCoUnit>();
        unit->Setup(e, e->GetPropertySet(), weCOMP_SAC_UNIT, nullptr);
        unit->Link(e->GetUID());
        e->AddComponent(unit.get());
        sacCoUnit* raw = unit.get();
        components.push_back(std::move(unit));
        return raw;
    }
    static std::vector<uint8_t> Bytes(kxStreamBin& s) { return {s.GetBuffer(), s.GetBuffer() + s.GetSize()}; }
    static bool Read(sacCoUnit* unit, const std::vector<uint8_t>& data)
    {
        kxStreamBin in;
        if (!data.empty())
            in.CopyFrom(data.data(), static_cast<uint32_t>(data.size()), 0);
        in.SetDirection(kxSTREAM_READ);
        const bool ok = unit->Serialize(in, 19);
        // A successful read must also use up every byte, so a reader that skips a field at the end
        // is caught. After a failed read any rest is allowed.
        EXPECT_TRUE(!ok || in.GetRemaining() == 0u);
        return ok;
    }
};

TEST_F(sacCoUnitRecordTest, SetupKeepsTheGuardPositionAndNamesFiremenFromTheSharedSequence)
{
    sbSimUtil::s_SetSeed(1);
    sacCoUnit* fireman = Unit(sbENTITY_FIREMAN, 250.0f, -75.0f);
    EXPECT_STREQ(fireman->GetProps().familyName.GetText(), "&FF_Name12");
    EXPECT_FLOAT_EQ(fireman->GetWaitingPost().x, 250.0f);
    EXPECT_FLOAT_EQ(fireman->GetWaitingPost().y, -75.0f);

    // The same seed is set again, and a truck is made before the next fireman. If the truck drew a
    // number too, the fireman would get the sequence's second name instead of Name12.
    sbSimUtil::s_SetSeed(1);
    sacCoUnit* truck = Unit(sbENTITY_FIREVEHICLE);
    EXPECT_STREQ(truck->GetProps().familyName.GetText(), "");
    sacCoUnit* second = Unit(sbENTITY_FIREMAN);
    EXPECT_STREQ(second->GetProps().familyName.GetText(), "&FF_Name12") << "vehicles draw nothing";

    for (int i = 0; i < 200; ++i)
    {
        // The 8 skips "&FF_Name", so "&FF_Name12" gives 12. A name without digits gives 0 and
        // fails the lower limit.
        const int32_t n = std::atoi(Unit(sbENTITY_FIREMAN)->GetProps().familyName.GetText() + 8);
        ASSERT_GE(n, 1);
        ASSERT_LE(n, 30);
    }
}

struct WheelCase
{
    const char* name;
    std::vector<const char*> wheels;
    // A list shorter than the wheels means that some were dropped, and an empty one that the unit
    // has no wheels at all.
    std::vector<int> slots; // wheel index (in naming order) in each slot
    const char* report;     // expected report, or null
};

TEST_F(sacCoUnitRecordTest, WheelsTakeTheirSlotsByTheEndOfTheirNames)
{
    // Right wheels take even slots and left ones odd, front before rear, in whatever letter case.
    // In the first case FR, wheel 3, goes to slot 0, FL to 1, RR to 2 and RL, wheel 0, to 3. The
    // second RR then takes the next free even slot, 4, which gives {3, 1, 2, 0, 4}.
    const WheelCase cases[] = {
        {"four wheels and a fifth rear right", {"Wheel_RL", "wheel_FL", "WHEEL_RR", "wheel_FR", "wheel_b_RR"}, {3, 1, 2, 0, 4}, nullptr},
        {"three wheels are none", {"wheel_FR", "wheel_FL", "wheel_RR"}, {}, "***  No wheels found on vehicles"},
        // The fourth wheel takes slot 4, the fifth finds no free even slot: slot 3 stays empty.
        {"a hole drops the later slots", {"wheel_FR", "wheel_FL", "wheel_RR", "wheel_XR", "wheel_XR", "wheelB"}, {0, 1, 2}, "don't follow naming rules"},
    };
    for (const WheelCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        sacCoUnit* truck = Unit(sbENTITY_FIREVEHICLE);
        auto root = std::make_unique<sgGraphic>();
        root->SetName("truck");
        sgGraphic* body = new sgGraphic; // owned by its parent
        body->SetName("body");
        body->SetParent(root.get());
        std::vector<sgINode*> made;
        for (size_t i = 0; i < c.wheels.size(); ++i)
        {
            auto* wheel = new sgGraphic;
            wheel->SetName(c.wheels[i]);
            // The x position holds the wheel's index times ten, so a stored position tells which
            // wheel it came from. Slot 0 of the first case must read 30, for wheel 3.
            wheel->SetLocalPosition(mmPnt3<float>(static_cast<float>(i) * 10.0f, 1.0f, 2.0f));
            wheel->SetParent(body);
            made.push_back(wheel);
        }
        kxErrorCapture capture;
        // The tree lives until the end of this round, and the checks below compare its node
        // pointers, so they have to stay inside the loop.
        truck->BindSceneNodes(root.get());
        ASSERT_EQ(truck->GetWheels().size(), c.slots.size());
        ASSERT_EQ(truck->GetWheelPositions().size(), c.slots.size());
        for (size_t slot = 0; slot < c.slots.size(); ++slot)
        {
            EXPECT_EQ(truck->GetWheels()[slot], made[c.slots[slot]]) << slot;
            EXPECT_FLOAT_EQ(truck->GetWheelPositions()[slot].x, c.slots[slot] * 10.0f) << slot;
        }
        bool reported = false;
        for (const kxCapturedReport& r : capture.Reports())
            reported |= c.report && r.text.find(c.report) != std::string::npos;
        EXPECT_EQ(reported, c.report != nullptr);
    }
}

TEST_F(sacCoUnitRecordTest, ACarriedEntityFollowsTheCarrierUntilItIsPutDown)
{
    sacCoUnit* fireman = Unit(sbENTITY_FIREMAN);
    weEntity* victim = nullptr;
    weEntity* other = nullptr;
    sbCoEntityPosition* victimPosition = MakePositioned(sbENTITY_CIVIL, sbTestPose(50, 0), &victim);
    sbCoEntityPosition* otherPosition = MakePositioned(sbENTITY_CIVIL, sbTestPose(90, 0), &other);
    fireman->SetCarriedEntity(victim->GetUID());
    // Carrying shows on the carried entity's side: its position has the carrier's UID as parent,
    // and 0 when nobody carries it.
    EXPECT_EQ(victimPosition->GetParent(), fireman->GetOwnerUID());
    fireman->SetCarriedEntity(other->GetUID());
    EXPECT_EQ(victimPosition->GetParent(), 0u) << "the previous one is put down";
    EXPECT_EQ(otherPosition->GetParent(), fireman->GetOwnerUID());
    // Zero is no entity but the way to put the present one down. It has to clear both the parent
    // of the carried position and the fireman's own note.
    fireman->SetCarriedEntity(0);
    EXPECT_EQ(otherPosition->GetParent(), 0u);
    EXPECT_EQ(fireman->GetCarriedEntity(), 0u);
}

TEST_F(sacCoUnitRecordTest, TheLadderTimerDeploysAFoldedLadderAndFoldsADeployedOne)
{
    sacCoUnit* truck = Unit(sbENTITY_FIREVEHICLE);
    // The braces set every other field of the frame to zero, so the time step is the one thing the
    // update gets to work with.
    cglSFrameInfo step{};
    step.dt = 0.5f;
    truck->GetProps().ladderMovingTimeLeft = 0.8f;
    // The first step takes 0.8 down to 0.3, so the ladder is still moving. The second goes past
    // zero, and state 0 becomes 2.
    truck->Update(&step);
    EXPECT_EQ(truck->GetProps().simLadderState, 0u) << "still moving";
    truck->Update(&step);
    EXPECT_EQ(truck->GetProps().simLadderState, 2u);
    EXPECT_EQ(truck->GetSettledLadderState(), 2u);
    // One step of 0.5 uses this time up exactly, so reaching zero already counts as finished. As
    // the ladder is in state 2 now, the same timer brings it back to 0.
    truck->GetProps().ladderMovingTimeLeft = 0.5f;
    truck->Update(&step);
    EXPECT_EQ(truck->GetProps().simLadderState, 0u);
    EXPECT_EQ(truck->GetSettledLadderState(), 0u);
}

TEST_F(sacCoUnitRecordTest, TheRecordReadsBackAndOldBlocksPutTheSprinklerTargetAtTheOrigin)
{
    sacCoUnit* unit = Unit(sbENTITY_FIREVEHICLE, 10.0f, 20.0f);
    unit->SetKind(21);
    unit->SetKeepPost(1);
    unit->SetCarriedEntity(77);
    unit->SetFakeUnit(true);
    unit->SetHeroic(true);
    unit->SetSprinklerTarget(mmPnt3<float>(1, 2, 3));
    unit->GetProps().turretXRotSpeed = 30.0f;
    unit->GetProps().distFromNacelToFire = 444.0f;
    unit->SetVitalState(sacVITAL_SHOCKED);
    kxStreamBin out;
    out.SetDirection(kxSTREAM_WRITE);
    ASSERT_TRUE(unit->Serialize(out, 19));
    const std::vector<uint8_t> bytes = Bytes(out);

    // The copy stands at the origin, so the waiting post's y of 20 checked below can have come
    // from the record alone.
    sacCoUnit* copy = Unit(sbENTITY_FIREVEHICLE);
    ASSERT_TRUE(Read(copy, bytes));
    EXPECT_EQ(copy->GetKind(), 21);
    EXPECT_EQ(copy->GetKeepPost(), 1);
    EXPECT_FLOAT_EQ(copy->GetWaitingPost().y, 20.0f);
    EXPECT_EQ(copy->GetCarriedEntity(), 77u);
    EXPECT_TRUE(copy->IsFakeUnit());
    EXPECT_TRUE(copy->IsHeroic());
    EXPECT_FLOAT_EQ(copy->GetSprinklerTarget().z, 3.0f);
    EXPECT_FLOAT_EQ(copy->GetProps().turretXRotSpeed, 30.0f);
    EXPECT_FLOAT_EQ(copy->GetProps().distFromNacelToFire, 444.0f);
    EXPECT_EQ(copy->GetVitalState(), sacVITAL_SHOCKED);

    // Version 13: the fields of 19 down to 14 (a byte, a float, a byte, two floats: 14 bytes) are
    // not there.
    const size_t actorEnd = [&] {
        // The actor's part is written on its own to learn its length, so the test need not know
        // its layout. The qualified call runs the base class's Serialize instead of the unit's.
        // The 5 stands for the 4 bytes of BEGIN and the version byte.
        kxStreamBin actor;
        actor.SetDirection(kxSTREAM_WRITE);
        // GoogleTest's ASSERT macros return without a value, so inside a lambda that returns a
        // size an EXPECT is needed.
        EXPECT_TRUE(unit->sacCoSimuActor::Serialize(actor, 19));
        return 5 + static_cast<size_t>(actor.GetSize());
    }();
    std::vector<uint8_t> v13(bytes.begin(), bytes.begin() + actorEnd);
    v13[4] = 13;
    // The newest fields lie directly behind the actor's part, ahead of the older ones. Leaving out
    // 1 + 4 + 1 + 4 + 4 = 14 bytes there gives the layout of version 13.
    v13.insert(v13.end(), bytes.begin() + actorEnd + 14, bytes.end());
    sacCoUnit* old = Unit(sbENTITY_FIREVEHICLE);
    // A target away from the origin is set first, so the zeros below show that reading the old
    // record put it there and did not just leave a starting value.
    old->SetSprinklerTarget(mmPnt3<float>(9, 9, 9));
    ASSERT_TRUE(Read(old, v13));
    EXPECT_FLOAT_EQ(old->GetSprinklerTarget().x, 0.0f);
    EXPECT_FLOAT_EQ(old->GetSprinklerTarget().z, 0.0f);
    EXPECT_EQ(old->GetCarriedEntity(), 77u) << "the older fields are where they were";
    EXPECT_FLOAT_EQ(old->GetProps().turretXRotSpeed, 30.0f);
    EXPECT_EQ(old->GetKeepPost(), 1);
    // The unit that was written is a fake one, but that field is among the bytes cut out, so the
    // reader keeps the value of a new unit.
    EXPECT_FALSE(old->IsFakeUnit());

    kxErrorCapture capture;
    for (size_t cut = 0; cut < bytes.size(); ++cut)
    {
        // Each shortened record goes into a new unit, from no bytes up to one byte missing, so no
        // attempt builds on what an earlier one had read.
        sacCoUnit* into = Unit(sbENTITY_FIREVEHICLE);
        EXPECT_FALSE(Read(into, std::vector<uint8_t>(bytes.begin(), bytes.begin() + cut))) << cut;
    }
}

// A mesh node: the ladder base's length comes from a mesh's box.
class MeshNode : public sgGraphic
{
public:
    int32_t GetClassId() const override { return sgCLASS_MESH; }
    // Other ids are passed on to the base, so the node still counts as a graphic when the tree is
    // searched for those.
    bool IsKindOf(int32_t id) const override { return id == sgCLASS_MESH || sgGraphic::IsKindOf(id); }
};

TEST_F(sacCoUnitRecordTest, BindingFindsTheTurretLadderSprinklerAndPivotsAndTheJetGravities)
{
    sacCoUnit* truck = Unit(sbENTITY_FIREVEHICLE);
    auto root = std::make_unique<sgGraphic>();
    root->SetName("tower");
    // Names, places and hangs a node, then returns it so that it can serve as a parent. The parent
    // owns the node from then on, and the root frees the whole tree.
    auto add = [](sgINode* parent, sgGraphic* node, const char* name, const mmPnt3<float>& at) {
        node->SetName(name);
        node->SetLocalPosition(at);
        node->SetParent(parent);
        return node;
    };
    sgGraphic* rotZ = add(root.get(), new sgGraphic, "Dum_ROTZ", mmPnt3<float>(0, 0, 150));
    // A second match for the Z rotation, in other letter case, must cause a report and leave the
    // first one in use.
    add(root.get(), new sgGraphic, "second_rotz", mmPnt3<float>(0, 0, 0));
    auto* base = new MeshNode;
    // The base reaches from y = -340 to 10. The ladder base length expected below is 340, the
    // reach along negative y from the node's origin, and not the box's full 350.
    base->SetBoundingBox(mmAABB(-20, -340, 0, 20, 10, 30));
    add(rotZ, base, "LADDER1", mmPnt3<float>(0, 10, 200));
    add(base, new sgGraphic, "LADDER2", mmPnt3<float>());
    // The name goes on after LADDER3, so a segment is known by how its name begins. With LADDER2
    // this makes the two segments counted below, as the base is not one of them.
    sgGraphic* third = add(base, new sgGraphic, "LADDER3_top", mmPnt3<float>());
    // A node that is no graphic is hung on the top segment first. The search for the nacelle has
    // to pass over it and take the basket behind it.
    sgNode* plain = new sgNode;
    plain->SetName("holder");
    plain->SetParent(third);
    sgGraphic* nacelle = add(third, new sgGraphic, "basket", mmPnt3<float>());
    sgGraphic* sprinkler = add(third, new sgGraphic, "DUM_SPRINKLER1", mmPnt3<float>());
    add(root.get(), new sgGraphic, "dum_Sprinkler2", mmPnt3<float>());

    kxErrorCapture capture;
    // One gravity for each fire agent, indexed by the agent's number, with water at 0.
    const float gravities[sacCoUnit::JET_AGENT_COUNT] = {1.5f, 2.0f, 2.5f, 3.0f, 3.5f};
    EXPECT_FLOAT_EQ(truck->GetJetGravity(), 1.0f) << "1.0 until bound";
    truck->BindSceneNodes(root.get(), gravities);
    EXPECT_TRUE(truck->IsBound());
    EXPECT_EQ(truck->GetZRotationNode(), rotZ);
    EXPECT_EQ(truck->GetXRotationNode(), base) << "the ladder base turns about x";
    EXPECT_EQ(truck->GetLadderBase(), base);
    EXPECT_TRUE(truck->HasLadder());
    ASSERT_EQ(truck->GetLadderSegments().size(), 2u);
    EXPECT_EQ(truck->GetNacelle(), nacelle) << "the first graphic child of the highest segment";
    EXPECT_FLOAT_EQ(truck->GetLadderBaseLength(), 340.0f);
    EXPECT_EQ(truck->GetSprinklerNode(), sprinkler) << "no water canon: dum_Sprinkler1";
    EXPECT_FLOAT_EQ(truck->GetZPivot().z, 150.0f);
    // The pivots are local positions. The base hangs on the Z rotation node at 150 and still reads
    // 200, not the sum of 350.
    EXPECT_FLOAT_EQ(truck->GetXPivot().z, 200.0f);
    bool reported = false;
    for (const kxCapturedReport& r : capture.Reports())
        reported |= r.text.find("More than one Z rotation dummy in graphic node [tower]") != std::string::npos;
    EXPECT_TRUE(reported);

    // The jet gravity follows the unit's current fire agent.
    EXPECT_FLOAT_EQ(truck->GetJetGravity(), 1.5f) << "no capacity set: water";
    weEntity* e = truck->GetEntity();
    auto capacity = std::make_unique<sacCoCapacity>();
    capacity->Init(e, e->GetPropertySet(), weCOMP_SAC_CAPACITY);
    e->AddComponent(capacity.get());
    capacity->GetUnitSet()->reserve.fireAgent = 3;
    // Agent 3 picks the fourth gravity, 3.0. The agent is looked up at each call, so no new
    // binding is needed after it changes.
    EXPECT_FLOAT_EQ(truck->GetJetGravity(), 3.0f);
    capacity->GetUnitSet()->reserve.fireAgent = 9;
    EXPECT_FLOAT_EQ(truck->GetJetGravity(), 1.5f) << "an agent out of range reads water's";
    // This component is owned by the test and not by the fixture's list, so it has to come off the
    // entity before it is freed at the end of the test.
    e->RemoveComponent(capacity.get());
    capacity->Release();
}

TEST_F(sacCoUnitRecordTest, TheKindsPartsTravelWithTheRecord)
{
    wpPropertySet canonClass;
    canonClass.DeclareU32("UNIT", "Type", nullptr, 0x10)->SetRaw(sacUNIT_KIND_WATER_CANON);
    auto unitOfClass = [&](wpPropertySet* cls) {
        weEntity* e = nullptr;
        MakePositioned(sbENTITY_FIREMAN, sbTestPose(0, 0), &e);
        // The class must be in place before Setup, which picks the unit's kind and makes the part
        // that belongs to it. A null class gives a plain unit without such a part.
        e->GetPropertySet()->SetTemplate(cls);
        auto unit = std::make_unique<sacCoUnit>();
        unit->Setup(e, e->GetPropertySet(), weCOMP_SAC_UNIT, nullptr);
        e->AddComponent(unit.get());
        sacCoUnit* raw = unit.get();
        components.push_back(std::move(unit));
        return raw;
    };
    sacCoUnit* canon = unitOfClass(&canonClass);
    ASSERT_EQ(canon->GetKind(), sacUNIT_KIND_WATER_CANON);
    ASSERT_NE(canon->GetCanonPart(), nullptr);
    EXPECT_EQ(canon->GetScoutPart(), nullptr);
    canon->GetCanonPart()->GetProps().resupplyRadius = 800.0f;
    canon->GetCanonPart()->GetProps().wallWidth = 1200.0f;
    canon->GetCanonPart()->GetProps().splashEffect = 5.0f;
    // The helicopter part does not come from the kind but is given by hand. The copy below gets
    // one as well before it reads, so that both units have the same parts.
    canon->GiveHelicopterPart();
    kxStreamBin out;
    out.SetDirection(kxSTREAM_WRITE);
    ASSERT_TRUE(canon->Serialize(out, 19));
    const std::vector<uint8_t> bytes = Bytes(out);

    sacCoUnit* copy = unitOfClass(&canonClass);
    copy->GiveHelicopterPart();
    ASSERT_TRUE(Read(copy, bytes));
    EXPECT_FLOAT_EQ(copy->GetCanonPart()->GetProps().resupplyRadius, 800.0f);
    EXPECT_FLOAT_EQ(copy->GetCanonPart()->GetProps().wallWidth, 1200.0f);
    EXPECT_FLOAT_EQ(copy->GetCanonPart()->GetProps().splashEffect, 5.0f);
    kxStreamBin again;
    again.SetDirection(kxSTREAM_WRITE);
    ASSERT_TRUE(copy->Serialize(again, 19));
    // Writing the copy again and comparing all bytes also covers the fields not checked one by
    // one, those of the helicopter part among them.
    EXPECT_EQ(Bytes(again), bytes) << "written back byte for byte";

    wpPropertySet scoutClass;
    scoutClass.DeclareU32("UNIT", "Type", nullptr, 0x10)->SetRaw(sacUNIT_KIND_SCOUT);
    sacCoUnit* scout = unitOfClass(&scoutClass);
    ASSERT_NE(scout->GetScoutPart(), nullptr);
    EXPECT_EQ(scout->GetCanonPart(), nullptr);
    kxStreamBin scoutOut;
    scoutOut.SetDirection(kxSTREAM_WRITE);
    ASSERT_TRUE(scout->Serialize(scoutOut, 19));
    kxStreamBin plainOut;
    plainOut.SetDirection(kxSTREAM_WRITE);
    ASSERT_TRUE(unitOfClass(nullptr)->Serialize(plainOut, 19));
    // BEGIN and END take 4 bytes each and the version 1, so a scout's part adds a block without
    // any fields. The plain unit is made the same way but without a class, which leaves the part
    // as the difference.
    EXPECT_EQ(scoutOut.GetSize(), plainOut.GetSize() + 9u) << "the rope part: BEGIN, version, END";
    // Read also checks that no bytes remain, so the empty block has to be read in full and not
    // left at the end.
    ASSERT_TRUE(Read(unitOfClass(&scoutClass), Bytes(scoutOut)));
}
} // namespace
