/*
 * Lets the user select, drag, rotate and link entities in the 3D view with the mouse. A press
 * chooses between linking, attaching and grabbing; a grab stores the object's pose in m_start, and
 * m_snapshot holds the poses of the whole selection. While a button is held, each move computes
 * one offset from m_start and applies it to the stored poses through MoveObjectTo. Releasing the
 * button hands the change to the command history, whereas ReleaseInput puts the stored poses back.
 * ReleaseGrab clears m_start and the grabbed entity, so committing or restoring has to come before
 * it.
 */
#include "VIEW/View3D/v3CursorGrab.h"

#include "CORE/CoreCommand/ccmCommand.h"
#include "CORE/CoreCommand/ccmCommandHistory.h"
#include "CORE/CoreKeyMap/ckKeyMapper.h"
#include "DISPLAY/DisplayEditor/dedDisplayEditor.h"
#include "DISPLAY/DisplayEditor/dedPathDisplay.h"
#include "DISPLAY/DisplayUnit/duUnitManager.h"
#include "DISPLAY/DisplayWorld/dwCursorManager.h"
#include "DISPLAY/DisplayWorld/dwDisplayManager.h"
#include "GRAPHIC/GraphicElement/geTransform.h"
#include "GRAPHIC/GraphicElement/geUtils.h"
#include "KXLIB/Graph3D/LowLevel/mgCamera.h"
#include "KXLIB/SceneObject/sgINode.h"
#include "SIMU/SimuActor/sacCoUnit.h"
#include "SIMU/SimuBase/sbCoEntityPosition.h"
#include "SIMU/SimuBase/sbCoSimplePosition.h"
#include "SIMU/SimuBase/sbGridManager.h"
#include "SIMU/SimuWorld/swSimuManager.h"
#include "SOUND/SoundWorld/snwSound2DObjectManager.h"
#include "SOUND/SoundWorld/snwSoundManager.h"
#include "VIEW/ViewBase/vbaInterfaceEventStack.h"
#include "VIEW/ViewBase/vbaServices.h"
#include "WORLD/WorldEntity/weComponentType.h"
#include "WORLD/WorldEntity/weEntity.h"
#include "WORLD/WorldEntity/weEntityType.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace
{
constexpr uintptr_t NODE_NOT_SURFACE = 0x02; // user-data bit of a node the dragged object never rests on
constexpr float CELL = 100.0f;               // cm

vbaServices* Services()
{
    return vbaServices::s_GetInstance();
}

vbaInterfaceEventStack* Events()
{
    vbaServices* services = Services();
    return services ? services->GetEventStack() : nullptr;
}

// Without services a default snapshot is returned, so callers can read the buttons and modifier
// keys without a null check.
vbaInputSnapshot Input()
{
    const vbaServices* services = Services();
    return services ? services->GetInput() : vbaInputSnapshot{};
}

bool IsSelected(uint32_t uid)
{
    const vbaServices* services = Services();
    return services && services->IsSelected(uid);
}

// The list is returned by value, so a caller's loop does not walk the live selection while its own
// actions may change it.
kxVector<uint32_t> SelectionList()
{
    const vbaServices* services = Services();
    return services ? services->GetSelectionList() : kxVector<uint32_t>{};
}

// The state of a key action: null when the mapper has no such action, else whether it is held.
const ckKeyMapElt* Action(const char* name)
{
    const vbaServices* services = Services();
    ckKeyMapper* keys = services ? services->GetKeyMapper() : nullptr;
    return keys ? keys->FindAction(name) : nullptr;
}

bool IsHeld(const ckKeyMapElt* action)
{
    return action && action->down == 1;
}

// Stricter than s_PositionOf: an entity that has only the simple position component gives null
// here. DragMove, DragRotate and CommitMove use this test, so such an entity can be grabbed but is
// neither dragged, rotated nor committed.
sbCoEntityPosition* EntityPosition(const weEntity* entity)
{
    return entity ? static_cast<sbCoEntityPosition*>(entity->GetComponent(weCOMP_SB_ENTITY_POSITION)) : nullptr;
}

// The height of the point on the vertical through `base` nearest to the ray.
bool HeightOnVertical(const mmLine& ray, const mmPnt3<float>& base, float& z)
{
    // Closest points of the ray o + t d and the line b + s (0, 0, 1).
    const mmPnt3<float> d = ray.direction, w = ray.origin - base;
    const float a = mmPnt3<float>::Dot(d, d), b = d.z, c = 1.0f;
    const float e = mmPnt3<float>::Dot(d, w), f = w.z;
    // As c is 1, this equals d.x * d.x + d.y * d.y, the squared horizontal part of the direction.
    // It nears zero when the ray runs parallel to the vertical, where no single nearest point
    // exists.
    const float denominator = a * c - b * b;
    if (std::fabs(denominator) < 1e-6f)
        return false; // the ray is vertical itself
    // For a ray from (0, 0, 10) along (1, 0, -1) and a base of (4, 0, 0): a = 2, b = -1, e = -14,
    // f = 10 and the denominator is 1, so s = 20 - 14 = 6. That is the height at which the ray
    // passes over x = 4.
    const float s = (a * f - b * e) / denominator;
    z = base.z + s;
    return true;
}

float Snap(float angle)
{
    const float degrees = angle * 180.0f / std::numbers::pi_v<float>;
    // Truncation goes towards zero, not to the nearest step: 1.9 steps become 1 and -1.9 steps
    // become -1. Angles less than one step from zero, on either side, therefore become zero.
    const float snapped = std::trunc(degrees / v3CursorGrab::SNAP_DEGREES) * v3CursorGrab::SNAP_DEGREES;
    return snapped * std::numbers::pi_v<float> / 180.0f;
}
} // namespace

