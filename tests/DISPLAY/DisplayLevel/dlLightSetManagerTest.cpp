// The sun's shadow handed to the game shaders (the shadow plug-in's data and the loader's shadow
// ambient colour, with and without a sun record), and the light sets of the level's entities.
#include "DISPLAY/DisplayLevel/dlLightSetManager.h"
#include "DISPLAY/DisplayLevel/dlBuildingManager.h"
#include "DISPLAY/DisplayLevel/dlCoLight.h"
#include "DISPLAY/DisplayLevel/dlCoLightSet.h"
#include "DISPLAY/DisplayLevel/dlCoSunLight.h"
#include "GRAPHIC/GraphicElement/geActionVerticalPicking.h"
#include "KXLIB/Graph3D/Disp/dispPlugin.h"
#include "KXLIB/Graph3D/Shader/Game/shdVN2Loader.h"
#include "KXLIB/SceneGraph/sgActionCtrl.h"
#include "KXLIB/SceneGraph/sgGraphEngine.h"
#include "KXLIB/SceneObject/sgLight.h"
#include "KXLIB/SceneObject/sgMesh.h"
#include "KXLIB/SceneObject/sgRoot.h"
#include "SIMU/SimuBase/sbCoEntityPosition.h"
#include "SIMU/SimuBase/sbGridManager.h"
#include "SIMU/SimuBase/sbSGridEntity.h"
#include "SIMU/SimuBase/sbSimuSettings.h"
#include "WORLD/WorldEntity/weComponentType.h"
#include "WORLD/WorldEntity/weEntityType.h"
#include "tests/WORLD/WorldEntity/weTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace
{
// The loader is never passed to s_PrepareSunShadow, yet the test reads the shadow ambient back
// from it. It therefore has to exist before the first call and stay alive until the last check.
TEST(dlLightSetManager, TheSunsShadowFillsThePluginAndTheShadowAmbient)
{
    shdVN2Loader loader(nullptr, kxString(""));
    mmMatrix44 matrices[2];
    dlLightSetManager::SunShadow sun;
    sun.shadowValue = 1.5f; // clamped: no density left
    sun.shadowColour[0] = 255, sun.shadowColour[1] = 51, sun.shadowColour[2] = 0;
    sun.intensity = 0.5f;
    dispShadowPlugin plugin;
    // One call fills two places: density, caster position and projection go to the plug-in, the
    // tinted ambient goes to the loader. Density is 1 - shadowValue held at zero or above, so 1.5
    // gives 0 rather than -0.5.
    dlLightSetManager::s_PrepareSunShadow(plugin, &sun, mmPnt3<float>(1, 2, 3), matrices);
    EXPECT_TRUE(plugin.m_hasShadowData);
    EXPECT_EQ(plugin.m_density, 0.0f);
    EXPECT_EQ(plugin.m_casterPosition[2], 3.0f);
    // This compares addresses, not matrix contents: the plug-in points at the caller's array,
    // which must outlive its use.
    EXPECT_EQ(plugin.m_projection, matrices);
    // Each colour byte is divided by 255 and scaled by the intensity: 255 gives 1.0 * 0.5 = 0.5,
    // and 51 gives 0.2 * 0.5 = 0.1. The fourth component stays 1 and is not scaled.
    EXPECT_FLOAT_EQ(loader.m_shadowAmbientColor[0], 0.5f);
    EXPECT_FLOAT_EQ(loader.m_shadowAmbientColor[1], 0.1f);
    EXPECT_FLOAT_EQ(loader.m_shadowAmbientColor[2], 0.0f);
    EXPECT_FLOAT_EQ(loader.m_shadowAmbientColor[3], 1.0f);

    sun.shadowValue = 0.25f;
    dlLightSetManager::s_PrepareSunShadow(plugin, &sun, mmPnt3<float>(), matrices);
    EXPECT_FLOAT_EQ(plugin.m_density, 0.75f);

    // A fresh plug-in is used so that the 0.75 left in the other one cannot be mistaken for the
    // default. The loader is the same, so its ambient must be overwritten: 128 / 255 is about
    // 0.502, which differs from the 0.5 of the sun record.
    dispShadowPlugin without;
    dlLightSetManager::s_PrepareSunShadow(without, nullptr, mmPnt3<float>(), matrices);
    EXPECT_EQ(without.m_density, 0.5f);
    EXPECT_FLOAT_EQ(loader.m_shadowAmbientColor[0], 128 / 255.0f);
    EXPECT_FLOAT_EQ(loader.m_shadowAmbientColor[3], 1.0f);
}
} // namespace

