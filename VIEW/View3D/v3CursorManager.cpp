/*
 * Input and events arrive at one object here and are passed on to whichever cursor m_current
 * points to. Init must run first: it builds the three cursors around the addresses of the
 * manager's own context and filters, then hooks up the event listener and key actions, and Release
 * undoes both halves. Mouse calls go straight to the current cursor, while selection and hover
 * events and key presses come in through static callbacks that get the manager back from their
 * user pointer. The display cursor, reached through the play cursor, holds the pointer, the pick
 * and a mode number of its own. Before Init and after Release the cursor pointers are null, so
 * calls fall through without effect.
 */
#include "VIEW/View3D/v3CursorManager.h"

#include "CORE/CoreKeyMap/ckKeyMapper.h"
#include "DISPLAY/DisplayEditor/dedDisplayEditor.h"
#include "DISPLAY/DisplayFire/dfDisplayFireManager.h"
#include "DISPLAY/DisplayWorld/dwCursorManager.h"
#include "DISPLAY/DisplayWorld/dwDisplayManager.h"
#include "VIEW/View3D/v3CursorGrab.h"
#include "VIEW/View3D/v3CursorOccupation.h"
#include "VIEW/View3D/v3CursorPlay.h"
#include "VIEW/View3D/v3SelectionGroups.h"
#include "VIEW/ViewBase/vbaInterfaceEventStack.h"
#include "VIEW/ViewBase/vbaServices.h"

v3CursorManager::v3CursorManager() = default;

v3CursorManager::~v3CursorManager()
{
    Release();
}

bool v3CursorManager::Init(awdWorldManager* world, ckKeyMapper* keys)
{
    v3CursorContext context;
    context.world = world;
    if (s_resolver && world)
        s_resolver(world, context);
    // Covers both a missing resolver and one that left the display unset; a display the resolver
    // did supply is kept.
    if (!context.display)
        context.display = dwDisplayManager::s_GetInstance();
    return Init(context, keys);
}

bool v3CursorManager::Init(const v3CursorContext& context, ckKeyMapper* keys)
{
    // Comes before the new context is stored, because Release blanks m_context and would wipe it.
    Release();
    m_context = context;
    // The cursors get pointers to members, so they see later changes to the context or filters,
    // and the manager must stay at one address while they live. Grab and occupation share the
    // editor filter, so changing it affects both.
    m_grab = new v3CursorGrab(&m_context, &m_editorFilter);
    m_play = new v3CursorPlay(&m_context, &m_playFilter);
    m_occupation = new v3CursorOccupation(&m_context, &m_editorFilter);
    m_groups = new v3SelectionGroups;
    m_current = m_play;
    vbaServices* services = vbaServices::s_GetInstance();
    if (vbaInterfaceEventStack* events = services ? services->GetEventStack() : nullptr)
    {
        events->AddListener(wbEventObserver{&s_OnInterfaceEvent, this});
        // Set only when an event stack existed, so Release removes a listener only if one was
        // added.
        m_listening = true;
    }
    m_keys = keys;
    if (keys)
    {
        keys->BindAction(ACTION_ADD_TO_SELECT, &s_OnAddToSelect, this);
        keys->BindAction(ACTION_SELECT_LIST, &s_OnSelectList, this);
    }
    return true;
}

void v3CursorManager::Release()
{
    if (m_listening)
    {
        vbaServices* services = vbaServices::s_GetInstance();
        // The listener is identified by the same function and user pointer that were registered in
        // Init.
        if (vbaInterfaceEventStack* events = services ? services->GetEventStack() : nullptr)
            events->RemoveListener(wbEventObserver{&s_OnInterfaceEvent, this});
        m_listening = false;
    }
    // The key actions would call a manager that is gone: they leave with it.
    if (m_keys)
    {
        // An action may already be gone from the mapper by now, so each is looked up before it is
        // unbound.
        if (m_keys->FindAction(ACTION_ADD_TO_SELECT))
            m_keys->UnbindAction(ACTION_ADD_TO_SELECT);
        if (m_keys->FindAction(ACTION_SELECT_LIST))
            m_keys->UnbindAction(ACTION_SELECT_LIST);
        m_keys = nullptr;
    }
    // Blanking the context and nulling the pointers below lets Release run again, as it does when
    // Init follows it or the destructor comes after an explicit call.
    m_context = v3CursorContext{};
    m_current = nullptr;
    delete m_grab;
    delete m_play;
    delete m_occupation;
    delete m_groups;
    m_grab = nullptr;
    m_play = nullptr;
    m_occupation = nullptr;
    m_groups = nullptr;
}

void v3CursorManager::SetFirePicking(bool on)
{
    if (dfDisplayFireManager* fire = m_context.display ? m_context.display->GetFireManager() : nullptr)
        fire->SetFirePicking(on);
}

void v3CursorManager::Reset()
{
    if (m_current)
        m_current->Reset();
    // The play cursor is reset even while another cursor is current.
    if (m_play)
        m_play->Reset();
    if (m_groups)
        m_groups->ClearAll();
    const dwCursorManager* display = m_play ? m_play->GetDisplayCursor() : nullptr;
    if (!display)
        return;
    // The display cursor's mode decides here, not m_current; in any mode other than 2 or 4, fire
    // picking stays as it was.
    if (display->GetCursorMode() == MODE_GRAB)
        SetFirePicking(false);
    else if (display->GetCursorMode() == MODE_PLAY)
        SetFirePicking(true);
}

