// Cameras placed on level entities (way-points and selected units): the cinematic camera's timed
// move, the development camera's refusal of an entity that does not look down, the free camera on
// an entity, and the selection-target camera's look-at point.
#include "VIEW/View3D/v3CamCinematic.h"
#include "VIEW/View3D/v3CamFree.h"
#include "VIEW/View3D/v3CamPlayDev.h"
#include "VIEW/View3D/v3CamSelectionTarget.h"
#include "SIMU/SimuBase/sbCoSimplePosition.h"
#include "SIMU/SimuBase/sbSPosition.h"
#include "WORLD/WorldEntity/weComponentType.h"
#include "WORLD/WorldEntity/weEntity.h"
#include "WORLD/WorldEntity/weWorldGlobals.h"
#include "tests/VIEW/View3D/v3TestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace
{
// Places entities in a small world so that cameras can look them up by unique id, then compares a
// camera's destination (GetPosition, GetTarget) with its displayed view (GetCamera) around calls
// to Update. NewEntity returns the id that the tests hand to a camera, while the fixture keeps
// ownership of the entity and its position component. Time enters through v3Frame, so moves and
// smoothing can be checked at exact moments.
class v3CameraEntityTest : public ::testing::Test
{
protected:
    // An entity of unique-id group 2 at the pose, with a simple position (or none).
    uint32_t NewEntity(const mmPnt3<float>& at, const mmPnt3<float>& turn, bool positioned = true)
    {
        auto entity = std::make_unique<weEntity>();
        entity->SetGroup(2);
        // The list grows by one per call, so the names run entity0, entity1 and so on, and no two
        // entities of a test share one.
        entity->AssignUID(("entity" + std::to_string(entities.size())).c_str());
        if (positioned)
        {
            auto position = std::make_unique<sbCoSimplePosition>();
            position->Init(entity.get(), entity->GetPropertySet(), weCOMP_SB_SIMPLE_POSITION);
            // The entity gets a raw pointer and the fixture keeps ownership. Moving the unique_ptr
            // into the vector below leaves the component at its address, so the pointer stays
            // valid.
            entity->AddComponent(position.get());
            sbSPosition pose;
            pose.x = at.x, pose.y = at.y, pose.heading = turn.z;
            pose.position = at;
            pose.rotation = turn;
            position->Place(pose);
            positions.push_back(std::move(position));
        }
        entities.push_back(std::move(entity));
        return entities.back()->GetUID();
    }

    weWorldGlobals globals{weWorldGlobals::STATICS | weWorldGlobals::UIDS};
    std::vector<std::unique_ptr<sbCoSimplePosition>> positions; // after the entities: freed first
    // Members are destroyed in reverse order of declaration: entities, then positions, then
    // globals. An entity is therefore gone before the component it was given.
    std::vector<std::unique_ptr<weEntity>> entities;
};
} // namespace

TEST_F(v3CameraEntityTest, TheCinematicMoveReachesTheWayPointAfterItsGameTime)
{
    const uint32_t wayPoint = NewEntity({4000.0f, 1000.0f, 900.0f}, {0.0f, 0.0f, 0.0f});
    sbSPosition pose;
    ASSERT_TRUE(v3Camera::s_GetEntityPose(wayPoint, pose));
    const mmPnt3<float> view = pose.position + v3Camera::s_GetEntityBackAxis(pose) * 1000.0f;
    v3CamCinematic camera;
    const mmPnt3<float> start = camera.GetCamera()->position;
    camera.SetToWayPoint(wayPoint, 0.0f); // no move runs
    camera.Update(v3Frame(0.1f, 5.0f));
    EXPECT_FLOAT_EQ(camera.GetPosition().x, start.x);

    camera.SetToWayPoint(wayPoint, 2.0f);
    // This first update after SetToWayPoint fixes the start at game time 10, so 11 is the middle
    // of the 2 s and 12 the end. The frame time stays 0.1 throughout, so the progress comes from
    // game time. From x 2300 the middle would be (2300 + 4000) / 2 = 3150.
    camera.Update(v3Frame(0.1f, 10.0f)); // the move starts
    EXPECT_FLOAT_EQ(camera.GetPosition().x, start.x);
    camera.Update(v3Frame(0.1f, 11.0f));
    EXPECT_NEAR(camera.GetPosition().x, (start.x + 4000.0f) / 2.0f, 0.5f) << "half way after 1 s";
    camera.Update(v3Frame(0.1f, 12.0f));
    EXPECT_FLOAT_EQ(camera.GetPosition().x, 4000.0f);
    EXPECT_FLOAT_EQ(camera.GetTarget().y, view.y);
    EXPECT_FLOAT_EQ(camera.GetMoveDuration(), 0.0f) << "over";
    EXPECT_LT(camera.GetCamera()->position.x, 4000.0f) << "the display lags by its inertia";
    camera.TeleportToEntity(wayPoint);
    EXPECT_FLOAT_EQ(camera.GetCamera()->position.x, 4000.0f);
}