// ---- light sets -----------------------------------------------------------------------------------
// A level of 40 x 40 cells with its grid and quadtree, a building display whose static picking is a
// wall (everything west of x = 1000 lies in its shadow), units, lamps and sun entities entered the way
// the world enters them: components made by the manager, the position placed in the grid, then the
// level entered.
namespace
{
class dlShadowWall : public dlBuildingManager
{
public:
    // Only the start point counts; the end point is ignored and the node output is left unwritten.
    // A start at x = 500 is blocked and one at 1500 is not; x = 1000 itself is already outside the
    // shadow.
    bool PickStatic(const mmPnt3<float>& from, const mmPnt3<float>&, sgINode**) override { return from.x < 1000.0f; }
};

// Fixture that drives the light set manager through the grid and the level events. Add and Remove
// mirror each other, Move goes through the grid alone, and the static helpers read the results
// from the set and from the mesh.
class dlLightSetTest : public weWorldFixture
{
protected:
    void SetUp() override
    {
        weWorldFixture::SetUp();
        geRegisterSceneClasses(ctrl);
        // The grid must be sized before LevelLoad receives it, and the manager must have its wall,
        // engine and controller from Init before it loads a level. A failed ASSERT here skips the
        // test body, but TearDown still runs.
        ASSERT_TRUE(grid.Init(40, 40));
        lights.Init(&wall, &engine, &ctrl, nullptr);
        ASSERT_EQ(dlLightSetManager::s_Get(), &lights);
        ASSERT_TRUE(lights.LevelLoad(nullptr, &grid));
    }
    void TearDown() override
    {
        // Things leave newest first, while the manager and the grid are still up. Remove only
        // takes them out; the objects themselves are destroyed by the clear that follows, once
        // nothing is left in the level.
        for (auto it = things.rbegin(); it != things.rend(); ++it)
            Remove(**it);
        things.clear();
        lights.LevelRelease(0);
        lights.Release();
        grid.Release();
        sunClass.reset();
        weWorldFixture::TearDown();
    }

    // Held by unique_ptr because the grid records, the node's user data and the entity's component
    // list keep addresses inside it. Growing the vector or erasing another element must not move a
    // Thing.
    struct Thing
    {
        weEntity entity;
        sbCoEntityPosition position;
        // Declared after the entity and the position, so it is destroyed before them.
        std::unique_ptr<sgINode> node; // a made node; a light entity's is its component's
        // Lets Remove run twice on the same Thing: a test may remove it by hand and TearDown will
        // visit it again. The second pass skips the level and grid steps.
        bool inLevel = false;
    };

