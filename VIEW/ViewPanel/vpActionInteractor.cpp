/*
 * Drives one slot of the action panel: its button, icon, automatic-mode marker and progress widget
 * show one action for one unit. SetAction fills the slot from a table indexed by action type, and
 * Update adjusts it to the unit's state. A click finds its slot through a map from button to
 * interactor and runs Execute, which either gives an order at once or arms the play cursor with
 * the action. Init has to find the widgets first. The unit is remembered by its UID and looked up
 * again, because it can vanish between two calls.
 */
#include "VIEW/ViewPanel/vpActionInteractor.h"

#include "IA/IACommand/iacCoCommandStack.h"
#include "KXLIB/OverlayWidget/moWidgetEffect.h"
#include "SIMU/SimuBase/sbCommand.h"
#include "SIMU/SimuBase/sbHooks.h"
#include "VIEW/View3D/v3CursorPlay.h"
#include "VIEW/View3D/v3OrderSink.h"
#include "VIEW/ViewPanel/vpPanelAction.h"
#include "VIEW/ViewPanel/vpUnitPanelSupport.h"

#include <cmath>
#include <unordered_map>

// The static cast relies on the component id alone to guarantee the type. A null entity gives
// null.
iacCoCommandStack* vpUnitPanel::CommandsOf(const weEntity* e)
{
    return e ? static_cast<iacCoCommandStack*>(e->GetComponent(weCOMP_IAC_COMMAND_STACK)) : nullptr;
}

namespace
{
// Rows are found by position, so a new action type needs its row at the same index. Names left out
// of "current" are null, and an action without any is not marked through the table.
struct ActionRow
{
    const char* icon;
    const char* secondIcon;
    const char* hintKey;
    const char* current[4]; // head command names that make the action current (null ends)
};

// Indexed by action type; row 0 is the empty slot.
const ActionRow kActions[vpActionInteractor::ACTION_COUNT] = {
    {nullptr, nullptr, nullptr, {}},
    {"ICON_ACTION_ATTACKFIRE", "", "&ActionAttackFire", {"CmdAttackFire", "CmdForceWatering"}},
    {"ICON_ACTION_BREAK", "", "&ActionBreak", {"CmdAttackBreak"}},
    {"ICON_ACTION_DANGERSENSE_ON", "ICON_ACTION_DANGERSENSE_OFF", "&ActionDangerSense", {}},
    {"ICON_ACTION_DEMOLISH", "", "&ActionDemolish", {}},
    {"ICON_ACTION_CANON_DEPLOY", "ICON_ACTION_CANON_UNMOUNT", "&ActionDeployCanon", {"CmdDeployCanon"}},
    {"ICON_ACTION_DETOXIFY", "", "&ActionDetoxify", {}},
    {"ICON_ACTION_EMBARK", "", "&ActionEmbark", {}},
    {"ICON_ACTION_EXTRICATE", "", "&ActionExtricate", {}},
    {"ICON_ACTION_HEAL", "", "&ActionHeal", {}},
    {"ICON_ACTION_GRAPPLIN", "", "&ActionGrapplin", {"CmdGrapplin"}},
    {"ICON_ACTION_LADDER_DEPLOY", "ICON_ACTION_LADDER_LOWER", "&ActionLadder", {}},
    {"ICON_ACTION_LAND", "ICON_ACTION_TAKEOFF", "&ActionLand", {}},
    {"ICON_ACTION_MOVE", "", "&ActionMove", {"CmdMoveTo", "CmdLadder", "CmdStaticLadder", "CmdMoveToAmbulance"}},
    {"ICON_ACTION_REPAIR", "", "&ActionRepair", {}},
    {"ICON_ACTION_REQUISITION", "", "&ActionRequisition", {}},
    {"ICON_ACTION_RESCUE", "", "&ActionRescue", {"CmdRescue", "CmdDrop"}},
    {"ICON_ACTION_RESISTCORROSION", "", "&ActionResistCorrosion", {}},
    {"ICON_ACTION_RESISTFIRE", "", "&ActionResistFire", {}},
    {"ICON_ACTION_RESUPPLY", "", "&ActionResupply", {"CmdResupply"}},
    {"ICON_ACTION_SIREN", "", "&ActionSiren", {}},
    {"ICON_ACTION_STOP", "", "&ActionStop", {}},
    {"ICON_ACTION_UNLOAD", "", "&ActionUnload", {}},
    {"ICON_ACTION_USE", "", "&ActionUse", {"CmdUse"}},
    {"ICON_ACTION_VICTIMSENSE", "", "&ActionVictimSense", {}},
    {"ICON_ACTION_WALTERSHELTER", "", "&ActionWaterShelter", {}},
    {"ICON_ACTION_WATERWALL", "", "&ActionWaterWall", {"CmdDeployWaterWall"}},
};

// Row 0 is refused like a type out of range, so the lookups below return null for it and SetAction
// turns any bad type into the empty slot.
const ActionRow* RowOf(int32_t type)
{
    return type > 0 && type < vpActionInteractor::ACTION_COUNT ? &kActions[type] : nullptr;
}

// The button of each interactor: the widget's own user data holds 32 bits only.
std::unordered_map<const moWidget*, vpActionInteractor*>& Owners()
{
    // Created on first use, so it exists whenever the first interactor needs it. It owns neither
    // the buttons nor the interactors.
    static std::unordered_map<const moWidget*, vpActionInteractor*> owners;
    return owners;
}

moWidget* FindNumbered(const char* prefix, int32_t number)
{
    kxString name;
    name.Format("%s%d", prefix ? prefix : "", number);
    return vpUnitPanel::Find(name.GetText());
}

void SetEnabled(moWidget* widget, bool on)
{
    if (widget)
        widget->SetEnabled(on);
}
} // namespace

