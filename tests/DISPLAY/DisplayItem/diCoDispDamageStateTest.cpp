// The damage-state display: which children of a root become damage models under the naming rule
// "_e#" (and what is reported), which one is attached for a damage step, the switch when the life
// points cross a step with its damage animation, and the root's children given back.
#include "DISPLAY/DisplayItem/diCoDispDamageState.h"
#include "KXLIB/Core/kxStreamBin.h"
#include "KXLIB/SceneObject/sgActor.h"
#include "KXLIB/SceneObject/sgDummy.h"
#include "SIMU/SimuActor/sacCoDamageState.h"
#include "SIMU/SimuAnim/sanCoAnimPlayer.h"
#include "WORLD/WorldBase/wbBoolProperty.h"
#include "WORLD/WorldBase/wpPropertySet.h"
#include "tests/KXLIB/Motion/motTestMotion.h"
#include "tests/SIMU/SimuBase/sbSpatialTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// Each class made here names this model, and the expected reports quote the path in brackets
// exactly as written here. The damage animation takes its name from the file's base name too:
// house.sg gives "ItemDestruction/id_house".
const char* const MODEL = "Data\\Gfx\\Placeable\\house.sg";

// A child given by its name alone becomes a plain sgNode; dummy makes it an sgDummy, which is
// treated differently when two children claim the same number.
struct Child
{
    const char* name;
    bool dummy = false;
};

class diCoDispDamageStateTest : public sbSpatialFixture
{
protected:
    void TearDown() override
    {
        // The displays have to go while the roots are alive, since models that aren't attached are
        // held by the display and have to return to a root. After this the raw pointers below
        // dangle.
        components.clear(); // the displays give the roots their children back
        roots.clear();
        templates.clear();
        sbSpatialFixture::TearDown();
    }

    // An entity whose life points have four steps (100 and up: 0, below 60: 1, below 30: 2, below
    // 10: 3), its class naming the model and the damage switch, and its root node with the children.
    void Make(const std::vector<Child>& children, bool useDamage = true, bool player = false)
    {
        weEntity* e = nullptr;
        MakePositioned(sbENTITY_ITEM, sbTestPose(0, 0), &e);
        entity = e;
        // The class values are declared and linked to the entity before any component is set up,
        // so the model name and the damage switch are in place when the display's Setup runs.
        auto cls = std::make_unique<wpPropertySet>();
        const kxString model(MODEL);
        const kxString use(useDamage ? "1" : "0");
        EXPECT_TRUE(cls->DeclareString("DISPLAY", "Model", nullptr, wpFLAG_KEPT)->FromString(&model));
        EXPECT_TRUE(cls->DeclareBool("DAMAGE", "UseDamage", nullptr, wpFLAG_KEPT)->FromString(&use));
        e->GetPropertySet()->SetTemplate(cls.get());
        // The entity was given only a raw pointer to the class set, so the vector keeps it alive
        // until TearDown.
        templates.push_back(std::move(cls));

        auto points = std::make_unique<sacCoDamageState>();
        points->Init(e, e->GetPropertySet(), weCOMP_SAC_DAMAGE_STATE);
        points->SetMaxLifePoints(100.0f);
        points->SetLifePoints(100.0f);
        // The index of a threshold is the step it opens: 50 points are below 60 but not below 30,
        // so step 1; 20 gives step 2 and 5 gives step 3. Full life, 100, stays at step 0 because
        // it is between 60 and 1000.
        const float thresholds[sacCoDamageState::THRESHOLD_COUNT] = {1000.0f, 60.0f, 30.0f, 10.0f};
        points->SetDamageSteps(4, thresholds);
        // The entity gets a raw pointer while the components list keeps the ownership. Moving the
        // unique_ptr doesn't move the object, so life stays valid.
        e->AddComponent(points.get());
        life = points.get();
        components.push_back(std::move(points));
        // The parameter hides the member of the same name, hence this->player below. Without a
        // player the member is left as it was, so only a test that asks for one may use it.
        if (player)
        {
            auto p = std::make_unique<sanCoAnimPlayer>();
            p->Init(e, e->GetPropertySet(), weCOMP_SAN_ANIM_PLAYER);
            e->AddComponent(p.get());
            this->player = p.get();
            components.push_back(std::move(p));
        }

        // The display comes last, so the life points and the optional player are already on the
        // entity when it is set up.
        auto display = std::make_unique<diCoDispDamageState>();
        EXPECT_TRUE(display->Setup(nullptr, e, e->GetPropertySet()));
        e->AddComponent(display.get());
        damage = display.get();
        components.push_back(std::move(display));

        // The root is filled but not handed to the display: each test calls SetRoot itself, so
        // that it can clear the captured reports first.
        auto node = std::make_unique<sgActor>();
        for (const Child& c : children)
        {
            sgNode* child = c.dummy ? new sgDummy : new sgNode;
            child->SetName(kxString(c.name));
            child->SetParent(node.get()); // the root owns it
        }
        root = node.get();
        roots.push_back(std::move(node));
    }

