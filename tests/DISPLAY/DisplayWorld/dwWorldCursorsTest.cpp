// The world cursors on a real device with the generated markers: selection and hover markers under
// firemen and around a fire vehicle, the other players' grey markers, the marker pools, the blinking
// and hover highlight of a unit's meshes, the selections mirrored from peers, the selection sent to
// them in network mode, and the move-order marker shown through the simulation's hook.
#include "DISPLAY/DisplayWorld/dwCursorManager.h"
#include "DISPLAY/DisplayWorld/dwCursorMoveTo.h"
#include "DISPLAY/DisplayWorld/dwCursorSelection.h"
#include "DISPLAY/DisplayWorld/dwDisplayStatusManager.h"
#include "KXLIB/Graph3D/Mesh/mshBank.h"
#include "KXLIB/SceneGraph/sgGraphEngine.h"
#include "KXLIB/SceneObject/sgActor.h"
#include "KXLIB/SceneObject/sgMesh.h"
#include "KXLIB/SceneObject/sgNode.h"
#include "KXLIB/SceneObject/sgRoot.h"
#include "SIMU/SimuBase/sbCoSimplePosition.h"
#include "SIMU/SimuBase/sbHooks.h"
#include "SIMU/SimuBase/sbSimuSettings.h"
#include "WORLD/WorldBase/wpPropertySet.h"
#include "WORLD/WorldEntity/weComponentType.h"
#include "WORLD/WorldEntity/weEntity.h"
#include "WORLD/WorldEntity/weEntityType.h"
#include "WORLD/WorldEntity/weWorldGlobals.h"
#include "tests/support/tsEngineFixture.h"
#include "tests/support/tsScenePicking.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace
{
namespace fs = std::filesystem;

// One call of the mirror sender, with the fields in the order of the callback's arguments. The
// network test compares the recorded calls with a table of the same type, so a changed argument
// order has to change both.
struct Sent
{
    uint32_t uid;
    int32_t player, operation;
};
std::vector<Sent> g_sent;
// It has the callback signature that s_SetMirrorSender takes. The last argument is the user
// pointer, registered as null here, so the call goes into the global list instead; SetUp empties
// that list to keep one test's calls out of the next.
void Capture(uint32_t uid, int32_t player, int32_t operation, void*) { g_sent.push_back({uid, player, operation}); }

// Builds a small scene for each test: device, world globals, scene graph and a cursor manager
// bound to the graph's root. The tests drive the selection cursor directly and then read the
// results from the nodes below a unit, from the pools and from the status manager.
class dwWorldCursorsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        tsDeviceOptions options;
        options.width = 64;
        options.height = 64;
        // A fatal failure here ends SetUp and skips the test body, but TearDown still runs. The
        // cursors are then uninitialised, hence the null test on the selection cursor there.
        ASSERT_TRUE(device.Open(options)) << device.GetError();
        std::error_code ignored;
        // The link is relative to the working directory and nothing removes it, so later tests
        // find it and skip this step. The error code overload keeps a failed link from throwing.
        if (!fs::exists("Data"))
            fs::create_directory_symlink(std::string(BRIGADE_SOURCE_DIR) + "/Data", "Data", ignored);
        globals.emplace(weWorldGlobals::STATICS | weWorldGlobals::UIDS);
        sbSimuSettings::s_Create();
        properties = std::make_unique<wpPropertySet>();
        graph = std::make_unique<sgGraphEngine>(&actions.GetActions());
        // The status manager is a singleton that outlives the fixture. Without this, and the same
        // call in TearDown, its lists could still hold entities of an earlier test.
        dwDisplayStatusManager::s_Get().ClearLists();
        cursors.Init(graph.get(), graph->GetRoot(), &dwDisplayStatusManager::s_Get(), nullptr, properties.get());
        selection = cursors.GetSelectionCursor();
        g_sent.clear();
    }
    void TearDown() override
    {
        // Network mode and the sender are static, so they outlast the cursor object. Resetting
        // them first means that the clean-up below cannot reach Capture and that the next test
        // starts with mirroring off.
        dwCursorSelection::s_SetNetworkMode(false);
        dwCursorSelection::s_SetMirrorSender(nullptr, nullptr);
        // The pointer is fetched again instead of using the one kept from SetUp, because a test
        // may already have released the cursors, as the move-order test does.
        if ((selection = cursors.GetSelectionCursor()))
        {
            selection->ClearHighlights();
            selection->ResetAll();
        }
        // The cursors go before the graph, since their markers hang below its nodes. The
        // components follow while their entities and the property set still exist, and the world
        // globals go after the entities.
        cursors.Release();
        graph.reset(); // the units' nodes with their attached markers
        for (auto& e : entities)
            e->DestroyComponents();
        entities.clear();
        properties.reset();
        dwDisplayStatusManager::s_Get().ClearLists();
        sbSimuSettings::s_Destroy();
        globals.reset();
        // Meshes can count as unused once the graph and its nodes are gone, and this has to happen
        // while the device is still open.
        mshBank::s_GetEngine().RemoveUnused();
        device.Close();
    }

    // An entity of the level group with a simple position whose node hangs under the scene root; a
    // vehicle's node carries a box mesh of 300 x 700 x 300 cm.
    weEntity* Unit(uint16_t type, const mmPnt3<float>& at = mmPnt3<float>(0, 0, 0))
    {
        entities.push_back(std::make_unique<weEntity>());
        weEntity* e = entities.back().get();
        e->SetType(type);
        e->SetGroup(2);
        // The name comes from the list size after the push, so the units of one test are "unit1",
        // "unit2" and so on, and their UIDs differ. An EXPECT is needed here because ASSERT does
        // not compile in a function that returns a value.
        EXPECT_TRUE(e->AssignUID(("unit" + std::to_string(entities.size())).c_str()));
        auto* node = new sgNode;
        node->SetLocalPosition(at);
        node->SetParent(graph->GetRoot());
        // This is the way back from a scene node to its entity, stored as an integer.
        node->SetUserData(reinterpret_cast<uintptr_t>(e));
        // The box stands on z = 0 and is centred in x and y. Its half sizes of 150 and 350 are the
        // corner positions that the vehicle test expects, so a change here must be made there too.
        sgMesh* body = tsNewBoxMesh(type == sbENTITY_FIREVEHICLE ? mmAABB(-150, -350, 0, 150, 350, 300)
                                                                  : mmAABB(-30, -30, 0, 30, 30, 180));
        body->SetParent(node);
        auto* position = new sbCoSimplePosition;
        position->Init(e, e->GetPropertySet(), weCOMP_SB_SIMPLE_POSITION);
        e->AddComponent(position);
        position->AttachNode(node);
        return e;
    }
    static sgINode* Node(weEntity* e) { return dwCursorSelection::s_GetUnitNode(e); }
    // The search starts at the unit's own node, so a marker of the same name under another unit is
    // not found. Null means that the unit does not carry the marker at the moment.
    sgINode* Child(weEntity* e, const char* name) { return graph->FindNodeByName(kxString(name), Node(e)); }
    static sgMesh* Body(weEntity* e)
    {
        sgINode* node = Node(e);
        // Markers are meshes and children of the same node, so the body is the first mesh child
        // whose name lacks "VN2". A unit without a node skips the loop and gives null.
        for (uint32_t i = 0; node && i < node->GetChildCount(); ++i)
            if (node->GetChild(i)->GetClassId() == 5 && node->GetChild(i)->GetName().Find("VN2") < 0)
                return static_cast<sgMesh*>(node->GetChild(i));
        return nullptr;
    }

    tsEngineFixture device;
    std::optional<weWorldGlobals> globals;
    // Declared before the graph, which is given a pointer to these actions, so that they outlive
    // it.
    tsScenePicking actions;
    std::unique_ptr<wpPropertySet> properties;
    std::unique_ptr<sgGraphEngine> graph;
    dwCursorManager cursors;
    dwCursorSelection* selection = nullptr;
    std::vector<std::unique_ptr<weEntity>> entities;
};
} // namespace

