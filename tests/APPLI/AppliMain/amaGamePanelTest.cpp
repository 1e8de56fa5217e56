// The play view's panels on the demo level, played in process as "brigade -load mission_demo.level"
// plays it (640 x 480, llvmpipe), through the real window loop (SDL key events dispatched as the
// game's message loop does, then the controller's frame), the frames read back with the engine's
// capture: a voice message that the simulation posts shows its text in the message area (lit pixels
// inside the text widget, none before) and puts its marker on the minimap; Escape closes an open chat
// first and then opens and closes the game menu; the pause key shows the pause symbol, which blinks
// while the game stays paused and hides at the first frame after the game runs again. Chat lines typed
// at any pace all go, whole and in order.
#include "APPLI/AppliMain/amaMainApplication.h"
#include "APPLI/AppliMain/amaMainController.h"
#include "APPLI/AppliWorld/awdWorldManager.h"
#include "KXLIB/Graph3D/LowLevel/mgEngineDx.h"
#include "KXLIB/OverlayWidget/moWidget.h"
#include "KXLIB/OverlayWidget/moWidgetEditText.h"
#include "PLATFORM/Device3D/pl3DInterface.h"
#include "SIMU/SimuBase/sbHooks.h"
#include "SIMU/SimuBase/sbSimuSettings.h"
#include "VIEW/ViewGame/vgGameInterface.h"
#include "VIEW/ViewPanel/vpMainPanel.h"
#include "VIEW/ViewPanel/vpPanelChat.h"
#include "VIEW/ViewPanel/vpPanelGame.h"
#include "VIEW/ViewWorld/vwMainInterface.h"
#include "tests/APPLI/AppliMain/amaPlayFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace
{
// The white pixels of the widget's rectangle in the second shot that were not white in the first.
int32_t NewlyLit(const amaPlayShot& first, const amaPlayShot& second, const moWidget* widget)
{
    auto white = [](uint32_t c) { return ((c >> 16) & 0xFF) > 200 && ((c >> 8) & 0xFF) > 200 && (c & 0xFF) > 200; };
    int32_t lit = 0;
    const int32_t x0 = int32_t(widget->GetX()), y0 = int32_t(widget->GetY());
    for (int32_t y = std::max(0, y0); y < std::min(second.height, y0 + int32_t(widget->GetHeight())); ++y)
        for (int32_t x = std::max(0, x0); x < std::min(second.width, x0 + int32_t(widget->GetWidth())); ++x)
            lit += white(second.At(x, y)) && !white(first.At(x, y));
    return lit;
}

// The presses that open the chat, type `text` (lower-case letters and spaces) and send it.
std::vector<SDL_Scancode> ChatLinePresses(const std::string& text)
{
    std::vector<SDL_Scancode> presses{SDL_SCANCODE_RETURN};
    for (char c : text)
        presses.push_back(c == ' ' ? SDL_SCANCODE_SPACE : SDL_Scancode(SDL_SCANCODE_A + (c - 'a')));
    presses.push_back(SDL_SCANCODE_RETURN);
    return presses;
}

std::vector<std::string> g_chatSent; // the lines the chat handed to the network, in order
} // namespace

class amaGamePanel : public amaPlayFixture
{
protected:
    void Press(SDL_Scancode key)
    {
        input->Queue({{key, true}, {key, false}});
        Turn();
    }
};

