// The graph builder: scene files written here turned into node trees under a parent, records of each
// class making their node, level roots left out by the skip flags, side-file names, and the links the
// file names (camera and spot-light targets, levels of detail, the forces of particle nodes, hidden
// morph targets); the demo effects built from the committed data.
#include "KXLIB/Core/kxFile.h"
#include "KXLIB/Graph3D/Particle/sysForceMdl.h"
#include "KXLIB/Graph3D/Particle/sysRenderCtrl.h"
#include "KXLIB/Graph3D/Particle/sysSprayMdl.h"
#include "KXLIB/Graph3D/Particle/sysWindMdl.h"
#include "KXLIB/SceneGraph/sgActionCtrl.h"
#include "KXLIB/SceneGraph/sgGraphBuilder.h"
#include "KXLIB/Graph3D/LowLevel/mgCamera.h"
#include "KXLIB/SceneObject/sgCamera.h"
#include "KXLIB/SceneGraph/sgGraphEngine.h"
#include "KXLIB/SceneImport/siGraph.h"
#include "KXLIB/SceneObject/sgForceField.h"
#include "KXLIB/SceneObject/sgGraphic.h"
#include "KXLIB/Graph3D/Light/lgtLightMdl.h"
#include "KXLIB/SceneObject/sgLight.h"
#include "KXLIB/math/mmSphere.h"
#include "KXLIB/SceneObject/sgLod.h"
#include "KXLIB/SceneObject/sgLodBank.h"
#include "KXLIB/SceneObject/sgMesh.h"
#include "KXLIB/SceneObject/sgNode.h"
#include "KXLIB/SceneObject/sgParticle.h"
#include "KXLIB/SceneObject/sgRoot.h"
#include "tests/KXLIB/Core/kxErrorCapture.h"
#include "tests/KXLIB/Graph3D/Mesh/mshTestFiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace
{
struct Record
{
    const char* name;
    int32_t classId;
    const char* parent; // "" under the file's root record
    float x = 0.0f;
};

// Writes a scene file: a root record "Scene" with the records below it.
std::string WriteScene(const std::string& path, const std::vector<Record>& records)
{
    siGraph graph;
    auto* root = new siNode;
    root->name = "Scene";
    graph.AddNode(root);
    for (const Record& r : records)
    {
        auto* node = new siNode;
        node->name = r.name;
        node->classId = r.classId;
        node->parentName = *r.parent ? r.parent : "Scene";
        node->localMatrix.SetIdentity();
        node->localMatrix.SetTranslation(mmPnt3<float>(r.x, 0.0f, 0.0f));
        graph.AddNode(node);
    }
    kxFile out(path.c_str(), "wb");
    EXPECT_TRUE(out.IsOpen() && graph.Serialize(out, false)) << path;
    return path;
}

void WriteLod(const std::string& path, const std::vector<std::string>& levels)
{
    sgLodInstance lod;
    float distance = 1000.0f;
    for (const std::string& level : levels)
    {
        lod.levelNames.push_back(kxString(level.c_str()));
        lod.thresholds.push_back(distance);
        distance *= 2.0f;
    }
    kxFile out(path.c_str(), "wb");
    ASSERT_TRUE(out.IsOpen() && lod.Serialize(out)) << path;
}

struct sgGraphBuilderTest : ::testing::Test
{
    sgActionCtrl ctrl{41};
    sgGraphEngine engine{&ctrl};
    // The meshes' side files are absent here: their reports are expected.
    kxErrorCapture capture{kxERR_ASSERT, kxERR_WARNING, kxERR_STREAM};

    sgNode* Parent()
    {
        auto* parent = new sgNode;
        parent->SetName(kxString("Parent"));
        parent->SetParent(engine.GetRoot());
        return parent;
    }
    std::vector<std::string> ChildNames(sgINode* node)
    {
        std::vector<std::string> names;
        for (int32_t i = 0; i < node->GetChildCount(); ++i)
            names.push_back(node->GetChild(i)->GetName().GetText());
        return names;
    }
};

TEST_F(sgGraphBuilderTest, RecordsBecomeNodesOfTheirClassUnderTheParentWithNameAndMatrix)
{
    const std::string file = WriteScene("Classes.sg", {{"Lamp", 7, "", 10.0f},
                                                       {"Helper", 24, "", 20.0f},
                                                       {"Odd", 3, "", 30.0f},
                                                       {"Inner", 24, "Helper", 5.0f}});
    sgNode* parent = Parent();
    sgGraphBuilder builder;
    ASSERT_TRUE(builder.BuildHierarchy(kxString(file.c_str()), parent, &engine, nullptr));
    ASSERT_EQ(ChildNames(parent), (std::vector<std::string>{"Lamp", "Helper", "Odd"}))
        << "the root record gets no node: its three children go directly under the parent";
    const struct
    {
        int32_t index;
        int32_t classId;
        float x;
    } cases[] = {{0, sgCLASS_TARGET, 10.0f}, {1, sgCLASS_DUMMY, 20.0f}, {2, sgCLASS_NODE, 30.0f}};
    for (const auto& c : cases)
    {
        sgINode* node = parent->GetChild(c.index);
        EXPECT_EQ(node->GetClassId(), c.classId) << node->GetName().GetText();
        EXPECT_FLOAT_EQ(node->GetLocalPosition().x, c.x) << node->GetName().GetText();
    }
    ASSERT_EQ(ChildNames(parent->GetChild(1)), (std::vector<std::string>{"Inner"}));
    EXPECT_FLOAT_EQ(parent->GetChild(1)->GetChild(0)->GetWorldPosition().x, 25.0f);
}

TEST_F(sgGraphBuilderTest, SideFilesAreNamedByTheRecordWithoutItsLastExtension)
{
    const struct
    {
        const char* graph;
        const char* record;
        const char* want;
    } cases[] = {
        {"Data/Gfx/Unit/Box.sg", "Box.001", "Data/Gfx/Unit/Box.mesh"},
        {"Data\\Gfx\\Box.sg", "Wheel", "Data\\Gfx/Wheel.mesh"},
        {"Box.sg", "Door.Left.002", "./Door.Left.mesh"},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(sgGraphBuilder::SideFile(kxString(c.graph), kxString(c.record), "mesh").GetText(), c.want)
            << c.record;

    WriteScene("Boxes.sg", {{"Box.001", 5, ""}});
    sgNode* parent = Parent();
    sgGraphBuilder builder;
    ASSERT_TRUE(builder.BuildHierarchy(kxString("Boxes.sg"), parent, &engine, nullptr));
    ASSERT_EQ(parent->GetChildCount(), 1);
    EXPECT_EQ(parent->GetChild(0)->GetClassId(), sgCLASS_MESH);
    EXPECT_STREQ(parent->GetChild(0)->GetName().GetText(), "Box.001");
    EXPECT_STREQ(builder.GetCurrentNodeName().GetText(), "Box.001");
    bool reported = false;
    for (const kxCapturedReport& report : capture.Reports())
        reported = reported || report.text.find("./BOX.MESH") != std::string::npos;
    EXPECT_TRUE(reported) << "the mesh read \"./Box.mesh\", which is absent";
}

// Side files stay in the scene's folder: a record naming one outside it (climbing out, or absolute)
// is refused with a report and left out with its subtree; the rest of the scene is built.
TEST_F(sgGraphBuilderTest, RecordsNamingSideFilesOutsideTheSceneFolderAreLeftOut)
{
    kxErrorCapture files({kxERR_FILE});
    const struct
    {
        const char* record;
        int32_t classId;
    } cases[] = {
        {"../Secret.001", sgCLASS_MESH},     {"../../etc/passwd", sgCLASS_LIGHT}, {"/etc/passwd", sgCLASS_CAMERA},
        {"sub/../../Jet", sgCLASS_SUPER_SPRAY}, {"..\\Puff", sgCLASS_PCLOUD},     {"C:\\Gust", sgCLASS_WIND},
        {"../Pull", sgCLASS_GRAVITY},        {"../Tower", sgCLASS_LOD},
    };
    int32_t index = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.record);
        const std::string scene = "Outside" + std::to_string(index++) + ".sg";
        files.Clear();
        EXPECT_STREQ(sgGraphBuilder::SideFile(kxString("Data/Gfx/Box.sg"), kxString(c.record), "mesh").GetText(), "");
        EXPECT_TRUE(files.Has(kxERR_FILE, std::string("scene <Data/Gfx/Box.sg>: record <") + c.record +
                                              "> names a side file outside the scene folder: refused"));

        WriteScene(scene, {{c.record, c.classId, ""}, {"Child", 24, c.record}, {"Kept", 24, ""}});
        sgNode* parent = Parent();
        sgGraphBuilder builder;
        files.Clear();
        ASSERT_TRUE(builder.BuildHierarchy(kxString(scene.c_str()), parent, &engine, nullptr));
        EXPECT_EQ(ChildNames(parent), (std::vector<std::string>{"Kept"}));
        EXPECT_TRUE(files.Has(kxERR_FILE, "scene <" + scene + ">: record <" + c.record +
                                              "> names a side file outside the scene folder: refused"));
    }
}

