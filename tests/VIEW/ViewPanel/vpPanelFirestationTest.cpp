// The fire station panels and their unit frames on stations and units made in the test: the state
// symbol, arrival time and tooltip of a station, what pressing its symbol does in each state (also
// through the press-station-button order of a network game), and what a unit frame shows (dead,
// embarked, passengers, gauges) and does when clicked (selection, letting an embarked fireman out).
#include "VIEW/ViewPanel/vpPanelFirestation.h"
#include "VIEW/ViewPanel/vpPanelUnitControl.h"

#include "CORE/CoreGameLoop/cglSFrameInfo.h"
#include "SIMU/SimuActor/sacCoDamageState.h"
#include "SIMU/SimuWorld/swFireStation.h"
#include "SIMU/SimuWorld/swFireStationManager.h"
#include "VIEW/ViewPanel/vpMessagesManager.h"
#include "tests/VIEW/ViewPanel/vpUnitPanelsTestSupport.h"

#include <gtest/gtest.h>

#include "SIMU/SimuBase/sbMissionSettings.h"

#include <filesystem>
#include <optional>
#include <fstream>

namespace
{
// Drives the fire station panels through their column, with stations and units built in the test.
// A station is made in a given state, gets its units, and is handed to a panel with SetStation;
// Update then carries its state and its units into the symbol, gauges and frames. Presses are
// checked by the voices queued, the selection, the recorded orders and the air support targeting
// flag. A panel keeps pointing at its station, so the tests detach it with SetStation(nullptr)
// before the station goes out of scope.
class vpPanelFirestationTest : public vpUnitPanelsFixture
{
protected:
    void SetUp() override
    {
        vpUnitPanelsFixture::SetUp();
        MakeStationWidgets();
        // The column gets the message area here, which is how the voices a station triggers can be
        // read back from messages.
        ASSERT_TRUE(column.Init(nullptr, &cursors, &messages, nullptr));
        messages.Activate(true); // an inactive message area drops what it is given
        // Targeting is a static flag shared by all tests, so it is cleared before and after each
        // one; a test that stops early cannot pass it on.
        swFireStationManager::s_SetAirSupportTargeting(false);
    }
    void TearDown() override
    {
        swFireStationManager::s_SetAirSupportTargeting(false);
        // The column is released before the base fixture takes down what the panels were built on.
        column.Release();
        vpUnitPanelsFixture::TearDown();
    }
    // A station of that name and arrival time in state; "Air" names the air support.
    std::unique_ptr<swFireStation> Station(int32_t state, float eta = 60.0f, const char* name = "TestStation",
                                           int32_t owner = 0)
    {
        // The settings file must be there before Init, which is given the station's name. The
        // temporary stream closes at the end of its statement, so the text is on disk by then. The
        // path is relative to the working directory.
        if (std::string(name) == "Air")
        {
            std::filesystem::create_directories("Data/Design/FireStation");
            std::ofstream("Data/Design/FireStation/Air.cfg") << "[FIRESTATION]\nAirSupport = 1\n";
        }
        auto station = std::make_unique<swFireStation>();
        station->Init(name, 0, eta, nullptr, nullptr, owner, nullptr);
        // The state is forced after Init, so a test can start at any stage without playing through
        // the earlier ones.
        station->SetState(state);
        return station;
    }
    weEntity* Fireman(const char* publicName = "&Fireman")
    {
        weEntity* e = Make(sbENTITY_FIREMAN, 400.0f + 100.0f * float(entities.size()), 400.0f);
        // The public name is a text key. The tooltip groups units by it, so a test can pass a
        // fireman off as a truck by name alone.
        Unit(e)->GetProps().publicName = publicName;
        Unit(e)->GetProps().icon = "ICON_FIREMAN";
        // Full life, 100 of 100, gives the life gauge a round maximum to check against.
        Damage(e)->SetMaxLifePoints(100.0f);
        Damage(e)->SetLifePoints(100.0f);
        return e;
    }
    // The cast is unchecked, so this is for entities that have the damage component.
    static sacCoDamageState* Damage(const weEntity* e)
    {
        return static_cast<sacCoDamageState*>(e->GetComponent(weCOMP_SAC_DAMAGE_STATE));
    }
    // The index is also the number in the widget names: panel 1 drives WID_STATION1 and its frames
    // WID_UNIT1_1 onwards.
    vpPanelFirestation& Panel(uint32_t k) { return column.GetStationPanel(k); }
    // Voice names in queue order, as plain strings, so that a test can compare the whole queue and
    // notice a message too many.
    std::vector<std::string> QueuedVoices() const
    {
        std::vector<std::string> out;
        for (const auto& m : messages.GetQueue())
            out.push_back(m.voice.GetText());
        return out;
    }
    static std::u16string Str(const kxWString& s) { return s.GetText(); }