// The entity position is preferred and the simple one is the fallback, so callers can move both
// kinds of entity through the common base. Null means the entity cannot be placed at all.
sbCoSimplePosition* v3CursorGrab::s_PositionOf(const weEntity* entity)
{
    if (!entity)
        return nullptr;
    if (auto* position = static_cast<sbCoSimplePosition*>(entity->GetComponent(weCOMP_SB_ENTITY_POSITION)))
        return position;
    return static_cast<sbCoSimplePosition*>(entity->GetComponent(weCOMP_SB_SIMPLE_POSITION));
}

void v3CursorGrab::PlaySound(const char* label) const
{
    snwSoundManager* sound = snwSoundManager::s_Get();
    if (snwSound2DObjectManager* sounds = sound ? sound->Get2DManager() : nullptr)
        sounds->PlaySound(label);
}

// Rebuilds the list of start poses from the current selection. The drag methods add their offset
// to these records and ReleaseInput restores them, so an entity missing here does not move with
// the others. Ids that no longer resolve, or that have no position, are left out.
void v3CursorGrab::TakeSnapshot()
{
    m_snapshot.clear();
    kxVector<uint32_t> uids = SelectionList();
    // The grabbed object moves with the selection even before its selection has reached the list.
    if (m_grabbed && std::find(uids.begin(), uids.end(), m_grabbed->GetUID()) == uids.end())
        uids.push_back(m_grabbed->GetUID());
    for (uint32_t uid : uids)
    {
        const sbCoSimplePosition* position = s_PositionOf(s_FindEntity(uid));
        if (!position)
            continue;
        Snapshot record{uid, {}};
        position->GetPosition(record.pose);
        m_snapshot.push_back(record);
    }
}

// Ends the grab with the object where it stands: unlike ReleaseInput it restores no poses, and
// unlike a button release it records no command.
void v3CursorGrab::Reset()
{
    v3Cursor3D::Reset();
    TakeInput(nullptr);
    ReleaseGrab();
}

