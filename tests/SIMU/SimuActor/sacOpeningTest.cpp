// Doors and windows as the actors see them: the item component's record and observers, and the
// openings that stand across a segment (lines of sight, blasts).
#include "KXLIB/Core/kxStreamBin.h"
#include "KXLIB/SceneObject/sgGraphic.h"
#include "SIMU/SimuActor/sacActorManager.h"
#include "SIMU/SimuActor/sacCoDamageState.h"
#include "SIMU/SimuActor/sacCoItem.h"
#include "SIMU/SimuActor/sacCoLogicalState.h"
#include "SIMU/SimuAnim/sanAnimEntry.h"
#include "SIMU/SimuAnim/sanCoAnimPlayList.h"
#include "SIMU/SimuBase/sbCell.h"
#include "tests/KXLIB/Core/kxErrorCapture.h"
#include "tests/SIMU/SimuBase/sbSpatialTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>

#include <vector>

namespace
{
// Stands doors and windows up as whole entities and checks what the item component and the actor
// manager make of them: which opening a segment meets, when a door counts as destroyed, who is
// notified, how the record is read and written, which grid cells are blocked and how the default
// animation reaches the play list. Opening builds the entity and enters it in the manager; States
// and Damage fetch its components back, so a test changes one component and reads the effect on
// the item, the manager or the footprint. The manager is initialised after the base fixture and
// released before it.
class sacOpeningTest : public sbSpatialFixture
{
protected:
    void SetUp() override
    {
        sbSpatialFixture::SetUp();
        manager.Init(nullptr);
    }
    void TearDown() override
    {
        manager.Release();
        sbSpatialFixture::TearDown();
    }
    // Adds the component to the entity by raw pointer and hands the unique_ptr to components,
    // which keeps the object alive after the return. It is not linked here: the caller links once
    // it has set what the component needs, as Opening does with the item type.
    template <class C> C* Give(weEntity* e, uint16_t id)
    {
        auto c = std::make_unique<C>();
        c->Init(e, e->GetPropertySet(), id);
        e->AddComponent(c.get());
        C* raw = c.get();
        components.push_back(std::move(c));
        return raw;
    }
    // A door (type 1) or window (2) at x, its leaf a box 100 cm wide, 20 cm thick and 200 cm high,
    // with the states "close" and "open" (closed) and 100 life points; in the level.
    sacCoItem* Opening(uint32_t type, float x, weEntity** out = nullptr)
    {
        weEntity* e = nullptr;
        sbCoEntityPosition* position = MakePositioned(sbENTITY_ITEM, sbTestPose(x, 0.0f, 0.0f), &e);
        mmAABB leaf;
        leaf.min = mmPnt3<float>(-50, -10, 0);
        leaf.max = mmPnt3<float>(50, 10, 200);
        position->AttachNode(MakeNode(leaf));
        // Same pose as MakePositioned was given; placing again after AttachNode means the node is
        // there when the pose is applied.
        position->Place(sbTestPose(x, 0.0f, 0.0f));
        auto* damage = Give<sacCoDamageState>(e, weCOMP_SAC_DAMAGE_STATE);
        damage->Link(e->GetUID());
        damage->SetMaxLifePoints(100.0f);
        damage->SetLifePoints(100.0f);
        auto* states = Give<sacCoLogicalState>(e, weCOMP_SAC_LOGICAL_STATE);
        // The order matters to the tests: no state is entered here, yet the door is expected to
        // stand in "close", the first one added, when it enters the level.
        states->AddLogicalState("close");
        states->AddLogicalState("open");
        states->Link(e->GetUID());
        // The item is given and linked after the damage and state components, so both are already
        // on the entity and linked when it links.
        auto* item = Give<sacCoItem>(e, weCOMP_SAC_ITEM);
        item->SetItemType(type);
        item->Link(e->GetUID());
        manager.OnEntityEnterLevel(0, e);
        if (out)
            *out = e;
        return item;
    }
    // The cast is unchecked. It holds for items made by Opening, which puts a sacCoLogicalState
    // under this id; the animation test's items are made without one.
    static sacCoLogicalState* States(sacCoItem* item)
    {
        return static_cast<sacCoLogicalState*>(item->GetEntity()->GetComponent(weCOMP_SAC_LOGICAL_STATE));
    }
    static sacCoDamageState* Damage(sacCoItem* item)
    {
        return static_cast<sacCoDamageState*>(item->GetEntity()->GetComponent(weCOMP_SAC_DAMAGE_STATE));
    }

