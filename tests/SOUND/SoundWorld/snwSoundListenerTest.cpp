// The 3D listener placed from a camera: between eye and target, at the target for a cinematic
// camera, in metres on the engine's listener; nothing without a sound engine.
#include "SOUND/SoundWorld/snwSoundListener.h"
#include "KXLIB/Graph3D/LowLevel/mgCamera.h"
#include "KXLIB/Sound/msSoundEngine.h"
#include "KXLIB/Sound/msSoundListener.h"

#include <gtest/gtest.h>

TEST(snwSoundListener, FollowsTheCameraInMetres)
{
    mgCamera camera;
    camera.position = {1000.0f, 2000.0f, 800.0f};
    camera.target = {1000.0f, 2400.0f, 0.0f};
    camera.up = {0.0f, 0.0f, 1.0f};
    snwSoundListener listener;
    listener.Update(camera, false); // silent mode: nothing
    EXPECT_FLOAT_EQ(listener.GetPosition().y, 0.0f);

    msSoundEngine engine;
    msSoundInitParams params;
    params.loopback = true;
    ASSERT_TRUE(engine.Init(params));
    ASSERT_TRUE(engine.HasListener());
    const struct
    {
        bool cinematic;
        float y, z;
    } cases[] = {{false, 2300.0f, 200.0f}, {true, 2400.0f, 0.0f}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.cinematic);
        listener.Update(camera, c.cinematic);
        EXPECT_FLOAT_EQ(listener.GetPosition().y, c.y);
        EXPECT_FLOAT_EQ(listener.GetPosition().z, c.z);
        float position[3] = {};
        engine.GetListener()->GetPosition(position);
        EXPECT_NEAR(position[0], 10.0f, 1e-4f);
        EXPECT_NEAR(position[1], c.y * 0.01f, 1e-4f);
        msSoundListenerParams p;
        engine.GetListener()->GetParams(p);
        EXPECT_NEAR(p.face[1], 0.447f, 1e-3f) << "facing along the view";
        EXPECT_NEAR(p.face[2], -0.894f, 1e-3f);
    }
}
