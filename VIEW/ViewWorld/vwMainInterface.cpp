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
#include "KXLIB/Overlay/moWin32Manager.h"
#include "KXLIB/OverlayWidget/moWidgetEffect.h"
#include "PLATFORM/Window/plWindow.h"
#include "PLATFORM/Window/plWindowScreen.h"
#include "WORLD/WorldBase/wbGlobalSettings.h"
#include "VIEW/View3D/v3CameraManager.h"
#include "VIEW/View3D/v3CursorGrab.h"
#include "VIEW/View3D/v3CursorManager.h"
#include "VIEW/View3D/v3CursorPlay.h"
#include "VIEW/ViewPanel/vpMainPanel.h"
#include "VIEW/ViewBase/vbaInterfaceEventStack.h"
#include "VIEW/ViewBase/vbaPage.h"
#include "VIEW/ViewBase/vbaPanel.h"
#include "VIEW/ViewBase/vbaMessageBox.h"
#include "VIEW/ViewBase/vbaServices.h"
#include "VIEW/ViewGame/vgGameInterface.h"
#include "VIEW/ViewMenu/vmMenuInterface.h"
#include "VIEW/ViewMenu/vmPageVideo.h"
#include "VIEW/ViewMenu/vmPageOptions.h"
#include "VIEW/ViewWorld/vwStateManager.h"
#include "WORLD/WorldBase/wbTag.h"
#include "WORLD/WorldBase/wpPropertySet.h"
#include "SIMU/SimuBase/sbMissionSettings.h"
#include "SIMU/SimuBase/sbSimuSettings.h"
#include "KXLIB/Core/kxInstruction.h"
#include "KXLIB/Core/kxStreamIO.h"
#include "KXLIB/Core/kxVString.h"
#include "CORE/CoreGameLoop/cglGameClock.h"

#include <algorithm>
#include <cmath>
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

kxInstructionDeclWithData MakeCommand(const char* name, kxInstructionCallbackWithData callback, void* user,
                                      const char* help)
{
    kxInstructionDeclWithData record{};
    std::strncpy(record.name, name, sizeof record.name - 1);
    record.callback = callback;
    record.minParams = 0;
    record.maxParams = -1; // the command reports a wrong count itself
    record.userData = user;
    std::strncpy(record.help, help, sizeof record.help - 1);
    return record;
}

void ScreenMessage(const char* text)
{
    if (kxScreenLog* log = kxScreenLog::s_GetInstance())
        log->AddLine(text, vwMainInterface::COMMAND_MESSAGE_TIME);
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
    // The global list of every panel and page first, so that the services' message box is listed.
    m_panels = new vbaPanelList;
    m_menuInterface = new vmMenuInterface;
    m_services = new vbaServices;
    m_services->Create();
    m_menuInterface->Init(m_services, m_panels); // the pages, listed before the game interface looks for them
    // The loading page renders the interface between the loader's steps.
    vmGetMenuHooks().renderInterface = [] {
        if (s_instance)
            s_instance->Render(nullptr);
    };
    m_gameInterface = new vgGameInterface;
    m_gameInterface->Create(m_services, m_panels);
    m_stateManager = new vwStateManager;
    m_stateManager->Init(m_services->GetEventStack(), m_services, m_gameInterface->GetMainPanel(), m_panels);
    m_keyMapper = new ckKeyMapper;
    m_properties = new wpPropertySet;
    m_properties->DeclareS32(PROPERTY_GROUP, "Mouse X", &m_mouseX, wpFLAG_KEPT, "Pointer x in the render window");
    m_properties->DeclareS32(PROPERTY_GROUP, "Mouse Y", &m_mouseY, wpFLAG_KEPT, "Pointer y in the render window");
    CommonInit();
}