void v3CursorGrab::ReleaseGrab()
{
    // Read before the next line clears the entity, since the flush at the end should happen only
    // when something was really held.
    const bool held = GetGrabbedEntity() != nullptr;
    SetGrabbedEntity(nullptr);
    // From here on the start pose is lost, which is why CommitMove and the restoring in
    // ReleaseInput must run before this method.
    m_start = sbSPosition{};
    if (dwCursorManager* display = GetDisplayCursor())
        display->SetMode(dwCURSOR_MODE_NO_FIRE_PICKING);
    if (held) // the grab ends: what the editing let go of is freed
        vbaServices::s_FlushResources();
}

// ---------------------------------------------------------------------------------------------------
// Buttons
// ---------------------------------------------------------------------------------------------------

void v3CursorGrab::OnPrimaryDown()
{
    OnButtonDown(0);
    // OnButtonDown has just decided what the press means. The rubber band starts only if it led to
    // neither a grab nor an attachment.
    if (!m_grabbed && !m_linking)
        if (const vbaServices* services = Services())
            BeginSelectionRect(services->GetInput().mouseX, services->GetInput().mouseY);
}

// An attachment started by the press is finished here without any move being committed; otherwise
// a held object is committed and let go. The rectangle is dropped in both cases, but what it
// selected stays selected.
void v3CursorGrab::OnPrimaryUp()
{
    dwCursorManager* display = GetDisplayCursor();
    if (m_linking)
    {
        Attach();
        m_linking = false;
        if (dedDisplayEditor* editor = m_context && m_context->display ? m_context->display->GetEditor() : nullptr)
            editor->ClearSelectionList();
    }
    else if (m_grabbed)
    {
        // CommitMove compares the present pose with m_start, which ReleaseGrab wipes, so the two
        // calls cannot be swapped.
        CommitMove();
        ReleaseGrab();
        if (display)
            display->ResetPickOffset();
    }
    ResetSelectionRect();
}

void v3CursorGrab::OnSecondaryDown()
{
    // While the left button is down the drag belongs to it. Pressing the right one must not start
    // a new grab in the middle, and OnSecondaryUp ignores the matching release for the same
    // reason.
    if (!Input().left)
        OnButtonDown(2);
}

void v3CursorGrab::OnSecondaryUp()
{
    if (Input().left)
        return;
    if (m_grabbed)
    {
        CommitMove();
        ReleaseGrab();
    }
    if (dwCursorManager* display = GetDisplayCursor())
        display->ResetPickOffset();
}

