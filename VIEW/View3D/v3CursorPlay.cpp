/*
 * Turns the mouse pointer over the 3D view into selections and orders for the player's units.
 * Update calls Decide, which prunes the selection, picks what lies under the pointer and lets
 * ChooseOrder match the commands a target accepts with those the selected units can do; the
 * outcome stays in m_orderName, m_target and m_targetPosition. UpdateMouseCursor and UpdateHover
 * then show it as a pointer kind and a hovered entity. Presses and double clicks run Update before
 * they act on a decision, and ExecuteOrder hands the stored order to the order sink. Selection and
 * hover changes leave as interface events, while OnEntitySelected, OnTargetHovered and their
 * counterparts update the highlighter.
 */
#include "VIEW/View3D/v3CursorPlay.h"

#include "CORE/CoreGameLoop/cglGameClock.h"
#include "CORE/CoreKeyMap/ckKeyMapper.h"
#include "DISPLAY/DisplayUnit/duCoUnit.h"
#include "DISPLAY/DisplayUnit/duWaterWall.h"
#include "DISPLAY/DisplayWorld/dwCursorManager.h"
#include "DISPLAY/DisplayWorld/dwCursorSelection.h"
#include "DISPLAY/DisplayWorld/dwMouseCursor.h"
#include "IA/IACommand/iacCoCommandStack.h"
#include "IA/IACommand/iacFireRules.h"
#include "IA/IADecision/iadBehaviorWaiting.h"
#include "IA/IADecision/iadCoActor.h"
#include "KXLIB/Core/kxError.h"
#include "KXLIB/Graph3D/LowLevel/mgCamera.h"
#include "KXLIB/OverlayWidget/moWidgetManager.h"
#include "KXLIB/SceneObject/sgGraphic.h"
#include "KXLIB/SceneObject/sgINode.h"
#include "KXLIB/math/mmFrustum.h"
#include "KXLIB/math/mmMatrix44.h"
#include "SIMU/SimuActor/sacActorManager.h"
#include "SIMU/SimuActor/sacCoCapacity.h"
#include "SIMU/SimuActor/sacCoCivil.h"
#include "SIMU/SimuActor/sacCoDamageState.h"
#include "SIMU/SimuActor/sacCoItem.h"
#include "SIMU/SimuActor/sacCoUnit.h"
#include "SIMU/SimuActor/sacItemCapacitiesSet.h"
#include "SIMU/SimuActor/sacUnitCapacitiesSet.h"
#include "SIMU/SimuActor/sacUnitCanon.h"
#include "SIMU/SimuBase/sbCell.h"
#include "SIMU/SimuBase/sbCellProperties.h"
#include "SIMU/SimuBase/sbCoSimplePosition.h"
#include "SIMU/SimuBase/sbCommand.h"
#include "SIMU/SimuBase/sbGridManager.h"
#include "SIMU/SimuBase/sbHooks.h"
#include "SIMU/SimuBase/sbCommandRights.h"
#include "SIMU/SimuBase/sbSimuSettings.h"
#include "SIMU/SimuBase/sbSpiralGridSearch.h"
#include "SIMU/SimuBase/sbSpiralSearchFlagInAABB.h"
#include "SIMU/SimuFire/sfiCoHotPoint.h"
#include "SIMU/SimuPath/spCoPath.h"
#include "SIMU/SimuPath/spPathCalculator.h"
#include "SIMU/SimuPath/spPathManager.h"
#include "SIMU/SimuWorld/swFireStationManager.h"
#include "SIMU/SimuWorld/swSimuManager.h"
#include "VIEW/View3D/v3OrderSink.h"
#include "VIEW/View3D/v3PickFilter.h"
#include "VIEW/ViewBase/vbaInterfaceEventStack.h"
#include "VIEW/ViewBase/vbaServices.h"
#include "WORLD/WorldBase/wpPropertySet.h"
#include "WORLD/WorldEntity/weComponentType.h"
#include "WORLD/WorldEntity/weEntity.h"
#include "WORLD/WorldEntity/weEntityType.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace
{
constexpr uintptr_t NODE_OBSTACLE_BITS = 0x01 | 0x08 | 0x10 | 0x40; // user-data bits of a node without entity
constexpr uintptr_t NODE_FLOOR_BIT = 0x80;
// Below this value Decide reads a node's user data as flag bits. For example 0x80 marks a floor,
// and 0x48 has two of the obstacle bits set (0x40 and 0x08), so it counts as an obstacle.
constexpr uintptr_t ENTITY_USER_DATA = 4096;
constexpr int32_t DRAWABLE_CLASS = 4;
constexpr uint16_t CELL_BLOCKED = 0x0001;
constexpr uint16_t CELL_LADDER = 0x1000;
constexpr uint16_t CELL_GRAPPLIN = 0x4000;
constexpr uint16_t CELL_MOVE_REFUSED = 0x1101; // blocked, opening or ladder cells: no move target there
// Limit of the search ResolveMoveTarget makes around the pointed cell when no selected unit can
// reach the point itself.
constexpr int32_t MOVE_SEARCH_RINGS = 10;
constexpr int32_t LADDER_SEARCH_RINGS = 2;
// Added below and above a floor's bounding box: a box from z 0 to 2 is searched as -5 to 7, so
// cells whose height differs a little from the drawn floor still belong to it.
constexpr float FLOOR_HEIGHT_MARGIN = 5.0f;
// Both bounds are inclusive. They only decide whether an unhandled action mode is reported as an
// error; inside them it is refused silently.
constexpr int32_t CURSOR_MODE_INVALID_LOW = 0, CURSOR_MODE_INVALID_HIGH = 26;

vbaServices* Services()
{
    return vbaServices::s_GetInstance();
}

vbaInterfaceEventStack* Events()
{
    vbaServices* services = Services();
    return services ? services->GetEventStack() : nullptr;
}

// The cast is unchecked, so the id must be the one under which components of class T are
// registered. A null entity gives null, which lets callers chain lookups without testing the
// entity first.
template <class T>
T* Component(const weEntity* entity, uint16_t id)
{
    return entity ? static_cast<T*>(entity->GetComponent(id)) : nullptr;
}

sacCoCapacity* Capacity(const weEntity* e) { return Component<sacCoCapacity>(e, weCOMP_SAC_CAPACITY); }
sacCoUnit* Unit(const weEntity* e) { return Component<sacCoUnit>(e, weCOMP_SAC_UNIT); }
sacCoCivil* Civil(const weEntity* e) { return Component<sacCoCivil>(e, weCOMP_SAC_CIVIL); }
sacCoItem* Item(const weEntity* e) { return Component<sacCoItem>(e, weCOMP_SAC_ITEM); }
sfiCoHotPoint* HotPoint(const weEntity* e) { return Component<sfiCoHotPoint>(e, weCOMP_SFI_HOT_POINT); }

// The position component: the entity position, else the simple position.
sbCoSimplePosition* Position(const weEntity* e)
{
    if (auto* position = Component<sbCoSimplePosition>(e, weCOMP_SB_ENTITY_POSITION))
        return position;
    return Component<sbCoSimplePosition>(e, weCOMP_SB_SIMPLE_POSITION);
}

bool IsType(const weEntity* e, uint16_t type) { return e && e->GetType() == type; }
bool IsUnitType(const weEntity* e) { return IsType(e, sbENTITY_FIREMAN) || IsType(e, sbENTITY_FIREVEHICLE); }

bool IsOpeningItem(const weEntity* e)
{
    const sacCoItem* item = IsType(e, sbENTITY_ITEM) ? Item(e) : nullptr;
    return item && item->IsOpening();
}

// A hot point counts while active. The simulation keeps no separate suspension of a hot point, so a
// hot point is never taken as suspended.
bool IsHotPointLive(const weEntity* e)
{
    const sfiCoHotPoint* hot = HotPoint(e);
    return hot && hot->IsActivated();
}

// A null node, or one that is not drawable, counts as hidden. The class test must come first,
// because the cast to sgGraphic holds only for drawable nodes.
bool IsNodeHidden(sgINode* node)
{
    if (!node || !node->IsKindOf(DRAWABLE_CLASS))
        return true;
    return static_cast<sgGraphic*>(node)->IsHidden();
}

// Gives false when the services, the key mapper or the action is missing, so an unmapped key
// simply never forces anything.
bool IsKeyHeld(const char* action)
{
    vbaServices* services = Services();
    ckKeyMapper* keys = services ? services->GetKeyMapper() : nullptr;
    const ckKeyMapElt* record = keys ? keys->FindAction(action) : nullptr;
    return record && record->down == 1;
}

// The entity's class: its property set's class file, else its template's.
kxString ClassOf(weEntity* e)
{
    wpPropertySet* set = e ? e->GetPropertySet() : nullptr;
    if (!set)
        return kxString();
    if (!set->GetName().IsEmpty())
        return set->GetName();
    return set->GetTemplate() ? set->GetTemplate()->GetName() : kxString();
}

// The entity's simulated position, false without a position component.
bool PositionOf(const weEntity* e, mmPnt3<float>& out)
{
    // On failure `out` keeps its old value, so callers must test the result before they use it.
    const sbCoSimplePosition* position = Position(e);
    if (!position)
        return false;
    sbSPosition pose;
    position->GetPosition(pose);
    out = pose.position;
    return true;
}

bool Named(const kxString& order, const char* name)
{
    return order.EqualsNoCase(name);
}
} // namespace

