/*
 * Checks light and camera nodes from loading to debug drawing. Lights come from files through a
 * bank that all nodes share, and the bank's running counter names default and unique lights, so
 * those checks count from a value read at the start. Other tests place a node, compute its
 * influence on a sphere, and look at the light model behind it, which takes over the node's
 * position and direction during that call. Controllers write into the same model or camera when
 * the node evaluates them, and a recording drawer shows which shapes a light asks for.
 */
#include "KXLIB/Core/kxFile.h"
#include "KXLIB/Graph3D/Light/lgtBank.h"
#include "KXLIB/Graph3D/LowLevel/mgDraw3D.h"
#include "KXLIB/Motion/motFloatController.h"
#include "KXLIB/Motion/motFourChannelController.h"
#include "KXLIB/Motion/motTrackRecord.h"
#include "KXLIB/SceneObject/sgCamera.h"
#include "KXLIB/SceneObject/sgGraphic.h"
#include "KXLIB/SceneObject/sgLight.h"
#include "KXLIB/SceneObject/sgTarget.h"
#include "KXLIB/math/mmSphere.h"
#include "tests/KXLIB/Core/kxErrorCapture.h"
#include "tests/KXLIB/Core/kxFileTestFolder.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <vector>

namespace
{
void WriteLight(const char* path, const lgtLightMdl& light)
{
    kxFile file(kxString(path), kxString("wb"));
    ASSERT_TRUE(file.IsOpen());
    file.SetDirection(kxSTREAM_WRITE);
    // Serialize needs an object it may change, as the same call also reads, so the constant light
    // is copied first.
    lgtLightMdl copy = light;
    EXPECT_TRUE(copy.Serialize(file));
}

// Each channel has a single key at time 0, which makes its value constant. Eval comes after Fill
// so that it works on these keys and leaves the values ready for the node.
std::shared_ptr<motController> FourChannels(float range, float inner, float outer, mmPnt3<float> colour)
{
    motFourChannelRecord record;
    record.channel1.push_back({0.0f, range});
    record.channel2.push_back({0.0f, inner});
    record.channel3.push_back({0.0f, outer});
    record.vectorKeys.push_back({0.0f, colour});
    auto controller = std::make_shared<motFourChannelController>();
    controller->Fill(record);
    controller->Eval(false);
    return controller;
}

// The kind decides which value a node drives with the number: the same FLOAT1 sets the shadow roll
// of a light and the roll of a camera.
std::shared_ptr<motController> Float(uint32_t kind, float value)
{
    motFloatRecord record;
    record.keys.push_back({0.0f, value});
    auto controller = std::make_shared<motFloatController>(kind);
    controller->Fill(record);
    controller->Eval(false);
    return controller;
}
} // namespace

class sgLightFileTest : public kxFileTestFolder
{
};

