#include "VIEW/ViewWorld/vwMainInterface.h"

#include "CORE/CoreGameLoop/cglScheduler.h"

#include "CORE/CoreConsole/ccConsole.h"
#include "KXLIB/Core/kxScreenLog.h"
#include "KXLIB/Graph3D/LowLevel/mgEngineDx.h"
#include "KXLIB/Graph3D/LowLevel/mgRasterManager.h"
#include "CORE/CoreKeyMap/ckKeyMapper.h"
#include "DISPLAY/DisplayWorld/dwDisplayManager.h"
#include "PLATFORM/System/plKeyboard.h"
#include "KXLIB/Core/kxError.h"
#include "VIEW/View3D/v3CameraManager.h"
#include "VIEW/ViewBase/vbaInterfaceEventStack.h"
#include "VIEW/ViewBase/vbaServices.h"
#include "VIEW/ViewGame/vgGameInterface.h"
#include "VIEW/ViewGame/vgStateScoring.h"
#include "VIEW/ViewWorld/vwStateManager.h"
#include "WORLD/WorldBase/wbTag.h"

vwMainInterface* vwMainInterface::s_CreateInstance()
{
    if (s_instance)
        return s_instance;
    s_instance = new vwMainInterface;
    return s_instance;
}

void vwMainInterface::s_DestroyInstance()
{
    delete s_instance; // the destructor clears the pointer
}

vwMainInterface::vwMainInterface()
{
    m_services = new vbaServices;
    m_services->Create();
    m_stateManager = new vwStateManager;
    m_stateManager->Init(m_services->GetEventStack());
    m_cameraManager = new v3CameraManager;
    m_gameInterface = new vgGameInterface;
    m_keyMapper = new ckKeyMapper;
    m_keyMapper->Load(KEY_MAPPER_FILE);
}

vwMainInterface::~vwMainInterface()
{
    delete m_keyMapper;
    delete m_gameInterface;
    delete m_cameraManager;
    delete m_stateManager; // gives its consumer bit back before the stack goes
    delete m_services;
    if (s_instance == this)
        s_instance = nullptr;
}

void vwMainInterface::LoadInterfaceData(cglScheduler* scheduler)
{
    m_scheduler = scheduler;
    m_stateManager->SetGameClock(scheduler ? scheduler->GetGameClock() : nullptr);
    m_stateManager->SetState(vbaSTATE_NONE, nullptr, 0);
}

bool vwMainInterface::StartMenuInterface(const char* page)
{
    kxERROR(kxERR_TRACE, "StartMenuInterface");
    m_mode = MODE_MENU;
    m_stateManager->SetState(vbaSTATE_GENERIC_PAGE, page, 0);
    return true;
}

void vwMainInterface::StopMenuInterface(int32_t keepState)
{
    m_mode = MODE_NONE;
    if (!keepState)
        m_stateManager->SetState(vbaSTATE_NONE, nullptr, 0);
}

bool vwMainInterface::StartGameInterface(int32_t viewState)
{
    kxERROR(kxERR_TRACE, "StartGameInterface");
    m_mode = MODE_GAME;
    if (viewState != vbaSTATE_NONE)
        m_stateManager->SetState(viewState, nullptr, 0);
    return true;
}

void vwMainInterface::StopGameInterface()
{
    m_stateManager->SetState(vbaSTATE_NONE, nullptr, 0);
    m_mode = MODE_NONE;
}

void vwMainInterface::ResetInterface()
{
    m_stateManager->ResetState();
}

void vwMainInterface::InitMission()
{
    m_gameInterface->InitMission();
    ++m_missionStarts;
}

void vwMainInterface::Update(const cglSFrameInfo* frame)
{
    if (m_keyMapper)
        m_keyMapper->Update();
    if (vbaInterfaceEventStack* events = m_services->GetEventStack())
        events->Update();
    if (m_mode == MODE_MENU || m_mode == MODE_GAME)
        m_stateManager->Update(frame);
    // A state entered since the last update: the scoring state has its entry.
    if (m_stateManager->GetEnterCount() != m_seenEnters)
    {
        m_seenEnters = m_stateManager->GetEnterCount();
        if (m_stateManager->GetState() == vbaSTATE_SCORING)
            vgStateScoring::s_Enter();
    }
    // The cinematics panel runs while the cinematic state is current.
    m_gameInterface->GetMainPanel()->GetPanelGame()->GetCinematics()->Activate(m_stateManager->GetState() ==
                                                                                 vbaSTATE_CINEMATICS);
}

void vwMainInterface::Render(const cglSFrameInfo*)
{
    ++m_renders;
    if (dwDisplayManager* display = dwDisplayManager::s_GetInstance())
        display->Render(nullptr, &vwMainInterface::s_DrawOverlay, this, nullptr);
}

void vwMainInterface::s_DrawOverlay(void* context)
{
    // In this order: the console, the on-screen log, the frame statistics (widgets, cursors and the
    // selection rectangle join as the interface grows).
    if (ccConsole* console = ccConsole::s_GetConsole())
        console->Draw();
    mgEngineDx* engine = mgEngineDx::s_GetEngine();
    if (kxScreenLog* log = engine ? engine->GetScreenLog() : nullptr)
        log->Draw();
    auto* self = static_cast<vwMainInterface*>(context);
    if (self && self->m_showRasters && self->m_scheduler)
        self->m_scheduler->GetProfiler()->Draw();
}

void vwMainInterface::HandleControllerEvent(wbEvent* event)
{
    if (!event)
        return;
    ++m_controllerEvents;
    m_lastControllerEvent = event->type;
}

bool vwMainInterface::Serialize(kxStreamIO& stream, uint32_t version)
{
    uint8_t stored = VERSION;
    return wbSerializeTag(stream, wbTAG_BEGIN) && wbSerializeVersion(stream, VERSION, &stored) &&
           m_stateManager->Serialize(stream, version) && wbSerializeTag(stream, wbTAG_END);
}

void vwMainInterface::s_OnWindowMessage(uint32_t, uint32_t message, plWPARAM wParam, plLPARAM lParam)
{
    if (message != plWM_KEYDOWN && message != plWM_KEYUP)
        return;
    ccConsole* console = ccConsole::s_GetConsole();
    if (message == plWM_KEYDOWN && console)
        console->OnKeyDown(static_cast<uint32_t>(wParam), static_cast<uint32_t>(lParam));
    if (!s_instance || !s_instance->m_keyMapper)
        return;
    const uint16_t key = static_cast<uint16_t>(wParam);
    const bool shift = (plGetKeyState(plVK_SHIFT) & 0x8000) != 0;
    const bool alt = (plGetKeyState(plVK_MENU) & 0x8000) != 0;
    const bool control = (plGetKeyState(plVK_CONTROL) & 0x8000) != 0;
    if (message == plWM_KEYUP)
        s_instance->m_keyMapper->OnKeyUp(key, shift, alt, control);
    else if (!console || !console->IsVisible())
        s_instance->m_keyMapper->OnKeyDown(key, shift, alt, control);
}