TEST_F(amaGamePanel, MessagesEscapeAndThePauseSymbolInThePlayView)
{
    amaMainApplication application;
    ASSERT_TRUE(Start(application));
    Turn(30);
    BackToPlay(*controller);
    vpPanelGame* game = vwMainInterface::s_GetInstance()->GetGameInterface()->GetMainPanel()->GetPanelGame();
    ASSERT_TRUE(game->IsActive());
    vpMessagesManager* messages = game->GetMessagesManager();
    ASSERT_TRUE(messages->IsActive()) << "the play view shows its panels";
    messages->ClearAllMessages(); // the demo's own announcements
    ASSERT_NE(messages->GetTextWidget(), nullptr) << "the message area's widgets are in the data";

    // A voice message posted by the simulation: its text in the area, its place on the minimap.
    const amaPlayShot before = Capture();
    const int32_t at[2] = {1500, 2500};
    sbHookVocalMessage("VOCAL_CIVILIAN_CRITICAL", "&CivilianInjured", at);
    ASSERT_EQ(messages->GetQueue().size(), 1u);
    EXPECT_EQ(std::u16string(messages->GetQueue().front().text.GetText()), u"A civilian is injured!");
    const vpMinimapRenderView::Focus* focus = game->GetMinimapView()->FindFocus(messages->GetQueue().front().focusId);
    ASSERT_NE(focus, nullptr) << "the message's marker";
    EXPECT_FLOAT_EQ(focus->x, 1500.0f);
    EXPECT_FLOAT_EQ(focus->y, 2500.0f);
    for (int i = 0; i < 100 && (messages->GetArea()->GetStyle().GetTextureColor() >> 24) < 255; ++i)
        Turn(); // the area fades in
    const amaPlayShot after = Capture();
    const moWidget* text = messages->GetTextWidget();
    // The level shows through the area before the message (white smoke may pass there).
    EXPECT_GT(NewlyLit(before, after, text), 40) << "the message's letters";

    // Escape: an open chat closes alone, then the game menu opens and closes.
    game->GetChat()->Activate(true);
    Press(SDL_SCANCODE_ESCAPE);
    EXPECT_FALSE(game->GetChat()->IsActive());
    EXPECT_FALSE(game->IsGameMenuShown());
    Press(SDL_SCANCODE_ESCAPE);
    EXPECT_TRUE(game->IsGameMenuShown());
    Press(SDL_SCANCODE_ESCAPE);
    EXPECT_FALSE(game->IsGameMenuShown());
    ASSERT_FALSE(controller->GetWorldManager()->IsPaused()) << "closing the menu lets the game run";

    // The pause key: the symbol shows and blinks while paused, and hides at once on the key again.
    const moWidget* symbol = game->GetPauseSymbol();
    ASSERT_NE(symbol, nullptr);
    EXPECT_FALSE(symbol->IsVisible());
    Press(SDL_SCANCODE_P);
    ASSERT_TRUE(controller->GetWorldManager()->IsPaused());
    bool shown = false, hidden = false;
    for (int i = 0; i < 2000 && !(shown && hidden); ++i)
    {
        Turn();
        (symbol->IsVisible() ? shown : hidden) = true;
    }
    EXPECT_TRUE(shown && hidden) << "the symbol blinks";
    EXPECT_TRUE(game->IsPauseSymbolShown());
    Press(SDL_SCANCODE_P);
    EXPECT_FALSE(controller->GetWorldManager()->IsPaused());
    EXPECT_FALSE(symbol->IsVisible()) << "hidden at the first frame the game runs";
    EXPECT_FALSE(game->IsPauseSymbolShown());
}

// Thirty chat lines typed in the play view of a network game through the window's keys, each line its
// Enter, its letters and the Enter that sends it: at a typist's pace (a frame after each key), fast
// (several keys a frame) and faster (whole lines a frame, the next Enter in the frame that sent the
// last), every line goes whole and in order, and the input ends closed, in step with the typist.
TEST_F(amaGamePanel, ChatLinesTypedAtAnyPaceAllGoWholeAndInOrder)
{
    amaMainApplication application;
    ASSERT_TRUE(Start(application));
    Turn(30);
    BackToPlay(*controller);
    vpPanelGame* game = vwMainInterface::s_GetInstance()->GetGameInterface()->GetMainPanel()->GetPanelGame();
    sbSimuSettings* simu = sbSimuSettings::s_Get();
    ASSERT_TRUE(game && simu);
    simu->networkGame = true; // the chat opens in a network game only
    vpPanelChat::s_SetSender([](const kxWString& text) {
        std::string line;
        for (int32_t i = 0; i < text.GetLength(); ++i)
            line.push_back(static_cast<char>(text.GetText()[i]));
        g_chatSent.push_back(line);
    });
    struct Pace
    {
        const char* name;
        size_t pressesPerFrame;
    } paces[] = {{"a typist's pace, a key a frame", 1},
                 {"a typist's pace on slow frames, two keys a frame", 2},
                 {"fast, four keys a frame", 4},
                 {"faster, three lines a frame", 27}};
    for (const Pace& pace : paces)
    {
        SCOPED_TRACE(pace.name);
        g_chatSent.clear();
        std::vector<std::string> typed;
        std::vector<SDL_Scancode> presses;
        for (int i = 0; i < 30; ++i)
        {
            typed.push_back(std::string("fire ") + char('a' + i % 26) + char('a' + i / 26));
            const std::vector<SDL_Scancode> line = ChatLinePresses(typed.back());
            presses.insert(presses.end(), line.begin(), line.end());
        }
        for (size_t k = 0; k < presses.size(); k += pace.pressesPerFrame)
        {
            for (size_t j = k; j < std::min(presses.size(), k + pace.pressesPerFrame); ++j)
                ASSERT_TRUE(input->Queue({{presses[j], true}, {presses[j], false}}));
            Turn();
        }
        Turn(2);
        const auto whole = std::count_if(typed.begin(), typed.end(), [](const std::string& line) {
            return std::find(g_chatSent.begin(), g_chatSent.end(), line) != g_chatSent.end();
        });
        EXPECT_EQ(g_chatSent, typed) << whole << " of 30 lines sent whole";
        EXPECT_FALSE(game->GetChat()->IsActive()) << "closed after the last line";
        EXPECT_TRUE(game->GetChat()->GetInput()->GetText().IsEmpty());
    }
    vpPanelChat::s_SetSender(nullptr);
    simu->networkGame = false;
}
