/*
 * Drives the particle component of a door entity with real scene files, particle streams and a
 * live scene graph. The fixture writes its data into a temporary folder, makes that the current
 * folder so relative Data paths resolve there, and builds the door one component at a time. Tests
 * then reach the effects either through the text form of the PARTICLES properties or through
 * notifications from the door's item and explosion, which the particle component observes. Order
 * matters: the particle component is made last, and in teardown the components go before the scene
 * graph, which frees the nodes they refer to.
 */
#include "DISPLAY/DisplayItem/diCoParticles.h"
#include "KXLIB/Core/kxFile.h"
#include "KXLIB/Core/kxPath.h"
#include "KXLIB/Core/kxStreamBin.h"
#include "KXLIB/Graph3D/Particle/sysCloudMdl.h"
#include "KXLIB/Graph3D/Particle/sysForceMdl.h"
#include "KXLIB/Graph3D/Particle/sysSprayMdl.h"
#include "KXLIB/SceneGraph/sgGraphEngine.h"
#include "KXLIB/SceneImport/siGraph.h"
#include "KXLIB/SceneObject/sgActor.h"
#include "KXLIB/SceneObject/sgNode.h"
#include "KXLIB/SceneObject/sgParticle.h"
#include "KXLIB/SceneObject/sgRoot.h"
#include "SIMU/SimuActor/sacCoExplosion.h"
#include "SIMU/SimuActor/sacCoItem.h"
#include "SIMU/SimuBase/sbCoCommunEntity.h"
#include "SIMU/SimuBase/sbCoEntityPosition.h"
#include "WORLD/WorldBase/wbTag.h"
#include "WORLD/WorldBase/wbUIDController.h"
#include "WORLD/WorldBase/wpProperty.h"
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

namespace fs = std::filesystem;

namespace
{
using P = mmPnt3<float>;

// Returns void because gtest's ASSERT macros need it. A failed one leaves only this helper, so the
// rest of SetUp still runs, but gtest then skips the test body.
void WriteStream(const std::string& path, const std::function<bool(kxStreamIO&)>& body)
{
    // Folders that exist already are no error here, so several files can share one folder.
    fs::create_directories(fs::path(path).parent_path());
    kxFile file;
    ASSERT_TRUE(file.Open(path.c_str(), "wb"));
    // Serialize is one function for both ways and the stream's direction decides which, so it must
    // be set before the body runs.
    file.SetDirection(kxSTREAM_WRITE);
    ASSERT_TRUE(body(file));
}

// A scene file: a root named after the file and the records (class id, name) below it.
void WriteScene(const std::string& path, const std::string& root, const std::vector<std::pair<int32_t, std::string>>& records)
{
    siGraph scene;
    auto* top = new siNode;
    top->classId = 1;
    top->name = root.c_str();
    scene.AddNode(top);
    for (const auto& [classId, name] : records)
    {
        // A record finds its parent by name, not by pointer: parentName has to repeat the root's
        // name exactly for the node to end up below it.
        auto* node = new siNode;
        node->classId = classId;
        node->name = name.c_str();
        node->parentName = root.c_str();
        scene.AddNode(node);
    }
    WriteStream(path, [&](kxStreamIO& s) { return scene.Serialize(s, false); });
}

// Compares element by element with an absolute tolerance of 1e-4, because rotations go through
// sine and cosine and leave small rounding rests where the exact value would be 0.
bool Near(const mmMatrix44& a, const mmMatrix44& b)
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            if (std::fabs(a.m[r][c] - b.m[r][c]) > 1e-4f)
                return false;
    return true;
}
} // namespace

