// The sun's dynamic shadows without a device: the fitting of the shadow camera to a view (aim point,
// elevation scales, light position, minimum camera, map size) and the level display's shadow state
// with and without a shadow-casting sun; the level draw's refresh of the light sets.
#include "DISPLAY/DisplayLevel/dlCoLight.h"
#include "DISPLAY/DisplayLevel/dlCoSunLight.h"
#include "DISPLAY/DisplayLevel/dlLevelManager.h"
#include "DISPLAY/DisplayLevel/dlLight.h"
#include "DISPLAY/DisplayLevel/dlLightSetManager.h"
#include "DISPLAY/DisplayUnit/duUnitManager.h"
#include "KXLIB/Graph3D/Disp/dispPlugin.h"
#include "KXLIB/Graph3D/Light/lgtLight.h"
#include "KXLIB/SceneGraph/sgGraphEngine.h"
#include "KXLIB/SceneObject/sgLight.h"
#include "KXLIB/SceneObject/sgLightSet.h"
#include "KXLIB/SceneObject/sgMesh.h"
#include "KXLIB/SceneObject/sgRoot.h"
#include "WORLD/WorldBase/wpPropertySet.h"
#include "WORLD/WorldEntity/weComponentType.h"
#include "WORLD/WorldEntity/weEntityType.h"
#include "SIMU/SimuBase/sbSimuSettings.h"
#include "tests/WORLD/WorldEntity/weTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>
#include <memory>

namespace
{
// World z serves as up unless the camera stands almost straight above or below its target, where z
// would run along the view and leave the sideways axis undefined. From (300, -200, 5000) down to
// (300, -200, 0) the horizontal offsets sum to 0, below 1, so y is taken; from (0, -3000, 3000) to
// the origin they sum to 3000, so z stays.
mgCamera LookAt(const mmPnt3<float>& position, const mmPnt3<float>& target, bool orthographic = false)
{
    mgCamera camera;
    camera.position = position;
    camera.target = target;
    camera.up = std::fabs(position.x - target.x) + std::fabs(position.y - target.y) < 1.0f
                    ? mmPnt3<float>(0.0f, 1.0f, 0.0f)
                    : mmPnt3<float>(0.0f, 0.0f, 1.0f);
    // The near distance of 10 enters the expected numbers below: a camera 5000 above the ground
    // looking straight down starts its centre ray at 4990.
    camera.SetProjection(1.0f, 4.0f / 3.0f, 10.0f, 20000.0f);
    camera.orthographic = orthographic;
    camera.orthoScale = 3000.0f;
    return camera;
}

// Every axis has its own non-fatal check, so one call can report three differences. A tolerance of
// 0 asks for equal values and serves where a point must be copied or left untouched.
void ExpectNear(const mmPnt3<float>& got, const mmPnt3<float>& want, float tolerance)
{
    EXPECT_NEAR(got.x, want.x, tolerance);
    EXPECT_NEAR(got.y, want.y, tolerance);
    EXPECT_NEAR(got.z, want.z, tolerance);
}
} // namespace

TEST(dlShadowFit, TheCentreRayRunsFromTheNearPlaneAlongTheView)
{
    // The ray through the middle of the picture is the view axis in both kinds of projection, so
    // the two rounds expect the same numbers.
    for (bool orthographic : {false, true})
    {
        SCOPED_TRACE(orthographic ? "orthographic" : "perspective");
        mgCamera down = LookAt(mmPnt3<float>(300.0f, -200.0f, 5000.0f), mmPnt3<float>(300.0f, -200.0f, 0.0f), orthographic);
        mmPnt3<float> nearCentre, direction, toEye;
        ASSERT_TRUE(dlShadowFit::s_CentreRay(down, nearCentre, direction, toEye));
        ExpectNear(nearCentre, mmPnt3<float>(300.0f, -200.0f, 4990.0f), 0.5f);
        ExpectNear(direction, mmPnt3<float>(0.0f, 0.0f, -1.0f), 1e-4f);
        // toEye is the unit vector back towards the camera, the opposite of direction; its z is
        // what the elevation scale depends on.
        ExpectNear(toEye, mmPnt3<float>(0.0f, 0.0f, 1.0f), 1e-6f);

        mgCamera slanted = LookAt(mmPnt3<float>(0.0f, -3000.0f, 3000.0f), mmPnt3<float>(0.0f, 0.0f, 0.0f), orthographic);
        ASSERT_TRUE(dlShadowFit::s_CentreRay(slanted, nearCentre, direction, toEye));
        const float h = std::sqrt(0.5f);
        ExpectNear(direction, mmPnt3<float>(0.0f, h, -h), 1e-4f);
        // The eye moved 10 along the view: with h = 0.7071 that is 7.07 forward and 7.07 down,
        // giving (0, -2992.93, 2992.93).
        ExpectNear(nearCentre, mmPnt3<float>(0.0f, -3000.0f + 10.0f * h, 3000.0f - 10.0f * h), 0.5f);
    }
}

