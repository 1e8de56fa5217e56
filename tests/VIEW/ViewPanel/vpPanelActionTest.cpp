// The action panel and its slots on units made as the simulation makes them: which slots a selection
// shows, the canon's icons and disabled actions, immediate orders and the armed play cursor, the
// resist-fire gauge, the resupply marker, the current-action marker, and the behaviour toggles in a
// single-player and a network game.
#include "VIEW/ViewPanel/vpActionInteractor.h"
#include "SIMU/SimuBase/sbHooks.h"
#include "VIEW/ViewPanel/vpPanelAction.h"
#include "VIEW/ViewPanel/vpPanelMinimap.h"

#include "tests/VIEW/ViewPanel/vpUnitPanelsTestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>

namespace
{
// Builds the action panel on units made in the test and reads back what it shows and orders. A
// test makes units with MakeUnit, selects them, then calls Activate or Refresh so that the panel
// fills its slots from the selection; Update afterwards brings icons, enabled states and markers
// in line with the unit. Presses go through the widgets, and their orders land in the fixture's
// recorder instead of running, so a test that needs an order's effect sets the unit's state
// itself. Actions that need a place on the map are read from the play cursor's pending action
// instead.
class vpPanelActionTest : public vpUnitPanelsFixture
{
protected:
    void SetUp() override
    {
        // The order matters: the base fixture first, then the action widgets it provides, and the
        // panel's Init last, when the widgets it works on exist.
        vpUnitPanelsFixture::SetUp();
        MakeActionWidgets();
        ASSERT_TRUE(panel.Init(&cursors));
    }
    void TearDown() override
    {
        // Reverse of SetUp: the panel lets go while the base fixture it was initialised from is
        // still up.
        panel.Release();
        vpUnitPanelsFixture::TearDown();
    }
    // A unit of the entity type and kind ("UNIT.Type") with its nine actions.
    weEntity* MakeUnit(uint16_t type, int32_t kind, std::array<uint32_t, 9> actions = {})
    {
        // The x position grows with the number of entities, so units do not stand on one another:
        // with 0, 1 and 2 entities in the list the next one goes to 500, 600 and 700.
        weEntity* e = Make(type, 500.0f + 100.0f * float(entities.size()), 500.0f);
        Unit(e)->SetKind(kind);
        // The unit's own set is overwritten in full. The default argument is nine zeros, which
        // gives a unit whose slots are all empty.
        std::copy(actions.begin(), actions.end(), Capacity(e)->GetUnitSet()->actions.actions);
        return e;
    }
    // Element i belongs to button i + 1, because slots count from 0 and widget names from 1.
    std::vector<int32_t> SlotTypes() const
    {
        std::vector<int32_t> types;
        for (uint32_t i = 0; i < vpPanelAction::SLOT_COUNT; ++i)
            types.push_back(panel.GetSlot(i)->GetType());
        return types;
    }
    moWidget* Button(int n) const { return W("BUT_ACTION_" + std::to_string(n)); }
    moWidget* Icon(int n) const { return W("WID_ICON_ACTION_" + std::to_string(n)); }

