#include "NETWORK/NetGame/netgSimManager.h"

#include "KXLIB/Core/kxError.h"
#include "KXLIB/Core/kxStreamBin.h"
#include "NETWORK/NetGame/netgCommandStream.h"

netgSimManager* netgSimManager::s_sending = nullptr;

void netgSimManager::Init(netgCommandStream* commands)
{
    m_commands = commands;
    s_sending = this;
    if (m_commands)
        m_commands->SetSendCallback(&s_SendCommands);
}

void netgSimManager::Shutdown()
{
    if (m_commands)
    {
        m_commands->SetNetworkMode(false);
        m_commands->SetSendCallback(nullptr);
    }
    if (s_sending == this)
        s_sending = nullptr;
    m_commands = nullptr;
}

void netgSimManager::SetNetworkMode(bool on)
{
    if (m_commands)
        m_commands->SetNetworkMode(on);
}

void netgSimManager::s_SendCommands(kxStreamIO* stream)
{
    auto* bin = dynamic_cast<kxStreamBin*>(stream);
    netgSimManager* self = s_sending;
    if (!bin || !self)
        return;
    const uint32_t size = bin->GetPosition();
    if (size > MAX_COMMAND_BYTES)
    {
        kxERROR(kxERR_FAILED, "Huge command buffer! %d bytes", static_cast<int32_t>(size));
        return;
    }
    Buffer b;
    b.frame = self->m_frame;
    b.sender = self->m_localSlot;
    b.bytes.assign(bin->GetBuffer(), bin->GetBuffer() + size);
    self->m_outbox.push_back(std::move(b));
}

void netgSimManager::ReceiveCommands(uint32_t frame, int32_t sender, const uint8_t* bytes, uint32_t size)
{
    Buffer b;
    b.frame = frame;
    b.sender = sender;
    if (bytes && size)
        b.bytes.assign(bytes, bytes + size);
    m_received[frame].push_back(std::move(b));
}

void netgSimManager::ExecuteFrame(uint32_t frame)
{
    auto it = m_received.find(frame);
    if (it == m_received.end() || !m_commands)
        return;
    kxVector<Buffer> buffers;
    buffers.swap(it->second);
    m_received.erase(it);
    SetNetworkMode(false);
    kxStreamBin stream;
    for (Buffer& b : buffers)
    {
        if (b.bytes.empty())
            continue;
        stream.CopyFrom(b.bytes.data(), static_cast<uint32_t>(b.bytes.size()), 0);
        m_commands->ExecCommands(stream, b.sender);
    }
    SetNetworkMode(true);
}