// Player 0 is the local player, with the green marker and the gauge; 2 and 3 act as peers and
// share one grey marker. Nodes are compared by address to show that markers are reused.
TEST_F(dwWorldCursorsTest, AFiremansSelectionMarkersAreGreenForUsGreyForOthersAndComeBackFromThePoolLastInFirstOut)
{
    weEntity* fireman = Unit(sbENTITY_FIREMAN);
    weEntity* other = Unit(sbENTITY_FIREMAN, mmPnt3<float>(500, 0, 0));
    selection->AddToSelection(fireman, 0);
    sgINode* mine = Child(fireman, "VN2Selection");
    ASSERT_NE(mine, nullptr);
    EXPECT_EQ(mine->GetParent(), Node(fireman));
    EXPECT_EQ(mine->GetLocalMatrix().m[0][0], 1.0f);
    EXPECT_EQ(mine->GetLocalMatrix().m[3][0], 0.0f) << "at the unit node's origin";
    ASSERT_NE(static_cast<sgMesh*>(mine)->GetMesh(), nullptr) << "the generated marker mesh loads";
    EXPECT_EQ(selection->GetActiveMarkers().size(), 1u);
    EXPECT_TRUE(dwDisplayStatusManager::s_Get().Contains(fireman)) << "a selected unit shows its gauge";

    selection->AddToSelection(fireman, 2);
    sgINode* theirs = Child(fireman, "VN2SelectionNotOwned");
    ASSERT_NE(theirs, nullptr) << "both markers coexist";
    EXPECT_FLOAT_EQ(theirs->GetLocalMatrix().m[0][0], 0.8f);
    EXPECT_FLOAT_EQ(theirs->GetLocalMatrix().m[1][1], 0.8f);
    EXPECT_FLOAT_EQ(theirs->GetLocalMatrix().m[2][2], 1.0f);
    selection->AddToSelection(fireman, 3); // a second other player: no second grey marker
    // Three selections give two markers: the green one and a single grey one for players 2 and 3,
    // who are kept as a set.
    EXPECT_EQ(selection->GetActiveMarkers().size(), 2u);
    EXPECT_EQ(selection->GetRemotePlayers(fireman), (std::set<int32_t>{2, 3}));

    // Markers go to their pool and the last one in comes out first.
    selection->AddToSelection(other, 0);
    sgINode* otherMarker = Child(other, "VN2Selection");
    // The order matters: the fireman's marker enters the pool first and the other unit's second,
    // so the other's is at the back and is the one handed out next.
    selection->RemoveFromSelection(fireman, 0);
    selection->RemoveFromSelection(other, 0);
    EXPECT_EQ(Child(fireman, "VN2Selection"), nullptr);
    ASSERT_EQ(selection->GetPool(dwCursorSelection::POOL_PERSON_SELECTION).size(), 2u);
    EXPECT_EQ(selection->GetPool(dwCursorSelection::POOL_PERSON_SELECTION).back(), otherMarker);
    // Players 2 and 3 still hold the fireman at this point, so the gauge follows the local
    // selection alone.
    EXPECT_FALSE(dwDisplayStatusManager::s_Get().Contains(fireman));
    selection->AddToSelection(fireman, 0);
    EXPECT_EQ(Child(fireman, "VN2Selection"), otherMarker) << "last in, first out";
    EXPECT_EQ(selection->GetPool(dwCursorSelection::POOL_PERSON_SELECTION).size(), 1u);

    // The other players' marker stays until the last of them lets go; then the entry goes.
    selection->RemoveFromSelection(fireman, 2);
    EXPECT_NE(Child(fireman, "VN2SelectionNotOwned"), nullptr);
    selection->RemoveFromSelection(fireman, 3);
    EXPECT_EQ(Child(fireman, "VN2SelectionNotOwned"), nullptr);
    EXPECT_TRUE(selection->GetRemotePlayers(fireman).empty());
}

