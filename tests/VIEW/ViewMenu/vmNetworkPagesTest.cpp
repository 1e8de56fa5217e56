// The network lobby and session pages on the game's own widget description, over real UDP on
// 127.0.0.1: the LAN list (a full session grey and not joinable, a line chosen by a click on it, the
// selection following its host across the re-sort, a click on a row while the browser refreshes),
// hosting and joining refused without an alias, the buttons that lead on, a join that waits on the
// lobby until the host lets the player in, a failed join told on the lobby (a refusal, or an address
// where no game answers), the ready and launch buttons looking as the state is, the
// session room's player rows in cooperative mode, the chat lines (shown once the server relays them,
// the 19th scrolling the first out), the connection errors, the matchmaking start, and a host and a
// client process meeting in the room: the client follows the host's choices with its controls
// disabled, chats, chooses a station, declares itself ready, and the host launches.
#include "VIEW/ViewMenu/vmNetworkLink.h"
#include "VIEW/ViewMenu/vmPageNetworkLobby.h"
#include "VIEW/ViewMenu/vmPageNetworkSession.h"

#include "APPLI/AppliData/adtGameData.h"
#include "APPLI/AppliData/adtMultiplayerProfile.h"
#include "CORE/CoreGameLoop/cglSFrameInfo.h"
#include "DISPLAY/DisplayWorld/dwDisplayManager.h"
#include "KXLIB/OverlayWidget/moWidgetButton.h"
#include "KXLIB/OverlayWidget/moWidgetEditText.h"
#include "KXLIB/OverlayWidget/moWidgetListBox.h"
#include "KXLIB/OverlayWidget/moWidgetManager.h"
#include "NETWORK/NetGame/netbConnection.h"
#include "NETWORK/NetGame/netgGame.h"
#include "NETWORK/NetGame/netgGameType.h"
#include "NETWORK/NetGame/netgInterfaceHooks.h"
#include "NETWORK/NetGame/netgSessionManager.h"
#include "PLATFORM/Net/plNetSocket.h"
#include "PLATFORM/System/plFileSystem.h"
#include "SIMU/SimuBase/sbMissionSettings.h"
#include "SIMU/SimuBase/sbSimuSettings.h"
#include "VIEW/ViewBase/vbaEStateType.h"
#include "VIEW/ViewBase/vbaInterfaceEventStack.h"
#include "VIEW/ViewBase/vbaMessageBox.h"
#include "VIEW/ViewBase/vbaServices.h"
#include "WORLD/WorldBase/wbGlobalSettings.h"
#include "WORLD/WorldBase/wpProperty.h"
#include "WORLD/WorldBase/wpPropertySet.h"
#include "tests/KXLIB/Core/kxFileTestFolder.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace
{
// The network layer's lines and errors reach the interface as the network controller sends them.
void ChatToInterface(const kxWString& name, const kxWString& message)
{
    // The name and ": " are put before the message only when there is a name, so "Host" and
    // "hello" give "Host: hello" while an empty name leaves the bare message. The chat checks
    // compare against exactly this form. Without an instance of the interface services the line is
    // dropped.
    kxWString line = name;
    if (!line.IsEmpty())
        line += u": ";
    line += message.GetText();
    if (vbaServices* services = vbaServices::s_GetInstance())
        services->GetEventStack()->PushChatLine(line);
}

// The code travels unchanged as the event's argument, and the shown page picks its message from
// it: 4 becomes "&ServerFull", for example. The two pages read it from the event stack in their
// own Update, so nothing shows until a frame has run.
void ErrorToInterface(int32_t code)
{
    if (vbaServices* services = vbaServices::s_GetInstance())
        services->GetEventStack()->PushEvent(vbaEVENT_NETWORK_ERROR, code);
}

// One flag per process. The fixture clears it before each of its tests, and after the fork of the
// two-process test the host and the client each have their own copy, so each side waits for the
// start callback of its own session.
bool g_started = false;
void OnStartGame()
{
    g_started = true;
}

void WriteFile(const std::string& path, const std::string& bytes)
{
    // The parent folders have to exist before the stream opens, because an ofstream makes none.
    // The stream is a temporary, closed at the end of its statement, so the bytes are written
    // before the directory cache is flushed and a later lookup finds the new file.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
    plFlushDirectoryCache();
}

std::string Narrow(const kxWString& text)
{
    // Keeps the low byte of each character, which is exact for ASCII texts only: U+0141 comes out
    // as 0x41, an "A". Use it for ASCII comparisons and trace labels; a text with other letters
    // has to be compared as UTF-16, as the alias test does.
    std::string out;
    for (int32_t i = 0; i < text.GetLength(); ++i)
        out += static_cast<char>(text[i]);
    return out;
}

// The menu's world in one process: the progress data written below a folder of its own (a campaign of
// two missions, the first one unlocked, and a cooperative mission whose four reinforcements come from
// two stations), the game's widget description, the interface services with the message box, the
// display's fades, the settings and a session manager on a port of the system's choice.
class vmNetworkPagesWorld
{
public:
    vmNetworkPagesWorld()
    {
        // The paths are relative to the working folder, so the test folder's SetUp has to run
        // before a world is made; the fixture and both processes of the last test do it in that
        // order. The files must also be there before data.Load() below, which is expected to
        // succeed on them.
        WriteFile("Data/Design/Mission/campaign.ini",
                                    "[GENERAL]\nMaxCampaigns = 1\nMaxCoopMissions = 1\n"
                                    "[CAMPAIGN1]\nName = &Campaign1\n"
                                    "[CAMPAIGN1_MISSION1]\nName = &MissionOne\nMissionFile = one.level\nMissionSettings = one.mis\n"
                                    "[CAMPAIGN1_MISSION2]\nName = &MissionTwo\nMissionFile = two.level\nMissionSettings = two.mis\n"
                                    "[COOP_MISSION1]\nName = &CoopOne\nMissionFile = coop.level\n"
                                    "MissionSettings = Data\\Design\\Mission\\coop.mis\n");
        // The stations alternate over the four slots: 0 and 2 are North, 1 and 3 are South. The
        // room's checks count on it with "row % 2 ? South : North", so a change here has to be
        // made there too.
        WriteFile("Data/Design/Mission/coop.mis",
                                    "[FIRESTATION]\nReinforcement1 = North\nReinforcement2 = South\n"
                                    "Reinforcement3 = North\nReinforcement4 = South\n");
        WriteFile("Data/Design/Mission/base_mission.mis",
                                    "[COOPERATIVE]\nStation0 = North\nStation1 = South\n");
        WriteFile("Data/Design/FireStation/North.cfg", "[FIRESTATION]\nName = &StationNorth\n");
        WriteFile("Data/Design/FireStation/South.cfg", "[FIRESTATION]\nName = &StationSouth\n");

        wpProperty::s_InitStatic();
        wpPropertySet::s_InitStatic();
        std::filesystem::create_directories("Data");
        // Just this one folder of the game's data is linked in; the missions and stations stay
        // those written above, and the widget description is loaded by its full path. The call
        // throws when the link already exists, so one test folder holds one world.
        std::filesystem::create_directory_symlink(BRIGADE_DATA_FOLDER "/Fonte", "Data/Fonte");
        wbGlobalSettings* settings = wbGlobalSettings::s_Create();
        // The network settings get a neutral start. "unknown" as NetworkLevel is also the value
        // the room puts back once it has acted on a matchmaking start, so a room activated without
        // further settings opens no session by itself.
        for (const auto& [name, value] : {std::pair{"NetworkType", "client"}, {"NetworkAddress", "127.0.0.1:28999"},
                                          {"NetworkLevel", "unknown"}, {"NetworkName", "Player"}})
            settings->Register(name, value);
        EXPECT_TRUE(sbSimuSettings::s_Create());
        sbMissionSettings::s_Create();
        EXPECT_TRUE(widgets.Init());
        EXPECT_TRUE(widgets.LoadDescription(BRIGADE_DATA_FOLDER "/Overlay/GameCoreWidgetDefinitionDB.ini"));
        services.Create();
        services.Init(nullptr);
        // The test reads the event stack as a consumer of its own. PageRequests passes this number
        // with each GetNext, next to the reading that the pages do for themselves.
        reader = services.GetEventStack()->AllocConsumer();
        data.Init(12, 12);
        EXPECT_TRUE(data.Load());
        // Port 0 lets the system pick a free port, so that two worlds can run on one machine at
        // the same time, as the host and the client of the last test do. A test that needs the
        // number asks the interface for its local address.
        netgSessionManager::s_SetPort(0);
        session.ReadOptions();
        // The browser asks this machine only: the tests give their hosts' ports.
        session.GetSessionList().SetPingTargets({plNetAddress::Loopback(session.GetClientGame()->GetInterface()->GetLocalAddress().port)});
        // The hook and the two callbacks are global to the process and point to the free functions
        // above. They are set before the pages are built and taken off again first thing in the
        // destructor.
        netgInterfaceHooks hooks;
        hooks.displayChatLine = &ChatToInterface;
        netgSetInterfaceHooks(hooks);
        netbConnection::s_SetErrorCallback(&ErrorToInterface);
        netbConnection::s_SetStartGameCallback(&OnStartGame);
        EXPECT_TRUE(lobby.Build());
        EXPECT_TRUE(room.Build());
    }
    ~vmNetworkPagesWorld()
    {
        // The callbacks go first, while the services they reach still exist; the members, among
        // them the session that could still report, are destroyed after this body. The global
        // widget manager is unset here too, while the widgets member is still alive, and the
        // global settings are destroyed last.
        netbConnection::s_SetErrorCallback(nullptr);
        netbConnection::s_SetStartGameCallback(nullptr);
        netgSetInterfaceHooks(netgInterfaceHooks());
        services.Release();
        moWidgetManager::s_Set(nullptr);
        sbMissionSettings::s_Destroy();
        sbSimuSettings::s_Destroy();
        wbGlobalSettings::s_Destroy();
    }

    // Gives null for a name the description does not have. FindAs also gives null when the widget
    // exists but is of another type, so the callers that expect a certain type test one pointer
    // for both cases.
    moWidget* Find(const char* name) const { return widgets.FindWidget(name); }
    template <class W> W* FindAs(const char* name) const { return dynamic_cast<W*>(Find(name)); }

    // A press of the primary button, as the widget manager hands it to the widget.
    void Press(const char* name) const
    {
        // The widget is called directly, without the pointer and without a search for what lies
        // under it, so the press reaches it wherever it is placed. An ASSERT in a helper leaves
        // the helper and not the test: the test goes on, marked as failed.
        moWidget* widget = Find(name);
        ASSERT_NE(widget, nullptr) << name;
        T_MO_INPUT_STATE input{};
        widget->OnButtonDown(MO_ACTION_PRIMARY, input);
    }
    // A left click as a player makes it: the pointer moved over the middle of a line's first cell, a
    // frame, then the button pressed and released there.
    void ClickLine(const char* list, int32_t line)
    {
        // A frame runs before the cell's place is read, so the click aims at the list as it is
        // laid out now. The target is the corner plus half the size: a cell at x 100 with width 40
        // is hit at 120. The second frame lets the manager take in the pointer before the button
        // goes down.
        widgets.Update();
        const auto* box = FindAs<moWidgetListBox>(list);
        const moWidgetListBoxLine* row = box ? box->GetLine(line) : nullptr;
        const moWidget* cell = row ? row->GetCell(0) : nullptr;
        ASSERT_NE(cell, nullptr) << list << " line " << line;
        widgets.OnMouseMove(int32_t(cell->GetX() + cell->GetWidth() / 2), int32_t(cell->GetY() + cell->GetHeight() / 2));
        widgets.Update();
        widgets.OnButtonDown(0);
        widgets.OnButtonUp(0);
    }
    // Types a text into an edit, character by character, ending with Enter when asked.
    void Type(const char* name, const std::u16string& text, bool enter) const
    {
        auto* edit = FindAs<moWidgetEditText>(name);
        ASSERT_NE(edit, nullptr) << name;
        // The old text is cleared first, so the typed one replaces it instead of being added to
        // it. An empty text with enter set sends the Enter key (13) alone, which is how the tests
        // confirm an empty alias. Without enter the edit is left unconfirmed, with its text in it.
        edit->SetText(u"");
        edit->SetEditMode(true);
        T_MO_INPUT_STATE input{};
        for (char16_t c : text)
            edit->SendKeyDown(c, input);
        if (enter)
            edit->SendKeyDown(13, input);
    }
    // A fade of zero length is over at once. The pages hold back until the running fade ends, so
    // the usual order in the tests is EndFade and then one Update: after an activation this opens
    // the page for input, and after a button that leaves it sends the page request.
    void EndFade() { display.FadeIn(0.0f); }

    // The page changes requested since the last call.
    std::vector<std::string> PageRequests()
    {
        // The walk goes on from the event it was given, so services.Update has to wait until the
        // loop is through; the page names are copied out before it. Tests also call this just to
        // drop older requests, so that the next call tells what the following press brought about.
        std::vector<std::string> pages;
        vbaInterfaceEventStack* events = services.GetEventStack();
        for (wbEvent* e = events->GetNext(reader, nullptr); e; e = events->GetNext(reader, e))
            if (e->type == vbaEVENT_CHANGE_STATE && e->argument1 == vbaSTATE_GENERIC_PAGE)
                pages.push_back(vbaInterfaceEvent::s_From(e)->GetText().GetText());
        services.Update(nullptr);
        return pages;
    }

    // Runs the network and the shown pages until done says so, at most for the seconds given (the lobby
    // rebuilds its list on the real clock, every half second).
    bool RunUntil(const std::function<bool()>& done, double seconds = 10.0)
    {
        // Each round updates the session, then the extra hosts, then whichever pages are active,
        // and asks done last, so at least one round has run when it returns true. With the pause
        // of 5 ms ten seconds hold at most 2000 rounds. A done that stays false turns the call
        // into a plain wait that keeps the network going.
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        cglSFrameInfo frame{};
        while (std::chrono::steady_clock::now() < end)
        {
            session.Update(&frame);
            // The extra hosts are not part of the session, so nothing else moves them on. A host
            // taken out of the list keeps its socket but stops answering, which is how the tests
            // make one go silent.
            for (netgServerGame* server : extraServers)
                server->Tick();
            // The pages are updated only while active, as a page that was left must not read the
            // events meant for the one shown.
            if (lobby.IsActive())
                lobby.Update(&frame);
            if (room.IsActive())
                room.Update(&frame);
            if (done())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }

    std::string Cell(const char* list, int32_t line, int32_t cell) const
    {
        const auto* box = FindAs<moWidgetListBox>(list);
        const moWidgetListBoxLine* row = box ? box->GetLine(line) : nullptr;
        const moWidget* widget = row ? row->GetCell(cell) : nullptr;
        return widget ? Narrow(widget->GetText()) : "<none>";
    }
    uint32_t CellColour(const char* list, int32_t line, int32_t cell) const
    {
        // Gives 0 when the list, line or cell is missing. None of the colours compared below is 0,
        // so an EXPECT_EQ fails then; an EXPECT_NE passes, so check the row's text first, as the
        // lobby test does.
        const auto* box = FindAs<moWidgetListBox>(list);
        const moWidgetListBoxLine* row = box ? box->GetLine(line) : nullptr;
        const moWidget* widget = row ? row->GetCell(cell) : nullptr;
        return widget ? widget->GetStyle().GetTextColor() : 0;
    }
    int32_t Lines(const char* list) const
    {
        // A missing list counts as -1 and not as 0, so that waiting for a certain number of lines
        // cannot be met by a wrong name.
        const auto* box = FindAs<moWidgetListBox>(list);
        return box ? static_cast<int32_t>(box->GetLineCount()) : -1;
    }

    // The order of these members matters: they are destroyed from the last to the first, so the
    // pages go before the session, the session before the data and the services, and the widgets
    // after all of them. Keep a new member behind what it uses.
    moWidgetManager widgets;
    vbaServices services;
    dwDisplayManager display;
    adtGameData data;
    netgSessionManager session;
    vmPageNetworkLobby lobby;
    vmPageNetworkSession room;
    // Not owned. The hosts are objects of the test that RunUntil ticks through these pointers, so
    // a host has to be taken out before it is destroyed if RunUntil is called again after that.
    std::vector<netgServerGame*> extraServers;
    uint32_t reader = 0;
};

// The top byte is the opacity: GREY and GREEN are opaque (0xFF), HALF_WHITE is white at 0x80,
// which is 128 of 255. CellColour returns the same layout, so the values compare directly.
constexpr uint32_t GREY = 0xFF808080u;
constexpr uint32_t GREEN = 0xFF00FF00u;
constexpr uint32_t HALF_WHITE = 0x80FFFFFFu;

class vmNetworkPages : public kxFileTestFolder
{
protected:
    void SetUp() override
    {
        // The folder comes first because the world's constructor writes its files relative to it.
        kxFileTestFolder::SetUp();
        g_started = false;
        world = std::make_unique<vmNetworkPagesWorld>();
    }
    void TearDown() override
    {
        // The world is destroyed before the folder is taken down, the reverse of SetUp, so its
        // links and files are still in place while it closes.
        world.reset();
        kxFileTestFolder::TearDown();
    }
    std::unique_ptr<vmNetworkPagesWorld> world;
};
} // namespace

TEST_F(vmNetworkPages, AFullSessionIsGreyAndTheSelectionFollowsItsHostAcrossTheResort)
{
    vmNetworkPagesWorld& w = *world;
    // Two hosts answer the browser: one with room, one full.
    netgServerGame open(plNetAddress::Loopback(0), 4), full(plNetAddress::Loopback(0), 0);
    open.SetSessionTitle(u"Alpha");
    full.SetSessionTitle(u"Bravo");
    open.SetMissionName("&MissionOne");
    full.SetMissionName("&MissionTwo");
    w.extraServers = {&open, &full};
    // The hosts' ports were picked by the system, so the browser has to be told both addresses.
    // This replaces the target that the world's constructor set.
    w.session.GetSessionList().SetPingTargets({open.GetInterface()->GetLocalAddress(), full.GetInterface()->GetLocalAddress()});

    w.lobby.Activate(true);
    EXPECT_TRUE(sbSimuSettings::s_Get()->networkGame) << "the lobby sets up a network game";
    EXPECT_TRUE(w.lobby.IsFadingIn());
    EXPECT_FALSE(w.Find(vmPageNetworkLobby::PAGE)->IsEnabled()) << "no input while fading in";
    w.EndFade();
    ASSERT_TRUE(w.RunUntil([&] { return w.Cell(vmPageNetworkLobby::SESSIONS, 1, 0) == "Bravo"; }));
    EXPECT_TRUE(w.Find(vmPageNetworkLobby::PAGE)->IsEnabled());
    EXPECT_EQ(w.Cell(vmPageNetworkLobby::SESSIONS, 0, 0), "Alpha");
    EXPECT_EQ(w.Cell(vmPageNetworkLobby::SESSIONS, 0, 1), "&MissionOne") << "a mission without a text shows its key";
    // The cell reads players over places, so nobody in a host with four places is "0/4" and the
    // full one below is "0/0".
    EXPECT_EQ(w.Cell(vmPageNetworkLobby::SESSIONS, 0, 2), "0/4");
    EXPECT_EQ(w.Cell(vmPageNetworkLobby::SESSIONS, 1, 2), "0/0");
    for (int32_t cell = 0; cell < vmPageNetworkLobby::CELLS; ++cell)
    {
        SCOPED_TRACE(cell);
        EXPECT_EQ(w.CellColour(vmPageNetworkLobby::SESSIONS, 1, cell), GREY) << "the full session is grey";
        EXPECT_NE(w.CellColour(vmPageNetworkLobby::SESSIONS, 0, cell), GREY);
    }

    auto* list = w.FindAs<moWidgetListBox>(vmPageNetworkLobby::SESSIONS);
    moWidget* join = w.Find(vmPageNetworkLobby::JOIN);
    const struct
    {
        int32_t line;
        int32_t selected;
    } clicks[] = {{1, -1}, {0, 0}}; // the full one cannot be chosen
    // The full session is clicked first, while nothing is selected, so -1 shows that the click
    // chose nothing. The page's own selection and the marked line of the list are checked side by
    // side because they must agree, and the join button follows them.
    for (const auto& click : clicks)
    {
        SCOPED_TRACE(click.line);
        w.ClickLine(vmPageNetworkLobby::SESSIONS, click.line);
        EXPECT_EQ(w.lobby.GetSelectedSession(), click.selected);
        EXPECT_EQ(list->GetSelectedLine(), click.selected);
        EXPECT_EQ(join->IsEnabled(), click.selected >= 0);
    }

    // The host with room is renamed: after the next refreshes it sorts last and stays selected.
    open.SetSessionTitle(u"Zulu");
    ASSERT_TRUE(w.RunUntil([&] { return w.Cell(vmPageNetworkLobby::SESSIONS, 1, 0) == "Zulu"; }));
    EXPECT_EQ(w.lobby.GetSelectedSession(), 1);
    EXPECT_EQ(list->GetSelectedLine(), 1);
    EXPECT_TRUE(join->IsEnabled());
    EXPECT_EQ(w.Lines(vmPageNetworkLobby::SESSIONS), 2);

    // A host that stops answering leaves the list with the next refreshes, and the selection with it.
    w.extraServers = {&full};
    // The host is neither ticked nor asked any more, so no answer of it can put the line back.
    // With the selected host gone the selection returns to -1 and the join button is disabled
    // again.
    w.session.GetSessionList().SetPingTargets({full.GetInterface()->GetLocalAddress()});
    ASSERT_TRUE(w.RunUntil([&] { return w.Lines(vmPageNetworkLobby::SESSIONS) == 1; }));
    EXPECT_EQ(w.lobby.GetSelectedSession(), -1);
    EXPECT_FALSE(join->IsEnabled());
}

TEST_F(vmNetworkPages, WithoutAnAliasHostingAndJoiningAreRefusedWithAMessageAndThePageStays)
{
    vmNetworkPagesWorld& w = *world;
    vbaMessageBox* box = w.services.GetMessageBox();
    for (const char* button : {vmPageNetworkLobby::JOIN, vmPageNetworkLobby::JOIN_ADDRESS, vmPageNetworkLobby::CREATE})
    {
        SCOPED_TRACE(button);
        // Each button gets a freshly activated page. The fade is ended and one Update run, since
        // the page takes no input before that.
        w.lobby.Activate(true);
        w.EndFade();
        w.lobby.Update(nullptr);
        w.Type(vmPageNetworkLobby::ALIAS, u"", true);
        // The address is a valid one, so the refusal that follows can come from the empty alias
        // alone. The requests are emptied next, for the check at the end of the round.
        w.Type(vmPageNetworkLobby::ADDRESS, u"127.0.0.1", true);
        w.PageRequests();
        w.Press(button);
        ASSERT_TRUE(box->IsActive()) << "the refusal is told";
        EXPECT_EQ(w.Cell("LIS_MESSAGEBOX_TEXTWRAP", 0, 0), vmPageNetworkLobby::NO_ALIAS);
        box->Press(box->GetOkButton());
        EXPECT_TRUE(w.Find(vmPageNetworkLobby::PAGE)->IsEnabled()) << "the lobby stays";
        EXPECT_FALSE(w.lobby.IsSessionRequested());
        // Had the press asked for the session page in spite of the message, the request would come
        // out here, after the end of a fade and one more Update.
        w.EndFade();
        w.lobby.Update(nullptr);
        EXPECT_TRUE(w.PageRequests().empty());
        EXPECT_EQ(w.session.GetClientGame()->GetConnection(), nullptr) << "no connection without an alias";
        EXPECT_FALSE(w.session.IsServerRunning());
        w.lobby.Activate(false);
    }
}

TEST_F(vmNetworkPages, EveryButtonLeadsOnAfterTheFade)
{
    vmNetworkPagesWorld& w = *world;
    const struct
    {
        // The alias is part of the case: hosting needs one, while going back has to work with an
        // empty one.
        const char* button;
        const char16_t* alias;
        const char* page;
    } cases[] = {{vmPageNetworkLobby::CREATE, u"Chief", "PAGE_NETWORK_SESSION"},
                 {vmPageNetworkLobby::BACK, u"", "PAGE_HOME"}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.button);
        w.lobby.Activate(true);
        w.EndFade();
        w.lobby.Update(nullptr);
        w.Type(vmPageNetworkLobby::ALIAS, c.alias, true);
        w.Type(vmPageNetworkLobby::ADDRESS, u"127.0.0.1", true);
        w.PageRequests();
        w.Press(c.button);
        EXPECT_FALSE(w.Find(vmPageNetworkLobby::PAGE)->IsEnabled()) << "no input while leaving";
        // This Update comes before EndFade on purpose: the fade-out still runs, so no page may be
        // requested yet. The same Update after EndFade brings exactly one request.
        w.lobby.Update(nullptr);
        EXPECT_TRUE(w.PageRequests().empty()) << "the fade-out runs first";
        w.EndFade();
        w.lobby.Update(nullptr);
        EXPECT_EQ(w.PageRequests(), std::vector<std::string>{c.page});
        w.lobby.Activate(false);
        EXPECT_FALSE(w.Find(vmPageNetworkLobby::PAGE)->IsVisible());
        // A new game client ends the session that the create button opened, so the next case
        // starts without a server.
        w.session.CreateGameClient();
    }
    // What is typed stays in the profile, also when the player goes back.
    w.lobby.Activate(true);
    // Neither text is confirmed with Enter here. The back button alone has to bring them into the
    // profile, which is read below.
    w.Type(vmPageNetworkLobby::ALIAS, u"Chief", false);
    w.Type(vmPageNetworkLobby::ADDRESS, u"10.0.0.7", false);
    w.EndFade();
    w.lobby.Update(nullptr);
    w.Press(vmPageNetworkLobby::BACK);
    const adtMultiplayerProfile* profile = w.data.GetMultiplayerProfile();
    EXPECT_EQ(Narrow(profile->GetAlias()), "Chief");
    EXPECT_STREQ(profile->GetAddress().GetText(), "10.0.0.7");
}

