#include "DISPLAY/DisplayWorld/dwDisplayManager.h"

#include "DISPLAY/DisplayFire/dfDisplayFireManager.h"
#include "DISPLAY/DisplayLevel/dlLevelManager.h"
#include "DISPLAY/DisplayWorld/dwAnimSynchronizer.h"
#include "DISPLAY/DisplayWorld/dwCursorManager.h"
#include "SIMU/SimuAnim/sanMotionCache.h"

dwDisplayManager::dwDisplayManager()
    : m_cursorManager(nullptr)
    , m_fireManager(nullptr)
    , m_currentLightSet(nullptr)
{
    SetName("DisplayManager");
}

dwDisplayManager::~dwDisplayManager()
{
    delete m_animSynchronizer;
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
    if (!m_animSynchronizer)
        m_animSynchronizer = new dwAnimSynchronizer;
}

void dwDisplayManager::Update(const cglSFrameInfo* frame)
{
    ++m_frames;
    if (m_animSynchronizer)
        m_animSynchronizer->Update(frame);
    if (sanMotionCache* cache = sanMotionCache::s_Get())
        cache->Collect(frame);
}
