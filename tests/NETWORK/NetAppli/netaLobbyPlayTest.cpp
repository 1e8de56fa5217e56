// A network mission launched from the lobby and played, as two players do it: the test forks a host
// and a guest, each the application started as the program starts it (menu on, offscreen, llvmpipe),
// driven only through SDL events at the centres of widgets found by name, and keys. Each skips the
// intro, opens the multiplayer lobby and types its alias; the host creates the session, the guest types
// 127.0.0.1 and joins (the host writes the UDP port number the system gave it into a file the guest
// reads); the host picks the cooperative demo, both declare themselves ready and the host launches.
// Both load the demo, pass its briefing (with its movie: the proceed button; without: the page goes on by itself) and reach play,
// where the simulation runs once both said they are ready. The host then clicks its truck and
// right-clicks open ground beside it: the move order travels through the lockstep and the truck drives
// there on both machines. In the cooperative game every guest's row on the session page names his
// station; in play his own station's units come, his panel shows them as his, and once his crew is
// out a box dragged over it and a right click on the fire send it onto the fire, alike on every
// machine. Each peer writes its dump CRC of every frame, the truck's place and the place of each
// station's first fireman at every frame to a file; the parent compares them. Run once with the briefing's movie and once without.
// Two more runs: a guest whose first join goes to an address where nobody answers (the lobby stays
// and tells that no game answered there) before its good one, and who proceeds from the briefing 10 s after the host,
// whose simulation waits for it; and four players from the lobby, each guest with a station of his
// own, who play 300 steps in lockstep and end the mission (its time limit cut short) with the same
// scoring on all four. A run in Shared mode:
// once the reinforcement the demo's script calls is on site, the host selects its truck, the guest
// clicks the reinforcement's symbol on its own screen, and the host, its selection untouched, gives its
// move order: the guest's selection becomes the reinforcement's units, the host's stays its truck, and
// the host's order drives the truck on both machines. A names run: a Polish host and a Czech, then
// Turkish, guest typed through the keyboard's text input are listed as typed by the host; names
// that show nothing or that the fonts cannot draw are refused on the lobby; a join to a closed port
// is refused at once, and one where nobody answers says that it waits and is cancelled. Two leave
// runs: three players in Shared mode whose second guest abandons the mission in play, after which the
// third still presses the reinforcement's symbol and sends its crew onto the fire; and four in
// cooperative mode, whose first guest leaves the session page and joins again (numbered last, as the
// page lists him) and whose player of number 1 abandons in play while those of numbers 2 and 3 send
// their own crews onto the fire. Both play to the mission's end, won alike everywhere, with no order
// refused in any log.
#include "APPLI/AppliData/adtCampaignStatus.h"
#include "APPLI/AppliData/adtGameData.h"
#include "APPLI/AppliData/adtMissionInfo.h"
#include "APPLI/AppliEntity/aenEntity.h"
#include "APPLI/AppliEntity/aenEntityManager.h"
#include "APPLI/AppliMain/amaMainApplication.h"
#include "APPLI/AppliMain/amaMainController.h"
#include "APPLI/AppliWorld/awdWorldManager.h"
#include "CORE/CoreGameLoop/cglScheduler.h"
#include "DISPLAY/DisplayWorld/dwCursorManager.h"
#include "DISPLAY/DisplayWorld/dwDisplayManager.h"
#include "KXLIB/Core/kxStreamBin.h"
#include "KXLIB/Graph3D/LowLevel/mgCamera.h"
#include "KXLIB/Graph3D/LowLevel/mgEngineDx.h"
#include "KXLIB/Graph3D/LowLevel/mgFontDx.h"
#include "KXLIB/OverlayWidget/moWidget.h"
#include "KXLIB/OverlayWidget/moWidgetListBox.h"
#include "KXLIB/OverlayWidget/moWidgetManager.h"
#include "KXLIB/SceneObject/sgINode.h"
#include "NETWORK/NetAppli/netaNetworkController.h"
#include "NETWORK/NetGame/netbInterface.h"
#include "NETWORK/NetGame/netgGame.h"
#include "NETWORK/NetGame/netgGameType.h"
#include "NETWORK/NetGame/netgSessionManager.h"
#include "NETWORK/NetGame/netgSimManager.h"
#include "PLATFORM/Net/plNetSocket.h"
#include "PLATFORM/Window/plInputScript.h"
#include "SIMU/SimuActor/sacActorManager.h"
#include "SIMU/SimuActor/sacCoSimuActor.h"
#include "SIMU/SimuBase/sbCoSimplePosition.h"
#include "SIMU/SimuBase/sbSPosition.h"
#include "SIMU/SimuFire/sfiFireManager.h"
#include "SIMU/SimuWorld/swCampaignManager.h"
#include "SIMU/SimuWorld/swFireStation.h"
#include "SIMU/SimuWorld/swFireStationManager.h"
#include "SIMU/SimuWorld/swMission.h"
#include "SIMU/SimuWorld/swSimuManager.h"
#include "VIEW/View3D/v3CamPlay.h"
#include "VIEW/View3D/v3CameraManager.h"
#include "VIEW/View3D/v3CursorManager.h"
#include "VIEW/View3D/v3CursorPlay.h"
#include "VIEW/ViewBase/vbaEStateType.h"
#include "VIEW/ViewBase/vbaMessageBox.h"
#include "VIEW/ViewBase/vbaServices.h"
#include "VIEW/ViewGame/vgGameInterface.h"
#include "VIEW/ViewMenu/vmPageNetworkLobby.h"
#include "VIEW/ViewMenu/vmPageNetworkSession.h"
#include "VIEW/ViewPanel/vpMainPanel.h"
#include "VIEW/ViewWorld/vwMainInterface.h"
#include "VIEW/ViewWorld/vwStateManager.h"
#include "WORLD/WorldEntity/weComponentType.h"
#include "WORLD/WorldEntity/weEntityType.h"
#include "tests/APPLI/AppliMain/amaPlayFixture.h"
#include "tests/NETWORK/NetAppli/netaPeerProcesses.h"

#include <gtest/gtest.h>

#include <SDL2/SDL.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace
{
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int32_t STEPS = 300;           // frames whose dumps are compared, at least
constexpr int32_t AFTER_ORDER = 120;     // frames played after the move order, at least
// The most a step of a run may take: a peer gives up, and the parent ends the peers, once no progress
// was made for this long (frames played, players met, the peers' files grown).
constexpr double STEP_SECONDS = 180.0;
const char* const TRUCK = "truck1";      // the demo station's truck, the host's

// What each step of a peer checks; its exit code names the first that failed.
enum Step : int
{
    STEP_STARTED = 10, // started on the intro
    STEP_HOME,         // a key skipped the intro
    STEP_LOBBY,        // the multiplayer button: the lobby, the alias typed
    STEP_SESSION,      // created or joined: the session page
    STEP_CHOICES,      // the host's cooperative demo seen by both
    STEP_LAUNCH,       // both ready, the host launched: the mission loads
    STEP_BRIEFING,     // the briefing, passed by proceed or by itself
    STEP_PLAY,         // play, the simulation started by the host
    STEP_ORDER,        // the host's click on its truck and right click on the ground
    STEP_OWN_STATION,  // cooperative: a guest's own station on site, its crew sent onto the fire
    STEP_FRAMES,       // the frames played in lockstep
    STEP_SCORING,      // the mission's end: the scoring page
};

struct Peer
{
    bool host = false;
    int index = 0;            // 0 the host, then the guests in the order they join
    int players = 2;
    bool movie = false;
    bool failFirst = false;   // a guest's first join goes where nobody answers
    double proceedDelay = 0;  // seconds the player reads the briefing before proceeding
    bool toScoring = false;   // play on until the mission's end and note the scoring
    bool shared = false;      // Shared mode; the guest presses the reinforcement's symbol once it is on site
    bool names = false;       // the names run: names of Europe's languages typed, and the joins' waits
    int rejoiner = 0;         // the guest who leaves the session page once all met, and joins again (0: none)
    int leaver = 0;           // the guest who abandons the mission from the game menu in play (0: none)
    fs::path root;  // the run's folder
    FILE* out = nullptr;
};

// Milliseconds of the machine's monotonic clock, the same for every process.
long long MachineMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count();
}

// A peer played through its window; derives from the game fixture for its helpers only.
class LobbyPeer : public amaPlayFixture
{
public:
    explicit LobbyPeer(const Peer& peer) : p(peer) {}

    int Play()
    {
        const int code = Run();
        std::fprintf(p.out, "end %d\n", code);
        std::fflush(nullptr);
        return code;
    }

private:
    void TestBody() override {}

    int Fail(int step, const std::string& what)
    {
        const vwMainInterface* main = vwMainInterface::s_GetInstance();
        const vwStateManager* s = main ? main->GetStateManager() : nullptr;
        std::fprintf(p.out, "failed %d %s (state %d, page '%s', session %d, %.1f s)\n", step, what.c_str(),
                     s ? int(s->GetState()) : -1, s ? s->GetPage().GetText() : "",
                     session ? session->GetSessionState() : -1, Seconds());
        return step;
    }
    void Reached(int step) { std::fprintf(p.out, "reached %d %.1f s\n", step, Seconds()); }
    double Seconds() const { return std::chrono::duration<double>(Clock::now() - start).count(); }

