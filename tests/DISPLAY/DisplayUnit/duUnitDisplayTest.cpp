/*
 * Writes small meshes and scene files into a scratch folder, builds an item display and a unit
 * display over one scene graph, and checks what the unit display makes of entities. NewUnit
 * prepares an entity with its class and simulation parts, lets both displays add their components
 * and ties the simulated position to the drawn node. Tests that follow a unit over time enter it
 * into the level, change its simulation state, run Update with made-up frames and read the display
 * component. The remaining tests call static calculations or single components directly, partly
 * without the fixture.
 */
#include "CORE/CoreGameLoop/cglSFrameInfo.h"
#include "DISPLAY/DisplayItem/diCoGraphicPosition.h"
#include "DISPLAY/DisplayItem/diItemManager.h"
#include "DISPLAY/DisplayUnit/duCoUnit.h"
#include "DISPLAY/DisplayUnit/duUnitManager.h"
#include "DISPLAY/DisplayUnit/duWaterWall.h"
#include "DISPLAY/DisplayWorld/dwCursorManager.h"
#include "DISPLAY/DisplayWorld/dwRenderPassCallbackObject.h"
#include "GRAPHIC/GraphicElement/geBaseActor.h"
#include "GRAPHIC/GraphicElement/geResupplyLink.h"
#include "GRAPHIC/GraphicElement/geWaterWallSelection.h"
#include "IA/IAPath/iapCoNavigator.h"
#include "KXLIB/Core/kxFile.h"
#include "KXLIB/Core/kxStreamBin.h"
#include "KXLIB/Graph3D/LowLevel/mgTriMeshdata.h"
#include "KXLIB/Graph3D/Mesh/mshTriMesh.h"
#include "KXLIB/Graph3D/Mesh/mshMesh.h"
#include "KXLIB/Graph3D/LowLevel/mgCamera.h"
#include "KXLIB/SceneObject/sgMesh.h"
#include "KXLIB/math/mmFrustum.h"
#include "SIMU/SimuActor/sacCapacityReserve.h"
#include "SIMU/SimuActor/sacCoCapacity.h"
#include "SIMU/SimuActor/sacUnitCapacitiesSet.h"
#include "KXLIB/SceneGraph/sgGraphEngine.h"
#include "KXLIB/SceneImport/siGraph.h"
#include "KXLIB/SceneObject/sgActor.h"
#include "KXLIB/SceneObject/sgGraphic.h"
#include "KXLIB/SceneObject/sgParticle.h"
#include "KXLIB/SceneObject/sgRoot.h"
#include "SIMU/SimuActor/sacCoCivil.h"
#include "SIMU/SimuActor/sacCoUnit.h"
#include "SIMU/SimuActor/sacUnitCanon.h"
#include "SIMU/SimuBase/sbCoSimplePosition.h"
#include "SIMU/SimuPath/spCoPath.h"
#include "SIMU/SimuPath/spMotionState.h"
#include "WORLD/WorldBase/wbGlobalSettings.h"
#include "WORLD/WorldBase/wbSStringProperty.h"
#include "WORLD/WorldBase/wbTag.h"
#include "WORLD/WorldBase/wpPropertySet.h"
#include "WORLD/WorldEntity/weComponentType.h"
#include "WORLD/WorldEntity/weEntity.h"
#include "WORLD/WorldEntity/weEntityType.h"
#include "WORLD/WorldEntity/weWorldGlobals.h"
#include "tests/KXLIB/Core/kxErrorCapture.h"
#include "tests/support/tsScenePicking.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace
{
using P = mmPnt3<float>;

// Opens the file for writing and lets body serialize into it; a false result from body fails the
// test. An ASSERT here leaves just this helper, so the calling code goes on after a failure.
void WriteStream(const std::string& path, const std::function<bool(kxStreamIO&)>& body)
{
    fs::create_directories(fs::path(path).parent_path());
    kxFile file;
    ASSERT_TRUE(file.Open(path.c_str(), "wb"));
    file.SetDirection(kxSTREAM_WRITE);
    ASSERT_TRUE(body(file));
}

// "<folder>/<name>.mesh" and its data: one upright quad of 100 x 100 cm.
void WriteMesh(const std::string& folder, const std::string& name)
{
    // The quad stands in the plane y = 0 with its normals along -y, the side that units face. The
    // vertices go into a data file of their own, and the mesh file holds the triangles, the
    // material and the bounds.
    mgTriMeshdata data;
    data.positions = {P(-50, 0, 0), P(50, 0, 0), P(50, 0, 100), P(-50, 0, 100)};
    data.normals = kxVector<P>(4, P(0, -1, 0));
    data.name = (name + "Data").c_str();
    WriteStream(folder + "/" + name + "_unit.meshdata", [&](kxStreamIO& s) { return data.Serialize(s); });
    mshTriMesh mesh;
    mesh.GetIndices() = {0, 1, 2, 0, 2, 3};
    mesh.AddMaterial("Paint", mshVertexRange{0, 3}, mshIndexRange{0, 6});
    // The bank name is what connects the mesh to its vertices, so it has to equal the file name
    // written above, without the folder.
    mesh.GetBankName() = (name + "_unit.meshdata").c_str();
    mesh.SetBoundingBox(mmAABB(-50, 0, 0, 50, 0, 100));
    // Half the diagonal of a 100 x 100 square is 70.7, so a radius of 71 about its middle encloses
    // the quad.
    mesh.SetBoundingSphere(mmSphere(P(0, 0, 50), 71));
    WriteStream(folder + "/" + name + ".mesh", [&](kxStreamIO& s) { return mesh.Serialize(s, false); });
}

// "<folder>/<name>.mesh" and its data: a standing figure's body, 52 cm across the shoulders, 31 cm
// from toes to back, 188 cm tall (the quad's triangles stand in for it: people are picked by a box).
void WriteFigureMesh(const std::string& folder, const std::string& name)
{
    // The bounding box is deeper than the flat quad: y from -20 to 11 makes the 31 cm. The
    // farthest corner from (0, 0, 94) is sqrt(26² + 20² + 94²) = 99.6 away, so the sphere of 100
    // holds the whole box.
    mgTriMeshdata data;
    data.positions = {P(-26, 0, 0), P(26, 0, 0), P(26, 0, 188), P(-26, 0, 188)};
    data.normals = kxVector<P>(4, P(0, -1, 0));
    data.name = (name + "Data").c_str();
    WriteStream(folder + "/" + name + "_unit.meshdata", [&](kxStreamIO& s) { return data.Serialize(s); });
    mshTriMesh mesh;
    mesh.GetIndices() = {0, 1, 2, 0, 2, 3};
    mesh.AddMaterial("Paint", mshVertexRange{0, 3}, mshIndexRange{0, 6});
    mesh.GetBankName() = (name + "_unit.meshdata").c_str();
    mesh.SetBoundingBox(mmAABB(-26, -20, 0, 26, 11, 188));
    mesh.SetBoundingSphere(mmSphere(P(0, 0, 94), 100));
    WriteStream(folder + "/" + name + ".mesh", [&](kxStreamIO& s) { return mesh.Serialize(s, false); });
}

// The place defaults to the origin, so most records need just a class and a name.
struct Record
{
    int32_t classId;
    std::string name;
    P at{0, 0, 0};
};

// A scene file whose root holds the records, all directly below it, each at its place.
void WriteScene(const std::string& path, const std::vector<Record>& records)
{
    siGraph scene;
    // The nodes are made with new and handed to the graph; this function does not delete them.
    auto* root = new siNode;
    root->classId = 1;
    root->name = "root";
    scene.AddNode(root);
    for (const Record& r : records)
    {
        auto* node = new siNode;
        node->classId = r.classId;
        node->name = r.name.c_str();
        // Nodes are tied to their parent by name, so this text has to match the name given to the
        // root.
        node->parentName = "root";
        node->localMatrix.SetTranslationMatrix(r.at);
        scene.AddNode(node);
    }
    WriteStream(path, [&](kxStreamIO& s) { return scene.Serialize(s, false); });
}

// Walks the tree depth first, a node before its children, so the names come out in scene order. A
// null node gives an empty list, which lets callers pass on a failed lookup.
std::vector<std::string> MeshNames(sgINode* node)
{
    std::vector<std::string> out;
    if (!node)
        return out;
    if (node->GetClassId() == sgCLASS_MESH)
        out.push_back(node->GetName().GetText());
    for (int32_t i = 0; i < node->GetChildCount(); ++i)
        for (const std::string& name : MeshNames(node->GetChild(i)))
            out.push_back(name);
    return out;
}

// Searches the direct children alone and returns the first match. A null node ends the loop at
// once and gives null.
sgINode* Child(sgINode* node, const char* name)
{
    for (int32_t i = 0; node && i < node->GetChildCount(); ++i)
        if (std::string(node->GetChild(i)->GetName().GetText()) == name)
            return node->GetChild(i);
    return nullptr;
}

// A frame of dt seconds of real time after the previous one (a simulation step of dt ran in it when
// stepped).
cglSFrameInfo Frame(float dt, bool stepped)
{
    // The clock is shared by all tests of the process and never set back, so real time grows from
    // frame to frame across tests too. It is summed as a double and narrowed for the frame, which
    // keeps small steps from getting lost in the sum.
    static double now = 0.0;
    now += dt;
    cglSFrameInfo frame{};
    frame.dt = dt;
    // A frame without a simulation step has a step of 0 while its real time still advances.
    frame.step = stepped ? dt : 0.0f;
    frame.realTime = static_cast<float>(now);
    return frame;
}
} // namespace

