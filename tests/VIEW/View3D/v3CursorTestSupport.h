/*
 * Replaces the real order sink with one that writes each command into a list, and builds around it
 * everything the cursor manager needs to run without a game. SetUp opens the level, wires the
 * services, display, clock and order list into one context and hands that to the cursor manager;
 * TearDown takes it apart in a fixed order. A test makes entities with Make, chooses what lies
 * under the pointer with the PointAt helpers, selects through the event stack, drives the cursors
 * and then reads the recorded orders. Entities, scene nodes and the simulation refer to each other
 * by raw pointer, so creation and destruction order matters throughout.
 */
#pragma once
// Shared fixture of the cursor tests: the simulation on a small level, the interface services with
// their event stack and selection list, the display's cursor manager fed with pick hits by the test,
// a game clock the test sets, a recording game-command manager and the cursor manager on all of it.
// Units are made as the simulation makes them (their capacities allow moves and the usual actions);
// each gets a drawable scene node under the scene root that carries it.
#include "CORE/CoreGameLoop/cglGameClock.h"
#include "CORE/CoreKeyMap/ckKeyMapper.h"
#include "DISPLAY/DisplayWorld/dwCursorManager.h"
#include "KXLIB/Graph3D/LowLevel/mgCamera.h"
#include "KXLIB/SceneObject/sgGraphic.h"
#include "KXLIB/SceneObject/sgNode.h"
#include "SIMU/SimuActor/sacCoCapacity.h"
#include "SIMU/SimuActor/sacCoUnit.h"
#include "SIMU/SimuActor/sacItemCapacitiesSet.h"
#include "SIMU/SimuActor/sacUnitCapacitiesSet.h"
#include "SIMU/SimuBase/sbCoSimplePosition.h"
#include "SIMU/SimuBase/sbSPosition.h"
#include "SIMU/SimuWorld/swSimuManager.h"
#include "VIEW/View3D/v3CursorManager.h"
#include "VIEW/View3D/v3CursorPlay.h"
#include "VIEW/View3D/v3OrderSink.h"
#include "VIEW/ViewBase/vbaInterfaceEventStack.h"
#include "VIEW/ViewBase/vbaServices.h"
#include "WORLD/WorldEntity/weComponentType.h"
#include "WORLD/WorldEntity/weEntityType.h"
#include "tests/CORE/CoreGameLoop/cglTestClock.h"
#include "tests/WORLD/WorldEntity/weTestSupport.h"
#include "tests/support/tsSimuLevel.h"

#include <memory>
#include <string>
#include <vector>

// Records every order as "Name" with its units and argument.
class v3RecordingOrders : public v3OrderSink
{
public:
    // One recorded command. A field the command has no value for stays zero, so a test can compare
    // whole records: CmdUse on target 7 gives target 7, point (0, 0, 0) and cell {0, 0}.
    struct Order
    {
        std::string name;
        std::vector<uint32_t> units;
        uint32_t target = 0;
        mmPnt3<float> point{0.0f, 0.0f, 0.0f};
        int32_t cell[2] = {0, 0};
        uint8_t run = 0;
    };
    std::vector<Order> orders;

    // Every override ends here, so orders holds the commands in call order. The unit list is
    // copied, which keeps a record valid after the caller's list is gone.
    void Add(const char* name, const UnitList& units, uint32_t target, const mmPnt3<float>& point, uint8_t run,
             int32_t cx = 0, int32_t cy = 0)
    {
        Order o;
        o.name = name;
        o.units.assign(units.begin(), units.end());
        o.target = target;
        o.point = point;
        o.run = run;
        o.cell[0] = cx;
        o.cell[1] = cy;
        orders.push_back(o);
    }
    // Stands in for the point in commands that carry none; it equals the default of Order::point.
    static mmPnt3<float> None() { return mmPnt3<float>(0.0f, 0.0f, 0.0f); }