    // One turn of the program's loop: the controller's frame, then the window's messages; the
    // dumps and the truck's place of a new lockstep frame noted.
    void Turn(int count = 1) override
    {
        for (int i = 0; i < count; ++i)
        {
            controller->Frame();
            plKeyBatch::Dispatch();
            NoteFrame();
        }
    }
    // Frames until `done`, for as long as `progress` changes within STEP_SECONDS of its last change.
    template <class F, class G> bool FrameWhileGoing(F done, G progress)
    {
        netaStepBound bound(STEP_SECONDS);
        while (!done() && bound.Going(progress()))
            Turn();
        return done();
    }
    // Frames until `done`, while the lockstep's frames go on.
    template <class F> bool PlayUntil(F done, const std::function<void()>& playOn)
    {
        netaStepBound bound(STEP_SECONDS);
        while (!done() && bound.Going(CurrentFrame()))
            playOn();
        return done();
    }
    template <class F> bool FrameUntil(F done, double seconds)
    {
        const Clock::time_point end = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                                         std::chrono::duration<double>(seconds));
        while (!done() && Clock::now() < end)
            Turn();
        return done();
    }
    std::string Page() const { return states->GetPage().GetText(); }
    int32_t State() const { return states->GetState(); }
    void WaitFade() { FrameUntil([&] { return display->GetFadeRemaining() <= 0.0f; }, STEP_SECONDS); }

    static moWidget* Widget(const char* name)
    {
        const moWidgetManager* widgets = moWidgetManager::s_Get();
        return widgets ? widgets->FindWidget(name) : nullptr;
    }
    static bool Shown(const moWidget* w) { return w && w->IsVisible() && w->IsEnabled(); }
    void ClickAt(int32_t x, int32_t y, uint8_t button = SDL_BUTTON_LEFT)
    {
        input->QueueMouseMove(x, y);
        Turn(2);
        input->QueueButton(button, true, x, y);
        input->QueueButton(button, false, x, y);
        Turn(2);
    }
    bool ClickWidget(const moWidget* w)
    {
        if (!Shown(w))
            return false;
        ClickAt(int32_t(w->GetX() + w->GetWidth() / 2), int32_t(w->GetY() + w->GetHeight() / 2));
        return true;
    }
    bool ClickWidget(const char* name) { return ClickWidget(Widget(name)); }
    void Key(SDL_Scancode key)
    {
        input->Queue({{key, true}, {key, false}});
        Turn();
    }
    // Into an edit: a click puts the caret at the end, backspaces empty it, the keys type the text.
    bool TypeInto(const char* name, const std::string& text)
    {
        if (!ClickWidget(name))
            return false;
        // The keys of one frame, as a quick typist's reach the game.
        const auto press = [&](SDL_Scancode key) { input->Queue({{key, true}, {key, false}}); };
        for (int i = 0; i < 32; ++i)
            press(SDL_SCANCODE_BACKSPACE);
        for (char c : text)
            press(c == '.'   ? SDL_SCANCODE_PERIOD
                  : c == '0' ? SDL_SCANCODE_0
                  : c >= '1' && c <= '9' ? SDL_Scancode(SDL_SCANCODE_1 + (c - '1'))
                                         : SDL_Scancode(SDL_SCANCODE_A + (c - 'a')));
        press(SDL_SCANCODE_RETURN);
        Turn(2);
        const moWidget* w = Widget(name);
        std::string typed;
        for (int32_t i = 0; w && i < w->GetText().GetLength(); ++i)
            typed += char(w->GetText()[i]);
        return typed == text;
    }

    aenEntity* Truck() const
    {
        awdWorldManager* world = controller->GetWorldManager();
        return world ? world->GetEntityManager()->FindEntityByName(kxString(TRUCK)) : nullptr;
    }
    static bool PoseOf(const aenEntity* e, sbSPosition& pose)
    {
        const auto* position = e ? static_cast<const sbCoSimplePosition*>(e->GetComponent(weCOMP_SB_ENTITY_POSITION)) : nullptr;
        if (position)
            position->GetPosition(pose);
        return position != nullptr;
    }
    int32_t CurrentFrame() const { return sim ? sim->GetCurrentFrame() : -1; }

    // The truck's place at each new lockstep frame once the simulation runs.
    void NoteFrame()
    {
        if (!session || session->GetSessionState() != 2 || CurrentFrame() == lastFrame)
            return;
        lastFrame = CurrentFrame();
        sbSPosition pose;
        if (PoseOf(Truck(), pose))
            std::fprintf(p.out, "truck %d %.3f %.3f\n", lastFrame, double(pose.x), double(pose.y));
        // Where the first fireman of each reinforcement stands, once it is on site.
        for (int32_t s = 0; s < vmPageNetworkSession::STATIONS; ++s)
        {
            const swFireStation* station = Station(s);
            const std::vector<uint32_t> crew = station ? Crew(*station) : std::vector<uint32_t>();
            if (!crew.empty() && PoseOf(Entity(crew[0]), pose) && station->GetState() == swSTATION_ON_SITE)
                std::fprintf(p.out, "crew %d %d %.3f %.3f\n", lastFrame, s, double(pose.x), double(pose.y));
        }
    }
    aenEntity* Entity(uint32_t uid) const
    {
        awdWorldManager* world = controller->GetWorldManager();
        return world ? world->GetEntityManager()->FindEntityByUID(uid) : nullptr;
    }
    // A station's firemen, in its order.
    std::vector<uint32_t> Crew(const swFireStation& station) const
    {
        std::vector<uint32_t> crew;
        for (size_t i = 0; i < station.GetUnitIds().size() && i < station.GetUnitTypes().size(); ++i)
            if (station.GetUnitTypes()[i] == sbENTITY_FIREMAN)
                crew.push_back(station.GetUnitIds()[i]);
        return crew;
    }

    int Run();
    int Names();
    // Into an edit: a click, backspaces, then the text as a keyboard types it: ASCII letters and
    // spaces by their keys, every other character by the system's text input (UTF-8). True when the
    // edit holds the text after Enter.
    bool TypeText(const char* name, const std::u16string& text)
    {
        if (!ClickWidget(name))
            return false;
        SDL_Window* window = static_cast<SDL_Window*>(plGetSystemWindow(engine->GetDeviceWindow()));
        const uint32_t id = window ? SDL_GetWindowID(window) : 0;
        const auto press = [&](SDL_Scancode key) { input->Queue({{key, true}, {key, false}}); };
        for (int i = 0; i < 32; ++i)
            press(SDL_SCANCODE_BACKSPACE);
        for (char16_t c : text)
        {
            if (c == u' ')
                press(SDL_SCANCODE_SPACE);
            else if (c >= u'a' && c <= u'z')
                press(SDL_Scancode(SDL_SCANCODE_A + (c - u'a')));
            else
            {
                SDL_Event e{};
                e.type = SDL_TEXTINPUT;
                e.text.windowID = id;
                const std::string utf8 = Utf8(std::u16string(1, c));
                utf8.copy(e.text.text, sizeof e.text.text - 1);
                SDL_PushEvent(&e);
            }
        }
        press(SDL_SCANCODE_RETURN);
        Turn(2);
        const moWidget* w = Widget(name);
        return w && std::u16string(w->GetText().GetText()) == text;
    }
    static std::string Utf8(const std::u16string& text)
    {
        std::string out;
        for (char16_t c : text)
        {
            if (c < 0x80)
                out += char(c);
            else if (c < 0x800)
                out += {char(0xC0 | (c >> 6)), char(0x80 | (c & 0x3F))};
            else
                out += {char(0xE0 | (c >> 12)), char(0x80 | ((c >> 6) & 0x3F)), char(0x80 | (c & 0x3F))};
        }
        return out;
    }
    // The message box's text, its wrapped lines joined without spaces; empty while no box shows.
    std::u16string Told() const
    {
        std::u16string told;
        const vbaMessageBox* box = vbaServices::s_GetInstance()->GetMessageBox();
        if (!box || !box->IsActive())
            return told;
        if (const auto* lines = dynamic_cast<moWidgetListBox*>(Widget("LIS_MESSAGEBOX_TEXTWRAP")))
            for (int32_t i = 0; i < int32_t(lines->GetLineCount()); ++i)
                if (const moWidget* cell = lines->GetLine(i) ? lines->GetLine(i)->GetCell(0) : nullptr)
                    for (int32_t k = 0; k < cell->GetText().GetLength(); ++k)
                        if (cell->GetText()[k] != u' ')
                            told += cell->GetText()[k];
        return told;
    }
    // The localised text of a key, without its spaces (as Told gives it).
    static std::u16string Text(const char* key)
    {
        kxWString text;
        moWidgetManager::s_Get()->GetText(key, text);
        std::u16string out;
        for (int32_t k = 0; k < text.GetLength(); ++k)
            if (text[k] != u' ')
                out += text[k];
        return out;
    }
    // Waits for the message box to tell the key's text, then closes it with its OK button.
    bool ExpectTold(const char* key, double seconds)
    {
        if (!FrameUntil([&] { return !Told().empty(); }, seconds) || Told() != Text(key))
            return false;
        vbaMessageBox* box = vbaServices::s_GetInstance()->GetMessageBox();
        return ClickWidget(box->GetOkButton()) && FrameUntil([&] { return !box->IsActive(); }, STEP_SECONDS);
    }
    int Menus();
    int Order();
    int KeepSelection(const std::function<void()>& playOn);
    int PressStation(const std::function<void()>& playOn);
    int CommandOwnStation(const std::function<void()>& playOn);
    int Rejoin(const std::function<size_t()>& players);
    int LeaveInPlay(const std::function<void()>& playOn);
    int SeeLeave(const std::function<void()>& playOn);
    swFireStation* Station(int32_t index) const;
    swFireStation* Reinforcement() const { return Station(0); }

    Peer p;
    amaMainApplication application;
    vwStateManager* states = nullptr;
    netgSessionManager* session = nullptr;
    netgSimManager* sim = nullptr;
    int32_t lastFrame = -1;
    Clock::time_point start = Clock::now();
};

FILE* g_out = nullptr;

// The lockstep's dump (the actors' blocks, then the fire's), as the network controller writes it,
// noted with its frame.
void WriteDump(kxStreamIO& out, void* context)
{
    netaSyncDump dump;
    if (!netaWriteSyncDump(out, static_cast<awdWorldManager*>(context), dump))
        return;
    const netaNetworkController* network = netaNetworkController::s_Get();
    std::fprintf(g_out, "dump %d %08X\n", network ? network->GetSimManager()->GetCurrentFrame() : -1, dump.crc);
}

int LobbyPeer::Run()
{
    SetScreenSize(800, 600);
    const char* argv[] = {"brigade"};
    if (!application.Startup(1, argv, plSW_SHOWNORMAL, 20))
        return Fail(STEP_STARTED, std::string("start-up: ") + application.GetStartupError());
    controller = application.GetController();
    engine = mgEngineDx::s_GetEngine();
    display = dwDisplayManager::s_GetInstance();
    netaNetworkController* network = controller ? controller->GetNetworkController() : nullptr;
    session = network ? network->GetSessionManager() : nullptr;
    sim = network ? network->GetSimManager() : nullptr;
    if (!controller || !engine || !engine->HasDevice() || !display || !session || !sim)
        return Fail(STEP_STARTED, "no controller, device or network");
    sim->SetDumpWriter(&WriteDump, controller->GetWorldManager());
    input = std::make_unique<plKeyBatch>(plKeyBatch::Borrowed{engine->GetDeviceWindow()});
    states = vwMainInterface::s_GetInstance()->GetStateManager();
    Turn(5); // the intro plays
    Reached(STEP_STARTED);
    if (p.names)
        return Names();
    if (const int code = Menus())
        return code;
    if (const int code = Order())
        return code;
    return 0;
}

