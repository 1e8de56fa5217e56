// A unit's jet gravities come from its sprinkler effects: each agent's effect scene names a gravity
// node whose force file gives the strength; the actor manager hands them to the unit as it enters
// the level.
#include "KXLIB/Core/kxStreamBin.h"
#include "KXLIB/SceneImport/siGraph.h"
#include "KXLIB/SceneImport/siGraphBank.h"
#include "KXLIB/SceneImport/siNode.h"
#include "KXLIB/SceneObject/sgINode.h"
#include "SIMU/SimuActor/sacCapacityReserve.h"
#include "SIMU/SimuActor/sacCoUnit.h"
#include "WORLD/WorldBase/wpProperty.h"
#include "WORLD/WorldBase/wpPropertySet.h"
#include "WORLD/WorldEntity/weWorldGlobals.h"
#include "tests/KXLIB/Core/kxErrorCapture.h"
#include "tests/KXLIB/Core/kxFileTestFolder.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace
{
class sacJetGravityTest : public kxFileTestFolder
{
protected:
    void SetUp() override
    {
        kxFileTestFolder::SetUp();
        globals.emplace(weWorldGlobals::STATICS);
    }
    void TearDown() override
    {
        globals.reset();
        kxFileTestFolder::TearDown();
    }
    // An effect scene "Data/Gfx/Effect/<name>.sg" whose root holds nodes of the given class ids and
    // names.
    static void WriteEffect(const std::string& name, const std::vector<std::pair<int32_t, std::string>>& nodes)
    {
        siGraph graph;
        auto* root = new siNode;
        root->name = "Root";
        graph.AddNode(root);
        for (const auto& [classId, nodeName] : nodes)
        {
            auto* node = new siNode;
            node->classId = classId;
            node->name = nodeName.c_str();
            node->parentName = "Root";
            graph.AddNode(node);
        }
        kxStreamBin out;
        out.SetDirection(kxSTREAM_WRITE);
        ASSERT_TRUE(graph.Serialize(out, false));
        WriteFile("Data/Gfx/Effect/" + name + ".sg",
                  std::string(reinterpret_cast<const char*>(out.GetBuffer()), out.GetSize()));
    }
    // A force file: version 100, spare, strength.
    static void WriteGravity(const std::string& name, float strength)
    {
        kxStreamBin out;
        out.SetDirection(kxSTREAM_WRITE);
        uint32_t version = 100;
        float spare = 7.0f;
        ASSERT_TRUE(out.Move(version) && out.Move(spare) && out.Move(strength));
        WriteFile("Data/Gfx/Effect/" + name + ".gravity",
                  std::string(reinterpret_cast<const char*>(out.GetBuffer()), out.GetSize()));
    }

    std::optional<weWorldGlobals> globals;
};
} // namespace

TEST_F(sacJetGravityTest, EachAgentTakesTheGravityOfItsSprinklerEffect)
{
    WriteEffect("water_jet", {{sgCLASS_NODE, "emitter"}, {sgCLASS_GRAVITY, "water_jet_Gravity"}});
    WriteGravity("water_jet_Gravity", 2.5f);
    // Two gravity nodes: reported, the first counts; its name's extension gives way to "gravity".
    WriteEffect("foam_jet", {{sgCLASS_GRAVITY, "foam_pull.grv"}, {sgCLASS_GRAVITY, "foam_other"}});
    WriteGravity("foam_pull", 0.5f);
    WriteGravity("foam_other", 9.0f);
    WriteEffect("powder_jet", {{sgCLASS_NODE, "emitter"}}); // no gravity node
    WriteEffect("metal_jet", {{sgCLASS_GRAVITY, "metal_lost"}}); // its force file is missing

    // The unit's sprinkler properties, as its class gives them.
    wpPropertySet unitClass;
    const char* keys[4] = {"WaterSprinkler", "FoamSprinkler", "PowderSprinkler", "MetalSprinkler"};
    const kxString effects[4] = {"water_jet", "foam_jet", "powder_jet", "metal_jet"};
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(unitClass.DeclareString("DISPLAY", keys[i], nullptr, wpFLAG_KEPT)->FromString(&effects[i]));
    wpPropertySet props;
    props.SetTemplate(&unitClass);
    const uint32_t before = props.GetCount();

    kxErrorCapture capture({kxERR_FAILED, kxERR_ASSERT});
    float gravities[sacCoUnit::JET_AGENT_COUNT] = {};
    sacCoUnit::s_ReadJetGravities(&props, gravities);
    EXPECT_FLOAT_EQ(gravities[sacAGENT_WATER], 2.5f);
    EXPECT_FLOAT_EQ(gravities[sacAGENT_FOAM], 0.5f);
    EXPECT_FLOAT_EQ(gravities[sacAGENT_HALON], 1.0f) << "no sprinkler for halon";
    EXPECT_FLOAT_EQ(gravities[sacAGENT_POWDER], 1.0f);
    EXPECT_FLOAT_EQ(gravities[sacAGENT_METAL], 1.0f);
    int32_t twice = 0;
    for (const kxCapturedReport& r : capture.Reports())
        twice += r.text == "More than one gravity in file [Data/Gfx/Effect/foam_jet.sg]";
    EXPECT_EQ(twice, 1);
    EXPECT_EQ(props.GetCount(), before) << "read without adding to the unit's properties";

    // A class without sprinklers: every agent pulls 1.0.
    wpPropertySet bare;
    sacCoUnit::s_ReadJetGravities(&bare, gravities);
    for (float g : gravities)
        EXPECT_FLOAT_EQ(g, 1.0f);
}
