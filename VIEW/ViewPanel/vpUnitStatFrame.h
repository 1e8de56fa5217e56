#pragma once
// One unit slot of a fire station panel: an icon button that selects the unit (or hands it to an
// armed action of the play cursor), its life, stamina and fire-agent reserve gauges and two status
// symbols: the state symbol (dead, embarked, carrying a victim, passengers) and the activity symbol
// (idle, fire, corrosive smoke; the damage symbols blink with a 2 s period). Its widgets are named
// after the station panel's prefix "UNIT<k>_" and the slot number n = index + 1: "WID_UNIT0_1",
// "BUT_UNIT0_1", "WID_UNIT0_1_ICON", ... Main thread only.
#include "KXLIB/Core/kxStringBasic.h"
#include "KXLIB/OverlayWidget/moWidget.h"

#include <cstdint>

class moWidgetProgressBar;
class sacCoUnit;
class vpPanelFirestation;
class weEntity;

class vpUnitStatFrame
{
public:
    static constexpr float BLINK_PERIOD = 2.0f; // seconds: the damage symbol's blink
    using PressHandler = bool (*)(moWidget*, E_MO_ACTION, const T_MO_INPUT_STATE&);

    vpUnitStatFrame();
    virtual ~vpUnitStatFrame(); // Forget

    void Unbind(); // the button loses its handlers (its widgets must still exist), then Forget
    void Forget(); // drops the widgets and the unit without touching the widgets

    // Finds the nine widgets (prefix "UNIT<k>_", index 0 to 9), installs the press handler and the
    // focus handler on the button, hides both symbols and keeps the owning station panel.
    void Bind(const char* prefix, int32_t index, PressHandler handler, vpPanelFirestation* station);
    // Shows the unit of that id: icon "<Icon>_SMALL", localised name as tooltip, gauge ranges; the
    // button and back are shown only on site. An id without entity leaves the frame empty.
    void SetUnit(uint32_t uid, bool onSite);
    void Clear(); // forgets the unit and hides the frame
    // Frame time in seconds: the blink timer, the status while on site, and the "<Icon>_BIG" picture
    // of the hint panel while the pointer is over the frame.
    void Update(float dt);
    // The frame's look: selected while the unit is in the interface selection and not embarked.
    void RefreshSelection();
    void UpdateStatus(); // the symbols and gauges; frozen once the unit is dead
    void SetAgentGraphic(); // the reserve gauge's graphic of the unit's fire agent

    // The unit button's press handler and focus handler (the station panel installs the former).
    static bool s_OnUnitPressed(moWidget* button, E_MO_ACTION action, const T_MO_INPUT_STATE& state);
    static void s_OnUnitFocus(moWidget* button, bool focused);
    static vpUnitStatFrame* s_FromWidget(const moWidget* button); // null when no frame owns it

    // Shows a unit picture ("<Icon>_BIG") in the hint panel; installed by the hint panel's owner.
    using ImageShower = void (*)(const char* graphic, void* context);
    static void s_SetImageShower(ImageShower shower, void* context)
    {
        s_imageShower = shower;
        s_imageContext = context;
    }

    // The unit, looked up again by its id (null once it has left the level).
    weEntity* GetEntity() const;
    uint32_t GetUid() const { return m_uid; }
    sacCoUnit* GetUnit() const { return m_unit; }
    bool IsOnSite() const { return m_onSite; }
    bool IsDeadShown() const { return m_deadShown; }
    bool IsEmbarkedShown() const { return m_embarked; }
    bool IsFireman() const { return m_isFireman; }
    int32_t GetIndex() const { return m_index; }
    moWidget* GetFrame() const { return m_frame; }
    moWidget* GetButton() const { return m_button; }
    moWidget* GetIcon() const { return m_icon; }
    moWidget* GetBack() const { return m_back; }
    moWidget* GetSymbol1() const { return m_symbol1; }
    moWidget* GetSymbol2() const { return m_symbol2; }
    moWidgetProgressBar* GetLife() const { return m_life; }
    moWidgetProgressBar* GetStamina() const { return m_stamina; }
    moWidgetProgressBar* GetReserve() const { return m_reserve; }
    // True when the widget is one of the frame's own (frame, button, icon or a symbol).
    bool Owns(const moWidget* widget) const;

private:
    moWidget* FindPart(const char* format) const;
    // The unit again from its id: entities go with their level, the frame keeps only the id. False
    // when it is gone.
    bool Resolve();
    void ShowSymbol(moWidget* symbol, const char* graphic) const;
    void Hide(moWidget* widget) const;

    moWidget* m_frame = nullptr;
    moWidget* m_button = nullptr;
    moWidget* m_icon = nullptr;
    moWidget* m_back = nullptr;
    moWidgetProgressBar* m_stamina = nullptr;
    moWidgetProgressBar* m_life = nullptr;
    moWidgetProgressBar* m_reserve = nullptr;
    moWidget* m_symbol1 = nullptr;
    moWidget* m_symbol2 = nullptr;
    int32_t m_index = 0;
    bool m_isFireman = false;
    kxString m_prefix;
    kxString m_name;
    kxWString m_unitName;
    float m_blinkTimer = 0.0f; // seconds
    vpPanelFirestation* m_station = nullptr;
    sacCoUnit* m_unit = nullptr;
    bool m_onSite = false;
    bool m_deadShown = false;
    bool m_idleShown = false;
    bool m_embarked = false;
    bool m_rescueShown = false;
    uint32_t m_passengersShown = 0;
    bool m_fireShown = false;
    bool m_smokeShown = false;
    int32_t m_agentShown = -1;
    weEntity* m_entity = nullptr; // the unit of m_uid at the last Resolve
    uint32_t m_uid = 0;

    static inline ImageShower s_imageShower = nullptr;
    static inline void* s_imageContext = nullptr;
};
