// The building display: nodes classified by name, the building scene written from a ground node and
// loaded under the level scene, roofs and masks shown and hidden (the console commands, the rooms'
// entities), masks revealed by open doors, fade objects against the play camera, the building block
// of the level state, the static items' components, and the level display that updates and saves its
// buildings.
#include "DISPLAY/DisplayLevel/dlBuildingManager.h"
#include "DISPLAY/DisplayLevel/dlCoStaticItem.h"
#include "DISPLAY/DisplayLevel/dlLevelManager.h"
#include "KXLIB/Core/kxCoreInstruction.h"
#include "KXLIB/Core/kxInstruction.h"
#include "KXLIB/Core/kxStreamBin.h"
#include "KXLIB/Graph3D/LowLevel/mgCamera.h"
#include "KXLIB/SceneGraph/sgActionCtrl.h"
#include "KXLIB/SceneGraph/sgGraphEngine.h"
#include "KXLIB/SceneGraph/sgTraverser.h"
#include "KXLIB/SceneImport/siGraph.h"
#include "KXLIB/SceneObject/sgMesh.h"
#include "KXLIB/SceneObject/sgNode.h"
#include "KXLIB/SceneObject/sgRoot.h"
#include "SIMU/SimuActor/sacCoDamageState.h"
#include "SIMU/SimuActor/sacCoItem.h"
#include "SIMU/SimuActor/sacCoLogicalState.h"
#include "SIMU/SimuBase/sbCoSimplePosition.h"
#include "WORLD/WorldBase/wbTag.h"
#include "WORLD/WorldBase/wbUIDController.h"
#include "WORLD/WorldBase/wpProperty.h"
#include "WORLD/WorldBase/wpPropertySet.h"
#include "WORLD/WorldEntity/weComponentType.h"
#include "WORLD/WorldEntity/weEntity.h"
#include "WORLD/WorldEntity/weEntityType.h"
#include "tests/KXLIB/Core/kxErrorCapture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace
{
// The class of node a test asks for. PLAIN gives an sgNode, which must not be cast to sgGraphic;
// GRAPHIC and MESH nodes can be.
enum Kind
{
    GRAPHIC,
    MESH,
    PLAIN
};

// Allocates a node of the wanted class, names it, and hangs it under the parent when there is one.
// The tests name it before any traversal or registration, because classification and lookup both
// go by name.
sgINode* MakeNode(Kind kind, const char* name, sgINode* parent)
{
    // The casts give the branches of the conditional one common pointer type; without them,
    // sgMesh* and sgGraphic* would meet sgNode* with no shared type to settle on.
    sgINode* node = kind == MESH ? static_cast<sgINode*>(new sgMesh)
                                 : kind == GRAPHIC ? static_cast<sgINode*>(new sgGraphic) : new sgNode;
    node->SetName(kxString(name));
    if (parent)
        node->SetParent(parent);
    return node;
}

bool Holds(const kxVector<sgINode*>& list, const sgINode* node)
{
    return std::find(list.begin(), list.end(), node) != list.end();
}

// The cast is unchecked, so the node must be a GRAPHIC or MESH one. A PLAIN node here would be
// undefined behaviour, which is why callers test the kind first.
bool Hidden(sgINode* node) { return static_cast<sgGraphic*>(node)->IsHidden(); }

// Builds the word list a roof command handler receives. The handlers are called directly with it,
// so the first word just fills the command's place and the second carries the roof name or "all".
kxVString Words(const char* name)
{
    kxVString words;
    words.push_back(kxString("Roof"));
    words.push_back(kxString(name));
    return words;
}

TEST(dlBuildingNames, EachNodeGetsTheWordAndListsOfItsName)
{
    // The expected words can be compared row by row: House_ROOF gives 0x110 and Attic_ROOF_NOSHAD
    // 0x310, so "_NOSHAD" adds 0x200. In the same way Porch_FADE_NOSHAD at 0x700 is the 0x500 of a
    // fade object plus 0x200.
    const struct
    {
        const char* name;
        Kind kind;
        uintptr_t word;
        const char* lists; // r roof, m mesh, c collision, k mask, f fade
        // Not checked for PLAIN rows, as such nodes have no hidden state to read.
        bool hidden;
    } cases[] = {
        {"Wall_NOSHAD_NOPICK", MESH, 0x308, "m", false},
        {"Porch_ROOF_FADE", MESH, 0x500, "mf", false}, // the fade test comes first
        {"Porch_FADE_NOSHAD", GRAPHIC, 0x700, "f", false},
        {"House_coll", MESH, 0x008, "m", false},       // names are case-sensitive
        {"House_COLL", MESH, 0x320, "c", true},
        {"Room01_MASK", MESH, 0x380, "k", true},
        {"House_ROOF", MESH, 0x110, "rm", false},
        {"Attic_ROOF_NOSHAD", PLAIN, 0x310, "r", false}, // roofs need not be graphic
        // Roofs and fade objects are unpickable already: "_NOPICK" adds no other bit.
        {"Shed_ROOF_NOPICK", MESH, 0x110, "rm", false},
        {"Gate_FADE_NOPICK_NOSHAD", GRAPHIC, 0x700, "f", false},
        {"Room01_ROOM", GRAPHIC, 0x040, "", false},
        {"Shed_COLL", PLAIN, 0, "", false},           // reported, left unclassified
        {"Shed_MASK", PLAIN, 0, "", false},
        {"Shed_FADE", PLAIN, 0, "", false},
        {"", GRAPHIC, 0x008, "", false},
    };
    // Must exist before the traversal, because the three "not a graphic element" reports are
    // raised while the nodes are being visited.
    kxErrorCapture capture{kxERR_TRACE};
    sgNode root;
    std::vector<sgINode*> nodes;
    // Filled in table order, so nodes[i] belongs to cases[i] in the checking loop below.
    for (const auto& c : cases)
        nodes.push_back(MakeNode(c.kind, c.name, &root));
    kxVector<sgINode*> roofs, meshes, collisions, masks, fades;
    dlActionExtractBuildingsInfos action(&roofs, &meshes, &collisions, &masks, &fades);
    sgTraverser().Traverse(action, root);
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        const auto& c = cases[i];
        SCOPED_TRACE(c.name);
        sgINode* node = nodes[i];
        EXPECT_EQ(node->GetUserData(), c.word);
        const std::string lists = c.lists;
        // Compares both ways: a node missing from a list it belongs to fails, and so does one that
        // turns up in a list its row does not name.
        EXPECT_EQ(Holds(roofs, node), lists.find('r') != std::string::npos);
        EXPECT_EQ(Holds(meshes, node), lists.find('m') != std::string::npos);
        EXPECT_EQ(Holds(collisions, node), lists.find('c') != std::string::npos);
        EXPECT_EQ(Holds(masks, node), lists.find('k') != std::string::npos);
        EXPECT_EQ(Holds(fades, node), lists.find('f') != std::string::npos);
        if (c.kind != PLAIN)
        {
            EXPECT_EQ(Hidden(node), c.hidden);
        }
    }
    EXPECT_TRUE(capture.Has(kxERR_TRACE, "Invalid Collide Mesh (_COLL): Shed_COLL. This is not a graphic element"));
    EXPECT_TRUE(capture.Has(kxERR_TRACE, "Invalid MASK : Shed_MASK. This is not a graphic element"));
    EXPECT_TRUE(capture.Has(kxERR_TRACE, "Invalid FADE object : Shed_FADE. This is not a graphic element"));

    // Null lists record nothing and the words are still written.
    sgNode other;
    // The same suffix and class as House_ROOF in the table, so the same word 0x110 is expected
    // without any list to fill.
    sgINode* roof = MakeNode(MESH, "Barn_ROOF", &other);
    dlActionExtractBuildingsInfos bare(nullptr, nullptr, nullptr, nullptr, nullptr);
    sgTraverser().Traverse(bare, other);
    EXPECT_EQ(roof->GetUserData(), 0x110u);
}