void vwMainInterface::CommonInit()
{
    m_keyMapper->Load(KEY_MAPPER_FILE);
    // The camera manager is the main panel's; its cameras exist from the start (the console and the
    // camera natives reach them in any mode).
    m_cameraManager = m_gameInterface->GetMainPanel()->GetCameraManager();
    if (m_cameraManager)
        m_cameraManager->Init(m_keyMapper, m_services);
    static constexpr ckKeyMapCallback callbacks[12] = {&s_OnShowRasters, &s_OnEscape,     &s_OnPauseGame,
                                                       &s_OnPauseGame,   &s_OnDelete,     &s_OnSpeedUp,
                                                       &s_OnSpeedDown,   &s_OnGrabPlane,  &s_OnGrabGround,
                                                       &s_OnGrabNormal,  &s_OnShowProfile, &s_OnProfileReset};
    // An action the file lacks is reported by the key mapper and stays unbound.
    for (size_t i = 0; i < std::size(KEY_ACTIONS); ++i)
        m_keyMapper->BindAction(KEY_ACTIONS[i], callbacks[i], this);
}

vwMainInterface::~vwMainInterface()
{
    // The cameras and cursors unbind their key actions before the key mapper goes.
    m_gameInterface->GetMainPanel()->Release();
    m_cameraManager = nullptr;
    delete m_keyMapper;
    delete m_gameInterface;
    delete m_stateManager; // gives its consumer bit back before the stack goes
    delete m_services;
    delete m_menuInterface; // its pages leave the list
    delete m_panels;
    delete m_properties;
    if (s_instance == this)
        s_instance = nullptr;
}

void vwMainInterface::LoadInterfaceData(cglScheduler* scheduler)
{
    m_scheduler = scheduler;
    m_stateManager->SetGameClock(scheduler ? scheduler->GetGameClock() : nullptr);
    m_services->SetGameClock(scheduler ? scheduler->GetGameClock() : nullptr);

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

    HookWidgets();
    RegisterCommands();
    SetButtonAction(BUTTON_LEFT, MO_ACTION_PRIMARY);
    SetButtonAction(BUTTON_MIDDLE, MO_ACTION_THIRD);
    SetButtonAction(BUTTON_RIGHT, MO_ACTION_DRAG);
    m_services->Init(m_keyMapper);
    m_stateManager->SetState(vbaSTATE_NONE, nullptr, 0);
    m_unicodeInput = true; // the window layer gives characters as UTF-16 units
}

void vwMainInterface::HookWidgets()
{
    if (moWidget* frame = FindWidget(MAIN_FRAME))
    {
        frame->CreateCallbacks();
        frame->GetCallbacks()->onMouseMove = &s_OnMainFrameMove;
        frame->GetCallbacks()->onButtonDown = &s_OnMainFrameDown;
        frame->GetCallbacks()->onButtonUp = &s_OnMainFrameUp;
    }
    if (moWidget* backdrop = FindWidget(BACKDROP))
    {
        backdrop->CreateCallbacks();
        backdrop->GetCallbacks()->onDrawCustom = &s_OnBackdropDraw;
    }
}

void vwMainInterface::RegisterCommands()
{
    // Without an instruction table (tools and tests without a console) there is nowhere to register.
    if (m_commandsRegistered || !kxInstruction::s_GetInstance())
        return;
    m_commandsRegistered = ccConsole::RegisterCommand(MakeCommand("Mode", &s_OnModeCommand, this, "Mode [play | dev]")) &&
                           ccConsole::RegisterCommand(
                               MakeCommand("Camera", &s_OnCameraCommand, this, "Camera [play | dev | free | target]"));
}

void vwMainInterface::s_OnModeCommand(const kxVString& words, void*)
{
    // The live interface, never the registered pointer: the table may keep an earlier registration.
    vwMainInterface* self = s_instance;
    if (words.size() != 2)
    {
        ScreenMessage("No mode specified. Command aborted.");
        return;
    }
    const kxString& mode = words[1];
    int32_t state = -1;
    if (mode.EqualsNoCase("dev"))
    {
        if (const sbSimuSettings* simu = sbSimuSettings::s_Get(); simu && simu->networkGame)
        {
            ScreenMessage(REFUSED_DEV_MODE);
            return;
        }
        state = vbaSTATE_BUY;
    }
    else if (mode.EqualsNoCase("play"))
        state = vbaSTATE_PLAY;
    if (state < 0)
    {
        kxString text;
        text.Format("Unknown mode %s", mode.GetText());
        ScreenMessage(text.GetText());
        return;
    }
    if (vbaInterfaceEventStack* events = self ? self->m_services->GetEventStack() : nullptr)
        events->PushChangeState(state, nullptr, 0);
}

