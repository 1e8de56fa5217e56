#pragma once
// The game's main interface: the one object through which the rest of the program talks to the user
// interface. It owns the interface services (with the interface event stack), the view-state manager
// and the game interface, whose main panel holds the camera and cursor managers of the 3D view; the
// main controller switches it between menu mode and game mode, calls its per-frame update and render
// (tasks "ViewUpdate" and "ViewRender"), hands it every interface event it reads, and saves and loads
// it inside save games and level files. The application feeds it the main window's messages; in game
// mode the 3D view's mouse goes to the cursor manager.
//
// It is the overlay's widget manager: it loads the overlay's graphics, fonts, texts and widget
// descriptions, feeds the render window's mouse and keyboard into the widget tree, updates the tree
// in "ViewUpdate" and draws it first in the overlay of "ViewRender".
//
// What exists so far: the mode switches and the view states they set, the event stack's upkeep and
// the change-state requests in the update, the interface's save block, the overlay data and the hook
// on the window messages. Pages and panels come with the interface. One instance (s_CreateInstance).
// Main thread only.
#include "KXLIB/OverlayWidget/moWidgetManager.h"
#include "PLATFORM/Window/plWindowMessage.h"

#include <cstdint>

class cglScheduler;
class dwMouseCursor;
class ckKeyMapper;
class kxStreamIO;
class kxVString;
class v3CameraManager;
class v3CursorManager;
class vbaPanelList;
class vbaServices;
class vgGameInterface;
class vmMenuInterface;
class vwStateManager;
class wbEvent;
class wpPropertySet;
struct cglSFrameInfo;

class vwMainInterface : public moWidgetManager
{
public:
    static constexpr uint8_t VERSION = 1; // version of the save block written

    // Modes of the interface.
    enum : int32_t
    {
        MODE_NONE = 0,
        MODE_MENU = 1,
        MODE_GAME = 2,
    };

    static constexpr const char* KEY_MAPPER_FILE = "Data/Config/KeyMapper.ini";
    // The key actions the interface binds (each with the interface as user pointer).
    static constexpr const char* KEY_ACTIONS[12] = {"ShowRasters", "Escape",   "PauseGame",  "PauseGame2",
                                                    "Delete",      "SpeedUp",  "SpeedDown",  "GrabPlane",
                                                    "GrabGround",  "GrabNormal", "ShowProfile", "ProfileReset"};
    static constexpr const char* MAIN_FRAME = "WID_MAINFRAME"; // the 3D view's widget
    static constexpr const char* BACKDROP = "REN_BACKDROP";    // draws the level behind the pages
    static constexpr const char* NETWORK_SESSION_PAGE = "PAGE_NETWORK_SESSION";
    static constexpr const char* NETWORK_LOBBY_PAGE = "PAGE_NETWORK_LOBBY";
    static constexpr uint64_t COMMAND_MESSAGE_TIME = 5000; // ms the console commands' messages stay
    // "Mode dev" in a network game: a moved object would exist on this peer alone.
    static constexpr const char* REFUSED_DEV_MODE = "Mode dev is not available in a network game. Command aborted.";
    static constexpr uint32_t MESSAGE_INFORMATION = 0x1201; // modal, information icon, one button
    // The overlay's data, read by LoadInterfaceData.
    static constexpr const char* GRAPHIC_DATABASES[3] = {"Data/Overlay/GameGraphicDB.ini", "Data/Overlay/GameGraphicDB2.ini",
                                                         "Data/Overlay/GameGraphicDBLicense.ini"};
    static constexpr const char* BITMAP_GENERATOR_DATABASE = "Data/Overlay/Bitmaps/BitmapGeneratorDB.Ini"; // when present
    static constexpr const char* FONT_NAMES[3] = {"Font12", "Font18", "Font24"}; // "Data/Fonte/<name>.fnt"
    static constexpr const char* WIDGET_DESCRIPTION = "Data/Overlay/GameCoreWidgetDefinitionDB.ini";
    // The interface's images packed into pages of 2048 x 1024 (DXT pages where the device has them).
    static constexpr const char* TEXTURE_DEFINITIONS = "Data/Overlay/Pages/TextureDefinitions.dat";
    static constexpr int32_t TEXTURE_PAGE_FORMAT = 25, TEXTURE_PAGE_WIDTH = 2048, TEXTURE_PAGE_HEIGHT = 1024;
    static constexpr int32_t DESIGN_WIDTH = 800, DESIGN_HEIGHT = 600; // the size the pages are laid out for