// The names run. The host: a name the fonts cannot draw, then one of spaces, refused on the lobby
// with their reasons; then "\u0141ukasz \u017b\u00f3\u0142\u0107" hosts, and the host's player list shows each guest's name as
// typed. The guest, "\u010capek": a join to a port nobody listens on is refused at once; a join to an
// address where nobody answers says that it waits and is cancelled; then it joins the host, leaves,
// and joins again as "\u015e\u00fckr\u00fc \u0130\u011fd\u0131r".
int LobbyPeer::Names()
{
    const std::u16string polish = u"\u0141ukasz \u017b\u00f3\u0142\u0107";
    const std::u16string czech = u"\u010capek";
    const std::u16string turkish = u"\u015e\u00fckr\u00fc \u0130\u011fd\u0131r";
    Key(SDL_SCANCODE_SPACE);
    if (!FrameUntil([&] { return Page() == "PAGE_HOME"; }, STEP_SECONDS))
        return Fail(STEP_HOME, "the key did not lead home");
    WaitFade();
    if (!ClickWidget("BUT_MH_MULTI") || !FrameUntil([&] { return Page() == "PAGE_NETWORK_LOBBY"; }, STEP_SECONDS))
        return Fail(STEP_LOBBY, "the multiplayer button did not open the lobby");
    WaitFade();
    Turn(3);
    const fs::path portFile = p.root / "port";
    const auto wait = [&](const char* file) { return FrameUntil([&] { return fs::exists(p.root / file); }, STEP_SECONDS); };
    const auto mark = [&](const char* file) { std::ofstream(p.root / file) << 1; };
    // The names in the host's player list, as UTF-8 lines of the report.
    const auto listed = [&](const std::u16string& name) {
        const auto* list = dynamic_cast<moWidgetListBox*>(Widget(vmPageNetworkSession::PLAYERS));
        const mgFontDx* font = list ? list->GetStyle().GetFontObject() : nullptr;
        for (int32_t i = 0; list && font && i < int32_t(list->GetLineCount()); ++i)
        {
            const moWidget* cell = list->GetLine(i) ? list->GetLine(i)->GetCell(1) : nullptr;
            if (!cell || std::u16string(cell->GetText().GetText()) != name)
                continue;
            for (char16_t c : name) // every letter drawn by the list's font
                if (c != u' ' && !font->FindGlyph(c))
                    return false;
            return true;
        }
        return false;
    };
    if (p.host)
    {
        netgSessionManager::s_SetPort(0);
        // Refused on the lobby, each with its reason, and no session made.
        if (!TypeText(vmPageNetworkLobby::ALIAS, u"\u674e\u660e") || !ClickWidget(vmPageNetworkLobby::CREATE) ||
            !ExpectTold(vmPageNetworkLobby::NAME_NOT_SHOWN, 10.0) || session->IsServerRunning())
            return Fail(STEP_LOBBY, "a name the fonts cannot draw was not refused with its reason");
        if (!TypeText(vmPageNetworkLobby::ALIAS, u"   ") || !ClickWidget(vmPageNetworkLobby::CREATE) ||
            !ExpectTold(vmPageNetworkLobby::NO_ALIAS, 10.0) || session->IsServerRunning())
            return Fail(STEP_LOBBY, "a name of spaces was not refused");
        std::fprintf(p.out, "refused-names\n");
        if (!TypeText(vmPageNetworkLobby::ALIAS, polish))
            return Fail(STEP_LOBBY, "the Polish name was not typed");
        Reached(STEP_LOBBY);
        if (!ClickWidget(vmPageNetworkLobby::CREATE) || !session->IsServerRunning())
            return Fail(STEP_SESSION, "create made no server");
        const uint16_t port = session->GetServerGame()->GetInterface()->GetLocalAddress().port;
        std::ofstream(p.root / "port.tmp") << port;
        fs::rename(p.root / "port.tmp", portFile);
        if (!FrameUntil([&] { return Page() == "PAGE_NETWORK_SESSION"; }, STEP_SECONDS))
            return Fail(STEP_SESSION, "no session page");
        WaitFade();
        Reached(STEP_SESSION);
        // On the screen: each letter's cell of the name in the list holds drawn pixels (a letter the
        // font lacked would be skipped, and the name's last letter would fall short of its cell).
        const auto drawn = [&](const amaPlayShot& shot, const std::u16string& name) {
            const auto* list = dynamic_cast<moWidgetListBox*>(Widget(vmPageNetworkSession::PLAYERS));
            const mgFontDx* font = list ? list->GetStyle().GetFontObject() : nullptr;
            for (int32_t i = 0; font && i < int32_t(list->GetLineCount()); ++i)
            {
                const moWidget* cell = list->GetLine(i) ? list->GetLine(i)->GetCell(1) : nullptr;
                if (!cell || std::u16string(cell->GetText().GetText()) != name)
                    continue;
                const int32_t x0 = int32_t(cell->GetX()), y0 = int32_t(cell->GetY());
                const int32_t x1 = std::min(x0 + int32_t(cell->GetWidth()), shot.width);
                const int32_t y1 = std::min(y0 + int32_t(cell->GetHeight()), shot.height);
                const auto lit = [&](int32_t x) {
                    for (int32_t y = std::max(y0, 0); y < y1; ++y)
                    {
                        const uint32_t c = shot.At(x, y);
                        if (((c >> 16) & 0xFF) > 150 || ((c >> 8) & 0xFF) > 150)
                            return true;
                    }
                    return false;
                };
                int32_t first = -1;
                for (int32_t x = std::max(x0, 0); x < x1 && first < 0; ++x)
                    first = lit(x) ? x : -1;
                if (first < 0)
                    return false;
                const int32_t cw = int32_t(font->GetCellWidth());
                for (size_t k = 0; k < name.size(); ++k)
                {
                    bool any = name[k] == u' ';
                    for (int32_t x = first + int32_t(k) * cw - 1; !any && x < first + int32_t(k + 1) * cw - 1 && x < x1; ++x)
                        any = x >= 0 && lit(x);
                    if (!any)
                        return false;
                }
                return true;
            }
            return false;
        };
        for (const std::u16string* guest : {&czech, &turkish})
        {
            if (!FrameUntil([&] { return listed(polish) && listed(*guest); }, STEP_SECONDS))
                return Fail(STEP_CHOICES, "the host's list did not show the names as typed");
            const amaPlayShot shot = Capture();
            std::vector<uint8_t> rgb;
            for (uint32_t c : shot.rgb)
                rgb.insert(rgb.end(), {uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c)});
            if (!rgb.empty())
                plWriteInputScriptShot((p.root / (guest == &czech ? "names1.ppm" : "names2.ppm")).string(), rgb.data(),
                                       shot.width, shot.height, shot.width * 3);
            if (!drawn(shot, polish) || !drawn(shot, *guest))
                return Fail(STEP_CHOICES, "the host's list did not draw every letter of the names");
            std::fprintf(p.out, "listed %s\nlisted %s\n", Utf8(polish).c_str(), Utf8(*guest).c_str());
            mark(guest == &czech ? "seen1" : "seen2");
        }
        Reached(STEP_CHOICES);
        wait("guest-done");
        return 0;
    }
    if (!TypeText(vmPageNetworkLobby::ALIAS, czech))
        return Fail(STEP_LOBBY, "the Czech name was not typed");
    Reached(STEP_LOBBY);
    // A port nobody listens on: the system refuses the first request, and the lobby says so at once.
    {
        plNetSocket gone;
        if (!gone.Open(plNetAddress::Loopback(0)))
            return Fail(STEP_SESSION, "no socket");
        netgSessionManager::s_SetPort(gone.GetLocalAddress().port);
    }
    if (!TypeInto(vmPageNetworkLobby::ADDRESS, "127.0.0.1") || !ClickWidget(vmPageNetworkLobby::JOIN_ADDRESS))
        return Fail(STEP_SESSION, "the closed port was not joined");
    const Clock::time_point asked = Clock::now();
    if (!ExpectTold(vmPageNetworkLobby::NO_ANSWER, 30.0))
        return Fail(STEP_SESSION, "the closed port's refusal was not told");
    std::fprintf(p.out, "closed-port %.2f s\n", std::chrono::duration<double>(Clock::now() - asked).count());
    // Where nobody answers: the lobby says that it joins, and the cancel ends it without a word.
    plNetSocket silent;
    if (!silent.Open(plNetAddress::Loopback(0)))
        return Fail(STEP_SESSION, "no silent socket");
    netgSessionManager::s_SetPort(silent.GetLocalAddress().port);
    if (!ClickWidget(vmPageNetworkLobby::JOIN_ADDRESS))
        return Fail(STEP_SESSION, "the silent address was not joined");
    Turn(3);
    const moWidget* status = Widget(vmPageNetworkLobby::JOIN_STATUS);
    kxWString joining;
    moWidgetManager::s_Get()->GetText(vmPageNetworkLobby::JOINING, joining);
    std::u16string expected = joining.GetText();
    if (const size_t at = expected.find(u"%s"); at != std::u16string::npos)
        expected.replace(at, 2, u"127.0.0.1");
    if (!status || !status->IsVisibleInTree() || std::u16string(status->GetText().GetText()) != expected)
        return Fail(STEP_SESSION, "the join did not say that it waits");
    std::fprintf(p.out, "joining %s\n", Utf8(expected).c_str());
    FrameUntil([] { return false; }, 1.0);
    if (!ClickWidget(vmPageNetworkLobby::CANCEL_JOIN))
        return Fail(STEP_SESSION, "no cancel while joining");
    Turn(3);
    if (status->IsVisibleInTree() || !Shown(Widget(vmPageNetworkLobby::JOIN_ADDRESS)) || !Told().empty() ||
        session->GetClientGame()->GetConnection())
        return Fail(STEP_SESSION, "the cancel did not end the join");
    std::fprintf(p.out, "cancelled\n");
    // The host, twice: as the Czech name, then, after leaving, as the Turkish one.
    if (!wait("port"))
        return Fail(STEP_SESSION, "no port from the host");
    int port = 0;
    std::ifstream(portFile) >> port;
    netgSessionManager::s_SetPort(static_cast<uint16_t>(port));
    for (const std::u16string* name : {&czech, &turkish})
    {
        if (name == &turkish)
        {
            if (!TypeText(vmPageNetworkLobby::ALIAS, turkish))
                return Fail(STEP_LOBBY, "the Turkish name was not typed");
        }
        if (!ClickWidget(vmPageNetworkLobby::JOIN_ADDRESS) ||
            !FrameUntil([&] { return Page() == "PAGE_NETWORK_SESSION"; }, STEP_SECONDS))
            return Fail(STEP_SESSION, "the join did not reach the session page");
        WaitFade();
        Reached(STEP_SESSION);
        if (!wait(name == &czech ? "seen1" : "seen2"))
            return Fail(STEP_CHOICES, "the host did not list the name");
        if (name == &czech &&
            (!ClickWidget(vmPageNetworkSession::BACK) || !FrameUntil([&] { return Page() == "PAGE_NETWORK_LOBBY"; }, STEP_SECONDS)))
            return Fail(STEP_SESSION, "the guest did not leave");
        WaitFade();
        Turn(3);
    }
    Reached(STEP_CHOICES);
    mark("guest-done");
    return 0;
}

