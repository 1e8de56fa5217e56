// How the multiplayer layer's messages reach the player: over a created game, with its interface.
#include "tests/APPLI/AppliMain/amaControllerFixture.h"

#include "KXLIB/OverlayWidget/moWidgetManager.h"
#include "NETWORK/NetAppli/netaNetworkController.h"
#include "NETWORK/NetAppli/netaUtils.h"
#include "NETWORK/NetGame/netgSessionManager.h"
#include "VIEW/ViewMenu/vmPageNetworkSession.h"
#include "VIEW/ViewBase/vbaInterfaceEventStack.h"
#include "VIEW/ViewBase/vbaPage.h"
#include "VIEW/ViewGame/vgGameInterface.h"
#include "VIEW/ViewPanel/vpMainPanel.h"
#include "VIEW/ViewPanel/vpMessagesManager.h"
#include "VIEW/ViewPanel/vpPanelGame.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
class netaUtilsTest : public amaControllerFixture
{
protected:
    void SetUp() override
    {
        amaControllerFixture::SetUp();
        moWidgetManager* widgets = moWidgetManager::s_Get();
        ASSERT_NE(widgets, nullptr);
        widgets->SetText("&PlayerJoin", u"@@PLAYER_NAME joins the game");
        netaSetPlayerName(u"Ann");
        // The play view shows: its messages panel takes messages (a hidden one drops them).
        Interface()->GetGameInterface()->GetMainPanel()->GetPanelGame()->Activate(true);
    }
    void TearDown() override
    {
        netaSetLobbyPage(nullptr);
        amaControllerFixture::TearDown();
    }
    vpMessagesManager* Messages() const
    {
        return Interface()->GetGameInterface()->GetMainPanel()->GetPanelGame()->GetMessagesManager();
    }
    std::vector<std::u16string> ChatLines() const
    {
        std::vector<std::u16string> lines;
        for (uint32_t i = 0; i < Events()->GetCount(); ++i)
            if (const vbaInterfaceEvent* event = vbaInterfaceEvent::s_From(Events()->Get(i)))
                if (event->type == vbaEVENT_CHAT_LINE)
                    lines.push_back(event->wideText.GetText());
        return lines;
    }
};
} // namespace

// The network session page, while it is stored and active, shows the message as a chat line of its
// own; while it is stored but not shown yet, out of play (a newcomer's joins come during the lobby
// page's fade-out), the message's text waits for it; anywhere else, and in play (the mission's start
// included), the in-game messages show it for its duration.
TEST_F(netaUtilsTest, AMessageIsAChatLineOnTheSessionPageAndAnInGameMessageInPlay)
{
    netgSessionManager* sessions = controller->GetNetworkController()->GetSessionManager();
    ASSERT_NE(sessions, nullptr);
    vbaPage session(0xFEED, "PAGE_TEST_SESSION", "");
    enum Where
    {
        CHAT,
        WAITING,
        IN_GAME
    };
    const struct
    {
        const char* what;
        bool stored, active;
        int32_t sessionState;
        Where where;
    } cases[] = {
        {"no session page", false, false, 0, IN_GAME},
        {"the session page not shown yet, in the lobby", true, false, 0, WAITING},
        {"the session page hidden by the mission's start", true, false, 1, IN_GAME},
        {"the session page hidden by the mission", true, false, 2, IN_GAME},
        {"the session page shown", true, true, 0, CHAT},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        netaSetLobbyPage(c.stored ? &session : nullptr);
        session.Activate(c.active);
        sessions->SetSessionState(c.sessionState);
        Messages()->ClearAllMessages();
        std::vector<kxWString> waiting;
        netaTakeWaitingLines(waiting);
        const size_t chatBefore = ChatLines().size();

        netaDisplayMessage("&PlayerJoin", 1.5f);

        const std::vector<std::u16string> chat = ChatLines();
        netaTakeWaitingLines(waiting);
        ASSERT_EQ(chat.size() - chatBefore, c.where == CHAT ? 1u : 0u);
        ASSERT_EQ(waiting.size(), c.where == WAITING ? 1u : 0u);
        ASSERT_EQ(Messages()->GetQueue().size(), c.where == IN_GAME ? 1u : 0u);
        if (c.where == CHAT)
            EXPECT_EQ(chat.back(), u"Ann joins the game") << "localised, with its tags replaced";
        else if (c.where == WAITING)
            EXPECT_EQ(std::u16string(waiting[0].GetText()), u"Ann joins the game") << "localised, with its tags replaced";
        else
        {
            const vpMessageEntry& message = Messages()->GetQueue().front();
            EXPECT_EQ(std::u16string(message.text.GetText()), u"Ann joins the game");
            EXPECT_STREQ(message.voice.GetText(), "") << "no sound";
            EXPECT_EQ(message.x, 0.0f);
            EXPECT_EQ(message.y, 0.0f);
            EXPECT_FLOAT_EQ(message.time, 1.5f);
        }
    }
    sessions->SetSessionState(0);
    session.Activate(false);
}

// What waits for the session page is its last lines at most, each with the name it was said with, and
// it is taken once; a mission's start drops what came before it.
TEST_F(netaUtilsTest, TheLinesWaitingForTheSessionPageKeepTheirNamesAndTheLastLinesOnly)
{
    netgSessionManager* sessions = controller->GetNetworkController()->GetSessionManager();
    vbaPage session(0xFEED, "PAGE_TEST_SESSION", "");
    netaSetLobbyPage(&session);
    for (int32_t i = 0; i < vmPageNetworkSession::CHAT_LINES + 3; ++i)
    {
        const char16_t name[] = {u'P', char16_t(u'a' + i), 0};
        netaSetPlayerName(kxWString(name));
        netaDisplayMessage("&PlayerJoin", 5.2f);
    }
    std::vector<kxWString> waiting;
    netaTakeWaitingLines(waiting);
    ASSERT_EQ(waiting.size(), size_t(vmPageNetworkSession::CHAT_LINES));
    EXPECT_EQ(std::u16string(waiting.front().GetText()), u"Pd joins the game") << "the oldest three went";
    EXPECT_EQ(std::u16string(waiting.back().GetText()), u"Pu joins the game");
    netaTakeWaitingLines(waiting);
    EXPECT_TRUE(waiting.empty()) << "taken once";

    netaDisplayMessage("&PlayerJoin", 5.2f);
    sessions->SetSessionState(1);
    netaDisplayMessage("&PlayerJoin", 5.2f); // the start: an in-game message, and the old line goes
    sessions->SetSessionState(0);
    netaTakeWaitingLines(waiting);
    EXPECT_TRUE(waiting.empty());
}
