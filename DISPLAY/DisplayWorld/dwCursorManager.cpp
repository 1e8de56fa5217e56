/*
 * Turns the mouse pointer into a pick of the level scene and keeps the result until the next pick
 * or a clear. UpdatePick builds a ray from pointer, offset and viewport, lets Pick gather and
 * order the hits, then derives entity, point, normal and the crossing with the working plane.
 * SetPickResults fills the same fields without a ray, and RefreshPick repeats the pick if the
 * pointer has moved since. Init must come first, as it stores the scene and makes the cursors that
 * Release deletes. The picked nodes and entity are plain pointers, so they have to be cleared
 * before what they point to is deleted.
 */
#include "DISPLAY/DisplayWorld/dwCursorManager.h"

#include "DISPLAY/DisplayWorld/dwCursor.h"
#include "DISPLAY/DisplayWorld/dwCursorMoveTo.h"
#include "DISPLAY/DisplayWorld/dwCursorSelection.h"
#include "DISPLAY/DisplayWorld/dwMouseCursor.h"
#include "GRAPHIC/GraphicElement/geTransform.h"
#include "GRAPHIC/GraphicElement/geUtils.h"
#include "GRAPHIC/GraphicElement/gsEngine.h"
#include "KXLIB/Graph3D/LowLevel/mgCamera.h"
#include "KXLIB/Graph3D/LowLevel/mgEngineDx.h"
#include "KXLIB/Graph3D/LowLevel/mgViewport.h"
#include "KXLIB/SceneGraph/sgGraphEngine.h"
#include "KXLIB/SceneGraph/sgTrace.h"
#include "KXLIB/SceneObject/sgGraphic.h"
#include "KXLIB/SceneObject/sgINode.h"
#include "KXLIB/SceneObject/sgMesh.h"
#include "PLATFORM/Device3D/pl3DCursor.h"
#include "WORLD/WorldBase/wbGlobalSettings.h"
#include "WORLD/WorldEntity/weEntity.h"
#include "WORLD/WorldEntity/weEntityType.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <utility>