// A working folder with the effect "Burst" (a short-lived cloud and spray pulled by a gravity) and the
// placeholder "noitem.sg"; a door entity whose node (an actor, the pivot) holds the dummy
// "Dum_backdraft_sleeping"; its particle component made on the level graph.
class diCoParticlesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // mkdtemp overwrites the six X in place, so this has to be a writable array and not a
        // pointer to a literal.
        char folder[] = "/tmp/dipart_XXXXXX";
        ASSERT_NE(::mkdtemp(folder), nullptr);
        m_root = folder;
        // Remembered before the switch; TearDown returns here before it deletes the working
        // folder.
        m_previous = fs::current_path();
        fs::current_path(m_root);
        // Comes before the first entity and is reset in TearDown after the last one is gone.
        m_globals.emplace(weWorldGlobals::STATICS | weWorldGlobals::UIDS);
        // The spray is listed before the cloud on purpose for the tests: a loaded effect is
        // expected to give clouds first, which therefore cannot come from the order in the file.
        WriteScene("Data/Gfx/Effect/Burst.sg", "Burst",
                   {{sgCLASS_SUPER_SPRAY, "BurstSpray"}, {sgCLASS_PCLOUD, "BurstCloud"}, {sgCLASS_GRAVITY, "BurstPull"}});
        WriteStream("Data/Gfx/Effect/BurstCloud.pcloud", [](kxStreamIO& s) {
            sysCloudMdl cloud;
            // These small life and stop values let the cloud finish well within the 200 updates
            // that the fading test allows it.
            cloud.m_useRate = 1;
            cloud.m_birthRate = 2;
            cloud.m_life = 6;
            cloud.m_displayUntil = 30;
            cloud.m_emitStop = 30;
            return cloud.Serialize(s);
        });
        WriteStream("Data/Gfx/Effect/BurstSpray.sspray", [](kxStreamIO& s) {
            sysSprayMdl spray;
            spray.m_useRate = 1;
            spray.m_birthRate = 2;
            spray.m_life = 6;
            spray.m_displayUntil = 30;
            spray.m_emitStop = 30;
            // The name ties the spray to the gravity: it is the same as the record in the scene
            // file and the stem of the .gravity file written below.
            spray.m_nameList.push_back(kxString("BurstPull"));
            return spray.Serialize(s);
        });
        WriteStream("Data/Gfx/Effect/BurstPull.gravity", [](kxStreamIO& s) {
            sysForceMdl pull;
            pull.m_strength = 0.5f;
            return pull.Serialize(s);
        });
        WriteScene("Data/Gfx/Placeable/noitem.sg", "NoItem", {});

        // The graph receives a pointer to the actions inside m_picking, so m_picking has to
        // outlive it.
        m_graph = std::make_unique<sgGraphEngine>(&m_picking.GetActions());
        m_door = std::make_unique<weEntity>();
        m_door->SetType(sbENTITY_ITEM);
        m_pivot = new sgActor;
        m_pivot->SetName(kxString("door"));
        m_pivot->SetParent(static_cast<sgINode*>(m_graph->GetRoot()));
        auto* dummy = new sgNode;
        dummy->SetName(kxString("Dum_backdraft_sleeping"));
        // The offset of 50 is relative to the pivot. An effect hung on this dummy still has a
        // local z of 0, which is what the smoke test checks.
        dummy->SetLocalPosition(P(0, 0, 50));
        dummy->SetParent(m_pivot);
        wpPropertySet* props = m_door->GetPropertySet();
        m_position = new sbCoEntityPosition;
        m_position->Init(m_door.get(), props, weCOMP_SB_ENTITY_POSITION);
        (void)m_door->AddComponent(m_position);
        // Effects without another attach point hang on the node of this component, so the pivot is
        // attached before the particle component exists.
        m_position->AttachNode(m_pivot);
        m_common = new sbCoCommunEntity;
        m_common->Init(m_door.get(), props, weCOMP_SB_COMMUN_ENTITY);
        (void)m_door->AddComponent(m_common);
        // Works from the pivot's subtree, so the dummy must already be parented to it.
        m_common->BuildDummies(m_pivot, m_door.get());
        m_item = new sacCoItem;
        m_item->Init(m_door.get(), props, weCOMP_SAC_ITEM);
        m_item->SetItemType(sacCoItem::TYPE_DOOR);
        (void)m_door->AddComponent(m_item);
        m_explosion = new sacCoExplosion;
        m_explosion->Init(m_door.get(), props, weCOMP_SAC_EXPLOSION);
        (void)m_door->AddComponent(m_explosion);
        // Made when the position, the dummies, the item and the explosion are all in place. The
        // release test relies on it having registered one observer with the explosion and one with
        // the item by the end of SetUp.
        m_particles = new diCoParticles(m_graph.get());
        m_particles->Init(m_door.get(), m_door->GetPropertySet(), weCOMP_DI_PARTICLES);
        (void)m_door->AddComponent(m_particles);
    }
    void TearDown() override
    {
        // The position lets go of the pivot while the graph still owns a living node. Then the
        // components go before their entities, and the graph with its nodes after both.
        m_position->AttachNode(nullptr);
        m_door->DestroyComponents();
        m_door.reset();
        for (auto& e : m_others)
            e->DestroyComponents();
        m_others.clear();
        m_graph.reset();
        // The level graph is shared static state; left set, it would carry a pointer to the freed
        // graph into the next test.
        diParticles::SetLevelGraph(nullptr);
        m_globals.reset();
        std::error_code ec;
        // The overloads with an error code do not throw, so a failed clean-up cannot end TearDown
        // with an exception.
        fs::current_path(m_previous, ec);
        fs::remove_all(m_root, ec);
    }

    // Sets a property of the door's set from its text form (observers run).
    void Set(const char* key, const char* value)
    {
        wpProperty* p = m_door->GetPropertySet()->GetProperty("PARTICLES", key);
        ASSERT_NE(p, nullptr) << key;
        const kxString text(value);
        ASSERT_TRUE(p->FromString(&text)) << key;
    }
    // Effect i named and loaded from the file.
    diParticles* Effect(uint32_t i, const char* name, const char* file = "Burst")
    {
        diParticles* effect = m_particles->GetEffect(i);
        effect->SetName(kxString(name));
        // EXPECT and not ASSERT, because ASSERT cannot be used in a function that returns a value.
        // After a failed load the caller still gets the effect, possibly without a scene.
        EXPECT_TRUE(effect->Load(kxString(file)));
        return effect;
    }
    // A level entity at a world point (a hot point: the item's backdraft asks for one), with its UID.
    uint32_t Acting(const P& at)
    {
        auto entity = std::make_unique<weEntity>();
        entity->SetType(sbENTITY_HOTPOINT);
        auto* position = new sbCoEntityPosition;
        // The position is initialised and placed before the entity gets its UID, so whoever looks
        // the UID up finds the final point.
        position->Init(entity.get(), entity->GetPropertySet(), weCOMP_SB_ENTITY_POSITION);
        sbSPosition pose;
        pose.position = at;
        position->Place(pose);
        (void)entity->AddComponent(position);
        // Notifications carry just the number, and the controller is given a raw pointer for it.
        // The entity therefore stays in m_others until TearDown; moving the unique_ptr there does
        // not move the entity itself.
        const uint32_t uid = wbUIDController::s_Get()->NewUID(2, entity.get());
        entity->SetUID(uid);
        m_others.push_back(std::move(entity));
        return uid;
    }

    std::string m_root;
    fs::path m_previous;
    std::optional<weWorldGlobals> m_globals;
    // Declared before m_graph, so it is also destroyed after it.
    tsScenePicking m_picking;
    std::unique_ptr<sgGraphEngine> m_graph;
    std::unique_ptr<weEntity> m_door;
    std::vector<std::unique_ptr<weEntity>> m_others;
    sgActor* m_pivot = nullptr; // owned by the graph's root
    // Shortcuts to components added to the door. TearDown ends them through DestroyComponents and
    // does not delete them one by one.
    sbCoEntityPosition* m_position = nullptr;
    sbCoCommunEntity* m_common = nullptr;
    sacCoItem* m_item = nullptr;
    sacCoExplosion* m_explosion = nullptr;
    diCoParticles* m_particles = nullptr;
};

