// The world manager over a data folder written by each test into its own temporary working folder:
// creation and release of the managers, the scheduler's timing, the game clock, the level life cycle,
// mission loading with its pak archive and grid file, the texture-bank path, the static-item entities,
// the air support of the stations and the console commands.
#include "APPLI/AppliEntity/aenEntity.h"
#include "APPLI/AppliEntity/aenEntityManager.h"
#include "APPLI/AppliGame/agGameManager.h"
#include "APPLI/AppliWorld/awdGameCommandsManager.h"
#include "APPLI/AppliWorld/awdWorldManager.h"
#include "CORE/CoreGameLoop/cglSFrameInfo.h"
#include "CORE/CoreGameLoop/cglScheduler.h"
#include "DISPLAY/DisplayWorld/dwCursorManager.h"
#include "DISPLAY/DisplayWorld/dwCursorSelection.h"
#include "DISPLAY/DisplayWorld/dwDisplayManager.h"
#include "IA/IAWorld/iawIAManager.h"
#include "KXLIB/Core/kxCoreInstruction.h"
#include "KXLIB/Core/kxFileZipDir.h"
#include "KXLIB/Core/kxInstruction.h"
#include "KXLIB/Core/kxPakRegistry.h"
#include "KXLIB/Core/kxStreamBin.h"
#include "KXLIB/Core/proBase.h"
#include "KXLIB/Graph3D/LowLevel/mgEngineDx.h"
#include "KXLIB/Graph3D/LowLevel/mgTextureCtrl.h"
#include "KXLIB/SceneObject/sgGraphic.h"
#include "KXLIB/Video/mvVideoEngine.h"
#include "NETWORK/NetGame/netgNetworkManager.h"
#include "SIMU/SimuBase/sbCell.h"
#include "SIMU/SimuBase/sbCoEntityPosition.h"
#include "SIMU/SimuBase/sbGridManager.h"
#include "SIMU/SimuBase/sbMissionSettings.h"
#include "SIMU/SimuBase/sbPortal.h"
#include "SIMU/SimuBase/sbSectorGroupInfo.h"
#include "SIMU/SimuBase/sbSimuEvents.h"
#include "SIMU/SimuBase/sbSectorManager.h"
#include "SIMU/SimuFire/sfiCoHotPoint.h"
#include "SIMU/SimuFire/sfiCoSmokePoint.h"
#include "SIMU/SimuPath/spPathManager.h"
#include "SIMU/SimuPath/spSectorRouteCalculator.h"
#include "SIMU/SimuWorld/swCampaignManager.h"
#include "SIMU/SimuWorld/swFireStation.h"
#include "SIMU/SimuWorld/swFireStationManager.h"
#include "SIMU/SimuWorld/swMission.h"
#include "SIMU/SimuWorld/swSimuManager.h"
#include "KXLIB/Sound/msSoundEngine.h"
#include "SOUND/SoundWorld/snwSoundManager.h"
#include "WORLD/WorldBase/wbGlobalSettings.h"
#include "WORLD/WorldBase/wbUIDController.h"
#include "WORLD/WorldBase/wpINIDatabase.h"
#include "WORLD/WorldBase/wpProperty.h"
#include "WORLD/WorldBase/wpPropertySet.h"
#include "WORLD/WorldBase/wpPropertySetDatabase.h"
#include "WORLD/WorldEntity/weComponentType.h"
#include "WORLD/WorldEntity/weEntity.h"
#include "WORLD/WorldEntity/weWorldGlobals.h"
#include "tests/APPLI/AppliEntity/aenTestSupport.h"
#include "tests/KXLIB/Core/kxErrorCapture.h"
#include "tests/support/tsWorldFixture.h"
#include "tests/KXLIB/Core/kxFileTestFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace
{
// A mesh node (class id 5) below a static item.
class MeshNode : public sgNode
{
public:
    // This override is what sets the node apart from a plain sgNode. The static-item test hangs
    // one child of each kind under the same item and expects the mesh child to receive the item's
    // entity and the plain child to keep a user data of 0.
    int32_t GetClassId() const override { return sgCLASS_MESH; }
};

// Writes an archive that holds a single entry. The ASSERT macros return from this helper alone, so
// after a failure here the calling test still runs on and fails later, when it misses the
// archive's content.
void MakePak(const char* path, const char* entry, const std::string& bytes)
{
    // The archive's folder may not exist yet in the test's fresh working folder, so it is made
    // before the archive is opened for writing.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    kxFileZipDir zip;
    ASSERT_TRUE(zip.Open(path, "w"));
    kxStreamBin src;
    src.CopyFrom(bytes.data(), static_cast<uint32_t>(bytes.size()), 0);
    // The entry gets a fixed date and time, so the archive does not depend on the moment the test
    // runs.
    ASSERT_TRUE(zip.AddFile(entry, src, static_cast<uint32_t>(bytes.size()), kxDateTime(2005, 7, 14, 10, 20, 30),
                            false));
}
} // namespace

class awdWorldManagerTest : public tsWorldFixture
{
protected:
    // The base set-up comes first because the files are written with relative paths into the
    // folder it prepares. OpenWorld comes last, so the mission and class files are in place before
    // the world exists.
    void SetUp() override
    {
        tsWorldFixture::SetUp();
        // Both missions ask for a grid of 20 by 10 cells. Tests below rely on that size: the
        // saved-grid test checks the width of 20, and the ComputeVH test walks exactly 20 by 10
        // cells.
        WriteFile("Data/Design/Mission/mission_empty.mis", "[SIMU]\nGridSizeX=20\nGridSizeY=10\n");
        WriteFile("Data/Design/Mission/Mission_Test2.mis", "[MISSION]\nName=test2\n[SIMU]\nGridSizeX=20\nGridSizeY=10\n");
        // The class file behind the entities made from static scene nodes. Like the other class
        // files written in these tests, it ends with the line from aenTypeEnumLine().
        WriteFile("Data/Design/base_StaticItem.class",
                  std::string("[ENTITY]\nType = STATIC_ITEM\n") + aenTypeEnumLine());
        OpenWorld();
    }
    // The order matters. The display manager's static-item list holds raw pointers to nodes owned
    // by this fixture, so the world is released and destroyed first and the nodes are freed
    // afterwards.
    void TearDown() override
    {
        // A test may already have released the world itself. That is fine, because a second
        // Release does nothing, but the pointer may also be null when a test stopped between
        // dropping one world and making the next.
        if (world)
            world->Release();
        world.reset();
        registry.reset();
        nodes.clear();
        // The naming hook is static, so it would outlast this test's world if it were not cleared
        // here.
        weEntity::s_SetNamingHook(nullptr, nullptr);
        tsWorldFixture::TearDown();
    }
    // Returns the messages captured under one code since the last capture.Clear(). Tests that must
    // tell new messages from those of the set-up clear the capture first.
    std::vector<std::string> Reports(int32_t code) const
    {
        return capture.Texts(code);
    }
    // Compares whole messages and not parts of them, so the expected text must match to the
    // letter, including line breaks and the spelling of paths.
    bool Reported(int32_t code, const std::string& text) const
    {
        const std::vector<std::string> texts = Reports(code);
        return std::find(texts.begin(), texts.end(), text) != texts.end();
    }
    // Makes a node that the fixture owns until TearDown. Use it for root nodes: a node with a
    // parent is deleted by that parent, so holding it here as well would delete it twice. The
    // downcast holds because the element was created as Node on the line before.
    template <class Node>
    Node* NewNode(const char* name, uintptr_t userData)
    {
        nodes.push_back(std::make_unique<Node>());
        Node* node = static_cast<Node*>(nodes.back().get());
        node->SetName(name);
        node->SetUserData(userData);
        return node;
    }

    // As a member, the capture is built before SetUp runs, so messages sent while the world opens
    // are recorded too. The three codes listed are the ones the tests ask for.
    kxErrorCapture capture{kxERR_TRACE, kxERR_FAILED, kxERR_WARNING};
    // Declared as sgNode pointers so that nodes of different classes can share one list. Clearing
    // it ends the life of every root node made by NewNode.
    std::vector<std::unique_ptr<sgNode>> nodes;
};