// A level of detail "Tower" with levels Tower_L0, Tower_L1 (carrying a child) and Tower_L2.
struct LevelCase
{
    int skipIndex; // -1: none
    std::vector<std::string> parentChildren;
    int levelItems;
    bool innerBuilt;
};

TEST_F(sgGraphBuilderTest, LevelSkipFlagsLeaveOutTheLevelRootsOfTheirIndexWithTheirSubtree)
{
    WriteLod("Tower.lod", {"Tower_L0", "Tower_L1", "Tower_L2"});
    WriteScene("Towers.sg", {{"Tower", 21, ""},
                             {"Tower_L0", 5, ""},
                             {"Tower_L1", 5, ""},
                             {"Tower_L1_Flag", 24, "Tower_L1"},
                             {"Tower_L2", 5, ""}});
    const LevelCase cases[] = {
        {-1, {"Tower"}, 3, true},
        {1, {"Tower"}, 2, false},
        {2, {"Tower"}, 3, true}, // the last level is never skipped
        {0, {"Tower"}, 2, true},
    };
    for (const LevelCase& c : cases)
    {
        SCOPED_TRACE(c.skipIndex);
        sgNode* parent = Parent();
        sgBuildParams params;
        if (c.skipIndex >= 0)
            params.levelSkip[c.skipIndex] = 1;
        sgGraphBuilder builder;
        ASSERT_TRUE(builder.BuildHierarchy(kxString("Towers.sg"), parent, &engine, &params));
        EXPECT_EQ(ChildNames(parent), c.parentChildren) << "the levels move into the level-of-detail node";
        auto* lod = static_cast<sgLod*>(parent->GetChild(0));
        ASSERT_EQ(lod->GetClassId(), sgCLASS_LOD);
        EXPECT_EQ(lod->GetItemCount(), c.levelItems);
        EXPECT_EQ(lod->GetActiveIndex(), 0);
        bool innerBuilt = false;
        for (int32_t i = 0; i < lod->GetItemCount(); ++i)
            if (lod->GetItem(i)->GetChildCount() == 1)
                innerBuilt = std::string(lod->GetItem(i)->GetChild(0)->GetName().GetText()) == "Tower_L1_Flag";
        EXPECT_EQ(innerBuilt, c.innerBuilt);
        for (int32_t i = 0; i < lod->GetItemCount(); ++i)
            EXPECT_FLOAT_EQ(lod->GetItem(i)->GetLocalPosition().x, 0.0f) << "levels are placed at the node";

    }
}

