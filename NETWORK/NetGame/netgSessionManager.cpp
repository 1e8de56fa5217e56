#include "NETWORK/NetGame/netgSessionManager.h"

#include "KXLIB/Core/kxError.h"

netgSessionManager::netgSessionManager()
{
    s_instance = this;
}

netgSessionManager::~netgSessionManager()
{
    if (s_instance == this)
        s_instance = nullptr;
}

void netgSessionManager::SendEndSim(bool success)
{
    m_endSent = true;
    m_lastEndSuccess = success;
    ++m_endSims;
}

bool netgSessionManager::Connect(const char* address, const char*)
{
    kxERROR(kxERR_FAILED, "Network play is not available (connect to '%s')", address ? address : "");
    return false;
}

bool netgSessionManager::CreateServer(const char* bindAddress, const char*, int32_t)
{
    kxERROR(kxERR_FAILED, "Network play is not available (server on '%s')", bindAddress ? bindAddress : "");
    return false;
}

void netgSessionManager::CreateGameClient()
{
    ++m_clientGames;
}

void netgSessionManager::ResetStatus()
{
    m_state = 0;
    m_endSent = false;
}

void netgSessionManager::OnEndSim(bool success, float delaySeconds)
{
    if (m_endTimer.armed)
        return;
    m_endTimer.armed = true;
    m_endTimer.delay = delaySeconds;
    m_endTimer.start = 0;
    m_endTimer.success = success;
}