namespace
{
// User data above this value is the node's entity; below it, a kind word of the level display.
constexpr uintptr_t ENTITY_WORD_MIN = 4096;
// Compared with the exact class id, both to drop a person's meshes from the hit list and to find
// them again below his actor.
constexpr int32_t MESH_CLASS = 5;

// Reads a node's user data as its entity. A null node, empty user data and a small kind word all
// give null, so callers need no test of their own.
weEntity* EntityOf(const sgINode* node)
{
    const uintptr_t user = node ? node->GetUserData() : 0;
    // 4096 itself already counts as a pointer; a kind word such as 7 gives null.
    return user >= ENTITY_WORD_MIN ? reinterpret_cast<weEntity*>(user) : nullptr;
}

// Multiplies the vector as a row by the upper 3x3 part of the matrix. The translation row m[3] is
// left out because a normal is a direction: moving a node must not change it.
mmPnt3<float> RotateOnly(const mmMatrix44& m, const mmPnt3<float>& v)
{
    return mmPnt3<float>(v.x * m.m[0][0] + v.y * m.m[1][0] + v.z * m.m[2][0],
                         v.x * m.m[0][1] + v.y * m.m[1][1] + v.z * m.m[2][1],
                         v.x * m.m[0][2] + v.y * m.m[1][2] + v.z * m.m[2][2]);
}

// Keeps a ground coordinate finite when the ray runs along the plane and the division in
// UpdatePick gives infinity or not-a-number.
float ClampGround(float v)
{
    if (v > dwCursorManager::GROUND_LIMIT)
        return dwCursorManager::GROUND_LIMIT;
    // Written as a negated >= on purpose: comparisons with not-a-number are false, so such a value
    // passes the first test and is caught here. A plain v < -GROUND_LIMIT would let it through.
    if (!(v >= -dwCursorManager::GROUND_LIMIT)) // below the limit, or not a number
        return -dwCursorManager::GROUND_LIMIT;
    return v;
}

// Null when there is no engine or when the engine is of another type, so callers test the result.
gsEngine* GameEngine() { return dynamic_cast<gsEngine*>(mgEngineDx::s_GetEngine()); }

bool IsPerson(const weEntity* entity)
{
    return entity && (entity->GetType() == sbENTITY_FIREMAN || entity->GetType() == sbENTITY_CIVIL);
}

// The kind test comes first because the cast is valid for graphics alone; a node of another kind
// counts as not hidden.
bool IsHiddenGraphic(const sgINode& node)
{
    return node.IsKindOf(sgCLASS_GRAPHIC) && static_cast<const sgGraphic&>(node).IsHidden();
}

// The nearest point where the ray meets the person's drawn figure: the visible meshes of his model
// below his actor (they carry his entity; the jet and the other things hung on him do not), searched
// below `node` without entering hidden subtrees. `distance` starts at the farthest distance allowed;
// a nearer hit replaces point, normal and distance. True when one was found.
bool HitFigure(sgINode& node, const weEntity* person, const mmLine& ray, mmPnt3<float>& point,
               mmPnt3<float>& normal, float& distance)
{
    bool found = false;
    // The search covers the descendants of `node`, not `node` itself, whose own hit the caller
    // already has.
    for (int32_t i = 0; i < node.GetChildCount(); ++i)
    {
        sgINode* child = node.GetChild(i);
        // Skipping here also skips the recursion below, so a visible mesh under a hidden parent is
        // not hit.
        if (!child || IsHiddenGraphic(*child))
            continue;
        // A mesh that carries another entity, or none, is not tested, but its children are still
        // searched further down.
        if (child->GetClassId() == MESH_CLASS && EntityOf(child) == person)
        {
            uint32_t result = 0;
            sgMeshHit hit;
            sgMesh::ActionPicking(*child, ray, result, hit);
            if (hit.found)
            {
                const mmMatrix44& world = child->GetWorldMatrix();
                mmPnt3<float> at;
                // The mesh reports its hit in its own space. It goes to world space before the
                // distance is measured, so that meshes with different matrices can be compared.
                mmTransformPoint(at, world, hit.point);
                const float d = (ray.origin - at).Length();
                // `distance` is shared through the whole recursion, so a hit must beat the best of
                // all branches searched so far. On a tie the earlier one stays.
                if (d < distance)
                {
                    point = at;
                    normal = RotateOnly(world, hit.normal);
                    distance = d;
                    found = true;
                }
            }
        }
        // The search goes on after a hit, since a later branch may hold a nearer one.
        if (HitFigure(*child, person, ray, point, normal, distance))
            found = true;
    }
    return found;
}
} // namespace

dwCursorManager::~dwCursorManager() { Release(); }

void dwCursorManager::Init(sgGraphEngine* graph, sgINode* root, dwDisplayStatusManager* status,
                           dfDisplayFireManager* fire, wpPropertySet* properties)
{
    // Makes a second Init harmless: the old cursors are deleted and the reset callback is
    // withdrawn before new ones are made.
    Release();
    m_graph = graph;
    m_root = root;
    m_pickedEntity = nullptr;
    m_builder = new dwCursorBuilder;
    m_builder->Init(graph, root);
    m_life = new dwCursorLife;
    m_life->Init(graph, root);
    m_selection = new dwCursorSelection;
    m_selection->Init(graph, root, status, fire, properties);
    m_moveTo = new dwCursorMoveTo;
    m_moveTo->Init(graph, root);
    mgEngineDx* engine = mgEngineDx::s_GetEngine();
    if (engine && engine->GetDevice())
    {
        const wbGlobalSettings* settings = wbGlobalSettings::s_Get();
        // Both conditions are needed: colour cursor support in the device and the user's setting.
        // Missing settings count as off.
        const bool hardware = (pl3DGetCursorCaps(engine->GetDevice()) & pl3DCURSORCAPS_COLOR) != 0 && settings &&
                              settings->GetBool("dispHardwareCursor");
        if (hardware)
            m_mouse = new dwMouseCursorHW;
        else
            m_mouse = new dwMouseCursorSW;
        m_mouse->Init();
    }
    // Does not depend on the device test above, so the callback can be registered while m_mouse is
    // null; s_OnDeviceReset allows for that.
    if (gsEngine* engine = GameEngine())
    {
        engine->AddResetCallback(&dwCursorManager::s_OnDeviceReset, this);
        m_resetRegistered = true;
    }
}