TEST_F(dwWorldCursorsTest, AVehiclesCornersSitAtItsLargestBoxAndAnotherPlayersAreFurtherInAndSmaller)
{
    weEntity* truck = Unit(sbENTITY_FIREVEHICLE);
    selection->AddToSelection(truck, 0);
    selection->AddToSelection(truck, 1);
    const struct
    {
        // Corner i is turned by -90 * (i + 1) degrees. The other player's corners are inset by 30
        // cm in x (150 to 120) and 50 cm in y (350 to 300), a fixed distance per axis here and not
        // one common factor.
        const char* name;
        float x, y, degrees, scale;
    } corners[] = {
        {"VN2VehicleSel0", -150, -350, -90, 1},        {"VN2VehicleSel1", -150, 350, -180, 1},
        {"VN2VehicleSel2", 150, 350, -270, 1},         {"VN2VehicleSel3", 150, -350, -360, 1},
        {"VN2NotOwnedVehicleSel0", -120, -300, -90, 0.9f}, {"VN2NotOwnedVehicleSel1", -120, 300, -180, 0.9f},
        {"VN2NotOwnedVehicleSel2", 120, 300, -270, 0.9f},  {"VN2NotOwnedVehicleSel3", 120, -300, -360, 0.9f},
    };
    for (const auto& c : corners)
    {
        SCOPED_TRACE(c.name);
        sgINode* corner = Child(truck, c.name);
        ASSERT_NE(corner, nullptr);
        const mmMatrix44& m = corner->GetLocalMatrix();
        EXPECT_NEAR(m.m[3][0], c.x, 1e-3f);
        EXPECT_NEAR(m.m[3][1], c.y, 1e-3f);
        EXPECT_NEAR(m.m[3][2], 0.0f, 1e-3f) << "on the box's floor";
        // Converts degrees to radians. For corner 0 at -90 degrees the cosine is 0 and the sine
        // -1, so the first matrix row starts with 0 and -scale.
        const float a = c.degrees * 0.017453292f;
        EXPECT_NEAR(m.m[0][0], c.scale * std::cos(a), 1e-4f);
        EXPECT_NEAR(m.m[0][1], c.scale * std::sin(a), 1e-4f);
        // The length of the second row equals the scale whatever the angle, so this checks the
        // size apart from the rotation.
        EXPECT_NEAR(std::hypot(m.m[1][0], m.m[1][1]), c.scale, 1e-4f);
    }
    EXPECT_EQ(selection->GetActiveMarkers().size(), 8u);
    // Clearing player 0 sends four corners to the pool and leaves the four of player 1 on the
    // truck.
    selection->ClearSelection(0);
    EXPECT_EQ(Child(truck, "VN2VehicleSel2"), nullptr);
    EXPECT_EQ(selection->GetPool(dwCursorSelection::POOL_VEHICLE_SELECTION).size(), 4u);
    EXPECT_NE(Child(truck, "VN2NotOwnedVehicleSel2"), nullptr);
}

