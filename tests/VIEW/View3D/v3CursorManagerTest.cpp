// The cursor manager, the pick filters, the selection groups and the rubber band of the 3D cursors.
#include "VIEW/View3D/v3CursorGrab.h"
#include "VIEW/View3D/v3PickFilter.h"
#include "VIEW/View3D/v3SelectionGroups.h"
#include "tests/VIEW/View3D/v3CursorTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>

namespace
{
// Every event pushed on the interface stack, as (type, unique id), in order.
struct EventLog
{
    // Kept in the order of arrival, so a test can check the sequence as well as the content.
    std::vector<std::pair<int32_t, uint32_t>> events;
    // The observer passes back the log as its user pointer. Events that are not interface events
    // give null from s_From and are skipped.
    static void s_On(wbEvent* event, void* user)
    {
        const vbaInterfaceEvent* typed = vbaInterfaceEvent::s_From(event);
        if (typed)
            static_cast<EventLog*>(user)->events.push_back({typed->type, typed->GetUid()});
    }
};
} // namespace

TEST(v3PickFilterTest, EachBitLetsItsEntityTypesThrough)
{
    // Type 0 and the types without a bit of their own fall under BIT_OTHERS. A new entity type
    // needs a row here.
    const struct
    {
        uint16_t type;
        uint32_t bit;
    } cases[] = {{0, v3PickFilter::BIT_OTHERS},          {sbENTITY_CHARACTER, v3PickFilter::BIT_UNITS},
                 {sbENTITY_ITEM, v3PickFilter::BIT_STRUCTURES}, {sbENTITY_OPENING, v3PickFilter::BIT_STRUCTURES},
                 {sbENTITY_WAYPOINT, v3PickFilter::BIT_OTHERS}, {sbENTITY_CLONE, v3PickFilter::BIT_UNITS},
                 {sbENTITY_HOTPOINT, v3PickFilter::BIT_HOT_POINTS}, {sbENTITY_SMOKEPOINT, v3PickFilter::BIT_SMOKE_POINTS},
                 {sbENTITY_FIREMAN, v3PickFilter::BIT_UNITS},   {sbENTITY_FIREVEHICLE, v3PickFilter::BIT_UNITS},
                 {sbENTITY_TRIGGER, v3PickFilter::BIT_OTHERS},  {sbENTITY_CIVIL, v3PickFilter::BIT_CIVILIANS},
                 {sbENTITY_STATIC_ITEM, v3PickFilter::BIT_STATIC_ITEMS}, {sbENTITY_SOUND, v3PickFilter::BIT_OTHERS}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.type);
        // Only the type is set; the filter needs no id, node or world for its answer.
        weEntity entity;
        entity.SetType(c.type);
        v3PickFilter filter;
        EXPECT_TRUE(filter.Accepts(&entity));
        // Clearing just this bit must refuse the type, and setting just this bit must accept it.
        // Together they show that no other bit has a say.
        filter.SetBits(~c.bit);
        EXPECT_FALSE(filter.Accepts(&entity)) << "its own bit cleared";
        filter.SetBits(c.bit);
        EXPECT_TRUE(filter.Accepts(&entity)) << "its own bit alone";
    }
    v3PickFilter filter;
    EXPECT_FALSE(filter.Accepts(nullptr));
    // The expected value has every other bit set, so a new filter starts with all bits on,
    // including those that no type uses.
    filter.SetCivilians(false);
    EXPECT_EQ(filter.GetBits(), ~v3PickFilter::BIT_CIVILIANS) << "a setter touches its bit only";
}

class v3CursorManagerTest : public v3CursorFixture
{
protected:
    // The listener is added after the base fixture has built the event stack. Anything pushed
    // before that is not in the log.
    void SetUp() override
    {
        v3CursorFixture::SetUp();
        Events()->AddListener(wbEventObserver{&EventLog::s_On, &log});
    }
    // Removed with the same function and user pointer it was added with, and before the base
    // fixture ends, so the stack is not left pointing at this log.
    void TearDown() override
    {
        Events()->RemoveListener(wbEventObserver{&EventLog::s_On, &log});
        v3CursorFixture::TearDown();
    }
    // The pixel of a world point in the 800 x 600 screen of the cursors.
    std::pair<float, float> Pixel(const weEntity* e)
    {
        // Project gives fractions of the screen, so 0.5, 0.5 becomes pixel 400, 300.
        mmPnt3<float> out;
        camera.Project(NodeOf(e)->GetWorldPosition(), out);
        return {out.x * 800.0f, out.y * 600.0f};
    }
    EventLog log;
};

