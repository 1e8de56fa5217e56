// The message line over the demo as a player meets it, in process through the real window loop
// (llvmpipe), seeded, at 800 x 600 and 1024 x 768: the first truck parks and lets its crew out without
// "Reinforcements have arrived" being said (the crew the mission starts with is no reinforcement; the
// reinforcement called meanwhile is still on its way), and at the start camera's view the crew stands
// clear of the message line above the unit frames; the reinforcement's arrival a minute later is said.
// The view with its panels is written to
// "MessageLine_<width>x<height>.png" beside the test.
#include "APPLI/AppliMain/amaMainApplication.h"
#include "DISPLAY/DisplayUnit/duCoUnit.h"
#include "KXLIB/OverlayWidget/moWidget.h"
#include "KXLIB/SceneObject/sgActor.h"
#include "VIEW/ViewPanel/vpMessagesManager.h"
#include "VIEW/ViewPanel/vpPanelGame.h"
#include "WORLD/WorldEntity/weComponentType.h"
#include "tests/APPLI/AppliMain/amaPlayFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

namespace
{
constexpr uint32_t SEED = 20261217;
}

class amaMessageLinePlay : public amaCrewPlayFixture, public testing::WithParamInterface<std::pair<int32_t, int32_t>>
{
protected:
    void SetUp() override
    {
        tsGameFixture::SetUp(); // the size of the parameter, not the play tests' 640 x 480
        SetScreenSize(GetParam().first, GetParam().second);
    }
    static vpPanelGame* Game()
    {
        return vwMainInterface::s_GetInstance()->GetGameInterface()->GetMainPanel()->GetPanelGame();
    }
    // Whether the message line says that a reinforcement arrived.
    static bool ArrivalSaid()
    {
        const vpMessagesManager* messages = Game()->GetMessagesManager();
        for (const vpMessageEntry& m : messages->GetQueue())
            if (std::string(m.voice.GetText()) == "VOCAL_REINFORCEMENT_ARRIVED")
                return true;
        return false;
    }
};

TEST_P(amaMessageLinePlay, TheFirstTruckArrivesUnannouncedAndItsCrewStandsClearOfTheMessageLine)
{
    amaMainApplication application;
    ASSERT_TRUE(Start(application));
    Seed(SEED);
    ASSERT_EQ(engine->GetBackBufferWidth(), GetParam().first);
    bool said = false;
    RunUntil(*controller, 30.0f, [&] {
        said = said || ArrivalSaid();
        aenEntity* e = Entities()->FindEntityByName(kxString("truck1"));
        auto* unit = e ? dynamic_cast<sacCoSimuActor*>(e->GetComponent(weCOMP_SAC_UNIT)) : nullptr;
        if (unit && !truck && !unit->GetPassengers().empty())
        {
            truck = unit;
            crew.assign(unit->GetPassengers().begin(), unit->GetPassengers().end());
        }
        return truck && unit->GetPassengers().empty() && Now() > 20.0f;
    }, 200000);
    ASSERT_NE(truck, nullptr) << "the demo station sends a truck with its crew";
    ASSERT_TRUE(truck->GetPassengers().empty()) << "the crew got out";
    EXPECT_FALSE(said) << "\"Reinforcements have arrived\" as the mission's own crew came";

    // The start camera's view with the play panels, the crew standing still.
    Settle();
    BackToPlay(*controller);
    controller->GetScheduler()->GetGameClock()->SetScale(1.0f);
    controller->GetWorldManager()->SetPause(true);
    Turn(3);
    const moWidget* line = Game()->GetMessagesManager()->GetArea();
    ASSERT_NE(line, nullptr);
    const float left = line->GetX(), top = line->GetY(), right = left + line->GetWidth(),
                bottom = top + line->GetHeight();
    std::printf("message line (%.0f, %.0f)-(%.0f, %.0f)\n", left, top, right, bottom);
    for (uint32_t uid : crew)
    {
        const aenEntity* man = Entities()->FindEntityByUID(uid);
        const auto* unit = static_cast<const duCoUnit*>(man->GetComponent(weCOMP_DU_UNIT));
        ASSERT_NE(unit, nullptr);
        int32_t x0 = 1 << 30, y0 = 1 << 30, x1 = -(1 << 30), y1 = -(1 << 30);
        const mmPnt3<float>& lo = unit->GetMeshBoxMin();
        const mmPnt3<float>& hi = unit->GetMeshBoxMax();
        for (int i = 0; i < 8; ++i)
        {
            mmPnt3<float> corner(i & 1 ? hi.x : lo.x, i & 2 ? hi.y : lo.y, i & 4 ? hi.z : lo.z), world;
            mmTransformPoint(world, unit->GetActor()->GetWorldMatrix(), corner);
            const auto [px, py] = Pixel(world);
            x0 = std::min(x0, px), x1 = std::max(x1, px), y0 = std::min(y0, py), y1 = std::max(y1, py);
        }
        SCOPED_TRACE(testing::Message() << "fireman " << uid << " drawn in (" << x0 << ", " << y0 << ")-(" << x1
                                        << ", " << y1 << ")");
        EXPECT_TRUE(x0 >= 0 && y0 >= 0 && x1 < GetParam().first && y1 < GetParam().second) << "on the screen";
        EXPECT_TRUE(float(x1) < left || float(x0) > right || float(y1) < top || float(y0) > bottom)
            << "clear of the message line";
    }
    const std::filesystem::path shots(BRIGADE_SHOT_FOLDER);
    std::filesystem::create_directories(shots);
    const std::string png =
        (shots / ("MessageLine_" + std::to_string(GetParam().first) + "x" + std::to_string(GetParam().second) + ".png"))
            .string();
    engine->SetCaptureRect(pl3DRect{0, 0, engine->GetBackBufferWidth(), engine->GetBackBufferHeight()});
    engine->SetCaptureFileName(kxString(png.c_str()));
    engine->SetCaptureMode(mgEngineDx::CAPTURE_FILE);
    Turn();
    engine->SetCaptureMode(mgEngineDx::CAPTURE_NONE);
    std::printf("message line shot: %s\n", png.c_str());

    // The reinforcement called on the script's first round comes a minute later: its arrival is said.
    RunUntil(*controller, Now() + 90.0f, [&] { return ArrivalSaid(); }, 200000);
    EXPECT_TRUE(ArrivalSaid()) << "the reinforcement's arrival";
}

INSTANTIATE_TEST_SUITE_P(ScreenSizes, amaMessageLinePlay,
                         testing::Values(std::make_pair(800, 600), std::make_pair(1024, 768)),
                         [](const testing::TestParamInfo<std::pair<int32_t, int32_t>>& info) {
                             return std::to_string(info.param.first) + "x" + std::to_string(info.param.second);
                         });