// A working folder with the stand-in box, a fireman (with a LOD companion), a civilian, a truck with
// four wheels and a nozzle, dead models; a level scene; the item display (which gives the drawn
// position and damage display) and the unit display on it.
class duUnitTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // mkdtemp overwrites the X characters in place, so the pattern must be a writable array
        // and not a pointer to a literal.
        char folder[] = "/tmp/duunit_XXXXXX";
        ASSERT_NE(::mkdtemp(folder), nullptr);
        m_root = folder;
        m_previous = fs::current_path();
        // The displays open their files by paths relative to the working directory, such as
        // Data/Gfx/Unit. The previous directory is kept for TearDown.
        fs::current_path(m_root);
        m_globals.emplace(weWorldGlobals::STATICS | weWorldGlobals::UIDS);
        ASSERT_TRUE(wbGlobalSettings::s_Create());
        for (const char* mesh : {"NoItemBox", "Body", "BodyLod", "Civ", "Cabin", "Corpse"})
            WriteMesh("Data/Gfx/Meshes", mesh);
        for (const char* folder : {"Data/Gfx/Placeable", "Data/Gfx/Unit/Fireman", "Data/Gfx/Unit/Civilian",
                                   "Data/Gfx/Unit/FireVehicle"})
            fs::create_directories(folder);
        // Each mesh and its data file are copied beside the scenes of every kind, so any scene can
        // name any of these meshes.
        for (const char* mesh : {"NoItemBox", "Body", "BodyLod", "Civ", "Cabin", "Corpse"})
            for (const char* folder : {"Data/Gfx/Placeable", "Data/Gfx/Unit/Fireman", "Data/Gfx/Unit/Civilian",
                                       "Data/Gfx/Unit/FireVehicle"})
            {
                fs::copy_file(std::string("Data/Gfx/Meshes/") + mesh + ".mesh",
                              std::string(folder) + "/" + mesh + ".mesh", fs::copy_options::overwrite_existing);
                fs::copy_file(std::string("Data/Gfx/Meshes/") + mesh + "_unit.meshdata",
                              std::string(folder) + "/" + mesh + "_unit.meshdata",
                              fs::copy_options::overwrite_existing);
            }
        WriteScene("Data/Gfx/Placeable/noitem.sg", {{sgCLASS_MESH, "NoItemBox"}});
        WriteScene("Data/Gfx/Unit/Fireman/Pompier.sg", {{sgCLASS_MESH, "Body"}, {sgCLASS_DUMMY, "dum_Sprinkler1", {0, -40, 120}}});
        // The companion holds a mesh of another name than the full model, so the mesh names tell
        // which of the two files was loaded.
        WriteScene("Data/Gfx/Unit/Fireman/Pompier_LOD.sg", {{sgCLASS_MESH, "BodyLod"}});
        WriteScene("Data/Gfx/Unit/Fireman/Corpse.sg", {{sgCLASS_MESH, "Corpse"}});
        WriteScene("Data/Gfx/Unit/Civilian/Walker.sg", {{sgCLASS_MESH, "Civ"}});
        // This companion exists although civilians must not use it: were it taken, the test would
        // find NoItemBox instead of Civ.
        WriteScene("Data/Gfx/Unit/Civilian/Walker_LOD.sg", {{sgCLASS_MESH, "NoItemBox"}});
        WriteScene("Data/Gfx/Unit/FireVehicle/Truck.sg",
                   {{sgCLASS_MESH, "Cabin"},
                    {sgCLASS_DUMMY, "wheel_FR", {100, -200, 50}},
                    {sgCLASS_DUMMY, "wheel_FL", {-100, -200, 50}},
                    {sgCLASS_DUMMY, "wheel_RR", {100, 200, 50}},
                    {sgCLASS_DUMMY, "wheel_RL", {-100, 200, 50}},
                    {sgCLASS_DUMMY, "dum_Sprinkler1", {0, 0, 300}}});
        // The graph is built on the picking object's actions, so m_picking has to exist before it
        // and outlive it.
        m_graph = std::make_unique<sgGraphEngine>(&m_picking.GetActions());
        m_items = std::make_unique<diItemManager>();
        ASSERT_TRUE(m_items->Init(m_graph.get()));
        m_units = std::make_unique<duUnitManager>();
        ASSERT_TRUE(m_units->Init(m_graph.get()));
    }
    // Entities go first, then the two displays, the graph and the global tables, the reverse of
    // the order in which they were built.
    void TearDown() override
    {
        for (auto& entity : m_entities)
        {
            // The position still points at the unit's node. It has to let go before the unit
            // display destroys that node.
            if (auto* position = dynamic_cast<sbCoSimplePosition*>(entity->GetComponent(weCOMP_SB_SIMPLE_POSITION)))
                position->AttachNode(nullptr);
            // The unit display created its components after the item display, and they are taken
            // away before it.
            m_units->DestroyComponents(entity.get());
            m_items->DestroyComponents(entity.get());
            entity->DestroyComponents();
        }
        // The property sets of the entities refer to their class as a template, so the classes are
        // freed after the entities.
        m_entities.clear();
        m_classes.clear();
        m_units->Release();
        m_units.reset();
        m_items->Release();
        m_items.reset();
        m_graph.reset();
        wbGlobalSettings::s_Destroy();
        m_globals.reset();
        // With an error code these calls report failures without throwing out of TearDown. The
        // scratch folder is left before it is removed, so the process does not sit in a deleted
        // directory.
        std::error_code ec;
        fs::current_path(m_previous, ec);
        fs::remove_all(m_root, ec);
    }

    // An aggregate with defaults: tests give the leading values by position, as in
    // Options{"Truck", "", true}, and set the later ones by name. An empty text means that the
    // class does not declare the property.
    struct Options
    {
        const char* model = "";
        const char* deadModel = "";
        bool simulated = true; // a unit (or civilian) component and a position
        bool canon = false;    // the unit carries a water canon
        const char* wallModel = ""; // DISPLAY.WaterWallModel
        const char* jet = "";       // DISPLAY.WaterSprinkler
        bool navigator = false;     // a path and the navigator that reads its speed status
        float resupplyRadius = -1.0f; // from 0: a capacity set that resupplies within this radius
    };

    // An entity of the type whose class names the model; its display components are made.
    weEntity* NewUnit(uint16_t type, const Options& o)
    {
        // The class gets a property only for an option that is not empty, so a unit without a jet
        // or dead model has a class that does not mention one.
        auto classSet = std::make_unique<wpPropertySet>();
        if (*o.model)
            static_cast<wbSStringProperty*>(classSet->DeclareString("DISPLAY", "Model", nullptr, wpFLAG_KEPT))
                ->SetString(o.model);
        if (*o.wallModel)
            static_cast<wbSStringProperty*>(classSet->DeclareString("DISPLAY", "WaterWallModel", nullptr, wpFLAG_KEPT))
                ->SetString(o.wallModel);
        if (*o.jet)
            static_cast<wbSStringProperty*>(classSet->DeclareString("DISPLAY", "WaterSprinkler", nullptr, wpFLAG_KEPT))
                ->SetString(o.jet);
        if (*o.deadModel)
            static_cast<wbSStringProperty*>(classSet->DeclareString("DISPLAY", "DeadModel", nullptr, wpFLAG_KEPT))
                ->SetString(o.deadModel);
        auto entity = std::make_unique<weEntity>();
        entity->SetType(type);
        entity->SetName("unit01");
        wpPropertySet* props = entity->GetPropertySet();
        props->SetTemplate(classSet.get());
        // Only the class's Model was given a text, while this declaration passes null; the model
        // names seen in the tests therefore come from the class.
        props->DeclareString("DISPLAY", "Model", nullptr, wpFLAG_KEPT);
        if (o.simulated)
        {
            auto* simple = new sbCoSimplePosition;
            simple->Init(entity.get(), props, weCOMP_SB_SIMPLE_POSITION);
            simple->SetTeleportMode(true);
            entity->AddComponent(simple);
            // A civilian gets the civil component and every other type the unit component, so the
            // canon option has an effect on non-civilians alone.
            if (type == sbENTITY_CIVIL)
            {
                auto* civil = new sacCoCivil;
                civil->Init(entity.get(), props, weCOMP_SAC_CIVIL);
                entity->AddComponent(civil);
            }
            else
            {
                auto* unit = new sacCoUnit;
                unit->Init(entity.get(), props, weCOMP_SAC_UNIT);
                entity->AddComponent(unit);
                if (o.canon)
                    unit->GiveCanonPart(props);
            }
        }
        // Two kinds of non-supplier can be made: a negative radius leaves out the capacity
        // component, while 0 adds one whose radius supplies nobody.
        if (o.resupplyRadius >= 0.0f)
        {
            auto* capacity = new sacCoCapacity;
            capacity->Init(entity.get(), props, weCOMP_SAC_CAPACITY);
            entity->AddComponent(capacity);
            // The reserve is not taken for granted; without one the radius option has no effect.
            if (sacCapacityReserve* reserve = capacity->GetReserve())
                reserve->resupplyRadius = o.resupplyRadius;
        }
        if (o.navigator)
        {
            auto* path = new spCoPath;
            path->InitPath(entity.get(), nullptr, 0, nullptr);
            entity->AddComponent(path);
            auto* navigator = new iapCoNavigator;
            navigator->InitNavigator(entity.get(), nullptr, weCOMP_IAP_NAVIGATOR, nullptr);
            entity->AddComponent(navigator);
        }
        // The item display comes first because it provides the drawn position and damage display
        // that the unit display works with.
        m_items->CreateComponents(entity.get(), props);
        m_units->CreateComponents(entity.get(), props);
        // The position is tied to the node only if both exist: an entity without simulation has no
        // position, and one whose model could not be set up has no unit display.
        if (duCoUnit* unit = UnitOf(entity.get()))
            if (auto* simple = dynamic_cast<sbCoSimplePosition*>(entity->GetComponent(weCOMP_SB_SIMPLE_POSITION)))
                simple->AttachNode(unit->GetNode());
        m_classes.push_back(std::move(classSet));
        // The vectors hold pointers, so the returned entity keeps its address while later units
        // are added. It stays valid until TearDown.
        m_entities.push_back(std::move(entity));
        return m_entities.back().get();
    }
    // The result is null when the entity has no unit display, which the tests for items and for
    // lost models check.
    static duCoUnit* UnitOf(weEntity* entity) { return static_cast<duCoUnit*>(entity->GetComponent(weCOMP_DU_UNIT)); }
    static sbCoSimplePosition* PositionOf(weEntity* entity)
    {
        return static_cast<sbCoSimplePosition*>(entity->GetComponent(weCOMP_SB_SIMPLE_POSITION));
    }
    // Looks for the unit component first and then for the civil one, so tests can set a vital
    // state without knowing the kind. It gives null for an entity without simulation.
    static sacCoSimuActor* ActorOf(weEntity* entity)
    {
        if (weComponent* c = entity->GetComponent(weCOMP_SAC_UNIT))
            return static_cast<sacCoSimuActor*>(c);
        return static_cast<sacCoSimuActor*>(entity->GetComponent(weCOMP_SAC_CIVIL));
    }

    fs::path m_root, m_previous;
    std::optional<weWorldGlobals> m_globals;
    tsScenePicking m_picking;
    std::unique_ptr<sgGraphEngine> m_graph;
    std::unique_ptr<diItemManager> m_items;
    std::unique_ptr<duUnitManager> m_units;
    std::vector<std::unique_ptr<wpPropertySet>> m_classes;
    std::vector<std::unique_ptr<weEntity>> m_entities;
};

