// Fire stations and reinforcements over mission and station files written by the test into its own
// working folder, with entities of the level group made by the spatial fixture.
#include "CORE/CoreGameLoop/cglSFrameInfo.h"
#include "KXLIB/Core/kxStreamBin.h"
#include "tests/KXLIB/Core/kxErrorCapture.h"
#include "SIMU/SimuActor/sacActiveEntityList.h"
#include "SIMU/SimuActor/sacCoCapacity.h"
#include "SIMU/SimuActor/sacCoDamageState.h"
#include "SIMU/SimuActor/sacCoUnit.h"
#include "SIMU/SimuBase/sbGridManager.h"
#include "SIMU/SimuBase/sbHooks.h"
#include "SIMU/SimuBase/sbMissionSettings.h"
#include "SIMU/SimuBase/sbSimUtil.h"
#include "SIMU/SimuBase/sbCommandRights.h"
#include "SIMU/SimuBase/sbSimuSettings.h"
#include "SIMU/SimuFire/sfiFireManager.h"
#include "SIMU/SimuPath/spCoPath.h"
#include "SIMU/SimuAnim/sanCoAnimPlayer.h"
#include "SIMU/SimuWorld/swFireStation.h"
#include "SOUND/SoundWorld/snwSound3DObject.h"
#include "SIMU/SimuWorld/swFireStationManager.h"
#include "tests/SIMU/SimuBase/sbSpatialTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace
{
// ofstream opens a file but makes no folder, so the parent folders are created first. Binary mode
// keeps each \n as one byte on Windows too. Opening truncates, so a test may write the same path
// again, and the temporary stream closes at the end of its statement, before the caller loads the
// file.
void WriteFile(const std::string& path, const std::string& text)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// Unit keys count from 1 and are padded to two digits: units = 3 gives Unit01=unit_1 to
// Unit03=unit_3. The strike text holds whole key lines and goes last, because they must fall under
// the [AIRSTRIKE] heading, which is written even with no keys after it.
std::string StationFile(const char* name, int units, bool air = false, const char* strike = "")
{
    std::string text = "[FIRESTATION]\nName=" + std::string(name) + "\nAirSupport=" + (air ? "1" : "0") + "\n";
    for (int i = 1; i <= units; ++i)
    {
        char line[32];
        std::snprintf(line, sizeof line, "Unit%.2d=unit_%d\n", i, i);
        text += line;
    }
    return text + "[AIRSTRIKE]\n" + strike;
}
} // namespace

// Each test states its mission as key lines for LoadMission, which writes and loads them and
// builds the stations. It then drives the manager with grants, calls and Tick, and reads back
// station states, unit poses and the active list. The station files come from SetUp, so a mission
// can name ground_a, ground_b, big or air.
class swFireStationTest : public sbSpatialFixture
{
protected:
    void SetUp() override
    {
        sbSpatialFixture::SetUp();
        ASSERT_TRUE(sbSimuSettings::s_Create());
        ASSERT_TRUE(sbSimUtil::s_Create());
        // A fixed seed makes whatever the simulation draws at random the same in each run.
        sbSimUtil::s_SetSeed(1234);
        ASSERT_NE(sbMissionSettings::s_Create(), nullptr);
        WriteFile("Data/Design/FireStation/ground_a.cfg", StationFile("Ground A", 3));
        WriteFile("Data/Design/FireStation/ground_b.cfg", StationFile("Ground B", 2));
        // 25 units are more than a station takes, for the test of the limit of 20.
        WriteFile("Data/Design/FireStation/big.cfg", StationFile("Big", 25));
        // One unit with the strike values that the tests count on: the strike falls 1 s after the
        // station is on site, the station leaves 2 s after that, and the kill power of 40 fades
        // out at 500.
        WriteFile("Data/Design/FireStation/air.cfg",
                  StationFile("Air", 1, true,
                              "BeforeDuration=1\nAfterDuration=2\nRadius=300\nPower=10\nKillRadius=500\nKillPower=40\n"));
        // The multiplayer flag belongs to the class and outlives a manager, so it is set here
        // whatever an earlier test left in it.
        swFireStationManager::s_SetMultiplayer(false);
        sbGetHooks().vocalMessage = &swFireStationTest::OnVoice;
        s_voices = 0;
    }
    // The hook goes first, so that nothing said during the release is counted. The stations are
    // released while the mission settings, the random numbers and the simulation settings they
    // were built with still exist, and the base fixture goes last.
    void TearDown() override
    {
        sbGetHooks().vocalMessage = nullptr;
        stations.Release();
        sbMissionSettings::s_Destroy();
        sbSimUtil::s_Destroy();
        sbSimuSettings::s_Destroy();
        sbSpatialFixture::TearDown();
    }
    // Static, because the hook takes a plain function address and no fixture object. For the same
    // reason the count is a static member, which SetUp puts back to 0. Other voices may pass
    // through the hook and are not counted.
    static void OnVoice(const char* voice, const char*, const int32_t*, void*)
    {
        if (std::string(voice) == "VOCAL_AIR_SUPPORT_CALLED")
            ++s_voices;
    }

