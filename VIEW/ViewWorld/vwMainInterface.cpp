#include "VIEW/ViewWorld/vwMainInterface.h"

#include "CORE/CoreGameLoop/cglScheduler.h"

#include "CORE/CoreConsole/ccConsole.h"
#include "KXLIB/Core/kxScreenLog.h"
#include "KXLIB/Graph3D/LowLevel/mgEngineDx.h"
#include "KXLIB/Graph3D/LowLevel/mgRasterManager.h"
#include "CORE/CoreKeyMap/ckKeyMapper.h"
#include "DISPLAY/DisplayLevel/dlBuildingManager.h"
#include "DISPLAY/DisplayWorld/dwCursorManager.h"
#include "DISPLAY/DisplayWorld/dwDisplayManager.h"
#include "DISPLAY/DisplayWorld/dwMouseCursor.h"
#include "PLATFORM/System/plKeyboard.h"
#include "KXLIB/Core/kxError.h"
#include "KXLIB/Core/kxPath.h"
#include "KXLIB/Graph3D/LowLevel/mgFontCtrl.h"
#include "KXLIB/OverlayWidget/moWidgetEffect.h"
#include "PLATFORM/Window/plWindow.h"
#include "PLATFORM/Window/plWindowScreen.h"
#include "WORLD/WorldBase/wbGlobalSettings.h"
#include "VIEW/View3D/v3CameraManager.h"
#include "VIEW/ViewBase/vbaInterfaceEventStack.h"
#include "VIEW/ViewBase/vbaServices.h"
#include "VIEW/ViewGame/vgGameInterface.h"
#include "VIEW/ViewGame/vgStateScoring.h"
#include "VIEW/ViewWorld/vwStateManager.h"
#include "WORLD/WorldBase/wbTag.h"

#include <algorithm>
#include <cstring>

namespace
{
// A language code names a folder: only a plain word may.
bool IsPlainCode(const char* code)
{
    const size_t length = code ? std::strlen(code) : 0;
    if (length == 0 || length > 16)
        return false;
    for (size_t i = 0; i < length; ++i)
    {
        const char c = code[i];
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-'))
            return false;
    }
    return true;
}

bool KeyHeld(int32_t key)
{
    return (plGetKeyState(key) & 0x8000) != 0;
}
} // namespace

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
    Init(); // publishes the widget manager and makes the root widget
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

    // The graphics catalogue: each database adds its entries (one that does not load is reported).
    for (const char* file : GRAPHIC_DATABASES)
        LoadGraphics(file);
    if (kxFileExists(kxString(BITMAP_GENERATOR_DATABASE), true))
        LoadGraphics(BITMAP_GENERATOR_DATABASE);
    LoadFonts();
    LoadLanguageTexts();

    kxERROR(kxERR_TRACE, "Load Overlay Tree");
    moTexturePageParams pages;
    pages.definitionsFile = TEXTURE_DEFINITIONS;
    pages.formatCode = TEXTURE_PAGE_FORMAT;
    pages.pageWidth = TEXTURE_PAGE_WIDTH;
    pages.pageHeight = TEXTURE_PAGE_HEIGHT;
    if (!LoadDescription(WIDGET_DESCRIPTION, pages))
        kxERROR(kxERR_FAILED, "vwMainInterface::LoadInterfaceData () : Cannot load file : %s", WIDGET_DESCRIPTION);

    // The pages are laid out for the design size: the tree follows the screen.
    if (mgEngineDx* engine = mgEngineDx::s_GetEngine())
    {
        int32_t width = 0, height = 0;
        engine->GetScreenSize(&width, &height);
        if (moWidget* root = GetRoot(); root && width > 0 && height > 0)
            root->ApplyAlignment(width, height, DESIGN_WIDTH, DESIGN_HEIGHT);
    }

    SetButtonAction(BUTTON_LEFT, MO_ACTION_PRIMARY);
    SetButtonAction(BUTTON_MIDDLE, MO_ACTION_THIRD);
    SetButtonAction(BUTTON_RIGHT, MO_ACTION_DRAG);
    m_stateManager->SetState(vbaSTATE_NONE, nullptr, 0);
}

