#include "DISPLAY/DisplayWorld/dwDisplayManager.h"

#include "DISPLAY/DisplayFire/dfDisplayFireManager.h"
#include "DISPLAY/DisplayLevel/dlLevelManager.h"
#include "DISPLAY/DisplayWorld/dwAnimSynchronizer.h"
#include "DISPLAY/DisplayWorld/dwCursorManager.h"
#include "KXLIB/Graph3D/Disp/dispDev.h"
#include "KXLIB/Graph3D/LowLevel/mgEngineDx.h"
#include "PLATFORM/Device3D/pl3DTypes.h"
#include "SIMU/SimuAnim/sanMotionCache.h"

dwDisplayManager::dwDisplayManager()
    : m_cursorManager(nullptr)
    , m_fireManager(nullptr)
    , m_currentLightSet(nullptr)
{
    SetName("DisplayManager");
    s_instance = this;
}

dwDisplayManager::~dwDisplayManager()
{
    delete m_animSynchronizer;
    if (s_instance == this)
        s_instance = nullptr;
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

void dwDisplayManager::Render(mgCamera* camera, OverlayCallback overlay, void* context, const mgImageClass*)
{
    m_currentCamera = camera;
    m_renderTechnique = 1;
    mgEngineDx* engine = mgEngineDx::s_GetEngine();
    if (!engine || !engine->HasDevice())
        return;
    dispDev* dev = engine->GetDispDev();
    // The clear colour keeps its red, green and blue with alpha 0; no level: an ambient of 0.
    engine->SetClearColor(engine->GetClearColor() & 0x00FFFFFFu);
    const uint32_t ambient = 0;
    if (dev)
        dev->PushAmbient(&ambient);
    engine->BeginFrame();
    engine->ClearBackBuffer();
    engine->ClearZBuffer(1.0f);
    if (overlay)
        overlay(context);
    engine->EndFrame();
    engine->Present(nullptr, nullptr, nullptr);
    if (dev)
        dev->PopAmbient();
}
