/*
 * Lets a panel test build a widget tree, press its buttons and read back what the panel did. A
 * test calls MakeActionWidgets or MakeStationWidgets after SetUp, finds widgets with W and clicks
 * them with Press. Orders reach the recorder through the cursor context and are appended in call
 * order; graphics arrive through the widgets' event hook in a map keyed by widget address. Hook
 * and map are static, so one fixture at a time can use them. The base fixture is set up first and
 * torn down last, since the context and the settings come from it.
 */
#pragma once
// Shared fixture of the action, unit frame and fire station panel tests: the cursor fixture's
// simulation, services and cursors, plus a widget manager holding the panels' widgets made in code
// (buttons, progress bars and plain widgets by name). The graphic each widget was last given is
// recorded, since the test has no graphic catalogue to read it back from. The panels' own orders
// (stop, debark, behaviour, station buttons) are recorded beside the cursors' ones.
#include "KXLIB/OverlayWidget/moWidget.h"
#include "KXLIB/OverlayWidget/moWidgetButton.h"
#include "KXLIB/OverlayWidget/moWidgetManager.h"
#include "KXLIB/OverlayWidget/moWidgetProgressBar.h"
#include "SIMU/SimuBase/sbSimuSettings.h"
#include "VIEW/ViewBase/vbaPanel.h"
#include "tests/VIEW/View3D/v3CursorTestSupport.h"

#include <map>
#include <string>

// The overrides only note the call and don't pass it on to the base class, so these orders are
// found in panelOrders alone. Orders not overridden here are still handled by the base recorder.
class vpPanelOrders : public v3RecordingOrders
{
public:
    // One recorded call. Fields an order has no use for keep their zero or empty value, so a test
    // can compare the whole record.
    struct Named
    {
        std::string name;
        std::vector<uint32_t> units;
        uint32_t target = 0;
        std::string widget;
        uint32_t value = 0; // behaviour kind or player
    };
    std::vector<Named> panelOrders;

    // Copies the unit ids and the widget name, so a record stays valid after the caller's list is
    // gone.
    void Note(const char* name, const UnitList& units, uint32_t target = 0, const kxString& widget = kxString(),
              uint32_t value = 0)
    {
        panelOrders.push_back({name, {units.begin(), units.end()}, target, widget.GetText(), value});
    }
    void CmdStop(UnitList u) override { Note("CmdStop", u); }
    // The last argument is not recorded, so a test can't tell two debark orders apart by it.
    void CmdDebark(UnitList u, uint32_t t, uint8_t) override { Note("CmdDebark", u, t); }
    void CmdSenseVictim(UnitList u) override { Note("CmdSenseVictim", u); }
    void CmdStopWaterTower(UnitList u) override { Note("CmdStopWaterTower", u); }
    void ToggleSiren(UnitList u) override { Note("ToggleSiren", u); }
    void ToggleResupplyMode(uint32_t unit) override { Note("ToggleResupplyMode", UnitList{unit}); }
    void SetBehavior(UnitList u, const kxString& widget, uint32_t kind) override
    {
        Note("SetBehavior", u, 0, widget, kind);
    }
    // Carries no units: the button is known by its widget name and the player stands in value.
    void PressStationButton(const kxString& widget, uint32_t player) override
    {
        Note("PressStationButton", UnitList{}, 0, widget, player);
    }
};

class vpUnitPanelsFixture : public v3CursorFixture
{
protected:
    void SetUp() override
    {
        v3CursorFixture::SetUp();
        // Has to follow the base SetUp and points the context at this fixture's recorder, so
        // cursor orders and panel orders end up in the same object.
        cursors.GetContext().orders = &panelOrders;
        widgets = std::make_unique<moWidgetManager>();
        ASSERT_TRUE(widgets->Init());
        // The map outlives each fixture, and a new widget may get the address of an old one;
        // without this it could seem to have a graphic it was never given.
        s_graphics.clear();
        moWidget::s_GetHooks().onEvent = &s_RecordGraphic;
        ASSERT_NE(sbSimuSettings::s_Get(), nullptr); // made by the simulation
    }
    void TearDown() override
    {
        // The hook goes before the widgets do, so nothing is recorded while they are being
        // destroyed.
        moWidget::s_GetHooks().onEvent = nullptr;
        vbaPanel::s_SetNetworkMode(false);
        // Puts back the network, station and player settings a test may have changed, if the
        // settings still exist.
        if (sbSimuSettings* simu = sbSimuSettings::s_Get())
            simu->networkGame = simu->perPlayerStations = false, simu->localPlayer = 0;
        // The global pointer is cleared before the manager is deleted, so it never points at a
        // destroyed one.
        moWidgetManager::s_Set(nullptr);
        widgets.reset();
        v3CursorFixture::TearDown();
    }

    // A null parent means the root. With the defaults a widget is 20 by 20 at the origin, enough
    // where a test doesn't look at its place.
    template <class W> W* MakeWidget(moWidget* parent, const std::string& name, float x = 0, float y = 0, float w = 20,
                               float h = 20)
    {
        W* widget = widgets->New<W>();
        EXPECT_GE(widgets->AddWidget(parent ? parent : widgets->GetRoot(), widget), 0);
        widget->SetName(name.c_str());
        widget->SetVisibleEnabled(true);
        widget->SetPosition(x, y, false);
        widget->SetSize(w, h);
        return widget;
    }
    moWidget* W(const std::string& name) const { return widgets->FindWidget(name.c_str()); }

