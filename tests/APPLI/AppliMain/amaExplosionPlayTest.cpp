// An explosive item blown up in play, in process through the real window loop (640 x 480, llvmpipe).
// The demo has no explosive item of its own, so the test writes one: a barrel class that explodes at
// 0 life points and plays the demo's explosion ("Data\Gfx\Effect\Explosion.sg") as its "explode"
// effect, set on open ground of the demo level in view of the play camera. A mission script takes
// its life to 0 (ENT_SetDamage); the blast's flames and smoke must then be drawn for frames after it.
// Frames are 40 ms of a clock of the test's, so the blast's length in frames does not depend on how
// fast the machine draws.
#include "APPLI/AppliEntity/aenEntity.h"
#include "APPLI/AppliEntity/aenEntityManager.h"
#include "APPLI/AppliMain/amaMainApplication.h"
#include "CORE/CoreGameLoop/cglScheduler.h"
#include "CORE/CoreScript/cscScript.h"
#include "DISPLAY/DisplayItem/diCoParticles.h"
#include "KXLIB/Core/kxClock.h"
#include "KXLIB/SceneObject/sgParticle.h"
#include "SIMU/SimuActor/sacCoDamageState.h"
#include "SIMU/SimuActor/sacCoExplosion.h"
#include "WORLD/WorldEntity/weComponentType.h"
#include "WORLD/WorldEntity/wmBaseManager.h"
#include "tests/APPLI/AppliMain/amaPlayFixture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace
{
constexpr uint32_t SEED = 20261218;
constexpr int64_t FRAME_MS = 40;

class StepClock : public kxClock
{
public:
    int64_t GetTime() override { return now; }
    int64_t now = 0;
};

// Open ground of the demo level, west of the start camera's view and away from the house, the fire
// and the stations' roads (cm).
const mmPnt3<float> kBarrelAt(4500.0f, 4000.0f, 0.0f);
const mmPnt3<float> kHouse(7600.0f, 6600.0f, 0.0f);

// The shot as a PPM file in the build's shot folder, for a look at what the player saw.
void Save(const amaPlayShot& shot, const std::string& name)
{
    std::ofstream out(std::string(BRIGADE_SHOT_FOLDER) + "/" + name + ".ppm", std::ios::binary);
    out << "P6\n" << shot.width << " " << shot.height << "\n255\n";
    for (uint32_t rgb : shot.rgb)
    {
        const char bytes[3] = {char(rgb >> 16), char(rgb >> 8), char(rgb)};
        out.write(bytes, 3);
    }
}

int32_t Difference(uint32_t a, uint32_t b)
{
    int32_t sum = 0;
    for (int shift : {0, 8, 16})
        sum += std::abs(int32_t((a >> shift) & 0xFF) - int32_t((b >> shift) & 0xFF));
    return sum;
}
} // namespace

class amaExplosionPlay : public amaPlayFixture
{
protected:
    void SetUp() override
    {
        amaPlayFixture::SetUp();
        std::filesystem::create_directories(m_folder / "Data/Design/Item");
        std::ofstream(m_folder / "Data/Design/Item/Barrel.class")
            << "[ENTITY]\nType = ITEM\nFeaturesAuto = 1\n"
               "Type#TYPE = ENUM INVALID CHARACTER ITEM ROOM OPENING CAMERA SETTINGS LEVEL WAYPOINT CONTACT CLONE "
               "HOTPOINT SMOKEPOINT FIREMAN FIREVEHICLE GROUP TRIGGER LIGHT CIVIL STATIC_ITEM SOUND\n"
               "[DAMAGE]\nMaxLifePoints = 100\nLifePoints = 100\nFireDamageCoef = 0\n"
               "[EXPLOSION]\nCanExplode = 1\n"
               "[PARTICLES]\n00_Name = explode\n00Particles_File = Explosion\n";
        std::ofstream(m_folder / "Data/Script/BlowUp.scp")
            << "void BlowUp()\n{\n  ENT_SetDamage(ENT_FindByName(\"barrel1\"), 0.0);\n}\n";
    }
    // Each turn is 40 ms on the test's clock.
    void Turn(int frames = 1) override
    {
        for (int i = 0; i < frames; ++i)
        {
            clock.now += FRAME_MS;
            amaPlayFixture::Turn(1);
        }
    }
    // Pixels of the box around `centre` (`half` pixels each way) that differ from the reference by
    // more than 60 (sum over the channels).
    static int32_t Changed(const amaPlayShot& shot, const amaPlayShot& reference, std::pair<int32_t, int32_t> centre,
                           int32_t half)
    {
        int32_t count = 0;
        for (int32_t y = std::max(0, centre.second - half); y < std::min(shot.height, centre.second + half); ++y)
            for (int32_t x = std::max(0, centre.first - half); x < std::min(shot.width, centre.first + half); ++x)
                count += Difference(shot.At(x, y), reference.At(x, y)) > 60 ? 1 : 0;
        return count;
    }