    // The singleton, created on the first call with its services (and their event stack), its state
    // manager (which reads the event stack), its camera manager and the key mapper with the bindings
    // of KEY_MAPPER_FILE.
    static vwMainInterface* s_CreateInstance();
    static vwMainInterface* s_GetInstance() { return s_instance; } // null before s_CreateInstance
    static void s_DestroyInstance();                               // nothing when there is none

    // Keeps the scheduler (not owned; its game clock is what the pause and speed keys change); loads the graphic databases (and the bitmap generator's when it
    // exists), the fonts "Font12", "Font18" and "Font24" (a missing one reported: "Font file '%s' not
    // found."; the loaded ones are the font table's first entries, in that order), the texts of the
    // "Language" setting (the file of the language's folder, else of "Data\Localize", else the
    // English one with the report "Localization file '%s' not found."; sub-keys resolved twice) and
    // the widget descriptions; fits the root widget from the design size to the graphics engine's
    // screen size; hooks "WID_MAINFRAME" (mouse move, button down and up) and "REN_BACKDROP" (its
    // draw is the display's backdrop); registers the console commands "Mode" and "Camera"; sets the
    // buttons' actions (left 0, middle 2, right 1) and the view state 8 (none). What is missing is
    // reported and skipped.
    void LoadInterfaceData(cglScheduler* scheduler);
    // The language file LoadInterfaceData reads for a language code (below the working folder): the
    // language folder's file, else the one of "Data\Localize", else (reported) the English one. A code
    // that is not a plain word of letters, digits and '_' is refused (reported) for English.
    static kxString s_LanguageFilePath(const char* code);

    // Menu mode with the generic page state on the page. True.
    bool StartMenuInterface(const char* page);
    // Mode none; unless keepState, view state 8.
    void StopMenuInterface(int32_t keepState);
    // Game mode: the game interface started (Init); unless the state is 8 (none), "REN_BACKDROP"
    // shown and that view state. True.
    bool StartGameInterface(int32_t viewState);
    // View state 8, "REN_BACKDROP" hidden, the game interface stopped (Release), mode none.
    void StopGameInterface();
    // Shows and enables "REN_BACKDROP" (true), or hides and disables it; nothing without the widget.
    void ShowBackdrop(bool show);
    int32_t GetMode() const { return m_mode; } // MODE_*
    // The state manager's reset (back to the default state); in game mode the main panel's too.
    void ResetInterface();
    // The mission start, forwarded to the game interface (its game panels become active); counted.
    void InitMission();

    // "ViewUpdate": the key mapper's per-frame update (held repeat keys), the event stack's upkeep
    // (purge and ageing), then in menu and game mode the state manager's requests (the states do what
    // entering and leaving them means), and in game mode the game interface's update.
    //
    // In this order: the key mapper's update, the event stack's upkeep, the widget tree's update
    // (removed widgets deleted, focus and activity), then the mode's work.
    using moWidgetManager::Update;
    void Update(const cglSFrameInfo* frame);
    // "ViewRender": counted; the display manager draws the frame with the overlay below.
    using moWidgetManager::Render;
    void Render(const cglSFrameInfo* frame);
    // The overlay the display manager calls inside the frame: the widgets and their tooltip (when the
    // context is the interface), the console, the on-screen log and, while shown, the scheduler's
    // raster bars.
    static void s_DrawOverlay(void* context);
    void SetShowRasters(bool show) { m_showRasters = show; }
    bool GetShowRasters() const { return m_showRasters; }
    // Every event the main controller reads comes here; counted, the last type kept. A network
    // error (12) with code 2 (connection lost), 0 (server lost) or 8 (dropped by the host for not
    // answering) shows "&ConnectionLost", "&ServerLost" or "&DroppedNoAnswer" in the message box and
    // asks to leave the game (24), except on the network session
    // and lobby pages, which handle it themselves; widget notifications (13 to 17) and camera changes (18 to 20) run
    // the mission's interface-script functions.
    void HandleControllerEvent(wbEvent* event);

    // The interface's block of save games and level files: BEGIN, version 1, the state manager's
    // block, the game interface's block, END. A later version or a wrong tag is reported and reading
    // goes on; a block without the game interface's (files written before it had one) still reads.
    // False when the stream ended.
    [[nodiscard]] virtual bool Serialize(kxStreamIO& stream, uint32_t version);