    sacActorManager manager;
};

// Observer callback that appends its argument to the vector passed as user, so one function serves
// each kind of notification and the vector's address tells the observers apart.
void Record(uint32_t argument, void* user)
{
    static_cast<std::vector<uint32_t>*>(user)->push_back(argument);
}
} // namespace

TEST_F(sacOpeningTest, AClosedIntactDoorStandsAcrossASegmentThatReachesIt)
{
    // The segment starts at y = -300 and the leaf's near face is at y = -10, so the hit lies 290
    // cm away: a radius of 250 falls short and one of 350 reaches. A radius of 0 sets no limit, as
    // the first row shows. With endY = -250 the segment is 50 cm long and stops 240 cm before the
    // leaf. "OPEN" in capitals must name the same state as "open".
    const struct
    {
        const char* name;
        const char* state;
        float life;
        bool closedOnly;
        float radius;
        float endY;
        bool blocks;
    } cases[] = {
        {"closed", "close", 100, true, 0, 300, true},
        {"open, closed only", "OPEN", 100, true, 0, 300, false},
        {"open, any", "open", 100, false, 0, 300, true},
        {"destroyed, closed only", "close", 0, true, 0, 300, false},
        {"destroyed, any", "close", 0, false, 0, 300, true},
        {"beyond the radius", "close", 100, true, 250, 300, false},
        {"within the radius", "close", 100, true, 350, 300, true},
        {"farther than the end", "close", 100, true, 0, -250, false},
    };
    weEntity* e = nullptr;
    sacCoItem* door = Opening(1, 0.0f, &e);
    for (const auto& c : cases)
    {
        // One door serves all rows, so each row sets both state and life points; otherwise the
        // life of 0 from the destroyed rows would carry over into the radius rows.
        ASSERT_TRUE(States(door)->ForceState(c.state));
        Damage(door)->SetLifePoints(c.life);
        mmPnt3<float> hit(0, 0, 0);
        sgINode* node = nullptr;
        const uint32_t found = manager.FindBlockingOpening(mmPnt3<float>(0, -300, 100), mmPnt3<float>(0, c.endY, 100),
                                                           &hit, c.closedOnly, c.radius, false, &node);
        EXPECT_EQ(found, c.blocks ? e->GetUID() : 0u) << c.name;
        // The hit point and the node are checked only where an opening is expected and found.
        if (c.blocks && found)
        {
            EXPECT_NEAR(hit.y, -10.0f, 0.01f) << c.name << ": where the segment enters the leaf";
            EXPECT_EQ(node, sacActorManager::s_GetActorNode(e)) << c.name;
        }
    }
}

TEST_F(sacOpeningTest, DoorsComeFirstAndDoorsOnlyNeverAnswersAWindow)
{
    weEntity* windowEntity = nullptr;
    weEntity* doorEntity = nullptr;
    // The window enters the level before the door and stands in the same place, so neither
    // distance nor order of entering can explain the door being answered first.
    Opening(2, 0.0f, &windowEntity);
    sacCoItem* door = Opening(1, 0.0f, &doorEntity);
    const mmPnt3<float> a(0, -300, 100), b(0, 300, 100);
    EXPECT_EQ(manager.FindBlockingOpening(a, b, nullptr, true, 0, false), doorEntity->GetUID());
    EXPECT_EQ(manager.FindBlockingOpening(a, b, nullptr, true, 0, true), doorEntity->GetUID());
    ASSERT_TRUE(States(door)->EnterState("open"));
    // The open door no longer counts when only closed ones are asked for, so the search goes on to
    // the window; with doors only there is nothing left to answer.
    EXPECT_EQ(manager.FindBlockingOpening(a, b, nullptr, true, 0, false), windowEntity->GetUID());
    EXPECT_EQ(manager.FindBlockingOpening(a, b, nullptr, true, 0, true), 0u);
    // Closed or not is ignored in the next query, so the open door would block again were it not
    // for this flag.
    door->SetBlocking(0);
    EXPECT_EQ(manager.FindBlockingOpening(a, b, nullptr, false, 0, true), 0u) << "a door a blast lets through";
    EXPECT_EQ(manager.PickActorOnSegment(a, b, nullptr, true, 0, false), windowEntity->GetUID());
    manager.OnEntityLeaveLevel(0, windowEntity);
    EXPECT_EQ(manager.PickActorOnSegment(a, b, nullptr, true, 0, false), 0u) << "gone with the level";
    EXPECT_EQ(manager.FindBlockingOpening(a, a, nullptr, false, 0, false), 0u) << "no segment";
}