int LobbyPeer::Menus()
{
    Key(SDL_SCANCODE_SPACE);
    if (!FrameUntil([&] { return Page() == "PAGE_HOME"; }, STEP_SECONDS))
        return Fail(STEP_HOME, "the key did not lead home");
    WaitFade();
    Reached(STEP_HOME);

    if (!ClickWidget("BUT_MH_MULTI") || !FrameUntil([&] { return Page() == "PAGE_NETWORK_LOBBY"; }, STEP_SECONDS))
        return Fail(STEP_LOBBY, "the multiplayer button did not open the lobby");
    WaitFade();
    Turn(3);
    const std::string alias = p.host ? std::string("host") : std::string("guest") + char('a' + p.index - 1);
    if (!TypeInto(vmPageNetworkLobby::ALIAS, alias))
        return Fail(STEP_LOBBY, "the alias was not typed");
    Reached(STEP_LOBBY);

    const fs::path portFile = p.root / "port";
    if (p.host)
    {
        netgSessionManager::s_SetPort(0); // a port of the system's choice: never the game's own, which another game may hold
        if (!ClickWidget(vmPageNetworkLobby::CREATE) || !session->IsServerRunning())
            return Fail(STEP_SESSION, "create made no server");
        // The UDP port number the system gave the session, written for the guest to join on.
        const uint16_t port = session->GetServerGame()->GetInterface()->GetLocalAddress().port;
        std::ofstream(p.root / "port.tmp") << port;
        fs::rename(p.root / "port.tmp", portFile);
    }
    else
    {
        if (p.failFirst)
        {
            // A socket that takes the packets and never answers: the join is told and goes back.
            plNetSocket silent;
            if (!silent.Open(plNetAddress::Loopback(0)))
                return Fail(STEP_SESSION, "no silent socket");
            netgSessionManager::s_SetPort(silent.GetLocalAddress().port);
            if (!TypeInto(vmPageNetworkLobby::ADDRESS, "127.0.0.1") || !ClickWidget(vmPageNetworkLobby::JOIN_ADDRESS))
                return Fail(STEP_SESSION, "the first address was not typed or joined");
            vbaMessageBox* box = vbaServices::s_GetInstance()->GetMessageBox();
            // The lobby stays while the join is asked, and then says that no game answered there.
            bool stayed = true;
            if (!FrameUntil([&] {
                    stayed = stayed && Page() == "PAGE_NETWORK_LOBBY";
                    return box->IsActive();
                }, STEP_SECONDS))
                return Fail(STEP_SESSION, "the failed join was not told");
            if (!stayed)
                return Fail(STEP_SESSION, "the failed join left the lobby");
            // The message's lines, joined without the spaces where they wrap.
            const auto letters = [](const kxWString& text) {
                std::u16string out;
                for (int32_t i = 0; i < text.GetLength(); ++i)
                    if (text[i] != u' ')
                        out += text[i];
                return out;
            };
            kxWString expected;
            moWidgetManager::s_Get()->GetText("&NoGameAnswered", expected);
            std::u16string told;
            if (const auto* lines = dynamic_cast<moWidgetListBox*>(Widget("LIS_MESSAGEBOX_TEXTWRAP")))
                for (int32_t i = 0; i < int32_t(lines->GetLineCount()); ++i)
                    if (const moWidget* cell = lines->GetLine(i) ? lines->GetLine(i)->GetCell(0) : nullptr)
                        told += letters(cell->GetText());
            if (expected.IsEmpty() || told != letters(expected))
                return Fail(STEP_SESSION, "the failed join was not told that no game answered");
            std::fprintf(p.out, "refused %.1f s\n", Seconds());
            if (!ClickWidget(box->GetOkButton()) || !FrameUntil([&] { return Page() == "PAGE_NETWORK_LOBBY"; }, STEP_SECONDS))
                return Fail(STEP_SESSION, "the failed join did not lead back to the lobby");
            WaitFade();
            Turn(3);
        }
        if (!FrameUntil([&] { return fs::exists(portFile); }, STEP_SECONDS))
            return Fail(STEP_SESSION, "no port from the host");
        int port = 0;
        std::ifstream(portFile) >> port;
        netgSessionManager::s_SetPort(static_cast<uint16_t>(port)); // the game's port, as the host serves it
        if (!TypeInto(vmPageNetworkLobby::ADDRESS, "127.0.0.1") || !ClickWidget(vmPageNetworkLobby::JOIN_ADDRESS))
            return Fail(STEP_SESSION, "the address was not typed or joined");
    }
    if (!FrameUntil([&] { return Page() == "PAGE_NETWORK_SESSION"; }, STEP_SECONDS))
        return Fail(STEP_SESSION, "no session page");
    WaitFade();
    Turn(3);
    Reached(STEP_SESSION);

    // Both players in the room; the host picks the cooperative demo; the guest sees it.
    const auto players = [&] {
        const netgGameType* game = session->GetClientGameType();
        return game ? game->GetClients().size() : 0u;
    };
    // Each player in turn: as long as another joins within a step's time.
    if (!FrameWhileGoing([&] { return players() == static_cast<size_t>(p.players); }, [&] { return int64_t(players()); }))
        return Fail(STEP_CHOICES, "the players did not meet");
    // Every player's room says that each of them joined: those there before him (told while his lobby
    // page faded out), himself, and those who came after.
    std::string unsaid;
    const auto everyJoinSaid = [&] {
        kxWString form;
        moWidgetManager::s_Get()->GetText("&PlayerJoin", form);
        const std::u16string tag = u"@@PLAYER_NAME";
        const vmPageNetworkSession* room = vmPageNetworkSession::s_Get();
        const netgGameType* game = session->GetClientGameType();
        unsaid.clear();
        if (!game)
            return false;
        for (const netgClientRecord& record : game->GetClients())
        {
            std::u16string said = form.GetText();
            if (const size_t at = said.find(tag); at != std::u16string::npos)
                said.replace(at, tag.size(), record.name.GetText());
            bool found = false;
            for (int32_t i = 0; room && i < room->GetChatLinesUsed(); ++i)
                found = found || said == room->GetChatLine(i).GetText();
            if (!found)
                for (char16_t c : said)
                    unsaid += c < 0x80 ? char(c) : '?';
            if (!found)
                unsaid += "; ";
        }
        return unsaid.empty();
    };
    if (!FrameUntil(everyJoinSaid, STEP_SECONDS))
        return Fail(STEP_CHOICES, "the room did not say: " + unsaid);
    if (p.rejoiner > 0)
        if (const int code = Rejoin(players))
            return code;
    const int32_t mode = p.shared ? 0 : 1;
    if (p.host)
    {
        if (!ClickWidget(p.shared ? vmPageNetworkSession::MODE_SHARED : vmPageNetworkSession::MODE_COOPERATIVE))
            return Fail(STEP_CHOICES, "no mode button");
        Turn(3);
        auto* missions = dynamic_cast<moWidgetListBox*>(Widget(vmPageNetworkSession::MISSIONS));
        const moWidgetListBoxLine* line = missions ? missions->GetLine(0) : nullptr;
        if (!line || !ClickWidget(line->GetCell(0)))
            return Fail(STEP_CHOICES, "no mission to click");
    }
    if (!FrameUntil([&] {
            const netgSessionSettings* s = session->GetSessionSettings();
            return s && s->gameMode == mode && (mode == 1 ? s->cooperativeMission : s->campaignMission) == 0;
        }, STEP_SECONDS))
        return Fail(STEP_CHOICES, "the demo was not chosen");
    Turn(5);
    // Cooperative: this player's row names his first station, the mission's as the page's table
    // gives them out.
    if (mode == 1)
    {
        const adtMissionInfo* mission = adtGameData::s_Get()->GetCampaignStatus()->GetCoopMissions()[0];
        const int32_t slot = session->GetLocalClientIndex();
        int32_t own = 0;
        while (own + 1 < vmPageNetworkSession::STATIONS && vmPageNetworkSession::s_StationOwner(p.players, own) != slot)
            ++own;
        kxWString expected;
        moWidgetManager::s_Get()->GetText(mission->GetReinforcementName(own).GetText(), expected);
        const std::u16string wanted = expected.GetText();
        const std::u16string name(alias.begin(), alias.end());
        std::u16string shown;
        FrameUntil([&] {
            shown.clear();
            const auto* list = dynamic_cast<moWidgetListBox*>(Widget(vmPageNetworkSession::PLAYERS));
            for (int32_t i = 0; list && i < int32_t(list->GetLineCount()); ++i)
            {
                const moWidgetListBoxLine* line = list->GetLine(i);
                const moWidget* who = line ? line->GetCell(1) : nullptr;
                const moWidget* station = line ? line->GetCell(2) : nullptr;
                if (who && station && std::u16string(who->GetText().GetText()) == name)
                    shown = station->GetText().GetText();
            }
            return !wanted.empty() && shown == wanted;
        }, STEP_SECONDS);
        std::fprintf(p.out, "station-row %d %d %s\n", slot, own, shown == wanted ? "named" : "blank");
        if (wanted.empty() || shown != wanted)
            return Fail(STEP_CHOICES, "this player's row does not name his station");
    }
    // The players' rows of the session page, in order: the numbers they play under.
    std::string rows;
    if (const auto* list = dynamic_cast<moWidgetListBox*>(Widget(vmPageNetworkSession::PLAYERS)))
        for (int32_t i = 0; i < int32_t(list->GetLineCount()); ++i)
            if (const moWidget* who = list->GetLine(i) ? list->GetLine(i)->GetCell(1) : nullptr)
            {
                std::string name;
                for (int32_t k = 0; k < who->GetText().GetLength(); ++k)
                    name += char(who->GetText()[k]);
                rows += " " + name;
            }
    std::fprintf(p.out, "page-rows%s\n", rows.c_str());
    Reached(STEP_CHOICES);

    // Ready; the host launches once the launch button shows.
    if (!ClickWidget(vmPageNetworkSession::READY))
        return Fail(STEP_LAUNCH, "no ready button");
    if (p.host && (!FrameUntil([&] { return Shown(Widget(vmPageNetworkSession::LAUNCH)); }, STEP_SECONDS) ||
                   !ClickWidget(vmPageNetworkSession::LAUNCH)))
        return Fail(STEP_LAUNCH, "the launch button did not show");
    vwMainInterface* main = vwMainInterface::s_GetInstance();
    bool loadingShown = false;
    if (!FrameUntil([&] {
            loadingShown = loadingShown || Page() == "PAGE_LOADING";
            return main->GetMode() == vwMainInterface::MODE_GAME;
        }, STEP_SECONDS))
        return Fail(STEP_LAUNCH, "the mission did not load");
    if (!loadingShown)
        return Fail(STEP_LAUNCH, "the loading page was not shown");
    Reached(STEP_LAUNCH);

    // The briefing: its movie waits for proceed; without one it passes by itself.
    if (p.movie)
    {
        if (!FrameUntil([&] { return State() == vbaSTATE_BRIEFING; }, STEP_SECONDS))
            return Fail(STEP_BRIEFING, "no briefing");
        WaitFade();
        Turn(3);
        // The player reads on; the other players' simulation waits. A player who reads does so from
        // the host's proceed on, so that he is late however much later his own briefing came.
        const fs::path hostProceeded = p.root / "host-proceeded";
        if (p.proceedDelay > 0.0 && !p.host &&
            !FrameUntil([&] { return fs::exists(hostProceeded); }, STEP_SECONDS))
            return Fail(STEP_BRIEFING, "the host did not proceed from its briefing");
        const Clock::time_point reading = Clock::now() + std::chrono::milliseconds(int(p.proceedDelay * 1000.0));
        FrameUntil([&] { return Clock::now() >= reading; }, p.proceedDelay + 1.0);
        std::fprintf(p.out, "proceeded %lld\n", MachineMs());
        if (p.host)
            std::ofstream(hostProceeded) << 1;
        if (!ClickWidget("BUT_BRIEFING_PROCEED"))
            return Fail(STEP_BRIEFING, "no proceed button");
    }
    if (!FrameUntil([&] { return State() == vbaSTATE_PLAY; }, STEP_SECONDS))
        return Fail(STEP_BRIEFING, "the briefing did not lead to play");
    Reached(STEP_BRIEFING);

    if (!FrameUntil([&] { return session->GetSessionState() == 2; }, STEP_SECONDS))
        return Fail(STEP_PLAY, "the host did not start the simulation");
    std::fprintf(p.out, "in-game %d %.1f s\n", session->GetLocalClientIndex(), Seconds());
    std::fprintf(p.out, "started %lld\n", MachineMs());
    Reached(STEP_PLAY);
    return 0;
}

