#pragma once
// The cursor manager of the game view: owns the play, grab and occupation cursors, of which exactly
// one is current (cursor modes 4, 2 and 5), routes the 3D view's mouse input and the interface's
// selection and hover events to it, updates it every frame, keeps the two pick filters (the play
// cursor's and the editor cursors') and owns the ten selection groups with their key actions
// "AddToSelect" (store the selection under the digit) and "SelectList" (recall it). The main panel
// creates one and drives its life. Main thread only.
#include "VIEW/View3D/v3Cursor3D.h"
#include "VIEW/View3D/v3PickFilter.h"

#include <cstdint>

class ckKeyMapper;
class v3CursorGrab;
class v3CursorOccupation;
class v3CursorPlay;
class v3SelectionGroups;
class wbEvent;
struct geTransform;

class v3CursorManager
{
public:
    static constexpr int32_t MODE_GRAB = 2;
    static constexpr int32_t MODE_PLAY = 4;
    static constexpr int32_t MODE_OCCUPATION = 5;
    static constexpr const char* ACTION_ADD_TO_SELECT = "AddToSelect";
    static constexpr const char* ACTION_SELECT_LIST = "SelectList";

    // Fills the context of a world manager (its simulation, display, game-command manager and game
    // clock); installed by the world's side, which the interface cannot see.
    using ContextResolver = void (*)(awdWorldManager* world, v3CursorContext& out);
    static void s_SetContextResolver(ContextResolver resolver) { s_resolver = resolver; }
    static ContextResolver s_GetContextResolver() { return s_resolver; }

    v3CursorManager();  // no cursor, both filters open, pointer (-1, -1)
    ~v3CursorManager(); // Release
    v3CursorManager(const v3CursorManager&) = delete;
    v3CursorManager& operator=(const v3CursorManager&) = delete;

    // The context of the world manager (through the resolver; without one only the global display
    // manager), the three cursors and the groups; the play cursor becomes current; the event listener
    // and the two key actions. True. A second call releases the first.
    bool Init(awdWorldManager* world, ckKeyMapper* keys);
    bool Init(const v3CursorContext& context, ckKeyMapper* keys); // the same with a context given
    // The listener and key actions go, the cursors and groups are destroyed, no cursor is current.
    void Release();
    // Mission start: the current cursor's and the play cursor's Reset, the groups emptied, fire
    // picking off in display mode 2, on in display mode 4.
    void Reset();
    // The current cursor's update; then the overlay's cell square: the occupation cursor's cell while
    // it is current, else none, with its paint value.
    void Update(const cglSFrameInfo* frame);

    // Makes the cursor of mode 2, 4 or 5 current (any other mode keeps the current one); a change of
    // cursor lets both the old and the new cursor release their input; the display cursor takes the mode.
    void SetCursorMode(int32_t mode);
    int32_t GetCursorMode() const; // 2, 4 or 5; 4 without a cursor

    // Input of the 3D view, for the current cursor. A move to (-1, -1) or without a display cursor is ignored.
    // A press picks again first when the pointer moved since the frame's pick.
    void OnMouseMove(int32_t x, int32_t y);
    void OnLeftButtonDown();
    void OnLeftButtonUp();
    void OnLeftDoubleClick();
    void OnRightButtonDown();
    void OnButtonUp(); // the right button's release
    void OnMiddleButtonDown();
    void GetPickedTransform(geTransform& out) const; // the display cursor's picked point

    v3Cursor3D* GetCurrentCursor() const { return m_current; }
    v3CursorPlay* GetPlayCursor() const { return m_play; }
    v3CursorGrab* GetGrabCursor() const { return m_grab; }
    v3CursorOccupation* GetOccupationCursor() const { return m_occupation; }
    v3SelectionGroups* GetSelectionGroups() const { return m_groups; }
    v3PickFilter& GetEditorFilter() { return m_editorFilter; }
    v3PickFilter& GetPlayFilter() { return m_playFilter; }
    v3CursorContext& GetContext() { return m_context; }
    int32_t GetPointerX() const { return m_pointerX; }
    int32_t GetPointerY() const { return m_pointerY; }

    static void s_OnInterfaceEvent(wbEvent* event, void* self); // events 1, 2, 4, 5 to the current cursor
    static void s_OnAddToSelect(uint32_t keyCode, void* self);  // stores the selection as the key's group
    static void s_OnSelectList(uint32_t keyCode, void* self);   // recalls the key's group, then prunes

private:
    void SetFirePicking(bool on);
    void RefreshPick(); // a press is judged where the pointer is now, not where the last frame picked

    v3Cursor3D* m_current = nullptr;
    bool m_listening = false;
    v3PickFilter m_editorFilter;
    v3PickFilter m_playFilter;
    int32_t m_pointerX = -1, m_pointerY = -1;
    v3CursorGrab* m_grab = nullptr; // owned
    v3CursorContext m_context;
    v3CursorPlay* m_play = nullptr;             // owned
    v3CursorOccupation* m_occupation = nullptr; // owned
    v3SelectionGroups* m_groups = nullptr;      // owned
    ckKeyMapper* m_keys = nullptr;              // the key actions' mapper, not owned

    static inline ContextResolver s_resolver = nullptr;
};