TEST_F(sgLightFileTest, NodesShareAFilesLightUnlessEachAsksForItsOwn)
{
    lgtLightMdl red;
    red.m_diffuse = {1.0f, 0.0f, 0.0f, 1.0f};
    red.SetRange(300.0f);
    WriteLight("Light01.lgt", red);

    lgtBank& bank = lgtBank::s_GetEngine();
    // The bank outlives a single test, so the counter may stand at any number here and only
    // differences can be checked.
    const int32_t before = lgtBank::GetCounter();
    sgLight a, b; // each default light takes a number
    EXPECT_EQ(lgtBank::GetCounter(), before + 2);
    kxString key("DefaultBankObject<");
    key += std::to_string(before + 1).c_str();
    key += ">";
    ASSERT_NE(bank.Find(key), bank.end());
    EXPECT_EQ(bank[key], a.GetLight());

    EXPECT_TRUE(a.Load(kxString("Light01.lgt"), false));
    // The other spelling finds the same entry because the bank's keys ignore case; the file is not
    // loaded into a second light.
    EXPECT_TRUE(b.Load(kxString("light01.LGT"), false));
    EXPECT_EQ(a.GetLight(), b.GetLight());
    EXPECT_EQ(a.GetLight()->GetRange(), 300.0f);
    EXPECT_EQ(bank[kxString("LIGHT01.LGT")], a.GetLight());

    sgLight c, d; // the unique loads count on the same counter as the default lights
    // The defaults of c and d took before + 3 and before + 4, so the two unique loads get before +
    // 5 and before + 6. The number in its brackets stands in the key where the dot of the file
    // name was.
    EXPECT_TRUE(c.Load(kxString("Light01.lgt"), true));
    EXPECT_TRUE(d.Load(kxString("Light01.lgt"), true));
    EXPECT_NE(c.GetLight(), d.GetLight());
    EXPECT_NE(c.GetLight(), a.GetLight());
    // Green at 0 shows that the unique load took the file's red and did not keep the default
    // white.
    EXPECT_EQ(c.GetLight()->m_diffuse.g, 0.0f);
    const std::string third = "LIGHT01<" + std::to_string(before + 5) + ">LGT";
    const std::string fourth = "LIGHT01<" + std::to_string(before + 6) + ">LGT";
    EXPECT_EQ(bank[kxString(third.c_str())], c.GetLight());
    EXPECT_EQ(bank[kxString(fourth.c_str())], d.GetLight());
}

TEST_F(sgLightFileTest, AMissingFileLeavesADefaultLightInTheBank)
{
    kxErrorCapture capture({kxERR_ASSERT});
    sgLight node;
    // Load answers true even without a file, so a caller can't tell a missing light from the
    // result; only the report shows it.
    EXPECT_TRUE(node.Load(kxString("Gfx/Nothing.lgt"), false));
    EXPECT_TRUE(capture.Has(kxERR_ASSERT, "kxBool sgLight::Load(const kxString & _Filename<GFX/NOTHING.LGT>)"));
    // The bank's key drops the folder, while the report above keeps it.
    EXPECT_EQ(lgtBank::s_GetEngine()[kxString("NOTHING.LGT")], node.GetLight());
    EXPECT_EQ(node.GetLight()->GetRange(), std::sqrt(FLT_MAX));
}

TEST_F(sgLightFileTest, ACameraReadsItsFileAndAMissingOneIsReported)
{
    mgCamera stored;
    stored.position = mmPnt3<float>(100, 200, 300);
    stored.fov = 0.9f;
    stored.roll = 0.1f;
    {
        // The block ends the life of the writing file before the node opens the same name for
        // reading.
        kxFile file(kxString("Camera01.cam"), kxString("wb"));
        file.SetDirection(kxSTREAM_WRITE);
        ASSERT_TRUE(stored.Serialize(file));
    }
    sgCamera node;
    EXPECT_TRUE(node.Load(kxString("Camera01.cam")));
    EXPECT_EQ(node.GetCamera().position.y, 200.0f);
    EXPECT_EQ(node.GetCamera().fov, 0.9f);

    kxErrorCapture capture({kxERR_ASSERT});
    // Unlike a light, a camera answers false when its file is missing.
    EXPECT_FALSE(node.Load(kxString("Camera02.cam")));
    EXPECT_TRUE(capture.Has(kxERR_ASSERT, "kxFile CameraFile(_Filename<Camera02.cam>, \"rb\");"));
    EXPECT_EQ(node.GetCamera().position.y, 200.0f); // left as it was
}

