// The play cursor: its order decision and mouse-cursor kinds, the pruning of the selection, the
// clicks and the orders it sends.
#include "DISPLAY/DisplayUnit/duCoUnit.h"
#include "DISPLAY/DisplayUnit/duWaterWall.h"
#include "DISPLAY/DisplayWorld/dwCursorSelection.h"
#include "GRAPHIC/GraphicElement/geWaterWallSelection.h"
#include "KXLIB/Core/kxFile.h"
#include "KXLIB/SceneGraph/sgGraphEngine.h"
#include "KXLIB/SceneImport/siGraph.h"
#include "SIMU/SimuActor/sacCoDamageState.h"
#include "SIMU/SimuActor/sacCoItem.h"
#include "SIMU/SimuBase/sbHooks.h"
#include "SIMU/SimuBase/sbSectorManager.h"
#include "SIMU/SimuBase/sbCell.h"
#include "SIMU/SimuBase/sbGridManager.h"
#include "SIMU/SimuBase/sbSimuSettings.h"
#include "SIMU/SimuPath/spCoPath.h"
#include "SIMU/SimuWorld/swFireStationManager.h"
#include "tests/KXLIB/Core/kxErrorCapture.h"
#include "WORLD/WorldBase/wbSStringProperty.h"
#include "tests/VIEW/View3D/v3CursorTestSupport.h"
#include "tests/support/tsScenePicking.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>

namespace
{
// The engine's hooks are plain function pointers, so what they receive has to be kept at file
// scope rather than in the fixture. Both lists outlive a single test, which is why SetUp empties
// them before it installs the hooks.
std::vector<int32_t> g_feedback;
std::vector<std::pair<bool, mmPnt3<float>>> g_moveTargets;

void OnFeedback(int32_t code, void*) { g_feedback.push_back(code); }
void OnMoveTarget(bool valid, const mmPnt3<float>& point, void*) { g_moveTargets.push_back({valid, point}); }
// Stands in for the sector connectivity test and answers yes whatever the two cells are. Tests
// about reachability replace it with a stricter callback of their own.
bool Connected(const sbCell*, const sbCell*, weEntity*, void*) { return true; }
} // namespace

// Base of the play cursor tests. It adds recording hooks and an open connectivity test to the
// cursor fixture, and small helpers that build entities and reach into their capacities. A test
// sets the world up, points the cursor somewhere, runs Update or a click, then reads the cursor's
// decision and the recorded orders.
class v3CursorPlayTest : public v3CursorFixture
{
protected:
    // The base fixture comes first, then the lists are emptied before the hooks can write to them.
    // A derived fixture has to call this one before it builds on the level.
    void SetUp() override
    {
        v3CursorFixture::SetUp();
        g_feedback.clear();
        g_moveTargets.clear();
        sbGetHooks().unitFeedback = &OnFeedback;
        sbGetHooks().showMoveTarget = &OnMoveTarget;
        // Every cell reaches every other: the level has no sectors of its own.
        sbSectorManager::s_SetConnectivityCallback(&Connected, nullptr);
    }
    // Undoes SetUp in reverse. The hooks and the connectivity callback are global, so leaving them
    // set would let a later test write into these lists or inherit a callback made for another
    // level.
    void TearDown() override
    {
        sbGetHooks().unitFeedback = nullptr;
        sbGetHooks().showMoveTarget = nullptr;
        sbSectorManager::s_SetConnectivityCallback(nullptr, nullptr);
        v3CursorFixture::TearDown();
    }
    // An item standing intact (100 life points) whose capacities the test sets.
    weEntity* MakeItem(float x, float y, uint32_t itemType = 0)
    {
        // The entity comes from the fixture's Make; the two components are filled in only if the
        // entity has them. With the default item type 0 it is an ordinary item, while the door
        // test passes TYPE_DOOR.
        weEntity* item = Make(sbENTITY_ITEM, x, y);
        if (auto* component = static_cast<sacCoItem*>(item->GetComponent(weCOMP_SAC_ITEM)))
            component->SetItemType(itemType);
        if (auto* damage = static_cast<sacCoDamageState*>(item->GetComponent(weCOMP_SAC_DAMAGE_STATE)))
        {
            damage->SetMaxLifePoints(100.0f);
            damage->SetLifePoints(100.0f);
        }
        return item;
    }
    // Both helpers hand out the live set, not a copy: a test can flip one capacity between two
    // clicks and the next click already follows it.
    static sacItemCapacitiesSet* ItemSet(const weEntity* e) { return Capacity(e)->GetItemSet(); }
    static sacUnitCapacitiesSet* UnitSet(const weEntity* e) { return Capacity(e)->GetUnitSet(); }
    // Reduces the recorded orders to their names in sending order. Comparing the whole list also
    // catches an order that should not have been sent, which a check on the first entry would
    // miss.
    std::vector<std::string> OrderNames() const
    {
        std::vector<std::string> names;
        for (const auto& o : orders.orders)
            names.push_back(o.name);
        return names;
    }
};

// Covers the plain case from decision to order: Update names the move and picks the badge, and the
// right click sends it for both units in selection order.
TEST_F(v3CursorPlayTest, APlainGroundPointGivesAMoveAndARightClickSendsItWithAlt)
{
    weEntity* a = Make(sbENTITY_FIREMAN, 1500.0f, 1500.0f);
    weEntity* b = Make(sbENTITY_FIREMAN, 1600.0f, 1500.0f);
    Select({a, b});
    // The point is given a height of 30 on purpose. The move that comes out is expected at height
    // 0, so a move does not simply pass the picked height on, unlike the water wall order, which
    // keeps it.
    PointAtGround(mmPnt3<float>(2050.0f, 2150.0f, 30.0f));
    play->Update(nullptr);
    EXPECT_STREQ(play->GetOrderName().GetText(), "CmdMoveTo");
    EXPECT_EQ(play->GetMouseCursorKind(), v3CursorPlay::KIND_MOVE);
    // Alt is set after Update and still reaches the order as run = 1, so the modifier is read when
    // the click comes and not when the order is decided.
    services->GetInput().alt = true;
    play->OnSecondaryDown();
    ASSERT_EQ(orders.orders.size(), 1u);
    const auto& order = orders.orders[0];
    EXPECT_EQ(order.name, "CmdMoveTo");
    EXPECT_EQ(order.units, (std::vector<uint32_t>{a->GetUID(), b->GetUID()}));
    EXPECT_FLOAT_EQ(order.point.x, 2050.0f);
    EXPECT_FLOAT_EQ(order.point.y, 2150.0f);
    EXPECT_FLOAT_EQ(order.point.z, 0.0f);
    EXPECT_EQ(order.run, 1);
}

// Separates two pointers that both mean no order: with an empty selection it is the default one,
// while a selected unit whose armed action does not fit the place gives the refused one.
TEST_F(v3CursorPlayTest, NothingSelectedShowsTheDefaultPointerAndARefusedMoveTheInvalidMarker)
{
    PointAtGround(mmPnt3<float>(2050.0f, 2150.0f, 0.0f));
    play->Update(nullptr);
    EXPECT_TRUE(play->GetOrderName().IsEmpty());
    EXPECT_EQ(play->GetMouseCursorKind(), v3CursorPlay::KIND_DEFAULT);

    weEntity* a = Make(sbENTITY_FIREMAN, 1500.0f, 1500.0f);
    Select({a});
    play->SetPendingAction(16); // rescue: no move
    play->Update(nullptr);
    EXPECT_EQ(play->GetMouseCursorKind(), v3CursorPlay::KIND_REFUSED);
    // The refused click sends nothing but still reports the spot through the move target hook,
    // with valid false and the pointed position, so that a marker can be shown there.
    play->OnSecondaryDown();
    EXPECT_TRUE(orders.orders.empty());
    ASSERT_EQ(g_moveTargets.size(), 1u);
    EXPECT_FALSE(g_moveTargets[0].first);
    EXPECT_FLOAT_EQ(g_moveTargets[0].second.x, 2050.0f);
    EXPECT_EQ(play->GetPendingAction(), 16) << "a refused right click leaves the action armed";
}

