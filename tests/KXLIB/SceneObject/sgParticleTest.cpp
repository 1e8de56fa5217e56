// Particle and force nodes: loading, the time handed to the systems, the force lists, force nodes
// going before the particle nodes that use them, the gravity direction, the cloud's bounds, and a
// spray stopped by the collision plane of a mesh node's floor.
#include "KXLIB/Core/kxHDFile.h"
#include "KXLIB/Graph3D/Mesh/mshBank.h"
#include "KXLIB/Graph3D/Mesh/mshTriMesh.h"
#include "KXLIB/Graph3D/Particle/sysRenderCtrl.h"
#include "KXLIB/Graph3D/Particle/sysSprayMdl.h"
#include "KXLIB/Graph3D/Particle/sysWindMdl.h"
#include "KXLIB/SceneObject/sgForceField.h"
#include "KXLIB/SceneObject/sgMesh.h"
#include "KXLIB/SceneObject/sgParticle.h"
#include "KXLIB/SceneObject/sgTimer.h"
#include "tests/KXLIB/Core/kxErrorCapture.h"
#include "tests/KXLIB/Graph3D/Mesh/mshTestFiles.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <memory>

namespace
{
// A system that records what its node hands it.
class SpySystem : public sysSystemMdl
{
public:
    // The lag is read before the base Advance runs, so the spy keeps what the node set for this
    // very call, whatever the system does with its lag afterwards.
    void Advance(float elapsedMs, const mmMatrix44& world) override
    {
        ++calls;
        lastElapsed = elapsedMs;
        lastLag = GetLag();
        sysSystemMdl::Advance(elapsedMs, world);
    }
    int calls = 0;
    // Both times start at -1, a value no test expects, so an Advance that never came cannot pass
    // for one with zero elapsed time or zero lag.
    float lastElapsed = -1.0f;
    float lastLag = -1.0f;
};

class SpyParticle : public sgParticle
{
public:
    // A virtual call made in this constructor reaches the CreateSystem below, so the node owns a
    // SpySystem without loading a file. The same call made in the base constructor would not reach
    // the override.
    SpyParticle()
    {
        m_system = CreateSystem();
        m_system->Init(kxString(""));
    }
    std::shared_ptr<sysSystemMdl> CreateSystem() override { return std::make_shared<SpySystem>(); }
    // The cast is unchecked. It holds only as long as m_system is the object the constructor took
    // from CreateSystem.
    SpySystem& Spy() { return static_cast<SpySystem&>(*m_system); }
};

// A clock that stands still until a test writes to it, which makes every gap between updates an
// exact number.
class FixedTimer : public sgTimer
{
public:
    double GetTime() override { return now; }
    double now = 0.0;
};

class sgParticleTest : public ::testing::Test
{
protected:
    void SetUp() override { sgTimer::s_SetGlobal(&timer); }
    // The timer is a member of the fixture and dies with it, so the global pointer has to be
    // dropped first. The render control is shared by the whole program and is cleared so that
    // nothing one test put there reaches the next.
    void TearDown() override
    {
        sgTimer::s_SetGlobal(nullptr);
        sysRenderCtrl::s_Get().Clear();
    }
    FixedTimer timer;
};

TEST_F(sgParticleTest, ANodeSkippedForAWhileHandsTheGapAsLag)
{
    // The clock is set before the node is built, so the update at 1016 comes one 16 ms frame
    // later: all of it is handed over as elapsed time and no lag is left.
    timer.now = 1000.0;
    SpyParticle node;
    node.SetInView(true);
    node.UpdateDeltaTime(16.0f, 1016.0);
    EXPECT_EQ(node.Spy().lastElapsed, 16.0f);
    EXPECT_EQ(node.Spy().lastLag, 0.0f);

    node.SetInView(false); // culled for five seconds
    // A culled update must not move the last update time either. It stays at 1016, and that is
    // what lets the node measure the whole gap once it is back in view.
    node.UpdateDeltaTime(16.0f, 3000.0);
    EXPECT_EQ(node.Spy().calls, 1) << "nothing changes while culled";
    EXPECT_EQ(node.GetLastUpdate(), 1016.0);
    node.SetInView(true);
    // The gap is 6016 - 1016 = 5000 ms. All of it goes in as lag and the elapsed time becomes 0,
    // so the 16 ms of this frame are not counted twice.
    node.UpdateDeltaTime(16.0f, 6016.0);
    EXPECT_EQ(node.Spy().lastElapsed, 0.0f);
    EXPECT_EQ(node.Spy().lastLag, 5000.0f);
    EXPECT_EQ(node.GetLastUpdate(), 6016.0);

    // A last update later than the current time would give 7000 - 9000 = -2000. The node hands
    // over FLT_MAX instead of a negative lag.
    node.SetLastUpdate(9000.0); // in the future
    node.UpdateDeltaTime(16.0f, 7000.0);
    EXPECT_EQ(node.Spy().lastLag, FLT_MAX);

    node.Hide();
    node.UpdateDeltaTime(16.0f, 7016.0);
    // The three calls so far are those at 1016, 6016 and 7000. The hidden update adds none, and
    // the always-update flag then outweighs being hidden.
    EXPECT_EQ(node.Spy().calls, 3) << "hidden";
    node.SetAlwaysUpdate(1);
    node.UpdateDeltaTime(16.0f, 7032.0);
    EXPECT_EQ(node.Spy().calls, 4) << "always updated";
}

// The node keeps its force nodes in one list and its system keeps their forces in another, and an
// index has to mean the same force in both.
TEST_F(sgParticleTest, RemovingAForceKeepsBothListsAligned)
{
    SpyParticle node;
    sgGravity a(true), b(true), c(true);
    node.AddForce(&a);
    node.AddForce(&b);
    node.AddForce(&c);
    // The last entry fills the hole, so {a, b, c} becomes {c, b}. Both lists have to do the same
    // move, otherwise index 0 would name different forces in them.
    node.RemoveForce(&a);
    ASSERT_EQ(node.GetForceNodes().size(), 2u);
    EXPECT_EQ(node.GetForceNodes()[0], &c);
    EXPECT_EQ(node.GetSystem()->GetForces()[0], c.GetForce());
    EXPECT_EQ(node.GetSystem()->GetForces()[1], b.GetForce());
    EXPECT_FALSE(node.HasForce(&a));
    EXPECT_EQ(a.GetUserCount(), 0u);
    // Removing a force that was never added has to leave the lists alone, so a failed search must
    // not end in the removal of some entry.
    sgGravity stranger(true);
    node.RemoveForce(&stranger);
    EXPECT_EQ(node.GetForceNodes().size(), 2u);
}

// Nodes and forces point at each other, so whichever is destroyed first has to take itself out of
// the other's records.
TEST_F(sgParticleTest, AForceNodeGoingFirstDetachesFromItsParticles)
{
    SpyParticle node;
    SpyParticle other;
    node.SetInView(true);
    auto wind = std::make_unique<sgWind>(true);
    // Declared after the two nodes, gravity is also destroyed before them at the end of the test,
    // which runs the force-first order once more.
    sgGravity gravity(true);
    node.AddForce(wind.get());
    node.AddForce(&gravity);
    other.AddForce(wind.get());
    // The wind is used by two nodes at this point, and its destructor has to leave the lists of
    // both, not just those of the first user.
    wind.reset();
    ASSERT_EQ(node.GetForceNodes().size(), 1u);
    EXPECT_EQ(node.GetForceNodes()[0], &gravity);
    ASSERT_EQ(node.GetSystem()->GetForces().size(), 1u);
    EXPECT_EQ(node.GetSystem()->GetForces()[0], gravity.GetForce());
    EXPECT_TRUE(other.GetForceNodes().empty());
    node.UpdateDeltaTime(16.0f, 16.0); // would read the freed wind under ASan
    EXPECT_EQ(node.Spy().calls, 1);

    // The opposite order: the particle node goes first, and the count on the force falls from 2
    // back to 1.
    auto particle = std::make_unique<SpyParticle>();
    particle->AddForce(&gravity);
    particle.reset();
    EXPECT_EQ(gravity.GetUserCount(), 1u) << "only the first node still uses it";
}

TEST_F(sgParticleTest, ForceNamesAreCheckedByIndex)
{
    SpyParticle node;
    node.GetSystem()->GetNameList().push_back(kxString("Gravity01"));
    EXPECT_EQ(node.GetForceNameCount(), 1u);
    EXPECT_STREQ(node.GetForceName(0).GetText(), "Gravity01");
    // Index 1 equals the count and is the first one past the end. 0xFFFFFFFF is what -1 becomes as
    // an unsigned index, and a check that adds one to it would wrap to 0. Both have to give an
    // empty name.
    EXPECT_EQ(node.GetForceName(1).GetLength(), 0u);
    EXPECT_EQ(node.GetForceName(0xFFFFFFFF).GetLength(), 0u);
}

TEST_F(sgParticleTest, GravityFollowsTheNodesZAxisAtLength1_6)
{
    sgGravity gravity(true);
    mmMatrix44 turn;
    // A quarter turn about x lays the z axis along y. The test takes the absolute value because
    // the sign depends on the rotation convention, which is not what it checks.
    turn.SetRotationX(float(M_PI / 2));
    gravity.SetLocalMatrix(turn);
    // Setting the local matrix is not enough for the check below: the world matrix update is the
    // step after which the force's direction is read.
    gravity.UpdateWorldMatrix();
    const mmPnt3<float>& d = gravity.GetForce()->m_direction;
    EXPECT_NEAR(std::fabs(d.y), 1.6f, 1e-5f);
    EXPECT_NEAR(d.x, 0.0f, 1e-5f);
    EXPECT_NEAR(d.z, 0.0f, 1e-5f);

    // Without a rotation the direction stays on +z, again at length 1.6. A wind also takes its
    // origin from the node's position, hence the 6 in y.
    sgWind wind(true);
    wind.SetLocalPosition(mmPnt3<float>(5, 6, 7));
    wind.UpdateWorldMatrix();
    const auto& model = static_cast<const sysWindMdl&>(*wind.GetForce());
    EXPECT_EQ(model.m_origin.y, 6.0f);
    EXPECT_NEAR(model.m_direction.z, 1.6f, 1e-5f);
    EXPECT_TRUE(wind.IsKindOf(sgCLASS_GRAVITY) && wind.IsKindOf(sgCLASS_FORCE_FIELD) && wind.IsKindOf(sgCLASS_WIND));
    // The relation runs one way: a wind counts as a gravity, but a gravity is no wind.
    EXPECT_FALSE(gravity.IsKindOf(sgCLASS_WIND));
}

TEST_F(sgParticleTest, ForceFilesLoadAndMissingOnesAreReported)
{
    {
        sysWindMdl model;
        model.m_strength = 2.5f;
        model.m_turbulence = 0.75f;
        kxHDFile file;
        ASSERT_TRUE(file.OpenFile(kxString("breeze.wind"), "wb"));
        ASSERT_TRUE(model.Serialize(file));
    }
    sgWind wind(kxString("breeze.wind"));
    ASSERT_NE(wind.GetForce(), nullptr);
    EXPECT_EQ(wind.GetForce()->m_strength, 2.5f);
    EXPECT_EQ(static_cast<const sysWindMdl&>(*wind.GetForce()).m_turbulence, 0.75f);

    // The capture starts only after the good file has loaded, so it holds just the reports of the
    // two missing ones.
    kxErrorCapture capture({kxERR_ASSERT});
    sgWind missingWind(kxString("nowhere.wind"));
    sgGravity missingGravity(kxString("nowhere.gravity"));
    EXPECT_EQ(missingWind.GetForce(), nullptr);
    EXPECT_EQ(missingGravity.GetForce(), nullptr);
    EXPECT_TRUE(capture.Has(kxERR_ASSERT, "file to open file <nowhere.wind>"));
    EXPECT_TRUE(capture.Has(kxERR_ASSERT, "failed to open file <nowhere.gravity>"));
    SpyParticle node;
    node.AddForce(&missingWind);
    EXPECT_TRUE(node.GetForceNodes().empty()) << "a node without force acts on nothing";
}

TEST_F(sgParticleTest, ASprayLoadsFromItsFileWithItsBounds)
{
    {
        sysSprayMdl spray;
        // A birth rate of 2 and a life of 20 give the 2 * 20 = 40 particles expected below.
        spray.m_useRate = 1;
        spray.m_birthRate = 2;
        spray.m_life = 20;
        spray.m_speed = 2.0f;
        kxHDFile file;
        ASSERT_TRUE(file.OpenFile(kxString("jet.sspray"), "wb"));
        ASSERT_TRUE(spray.Serialize(file));
    }
    // The node stamps its last update from the global timer as it is built, so the clock has to be
    // set before that.
    timer.now = 250.0;
    sgSuperSpray node(kxString("jet.sspray"));
    EXPECT_EQ(node.GetParticleCount(), 40u);
    EXPECT_NEAR(node.GetBoundingSphere().radius, 20.0f, 2.5f);
    EXPECT_EQ(node.GetLastUpdate(), 250.0);
    EXPECT_TRUE(node.IsRenderable());
    EXPECT_TRUE(node.IsKindOf(sgCLASS_PARTICLE) && node.IsKindOf(sgCLASS_GRAPHIC));

    kxErrorCapture capture({kxERR_STREAM});
    sgPCloud missing(kxString("nowhere.pcloud"));
    EXPECT_TRUE(capture.Has(kxERR_STREAM, "failed to open file <nowhere.pcloud>"));
    EXPECT_EQ(missing.GetParticleCount(), 0u);
    missing.SetInView(true);
    missing.UpdateDeltaTime(16.0f, 300.0); // nothing to advance, nothing breaks
}

TEST_F(sgParticleTest, ACloudsExtentSetsItsBounds)
{
    kxErrorCapture capture({kxERR_STREAM});
    sgPCloud cloud(kxString("nowhere.pcloud"));
    // The extents are half sizes, so the box runs from -2 to 2 in y and z. The sphere reaches the
    // corner: sqrt(1 + 4 + 4) = 3.
    cloud.SetExtent(1, 2, 2);
    EXPECT_FLOAT_EQ(cloud.GetBoundingSphere().radius, 3.0f);
    EXPECT_EQ(cloud.GetBoundingBox().max.z, 2.0f);
    EXPECT_EQ(cloud.GetBoundingBox().min.y, -2.0f);
    EXPECT_EQ(cloud.GetExtent().x, 1.0f);
}

TEST_F(sgParticleTest, NoPlanesWantedCastsNoRay)
{
    // Being static, the counter can be used by the lambda without a capture.
    static int asked = 0;
    const sgParticle::MeshTriangles meshTriangles = sgParticle::s_meshTriangles;
    sgParticle::s_meshTriangles = [](sgINode&, const mmPnt3<float>*&, uint32_t&, const uint16_t*&, uint32_t&) {
        ++asked;
        return false;
    };
    SpyParticle node;
    // A plane left over from an earlier build has to go even when none is wanted now.
    node.GetCollisionPlanes()->push_back(mmPlane());
    kxVector<sgINode*> meshes;
    node.BuildCollisionPlanes(0, meshes, 500, true);
    EXPECT_TRUE(node.GetCollisionPlanes()->empty());
    EXPECT_EQ(asked, 0);
    // The hook is static and shared by all nodes, so the saved one goes back. The checks above are
    // EXPECTs, which do not leave the test before this line.
    sgParticle::s_meshTriangles = meshTriangles;
}
} // namespace