// A building manager on a scene of its own, with the files it writes in a folder of the test.
struct dlBuildingTest : ::testing::Test
{
    // Declaration order matters: the engine takes the address of ctrl, and the manager takes that
    // of the engine in SetUp. Members are destroyed in reverse, so the manager goes first and ctrl
    // outlives them both.
    sgActionCtrl ctrl{42};
    sgGraphEngine engine{&ctrl};
    dlBuildingManager buildings;
    kxErrorCapture capture{kxERR_FAILED, kxERR_TRACE, kxERR_WARNING, kxERR_ASSERT, kxERR_STREAM};

    // The property statics are set up before the manager's Init and before any test declares a
    // property or builds an entity.
    void SetUp() override
    {
        wpProperty::s_InitStatic();
        wpPropertySet::s_InitStatic();
        buildings.Init(nullptr, &engine, nullptr);
    }
    // Unloads while the engine is still alive, since the loaded roots hang under the engine's
    // root. Removing the folder is harmless for tests that wrote no file: remove_all accepts a
    // path that does not exist.
    void TearDown() override
    {
        buildings.Unload();
        std::filesystem::remove_all("Data/Gfx/dlBuildingTest");
    }

    // A ground node with the building below it, as the source scene holds it.
    static std::unique_ptr<siNode> Ground()
    {
        auto ground = std::make_unique<siNode>();
        ground->name = "GROUND";
        ground->classId = sgCLASS_MESH;
        // A parent must come before its children, because made[parent] is read as soon as a record
        // is handled. Room01_MASK has parent 3, so it goes under Room01_ROOM, which was made three
        // steps after House.
        const struct
        {
            const char* name;
            int32_t classId;
            int parent; // index in this list, -1 for the ground
        } records[] = {{"House", sgCLASS_NODE, -1},         {"House_ROOF", sgCLASS_MESH, 0},
                       {"House_COLL", sgCLASS_MESH, 0},    {"Room01_ROOM", sgCLASS_MESH, 0},
                       {"Room01_MASK", sgCLASS_MESH, 3},   {"Porch_FADE", sgCLASS_MESH, -1},
                       {"Wall_NOSHAD_NOPICK", sgCLASS_MESH, 0}};
        std::vector<siNode*> made;
        for (const auto& r : records)
        {
            auto* node = new siNode;
            node->name = r.name;
            node->classId = r.classId;
            // A translation other than zero, so that the test can see the local matrix survive the
            // trip through the file.
            node->localMatrix.SetTranslationMatrix(mmPnt3<float>(100.0f, 0, 0));
            (r.parent < 0 ? ground.get() : made[r.parent])->children.emplace_back(node);
            made.push_back(node);
        }
        return ground;
    }

    sgINode* Find(const char* name) { return engine.FindNodeByName(kxString(name), nullptr); }
};