// A join stays on the lobby, without input, while the host is asked; once the host lets the player
// in the lobby fades out to the session page.
TEST_F(vmNetworkPages, AJoinWaitsOnTheLobbyUntilTheHostLetsThePlayerIn)
{
    vmNetworkPagesWorld& w = *world;
    netgServerGame open(plNetAddress::Loopback(0), 4);
    w.extraServers = {&open};
    const uint16_t port = open.GetInterface()->GetLocalAddress().port;
    w.lobby.Activate(true);
    w.EndFade();
    w.lobby.Update(nullptr);
    w.Type(vmPageNetworkLobby::ALIAS, u"Chief", true);
    w.Type(vmPageNetworkLobby::ADDRESS, kxToWideString(kxString(("IP:127.0.0.1:" + std::to_string(port)).c_str())).GetText(), true);
    w.PageRequests();
    w.Press(vmPageNetworkLobby::JOIN_ADDRESS);
    EXPECT_TRUE(w.lobby.IsJoining());
    EXPECT_TRUE(w.Find(vmPageNetworkLobby::PAGE)->IsVisible()) << "the lobby stays while the host is asked";
    for (const char* name : {vmPageNetworkLobby::JOIN, vmPageNetworkLobby::CREATE, vmPageNetworkLobby::ALIAS,
                             vmPageNetworkLobby::ADDRESS, vmPageNetworkLobby::SESSIONS})
        EXPECT_FALSE(w.Find(name)->IsEnabled()) << name << ": no second join meanwhile";
    EXPECT_FALSE(w.lobby.IsSessionRequested());
    // Joining also ends when the host refuses, so the end alone proves nothing. The requested
    // session together with no message box tells that the player was let in.
    ASSERT_TRUE(w.RunUntil([&] { return !w.lobby.IsJoining(); }));
    EXPECT_TRUE(w.lobby.IsSessionRequested()) << "let in";
    EXPECT_FALSE(w.services.GetMessageBox()->IsActive());
    w.EndFade();
    w.lobby.Update(nullptr);
    EXPECT_EQ(w.PageRequests(), std::vector<std::string>{"PAGE_NETWORK_SESSION"});
    w.lobby.Activate(false);
    w.session.CreateGameClient();
    // The host is a local of this test and is about to go, so its pointer is taken out of the
    // list.
    w.extraServers.clear();
}

