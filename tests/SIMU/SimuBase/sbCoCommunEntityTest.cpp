/*
 * Exercises sbCoCommunEntity and the sbDummy objects it builds from a scene graph. Each test gets
 * a fresh World, a bundle of one entity, a main node, a position component and the component under
 * test, and most tests first call BuildModel to turn named child nodes into numbered dummies.
 * Locks and reservations are then driven by plain numeric owner ids, where 0 stands for nobody.
 * Waiting calls report through the static fields of Waiter, which SetUp resets because they
 * outlive a test. The last tests compare world positions with hand-computed ones and the
 * serialized block byte for byte.
 */
#include "KXLIB/Core/kxStreamBin.h"
#include "KXLIB/SceneObject/sgGraphic.h"
#include "SIMU/SimuBase/sbCoCommunEntity.h"
#include "SIMU/SimuBase/sbCoEntityPosition.h"
#include "SIMU/SimuBase/sbDummy.h"
#include "WORLD/WorldEntity/weComponentType.h"
#include "WORLD/WorldEntity/weEntityType.h"
#include "tests/WORLD/WorldEntity/weTestSupport.h"

#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr float HALF_PI = 1.57079632679f;
// Three distinct nonzero owner ids. No entity with these ids is created, so locking and reserving
// work on the bare number.
constexpr uint32_t A = 5000001;
constexpr uint32_t B = 5000002;
constexpr uint32_t C = 5000003;

// Hangs a new node under the parent and returns it so that calls can be nested. The order of calls
// matters: the expected dummy indices follow the order in which children were added.
sgINode* AddChild(sgINode* parent, const char* name, float x = 0, float y = 0, float z = 0)
{
    auto* node = new sgGraphic; // owned by its parent
    node->SetName(name);
    node->SetLocalPosition(mmPnt3<float>(x, y, z));
    node->SetParent(parent);
    return node;
}

// Records the waiting calls that ran.
struct Waiter
{
    static inline std::vector<std::pair<sbDummy*, int32_t>> calls;
    static inline sbCoCommunEntity* reserveOn = nullptr; // when set, the call reserves the dummy for C
    // Has the plain function signature that AddWaitingCall takes, so it can't carry state of its
    // own and records into the statics above.
    static void Call(sbDummy* dummy, int32_t argument)
    {
        calls.emplace_back(dummy, argument);
        // Runs while ReleaseDummy is still working, so this reservation succeeds only if the old
        // owner was cleared before the call.
        if (reserveOn)
            reserveOn->ReserveDummy(dummy->GetIndex(), C, 0, 0);
    }
};

// Appends the tag low byte first: 0xFFFFAAAA becomes AA AA FF FF.
void AppendTag(std::vector<uint8_t>& out, uint32_t tag)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(tag >> (8 * i)));
}
} // namespace

class sbCoCommunEntityTest : public weWorldFixture
{
protected:
    // Members are destroyed in reverse order, so both components go before the main node and the
    // entity they were set up with.
    struct World
    {
        weEntity entity;
        sgGraphic main;
        sbCoEntityPosition position;
        sbCoCommunEntity commun;
    };

    void SetUp() override
    {
        weWorldFixture::SetUp();
        world = std::make_unique<World>();
        world->entity.SetType(sbENTITY_ITEM);
        // The name carries the dummy prefix on purpose: a build that also looked at the main node
        // itself would give five dummies instead of four.
        world->main.SetName("Dum_MainIsNotADummy");
        world->position.Init(&world->entity, world->entity.GetPropertySet(), weCOMP_SB_ENTITY_POSITION);
        // The dummies are expected to hand out this very component as their position. The commun
        // component is driven directly and isn't added to the entity.
        world->entity.AddComponent(&world->position);
        world->commun.Init(&world->entity, world->entity.GetPropertySet(), weCOMP_SB_COMMUN_ENTITY);
        Waiter::calls.clear();
        Waiter::reserveOn = nullptr;
    }
    void TearDown() override
    {
        // Detach the node and take the component off the entity while both still exist. The
        // component is a member of World, so the entity must not be left listing something it
        // doesn't own.
        world->position.AttachNode(nullptr);
        world->entity.RemoveComponent(&world->position);
        world.reset();
        weWorldFixture::TearDown();
    }

