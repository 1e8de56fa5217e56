// Network play of whole game processes. The test forks (no exec) two, then four peers; each is the
// application started as the program starts it ("-server" or "-client", "-name", "-nplayers"; window,
// 3D device, menu), offscreen, with "NetworkCheckSynchro" on in its start-up settings. The host
// serves on 127.0.0.1 at a port of the system's choice, which it hands to the others through a file.
// Each peer then does what the session page and the fire-station panel would do for its player: the
// host picks the demo as the cooperative mission, every peer assigns the mission's four stations by
// the number of players as the session page does and declares itself ready; the host launches; the
// demo's briefing (its movie taken out) tells the host that its player is ready to start. In game
// every peer runs the demo's script and gives its orders at fixed steps through the game-command
// manager: the host orders the initial dispatch; every other player presses its own station's
// button, later orders the units that arrived, and player 1 also orders the host's crew, which every
// peer refuses. Every peer writes what it dumped at each frame, what it sent and what it refused to a
// file in the run's folder; the parent compares them. Player 1 also runs, at a fixed step, a widget
// callback whose script calls "ENT_SetDamage" on the host's crew: an interface callback runs on one
// machine only, so the native is refused and the unit keeps its life points. In the four-player run one peer changes the
// demo's hot point at step 150: the host reports the desynchronisation of "FIRE/HP" on screen and on
// channel -2, and play goes on. A run of its own plays the demo in shared mode (as the campaign's
// mission): player 1 calls the first reinforcement station, the host's slot on every peer, by its
// button and moves its units once they arrived; both peers obey alike, with the same dumps. Another
// run floods the host with strangers' datagrams while its guest plays (netaNetworkPlayFlood), and in
// another the guest is hostile: it floods the host with crafted command buffers of its own while the
// host gives orders (netaNetworkPlayHostile, at the end). Later runs stop guests past the stall limit
// at the default settings (netaNetworkPlayStall), let a guest run a tenth of each second
// (netaNetworkPlayPacer) and flood the host with moves of a guest's own units (netaNetworkPlayOwnFlood).
#include "APPLI/AppliData/adtCampaignStatus.h"
#include "APPLI/AppliData/adtGameData.h"
#include "APPLI/AppliData/adtMissionInfo.h"
#include "APPLI/AppliEntity/aenEntity.h"
#include "APPLI/AppliEntity/aenEntityManager.h"
#include "APPLI/AppliMain/amaMainApplication.h"
#include "APPLI/AppliMain/amaMainController.h"
#include "APPLI/AppliScript/ascScriptScriptAPI.h"
#include "APPLI/AppliWorld/awdGameCommandsManager.h"
#include "APPLI/AppliWorld/awdWorldManager.h"
#include "CORE/CoreScript/cscScript.h"
#include "CORE/CoreGameLoop/cglScheduler.h"
#include "KXLIB/Core/kxError.h"
#include "KXLIB/Core/kxReportLimiter.h"
#include "KXLIB/Core/kxScreenLog.h"
#include "KXLIB/Core/kxStreamBin.h"
#include "KXLIB/Core/kxStreamIO.h"
#include "KXLIB/Graph3D/LowLevel/mgFontDx.h"
#include "KXLIB/OverlayWidget/moWidget.h"
#include "KXLIB/OverlayWidget/moWidgetManager.h"
#include "NETWORK/NetAppli/netaNetworkController.h"
#include "NETWORK/NetAppli/netaUtils.h"
#include "NETWORK/NetGame/netbConnection.h"
#include "NETWORK/NetGame/netgGame.h"
#include "NETWORK/NetGame/netgGameType.h"
#include "NETWORK/NetGame/netgSessionManager.h"
#include "NETWORK/NetGame/netgSimManager.h"
#include "SIMU/SimuActor/sacActorManager.h"
#include "SIMU/SimuActor/sacCoDamageState.h"
#include "SIMU/SimuBase/sbCoSimplePosition.h"
#include "SIMU/SimuBase/sbSPosition.h"
#include "SIMU/SimuBase/sbMissionSettings.h"
#include "SIMU/SimuFire/sfiCoHotPoint.h"
#include "SIMU/SimuFire/sfiFireManager.h"
#include "SIMU/SimuWorld/swCampaignManager.h"
#include "SIMU/SimuWorld/swFireStation.h"
#include "SIMU/SimuWorld/swFireStationManager.h"
#include "SIMU/SimuWorld/swMission.h"
#include "SIMU/SimuWorld/swSimuManager.h"
#include "VIEW/ViewPanel/vpPanelFirestation.h"
#include "PLATFORM/Net/plNetInterface.h"
#include "PLATFORM/Window/plWindow.h"
#include "WORLD/WorldBase/wbGlobalSettings.h"
#include "WORLD/WorldEntity/weComponentType.h"
#include "tests/NETWORK/NetAppli/netaPeerProcesses.h"
#include "tests/support/tsGameFixture.h"
#include "bench/support/benchStrangerFlood.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int32_t STEPS = 300;          // the steps every frame's dumps are compared over
constexpr int32_t LAST_FRAME = STEPS + 3; // a peer plays on a little so the others' last batches come
constexpr int32_t DESYNC_STEP = 150;
constexpr int32_t HOST_MOVE_STEP = 30;
constexpr int32_t HOST_ATTACK_STEP = 60;
constexpr int32_t STATION_STEP = 20;  // + the player's slot: the player presses its station's button
constexpr int32_t FOREIGN_STEP = 40;  // player 1 orders the host's crew
constexpr int32_t OWN_UNITS_STEP = 200; // + the slot: the player orders its station's units
constexpr int32_t LOCAL_DAMAGE_STEP = 100; // player 1's widget callback damages the host's crew
constexpr int32_t UNITS_SEEN_STEP = 290;   // shared mode: every peer notes where the called station's units are
// The most a step of a run may take: a peer gives up, and the parent ends the peers, once no progress
// was made for this long (the whole run takes about a minute alone).
constexpr double STEP_SECONDS = 180.0;

// Under flood: the guest's lockstep frames before the flooders ask for their tokens, their calm
// while the lockstep goes on (ms, from their first request), the flood's length, and the frames
// played after it.
constexpr int32_t FLOOD_AFTER_FRAME = 20;
constexpr uint64_t FLOOD_CALM_MS = 2000;
constexpr uint64_t FLOOD_MS = 5000;
constexpr int32_t FRAMES_AFTER_FLOOD = 30;

// The hostile guest: from SPAM_FROM to SPAM_TO it keeps the host's waiting buffers of its own full
// (MAX_PENDING_PER_PLAYER at first, then two a frame, one more than a dispatch takes), each of
// SPAM_BYTES holding orders of the host's crew, which every peer refuses; meanwhile the host stops
// its crew every SPAM_STOP_EVERY steps. The peers' logs are measured from SPAM_FROM to SPAM_LOG_TO,
// once the last of the flood has been replayed.
constexpr int32_t SPAM_FROM = 40;
constexpr int32_t SPAM_TO = 240;
constexpr int32_t SPAM_STOP_EVERY = 10;
constexpr int32_t SPAM_LOG_TO = SPAM_TO + 45;
constexpr uint32_t SPAM_BYTES = 1000;
const char16_t* const HOSTILE_NAME = u"\u0141ukasz \u017b\u00f3\u0142\u0107"; // the log holds it as UTF-8
const char* const HOSTILE_NAME_UTF8 = "\xc5\x81ukasz \xc5\xbb\xc3\xb3\xc5\x82\xc4\x87";

// The abusing guest (a third player beside the honest host and guest, shared mode, so that it may
// order every unit): before it joins it asks with names that read as another's or that no font
// draws; in play, one abuse after another, each from its step to the next: attacks of its units on
// a target that does not exist (every step), "ready to start" over and over (READY_BURST of each
// kind a step, the lobby's flag as "not ready"), chat lines in scripts the fonts lack (new characters each step) with one line of
// 255 characters, then a flood of chat (CHAT_BURST lines of 255 characters a step); then calm.
constexpr int32_t ABUSE_ATTACK_STEP = 40;
constexpr int32_t ABUSE_READY_STEP = 100;
constexpr int32_t ABUSE_SCRIPT_STEP = 160;
constexpr int32_t ABUSE_FLOOD_STEP = 220;
constexpr int32_t ABUSE_CALM_STEP = 280;
constexpr int32_t ABUSE_LAST_STEP = 340;
// The abuser says, alone, that the mission ended: no other script ended it, so it ends nothing.
constexpr int32_t ABUSE_END_STEP = 30;
constexpr int32_t ABUSE_LONG_LINE_SEEN = ABUSE_SCRIPT_STEP + 25; // the lines of ideographs begin after
constexpr int32_t READY_BURST = 20;
constexpr int32_t CHAT_BURST = 30;
constexpr uint32_t MISSING_TARGET = 0x7FFFFFF0u; // names no entity
const char16_t* const ABUSE_NAMES[] = {u"Host\u200b", u"\u05d3\u05d5\u05d3", u"Player2\u200f"};
const int32_t ABUSE_NAME_ERRORS[] = {9, 7, 9}; // "&NameHiddenCharacter", "&NameNotShown", "&NameHiddenCharacter"
// The stalled guests (netaNetworkPlayStall), at the default settings: the host drops a player whose
// frames it waited for STALL_LIMIT_S (the setting "NetworkStallSeconds" not given). Player 1 sends
// "reset my status" at each of RESETS steps from RESET_STEP, later the parent stops it (SIGSTOP) at
// SHORT_STOP_STEP for SHORT_STOP_MS, less than the limit; player 2 at LONG_STOP_STEP for LONG_STOP_MS,
// longer than the limit and than five pings 3 s apart, and shorter than the host's connection time-out
// in play, which outlasts the stall rule's longest wait (a minute).
constexpr int32_t STALL_LIMIT_S = 30;
constexpr int32_t RESET_STEP = 50;
constexpr int32_t RESETS = 10; // one a step: one of them comes after the player's last heartbeat
constexpr int32_t SHORT_STOP_STEP = 100;
constexpr int32_t LONG_STOP_STEP = 150;
constexpr int SHORT_STOP_MS = 2000;
constexpr int LONG_STOP_MS = 40000;

// The pacing guest (netaNetworkPlayPacer): from PACE_STEP the parent lets it run only PACE_RUN_MS in
// every PACE_CYCLE_MS (SIGSTOP, SIGCONT), so that its frames reach the host once a cycle, each report
// letting the game move a step or so; the host drops it by the stall rule ("NetworkStallSeconds"
// PACE_LIMIT_S) once it has held the game back that long beyond a step's grace in each hold, less
// twice the time it let the game run.
constexpr int32_t PACE_STEP = 60;
constexpr int PACE_CYCLE_MS = 1000;
constexpr int PACE_RUN_MS = 100;
constexpr int32_t PACE_LIMIT_S = 10;

// The guest flooding with orders of its own units (netaNetworkPlayOwnFlood): from OWN_FLOOD_FROM to
// OWN_FLOOD_TO, once its station's units are on site, it sends OWN_FLOOD_BUFFERS buffers a step, each
// of as many moves of its own units as the host takes in one buffer; every peer obeys them. The host
// moves its crew every OWN_FLOOD_HOST_EVERY steps meanwhile.
constexpr int32_t OWN_FLOOD_FROM = 215;
constexpr int32_t OWN_FLOOD_TO = 250;
constexpr int32_t OWN_FLOOD_BUFFERS = 30;
constexpr int32_t OWN_FLOOD_HOST_EVERY = 10;

const char* const HOT_POINT = "HotPoint01";
const char* const STATION_BUTTON = "DRV_STATION_%d";

// The session page's assignment of the cooperative mission's four stations to players.
int32_t StationOwner(int32_t players, int32_t station)
{
    static const int32_t table[4][4] = {{0, 0, 0, 0}, {0, 0, 1, 1}, {0, 0, 1, 2}, {0, 1, 2, 3}};
    return table[std::clamp(players, 1, 4) - 1][station];
}

std::string PlayerName(int32_t slot)
{
    return slot == 0 ? "Host" : "Player" + std::to_string(slot);
}

// ---------------------------------------------------------------------------------------------------
// The peer's side (runs in the child process; it reports through its files and its exit code)
// ---------------------------------------------------------------------------------------------------

struct Peer
{
    int32_t slot = 0;  // the peer's place among the forked ones: 0 hosts
    int32_t index = -1; // its player slot in the session: the order in which the players joined
    int32_t players = 2;
    bool changesTheFire = false; // at DESYNC_STEP
    bool shared = false;         // shared mode (the demo as a campaign mission) instead of cooperative
    bool flooded = false;        // strangers flood the host: play until the flood is over, then a little
    bool hostile = false;        // the guest floods the host with crafted command buffers
    bool abuse = false;          // the third player abuses what the game accepts (ABUSE_*)
    bool stalls = false;         // three players: player 1 resets its status in play, 1 and 2 get stopped
    bool paces = false;          // the guest is let run a tenth of each second from PACE_STEP
    bool ownFlood = false;       // the guest floods with orders of its own units (OWN_FLOOD_*)
    fs::path root;               // the run's folder
    FILE* results = nullptr;
    FILE* log = nullptr;
    amaMainController* controller = nullptr;
    netgSimManager* sim = nullptr;
    int32_t step = -1; // the scheduler's step count seen after the last frame
    std::vector<std::string> screenSeen;
    netgSessionManager* session = nullptr;
    uint64_t logLines = 0; // reports written to the log
};
Peer* g_peer = nullptr;

void ReadScreen();
void DamageFromAWidget(uint32_t unit);

awdWorldManager* World()
{
    return g_peer && g_peer->controller ? g_peer->controller->GetWorldManager() : nullptr;
}

swFireStationManager* Stations()
{
    awdWorldManager* world = World();
    swSimuManager* simu = world ? world->GetSimuManager() : nullptr;
    swCampaignManager* campaign = simu ? simu->GetCampaignManager() : nullptr;
    swMission* mission = campaign ? campaign->GetMission() : nullptr;
    return mission ? mission->GetFireStationManager() : nullptr;
}

int32_t CurrentFrame()
{
    return g_peer && g_peer->sim ? g_peer->sim->GetCurrentFrame() : -1;
}

bool OnFailed(kxErrorReport* report)
{
    if (g_peer && g_peer->log)
    {
        std::fprintf(g_peer->log, "[-1] %s\n", report->text);
        ++g_peer->logLines;
    }
    if (g_peer && g_peer->results && std::strstr(report->text, "refused: a unit of another player"))
        std::fprintf(g_peer->results, "refused %d %s\n", CurrentFrame(), report->text);
    if (g_peer && g_peer->results && std::strstr(report->text, "refused: a station of another player"))
        std::fprintf(g_peer->results, "station-refused %d %s\n", CurrentFrame(), report->text);
    if (g_peer && g_peer->results && std::strstr(report->text, "refused in a network game"))
        std::fprintf(g_peer->results, "local-refused %d %s\n", CurrentFrame(), report->text);
    return true;
}