    vpMessagesManager messages;
    vpPanelUnitControl column;
};

TEST_F(vpPanelFirestationTest, EachStateHasItsSymbolAndAnAvailableStationItsMinutes)
{
    // The unit is taken from the text manager, so the expected strings hold whatever text stands
    // behind the key.
    const std::u16string minutes = Str(widgets->GetTextManager().GetText("&ETA_minutes"));
    // Seconds are rounded up to whole minutes: 61 gives 2, 60 gives 1, and a single second still
    // gives 1. States 2 and 3 share the on-site symbol, 4 and 7 the locked one.
    const struct
    {
        int32_t state;
        float eta;
        const char* symbol;
        bool etaShown, gaugeShown, indicatorShown;
        std::u16string etaText;
    } cases[] = {
        {0, 61.0f, "WID_STATION_AVAILABLE", true, false, true, u"2 " + minutes},
        {0, 60.0f, "WID_STATION_AVAILABLE", true, false, true, u"1 " + minutes},
        {0, 1.0f, "WID_STATION_AVAILABLE", true, false, true, u"1 " + minutes},
        {1, 60.0f, "WID_STATION_INCOMING", false, true, false, u""},
        {2, 60.0f, "WID_STATION_ONSITE", false, false, false, u""},
        {3, 60.0f, "WID_STATION_ONSITE", false, false, false, u""},
        {4, 60.0f, "WID_STATION_LOCKED", false, false, false, u""},
        {7, 60.0f, "WID_STATION_LOCKED", false, false, false, u""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.state) + " " + std::to_string(c.eta));
        auto station = Station(c.state, c.eta);
        Panel(1).SetStation(station.get());
        EXPECT_EQ(Graphic(W("WID_STATION1_SYMBOL")), c.symbol);
        EXPECT_EQ(W("WID_STATION1_ETA")->IsVisible(), c.etaShown);
        EXPECT_EQ(W("PRO_STATION1_REMAINING_TIME")->IsVisible(), c.gaugeShown);
        EXPECT_EQ(W("WID_REINFORCEMENT_AVAIL1")->IsVisible(), c.indicatorShown);
        if (c.etaShown)
        {
            EXPECT_EQ(Str(W("WID_STATION1_ETA")->GetText()), c.etaText);
        }
        // Detached before the station is destroyed at the end of the loop body; a panel without a
        // station hides its whole row.
        Panel(1).SetStation(nullptr);
        EXPECT_FALSE(W("WID_STATION1")->IsVisible());
    }
}