// Decides what a press does, in this order: Ctrl on a selected entity, empty ground, a link key,
// the attach key, and last a plain grab. Each earlier case returns, so the later ones can rely on
// it not applying. The button is 0 for the primary and 2 for the secondary one.
void v3CursorGrab::OnButtonDown(int32_t button)
{
    if (m_grabbed)
        PlaySound(SOUND_PLACE);
    m_dragging = false;
    dwCursorManager* display = GetDisplayCursor();
    if (display)
    {
        // The pressed pixel is the origin for both the drag threshold in OnMouseMove and the
        // rotation angles in DragRotate.
        int32_t x = 0, y = 0;
        display->GetPointer(x, y);
        m_pressX = float(x);
        m_pressY = float(y);
        display->ResetPickOffset();
    }
    mmPnt3<float> point;
    weEntity* picked = PickUnderCursor(point);
    const vbaInputSnapshot input = Input();
    vbaInterfaceEventStack* events = Events();
    // With Ctrl, an entity already selected is taken out of the selection and a press on nothing
    // leaves the selection alone. An entity not yet selected falls through and is handled like a
    // normal press.
    if (input.ctrl)
    {
        if (picked && IsSelected(picked->GetUID()))
        {
            if (events)
                events->PushEntityDeselected(picked->GetUID());
            return;
        }
        if (!picked)
            return;
    }
    if (!picked)
    {
        GrabEntity(nullptr);
        if (events)
            events->PushEntityDeselected(0);
        return;
    }

    const kxVector<uint32_t> selection = SelectionList();
    const ckKeyMapElt* force = Action(ACTION_FORCE_LINK);
    const ckKeyMapElt* constraint = Action(ACTION_CONSTRAINT_LINK);
    const ckKeyMapElt* smoke = Action(ACTION_SMOKE_LINK);
    // The key map has to know all three link actions before any of them works, and one must be
    // held while something is selected.
    if (force && constraint && smoke && (IsHeld(force) || IsHeld(constraint) || IsHeld(smoke)) && !selection.empty())
    {
        const uint32_t other = picked->GetUID();
        // A link joins exactly two different entities: the single selected one and the one under
        // the pointer. Otherwise the press is swallowed, so holding a link key does not start a
        // grab by accident.
        if (selection.size() != 1 || selection[0] == other)
            return;
        // Constraint comes before force, and force before smoke, when several keys are held:
        // constraint and force together give 0.
        const int32_t kind = IsHeld(constraint) ? 0 : IsHeld(force) ? 1 : 2;
        awdWorldManager* world = m_context ? m_context->world : nullptr;
        ccmCommand* command = nullptr;
        if (button == 0 && s_commands.createLink)
            command = s_commands.createLink(world, selection[0], other, kind, input.shift ? 1 : 0);
        else if (button == 2 && s_commands.deleteLink)
            command = s_commands.deleteLink(world, selection[0], other); // null: no such link
        if (!command)
            return;
        // The command is carried out here first and then handed to the history. If there is no
        // history, or it refuses the command, ownership stays here and the command is deleted,
        // while its effect remains.
        command->Do();
        ccmCommandHistory* history = ccmCommandHistory::s_Get();
        if (!history || !history->AddCommand(command))
            delete command;
        return;
    }
    if (IsHeld(Action(ACTION_LINK_ENTITY)) && !selection.empty())
    {
        // Nothing is attached yet. The flag makes OnPrimaryUp call Attach with whatever is under
        // the pointer at that moment, and the editor is given the selection until then.
        m_linking = true;
        if (dedDisplayEditor* editor = m_context && m_context->display ? m_context->display->GetEditor() : nullptr)
            editor->SetSelectionList(vbaServices::s_GetSelectionList());
        return;
    }
    if (sbCoSimplePosition* position = s_PositionOf(picked))
    {
        if (display)
        {
            sbSPosition pose;
            position->GetPosition(pose);
            // The anchor is the object's own position, not the point of its mesh that was hit,
            // because DragMove measures its target against that same position in m_start.
            display->AnchorPickToPoint(pose.position);
        }
        GrabEntity(picked);
    }
}

void v3CursorGrab::GrabEntity(weEntity* entity)
{
    // This has to run while m_grabbed is still the old object, because ReleaseInput uses it to put
    // the old poses back. It also deselects everything.
    if (m_grabbed)
        ReleaseInput(); // what was held goes back
    dwCursorManager* display = GetDisplayCursor();
    vbaInterfaceEventStack* events = Events();
    if (!entity)
    {
        SetGrabbedEntity(nullptr); // the display learns that nothing is held
        if (events)
        {
            events->PushEntityDeselected(0);
            events->PushTargetUnhovered();
        }
        return;
    }
    SetGrabbedEntity(entity);
    if (const sbCoEntityPosition* position = EntityPosition(entity))
    {
        position->GetPosition(m_start);
        // The display's plane is set to the object's present height, so that the drag begins on
        // its own level.
        if (display && position->GetNode())
            display->SetPlaneHeight(position->GetNode()->GetWorldPosition().z);
    }
    else if (const sbCoSimplePosition* simple = s_PositionOf(entity))
        simple->GetPosition(m_start);
    // A press on an entity that is already selected keeps the whole selection, so a group can be
    // dragged by any of its members. Pressing an unselected one without Ctrl replaces the
    // selection; the event that clears it must precede the one that selects.
    if (!Input().ctrl && !IsSelected(entity->GetUID()) && events)
        events->PushEntityDeselected(0);
    if (events)
        events->PushEntitySelected(entity->GetUID());
}

