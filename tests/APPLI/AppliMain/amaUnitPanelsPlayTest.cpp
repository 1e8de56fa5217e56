// The unit panels of the play view on the demo level, played in process as "brigade -load
// mission_demo.level" plays it (640 x 480, llvmpipe), through the real window loop: SDL mouse events
// are taken and dispatched as the game's message loop does, then the controller's frame runs, and the
// pixels are read back with the frame capture. The reinforcement "Station0" is granted before the
// demo's script grants it and called by a click on its station symbol; the demo station's units each
// have a frame with their small picture and a life gauge whose filled width follows their life; a
// click on a fireman's frame selects him alone; his action icons order at once or arm the play
// cursor; in network mode a behaviour press and a station press change nothing until their orders
// come back through the command stream; and once the reinforcement arrives its units fill the
// panel above the demo station's.
#include "APPLI/AppliEntity/aenEntity.h"
#include "APPLI/AppliEntity/aenEntityManager.h"
#include "APPLI/AppliMain/amaMainApplication.h"
#include "APPLI/AppliMain/amaMainController.h"
#include "APPLI/AppliWorld/awdGameCommandsManager.h"
#include "APPLI/AppliWorld/awdWorldManager.h"
#include "CORE/CoreGameLoop/cglGameClock.h"
#include "CORE/CoreGameLoop/cglScheduler.h"
#include "KXLIB/Core/kxStreamBin.h"
#include "KXLIB/Graph3D/LowLevel/mgEngineDx.h"
#include "KXLIB/Graph3D/LowLevel/mgFontDx.h"
#include "KXLIB/OverlayWidget/moWidgetListBox.h"
#include "KXLIB/OverlayWidget/moWidgetManager.h"
#include "KXLIB/OverlayWidget/moWidgetProgressBar.h"
#include "PLATFORM/Device3D/pl3DInterface.h"
#include "SIMU/SimuActor/sacCoDamageState.h"
#include "SIMU/SimuActor/sacCoUnit.h"
#include "SIMU/SimuActor/sacUnitCapacitiesSet.h"
#include "SIMU/SimuActor/sacCoCapacity.h"
#include "SIMU/SimuWorld/swCampaignManager.h"
#include "SIMU/SimuWorld/swFireStation.h"
#include "SIMU/SimuWorld/swFireStationManager.h"
#include "SIMU/SimuWorld/swMission.h"
#include "SIMU/SimuWorld/swSimuManager.h"
#include "VIEW/View3D/v3CursorManager.h"
#include "VIEW/View3D/v3CursorPlay.h"
#include "VIEW/ViewBase/vbaPanel.h"
#include "VIEW/ViewBase/vbaServices.h"
#include "VIEW/ViewGame/vgGameInterface.h"
#include "VIEW/ViewPanel/vpActionInteractor.h"
#include "VIEW/ViewPanel/vpMainPanel.h"
#include "VIEW/ViewPanel/vpPanelAction.h"
#include "VIEW/ViewPanel/vpPanelGame.h"
#include "VIEW/ViewPanel/vpPanelHint.h"
#include "VIEW/ViewPanel/vpPanelUnitControl.h"
#include "VIEW/ViewWorld/vwMainInterface.h"
#include "WORLD/WorldEntity/weComponentType.h"
#include "WORLD/WorldEntity/weEntityType.h"
#include "tests/APPLI/AppliMain/amaPlayFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace
{
std::vector<std::vector<uint8_t>> g_sent; // the command stream's messages in network mode

void OnSend(kxStreamIO* stream)
{
    auto* bin = static_cast<kxStreamBin*>(stream);
    g_sent.emplace_back(bin->GetBuffer(), bin->GetBuffer() + bin->GetPosition());
}
} // namespace

class amaUnitPanelsPlay : public amaPlayFixture
{
protected:
    void SetUp() override
    {
        amaPlayFixture::SetUp();
        g_sent.clear();
    }
    void TearDown() override
    {
        vbaPanel::s_SetNetworkMode(false);
        amaPlayFixture::TearDown();
    }

