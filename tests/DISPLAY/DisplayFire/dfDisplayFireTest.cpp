/*
 * Tests the fire display from creation to teardown, using real effect files seen through a
 * temporary working folder. The fixture sets up a manager on a scene graph, makes hot or smoke
 * points from property texts and drives them in a fixed order: create the point, announce through
 * the activity hook that it burns, then run a manager update that carries intensity, radius, wind
 * and switches to the emitters. Tests then read the resulting nodes back, or pass saved and
 * hand-written binary blocks through Serialize. Wind, switches and the active and fading sets
 * belong to the manager, so the points of one test share them.
 */
#include "CORE/CoreGameLoop/cglSFrameInfo.h"
#include "DISPLAY/DisplayFire/dfCoFire.h"
#include "DISPLAY/DisplayFire/dfDisplayFireManager.h"
#include "GRAPHIC/GraphicElement/geFire.h"
#include "KXLIB/Core/kxFile.h"
#include "KXLIB/Core/kxStreamBin.h"
#include "KXLIB/Graph3D/Particle/sysForceMdl.h"
#include "KXLIB/Graph3D/Particle/sysSystemMdl.h"
#include "KXLIB/Graph3D/Particle/sysRenderCtrl.h"
#include "KXLIB/SceneGraph/sgGraphEngine.h"
#include "KXLIB/SceneImport/siGraph.h"
#include "KXLIB/SceneObject/sgActor.h"
#include "KXLIB/SceneObject/sgForceField.h"
#include "KXLIB/SceneObject/sgParticle.h"
#include "KXLIB/SceneObject/sgRoot.h"
#include "SIMU/SimuBase/sbCoSimplePosition.h"
#include "SIMU/SimuBase/sbCoWaypoint.h"
#include "SIMU/SimuFire/sfiCoHotPoint.h"
#include "SIMU/SimuFire/sfiCoSmokePoint.h"
#include "WORLD/WorldBase/wbSStringProperty.h"
#include "WORLD/WorldBase/wbTag.h"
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
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace
{
using Class = std::map<std::string, std::string>; // "GROUP.Name" -> text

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
        // The parent is given by name and not by pointer, so this text must stay equal to the
        // root's name set above or the record no longer hangs below the root.
        node->parentName = "root";
        scene.AddNode(node);
    }
    // Serialize works both ways, and the direction set on the file is what makes this call write.
    // The ASSERT macros need a function returning void, which is why this helper has no result to
    // hand back.
    kxFile file;
    ASSERT_TRUE(file.Open(path.c_str(), "wb"));
    file.SetDirection(kxSTREAM_WRITE);
    ASSERT_TRUE(scene.Serialize(file, false));
}

// Used for scale factors and opacities, which lie around 1. Lengths in centimetres are compared
// with 1e-3 instead, because neighbouring floats near 600 are already about 6e-5 apart.
const float kScaleEps = 1e-5f;
} // namespace

// A working folder whose "Data/Gfx/Effect" holds the committed effects ("Fire.sg": a spray, "Smoke.sg":
// a cloud with its wind) and "Helper.sg", whose first child is a dummy; a level scene with the game's
// classes; the fire display initialised on it; hot and smoke points made from a class of texts.
class dfFireTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // mkdtemp overwrites the six X characters in place, so this must be a writable array and
        // not a pointer to a literal.
        char folder[] = "/tmp/dffire_XXXXXX";
        ASSERT_NE(::mkdtemp(folder), nullptr);
        m_root = folder;
        m_previous = fs::current_path();
        // The effects are looked up by the relative path Data/Gfx/Effect, so the process has to
        // stand in the temporary folder before the manager or any point is made. The old folder is
        // remembered first so that TearDown can return to it.
        fs::current_path(m_root);
        fs::create_directories("Data/Gfx/Effect");
        for (const auto& entry : fs::directory_iterator(fs::path(BRIGADE_DATA_FOLDER) / "Gfx" / "Effect"))
            fs::create_symlink(entry.path(), fs::path("Data/Gfx/Effect") / entry.path().filename());
        // Helper.sg is a real file in the temporary folder, beside the links to the committed
        // effects. It loads correctly but holds a dummy, which gives the tests a model that exists
        // and is still the wrong kind.
        WriteScene("Data/Gfx/Effect/Helper.sg", {{sgCLASS_DUMMY, "Helper"}});
        // World globals come first, then the graph, then the manager initialised on that graph.
        // TearDown undoes them in the reverse order, so nothing outlives what it was built on.
        m_globals.emplace(weWorldGlobals::STATICS | weWorldGlobals::UIDS);
        m_graph = std::make_unique<sgGraphEngine>(&m_picking.GetActions());
        m_manager = std::make_unique<dfDisplayFireManager>();
        ASSERT_TRUE(m_manager->Init(m_graph.get()));
        // The reported flag is static and survives from one test to the next. Without this reset,
        // a test expecting the first zero value on the error channel could find it on the trace
        // channel, depending on which tests ran before.
        dfCoFire::s_SetReported(false);
    }
    void TearDown() override
    {
        // Each entity leaves the manager first, then loses the components the manager made, then
        // its own. The manager therefore never holds a fire whose entity is half destroyed.
        // RemoveEntity is also called here for points that never entered a level or were already
        // removed, so it has to accept both.
        for (auto& entity : m_entities)
        {
            m_manager->RemoveEntity(entity.get());
            m_manager->DestroyComponents(entity.get());
            entity->DestroyComponents();
        }
        m_entities.clear();
        m_classes.clear();
        // The manager is released while the graph it was initialised with still exists; resetting
        // the graph first would leave it with a dangling pointer during Release.
        m_manager->Release();
        m_manager.reset();
        m_graph.reset();
        m_globals.reset();
        sysRenderCtrl::s_Get().Clear();
        std::error_code ec;
        // The process leaves the folder before it is deleted. remove_all removes the symbolic
        // links themselves and not their targets, so the committed effects stay. The error_code
        // overloads keep a failed cleanup from throwing out of TearDown.
        fs::current_path(m_previous, ec);
        fs::remove_all(m_root, ec);
    }

    // A point of the type (hot or smoke) of radius R, maximum intensity 100 and the intensity given,
    // whose class gives the texts; its fire component is made.
    weEntity* NewPoint(uint16_t type, const Class& texts, float radius = 150.0f, float intensity = 50.0f)
    {
        auto classSet = std::make_unique<wpPropertySet>();
        for (const auto& [key, text] : texts)
        {
            // The key is split at its first dot: "DISPLAY_FIRE1.Model" gives the group
            // "DISPLAY_FIRE1" and the property "Model". A key without a dot would not split, so
            // each key needs one.
            const size_t dot = key.find('.');
            const std::string group = key.substr(0, dot), name = key.substr(dot + 1);
            static_cast<wbSStringProperty*>(classSet->DeclareString(group.c_str(), name.c_str(), nullptr, wpFLAG_KEPT))
                ->SetString(text.c_str());
        }
        auto entity = std::make_unique<weEntity>();
        entity->SetType(type);
        entity->SetName("fire01");
        // This path is not opened by the fixture; it shows up word for word in the report expected
        // when no particle system could be created.
        entity->GetClassFile() = "Data\\Design\\Fire\\Test.class";
        wpPropertySet* props = entity->GetPropertySet();
        // The class texts act as a template behind the entity's own properties. It has to be in
        // place before CreateComponents, where the fire takes its values, and it is detached again
        // afterwards, so later edits go through the entity's own set.
        props->SetTemplate(classSet.get());
        if (type == sbENTITY_HOTPOINT)
        {
            auto* hot = new sfiCoHotPoint;
            hot->Init(entity.get(), nullptr, weCOMP_SFI_HOT_POINT);
            // For a hot point the display takes its radius from the damage range, not from the
            // heat range. The heat range is four times larger, 600 for a radius of 150, so a
            // mix-up of the two would show in the radius checks.
            hot->SetLifeDamageRange(radius);
            hot->SetHeatRangeMax(radius * 4.0f);
            hot->SetIntensity(intensity);
            entity->AddComponent(hot);
        }
        else if (type == sbENTITY_SMOKEPOINT)
        {
            auto* smoke = new sfiCoSmokePoint;
            smoke->Init(entity.get(), nullptr, weCOMP_SFI_SMOKE_POINT);
            smoke->SetHeatRange(radius);
            smoke->SetIntensityMax(100.0f);
            smoke->SetIntensity(intensity);
            entity->AddComponent(smoke);
        }
        // The simulation component must already be on the entity here: the fire has its selected
        // radius straight after creation, before any update has run, and it can only come from
        // that component.
        m_manager->CreateComponents(entity.get(), props);
        props->SetTemplate(nullptr);
        m_classes.push_back(std::move(classSet));
        m_entities.push_back(std::move(entity));
        // The vectors hold unique_ptr, so the returned address stays valid when later points make
        // them grow. The fixture keeps ownership until TearDown.
        return m_entities.back().get();
    }
    static dfCoFire* FireOf(weEntity* entity) { return static_cast<dfCoFire*>(entity->GetComponent(weCOMP_DF_FIRE)); }
    static sfiCoPoint* PointOf(weEntity* entity)
    {
        // The hot point is tried first and the smoke point second; both are handled through the
        // base they share. The callers use the result unchecked, so the entity must carry one of
        // the two, which a wind waypoint does not.
        weComponent* c = entity->GetComponent(weCOMP_SFI_HOT_POINT);
        return static_cast<sfiCoPoint*>(c ? c : entity->GetComponent(weCOMP_SFI_SMOKE_POINT));
    }
    static void SetIntensity(weEntity* entity, float intensity) { PointOf(entity)->SetIntensity(intensity); }
    // The point burns (or goes out) as the simulation's hook tells the display.
    void Burn(weEntity* entity, bool on)
    {
        // The state is set before the hook is called because the hook is given only the point and
        // the manager, and so has to read from the point whether it burns. Setting the state alone
        // tells the manager nothing.
        PointOf(entity)->SetActivated(on);
        dfDisplayFireManager::s_OnPointActivity(PointOf(entity), m_manager.get());
    }
    void Frame(double seconds = 0.0)
    {
        // The rest of the frame info is zeroed by the braces. The step is a fixed sixtieth of a
        // second, so results do not depend on how fast the test runs.
        cglSFrameInfo frame{};
        frame.dt = 1.0f / 60.0f;
        frame.simulatedTime = float(seconds);
        m_manager->Update(&frame);
    }
    static const Class& FireAndSmoke()
    {
        // These texts fill category 0 with the spray and category 2 with the cloud, the two
        // indices used through most of the tests; the other four stay without an emitter.
        static const Class c = {{"DISPLAY_FIRE1.Model", "Fire"}, {"DISPLAY_SMOKE.Model", "Smoke"}};
        return c;
    }

    fs::path m_root, m_previous;
    std::optional<weWorldGlobals> m_globals;
    tsScenePicking m_picking;
    std::unique_ptr<sgGraphEngine> m_graph;
    std::unique_ptr<dfDisplayFireManager> m_manager;
    std::vector<std::unique_ptr<wpPropertySet>> m_classes;
    std::vector<std::unique_ptr<weEntity>> m_entities;
};

