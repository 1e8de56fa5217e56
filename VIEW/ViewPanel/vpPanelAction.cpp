/*
 * Offers the orders and the three behaviours open to the selected firemen and fire vehicles.
 * Refresh reads the selection and decides what the slots and toggles show. A behaviour press alone
 * calls ChangeBehavior directly; in network mode it only sends an order, which comes back through
 * s_ApplyBehavior, the callback table and s_OnBehaviorOrder to the same ChangeBehavior. The widget
 * handlers are static, so the panel, its cursor manager and the units to change are held in static
 * members, and one panel at a time is served.
 */
#include "VIEW/ViewPanel/vpPanelAction.h"

#include "KXLIB/Core/kxStringBasic.h"
#include "KXLIB/OverlayWidget/moWidgetButton.h"
#include "SIMU/SimuBase/sbSimuSettings.h"
#include "VIEW/View3D/v3OrderSink.h"
#include "VIEW/ViewPanel/vpActionInteractor.h"
#include "VIEW/ViewPanel/vpUnitPanelSupport.h"
#include "WORLD/WorldEntity/weEntityType.h"

#include <string>
#include <vector>

namespace
{
struct Callback
{
    vpPanelAction::BehaviorCallback fn = nullptr;
    void* context = nullptr;
};

// Indexed by behaviour kind, so the kinds have to stay the values 0 to 2.
Callback g_callbacks[3];

std::vector<std::string>& Names()
{
    // Local to the function, so the list exists from the first call on, whatever the order in
    // which static objects are set up.
    static std::vector<std::string> names;
    return names;
}

// Null gives false, which lets callers pass the result of an entity lookup unchecked.
bool IsBrigadeUnit(const weEntity* e)
{
    return e && (e->GetType() == sbENTITY_FIREMAN || e->GetType() == sbENTITY_FIREVEHICLE);
}

bool IsNetworkGame()
{
    const sbSimuSettings* simu = sbSimuSettings::s_Get();
    return simu && simu->networkGame;
}

// The slots of a mixed selection's fixed orders (slot index, action type).
constexpr struct
{
    uint32_t slot;
    int32_t type;
} kGroupOrders[] = {{0, vpActionInteractor::STOP},
                    {1, vpActionInteractor::MOVE},
                    {2, vpActionInteractor::ATTACK_FIRE},
                    {5, vpActionInteractor::EMBARK}};
} // namespace

vpPanelAction::vpPanelAction()
    : vbaPanel(ID, NAME)
{
}

vpPanelAction::~vpPanelAction()
{
    // The widgets may be gone already: the slots forget theirs without touching them.
    for (vpActionInteractor*& slot : m_slots)
    {
        delete slot;
        slot = nullptr;
    }
    // The slots are already null here, so this only withdraws the callbacks and the static
    // pointers.
    Release();
}

// Can be called again, as Release clears the earlier set-up first. The area starts hidden and
// disabled until Refresh finds units to act on.
bool vpPanelAction::Init(v3CursorManager* cursors)
{
    Release();
    m_cursors = cursors;
    s_cursors = cursors;
    s_panel = this;
    m_area = vpUnitPanel::Find(AREA);
    if (m_area)
    {
        m_area->SetVisibleEnabled(false);
        m_area->CreateCallbacks();
        m_area->GetCallbacks()->onButtonDown = &s_OnAreaPress;
    }
    // Names, handlers and m_toggles share one order, heroic, offensive, defensive, so that kind
    // indexes all three.
    const char* names[3] = {HEROIC_BUTTON, OFFENSIVE_BUTTON, DEFENSIVE_BUTTON};
    decltype(&s_OnHeroicBehavior) handlers[3] = {&s_OnHeroicBehavior, &s_OnOffensiveBehavior, &s_OnDefensiveBehavior};
    for (int32_t kind = 0; kind < 3; ++kind)
    {
        m_toggles[kind] = vpUnitPanel::Find(names[kind]);
        if (m_toggles[kind])
        {
            m_toggles[kind]->CreateCallbacks();
            m_toggles[kind]->GetCallbacks()->onButtonDown = handlers[kind];
        }
        // Registered even if the widget wasn't found: s_IsBehaviorButton goes by name and needs no
        // widget.
        s_RegisterBehaviorButton(names[kind]);
    }
    // The callback isn't told the kind, so each kind gets its own instance of the template.
    s_SetBehaviorCallback(HEROIC, &s_OnBehaviorOrder<HEROIC>, this);
    s_SetBehaviorCallback(OFFENSIVE, &s_OnBehaviorOrder<OFFENSIVE>, this);
    s_SetBehaviorCallback(DEFENSIVE, &s_OnBehaviorOrder<DEFENSIVE>, this);
    s_currentAction = vpUnitPanel::Find(CURRENT_ACTION);
    for (uint32_t i = 0; i < SLOT_COUNT; ++i)
    {
        m_slots[i] = new vpActionInteractor;
        m_slots[i]->Init(static_cast<int32_t>(i), "BUT_ACTION_", "WID_ICON_ACTION_", "WID_AUTO_ACTION_",
                         "PRO_ACTION_");
    }
    return true;
}