// Sets the resting state of the pick filter: everything except smoke points and the "others"
// group. SelectionClick and OnPrimaryDoubleClick narrow it for their own pick and these same
// values are put back afterwards, so a change here has to be carried over to those places and to
// OnPrimaryUp.
v3CursorPlay::v3CursorPlay(v3CursorContext* context, v3PickFilter* filter) : v3Cursor3D(context, filter)
{
    m_capacities.reserve(CAPACITY_RESERVE);
    if (m_filter)
    {
        m_filter->SetOthers(false);
        m_filter->SetUnits(true);
        m_filter->SetStructures(true);
        m_filter->SetHotPoints(true);
        m_filter->SetSmokePoints(false);
        m_filter->SetCivilians(true);
        m_filter->SetStaticItems(true);
    }
    // The widgets are looked up once, here. If none of the view widgets exists at this moment,
    // m_widgetsFound stays unset and IsOverView treats the whole window as the view from then on.
    if (const moWidgetManager* widgets = moWidgetManager::s_Get())
    {
        for (int32_t i = 0; i < WIDGET_COUNT; ++i)
            if ((m_widgets[i] = widgets->FindWidget(VIEW_WIDGETS[i])) != nullptr)
                m_widgetsFound = true;
        m_mainFrame = widgets->FindWidget("WID_MAINFRAME");
    }
}

// ---------------------------------------------------------------------------------------------------
// Neighbours
// ---------------------------------------------------------------------------------------------------

float v3CursorPlay::GameSeconds() const
{
    // The clock value is scaled by 0.001, so 2500 becomes 2.5. Without a clock the time stays at
    // 0, and the repeat test in ExecuteOrder then sees no time passing between two orders.
    const cglGameClock* clock = m_context ? m_context->clock : nullptr;
    return clock ? static_cast<float>(clock->GetTime()) * 0.001f : 0.0f;
}

sbCellManager* v3CursorPlay::Grid() const
{
    return (m_context && m_context->simu) ? m_context->simu->GetCellManager() : nullptr;
}

dwCursorSelection* v3CursorPlay::Highlighter() const
{
    const dwCursorManager* display = GetDisplayCursor();
    return display ? display->GetSelectionCursor() : nullptr;
}

dwMouseCursor* v3CursorPlay::MouseCursor() const
{
    const dwCursorManager* display = GetDisplayCursor();
    return display ? display->GetMouseCursor() : nullptr;
}

// Prefers the index the display really holds, which other code may have changed, and falls back on
// the last kind set here when there is no display cursor.
int32_t v3CursorPlay::GetMouseCursorKind() const
{
    const dwMouseCursor* mouse = MouseCursor();
    return mouse ? mouse->GetCursorIndex() : m_kind;
}

void v3CursorPlay::SetSuspended(bool on)
{
    m_suspended = on ? 1 : 0;
    // The pages that suspend the cursor also stop its frames: the pointer changes now, not at the
    // next decision, or the last order's badge would stay over the page.
    if (on)
    {
        m_refusedOverFrame = false;
        SetKind(KIND_DEFAULT);
    }
}

// The kind is stored even without a display cursor, so that GetMouseCursorKind still answers
// correctly. The display is touched only when its index differs, as this runs each frame.
void v3CursorPlay::SetKind(int32_t kind)
{
    m_kind = kind;
    if (dwMouseCursor* mouse = MouseCursor(); mouse && mouse->GetCursorIndex() != kind)
        mouse->SetCursorIndex(kind);
}

namespace
{
// A visible widget below `widget` that draws something of its own (a back, a border, a texture or a
// text) at the point: a panel the player sees there.
bool DrawsBelowAt(const moWidget* widget, float x, float y)
{
    // The callback cannot stop the walk, so this flag makes the remaining children return at once
    // after the first match. An invisible child ends its branch: nothing below it is looked at.
    bool draws = false;
    widget->ForEachChild([&](const moWidget* child) {
        if (draws || !child || !child->IsVisible())
            return;
        if (child->ContainsPoint(x, y) &&
            (child->HasFlag(moWidget::FLAG_BACKGROUND) || child->HasFlag(moWidget::FLAG_BORDER) ||
             child->GetStyle().HasTexture() || !child->GetText().IsEmpty()))
            draws = true;
        else
            draws = DrawsBelowAt(child, x, y);
    });
    return draws;
}
} // namespace

bool v3CursorPlay::IsOverView() const
{
    // Without an interface (tools, tests) the whole window is the view.
    const moWidgetManager* widgets = moWidgetManager::s_Get();
    if (!widgets || !m_widgetsFound)
        return true;
    // No hovered widget means that nothing of the interface is under the pointer, so it is over
    // the view.
    const moWidget* hovered = widgets->GetHoveredWidget();
    if (!hovered)
        return true;
    // The hovered widget must be the main frame or one of the view widgets found by the
    // constructor. Another widget means a panel covers the view at this point.
    bool view = m_mainFrame && m_mainFrame == hovered; // the 3D view's own widget, over the backdrop
    for (const moWidget* widget : m_widgets)
        view = view || (widget && widget == hovered);
    if (!view)
        return false;
    // The view's see-through widgets hold panels of their own (a station's row and its unit frames lie
    // behind the row's widget): where one of them is drawn, the pointer is over that panel.
    const T_MO_INPUT_STATE& input = widgets->GetInputState();
    return !DrawsBelowAt(hovered, static_cast<float>(input.x), static_cast<float>(input.y));
}

// ---------------------------------------------------------------------------------------------------
// Virtual operations
// ---------------------------------------------------------------------------------------------------

void v3CursorPlay::Reset()
{
    // Done before the base class resets, while the selection list and m_wallPreviews still tell
    // which units may show a preview.
    HideWaterWallPreviews();
    v3Cursor3D::Reset();
    m_actionMode = 0;
    SetKind(KIND_AIR_STRIKE);
}

void v3CursorPlay::OnMouseMove(int32_t x, int32_t y)
{
    v3Cursor3D::OnMouseMove(x, y);
    s_PruneSelection();
    // The step is the sum of the horizontal and vertical moves: from (100, 50) to (103, 46) it is
    // 3 + 4 = 7. It must be taken before the last position is overwritten, and ExecuteOrder reads
    // it to tell a repeated click from a new one.
    m_pointerStep = std::abs(x - m_lastX) + std::abs(y - m_lastY);
    m_lastX = x;
    m_lastY = y;
}

void v3CursorPlay::ReleaseInput()
{
    // Another cursor takes the input: no decision aims the previews any more.
    HideWaterWallPreviews();
    v3Cursor3D::ReleaseInput();
    // Uid 0 stands for the whole selection; OnEntityDeselected answers it by clearing the
    // highlighter.
    if (vbaInterfaceEventStack* events = Events())
        events->PushEntityDeselected(0);
}

// Adds the selection mark of one entity for the local player, taken as 0 when there are no
// settings. Uid 0 is ignored here, since it names no entity; only the deselection gives it a
// meaning.
void v3CursorPlay::OnEntitySelected(uint32_t uid)
{
    if (m_suspended || uid == 0)
        return;
    weEntity* entity = s_FindEntity(uid);
    dwCursorSelection* highlighter = Highlighter();
    if (entity && highlighter)
        highlighter->AddToSelection(entity, sbSimuSettings::s_Get() ? sbSimuSettings::s_Get()->localPlayer : 0);
}

void v3CursorPlay::OnEntityDeselected(uint32_t uid)
{
    dwCursorSelection* highlighter = Highlighter();
    if (!highlighter)
        return;
    const int32_t player = sbSimuSettings::s_Get() ? sbSimuSettings::s_Get()->localPlayer : 0;
    // Uid 0 clears all marks of the local player at once. For another uid the entity must still
    // exist, otherwise nothing is removed.
    if (uid == 0)
        highlighter->ClearSelection(player);
    else if (weEntity* entity = s_FindEntity(uid))
        highlighter->RemoveFromSelection(entity, player);
}

void v3CursorPlay::OnTargetHovered(uint32_t uid)
{
    if (m_suspended)
        return;
    weEntity* entity = s_FindEntity(uid);
    // Smoke points and hot points that are no longer active are replaced by null rather than
    // skipped, so that the highlight of the previous entity is cleared too.
    if (IsType(entity, sbENTITY_SMOKEPOINT))
        entity = nullptr;
    else if (IsType(entity, sbENTITY_HOTPOINT) && !IsHotPointLive(entity))
        entity = nullptr;
    if (dwCursorSelection* highlighter = Highlighter())
        highlighter->SetHoveredEntity(entity);
}

void v3CursorPlay::OnTargetUnhovered(uint32_t)
{
    if (dwCursorSelection* highlighter = Highlighter())
        highlighter->SetHoveredEntity(nullptr);
}

// Narrows the base class test with the state of the entity: an inactive hot point, a dead unit or
// civilian, or one without its component is not picked. PickAll skips such a hit together with its
// node, so it does not hide what lies behind it either.
bool v3CursorPlay::IsPickable(const weEntity* entity) const
{
    if (!entity)
        return false;
    switch (entity->GetType())
    {
    case sbENTITY_HOTPOINT:
        return IsHotPointLive(entity) && v3Cursor3D::IsPickable(entity);
    case sbENTITY_FIREMAN:
    case sbENTITY_FIREVEHICLE:
    {
        const sacCoUnit* unit = Unit(entity);
        return unit && unit->GetVitalState() != sacVITAL_DEAD && v3Cursor3D::IsPickable(entity);
    }
    case sbENTITY_CIVIL:
    {
        const sacCoCivil* civil = Civil(entity);
        return civil && civil->GetVitalState() != sacVITAL_DEAD && v3Cursor3D::IsPickable(entity);
    }
    default:
        return v3Cursor3D::IsPickable(entity);
    }
}

