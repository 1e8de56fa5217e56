// The briefing page's initial dispatch and reinforcement lines, read from a mission loaded on a small
// simulation level: the dispatch's units counted by kind without regard to case and shown in name
// order, "%d " and the kind's translation or its plural form, five lines at most; the reinforcement
// stations' names in their order; nothing without a dispatch.
#include "VIEW/ViewPanel/vpPageBriefing.h"

#include "SIMU/SimuWorld/swCampaignManager.h"
#include "SIMU/SimuWorld/swFireStation.h"
#include "SIMU/SimuWorld/swFireStationManager.h"
#include "SIMU/SimuWorld/swMission.h"
#include "tests/VIEW/ViewPanel/vpUnitPanelsTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace
{
class vpPageBriefingLines : public vpUnitPanelsFixture
{
protected:
    // The mission of the FIRESTATION lines given, loaded as the current mission.
    swFireStationManager* LoadMission(const std::string& stations)
    {
        std::filesystem::create_directories("Data/Design/FireStation");
        for (const char* name : {"BriefNorth", "BriefSouth", "BriefEast"})
            std::ofstream(std::string("Data/Design/FireStation/") + name + ".cfg")
                << "[FIRESTATION]\nName = &" << name << "\n";
        std::ofstream("Data/Design/Mission/vpBriefing.mis") << "[FIRESTATION]\n" << stations;
        swCampaignManager* campaign = level.GetSimu()->GetCampaignManager();
        EXPECT_TRUE(campaign->LoadMission("Data\\Design\\Mission\\vpBriefing.mis"));
        return campaign->GetMission()->GetFireStationManager();
    }
    static std::vector<std::u16string> Texts(const std::vector<kxWString>& lines)
    {
        std::vector<std::u16string> out;
        for (const kxWString& line : lines)
            out.emplace_back(line.GetText());
        return out;
    }
};

TEST_F(vpPageBriefingLines, TheDispatchIsCountedByKindInNameOrderAndTheStationsFollowTheirOrder)
{
    for (const auto& [key, text] : {std::pair{"&alpha_Plural", u"Alphas"}, {"&Beta", u"Beta unit"},
                                    {"&delta", u"Delta unit"}, {"&Epsilon_Plural", u"Epsilons"},
                                    {"&Gamma", u"Gamma unit"}, {"&Zeta", u"Zeta unit"},
                                    {"&BriefNorth", u"North station"}, {"&BriefSouth", u"South station"},
                                    {"&BriefEast", u"East station"}})
        widgets->GetTextManager().SetText(key, kxWString(text));
    swFireStationManager* stations = LoadMission("InitialDispatch = BriefNorth\nReinforcement1 = BriefSouth\n"
                                                 "Reinforcement2 = BriefEast\nReinforcement3 = BriefSouth\n");
    ASSERT_NE(stations->GetInitialDispatch(), nullptr);
    // Six kinds, "&alpha" spelled twice: the sixth in name order (Zeta) is dropped.
    for (const char* kind : {"&Zeta", "&alpha", "&Gamma", "&ALPHA", "&Epsilon", "&Beta", "&delta", "&Epsilon"})
    {
        weEntity* unit = Make(sbENTITY_FIREMAN, 400.0f + 100.0f * float(entities.size()), 400.0f);
        Unit(unit)->GetProps().publicName = kind;
        stations->GetInitialDispatch()->AddUnit(unit);
    }
    EXPECT_EQ(Texts(vpPageBriefing::DispatchLines()),
              (std::vector<std::u16string>{u"2 Alphas", u"1 Beta unit", u"1 Delta unit", u"2 Epsilons", u"1 Gamma unit"}));
    EXPECT_EQ(Texts(vpPageBriefing::ReinforcementLines()),
              (std::vector<std::u16string>{u"South station", u"East station", u"South station"}));

    // A mission without an initial dispatch or reinforcements has no lines.
    LoadMission("");
    EXPECT_TRUE(vpPageBriefing::DispatchLines().empty());
    EXPECT_TRUE(vpPageBriefing::ReinforcementLines().empty());
}
} // namespace