TEST_F(diCoParticlesTest, EffectOneIsConfiguredByTheKeysNumberedOneAndItsFileLoadsItsSystems)
{
    ASSERT_EQ(m_particles->GetEffectCount(), 3u);
    Set("01_Name", "Chimney");
    Set("01PlayMode", "1");
    Set("01Active", "1");
    // The file comes last, after mode and activity: the systems it creates must take over both
    // values that were set while there was nothing to apply them to.
    Set("01Particles_File", "Burst");
    diParticles* effect = m_particles->GetEffect(1);
    // Stored as "Chimney" and found as "CHIMNEY", so the lookup ignores case.
    EXPECT_EQ(m_particles->FindEffect("CHIMNEY"), effect);
    EXPECT_TRUE(m_particles->HasNamedEffect());
    ASSERT_NE(effect->GetScene(), nullptr);
    EXPECT_EQ(effect->GetScene()->GetParent(), m_pivot) << "attached to the pivot by default";
    // Three records in the file give two particle nodes; the gravity is counted apart as a force.
    ASSERT_EQ(effect->GetParticleNodes().size(), 2u);
    EXPECT_EQ(effect->GetParticleNodes()[0]->GetClassId(), sgCLASS_PCLOUD) << "clouds first, then sprays";
    EXPECT_EQ(effect->GetParticleNodes()[1]->GetClassId(), sgCLASS_SUPER_SPRAY);
    EXPECT_EQ(effect->GetForceNodeCount(), 1u);
    kxVector<sgINode*> gravities;
    // The search is limited to the effect's own scene. Finding none while the force count is 1
    // shows that the effect keeps the gravity outside the node tree.
    m_graph->PickByClassID(sgCLASS_GRAVITY, &gravities, effect->GetScene());
    EXPECT_TRUE(gravities.empty()) << "the gravity leaves the scene";
    for (sgParticle* particle : effect->GetParticleNodes())
    {
        EXPECT_TRUE(particle->IsEmitting());
        EXPECT_TRUE(particle->GetLoop());
    }
    // With the scene loaded, changes of mode and activity must reach the running systems without
    // another load.
    Set("01PlayMode", "0");
    EXPECT_FALSE(effect->GetParticleNodes()[0]->GetLoop());
    Set("01Active", "0");
    EXPECT_FALSE(effect->GetParticleNodes()[1]->IsEmitting());

    // No file: stopped and forgotten.
    Set("01Active", "1");
    // The effect is active at this point, so the later check on IsActive shows that clearing the
    // file switched it off.
    Set("01Particles_File", "");
    EXPECT_EQ(effect->GetScene(), nullptr);
    EXPECT_TRUE(effect->GetParticleNodes().empty());
    EXPECT_FALSE(effect->IsActive());
    EXPECT_EQ(m_pivot->GetChildCount(), 1) << "only the dummy is left under the pivot";
}