// Goes through the whole path: source graph to file, file read back raw, file loaded through the
// level's property, classification of the loaded nodes, unload, and finally names that load
// nothing.
TEST_F(dlBuildingTest, TheBuildingSceneIsWrittenFromTheGroundAndLoadedUnderTheLevelScene)
{
    const kxString background("dlBuildingTest/Level");
    ASSERT_EQ(std::string(dlBuildingManager::BuildingScenePath(kxString("dlBuildingTest/Level.sg")).GetText()),
              "Data/Gfx/dlBuildingTest/VBD_Level.sg");
    // The source graph is a temporary that dies at the end of this statement. What is loaded later
    // can therefore come only from the written file.
    ASSERT_TRUE(buildings.ExtractBuildingScene(*Ground(), kxString("dlBuildingTest/Level.sg")));
    {
        // The inner scope ends the life of this stream before LoadLevel opens the same file.
        kxStreamBin file;
        ASSERT_TRUE(file.Open(kxString("Data/Gfx/dlBuildingTest/VBD_Level.sg")));
        siGraph graph;
        ASSERT_TRUE(graph.Serialize(file, true));
        ASSERT_NE(graph.GetRoot(), nullptr);
        EXPECT_STREQ(graph.GetRoot()->name.GetText(), "[ROOT OBJECT]");
        // House and Porch_FADE are the two records with parent -1, so they become the children of
        // the new root.
        ASSERT_EQ(graph.GetRoot()->children.size(), 2u) << "the ground itself is left out";
        EXPECT_STREQ(graph.GetRoot()->children[0]->name.GetText(), "House");
        // Roof, collision, room and wall. The mask is not counted here because it sits one level
        // lower, under the room.
        EXPECT_EQ(graph.GetRoot()->children[0]->children.size(), 4u);
        EXPECT_FLOAT_EQ(graph.GetRoot()->children[1]->localMatrix.m[3][0], 100.0f);
    }

    wpPropertySet level;
    kxString name = background;
    // The property is bound to the address of the local string, so assigning to name later changes
    // the background LoadLevel reads, with no new declaration.
    level.DeclareString("DISPLAY", "Background", &name, wpFLAG_KEPT);
    // Each building root is a step of the loading page's progress.
    static int steps = 0;
    steps = 0;
    dlLevelManager::s_loadingProgress = [] { ++steps; };
    const bool loaded = buildings.LoadLevel(&level);
    // The hook is taken down before the result is asserted. A failed ASSERT returns at once and
    // would otherwise leave the hook in place for the following tests.
    dlLevelManager::s_loadingProgress = nullptr;
    ASSERT_TRUE(loaded);
    ASSERT_EQ(buildings.GetRoots().size(), 2u);
    EXPECT_EQ(steps, 2) << "one loading step per root";
    EXPECT_STREQ(buildings.GetRoots()[0]->GetName().GetText(), "Porch_FADE") << "roots taken from the last";
    EXPECT_EQ(buildings.GetRoots()[1]->GetParent(), engine.GetRoot());
    EXPECT_EQ(buildings.GetRoofs().size(), 1u);
    EXPECT_EQ(buildings.GetMasks().size(), 1u);
    EXPECT_EQ(buildings.GetCollisions().size(), 1u);
    EXPECT_EQ(buildings.GetFades().size(), 1u);
    // The collision mesh, the mask and the plain House node are in the scene but not in this
    // count.
    EXPECT_EQ(buildings.GetBuildingCount(), 4u) << "roof, room, fade object and wall";
    ASSERT_NE(Find("Wall_NOSHAD_NOPICK"), nullptr);
    // The same word as for this name in the name table, so loading a scene classifies its nodes as
    // a direct traversal does.
    EXPECT_EQ(Find("Wall_NOSHAD_NOPICK")->GetUserData(), 0x308u);
    auto* collision = static_cast<sgGraphic*>(Find("House_COLL"));
    // Neither flag may be set: a single true would make the whole expression true and fail the
    // check.
    EXPECT_FALSE(collision->GetCastShadow() || collision->GetReceiveShadow());
    auto* fade = static_cast<sgGraphic*>(Find("Porch_FADE"));
    EXPECT_TRUE(!fade->GetCastShadow() && fade->GetReceiveShadow());
    std::vector<std::string> statics;
    for (sgINode* node : buildings.GetStaticItemNodes())
        statics.push_back(node->GetName().GetText());
    // Comparing whole vectors fixes the order as well as the content. The wall and the fade object
    // count as building parts but are not static item nodes.
    EXPECT_EQ(statics, (std::vector<std::string>{"House_ROOF", "Room01_ROOM"}));

    buildings.Unload();
    EXPECT_EQ(engine.GetRoot()->GetChildCount(), 0);
    EXPECT_EQ(buildings.GetBuildingCount(), 0u);
    EXPECT_TRUE(buildings.GetStaticItemNodes().empty());

    // No scene of that name, no background, or a name leaving the data folder: nothing, still true.
    for (const char* missing : {"dlBuildingTest/None", "", "../dlBuildingTest/Level", "/dlBuildingTest/Level"})
    {
        SCOPED_TRACE(missing);
        // Takes effect through the property declared above. The manager was just unloaded, so any
        // root found after the call would come from this name.
        name = missing;
        EXPECT_TRUE(buildings.LoadLevel(&level));
        EXPECT_TRUE(buildings.GetRoots().empty());
        EXPECT_EQ(engine.GetRoot()->GetChildCount(), 0);
    }
    EXPECT_FALSE(capture.Texts(kxERR_FAILED).empty()) << "the unsafe names are reported";
}

// One command and the state it must leave. The loop sets both roofs to the opposite of what the
// command does, so a roof that changed can be told from one that was left alone.
struct RoofCase
{
    bool show;
    const char* name;
    bool answer;
    bool hiddenA, hiddenB; // after the command, both starting visible (show: both hidden)
};