// Compares addresses, not contents: the world, its hub and the static accessors must all hand out
// the same objects. The null checks use ASSERT because later lines call through those pointers.
TEST_F(awdWorldManagerTest, InitCreatesAndWiresEveryBuiltManager)
{
    EXPECT_STREQ(world->GetName(), "WorldManager");
    ASSERT_NE(world->GetEntityManager(), nullptr);
    EXPECT_EQ(world->GetEntityManager(), aenEntityManager::s_Get());
    ASSERT_NE(world->GetGameManager(), nullptr);
    ASSERT_NE(world->GetGameCommandsManager(), nullptr);
    ASSERT_NE(world->GetSimuManager(), nullptr);
    ASSERT_NE(world->GetDisplayManager(), nullptr);
    ASSERT_NE(world->GetIAManager(), nullptr);
    ASSERT_NE(world->GetSoundManager(), nullptr);
    ASSERT_NE(world->GetNetworkManager(), nullptr);
    ASSERT_NE(world->GetVideoEngine(), nullptr);
    // The hub holds the simulation, AI, display, sound and network managers, in that order.
    aenManagerAccess* hub = world->GetManagerAccess();
    // The count is asserted before the indexed reads, since GetManager(0) to GetManager(4) below
    // need all five entries.
    ASSERT_EQ(hub->GetManagerCount(), 5u);
    EXPECT_EQ(hub->GetManager(0), world->GetSimuManager());
    EXPECT_EQ(hub->GetManager(1), world->GetIAManager());
    EXPECT_EQ(hub->GetManager(2), world->GetDisplayManager());
    EXPECT_EQ(hub->GetManager(3), world->GetSoundManager());
    EXPECT_EQ(hub->GetManager(4), world->GetNetworkManager());
    // The names stand in the hub's order, so index i here must match GetManager(i). A manager
    // added or moved in the hub needs the same change in this array.
    const char* const names[] = {"SimuManager", "IAManager", "DisplayManager", "SoundManager", "NetworkManager"};
    for (uint32_t i = 0; i < 5; ++i)
        EXPECT_STREQ(hub->GetManager(i)->GetName(), names[i]);
    EXPECT_EQ(hub->GetSimuManager(), world->GetSimuManager());
    EXPECT_EQ(hub->GetDisplayManager(), world->GetDisplayManager());
    EXPECT_EQ(hub->GetSoundManager(), world->GetSoundManager());
    EXPECT_EQ(hub->GetNetworkManager(), world->GetNetworkManager());
    // Each is initialised: the AI with the entity table and the simulation, the sound manager with
    // the simulation (and the current one), the network manager created, the video engine started.
    EXPECT_EQ(world->GetIAManager()->GetEntityTable(), world->GetEntityManager());
    EXPECT_EQ(world->GetIAManager()->GetSimuManager(), world->GetSimuManager());
    EXPECT_EQ(world->GetSoundManager()->GetSimuManager(), world->GetSimuManager());
    EXPECT_EQ(snwSoundManager::s_Get(), world->GetSoundManager());
    EXPECT_EQ(world->GetNetworkManager()->GetBuildState(), static_cast<uint32_t>(wmBUILD_STARTED));
    EXPECT_TRUE(world->GetVideoEngine()->IsInitialised());
    // The entity manager must point at the simulation's own hidden-entity list and not at a copy,
    // so that both see an entity as hidden at the same time.
    EXPECT_EQ(world->GetEntityManager()->GetHiddenEntities(), &world->GetSimuManager()->GetHiddenEntities());
    EXPECT_EQ(world->GetEntityManager()->GetManagerAccess(), hub);
    // The default rate of 5 frames per second times the scheduler.
    EXPECT_FLOAT_EQ(scheduler->GetStep(), 0.2f);
}

// Each getter must return null after the release, so no pointer to a deleted manager stays behind.
// The static accessors are checked as well, because code can reach the managers without going
// through the world.
TEST_F(awdWorldManagerTest, ReleaseDeletesEveryManagerAndASecondReleaseDoesNothing)
{
    world->Release();
    EXPECT_EQ(world->GetEntityManager(), nullptr);
    EXPECT_EQ(aenEntityManager::s_Get(), nullptr);
    EXPECT_EQ(world->GetGameManager(), nullptr);
    EXPECT_EQ(world->GetGameCommandsManager(), nullptr);
    EXPECT_EQ(world->GetSimuManager(), nullptr);
    EXPECT_EQ(world->GetDisplayManager(), nullptr);
    EXPECT_EQ(world->GetIAManager(), nullptr);
    EXPECT_EQ(world->GetSoundManager(), nullptr);
    EXPECT_EQ(world->GetNetworkManager(), nullptr);
    EXPECT_EQ(world->GetVideoEngine(), nullptr);
    EXPECT_EQ(snwSoundManager::s_Get(), nullptr);
    // The hub itself outlives the release: it is still reachable, but emptied of its managers and
    // of the shortcuts to single ones.
    EXPECT_EQ(world->GetManagerAccess()->GetManagerCount(), 0u);
    EXPECT_EQ(world->GetManagerAccess()->GetSoundManager(), nullptr);
    EXPECT_EQ(world->GetManagerAccess()->GetNetworkManager(), nullptr);
    // With all managers already gone, a second call has to find nothing to do. TearDown depends on
    // this, as it releases the world again after every test that did so itself.
    world->Release();
}

// The setting is looked at while a world is being set up, so each case drops the current world and
// builds a new one. Init already decides whether a sound engine is wanted; Start then creates it
// and passes its driver to the video engine.
TEST_F(awdWorldManagerTest, TheSoundSettingDecidesTheSoundEngineAndTheMoviesSound)
{
    struct Case
    {
        const char* useSound; // null: the setting is absent
        bool sound;
    };
    // The text "false" must count as off just like "0", so a setting that merely exists is not
    // enough to switch the sound on. A missing setting also means no sound.
    const Case cases[] = {{"1", true}, {"0", false}, {"false", false}, {nullptr, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.useSound ? c.useSound : "(absent)");
        world->Release();
        world.reset();
        // Destroying and creating the settings removes the value registered by the case before,
        // which makes the last case truly one without the setting. The world that used the old
        // settings is already gone at this point.
        wbGlobalSettings::s_Destroy();
        wbGlobalSettings::s_Create();
        if (c.useSound)
        {
            ASSERT_TRUE(wbGlobalSettings::s_Get()->Register("sndUseSound", c.useSound));
        }
        world = std::make_unique<awdWorldManager>();
        // Init and Start are called apart here, unlike in the other tests, so that the state
        // between them can be checked: the wish for sound is known, but the video engine is not
        // running yet.
        world->Init(&*scheduler, nullptr, 18, 2);
        EXPECT_EQ(world->GetSoundManager()->IsSoundEngineWanted(), c.sound);
        EXPECT_FALSE(world->GetVideoEngine()->IsInitialised()) << "the video engine starts with the world";
        ASSERT_TRUE(world->Start());
        EXPECT_EQ(mvVideoEngine::s_GetVideoSound(), c.sound);
        // With sound the movies play through the sound engine's driver; without, through none.
        EXPECT_EQ(world->GetSoundManager()->HasSoundEngine(), c.sound);
        // The conditional evaluates one branch, so GetEngine() is followed in the case with sound
        // and left alone when no engine exists. Both sides are compared as untyped addresses.
        EXPECT_EQ(world->GetVideoEngine()->GetSoundDriver(),
                  c.sound ? static_cast<void*>(world->GetSoundManager()->GetEngine()->GetDriver()) : nullptr);
    }
}

// Setting a property from text must act at once on the scheduler. The step is one second divided
// by the rate: 10 gives 0.1 and 25 gives 0.04.
TEST_F(awdWorldManagerTest, SimPropertiesRetimeTheScheduler)
{
    struct Case
    {
        const char* name;
        const char* value;
        float step;
    };
    // The cases build on each other. The second finds the same property in lower case, and the
    // third changes the update limit and must leave the step of 0.04 set by the second. After the
    // loop the rate is therefore 25 and the limit 3.
    const Case cases[] = {{"SimFramesPerSecond", "10", 0.1f}, {"simframespersecond", "25", 0.04f},
                          {"MaxSimUpdates", "3", 0.04f}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        wpProperty* property = nullptr;
        ASSERT_TRUE(world->GetPropertySet()->FindProperty(&property, "SIM", c.name));
        const kxString text(c.value);
        ASSERT_TRUE(property->FromString(&text));
        EXPECT_FLOAT_EQ(scheduler->GetStep(), c.step);
    }
    EXPECT_EQ(world->GetSimFramesPerSecond(), 25u);
    EXPECT_EQ(world->GetMaxSimUpdates(), 3u);
}