void v3CursorGrab::ReleaseInput()
{
    v3Cursor3D::ReleaseInput();
    if (m_grabbed)
    {
        // Everything the drag moved goes back: the snapshot holds the poses of the selection as it
        // was when the object was taken.
        for (const Snapshot& record : m_snapshot)
        {
            weEntity* entity = s_FindEntity(record.uid);
            if (sbCoSimplePosition* position = s_PositionOf(entity))
                MoveObjectTo(record.pose, position, entity);
        }
        // The grabbed object is restored last and from m_start, so its pose at the moment of the
        // grab wins over its snapshot record.
        if (sbCoSimplePosition* position = s_PositionOf(m_grabbed))
            MoveObjectTo(m_start, position, m_grabbed);
        ReleaseGrab();
        if (dwCursorManager* display = GetDisplayCursor())
            display->ResetPickOffset();
    }
    m_dragging = false;
    if (vbaInterfaceEventStack* events = Events())
        events->PushEntityDeselected(0);
    TakeInput(nullptr);
    if (dwCursorManager* display = GetDisplayCursor())
        display->OnGrab(nullptr, 0.0f);
}

// ---------------------------------------------------------------------------------------------------
// Selection
// ---------------------------------------------------------------------------------------------------

void v3CursorGrab::OnEntitySelected(uint32_t uid)
{
    // The snapshot has to follow each change of the selection, otherwise a drag would go on moving
    // the former set of entities. OnEntityDeselected does the same.
    TakeSnapshot();
    dwDisplayManager* displayManager = m_context ? m_context->display : nullptr;
    weEntity* entity = s_FindEntity(uid);
    if (dedDisplayEditor* editor = displayManager ? displayManager->GetEditor() : nullptr)
        if (dedPathDisplay* paths = editor->GetPathDisplay())
            paths->SetReference(entity);
    if (entity && displayManager && displayManager->GetUnitManager())
        displayManager->GetUnitManager()->AddGrabbed(entity);
    TakeInput(nullptr);
}

void v3CursorGrab::OnEntityDeselected(uint32_t uid)
{
    TakeSnapshot();
    dwDisplayManager* displayManager = m_context ? m_context->display : nullptr;
    duUnitManager* units = displayManager ? displayManager->GetUnitManager() : nullptr;
    if (!units)
        return;
    // An id of 0 stands for the whole selection, so the unit manager's list is emptied at once
    // instead of one entity being looked up.
    if (uid == 0)
        units->ClearGrabbed();
    else if (weEntity* entity = s_FindEntity(uid))
        units->RemoveGrabbed(entity);
}

// ---------------------------------------------------------------------------------------------------
// Dragging
// ---------------------------------------------------------------------------------------------------

void v3CursorGrab::OnMouseMove(int32_t x, int32_t y)
{
    dwCursorManager* display = GetDisplayCursor();
    const float dx = float(x) - m_pressX, dy = float(y) - m_pressY;
    if (!m_dragging)
    {
        // Each axis is tested on its own, so reaching the threshold in either direction starts the
        // drag. Until then the move is ignored entirely, so a slightly shaky click leaves the
        // object where it was.
        if (std::fabs(dx) < DRAG_THRESHOLD && std::fabs(dy) < DRAG_THRESHOLD)
            return;
        // The pick stays anchored where the press put it (the object's place under the pressed
        // pixel): anchoring again here would swallow the pointer's first ten pixels.
        m_dragging = true;
        // The poses the drag starts from (and that Escape gives back).
        TakeSnapshot();
    }
    if (display)
    {
        const sbCoSimplePosition* position = s_PositionOf(m_grabbed);
        display->SetPlaneHeight(position && position->GetNode() ? position->GetNode()->GetWorldPosition().z : 0.0f);
    }
    const vbaInputSnapshot input = Input();
    // The left button wins when both are held: the object is moved and not rotated.
    if (input.left)
        DragMove();
    else if (input.right)
        DragRotate();
    // The base feeds the rubber band. During a grab this does nothing as long as no first corner
    // has been set, and OnPrimaryDown does not set one then.
    v3Cursor3D::OnMouseMove(x, y);
}