void vwMainInterface::s_OnCameraCommand(const kxVString& words, void*)
{
    vwMainInterface* self = s_instance;
    if (words.size() != 2)
    {
        ScreenMessage("No mode specified. Command aborted.");
        return;
    }
    static constexpr const char* names[4] = {"free", "dev", "play", "target"};
    const kxString& name = words[1];
    for (int32_t index = 0; index < 4; ++index)
        if (name.EqualsNoCase(names[index]))
        {
            if (self && self->m_cameraManager)
                self->m_cameraManager->SetCamera(index, "", true);
            return;
        }
    kxString text;
    text.Format("Unknown camera %s", name.GetText());
    ScreenMessage(text.GetText());
}

void vwMainInterface::s_OnShowRasters(uint32_t, void* context)
{
    auto* self = static_cast<vwMainInterface*>(context);
    self->m_showRasters = !self->m_showRasters;
}

void vwMainInterface::s_OnShowProfile(uint32_t, void* context)
{
    auto* self = static_cast<vwMainInterface*>(context);
    self->m_showProfile = !self->m_showProfile;
}

void vwMainInterface::s_OnProfileReset(uint32_t, void*) {}

void vwMainInterface::s_OnEscape(uint32_t, void* context)
{
    auto* self = static_cast<vwMainInterface*>(context);
    if (self->m_stateManager->GetState() == vbaSTATE_PLAY)
        self->m_gameInterface->GetMainPanel()->GetPanelGame()->OnEscape();
    else if (self->m_stateManager->GetState() == vbaSTATE_GENERIC_PAGE)
        return; // a page of the game menu: play, and its cursor with the selection, wait behind it
    else if (self->m_mode == MODE_GAME)
    {
        // The current 3D cursor lets go of its input (the grab cursor puts back what it drags).
        vpMainPanel* panel = self->m_gameInterface ? self->m_gameInterface->GetMainPanel() : nullptr;
        v3CursorManager* cursors = panel ? panel->GetCursorManager() : nullptr;
        if (v3Cursor3D* cursor = cursors ? cursors->GetCurrentCursor() : nullptr)
            cursor->ReleaseInput();
        else
            self->m_services->SetInputOwner(nullptr);
    }
}

void vwMainInterface::s_OnPauseGame(uint32_t, void* context)
{
    auto* self = static_cast<vwMainInterface*>(context);
    if (self->m_stateManager->GetState() != vbaSTATE_PLAY)
        return;
    if (const sbSimuSettings* simu = sbSimuSettings::s_Get(); simu && simu->networkGame)
        return;
    if (self->m_gameInterface->GetMainPanel()->GetPanelGame()->IsGameMenuShown())
        return;
    cglGameClock* clock = self->m_scheduler ? self->m_scheduler->GetGameClock() : nullptr;
    if (!clock)
        return;
    if (clock->IsPaused())
        clock->Resume();
    else
        clock->Pause();
}

void vwMainInterface::s_OnDelete(uint32_t, void* context)
{
    auto* self = static_cast<vwMainInterface*>(context);
    if (self->m_mode == MODE_MENU || !self->m_gameInterface)
        return;
    const std::vector<uint32_t> selection(self->m_services->GetSelectionList().begin(),
                                          self->m_services->GetSelectionList().end());
    self->m_gameInterface->GetMainPanel()->Reset();
    if (self->m_stateManager->GetState() == vbaSTATE_BUY && s_entityDeleter && !selection.empty())
        s_entityDeleter(s_deleterContext, selection.data(), static_cast<uint32_t>(selection.size()));
}

void vwMainInterface::ChangeGameSpeed(int32_t points)
{
    const int32_t state = m_stateManager->GetState();
    if (!m_gameInterface || (state != vbaSTATE_PLAY && state != vbaSTATE_BUY))
        return;
    cglGameClock* clock = m_scheduler ? m_scheduler->GetGameClock() : nullptr;
    if (!clock)
        return;
    const int32_t percent = static_cast<int32_t>(std::lround(clock->GetScale() * 100.0f));
    clock->SetScale(static_cast<float>(std::max(percent + points, 0)) * 0.01f);
}

void vwMainInterface::s_OnSpeedUp(uint32_t, void* context)
{
    static_cast<vwMainInterface*>(context)->ChangeGameSpeed(1);
}