// Mode 0 means that no action is armed and lets every order pass. Another mode accepts one or two
// names: mode 19 takes CmdResupply and CmdResupplyVehicle, mode 3 has no case and refuses
// everything, and mode 27 is also reported as an error. Decide uses this to clear an order that
// the armed action does not cover.
bool v3CursorPlay::IsOrderAllowedByActionMode(const char* name) const
{
    const char* allowed[2] = {nullptr, nullptr};
    switch (m_actionMode)
    {
    case 0:
        return true;
    case 1:
        allowed[0] = "CmdForceWatering", allowed[1] = "CmdAttackFire";
        break;
    case 2: allowed[0] = "CmdBreak"; break;
    case 4: allowed[0] = "CmdDemolish"; break;
    case 6: allowed[0] = "CmdDetoxify"; break;
    case 7: allowed[0] = "CmdEmbark"; break;
    case 8: allowed[0] = "CmdExtricate"; break;
    case 9: allowed[0] = "CmdHeal"; break;
    case 10: allowed[0] = "CmdGrapplin"; break;
    case 11: allowed[0] = "CmdDeployLadder"; break;
    case 13: allowed[0] = "CmdMoveTo"; break;
    case 14: allowed[0] = "CmdRepair"; break;
    case 16: allowed[0] = "CmdRescue"; break;
    case 19:
        allowed[0] = "CmdResupply", allowed[1] = "CmdResupplyVehicle";
        break;
    case 23: allowed[0] = "CmdUse"; break;
    case 26: allowed[0] = "CmdDeployWaterWall"; break;
    default:
        if (m_actionMode < CURSOR_MODE_INVALID_LOW || m_actionMode > CURSOR_MODE_INVALID_HIGH)
            kxERROR(kxERR_FAILED, "Invalid action mode set in cursor play (Mode %d)", m_actionMode);
        return false;
    }
    const kxString order(name ? name : "");
    for (const char* candidate : allowed)
        if (candidate && order.EqualsNoCase(candidate))
            return true;
    return false;
}

// ---------------------------------------------------------------------------------------------------
// Selection
// ---------------------------------------------------------------------------------------------------

void v3CursorPlay::s_PruneSelection()
{
    vbaServices* services = Services();
    vbaInterfaceEventStack* events = services ? services->GetEventStack() : nullptr;
    if (!events)
        return;
    const int32_t local = sbSimuSettings::s_Get() ? sbSimuSettings::s_Get()->localPlayer : 0;
    const kxVector<uint32_t>& list = services->GetSelectionList();
    // The uids are gathered first and the events pushed after the loop, so that the selection list
    // is not walked while an event could be changing it.
    kxVector<uint32_t> drop;
    for (size_t i = 0; i < list.size(); ++i)
    {
        const uint32_t uid = list[i];
        // The limit goes by position in the list, so the first MAX_SELECTION entries stay and the
        // later ones are dropped.
        if (i >= MAX_SELECTION)
        {
            drop.push_back(uid);
            continue;
        }
        const weEntity* entity = s_FindEntity(uid);
        if (!entity)
        {
            drop.push_back(uid); // the entity is gone
            continue;
        }
        const uint16_t type = entity->GetType();
        if (type == sbENTITY_CIVIL || type == sbENTITY_STATIC_ITEM)
        {
            drop.push_back(uid);
            continue;
        }
        // Entities of other types, and units without a unit component, stay selected: the checks
        // below need that component.
        if (type != sbENTITY_FIREMAN && type != sbENTITY_FIREVEHICLE)
            continue;
        const sacCoUnit* unit = Unit(entity);
        if (!unit)
            continue;
        const int32_t state = unit->GetVitalState();
        const sacCoCapacity* capacity = Capacity(entity);
        const bool embarked = capacity && capacity->IsEmbarked();
        if (state == sacVITAL_FAINTED || state == sacVITAL_DEAD || embarked || !sbMayCommand(unit->GetOwner(), local))
            drop.push_back(uid);
    }
    for (uint32_t uid : drop)
        events->PushEntityDeselected(uid);
}

// Refreshes the entity pointers from the selected uids, in list order and without those whose
// entity is gone. It has to run before ChooseOrder and UpdateMouseCursor, which work from
// m_selected.
void v3CursorPlay::RebuildSelectedEntities()
{
    m_selected.clear();
    const vbaServices* services = Services();
    if (!services)
        return;
    for (uint32_t uid : services->GetSelectionList())
        if (weEntity* entity = s_FindEntity(uid))
            m_selected.push_back(entity);
}

// Keeps the order of m_selected but leaves out entities without a capacity component, so the two
// lists may differ in length and must not be read by a common index.
void v3CursorPlay::RebuildCapacities(bool& firemanSelected)
{
    m_capacities.clear();
    firemanSelected = false;
    for (weEntity* entity : m_selected)
    {
        if (sacCoCapacity* capacity = Capacity(entity))
            m_capacities.push_back(capacity);
        if (entity->GetType() == sbENTITY_FIREMAN)
            firemanSelected = true;
    }
}

// ---------------------------------------------------------------------------------------------------
// Picking and the order decision
// ---------------------------------------------------------------------------------------------------

bool v3CursorPlay::PickAll(kxVector<mmPnt3<float>>& positions, kxVector<weEntity*>& entities,
                           kxVector<sgINode*>& nodes)
{
    positions.clear();
    entities.clear();
    nodes.clear();
    const dwCursorManager* display = GetDisplayCursor();
    if (display)
        for (const dwPickedNodeInfos& hit : display->GetPickedNodes())
        {
            weEntity* entity = hit.node ? s_EntityOfNode(hit.node->GetUserData()) : nullptr;
            if (entity && !IsPickable(entity))
                continue;
            positions.push_back(hit.point);
            entities.push_back(entity);
            nodes.push_back(hit.node);
        }
    if (!positions.empty())
        return true;
    positions.push_back(display ? display->GetGroundPoint() : mmPnt3<float>(0.0f, 0.0f, 0.0f));
    entities.push_back(nullptr);
    nodes.push_back(nullptr);
    return false;
}

// Looks for one selected unit that can do the command and only then writes the name. An order that
// is already chosen gives false: when Decide goes on after a CmdMoveTo, a second hit that would
// also give CmdMoveTo changes nothing, so the first hit's position is kept.
bool v3CursorPlay::Try(kxString& order, const char* name) const
{
    if (order.EqualsNoCase(name))
        return false;
    for (const sacCoCapacity* capacity : m_capacities)
        if (capacity->CanDoCommand(name))
        {
            order = name;
            return true;
        }
    return false;
}

