// The graph builder: scene files written here turned into node trees under a parent, records of each
// class making their node, level roots left out by the skip flags, side-file names, and the links the
// file names (light targets, levels of detail).
#include "KXLIB/Core/kxFile.h"
#include "KXLIB/SceneGraph/sgActionCtrl.h"
#include "KXLIB/SceneGraph/sgGraphBuilder.h"
#include "KXLIB/SceneGraph/sgGraphEngine.h"
#include "KXLIB/SceneImport/siGraph.h"
#include "KXLIB/SceneObject/sgLod.h"
#include "KXLIB/SceneObject/sgLodBank.h"
#include "KXLIB/SceneObject/sgMesh.h"
#include "KXLIB/SceneObject/sgNode.h"
#include "KXLIB/SceneObject/sgRoot.h"
#include "tests/KXLIB/Core/kxErrorCapture.h"

#include <gtest/gtest.h>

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
