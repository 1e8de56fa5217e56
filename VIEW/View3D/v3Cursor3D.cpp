/*
 * Turns the pointer's place into hover and selection events for the game view. Each Update reduces
 * the display's pick list to one entity and pushes an event when that entity changes. The rubber
 * band turns a screen rectangle into a frustum through the camera, searches the scene tree for
 * nodes inside it, and pushes events just for the differences from the list in m_box. Its first
 * corner must be set before an update has any effect, and a rectangle large enough to count as a
 * drag suspends hovering. Where the services, display or engine are absent, the step that needs
 * them is skipped.
 */
#include "VIEW/View3D/v3Cursor3D.h"

#include "DISPLAY/DisplayWorld/dwCursorManager.h"
#include "DISPLAY/DisplayWorld/dwDisplayManager.h"
#include "KXLIB/Graph3D/LowLevel/mgCamera.h"
#include "KXLIB/Graph3D/LowLevel/mgColor.h"
#include "KXLIB/Graph3D/LowLevel/mgDraw2D.h"
#include "KXLIB/Graph3D/LowLevel/mgEngineDx.h"
#include "KXLIB/SceneObject/sgINode.h"
#include "SIMU/SimuActor/sacCoUnit.h"
#include "SIMU/SimuBase/sbCoSimplePosition.h"
#include "VIEW/View3D/v3PickFilter.h"
#include "VIEW/ViewBase/vbaInterfaceEventStack.h"
#include "VIEW/ViewBase/vbaServices.h"
#include "WORLD/WorldEntity/weComponentType.h"
#include "WORLD/WorldEntity/weEntity.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr uintptr_t ENTITY_USER_DATA = 4096; // user data from here on is an entity pointer
constexpr int32_t DRAWABLE_CLASS = 4;         // sgGraphic

vbaInterfaceEventStack* Events()
{
    vbaServices* services = vbaServices::s_GetInstance();
    return services ? services->GetEventStack() : nullptr;
}
} // namespace

v3Cursor3D::v3Cursor3D(v3CursorContext* context, v3PickFilter* filter) : m_context(context), m_filter(filter) {}

weEntity* v3Cursor3D::s_FindEntity(uint32_t uid)
{
    return sacCoUnit::s_FindEntity(uid);
}

// User data holds either a small number or an entity pointer, told apart by size alone: 2 gives
// null, while 4096 and above is cast back to a pointer.
weEntity* v3Cursor3D::s_EntityOfNode(uintptr_t userData)
{
    return userData >= ENTITY_USER_DATA ? reinterpret_cast<weEntity*>(userData) : nullptr;
}

dwCursorManager* v3Cursor3D::GetDisplayCursor() const
{
    if (!m_context)
        return nullptr;
    if (m_context->displayCursor)
        return m_context->displayCursor;
    return m_context->display ? m_context->display->GetCursorManager() : nullptr;
}

void v3Cursor3D::SetGrabbedEntity(weEntity* entity)
{
    m_grabbed = entity;
    dwCursorManager* display = GetDisplayCursor();
    if (!display)
        return;
    // An entity without this component is still stored in m_grabbed, but the display is told null,
    // the same as when nothing is held.
    const auto* position = entity ? static_cast<const sbCoSimplePosition*>(entity->GetComponent(weCOMP_SB_ENTITY_POSITION))
                                  : nullptr;
    display->OnGrab(position ? position->GetNode() : nullptr, 0.0f);
}

void v3Cursor3D::Reset()
{
    if (vbaInterfaceEventStack* events = Events())
        events->PushEntityDeselected(0);
}

void v3Cursor3D::OnMouseMove(int32_t, int32_t)
{
    if (const vbaServices* services = vbaServices::s_GetInstance())
        UpdateSelectionRect(services->GetInput().mouseX, services->GetInput().mouseY);
}

void v3Cursor3D::ReleaseInput()
{
    if (vbaServices* services = vbaServices::s_GetInstance())
        services->SetInputOwner(nullptr);
}

void v3Cursor3D::TakeInput(v3Cursor3D* cursor)
{
    if (vbaServices* services = vbaServices::s_GetInstance())
        services->SetInputOwner(cursor);
}

bool v3Cursor3D::IsPickable(const weEntity* entity) const
{
    return m_filter && m_filter->Accepts(entity);
}

// An entity the filter refuses does not block the pick: with the hits refused unit, accepted unit,
// ground, the second one is returned. A hit without an entity does block it. Without a display the
// point is left as the caller passed it.
weEntity* v3Cursor3D::PickUnderCursor(mmPnt3<float>& point) const
{
    const dwCursorManager* display = GetDisplayCursor();
    if (!display)
        return nullptr;
    for (const dwPickedNodeInfos& hit : display->GetPickedNodes())
    {
        weEntity* entity = hit.node ? s_EntityOfNode(hit.node->GetUserData()) : nullptr;
        if (!entity)
        {
            point = hit.point; // a wall or the ground in front stops the pick
            return nullptr;
        }
        if (IsPickable(entity))
        {
            point = hit.point;
            return entity;
        }
    }
    point = display->GetGroundPoint();
    return nullptr;
}