// While a join is asked the lobby says so and offers its cancel; the cancel drops the join, and the
// lobby takes input again without a word of refusal.
TEST_F(vmNetworkPages, AJoinSaysThatItWaitsAndThePlayerCanCancelIt)
{
    vmNetworkPagesWorld& w = *world;
    // A client game holds the port open, so the system does not report it as closed and the join
    // really waits. A closed port would end the join early, as the next test shows.
    netgClientGame silent(plNetAddress::Loopback(0)); // takes the packets, never answers
    const uint16_t port = silent.GetInterface()->GetLocalAddress().port;
    vbaMessageBox* box = w.services.GetMessageBox();
    w.lobby.Activate(true);
    w.EndFade();
    w.lobby.Update(nullptr);
    moWidget* status = w.Find(vmPageNetworkLobby::JOIN_STATUS);
    moWidget* cancel = w.Find(vmPageNetworkLobby::CANCEL_JOIN);
    ASSERT_NE(status, nullptr);
    ASSERT_NE(cancel, nullptr);
    EXPECT_FALSE(status->IsVisible());
    EXPECT_FALSE(cancel->IsVisible());
    w.Type(vmPageNetworkLobby::ALIAS, u"Guest", true);
    const std::string address = "127.0.0.1:" + std::to_string(port);
    w.Type(vmPageNetworkLobby::ADDRESS, kxToWideString(kxString(address.c_str())).GetText(), true);
    w.PageRequests();
    w.Press(vmPageNetworkLobby::JOIN_ADDRESS);
    ASSERT_TRUE(w.lobby.IsJoining());
    EXPECT_TRUE(status->IsVisible());
    // The words name the address (their text is the localised "&JoiningAddress").
    EXPECT_NE(Narrow(status->GetText()).find(address), std::string::npos) << Narrow(status->GetText());
    EXPECT_TRUE(cancel->IsVisible() && cancel->IsEnabled());
    EXPECT_FALSE(w.Find(vmPageNetworkLobby::JOIN_ADDRESS)->IsVisible()) << "the cancel takes its place";
    // The condition stays false, so this simply runs half a second of frames. The join has to
    // outlast it, which also makes sure that the cancel below drops a join in progress.
    w.RunUntil([] { return false; }, 0.5);
    ASSERT_TRUE(w.lobby.IsJoining()) << "nobody answers: the join still waits";
    w.Press(vmPageNetworkLobby::CANCEL_JOIN);
    EXPECT_FALSE(w.lobby.IsJoining());
    EXPECT_EQ(w.session.GetClientGame()->GetConnection(), nullptr) << "the join is dropped";
    EXPECT_FALSE(status->IsVisible());
    EXPECT_FALSE(cancel->IsVisible());
    for (const char* name : {vmPageNetworkLobby::JOIN_ADDRESS, vmPageNetworkLobby::CREATE, vmPageNetworkLobby::ALIAS,
                             vmPageNetworkLobby::ADDRESS, vmPageNetworkLobby::BACK})
        EXPECT_TRUE(w.Find(name)->IsVisible() && w.Find(name)->IsEnabled()) << name;
    // Another half second of frames gives a late error of the dropped join the time to show up, if
    // there were one.
    w.RunUntil([] { return false; }, 0.5);
    EXPECT_FALSE(box->IsActive()) << "a cancelled join is no refusal";
    EXPECT_FALSE(w.lobby.IsSessionRequested());
    w.lobby.Activate(false);
}