// Tells whether a dragged object may rest on the hit node. The whole parent chain is searched for
// the grabbed entity, but the entity type is checked on the hit node alone.
bool v3CursorGrab::IsSurfaceHit(const sgINode* node) const
{
    if (!node || (node->GetUserData() & NODE_NOT_SURFACE) != 0)
        return false;
    // A hit on any node of the grabbed object's own scene (its meshes under its main node) is the
    // object itself.
    for (const sgINode* up = node; up; up = up->GetParent())
    {
        const weEntity* entity = s_EntityOfNode(up->GetUserData());
        if (!entity)
            continue;
        if (entity == m_grabbed)
            return false;
        if (up == node)
            switch (entity->GetType())
            {
            // Entities of these types do not count as ground. Callers skip such a hit and go on to
            // the next one in the list.
            case sbENTITY_CAMERA:
            case sbENTITY_WAYPOINT:
            case sbENTITY_HOTPOINT:
            case sbENTITY_SMOKEPOINT:
            case sbENTITY_GROUP:
            case sbENTITY_TRIGGER:
            case sbENTITY_LIGHT:
            case sbENTITY_SOUND:
                return false;
            default:
                break;
            }
    }
    return true;
}

void v3CursorGrab::DragMove()
{
    dwCursorManager* display = GetDisplayCursor();
    if (!display || !m_grabbed || !EntityPosition(m_grabbed))
        return;
    const vbaInputSnapshot input = Input();
    // Bits 1, 2 and 4 of m_moveAxes enable x, y and z. Ctrl overrides them and leaves only the
    // height free.
    const bool axisX = (m_moveAxes & 1) && !input.ctrl;
    const bool axisY = (m_moveAxes & 2) && !input.ctrl;
    const bool axisZ = (m_moveAxes & 4) || input.ctrl;
    // Up and down never follows the surface: the height comes from the pointer.
    const bool followGround = m_onGround && !input.right && !axisZ && m_grabbed->GetType() != sbENTITY_LIGHT;

    mmPnt3<float> target;
    if (followGround)
    {
        bool found = false;
        // There is no break on purpose of the result: each further surface overwrites the last, so
        // the final one in the list is kept.
        for (const dwPickedNodeInfos& hit : display->GetPickedNodes())
            if (IsSurfaceHit(hit.node))
            {
                target = hit.point; // the farthest surface under the pointer
                found = true;
            }
        if (!found)
            target = display->GetGroundPoint();
    }
    else
    {
        geTransform second;
        display->GetSecondPoint(second);
        target = second.position;
        mmLine ray;
        float z = 0.0f;
        // The pointer's ray is compared with the vertical through the start position, which turns
        // an up or down movement of the mouse into a height. If z is locked, no ray can be made,
        // or the ray is itself vertical, the start height is kept.
        if (axisZ && display->GetCamera() && display->ComputePickRay(ray, *display->GetCamera()) &&
            HeightOnVertical(ray, m_start.position, z))
            target.z = z;
        else
            target.z = m_start.position.z;
    }
    if (!followGround || !axisZ)
    {
        // A locked axis takes its start coordinate back, so its offset is zero. With y locked, a
        // start of (200, 300) and a target of (500, 700) give (500, 300), an offset of 300 in x
        // and 0 in y.
        if (!axisX)
            target.x = m_start.position.x;
        if (!axisY)
            target.y = m_start.position.y;
    }
    // The same offset goes to every record, which keeps the distances within the selection. It is
    // added to the stored poses and not to the current ones, so repeated mouse moves do not add
    // up.
    const mmPnt3<float> delta = target - m_start.position;

    mgCamera* camera = display->GetCamera();
    for (const Snapshot& record : m_snapshot)
    {
        weEntity* entity = s_FindEntity(record.uid);
        sbCoSimplePosition* position = s_PositionOf(entity);
        if (!position)
            continue;
        sbSPosition pose = record.pose;
        pose.position = pose.position + delta;
        if (followGround && camera)
        {
            // After the common offset each object finds its own ground: a ray from the camera
            // through its shifted position is picked again, and the first surface that is not the
            // object itself becomes its place. Without such a hit the shifted position stands.
            mmLine ray{camera->position, pose.position - camera->position};
            kxVector<dwPickedNodeInfos> hits;
            display->Pick(ray, hits);
            for (const dwPickedNodeInfos& hit : hits)
            {
                if (!IsSurfaceHit(hit.node) || s_EntityOfNode(hit.node->GetUserData()) == entity)
                    continue;
                pose.position = hit.point;
                if (m_alignToNormal)
                {
                    // Only the tilt comes from the surface normal. The rotation about z is left
                    // alone, so the object keeps the way it faces.
                    const mmPnt3<float> angles = geVectorToAngles(mmNormalize(hit.normal));
                    pose.rotation.x = angles.x;
                    pose.rotation.y = angles.y;
                }
                break;
            }
        }
        pose.x = pose.position.x;
        pose.y = pose.position.y;
        MoveObjectTo(pose, position, entity);
    }
}

