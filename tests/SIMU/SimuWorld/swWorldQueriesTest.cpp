// The simulation manager's world queries over a level grid of 20 x 20 cells: static-scene picking and
// line of sight over box nodes, the free-position hook, the search for a position near a target, and
// the level's component lists as entities leave. Files go to the test's working folder.
#include "KXLIB/SceneObject/sgActor.h"
#include "KXLIB/SceneObject/sgGraphic.h"
#include "KXLIB/SceneObject/sgNode.h"
#include "SIMU/SimuActor/sacActorHolder.h"
#include "SIMU/SimuActor/sacActorManager.h"
#include "SIMU/SimuActor/sacCoItem.h"
#include "SIMU/SimuActor/sacCoLogicalState.h"
#include "SIMU/SimuActor/sacCoUnit.h"
#include "SIMU/SimuAnim/sanCoAnimPlayList.h"
#include "SIMU/SimuBase/sbGridManager.h"
#include "SIMU/SimuBase/sbHooks.h"
#include "SIMU/SimuBase/sbSectorManager.h"
#include "SIMU/SimuWorld/swSimuManager.h"
#include "WORLD/WorldBase/wbGlobalSettings.h"
#include "tests/SIMU/SimuBase/sbSpatialTestSupport.h"
#include "tests/support/tsScenePicking.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <filesystem>
#include <fstream>
#include <set>
#include <utility>
#include <vector>

namespace
{
// Which cells the sector model lets entities reach (every cell here has no sector of its own, so the
// connectivity callback decides).
struct Reach
{
    // Set by CreateLevel(). It must be non-null before cells holds anything, because ReachCells()
    // dereferences it for each listed pair.
    const sbCellManager* grid = nullptr;
    std::set<std::pair<int32_t, int32_t>> cells;
    // Takes precedence over cells. With the defaults, false and an empty set, no cell counts as
    // reachable, so a test has to open the way explicitly.
    bool all = false;
};

// Judges a step by its destination alone: the start cell and the entity are ignored. Cells are
// compared by address, so b has to come from the same grid that reach->grid points to. With cells
// = {{12, 10}} a step into that cell is allowed from any neighbour, and a step into any other cell
// is refused.
bool ReachCells(const sbCell*, const sbCell* b, weEntity*, void* context)
{
    // The context is the address of the fixture's reach member, handed over in SetUp().
    const auto* reach = static_cast<const Reach*>(context);
    if (reach->all)
        return true;
    for (const auto& [x, y] : reach->cells)
        if (reach->grid->GetCell(x, y) == b)
            return true;
    return false;
}

void ExpectPoint(const mmPnt3<float>& p, float x, float y, float z)
{
    // EXPECT_FLOAT_EQ tolerates 4 units in the last place and does not stop the test, so all three
    // coordinates are reported. A failure names these lines rather than the caller's, which is why
    // the looping tests set a SCOPED_TRACE.
    EXPECT_FLOAT_EQ(p.x, x);
    EXPECT_FLOAT_EQ(p.y, y);
    EXPECT_FLOAT_EQ(p.z, z);
}
} // namespace

// Runs a real simulation manager for each test, with reachability replaced by ReachCells(). The
// level itself is left to CreateLevel(), so that a test can also query the manager while no grid
// exists. A test that creates the level releases it before it ends.
class swWorldQueriesTest : public sbSpatialFixture
{
protected:
    void SetUp() override
    {
        // The base fixture and the global settings are set up before the manager is created, and
        // TearDown() undoes them in the opposite order.
        sbSpatialFixture::SetUp();
        wbGlobalSettings::s_Create();
        // An ofstream does not create missing folders, so the path has to exist before the file is
        // opened.
        std::filesystem::create_directories("Data/Design/Mission");
        // The stream is a temporary: it is flushed and closed at the end of this statement, so the
        // file is complete before Init() runs. Binary mode keeps the line ends as written on every
        // platform.
        std::ofstream("Data/Design/Mission/mission_empty.mis", std::ios::binary)
            << "[SIMU]\nGridSizeX=20\nGridSizeY=20\n";
        simu = std::make_unique<swSimuManager>();
        // A failed ASSERT leaves SetUp() at once. GoogleTest then skips the test body but still
        // calls TearDown().
        ASSERT_TRUE(simu->Init(nullptr, nullptr));
        ASSERT_TRUE(simu->Start());
        // The address of reach is registered, not a copy, so a test can change reach between two
        // queries and the next one sees the new value.
        sbSectorManager::s_SetConnectivityCallback(&ReachCells, &reach);
    }
    void TearDown() override
    {
        // The callback is static state that outlives this fixture, while its context points into
        // it. Clearing it keeps later tests from calling into a destroyed object.
        sbSectorManager::s_SetConnectivityCallback(nullptr, nullptr);
        simu->Release();
        simu.reset();
        wbGlobalSettings::s_Destroy();
        // Comes last because the base fixture holds the nodes and components that the manager was
        // given as raw pointers.
        sbSpatialFixture::TearDown();
    }

    // A level layer (type 0) of 20 x 20 cells, each in a people sector.
    sbGridManager& CreateLevel()
    {
        // Both dimensions are declared from the same member, so the grid is square and its size is
        // changed in one place.
        level.DeclareU32("SIMU", "GridSizeX", &size, 0x10);
        level.DeclareU32("SIMU", "GridSizeY", &size, 0x10);
        // The ASSERT macros need a function returning void. This one returns a reference, so its
        // checks are EXPECTs.
        EXPECT_TRUE(simu->LevelCreate(0, &level));
        sbGridManager* grid = simu->GetCellManager();
        EXPECT_NE(grid, nullptr);
        // Gives the whole grid a people sector. The vehicle sectors are left alone, which the
        // approach test relies on. The loop bounds must agree with size.
        for (int32_t x = 0; x < 20; ++x)
            for (int32_t y = 0; y < 20; ++y)
                grid->GetCell(x, y)->humanSector = 1;
        // Points the callback at the cells of this level. The pointer is only good until
        // LevelRelease().
        reach.grid = grid;
        return *grid;
    }

    // A box-shaped mesh node of 100 cm a side centred on the point, owned by the fixture.
    sgGraphic* Box(const mmPnt3<float>& centre, const mmPnt3<float>& half = mmPnt3<float>(50, 50, 50))
    {
        // The box is built around the origin and then moved by the local position: centre (500, 0,
        // 0) with the default half size spans x 450 to 550. Tests refer to boxes and actors by
        // their index in nodes, so the order of creation matters.
        nodes.emplace_back(tsNewBoxMesh(mmAABB(-half.x, -half.y, -half.z, half.x, half.y, half.z)));
        sgGraphic* node = nodes.back().get();
        node->SetLocalPosition(centre);
        return node;
    }

    tsScenePicking actions;
    uint32_t size = 20;
    wpPropertySet level;
    // Must stay at one address while the callback is registered. See SetUp().
    Reach reach;
    std::unique_ptr<swSimuManager> simu;
};