    // Makes the entity and its display components, places it and enters it.
    Thing& Add(uint16_t type, const mmPnt3<float>& at, wpPropertySet* classSet = nullptr,
               const std::function<sgINode*(weEntity&)>& node = nullptr)
    {
        // The Thing enters the vector before anything else is done, because the node callback of
        // Lamp stores its actor through things.back().
        things.push_back(std::make_unique<Thing>());
        Thing& t = *things.back();
        t.entity.SetType(type);
        t.entity.SetGroup(2);
        EXPECT_TRUE(t.entity.AssignUID(("thing" + std::to_string(things.size())).c_str()));
        wpPropertySet* props = t.entity.GetPropertySet();
        // The class template is attached only while the components are being made, then taken off
        // again. Callers that pass no class set simply attach null.
        props->SetTemplate(classSet);
        lights.CreateComponents(&t.entity, props);
        props->SetTemplate(nullptr);
        // Only the display components the manager made are linked here, and a type that lacks one
        // of them is skipped. The position belongs to the fixture and is linked further down.
        for (uint16_t id : {uint16_t(weCOMP_DL_LIGHT_SET), uint16_t(weCOMP_DL_LIGHT)})
            if (weComponent* c = t.entity.GetComponent(id))
                c->Link(t.entity.GetUID());
        sgINode* shown = node ? node(t.entity) : nullptr;
        // The shown node is chosen in order: the callback's node, then the node the light
        // component already has, then a plain mesh. Only that last case gives a node that
        // MeshHolds can read.
        if (auto* light = static_cast<dlCoLight*>(t.entity.GetComponent(weCOMP_DL_LIGHT)); light && !shown)
            shown = light->GetNode();
        if (!shown)
        {
            auto* mesh = new sgMesh;
            mesh->SetBoundingSphere(mmSphere(mmPnt3<float>(0, 0, 50), 60));
            t.node.reset(mesh);
            shown = mesh;
        }
        // The node leads back to its entity through the user data. This is the same field in which
        // level meshes carry flags such as LIT_BY_SUN.
        shown->SetUserData(reinterpret_cast<uintptr_t>(&t.entity));
        // An item's light component has no node of its own until it is built from the shown one,
        // so the lamp must already hang under its actor at this point. A component that already
        // has a node is left alone.
        if (auto* light = static_cast<dlCoLight*>(t.entity.GetComponent(weCOMP_DL_LIGHT)); light && !light->GetNode())
            light->BuildLights(&t.entity, shown, &engine);
        t.position.Init(&t.entity, props, weCOMP_SB_ENTITY_POSITION);
        t.position.Link(t.entity.GetUID());
        t.position.AttachNode(shown);
        t.entity.AddComponent(&t.position);
        // The pose has to be set before the grid and the level see the entity, since reach and
        // shadow depend on it. When Add returns the set is already computed: tests read it without
        // asking for an update.
        Place(t, at);
        sbSGridEntity record = Record(t, at, at);
        EXPECT_TRUE(grid.AddEntity(record, sbGRID_ALL));
        lights.OnEntityEnterLevel(0, &t.entity);
        t.inLevel = true;
        return t;
    }
    // A lamp of an item: a point light 200 above the item, casting shadows, reaching range cm.
    Thing& Lamp(const mmPnt3<float>& at, float range = 600.0f)
    {
        // The actor is handed to the Thing under construction, which owns it, and is also returned
        // raw so that Add can show it. The light is a child of the actor and follows it when the
        // item moves.
        return Add(sbENTITY_ITEM, at, nullptr, [this, range](weEntity&) {
            auto* actor = new sgGraphic;
            actor->SetBoundingSphere(mmSphere(mmPnt3<float>(0, 0, 0), 50));
            auto* lamp = new sgLight;
            // Every lamp gets the same name. Saved light choices are found again by owner and
            // name, so two lamps can only be told apart by their owners.
            lamp->SetName(kxString("Lamp"));
            lamp->SetLocalPosition(mmPnt3<float>(0, 0, 200));
            lamp->SetAttenuate(1);
            lamp->GetLight()->SetRange(range);
            lamp->GetLight()->SetCastShadow(true);
            lamp->SetParent(actor);
            things.back()->node.reset(actor);
            return actor;
        });
    }
    Thing& Sun(const mmPnt3<float>& at = mmPnt3<float>(2000, 2000, 0))
    {
        // The class set is made on first use and shared by later suns, so two suns in one test
        // come from the same class.
        if (!sunClass)
        {
            sunClass = std::make_unique<wpPropertySet>();
            sunClass->DeclareSString("0", "LightType", "LIGHT", "", wpFLAG_KEPT);
        }
        return Add(sbENTITY_LIGHT, at, sunClass.get());
    }
    void Place(Thing& t, const mmPnt3<float>& at)
    {
        // The pose holds the coordinates twice, as x and y and as a vector, and both must agree.
        // This changes the position component only; the grid learns of it through a record.
        sbSPosition pose;
        pose.x = at.x, pose.y = at.y, pose.position = at;
        t.position.Place(pose);
    }
    sbSGridEntity Record(Thing& t, const mmPnt3<float>& from, const mmPnt3<float>& to)
    {
        // An entry or a removal passes the same point for both poses; only a move has two
        // different ones.
        sbSGridEntity r;
        r.oldPose.position = from, r.oldPose.x = from.x, r.oldPose.y = from.y;
        r.newPose.position = to, r.newPose.x = to.x, r.newPose.y = to.y;
        r.uid = t.entity.GetUID();
        r.entity = &t.entity;
        return r;
    }
    void Move(Thing& t, const mmPnt3<float>& to)
    {
        sbSPosition pose;
        // The old pose must be read before Place overwrites it, otherwise the record would show no
        // movement. No manager function is called here, so any change in the light sets arrives
        // through the grid.
        t.position.GetPosition(pose);
        const mmPnt3<float> from = pose.position;
        Place(t, to);
        sbSGridEntity record = Record(t, from, to);
        grid.MoveEntity(record, sbGRID_ALL);
    }
    // Leaves the level, the grid and the world.
    void Remove(Thing& t)
    {
        if (t.inLevel)
        {
            // The manager is told first, while the entity is still in the grid and its position is
            // still attached.
            lights.OnEntityLeaveLevel(0, &t.entity);
            sbSPosition pose;
            t.position.GetPosition(pose);
            sbSGridEntity record = Record(t, pose.position, pose.position);
            grid.RemoveEntity(record, sbGRID_ALL);
            t.inLevel = false;
        }
        // The position is a member of the Thing, not a component made by the manager. It must be
        // unhooked from the node and the entity before DestroyComponents runs and before the Thing
        // goes away.
        t.position.AttachNode(nullptr);
        t.entity.RemoveComponent(&t.position);
        if (t.node)
            t.node->SetParent(nullptr);
        lights.DestroyComponents(&t.entity);
    }
    static dlCoLightSet* SetOf(Thing& t) { return static_cast<dlCoLightSet*>(t.entity.GetComponent(weCOMP_DL_LIGHT_SET)); }
    static sgLight* LightOf(Thing& t)
    {
        // Gives the first light only, and null when the entity has no light component or its
        // component has no lights.
        auto* light = static_cast<dlCoLight*>(t.entity.GetComponent(weCOMP_DL_LIGHT));
        return light && light->GetLightCount() ? light->GetLight(0)->light : nullptr;
    }
    static bool Holds(Thing& t, const sgINode* light)
    {
        // The set is used without a null check, so the entity must be of a type that gets a light
        // set. The light is compared by address and never dereferenced, which allows a pointer to
        // a light already destroyed.
        const kxVector<sgINode*>& set = SetOf(t)->GetLights();
        return std::find(set.begin(), set.end(), light) != set.end();
    }
    // The lights the unit's mesh is drawn with.
    static bool MeshHolds(Thing& t, const sgLight* light)
    {
        // The cast holds only for Things that got the fallback mesh from Add. A lamp's node is a
        // plain graphic, and a sun's Thing owns no node at all.
        for (const sgLightSet::Entry& e : static_cast<sgMesh*>(t.node.get())->GetLightSet().GetEntries())
            if (e.light == light)
                return true;
        return false;
    }