    // The action panel's widgets: the area, the three toggles, the current-action marker and the
    // nine slots (button, icon, auto marker, progress) in a row of 40-pixel buttons.
    void MakeActionWidgets()
    {
        moWidget* area = MakeWidget<moWidget>(nullptr, "WID_ACTION_AREA", 400, 500, 400, 100);
        for (const char* name : {"BUT_TOGGLE_HEROIC_BEHAVIOR", "BUT_TOGGLE_OFFENSIVE_BEHAVIOR",
                                 "BUT_TOGGLE_DEFENSIVE_BEHAVIOR"})
            MakeWidget<moWidgetButton>(area, name);
        MakeWidget<moWidget>(area, "WID_CURRENT_ACTION");
        // Slots count from 1, as in the widget names. Slot 1 stands at x 440 and slot 9 at 760, so
        // the row ends at 780, inside the area that reaches from 400 to 800. Icon, marker and
        // progress bar get the button's own coordinates, not offsets from it.
        for (int n = 1; n <= 9; ++n)
        {
            moWidget* button = MakeWidget<moWidgetButton>(area, "BUT_ACTION_" + std::to_string(n), 400.0f + 40.0f * n, 550);
            MakeWidget<moWidget>(button, "WID_ICON_ACTION_" + std::to_string(n), 400.0f + 40.0f * n, 550);
            MakeWidget<moWidget>(button, "WID_AUTO_ACTION_" + std::to_string(n), 400.0f + 40.0f * n, 550);
            MakeWidget<moWidgetProgressBar>(button, "PRO_ACTION_" + std::to_string(n), 400.0f + 40.0f * n, 550);
        }
    }

    // The unit control column with five station panels of ten 30-pixel frames each.
    void MakeStationWidgets()
    {
        moWidget* column = MakeWidget<moWidget>(nullptr, "WID_UNIT_CONTROL", 0, 300, 400, 300);
        // Stations count from 0 but their units from 1, so the first frame is WID_UNIT0_1 and the
        // last WID_UNIT4_10. All stations start at the same place and so do all frames within
        // them; any spacing a test finds was made by the panel.
        for (int k = 0; k < 5; ++k)
        {
            const std::string s = "STATION" + std::to_string(k);
            moWidget* station = MakeWidget<moWidget>(column, "WID_" + s, 0, 300, 340, 40);
            MakeWidget<moWidget>(station, "WID_" + s + "_UNITS_BACK", 0, 300, 340, 40);
            MakeWidget<moWidget>(station, "WID_" + s + "_SYMBOL", 0, 300, 36, 36);
            MakeWidget<moWidget>(station, "WID_" + s + "_CODENAME", 0, 300, 36, 10);
            MakeWidget<moWidget>(station, "WID_" + s + "_ETA", 0, 320, 36, 10);
            MakeWidget<moWidgetProgressBar>(station, "PRO_" + s + "_REMAINING_TIME", 0, 330, 36, 4);
            MakeWidget<moWidget>(station, "WID_REINFORCEMENT_AVAIL" + std::to_string(k), 0, 300, 44, 44);
            for (int n = 1; n <= 10; ++n)
            {
                const std::string u = "UNIT" + std::to_string(k) + "_" + std::to_string(n);
                moWidget* frame = MakeWidget<moWidget>(station, "WID_" + u, 0, 302, 30, 36);
                MakeWidget<moWidgetButton>(frame, "BUT_" + u, 0, 302, 30, 30);
                MakeWidget<moWidget>(frame, "WID_" + u + "_ICON", 0, 302, 28, 28);
                MakeWidget<moWidget>(frame, "WID_" + u + "_BACK", 0, 302, 30, 36);
                for (const char* gauge : {"_STAMINA", "_LIFE", "_RESERVE"})
                    MakeWidget<moWidgetProgressBar>(frame, "PRO_" + u + gauge, 0, 332, 30, 2);
                MakeWidget<moWidget>(frame, "WID_" + u + "_SYMBOL1", 0, 302, 12, 12);
                MakeWidget<moWidget>(frame, "WID_" + u + "_SYMBOL2", 18, 302, 12, 12);
            }
        }
    }

    // The graphic name a widget was last given ("" when none).
    static std::string Graphic(const moWidget* widget)
    {
        auto it = s_graphics.find(widget);
        return it == s_graphics.end() ? std::string() : it->second;
    }
    // Calls the handler directly and returns its answer; a null widget or one without a handler
    // gives false. A double click is told by the input state: the button is down but not newly
    // pressed.
    static bool Press(moWidget* widget, E_MO_ACTION action = MO_ACTION_PRIMARY, bool doubleClick = false)
    {
        T_MO_INPUT_STATE state;
        state.down[action] = true;
        state.pressed[action] = !doubleClick;
        moWidgetCallbacks* callbacks = widget ? widget->GetCallbacks() : nullptr;
        return callbacks && callbacks->onButtonDown && callbacks->onButtonDown(widget, action, state);
    }
    // The cast is unchecked, so the widget must have been made as a moWidgetButton.
    static int32_t ButtonState(const moWidget* widget)
    {
        return static_cast<const moWidgetButton*>(widget)->GetState();
    }

    vpPanelOrders panelOrders;
    std::unique_ptr<moWidgetManager> widgets;

private:
    // Receives the events of all widgets and keeps the texture ones, where the first argument
    // holds the graphic's name. The name is copied, and a null one is stored as empty. A later
    // graphic replaces the earlier one.
    static int32_t s_RecordGraphic(moWidget* widget, uint32_t code, intptr_t a, intptr_t, intptr_t, intptr_t)
    {
        if (code == moWidget::EV_TEXTURE)
            s_graphics[widget] = a ? reinterpret_cast<const char*>(a) : "";
        return 0;
    }
    static inline std::map<const moWidget*, std::string> s_graphics;
};
