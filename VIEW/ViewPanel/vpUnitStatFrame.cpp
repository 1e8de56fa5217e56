/*
 * Shows one unit in a station panel slot and turns clicks on its button into selection, orders and
 * camera moves. Bind finds the widgets by name and records the button in a map shared by all
 * frames, through which the static handlers get back to their frame. SetUnit then stores the
 * unit's id, sets the gauge ranges and resets the shown flags. From there Update looks the entity
 * up again by id each frame and lets UpdateStatus compare the simulation state with those flags,
 * so symbols mostly change on transitions. The focus handler tells the play cursor which unit is
 * under the button, and the press handler relies on that.
 */
#include "VIEW/ViewPanel/vpUnitStatFrame.h"

#include "IA/IACommand/iacCoCommandStack.h"
#include "KXLIB/OverlayWidget/moWidgetProgressBar.h"
#include "SIMU/SimuActor/sacActorManager.h"
#include "SIMU/SimuWorld/swSimuManager.h"
#include "VIEW/View3D/v3CamPlay.h"
#include "VIEW/View3D/v3CameraManager.h"
#include "VIEW/View3D/v3CursorPlay.h"
#include "VIEW/View3D/v3OrderSink.h"
#include "VIEW/ViewBase/vbaInterfaceEventStack.h"
#include "VIEW/ViewPanel/vpPanelUnitControl.h"
#include "VIEW/ViewPanel/vpUnitPanelSupport.h"
#include "WORLD/WorldEntity/weEntityType.h"

#include <cmath>
#include <unordered_map>

namespace
{
// Button to frame. The widget callbacks are plain functions that receive only the widget, so this
// map is how they reach the object. Bind adds entries and Forget removes them.
std::unordered_map<const moWidget*, vpUnitStatFrame*>& Owners()
{
    static std::unordered_map<const moWidget*, vpUnitStatFrame*> owners;
    return owners;
}

// Index of the play camera in the camera manager, the same position "play" has in the name table
// of the Camera console command.
constexpr int32_t CAMERA_PLAY = 2;
} // namespace

vpUnitStatFrame::vpUnitStatFrame()
{
    // m_name is the scratch buffer for the formatted texture names. Each Format overwrites the
    // last one, so a name must be used before the next is built.
    m_name.Reserve(128);
}

vpUnitStatFrame::~vpUnitStatFrame()
{
    Forget(); // the widgets may be gone already
}

void vpUnitStatFrame::Unbind()
{
    // Must run before Forget, which nulls m_button and would leave the handlers installed on a
    // widget that no longer has an owner.
    if (m_button)
        if (moWidgetCallbacks* callbacks = m_button->GetCallbacks())
            callbacks->onButtonDown = nullptr, callbacks->onFocus = nullptr;
    Forget();
}

void vpUnitStatFrame::Forget()
{
    auto it = Owners().find(m_button);
    // The entry goes only if it still names this frame: another frame bound later to the same
    // button has replaced it and must keep it.
    if (m_button && it != Owners().end() && it->second == this)
        Owners().erase(it);
    m_frame = m_button = m_icon = m_back = m_symbol1 = m_symbol2 = nullptr;
    m_stamina = m_life = m_reserve = nullptr;
    m_entity = nullptr;
    // With the id at 0 Resolve fails, which turns Update, UpdateStatus and RefreshSelection into
    // no-ops until the next SetUnit.
    m_uid = 0;
    m_unit = nullptr;
    m_station = nullptr;
}

// The format takes the prefix and then the slot number, which counts from 1. With prefix "UNIT0_"
// and index 2, "BUT_%s%d" gives "BUT_UNIT0_3".
moWidget* vpUnitStatFrame::FindPart(const char* format) const
{
    kxString name;
    name.Format(format, m_prefix.GetText(), m_index + 1);
    return vpUnitPanel::Find(name.GetText());
}