// The order's name follows from what the object allows, not from whether a selected unit can carry
// it out. The lack of a capable unit shows only at the click, as a feedback code instead of an
// order.
TEST_F(v3CursorPlayTest, ABreakableObjectNoSelectedFiremanCanBreakNamesTheBreakAndIsRefusedWithAVoice)
{
    weEntity* fireman = Make(sbENTITY_FIREMAN, 1500.0f, 1500.0f);
    UnitSet(fireman)->actions.canBreak = false;
    weEntity* crate = MakeItem(1800.0f, 1800.0f);
    ItemSet(crate)->couldBeBreak = true;
    Select({fireman});
    PointAtEntity(crate, mmPnt3<float>(1800.0f, 1800.0f, 40.0f));
    play->Update(nullptr);
    EXPECT_STREQ(play->GetOrderName().GetText(), "CmdBreak");
    EXPECT_STREQ(play->GetSecondaryOrderName().GetText(), "CmdBreak");
    EXPECT_EQ(play->GetMouseCursorKind(), v3CursorPlay::KIND_BREAK);
    EXPECT_EQ(play->GetHoveredEntity(), crate);
    play->OnSecondaryDown();
    EXPECT_TRUE(orders.orders.empty());
    EXPECT_EQ(g_feedback, (std::vector<int32_t>{v3CursorPlay::FEEDBACK_CANNOT}));

    // Only the capacity changes here; there is no new Update and no pointer movement. The click
    // therefore checks the units again by itself, and the refused click before it must not have
    // counted for the repeat guard, which would otherwise drop this one.
    UnitSet(fireman)->actions.canBreak = true;
    play->OnSecondaryDown();
    EXPECT_EQ(OrderNames(), (std::vector<std::string>{"CmdBreak"}));
    EXPECT_EQ(orders.orders[0].target, crate->GetUID());
}

// Door and crate have the same capacity and stand behind the same wall; only the item type
// differs. That makes the type the reason why one is found through the wall and the other is not.
TEST_F(v3CursorPlayTest, AnOpeningSeenThroughAWallStillFindsItsOrder)
{
    weEntity* fireman = Make(sbENTITY_FIREMAN, 1500.0f, 1500.0f);
    weEntity* door = MakeItem(1800.0f, 1800.0f, sacCoItem::TYPE_DOOR);
    ItemSet(door)->couldBeUse = true;
    weEntity* crate = MakeItem(1900.0f, 1800.0f);
    ItemSet(crate)->couldBeUse = true;
    Select({fireman});
    // The hits given to PointAt run from front to back, so the wall is the first thing under the
    // pointer and the door or crate the second.
    sgINode* wall = Wall(0x01);
    PointAt({{wall, mmPnt3<float>(1700.0f, 1700.0f, 100.0f)}, {NodeOf(door), mmPnt3<float>(1800.0f, 1800.0f, 100.0f)}});
    play->Update(nullptr);
    EXPECT_STREQ(play->GetOrderName().GetText(), "CmdUse");
    EXPECT_EQ(play->GetTarget(), door);
    // Any other item behind the wall is out of reach: the wall's point is the ground behind nothing.
    PointAt({{wall, mmPnt3<float>(1700.0f, 1700.0f, 100.0f)}, {NodeOf(crate), mmPnt3<float>(1900.0f, 1800.0f, 100.0f)}});
    play->Update(nullptr);
    // Checks only that the crate is not the target. What the cursor makes of the wall's own point
    // is left open here.
    EXPECT_NE(play->GetTarget(), crate);
}

// Walks an armed action through its life: it limits which orders may be decided, a left click
// sends the order that fits, and any left click, even one that sends nothing, returns the action
// to 0.
TEST_F(v3CursorPlayTest, ActionModesAllowTheirOrdersOnly)
{
    weEntity* fireman = Make(sbENTITY_FIREMAN, 1500.0f, 1500.0f);
    weEntity* victim = Make(sbENTITY_CIVIL, 1800.0f, 1800.0f);
    UnitSet(victim)->actions.couldBeHeal = true;
    Select({fireman});
    PointAtEntity(victim, mmPnt3<float>(1800.0f, 1800.0f, 40.0f));
    play->SetPendingAction(9);
    play->Update(nullptr);
    EXPECT_STREQ(play->GetOrderName().GetText(), "CmdHeal");
    EXPECT_EQ(play->GetMouseCursorKind(), v3CursorPlay::KIND_HEAL);
    play->OnPrimaryDown();
    EXPECT_EQ(OrderNames(), (std::vector<std::string>{"CmdHeal"}));
    EXPECT_EQ(play->GetPendingAction(), 0) << "the click used the armed action";

    // The ground in heal mode: the move is refused, and a click only disarms.
    orders.orders.clear();
    PointAtGround(mmPnt3<float>(2050.0f, 2150.0f, 0.0f));
    play->SetPendingAction(9);
    play->Update(nullptr);
    EXPECT_TRUE(play->GetOrderName().IsEmpty());
    EXPECT_EQ(play->GetMouseCursorKind(), v3CursorPlay::KIND_REFUSED);
    play->OnPrimaryDown();
    EXPECT_TRUE(orders.orders.empty());
    EXPECT_EQ(play->GetPendingAction(), 0);

    // Asks the filter directly, without picking. Mode 0 lets even an invented name through, modes
    // 1, 3 and 9 turn away plain or ambulance moves, and mode 13 admits the move. The row for mode
    // 19 gives its name in lower case and has to match as well.
    const struct
    {
        int32_t mode;
        const char* name;
        bool allowed;
    } cases[] = {{0, "CmdAnything", true},      {1, "CmdAttackFire", true}, {1, "CmdForceWatering", true},
                 {1, "CmdMoveTo", false},       {9, "CmdMoveToAmbulance", false}, {19, "cmdresupplyvehicle", true},
                 {3, "CmdMoveTo", false},       {26, "CmdDeployWaterWall", true}, {13, "CmdMoveTo", true}};
    for (const auto& c : cases)
    {
        play->SetPendingAction(c.mode);
        EXPECT_EQ(play->IsOrderAllowedByActionMode(c.name), c.allowed) << c.mode << " " << c.name;
    }
    // Reports may already have been captured, so the count is taken first and the new ones are
    // read from that index on. Exactly two more are expected, one for each bad mode, which also
    // shows that setting the mode and asking about it do not both report.
    const size_t before = Reports(kxERR_FAILED).size();
    play->SetPendingAction(27);
    EXPECT_FALSE(play->IsOrderAllowedByActionMode("CmdMoveTo"));
    play->SetPendingAction(-1);
    EXPECT_FALSE(play->IsOrderAllowedByActionMode("CmdMoveTo"));
    const std::vector<std::string> reports = Reports(kxERR_FAILED);
    ASSERT_EQ(reports.size(), before + 2);
    EXPECT_EQ(reports[before], "Invalid action mode set in cursor play (Mode 27)");
    EXPECT_EQ(reports[before + 1], "Invalid action mode set in cursor play (Mode -1)");
}

// A unit's frame in the interface wins over whatever the scene shows below it. The pointer stays
// over the fireman throughout, so the change of target from him to the truck comes from
// SetFrameUnit alone.
TEST_F(v3CursorPlayTest, AUnitFrameUnderThePointerIsTheTargetAndNothingIsHovered)
{
    weEntity* fireman = Make(sbENTITY_FIREMAN, 1500.0f, 1500.0f);
    weEntity* truck = Make(sbENTITY_FIREVEHICLE, 2500.0f, 2500.0f);
    UnitSet(truck)->embarkCapacity = 4;
    UnitSet(truck)->actions.canHeal = false; // not an ambulance
    Select({fireman});
    PointAtEntity(fireman, mmPnt3<float>(1500.0f, 1500.0f, 40.0f));
    play->Update(nullptr);
    EXPECT_EQ(play->GetHoveredEntity(), fireman);
    // The scene pick is left as it was. Only the next Update takes the frame into account, and it
    // clears the hovered entity because the thing pointed at is no longer in the scene.
    play->SetFrameUnit(truck);
    play->Update(nullptr);
    EXPECT_EQ(play->GetTarget(), truck);
    EXPECT_STREQ(play->GetOrderName().GetText(), "CmdEmbark");
    EXPECT_EQ(play->GetMouseCursorKind(), v3CursorPlay::KIND_EMBARK);
    EXPECT_EQ(play->GetHoveredEntity(), nullptr);
}