TEST_F(v3CameraEntityTest, TheDevelopmentCameraGoesOnlyToEntitiesLookingDown)
{
    const struct
    {
        float pitch;
        bool moves;
    } cases[] = {{0.0f, false}, {-0.6f, false}, {0.6f, true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.pitch);
        const uint32_t uid = NewEntity({1000.0f, 2000.0f, 1500.0f}, {c.pitch, 0.0f, 0.3f});
        sbSPosition pose;
        ASSERT_TRUE(v3Camera::s_GetEntityPose(uid, pose));
        const mmPnt3<float> v = v3Camera::s_GetEntityBackAxis(pose);
        // Checks the table before the camera: a level or negative pitch must not give a back axis
        // below -0.01 in z, a pitch of 0.6 must. A changed sign convention then fails here, not as
        // a puzzling camera error.
        ASSERT_EQ(v.z < -0.01f, c.moves) << "the case's axis";
        v3CamPlayDev camera;
        camera.GoToEntity(uid);
        EXPECT_EQ(camera.GetPosition().x == 1000.0f, c.moves);
        if (c.moves)
        {
            EXPECT_NEAR(camera.GetTarget().z, v3CamPlayDev::TARGET_PLANE_Z, 1e-2f) << "on the plane below";
        }
        // The free camera has no such condition: it takes all three poses and puts its target 100
        // units from the eye.
        v3CamFree free;
        free.TeleportToEntity(uid);
        EXPECT_FLOAT_EQ(free.GetCamera()->position.y, 2000.0f);
        EXPECT_NEAR((free.GetTarget() - free.GetPosition()).Length(), 100.0f, 0.01f);
    }
}

TEST_F(v3CameraEntityTest, TheSelectionTargetLooksAtTheSumOfThePositionsOverTheCount)
{
    const uint32_t a = NewEntity({900.0f, 300.0f, 0.0f}, {0.0f, 0.0f, 0.0f});
    const uint32_t b = NewEntity({300.0f, 900.0f, 300.0f}, {0.0f, 0.0f, 0.0f});
    const uint32_t without = NewEntity({0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}, false);
    v3CamSelectionTarget camera;
    camera.SetView({0.0f, -2000.0f, 1500.0f}, {0.0f, 0.0f, 0.0f});
    // The entity without a position adds nothing to the sum but still counts: x is (900 + 300) / 3
    // = 400 and z is 300 / 3 = 100. Dividing by the two positioned entities would give 600 and
    // 150.
    camera.SetSelection({a, b, without});
    camera.Update(v3Frame(0.1f));
    EXPECT_FLOAT_EQ(camera.GetTarget().x, 400.0f);
    EXPECT_FLOAT_EQ(camera.GetTarget().y, 400.0f);
    EXPECT_FLOAT_EQ(camera.GetTarget().z, 100.0f);
    EXPECT_LT(camera.GetCamera()->target.x, 400.0f) << "reached smoothly";
    camera.SetSelection({a});
    camera.Update(v3Frame(0.1f));
    EXPECT_FLOAT_EQ(camera.GetTarget().x, 900.0f);
    camera.MoveSide(300.0f); // the eye circles the selection
    EXPECT_FLOAT_EQ(camera.GetTarget().x, 900.0f);
    camera.SetSelection({});
    // Taken by value, so the comparison after the update is against the old target. An empty
    // selection has a count of zero and must not reach the division.
    const mmPnt3<float> kept = camera.GetTarget();
    camera.Update(v3Frame(0.1f));
    EXPECT_FLOAT_EQ(camera.GetTarget().y, kept.y) << "deselecting all keeps the view";
}