    vpPanelAction panel;
};

TEST_F(vpPanelActionTest, TheSelectionDecidesWhichSlotsShow)
{
    // The zeros between the filled slots are deliberate: they show that a gap stays a gap and
    // later actions do not move up.
    weEntity* fireman = MakeUnit(sbENTITY_FIREMAN, 1, {21, 13, 0, 1, 7, 0, 0, 0, 16});
    // Same entity type as the first unit but another kind, so the two count as different Types.
    // Its nines appear in no expected row and would betray its own actions leaking into the group
    // set.
    weEntity* other = MakeUnit(sbENTITY_FIREMAN, 3, {9, 9, 9, 9, 9, 9, 9, 9, 9});
    // Same entity type and kind as the first. Its twos would show up if the panel took the later
    // unit's actions.
    weEntity* sameType = MakeUnit(sbENTITY_FIREMAN, 1, {2, 2, 2, 2, 2, 2, 2, 2, 2});
    weEntity* civilian = Make(sbENTITY_CIVIL, 900.0f, 900.0f);
    // The last row is a fixed group set and neither unit's own: the fireman has 1 and 7 in slots 4
    // and 5, the group shows them in slots 3 and 6.
    const struct
    {
        const char* what;
        std::vector<const weEntity*> selection;
        bool shown;
        std::vector<int32_t> slots;
        bool group;
    } cases[] = {
        {"nobody", {}, false, {0, 0, 0, 0, 0, 0, 0, 0, 0}, false},
        {"a civilian with a fireman", {fireman, civilian}, false, {0, 0, 0, 0, 0, 0, 0, 0, 0}, false},
        {"one fireman: his own actions, 0 empty", {fireman}, true, {21, 13, 0, 1, 7, 0, 0, 0, 16}, false},
        {"two of one Type: the first one's", {fireman, sameType}, true, {21, 13, 0, 1, 7, 0, 0, 0, 16}, false},
        {"two Types: stop, move, attack fire, embark", {fireman, other}, true, {21, 13, 1, 0, 0, 7, 0, 0, 0}, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Uid 0 empties the selection. Without it the units of one case would still be selected in
        // the next.
        Events()->PushEntityDeselected(0);
        for (const weEntity* e : c.selection)
            Events()->PushEntitySelected(e->GetUID());
        panel.Activate(true);
        EXPECT_EQ(W("WID_ACTION_AREA")->IsVisible(), c.shown);
        EXPECT_EQ(W(vpPanelAction::HEROIC_BUTTON)->IsVisible(), c.shown);
        EXPECT_EQ(SlotTypes(), c.slots);
        for (uint32_t i = 0; i < vpPanelAction::SLOT_COUNT; ++i)
        {
            // A button shows exactly when its slot holds a non-zero action, so the gaps are
            // checked as well as the filled slots.
            EXPECT_EQ(Button(int(i) + 1)->IsVisible(), c.slots[i] != 0) << "slot " << i + 1;
            if (c.slots[i] != 0)
            {
                EXPECT_EQ(panel.GetSlot(i)->IsGroupMode(), c.group);
            }
        }
    }
    // A group order goes to the whole selection.
    Select({fireman, other});
    // Without a refresh the panel would not be rebuilt for the selection just made, and the press
    // below depends on its slots.
    panel.Refresh();
    Press(Button(1));
    ASSERT_EQ(panelOrders.panelOrders.size(), 1u);
    EXPECT_EQ(panelOrders.panelOrders[0].name, "CmdStop");
    // The ids are compared as a list, so the order must name the units in the sequence in which
    // they were selected.
    EXPECT_EQ(panelOrders.panelOrders[0].units, (std::vector<uint32_t>{fireman->GetUID(), other->GetUID()}));
}

TEST_F(vpPanelActionTest, ACanonShowsItsStateInItsIconsAndDisabledActions)
{
    // Slots: attack fire, deploy canon, move, embark, use, water wall.
    weEntity* canon = MakeUnit(sbENTITY_FIREVEHICLE, sacUNIT_KIND_WATER_CANON, {1, 5, 13, 7, 23, 26, 0, 0, 0});
    // The canon part has to be added by hand. The check after it stops the test before the loop
    // would go through a null pointer.
    Unit(canon)->GiveCanonPart();
    ASSERT_NE(Unit(canon)->GetCanonPart(), nullptr);
    Select({canon});
    // The two rows are opposites: folded, the canon can move, embark and use but not attack or
    // raise the wall; deployed, it is the other way round.
    const struct
    {
        bool deployed;
        const char* canonIcon;
        bool attack, move, embark, use, wall;
    } cases[] = {
        {false, "ICON_ACTION_CANON_DEPLOY", false, true, true, true, false},
        {true, "ICON_ACTION_CANON_UNMOUNT", true, false, false, false, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.deployed ? "deployed" : "folded");
        Unit(canon)->GetCanonPart()->SetDeployed(c.deployed);
        // Activate alone must already give the right icon and the right state of the move button.
        // The remaining buttons are checked after Update.
        panel.Activate(true);
        EXPECT_EQ(Graphic(Icon(2)), c.canonIcon);
        EXPECT_EQ(Button(3)->IsEnabled(), c.move) << "move, as the slot is set";
        // The icon and the move button are checked a second time, so that Update is seen to keep
        // what Activate set.
        panel.Update(nullptr);
        EXPECT_EQ(Graphic(Icon(2)), c.canonIcon);
        EXPECT_EQ(Button(1)->IsEnabled(), c.attack);
        EXPECT_EQ(Button(3)->IsEnabled(), c.move);
        EXPECT_EQ(Button(4)->IsEnabled(), c.embark);
        EXPECT_EQ(Button(5)->IsEnabled(), c.use);
        EXPECT_EQ(Button(6)->IsEnabled(), c.wall);
    }
}

TEST_F(vpPanelActionTest, AClickOrdersAtOnceOrArmsThePlayCursorOnly)
{
    weEntity* fireman = MakeUnit(sbENTITY_FIREMAN, 1, {21, 13, 22, 24, 20, 0, 0, 0, 0});
    Select({fireman});
    panel.Activate(true);
    const std::vector<uint32_t> unit = {fireman->GetUID()};
    // Slot 2 is left out because it holds 13, the move action, which arms the cursor and is tested
    // further down.
    const struct
    {
        int slot;
        const char* order;
    } immediate[] = {{1, "CmdStop"}, {3, "CmdDebark"}, {4, "CmdSenseVictim"}, {5, "ToggleSiren"}};
    for (const auto& c : immediate)
    {
        SCOPED_TRACE(c.order);
        // Emptied for each case, so that a count of one means this press wrote exactly one order.
        panelOrders.panelOrders.clear();
        EXPECT_TRUE(Press(Button(c.slot)));
        ASSERT_EQ(panelOrders.panelOrders.size(), 1u);
        EXPECT_EQ(panelOrders.panelOrders[0].name, c.order);
        EXPECT_EQ(panelOrders.panelOrders[0].units, unit);
        EXPECT_EQ(play->GetPendingAction(), 0);
    }
    // Move arms the play cursor, and only while it is the current cursor.
    const struct
    {
        int32_t mode;
        int32_t armed;
    } modes[] = {{v3CursorManager::MODE_GRAB, 0}, {v3CursorManager::MODE_OCCUPATION, 0},
                 {v3CursorManager::MODE_PLAY, vpActionInteractor::MOVE}};
    for (const auto& c : modes)
    {
        SCOPED_TRACE(c.mode);
        // Reset before each press; an action armed earlier would otherwise be mistaken for the
        // result of this one.
        play->SetPendingAction(0);
        cursors.SetCursorMode(c.mode);
        // The press is taken in all three modes, even in the two where it arms nothing, so the
        // return value does not tell whether an action is pending.
        EXPECT_TRUE(Press(Button(2)));
        EXPECT_EQ(play->GetPendingAction(), c.armed);
    }
    // A secondary click on anything but a resupply slot does nothing.
    panelOrders.panelOrders.clear();
    EXPECT_TRUE(Press(Button(1), MO_ACTION_DRAG));
    EXPECT_TRUE(panelOrders.panelOrders.empty());
}

TEST_F(vpPanelActionTest, TheWaterWallNeedsWaterAndTheLadderFoldsWhenDeployed)
{
    weEntity* ladder = MakeUnit(sbENTITY_FIREVEHICLE, sacUNIT_KIND_LADDER_VEHICLE, {11, 0, 0, 0, 0, 0, 0, 0, 0});
    // The second argument is the deployed state: true here, false further down, where the same
    // button does something else.
    Unit(ladder)->SetLadder(true, true);
    Select({ladder});
    panel.Activate(true);
    Press(Button(1));
    // This order is recorded in orders, not in panelOrders as the immediate ones of the other
    // tests are.
    ASSERT_EQ(panelOrders.orders.size(), 1u);
    EXPECT_EQ(panelOrders.orders[0].name, "CmdDeployLadder");
    EXPECT_EQ(panelOrders.orders[0].units, (std::vector<uint32_t>{ladder->GetUID()}));
    EXPECT_EQ(panelOrders.orders[0].target, 0u);
    Unit(ladder)->SetLadder(true, false);
    Press(Button(1));
    // Still one order, the earlier one: with the ladder folded the press writes none and arms the
    // cursor instead.
    EXPECT_EQ(panelOrders.orders.size(), 1u);
    EXPECT_EQ(play->GetPendingAction(), vpActionInteractor::LADDER) << "folded: the next click places it";

    int32_t feedback = -1;
    // The lambda captures nothing; it reaches the local variable through the context pointer set
    // on the next line.
    sbGetHooks().unitFeedback = [](int32_t code, void* context) { *static_cast<int32_t*>(context) = code; };
    sbGetHooks().messagesContext = &feedback;
    weEntity* canon = MakeUnit(sbENTITY_FIREVEHICLE, sacUNIT_KIND_WATER_CANON, {26, 0, 0, 0, 0, 0, 0, 0, 0});
    Unit(canon)->GiveCanonPart();
    Capacity(canon)->SetFireAgent(1); // foam
    Select({canon});
    panel.Refresh();
    // LADDER is still armed from the first half, and would make the check for 0 fail.
    play->SetPendingAction(0);
    Press(Button(1));
    // With foam the wall is refused: the feedback code is reported and the cursor stays unarmed.
    // With agent 0 the same press arms it.
    EXPECT_EQ(feedback, vpActionInteractor::FEEDBACK_WRONG_FIRE_AGENT);
    EXPECT_EQ(play->GetPendingAction(), 0);
    Capacity(canon)->SetFireAgent(0);
    Press(Button(1));
    EXPECT_EQ(play->GetPendingAction(), vpActionInteractor::WATER_WALL);
    // The hooks outlive this test while feedback is a local variable, so both are cleared before
    // it goes out of scope.
    sbGetHooks().unitFeedback = nullptr;
    sbGetHooks().messagesContext = nullptr;
}

TEST_F(vpPanelActionTest, TheResistFireGaugeShowsTheLostShareInSevenSteps)
{
    // The frame is the lost share times seven, rounded down: 50 of 100 gives 3.5 and so 3, 60 of
    // 70 gives 1. A maximum of 0 counts as all lost, and a value above the maximum as nothing
    // lost.
    const struct
    {
        float maximum, current;
        uint32_t frame;
    } cases[] = {{100.0f, 100.0f, 0}, {100.0f, 50.0f, 3}, {100.0f, 0.0f, 7}, {70.0f, 60.0f, 1},
                 {0.0f, 0.0f, 7},     {0.0f, 5.0f, 7},    {100.0f, 120.0f, 0}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.maximum) + " " + std::to_string(c.current));
        EXPECT_EQ(vpActionInteractor::s_GaugeFrame(c.maximum, c.current), c.frame);
    }
    // A unit without resistance shows the empty gauge, not a division by 0; the gauge is no button.
    weEntity* fireman = MakeUnit(sbENTITY_FIREMAN, 1, {18, 0, 0, 0, 0, 0, 0, 0, 0});
    Capacity(fireman)->GetUnitSet()->fireResistanceMax = 0.0f;
    Select({fireman});
    panel.Activate(true);
    panel.Update(nullptr);
    EXPECT_EQ(Icon(1)->GetStyle().GetFrame(), vpActionInteractor::GAUGE_FRAMES);
    // An exception to the rule that a filled slot shows its button: the gauge shows its icon
    // alone.
    EXPECT_FALSE(Button(1)->IsVisible());
    EXPECT_TRUE(Icon(1)->IsVisible());
}