TEST_F(diCoParticlesTest, AMissingSceneTakesThePlaceholderAndWithoutItNothingChanges)
{
    kxErrorCapture capture({kxERR_TRACE, kxERR_FAILED});
    diParticles* effect = m_particles->GetEffect(0);
    ASSERT_TRUE(effect->Load(kxString("NoSuchEffect")));
    ASSERT_NE(effect->GetScene(), nullptr);
    // The scene is the placeholder, yet the effect goes on reporting the name that was asked for,
    // so a later save would not replace it by the placeholder's.
    EXPECT_NE(std::string(effect->GetScene()->GetName().GetText()).find("noitem.sg"), std::string::npos);
    EXPECT_STREQ(effect->GetParticleFile().GetText(), "NoSuchEffect");

    // Gives the effect a good scene again, so that the failing loads below have something they
    // must leave untouched.
    ASSERT_TRUE(effect->Load(kxString("Burst")));
    sgActor* scene = effect->GetScene();
    ASSERT_TRUE(kxDeleteFile(kxString("Data/Gfx/Placeable/noitem.sg"))); // through the file layer, which caches listings
    // Both the file and the placeholder are gone now. A failed load has to keep the old scene and
    // the old file name together, not one without the other.
    EXPECT_FALSE(effect->Load(kxString("Other")));
    EXPECT_TRUE(capture.Has(kxERR_TRACE, "File Data\\Gfx\\Placeable\\noitem.sg does not exist."));
    EXPECT_EQ(effect->GetScene(), scene);
    EXPECT_STREQ(effect->GetParticleFile().GetText(), "Burst");
    EXPECT_FALSE(effect->Load(kxString("..\\..\\..\\..\\..\\etc\\passwd"))) << "names leaving the data are refused";
    EXPECT_EQ(effect->GetScene(), scene);
    WriteScene("Data/Gfx/Placeable/noitem.sg", "NoItem", {}); // back for the file layer's later users
}