TEST_F(duUnitTest, TheModelComesFromTheKindsFolderWithTheLevelOfDetailRuleAndTheStandInBox)
{
    const struct
    {
        const char* name;
        uint16_t type;
        const char* model;
        int32_t quality;
        const char* file;
        std::vector<std::string> meshes;
        int32_t classId;
        std::vector<std::string> traces;
    } cases[] = {
        {"no model: the stand-in", sbENTITY_FIREMAN, "", 1, "Data\\Gfx\\Placeable\\noitem.sg", {"NoItemBox"},
         geFireman::CLASS_ID, {}},
        {"a fireman at full quality", sbENTITY_FIREMAN, "Pompier", 1, "Data/Gfx/Unit/Fireman/Pompier.sg", {"Body"},
         geFireman::CLASS_ID, {}},
        {"a fireman at quality 2 takes the LOD file", sbENTITY_FIREMAN, "Pompier", 2,
         "Data/Gfx/Unit/Fireman/Pompier_LOD.sg", {"BodyLod"}, geFireman::CLASS_ID, {}},
        {"a civilian never takes a LOD file", sbENTITY_CIVIL, "Walker", 2, "Data/Gfx/Unit/Civilian/Walker.sg", {"Civ"},
         geFireman::CLASS_ID, {}},
        {"a vehicle is a plain actor", sbENTITY_FIREVEHICLE, "Truck", 2, "Data/Gfx/Unit/FireVehicle/Truck.sg",
         {"Cabin"}, sgCLASS_ACTOR, {}},
        {"a missing model: traced, the stand-in", sbENTITY_FIREVEHICLE, "Lost", 1, "Data\\Gfx\\Placeable\\noitem.sg",
         {"NoItemBox"}, sgCLASS_ACTOR, {"File Data/Gfx/Unit/FireVehicle/Lost.sg does not exist."}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The quality has to be set before the unit is made, because the model file is chosen
        // while its components are created.
        wbGlobalSettings::s_Get()->options.characterQuality = c.quality;
        kxErrorCapture reports({kxERR_TRACE});
        weEntity* entity = NewUnit(c.type, Options{c.model, "", false});
        duCoUnit* unit = UnitOf(entity);
        ASSERT_NE(unit, nullptr);
        EXPECT_STREQ(unit->GetModelFile().GetText(), c.file);
        ASSERT_NE(unit->GetActor(), nullptr);
        EXPECT_EQ(unit->GetNode(), unit->GetActor());
        // The actor's class goes by people against vehicles and not by the exact type: a civilian
        // gets a geFireman as well.
        EXPECT_EQ(unit->GetActor()->GetClassId(), c.classId);
        EXPECT_EQ(unit->GetActor()->GetParent(), nullptr) << "built detached";
        EXPECT_EQ(MeshNames(unit->GetNode()), c.meshes);
        EXPECT_EQ(unit->GetNode()->GetUserData(), reinterpret_cast<uintptr_t>(entity)) << "picking finds the entity";
        // The whole list is compared, so an unexpected extra trace fails the case as well as a
        // lacking one.
        EXPECT_EQ(reports.Texts(kxERR_TRACE), c.traces);
    }
}

TEST_F(duUnitTest, WithoutTheStandInAUnitWithoutModelIsNotStored)
{
    fs::remove("Data/Gfx/Placeable/noitem.sg");
    kxErrorCapture reports({kxERR_FAILED, kxERR_TRACE});
    weEntity* entity = NewUnit(sbENTITY_FIREMAN, Options{"Lost", "", false});
    EXPECT_EQ(UnitOf(entity), nullptr);
    EXPECT_EQ(reports.Texts(kxERR_TRACE),
              (std::vector<std::string>{"File Data/Gfx/Unit/Fireman/Lost.sg does not exist.",
                                        "File Data\\Gfx\\Placeable\\noitem.sg does not exist."}));
    EXPECT_EQ(reports.Texts(kxERR_FAILED),
              std::vector<std::string>{"Entity [unit01] is displayed without its model: it could not be set up."});
    // Entering the level must cope with an entity that has no unit display and add nothing to the
    // active list.
    m_units->OnEntityEnterLevel(0, entity);
    EXPECT_TRUE(m_units->GetActiveUnits().empty());
}

TEST_F(duUnitTest, PeopleHaveFourActionPointsAroundThemAndAPickingBoxByState)
{
    weEntity* entity = NewUnit(sbENTITY_FIREMAN, Options{"Pompier", "", true});
    duCoUnit* unit = UnitOf(entity);
    ASSERT_NE(unit, nullptr);
    // Every point stands 50 cm from the middle and faces it: position plus 50 times forward is the
    // origin. For dum_action2 that is (50, 0, 0) + 50 * (-1, 0, 0) = (0, 0, 0).
    const struct
    {
        const char* name;
        P at;
        P forward; // the dummy's -y axis in the actor's frame
    } points[] = {{"dum_action1", {0, -50, 0}, {0, 1, 0}},
                  {"dum_action2", {50, 0, 0}, {-1, 0, 0}},
                  {"dum_action3", {0, 50, 0}, {0, -1, 0}},
                  {"dum_action4", {-50, 0, 0}, {1, 0, 0}}};
    for (const auto& p : points)
    {
        SCOPED_TRACE(p.name);
        sgINode* dummy = Child(unit->GetActor(), p.name);
        ASSERT_NE(dummy, nullptr);
        EXPECT_EQ(dummy->GetClassId(), sgCLASS_DUMMY);
        const P at = dummy->GetLocalPosition();
        EXPECT_NEAR(at.x, p.at.x, 1e-3f);
        EXPECT_NEAR(at.y, p.at.y, 1e-3f);
        EXPECT_NEAR(at.z, p.at.z, 1e-3f);
        P forward;
        // Models look along their -y axis, so the negated y axis of the dummy is the direction in
        // which somebody standing there faces.
        dummy->GetLocalMatrix().GetYAxisNegated(forward);
        EXPECT_NEAR(forward.x, p.forward.x, 1e-3f);
        EXPECT_NEAR(forward.y, p.forward.y, 1e-3f);
    }

    auto* fireman = static_cast<geFireman*>(unit->GetActor());
    sacCoSimuActor* actor = ActorOf(entity);
    // Two boxes cover the four states: an upright one of 140 x 140 x 200 for normal and shocked,
    // and a lying one of 160 x 320 x 80 for fainted and dead.
    const struct
    {
        int32_t state;
        mmAABB box;
    } states[] = {{sacVITAL_NORMAL, {-70, -70, 0, 70, 70, 200}},
                  {sacVITAL_SHOCKED, {-70, -70, 0, 70, 70, 200}},
                  {sacVITAL_FAINTED, {-80, -160, 0, 80, 160, 80}},
                  {sacVITAL_DEAD, {-80, -160, 0, 80, 160, 80}}};
    // The manager updates its active units, so the unit has to enter the level before a change of
    // state can reach its box.
    m_units->OnEntityEnterLevel(0, entity);
    for (const auto& s : states)
    {
        SCOPED_TRACE(s.state);
        actor->SetVitalState(s.state);
        const cglSFrameInfo frame = Frame(0.02f, false);
        m_units->Update(&frame);
        EXPECT_EQ(fireman->GetPickingBox().min.y, s.box.min.y);
        EXPECT_EQ(fireman->GetPickingBox().max.y, s.box.max.y);
        EXPECT_EQ(fireman->GetPickingBox().max.z, s.box.max.z);
        EXPECT_EQ(fireman->GetPickingBox().min.x, s.box.min.x);
    }
}

// A crew standing before its truck, picked through the display's cursor as a click picks: a man is
// picked by his picking box of 140 x 140 x 200 cm, wider than his figure (52 cm wide here), so a ray
// through his chest, his head or the ground beside his feet within the box picks him; where the ray
// meets a man's drawn figure, he is picked before the men whose boxes alone it crossed in front of him
// (the front man's box overlaps the middle man's chest on the screen, his figure does not); where it
// meets no figure, the nearest box first. A ray through the ground clearly outside every box picks
// nobody. The truck's sphere is crossed by every ray's line without its body being hit: it is no hit
// of its own, and does not shift the hits behind it onto another man's point.
TEST_F(duUnitTest, AStandingManIsPickedByHisFigureFirstThenWithinHisPickingBoxTheNearestFirst)
{
    // The fixture's Body mesh is 100 cm wide, too close to the box of 140 for this test. A figure
    // of 52 cm leaves wide margins where the box is hit beside the body.
    WriteFigureMesh("Data/Gfx/Unit/Fireman", "Figure");
    WriteScene("Data/Gfx/Unit/Fireman/Figure.sg", {{sgCLASS_MESH, "Figure"}});
    weEntity* truck = NewUnit(sbENTITY_FIREVEHICLE, Options{"Truck"});
    // The pose holds the ground coordinates twice, in x and y and in position, and both are filled
    // so that they agree.
    const auto place = [](weEntity* e, const P& at) {
        sbSPosition pose;
        pose.x = at.x;
        pose.y = at.y;
        pose.position = at;
        PositionOf(e)->Place(pose);
    };
    // The truck first in the scene, 6 m behind the crew, with the sphere of a truck's size.
    place(truck, P(0, 600, 0));
    // About y = 600 with a radius of 500 the sphere reaches up to y = 100, just behind the men, so
    // rays aimed at them run on into it.
    UnitOf(truck)->GetActor()->SetBoundingSphere(mmSphere(P(0, 0, 150), 500.0f));
    UnitOf(truck)->GetActor()->SetParent(m_graph->GetRoot());
    m_units->OnEntityEnterLevel(0, truck);
    // Left, middle and right 1.6 m apart (their boxes 20 cm apart); the front man 1.5 m before the
    // middle one and 60 cm to his right, his box over the middle man's figure on the screen, his own
    // figure beside it.
    const P at[] = {P(-160, 0, 0), P(0, 0, 0), P(160, 0, 0), P(60, -150, 0)};
    // In numbers: the middle man's box spans x from -70 to 70 and his figure -26 to 26. The front
    // man's box spans -10 to 130 at y from -220 to -80, his figure 34 to 86.
    std::vector<weEntity*> men;
    for (const P& p : at)
    {
        men.push_back(NewUnit(sbENTITY_FIREMAN, Options{"Figure"}));
        place(men.back(), p);
        // Actors are built detached; a pick searches the scene below the root, so each one is hung
        // there first.
        UnitOf(men.back())->GetActor()->SetParent(m_graph->GetRoot());
        m_units->OnEntityEnterLevel(0, men.back());
    }
    const cglSFrameInfo frame = Frame(0.02f, false);
    // One update lets the units set their picking boxes from their vital state before the first
    // pick.
    m_units->Update(&frame);
    for (weEntity* man : men)
    {
        const mmAABB& box = static_cast<geFireman*>(UnitOf(man)->GetActor())->GetPickingBox();
        EXPECT_EQ(box.min.x, -70.0f) << "the standing box, wider than the figure";
        EXPECT_EQ(box.min.y, -70.0f);
        EXPECT_EQ(box.max.x, 70.0f);
        EXPECT_EQ(box.max.z, 200.0f) << "the standing box, taller than the figure";
    }

    dwCursorManager cursors;
    cursors.Init(m_graph.get(), m_graph->GetRoot(), nullptr, nullptr, nullptr);
    // From here the ray to the middle man's head is still 203 high where it leaves the front box,
    // above its 200. The ray to his chest is 187 high at y = -150 and x = 0: inside that box, but
    // left of the front figure.
    const P eye(0, -1500, 700); // the play camera's height and slant over the crew
    const auto picked = [&](const P& target) -> weEntity* {
        kxVector<dwPickedNodeInfos> hits;
        const mmLine ray{eye, mmNormalize(target - eye)};
        const sgINode* node = cursors.Pick(ray, hits);
        // Small values in the user data are not addresses, so a node counts as an entity only from
        // 4096 up. No hit at all gives null, just like a node without an entity.
        return node && node->GetUserData() >= 4096 ? reinterpret_cast<weEntity*>(node->GetUserData()) : nullptr;
    };
    // Ground 30 cm right of the middle man passes the front man at x = 27, outside his figure from
    // 34 on, and misses the middle figure, which ends at 26. Only boxes are left, and the front
    // one is nearest. At 1.1 m right of the right man x is 270, while his box ends at 230.
    const struct
    {
        const char* name;
        P target;
        weEntity* expected;
    } cases[] = {
        {"left man's chest", at[0] + P(0, 0, 130), men[0]},
        {"left man's head", at[0] + P(0, 0, 175), men[0]},
        {"right man's chest", at[2] + P(0, 0, 130), men[2]},
        {"right man's head", at[2] + P(0, 0, 175), men[2]},
        {"middle man's head, over the front man's box", at[1] + P(0, 0, 175), men[1]},
        {"middle man's chest, through the front man's box beside his figure", at[1] + P(0, 0, 130), men[1]},
        {"middle man's legs, through the front man's box beside his figure", at[1] + P(0, 0, 60), men[1]},
        {"front man's chest, before the middle man's box", at[3] + P(0, 0, 130), men[3]},
        {"front man's head", at[3] + P(0, 0, 175), men[3]},
        {"ground 30 cm right of the middle man, through the front man's box, beside both figures",
         at[1] + P(30, 0, 0), men[3]},
        {"waist height 50 cm right of the right man, beside his figure in his box", at[2] + P(50, 0, 90), men[2]},
        {"ground 50 cm left of the left man, beside his figure in his box", at[0] + P(-50, 0, 0), men[0]},
        {"ground 1.1 m right of the right man, 40 cm beyond his box", at[2] + P(110, 0, 0), nullptr},
        {"ground 1.1 m left of the left man, 40 cm beyond his box", at[0] + P(-110, 0, 0), nullptr},
        {"waist height 1.1 m right of the right man", at[2] + P(110, 0, 90), nullptr},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(picked(c.target), c.expected);
    }
    // The cursor was given the graph and its root, so it is released before the scene is taken
    // apart.
    cursors.Release();
    for (weEntity* e : men)
    {
        m_units->OnEntityLeaveLevel(0, e);
        // The actors come off the root before TearDown, where the unit display destroys them with
        // their components.
        UnitOf(e)->GetActor()->SetParent(nullptr);
    }
    m_units->OnEntityLeaveLevel(0, truck);
    UnitOf(truck)->GetActor()->SetParent(nullptr);
}

// Timeline after death: the dead model appears at 4 s, the living one then sinks 100 cm within 3 s
// and is hidden at 7 s. The runs below stop at 3.9, 4.1, 5.6 and 7.2 s, one on each side of the
// switches and one in the middle of the burial.
TEST_F(duUnitTest, ADeadUnitShowsItsDeadModelAfterTheDecayThenSinksItsDrawnNodeOnlyAndHides)
{
    for (const uint16_t type : {sbENTITY_FIREMAN, sbENTITY_CIVIL})
    {
        SCOPED_TRACE(type);
        // A civilian's dead model is looked up in the firemen's folder.
        weEntity* entity = NewUnit(type, Options{type == sbENTITY_CIVIL ? "Walker" : "Pompier", "Corpse", true});
        duCoUnit* unit = UnitOf(entity);
        ASSERT_NE(unit, nullptr);
        ASSERT_NE(unit->GetDeadModel(), nullptr);
        sbCoSimplePosition* position = PositionOf(entity);
        position->SetTeleportMode(true);
        sgRoot* level = m_graph->GetRoot();
        unit->GetActor()->SetParent(level);
        sbSPosition pose;
        pose.position = P(300, 400, 10);
        position->Place(pose);
        m_units->OnEntityEnterLevel(0, entity);
        ActorOf(entity)->SetVitalState(sacVITAL_DEAD);

        const auto run = [&](float seconds) {
            // Rounding matters: 3.9 / 0.1 in floats can fall just below 39, and cutting off the
            // fraction would lose a frame.
            for (int i = 0; i < int(std::lround(seconds / 0.1f)); ++i)
            {
                const cglSFrameInfo frame = Frame(0.1f, false);
                m_units->Update(&frame);
            }
        };
        run(3.9f);
        EXPECT_FALSE(unit->IsDeadModelShown()) << "not before DeadDecayTime";
        run(0.2f);
        EXPECT_TRUE(unit->IsDeadModelShown());
        run(1.5f); // 1.6 s into the 3 s burial
        sbSPosition drawn, simulated;
        // Two poses are compared: the graphic one includes the sinking, the other is the
        // simulation's. At 1.6 s of 3 s the drawn height is 10 - 53.3 = -43.3 while the simulated
        // one stays 10.
        position->GetGraphicPosition(drawn);
        position->GetPosition(simulated);
        EXPECT_NEAR(drawn.position.z, 10.0f - 100.0f * 1.6f / 3.0f, 0.5f) << "the drawn node sinks";
        EXPECT_FLOAT_EQ(simulated.position.z, 10.0f) << "the simulated pose stays where the unit died";
        EXPECT_FALSE(unit->GetActor()->IsHidden());
        run(1.6f);
        EXPECT_TRUE(unit->GetActor()->IsHidden()) << "buried";
        position->GetPosition(simulated);
        EXPECT_FLOAT_EQ(simulated.position.z, 10.0f);

        // Leaving the dead state takes the dead model away and starts the timer again.
        ActorOf(entity)->SetVitalState(sacVITAL_NORMAL);
        run(0.1f);
        EXPECT_FALSE(unit->IsDeadModelShown());
        // The timer is back at 0, so a later death has to wait for the full decay time again.
        EXPECT_EQ(unit->GetDeadTimer(), 0.0f);
        ActorOf(entity)->SetVitalState(sacVITAL_DEAD);
        // Two seconds dead and three alive make five, past the 4 s. A timer that ran on after the
        // recovery would show the dead model here.
        run(2.0f);
        ActorOf(entity)->SetVitalState(sacVITAL_NORMAL);
        run(3.0f);
        EXPECT_FALSE(unit->IsDeadModelShown()) << "left the dead state before the decay";
        m_units->OnEntityLeaveLevel(0, entity);
        unit->GetActor()->SetParent(nullptr);
    }
}

TEST_F(duUnitTest, AVehicleRollsItsWheelsForwardAndBackMirroringItsSteering)
{
    weEntity* entity = NewUnit(sbENTITY_FIREVEHICLE, Options{"Truck", "", true});
    duCoUnit* unit = UnitOf(entity);
    ASSERT_NE(unit, nullptr);
    auto* simulated = static_cast<sacCoUnit*>(entity->GetComponent(weCOMP_SAC_UNIT));
    // Truck.sg has four dummies named wheel_FR, wheel_FL, wheel_RR and wheel_RL; the display finds
    // them in the model and gives them to the simulated unit.
    ASSERT_EQ(simulated->GetWheels().size(), 4u) << "bound by the unit display";
    sbCoSimplePosition* position = PositionOf(entity);
    position->SetTeleportMode(false);
    m_units->OnEntityEnterLevel(0, entity);

    // Drives along -y (forward) turning left, then along +y (reversing) with the same turn.
    const auto drive = [&](float dy) {
        // Each drive starts from the angle that the previous one left, so the result is a
        // difference and not the absolute angle.
        float wheel = unit->GetWheelAngle();
        float steering = 0.0f;
        bool rolled = false;
        for (int i = 0; i < 30; ++i)
        {
            // The simulated pose is read, advanced and moved on each frame: 20 cm along y and 0.02
            // rad of turn. Over 30 frames that is 6 m and 0.6 rad in 1.2 s.
            sbSPosition pose;
            position->GetPosition(pose);
            pose.position.y += dy;
            pose.rotation.z += 0.02f;
            position->Move(pose, false);
            const cglSFrameInfo frame = Frame(0.04f, true);
            m_units->Update(&frame);
            if (unit->GetWheelAngle() != wheel)
                rolled = true;
            // Keeps the last steering that was not 0, since a frame in which the drawn vehicle did
            // not turn would otherwise wipe out the value.
            if (unit->GetSteering() != 0.0f)
                steering = unit->GetSteering();
        }
        EXPECT_TRUE(rolled);
        return std::make_pair(unit->GetWheelAngle() - wheel, steering);
    };
    const auto forward = drive(-20.0f);
    EXPECT_GT(forward.first, 0.0f) << "forward rolls the wheels forward";
    EXPECT_NE(forward.second, 0.0f);
    const auto backward = drive(20.0f);
    EXPECT_LT(backward.first, 0.0f) << "reversing rolls them back";
    // A negative product means that the two steerings have opposite signs, whichever sign the left
    // turn had.
    EXPECT_LT(backward.second * forward.second, 0.0f) << "and mirrors the steering";
    const kxVector<sgINode*>& wheels = simulated->GetWheels();
    for (size_t k = 0; k < wheels.size(); ++k)
    {
        SCOPED_TRACE(wheels[k]->GetName().GetText());
        // Rolling and steering may turn a wheel but not carry it away, so its place is compared
        // with the one stored when the wheels were bound.
        P at = wheels[k]->GetLocalPosition();
        EXPECT_NEAR(at.x, simulated->GetWheelPositions()[k].x, 1e-3f) << "kept at their rest place";
        EXPECT_NEAR(at.y, simulated->GetWheelPositions()[k].y, 1e-3f);
    }
    m_units->OnEntityLeaveLevel(0, entity);
}

TEST_F(duUnitTest, VehiclesAndCanonsCarryTheirSupplyLinksOnTheirNodeFedFromTheUnitsLists)
{
    // The options are passed by value, so a case can be written as a base plus a radius in one
    // expression.
    const auto with = [](Options o, float radius) {
        o.resupplyRadius = radius;
        return o;
    };
    // A link exists for a unit with simulation and capacities that either supplies within a radius
    // above 0 or carries a canon. The canon gets one at a radius of 0 too, because it is on the
    // receiving end, and so its link is the reversed one.
    const struct
    {
        const char* name;
        uint16_t type;
        Options options;
        bool link, reversed;
    } cases[] = {
        {"a supplying vehicle: links to what it feeds", sbENTITY_FIREVEHICLE, with(Options{"Truck", "", true}, 250.0f),
         true, false},
        {"a vehicle that supplies nobody: none", sbENTITY_FIREVEHICLE, with(Options{"Truck", "", true}, 0.0f), false,
         false},
        {"a supplying fireman: links too", sbENTITY_FIREMAN, with(Options{"Pompier", "", true}, 100.0f), true, false},
        {"a canon: its hose from its supplier", sbENTITY_FIREMAN, with(Options{"Pompier", "", true, true}, 0.0f), true,
         true},
        {"a fireman: none", sbENTITY_FIREMAN, with(Options{"Pompier", "", true}, 0.0f), false, false},
        {"a unit without capacities: none", sbENTITY_FIREVEHICLE, Options{"Truck", "", true}, false, false},
        {"a vehicle without simulation: none", sbENTITY_FIREVEHICLE, with(Options{"Truck", "", false}, 250.0f), false,
         false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        weEntity* entity = NewUnit(c.type, c.options);
        duCoUnit* unit = UnitOf(entity);
        ASSERT_NE(unit, nullptr);
        diResupplyLink* link = unit->GetResupplyLink();
        ASSERT_EQ(link != nullptr, c.link);
        if (!link)
            continue;
        geResupplyLink* marker = link->GetMarker();
        EXPECT_EQ(marker->GetParent(), unit->GetNode());
        EXPECT_TRUE(marker->IsInView());
        EXPECT_EQ(marker->IsReversed(), c.reversed);

        cglSFrameInfo frame{};
        // The phase advances by the frame time, from 0 to 0.25 after a single update. Nobody is
        // being supplied, so the list of targets stays empty.
        frame.dt = 0.25f;
        unit->Update(&frame);
        EXPECT_TRUE(marker->GetTargets().empty());
        EXPECT_FLOAT_EQ(marker->GetPhase(), 0.25f);
        // A squared length of 0 means that the marker sits at the origin of the unit's node and
        // moves along with it.
        const mmPnt3<float> local = marker->GetLocalPosition();
        EXPECT_FLOAT_EQ(local.x * local.x + local.y * local.y + local.z * local.z, 0.0f);
    }
}

TEST_F(duUnitTest, AWaterCanonHasItsWallMarkerAndACurtainOnlyWhenItsModelExists)
{
    // The nozzle of this model is called dum_Sprinkler2, not dum_Sprinkler1 as in Pompier.sg. The
    // wall's actor is expected below it.
    WriteScene("Data/Gfx/Unit/Fireman/Canon.sg", {{sgCLASS_MESH, "Body"}, {sgCLASS_DUMMY, "dum_Sprinkler2", {0, -40, 120}}});
    fs::create_directories("Data/Gfx/Effect");
    WriteScene("Data/Gfx/Effect/Curtain.sg",
               {{sgCLASS_PCLOUD, "Mist"}, {sgCLASS_GRAVITY, "Pull"}, {sgCLASS_SUPER_SPRAY, "Spray"}});
    // The effect file lists cloud, gravity, spray. The wall must come out with the spray first and
    // the cloud second, and with the gravity counted apart from the two particle systems.
    const struct
    {
        const char* name;
        bool canon;
        const char* wallModel;
        bool marker;
        size_t particles, gravities;
    } cases[] = {
        {"the curtain: sprays then clouds, gravities out", true, "Curtain", true, 2, 1},
        {"no model: the marker alone", true, "", true, 0, 0},
        {"a missing model: the marker alone, nothing said", true, "Lost", true, 0, 0},
        {"no canon: no wall", false, "Curtain", false, 0, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        kxErrorCapture errors{kxERR_FAILED};
        weEntity* entity = NewUnit(sbENTITY_FIREMAN, Options{"Canon", "", true, c.canon, c.wallModel});
        duCoUnit* unit = UnitOf(entity);
        ASSERT_NE(unit, nullptr);
        duWaterWall* wall = unit->GetWaterWall();
        ASSERT_EQ(wall != nullptr, c.marker);
        if (!wall)
            continue;
        // A model that is not there is a normal case for the wall, so none of the captured
        // failures may mention the effect folder.
        for (const std::string& text : errors.Texts(kxERR_FAILED))
            EXPECT_EQ(text.find("Effect"), std::string::npos) << text;
        EXPECT_STREQ(wall->GetModel().GetText(), c.wallModel);
        ASSERT_NE(wall->GetMarker(), nullptr);
        EXPECT_EQ(wall->GetParticles().size(), c.particles);
        EXPECT_EQ(wall->GetGravityCount(), c.gravities);
        // Without particles there is nothing to hang on the nozzle, and the wall has no actor; the
        // marker exists regardless.
        EXPECT_EQ(wall->GetActor() != nullptr, c.particles > 0);
        if (wall->GetActor())
        {
            EXPECT_EQ(wall->GetActor()->GetParent(), unit->GetUnit()->GetSprinklerNode());
            EXPECT_EQ(wall->GetParticles()[0]->GetClassId(), sgCLASS_SUPER_SPRAY);
            EXPECT_EQ(wall->GetParticles()[1]->GetClassId(), sgCLASS_PCLOUD);
        }
        // The marker hangs on the unit's node once it has one, and shows the cursor's choice.
        wall->shown = true;
        wall->valid = true;
        wall->markerX = 300.0f;
        wall->markerY = -250.0f;
        // The wall's fields are copied to the marker during the unit's update, which works without
        // frame info. The marker's scale comes from the canon's wall width and height.
        unit->Update(nullptr);
        geWaterWallSelection* marker = wall->GetMarker();
        EXPECT_EQ(marker->GetParent(), unit->GetNode());
        EXPECT_TRUE(marker->shown);
        EXPECT_TRUE(marker->IsValid());
        EXPECT_FLOAT_EQ(marker->GetWorldPosition().x, 300.0f);
        EXPECT_FLOAT_EQ(marker->GetWorldPosition().y, -250.0f);
        EXPECT_FLOAT_EQ(marker->scaleY, unit->GetUnit()->GetCanonPart()->GetProps().wallWidth);
        EXPECT_FLOAT_EQ(marker->scaleZ, unit->GetUnit()->GetCanonPart()->GetProps().wallHeight);
        wall->shown = false;
        unit->Update(nullptr);
        EXPECT_FALSE(marker->shown);
    }
}

TEST_F(duUnitTest, TheCurtainRunsAndIsAimedOnlyWhileTheWallStands)
{
    WriteScene("Data/Gfx/Unit/Fireman/Canon.sg", {{sgCLASS_MESH, "Body"}, {sgCLASS_DUMMY, "dum_Sprinkler2", {0, -40, 120}}});
    fs::create_directories("Data/Gfx/Effect");
    WriteScene("Data/Gfx/Effect/Curtain.sg", {{sgCLASS_SUPER_SPRAY, "Spray"}, {sgCLASS_PCLOUD, "Mist"}});
    weEntity* entity = NewUnit(sbENTITY_FIREMAN, Options{"Canon", "", true, true, "Curtain"});
    duCoUnit* unit = UnitOf(entity);
    duWaterWall* wall = unit->GetWaterWall();
    ASSERT_TRUE(wall && wall->GetParticles().size() == 2);
    sacUnitCanon* canon = unit->GetUnit()->GetCanonPart();
    // The nozzle aims 45 degrees up ahead (the unit looks along -Y).
    sgINode* nozzle = unit->GetUnit()->GetSprinklerNode();
    mmMatrix44 tilt;
    tilt.SetIdentity();
    const float h = std::sqrt(0.5f);
    // Row 1 is the nozzle's y axis and row 2 its z axis, which becomes (0, -0.707, 0.707): ahead
    // and up in equal parts. The last row keeps the nozzle at (0, -40, 120), where the scene file
    // put it.
    tilt.m[1][1] = h, tilt.m[1][2] = h, tilt.m[2][1] = -h, tilt.m[2][2] = h;
    tilt.m[3][1] = -40.0f, tilt.m[3][2] = 120.0f;
    nozzle->SetLocalMatrix(tilt);

    // The spray is started by hand in every round, and UpdateParticles has to stop it again
    // because the wall is down. Repeating it shows that this happens on each frame and not once.
    for (int frame = 0; frame < 3; ++frame)
    {
        SCOPED_TRACE(frame);
        wall->GetParticles()[0]->Start(0); // stopped again however it was started
        unit->Update(nullptr);
        unit->UpdateParticles(40.0f, 1000.0 + 40.0 * frame);
        for (sgParticle* particle : wall->GetParticles())
            EXPECT_FALSE(particle->IsEmitting());
    }
    // Aiming costs a calculation per frame, so the count must stay 0 while no wall stands.
    EXPECT_EQ(wall->GetAimCount(), 0u);

    canon->StartWaterWall();
    ASSERT_TRUE(canon->IsWallActive());
    unit->Update(nullptr);
    // The second argument is a running time, as in the loop above: it grows by 40 per frame, the
    // value of the first argument.
    unit->UpdateParticles(40.0f, 2000.0);
    for (sgParticle* particle : wall->GetParticles())
        EXPECT_TRUE(particle->IsEmitting());
    EXPECT_EQ(wall->GetAimCount(), 1u);
    // At 45 degrees an arc falling back to its height after d flies at sqrt(g d), g = 1.5 x the jet's.
    const float g = unit->GetUnit()->GetJetGravity() * 1.5f;
    // A throw at 45 degrees lands after v * v / g, so reaching the wall's width d needs v = sqrt(g
    // * d).
    EXPECT_NEAR(wall->GetLaunchSpeed(), std::sqrt(g * canon->GetProps().wallWidth), 0.01f);

    canon->StopWaterWall();
    // The unit is not updated in between: UpdateParticles asks for the wall's state itself and
    // stops the emission on the same frame.
    unit->UpdateParticles(40.0f, 2040.0);
    for (sgParticle* particle : wall->GetParticles())
        EXPECT_FALSE(particle->IsEmitting());
}

TEST(duWaterWallCut, ParticlesDieByTheirHorizontalDistanceAheadOfTheUnit)
{
    // The distance is the horizontal offset measured along the heading. For (5000, -10, 0) that is
    // only 10, so the particle lives; for (0, -1200, 5000) it is 1200 and the height does not
    // count. At exactly 1000 a particle already dies.
    const struct
    {
        const char* name;
        mmPnt3<float> position;
        float age;
        bool dies;
    } cases[] = {
        {"short of the wall", {0.0f, -999.0f, 0.0f}, 0.5f, false},
        {"at the wall", {0.0f, -1000.0f, 0.0f}, 0.5f, true},
        {"beyond, high above", {0.0f, -1200.0f, 5000.0f}, 0.5f, true},
        {"right above the unit", {0.0f, 0.0f, 3000.0f}, 0.5f, false},
        {"right below the unit", {0.0f, 0.0f, -3000.0f}, 0.5f, false},
        {"far beside, not ahead", {5000.0f, -10.0f, 0.0f}, 0.5f, false},
        {"behind", {0.0f, 1500.0f, 0.0f}, 0.5f, false},
        {"already dead", {0.0f, -1500.0f, 0.0f}, 1.0f, false},
    };
    // The unit at (100, 200, 50) looks along -Y and slightly down: only its horizontal heading counts.
    const mmPnt3<float> unit(100.0f, 200.0f, 50.0f);
    // The horizontal part has length 0.8 and must be brought back to 1. Otherwise a particle at
    // 1000 would measure 800 and survive.
    const mmPnt3<float> forward(0.0f, -0.8f, -0.6f);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        kxVector<sysParticle> particles(1);
        particles[0].position = unit + c.position;
        particles[0].age = c.age;
        particles[0].size = 8.0f;
        // The result counts the particles killed by this call; one that is dead beforehand is
        // neither counted nor changed.
        EXPECT_EQ(duWaterWallParticleCB::s_CutAhead(particles, unit, forward, 1000.0f), c.dies ? 1u : 0u);
        if (c.dies)
        {
            EXPECT_EQ(particles[0].size, 0.0f);
            EXPECT_TRUE(particles[0].IsDead());
        }
    }
    // Straight up leaves a horizontal part of length 0, which cannot be normalised. The cut then
    // does nothing, even with a wall distance of 0.
    kxVector<sysParticle> particles(1);
    particles[0].position = mmPnt3<float>(0.0f, 0.0f, 5000.0f);
    particles[0].age = 0.5f;
    EXPECT_EQ(duWaterWallParticleCB::s_CutAhead(particles, mmPnt3<float>(), mmPnt3<float>(0, 0, 1), 0.0f), 0u)
        << "a vertical forward axis has no heading";
}

TEST_F(duUnitTest, TheTiltTargetFollowsTheDriveStateAndTheTiltMovesToIt)
{
    weEntity* entity = NewUnit(sbENTITY_FIREVEHICLE, Options{"Truck", "", false});
    duCoUnit* unit = UnitOf(entity);
    ASSERT_NE(unit, nullptr);
    // State 2 gives 0.2, state 3 gives -0.2, and 0, 1 and 4 give 0. The unit is kept through the
    // list, so the order matters: 7 follows 2 and must still show 0.2, and 5 follows 3 and must
    // still show -0.2.
    const struct
    {
        uintptr_t state;
        float target;
    } cases[] = {{2, 0.2f}, {7, 0.2f}, {3, -0.2f}, {5, -0.2f}, {0, 0.0f}, {2, 0.2f}, {1, 0.0f}, {3, -0.2f}, {4, 0.0f}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.state);
        // The state travels as a number inside the pointer argument; nothing is stored behind that
        // address.
        duCoUnit::s_SetTiltTarget(reinterpret_cast<void*>(c.state), unit);
        EXPECT_FLOAT_EQ(unit->GetTiltTarget(), c.target) << "states above 4 leave the target";
    }
}

TEST_F(duUnitTest, AVehicleTiltsByItsNavigatorsSpeedStatusOnceTheDrawnVehicleGetsThere)
{
    Options options{"Truck", "", true};
    options.navigator = true;
    weEntity* entity = NewUnit(sbENTITY_FIREVEHICLE, options);
    duCoUnit* unit = UnitOf(entity);
    ASSERT_NE(unit, nullptr);
    auto* path = static_cast<spCoPath*>(entity->GetComponent(weCOMP_SP_PATH));
    auto* navigator = static_cast<iapCoNavigator*>(entity->GetComponent(weCOMP_IAP_NAVIGATOR));
    // Only an active unit is updated by the manager, and the tilt is read in that update.
    m_units->OnEntityEnterLevel(0, entity);
    // The path's speed status (0 stopped, 1 cruising, 2 braking, 3 accelerating, 4 reversing) reaches
    // the navigator in the simulation step; the display reads it from there.
    const struct
    {
        int32_t status;
        float target;
    } cases[] = {{3, -0.2f}, {1, 0.0f}, {2, 0.2f}, {4, 0.0f}, {3, -0.2f}, {7, -0.2f}, {0, 0.0f}};
    // As with the drive states, the unit carries its target from case to case: status 7 comes
    // after 3, is above 4 and so leaves -0.2 standing.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.status);
        spMotionState state;
        // The motion state is saved, changed in one field and loaded back, so the rest of the
        // path's motion stays as it was.
        path->SaveMotionState(state);
        state.speedStatus = c.status;
        path->LoadMotionState(state);
        navigator->Update(nullptr);
        // The drawn vehicle lags behind the simulated one, and the target changes when it arrives
        // where the status was set. Three frames with a step give it time to get there.
        for (int i = 0; i < 3; ++i)
        {
            const cglSFrameInfo frame = Frame(0.04f, true);
            m_units->Update(&frame);
        }
        EXPECT_FLOAT_EQ(unit->GetTiltTarget(), c.target) << "braking dips the body one way, speeding up the other";
    }
    m_units->OnEntityLeaveLevel(0, entity);
}