TEST_F(swWorldQueriesTest, StaticPickingHitsWhereTheSegmentEntersANodesBox)
{
    // The box spans 450 to 550 along x and -50 to 50 along y and z. The entry points expected
    // below follow from that.
    simu->AddStaticSceneNode(Box(mmPnt3<float>(500, 0, 0)));
    const struct
    {
        mmPnt3<float> a, b;
        bool hit;
        // Expected x of the hit. The segments that hit all run along the x axis, so y and z are 0.
        float x;
    } cases[] = {
        {{0, 0, 0}, {1000, 0, 0}, true, 450},    // through the box
        {{1000, 0, 0}, {0, 0, 0}, true, 550},    // the other way: the near face is the other one
        {{0, 0, 0}, {440, 0, 0}, false, 0},      // stops short of the box
        {{0, 0, 0}, {450, 0, 0}, true, 450},     // ends on its face
        {{0, 100, 0}, {1000, 100, 0}, false, 0}, // passes beside it
        {{500, 0, 0}, {1000, 0, 0}, false, 0},   // starts inside it
        {{0, 0, 0}, {0, 0, 0}, false, 0},        // identical points never hit
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.a.x << "," << c.a.y << " -> " << c.b.x);
        mmPnt3<float> hit(-1, -1, -1);
        // Reset for each case, so that the null check after a miss cannot be met or broken by an
        // earlier hit.
        sgINode* node = nullptr;
        EXPECT_EQ(simu->PickStaticScene(c.a, c.b, &hit, &node), c.hit);
        if (c.hit)
        {
            ExpectPoint(hit, c.x, 0, 0);
            EXPECT_EQ(node, nodes[0].get());
        }
        else
            EXPECT_EQ(node, nullptr);
    }
}

TEST_F(swWorldQueriesTest, StaticPickingTriesNodesInTheOrderTheyWereAddedAndRestoresHiddenOnes)
{
    // Entered from the origin, this box is hit at 800 - 50 = 750 and the nearer one would be hit
    // at 250. Adding the far one first makes the two possible rules, list order and distance, give
    // different answers.
    sgGraphic* far = Box(mmPnt3<float>(800, 0, 0));
    sgGraphic* near = Box(mmPnt3<float>(300, 0, 0));
    far->Hide();
    // The manager receives a plain pointer, so the node stays owned here. It is put first in the
    // list to show that a node without a box does not end the search.
    auto plain = std::make_unique<sgNode>(); // no box to test: passed over
    simu->AddStaticSceneNode(plain.get());
    simu->AddStaticSceneNode(far);
    simu->AddStaticSceneNode(near);

    mmPnt3<float> hit;
    sgINode* node = nullptr;
    ASSERT_TRUE(simu->PickStaticScene(mmPnt3<float>(0, 0, 0), mmPnt3<float>(1000, 0, 0), &hit, &node));
    EXPECT_EQ(node, far) << "the first node of the list that is hit ends the search";
    ExpectPoint(hit, 750, 0, 0);
    EXPECT_TRUE(far->IsHidden()) << "a hidden node is hidden again after the test";
    // This segment ends at x 500, short of the far box's face at 750, so the search goes on to the
    // second box. Going through the hook also shows that it reaches this manager.
    EXPECT_TRUE(sbHookPickStatic(mmPnt3<float>(0, 0, 0), mmPnt3<float>(500, 0, 0), &hit, &node));
    EXPECT_EQ(node, near);
    // Both outputs may be null when only the yes or no matters.
    EXPECT_TRUE(simu->PickStaticScene(mmPnt3<float>(0, 0, 0), mmPnt3<float>(1000, 0, 0), nullptr, nullptr));
}

TEST_F(swWorldQueriesTest, LineOfSightIsBlockedByTheStaticSceneUnlessItIsSwitchedOff)
{
    CreateLevel();
    simu->AddStaticSceneNode(Box(mmPnt3<float>(500, 500, 0)));
    const mmPnt3<float> a(100, 500, 0), b(900, 500, 0), beside(900, 900, 0);
    sgINode* node = nullptr;
    mmPnt3<float> hit;
    // The hook returns true for a clear line, the reverse of PickStaticScene(), which returns true
    // for a hit. Its fourth argument switches the static scene off when true.
    EXPECT_FALSE(sbHookLineOfSight(a, b, 10.0f, false, &hit, &node));
    EXPECT_EQ(node, nodes[0].get());
    ExpectPoint(hit, 550, 500, 0); // the segment runs from the second point toward the first
    EXPECT_TRUE(sbHookLineOfSight(a, b, 10.0f, true, nullptr, nullptr));
    // On the way to (900, 900) the line is at y 675 to 725 while x goes from 450 to 550, well
    // above the box's upper edge at y 550.
    EXPECT_TRUE(sbHookLineOfSight(a, beside, 10.0f, false, nullptr, nullptr));
    // Here the flag has the opposite sense to the one of sbHookLineOfSight(): true as the fifth
    // argument means that the static scene is tested. The result again is true for a clear way.
    EXPECT_FALSE(sbHookPickEntities(nullptr, a, b, 0.0f, true, false, nullptr, nullptr));
    EXPECT_TRUE(sbHookPickEntities(nullptr, a, b, 0.0f, false, false, nullptr, nullptr));

    simu->LevelRelease(0);
    EXPECT_TRUE(simu->GetStaticSceneNodes().empty()) << "the level's static nodes are forgotten with it";
    // The box still exists, as the fixture owns it. The line is clear because the manager no
    // longer lists it, although the static scene is switched on.
    EXPECT_TRUE(sbHookLineOfSight(a, b, 10.0f, false, nullptr, nullptr));
}