// Any widget may be missing from the description: its pointer stays null and later code tests for
// that. Bind removes no earlier map entry, so call Unbind or Forget before giving the frame
// another button.
void vpUnitStatFrame::Bind(const char* prefix, int32_t index, PressHandler handler, vpPanelFirestation* station)
{
    m_index = index;
    m_prefix = prefix ? prefix : "";
    m_frame = FindPart("WID_%s%d");
    m_button = FindPart("BUT_%s%d");
    m_icon = FindPart("WID_%s%d_ICON");
    m_back = FindPart("WID_%s%d_BACK");
    // The type is checked before the cast, so a widget of another kind under a gauge's name counts
    // as missing.
    const auto bar = [](moWidget* w) {
        return w && w->GetType() == moWidget::TYPE_PROGRESS ? static_cast<moWidgetProgressBar*>(w) : nullptr;
    };
    m_stamina = bar(FindPart("PRO_%s%d_STAMINA"));
    m_life = bar(FindPart("PRO_%s%d_LIFE"));
    m_reserve = bar(FindPart("PRO_%s%d_RESERVE"));
    m_symbol1 = FindPart("WID_%s%d_SYMBOL1");
    m_symbol2 = FindPart("WID_%s%d_SYMBOL2");
    if (m_button)
    {
        // The callback record has to be created first, because the next lines use GetCallbacks
        // without a test.
        m_button->CreateCallbacks();
        m_button->GetCallbacks()->onButtonDown = handler;
        m_button->GetCallbacks()->onFocus = &s_OnUnitFocus;
        Owners()[m_button] = this;
    }
    Hide(m_symbol1);
    Hide(m_symbol2);
    m_station = station;
}

vpUnitStatFrame* vpUnitStatFrame::s_FromWidget(const moWidget* button)
{
    auto it = Owners().find(button);
    return it != Owners().end() ? it->second : nullptr;
}

bool vpUnitStatFrame::Owns(const moWidget* widget) const
{
    // The null test matters: unfound widgets are null members, and a null argument would otherwise
    // match them. The back and the gauges do not count as owned.
    return widget && (widget == m_frame || widget == m_button || widget == m_icon || widget == m_symbol1 ||
                      widget == m_symbol2);
}

void vpUnitStatFrame::Hide(moWidget* widget) const
{
    if (widget)
        widget->SetVisible(false);
}

void vpUnitStatFrame::ShowSymbol(moWidget* symbol, const char* graphic) const
{
    if (!symbol)
        return;
    symbol->SetTexture(graphic);
    symbol->SetVisible(true);
}

weEntity* vpUnitStatFrame::GetEntity() const
{
    // A fresh lookup that leaves m_entity and m_unit as they are. Only Resolve and SetUnit renew
    // those.
    return m_uid ? v3Cursor3D::s_FindEntity(m_uid) : nullptr;
}

// Call this before using m_entity or m_unit, since the entity may have gone since the last frame.
// The unit is derived again only when the lookup gives a different pointer, and both become null
// when the entity is gone.
bool vpUnitStatFrame::Resolve()
{
    weEntity* e = m_uid ? v3Cursor3D::s_FindEntity(m_uid) : nullptr;
    if (e != m_entity)
    {
        m_entity = e;
        m_unit = vpUnitPanel::UnitOf(e);
    }
    return e != nullptr;
}

// The order matters: the entity and its kind come first, then the gauge ranges, then the flag
// reset, and UpdateStatus last to fill in the values. Off site UpdateStatus returns at once, so
// only the ranges are set.
void vpUnitStatFrame::SetUnit(uint32_t uid, bool onSite)
{
    m_uid = uid;
    m_entity = v3Cursor3D::s_FindEntity(uid);
    m_unit = vpUnitPanel::UnitOf(m_entity);
    m_isFireman = m_entity && m_entity->GetType() == sbENTITY_FIREMAN;
    if (!m_entity)
    {
        Clear();
        return;
    }
    if (m_frame)
        m_frame->SetVisibleEnabled(true);

    // An empty icon name would format to the bare texture name "_SMALL".
    if (m_unit && !m_unit->GetProps().icon.IsEmpty())
    {
        m_name.Format("%s_SMALL", m_unit->GetProps().icon.GetText());
        if (m_icon)
        {
            m_icon->SetTexture(m_name.GetText());
            vpUnitPanel::PlaceTree(m_icon, 1.0f, onSite ? 1.0f : 6.0f);
        }
    }
    // The text is held in a member, so the pointer passed to the widgets stays valid until the
    // next SetUnit.
    m_unitName = vpUnitPanel::Text(m_unit ? m_unit->GetProps().publicName.GetText() : "");
    for (moWidget* w : {m_frame, m_button, m_icon, m_symbol1, m_symbol2})
        if (w)
            w->SetHint(m_unitName.GetText());

    const sacCoDamageState* damage = vpUnitPanel::DamageOf(m_entity);
    // An entity without a damage state gets a life range of 0 to 0.
    const float maxLife = damage ? damage->GetMaxLifePoints() : 0.0f;
    if (m_life)
    {
        m_life->SetMinimum(0.0f);
        m_life->SetMaximum(maxLife);
    }
    if (m_stamina)
    {
        m_stamina->SetMinimum(0.0f);
        // A fireman's stamina is measured against his maximum life points: with a maximum of 80,
        // 40 stamina points are half the range. Other units get 100, and UpdateStatus keeps their
        // value at 0.
        m_stamina->SetMaximum(m_isFireman ? maxLife : 100.0f);
    }
    const sacCoCapacity* capacity = vpUnitPanel::CapacityOf(m_entity);
    const sacCapacityReserve* reserve = capacity ? capacity->GetReserve() : nullptr;
    if (m_reserve)
    {
        m_reserve->SetMinimum(0.0f);
        // Without a usable reserve the maximum is still non-zero, and UpdateStatus then sets the
        // current value to 0.
        if (reserve && reserve->reserveMax != 0.0f)
        {
            m_reserve->SetMaximum(reserve->reserveMax);
            SetAgentGraphic();
        }
        else
            m_reserve->SetMaximum(100.0f);
    }

    m_onSite = onSite;
    // UpdateStatus acts on differences from these flags, so they must match the symbols hidden
    // below. A stale m_deadShown would freeze the new unit's display.
    m_deadShown = m_idleShown = m_embarked = m_rescueShown = m_fireShown = m_smokeShown = false;
    m_passengersShown = 0;
    if (m_back)
        m_back->SetVisible(onSite);
    Hide(m_symbol1);
    Hide(m_symbol2);
    if (m_button)
        m_button->SetVisibleEnabled(onSite);
    UpdateStatus();
}

