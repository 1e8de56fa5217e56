#include "DISPLAY/DisplayWorld/dwDisplayManager.h"

#include "DISPLAY/DisplayFire/dfDisplayFireManager.h"
#include "DISPLAY/DisplayWorld/dwCursorManager.h"

dwDisplayManager::dwDisplayManager()
    : m_cursorManager(nullptr)
    , m_fireManager(nullptr)
    , m_currentLightSet(nullptr)
{
    SetName("DisplayManager");
}

dwDisplayManager::~dwDisplayManager()
{
    delete m_fireManager;
    delete m_cursorManager;
}

void dwDisplayManager::Build(swSimuManager* /*simuManager*/, snwSoundManager* /*soundManager*/)
{
    if (!m_cursorManager)
        m_cursorManager = new dwCursorManager;
    if (!m_fireManager)
        m_fireManager = new dfDisplayFireManager;
}