TEST_F(swWorldQueriesTest, ClosedDoorsStopLinesOfSightAndOpenOnesLetThemThrough)
{
    CreateLevel();
    weEntity* door = nullptr;
    sbCoEntityPosition* position = MakePositioned(sbENTITY_ITEM, sbTestPose(500, 500, 0), &door);
    // The box is attached at local zero and the pose is then placed again with the node in place.
    // The hit at x 550 further down shows the node standing at the entity's pose of (500, 500).
    position->AttachNode(Box(mmPnt3<float>(0, 0, 0)));
    position->Place(sbTestPose(500, 500, 0));
    auto states = std::make_unique<sacCoLogicalState>();
    states->Init(door, door->GetPropertySet(), weCOMP_SAC_LOGICAL_STATE);
    // No state is entered before the first query, so the door starts out closed with this one
    // added first.
    states->AddLogicalState("close");
    states->AddLogicalState("open");
    // The entity is given a raw pointer while the local unique_ptr stays the owner until the end
    // of the test.
    door->AddComponent(states.get());
    auto item = std::make_unique<sacCoItem>();
    item->Init(door, door->GetPropertySet(), weCOMP_SAC_ITEM);
    // Type 1 is what makes the item a door: GetDoors() lists it below. The doorway test uses the
    // same number.
    item->SetItemType(1);
    door->AddComponent(item.get());
    // The door is registered with the actor manager directly, and leaves through the same manager
    // below. Its components are attached before this call.
    simu->GetActorManager()->OnEntityEnterLevel(0, door);

    const mmPnt3<float> a(100, 500, 0), b(900, 500, 0);
    sgINode* node = nullptr;
    mmPnt3<float> hit;
    ASSERT_EQ(simu->GetActorManager()->GetDoors().size(), 1u);
    // The points are passed as (b, a), the direction in which the hooks cast their ray. The result
    // is the UID of the blocking entity, not a pointer.
    EXPECT_EQ(simu->GetActorManager()->FindBlockingOpening(b, a, nullptr, true, 0.0f, false), door->GetUID());
    EXPECT_FALSE(sbHookLineOfSight(a, b, 0.0f, true, &hit, &node)) << "closed: even with the static scene off";
    EXPECT_EQ(node, nodes[0].get()) << "the door's node is reported";
    ExpectPoint(hit, 550, 500, 0);
    // The state was added as "open": state names are matched without regard to case.
    ASSERT_TRUE(states->EnterState("OPEN"));
    // The static scene is switched on here and still nothing blocks, because the door's box was
    // never added to the static nodes.
    EXPECT_TRUE(sbHookLineOfSight(a, b, 0.0f, false, nullptr, nullptr));
    simu->GetActorManager()->OnEntityLeaveLevel(0, door);
    // The fixture takes over both components, so they outlive this function along with the entity
    // that was given pointers to them.
    components.push_back(std::move(item));
    components.push_back(std::move(states));
    simu->LevelRelease(0);
}

// An actor: a fireman placed at the point, its position's node an actor node holding a box-shaped
// mesh of 100 cm a side.
class swActorPickingTest : public swWorldQueriesTest
{
protected:
    // Each call appends one entry to nodes, so actors and static boxes share one numbering. The
    // box ends up around (x, y): an actor at x 500 spans 450 to 550.
    weEntity* Actor(float x, float y)
    {
        const sbSPosition pose = sbTestPose(x, y);
        weEntity* entity = nullptr;
        sbCoEntityPosition* position = MakePositioned(sbENTITY_FIREMAN, pose, &entity);
        nodes.push_back(std::make_unique<sgActor>());
        tsNewBoxMesh(mmAABB(-50, -50, -50, 50, 50, 50))->SetParent(nodes.back().get()); // owned by the actor
        position->AttachNode(nodes.back().get());
        // Placed once more after the node is attached, as for the door, so that the node stands at
        // the pose.
        position->Place(pose);
        return entity;
    }
    static sgINode* NodeOf(weEntity* actor) { return sacActorManager::s_GetActorNode(actor); }

    // The hooks cast from b toward a, so x falls from 900 to 100 and a box is entered through its
    // face with the larger x.
    const mmPnt3<float> a{100, 500, 0}, b{900, 500, 0};
};