void vpUnitStatFrame::Clear()
{
    m_uid = 0;
    m_entity = nullptr;
    m_unit = nullptr;
    if (m_frame)
        m_frame->SetVisibleEnabled(false); // hidden, it takes no focus
}

// Records the agent it drew in m_agentShown, so UpdateStatus calls it again only when the unit's
// agent changes.
void vpUnitStatFrame::SetAgentGraphic()
{
    const sacCoCapacity* capacity = vpUnitPanel::CapacityOf(m_entity);
    m_agentShown = capacity ? capacity->GetFireAgent() : 0;
    const char* graphic = "WID_PRO_RESERVE";
    // Agents 1, 3 and 4 have their own graphic. Every other value, including the 0 used without a
    // capacity, keeps the default.
    switch (m_agentShown)
    {
    case 1: graphic = "WID_PRO_FOAM"; break;
    case 3: graphic = "WID_PRO_POWDER"; break;
    case 4: graphic = "WID_PRO_METAL"; break;
    default: break;
    }
    if (m_reserve)
        m_reserve->SetBarTexture(graphic);
}

// Works in a fixed order: death, then the state symbol, then the activity symbol and gauges, and
// the blink last because it needs the flags settled before it. An early return leaves everything
// after it as last drawn.
void vpUnitStatFrame::UpdateStatus()
{
    if (!m_onSite || m_deadShown || !Resolve())
        return;
    // Handled before the gauges, which therefore keep their last values. Only SetUnit clears
    // m_deadShown.
    if (m_unit && m_unit->GetVitalState() == sacVITAL_DEAD)
    {
        if (m_button)
            m_button->SetVisibleEnabled(false);
        Hide(m_back);
        ShowSymbol(m_symbol1, "WID_UNIT_SYMBOL_DEAD");
        Hide(m_symbol2);
        m_deadShown = true; // frozen from now on
        return;
    }
    const sacCoCapacity* capacity = vpUnitPanel::CapacityOf(m_entity);
    const sacUnitCapacitiesSet* set = capacity ? capacity->GetUnitSet() : nullptr;
    if (capacity && capacity->GetFireAgent() != m_agentShown)
        SetAgentGraphic();

    // A unit without a capacity set counts as not embarked.
    const bool embarkedNow = set && set->IsEmbarked();
    // For a fireman the first symbol shows either that he is embarked or that he carries someone.
    // Being embarked is tested first and wins.
    if (m_isFireman && !m_embarked)
    {
        if (embarkedNow)
        {
            ShowSymbol(m_symbol1, "WID_UNIT_SYMBOL_EMBARKED");
            // Set before RefreshSelection, which reads it to draw an embarked fireman as not
            // selected.
            m_embarked = true;
            RefreshSelection();
            Hide(m_back);
        }
        else if (m_rescueShown && (!m_unit || m_unit->GetCarriedEntity() == 0))
        {
            Hide(m_symbol1);
            m_rescueShown = false;
        }
        else if (!m_rescueShown && m_unit && m_unit->GetCarriedEntity() != 0)
        {
            ShowSymbol(m_symbol1, "WID_UNIT_SYMBOL_RESCUE");
            m_rescueShown = true;
        }
    }
    else if (m_isFireman && !embarkedNow)
    {
        Hide(m_symbol1);
        m_embarked = false;
        if (m_back)
            m_back->SetVisible(true);
    }
    // For other units the first symbol is a passenger count, redrawn only when the number changes:
    // 2 shows "WID_UNIT_SYMBOL_PASSENGER2" and 0 hides it.
    if (!m_isFireman && set && set->nbEmbarkedEntities != m_passengersShown)
    {
        m_passengersShown = set->nbEmbarkedEntities;
        if (m_passengersShown != 0)
        {
            m_name.Format("WID_UNIT_SYMBOL_PASSENGER%u", m_passengersShown);
            ShowSymbol(m_symbol1, m_name.GetText());
        }
        else
            Hide(m_symbol1);
    }
    // While he is embarked, the fireman's activity symbol and gauges are left untouched.
    if (m_isFireman && m_embarked)
        return;

    const iacCoCommandStack* commands = vpUnitPanel::CommandsOf(m_entity);
    // A unit without a command stack counts as idle.
    const bool idle = !commands || commands->IsEmpty();
    if (m_idleShown && !idle)
    {
        m_idleShown = false;
        // The second symbol is shared with the damage display, so it stays visible while fire or
        // smoke is using it.
        if (!m_fireShown && !m_smokeShown)
            Hide(m_symbol2);
    }
    else if (!m_idleShown && idle && set && set->actions.canAttackFire)
    {
        ShowSymbol(m_symbol2, "WID_UNIT_SYMBOL_IDLE");
        m_idleShown = true;
    }

    const sacCoDamageState* damage = vpUnitPanel::DamageOf(m_entity);
    const bool hurt = damage && damage->GetDamagedThisTick() != 0;
    if ((m_fireShown || m_smokeShown) && !hurt)
    {
        if (!m_idleShown)
            Hide(m_symbol2);
        m_fireShown = m_smokeShown = false;
    }
    else if (!m_fireShown && !m_smokeShown && hurt)
    {
        // The cause is chosen when the damage starts and kept until a tick without damage, even if
        // the smoke state changes meanwhile.
        if (m_unit && m_unit->GetCorrosiveSmoke())
            m_smokeShown = true;
        else
            m_fireShown = true;
    }

    const sacCapacityReserve* reserve = capacity ? capacity->GetReserve() : nullptr;
    if (m_reserve)
    {
        if (reserve && reserve->reserveMax > 0.0f)
        {
            m_reserve->SetCurrent(reserve->reservePoints);
            // This maximum depends on the current points, so it is set on every call. With a
            // reserveMax of 100, 80 points give a maximum of 100 and 150 points give a maximum of
            // 1.
            if (m_unit && m_unit->GetKind() == sacUNIT_KIND_WATER_CANON)
                m_reserve->SetMaximum(reserve->reservePoints > reserve->reserveMax ? 1.0f : reserve->reserveMax);
        }
        else
            m_reserve->SetCurrent(0.0f);
    }
    if (m_life)
        m_life->SetCurrent(damage ? damage->GetLifePoints() : 0.0f);
    if (m_stamina)
        m_stamina->SetCurrent(m_isFireman && set ? set->staminaPoints : 0.0f);

    if (m_fireShown || m_smokeShown)
    {
        // The damage symbol shows in the second half of each period. At 5.3 s the remainder is
        // 1.3, so it shows; at 4.6 s it is 0.6, so the idle symbol or nothing shows. The timer
        // does not restart with the damage, so the first flash can come up to a second late.
        if (std::fmod(m_blinkTimer, BLINK_PERIOD) >= BLINK_PERIOD * 0.5f)
            ShowSymbol(m_symbol2, m_fireShown ? "WID_UNIT_SYMBOL_FIRE" : "WID_UNIT_SYMBOL_CORROSIVE_SMOKE");
        else if (m_idleShown)
            ShowSymbol(m_symbol2, "WID_UNIT_SYMBOL_IDLE");
        else
            Hide(m_symbol2);
    }
}