// One second divided by a rate of 0 has no usable result, so the scheduler must stay at the 0.2 of
// the default rate. The return value of FromString is left unchecked; the unchanged step is what
// counts.
TEST_F(awdWorldManagerTest, ARateOfZeroKeepsTheSchedulersStep)
{
    wpProperty* property = nullptr;
    ASSERT_TRUE(world->GetPropertySet()->FindProperty(&property, "SIM", "SimFramesPerSecond"));
    const kxString zero("0");
    property->FromString(&zero);
    EXPECT_FLOAT_EQ(scheduler->GetStep(), 0.2f);
}

// Looks up each property by section and name, which fails if a declaration is dropped or renamed.
// The section " CursorPlay" is written with its leading space on purpose here, since the text is
// passed to the lookup as it stands.
TEST_F(awdWorldManagerTest, TheManagerDeclaresItsProperties)
{
    const char* const keys[][2] = {{"LEVEL", "Mission"},
                                   {"UID", "Frwk_CurrentUID"},
                                   {"UID", "Band_Nb_UID"},
                                   {"UID", "House_CurrentUID"},
                                   {"UID", "Show_Nb_UID"},
                                   {" CursorPlay", "FilterMaxDeltaTime"},
                                   {" CursorPlay", "FilterMaxDeltaPos"}};
    for (const auto& key : keys)
    {
        SCOPED_TRACE(std::string(key[0]) + "." + key[1]);
        wpProperty* property = nullptr;
        EXPECT_TRUE(world->GetPropertySet()->FindProperty(&property, key[0], key[1]));
    }
    wpProperty* house = nullptr;
    ASSERT_TRUE(world->GetPropertySet()->FindProperty(&house, "UID", "House_CurrentUID"));
    kxString text;
    house->ToString(&text);
    // The property shows the live counter of group 2 in the UID controller. Its text must equal
    // that number written in decimal, so it cannot be a separate value that drifts away from the
    // counter.
    EXPECT_EQ(std::to_string(wbUIDController::s_Get()->GetGroup(2)->currentUID), text.GetText());
}

// Values such as 1 and 30 have no exact binary fraction (0.01 and 0.3). A speed kept as a ratio
// must be rounded on the way back to percent, since cutting off the decimals could turn 30 into
// 29.
TEST_F(awdWorldManagerTest, GameSpeedReadsBackAsSet)
{
    for (uint32_t percent : {0u, 1u, 30u, 100u, 150u, 200u})
    {
        SCOPED_TRACE(percent);
        world->SetGameSpeed(percent);
        EXPECT_EQ(world->GetGameSpeed(), static_cast<int32_t>(percent));
    }
}

// The world's pause state and the scheduler's game clock must agree; a world that reports a pause
// while the clock runs on would let game time pass.
TEST_F(awdWorldManagerTest, PauseAndResumeDriveTheGameClock)
{
    world->SetPause(true);
    EXPECT_TRUE(world->IsPaused());
    EXPECT_TRUE(scheduler->GetGameClock()->IsPaused());
    world->SetPause(false);
    EXPECT_FALSE(world->IsPaused());
}

// The return value tells whether there was a level to release. The first call returns true and
// leaves the world paused; the second returns false and must change neither the pause state nor
// the message log.
TEST_F(awdWorldManagerTest, ASecondLevelReleaseReturnsFalseAndTouchesNothing)
{
    ASSERT_TRUE(world->LevelCreate(0, sbMissionSettings::s_GetInstance()->GetPropertySet()));
    EXPECT_TRUE(world->IsLevelCreated());
    // The world is set running first, so that the pause found after the release can be put down to
    // the release itself.
    world->SetPause(false);
    EXPECT_TRUE(world->ReleaseLevel(0));
    EXPECT_FALSE(world->IsLevelCreated());
    EXPECT_TRUE(world->IsPaused());
    // The teardown marker in the global settings must read 0 once the release is over, so that
    // code run afterwards does not take a level to be still going down.
    EXPECT_EQ(wbGlobalSettings::s_Get()->levelTeardown, 0);
    EXPECT_TRUE(Reported(kxERR_TRACE, "Begin SceneGraph Root cleaning"));
    EXPECT_TRUE(Reported(kxERR_TRACE, "End SceneGraph Root cleaning"));

    // Running again and with an empty log, the world would show it if the second release paused it
    // or wrote its cleaning messages.
    world->SetPause(false);
    capture.Clear();
    EXPECT_FALSE(world->ReleaseLevel(0));
    EXPECT_FALSE(world->IsPaused());
    EXPECT_TRUE(Reports(kxERR_TRACE).empty());
}

// The profiler: a level's teardown is profiled as one frame (switched on, the frame counted, off
// again); a mission's load switches it on for the controller, which counts the load's frame and
// switches it off once the mission is in.
TEST_F(awdWorldManagerTest, ALevelsTeardownAndAMissionsLoadAreProfiled)
{
    struct Case
    {
        const char* what;
        bool load; // LoadMission, else the level's release alone
        bool enabled;
        int32_t frame;
    };
    // Both rows start from a profiler left at frame 5. The teardown must end at frame 1 and off,
    // so switching on has to restart the count; carrying it over would give 6. The load ends
    // switched on at frame 0, because its frame has not been counted yet.
    const Case cases[] = {{"the teardown", false, false, 1}, {"the load", true, true, 0}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(world->LevelCreate(0, sbMissionSettings::s_GetInstance()->GetPropertySet()));
        // A profile of an earlier run, left off at its fifth frame.
        proBase::s_Enable();
        for (int i = 0; i < 5; ++i)
            proBase::s_NewFrame();
        proBase::s_Disable();
        if (c.load)
            ASSERT_TRUE(world->LoadMission("Data\\Design\\Mission\\Mission_Test2.mis", nullptr, nullptr, 18, false));
        else
            ASSERT_TRUE(world->ReleaseLevel(0));
        EXPECT_EQ(proBase::s_IsEnabled(), c.enabled);
        EXPECT_EQ(proBase::s_GetFrame(), c.frame);
        // The profiler is static and the load case leaves it running, so it is switched off before
        // the next round and before other tests.
        proBase::s_Disable();
        // Releases the level that the load case left standing. In the teardown case the level is
        // already gone and the call just returns false, so its result is not checked.
        world->ReleaseLevel(0);
    }
}

// The pak name comes from the mission's file name without folder and extension, in lower case.
// Both kinds of slash are accepted, and so is an extension in capitals.
TEST_F(awdWorldManagerTest, MissionPakNamesFollowTheMissionFile)
{
    struct Case
    {
        const char* mission;
        const char* pak;
    };
    // The text up to and including the first "mission_" is cut. So "mission_03" gives "03",
    // "my_mission_mission_07" keeps its second part as "mission_07", and "Harbour", which has no
    // such part, stays whole. Mission_Test2 maps to test1.pak, the name that the loading test
    // below uses too.
    const Case cases[] = {{"Data\\Design\\Mission\\Mission_Test2.mis", "Data\\Gfx\\Mission\\test1.pak"},
                          {"mission_03.mis", "Data\\Gfx\\Mission\\03.pak"},
                          {"Data/Design/Mission/Harbour.MIS", "Data\\Gfx\\Mission\\harbour.pak"},
                          {"my_mission_mission_07.mis", "Data\\Gfx\\Mission\\mission_07.pak"}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.mission);
        kxString pak;
        awdWorldManager::s_GetMissionPakPath(pak, kxString(c.mission));
        EXPECT_STREQ(pak.GetText(), c.pak);
    }
}