TEST_F(swActorPickingTest, AnActorInTheWayBlocksTheRayFromTheSecondPoint)
{
    CreateLevel();
    sacActorHolder holder;
    weEntity* actor = Actor(500, 500);
    ASSERT_TRUE(holder.Add(actor));
    EXPECT_FALSE(holder.Add(actor)) << "an actor is held once";
    sacActorHolder empty;
    // Spans y 850 to 950, while the ray stays at y 500.
    weEntity* beside = Actor(500, 900);
    sacActorHolder besideOnly;
    besideOnly.Add(beside);
    // Spans x 1150 to 1250. The ray starts at x 900 and moves away from it.
    weEntity* beyond = Actor(1200, 500); // past the second point
    sacActorHolder beyondOnly;
    beyondOnly.Add(beyond);
    const struct
    {
        const char* what;
        sacActorHolder* holder;
        mmPnt3<float> a, b;
        // clear is the hook's expected return value: true means that nothing was hit.
        bool testActors, clear;
    } cases[] = {
        {"actor between the points", &holder, a, b, true, false},
        {"actors not tested", &holder, a, b, false, true},
        {"no holder", nullptr, a, b, true, true},
        {"a holder without actors", &empty, a, b, true, true},
        {"an actor beside the way", &besideOnly, a, b, true, true},
        {"an actor beyond the second point", &beyondOnly, a, b, true, true},
        {"equal points", &holder, a, a, true, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        sgINode* node = nullptr;
        mmPnt3<float> hit(-1, -1, -1);
        // The static scene is switched off, so only the holder's actors can decide the result.
        EXPECT_EQ(sbHookPickEntities(c.holder, c.a, c.b, 0.0f, false, c.testActors, &hit, &node), c.clear);
        if (c.clear)
            EXPECT_EQ(node, nullptr);
        else
        {
            EXPECT_EQ(node, NodeOf(actor));
            ExpectPoint(hit, 550, 500, 0); // the face toward the second point
        }
    }
    EXPECT_FALSE(sbHookPickEntities(&holder, a, b, 0.0f, false, true, nullptr, nullptr)) << "outputs are optional";
    simu->LevelRelease(0);
}

TEST_F(swActorPickingTest, TheFirstActorOfTheHolderThatIsHitWinsOverANearerOneAfterIt)
{
    CreateLevel();
    // Spans x 250 to 350, so the ray enters at 350. The nearer actor spans 650 to 750 and is
    // entered at 750.
    weEntity* far = Actor(300, 500);  // far from the second point, where the ray starts
    weEntity* near = Actor(700, 500); // near it
    // Off the ray, and first in both orders, so each case also shows that a miss does not end the
    // search.
    weEntity* aside = Actor(500, 900);
    const struct
    {
        const char* what;
        std::vector<weEntity*> order;
        weEntity* winner;
        float x;
    } cases[] = {
        {"nearer first", {aside, near, far}, near, 750},
        {"farther first", {aside, far, near}, far, 350},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        sacActorHolder holder;
        for (weEntity* actor : c.order)
            holder.Add(actor);
        sgINode* node = nullptr;
        mmPnt3<float> hit;
        EXPECT_FALSE(sbHookPickEntities(&holder, a, b, 0.0f, true, true, &hit, &node));
        EXPECT_EQ(node, NodeOf(c.winner));
        ExpectPoint(hit, c.x, 500, 0);
    }
    simu->LevelRelease(0);
}

TEST_F(swActorPickingTest, OnlyHeldAndShownActorsCountAndTheStaticSceneComesAfter)
{
    CreateLevel();
    weEntity* actor = Actor(700, 500);
    weEntity* other = Actor(600, 500);
    // Created after the two actors, so it is nodes[2]. It spans x 250 to 350, behind both actors
    // as seen from b.
    simu->AddStaticSceneNode(Box(mmPnt3<float>(300, 500, 0)));
    sacActorHolder holder;
    holder.Add(actor);
    holder.Add(other);

    auto* graphic = static_cast<sgGraphic*>(NodeOf(actor));
    // Unlike static nodes, which are tested even when hidden, a hidden actor is passed over. Its
    // box at 650 to 750 would otherwise be met first.
    graphic->Hide();
    sgINode* node = nullptr;
    EXPECT_FALSE(sbHookPickEntities(&holder, a, b, 0.0f, true, true, nullptr, &node));
    EXPECT_EQ(node, NodeOf(other)) << "a hidden actor is not hit: the next held one is";
    EXPECT_TRUE(graphic->IsHidden()) << "and its node stays hidden";
    // Shown again, so that its absence from the holder is the only thing that keeps it from being
    // hit below.
    graphic->Show();

    // The asking unit leaves itself out by not being held.
    ASSERT_TRUE(holder.Remove(actor));
    EXPECT_FALSE(holder.Remove(actor));
    EXPECT_FALSE(sbHookPickEntities(&holder, a, b, 0.0f, false, true, nullptr, &node));
    EXPECT_EQ(node, NodeOf(other));
    holder.Remove(other);
    EXPECT_TRUE(sbHookPickEntities(&holder, a, b, 0.0f, false, true, nullptr, nullptr));

    // Without actors in the way, the static scene decides when it is tested.
    mmPnt3<float> hit;
    // The holder is empty by now, so the search falls through to the static box, entered from b at
    // 300 + 50 = 350.
    EXPECT_FALSE(sbHookPickEntities(&holder, a, b, 0.0f, true, true, &hit, &node));
    EXPECT_EQ(node, nodes[2].get());
    ExpectPoint(hit, 350, 500, 0);
    simu->LevelRelease(0);
}

// One actor's ray test: its body box at (500, 500) and an arm 300 cm to its side (a child graphic with
// its own mesh); the whole model is searched whatever the flag asks.
TEST_F(swActorPickingTest, TheActorRayTestsTheWholeModelSkipsWhatHiddenNodesCoverAndHonoursItsLimits)
{
    CreateLevel();
    weEntity* actor = Actor(500, 500);
    auto* body = static_cast<sgGraphic*>(NodeOf(actor));
    auto* arm = new sgGraphic; // owned by the body, holding its own box-shaped mesh
    tsNewBoxMesh(mmAABB(-50, -50, -50, 50, 50, 50))->SetParent(arm);
    // Relative to the body: the arm stands at y 500 + 300 = 800 and spans 750 to 850, so a ray at
    // y 500 meets only the body and one at y 800 only the arm.
    arm->SetLocalPosition(mmPnt3<float>(0, 300, 0));
    arm->SetParent(body);
    const sacActorManager* actors = simu->GetActorManager();
    const mmPnt3<float> east(1, 0, 0);
    // Stands for no limit in both distance arguments.
    const float none = FLT_MAX;
    const struct
    {
        const char* what;
        mmPnt3<float> origin;
        bool wholeModel;
        // limit2 is a squared distance from the origin to the hit, and a hit exactly on it counts:
        // the face at x 450 is 350 from the origin, so 349 * 349 refuses it and 350 * 350 accepts
        // it. reach is a plain distance to the actor's position, which is 400 away, so 399 refuses
        // and 401 accepts.
        float limit2, reach;
        // Hiding the body also covers the arm, its child, while hiding the arm leaves the body
        // alone.
        bool hideBody, hideArm;
        bool hit;
        float x, y;
    } cases[] = {
        {"the body", {100, 500, 0}, false, none, none, false, false, true, 450, 500},
        {"the arm, the body alone asked", {100, 800, 0}, false, none, none, false, false, true, 450, 800},
        {"the arm, the whole model asked", {100, 800, 0}, true, none, none, false, false, true, 450, 800},
        {"the body, the whole model asked", {100, 500, 0}, true, none, none, false, false, true, 450, 500},
        {"the hit beyond the squared limit", {100, 500, 0}, false, 349 * 349, none, false, false, false, 0, 0},
        {"the hit at the squared limit", {100, 500, 0}, false, 350 * 350, none, false, false, true, 450, 500},
        {"the actor beyond the reach", {100, 500, 0}, false, none, 399, false, false, false, 0, 0},
        {"the actor within the reach", {100, 500, 0}, false, none, 401, false, false, true, 450, 500},
        {"a hidden arm", {100, 800, 0}, true, none, none, false, true, false, 0, 0},
        {"a hidden body", {100, 500, 0}, false, none, none, true, false, false, 0, 0},
        {"the arm below a hidden body", {100, 800, 0}, true, none, none, true, false, false, 0, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Both nodes are set in every case, so no case depends on what the one before it left
        // hidden.
        c.hideBody ? body->Hide() : body->Show();
        c.hideArm ? arm->Hide() : arm->Show();
        mmPnt3<float> hit(-1, -1, -1);
        // The output point must keep its starting value of -1 on a miss, which is checked below.
        EXPECT_EQ(actors->TestActorRay(actor, c.origin, east, &hit, c.wholeModel, c.limit2, c.reach), c.hit);
        if (c.hit)
            ExpectPoint(hit, c.x, c.y, 0);
        else
            ExpectPoint(hit, -1, -1, -1);
    }
    body->Show();
    arm->Show();
    EXPECT_FALSE(actors->TestActorRay(nullptr, a, east, nullptr, true, none, none)) << "no actor";
    simu->LevelRelease(0);
}

TEST_F(swWorldQueriesTest, FreePositionHookSearchesTheLevelGrid)
{
    weEntity* fireman = MakeEntity(sbENTITY_FIREMAN, "fireman1");
    // The centre of cell (10, 10), as a cell is 100 cm wide: 10 * 100 + 50.
    const mmPnt3<float> start(1050, 1050, 0);
    mmPnt3<float> out(-1, -1, -1);
    EXPECT_FALSE(sbHookFindFreePosition(&out, start, 300, fireman)) << "no level grid";

    sbGridManager& grid = CreateLevel();
    // No cell is marked reachable yet, so a free start cell is accepted without asking the
    // connectivity callback.
    ASSERT_TRUE(sbHookFindFreePosition(&out, start, 300, fireman)) << "the start cell is free";
    ExpectPoint(out, 1050, 1050, 0);

    grid.SetCellFlag(10, 10, sbCELL_BLOCKED, nullptr);
    // A height other than zero shows that the result takes its z from the cell found, not from the
    // start point.
    grid.GetCell(12, 10)->height = 40;
    EXPECT_FALSE(sbHookFindFreePosition(&out, start, 300, fireman)) << "no cell of the rings is reachable";
    reach.cells = {{12, 10}};
    // The cell lies in the second ring, 12 - 10 = 2 cells away. A radius of 300 makes 3 cells and
    // searches rings 1 and 2, while 299 is cut down to 2 cells and stops after ring 1.
    EXPECT_FALSE(sbHookFindFreePosition(&out, start, 299, fireman)) << "2 cells: only the first ring is searched";
    ASSERT_TRUE(sbHookFindFreePosition(&out, start, 300, fireman));
    ExpectPoint(out, 1250, 1050, 40);
    simu->LevelRelease(0);
}

TEST_F(swWorldQueriesTest, PositionNearScansTheBandFromTheEntitysSide)
{
    CreateLevel();
    reach.all = true;
    const mmPnt3<float> target(1050, 1050, 0); // cell (10, 10); band of 3 cells: 7 .. 13 both ways
    const struct
    {
        // The entity's cell. x and y are the centre of the first cell tried, since the filter
        // accepts whatever it is offered: row 7 gives 7 * 100 + 50 = 750.
        int32_t ex, ey;
        float x, y;
    } cases[] = {
        {10, 2, 1050, 750},   // below: rows upward from row 7, starting at its own column
        {16, 16, 1350, 1350}, // beyond both corners: rows downward from row 13, from column 13
        {2, 10, 750, 1050},   // left: columns from column 7, starting at its own row
        {18, 12, 1350, 1250}, // right: columns from column 13
        {9, 11, 750, 1150},   // inside, nearer the left edge: from column 7
        {12, 9, 1350, 950},   // inside, nearer the right edge: from column 13
    };
    auto acceptAll = [](const mmPnt3<float>&, void*) { return true; };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "entity in cell " << c.ex << "," << c.ey);
        weEntity* entity = nullptr;
        MakePositioned(sbENTITY_FIREMAN, sbTestPose(c.ex * 100.0f + 50, c.ey * 100.0f + 50), &entity);
        mmPnt3<float> out;
        // The distance limit of 10000 is far larger than the level, so only the order of the scan
        // decides. The arguments after it are the width of the band in cm and the height offset.
        ASSERT_TRUE(simu->FindPositionNear(out, entity, 10000, 300, 0, target, acceptAll, nullptr));
        ExpectPoint(out, c.x, c.y, 0);
    }
    simu->LevelRelease(0);
}