TEST_F(duUnitTest, TheJetsParticlesDieOnceTheyPassTheTargetPlane)
{
    kxVector<sysParticle> particles(4);
    // The plane passes through the target at right angles to the jet. The particle at z = 500 is
    // still before it, the one at 100 lies on it and dies, 99 is past it, and 50 is past it too
    // but dead beforehand: two deaths.
    const P positions[4] = {{0, 0, 500}, {0, 0, 100}, {0, 0, 99}, {0, 0, 50}};
    for (int i = 0; i < 4; ++i)
    {
        particles[i].position = positions[i];
        particles[i].age = 0.5f;
        particles[i].size = particles[i].currentSize = 3.0f;
    }
    particles[3].age = 0.995f; // already dead
    // From a nozzle at z 1000 down to a target at z 100: the plane z = 100.
    EXPECT_EQ(duSprinklerParticleCB::s_CutAtTarget(particles, P(0, 0, 1000), P(0, 0, 100)), 2u);
    EXPECT_LT(particles[0].age, sysDEAD_AGE);
    EXPECT_GE(particles[1].age, sysDEAD_AGE);
    EXPECT_EQ(particles[1].size, 0.0f);
    EXPECT_GE(particles[2].age, sysDEAD_AGE);
    EXPECT_EQ(particles[3].size, 3.0f) << "a dead particle is left alone";
    // When nozzle and target coincide there is no direction to lay a plane across, so nothing is
    // cut.
    EXPECT_EQ(duSprinklerParticleCB::s_CutAtTarget(particles, P(0, 0, 100), P(0, 0, 100)), 0u)
        << "no jet without a length";
}