    StepClock clock; // outlives the application, whose scheduler reads it
};

TEST_F(amaExplosionPlay, TheBlastOfAnItemBlownUpByAScriptIsDrawnForFramesAfterIt)
{
    amaMainApplication application;
    ASSERT_TRUE(Start(application));
    Seed(SEED);
    Hold();
    controller->GetScheduler()->SetTickSource(&clock);

    aenEntity* barrel = Entities()->CreateEntity("barrel1", "Data\\Design\\Item\\Barrel.class", sbLEVEL_LEVEL, false,
                                                 kBarrelAt.x, kBarrelAt.y, kBarrelAt.z, 0.0f, 0.0f, 0.0f);
    ASSERT_NE(barrel, nullptr);
    auto* explosion = static_cast<sacCoExplosion*>(barrel->GetComponent(weCOMP_SAC_EXPLOSION));
    auto* particles = static_cast<diCoParticles*>(barrel->GetComponent(weCOMP_DI_PARTICLES));
    ASSERT_TRUE(explosion && explosion->GetCanExplode()) << "the barrel is explosive";
    ASSERT_TRUE(particles && particles->FindEffect("explode") && particles->FindEffect("explode")->GetScene())
        << "the barrel carries the demo's explosion";
    ASSERT_TRUE(cscScript::s_Get()->Compile(kxString("Data\\Script\\BlowUp.scp")));

    // The barrel seen from the side away from the house, the pointer at rest in a corner clear of the
    // edges that scroll the view; the game runs.
    LookAt(kBarrelAt, kHouse);
    input->QueueMouseMove(60, 60);
    controller->GetWorldManager()->SetPause(false);
    Turn(10);
    const std::pair<int32_t, int32_t> at = Pixel(kBarrelAt + mmPnt3<float>(0.0f, 0.0f, 100.0f));
    ASSERT_TRUE(OnScreen(at.first, at.second));
    constexpr int32_t HALF = 120; // the box around the barrel: 240 x 240 pixels
    const amaPlayShot reference = Capture();
    Save(reference, "Explosion_before");
    // What changes there from frame to frame without a blast.
    int32_t noise = 0;
    for (int i = 0; i < 5; ++i)
        noise = std::max(noise, Changed(Capture(), reference, at, HALF));

    cscScript* script = cscScript::s_Get();
    ASSERT_TRUE(script->CallFunction(script->GetFunction(kxString("BlowUp"))));
    ASSERT_TRUE(explosion->HasExploded()) << "the script took the barrel's life to 0";

    // The frames after the blast: 3 s of them.
    std::vector<int32_t> changed;
    for (int frame = 0; frame < 75; ++frame)
    {
        const amaPlayShot shot = Capture();
        ASSERT_EQ(shot.width, reference.width);
        changed.push_back(Changed(shot, reference, at, HALF));
        if (frame == 2 || frame == 10 || frame == 20 || frame == 50)
            Save(shot, "Explosion_frame" + std::to_string(frame));
    }
    int32_t shown = 0;
    std::string line;
    for (size_t i = 0; i < changed.size(); ++i)
    {
        shown += changed[i] > noise + 200 ? 1 : 0;
        line += std::to_string(changed[i]) + (i + 1 < changed.size() ? " " : "");
    }
    std::printf("noise %d pixels; after the blast, pixels changed around the barrel per 40 ms frame: %s\n", noise,
                line.c_str());
    std::printf("the blast shows in %d frames of %zu\n", shown, changed.size());
    for (int frame : {2, 10, 20})
        EXPECT_GT(changed[size_t(frame)], noise + 200) << "frame " << frame << " after the blast shows it";
}