// Two rules of the pruning are checked one after the other: the limit on the number of units, and
// which units may stay at all.
TEST_F(v3CursorPlayTest, ThePruneKeepsSixtyFourOwnUnitsInService)
{
    std::vector<weEntity*> units;
    for (int32_t i = 0; i < 70; ++i)
        units.push_back(Make(i % 2 ? sbENTITY_FIREMAN : sbENTITY_FIREVEHICLE, 100.0f + 40.0f * float(i), 500.0f));
    // Id 0 stands for every entity, so this empties the selection before the 70 units are added
    // one by one.
    Events()->PushEntityDeselected(0);
    for (weEntity* unit : units)
        Events()->PushEntitySelected(unit->GetUID());
    // The selection itself takes all 70; the limit is applied only by the pruning. It keeps the
    // earliest entries, so the last one left is units[63], the 64th selected.
    ASSERT_EQ(Selection().size(), 70u);
    v3CursorPlay::s_PruneSelection();
    EXPECT_EQ(Selection().size(), 64u);
    EXPECT_EQ(Selection().back(), units[63]->GetUID());

    weEntity* civilian = Make(sbENTITY_CIVIL, 900.0f, 900.0f);
    weEntity* statue = Make(sbENTITY_STATIC_ITEM, 900.0f, 1000.0f);
    // Each of these four units breaks one condition: another owner, vital state 3, vital state 4,
    // or being embarked. All are firemen, as odd indices are. The two that remain, units[0] and
    // units[9], are a vehicle and a fireman, so neither kind is dropped for what it is.
    Unit(units[1])->SetOwner(1);
    Unit(units[3])->SetVitalState(3);
    Unit(units[5])->SetVitalState(4);
    Capacity(units[7])->SetEmbarked(true);
    Select({units[0], units[1], units[3], units[5], units[7], units[9], civilian, statue});
    // An id that belongs to no entity can sit in the selection, for instance after its entity is
    // gone. The pruning has to drop it without trying to read a component from it.
    Events()->PushEntitySelected(987654); // no entity
    v3CursorPlay::s_PruneSelection();
    EXPECT_EQ(SelectionIds(), (std::vector<uint32_t>{units[0]->GetUID(), units[9]->GetUID()}));
}

// Follows one selection through a series of clicks, each starting from what the one before left:
// {a}, then {a, b} and {b} with Ctrl, then {a}, empty, and empty again after a click on the
// ground.
TEST_F(v3CursorPlayTest, ClicksSelectUnitsToggleWithCtrlAndStartTheBoxOverNothing)
{
    weEntity* a = Make(sbENTITY_FIREMAN, 1500.0f, 1500.0f);
    weEntity* b = Make(sbENTITY_FIREMAN, 1600.0f, 1500.0f);
    weEntity* civilian = Make(sbENTITY_CIVIL, 1700.0f, 1500.0f);
    weEntity* crate = MakeItem(1800.0f, 1500.0f);
    ItemSet(crate)->couldBeBreak = true;

    PointAtEntity(a, mmPnt3<float>(1500.0f, 1500.0f, 40.0f));
    play->OnPrimaryDown();
    play->OnPrimaryUp();
    EXPECT_EQ(SelectionIds(), (std::vector<uint32_t>{a->GetUID()}));
    // Press and release happened at the same spot, so nothing was dragged and the release must not
    // be taken for a box selection.
    EXPECT_FALSE(play->IsSelectionRectSignificant());

    services->GetInput().ctrl = true;
    PointAtEntity(b, mmPnt3<float>(1600.0f, 1500.0f, 40.0f));
    play->OnPrimaryDown();
    play->OnPrimaryUp();
    EXPECT_EQ(SelectionIds(), (std::vector<uint32_t>{a->GetUID(), b->GetUID()}));
    PointAtEntity(a, mmPnt3<float>(1500.0f, 1500.0f, 40.0f));
    play->OnPrimaryDown();
    play->OnPrimaryUp();
    EXPECT_EQ(SelectionIds(), (std::vector<uint32_t>{b->GetUID()})) << "Ctrl on a selected fireman removes him";
    services->GetInput().ctrl = false;

    // A crate in front of the fireman: items are not clicked, the fireman behind is.
    PointAt({{NodeOf(crate), mmPnt3<float>(1550.0f, 1500.0f, 40.0f)}, {NodeOf(a), mmPnt3<float>(1500.0f, 1500.0f, 40.0f)}});
    // Ctrl is up again, so the fireman replaces the selection {b} instead of joining it.
    play->OnPrimaryDown();
    EXPECT_EQ(SelectionIds(), (std::vector<uint32_t>{a->GetUID()}));
    EXPECT_EQ(play->GetRect()[0], v3Cursor3D::UNSET) << "no box over an entity";
    // The press narrows the pick filter and the release widens it again. If the release were
    // missed, items would stay out of picking and could no longer be given orders.
    EXPECT_FALSE(play->GetPickFilter()->Accepts(crate)) << "items stay out until the release";
    play->OnPrimaryUp();
    EXPECT_TRUE(play->GetPickFilter()->Accepts(crate));

    PointAtEntity(civilian, mmPnt3<float>(1700.0f, 1500.0f, 40.0f));
    play->OnPrimaryDown();
    EXPECT_TRUE(Selection().empty()) << "a civilian deselects all";
    EXPECT_EQ(play->GetRect()[0], v3Cursor3D::UNSET) << "and starts no box";
    play->OnPrimaryUp();

    Select({a});
    // The box takes its start from the input state at the press, so the position has to be set
    // before OnPrimaryDown. UNSET in the first value means that no box is open.
    services->GetInput().mouseX = 120.0f;
    services->GetInput().mouseY = 80.0f;
    PointAtGround(mmPnt3<float>(2050.0f, 2150.0f, 0.0f));
    play->OnPrimaryDown();
    EXPECT_TRUE(Selection().empty());
    EXPECT_FLOAT_EQ(play->GetRect()[0], 120.0f) << "the box starts at the pointer";
    EXPECT_FLOAT_EQ(play->GetRect()[1], 80.0f);
    play->OnPrimaryUp();
    EXPECT_EQ(play->GetRect()[0], v3Cursor3D::UNSET);
}