// The host's order through the interface, then the frames in lockstep on both.
int LobbyPeer::Order()
{
    cglScheduler* scheduler = controller->GetScheduler();
    awdWorldManager* world = controller->GetWorldManager();
    // Every frame is due a step: the lockstep paces them.
    scheduler->GetGameClock()->SetScale(1000.0f);
    const auto playOn = [&] {
        // A scoring page of an early end stops the clock: the run plays on regardless.
        if (world->IsPaused())
            world->SetPause(false);
        Turn();
    };
    if (p.leaver > 0 && p.index == p.leaver)
        return LeaveInPlay(playOn);
    // A guest sees the leave before his own orders; the host, which watches its truck arrive meanwhile,
    // after its order.
    if (p.leaver > 0 && !p.host)
        if (const int code = SeeLeave(playOn))
            return code;
    int32_t orderFrame = -1;
    if (p.host)
    {
        // The truck arrived with its crew and stands still.
        sbSPosition last;
        int32_t still = 0;
        bool arrived = false;
        netaStepBound bound(STEP_SECONDS);
        while (still < 10 && bound.Going(CurrentFrame()))
        {
            const int32_t before = CurrentFrame();
            playOn();
            aenEntity* truck = Truck();
            const auto* unit = truck ? dynamic_cast<const sacCoSimuActor*>(truck->GetComponent(weCOMP_SAC_UNIT)) : nullptr;
            arrived = arrived || (unit && !unit->GetPassengers().empty());
            sbSPosition pose;
            if (!arrived || CurrentFrame() == before || !PoseOf(truck, pose))
                continue;
            still = std::hypot(pose.x - last.x, pose.y - last.y) < 1.0f ? still + 1 : 0;
            last = pose;
        }
        if (still < 10)
            return Fail(STEP_ORDER, "the truck did not arrive");
        // The camera looks down on the truck; the play panels are put aside so that the clicks land
        // on the level; the clock at the interface's pace while the player points.
        HidePlayPanels();
        scheduler->GetGameClock()->SetScale(1.0f);
        v3CamPlay* camera = v3CameraManager::s_GetInstance()->GetPlayCamera();
        if (!camera->SetView(mmPnt3<float>(last.x, last.y - 1600.0f, last.position.z + 2200.0f), last.position))
            return Fail(STEP_ORDER, "the camera did not take the view");
        camera->SetHeightAboveGround(2200.0f);
        Turn(3);
        const auto [tx, ty] = Pixel(last.position + mmPnt3<float>(0.0f, 0.0f, 120.0f));
        ClickAt(tx, ty);
        const uint32_t truck = Truck()->GetUID();
        if (Selection() != std::vector<uint32_t>{truck})
            return Fail(STEP_ORDER, "the click did not select the truck");
        if (p.shared)
        {
            if (const int code = KeepSelection(playOn))
                return code;
            scheduler->GetGameClock()->SetScale(1.0f);
            Turn(3);
        }
        // Open ground 12 m away, where the pointer meets no entity.
        const GroundSpot spot = FindOpenGround([&](int32_t turn) {
            const float a = 0.785398f * float(turn);
            return mmPnt3<float>(last.x + std::cos(a) * 1200.0f, last.y + std::sin(a) * 1200.0f, last.position.z);
        });
        if (!spot.Found())
            return Fail(STEP_ORDER, "no open ground beside the truck");
        const mmPnt3<float> goal = spot.point;
        const int32_t gx = spot.x, gy = spot.y;
        const v3CursorPlay* cursor = PlayCursor();
        input->QueueButton(SDL_BUTTON_RIGHT, true, gx, gy);
        input->QueueButton(SDL_BUTTON_RIGHT, false, gx, gy);
        Turn();
        if (!cursor->GetLastOrderName().EqualsNoCase("CmdMoveTo"))
            return Fail(STEP_ORDER, "the right click gave no move order");
        orderFrame = CurrentFrame();
        std::fprintf(p.out, "order %d %.3f %.3f from %.3f %.3f\n", orderFrame, double(goal.x), double(goal.y),
                     double(last.x), double(last.y));
        Reached(STEP_ORDER);
        scheduler->GetGameClock()->SetScale(1000.0f);
        if (p.leaver > 0)
            if (const int code = SeeLeave(playOn))
                return code;
    }
    else if (p.shared)
    {
        if (const int code = PressStation(playOn))
            return code;
        // With a player gone, the guest also sends the reinforcement's crew, selected by a box, onto
        // the fire.
        if (p.leaver > 0)
            if (const int code = CommandOwnStation(playOn))
                return code;
    }
    else if (const int code = CommandOwnStation(playOn))
        return code;
    // The frames: at least STEPS, and on the host AFTER_ORDER past its order; the guest plays until
    // the host's end shows in the run's folder.
    const fs::path hostDone = p.root / "host-done";
    // In a cooperative game the host plays on until every guest's crew has had its frames after its
    // attack order.
    const auto guestsDone = [&] {
        if (p.shared && p.leaver == 0)
            return true;
        for (int i = 1; i < p.players; ++i)
        {
            if (i == p.leaver)
                continue;
            int32_t frame = -1;
            std::ifstream(p.root / ("attacked" + std::to_string(i))) >> frame;
            if (frame < 0 || CurrentFrame() < frame + AFTER_ORDER + 8)
                return false;
        }
        return true;
    };
    for (netaStepBound bound(STEP_SECONDS); bound.Going(CurrentFrame());)
    {
        if (p.host && CurrentFrame() >= std::max(STEPS, orderFrame + AFTER_ORDER) + 8 && guestsDone())
            break;
        if (!p.host && fs::exists(hostDone) && CurrentFrame() >= STEPS + 3)
            break;
        playOn();
    }
    const int32_t reached = CurrentFrame();
    std::fprintf(p.out, "frames %d %.1f s\n", reached, Seconds());
    if (p.host)
        std::ofstream(hostDone) << reached;
    if (reached < STEPS + 3)
        return Fail(STEP_FRAMES, "too few frames");
    // The others may still need this peer's last batches (sent again until they arrive): play on until
    // every peer has its frames, while the lockstep goes on.
    std::ofstream(p.root / ("framed" + std::to_string(p.index))) << reached;
    const auto allFramed = [&] {
        for (int i = 0; i < p.players; ++i)
            if (i != p.leaver && !fs::exists(p.root / ("framed" + std::to_string(i))))
                return false;
        return true;
    };
    PlayUntil(allFramed, playOn);
    Reached(STEP_FRAMES);
    if (!p.toScoring)
        return 0;

    // On to the mission's end, which every peer's script reaches at the same step.
    swCampaignManager* campaign = world->GetSimuManager() ? world->GetSimuManager()->GetCampaignManager() : nullptr;
    swMission* mission = campaign ? campaign->GetMission() : nullptr;
    if (!mission)
        return Fail(STEP_SCORING, "no mission");
    PlayUntil([&] { return State() == vbaSTATE_SCORING && !mission->GetScoring().lines.empty(); }, playOn);
    if (State() != vbaSTATE_SCORING)
        return Fail(STEP_SCORING, "no scoring page");
    const swMissionScoring& scoring = mission->GetScoring();
    std::fprintf(p.out, "outcome %d %s\n", int(scoring.outcome), scoring.debriefingKey.GetText());
    for (const swSScoringLine& line : scoring.lines)
        std::fprintf(p.out, "score %s %d %d\n", line.text.GetText(), line.value, line.medals);
    // The others may still need this peer's frames to reach their end: play on until all are there.
    std::ofstream(p.root / ("scored" + std::to_string(p.index))) << 1;
    const auto allScored = [&] {
        for (int i = 0; i < p.players; ++i)
            if (i != p.leaver && !fs::exists(p.root / ("scored" + std::to_string(i))))
                return false;
        return true;
    };
    PlayUntil(allScored, playOn);
    for (const Clock::time_point end = Clock::now() + std::chrono::seconds(2); Clock::now() < end;)
        playOn();
    // Every player's script ended the mission in one step: the host took the end once all had said
    // it and told everyone. Noted with the outcome and whether this machine's script had ended it.
    // Everyone has scored: the host has every word, and its answer is a few frames away (a minute at most).
    for (const Clock::time_point end = Clock::now() + std::chrono::seconds(60);
         !session->IsEndTimerArmed() && Clock::now() < end;)
        playOn();
    std::fprintf(p.out, "end-timer %d %d %d\n", session->IsEndTimerArmed() ? 1 : 0,
                 session->GetEndTimerSuccess() ? 1 : 0, session->IsEndSent() ? 1 : 0);
    Reached(STEP_SCORING);
    return 0;
}

swFireStation* LobbyPeer::Station(int32_t index) const
{
    awdWorldManager* world = controller->GetWorldManager();
    swSimuManager* simu = world ? world->GetSimuManager() : nullptr;
    swCampaignManager* campaign = simu ? simu->GetCampaignManager() : nullptr;
    swMission* mission = campaign ? campaign->GetMission() : nullptr;
    swFireStationManager* stations = mission ? mission->GetFireStationManager() : nullptr;
    return stations ? stations->GetReinforcement(index) : nullptr;
}

// The host, its truck selected: once the reinforcement is on site it tells the guest, and when the
// guest's press has run on every machine its selection is still its truck alone.
int LobbyPeer::KeepSelection(const std::function<void()>& playOn)
{
    const uint32_t truck = Truck()->GetUID();
    const auto onSite = [&] {
        const swFireStation* station = Reinforcement();
        return station && (station->GetState() == swSTATION_ARRIVED || station->GetState() == swSTATION_ON_SITE);
    };
    controller->GetScheduler()->GetGameClock()->SetScale(1000.0f);
    if (!PlayUntil(onSite, playOn))
        return Fail(STEP_ORDER, "the reinforcement did not arrive");
    std::ofstream(p.root / "selected.tmp") << CurrentFrame();
    fs::rename(p.root / "selected.tmp", p.root / "selected");
    const fs::path pressed = p.root / "pressed";
    PlayUntil([&] { return fs::exists(pressed); }, playOn);
    int32_t frame = -1;
    std::ifstream(pressed) >> frame;
    if (frame < 0)
        return Fail(STEP_ORDER, "the guest did not press the reinforcement's symbol");
    // The press travels as an order, executed on every machine a couple of frames after its stamp.
    PlayUntil([&] { return CurrentFrame() >= frame + 10; }, playOn);
    std::fprintf(p.out, "kept %d %zu\n", CurrentFrame(), Selection().size());
    if (Selection() != std::vector<uint32_t>{truck})
        return Fail(STEP_ORDER, "the guest's station button changed the host's selection");
    return 0;
}

