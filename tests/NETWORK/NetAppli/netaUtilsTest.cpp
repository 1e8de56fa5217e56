// How the multiplayer layer's messages reach the player: over a created game, with its interface.
#include "tests/APPLI/AppliMain/amaControllerFixture.h"

#include "KXLIB/OverlayWidget/moWidgetManager.h"
#include "NETWORK/NetAppli/netaUtils.h"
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
// own; anywhere else, even in the lobby with the page hidden, the in-game messages show it for its
// duration.
TEST_F(netaUtilsTest, AMessageIsAChatLineOnTheActiveSessionPageAndAnInGameMessageElsewhere)
{
    vbaPage session(0xFEED, "PAGE_TEST_SESSION", "");
    const struct
    {
        const char* what;
        bool stored, active;
        bool chat;
    } cases[] = {
        {"no session page", false, false, false},
        {"the session page hidden", true, false, false},
        {"the session page shown", true, true, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        netaSetLobbyPage(c.stored ? &session : nullptr);
        session.Activate(c.active);
        Messages()->ClearAllMessages();
        const size_t chatBefore = ChatLines().size();

        netaDisplayMessage("&PlayerJoin", 1.5f);

        const std::vector<std::u16string> chat = ChatLines();
        ASSERT_EQ(chat.size() - chatBefore, c.chat ? 1u : 0u);
        if (c.chat)
        {
            EXPECT_EQ(chat.back(), u"Ann joins the game") << "localised, with its tags replaced";
            EXPECT_TRUE(Messages()->GetQueue().empty());
            continue;
        }
        ASSERT_EQ(Messages()->GetQueue().size(), 1u);
        const vpMessageEntry& message = Messages()->GetQueue().front();
        EXPECT_EQ(std::u16string(message.text.GetText()), u"Ann joins the game");
        EXPECT_STREQ(message.voice.GetText(), "") << "no sound";
        EXPECT_EQ(message.x, 0.0f);
        EXPECT_EQ(message.y, 0.0f);
        EXPECT_FLOAT_EQ(message.time, 1.5f);
    }
    session.Activate(false);
}