    void CmdMoveTo(UnitList u, const mmPnt3<float>& p, uint8_t r) override { Add("CmdMoveTo", u, 0, p, r); }
    void CmdForceWatering(UnitList u, const mmPnt3<float>& p, uint8_t r) override { Add("CmdForceWatering", u, 0, p, r); }
    void CmdDeployWaterWall(UnitList u, const mmPnt3<float>& p, uint8_t r) override { Add("CmdDeployWaterWall", u, 0, p, r); }
    // The grapple's destination goes into cell, not point, and target stays 0.
    void CmdGrapplin(UnitList u, int32_t x, int32_t y, uint8_t r) override { Add("CmdGrapplin", u, 0, None(), r, x, y); }
    // Takes one unit instead of a list; it is recorded as a list of one so that tests read units
    // the same way for every command. The unsigned cell coordinates are cast to the signed type of
    // Order::cell.
    void CmdDeployLadder(uint32_t unit, uint32_t t, uint32_t x, uint32_t y, uint8_t r) override
    {
        Add("CmdDeployLadder", UnitList{unit}, t, None(), r, int32_t(x), int32_t(y));
    }
    void CmdUse(UnitList u, uint32_t t, uint8_t r) override { Add("CmdUse", u, t, None(), r); }
    void CmdLadder(UnitList u, uint32_t t, uint8_t r) override { Add("CmdLadder", u, t, None(), r); }
    void CmdStaticLadder(UnitList u, uint32_t t, uint8_t r) override { Add("CmdStaticLadder", u, t, None(), r); }
    void CmdTeleport(UnitList u, uint32_t t, uint8_t r) override { Add("CmdTeleport", u, t, None(), r); }
    void CmdHeal(UnitList u, uint32_t t, uint8_t r) override { Add("CmdHeal", u, t, None(), r); }
    void CmdRescue(UnitList u, uint32_t t, uint8_t r) override { Add("CmdRescue", u, t, None(), r); }
    void CmdBreak(UnitList u, uint32_t t, uint8_t r) override { Add("CmdBreak", u, t, None(), r); }
    void CmdRepair(UnitList u, uint32_t t, uint8_t r) override { Add("CmdRepair", u, t, None(), r); }
    void CmdExtricate(UnitList u, uint32_t t, uint8_t r) override { Add("CmdExtricate", u, t, None(), r); }
    void CmdDemolish(UnitList u, uint32_t t, uint8_t r) override { Add("CmdDemolish", u, t, None(), r); }
    void CmdDetoxify(UnitList u, uint32_t t, uint8_t r) override { Add("CmdDetoxify", u, t, None(), r); }
    void CmdAttackFire(UnitList u, uint32_t t, uint8_t r) override { Add("CmdAttackFire", u, t, None(), r); }
    void CmdResupply(UnitList u, uint32_t t, uint8_t r) override { Add("CmdResupply", u, t, None(), r); }
    void CmdResupplyVehicle(UnitList u, uint32_t t, uint8_t r) override { Add("CmdResupplyVehicle", u, t, None(), r); }
    void CmdMoveToAmbulance(UnitList u, uint32_t t, uint8_t r) override { Add("CmdMoveToAmbulance", u, t, None(), r); }
    void CmdEmbark(UnitList u, uint32_t t, uint8_t r) override { Add("CmdEmbark", u, t, None(), r); }
    void CmdDrop(UnitList u, uint8_t r) override { Add("CmdDrop", u, 0, None(), r); }
    // This command has no run argument, so run is recorded as 0, the same value as a command given
    // with run 0.
    void CmdDeployCanon(UnitList u) override { Add("CmdDeployCanon", u, 0, None(), 0); }
    void CallAirSupport(const mmPnt3<float>& p) override { Add("CallAirSupport", UnitList{}, 0, p, 0); }
    void AddMapFocus(const mmPnt2<float>& p) override
    {
        // The map point is flat; it is stored with z = 0, so (300, 400) is recorded as (300, 400,
        // 0).
        Add("AddMapFocus", UnitList{}, 0, mmPnt3<float>(p.x, p.y, 0.0f), 0);
    }
};

class v3CursorFixture : public weWorldFixture
{
protected:
    static constexpr uint32_t GRID = 32; // cells a side