    // The body follows the [FIRESTATION] heading, so callers pass bare key lines. The result of
    // the load is dropped; a mission that did not load shows in the tests' checks on the stations.
    void LoadMission(const std::string& body)
    {
        WriteFile("Data/Design/Mission/stations.mis", "[FIRESTATION]\n" + body);
        (void)sbMissionSettings::s_GetInstance()->Load("Data\\Design\\Mission\\stations.mis");
        // Must follow the load, since the stations are built from the mission settings as they
        // stand now.
        stations.Init(&active, &fire);
    }
    // The number of updates matters as well as the total time, because a station changes state
    // update by update: after a call without ETA, two ticks of 0.5 s bring it to the site, while
    // one tick of 1 s leaves it just arrived.
    void Tick(swFireStationManager& m, float dt, int count = 1)
    {
        cglSFrameInfo step{dt, dt, 0, 0.0f, 0.0f, 1.0f, 0};
        for (int i = 0; i < count; ++i)
            m.Update(&step);
    }
    // The entity gets a plain pointer, while the fixture's components list owns the object and
    // must outlive its use. The id has to be the one that belongs to C: the tests fetch components
    // by id and static_cast them, which checks nothing.
    template <class C>
    C* Give(weEntity* entity, uint16_t id)
    {
        auto c = std::make_unique<C>();
        c->Init(entity, entity->GetPropertySet(), id);
        entity->AddComponent(c.get());
        // Taken before the move, which leaves c empty.
        C* raw = c.get();
        components.push_back(std::move(c));
        return raw;
    }
    // The name is what ties a waypoint to a station: locstart, the spawn point, an underscore and
    // the number of the arriving unit, as in locstart2_1.
    weEntity* Waypoint(const char* name, float x, float y, float heading)
    {
        weEntity* e = nullptr;
        MakePositioned(sbENTITY_WAYPOINT, sbTestPose(x, y, 0.0f, heading), &e);
        e->SetName(name);
        return e;
    }

    // Init hands the addresses of the list and the fire manager to the stations. Members are
    // destroyed in reverse order, so declared before the stations these two outlive them.
    sacActiveEntityList active;
    sfiFireManager fire;
    swFireStationManager stations;
    static inline int s_voices = 0;
};

// The settings count reinforcements from 1 and GetReinforcement from 0, so Reinforcement2 with its
// ETA of 30 and spawn point 2 is index 1. The fifth name is dropped.
TEST_F(swFireStationTest, FiveReinforcementsInTheSettingsBuildFour)
{
    LoadMission("InitialDispatch=ground_a\nInitialDispatchSpawnPoint=3\n"
                "Reinforcement1=ground_a\nReinforcement2=ground_b\nReinforcement3=ground_a\n"
                "Reinforcement4=ground_b\nReinforcement5=ground_a\nReinforcement2ETA=30\nReinforcement2SpawnPoint=2\n");
    ASSERT_NE(stations.GetInitialDispatch(), nullptr);
    EXPECT_EQ(stations.GetInitialDispatch()->GetSpawnPoint(), 3);
    EXPECT_EQ(stations.GetInitialDispatch()->GetDispatchOrder(), 999);
    ASSERT_EQ(stations.GetReinforcements().size(), 4u);
    EXPECT_TRUE(stations.HasDispatch());
    EXPECT_STREQ(stations.GetReinforcement(1)->GetName().GetText(), "Ground B");
    EXPECT_FLOAT_EQ(stations.GetReinforcement(1)->GetETA(), 30.0f);
    EXPECT_EQ(stations.GetReinforcement(1)->GetSpawnPoint(), 2);
    for (int i = 0; i < 4; ++i)
    {
        // Until a station is called its dispatch order is a placeholder, 1001 to 1004 here and 999
        // for the initial dispatch. A call replaces it with a running number from 0.
        EXPECT_EQ(stations.GetReinforcement(i)->GetDispatchOrder(), 1001 + i);
        EXPECT_EQ(stations.GetReinforcement(i)->GetState(), swSTATION_NOT_GRANTED);
    }
}