    // A click in the middle of the widget: the pointer moves there first (the widgets follow it from
    // its second move on), then the button goes down and up.
    void ClickWidget(const char* name, uint8_t button = SDL_BUTTON_LEFT)
    {
        moWidget* widget = moWidgetManager::s_Get()->FindWidget(name);
        ASSERT_NE(widget, nullptr) << name;
        ASSERT_TRUE(widget->IsVisibleInTree()) << name;
        const int32_t x = int32_t(widget->GetX() + widget->GetWidth() / 2), y = int32_t(widget->GetY() + widget->GetHeight() / 2);
        input->QueueMouseMove(x - 1, y);
        input->QueueMouseMove(x, y);
        Turn();
        input->QueueButton(button, true, x, y);
        input->QueueButton(button, false, x, y);
        Turn();
    }
    static moWidget* W(const std::string& name) { return moWidgetManager::s_Get()->FindWidget(name.c_str()); }
    static int32_t GraphicIndex(const char* name) { return moWidgetManager::s_Get()->GetGraphicCtrl()->FindTexture(name); }
    aenEntity* Entity(uint32_t uid) const
    {
        return controller->GetWorldManager()->GetEntityManager()->FindEntityByUID(uid);
    }
    vpPanelGame* Game() const
    {
        return vwMainInterface::s_GetInstance()->GetGameInterface()->GetMainPanel()->GetPanelGame();
    }
};