void vwMainInterface::s_OnSpeedDown(uint32_t, void* context)
{
    static_cast<vwMainInterface*>(context)->ChangeGameSpeed(-1);
}

void vwMainInterface::ApplyGrabPlacement() const
{
    v3CursorManager* cursors = GameCursors();
    if (v3CursorGrab* grab = cursors ? cursors->GetGrabCursor() : nullptr)
    {
        grab->SetOnGround(m_grabOnGround);
        grab->SetAlignToNormal(m_grabAlignToNormal);
    }
}

void vwMainInterface::s_OnGrabPlane(uint32_t, void* context)
{
    auto* self = static_cast<vwMainInterface*>(context);
    self->m_grabOnGround = false;
    self->ApplyGrabPlacement();
}

void vwMainInterface::s_OnGrabGround(uint32_t, void* context)
{
    auto* self = static_cast<vwMainInterface*>(context);
    self->m_grabOnGround = true;
    self->m_grabAlignToNormal = false;
    self->ApplyGrabPlacement();
}

void vwMainInterface::s_OnGrabNormal(uint32_t, void* context)
{
    auto* self = static_cast<vwMainInterface*>(context);
    self->m_grabOnGround = true;
    self->m_grabAlignToNormal = true;
    self->ApplyGrabPlacement();
}

namespace
{
// The modifier keys of the keyboard and the buttons of the widget manager's input state.
void RefreshKeys(vbaInputSnapshot& input, const T_MO_INPUT_STATE& state)
{
    input.shift = KeyHeld(plVK_SHIFT);
    input.alt = KeyHeld(plVK_MENU);
    input.ctrl = KeyHeld(plVK_CONTROL);
    input.left = state.down[moWidgetManager::BUTTON_LEFT];
    input.middle = state.down[moWidgetManager::BUTTON_MIDDLE];
    input.right = state.down[moWidgetManager::BUTTON_RIGHT];
}
} // namespace

bool vwMainInterface::s_OnMainFrameMove(moWidget*, const T_MO_INPUT_STATE& state)
{
    vwMainInterface* self = s_instance;
    if (!self)
        return false;
    // In every mode the services keep the pointer and the keys of the moment.
    vbaInputSnapshot& input = self->m_services->GetInput();
    input.mouseX = static_cast<float>(state.x);
    input.mouseY = static_cast<float>(state.y);
    input.motionX = static_cast<float>(state.dx);
    input.motionY = static_cast<float>(state.dy);
    input.wheel = static_cast<float>(state.wheel);
    RefreshKeys(input, state);
    if (v3CursorManager* cursors = self->GameCursors())
        cursors->OnMouseMove(state.x, state.y);
    return false;
}

bool vwMainInterface::s_OnMainFrameDown(moWidget*, E_MO_ACTION action, const T_MO_INPUT_STATE& state)
{
    vwMainInterface* self = s_instance;
    if (!self || self->m_mode == MODE_MENU)
        return false;
    vbaInputSnapshot& input = self->m_services->GetInput();
    RefreshKeys(input, state);
    if (action == MO_ACTION_DRAG)
        input.heldButtons |= vbaInputSnapshot::HELD_RIGHT;
    else if (action == MO_ACTION_THIRD)
        input.heldButtons |= vbaInputSnapshot::HELD_MIDDLE;
    if (v3CursorManager* cursors = self->GameCursors())
    {
        // A double click comes as a press that is not a fresh one: only the primary button tells it
        // apart; a second right or middle press is a press like the first (two quick orders).
        if (action == MO_ACTION_PRIMARY)
            state.pressed[BUTTON_LEFT] ? cursors->OnLeftButtonDown() : cursors->OnLeftDoubleClick();
        else if (action == MO_ACTION_DRAG)
            cursors->OnRightButtonDown();
        else if (action == MO_ACTION_THIRD)
            cursors->OnMiddleButtonDown();
    }
    return false;
}