TEST_F(duUnitTest, AFiremansJetHangsOnHisNozzleInViewThoughHisCullingStopsAtHisActor)
{
    WriteScene("Data/Gfx/Effect/Jet.sg", {{sgCLASS_SUPER_SPRAY, "Drops"}});
    Options options{"Pompier"};
    // The jet's name goes into the class as WaterSprinkler, and Jet.sg with its one spray has to
    // exist before the unit is made.
    options.jet = "Jet";
    weEntity* entity = NewUnit(sbENTITY_FIREMAN, options);
    duCoUnit* unit = UnitOf(entity);
    ASSERT_NE(unit, nullptr);
    ASSERT_NE(unit->GetSprinklerActor(), nullptr);
    ASSERT_NE(unit->GetUnit()->GetSprinklerNode(), nullptr);
    // Being below the nozzle, the jet follows the fireman's drawn pose without being moved itself.
    EXPECT_EQ(unit->GetSprinklerActor()->GetParent(), unit->GetUnit()->GetSprinklerNode());
    ASSERT_EQ(unit->GetSprinklerParticles().size(), 1u);
    // The person's actor is culled as a whole and the render list stops at graphics out of view: the
    // jet's actor and drops stay in view below it.
    EXPECT_TRUE(unit->GetSprinklerActor()->IsInView());
    EXPECT_TRUE(unit->GetSprinklerParticles()[0]->IsInView());
}