TEST_F(sgGraphBuilderTest, NullParametersKeepThoseOfThePreviousBuild)
{
    WriteLod("Spire.lod", {"Spire_L0", "Spire_L1"});
    WriteScene("Spires.sg", {{"Spire", 21, ""}, {"Spire_L0", 5, ""}, {"Spire_L1", 5, ""}});
    sgGraphBuilder builder;
    sgBuildParams params;
    params.levelSkip[0] = 1;
    sgNode* first = Parent();
    ASSERT_TRUE(builder.BuildHierarchy(kxString("Spires.sg"), first, &engine, &params));
    sgNode* second = Parent();
    ASSERT_TRUE(builder.BuildHierarchy(kxString("Spires.sg"), second, &engine, nullptr));
    EXPECT_EQ(static_cast<sgLod*>(second->GetChild(0))->GetItemCount(), 1);
    EXPECT_EQ(engine.FindNodeByName(kxString("Spire_L0"), second), nullptr);
}

TEST_F(sgGraphBuilderTest, AMissingSceneFileBuildsNothingAndALevelNodeInASkippedSubtreeIsNotLeaked)
{
    sgNode* parent = Parent();
    sgGraphBuilder builder;
    EXPECT_TRUE(builder.BuildHierarchy(kxString("Nowhere.sg"), parent, &engine, nullptr));
    EXPECT_EQ(parent->GetChildCount(), 0);
    EXPECT_FALSE(builder.BuildHierarchy(kxString("Nowhere.sg"), nullptr, &engine, nullptr));

    // A level-of-detail record below a skipped level root (ASan checks that it is freed).
    WriteLod("Keep.lod", {"Keep_L0", "Keep_L1"});
    WriteLod("Sub.lod", {"Sub_A", "Sub_B"});
    WriteScene("Keeps.sg", {{"Keep", 21, ""}, {"Keep_L0", 5, ""}, {"Sub", 21, "Keep_L0"}, {"Keep_L1", 5, ""}});
    sgBuildParams params;
    params.levelSkip[0] = 1;
    ASSERT_TRUE(builder.BuildHierarchy(kxString("Keeps.sg"), parent, &engine, &params));
    EXPECT_EQ(engine.FindNodeByName(kxString("Sub"), nullptr), nullptr);
}
} // namespace

