#pragma once
// What the lockstep side of a network game asks of the game-command manager, which writes the orders
// and replays received ones: its network mode, the callback its written orders are sent through, and
// the replay of a received stream. The game-command manager (awdGameCommandsManager) implements it.
#include <cstdint>

class kxStreamIO;

class netgCommandStream
{
public:
    using SendCallback = void (*)(kxStreamIO* stream);
    // The longest stream the send callback takes: a network byte buffer holds 1023 bytes, and a
    // frame's batch puts a 4-byte header before each player's buffer.
    static constexpr uint32_t MAX_SEND_BYTES = 1019;

    virtual void SetNetworkMode(bool on) = 0;
    virtual void SetSendCallback(SendCallback callback) = 0; // null removes it
    // Replays every message of the stream from its position as sent by the player of the slot.
    virtual void ExecCommands(kxStreamIO& stream, int32_t senderSlot) = 0;
    // The messages ExecCommands would replay of these bytes (fillers aside; a message it could not read,
    // and with it the end of the replay, counts as one). The host bounds each player's messages in a
    // frame with it.
    virtual uint32_t CountMessages(const uint8_t* bytes, uint32_t size) const = 0;

protected:
    ~netgCommandStream() = default;
};