    // Two flags of the 3D view objects, set when a loaded mission came from a save game.
    void SetView3DRestored(bool restored) { m_view3DFlags[0] = m_view3DFlags[1] = restored; }
    bool GetView3DFlag(int32_t index) const { return index >= 0 && index < 2 && m_view3DFlags[index]; }

    vbaServices* GetServices() const { return m_services; }
    vbaPanelList* GetPanelList() const { return m_panels; }
    vwStateManager* GetStateManager() const { return m_stateManager; }
    v3CameraManager* GetCameraManager() const { return m_cameraManager; }
    vgGameInterface* GetGameInterface() const { return m_gameInterface; } // the in-game panels
    vmMenuInterface* GetMenuInterface() const { return m_menuInterface; } // the front end's pages
    ckKeyMapper* GetKeyMapper() const { return m_keyMapper; }
    cglScheduler* GetScheduler() const { return m_scheduler; }
    uint32_t GetControllerEventCount() const { return m_controllerEvents; }
    int32_t GetLastControllerEvent() const { return m_lastControllerEvent; } // -1: none yet
    uint32_t GetMissionStarts() const { return m_missionStarts; }
    uint32_t GetRenderCount() const { return m_renders; }

    // Every message of the main window passes here first (the application's window procedure); true
    // when it was handled.
    // - Keys: a key press goes to the console first (ccConsole::OnKeyDown); while the console is open
    //   (or the press opened or closed it) it goes nowhere else; otherwise to the widgets
    //   (OnKeyDown), then to the key mapper with the Shift, Alt and Control states of the keyboard.
    //   A key release goes to the widgets while the console is closed, and always to the key mapper
    //   (without Shift, Alt or Control), so that no key stays held in it.
    // - Characters (UTF-16 units) go to the widgets (OnChar) while the console is closed.
    // - Mouse: a point of the receiving window (the wheel's: a screen point) counts only inside the
    //   graphics engine's device window; there, relative to its top-left corner, moves go to
    //   OnMouseMove, presses, releases and double clicks of the left, middle and right buttons to the
    //   widgets' buttons 0, 1 and 2, and the wheel's signed delta (120 a notch) to OnMouseWheel.
    //   Without an engine or a device window the mouse is not handled.
    static bool s_OnWindowMessage(uint32_t window, uint32_t message, plWPARAM wParam, plLPARAM lParam);
    // The last mouse point inside the render window (relative to it); -1 before the first.
    int32_t GetMouseX() const { return m_mouseX; }
    int32_t GetMouseY() const { return m_mouseY; }
    bool IsMouseInside() const { return m_mouseInside; } // a leave is awaited
    bool GetShowProfile() const { return m_showProfile; }
    // The grab placement the keys choose: on a plane (neither flag), on the ground, or on the ground
    // aligned to its normal.
    bool GetGrabOnGround() const { return m_grabOnGround; }
    bool GetGrabAlignToNormal() const { return m_grabAlignToNormal; }

    // The localisation key of the last message the interface showed in the message box ("" none).
    const kxString& GetLastMessageKey() const { return m_lastMessageKey; }
    void ClearLastMessage() { m_lastMessageKey.Clear(); }

    // The key actions (key code, the interface).
    static void s_OnShowRasters(uint32_t key, void* self);
    static void s_OnEscape(uint32_t key, void* self);
    static void s_OnPauseGame(uint32_t key, void* self);
    static void s_OnDelete(uint32_t key, void* self);
    static void s_OnSpeedUp(uint32_t key, void* self);
    static void s_OnSpeedDown(uint32_t key, void* self);
    static void s_OnGrabPlane(uint32_t key, void* self);
    static void s_OnGrabGround(uint32_t key, void* self);
    static void s_OnGrabNormal(uint32_t key, void* self);
    static void s_OnShowProfile(uint32_t key, void* self);
    static void s_OnProfileReset(uint32_t key, void* self);

    // The console commands (words of the line, the interface). "Mode play|dev" asks for the play or
    // buy state; "Camera free|dev|play|target" selects camera 0 to 3; without exactly one word
    // "No mode specified. Command aborted.", an unknown word "Unknown mode %s" / "Unknown camera %s",
    // on screen for 5 s.
    static void s_OnModeCommand(const kxVString& words, void* self);
    static void s_OnCameraCommand(const kxVString& words, void* self);