// Every peer of a network game builds the stations alike: the initial dispatch belongs to the host's
// slot whatever this peer's player, the stations per player to their chosen owners, and in shared
// mode every reinforcement to the host's slot too, while every player commands them all.
TEST_F(swFireStationTest, StationOwnersAreThePeersOwnAloneAndTheSameOnEveryPeerOfANetworkGame)
{
    sbSimuSettings* settings = sbSimuSettings::s_Get();
    sbMissionSettings* mission = sbMissionSettings::s_GetInstance();
    // Slot s belongs to player s, so the owner found on a station tells which slot it was taken
    // from.
    for (int32_t s = 0; s < sbMissionSettings::NETWORK_STATIONS; ++s)
    {
        mission->networkStations[s] = "ground_b";
        mission->networkStationOwners[s] = s;
    }
    // In the solo row local player 2 owns both stations. With stations per player the host's slot
    // 0 has the initial dispatch and slot 1 the second reinforcement, whether the local player is
    // 0, 2 or 3. In shared mode both belong to slot 0, and another player may command them.
    const struct
    {
        bool network;
        bool perPlayer; // cooperative mode; shared mode without
        int32_t localPlayer;
        int32_t initialOwner;
        int32_t secondOwner; // of the second reinforcement
        bool othersCommand;  // another player commands the second reinforcement's units
    } cases[] = {{false, false, 2, 2, 2, false}, {true, true, 2, 0, 1, false}, {true, true, 0, 0, 1, false},
                 {true, true, 3, 0, 1, false},   {true, false, 0, 0, 0, true},  {true, false, 1, 0, 0, true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.network) + " " + std::to_string(c.perPlayer) + " " + std::to_string(c.localPlayer));
        settings->networkGame = c.network;
        settings->perPlayerStations = c.perPlayer;
        settings->localPlayer = c.localPlayer;
        // The stations of the previous row go before new ones are built. The settings are changed
        // above, ahead of LoadMission, because owners are given while the stations are built.
        stations.Release();
        LoadMission("InitialDispatch=ground_a\nReinforcement1=ground_a\nReinforcement2=ground_a\n");
        ASSERT_NE(stations.GetInitialDispatch(), nullptr);
        EXPECT_EQ(stations.GetInitialDispatch()->GetOwner(), c.initialOwner);
        ASSERT_NE(stations.GetReinforcement(1), nullptr);
        EXPECT_EQ(stations.GetReinforcement(1)->GetOwner(), c.secondOwner);
        // A player who is not the owner: 3, or 2 if the owner were 3.
        const int32_t other = c.secondOwner == 3 ? 2 : 3;
        EXPECT_TRUE(sbMayCommand(c.secondOwner, c.secondOwner));
        EXPECT_EQ(sbMayCommand(c.secondOwner, other), c.othersCommand);
    }
    settings->networkGame = false;
    settings->perPlayerStations = false;
    settings->localPlayer = 0;
}

// Reinforcement2 has no name, so reading stops there and Reinforcement3 is not reached: one
// station, not two. Without an InitialDispatch key there is no initial station and the getter
// gives null.
TEST_F(swFireStationTest, AnEmptyReinforcementNameEndsTheList)
{
    LoadMission("Reinforcement1=ground_a\nReinforcement3=ground_b\n");
    EXPECT_EQ(stations.GetInitialDispatch(), nullptr);
    EXPECT_EQ(stations.GetReinforcements().size(), 1u);
}

