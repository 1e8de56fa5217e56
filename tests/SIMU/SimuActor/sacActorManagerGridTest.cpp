// The actor manager's grid observer: a static ladder placed or moved on the grid gives the path
// search its strap from the "climbdown" dummy to the "climbout" dummy.
#include "KXLIB/SceneObject/sgGraphic.h"
#include "SIMU/SimuActor/sacActorManager.h"
#include "SIMU/SimuActor/sacCoCapacity.h"
#include "SIMU/SimuActor/sacCoDamageState.h"
#include "SIMU/SimuActor/sacCoItem.h"
#include "SIMU/SimuActor/sacCoLogicalState.h"
#include "SIMU/SimuActor/sacCoUnit.h"
#include "SIMU/SimuBase/sbHooks.h"
#include "WORLD/WorldEntity/weEntityType.h"

#include <functional>
#include "SIMU/SimuActor/sacItemCapacitiesSet.h"
#include "tests/KXLIB/Core/kxErrorCapture.h"
#include "SIMU/SimuBase/sbCoCommunEntity.h"
#include "SIMU/SimuBase/sbSGridEntity.h"
#include "SIMU/SimuBase/sbSector.h"
#include "SIMU/SimuWorld/swSimuManager.h"
#include "SIMU/SimuPath/spGraphStrap.h"
#include "tests/SIMU/SimuPath/spPathTestSupport.h"

#include <gtest/gtest.h>

namespace
{
// Checks that ladders and doors become passages for the path search, that closed doors block their
// grid cells, and where a ladder unit may stand. SetUp builds a small level from rows of
// characters and binds the actor manager to its grid and simulation manager. The tests then place,
// move, enter or remove entities and read the result back from the route calculator's straps, the
// cell flags or the list of cells found. Derived fixtures change the level by setting the picture
// in their constructors, before SetUp reads it. Entities, components and models live in the
// fixture's lists, since the entities hold plain pointers.
class sacActorManagerGridTest : public spPathFixture
{
protected:
    // The grid and the simulation manager have to exist before LevelCreate, which takes plain
    // pointers to both.
    void SetUp() override
    {
        spPathFixture::SetUp();
        BuildLevel(picture, false);
        StartManager();
        actors.Init(nullptr);
        ASSERT_TRUE(actors.LevelCreate(0, nullptr, grid.get(), manager.get()));
    }
    // The actor manager lets go of the level first, while the grid it observes still exists; the
    // base class is torn down last.
    void TearDown() override
    {
        actors.LevelRelease(0);
        actors.Release();
        spPathFixture::TearDown();
    }

    // An item of the item type whose model holds the named dummies, each at the centre of a cell.
    weEntity* Item(uint32_t itemType, const std::vector<std::pair<const char*, int32_t>>& dummies)
    {
        auto entity = std::make_unique<weEntity>();
        entity->SetType(sbENTITY_ITEM);
        entity->SetGroup(2);
        // The list grows by one with each call, so the names run item0, item1 and so on, and no
        // two entities of a test share one.
        EXPECT_TRUE(entity->AssignUID(("item" + std::to_string(entities.size())).c_str()));
        auto item = std::make_unique<sacCoItem>();
        item->SetItemType(itemType); // of its type from the start, as its class makes it
        item->Init(entity.get(), entity->GetPropertySet(), weCOMP_SAC_ITEM);
        item->SetItemType(itemType);
        entity->AddComponent(item.get());
        auto commun = std::make_unique<sbCoCommunEntity>();
        commun->Init(entity.get(), entity->GetPropertySet(), weCOMP_SB_COMMUN_ENTITY);
        entity->AddComponent(commun.get());
        auto model = std::make_unique<sgGraphic>();
        for (const auto& [name, cell] : dummies)
        {
            auto* node = new sgGraphic; // owned by the model
            node->SetName(name);
            node->SetLocalPosition(spCentre(cell, 0));
            node->SetParent(model.get());
        }
        commun->BuildDummies(model.get(), entity.get());
        models.push_back(std::move(model));
        components.push_back(std::move(item));
        components.push_back(std::move(commun));
        entities.push_back(std::move(entity));
        return entities.back().get();
    }