// The scale goes from the first bound to the second with the height part of toEye: 0.4 + (0.8 -
// 0.4) * z, a negative z counting as 0. At 45 degrees z is 0.7071 and the scale 0.6828; a view
// from below with z = -0.8 stays at 0.4 instead of falling to 0.08.
TEST(dlShadowFit, TheElevationScaleGrowsAsTheViewLooksDown)
{
    const float h = std::sqrt(0.5f);
    const struct
    {
        const char* view;
        mmPnt3<float> toEye;
        float scale;
    } cases[] = {
        {"straight down", {0.0f, 0.0f, 1.0f}, 0.8f},
        {"horizontal", {1.0f, 0.0f, 0.0f}, 0.4f},
        {"upwards", {0.0f, 0.6f, -0.8f}, 0.4f},
        {"at 45 degrees", {0.0f, h, h}, 0.4f + 0.4f * h},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.view);
        EXPECT_NEAR(dlShadowFit::s_ElevationScale(c.toEye, 0.4f, 0.8f), c.scale, 1e-6f);
    }
}

TEST(dlShadowFit, AMissKeepsTheLastHitAndBeforeAnyHitAimsAtTheViewTargetOnTheGround)
{
    const mgCamera view = LookAt(mmPnt3<float>(0.0f, -1000.0f, 2000.0f), mmPnt3<float>(150.0f, 250.0f, 80.0f));
    // s_Aim keeps its memory in these two variables of the caller. The start value (9, 9, 9) must
    // not survive the first miss, since no hit has confirmed it.
    bool everHit = false;
    mmPnt3<float> aim(9.0f, 9.0f, 9.0f);
    dlShadowFit::s_Aim(false, mmPnt3<float>(), view, everHit, aim);
    EXPECT_FALSE(everHit);
    ExpectNear(aim, mmPnt3<float>(150.0f, 250.0f, 0.0f), 0.0f);

    // The hit point is taken with its own height, 12 here, whereas the fallback to the view target
    // puts z at 0.
    dlShadowFit::s_Aim(true, mmPnt3<float>(40.0f, 50.0f, 12.0f), view, everHit, aim);
    EXPECT_TRUE(everHit);
    ExpectNear(aim, mmPnt3<float>(40.0f, 50.0f, 12.0f), 0.0f);
    // The point passed along with a miss, (1, 2, 3), is meaningless and must not leak into the
    // aim.
    dlShadowFit::s_Aim(false, mmPnt3<float>(1.0f, 2.0f, 3.0f), view, everHit, aim);
    ExpectNear(aim, mmPnt3<float>(40.0f, 50.0f, 12.0f), 0.0f); // a miss reuses the last hit
}

TEST(dlShadowFit, TheLightSitsOnTheSunRayThroughTheAimAtTheLightHeight)
{
    // The light is aim + direction * t with t = (20000 - aim.z) / direction.z. For the slanted sun
    // t = 20000 / -0.8 = -25000 and x = 0.6 * -25000 = -15000. The third sun points upwards, so t
    // is positive and the light still ends at height 20000: 19500 above an aim at 500, and as far
    // along x and y.
    const struct
    {
        const char* sun;
        mmPnt3<float> direction, aim, light;
    } cases[] = {
        {"overhead", {0.0f, 0.0f, -1.0f}, {100.0f, 200.0f, 0.0f}, {100.0f, 200.0f, 20000.0f}},
        {"slanted, shining down", {0.6f, 0.0f, -0.8f}, {0.0f, 0.0f, 0.0f}, {-15000.0f, 0.0f, 20000.0f}},
        {"the default (1, 1, 1)", mmNormalize(mmPnt3<float>(1.0f, 1.0f, 1.0f)), {0.0f, 0.0f, 500.0f},
         {19500.0f, 19500.0f, 20000.0f}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.sun);
        mmPnt3<float> light;
        ASSERT_TRUE(dlShadowFit::s_LightPosition(c.aim, c.direction, light));
        ExpectNear(light, c.light, 0.05f);
    }
    // A sun in the ground plane has no height to divide by: the light keeps its place.
    mmPnt3<float> light(1.0f, 2.0f, 3.0f);
    EXPECT_FALSE(dlShadowFit::s_LightPosition(mmPnt3<float>(), mmPnt3<float>(1.0f, 0.0f, 0.0f), light));
    ExpectNear(light, mmPnt3<float>(1.0f, 2.0f, 3.0f), 0.0f);
    EXPECT_TRUE(std::isfinite(light.x));
}