// Finds the order for one hit. Two parties must agree: the target accepts the command (gate) and a
// selected unit can do it (Try). The first command that passes both wins, so the sequence of the
// tests is the priority list. `obstacle` is only ever raised here, for static and background
// items, and tells Decide to be stricter with the hits that follow.
bool v3CursorPlay::ChooseOrder(kxString& order, weEntity* target, const mmPnt3<float>& point, bool& obstacle)
{
    const vbaServices* services = Services();
    if (!services || services->GetSelectionList().empty() || m_suspended)
        return false;
    m_secondaryName.Clear();
    // The target is asked about the exact point only when no action is armed and no unit frame is
    // pointed at. Over a frame the target comes from the interface, so the picked point need not
    // lie on it.
    const mmPnt3<float>* gatePoint = (m_actionMode == 0 && !m_frameUnit) ? &point : nullptr;
    // A static item takes no orders itself: the point is judged like bare ground, and the hits
    // behind it are treated as covered.
    if (IsType(target, sbENTITY_STATIC_ITEM))
    {
        target = nullptr;
        obstacle = true;
    }
    TracePick(target);
    sbCellManager* grid = Grid();
    const int32_t cx = sbWorldToCell(point.x), cy = sbWorldToCell(point.y);
    const sbCell* cell = grid ? grid->GetCell(cx, cy) : nullptr;
    bool firemanSelected = false;
    // Must precede both branches below, since Try searches the list this rebuilds from m_selected.
    RebuildCapacities(firemanSelected);

    if (!target)
    {
        if (NoTargetDecision(order, point, cell, cx, cy, grid))
            return true;
    }
    else
    {
        sacCoCapacity* capacity = Capacity(target);
        // A target without a capacity component accepts nothing through this test.
        auto gate = [&](const char* name) { return capacity && capacity->CanBeCommandTarget(name, gatePoint); };
        // Remembers a command that the target accepts, before it is known whether a unit can do
        // it. A later record replaces an earlier one: a target that accepts both repair and
        // demolition leaves CmdDemolish if nobody can do either.
        auto record = [&](const char* name, bool when) {
            if (when)
                m_secondaryName = name;
        };
        const uint16_t type = target->GetType();
        bool toEnd = false;
        // A selected unit pointed at itself can drop what it holds or deploy its canon. If neither
        // applies, the general tests below still get their turn.
        if (services->IsSelected(target->GetUID()))
        {
            if (!capacity)
                return false;
            if (gate("CmdDrop") && Try(order, "CmdDrop"))
                return true;
            if (gate("CmdDeployCanon") && Try(order, "CmdDeployCanon"))
                return true;
        }
        // Fires need no capacity component, so they are handled before that test. An active one
        // offers the attack first; a forced watering remains possible when the attack is not.
        if (type == sbENTITY_HOTPOINT)
        {
            if (IsHotPointLive(target) && Try(order, "CmdAttackFire"))
                return true;
            if (m_forceWatering && Try(order, "CmdForceWatering"))
                return true;
            toEnd = true;
        }
        else if (type == sbENTITY_SMOKEPOINT)
            toEnd = true;
        else if (!capacity)
            return false;

        if (!toEnd)
        {
            // Only items can count as destroyed or as background. For another type, or an item
            // without a damage state, both stay false.
            const sacCoDamageState* damage =
                type == sbENTITY_ITEM ? Component<sacCoDamageState>(target, weCOMP_SAC_DAMAGE_STATE) : nullptr;
            const bool destroyed = damage && damage->GetLifePoints() <= 0.0f;
            const sbCoSimplePosition* position = type == sbENTITY_ITEM ? Position(target) : nullptr;
            const bool background = position && position->IsBackground();
            // Raised even if this item yields an order, so that what is picked behind it is
            // restricted all the same.
            if (background)
                obstacle = true;
            const bool intact = !destroyed;

            // With breaking forced, this comes ahead of repair, extrication and the rest. Without
            // it, the same command is tried much further down, after use and carry.
            if (m_forceBreak && intact && gate("CmdBreak"))
            {
                // The command is recorded only with a fireman in the selection. For a selection of
                // vehicles alone an unavailable break then gives no refusal, and another hit can
                // decide.
                record("CmdBreak", firemanSelected);
                if (Try(order, "CmdBreak"))
                    return true;
            }
            if (gate("CmdRepair"))
            {
                record("CmdRepair", firemanSelected);
                if (Try(order, "CmdRepair"))
                    return true;
            }
            if (intact && gate("CmdExtricate"))
            {
                record("CmdExtricate", firemanSelected);
                if (Try(order, "CmdExtricate"))
                    return true;
            }
            // Recorded whatever is selected, unlike the commands around it, so a target open to
            // demolition names this order even for units that cannot carry it out.
            if (intact && gate("CmdDemolish"))
            {
                record("CmdDemolish", true);
                if (Try(order, "CmdDemolish"))
                    return true;
            }
            if (intact && gate("CmdDetoxify"))
            {
                record("CmdDetoxify", firemanSelected);
                if (Try(order, "CmdDetoxify"))
                    return true;
            }
            // The force key replaces the target's consent but not the unit's: Try must still find
            // someone able to climb.
            if (intact && (m_forceLadder || gate("CmdLadder")) && Try(order, "CmdLadder"))
                return true;
            if (intact && gate("CmdTeleport") && Try(order, "CmdTeleport"))
                return true;
            if (intact && gate("CmdStaticLadder") && Try(order, "CmdStaticLadder"))
                return true;
            // Left out while healing is armed (mode 9), because a victim that accepts both would
            // otherwise always yield the rescue and the armed heal would never be reached.
            if (gate("CmdRescue") && m_actionMode != 9 && Try(order, "CmdRescue"))
                return true;
            // The first unit of the selection cannot be the patient of its own order.
            if (gate("CmdHeal") && !m_capacities.empty() && m_capacities.front()->GetEntity() != target &&
                Try(order, "CmdHeal"))
                return true;
            if (intact && gate("CmdUse") && Try(order, "CmdUse"))
                return true;
            if (gate("CmdCarry") && Try(order, "CmdCarry"))
                return true;
            if (intact && gate("CmdBreak"))
            {
                record("CmdBreak", firemanSelected);
                if (Try(order, "CmdBreak"))
                    return true;
            }
            if (gate("CmdDeployLadder") && Try(order, "CmdDeployLadder"))
                return true;
            if (intact && gate("CmdResupplyVehicle") && Try(order, "CmdResupplyVehicle"))
                return true;
            if (gate("CmdResupply") && (m_actionMode == 0 || m_actionMode == 19) && Try(order, "CmdResupply"))
                return true;
            if (gate("CmdMoveToAmbulance") && (m_actionMode == 0 || m_actionMode == 9) &&
                Try(order, "CmdMoveToAmbulance"))
                return true;
            // An armed embark action (mode 7) skips the target's own test, so the units' ability
            // alone decides.
            if ((m_embark || gate("CmdEmbark")) && Try(order, "CmdEmbark"))
                return true;
            if (m_forceWatering && Try(order, "CmdForceWatering"))
                return true;
            // The last resort for a background item: units may walk to its cell when that cell is
            // not blocked and no earlier hit has already given an order.
            if (order.IsEmpty() && background && cell && (cell->flags & CELL_BLOCKED) == 0 && Try(order, "CmdMoveTo"))
                return true;
        }
    }
    // A target that accepts an order no selected unit can carry still names it: the right click then
    // refuses it with a voice.
    if (!m_secondaryName.IsEmpty())
    {
        order = m_secondaryName;
        return true;
    }
    return false;
}

// Decides for bare ground, in falling priority: forced watering, water wall, grapple cell, ladder
// cell, plain move.
bool v3CursorPlay::NoTargetDecision(kxString& order, const mmPnt3<float>& point, const sbCell* cell, int32_t cx,
                                    int32_t cy, sbCellManager* grid)
{
    if (m_forceWatering && Try(order, "CmdForceWatering"))
        return true;
    // The previews are aimed as a side effect of this test. It asks the canons directly instead of
    // using Try, and one unit able to raise its wall is enough for the order.
    if (m_actionMode == 26 && !m_selected.empty() && WaterWallPreview(point))
    {
        order = "CmdDeployWaterWall";
        return true;
    }
    // The outcome is returned as it is, here and for ladder cells: a unit that cannot use the
    // grapple gets no move order in its place.
    if (cell && (cell->flags & CELL_GRAPPLIN) != 0)
        return Try(order, "CmdGrapplin");
    if (cell && CanDeployLadderOnCell(cell, cx, cy, grid))
        return Try(order, "CmdDeployLadder");
    // A move never replaces an order found on an earlier hit. The cell may be blocked when a floor
    // node was already met, as ResolveMoveTarget later looks for a free cell on that floor.
    if (order.IsEmpty() && (m_floorNode || (cell && (cell->flags & CELL_BLOCKED) == 0)))
        return Try(order, "CmdMoveTo");
    return false;
}

// Aims the preview of each selected unit that has a canon, a preview object and a position, and
// skips the others. Units whose wall cannot go that way still show their preview, marked as not
// valid; the result is true when at least one is valid.
bool v3CursorPlay::WaterWallPreview(const mmPnt3<float>& point)
{
    bool anyPassed = false;
    for (weEntity* entity : m_selected)
    {
        const duCoUnit* display = Component<duCoUnit>(entity, weCOMP_DU_UNIT);
        const sacCoUnit* unit = Unit(entity);
        sacUnitCanon* canon = unit ? unit->GetCanonPart() : nullptr;
        duWaterWall* preview = display ? display->GetWaterWall() : nullptr;
        mmPnt3<float> from;
        if (!canon || !preview || !PositionOf(entity, from))
            continue;
        // Aimed from the canon toward the point: the heading in the ground plane as the unit turns to
        // face it (0 looks along -y), then the point's elevation above the unit's horizontal. Valid
        // when the canon can raise its wall that way.
        const float dx = point.x - from.x, dy = point.y - from.y;
        const bool valid = canon->CheckWallPath(point);
        preview->shown = true;
        preview->valid = valid;
        preview->markerX = point.x;
        preview->markerY = point.y;
        // With dx 0 and dy -5 this is atan2(0, 5) = 0; with dx 5 and dy 0 it is a quarter turn.
        // The two arguments are in this order, and dy negated, to put zero along -y.
        preview->heading = std::atan2(dx, -dy);
        // For a point 3 across, 4 along and 5 above the unit, the ground distance is 5 and the
        // elevation 45 degrees. A negative value means that the point lies below the unit.
        preview->elevation = std::atan2(point.z - from.z, std::sqrt(dx * dx + dy * dy));
        const uint32_t uid = entity->GetUID();
        // Kept without duplicates. Update compares this list with the previous one to find the
        // previews that were not aimed again.
        if (std::find(m_wallPreviews.begin(), m_wallPreviews.end(), uid) == m_wallPreviews.end())
            m_wallPreviews.push_back(uid);
        anyPassed = anyPassed || valid;
    }
    return anyPassed;
}

// A uid whose entity is gone, or which has no preview, is passed over, so old entries of
// m_wallPreviews may be given here.
void v3CursorPlay::HidePreview(uint32_t uid)
{
    const duCoUnit* display = Component<duCoUnit>(s_FindEntity(uid), weCOMP_DU_UNIT);
    if (duWaterWall* preview = display ? display->GetWaterWall() : nullptr)
        preview->shown = preview->valid = false;
}

void v3CursorPlay::HideWaterWallPreviews()
{
    if (const vbaServices* services = Services())
        for (uint32_t uid : services->GetSelectionList())
            HidePreview(uid);
    // Also those of units that left the selection since they were aimed.
    for (uint32_t uid : m_wallPreviews)
        HidePreview(uid);
    m_wallPreviews.clear();
}

// The ladder flag is required. Where a window item stands on the cell, the first one found decides
// through its own capacity; a cell without a window, or without stored properties, needs nothing
// more than the flag.
bool v3CursorPlay::CanDeployLadderOnCell(const sbCell* cell, int32_t x, int32_t y, sbCellManager* grid)
{
    if (!cell || (cell->flags & CELL_LADDER) == 0)
        return false;
    const sbCellProperties* properties = grid ? grid->GetCellProperties(x, y) : nullptr;
    if (!properties)
        return true;
    for (weEntity* entity : properties->GetEntities())
    {
        const sacCoItem* item = Item(entity);
        if (!item || item->GetItemType() != sacCoItem::TYPE_WINDOW)
            continue;
        const sacCoCapacity* capacity = Capacity(entity);
        return capacity && capacity->CanBeCommandTarget("CmdDeployLadder", nullptr);
    }
    return true;
}

