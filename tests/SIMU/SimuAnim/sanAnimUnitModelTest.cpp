// A unit's display builds its main node, an animated actor, from the scene file its class names, and
// the tags the unit plays move that actor's bones.
#include "DISPLAY/DisplayUnit/duCoUnit.h"
#include "KXLIB/Core/kxStreamBin.h"
#include "KXLIB/SceneImport/siGraph.h"
#include "KXLIB/SceneImport/siNode.h"
#include "KXLIB/SceneObject/sgActor.h"
#include "tests/SIMU/SimuAnim/sanAnimTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace
{
// The parent is given by name, and an empty name makes a top node. The caller hands the new node
// to a graph and keeps no claim on it.
siNode* NewNode(const char* name, const char* parent, float x)
{
    auto* node = new siNode;
    node->name = name;
    node->parentName = parent;
    node->classId = 1;
    node->localMatrix.SetTranslationMatrix(mmPnt3<float>(x, 0, 0));
    return node;
}

// Data/Gfx/Unit/Fireman/Tester.sg: Root -> Bip01 -> Bip01 Spine, and the class file naming it.
void WriteModel()
{
    siGraph graph;
    graph.AddNode(NewNode("Root", "", 0));
    graph.AddNode(NewNode("Bip01", "Root", 5));
    graph.AddNode(NewNode("Bip01 Spine", "Bip01", 7));
    kxStreamBin out;
    out.SetDirection(kxSTREAM_WRITE);
    // ASSERT needs a function returning void and leaves just this helper when it fails.
    ASSERT_TRUE(graph.Serialize(out, false));
    std::filesystem::create_directories("Data/Gfx/Unit/Fireman");
    std::ofstream("Data/Gfx/Unit/Fireman/Tester.sg", std::ios::binary)
        .write(reinterpret_cast<const char*>(out.GetBuffer()), out.GetSize());
    // The class file gives the bare model name; the folder and the .sg ending come from the entity
    // type, as s_ModelPath shows further down.
    std::ofstream("Tester.class") << "[DISPLAY]\nMODEL = Tester\n";
}

class sanAnimUnitModelTest : public sanAnimFixture
{
};
} // namespace

TEST_F(sanAnimUnitModelTest, TheUnitsActorHasTheModelsBonesAndPlaysItsTags)
{
    WriteModel();
    const sanTestActor a = Actor(sbENTITY_FIREMAN, sbTestPose(0, 0));
    wpPropertySet* props = a.entity->GetPropertySet();
    // The class file has to be attached while Give() runs the unit's Init, because that is when
    // MODEL is read. It can be detached right after, since the unit keeps the name.
    props->AttachIniFile("Tester.class");
    duCoUnit* unit = Give<duCoUnit>(a.entity, weCOMP_DU_UNIT);
    props->DetachIniFile();
    EXPECT_STREQ(unit->GetModel().GetText(), "Tester");
    sgActor* actor = unit->GetActor();
    ASSERT_NE(actor, nullptr);
    EXPECT_EQ(unit->GetNode(), actor) << "the actor is the unit's main node";
    ASSERT_NE(actor->GetRootBone(), nullptr);
    // The root bone is Bip01, the child of the scene's top node Root, so the skeleton starts one
    // level below the file's top.
    EXPECT_STREQ(actor->GetRootBoneName().GetText(), "Bip01");
    ASSERT_EQ(actor->GetRootBone()->GetChildCount(), 1);
    EXPECT_STREQ(actor->GetRootBone()->GetChild(0)->GetName().GetText(), "Bip01 Spine");
    EXPECT_NEAR(actor->GetRootBone()->GetLocalPosition().x, 5.0f, 1e-6f) << "the file's local matrices";

    a.position->AttachNode(unit->GetNode());
    // STEPINPLACE has root motion off, so the walk's travel stays in the root bone and can be read
    // there instead of in the entity's position.
    a.player->PlayTagImmediate("STEPINPLACE", 0.0f);
    // Five frames of 0.1 s reach the middle of the 1 s walk: half of -100 is -50 on y. The list is
    // updated before the player in each frame.
    for (int i = 0; i < 5; ++i)
    {
        const cglSFrameInfo frame = sanTestFrame(0.1f);
        a.list->Update(&frame);
        a.player->Update(&frame);
    }
    ASSERT_NE(actor->GetCurrentMotion(), nullptr);
    EXPECT_NEAR(actor->GetRootBone()->GetLocalPosition().y, -50.0f, 1.0f);
    // The position lets go of the node here, before tear-down destroys the unit it came from.
    a.position->AttachNode(nullptr);
}

// No class file is attached, so the unit finds no MODEL: the actor exists but has neither children
// nor a root bone.
TEST_F(sanAnimUnitModelTest, WithoutAModelFileTheActorStandsAlone)
{
    const sanTestActor a = Actor(sbENTITY_FIREMAN, sbTestPose(0, 0));
    duCoUnit* unit = Give<duCoUnit>(a.entity, weCOMP_DU_UNIT);
    ASSERT_NE(unit->GetNode(), nullptr) << "a unit always has a main node";
    EXPECT_EQ(unit->GetActor()->GetChildCount(), 0);
    EXPECT_EQ(unit->GetActor()->GetRootBone(), nullptr);
    // The folder follows the entity type. An item has no unit folder, so its path is empty even
    // with a model name.
    EXPECT_STREQ(duCoUnit::s_ModelPath(sbENTITY_FIREVEHICLE, kxString("Truck")).GetText(),
                 "Data/Gfx/Unit/FireVehicle/Truck.sg");
    EXPECT_STREQ(duCoUnit::s_ModelPath(sbENTITY_ITEM, kxString("Truck")).GetText(), "");
}