TEST(dlShadowFit, ADistanceBelowTheMinimumGivesTheMinimumCameraAndTheQualityGivesTheMapSize)
{
    // The height is (frustum scale + elevation scale) times the larger of distance and minimum. A
    // distance of 500 is raised to 2000, giving 1.466 * 2000 = 2932; 5000 is kept, giving 1.066 *
    // 5000 = 5330. The middle line holds the boundary, where both are equal.
    EXPECT_FLOAT_EQ(dlShadowFit::s_OrthoHeight(0.666f, 0.8f, 500.0f, 2000.0f), (0.666f + 0.8f) * 2000.0f);
    EXPECT_FLOAT_EQ(dlShadowFit::s_OrthoHeight(0.666f, 0.8f, 2000.0f, 2000.0f), (0.666f + 0.8f) * 2000.0f);
    EXPECT_FLOAT_EQ(dlShadowFit::s_OrthoHeight(0.666f, 0.4f, 5000.0f, 2000.0f), (0.666f + 0.4f) * 5000.0f);
    for (const auto& [quality, side] : {std::pair{0, 512}, {1, 512}, {2, 512}, {3, 1024}})
        EXPECT_EQ(dlShadowFit::s_MapSize(quality), side) << "quality " << quality;
}

// The level display with its light sets, and a sun entity that can enter it.
class dlLevelShadows : public weWorldFixture
{
protected:
    // The light sets belong to the level display, so they can be fetched and loaded only after its
    // Init succeeded.
    void SetUp() override
    {
        weWorldFixture::SetUp();
        ASSERT_TRUE(level.Init(nullptr, &displayProps, &loaded));
        lights = level.GetLightSetManager();
        ASSERT_TRUE(lights->LevelLoad(nullptr, nullptr));
        level.SetDynamicShadows(true);
    }
    // Undoes SetUp and EnterSun from the inside out: the sun leaves the level, loses its
    // components, then the light sets, the level display and last the world go.
    void TearDown() override
    {
        // Some tests never let the sun in, and those must not report a leave without an enter.
        if (sunEntered)
            lights->OnEntityLeaveLevel(0, &sun);
        lights->DestroyComponents(&sun);
        lights->LevelRelease(0);
        level.Shutdown();
        weWorldFixture::TearDown();
    }
    // Goes through the steps by which a light entity gets into a level: type and UID, components,
    // link to its node, entry. It returns null when the component is not a sun or has no node
    // after Link; the sun then counts as not entered.
    dlCoSunLight* EnterSun()
    {
        sunClass.DeclareSString("0", "LightType", "LIGHT", "", wpFLAG_KEPT);
        sun.SetType(sbENTITY_LIGHT);
        sun.SetGroup(2);
        EXPECT_TRUE(sun.AssignUID("sun"));
        wpPropertySet* props = sun.GetPropertySet();
        // The class is attached just for the creation of the components, which find the light type
        // in it, and is taken off again right after.
        props->SetTemplate(&sunClass);
        lights->CreateComponents(&sun, props);
        props->SetTemplate(nullptr);
        auto* light = dynamic_cast<dlCoSunLight*>(sun.GetComponent(weCOMP_DL_LIGHT));
        if (!light)
            return nullptr;
        light->Link(sun.GetUID());
        if (!light->GetNode())
            return nullptr;
        // The node carries the address of its entity, so code that holds the node can get back to
        // the sun.
        light->GetNode()->SetUserData(reinterpret_cast<uintptr_t>(&sun));
        lights->OnEntityEnterLevel(0, &sun);
        sunEntered = true;
        return light;
    }

    dlLevelManager level;
    wpPropertySet displayProps;
    uint8_t loaded = 0;
    dlLightSetManager* lights = nullptr;
    wpPropertySet sunClass;
    weEntity sun;
    bool sunEntered = false;
};