TEST_F(swWorldQueriesTest, PositionNearTriesColumnsAlternatelyAroundTheEntityRowByRow)
{
    CreateLevel();
    reach.all = true;
    weEntity* entity = nullptr;
    MakePositioned(sbENTITY_FIREMAN, sbTestPose(1050, 250), &entity);
    std::vector<std::pair<int32_t, int32_t>> tried;
    // The lambda captures nothing: the log reaches it through the context pointer. Refusing each
    // candidate makes the search run to its end, so the log holds the whole order.
    auto refuse = [](const mmPnt3<float>& p, void* log) {
        static_cast<std::vector<std::pair<int32_t, int32_t>>*>(log)->emplace_back(sbWorldToCell(p.x),
                                                                                sbWorldToCell(p.y));
        return false;
    };
    mmPnt3<float> out;
    EXPECT_FALSE(simu->FindPositionNear(out, entity, 10000, 300, 0, mmPnt3<float>(1050, 1050, 0), refuse, &tried));
    // The six tries of a row step away from column 10 by 0, -1, +1, -2, +2 and -3, so column 13 is
    // never tried, nor are rows 12 and 13. The ASSERT also guards the copy of the first seven
    // entries below.
    ASSERT_EQ(tried.size(), 30u) << "band 7 .. 13: 5 rows of 6 tries";
    const std::vector<std::pair<int32_t, int32_t>> first = {{10, 7}, {9, 7}, {11, 7}, {8, 7},
                                                            {12, 7}, {7, 7}, {10, 8}};
    const std::vector<std::pair<int32_t, int32_t>> start(tried.begin(), tried.begin() + 7);
    EXPECT_EQ(start, first);
    EXPECT_EQ(tried.back(), std::make_pair(7, 11));
    simu->LevelRelease(0);
}

TEST_F(swWorldQueriesTest, PositionNearKeepsToTheDistanceReachAndClearWay)
{
    sbGridManager& grid = CreateLevel();
    weEntity* entity = nullptr;
    MakePositioned(sbENTITY_FIREMAN, sbTestPose(1050, 250), &entity);
    const mmPnt3<float> target(1050, 1050, 0);
    mmPnt3<float> out;

    reach.all = true;
    // With a limit of 250 row 7, at 1050 - 750 = 300 cm, is too far. Row 8 is 200 cm away, and the
    // entity's own column comes first in it.
    ASSERT_TRUE(simu->FindPositionNear(out, entity, 250, 300, 0, target, nullptr, nullptr));
    ExpectPoint(out, 1050, 850, 0); // row 7 lies 300 cm away
    // The offset of 260 alone is larger than the limit of 250.
    EXPECT_FALSE(simu->FindPositionNear(out, entity, 250, 300, 260, target, nullptr, nullptr))
        << "the height offset puts every cell too high";
    grid.GetCell(10, 8)->height = 100;
    // The check uses 100 - 50 = 50 as the height of the cell.
    ASSERT_TRUE(simu->FindPositionNear(out, entity, 250, 300, -50, target, nullptr, nullptr));
    ExpectPoint(out, 1050, 850, 100); // the output stays at the cell's height, without the offset
    // Level ground again, as the expectations below assume z 0.
    grid.GetCell(10, 8)->height = 0;

    // A wall across the way from cell (10, 7) to the target: without a filter the static scene decides.
    simu->AddStaticSceneNode(Box(mmPnt3<float>(1050, 840, 0), mmPnt3<float>(50, 40, 50)));
    ASSERT_TRUE(simu->FindPositionNear(out, entity, 10000, 300, 0, target, nullptr, nullptr));
    ExpectPoint(out, 950, 750, 0);

    reach.all = false;
    reach.cells = {{12, 9}};
    ASSERT_TRUE(simu->FindPositionNear(out, entity, 10000, 300, 0, target, nullptr, nullptr));
    ExpectPoint(out, 1250, 950, 0); // the only reachable cell
    reach.cells.clear();
    EXPECT_FALSE(simu->FindPositionNear(out, entity, 10000, 300, 0, target, nullptr, nullptr));
    EXPECT_FALSE(simu->FindPositionNear(out, MakeEntity(sbENTITY_FIREMAN), 10000, 300, 0, target, nullptr, nullptr))
        << "an entity without position";
    simu->LevelRelease(0);
    EXPECT_FALSE(simu->FindPositionNear(out, entity, 10000, 300, 0, target, nullptr, nullptr)) << "no level grid";
}