TEST_F(dfFireTest, EmittersAreBuiltUnderTheFireNodeForTheCategoriesThePointHas)
{
    // Every category gets a model, so the smoke point's missing emitters can only come from its
    // type. Index 0 is FIRE1, 1 is FIRE2 and 2 is SMOKE, as the later tests rely on.
    const Class all = {{"DISPLAY_FIRE1.Model", "Fire"}, {"DISPLAY_FIRE2.Model", "Fire"},
                       {"DISPLAY_SMOKE.Model", "Smoke"}, {"DISPLAY_ASHES.Model", "Smoke"},
                       {"DISPLAY_EMBER.Model", "Fire"}, {"DISPLAY_HEAT.Model", "Smoke"}};
    const struct
    {
        const char* name;
        uint16_t type;
        std::vector<int> categories;
    } cases[] = {
        {"a hot point has all six", sbENTITY_HOTPOINT, {0, 1, 2, 3, 4, 5}},
        {"a smoke point only smoke, whatever its class says", sbENTITY_SMOKEPOINT, {2}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The capture is opened before the point is made, since model errors are raised during
        // creation. An empty list at the end shows that creating the emitters reported nothing.
        kxErrorCapture reports({kxERR_FAILED});
        weEntity* entity = NewPoint(c.type, all);
        dfCoFire* fire = FireOf(entity);
        ASSERT_NE(fire, nullptr);
        ASSERT_NE(fire->GetFireNode(), nullptr);
        // The node's user data holds the address of the entity, so whoever has the node can get
        // back to the entity. It is valid only as long as the entity lives.
        EXPECT_EQ(fire->GetNode()->GetUserData(), reinterpret_cast<uintptr_t>(entity));
        EXPECT_FLOAT_EQ(fire->GetFireNode()->GetBoundingSphere().radius, 150.0f);
        EXPECT_FLOAT_EQ(fire->GetSelectedRadius(), 150.0f);
        for (int i = 0; i < dfCoFire::CATEGORY_COUNT; ++i)
        {
            SCOPED_TRACE(i);
            const bool has = std::find(c.categories.begin(), c.categories.end(), i) != c.categories.end();
            ASSERT_EQ(fire->GetEmitter(i) != nullptr, has);
            if (!has)
                continue;
            EXPECT_EQ(fire->GetEmitter(i)->GetParent(), fire->GetNode());
            sgParticle* p = fire->GetParticleNode(i);
            ASSERT_NE(p, nullptr);
            EXPECT_FALSE(p->IsEmitting()) << "stopped until the fire burns";
            EXPECT_EQ(p->GetLocalMatrix().m[0][0], 0.0f) << "a zero scaling until the first update";
            // The effect's gravity (or wind) node is detached and kept by the component.
            ASSERT_NE(fire->GetGravity(i), nullptr);
            EXPECT_EQ(fire->GetGravity(i)->GetParent(), nullptr);
        }
        // The fire node must list one particle node per category that has an emitter: six for the
        // hot point, one for the smoke point.
        EXPECT_EQ(fire->GetFireNode()->GetParticles().size(), c.categories.size());
        EXPECT_TRUE(reports.Texts(kxERR_FAILED).empty());
    }
}

TEST_F(dfFireTest, MissingOrWrongModelsAreReportedAndNeverShown)
{
    {
        SCOPED_TRACE("no model at all");
        kxErrorCapture reports({kxERR_FAILED});
        weEntity* entity = NewPoint(sbENTITY_HOTPOINT, {});
        for (int i = 0; i < dfCoFire::CATEGORY_COUNT; ++i)
            EXPECT_EQ(FireOf(entity)->GetEmitter(i), nullptr);
        // All six categories are empty, yet there is a single report for the whole entity. The UID
        // is 0 because the fixture never assigns one.
        EXPECT_EQ(reports.Texts(kxERR_FAILED),
                  std::vector<std::string>{"No particle system created in entity. Class Data\\Design\\Fire\\Test.class, UID(0)"});
    }
    {
        SCOPED_TRACE("a model whose first child is no particle system, another without file");
        kxErrorCapture reports({kxERR_FAILED});
        // Two kinds of bad model are set beside a good one. Helper loads but holds no particle
        // system, so its emitter is kept and hidden; Lost has no file, so there is nothing to
        // keep.
        weEntity* entity =
            NewPoint(sbENTITY_HOTPOINT, {{"DISPLAY_FIRE1.Model", "Helper"}, {"DISPLAY_FIRE2.Model", "Lost"},
                                         {"DISPLAY_SMOKE.Model", "Smoke"}});
        dfCoFire* fire = FireOf(entity);
        ASSERT_NE(fire->GetEmitter(0), nullptr);
        EXPECT_TRUE(fire->GetEmitter(0)->IsHidden());
        EXPECT_EQ(fire->GetParticleNode(0), nullptr);
        EXPECT_EQ(fire->GetEmitter(1), nullptr) << "no file, no emitter";
        ASSERT_NE(fire->GetEmitter(2), nullptr);
        const std::vector<std::string> texts = reports.Texts(kxERR_FAILED);
        // Two reports, in category order, and no third: the message about an entity without any
        // particle system does not appear, because the smoke was created. The name is empty in the
        // second one, as no object could be read from a missing file.
        ASSERT_EQ(texts.size(), 2u);
        EXPECT_EQ(texts[0], "Invalid object 'Helper' (should be PCLOUD or SUPER_SPRAY only)\nin file "
                            "'Data/Gfx/Effect/Helper.sg'");
        EXPECT_EQ(texts[1], "Invalid object '' (should be PCLOUD or SUPER_SPRAY only)\nin file "
                            "'Data/Gfx/Effect/Lost.sg'");
        // Burning and updating is what shows the emitters, so this is the moment when a wrong
        // model could become visible. The smoke beside it proves that the update did run.
        Burn(entity, true);
        Frame();
        EXPECT_TRUE(fire->GetEmitter(0)->IsHidden()) << "the wrong category stays hidden";
        EXPECT_FALSE(fire->GetEmitter(2)->IsHidden());
    }
}

TEST_F(dfFireTest, ZonesOpacityAndSizeFollowTheIntensity)
{
    const Class texts = {{"DISPLAY_FIRE1.Model", "Fire"},
                         {"DISPLAY_SMOKE.Model", "Smoke"},
                         {"DISPLAY_COMMON.CoefStartSize_XY", "0.5"},
                         {"DISPLAY_COMMON.CoefSize_XY", "2"},
                         {"DISPLAY_COMMON.CoefStartSize_Z", "0.25"},
                         {"DISPLAY_COMMON.CoefSize_Z", "1"},
                         {"DISPLAY_COMMON.MinOpacity", "0.4"},
                         {"DISPLAY_FIRE1.MinParticleRadius", "20"},
                         {"DISPLAY_FIRE1.MaxParticleRadius", "80"},
                         {"DISPLAY_FIRE1.HeightOffset", "30"},
                         {"DISPLAY_SMOKE.HeightOffset", "200"}};
    // Each value runs linearly with intensity over the maximum of 100. The XY scale goes from 0.5
    // / 2 = 0.25 to 1, so at 50 it is 0.25 + 0.75 x 0.5 = 0.625. Opacity goes from 0.4 to 1,
    // giving 0.7, and particle size from 20 to 80, giving 50.
    const struct
    {
        float intensity, sXY, sZ, opacity, size;
    } cases[] = {
        {0.0f, 0.25f, 0.25f, 0.4f, 20.0f}, // the start coefficients: 0.5 / 2 and 0.25 / 1
        {50.0f, 0.625f, 0.625f, 0.7f, 50.0f},
        {100.0f, 1.0f, 1.0f, 1.0f, 80.0f}, // the full coefficients
    };
    weEntity* entity = NewPoint(sbENTITY_HOTPOINT, texts, 100.0f, 0.0f);
    dfCoFire* fire = FireOf(entity);
    Burn(entity, true);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.intensity);
        // The same fire is reused for the three cases and only the intensity changes, so each
        // update must recompute from the properties and not build on the scale left by the
        // previous one.
        SetIntensity(entity, c.intensity);
        Frame();
        sgParticle* spray = fire->GetParticleNode(0);
        const mmMatrix44& m = spray->GetLocalMatrix();
        EXPECT_NEAR(m.m[0][0], c.sXY, kScaleEps);
        EXPECT_NEAR(m.m[1][1], c.sXY, kScaleEps);
        EXPECT_NEAR(m.m[2][2], c.sZ, kScaleEps);
        EXPECT_NEAR(m.m[3][2], 30.0f, kScaleEps) << "a spray sits at its offset";
        EXPECT_NEAR(spray->GetSystem()->GetAlpha(), c.opacity, kScaleEps);
        EXPECT_NEAR(spray->GetSystem()->m_size, c.size, 1e-4f);
        // The cloud's bottom sits at its offset: the zone 2R x CoefSize_Z high, scaled by sZ.
        auto* cloud = static_cast<sgPCloud*>(fire->GetParticleNode(2));
        // The extent is 2 x 100 x 1 = 200 and stays the same for all intensities; only the matrix
        // scales it. The cloud is placed by its centre, so half the scaled height is added to the
        // offset: 200 + 0.25 x 100 = 225 at intensity 0, 262.5 at 50 and 300 at 100.
        EXPECT_NEAR(cloud->GetExtent().z, 200.0f, 1e-3f);
        EXPECT_NEAR(cloud->GetLocalMatrix().m[3][2], 200.0f + c.sZ * 200.0f * 0.5f, 1e-3f);
    }
}