bool OnAssert(kxErrorReport* report)
{
    if (g_peer && g_peer->log)
    {
        std::fprintf(g_peer->log, "[-4] %s\n", report->text);
        ++g_peer->logLines;
    }
    return true;
}

bool OnTrace(kxErrorReport* report)
{
    if (g_peer && g_peer->log)
    {
        std::fprintf(g_peer->log, "[-2] %s\n", report->text);
        ++g_peer->logLines;
    }
    if (g_peer && g_peer->results && std::strstr(report->text, "DESYNCHRO"))
    {
        std::fprintf(g_peer->results, "desync-trace %d %s\n", CurrentFrame(), report->text);
        ReadScreen(); // the line is shown before it is traced
    }
    return true;
}

// The lockstep's dump, as the network controller writes it, recorded with its frame.
void WriteDump(kxStreamIO& out, void*)
{
    netaSyncDump dump;
    if (netaWriteSyncDump(out, World(), dump))
        std::fprintf(g_peer->results, "dump %d %08X %u\n", CurrentFrame(), dump.crc, dump.size);
}

// The command manager's send hook: each message sent is noted (code, unit count, first unit), then
// goes to the lockstep as it would.
void RecordSend(kxStreamIO* stream)
{
    auto* bin = dynamic_cast<kxStreamBin*>(stream);
    if (bin && g_peer)
    {
        uint32_t words[3] = {0, 0, 0};
        const uint32_t size = bin->GetPosition();
        std::memcpy(words, bin->GetBuffer(), std::min<uint32_t>(size, sizeof words));
        std::fprintf(g_peer->results, "sent %d %u %u %u\n", CurrentFrame(), words[0], words[1], words[2]);
    }
    netgSimManager::s_SendCommands(stream);
}

// The fire-station panel's button of a station, standing in for the panel: pressed through the
// command manager, it calls the station on every peer.
void OnStationButton(int32_t, const void*, int32_t player, void* context)
{
    const int32_t station = static_cast<int32_t>(reinterpret_cast<intptr_t>(context));
    if (swFireStationManager* stations = Stations())
        stations->CallReinforcement(station, true);
    std::fprintf(g_peer->results, "station-called %d %d %d\n", CurrentFrame(), station, player);
}

kxVector<uint32_t> StationUnits(swFireStation* station)
{
    return station ? station->GetUnitIds() : kxVector<uint32_t>();
}

uint32_t EntityUID(const char* name)
{
    awdWorldManager* world = World();
    aenEntity* entity = world ? world->GetEntityManager()->FindEntityByName(kxString(name)) : nullptr;
    return entity ? entity->GetUID() : 0;
}

// Where the first unit of a station stands: its count of units, and false without one.
bool FirstUnitPlace(swFireStation* station, size_t& count, sbSPosition& pose)
{
    const kxVector<uint32_t> units = StationUnits(station);
    count = units.size();
    awdWorldManager* world = World();
    aenEntity* entity = world && !units.empty() ? world->GetEntityManager()->FindEntityByUID(units[0]) : nullptr;
    const auto* position =
        entity ? static_cast<const sbCoSimplePosition*>(entity->GetComponent(weCOMP_SB_ENTITY_POSITION)) : nullptr;
    if (position)
        position->GetPosition(pose);
    return position != nullptr;
}

// Shared mode: the host orders its initial dispatch; player 1 orders that crew too, calls the first
// reinforcement station (the host's slot on every peer) by its button as a click sends it, and later
// moves the units that arrived. Every peer notes the station's owner and where its first unit stands.
void GiveSharedOrders(int32_t step, awdGameCommandsManager* commands, swFireStationManager* stations)
{
    Peer& p = *g_peer;
    const kxVector<uint32_t> crew = StationUnits(stations->GetInitialDispatch());
    swFireStation* called = stations->GetReinforcement(0);
    if (p.index == 0 && step == HOST_MOVE_STEP)
        commands->CmdMoveTo(crew, mmPnt3<float>(6600.0f, 6000.0f, 0.0f), 1);
    if (p.index == 0 && step == HOST_ATTACK_STEP)
        commands->CmdAttackFire(crew, EntityUID(HOT_POINT), 0);
    if (p.index == 1 && step == FOREIGN_STEP)
        commands->CmdMoveTo(crew, mmPnt3<float>(3000.0f, 3000.0f, 0.0f), 0);
    if (step == STATION_STEP)
        std::fprintf(p.results, "station-owner %d %d\n", step, called ? called->GetOwner() : -1);
    if (p.index == 1 && step == STATION_STEP + 1)
    {
        char name[32];
        std::snprintf(name, sizeof name, STATION_BUTTON, 0);
        commands->PressStationButton(kxString(name), 1);
    }
    if (step == OWN_UNITS_STEP + 1 || step == UNITS_SEEN_STEP)
    {
        size_t count = 0;
        sbSPosition pose;
        if (FirstUnitPlace(called, count, pose))
            std::fprintf(p.results, "station-units %d %zu %.3f %.3f\n", step, count, double(pose.x), double(pose.y));
        else
            std::fprintf(p.results, "station-units %d %zu none\n", step, count);
    }
    if (p.index == 1 && step == OWN_UNITS_STEP + 1)
        commands->CmdMoveTo(StationUnits(called), mmPnt3<float>(4500.0f, 4000.0f, 0.0f), 1);
}

// Stands between the lockstep and the game's command manager: notes each buffer the lockstep replays
// ("exec <frame> <slot> <code> <count> <first> <messages>", the first message's code and the two words
// after it, and the messages it holds), then replays it through the manager.
class ReplayRecorder : public netgCommandStream
{
public:
    explicit ReplayRecorder(awdGameCommandsManager* commands) : m_commands(commands) {}
    void SetNetworkMode(bool on) override { m_commands->SetNetworkMode(on); }
    void SetSendCallback(SendCallback callback) override { m_commands->SetSendCallback(callback); }
    uint32_t CountMessages(const uint8_t* bytes, uint32_t size) const override
    {
        return m_commands->CountMessages(bytes, size);
    }
    void ExecCommands(kxStreamIO& stream, int32_t slot) override
    {
        uint32_t words[3] = {0, 0, 0};
        if (auto* bin = dynamic_cast<kxStreamBin*>(&stream))
            std::memcpy(words, bin->GetBuffer() + bin->GetPosition(), std::min<uint32_t>(bin->GetRemaining(), sizeof words));
        uint32_t messages = 0;
        if (auto* bin = dynamic_cast<kxStreamBin*>(&stream))
            messages = m_commands->CountMessages(bin->GetBuffer() + bin->GetPosition(), bin->GetRemaining());
        std::fprintf(g_peer->results, "exec %d %d %u %u %u %u\n", CurrentFrame(), slot, words[0], words[1], words[2],
                     messages);
        m_commands->ExecCommands(stream, slot);
    }

private:
    awdGameCommandsManager* m_commands;
};

// The log so far: "log-at <step> <reports> <bytes> <seconds>".
void NoteLog(int32_t step, double seconds)
{
    Peer& p = *g_peer;
    std::fflush(p.log);
    std::fprintf(p.results, "log-at %d %llu %ld %.3f\n", step, static_cast<unsigned long long>(p.logLines),
                 std::ftell(p.log), seconds);
}

// The hostile guest's flood: `buffers` command buffers of SPAM_BYTES through its game type, as its
// own client sends them, each orders to stop `unit` (one of the host's crew), as many as the host
// takes in one buffer, and fillers.
void Spam(int32_t buffers, uint32_t unit)
{
    netgGameType* ghost = g_peer->session->GetClientGameType();
    if (!ghost)
        return;
    std::vector<uint8_t> bytes;
    const auto put = [&](uint32_t word) {
        const auto* b = reinterpret_cast<const uint8_t*>(&word);
        bytes.insert(bytes.end(), b, b + 4);
    };
    for (uint32_t n = 0; n < netgGameType::MAX_MESSAGES_PER_STEP && bytes.size() + 12 <= SPAM_BYTES; ++n)
    {
        put(awdCMD_STOP);
        put(1);
        put(unit);
    }
    while (bytes.size() < SPAM_BYTES)
        put(awdCMD_FILLER);
    for (int32_t i = 0; i < buffers; ++i)
        ghost->SendCommand(bytes.data(), static_cast<uint32_t>(bytes.size()), CurrentFrame());
}

// The hostile run: the guest floods, the host stops its crew now and then; each peer notes its log.
void GiveHostileOrders(int32_t step, awdGameCommandsManager* commands, swFireStationManager* stations,
                       double seconds)
{
    const Peer& p = *g_peer;
    const kxVector<uint32_t> crew = StationUnits(stations->GetInitialDispatch());
    if (step == SPAM_FROM || step == SPAM_LOG_TO)
        NoteLog(step, seconds);
    if (step <= SPAM_FROM || step >= SPAM_TO || crew.empty())
        return;
    if (p.index == 0 && (step - SPAM_FROM) % SPAM_STOP_EVERY == SPAM_STOP_EVERY / 2)
        commands->CmdStop(crew);
    if (p.index == 1)
        Spam(step == SPAM_FROM + 1 ? int32_t(netgGameType::MAX_PENDING_PER_PLAYER) + 1 : 2, crew[0]);
}

// The bytes the command manager sends for one order (captured from its send hook).
std::vector<uint8_t> g_captured;
void CaptureSend(kxStreamIO* stream)
{
    if (auto* bin = dynamic_cast<kxStreamBin*>(stream))
        g_captured.assign(bin->GetBuffer(), bin->GetBuffer() + bin->GetPosition());
}

// The own-units flood run: the guest floods with moves of its own station's units from OWN_FLOOD_FROM
// to OWN_FLOOD_TO ("flood-sent <step> <buffers> <messages>"); the host moves its crew every
// OWN_FLOOD_HOST_EVERY steps; the host notes the time of each step ("step-at <step> <seconds>").
void GiveOwnFloodOrders(int32_t step, awdGameCommandsManager* commands, swFireStationManager* stations,
                        double seconds)
{
    const Peer& p = *g_peer;
    if (p.index == 0)
    {
        std::fprintf(p.results, "step-at %d %.3f\n", step, seconds);
        const kxVector<uint32_t> crew = StationUnits(stations->GetInitialDispatch());
        if (step > OWN_FLOOD_FROM - 40 && step < OWN_FLOOD_TO + 20 && step % OWN_FLOOD_HOST_EVERY == 0 && !crew.empty())
            commands->CmdMoveTo(crew, mmPnt3<float>(5000.0f + float(step % 20) * 50.0f, 5000.0f, 0.0f), 1);
        return;
    }
    if (step < OWN_FLOOD_FROM || step >= OWN_FLOOD_TO)
        return;
    netgGameType* ghost = p.session->GetClientGameType();
    const int32_t station = [&] {
        for (int32_t s = 0; s < 4; ++s)
            if (StationOwner(p.players, s) == p.index)
                return s;
        return 0;
    }();
    const kxVector<uint32_t> units = StationUnits(stations->GetReinforcement(station));
    if (!ghost || units.empty())
        return;
    // One message a move, as the manager writes it, then as many of them in one buffer as the host takes.
    std::vector<uint8_t> bytes;
    commands->SetSendCallback(&CaptureSend);
    for (uint32_t n = 0; n < netgGameType::MAX_MESSAGES_PER_STEP; ++n)
    {
        g_captured.clear();
        const uint32_t unit = units[n % units.size()];
        commands->CmdMoveTo(awdGameCommandsManager::UnitList{unit},
                            mmPnt3<float>(3500.0f + float((step + n) % 7) * 150.0f, 4200.0f + float(n) * 40.0f, 0.0f), 1);
        bytes.insert(bytes.end(), g_captured.begin(), g_captured.end());
    }
    commands->SetSendCallback(&RecordSend);
    for (int32_t i = 0; i < OWN_FLOOD_BUFFERS; ++i)
        ghost->SendCommand(bytes.data(), static_cast<uint32_t>(bytes.size()), CurrentFrame());
    std::fprintf(p.results, "flood-sent %d %d %u\n", step, OWN_FLOOD_BUFFERS,
                 commands->CountMessages(bytes.data(), static_cast<uint32_t>(bytes.size())));
}

// The chat panel's lines as they show: "chat-line <step> <line> <units> <x> <right> <y> <bottom>" (the
// text's right edge as the font measures it), the screen's width and the map's frame (the last noted
// serves: the screen does not change).
void NoteChatPanel(int32_t step)
{
    const moWidgetManager* widgets = moWidgetManager::s_Get();
    const moWidget* map = widgets ? widgets->FindWidget("WID_MAP_AREA") : nullptr;
    const moWidget* root = widgets ? widgets->FindWidget("WID_WORKSPACE") : nullptr; // the screen's frame
    if (!map || !root)
    {
        std::fprintf(g_peer->results, "error no chat panel to look at\n");
        return;
    }
    std::fprintf(g_peer->results, "chat-screen %d %.0f %.0f %.0f %.0f %.0f %d\n", step, double(root->GetWidth()),
                 double(map->GetX()), double(map->GetY()), double(map->GetX() + map->GetWidth()),
                 double(map->GetY() + map->GetHeight()), map->IsVisible() ? 1 : 0);
    if (const moWidget* out = widgets->FindWidget("WID_CHAT_OUTPUT"))
    {
        const moWidget* parent = out->GetParent();
        const moWidget* first = widgets->FindWidget("WID_CHAT_LINE1");
        std::fprintf(g_peer->results, "chat-geom %d %.0f %.0f %.0f %.0f %s %.0f %.0f %.0f %.0f %d\n", step,
                     double(out->GetX()), double(out->GetY()), double(out->GetWidth()), double(out->GetHeight()),
                     parent ? parent->GetName().GetText() : "-", parent ? double(parent->GetX()) : -1.0,
                     parent ? double(parent->GetWidth()) : -1.0, first ? double(first->GetX()) : -1.0,
                     first ? double(first->GetWidth()) : -1.0, out->IsVisible() ? 1 : 0);
    }
    for (int32_t n = 1; n <= 4; ++n)
    {
        char name[32];
        std::snprintf(name, sizeof name, "WID_CHAT_LINE%d", n);
        const moWidget* line = widgets->FindWidget(name);
        const kxWString text = line ? line->GetText() : kxWString();
        if (text.IsEmpty())
            continue;
        const mgFontDx* font = line->GetStyle().GetFontObject();
        int32_t extent[2] = {0, 0};
        if (font)
            font->GetTextExtent(text.GetText(), extent, line->GetStyle().GetFontSize(), ~0u);
        std::fprintf(g_peer->results, "chat-line %d %d %d %.0f %.0f %.0f %.0f\n", step, n, text.GetLength(),
                     double(line->GetX()), double(line->GetX() + float(extent[0])), double(line->GetY()),
                     double(line->GetY() + line->GetHeight()));
    }
}