// The guest: once the host has its truck selected and the reinforcement shows on site on the guest's
// panel, a click on the reinforcement's symbol selects its units here.
int LobbyPeer::PressStation(const std::function<void()>& playOn)
{
    kxWString onSiteText;
    if (moWidgetManager* widgets = moWidgetManager::s_Get())
        widgets->GetText("&ReinforcementOnSite", onSiteText);
    const std::u16string onSite = onSiteText.GetText();
    const auto shown = [&] {
        const moWidget* symbol = Widget("WID_STATION1_SYMBOL");
        const std::u16string hint = symbol ? std::u16string(symbol->GetHint().GetText()) : std::u16string();
        return !onSite.empty() && Shown(symbol) && hint.find(onSite) != std::u16string::npos;
    };
    PlayUntil([&] { return shown() && fs::exists(p.root / "selected"); }, playOn);
    if (!shown())
        return Fail(STEP_ORDER, "the reinforcement's symbol did not show it on site");
    const int32_t frame = CurrentFrame();
    if (!ClickWidget("WID_STATION1_SYMBOL"))
        return Fail(STEP_ORDER, "the reinforcement's symbol could not be clicked");
    std::ofstream(p.root / "pressed.tmp") << frame;
    fs::rename(p.root / "pressed.tmp", p.root / "pressed");
    // The order runs here too: the selection becomes the reinforcement's units on site.
    const kxVector<uint32_t> units = Reinforcement()->GetUnitIds();
    const auto theirs = [&] {
        const std::vector<uint32_t> selected = Selection();
        return !selected.empty() && std::all_of(selected.begin(), selected.end(), [&](uint32_t id) {
            return std::find(units.begin(), units.end(), id) != units.end();
        });
    };
    PlayUntil([&] { return theirs() || CurrentFrame() >= frame + 40; }, playOn);
    std::fprintf(p.out, "station-selected %d %zu\n", CurrentFrame(), Selection().size());
    if (!theirs())
        return Fail(STEP_ORDER, "the press did not select the reinforcement's units");
    return 0;
}

// A leave before the launch: once all have met, the rejoining guest leaves the session page and, once
// the host saw him go, joins again, last in the list. The others go on once his return shows in their
// list; every player then plays under the number his place on the session page gives him.
int LobbyPeer::Rejoin(const std::function<size_t()>& players)
{
    const fs::path seen = p.root / "lobby-leave-seen", back = p.root / "rejoined";
    const size_t all = size_t(p.players);
    const std::u16string rejoiner = u"guest" + std::u16string(1, char16_t(u'a' + p.rejoiner - 1));
    if (p.index == p.rejoiner)
    {
        if (!ClickWidget(vmPageNetworkSession::BACK) ||
            !FrameUntil([&] { return Page() == "PAGE_NETWORK_LOBBY"; }, STEP_SECONDS))
            return Fail(STEP_SESSION, "the session page's back button did not lead to the lobby");
        WaitFade();
        Turn(3);
        if (!FrameUntil([&] { return fs::exists(seen); }, STEP_SECONDS))
            return Fail(STEP_SESSION, "the host did not see this player leave");
        if (!TypeInto(vmPageNetworkLobby::ADDRESS, "127.0.0.1") || !ClickWidget(vmPageNetworkLobby::JOIN_ADDRESS))
            return Fail(STEP_SESSION, "the address was not typed or joined again");
        if (!FrameUntil([&] { return Page() == "PAGE_NETWORK_SESSION"; }, STEP_SECONDS))
            return Fail(STEP_SESSION, "no session page after joining again");
        WaitFade();
        Turn(3);
        std::ofstream(back) << 1;
    }
    else if (p.host)
    {
        if (!FrameUntil([&] { return players() == all - 1; }, STEP_SECONDS))
            return Fail(STEP_CHOICES, "the host did not see the leave in the lobby");
        std::ofstream(seen) << 1;
    }
    const auto met = [&] {
        const netgGameType* game = session->GetClientGameType();
        return fs::exists(back) && game && game->GetClients().size() == all &&
               std::u16string(game->GetClients()[all - 1].name.GetText()) == rejoiner;
    };
    if (!FrameUntil(met, STEP_SECONDS))
        return Fail(STEP_CHOICES, "the players did not meet again");
    std::fprintf(p.out, "rejoined %d\n", session->GetLocalClientIndex());
    return 0;
}

// The leaving guest: some frames into play he abandons the mission from the game menu (Escape, abort,
// yes), and tells the others the number he played under.
int LobbyPeer::LeaveInPlay(const std::function<void()>& playOn)
{
    PlayUntil([&] { return CurrentFrame() >= 20; }, playOn);
    const int32_t slot = session->GetLocalClientIndex();
    const int32_t frame = CurrentFrame();
    Key(SDL_SCANCODE_ESCAPE);
    Turn(3);
    if (!ClickWidget("BUT_GAME_ABORT_MISSION"))
        return Fail(STEP_ORDER, "no abort button in the game menu");
    Turn(3);
    if (!ClickWidget("BUT_MOK"))
        return Fail(STEP_ORDER, "no confirmation of the abort");
    vwMainInterface* main = vwMainInterface::s_GetInstance();
    if (!FrameUntil([&] { return main->GetMode() != vwMainInterface::MODE_GAME; }, STEP_SECONDS))
        return Fail(STEP_ORDER, "the abort did not leave the mission");
    std::fprintf(p.out, "left %d %d\n", slot, frame);
    std::ofstream(p.root / "left.tmp") << slot;
    fs::rename(p.root / "left.tmp", p.root / "left");
    return 0;
}

// A player who stays: once the leaver is gone, notes how the list shows it (his record in its place
// marked gone, this player's own number the one he launched with, which the parent checks) and plays on
// to his orders, whatever it shows.
int LobbyPeer::SeeLeave(const std::function<void()>& playOn)
{
    const int32_t own = session->GetLocalClientIndex();
    const fs::path left = p.root / "left";
    int32_t slot = -1, gone = -1;
    size_t listed = 0;
    const auto seen = [&] {
        if (slot < 0 && fs::exists(left))
            std::ifstream(left) >> slot;
        const netgGameType* game = session->GetClientGameType();
        if (slot < 0 || !game)
            return false;
        listed = game->GetClients().size();
        for (size_t i = 0; i < listed; ++i)
            if (game->GetClients()[i].gone)
                gone = int32_t(i);
        return gone >= 0 || listed < size_t(p.players);
    };
    PlayUntil(seen, playOn);
    std::fprintf(p.out, "saw-leave %d listed %zu gone %d own %d launched %d\n", CurrentFrame(), listed, gone,
                 session->GetLocalClientIndex(), own);
    if (slot < 0)
        return Fail(STEP_ORDER, "the leaver did not leave");
    std::fprintf(p.out, "place %s\n", listed == size_t(p.players) && gone == slot && session->GetLocalClientIndex() == own
                                          ? "kept" : "lost");
    return 0;
}

// Where an entity is drawn (its graphic pose): what the pointer aims at.
mmPnt3<float> DrawnAt(const aenEntity* e)
{
    sbSPosition pose;
    if (e)
        if (const auto* position = static_cast<const sbCoSimplePosition*>(e->GetComponent(weCOMP_SB_ENTITY_POSITION)))
            position->GetGraphicPosition(pose);
    return pose.position;
}

// A cooperative guest: his own station, the first the session page gave him, is on site on his
// panel unlocked; once its crew is out of the truck and stands still, a box dragged over them selects
// them and a right click on the fire sends them onto it. Each wait has its own time limit.
int LobbyPeer::CommandOwnStation(const std::function<void()>& playOn)
{
    const int32_t slot = session->GetLocalClientIndex();
    int32_t own = p.shared ? 0 : -1; // shared: the reinforcement every player commands
    for (int32_t s = 0; s < vmPageNetworkSession::STATIONS && own < 0; ++s)
        if (vmPageNetworkSession::s_StationOwner(p.players, s) == slot)
            own = s;
    swFireStation* station = Station(own);
    if (!station)
        return Fail(STEP_OWN_STATION, "no station of this player's own");
    std::fprintf(p.out, "own-station %d %d %d\n", slot, own, station->GetOwner());
    if (!p.shared && station->GetOwner() != slot)
        return Fail(STEP_OWN_STATION, "the station belongs to another player");
    const std::vector<uint32_t> crew = Crew(*station);
    const uint32_t truck = station->GetUnitIds().empty() ? 0 : station->GetUnitIds()[0];
    if (crew.empty() || !truck)
        return Fail(STEP_OWN_STATION, "the station has no truck and crew");
    // On site, the crew out and standing still for 10 frames.
    std::vector<sbSPosition> last(crew.size());
    int32_t still = 0;
    for (netaStepBound bound(STEP_SECONDS); still < 10 && bound.Going(CurrentFrame());)
    {
        const int32_t before = CurrentFrame();
        playOn();
        const auto* unit = dynamic_cast<const sacCoSimuActor*>(Entity(truck)->GetComponent(weCOMP_SAC_UNIT));
        if (CurrentFrame() == before || station->GetState() != swSTATION_ON_SITE || !unit ||
            !unit->GetPassengers().empty())
            continue;
        bool same = true;
        for (size_t i = 0; i < crew.size(); ++i)
        {
            sbSPosition pose;
            PoseOf(Entity(crew[i]), pose);
            same = same && std::hypot(pose.x - last[i].x, pose.y - last[i].y) < 1.0f;
            last[i] = pose;
        }
        still = same ? still + 1 : 0;
    }
    if (still < 10)
        return Fail(STEP_OWN_STATION, "the station's crew did not arrive and get out");
    // His panel shows the station on site as his own: another player's would show its owner's name
    // under the padlock.
    char name[32];
    std::snprintf(name, sizeof name, "WID_STATION%d_SYMBOL", own + 1);
    const moWidget* symbol = Widget(name);
    std::snprintf(name, sizeof name, "WID_STATION%d_ETA", own + 1);
    const moWidget* owner = Widget(name);
    if (!Shown(symbol) || !owner || owner->IsVisible())
        return Fail(STEP_OWN_STATION, "the panel does not show the station as this player's");

    // The player points: the clock at the interface's pace, the panels aside, the camera over the crew
    // looking toward the fire.
    controller->GetScheduler()->GetGameClock()->SetScale(1.0f);
    HidePlayPanels();
    aenEntity* fire = controller->GetWorldManager()->GetEntityManager()->FindEntityByName(kxString("HotPoint01"));
    sbSPosition firePose;
    if (!PoseOf(fire, firePose))
        return Fail(STEP_OWN_STATION, "no fire");
    mmPnt3<float> centre(0.0f, 0.0f, 0.0f);
    for (uint32_t uid : crew)
        centre = centre + DrawnAt(Entity(uid)) * (1.0f / float(crew.size()));
    if (!AimPlayCamera(centre, firePose.position))
        return Fail(STEP_OWN_STATION, "the camera did not take the view");
    Turn(3);
    int32_t left = 1 << 30, right = -(1 << 30), top = 1 << 30, bottom = -(1 << 30);
    for (uint32_t uid : crew)
    {
        const auto [x, y] = Pixel(DrawnAt(Entity(uid)));
        left = std::min(left, x), right = std::max(right, x), top = std::min(top, y), bottom = std::max(bottom, y);
    }
    const DragBox box = FindBox(left, right, top, bottom, 300, [](int32_t, int32_t, int32_t, int32_t) { return true; });
    if (!box.Found())
        return Fail(STEP_OWN_STATION, "no open ground beside the crew to start the box");
    Drag(box);
    const std::vector<uint32_t> selected = Selection();
    std::vector<uint32_t> sortedCrew = crew;
    std::sort(sortedCrew.begin(), sortedCrew.end());
    if (!std::includes(selected.begin(), selected.end(), sortedCrew.begin(), sortedCrew.end()))
        return Fail(STEP_OWN_STATION, "the box did not select the crew");
    // The pointer over the flames shows the attack image; the right click gives the order. The fire
    // burns at the house's west gable: the camera looks at it from the west, where the house does not
    // hide it, whichever side the crew stands.
    const mmPnt3<float> houseward(480.0f, 150.0f, 0.0f); // from the fire to the house's middle
    if (!AimPlayCamera(firePose.position, firePose.position + houseward))
        return Fail(STEP_OWN_STATION, "the camera did not take the view of the fire");
    Turn(3);
    v3CursorPlay* cursor = PlayCursor();
    int32_t fx = -1, fy = -1;
    for (float z = 50.0f; z <= 300.0f && fx < 0; z += 50.0f)
    {
        const auto [x, y] = Pixel(firePose.position + mmPnt3<float>(0.0f, 0.0f, z));
        if (!OnScreen(x, y))
            continue;
        PointTo(x, y);
        if (cursor->GetMouseCursorKind() == v3CursorPlay::KIND_ATTACK_FIRE)
            fx = x, fy = y;
    }
    if (fx < 0)
        return Fail(STEP_OWN_STATION, "the pointer over the fire did not show the attack image");
    input->QueueButton(SDL_BUTTON_RIGHT, true, fx, fy);
    input->QueueButton(SDL_BUTTON_RIGHT, false, fx, fy);
    Turn();
    if (!cursor->GetLastOrderName().EqualsNoCase("CmdAttackFire"))
        return Fail(STEP_OWN_STATION, "the right click on the fire gave no attack order");
    std::fprintf(p.out, "attack %d %d %.3f %.3f\n", CurrentFrame(), own, double(firePose.x), double(firePose.y));
    std::ofstream(p.root / ("attacked.tmp" + std::to_string(p.index))) << CurrentFrame();
    fs::rename(p.root / ("attacked.tmp" + std::to_string(p.index)), p.root / ("attacked" + std::to_string(p.index)));
    Reached(STEP_OWN_STATION);
    controller->GetScheduler()->GetGameClock()->SetScale(1000.0f);
    return 0;
}