TEST_F(diCoParticlesTest, AnInactiveEffectUpdatesItsSystemsUntilEachHasFinished)
{
    diParticles* effect = Effect(0, "smoke");
    effect->SetActive(true);
    // The clock is advanced inside the call, so delta and absolute time agree: ten updates of 16
    // bring it to 160 while the effect is active.
    double now = 0.0;
    for (int i = 0; i < 10; ++i)
        m_particles->UpdateParticles(16.0f, now += 16.0);
    effect->SetActive(false);
    sgParticle* cloud = effect->GetParticleNodes()[0];
    // The bound of 200 keeps a system that does not finish from hanging the test; the assertion
    // after the loop tells the two ways out apart.
    for (int i = 0; i < 200 && !cloud->IsFinished(); ++i)
    {
        m_particles->UpdateParticles(16.0f, now += 16.0);
        EXPECT_EQ(cloud->GetLastUpdate(), now) << "a system still fading is advanced";
    }
    ASSERT_TRUE(cloud->IsFinished());
    // From here the clock moves on by 16 while the cloud's own time must stand still, which is how
    // a skipped update is told from one without visible result.
    const double finishedAt = cloud->GetLastUpdate();
    m_particles->UpdateParticles(16.0f, now += 16.0);
    EXPECT_EQ(cloud->GetLastUpdate(), finishedAt) << "a finished system of an inactive effect is left alone";
    effect->SetActive(true);
    m_particles->UpdateParticles(16.0f, now += 16.0);
    EXPECT_EQ(cloud->GetLastUpdate(), now) << "an active effect advances every system";
}

TEST_F(diCoParticlesTest, BackdraftsTurnAboutXFromTheRememberedMatrixWithoutAccumulating)
{
    diParticles* effect = Effect(2, "BackDraft");
    mmMatrix44 base;
    base.SetTranslationMatrix(P(0, 0, 80));
    // Set before the first backdraft, so that this matrix is the one the component remembers as
    // its base.
    effect->GetScene()->SetLocalMatrix(base);
    // The side of the door decides the sign: y = 300 gives a quarter turn of +1.5707963, y = -300
    // one of -1.5707963.
    const uint32_t front = Acting(P(0, 300, 0));
    const uint32_t back = Acting(P(0, -300, 0));
    struct Case
    {
        uint32_t from;
        float angle;
    } cases[] = {{front, 1.5707963f}, {front, 1.5707963f}, {back, -1.5707963f}, {front, 1.5707963f}};
    // Front twice in a row is the telling case: an effect that turned its current matrix would
    // stand at about 3.14 after the second call instead of 1.57. The change to the back and again
    // to the front checks the same across signs.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.angle);
        m_item->OnBackdraft(c.from); // the door tells its observers
        mmMatrix44 expected = base;
        expected.RotateX(c.angle);
        EXPECT_TRUE(Near(effect->GetScene()->GetLocalMatrix(), expected));
        EXPECT_TRUE(effect->IsActive());
    }
    ASSERT_NE(m_particles->GetBackdraftBaseMatrix(), nullptr);
    EXPECT_TRUE(Near(*m_particles->GetBackdraftBaseMatrix(), base));
}

TEST_F(diCoParticlesTest, SmokeUnderTheDoorDropsBelowThePivotUnlessOnItsDummy)
{
    // The dummy is named in capitals to show that case does not matter. The unknown name has to
    // behave like "pivot" in both position and reported attach point.
    struct Case
    {
        const char* attach;
        bool onDummy;
    } cases[] = {{"pivot", false}, {"DUM_BACKDRAFT_SLEEPING", true}, {"Dum_unknown", false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.attach);
        diParticles* effect = m_particles->GetEffect(0);
        effect->SetName(kxString("backdraft_sleeping"));
        Set("00AttachPoint", c.attach);
        Set("00Particles_File", "Burst");
        // Name, attach point and file are set before Link, and the position is read after it.
        m_particles->Link(7);
        ASSERT_NE(effect->GetScene(), nullptr);
        const P local = effect->GetScene()->GetLocalPosition();
        if (c.onDummy)
        {
            EXPECT_STREQ(effect->GetScene()->GetParent()->GetName().GetText(), "Dum_backdraft_sleeping");
            EXPECT_EQ(local.z, 0.0f) << "keeps its authored place";
        }
        else
        {
            EXPECT_EQ(effect->GetScene()->GetParent(), m_pivot);
            EXPECT_STREQ(effect->GetAttachPoint().GetText(), "pivot");
            // The third case lands on -120 like the first one and not on -240, so the drop does
            // not add up when the same effect is set up again.
            EXPECT_EQ(local.z, -120.0f);
        }
    }
    // The door's sleeping-backdraft start turns it towards the sleeping side, its stop ends it.
    diParticles* effect = m_particles->GetEffect(0);
    // The loop ended with the unknown dummy, so the effect hangs on the pivot here. An entity at y
    // = -200 moves it to y = -135, the side it stands on.
    m_item->NotifyCrossing(Acting(P(0, -200, 0)));
    EXPECT_TRUE(effect->IsActive());
    EXPECT_NEAR(effect->GetScene()->GetLocalPosition().y, -135.0f, 1e-4f);
    m_item->NotifyBurst();
    EXPECT_FALSE(effect->IsActive());
}