namespace
{
constexpr float kSlope = 0.3490658f; // 20 degrees

// A floor rising along +x at 20 degrees through the origin, 600 x 400, facing up: where the
// spray falls it lies below the emitter, further along it rises above it, where the rays reach it.
void SaveRamp(const std::string& file)
{
    // Height is x * tan(20°), about 0.364 * x: -72.8 at the low edge and 145.6 at the high one.
    // The plane goes through the origin, which the test's height formula relies on.
    const float t = std::tan(kSlope);
    auto ramp = std::make_shared<mgTriMeshdata>();
    ramp->positions = {{-200, -200, -200 * t}, {400, -200, 400 * t}, {-200, 200, -200 * t}, {400, 200, 400 * t}};
    ramp->normals.assign(4, mmPnt3<float>(-std::sin(kSlope), 0, std::cos(kSlope)));
    ramp->name = "Ramp";
    mshSaveData(*ramp, "ramp.meshdata");
    mshTriMesh mesh;
    // Both triangles run counter-clockwise seen from above, which agrees with the upward normals.
    mesh.GetIndices() = {0, 1, 2, 2, 1, 3};
    mesh.AddMaterial(kxString("Ground.stdmat"), {0, 3}, {0, 6});
    // The mesh finds its vertex data through this name, so it has to match the file saved above.
    mesh.GetBankName() = "ramp.meshdata";
    mesh.SetBoundingSphere(mmSphere({100, 0, 100 * t}, 370.0f));
    mesh.SetBoundingBox(mmAABB(-200, -200, -200 * t, 400, 200, 400 * t));
    mesh.SetMeshData(ramp);
    kxFile out(kxString(file.c_str()), "wb");
    ASSERT_TRUE(mesh.Serialize(out, false));
}

// A spray 10 above the ramp pointing straight down, its particles 4 across, pulled down by a
// gravity node turned upside down.
void SaveDownwardSpray(const std::string& file)
{
    sysSprayMdl spray;
    spray.m_useRate = 1;
    spray.m_birthRate = 1;
    spray.m_life = 90;
    spray.m_displayUntil = 600;
    spray.m_emitStop = 600;
    spray.m_speed = 0.5f;
    spray.m_size = 4.0f;
    // Half a turn off the axis points the spray down while its node stays unrotated.
    spray.m_offAxis = 3.1415927f;
    kxHDFile out;
    ASSERT_TRUE(out.OpenFile(kxString(file.c_str()), "wb"));
    ASSERT_TRUE(spray.Serialize(out));
}
} // namespace