TEST_F(vpPanelActionTest, ARightClickTogglesAutomaticResupplyAndItsMarker)
{
    weEntity* truck = MakeUnit(sbENTITY_FIREVEHICLE, 4, {19, 0, 0, 0, 0, 0, 0, 0, 0});
    Select({truck});
    panel.Activate(true);
    moWidget* marker = W("WID_AUTO_ACTION_1");
    EXPECT_FALSE(marker->IsVisible());
    // The recording manager does not run the order: the mode changes as the order would.
    Press(Button(1), MO_ACTION_DRAG);
    ASSERT_EQ(panelOrders.panelOrders.size(), 1u);
    EXPECT_EQ(panelOrders.panelOrders[0].name, "ToggleResupplyMode");
    Capacity(truck)->GetUnitSet()->automaticResupply = true;
    // The marker follows the unit's automaticResupply flag at the next Update, in both directions.
    panel.Update(nullptr);
    EXPECT_TRUE(marker->IsVisible());
    Capacity(truck)->GetUnitSet()->automaticResupply = false;
    panel.Update(nullptr);
    EXPECT_FALSE(marker->IsVisible());
}

TEST_F(vpPanelActionTest, TheStopSlotIsCurrentWhileTheUnitHasNoCommand)
{
    // Stop is put in slot 4, not in slot 1, so that the position checks prove the marker was moved
    // to the right button.
    weEntity* fireman = MakeUnit(sbENTITY_FIREMAN, 1, {13, 0, 0, 21, 0, 0, 0, 0, 0});
    Select({fireman});
    panel.Activate(true);
    moWidget* marker = W(vpPanelAction::CURRENT_ACTION);
    EXPECT_FALSE(marker->IsVisible());
    // Activate leaves the marker hidden; it takes an Update to place it on the stop button of an
    // idle unit.
    panel.Update(nullptr);
    EXPECT_TRUE(marker->IsVisible());
    EXPECT_EQ(marker->GetX(), Button(4)->GetX());
    EXPECT_EQ(marker->GetY(), Button(4)->GetY());
    panel.Refresh();
    EXPECT_FALSE(marker->IsVisible()) << "a rebuild hides it";
}