// A port that nobody listens on is refused by the system at once: the join ends then, long before
// the handshake's resends would give up.
TEST_F(vmNetworkPages, AJoinToAPortNobodyListensOnIsRefusedAtOnce)
{
    vmNetworkPagesWorld& w = *world;
    // The socket is opened to learn a free port and closed at the end of the block, so the port is
    // a real one that nobody listens on by the time of the join.
    uint16_t port = 0;
    {
        plNetSocket gone;
        ASSERT_TRUE(gone.Open(plNetAddress::Loopback(0)));
        port = gone.GetLocalAddress().port;
    }
    vbaMessageBox* box = w.services.GetMessageBox();
    w.lobby.Activate(true);
    w.EndFade();
    w.lobby.Update(nullptr);
    w.Type(vmPageNetworkLobby::ALIAS, u"Guest", true);
    const std::string address = "127.0.0.1:" + std::to_string(port);
    w.Type(vmPageNetworkLobby::ADDRESS, kxToWideString(kxString(address.c_str())).GetText(), true);
    w.Press(vmPageNetworkLobby::JOIN_ADDRESS);
    // The limit of 3 seconds is part of the check: it is well below the 10 seconds allowed
    // elsewhere for a join that gets no answer at all.
    ASSERT_TRUE(w.RunUntil([&] { return box->IsActive(); }, 3.0)) << "told within the first resends";
    EXPECT_EQ(w.Cell("LIS_MESSAGEBOX_TEXTWRAP", 0, 0), vmPageNetworkLobby::NO_ANSWER);
    EXPECT_FALSE(w.lobby.IsJoining());
    EXPECT_FALSE(w.Find(vmPageNetworkLobby::JOIN_STATUS)->IsVisible());
    box->Press(box->GetOkButton());
    w.lobby.Activate(false);
}

// The alias goes to the host as typed; one that shows nothing is refused here as the empty one.
TEST_F(vmNetworkPages, TheAliasIsHostedAsTypedAndABlankOneIsRefused)
{
    vmNetworkPagesWorld& w = *world;
    vbaMessageBox* box = w.services.GetMessageBox();
    const struct
    {
        // The refused cases are spaces alone (plain, ideographic, no-break) and names with an
        // invisible character inside or at the end: a zero-width space, a direction mark, a soft
        // hyphen. The hosted ones use visible letters outside ASCII, which must not be taken for
        // hidden ones.
        const char16_t* alias;
        const char* refusal; // null: hosted
    } cases[] = {{u"   ", vmPageNetworkLobby::NO_ALIAS},
                 {u"\u3000\u00a0", vmPageNetworkLobby::NO_ALIAS},
                 {u"Bob\u200b", vmPageNetworkLobby::NO_ALIAS},
                 {u"Bob\u200f", vmPageNetworkLobby::NO_ALIAS},
                 {u"B\u00adob", vmPageNetworkLobby::NO_ALIAS},
                 {u"\u0141ukasz", nullptr},
                 {u"\u010capek", nullptr},
                 {u"\u015e\u00fckr\u00fc \u0130\u011f\u0131", nullptr}};
    for (const auto& c : cases)
    {
        // The label is only a hint: Narrow cuts each character to its low byte, so the non-ASCII
        // aliases look garbled in a failure.
        SCOPED_TRACE(Narrow(c.alias));
        w.lobby.Activate(true);
        w.EndFade();
        w.lobby.Update(nullptr);
        w.Type(vmPageNetworkLobby::ALIAS, c.alias, true);
        w.Press(vmPageNetworkLobby::CREATE);
        if (c.refusal)
        {
            ASSERT_TRUE(box->IsActive());
            EXPECT_EQ(w.Cell("LIS_MESSAGEBOX_TEXTWRAP", 0, 0), c.refusal);
            EXPECT_FALSE(w.session.IsServerRunning());
            box->Press(box->GetOkButton());
        }
        else
        {
            EXPECT_FALSE(box->IsActive());
            ASSERT_TRUE(w.RunUntil([&] {
                // The host is a client of its own server, so its name comes back through the
                // network. The game type can still be null and its client list empty in the first
                // frames, so both are tested before element 0 is read.
                const netgGameType* game = w.session.GetClientGameType();
                return game && !game->GetClients().empty();
            }));
            // Compared as UTF-16 and not through Narrow, which would turn U+0141 into "A" and let
            // a damaged name pass.
            EXPECT_EQ(std::u16string(w.session.GetClientGameType()->GetClients()[0].name.GetText()), c.alias);
        }
        w.lobby.Activate(false);
        w.session.CreateGameClient();
    }
}

TEST_F(vmNetworkPages, AClickOnALineJoinsItsSessionEvenWhileTheBrowserRefreshes)
{
    vmNetworkPagesWorld& w = *world;
    netgServerGame open(plNetAddress::Loopback(0), 4);
    open.SetSessionTitle(u"Alpha");
    w.extraServers = {&open};
    const plNetAddress address = open.GetInterface()->GetLocalAddress();
    w.session.GetSessionList().SetPingTargets({address});
    w.lobby.Activate(true);
    w.EndFade();
    w.Type(vmPageNetworkLobby::ALIAS, u"Chief", true);
    ASSERT_TRUE(w.RunUntil([&] { return w.Cell(vmPageNetworkLobby::SESSIONS, 0, 0) == "Alpha"; }));
    // A refresh has just emptied the browser's list; the row still shows and a click on it counts.
    ASSERT_TRUE(w.session.GetSessionList().Refresh());
    // The refresh has emptied the browser's list, and no network frame runs from here to the
    // click, so no answer can fill it again. The click therefore has to work from what the page
    // itself remembers of its rows.
    ASSERT_TRUE(w.session.GetSessionList().GetSorted().empty());
    ASSERT_EQ(w.Cell(vmPageNetworkLobby::SESSIONS, 0, 0), "Alpha");
    w.ClickLine(vmPageNetworkLobby::SESSIONS, 0);
    EXPECT_EQ(w.lobby.GetSelectedSession(), 0);
    EXPECT_TRUE(w.Find(vmPageNetworkLobby::JOIN)->IsEnabled());
    w.Press(vmPageNetworkLobby::JOIN);
    // The connection exists right after the press, before the host has answered, so its remote
    // address already tells which session was joined.
    const netbConnection* connection = w.session.GetClientGame()->GetConnection();
    ASSERT_NE(connection, nullptr) << "the click joined the session it was made on";
    EXPECT_EQ(connection->GetRemoteAddress(), address);
    w.session.CreateGameClient();
}