// A chat line of `units` characters from `first` on (a script the fonts lack), or, without `next`, of
// one letter.
kxWString ChatText(char16_t first, int32_t units, bool next = true)
{
    std::u16string text;
    for (int32_t i = 0; i < units; ++i)
        text.push_back(static_cast<char16_t>(first + (next ? i : 0)));
    return kxWString(text.c_str());
}

// The abuse run: the third player's abuses, every peer's log noted at each change of abuse, the honest
// peers' chat panels after the long line, and the honest guest's steps in time.
void GiveAbusiveOrders(int32_t step, awdGameCommandsManager* commands, swFireStationManager* stations,
                       double seconds)
{
    const Peer& p = *g_peer;
    for (int32_t mark : {ABUSE_ATTACK_STEP, ABUSE_READY_STEP, ABUSE_SCRIPT_STEP, ABUSE_FLOOD_STEP, ABUSE_CALM_STEP,
                         ABUSE_LAST_STEP})
        if (step == mark)
            NoteLog(step, seconds);
    if (p.index == 1)
        std::fprintf(p.results, "step-at %d %.3f\n", step, seconds);
    // The long line may wait behind the abuser's earlier messages on his connection: looked for
    // through the whole abuse of scripts.
    if (p.index != 2 && step > ABUSE_SCRIPT_STEP + 1 && step < ABUSE_FLOOD_STEP)
        NoteChatPanel(step);
    if (p.index == 1 && step == ABUSE_READY_STEP + (ABUSE_SCRIPT_STEP - ABUSE_READY_STEP) / 2)
    {
        // What the honest guest was told of the abuser's lobby flag.
        const netgGameType* ghost = p.session->GetClientGameType();
        const int32_t abuser = ghost ? ghost->FindClient(kxWString(u"Player2")) : -1;
        std::fprintf(p.results, "abuser-ready-flag %d\n",
                     abuser >= 0 ? int(ghost->GetClients()[size_t(abuser)].readyToStartGame) : -1);
    }
    if (p.index == 2 && step == ABUSE_END_STEP)
        if (netgGameType* ghost = p.session->GetClientGameType())
            ghost->SendEndSim(true);
    if (p.index != 2 || step <= ABUSE_ATTACK_STEP || step >= ABUSE_CALM_STEP)
        return;
    netgGameType* ghost = p.session->GetClientGameType();
    netgClientGame* client = p.session->GetClientGame();
    netbConnection* connection = client ? client->GetConnection() : nullptr;
    if (step < ABUSE_READY_STEP)
    {
        const kxVector<uint32_t> crew = StationUnits(stations->GetInitialDispatch());
        commands->CmdAttackFire(crew, MISSING_TARGET, 0);
    }
    else if (step < ABUSE_SCRIPT_STEP)
    {
        // Its lobby flag was set before the launch: "not ready" would change what the others see.
        for (int32_t i = 0; connection && i < READY_BURST; ++i)
        {
            connection->rpcReadyToStartSim(true);
            connection->rpcReadyToStartGame(false);
        }
    }
    else if (step < ABUSE_FLOOD_STEP && ghost)
    {
        if (step == ABUSE_SCRIPT_STEP + 1)
            ghost->SendChat(ChatText(u'W', netgGameType::MAX_CHAT_UNITS, false));
        else if (step > ABUSE_LONG_LINE_SEEN) // the CJK ideographs: 40 new characters each step
            ghost->SendChat(ChatText(static_cast<char16_t>(0x4E00 + 40 * (step - ABUSE_SCRIPT_STEP)), 40));
    }
    else if (ghost)
        for (int32_t i = 0; i < CHAT_BURST; ++i)
            ghost->SendChat(ChatText(static_cast<char16_t>(u'a' + i % 26), netgGameType::MAX_CHAT_UNITS, false));
}

// This peer's orders at the step just run.
void GiveOrders(int32_t step, double seconds)
{
    Peer& p = *g_peer;
    awdWorldManager* world = World();
    awdGameCommandsManager* commands = world ? world->GetGameCommandsManager() : nullptr;
    swFireStationManager* stations = Stations();
    if (!commands || !stations)
        return;
    if (p.abuse)
        return GiveAbusiveOrders(step, commands, stations, seconds);
    if (p.shared)
        return GiveSharedOrders(step, commands, stations);
    if (p.hostile)
        return GiveHostileOrders(step, commands, stations, seconds);
    if (p.ownFlood)
    {
        GiveOwnFloodOrders(step, commands, stations, seconds);
        if (step >= OWN_FLOOD_FROM - 40) // the station's call and the rest of the usual orders before
            return;
    }
    const kxVector<uint32_t> crew = StationUnits(stations->GetInitialDispatch());
    if (p.index == 0 && step == HOST_MOVE_STEP)
        commands->CmdMoveTo(crew, mmPnt3<float>(6600.0f, 6000.0f, 0.0f), 1);
    if (p.index == 0 && step == HOST_ATTACK_STEP)
        commands->CmdAttackFire(crew, EntityUID(HOT_POINT), 0);
    if (p.index == 1 && step == FOREIGN_STEP)
        commands->CmdMoveTo(crew, mmPnt3<float>(3000.0f, 3000.0f, 0.0f), 0);
    if (p.index == 1 && step == LOCAL_DAMAGE_STEP && !crew.empty())
        DamageFromAWidget(crew[0]);
    if (p.index <= 0)
        return;
    for (int32_t s = 0; s < 4; ++s)
    {
        if (StationOwner(p.players, s) != p.index)
            continue;
        if (step == STATION_STEP + p.index)
        {
            char name[32];
            std::snprintf(name, sizeof name, STATION_BUTTON, s);
            commands->PressStationButton(kxString(name), static_cast<uint32_t>(p.index));
        }
        if (step == OWN_UNITS_STEP + p.index)
        {
            const kxVector<uint32_t> units = StationUnits(stations->GetReinforcement(s));
            std::fprintf(p.results, "own-units %d %d %zu\n", step, s, units.size());
            commands->CmdMoveTo(units, mmPnt3<float>(4000.0f + 500.0f * p.index, 4000.0f, 0.0f), 1);
        }
        break; // the player's first station
    }
}

// A widget of this peer's interface whose callback runs a script calling "ENT_SetDamage" on a unit.
void DamageFromAWidget(uint32_t unit)
{
    awdWorldManager* world = World();
    aenEntity* entity = world ? world->GetEntityManager()->FindEntityByUID(unit) : nullptr;
    auto* damage = entity ? dynamic_cast<sacCoDamageState*>(entity->GetComponent(weCOMP_SAC_DAMAGE_STATE)) : nullptr;
    cscScript* script = cscScript::s_Get();
    if (!damage || !script)
    {
        std::fprintf(g_peer->results, "error no unit %u to damage or no script\n", unit);
        return;
    }
    const float before = damage->GetLifePoints();
    char text[128];
    std::snprintf(text, sizeof text, "void LocalDamage()\n{\n    ENT_SetDamage(%u, %.1f);\n}\n", unit,
                  static_cast<double>(before * 0.5f + 1.0f));
    std::ofstream("LocalDamage.scp") << text;
    if (!script->Compile(kxString("LocalDamage.scp")))
    {
        std::fprintf(g_peer->results, "error the widget's script did not compile\n");
        return;
    }
    moWidget button;
    button.CreateCallbacks();
    button.GetCallbacks()->onButtonDown = [](moWidget*, E_MO_ACTION, const T_MO_INPUT_STATE&) {
        cscScript* s = cscScript::s_Get();
        s->CallFunction(s->GetFunction(kxString("LocalDamage")));
        return true;
    };
    button.OnButtonDown(MO_ACTION_PRIMARY, T_MO_INPUT_STATE{});
    std::fprintf(g_peer->results, "local-damage %d %g %g\n", CurrentFrame(), static_cast<double>(before),
                 static_cast<double>(damage->GetLifePoints()));
}

void ChangeTheFire()
{
    awdWorldManager* world = World();
    aenEntity* entity = world ? world->GetEntityManager()->FindEntityByName(kxString(HOT_POINT)) : nullptr;
    auto* hot = entity ? dynamic_cast<sfiCoHotPoint*>(entity->GetComponent(weCOMP_SFI_HOT_POINT)) : nullptr;
    if (!hot)
    {
        std::fprintf(g_peer->results, "error the hot point %s is missing\n", HOT_POINT);
        return;
    }
    const float now = hot->GetIntensity();
    hot->SetIntensity(now > 50.0f ? now - 25.0f : now + 25.0f);
    std::fprintf(g_peer->results, "fire-changed %d %g %g\n", CurrentFrame(), static_cast<double>(now),
                 static_cast<double>(hot->GetIntensity()));
}

// The lines of the screen log not seen yet that name a desynchronisation.
void ReadScreen()
{
    kxScreenLog* screen = kxScreenLog::s_GetInstance();
    if (!screen)
        return;
    for (int32_t i = 0; i < kxScreenLog::LINES; ++i)
    {
        const std::string text = screen->GetText(i).GetText() ? screen->GetText(i).GetText() : "";
        const std::string key = text + "@" + std::to_string(screen->GetExpiry(i));
        if (text.find("DESYNCHRO") == std::string::npos ||
            std::find(g_peer->screenSeen.begin(), g_peer->screenSeen.end(), key) != g_peer->screenSeen.end())
            continue;
        g_peer->screenSeen.push_back(key);
        std::fprintf(g_peer->results, "desync-screen %d %s\n", CurrentFrame(), text.c_str());
    }
}

// A connection error as the network layer reports it ("net-error <code>"), then to the game as ever.
void RecordNetError(int32_t code)
{
    if (g_peer && g_peer->results)
        std::fprintf(g_peer->results, "net-error %d %d\n", CurrentFrame(), code);
    netaReportConnectionError(code);
}

// The stalled guests' run, at each step: player 1 sends "reset my status" in play, then asks to be
// stopped ("stop-me", the parent stops it); so does player 2 later (players by their place among the
// forked peers, whatever the order they joined in); the host notes each gap between its
// steps of more than a second ("gap <step> <seconds>").
void StallStep(int32_t step, double seconds)
{
    Peer& p = *g_peer;
    if (p.slot == 1 && step >= RESET_STEP && step < RESET_STEP + RESETS)
    {
        netgClientGame* client = p.session->GetClientGame();
        netbConnection* connection = client ? client->GetConnection() : nullptr;
        std::fprintf(p.results, "reset-sent %d %d\n", step, connection && connection->rpcResetStatus() ? 1 : 0);
    }
    if ((p.slot == 1 && step == SHORT_STOP_STEP) || (p.slot == 2 && step == LONG_STOP_STEP))
        std::fprintf(p.results, "stop-me %d\n", step);
    static double last = -1.0;
    if (p.slot == 0 && last >= 0.0 && seconds - last > 1.0)
        std::fprintf(p.results, "gap %d %.3f\n", step, seconds - last);
    last = seconds;
}

// The pacing guest's run, at each step: the guest asks to be paced ("stop-me", the parent then lets
// it run a tenth of each second); the host notes the time of each step ("step-at <step> <seconds>")
// and when its copy first shows the guest gone ("gone-seen <step> <seconds>").
void PaceStep(int32_t step, double seconds)
{
    Peer& p = *g_peer;
    if (p.slot == 1 && step == PACE_STEP)
        std::fprintf(p.results, "stop-me %d\n", step);
    if (p.slot != 0)
        return;
    std::fprintf(p.results, "step-at %d %.3f\n", step, seconds);
    static bool goneSeen = false;
    const netgGameType* copy = p.session->GetClientGameType();
    if (!goneSeen && copy && copy->GetClients().size() > 1 && copy->GetClients()[1].gone)
    {
        goneSeen = true;
        std::fprintf(p.results, "gone-seen %d %.3f\n", step, seconds);
    }
}

// One turn of the program's loop: the controller's frame, then the window's messages.
void Frame(amaMainController* controller)
{
    controller->Frame();
    plMessage message;
    while (plPeekMessage(&message, 0, plPM_REMOVE))
    {
        plTranslateMessage(message);
        plDispatchMessage(message);
    }
}

double Seconds(Clock::time_point since)
{
    return std::chrono::duration<double>(Clock::now() - since).count();
}

// The share of strangers' datagrams the host's system keeps, followed every half millisecond on a
// thread of its own (as the flood benchmark does) until it is stopped: "share <us> <1 in n>" at each
// change, on the steady clock that every process shares.
class ShareFollower
{
public:
    void Start(const plNetInterface* iface, FILE* out)
    {
        m_thread = std::thread([this, iface, out] {
            uint32_t last = 1;
            while (m_going.load())
            {
                const uint32_t now = iface->GetStrangersKeptOneInNow();
                if (now != last)
                {
                    const auto at = static_cast<unsigned long long>(benchFloodNowUs());
                    std::fprintf(out, "share %llu %u\n", at, now);
                }
                last = now;
                std::this_thread::sleep_for(std::chrono::microseconds(500));
            }
        });
    }
    void Stop()
    {
        m_going = false;
        if (m_thread.joinable())
            m_thread.join();
    }
    ~ShareFollower() { Stop(); }

private:
    std::atomic<bool> m_going{true};
    std::thread m_thread;
};

