// The multiplayer profile: its localised defaults, the station lists built from the base mission,
// the profile file's layout and versions, the setters that write it, and the safe write.
#include "APPLI/AppliData/adtMultiplayerProfile.h"
#include "KXLIB/OverlayWidget/moWidgetManager.h"
#include "tests/APPLI/AppliData/adtTestSupport.h"
#include "tests/KXLIB/Core/kxFileTestFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace
{
// Runs the multiplayer profile against real files in the fixture's folder. A test writes a base
// mission, station files or a hand-made profile and checks what Load makes of them, or calls a
// setter and checks what reached the disk. The default texts come from the widget manager that the
// fixture installs, so it has to be in place before Load. Where storage matters, a second profile
// object plays the next run, which separates what was saved from what merely stayed in memory.
constexpr const char* BASE_PATH = "Data/Design/Mission/base_mission.mis";
constexpr const char* PROFILE_PATH = "Save/profile.dat";

std::string Narrow(const kxWString& wide)
{
    return kxToNarrowString(wide).GetText();
}

// Copies into standard strings so that whole lists compare by content and a mismatch prints
// readably.
std::vector<std::string> List(const kxVString& list)
{
    std::vector<std::string> out;
    for (const kxString& s : list)
        out.push_back(s.GetText());
    return out;
}

class adtMultiplayerProfileTest : public kxFileTestFolder
{
protected:
    void SetUp() override
    {
        // The base class goes first because the paths used from here on are relative to the folder
        // it sets up.
        kxFileTestFolder::SetUp();
        std::filesystem::create_directories("Save");
        moWidgetManager::s_Set(&widgets);
        widgets.SetText("&NoName", kxToWideString(kxString("?")));
        widgets.SetText("&DefaultAlias", kxToWideString(kxString("Chief")));
        // The trailing carriage return is deliberate: the defaults test expects "A game" without
        // it.
        widgets.SetText("&DefaultGameDesc", kxToWideString(kxString("A game\r")));
    }
    void TearDown() override
    {
        // The manager is a member of this fixture, so the process-wide pointer must be cleared
        // before it is destroyed, or later code would find a dangling pointer.
        moWidgetManager::s_Set(nullptr);
        kxFileTestFolder::TearDown();
    }

    // The name is what a StationN key of the base mission refers to; displayName becomes the Name
    // value that GetStationNames returns.
    static void WriteStation(const char* name, const char* displayName)
    {
        adtWriteFile(std::string("Data/Design/FireStation/") + name + ".cfg",
                     std::string("[FIRESTATION]\nName = ") + displayName + "\nUnit01 = Truck\n");
    }

    moWidgetManager widgets;
    adtReportCapture reports;
};
} // namespace

TEST_F(adtMultiplayerProfileTest, LoadWithoutAFileGivesTheDefaults)
{
    adtMultiplayerProfile profile;
    profile.Load();
    EXPECT_EQ(Narrow(profile.GetAlias()), "Chief");
    EXPECT_EQ(Narrow(profile.GetGameDescription()), "A game") << "carriage returns removed";
    EXPECT_STREQ(profile.GetAddress().GetText(), adtMultiplayerProfile::DEFAULT_ADDRESS);
    EXPECT_EQ(profile.GetGameMode(), 0);
    EXPECT_EQ(profile.GetSharedMission(), 0);
    EXPECT_EQ(profile.GetCoopMission(), 0);
    // The only number here whose default is not 0. Other tests store 0 or 2 to tell a stored
    // difficulty from the default.
    EXPECT_EQ(profile.GetDifficulty(), 1);
    for (int32_t slot = 0; slot < adtMultiplayerProfile::SLOTS; ++slot)
        EXPECT_EQ(profile.GetChosenStation(slot), 0);
    EXPECT_TRUE(profile.GetStationFiles().empty()) << "no base mission, no station";
    EXPECT_FALSE(std::filesystem::exists(PROFILE_PATH)) << "loading writes nothing";
    EXPECT_TRUE(reports.Reports().empty()) << reports.All();
}