TEST_F(dwWorldCursorsTest, ACivilianOrAnItemIsSelectedWithAGaugeAndNoMarker)
{
    // The casts give both list elements one type, which the braced list needs. The civilian stays
    // selected during the second round, so the empty marker list then covers both units.
    for (uint16_t type : {uint16_t(sbENTITY_CIVIL), uint16_t(sbENTITY_ITEM)})
    {
        SCOPED_TRACE(type);
        weEntity* e = Unit(type);
        selection->AddToSelection(e, 0);
        EXPECT_TRUE(selection->IsSelected(e));
        EXPECT_TRUE(dwDisplayStatusManager::s_Get().Contains(e));
        EXPECT_TRUE(selection->GetActiveMarkers().empty());
    }
}

TEST_F(dwWorldCursorsTest, ASelectedUnitBlinksOverBlinkPeriodUntilBlinkTimeAndOneRemovalStopsEveryBlink)
{
    weEntity* fireman = Unit(sbENTITY_FIREMAN);
    selection->SetBlink(0.55f, 0.5f);
    selection->AddToSelection(fireman, 0);
    sgMesh* body = Body(fireman);
    ASSERT_NE(body, nullptr);
    // BlinkColor 64: half at 0, full at 0.1375 s, half at 0.275 s, dark at 0.4125 s, off after 0.5 s.
    const float dt = 0.1375f;
    // The values follow 32 + 32 * sin(2 * pi * t / 0.55), sampled at every quarter of the period.
    const int expected[] = {32, 64, 32, 0};
    for (int step = 0; step < 4; ++step)
    {
        SCOPED_TRACE(step);
        // The colour belongs to the time before dt is added: the first call shows the value at 0.
        // The fifth call, below, therefore stands at 0.55 s, past the 0.5 s limit, and switches
        // the highlight off.
        selection->Update(&dt);
        const mshDisplayRecord* state = body->GetDisplayState();
        EXPECT_EQ(state->selected, 1);
        EXPECT_NEAR(int((state->selectionColour >> 16) & 0xFF), expected[step], 1);
        EXPECT_EQ(state->selectionColour >> 24, 0xFFu);
    }
    selection->Update(&dt);
    EXPECT_EQ(body->GetDisplayState()->selected, 0) << "switched off after BlinkTime";
    EXPECT_TRUE(selection->GetBlinks().empty());

    // Clearing the selection lets a blink run on; removing one unit ends every unit's blink.
    weEntity* second = Unit(sbENTITY_FIREMAN, mmPnt3<float>(300, 0, 0));
    selection->MarkTarget(fireman);
    selection->ClearSelection(0);
    EXPECT_FALSE(selection->GetBlinks().empty());
    selection->AddToSelection(fireman, 0);
    selection->AddToSelection(second, 0);
    // This update lights the body again, so the check for 0 below shows that removing the other
    // unit switched it off.
    selection->Update(&dt);
    selection->RemoveFromSelection(second, 0);
    EXPECT_TRUE(selection->GetBlinks().empty());
    EXPECT_EQ(body->GetDisplayState()->selected, 0);
}