// True as soon as one selected unit can get there, so a mixed group is not refused because of its
// least mobile member. An empty selection, or one without positioned units, reaches nothing.
bool v3CursorPlay::IsReachableBySelection(const mmPnt3<float>& point)
{
    sbCellManager* grid = Grid();
    auto* cells = dynamic_cast<sbGridManager*>(grid);
    for (weEntity* entity : m_selected)
    {
        mmPnt3<float> from;
        if (!Component<sbCoSimplePosition>(entity, weCOMP_SB_ENTITY_POSITION) || !PositionOf(entity, from))
            continue;
        if (Unit(entity) && m_context && m_context->simu)
        {
            mmPnt3<float> outside = from;
            // A unit standing in an opening is tested from the position outside it that the
            // simulation gives, as its own cell may not be connected to the ground where it would
            // walk.
            if (m_context->simu->IsInOpening(entity, outside))
                from = outside;
        }
        // Without a level grid, or where the unit itself stands outside the sectors of its movement
        // class (a level whose sectors were not computed for it, a fireman in a window), nothing tells
        // the point unreachable. A point outside them (a wall, a roof: no vehicle drives there) is
        // reachable only as the connectivity test says.
        if (!cells)
            return true;
        const sbCell* a = cells->GetCell(sbWorldToCell(from.x), sbWorldToCell(from.y));
        const sbCell* b = cells->GetCell(sbWorldToCell(point.x), sbWorldToCell(point.y));
        // A start or a point outside the grid rules out this unit only; the next one is still
        // tried.
        if (!a || !b)
            continue;
        const bool people = entity->GetType() == sbENTITY_FIREMAN || entity->GetType() == sbENTITY_CIVIL;
        // People and vehicles have separate sectors, so the same cell can be usable for a fireman
        // and not for a truck. The value 0 is the case of a unit outside its sectors.
        const uint16_t sa = people ? a->humanSector : a->vehicleSector;
        if (sa == 0 || cells->GetSectorManager().ArePositionsConnected(from, point, entity->GetUID()))
            return true;
        // A vehicle stands where its sectors may not reach (half over a kerb, in a turn): the poses
        // it drove through recently still tell whether it gets there.
        if (entity->GetType() == sbENTITY_FIREVEHICLE && m_context && m_context->simu)
        {
            const spPathManager* paths = m_context->simu->GetPathManager();
            const spPathCalculator* calculator = paths ? paths->GetCalculator() : nullptr;
            auto* path = Component<spCoPath>(entity, weCOMP_SP_PATH);
            if (calculator && path && calculator->IsConnectedToTrail(point, path))
                return true;
        }
    }
    return false;
}

// Asks whether at least one selected unit finds a position to attack this fire from, with the
// search the order itself uses. UpdateMouseCursor asks this each frame, hence the short-lived
// cache.
bool v3CursorPlay::CanSelectionAttack(weEntity* fire)
{
    if (!fire)
        return false;
    uint64_t selection = 1469598103934665603ull; // the selected units' ids, hashed in their order
    for (const weEntity* entity : m_selected)
        selection = (selection ^ (entity ? entity->GetUID() : 0u)) * 1099511628211ull;
    // Taken from the steady clock rather than the game clock, so answers also expire while game
    // time stands still.
    const int64_t now = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::steady_clock::now().time_since_epoch())
                            .count();
    // The answer holds for less than 500 ms and only for the same fire and selection: asked at
    // 1000, it serves until 1499 and is searched again at 1500. A selection in another order
    // hashes differently and is searched anew.
    if (fire->GetUID() == m_reachFire && selection == m_reachSelection && now - m_reachAt < 500)
        return m_reachable;
    m_reachFire = fire->GetUID();
    m_reachSelection = selection;
    m_reachAt = now;
    m_reachable = false;
    m_reachCode = 0;
    for (weEntity* entity : m_selected)
    {
        auto* actor = entity ? static_cast<iadCoActor*>(entity->GetComponent(weCOMP_IAD_ACTOR)) : nullptr;
        if (!actor || !Unit(entity))
            continue;
        // The search belongs to the waiting behaviour: the active one is used if it is of that
        // kind, otherwise the actor is asked for it by name.
        auto* waiting = dynamic_cast<iadBehaviorWaiting*>(actor->GetBehavior());
        if (!waiting)
            waiting = dynamic_cast<iadBehaviorWaiting*>(actor->FindBehavior("BehaviorWaiting"));
        if (!waiting)
        {
            m_reachable = true; // nothing to ask: the order decides
            break;
        }
        // The search the order makes, in the same mode (a unit without fire-resistance points left
        // keeps away from the heat).
        const sacCoCapacity* capacity = Capacity(entity);
        const auto* set = capacity ? capacity->GetUnitSet() : nullptr;
        const int32_t mode = set && set->fireResistance > 0.0f ? 0 : 2;
        mmPnt3<float> attack;
        int32_t code = 0;
        if (waiting->FindAttackPosition(fire, attack, mode, 1, 0, nullptr, &code))
        {
            m_reachable = true;
            break;
        }
        // When several units fail, the code of the last one remains. OnSecondaryDown turns it into
        // the spoken reason for the refusal.
        m_reachCode = code;
    }
    return m_reachable;
}

// Turns a pointed place into one where the units can go. Without a floor node the point is
// accepted unchanged, so a caller that needs certainty must still test the reach, as
// UpdateMouseCursor does. On failure the point is left as it was.
bool v3CursorPlay::ResolveMoveTarget(mmPnt3<float>& point)
{
    if (!m_floorNode)
        return true;
    sbCellManager* grid = Grid();
    const int32_t cx = sbWorldToCell(point.x), cy = sbWorldToCell(point.y);
    if (IsReachableBySelection(point))
        return true;
    // The drawable test protects the cast below, which needs a node with a bounding box.
    if (!grid || !grid->GetCell(cx, cy) || !m_floorNode->IsKindOf(DRAWABLE_CLASS))
        return false;
    auto* floor = static_cast<sgGraphic*>(m_floorNode);
    mmAABB box = floor->GetBoundingBox();
    box.min.z -= FLOOR_HEIGHT_MARGIN;
    box.max.z += FLOOR_HEIGHT_MARGIN;
    // The box and the node's world matrix tie the search to the pointed floor, so that a free cell
    // beside or beneath it is not taken as the destination.
    sbSpiralSearchFlagInAABB free(box, floor->GetWorldMatrix(), grid, CELL_MOVE_REFUSED, true);
    int32_t fx = -1, fy = -1;
    if (!sbSpiralGridSearch(cx, cy, free, MOVE_SEARCH_RINGS, grid->GetWidth(), grid->GetHeight(), fx, fy))
        return false;
    const sbCell* found = grid->GetCell(fx, fy);
    // The destination becomes the centre of the found cell at that cell's own height, not the
    // place where the pointer was.
    point = mmPnt3<float>(sbCellCentre(fx), sbCellCentre(fy), found ? found->height : point.z);
    return true;
}

// ---------------------------------------------------------------------------------------------------
// The frame
// ---------------------------------------------------------------------------------------------------

void v3CursorPlay::Update(const cglSFrameInfo* frame)
{
    // The previews this frame's decision does not aim again (the pointer left the ground, the unit
    // left the selection, the action was disarmed) are hidden; those it aims stay shown throughout.
    kxVector<uint32_t> previous;
    // The swap leaves m_wallPreviews empty for Decide to fill. What is in the old list but not in
    // the new one was not aimed this time.
    previous.swap(m_wallPreviews);
    Decide(frame);
    for (uint32_t uid : previous)
        if (std::find(m_wallPreviews.begin(), m_wallPreviews.end(), uid) == m_wallPreviews.end())
            HidePreview(uid);
}