TEST_F(dlBuildingTest, RoofCommandsShowAndHideByNameWithoutRegardToCase)
{
    // For example {true, "House_roof"} starts with both roofs hidden: the first is shown despite
    // the different case, the second stays hidden. "Barn_ROOF" matches nothing, so the answer is
    // false and both keep their starting state.
    const RoofCase cases[] = {
        {false, "all", true, true, true},     {true, "ALL", true, false, false},
        {false, "shed_roof", true, false, true}, {true, "House_roof", true, false, true},
        {false, "Barn_ROOF", false, false, false}, {true, "Barn_ROOF", false, true, true},
    };
    sgNode root;
    sgINode* a = MakeNode(GRAPHIC, "House_ROOF", &root);
    sgINode* b = MakeNode(GRAPHIC, "Shed_ROOF", &root);
    sgINode* plain = MakeNode(PLAIN, "Attic_ROOF", &root);
    buildings.AddRoof(a);
    buildings.AddRoof(b);
    // A roof that is not graphic stays in the list for all the cases, so "all" has to pass over it
    // without a cast and still answer true.
    buildings.AddRoof(plain);
    for (const RoofCase& c : cases)
    {
        SCOPED_TRACE(std::string(c.show ? "show " : "hide ") + c.name);
        // Puts both roofs in the state opposite to the command. The comma expressions let each
        // branch of the conditional make two calls.
        c.show ? (static_cast<sgGraphic*>(a)->Hide(), static_cast<sgGraphic*>(b)->Hide())
               : (static_cast<sgGraphic*>(a)->Show(), static_cast<sgGraphic*>(b)->Show());
        const bool answer = c.show ? dlBuildingManager::s_ShowRoof(Words(c.name), &buildings)
                                   : dlBuildingManager::s_HideRoof(Words(c.name), &buildings);
        EXPECT_EQ(answer, c.answer);
        EXPECT_EQ(Hidden(a), c.hiddenA);
        EXPECT_EQ(Hidden(b), c.hiddenB);
    }
    EXPECT_TRUE(dlBuildingManager::s_ShowRoof(Words("attic_roof"), &buildings)) << "a roof that is not graphic";
    // An empty word list must be refused before the second word is read.
    EXPECT_FALSE(dlBuildingManager::s_ShowRoof(kxVString(), &buildings));
    // The words are valid here, so the false answer comes from the null manager alone.
    EXPECT_FALSE(dlBuildingManager::s_ShowRoof(Words("all"), nullptr));
    // The manager outlives the local root and holds plain pointers to its nodes. The lists must be
    // emptied before root leaves scope.
    buildings.ClearMasksAndRoofs();
}

TEST_F(dlBuildingTest, TheConsoleCommandsReachOnlyTheLiveManager)
{
    // The instruction table has to exist before the inner manager is initialised, since that is
    // when it registers its commands.
    kxInitDecodeInstruction();
    kxInstruction* table = kxInstruction::s_GetInstance();
    ASSERT_NE(table, nullptr);
    sgNode root;
    auto* roof = static_cast<sgGraphic*>(MakeNode(GRAPHIC, "House_ROOF", &root));
    {
        // Lives in its own block so that its destructor runs before the second HideRoof. The node
        // is made outside the block and stays valid to be checked afterwards.
        dlBuildingManager other;
        other.Init(nullptr, &engine, nullptr);
        other.AddRoof(roof);
        ASSERT_NE(table->Find(kxString("hideroof")), nullptr);
        // Found above as "hideroof" and run here as "HideRoof": the command name ignores case, as
        // the roof name does.
        EXPECT_TRUE(table->Execute(kxString("HideRoof house_roof")));
        EXPECT_TRUE(roof->IsHidden());
        other.ClearMasksAndRoofs();
    }
    // Back to visible, so that a command still reaching the destroyed manager's list would show up
    // as a hidden roof.
    roof->Show();
    table->Execute(kxString("HideRoof all")); // the manager that registered is gone: nothing
    EXPECT_FALSE(roof->IsHidden());
}

// Entities of the level (UID group 2) for the rooms: a door with the components the reveal reads,
// and units standing in the rooms.
struct dlRoomTest : dlBuildingTest
{
    // The components are members, not owned by the entity, and are destroyed before it. TearDown
    // therefore removes them from the entity first. A null damage or logical pointer means the
    // door has no such component.
    struct Door
    {
        wpPropertySet props;
        weEntity entity;
        sacCoItem item;
        std::unique_ptr<sacCoDamageState> damage;
        std::unique_ptr<sacCoLogicalState> logical;
    };
    // The position component is attached to the node beside it. Hiding the entity through its room
    // thus ends in this node's hidden flag, which the tests read.
    struct Unit
    {
        wpPropertySet props;
        weEntity entity;
        sgGraphic node;
        sbCoSimplePosition position;
    };

    // Held by unique_ptr because components and the UID controller keep addresses inside these
    // structs. The vector may grow and move the pointers, but the objects stay where they are.
    std::vector<std::unique_ptr<Door>> doors;
    std::vector<std::unique_ptr<Unit>> units;
    sgNode root;

    // The range for group 2 must be set before AddDoor or AddUnit asks for a UID in that group.
    void SetUp() override
    {
        dlBuildingTest::SetUp();
        wbUIDController::s_Create(3);
        wbUIDController::s_Get()->SetRange(2, 1, 1000);
    }
    // Masks and roofs are cleared first, because root belongs to this struct and is destroyed
    // before the manager in the base. The UID controller goes once the entities have lost their
    // components, and the base fixture is torn down last.
    void TearDown() override
    {
        buildings.ClearMasksAndRoofs();
        for (auto& d : doors)
            for (uint16_t id : {uint16_t(weCOMP_SAC_ITEM), uint16_t(weCOMP_SAC_DAMAGE_STATE),
                                uint16_t(weCOMP_SAC_LOGICAL_STATE)})
                if (weComponent* c = d->entity.GetComponent(id))
                    d->entity.RemoveComponent(c);
        for (auto& u : units)
            if (weComponent* c = u->entity.GetComponent(weCOMP_SB_SIMPLE_POSITION))
                u->entity.RemoveComponent(c);
        wbUIDController::s_Destroy();
        dlBuildingTest::TearDown();
    }