    void SetUp() override
    {
        weWorldFixture::SetUp();
        ASSERT_TRUE(level.Open(GRID));
        services = std::make_unique<vbaServices>();
        services->Create();
        root = std::make_unique<sgNode>();
        // The display keeps working on this root, and Make hangs its nodes under it, so it has to
        // exist before the first entity is made.
        display.SetRootNode(root.get());
        gameClock = std::make_unique<cglGameClock>(&ticks);
        gameClock->Resume();
        // The context holds plain pointers to the fixture's members and must be filled before Init
        // receives it.
        context.simu = level.GetSimu();
        context.displayCursor = &display;
        context.orders = &orders;
        context.clock = gameClock.get();
        camera.position = mmPnt3<float>(1600.0f, -1000.0f, 2000.0f);
        camera.target = mmPnt3<float>(1600.0f, 1600.0f, 0.0f);
        camera.up = mmPnt3<float>(0.0f, 0.0f, 1.0f);
        camera.SetProjection(1.0f, 800.0f / 600.0f, 10.0f, 100000.0f);
        // Comes after the position, target, up vector and projection are set, because the matrices
        // are computed from them.
        camera.UpdateMatrices();
        ASSERT_TRUE(cursors.Init(context, &keys));
        play = cursors.GetPlayCursor();
    }
    void TearDown() override
    {
        // The cursors go first, while the simulation, display and services they were given still
        // exist.
        cursors.Release();
        // All entities leave the level before any loses its components, so none is taken apart
        // while another is still in play.
        for (auto& e : entities)
            level.GetSimu()->OnEntityLeaveLevel(0, e.get());
        for (auto& e : entities)
            level.GetSimu()->DestroyComponents(e.get());
        walls.clear();
        root.reset(); // with the entities' nodes
        level.Close();
        // The entities outlive the level: the steps above still use their pointers.
        entities.clear();
        services.reset();
        weWorldFixture::TearDown();
    }

    // A unit (or any entity) of the type at (x, y) cm, entered into the level, with a drawable node
    // at its place. Unit capacities allow moving, breaking, using, rescuing, healing and climbing.
    weEntity* Make(uint16_t type, float x, float y, const char* className = nullptr)
    {
        auto entity = std::make_unique<weEntity>();
        entity->SetType(type);
        entity->SetGroup(2);
        // The number of entities made so far gives each a different name: "e0", "e1", "e2".
        // Entities are not removed during a test, so no name comes twice.
        const std::string name = "e" + std::to_string(entities.size());
        EXPECT_TRUE(entity->AssignUID(name.c_str()));
        // Set before CreateComponents, which is given this property set.
        if (className)
            entity->GetPropertySet()->SetName(className);
        level.GetSimu()->CreateComponents(entity.get(), entity->GetPropertySet());
        // An entity without a capacity component, or whose capacity has no unit set, skips this
        // block, so Make also serves for things that are not units.
        if (auto* capacity = static_cast<sacCoCapacity*>(entity->GetComponent(weCOMP_SAC_CAPACITY)))
            if (sacUnitCapacitiesSet* set = capacity->GetUnitSet())
            {
                sacCapacityActions& a = set->actions;
                a.canMove = a.canBreak = a.canUse = a.canRescue = a.canLadder = a.canAttackFire = true;
                a.canHeal = a.canCarry = true;
            }
        // The entity is placed before it enters the level, so it enters at (x, y). The pose
        // carries the place twice, as x and y and as a point, and both must agree.
        if (auto* position = static_cast<sbCoSimplePosition*>(entity->GetComponent(weCOMP_SB_ENTITY_POSITION)))
        {
            sbSPosition pose;
            pose.x = x;
            pose.y = y;
            pose.position = mmPnt3<float>(x, y, 0.0f);
            position->Place(pose);
        }
        level.GetSimu()->OnEntityEnterLevel(0, entity.get());
        auto* node = new sgGraphic; // the scene root owns it
        // The node's user data holds the entity's address; Wall puts plain bits in the same field.
        node->SetUserData(reinterpret_cast<uintptr_t>(entity.get()));
        node->SetLocalPosition(mmPnt3<float>(x, y, 0.0f));
        node->SetParent(root.get());
        // Must come before the move below, after which entity.get() would be null.
        nodeOf.push_back({entity.get(), node});
        entities.push_back(std::move(entity));
        // The pointer stays valid when the vector grows, since only the owning pointers move and
        // not the entities.
        return entities.back().get();
    }
    sgINode* NodeOf(const weEntity* e) const
    {
        // A linear search, enough for the few entities of a test; an entity not made by Make gives
        // null.
        for (const auto& pair : nodeOf)
            if (pair.first == e)
                return pair.second;
        return nullptr;
    }
    // A node without entity, with its user-data bits (0x01 obstacle, 0x80 floor).
    sgINode* Wall(uintptr_t bits)
    {
        // The node gets no parent, so walls owns it rather than the scene root; it is only met by
        // the cursor when a test passes it to PointAt.
        auto node = std::make_unique<sgGraphic>();
        node->SetUserData(bits);
        walls.push_back(std::move(node));
        return walls.back().get();
    }
    struct Hit
    {
        sgINode* node;
        mmPnt3<float> point;
    };
    // What lies under the pointer this frame, front to back, and the ground point behind it.
    void PointAt(std::vector<Hit> hits, mmPnt3<float> ground = mmPnt3<float>(1550.0f, 1550.0f, 0.0f))
    {
        // The order of the hits is kept, so the caller must list the nearest first. An empty list
        // leaves just the ground point, as in PointAtGround.
        kxVector<dwPickedNodeInfos> list;
        for (const Hit& hit : hits)
        {
            dwPickedNodeInfos info;
            info.node = hit.node;
            info.point = hit.point;
            list.push_back(info);
        }
        display.SetPickResults(list, ground, &camera);
    }
    void PointAtGround(mmPnt3<float> ground) { PointAt({}, ground); }
    void PointAtEntity(const weEntity* e, mmPnt3<float> point)
    {
        // The ground point keeps PointAt's default of (1550, 1550, 0), whatever point on the
        // entity is given.
        PointAt({{NodeOf(e), point}});
    }

