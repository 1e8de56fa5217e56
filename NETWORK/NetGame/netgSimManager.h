#pragma once
// The lockstep side of a network game: it sends the orders the game-command manager writes, keeps the
// command buffers received for each simulation frame, and replays a frame's buffers through the
// game-command manager with network mode off, so that every peer, the sender included, carries out
// the same orders at the same frame. So far the sent buffers wait in an outbox for the connection,
// which comes with the network layer. Main thread only.
#include "KXLIB/Core/kxVector.h"

#include <cstdint>
#include <map>

class netgCommandStream;
class kxStreamIO;

class netgSimManager
{
public:
    static constexpr uint32_t MAX_COMMAND_BYTES = 1500; // the largest buffer sent

    struct Buffer
    {
        uint32_t frame = 0;
        int32_t sender = 0; // player slot that sent it
        kxVector<uint8_t> bytes;
    };

    // Installs s_SendCommands as the command manager's send callback (network mode stays as it is);
    // this becomes the manager that the callback sends through.
    void Init(netgCommandStream* commands);
    // Switches the command manager's network mode off and removes the callback.
    void Shutdown();
    void SetNetworkMode(bool on); // the command manager's network mode

    // The send callback: the bytes from the stream's start up to its position, with the current
    // frame, go to the outbox. A buffer of more than 1500 bytes is reported as "Huge command buffer!
    // %d bytes" with its length and not sent. Needs a memory stream.
    static void s_SendCommands(kxStreamIO* stream);

    void SetFrame(uint32_t frame) { m_frame = frame; }
    void SetLocalSlot(int32_t slot) { m_localSlot = slot; }
    // A buffer received for a frame from a player slot; kept in arrival order.
    void ReceiveCommands(uint32_t frame, int32_t sender, const uint8_t* bytes, uint32_t size);
    // Network mode off, every buffer received for the frame replayed in arrival order, network mode
    // on; the frame's buffers are then forgotten.
    void ExecuteFrame(uint32_t frame);

    kxVector<Buffer>& GetOutbox() { return m_outbox; }

    static netgSimManager* s_GetSending() { return s_sending; }

private:
    netgCommandStream* m_commands = nullptr;
    uint32_t m_frame = 0;
    int32_t m_localSlot = 0;
    kxVector<Buffer> m_outbox;
    std::map<uint32_t, kxVector<Buffer>> m_received; // by frame

    static netgSimManager* s_sending;
};