    // The engine takes the controller's address, so the controller is declared first and destroyed
    // last. The things come after the manager and the grid for the same reason.
    sgActionCtrl ctrl{42};
    sgGraphEngine engine{&ctrl};
    sbGridManager grid;
    dlShadowWall wall;
    dlLightSetManager lights;
    std::vector<std::unique_ptr<Thing>> things;
    std::unique_ptr<wpPropertySet> sunClass; // the class file of a sun: "LIGHT"."LightType" "0"

};
} // namespace

TEST_F(dlLightSetTest, AFireVehicleInABuildingsShadowKeepsTheSunAFiremanLosesIt)
{
    // With no sun entity in the level, the manager supplies a default sun under the scene root,
    // and it is the only global light.
    sgLight* sun = lights.GetSunLight();
    ASSERT_NE(sun, nullptr);
    EXPECT_EQ(std::string(sun->GetName().GetText()), "VN2_LIGHT");
    EXPECT_EQ(sun->GetParent(), engine.GetRoot());
    EXPECT_EQ(lights.GetGlobalLights(), kxVector<sgINode*>{sun});
    // At x = 500 and 600 the wall blocks the sun, and only the fire vehicle keeps it. At 1500
    // nothing blocks it, so the fireman who was dark at 500 is lit.
    const struct
    {
        uint16_t type;
        float x;
        bool sunlit;
    } cases[] = {{sbENTITY_FIREMAN, 500, false},     {sbENTITY_FIREVEHICLE, 500, true}, {sbENTITY_CIVIL, 500, false},
                 {sbENTITY_FIREMAN, 1500, true},     {sbENTITY_ITEM, 1500, true},       {sbENTITY_STATIC_ITEM, 600, false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.type << " at " << c.x);
        Thing& unit = Add(c.type, mmPnt3<float>(c.x, 500, 0));
        ASSERT_NE(SetOf(unit), nullptr);
        EXPECT_EQ(Holds(unit, sun), c.sunlit);
        EXPECT_EQ(MeshHolds(unit, sun), c.sunlit) << "the mesh is drawn with the set";
    }
    // The units stay in the level until TearDown, so each of the six cases has left one set.
    EXPECT_EQ(lights.GetLightSets().size(), std::size(cases));
}