    // lifePoints < 0: no damage state; state null: no logical state.
    uint32_t AddDoor(float lifePoints, const char* state)
    {
        auto d = std::make_unique<Door>();
        d->entity.SetType(sbENTITY_ITEM);
        // The qualified call runs the base class Init and not one that sacCoItem may declare
        // itself. It ties the component to its entity, properties and type id, which is what
        // GetComponent needs to find it.
        d->item.weComponent::Init(&d->entity, &d->props, weCOMP_SAC_ITEM);
        d->entity.AddComponent(&d->item);
        if (lifePoints >= 0.0f)
        {
            d->damage = std::make_unique<sacCoDamageState>();
            d->damage->weComponent::Init(&d->entity, &d->props, weCOMP_SAC_DAMAGE_STATE);
            d->damage->SetMaxLifePoints(100.0f);
            d->damage->SetLifePoints(lifePoints);
            d->entity.AddComponent(d->damage.get());
        }
        if (state)
        {
            d->logical = std::make_unique<sacCoLogicalState>();
            d->logical->weComponent::Init(&d->entity, &d->props, weCOMP_SAC_LOGICAL_STATE);
            // Both states are added before one is forced. "Open" is stored with a capital while
            // the tests force "OPEN" and "open", so the match must ignore case.
            d->logical->AddLogicalState("closed");
            d->logical->AddLogicalState("Open");
            d->logical->ForceState(state);
            d->entity.AddComponent(d->logical.get());
        }
        const uint32_t uid = wbUIDController::s_Get()->NewUID(2, &d->entity);
        d->entity.SetUID(uid);
        // Moves the pointer, not the door, so the entity address already given to the UID
        // controller remains valid.
        doors.push_back(std::move(d));
        return uid;
    }
    uint32_t AddUnit(uint16_t type)
    {
        auto u = std::make_unique<Unit>();
        u->entity.SetType(type);
        u->position.weComponent::Init(&u->entity, &u->props, weCOMP_SB_SIMPLE_POSITION);
        u->position.AttachNode(&u->node);
        u->entity.AddComponent(&u->position);
        const uint32_t uid = wbUIDController::s_Get()->NewUID(2, &u->entity);
        u->entity.SetUID(uid);
        units.push_back(std::move(u));
        return uid;
    }
    // The mask's place in the list is also its room number: the nth mask goes with the nth entry
    // of GetRoomEntities and GetRoomOpenings. Tests rely on the order of these calls.
    sgGraphic* AddMask(const char* name)
    {
        sgINode* mask = MakeNode(GRAPHIC, name, &root);
        buildings.AddMask(mask);
        return static_cast<sgGraphic*>(mask);
    }
};

TEST_F(dlRoomTest, AShownMaskHidesItsRoomsEntitiesAndAHiddenOneShowsThem)
{
    sgGraphic* mask = AddMask("Room01_MASK");
    const uint32_t man = AddUnit(sbENTITY_FIREMAN);
    const uint32_t waypoint = AddUnit(sbENTITY_WAYPOINT);
    // One room, belonging to mask 0. The 999 stands for an entity that is not there, and the valid
    // ones beside it must still be handled.
    buildings.GetRoomEntities() = {{man, waypoint, 999}};

    // The relation is inverse: hiding the mask uncovers the room, so its entities become visible,
    // and showing the mask hides them.
    buildings.SetMaskVisibleByName("ROOM01_mask", false);
    EXPECT_TRUE(mask->IsHidden());
    EXPECT_FALSE(units[0]->node.IsHidden());
    buildings.SetMasksVisible(true);
    EXPECT_FALSE(mask->IsHidden());
    EXPECT_TRUE(units[0]->node.IsHidden());
    EXPECT_FALSE(units[1]->node.IsHidden()) << "waypoints are left alone";
    buildings.SetMaskVisibleByName("Barn_MASK", false);
    // Index 7 is far past the single mask. Neither this nor the unknown name before it may change
    // anything.
    buildings.SetMaskVisible(7, false);
    EXPECT_FALSE(mask->IsHidden());

    // Becomes mask 1, for which no room entry exists. The request is reported instead of being
    // applied to a node that has no hidden state.
    sgINode* plain = MakeNode(PLAIN, "Shed_MASK", &root);
    buildings.AddMask(plain);
    buildings.SetMaskVisible(1, false);
    EXPECT_TRUE(capture.Has(kxERR_FAILED, "Mask [Shed_MASK] is not a graphic one"));
}

// A door described by its damage and logical state, with either one possibly absent, and whether
// the update must hide the mask of its room.
struct OpeningCase
{
    const char* what;
    float lifePoints; // < 0: no damage state
    const char* state; // null: no logical state
    bool revealed;
};

TEST_F(dlRoomTest, AnOpenOrDestroyedOpeningRevealsItsRoomForGood)
{
    // One condition is enough: life points at exactly zero, or the open state. 0.001 is not
    // rounded down to destroyed, and a door without a damage state does not count as destroyed.
    const OpeningCase cases[] = {
        {"destroyed", 0.0f, "closed", true},
        {"opened", 40.0f, "OPEN", true},
        {"closed", 40.0f, "closed", false},
        {"almost destroyed", 0.001f, nullptr, false},
        {"no damage state, closed", -1.0f, "closed", false},
        {"no damage state, open", -1.0f, "open", true},
    };
    for (const OpeningCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Without this the new mask would be added after the old one and would no longer have
        // index 0, the only room given an opening list.
        buildings.ClearMasksAndRoofs();
        sgGraphic* mask = AddMask("Room_MASK");
        // The first UID resolves to no entity, so the search has to go on to the real door behind
        // it.
        buildings.GetRoomOpenings() = {{12345, AddDoor(c.lifePoints, c.state)}};
        // No camera is passed: revealing rooms must work even though the fade step has nothing to
        // measure from.
        buildings.UpdateVisibility(nullptr, dlBuildingManager::PLAY_CAMERA);
        EXPECT_EQ(mask->IsHidden(), c.revealed);
    }

    // A door that closes again leaves the room revealed.
    buildings.ClearMasksAndRoofs();
    sgGraphic* mask = AddMask("Room_MASK");
    buildings.GetRoomOpenings() = {{AddDoor(50.0f, "open")}};
    buildings.UpdateVisibility(nullptr, 0);
    ASSERT_TRUE(mask->IsHidden());
    // doors.back() is the door just added. The second update sees it closed and must not bring the
    // mask back.
    doors.back()->logical->ForceState("closed");
    buildings.UpdateVisibility(nullptr, 0);
    EXPECT_TRUE(mask->IsHidden());
}

// A view given as eye and target, with the index of the camera it comes from. The same view gives
// another result when the index is not the play camera's.
struct FadeCase
{
    const char* what;
    int32_t cameraIndex;
    mmPnt3<float> eye, target;
    bool hidden;
};