TEST_F(vmNetworkPages, AHostAloneInCooperativeModeHasOnePlayerRowAndThreeReinforcements)
{
    vmNetworkPagesWorld& w = *world;
    // The mode and the mission are put into the profile before the server is made and the room
    // shown, because the room offers what the profile holds. Mode 1 is the cooperative one.
    w.data.GetMultiplayerProfile()->SetGameMode(1);
    w.data.GetMultiplayerProfile()->SetSharedMission(1); // locked: the host cannot offer it
    ASSERT_TRUE(w.session.CreateServer("127.0.0.1", "Host", 0));
    w.room.Activate(true);
    EXPECT_TRUE(w.room.IsHost());
    EXPECT_EQ(w.session.GetServerGameType()->GetSessionSettings().gameMode, 1);
    // The profile asked for mission 1, which is locked in the progress data, so the session falls
    // back to mission 0, the first of the campaign.
    EXPECT_EQ(w.session.GetServerGameType()->GetSessionSettings().campaignMission, 0);
    for (const char* name : {vmPageNetworkSession::DESCRIPTION, vmPageNetworkSession::MODE_SHARED,
                             vmPageNetworkSession::MODE_COOPERATIVE, vmPageNetworkSession::MISSIONS})
        EXPECT_TRUE(w.Find(name)->IsEnabled()) << name;
    EXPECT_TRUE(w.Find(vmPageNetworkSession::IP_ADDRESS)->IsVisible());
    EXPECT_EQ(w.FindAs<moWidgetButton>(vmPageNetworkSession::MODE_COOPERATIVE)->GetState(), vmPageNetworkSession::PRESSED);
    EXPECT_TRUE(sbSimuSettings::s_Get()->perPlayerStations);
    EXPECT_EQ(w.Lines(vmPageNetworkSession::MISSIONS), 1) << "the cooperative missions";
    w.EndFade();
    // The mission has four station slots and each gives one row: slot 0 is the host, and the three
    // slots without a player of their own show as reinforcements.
    ASSERT_TRUE(w.RunUntil([&] { return w.Lines(vmPageNetworkSession::PLAYERS) == 4; }));
    EXPECT_EQ(w.Cell(vmPageNetworkSession::PLAYERS, 0, 1), "Host");
    EXPECT_EQ(w.Cell(vmPageNetworkSession::PLAYERS, 0, 2), "&StationNorth");
    EXPECT_EQ(w.CellColour(vmPageNetworkSession::PLAYERS, 0, 1), GREEN) << "the local player's row";
    const sbMissionSettings* mission = sbMissionSettings::s_GetInstance();
    for (int32_t row = 1; row < 4; ++row)
    {
        SCOPED_TRACE(row);
        EXPECT_EQ(w.Cell(vmPageNetworkSession::PLAYERS, row, 0), "");
        EXPECT_EQ(w.Cell(vmPageNetworkSession::PLAYERS, row, 1), "&Reinforcement");
        EXPECT_EQ(w.Cell(vmPageNetworkSession::PLAYERS, row, 2), row % 2 ? "&StationSouth" : "&StationNorth");
        EXPECT_EQ(w.CellColour(vmPageNetworkSession::PLAYERS, row, 1), HALF_WHITE);
    }
    for (int32_t station = 0; station < 4; ++station)
    {
        // The owner is a client's index, 0 for the host. The reinforcements' slots are the host's
        // too while it is alone; in the two-process test slot 2 passes to client 1.
        EXPECT_EQ(mission->networkStationOwners[station], 0) << "every station is the host's";
        EXPECT_STREQ(mission->networkStations[station].GetText(), station % 2 ? "South" : "North");
    }

    // Shared mode: one row for the host; the host offers the campaign up to its first locked mission.
    w.Press(vmPageNetworkSession::MODE_SHARED);
    EXPECT_EQ(w.FindAs<moWidgetButton>(vmPageNetworkSession::MODE_COOPERATIVE)->GetState(), vmPageNetworkSession::RELEASED);
    // The campaign has two missions of which the second is locked, so one line is offered. The
    // count equals that of the cooperative list before the press, but the list now holds the
    // campaign's missions.
    EXPECT_EQ(w.Lines(vmPageNetworkSession::MISSIONS), 1);
    ASSERT_TRUE(w.RunUntil([&] { return w.Lines(vmPageNetworkSession::PLAYERS) == 1; }));
    EXPECT_EQ(w.Cell(vmPageNetworkSession::PLAYERS, 0, 2), "&ModeShared");
    EXPECT_FALSE(sbSimuSettings::s_Get()->perPlayerStations);
}

TEST_F(vmNetworkPages, TheRoomRunsTensOfThousandsOfFramesWithItsListsAndTextsAndNoNewWidgets)
{
    // Four rows, refreshed every frame as the room does: the host and three reinforcements.
    vmNetworkPagesWorld& w = *world;
    w.data.GetMultiplayerProfile()->SetGameMode(1);
    ASSERT_TRUE(w.session.CreateServer("127.0.0.1", "Host", 0));
    w.room.Activate(true);
    w.EndFade();
    ASSERT_TRUE(w.RunUntil([&] { return w.Lines(vmPageNetworkSession::PLAYERS) == 4; }));
    cglSFrameInfo frame{};
    // Runs frames back to back without the pause of RunUntil, so that 20000 of them take little
    // time. Both pages' events are emptied in every frame, so they do not pile up over the run.
    const auto run = [&](int32_t frames) {
        for (int32_t i = 0; i < frames; ++i)
        {
            w.session.Update(&frame);
            w.room.Update(&frame);
            w.widgets.Update();
            w.PageRequests(); // the interface's events of the frame are read and dropped
        }
    };
    // The first hundred frames let the room make whatever widgets it needs once. The running
    // number is taken after them, so any rise in the next 20000 frames comes from the refreshes
    // themselves.
    run(100);
    const int32_t made = w.widgets.GetRunningNumber();
    run(20000);
    EXPECT_EQ(w.widgets.GetRunningNumber(), made) << "the refreshes make no widgets";
    EXPECT_EQ(w.Lines(vmPageNetworkSession::PLAYERS), 4);
    EXPECT_EQ(w.Cell(vmPageNetworkSession::PLAYERS, 0, 1), "Host");
    EXPECT_EQ(w.Cell(vmPageNetworkSession::PLAYERS, 3, 1), "&Reinforcement");
    EXPECT_EQ(w.CellColour(vmPageNetworkSession::PLAYERS, 0, 1), GREEN);
    EXPECT_EQ(w.CellColour(vmPageNetworkSession::PLAYERS, 1, 1), HALF_WHITE);
    EXPECT_EQ(w.Lines(vmPageNetworkSession::MISSIONS), 1);
    // The chat and a message box still show their texts.
    w.services.GetEventStack()->PushChatLine(kxWString(u"Host: still here"));
    // One frame is enough to bring the pushed line from the event stack into the chat list.
    run(1);
    // All lines are searched, since join messages may have taken the first ones and the place of
    // this line is not fixed.
    bool chatShown = false;
    for (int32_t line = 0; line < w.Lines(vmPageNetworkSession::CHAT_OUTPUT); ++line)
        chatShown = chatShown || w.Cell(vmPageNetworkSession::CHAT_OUTPUT, line, 0) == "Host: still here";
    EXPECT_TRUE(chatShown);
    w.services.ShowMessageBox(u"The server is lost", nullptr, 0x30, nullptr, nullptr);
    EXPECT_EQ(w.Cell("LIS_MESSAGEBOX_TEXTWRAP", 0, 0), "The server is lost");
}

