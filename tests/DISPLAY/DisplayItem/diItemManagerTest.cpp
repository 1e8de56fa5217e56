#include "CORE/CoreGameLoop/cglSFrameInfo.h"
#include "DISPLAY/DisplayItem/diCoDispDamageState.h"
#include "DISPLAY/DisplayItem/diCoGraphicPosition.h"
#include "DISPLAY/DisplayItem/diCoItem.h"
#include "DISPLAY/DisplayItem/diCoParticles.h"
#include "DISPLAY/DisplayItem/diItemManager.h"
#include "GRAPHIC/GraphicElement/geBaseActor.h"
#include "KXLIB/Core/kxFile.h"
#include "KXLIB/Core/kxStreamBin.h"
#include "KXLIB/Graph3D/LowLevel/mgTriMeshdata.h"
#include "KXLIB/Graph3D/Mesh/mshTriMesh.h"
#include "KXLIB/SceneGraph/sgGraphEngine.h"
#include "KXLIB/SceneImport/siGraph.h"
#include "KXLIB/SceneObject/sgGraphic.h"
#include "KXLIB/SceneObject/sgParticle.h"
#include "SIMU/SimuBase/sbCoSimplePosition.h"
#include "WORLD/WorldBase/wbBoolProperty.h"
#include "WORLD/WorldBase/wbEnumProperty.h"
#include "WORLD/WorldBase/wbF32Property.h"
#include "WORLD/WorldBase/wbSStringProperty.h"
#include "WORLD/WorldBase/wpPropertySet.h"
#include "WORLD/WorldEntity/weComponentType.h"
#include "WORLD/WorldEntity/weEntity.h"
#include "WORLD/WorldEntity/weEntityType.h"
#include "WORLD/WorldEntity/weWorldGlobals.h"
#include "tests/KXLIB/Core/kxErrorCapture.h"
#include "tests/support/tsScenePicking.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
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

// Failures of the ASSERT lines leave this helper and not its caller; the helpers that build data
// pass their Serialize call in as the body.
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
    mgTriMeshdata data;
    // The corners run around the quad in the xz plane, so the two triangles 0-1-2 and 0-2-3 share
    // the diagonal from corner 0 to corner 2.
    data.positions = {P(-50, 0, 0), P(50, 0, 0), P(50, 0, 100), P(-50, 0, 100)};
    // One normal for each of the four positions, facing along -y.
    data.normals = kxVector<P>(4, P(0, -1, 0));
    data.name = (name + "Data").c_str();
    WriteStream(folder + "/" + name + "_item.meshdata", [&](kxStreamIO& s) { return data.Serialize(s); });
    mshTriMesh mesh;
    mesh.GetIndices() = {0, 1, 2, 0, 2, 3};
    mesh.AddMaterial("Paint", mshVertexRange{0, 3}, mshIndexRange{0, 6});
    // The mesh refers to its vertex data by file name, so this must be the name under which the
    // data was written above.
    mesh.GetBankName() = (name + "_item.meshdata").c_str();
    mesh.SetBoundingBox(mmAABB(-50, 0, 0, 50, 0, 100));
    // Centre to corner is the root of 50² + 50², about 70.7, so a radius of 71 encloses the quad.
    mesh.SetBoundingSphere(mmSphere(P(0, 0, 50), 71));
    WriteStream(folder + "/" + name + ".mesh", [&](kxStreamIO& s) { return mesh.Serialize(s, false); });
}

// A scene file whose root holds the records (class id, name), all directly below it.
void WriteScene(const std::string& path, const std::vector<std::pair<int32_t, std::string>>& records)
{
    siGraph scene;
    auto* root = new siNode;
    root->classId = 1;
    root->name = "root";
    scene.AddNode(root);
    for (const auto& [classId, name] : records)
    {
        auto* node = new siNode;
        node->classId = classId;
        node->name = name.c_str();
        // Must equal the root's name given above, because nodes are linked by name.
        node->parentName = "root";
        scene.AddNode(node);
    }
    WriteStream(path, [&](kxStreamIO& s) { return scene.Serialize(s, false); });
}