void dwCursorManager::Release()
{
    // The callback holds a raw pointer to this manager, so it is withdrawn before the mouse cursor
    // is deleted. The flag limits the removal to a registration that was really made.
    if (m_resetRegistered)
    {
        if (gsEngine* engine = GameEngine())
            engine->RemoveResetCallback(&dwCursorManager::s_OnDeviceReset, this);
        m_resetRegistered = false;
    }
    if (m_mouse)
        m_mouse->Release();
    delete m_mouse;
    // Every cursor pointer is nulled after its delete, so Release may run again, as it does from
    // Init and from the destructor.
    m_mouse = nullptr;
    if (m_selection)
        m_selection->Reset();
    delete m_selection;
    m_selection = nullptr;
    if (m_life)
        m_life->Reset();
    delete m_life;
    m_life = nullptr;
    if (m_builder)
        m_builder->Reset();
    delete m_builder;
    m_builder = nullptr;
    if (m_moveTo)
        m_moveTo->Reset();
    // The destructor of this cursor also takes its move-target hook out of the simulation's hook
    // table.
    delete m_moveTo;
    m_moveTo = nullptr;
}

void dwCursorManager::Reset()
{
    // The entity and the hit list point into the level, so they go with it. The picked point,
    // normal and ground point keep their last values.
    m_pickedEntity = nullptr;
    m_picked.clear();
    if (m_selection)
    {
        m_selection->ClearHighlights();
        m_selection->ResetAll();
    }
}

void dwCursorManager::ClearPick()
{
    m_pickedEntity = nullptr;
    m_picked.clear();
    if (m_selection)
        m_selection->ClearHighlights();
}

void dwCursorManager::Update(const float* seconds)
{
    if (m_moveTo)
        m_moveTo->Update(seconds);
    if (m_selection)
        m_selection->Update(seconds);
}

void dwCursorManager::SetCursorMode(int32_t mode)
{
    switch (mode)
    {
    case 0:
    case 1:
        // Modes 0 and 1 leave the frame of the mouse cursor as it was.
        SetMode(mode);
        break;
    case dwCURSOR_MODE_NO_FIRE_PICKING:
    case dwCURSOR_MODE_FIRE_PICKING:
    case dwCURSOR_MODE_OCCUPATION:
        SetMode(mode);
        if (m_mouse)
            m_mouse->SetCursorIndex(1);
        break;
    default:
        break; // 3 and unknown modes change nothing
    }
}

bool dwCursorManager::ComputePickRay(mmLine& ray, const mgCamera& camera) const
{
    mgEngineDx* engine = mgEngineDx::s_GetEngine();
    if (!engine || !engine->GetDevice())
        return false;
    const mgViewport& viewport = engine->GetViewport();
    // An empty viewport has no pixel to cast a ray through, so the caller treats it like a missing
    // device.
    if (viewport.Width == 0 || viewport.Height == 0)
        return false;
    const float left = float(viewport.X), top = float(viewport.Y);
    const float right = left + float(viewport.Width), bottom = top + float(viewport.Height);
    // The offset is added before clamping. In a viewport from 0 to 800, pointer 790 with offset 30
    // gives 820 and is clamped to 800, so the ray stays inside the view.
    const float x = std::min(std::max(float(m_pointerX) + m_pickOffsetX, left), right);
    const float y = std::min(std::max(float(m_pointerY) + m_pickOffsetY, top), bottom);
    camera.GetPickRay(ray, mmPnt3<float>(x, y, 0.0f), viewport);
    return true;
}