TEST_F(vpPanelFirestationTest, PressingTheSymbolActsByState)
{
    weEntity* a = Fireman();
    weEntity* b = Fireman();
    weEntity* dead = Fireman();
    // An available station is called, or starts targeting if it is the air support. On site, an
    // ordinary station selects its units and the air support does nothing. Incoming and locked
    // stations ignore the press.
    const struct
    {
        int32_t state;
        const char* name;
        bool called, targeting, selects;
    } cases[] = {
        {0, "TestStation", true, false, false}, {1, "TestStation", false, false, false},
        {4, "TestStation", false, false, false}, {0, "Air", false, true, false},
        {3, "TestStation", false, false, true},  {3, "Air", false, false, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.state) + " " + c.name);
        // A voice left from the previous case would be counted as this one's.
        messages.ClearAllMessages();
        // Starting from a alone makes the two outcomes distinct: a and b if the press selects,
        // still a alone if it does not.
        Select({a});
        auto station = Station(c.state, 60.0f, c.name);
        station->AddUnit(a);
        station->AddUnit(b);
        station->AddUnit(dead);
        Panel(2).SetStation(station.get());
        // The unit dies after the panel has taken the station. It stays among the station's units,
        // but the press must leave it out of the selection.
        Unit(dead)->SetVitalState(sacVITAL_DEAD);
        Panel(2).Update(0.1f);
        EXPECT_TRUE(Press(W("WID_STATION2_SYMBOL")));
        const std::vector<std::string> voices = {"VOCAL_REINFORCEMENT_CALLED"};
        EXPECT_EQ(QueuedVoices(), c.called ? voices : std::vector<std::string>());
        EXPECT_EQ(swFireStationManager::s_IsAirSupportTargeting(), c.targeting);
        const std::vector<uint32_t> both = {a->GetUID(), b->GetUID()}, first = {a->GetUID()};
        EXPECT_EQ(SelectionIds(), c.selects ? both : first);
        EXPECT_TRUE(Press(W("WID_STATION2_SYMBOL"), MO_ACTION_DRAG)) << "other buttons are taken and ignored";
        swFireStationManager::s_SetAirSupportTargeting(false);
        // The three units are shared by all cases, so the dead one is revived for the next round.
        Unit(dead)->SetVitalState(sacVITAL_NORMAL);
        Panel(2).SetStation(nullptr);
    }
}

TEST_F(vpPanelFirestationTest, ANetworkPressWaitsForItsOrderAndAirSupportAimsForThePresserOnly)
{
    sbSimuSettings::s_Get()->networkGame = true;
    // The local player and the station's owner are both 1, so this peer is the one allowed to aim.
    sbSimuSettings::s_Get()->localPlayer = 1;
    vbaPanel::s_SetNetworkMode(true);
    auto air = Station(0, 60.0f, "Air", 1);
    Panel(3).SetStation(air.get());
    Press(W("WID_STATION3_SYMBOL"));
    // In network mode the press writes an order and does nothing else; targeting has to wait until
    // that order runs.
    EXPECT_FALSE(swFireStationManager::s_IsAirSupportTargeting());
    ASSERT_EQ(panelOrders.panelOrders.size(), 1u);
    EXPECT_EQ(panelOrders.panelOrders[0].name, "PressStationButton");
    EXPECT_EQ(panelOrders.panelOrders[0].widget, "WID_STATION3_SYMBOL");
    EXPECT_EQ(panelOrders.panelOrders[0].value, 1u);
    // Starts at -1 so that the value 1 can only have come from the lookup.
    int32_t owner = -1;
    EXPECT_TRUE(vpPanelFirestation::s_FindStationButton("WID_STATION3_SYMBOL", &owner));
    EXPECT_EQ(owner, 1);

    vbaPanel::s_SetNetworkMode(false); // while the frame's orders run
    vpPanelFirestation::s_OnStationButton("WID_STATION3_SYMBOL", 0, nullptr, 0); // another player's press
    EXPECT_FALSE(swFireStationManager::s_IsAirSupportTargeting());
    // The last argument is the player who pressed. The order runs on every peer, but targeting
    // begins only where that player is the local one.
    vpPanelFirestation::s_OnStationButton("WID_STATION3_SYMBOL", 0, nullptr, 1);
    EXPECT_TRUE(swFireStationManager::s_IsAirSupportTargeting());
    Panel(3).SetStation(nullptr);
}