TEST_F(swWorldQueriesTest, LeavingEntitiesKeepTheOthersInTheirOrder)
{
    CreateLevel();
    std::vector<weEntity*> list;
    for (int i = 0; i < 6; ++i)
    {
        weEntity* entity = MakeEntity(sbENTITY_FIREMAN);
        // The components are created by the manager itself, so they have to be destroyed through
        // it as well, which the end of the test does.
        simu->CreateComponents(entity, entity->GetPropertySet());
        simu->OnEntityEnterLevel(0, entity);
        list.push_back(entity);
    }
    simu->OnEntityEnterLevel(0, list[0]); // entering twice lists nothing twice
    simu->OnEntityLeaveLevel(0, list[1]);
    simu->OnEntityLeaveLevel(0, list[4]);
    std::vector<weComponent*> expected;
    // Entities 1 and 4 have left. The others must close up in their old order, which rules out
    // filling a gap with the last element.
    for (int i : {0, 2, 3, 5})
        expected.push_back(list[i]->GetComponent(weCOMP_SB_ENTITY_POSITION));
    const auto& positions = simu->GetEntityPositions();
    // Copied into a vector of the base pointer type so that it can be compared with expected.
    EXPECT_EQ(std::vector<weComponent*>(positions.begin(), positions.end()), expected);
    EXPECT_EQ(simu->GetPlayLists().size(), 4u);
    EXPECT_EQ(simu->GetPlayers().size(), 4u);

    // Destroying the components of an entity still in the level reports its play list and leaves no
    // dangling pointer in the lists.
    capture.Clear();
    simu->DestroyComponents(list[3]);
    EXPECT_EQ(Reports(kxERR_FAILED).size(), 1u);
    EXPECT_EQ(simu->GetEntityPositions().size(), 3u);
    EXPECT_EQ(simu->GetPlayers().size(), 3u);
    EXPECT_EQ(simu->GetPlayLists().size(), 3u);

    // Entity 3 is left out, as its components are already gone from the lists.
    for (int i : {0, 2, 5})
        simu->OnEntityLeaveLevel(0, list[i]);
    EXPECT_TRUE(simu->GetEntityPositions().empty());
    // The entities have left by now, so their components can be destroyed. Entity 3 goes through
    // this call a second time, with its components already destroyed.
    for (weEntity* entity : list)
        simu->DestroyComponents(entity);
    simu->LevelRelease(0);
}

TEST_F(swWorldQueriesTest, GridPropertiesShowTheGridSize)
{
    // A value that the declaration finds in the attached INI does not resize the grid behind its
    // cells' back.
    std::ofstream("grid_counts.ini", std::ios::binary) << "[GRID]\nHouse_Grid_X=5\nHouse_Grid_Y=7\n";
    // Attached before the level is created, because the grid's properties are declared during that
    // step and would pick the values up then.
    simu->GetPropertySet()->AttachIniFile("grid_counts.ini");
    ASSERT_NE(simu->GetPropertySet()->GetIniFile(), nullptr);
    sbGridManager& grid = CreateLevel();
    // The file is detached before the checks, so the values read below come from the properties
    // themselves.
    simu->GetPropertySet()->DetachIniFile();
    EXPECT_EQ(grid.GetWidth(), 20u);
    EXPECT_EQ(grid.GetHeight(), 20u);
    kxString text;
    wpProperty* x = simu->GetPropertySet()->GetProperty("GRID", "House_Grid_X");
    wpProperty* y = simu->GetPropertySet()->GetProperty("GRID", "House_Grid_Y");
    ASSERT_NE(x, nullptr);
    ASSERT_NE(y, nullptr);
    // The properties report the real size of 20, not the 5 and 7 of the file.
    x->ToString(&text);
    EXPECT_STREQ(text.GetText(), "20");
    y->ToString(&text);
    EXPECT_STREQ(text.GetText(), "20");
    simu->LevelRelease(0);
    // The two properties are declared with the grid and have to disappear with it.
    EXPECT_EQ(simu->GetPropertySet()->GetProperty("GRID", "House_Grid_X"), nullptr);
    EXPECT_EQ(simu->GetPropertySet()->GetProperty("GRID", "House_Grid_Y"), nullptr);
}

TEST_F(swWorldQueriesTest, AnEntityInADoorwayIsSentBeyondTheOpeningAwayFromItsSide)
{
    sbGridManager& grid = CreateLevel();
    // An item of the given type at the centre of cell (10, 10), turned by heading, registered in the
    // cell with the opening flag.
    auto makeItem = [&](int32_t type, float heading, uint16_t flag) {
        weEntity* item = nullptr;
        sbCoEntityPosition* position = MakePositioned(sbENTITY_ITEM, sbTestPose(1050, 1050, 0, heading), &item);
        (void)position;
        auto component = std::make_unique<sacCoItem>();
        component->Init(item, item->GetPropertySet(), weCOMP_SAC_ITEM);
        component->SetItemType(static_cast<uint32_t>(type));
        item->AddComponent(component.get());
        // The entity holds a raw pointer from here on, so the fixture keeps the component alive
        // after the lambda returns.
        components.push_back(std::move(component));
        // The item is passed along as the flag's owner. Clearing the flag later names the same
        // item.
        grid.SetCellFlag(10, 10, flag, item);
        return item;
    };
    // Creates a new unit on each call, so the cases do not move one another's units.
    auto standAt = [&](float x, float y) {
        weEntity* unit = nullptr;
        MakePositioned(sbENTITY_FIREMAN, sbTestPose(x, y), &unit);
        return unit;
    };

    mmPnt3<float> out(-1, -1, -1);
    EXPECT_FALSE(simu->IsInOpening(standAt(1050, 1020), out)) << "no opening cell yet";
    weEntity* door = makeItem(1, 0.0f, sbCELL_OPENING); // its axis (the negated Y axis) points to -y
    const struct
    {
        float x, y;
        // Where the unit is sent: one cell, 100 cm, beyond the door at y 1050 on the side away
        // from the unit, hence 1150 or 950.
        float outX, outY;
    } cases[] = {
        {1050, 1020, 1050, 1150}, // on the axis side: sent to the other side
        {1050, 1080, 1050, 950},  // on the other side
        {1050, 1050, 1050, 1150}, // exactly at the door: as on the axis side
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "unit at " << c.x << "," << c.y);
        ASSERT_TRUE(simu->IsInOpening(standAt(c.x, c.y), out));
        ExpectPoint(out, c.outX, c.outY, 0);
    }
    EXPECT_FALSE(simu->IsInOpening(standAt(1150, 1050), out)) << "next cell: no opening";
    EXPECT_FALSE(simu->IsInOpening(standAt(-150, 1050), out)) << "outside the grid";
    // Takes the door out of the cell, so that the results below come from the ladder and the
    // window alone.
    grid.UnsetCellFlag(10, 10, sbCELL_OPENING, door);

    makeItem(3, 0.0f, sbCELL_OPENING_RAISED); // a static ladder is no opening
    EXPECT_FALSE(simu->IsInOpening(standAt(1050, 1020), out));
    // The ladder is still registered in this cell, so the window has to be found although an item
    // that is no opening came before it.
    makeItem(2, 1.5707964f, sbCELL_OPENING_RAISED); // a window turned a quarter: its axis points to +x
    ASSERT_TRUE(simu->IsInOpening(standAt(1080, 1050), out));
    // The quarter turn brings in rounding from the rotation, so this is compared with a tolerance.
    // The unit stands at x 1080, on the axis side, and is sent to 1050 - 100 = 950.
    EXPECT_NEAR(out.x, 950, 1e-3);
    EXPECT_NEAR(out.y, 1050, 1e-3);
    simu->LevelRelease(0);
}