// Unlike the destructor, this lets each slot release its widgets before it is deleted.
void vpPanelAction::Release()
{
    for (vpActionInteractor*& slot : m_slots)
    {
        if (slot)
            slot->Release();
        delete slot;
        slot = nullptr;
    }
    // Only the panel that holds the static pointers clears them, so an old panel that goes away
    // doesn't cut off a newer one. Dropping the callbacks keeps a late order from reaching a
    // deleted panel.
    if (s_panel == this)
    {
        for (int32_t kind = HEROIC; kind <= DEFENSIVE; ++kind)
            if (g_callbacks[kind].context == this)
                g_callbacks[kind] = {};
        s_panel = nullptr;
        s_cursors = nullptr;
        s_currentAction = nullptr;
    }
    m_cursors = nullptr;
    m_area = nullptr;
    m_toggles[0] = m_toggles[1] = m_toggles[2] = nullptr;
}

void vpPanelAction::Activate(bool on)
{
    vbaPanel::Activate(on);
    if (on)
        Refresh();
    else
        Hide(); // the selection may stay while play is away (a page of the game menu shows)
}

void vpPanelAction::Hide()
{
    if (s_currentAction)
        s_currentAction->SetVisible(false);
    for (vpActionInteractor* slot : m_slots)
        if (slot)
            slot->SetAction(vpActionInteractor::NONE, nullptr);
    ShowToggles(false);
    if (m_area)
        m_area->SetVisibleEnabled(false); // hidden, it takes no click from the view
}

void vpPanelAction::Update(const cglSFrameInfo* frame)
{
    for (vpActionInteractor* slot : m_slots)
        if (slot)
            slot->Update(frame);
}

moWidget* vpPanelAction::GetToggle(int32_t kind) const
{
    return kind >= HEROIC && kind <= DEFENSIVE ? m_toggles[kind] : nullptr;
}

void vpPanelAction::ShowToggles(bool on) const
{
    for (moWidget* toggle : m_toggles)
        if (toggle)
            toggle->SetVisibleEnabled(on);
}

// Presses the toggle of the given kind and releases the others. The type test guards the cast,
// since a widget found by name need not be a button.
void vpPanelAction::SetToggleStates(int32_t pressedKind) const
{
    for (int32_t kind = HEROIC; kind <= DEFENSIVE; ++kind)
        if (moWidget* toggle = m_toggles[kind]; toggle && toggle->GetType() == moWidget::TYPE_BUTTON)
            static_cast<moWidgetButton*>(toggle)->SetState(kind == pressedKind ? BUTTON_PRESSED : BUTTON_RELEASED);
}

// Brings the panel in line with the selection. No usable units hide it, units of different kinds
// get the fixed group orders, and units of one kind get the actions of the first unit's
// capacities.
void vpPanelAction::Refresh()
{
    kxVector<weEntity*> units;
    for (uint32_t uid : vpUnitPanel::Selection())
    {
        weEntity* e = v3Cursor3D::s_FindEntity(uid);
        // An identifier in the selection may no longer have an entity; it is passed over.
        if (!e)
            continue;
        if (!IsBrigadeUnit(e))
        {
            units.clear(); // anybody else in the selection: no actions at all
            break;
        }
        units.push_back(e);
    }
    if (s_currentAction)
        s_currentAction->SetVisible(false);

    if (units.empty())
    {
        Hide();
        return;
    }
    if (m_area)
        m_area->SetVisibleEnabled(true);

    const sacCoUnit* first = vpUnitPanel::UnitOf(units[0]);
    // A unit without a company object counts as kind 0. Kinds 3, 3 and 3 make a uniform selection,
    // while 3, 3 and 5 make a mixed one.
    const int32_t firstType = first ? first->GetKind() : 0;
    bool mixed = false;
    for (size_t i = 1; i < units.size(); ++i)
    {
        const sacCoUnit* unit = vpUnitPanel::UnitOf(units[i]);
        if ((unit ? unit->GetKind() : 0) != firstType)
            mixed = true;
    }
    if (mixed)
    {
        // All slots are emptied first, because the group orders fill only slots 0, 1, 2 and 5 and
        // the others would keep the actions of the previous selection.
        for (vpActionInteractor* slot : m_slots)
            if (slot)
                slot->SetAction(vpActionInteractor::NONE, nullptr);
        for (const auto& order : kGroupOrders)
            if (m_slots[order.slot])
                m_slots[order.slot]->SetGroupAction(order.type, &s_OnGroupPress);
        ShowToggles(true);
        return;
    }

    const sacUnitCapacitiesSet* set = vpUnitPanel::UnitSetOf(units[0]);
    for (uint32_t i = 0; i < SLOT_COUNT; ++i)
        if (m_slots[i])
            m_slots[i]->SetAction(set ? static_cast<int32_t>(set->actions.actions[i]) : 0, units[0]);
    ShowToggles(true);
    // Heroic has to be tested first: ApplyBehavior turns agressiveWaiting on for heroic units too,
    // so the other order would show them as offensive.
    if (first && first->IsHeroic())
        SetToggleStates(HEROIC);
    else if (set && set->agressiveWaiting)
        SetToggleStates(OFFENSIVE);
    else
        SetToggleStates(DEFENSIVE);
}