TEST_F(dlLightSetTest, NearbyLampsAndEditLightsMakeTheSet)
{
    Thing& lamp = Lamp(mmPnt3<float>(2000, 2000, 0));
    sgLight* light = LightOf(lamp);
    ASSERT_NE(light, nullptr);
    EXPECT_EQ(lights.GetLightComponents().size(), 1u);
    // With the default range of 600, the unit 300 away from the lamp is reached and the one 1500
    // away is not. Each then gets the edit choice that reverses its result.
    Thing& near = Add(sbENTITY_FIREMAN, mmPnt3<float>(2300, 2000, 0));
    Thing& far = Add(sbENTITY_FIREMAN, mmPnt3<float>(3500, 2000, 0));
    EXPECT_TRUE(Holds(near, light));
    EXPECT_TRUE(MeshHolds(near, light));
    EXPECT_FALSE(Holds(far, light)) << "1500 cm away";

    // Kind 2 keeps a light in a static set wherever it is; kind 8 keeps it out of the computation.
    SetOf(far)->AddEditLight(light, dlEDIT_LIGHT_ALWAYS);
    SetOf(near)->AddEditLight(light, dlEDIT_LIGHT_NEVER_AUTO);
    lights.UpdateEntityLightSet(&far.entity);
    lights.UpdateEntityLightSet(&near.entity);
    EXPECT_TRUE(Holds(far, light));
    EXPECT_EQ(SetOf(far)->GetLights().front(), light) << "static lights first";
    EXPECT_FALSE(Holds(near, light));
    EXPECT_TRUE(Holds(near, lights.GetSunLight()));

    // A dynamic set starts empty: the sun and what is near, whatever the edit lights say.
    SetOf(far)->SetStatic(false);
    SetOf(near)->SetStatic(false);
    lights.UpdateEntityLightSet(&far.entity);
    lights.UpdateEntityLightSet(&near.entity);
    // The comparison covers the whole set and its order: the sun first, then the lamps in reach.
    // The far unit loses the light it was forced to keep, and the near one regains the light it
    // was denied.
    EXPECT_EQ(SetOf(far)->GetLights(), kxVector<sgINode*>{lights.GetSunLight()});
    // The extra parentheses keep the preprocessor from splitting the braced list at its comma.
    EXPECT_EQ(SetOf(near)->GetLights(), (kxVector<sgINode*>{lights.GetSunLight(), light}));
}

TEST_F(dlLightSetTest, AMovingLampReachesTheEntitiesAroundItsOldAndNewPlaces)
{
    Thing& lamp = Lamp(mmPnt3<float>(1500, 1500, 0));
    Thing& west = Add(sbENTITY_FIREMAN, mmPnt3<float>(1700, 1500, 0));
    Thing& east = Add(sbENTITY_FIREMAN, mmPnt3<float>(3200, 1500, 0));
    sgLight* light = LightOf(lamp);
    EXPECT_TRUE(Holds(west, light));
    EXPECT_FALSE(Holds(east, light));
    // Before the move the lamp is 200 from the west unit and 1700 from the east one; afterwards
    // the distances are 1300 and 200. Both units stand still, so their sets change only because
    // the lamp's move visits them.
    Move(lamp, mmPnt3<float>(3000, 1500, 0));
    EXPECT_FALSE(Holds(west, light)) << "the old place is visited";
    EXPECT_TRUE(Holds(east, light)) << "the new place is visited";
    EXPECT_TRUE(MeshHolds(east, light));
    EXPECT_FALSE(MeshHolds(west, light));
}

TEST_F(dlLightSetTest, ALampThatLeavesIsTakenOutOfEverySet)
{
    Thing& lamp = Lamp(mmPnt3<float>(1500, 1500, 0));
    Thing& unit = Add(sbENTITY_FIREMAN, mmPnt3<float>(1700, 1500, 0));
    sgLight* light = LightOf(lamp);
    // The lamp is now in the set both by distance and by choice, so its departure has to clear
    // both ways in.
    SetOf(unit)->AddEditLight(light, dlEDIT_LIGHT_ALWAYS);
    lights.UpdateEntityLightSet(&unit.entity);
    ASSERT_TRUE(Holds(unit, light));
    Remove(lamp);
    EXPECT_FALSE(Holds(unit, light));
    EXPECT_FALSE(MeshHolds(unit, light));
    EXPECT_TRUE(Holds(unit, lights.GetSunLight()));
    EXPECT_TRUE(lights.GetLightComponents().empty());
    EXPECT_EQ(SetOf(unit)->GetEditLights().front()->light, nullptr) << "the choice stays, without its node";
    // Only the lamp's Thing is destroyed; the reference to the unit stays valid because the vector
    // holds pointers. From here on the light is an address to compare with and must not be
    // dereferenced.
    things.erase(things.begin()); // its node is gone: nothing may draw with it
    lights.UpdateEntityLightSet(&unit.entity);
    EXPECT_FALSE(Holds(unit, light));
}