TEST_F(sgGraphBuilderTest, ALevelNamingItsOwnNodeOrANodeAboveItIsIgnoredWithAReport)
{
    WriteLod("Loop.lod", {"Loop", "Outer", "Loop_L1"});
    WriteScene("Loops.sg", {{"Outer", 24, ""}, {"Loop", 21, "Outer"}, {"Loop_L1", 5, ""}});
    sgNode* parent = Parent();
    capture.Clear();
    sgGraphBuilder builder;
    ASSERT_TRUE(builder.BuildHierarchy(kxString("Loops.sg"), parent, &engine, nullptr));
    sgINode* outer = engine.FindNodeByName(kxString("Outer"), parent);
    ASSERT_NE(outer, nullptr);
    EXPECT_EQ(outer->GetParent(), parent);
    auto* lod = static_cast<sgLod*>(outer->GetChild(0));
    ASSERT_EQ(lod->GetClassId(), sgCLASS_LOD);
    EXPECT_EQ(lod->GetItemCount(), 1);
    EXPECT_EQ(capture.Texts(kxERR_WARNING).size(), 2u);
}

namespace
{
// A spray file acting with the named forces.
void WriteSpray(const std::string& path, const std::vector<const char*>& forces)
{
    sysSprayMdl spray;
    spray.m_useRate = 1;
    spray.m_birthRate = 1;
    spray.m_life = 30;
    spray.m_displayUntil = 600;
    spray.m_emitStop = 600;
    spray.m_speed = 1.0f;
    for (const char* force : forces)
        spray.m_nameList.push_back(kxString(force));
    kxFile out(path.c_str(), "wb");
    ASSERT_TRUE(out.IsOpen() && spray.Serialize(out)) << path;
}

void WriteGravity(const std::string& path)
{
    sysForceMdl gravity;
    kxFile out(path.c_str(), "wb");
    ASSERT_TRUE(out.IsOpen() && gravity.Serialize(out)) << path;
}

std::vector<std::string> ForceNames(const sgParticle& particle)
{
    std::vector<std::string> names;
    for (sgForceField* force : particle.GetForceNodes())
        names.push_back(force->GetName().GetText());
    return names;
}
} // namespace

