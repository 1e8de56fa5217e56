#pragma once
// One action slot of the action panel: an icon button that shows one action of the selected unit
// (or a fixed order of a mixed selection), keeps the icon in step with the unit every frame (enabled
// or not, which icon variant, whether the unit is doing that action now) and turns a click into an
// order of the game-command manager or arms the play cursor so that the next click in the world
// carries the action out. Its widgets are "BUT_ACTION_n", "WID_ICON_ACTION_n", "WID_AUTO_ACTION_n"
// and "PRO_ACTION_n" (n = slot + 1). Main thread only.
#include "KXLIB/Core/kxStringBasic.h"
#include "KXLIB/OverlayWidget/moWidget.h"

#include <cstdint>

class moWidgetEffectFrameAnim;
class sacCoUnit;
class weEntity;
struct cglSFrameInfo;

class vpActionInteractor
{
public:
    // Action types 1 to 26 (0: empty slot); the play cursor's action modes use the same numbers.
    enum EAction : int32_t
    {
        NONE = 0,
        ATTACK_FIRE = 1,
        BREAK = 2,
        DANGER_SENSE = 3,
        DEMOLISH = 4,
        DEPLOY_CANON = 5,
        DETOXIFY = 6,
        EMBARK = 7,
        EXTRICATE = 8,
        HEAL = 9,
        GRAPPLIN = 10,
        LADDER = 11,
        LAND = 12,
        MOVE = 13,
        REPAIR = 14,
        REQUISITION = 15,
        RESCUE = 16,
        RESIST_CORROSION = 17,
        RESIST_FIRE = 18,
        RESUPPLY = 19,
        SIREN = 20,
        STOP = 21,
        UNLOAD = 22,
        USE = 23,
        VICTIM_SENSE = 24,
        WATER_SHELTER = 25,
        WATER_WALL = 26,
        ACTION_COUNT = 27,
    };
    static constexpr int32_t FEEDBACK_WRONG_FIRE_AGENT = 12; // unit feedback: the water wall needs water
    static constexpr uint32_t GAUGE_FRAMES = 7;              // resist-fire gauge: frame 0 full .. 7 empty
    static constexpr uint32_t BLINK_FRAMES = 16;             // the auto marker's animation
    static constexpr float BLINK_SECONDS = 2.0f;

    using ClickCallback = bool (*)(moWidget*, E_MO_ACTION, const T_MO_INPUT_STATE&);

    // The icon graphic (first variant), second variant ("" none) and hint key of a type; null for
    // types outside 1 to 26.
    static const char* s_IconOf(int32_t type);
    static const char* s_SecondIconOf(int32_t type);
    static const char* s_HintKeyOf(int32_t type);

    vpActionInteractor(); // type 0, nothing found
    ~vpActionInteractor(); // Forget
    vpActionInteractor(const vpActionInteractor&) = delete;
    vpActionInteractor& operator=(const vpActionInteractor&) = delete;

    // Finds the four widgets named prefix + (index + 1) and makes the auto marker's blink (a looping
    // 16-frame animation of 2 s). A missing widget is skipped wherever it is used.
    void Init(int32_t index, const char* buttonPrefix, const char* iconPrefix, const char* markerPrefix,
              const char* progressPrefix);
    void Release(); // the blink stops and goes; the button loses its callback (its widgets must still exist)
    void Forget();  // drops the widgets and the blink without touching the widgets

    // Shows action type of one unit (type 0 hides the slot; the entity may be null).
    void SetAction(int32_t type, weEntity* entity);
    // A fixed order for a mixed selection: SetAction without unit, then the given click callback on
    // the button (it finds this interactor with s_FromButton).
    void SetGroupAction(int32_t type, ClickCallback callback);
    // Once a frame after SetAction: enabling, icon variant, gauge, auto marker and the current-action
    // marker. Nothing in group mode.
    void Update(const cglSFrameInfo* frame);
    // The left click's action: an order for the selection, or the play cursor armed with the type
    // (only while the play cursor is current).
    void Execute();

    // The button's click callback: the primary button executes; another button on a resupply slot
    // toggles the unit's automatic resupply. Always handled.
    static bool s_OnButtonClick(moWidget* button, E_MO_ACTION action, const T_MO_INPUT_STATE& state);
    // The interactor whose button this is; null for any other widget.
    static vpActionInteractor* s_FromButton(const moWidget* button);

    int32_t GetType() const { return m_type; }
    int32_t GetIndex() const { return m_index; }
    bool IsGroupMode() const { return m_groupMode; }
    weEntity* GetEntity() const { return m_entity; } // as of the last SetAction, Update or click
    moWidget* GetButton() const { return m_button; }
    moWidget* GetIcon() const { return m_icon; }
    moWidget* GetAutoMarker() const { return m_autoMarker; }
    moWidget* GetProgress() const { return m_progress; }
    const kxString& GetIconName() const { return m_iconName; }
    const kxString& GetSecondIconName() const { return m_secondIconName; }
    const kxString& GetHintKey() const { return m_hintKey; }
    const kxWString& GetHintText() const { return m_hintText; }
    // The resist-fire gauge frame of maximum and current fire resistance: trunc((max - cur) x 7 / max),
    // kept in 0 to 7; a maximum of 0 or less shows the empty gauge (7).
    static uint32_t s_GaugeFrame(float maximum, float current);

private:
    void InstallOwnCallback();
    void StartBlink();
    void StopBlink();
    bool IsCanonDeployed() const;
    bool HasCanon() const;
    bool IsResupplyModeOn() const;
    void UpdateGauge();
    void ArmPlayCursor() const;
    // The unit again from its id (entities go with their level); false when it is gone.
    bool Resolve();

    moWidget* m_button = nullptr;
    moWidget* m_icon = nullptr;
    moWidget* m_autoMarker = nullptr;
    moWidget* m_progress = nullptr;
    kxString m_iconName;
    kxString m_secondIconName;
    int32_t m_index = 0;
    bool m_groupMode = false;
    kxString m_hintKey;
    kxWString m_hintText;
    moWidgetEffectFrameAnim* m_blink = nullptr; // owned
    int32_t m_type = NONE;
    weEntity* m_entity = nullptr;
    uint32_t m_uid = 0;
    sacCoUnit* m_unit = nullptr;
};