const char* vpActionInteractor::s_IconOf(int32_t type)
{
    const ActionRow* row = RowOf(type);
    return row ? row->icon : nullptr;
}

const char* vpActionInteractor::s_SecondIconOf(int32_t type)
{
    const ActionRow* row = RowOf(type);
    return row ? row->secondIcon : nullptr;
}

const char* vpActionInteractor::s_HintKeyOf(int32_t type)
{
    const ActionRow* row = RowOf(type);
    return row ? row->hintKey : nullptr;
}

uint32_t vpActionInteractor::s_GaugeFrame(float maximum, float current)
{
    // The comparison is negated so that zero, a negative value and NaN all end here, before the
    // division.
    if (!(maximum > 0.0f))
        return GAUGE_FRAMES; // no resistance to show: the empty gauge
    // Frames count the loss: frame 0 is full resistance, GAUGE_FRAMES none. A maximum of 200 with
    // 150 left gives a quarter of GAUGE_FRAMES, rounded down.
    const float frame = std::trunc((maximum - current) * static_cast<float>(GAUGE_FRAMES) / maximum);
    // A current value above the maximum gives a negative frame and is shown as full. The test
    // comes before the conversion, as turning a negative float or NaN into an unsigned integer is
    // undefined.
    if (!(frame > 0.0f))
        return 0;
    return frame >= static_cast<float>(GAUGE_FRAMES) ? GAUGE_FRAMES : static_cast<uint32_t>(frame);
}

vpActionInteractor::vpActionInteractor()
{
    m_hintKey.Reserve(128);
    m_hintText.Reserve(128);
}

vpActionInteractor::~vpActionInteractor()
{
    Forget(); // the widgets may be gone already
}

void vpActionInteractor::Forget()
{
    delete m_blink; // stops it when it runs
    m_blink = nullptr;
    auto it = Owners().find(m_button);
    // The button serves only as a map key here and is not dereferenced. The entry is removed only
    // if it is still this interactor's: another one may have registered the same button since.
    if (m_button && it != Owners().end() && it->second == this)
        Owners().erase(it);
    m_button = m_icon = m_autoMarker = m_progress = nullptr;
    m_entity = nullptr;
    m_uid = 0;
    m_unit = nullptr;
}

void vpActionInteractor::Init(int32_t index, const char* buttonPrefix, const char* iconPrefix,
                              const char* markerPrefix, const char* progressPrefix)
{
    m_index = index;
    // Slots count from 0 and widget names from 1: index 0 with the prefix "BUT_X" looks for
    // "BUT_X1".
    m_button = FindNumbered(buttonPrefix, index + 1);
    m_icon = FindNumbered(iconPrefix, index + 1);
    m_autoMarker = FindNumbered(markerPrefix, index + 1);
    m_progress = FindNumbered(progressPrefix, index + 1);
    if (m_button)
    {
        m_button->CreateCallbacks();
        Owners()[m_button] = this;
    }
    // A repeated Init frees the earlier effect first. Without a marker there is nothing to animate
    // and m_blink stays null, which StartBlink and StopBlink accept.
    delete m_blink;
    m_blink = m_autoMarker ? new moWidgetEffectFrameAnim(m_autoMarker, BLINK_SECONDS, moWidgetEffect::TIME_REAL,
                                                         BLINK_FRAMES, true)
                           : nullptr;
}