// The briefing, scoring, story and cinematics states suspend the cursor: a click on a unit selects
// nothing and orders nothing, and the pointer is the default one from the moment it is suspended,
// whatever is selected and whatever badge the last decision showed.
TEST_F(v3CursorPlayTest, ASuspendedCursorTakesNoClickDecidesNoOrderAndShowsTheDefaultPointer)
{
    weEntity* a = Make(sbENTITY_FIREMAN, 1500.0f, 1500.0f);
    weEntity* b = Make(sbENTITY_FIREMAN, 1600.0f, 1500.0f);
    Select({a});
    PointAtGround(mmPnt3<float>(2050.0f, 2150.0f, 0.0f));
    play->Update(nullptr);
    // The move badge has to be there first; otherwise the default pointer checked next would prove
    // nothing about suspending.
    ASSERT_EQ(play->GetMouseCursorKind(), v3CursorPlay::KIND_MOVE);

    play->SetSuspended(true);
    EXPECT_EQ(play->GetMouseCursorKind(), v3CursorPlay::KIND_DEFAULT) << "at once, before any frame";
    play->Update(nullptr);
    EXPECT_EQ(play->GetMouseCursorKind(), v3CursorPlay::KIND_DEFAULT) << "not the refused sign for the selection";

    PointAtEntity(b, mmPnt3<float>(1600.0f, 1500.0f, 40.0f));
    play->OnPrimaryDown();
    play->OnPrimaryUp();
    play->OnPrimaryDoubleClick();
    EXPECT_EQ(SelectionIds(), (std::vector<uint32_t>{a->GetUID()})) << "clicks on a unit select nothing";
    PointAtGround(mmPnt3<float>(2050.0f, 2150.0f, 0.0f));
    play->OnPrimaryDown();
    EXPECT_EQ(play->GetRect()[0], v3Cursor3D::UNSET) << "no box starts";
    play->OnPrimaryUp();
    play->OnSecondaryDown();
    EXPECT_TRUE(orders.orders.empty()) << "a right click orders nothing";
    // A refused move would have left an entry with valid false here. The empty list shows that a
    // suspended click stops before the move is looked at.
    EXPECT_TRUE(g_moveTargets.empty());

    // Resuming does not bring the old badge back by itself; the next Update decides it anew from
    // the selection and the pointer, both unchanged in kind since before.
    play->SetSuspended(false);
    play->Update(nullptr);
    EXPECT_EQ(play->GetMouseCursorKind(), v3CursorPlay::KIND_MOVE) << "the badge comes back with play";
    PointAtEntity(b, mmPnt3<float>(1600.0f, 1500.0f, 40.0f));
    play->OnPrimaryDown();
    play->OnPrimaryUp();
    EXPECT_EQ(SelectionIds(), (std::vector<uint32_t>{b->GetUID()}));
}

// A move onto a floor the selection cannot reach at the pointed cell goes to the first free cell of
// that floor around it; without one, or off the floor's box, there is no move.
TEST_F(v3CursorPlayTest, AMoveOnAFloorFallsBackToItsNearestFreeReachableCell)
{
    // Both sector layers are filled so that no cell is ruled out for lacking a sector. What is
    // left to decide the result is the cells' flags and the connectivity callback.
    sbCellManager* grid = level.GetSimu()->GetCellManager();
    for (uint32_t y = 0; y < GRID; ++y)
        for (uint32_t x = 0; x < GRID; ++x)
            grid->GetCell(int32_t(x), int32_t(y))->humanSector = grid->GetCell(int32_t(x), int32_t(y))->vehicleSector = 1;
    // The floor covers the cells 14 to 17 in x and y; the selection reaches only the cell (17, 16).
    static const sbCell* s_reached = nullptr;
    // The callback is a plain function pointer, so its lambda cannot capture anything. A static
    // local can be used without a capture, and it is assigned on each run because the grid belongs
    // to the current test's level.
    s_reached = grid->GetCell(17, 16);
    sbSectorManager::s_SetConnectivityCallback([](const sbCell*, const sbCell* b, weEntity*, void*) { return b == s_reached; },
                                               nullptr);
    // A cell is 100 units wide, so the box from 1400 to 1800 spans the cells 14 to 17. The search
    // must stay inside this box.
    auto* floor = static_cast<sgGraphic*>(Wall(0x80));
    floor->SetBoundingBox(mmAABB(1400.0f, 1400.0f, 0.0f, 1800.0f, 1800.0f, 0.0f));
    // A height of its own for the one reachable cell makes it visible in the result: the resolved
    // point must come out at 12, not at the floor's or the pointer's height of 0.
    grid->GetCell(17, 16)->height = 12.0f;
    const struct
    {
        const char* what;
        uint16_t otherCells;  // flags of the floor's cells other than (17, 16)
        uint16_t reachedCell; // flags of the cell (17, 16)
        bool moves;
    } cases[] = {
        {"the one cell that is free", 0x0100, 0, true},
        {"no free cell on the floor", 0x0100, 0x1000, false},
    };
    weEntity* a = Make(sbENTITY_FIREMAN, 500.0f, 500.0f);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The pointed cell (14, 14) gets the blocked flags in both cases, so the move can never
        // stay where it was aimed. The cases differ only in whether (17, 16) is free to receive
        // it.
        for (int32_t y = 14; y <= 17; ++y)
            for (int32_t x = 14; x <= 17; ++x)
                grid->GetCell(x, y)->flags = (x == 17 && y == 16) ? c.reachedCell : c.otherCells;
        orders.orders.clear();
        Select({a});
        PointAt({{floor, mmPnt3<float>(1450.0f, 1450.0f, 0.0f)}}, mmPnt3<float>(1450.0f, 1450.0f, 0.0f));
        play->Update(nullptr);
        ASSERT_STREQ(play->GetOrderName().GetText(), "CmdMoveTo");
        ASSERT_EQ(play->GetFloorNode(), floor);
        // ResolveMoveTarget changes the point it is given. From (1450, 1450) it must arrive at the
        // middle of cell (17, 16): 17 * 100 + 50 = 1750 and 16 * 100 + 50 = 1650.
        mmPnt3<float> point(1450.0f, 1450.0f, 0.0f);
        EXPECT_EQ(play->ResolveMoveTarget(point), c.moves);
        EXPECT_EQ(play->GetMouseCursorKind(), c.moves ? v3CursorPlay::KIND_MOVE : v3CursorPlay::KIND_REFUSED);
        // Both cases click on the same spot at the same game time. The guard compares pointer
        // steps reported through OnMouseMove, so the position in the input state and the reported
        // one are moved together.
        services->GetInput().mouseX += 20.0f; // past the repeat guard
        play->OnMouseMove(int32_t(services->GetInput().mouseX), 0);
        play->OnSecondaryDown();
        if (!c.moves)
        {
            EXPECT_TRUE(orders.orders.empty());
            continue;
        }
        EXPECT_FLOAT_EQ(point.x, 1750.0f);
        EXPECT_FLOAT_EQ(point.y, 1650.0f);
        EXPECT_FLOAT_EQ(point.z, 12.0f);
        ASSERT_EQ(orders.orders.size(), 1u);
        EXPECT_EQ(orders.orders[0].name, "CmdMoveTo");
        EXPECT_FLOAT_EQ(orders.orders[0].point.x, 1750.0f);
        EXPECT_FLOAT_EQ(orders.orders[0].point.y, 1650.0f);
    }
    // Without a floor under the pointer the point is kept as it is.
    mmPnt3<float> plain(2050.0f, 2150.0f, 0.0f);
    PointAtGround(plain);
    play->Update(nullptr);
    EXPECT_EQ(play->GetFloorNode(), nullptr);
    // The callback still reaches only cell (17, 16), yet this point in cell (20, 21) is accepted
    // unchanged. Without a floor the function has nothing to resolve and does not test
    // reachability.
    EXPECT_TRUE(play->ResolveMoveTarget(plain));
    EXPECT_FLOAT_EQ(plain.x, 2050.0f);
    EXPECT_FLOAT_EQ(plain.y, 2150.0f);
}

namespace
{
// The display's water-bomber target marker as the fire stations see it: a node that can be hidden.
class TestAirStrikeMarker final : public swAirStrikeSelection
{
public:
    // Starts hidden, so that the test can tell a marker the cursor has shown from one it has
    // merely hung into the scene.
    TestAirStrikeMarker() { node.Hide(); }
    bool IsShown() const override { return !node.IsHidden(); }
    void AdvanceAnimation(const cglSFrameInfo*) override {}
    void Hide() override { node.Hide(); }
    void Show() override { node.Show(); }
    sgINode* GetNode() override { return &node; }
    // A member held by value and not allocated, which is why it has to leave the scene graph
    // before the marker goes out of scope.
    sgGraphic node;
};

// The cursor asks a function each time instead of holding a flag, so the test can switch the trace
// on halfway by changing this variable.
bool g_pickingTrace = false;
bool PickingTrace() { return g_pickingTrace; }
} // namespace