TEST_F(v3CursorManagerTest, StoringAGroupMovesItsUnitsOutOfEveryOtherGroup)
{
    v3SelectionGroups groups;
    EXPECT_TRUE(groups.StoreGroup(1, kxVector<uint32_t>{10, 11, 12}));
    // Unit 12 is in both lists. The group stored last keeps it, which leaves 10 and 11 in group 1.
    EXPECT_TRUE(groups.StoreGroup(2, kxVector<uint32_t>{12, 13}));
    EXPECT_EQ(std::vector<uint32_t>(groups.GetGroup(1).begin(), groups.GetGroup(1).end()), (std::vector<uint32_t>{10, 11}));
    EXPECT_EQ(std::vector<uint32_t>(groups.GetGroup(2).begin(), groups.GetGroup(2).end()), (std::vector<uint32_t>{12, 13}));
    // Storing replaces the old members instead of adding to them: 10 and 11 are gone, and 13 is
    // taken out of group 2.
    EXPECT_TRUE(groups.StoreGroup(1, kxVector<uint32_t>{13}));
    EXPECT_EQ(groups.GetGroup(1).size(), 1u);
    EXPECT_EQ(std::vector<uint32_t>(groups.GetGroup(2).begin(), groups.GetGroup(2).end()), (std::vector<uint32_t>{12}));
    // Groups go from 0 to 9, so 10 is refused both for storing and for selecting.
    EXPECT_FALSE(groups.StoreGroup(10, kxVector<uint32_t>{1}));
    EXPECT_FALSE(groups.SelectGroup(10));

    log.events.clear();
    EXPECT_TRUE(groups.SelectGroup(2));
    // Type 2 with id 0 deselects everything and type 1 selects one unit. The order matters: the
    // other way round, the recalled units would be dropped again.
    EXPECT_EQ(log.events, (std::vector<std::pair<int32_t, uint32_t>>{{2, 0}, {1, 12}}))
        << "a unit without entity is pushed all the same";
    log.events.clear();
    EXPECT_TRUE(groups.SelectGroup(5));
    EXPECT_EQ(log.events, (std::vector<std::pair<int32_t, uint32_t>>{{2, 0}})) << "an empty group deselects all";
    groups.ClearAll();
    EXPECT_TRUE(groups.GetGroup(2).empty());
}

TEST_F(v3CursorManagerTest, KeysNameTheirGroup)
{
    // 48 to 57 are the digit keys and 96 to 105 those of the number pad: 100 - 96 = 4. The keys
    // just outside both ranges and the letter A give 0, the same answer as the digit 0, so the
    // caller must only pass digits if it needs to tell them apart.
    const std::pair<uint32_t, uint32_t> cases[] = {{48, 0}, {49, 1}, {57, 9},  {96, 0}, {100, 4},
                                                   {105, 9}, {47, 0}, {58, 0}, {106, 0}, {65, 0}};
    for (const auto& [key, group] : cases)
        EXPECT_EQ(v3SelectionGroups::s_GroupOfKey(key), group) << key;
}