void vwMainInterface::LoadFonts()
{
    mgEngineDx* engine = mgEngineDx::s_GetEngine();
    mgFontCtrl* fonts = engine ? engine->GetFontCtrl() : nullptr;
    for (const char* name : FONT_NAMES)
    {
        kxString path("Data/Fonte/");
        path += name;
        path += ".fnt";
        if (!kxFileExists(path, true))
        {
            kxERROR(kxERR_FAILED, "Font file '%s' not found.", path.GetText());
            continue;
        }
        // Widgets name fonts by file (TEXT_FONT): the loaded ones take the table's first places.
        if (mgFontDx* font = fonts ? fonts->LoadFont(path.GetText(), 256, 0, 3) : nullptr)
            GetFontTable().AddFont(path.GetText(), font);
    }
}

kxString vwMainInterface::s_LanguageFilePath(const char* code)
{
    const bool plain = IsPlainCode(code);
    if (!plain)
        kxERROR(kxERR_FAILED, "Invalid language key '%s' ignored", code ? code : "");
    const char* language = plain ? code : "ENG";
    kxString first;
    first.Format("Data/Localize/Lang_%s/GameTraductionDB_%s.loc", language, language);
    if (kxFileExists(first, true))
        return first;
    kxString second;
    second.Format("Data/Localize/GameTraductionDB_%s.loc", language);
    if (kxFileExists(second, true))
        return second;
    kxERROR(kxERR_FAILED, "Localization file '%s' not found.", first.GetText());
    return kxString("Data/Localize/Lang_ENG/GameTraductionDB_ENG.loc");
}

void vwMainInterface::LoadLanguageTexts()
{
    const wbGlobalSettings* settings = wbGlobalSettings::s_Get();
    const char* language = settings ? settings->GetString("Language") : nullptr;
    const kxString path = s_LanguageFilePath(language && *language ? language : "ENG");
    kxERROR(kxERR_TRACE, "Load Traduction");
    if (!LoadTexts(path.GetText()))
        return; // the reader reported why
    kxERROR(kxERR_TRACE, "Resolve Traduction sub-keys");
    // Twice: the sub-keys that the first pass inserted are expanded by the second.
    GetTextManager().ResolveSubKeys();
    GetTextManager().ResolveSubKeys();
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
    moWidgetManager::Update();
    // The widget effects: the game time of the frame capped at 0.1 s, and the real time (without a
    // frame record, the widgets' own frame time for both).
    if (moWidgetEffectManager* effects = GetEffectManager())
    {
        const float real = frame ? frame->dt : GetFrameTime() * 0.001f;
        const float game = frame ? (frame->clockPaused ? 0.0f : frame->dt * frame->clockScale) : real;
        effects->Update(std::min(game, 0.1f), real);
    }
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
    // The buildings' fade objects fade only before the play camera.
    if (v3CameraManager* cameras = v3CameraManager::s_GetInstance())
        dlBuildingManager::s_SetActiveCameraIndex(cameras->GetCurrentIndex());
    // The level is drawn from the play camera while a level is loaded.
    dwDisplayManager* display = dwDisplayManager::s_GetInstance();
    if (!display)
        return;
    mgCamera* camera = nullptr;
    if (m_cameraManager && display->GetLevelLoaded())
        camera = m_cameraManager->GetPlayCamera()->GetRenderCamera();
    display->Render(camera, &vwMainInterface::s_DrawOverlay, this, nullptr);
}