int RunPeer(Peer& p)
{
    const Clock::time_point start = Clock::now();
    const fs::path folder = p.root / ("peer" + std::to_string(p.slot));
    fs::current_path(folder);
    p.results = std::fopen((p.root / ("peer" + std::to_string(p.slot) + ".txt")).c_str(), "w");
    p.log = std::fopen((p.root / ("peer" + std::to_string(p.slot) + ".log")).c_str(), "w");
    if (!p.results || !p.log)
        return 10;
    std::setvbuf(p.results, nullptr, _IOLBF, 0);
    std::setvbuf(p.log, nullptr, _IOLBF, 0);
    g_peer = &p;
    // Under flood the game's own output (its network log above all) goes to a file of the peer's.
    if (p.flooded)
    {
        const int err = ::open((p.root / ("peer" + std::to_string(p.slot) + ".err")).c_str(),
                               O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (err < 0 || ::dup2(err, 2) < 0)
            return 10;
        ::close(err);
    }

    // The role on the command line, as the program gets it.
    std::vector<std::string> words = {"brigade"};
    if (p.slot == 0)
        words.push_back("-server");
    else
        words.push_back("-client");
    words.insert(words.end(), {"-name", PlayerName(p.slot), "-nplayers", std::to_string(p.players)});
    std::vector<const char*> argv;
    for (const std::string& w : words)
        argv.push_back(w.c_str());

    int code = 0;
    {
        // The program's start-up: settings, window, 3D device, menu and game.
        amaMainApplication application;
        if (!application.Startup(static_cast<int>(argv.size()), argv.data(), plSW_SHOWNORMAL,
                                 amaMainApplication::HISTORY_DEPTH))
        {
            std::fprintf(p.results, "error start-up: %s\n", application.GetStartupError());
            return 11;
        }
        amaMainController* controller = application.GetController();
        netaNetworkController* network = controller ? controller->GetNetworkController() : nullptr;
        netgSessionManager* session = network ? network->GetSessionManager() : nullptr;
        p.controller = controller;
        p.sim = network ? network->GetSimManager() : nullptr;
        p.session = session;
        if (!session || !p.sim || !controller->GetWorldManager())
        {
            std::fprintf(p.results, "error the game could not be made\n");
            return 11;
        }
        kxErrorRegistry* errors = kxGetErrorRegistry();
        errors->Register(kxERR_FAILED, "Failed", &OnFailed); // channel -1 and -2 go to the peer's log
        errors->Register(kxERR_TRACE, "Trace", &OnTrace);
        if (p.abuse)
            errors->Register(kxERR_ASSERT, "Assert", &OnAssert); // the fonts' reports too
        p.sim->SetDumpWriter(&WriteDump, nullptr);
        netbConnection::s_SetErrorCallback(&RecordNetError);
        awdGameCommandsManager* commands = controller->GetWorldManager()->GetGameCommandsManager();
        ReplayRecorder recorder(commands);
        if (p.hostile || p.ownFlood)
            p.sim->Init(&recorder); // every replayed buffer noted
        commands->SetSendCallback(&RecordSend);
        std::fprintf(p.results, "check-synchro %d %.1f s\n", p.sim->GetCheckSynchro() ? 1 : 0, Seconds(start));
        std::fprintf(p.results, "screen-log %d\n", kxScreenLog::s_GetInstance() ? 1 : 0);

        // The station buttons of the fire-station panel, on every peer alike; in shared mode every
        // station is the host's slot.
        for (int32_t s = 0; s < 4; ++s)
        {
            char name[32];
            std::snprintf(name, sizeof name, STATION_BUTTON, s);
            vpPanelFirestation::s_RegisterStationButton(name, p.shared ? 0 : StationOwner(p.players, s),
                                                        &OnStationButton,
                                                        reinterpret_cast<void*>(static_cast<intptr_t>(s)));
        }

        // Host or join, as the console's "Server" and "Connect" do.
        const fs::path portFile = p.root / "port";
        ShareFollower shares;
        if (p.slot == 0)
        {
            netgSessionManager::s_SetPort(0);
            if (!controller->CreateServer("127.0.0.1", PlayerName(0).c_str()))
                return 12;
            const uint16_t port = session->GetServerGame()->GetInterface()->GetLocalAddress().port;
            if (p.flooded)
                shares.Start(session->GetServerGame()->GetInterface(), p.results);
            std::ofstream((p.root / "port.tmp").string()) << port;
            fs::rename(p.root / "port.tmp", portFile);
        }
        else
        {
            netaStepBound bound(STEP_SECONDS);
            while (!fs::exists(portFile) && bound.Going(0))
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            std::string port;
            std::ifstream(portFile.string()) >> port;
            const std::string address = "IP:127.0.0.1:" + port;
            bool connecting = false;
            // The abuser first asks with names that read as another's or that no font draws: each is
            // refused with its reason, or, let in, left at once.
            for (size_t n = 0; p.abuse && p.slot == 2 && n < std::size(ABUSE_NAMES); ++n)
            {
                session->TakeConnectionError();
                if (!session->Connect(address.c_str(), kxWString(ABUSE_NAMES[n])))
                    continue;
                netaStepBound asking(STEP_SECONDS);
                int32_t error = -1;
                bool in = false;
                while (error < 0 && !in && asking.Going(0))
                {
                    Frame(controller);
                    error = session->TakeConnectionError();
                    const netgClientGame* client = session->GetClientGame();
                    const netbConnection* c = client ? client->GetConnection() : nullptr;
                    in = c && c->GetState() == plNetConnection::State::Connected && session->GetClientGameType() &&
                         !session->GetClientGameType()->GetClients().empty();
                }
                std::fprintf(p.results, "name-asked %zu %d %d\n", n, error, in ? 1 : 0);
                session->CreateGameClient();
                for (int32_t i = 0; i < 20; ++i) // the host hears of the leave
                    Frame(controller);
            }
            if (p.hostile) // a name beyond ASCII, as the session page passes it
            {
                connecting = session->Connect(address.c_str(), kxWString(HOSTILE_NAME));
                netaNetworkController::s_SetNetworkGame(connecting);
            }
            else
                connecting = controller->Connect(address.c_str(), PlayerName(p.slot).c_str());
            if (port.empty() || !connecting)
            {
                std::fprintf(p.results, "error no connection to port '%s'\n", port.c_str());
                return 13;
            }
        }

        // The session page and the briefing, standing in for the player.
        bool missionSet = false, stationsSet = false, launched = false, loadedNoted = false;
        netaStepBound lobby(STEP_SECONDS);
        const auto lobbyProgress = [&]() -> int64_t {
            const netgGameType* ghost = session->GetClientGameType();
            return int64_t(session->GetSessionState()) << 8 | int64_t(ghost ? ghost->GetClients().size() : 0) << 4 |
                   int64_t(missionSet) | int64_t(stationsSet) << 1 | int64_t(launched) << 2 | int64_t(loadedNoted) << 3;
        };
        while (session->GetSessionState() != 2 && lobby.Going(lobbyProgress()))
        {
            Frame(controller);
            netgGameType* ghost = session->GetClientGameType();
            bool everyone = ghost && static_cast<int32_t>(ghost->GetClients().size()) == p.players;
            // The abuse run waits for its players by name: a name let in that reads as another's
            // must not start the mission in place of the third player.
            for (int32_t slot = 0; p.abuse && everyone && slot < p.players; ++slot)
                everyone = ghost->FindClient(kxToWideString(kxString(PlayerName(slot).c_str()))) >= 0;
            if (p.slot == 0 && everyone && !missionSet)
            {
                netgSessionSettings settings;
                settings.difficulty = 1;
                settings.gameMode = p.shared ? 0 : 1;
                settings.campaignMission = p.shared ? 0 : -1;
                settings.cooperativeMission = p.shared ? -1 : 0;
                settings.description = kxWString(u"Network play");
                session->SetMission(settings, p.shared ? "&MissionDemo" : "&CoopMissionDemo");
                missionSet = true;
            }
            const netgSessionSettings* shown = session->GetSessionSettings();
            const bool chosen = shown && (p.shared ? shown->gameMode == 0 && shown->campaignMission == 0
                                                   : shown->gameMode == 1 && shown->cooperativeMission == 0);
            if (everyone && !stationsSet && chosen)
            {
                adtCampaignStatus* status = adtGameData::s_Get()->GetCampaignStatus();
                const adtMissionInfo* mission = p.shared ? nullptr : status->GetCoopMissions()[0];
                sbMissionSettings* missionSettings = sbMissionSettings::s_GetInstance();
                for (int32_t s = 0; mission && s < sbMissionSettings::NETWORK_STATIONS; ++s)
                {
                    missionSettings->networkStations[s] = mission->GetReinforcementFile(s);
                    missionSettings->networkStationOwners[s] = StationOwner(p.players, s);
                }
                session->SendReadyToStartGame(true);
                stationsSet = true;
            }
            if (p.slot == 0 && stationsSet && !launched && session->GetServerGame()->AreAllClientsReady())
            {
                session->SetStartRequested(true); // the launch button
                launched = true;
            }
            // The mission loaded: its briefing, which has no movie here, says the player is ready.
            kxString loaded = controller->GetCurrentFileName();
            loaded.MakeLower();
            if (session->GetSessionState() == 1 && !loadedNoted && !network->IsEventPending() &&
                loaded.Find(p.shared ? "mission_demo.level" : "mission_coop.level") >= 0)
            {
                std::fprintf(p.results, "loaded %s\n", controller->GetCurrentFileName().GetText());
                loadedNoted = true;
            }
        }
        p.index = session->GetLocalClientIndex();
        std::fprintf(p.results, "in-game %d local %d %.1f s\n", session->GetSessionState(), p.index, Seconds(start));
        if (session->GetSessionState() != 2)
            code = 20;

        // The mission, in lockstep.
        cglScheduler* scheduler = controller->GetScheduler();
        awdWorldManager* world = controller->GetWorldManager();
        scheduler->GetGameClock()->SetScale(1000.0f); // every frame is due a step: the lockstep paces them
        bool scoutNoted = false;
        // Under flood: every frame with its time ("frame <us> <frame>"), and the run's end
        // FRAMES_AFTER_FLOOD frames after the parent said the flood is over.
        int32_t lastFrame = p.flooded ? INT32_MAX : p.abuse ? ABUSE_LAST_STEP + 3 : LAST_FRAME;
        int32_t frameNoted = -1;
        std::string named; // the players this machine's copy says the host waits for
        netaStepBound lockstep(STEP_SECONDS);
        // A stalled guest dropped by the host is out of the game: its session is back in the lobby.
        const auto out = [&] { return (p.stalls || p.paces) && session->GetSessionState() != 2; };
        while (code == 0 && p.sim->GetCurrentFrame() < lastFrame && lockstep.Going(p.sim->GetCurrentFrame()) && !out())
        {
            if (p.flooded && p.sim->GetCurrentFrame() != frameNoted)
            {
                frameNoted = p.sim->GetCurrentFrame();
                const auto at = static_cast<unsigned long long>(benchFloodNowUs());
                std::fprintf(p.results, "frame %llu %d\n", at, frameNoted);
            }
            if (lastFrame == INT32_MAX && fs::exists(p.root / "flood-over"))
                lastFrame = p.sim->GetCurrentFrame() + FRAMES_AFTER_FLOOD;
            // The full-screen pages stop the game clock: the run plays on regardless.
            if (world->IsPaused())
                world->SetPause(false);
            Frame(controller);
            const int32_t step = scheduler->GetStepCount();
            if (step != p.step)
            {
                p.step = step;
                GiveOrders(step, Seconds(start));
                if (p.changesTheFire && step == DESYNC_STEP)
                    ChangeTheFire();
                if (p.stalls)
                    StallStep(step, Seconds(start));
                if (p.paces)
                    PaceStep(step, Seconds(start));
            }
            if (const netgGameType* copy = session->GetClientGameType(); p.stalls && copy)
            {
                const std::string now = kxToUtf8String(copy->GetStalledPlayers()).GetText();
                if (now != named && !now.empty())
                    std::fprintf(p.results, "waiting-named %d %s\n", p.sim->GetCurrentFrame(), now.c_str());
                named = now;
            }
            if (!scoutNoted)
                if (const uint32_t scout = EntityUID("demo_scout"))
                {
                    std::fprintf(p.results, "scout %u\n", scout);
                    scoutNoted = true;
                }
            ReadScreen();
        }
        const bool wentOut = out();
        if (wentOut)
            std::fprintf(p.results, "out %d %d\n", p.sim->GetCurrentFrame(), session->GetSessionState());
        if (const netgGameType* copy = session->GetClientGameType(); (p.stalls || p.paces) && copy)
            for (const netgClientRecord& record : copy->GetClients())
                std::fprintf(p.results, "player %s gone %d dropped %d\n", kxToUtf8String(record.name).GetText(),
                             record.gone ? 1 : 0, record.dropped ? 1 : 0);
        if (code == 0 && p.sim->GetCurrentFrame() < lastFrame && !wentOut)
            code = 21;
        if (p.abuse) // whether the mission's end came: the end timer, the end sent, the demo's state
        {
            const ascScriptScriptAPI* variables = ascScriptScriptAPI::s_Get();
            std::fprintf(p.results, "mission-end %d %d %s\n", session->IsEndTimerArmed() ? 1 : 0,
                         session->IsEndSent() ? 1 : 0,
                         variables ? variables->GetString(kxString("DemoState")).GetText() : "?");
        }
        if (p.flooded)
        {
            shares.Stop();
            const netgClientGame* client = session->GetClientGame();
            const netbConnection* c = client ? client->GetConnection() : nullptr;
            const bool connected = c && c->GetState() == plNetConnection::State::Connected;
            std::fprintf(p.results, "connected %d\n", connected && session->GetSessionState() == 2);
            if (netgServerGame* server = session->GetServerGame())
            {
                const plNetInterface::Stats& stats = server->GetInterface()->GetStats();
                std::fprintf(p.results, "host-stats %u %u %u\n", stats.received, stats.strangersDropped,
                             stats.peersDropped);
            }
        }
        std::fprintf(p.results, "frames-done %d %.1f s\n", p.sim->GetCurrentFrame(), Seconds(start));
        // The others may still need this peer's last batches (sent again until they arrive): play on
        // until every peer is done, for as long as the others get on.
        std::vector<fs::path> others;
        for (int32_t slot = 0; slot < p.players; ++slot)
            others.push_back(p.root / ("peer" + std::to_string(slot) + ".txt"));
        const auto allDone = [&] {
            for (const fs::path& file : others)
            {
                std::ifstream in(file);
                const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
                if (text.find("\nframes-done ") == std::string::npos)
                    return false;
            }
            return true;
        };
        netaStepBound waiting(STEP_SECONDS);
        while (code == 0 && !wentOut && !allDone() && waiting.Going(int64_t(tsFileBytes(others))))
        {
            if (world->IsPaused())
                world->SetPause(false);
            Frame(controller);
            ReadScreen();
        }
        if (p.hostile)
            p.sim->Init(commands); // the recorder goes before the game does
        std::fprintf(p.results, "end %d\n", code);
    }
    return code;
}

// ---------------------------------------------------------------------------------------------------
// The parent's side
// ---------------------------------------------------------------------------------------------------

// A text file edited line by line: in section `section` (any case), lines whose key starts with
// `dropPrefix` go, and `added` is put after the section's header.
void EditIni(const fs::path& file, const std::string& section, const std::string& dropPrefix,
             const std::vector<std::string>& added)
{
    std::ifstream in(file);
    std::ostringstream out;
    std::string line;
    bool inside = false;
    auto lower = [](std::string s) {
        for (char& c : s)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return s;
    };
    while (std::getline(in, line))
    {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!line.empty() && line[0] == '[')
        {
            inside = lower(line) == "[" + lower(section) + "]";
            out << line << "\n";
            if (inside)
                for (const std::string& a : added)
                    out << a << "\n";
            continue;
        }
        if (inside && !dropPrefix.empty() && lower(line).rfind(lower(dropPrefix), 0) == 0)
            continue;
        out << line << "\n";
    }
    std::ofstream(file, std::ios::trunc) << out.str();
}

struct PeerReport
{
    int exitCode = -1;
    std::map<int32_t, std::string> dumps; // frame -> crc
    std::vector<std::string> lines;
    std::string text;
};

PeerReport ReadReport(const fs::path& root, int32_t slot, int status)
{
    PeerReport r;
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 100 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    std::ifstream in(root / ("peer" + std::to_string(slot) + ".txt"));
    std::string line;
    while (std::getline(in, line))
    {
        r.lines.push_back(line);
        r.text += line + "\n";
        std::istringstream words(line);
        std::string kind, crc;
        int32_t frame = 0;
        if (words >> kind && kind == "dump" && words >> frame >> crc)
            r.dumps[frame] = crc;
    }
    return r;
}

