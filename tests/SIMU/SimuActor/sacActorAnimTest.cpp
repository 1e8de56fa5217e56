// The animations of units and civilians: the motions their Setup keeps loaded for the level, and the
// lying (or lifted) pose a fainted or dead actor takes up again after a level load.
#include "DISPLAY/DisplayWorld/dwAnimSynchronizer.h"
#include "SIMU/SimuActor/sacCoCapacity.h"
#include "SIMU/SimuActor/sacCoCivil.h"
#include "SIMU/SimuActor/sacCoDamageState.h"
#include "SIMU/SimuActor/sacCoUnit.h"
#include "SIMU/SimuAnim/sanMotionCache.h"
#include "tests/SIMU/SimuAnim/sanAnimTestSupport.h"

#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <string>
#include <vector>

namespace
{
// The tags the preload test goes through. WAIT3 and REPAIR are in no expected set: WAIT3 gets no
// tag or file there, while REPAIR gets both, so it shows that having a tag is not enough to be
// preloaded.
const char* const ALL_TAGS[] = {"WAIT1",         "WAIT2",      "WAIT3",         "WALK",
                                "RUN",           "FAINT",      "ATTACKFIRE",    "ATTACKFIRE_UP",
                                "ATTACKFIRE_DOWN", "ATTACKFIRE_CLOCHE", "WAITSHOCKED", "REPAIR"};

// Turns a tag into its motion path without folder root or extension: "WAIT1" gives "Pre\wait1".
std::string FileOf(const std::string& tag)
{
    std::string file = "Pre\\";
    // The cast to unsigned char is needed because tolower is undefined for negative values other
    // than EOF.
    for (char c : tag)
        file += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return file;
}

class sacActorAnimTest : public sanAnimFixture
{
protected:
    void SetUp() override
    {
        sanAnimFixture::SetUp();
        // Registered before any actor is set up, so that the motions preloaded by a Setup are
        // counted in this cache.
        sanMotionCache::s_Register(&cache);
        motTestWrite("Data/Gfx/Anim/CharChar/cc_lift_body_lifted.anim", motTestLine(15, {0, 0, 0}, {0, 0, 40}));
    }
    void TearDown() override
    {
        // The registered pointer refers to a member of this fixture, so it must be reset before
        // the fixture is destroyed.
        sanMotionCache::s_Register(nullptr);
        cache.Purge();
        sanAnimFixture::TearDown();
    }

    // A unit (fireman or vehicle) or a civilian, with the player's tags given before its Setup.
    template <class A> A* Setup(const sanTestActor& a, uint16_t typeId)
    {
        Give<sacCoCapacity>(a.entity, weCOMP_SAC_CAPACITY);
        auto actor = std::make_unique<A>();
        actor->Setup(a.entity, a.entity->GetPropertySet(), typeId, nullptr);
        a.entity->AddComponent(actor.get());
        A* raw = actor.get();
        // The components vector takes ownership; the returned raw pointer is valid only as long as
        // the vector keeps the component.
        components.push_back(std::move(actor));
        return raw;
    }

    // Updates the synchronizer, then the actor's list, then its player. With the default dt of 0 a
    // started animation is processed without any time passing.
    void Frame(const sanTestActor& a, float dt = 0.0f)
    {
        const cglSFrameInfo frame = sanTestFrame(dt);
        sync.Update(&frame);
        a.list->Update(&frame);
        a.player->Update(&frame);
    }

    sanMotionCache cache;
    dwAnimSynchronizer sync;
};
} // namespace