TEST(duDrawnJet, TheDropsLaunchLandsOnTheTargetAndNoArcGivesNone)
{
    // The axis rises by 30 degrees: cos 30 = 0.866 ahead along -y and sin 30 = 0.5 up.
    const P nozzle(0, 0, 120), axis(0, -0.8660254f, 0.5f);
    // The speed follows from the arc's drop below the launch line. For 400 ahead and 100 down the
    // line is 230.9 up, so the drop is 330.9 = 1.6 * 400² / (2 * 0.75 * v²), which gives v = 22.7.
    // In the last case the line reaches only 120 + 230.9 = 350.9, below the target at 400, so no
    // speed will do.
    const struct
    {
        const char* what;
        P target;
        float gravity;
        bool arc;
    } cases[] = {
        {"4 m ahead, below the nozzle", P(0, -400, 20), 1.6f, true},
        {"8 m ahead, level", P(0, -800, 120), 1.6f, true},
        {"no pull", P(0, -400, 20), 0.0f, false},
        {"a lift instead of a pull", P(0, -400, 20), -1.6f, false},
        {"above the launch line", P(0, -400, 400), 1.6f, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const float speed = duCoUnit::s_DrawnJetSpeed(nozzle, axis, c.target, c.gravity);
        if (!c.arc)
        {
            EXPECT_EQ(speed, 0.0f);
            continue;
        }
        ASSERT_GT(speed, 0.0f);
        // The drop flies along the axis at that speed and falls under the gravity: it passes the
        // target's height where it is above the target.
        const float horizontal = speed * 0.8660254f, vertical = speed * 0.5f;
        // The axis has no x part, so the distance along y divided by the horizontal speed is the
        // time of arrival. For the first target that is 400 / 19.7 = 20.3.
        const float t = std::fabs(c.target.y - nozzle.y) / horizontal;
        EXPECT_NEAR(nozzle.z + vertical * t - 0.5f * c.gravity * t * t, c.target.z, 1.0f);
    }
}

TEST_F(duUnitTest, TheSprinklerShowsWhenTheDrawnUnitReachesWhereTheSimulationSwitchedIt)
{
    weEntity* entity = NewUnit(sbENTITY_FIREVEHICLE, Options{"Truck", "", true});
    duCoUnit* unit = UnitOf(entity);
    ASSERT_NE(unit, nullptr);
    auto* simulated = static_cast<sacCoUnit*>(entity->GetComponent(weCOMP_SAC_UNIT));
    m_units->OnEntityEnterLevel(0, entity);
    simulated->SwitchSprinkler(true);
    // The switch changes the simulation at once, while the display keeps its own flag, which
    // follows during its updates.
    EXPECT_FALSE(unit->GetDisplayActive()) << "waits for the display's update";
    const auto frames = [&](int count) {
        for (int i = 0; i < count; ++i)
        {
            const cglSFrameInfo frame = Frame(0.04f, true);
            m_units->Update(&frame);
        }
    };
    // Frames with a step let the drawn unit catch up with the place where the switch happened;
    // switching off waits in the same way.
    frames(3);
    EXPECT_TRUE(unit->GetDisplayActive());
    simulated->SwitchSprinkler(false);
    frames(3);
    EXPECT_FALSE(unit->GetDisplayActive());
    m_units->OnEntityLeaveLevel(0, entity);
}

TEST_F(duUnitTest, TheBlockKeepsTheModelShadowAndBurialAndOldVersionsCastShadows)
{
    weEntity* entity = NewUnit(sbENTITY_FIREMAN, Options{"Pompier", "", false});
    duCoUnit* unit = UnitOf(entity);
    ASSERT_NE(unit, nullptr);
    // Hand-made blocks of each version: BEGIN, version, component block, fields, END.
    for (const uint8_t version : {uint8_t(1), uint8_t(2), uint8_t(3), uint8_t(4), uint8_t(5)})
    {
        // Each version adds to the one before it: the model from 2, the shadow from 3, the three
        // times from 4. Version 5 has the same fields as 4 but is read differently.
        SCOPED_TRACE(int(version));
        duCoUnit writer;
        writer.Init(entity, nullptr, weCOMP_DU_UNIT);
        kxStreamBin out;
        out.SetDirection(kxSTREAM_WRITE);
        ASSERT_TRUE(wbSerializeTag(out, wbTAG_BEGIN));
        uint8_t v = version;
        ASSERT_TRUE(out.Move(v));
        // The qualified call writes the base component's block alone. A plain Serialize would
        // write the unit's complete current block inside the hand-made one.
        ASSERT_TRUE(writer.weComponent::Serialize(out, 0));
        kxString model("Stored");
        if (version > 1)
        {
            ASSERT_TRUE(out.MoveText(model, 4096, "model"));
        }
        // A 0 is written in all versions that have the field. Versions 3 and 4 must turn it into 1
        // on reading, and version 5 must keep it at 0.
        uint32_t shadow = 0;
        if (version > 2)
        {
            ASSERT_TRUE(out.Move(shadow));
        }
        // In order: decay time, vanish time and the running dead timer.
        float times[3] = {5.0f, 6.0f, 2.5f};
        if (version > 3)
            for (float& t : times)
            {
                ASSERT_TRUE(out.Move(t));
            }
        ASSERT_TRUE(wbSerializeTag(out, wbTAG_END));
        writer.Release();

        kxStreamBin in;
        in.CopyFrom(out.GetBuffer(), out.GetSize(), 0);
        in.SetDirection(kxSTREAM_READ);
        kxErrorCapture reports({kxERR_FAILED});
        // All versions are read into the same unit, so version 5 also has to replace the shadow
        // type 1 left by version 4.
        ASSERT_TRUE(unit->Serialize(in, 0));
        // The message with its index 0 is evaluated only when the check fails, that is when the
        // list has an entry.
        EXPECT_TRUE(reports.Texts(kxERR_FAILED).empty()) << reports.Texts(kxERR_FAILED)[0];
        EXPECT_EQ(unit->GetShadowType(), version == 3 || version == 4 ? 1u : 0u);
        // Version 1 stores no model, so there is nothing to compare.
        if (version > 1)
        {
            EXPECT_STREQ(unit->GetModel().GetText(), "Stored");
        }
        if (version > 3)
        {
            EXPECT_EQ(unit->GetDeadDecayTime(), 5.0f);
            EXPECT_EQ(unit->GetDeadVanishTime(), 6.0f);
            EXPECT_EQ(unit->GetDeadTimer(), 2.5f);
        }
    }
    // What is written is read back.
    kxStreamBin out;
    // The unit now holds what version 5 brought. A fresh component that reads its output must
    // arrive at the same model and timer.
    out.SetDirection(kxSTREAM_WRITE);
    ASSERT_TRUE(unit->Serialize(out, 0));
    kxStreamBin in;
    in.CopyFrom(out.GetBuffer(), out.GetSize(), 0);
    in.SetDirection(kxSTREAM_READ);
    duCoUnit reader;
    reader.Init(entity, nullptr, weCOMP_DU_UNIT);
    ASSERT_TRUE(reader.Serialize(in, 0));
    EXPECT_STREQ(reader.GetModel().GetText(), "Stored");
    EXPECT_EQ(reader.GetDeadTimer(), 2.5f);
    reader.Release();
}

TEST_F(duUnitTest, TheManagerKeepsActiveAndGrabbedUnitsAndRemovesOneOccurrence)
{
    weEntity* a = NewUnit(sbENTITY_FIREMAN, Options{"Pompier", "", false});
    weEntity* b = NewUnit(sbENTITY_CIVIL, Options{"Walker", "", false});
    weEntity* item = NewUnit(sbENTITY_ITEM, Options{"", "", false});
    // An item goes through the same creation call and comes out without a unit component, so its
    // entry below leaves the active list at two.
    EXPECT_EQ(item->GetComponent(weCOMP_DU_UNIT), nullptr) << "items get no unit display";
    m_units->OnEntityEnterLevel(0, a);
    m_units->OnEntityEnterLevel(0, b);
    m_units->OnEntityEnterLevel(0, item);
    ASSERT_EQ(m_units->GetActiveUnits().size(), 2u);
    EXPECT_EQ(m_units->GetActiveUnits()[0], UnitOf(a));
    m_units->OnEntityLeaveLevel(0, a);
    ASSERT_EQ(m_units->GetActiveUnits().size(), 1u);
    EXPECT_EQ(m_units->GetActiveUnits()[0], UnitOf(b));

    a->SetGroup(2);
    b->SetGroup(2);
    // The grab list stores UIDs and not pointers, so both units need one before they are added.
    ASSERT_TRUE(a->AssignUID("grab_a"));
    ASSERT_TRUE(b->AssignUID("grab_b"));
    m_units->AddGrabbed(a);
    m_units->AddGrabbed(b);
    // Adding a unit that is already in the list changes nothing: the expected list has a once, and
    // a single removal takes it out.
    m_units->AddGrabbed(a);
    EXPECT_EQ(m_units->GetGrabbed(), (kxVector<uint32_t>{a->GetUID(), b->GetUID()}));
    m_units->RemoveGrabbed(a);
    EXPECT_EQ(m_units->GetGrabbed(), (kxVector<uint32_t>{b->GetUID()}));
    // Releasing the level empties both lists, although b never left the level and is still
    // grabbed.
    m_units->LevelRelease(0);
    EXPECT_TRUE(m_units->GetGrabbed().empty());
    EXPECT_TRUE(m_units->GetActiveUnits().empty());
}

// The frame's people lists: a fireman and a fainted civilian show as ghosts through walls until their
// dead model lies there; from then on they are drawn plainly only.
TEST_F(duUnitTest, AUnitWhoseDeadModelShowsLeavesTheGhostListsAndStaysPlain)
{
    const struct
    {
        uint16_t type;
        const char* model;
    } cases[] = {{sbENTITY_FIREMAN, "Pompier"}, {sbENTITY_CIVIL, "Walker"}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.type);
        weEntity* entity = NewUnit(c.type, Options{c.model, "Corpse", true});
        duCoUnit* unit = UnitOf(entity);
        ASSERT_NE(unit, nullptr);
        ASSERT_NE(unit->GetDeadModel(), nullptr);
        unit->GetActor()->SetParent(m_graph->GetRoot());
        m_units->OnEntityEnterLevel(0, entity);
        // A fainted civilian qualifies as a ghost, so he is put into that state first; a fireman
        // does in his normal state.
        ActorOf(entity)->SetVitalState(c.type == sbENTITY_CIVIL ? sacVITAL_FAINTED : sacVITAL_NORMAL);
        dwRenderPassCallbackObject lists;
        lists.SetGraphEngine(m_graph.get());
        const mgColor ghost(64, 255, 0, 255);
        lists.CollectLists(m_units.get(), ghost);
        EXPECT_GT(lists.GetGhostPeople().GetCount(), 0) << "alive: a ghost";

        ActorOf(entity)->SetVitalState(sacVITAL_DEAD);
        // 41 frames of 0.1 s make 4.1 s. That is past the 4 s for the dead model and well before 7
        // s, when the living model would be hidden.
        for (int i = 0; i < 41; ++i) // past the 4 s before the dead model shows
        {
            const cglSFrameInfo frame = Frame(0.1f, false);
            m_units->Update(&frame);
        }
        ASSERT_TRUE(unit->IsDeadModelShown());
        ASSERT_FALSE(unit->GetActor()->IsHidden()) << "the living model still sinks";
        // The same object collects again. An empty ghost list shows that each collection starts
        // afresh instead of adding to the last one.
        lists.CollectLists(m_units.get(), ghost);
        EXPECT_EQ(lists.GetGhostPeople().GetCount(), 0) << "no ghost once the dead model shows";
        EXPECT_GT(lists.GetPlainPeople().GetCount(), 0);
        m_units->OnEntityLeaveLevel(0, entity);
        unit->GetActor()->SetParent(nullptr);
    }
}