TEST_F(dlLightSetTest, ASecondSunTakesOverAndTheDefaultSunComesBackWhenOneLeaves)
{
    dlLight* defaultSun = lights.GetDefaultSun();
    sgLight* first = LightOf(Sun());
    EXPECT_EQ(lights.GetSunLight(), first);
    EXPECT_NE(lights.GetSunComponent(), nullptr);
    EXPECT_EQ(defaultSun->light->GetParent(), nullptr) << "the default sun leaves the scene";
    EXPECT_FALSE(defaultSun->light->IsActive());
    EXPECT_TRUE(capture.Texts(kxERR_FAILED).empty());
    // A fire vehicle keeps the sun even behind the wall, so its set shows which sun is current
    // without depending on the shadow.
    Thing& unit = Add(sbENTITY_FIREVEHICLE, mmPnt3<float>(500, 500, 0));
    EXPECT_TRUE(Holds(unit, first));

    // The second sun is reported as an error, but it still replaces the first in the manager, in
    // the global lights and in sets already computed.
    Thing& second = Sun(mmPnt3<float>(3000, 3000, 0));
    EXPECT_EQ(capture.Texts(kxERR_FAILED), std::vector<std::string>{"The sun is already in the level"});
    EXPECT_EQ(lights.GetSunLight(), LightOf(second));
    EXPECT_TRUE(Holds(unit, LightOf(second)));
    EXPECT_FALSE(Holds(unit, first));
    EXPECT_EQ(lights.GetGlobalLights(), kxVector<sgINode*>{LightOf(second)});

    // The default sun comes back although the first sun entity is still in the level, and stays when
    // that one leaves too.
    auto defaultSunBack = [&](const char* when) {
        EXPECT_EQ(lights.GetSunLight(), defaultSun->light) << when;
        EXPECT_EQ(lights.GetSunComponent(), nullptr) << when;
        EXPECT_EQ(defaultSun->light->GetParent(), engine.GetRoot()) << when;
        EXPECT_TRUE(defaultSun->light->IsActive()) << when;
        EXPECT_EQ(lights.GetGlobalLights(), kxVector<sgINode*>{defaultSun->light}) << when;
        EXPECT_TRUE(Holds(unit, defaultSun->light)) << when;
        // The root's children are counted rather than just searched, because restoring the default
        // sun twice could attach it twice.
        int32_t inScene = 0;
        for (int32_t i = 0; i < engine.GetRoot()->GetChildCount(); ++i)
            inScene += engine.GetRoot()->GetChild(i) == defaultSun->light ? 1 : 0;
        EXPECT_EQ(inScene, 1) << when;
    };
    Remove(second);
    defaultSunBack("the second sun left");
    // Remove does not erase from the vector, so the front is still the first sun. It stopped being
    // current when the second one entered, so its leaving must change nothing.
    Remove(*things.front());
    defaultSunBack("the first sun left");
}

TEST_F(dlLightSetTest, TheSunsMoveReachesTheSetsHalfASecondAfterItsLastMove)
{
    Thing& sun = Sun();
    Thing& unit = Add(sbENTITY_FIREMAN, mmPnt3<float>(1500, 1500, 0));
    Move(sun, mmPnt3<float>(2100, 2000, 0));
    EXPECT_TRUE(lights.IsSunMoved());
    // Clears the sun from the unit's set by hand. Without this the set would hold the sun all
    // along and the delayed update could not be seen.
    SetOf(unit)->RebuildStaticLights(); // what the propagation must put back
    ASSERT_FALSE(Holds(unit, LightOf(sun)));
    cglSFrameInfo frame{};
    frame.dt = 0.3f;
    lights.Update(&frame);
    EXPECT_FALSE(Holds(unit, LightOf(sun)));
    // With 0.3 s per frame, the next update would bring the total to 0.6 and pass the half second.
    // Since this move restarts the delay, that update counts only 0.3 and the one after it reaches
    // 0.6.
    Move(sun, mmPnt3<float>(2200, 2000, 0)); // the delay starts again
    lights.Update(&frame);
    EXPECT_FALSE(Holds(unit, LightOf(sun)));
    lights.Update(&frame);
    EXPECT_TRUE(Holds(unit, LightOf(sun)));
    EXPECT_FALSE(lights.IsSunMoved());
}