    // Deleting entities in the buy state (the "Delete" key) is the application's: it installs how (a
    // function given its context and the unique ids of the selection). Null: nothing is deleted.
    using EntityDeleter = void (*)(void* context, const uint32_t* uids, uint32_t count);
    static void s_SetEntityDeleter(EntityDeleter deleter, void* context)
    {
        s_entityDeleter = deleter;
        s_deleterContext = context;
    }
    static EntityDeleter s_GetEntityDeleter() { return s_entityDeleter; }
    static void* s_GetEntityDeleterContext() { return s_deleterContext; }

    // The interface's published values: "Mouse X" and "Mouse Y" of group PROPERTY_GROUP (the pointer
    // in the render window, -1 while it is outside).
    static constexpr const char* PROPERTY_GROUP = "INTERFACE";
    wpPropertySet& GetPropertySet() { return *m_properties; }

    virtual ~vwMainInterface();
    vwMainInterface(const vwMainInterface&) = delete;
    vwMainInterface& operator=(const vwMainInterface&) = delete;

private:
    vwMainInterface();
    bool OnWindowMessage(uint32_t window, uint32_t message, plWPARAM wParam, plLPARAM lParam);
    void CommonInit(); // the key bindings and the interface's key actions
    void HookWidgets(); // "WID_MAINFRAME"'s handlers, "REN_BACKDROP"'s draw
    void RegisterCommands();
    void OnMouseLeave();
    static dwMouseCursor* MouseCursor(); // the display's mouse cursor, null when none
    v3CursorManager* GameCursors() const; // the main panel's cursor manager in game mode, else null
    void ApplyGrabPlacement() const; // the placement flags to the grab cursor (when the game runs)
    void ChangeGameSpeed(int32_t points); // the game clock's scale, in percentage points
    void ShowMessage(const char* key);    // the message box with a localised text (type 0x1201)
    // The menu check after a key or a left button down: the video page skipped in menu mode.
    void MenuCheck();
    // "WID_MAINFRAME"'s handlers.
    static bool s_OnMainFrameMove(moWidget* widget, const T_MO_INPUT_STATE& state);
    static bool s_OnMainFrameDown(moWidget* widget, E_MO_ACTION action, const T_MO_INPUT_STATE& state);
    static bool s_OnMainFrameUp(moWidget* widget, E_MO_ACTION action, const T_MO_INPUT_STATE& state);
    static void s_OnBackdropDraw(moWidget* widget);
    // The point (x, y) of the window (a client point, or a screen point when screen) relative to the
    // render window, its right and bottom edges counted in; false when it lies outside, there is no
    // render window, or a window is gone (reported by moWin32Api).
    static bool ToRenderWindow(uint32_t window, bool screen, int32_t& x, int32_t& y);
    void LoadFonts();
    void LoadLanguageTexts();

    int32_t m_mode = MODE_NONE;
    vbaServices* m_services = nullptr;         // owned
    vbaPanelList* m_panels = nullptr;          // owned: every panel and page
    vmMenuInterface* m_menuInterface = nullptr; // owned: the front end's pages
    vwStateManager* m_stateManager = nullptr;  // owned
    v3CameraManager* m_cameraManager = nullptr;// the main panel's
    vgGameInterface* m_gameInterface = nullptr; // owned
    ckKeyMapper* m_keyMapper = nullptr;        // owned
    cglScheduler* m_scheduler = nullptr;
    bool m_view3DFlags[2] = {false, false};
    uint32_t m_controllerEvents = 0;
    int32_t m_lastControllerEvent = -1;
    uint32_t m_missionStarts = 0;
    uint32_t m_renders = 0;
    bool m_showRasters = false;
    bool m_mouseInside = false; // a move arrived inside the render window and a leave is asked for
    int32_t m_mouseX = -1;
    int32_t m_mouseY = -1;
    bool m_unicodeInput = true; // characters come as UTF-16 units
    bool m_showProfile = false;
    bool m_grabOnGround = false;
    bool m_grabAlignToNormal = false;
    bool m_commandsRegistered = false;
    kxString m_lastMessageKey;

    wpPropertySet* m_properties = nullptr; // owned: "Mouse X", "Mouse Y" on m_mouseX, m_mouseY

    static inline EntityDeleter s_entityDeleter = nullptr;
    static inline void* s_deleterContext = nullptr;

    static inline vwMainInterface* s_instance = nullptr;
};