TEST_F(dlLevelShadows, ASunThatCastsNoShadowsSwitchesTheDynamicShadowsOff)
{
    EXPECT_TRUE(level.IsDynamicShadowActive()) << "no sun in the level: the default sun casts";
    level.SetDynamicShadows(false);
    EXPECT_FALSE(level.IsDynamicShadowActive());
    level.SetDynamicShadows(true);

    dlCoSunLight* light = EnterSun();
    ASSERT_NE(light, nullptr);
    ASSERT_EQ(lights->GetSunComponent(), light);
    EXPECT_TRUE(level.IsDynamicShadowActive());
    // The switch is still on here, so the sun's own flag alone must be enough to turn the shadows
    // off.
    light->castShadows = false;
    EXPECT_FALSE(level.IsDynamicShadowActive());
    EXPECT_FALSE(level.HasDynamicShadows());

    // Without a device nothing is rendered either way.
    dispPluginList plugins;
    plugins.Resize(7);
    plugins.SetPlugin(std::make_shared<dispShadowPlugin>());
    level.RenderShadowMap(plugins, nullptr);
    EXPECT_EQ(level.GetShadowMapRenders(), 0u);
}

TEST_F(dlLevelShadows, TheShadowCameraIsFittedToTheViewWithTheSunsSettings)
{
    dlCoSunLight* light = EnterSun();
    ASSERT_NE(light, nullptr);
    light->shadowFrustumScale = 0.5f;
    light->shadowMinFrustumLength = 1000.0f;
    // The sun entity unturned, its light aiming along (0.6, 0, -0.8).
    mmMatrix44 identity;
    // With the node and the light both unturned, the local direction set below is also the
    // direction in the world, which makes the light position predictable.
    identity.SetIdentity();
    light->GetNode()->SetLocalMatrix(identity);
    sgLight* sunLight = lights->GetSunLight();
    sunLight->SetLocalMatrix(identity);
    sunLight->SetLocalDirection(mmPnt3<float>(0.6f, 0.0f, -0.8f));

    // No ground: the first miss aims at the view's target on the ground.
    mgCamera view = LookAt(mmPnt3<float>(500.0f, 700.0f, 3010.0f), mmPnt3<float>(500.0f, 700.0f, 40.0f));
    // The camera looks straight down, so the elevation scale is the upper bound 0.8. The view
    // target lies at height 40, but the aim must come out at height 0.
    level.UpdateDynamicShadows(&view, nullptr, 0.4f, 0.8f);
    ExpectNear(level.GetShadowAim(), mmPnt3<float>(500.0f, 700.0f, 0.0f), 0.0f);
    const mgCamera& camera = level.GetShadowCamera();
    EXPECT_TRUE(camera.orthographic);
    // t = 20000 / -0.8 = -25000, so the light stands 0.6 * 25000 = 15000 before the aim on x, at
    // -14500.
    ExpectNear(camera.position, mmPnt3<float>(500.0f - 15000.0f, 700.0f, 20000.0f), 0.1f);
    ExpectNear(camera.target, mmPnt3<float>(500.0f, 700.0f, 0.0f), 0.0f);
    ExpectNear(camera.up, mmPnt3<float>(0.0f, 0.0f, 1.0f), 0.0f);
    EXPECT_FLOAT_EQ(camera.nearDist, 2500.0f);
    EXPECT_FLOAT_EQ(camera.farDist, 50000.0f);
    EXPECT_FLOAT_EQ(camera.aspect, 1.0f);
    // The length is measured from the near plane: 3010 - 10 = 3000, and 1.3 * 3000 = 3900.
    EXPECT_NEAR(camera.orthoScale, (0.5f + 0.8f) * 3000.0f, 1.0f) << "straight down, 3000 above the aim";
    EXPECT_EQ(level.GetShadowLight()->GetRange(), 50000.0f);
    EXPECT_EQ(level.GetShadowLight()->m_attenuate, 0);

    // Closer than the minimum length: the minimum camera.
    view = LookAt(mmPnt3<float>(500.0f, 700.0f, 510.0f), mmPnt3<float>(500.0f, 700.0f, 0.0f));
    // Here the length is 510 - 10 = 500, below the sun's minimum of 1000, so the result is 1300
    // and not 650.
    level.UpdateDynamicShadows(&view, nullptr, 0.4f, 0.8f);
    EXPECT_FLOAT_EQ(level.GetShadowCamera().orthoScale, (0.5f + 0.8f) * 1000.0f);

    // A sun in the ground plane: the light stays where it was, reported once.
    const mmPnt3<float> before = level.GetShadowCamera().position;
    sunLight->SetLocalDirection(mmPnt3<float>(1.0f, 0.0f, 0.0f));
    // Updated twice with the same flat sun, so that a report made on each update would be counted
    // twice.
    level.UpdateDynamicShadows(&view, nullptr, 0.4f, 0.8f);
    level.UpdateDynamicShadows(&view, nullptr, 0.4f, 0.8f);
    ExpectNear(level.GetShadowCamera().position, before, 0.0f);
    const std::vector<std::string> traces = Reports(kxERR_TRACE);
    EXPECT_EQ(std::count(traces.begin(), traces.end(), "The sun has no height: the shadow light keeps its place"), 1);

    // Without a view camera nothing changes.
    level.UpdateDynamicShadows(nullptr, nullptr, 0.4f, 0.8f);
    ExpectNear(level.GetShadowCamera().position, before, 0.0f);
}