TEST_F(vmNetworkPages, TheReadyAndLaunchButtonsLookAsTheStateIs)
{
    vmNetworkPagesWorld& w = *world;
    ASSERT_TRUE(w.session.CreateServer("127.0.0.1", "Host", 0));
    w.room.Activate(true);
    w.EndFade();
    auto* ready = w.FindAs<moWidgetButton>(vmPageNetworkSession::READY);
    auto* launch = w.FindAs<moWidgetButton>(vmPageNetworkSession::LAUNCH);
    // Reads the state as the server sent it, not the look of the button. The game type may not
    // have arrived yet and may have no client in it, so both are checked before client 0 is read.
    const auto hostReady = [&] {
        const netgGameType* game = w.session.GetClientGameType();
        return game && !game->GetClients().empty() && game->GetClients()[0].readyToStartGame;
    };
    ASSERT_TRUE(w.RunUntil([&] { return w.Lines(vmPageNetworkSession::PLAYERS) == 1; }));

    // The button pressed while the row says "Waiting" (as a join left it): the look follows the row,
    // and the next click makes the player ready.
    ready->SetStateIfChanged(vmPageNetworkSession::PRESSED);
    w.RunUntil([] { return false; }, 0.1);
    EXPECT_EQ(ready->GetState(), vmPageNetworkSession::RELEASED);
    w.Press(vmPageNetworkSession::READY);
    // Two things are awaited: the state that comes back from the server and the button that
    // follows it. The first may be there a frame before the second.
    ASSERT_TRUE(w.RunUntil([&] { return hostReady() && ready->GetState() == vmPageNetworkSession::PRESSED; }));
    EXPECT_EQ(w.Cell(vmPageNetworkSession::PLAYERS, 0, 0), "&ReadyStateYes");

    // A finished mission left the launch button pressed: back in the room it is released, and one
    // click asks for the start.
    ASSERT_TRUE(w.RunUntil([&] { return launch->IsVisible(); }));
    launch->SetStateIfChanged(vmPageNetworkSession::PRESSED);
    w.room.Activate(false);
    w.room.Activate(true);
    EXPECT_EQ(launch->GetState(), vmPageNetworkSession::RELEASED);
    // The player is still ready at the server, but activation releases both buttons. The ready
    // button turns pressed again only when a frame has read the player's state, which the wait
    // below allows for.
    EXPECT_EQ(ready->GetState(), vmPageNetworkSession::RELEASED);
    w.EndFade();
    ASSERT_TRUE(w.RunUntil([&] { return launch->IsVisible() && ready->GetState() == vmPageNetworkSession::PRESSED; }));
    w.Press(vmPageNetworkSession::LAUNCH);
    EXPECT_TRUE(w.session.IsStartRequested());
    EXPECT_EQ(launch->GetState(), vmPageNetworkSession::PRESSED);
}

TEST_F(vmNetworkPages, ChatLinesShowWhenTheServerRelaysThemAndThe19thScrollsTheFirstOut)
{
    vmNetworkPagesWorld& w = *world;
    ASSERT_TRUE(w.session.CreateServer("127.0.0.1", "Host", 0));
    w.room.Activate(true);
    w.EndFade();
    ASSERT_TRUE(w.RunUntil([&] { return w.session.GetClientGameType() != nullptr; }));
    w.RunUntil([] { return false; }, 0.1); // the join messages, if any
    // The lines shown so far are counted instead of assuming none, so that a join message cannot
    // shift the places checked below.
    const int32_t before = w.room.GetChatLinesUsed();
    w.Type(vmPageNetworkSession::CHAT_INPUT, u"hello", true);
    EXPECT_EQ(w.room.GetChatLinesUsed(), before) << "not shown before the server relays it";
    EXPECT_TRUE(w.Find(vmPageNetworkSession::CHAT_INPUT)->GetText().IsEmpty());
    EXPECT_TRUE(w.FindAs<moWidgetEditText>(vmPageNetworkSession::CHAT_INPUT)->IsEditing());
    ASSERT_TRUE(w.RunUntil([&] { return w.room.GetChatLinesUsed() == before + 1; }));
    EXPECT_EQ(Narrow(w.room.GetChatLine(before)), "Host: hello");
    EXPECT_EQ(w.Cell(vmPageNetworkSession::CHAT_OUTPUT, before, 0), "Host: hello");

    // Lines typed one after the other as the window gives the keys (Enter as a key, then as its
    // character): each is sent, and the field keeps the keys for the next (three lines a second pass).
    for (const char16_t* line : {u"one", u"two"})
    {
        SCOPED_TRACE(Narrow(line));
        // These keys go through the widget manager and not to the edit directly, so they arrive
        // only if the field kept the focus after the line before.
        for (const char16_t* c = line; *c; ++c)
            w.widgets.OnChar(*c);
        w.widgets.OnKeyDown(13);
        w.widgets.OnChar(13);
        w.widgets.OnKeyUp(13);
        EXPECT_TRUE(w.FindAs<moWidgetEditText>(vmPageNetworkSession::CHAT_INPUT)->IsEditing());
        EXPECT_TRUE(w.Find(vmPageNetworkSession::CHAT_INPUT)->GetText().IsEmpty());
    }
    // The three are "hello", "one" and "two". Enter arrives twice for each typed line, as a key
    // and as a character, and must still send it once; a second, empty line would be no chat line
    // at all.
    ASSERT_TRUE(w.RunUntil([&] { return w.room.GetChatLinesUsed() == before + 3; }));
    EXPECT_EQ(Narrow(w.room.GetChatLine(before + 2)), "Host: two");

    w.room.Activate(false);
    w.room.Activate(true);
    // A new activation starts the chat over: the list has its full number of lines at once, all
    // blank, and the count of used ones is back at 0.
    EXPECT_EQ(w.Lines(vmPageNetworkSession::CHAT_OUTPUT), vmPageNetworkSession::CHAT_LINES);
    EXPECT_EQ(w.room.GetChatLinesUsed(), 0);
    w.room.AddChatLine(kxWString());
    EXPECT_EQ(w.room.GetChatLinesUsed(), 0) << "an empty line is ignored";
    for (int32_t n = 1; n <= 19; ++n)
        w.services.GetEventStack()->PushChatLine(kxToWideString(kxString(std::to_string(n).c_str())));
    w.room.Update(nullptr);
    EXPECT_EQ(w.room.GetChatLinesUsed(), vmPageNetworkSession::CHAT_LINES);
    for (int32_t line = 0; line < vmPageNetworkSession::CHAT_LINES; ++line)
        EXPECT_EQ(w.Cell(vmPageNetworkSession::CHAT_OUTPUT, line, 0), std::to_string(line + 2)) << line;
}

TEST_F(vmNetworkPages, CreateOnAPortAnotherGameHoldsStaysInTheLobbyAndSaysSo)
{
    vmNetworkPagesWorld& w = *world;
    plNetSocket other; // another game, on the port the host will try
    // The socket takes a port of the system's choice on every address and stays open to the end of
    // the test, so the host's attempt on the same port must fail.
    ASSERT_TRUE(other.Open(plNetAddress{}));
    const uint16_t port = other.GetLocalAddress().port;
    netgSessionManager::s_SetPort(port);
    w.lobby.Activate(true);
    w.EndFade();
    w.lobby.Update(nullptr);
    w.Type(vmPageNetworkLobby::ALIAS, u"Host", false);
    w.PageRequests();
    w.Press(vmPageNetworkLobby::CREATE);
    // The port is a static setting, so it goes back to 0 right after the press and before any
    // ASSERT could leave the test early.
    netgSessionManager::s_SetPort(0);
    EXPECT_FALSE(w.session.IsServerRunning());
    vbaMessageBox* box = w.services.GetMessageBox();
    ASSERT_TRUE(box->IsActive());
    EXPECT_EQ(w.Cell("LIS_MESSAGEBOX_TEXTWRAP", 0, 0), "port " + std::to_string(port) + " is in use");
    box->Press(box->GetOkButton());
    EXPECT_TRUE(w.Find(vmPageNetworkLobby::PAGE)->IsEnabled()) << "the player stays in the lobby";
    w.EndFade();
    w.lobby.Update(nullptr);
    EXPECT_TRUE(w.PageRequests().empty());
}

TEST_F(vmNetworkPages, ConnectionErrorsShowTheirMessageAndLeadBackToTheLobby)
{
    vmNetworkPagesWorld& w = *world;
    const struct
    {
        // The codes are those that ErrorToInterface passes on. Codes 0 and 2 share one text, and
        // 10 stands for a code without a message: it closes the station choice like the others but
        // leaves the player in the room.
        intptr_t code;
        const char* message; // null: none, and the page stays
    } cases[] = {{0, "&ServerLost"}, {1, "&NameAlreadyUsed"}, {2, "&ServerLost"}, {3, "&WrongVersion"},
                 {4, "&ServerFull"}, {5, "&NoGameAnswered"}, {6, "&InvalidName"}, {7, "&NameNotShown"},
                 {8, "&DroppedNoAnswer"}, {9, "&NameHiddenCharacter"},
                 {10, nullptr}};
    vbaMessageBox* box = w.services.GetMessageBox();
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.code);
        w.room.Activate(true);
        w.EndFade();
        w.room.Update(nullptr);
        // The callback is called as the button would call it, to have the station choice open when
        // the error arrives. The workspace behind it is disabled meanwhile, so it has to be
        // enabled again by the error.
        vmPageNetworkSession::s_OnStationSelectionCB(w.Find("BUT_STATION1"), MO_ACTION_PRIMARY, T_MO_INPUT_STATE{});
        EXPECT_TRUE(w.room.IsStationChoiceOpen());
        EXPECT_FALSE(w.Find(vmPageNetworkSession::WORKSPACE)->IsEnabled()) << "the room waits for the choice";
        w.PageRequests();
        w.services.GetEventStack()->PushEvent(vbaEVENT_NETWORK_ERROR, c.code);
        w.room.Update(nullptr);
        EXPECT_FALSE(w.room.IsStationChoiceOpen()) << "any error closes the station choice";
        EXPECT_TRUE(w.Find(vmPageNetworkSession::WORKSPACE)->IsEnabled());
        EXPECT_EQ(box->IsActive(), c.message != nullptr);
        if (c.message)
        {
            EXPECT_EQ(w.Cell("LIS_MESSAGEBOX_TEXTWRAP", 0, 0), c.message);
            box->Press(box->GetOkButton());
        }
        // The way back to the lobby is asked for after the message has been confirmed, and the
        // request is out after this one Update.
        w.room.Update(nullptr);
        EXPECT_EQ(w.PageRequests(), c.message ? std::vector<std::string>{"PAGE_NETWORK_LOBBY"} : std::vector<std::string>{});
        w.room.Activate(false);
    }
}