    vbaInterfaceEventStack* Events() const { return services->GetEventStack(); }
    const kxVector<uint32_t>& Selection() const { return services->GetSelectionList(); }
    // A copy in a standard vector, which a test can compare with an expected list and keep across
    // later selection changes.
    std::vector<uint32_t> SelectionIds() const { return {Selection().begin(), Selection().end()}; }
    void Select(std::initializer_list<const weEntity*> list)
    {
        // Selection goes through events, as the interface does it, not by writing the list. The
        // deselection is pushed ahead of the new entities so that it cannot act on them.
        Events()->PushEntityDeselected(0);
        for (const weEntity* e : list)
            Events()->PushEntitySelected(e->GetUID());
    }
    // The cast is unchecked, so the component identifier and the class must match; a null
    // component stays null.
    static sacCoUnit* Unit(const weEntity* e) { return static_cast<sacCoUnit*>(e->GetComponent(weCOMP_SAC_UNIT)); }
    static sacCoCapacity* Capacity(const weEntity* e)
    {
        return static_cast<sacCoCapacity*>(e->GetComponent(weCOMP_SAC_CAPACITY));
    }
    // Sets an absolute time in milliseconds, not a step: 500 followed by 800 moves the source on
    // by 300.
    void SetGameTime(int64_t ms) { ticks.now = ms; }

    tsSimuLevel level;
    std::unique_ptr<vbaServices> services;
    std::unique_ptr<sgNode> root;
    dwCursorManager display;
    // Declared before gameClock, which holds its address; members are destroyed in reverse order,
    // so the clock goes first.
    cglTestClock ticks;
    std::unique_ptr<cglGameClock> gameClock;
    mgCamera camera;
    v3RecordingOrders orders;
    v3CursorContext context;
    ckKeyMapper keys;
    v3CursorManager cursors;
    // Null until SetUp has initialised the cursor manager.
    v3CursorPlay* play = nullptr;
    std::vector<std::unique_ptr<weEntity>> entities;
    std::vector<std::unique_ptr<sgINode>> walls; // nodes without entity, outside the scene
    // Owns nothing: the entities belong to the vector above and the nodes to the scene root.
    std::vector<std::pair<const weEntity*, sgINode*>> nodeOf;
};