void vpActionInteractor::Release()
{
    // Needs live widgets, as it stops the effect and unhooks the button; Forget comes last because
    // it clears the pointers used here.
    StopBlink();
    if (m_button)
        if (moWidgetCallbacks* callbacks = m_button->GetCallbacks())
            callbacks->onButtonDown = nullptr;
    Forget();
}

vpActionInteractor* vpActionInteractor::s_FromButton(const moWidget* button)
{
    auto it = Owners().find(button);
    return it != Owners().end() ? it->second : nullptr;
}

// Called on every SetAction because SetGroupAction may have put a foreign handler on the button.
void vpActionInteractor::InstallOwnCallback()
{
    if (!m_button)
        return;
    m_button->CreateCallbacks();
    m_button->GetCallbacks()->onButtonDown = &s_OnButtonClick;
    Owners()[m_button] = this;
}

void vpActionInteractor::StartBlink()
{
    // The running test lets callers ask repeatedly without starting the same effect twice.
    if (m_blink && !m_blink->IsRunning() && moWidgetEffectManager::s_Instance)
        moWidgetEffectManager::s_Instance->Start(m_blink);
}

void vpActionInteractor::StopBlink()
{
    if (m_blink && m_blink->IsRunning() && moWidgetEffectManager::s_Instance)
        moWidgetEffectManager::s_Instance->Stop(m_blink);
}

bool vpActionInteractor::HasCanon() const
{
    return m_unit && m_unit->GetCanonPart();
}

bool vpActionInteractor::IsCanonDeployed() const
{
    return m_unit && m_unit->IsWaterCanonDeployed();
}

bool vpActionInteractor::IsResupplyModeOn() const
{
    const sacUnitCapacitiesSet* set = vpUnitPanel::UnitSetOf(m_entity);
    return set && set->automaticResupply;
}

void vpActionInteractor::UpdateGauge()
{
    const sacUnitCapacitiesSet* set = vpUnitPanel::UnitSetOf(m_entity);
    // A unit without a capacity set gives a maximum of 0, which s_GaugeFrame shows as the empty
    // gauge.
    const float maximum = set ? set->fireResistanceMax : 0.0f;
    const float current = set ? set->fireResistance : 0.0f;
    if (m_icon)
        m_icon->SetTextureFrame(s_GaugeFrame(maximum, current));
}

void vpActionInteractor::SetAction(int32_t type, weEntity* entity)
{
    m_groupMode = false;
    m_type = RowOf(type) ? type : NONE;
    InstallOwnCallback();
    m_entity = entity;
    m_uid = entity ? entity->GetUID() : 0;
    m_unit = vpUnitPanel::UnitOf(entity);

    // Whatever the previous action left showing is switched off first; the RESUPPLY case below
    // turns its marker on again if the mode is active.
    if (m_autoMarker)
        m_autoMarker->SetVisible(false);
    if (m_progress)
        m_progress->SetVisible(false);
    StopBlink();

    // The empty slot returns here, before the null names of row 0 could reach a texture or a hint.
    if (m_type == NONE)
    {
        if (m_button)
            m_button->SetVisibleEnabled(false);
        if (m_icon)
            m_icon->SetVisible(false);
        m_iconName.Clear();
        m_secondIconName.Clear();
        m_hintKey.Clear();
        m_hintText.Clear();
        return;
    }

    const ActionRow& row = kActions[m_type];
    if (m_button)
        m_button->SetVisibleEnabled(true);
    if (m_icon)
        m_icon->SetVisible(true);
    m_iconName = row.icon;
    m_secondIconName = row.secondIcon;
    m_hintKey = row.hintKey;
    const char* shown = row.icon;
    // Only the exceptions are listed; other actions show their first icon on an enabled button.
    // The button for moving stays visible but disabled while the canon is deployed, and
    // RESIST_FIRE shows no button at all, only its icon as a gauge.
    switch (m_type)
    {
    case DANGER_SENSE: shown = row.secondIcon; break;
    case DEPLOY_CANON: shown = IsCanonDeployed() ? row.secondIcon : row.icon; break;
    case MOVE: SetEnabled(m_button, !IsCanonDeployed()); break;
    case RESIST_FIRE:
        if (m_button)
            m_button->SetVisibleEnabled(false);
        break;
    case RESUPPLY:
        if (IsResupplyModeOn())
        {
            if (m_autoMarker)
                m_autoMarker->SetVisible(true);
            StartBlink();
        }
        break;
    default: break;
    }
    if (m_icon)
        m_icon->SetTexture(shown);
    // Comes after the texture is set, because the gauge selects a frame of that texture.
    if (m_type == RESIST_FIRE)
        UpdateGauge();

    m_hintText = vpUnitPanel::Text(m_hintKey.GetText());
    if (m_button)
        m_button->SetHint(m_hintText.GetText());
    // The button is hidden for this action, so the hint has to hang on the widgets that remain
    // visible.
    if (m_type == RESIST_FIRE)
    {
        if (m_icon)
            m_icon->SetHint(m_hintText.GetText());
        if (m_progress)
            m_progress->SetHint(m_hintText.GetText());
    }
}