TEST_F(awdWorldManagerTest, LoadingAMissionRegistersItsPakAndStartsTheLevel)
{
    // The pak has to be on disk before the mission loads, because the load looks for it and
    // registers it on its way.
    MakePak("Data/Gfx/Mission/test1.pak", "skin.txt", "ok");
    ASSERT_TRUE(world->LoadMission("Data\\Design\\Mission\\Mission_Test2.mis", nullptr, nullptr, 18, false));
    EXPECT_TRUE(Reported(kxERR_TRACE, "Register archive : Data\\Gfx\\Mission\\test1.pak"));
    // A registered pak acts like a folder named after it without the extension: the entry skin.txt
    // of test1.pak is found as test1\skin.txt.
    EXPECT_TRUE(registry->Exists(kxString("Data\\Gfx\\Mission\\test1\\skin.txt")));
    EXPECT_STREQ(world->GetMission().GetText(), "Data\\Design\\Mission\\Mission_Test2.mis");
    EXPECT_TRUE(world->IsLevelCreated());
    // The level is already started but the world still stands in pause, so no game time passes
    // until someone resumes it.
    EXPECT_TRUE(world->IsPaused());
    EXPECT_EQ(world->GetLevelBuildState(), static_cast<uint32_t>(wmBUILD_STARTED));
    swMission* mission = world->GetSimuManager()->GetCampaignManager()->GetMission();
    ASSERT_NE(mission, nullptr);
    EXPECT_STREQ(mission->GetSettingsPath().GetText(), "Data\\Design\\Mission\\Mission_Test2.mis");
}

// An empty name brings two messages of different weight. The missing pak is just traced and does
// not stop the load; the empty mission file is the failure that makes LoadMission return false
// before a level is created.
TEST_F(awdWorldManagerTest, AMissionWithoutPakOrNameIsReported)
{
    capture.Clear();
    EXPECT_FALSE(world->LoadMission("", nullptr, nullptr, 18, false));
    EXPECT_TRUE(Reported(kxERR_TRACE, "No mission pak found"));
    EXPECT_TRUE(Reported(kxERR_FAILED, "Mission file empty"));
    EXPECT_FALSE(world->IsLevelCreated());
}

// The message quotes the path exactly as it was passed in, and the failed call must not leave a
// half-made level behind.
TEST_F(awdWorldManagerTest, LevelCreateFromAMissingFileIsReported)
{
    EXPECT_FALSE(world->LevelCreateFromFile(0, "Data/Levels/none.ini"));
    EXPECT_TRUE(Reported(kxERR_FAILED, "Config file 'Data/Levels/none.ini' not found"));
    EXPECT_FALSE(world->IsLevelCreated());
}

// The path is built from three parts: a fixed folder, the last component of the mission name, and
// a suffix for the quality, where 0, 1 and 2 give low, med and high.
TEST_F(awdWorldManagerTest, TextureBankPathKeepsAPlainFileNameToken)
{
    struct Case
    {
        const char* name;
        int32_t quality;
        bool ok;
        const char* path;
    };
    // Everything up to the last slash or backslash is dropped, so "../../x" becomes "x" and "a\b"
    // becomes "b". When no usable name is left, as with ".." or an empty text, the call returns
    // false and the path stays empty.
    const Case cases[] = {{"harbour", 0, true, "data/gfx/mission/harbour_tex_low.bank"},
                          {"harbour", 1, true, "data/gfx/mission/harbour_tex_med.bank"},
                          {"harbour", 2, true, "data/gfx/mission/harbour_tex_high.bank"},
                          {"../../x", 2, true, "data/gfx/mission/x_tex_high.bank"},
                          {"a\\b", 0, true, "data/gfx/mission/b_tex_low.bank"},
                          {"/etc/passwd", 0, true, "data/gfx/mission/passwd_tex_low.bank"},
                          {"..", 0, false, ""},
                          {"", 0, false, ""}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        kxString path;
        EXPECT_EQ(awdWorldManager::s_GetTextureBankPath(path, kxString(c.name), c.quality), c.ok);
        EXPECT_STREQ(path.GetText(), c.path);
    }
}

TEST_F(awdWorldManagerTest, SavingTheTextureBankNeverDeletesAFileOutsideTheMissionFolder)
{
    // A file that a name climbing out of the mission folder would have named.
    WriteFile("Data/victim_tex_high.bank", "keep");
    // This is the file that the cut-down name "victim" leads to. Its content is no archive, so
    // opening it as one further down succeeds because the save has replaced it.
    WriteFile("data/gfx/mission/victim_tex_high.bank", "old bank");
    wbGlobalSettings::s_Get()->options.textureQuality = 2;
    sbMissionSettings::s_GetInstance()->missionName = kxString("../../victim");
    world->SetTextureBankMode(awdWorldManager::TEXTURE_BANK_SAVE);
    // The world is not handed this engine. It is enough that one exists with its managers created,
    // since the save takes the textures from the current engine's texture manager.
    mgEngineDx engine;
    engine.CreateManagers();
    kxString used;
    ASSERT_TRUE(world->SaveTextureBank(&used));
    EXPECT_STREQ(used.GetText(), "data/gfx/mission/victim_tex_high.bank");
    EXPECT_TRUE(std::filesystem::exists("Data/victim_tex_high.bank"));
    // The old bank gave way to a new one holding the textures of the engine (none here).
    kxFileZipDir bank;
    ASSERT_TRUE(bank.Open(kxString("data/gfx/mission/victim_tex_high.bank"), kxString("r")));
    EXPECT_EQ(bank.GetFileCount(), 0u);
    EXPECT_TRUE(Reported(kxERR_TRACE, "Saving Texture Bank : data/gfx/mission/victim_tex_high.bank"));
    // Mode 1 neither saves nor deletes.
    world->SetTextureBankMode(awdWorldManager::TEXTURE_BANK_LOAD);
    EXPECT_FALSE(world->SaveTextureBank());
}

// Follows one bank through saving and loading. The file name depends on the mission name and the
// quality setting at the moment of the call, so changing either one between save and load makes
// the load look for a different file.
TEST_F(awdWorldManagerTest, TheMissionsTextureBankTravelsThroughTheEnginesTextureManager)
{
    wbGlobalSettings::s_Get()->options.textureQuality = 0;
    sbMissionSettings::s_GetInstance()->missionName = kxString("harbour");
    std::filesystem::create_directories("data/gfx/mission");
    // Without a graphics engine nothing can write or read a bank.
    world->SetTextureBankMode(awdWorldManager::TEXTURE_BANK_SAVE);
    EXPECT_FALSE(world->SaveTextureBank());
    {
        // The manager's textures need a device to be written (the texture tests show them); without
        // one the bank holds no entry but still travels.
        mgEngineDx engine;
        engine.CreateManagers();
        // The engine of this block ends with the closing brace. That leaves the world without a
        // texture manager again, which the first load attempt below needs.
        ASSERT_TRUE(world->SaveTextureBank());
    }
    ASSERT_TRUE(std::filesystem::exists("data/gfx/mission/harbour_tex_low.bank"));

    world->SetTextureBankMode(awdWorldManager::TEXTURE_BANK_LOAD);
    EXPECT_FALSE(world->LoadTextureBank()) << "no texture manager to take it";
    mgEngineDx engine;
    engine.CreateManagers();
    kxString used;
    ASSERT_TRUE(world->LoadTextureBank(&used));
    EXPECT_STREQ(used.GetText(), "data/gfx/mission/harbour_tex_low.bank");
    EXPECT_TRUE(Reported(kxERR_TRACE, "Loading Texture Bank : data/gfx/mission/harbour_tex_low.bank"));
    EXPECT_EQ(engine.GetTextureCtrl()->GetTextureCount(), 0u);
    // A mission whose bank does not exist loads none.
    sbMissionSettings::s_GetInstance()->missionName = kxString("desert");
    EXPECT_FALSE(world->LoadTextureBank());
    // Another quality names another bank.
    wbGlobalSettings::s_Get()->options.textureQuality = 2;
    sbMissionSettings::s_GetInstance()->missionName = kxString("harbour");
    // Just the low bank of harbour was written. With quality 2 the load looks for
    // harbour_tex_high.bank, which does not exist.
    EXPECT_FALSE(world->LoadTextureBank());
}