TEST_F(diCoParticlesTest, ExtractionFollowsItsRateAndAZeroRateSwitchesItOff)
{
    diParticles* effect = Effect(1, "Extraction");
    // The rate serves as switch and as size: 0.5 starts the effect and becomes the systems' scale,
    // 0 stops it.
    m_item->NotifySmokeFlow(0.5f);
    EXPECT_TRUE(effect->IsActive());
    EXPECT_FLOAT_EQ(effect->GetParticleNodes()[0]->GetScaleValue(), 0.5f);
    m_item->NotifySmokeFlow(0.0f);
    EXPECT_FALSE(effect->IsActive());
    // The same effect also follows the smoke notice, where an entity's UID starts it and UID 0
    // ends it.
    m_item->NotifySmoke(Acting(P(0, 100, 0)));
    EXPECT_TRUE(effect->IsActive());
    m_item->NotifySmoke(0);
    EXPECT_FALSE(effect->IsActive());

    Effect(0, "explode");
    m_particles->OnExplode();
    EXPECT_TRUE(m_particles->FindEffect("explode")->IsActive());
}

TEST_F(diCoParticlesTest, ReleaseRemovesEveryObserverItRegistered)
{
    EXPECT_EQ(m_explosion->GetObserverCount(), 1u);
    EXPECT_EQ(m_item->GetBackdraftObserverCount(), 1u);
    // Taken off the door first, so that DestroyComponents in TearDown does not meet the component
    // deleted here.
    m_door->RemoveComponent(m_particles);
    m_particles->Release();
    delete m_particles;
    EXPECT_EQ(m_explosion->GetObserverCount(), 0u);
    EXPECT_EQ(m_item->GetBackdraftObserverCount(), 0u);
    m_item->NotifySmokeFlow(1.0f); // would reach the freed component
    m_item->NotifySmoke(1);
    m_item->NotifyCrossing(1);
}

TEST_F(diCoParticlesTest, AnUnknownAttachPointWithoutDummiesReportsAndUsesThePivot)
{
    kxErrorCapture capture({kxERR_TRACE, kxERR_FAILED});
    diParticles effect(0);
    // No dummies are passed, but the position is, and through it the effect can still find the
    // pivot.
    effect.Setup(nullptr, m_position, nullptr);
    effect.SetAttachPoint(kxString("Dum_somewhere"));
    EXPECT_TRUE(capture.Has(kxERR_TRACE, "Unknown attach point : using pivot"));
    // The fallback replaces the stored name as well, so name and node stay in agreement.
    EXPECT_STREQ(effect.GetAttachPoint().GetText(), "pivot");
    EXPECT_EQ(effect.GetAttachNode(), m_pivot);
}