// A station on site pressed in a network game: the order runs on every peer, and only the peer of
// the player who pressed it selects the station's units; another peer's selection stays as it was.
TEST_F(vpPanelFirestationTest, AnOnSiteStationsOrderSelectsItsUnitsForThePresserOnly)
{
    sbSimuSettings::s_Get()->networkGame = true;
    sbSimuSettings::s_Get()->localPlayer = 0;
    weEntity* mine = Fireman();
    weEntity* a = Fireman();
    weEntity* b = Fireman();
    // State 3 is on site, the state in which a press selects the station's units.
    auto station = Station(3);
    station->AddUnit(a);
    station->AddUnit(b);
    Panel(1).SetStation(station.get());
    Panel(1).Update(0.1f);
    // The local player is 0, so the first row is another player's press and the second this peer's
    // own.
    const struct
    {
        int32_t player;
        bool selects;
    } cases[] = {{1, false}, {0, true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.player);
        // A unit that does not belong to the station is selected first; it has to remain when
        // another player pressed and be replaced when this one did.
        Select({mine});
        vpPanelFirestation::s_OnStationButton("WID_STATION1_SYMBOL", 0, nullptr, c.player);
        const std::vector<uint32_t> theirs = {a->GetUID(), b->GetUID()}, own = {mine->GetUID()};
        EXPECT_EQ(SelectionIds(), c.selects ? theirs : own);
    }
    Panel(1).SetStation(nullptr);
    // The settings are shared, so the network flag is switched off again.
    sbSimuSettings::s_Get()->networkGame = false;
}

TEST_F(vpPanelFirestationTest, TheTooltipCountsUnitsByNameAndLongPlayerNamesAreCut)
{
    auto station = Station(3);
    // All four are firemen entities; the tooltip tells them apart by public name alone.
    for (const char* name : {"&Truck", "&Fireman", "&Fireman", "&Fireman"})
        station->AddUnit(Fireman(name));
    Panel(1).SetStation(station.get());
    auto text = [this](const char* key) { return Str(widgets->GetTextManager().GetText(key)); };
    // Three firemen use the _Plural key, one truck the plain key. The truck was added first but is
    // listed second, so the lines do not follow the order of adding.
    const std::u16string expected = text("TestStation") + u" " + text("&ReinforcementOnSite") + u"\n3 " +
                                    text("&Fireman_Plural") + u"\n1 " + text("&Truck") + u"\n";
    EXPECT_EQ(Str(Panel(1).GetTooltip()), expected);
    EXPECT_EQ(Str(W("WID_STATION1_SYMBOL")->GetHint()), expected);
    // The row: four frames right of the symbol, the station as wide as symbol, frames and 2.
    EXPECT_FLOAT_EQ(W("WID_STATION1")->GetWidth(), 4 * 30.0f + 36.0f + 2.0f);
    // The second frame starts after the symbol, a gap of 1 and one frame: 36 + 1 + 30 = 67 from
    // the station's left edge.
    EXPECT_FLOAT_EQ(W("WID_UNIT1_2")->GetX() - W("WID_STATION1")->GetX(), 36.0f + 1.0f + 30.0f);
    EXPECT_TRUE(W("WID_UNIT1_4")->IsVisible());
    // Four units take four frames; the fifth stays hidden.
    EXPECT_FALSE(W("WID_UNIT1_5")->IsVisible());

    // Twelve characters are kept whole while fourteen are cut to eleven, so a cut name is shorter
    // than the longest name shown in full.
    const struct
    {
        std::u16string name, shown;
    } names[] = {{u"FourteenChars!", u"FourteenCha"}, {u"TwelveChars!", u"TwelveChars!"}, {u"Bob", u"Bob"}};
    for (const auto& c : names)
    {
        Panel(1).SetPlayerName(kxWString(c.name.c_str()));
        EXPECT_EQ(Str(Panel(1).GetPlayerName()), c.shown);
    }
    Panel(1).SetStation(nullptr);
}

// The session's players by slot, as the network layer gives them.
bool SessionPlayer(int32_t slot, kxWString& name)
{
    const char16_t* names[] = {u"Host", u"AVeryLongPlayerName"};
    // Outside slots 0 and 1 it returns false and leaves the name as it was.
    if (slot < 0 || slot > 1)
        return false;
    name = kxWString(names[slot]);
    return true;
}