void v3Cursor3D::Update(const cglSFrameInfo*)
{
    vbaInterfaceEventStack* events = Events();
    mmPnt3<float> point;
    weEntity* picked = PickUnderCursor(point);
    // While a real rubber band is being dragged a picked entity is treated like none, so the code
    // below drops the current hover.
    if (picked && !IsSelectionRectSignificant())
    {
        if (picked == m_hovered)
            return;
        // The old target is reported as left before the new one is reported as entered, so a
        // listener does not see two hovered targets at once.
        if (events && m_hovered)
            events->PushEvent(vbaEVENT_TARGET_UNHOVERED, m_hovered->GetUID());
        m_hovered = picked;
        if (events)
            events->PushTargetHovered(picked->GetUID());
        return;
    }
    if (events && m_hovered)
        events->PushEvent(vbaEVENT_TARGET_UNHOVERED, m_hovered->GetUID());
    m_hovered = nullptr;
}

// ---------------------------------------------------------------------------------------------------
// Rubber band
// ---------------------------------------------------------------------------------------------------

void v3Cursor3D::BeginSelectionRect(float x, float y)
{
    // The second corner is not touched here. After a reset it is still unset, so a press without a
    // move does not count as a rectangle.
    m_rect[0] = x;
    m_rect[1] = y;
    m_box.clear();
}

void v3Cursor3D::ResetSelectionRect()
{
    for (float& value : m_rect)
        value = UNSET;
    m_box.clear();
}

bool v3Cursor3D::IsSelectionRectSignificant() const
{
    for (float value : m_rect)
        if (value == UNSET)
            return false;
    const float dx = m_rect[2] - m_rect[0], dy = m_rect[3] - m_rect[1];
    if (dx == 0.0f && dy == 0.0f)
        return false;
    // The comparison is strict: a drag of 3 by 4 pixels has a diagonal of exactly 5 and is still a
    // click, while 6 by 0 is a rectangle.
    return std::sqrt(dx * dx + dy * dy) > MIN_RECT_DIAGONAL;
}

void v3Cursor3D::s_GetViewportSize(int32_t& width, int32_t& height)
{
    // The defaults are replaced only by a pair of positive sizes, so both results are above zero.
    // UpdateSelectionRect relies on that when it divides by half of them.
    width = 800;
    height = 600;
    if (const mgEngineDx* engine = mgEngineDx::s_GetEngine())
    {
        // The back buffer the pointer's pixels refer to; before a device, the requested screen.
        int32_t w = engine->GetBackBufferWidth(), h = engine->GetBackBufferHeight();
        if (w <= 0 || h <= 0)
            engine->GetScreenSize(&w, &h);
        if (w > 0 && h > 0)
            width = w, height = h;
    }
}

bool v3Cursor3D::IsInSelectionFrustum(const mmPnt3<float>& point) const
{
    if (!m_frustum.valid)
        return false;
    const mmPnt3<float> relative = point - m_frustum.position;
    if (mmPnt3<float>::Dot(relative, m_frustum.direction) <= 0.0f)
        return false; // behind the camera
    // Only the sign of the distance to each side plane matters. A point lying exactly on a plane
    // gives 0 and counts as inside.
    for (const mmPnt3<float>& normal : m_frustum.normals)
        if (mmPnt3<float>::Dot(relative, normal) < 0.0f)
            return false;
    return true;
}

void v3Cursor3D::FindEntitiesInFrustum(kxVector<uint32_t>& out) const
{
    out.clear();
    const dwCursorManager* display = GetDisplayCursor();
    sgINode* root = display ? display->GetRootNode() : nullptr;
    if (!root)
        return;
    // Depth first, with an explicit stack: a level's scene is deep enough to matter.
    kxVector<sgINode*> stack;
    stack.push_back(root);
    while (!stack.empty())
    {
        sgINode* node = stack.back();
        stack.pop_back();
        // A node is tested by the single point of its world position, not by its extent, so a
        // large object is caught only when that point is in the box. An entity with several
        // drawable nodes inside is listed once.
        if (weEntity* entity = s_EntityOfNode(node->GetUserData()); entity && node->IsKindOf(DRAWABLE_CLASS))
            if (IsInSelectionFrustum(node->GetWorldPosition()) &&
                std::find(out.begin(), out.end(), entity->GetUID()) == out.end())
                out.push_back(entity->GetUID());
        // Children are pushed last to first, so the first child is the next node taken from the
        // stack.
        for (int32_t i = node->GetChildCount() - 1; i >= 0; --i)
            if (sgINode* child = node->GetChild(i))
                stack.push_back(child);
    }
}