TEST_F(dlBuildingTest, FadeObjectsHideBeforeThePlayCameraOnly)
{
    // A 200 cm box at (1000, 0, 0); grown by 200 it reaches 700 to 1300 on x.
    const FadeCase cases[] = {
        {"looking through it", 2, {0, 0, 100}, {2000, 0, 100}, true},
        {"inside the grown box, looking away", 2, {750, 0, 100}, {0, 0, 100}, true},
        {"beside it, looking away", 2, {0, 2000, 100}, {0, 4000, 100}, false},
        {"looking past it", 2, {0, 0, 100}, {0, 2000, 100}, false},
        {"another camera looking through it", 0, {0, 0, 100}, {2000, 0, 100}, false},
        {"another camera inside it", 6, {1000, 0, 100}, {0, 0, 100}, false},
    };
    // The building manager keeps its fade list from a load: made here from a one-node scene file.
    siNode ground;
    auto* record = new siNode;
    record->name = "Porch_FADE";
    record->classId = sgCLASS_MESH;
    record->localMatrix.SetTranslationMatrix(mmPnt3<float>(1000, 0, 0));
    ground.children.emplace_back(record);
    ASSERT_TRUE(buildings.ExtractBuildingScene(ground, kxString("dlBuildingTest/Fade.sg")));
    ASSERT_TRUE(buildings.LoadBuildingScene(kxString("Data/Gfx/dlBuildingTest/VBD_Fade.sg")));
    ASSERT_EQ(buildings.GetFades().size(), 1u);
    auto* loaded = static_cast<sgGraphic*>(buildings.GetFades()[0]);
    // The record carries a name, a class and a matrix but no geometry, so the bounds are set by
    // hand. They are local to the node: the translation of 1000 turns -100..100 into 900..1100 on
    // x.
    loaded->SetBoundingBox(mmAABB(-100, -100, 0, 100, 100, 200));
    // The sphere encloses the box: centred at its middle, with half the diagonal of a 200 cm cube
    // as radius, 100 times the square root of 3, about 173.2.
    loaded->SetBoundingSphere(mmSphere(mmPnt3<float>(0, 0, 100), 173.2f));
    // The expected results above are worked out from this margin. If the default changes, this
    // check points to the reason.
    EXPECT_FLOAT_EQ(buildings.GetCameraBoxInflate(), 200.0f);
    for (const FadeCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        mgCamera camera;
        camera.position = c.eye;
        camera.target = c.target;
        // Starts visible every time, so a hidden result comes from this update and not from the
        // case before.
        loaded->Show();
        buildings.UpdateVisibility(&camera, c.cameraIndex);
        EXPECT_EQ(loaded->IsHidden(), c.hidden);
    }
    // Hidden beforehand because a visible object would also pass if the update had shown it.
    loaded->Hide();
    buildings.UpdateVisibility(nullptr, 2);
    EXPECT_TRUE(loaded->IsHidden()) << "nothing happens without a camera";
}

// The building block: written, read back into a second manager with the same nodes.
struct dlBuildingBlockTest : dlRoomTest
{
    sgGraphic* roofA = nullptr;
    sgGraphic* roofB = nullptr;
    sgGraphic* maskA = nullptr;
    sgGraphic* maskB = nullptr;

    // The order of registration gives roofs 0 and 1 and masks 0 and 1, the indices used by the
    // tests and by the room lists.
    void SetUp() override
    {
        dlRoomTest::SetUp();
        roofA = static_cast<sgGraphic*>(MakeNode(GRAPHIC, "House_ROOF", &root));
        roofB = static_cast<sgGraphic*>(MakeNode(GRAPHIC, "Shed_ROOF", &root));
        buildings.AddRoof(roofA);
        buildings.AddRoof(roofB);
        maskA = AddMask("Room01_MASK");
        maskB = AddMask("Room02_MASK");
    }
    // Returns a copy of the bytes, as the stream and its buffer are gone when the function
    // returns.
    std::vector<uint8_t> Write()
    {
        kxStreamBin stream;
        stream.SetDirection(kxSTREAM_WRITE);
        EXPECT_TRUE(buildings.Serialize(stream));
        return {stream.GetBuffer(), stream.GetBuffer() + stream.GetSize()};
    }
    // Runs the same Serialize as Write, with the stream's direction deciding whether the manager
    // is saved or changed.
    bool Read(const std::vector<uint8_t>& bytes)
    {
        kxStreamBin stream;
        stream.CopyFrom(bytes.data(), static_cast<uint32_t>(bytes.size()), 0);
        stream.SetDirection(kxSTREAM_READ);
        return buildings.Serialize(stream);
    }
};

TEST_F(dlBuildingBlockTest, RoofsRoomsAndHiddenMasksComeBack)
{
    const uint32_t man = AddUnit(sbENTITY_FIREMAN);
    roofB->Hide();
    buildings.GetRoomEntities() = {{man}, {}};
    buildings.GetRoomOpenings() = {{}, {7, 8}};
    // Done after the room lists are assigned, because changing a mask also changes the entities
    // its room lists at that moment. This is what shows the man.
    buildings.SetMaskVisible(0, false);
    buildings.SetMaskVisible(1, true);
    const std::vector<uint8_t> bytes = Write();

    // Moves the manager away from the saved state: roofB shown, both masks hidden, the lists
    // emptied. The restored values must then come from the bytes.
    roofB->Show();
    buildings.SetMasksVisible(false);
    buildings.GetRoomEntities().clear();
    buildings.GetRoomOpenings().clear();
    ASSERT_TRUE(Read(bytes));
    EXPECT_FALSE(roofA->IsHidden());
    EXPECT_TRUE(roofB->IsHidden());
    EXPECT_TRUE(maskA->IsHidden());
    // Hidden just before the read, so the block has to show the masks it does not name as well as
    // hide the one it does.
    EXPECT_FALSE(maskB->IsHidden());
    EXPECT_FALSE(units[0]->node.IsHidden()) << "the hidden mask shows its room";
    ASSERT_EQ(buildings.GetRoomOpenings().size(), 2u);
    EXPECT_EQ(buildings.GetRoomOpenings()[1], (kxVector<uint32_t>{7, 8}));
    EXPECT_TRUE(capture.Texts(kxERR_FAILED).empty());
}