    // The main node holds, depth first: Body (Dum_Ladder01, Dum_Ladder02), dummy, DUM_Hose12.
    void BuildModel()
    {
        // Body doesn't match the prefix but its children do, which shows that the search goes on
        // below nodes that are not dummies.
        sgINode* body = AddChild(&world->main, "Body");
        AddChild(body, "Dum_Ladder01");
        AddChild(body, "Dum_Ladder02");
        AddChild(&world->main, "dummy");
        AddChild(&world->main, "DUM_Hose12");
        world->commun.BuildDummies(&world->main, &world->entity);
    }

    std::unique_ptr<World> world;
};

TEST_F(sbCoCommunEntityTest, OneUnitAtATimeHoldsTheLock)
{
    sbCoCommunEntity& commun = world->commun;
    EXPECT_TRUE(commun.TryLock(A));
    EXPECT_FALSE(commun.TryLock(B));
    // Asking again doesn't count up: the single Unlock below frees the lock completely.
    EXPECT_TRUE(commun.TryLock(A)) << "the holder may ask again";
    EXPECT_FALSE(commun.Unlock(B));
    EXPECT_EQ(commun.GetLockOwner(), A);
    EXPECT_TRUE(commun.Unlock(A));
    EXPECT_EQ(commun.GetLockOwner(), 0u);
    EXPECT_FALSE(commun.Unlock(A)) << "nothing to free";
    EXPECT_TRUE(commun.TryLock(B));
}

TEST_F(sbCoCommunEntityTest, DummiesAreTheNodesBelowTheMainNodeNamedDumInAnyCase)
{
    BuildModel();
    const struct
    {
        const char* node;
        const char* logical;
    } expected[] = {
        {"Dum_Ladder01", "Ladder"}, {"Dum_Ladder02", "Ladder"}, {"dummy", "dummy"}, {"DUM_Hose12", "Hose"}};
    ASSERT_EQ(world->commun.GetDummyCount(), 4u);
    for (uint32_t i = 0; i < 4; ++i)
    {
        SCOPED_TRACE(expected[i].node);
        sbDummy* dummy = world->commun.GetDummy(i);
        // Two numberings are in play: GetDummy takes a position from 0, while a dummy's own index,
        // used by GetDummyByIndex and ReserveDummy, starts at 1.
        EXPECT_EQ(dummy->GetIndex(), static_cast<int32_t>(i + 1));
        EXPECT_STREQ(dummy->GetNodeName().GetText(), expected[i].node);
        EXPECT_STREQ(dummy->GetLogicalName().GetText(), expected[i].logical);
        EXPECT_EQ(dummy->GetOwner(), 0u);
        EXPECT_EQ(dummy->GetPositionComponent(), &world->position);
    }

    // Lookup compares logical names without regard to case and returns the first match, so LADDER
    // gives Dum_Ladder01 and the numbered form Ladder01 finds nothing.
    EXPECT_EQ(world->commun.FindDummy("LADDER"), world->commun.GetDummy(0));
    EXPECT_EQ(world->commun.FindDummy("DUMMY"), world->commun.GetDummy(2));
    EXPECT_EQ(world->commun.FindDummy("Ladder01"), nullptr);
    kxVector<sbDummy*> found;
    EXPECT_EQ(world->commun.FindDummies("ladder", found), 2);
    EXPECT_EQ(found[0]->GetIndex(), 1);
    EXPECT_EQ(found[1]->GetIndex(), 2);

    // A null main node is accepted and leaves an empty list. Dummy pointers fetched before this
    // call must not be used after it.
    world->commun.BuildDummies(nullptr, &world->entity);
    EXPECT_EQ(world->commun.GetDummyCount(), 0u) << "building again starts afresh";
}

TEST_F(sbCoCommunEntityTest, LogicalNamesDropTheTextBeforeTheFirstUnderscoreAndTrailingDigits)
{
    // Dum_Hose_Left2 is cut after the first underscore to Hose_Left2, then loses its trailing
    // digit. Dum7 has no underscore and keeps its digit, Step3a doesn't end in a digit, and Dum_12
    // is left empty.
    const struct
    {
        const char* node;
        const char* logical;
    } cases[] = {{"Dum_Ladder01", "Ladder"}, {"dummy", "dummy"}, {"Dum_Hose_Left2", "Hose_Left"},
                 {"Dum_12", ""},           {"Dum7", "Dum7"},   {"Dum_Step3a", "Step3a"}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.node);
        kxString logical;
        sbDummy::s_GetLogicalName(logical, c.node);
        EXPECT_STREQ(logical.GetText(), c.logical);
    }
}