// Makes the whole decision for one frame: picks, chooses the order, checks it against the armed
// mode, then updates pointer and hover. The click handlers reach it through Update, so it must not
// issue orders itself.
void v3CursorPlay::Decide(const cglSFrameInfo*)
{
    // The forced modes last for one decision. They are derived again below from the held keys and
    // the armed action, so releasing a key takes effect at the next call.
    m_forceWatering = m_forceLadder = m_forceBreak = m_embark = 0;
    if (m_suspended)
    {
        UpdateMouseCursor("");
        return;
    }
    // While an air strike is aimed no unit order is decided; the marker follows the pointer and
    // the method ends here.
    if (swFireStationManager::s_IsAirSupportTargeting())
    {
        AimAirStrike();
        return;
    }
    if (IsKeyHeld("ForceWatering") || m_actionMode == 1)
        m_forceWatering = 1;
    if (IsKeyHeld("ForceLadder"))
        m_forceLadder = 1;
    if (IsKeyHeld("ForceBreak") || m_actionMode == 2)
        m_forceBreak = 1;
    if (m_actionMode == 7)
        m_embark = 1;

    s_PruneSelection();
    m_orderName.Clear();
    RebuildSelectedEntities();

    // Cleared before the hits are walked, because NoTargetDecision and ResolveMoveTarget read it
    // and a floor from an earlier frame would turn a blocked place into a move target.
    m_floorNode = nullptr;
    m_target = nullptr;
    bool found = false;
    const bool hits = PickAll(m_pickedPositions, m_pickedEntities, m_pickedNodes);
    if (hits)
    {
        bool obstacle = false, floor = false;
        for (size_t i = 0; i < m_pickedEntities.size(); ++i)
        {
            weEntity* entity = m_pickedEntities[i];
            sgINode* node = m_pickedNodes[i];
            bool candidate = !obstacle;
            // Past an obstacle only units, visible civilians and openings can still be targets, so
            // a door behind a wall works but a plain item there does not.
            if (obstacle)
                candidate = IsUnitType(entity) ||
                            (IsType(entity, sbENTITY_CIVIL) && !IsNodeHidden(node)) || IsOpeningItem(entity);
            // A floor is stricter than an obstacle: it also shuts out the civilians behind it.
            if (candidate && floor)
                candidate = IsUnitType(entity) || IsOpeningItem(entity);
            if (candidate && ChooseOrder(m_orderName, entity, m_pickedPositions[i], obstacle))
            {
                found = true;
                m_target = IsType(entity, sbENTITY_STATIC_ITEM) ? nullptr : entity;
                m_targetPosition = m_pickedPositions[i];
                // A move or a fire attack is only provisional, and the walk goes on in case a
                // later hit offers something more specific. If the ground gives CmdMoveTo and the
                // next hit is an item to use, CmdUse replaces it and ends the loop. With watering
                // armed (mode 1) the attack ends the search at once.
                const bool goOn = Named(m_orderName, "CmdMoveTo") || (Named(m_orderName, "CmdAttackFire") && m_actionMode != 1);
                if (!goOn)
                    break;
            }
            // The bits are read after the hit has been judged, so a wall or floor affects the hits
            // behind it and not itself.
            if (node && node->GetUserData() < ENTITY_USER_DATA)
            {
                const uintptr_t bits = node->GetUserData();
                if (bits & NODE_OBSTACLE_BITS)
                    obstacle = true;
                if (bits & NODE_FLOOR_BIT)
                {
                    floor = true;
                    m_floorNode = node;
                }
            }
        }
    }
    // Nothing usable was found, or the pointer is on a unit's frame. The decision then rests on
    // the first entry alone, which PickAll guarantees, with the frame's unit taking the place of
    // the picked entity.
    if (!found || !hits || m_frameUnit)
    {
        m_target = m_pickedEntities.front();
        m_targetPosition = m_pickedPositions.front();
        if (m_frameUnit)
            m_target = m_frameUnit;
        bool obstacle = false;
        if (!ChooseOrder(m_orderName, m_target, m_targetPosition, obstacle))
            m_orderName.Clear();
    }
    // Clearing the order here also means that a click with the armed action sends nothing over an
    // unsuitable target.
    if (!m_orderName.IsEmpty() && !IsOrderAllowedByActionMode(m_orderName.GetText()))
        m_orderName.Clear();
    UpdateMouseCursor(m_orderName.GetText());
    UpdateHover();
}

// Takes the first hit that is not part of the marker and raises it by AIR_STRIKE_RAISE. The marker
// may be built of several nodes, so the parents of the hit node are climbed as well. Without a
// usable hit the result is false and the point is untouched.
bool v3CursorPlay::AirStrikePointNow(mmPnt3<float>& point) const
{
    const dwCursorManager* display = GetDisplayCursor();
    swAirStrikeSelection* selection = swFireStationManager::s_GetAirStrikeSelection();
    const sgINode* marker = selection ? selection->GetNode() : nullptr;
    if (!display)
        return false;
    for (const dwPickedNodeInfos& hit : display->GetPickedNodes())
    {
        // The shown marker lies under the pointer itself: aiming at it would lift it frame by frame.
        bool onMarker = false;
        for (const sgINode* node = hit.node; node && !onMarker; node = node->GetParent())
            onMarker = node == marker;
        if (onMarker)
            continue;
        point = hit.point + mmPnt3<float>(0.0f, 0.0f, AIR_STRIKE_RAISE);
        return true;
    }
    return false;
}

void v3CursorPlay::AimAirStrike()
{
    swAirStrikeSelection* selection = swFireStationManager::s_GetAirStrikeSelection();
    sgINode* marker = selection ? selection->GetNode() : nullptr;
    if (!marker)
        return;
    const dwCursorManager* display = GetDisplayCursor();
    // The marker is hung into the scene on first use and keeps its parent afterwards.
    if (sgINode* root = display ? display->GetRootNode() : nullptr; root && !marker->GetParent())
        marker->SetParent(root);
    mmPnt3<float> point;
    // When no point is found the marker stays where it was, instead of jumping to the origin.
    if (AirStrikePointNow(point))
    {
        mmMatrix44 placement;
        placement.SetTranslationMatrix(point);
        marker->SetLocalMatrix(placement);
        if (!selection->IsShown())
            selection->Show();
    }
    // Both are compared because the stored kind and the display's index can differ when something
    // else has changed the pointer.
    if (m_kind != KIND_AIR_STRIKE || GetMouseCursorKind() != KIND_AIR_STRIKE)
        SetKind(KIND_AIR_STRIKE);
}

void v3CursorPlay::TracePick(const weEntity* target) const
{
    // The hook is tested before it is called: both a missing hook and one that answers false keep
    // the trace quiet.
    if (!s_pickingTrace || !s_pickingTrace())
        return;
    if (target)
        kxERROR(kxERR_TRACE, "v3CursorPlay : Picked Target <%s>", target->GetName().GetText());
    else
        kxERROR(kxERR_TRACE, "v3CursorPlay : Picked No Target");
}

// Turns the decided order into a pointer kind. It reads m_target, m_targetPosition and m_selected,
// so Decide must have set them first. The result is more than display: OnSecondaryDown refuses the
// click when the kind set here is KIND_REFUSED.
void v3CursorPlay::UpdateMouseCursor(const char* name)
{
    // A page or the options shown over play: the pointer is the interface's own, whatever is selected.
    m_refusedOverFrame = false;
    if (m_suspended)
    {
        SetKind(KIND_DEFAULT);
        return;
    }
    const bool overView = IsOverView();
    if (!overView && !m_frameUnit)
    {
        SetKind(KIND_DEFAULT);
        return;
    }
    const kxString order(name ? name : "");
    const bool empty = m_selected.empty();
    if (!empty)
    {
        // Every selected unit busy with a command that may not be interrupted.
        bool anyStack = false, allBusy = true;
        // Units without a command stack do not count, and a single idle or interruptible unit is
        // enough to keep the normal pointer. anyStack is needed because allBusy starts as true:
        // without it, a selection with no stacks at all would look busy.
        for (const weEntity* entity : m_selected)
        {
            const auto* stack = Component<iacCoCommandStack>(entity, weCOMP_IAC_COMMAND_STACK);
            if (!stack)
                continue;
            anyStack = true;
            const sbCommand* current = stack->GetCurrent();
            if (!current || !current->IsUninterruptible())
                allBusy = false;
        }
        if (anyStack && allBusy)
        {
            ShowKind(KIND_REFUSED, overView);
            return;
        }
    }
    // With units selected, an order that no branch below recognises, or no order at all, shows as
    // refused; with nothing selected the pointer stays neutral.
    int32_t kind = empty ? KIND_DEFAULT : KIND_REFUSED;
    m_outOfReach = false;
    if (!order.IsEmpty() && !IsOrderAllowedByActionMode(order.GetText()))
        kind = KIND_REFUSED;
    else if (Named(order, "CmdAttackFire") && IsType(m_target, sbENTITY_HOTPOINT) && !CanSelectionAttack(m_target))
    {
        // No selected unit finds a place to attack this fire from: refused, as the order would be.
        kind = KIND_REFUSED;
        m_outOfReach = true;
    }
    else if (Named(order, "CmdMoveTo"))
    {
        // Works on a copy, as m_targetPosition must keep the pointed place for ExecuteOrder, which
        // resolves it again.
        mmPnt3<float> point = m_targetPosition;
        kind = (ResolveMoveTarget(point) && IsReachableBySelection(point)) ? KIND_MOVE : KIND_REFUSED;
    }
    else if (Named(order, "CmdDeployCanon"))
    {
        // The loop has no early exit, so in a mixed selection the last unit with a unit component
        // decides the badge. A deployed canon shows the fold badge, a stowed one the deploy badge.
        for (const weEntity* entity : m_selected)
        {
            const sacCoUnit* unit = Unit(entity);
            if (!unit)
                continue;
            const sacUnitCanon* canon = unit->GetCanonPart();
            kind = canon ? (canon->IsDeployed() ? KIND_CANON_FOLD : KIND_CANON_DEPLOY) : KIND_REFUSED;
        }
    }
    else if (Named(order, "CmdMoveToAmbulance"))
    {
        // The same order covers two uses, told apart by the first unit: if it carries someone it
        // is shown as a rescue, otherwise as healing.
        const sacCoUnit* first = m_selected.empty() ? nullptr : Unit(m_selected.front());
        kind = (first && first->GetCarriedEntity() != 0) ? KIND_RESCUE : KIND_HEAL;
    }
    else if (!order.IsEmpty())
    {
        // Orders that need no further check, with their badge. A new command left out of this
        // table keeps the refused kind from above, and the right click would then reject it.
        static const struct
        {
            const char* name;
            int32_t kind;
        } kinds[] = {{"CmdUse", KIND_USE},
                     {"CmdRescue", KIND_RESCUE},
                     {"CmdCarry", KIND_RESCUE},
                     {"CmdBreak", KIND_BREAK},
                     {"CmdDrop", KIND_DROP},
                     {"CmdHeal", KIND_HEAL},
                     {"CmdAttackFire", KIND_ATTACK_FIRE},
                     {"CmdForceWatering", KIND_FORCE_WATERING},
                     {"CmdLadder", KIND_LADDER},
                     {"CmdStaticLadder", KIND_LADDER},
                     {"CmdTeleport", KIND_LADDER},
                     {"CmdDeployLadder", KIND_LADDER},
                     {"CmdGrapplin", KIND_GRAPPLIN},
                     {"CmdEmbark", KIND_EMBARK},
                     {"CmdResupply", KIND_RESUPPLY},
                     {"CmdResupplyVehicle", KIND_RESUPPLY},
                     {"CmdExtricate", KIND_EXTRICATE},
                     {"CmdDeployWaterWall", KIND_WATER_WALL},
                     {"CmdDemolish", KIND_DEMOLISH},
                     {"CmdDetoxify", KIND_DETOXIFY},
                     {"CmdRepair", KIND_REPAIR}};
        for (const auto& entry : kinds)
            if (order.EqualsNoCase(entry.name))
                kind = entry.kind;
    }
    ShowKind(kind, overView);
}