void v3CursorManager::Update(const cglSFrameInfo* frame)
{
    if (m_current)
        m_current->Update(frame);
    // The overlay's cell square follows the occupation cursor while it is current.
    dedDisplayEditor* editor = m_context.display ? m_context.display->GetEditor() : nullptr;
    if (!editor || !m_occupation)
        return;
    // The cast brings both sides to the base pointer type, the one m_current is stored as.
    if (m_current == static_cast<v3Cursor3D*>(m_occupation))
        editor->SetCursorCell(m_occupation->GetCellX(), m_occupation->GetCellY());
    else
        editor->SetCursorCell(-1, -1);
    editor->SetCursorValue(uint32_t(m_occupation->GetPaintValue()));
}

int32_t v3CursorManager::GetCursorMode() const
{
    // The null test matters: before Init both pointers are null and would compare equal, giving 2
    // instead of the default 4.
    if (m_current && m_current == static_cast<v3Cursor3D*>(m_grab))
        return MODE_GRAB;
    if (m_current && m_current == static_cast<v3Cursor3D*>(m_occupation))
        return MODE_OCCUPATION;
    return MODE_PLAY;
}

void v3CursorManager::SetCursorMode(int32_t mode)
{
    // Worked out before m_current changes, since GetCursorMode reads it. Asking for the current
    // mode again, say 4 while play is current, releases no input but still sets fire picking and
    // the display mode anew.
    const bool sameMode = m_current && GetCursorMode() == mode;
    if (m_current && !sameMode)
        m_current->ReleaseInput();
    switch (mode)
    {
    case MODE_GRAB:
        m_current = m_grab;
        SetFirePicking(false);
        break;
    case MODE_PLAY:
        m_current = m_play;
        SetFirePicking(true);
        break;
    // Fire picking is left as the previous mode set it: on when coming from play, off when coming
    // from grab.
    case MODE_OCCUPATION:
        m_current = m_occupation;
        break;
    default:
        break;
    }
    if (m_current && !sameMode)
        m_current->ReleaseInput();
    dwCursorManager* display = m_play ? m_play->GetDisplayCursor() : nullptr;
    if (display)
        display->SetCursorMode(mode);
}

void v3CursorManager::RefreshPick()
{
    if (dwCursorManager* display = m_play ? m_play->GetDisplayCursor() : nullptr)
        display->RefreshPick();
}

void v3CursorManager::OnMouseMove(int32_t x, int32_t y)
{
    if (x == -1 && y == -1)
        return;
    dwCursorManager* display = m_play ? m_play->GetDisplayCursor() : nullptr;
    if (!display)
        return;
    // The display cursor gets the new position before the current cursor handles the move, so a
    // handler that asks it for the pointer finds this move's position.
    display->SetPointer(x, y);
    m_pointerX = x;
    m_pointerY = y;
    if (m_current)
        m_current->OnMouseMove(x, y);
}

void v3CursorManager::OnLeftButtonDown()
{
    RefreshPick();
    if (m_current)
        m_current->OnPrimaryDown();
}

void v3CursorManager::OnLeftButtonUp()
{
    if (m_current)
        m_current->OnPrimaryUp();
}

void v3CursorManager::OnLeftDoubleClick()
{
    RefreshPick();
    if (m_current)
        m_current->OnPrimaryDoubleClick();
}

void v3CursorManager::OnRightButtonDown()
{
    RefreshPick();
    if (m_current)
        m_current->OnSecondaryDown();
}

void v3CursorManager::OnButtonUp()
{
    if (m_current)
        m_current->OnSecondaryUp();
}

void v3CursorManager::OnMiddleButtonDown()
{
    if (m_current)
        m_current->OnThirdDown();
}

void v3CursorManager::GetPickedTransform(geTransform& out) const
{
    if (const dwCursorManager* display = m_play ? m_play->GetDisplayCursor() : nullptr)
        display->GetPickedTransform(out);
}

void v3CursorManager::s_OnInterfaceEvent(wbEvent* event, void* user)
{
    auto* self = static_cast<v3CursorManager*>(user);
    const vbaInterfaceEvent* typed = vbaInterfaceEvent::s_From(event);
    if (!self || !self->m_current || !typed)
        return;
    const uint32_t uid = typed->GetUid();
    switch (typed->type)
    {
    case vbaEVENT_ENTITY_SELECTED:
        // m_current is read when the event arrives, so an event is handled by the cursor current
        // at that moment, not the one current when the listener was added.
        self->m_current->OnEntitySelected(uid);
        break;
    case vbaEVENT_ENTITY_DESELECTED:
        self->m_current->OnEntityDeselected(uid);
        break;
    case vbaEVENT_TARGET_HOVERED:
        self->m_current->OnTargetHovered(uid);
        break;
    case vbaEVENT_TARGET_UNHOVERED:
        self->m_current->OnTargetUnhovered(uid);
        break;
    default:
        break;
    }
}

void v3CursorManager::s_OnAddToSelect(uint32_t key, void* user)
{
    auto* self = static_cast<v3CursorManager*>(user);
    const vbaServices* services = vbaServices::s_GetInstance();
    if (!self || !self->m_groups || !services)
        return;
    // The digit's group number comes from the key code, by the same function that s_OnSelectList
    // uses, so storing and recalling agree on the group.
    self->m_groups->StoreGroup(v3SelectionGroups::s_GroupOfKey(key), services->GetSelectionList());
}

void v3CursorManager::s_OnSelectList(uint32_t key, void* user)
{
    auto* self = static_cast<v3CursorManager*>(user);
    if (!self || !self->m_groups)
        return;
    self->m_groups->SelectGroup(v3SelectionGroups::s_GroupOfKey(key));
    const int32_t mode = self->GetCursorMode();
    // Pruning is the play cursor's rule; in grab and occupation modes the recalled group stays
    // whole.
    if (mode != MODE_GRAB && mode != MODE_OCCUPATION)
        v3CursorPlay::s_PruneSelection();
}
