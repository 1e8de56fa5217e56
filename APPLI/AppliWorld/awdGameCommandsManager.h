#pragma once
// The one door through which every player order reaches the units: the cursors, the panels, the
// minimap, the selection display and the mission-script natives call one of its 34 order operations.
//
// Alone (network mode off, or no send callback) an order is carried out at once: each unit is looked
// up by unique id in the level-entity group (UID group 2) and its AI actor (weCOMP_IAD_ACTOR) is given
// a command by name, or the interface or display operation behind the order is called. In a network game
// nothing happens locally: the order is written as one message at offset 0 of the command stream and
// the stream is handed to the send callback; every peer, the sender included, replays the received
// messages through ExecCommands at the same simulation frame with network mode off.
//
// Message layout (little-endian): u32 order code (1..34); the unit list where the order has one (u32
// count, then the u32 ids); the order's arguments (see the source's layout table). Strings are u32
// length including the terminator, then the bytes and the terminator. Codes 0 and 35 are one-word
// fillers. A message never exceeds MAX_MESSAGE_BYTES: a long unit list is split over several messages.
//
// The stream comes from other machines, so its reader trusts nothing: counts and lengths are bounded
// by the bytes that remain and by MAX_UNITS and MAX_NAME_BYTES, a message cut short or out of bounds
// is dropped whole (and the rest of the stream with it, as a reader cannot resynchronise), and the
// sender may only command what it owns. Every check depends only on the bytes and on the simulation
// state, which lockstep keeps equal, so every peer decides alike. Main thread only.
#include "KXLIB/Core/kxReportLimiter.h"
#include "KXLIB/Core/kxStreamBin.h"
#include "KXLIB/Core/kxStringBasic.h"
#include "KXLIB/Core/kxVector.h"
#include "KXLIB/math/mmPnt2.h"
#include "KXLIB/math/mmPnt3.h"
#include "NETWORK/NetGame/netgCommandStream.h"
#include "VIEW/View3D/v3OrderSink.h"

#include <cstdint>

class dwCursorSelection;
class kxStreamIO;
class sbArgList;
class weEntity;

// Order codes of the command stream.
enum awdECommandCode : uint32_t
{
    awdCMD_FILLER = 0,
    awdCMD_STOP = 1,
    awdCMD_MOVE_TO = 2,
    awdCMD_USE = 3,
    awdCMD_BREAK = 4,
    awdCMD_ATTACK_FIRE = 5,
    awdCMD_RESUPPLY = 6,
    awdCMD_RESUPPLY_VEHICLE = 7,
    awdCMD_FORCE_WATERING = 8,
    awdCMD_HEAL = 9,
    awdCMD_RESCUE = 10,
    awdCMD_LADDER = 11,
    awdCMD_GRAPPLIN = 12,
    awdCMD_DEPLOY_LADDER = 13,
    awdCMD_STATIC_LADDER = 14,
    awdCMD_MOVE_TO_AMBULANCE = 15,
    awdCMD_DROP = 16,
    awdCMD_EMBARK = 17,
    awdCMD_DEBARK = 18,
    awdCMD_PRESS_STATION_BUTTON = 19,
    awdCMD_TELEPORT = 20,
    awdCMD_TOGGLE_SIREN = 21,
    awdCMD_DEPLOY_CANON = 22,
    awdCMD_REPAIR = 23,
    awdCMD_EXTRICATE = 24,
    awdCMD_DEPLOY_WATER_WALL = 25,
    awdCMD_SET_BEHAVIOR = 26,
    awdCMD_DEMOLISH = 27,
    awdCMD_STOP_WATER_TOWER = 28,
    awdCMD_DETOXIFY = 29,
    awdCMD_SENSE_VICTIM = 30,
    awdCMD_TOGGLE_RESUPPLY_MODE = 31,
    awdCMD_MIRROR_SELECTION = 32,
    awdCMD_CALL_AIR_SUPPORT = 33,
    awdCMD_ADD_MAP_FOCUS = 34,
    awdCMD_FILLER_35 = 35,
};