TEST_F(sgParticleTest, ASprayFallingOnAMeshFloorStopsOnIt)
{
    SaveRamp("ramp.mesh");
    SaveDownwardSpray("drop.sspray");
    const mmPnt3<float> up(-std::sin(kSlope), 0, std::cos(kSlope)); // the ramp's normal
    // The second run repeats the scene without planes. Only its fall through the ramp shows that
    // the plane is what stops the particles in the first.
    for (const bool withPlanes : {true, false})
    {
        SCOPED_TRACE(withPlanes ? "with the floor's plane" : "without planes");
        kxErrorCapture capture({kxERR_ASSERT, kxERR_STREAM, kxERR_WARNING});
        sgMesh floor;
        floor.Load(kxString("ramp.mesh"));
        floor.UpdateWorldMatrix();
        sgGravity gravity(true);
        mmMatrix44 upsideDown;
        upsideDown.SetIdentity();
        // Turning both y and z keeps the matrix a rotation; negating z alone would make it a
        // mirror.
        upsideDown.m[1][1] = upsideDown.m[2][2] = -1.0f; // half a turn about x: the z axis points down
        gravity.SetLocalMatrix(upsideDown);
        gravity.GetForce()->m_strength = 0.05f;
        // The first run leaves the clock at 80 * 16 = 1280. Without the reset the second spray
        // would be stamped with a time later than its first updates.
        timer.now = 0.0;
        sgSuperSpray spray(kxString("drop.sspray"));
        spray.SetLocalPosition(mmPnt3<float>(0, 0, 10));
        spray.UpdateWorldMatrix();
        spray.AddForce(&gravity);
        spray.SetInView(true);

        kxVector<sgINode*> nodes;
        nodes.push_back(&floor);
        spray.BuildCollisionPlanes(withPlanes ? 4 : 0, nodes, 500, true);
        const kxVector<mmPlane>& planes = *spray.GetCollisionPlanes();
        if (withPlanes)
        {
            // A sloped floor is no floor or ceiling to drop: its plane is found by the rays.
            ASSERT_EQ(planes.size(), 1u);
            EXPECT_NEAR(mmPnt3<float>::Dot(planes[0].normal, up), 1.0f, 1e-4f);
            EXPECT_NEAR(planes[0].distance, 0.0f, 1e-3f);
        }
        else
            ASSERT_TRUE(planes.empty());

        // FLT_MAX stands for no live particle seen. The ASSERT after the loop catches that case,
        // in which the check for a height of at least 0 would pass for nothing.
        float lowest = FLT_MAX;
        uint32_t resting = 0;
        for (int frame = 1; frame <= 80; ++frame)
        {
            // Clock and elapsed time advance together by 16 ms, so no gap arises and each frame
            // counts as plain elapsed time.
            timer.now = 16.0 * frame;
            spray.UpdateDeltaTime(16.0f, timer.now);
        }
        for (const sysParticle& p : spray.GetSystem()->GetParticles())
        {
            if (p.IsDead())
                continue;
            const float height = mmPnt3<float>::Dot(up, p.position); // above the ramp's plane
            lowest = std::min(lowest, height);
            // For a size of 4 this means less than 8 above the plane. The emitter is 10 *
            // cos(20°), about 9.4, above it, so being near the emitter does not count as resting.
            resting += height < 2.0f * p.size;
        }
        ASSERT_LT(lowest, FLT_MAX) << "the spray has live particles";
        if (withPlanes)
        {
            EXPECT_GE(lowest, 0.0f) << "no particle went through the floor";
            EXPECT_GT(resting, 0u) << "particles rest on the floor";
        }
        else
            EXPECT_LT(lowest, -10.0f) << "without its plane the spray falls through the floor";
    }
    // The nodes of both runs are gone by now, so the mesh bank can let go of what they loaded.
    mshBank::s_GetEngine().RemoveUnused();
    sysRenderCtrl::s_Get().Clear();
}