TEST_F(v3CursorPlayTest, WhileAimingTheWaterBombersTheMarkerHangsUnderThePointerAndTheClickStrikesThere)
{
    // Declared before the Restore guard, so it is destroyed after it: the guard still finds a live
    // node to detach. The guard also runs when an ASSERT leaves the test early.
    TestAirStrikeMarker marker;
    swFireStationManager::s_SetAirStrikeSelection(&marker);
    swFireStationManager::s_SetAirSupportTargeting(true);
    struct Restore
    {
        TestAirStrikeMarker& marker;
        ~Restore()
        {
            marker.node.SetParent(nullptr); // the scene root would delete it
            swFireStationManager::s_SetAirSupportTargeting(false);
            swFireStationManager::s_SetAirStrikeSelection(nullptr);
        }
    } restore{marker};

    // Nothing under the pointer yet: the marker hangs in the scene, hidden; a click strikes nowhere.
    PointAt({});
    // Update hangs the marker into the scene as soon as the targeting is on, even with nothing
    // hit. Showing it is a separate step that waits for a point.
    play->Update(nullptr);
    EXPECT_EQ(marker.node.GetParent(), root.get());
    EXPECT_FALSE(marker.IsShown());
    EXPECT_EQ(play->GetMouseCursorKind(), v3CursorPlay::KIND_AIR_STRIKE);
    play->OnPrimaryDown();
    EXPECT_TRUE(orders.orders.empty()) << "no strike at a point nobody aimed at";

    // Over a roof: the marker stands 20 cm above the hit, shown.
    PointAt({{Wall(0x01), mmPnt3<float>(1200.0f, 1400.0f, 300.0f)}});
    play->Update(nullptr);
    EXPECT_TRUE(marker.IsShown());
    // The height is the hit's plus the marker's lift: 300 + 20 = 320. The position is kept because
    // the next pick puts the marker itself at this place, in front of the ground.
    const mmPnt3<float> placed = marker.node.GetWorldPosition();
    EXPECT_FLOAT_EQ(placed.x, 1200.0f);
    EXPECT_FLOAT_EQ(placed.y, 1400.0f);
    EXPECT_FLOAT_EQ(placed.z, 320.0f);

    // The marker in front of the ground under the pointer is looked through; the click strikes at
    // the point under the pointer as it finds it.
    PointAt({{&marker.node, placed}, {Wall(0x80), mmPnt3<float>(2100.0f, 900.0f, 0.0f)}});
    // No Update runs between the new pick and the click, so the click has to pick for itself. The
    // strike takes the marker's raised point, hence a height of 0 + 20 = 20 in the order.
    play->OnPrimaryDown();
    ASSERT_EQ(OrderNames(), (std::vector<std::string>{"CallAirSupport"}));
    EXPECT_FLOAT_EQ(orders.orders[0].point.x, 2100.0f);
    EXPECT_FLOAT_EQ(orders.orders[0].point.y, 900.0f);
    EXPECT_FLOAT_EQ(orders.orders[0].point.z, 20.0f);
    EXPECT_FLOAT_EQ(marker.node.GetWorldPosition().x, 2100.0f) << "the marker followed the pointer";

    // The pointer off the level again: the marker stays where it was, and no strike goes there.
    orders.orders.clear();
    PointAt({});
    // The marker still has a valid position from the last strike, so the click must go by whether
    // something is under the pointer now, not by where the marker stands.
    play->OnPrimaryDown();
    EXPECT_TRUE(orders.orders.empty());

    // A right click gives the aim up: the marker goes.
    play->OnSecondaryDown();
    // The cursor ends the targeting in the fire station manager itself, so other code that asks
    // the manager sees the aim given up too.
    EXPECT_FALSE(swFireStationManager::s_IsAirSupportTargeting());
    EXPECT_FALSE(marker.IsShown());
}

// The trace is asked for through a query function and written during Update. The same target is
// picked once with the query answering no and once with yes, so only the switch explains the
// difference.
TEST_F(v3CursorPlayTest, ThePickingTraceNamesEachDecisionsTargetWhileSwitchedOn)
{
    kxErrorCapture capture{kxERR_TRACE};
    v3CursorPlay::s_SetPickingTraceQuery(&PickingTrace);
    // The query is static and would outlast the test, still pointing at the flag in this file. The
    // guard clears both, even when a check ends the test early.
    struct Restore
    {
        ~Restore()
        {
            v3CursorPlay::s_SetPickingTraceQuery(nullptr);
            g_pickingTrace = false;
        }
    } restore;
    weEntity* fireman = Make(sbENTITY_FIREMAN, 1500.0f, 1500.0f);
    weEntity* crate = MakeItem(1800.0f, 1800.0f);
    ItemSet(crate)->couldBeBreak = true;
    Select({fireman});
    // Keeps only the lines with the cursor's own prefix, since the capture collects every trace
    // text. It reads the whole capture on each call, so the results add up from one check to the
    // next.
    const auto traces = [&] {
        std::vector<std::string> picked;
        for (const std::string& text : capture.Texts(kxERR_TRACE))
            if (text.rfind("v3CursorPlay : Picked", 0) == 0)
                picked.push_back(text);
        return picked;
    };

    PointAtEntity(crate, mmPnt3<float>(1800.0f, 1800.0f, 40.0f));
    play->Update(nullptr);
    EXPECT_TRUE(traces().empty()) << "off: nothing traced";

    g_pickingTrace = true;
    play->Update(nullptr);
    const std::string crateTrace = "v3CursorPlay : Picked Target <" + std::string(crate->GetName().GetText()) + ">";
    EXPECT_EQ(traces(), std::vector<std::string>{crateTrace});
    PointAtGround(mmPnt3<float>(2050.0f, 2150.0f, 0.0f));
    play->Update(nullptr);
    EXPECT_EQ(traces(), (std::vector<std::string>{crateTrace, "v3CursorPlay : Picked No Target"}));
}

TEST_F(v3CursorPlayTest, AVehicleReachesWhatItsRecentTrailReachesThoughItsOwnCellDoesNot)
{
    // Every cell is in a sector of both layers; the sectors connect only from the cell (10, 10).
    sbCellManager* grid = level.GetSimu()->GetCellManager();
    for (uint32_t y = 0; y < GRID; ++y)
        for (uint32_t x = 0; x < GRID; ++x)
            grid->GetCell(int32_t(x), int32_t(y))->vehicleSector = grid->GetCell(int32_t(x), int32_t(y))->humanSector = 1;
    static const sbCell* s_trailCell = nullptr;
    s_trailCell = grid->GetCell(10, 10);
    // Looks only at the starting cell and ignores the destination. Whether the point is reached
    // therefore depends purely on which cells the cursor tries as a start.
    sbSectorManager::s_SetConnectivityCallback(
        [](const sbCell* a, const sbCell*, weEntity*, void*) { return a == s_trailCell; }, nullptr);

    // The truck stands in cell (25, 25), which the callback does not connect. Its own position can
    // never reach the point, so any success has to come from the trail.
    weEntity* truck = Make(sbENTITY_FIREVEHICLE, 2550.0f, 2550.0f);
    auto* path = static_cast<spCoPath*>(truck->GetComponent(weCOMP_SP_PATH));
    ASSERT_NE(path, nullptr) << "the simulation gives vehicles their path";
    Select({truck});
    PointAtGround(mmPnt3<float>(2050.0f, 2150.0f, 0.0f));
    play->Update(nullptr);
    ASSERT_STREQ(play->GetOrderName().GetText(), "CmdMoveTo");
    EXPECT_EQ(play->GetMouseCursorKind(), v3CursorPlay::KIND_REFUSED) << "nothing the truck drove through reaches it";
    EXPECT_FALSE(play->IsReachableBySelection(mmPnt3<float>(2050.0f, 2150.0f, 0.0f)));

    // The first trail point lies in cell (10, 10), the connected one, and the second where the
    // truck stands. The trail thus reads as a drive from there to here, and the older point is
    // what makes the move possible.
    ASSERT_TRUE(path->AddTrail(1050.0f, 1050.0f, 0.0f));
    ASSERT_TRUE(path->AddTrail(2550.0f, 2550.0f, 0.0f));
    play->Update(nullptr);
    EXPECT_EQ(play->GetMouseCursorKind(), v3CursorPlay::KIND_MOVE);
    EXPECT_TRUE(play->IsReachableBySelection(mmPnt3<float>(2050.0f, 2150.0f, 0.0f)));

    // People have no such trail to fall back on.
    weEntity* fireman = Make(sbENTITY_FIREMAN, 2550.0f, 2550.0f);
    // He stands in the same cell as the truck, and the pointer has not moved, so the kind of unit
    // is the only difference.
    Select({fireman});
    play->Update(nullptr);
    EXPECT_FALSE(play->IsReachableBySelection(mmPnt3<float>(2050.0f, 2150.0f, 0.0f)));
}