TEST_F(vpPanelFirestationTest, InACooperativeGameAnotherPlayersStationShowsLockedWithItsPlayersName)
{
    sbSimuSettings* simu = sbSimuSettings::s_Get();
    // Holds a value only if this test created the mission settings, so that the end destroys them
    // in that case and leaves existing ones alone.
    std::optional<sbMissionSettings*> made;
    if (!sbMissionSettings::s_GetInstance())
        made = sbMissionSettings::s_Create();
    sbMissionSettings* mission = sbMissionSettings::s_GetInstance();
    ASSERT_NE(mission, nullptr);
    mission->networkStationOwners[0] = 1; // reinforcement 1: the second player's
    mission->networkStationOwners[1] = 0; // reinforcement 2: this peer's
    // The name source is static, like the settings; it is set back to null at the end of the test.
    vpPanelUnitControl::s_SetPlayerNameSource(&SessionPlayer);
    // Both stations are on site and differ in their owner, 1 and 0, so a locked symbol can only
    // come from ownership.
    auto theirs = Station(3, 60.0f, "TestStation", 1);
    auto ours = Station(3, 60.0f, "TestStation", 0);

    // The other player's station is locked only with both flags on; with either one off it shows
    // its real state and no name.
    struct Case
    {
        bool network, perPlayer;
        const char* theirSymbol;
        bool nameShown;
    } cases[] = {
        {true, true, "WID_STATION_LOCKED", true},
        {true, false, "WID_STATION_ONSITE", false}, // shared stations
        {false, true, "WID_STATION_ONSITE", false}, // not a network game
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "network " << c.network << ", per player " << c.perPlayer);
        simu->networkGame = c.network;
        simu->perPlayerStations = c.perPlayer;
        simu->localPlayer = 0;
        // The first case leaves a name in the panel, which would spoil the check for an empty one
        // in the later cases.
        Panel(1).SetPlayerName(kxWString());
        Panel(1).SetStation(theirs.get());
        Panel(2).SetStation(ours.get());
        // Called once both panels have their stations, since the names depend on whose station
        // each panel shows.
        column.SetPlayerNames();
        EXPECT_EQ(Graphic(W("WID_STATION1_SYMBOL")), c.theirSymbol);
        EXPECT_EQ(Graphic(W("WID_STATION2_SYMBOL")), "WID_STATION_ONSITE");
        EXPECT_FALSE(W("WID_STATION2_ETA")->IsVisible()) << "one's own station shows no name";
        // The arrival time's widget doubles as the place for the owner's name, which is why its
        // visibility is checked on a station that is on site.
        EXPECT_EQ(W("WID_STATION1_ETA")->IsVisible(), c.nameShown);
        if (c.nameShown)
        {
            EXPECT_EQ(Str(Panel(1).GetPlayerName()), u"AVeryLongPl") << "cut to 11 characters";
            EXPECT_EQ(Str(W("WID_STATION1_ETA")->GetText()), u"AVeryLongPl");
        }
        else
            EXPECT_EQ(Str(Panel(1).GetPlayerName()), u"");
    }
    vpPanelUnitControl::s_SetPlayerNameSource(nullptr);
    Panel(1).SetStation(nullptr);
    Panel(2).SetStation(nullptr);
    if (made)
        sbMissionSettings::s_Destroy();
}

TEST_F(vpPanelFirestationTest, AnIncomingStationCountsDownAndAnnouncesItsArrivalOnce)
{
    weEntity* a = Fireman();
    auto station = Station(1, 90.0f);
    station->AddUnit(a);
    Panel(1).SetStation(station.get());
    Panel(1).Update(0.1f);
    auto* remaining = static_cast<moWidgetProgressBar*>(W("PRO_STATION1_REMAINING_TIME"));
    // The gauge takes its maximum from the station's arrival time, here 90 seconds.
    EXPECT_FLOAT_EQ(remaining->GetMaximum(), 90.0f);
    EXPECT_FALSE(W("WID_UNIT1_1_BACK")->IsVisible()) << "the units are not there yet";
    station->SetState(3);
    // This update is the first with the station on site, so it already counts towards the ten
    // seconds.
    Panel(1).Update(0.1f);
    EXPECT_EQ(Graphic(W("WID_STATION1_SYMBOL")), "WID_STATION_ONSITE");
    EXPECT_TRUE(W("BUT_UNIT1_1")->IsVisible());
    EXPECT_TRUE(W("WID_STATION1_UNITS_BACK")->IsVisible());
    // A unit that does not move: announced once it has stood for ten seconds on site.
    for (int i = 0; i < 98; ++i)
        Panel(1).Update(0.1f);
    // The update above and these 98 make 99 steps of 0.1, or 9.9 seconds, just short of the limit.
    EXPECT_TRUE(QueuedVoices().empty()) << "not before ten seconds";
    for (int i = 0; i < 30; ++i)
        Panel(1).Update(0.1f);
    // By now 12.9 seconds have passed. The queue holds exactly one voice, so the announcement is
    // not repeated in the updates after it.
    EXPECT_EQ(QueuedVoices(), std::vector<std::string>{"VOCAL_REINFORCEMENT_ARRIVED"});
    Panel(1).SetStation(nullptr);
}