// What a peer's file says.
struct Report
{
    int exitCode = -1;
    std::string text;
    std::map<int32_t, std::string> dumps;  // frame -> CRC
    std::map<int32_t, std::pair<double, double>> truck; // frame -> place
    int32_t orderFrame = -1;
    double goalX = 0, goalY = 0, fromX = 0, fromY = 0;
    bool refused = false;       // a failed join was told
    long long proceeded = -1;   // machine ms when the player proceeded from the briefing
    long long started = -1;     // machine ms when the simulation started here
    std::string scoring;        // the outcome and score lines of the mission's end
    std::map<std::pair<int32_t, int32_t>, std::pair<double, double>> crew; // (frame, station) -> place
    int32_t attackFrame = -1, attackStation = -1; // a cooperative guest's attack order
    double fireX = 0, fireY = 0;
    std::string log;             // what the peer's process wrote (its reports)
    std::string rows;            // the session page's player rows at the launch
    int32_t inGame = -1;         // the number it played under
};

Report Read(const fs::path& file, int status)
{
    Report r;
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 100 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line))
    {
        r.text += line + "\n";
        std::istringstream w(line);
        std::string kind, crc, from;
        int32_t frame = 0;
        double x = 0, y = 0;
        if (!(w >> kind))
            continue;
        if (kind == "dump" && w >> frame >> crc)
            r.dumps[frame] = crc;
        else if (kind == "truck" && w >> frame >> x >> y)
            r.truck[frame] = {x, y};
        else if (int32_t station = 0; kind == "crew" && w >> frame >> station >> x >> y)
            r.crew[{frame, station}] = {x, y};
        else if (kind == "attack")
            w >> r.attackFrame >> r.attackStation >> r.fireX >> r.fireY;
        else if (kind == "order")
            w >> r.orderFrame >> r.goalX >> r.goalY >> from >> r.fromX >> r.fromY;
        else if (kind == "refused")
            r.refused = true;
        else if (kind == "proceeded")
            w >> r.proceeded;
        else if (kind == "started")
            w >> r.started;
        else if (kind == "outcome" || kind == "score")
            r.scoring += line + "\n";
        else if (kind == "page-rows")
            std::getline(w, r.rows);
        else if (kind == "in-game")
            w >> r.inGame;
    }
    return r;
}

// The run's folder: a data copy per peer, as shipped (the briefing's movie taken out when asked),
// with the desynchronisation check on so that every frame is dumped, and an 800 x 600 window.
class netaLobbyPlay : public ::testing::Test
{
protected:
    void SetUp() override { m_root = netaMakeRunFolder("/tmp/brigade_lobbyplay_XXXXXX"); }
    void TearDown() override { netaEndRunFolder(m_root, HasFailure()); }