    // Calls the observer's add callback directly, without putting the entity on the grid. The UID
    // is a parameter of its own so that a test can hand over a record whose UID is 0 although its
    // entity has one.
    void Placed(weEntity* entity, uint32_t uid)
    {
        sbSGridEntity record;
        record.uid = uid;
        record.entity = entity;
        const sbGridObserver observer = actors.GetGridObserver();
        observer.add(record, observer.user);
    }
    void Moved(weEntity* entity)
    {
        sbSGridEntity record;
        record.uid = entity->GetUID();
        record.entity = entity;
        const sbGridObserver observer = actors.GetGridObserver();
        observer.move(record, observer.user);
    }

    spSectorRouteCalculator& Routes() { return manager->GetSectorRouteCalculator(); }

    sacActorManager actors;
    std::vector<std::unique_ptr<sgGraphic>> models;
    // One string is a row and one character a cell: cells 0 and 1 are room 1, cells 3 and 4 are
    // room 2, and cell 2 belongs to neither. Dummies at cells 1 and 3 therefore lie on both sides
    // of the gap.
    std::vector<std::string> picture = {"11.22"};
};

// A door's cell (x 2) is a sector of its own between the rooms 1 and 2.
class sacDoorGridTest : public sacActorManagerGridTest
{
protected:
    sacDoorGridTest() { picture = {"11322"}; }
};
} // namespace

TEST_F(sacActorManagerGridTest, AStaticLadderGivesTheWalkersItsStrap)
{
    weEntity* ladder = Item(3, {{"Dum_ClimbDown", 1}, {"Dum_ClimbOut", 3}});
    Placed(ladder, ladder->GetUID());
    ASSERT_EQ(Routes().GetStrapCount(), 1u);
    const spGraphStrap* strap = Routes().FindStrap(ladder->GetUID());
    ASSERT_NE(strap, nullptr);
    EXPECT_EQ(strap->kind, spSTRAP_STATIC_LADDER);

    // Two moves in a row show that the strap registered for a UID is replaced and not added to.
    Moved(ladder);
    Moved(ladder);
    EXPECT_EQ(Routes().GetStrapCount(), 1u) << "a ladder that moves keeps one strap";
    EXPECT_NE(Routes().FindStrap(ladder->GetUID()), nullptr);
}