TEST_F(adtMultiplayerProfileTest, TheStationListEndsAtTheFirstMissingKey)
{
    // Lost, used by one case below, gets no file on purpose.
    WriteStation("Station0", "&North");
    WriteStation("Station1", "&South");
    WriteStation("Station3", "&East");
    struct Case
    {
        const char* name;
        // The lines placed under [COOPERATIVE], where the station keys are read.
        const char* cooperative;
        std::vector<std::string> files;
        // Can be shorter than files. With Station1 = Lost, files holds three entries and names
        // two, so index 1 is Lost in one list and &East in the other.
        std::vector<std::string> names;
    } cases[] = {
        {"Station0, Station1 and Station3 offer two", "Station0 = Station0\nStation1 = Station1\nStation3 = Station3\n",
         {"Station0", "Station1"}, {"&North", "&South"}},
        {"no Station0 offers none", "Station1 = Station1\nStation2 = Station3\n", {}, {}},
        {"a station file that fails adds no name", "Station0 = Station0\nStation1 = Lost\nStation2 = Station3\n",
         {"Station0", "Lost", "Station3"}, {"&North", "&East"}},
        {"an empty value ends the list", "Station0 = Station3\nStation1 =\nStation2 = Station0\n", {"Station3"}, {"&East"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        adtWriteFile(BASE_PATH, std::string("[MISSION]\nName = base_mission\n[COOPERATIVE]\n") + c.cooperative);
        adtMultiplayerProfile profile;
        profile.Load();
        EXPECT_EQ(List(profile.GetStationFiles()), c.files);
        EXPECT_EQ(List(profile.GetStationNames()), c.names);
    }
}

TEST_F(adtMultiplayerProfileTest, AtMostTwentyStationsAreOffered)
{
    std::string cooperative;
    // Keys run from Station0 to Station24. The first twenty are kept, so the last one offered is
    // S19.
    for (int n = 0; n < 25; ++n)
        cooperative += "Station" + std::to_string(n) + " = S" + std::to_string(n) + "\n";
    adtWriteFile(BASE_PATH, "[COOPERATIVE]\n" + cooperative);
    adtMultiplayerProfile profile;
    profile.Load();
    ASSERT_EQ(profile.GetStationFiles().size(), static_cast<size_t>(adtMultiplayerProfile::MAX_STATIONS));
    EXPECT_STREQ(profile.GetStationFiles().back().GetText(), "S19");
    // None of the S files exists, so the cap is shown on the files while the names stay empty.
    EXPECT_TRUE(profile.GetStationNames().empty());
}

TEST_F(adtMultiplayerProfileTest, TheProfileFileHasItsByteLayout)
{
    adtMultiplayerProfile profile;
    profile.Load();
    // Station 5 is stored although no base mission offers any station: the setter does not check
    // the value against the list.
    profile.SetChosenStation(2, 5);
    profile.SetAddress(kxString("10.0.0.7"));
    const std::string expected = adtBytes()
                                     .Begin()
                                     .U8(1)
                                     .I32(0).I32(0).I32(5).I32(0)
                                     .Wide(u"Chief")
                                     .Narrow("10.0.0.7")
                                     .Wide(u"A game")
                                     .I32(0).I32(0).I32(0).I32(1)
                                     .End()
                                     .data;
    EXPECT_EQ(adtReadFile(PROFILE_PATH), expected);
}

TEST_F(adtMultiplayerProfileTest, ChangingTheDifficultyWritesTheProfileForTheNextRun)
{
    {
        adtMultiplayerProfile profile;
        profile.Load();
        profile.SetDifficulty(2);
    }
    // SetDifficulty stored the alias along with the difficulty. Changing the default now would
    // reveal a Load that preferred the widget text.
    widgets.SetText("&DefaultAlias", kxToWideString(kxString("Someone else")));
    adtMultiplayerProfile next;
    next.Load();
    EXPECT_EQ(next.GetDifficulty(), 2);
    EXPECT_EQ(Narrow(next.GetAlias()), "Chief") << "the stored alias, not the default of this run";
    EXPECT_TRUE(reports.Reports().empty()) << reports.All();
}

TEST_F(adtMultiplayerProfileTest, EverySetterWritesTheWholeProfile)
{
    // The second special character needs both bytes of its UTF-16 unit, so storing the alias as
    // single bytes would lose it. Its check therefore compares UTF-16 text and does not go through
    // Narrow.
    const std::u16string alias = u"Capitaine \u00e9\u4e2d";
    struct Case
    {
        const char* name;
        std::function<void(adtMultiplayerProfile&)> set;
        // Runs twice per case: on the changed object, then on a fresh one loaded from disk.
        std::function<bool(const adtMultiplayerProfile&)> check;
    } cases[] = {
        {"alias", [&](adtMultiplayerProfile& p) { p.SetAlias(kxWString(alias.c_str())); },
         [&](const adtMultiplayerProfile& p) { return std::u16string(p.GetAlias().GetText()) == alias; }},
        {"address", [](adtMultiplayerProfile& p) { p.SetAddress(kxString("192.168.1.20")); },
         [](const adtMultiplayerProfile& p) { return std::string(p.GetAddress().GetText()) == "192.168.1.20"; }},
        {"description", [](adtMultiplayerProfile& p) { p.SetGameDescription(kxWString(u"Night shift")); },
         [](const adtMultiplayerProfile& p) { return std::u16string(p.GetGameDescription().GetText()) == u"Night shift"; }},
        {"game mode", [](adtMultiplayerProfile& p) { p.SetGameMode(1); },
         [](const adtMultiplayerProfile& p) { return p.GetGameMode() == 1; }},
        {"shared mission", [](adtMultiplayerProfile& p) { p.SetSharedMission(3); },
         [](const adtMultiplayerProfile& p) { return p.GetSharedMission() == 3; }},
        {"cooperative mission", [](adtMultiplayerProfile& p) { p.SetCoopMission(4); },
         [](const adtMultiplayerProfile& p) { return p.GetCoopMission() == 4; }},
        {"difficulty", [](adtMultiplayerProfile& p) { p.SetDifficulty(0); },
         [](const adtMultiplayerProfile& p) { return p.GetDifficulty() == 0; }},
        {"chosen station", [](adtMultiplayerProfile& p) { p.SetChosenStation(3, 2); },
         [](const adtMultiplayerProfile& p) { return p.GetChosenStation(3) == 2 && p.GetChosenStation(0) == 0; }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Each case starts from the defaults, so a value saved by an earlier case cannot satisfy a
        // later check. The removal bypasses the platform layer, hence the flush of its directory
        // cache.
        std::filesystem::remove(PROFILE_PATH);
        plFlushDirectoryCache();
        adtMultiplayerProfile profile;
        profile.Load();
        c.set(profile);
        EXPECT_TRUE(c.check(profile));
        adtMultiplayerProfile next;
        next.Load();
        EXPECT_TRUE(c.check(next));
    }
    EXPECT_TRUE(reports.Reports().empty()) << reports.All();
}

TEST_F(adtMultiplayerProfileTest, AChosenStationOutsideTheSlotsChangesAndWritesNothing)
{
    adtMultiplayerProfile profile;
    profile.Load();
    // Valid slots are 0 to 3, so 4 and -1 are the nearest values outside on either side.
    profile.SetChosenStation(4, 1);
    profile.SetChosenStation(-1, 1);
    // Load writes nothing by itself, so a file here could only come from one of the two setters.
    EXPECT_FALSE(std::filesystem::exists(PROFILE_PATH));
    EXPECT_EQ(profile.GetChosenStation(4), 0);
}

TEST_F(adtMultiplayerProfileTest, StoredVersionsDecideTheChosenStations)
{
    // The part that all versions share. Its numbers 1, 2, 3 and 0 differ from the defaults, so
    // reading the station block wrongly, which shifts everything by 16 bytes, would show in the
    // checks.
    const adtBytes tail = adtBytes().Wide(u"Ann").Narrow("1.2.3.4").Wide(u"Desc").I32(1).I32(2).I32(3).I32(0).End();
    struct Case
    {
        const char* name;
        std::string bytes;
        // Expected choice of slot 2, the third station number: 3 where the block is present, 0 for
        // version 0, which has none.
        int32_t station2;
        size_t versionReports;
    } cases[] = {
        {"version 0 has no chosen stations", adtBytes().Begin().U8(0).data + tail.data, 0, 0},
        {"version 1 has them", adtBytes().Begin().U8(1).I32(1).I32(2).I32(3).I32(1).data + tail.data, 3, 0},
        {"a newer version is reported and read as version 1",
         adtBytes().Begin().U8(2).I32(1).I32(2).I32(3).I32(1).data + tail.data, 3, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The capture is shared by the cases, so without this the count of one would include the
        // reports of those before it.
        reports.Clear();
        adtWriteFile(PROFILE_PATH, c.bytes);
        adtMultiplayerProfile profile;
        profile.Load();
        EXPECT_EQ(profile.GetChosenStation(2), c.station2);
        EXPECT_EQ(Narrow(profile.GetAlias()), "Ann");
        EXPECT_STREQ(profile.GetAddress().GetText(), "1.2.3.4");
        EXPECT_EQ(Narrow(profile.GetGameDescription()), "Desc");
        EXPECT_EQ(profile.GetGameMode(), 1);
        EXPECT_EQ(profile.GetSharedMission(), 2);
        EXPECT_EQ(profile.GetCoopMission(), 3);
        EXPECT_EQ(profile.GetDifficulty(), 0);
        EXPECT_EQ(reports.Texts(kxERR_FAILED).size(), c.versionReports) << reports.All();
    }
}

TEST_F(adtMultiplayerProfileTest, ACutProfileFileKeepsTheDefaultsOfWhatIsMissing)
{
    // An alias that announces 4 GiB of text, then nothing.
    adtWriteFile(PROFILE_PATH, adtBytes().Begin().U8(1).I32(0).I32(1).I32(0).I32(0).U32(0xFFFFFFF0u).U8('A').data);
    adtMultiplayerProfile profile;
    profile.Load();
    // Slot 1 lies before the cut and keeps its stored value. The address and the difficulty lie
    // after it and keep their defaults.
    EXPECT_EQ(profile.GetChosenStation(1), 1);
    EXPECT_STREQ(profile.GetAddress().GetText(), adtMultiplayerProfile::DEFAULT_ADDRESS);
    EXPECT_EQ(profile.GetDifficulty(), 1);
}

TEST_F(adtMultiplayerProfileTest, AFailedWriteKeepsTheLastGoodFileAndTellsThePlayer)
{
    adtMultiplayerProfile profile;
    profile.Load();
    profile.SetDifficulty(2);
    const std::string good = adtReadFile(PROFILE_PATH);
    ASSERT_FALSE(good.empty());
    // Puts a folder with a file in it where the save needs its new file, so the write fails before
    // it can touch the good profile.
    adtWriteFile("Save/profile.dat~new/blocker", "x");
    profile.SetDifficulty(0);
    EXPECT_EQ(adtReadFile(PROFILE_PATH), good);
    // Collected before the explicit Save below, so the single report belongs to SetDifficulty(0).
    std::vector<std::string> failed = reports.Texts(kxERR_FAILED);
    ASSERT_EQ(failed.size(), 1u) << reports.All();
    EXPECT_EQ(failed[0], "Unable to save file 'save\\profile.dat'");
    // The folder still blocks the write; a direct Save tells the caller through its result.
    EXPECT_FALSE(profile.Save());

    // The next run gets difficulty 2 from the last good file, not the 0 that could not be saved.
    adtMultiplayerProfile next;
    next.Load();
    EXPECT_EQ(next.GetDifficulty(), 2);
}