void vpActionInteractor::SetGroupAction(int32_t type, ClickCallback callback)
{
    // SetAction has to come first: it clears m_groupMode and installs the interactor's own
    // handler, so it would undo both lines below. It also creates the callback structure used
    // here.
    SetAction(type, nullptr);
    m_groupMode = true;
    if (m_button)
        m_button->GetCallbacks()->onButtonDown = callback;
}

bool vpActionInteractor::Resolve()
{
    // UID 0 means no unit. The stored pointer is only compared with the fresh one, never followed,
    // so it does no harm if its entity is gone; m_unit is renewed only when the entity changed.
    weEntity* e = m_uid ? v3Cursor3D::s_FindEntity(m_uid) : nullptr;
    if (e != m_entity)
    {
        m_entity = e;
        m_unit = vpUnitPanel::UnitOf(e);
    }
    return e != nullptr;
}

void vpActionInteractor::Update(const cglSFrameInfo*)
{
    // A group slot has no unit to follow and keeps the look SetGroupAction gave it.
    if (m_groupMode || m_type == NONE)
        return;
    Resolve(); // a unit gone with its level leaves the slot's checks without a unit
    iacCoCommandStack* commands = vpUnitPanel::CommandsOf(m_entity);
    // Enabled anew on each call, so the cases below only have to state when the button must be
    // off.
    SetEnabled(m_button, true);

    bool current = false;
    const sbCommand* head = commands ? commands->GetCurrent() : nullptr;
    const ActionRow& row = kActions[m_type];
    // Compares the unit's head command with the row's names, ignoring case: a unit busy with
    // "CmdDrop" marks the RESCUE action as current.
    for (const char* name : row.current)
        if (name && head && head->GetName().EqualsNoCase(name))
            current = true;

    switch (m_type)
    {
    // A unit without a canon can always attack a fire; one with a canon must deploy it first.
    case ATTACK_FIRE: SetEnabled(m_button, !HasCanon() || IsCanonDeployed()); break;
    case DEPLOY_CANON:
        if (m_icon)
            m_icon->SetTexture(IsCanonDeployed() ? row.secondIcon : row.icon);
        break;
    case EMBARK: SetEnabled(m_button, !IsCanonDeployed()); return; // never current
    case MOVE:
    case USE: SetEnabled(m_button, !IsCanonDeployed()); break;
    case RESIST_FIRE:
        SetEnabled(m_button, false); // the gauge is no button
        UpdateGauge();
        return;
    case RESUPPLY:
    {
        const bool on = IsResupplyModeOn();
        // The marker's visibility doubles as the last known mode, so the blinking starts or stops
        // only on the update where the mode has changed.
        if (m_autoMarker && on && !m_autoMarker->IsVisible())
        {
            m_autoMarker->SetVisible(true);
            StartBlink();
        }
        else if (m_autoMarker && !on && m_autoMarker->IsVisible())
        {
            m_autoMarker->SetVisible(false);
            StopBlink();
        }
        break;
    }
    // Stop counts as current for an idle unit, and also when the unit or its command stack is
    // gone.
    case STOP: current = !commands || commands->IsEmpty(); break;
    case WATER_WALL: SetEnabled(m_button, IsCanonDeployed()); break;
    default: break;
    }
    if (!current || !m_button)
        return;
    // One marker serves the whole panel, so it is moved onto this button and takes over its hint.
    if (moWidget* marker = vpPanelAction::s_GetCurrentActionMarker())
    {
        marker->SetVisible(true);
        marker->Move(m_button->GetX(), m_button->GetY(), false);
        marker->SetHint(m_hintText.GetText());
    }
}