bool vwMainInterface::s_OnMainFrameUp(moWidget*, E_MO_ACTION action, const T_MO_INPUT_STATE& state)
{
    vwMainInterface* self = s_instance;
    if (!self || self->m_mode == MODE_MENU)
        return false;
    vbaInputSnapshot& input = self->m_services->GetInput();
    RefreshKeys(input, state);
    if (action == MO_ACTION_DRAG)
        input.heldButtons &= ~vbaInputSnapshot::HELD_RIGHT;
    else if (action == MO_ACTION_THIRD)
        input.heldButtons &= ~vbaInputSnapshot::HELD_MIDDLE;
    if (v3CursorManager* cursors = self->GameCursors())
    {
        if (action == MO_ACTION_PRIMARY)
            cursors->OnLeftButtonUp();
        else if (action == MO_ACTION_DRAG)
            cursors->OnButtonUp();
    }
    return false;
}

void vwMainInterface::s_OnBackdropDraw(moWidget*)
{
    dwDisplayManager* display = dwDisplayManager::s_GetInstance();
    if (display && display->GetLevelLoaded())
        display->RenderBackdrop();
}

void vwMainInterface::ShowBackdrop(bool show)
{
    if (moWidget* backdrop = FindWidget(BACKDROP))
        backdrop->SetVisibleEnabled(show);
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
    m_menuInterface->Build();
    m_stateManager->SetState(vbaSTATE_GENERIC_PAGE, page, 0);
    if (dwMouseCursor* cursor = MouseCursor())
        cursor->SetCursorIndex(0);
    return true;
}

void vwMainInterface::StopMenuInterface(int32_t keepState)
{
    m_mode = MODE_NONE;
    if (!keepState)
        m_stateManager->SetState(vbaSTATE_NONE, nullptr, 0);
    m_menuInterface->Release();
}

bool vwMainInterface::StartGameInterface(int32_t viewState)
{
    kxERROR(kxERR_TRACE, "StartGameInterface");
    m_mode = MODE_GAME;
    // A message still shown speaks of the game before (a host that left it): not of this one.
    if (vbaMessageBox* box = m_services ? m_services->GetMessageBox() : nullptr)
        box->Dismiss();
    m_gameInterface->Init(m_keyMapper);
    // The options page, opened over the game, holds the play cursor while it shows.
    vmPageOptions::s_SetCursorSuspender([](bool suspended) {
        v3CursorManager* cursors = s_instance ? s_instance->GameCursors() : nullptr;
        if (v3CursorPlay* play = cursors ? cursors->GetPlayCursor() : nullptr)
        {
            play->SetSuspended(suspended);
            play->ResetSelectionRect();
        }
    });
    if (viewState != vbaSTATE_NONE)
    {
        ShowBackdrop(true);
        m_stateManager->SetState(viewState, nullptr, 0);
    }
    return true;
}

void vwMainInterface::StopGameInterface()
{
    vmPageOptions::s_SetCursorSuspender(nullptr);
    m_stateManager->SetState(vbaSTATE_NONE, nullptr, 0);
    ShowBackdrop(false);
    m_gameInterface->Release();
    m_mode = MODE_NONE;
}

void vwMainInterface::ResetInterface()
{
    m_stateManager->ResetState(m_mode == MODE_GAME);
    if (m_mode == MODE_GAME)
        m_gameInterface->GetMainPanel()->Reset();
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
    if (m_mode == MODE_MENU)
        m_menuInterface->Update(frame);
    // The cameras, cursors and game panels (or the full-screen page shown) run while a level is shown.
    if (m_mode == MODE_GAME)
        m_gameInterface->Update(frame);
    // Last: the services mark every event read and purge.
    m_services->Update(frame);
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
    v3Camera* current = m_cameraManager ? m_cameraManager->GetCurrentCamera() : nullptr;
    if (current && display->GetLevelLoaded())
        camera = current->GetCamera();
    display->Render(camera, &vwMainInterface::s_DrawOverlay, this, vbaPage::s_GetPicture());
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
    // The rubber band of the current 3D cursor, over the mouse cursor.
    const v3CursorManager* cursorManager = self ? self->m_gameInterface->GetMainPanel()->GetCursorManager() : nullptr;
    if (const v3Cursor3D* cursor = cursorManager ? cursorManager->GetCurrentCursor() : nullptr; cursor && self->m_mode == MODE_GAME)
        cursor->DrawSelectionRect();
}