TEST_F(dwWorldCursorsTest, TheHoveredUnitIsLitSteadilyWithItsMarkerAndASmokePointHasNoGauge)
{
    weEntity* fireman = Unit(sbENTITY_FIREMAN);
    weEntity* smoke = Unit(sbENTITY_SMOKEPOINT);
    selection->SetHoveredEntity(fireman);
    EXPECT_EQ(selection->GetHoveredEntity(), fireman);
    EXPECT_NE(Child(fireman, "VN2Hover"), nullptr);
    const float dt = 0.2f;
    selection->Update(&dt);
    EXPECT_EQ(Body(fireman)->GetDisplayState()->selected, 1);
    // Each channel holds the full 0x40, that is 64, on the first update, where a blink would start
    // at half of it.
    EXPECT_EQ(Body(fireman)->GetDisplayState()->selectionColour, 0xFF404040u) << "BlinkColor";
    // Moving the hover puts the old unit's marker into the hover pool and clears its mesh
    // highlight at once, with no Update in between.
    selection->SetHoveredEntity(smoke);
    EXPECT_EQ(Child(fireman, "VN2Hover"), nullptr);
    EXPECT_EQ(Body(fireman)->GetDisplayState()->selected, 0);
    EXPECT_EQ(selection->GetHoveredEntity(), smoke);
    EXPECT_FALSE(dwDisplayStatusManager::s_Get().Contains(smoke));
    EXPECT_EQ(selection->GetPool(dwCursorSelection::POOL_PERSON_HOVER).size(), 1u);
    selection->SetHoveredEntity(nullptr);
    EXPECT_EQ(selection->GetHoveredEntity(), nullptr);
}

TEST_F(dwWorldCursorsTest, InNetworkModeTheLocalSelectionIsSentAsOperationsZeroOneAndTwo)
{
    weEntity* fireman = Unit(sbENTITY_FIREMAN);
    dwCursorSelection::s_SetMirrorSender(&Capture, nullptr);
    selection->AddToSelection(fireman, 0);
    EXPECT_TRUE(g_sent.empty()) << "network mode off";
    // Deselected while the mode is still off, so the first call recorded below is a fresh
    // selection.
    selection->RemoveFromSelection(fireman, 0);
    dwCursorSelection::s_SetNetworkMode(true);
    selection->AddToSelection(fireman, 0);
    selection->AddToSelection(fireman, 0); // already selected: sent again, nothing more shown
    selection->RemoveFromSelection(fireman, 0);
    selection->RemoveFromSelection(fireman, 0); // not selected: nothing sent
    // The selection is already empty here, yet the clear is sent, with uid 0 and operation 2.
    selection->ClearSelection(0);
    selection->AddToSelection(fireman, 2); // another player's: never sent back
    ASSERT_EQ(g_sent.size(), 4u);
    const uint32_t uid = fireman->GetUID();
    const Sent expected[] = {{uid, 0, 0}, {uid, 0, 0}, {uid, 0, 1}, {0, 0, 2}};
    for (size_t i = 0; i < 4; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(g_sent[i].uid, expected[i].uid);
        EXPECT_EQ(g_sent[i].player, expected[i].player);
        EXPECT_EQ(g_sent[i].operation, expected[i].operation);
    }
}