// The station is initialised directly, without a manager. Of the 25 classes in the file the first
// 20 are kept, so the last index, 19, holds unit_20.
TEST_F(swFireStationTest, AStationFileReadsAtMostTwentyUnitClassesAndMissingFilesLeaveItEmpty)
{
    swFireStation big;
    big.Init("big", 1, 0.0f, &active, nullptr, 0, &fire);
    ASSERT_EQ(big.GetUnitClasses().size(), 20u);
    EXPECT_STREQ(big.GetUnitClasses()[19].GetText(), "unit_20");
    EXPECT_STREQ(big.GetName().GetText(), "Big");

    swFireStation none;
    // No such file was written. Init still leaves a usable station with no units, no air support
    // and a kill radius of 0.
    none.Init("nowhere", 1, 5.0f, &active, nullptr, 0, &fire);
    EXPECT_TRUE(none.GetUnitClasses().empty());
    EXPECT_FALSE(none.IsAirSupport());
    EXPECT_FLOAT_EQ(none.GetKillRadius(), 0.0f);
}

// A grant carries one flag for each reinforcement. The first grant opens station 0; the second,
// for stations 1 and 2, has to wait. The count of 2 includes the grant in force, and it falls to 1
// once the player's call uses up the first and the second takes effect.
TEST_F(swFireStationTest, ASecondGrantWaitsUntilAStationOfTheFirstIsCalled)
{
    LoadMission("Reinforcement1=ground_a\nReinforcement2=ground_b\nReinforcement3=ground_a\n");
    stations.GrantReinforcements({true, false, false, false});
    stations.GrantReinforcements({false, true, true, false});
    EXPECT_EQ(stations.GetGrantCount(), 2u);
    EXPECT_EQ(stations.GetReinforcement(0)->GetState(), swSTATION_GRANTED);
    EXPECT_EQ(stations.GetReinforcement(1)->GetState(), swSTATION_NOT_GRANTED);

    stations.CallReinforcement(0, false); // the player takes the first grant
    EXPECT_EQ(stations.GetReinforcement(0)->GetState(), swSTATION_TRAVELLING);
    // The dispatch order now comes from the counter, which starts at 0; the next call below gets
    // 1, whether a player or a script makes it.
    EXPECT_EQ(stations.GetReinforcement(0)->GetDispatchOrder(), 0);
    EXPECT_EQ(stations.GetReinforcement(1)->GetState(), swSTATION_GRANTED);
    EXPECT_EQ(stations.GetReinforcement(2)->GetState(), swSTATION_GRANTED);
    EXPECT_EQ(stations.GetGrantCount(), 1u);

    stations.CallReinforcement(1, true); // a script call keeps the queue
    EXPECT_EQ(stations.GetReinforcement(1)->GetDispatchOrder(), 1);
    EXPECT_EQ(stations.GetGrantCount(), 1u);
}

// Station 0 is already on its way, so the grant has nothing left to open. Queued, it would hold
// back later grants for a call that cannot come.
TEST_F(swFireStationTest, AGrantOfOnlyTravellingStationsIsNotQueued)
{
    LoadMission("Reinforcement1=ground_a\nReinforcement2=ground_b\n");
    stations.CallReinforcement(0, true);
    stations.GrantReinforcements({true, false, false, false});
    EXPECT_EQ(stations.GetGrantCount(), 0u);
}

// With an ETA of 1 s the second tick of 0.5 s completes the journey; both values are exact in
// float, so no rounding delays it. The arrived state lasts a single update, and later updates
// leave the station on site.
TEST_F(swFireStationTest, AStationTravelsArrivesForOneTickAndStaysOnSite)
{
    LoadMission("Reinforcement1=ground_a\nReinforcement1ETA=1\n");
    stations.CallReinforcement(0, true);
    Tick(stations, 0.5f);
    EXPECT_EQ(stations.GetReinforcement(0)->GetState(), swSTATION_TRAVELLING);
    Tick(stations, 0.5f);
    EXPECT_EQ(stations.GetReinforcement(0)->GetState(), swSTATION_ARRIVED);
    Tick(stations, 0.1f, 3);
    EXPECT_EQ(stations.GetReinforcement(0)->GetState(), swSTATION_ON_SITE);
    stations.CallReinforcement(0, true);
    EXPECT_EQ(stations.GetReinforcement(0)->GetState(), swSTATION_ON_SITE) << "only states 0 and 4 are called";
}