TEST_F(sacOpeningTest, ADoorIsDestroyedOnItsLastDamagedModel)
{
    // Three damage steps are numbered 0 to 2, so step 2 is the last model. The expected value is
    // taken from the damage component at each life, which ties the item's answer to the current
    // step and not to a life value written here.
    sacCoItem* door = Opening(1, 0.0f);
    const float thresholds[sacCoDamageState::THRESHOLD_COUNT] = {80.0f, 50.0f, 20.0f, 0.0f};
    Damage(door)->SetDamageSteps(3, thresholds);
    Damage(door)->SetLifePoints(100.0f);
    EXPECT_FALSE(door->IsDestroyed());
    for (float life : {90.0f, 70.0f, 40.0f, 10.0f})
    {
        Damage(door)->SetLifePoints(life);
        EXPECT_EQ(door->IsDestroyed(), Damage(door)->GetCurrentDamageStep() == 2) << life;
    }
    Damage(door)->SetLifePoints(10.0f);
    // Life points remain at the end of the row, so being destroyed is a matter of the step reached
    // and does not wait for life to run out.
    EXPECT_GT(Damage(door)->GetLifePoints(), 0.0f);
}

TEST_F(sacOpeningTest, ObserversAreKeptOnceAndOneShotNotificationsComeOnce)
{
    sacCoItem* door = Opening(1, 0.0f);
    std::vector<uint32_t> bursts, crossings, backdrafts, smoke;
    door->AddBurstObserver(&bursts, &Record);
    // The same user and function a second time: the pair must be kept once, or the single burst
    // below would be recorded twice.
    door->AddBurstObserver(&bursts, &Record);
    door->AddCrossingObserver(&crossings, &Record);
    door->AddBackdraftObserver(&backdrafts, &Record);
    door->AddBackdraftObserver(&backdrafts, &Record);
    door->AddSmokeObserver(&smoke, &Record);
    EXPECT_EQ(door->GetBackdraftObserverCount(), 1u);
    door->NotifyBurst();
    door->NotifyBurst();
    EXPECT_EQ(bursts, std::vector<uint32_t>({0u})) << "two backdrafts through one door";
    door->NotifyCrossing(7);
    // The crossing is used up by the first call, so 7 is recorded and 8 is not. Smoke below
    // differs: both calls arrive, the 0 included.
    door->NotifyCrossing(8);
    EXPECT_EQ(crossings, std::vector<uint32_t>({7u}));
    door->NotifySmoke(5);
    door->NotifySmoke(0);
    EXPECT_EQ(smoke, std::vector<uint32_t>({5u, 0u}));

    weEntity* hot = nullptr;
    MakeHotPoint(sbTestPose(0, 0), true, 100, 100, &hot);
    // The door's own UID belongs to an entity that is no hot point, so nothing is sent, and the
    // observer is still there for the real hot point that follows.
    door->OnBackdraft(door->GetEntity()->GetUID());
    EXPECT_TRUE(backdrafts.empty()) << "the UID names no hot point";
    door->OnBackdraft(hot->GetUID());
    EXPECT_EQ(backdrafts, std::vector<uint32_t>({hot->GetUID()}));
    door->RemoveBackdraftObserver(&backdrafts, &Record);
    door->OnBackdraft(hot->GetUID());
    EXPECT_EQ(backdrafts.size(), 1u);
    sacCoItem* window = Opening(2, 500.0f);
    std::vector<uint32_t> windowBackdrafts;
    window->AddBackdraftObserver(&windowBackdrafts, &Record);
    window->OnBackdraft(hot->GetUID());
    EXPECT_TRUE(windowBackdrafts.empty()) << "only doors";
}