void v3CursorGrab::DragRotate()
{
    dwCursorManager* display = GetDisplayCursor();
    if (!display || !m_grabbed || !EntityPosition(m_grabbed))
        return;
    const vbaInputSnapshot input = Input();
    // Bits 1, 2 and 4 of m_rotateAxes enable x, y and z. Ctrl adds x and Shift adds y, and either
    // of them switches z off.
    const bool axisX = (m_rotateAxes & 1) || input.ctrl;
    const bool axisY = (m_rotateAxes & 2) || input.shift;
    const bool axisZ = (m_rotateAxes & 4) && !input.ctrl && !input.shift;
    int32_t px = 0, py = 0;
    display->GetPointer(px, py);
    // One pixel of pointer travel is one degree: 90 pixels to the right of the press give pi / 2.
    // Horizontal travel drives x and z, vertical travel drives y.
    const float ax = (float(px) - m_pressX) * std::numbers::pi_v<float> / 180.0f;
    const float ay = (float(py) - m_pressY) * std::numbers::pi_v<float> / 180.0f;
    const mmPnt3<float> view = display->GetCamera() ? display->GetCamera()->GetViewDirection()
                                                    : mmPnt3<float>(0.0f, 1.0f, 0.0f);
    mmPnt3<float> turned = m_start.rotation;
    // The sign depends on where the camera looks, so the turn reverses when the view comes from
    // the other side. With the fallback view (0, 1, 0), x takes -ax and y takes -ay.
    if (axisX)
        turned.x += view.x > 0.0f ? ax : -ax;
    if (axisY)
        turned.y += view.y >= 0.0f ? -ay : ay;
    if (axisZ)
        turned.z += ax;
    const mmPnt3<float> delta = turned - m_start.rotation;

    for (const Snapshot& record : m_snapshot)
    {
        weEntity* entity = s_FindEntity(record.uid);
        sbCoSimplePosition* position = s_PositionOf(entity);
        if (!position)
            continue;
        sbSPosition pose = record.pose;
        // Only the angles change, so each object of the selection turns about its own place and
        // not about a common centre.
        pose.rotation = pose.rotation + delta;
        // Snapping works on the resulting angle, not on the offset, so objects that started at odd
        // angles also land on whole steps. Axes that are not being turned keep their exact value,
        // and holding Alt turns snapping off.
        if (!input.alt)
        {
            if (axisX)
                pose.rotation.x = Snap(pose.rotation.x);
            if (axisY)
                pose.rotation.y = Snap(pose.rotation.y);
            if (axisZ)
                pose.rotation.z = Snap(pose.rotation.z);
        }
        // The pose stores the turn about z twice, so the heading has to be brought in line before
        // the move.
        pose.heading = pose.rotation.z;
        MoveObjectTo(pose, position, entity);
    }
    PlaySound(SOUND_ROTATE);
}