TEST_F(v3CursorManagerTest, CtrlAndADigitStoreTheSelectionAndTheDigitRecallsIt)
{
    // Both actions share the key 1 and differ only in the Ctrl modifier, so the last argument of
    // the key calls below decides between storing and recalling.
    keys.AddBinding("AddToSelect", '1', ckKEY_DOWN, ckMOD_CONTROL, 0);
    keys.AddBinding("SelectList", '1', ckKEY_DOWN, 0, 0);
    ASSERT_TRUE(cursors.Init(context, &keys)); // binds the new records
    weEntity* a = Make(sbENTITY_FIREMAN, 1500.0f, 1500.0f);
    weEntity* b = Make(sbENTITY_FIREMAN, 1600.0f, 1500.0f);
    weEntity* c = Make(sbENTITY_FIREVEHICLE, 1700.0f, 1500.0f);
    Select({a, b});
    keys.OnKeyDown('1', false, false, true);
    keys.OnKeyUp('1', false, false, true);
    // Puts something else in the selection, so the recall has to remove c as well as bring back a
    // and b.
    Select({c});
    keys.OnKeyDown('1', false, false, false);
    keys.OnKeyUp('1', false, false, false);
    EXPECT_EQ(SelectionIds(), (std::vector<uint32_t>{a->GetUID(), b->GetUID()}));
}

TEST_F(v3CursorManagerTest, RecallingInTheGrabCursorKeepsWhatThePlayCursorWouldPrune)
{
    weEntity* fireman = Make(sbENTITY_FIREMAN, 1500.0f, 1500.0f);
    weEntity* civilian = Make(sbENTITY_CIVIL, 1600.0f, 1500.0f);
    cursors.GetSelectionGroups()->StoreGroup(3, kxVector<uint32_t>{fireman->GetUID(), civilian->GetUID()});
    cursors.SetCursorMode(v3CursorManager::MODE_GRAB);
    // Calls the key handler directly with the digit's character and the manager as user data, so
    // this test needs no key binding.
    v3CursorManager::s_OnSelectList('3', &cursors);
    EXPECT_EQ(SelectionIds(), (std::vector<uint32_t>{fireman->GetUID(), civilian->GetUID()}));
    // The same group is recalled again under the play cursor, which keeps the fireman and drops
    // the civilian.
    cursors.SetCursorMode(v3CursorManager::MODE_PLAY);
    v3CursorManager::s_OnSelectList('3', &cursors);
    EXPECT_EQ(SelectionIds(), (std::vector<uint32_t>{fireman->GetUID()}));
}

TEST_F(v3CursorManagerTest, ACursorSwitchReleasesTheInputOfBothCursorsButNotASwitchToTheSameMode)
{
    // Only its address is used, as a mark to see whether the input still has an owner.
    int owner = 0;
    EXPECT_EQ(cursors.GetCursorMode(), v3CursorManager::MODE_PLAY);
    services->SetInputOwner(&owner);
    cursors.SetCursorMode(v3CursorManager::MODE_PLAY);
    EXPECT_EQ(services->GetInputOwner(), &owner) << "same mode";
    EXPECT_EQ(display.GetCursorMode(), v3CursorManager::MODE_PLAY);

    // No cursor belongs to mode 3, so the current one stays. The input is released all the same,
    // because the request differs from the current mode.
    cursors.SetCursorMode(3);
    EXPECT_EQ(cursors.GetCurrentCursor(), static_cast<v3Cursor3D*>(play)) << "mode 3 keeps the cursor";
    EXPECT_EQ(services->GetInputOwner(), nullptr) << "a request for another mode releases the input";

    // The request above cleared the owner, so it is set again to show that a real switch releases
    // it too.
    services->SetInputOwner(&owner);
    weEntity* a = Make(sbENTITY_FIREMAN, 1500.0f, 1500.0f);
    Select({a});
    cursors.SetCursorMode(v3CursorManager::MODE_GRAB);
    EXPECT_EQ(cursors.GetCursorMode(), v3CursorManager::MODE_GRAB);
    EXPECT_EQ(services->GetInputOwner(), nullptr);
    EXPECT_TRUE(Selection().empty()) << "the play cursor lets go of the selection";
    cursors.SetCursorMode(v3CursorManager::MODE_OCCUPATION);
    EXPECT_EQ(cursors.GetCursorMode(), v3CursorManager::MODE_OCCUPATION);
    EXPECT_EQ(display.GetCursorMode(), v3CursorManager::MODE_OCCUPATION);
}