TEST_F(sgGraphBuilderTest, ParticleAndForceRecordsMakeTheirNodesFromTheirSideFiles)
{
    WriteSpray("Jet.sspray", {});
    WriteGravity("Pull.gravity");
    WriteScene("Effects.sg", {{"Jet.001", sgCLASS_SUPER_SPRAY, ""},
                              {"Puff", sgCLASS_PCLOUD, ""},
                              {"Pull", sgCLASS_GRAVITY, "", 5.0f},
                              {"Gust", sgCLASS_WIND, ""}});
    sgNode* parent = Parent();
    capture.Clear();
    sgGraphBuilder builder;
    ASSERT_TRUE(builder.BuildHierarchy(kxString("Effects.sg"), parent, &engine, nullptr));
    ASSERT_EQ(ChildNames(parent), (std::vector<std::string>{"Jet.001", "Puff", "Pull", "Gust"}));
    const int32_t classes[] = {sgCLASS_SUPER_SPRAY, sgCLASS_PCLOUD, sgCLASS_GRAVITY, sgCLASS_WIND};
    for (int32_t i = 0; i < 4; ++i)
        EXPECT_EQ(parent->GetChild(i)->GetClassId(), classes[i]) << i;
    EXPECT_FLOAT_EQ(parent->GetChild(2)->GetLocalPosition().x, 5.0f);

    auto* jet = static_cast<sgParticle*>(parent->GetChild(0));
    EXPECT_EQ(jet->GetParticleCount(), 30u) << "\"Jet.001\" reads \"Jet.sspray\"";
    EXPECT_NE(static_cast<sgForceField*>(parent->GetChild(2))->GetForce(), nullptr);
    // Missing side files: the nodes are made all the same, each file reported by its node.
    EXPECT_EQ(static_cast<sgParticle*>(parent->GetChild(1))->GetParticleCount(), 0u);
    EXPECT_EQ(static_cast<sgForceField*>(parent->GetChild(3))->GetForce(), nullptr);
    EXPECT_TRUE(capture.Has(kxERR_STREAM, "failed to open file <./Puff.pcloud>"));
    EXPECT_TRUE(capture.Has(kxERR_ASSERT, "file to open file <./Gust.wind>"));
}

// A spray "Jet" whose file names forces; the scene holds the gravities "Pull" and (when asked) the
// fallback force, and a dummy "Lamp".
struct ForceCase
{
    const char* title;
    std::vector<const char*> names;
    bool fallbackInScene;
    std::vector<std::string> want;
    size_t warnings;
};

TEST_F(sgGraphBuilderTest, ParticlesGetTheForcesTheirFileNamesOrTheFallbackForce)
{
    const ForceCase cases[] = {
        {"a name found", {"Pull"}, true, {"Pull"}, 0},
        {"a name that names nothing", {"Nowhere"}, true, {"sprinkler_mousse_lance_Gravity"}, 0},
        {"no fallback either", {"Nowhere"}, false, {}, 0},
        {"a name of a node that is no force", {"Lamp"}, true, {"sprinkler_mousse_lance_Gravity"}, 1},
        {"in the file's order", {"Nowhere", "Pull"}, true, {"sprinkler_mousse_lance_Gravity", "Pull"}, 0},
        {"the fallback for each unknown name", {"Nowhere", "Elsewhere"}, true,
         {"sprinkler_mousse_lance_Gravity", "sprinkler_mousse_lance_Gravity"}, 0},
    };
    WriteGravity("Pull.gravity");
    WriteGravity("sprinkler_mousse_lance_Gravity.gravity");
    int index = 0;
    for (const ForceCase& c : cases)
    {
        SCOPED_TRACE(c.title);
        // Scene files are read once by the bank: one file per case.
        const std::string scene = "Forces" + std::to_string(index++) + ".sg";
        WriteSpray("Jet.sspray", c.names);
        std::vector<Record> records = {{"Jet", sgCLASS_SUPER_SPRAY, ""},
                                       {"Lamp", sgCLASS_DUMMY, ""},
                                       {"Pull", sgCLASS_GRAVITY, "Lamp"}};
        if (c.fallbackInScene)
            records.push_back({"sprinkler_mousse_lance_Gravity", sgCLASS_GRAVITY, ""});
        WriteScene(scene, records);
        sgNode* parent = Parent();
        capture.Clear();
        sgGraphBuilder builder;
        ASSERT_TRUE(builder.BuildHierarchy(kxString(scene.c_str()), parent, &engine, nullptr));
        auto* jet = static_cast<sgParticle*>(engine.FindNodeByName(kxString("Jet"), parent));
        ASSERT_NE(jet, nullptr);
        EXPECT_EQ(ForceNames(*jet), c.want);
        ASSERT_EQ(jet->GetSystem()->GetForces().size(), jet->GetForceNodes().size());
        for (size_t i = 0; i < jet->GetForceNodes().size(); ++i)
            EXPECT_EQ(jet->GetSystem()->GetForces()[i], jet->GetForceNodes()[i]->GetForce());
        EXPECT_EQ(capture.Texts(kxERR_WARNING).size(), c.warnings);
        delete parent; // the forces go with their particle nodes (ASan watches the order)
    }
}