// The stored forms: the current block round-trips; a version-2 block restores two effects and the
// third keeps its class values; blocks beyond three are read and dropped; version 0 holds the first
// effect inline.
TEST_F(diCoParticlesTest, SavedBlocksOfEveryVersionRestoreTheirEffects)
{
    Effect(0, "explode");
    diParticles* second = Effect(1, "smoke");
    // The second effect loops and is active, the first is neither, and the third has just a name,
    // so a mix-up between the stored effects would show.
    second->SetPlayMode(1);
    second->SetActive(true);
    Set("02_Name", "class value");
    kxStreamBin saved;
    saved.SetDirection(kxSTREAM_WRITE);
    ASSERT_TRUE(m_particles->Serialize(saved, 18));

    diCoParticles copy;
    weEntity other;
    other.SetType(sbENTITY_ITEM);
    copy.Init(&other, other.GetPropertySet(), weCOMP_DI_PARTICLES);
    kxStreamBin in;
    in.CopyFrom(saved.GetBuffer(), saved.GetSize(), 0);
    ASSERT_TRUE(copy.Serialize(in, 18));
    EXPECT_STREQ(copy.GetEffect(0)->GetName().GetText(), "explode");
    EXPECT_STREQ(copy.GetEffect(1)->GetParticleFile().GetText(), "Burst");
    EXPECT_TRUE(copy.GetEffect(1)->IsActive());
    // The nodes are not in the stream; reading the file name has to load the scene again.
    EXPECT_EQ(copy.GetEffect(1)->GetParticleNodes().size(), 2u);
    EXPECT_TRUE(copy.GetEffect(1)->GetParticleNodes()[0]->IsEmitting()) << "a looping effect runs again";
    EXPECT_STREQ(copy.GetEffect(2)->GetName().GetText(), "class value");
    // Released by hand because it was not added to an entity. Locals are destroyed in reverse
    // order, so "other" would be gone before "copy".
    copy.Release();

    // Hand-made blocks: the component header, then by version.
    auto effectBlock = [](kxStreamBin& s, const char* name) {
        // Named variables, since Move takes references in order to serve reading and writing
        // alike. The sequence of calls below is the stored layout, and the chain stops at the
        // first failure.
        kxString n(name), file(""), attach("pivot");
        uint8_t active = 0;
        uint32_t mode = 0;
        uint8_t version = 1;
        return wbSerializeTag(s, wbTAG_BEGIN) && s.Move(version) && s.MoveText(n, 99, "n") &&
               s.MoveText(file, 99, "f") && s.Move(active) && s.Move(mode) && s.MoveText(attach, 99, "a") &&
               wbSerializeTag(s, wbTAG_END);
    };
    struct Case
    {
        // Version 2 has two blocks and no count. Version 3 stores 5, of which "fourth" and "fifth"
        // must still be consumed or the END tag would be read from the wrong place. Version 0
        // fills just the first effect, which leaves the second name empty.
        uint8_t version;
        uint32_t count; // effect blocks written (version 3: the stored count too)
        const char* names[3];
    } cases[] = {
        {2, 2, {"first", "second", "kept"}},
        {3, 5, {"first", "second", "third"}},
        {0, 0, {"inline", "", "kept"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(int(c.version));
        kxErrorCapture capture({kxERR_TRACE, kxERR_FAILED});
        kxStreamBin s;
        s.SetDirection(kxSTREAM_WRITE);
        uint8_t version = c.version;
        weComponent header;
        ASSERT_TRUE(wbSerializeTag(s, wbTAG_BEGIN) && s.Move(version) && header.Serialize(s, 18));
        if (c.version == 3)
        {
            uint32_t count = c.count;
            ASSERT_TRUE(s.Move(count));
        }
        const char* written[] = {"first", "second", "third", "fourth", "fifth"};
        for (uint32_t i = 0; i < c.count; ++i)
            ASSERT_TRUE(effectBlock(s, written[i]));
        if (c.version == 0)
        {
            // The inline form has no tags, version or attach point of its own. It is stored as
            // active with an empty file, and reading must turn that into inactive.
            kxString name("inline"), file("");
            uint8_t active = 1;
            uint32_t mode = 0, unused = 0;
            ASSERT_TRUE(s.MoveText(name, 99, "n") && s.MoveText(file, 99, "f") && s.Move(active) && s.Move(mode) &&
                        s.Move(unused));
        }
        ASSERT_TRUE(wbSerializeTag(s, wbTAG_END));

        diCoParticles loaded;
        weEntity owner;
        owner.SetType(sbENTITY_ITEM);
        loaded.Init(&owner, owner.GetPropertySet(), weCOMP_DI_PARTICLES);
        // Set before reading: versions 2 and 0 must leave it alone, while version 3 overwrites it
        // with "third".
        loaded.GetEffect(2)->SetName(kxString("kept"));
        kxStreamBin read;
        read.CopyFrom(s.GetBuffer(), s.GetSize(), 0);
        ASSERT_TRUE(loaded.Serialize(read, 18));
        for (uint32_t i = 0; i < 3; ++i)
            EXPECT_STREQ(loaded.GetEffect(i)->GetName().GetText(), c.names[i]) << i;
        EXPECT_FALSE(loaded.GetEffect(0)->IsActive()) << "an effect without file is not active";
        EXPECT_TRUE(capture.Texts(kxERR_FAILED).empty()) << "the END tag is where it should be";
        EXPECT_EQ(read.GetRemaining(), 0u);
        loaded.Release();
    }
}