std::vector<std::string> Lines(const PeerReport& r, const std::string& kind)
{
    std::vector<std::string> out;
    for (const std::string& l : r.lines)
        if (l.rfind(kind + " ", 0) == 0)
            out.push_back(l);
    return out;
}

class netaNetworkPlayTest : public ::testing::Test
{
protected:
    void SetUp() override { m_root = netaMakeRunFolder("/tmp/brigade_netplay_XXXXXX"); }
    void TearDown() override { netaEndRunFolder(m_root, HasFailure()); }

    // Each peer's own working folder: the game's data, with the mission's four reinforcement stations
    // arriving soon after they are called: the cooperative mission's own, on their roads; in shared
    // mode the demo's, four times its reinforcement at the level's start locations, those of the
    // initial dispatch.
    void PrepareFolder(int32_t slot, bool shared)
    {
        const fs::path folder = m_root / ("peer" + std::to_string(slot));
        fs::create_directories(folder / "Save");
        fs::copy(fs::path(BRIGADE_DATA_FOLDER), folder / "Data", fs::copy_options::recursive);
        // The briefing's movie would hold the mission at its page until the player proceeds: without
        // it the page passes by itself and says the player is ready.
        tsGameFixture::s_SkipBriefingMovie(folder / "Data");
        std::vector<std::string> stations;
        for (int32_t n = 1; n <= 4; ++n)
        {
            const std::string key = "Reinforcement" + std::to_string(n);
            if (shared)
                stations.insert(stations.end(), {key + " = Station0", key + "ETA = 2", key + "SpawnPoint = 1"});
            else // the cooperative mission's own stations on their roads, soon on site
                stations.insert(stations.end(), {key + " = Station" + std::to_string(n - 1), key + "ETA = 2",
                                                 key + "SpawnPoint = " + std::to_string(n + 1)});
        }
        EditIni(folder / (shared ? "Data/Design/Mission/mission_demo.mis" : "Data/Design/Mission/mission_coop.mis"),
                "FIRESTATION", "Reinforcement", stations);
        // The desynchronisation check on, and a small window.
        std::ofstream(folder / "Data/Config/Start.ini", std::ios::app) << "\nNetworkCheckSynchro 1\n";
        if (m_paces) // the host drops the pacing guest sooner than in play
            std::ofstream(folder / "Data/Config/Start.ini", std::ios::app)
                << "NetworkStallSeconds " << PACE_LIMIT_S << "\n";
        EditIni(folder / "Data/Config/UserConfig.ini", "MEDIUM_DISPLAY", "dispResolution",
                {"dispResolutionWidth = 320", "dispResolutionHeight = 240"});
        EditIni(folder / "Data/Config/UserConfig.ini", "INIT", "MIN_FULLSCREENSIZE",
                {"MIN_FULLSCREENSIZEWIDTH = 320", "MIN_FULLSCREENSIZEHEIGHT = 240"}); // else raised to it
        // The caches the game derives from its data, when an earlier run made them.
        if (fs::exists(m_root / "cache"))
            fs::copy(m_root / "cache", folder / "Cache", fs::copy_options::recursive);
    }

    // Forks the peers, waits for them (ended by pid at the deadline) and reads their files.
    std::vector<PeerReport> Play(int32_t players, int32_t changesTheFire, bool shared = false)
    {
        return Finish(Start(players, changesTheFire, shared, false));
    }

    // Forks the peers; their pids, the host's first.
    std::vector<pid_t> Start(int32_t players, int32_t changesTheFire, bool shared, bool flooded, bool hostile = false)
    {
        for (int32_t slot = 0; slot < players; ++slot)
            PrepareFolder(slot, shared);
        std::fflush(nullptr);
        std::vector<pid_t> pids;
        for (int32_t slot = 0; slot < players; ++slot)
        {
            const pid_t pid = ::fork();
            if (pid == 0)
            {
                Peer peer;
                peer.slot = slot;
                peer.players = players;
                peer.changesTheFire = slot == changesTheFire;
                peer.shared = shared;
                peer.flooded = flooded;
                peer.hostile = hostile;
                peer.abuse = m_abuse;
                peer.stalls = m_stalls;
                peer.paces = m_paces;
                peer.ownFlood = m_ownFlood;
                peer.root = m_root;
                const int code = RunPeer(peer);
                std::fflush(nullptr);
                ::_exit(code);
            }
            pids.push_back(pid);
        }
        return pids;
    }

    // The files the peers write as they get on.
    std::vector<fs::path> PeerFiles(size_t players) const
    {
        std::vector<fs::path> files;
        for (size_t slot = 0; slot < players; ++slot)
            for (const char* kind : {".txt", ".log"})
                files.push_back(m_root / ("peer" + std::to_string(slot) + kind));
        return files;
    }

    // Waits for the peers (ended by pid once they make no progress) and reads their files.
    std::vector<PeerReport> Finish(const std::vector<pid_t>& pids)
    {
        const std::vector<int> status = netaWaitForPeers(pids, PeerFiles(pids.size()), STEP_SECONDS);
        std::vector<PeerReport> reports;
        for (size_t slot = 0; slot < pids.size(); ++slot)
            reports.push_back(ReadReport(m_root, int32_t(slot), status[slot]));
        return reports;
    }

    // Every peer ended well, and every frame's dump from 0 to `equalUntil` is there and the same on
    // every peer.
    static void ExpectEqualDumps(const std::vector<PeerReport>& peers, int32_t equalUntil)
    {
        for (size_t i = 0; i < peers.size(); ++i)
        {
            SCOPED_TRACE("peer " + std::to_string(i) + ":\n" + peers[i].text.substr(0, 2000));
            EXPECT_EQ(peers[i].exitCode, 0);
            EXPECT_NE(peers[i].text.find("check-synchro 1 "), std::string::npos);
        }
        for (int32_t frame = 0; frame <= equalUntil; ++frame)
            for (size_t i = 0; i < peers.size(); ++i)
            {
                const auto mine = peers[i].dumps.find(frame);
                const auto host = peers[0].dumps.find(frame);
                ASSERT_TRUE(mine != peers[i].dumps.end() && host != peers[0].dumps.end())
                    << "no dump of frame " << frame << " from peer " << i << " or the host";
                ASSERT_EQ(mine->second, host->second) << "frame " << frame << ", peer " << i;
            }
    }

    // A message sent: its frame, its code and the two words after it (unit count and first unit).
    struct Sent
    {
        int32_t frame = 0;
        uint32_t code = 0, count = 0, first = 0;
    };
    static std::vector<Sent> SentOf(const PeerReport& r, uint32_t code)
    {
        std::vector<Sent> out;
        for (const std::string& l : Lines(r, "sent"))
        {
            std::istringstream w(l.substr(5));
            Sent m;
            if (w >> m.frame >> m.code >> m.count >> m.first && m.code == code)
                out.push_back(m);
        }
        return out;
    }

    // Orders: the host's sent; every other player's button and own units; player 1's order of the
    // host's crew refused by every peer; the demo script's scout order sent only by the host, once.
    static void ExpectOrders(const std::vector<PeerReport>& peers)
    {
        const int32_t players = static_cast<int32_t>(peers.size());
        EXPECT_FALSE(SentOf(peers[0], awdCMD_ATTACK_FIRE).empty()) << peers[0].text;
        const std::vector<std::string> scout = Lines(peers[0], "scout");
        for (int32_t slot = 0; slot < players; ++slot)
        {
            const PeerReport& r = peers[size_t(slot)];
            SCOPED_TRACE("peer " + std::to_string(slot));
            EXPECT_EQ(Lines(r, "refused").size(), 1u) << "player 1's order of the host's crew";
            // Player 1's widget callback: its "ENT_SetDamage" refused there, the unit's life unchanged.
            const std::vector<std::string> damaged = Lines(r, "local-damage");
            const std::vector<std::string> refusedHere = Lines(r, "local-refused");
            if (damaged.empty())
                EXPECT_TRUE(refusedHere.empty()) << r.text;
            else
            {
                ASSERT_EQ(damaged.size(), 1u);
                std::istringstream w(damaged[0].substr(13));
                int32_t frame = 0;
                double before = -1.0, after = -2.0;
                w >> frame >> before >> after;
                EXPECT_EQ(before, after) << damaged[0];
                ASSERT_EQ(refusedHere.size(), 1u) << r.text;
                EXPECT_NE(refusedHere[0].find("ENT_SetDamage : refused in a network game"), std::string::npos);
            }
            EXPECT_EQ(Lines(r, "station-called").size(), size_t(players - 1)) << "each player's own station";
            if (slot > 0)
            {
                EXPECT_EQ(SentOf(r, awdCMD_PRESS_STATION_BUTTON).size(), 1u);
                const std::vector<std::string> own = Lines(r, "own-units");
                ASSERT_EQ(own.size(), 1u);
                EXPECT_NE(own[0].substr(own[0].rfind(' ')), " 0") << "the station's units arrived";
            }
            // The scout, while the demo's script brings one in: its order travels from the host only.
            if (!scout.empty())
            {
                const uint32_t uid = static_cast<uint32_t>(std::stoul(scout[0].substr(6)));
                size_t orders = 0;
                for (const Sent& m : SentOf(r, awdCMD_MOVE_TO))
                    orders += m.count == 1 && m.first == uid;
                EXPECT_EQ(orders, slot == 0 ? 1u : 0u) << "the scout's order";
            }
        }
    }

    // Shared mode: nothing refused anywhere; the station player 1 called is the host's slot on every
    // peer, called once on each from player 1's button; its units stand at the same places on every
    // peer when player 1 orders them and later, and drove toward the point player 1 gave.
    static void ExpectSharedOrders(const std::vector<PeerReport>& peers)
    {
        const std::vector<std::string> seen = Lines(peers[0], "station-units");
        ASSERT_EQ(seen.size(), 2u) << peers[0].text;
        for (size_t slot = 0; slot < peers.size(); ++slot)
        {
            const PeerReport& r = peers[slot];
            SCOPED_TRACE("peer " + std::to_string(slot) + ":\n" + r.text.substr(0, 2000));
            EXPECT_TRUE(Lines(r, "refused").empty());
            EXPECT_TRUE(Lines(r, "station-refused").empty());
            EXPECT_EQ(Lines(r, "station-owner"), std::vector<std::string>{"station-owner 20 0"});
            const std::vector<std::string> called = Lines(r, "station-called");
            ASSERT_EQ(called.size(), 1u);
            EXPECT_EQ(called[0].substr(called[0].rfind(' ')), " 1") << "called from player 1's button";
            EXPECT_EQ(SentOf(r, awdCMD_PRESS_STATION_BUTTON).size(), slot == 1 ? 1u : 0u);
            EXPECT_EQ(Lines(r, "station-units"), seen) << "the called station's units, as the host sees them";
        }
        // "station-units <step> <count> <x> <y>": the units arrived, and drove toward (4500, 4000).
        const auto place = [](const std::string& line) {
            std::istringstream w(line.substr(14));
            int32_t step = 0;
            size_t count = 0;
            double x = 0, y = 0;
            w >> step >> count >> x >> y;
            return std::make_pair(count, std::hypot(x - 4500.0, y - 4000.0));
        };
        const auto [countThen, before] = place(seen[0]);
        const auto [countNow, after] = place(seen[1]);
        EXPECT_GT(countThen, 0u) << seen[0];
        EXPECT_LT(after, before - 300.0) << seen[0] << " then " << seen[1];
    }

    // Exactly one peer ran the widget callback.
    static void ExpectOneWidgetDamage(const std::vector<PeerReport>& peers)
    {
        size_t ran = 0;
        for (const PeerReport& r : peers)
            ran += Lines(r, "local-damage").size();
        EXPECT_EQ(ran, 1u);
    }

    fs::path m_root;
    bool m_abuse = false; // the peers play the abuse run
    bool m_stalls = false; // the stalled guests' run (set before the peers start)
    bool m_paces = false;  // the pacing guest's run (set before the peers start)
    bool m_ownFlood = false; // the guest floods with orders of its own units (set before the peers start)
};
} // namespace

TEST_F(netaNetworkPlayTest, TwoThenFourGameProcessesPlayTheDemoInLockstep)
{
    {
        SCOPED_TRACE("two players");
        const std::vector<PeerReport> peers = Play(2, -1);
        ExpectEqualDumps(peers, STEPS);
        ExpectOrders(peers);
        ExpectOneWidgetDamage(peers);
        EXPECT_TRUE(Lines(peers[0], "desync-trace").empty()) << peers[0].text;
        EXPECT_TRUE(Lines(peers[0], "desync-screen").empty());
    }
    if (HasFailure())
        return;
    // The host's derived caches serve the next run's peers; the rest of the run goes.
    std::error_code ec;
    fs::rename(m_root / "peer0" / "Cache", m_root / "cache", ec);
    for (const fs::directory_entry& e : fs::directory_iterator(m_root))
        if (e.path().filename() != "cache")
            fs::remove_all(e.path());
    {
        SCOPED_TRACE("four players, one of whom changes the fire");
        const std::vector<PeerReport> peers = Play(4, 2);
        ExpectEqualDumps(peers, DESYNC_STEP - 1); // the dump of the step that changed it may differ
        ExpectOrders(peers);
        ExpectOneWidgetDamage(peers);
        ASSERT_EQ(Lines(peers[2], "fire-changed").size(), 1u);
        // The host reports it, on screen and on channel -2, and play goes on to the last frame.
        const std::vector<std::string> traces = Lines(peers[0], "desync-trace");
        const std::vector<std::string> screen = Lines(peers[0], "desync-screen");
        ASSERT_FALSE(traces.empty()) << peers[0].text;
        ASSERT_FALSE(screen.empty());
        const std::string expected = "DESYNCHRO Simu! Block = <FIRE/HP>";
        EXPECT_NE(traces[0].find(expected), std::string::npos) << traces[0];
        EXPECT_NE(screen[0].find(expected), std::string::npos) << screen[0];
        EXPECT_GE(std::stoi(traces[0].substr(traces[0].find(' ') + 1)), DESYNC_STEP);
        for (size_t i = 1; i < peers.size(); ++i)
            EXPECT_TRUE(Lines(peers[i], "desync-trace").empty()) << "only the host compares";
    }
}

// Shared mode, two players: the client calls a reinforcement station by its button and orders its
// units, which the host's slot owns on both peers; both peers obey alike, with the same dumps.
class netaNetworkPlayShared : public netaNetworkPlayTest
{
};

TEST_F(netaNetworkPlayShared, TheClientsReinforcementObeysItsOrdersAlikeOnBothPeers)
{
    const std::vector<PeerReport> peers = Play(2, -1, true);
    ExpectEqualDumps(peers, STEPS);
    ExpectSharedOrders(peers);
    EXPECT_TRUE(Lines(peers[0], "desync-trace").empty()) << peers[0].text;
}