// With Shift the left click becomes a map focus. It does not go through the usual left click path,
// which would have deselected the fireman or used up the armed action.
TEST_F(v3CursorPlayTest, ShiftClickPlacesAFocusAndKeepsSelectionAndArmedAction)
{
    weEntity* a = Make(sbENTITY_FIREMAN, 1500.0f, 1500.0f);
    Select({a});
    play->SetPendingAction(13);
    services->GetInput().shift = true;
    // A focus needs a real hit in the scene. PointAt supplies a node with its point, while
    // PointAtGround further down gives a ground point without any hit, and that click sends
    // nothing.
    PointAt({{Wall(0x80), mmPnt3<float>(1234.0f, 2345.0f, 10.0f)}});
    play->OnPrimaryDown();
    EXPECT_EQ(OrderNames(), (std::vector<std::string>{"AddMapFocus"}));
    EXPECT_FLOAT_EQ(orders.orders[0].point.x, 1234.0f);
    EXPECT_FLOAT_EQ(orders.orders[0].point.y, 2345.0f);
    EXPECT_EQ(SelectionIds(), (std::vector<uint32_t>{a->GetUID()}));
    EXPECT_EQ(play->GetPendingAction(), 13);
    orders.orders.clear();
    PointAtGround(mmPnt3<float>(1234.0f, 2345.0f, 0.0f));
    play->OnPrimaryDown();
    EXPECT_TRUE(orders.orders.empty()) << "no hit, no focus";
}

// An order is dropped only if it comes both soon after the last one and with hardly any pointer
// movement; either enough time or a long enough step lets it through.
TEST_F(v3CursorPlayTest, TheSameOrderAgainSoonAfterWithoutMovingIsDropped)
{
    weEntity* a = Make(sbENTITY_FIREMAN, 1500.0f, 1500.0f);
    Select({a});
    PointAtGround(mmPnt3<float>(2050.0f, 2150.0f, 0.0f));
    SetGameTime(1000);
    // The sent column is a running total. After the order at 1000, the click at 1500 with a step
    // of 9 is dropped, while a step of 10 at 1600 passes. At 1700 without movement it is dropped
    // again, and at 2600, a thousand after the last one sent, it passes.
    const struct
    {
        int64_t time;
        int32_t step;
        size_t sent;
    } steps[] = {{1000, 0, 1}, {1500, 9, 1}, {1600, 10, 2}, {1700, 0, 2}, {2600, 0, 3}};
    int32_t x = 400;
    // Gives the cursor a position to measure from. Without it the first row's step would be
    // counted from whatever position the cursor started with instead of being 0.
    play->OnMouseMove(x, 300);
    for (const auto& s : steps)
    {
        SCOPED_TRACE(s.time);
        SetGameTime(s.time);
        x += s.step;
        play->OnMouseMove(x, 300);
        EXPECT_EQ(play->GetPointerStep(), s.step);
        play->OnSecondaryDown();
        EXPECT_EQ(orders.orders.size(), s.sent);
    }
}

// The 70 trucks share a class and stand in a row from x = 600 to 2670, more than the selection may
// hold. The extra units each differ in one respect: out of view, another class, or another kind of
// entity.
TEST_F(v3CursorPlayTest, ADoubleClickAddsTheVisibleUnitsOfTheSameClass)
{
    std::vector<weEntity*> trucks;
    for (int32_t i = 0; i < 70; ++i)
        trucks.push_back(Make(sbENTITY_FIREVEHICLE, 600.0f + 30.0f * float(i), 1500.0f, "Truck"));
    weEntity* behind = Make(sbENTITY_FIREVEHICLE, 1600.0f, -9000.0f, "Truck");
    weEntity* other = Make(sbENTITY_FIREVEHICLE, 1600.0f, 1700.0f, "Tanker");
    weEntity* fireman = Make(sbENTITY_FIREMAN, 1600.0f, 1800.0f);
    PointAtEntity(trucks[10], mmPnt3<float>(900.0f, 1500.0f, 50.0f));
    play->OnPrimaryDoubleClick();
    const std::vector<uint32_t> ids = SelectionIds();
    // The result is cut to the same 64 as in the pruning. The truck clicked on has to come first,
    // since the cut falls on the end of the list and could otherwise remove the very unit the
    // player chose.
    EXPECT_EQ(ids.size(), 64u);
    EXPECT_EQ(ids.front(), trucks[10]->GetUID());
    for (const weEntity* e : {behind, other, fireman})
        EXPECT_EQ(std::count(ids.begin(), ids.end(), e->GetUID()), 0) << e->GetName().GetText();
}

// The highlighter belongs to the display and learns of selections through the events alone, so the
// display has to be initialised and given its root before anything is selected.
TEST_F(v3CursorPlayTest, TheSelectionHighlighterFollowsTheEventsOfTheLocalPlayer)
{
    wpPropertySet properties;
    display.Init(nullptr, root.get(), nullptr, nullptr, &properties);
    display.SetRootNode(root.get());
    weEntity* a = Make(sbENTITY_FIREMAN, 1500.0f, 1500.0f);
    weEntity* b = Make(sbENTITY_FIREMAN, 1600.0f, 1500.0f);
    Select({a, b});
    dwCursorSelection* highlighter = display.GetSelectionCursor();
    ASSERT_NE(highlighter, nullptr);
    EXPECT_TRUE(highlighter->IsSelected(a));
    EXPECT_TRUE(highlighter->IsSelected(b));
    Events()->PushEntityDeselected(a->GetUID());
    EXPECT_FALSE(highlighter->IsSelected(a));
    // Suspending holds back the highlight for new selections only. The event itself is still
    // pushed, and the deselection afterwards works as before.
    play->SetSuspended(true);
    Events()->PushEntitySelected(a->GetUID());
    EXPECT_FALSE(highlighter->IsSelected(a)) << "a suspended cursor shows no new selection";
    play->SetSuspended(false);
    Events()->PushEntityDeselected(0);
    EXPECT_FALSE(highlighter->IsSelected(b));
    display.Release();
}