TEST_F(sgGraphBuilderTest, ASecondBuildUnderTheSameParentDoesNotApplyAForceTwice)
{
    WriteSpray("Jet.sspray", {"Pull"});
    WriteGravity("Pull.gravity");
    WriteScene("Twice.sg", {{"Jet", sgCLASS_SUPER_SPRAY, ""}, {"Pull", sgCLASS_GRAVITY, ""}});
    sgNode* parent = Parent();
    sgGraphBuilder builder;
    ASSERT_TRUE(builder.BuildHierarchy(kxString("Twice.sg"), parent, &engine, nullptr));
    ASSERT_TRUE(builder.BuildHierarchy(kxString("Twice.sg"), parent, &engine, nullptr));
    kxVector<sgINode*> sprays;
    engine.PickByClassID(sgCLASS_SUPER_SPRAY, &sprays, parent);
    ASSERT_EQ(sprays.size(), 2u);
    for (sgINode* spray : sprays)
        EXPECT_EQ(static_cast<sgParticle*>(spray)->GetForceNodes().size(), 1u);
}

// The demo effects as the generator writes them, built from the committed data.
TEST_F(sgGraphBuilderTest, TheDemoEffectsBuildWithTheirForcesBound)
{
    // Read as the game reads them, through "Data/..." in the working folder, so the caches the
    // particle shaders derive go under "Cache/", never into the committed data.
    std::error_code error;
    std::filesystem::create_directory_symlink(BRIGADE_DATA_FOLDER, "Data", error);
    ASSERT_TRUE(std::filesystem::exists("Data/Gfx/Effect/Smoke.sg"));
    const std::string effects = "Data/Gfx/Effect/";
    const struct
    {
        const char* scene;
        const char* particle;
        int32_t particleClass;
        const char* force;
        int32_t forceClass;
    } cases[] = {
        {"Smoke.sg", "SmokeCloud", sgCLASS_PCLOUD, "SmokeWind", sgCLASS_WIND},
        {"Fire.sg", "FireSpray", sgCLASS_SUPER_SPRAY, "FireGravity", sgCLASS_GRAVITY},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.scene);
        sgNode* parent = Parent();
        capture.Clear();
        sgGraphBuilder builder;
        ASSERT_TRUE(builder.BuildHierarchy(kxString((effects + c.scene).c_str()), parent, &engine, nullptr));
        for (const kxCapturedReport& report : capture.Reports())
            EXPECT_EQ(report.text.find("open file"), std::string::npos) << report.text;
        // The file's root record ("Smoke", "Fire") gets no node: the effect's two nodes go under the parent.
        ASSERT_EQ(ChildNames(parent), (std::vector<std::string>{c.particle, c.force}));
        auto* particle = static_cast<sgParticle*>(engine.FindNodeByName(kxString(c.particle), parent));
        auto* force = static_cast<sgForceField*>(engine.FindNodeByName(kxString(c.force), parent));
        ASSERT_TRUE(particle && force);
        ASSERT_EQ(particle->GetClassId(), c.particleClass);
        ASSERT_EQ(force->GetClassId(), c.forceClass);
        EXPECT_GT(particle->GetParticleCount(), 0u);
        ASSERT_EQ(particle->GetForceNodes().size(), 1u);
        EXPECT_EQ(particle->GetForceNodes()[0], force);
        ASSERT_EQ(particle->GetSystem()->GetForces().size(), 1u);
        EXPECT_EQ(particle->GetSystem()->GetForces()[0], force->GetForce());

        // Advancing the effect brings the force in line with its node: 1.6 along the node's z axis,
        // the wind's origin at the node.
        particle->SetAlwaysUpdate(1);
        particle->UpdateDeltaTime(16.0f, particle->GetLastUpdate() + 16.0);
        const mmPnt3<float> direction = force->GetForce()->m_direction;
        EXPECT_NEAR(direction.z, 1.6f, 1e-5f);
        EXPECT_NEAR(direction.x * direction.x + direction.y * direction.y, 0.0f, 1e-8f);
        delete parent;
    }
    sysRenderCtrl::s_Get().Clear();
    std::filesystem::remove("Data"); // the link only
    std::filesystem::remove_all("Cache", error);
}

