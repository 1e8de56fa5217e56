#include "VIEW/ViewBase/vbaServices.h"

#include "VIEW/ViewBase/vbaInterfaceEventStack.h"

vbaServices::vbaServices() : m_inputOwner(nullptr), m_eventStack(nullptr), m_worldManager(nullptr) {}

vbaServices::~vbaServices()
{
    delete m_eventStack;
    if (s_instance == this)
        s_instance = nullptr;
}

bool vbaServices::Create()
{
    s_instance = this;
    if (!m_eventStack)
        m_eventStack = new vbaInterfaceEventStack;
    return true;
}