// A node's user data starts as a small number with flag bits and is replaced by the address of the
// entity made for it. The barrel is converted, while the wall and the rock must keep their
// numbers.
TEST_F(awdWorldManagerTest, StaticNodesWithAKindBitBecomeEntities)
{
    ASSERT_TRUE(world->LevelCreate(0, sbMissionSettings::s_GetInstance()->GetPropertySet()));
    sgNode* item = NewNode<sgNode>("barrel", 0x0050);
    // The item owns its children.
    sgNode* mesh = new MeshNode;
    sgNode* plain = new sgNode;
    mesh->SetParent(item);
    plain->SetParent(item);
    sgNode* other = NewNode<sgNode>("wall", 0x1010);
    sgNode* none = NewNode<sgNode>("rock", 0x0001);
    // The nodes are put into the display manager's list after the level is created and before it
    // starts, because LevelStart is the step that turns them into entities.
    world->GetDisplayManager()->GetStaticItemNodes() = {item, other, none};

    ASSERT_TRUE(world->LevelStart(0));
    const uintptr_t entity = item->GetUserData();
    // Addresses of entities lie at or above this bound and flag words such as 0x0050 below it. The
    // check must stop the test on failure, as the value is used as a pointer on the next line.
    ASSERT_GE(entity, sgUSER_DATA_ENTITY_MIN);
    aenEntity* barrel = reinterpret_cast<aenEntity*>(entity);
    EXPECT_STREQ(barrel->GetName().GetText(), "barrel");
    EXPECT_EQ(world->GetEntityManager()->FindLiveEntity(barrel->GetUID()), barrel);
    // The mesh child gets the same entity as its parent, so a hit on the mesh leads to the item.
    // The plain child is passed over.
    EXPECT_EQ(mesh->GetUserData(), entity);
    EXPECT_EQ(plain->GetUserData(), 0u);
    EXPECT_EQ(other->GetUserData(), 0x1010u);
    EXPECT_EQ(none->GetUserData(), 0x0001u);

    // Running again creates nothing more.
    const uint32_t live = static_cast<uint32_t>(world->GetEntityManager()->GetLiveList().GetCount());
    // The barrel's user data is an entity address by now and no longer a flag word, so a second
    // pass must neither create an entity for it nor overwrite the address.
    world->CreateStaticItemEntities();
    EXPECT_EQ(world->GetEntityManager()->GetLiveList().GetCount(), live);
    EXPECT_EQ(item->GetUserData(), entity);
}

// Saving produces two things: the bytes in the stream and a grid file beside the save, named after
// it with the extension .grid. Loading needs both, and finds the grid file through the name of the
// save.
TEST_F(awdWorldManagerTest, ASavedMissionLoadsBackWithItsGridFile)
{
    ASSERT_TRUE(world->LoadMission("Data\\Design\\Mission\\Mission_Test2.mis", nullptr, nullptr, 18, false));
    sbGridManager* grid = world->GetGridManager();
    ASSERT_NE(grid, nullptr);
    ASSERT_EQ(grid->GetWidth(), 20);
    // Cleared before saving so that the stored byte is 0. The load first releases the standing
    // level, which raises the flag again, so a clear flag at the end can be traced to the file.
    grid->SetSectorsDirty(false);

    kxStreamBin out;
    out.SetDirection(kxSTREAM_WRITE);
    ASSERT_TRUE(world->SaveMission("s1.sav", &out, 18, true));
    ASSERT_TRUE(std::filesystem::exists("s1.grid"));
    // The write position is the number of bytes saved. It sets how much is copied into the reading
    // stream and where reading has to end.
    const uint32_t written = out.GetPosition();
    ASSERT_GT(written, 0u);

    capture.Clear();
    kxStreamBin in;
    in.CopyFrom(out.GetBuffer(), written, 0);
    in.SetDirection(kxSTREAM_READ);
    ASSERT_TRUE(world->LoadMission("Data\\Design\\Mission\\Mission_Test2.mis", "s1.sav", &in, 18, true));
    // The text after << is evaluated when the check fails, so front() is not called on the empty
    // list of a passing run.
    EXPECT_TRUE(Reports(kxERR_FAILED).empty()) << Reports(kxERR_FAILED).front();
    // Reading must stop exactly at the last byte written. A different position would mean that
    // saving and loading disagree about the layout, even if the load reported success.
    EXPECT_EQ(in.GetPosition(), written);
    EXPECT_TRUE(world->IsLevelCreated());
    // A restored level is not started: the loaded state carries it.
    EXPECT_NE(world->GetLevelBuildState(), static_cast<uint32_t>(wmBUILD_STARTED));
    EXPECT_TRUE(Reported(kxERR_TRACE, "---Serialize Components Managers---"));
    // The stored sectors-dirty byte (0) clears the flag that the level release raised.
    ASSERT_NE(world->GetGridManager(), nullptr);
    EXPECT_FALSE(world->GetGridManager()->AreSectorsDirty());
}

// The level saved on a 20 by 10 grid is loaded into a mission of 30 by 10. The grid file is
// refused with a trace, the level keeps its own width of 30, and the load still goes on to the
// components.
TEST_F(awdWorldManagerTest, AGridFileOfAnotherSizeIsReportedAndTheLevelStillLoads)
{
    WriteFile("Data/Design/Mission/mission_wide.mis", "[MISSION]\nName=wide\n[SIMU]\nGridSizeX=30\nGridSizeY=10\n");
    ASSERT_TRUE(world->LoadMission("Data\\Design\\Mission\\Mission_Test2.mis", nullptr, nullptr, 18, false));
    kxStreamBin out;
    out.SetDirection(kxSTREAM_WRITE);
    ASSERT_TRUE(world->SaveMission("s2.sav", &out, 18, true));
    const uint32_t written = out.GetPosition();

    capture.Clear();
    kxStreamBin in;
    in.CopyFrom(out.GetBuffer(), written, 0);
    in.SetDirection(kxSTREAM_READ);
    ASSERT_TRUE(world->LoadMission("Data\\Design\\Mission\\mission_wide.mis", "s2.sav", &in, 18, true));
    EXPECT_TRUE(Reported(kxERR_TRACE,
                         "Warning : Unable to load grid file.\nGrid size is different (local=30,10  File=20,10)"));
    ASSERT_NE(world->GetGridManager(), nullptr);
    EXPECT_EQ(world->GetGridManager()->GetWidth(), 30);
    EXPECT_TRUE(Reported(kxERR_TRACE, "---Serialize Components Managers---"));
}

TEST_F(awdWorldManagerTest, AMissingGridFileIsReportedAndTheLevelStillLoads)
{
    ASSERT_TRUE(world->LoadMission("Data\\Design\\Mission\\Mission_Test2.mis", nullptr, nullptr, 18, false));
    kxStreamBin out;
    out.SetDirection(kxSTREAM_WRITE);
    // SerializeLevel writes the level's stream without the grid file that SaveMission puts beside
    // it. Loading this stream under the name none.sav therefore looks for none.grid and finds
    // nothing.
    ASSERT_TRUE(world->SerializeLevel(0, out, 18, true, true));
    const uint32_t written = out.GetPosition();

    capture.Clear();
    kxStreamBin in;
    in.CopyFrom(out.GetBuffer(), written, 0);
    in.SetDirection(kxSTREAM_READ);
    ASSERT_TRUE(world->LoadMission("Data\\Design\\Mission\\Mission_Test2.mis", "none.sav", &in, 18, true));
    EXPECT_TRUE(Reported(kxERR_FAILED, "Load GRID Error.\nUnable to open file 'none.grid'"));
    // Although the grid file is missing and a failure is reported, the rest of the stream must be
    // read to its end.
    EXPECT_EQ(in.GetPosition(), written);
}