// A camera looks at the node its file's record names; a name that names no node, or the camera's own
// node, leaves it without a target.
TEST_F(sgGraphBuilderTest, CamerasLookAtTheNodeTheirFileNames)
{
    const struct
    {
        const char* camera;     // the record (and its side file's stem)
        const char* targetName; // the name inside the camera file
        const char* expected;   // the target node's name, or null
    } cases[] = {
        {"View", "View.Target", "View.Target"},
        {"Lost", "Nowhere", nullptr},
        {"Self", "Self", nullptr},
        {"Plain", "", nullptr},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.camera);
        {
            mgCamera record;
            record.SetName(kxString(c.targetName));
            kxFile file(kxString((std::string(c.camera) + ".cam").c_str()), kxString("wb"));
            ASSERT_TRUE(file.IsOpen());
            file.SetDirection(kxSTREAM_WRITE);
            ASSERT_TRUE(record.Serialize(file));
        }
        const std::string scene = std::string(c.camera) + ".sg";
        WriteScene(scene, {{c.camera, sgCLASS_CAMERA, ""}, {"View.Target", sgCLASS_TARGET, ""}});
        sgNode* parent = Parent();
        sgGraphBuilder builder;
        ASSERT_TRUE(builder.BuildHierarchy(kxString(scene.c_str()), parent, &engine, nullptr));
        auto* camera = static_cast<sgCamera*>(engine.FindNodeByName(kxString(c.camera), parent));
        ASSERT_NE(camera, nullptr);
        ASSERT_EQ(camera->GetClassId(), sgCLASS_CAMERA);
        sgINode* expected = c.expected ? engine.FindNodeByName(kxString(c.expected), parent) : nullptr;
        EXPECT_EQ(camera->GetTarget(), expected);
    }
}

// A spot light aims at the node its light file names (the record "Lamp.Target" beside it in the scene
// file); a name that names no node, or none at all, leaves it without a target.
TEST_F(sgGraphBuilderTest, SpotLightsAimAtTheNodeTheirLightFileNames)
{
    const struct
    {
        const char* light;      // the record (and its light and scene files' stem, new to the scene bank)
        const char* targetName; // the name inside the light file
        const char* expected;   // the target node's name, or null
    } cases[] = {
        {"Lamp", "Lamp.Target", "Lamp.Target"},
        {"StrayLamp", "Nowhere", nullptr},
        {"BareLamp", "", nullptr},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.light);
        {
            lgtLightMdl model;
            model.SetType(lgtLightMdl::SPOT);
            model.SetRange(5000.0f);
            model.m_outerAngle = 60.0f;
            model.m_name = c.targetName;
            kxFile file(kxString((std::string(c.light) + ".lgt").c_str()), kxString("wb"));
            ASSERT_TRUE(file.IsOpen());
            file.SetDirection(kxSTREAM_WRITE);
            ASSERT_TRUE(model.Serialize(file));
        }
        const std::string scene = std::string(c.light) + ".sg";
        WriteScene(scene, {{c.light, sgCLASS_LIGHT, ""}, {"Lamp.Target", sgCLASS_TARGET, "", 300.0f}});
        sgNode* parent = Parent();
        sgGraphBuilder builder;
        ASSERT_TRUE(builder.BuildHierarchy(kxString(scene.c_str()), parent, &engine, nullptr));
        auto* light = static_cast<sgLight*>(engine.FindNodeByName(kxString(c.light), parent));
        ASSERT_NE(light, nullptr);
        ASSERT_EQ(light->GetClassId(), sgCLASS_LIGHT);
        EXPECT_EQ(light->GetLightType(), lgtLightMdl::SPOT) << "the light file was read";
        sgINode* expected = c.expected ? engine.FindNodeByName(kxString(c.expected), parent) : nullptr;
        EXPECT_EQ(light->GetTarget(), expected);
        if (expected)
        {
            // Placed for a frame, the spot points at its target's place.
            light->ComputeInfluence(mmSphere(mmPnt3<float>(300.0f, 0.0f, 0.0f), 10.0f));
            EXPECT_FLOAT_EQ(light->GetLight()->GetTarget().x, 300.0f);
            EXPECT_FLOAT_EQ(light->GetLight()->GetDirection().x, 1.0f);
        }
        delete parent;
    }
}