// The host flooded by strangers while its guest plays the cooperative mission in lockstep, each in
// its own process as above. Once the guest played FLOOD_AFTER_FRAME frames, the flood benchmark's
// four flooders (bench/support/benchStrangerFlood.h) ask the host for their tokens, keep calm for the
// rest of FLOOD_CALM_MS, then send as fast as they can for FLOOD_MS; a newcomer knocks with a
// challenge every 10 ms in the flood's first second; the peers play on FRAMES_AFTER_FLOOD frames
// after it. Behaviour only: the guest stays connected and its lockstep goes on during the flood, with
// the same dumps as the host's; a flood faster than the host reads strangers has the host's system
// sample them within its first second, and the host's log says the share. The figures (the share over
// the flood, the host socket's receive queue and what the system dropped, the guest's gaps between
// steps, the newcomer's answers) are the test's properties and a line on stderr, for a release build's
// run to give them: in a network namespace of its own (unshare -rn, lo up) the overflow counts are the
// run's alone.
class netaNetworkPlayFlood : public netaNetworkPlayTest
{
protected:
    struct FloodRun
    {
        bool started = false;
        uint64_t startUs = 0; // the first flooder's start, on the steady clock every process shares
        uint64_t endUs = 0;   // its end: FLOOD_MS later (the last flooder may report later still)
        int32_t flooders = 0; // those that reported
        benchFloodSent sent;     // by all of them
        double firstOverflow = -1; // the first second: datagrams dropped for a full receive queue
        double firstDrops = -1;    // ... dropped on the host's socket, by its filter as well
        double firstQueuePeak = 0; // ... the most bytes the host's receive queue held (polled each ms)
        double overflow = -1;      // the whole flood: dropped for a full receive queue
        benchKnockFigures knock;
    };