TEST_F(vpPanelActionTest, OffensiveOnAHeroicUnitClearsHeroicAndKeepsAggressiveWaiting)
{
    weEntity* fireman = MakeUnit(sbENTITY_FIREMAN, 1);
    // Both flags are set, yet the heroic button is the one shown pressed: heroic takes precedence
    // over aggressive waiting.
    Unit(fireman)->SetHeroic(true);
    Capacity(fireman)->GetUnitSet()->agressiveWaiting = true;
    Select({fireman});
    panel.Activate(true);
    EXPECT_EQ(ButtonState(W(vpPanelAction::HEROIC_BUTTON)), vpPanelAction::BUTTON_PRESSED);
    // Clearing heroic uncovers the aggressive waiting beneath it, which is what the offensive
    // button stands for. The defensive press below then clears that flag too.
    Press(W(vpPanelAction::OFFENSIVE_BUTTON));
    EXPECT_FALSE(Unit(fireman)->IsHeroic());
    EXPECT_TRUE(Capacity(fireman)->GetUnitSet()->agressiveWaiting);
    EXPECT_EQ(ButtonState(W(vpPanelAction::OFFENSIVE_BUTTON)), vpPanelAction::BUTTON_PRESSED);
    EXPECT_EQ(ButtonState(W(vpPanelAction::HEROIC_BUTTON)), vpPanelAction::BUTTON_RELEASED);
    Press(W(vpPanelAction::DEFENSIVE_BUTTON));
    EXPECT_FALSE(Capacity(fireman)->GetUnitSet()->agressiveWaiting);
    EXPECT_EQ(ButtonState(W(vpPanelAction::DEFENSIVE_BUTTON)), vpPanelAction::BUTTON_PRESSED);
    EXPECT_TRUE(panelOrders.panelOrders.empty()) << "a single-player press writes no order";
}