TEST_F(dfFireTest, TheParticleCountFollowsTheZoneAreaAndChangesOnlyWithTheRadiusOrASizeProperty)
{
    // The width is 2 x radius x CoefSize_XY in centimetres, and the count is the density times the
    // width in metres squared, rounded up, with a minimum of 1. For the last case the width is 2
    // cm, so 0.5 x 0.02^2 = 0.0002 becomes one particle.
    const struct
    {
        const char* name;
        const char* density;
        const char* coefXY;
        float radius;
        uint32_t count;
        float width;
    } cases[] = {
        {"2 per m2 over 3 m x 3 m", "2", "1", 150.0f, 18, 300.0f},
        {"rounded up", "2", "1", 120.0f, 12, 240.0f}, // 2 x 2.4^2 = 11.52
        {"a zero width gives one particle", "2", "0", 150.0f, 1, 0.0f},
        {"a tiny zone still one", "0.5", "0.1", 10.0f, 1, 2.0f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A smoke point has a single category, so the fire's particle maximum can be compared
        // directly with the one cloud's count.
        weEntity* entity = NewPoint(sbENTITY_SMOKEPOINT,
                                    {{"DISPLAY_SMOKE.Model", "Smoke"}, {"DISPLAY_SMOKE.ParticleDensity", c.density},
                                     {"DISPLAY_COMMON.CoefSize_XY", c.coefXY}},
                                    c.radius);
        dfCoFire* fire = FireOf(entity);
        Burn(entity, true);
        Frame();
        auto* cloud = static_cast<sgPCloud*>(fire->GetParticleNode(2));
        EXPECT_EQ(cloud->GetSystem()->m_birthTotal, c.count);
        EXPECT_NEAR(cloud->GetExtent().x, c.width, 1e-3f);
        EXPECT_NEAR(cloud->GetExtent().y, c.width, 1e-3f);
        // The update has consumed the pending resize and remembered the radius it used. The next
        // updates compare against that radius to decide whether the count has to be computed
        // again.
        EXPECT_FALSE(fire->IsResizePending(2));
        EXPECT_FLOAT_EQ(fire->GetAppliedRadius(2), c.radius);
        EXPECT_EQ(fire->GetMaxParticles(), cloud->GetParticleCount());

        // The same radius next frame leaves the count alone; a new radius recomputes it.
        cloud->GetSystem()->m_birthTotal = 7;
        Frame();
        EXPECT_EQ(cloud->GetSystem()->m_birthTotal, 7u);
        static_cast<sfiCoSmokePoint*>(PointOf(entity))->SetHeatRange(c.radius * 2.0f);
        Frame();
        EXPECT_NE(cloud->GetSystem()->m_birthTotal, 7u);
        EXPECT_FLOAT_EQ(fire->GetSelectedRadius(), c.radius * 2.0f);
        EXPECT_FLOAT_EQ(fire->GetFireNode()->GetBoundingSphere().radius, c.radius * 2.0f);
    }
}

TEST_F(dfFireTest, EditingASizePropertyResizesOnTheNextFrame)
{
    weEntity* entity = NewPoint(sbENTITY_HOTPOINT, FireAndSmoke(), 100.0f);
    dfCoFire* fire = FireOf(entity);
    Burn(entity, true);
    Frame();
    auto* cloud = static_cast<sgPCloud*>(fire->GetParticleNode(2));
    ASSERT_NEAR(cloud->GetExtent().z, 200.0f, 1e-3f);
    wpPropertySet* props = entity->GetPropertySet();

    // The common height coefficient: every category is resized next frame.
    kxString text("3");
    // FromString is the path an edit takes. The new value reaches the component at once, while the
    // emitters only get a pending mark and keep their old size until the next update.
    ASSERT_TRUE(props->GetProperty("DISPLAY_COMMON", "CoefSize_Z")->FromString(&text));
    EXPECT_FLOAT_EQ(fire->GetCoefSizeZ(), 3.0f);
    for (int i = 0; i < dfCoFire::CATEGORY_COUNT; ++i)
        EXPECT_TRUE(fire->IsResizePending(i)) << i;
    Frame();
    // The zone height follows as 2 x 100 x 3 = 600.
    EXPECT_NEAR(cloud->GetExtent().z, 600.0f, 1e-3f);

    // A category's density: that category only.
    text = "8";
    ASSERT_TRUE(props->GetProperty("DISPLAY_SMOKE", "ParticleDensity")->FromString(&text));
    // The density belongs to one category, so only that one is marked. The previous update had
    // cleared all marks, which makes the false for category 0 meaningful.
    EXPECT_TRUE(fire->IsResizePending(2));
    EXPECT_FALSE(fire->IsResizePending(0));
    Frame();
    EXPECT_EQ(cloud->GetSystem()->m_birthTotal, 32u); // 8 x 2^2
}

TEST_F(dfFireTest, AZeroDensityOrRadiusIsReportedOnTheErrorChannelOnceThenAsATrace)
{
    weEntity* entity = NewPoint(sbENTITY_HOTPOINT, FireAndSmoke());
    wpPropertySet* props = entity->GetPropertySet();
    // Both channels are captured together, since the same kind of mistake goes to one or the other
    // depending on whether an earlier one was already reported.
    kxErrorCapture reports({kxERR_FAILED, kxERR_TRACE});
    kxString zero("0");
    // The order of the two edits matters: the first zero takes the error channel and sets the
    // static flag, and the second, although it concerns another category and property, then goes
    // to the trace channel.
    ASSERT_TRUE(props->GetProperty("DISPLAY_SMOKE", "ParticleDensity")->FromString(&zero));
    ASSERT_TRUE(props->GetProperty("DISPLAY_FIRE1", "MaxParticleRadius")->FromString(&zero));
    EXPECT_EQ(reports.Texts(kxERR_FAILED),
              std::vector<std::string>{"[DISPLAY_SMOKE].ParticleDensity cannot be 0 in Entity fire01 (0)"});
    EXPECT_EQ(reports.Texts(kxERR_TRACE),
              std::vector<std::string>{"[DISPLAY_FIRE1].MaxParticleRadius cannot be 0 in Entity fire01 (0)"});
    EXPECT_TRUE(dfCoFire::s_GetReported());
}

namespace
{
// A version 3 block of the fire component after the component block.
void WriteOldBlock(kxStreamIO& s, dfCoFire& owner)
{
    // The qualified name calls the base class's version directly, so only the component part is
    // written and the fire's own block can be laid down by hand after it.
    ASSERT_TRUE(owner.weComponent::Serialize(s, 6));
    ASSERT_TRUE(wbSerializeTag(s, wbTAG_BEGIN));
    // Move takes a reference because the same call reads or writes depending on the stream's
    // direction, so each constant needs a variable of its own type. That type also fixes the
    // number of bytes in the block.
    uint8_t version = 3;
    ASSERT_TRUE(s.Move(version));
    float density = 5.0f, xy = 1.5f, z = 2.5f;
    uint32_t shape = 1;
    // The chained calls run from left to right and stop at the first failure, so their order here
    // is the order of the fields in the block. Changing it changes the format being tested.
    ASSERT_TRUE(s.Move(density) && s.Move(xy) && s.Move(z) && s.Move(shape));
    kxString name("Dropped");
    ASSERT_TRUE(s.MoveText(name, 64, "name"));
    float opacity = 0.3f, minR = 15.0f, maxR = 45.0f, offset = 12.0f, startXY = 0.2f, startZ = 0.1f;
    ASSERT_TRUE(s.Move(opacity) && s.Move(minR) && s.Move(maxR) && s.Move(offset) && s.Move(startXY) &&
                s.Move(startZ));
    ASSERT_TRUE(wbSerializeTag(s, wbTAG_END));
}
} // namespace

TEST_F(dfFireTest, AVersionThreeBlockSetsTheFirstCategoryAndKeepsTheOthersAtTheirDefaults)
{
    // The writer only lends its base component part. Both fires are bare objects without an entity
    // or emitters, so reading an old block has to work before anything is built.
    dfCoFire writer;
    kxStreamBin stream;
    stream.SetDirection(kxSTREAM_WRITE);
    WriteOldBlock(stream, writer);
    ASSERT_EQ(stream.Seek(0, 0), 0);
    stream.SetDirection(kxSTREAM_READ);
    dfCoFire fire;
    ASSERT_TRUE(fire.Serialize(stream, 6));
    EXPECT_FLOAT_EQ(fire.GetParticleDensity(0), 5.0f);
    EXPECT_FLOAT_EQ(fire.GetCoefSizeXY(), 1.5f);
    EXPECT_FLOAT_EQ(fire.GetCoefSizeZ(), 2.5f);
    EXPECT_EQ(fire.GetLimitsShape(), 1u);
    EXPECT_FLOAT_EQ(fire.GetMinOpacity(), 0.3f);
    EXPECT_FLOAT_EQ(fire.GetMinParticleRadius(0), 15.0f);
    EXPECT_FLOAT_EQ(fire.GetMaxParticleRadius(0), 45.0f);
    EXPECT_FLOAT_EQ(fire.GetHeightOffset(0), 12.0f);
    EXPECT_FLOAT_EQ(fire.GetCoefStartSizeXY(), 0.2f);
    EXPECT_FLOAT_EQ(fire.GetCoefStartSizeZ(), 0.1f);
    EXPECT_TRUE(fire.GetModel(0).IsEmpty()) << "the stored name is dropped";
    // The old block holds one set of values, which goes to category 0. Checking the others against
    // their defaults shows that nothing was copied to them or left unset.
    for (int i = 1; i < dfCoFire::CATEGORY_COUNT; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_FLOAT_EQ(fire.GetParticleDensity(i), 2.0f);
        EXPECT_FLOAT_EQ(fire.GetMinParticleRadius(i), 10.0f);
        EXPECT_FLOAT_EQ(fire.GetMaxParticleRadius(i), 100.0f);
        EXPECT_FLOAT_EQ(fire.GetHeightOffset(i), 0.0f);
        EXPECT_TRUE(fire.GetRandomize(i));
    }
    // Nothing may remain: a field skipped or read twice would leave the stream out of step for
    // whatever follows the component.
    EXPECT_EQ(stream.GetRemaining(), 0u);
}

TEST_F(dfFireTest, TheBlockRoundTripsWithItsClippingPlanes)
{
    // The values differ from those the copy below is created with, so finding them in the copy
    // proves that they came through the stream.
    weEntity* entity = NewPoint(sbENTITY_HOTPOINT,
                                {{"DISPLAY_FIRE1.Model", "Fire"}, {"DISPLAY_SMOKE.Model", "Smoke"},
                                 {"DISPLAY_FIRE1.HeightOffset", "25"}, {"DISPLAY_SMOKE.Randomize", "0"},
                                 {"DISPLAY_COMMON.LimitsShape", "2"}, {"DISPLAY_COMMON.MinOpacity", "0.2"}});
    dfCoFire* fire = FireOf(entity);
    fire->GetParticleNode(0)->GetCollisionPlanes()->push_back(mmPlane(mmPnt3<float>(1, 0, 0), 40.0f));
    kxStreamBin stream;
    stream.SetDirection(kxSTREAM_WRITE);
    ASSERT_TRUE(fire->Serialize(stream, 6));
    // A marker written behind the block. Reading it back intact shows that the component consumed
    // exactly the bytes it wrote, which a comparison of the fields alone would not reveal.
    uint32_t tail = 0xDEADBEEF;
    ASSERT_TRUE(stream.Move(tail));

    weEntity* copy = NewPoint(sbENTITY_HOTPOINT, FireAndSmoke());
    dfCoFire* read = FireOf(copy);
    ASSERT_EQ(stream.Seek(0, 0), 0);
    stream.SetDirection(kxSTREAM_READ);
    kxErrorCapture reports({kxERR_FAILED});
    ASSERT_TRUE(read->Serialize(stream, 6));
    uint32_t after = 0;
    ASSERT_TRUE(stream.Move(after));
    EXPECT_EQ(after, 0xDEADBEEFu);
    EXPECT_TRUE(reports.Texts(kxERR_FAILED).empty());
    EXPECT_FLOAT_EQ(read->GetHeightOffset(0), 25.0f);
    EXPECT_FALSE(read->GetRandomize(2));
    EXPECT_EQ(read->GetLimitsShape(), 2u);
    EXPECT_FLOAT_EQ(read->GetMinOpacity(), 0.2f);
    EXPECT_STREQ(read->GetModel(0).GetText(), "Fire");
    // The planes live on the particle node and not in the component's own fields, so they can only
    // be restored because the copy already has its emitter when the block is read.
    ASSERT_EQ(read->GetParticleNode(0)->GetCollisionPlanes()->size(), 1u);
    EXPECT_FLOAT_EQ((*read->GetParticleNode(0)->GetCollisionPlanes())[0].distance, 40.0f);
    // A read can change coefficients and densities, so all categories are marked and the next
    // update recomputes their sizes.
    for (int i = 0; i < dfCoFire::CATEGORY_COUNT; ++i)
        EXPECT_TRUE(read->IsResizePending(i));
}

// A category whose effect is no particle system keeps a hidden emitter without a particle node: its
// clipping entry is written present with no planes, and the block reads back in step.
TEST_F(dfFireTest, AHiddenEmitterIsSavedWithNoClippingPlanes)
{
    const Class texts = {{"DISPLAY_FIRE1.Model", "Helper"}, {"DISPLAY_SMOKE.Model", "Smoke"}};
    // This capture takes in the reports that the Helper model raises for both points, which are
    // expected here. It is an optional so that it can be ended before the later capture begins.
    // The initializer_list is spelled out because a braced list cannot be deduced through the
    // in-place constructor.
    std::optional<kxErrorCapture> wrongModel(std::in_place, std::initializer_list<int32_t>{kxERR_FAILED});
    weEntity* entity = NewPoint(sbENTITY_HOTPOINT, texts);
    weEntity* copy = NewPoint(sbENTITY_HOTPOINT, texts);
    wrongModel.reset();
    dfCoFire* fire = FireOf(entity);
    ASSERT_NE(fire->GetEmitter(0), nullptr);
    ASSERT_EQ(fire->GetParticleNode(0), nullptr);
    fire->GetParticleNode(2)->GetCollisionPlanes()->push_back(mmPlane(mmPnt3<float>(0, 1, 0), 12.0f));
    kxStreamBin stream;
    stream.SetDirection(kxSTREAM_WRITE);
    ASSERT_TRUE(fire->Serialize(stream, 6));

    // The clipping block: BEGIN, version 1, the plane limit, six entries; the first is present with
    // the count 0 and nothing after it.
    kxStreamBin base;
    // The base part is written alone to learn its length, so the offset into the full block
    // follows that part if its size changes.
    base.SetDirection(kxSTREAM_WRITE);
    ASSERT_TRUE(fire->weComponent::Serialize(base, 6));
    const uint8_t* bytes = stream.GetBuffer() + base.GetPosition() + 4 + 1; // past the block's BEGIN and version
    const size_t entry = 4 + 1 + 4 + 4;                                     // BEGIN, version, limit, entries
    EXPECT_EQ(bytes[entry], 1) << "the hidden emitter is present";
    uint32_t count = 0xFFFFFFFFu;
    // The count sits right after the one-byte presence flag, at an offset with no guaranteed
    // alignment, so it is copied out and not read through a cast pointer.
    std::memcpy(&count, bytes + entry + 1, 4);
    EXPECT_EQ(count, 0u);

    dfCoFire* read = FireOf(copy);
    ASSERT_EQ(stream.Seek(0, 0), 0);
    stream.SetDirection(kxSTREAM_READ);
    kxErrorCapture reports({kxERR_FAILED});
    ASSERT_TRUE(read->Serialize(stream, 6));
    EXPECT_EQ(stream.GetRemaining(), 0u);
    EXPECT_TRUE(reports.Texts(kxERR_FAILED).empty());
    // The smoke's plane comes after the empty entry in the block. Finding it with its distance of
    // 12 shows that the reader stayed in step past the entry without planes.
    ASSERT_EQ(read->GetParticleNode(2)->GetCollisionPlanes()->size(), 1u);
    EXPECT_FLOAT_EQ((*read->GetParticleNode(2)->GetCollisionPlanes())[0].distance, 12.0f);
}

// The clipping block's entries come from a file: those past the six and those of categories the
// fire has no emitter for are read and dropped, so that what follows stays in step; a plane count the
// bytes left cannot hold ends the read instead of allocating.
TEST_F(dfFireTest, ClippingEntriesBeyondTheFireAreReadAndDropped)
{
    weEntity* entity = NewPoint(sbENTITY_HOTPOINT, FireAndSmoke());
    dfCoFire* fire = FireOf(entity);
    // Builds a version 7 block by hand with any number of clipping entries. Each entry has one
    // plane except the last, which has lastCount; with complete false the stream ends right after
    // that count. The checks are EXPECT because the lambda returns the stream, and ASSERT works
    // only in functions returning void.
    auto write = [&](uint32_t entries, uint32_t lastCount, bool complete) {
        auto stream = std::make_unique<kxStreamBin>();
        stream->SetDirection(kxSTREAM_WRITE);
        EXPECT_TRUE(fire->weComponent::Serialize(*stream, 6));
        EXPECT_TRUE(wbSerializeTag(*stream, wbTAG_BEGIN));
        uint8_t version = 7, clipping = 1, present = 1;
        uint32_t planes = 3, one = 1;
        EXPECT_TRUE(stream->Move(version));
        EXPECT_TRUE(wbSerializeTag(*stream, wbTAG_BEGIN));
        EXPECT_TRUE(stream->Move(clipping) && stream->Move(planes) && stream->Move(entries));
        for (uint32_t i = 0; i < entries; ++i)
        {
            EXPECT_TRUE(stream->Move(present));
            uint32_t count = i + 1 == entries ? lastCount : one;
            EXPECT_TRUE(stream->Move(count));
            if (i + 1 == entries && !complete)
                return stream;
            // A plane is four floats, valued entry x 10 + position. The first entry therefore
            // holds 0, 1, 2, 3, and its last float, 3, is the distance checked below.
            for (uint32_t k = 0; k < count * 4; ++k)
            {
                float value = float(i * 10 + k);
                EXPECT_TRUE(stream->Move(value));
            }
        }
        EXPECT_TRUE(wbSerializeTag(*stream, wbTAG_END));
        // This first set of height offsets gives category 0 the value 1. The block carries an
        // offset for that category again further on, in the fourth float of the tail.
        float offsets[6] = {1, 2, 3, 4, 5, 6};
        for (float& v : offsets)
            EXPECT_TRUE(stream->Move(v));
        uint8_t randomize[6] = {0, 0, 0, 0, 0, 0};
        for (uint8_t& v : randomize)
            EXPECT_TRUE(stream->Move(v));
        for (int i = 0; i < 6; ++i)
        {
            kxString model(i == 0 ? "Fire" : "");
            float density = 3.0f, minR = 10.0f, maxR = 90.0f;
            EXPECT_TRUE(stream->MoveText(model, 64, "model") && stream->Move(density) && stream->Move(minR) &&
                        stream->Move(maxR));
        }
        float tail[6] = {1, 0, 0, 7, 1, 1};
        for (float& v : tail)
            EXPECT_TRUE(stream->Move(v));
        uint32_t shape = 0;
        EXPECT_TRUE(stream->Move(shape));
        EXPECT_TRUE(wbSerializeTag(*stream, wbTAG_END));
        return stream;
    };
    {
        SCOPED_TRACE("eight entries");
        // Eight entries are two more than there are categories, and the last one has two planes,
        // so the reader must skip by each entry's own count. Entries 1, 3, 4 and 5 belong to
        // categories without an emitter.
        auto stream = write(8, 2, true);
        ASSERT_EQ(stream->Seek(0, 0), 0);
        stream->SetDirection(kxSTREAM_READ);
        kxErrorCapture reports({kxERR_FAILED});
        ASSERT_TRUE(fire->Serialize(*stream, 6));
        EXPECT_TRUE(reports.Texts(kxERR_FAILED).empty()) << "the END tags were where they belong";
        EXPECT_EQ(stream->GetRemaining(), 0u);
        EXPECT_EQ(fire->GetClippingPlaneCount(), 3u);
        // Category 0 is read as 1 from the list of six and then as 7 from the tail, while category
        // 1 occurs only in the list and keeps 2.
        EXPECT_FLOAT_EQ(fire->GetHeightOffset(0), 7.0f) << "the later value wins";
        EXPECT_FLOAT_EQ(fire->GetHeightOffset(1), 2.0f);
        ASSERT_EQ(fire->GetParticleNode(0)->GetCollisionPlanes()->size(), 1u);
        EXPECT_FLOAT_EQ((*fire->GetParticleNode(0)->GetCollisionPlanes())[0].distance, 3.0f);
        EXPECT_EQ(fire->GetParticleNode(2)->GetCollisionPlanes()->size(), 1u);
    }
    {
        SCOPED_TRACE("a plane count beyond the bytes left");
        // 0x40000000 planes of 16 bytes are 16 GiB, and the same product in 32 bits wraps to 0. A
        // size check therefore has to avoid that multiplication to see that the bytes are not
        // there.
        auto stream = write(2, 0x40000000u, false);
        ASSERT_EQ(stream->Seek(0, 0), 0);
        stream->SetDirection(kxSTREAM_READ);
        kxErrorCapture reports({kxERR_FAILED, int32_t(0x80000020)});
        EXPECT_FALSE(fire->Serialize(*stream, 6));
    }
}

TEST_F(dfFireTest, TheManagerBlockHasNoPayload)
{
    kxStreamBin stream;
    stream.SetDirection(kxSTREAM_WRITE);
    ASSERT_TRUE(m_manager->Serialize(stream, 0));
    // Nine bytes are the BEGIN tag of 4, the version of 1 and the END tag of 4.
    EXPECT_EQ(stream.GetSize(), 9u);
    ASSERT_EQ(stream.Seek(0, 0), 0);
    stream.SetDirection(kxSTREAM_READ);
    ASSERT_TRUE(m_manager->Serialize(stream, 0));

    // A newer version is reported, and reading goes on.
    kxStreamBin newer;
    newer.SetDirection(kxSTREAM_WRITE);
    uint8_t version = 1;
    ASSERT_TRUE(wbSerializeTag(newer, wbTAG_BEGIN) && newer.Move(version) && wbSerializeTag(newer, wbTAG_END));
    ASSERT_EQ(newer.Seek(0, 0), 0);
    newer.SetDirection(kxSTREAM_READ);
    kxErrorCapture reports({kxERR_FAILED});
    // The version mismatch is only a report: Serialize still returns true, and since the block has
    // no payload the END tag is found where it is expected.
    ASSERT_TRUE(m_manager->Serialize(newer, 0));
    EXPECT_EQ(reports.Texts(kxERR_FAILED), std::vector<std::string>{"Incompatible file version. Unable to load file"});
}

TEST_F(dfFireTest, BurningPointsAreActiveAndPointsGoneOutFadeUntilTheirParticlesAreGone)
{
    weEntity* entity = NewPoint(sbENTITY_HOTPOINT, FireAndSmoke());
    dfCoFire* fire = FireOf(entity);
    m_manager->OnEntityEnterLevel(0, entity);
    // Entering the level registers the fire but does not make it active, as the point is not
    // burning yet.
    ASSERT_EQ(m_manager->GetEnteredFires().size(), 1u);
    EXPECT_FALSE(m_manager->IsActive(fire));

    Burn(entity, true);
    EXPECT_TRUE(m_manager->IsActive(fire));
    EXPECT_TRUE(fire->GetParticleNode(0)->IsEmitting());
    Frame();
    EXPECT_GT(m_manager->GetMaxParticles(), 0u);

    // Out: it fades; emission stops but the live particles stay until they die.
    Burn(entity, false);
    EXPECT_FALSE(m_manager->IsActive(fire));
    EXPECT_TRUE(m_manager->IsFading(fire));
    // Give the systems live particles, then fade.
    for (int i : {0, 2})
    {
        sgParticle* p = fire->GetParticleNode(i);
        p->Start(0);
        p->SetAlwaysUpdate(1);
        p->UpdateDeltaTime(16.0f, p->GetLastUpdate() + 16.0);
        p->UpdateDeltaTime(500.0f, p->GetLastUpdate() + 500.0);
    }
    Frame();
    EXPECT_TRUE(m_manager->IsFading(fire));
    // Start above had switched emission on again, so this shows that the manager's update stops
    // the emitters of a fading fire itself.
    EXPECT_FALSE(fire->GetParticleNode(0)->IsEmitting());

    // Reignition before the particles die: restarted, active, no longer fading.
    Burn(entity, true);
    EXPECT_TRUE(m_manager->IsActive(fire));
    EXPECT_FALSE(m_manager->IsFading(fire));
    EXPECT_TRUE(fire->GetParticleNode(0)->IsEmitting());

    // Out again; once every system has finished, the fire leaves the fading map.
    Burn(entity, false);
    for (int i : {0, 2})
    {
        sgParticle* p = fire->GetParticleNode(i);
        // Emission is stopped first, since a system that keeps giving birth would not finish. The
        // loop is bounded at 200 steps of 100, so a system that never ends fails the assertion
        // below and does not hang the test.
        p->Stop();
        for (int k = 0; k < 200 && !p->IsFinished(); ++k)
            p->UpdateDeltaTime(100.0f, p->GetLastUpdate() + 100.0);
        ASSERT_TRUE(p->IsFinished());
    }
    // A finished system alone changes nothing in the manager; the fire is dropped from the fading
    // map during the update.
    Frame();
    EXPECT_FALSE(m_manager->IsFading(fire));

    // Sleeping before a backdraft counts as out.
    static_cast<sfiCoHotPoint*>(PointOf(entity))->SetSleepingFlag(true);
    Burn(entity, true);
    EXPECT_FALSE(m_manager->IsActive(fire));
}

TEST_F(dfFireTest, APointBurningWhenItEntersTheLevelShowsAtOnce)
{
    weEntity* entity = NewPoint(sbENTITY_HOTPOINT, FireAndSmoke());
    // The state is set directly and the hook is left out on purpose: entering the level must look
    // at the point itself, or a fire already burning would stay invisible until its next change.
    PointOf(entity)->SetActivated(true);
    m_manager->OnEntityEnterLevel(0, entity);
    EXPECT_TRUE(m_manager->IsActive(FireOf(entity)));
    m_manager->RemoveEntity(entity);
    // RemoveEntity takes the fire out of the manager's sets but leaves the component on the
    // entity, so it can still be asked for here.
    EXPECT_FALSE(m_manager->IsActive(FireOf(entity)));
    EXPECT_TRUE(m_manager->GetEnteredFires().empty());
}

TEST_F(dfFireTest, TheSwitchesHideCategoriesAndSmokePointsEveryFrame)
{
    weEntity* hot = NewPoint(sbENTITY_HOTPOINT, FireAndSmoke());
    weEntity* smoke = NewPoint(sbENTITY_SMOKEPOINT, FireAndSmoke());
    Burn(hot, true);
    Burn(smoke, true);
    *m_manager->GetSmokeSwitch() = false;
    *m_manager->GetCategorySwitch(0) = false;
    // Two updates are run because showing and hiding is decided anew in each one; a switch applied
    // only when it changes could be undone by the following update.
    for (int frame = 0; frame < 2; ++frame)
    {
        SCOPED_TRACE(frame);
        Frame();
        EXPECT_TRUE(FireOf(smoke)->GetEmitter(2)->IsHidden()) << "smoke points follow the smoke switch";
        EXPECT_TRUE(FireOf(hot)->GetEmitter(0)->IsHidden());
        EXPECT_FALSE(FireOf(hot)->GetEmitter(2)->IsHidden()) << "a hot point's smoke follows its category";
        ASSERT_NE(FireOf(smoke)->GetEmitter(2), nullptr) << "the emitters are kept";
    }
    *m_manager->GetSmokeSwitch() = true;
    // Turning the switch back on needs no new activation: the emitters were only hidden, so the
    // next update shows them again.
    Frame();
    EXPECT_FALSE(FireOf(smoke)->GetEmitter(2)->IsHidden());
}

TEST_F(dfFireTest, TheAlphaReferenceReachesTheEmittersOnTheNextUpdateOnly)
{
    weEntity* entity = NewPoint(sbENTITY_HOTPOINT, FireAndSmoke());
    Burn(entity, true);
    *m_manager->GetAlphaRefSwitch() = false;
    // The previous value now differs from the switch, and that difference is what makes the next
    // update pass the setting on. Afterwards both are equal, and the second update finds nothing
    // to do.
    m_manager->SetPreviousAlphaRef(true); // as the display does when FxAlphaRefEnable changes
    Frame();
    EXPECT_FALSE(m_manager->GetPreviousAlphaRef()) << "applied: the next update leaves the emitters alone";
    Frame();
    EXPECT_EQ(m_manager->GetPreviousAlphaRef(), *m_manager->GetAlphaRefSwitch());
}

TEST_F(dfFireTest, OneWindPerLevelBendsTheParticlesOfPointsUnderWind)
{
    // Makes a waypoint of the wind type with a size and a heading. The node under the position
    // component carries the turn, and the manager takes the wind's direction from it. The fixture
    // owns the entity, so the pointer returned stays valid until TearDown.
    auto wind = [&](const char* name, float size, float heading) {
        auto entity = std::make_unique<weEntity>();
        entity->SetType(sbENTITY_WAYPOINT);
        entity->SetName(name);
        auto* waypoint = new sbCoWaypoint;
        waypoint->Init(entity.get(), nullptr, weCOMP_SB_WAYPOINT);
        waypoint->SetWaypointType(sbCoWaypoint::TYPE_WIND);
        waypoint->SetSize(size);
        entity->AddComponent(waypoint);
        auto* position = new sbCoSimplePosition;
        position->Init(entity.get(), nullptr, weCOMP_SB_SIMPLE_POSITION);
        entity->AddComponent(position);
        auto* node = new sgNode;
        mmMatrix44 turn;
        turn.SetRotationZ(heading);
        node->SetLocalMatrix(turn);
        node->SetParent(m_graph->GetRoot());
        position->AttachNode(node);
        m_entities.push_back(std::move(entity));
        return m_entities.back().get();
    };
    weEntity* first = wind("wind01", 800.0f, 0.0f);
    m_manager->OnEntityEnterLevel(0, first);
    sgWind* node = m_manager->GetWindNode();
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(m_manager->GetWindEntity(), first);
    {
        kxErrorCapture reports({kxERR_FAILED});
        weEntity* second = wind("wind02", 100.0f, 1.0f);
        m_manager->OnEntityEnterLevel(0, second);
        // The first wind keeps its place and the second is refused with a report, so the wind of a
        // level depends on the order in which the waypoints enter it.
        EXPECT_EQ(reports.Texts(kxERR_FAILED), std::vector<std::string>{"Wind nodealready exists in level"});
        EXPECT_EQ(m_manager->GetWindEntity(), first);
    }

    weEntity* hot = NewPoint(sbENTITY_HOTPOINT, FireAndSmoke());
    Burn(hot, true);
    // Strength and direction are brought to the wind node by the update, so they are read only
    // after it. A size of 800 gives 800 x 0.01 = 8.
    Frame();
    EXPECT_FLOAT_EQ(node->GetForce()->m_strength, 8.0f) << "Size x 0.01";
    EXPECT_NEAR(node->GetForce()->m_direction.y, 1.0f, 1e-5f) << "the waypoint's Y axis";
    dfCoFire* fire = FireOf(hot);
    EXPECT_FALSE(fire->GetParticleNode(0)->HasForce(node)) << "the main fire does not randomize";
    EXPECT_TRUE(fire->GetParticleNode(2)->HasForce(node));

    // The influence is looked at in every update and not only at ignition, so a point that leaves
    // the wind loses the force while it burns.
    PointOf(hot)->SetUnderWindInfluence(false);
    Frame();
    EXPECT_FALSE(fire->GetParticleNode(2)->HasForce(node));

    // The waypoint leaves and takes its node; another one makes a new node.
    m_manager->RemoveEntity(first);
    EXPECT_EQ(m_manager->GetWindNode(), nullptr);
    weEntity* third = wind("wind03", 500.0f, 0.0f);
    m_manager->OnEntityEnterLevel(0, third);
    ASSERT_NE(m_manager->GetWindNode(), nullptr);
    Frame();
    EXPECT_FLOAT_EQ(m_manager->GetWindNode()->GetForce()->m_strength, 5.0f);
    m_manager->RemoveEntity(third);
}

TEST_F(dfFireTest, TheSelectedPointsZonesAreItsHeatAndDamageRanges)
{
    mmMatrix44 world;
    world.SetTranslationMatrix(mmPnt3<float>(100.0f, 200.0f, 0.0f));
    mmPnt3<float> corners[8];
    uint32_t colours[2];
    // The corners are the centre plus or minus the range: 100 + 400 = 500 and 100 - 400 = -300 in
    // x, 200 + 400 = 600 and 200 - 400 = -200 in y. The first four belong to the heat range, the
    // last four to the damage range, which lies slightly higher so that the two do not share a
    // plane.
    dfDisplayFireManager::s_BuildZoneQuads(world, 400.0f, 100.0f, corners, colours);
    EXPECT_EQ(colours[0], 0x7FFF5000u); // A 127, R 255, G 80, B 0
    EXPECT_EQ(colours[1], 0x7FC80000u); // A 127, R 200, G 0, B 0
    const struct
    {
        int corner;
        float x, y, z;
    } expected[] = {{0, 500, 600, 0.6f}, {1, -300, 600, 0.6f}, {2, 500, -200, 0.6f}, {3, -300, -200, 0.6f},
                    {4, 200, 300, 0.9f}, {7, 0, 100, 0.9f}};
    for (const auto& e : expected)
    {
        SCOPED_TRACE(e.corner);
        EXPECT_NEAR(corners[e.corner].x, e.x, 1e-3f);
        EXPECT_NEAR(corners[e.corner].y, e.y, 1e-3f);
        EXPECT_NEAR(corners[e.corner].z, e.z, 1e-5f);
    }
}

TEST_F(dfFireTest, FirePickingIsTracedAndReachesTheFireNodes)
{
    kxErrorCapture reports({kxERR_TRACE});
    // The picking flag is static in geFire, so the order also matters for cleanup: ending with
    // false leaves it off for the tests that follow.
    m_manager->SetFirePicking(true);
    EXPECT_TRUE(geFire::s_GetPicking());
    m_manager->SetFirePicking(false);
    EXPECT_FALSE(geFire::s_GetPicking());
    EXPECT_EQ(reports.Texts(kxERR_TRACE), (std::vector<std::string>{"change the geFire picking to true",
                                                                     "change the geFire picking to false"}));
}

// The smoke of a point under the wind drifts the way the simulation's wind spreads the fire: a burning
// source heats more the neighbour that lies that way, and the smoke's particles, advanced a second
// under the level's wind node, lie on the same side of their emitter. Both are read against the
// waypoint's axis for several headings.
TEST_F(dfFireTest, SmokeDriftsWhereTheSimulationsWindSpreadsTheFire)
{
    // A simulated hot point at (x, y, 0), not drawn.
    const auto simulated = [&](float x, float y) {
        auto entity = std::make_unique<weEntity>();
        entity->SetType(sbENTITY_HOTPOINT);
        auto* hot = new sfiCoHotPoint;
        hot->Init(entity.get(), nullptr, weCOMP_SFI_HOT_POINT);
        entity->AddComponent(hot);
        auto* position = new sbCoSimplePosition;
        position->Init(entity.get(), nullptr, weCOMP_SB_SIMPLE_POSITION);
        entity->AddComponent(position);
        sbSPosition pose;
        pose.position = mmPnt3<float>(x, y, 0.0f);
        position->Place(pose);
        m_entities.push_back(std::move(entity));
        return hot;
    };
    for (const float heading : {0.0f, 0.6f, 2.5f, -1.9f})
    {
        SCOPED_TRACE(heading);
        // The wind waypoint turned by the heading; its node's Y axis is the axis both sides read.
        auto windEntity = std::make_unique<weEntity>();
        weEntity* wind = windEntity.get();
        wind->SetType(sbENTITY_WAYPOINT);
        auto* waypoint = new sbCoWaypoint;
        waypoint->Init(wind, nullptr, weCOMP_SB_WAYPOINT);
        waypoint->SetWaypointType(sbCoWaypoint::TYPE_WIND);
        waypoint->SetSize(800.0f);
        wind->AddComponent(waypoint);
        auto* windPosition = new sbCoSimplePosition;
        windPosition->Init(wind, nullptr, weCOMP_SB_SIMPLE_POSITION);
        wind->AddComponent(windPosition);
        auto* windNode = new sgNode;
        mmMatrix44 turn;
        turn.SetRotationZ(heading);
        windNode->SetLocalMatrix(turn);
        windNode->SetParent(m_graph->GetRoot());
        // The world matrix is read directly below, with no update in between, so it has to be
        // computed here.
        windNode->UpdateWorldMatrix();
        windPosition->AttachNode(windNode);
        m_entities.push_back(std::move(windEntity));
        const mmMatrix44& axes = windNode->GetWorldMatrix();
        // The axis is read from the matrix and not worked out from the heading, so the test does
        // not depend on which way SetRotationZ turns.
        const mmPnt3<float> axis(axes.m[1][0], axes.m[1][1], axes.m[1][2]);

        // The simulation: a source burning at the origin and two points 300 cm from it on either
        // side along the axis; the wind adds its heat to the one it blows the fire towards.
        sfiCoHotPoint* source = simulated(0.0f, 0.0f);
        source->SetIntensityMax(100.0f);
        source->SetIntensity(50.0f);
        source->SetActivated(true);
        sfiCoHotPoint* ahead = simulated(axis.x * 300.0f, axis.y * 300.0f);
        sfiCoHotPoint* behind = simulated(axis.x * -300.0f, axis.y * -300.0f);
        cglSFrameInfo step{};
        step.dt = step.step = 0.5f;
        for (sfiCoHotPoint* point : {ahead, behind})
        {
            point->SetLightingThreshold(1.0e9f); // heated, never lit
            point->SetTempo(1.0e9f);
            point->AddInfluencer(source);
            point->Update(&step, wind);
        }
        ASSERT_NE(ahead->GetLightingSum(), behind->GetLightingSum()) << "the wind favours one side";
        // The test does not assume whether the wind blows along the axis or against it. It takes
        // the side the simulation heats more, and the smoke is then measured against that side.
        const mmPnt3<float> spread = ahead->GetLightingSum() > behind->GetLightingSum() ? axis : axis * -1.0f;
        std::printf("heading %.1f: heat ahead %.1f, behind %.1f\n", double(heading), double(ahead->GetLightingSum()),
                    double(behind->GetLightingSum()));

        // The display: the smoke of a burning point at the origin, under the level's wind node.
        m_manager->OnEntityEnterLevel(0, wind);
        ASSERT_NE(m_manager->GetWindNode(), nullptr);
        weEntity* hot = NewPoint(sbENTITY_HOTPOINT, FireAndSmoke());
        Burn(hot, true);
        Frame();
        sgParticle* smoke = FireOf(hot)->GetParticleNode(2);
        ASSERT_NE(smoke, nullptr);
        ASSERT_TRUE(smoke->HasForce(m_manager->GetWindNode()));
        smoke->SetAlwaysUpdate(1);
        // Thirty steps of 33 ms come to 990 ms, about a second of drift. The system is advanced
        // directly, without the manager, once the update above has attached the wind.
        for (int frame = 0; frame < 30; ++frame)
            smoke->UpdateDeltaTime(33.0f, smoke->GetLastUpdate() + 33.0);
        // The live particles' mean place in the ground plane, against the emitter's.
        const mmMatrix44& emitter = smoke->GetWorldMatrix();
        double along = 0.0, across = 0.0;
        int live = 0;
        for (const sysParticle& particle : smoke->GetSystem()->GetParticles())
        {
            if (particle.IsDead())
                continue;
            const float dx = particle.position.x - emitter.m[3][0], dy = particle.position.y - emitter.m[3][1];
            // Each offset from the emitter is split in two: its dot product with the spread
            // direction, and with that direction turned by 90 degrees. For a spread of (0, 1), an
            // offset of (5, 40) gives 40 along and -5 across.
            along += dx * spread.x + dy * spread.y;
            across += dx * -spread.y + dy * spread.x;
            ++live;
        }
        // This must hold before the division below, as the means are undefined without a live
        // particle.
        ASSERT_GT(live, 0);
        along /= live;
        across /= live;
        std::printf("heading %.1f: %d smoke particles drift %.1f cm along the fire's spread, %.1f across\n",
                    double(heading), live, along, across);
        EXPECT_GT(along, 30.0) << "the smoke leans where the fire spreads";
        // The drift along the spread has to exceed three times the sideways one, which keeps the
        // mean direction within about 18 degrees of the fire's spread. The 30 cm above rule out a
        // match by mere scatter near the emitter.
        EXPECT_GT(along, 3.0 * std::fabs(across));

        m_manager->RemoveEntity(hot);
        m_manager->RemoveEntity(wind);
    }
}