TEST_F(sbCoCommunEntityTest, ADummyIsReservedByOneOwnerAtATime)
{
    BuildModel();
    sbCoCommunEntity& commun = world->commun;
    EXPECT_TRUE(commun.ReserveDummy(1, A, 11, 12));
    sbDummy* dummy = commun.GetDummyByIndex(1);
    EXPECT_EQ(dummy->GetOwner(), A);
    EXPECT_EQ(dummy->GetData1(), 11);
    EXPECT_EQ(dummy->GetData2(), 12);
    EXPECT_FALSE(commun.ReserveDummy(1, B, 0, 0));
    // A repeated request succeeds but its data is ignored, so the 11 and 12 of the first
    // reservation stay.
    EXPECT_TRUE(commun.ReserveDummy(1, A, 99, 99)) << "the holder asks again";
    EXPECT_EQ(dummy->GetData1(), 11) << "nothing changes for the holder";
    EXPECT_FALSE(commun.ReleaseDummy(1, B));
    EXPECT_TRUE(commun.ReleaseDummy(1, A));
    EXPECT_EQ(dummy->GetOwner(), 0u);
    EXPECT_EQ(dummy->GetData1(), 0);
    EXPECT_EQ(dummy->GetData2(), 0);
    // The model has indices 1 to 4. An unknown index is answered with false for reserving and
    // releasing alike.
    EXPECT_FALSE(commun.ReserveDummy(9, A, 0, 0)) << "no dummy of that index";
    EXPECT_FALSE(commun.ReleaseDummy(9, A));
    EXPECT_TRUE(commun.ReserveDummy(2, B, 0, 0)) << "the other ladder dummy is free";
}

TEST_F(sbCoCommunEntityTest, ReleasingRunsTheOldestWaitingCallWhichMayReserveAgain)
{
    BuildModel();
    sbCoCommunEntity& commun = world->commun;
    sbDummy* dummy = commun.GetDummyByIndex(3);
    ASSERT_TRUE(commun.ReserveDummy(3, A, 0, 0));
    dummy->AddWaitingCall(&Waiter::Call, 7);
    dummy->AddWaitingCall(&Waiter::Call, 8);
    dummy->AddWaitingCall(nullptr, 9); // ignored

    // One release runs one waiting call, the one added first, and leaves the other queued for the
    // next release.
    EXPECT_TRUE(commun.ReleaseDummy(3, A));
    ASSERT_EQ(Waiter::calls.size(), 1u);
    EXPECT_EQ(Waiter::calls[0].first, dummy);
    EXPECT_EQ(Waiter::calls[0].second, 7);
    EXPECT_EQ(dummy->GetOwner(), 0u) << "the call did not reserve it";
    EXPECT_EQ(dummy->GetWaitingCount(), 1u);

    // From here the waiting call itself reserves the dummy, so the release by B ends with C as
    // owner instead of a free dummy.
    Waiter::reserveOn = &commun;
    ASSERT_TRUE(commun.ReserveDummy(3, B, 0, 0));
    EXPECT_TRUE(commun.ReleaseDummy(3, B));
    ASSERT_EQ(Waiter::calls.size(), 2u);
    EXPECT_EQ(Waiter::calls[1].second, 8);
    EXPECT_EQ(dummy->GetOwner(), C) << "the waiting call took the dummy";
    EXPECT_EQ(dummy->GetWaitingCount(), 0u);
}