void v3CursorPlay::ShowKind(int32_t kind, bool overView)
{
    // Over a unit's frame the badge tells the order that frame takes; one that goes nowhere leaves the
    // interface's pointer, as over any other panel. The right click still knows it is refused.
    m_refusedOverFrame = !overView && kind == KIND_REFUSED;
    SetKind(m_refusedOverFrame ? KIND_DEFAULT : kind);
}

void v3CursorPlay::SetHover(weEntity* entity)
{
    if (entity == m_hovered)
        return;
    vbaInterfaceEventStack* events = Events();
    weEntity* old = m_hovered;
    // Stored before the events go out, and the old entity is released before the new one is
    // announced; in the other order the unhover would clear the highlight just set.
    m_hovered = entity;
    if (events && old)
        events->PushEvent(vbaEVENT_TARGET_UNHOVERED, old->GetUID());
    if (events && entity)
        events->PushTargetHovered(entity->GetUID());
}

// Picks the entity to highlight. An order with a real target highlights that target. For a move, a
// forced watering or no order, the hits are searched for something the player could select or use.
// Over a unit frame, during a selection drag or outside the view, the highlight is removed.
void v3CursorPlay::UpdateHover()
{
    weEntity* hovered = nullptr;
    if (!m_frameUnit && !IsSelectionRectSignificant() && IsOverView())
    {
        if (!m_orderName.IsEmpty() && !Named(m_orderName, "CmdMoveTo") && !Named(m_orderName, "CmdForceWatering"))
            hovered = m_target;
        else if (m_orderName.IsEmpty() && IsType(m_target, sbENTITY_HOTPOINT))
            hovered = m_target;
        else
        {
            bool obstacle = false, floor = false;
            for (size_t i = 0; i < m_pickedEntities.size() && !hovered; ++i)
            {
                weEntity* entity = m_pickedEntities[i];
                sgINode* node = m_pickedNodes[i];
                if (entity)
                {
                    // Units are found through floors and obstacles alike, civilians not through a
                    // floor, and items not through an obstacle. An opening may lie behind a floor,
                    // other items may not.
                    const uint16_t type = entity->GetType();
                    if (type == sbENTITY_FIREMAN || type == sbENTITY_FIREVEHICLE)
                        hovered = entity;
                    else if (type == sbENTITY_CIVIL && !floor && !IsNodeHidden(node))
                        hovered = entity;
                    else if (type == sbENTITY_ITEM && !obstacle)
                    {
                        const sacCoItem* item = Item(entity);
                        const sacCoCapacity* capacity = Capacity(entity);
                        // An item is highlighted only if its capacities allow at least one of the
                        // listed actions, whether or not the present selection could do it.
                        const sacItemCapacitiesSet* set = capacity ? capacity->GetItemSet() : nullptr;
                        if (item && (!floor || item->IsOpening()) && set &&
                            (set->couldBeBreak || set->couldBeCarry || set->couldBeClimb || set->couldBeHeal ||
                             set->couldBeLadder || set->couldBeRescue || set->couldBeUse || set->couldBeRepair))
                            hovered = entity;
                    }
                    else if (type == sbENTITY_STATIC_ITEM)
                        obstacle = true;
                }
                else if (node)
                {
                    const uintptr_t bits = node->GetUserData();
                    if (bits & NODE_OBSTACLE_BITS)
                        obstacle = true;
                    if (bits & NODE_FLOOR_BIT)
                        floor = true;
                }
            }
        }
    }
    SetHover(hovered);
}

// ---------------------------------------------------------------------------------------------------
// Clicks and orders
// ---------------------------------------------------------------------------------------------------

void v3CursorPlay::ArmedActionClick()
{
    if (!m_orderName.IsEmpty())
        ExecuteOrder(m_orderName.GetText());
    if (m_actionMode == 26)
        HideWaterWallPreviews();
    m_actionMode = 0;
}

void v3CursorPlay::SelectionClick()
{
    vbaServices* services = Services();
    vbaInterfaceEventStack* events = Events();
    if (m_filter)
    {
        // Structures, fires and static items are taken out so that a unit behind them can be
        // clicked. The filter has to change before PickAll, which applies it through IsPickable.
        m_filter->SetStructures(false);
        m_filter->SetHotPoints(false);
        m_filter->SetStaticItems(false);
    }
    PickAll(m_pickedPositions, m_pickedEntities, m_pickedNodes);
    if (m_filter)
        m_filter->SetStaticItems(true); // the other two come back with the button's release
    weEntity* clicked = nullptr;
    for (weEntity* entity : m_pickedEntities)
        if (entity)
        {
            clicked = entity;
            break;
        }
    // With ctrl held a click on a unit toggles it and a click elsewhere keeps the selection.
    // Without ctrl, the click replaces the selection or, off a unit, clears it.
    const bool ctrl = services && services->GetInput().ctrl;
    // A drag rectangle starts only where the click met nothing selectable, so a click on a unit
    // does not begin one.
    if ((!clicked || IsType(clicked, sbENTITY_STATIC_ITEM)) && services)
        BeginSelectionRect(services->GetInput().mouseX, services->GetInput().mouseY);
    if (events)
    {
        if (IsUnitType(clicked))
        {
            const uint32_t uid = clicked->GetUID();
            if (!ctrl)
            {
                // The clearing must be pushed first; after the selection it would remove the unit
                // just clicked.
                events->PushEntityDeselected(0);
                events->PushEntitySelected(uid);
            }
            else if (services->IsSelected(uid))
                events->PushEntityDeselected(uid);
            else
                events->PushEntitySelected(uid);
        }
        else if (!ctrl)
            events->PushEntityDeselected(0);
    }
    s_PruneSelection();
}

void v3CursorPlay::OnPrimaryDown()
{
    if (m_suspended)
        return;
    // Refreshes the decision at the moment of the click, as the pointer or the scene may have
    // changed since the last frame.
    Update(nullptr);
    const vbaServices* services = Services();
    // Shift turns the click into a map focus and takes precedence over air strikes, armed actions
    // and selection, even if nothing was picked.
    if (services && services->GetInput().shift)
    {
        const dwCursorManager* display = GetDisplayCursor();
        if (display && !display->GetPickedNodes().empty() && m_context && m_context->orders)
        {
            const mmPnt3<float>& point = display->GetPickedNodes().front().point;
            m_context->orders->AddMapFocus(mmPnt2<float>(point.x, point.y));
        }
        return;
    }
    if (swFireStationManager::s_IsAirSupportTargeting())
    {
        // The point under the pointer as the click finds it, never one aimed at before.
        mmPnt3<float> point;
        if (m_context && m_context->orders && AirStrikePointNow(point))
            m_context->orders->CallAirSupport(point);
        return;
    }
    if (m_actionMode != 0)
    {
        ArmedActionClick();
        return;
    }
    SelectionClick();
}

void v3CursorPlay::OnPrimaryUp()
{
    // Also while suspended: a page that opened during a drag must not leave the filter cut down.
    ResetSelectionRect();
    if (m_filter)
    {
        m_filter->SetStructures(true);
        m_filter->SetHotPoints(true);
    }
}

// Selects the clicked entity and, up to MAX_SELECTION in all, those in view with the same type and
// class. Owner and health are not tested here; s_PruneSelection takes out what the player may not
// command.
void v3CursorPlay::OnPrimaryDoubleClick()
{
    if (m_suspended)
        return;
    Update(nullptr);
    if (m_filter)
    {
        m_filter->SetStructures(false);
        m_filter->SetHotPoints(false);
        m_filter->SetStaticItems(false);
    }
    PickAll(m_pickedPositions, m_pickedEntities, m_pickedNodes);
    // All three are restored right after the pick, since this handler does not leave the filter
    // narrowed until the button's release as SelectionClick does.
    if (m_filter)
    {
        m_filter->SetStructures(true);
        m_filter->SetHotPoints(true);
        m_filter->SetStaticItems(true);
    }
    weEntity* clicked = nullptr;
    for (weEntity* entity : m_pickedEntities)
        if (entity)
        {
            clicked = entity;
            break;
        }
    vbaInterfaceEventStack* events = Events();
    if (!clicked || IsType(clicked, sbENTITY_STATIC_ITEM) || !events)
        return;
    events->PushEntitySelected(clicked->GetUID());
    // Starts at 1 because the clicked entity is already selected, and it is skipped in the walk
    // for the same reason.
    uint32_t count = 1;
    const dwCursorManager* display = GetDisplayCursor();
    const mgCamera* camera = display ? display->GetCamera() : nullptr;
    const sacActorManager* actors =
        (m_context && m_context->simu) ? m_context->simu->GetActorManager() : nullptr;
    if (camera && actors)
    {
        mmFrustum frustum;
        camera->GetFrustum(frustum);
        const kxString clickedClass = ClassOf(clicked);
        // The actor list is walked once for the click; a copy, as the events may change the lists.
        const kxVector<sacCoSimuActor*> list(actors->GetSimulatedActors());
        for (const sacCoSimuActor* actor : list)
        {
            if (count >= MAX_SELECTION)
                break;
            weEntity* owner = actor ? actor->GetEntity() : nullptr;
            if (!owner || owner == clicked || owner->GetType() != clicked->GetType())
                continue;
            if (!ClassOf(owner).EqualsNoCase(clickedClass.GetText()))
                continue;
            mmPnt3<float> position;
            // Tested as a sphere of radius DOUBLE_CLICK_MARGIN rather than a point, so an entity
            // whose position lies just past the edge of the view still counts.
            if (!PositionOf(owner, position) || !frustum.TestSphere(position, DOUBLE_CLICK_MARGIN))
                continue;
            events->PushEntitySelected(owner->GetUID());
            ++count;
        }
    }
    s_PruneSelection();
}