TEST_F(v3CursorManagerTest, TheReleasedManagerLeavesTheEventStackAndTheKeys)
{
    // Added before Init, which binds the action's callback. Without the binding there would be
    // nothing for Release to take back.
    keys.AddBinding("AddToSelect", '2', ckKEY_DOWN, ckMOD_CONTROL, 0);
    ASSERT_TRUE(cursors.Init(context, &keys));
    // Counted after Init and before Release, so the difference is the manager's own listener.
    const uint32_t listeners = Events()->GetListenerCount();
    cursors.Release();
    EXPECT_EQ(Events()->GetListenerCount(), listeners - 1);
    EXPECT_EQ(keys.FindAction("AddToSelect")->callback, nullptr);
    keys.OnKeyDown('2', false, false, true); // nothing to call
    EXPECT_EQ(cursors.GetCurrentCursor(), nullptr);
    // With no cursor left, the mode still reads as play rather than as an invalid value.
    EXPECT_EQ(cursors.GetCursorMode(), v3CursorManager::MODE_PLAY);
}

TEST_F(v3CursorManagerTest, ARectangleCountsBeyondFivePixels)
{
    const struct
    {
        // The distance is measured in a straight line and must be more than 5. The offset 3, 4
        // gives exactly 5 and is too small; 4, 5 gives about 6.4 and counts.
        float x0, y0, x1, y1;
        bool significant;
    } cases[] = {{100, 100, 100, 100, false}, {100, 100, 105, 100, false}, {100, 100, 103, 104, false},
                 {100, 100, 106, 100, true},  {100, 100, 96, 97, false},   {100, 100, 96, 95, true},
                 {100, 100, 40, 300, true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.x1 << "," << c.y1);
        play->BeginSelectionRect(c.x0, c.y0);
        play->UpdateSelectionRect(c.x1, c.y1);
        EXPECT_EQ(play->IsSelectionRectSignificant(), c.significant);
        play->ResetSelectionRect();
        EXPECT_FALSE(play->IsSelectionRectSignificant());
    }
    // No rectangle was begun since the last reset, so the update has no first corner to work from
    // and must leave the second one unset.
    play->UpdateSelectionRect(200, 200);
    EXPECT_EQ(play->GetRect()[2], v3Cursor3D::UNSET) << "no first corner: nothing";
}

TEST_F(v3CursorManagerTest, TheBoxSelectsTheUnitsOnScreenInsideItWhicheverWayItIsDragged)
{
    weEntity* a = Make(sbENTITY_FIREMAN, 1500.0f, 1500.0f);
    weEntity* b = Make(sbENTITY_FIREMAN, 1700.0f, 1600.0f);
    weEntity* far = Make(sbENTITY_FIREMAN, 200.0f, 3000.0f);
    weEntity* behind = Make(sbENTITY_FIREMAN, 1600.0f, -3000.0f); // behind the camera
    PointAtGround(mmPnt3<float>(1600.0f, 1600.0f, 0.0f));
    auto [ax, ay] = Pixel(a);
    auto [bx, by] = Pixel(b);
    // A margin of 10 pixels puts both units well inside the box, whichever of them is further left
    // or higher.
    const float left = std::min(ax, bx) - 10.0f, right = std::max(ax, bx) + 10.0f;
    const float top = std::min(ay, by) - 10.0f, bottom = std::max(ay, by) + 10.0f;
    // The same box from top left to bottom right and back, so the second round has its first
    // corner larger than its last.
    const std::pair<float, float> corners[2][2] = {{{left, top}, {right, bottom}}, {{right, bottom}, {left, top}}};
    for (const auto& corner : corners)
    {
        // Empties the selection left by the round before, so the ids found come from this box.
        Select({});
        play->BeginSelectionRect(corner[0].first, corner[0].second);
        play->UpdateSelectionRect(corner[1].first, corner[1].second);
        std::vector<uint32_t> ids = SelectionIds();
        // The order depends on how the box found the units, so the ids are sorted; a was made
        // first and is expected to have the lower id.
        std::sort(ids.begin(), ids.end());
        EXPECT_EQ(ids, (std::vector<uint32_t>{a->GetUID(), b->GetUID()}));
        play->ResetSelectionRect();
    }
    (void)far;
    (void)behind;
    // Shrunk to a alone: b leaves the box and the selection.
    ASSERT_GT(std::abs(bx - ax) + std::abs(by - ay), 30.0f) << ax << "," << ay << " " << bx << "," << by;
    Select({});
    play->BeginSelectionRect(ax - 10.0f, ay - 10.0f);
    play->UpdateSelectionRect(right, bottom);
    // The box is now 20 pixels square around a. A unit inside it is at most 10 + 10 pixels from a
    // over both axes, and the check above demands more than 30, so b is outside.
    play->UpdateSelectionRect(ax + 10.0f, ay + 10.0f);
    EXPECT_EQ(SelectionIds(), (std::vector<uint32_t>{a->GetUID()}));
}