class awdGameCommandsManager : public netgCommandStream, public v3OrderSink
{
public:
    static constexpr uint32_t STREAM_ROOM = 1500;       // bytes of the stream's first buffer
    static constexpr uint32_t MAX_MESSAGE_BYTES = MAX_SEND_BYTES; // the multiplayer layer sends nothing longer
    static constexpr uint32_t MAX_UNITS = 256;          // ids a received unit list may hold
    static constexpr uint32_t MAX_NAME_BYTES = 256;     // a received widget name, terminator included
    static constexpr float MAP_FOCUS_SECONDS = 6.5f;    // how long a map focus ping shows

    using UnitList = v3OrderSink::UnitList; // unit unique ids, in order
    using SendCallback = void (*)(kxStreamIO* stream);
    // Air support of the fire stations: the strike at a point (cm), and whether a player slot owns an
    // air-support station. Installed by the world manager over the fire-station manager.
    using AirSupportCall = void (*)(const mmPnt3<float>& point, void* context);
    using AirSupportOwner = bool (*)(int32_t slot, void* context);

    awdGameCommandsManager(); // network mode off, no callback, 1500-byte stream in direction 2
    virtual ~awdGameCommandsManager(); // says the counts of refusals not said yet
    awdGameCommandsManager(const awdGameCommandsManager&) = delete;
    awdGameCommandsManager& operator=(const awdGameCommandsManager&) = delete;

    void SetNetworkMode(bool on) override { m_networkMode = on; }
    bool GetNetworkMode() const { return m_networkMode; }
    void SetSendCallback(SendCallback callback) override { m_send = callback; } // null removes it
    SendCallback GetSendCallback() const { return m_send; }

    // The slot of the machine that runs the mission scripts (the host in a network game, slot 0 at
    // construction): its orders may command any unit.
    void SetScriptHostSlot(int32_t slot) { m_scriptHost = slot; }
    int32_t GetScriptHostSlot() const { return m_scriptHost; }
    // The selection display that mirrors the other players' selections (not owned; null: none).
    void SetSelectionDisplay(dwCursorSelection* selection) { m_selection = selection; }
    void SetAirSupport(AirSupportCall call, AirSupportOwner owner, void* context);

    // The orders. Unit lists are taken by value: the caller's list never changes.
    void CmdStop(UnitList units) override;
    void CmdMoveTo(UnitList units, const mmPnt3<float>& point, uint8_t run) override;
    void CmdUse(UnitList units, uint32_t target, uint8_t run) override;
    void CmdBreak(UnitList units, uint32_t target, uint8_t run) override;
    void CmdAttackFire(UnitList units, uint32_t target, uint8_t run) override;
    void CmdResupply(UnitList units, uint32_t target, uint8_t run) override;
    void CmdResupplyVehicle(UnitList units, uint32_t target, uint8_t run) override;
    void CmdForceWatering(UnitList units, const mmPnt3<float>& point, uint8_t run) override;
    void CmdHeal(UnitList units, uint32_t target, uint8_t run) override;
    void CmdRescue(UnitList units, uint32_t target, uint8_t run) override;
    void CmdLadder(UnitList units, uint32_t target, uint8_t run) override;
    void CmdGrapplin(UnitList units, int32_t column, int32_t row, uint8_t run) override; // the target cell
    void CmdDeployLadder(uint32_t unit, uint32_t target, uint32_t pass0, uint32_t pass1, uint8_t run) override; // unit 0: nothing
    void CmdStaticLadder(UnitList units, uint32_t target, uint8_t run) override;
    void CmdMoveToAmbulance(UnitList units, uint32_t target, uint8_t run) override;
    void CmdDrop(UnitList units, uint8_t run) override;
    void CmdEmbark(UnitList units, uint32_t target, uint8_t run) override;
    void CmdDebark(UnitList units, uint32_t target, uint8_t run) override;
    void PressStationButton(const kxString& widgetName, uint32_t player) override;
    void CmdTeleport(UnitList units, uint32_t target, uint8_t run) override;
    void ToggleSiren(UnitList units) override;
    void CmdDeployCanon(UnitList units) override;
    void CmdRepair(UnitList units, uint32_t target, uint8_t run) override;
    void CmdExtricate(UnitList units, uint32_t target, uint8_t run) override;
    void CmdDeployWaterWall(UnitList units, const mmPnt3<float>& point, uint8_t run) override;
    void SetBehavior(UnitList units, const kxString& widgetName, uint32_t kind) override;
    void CmdDemolish(UnitList units, uint32_t target, uint8_t run) override;
    void CmdStopWaterTower(UnitList units) override;
    void CmdDetoxify(UnitList units, uint32_t target, uint8_t run) override;
    void CmdSenseVictim(UnitList units) override;
    void ToggleResupplyMode(uint32_t unit) override;
    void MirrorSelection(uint32_t entity, uint32_t player, uint32_t operation);
    void CallAirSupport(const mmPnt3<float>& point) override;
    void AddMapFocus(const mmPnt2<float>& point) override;