// Two flags hold the three behaviours: heroic sets both, offensive only agressiveWaiting,
// defensive neither. Units that are gone or aren't brigade units are skipped.
void vpPanelAction::ApplyBehavior(int32_t kind, const kxVector<uint32_t>& units)
{
    for (uint32_t uid : units)
    {
        weEntity* e = v3Cursor3D::s_FindEntity(uid);
        if (!IsBrigadeUnit(e))
            continue;
        if (sacCoUnit* unit = vpUnitPanel::UnitOf(e))
            unit->SetHeroic(kind == HEROIC);
        if (sacUnitCapacitiesSet* set = vpUnitPanel::UnitSetOf(e))
            set->agressiveWaiting = kind != DEFENSIVE;
    }
}

void vpPanelAction::ChangeBehavior(int32_t kind)
{
    const bool network = IsNetworkGame();
    // Alone, the units are those selected now. In a network game s_OnBehaviorOrder has already
    // stored the order's units, which may differ from this player's selection.
    if (!network)
        s_behaviorUnits = vpUnitPanel::Selection();
    ApplyBehavior(kind, s_behaviorUnits);
    // The toggles show the new behaviour at once (a single-player press, and every peer's order).
    Refresh();
}

// In network mode nothing changes locally on the press; the order carries the selection, the
// button's name and the kind.
bool vpPanelAction::s_OnBehavior(moWidget* widget, int32_t kind)
{
    if (vbaPanel::s_IsNetworkMode())
    {
        // The change happens when the order comes back and runs on every peer.
        if (v3OrderSink* orders = vpUnitPanel::Orders(s_cursors); orders && widget)
            orders->SetBehavior(vpUnitPanel::Selection(), widget->GetName(), static_cast<uint32_t>(kind));
        return true;
    }
    if (s_panel)
        s_panel->ChangeBehavior(kind);
    return true;
}

bool vpPanelAction::s_OnHeroicBehavior(moWidget* widget, E_MO_ACTION, const T_MO_INPUT_STATE&)
{
    return s_OnBehavior(widget, HEROIC);
}

bool vpPanelAction::s_OnOffensiveBehavior(moWidget* widget, E_MO_ACTION, const T_MO_INPUT_STATE&)
{
    return s_OnBehavior(widget, OFFENSIVE);
}

bool vpPanelAction::s_OnDefensiveBehavior(moWidget* widget, E_MO_ACTION, const T_MO_INPUT_STATE&)
{
    return s_OnBehavior(widget, DEFENSIVE);
}

template <int32_t KIND>
void vpPanelAction::s_OnBehaviorOrder(const kxVector<uint32_t>& units, const char*, void* context)
{
    auto* panel = static_cast<vpPanelAction*>(context);
    // Stored before the call, because ChangeBehavior reads the units from here in a network game.
    s_behaviorUnits = units;
    if (panel)
        panel->ChangeBehavior(KIND);
}

bool vpPanelAction::s_OnAreaPress(moWidget*, E_MO_ACTION, const T_MO_INPUT_STATE&)
{
    return true; // clicks between the icons do not reach the world
}

bool vpPanelAction::s_OnGroupPress(moWidget* button, E_MO_ACTION, const T_MO_INPUT_STATE&)
{
    if (vpActionInteractor* slot = vpActionInteractor::s_FromButton(button))
        slot->Execute();
    return true;
}

// ---- the registry the set-behaviour order runs through ----------------------------------------------

void vpPanelAction::s_SetBehaviorCallback(EBehavior kind, BehaviorCallback callback, void* context)
{
    // Any other kind would index outside the table.
    if (kind < HEROIC || kind > DEFENSIVE)
        return;
    g_callbacks[kind] = {callback, context};
}

// A name already listed is not added again, so repeated Init calls don't lengthen the list.
void vpPanelAction::s_RegisterBehaviorButton(const char* widgetName)
{
    if (widgetName && !s_IsBehaviorButton(widgetName))
        Names().emplace_back(widgetName);
}

void vpPanelAction::s_ClearBehaviorButtons()
{
    Names().clear();
}

// Names are compared without regard to case.
bool vpPanelAction::s_IsBehaviorButton(const char* widgetName)
{
    if (!widgetName)
        return false;
    for (const std::string& n : Names())
        if (kxStrICmp(n.c_str(), widgetName) == 0)
            return true;
    return false;
}

void vpPanelAction::s_ApplyBehavior(const kxVector<uint32_t>& units, const char* widgetName, int32_t kind)
{
    // Any value other than heroic or defensive is taken as offensive, so a kind of 7 from an order
    // still gives a valid index.
    const EBehavior which = kind == HEROIC ? HEROIC : (kind == DEFENSIVE ? DEFENSIVE : OFFENSIVE);
    const Callback& c = g_callbacks[which];
    // The entry is empty before Init and after Release, and an order arriving then has no effect.
    if (c.fn)
        c.fn(units, widgetName, c.context);
}