// Start locations are numbered by the units that are placed, not by their place in the station.
// The vehicle takes 1, the embarked rider is passed over and the walker takes 2, although he was
// added third.
TEST_F(swFireStationTest, ArrivalPlacesUnitsAtTheirStartLocationsAndSkipsEmbarkedFiremen)
{
    LoadMission("Reinforcement1=ground_a\nReinforcement1SpawnPoint=2\n");
    // Spelled with capitals, unlike the next name, to show that the case of a start location's
    // name does not matter.
    stations.AddStartLocation(Waypoint("LocStart2_1", 1000.0f, 2000.0f, 0.5f));
    stations.AddStartLocation(Waypoint("locstart2_2", 3000.0f, 4000.0f, 0.0f));
    weEntity *vehicle = nullptr, *rider = nullptr, *walker = nullptr;
    MakePositioned(sbENTITY_FIREVEHICLE, sbTestPose(0, 0), &vehicle);
    MakePositioned(sbENTITY_FIREMAN, sbTestPose(0, 0), &rider);
    MakePositioned(sbENTITY_FIREMAN, sbTestPose(0, 0), &walker);
    Give<sacCoUnit>(vehicle, weCOMP_SAC_UNIT);
    auto* path = Give<spCoPath>(vehicle, weCOMP_SP_PATH);
    path->SetForwardSpeed(12.0f);
    Give<sacCoCapacity>(rider, weCOMP_SAC_CAPACITY)->SetEmbarked(true);
    sbSimuSettings::s_Get()->localPlayer = 0;
    swFireStation* s = stations.GetReinforcement(0);
    s->AddUnit(vehicle);
    s->AddUnit(rider);
    s->AddUnit(walker);
    kxVector<uint32_t> firemen;
    stations.CollectUnitsOfType(sbENTITY_FIREMAN, firemen);
    // Embarked or not, both firemen are counted, and the station need not have been called yet.
    EXPECT_EQ(firemen.size(), 2u);

    stations.CallReinforcement(0, true);
    // The mission gives no ETA, so the first update after the call is the arrival.
    Tick(stations, 0.04f);
    ASSERT_EQ(s->GetState(), swSTATION_ARRIVED);
    sbSPosition pose;
    static_cast<sbCoSimplePosition*>(vehicle->GetComponent(weCOMP_SB_ENTITY_POSITION))->GetPosition(pose);
    EXPECT_FLOAT_EQ(pose.x, 1000.0f);
    EXPECT_FLOAT_EQ(pose.y, 2000.0f);
    // The vehicle is set down facing half a turn away from its waypoint, 0.5 plus pi. Its forward
    // speed of 12 becomes a current speed of 1200, a hundred times as much.
    EXPECT_NEAR(pose.heading, 0.5f + 3.1415927f, 1e-5f);
    EXPECT_FLOAT_EQ(path->GetCurrentSpeed(), 1200.0f);
    static_cast<sbCoSimplePosition*>(walker->GetComponent(weCOMP_SB_ENTITY_POSITION))->GetPosition(pose);
    EXPECT_FLOAT_EQ(pose.x, 3000.0f) << "the embarked fireman took no number";
    static_cast<sbCoSimplePosition*>(rider->GetComponent(weCOMP_SB_ENTITY_POSITION))->GetPosition(pose);
    EXPECT_FLOAT_EQ(pose.x, 0.0f);
    // The vehicle and the walker; the rider is left out of the active list as well.
    EXPECT_EQ(active.GetCount(), 2u);
}

// A start location the level lacks is said (station, location, unit); that unit stays where it is and
// the others still arrive.
TEST_F(swFireStationTest, AMissingStartLocationIsReportedAndLeavesOnlyItsUnit)
{
    LoadMission("Reinforcement1=ground_a\nReinforcement1SpawnPoint=2\n");
    stations.AddStartLocation(Waypoint("locstart2_1", 1000.0f, 2000.0f, 0.0f));
    // Number 2 is missing on purpose. The third man must still take number 3: a missing location
    // uses up its number and does not shift the men behind it.
    stations.AddStartLocation(Waypoint("locstart2_3", 5000.0f, 6000.0f, 0.0f));
    weEntity* men[3] = {};
    swFireStation* s = stations.GetReinforcement(0);
    for (weEntity*& man : men)
    {
        MakePositioned(sbENTITY_FIREMAN, sbTestPose(0, 0), &man);
        s->AddUnit(man);
    }
    sbSimuSettings::s_Get()->localPlayer = 0;
    // Hides the fixture's own capture and is made just before the call, so that the count of one
    // report covers the arrival alone.
    kxErrorCapture capture{kxERR_FAILED};
    stations.CallReinforcement(0, true);
    Tick(stations, 0.04f);
    ASSERT_EQ(s->GetState(), swSTATION_ARRIVED);
    const std::vector<std::string> reports = capture.Texts(kxERR_FAILED);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NE(reports[0].find("spawn point 2: the level has no start location locstart2_2"), std::string::npos)
        << reports[0];
    EXPECT_NE(reports[0].find("(" + std::to_string(men[1]->GetUID()) + ") stays where it is"), std::string::npos)
        << reports[0];
    const float expected[3] = {1000.0f, 0.0f, 5000.0f};
    for (int i = 0; i < 3; ++i)
    {
        sbSPosition pose;
        static_cast<sbCoSimplePosition*>(men[i]->GetComponent(weCOMP_SB_ENTITY_POSITION))->GetPosition(pose);
        EXPECT_FLOAT_EQ(pose.x, expected[i]) << "fireman " << i + 1;
    }
    // The man without a start location is not entered in the active list.
    EXPECT_EQ(active.GetCount(), 2u);
}