    // A unit list in the stream's direction: u32 count, then the ids. Reading replaces the list; a
    // count above MAX_UNITS or above what the remaining bytes hold is refused (false, list empty,
    // nothing more read; the caller reports). False also when the stream is short.
    static bool SerializeUnitList(UnitList& list, kxStreamIO& stream);

    // Replays every message of a received stream from its position, as sent by the player of slot
    // senderSlot: fillers 0 and 35 are skipped; an unknown code reports "awdGameCommandsManager::
    // ExecCommands(): Unknown command: %d" on channel -2 and ends the replay; a message cut short or
    // out of bounds is dropped and ends the replay (reported on -1); a message that commands what the
    // sender does not own is refused (reported on -1) and the replay goes on. Each accepted message
    // runs its order operation on this manager (network mode is off during replays).
    // A peer may send refused messages at will, and every peer reports them: each kind of refusal
    // from a sender is said only a few times a second, then less often, the count of those not said
    // following in one line (see kxReportLimiter); the counts still held are said at each replay
    // and when the manager goes, with those of the accepted orders' own limited reports (an attack
    // on a target that is not there, iadBehaviorWaiting).
    void ExecCommands(kxStreamIO& stream, int32_t senderSlot) override;
    // The messages ExecCommands reads from these bytes, read the same way without running any: fillers
    // skipped, an unknown code or a message cut short counted and ending the count.
    uint32_t CountMessages(const uint8_t* bytes, uint32_t size) const override;
    // The limit on refusal reports (its clock may be set; it never touches the simulation).
    kxReportLimiter& GetRefusalReports() { return m_refusalReports; }

    kxStreamBin& GetStream() { return m_stream; }

    // One decoded message; the fields an order does not use stay at their defaults.
    struct Message
    {
        uint32_t code = 0;
        UnitList units;
        uint32_t unit = 0;   // CmdDeployLadder, ToggleResupplyMode
        uint32_t target = 0; // target id; MirrorSelection's entity
        mmPnt3<float> point;
        mmPnt2<float> point2;
        int32_t cell[2] = {0, 0};
        uint32_t pass[2] = {0, 0};
        uint8_t run = 0;
        kxString name;
        uint32_t player = 0;
        uint32_t kind = 0; // SetBehavior's kind; MirrorSelection's operation
    };

private:
    bool IsSending() const { return m_networkMode && m_send != nullptr; }
    // Writes the message (split into several when its unit list does not fit in MAX_MESSAGE_BYTES)
    // and hands each to the send callback.
    void Send(const Message& message);
    // Reads (direction 1) or writes (direction 2) the body after the code; on reading, false when
    // the message is cut short or out of bounds.
    static bool SerializeBody(Message& message, kxStreamIO& stream);
    // Whether the sender may give the decoded order; false after reporting why.
    bool MaySend(const Message& message, int32_t sender) const;
    bool OwnsUnit(uint32_t uid, int32_t sender) const;
    // Says a refusal of a received message (kind: an index of the refusal texts), within the limit.
    void ReportRefusal(uint32_t kind, uint32_t code, int32_t sender) const;
    void SayHeldRefusals(bool all) const; // the counts of refusals not said, once their time is over
    void Execute(const Message& message);

    // The alone path of the orders that push a named command on each unit's actor: the arguments
    // after the unit's id come from `more`; the run flag is set when hasRun.
    void PushOnUnits(const UnitList& units, const char* name, void (*more)(sbArgList&, const Message&),
                     const Message& message, bool hasRun);
    static weEntity* FindUnit(uint32_t uid); // level-entity group; null when it names nothing

    bool m_networkMode;
    SendCallback m_send;
    kxStreamBin m_stream; // owned buffer, one message at a time from offset 0
    int32_t m_scriptHost;
    dwCursorSelection* m_selection;
    AirSupportCall m_airCall;
    AirSupportOwner m_airOwner;
    void* m_airContext;
    mutable kxReportLimiter m_refusalReports; // decides only what is written
};