TEST_F(dlLightSetTest, LevelMeshesMarkedForTheSunAreLitByItAndOthersAreLeft)
{
    sgMesh lit, plain;
    // Both meshes carry the 0x008 bit and differ only in LIT_BY_SUN, so the difference in lighting
    // can come from that flag alone.
    lit.SetUserData(dlLightSetManager::LIT_BY_SUN | 0x008);
    plain.SetUserData(0x008);
    lit.SetParent(engine.GetRoot());
    plain.SetParent(engine.GetRoot());
    engine.UpdateLights(nullptr);
    ASSERT_EQ(lit.GetLightSet().GetEntries().size(), 1u);
    EXPECT_EQ(lit.GetLightSet().GetEntries()[0].light, lights.GetSunLight());
    EXPECT_TRUE(plain.GetLightSet().GetEntries().empty());
    // The meshes live on the stack, so they must leave the scene root before they go out of scope.
    lit.SetParent(nullptr);
    plain.SetParent(nullptr);
}

TEST_F(dlLightSetTest, TheSetComesBackByOwnerAndNameWithoutItsUnsavedChoices)
{
    Thing& lamp = Lamp(mmPnt3<float>(1500, 1500, 0));
    Thing& other = Lamp(mmPnt3<float>(3000, 3000, 0));
    Thing& unit = Add(sbENTITY_FIREMAN, mmPnt3<float>(1700, 1500, 0));
    dlCoLightSet* set = SetOf(unit);
    set->AddEditLight(LightOf(other), dlEDIT_LIGHT_ALWAYS);
    set->AddEditLight(LightOf(lamp), dlEDIT_LIGHT_UNSAVED);
    set->AddEditLight(LightOf(other), dlEDIT_LIGHT_EXCLUDED);
    lights.UpdateEntityLightSet(&unit.entity);
    // The far lamp comes first because it is forced in, even though it was also given an excluding
    // choice. The sun follows, then the near lamp, which is 200 away and in reach.
    ASSERT_EQ(set->GetLights(), (kxVector<sgINode*>{LightOf(other), lights.GetSunLight(), LightOf(lamp)}));
    kxStreamBin out;
    out.SetDirection(kxSTREAM_WRITE);
    ASSERT_TRUE(set->Serialize(out, 18));
    const std::vector<uint8_t> bytes(out.GetBuffer(), out.GetBuffer() + out.GetSize());
    // The set is released and set up again before each read, so whatever it holds afterwards comes
    // from the bytes. They are copied into a new stream each time, which lets the same block be
    // read repeatedly.
    const auto read = [&](const std::vector<uint8_t>& b) {
        set->Release();
        set->Setup(&unit.entity, unit.entity.GetPropertySet());
        kxStreamBin in;
        in.CopyFrom(b.data(), static_cast<uint32_t>(b.size()), 0);
        in.SetDirection(kxSTREAM_READ);
        return set->Serialize(in, 18);
    };
    ASSERT_TRUE(read(bytes));
    ASSERT_EQ(set->GetEditLights().size(), 2u) << "kind 4 is not saved";
    EXPECT_EQ(set->GetEditLights()[0]->kind, dlEDIT_LIGHT_ALWAYS);
    EXPECT_EQ(set->GetEditLights()[0]->light, LightOf(other));
    EXPECT_EQ(set->GetEditLights()[1]->kind, dlEDIT_LIGHT_EXCLUDED);
    EXPECT_EQ(set->GetLights(), (kxVector<sgINode*>{LightOf(other), lights.GetSunLight(), LightOf(lamp)}));

    // An older block reads kind 1 as 8; a light that no longer exists is traced and dropped.
    std::vector<uint8_t> older = bytes;
    // Finds the version byte by measuring: a bare component is serialized to get the header's
    // size, and the byte lies four further on. The check below stops the test if that offset no
    // longer meets the version, before a wrong byte is patched.
    const size_t at = [] {
        weComponent header;
        kxStreamBin h;
        h.SetDirection(kxSTREAM_WRITE);
        EXPECT_TRUE(header.Serialize(h, 18));
        return h.GetSize() + 4;
    }();
    ASSERT_EQ(older[at], dlCoLightSet::VERSION);
    older[at] = 3;
    // The owner is still there but has no light of that name now. The near lamp, also called
    // "Lamp", must not be taken instead, because its owner differs.
    LightOf(other)->SetName(kxString("Renamed"));
    ASSERT_TRUE(read(older));
    ASSERT_TRUE(set->GetEditLights().empty()) << "both choices named the light that is gone";
    const std::vector<std::string> traces = capture.Texts(kxERR_TRACE);
    EXPECT_NE(std::find(traces.begin(), traces.end(),
                        "Light Lamp don't exist anymore for entity " + std::string(other.entity.GetName().GetText()) +
                            " (" + std::to_string(other.entity.GetUID()) + ")"),
              traces.end());
    // With the name restored, the same older bytes find the light again. The second choice,
    // written as excluded, now comes back as never automatic, while the first still forces the
    // light in.
    LightOf(other)->SetName(kxString("Lamp"));
    ASSERT_TRUE(read(older));
    ASSERT_EQ(set->GetEditLights().size(), 2u);
    EXPECT_EQ(set->GetEditLights()[1]->kind, dlEDIT_LIGHT_NEVER_AUTO);
    EXPECT_TRUE(Holds(unit, LightOf(other)));
}