// Adds the grid and the fire level that a strike works on, and an air station with one plane. The
// tests aim at (1000, 1000); a strike needs an update to arrive, one to be on site and then the
// countdown of 1 s, which makes three ticks of 1 s.
class swAirStrikeTest : public swFireStationTest
{
protected:
    void SetUp() override
    {
        // The base comes first: it creates the settings and writes air.cfg, which the mission
        // below names.
        swFireStationTest::SetUp();
        ASSERT_TRUE(grid.Init(20, 20));
        ASSERT_TRUE(fire.LevelCreate(0, nullptr, &grid)); // the strike finds hot points through the grid
        LoadMission("Reinforcement1=air\n");
        air = stations.GetReinforcement(0);
        ASSERT_TRUE(air->IsAirSupport());
        auto* position = MakePositioned(sbENTITY_FIREVEHICLE, sbTestPose(0, 0), &plane);
        position->SetGrid(&grid);
        Give<sacCoCapacity>(plane, weCOMP_SAC_CAPACITY);
        air->AddUnit(plane);
    }
    // Makes somebody with 100 of 100 life points, so that the points left show the damage
    // directly. The entity is also entered in the grid cell under it, a cell being 100 wide:
    // (1250, 1000) is cell 12, 10. Positions must stay below 2000, the edge of the 20 cells.
    sacCoDamageState* Person(uint16_t type, float x, float y)
    {
        weEntity* e = nullptr;
        MakePositioned(type, sbTestPose(x, y), &e);
        auto* damage = Give<sacCoDamageState>(e, weCOMP_SAC_DAMAGE_STATE);
        damage->SetMaxLifePoints(100.0f);
        damage->SetLifePoints(100.0f);
        grid.SetCellFlag(static_cast<int32_t>(x / 100), static_cast<int32_t>(y / 100), 0x0040, e);
        return damage;
    }
    sbGridManager grid;
    swFireStation* air = nullptr;
    weEntity* plane = nullptr;
};

// At 250 of the kill radius of 500 half the kill power of 40 is left, so the fireman drops from
// 100 to 80. The civilian at 501 is just outside. The item, only 100 away, would lose 32 if
// strikes hurt items.
TEST_F(swAirStrikeTest, KillPowerFallsWithDistanceToZeroAtTheKillRadius)
{
    sacCoDamageState* near = Person(sbENTITY_FIREMAN, 1000.0f + 250.0f, 1000.0f);
    sacCoDamageState* far = Person(sbENTITY_CIVIL, 1000.0f, 1000.0f + 501.0f);
    sacCoDamageState* item = Person(sbENTITY_ITEM, 1000.0f, 1100.0f);
    stations.GrantAirSupport();
    EXPECT_EQ(air->GetState(), swSTATION_GRANTED);
    stations.PerformAirSupport(mmPnt3<float>(1000.0f, 1000.0f, 0.0f)); // random radius 0: no scatter
    EXPECT_EQ(s_voices, 1);
    EXPECT_EQ(air->GetState(), swSTATION_TRAVELLING);
    Tick(stations, 0.5f, 2); // arrives, on site
    EXPECT_FALSE(air->IsStruck());
    Tick(stations, 0.5f, 2); // before countdown of 1 s
    ASSERT_TRUE(air->IsStruck());
    EXPECT_FLOAT_EQ(near->GetLifePoints(), 80.0f);
    EXPECT_FLOAT_EQ(far->GetLifePoints(), 100.0f);
    EXPECT_FLOAT_EQ(item->GetLifePoints(), 100.0f);
    // Two ticks of 1 s use up the AfterDuration of 2, and the station is free to be called again.
    Tick(stations, 1.0f, 2);
    EXPECT_EQ(air->GetState(), swSTATION_NOT_GRANTED);
    bool movedOut = false;
    // The plane must be listed as moving out; other entries may stand beside it, so the whole list
    // is searched.
    for (const sacActiveEntity& e : active.GetEntries())
        movedOut |= e.object == plane && e.kind == sacACTIVE_MOVE_OUT;
    EXPECT_TRUE(movedOut);
}

