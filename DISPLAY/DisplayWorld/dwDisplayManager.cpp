#include "DISPLAY/DisplayWorld/dwDisplayManager.h"

#include "DISPLAY/DisplayFire/dfDisplayFireManager.h"
#include "DISPLAY/DisplayLevel/dlLevelManager.h"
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
    delete m_levelManager;
    delete m_fireManager;
    delete m_cursorManager;
}

void dwDisplayManager::Build(swSimuManager* /*simuManager*/, snwSoundManager* /*soundManager*/)
{
    if (!m_cursorManager)
        m_cursorManager = new dwCursorManager;
    if (!m_fireManager)
        m_fireManager = new dfDisplayFireManager;
    if (!m_levelManager)
        m_levelManager = new dlLevelManager;
}

void dwDisplayManager::Update(const cglSFrameInfo*)
{
    ++m_frames;
}