void vwMainInterface::HandleControllerEvent(wbEvent* event)
{
    if (!event)
        return;
    ++m_controllerEvents;
    m_lastControllerEvent = event->type;
    const vbaInterfaceEvent* typed = vbaInterfaceEvent::s_From(event);
    const intptr_t payload = typed ? typed->GetPayload() : event->argument1;
    sbMissionSettings* mission = sbMissionSettings::s_GetInstance();
    auto widgetName = [&]() -> const char* { return typed ? typed->GetText().GetText() : nullptr; };
    switch (event->type)
    {
    case vbaEVENT_NETWORK_ERROR:
    {
        // The network session page handles the loss itself, and the lobby a join that fails.
        if (m_stateManager->GetState() == vbaSTATE_GENERIC_PAGE &&
            (m_stateManager->GetPage().EqualsNoCase(NETWORK_SESSION_PAGE) ||
             m_stateManager->GetPage().EqualsNoCase(NETWORK_LOBBY_PAGE)))
            break;
        const char* key = payload == 2   ? "&ConnectionLost"
                          : payload == 0 ? "&ServerLost"
                          : payload == 8 ? "&DroppedNoAnswer"
                                         : nullptr;
        if (!key)
            break;
        ShowMessage(key);
        if (vbaInterfaceEventStack* events = m_services->GetEventStack())
            events->PushAbandonGame();
        break;
    }
    case vbaEVENT_WIDGET_ACTION_DOWN:
        if (mission)
            mission->OnWidgetActionDown(widgetName());
        break;
    case vbaEVENT_WIDGET_ACTION_UP:
        if (mission)
            mission->OnWidgetActionUp(widgetName());
        break;
    case vbaEVENT_WIDGET_OVER_ROLL:
        if (mission)
            mission->OnWidgetOverRoll(widgetName());
        break;
    case vbaEVENT_WIDGET_VISIBLE:
        if (mission)
            mission->OnWidgetVisible(widgetName());
        break;
    case vbaEVENT_WIDGET_ENABLE:
        if (mission)
            mission->OnWidgetEnable(widgetName());
        break;
    case vbaEVENT_CAMERA_MOVE:
        if (mission)
            mission->OnCameraMove();
        break;
    case vbaEVENT_CAMERA_ROTATE:
        if (mission)
            mission->OnCameraRotate();
        break;
    case vbaEVENT_CAMERA_ZOOM:
        if (mission)
            mission->OnCameraZoom();
        break;
    default: break;
    }
}

void vwMainInterface::ShowMessage(const char* key)
{
    m_lastMessageKey = key ? key : "";
    const kxWString& text = GetTextManager().GetText(key);
    m_services->ShowMessageBox(text.GetText(), nullptr, MESSAGE_INFORMATION, nullptr, nullptr);
}