// The item record of every version, laid out byte by byte: [v6] break and backdraft intensities,
// [v3 to v5] the backdraft intensity alone, [v2 on] the item type, [v4] eight bytes and six words
// dropped. The block is there whatever version the entity's record has.
TEST_F(sacOpeningTest, TheItemRecordOfEachVersionHoldsTheFieldsItNames)
{
    // The item's own component block (type id, owner UID, entity type).
    auto componentOf = [](sacCoItem* item) {
        // The qualified call runs the base class's Serialize alone, leaving out the item's own
        // fields. The block holds the owner's UID, so it is made afresh for each item and not
        // shared between cases.
        kxStreamBin base;
        base.SetDirection(kxSTREAM_WRITE);
        EXPECT_TRUE(item->weComponent::Serialize(base, 2));
        return std::vector<uint8_t>(base.GetBuffer(), base.GetBuffer() + base.GetSize());
    };
    // Builds a record by hand: opening mark, version byte, component block, the fields of that
    // version, closing mark. With a component block of C bytes, version 6 takes 4 + 1 + C + 4 + 4
    // + 4 + 4 = C + 21 bytes.
    auto record = [](uint8_t version, const std::vector<uint8_t>& component) {
        std::vector<uint8_t> b;
        auto put = [&b](uint32_t v) {
            // Low byte first, whatever the host's own order: 0xFFFFAAAA goes out as AA AA FF FF.
            for (int i = 0; i < 4; ++i)
                b.push_back(static_cast<uint8_t>(v >> (8 * i)));
        };
        auto putF = [&put](float f) {
            uint32_t v = 0;
            std::memcpy(&v, &f, 4);
            put(v);
        };
        put(0xFFFFAAAAu);
        b.push_back(version);
        b.insert(b.end(), component.begin(), component.end());
        if (version > 5)
            putF(33.0f);
        if (version >= 3)
            putF(44.0f);
        if (version > 1)
            put(2);
        if (version == 4)
        {
            // One byte, six words and one byte, 26 in all, which the reader must step over to find
            // the closing mark.
            b.push_back(1);
            for (int i = 0; i < 6; ++i)
                put(0x12345678u);
            b.push_back(1);
        }
        put(0xBBBBCCCCu);
        return b;
    };
    // 33, 44 and type 2 differ from what the item starts with (20, 50 and a door), so a field that
    // was read can be told from one left alone. Version 5 has no break intensity and keeps 20;
    // version 2 keeps both intensities; version 1 has no type either and stays a door. The row
    // with entity version 1 shows that the item block does not depend on it.
    const struct
    {
        uint8_t version;
        uint32_t entityVersion;
        float afterBreak, afterBackdraft;
        uint32_t type;
    } cases[] = {
        {6, 20, 33.0f, 44.0f, 2}, {6, 1, 33.0f, 44.0f, 2}, {5, 20, 20.0f, 44.0f, 2},
        {4, 20, 20.0f, 44.0f, 2}, {3, 20, 20.0f, 44.0f, 2}, {2, 20, 20.0f, 50.0f, 2},
        {1, 20, 20.0f, 50.0f, 1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "version " << int(c.version) << ", entity record " << c.entityVersion);
        sacCoItem* item = Opening(1, 1000.0f);
        const std::vector<uint8_t> bytes = record(c.version, componentOf(item));
        kxErrorCapture capture({kxERR_FAILED});
        kxStreamBin in;
        in.CopyFrom(bytes.data(), static_cast<uint32_t>(bytes.size()), 0);
        in.SetDirection(kxSTREAM_READ);
        ASSERT_TRUE(item->Serialize(in, c.entityVersion));
        EXPECT_EQ(in.GetRemaining(), 0u) << "the whole record is read";
        EXPECT_TRUE(capture.Texts(kxERR_FAILED).empty());
        EXPECT_FLOAT_EQ(item->GetAfterBreakIntensity(), c.afterBreak);
        EXPECT_FLOAT_EQ(item->GetAfterBackdraftIntensity(), c.afterBackdraft);
        EXPECT_EQ(item->GetItemType(), c.type);
    }
    sacCoItem* written = Opening(1, 0.0f);
    const std::vector<uint8_t> component = componentOf(written);
    kxStreamBin out;
    out.SetDirection(kxSTREAM_WRITE);
    ASSERT_TRUE(written->Serialize(out, 1));
    std::vector<uint8_t> expected = record(6, component);
    const float values[2] = {20.0f, 50.0f};
    // The built record carries 33, 44 and type 2, while this door writes 20, 50 and type 1. The
    // two floats start after the 4-byte mark, the version byte and the component block, hence 5 +
    // size; they take 8 bytes, and the type word follows.
    std::memcpy(&expected[5 + component.size()], values, 8);
    // Changing the low byte is enough, as the word is stored low byte first and its other three
    // bytes are already 0.
    expected[5 + component.size() + 8] = 1; // a door
    EXPECT_EQ(std::vector<uint8_t>(out.GetBuffer(), out.GetBuffer() + out.GetSize()), expected)
        << "written whole for an entity record of any version";
}