// The units come on site where they set out and drive in: the arrival is announced when the
// station's vehicle stands at the scene, not when it sets out.
TEST_F(vpPanelFirestationTest, TheArrivalIsAnnouncedWhenTheVehicleHasDrivenIn)
{
    // The fireman stands still throughout; it is the truck's movement that has to hold the
    // announcement back.
    weEntity* crew = Fireman();
    weEntity* truck = Make(sbENTITY_FIREVEHICLE, 100.0f, 100.0f);
    auto station = Station(1, 30.0f);
    station->AddUnit(crew);
    station->AddUnit(truck);
    Panel(1).SetStation(station.get());
    Panel(1).Update(0.1f);
    station->SetState(3);
    auto* position = static_cast<sbCoSimplePosition*>(truck->GetComponent(weCOMP_SB_ENTITY_POSITION));
    ASSERT_NE(position, nullptr);
    // Three seconds of standing stay well below the ten after which a unit that does not move is
    // announced anyway.
    for (int i = 0; i < 30; ++i) // three seconds before it sets out (its route being planned)
        Panel(1).Update(0.1f);
    for (int i = 1; i <= 40; ++i) // four seconds on the way, 50 cm a tenth of a second
    {
        // The pose is read first and only x is changed, so the rest of the truck's placement is
        // kept.
        sbSPosition pose;
        position->GetPosition(pose);
        // From 150 in the first step to 2100 in the last. The truck moves before each update, so
        // no update finds it standing.
        pose.position.x = 100.0f + 50.0f * float(i);
        position->Place(pose);
        Panel(1).Update(0.1f);
    }
    EXPECT_TRUE(QueuedVoices().empty()) << "the truck is still on its way";
    // Four updates are 0.4 seconds of standing, too short to count as arrived.
    for (int i = 0; i < 4; ++i)
        Panel(1).Update(0.1f);
    EXPECT_TRUE(QueuedVoices().empty()) << "only just stopped";
    for (int i = 0; i < 20; ++i)
        Panel(1).Update(0.1f);
    // The truck has now stood for 2.4 seconds and been on site for 9.4. The ten-second wait is
    // therefore not over, and the voice must come from the truck having driven and stopped.
    EXPECT_EQ(QueuedVoices(), std::vector<std::string>{"VOCAL_REINFORCEMENT_ARRIVED"}) << "once";
    Panel(1).SetStation(nullptr);
}

// The first panel shows the station that brings the crew the mission starts with: its units come on
// site and drive in as a reinforcement's do, but they are no reinforcement: "Reinforcements have
// arrived" is not said for them (while the reinforcement called meanwhile is still on its way).
TEST_F(vpPanelFirestationTest, TheMissionsOwnStationArrivesUnannounced)
{
    weEntity* crew = Fireman();
    auto station = Station(1, 0.0f);
    station->AddUnit(crew);
    // Panel 0 is what makes the difference: the same standing fireman on panel 1 is announced
    // after ten seconds.
    Panel(0).SetStation(station.get());
    Panel(0).Update(0.1f);
    station->SetState(3);
    for (int i = 0; i < 150; ++i) // fifteen seconds on site, standing
        Panel(0).Update(0.1f);
    // Shows that the panel did notice the arrival, so the empty queue is not just a panel that was
    // left behind.
    EXPECT_EQ(Graphic(W("WID_STATION0_SYMBOL")), "WID_STATION_ONSITE");
    EXPECT_TRUE(QueuedVoices().empty());
    Panel(0).SetStation(nullptr);
}