// Water canons with their unit display, whose model is read from a working folder of the test's own.
class v3CursorWaterWallTest : public v3CursorPlayTest
{
protected:
    // Writes a tiny unit model to disk, because the unit display loads its model from a file. The
    // graph engine is made last, from the picking support's actions, and needs the base fixture in
    // place.
    void SetUp() override
    {
        v3CursorPlayTest::SetUp();
        // mkdtemp writes the final name over the X characters, so this must be a writable array
        // and not a pointer to a literal. Each test gets its own folder and cannot meet another's
        // files.
        char folder[] = "/tmp/v3wall_XXXXXX";
        ASSERT_NE(::mkdtemp(folder), nullptr);
        m_folder = folder;
        const std::string path = m_folder + "/Data/Gfx/Unit/Fireman";
        std::filesystem::create_directories(path);
        siGraph scene;
        // The smallest model that serves: a root and one dummy hanging from it. Both get the same
        // local offset, 40 units along -y, the way a unit at rest looks, and 120 up.
        for (const char* name : {"root", "dum_Sprinkler2"})
        {
            auto* node = new siNode;
            node->classId = std::string(name) == "root" ? 1 : sgCLASS_DUMMY;
            node->name = name;
            if (node->classId != 1)
                node->parentName = "root";
            node->localMatrix.SetTranslationMatrix(mmPnt3<float>(0.0f, -40.0f, 120.0f));
            scene.AddNode(node);
        }
        // The stream direction is set before Serialize, which takes the file as its stream, and
        // the file is closed before a display reads it back.
        kxFile file;
        ASSERT_TRUE(file.Open((path + "/Canon.sg").c_str(), "wb"));
        file.SetDirection(kxSTREAM_WRITE);
        ASSERT_TRUE(scene.Serialize(file, false));
        file.Close();
        m_graph = std::make_unique<sgGraphEngine>(&m_picking.GetActions());
    }
    // The unit displays go first: each is taken off its entity, so the entity keeps no pointer to
    // it, then released and deleted. Only then may the graph engine they were set up with go, and
    // the level with its entities last.
    void TearDown() override
    {
        for (auto& [entity, unit] : m_displays)
        {
            entity->RemoveComponent(unit);
            unit->Release();
            delete unit;
        }
        m_graph.reset();
        // The overload with an error code does not throw, so a folder that cannot be removed does
        // not stop the base fixture from being torn down.
        std::error_code ec;
        std::filesystem::remove_all(m_folder, ec);
        v3CursorPlayTest::TearDown();
    }
    // A fireman carrying a water canon, with its unit display (the wall's preview).
    weEntity* MakeCanon(float x, float y)
    {
        weEntity* entity = Make(sbENTITY_FIREMAN, x, y);
        wpPropertySet* props = entity->GetPropertySet();
        // The canon part and the model name have to be in the property set before Setup runs,
        // because Setup gets the same set and builds the display from it.
        Unit(entity)->GiveCanonPart(props);
        static_cast<wbSStringProperty*>(props->DeclareString("DISPLAY", "Model", nullptr, wpFLAG_KEPT))->SetString("Canon");
        auto* unit = new duCoUnit;
        // The model path is relative, so the working folder is switched around Setup only and put
        // back at once. It is a setting of the whole process, and other relative paths would go
        // wrong if it stayed.
        const std::filesystem::path previous = std::filesystem::current_path();
        std::filesystem::current_path(m_folder);
        // EXPECT and not ASSERT, because a fatal check can only be used in a function that returns
        // nothing.
        EXPECT_TRUE(unit->Setup(m_graph.get(), nullptr, entity, props, nullptr));
        std::filesystem::current_path(previous);
        entity->AddComponent(unit);
        m_displays.push_back({entity, unit});
        EXPECT_NE(unit->GetWaterWall(), nullptr);
        return entity;
    }
    // Returns null for a unit without a display component, such as the plain fireman, so callers
    // check it before use when that can happen.
    static duWaterWall* Preview(const weEntity* e)
    {
        const auto* unit = static_cast<const duCoUnit*>(e->GetComponent(weCOMP_DU_UNIT));
        return unit ? unit->GetWaterWall() : nullptr;
    }
    // The ground of the cell under the point.
    void SetGround(float x, float y, float height)
    {
        sbCell* cell = level.GetSimu()->GetCellManager()->GetCell(sbWorldToCell(x), sbWorldToCell(y));
        ASSERT_NE(cell, nullptr);
        cell->height = height;
    }

    // Order matters here: m_graph is built from the actions of m_picking, so it is declared after
    // it and would be destroyed before it. The displays are raw pointers owned by this fixture and
    // deleted in TearDown.
    std::string m_folder;
    tsScenePicking m_picking;
    std::unique_ptr<sgGraphEngine> m_graph;
    std::vector<std::pair<weEntity*, duCoUnit*>> m_displays;
};