// One Serialize call serves both ways, with the stream's direction deciding between writing and
// reading. No level is created here, so the block covers the state of the world alone.
TEST_F(awdWorldManagerTest, TheWorldBlockOfASaveGameReadsBack)
{
    kxStreamBin out;
    out.SetDirection(kxSTREAM_WRITE);
    ASSERT_TRUE(world->Serialize(out, 18));
    const uint32_t written = out.GetPosition();
    kxStreamBin in;
    in.CopyFrom(out.GetBuffer(), written, 0);
    in.SetDirection(kxSTREAM_READ);
    capture.Clear();
    ASSERT_TRUE(world->Serialize(in, 18));
    EXPECT_EQ(in.GetPosition(), written);
    EXPECT_TRUE(Reports(kxERR_FAILED).empty());
    // A truncated block fails.
    kxStreamBin cut;
    // Passes on just the first 6 bytes of the block, so the read runs out of data and has to
    // report that by returning false.
    cut.CopyFrom(out.GetBuffer(), 6, 0);
    cut.SetDirection(kxSTREAM_READ);
    EXPECT_FALSE(world->Serialize(cut, 18));
}

// A path node is named by the two sectors it joins. The test builds the smallest graph that has
// such a node, mutes it, saves the grid, lifts the mute and expects loading to bring it back.
TEST_F(awdWorldManagerTest, TheMutedPathNodeTravelsWithTheGridFile)
{
    ASSERT_TRUE(world->LoadMission("Data\\Design\\Mission\\Mission_Test2.mis", nullptr, nullptr, 18, false));
    sbGridManager* grid = world->GetGridManager();
    ASSERT_NE(grid, nullptr);
    // People sectors 1 | 2 along row 1, joined by one portal.
    sbSectorGroupInfo* people = grid->GetSectorManager().GetGroupInfo(0);
    ASSERT_NE(people, nullptr);
    // Three entries make the indices 1 and 2 valid for the two sectors used below.
    people->GetSectors().resize(3);
    grid->GetCell(1, 1)->humanSector = 1;
    grid->GetCell(2, 1)->humanSector = 2;
    // The portal holds both its coordinates and pointers to the two cells, and they must describe
    // the same pair: (1,1) in sector 1 and (2,1) in sector 2.
    auto* portal = new sbPortal();
    portal->ax = 1;
    portal->ay = 1;
    portal->bx = 2;
    portal->by = 1;
    portal->cellA = grid->GetCell(1, 1);
    portal->cellB = grid->GetCell(2, 1);
    people->GetPortals().push_back(portal);
    spSectorRouteCalculator& routes = world->GetSimuManager()->GetPathManager()->GetSectorRouteCalculator();
    routes.RebuildGraphs(); // as reading the level data does
    // Muting can work only on a node of the built graph, so it comes after RebuildGraphs. The pair
    // is given as 2 and 1, and the same order is expected after loading.
    ASSERT_TRUE(routes.MutePathNode(2, 1));
    ASSERT_TRUE(world->SaveGrid(kxString("muted.grid"), nullptr));

    // Without lifting the mute first, the checks after the load would pass even if the file held
    // nothing about it.
    routes.UnmutePathNode();
    capture.Clear();
    ASSERT_TRUE(world->LoadGrid(kxString("muted.grid"), nullptr));
    EXPECT_EQ(routes.GetMutedA(), 2u);
    EXPECT_EQ(routes.GetMutedB(), 1u);
    EXPECT_NE(spSectorRouteCalculator::s_GetMutedNode(), nullptr);
    EXPECT_TRUE(Reports(kxERR_FAILED).empty());
    // The muted node is reached through a static accessor, so it is cleared at the end and not
    // left set for whatever runs next.
    routes.UnmutePathNode();
}

namespace
{
// A file-level buffer, because the send callback is a plain function that receives the stream and
// nothing else through which it could reach the test.
std::vector<uint8_t> s_sent;
// Copies the bytes written so far, up to the stream's position, so that they can be replayed after
// the call. Each call replaces the earlier content. The cast relies on the command manager sending
// a kxStreamBin.
void CaptureSent(kxStreamIO* stream)
{
    auto* bin = static_cast<kxStreamBin*>(stream);
    s_sent.assign(bin->GetBuffer(), bin->GetBuffer() + bin->GetPosition());
}
} // namespace

TEST_F(awdWorldManagerTest, AirSupportOrdersReachTheCurrentMissionsStations)
{
    WriteFile("Data/Design/FireStation/air.cfg",
              "[FIRESTATION]\nName=Air\nAirSupport=1\nUnit01=unit_1\n[AIRSTRIKE]\nKillRadius=500\nKillPower=40\n");
    // The mission names its station by the file name of air.cfg without the extension. The key
    // counts from 1 and the lookup from 0, so Reinforcement1 is fetched with GetReinforcement(0).
    WriteFile("Data/Design/Mission/mission_air.mis",
              "[FIRESTATION]\nReinforcement1=air\n[SIMU]\nGridSizeX=20\nGridSizeY=10\n");
    ASSERT_TRUE(world->LoadMission("Data\\Design\\Mission\\mission_air.mis", nullptr, nullptr, 18, false));
    swFireStationManager* stations = world->GetFireStationManager();
    ASSERT_NE(stations, nullptr);
    swFireStation* air = stations->GetReinforcement(0);
    ASSERT_NE(air, nullptr);
    ASSERT_TRUE(air->IsAirSupport());
    // A station must be granted before it can be called. The states checked in this test run from
    // granted to travelling.
    stations->GrantAirSupport();
    ASSERT_EQ(air->GetState(), swSTATION_GRANTED);

    // The order as it travels in a network game, then replayed by a player without the station and
    // by its owner.
    awdGameCommandsManager* commands = world->GetGameCommandsManager();
    // In network mode an order goes to the send callback as bytes and is not carried out. Both
    // settings are put back afterwards so that the replays below act locally.
    commands->SetNetworkMode(true);
    commands->SetSendCallback(&CaptureSent);
    commands->CallAirSupport(mmPnt3<float>(1000.0f, 1000.0f, 0.0f));
    commands->SetNetworkMode(false);
    commands->SetSendCallback(nullptr);
    ASSERT_FALSE(s_sent.empty());
    EXPECT_EQ(air->GetState(), swSTATION_GRANTED) << "no local effect when sent";

    const int32_t owner = air->GetOwner();
    kxStreamBin other;
    other.CopyFrom(s_sent.data(), static_cast<uint32_t>(s_sent.size()), 0);
    other.SetDirection(kxSTREAM_READ);
    // Any number other than the owner's stands for a player without this station. The order is
    // read, but the station must stay granted.
    commands->ExecCommands(other, owner + 1);
    EXPECT_EQ(air->GetState(), swSTATION_GRANTED);

    // A fresh stream is needed, since the first one has already been read.
    kxStreamBin own;
    own.CopyFrom(s_sent.data(), static_cast<uint32_t>(s_sent.size()), 0);
    own.SetDirection(kxSTREAM_READ);
    commands->ExecCommands(own, owner);
    EXPECT_EQ(air->GetState(), swSTATION_TRAVELLING);
}

// The command table is shared and outlives the world. Each entry carries a pointer to the world it
// acts on, and releasing the world clears that pointer but leaves the entry in place.
TEST_F(awdWorldManagerTest, ConsoleCommandsReachTheWorldUntilItIsReleased)
{
    kxInstruction* table = kxInstruction::s_GetInstance();
    ASSERT_NE(table, nullptr);
    // The names are searched in other capitals than they were registered with, which must make no
    // difference.
    const kxInstructionDesc* computeS = table->Find(kxString("computes"));
    const kxInstructionDesc* computeP = table->Find(kxString("ComputeP"));
    ASSERT_NE(computeS, nullptr);
    ASSERT_NE(computeP, nullptr);
    EXPECT_STREQ(computeS->help, "ComputeS [none]");
    EXPECT_STREQ(computeP->help, "ComputePathDebug [xStart yStart xDst yDst]");
    EXPECT_EQ(computeS->userData, world.get());
    ASSERT_TRUE(world->LoadMission("Data\\Design\\Mission\\Mission_Test2.mis", nullptr, nullptr, 18, false));
    EXPECT_TRUE(table->Execute(kxString("ComputeS")));
    EXPECT_TRUE(table->Execute(kxString("ComputeP 1 2 3 4")));

    world->Release();
    EXPECT_EQ(table->Find(kxString("ComputeS"))->userData, nullptr);
    EXPECT_EQ(table->Find(kxString("SIM.SimFramesPerSecond"))->userData, nullptr);
    // The command is still found and so counts as executed, but its cleared pointer tells it that
    // there is no world to act on.
    EXPECT_TRUE(table->Execute(kxString("ComputeS"))) << "a command of a released world does nothing";
}