// The remaining-time gauge of a called station empties as its units travel: full when they leave,
// near empty just before they arrive.
TEST_F(vpPanelFirestationTest, TheArrivalGaugeShowsTheTravelTimeLeft)
{
    weEntity* a = Fireman();
    auto station = Station(0, 90.0f);
    station->AddUnit(a);
    // The station is sent through Dispatch, not by setting the state, so that it runs its own
    // countdown from here on.
    station->Dispatch();
    ASSERT_EQ(station->GetState(), 1);
    Panel(1).SetStation(station.get());
    auto* remaining = static_cast<moWidgetProgressBar*>(W("PRO_STATION1_REMAINING_TIME"));
    cglSFrameInfo step{};
    float travelled = 0.0f;
    for (const float at : {0.0f, 30.0f, 80.0f})
    {
        SCOPED_TRACE(at);
        // The list holds points in time, while the station wants the time passed since the last
        // update: 0, 30 and then 50 seconds.
        step.dt = at - travelled;
        station->Update(&step);
        travelled = at;
        Panel(1).Update(0.1f);
        EXPECT_TRUE(remaining->IsVisible());
        // The gauge reads 90, 60 and 10. The tolerance is smaller than the panel's own step of
        // 0.1, so time counted by the panel as well would be noticed.
        EXPECT_NEAR(remaining->GetCurrent(), 90.0f - at, 0.01f);
    }
    Panel(1).SetStation(nullptr);
}

TEST_F(vpPanelFirestationTest, AFrameShowsItsUnitAndFreezesWhenItDies)
{
    weEntity* a = Fireman();
    auto station = Station(3);
    station->AddUnit(a);
    Panel(0).SetStation(station.get());
    // Frames count from 0 and their widgets from 1: frame 0 is WID_UNIT0_1.
    vpUnitStatFrame& frame = Panel(0).GetFrame(0);
    // The frame uses the small version of the unit's icon, its name with _SMALL added.
    EXPECT_EQ(Graphic(W("WID_UNIT0_1_ICON")), "ICON_FIREMAN_SMALL");
    EXPECT_FLOAT_EQ(frame.GetLife()->GetMaximum(), 100.0f);
    Damage(a)->SetLifePoints(40.0f);
    Panel(0).Update(0.1f);
    EXPECT_FLOAT_EQ(frame.GetLife()->GetCurrent(), 40.0f);
    EXPECT_TRUE(W("BUT_UNIT0_1")->IsVisible());

    Unit(a)->SetVitalState(sacVITAL_DEAD);
    Panel(0).Update(0.1f);
    EXPECT_EQ(Graphic(W("WID_UNIT0_1_SYMBOL1")), "WID_UNIT_SYMBOL_DEAD");
    EXPECT_TRUE(W("WID_UNIT0_1_SYMBOL1")->IsVisible());
    EXPECT_FALSE(W("BUT_UNIT0_1")->IsVisible());
    EXPECT_FALSE(W("BUT_UNIT0_1")->IsEnabled());
    // Life is changed after death to see whether the frame still reads it; the gauge has to stay
    // at 40, the last value taken while the unit lived.
    Damage(a)->SetLifePoints(90.0f);
    Panel(0).Update(0.1f);
    EXPECT_FLOAT_EQ(frame.GetLife()->GetCurrent(), 40.0f) << "frozen";
    Panel(0).SetStation(nullptr);
}