TEST_F(sacOpeningTest, TheRecordRoundTripsAndALoadRegistersTheObserversOnce)
{
    weEntity* e = nullptr;
    sacCoItem* door = Opening(1, 0.0f, &e);
    kxStreamBin out;
    out.SetDirection(kxSTREAM_WRITE);
    ASSERT_TRUE(door->Serialize(out, 2));
    const std::vector<uint8_t> bytes(out.GetBuffer(), out.GetBuffer() + out.GetSize());

    // Linked and then loaded twice: each change reaches the item once.
    for (int i = 0; i < 2; ++i)
    {
        kxStreamBin in;
        in.CopyFrom(bytes.data(), static_cast<uint32_t>(bytes.size()), 0);
        in.SetDirection(kxSTREAM_READ);
        ASSERT_TRUE(door->Serialize(in, 2));
    }
    EXPECT_EQ(door->GetItemType(), 1u);
    EXPECT_FLOAT_EQ(door->GetAfterBackdraftIntensity(), 50.0f);
    EXPECT_FLOAT_EQ(door->GetAfterBreakIntensity(), 20.0f);
    ASSERT_TRUE(States(door)->EnterState("open"));
    // Opening linked the item once and the loop loaded it twice. Were the observers registered
    // again by each load, this count and the life count below would come out above 1.
    EXPECT_EQ(door->GetDoorStateChangeCount(), 1u);
    Damage(door)->SetLifePoints(50.0f);
    EXPECT_EQ(door->GetLifeChangeCount(), 1u);

    kxErrorCapture capture({kxERR_FAILED, kxERR_TRACE});
    // Each proper prefix of the record, from one byte up to all but the last, must be refused.
    // Even the longest lacks only a byte of the closing mark, so the mark has to be read in full.
    // The item is fresh each time, with no entity behind it.
    for (size_t size = 1; size < bytes.size(); ++size)
    {
        kxStreamBin in;
        in.CopyFrom(bytes.data(), static_cast<uint32_t>(size), 0);
        in.SetDirection(kxSTREAM_READ);
        sacCoItem copy;
        EXPECT_FALSE(copy.Serialize(in, 2)) << size;
    }
}

TEST_F(sacOpeningTest, TheFrontSideIsTheSideOfTheLocalYAxis)
{
    sacCoItem* door = Opening(1, 0.0f);
    mmMatrix44 world;
    sbCoSimplePosition::s_BuildNodeMatrix(world, mmPnt3<float>(0, 0, 0), sbTestPose(0, 0).rotation);
    // Row 1 of the matrix is the local Y axis in world space. The door stands at the origin, so
    // the axis times 100 is itself a point 100 units out on the front side, and times -100 the
    // same distance behind.
    const mmPnt3<float> y(world.m[1][0], world.m[1][1], world.m[1][2]);
    EXPECT_TRUE(door->IsOnFrontSide(y * 100.0f));
    EXPECT_FALSE(door->IsOnFrontSide(y * -100.0f));
}

namespace
{
// Cells are given as offsets from the entity's own cell, and each flag is an entry of its own: a
// closed door's cell (0, 0) is found once with the opening flag and once with the blocked flag.
bool HasCell(const sbFootprint& footprint, int32_t dx, int32_t dy, uint16_t flag)
{
    return footprint.count(sbFootprintCell{dx, dy, flag}) == 1;
}
} // namespace