void vpUnitStatFrame::Update(float dt)
{
    if (!Resolve())
        return;
    // Advanced before UpdateStatus, which reads it for the blink. It stands still while the frame
    // has no unit.
    m_blinkTimer += dt;
    if (m_onSite)
        UpdateStatus();
    const moWidgetManager* widgets = moWidgetManager::s_Get();
    // The hint picture does not depend on being on site. Until a shower is installed nothing is
    // shown.
    if (widgets && s_imageShower && m_unit && Owns(widgets->GetHoveredWidget()))
    {
        m_name.Format("%s_BIG", m_unit->GetProps().icon.GetText());
        s_imageShower(m_name.GetText(), s_imageContext);
    }
}

void vpUnitStatFrame::RefreshSelection()
{
    if (!m_frame || !Resolve())
        return;
    // Resolve has just succeeded, so m_entity is not null here.
    const bool selected = vpUnitPanel::IsSelected(m_entity->GetUID()) && !m_embarked;
    m_frame->SetTexture(selected ? "WID_STATION_BACK_UNIT_SELECT" : "WID_STATION_BACK_UNIT_NOSELECT");
}

// A primary press first serves an armed action; otherwise it lets an embarked fireman out, changes
// the selection and may move the camera. Any other action becomes an order on the unit. It returns
// true on every path, even when no frame or unit is found.
bool vpUnitStatFrame::s_OnUnitPressed(moWidget* button, E_MO_ACTION action, const T_MO_INPUT_STATE& state)
{
    vpUnitStatFrame* self = s_FromWidget(button);
    if (!self || !self->Resolve())
        return true;
    v3CursorManager* cursors = vpPanelUnitControl::s_GetCursorManager();
    v3CursorPlay* play = cursors ? cursors->GetPlayCursor() : nullptr;
    const uint32_t uid = self->m_entity->GetUID();
    if (action == MO_ACTION_PRIMARY)
    {
        // The frame unit is set by s_OnUnitFocus, so the button must have the focus for this
        // branch. The selection and the camera stay as they are.
        if (play && play->GetPendingAction() != 0 && play->GetFrameUnit())
        {
            play->OnPrimaryDown(); // the armed action takes this unit as its target
            return true;
        }
        // Asks the unit itself and not m_embarked, which only follows at the next UpdateStatus.
        if (self->m_isFireman && vpUnitPanel::UnitSetOf(self->m_entity) &&
            vpUnitPanel::UnitSetOf(self->m_entity)->IsEmbarked())
        {
            // Every vehicle that carries him lets him out.
            v3OrderSink* orders = vpUnitPanel::Orders(cursors);
            swSimuManager* simu = cursors ? cursors->GetContext().simu : nullptr;
            sacActorManager* actors = simu ? simu->GetActorManager() : nullptr;
            if (orders && actors)
            {
                kxVector<sacCoUnit*> vehicles;
                actors->GetActorsOfType(sbENTITY_FIREVEHICLE, vehicles);
                for (const sacCoUnit* vehicle : vehicles)
                    if (vehicle && vehicle->IsPassenger(uid) && vehicle->GetEntity())
                        orders->CmdDebark(kxVector<uint32_t>{vehicle->GetEntity()->GetUID()}, uid, 0);
            }
        }
        vbaServices* services = vbaServices::s_GetInstance();
        vbaInterfaceEventStack* events = services ? services->GetEventStack() : nullptr;
        if (events)
        {
            // With shift the press toggles this unit and leaves the rest of the selection alone.
            if (services->GetInput().shift)
            {
                if (services->IsSelected(uid))
                    events->PushEntityDeselected(uid);
                else
                    events->PushEntitySelected(uid);
            }
            else
            {
                // The deselection is pushed first, so that the clicked unit's own selection is the
                // later event.
                events->PushEntityDeselected(0);
                events->PushEntitySelected(uid);
            }
        }
        if (cursors)
            v3CursorPlay::s_PruneSelection();
        // A double click arrives as a button that is down but not freshly pressed: down[0] true
        // with pressed[0] false. The first click has both set and only selects.
        const bool doubleClick = state.down[0] && !state.pressed[0];
        v3CameraManager* cameras = vpPanelUnitControl::s_GetCameraManager();
        // The camera moves only if the play camera is the current one; the cast then confirms its
        // type.
        if (doubleClick && cameras && cameras->GetCurrentIndex() == CAMERA_PLAY)
            if (auto* camera = dynamic_cast<v3CamPlay*>(cameras->GetCurrentCamera()))
                camera->MoveToEntity(uid);
    }
    else if (play && play->GetFrameUnit())
        play->OnSecondaryDown(); // the order on this unit
    return true;
}

void vpUnitStatFrame::s_OnUnitFocus(moWidget* button, bool focused)
{
    vpUnitStatFrame* self = s_FromWidget(button);
    v3CursorManager* cursors = vpPanelUnitControl::s_GetCursorManager();
    v3CursorPlay* play = cursors ? cursors->GetPlayCursor() : nullptr;
    if (!self || !play)
        return;
    // The result is not needed: if the unit is gone m_entity is null, and the cursor is given
    // null.
    self->Resolve();
    if (focused)
        play->SetFrameUnit(self->m_entity);
    else if (play->GetFrameUnit() == self->m_entity)
        play->SetFrameUnit(nullptr);
}
