#include "NETWORK/NetAppli/netaNetworkController.h"

#include "NETWORK/NetGame/netgSessionManager.h"

uint8_t netaNetworkGameFlag = 0;

netaNetworkController::~netaNetworkController()
{
    Shutdown();
}

void netaNetworkController::Init(cglScheduler* scheduler, vwMainInterface* mainInterface)
{
    m_scheduler = scheduler;
    m_mainInterface = mainInterface;
    if (!m_sessionManager)
        m_sessionManager = new netgSessionManager;
}

void netaNetworkController::Update(const cglSFrameInfo*)
{
    ++m_updates;
}

void netaNetworkController::s_Pump()
{
    ++s_pumps;
}

void netaNetworkController::Shutdown()
{
    netaNetworkGameFlag = 0;
    delete m_sessionManager;
    m_sessionManager = nullptr;
}