// Every change of place made by a drag, and every restored pose, goes through here, so the limits
// below hold for both.
void v3CursorGrab::MoveObjectTo(const sbSPosition& pose, sbCoSimplePosition* position, weEntity* entity)
{
    if (!position)
        return;
    sbSPosition placed = pose;
    // The level's ground is its grid: an object dragged past the edge stays on it.
    const sbGridManager* grid = m_context && m_context->simu ? m_context->simu->GetCellManager() : nullptr;
    if (grid && grid->GetWidth() > 0 && grid->GetHeight() > 0)
    {
        // A grid 50 cells wide covers 0 to 5000, so an x of 5230 becomes 5000. Height is not
        // limited, and without a grid of positive size the pose is used as given.
        placed.position.x = std::clamp(placed.position.x, 0.0f, CELL * float(grid->GetWidth()));
        placed.position.y = std::clamp(placed.position.y, 0.0f, CELL * float(grid->GetHeight()));
    }
    // The separate x and y are copied after the clamp; taken earlier they could still hold a place
    // outside the grid.
    placed.x = placed.position.x;
    placed.y = placed.position.y;
    position->Move(placed, true);
    // For these two types the waiting post is set to the clamped place, unless the unit's
    // keep-post value is above 1. As restoring also passes through here, a cancelled drag sets the
    // post to the restored place.
    if (entity && (entity->GetType() == sbENTITY_FIREMAN || entity->GetType() == sbENTITY_FIREVEHICLE))
        if (auto* unit = static_cast<sacCoUnit*>(entity->GetComponent(weCOMP_SAC_UNIT)); unit && unit->GetKeepPost() <= 1)
            unit->SetWaitingPost(placed.position);
}

void v3CursorGrab::CommitMove()
{
    const sbCoEntityPosition* position = EntityPosition(m_grabbed);
    if (!position)
        return;
    sbSPosition now;
    position->GetPosition(now);
    const auto same = [](const mmPnt3<float>& a, const mmPnt3<float>& b) { return a.x == b.x && a.y == b.y && a.z == b.z; };
    // Exact comparison is enough, because an object that was not moved still reports the values
    // that were read into m_start.
    if (same(now.position, m_start.position) && same(now.rotation, m_start.rotation))
        return; // a click: nothing to undo
    if (!s_commands.moveEntity)
        return;
    ccmCommand* command = s_commands.moveEntity(m_context ? m_context->world : nullptr, m_grabbed->GetUID(), m_start, now);
    ccmCommandHistory* history = ccmCommandHistory::s_Get();
    // The command is not run here, since the drag has already moved the object. A history that
    // accepts it becomes its owner; otherwise it is deleted and the move stays in place without an
    // undo step.
    if (command && (!history || !history->AddCommand(command)))
        delete command;
}

// Makes the entity under the pointer at release the parent of the selected ones. A null pick, or
// one without an entity position, ends it with nothing attached.
void v3CursorGrab::Attach()
{
    mmPnt3<float> point;
    weEntity* picked = PickUnderCursor(point);
    sbCoEntityPosition* parent = EntityPosition(picked);
    if (!parent)
        return;
    for (uint32_t uid : SelectionList())
        if (uid != picked->GetUID())
            parent->AttachEntity(uid);
}