void vwMainInterface::s_DrawOverlay(void* context)
{
    // In this order: the widgets with their tooltip, the console, the on-screen log, the frame
    // statistics, then the mouse cursor at the pointer, over everything (the selection rectangle joins
    // as the interface grows).
    auto* self = static_cast<vwMainInterface*>(context);
    if (self)
        self->moWidgetManager::Render();
    if (ccConsole* console = ccConsole::s_GetConsole())
        console->Draw();
    mgEngineDx* engine = mgEngineDx::s_GetEngine();
    if (kxScreenLog* log = engine ? engine->GetScreenLog() : nullptr)
        log->Draw();
    if (self && self->m_showRasters && self->m_scheduler)
        self->m_scheduler->GetProfiler()->Draw();
    const dwDisplayManager* display = dwDisplayManager::s_GetInstance();
    const dwCursorManager* cursors = display ? display->GetCursorManager() : nullptr;
    if (dwMouseCursor* mouse = cursors ? cursors->GetMouseCursor() : nullptr; mouse && self && self->m_mouseX >= 0)
    {
        const float position[2] = {float(self->m_mouseX), float(self->m_mouseY)};
        mouse->Draw(position);
    }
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

bool vwMainInterface::s_OnWindowMessage(uint32_t window, uint32_t message, plWPARAM wParam, plLPARAM lParam)
{
    if (s_instance)
        return s_instance->OnWindowMessage(window, message, wParam, lParam);
    // Without the interface only the console takes keys.
    if (message == plWM_KEYDOWN)
        if (ccConsole* console = ccConsole::s_GetConsole())
            console->OnKeyDown(static_cast<uint32_t>(wParam), static_cast<uint32_t>(lParam));
    return message == plWM_KEYDOWN || message == plWM_KEYUP || message == plWM_CHAR;
}

bool vwMainInterface::ToRenderWindow(uint32_t window, bool screen, int32_t& x, int32_t& y)
{
    mgEngineDx* engine = mgEngineDx::s_GetEngine();
    const uint32_t render = engine ? engine->GetDeviceWindow() : 0;
    if (render == 0)
        return false;
    if (!screen && !plClientToScreen(window, &x, &y))
        return false;
    int32_t left = 0, top = 0, width = 0, height = 0;
    if (!plClientToScreen(render, &left, &top) || !plGetClientSize(render, &width, &height))
        return false;
    if (x < left || y < top || x >= left + width || y >= top + height)
        return false;
    x -= left;
    y -= top;
    return true;
}

bool vwMainInterface::OnWindowMessage(uint32_t window, uint32_t message, plWPARAM wParam, plLPARAM lParam)
{
    ccConsole* console = ccConsole::s_GetConsole();
    const bool consoleOpen = console && console->IsVisible();
    switch (message)
    {
    case plWM_KEYDOWN:
    {
        if (console)
        {
            console->OnKeyDown(static_cast<uint32_t>(wParam), static_cast<uint32_t>(lParam));
            if (consoleOpen || console->IsVisible())
                return true; // typed into the console, or its toggle
        }
        const uint16_t key = static_cast<uint16_t>(wParam);
        OnKeyDown(key);
        if (m_keyMapper)
            m_keyMapper->OnKeyDown(key, KeyHeld(plVK_SHIFT), KeyHeld(plVK_MENU), KeyHeld(plVK_CONTROL));
        return true;
    }
    case plWM_KEYUP:
    {
        const uint16_t key = static_cast<uint16_t>(wParam);
        if (!consoleOpen)
            OnKeyUp(key);
        // Releases always reach the key mapper, so no key stays held in it while the console is open.
        if (m_keyMapper)
            m_keyMapper->OnKeyUp(key, false, false, false);
        return true;
    }
    case plWM_CHAR:
        if (!consoleOpen)
            OnChar(static_cast<int32_t>(static_cast<uint16_t>(wParam)));
        return true;
    case plWM_MOUSEWHEEL:
    {
        int32_t x = plGetXParam(lParam), y = plGetYParam(lParam);
        if (ToRenderWindow(window, true, x, y))
            OnMouseWheel(plGetWheelDelta(wParam));
        return true;
    }
    default: break;
    }
    if (message < plWM_MOUSEMOVE || message > plWM_MBUTTONDBLCLK)
        return false;
    int32_t x = plGetXParam(lParam), y = plGetYParam(lParam);
    if (!ToRenderWindow(window, false, x, y))
        return true; // outside the render window: nobody's
    switch (message)
    {
    case plWM_MOUSEMOVE:
        m_mouseInside = true;
        m_mouseX = x;
        m_mouseY = y;
        OnMouseMove(x, y);
        break;
    case plWM_LBUTTONDOWN: OnButtonDown(BUTTON_LEFT); break;
    case plWM_LBUTTONUP: OnButtonUp(BUTTON_LEFT); break;
    case plWM_LBUTTONDBLCLK: OnButtonDoubleClick(BUTTON_LEFT); break;
    case plWM_RBUTTONDOWN: OnButtonDown(BUTTON_RIGHT); break;
    case plWM_RBUTTONUP: OnButtonUp(BUTTON_RIGHT); break;
    case plWM_RBUTTONDBLCLK: OnButtonDoubleClick(BUTTON_RIGHT); break;
    case plWM_MBUTTONDOWN: OnButtonDown(BUTTON_MIDDLE); break;
    case plWM_MBUTTONUP: OnButtonUp(BUTTON_MIDDLE); break;
    case plWM_MBUTTONDBLCLK: OnButtonDoubleClick(BUTTON_MIDDLE); break;
    default: break;
    }
    return true;
}