// Walks the tree depth first and lists a node before its children. The node itself counts when it
// is a mesh, and null gives an empty list, so callers need not test for it.
std::vector<sgGraphic*> Meshes(sgINode* node)
{
    std::vector<sgGraphic*> out;
    if (!node)
        return out;
    if (node->GetClassId() == sgCLASS_MESH)
        out.push_back(static_cast<sgGraphic*>(node));
    for (int32_t i = 0; i < node->GetChildCount(); ++i)
        for (sgGraphic* mesh : Meshes(node->GetChild(i)))
            out.push_back(mesh);
    return out;
}

// The names of the meshes below a node.
std::vector<std::string> MeshNames(sgINode* node)
{
    std::vector<std::string> out;
    for (sgGraphic* mesh : Meshes(node))
        out.push_back(mesh->GetName().GetText());
    return out;
}
} // namespace

// A working folder with three models: "noitem.sg" (mesh "NoItemBox"), "Crate.sg" (mesh "Crate", a
// cloud and a spray) and the tree "Oak.spt"; a level scene with the game's classes; the item display
// initialised on it; items whose class gives "DISPLAY"."Model" and "SPEEDTREE"."TreeModel".
class diItemTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        char folder[] = "/tmp/diitem_XXXXXX";
        ASSERT_NE(::mkdtemp(folder), nullptr);
        m_root = folder;
        m_previous = fs::current_path();
        fs::current_path(m_root);
        // The property statics have to exist before the manager and the first property set, and
        // TearDown resets them after both are gone.
        m_globals.emplace(weWorldGlobals::STATICS | weWorldGlobals::UIDS);
        WriteMesh("Data/Gfx/Placeable", "NoItemBox");
        WriteMesh("Data/Gfx/Placeable", "Crate");
        WriteScene("Data/Gfx/Placeable/noitem.sg", {{sgCLASS_MESH, "NoItemBox"}});
        // The spray stands before the cloud in the file, while the particle test expects the cloud
        // first: the item has to sort them by kind.
        WriteScene("Data/Gfx/Placeable/Crate.sg",
                   {{sgCLASS_SUPER_SPRAY, "Spray"}, {sgCLASS_MESH, "Crate"}, {sgCLASS_PCLOUD, "Smoke"}});
        fs::create_directories("Data/Gfx/SpeedTree");
        // The stream is a temporary, so the file is flushed and closed when this statement ends.
        std::ofstream("Data/Gfx/SpeedTree/Oak.spt") << "tree\n";
        m_graph = std::make_unique<sgGraphEngine>(&m_picking.GetActions());
        m_manager = std::make_unique<diItemManager>();
        ASSERT_TRUE(m_manager->Init(m_graph.get()));
    }
    void TearDown() override
    {
        for (auto& entity : m_entities)
        {
            // Some tests have already destroyed the display components of their entity, so this
            // call must cope with an entity that has none left.
            m_manager->DestroyComponents(entity.get());
            entity->DestroyComponents(); // the position the test gave it
        }
        // Entities go before the class sets, because each entity's property set refers to its
        // class set as a template through a plain pointer.
        m_entities.clear();
        m_classes.clear();
        // The manager was initialised with the graph and is released while the graph still exists.
        m_manager->Release();
        m_manager.reset();
        m_graph.reset();
        m_globals.reset();
        std::error_code ec;
        fs::current_path(m_previous, ec);
        fs::remove_all(m_root, ec);
    }

    // An entity of the type whose class gives the two model names ("" leaves a name unset); with a
    // position (background as asked) when asked. Its display components are made.
    weEntity* NewEntity(const char* model, const char* tree, uint16_t type = sbENTITY_ITEM, bool position = false,
                        bool background = false)
    {
        auto classSet = std::make_unique<wpPropertySet>();
        // An empty name is not declared in the class at all, which is how the tests express a
        // class without that model. The pointers themselves must not be null, as they are
        // dereferenced here.
        if (*model)
            static_cast<wbSStringProperty*>(classSet->DeclareString("DISPLAY", "Model", nullptr, wpFLAG_KEPT))
                ->SetString(model);
        if (*tree)
            static_cast<wbSStringProperty*>(classSet->DeclareString("SPEEDTREE", "TreeModel", nullptr, wpFLAG_KEPT))
                ->SetString(tree);
        auto entity = std::make_unique<weEntity>();
        entity->SetType(type);
        entity->SetName("crate01");
        wpPropertySet* props = entity->GetPropertySet();
        // The entity's own properties are declared without a value; the names the item reads come
        // from the class set behind them.
        props->SetTemplate(classSet.get());
        // The damage-state display declares the two names; the item reads them.
        props->DeclareString("DISPLAY", "Model", nullptr, wpFLAG_KEPT);
        props->DeclareString("SPEEDTREE", "TreeModel", nullptr, wpFLAG_KEPT);
        // The position is added before the display components are created, with its background
        // flag already set, so that they can find it in its final state.
        if (position)
        {
            auto* simple = new sbCoSimplePosition;
            simple->Init(entity.get(), props, weCOMP_SB_SIMPLE_POSITION);
            simple->SetBackground(background);
            entity->AddComponent(simple);
        }
        m_manager->CreateComponents(entity.get(), props);
        // Keeps the template alive for as long as the entity may ask it for values.
        m_classes.push_back(std::move(classSet));
        m_entities.push_back(std::move(entity));
        // The returned pointer stays valid when later calls grow the vector, since that moves the
        // unique_ptrs and not the entities.
        return m_entities.back().get();
    }
    // Gives null for an entity without item display, which several tests rely on. The cast is
    // unchecked and trusts the component id.
    static diCoItem* ItemOf(weEntity* entity) { return static_cast<diCoItem*>(entity->GetComponent(weCOMP_DI_ITEM)); }

    fs::path m_root, m_previous;
    std::optional<weWorldGlobals> m_globals;
    // Declared before the graph, which holds a pointer to its actions.
    tsScenePicking m_picking;
    std::unique_ptr<sgGraphEngine> m_graph;
    std::unique_ptr<diItemManager> m_manager; // made once the property statics exist
    std::vector<std::unique_ptr<wpPropertySet>> m_classes;
    std::vector<std::unique_ptr<weEntity>> m_entities;
};