TEST_F(dwWorldCursorsTest, MirroredSelectionsIgnoreUnknownIdsAndForgetAnEntityThatLeaves)
{
    weEntity* fireman = Unit(sbENTITY_FIREMAN);
    weEntity* truck = Unit(sbENTITY_FIREVEHICLE);
    const struct
    {
        uint32_t uid;
        // One bad value per row: uid 0, a uid that no unit has, a removal for uid 0, player 4 just
        // past the last one, player -1, and operation 7. The accepted players are 0 to 3.
        int32_t player, operation;
    } ignored[] = {{0, 1, 0}, {4000000000u, 1, 0}, {0, 1, 1}, {fireman->GetUID(), 4, 0}, {fireman->GetUID(), -1, 0},
                   {fireman->GetUID(), 1, 7}};
    for (const auto& c : ignored)
        selection->ApplyPlayerSelection(c.uid, c.player, c.operation);
    EXPECT_TRUE(selection->GetActiveMarkers().empty());
    for (int32_t p = 0; p < 4; ++p)
        EXPECT_TRUE(selection->GetPlayerSelection(p)->empty());

    selection->ApplyPlayerSelection(fireman->GetUID(), 1, 0);
    selection->ApplyPlayerSelection(truck->GetUID(), 1, 0);
    selection->ApplyPlayerSelection(truck->GetUID(), 2, 0);
    EXPECT_EQ(*selection->GetPlayerSelection(1), (dwCursorSelection::Selection{fireman->GetUID(), truck->GetUID()}));
    EXPECT_NE(Child(fireman, "VN2SelectionNotOwned"), nullptr);
    // Player 1 held both units. The fireman has no holder left and loses the marker, while the
    // truck is still held by player 2.
    selection->ApplyPlayerSelection(0, 1, 2); // player 1 clears
    EXPECT_TRUE(selection->GetRemotePlayers(fireman).empty());
    EXPECT_EQ(Child(fireman, "VN2SelectionNotOwned"), nullptr);
    EXPECT_EQ(selection->GetRemotePlayers(truck), (std::set<int32_t>{2}));

    // Player 2 sends no removal here: the leaving entity itself is taken out of the player's list,
    // and its four grey corners come off.
    selection->OnEntityLeaveLevel(truck);
    EXPECT_TRUE(selection->GetRemotePlayers(truck).empty());
    EXPECT_TRUE(selection->GetPlayerSelection(2)->empty());
    EXPECT_EQ(Child(truck, "VN2NotOwnedVehicleSel0"), nullptr);
    EXPECT_TRUE(selection->GetActiveMarkers().empty());
}

TEST_F(dwWorldCursorsTest, TheMoveOrderMarkerShowsThroughTheSimulationsHookAndPlaysItsMotion)
{
    dwCursorMoveTo* moveTo = cursors.GetMoveToCursor();
    ASSERT_NE(moveTo, nullptr);
    ASSERT_NE(moveTo->GetValidMarker(), nullptr);
    ASSERT_NE(moveTo->GetRefusedMarker(), nullptr);
    EXPECT_EQ(moveTo->GetMarkerMeshes().size(), 3u) << "ring and arrow, then the cross";
    EXPECT_TRUE(moveTo->GetValidMarker()->IsHidden());

    // The call goes through the hook table, not to the cursor, so it also shows that setting up
    // the cursors installed the hook.
    sbHookShowMoveTarget(true, mmPnt3<float>(100, 200, 0));
    EXPECT_FALSE(moveTo->GetValidMarker()->IsHidden());
    EXPECT_TRUE(moveTo->GetRefusedMarker()->IsHidden());
    EXPECT_EQ(moveTo->GetValidMarker()->GetLocalMatrix().m[3][0], 100.0f);
    EXPECT_EQ(moveTo->GetValidMarker()->GetLocalMatrix().m[3][1], 200.0f);
    // The arrow bobs: half way through its motion it stands 40 cm higher.
    sgINode* arrow = graph->FindNodeByName(kxString("Move_To_Arrow"), moveTo->GetValidMarker());
    ASSERT_NE(arrow, nullptr);
    const float start = 0.0f, half = 0.5f; // 15 frames of 160 ticks, 4800 ticks a second
    // A step of zero poses the arrow at time 0, which gives the low height to compare with.
    cursors.Update(&start);
    const float low = arrow->GetLocalMatrix().m[3][2];
    cursors.Update(&half);
    EXPECT_NEAR(arrow->GetLocalMatrix().m[3][2] - low, 40.0f, 1.0f);

    // A refused order swaps the two markers and sets the elapsed time back from 0.5 s to 0.
    sbHookShowMoveTarget(false, mmPnt3<float>(-50, 0, 10));
    EXPECT_TRUE(moveTo->GetValidMarker()->IsHidden());
    EXPECT_FALSE(moveTo->GetRefusedMarker()->IsHidden());
    EXPECT_EQ(moveTo->GetElapsed(), 0.0f);
    EXPECT_EQ(moveTo->GetRefusedMarker()->GetLocalMatrix().m[3][2], 10.0f);
    // Released here to look at the hook afterwards; TearDown calls Release a second time. A hook
    // left behind would let the simulation call a cursor that is gone.
    cursors.Release();
    EXPECT_EQ(sbGetHooks().showMoveTarget, nullptr) << "the hook leaves with the cursor";
}