    // Names of the nodes under the root at this moment, in child order. Once a step is applied
    // this should be a single name.
    std::vector<std::string> Attached() const
    {
        std::vector<std::string> names;
        for (int32_t i = 0; i < root->GetChildCount(); ++i)
            names.push_back(root->GetChild(i)->GetName().GetText());
        return names;
    }
    // Names in slot order, attached or not. Slots count from 0 and the digits from 1, so slot 2,
    // for step 2, holds house_e3.
    std::vector<std::string> Models() const
    {
        std::vector<std::string> names;
        for (uint32_t i = 0; i < damage->GetModelCount(); ++i)
            names.push_back(damage->GetModel(i)->GetName().GetText());
        return names;
    }

    // These point at the objects of the latest Make. Earlier ones stay alive until TearDown, so a
    // test may call Make in a loop.
    weEntity* entity = nullptr;
    sacCoDamageState* life = nullptr;
    sanCoAnimPlayer* player = nullptr;
    diCoDispDamageState* damage = nullptr;
    sgActor* root = nullptr;
    std::vector<std::unique_ptr<sgActor>> roots;
    std::vector<std::unique_ptr<wpPropertySet>> templates;
};

using Names = std::vector<std::string>;
} // namespace

TEST_F(diCoDispDamageStateTest, ChildrenBecomeModelsByTheLastDigitOfTheirName)
{
    // The list ends at the first missing number: with _e1 and _e3 only slot 0 is kept and number 2
    // is reported. wall_e12 counts as 2, its last digit, and 0 has no slot. When two children
    // claim a number the first one wins; two plain nodes get a conflict trace, but the two dummies
    // ending in 2 get none.
    struct Case
    {
        const char* what;
        std::vector<Child> children;
        Names models;
        std::vector<std::string> traces;
    } cases[] = {
        {"three steps", {{"house_e2"}, {"house_e1"}, {"house_e3"}}, {"house_e1", "house_e2", "house_e3"}, {}},
        {"a gap", {{"house_e1"}, {"house_e3"}}, {"house_e1"},
         {std::string("Missing model numbered [2] in damage model list in [") + MODEL + "]"}},
        {"dummies", {{"Door_e1"}, {"Door_Animation_E2", true}, {"Door_e2", true}}, {"Door_e1", "Door_Animation_E2"}, {}},
        {"two digits", {{"wall_e1"}, {"wall_e12"}}, {"wall_e1", "wall_e12"}, {}},
        {"zero", {{"wall_e1"}, {"wall_e0"}}, {"wall_e1"},
         {std::string("Invalid index damage model [wall_e0] in [") + MODEL + "]"}},
        {"a conflict", {{"roof_e1"}, {"shed_e1"}}, {"roof_e1"},
         {std::string("conflict number damage model [roof_e1] and [shed_e1] in [") + MODEL + "]"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Make(c.children);
        // Cleared after Make, so that only what SetRoot reports is compared.
        capture.Clear();
        damage->SetRoot(root);
        EXPECT_EQ(Models(), c.models);
        EXPECT_EQ(Reports(kxERR_TRACE), c.traces);
        EXPECT_TRUE(Reports(kxERR_FAILED).empty());
        EXPECT_EQ(damage->GetCurrentIndex(), -1) << "nothing attached yet";
        // The count includes the rejected children: SetRoot sorts the models but detaches nothing.
        EXPECT_EQ(root->GetChildCount(), static_cast<int32_t>(c.children.size()));
        for (uint32_t n = 0; n < damage->GetModelCount(); ++n)
        {
            EXPECT_STREQ(damage->GetModelName(n).GetText(), c.models[n].c_str());
        }
    }
}

TEST_F(diCoDispDamageStateTest, AChildOutsideTheNamingRuleIsReportedAFailureOnceThenATrace)
{
    // house2 has no "_e" and houseE3 lacks the underscore. Their digits 2 and 3 still fill the
    // slots after house_e1, so no gap is reported on top of the naming reports.
    Make({{"house_e1"}, {"house2"}, {"houseE3"}});
    capture.Clear();
    damage->SetRoot(root);
    const std::string first = std::string("node [house2] in file [") + MODEL + "] doesn't follow naming rules (_e#)";
    const std::string second = std::string("node [houseE3] in file [") + MODEL + "] doesn't follow naming rules (_e#)";
    EXPECT_EQ(Reports(kxERR_FAILED), std::vector<std::string>{first});
    EXPECT_EQ(Reports(kxERR_TRACE), std::vector<std::string>{second});
    EXPECT_EQ(Models(), (Names{"house_e1", "house2", "houseE3"})) << "still taken by their last digit";
}

TEST_F(diCoDispDamageStateTest, TheStepsModelIsAttachedAloneAndAStepBeyondTheModelsKeepsIt)
{
    Make({{"house_e1"}, {"house_e2"}, {"house_e3"}});
    damage->SetRoot(root);
    // Changing the life points is enough to switch the model, with no call to ApplyNow: 20 is
    // below 30 but not below 10.
    life->SetLifePoints(20.0f); // step 2
    EXPECT_EQ(damage->GetCurrentIndex(), 2);
    EXPECT_EQ(Attached(), Names{"house_e3"});
    // Applying the step already shown must neither attach the model twice nor drop it.
    damage->ApplyNow(nullptr);
    EXPECT_EQ(Attached(), Names{"house_e3"});
    life->SetLifePoints(50.0f); // step 1
    EXPECT_EQ(Attached(), Names{"house_e2"});
    // Step 3 would need slot 3, but the slots end at 2, so both the index and the attached model
    // stay those of step 1.
    life->SetLifePoints(5.0f); // step 3: no fourth model
    EXPECT_EQ(damage->GetCurrentIndex(), 1);
    EXPECT_EQ(Attached(), Names{"house_e2"});
    // A model that isn't shown has no parent, so only the display can hand it back; the Release
    // below depends on that.
    EXPECT_TRUE(damage->GetModel(0)->GetParent() == nullptr);

    damage->Release();
    EXPECT_EQ(root->GetChildCount(), 3) << "every model back under the root";
    EXPECT_EQ(life->GetLifeObserverCount(), 0u);
    // The class set still declares UseDamage, so the null shows that the entity's own declaration
    // is gone.
    EXPECT_EQ(entity->GetPropertySet()->GetProperty("DAMAGE", "UseDamage"), nullptr);
}

TEST_F(diCoDispDamageStateTest, WithoutUseDamageTheRootOnlyIsRecorded)
{
    Make({{"house_e1"}, {"house_e2"}}, false);
    damage->SetRoot(root);
    EXPECT_EQ(damage->GetRoot(), root);
    EXPECT_EQ(damage->GetModelCount(), 0u);
    // Both triggers of a switch are tried, a step change and ApplyNow, and neither may detach a
    // child.
    life->SetLifePoints(50.0f);
    damage->ApplyNow(nullptr);
    EXPECT_EQ(root->GetChildCount(), 2) << "the file's children stay";
}

TEST_F(diCoDispDamageStateTest, ANewRootGivesTheOldOneItsChildrenBack)
{
    Make({{"house_e1"}, {"house_e2"}});
    damage->SetRoot(root);
    // At step 0 only house_e1 stays under the root; house_e2 is now held by the display, which is
    // what makes the count of 2 below meaningful.
    damage->ApplyNow(nullptr);
    EXPECT_EQ(root->GetChildCount(), 1);
    sgActor* old = root;
    auto other = std::make_unique<sgActor>();
    damage->SetRoot(other.get());
    EXPECT_EQ(old->GetChildCount(), 2);
    EXPECT_EQ(damage->GetModelCount(), 0u);
    // The second root is local and dies at the end of the test, before the display does, so the
    // display has to let go of it here.
    damage->SetRoot(nullptr);
}

TEST_F(diCoDispDamageStateTest, AStepChangePlaysTheDamageAnimationThroughThePlayer)
{
    // The animation's name leaves out the Data/Gfx/Anim folder and the .anim extension, so the
    // file is written under the full path.
    motTestWrite("Data/Gfx/Anim/ItemDestruction/id_house.anim", motTestLine(10, {0, 0, 0}, {0, 0, 0}));
    Make({{"house_e1"}, {"house_e2"}}, true, true);
    EXPECT_STREQ(damage->GetDamageAnim().GetText(), "ItemDestruction/id_house") << "named after the model";
    damage->SetRoot(root);
    damage->ApplyNow(nullptr);
    EXPECT_EQ(player->GetCurrentRequest(), 0) << "step 0 plays nothing";
    // 40 is below 60 but not below 30: step 1, the first change that asks for an animation. The
    // request is registered at once, but the player has no entry yet.
    life->SetLifePoints(40.0f);
    EXPECT_STREQ(player->GetRequestedAnim().file.GetText(), "ItemDestruction/id_house");
    EXPECT_NE(player->GetCurrentRequest(), 0) << "requested in the step, started by the display";
    EXPECT_TRUE(player->GetEntries().empty());

    // The earlier request is dropped, so the entry found below can only come from ApplyNow.
    player->CancelAnim();
    damage->ApplyNow(nullptr); // entering the displayed world: at once, at its end
    ASSERT_EQ(player->GetEntries().size(), 1u);
    EXPECT_STREQ(player->GetEntries()[0]->file.GetText(), "ItemDestruction/id_house");
}

TEST_F(diCoDispDamageStateTest, TheBlockHoldsTheComponentBlock)
{
    Make({});
    kxStreamBin out;
    out.SetDirection(kxSTREAM_WRITE);
    ASSERT_TRUE(damage->Serialize(out, 18));
    std::vector<uint8_t> bytes(out.GetBuffer(), out.GetBuffer() + out.GetSize());
    // Byte 4 is read and then overwritten below, so the block must reach past it.
    ASSERT_GT(bytes.size(), 5u);
    EXPECT_EQ(bytes[4], diCoDispDamageState::VERSION);
    // Only the version byte differs between the two reads. Version 2 is read without a report;
    // version 3 is reported as a failure, yet Serialize still returns true.
    for (const uint8_t version : {uint8_t(2), uint8_t(3)})
    {
        SCOPED_TRACE(version);
        bytes[4] = version;
        kxStreamBin in;
        in.CopyFrom(bytes.data(), static_cast<uint32_t>(bytes.size()), 0);
        in.SetDirection(kxSTREAM_READ);
        capture.Clear();
        EXPECT_TRUE(damage->Serialize(in, 18));
        EXPECT_EQ(Reports(kxERR_FAILED).empty(), version == 2);
    }
}