TEST_F(diItemTest, TheModelIsChosenFromTheTwoNamesAndFallsBackToTheStandInBox)
{
    // The two names are treated differently on failure. A missing model keeps "Lost" as its name
    // although the box is shown, while the missing tree "Gone" is forgotten and the item becomes a
    // standard one. With both names given, the tree name is dropped and one failure is reported.
    const struct
    {
        const char* name;
        const char* model;
        const char* tree;
        int32_t classId;
        std::vector<std::string> meshes;
        const char* modelName;
        const char* treeName;
        std::vector<std::string> failures;
    } cases[] = {
        {"a standard model", "Crate", "", geItem::CLASS_ID, {"Crate"}, "Crate", "", {}},
        {"both names: the standard model, reported once", "Crate", "Oak", geItem::CLASS_ID, {"Crate"}, "Crate", "",
         {"Standard model [Crate] and speedtree model [Oak] are present, speedtree one will be ignored"}},
        {"a tree", "", "Oak", sgCLASS_SPEED_TREE, {}, "", "Oak", {}},
        {"a missing model: the stand-in, silently", "Lost", "", geItem::CLASS_ID, {"NoItemBox"}, "Lost", "", {}},
        {"a missing tree: the stand-in, no longer a tree", "", "Gone", geItem::CLASS_ID, {"NoItemBox"}, "", "", {}},
        {"no name", "", "", geItem::CLASS_ID, {"NoItemBox"}, "", "", {}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A new capture for each case, so reports from an earlier row cannot satisfy or spoil this
        // one.
        kxErrorCapture reports({kxERR_FAILED, kxERR_TRACE});
        weEntity* entity = NewEntity(c.model, c.tree);
        diCoItem* item = ItemOf(entity);
        ASSERT_NE(item, nullptr);
        ASSERT_NE(item->GetNode(), nullptr);
        EXPECT_EQ(item->GetNode()->GetClassId(), c.classId);
        EXPECT_EQ(item->GetNode()->GetParent(), nullptr) << "built without parent";
        EXPECT_EQ(MeshNames(item->GetNode()), c.meshes);
        EXPECT_STREQ(item->GetModelName().GetText(), c.modelName);
        EXPECT_STREQ(item->GetTreeModelName().GetText(), c.treeName);
        EXPECT_EQ(reports.Texts(kxERR_FAILED), c.failures);
        EXPECT_TRUE(reports.Texts(kxERR_TRACE).empty());
        EXPECT_EQ(item->IsShadowCaster(), c.classId == sgCLASS_SPEED_TREE) << "a tree always casts shadows";
    }
}

TEST_F(diItemTest, WithoutTheStandInAMissingModelIsNotDisplayed)
{
    // Removed before this test makes its first item, so "Lost" has no model and no fallback
    // either.
    fs::remove("Data/Gfx/Placeable/noitem.sg");
    kxErrorCapture reports({kxERR_FAILED, kxERR_TRACE});
    weEntity* entity = NewEntity("Lost", "");
    // The two channels are checked apart: the missing file is a trace, and the entity left without
    // a model is one failure that names it.
    EXPECT_EQ(reports.Texts(kxERR_TRACE), std::vector<std::string>{"File Data\\Gfx\\Placeable\\noitem.sg does not exist."});
    EXPECT_EQ(reports.Texts(kxERR_FAILED), std::vector<std::string>{"Entity [crate01] is displayed without its model: it could not be set up."});
    EXPECT_EQ(ItemOf(entity), nullptr) << "a failed item is not stored";
    EXPECT_EQ(entity->GetPropertySet()->GetProperty("DISPLAY", "ShadowType"), nullptr)
        << "nor are its properties left bound to it";
    reports.Clear();
    // The entity has no item component now. Activating it, updating without a frame and
    // deactivating it must pass over that quietly.
    m_manager->AddActive(entity);
    m_manager->Update(nullptr);
    m_manager->RemoveActive(entity);
    EXPECT_TRUE(m_manager->GetItems().empty());
    EXPECT_TRUE(reports.Reports().empty()) << "the entity is passed over without further reports";

    // Calls Setup directly, as the manager discards a failed item and its state could not be
    // looked at otherwise. It has to return false and leave no half-built node behind.
    diCoItem direct;
    EXPECT_FALSE(direct.Setup(m_graph.get(), nullptr, nullptr, entity, entity->GetPropertySet()));
    EXPECT_EQ(direct.GetNode(), nullptr);
}

TEST_F(diItemTest, TheNodeAndItsMeshesCarryTheEntityAndTheModelsParticlesAreKept)
{
    weEntity* entity = NewEntity("Crate", "");
    diCoItem* item = ItemOf(entity);
    // The entity's address is kept as an integer on the root node and on the meshes below it, so
    // code holding any of these nodes can get back to the entity.
    const uintptr_t user = reinterpret_cast<uintptr_t>(entity);
    EXPECT_EQ(item->GetNode()->GetUserData(), user);
    for (sgGraphic* mesh : Meshes(item->GetNode()))
        EXPECT_EQ(mesh->GetUserData(), user);
    // The mesh record is not among them: of the three records in the crate's scene, the cloud and
    // the spray are kept.
    ASSERT_EQ(item->GetModelParticles().size(), 2u);
    EXPECT_STREQ(item->GetModelParticles()[0]->GetName().GetText(), "Smoke") << "clouds first";
    EXPECT_STREQ(item->GetModelParticles()[1]->GetName().GetText(), "Spray");
    EXPECT_TRUE(ItemOf(NewEntity("", ""))->GetModelParticles().empty());
    EXPECT_FALSE(static_cast<sgActor*>(item->GetNode())->GetSequencerFlag()) << "its motions raise no events";
}

TEST_F(diItemTest, ShadowSwitchesFollowTheTypeTheBackgroundAndTheTree)
{
    // Type 1 casts and receives. Type 0 does neither, unless the item is in the background, where
    // it still receives. A tree asked for type 0 ends up as type 1 and so stays a caster.
    const struct
    {
        const char* name;
        const char* model;
        const char* tree;
        uint32_t shadowType;
        bool background;
        bool cast, receive, caster;
    } cases[] = {
        {"type 1", "Crate", "", 1, false, true, true, true},
        {"type 0", "Crate", "", 0, false, false, false, false},
        {"type 0 in the background", "Crate", "", 0, true, false, true, false},
        {"a tree asked for type 0", "", "Oak", 0, false, true, false, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        weEntity* entity = NewEntity(c.model, c.tree, sbENTITY_ITEM, true, c.background);
        diCoItem* item = ItemOf(entity);
        // Activated before the type is set, so the change has to update the manager's caster list
        // at once and not at the next activation.
        m_manager->AddActive(entity);
        auto* type = static_cast<wbEnumProperty*>(entity->GetPropertySet()->GetProperty("DISPLAY", "ShadowType"));
        ASSERT_NE(type, nullptr);
        type->SetValue(c.shadowType);
        // The first character is non-zero exactly when the row names a tree, and then the expected
        // type is 1 whatever was asked for.
        EXPECT_EQ(item->GetShadowType(), c.tree[0] ? 1u : c.shadowType);
        // The tree has no mesh nodes, so for that row the loop body does not run and the type and
        // the caster list carry the check.
        for (sgGraphic* mesh : Meshes(item->GetNode()))
        {
            EXPECT_EQ(mesh->GetCastShadow(), c.cast);
            EXPECT_EQ(mesh->GetReceiveShadow(), c.receive);
        }
        EXPECT_EQ(m_manager->GetShadowCasters().count(item), c.caster ? 1u : 0u);
        m_manager->RemoveActive(entity);
        EXPECT_EQ(m_manager->GetShadowCasters().count(item), 0u) << "an inactive item casts no shadow";
    }
}

TEST_F(diItemTest, ThePickingBoxIsDeclaredOnTheEntityAndReachesTheActor)
{
    weEntity* entity = NewEntity("Crate", "");
    // The cast holds because "Crate" gives a standard model; a tree's node is of another class.
    auto* item = static_cast<geItem*>(ItemOf(entity)->GetNode());
    wpPropertySet* props = entity->GetPropertySet();
    auto* use = static_cast<wbBoolProperty*>(props->GetProperty("PICKING", "UsePickingBox"));
    ASSERT_NE(use, nullptr);
    use->SetValue(true);
    EXPECT_TRUE(item->GetUsePickingBox());
    const char* keys[] = {"PickingBoxLowerX", "PickingBoxLowerY", "PickingBoxLowerZ",
                          "PickingBoxUpperX", "PickingBoxUpperY", "PickingBoxUpperZ"};
    for (int i = 0; i < 6; ++i)
    {
        auto* corner = static_cast<wbF32Property*>(props->GetProperty("PICKING", keys[i]));
        ASSERT_NE(corner, nullptr) << keys[i];
        // The six values 1 to 6 are all different, so swapped keys would show: index 0 puts 1 into
        // min.x and index 5 puts 6 into max.z.
        corner->SetValue(float(i + 1));
    }
    EXPECT_EQ(item->GetPickingBox().min.x, 1.0f);
    EXPECT_EQ(item->GetPickingBox().max.z, 6.0f);
    // Still the same property object, so setting values has not declared it a second time.
    EXPECT_EQ(props->GetProperty("PICKING", "UsePickingBox"), use);

    // The properties are bound to the item, so they have to leave the set together with it;
    // otherwise a later change would write into a destroyed item.
    m_manager->DestroyComponents(entity);
    EXPECT_EQ(entity->GetComponent(weCOMP_DI_ITEM), nullptr);
    EXPECT_EQ(props->GetProperty("PICKING", "UsePickingBox"), nullptr) << "the properties go with the item";
}

namespace
{
std::vector<uint8_t> WriteItem(diCoItem& item)
{
    kxStreamBin out;
    out.SetDirection(kxSTREAM_WRITE);
    // EXPECT, because a function with a return value cannot use ASSERT. On failure the bytes
    // written so far are still returned.
    EXPECT_TRUE(item.Serialize(out, 18));
    return std::vector<uint8_t>(out.GetBuffer(), out.GetBuffer() + out.GetSize());
}

// Takes the bytes by value, so the marker added below stays out of the caller's buffer, which one
// test reads twice.
bool ReadItem(diCoItem& item, std::vector<uint8_t> bytes)
{
    bytes.push_back(0x5A); // a byte after the block tells whether the reader stopped at its end
    kxStreamBin in;
    in.CopyFrom(bytes.data(), static_cast<uint32_t>(bytes.size()), 0);
    in.SetDirection(kxSTREAM_READ);
    const bool ok = item.Serialize(in, 18);
    // Exactly the marker must be left: 0 would mean the reader ran past the block, more than 1
    // that it stopped too early.
    EXPECT_EQ(in.GetRemaining(), 1u);
    return ok;
}
} // namespace

TEST_F(diItemTest, TheItemBlockCarriesTheModelTheShadowTypeAndThePickingBox)
{
    weEntity* crate = NewEntity("Crate", "");
    auto* actor = static_cast<geItem*>(ItemOf(crate)->GetNode());
    // Set on the actor itself and not through the PICKING properties, so the block must take the
    // values from the actor.
    actor->SetUsePickingBox(true);
    actor->SetPickingBox(mmAABB(-5, -5, 0, 5, 5, 20));
    const std::vector<uint8_t> bytes = WriteItem(*ItemOf(crate));

    weEntity* other = NewEntity("", "");
    kxErrorCapture reports({kxERR_FAILED});
    diCoItem* read = ItemOf(other);
    ASSERT_TRUE(ReadItem(*read, bytes));
    EXPECT_TRUE(reports.Reports().empty());
    EXPECT_STREQ(read->GetModelName().GetText(), "Crate");
    // The node is fetched after the read, because taking over another model can replace it.
    auto* readActor = static_cast<geItem*>(read->GetNode());
    EXPECT_TRUE(readActor->GetUsePickingBox());
    EXPECT_EQ(readActor->GetPickingBox().max.z, 20.0f);

    // The same block read into a tree: reported, and its actor block is passed over.
    weEntity* tree = NewEntity("", "Oak");
    // The block holds data of a standard actor that a tree has no place for. ReadItem also checks
    // here that the reader skipped it and stopped at the right byte.
    ASSERT_TRUE(ReadItem(*ItemOf(tree), bytes));
    EXPECT_EQ(reports.Texts(kxERR_FAILED), std::vector<std::string>{"Item structure changed. Cannot Serialize geItem"});
    // Here the stored 0 stands, unlike the read of a version 3 block in the next test, which ends
    // with type 1.
    EXPECT_EQ(ItemOf(tree)->GetShadowType(), 0u) << "the block's shadow type";
}

TEST_F(diItemTest, ATreeReadFromAnOldBlockCastsShadows)
{
    weEntity* tree = NewEntity("", "Oak");
    diCoItem* item = ItemOf(tree);
    // A block of version 3: the component block, the model name and the shadow type 0.
    std::vector<uint8_t> bytes = {0xAA, 0xAA, 0xFF, 0xFF, 3};
    kxStreamBin base;
    base.SetDirection(kxSTREAM_WRITE);
    // The qualified call writes just the base component's block, without the item's own tags and
    // fields, which are put around it by hand.
    ASSERT_TRUE(item->weComponent::Serialize(base, 18));
    bytes.insert(bytes.end(), base.GetBuffer(), base.GetBuffer() + base.GetSize());
    const uint8_t rest[] = {1, 0, 0, 0, 0, 0, 0, 0, 0, 0xCC, 0xCC, 0xBB, 0xBB};
    // The elements are single bytes, so sizeof is also their count.
    bytes.insert(bytes.end(), rest, rest + sizeof rest);
    ASSERT_TRUE(ReadItem(*item, bytes));
    // The block stores 0, yet the tree ends with 1: for this old version the stored type does not
    // decide whether a tree casts shadows.
    EXPECT_EQ(item->GetShadowType(), 1u);
}

TEST_F(diItemTest, UnitsGetNoItemComponentAndOtherTypesNothing)
{
    // Particles need both the feature flag and a suitable type, so the trigger gets none in spite
    // of its flag. The item component goes by type alone, and items have it with or without the
    // flag.
    const struct
    {
        uint16_t type;
        uint32_t features;
        bool particles, item;
    } cases[] = {
        {sbENTITY_ITEM, weFEATURE_PARTICLES, true, true},
        {sbENTITY_ITEM, 0, false, true},
        {sbENTITY_FIREMAN, weFEATURE_PARTICLES, true, false},
        {sbENTITY_FIREVEHICLE, 0, false, false},
        {sbENTITY_CIVIL, weFEATURE_PARTICLES, true, false},
        {sbENTITY_TRIGGER, weFEATURE_PARTICLES, false, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " features " << c.features);
        // Made by hand and not by NewEntity, which sets no feature flags. It is not in m_entities
        // either, so the test destroys its components itself.
        auto entity = std::make_unique<weEntity>();
        entity->SetType(c.type);
        // Has to come before CreateComponents, which reads the flags to decide on the particles.
        entity->SetFeatureFlags(c.features);
        m_manager->CreateComponents(entity.get(), entity->GetPropertySet());
        EXPECT_EQ(entity->GetComponent(weCOMP_DI_PARTICLES) != nullptr, c.particles);
        EXPECT_EQ(entity->GetComponent(weCOMP_DI_ITEM) != nullptr, c.item);
        // The drawn position does not depend on the flags: of the types listed, the trigger is the
        // one without it.
        EXPECT_EQ(entity->GetComponent(weCOMP_DI_GRAPHIC_POSITION) != nullptr, c.type != sbENTITY_TRIGGER);
        m_manager->DestroyComponents(entity.get());
        for (uint16_t id : {weCOMP_DI_ITEM, weCOMP_DI_PARTICLES, weCOMP_DI_GRAPHIC_POSITION, weCOMP_DI_DISP_DAMAGE_STATE})
            EXPECT_EQ(entity->GetComponent(id), nullptr) << id;
    }
}

TEST_F(diItemTest, ALevelReleaseEmptiesTheLists)
{
    weEntity* tree = NewEntity("", "Oak");
    // Added twice to show that activation may be repeated without a second entry in the list.
    m_manager->AddActive(tree);
    m_manager->AddActive(tree);
    EXPECT_EQ(m_manager->GetItems().size(), 1u) << "an item enters once";
    EXPECT_EQ(m_manager->GetShadowCasters().size(), 1u);
    // Empties the manager's lists while the entity still has its item, which TearDown destroys
    // afterwards.
    m_manager->LevelRelease(0);
    EXPECT_TRUE(m_manager->GetItems().empty());
    EXPECT_TRUE(m_manager->GetShadowCasters().empty());
}

TEST_F(diItemTest, TeleportModeTakesTheDrawnPositionOutOfTheFrameAndBringsItBackOnce)
{
    weEntity* entity = NewEntity("Crate", "", sbENTITY_ITEM, true);
    diCoItem* item = ItemOf(entity);
    auto* position = static_cast<sbCoSimplePosition*>(entity->GetComponent(weCOMP_SB_SIMPLE_POSITION));
    position->AttachNode(item->GetNode()); // declares the pose properties, "TeleportMode" among them
    // Starts in the smooth mode, so that activation lists the drawn position with the manager.
    position->SetTeleportMode(false);
    m_manager->AddActive(entity);
    diCoGraphicPosition* drawn = item->GetDrawnPosition();
    ASSERT_NE(drawn, nullptr);
    ASSERT_EQ(m_manager->GetDrawnPositions().size(), 1u);

    // Two steps of movement queue their poses.
    for (int i = 1; i <= 2; ++i)
    {
        sbSPosition pose;
        position->GetPosition(pose);
        pose.position.x += 100.0f;
        position->Move(pose, false);
        // Frame number and times grow together, 0.05 for the first step and 0.1 for the second,
        // while the position moves to x + 100 and then x + 200.
        const cglSFrameInfo frame{0.05f, 0.05f, i, 0.05f * i, 0.05f * i, 1.0f, 0};
        m_manager->Update(&frame);
    }
    // Without samples in the queue the later check for 0 would prove little.
    ASSERT_GT(drawn->GetSampleCount(), 0u);

    auto* teleport = static_cast<wbBoolProperty*>(entity->GetPropertySet()->GetProperty("ENTITY_POSITION", "TeleportMode"));
    ASSERT_NE(teleport, nullptr);
    // Goes through the property and not through SetTeleportMode, since the observer of the
    // property is what is being tested.
    teleport->SetValue(true);
    EXPECT_TRUE(position->GetTeleportMode()) << "the observer stores the new mode";
    EXPECT_EQ(drawn->GetSampleCount(), 0u) << "the queued samples are dropped";
    EXPECT_TRUE(m_manager->GetDrawnPositions().empty());
    // The second call sets a value that is already there; the list must still hold a single entry.
    teleport->SetValue(false);
    teleport->SetValue(false);
    EXPECT_FALSE(position->GetTeleportMode());
    EXPECT_EQ(m_manager->GetDrawnPositions().size(), 1u) << "switched off twice, listed once";

    m_manager->RemoveActive(entity);
    EXPECT_TRUE(m_manager->GetDrawnPositions().empty());
    // The value is false already and the item is inactive, so this must not bring the position
    // back into the list.
    teleport->SetValue(false);
    EXPECT_TRUE(m_manager->GetDrawnPositions().empty()) << "an inactive item is no longer observed";
    // The position lets go of the node before TearDown destroys the item that owns it.
    position->AttachNode(nullptr);
}


TEST_F(diItemTest, AnItemHandsItsNodeToTheDamageDisplayAndTakesItBackOnRelease)
{
    weEntity* entity = NewEntity("Crate", "");
    diCoItem* item = ItemOf(entity);
    ASSERT_NE(item->GetDamageDisplay(), nullptr);
    // Both components refer to the same node, so the damage display must not go on using it once
    // the item has freed it.
    EXPECT_EQ(item->GetDamageDisplay()->GetRoot(), item->GetNode());
    diCoDispDamageState* damage = item->GetDamageDisplay();
    m_manager->DestroyComponents(entity); // the item first: the damage display's root goes with it
    EXPECT_EQ(entity->GetComponent(weCOMP_DI_DISP_DAMAGE_STATE), nullptr);
    (void)damage;
}

// An item whose particle effect hangs under its node: the entity's components go in id order, the item
// display (with the node, which frees the effect's scene) before the particle component, which then
// no longer reaches the freed scene (the sanitizer saw it read it at every level release).
TEST_F(diItemTest, AnItemsParticleEffectsLetTheirScenesGoWithItsNode)
{
    WriteScene("Data/Gfx/Effect/Blast.sg", {{sgCLASS_SUPER_SPRAY, "Flash"}});
    auto entity = std::make_unique<weEntity>();
    entity->SetType(sbENTITY_ITEM);
    entity->SetFeatureFlags(weFEATURE_PARTICLES);
    wpPropertySet* props = entity->GetPropertySet();
    auto* position = new sbCoSimplePosition;
    position->Init(entity.get(), props, weCOMP_SB_SIMPLE_POSITION);
    entity->AddComponent(position);
    m_manager->CreateComponents(entity.get(), props);
    diCoItem* item = ItemOf(entity.get());
    auto* particles = static_cast<diCoParticles*>(entity->GetComponent(weCOMP_DI_PARTICLES));
    ASSERT_TRUE(item && particles);
    // Attached before the effect is loaded: the position's node is the default attach point, and
    // that puts the effect's scene under the item's node.
    position->AttachNode(item->GetNode());
    diParticles* effect = particles->GetEffect(0);
    ASSERT_TRUE(effect->Load(kxString("Blast")));
    ASSERT_NE(effect->GetScene(), nullptr);
    EXPECT_EQ(effect->GetScene()->GetParent(), item->GetNode()) << "the effect hangs under the item's node";
    // Called on the entity and not through the manager, so the components go in the entity's own
    // order, with the item and its node before the particles.
    entity->DestroyComponents();
    EXPECT_EQ(entity->GetComponent(weCOMP_DI_PARTICLES), nullptr);
}