TEST_F(sacOpeningTest, AClosedIntactDoorBlocksItsOpeningCellsAndFreesThemWhenPassable)
{
    sacCoItem* door = Opening(1, 0.0f);
    auto* position =
        static_cast<sbCoEntityPosition*>(door->GetEntity()->GetComponent(weCOMP_SB_ENTITY_POSITION));
    ASSERT_TRUE(door->IsDoorBlocking()) << "closed and intact on entering the level";
    EXPECT_EQ(position->GetOccupationMode(), uint32_t(sbOCCUPATION_MANUAL));
    EXPECT_TRUE(HasCell(position->GetFootprint(), 0, 0, sbCELL_OPENING)) << "its own cell marks the opening";
    EXPECT_TRUE(HasCell(position->GetFootprint(), 0, 0, sbCELL_BLOCKED));

    ASSERT_TRUE(States(door)->EnterState("open"));
    EXPECT_FALSE(door->IsDoorBlocking());
    EXPECT_FALSE(HasCell(position->GetFootprint(), 0, 0, sbCELL_BLOCKED)) << "open: passable";
    EXPECT_TRUE(HasCell(position->GetFootprint(), 0, 0, sbCELL_OPENING)) << "the opening stays";

    // A designer's second opening cell is blocked with the first once the door closes; cells
    // without the opening flag are left alone.
    const int32_t x = position->GetGridX();
    const int32_t y = position->GetGridY();
    // AddOccupationCell takes grid coordinates while the footprint holds offsets: x + 1 here is
    // looked up as (1, 0) below. Both cells are added while the door is open, so a blocked flag on
    // them can only come from the closing.
    position->AddOccupationCell(x + 1, y, sbCELL_OPENING);
    position->AddOccupationCell(x - 1, y, sbCELL_OCCUPATION_1);
    ASSERT_TRUE(States(door)->EnterState("close"));
    EXPECT_TRUE(HasCell(position->GetFootprint(), 0, 0, sbCELL_BLOCKED));
    EXPECT_TRUE(HasCell(position->GetFootprint(), 1, 0, sbCELL_BLOCKED));
    EXPECT_FALSE(HasCell(position->GetFootprint(), -1, 0, sbCELL_BLOCKED));

    // The door is still in its "close" state, so it is the loss of life alone that frees both
    // cells.
    Damage(door)->SetLifePoints(0.0f);
    EXPECT_FALSE(door->IsDoorBlocking()) << "destroyed: passable";
    EXPECT_FALSE(HasCell(position->GetFootprint(), 0, 0, sbCELL_BLOCKED));
    EXPECT_FALSE(HasCell(position->GetFootprint(), 1, 0, sbCELL_BLOCKED));
}

TEST_F(sacOpeningTest, AWindowNeverBlocksCells)
{
    sacCoItem* window = Opening(2, 500.0f);
    auto* position =
        static_cast<sbCoEntityPosition*>(window->GetEntity()->GetComponent(weCOMP_SB_ENTITY_POSITION));
    // Asks for blocking outright, so the refusal comes from the item being a window and not from
    // nobody having asked.
    window->SetDoorBlocking(true);
    EXPECT_FALSE(window->IsDoorBlocking());
    EXPECT_TRUE(position->GetFootprint().empty() ||
                !HasCell(position->GetFootprint(), 0, 0, sbCELL_BLOCKED));
}

TEST_F(sacOpeningTest, TheDefaultAnimationLoopsFromTheFirstLinkOnce)
{
    struct Case
    {
        const char* name;
        const char* anim;
        bool withPlayList;
        bool expected;
    };
    const Case cases[] = {
        {"an animation and a play list", "fan_turn", true, true},
        {"no animation", "", true, false},
        {"no play list", "fan_turn", false, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        weEntity* e = MakeEntity(sbENTITY_ITEM);
        // The play list is given before the item links, so that Link can find it. Without one no
        // entry is made, even though an animation is named.
        sanCoAnimPlayList* list = c.withPlayList ? Give<sanCoAnimPlayList>(e, weCOMP_SAN_ANIM_PLAY_LIST) : nullptr;
        auto* item = Give<sacCoItem>(e, weCOMP_SAC_ITEM);
        item->SetDefaultAnim(kxString(c.anim));
        item->Link(e->GetUID());
        const sanAnimEntry* entry = item->GetDefaultAnimEntry();
        ASSERT_EQ(entry != nullptr, c.expected);
        if (!entry)
            continue;
        EXPECT_STREQ(entry->file.GetText(), c.anim);
        EXPECT_EQ(entry->playMode, sanPLAY_LOOP);
        EXPECT_EQ(entry->rootMotion, 0);
        EXPECT_EQ(entry->hold, 0);
        // Pointers are compared, not contents: the play list holds the item's own entry and no
        // copy. That is why the release at the end has to take it out of the list.
        EXPECT_EQ(list->GetEntry(0), entry) << "handed to the play list";

        // Linked again and loaded: still the one entry.
        item->Link(e->GetUID());
        kxStreamBin out;
        out.SetDirection(kxSTREAM_WRITE);
        ASSERT_TRUE(item->Serialize(out, 2));
        kxStreamBin in;
        in.CopyFrom(out.GetBuffer(), out.GetSize(), 0);
        in.SetDirection(kxSTREAM_READ);
        ASSERT_TRUE(item->Serialize(in, 2));
        EXPECT_EQ(item->GetDefaultAnimEntry(), entry);
        // Slot 1 is empty, so neither the second Link nor the load has added another entry beside
        // the first.
        EXPECT_EQ(list->GetEntry(1), nullptr);

        // The item goes first: the play list no longer plays its entry.
        item->Release();
        EXPECT_EQ(list->GetEntry(0), nullptr);
    }
}
