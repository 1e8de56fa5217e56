// The cinematics and cut-scene panels on a widget tree made in code: the letterbox bars' size and
// slides, the subtitle lines, and where a cut scene plays, whether it stops the game and when it ends.
#include "VIEW/ViewPanel/vpPanelCinematics.h"
#include "VIEW/ViewPanel/vpPanelCutScene.h"

#include "CORE/CoreGameLoop/cglGameClock.h"
#include "KXLIB/OverlayWidget/moWidget.h"
#include "KXLIB/OverlayWidget/moWidgetEffect.h"
#include "KXLIB/OverlayWidget/moWidgetListBox.h"
#include "KXLIB/OverlayWidget/moWidgetManager.h"
#include "KXLIB/Video/mvVideoEngine.h"
#include "PLATFORM/Device3D/pl3DTypes.h"
#include "SIMU/SimuBase/sbSimuSettings.h"
#include "VIEW/ViewBase/vbaServices.h"
#include "tests/CORE/CoreGameLoop/cglTestClock.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
// Lays out a 1024 by 768 screen with the widgets both panels look for. The bars start at 100 by 10
// and the cut-scene area visible at the top left, so the sizes, places and visibility the tests
// expect can only come from the panels.
class vpStoryPanels : public ::testing::Test
{
protected:
    void SetUp() override
    {
        widgets = std::make_unique<moWidgetManager>();
        ASSERT_TRUE(widgets->Init());
        moWidget* root = widgets->GetRoot();
        backdrop = Make<moWidget>(root, "REN_BACKDROP", 0, 0, 1024, 768);
        workspace = Make<moWidget>(root, "WID_WORKSPACE", 0, 0, 1024, 768);
        top = Make<moWidget>(root, "WID_PANEL_CINEMATICS_UP", 0, 0, 100, 10);
        bottom = Make<moWidget>(root, "WID_PANEL_CINEMATICS", 0, 700, 100, 10);
        list = Make<moWidgetListBox>(bottom, "LIS_PANEL_CINEMATICS_SUBTITLE", 0, 0, 600, 60);
        Make<moWidget>(bottom, "WID_PANEL_CINEMATICS_SPEAKER", 0, 0, 100, 20);
        // Its top edge at 400 is the limit a centred cut scene has to stay above.
        messages = Make<moWidget>(root, "WID_MESSAGE_AREA", 0, 400, 1024, 100);
        area = Make<moWidget>(root, "WID_CUTSCENE_AREA", 0, 0, 320, 260);
        Make<moWidget>(area, "WID_CUTSCENE_FRAME", 0, 0, 320, 240);
        icon = Make<moWidget>(area, "WID_CUTSCENE_MINIMIZE_ICON", 0, 0, 16, 16);
        minimize = Make<moWidget>(area, "WID_CUTSCENE_MINIMIZE_BUTTON", 0, 0, 16, 16);
        Make<moWidget>(area, "WID_CUTSCENE_SUBTITLE", 0, 240, 320, 20);
        services.Create();
        services.SetGameClock(&clock);
        ASSERT_TRUE(sbSimuSettings::s_Create());
        clock.Resume();
    }
    void TearDown() override
    {
        sbSimuSettings::s_Destroy();
        moWidgetManager::s_Set(nullptr);
    }
    template <class W> W* Make(moWidget* parent, const char* name, float x, float y, float w, float h)
    {
        W* widget = widgets->New<W>();
        EXPECT_GE(widgets->AddWidget(parent, widget), 0);
        widget->SetName(name);
        widget->SetVisibleEnabled(true);
        widget->SetSize(w, h);
        widget->SetPosition(x, y, false);
        return widget;
    }
    // Advances the widget effects in steps of 0.1 s until the time is reached. A time between two
    // steps is rounded up: 1.05 runs eleven steps, so 1.0 followed by 1.05 makes about 2.1 s and
    // is surely past the end of a two second slide.
    void RunEffects(float seconds)
    {
        for (float t = 0.0f; t < seconds; t += 0.1f)
            moWidgetEffectManager::s_Instance->Update(0.1f, 0.1f);
    }