// The hot point lies 100 from the target, inside the radius of 300. It loses the power of 10 times
// the efficiency of 0.5, so 50 becomes 45; unlike the kill power, this does not fall with
// distance.
TEST_F(swAirStrikeTest, HotPointsLoseThePowerScaledByTheAgentAndABadAgentIsReported)
{
    weEntity* hotEntity = nullptr;
    sfiCoHotPoint* hot = MakeHotPoint(sbTestPose(1100.0f, 1000.0f), true, 100.0f, 100.0f, &hotEntity);
    hot->SetIntensity(50.0f);
    hot->SetFireType(1);
    // The hot point has to be known to the fire manager and stand in the grid, or the strike would
    // not find it.
    fire.OnEntityEnterLevel(0, hotEntity);
    auto* hotPosition = static_cast<sbCoEntityPosition*>(hotEntity->GetComponent(weCOMP_SB_ENTITY_POSITION));
    hotPosition->SetGrid(&grid);
    hotPosition->AddToGrid();
    auto* capacity = static_cast<sacCoCapacity*>(plane->GetComponent(weCOMP_SAC_CAPACITY));
    capacity->SetFireAgent(2);
    // The efficiency is stored at the fire type plus four times the agent: type 1 and agent 2 give
    // index 9.
    capacity->SetEfficiency(1 + 4 * 2, 0.5f);
    stations.PerformAirSupport(mmPnt3<float>(1000.0f, 1000.0f, 0.0f));
    Tick(stations, 1.0f, 3);
    ASSERT_TRUE(air->IsStruck());
    EXPECT_FLOAT_EQ(hot->GetIntensity(), 45.0f);

    // A fire agent beyond the table: reported, nothing removed.
    capacity->SetFireAgent(5);
    // The first strike has to run out before the station can be called a second time.
    Tick(stations, 1.0f, 2);
    ASSERT_EQ(air->GetState(), swSTATION_NOT_GRANTED);
    stations.PerformAirSupport(mmPnt3<float>(1000.0f, 1000.0f, 0.0f));
    Tick(stations, 1.0f, 3);
    EXPECT_FLOAT_EQ(hot->GetIntensity(), 45.0f);
    bool reported = false;
    // rfind with position 0 compares the start of the text only, so the rest of the report may
    // vary.
    for (const kxCapturedReport& r : capture.Reports())
        reported |= r.text.rfind("Bad Fire Agent on fire", 0) == 0;
    EXPECT_TRUE(reported);
}

// The request number 0 means that no animation is asked for. The request starts with the arrival,
// lasts through the strike and is dropped when the station leaves, while the sound is asked for
// once and not again.
TEST_F(swAirStrikeTest, TheArrivingAirUnitPlaysItsStrikeAnimationAndSoundUntilItLeaves)
{
    auto* player = Give<sanCoAnimPlayer>(plane, weCOMP_SAN_ANIM_PLAYER);
    kxVector<sanSAnimDscr> tags(1);
    // The strike looks for AIRSTRIKE, as the report in the next test shows, and finds this
    // spelling too.
    tags[0].tag = kxString("AirStrike");
    player->SetAnimTags(tags);
    auto* sound = Give<snwSound3DObject>(plane, weCOMP_SNW_SOUND3D_OBJECT);
    stations.PerformAirSupport(mmPnt3<float>(1000.0f, 1000.0f, 0.0f));
    EXPECT_EQ(player->GetCurrentRequest(), 0) << "nothing before the unit arrives";
    EXPECT_TRUE(sound->GetPlayRequests().empty());
    Tick(stations, 0.5f, 1); // arrives
    ASSERT_NE(player->GetCurrentRequest(), 0);
    EXPECT_STREQ(player->GetRequestedAnim().tag.GetText(), "AirStrike");
    EXPECT_FLOAT_EQ(player->GetRequestedValue(), 250.0f);
    ASSERT_EQ(sound->GetPlayRequests().size(), 1u);
    EXPECT_STREQ(sound->GetPlayRequests()[0].GetText(), "AIRSTRIKE");
    Tick(stations, 1.0f, 2); // on site, struck
    ASSERT_TRUE(air->IsStruck());
    EXPECT_NE(player->GetCurrentRequest(), 0) << "the animation runs through the strike";
    Tick(stations, 1.0f, 2); // the after countdown ends: the unit leaves
    ASSERT_EQ(air->GetState(), swSTATION_NOT_GRANTED);
    EXPECT_EQ(player->GetCurrentRequest(), 0) << "its animation request is cancelled";
    EXPECT_EQ(sound->GetPlayRequests().size(), 1u);
}