bool vwMainInterface::Serialize(kxStreamIO& stream, uint32_t version)
{
    uint8_t stored = VERSION;
    if (!wbSerializeTag(stream, wbTAG_BEGIN) || !wbSerializeVersion(stream, VERSION, &stored) ||
        !m_stateManager->Serialize(stream, version))
        return false;
    // Files written before the game interface had a block end here; they still load.
    const bool reading = stream.GetDirection() == kxSTREAM_READ;
    if (!(reading && wbNextIsTag(stream, wbTAG_END)) && !m_gameInterface->Serialize(stream, version))
        return false;
    return wbSerializeTag(stream, wbTAG_END);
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
    // Through the window layer's helpers, which say a window that is gone: the screen point, then the
    // render window's rectangle, its right and bottom edges counted in.
    int32_t point[2] = {x, y};
    if (!screen && !moWin32Api::ClientToScreen(window, x, y, point))
        return false;
    int32_t inside[2] = {0, 0};
    if (!moWin32Api::HitTest(point[0], point[1], render, inside))
        return false;
    x = inside[0];
    y = inside[1];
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
        // A modal box holds the keys' actions too (Escape would close the menu under it), and so does a
        // text being typed, but for Escape, which leaves it (the chat's line): the digits of a save's
        // name would recall selection groups.
        if (m_keyMapper && !GetModalWidget() && (!IsEditMode() || key == plVK_ESCAPE))
            m_keyMapper->OnKeyDown(key, KeyHeld(plVK_SHIFT), KeyHeld(plVK_MENU), KeyHeld(plVK_CONTROL));
        MenuCheck();
        return true;
    }
    case plWM_KEYUP:
    {
        const uint16_t key = static_cast<uint16_t>(wParam);
        if (!consoleOpen)
            OnKeyUp(key);
        // Releases always reach the key mapper, without modifiers (a binding without any fires on the
        // release whatever is held), so no key stays held in it while the console is open.
        if (m_keyMapper)
            m_keyMapper->OnKeyUp(key, false, false, false);
        return true;
    }
    case plWM_CHAR:
        if (!consoleOpen && m_unicodeInput)
            OnChar(static_cast<int32_t>(static_cast<uint16_t>(wParam)));
        return true;
    case plWM_MOUSEWHEEL:
    {
        int32_t x = plGetXParam(lParam), y = plGetYParam(lParam);
        if (ToRenderWindow(window, true, x, y))
        {
            OnMouseWheel(plGetWheelDelta(wParam));
            if (m_mode == MODE_GAME)
            {
                T_MO_INPUT_STATE input = GetInputState();
                input.wheel = static_cast<int16_t>(plGetWheelDelta(wParam));
                input.dx = input.dy = 0;
                m_cameraManager->UpdateMouse(input);
            }
        }
        return true;
    }
    case plWM_MOUSELEAVE:
        OnMouseLeave();
        return false;
    default: break;
    }
    if (message < plWM_MOUSEMOVE || message > plWM_MBUTTONDBLCLK)
        return false;
    int32_t x = plGetXParam(lParam), y = plGetYParam(lParam);
    if (!ToRenderWindow(window, false, x, y))
    {
        // Outside the render window only the middle release of a captured mouse counts.
        if (message == plWM_MBUTTONUP && window != 0 && plGetCapture() == window)
            OnButtonUp(BUTTON_MIDDLE);
        return true;
    }
    switch (message)
    {
    case plWM_MOUSEMOVE:
        if (!m_mouseInside)
        {
            // The first move inside: a leave is asked for, and the game's pointer shows.
            m_mouseInside = true;
            plTrackMouseLeave(window);
            if (dwMouseCursor* cursor = MouseCursor())
                cursor->Show(true);
        }
        m_mouseX = x;
        m_mouseY = y;
        OnMouseMove(x, y);
        if (m_mode == MODE_GAME)
            m_cameraManager->UpdateMouse(GetInputState());
        break;
    case plWM_LBUTTONDOWN:
        OnButtonDown(BUTTON_LEFT);
        MenuCheck();
        break;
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

void vwMainInterface::OnMouseLeave()
{
    // The widgets forget the pointer and every button; the game's pointer waits where the system's is.
    ResetMouseState();
    for (int32_t button : {BUTTON_LEFT, BUTTON_MIDDLE, BUTTON_RIGHT})
        OnButtonUp(button);
    dwMouseCursor* cursor = MouseCursor();
    // The game's pointer waits where the system's is: the system position in the render window's
    // coordinates (outside it), so that a pointer of the window layer is not moved back in.
    mgEngineDx* engine = mgEngineDx::s_GetEngine();
    int32_t x = 0, y = 0;
    if (cursor && engine && plGetCursorPos(&x, &y) && plScreenToClient(engine->GetDeviceWindow(), &x, &y))
        cursor->SetPosition(x, y);
    m_mouseX = -1;
    m_mouseY = -1;
    m_mouseInside = false;
    if (cursor)
        cursor->Show(false);
}

dwMouseCursor* vwMainInterface::MouseCursor()
{
    const dwDisplayManager* display = dwDisplayManager::s_GetInstance();
    const dwCursorManager* cursors = display ? display->GetCursorManager() : nullptr;
    return cursors ? cursors->GetMouseCursor() : nullptr;
}

void vwMainInterface::MenuCheck()
{
    // A key or a click skips the movie of the video page.
    if (m_mode != MODE_MENU)
        return;
    if (vmPageVideo* video = m_menuInterface->GetVideoPage(); video && video->IsActive())
        video->Finish();
}

v3CursorManager* vwMainInterface::GameCursors() const
{
    return m_mode == MODE_GAME ? m_gameInterface->GetMainPanel()->GetCursorManager() : nullptr;
}