    std::unique_ptr<moWidgetManager> widgets;
    vbaServices services;
    cglTestClock source;
    cglGameClock clock{&source};
    moWidget* backdrop = nullptr;
    moWidget* workspace = nullptr;
    moWidget* top = nullptr;
    moWidget* bottom = nullptr;
    moWidgetListBox* list = nullptr;
    moWidget* messages = nullptr;
    moWidget* area = nullptr;
    moWidget* icon = nullptr;
    moWidget* minimize = nullptr;
};

TEST_F(vpStoryPanels, TheBarsSlideInOverTwoSecondsAndOutAgain)
{
    vpPanelCinematics panel;
    ASSERT_TRUE(panel.Build());
    // The bars are 20 wider than the screen, 10 over at each side, which is why they stand at x
    // -10.
    EXPECT_FLOAT_EQ(top->GetWidth(), 1044.0f);
    EXPECT_FLOAT_EQ(top->GetHeight(), 128.0f) << "an eighth of a 1024-wide screen";
    EXPECT_FLOAT_EQ(bottom->GetHeight(), 128.0f);
    // Four x and y pairs: the top bar shown, the bottom bar shown, the top bar hidden, the bottom
    // bar hidden. Shown, each bar reaches 2 pixels past the screen edge, so the bottom one stands
    // at 768 + 2 - 128 = 642. Hidden, they lie just outside, at -128 and 768.
    const float expected[8] = {-10, -2, -10, 768 + 2 - 128, -10, -128, -10, 768};
    for (int i = 0; i < 8; ++i)
        EXPECT_FLOAT_EQ(panel.GetPositions()[i], expected[i]) << i;

    panel.Activate(true);
    RunEffects(1.0f);
    EXPECT_LT(top->GetY(), -2.0f) << "still sliding after 1 s";
    RunEffects(1.05f);
    EXPECT_FLOAT_EQ(top->GetX(), -10.0f);
    EXPECT_FLOAT_EQ(top->GetY(), -2.0f);
    EXPECT_FLOAT_EQ(bottom->GetY(), 642.0f);

    panel.PrintSubtitle(u"A line of the scene");
    // How many lines the text takes is left open; what counts is that it arrives and that clearing
    // empties both the list and the stored subtitle.
    EXPECT_GE(list->GetLineCount(), 1u);
    panel.ClearSubtitle();
    EXPECT_EQ(list->GetLineCount(), 0u);
    EXPECT_EQ(panel.GetSubtitle().GetLength(), 0);

    panel.Activate(false);
    RunEffects(2.05f);
    EXPECT_FLOAT_EQ(top->GetY(), -128.0f);
    EXPECT_FLOAT_EQ(bottom->GetY(), 768.0f);
}

TEST_F(vpStoryPanels, ASinglePlayerSceneIsCentredAndPausesANetworkSceneRunsInTheCorner)
{
    // Declared before the panel, so the engine is still there when the panel is destroyed.
    mvVideoEngine video;
    vpPanelCutScene panel;
    ASSERT_TRUE(panel.Build());
    EXPECT_FALSE(area->IsVisible());
    // Centred across, the 320 wide area stands at 352. Centred down it would stand at (768 - 260)
    // / 2 = 254 and end at 514, over the message area that begins at 400, so it moves up to 400 -
    // 260 = 140. A network scene takes the top right corner, 1024 - 320 = 704 and 0.
    const struct
    {
        bool network;
        bool paused;
        float x, y;
    } cases[] = {
        {false, true, (1024 - 320) / 2.0f, 400 - 260}, // centred, kept above the message area
        {true, false, 1024 - 320, 0},
    };
    // One panel plays both scenes, so the second also shows that nothing of the first, neither its
    // place nor its pause, stays behind.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.network);
        sbSimuSettings::s_Get()->networkGame = c.network;
        panel.Play(true, "Data/Video/Missing.webm");
        EXPECT_TRUE(area->IsVisible());
        EXPECT_EQ(panel.IsCentred(), !c.network);
        // The minimise icon shows only while there is a centred window to minimise.
        EXPECT_EQ(icon->IsVisible(), !c.network);
        EXPECT_EQ(clock.IsPaused(), c.paused);
        EXPECT_FLOAT_EQ(area->GetX(), c.x);
        EXPECT_FLOAT_EQ(area->GetY(), c.y);
        // The movie did not open: the next update ends the scene rather than hold the game.
        panel.Update(nullptr);
        EXPECT_FALSE(panel.IsActive());
        EXPECT_FALSE(area->IsVisible());
        EXPECT_FALSE(clock.IsPaused());
        EXPECT_EQ(video.GetMovieCount(), 0u);
    }
}