void v3CursorPlay::OnSecondaryDown()
{
    if (m_suspended)
        return;
    // While an air strike is being aimed, the right click cancels the aiming and gives no order to
    // the units.
    if (swFireStationManager::s_IsAirSupportTargeting())
    {
        swFireStationManager::s_SetAirSupportTargeting(false);
        return;
    }
    Update(nullptr);
    // Both tests are needed: over a unit's frame ShowKind leaves the ordinary pointer for a
    // refused order and only sets the flag.
    if (GetMouseCursorKind() == KIND_REFUSED || m_refusedOverFrame)
    {
        sbHookShowMoveTarget(false, m_targetPosition);
        if (m_outOfReach) // the units say why, as they do when such an order reaches them
            sbHookUnitFeedback(iacFireRules::s_FeedbackForSearch(m_reachCode));
        return;
    }
    if (m_actionMode != 0)
    {
        ArmedActionClick();
        return;
    }
    if (m_orderName.IsEmpty())
        return;
    bool able = false;
    // ChooseOrder may name a command that the target accepts but no selected unit can do, so the
    // ability is checked again before anything is sent.
    for (const sacCoCapacity* capacity : m_capacities)
        if (capacity->CanDoCommand(m_orderName.GetText()))
        {
            able = true;
            break;
        }
    if (able)
    {
        ExecuteOrder(m_orderName.GetText());
        return;
    }
    // Picks the voice for the refusal. One unit with free hands gives the general message; the
    // carrying message is used when no such unit is found.
    bool carriesNobody = false;
    for (const sacCoCapacity* capacity : m_capacities)
        if (const sacCoUnit* unit = Unit(capacity->GetEntity()); unit && unit->GetCarriedEntity() == 0)
            carriesNobody = true;
    sbHookUnitFeedback(carriesNobody ? FEEDBACK_CANNOT : FEEDBACK_CANNOT_CARRYING);
    m_orderName.Clear();
}

void v3CursorPlay::ExecuteOrder(const char* name)
{
    const kxString order(name ? name : "");
    const float now = GameSeconds();
    // Drops an accidental repeat. All three conditions must hold: little time since the last
    // order, a small pointer step and the same name. A dropped repeat returns before the time is
    // stored, so the delay keeps counting from the order that was really executed.
    if (now - m_lastOrderTime < s_filterMaxDeltaTime && m_pointerStep < s_filterMaxDeltaPos &&
        order.EqualsNoCase(m_lastOrderName.GetText()))
        return;
    s_PruneSelection();
    const vbaServices* services = Services();
    v3OrderSink* orders = m_context ? m_context->orders : nullptr;
    const v3OrderSink::UnitList units = services ? services->GetSelectionList() : v3OrderSink::UnitList();
    const uint8_t alt = (services && services->GetInput().alt) ? 1 : 0;
    const mmPnt3<float> point = m_targetPosition;
    const int32_t cx = sbWorldToCell(point.x), cy = sbWorldToCell(point.y);
    sbCellManager* grid = Grid();
    const sbCell* cell = grid ? grid->GetCell(cx, cy) : nullptr;

    // Orders on a place. Static items are included, to match ChooseOrder, which judges them as
    // bare ground.
    if (orders && (!m_target || IsType(m_target, sbENTITY_STATIC_ITEM)))
    {
        if (Named(order, "CmdForceWatering"))
            orders->CmdForceWatering(units, point, alt);
        else if (Named(order, "CmdMoveTo"))
        {
            mmPnt3<float> destination = point;
            // Resolved with the same method as the pointer, so the units go where the move badge
            // promised. If no free cell is found the order is not sent.
            if (ResolveMoveTarget(destination))
                orders->CmdMoveTo(units, mmPnt3<float>(destination.x, destination.y, 0.0f), alt);
        }
        else if (Named(order, "CmdDeployWaterWall"))
            orders->CmdDeployWaterWall(units, point, 1);
        else if (Named(order, "CmdGrapplin"))
        {
            if (cell && (cell->flags & CELL_GRAPPLIN) != 0)
                orders->CmdGrapplin(units, cx, cy, alt);
        }
        else if (Named(order, "CmdDeployLadder"))
        {
            // A ladder is set up by one unit only, the first of the selection; target 0 says that
            // the cell alone is meant.
            if (cell && (cell->flags & CELL_LADDER) != 0 && !units.empty())
                orders->CmdDeployLadder(units.front(), 0, uint32_t(cx), uint32_t(cy), alt);
        }
    }
    else if (orders)
    {
        using TargetOrder = void (v3OrderSink::*)(v3OrderSink::UnitList, uint32_t, uint8_t);
        // Commands that share one signature and need just the units, the target and the alt flag.
        // Those with other arguments are handled one by one after the table.
        static const struct
        {
            const char* name;
            TargetOrder call;
        } targetOrders[] = {{"CmdUse", &v3OrderSink::CmdUse},
                            {"CmdLadder", &v3OrderSink::CmdLadder},
                            {"CmdStaticLadder", &v3OrderSink::CmdStaticLadder},
                            {"CmdTeleport", &v3OrderSink::CmdTeleport},
                            {"CmdHeal", &v3OrderSink::CmdHeal},
                            {"CmdRescue", &v3OrderSink::CmdRescue},
                            {"CmdBreak", &v3OrderSink::CmdBreak},
                            {"CmdRepair", &v3OrderSink::CmdRepair},
                            {"CmdExtricate", &v3OrderSink::CmdExtricate},
                            {"CmdDemolish", &v3OrderSink::CmdDemolish},
                            {"CmdDetoxify", &v3OrderSink::CmdDetoxify},
                            {"CmdAttackFire", &v3OrderSink::CmdAttackFire},
                            {"CmdResupply", &v3OrderSink::CmdResupply},
                            {"CmdResupplyVehicle", &v3OrderSink::CmdResupplyVehicle},
                            {"CmdMoveToAmbulance", &v3OrderSink::CmdMoveToAmbulance},
                            {"CmdEmbark", &v3OrderSink::CmdEmbark}};
        // The pointer is valid here: a null or static target was taken by the branch above.
        const uint32_t target = m_target->GetUID();
        bool done = false;
        for (const auto& entry : targetOrders)
            if (Named(order, entry.name))
            {
                (orders->*entry.call)(units, target, alt);
                done = true;
                break;
            }
        if (done)
        {
        }
        else if (Named(order, "CmdMoveTo"))
            orders->CmdMoveTo(units, mmPnt3<float>(point.x, point.y, 0.0f), alt);
        else if (Named(order, "CmdDrop"))
            orders->CmdDrop(units, alt);
        else if (Named(order, "CmdDeployCanon"))
            orders->CmdDeployCanon(units);
        else if (Named(order, "CmdForceWatering"))
            orders->CmdForceWatering(units, point, alt);
        else if (Named(order, "CmdDeployLadder") && !units.empty() && grid && grid->IsInside(cx, cy))
        {
            int32_t lx = cx, ly = cy;
            // The target's own cell may lack the ladder flag, so the nearby rings are searched for
            // one that has it. A value of -1 in lx marks a failed search, and no order is then
            // sent.
            if ((cell->flags & CELL_LADDER) == 0)
            {
                sbSpiralSearchFlag ladder(grid, CELL_LADDER, false);
                if (!sbSpiralGridSearch(cx, cy, ladder, LADDER_SEARCH_RINGS, grid->GetWidth(), grid->GetHeight(), lx,
                                        ly))
                    lx = -1;
            }
            // Checked again for the cell finally chosen, because a window standing there may
            // refuse the ladder even though the flag is set.
            if (lx >= 0 && CanDeployLadderOnCell(grid->GetCell(lx, ly), lx, ly, grid))
                orders->CmdDeployLadder(units.front(), target, uint32_t(lx), uint32_t(ly), alt);
        }
    }
    if (dwCursorSelection* highlighter = Highlighter(); highlighter && m_target)
        highlighter->MarkTarget(m_target);
    // Kept for the repeat test at the top of this method. They are stored even when a branch above
    // declined to send its command, so an immediate second click on the same spot is filtered too.
    m_lastOrderTime = now;
    m_lastOrderName = order;
    kxERROR(kxERR_TRACE, "Execute %s", order.GetText());
}