// A join refused, or sent where no game answers, is told on the lobby, which stays and goes on; an
// address where no game answers is not told as a host that left. An empty address is told at once.
TEST_F(vmNetworkPages, AFailedJoinIsToldOnTheLobbyWhichStays)
{
    vmNetworkPagesWorld& w = *world;
    netgClientGame silent(plNetAddress::Loopback(0)); // takes the packets, never answers
    const struct
    {
        const char* what;
        int32_t places; // of the host; -1: no host, the silent socket; -2: no address typed
        bool started;   // the host's game has started
        const char* message;
    } cases[] = {{"session full", 0, false, "&ServerFull"},
                 {"game started", 4, true, "&ServerFull"},
                 {"no answer", -1, false, "&NoGameAnswered"},
                 {"no address", -2, false, "&NoGameAnswered"}};
    vbaMessageBox* box = w.services.GetMessageBox();
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::unique_ptr<netgServerGame> host;
        // A host is made only for the cases with a number of places of 0 or more. In the others
        // the port below is that of the silent socket, and -2 leaves even the address empty.
        if (c.places >= 0)
            host = std::make_unique<netgServerGame>(plNetAddress::Loopback(0), c.places);
        w.extraServers.clear();
        if (host)
            w.extraServers.push_back(host.get());
        const uint16_t port = (host ? host->GetInterface() : silent.GetInterface())->GetLocalAddress().port;
        w.lobby.Activate(true);
        w.EndFade();
        w.lobby.Update(nullptr);
        w.Type(vmPageNetworkLobby::ALIAS, u"Guest", true);
        const std::string address = c.places == -2 ? "" : "IP:127.0.0.1:" + std::to_string(port);
        w.Type(vmPageNetworkLobby::ADDRESS, kxToWideString(kxString(address.c_str())).GetText(), true);
        w.PageRequests();
        // State 2 makes the host refuse the join as started. Because the host reads the state of
        // this process, it has to be set before the join is sent and held until the host has
        // answered.
        w.session.SetSessionState(c.started ? 2 : 0); // one process: the host's state is this one
        const auto asked = std::chrono::steady_clock::now();
        w.Press(vmPageNetworkLobby::JOIN_ADDRESS);
        // The result is left unchecked: a refusal arrives within this time, while the join without
        // an answer takes longer and is awaited below, once the state is back at 0.
        w.RunUntil([&] { return box->IsActive(); }, 0.3);
        w.session.SetSessionState(0);
        ASSERT_TRUE(w.RunUntil([&] { return box->IsActive(); }, 10.0)) << "the player is told";
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - asked).count();
        EXPECT_EQ(w.Cell("LIS_MESSAGEBOX_TEXTWRAP", 0, 0), c.message) << "after " << seconds << " s";
        EXPECT_FALSE(w.lobby.IsJoining());
        EXPECT_FALSE(w.lobby.IsSessionRequested());
        EXPECT_TRUE(w.Find(vmPageNetworkLobby::PAGE)->IsVisible());
        EXPECT_TRUE(w.Find(vmPageNetworkLobby::PAGE)->IsEnabled()) << "the lobby goes on";
        EXPECT_EQ(w.session.GetClientGame()->GetConnection(), nullptr) << "the failed join is dropped";
        box->Press(box->GetOkButton());
        // The frames go on for a moment after the message was confirmed, so that an error reported
        // a second time would open the box again.
        w.RunUntil([] { return false; }, 0.2);
        EXPECT_FALSE(box->IsActive()) << "told once";
        w.EndFade();
        w.lobby.Update(nullptr);
        EXPECT_TRUE(w.PageRequests().empty()) << "no other page";
        w.lobby.Activate(false);
        w.session.CreateGameClient();
        // The pointer is dropped here because the host of this round is destroyed at the end of
        // the loop's body.
        w.extraServers.clear();
    }
}

TEST_F(vmNetworkPages, TheMatchmakingServiceStartsTheSessionOnce)
{
    vmNetworkPagesWorld& w = *world;
    wbGlobalSettings* settings = wbGlobalSettings::s_Get();
    // The odd capitals are deliberate: the level and the type have to be recognised whatever their
    // case. The later uses are written differently again.
    settings->Set("NetworkLevel", "gAmEsPy");
    settings->Set("NetworkType", "SERVER");
    settings->Set("NetworkName", "Boss");
    w.room.Activate(true);
    w.EndFade();
    EXPECT_TRUE(w.session.IsServerRunning());
    EXPECT_TRUE(sbSimuSettings::s_Get()->networkGame);
    // The room consumes the request by setting the level back. That is why the second activation
    // below finds nothing to start and keeps the same server and client, which the pointers prove.
    EXPECT_STREQ(settings->GetString("NetworkLevel"), "unknown");
    const netgServerGame* server = w.session.GetServerGame();
    const netgClientGame* client = w.session.GetClientGame();
    ASSERT_TRUE(w.RunUntil([&] { return w.Cell(vmPageNetworkSession::PLAYERS, 0, 1) == "Boss"; }));
    w.room.Activate(false);
    w.room.Activate(true);
    EXPECT_EQ(w.session.GetServerGame(), server) << "the second activation makes no session";
    EXPECT_EQ(w.session.GetClientGame(), client);

    // A session made before the page shows (the console's "Connect") is kept.
    w.room.Activate(false);
    w.session.CreateGameClient(); // the hosted session ends
    ASSERT_FALSE(w.session.IsServerRunning());
    // Nobody has to answer on this port: the test needs just a connection object that exists
    // before the room is shown.
    ASSERT_TRUE(w.session.Connect("IP:127.0.0.1:9", "Other"));
    client = w.session.GetClientGame();
    ASSERT_NE(client->GetConnection(), nullptr);
    settings->Set("NetworkLevel", "GameSpy");
    settings->Set("NetworkType", "client");
    w.room.Activate(true);
    // The settings ask for a start once more, but a connection is already there, so the room keeps
    // its client and merely resets the level.
    EXPECT_EQ(w.session.GetClientGame(), client);
    EXPECT_STREQ(settings->GetString("NetworkLevel"), "unknown");
}

TEST_F(vmNetworkPages, AHostStartedWithAnAddressServesThereAndOnEveryAddressWithout)
{
    vmNetworkPagesWorld& w = *world;
    wbGlobalSettings* settings = wbGlobalSettings::s_Get();
    const struct
    {
        const char* address; // NetworkAddress as "-server" left it
        uint32_t ip;
    } cases[] = {{"127.0.0.1", 0x7F000001u}, {"", 0u}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.address);
        // The room keeps a session it finds, so the one of the round before has to be ended first.
        // The settings must be in place before the activation, which is when they are read.
        w.room.Activate(false);
        w.session.CreateGameClient();
        settings->Set("NetworkLevel", "GameSpy");
        settings->Set("NetworkType", "server");
        settings->Set("NetworkAddress", c.address);
        w.room.Activate(true);
        ASSERT_TRUE(w.session.IsServerRunning());
        EXPECT_EQ(w.session.GetServerGame()->GetInterface()->GetLocalAddress().ip, c.ip);
    }
}