namespace
{
struct AttackCase
{
    const char* what;
    const char* command;
    mmPnt3<float> candidate;
    float minDistance, rangeFactor;
    bool blockingBox;
    // Expected return value of CheckAttackPosition(). In these cases 5 is the result when nothing
    // stands against the position.
    int32_t code;
};
} // namespace

// Adds units that can aim, and keeps the scene models that vehicles are bound to. Distances are
// measured against the common target at the centre of cell (10, 10).
class swAttackPositionTest : public swWorldQueriesTest
{
protected:
    // A unit of the type and kind with a range of 1000 cm and a reach of 100 cm. A fireman's postures
    // hold the nozzle at his feet; a vehicle gets a turret (Z rotation 200 cm up, then 50 cm higher
    // the X rotation with the sprinkler dummy 100 cm ahead, or a water tower's ladder).
    sacCoUnit* MakeUnit(uint16_t type, int32_t kind, weEntity** out)
    {
        *out = MakeEntity(type);
        auto unit = std::make_unique<sacCoUnit>();
        unit->Init(*out, (*out)->GetPropertySet(), weCOMP_SAC_UNIT);
        (*out)->AddComponent(unit.get());
        unit->SetKind(kind);
        unit->GetAim().baseRangeCm = 1000.0f;
        unit->GetAim().reachCm = 100.0f;
        // Only vehicles aim through scene nodes, so a fireman gets no model.
        if (type == sbENTITY_FIREVEHICLE)
        {
            auto root = std::make_unique<sgGraphic>();
            root->SetName("truck");
            sgGraphic* z = Child("turret_ROTZ", root.get(), {0, 0, 200});
            // The inner call runs first, as its result is the outer call's parent, so the ladder's
            // parts hang one below the other.
            if (kind == sacUNIT_KIND_WATER_TOWER)
                Child("LADDER2", Child("LADDER1", z, {0, 0, 50}), {0, 0, 0});
            else
                Child("dum_Sprinkler1", Child("turret_ROTX", z, {0, 0, 50}), {0, -100, 0});
            // The tree is complete and its nodes are named before the unit is bound to it.
            unit->BindSceneNodes(root.get());
            models.push_back(std::move(root));
        }
        // Taken before the move, which leaves unit empty.
        sacCoUnit* raw = unit.get();
        components.push_back(std::move(unit));
        return raw;
    }
    static sgGraphic* Child(const char* name, sgINode* parent, const mmPnt3<float>& at)
    {
        auto* node = new sgGraphic; // owned by its parent
        node->SetName(name);
        node->SetLocalPosition(at);
        // Hands the node to its parent, so releasing the root releases the whole turret.
        node->SetParent(parent);
        return node;
    }
    void TearDown() override
    {
        // The models are released after the base teardown, so the nodes bound to the units stay
        // alive while it runs.
        swWorldQueriesTest::TearDown();
        models.clear();
    }

    std::vector<std::unique_ptr<sgGraphic>> models;
    const mmPnt3<float> target{1050, 1050, 0};
};

TEST_F(swAttackPositionTest, AFiremanIsCheckedForRangeDistanceAimAndAClearWay)
{
    CreateLevel();
    reach.all = true;
    weEntity* fireman = nullptr;
    MakeUnit(sbENTITY_FIREMAN, 0, &fireman);
    sgGraphic* wall = Box(mmPnt3<float>(800, 1050, 0));
    simu->AddStaticSceneNode(wall);
    const AttackCase cases[] = {
        {"horizontally out of range", "attackfire", {2550, 1050, 0}, 0, 1, false, 3},
        {"vertically out of range", "attackfire", {1050, 1050, 1200}, 0, 1, false, 3},
        {"the range factor widens the range", "attackfire", {2550, 1050, 0}, 0, 2, false, 5},
        {"nearer than the minimum distance", "attackfire", {1100, 1050, 0}, 100, 1, false, 1},
        {"standing on the target gives nothing to aim along", "attackfire", {1050, 1050, 0}, 0, 1, false, 0},
        {"an attack through a wall", "attackfire", {550, 1050, 0}, 0, 1, true, 1},
        {"an attack from above through a wall", "attackfire_down", {550, 1050, 0}, 0, 1, true, 1},
        {"another command through a wall", "extinguish", {550, 1050, 0}, 0, 1, true, 3},
        {"another command on a free cell in the open", "extinguish", {550, 1050, 0}, 0, 1, false, 5},
    };
    for (const AttackCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Hidden nodes still count, so a wall out of the way is moved away.
        wall->SetLocalPosition(c.blockingBox ? mmPnt3<float>(800, 1050, 0) : mmPnt3<float>(5000, 5000, 5000));
        EXPECT_EQ(simu->CheckAttackPosition(fireman, c.command, target, c.candidate, c.minDistance, c.rangeFactor,
                                            nullptr, nullptr),
                  c.code);
    }
    weEntity* bare = MakeEntity(sbENTITY_FIREMAN);
    EXPECT_EQ(simu->CheckAttackPosition(bare, "attackfire", target, mmPnt3<float>(550, 1050, 0), 0, 1, nullptr,
                                        nullptr),
              0)
        << "no unit component: nothing to aim with";
    simu->LevelRelease(0);
}

TEST_F(swAttackPositionTest, AVehicleNeedsItsSprinklerInRangeAndAFreeWayFromItsNozzle)
{
    // Created before the level, so the first check can show what a vehicle gets without a grid.
    weEntity* truck = nullptr;
    MakeUnit(sbENTITY_FIREVEHICLE, 0, &truck);
    const mmPnt3<float> near(550, 1050, 0);
    EXPECT_EQ(simu->CheckAttackPosition(truck, "attackfire", target, near, 0, 1, nullptr, nullptr), 3)
        << "no level grid: no free aim point";

    CreateLevel();
    reach.all = true;
    EXPECT_EQ(simu->CheckAttackPosition(truck, "attackfire", target, near, 0, 1, nullptr, nullptr), 5);
    // The nozzle sits 200 + 50 = 250 cm up, so the fire is 750 cm above it and only 50 cm to the
    // side of the stand.
    EXPECT_EQ(simu->CheckAttackPosition(truck, "attackfire", mmPnt3<float>(600, 1050, 1000), near, 0, 1, nullptr,
                                        nullptr),
              0)
        << "within range but steeper than the turret rises";
    weEntity* bare = MakeEntity(sbENTITY_FIREVEHICLE);
    EXPECT_EQ(simu->CheckAttackPosition(bare, "attackfire", target, near, 0, 1, nullptr, nullptr), 0);
    // The half height of 400 matters: the way falls from 250 cm at the nozzle to the ground at the
    // target and would pass over a box that is only 50 cm high.
    simu->AddStaticSceneNode(Box(mmPnt3<float>(800, 1050, 0), mmPnt3<float>(50, 50, 400)));
    EXPECT_EQ(simu->CheckAttackPosition(truck, "attackfire", target, near, 0, 1, nullptr, nullptr), 3);
    simu->LevelRelease(0);
}