TEST_F(vpPanelActionTest, ANetworkPressChangesNothingUntilItsOrderRunsThenChangesTheOrdersUnits)
{
    weEntity* a = MakeUnit(sbENTITY_FIREMAN, 1);
    weEntity* b = MakeUnit(sbENTITY_FIREMAN, 1);
    sbSimuSettings::s_Get()->networkGame = true;
    vbaPanel::s_SetNetworkMode(true);
    Select({a, b});
    panel.Activate(true);
    Press(W(vpPanelAction::HEROIC_BUTTON));
    EXPECT_FALSE(Unit(a)->IsHeroic());
    ASSERT_EQ(panelOrders.panelOrders.size(), 1u);
    // A copy of the recorded order, so that it can be applied later, as if it had come back from
    // the network.
    const vpPanelOrders::Named order = panelOrders.panelOrders[0];
    EXPECT_EQ(order.name, "SetBehavior");
    EXPECT_EQ(order.widget, vpPanelAction::HEROIC_BUTTON);
    EXPECT_EQ(order.value, uint32_t(vpPanelAction::HEROIC));
    EXPECT_TRUE(vpPanelAction::s_IsBehaviorButton(order.widget.c_str()));

    // The order comes back while this peer has selected something else: the order's units change.
    vbaPanel::s_SetNetworkMode(false); // clear while the orders of a frame run
    Select({b});
    // Unit a is no longer selected here. It can become heroic only if the units are taken from the
    // order and not from the selection.
    vpPanelAction::s_ApplyBehavior(kxVector<uint32_t>(order.units.begin(), order.units.end()), order.widget.c_str(),
                                   static_cast<int32_t>(order.value));
    EXPECT_TRUE(Unit(a)->IsHeroic());
    EXPECT_TRUE(Unit(b)->IsHeroic());
    // Heroic brings aggressive waiting with it, although nothing in this test set that flag.
    EXPECT_TRUE(Capacity(a)->GetUnitSet()->agressiveWaiting);
    EXPECT_EQ(ButtonState(W(vpPanelAction::HEROIC_BUTTON)), vpPanelAction::BUTTON_PRESSED) << "refreshed";
}
} // namespace

TEST(vpPanelActionList, TheActionAndMinimapPanelsAreFoundEachUnderItsOwnIdAndName)
{
    // Whichever is made first, each panel answers to its own id and name in the interface's list.
    for (const bool actionFirst : {false, true})
    {
        SCOPED_TRACE(actionFirst ? "action panel first" : "minimap panel first");
        // The list is declared before the panels, which turn up in it without being added here.
        // Locals are destroyed in reverse, so it also outlives both.
        vbaPanelList list;
        // Held by pointer so that it can be made before or after the minimap panel, which is a
        // plain local in between.
        std::unique_ptr<vpPanelAction> action;
        if (actionFirst)
            action = std::make_unique<vpPanelAction>();
        vpPanelMinimap minimap;
        if (!actionFirst)
            action = std::make_unique<vpPanelAction>();
        EXPECT_EQ(list.FindById(vpPanelAction::ID), action.get());
        EXPECT_EQ(list.FindByName("PANEL_ACTION"), action.get());
        EXPECT_EQ(list.FindById(vpPanelMinimap::ID), &minimap);
        EXPECT_EQ(list.FindByName("PANEL_MINIMAP"), &minimap);
    }
}