// The designer's range rings: each switch its ring of every active unit but civilians (the attack and
// idle zones by the unit's waiting stance, the attack zone about its waiting post, the others about
// its place), only those the camera sees; the grab cursor's items and vehicles show their resupply
// radius 20 cm above them, whatever the switches.
TEST_F(duUnitTest, RangeRingsFollowTheSwitchesTheStanceAndTheCameraAndGrabbedSuppliesShowTheirRadius)
{
    const auto place = [](weEntity* e, const P& at) {
        sbSPosition pose;
        pose.x = at.x;
        pose.y = at.y;
        pose.position = at;
        PositionOf(e)->Place(pose);
    };
    // Added by hand after NewUnit, whose options here ask for no capacity component. The ranges of
    // the rings are read from the set inside it.
    const auto capacity = [](weEntity* e) {
        auto* c = new sacCoCapacity;
        c->Init(e, e->GetPropertySet(), weCOMP_SAC_CAPACITY);
        e->AddComponent(c);
        return c;
    };
    weEntity* fireman = NewUnit(sbENTITY_FIREMAN, Options{"Pompier"});
    weEntity* behind = NewUnit(sbENTITY_FIREMAN, Options{"Pompier"}); // behind the camera
    weEntity* civilian = NewUnit(sbENTITY_CIVIL, Options{"Walker"});
    weEntity* truck = NewUnit(sbENTITY_FIREVEHICLE, Options{"Truck"});
    for (weEntity* e : {fireman, behind, civilian, truck})
    {
        e->SetGroup(2);
        // Two firemen share a type number, so the extra letter keeps their UIDs apart.
        ASSERT_TRUE(e->AssignUID(("ring" + std::to_string(e->GetType()) + (e == behind ? "b" : "")).c_str()));
        capacity(e);
        m_units->OnEntityEnterLevel(0, e);
    }
    place(fireman, P(1000, 2000, 0));
    place(behind, P(1000, -30000, 0));
    // The attack ring is drawn about the waiting post and not about the unit, so the post has to
    // lie behind the camera too for the cut to remove that ring.
    static_cast<sacCoUnit*>(behind->GetComponent(weCOMP_SAC_UNIT))->SetWaitingPost(P(1000, -30000, 0));
    place(civilian, P(1200, 2000, 0));
    place(truck, P(3000, -30000, 100)); // behind the camera too
    static_cast<sacCoUnit*>(truck->GetComponent(weCOMP_SAC_UNIT))->SetWaitingPost(P(3000, -30000, 0));
    static_cast<sacCoUnit*>(fireman->GetComponent(weCOMP_SAC_UNIT))->SetWaitingPost(P(900, 2100, 0));
    sacUnitCapacitiesSet* set = static_cast<sacCoCapacity*>(fireman->GetComponent(weCOMP_SAC_CAPACITY))->GetUnitSet();
    ASSERT_NE(set, nullptr);
    // Five different ranges, so that a ring's radius alone tells which field it was taken from.
    set->attackZoneRange = 300.0f;
    set->defensiveAttackZoneRange = 450.0f;
    set->escapeSecurityRange = 600.0f;
    set->idleZoneRange = 700.0f;
    set->defensiveIdleZoneRange = 800.0f;

    mgCamera camera;
    // The camera looks along +y from y = -1000 at the fireman at y = 2000, which leaves the units
    // at y = -30000 far behind it.
    camera.position = P(1000, -1000, 3000);
    camera.target = P(1000, 2000, 0);
    camera.up = P(0, 0, 1);
    camera.SetProjection(1.0f, 4.0f / 3.0f, 10.0f, 100000.0f);
    camera.UpdateMatrices();
    mmFrustum frustum;
    camera.GetFrustum(frustum);

    // The first byte, 0x50, is common to the three. After it the large value C8 stands in the red,
    // green or blue place and 14 in the other two.
    constexpr uint32_t RED = 0x50C81414, GREEN = 0x5014C814, BLUE = 0x501414C8;
    struct Expected
    {
        P centre;
        float radius;
        uint32_t colour;
    };
    const struct
    {
        const char* name;
        bool switches[4];
        bool aggressive;
        std::vector<Expected> rings;
    } cases[] = {
        {"no switch", {false, false, false, false}, false, {}},
        {"attack zone, defensive", {true, false, false, false}, false, {{P(900, 2100, 0), 450.0f, RED}}},
        {"attack zone, aggressive", {true, false, false, false}, true, {{P(900, 2100, 0), 300.0f, RED}}},
        {"escape", {false, true, false, false}, false, {{P(1000, 2000, 0), 600.0f, GREEN}}},
        {"idle zone, defensive", {false, false, true, false}, false, {{P(1000, 2000, 0), 800.0f, BLUE}}},
        {"idle zone, aggressive", {false, false, true, false}, true, {{P(1000, 2000, 0), 700.0f, BLUE}}},
        // Without a waiting behaviour there is no safe position to ring.
        {"all", {true, true, true, true}, false,
         {{P(900, 2100, 0), 450.0f, RED}, {P(1000, 2000, 0), 600.0f, GREEN}, {P(1000, 2000, 0), 800.0f, BLUE}}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The switches go by index: 0 attack zone, 1 escape range, 2 idle zone, 3 safe position.
        for (uint32_t i = 0; i < 4; ++i)
            m_units->SetRangeSwitch(i, c.switches[i]);
        // The stance picks between two ranges for the attack and idle zones, for instance 300 when
        // aggressive and 450 when defensive. The escape range has just one.
        set->agressiveWaiting = c.aggressive;
        kxVector<duUnitManager::Ring> rings;
        // Rings come in the order of the switches for a unit, which the comparison by index below
        // depends on.
        m_units->GatherRanges(&frustum, rings);
        ASSERT_EQ(rings.size(), c.rings.size());
        for (size_t i = 0; i < rings.size(); ++i)
        {
            EXPECT_FLOAT_EQ(rings[i].centre.x, c.rings[i].centre.x) << i;
            EXPECT_FLOAT_EQ(rings[i].centre.y, c.rings[i].centre.y) << i;
            EXPECT_FLOAT_EQ(rings[i].radius, c.rings[i].radius) << i;
            EXPECT_EQ(rings[i].colour, c.rings[i].colour) << i;
        }
    }
    // Without the camera's cut the units behind it have their rings too (and the civilian never).
    kxVector<duUnitManager::Ring> all;
    m_units->GatherRanges(nullptr, all);
    // The last case left all four switches on. Three units, the two firemen and the truck, have
    // three rings each, which makes 9; the fourth switch and the civilian add none.
    EXPECT_EQ(all.size(), 9u);

    // Grabbed: the truck's resupply radius (a fireman's or a radius of 0 shows none).
    for (uint32_t i = 0; i < 4; ++i)
        m_units->SetRangeSwitch(i, false);
    // All four range switches are off at this point, so a ring found below can come only from the
    // grab list.
    static_cast<sacCoCapacity*>(truck->GetComponent(weCOMP_SAC_CAPACITY))->GetReserve()->resupplyRadius = 250.0f;
    m_units->AddGrabbed(fireman);
    m_units->AddGrabbed(truck);
    kxVector<duUnitManager::Ring> grabbed;
    // The truck stands behind the camera, so the frustum removes its ring. The call without a
    // frustum shows that the ring exists at all.
    m_units->GatherGrabbedRanges(&frustum, grabbed);
    EXPECT_TRUE(grabbed.empty()) << "out of the camera's sight";
    m_units->GatherGrabbedRanges(nullptr, grabbed);
    ASSERT_EQ(grabbed.size(), 1u);
    EXPECT_FLOAT_EQ(grabbed[0].centre.x, 3000.0f);
    EXPECT_FLOAT_EQ(grabbed[0].centre.y, -30000.0f);
    // The truck's own height of 100 plus the 20 cm that lift the ring off the ground.
    EXPECT_FLOAT_EQ(grabbed[0].centre.z, 120.0f);
    EXPECT_FLOAT_EQ(grabbed[0].radius, 250.0f);
    EXPECT_EQ(grabbed[0].colour, BLUE);
    static_cast<sacCoCapacity*>(truck->GetComponent(weCOMP_SAC_CAPACITY))->GetReserve()->resupplyRadius = 0.0f;
    // Emptied first, so the check sees what the radius of 0 produces and not the ring from the
    // call before.
    grabbed.clear();
    m_units->GatherGrabbedRanges(nullptr, grabbed);
    EXPECT_TRUE(grabbed.empty());
}

// A unit of another player (or a stand-in unit, owned by none) has every mesh of its model marked not
// owned; the local player's own units stay unmarked.
TEST_F(duUnitTest, AnotherPlayersUnitHasEveryMeshMarkedNotOwned)
{
    // Collects the highlight value of every mesh that has a display record, over the whole depth
    // of the model. The function object is named because a lambda cannot call itself directly.
    const auto marks = [](duCoUnit* unit) {
        std::vector<int> out;
        std::function<void(sgINode*)> walk = [&](sgINode* node) {
            if (!node)
                return;
            if (node->GetClassId() == sgCLASS_MESH)
                if (mshDisplayRecord* record = static_cast<sgMesh*>(node)->GetDisplayState())
                    out.push_back(record->highlight);
            for (int32_t i = 0; i < node->GetChildCount(); ++i)
                walk(node->GetChild(i));
        };
        walk(unit->GetActor());
        return out;
    };
    const struct
    {
        const char* name;
        int32_t owner;
        bool fake;
        int32_t local;
        bool marked;
    } cases[] = {{"own", 1, false, 1, false}, {"another player's", 0, false, 1, true}, {"stand-in", 1, true, 1, true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        weEntity* truck = NewUnit(sbENTITY_FIREVEHICLE, Options{"Truck"});
        duCoUnit* display = UnitOf(truck);
        auto* unit = static_cast<sacCoUnit*>(truck->GetComponent(weCOMP_SAC_UNIT));
        unit->SetOwner(c.owner);
        unit->SetFakeUnit(c.fake);
        // With an empty list the loop at the end would check nothing and pass, so the meshes are
        // asked for first.
        ASSERT_FALSE(marks(display).empty()) << "the model has meshes";
        display->MarkNotOwned(c.local);
        EXPECT_EQ(display->IsMarkedNotOwned(), c.marked);
        for (int mark : marks(display))
            EXPECT_EQ(mark, c.marked ? 1 : 0);
    }
}