TEST_F(swAttackPositionTest, AWaterTowersNacelleMustClearTheSceneAndSeeTheFire)
{
    CreateLevel();
    // reach stays empty in this test, so no cell counts as reachable.
    weEntity* tower = nullptr;
    MakeUnit(sbENTITY_FIREVEHICLE, sacUNIT_KIND_WATER_TOWER, &tower);
    // The nacelle rises 300 cm above the fire, 600 cm short of it: from x 150, at about x 470.
    const mmPnt3<float> stand(150, 1050, 0);
    EXPECT_EQ(simu->CheckAttackPosition(tower, "attackfire", target, stand, 0, 1, nullptr, nullptr), 5)
        << "no free aim point is needed at the nacelle";

    // Spans x 250 to 350 and z 50 to 150, between the stand at x 150 and the raised nacelle.
    sgGraphic* underArm = Box(mmPnt3<float>(300, 1050, 100));
    simu->AddStaticSceneNode(underArm);
    EXPECT_EQ(simu->CheckAttackPosition(tower, "attackfire", target, stand, 0, 1, nullptr, nullptr), 0);
    underArm->SetLocalPosition(mmPnt3<float>(5000, 5000, 5000)); // out of the way
    // Stands between the nacelle and the fire, at x 750 to 850. The way comes down from 300 cm and
    // is still about 130 cm high there, so the wall has to be taller than the default box.
    simu->AddStaticSceneNode(Box(mmPnt3<float>(800, 1050, 0), mmPnt3<float>(50, 50, 400)));
    EXPECT_EQ(simu->CheckAttackPosition(tower, "attackfire", target, stand, 0, 1, nullptr, nullptr), 3);
    simu->LevelRelease(0);
}

TEST_F(swAttackPositionTest, AFirePositionIsEvaluatedWithTheFiremansChosenPosture)
{
    CreateLevel();
    reach.all = true;
    weEntity* fireman = nullptr;
    MakeUnit(sbENTITY_FIREMAN, 0, &fireman);
    const mmPnt3<float> stand(550, 1050, 0);
    // Passed in and out: the call may point it at another posture, and each later call starts from
    // what the one before it left.
    const char* profile = "attackfire";
    mmPnt3<float> hit;
    EXPECT_EQ(simu->EvaluateFirePosition(fireman, profile, target, stand, 100, 1000, nullptr, &hit), 5);
    EXPECT_STREQ(profile, "attackfire");
    // The fire is 350 cm ahead and 550 cm up, about 650 cm away and so within the range of 100 to
    // 1000.
    EXPECT_EQ(simu->EvaluateFirePosition(fireman, profile, mmPnt3<float>(900, 1050, 550), stand, 100, 1000, nullptr,
                                         &hit),
              5);
    EXPECT_STREQ(profile, "attackfire_up") << "a fire high above takes the raised posture";
    // The stand is 1050 - 550 = 500 cm from the target, less than the 600 asked for.
    EXPECT_EQ(simu->EvaluateFirePosition(fireman, profile, target, stand, 600, 1000, nullptr, &hit), 1)
        << "nearer than the minimum range";
    // 1050 + 500 = 1550 cm, more than the 1000 allowed.
    EXPECT_EQ(simu->EvaluateFirePosition(fireman, profile, target, mmPnt3<float>(-500, 1050, 0), 100, 1000, nullptr,
                                         &hit),
              3)
        << "beyond the maximum range";
    simu->LevelRelease(0);
}

TEST_F(swWorldQueriesTest, AnApproachingActorGetsTheNearestFreeCellOfItsOwnMovementLayer)
{
    weEntity* vehicle = nullptr;
    weEntity* fireman = nullptr;
    const sbCoEntityPosition* truck = MakePositioned(sbENTITY_FIREVEHICLE, sbTestPose(150.0f, 150.0f), &vehicle);
    const sbCoEntityPosition* man = MakePositioned(sbENTITY_FIREMAN, sbTestPose(250.0f, 150.0f), &fireman);
    const mmPnt3<float> hydrant(1050, 1050, 0);
    mmPnt3<float> out(-1, -1, -1);
    EXPECT_FALSE(simu->FindApproachPosition(out, truck, 500.0f, hydrant)) << "no level grid";

    sbGridManager& grid = CreateLevel(); // people sectors only
    EXPECT_FALSE(simu->FindApproachPosition(out, truck, 500.0f, hydrant)) << "no vehicle sector anywhere";
    // No cell is reachable yet, so a usable target point is returned without a search around it.
    ASSERT_TRUE(simu->FindApproachPosition(out, man, 500.0f, hydrant)) << "a free point is its own approach";
    ExpectPoint(out, 1050, 1050, 0);

    for (int32_t x = 0; x < 20; ++x)
        for (int32_t y = 0; y < 20; ++y)
            grid.GetCell(x, y)->vehicleSector = 1;
    grid.SetCellFlag(10, 10, sbCELL_BLOCKED, nullptr); // the hydrant's own cell
    // The first cell of ring 1 in scan order. Taking only its vehicle sector makes the two actors
    // get different answers from the same scan.
    grid.GetCell(9, 9)->vehicleSector = 0;             // a pavement: people only
    EXPECT_FALSE(simu->FindApproachPosition(out, truck, 500.0f, hydrant)) << "nothing reachable around it";
    reach.all = true;
    EXPECT_FALSE(simu->FindApproachPosition(out, truck, 99.0f, hydrant)) << "a radius below one cell";
    struct Case
    {
        const sbCoEntityPosition* actor;
        float x, y;
    } cases[] = {{man, 950, 950}, {truck, 950, 1050}}; // ring 1, x ascending then y
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.actor == truck ? "vehicle" : "fireman");
        ASSERT_TRUE(simu->FindApproachPosition(out, c.actor, 100.0f, hydrant));
        ExpectPoint(out, c.x, c.y, 0);
    }
    // With (9, 9) and (9, 10) out, the scan goes on in the same column to (9, 11), whose centre is
    // (950, 1150).
    grid.SetCellFlag(9, 10, sbCELL_BLOCKED, nullptr);
    ASSERT_TRUE(simu->FindApproachPosition(out, truck, 100.0f, hydrant));
    ExpectPoint(out, 950, 1150, 0);
    reach.all = false;
    // This cell is in ring 2, so the larger radius of 500 is needed to get to it.
    reach.cells = {{12, 10}};
    ASSERT_TRUE(simu->FindApproachPosition(out, truck, 500.0f, hydrant)) << "only what the reach flood marks";
    ExpectPoint(out, 1250, 1050, 0);
    simu->LevelRelease(0);
}