    struct Run
    {
        int players = 2;
        bool movie = false;
        bool failFirst = false;    // the first guest's first join fails
        double guestDelay = 0;     // the first guest reads its briefing this long
        bool toScoring = false;
        bool shared = false;       // Shared mode, the guest pressing the reinforcement's symbol
        bool names = false;        // the names run (Names)
        int rejoiner = 0;          // the guest who leaves the session page and joins again (0: none)
        int leaver = 0;            // the guest who abandons the mission in play (0: none)
        bool keepTimeLimit = false; // to the mission's end with its own time limit
        const char* name = "run";
    };
    std::vector<Report> Play(bool movie)
    {
        Run run;
        run.movie = movie;
        run.name = movie ? "movie" : "nomovie";
        return Play(run);
    }
    std::vector<Report> Play(const Run& r)
    {
        const fs::path run = m_root / r.name;
        const auto name = [](int index) { return index == 0 ? std::string("host") : "guest" + std::to_string(index); };
        for (int index = 0; index < r.players; ++index)
        {
            const fs::path folder = run / name(index);
            fs::create_directories(folder / "Save");
            fs::copy(fs::path(BRIGADE_DATA_FOLDER), folder / "Data", fs::copy_options::recursive);
            if (!r.movie)
                tsGameFixture::s_SkipBriefingMovie(folder / "Data");
            if (r.toScoring && !r.keepTimeLimit)
                CutTimeLimit(folder / "Data/Design/Mission" / (r.shared ? "mission_demo.mis" : "mission_coop.mis"));
            if (r.shared)
                Replace(folder / "Data/Design/Mission/mission_demo.mis", "Reinforcement1ETA = 60", "Reinforcement1ETA = 8");
            std::ofstream(folder / "Data/Config/Start.ini", std::ios::app) << "\nNetworkCheckSynchro 1\n";
        }
        std::fflush(nullptr);
        std::vector<pid_t> pids;
        for (int index = 0; index < r.players; ++index)
        {
            const pid_t pid = ::fork();
            if (pid == 0)
            {
                const fs::path folder = run / name(index);
                fs::current_path(folder);
                const int log = ::open((run / (name(index) + ".log")).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
                if (log >= 0)
                {
                    ::dup2(log, STDOUT_FILENO);
                    ::dup2(log, STDERR_FILENO);
                    ::close(log);
                }
                Peer peer;
                peer.host = index == 0;
                peer.index = index;
                peer.players = r.players;
                peer.movie = r.movie;
                peer.failFirst = index == 1 && r.failFirst;
                peer.proceedDelay = index == 1 ? r.guestDelay : 0.0;
                peer.toScoring = r.toScoring;
                peer.shared = r.shared;
                peer.names = r.names;
                peer.rejoiner = r.rejoiner;
                peer.leaver = r.leaver;
                peer.root = run;
                peer.out = std::fopen((run / (name(index) + ".txt")).c_str(), "w");
                if (!peer.out)
                    ::_exit(2);
                std::setvbuf(peer.out, nullptr, _IOLBF, 0);
                g_out = peer.out;
                int code = 0;
                {
                    LobbyPeer player(peer);
                    code = player.Play();
                }
                std::fflush(nullptr);
                ::_exit(code);
            }
            pids.push_back(pid);
            // The guests join in their order: the next starts once this one is in the session (its
            // step's mark), for as long as it gets on.
            if (index > 0 && index + 1 < r.players && !WaitForMark(run / (name(index) + ".txt"), "reached 13 ",
                                                                   {run / (name(index) + ".txt"), run / (name(index) + ".log")}))
                ADD_FAILURE() << name(index) << " did not join the session";
        }
        std::vector<fs::path> files;
        for (int index = 0; index < r.players; ++index)
            for (const char* kind : {".txt", ".log"})
                files.push_back(run / (name(index) + kind));
        const std::vector<int> status = netaWaitForPeers(pids, files, STEP_SECONDS);
        std::vector<Report> reports;
        for (int index = 0; index < r.players; ++index)
        {
            reports.push_back(Read(run / (name(index) + ".txt"), status[index]));
            std::ifstream log(run / (name(index) + ".log"), std::ios::binary);
            reports.back().log.assign(std::istreambuf_iterator<char>(log), std::istreambuf_iterator<char>());
        }
        return reports;
    }

    // Waits until `mark` shows in a peer's file, for as long as the peer's files grow; false when it
    // did not come.
    static bool WaitForMark(const fs::path& file, const std::string& mark, const std::vector<fs::path>& growing)
    {
        tsLogMarks marks(file, mark);
        netaStepBound bound(STEP_SECONDS);
        while (marks.Count() == 0)
        {
            if (!bound.Going(int64_t(tsFileBytes(growing))))
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return true;
    }

    // The demo's time limit brought forward so that a run reaches the mission's end soon after its
    // steps (70 s of mission time at 5 steps a second: step 350 or so).
    static void CutTimeLimit(const fs::path& settings)
    {
        Replace(settings, "MissionScript2Delay = 150", "MissionScript2Delay = 70");
    }
    static void Replace(const fs::path& file, const std::string& key, const std::string& by)
    {
        std::ifstream in(file, std::ios::binary);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        in.close();
        const size_t at = text.find(key);
        ASSERT_NE(at, std::string::npos) << file << ": " << key;
        text.replace(at, key.size(), by);
        std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
    }

    // Both ended well, every frame's dump is there and the same on both, the host's order moved its
    // truck toward the clicked point, and the truck stood at the same place at every frame on both.
    static void Expect(const std::vector<Report>& peers)
    {
        const Report& host = peers[0];
        for (size_t i = 0; i < peers.size(); ++i)
            ASSERT_EQ(peers[i].exitCode, 0) << "peer " << i << ":\n" << peers[i].text.substr(0, 3000);
        for (size_t i = 1; i < peers.size(); ++i)
        {
            SCOPED_TRACE("guest " + std::to_string(i));
            const Report& guest = peers[i];
            for (int32_t frame = 0; frame <= STEPS; ++frame)
            {
                const auto h = host.dumps.find(frame), g = guest.dumps.find(frame);
                ASSERT_TRUE(h != host.dumps.end() && g != guest.dumps.end()) << "no dump of frame " << frame;
                ASSERT_EQ(h->second, g->second) << "frame " << frame;
            }
            ASSERT_GE(host.orderFrame, 0);
            const int32_t last = host.orderFrame + AFTER_ORDER;
            for (int32_t frame = host.orderFrame; frame <= last; ++frame)
            {
                const auto h = host.truck.find(frame), g = guest.truck.find(frame);
                ASSERT_TRUE(h != host.truck.end() && g != guest.truck.end()) << "no place of the truck at frame " << frame;
                ASSERT_EQ(h->second, g->second) << "the truck's place at frame " << frame;
            }
        }
        ExpectGuestCrews(peers);
        const int32_t last = host.orderFrame + AFTER_ORDER;
        const auto [x, y] = host.truck.at(last);
        const double before = std::hypot(host.goalX - host.fromX, host.goalY - host.fromY);
        const double after = std::hypot(host.goalX - x, host.goalY - y);
        EXPECT_LT(after, before - 500.0) << "the truck drove toward the clicked point: " << after << " cm left of "
                                         << before;
    }

    // Cooperative: each guest sent his own station's crew onto the fire; every peer saw every
    // station's first fireman at the same place at every frame, and the guest's walked toward the
    // fire after the order (to a firing place within 10 m of it, or 3 m nearer at least).
    static void ExpectGuestCrews(const std::vector<Report>& peers)
    {
        if (peers[1].attackFrame < 0 && peers[1].exitCode == 0)
            return; // shared mode: the guest gave no attack order
        for (size_t i = 1; i < peers.size(); ++i)
        {
            SCOPED_TRACE("guest " + std::to_string(i));
            const Report& guest = peers[i];
            ASSERT_GE(guest.attackFrame, 0) << "the guest's attack order";
            const int32_t last = guest.attackFrame + AFTER_ORDER;
            for (const Report& other : peers)
                for (int32_t frame = guest.attackFrame; frame <= last; ++frame)
                {
                    const auto g = guest.crew.find({frame, guest.attackStation});
                    const auto o = other.crew.find({frame, guest.attackStation});
                    ASSERT_TRUE(g != guest.crew.end() && o != other.crew.end()) << "no place of the crew at frame " << frame;
                    ASSERT_EQ(g->second, o->second) << "the crew's place at frame " << frame;
                }
            const auto distance = [&](int32_t frame) {
                const auto [x, y] = guest.crew.at({frame, guest.attackStation});
                return std::hypot(guest.fireX - x, guest.fireY - y);
            };
            const double before = distance(guest.attackFrame), after = distance(last);
            EXPECT_TRUE(after < 1000.0 || after < before - 300.0)
                << "the crew walked toward the fire: " << before << " cm, then " << after;
        }
    }

    fs::path m_root;
};

TEST_F(netaLobbyPlay, TwoPlayersLaunchTheCooperativeDemoFromTheLobbyAndTheHostsMoveOrderPlaysOnBoth)
{
    for (bool movie : {true, false})
    {
        SCOPED_TRACE(movie ? "with the briefing's movie" : "without a briefing movie");
        Expect(Play(movie));
        if (HasFailure())
            return;
    }
}
// A guest's first join goes where nobody answers: it is told and returns to the lobby, then joins
// the host. The host proceeds from the briefing at once, the guest 10 s later: the simulation starts
// on the host only once the guest has proceeded, and on both.
class netaLobbyPlayRetry : public netaLobbyPlay
{
};

TEST_F(netaLobbyPlayRetry, AGuestJoinsAfterAFailedJoinAndTheSimulationWaitsForItsLateProceed)
{
    Run run;
    run.movie = true;
    run.failFirst = true;
    run.guestDelay = 10.0;
    run.name = "retry";
    const std::vector<Report> peers = Play(run);
    Expect(peers);
    if (HasFailure())
        return;
    EXPECT_TRUE(peers[1].refused) << "the failed join was told";
    ASSERT_GE(peers[1].proceeded, 0);
    ASSERT_GE(peers[0].proceeded, 0);
    EXPECT_GE(peers[1].proceeded - peers[0].proceeded, 8000) << "the host proceeded first";
    EXPECT_GE(peers[0].started, peers[1].proceeded) << "the host's simulation waited for the guest";
    EXPECT_GE(peers[1].started, peers[1].proceeded);
}

// Four players from the lobby: the cooperative demo without its movie, 300 steps with the same dumps
// on all four, the host's order played alike, and the same scoring at the mission's end.
class netaLobbyPlayFour : public netaLobbyPlay
{
};

TEST_F(netaLobbyPlayFour, FourPlayersPlay300StepsInLockstepAndEndWithTheSameScoring)
{
    Run run;
    run.players = 4;
    run.toScoring = true;
    run.name = "four";
    const std::vector<Report> peers = Play(run);
    Expect(peers);
    if (HasFailure())
        return;
    ASSERT_FALSE(peers[0].scoring.empty());
    for (size_t i = 1; i < peers.size(); ++i)
        EXPECT_EQ(peers[i].scoring, peers[0].scoring) << "guest " << i;
    // The guests' crews put the fire out together: the mission is won.
    std::printf("%s", peers[0].scoring.c_str());
    EXPECT_EQ(peers[0].scoring.rfind("outcome 1 ", 0), 0u) << peers[0].scoring;
    // Every player's script announced the end: the host relayed it once all had, with no refusal in
    // its log; every peer heard it, won, and no peer looked for an end script.
    for (size_t i = 0; i < peers.size(); ++i)
    {
        EXPECT_NE(peers[i].text.find("\nend-timer 1 1 1\n"), std::string::npos) << "peer " << i;
        EXPECT_EQ(peers[i].log.find("Script function"), std::string::npos) << "peer " << i;
    }
    std::ifstream in(m_root / run.name / "host.log");
    const std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(log.find("Client received START SIM"), std::string::npos) << "the host's log was read";
    EXPECT_EQ(log.find("end of a mission not in play, or announced already, refused"), std::string::npos);
}
// Shared mode: the guest's press of the reinforcement's symbol selects its units for the guest alone;
// the host's selection and its next order stay its own.
class netaLobbyPlayShared : public netaLobbyPlay
{
};

TEST_F(netaLobbyPlayShared, AStationButtonSelectsForThePlayerWhoPressedItOnly)
{
    Run run;
    run.shared = true;
    run.name = "shared";
    const std::vector<Report> peers = Play(run);
    Expect(peers);
    if (HasFailure())
        return;
    EXPECT_NE(peers[0].text.find("kept "), std::string::npos) << peers[0].text;
    EXPECT_NE(peers[1].text.find("station-selected "), std::string::npos) << peers[1].text;
}
// Players who leave. In play the record of the one who left keeps its place until the mission ends,
// so that the players after him keep the numbers their units, stations and orders carry.
class netaLobbyPlayLeave : public netaLobbyPlay
{
protected:
    // The leaver left the mission from its game menu; every other peer played on as in any run (the
    // same dumps, the host's order and the guests' crews alike everywhere), saw his place kept,
    // refused nobody's order in its log, and reached the same won scoring.
    static void ExpectLeave(std::vector<Report> peers, int leaver)
    {
        ASSERT_EQ(peers[leaver].exitCode, 0) << peers[leaver].text.substr(0, 3000);
        EXPECT_NE(peers[leaver].text.find("left "), std::string::npos) << peers[leaver].text;
        peers.erase(peers.begin() + leaver);
        for (size_t i = 0; i < peers.size(); ++i)
        {
            SCOPED_TRACE("peer " + std::to_string(i) + " of those who stayed");
            EXPECT_NE(peers[i].text.find("place kept\n"), std::string::npos) << peers[i].text;
            const size_t refused = peers[i].log.find("ExecCommands(): command");
            EXPECT_EQ(refused, std::string::npos)
                << "an order was refused: " << peers[i].log.substr(refused == std::string::npos ? 0 : refused, 300);
        }
        Expect(peers);
        if (HasFailure())
            return;
        for (size_t i = 1; i < peers.size(); ++i)
            EXPECT_EQ(peers[i].scoring, peers[0].scoring) << "peer " << i << " of those who stayed";
        // The end was taken from those who stayed: the leaver's missing word held nothing back.
        for (size_t i = 0; i < peers.size(); ++i)
            EXPECT_NE(peers[i].text.find("\nend-timer 1 1 1\n"), std::string::npos) << "peer " << i << " of those who stayed";
        std::printf("%s", peers[0].scoring.c_str());
        EXPECT_EQ(peers[0].scoring.rfind("outcome 1 ", 0), 0u) << "won together:\n" << peers[0].scoring;
    }
};

// Three players in Shared mode; the second guest abandons the mission once play runs. The third, still
// player 2 on every machine, presses the reinforcement's symbol (his selection becomes its units) and
// sends its crew, selected by a box, onto the fire; the host's own selection and order stay its own.
TEST_F(netaLobbyPlayLeave, AfterTheSecondGuestLeavesInPlayTheThirdStillCommandsInSharedMode)
{
    Run run;
    run.players = 3;
    run.shared = true;
    run.leaver = 1;
    run.toScoring = true;
    run.keepTimeLimit = true;
    run.name = "leave3";
    ExpectLeave(Play(run), 1);
}

// Four players, cooperative. Once all met, the first guest leaves the session page and joins again:
// the page lists him last and the two after his old place one up, and each plays under the number the
// page gave him. In play the player of number 1 abandons the mission; the players of numbers 2 and 3
// each box-select their own station's crew and send it onto the fire, alike on every machine.
class netaLobbyPlayLeaveFour : public netaLobbyPlayLeave
{
};

TEST_F(netaLobbyPlayLeaveFour, ALeaveInTheLobbyRenumbersAsThePageShowsAndOneInPlayRenumbersNobody)
{
    Run run;
    run.players = 4;
    run.rejoiner = 1;
    run.leaver = 2;
    run.toScoring = true;
    run.keepTimeLimit = true;
    run.name = "leave4";
    const std::vector<Report> peers = Play(run);
    const int32_t numbers[] = {0, 3, 1, 2}; // host, then the guests in the order they first joined
    for (size_t i = 0; i < peers.size(); ++i)
    {
        SCOPED_TRACE("peer " + std::to_string(i));
        EXPECT_EQ(peers[i].rows, " host guestb guestc guesta") << peers[i].text.substr(0, 3000);
        EXPECT_EQ(peers[i].inGame, numbers[i]);
    }
    ExpectLeave(peers, 2);
}

// Names of Europe's languages typed through the keyboard's text input: the host's player list shows
// the Polish host and the Czech, then Turkish, guest as typed; names the fonts cannot draw or that
// show nothing are refused on the lobby with their reasons; the guest's join to a closed port is
// refused at once, and one where nobody answers says that it waits and is cancelled.
class netaLobbyPlayNames : public netaLobbyPlay
{
};

TEST_F(netaLobbyPlayNames, NamesAreListedAsTypedAndAJoinSaysThatItWaits)
{
    Run run;
    run.names = true;
    run.name = "names";
    const std::vector<Report> peers = Play(run);
    for (size_t i = 0; i < peers.size(); ++i)
        ASSERT_EQ(peers[i].exitCode, 0) << "peer " << i << ":\n" << peers[i].text.substr(0, 3000);
    const std::string& host = peers[0].text;
    EXPECT_NE(host.find("refused-names"), std::string::npos);
    for (const char* name : {"listed \xc5\x81ukasz \xc5\xbb\xc3\xb3\xc5\x82\xc4\x87\n", "listed \xc4\x8c" "apek\n",
                             "listed \xc5\x9e\xc3\xbckr\xc3\xbc \xc4\xb0\xc4\x9f" "d\xc4\xb1r\n"})
        EXPECT_NE(host.find(name), std::string::npos) << name << " in\n" << host;
    const std::string& guest = peers[1].text;
    EXPECT_NE(guest.find("closed-port "), std::string::npos);
    EXPECT_NE(guest.find("joining "), std::string::npos);
    EXPECT_NE(guest.find("cancelled"), std::string::npos);
}
} // namespace