TEST_F(sacActorManagerGridTest, OnlyAStaticLadderWithBothDummiesHasAStrap)
{
    struct Case
    {
        const char* name;
        uint32_t itemType;
        std::vector<std::pair<const char*, int32_t>> dummies;
        bool withUID;
    };
    // Each case spoils one condition of the ladder in the test above: one dummy missing, the other
    // missing, another item type, UID 0. The level is shared by all four, so a strap left by one
    // case would fail the later ones too.
    const Case cases[] = {
        {"no climbout dummy", 3, {{"Dum_ClimbDown", 1}}, true},
        {"no climbdown dummy", 3, {{"Dum_ClimbOut", 3}}, true},
        {"a door", 1, {{"Dum_ClimbDown", 1}, {"Dum_ClimbOut", 3}}, true},
        {"a record without UID", 3, {{"Dum_ClimbDown", 1}, {"Dum_ClimbOut", 3}}, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        weEntity* item = Item(c.itemType, c.dummies);
        Placed(item, c.withUID ? item->GetUID() : 0);
        // Skipped for UID 0, because Moved would fill in the entity's own UID and so describe a
        // complete ladder.
        if (c.withUID)
            Moved(item);
        EXPECT_EQ(Routes().GetStrapCount(), 0u);
    }
}

// A door that is not usable has a strap while open and none while closed. A usable door keeps one
// strap as long as it is in the level, and the kind of that strap switches between closed and
// open. Both runs start with a new, closed door.
TEST_F(sacDoorGridTest, ADoorPassesWalkersByItsState)
{
    struct Case
    {
        const char* name;
        bool usable;
    };
    for (const Case c : {Case{"not usable", false}, Case{"usable", true}})
    {
        SCOPED_TRACE(c.name);
        weEntity* door = Item(1, {{"Dum_use1", 1}, {"Dum_use2", 3}});
        auto states = std::make_unique<sacCoLogicalState>();
        states->Init(door, door->GetPropertySet(), weCOMP_SAC_LOGICAL_STATE);
        // The door counts as closed from the start: no state is entered before the first checks,
        // and close is the first one added.
        states->AddLogicalState("close");
        states->AddLogicalState("open");
        door->AddComponent(states.get());
        auto capacity = std::make_unique<sacCoCapacity>();
        capacity->Init(door, door->GetPropertySet(), weCOMP_SAC_CAPACITY);
        ASSERT_NE(capacity->GetItemSet(), nullptr);
        // Has to be set before the door enters the level, where a closed door is given a strap or
        // none depending on it.
        capacity->GetItemSet()->couldBeUse = c.usable;
        door->AddComponent(capacity.get());
        auto* item = static_cast<sacCoItem*>(door->GetComponent(weCOMP_SAC_ITEM));
        item->Link(door->GetUID());
        actors.OnEntityEnterLevel(0, door);
        if (!c.usable)
        {
            EXPECT_EQ(Routes().FindStrap(door->GetUID()), nullptr) << "closed: no way through";
            // State names match regardless of case: this one was added in small letters.
            ASSERT_TRUE(states->EnterState("OPEN"));
        }
        const spGraphStrap* strap = Routes().FindStrap(door->GetUID());
        ASSERT_NE(strap, nullptr);
        EXPECT_EQ(strap->kind, c.usable ? spSTRAP_CLOSED_DOOR : spSTRAP_OPEN_DOOR);
        // Taken with the strap in place, so an equal count after opening means the existing strap
        // was changed and no second one registered.
        const uint32_t count = Routes().GetStrapCount();
        ASSERT_TRUE(states->EnterState(c.usable ? "open" : "close"));
        if (c.usable)
        {
            EXPECT_EQ(Routes().GetStrapCount(), count) << "a usable door is not registered again";
            EXPECT_EQ(Routes().FindStrap(door->GetUID())->kind, spSTRAP_OPEN_DOOR);
            ASSERT_TRUE(states->EnterState("CLOSE"));
            EXPECT_EQ(Routes().FindStrap(door->GetUID())->kind, spSTRAP_CLOSED_DOOR);
        }
        else
            EXPECT_EQ(Routes().FindStrap(door->GetUID()), nullptr) << "closed again";
        actors.OnEntityLeaveLevel(0, door);
        EXPECT_EQ(Routes().FindStrap(door->GetUID()), nullptr);
        item->Release();
        // Handed to the fixture at the end because the test still works with them above; the
        // entity keeps plain pointers, so they must outlive this pass of the loop.
        components.push_back(std::move(states));
        components.push_back(std::move(capacity));
    }
}

TEST_F(sacDoorGridTest, ADoorWithoutItsUseDummiesIsReported)
{
    kxErrorCapture capture({kxERR_TRACE});
    weEntity* door = Item(1, {{"Dum_use1", 1}});
    auto* item = static_cast<sacCoItem*>(door->GetComponent(weCOMP_SAC_ITEM));
    item->SetDoorPassable(true);
    EXPECT_TRUE(capture.Has(kxERR_TRACE, "DoorStrap Error. Dummies 'use1' and 'use2' not found in door '" +
                                             std::string(door->GetName().GetText()) + "'(" +
                                             std::to_string(door->GetUID()) + ")"));
    EXPECT_EQ(Routes().GetStrapCount(), 0u);
}

namespace
{
// A flat level of 21 x 21 cells that vehicles reach everywhere, and a ladder unit.
class sacLadderCellsTest : public sacActorManagerGridTest
{
protected:
    // Cells are 100 units wide, so a target in the middle cell (10, 10) has ten cells, or 1000
    // units, on each side.
    sacLadderCellsTest() { picture = std::vector<std::string>(21, std::string(21, '1')); }
    void SetUp() override
    {
        sacActorManagerGridTest::SetUp();
        for (int32_t y = 0; y < 21; ++y)
            for (int32_t x = 0; x < 21; ++x)
                grid->GetCell(x, y)->vehicleSector = 1;
        auto entity = std::make_unique<weEntity>();
        entity->SetType(sbENTITY_FIREVEHICLE);
        entity->SetGroup(2);
        ASSERT_TRUE(entity->AssignUID("ladder unit"));
        auto unit = std::make_unique<sacCoUnit>();
        unit->Setup(entity.get(), entity->GetPropertySet(), weCOMP_SAC_UNIT, nullptr);
        entity->AddComponent(unit.get());
        // Longer than the ranges of 500 and 1500 the tests ask for, so the range passed in is the
        // tighter limit.
        unit->GetProps().ladderMaxLength = 2500.0f;
        unitUID = entity->GetUID();
        // Vehicle sectors 1 and 2 in two groups that do not reach each other.
        kxVector<sbSector>& sectors = grid->GetSectorManager().GetGroupInfo(sbMOVEMENT_VEHICLES)->GetSectors();
        sectors.resize(3);
        sectors[1].group = 1;
        sectors[2].group = 2;
        // The simulation manager's action-cell test on this grid.
        sbGetHooks().actionCell = [](weEntity* unit, int32_t x, int32_t y, const mmPnt3<float>& reference, float offset,
                                     float range, const mmPnt3<float>& target, sbActionCellFilterFn filter, void* user,
                                     mmPnt3<float>* accepted, void* grid) {
            return swSimuManager::s_TestActionCell(static_cast<sbGridManager*>(grid), unit, x, y, reference, offset,
                                                   range, target, filter, user, accepted);
        };
        sbGetHooks().actionCellContext = grid.get();
        components.push_back(std::move(unit));
        entities.push_back(std::move(entity));
    }
    // The hooks outlive the fixture, so they are cleared before the grid goes away; otherwise a
    // later test could call into a destroyed grid. The static pick is cleared as well because one
    // test replaces it.
    void TearDown() override
    {
        sbGetHooks().pickStatic = nullptr;
        sbGetHooks().actionCell = nullptr;
        sbGetHooks().actionCellContext = nullptr;
        sacActorManagerGridTest::TearDown();
    }
    static mmPnt3<float> Centre(int32_t x, int32_t y, float z) { return {x * 100.0f + 50.0f, y * 100.0f + 50.0f, z}; }
    std::vector<std::pair<int32_t, int32_t>> Find(const mmPnt3<float>& target, float range, bool* found = nullptr,
                                                  const mmPnt3<float>* reference = nullptr)
    {
        // Starts with a bogus pair, so an answer that is added to instead of replaced shows up as
        // cell (99, 99).
        kxVector<int32_t> cells = {99, 99};
        const bool any =
            actors.FindLadderCells(unitUID, cells, reference ? *reference : target, 0.0f, range, target);
        if (found)
            *found = any;
        std::vector<std::pair<int32_t, int32_t>> out;
        // The answer is a flat list of x and y in turn; the bound i + 1 stops before an unpaired
        // last value.
        for (size_t i = 0; i + 1 < cells.size(); i += 2)
            out.emplace_back(cells[i], cells[i + 1]);
        EXPECT_EQ(any, !out.empty());
        return out;
    }
    void ClearVehicleSectors()
    {
        for (int32_t y = 0; y < 21; ++y)
            for (int32_t x = 0; x < 21; ++x)
                grid->GetCell(x, y)->vehicleSector = 0;
    }
    uint32_t unitUID = 0;
};

// Reports a hit whatever the two points are and leaves the hit point and the node unwritten, so
// the static scene seems to be in the way everywhere.
bool HitsEverything(const mmPnt3<float>&, const mmPnt3<float>&, mmPnt3<float>*, void*, sgINode**)
{
    return true;
}
} // namespace

// A range of 500 is five cells. The centre of (15, 10) is at x 1550 and the target at x 1050,
// exactly 500 apart, so that column is still taken; (16, 10) would be 600 away.
TEST_F(sacLadderCellsTest, OnFlatGroundTheBoxRunsTowardsPlusXFromTheFarColumnOfTheMiddleRow)
{
    const auto cells = Find(Centre(10, 10, 0.0f), 500.0f);
    ASSERT_GE(cells.size(), 2u);
    EXPECT_EQ(cells[0], std::make_pair(15, 10)) << "row ym, column x1";
    EXPECT_EQ(cells[1], std::make_pair(14, 10)) << "then towards the target; the mirror (16, 10) is too far";
    for (const auto& [x, y] : cells)
    {
        EXPECT_TRUE(x >= 10 && x <= 15) << x;
        EXPECT_TRUE(y >= 10 && y < 15) << y;
    }
}

TEST_F(sacLadderCellsTest, ADropOnTheMinusXSideTurnsTheBoxThatWay)
{
    for (int32_t y = 0; y < 21; ++y)
        for (int32_t x = 9; x < 21; ++x)
            grid->GetCell(x, y)->height = 1000.0f;
    // The target stands on ground of height 1000 while columns 0 to 8 stay at 0. From (0, 10) it
    // is 1000 along x and 1000 up, about 1414 in all, which is inside the range of 1500. Fifteen
    // cells to that side would go past the grid's edge, so column 0 is the farthest.
    const auto cells = Find(Centre(10, 10, 1000.0f), 1500.0f);
    ASSERT_FALSE(cells.empty());
    EXPECT_EQ(cells[0], std::make_pair(0, 10)) << "row ym, far column x0";
    for (const auto& [x, y] : cells)
        EXPECT_LE(x, 10) << "the box ends at the target column";
}

TEST_F(sacLadderCellsTest, RefusedCellsLeaveAnEmptyAnswer)
{
    struct Case
    {
        const char* name;
        std::function<void()> arrange;
        mmPnt3<float> target;
    };
    const Case cases[] = {
        {"target outside the grid", [] {}, Centre(30, 10, 0.0f)},
        {"no vehicle sector",
         [this] { ClearVehicleSectors(); },
         Centre(10, 10, 0.0f)},
        {"the static scene in the way", [] { sbGetHooks().pickStatic = &HitsEverything; },
         Centre(10, 10, 0.0f)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        c.arrange();
        // Starts true so that the check below proves the call returned false.
        bool found = true;
        EXPECT_TRUE(Find(c.target, 500.0f, &found).empty());
        EXPECT_FALSE(found);
    }
    kxVector<int32_t> cells;
    EXPECT_FALSE(actors.FindLadderCells(unitUID + 1000, cells, Centre(10, 10, 0.0f), 0.0f, 500.0f,
                                        Centre(10, 10, 0.0f)))
        << "no such unit";
}

namespace
{
// A door (1) or window (2) standing on the grid at the centre of a cell, entered in the grid and
// then in the level as a level load does: its position, 100 life points, the states "close" and
// "open" (closed), not usable.
struct GridOpening
{
    // These are plain pointers: the entity belongs to the fixture's entity list, the components to
    // its component list.
    weEntity* entity = nullptr;
    sacCoItem* item = nullptr;
    sbCoEntityPosition* position = nullptr;
    sacCoLogicalState* states = nullptr;
    sacCoDamageState* damage = nullptr;
};

// Unlike Item, which makes no position component, Place gives the entity one and really adds it to
// the grid, so the cell flags can be checked.
class sacOpeningOnGridTest : public sacDoorGridTest
{
protected:
    GridOpening Place(uint32_t itemType, int32_t cell)
    {
        GridOpening o;
        // The position first: a door's item component turns its occupation into opening cells.
        auto entity = std::make_unique<weEntity>();
        entity->SetType(sbENTITY_ITEM);
        entity->SetGroup(2);
        EXPECT_TRUE(entity->AssignUID(("opening" + std::to_string(entities.size())).c_str()));
        o.entity = entity.get();
        entities.push_back(std::move(entity));
        auto position = std::make_unique<sbCoEntityPosition>();
        position->Init(o.entity, o.entity->GetPropertySet(), weCOMP_SB_ENTITY_POSITION);
        position->Link(o.entity->GetUID());
        const mmPnt3<float> at = spCentre(cell, 0);
        position->Place(spPose(at.x, at.y));
        o.entity->AddComponent(position.get());
        o.position = position.get();
        auto damage = std::make_unique<sacCoDamageState>();
        damage->Init(o.entity, o.entity->GetPropertySet(), weCOMP_SAC_DAMAGE_STATE);
        damage->SetMaxLifePoints(100.0f);
        // Full life points make the opening intact; a closed door at 0 points no longer blocks.
        damage->SetLifePoints(100.0f);
        o.entity->AddComponent(damage.get());
        o.damage = damage.get();
        auto states = std::make_unique<sacCoLogicalState>();
        states->Init(o.entity, o.entity->GetPropertySet(), weCOMP_SAC_LOGICAL_STATE);
        states->AddLogicalState("close");
        states->AddLogicalState("open");
        o.entity->AddComponent(states.get());
        o.states = states.get();
        auto item = std::make_unique<sacCoItem>();
        item->SetItemType(itemType);
        item->Init(o.entity, o.entity->GetPropertySet(), weCOMP_SAC_ITEM);
        item->SetItemType(itemType);
        o.entity->AddComponent(item.get());
        o.item = item.get();
        components.push_back(std::move(item));
        // Linking waits until all four components are on the entity, so one that looks for another
        // can find it.
        o.item->Link(o.entity->GetUID());
        o.damage->Link(o.entity->GetUID());
        o.states->Link(o.entity->GetUID());
        components.push_back(std::move(position));
        components.push_back(std::move(damage));
        components.push_back(std::move(states));
        o.position->SetGrid(grid.get());
        o.position->AddToGrid();
        actors.OnEntityEnterLevel(0, o.entity);
        return o;
    }
    uint16_t Flags(int32_t cell) const { return grid->GetCell(cell, 0)->flags; }
};
} // namespace

TEST_F(sacOpeningOnGridTest, AClosedIntactDoorBlocksItsCellUntilItOpensOrIsDestroyed)
{
    GridOpening door = Place(1, 2);
    EXPECT_EQ(door.position->GetOccupationType(), sacCoItem::OPENING_OCCUPATION_TYPE);
    ASSERT_TRUE(door.item->IsDoorBlocking());
    EXPECT_EQ(Flags(2) & (sbCELL_OPENING | sbCELL_BLOCKED), sbCELL_OPENING | sbCELL_BLOCKED)
        << "closed and intact: the opening cell is blocked";
    EXPECT_EQ(Flags(1) & sbCELL_BLOCKED, 0);

    ASSERT_TRUE(door.states->EnterState("open"));
    EXPECT_EQ(Flags(2) & sbCELL_BLOCKED, 0) << "open";
    EXPECT_NE(Flags(2) & sbCELL_OPENING, 0) << "the opening stays";
    ASSERT_TRUE(door.states->EnterState("close"));
    EXPECT_NE(Flags(2) & sbCELL_BLOCKED, 0) << "closed again";

    // The door is closed at this point, so the block goes away because of the damage and not
    // because of the state.
    door.damage->SetLifePoints(0.0f);
    EXPECT_EQ(Flags(2) & sbCELL_BLOCKED, 0) << "destroyed";

    actors.OnEntityLeaveLevel(0, door.entity);
    door.position->RemoveFromGrid();
    EXPECT_EQ(Flags(2) & (sbCELL_OPENING | sbCELL_BLOCKED | sbCELL_ENTITY_ORIGIN), 0) << "nothing left behind";
}

TEST_F(sacOpeningOnGridTest, AWindowNeverBlocksItsCell)
{
    GridOpening window = Place(2, 2);
    EXPECT_FALSE(window.item->IsDoorBlocking());
    EXPECT_EQ(Flags(2) & sbCELL_BLOCKED, 0);
    // Asks for blocking outright and then enters a state, which for a door would update the cell;
    // the window's cell has to stay free.
    window.item->SetDoorBlocking(true);
    ASSERT_TRUE(window.states->EnterState("close"));
    EXPECT_EQ(Flags(2) & sbCELL_BLOCKED, 0);
}

TEST_F(sacLadderCellsTest, OnlyCellsReachedFromTheReferencePointCount)
{
    // The columns from 13 on lie in a vehicle sector the reference point's sector does not reach.
    for (int32_t y = 0; y < 21; ++y)
        for (int32_t x = 13; x < 21; ++x)
            grid->GetCell(x, y)->vehicleSector = 2;
    // This point lies in sector 1. The box spans columns 10 to 15 at this range, and with 13 to 15
    // in the other group the farthest one left is 12.
    const mmPnt3<float> reference = Centre(3, 10, 0.0f);
    const auto cells = Find(Centre(10, 10, 0.0f), 500.0f, nullptr, &reference);
    ASSERT_FALSE(cells.empty());
    EXPECT_EQ(cells[0], std::make_pair(12, 10)) << "the far columns 13 to 15 are out of reach";
    for (const auto& [x, y] : cells)
        EXPECT_LT(x, 13) << x;

    // From inside the far sector, only its own cells are reached.
    const mmPnt3<float> inside = Centre(18, 10, 0.0f);
    const auto far = Find(Centre(10, 10, 0.0f), 500.0f, nullptr, &inside);
    ASSERT_FALSE(far.empty());
    for (const auto& [x, y] : far)
        EXPECT_GE(x, 13) << x;

    // Without the simulation manager's test no cell is accepted.
    sbGetHooks().actionCell = nullptr;
    bool found = true;
    EXPECT_TRUE(Find(Centre(10, 10, 0.0f), 500.0f, &found).empty());
    EXPECT_FALSE(found);
}