// Checks the entries as they stand right after the world opens, runs them with no level loaded,
// and runs one again after the release. In each situation the commands must return without
// touching a level.
TEST_F(awdWorldManagerTest, TheFireAndSectorConsoleCommandsAreRegisteredWithTheirHelp)
{
    kxInstruction* table = kxInstruction::s_GetInstance();
    ASSERT_NE(table, nullptr);
    struct Case
    {
        const char* name;
        const char* help;
    };
    const Case cases[] = {{"RefreshAllNeighbors", "RefreshAllNeighbors [none]"},
                          {"ComputeVH", "ComputeVH [all | 1 | 2 ]"}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const kxInstructionDesc* desc = table->Find(kxString(c.name));
        ASSERT_NE(desc, nullptr);
        EXPECT_STREQ(desc->help, c.help);
        EXPECT_EQ(desc->userData, world.get());
    }
    // Without a level both do nothing.
    EXPECT_TRUE(table->Execute(kxString("RefreshAllNeighbors")));
    EXPECT_TRUE(table->Execute(kxString("ComputeVH all")));
    world->Release();
    EXPECT_EQ(table->Find(kxString("RefreshAllNeighbors"))->userData, nullptr);
    EXPECT_EQ(table->Find(kxString("ComputeVH"))->userData, nullptr);
    EXPECT_TRUE(table->Execute(kxString("ComputeVH all"))) << "a command of a released world does nothing";
}

// A point is influenced by another when it lies within the other's range, so the relation need not
// hold in both directions. Hot points and smoke points keep separate lists.
TEST_F(awdWorldManagerTest, RefreshAllNeighborsRebuildsTheHotAndSmokePointNeighbours)
{
    ASSERT_TRUE(world->LoadMission("Data\\Design\\Mission\\Mission_Test2.mis", nullptr, nullptr, 18, false));
    // The class files can be written after the mission has loaded, because they are not needed
    // before CreateEntity names them.
    WriteFile("Data/Design/Hot.class", std::string("[ENTITY]\nType = HOTPOINT\n") + aenTypeEnumLine());
    WriteFile("Data/Design/Smoke.class", std::string("[ENTITY]\nType = SMOKEPOINT\n") + aenTypeEnumLine());
    aenEntityManager* entities = world->GetEntityManager();
    aenEntity* wide = entities->CreateEntity("wide", "Data\\Design\\Hot.class", 0, false, 100, 100, 0, 0, 0, 0);
    aenEntity* near = entities->CreateEntity("near", "Data\\Design\\Hot.class", 0, false, 400, 100, 0, 0, 0, 0);
    aenEntity* cloud = entities->CreateEntity("cloud", "Data\\Design\\Smoke.class", 0, false, 100, 300, 0, 0, 0, 0);
    aenEntity* haze = entities->CreateEntity("haze", "Data\\Design\\Smoke.class", 0, false, 100, 350, 0, 0, 0, 0);
    ASSERT_TRUE(wide && near && cloud && haze);
    auto* wideHot = static_cast<sfiCoHotPoint*>(wide->GetComponent(weCOMP_SFI_HOT_POINT));
    auto* nearHot = static_cast<sfiCoHotPoint*>(near->GetComponent(weCOMP_SFI_HOT_POINT));
    auto* cloudSmoke = static_cast<sfiCoSmokePoint*>(cloud->GetComponent(weCOMP_SFI_SMOKE_POINT));
    auto* hazeSmoke = static_cast<sfiCoSmokePoint*>(haze->GetComponent(weCOMP_SFI_SMOKE_POINT));
    ASSERT_TRUE(wideHot && nearHot && cloudSmoke && hazeSmoke);
    // The hot points are 300 apart. That is just within the range of wide (300) and beyond that of
    // near (100), so wide influences near and not the reverse. The smoke points are 50 apart: the
    // range of cloud (60) reaches haze, while that of haze (10) falls short.
    wideHot->SetLightingRange(300.0f);
    nearHot->SetLightingRange(100.0f);
    cloudSmoke->SetInfluenceRange(60.0f);
    hazeSmoke->SetInfluenceRange(10.0f);
    // The ranges were changed after the entities were created, so the neighbour lists have to be
    // rebuilt by the command before they are checked.
    EXPECT_TRUE(kxInstruction::s_GetInstance()->Execute(kxString("RefreshAllNeighbors")));
    EXPECT_TRUE(nearHot->IsInfluencer(wideHot));
    EXPECT_TRUE(wideHot->GetInfluencers().empty());
    EXPECT_TRUE(hazeSmoke->IsInfluencer(cloudSmoke));
    EXPECT_TRUE(cloudSmoke->GetInfluencers().empty());
}

TEST_F(awdWorldManagerTest, ComputeVHMarksTheCellsNextToClosedPassagesByItsWord)
{
    ASSERT_TRUE(world->LoadMission("Data\\Design\\Mission\\Mission_Test2.mis", nullptr, nullptr, 18, false));
    sbGridManager* grid = world->GetGridManager();
    ASSERT_NE(grid, nullptr);
    sbSectorGroupInfo* people = grid->GetSectorManager().GetGroupInfo(0);
    ASSERT_NE(people, nullptr);
    // Opening every passage first makes the one closed below the sole source of marks, so the
    // counts can be stated exactly.
    for (auto& row : people->GetPassageMasks())
        std::fill(row.begin(), row.end(), sbPASSAGE_OPEN);
    // In 0xFE the lowest bit is clear, which closes one passage of this cell. The cell lies far
    // enough from the borders that no mark is lost at the edge of the grid.
    people->GetPassageMasks()[5][5] = 0xFE;
    // Counts over the whole grid, so marks left by an earlier command or set in a wrong place show
    // up too.
    auto marked = [&] {
        int32_t count = 0;
        for (int32_t x = 0; x < 20; ++x)
            for (int32_t y = 0; y < 10; ++y)
                if (grid->GetCell(x, y)->flags & sbCELL_WORK)
                    ++count;
        return count;
    };
    struct Case
    {
        const char* line;
        int32_t marked; // cells with the work bit afterwards
    };
    // The counts are the squares of 1, 3 and 5. The rows run in sequence: going from 25 back to 1
    // shows that old marks are cleared first, while "3", "0" and a missing word leave the previous
    // count as it was. The word "all" works in capitals as well.
    const Case cases[] = {{"ComputeVH 1", 1}, {"ComputeVH 2", 9}, {"ComputeVH ALL", 25}, {"ComputeVH 3", 25},
                          {"ComputeVH 1", 1}, {"ComputeVH", 1}, {"ComputeVH all", 25}, {"ComputeVH 0", 25}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.line);
        kxInstruction::s_GetInstance()->Execute(kxString(c.line));
        EXPECT_EQ(marked(), c.marked);
    }
}

// The simulation does not delete entities itself; it pushes an event that names one by its id, and
// the world's step carries it out.
TEST_F(awdWorldManagerTest, TheWorldStepRemovesEntitiesThatTheSimulationAsksToRemove)
{
    ASSERT_TRUE(world->LoadMission("Data\\Design\\Mission\\Mission_Test2.mis", nullptr, nullptr, 18, false));
    WriteFile("Data/Design/Crate.class", std::string("[ENTITY]\nType = ITEM\n") + aenTypeEnumLine());
    aenEntityManager* entities = world->GetEntityManager();
    aenEntity* crate = entities->CreateEntity("crate", "Data\\Design\\Crate.class", 0, false, 0, 0, 0, 0, 0, 0);
    ASSERT_NE(crate, nullptr);
    // The id is taken now because the step deletes the crate. Afterwards the entity is looked up
    // by id and the old pointer is not used again.
    const uint32_t uid = crate->GetUID();
    ASSERT_NE(sbSimuEvents::s_Get(), nullptr);
    sbSimuEvents::s_Get()->PushEvent(sbSIMU_EVENT_REMOVE_ENTITY, 0, static_cast<int32_t>(uid), nullptr);
    const cglSFrameInfo step{0.2f, 0.2f, 1, 0.2f, 0.2f, 1.0f, 0};
    world->UpdateStep(&step);
    EXPECT_EQ(entities->FindLiveEntity(uid), nullptr);
}