TEST_F(dlBuildingBlockTest, AnOlderBlockShowsEveryMaskAndAShortOneStops)
{
    // Version 1: a hidden roof record found by name elsewhere in the list, no mask names.
    kxStreamBin v1;
    // The old block is written by hand in its order: BEGIN, version, roof count, one name with its
    // hidden byte, two zero counts, END. The version byte stands before any data so the reader
    // knows what follows.
    v1.SetDirection(kxSTREAM_WRITE);
    uint8_t version = 1;
    uint32_t count = 1, zero = 0;
    // Lower case, and the first record although Shed_ROOF is the second roof in the list. Matching
    // by position or by exact case would hide the wrong roof or none.
    kxString name("shed_roof");
    uint8_t hidden = 1;
    ASSERT_TRUE(wbSerializeTag(v1, wbTAG_BEGIN) && v1.Move(version) && v1.Move(count) &&
                v1.MoveText(name, 64, "name") && v1.Move(hidden) && v1.Move(zero) && v1.Move(zero) &&
                wbSerializeTag(v1, wbTAG_END));
    // Hidden first, so that finding it visible proves the read showed it for want of mask names.
    maskA->Hide();
    ASSERT_TRUE(Read({v1.GetBuffer(), v1.GetBuffer() + v1.GetSize()}));
    EXPECT_TRUE(roofB->IsHidden());
    EXPECT_FALSE(roofA->IsHidden());
    EXPECT_FALSE(maskA->IsHidden() || maskB->IsHidden());

    // Counts larger than the bytes left stop the read instead of allocating.
    for (size_t at : {size_t(5), size_t(5 + 4 + (4 + 11 + 1) + (4 + 10 + 1))})
    {
        SCOPED_TRACE(at);
        std::vector<uint8_t> bytes = Write();
        ASSERT_GT(bytes.size(), at + 4);
        // Low byte first this is 0x7FFFFFFF, the largest positive 32-bit value, so the count is
        // huge whether it is read as signed or unsigned.
        bytes[at] = bytes[at + 1] = bytes[at + 2] = 0xFF, bytes[at + 3] = 0x7F;
        EXPECT_FALSE(Read(bytes));
    }
    // Cut anywhere, the block never reads past its end.
    const std::vector<uint8_t> whole = Write();
    // Covers lengths from zero to one byte short. Even a block lacking just the last byte of its
    // END tag must be refused.
    for (size_t n = 0; n < whole.size(); ++n)
        EXPECT_FALSE(Read(std::vector<uint8_t>(whole.begin(), whole.begin() + n))) << n;
}
} // namespace

TEST_F(dlBuildingTest, StaticItemsGetTheirComponentAndJoinTheListInTheirOrder)
{
    weEntity first, second, item;
    first.SetType(sbENTITY_STATIC_ITEM);
    second.SetType(sbENTITY_STATIC_ITEM);
    item.SetType(sbENTITY_ITEM);
    // All three go through the same call; the entity type decides which ones get the component.
    for (weEntity* e : {&first, &second, &item})
        buildings.CreateComponents(e, e->GetPropertySet());
    // The cast gives null both when the component is missing and when it is of another class, so
    // the ASSERT below covers the two.
    auto* a = dynamic_cast<dlCoStaticItem*>(first.GetComponent(weCOMP_DL_STATIC_ITEM));
    auto* b = dynamic_cast<dlCoStaticItem*>(second.GetComponent(weCOMP_DL_STATIC_ITEM));
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(a->GetTypeId(), weCOMP_DL_STATIC_ITEM);
    EXPECT_EQ(item.GetComponent(weCOMP_DL_STATIC_ITEM), nullptr);

    // Added in another order than created. The expected list {b, a} shows that it follows the
    // order of adding, and that the plain item, having no component, leaves no gap or null entry.
    for (weEntity* e : {&second, &item, &first})
        buildings.OnEntityAdded(0, e);
    EXPECT_EQ(buildings.GetStaticItems(), (kxVector<dlCoStaticItem*>{b, a}));
    buildings.OnEntityRemoved(0, &second);
    EXPECT_EQ(buildings.GetStaticItems(), kxVector<dlCoStaticItem*>{a});

    // Its block: the component's, then BEGIN, version 0, END.
    kxStreamBin stream;
    stream.SetDirection(kxSTREAM_WRITE);
    ASSERT_TRUE(a->Serialize(stream, 18));
    // Guards the pointer arithmetic below: end - 9 would lie before the buffer if fewer bytes had
    // been written.
    ASSERT_GE(stream.GetSize(), 9u);
    const uint8_t* end = stream.GetBuffer() + stream.GetSize();
    EXPECT_EQ(std::vector<uint8_t>(end - 9, end), (std::vector<uint8_t>{0xAA, 0xAA, 0xFF, 0xFF, 0, 0xCC, 0xCC, 0xBB, 0xBB}));

    // The first item is still in the list at this point. That the list ends up empty shows that
    // destroying a component also takes it out; the second had left when its entity was removed.
    buildings.DestroyComponents(&first);
    buildings.DestroyComponents(&second);
    EXPECT_EQ(first.GetComponent(weCOMP_DL_STATIC_ITEM), nullptr);
    EXPECT_TRUE(buildings.GetStaticItems().empty());
}

// The level display drives its buildings: its per-frame update fades them against the view camera,
// and its saved state carries their roofs and hidden masks.
struct dlLevelBuildingsTest : ::testing::Test
{
    // The display set and the loaded flag are handed to Init by address, so they are declared
    // before the level and outlive it.
    wpPropertySet display;
    uint8_t loaded = 0;
    std::unique_ptr<dlLevelManager> level;
    sgNode root; // the roofs and masks a host lists itself