TEST(sgLightTest, InfluenceFollowsRangeConeAndBrightness)
{
    // The largest range whose square still fits a float; it is also the range of a default light.
    const float BIG = std::sqrt(FLT_MAX);
    const struct
    {
        const char* what;
        // 0 is a point light, 1 a spot, 2 a directional light and 3 a projector, as the rows below
        // show.
        int32_t type;
        uint8_t attenuate;
        float range;
        // Full angles of the cones: half of each is measured from the axis, so an outer 40 reaches
        // 20 degrees to either side.
        float inner, outer; // degrees
        mmPnt3<float> centre;
        float radius;
        // Attenuation gives 1 - (distance - radius) / range, so 60 away with radius 10 and range
        // 100 is 0.5. The diagonal row is 113.1 away, past 100 + 10, though each coordinate alone
        // is within reach. Equal cones leave no band to fade over, so the result must jump from 1
        // to 0 without dividing by the zero width; the outside row lies 45 degrees off an axis
        // with a 15 degree half angle.
        float expected;
    } cases[] = {
        // A point light at the origin; white has luminance 1.
        {"touching the light", 0, 1, 100, 0, 0, {50, 0, 0}, 50, 1.0f},
        {"beyond range + radius", 0, 1, 100, 0, 0, {161, 0, 0}, 60, 0.0f},
        {"halfway out", 0, 1, 100, 0, 0, {60, 0, 0}, 10, 0.5f},
        {"diagonal, beyond the range", 0, 1, 100, 0, 0, {80, 80, 0}, 10, 0.0f},
        {"no attenuation: any distance", 0, 0, 100, 0, 0, {5000, 0, 0}, 1, 1.0f},
        {"attenuated without range", 0, 1, 0, 0, 0, {0, 0, 0}, 10, 0.0f},
        {"attenuated, negative range", 0, 1, -5, 0, 0, {1, 0, 0}, 10, 0.0f},
        {"directional ignores range", 2, 1, 10, 0, 0, {5000, 0, 0}, 1, 1.0f},
        // A spot light aiming down -y (the default target).
        {"spot straight ahead", 1, 0, BIG, 20, 40, {0, -500, 0}, 1, 1.0f},
        {"spot behind", 1, 0, BIG, 20, 40, {0, 500, 0}, 1, 0.0f},
        {"spot sphere holding the light", 1, 0, BIG, 20, 40, {0, 5, 0}, 10, 1.0f},
        {"projector straight ahead", 3, 0, BIG, 20, 40, {0, -500, 0}, 1, 1.0f},
        {"equal cones, inside", 1, 0, BIG, 30, 30, {10, -500, 0}, 1, 1.0f},
        {"equal cones, outside", 1, 0, BIG, 30, 30, {500, -500, 0}, 1, 0.0f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        sgLight node;
        node.SetLightType(c.type);
        node.SetAttenuate(c.attenuate);
        node.GetLight()->SetRange(c.range);
        node.GetLight()->m_innerAngle = c.inner;
        node.GetLight()->m_outerAngle = c.outer;
        EXPECT_NEAR(node.ComputeInfluence(mmSphere(c.centre, c.radius)), c.expected, 1e-5f);
    }
}

TEST(sgLightTest, TheSpotConeFadesBetweenItsAnglesAndTheBiasIsAdded)
{
    sgLight node;
    node.SetLightType(lgtLightMdl::SPOT);
    node.GetLight()->m_innerAngle = 0.0f;
    node.GetLight()->m_outerAngle = 180.0f; // cos 0 = 1 down to cos 90 = 0
    const float s = std::sqrt(0.5f);
    // The sphere lies 45 degrees off the -y axis. The fade runs over the cosine, not the angle:
    // (0.7071 - 0) / (1 - 0) = 0.7071, where a fade by angle would give 0.5.
    EXPECT_NEAR(node.ComputeInfluence(mmSphere(mmPnt3<float>(100 * s, -100 * s, 0), 1)), s, 1e-5f);

    node.SetDiffuse({0, 0, 0, 1}); // black everywhere: only the bias is left
    node.SetInfluenceBias(0.25f);
    EXPECT_FLOAT_EQ(node.ComputeInfluence(mmSphere(mmPnt3<float>(0, -100, 0), 1)), 0.25f);
    // Behind the light the cone gives 0, yet the bias stays, because it is added after the
    // product.
    EXPECT_FLOAT_EQ(node.ComputeInfluence(mmSphere(mmPnt3<float>(0, 100, 0), 1)), 0.25f);

    node.SetSpecular({0.0f, 1.0f, 0.0f, 1.0f}); // the brightest colour counts, times the multiplier
    node.GetLight()->SetMultiplier(2.0f);
    // The bias comes on top after the multiplier; if it were doubled as well, the sum would be 1.1
    // and not 0.85.
    EXPECT_FLOAT_EQ(node.ComputeInfluence(mmSphere(mmPnt3<float>(0, -100, 0), 1)), 0.6f + 0.25f);
}

TEST(sgLightTest, TheLightFollowsItsNodeAndTarget)
{
    sgNode parent;
    // On the heap because the parent destroys its children when it goes out of scope.
    sgLight* node = new sgLight;
    node->SetParent(&parent);
    node->SetLightType(lgtLightMdl::DIRECTIONAL);
    mmMatrix44 m;
    m.SetIdentity();
    m.RotateX(float(M_PI) / 2); // local +z turns to ... whatever the rotation gives, along with position
    m.SetTranslation(mmPnt3<float>(10, 20, 30));
    // Moving the parent does not reach the light model by itself. The influence call that follows
    // is made for that side effect, and its result is dropped.
    parent.SetLocalMatrix(m);
    (void)node->ComputeInfluence(mmSphere(mmPnt3<float>(0, 0, 0), 1));
    const lgtLight& light = *node->GetLight();
    EXPECT_EQ(light.m_position.x, 10.0f);
    EXPECT_EQ(light.m_position.z, 30.0f);
    // Taking the row from the matrix itself keeps the check free of the sense in which RotateX
    // turns.
    const mmPnt3<float> expected(m.m[2][0], m.m[2][1], m.m[2][2]); // local (0, 0, 1) as a row vector
    EXPECT_NEAR(light.GetDirection().x, expected.x, 1e-5f);
    EXPECT_NEAR(light.GetDirection().y, expected.y, 1e-5f);
    EXPECT_NEAR(light.GetDirection().z, expected.z, 1e-5f);

    sgTarget target;
    // Straight along -z from the node at (10, 20, 30): the offset (0, 0, -30) normalises to (0, 0,
    // -1). With a target set, this replaces the direction from the node's own rotation.
    target.SetLocalPosition(mmPnt3<float>(10, 20, 0));
    node->SetTarget(&target);
    (void)node->ComputeInfluence(mmSphere(mmPnt3<float>(0, 0, 0), 1));
    EXPECT_EQ(light.GetTarget().z, 0.0f);
    EXPECT_NEAR(light.GetDirection().z, -1.0f, 1e-6f);
}

TEST(sgLightTest, LightAndCameraControllersDriveTheirValues)
{
    sgLight light;
    // Cleared first, so that the dirty flag seen later can only come from the steps below.
    light.GetLight()->SetDirty(false);
    light.SetController(FourChannels(450.0f, 15.0f, 35.0f, mmPnt3<float>(0.5f, 0.25f, 0.75f)));
    light.SetController(Float(motCONTROLLER_FLOAT1, 0.4f));
    light.SetController(Float(motCONTROLLER_FLOAT2, 9.0f)); // not a light's kind: ignored
    light.EvalController();
    const lgtLight& model = *light.GetLight();
    EXPECT_EQ(model.GetRange(), 450.0f);
    EXPECT_EQ(model.GetInnerAngle(), 15.0f);
    EXPECT_EQ(model.GetOuterAngle(), 35.0f);
    // The one colour key goes to both diffuse and specular, and alpha becomes 1, as the key has no
    // alpha of its own.
    EXPECT_EQ(model.m_diffuse.g, 0.25f);
    EXPECT_EQ(model.m_diffuse.a, 1.0f);
    EXPECT_EQ(model.m_specular.b, 0.75f);
    EXPECT_EQ(model.GetShadowRoll(), 0.4f);
    EXPECT_TRUE(model.IsDirty());
    light.ClearController();
    // Set after clearing: a controller still attached would put the range back to 450 at the next
    // evaluation.
    light.GetLight()->SetRange(1.0f);
    light.EvalController();
    EXPECT_EQ(model.GetRange(), 1.0f);

    sgCamera camera;
    camera.SetController(Float(motCONTROLLER_FLOAT1, 0.3f));
    camera.SetController(Float(motCONTROLLER_FLOAT2, 1.2f));
    camera.EvalController();
    EXPECT_EQ(camera.GetCamera().roll, 0.3f);
    EXPECT_EQ(camera.GetCamera().fov, 1.2f);
    camera.ClearController();
    camera.GetCamera().fov = 0.5f;
    camera.EvalController();
    EXPECT_EQ(camera.GetCamera().fov, 0.5f);
}

namespace
{
// Records the shapes asked of the debug drawer.
class ShapeLog : public mgDraw3D
{
public:
    // The base gets no device, which is enough because the two calls a light makes here are
    // overridden to record only.
    ShapeLog() : mgDraw3D(nullptr) {}
    void DrawSphere(const mmPnt3<float>& centre, float radius, const mgColor& colour, int32_t) override
    {
        shapes.push_back({'s', centre, radius, colour.red});
    }
    uint32_t DrawLine(const mmPnt3<float>& a, const mmPnt3<float>&, const mgColor& colour) override
    {
        // Only the start of the line is kept; its end and a radius play no part in the checks.
        shapes.push_back({'l', a, 0.0f, colour.red});
        return 0;
    }
    struct Shape
    {
        char kind;
        mmPnt3<float> at;
        float radius;
        uint8_t red;
    };
    std::vector<Shape> shapes;
};
} // namespace

TEST(sgLightTest, DebugDrawingShowsTheLightItsTargetOrItsRange)
{
    sgLight light;
    light.SetLocalPosition(mmPnt3<float>(1, 2, 3));
    ShapeLog log;
    sgDebugDrawParams params;
    params.mode = 1;
    params.draw = &log;
    light.DebugDraw(params);
    EXPECT_TRUE(log.shapes.empty()) << "lights are not shown";

    // Both this flag and mode 1 are needed before a light draws anything.
    params.lights = 1;
    light.DebugDraw(params); // reaching any distance: no range sphere
    ASSERT_EQ(log.shapes.size(), 1u);
    EXPECT_EQ(log.shapes[0].radius, 10.0f);
    EXPECT_EQ(log.shapes[0].red, 100);

    log.shapes.clear();
    // A finite range adds a second sphere of that radius after the small one that marks the light.
    light.GetLight()->SetRange(500.0f);
    light.DebugDraw(params);
    ASSERT_EQ(log.shapes.size(), 2u);
    EXPECT_EQ(log.shapes[1].radius, 500.0f);
    EXPECT_EQ(log.shapes[1].red, 200);

    log.shapes.clear();
    sgTarget target;
    target.SetLocalPosition(mmPnt3<float>(0, 0, -100));
    light.SetTarget(&target);
    light.DebugDraw(params);
    // With a target the range sphere gives way, though the range is still 500: the light's own
    // sphere, a sphere of radius 5 at the target, then the line.
    ASSERT_EQ(log.shapes.size(), 3u);
    EXPECT_EQ(log.shapes[1].kind, 's');
    EXPECT_EQ(log.shapes[1].radius, 5.0f);
    EXPECT_EQ(log.shapes[1].at.z, -100.0f);
    EXPECT_EQ(log.shapes[2].kind, 'l');
    EXPECT_EQ(log.shapes[2].red, 250);

    log.shapes.clear();
    // The lights flag is still on, so the mode alone stops the drawing.
    params.mode = 2;
    light.DebugDraw(params);
    EXPECT_TRUE(log.shapes.empty());
}