namespace
{
// A mesh file of one triangle on the mesh data "tri.meshdata", with the morph file named (or none).
void WriteMesh(const std::string& path, const char* morph)
{
    mshBytes b;
    b.u32(106).u32(3).u16(0).u16(1).u16(2);
    b.u32(1).text("Skin.stdmat").u32(1).u32(0).u32(3);
    b.text("tri.meshdata").u32(100);
    for (float f : {0.5f, 0.5f, 0.0f, 1.0f})
        b.f32(f);
    for (float f : {0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 0.0f})
        b.f32(f);
    b.u32(0).text(morph);
    b.Save(path);
}
} // namespace

// A mesh that morphs hides the meshes named by its morph targets (their shapes only serve the morph),
// wherever they are in the graph, even under another parent; a target that names no node is passed
// over, and nothing else is hidden.
TEST_F(sgGraphBuilderTest, TheMeshesNamedByAMorphsTargetsAreHidden)
{
    mgTriMeshdata tri;
    tri.positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    tri.normals = {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}};
    tri.name = "Tri";
    mshSaveData(tri, "tri.meshdata");
    for (const char* target : {"Smile.meshdata", "Frown.meshdata", "Wink.meshdata", "Nobody.meshdata"})
        mshSaveData(tri, target);
    mshBytes morph;
    morph.u32(101).u32(4).text("Smile.meshdata").text("Frown.meshdata").text("Wink.meshdata").text("Nobody.meshdata");
    morph.text("tri.meshdata");
    morph.Save("Face.morph");
    WriteMesh("Face.mesh", "Face.morph");
    for (const char* mesh : {"Smile.mesh", "Frown.mesh", "Wink.mesh", "Hat.mesh"})
        WriteMesh(mesh, "");

    // "Wink" stands in another scene, under another parent.
    WriteScene("Other.sg", {{"Wink", sgCLASS_MESH, ""}});
    sgNode* other = Parent();
    sgGraphBuilder first;
    ASSERT_TRUE(first.BuildHierarchy(kxString("Other.sg"), other, &engine, nullptr));

    WriteScene("Head.sg", {{"Face", sgCLASS_MESH, ""},
                           {"Hat", sgCLASS_MESH, ""},
                           {"Shapes", sgCLASS_DUMMY, ""},
                           {"Smile", sgCLASS_MESH, "Shapes"},
                           {"Frown", sgCLASS_MESH, "Shapes"}});
    sgNode* parent = Parent();
    sgGraphBuilder builder;
    ASSERT_TRUE(builder.BuildHierarchy(kxString("Head.sg"), parent, &engine, nullptr));
    auto* face = static_cast<sgMesh*>(engine.FindNodeByName(kxString("Face"), parent));
    ASSERT_NE(face, nullptr);
    ASSERT_EQ(face->GetMorphTargetCount(), 4u) << "the morph file was read";
    const struct
    {
        const char* name;
        sgNode* under;
        bool hidden;
    } nodes[] = {{"Smile", parent, true}, {"Frown", parent, true}, {"Wink", other, true},
                 {"Face", parent, false}, {"Hat", parent, false}};
    for (const auto& n : nodes)
    {
        SCOPED_TRACE(n.name);
        sgINode* node = engine.FindNodeByName(kxString(n.name), n.under);
        ASSERT_NE(node, nullptr);
        ASSERT_TRUE(node->IsKindOf(sgCLASS_GRAPHIC));
        EXPECT_EQ(static_cast<sgGraphic*>(node)->IsHidden(), n.hidden);
    }
    delete parent;
    delete other;
}