TEST_F(vpPanelFirestationTest, AClickSelectsTheUnitAloneAndShiftTogglesIt)
{
    weEntity* a = Fireman();
    weEntity* b = Fireman();
    auto station = Station(3);
    station->AddUnit(a);
    station->AddUnit(b);
    Panel(0).SetStation(station.get());
    // The button pressed is that of unit a in all four rows. When shift adds it, it goes to the
    // end, which is why the third row expects b before a.
    const struct
    {
        const char* what;
        std::vector<const weEntity*> before;
        bool shift;
        std::vector<const weEntity*> after;
    } cases[] = {
        {"plain click", {b}, false, {a}},
        {"plain click on a selected unit", {a, b}, false, {a}},
        {"shift adds", {b}, true, {b, a}},
        {"shift on a selected unit removes it", {a, b}, true, {b}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Each case builds its selection from nothing, since the one before it ends with units
        // selected.
        Events()->PushEntityDeselected(0);
        for (const weEntity* e : c.before)
            Events()->PushEntitySelected(e->GetUID());
        services->GetInput().shift = c.shift;
        EXPECT_TRUE(Press(W("BUT_UNIT0_1")));
        std::vector<uint32_t> expected;
        for (const weEntity* e : c.after)
            expected.push_back(e->GetUID());
        EXPECT_EQ(SelectionIds(), expected);
        // The frame's background is brought up to date by this call, so it comes before the
        // graphic is checked.
        Panel(0).RefreshSelection();
        // Unit a is missing from the result only in the last row, where b alone is left; there its
        // frame must show the unselected background.
        EXPECT_EQ(Graphic(W("WID_UNIT0_1")), c.after.size() == 1 && c.after[0] == b ? "WID_STATION_BACK_UNIT_NOSELECT"
                                                                                    : "WID_STATION_BACK_UNIT_SELECT");
    }
    // Shift is released so that it does not stay held for whatever uses the input next.
    services->GetInput().shift = false;
    Panel(0).SetStation(nullptr);
}

TEST_F(vpPanelFirestationTest, AnEmbarkedFiremansFrameLetsHimOutAndAVehicleCountsItsPassengers)
{
    weEntity* a = Fireman();
    weEntity* b = Fireman();
    weEntity* truck = Make(sbENTITY_FIREVEHICLE, 800.0f, 800.0f);
    Capacity(truck)->GetUnitSet()->embarkCapacity = 4;
    auto station = Station(3);
    station->AddUnit(a);
    station->AddUnit(b);
    station->AddUnit(truck);
    Panel(0).SetStation(station.get());
    ASSERT_TRUE(Unit(truck)->Embark(a));
    ASSERT_TRUE(Unit(truck)->Embark(b));
    // The passenger count is written by hand. The symbol takes its number from it: 2 gives
    // PASSENGER2, and 0, set at the end, hides the symbol.
    Capacity(truck)->GetUnitSet()->nbEmbarkedEntities = 2;
    Panel(0).Update(0.1f);
    EXPECT_EQ(Graphic(W("WID_UNIT0_3_SYMBOL1")), "WID_UNIT_SYMBOL_PASSENGER2");
    EXPECT_EQ(Graphic(W("WID_UNIT0_1_SYMBOL1")), "WID_UNIT_SYMBOL_EMBARKED");
    EXPECT_EQ(Graphic(W("WID_UNIT0_1")), "WID_STATION_BACK_UNIT_NOSELECT");

    // The reader is allocated before the press, so that the events the press pushes are there for
    // it to find.
    const uint32_t reader = Events()->AllocConsumer();
    Press(W("BUT_UNIT0_1"));
    ASSERT_EQ(panelOrders.panelOrders.size(), 1u);
    EXPECT_EQ(panelOrders.panelOrders[0].name, "CmdDebark");
    // The order goes to the vehicle, with the fireman as its target: it is the truck that lets him
    // out.
    EXPECT_EQ(panelOrders.panelOrders[0].units, std::vector<uint32_t>{truck->GetUID()});
    EXPECT_EQ(panelOrders.panelOrders[0].target, a->GetUID());
    bool selected = false;
    // Passing null fetches the first event and passing an event the one after it, until null ends
    // the loop. The conversion is checked before its uid is read.
    for (wbEvent* e = Events()->GetNext(reader, nullptr); e; e = Events()->GetNext(reader, e))
        if (e->type == vbaEVENT_ENTITY_SELECTED && vbaInterfaceEvent::s_From(e) &&
            vbaInterfaceEvent::s_From(e)->GetUid() == a->GetUID())
            selected = true;
    EXPECT_TRUE(selected);
    // The reader is handed back once its events have been looked through.
    Events()->FreeConsumer(reader);

    Capacity(truck)->GetUnitSet()->nbEmbarkedEntities = 0;
    Panel(0).Update(0.1f);
    EXPECT_FALSE(W("WID_UNIT0_3_SYMBOL1")->IsVisible());
    Panel(0).SetStation(nullptr);
}
} // namespace