TEST_F(dlLightSetTest, ALampLeavingTheGridLeavesTheSetsItLit)
{
    Thing& lamp = Lamp(mmPnt3<float>(1500, 1500, 0));
    Thing& unit = Add(sbENTITY_FIREMAN, mmPnt3<float>(1700, 1500, 0));
    ASSERT_TRUE(Holds(unit, LightOf(lamp)));
    sbSGridEntity record = Record(lamp, mmPnt3<float>(1500, 1500, 0), mmPnt3<float>(1500, 1500, 0));
    // The lamp leaves the grid but not the level, so its component and its light stay alive and
    // active. It is added again below with the same record, which leaves the grid as TearDown
    // expects it.
    grid.RemoveEntity(record, sbGRID_ALL);
    EXPECT_FALSE(Holds(unit, LightOf(lamp)));
    EXPECT_TRUE(Holds(unit, lights.GetSunLight()));
    EXPECT_TRUE(LightOf(lamp)->IsActive());
    grid.AddEntity(record, sbGRID_ALL);
    EXPECT_TRUE(Holds(unit, LightOf(lamp))) << "back in the grid, it reaches the unit again";
}

TEST_F(dlLightSetTest, WhileAStoredLevelIsReadOnlyTheMeshesAreRefreshed)
{
    Thing& unit = Add(sbENTITY_FIREMAN, mmPnt3<float>(1700, 1500, 0));
    ASSERT_TRUE(sbSimuSettings::s_Create());
    sbSimuSettings::s_Get()->loading = true;
    // Empties the set, so the update that follows shows whether it computes anything. While
    // loading is on, the set stays empty and the mesh takes over that emptiness; once it is off,
    // the same call brings the sun back.
    SetOf(unit)->RebuildStaticLights();
    lights.UpdateEntityLightSet(&unit.entity);
    EXPECT_TRUE(SetOf(unit)->GetLights().empty());
    EXPECT_TRUE(static_cast<sgMesh*>(unit.node.get())->GetLightSet().GetEntries().empty());
    sbSimuSettings::s_Get()->loading = false;
    lights.UpdateEntityLightSet(&unit.entity);
    EXPECT_TRUE(Holds(unit, lights.GetSunLight()));
    // The settings are shared global state made by this test, so they are destroyed here rather
    // than left for the next one.
    sbSimuSettings::s_Destroy();
}

// The draw no longer refreshes every mesh: a unit's move alone brings its mesh the lamps it comes
// near and takes away those it leaves.
TEST_F(dlLightSetTest, AUnitsMeshFollowsItsMovesInAndOutOfALampsReach)
{
    Thing& lamp = Lamp(mmPnt3<float>(2000, 2000, 0));
    Thing& unit = Add(sbENTITY_FIREMAN, mmPnt3<float>(3500, 2000, 0));
    sgLight* light = LightOf(lamp);
    ASSERT_NE(light, nullptr);
    EXPECT_FALSE(MeshHolds(unit, light));
    lights.RefreshStaleMeshes(); // whatever the draw had to refresh is done: only the moves remain
    // The unit goes from 1500 to 300 from the lamp, inside its range of 600, and the last move
    // takes it about 1500 away again. The mesh is checked directly, with no update call in
    // between.
    Move(unit, mmPnt3<float>(2300, 2000, 0));
    EXPECT_TRUE(MeshHolds(unit, light));
    EXPECT_FALSE(lights.AreMeshesStale()) << "a move refreshes its own meshes, not the scene";
    Move(unit, mmPnt3<float>(3500, 2100, 0));
    EXPECT_FALSE(MeshHolds(unit, light));
}