weEntity* dwCursorManager::UpdatePick(mgCamera* camera, sgGraphEngine* /*graph*/)
{
    // Stored even when null: RefreshPick and AnchorPickToPoint test it before they use it.
    m_camera = camera;
    m_pickedEntity = nullptr;
    // Noted before the ray is built, so a failed pick also counts as done for this pointer
    // position and RefreshPick does not repeat it until the pointer moves.
    m_pickPointerX = m_pointerX;
    m_pickPointerY = m_pointerY;
    m_pickPlaced = false;
    mmLine ray;
    if (!camera || !ComputePickRay(ray, *camera))
    {
        // The old hits must not outlive the failed pick. The picked point, normal and ground point
        // are left from the pick before.
        m_picked.clear();
        return nullptr;
    }
    // The trace switch is global. It is saved and restored around the pick so that m_trace affects
    // this one alone.
    const bool trace = sgTrace::pick;
    if (m_trace)
        sgTrace::pick = true;
    sgINode* hit = Pick(ray, m_picked);
    sgTrace::pick = trace;
    if (hit)
    {
        // May be null although something was hit, as with scenery that carries no entity.
        m_pickedEntity = EntityOf(hit);
        // Pick returns a node only with a filled list, so front() is valid here.
        m_pickedPoint = m_picked.front().point;
        m_pickedNormal = m_picked.front().normal;
    }
    // Solves origin.z + t * direction.z = plane height. From height 10 to plane 0 with direction.z
    // -0.5, t is 20, and a direction.x of 0.3 moves the point 6 along x. A direction.z of 0 is not
    // tested for; ClampGround absorbs the result.
    const float t = -(ray.origin.z - m_planeHeight) / ray.direction.z;
    m_groundPoint.x = ClampGround(ray.origin.x + t * ray.direction.x);
    m_groundPoint.y = ClampGround(ray.origin.y + t * ray.direction.y);
    m_groundPoint.z = m_planeHeight;
    if (!hit)
    {
        // With nothing hit, the working plane stands in as a surface facing straight up, so
        // readers of the picked point need no special case.
        m_pickedPoint = m_groundPoint;
        m_pickedNormal = mmPnt3<float>(0.0f, 0.0f, 1.0f);
    }
    return m_pickedEntity;
}

void dwCursorManager::SetPickResults(const kxVector<dwPickedNodeInfos>& hits, const mmPnt3<float>& ground,
                                     mgCamera* camera)
{
    m_camera = camera;
    // Blocks RefreshPick, which would otherwise replace the placed hits by a real pick. The next
    // UpdatePick lifts it.
    m_pickPlaced = true;
    m_picked = hits;
    m_groundPoint = ground;
    m_pickedEntity = hits.empty() || !hits.front().node ? nullptr : EntityOf(hits.front().node);
    // An empty list falls back to the ground point and an upward normal, just as UpdatePick does.
    m_pickedPoint = hits.empty() ? ground : hits.front().point;
    m_pickedNormal = hits.empty() ? mmPnt3<float>(0.0f, 0.0f, 1.0f) : hits.front().normal;
}

bool dwCursorManager::RefreshPick()
{
    if (m_pickPlaced || !m_camera || !m_root || (m_pointerX == m_pickPointerX && m_pointerY == m_pickPointerY))
        return false;
    UpdatePick(m_camera, m_graph);
    return true;
}

sgINode* dwCursorManager::Pick(const mmLine& ray, kxVector<dwPickedNodeInfos>& list)
{
    list.clear(); // the storage stays for the next frame
    if (!m_graph || !m_root)
        return nullptr;
    if (!m_graph->Pick(ray, m_root, true))
        return nullptr;
    const kxVector<sgINode*>& nodes = m_graph->GetPickNodeList();
    const kxVector<mmPnt3<float>>& points = m_graph->GetPickHitList();
    const kxVector<mmPnt3<float>>& normals = m_graph->GetPickNormalList();
    // The three lists run in parallel by index; the shortest one bounds the loop.
    const size_t count = std::min({nodes.size(), points.size(), normals.size()});
    list.reserve(points.size());
    for (size_t i = 0; i < count; ++i)
    {
        sgINode* node = nodes[i];
        if (!node)
            continue;
        const weEntity* entity = EntityOf(node);
        // Without this a person would enter the list several times, by his meshes as well as by
        // his actor.
        if (IsPerson(entity) && node->GetClassId() == MESH_CLASS)
            continue; // a person's meshes are searched through his actor below
        const mmMatrix44& world = node->GetWorldMatrix();
        dwPickedNodeInfos info;
        info.node = node;
        // The graph's points and normals are in the space of the node they belong to, so each is
        // converted with that node's matrix.
        mmTransformPoint(info.point, world, points[i]);
        info.normal = RotateOnly(world, normals[i]);
        info.distance = (ray.origin - info.point).Length();
        // A person hit by his picking box: where the ray also meets his drawn figure, the hit takes
        // the figure's point.
        if (IsPerson(entity))
        {
            // No upper limit: the figure lies inside a wider box, so its hit is normally farther
            // than the box's. If no mesh is met, the point, normal and distance of the box stay.
            float distance = FLT_MAX;
            info.figure = HitFigure(*node, entity, ray, info.point, info.normal, distance);
            if (info.figure)
                info.distance = distance;
        }
        list.push_back(info);
    }
    if (list.empty())
        return nullptr;
    // Must come before the reordering below, which moves a figure hit forward past neighbouring
    // box hits. Hits at equal distance come in no fixed order.
    std::sort(list.begin(), list.end(),
              [](const dwPickedNodeInfos& a, const dwPickedNodeInfos& b) { return a.distance < b.distance; });
    // A click on a person's drawn figure picks him before the people whose boxes alone the ray crossed
    // in front of him (the boxes are wider than the figures and overlap on the screen where people stand
    // close); anything else in front of the figure, a wall or a vehicle, still hides him.
    for (size_t i = 1; i < list.size(); ++i)
        if (list[i].figure)
            for (size_t j = i; j > 0 && !list[j - 1].figure && IsPerson(EntityOf(list[j - 1].node)); --j)
                std::swap(list[j - 1], list[j]);
    // For box A at 4, box B at 5 and figure C at 6, the order is now C, A, B and C is picked. With
    // a wall at 5 instead of B, C stays behind it and A is picked. The front is therefore the
    // chosen hit, not necessarily the one with the smallest distance.
    return list.front().node;
}