void v3Cursor3D::UpdateSelectionRect(float x, float y)
{
    if (m_rect[0] == UNSET || m_rect[1] == UNSET)
        return;
    m_rect[2] = x;
    m_rect[3] = y;

    // The frustum through the camera and the rectangle's edges.
    const dwCursorManager* display = GetDisplayCursor();
    const mgCamera* camera = display ? display->GetCamera() : nullptr;
    // The old frustum is invalidated first. Without a camera nothing is then found, and whatever
    // was in the box leaves it below.
    m_frustum.valid = false;
    if (camera)
    {
        int32_t width = 0, height = 0;
        s_GetViewportSize(width, height);
        const float halfW = 0.5f * float(width), halfH = 0.5f * float(height);
        const float tanX = std::tan(0.5f * camera->fov), tanY = std::tan(0.5f * camera->GetVerticalFov());
        const mmPnt3<float> forward = camera->GetViewDirection();
        const mmPnt3<float> right = camera->GetSideVector() * -1.0f;
        mmPnt3<float> up;
        // The cross product of right and forward gives up: with right along x and forward along y
        // it is z. The side vector was negated above to get right.
        mmPnt3<float>::Cross(up, right, forward);
        up = mmNormalize(up);
        // Converts a pixel into an angle from the view axis. With a width of 800 and a field of
        // view of 90 degrees, half is 400 and the tangent 1: pixel 400 gives 0, pixel 600 gives
        // atan(0.5), about 26.6 degrees, and pixel 0 gives -45 degrees.
        auto angle = [](float c, float half, float tangent) { return std::atan((c - half) * tangent / half); };
        const float ax0 = angle(std::min(m_rect[0], m_rect[2]), halfW, tanX);
        const float ax1 = angle(std::max(m_rect[0], m_rect[2]), halfW, tanX);
        const float ay0 = angle(std::min(m_rect[1], m_rect[3]), halfH, tanY);
        const float ay1 = angle(std::max(m_rect[1], m_rect[3]), halfH, tanY);
        const mmPnt3<float> down = up * -1.0f; // screen y grows downwards
        m_frustum.position = camera->position;
        m_frustum.direction = forward;
        m_frustum.nearDist = camera->nearDist;
        m_frustum.farDist = camera->farDist;
        // Each normal points inside: for the left edge at angle a, x cos a - z sin a >= 0.
        m_frustum.normals[0] = right * std::cos(ax0) - forward * std::sin(ax0);
        // The right and bottom planes have the opposite sign of the left and top ones. For a point
        // at angle t this one yields sin(ax1 - t), which is not negative as long as t is at most
        // ax1.
        m_frustum.normals[1] = forward * std::sin(ax1) - right * std::cos(ax1);
        m_frustum.normals[2] = down * std::cos(ay0) - forward * std::sin(ay0);
        m_frustum.normals[3] = forward * std::sin(ay1) - down * std::cos(ay1);
        m_frustum.valid = true;
    }

    kxVector<uint32_t> found;
    FindEntitiesInFrustum(found);
    vbaServices* services = vbaServices::s_GetInstance();
    vbaInterfaceEventStack* events = services ? services->GetEventStack() : nullptr;
    const bool ctrl = services && services->GetInput().ctrl;

    // Those that left the box get their state back.
    for (size_t i = 0; i < m_box.size();)
    {
        const uint32_t uid = m_box[i];
        if (std::find(found.begin(), found.end(), uid) != found.end())
        {
            ++i;
            continue;
        }
        // The index stays where it is after the erase, because the next id has moved into this
        // slot.
        m_box.erase(m_box.begin() + static_cast<std::ptrdiff_t>(i));
        if (!events)
            continue;
        // With Ctrl the box toggles, so leaving it has to toggle back: a unit that was deselected
        // on entering is selected again. Ctrl can only be true when services exist, so the call
        // needs no further check.
        if (ctrl && !services->IsSelected(uid))
            events->PushEntitySelected(uid);
        else
            events->PushEntityDeselected(uid);
    }
    // Those that entered it.
    for (uint32_t uid : found)
    {
        const weEntity* entity = s_FindEntity(uid);
        // The filter is applied on entering only. Ids already in m_box are skipped, otherwise
        // every mouse move would push their event again, and with Ctrl would toggle them back and
        // forth.
        if (!entity || !m_filter || !m_filter->Accepts(entity) ||
            std::find(m_box.begin(), m_box.end(), uid) != m_box.end())
            continue;
        m_box.push_back(uid);
        if (!events)
            continue;
        if (ctrl && services->IsSelected(uid))
            events->PushEntityDeselected(uid);
        else
            events->PushEntitySelected(uid);
    }
}

void v3Cursor3D::DrawSelectionRect() const
{
    if (!IsSelectionRectSignificant())
        return;
    const mgEngineDx* engine = mgEngineDx::s_GetEngine();
    mgDraw2D* draw = engine ? engine->GetDraw2D() : nullptr;
    if (!draw)
        return;
    // The drag may run in any direction, so the corners are sorted into a minimum and a maximum
    // before drawing.
    const mmPnt2<float> p0(std::min(m_rect[0], m_rect[2]), std::min(m_rect[1], m_rect[3]));
    const mmPnt2<float> p1(std::max(m_rect[0], m_rect[2]), std::max(m_rect[1], m_rect[3]));
    draw->DrawRect(p0, p1, RECT_DEPTH, mgColor(0, 255, 255, 255), false);
}