// The host runs in this process, the client in a child process forked before either builds its
// world; the child reports through its exit code (0: every step passed, else the step that failed).
TEST(vmNetworkPagesTwoMachines, AClientJoinsFollowsTheHostChatsChoosesAStationAndIsLaunched)
{
    // The pipe is made before the fork so that both processes hold it. Its one message is the port
    // of the host, which the system picks only when the server is created.
    int portPipe[2];
    ASSERT_EQ(::pipe(portPipe), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        ::close(portPipe[1]);
        // The results of gtest in the child do not reach the parent, so each check of the child
        // goes into this number. The child leaves with _exit, so it does not run on into the
        // parent's half or the other tests.
        int code = 0;
        {
            // Makes the folder fixture usable outside TEST_F: TestBody is pure virtual in gtest
            // and needs a body, and SetUp and TearDown are made public. The world sits in a block
            // of its own, so it is gone before TearDown.
            struct Folder : kxFileTestFolder
            {
                void TestBody() override {}
                using kxFileTestFolder::SetUp;
                using kxFileTestFolder::TearDown;
            } folder;
            folder.SetUp();
            {
                vmNetworkPagesWorld w;
                uint16_t port = 0;
                // Blocks until the host has its server and writes the port. The child has closed
                // its own writing end, so when the host's end closes without a port the read
                // returns 0 and the child leaves with 2.
                if (::read(portPipe[0], &port, sizeof port) != sizeof port)
                    ::_exit(2);
                // Keeps the number of the first failed step. The later steps still run, but they
                // do not replace it, so the exit code names the cause and not what followed from
                // it.
                const auto step = [&](int32_t n, bool ok) {
                    if (!ok && code == 0)
                        code = n;
                };
                // The lobby's join by address, with the alias typed.
                w.lobby.Activate(true);
                w.EndFade();
                w.lobby.Update(nullptr);
                w.Type(vmPageNetworkLobby::ALIAS, u"Guest", false);
                w.Type(vmPageNetworkLobby::ADDRESS, kxToWideString(kxString(("IP:127.0.0.1:" + std::to_string(port)).c_str())).GetText(), false);
                w.Press(vmPageNetworkLobby::JOIN_ADDRESS);
                // The lobby waits until the host lets the player in.
                step(3, w.lobby.IsJoining() && w.RunUntil([&] { return w.lobby.IsSessionRequested(); }, 20.0));
                w.EndFade();
                w.lobby.Update(nullptr);
                step(3, w.PageRequests() == std::vector<std::string>{"PAGE_NETWORK_SESSION"});
                w.lobby.Activate(false);
                w.room.Activate(true);
                w.EndFade();
                step(4, !w.room.IsHost());
                // The host's choices arrive: cooperative, hard, "Room"; the controls stay disabled.
                step(5, w.RunUntil([&] {
                    // The conditions are awaited together because the host's choices may arrive in
                    // different frames. The four rows also tell that the mode is cooperative with
                    // its mission loaded.
                    return w.FindAs<moWidgetButton>(vmPageNetworkSession::DIFFICULTY[2])->GetState() == vmPageNetworkSession::PRESSED &&
                           Narrow(w.Find(vmPageNetworkSession::DESCRIPTION)->GetText()) == "Room" &&
                           w.Lines(vmPageNetworkSession::PLAYERS) == 4;
                }, 20.0));
                step(6, w.FindAs<moWidgetButton>(vmPageNetworkSession::MODE_COOPERATIVE)->GetState() == vmPageNetworkSession::PRESSED);
                for (const char* name : {vmPageNetworkSession::DESCRIPTION, vmPageNetworkSession::MODE_SHARED,
                                         vmPageNetworkSession::MODE_COOPERATIVE, vmPageNetworkSession::MISSIONS,
                                         vmPageNetworkSession::DIFFICULTY[0], vmPageNetworkSession::DIFFICULTY[2]})
                    step(7, !w.Find(name)->IsEnabled());
                step(8, !w.Find(vmPageNetworkSession::IP_ADDRESS)->IsVisible());
                // With two players the guest gets slot 2 and the host slot 0. Green marks the
                // local player, so here it is the guest's row, while the host's process sees green
                // on row 0.
                step(9, w.Cell(vmPageNetworkSession::PLAYERS, 2, 1) == "Guest" &&
                            w.CellColour(vmPageNetworkSession::PLAYERS, 2, 1) == GREEN &&
                            w.CellColour(vmPageNetworkSession::PLAYERS, 0, 1) != GREEN);
                step(10, w.data.GetMultiplayerProfile()->GetDifficulty() == 2 && w.data.GetMultiplayerProfile()->GetGameMode() == 1);
                // Slot 2 now belongs to client 1, the guest, and slot 1 stays with client 0. The
                // same numbers have to come out in both processes.
                step(11, sbMissionSettings::s_GetInstance()->networkStationOwners[2] == 1 &&
                             sbMissionSettings::s_GetInstance()->networkStationOwners[1] == 0);
                // Chat: shown when relayed; the host's line too.
                w.Type(vmPageNetworkSession::CHAT_INPUT, u"hi from guest", true);
                step(12, w.RunUntil([&] {
                    for (int32_t i = 0; i < w.room.GetChatLinesUsed(); ++i)
                        if (Narrow(w.room.GetChatLine(i)) == "Guest: hi from guest")
                            return true;
                    return false;
                }));
                // Station 1 of the profile for the slot 2, then ready.
                vmPageNetworkSession::s_OnStationSelectionCB(w.Find("BUT_STATION2"), MO_ACTION_PRIMARY, T_MO_INPUT_STATE{});
                step(13, w.room.GetStationSlot() == 2 && w.room.IsStationChoiceOpen());
                auto* stations = w.FindAs<moWidgetListBox>(vmPageNetworkSession::STATION_LIST);
                step(14, stations && stations->GetLineCount() == 2);
                // The second of the two stations, counted from 0. The host waits until this 1
                // shows up as the station of slot 2 in its session settings.
                stations->Select(1);
                vmPageNetworkSession::s_OnStationSelectionValidateCB(stations, MO_ACTION_PRIMARY, T_MO_INPUT_STATE{});
                step(15, !w.room.IsStationChoiceOpen() && w.data.GetMultiplayerProfile()->GetChosenStation(2) == 1);
                w.Press(vmPageNetworkSession::READY);
                // The flag rises when the host launches, and the host does so only after it has
                // seen the chat line, the station and both players ready. The wait therefore
                // covers the host's remaining steps too.
                step(16, w.RunUntil([&] { return g_started; }, 20.0));
            }
            folder.TearDown();
        }
        ::_exit(code);
    }
    ::close(portPipe[0]);
    struct ChildGuard
    {
        pid_t pid;
        ~ChildGuard()
        {
            // A failed ASSERT leaves the test early, and this destructor then ends the child and
            // collects it, so none is left running. A pid of 0 means the child has already been
            // collected; its number must not be signalled again.
            if (pid > 0)
            {
                ::kill(pid, SIGKILL);
                ::waitpid(pid, nullptr, 0);
            }
        }
    } guard{child};
    struct Folder : kxFileTestFolder
    {
        void TestBody() override {}
        using kxFileTestFolder::SetUp;
        using kxFileTestFolder::TearDown;
    } folder;
    folder.SetUp();
    {
        vmNetworkPagesWorld w;
        // The host: its alias and the create button.
        w.lobby.Activate(true);
        w.EndFade();
        w.lobby.Update(nullptr);
        w.Type(vmPageNetworkLobby::ALIAS, u"Host", false);
        w.Press(vmPageNetworkLobby::CREATE);
        ASSERT_TRUE(w.session.IsServerRunning());
        // The server exists as soon as the create button is pressed, before the fade-out, so the
        // port can be handed to the waiting child right here.
        const uint16_t port = w.session.GetServerGame()->GetInterface()->GetLocalAddress().port;
        ASSERT_EQ(::write(portPipe[1], &port, sizeof port), static_cast<ssize_t>(sizeof port));
        ::close(portPipe[1]);
        w.EndFade();
        w.lobby.Update(nullptr);
        EXPECT_EQ(w.PageRequests(), std::vector<std::string>{"PAGE_NETWORK_SESSION"});
        w.lobby.Activate(false);
        w.room.Activate(true);
        w.EndFade();
        w.room.Update(nullptr);
        ASSERT_TRUE(w.room.IsHost());
        // The guest may join before or after these choices. Either way it must end up with them,
        // since the child waits for the result and not for a certain order.
        w.Press(vmPageNetworkSession::MODE_COOPERATIVE);
        w.Press(vmPageNetworkSession::DIFFICULTY[2]);
        w.Type(vmPageNetworkSession::DESCRIPTION, u"Room", true);
        EXPECT_EQ(Narrow(w.data.GetMultiplayerProfile()->GetGameDescription()), "Room");

        // The guest joins, chats, chooses its station and is ready; the host gets ready too.
        ASSERT_TRUE(w.RunUntil([&] { return w.Lines(vmPageNetworkSession::PLAYERS) == 4 &&
                                            w.Cell(vmPageNetworkSession::PLAYERS, 2, 1) == "Guest"; }, 20.0));
        EXPECT_EQ(w.CellColour(vmPageNetworkSession::PLAYERS, 0, 1), GREEN);
        EXPECT_EQ(w.Cell(vmPageNetworkSession::PLAYERS, 1, 1), "&Reinforcement");
        EXPECT_EQ(w.Cell(vmPageNetworkSession::PLAYERS, 3, 1), "&Reinforcement");
        ASSERT_TRUE(w.RunUntil([&] {
            for (int32_t i = 0; i < w.room.GetChatLinesUsed(); ++i)
                if (Narrow(w.room.GetChatLine(i)) == "Guest: hi from guest")
                    return true;
            return false;
        }, 20.0));
        ASSERT_TRUE(w.RunUntil([&] { return w.session.GetSessionSettings()->stations[2] == 1; }, 20.0))
            << "the guest's station reaches the game type";
        // The guest may have declared itself ready by now, but the launch button needs every
        // player, and the host presses its own ready button on the next line.
        EXPECT_FALSE(w.Find(vmPageNetworkSession::LAUNCH)->IsVisible()) << "the host is not ready yet";
        w.Press(vmPageNetworkSession::READY);
        ASSERT_TRUE(w.RunUntil([&] { return w.Find(vmPageNetworkSession::LAUNCH)->IsVisible(); }, 20.0))
            << "every player ready";
        EXPECT_TRUE(w.Find(vmPageNetworkSession::LAUNCH)->IsEnabled());
        EXPECT_EQ(w.Cell(vmPageNetworkSession::PLAYERS, 2, 0), "&ReadyStateYes");
        w.Press(vmPageNetworkSession::LAUNCH);
        ASSERT_TRUE(w.RunUntil([&] { return w.session.GetSessionState() == 1 && g_started; }, 20.0));

        int status = -1;
        // The child is polled and not waited for, because the host has to keep serving the network
        // until the client has received its start. A blocking wait would stop the host's session.
        ASSERT_TRUE(w.RunUntil([&] { return ::waitpid(child, &status, WNOHANG) == child; }, 30.0));
        // The child has been collected, so the guard must have nothing left to do.
        guard.pid = 0;
        // False when a signal ended the child, in which case there is no exit code to read.
        // Otherwise the code names the step: 9 would be the guest's row, 2 a port that did not
        // arrive.
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << "the client's failed step";
    }
    folder.TearDown();
}