void vpActionInteractor::ArmPlayCursor() const
{
    v3CursorManager* cursors = vpPanelAction::s_GetCursorManager();
    if (!cursors || cursors->GetCursorMode() != v3CursorManager::MODE_PLAY)
        return; // the grab and occupation cursors take no action
    // Only the action type is handed over; no order is given here.
    if (v3CursorPlay* play = cursors->GetPlayCursor())
        play->SetPendingAction(m_type);
}

void vpActionInteractor::Execute()
{
    Resolve();
    v3OrderSink* orders = vpUnitPanel::Orders(vpPanelAction::s_GetCursorManager());
    // The selection is read only when an order is really given. Most orders go to the whole
    // selection rather than to this slot's unit.
    const auto selection = [] { return vpUnitPanel::Selection(); };
    // Cases that return are settled at once; those that break out go on to arm the play cursor.
    switch (m_type)
    {
    case NONE: return;
    case STOP:
        if (orders)
            orders->CmdStop(selection());
        return;
    case UNLOAD:
        if (orders)
            orders->CmdDebark(selection(), 0, 0);
        return;
    case VICTIM_SENSE:
        if (orders)
            orders->CmdSenseVictim(selection());
        return;
    case SIREN:
        if (orders)
            orders->ToggleSiren(selection());
        return;
    case DEPLOY_CANON:
        if (orders)
            orders->CmdDeployCanon(selection());
        return;
    case WATER_WALL:
    {
        const sacUnitCanon* canon = m_unit ? m_unit->GetCanonPart() : nullptr;
        // With a wall already active no place has to be picked, so the order goes out at once with
        // a zero point.
        if (canon && canon->IsWallActive())
        {
            if (orders)
                orders->CmdDeployWaterWall(selection(), mmPnt3<float>(0.0f, 0.0f, 0.0f), 0);
            return;
        }
        const sacCoCapacity* capacity = vpUnitPanel::CapacityOf(m_entity);
        // A unit without capacity data passes this test and goes on to the cursor.
        if (capacity && capacity->GetFireAgent() != 0)
        {
            sbHookUnitFeedback(FEEDBACK_WRONG_FIRE_AGENT); // only water makes a wall
            return;
        }
        break;
    }
    case LADDER:
        // A deployed ladder never arms the cursor: a ladder vehicle and a water tower each get
        // their own order, and any other kind does nothing. Only a ladder not yet deployed needs a
        // target.
        if (m_unit && m_unit->IsLadderDeployed())
        {
            if (m_unit->GetKind() == sacUNIT_KIND_LADDER_VEHICLE && orders && m_entity)
                orders->CmdDeployLadder(m_entity->GetUID(), 0, 0, 0, 0); // folds it
            else if (m_unit->GetKind() == sacUNIT_KIND_WATER_TOWER && orders)
                orders->CmdStopWaterTower(selection());
            return;
        }
        break;
    default: break;
    }
    ArmPlayCursor();
}

bool vpActionInteractor::s_OnButtonClick(moWidget* button, E_MO_ACTION action, const T_MO_INPUT_STATE&)
{
    // A button that is not in the map still has its click taken as handled, with no effect.
    vpActionInteractor* self = s_FromButton(button);
    if (!self)
        return true;
    self->Resolve();
    if (action == MO_ACTION_PRIMARY)
        self->Execute();
    else if (self->m_type == RESUPPLY && self->m_entity)
    {
        if (v3OrderSink* orders = vpUnitPanel::Orders(vpPanelAction::s_GetCursorManager()))
            orders->ToggleResupplyMode(self->m_entity->GetUID());
        self->SetAction(RESUPPLY, self->m_entity); // the marker follows the new mode
    }
    return true;
}