TEST_F(awdWorldManagerTest, ALevelReleaseLeavesNoRemovalRequestForTheNextLevelsEntities)
{
    // A carrier released before what it carries asks the simulation to remove the carried one; the
    // request names an entity of the level that goes, and must not outlive it.
    WriteFile("Data/Design/Crate.class", std::string("[ENTITY]\nType = ITEM\n") + aenTypeEnumLine());
    ASSERT_TRUE(world->LoadMission("Data\\Design\\Mission\\Mission_Test2.mis", nullptr, nullptr, 18, false));
    aenEntityManager* entities = world->GetEntityManager();
    // The order of creation decides this test. The carrier is made second and so released first,
    // while the rider it still holds is alive and can be named in a removal request.
    aenEntity* rider = entities->CreateEntity("rider", "Data\\Design\\Crate.class", 0, false, 0, 0, 0, 0, 0, 0);
    aenEntity* carrier = entities->CreateEntity("carrier", "Data\\Design\\Crate.class", 0, false, 0, 0, 0, 0, 0, 0);
    ASSERT_NE(rider, nullptr);
    ASSERT_NE(carrier, nullptr);
    auto* position = static_cast<sbCoEntityPosition*>(carrier->GetComponent(weCOMP_SB_ENTITY_POSITION));
    ASSERT_NE(position, nullptr);
    position->AttachEntity(rider->GetUID());
    ASSERT_EQ(position->GetLinkedEntities().size(), 1u);
    const uint32_t riderUID = rider->GetUID();

    // The live list goes from its last entity to its first: the carrier before the rider.
    ASSERT_TRUE(world->ReleaseLevel(0));
    ASSERT_NE(sbSimuEvents::s_Get(), nullptr);
    // Nothing may be waiting in the event stack once the level has gone.
    EXPECT_EQ(sbSimuEvents::s_Get()->GetStack().PeekNext(0, nullptr), nullptr);

    // The next level hands out the same ids: its first step removes none of its entities.
    ASSERT_TRUE(world->LoadMission("Data\\Design\\Mission\\Mission_Test2.mis", nullptr, nullptr, 18, false));
    // The entity manager belongs to the world and not to the level, so the pointer taken before
    // the release is still good here.
    aenEntity* next = entities->CreateEntity("next", "Data\\Design\\Crate.class", 0, false, 0, 0, 0, 0, 0, 0);
    ASSERT_NE(next, nullptr);
    // Equal ids are the condition for this test to say anything: a leftover request for the old
    // rider would then hit the new entity.
    ASSERT_EQ(next->GetUID(), riderUID);
    const cglSFrameInfo step{0.2f, 0.2f, 1, 0.2f, 0.2f, 1.0f, 0};
    world->UpdateStep(&step);
    EXPECT_EQ(entities->FindLiveEntity(riderUID), next);
}

// The hovered entity is a bare pointer in the cursor. It has to be dropped during the release,
// early enough that no manager's own release can follow it to a deleted entity.
TEST_F(awdWorldManagerTest, ALevelReleaseClearsTheSelectionCursorBeforeTheEntitiesGo)
{
    WriteFile("Data/Design/Crate.class", std::string("[ENTITY]\nType = ITEM\n") + aenTypeEnumLine());
    ASSERT_TRUE(world->LoadMission("Data\\Design\\Mission\\Mission_Test2.mis", nullptr, nullptr, 18, false));
    aenEntity* crate = world->GetEntityManager()->CreateEntity("crate", "Data\\Design\\Crate.class", 0, false, 0, 0,
                                                               0, 0, 0, 0);
    ASSERT_NE(crate, nullptr);
    const dwCursorManager* cursors = world->GetDisplayManager()->GetCursorManager();
    ASSERT_NE(cursors, nullptr);
    dwCursorSelection* selection = cursors->GetSelectionCursor();
    ASSERT_NE(selection, nullptr);
    selection->SetHoveredEntity(crate);
    ASSERT_EQ(selection->GetHoveredEntity(), crate);

    // What the selection cursor holds once the level's entities are deleted, before the managers
    // release their part of the level (the last one added releases first): nothing, so that no
    // manager meets an entity there that is gone.
    struct Watcher : weComponentManager
    {
        const dwCursorSelection* selection = nullptr;
        int releases = 0;
        const weEntity* hovered = nullptr;
        // Called in the middle of the level's release, which makes it possible to see the cursor's
        // state at that moment and not just at the end.
        void LevelRelease(uint32_t) override
        {
            ++releases;
            hovered = selection->GetHoveredEntity();
        }
    } watcher;
    watcher.selection = selection;
    world->GetManagerAccess()->AddManager(&watcher);
    ASSERT_TRUE(world->ReleaseLevel(0));
    // The watcher is a local object, so it must leave the hub before the test returns; TearDown
    // releases the world after that.
    world->GetManagerAccess()->RemoveManager(&watcher);
    // The recorded pointer starts as null, so the check below means something only if the watcher
    // was really called.
    ASSERT_EQ(watcher.releases, 1);
    EXPECT_EQ(watcher.hovered, nullptr) << "the crate, deleted with the level, was still hovered";
    EXPECT_EQ(selection->GetHoveredEntity(), nullptr);
}

// A property is set from the console as section, dot, name and value, in any mix of capitals. The
// line has the same effect as setting the property directly: 10 frames per second give a step of
// 0.1.
TEST_F(awdWorldManagerTest, TheSimConsoleLinesRetimeTheScheduler)
{
    kxInstruction* table = kxInstruction::s_GetInstance();
    ASSERT_NE(table, nullptr);
    EXPECT_TRUE(table->Execute(kxString("SIM.SimFramesPerSecond 10")));
    EXPECT_FLOAT_EQ(scheduler->GetStep(), 0.1f);
    EXPECT_EQ(world->GetSimFramesPerSecond(), 10u);
    EXPECT_TRUE(table->Execute(kxString("sim.maxsimupdates 7")));
    EXPECT_EQ(world->GetMaxSimUpdates(), 7u);
    EXPECT_FLOAT_EQ(scheduler->GetStep(), 0.1f);
    // A value that is no number changes nothing; a missing value is refused by the console.
    table->Execute(kxString("SIM.SimFramesPerSecond fast"));
    // After the rejected text the rate must still be the earlier 10, and not a 0 left over from a
    // failed conversion.
    EXPECT_EQ(world->GetSimFramesPerSecond(), 10u);
    EXPECT_TRUE(Reported(kxERR_FAILED, "Invalid value 'fast' for SIM.SimFramesPerSecond"));
    EXPECT_FALSE(table->Execute(kxString("SIM.SimFramesPerSecond")));
    EXPECT_FLOAT_EQ(scheduler->GetStep(), 0.1f);
}

// A hidden entity is recorded in the hidden list, so a release that looked at the live list alone
// could miss it. The world is released here without a ReleaseLevel call before it, which means
// Release must take down the standing level as well.
TEST_F(awdWorldManagerTest, ReleasingTheWorldWithALevelStandingDeletesItsHiddenEntitiesToo)
{
    // Leak detection at the end of this test's process is the check that matters here.
    ASSERT_TRUE(world->LoadMission("Data\\Design\\Mission\\Mission_Test2.mis", nullptr, nullptr, 18, false));
    WriteFile("Data/Design/Crate.class", std::string("[ENTITY]\nType = ITEM\n") + aenTypeEnumLine());
    aenEntityManager* entities = world->GetEntityManager();
    aenEntity* crate = entities->CreateEntity("crate", "Data\\Design\\Crate.class", 0, false, 0, 0, 0, 0, 0, 0);
    ASSERT_NE(crate, nullptr);
    aenEntityManager::s_SetEntityHidden(crate->GetUID(), true);
    ASSERT_TRUE(entities->IsHidden(crate->GetUID()));
    world->Release();
    EXPECT_FALSE(world->IsLevelCreated());
}