TEST_F(sbCoCommunEntityTest, WorldPositionCarriesTheDummyThroughItsAncestorsAndTheSimulatedPose)
{
    sgINode* arm = AddChild(&world->main, "Arm", 100, 0, 0);
    AddChild(arm, "Dum_Tip", 0, 50, 0);
    // The node is attached before Place, so placing can bring it to the pose. The later Move then
    // makes the two differ.
    world->position.AttachNode(&world->main);
    sbSPosition pose;
    pose.position = mmPnt3<float>(1000, 2000, 0);
    world->position.Place(pose);
    // The simulated pose moves and turns while the node stays where the display left it.
    world->position.SetTeleportMode(false);
    pose.x = 1000;
    pose.y = 2000;
    pose.position = mmPnt3<float>(1000, 2000, 300);
    pose.rotation = mmPnt3<float>(0, 0, HALF_PI);
    world->position.Move(pose, false);
    world->commun.BuildDummies(&world->main, &world->entity);
    ASSERT_EQ(world->commun.GetDummyCount(), 1u);

    mmPnt3<float> at;
    world->commun.GetDummy(0)->GetWorldPosition(at);
    // (0, 50, 0) in the arm, (100, 50, 0) in the entity, turned a quarter about z: (-50, 100, 0).
    EXPECT_NEAR(at.x, 950.0f, 1e-3f);
    // The turned offset is added to the simulated position: -50 + 1000, 100 + 2000 and 0 + 300.
    EXPECT_NEAR(at.y, 2100.0f, 1e-3f);
    EXPECT_NEAR(at.z, 300.0f, 1e-3f);

    // Without a position component only the ancestors count, up to the root.
    sbDummy alone(world->commun.GetDummy(0)->GetNode(), "Dum_Tip", "Tip", 1, nullptr);
    // Now the main node's own transform counts as the root of the chain: 5 + 100 + 0, 5 + 0 + 50
    // and 5 + 0 + 0.
    world->main.SetLocalPosition(mmPnt3<float>(5, 5, 5));
    alone.GetWorldPosition(at);
    EXPECT_NEAR(at.x, 105.0f, 1e-4f);
    EXPECT_NEAR(at.y, 55.0f, 1e-4f);
    EXPECT_NEAR(at.z, 5.0f, 1e-4f);
}

TEST_F(sbCoCommunEntityTest, BlocksStartWithLevelVersionSevenAndNoLongerCarryTheLock)
{
    // The linked id A must appear in the block, while the lock held by B must leave no trace in
    // it.
    world->commun.Link(A);
    ASSERT_TRUE(world->commun.TryLock(B));

    kxStreamBin out;
    out.SetDirection(kxSTREAM_WRITE);
    EXPECT_TRUE(world->commun.Serialize(out, 6));
    EXPECT_EQ(out.GetSize(), 0u) << "a level of version 6 or below has no block";
    // Reading at version 6 must succeed on a stream without a single byte, since it may not try to
    // read a block.
    kxStreamBin empty;
    ForReading(empty, {});
    EXPECT_TRUE(world->commun.Serialize(empty, 6));

    EXPECT_TRUE(world->commun.Serialize(out, 7));
    std::vector<uint8_t> expected;
    // Two nested blocks, each opened by a tag and a version byte: the outer at version 3, the
    // inner at version 2 with type id, owner id and entity type. Both end tags follow at the back.
    AppendTag(expected, 0xFFFFAAAA);
    expected.push_back(3);
    AppendTag(expected, 0xFFFFAAAA);
    expected.push_back(2);
    expected.insert(expected.end(), {0x06, 0xA0}); // type id
    for (int i = 0; i < 4; ++i)
        expected.push_back(static_cast<uint8_t>(A >> (8 * i)));
    expected.insert(expected.end(), {sbENTITY_ITEM, 0});
    AppendTag(expected, 0xBBBBCCCC);
    AppendTag(expected, 0xBBBBCCCC);
    EXPECT_EQ(Bytes(out), expected);

    // A block of stored version 2 carries the lock owner after the component's block.
    std::vector<uint8_t> old = expected;
    // Byte 4 is the outer version, right after the four-byte tag. The owner goes in front of the
    // last four bytes, between the inner and the outer end tag.
    old[4] = 2;
    old.insert(old.end() - 4, {uint8_t(C), uint8_t(C >> 8), uint8_t(C >> 16), uint8_t(C >> 24)});
    sbCoCommunEntity reader;
    reader.Init(&world->entity, nullptr, weCOMP_SB_COMMUN_ENTITY);
    kxStreamBin in;
    ForReading(in, old);
    EXPECT_TRUE(reader.Serialize(in, 7));
    EXPECT_EQ(reader.GetLockOwner(), C);
    EXPECT_EQ(reader.GetOwnerUID(), A);
    // Nothing may be left over, otherwise whatever follows this block in a stream would be read
    // from the wrong place.
    EXPECT_EQ(in.GetRemaining(), 0u);
}