    void SetUp() override
    {
        wpProperty::s_InitStatic();
        wpPropertySet::s_InitStatic();
        level = std::make_unique<dlLevelManager>();
        ASSERT_TRUE(level->Init(nullptr, &display, &loaded));
    }
    // The order is needed: the lists drop their pointers into root, then the level is destroyed,
    // and the property statics are released last, when no level uses them any more. The check on
    // level covers a SetUp that stopped early.
    void TearDown() override
    {
        if (level)
            level->GetBuildingManager()->ClearMasksAndRoofs();
        level.reset();
        for (const char* folder : {"Data/Gfx/dlLevelBuildings", "Cache/Gfx/dlLevelBuildings"})
            std::filesystem::remove_all(folder);
        wpPropertySet::s_ReleaseStatic();
        wpProperty::s_ReleaseStatic();
    }
    // A roof and a mask of these names listed in the level's building manager.
    std::pair<sgGraphic*, sgGraphic*> RoofAndMask(dlLevelManager& owner)
    {
        // Each call makes new nodes with the same two names. A state written from one manager can
        // thus be read into another, which has to find its own nodes by name.
        auto* roof = static_cast<sgGraphic*>(MakeNode(GRAPHIC, "House_ROOF", &root));
        auto* mask = static_cast<sgGraphic*>(MakeNode(GRAPHIC, "Room01_MASK", &root));
        owner.GetBuildingManager()->AddRoof(roof);
        owner.GetBuildingManager()->AddMask(mask);
        return {roof, mask};
    }
};

TEST_F(dlLevelBuildingsTest, TheUpdateFadesThePorchBeforeTheViewCamera)
{
    siNode ground;
    auto* record = new siNode;
    record->name = "Porch_FADE";
    record->classId = sgCLASS_MESH;
    record->localMatrix.SetTranslationMatrix(mmPnt3<float>(1000, 0, 0));
    ground.children.emplace_back(record);
    dlBuildingManager* buildings = level->GetBuildingManager();
    ASSERT_TRUE(buildings->ExtractBuildingScene(ground, kxString("dlLevelBuildings/Fade.sg")));
    ASSERT_TRUE(buildings->LoadBuildingScene(kxString("Data/Gfx/dlLevelBuildings/VBD_Fade.sg")));
    ASSERT_EQ(buildings->GetFades().size(), 1u);
    auto* porch = static_cast<sgGraphic*>(buildings->GetFades()[0]);
    porch->SetBoundingBox(mmAABB(-100, -100, 0, 100, 100, 200));
    porch->SetBoundingSphere(mmSphere(mmPnt3<float>(0, 0, 100), 173.2f));
    // Update receives a camera but no index, so the manager takes the active one. The fade test
    // below would hide nothing if that were not the play camera.
    ASSERT_EQ(dlBuildingManager::s_GetActiveCameraIndex(), dlBuildingManager::PLAY_CAMERA);

    mgCamera camera;
    camera.position = mmPnt3<float>(0, 0, 100);
    camera.target = mmPnt3<float>(2000, 0, 100);
    level->Update(&camera);
    EXPECT_TRUE(porch->IsHidden()) << "the view runs through the porch";
    // Turns the view from the x axis to the y axis with the eye unmoved. The porch is hidden from
    // the update before, so this one has to show it again.
    camera.target = mmPnt3<float>(0, 2000, 100);
    level->Update(&camera);
    EXPECT_FALSE(porch->IsHidden()) << "the view passes beside it";
    porch->Hide();
    level->Update(nullptr);
    EXPECT_TRUE(porch->IsHidden()) << "without a camera nothing changes";
}

TEST_F(dlLevelBuildingsTest, TheLevelStateCarriesTheHiddenRoofsAndMasks)
{
    auto [roof, mask] = RoofAndMask(*level);
    roof->Hide();
    level->GetBuildingManager()->SetMaskVisible(0, false);
    kxStreamBin out;
    out.SetDirection(kxSTREAM_WRITE);
    ASSERT_TRUE(level->LevelSerialize(out));
    const std::vector<uint8_t> written(out.GetBuffer(), out.GetBuffer() + out.GetSize());
    // The version is read at index 4, behind the 4-byte BEGIN tag, so the size is asserted first.
    ASSERT_GT(written.size(), 5u);
    EXPECT_EQ(written[4], dlLevelManager::BLOCK_VERSION);

    const struct
    {
        const char* what;
        std::vector<uint8_t> bytes;
        bool result, roofHidden, maskHidden;
        uint32_t left; // bytes not read
    } cases[] = {
        {"the state written", written, true, true, true, 0},
        // BEGIN, version 2, END: a block written before it held the burn and building blocks.
        {"an empty block", {0xAA, 0xAA, 0xFF, 0xFF, 2, 0xCC, 0xCC, 0xBB, 0xBB}, true, false, false, 0},
        // The hidden mask's name is cut: the roof read before it still applies, the masks are shown.
        {"cut inside the building block", std::vector<uint8_t>(written.begin(), written.end() - 12), false, true,
         false, 8},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // A new manager for each case, so nothing restored by one case can help the next. Its roof
        // and mask start visible.
        dlLevelManager reader;
        ASSERT_TRUE(reader.Init(nullptr, &display, &loaded));
        auto [readRoof, readMask] = RoofAndMask(reader);
        kxStreamBin in;
        in.CopyFrom(c.bytes.data(), static_cast<uint32_t>(c.bytes.size()), 0);
        in.SetDirection(kxSTREAM_READ);
        EXPECT_EQ(reader.LevelSerialize(in), c.result);
        EXPECT_EQ(readRoof->IsHidden(), c.roofHidden);
        EXPECT_EQ(readMask->IsHidden(), c.maskHidden);
        // Tells a read that ended exactly at the block's end from one that stopped early or left
        // data behind for whatever follows in the stream.
        EXPECT_EQ(in.GetRemaining(), c.left);
        reader.GetBuildingManager()->ClearMasksAndRoofs();
    }
}