TEST_F(sacActorAnimTest, UnitsAndCiviliansKeepTheMotionsOfTheirPosturesLoaded)
{
    struct Case
    {
        const char* name;
        uint16_t type;
        std::set<std::string> preloaded;
    };
    const std::set<std::string> unitTags = {"WAIT1",      "WAIT2",         "WALK",           "RUN",
                                            "FAINT",      "ATTACKFIRE",    "ATTACKFIRE_UP", "ATTACKFIRE_DOWN",
                                            "ATTACKFIRE_CLOCHE"};
    const Case cases[] = {
        {"fireman", sbENTITY_FIREMAN, unitTags},
        {"fire vehicle", sbENTITY_FIREVEHICLE, unitTags},
        {"civilian", sbENTITY_CIVIL, {"WAIT1", "WAIT2", "WALK", "RUN", "FAINT", "WAITSHOCKED"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The cache and the motion bank are both emptied, otherwise motions left by the fireman
        // case would satisfy the fire vehicle case, which expects the same set.
        cache.Purge();
        geMotionManager::GetMotionBank().Clear();
        // Every tag the game knows, but WAIT3: a class without a tag preloads the others.
        kxVector<sanSAnimDscr> tags;
        for (const char* tag : ALL_TAGS)
            if (std::string(tag) != "WAIT3")
            {
                const std::string file = FileOf(tag);
                // substr(4) drops the four characters of "Pre\", because the folder is already
                // written here with a forward slash.
                motTestWrite("Data/Gfx/Anim/Pre/" + file.substr(4) + ".anim",
                             motTestLine(3, {0, 0, 0}, {0, 0, 0}));
                tags.push_back(sanTestDscr(tag, file.c_str(), 0, 0));
            }
        const sanTestActor a = Actor(c.type, sbTestPose(0, 0));
        a.player->SetAnimTags(tags);
        if (c.type == sbENTITY_CIVIL)
            Setup<sacCoCivil>(a, weCOMP_SAC_CIVIL);
        else
            Setup<sacCoUnit>(a, weCOMP_SAC_UNIT);

        for (const char* tag : ALL_TAGS)
        {
            kxString path;
            sanCoAnimPlayer::s_MakeAnimPath(path, kxString(FileOf(tag).c_str()));
            // Checks both directions: a listed tag must be in the bank and an unlisted one must
            // not, so WAITSHOCKED passes only for the civilian.
            EXPECT_EQ(geMotionManager::GetMotionBank().Find(path) != nullptr, c.preloaded.count(tag) == 1) << tag;
        }
        // Nine motions for the two unit types, six for the civilian.
        EXPECT_EQ(cache.GetKeptCount(), c.preloaded.size()) << "the cache keeps them for the level";
        EXPECT_EQ(a.player->GetCurrentRequest(), 0) << "preloading plays nothing";
    }
}

TEST_F(sacActorAnimTest, AfterALoadTheFaintedLieAgainAtTheEndOfTheirFaint)
{
    struct Case
    {
        const char* name;
        int32_t state;
        bool carried;
        const char* file; // null: nothing plays
    };
    // Being carried changes the pose of the fainted only: the dead keep the faint motion even in a
    // carrier's arms, and a carried actor in the normal state plays nothing.
    const Case cases[] = {
        {"fainted", sacVITAL_FAINTED, false, "Char\\walk"},
        {"dead", sacVITAL_DEAD, false, "Char\\walk"},
        {"fainted in a carrier's arms", sacVITAL_FAINTED, true, "CharChar\\cc_lift_body_lifted"},
        {"dead in a carrier's arms", sacVITAL_DEAD, true, "Char\\walk"},
        {"shocked", sacVITAL_SHOCKED, false, nullptr},
        {"normal", sacVITAL_NORMAL, true, nullptr},
    };
    int i = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Each case gets its own spot, from x = 1000 to x = 6000; a carrier stands at the same
        // spot as its body.
        const float x = 1000.0f * static_cast<float>(++i);
        const sanTestActor body = Actor(sbENTITY_CIVIL, sbTestPose(x, 0));
        kxVector<sanSAnimDscr> tags = Tags();
        tags.push_back(sanTestDscr("FAINT", "Char\\walk", 1, 1)); // held; its root bone travels 100 cm
        body.player->SetAnimTags(tags);
        sacCoCivil* civil = Setup<sacCoCivil>(body, weCOMP_SAC_CIVIL);
        if (c.carried)
        {
            const sanTestActor carrier = Actor(sbENTITY_FIREMAN, sbTestPose(x, 0));
            Setup<sacCoUnit>(carrier, weCOMP_SAC_UNIT)->SetCarriedEntity(body.entity->GetUID());
            ASSERT_TRUE(civil->IsCarried());
        }
        // The state and the carrier link are both in place before RestoreFaintPose, as the
        // expected pose depends on them.
        civil->SetVitalState(c.state);
        civil->RestoreFaintPose();
        // Taken before the first frame, so that a root movement applied by either Frame or the
        // later step shows up in the comparison.
        const mmPnt3<float> before = Where(body);
        Frame(body);
        if (!c.file)
        {
            EXPECT_EQ(body.list->GetEntry(0), nullptr);
            EXPECT_EQ(body.player->GetCurrentRequest(), 0);
            continue;
        }
        ASSERT_NE(body.list->GetEntry(0), nullptr);
        EXPECT_STREQ(body.list->GetEntry(0)->file.GetText(), c.file);
        EXPECT_EQ(body.list->GetEntry(0)->hold, 1) << "it stays on its last frame";
        // The lifted motion written in SetUp lasts 500 ms, the walk motion standing in for FAINT
        // 1000 ms. Since Frame ran with dt 0, the clock can only show these values if playback
        // began at the end.
        const float endMs = c.carried && c.state == sacVITAL_FAINTED ? 500.0f : 1000.0f;
        EXPECT_NEAR(body.list->GetClock(), endMs, 1.0f) << "started at its end";
        EXPECT_NEAR(body.player->GetSimulatedTimeMs(), endMs, 1.0f);
        // Half a second more on a motion already at its end: the held last frame must add none of
        // the 100 cm of root travel.
        const cglSFrameInfo step = sanTestFrame(0.5f);
        body.player->StepSimulation(&step);
        const mmPnt3<float> after = Where(body);
        EXPECT_FLOAT_EQ(after.x, before.x) << "the body is not walked again";
        EXPECT_FLOAT_EQ(after.y, before.y);
    }
}