TEST_F(amaUnitPanelsPlay, TheColumnShowsSelectsOrdersAndCallsTheReinforcement)
{
    amaMainApplication application;
    ASSERT_TRUE(Start(application));
    swMission* mission = controller->GetWorldManager()->GetSimuManager()->GetCampaignManager()->GetMission();
    swFireStationManager* stations = mission ? mission->GetFireStationManager() : nullptr;
    ASSERT_NE(stations, nullptr);
    ASSERT_NE(stations->GetInitialDispatch(), nullptr);
    swFireStation* station0 = stations->GetReinforcement(0);
    ASSERT_NE(station0, nullptr) << "the demo's reinforcement \"Station0\"";

    // The play view before the script's first round: the reinforcement granted, its symbol clicked.
    BackToPlay(*controller);
    controller->GetWorldManager()->SetPause(true);
    ASSERT_EQ(station0->GetState(), swSTATION_NOT_GRANTED) << "the demo's script has not granted it yet";
    stations->GrantReinforcements({true, false, false, false});
    Turn(2);
    ASSERT_EQ(station0->GetState(), swSTATION_GRANTED);
    ASSERT_TRUE(W("WID_UNIT_CONTROL")->IsVisible());
    EXPECT_TRUE(W("WID_STATION1")->IsVisible()) << "the available station is shown";
    EXPECT_EQ(W("WID_STATION1_SYMBOL")->GetStyle().GetTexture(), GraphicIndex("WID_STATION_AVAILABLE"));
    const float columnBottom = W("WID_UNIT_CONTROL")->GetY() + W("WID_UNIT_CONTROL")->GetHeight();

    // In network mode the press travels as an order and changes nothing here.
    awdGameCommandsManager* commands = controller->GetWorldManager()->GetGameCommandsManager();
    commands->SetSendCallback(&OnSend);
    commands->SetNetworkMode(true);
    vbaPanel::s_SetNetworkMode(true);
    ClickWidget("WID_STATION1_SYMBOL");
    ASSERT_EQ(g_sent.size(), 1u) << "the press-station-button order";
    EXPECT_EQ(station0->GetState(), swSTATION_GRANTED);
    // The order comes back: run on this peer as every peer runs it.
    vbaPanel::s_SetNetworkMode(false);
    commands->SetNetworkMode(false);
    {
        kxStreamBin stream;
        stream.CopyFrom(g_sent[0].data(), uint32_t(g_sent[0].size()), 0);
        commands->ExecCommands(stream, 0);
    }
    EXPECT_EQ(station0->GetState(), swSTATION_TRAVELLING) << "called by its symbol";
    Turn(2);
    EXPECT_EQ(W("WID_STATION1_SYMBOL")->GetStyle().GetTexture(), GraphicIndex("WID_STATION_INCOMING"));

    // The demo station's crew arrives and gets out; the game goes on until the reinforcement is there.
    controller->GetWorldManager()->SetPause(false);
    RunUntil(*controller, 90.0f, [&] { return station0->GetState() == swSTATION_ON_SITE; }, 400000);
    ASSERT_EQ(station0->GetState(), swSTATION_ON_SITE);
    controller->GetScheduler()->GetGameClock()->SetScale(1.0f);
    BackToPlay(*controller);
    controller->GetWorldManager()->SetPause(true);
    Turn(3);

    // Each unit of both stations has its frame with its small picture; the reinforcement's panel
    // stands above the demo station's, whose bottom edge stayed.
    const struct
    {
        int panel;
        swFireStation* station;
    } columns[] = {{0, stations->GetInitialDispatch()}, {1, station0}};
    for (const auto& c : columns)
    {
        SCOPED_TRACE(c.panel);
        const kxVector<uint32_t>& units = c.station->GetUnitIds();
        ASSERT_FALSE(units.empty());
        for (size_t i = 0; i < units.size(); ++i)
        {
            const std::string frame = "WID_UNIT" + std::to_string(c.panel) + "_" + std::to_string(i + 1);
            EXPECT_TRUE(W(frame)->IsVisibleInTree()) << frame;
            const auto* unit = static_cast<const sacCoUnit*>(Entity(units[i])->GetComponent(weCOMP_SAC_UNIT));
            const std::string small = std::string(unit->GetProps().icon.GetText()) + "_SMALL";
            EXPECT_GE(GraphicIndex(small.c_str()), 0) << small;
            EXPECT_EQ(W(frame + "_ICON")->GetStyle().GetTexture(), GraphicIndex(small.c_str())) << frame;
        }
        EXPECT_FALSE(W("WID_UNIT" + std::to_string(c.panel) + "_" + std::to_string(units.size() + 1))->IsVisible());
    }
    EXPECT_LT(W("WID_STATION1")->GetY(), W("WID_STATION0")->GetY()) << "called later: higher in the column";
    EXPECT_FLOAT_EQ(W("WID_UNIT_CONTROL")->GetY() + W("WID_UNIT_CONTROL")->GetHeight(), columnBottom);
    EXPECT_FLOAT_EQ(W("WID_STATION0")->GetY() + W("WID_STATION0")->GetHeight(), columnBottom - 2.0f);
    EXPECT_FLOAT_EQ(W("WID_STATION1")->GetY(), W("WID_UNIT_CONTROL")->GetY());

    // A fireman of the demo station: the filled width of his life gauge follows his life.
    const kxVector<uint32_t>& demoUnits = stations->GetInitialDispatch()->GetUnitIds();
    int firemanSlot = -1;
    for (size_t i = 0; i < demoUnits.size() && firemanSlot < 0; ++i)
        if (Entity(demoUnits[i])->GetType() == sbENTITY_FIREMAN)
            firemanSlot = int(i);
    ASSERT_GE(firemanSlot, 0);
    aenEntity* fireman = Entity(demoUnits[size_t(firemanSlot)]);
    auto* damage = static_cast<sacCoDamageState*>(fireman->GetComponent(weCOMP_SAC_DAMAGE_STATE));
    const std::string frameName = "UNIT0_" + std::to_string(firemanSlot + 1);
    moWidget* gauge = W("PRO_" + frameName + "_LIFE");
    damage->SetLifePoints(damage->GetMaxLifePoints());
    const amaPlayShot full = Capture();
    damage->SetLifePoints(damage->GetMaxLifePoints() * 0.5f);
    const amaPlayShot half = Capture();
    ASSERT_EQ(full.width, engine->GetBackBufferWidth());
    ASSERT_EQ(half.width, full.width);
    {
        // The bar's colour from the gauge's left end (its colour follows the share), as far as it goes.
        const int32_t y = int32_t(gauge->GetY() + gauge->GetHeight() / 2);
        const int32_t x0 = int32_t(gauge->GetX()) + 1, width = int32_t(gauge->GetWidth());
        const auto filled = [&](const amaPlayShot& f) {
            int32_t x = x0;
            while (x < x0 + width && f.At(x, y) == f.At(x0, y))
                ++x;
            return float(x - x0 + 1) / float(width);
        };
        EXPECT_NEAR(filled(full), 1.0f, 0.08f) << "full life: the whole gauge";
        EXPECT_NEAR(filled(half), 0.5f, 0.08f) << "half the life: half the gauge";
        EXPECT_NE(full.At(x0, y), full.At(x0 + width + 2, y)) << "the bar is drawn";
    }

    // A click on his frame selects him alone.
    ClickWidget(("BUT_" + frameName).c_str());
    EXPECT_EQ(Selection(), std::vector<uint32_t>{fireman->GetUID()});

    // His action icons: Stop orders at once, Move arms the play cursor.
    vpPanelAction* actions = Game()->GetActionPanel();
    ASSERT_TRUE(W("WID_ACTION_AREA")->IsVisible());
    int stopSlot = -1, moveSlot = -1;
    for (uint32_t i = 0; i < vpPanelAction::SLOT_COUNT; ++i)
    {
        if (actions->GetSlot(i)->GetType() == vpActionInteractor::STOP)
            stopSlot = int(i) + 1;
        if (actions->GetSlot(i)->GetType() == vpActionInteractor::MOVE)
            moveSlot = int(i) + 1;
    }
    ASSERT_GT(stopSlot, 0);
    ASSERT_GT(moveSlot, 0);
    {
        // The pointer on Stop: its hint box fits the one word, its lower right corner above the
        // action area's right end; on the screen, the box changes nothing around it where the box of
        // its designed size (230 x 130) lay.
        SCOPED_TRACE("the hint of Stop");
        const moWidget* stop = W("BUT_ACTION_" + std::to_string(stopSlot));
        const int32_t x = int32_t(stop->GetX() + stop->GetWidth() / 2), y = int32_t(stop->GetY() + stop->GetHeight() / 2);
        input->QueueMouseMove(x - 1, y);
        input->QueueMouseMove(x, y);
        Turn(3);
        vpPanelHint* hint = Game()->GetHint();
        moWidget* area = W(vpPanelHint::AREA);
        ASSERT_TRUE(area->IsVisible()) << "the hint shows";
        EXPECT_EQ(std::u16string(hint->GetText().GetText()), u"Stop");
        const moWidgetListBox* list = hint->GetTextList();
        ASSERT_EQ(list->GetLineCount(), 1u);
        int32_t extent[2] = {0, 0};
        list->GetStyle().GetFontObject()->GetTextExtent(u"Stop", extent, list->GetStyle().GetFontSize(), ~0u);
        ASSERT_GT(extent[0], 0);
        EXPECT_GE(area->GetWidth(), float(extent[0])) << "the word fits across";
        EXPECT_LE(area->GetWidth(), float(extent[0] + 16)) << "no more than the word and its margins";
        EXPECT_GE(area->GetHeight(), float(list->GetLineHeight()));
        EXPECT_LE(area->GetHeight(), float(list->GetLineHeight() + 12)) << "one line high";
        const moWidget* actions = W("WID_ACTION_AREA");
        EXPECT_FLOAT_EQ(area->GetX() + area->GetWidth(), actions->GetX() + actions->GetWidth());
        EXPECT_FLOAT_EQ(area->GetY() + area->GetHeight(), actions->GetY() - 5.0f);
        const amaPlayShot shown = Capture();
        // The pointer away, over the sky at the top left: the box goes.
        input->QueueMouseMove(4, 4);
        input->QueueMouseMove(5, 5);
        Turn(3);
        ASSERT_FALSE(area->IsVisible());
        const amaPlayShot bare = Capture();
        ASSERT_EQ(shown.rgb.size(), bare.rgb.size());
        int32_t inside = 0, outside = 0;
        const int32_t right = int32_t(area->GetX() + area->GetWidth()), bottom = int32_t(area->GetY() + area->GetHeight());
        for (int32_t py = std::max(0, bottom - 130); py < std::min(shown.height, bottom + 1); ++py)
            for (int32_t px = std::max(0, right - 230); px < std::min(shown.width, right + 1); ++px)
                if (shown.At(px, py) != bare.At(px, py))
                {
                    const bool in = px >= int32_t(area->GetX()) - 1 && px <= int32_t(area->GetX() + area->GetWidth()) &&
                                    py >= int32_t(area->GetY()) - 1 && py <= int32_t(area->GetY() + area->GetHeight());
                    ++(in ? inside : outside);
                }
        EXPECT_GT(inside, int32_t(area->GetWidth() * area->GetHeight() / 2)) << "the box is drawn";
        EXPECT_EQ(outside, 0) << "pixels changed outside the fitted box";
    }
    v3CursorPlay* play = Game()->GetCursorManager()->GetPlayCursor();
    ClickWidget(("BUT_ACTION_" + std::to_string(moveSlot)).c_str());
    EXPECT_EQ(play->GetPendingAction(), vpActionInteractor::MOVE);
    play->SetPendingAction(0);
    g_sent.clear();
    commands->SetNetworkMode(true);
    ClickWidget(("BUT_ACTION_" + std::to_string(stopSlot)).c_str());
    EXPECT_EQ(g_sent.size(), 1u) << "the stop order for him";

    // A behaviour press in network mode: nothing until the order runs, then he is heroic.
    auto* unit = static_cast<sacCoUnit*>(fireman->GetComponent(weCOMP_SAC_UNIT));
    unit->SetHeroic(false);
    g_sent.clear();
    vbaPanel::s_SetNetworkMode(true);
    ClickWidget(vpPanelAction::HEROIC_BUTTON);
    ASSERT_EQ(g_sent.size(), 1u) << "the set-behaviour order";
    EXPECT_FALSE(unit->IsHeroic());
    vbaPanel::s_SetNetworkMode(false);
    commands->SetNetworkMode(false);
    {
        kxStreamBin stream;
        stream.CopyFrom(g_sent[0].data(), uint32_t(g_sent[0].size()), 0);
        commands->ExecCommands(stream, 0);
    }
    EXPECT_TRUE(unit->IsHeroic());
    commands->SetSendCallback(nullptr);
}