TEST_F(v3CursorManagerTest, ACtrlBoxTogglesAndMovingOffRestores)
{
    weEntity* a = Make(sbENTITY_FIREMAN, 1500.0f, 1500.0f);
    weEntity* b = Make(sbENTITY_FIREMAN, 1700.0f, 1600.0f);
    PointAtGround(mmPnt3<float>(1600.0f, 1600.0f, 0.0f));
    Select({a});
    // Held from before the box begins. Units in the box are toggled against the selection as it
    // was then, not simply selected.
    services->GetInput().ctrl = true;
    auto [ax, ay] = Pixel(a);
    auto [bx, by] = Pixel(b);
    play->BeginSelectionRect(std::min(ax, bx) - 10.0f, std::min(ay, by) - 10.0f);
    play->UpdateSelectionRect(std::max(ax, bx) + 10.0f, std::max(ay, by) + 10.0f);
    EXPECT_EQ(SelectionIds(), (std::vector<uint32_t>{b->GetUID()})) << "a toggled off, b on";
    // The box shrinks to 2 by 2 pixels at its first corner, 10 pixels away from the nearest unit
    // on each axis. Units that leave it get back their state from before the box.
    play->UpdateSelectionRect(std::min(ax, bx) - 8.0f, std::min(ay, by) - 8.0f); // over nothing
    EXPECT_EQ(SelectionIds(), (std::vector<uint32_t>{a->GetUID()})) << "both back as they were";
}

TEST_F(v3CursorManagerTest, HoverFollowsThePickedEntityUntilTheBoxIsSignificant)
{
    weEntity* a = Make(sbENTITY_FIREMAN, 1500.0f, 1500.0f);
    weEntity* b = Make(sbENTITY_FIREMAN, 1700.0f, 1600.0f);
    v3CursorGrab* grab = cursors.GetGrabCursor();
    PointAtEntity(a, mmPnt3<float>(1500.0f, 1500.0f, 50.0f));
    // Updated twice over the same entity, yet the log holds one event for a: hover is reported
    // when it changes, not on each update.
    grab->Update(nullptr);
    grab->Update(nullptr);
    PointAtEntity(b, mmPnt3<float>(1700.0f, 1600.0f, 50.0f));
    grab->Update(nullptr);
    // Type 4 starts a hover and type 5 ends one. The old entity is left before the new one is
    // entered, so no two are hovered at once.
    EXPECT_EQ(log.events, (std::vector<std::pair<int32_t, uint32_t>>{{4, a->GetUID()}, {5, a->GetUID()}, {4, b->GetUID()}}));
    log.events.clear();
    grab->BeginSelectionRect(10.0f, 10.0f);
    // 2 by 2 pixels is a length of about 2.8, below the limit of 5, so this may still become a
    // click and the hover stays.
    grab->UpdateSelectionRect(12.0f, 12.0f);
    grab->Update(nullptr);
    EXPECT_TRUE(log.events.empty()) << "a click-sized rectangle keeps the hover";
    // 10 by 10 pixels is about 14.1. The rectangle now counts as a box, and the next update ends
    // the hover although the pointer is still over b.
    grab->UpdateSelectionRect(20.0f, 20.0f);
    grab->Update(nullptr);
    EXPECT_EQ(log.events, (std::vector<std::pair<int32_t, uint32_t>>{{5, b->GetUID()}}));
    EXPECT_EQ(grab->GetHoveredEntity(), nullptr);
}