// The player has no tag to match, which gives a report but must not stop the strike itself.
TEST_F(swAirStrikeTest, AnAirUnitWithoutTheStrikeTagIsReportedAndStillStrikes)
{
    Give<sanCoAnimPlayer>(plane, weCOMP_SAN_ANIM_PLAYER); // one empty slot
    stations.PerformAirSupport(mmPnt3<float>(1000.0f, 1000.0f, 0.0f));
    Tick(stations, 1.0f, 3);
    EXPECT_TRUE(air->IsStruck());
    bool reported = false;
    for (const kxCapturedReport& r : capture.Reports())
        reported |= r.text.rfind("AnimTag 'AIRSTRIKE' not found\nin entity", 0) == 0;
    EXPECT_TRUE(reported);
}

// CallAirSupport is the player's order, while PerformAirSupport, used by the other tests, carries
// the strike out. In a network game the order alone must leave the station as it was.
TEST_F(swAirStrikeTest, InANetworkGameTheCallHasNoLocalEffect)
{
    swFireStationManager::s_SetMultiplayer(true);
    stations.CallAirSupport(mmPnt3<float>(1000.0f, 1000.0f, 0.0f));
    EXPECT_EQ(air->GetState(), swSTATION_NOT_GRANTED);
    swFireStationManager::s_SetMultiplayer(false);
}

// The first grant opens station 1 and the second waits. The script call sends station 0 off
// without touching the queue, so two grants and a dispatch counter of 1 are what the save has to
// bring back.
TEST_F(swFireStationTest, SaveAndLoadRestoreStatesGrantsAndCounter)
{
    LoadMission("InitialDispatch=ground_b\nReinforcement1=ground_a\nReinforcement2=ground_b\n");
    stations.GrantReinforcements({false, true, false, false});
    stations.GrantReinforcements({true, false, false, false});
    stations.CallReinforcement(0, true);
    stations.GetReinforcement(0)->SetTarget(mmPnt3<float>(1, 2, 3));
    kxStreamBin out;
    out.SetDirection(kxSTREAM_WRITE);
    ASSERT_TRUE(stations.LevelSerialize(0, out, 0));
    const std::vector<uint8_t> bytes = Bytes(out);

    swFireStationManager back;
    // The stations are built from the mission settings still loaded; reading the save then puts
    // their states, grants and targets back.
    back.Init(&active, &fire);
    kxStreamBin in;
    ForReading(in, bytes);
    ASSERT_TRUE(back.LevelSerialize(0, in, 0));
    EXPECT_EQ(back.GetGrantCount(), 2u);
    EXPECT_EQ(back.GetDispatchCounter(), 1);
    EXPECT_EQ(back.GetReinforcement(0)->GetState(), swSTATION_TRAVELLING);
    EXPECT_EQ(back.GetReinforcement(1)->GetState(), swSTATION_GRANTED);
    EXPECT_FLOAT_EQ(back.GetReinforcement(0)->GetTarget().z, 3.0f);

    // Cut short anywhere: reading stops with false, never past the end.
    for (size_t cut = 0; cut < bytes.size(); cut += 3)
    {
        SCOPED_TRACE(cut);
        // A new manager for each cut, so that nothing read from a shorter piece carries over. The
        // cuts start with an empty stream and stay short of the full length.
        swFireStationManager partial;
        partial.Init(&active, &fire);
        kxStreamBin shortIn;
        ForReading(shortIn, std::vector<uint8_t>(bytes.begin(), bytes.begin() + cut));
        EXPECT_FALSE(partial.LevelSerialize(0, shortIn, 0));
    }
}