void dwCursorManager::GetPickedTransform(geTransform& out) const
{
    out.reference = mmPnt3<float>(m_pickedPoint.x, m_pickedPoint.y, 0.0f);
    out.position = m_pickedPoint;
    out.angles = geVectorToAngles(m_pickedNormal);
    // Drops the turn about z, leaving the tilt of the surface to the other two angles.
    out.angles.z = 0.0f;
}

void dwCursorManager::GetSecondPoint(geTransform& out) const
{
    out.reference.x = m_groundPoint.x;
    out.reference.y = m_groundPoint.y;
    out.position = m_groundPoint;
}

void dwCursorManager::AnchorPickToPoint(const mmPnt3<float>& point)
{
    mgEngineDx* engine = mgEngineDx::s_GetEngine();
    if (!m_camera || !engine || !engine->GetDevice())
        return;
    // The camera's matrices are brought up to date before they are read, so the projection matches
    // its present position.
    m_camera->UpdateMatrices();
    const mmMatrix44& v = m_camera->view;
    const mmMatrix44& p = m_camera->projection;
    float eye[4], clip[4];
    for (int c = 0; c < 4; ++c)
        eye[c] = point.x * v.m[0][c] + point.y * v.m[1][c] + point.z * v.m[2][c] + v.m[3][c];
    for (int c = 0; c < 4; ++c)
        clip[c] = eye[0] * p.m[0][c] + eye[1] * p.m[1][c] + eye[2] * p.m[2][c] + eye[3] * p.m[3][c];
    float x = clip[0], y = clip[1];
    // Perspective divide to the range -1 to 1. It is skipped for a w of 0, where it would give no
    // finite position.
    if (clip[3] != 0.0f)
    {
        x /= clip[3];
        y /= clip[3];
    }
    // The pick ray clamps the pointer into the viewport, whose origin is on the screen: the anchor
    // must be in the same pixels.
    const mgViewport& viewport = engine->GetViewport();
    // In a viewport at 0,0 of 800 by 600, x = 0.5 and y = 0.5 land on pixel 600,150. The y term is
    // flipped because projected y grows upward and screen y downward.
    const float screenX = float(viewport.X) + float(viewport.Width) * (x + 1.0f) * 0.5f;
    const float screenY = float(viewport.Y) + float(viewport.Height) * (1.0f - (y + 1.0f) * 0.5f);
    // The inverse of the sum in ComputePickRay: pointer 580 and target 600 give offset 20, and the
    // next ray goes through 600 again. The offset then follows the pointer until it is reset or
    // anchored anew.
    m_pickOffsetX = screenX - float(m_pointerX);
    m_pickOffsetY = screenY - float(m_pointerY);
}

void dwCursorManager::OnGrab(sgINode* node, float size)
{
    if (m_builder)
        m_builder->OnGrab(node, size);
    if (m_life)
        m_life->OnGrab(node, size);
}

// Static because the engine calls it with a plain user pointer, the `this` that Init registered.
void dwCursorManager::s_OnDeviceReset(void* user)
{
    auto* manager = static_cast<dwCursorManager*>(user);
    if (manager && manager->m_mouse)
        manager->m_mouse->SetCursorIndex(1);
}