// The display's shutdown forgets the unit display it was given: one initialised again (a new level
// display over the same object) does not walk the units of a unit display that is gone.
TEST_F(dlLevelShadows, AShutDownDisplayForgetsItsUnitDisplay)
{
    auto units = std::make_unique<duUnitManager>();
    level.SetUnitManager(units.get());
    // The level display goes down while the unit display still exists. It is then initialised and
    // loaded again, which TearDown also relies on when it releases both once more.
    lights->LevelRelease(0);
    level.Shutdown();
    units.reset(); // the world display destroys its unit display after the level display
    ASSERT_TRUE(level.Init(nullptr, &displayProps, &loaded));
    ASSERT_TRUE(lights->LevelLoad(nullptr, nullptr));
    level.SetDynamicShadows(true);
    level.SetOptimizedShadows(true);
    mgCamera view = LookAt(mmPnt3<float>(0.0f, -2000.0f, 2000.0f), mmPnt3<float>(0.0f, 0.0f, 0.0f));
    level.UpdateDynamicShadows(&view, nullptr, 0.4f, 0.8f); // the sanitizer sees a freed unit display
    EXPECT_TRUE(level.GetShadowCasters().empty());
}

// The level's draw refreshes the meshes' light sets only after a change that no move brings: a
// still scene keeps them as they are, a light dimmed, switched off or on is followed at the next draw.
TEST_F(dlLevelShadows, TheDrawRefreshesTheLightSetsOnlyAfterALightChanged)
{
    sgMesh lit; // a level mesh lit by the sun
    lit.SetUserData(dlLightSetManager::LIT_BY_SUN | 0x008);
    lit.SetBoundingSphere(mmSphere(mmPnt3<float>(0, 0, 50), 60));
    lit.SetParent(level.GetGraphEngine()->GetRoot());
    // The mesh lives on the stack. The guard is declared after it and so runs before the mesh is
    // destroyed, also when an ASSERT leaves the test early.
    struct Detach
    {
        sgINode& node;
        ~Detach() { node.SetParent(nullptr); } // the scene would free it
    } detach{lit};
    sgLight* sun = lights->GetSunLight();
    ASSERT_NE(sun, nullptr);
    dispPluginList context;
    context.Resize(7);
    const mgCamera view = LookAt(mmPnt3<float>(0.0f, -2000.0f, 2000.0f), mmPnt3<float>(0.0f, 0.0f, 0.0f));
    mmFrustum frustum;
    view.GetFrustum(frustum);
    const auto draw = [&] { level.RenderScene(frustum, context, level.GetGraphEngine()->GetRenderPasses()); };
    // An emptied set that holds the sun again proves that the draw computed it anew; one that
    // stays empty proves that the draw left it alone.
    const auto holdsSun = [&] {
        const auto& entries = lit.GetLightSet().GetEntries();
        return std::any_of(entries.begin(), entries.end(), [&](const sgLightSet::Entry& e) { return e.light == sun; });
    };

    draw();
    EXPECT_TRUE(holdsSun()) << "the first draw of a level lights every mesh";

    // Still: the set is not computed again (an emptied one stays empty).
    lit.ResetLightSet();
    draw();
    draw();
    EXPECT_FALSE(holdsSun()) << "a still scene refreshes no light set";

    // The changes build on one another: the sun is switched on again after it was switched off,
    // and recoloured with the multiplier of the first step.
    struct Change
    {
        const char* what;
        std::function<void()> make;
        bool lit;
    } changes[] = {{"dimmed", [&] { lights->GetCurrentSun()->SetMultiplier(1.2f); }, true},
                   {"switched off", [&] { lights->GetCurrentSun()->SetActive(false); }, false},
                   {"switched on", [&] { lights->GetCurrentSun()->SetActive(true); }, true},
                   {"recoloured", [&] { lights->GetCurrentSun()->SetDiffuse(mgColor(255, 200, 100, 255)); }, true}};
    for (const Change& change : changes)
    {
        SCOPED_TRACE(change.what);
        lit.ResetLightSet();
        change.make();
        draw();
        EXPECT_EQ(holdsSun(), change.lit);
        // The first draw has used up the change, so a second one without a new change must leave
        // the emptied set alone.
        lit.ResetLightSet();
        draw();
        EXPECT_FALSE(holdsSun()) << "once only";
    }
}