TEST_F(v3CursorWaterWallTest, EachCanonsPreviewIsAimedFromTheUnitAtTheGroundPointUnderThePointer)
{
    constexpr float DEG = 3.14159265f / 180.0f;
    weEntity* canon = MakeCanon(1550.0f, 1550.0f);
    weEntity* fireman = Make(sbENTITY_FIREMAN, 1650.0f, 1550.0f); // no canon: no preview, no say
    Select({canon, fireman});
    play->SetPendingAction(26);
    // Heading 0 is -y and grows toward +x. For the slope the point lies 300 along x and -400 along
    // y, so the heading is atan2(300, 400) = 36.87 degrees; the distance is 500 and the rise 500,
    // which gives 45 degrees. In the dip, 600 away and 600 down give -45.
    const struct
    {
        const char* what;
        mmPnt3<float> point;
        float heading, elevation; // degrees
    } cases[] = {
        {"ahead of a unit at rest (it looks along -y)", {1550.0f, 1050.0f, 0.0f}, 0.0f, 0.0f},
        {"toward +x", {2350.0f, 1550.0f, 0.0f}, 90.0f, 0.0f},
        {"toward +y", {1550.0f, 2150.0f, 0.0f}, 180.0f, 0.0f},
        {"toward -x", {950.0f, 1550.0f, 0.0f}, -90.0f, 0.0f},
        {"up a slope, askew", {1850.0f, 1150.0f, 500.0f}, 36.8699f, 45.0f},
        {"down into a dip", {1550.0f, 2150.0f, -600.0f}, 180.0f, -45.0f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        PointAtGround(c.point);
        play->Update(nullptr);
        EXPECT_STREQ(play->GetOrderName().GetText(), "CmdDeployWaterWall");
        EXPECT_EQ(play->GetMouseCursorKind(), v3CursorPlay::KIND_WATER_WALL);
        const duWaterWall* preview = Preview(canon);
        ASSERT_NE(preview, nullptr);
        EXPECT_TRUE(preview->shown);
        EXPECT_TRUE(preview->valid);
        EXPECT_FLOAT_EQ(preview->markerX, c.point.x);
        EXPECT_FLOAT_EQ(preview->markerY, c.point.y);
        // Angles that differ by a full turn mean the same heading, so 180 and -180 degrees must
        // both pass. The remainder folds the difference into half a turn either side of zero
        // before it is compared.
        EXPECT_NEAR(std::remainder(preview->heading - c.heading * DEG, 2.0f * 3.14159265f), 0.0f, 1e-4f);
        EXPECT_NEAR(preview->elevation, c.elevation * DEG, 1e-4f);
    }
    // The marker takes the aim with the display's frame: turned to the heading, its forward end (-y)
    // raised by the elevation.
    auto* unit = static_cast<duCoUnit*>(canon->GetComponent(weCOMP_DU_UNIT));
    // The preview still holds the last case, heading 180 and elevation -45. The cursor only stores
    // the aim there; it is the unit display's own Update that carries it over to the marker.
    unit->Update(nullptr);
    geWaterWallSelection* marker = Preview(canon)->GetMarker();
    ASSERT_NE(marker, nullptr);
    EXPECT_TRUE(marker->shown);
    EXPECT_NEAR(std::remainder(marker->angleZ - 180.0f * DEG, 2.0f * 3.14159265f), 0.0f, 1e-4f);
    mmPnt3<float> forward;
    // The marker is stretched along its wall, so the scale is set to 1 to leave a direction of
    // length 1. Taking away the world position afterwards removes the translation from the
    // transformed point.
    marker->scaleY = marker->scaleZ = 1.0f;
    mmTransformPoint(forward, marker->GetMarkerMatrix(), mmPnt3<float>(0.0f, -1.0f, 0.0f));
    forward = forward - marker->GetWorldPosition();
    EXPECT_NEAR(forward.x, 0.0f, 1e-4f);
    EXPECT_NEAR(forward.y, std::cos(45.0f * DEG), 1e-4f);
    EXPECT_NEAR(forward.z, -std::sin(45.0f * DEG), 1e-4f);
}

TEST_F(v3CursorWaterWallTest, ARefusedWallShowsItsInvalidPreviewAndTheOrderNeedsOneCanonThatPassed)
{
    weEntity* north = MakeCanon(1550.0f, 1550.0f);
    weEntity* west = MakeCanon(550.0f, 1150.0f);
    Select({north, west});
    play->SetPendingAction(26);
    // A step of 4 m in the ground north of the point: the north canon's wall toward the point would
    // cross it, the west one's runs beside it.
    SetGround(1550.0f, 1250.0f, 400.0f);
    // The north canon's line runs down column 15 from row 15 to row 11 and so meets the raised
    // cell (15, 12). The west canon's stays in row 11 all the way and never touches it.
    const mmPnt3<float> point(1550.0f, 1150.0f, 0.0f);
    PointAtGround(point);
    play->Update(nullptr);
    EXPECT_TRUE(Preview(north)->shown);
    EXPECT_FALSE(Preview(north)->valid);
    EXPECT_TRUE(Preview(west)->shown);
    EXPECT_TRUE(Preview(west)->valid);
    // One canon that passes is enough for the order to stand, even though the other's preview is
    // marked invalid at the same moment.
    EXPECT_STREQ(play->GetOrderName().GetText(), "CmdDeployWaterWall");

    // The north canon alone: none passed, so no order (the move the ground would give is not the
    // armed action's), and its preview still shows, refused.
    Select({north});
    // The previews are brought up to date by Update, not by the selection events: this call both
    // refuses the lone canon and takes the preview off the one that was dropped.
    play->Update(nullptr);
    EXPECT_TRUE(play->GetOrderName().IsEmpty());
    EXPECT_EQ(play->GetMouseCursorKind(), v3CursorPlay::KIND_REFUSED);
    EXPECT_TRUE(Preview(north)->shown);
    EXPECT_FALSE(Preview(north)->valid);
    EXPECT_FALSE(Preview(west)->shown) << "a unit no longer selected loses its preview";

    // A click there disarms without an order and hides the preview.
    play->OnPrimaryDown();
    EXPECT_TRUE(orders.orders.empty());
    EXPECT_EQ(play->GetPendingAction(), 0);
    EXPECT_FALSE(Preview(north)->shown);
}

TEST_F(v3CursorWaterWallTest, TheClickSendsTheWallForTheSelectionAndThePreviewsGoWhenTheActionEnds)
{
    weEntity* canon = MakeCanon(1550.0f, 1550.0f);
    weEntity* fireman = Make(sbENTITY_FIREMAN, 1650.0f, 1550.0f);
    Select({canon, fireman});
    const mmPnt3<float> point(1950.0f, 1150.0f, 20.0f);

    // Leaving the ground for a unit hides the preview; it comes back over the ground.
    play->SetPendingAction(26);
    PointAtGround(point);
    play->Update(nullptr);
    EXPECT_TRUE(Preview(canon)->shown);
    // A unit under the pointer leaves no ground point to aim at, so the preview is hidden and its
    // valid flag cleared, although the action stays armed.
    PointAtEntity(fireman, mmPnt3<float>(1650.0f, 1550.0f, 80.0f));
    play->Update(nullptr);
    EXPECT_FALSE(Preview(canon)->shown);
    EXPECT_FALSE(Preview(canon)->valid);

    // Every way out of the action hides it: the cursor's reset, another action, another cursor taking
    // the input, the clicks.
    const struct
    {
        const char* what;
        // Held as a function so that each way out runs from the same prepared state. Choosing
        // another action needs an Update before the preview goes, while the other ways must hide
        // it by themselves.
        std::function<void()> leave;
        bool sent;
    } ways[] = {
        {"reset", [&] { play->Reset(); }, false},
        {"another action", [&] { play->SetPendingAction(13); play->Update(nullptr); }, false},
        {"another cursor", [&] { play->ReleaseInput(); }, false},
        {"a right click", [&] { play->OnSecondaryDown(); }, true},
        {"a left click", [&] { play->OnPrimaryDown(); }, true},
    };
    for (const auto& way : ways)
    {
        SCOPED_TRACE(way.what);
        orders.orders.clear();
        Select({canon, fireman});
        play->SetPendingAction(26);
        PointAtGround(point);
        // Two moves are needed: the first sets a known position, the second makes a step of 100
        // from it. Wherever the round before left the pointer, the two clicks that send the same
        // order are then not taken for a repeat.
        play->OnMouseMove(100, 100); // past the repeat guard
        play->OnMouseMove(200, 100);
        play->Update(nullptr);
        ASSERT_TRUE(Preview(canon)->shown);
        way.leave();
        EXPECT_FALSE(Preview(canon)->shown);
        EXPECT_FALSE(Preview(canon)->valid);
        ASSERT_EQ(orders.orders.size(), way.sent ? 1u : 0u);
        if (!way.sent)
            continue;
        // The whole selection, the ground point as picked, and the switch on in the flag's place.
        const auto& order = orders.orders[0];
        EXPECT_EQ(order.name, "CmdDeployWaterWall");
        EXPECT_EQ(order.units, (std::vector<uint32_t>{canon->GetUID(), fireman->GetUID()}));
        EXPECT_FLOAT_EQ(order.point.x, point.x);
        EXPECT_FLOAT_EQ(order.point.y, point.y);
        EXPECT_FLOAT_EQ(order.point.z, point.z);
        EXPECT_EQ(order.run, 1);
        EXPECT_EQ(play->GetPendingAction(), 0);
    }
}

// A move onto ground outside the vehicles' sectors (under a building) is refused for a vehicle that
// stands in them, unless the connectivity test says otherwise; from outside its sectors it goes
// anywhere (a level without vehicle sectors).
TEST_F(v3CursorPlayTest, AVehicleIsRefusedAPointOutsideItsSectorsUnlessItStandsOutsideThemItself)
{
    // The whole grid gets a vehicle sector, so that the single cell cleared next is the only place
    // a vehicle does not belong. It covers 2000 to 2100 in both directions, with the refused point
    // in its middle.
    sbCellManager* grid = level.GetSimu()->GetCellManager();
    for (uint32_t y = 0; y < GRID; ++y)
        for (uint32_t x = 0; x < GRID; ++x)
            grid->GetCell(int32_t(x), int32_t(y))->vehicleSector = 1;
    grid->GetCell(20, 20)->vehicleSector = 0; // a house
    // The sectors' groups answer nothing here: the connectivity test reaches every cell with a sector.
    sbSectorManager::s_SetConnectivityCallback(
        [](const sbCell* a, const sbCell* b, weEntity*, void*) { return a->vehicleSector != 0 && b->vehicleSector != 0; },
        nullptr);
    weEntity* truck = Make(sbENTITY_FIREVEHICLE, 500.0f, 500.0f);
    Select({truck});
    PointAtGround(mmPnt3<float>(3050.0f, 3050.0f, 0.0f));
    play->Update(nullptr);
    EXPECT_EQ(play->GetMouseCursorKind(), v3CursorPlay::KIND_MOVE) << "open ground";
    PointAtGround(mmPnt3<float>(2050.0f, 2050.0f, 0.0f));
    play->Update(nullptr);
    EXPECT_EQ(play->GetMouseCursorKind(), v3CursorPlay::KIND_REFUSED) << "the house";
    EXPECT_FALSE(play->IsReachableBySelection(mmPnt3<float>(2050.0f, 2050.0f, 0.0f)));

    // The truck at (500, 500) stands in cell (5, 5). The callback now answers no for both of its
    // cells, yet the point counts as reachable, so the rule for a vehicle outside its sectors is
    // applied without regard to the connectivity test.
    grid->GetCell(5, 5)->vehicleSector = 0; // the truck itself outside its sectors
    EXPECT_TRUE(play->IsReachableBySelection(mmPnt3<float>(2050.0f, 2050.0f, 0.0f)));
}
