#pragma once
// The common base of the three 3D cursors of the game view (play, grab, occupation). The cursor
// manager feeds the current cursor through the virtual operations below: mouse input, the
// interface's selection and hover events, and the frame update. The base picks the entity under the
// pointer through the world display's picker, tracks the hovered entity (interface events 4 and 5),
// and runs the rubber band: a screen rectangle whose units are selected by events 1 and 2 while it
// is dragged. Main thread only.
#include "KXLIB/Core/kxVector.h"
#include "KXLIB/math/mmPnt3.h"

#include <cstdint>

class awdWorldManager;
class cglGameClock;
class dwCursorManager;
class dwDisplayManager;
class mgCamera;
class swSimuManager;
class v3OrderSink;
class v3PickFilter;
class weEntity;
struct cglSFrameInfo;

// What the cursors reach of the world; the cursor manager fills it once and every cursor keeps a
// pointer to it. Any member may be null (a tool or test without that part).
struct v3CursorContext
{
    swSimuManager* simu = nullptr;
    awdWorldManager* world = nullptr;
    dwDisplayManager* display = nullptr;
    v3OrderSink* orders = nullptr;          // the game-command manager
    cglGameClock* clock = nullptr;          // the scheduler's game clock
    dwCursorManager* displayCursor = nullptr; // null: the display manager's cursor manager
};

class v3Cursor3D
{
public:
    static constexpr float UNSET = -1.0f;             // a rectangle value not set
    static constexpr float MIN_RECT_DIAGONAL = 5.0f;  // pixels: a smaller drag is a click
    static constexpr float RECT_DEPTH = 0.01f;

    v3Cursor3D(v3CursorContext* context, v3PickFilter* filter); // nothing held, rectangle unset
    v3Cursor3D(const v3Cursor3D&) = delete;
    v3Cursor3D& operator=(const v3Cursor3D&) = delete;

    // Stores the entity held; the display cursor learns whether an object is held.
    virtual void SetGrabbedEntity(weEntity* entity);
    virtual void Reserved() {}
    virtual void Reset(); // deselects all (event 2 without payload)
    // The rubber band follows the services' pointer; the arguments are not used.
    virtual void OnMouseMove(int32_t x, int32_t y);
    virtual void OnPrimaryDown() {}
    virtual void OnPrimaryUp() {}
    virtual void OnPrimaryDoubleClick() {}
    virtual void OnSecondaryDown() {}
    virtual void OnSecondaryUp() {}
    virtual void OnThirdDown() {}
    virtual void ReleaseInput(); // the services' input owner is cleared
    virtual void OnEntitySelected(uint32_t) {}
    virtual void OnEntityDeselected(uint32_t) {}
    virtual void TakeInput(v3Cursor3D* cursor); // the cursor (or null) becomes the services' input owner
    virtual void OnTargetHovered(uint32_t) {}
    virtual void OnTargetUnhovered(uint32_t) {}
    virtual void Update(const cglSFrameInfo* frame); // hover tracking
    virtual bool IsPickable(const weEntity* entity) const; // the pick filter's answer

    // The first pick hit under the pointer, front to back, that carries no entity (null, with its
    // point) or whose entity is pickable (that entity, with its point); without such a hit null with
    // the ground point under the pointer.
    weEntity* PickUnderCursor(mmPnt3<float>& point) const;

    // The rubber band, in screen pixels.
    void BeginSelectionRect(float x, float y); // first corner; the box list emptied
    // Second corner, then the entities whose scene node lies in the box are selected by events (with
    // Ctrl toggled); those that left it are given back their state. Nothing while the first corner is unset.
    void UpdateSelectionRect(float x, float y);
    // All four values set, the corners differ and the diagonal is longer than 5 pixels.
    bool IsSelectionRectSignificant() const;
    void ResetSelectionRect(); // unset, box list emptied
    // The outline of a significant rectangle, cyan, at depth 0.01 (the overlay calls it after the
    // mouse cursor). Nothing without an engine.
    void DrawSelectionRect() const;

    weEntity* GetGrabbedEntity() const { return m_grabbed; }
    weEntity* GetHoveredEntity() const { return m_hovered; }
    const float* GetRect() const { return m_rect; } // x0, y0, x1, y1
    const kxVector<uint32_t>& GetBoxList() const { return m_box; }
    v3CursorContext* GetContext() const { return m_context; }
    v3PickFilter* GetPickFilter() const { return m_filter; }
    // The world display's cursor manager: the context's own, else the display manager's; null when none.
    dwCursorManager* GetDisplayCursor() const;

    // The screen the rubber band's pixels refer to: the graphics engine's back buffer, else the design
    // size 800 x 600 (tools and tests without an engine).
    static void s_GetViewportSize(int32_t& width, int32_t& height);
    // The level entity of a unique id; null for 0 or an id not in use.
    static weEntity* s_FindEntity(uint32_t uid);
    // The entity a scene node carries (user data of 4096 or more), else null.
    static weEntity* s_EntityOfNode(uintptr_t userData);

protected:
    ~v3Cursor3D() = default; // the cursor manager destroys each cursor through its own class

    // Collects the unique ids of the entities whose node (a drawable node carrying an entity) has its
    // world position inside the selection frustum.
    void FindEntitiesInFrustum(kxVector<uint32_t>& out) const;
    bool IsInSelectionFrustum(const mmPnt3<float>& point) const;

    weEntity* m_grabbed = nullptr;
    weEntity* m_hovered = nullptr;
    v3CursorContext* m_context;
    v3PickFilter* m_filter;
    // The selection frustum: the camera's place and axes, and the four side planes' normals that point
    // inside (left, right, top, bottom).
    struct Frustum
    {
        mmPnt3<float> position{0.0f, 0.0f, 0.0f};
        mmPnt3<float> direction{0.0f, 1.0f, 0.0f};
        float nearDist = 0.0f, farDist = 0.0f;
        mmPnt3<float> normals[4];
        bool valid = false;
    } m_frustum;
    float m_rect[4] = {UNSET, UNSET, UNSET, UNSET};
    kxVector<uint32_t> m_box;
};