    // Waits until the guest noted `frames` frames of its lockstep, bounded step by step; false once
    // a peer ended or the peers made no progress for a step's time.
    bool WaitForGuestFrames(const std::vector<pid_t>& pids, uint64_t frames)
    {
        tsLogMarks noted(m_root / "peer1.txt", "\nframe ");
        const std::vector<fs::path> files = PeerFiles(pids.size());
        netaStepBound bound(STEP_SECONDS);
        while (noted.Count() < frames && bound.Going(int64_t(tsFileBytes(files))))
        {
            for (const pid_t pid : pids)
            {
                siginfo_t info{};
                const int ended = ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT);
                if (ended == 0 && info.si_pid == pid)
                    return false; // ended: left for Finish to wait for
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return noted.Count() >= frames;
    }

    // The flood against the host's port, with the newcomer's knocks and what the system shows
    // meanwhile; every flooder ends by itself after FLOOD_MS.
    static FloodRun Flood(uint16_t port)
    {
        FloodRun run;
        int start[2], figures[2], go[2], knock[2];
        if (::pipe(start) || ::pipe(figures) || ::pipe(go) || ::pipe(knock))
        {
            ADD_FAILURE() << "pipe";
            return run;
        }
        const auto closeAll = [](std::initializer_list<int> fds) {
            for (const int fd : fds)
                ::close(fd);
        };
        std::fflush(nullptr);
        std::vector<pid_t> pids;
        const pid_t knocker = ::fork();
        if (knocker == 0)
        {
            closeAll({start[0], start[1], figures[0], figures[1], go[1], knock[0]});
            benchRunKnocker(port, go[0], knock[1]);
        }
        pids.push_back(knocker);
        for (int i = 0; i < benchFloodProcesses; ++i)
        {
            const pid_t flooder = ::fork();
            if (flooder == 0)
            {
                closeAll({start[0], figures[0], go[0], go[1], knock[0], knock[1]});
                benchRunFlooder(port, i, FLOOD_CALM_MS, FLOOD_MS, start[1], figures[1]);
            }
            pids.push_back(flooder);
        }
        // Only the children hold the writing ends now: a read ends when they all did.
        closeAll({start[1], figures[1], go[0], knock[1]});
        uint64_t startedUs = 0; // the first flooder's start
        if (benchReadAll(start[0], startedUs))
        {
            run.started = true;
            run.startUs = startedUs;
            run.endUs = startedUs + FLOOD_MS * 1000;
            const char one = 1;
            if (::write(go[1], &one, 1) != 1)
                ADD_FAILURE() << "the newcomer did not start";
            const double overflow0 = benchReceiveBufferErrors();
            const double drops0 = benchReadHostSocket(port).drops;
            while (benchFloodNowUs() - run.startUs < 1000000)
            {
                run.firstQueuePeak = std::max(run.firstQueuePeak, benchReadHostSocket(port).queued);
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            run.firstOverflow = benchReceiveBufferErrors() - overflow0;
            run.firstDrops = benchReadHostSocket(port).drops - drops0;
            for (int i = 0; i < benchFloodProcesses; ++i)
            {
                benchFloodSent one;
                if (!benchReadAll(figures[0], one))
                    break;
                run.sent.sent += one.sent;
                run.sent.answered += one.answered;
                ++run.flooders;
            }
            run.overflow = benchReceiveBufferErrors() - overflow0;
            benchReadAll(knock[0], run.knock);
        }
        closeAll({start[0], figures[0], go[1], knock[0]});
        for (const pid_t pid : pids)
            ::waitpid(pid, nullptr, 0);
        return run;
    }

    // "<kind> <us> <value>" lines of a peer, in order.
    static std::vector<std::pair<uint64_t, uint64_t>> Timed(const PeerReport& r, const std::string& kind)
    {
        std::vector<std::pair<uint64_t, uint64_t>> out;
        for (const std::string& l : Lines(r, kind))
        {
            std::istringstream w(l.substr(kind.size() + 1));
            uint64_t us = 0, value = 0;
            if (w >> us >> value)
                out.emplace_back(us, value);
        }
        return out;
    }

    // The share kept at `us` (1 in so many), from its changes (1 before the first).
    static uint64_t ShareAt(const std::vector<std::pair<uint64_t, uint64_t>>& shares, uint64_t us)
    {
        uint64_t share = 1;
        for (const auto& [at, value] : shares)
            if (at <= us)
                share = value;
        return share;
    }

    // The most of the shares in place over [from, to).
    using TimedValues = std::vector<std::pair<uint64_t, uint64_t>>;
    static uint64_t SmallestShare(const TimedValues& shares, uint64_t from, uint64_t to)
    {
        uint64_t smallest = ShareAt(shares, from);
        for (const auto& [at, value] : shares)
            if (at >= from && at < to)
                smallest = std::max(smallest, value);
        return smallest;
    }
};

TEST_F(netaNetworkPlayFlood, TheGuestPlaysOnWhileTheHostsSystemSamplesAFloodOfStrangers)
{
    const std::vector<pid_t> pids = Start(2, -1, false, true);
    const bool playing = WaitForGuestFrames(pids, FLOOD_AFTER_FRAME);
    EXPECT_TRUE(playing) << "the guest's lockstep did not reach frame " << FLOOD_AFTER_FRAME;
    std::string portText;
    std::ifstream(m_root / "port") >> portText;
    FloodRun flood;
    if (playing && !portText.empty())
        flood = Flood(static_cast<uint16_t>(std::stoul(portText)));
    std::ofstream(m_root / "flood-over") << "over\n";
    const std::vector<PeerReport> peers = Finish(pids);
    ASSERT_TRUE(flood.started) << "the flood did not start";
    EXPECT_EQ(flood.flooders, benchFloodProcesses);

    // The guest's steps: its worst gap before the flood (its last FLOOD_CALM_MS), during it and after
    // it (a gap counts where it ends), and its steps during the flood.
    const std::vector<std::pair<uint64_t, uint64_t>> frames = Timed(peers[1], "frame");
    double gapMs[3] = {0, 0, 0};
    int64_t floodSteps = 0;
    for (size_t i = 1; i < frames.size(); ++i)
    {
        const uint64_t at = frames[i].first;
        const double gap = double(at - frames[i - 1].first) / 1000.0;
        if (at + FLOOD_CALM_MS * 1000 < flood.startUs)
            continue;
        const int span = at < flood.startUs ? 0 : at < flood.endUs ? 1 : 2;
        gapMs[span] = std::max(gapMs[span], gap);
        floodSteps += span == 1;
    }
    // The host's share of strangers: its first decision and the share it took, the smallest of the
    // first second, in its last millisecond, and its range over its second half (where it settled).
    const std::vector<std::pair<uint64_t, uint64_t>> shares = Timed(peers[0], "share");
    double firstDecisionMs = -1;
    uint64_t firstShare = 1;
    for (const auto& [at, value] : shares)
        if (at >= flood.startUs && at < flood.endUs)
        {
            firstDecisionMs = double(at - flood.startUs) / 1000.0;
            firstShare = value;
            break;
        }
    const uint64_t secondHalf = flood.startUs + FLOOD_MS * 500;
    uint64_t settledMin = ShareAt(shares, secondHalf), settledMax = settledMin;
    for (const auto& [at, value] : shares)
        if (at >= secondHalf && at < flood.endUs)
        {
            settledMin = std::min(settledMin, value);
            settledMax = std::max(settledMax, value);
        }
    uint64_t received = 0, strangersDropped = 0, peersDropped = 0;
    const std::vector<std::string> stats = Lines(peers[0], "host-stats");
    if (!stats.empty())
        std::istringstream(stats[0].substr(11)) >> received >> strangersDropped >> peersDropped;
    const double sentPerSecond = double(flood.sent.sent) * 1000.0 / double(FLOOD_MS);

    const std::vector<std::pair<std::string, double>> figures = {
        {"sent_per_s", sentPerSecond},
        {"first_decision_ms", firstDecisionMs},
        {"first_share", double(firstShare)},
        {"share_first_s_max", double(SmallestShare(shares, flood.startUs, flood.startUs + 1000000))},
        {"share_1s", double(ShareAt(shares, flood.startUs + 1000000))},
        {"share_end", double(ShareAt(shares, flood.endUs - 1000))},
        {"share_settled_min", double(settledMin)},
        {"share_settled_max", double(settledMax)},
        {"first_s_queue_kB", flood.firstQueuePeak / 1024.0},
        {"first_s_overflow", flood.firstOverflow},
        {"first_s_drops", flood.firstDrops},
        {"flood_overflow", flood.overflow},
        {"host_peers_dropped", double(peersDropped)},
        {"host_strangers_dropped", double(strangersDropped)},
        {"calm_gap_ms", gapMs[0]},
        {"flood_gap_ms", gapMs[1]},
        {"after_gap_ms", gapMs[2]},
        {"flood_steps", double(floodSteps)},
        {"knock_answers_first_s", double(flood.knock.answers)},
        {"knock_first_answer_ms", flood.knock.firstMs},
    };
    std::string line = "flood figures:";
    for (const auto& [name, value] : figures)
    {
        char text[32];
        std::snprintf(text, sizeof text, "%.6g", value);
        RecordProperty(name, text);
        line += " " + name + "=" + text;
    }
    std::fprintf(stderr, "%s\n", line.c_str());

    // Both peers played on to their end, the guest connected all along, with the same dumps.
    int32_t lastDump = INT32_MAX;
    for (const PeerReport& r : peers)
        lastDump = std::min(lastDump, r.dumps.empty() ? -1 : r.dumps.rbegin()->first);
    ExpectEqualDumps(peers, lastDump);
    EXPECT_EQ(Lines(peers[1], "connected"), std::vector<std::string>{"connected 1"})
        << peers[1].text.substr(0, 2000);
    EXPECT_GT(floodSteps, 0) << "the guest's lockstep stood still during the flood";
    // A flood faster than the host reads strangers: the system samples them within its first second,
    // and the game's log says so.
    if (sentPerSecond > 2.0 * plNetStrangersReadPerSecond)
    {
        EXPECT_GE(firstDecisionMs, 0.0) << "the share never changed";
        EXPECT_LT(firstDecisionMs, 1000.0);
        std::ifstream in(m_root / "peer0.err");
        const std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_NE(log.find("Network: a flood: the system keeps 1 in "), std::string::npos);
    }
    else
        std::fprintf(stderr, "the flood came at %.0f datagrams a second, too slow for the host to sample\n",
                     sentPerSecond);
}

// A hostile guest, made of the game's own network layer: it joins (under a name beyond ASCII) and
// keeps the lockstep as any player, and from SPAM_FROM to SPAM_TO it keeps its waiting command
// buffers at the host full, each of SPAM_BYTES of orders to the host's crew, which every peer refuses.
// Meanwhile the host stops its crew every SPAM_STOP_EVERY steps. The host's orders still run two steps
// after they are sent, on both peers; both peers stay in lockstep with the same dumps; each peer says
// the refusals a few times and counts the rest, alike on both; the guest's log names it in UTF-8.
// Its figures (order delays, the logs' reports and bytes over the flood) are the test's properties and
// a line on stderr.
class netaNetworkPlayHostile : public netaNetworkPlayTest
{
protected:
    struct LogMark
    {
        int32_t step = -1;
        uint64_t reports = 0;
        long bytes = 0;
        double seconds = 0;
    };
    static std::vector<LogMark> LogMarks(const PeerReport& r)
    {
        std::vector<LogMark> marks;
        for (const std::string& l : Lines(r, "log-at"))
        {
            LogMark m;
            std::istringstream(l.substr(7)) >> m.step >> m.reports >> m.bytes >> m.seconds;
            marks.push_back(m);
        }
        return marks;
    }
    std::string PeerLog(size_t slot) const
    {
        std::ifstream in(m_root / ("peer" + std::to_string(slot) + ".log"));
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    // The refusals of the host's crew to player 1 in a peer's log: said, and counted as not said.
    static std::pair<uint64_t, uint64_t> Refusals(const std::string& log)
    {
        const std::string said = "from player 1 refused: a unit of another player";
        const std::string counted = " more commands from player 1 not said: a unit of another player";
        uint64_t saidCount = 0, countedCount = 0;
        std::istringstream lines(log);
        std::string line;
        while (std::getline(lines, line))
        {
            if (line.find(said) != std::string::npos)
                ++saidCount;
            const size_t at = line.find(counted);
            if (at != std::string::npos)
            {
                const size_t from = line.rfind(' ', at - 1);
                countedCount += std::stoull(line.substr(from + 1, at - from - 1));
            }
        }
        return {saidCount, countedCount};
    }
    // "exec <frame> <slot> <code> ..." of a peer: the frames at which it replayed the host's stops.
    static std::vector<int32_t> HostStopsRun(const PeerReport& r)
    {
        std::vector<int32_t> frames;
        for (const std::string& l : Lines(r, "exec"))
        {
            std::istringstream w(l.substr(5));
            int32_t frame = 0, slot = -1;
            uint32_t code = 0;
            if (w >> frame >> slot >> code && slot == 0 && code == awdCMD_STOP)
                frames.push_back(frame);
        }
        return frames;
    }
};

TEST_F(netaNetworkPlayHostile, AFloodingGuestDelaysOnlyItsOwnOrdersAndTheLogsStaySmall)
{
    const std::vector<PeerReport> peers = Finish(Start(2, -1, false, false, true));
    ExpectEqualDumps(peers, STEPS);

    // The host's stops, each run two steps after it was sent, on both peers.
    const std::vector<Sent> stops = SentOf(peers[0], awdCMD_STOP);
    ASSERT_EQ(stops.size(), size_t((SPAM_TO - SPAM_FROM) / SPAM_STOP_EVERY)) << peers[0].text.substr(0, 2000);
    std::vector<double> figures;
    for (size_t slot = 0; slot < peers.size(); ++slot)
    {
        SCOPED_TRACE("peer " + std::to_string(slot));
        const std::vector<int32_t> run = HostStopsRun(peers[slot]);
        ASSERT_EQ(run.size(), stops.size());
        int32_t least = INT32_MAX, most = INT32_MIN;
        double sum = 0;
        for (size_t i = 0; i < run.size(); ++i)
        {
            const int32_t delay = run[i] - stops[i].frame;
            EXPECT_EQ(delay, 2) << "the stop sent at frame " << stops[i].frame;
            least = std::min(least, delay);
            most = std::max(most, delay);
            sum += delay;
        }
        if (slot == 0)
            figures.insert(figures.end(), {double(least), double(most), sum / double(run.size())});
    }

    // The flood was real: the host dropped buffers of the guest's and refused its orders.
    const std::string hostLog = PeerLog(0);
    EXPECT_NE(hostLog.find("netgGameType: too many command buffers waiting from player 1, one dropped"),
              std::string::npos);
    // Each peer says the refusals a few times a second at most and counts the rest; every refusal is
    // said or counted, alike on both peers.
    std::pair<uint64_t, uint64_t> refusals[2];
    for (size_t slot = 0; slot < peers.size(); ++slot)
    {
        SCOPED_TRACE("peer " + std::to_string(slot));
        refusals[slot] = Refusals(PeerLog(slot));
        const std::vector<std::string> done = Lines(peers[slot], "frames-done");
        ASSERT_EQ(done.size(), 1u);
        std::string word;
        int32_t frame = 0;
        double seconds = 0;
        std::istringstream(done[0]) >> word >> frame >> seconds; // "frames-done <frame> <seconds> s"
        EXPECT_GT(refusals[slot].second, refusals[slot].first) << "counted, not said";
        EXPECT_LE(double(refusals[slot].first), kxReportLimiter::SAID_PER_WINDOW * (seconds + 1.0));
        const std::vector<LogMark> marks = LogMarks(peers[slot]);
        ASSERT_EQ(marks.size(), 2u);
        figures.insert(figures.end(), {double(marks[1].reports - marks[0].reports),
                                       double(marks[1].bytes - marks[0].bytes) / 1024.0,
                                       marks[1].seconds - marks[0].seconds});
    }
    EXPECT_EQ(refusals[0].first + refusals[0].second, refusals[1].first + refusals[1].second);
    EXPECT_GT(refusals[0].first + refusals[0].second, 0u);
    // The guest's own name, as the log holds it.
    EXPECT_NE(PeerLog(1).find(std::string(HOSTILE_NAME_UTF8) + " ("), std::string::npos);

    const char* const names[] = {"delay_min",  "delay_max",    "delay_mean", "host_reports", "host_log_kB",
                                 "host_flood_s", "guest_reports", "guest_log_kB", "guest_flood_s"};
    std::string line = "hostile figures:";
    for (size_t i = 0; i < figures.size() && i < std::size(names); ++i)
    {
        char text[32];
        std::snprintf(text, sizeof text, "%.6g", figures[i]);
        RecordProperty(names[i], text);
        line += std::string(" ") + names[i] + "=" + text;
    }
    std::fprintf(stderr, "%s\n", line.c_str());
}

// Three players in shared mode, the third abusing what the game accepts (ABUSE_*): its names that
// read as another's or that no font draws are refused with their reasons; in play its abuses leave
// every peer's log a few lines a window for each, its "ready" in play is refused (the honest guest is
// not told it), its end of the mission said alone ends nothing and leaves no line in any log (a lone
// end was relayed, and every other peer looked for the end script every frame), the honest peers'
// chat panels keep its longest line inside the screen and off the
// minimap, and every peer stays in lockstep with the same dumps to the end. Its figures (each
// abuse's log bytes a minute on each peer, the honest guest's steps a second calm and under the chat
// flood) are the test's properties and a line on stderr.
class netaNetworkPlayAbuse : public netaNetworkPlayTest
{
protected:
    struct LogMark
    {
        int32_t step = -1;
        uint64_t reports = 0;
        long bytes = 0;
        double seconds = 0;
    };
    static std::map<int32_t, LogMark> LogMarks(const PeerReport& r)
    {
        std::map<int32_t, LogMark> marks;
        for (const std::string& l : Lines(r, "log-at"))
        {
            LogMark m;
            std::istringstream(l.substr(7)) >> m.step >> m.reports >> m.bytes >> m.seconds;
            marks[m.step] = m;
        }
        return marks;
    }
    std::string PeerLog(size_t slot) const
    {
        std::ifstream in(m_root / ("peer" + std::to_string(slot) + ".log"));
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    static size_t Count(const std::string& log, const std::string& what)
    {
        size_t n = 0;
        for (size_t at = log.find(what); at != std::string::npos; at = log.find(what, at + what.size()))
            ++n;
        return n;
    }
    // The honest guest's steps a second over [from, to).
    static double StepsPerSecond(const PeerReport& r, int32_t from, int32_t to)
    {
        double first = -1, last = -1;
        for (const std::string& l : Lines(r, "step-at"))
        {
            int32_t step = 0;
            double at = 0;
            std::istringstream(l.substr(8)) >> step >> at;
            if (step == from)
                first = at;
            if (step == to)
                last = at;
        }
        return first >= 0 && last > first ? double(to - from) / (last - first) : -1.0;
    }
};

TEST_F(netaNetworkPlayAbuse, AnAbusingPlayerLeavesTheLogsSmallNamesReadableAndTheChatInItsPlace)
{
    m_abuse = true;
    const std::vector<PeerReport> peers = Finish(Start(3, -1, true, false));
    ASSERT_EQ(peers.size(), 3u);
    ExpectEqualDumps(peers, ABUSE_LAST_STEP);

    // The names asked first: each refused, with its reason.
    const std::vector<std::string> asked = Lines(peers[2], "name-asked");
    ASSERT_EQ(asked.size(), std::size(ABUSE_NAMES)) << peers[2].text.substr(0, 2000);
    for (size_t n = 0; n < asked.size(); ++n)
        EXPECT_EQ(asked[n], "name-asked " + std::to_string(n) + " " + std::to_string(ABUSE_NAME_ERRORS[n]) + " 0");

    // Each abuse, on each peer: its reports said a few times a window, the rest counted.
    struct Abuse
    {
        const char* name;
        int32_t from, to;
        const char* said;   // the report, as each peer's log holds it
        bool everyPeer;     // every peer reports it (else the host alone)
    };
    const Abuse abuses[] = {
        {"attack", ABUSE_ATTACK_STEP, ABUSE_READY_STEP, "_poEntity and _ForceWateringPosition are NULL pointers", true},
        {"ready", ABUSE_READY_STEP, ABUSE_SCRIPT_STEP, "READY TO START SIM", false},
        {"script", ABUSE_SCRIPT_STEP, ABUSE_FLOOD_STEP, "Unknown character, Unicode value", true},
        {"flood", ABUSE_FLOOD_STEP, ABUSE_CALM_STEP, "", true},
    };
    std::vector<std::pair<std::string, double>> figures;
    for (size_t slot = 0; slot < peers.size(); ++slot)
    {
        SCOPED_TRACE("peer " + std::to_string(slot));
        const std::string log = PeerLog(slot);
        const std::map<int32_t, LogMark> marks = LogMarks(peers[slot]);
        ASSERT_EQ(Lines(peers[slot], "frames-done").size(), 1u);
        for (const Abuse& a : abuses)
        {
            SCOPED_TRACE(a.name);
            ASSERT_TRUE(marks.count(a.from) && marks.count(a.to)) << peers[slot].text.substr(0, 2000);
            const LogMark& from = marks.at(a.from);
            const LogMark& to = marks.at(a.to);
            const double minutes = std::max(to.seconds - from.seconds, 0.001) / 60.0;
            figures.emplace_back("peer" + std::to_string(slot) + "_" + a.name + "_log_kB_per_min",
                                 double(to.bytes - from.bytes) / 1024.0 / minutes);
            if (!*a.said || (!a.everyPeer && slot != 0))
                continue;
            // Said during the abuse within the limit: a few a window, the first window a second long
            // and each next one longer while the abuse goes on.
            const size_t said = Count(log.substr(size_t(from.bytes), size_t(to.bytes - from.bytes)), a.said);
            EXPECT_GT(Count(log, a.said), 0u) << "the abuse was real";
            EXPECT_LE(double(said), kxReportLimiter::SAID_PER_WINDOW * (to.seconds - from.seconds + 1.0))
                << log.substr(size_t(from.bytes), 3000);
        }
    }
    // Its end of the mission, sent alone at ABUSE_END_STEP, ended nothing: no peer's end timer was
    // armed, the demo still ran to the last step on every peer, and no log says an end script is
    // missing (a relayed lone end made each honest peer say so every frame from 7 s after it).
    for (size_t slot = 0; slot < peers.size(); ++slot)
    {
        SCOPED_TRACE("peer " + std::to_string(slot));
        const std::vector<std::string> end = Lines(peers[slot], "mission-end");
        ASSERT_EQ(end.size(), 1u) << peers[slot].text.substr(0, 2000);
        EXPECT_EQ(end[0].substr(0, 16), "mission-end 0 0 ") << end[0];
        EXPECT_EQ(end[0].find("won"), std::string::npos) << end[0];
        EXPECT_EQ(end[0].find("lost"), std::string::npos) << end[0];
        EXPECT_EQ(Count(PeerLog(slot), "Script function"), 0u);
    }
    // Its "not ready" in play was refused: the honest guest never heard it.
    EXPECT_EQ(Lines(peers[1], "abuser-ready-flag"), std::vector<std::string>{"abuser-ready-flag 1"});
    EXPECT_NE(PeerLog(0).find("READY TO START GAME refused in play"), std::string::npos);

    // The longest line, on the honest peers' chat panels: inside the screen, off the minimap.
    for (size_t slot = 0; slot < 2; ++slot)
    {
        SCOPED_TRACE("peer " + std::to_string(slot));
        const std::vector<std::string> screen = Lines(peers[slot], "chat-screen");
        ASSERT_FALSE(screen.empty()) << peers[slot].text.substr(0, 2000);
        int32_t step = 0, mapShown = 0;
        double width = 0, mapLeft = 0, mapTop = 0, mapRight = 0, mapBottom = 0;
        std::istringstream(screen[0].substr(12)) >> step >> width >> mapLeft >> mapTop >> mapRight >> mapBottom >>
            mapShown;
        const std::vector<std::string> lines = Lines(peers[slot], "chat-line");
        size_t longLine = 0;
        for (const std::string& l : lines)
        {
            int32_t units = 0, n = 0;
            double x = 0, right = 0, y = 0, bottom = 0;
            std::istringstream(l.substr(10)) >> step >> n >> units >> x >> right >> y >> bottom;
            longLine += units != int32_t(std::char_traits<char>::length("Player2: ")) + 40; // not a line of ideographs
            EXPECT_GE(x, 0.0) << l;
            EXPECT_LE(right, width) << l;
            const bool overMap = right > mapLeft && x < mapRight && bottom > mapTop && y < mapBottom;
            EXPECT_FALSE(mapShown && overMap) << l << " / " << screen[0];
        }
        EXPECT_GT(longLine, 0u) << "the long line shows";
    }

    // The honest guest's pace through each abuse and after them.
    for (const Abuse& a : abuses)
        figures.emplace_back(std::string("guest_steps_per_s_") + a.name, StepsPerSecond(peers[1], a.from, a.to));
    figures.emplace_back("guest_steps_per_s_calm", StepsPerSecond(peers[1], ABUSE_CALM_STEP, ABUSE_LAST_STEP));
    std::string line = "abuse figures:";
    for (const auto& [name, value] : figures)
    {
        char text[32];
        std::snprintf(text, sizeof text, "%.4g", value);
        RecordProperty(name, text);
        line += " " + name + "=" + text;
    }
    std::fprintf(stderr, "%s\n", line.c_str());
}

// Three players in cooperative mode, at the default settings; the host drops a player whose frames it
// waited for STALL_LIMIT_S.
// Player 1 sends "reset my status" in play, which the host refuses: nobody waits for it. Later the
// parent stops player 1 (SIGSTOP) for less than the limit: the host and player 2 wait, naming it, and
// it catches up in step. Then player 2 is stopped for longer than the limit, and shorter than the
// connection's own time-out: the host drops it as one who left, tells the others why, and the host and
// player 1 play the mission to its last frame together with the same dumps; player 2, let go on, finds
// itself out of the game with the host's reason. The figures (the host's gaps between steps, how long
// it held on to player 2) are the test's properties and a line on stderr.
class netaNetworkPlayStall : public netaNetworkPlayTest
{
protected:
    struct Stop
    {
        int32_t slot;
        int milliseconds;
        bool stopped = false;
        bool resumed = false;
        Clock::time_point at{};
        double seconds = 0; // how long it was stopped
    };
    // Stops each peer (SIGSTOP) once its file says "stop-me", for its time, then lets it go on
    // (SIGCONT). Bounded as the wait for the peers: once no file grew for STEP_SECONDS it gives up.
    void StopWhenAsked(const std::vector<pid_t>& pids, std::vector<Stop>& stops)
    {
        const std::vector<fs::path> files = PeerFiles(pids.size());
        netaStepBound bound(STEP_SECONDS);
        const auto pending = [&] {
            return std::any_of(stops.begin(), stops.end(), [](const Stop& s) { return !s.resumed; });
        };
        while (pending() && bound.Going(int64_t(tsFileBytes(files))))
        {
            for (Stop& stop : stops)
            {
                if (!stop.stopped)
                {
                    std::ifstream in(m_root / ("peer" + std::to_string(stop.slot) + ".txt"));
                    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
                    if (text.find("\nstop-me ") == std::string::npos)
                        continue;
                    ::kill(pids[size_t(stop.slot)], SIGSTOP);
                    stop.stopped = true;
                    stop.at = Clock::now();
                }
                else if (!stop.resumed && Seconds(stop.at) * 1000.0 >= stop.milliseconds)
                {
                    ::kill(pids[size_t(stop.slot)], SIGCONT);
                    stop.resumed = true;
                    stop.seconds = Seconds(stop.at);
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        for (const Stop& stop : stops)
        {
            EXPECT_TRUE(stop.resumed) << "peer " << stop.slot << " never asked to be stopped";
            if (stop.stopped && !stop.resumed)
                ::kill(pids[size_t(stop.slot)], SIGCONT);
        }
    }
};

TEST_F(netaNetworkPlayStall, AGuestStoppedPastTheLimitIsDroppedOneStoppedLessCatchesUpAndAResetInPlayStopsNobody)
{
    m_stalls = true;
    const std::vector<pid_t> pids = Start(3, -1, false, false);
    std::vector<Stop> stops = {{1, SHORT_STOP_MS}, {2, LONG_STOP_MS}};
    StopWhenAsked(pids, stops);
    const std::vector<PeerReport> peers = Finish(pids);
    ASSERT_EQ(peers.size(), 3u);
    // The players' numbers in the session: the order in which they joined.
    const auto indexOf = [](const PeerReport& r) {
        const std::vector<std::string> in = Lines(r, "in-game");
        int32_t state = -1, index = -1;
        std::string word;
        if (!in.empty())
            std::istringstream(in[0]) >> word >> state >> word >> index; // "in-game <state> local <index> ..."
        return std::to_string(index);
    };
    const std::string resetter = indexOf(peers[1]), late = indexOf(peers[2]);
    const std::string hostLog = [&] {
        std::ifstream in(m_root / "peer0.log");
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }();

    // The host and player 1 to the mission's last frame, with the same dumps throughout.
    ExpectEqualDumps({peers[0], peers[1]}, STEPS);
    for (size_t slot = 0; slot < 2; ++slot)
    {
        SCOPED_TRACE("peer " + std::to_string(slot) + ":\n" + peers[slot].text.substr(0, 3000));
        EXPECT_EQ(Lines(peers[slot], "net-error"), std::vector<std::string>{});
        EXPECT_TRUE(Lines(peers[slot], "out").empty());
        // Both were told whom the game waited for, and that player 2 was dropped for it.
        const std::vector<std::string> named = Lines(peers[slot], "waiting-named");
        EXPECT_FALSE(named.empty());
        for (const std::string& line : named)
            EXPECT_TRUE(line.substr(line.rfind(' ')) == " Player1" || line.substr(line.rfind(' ')) == " Player2")
                << line;
        EXPECT_NE(peers[slot].text.find("\nplayer Player2 gone 1 dropped 1\n"), std::string::npos);
        EXPECT_NE(peers[slot].text.find("\nplayer Player1 gone 0 dropped 0\n"), std::string::npos);
    }
    // Player 1's resets were sent and refused: it kept its place and its connection.
    const std::vector<std::string> resets = Lines(peers[1], "reset-sent");
    EXPECT_EQ(resets.size(), size_t(RESETS));
    for (const std::string& reset : resets)
        EXPECT_EQ(reset.substr(reset.rfind(' ')), " 1") << reset;
    EXPECT_NE(hostLog.find("netgGameType: reset of player " + resetter + "'s status refused: the mission is in play"),
              std::string::npos);
    EXPECT_EQ(hostLog.find("netgGameType: player " + resetter + " dropped"), std::string::npos);
    // Player 2, stopped past the limit, was dropped by the rule while its connection lived, and
    // learned it once it went on: out of the game with the host's reason, not lost in a desync.
    const std::string dropped = "netgGameType: player " + late + " dropped: he held the game back for ";
    const size_t dropAt = hostLog.find(dropped);
    ASSERT_NE(dropAt, std::string::npos) << hostLog.substr(0, 3000);
    const PeerReport& stopped = peers[2];
    SCOPED_TRACE("peer 2:\n" + stopped.text.substr(0, 3000));
    EXPECT_EQ(stopped.exitCode, 0);
    ASSERT_EQ(Lines(stopped, "net-error").size(), 1u);
    const std::string error = Lines(stopped, "net-error")[0];
    EXPECT_EQ(error.substr(error.rfind(' ')), " 8") << "dropped for not answering";
    EXPECT_EQ(Lines(stopped, "out").size(), 1u);
    for (const PeerReport& r : peers)
        EXPECT_TRUE(Lines(r, "desync-trace").empty()) << r.text.substr(0, 2000);

    // The figures: how long each guest was stopped, the host's gaps between steps, how long it held on.
    std::string line = "stall figures:";
    const auto figure = [&](const std::string& name, const std::string& value) {
        RecordProperty(name, value);
        line += " " + name + "=" + value;
    };
    for (const Stop& stop : stops)
        figure("stopped_s_player" + std::to_string(stop.slot), std::to_string(stop.seconds));
    const size_t held = dropAt + dropped.size();
    const std::string heldMs = hostLog.substr(held, hostLog.find(' ', held) - held);
    figure("host_held_ms", heldMs);
    EXPECT_GE(std::atoll(heldMs.c_str()), STALL_LIMIT_S * 1000LL) << "dropped at the limit, not sooner";
    std::string gaps;
    for (const std::string& gap : Lines(peers[0], "gap"))
        gaps += (gaps.empty() ? "" : ",") + gap.substr(4);
    figure("host_gaps_step_s", gaps.empty() ? "none" : gaps);
    std::fprintf(stderr, "%s\n", line.c_str());
}

// Two players in cooperative mode; from PACE_STEP the guest runs only a tenth of each second, so that
// its frames reach the host once a second and hold the game back the rest of the time. The host names
// it once in its log and drops it by the stall rule (PACE_LIMIT_S), telling the guest why; the host
// then plays the mission to its last frame alone. The figures (the host's steps a second while paced
// and after the drop, how long the pacing lasted) are the test's properties and a line on stderr.
class netaNetworkPlayPacer : public netaNetworkPlayTest
{
protected:
    // Once the guest's file says "stop-me": stop it, let it run PACE_RUN_MS of each PACE_CYCLE_MS,
    // until the host's log says it dropped a player, for six times the limit at most, or until no
    // file grew for STEP_SECONDS. Returns how long the pacing lasted (s).
    double PaceWhenAsked(const std::vector<pid_t>& pids)
    {
        const std::vector<fs::path> files = PeerFiles(pids.size());
        netaStepBound bound(STEP_SECONDS);
        const auto has = [&](const std::string& file, const std::string& what) {
            std::ifstream in(m_root / file);
            const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            return text.find(what) != std::string::npos;
        };
        while (!has("peer1.txt", "\nstop-me ") && bound.Going(int64_t(tsFileBytes(files))))
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        const Clock::time_point start = Clock::now();
        while (!has("peer0.log", " dropped: he held the game back for ") && Seconds(start) < 6.0 * PACE_LIMIT_S &&
               bound.Going(int64_t(tsFileBytes(files))))
        {
            ::kill(pids[1], SIGSTOP);
            std::this_thread::sleep_for(std::chrono::milliseconds(PACE_CYCLE_MS - PACE_RUN_MS));
            ::kill(pids[1], SIGCONT);
            std::this_thread::sleep_for(std::chrono::milliseconds(PACE_RUN_MS));
        }
        ::kill(pids[1], SIGCONT);
        return Seconds(start);
    }
};

TEST_F(netaNetworkPlayPacer, AGuestWhoLetsTheGameRunATenthOfEachSecondIsNamedThenDropped)
{
    m_paces = true;
    const std::vector<pid_t> pids = Start(2, -1, false, false);
    const double paced = PaceWhenAsked(pids);
    const std::vector<PeerReport> peers = Finish(pids);
    ASSERT_EQ(peers.size(), 2u);
    const std::string hostLog = [&] {
        std::ifstream in(m_root / "peer0.log");
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }();
    const auto count = [&](const std::string& what) {
        size_t n = 0;
        for (size_t at = hostLog.find(what); at != std::string::npos; at = hostLog.find(what, at + 1))
            ++n;
        return n;
    };
    const PeerReport& host = peers[0];
    const PeerReport& guest = peers[1];
    SCOPED_TRACE("host:\n" + host.text.substr(0, 3000) + "\nguest:\n" + guest.text.substr(0, 3000));
    const std::string dropped = "netgGameType: player 1 dropped: he held the game back for ";
    ASSERT_EQ(count(dropped), 1u) << hostLog.substr(0, 3000);
    // Its log names it once a stretch (a hitch of its machine before the pacing may make one of its
    // own), not at each of its holds: each naming is followed by its return in step, the last one by
    // the drop.
    const std::string named = "netgGameType: waiting for player 1 ", back = "netgGameType: player 1 is in step again";
    const size_t namings = count(named);
    EXPECT_GE(namings, 1u);
    EXPECT_LT(double(namings), paced / 3.0) << "named at each of its holds";
    size_t from = 0;
    for (size_t n = 0; n < namings; ++n)
    {
        const size_t at = hostLog.find(named, from);
        const size_t next = hostLog.find(named, at + 1);
        const size_t end = hostLog.find(n + 1 < namings ? back : dropped, at);
        EXPECT_LT(end, next) << "naming " << n;
        from = at + 1;
    }
    // The host to the mission's last frame, the guest out with the host's reason.
    EXPECT_EQ(host.exitCode, 0);
    EXPECT_TRUE(Lines(host, "out").empty());
    EXPECT_EQ(Lines(host, "net-error"), std::vector<std::string>{});
    EXPECT_NE(host.text.find("\nplayer Player1 gone 1 dropped 1\n"), std::string::npos);
    ASSERT_EQ(Lines(guest, "net-error").size(), 1u);
    const std::string error = Lines(guest, "net-error")[0];
    EXPECT_EQ(error.substr(error.rfind(' ')), " 8") << "dropped for not answering";
    EXPECT_EQ(Lines(guest, "out").size(), 1u);

    // The figures: the host's steps a second while the guest was paced and after the drop.
    std::map<int32_t, double> at;
    for (const std::string& l : Lines(host, "step-at"))
    {
        int32_t step = 0;
        double seconds = 0;
        std::istringstream(l.substr(8)) >> step >> seconds;
        at[step] = seconds;
    }
    const std::vector<std::string> gone = Lines(host, "gone-seen");
    ASSERT_EQ(gone.size(), 1u);
    int32_t goneStep = 0;
    std::istringstream(gone[0].substr(10)) >> goneStep;
    ASSERT_TRUE(at.count(PACE_STEP + 2) && at.count(goneStep) && !at.empty());
    const auto pace = [&](int32_t from, int32_t to) {
        return at.count(from) && at.count(to) && at[to] > at[from] ? double(to - from) / (at[to] - at[from]) : -1.0;
    };
    std::string line = "pacer figures:";
    const auto figure = [&](const std::string& name, double value) {
        char text[32];
        std::snprintf(text, sizeof text, "%.3g", value);
        RecordProperty(name, text);
        line += " " + name + "=" + text;
    };
    figure("paced_s", paced);
    figure("held_s", std::atof(hostLog.substr(hostLog.find(dropped) + dropped.size()).c_str()) / 1000.0);
    figure("steps_per_s_before", pace(10, PACE_STEP));
    figure("steps_per_s_paced", pace(PACE_STEP + 2, goneStep));
    figure("steps_per_s_after", pace(goneStep, at.rbegin()->first));
    std::fprintf(stderr, "%s\n", line.c_str());
}

// Two players in cooperative mode; once its station's units are on site, the guest floods the host with
// OWN_FLOOD_BUFFERS buffers a step, each of as many moves of its own units as the host takes in one
// buffer, which every peer obeys. Each frame's batch carries at most MAX_MESSAGES_PER_STEP of its
// orders on both peers, the rest waiting their turn (or dropped when too many wait); the host's moves of
// its crew still run two steps after they were given; both peers keep the same dumps. The figures (the
// host's steps a second before, during and after the flood, and the guest's orders run a frame) are the
// test's properties and a line on stderr.
class netaNetworkPlayOwnFlood : public netaNetworkPlayTest
{
};

TEST_F(netaNetworkPlayOwnFlood, AGuestsFloodOfItsOwnOrdersTakesOnlyItsShareOfEachFrame)
{
    m_ownFlood = true;
    const std::vector<PeerReport> peers = Play(2, -1);
    ASSERT_EQ(peers.size(), 2u);
    ExpectEqualDumps(peers, STEPS);
    ASSERT_FALSE(Lines(peers[1], "flood-sent").empty()) << "the guest's units came: " << peers[1].text.substr(0, 3000);
    const std::vector<Sent> moves = SentOf(peers[0], awdCMD_MOVE_TO);
    ASSERT_FALSE(moves.empty());
    double mostPerFrame = 0, sumPerFrame = 0;
    for (size_t slot = 0; slot < peers.size(); ++slot)
    {
        SCOPED_TRACE("peer " + std::to_string(slot));
        std::map<int32_t, uint32_t> guestPerFrame;
        std::vector<int32_t> hostMovesRun;
        for (const std::string& l : Lines(peers[slot], "exec"))
        {
            std::istringstream w(l.substr(5));
            int32_t frame = 0, from = -1;
            uint32_t code = 0, count = 0, first = 0, messages = 0;
            if (!(w >> frame >> from >> code >> count >> first >> messages))
                continue;
            if (from == 1)
                guestPerFrame[frame] += messages;
            else if (from == 0 && code == awdCMD_MOVE_TO)
                hostMovesRun.push_back(frame);
        }
        ASSERT_FALSE(guestPerFrame.empty());
        uint32_t most = 0, sum = 0;
        for (const auto& [frame, messages] : guestPerFrame)
        {
            EXPECT_LE(messages, netgGameType::MAX_MESSAGES_PER_STEP) << "frame " << frame;
            most = std::max(most, messages);
            sum += messages;
        }
        if (slot == 0)
        {
            mostPerFrame = most;
            sumPerFrame = double(sum) / double(guestPerFrame.size());
        }
        // The host's moves: the last ones it sent, each run two steps after it was sent.
        ASSERT_GE(hostMovesRun.size(), moves.size());
        const size_t skip = hostMovesRun.size() - moves.size();
        for (size_t i = 0; i < moves.size(); ++i)
            EXPECT_EQ(hostMovesRun[skip + i] - moves[i].frame, 2) << "the move sent at frame " << moves[i].frame;
    }

    std::map<int32_t, double> at;
    for (const std::string& l : Lines(peers[0], "step-at"))
    {
        int32_t step = 0;
        double seconds = 0;
        std::istringstream(l.substr(8)) >> step >> seconds;
        at[step] = seconds;
    }
    const auto pace = [&](int32_t from, int32_t to) {
        return at.count(from) && at.count(to) && at[to] > at[from] ? double(to - from) / (at[to] - at[from]) : -1.0;
    };
    std::string line = "own flood figures:";
    const auto figure = [&](const std::string& name, double value) {
        char text[32];
        std::snprintf(text, sizeof text, "%.3g", value);
        RecordProperty(name, text);
        line += " " + name + "=" + text;
    };
    figure("steps_per_s_before", pace(OWN_FLOOD_FROM - 40, OWN_FLOOD_FROM));
    figure("steps_per_s_flood", pace(OWN_FLOOD_FROM + 2, OWN_FLOOD_TO));
    figure("steps_per_s_after", pace(OWN_FLOOD_TO + 35, LAST_FRAME)); // once the waiting ones ran
    figure("guest_messages_per_frame_max", mostPerFrame);
    figure("guest_messages_per_frame_mean", sumPerFrame);
    std::fprintf(stderr, "%s\n", line.c_str());
}