TEST_F(vpStoryPanels, MinimisingOrResumingMovesTheWindowToTheCornerAndTheGameRunsOn)
{
    vpPanelCutScene panel;
    ASSERT_TRUE(panel.Build());
    // Both ways out of the centred window must end in the same state. The panel is reused, so the
    // second Play also has to centre the window and pause the clock again after the first scene
    // left it in the corner.
    for (bool byButton : {true, false})
    {
        SCOPED_TRACE(byButton);
        panel.Play(true, "scene");
        ASSERT_TRUE(clock.IsPaused());
        if (byButton)
        {
            T_MO_INPUT_STATE input{};
            EXPECT_TRUE(minimize->GetCallbacks()->onButtonDown(minimize, MO_ACTION_DRAG, input));
        }
        else
        {
            clock.Resume(); // the pause key
            // Resuming the clock alone doesn't move the window. The panel finds the clock running
            // under a centred scene at its next update and goes to the corner then.
            panel.Update(nullptr);
        }
        EXPECT_FALSE(panel.IsCentred());
        EXPECT_FALSE(icon->IsVisible());
        EXPECT_FALSE(clock.IsPaused());
        EXPECT_FLOAT_EQ(area->GetX(), 1024 - 320);
        EXPECT_FLOAT_EQ(area->GetY(), 0);
        panel.Play(false, "");
        panel.Play(false, ""); // not playing: only the music's volume
        EXPECT_FALSE(panel.IsActive());
    }
}

TEST_F(vpStoryPanels, TheMovieIsDrawnInTheFramesColour)
{
    moWidget* frame = widgets->FindWidget("WID_CUTSCENE_FRAME");
    // Compares channel by channel, alpha included, since the fade of the frame is carried by
    // alpha.
    const auto same = [](const mgColor& a, const mgColor& b) {
        return a.red == b.red && a.green == b.green && a.blue == b.blue && a.alpha == b.alpha;
    };
    EXPECT_TRUE(same(vpPanelCutScene::s_FrameColour(frame), mgColor(255, 255, 255, 255))) << "a frame as described";
    frame->SetTextureColor(200, 100, 50, 128); // a fade half way, tinted
    EXPECT_TRUE(same(vpPanelCutScene::s_FrameColour(frame), mgColor(200, 100, 50, 128)));
    // Without a frame the movie is drawn in opaque white, the same as with a frame whose colour
    // was never set.
    EXPECT_TRUE(same(vpPanelCutScene::s_FrameColour(nullptr), mgColor(255, 255, 255, 255)));
}

// Needs no fixture, as the mapping is a static function of the back buffer format alone. It can't
// be turned round: X1R5G5B5 and A4R4G4B4 both give 7.
TEST(vpPanelCutScene, TheRenderTextureFollowsTheBackBufferLayout)
{
    const struct
    {
        uint32_t backBuffer;
        int32_t code;
    } cases[] = {{pl3DFMT_X8R8G8B8, 11}, {pl3DFMT_R5G6B5, 4},  {pl3DFMT_X1R5G5B5, 7},
                 {pl3DFMT_A4R4G4B4, 7},  {pl3DFMT_A1R5G5B5, 5}, {pl3DFMT_A8R8G8B8, 10}};
    for (const auto& c : cases)
        EXPECT_EQ(vpPanelCutScene::s_TextureFormat(c.backBuffer), c.code) << c.backBuffer;
}
} // namespace
