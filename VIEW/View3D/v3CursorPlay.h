#pragma once
// The cursor of ordinary play (cursor mode 4): the player's whole command of the brigade in the 3D
// view. Every frame it picks what lies under the pointer, decides which order the selected units
// would take there (a fixed priority of the target's and the units' capacity gates), and shows that
// with the mouse-cursor image and the hover highlight. A left click selects (Ctrl toggles, a press
// over nothing starts the rubber band, a double click adds the units of the same class in view), a
// right click gives the decided order to the game-command manager with the Alt key as its flag, an
// armed action of the action panel waits for the next click, and Shift with a left click places a
// map focus marker. The selection itself is kept by the interface services from events 1 and 2;
// the cursor only pushes events and mirrors them in the display's selection highlighter.
// Main thread only.
#include "KXLIB/Core/kxStringBasic.h"
#include "KXLIB/Core/kxVector.h"
#include "KXLIB/math/mmPnt3.h"
#include "VIEW/View3D/v3Cursor3D.h"

#include <cstdint>

class dwCursorSelection;
class dwMouseCursor;
class moWidget;
class sacCoCapacity;
class sbCellManager;
class sgINode;
struct sbCell;

class v3CursorPlay final : public v3Cursor3D
{
public:
    static constexpr uint32_t MAX_SELECTION = 64;      // units a selection keeps
    static constexpr uint32_t CAPACITY_RESERVE = 12;
    static constexpr float DOUBLE_CLICK_MARGIN = 50.0f; // cm around an actor's position for the view test
    static constexpr float AIR_STRIKE_RAISE = 20.0f;    // cm above the picked point
    static constexpr int32_t WIDGET_COUNT = 16;
    // The widgets under which the pointer counts as over the 3D view.
    static constexpr const char* VIEW_WIDGETS[WIDGET_COUNT] = {
        "REN_BACKDROP",     "WID_UNIT_CONTROL",    "WID_CHAT_OUTPUT", "WID_CHAT_LINE1", "WID_CHAT_LINE1_BACK",
        "WID_CHAT_LINE2",   "WID_CHAT_LINE2_BACK", "WID_CHAT_LINE3",  "WID_CHAT_LINE3_BACK", "WID_CHAT_LINE4",
        "WID_CHAT_LINE4_BACK", "WID_STATION0",     "WID_STATION1",    "WID_STATION2",   "WID_STATION3",
        "WID_STATION4"};
    // Unit feedback codes the cursor raises (the messages manager voices them).
    static constexpr int32_t FEEDBACK_CANNOT = 16;        // no selected unit can carry the order
    static constexpr int32_t FEEDBACK_CANNOT_CARRYING = 18;
    // The repeat guard: the same order again within this game time (seconds) and with a last pointer
    // step (|dx| + |dy|, pixels) below this is dropped. The world manager declares both as properties
    // of group " CursorPlay".
    static inline float s_filterMaxDeltaTime = 0.8f;
    static inline int32_t s_filterMaxDeltaPos = 10;
    // The process-wide picking-trace switch (the console's "ShowPickingTrace"), read through the
    // function the world installs; null: off. While on, every order decision traces its target.
    using PickingTraceQuery = bool (*)();
    static void s_SetPickingTraceQuery(PickingTraceQuery query) { s_pickingTrace = query; }

    // Mouse-cursor kinds (the image index of the display's mouse cursor).
    enum EKind : int32_t
    {
        KIND_AIR_STRIKE = 0,
        KIND_DEFAULT = 1,
        KIND_USE = 2,
        KIND_RESCUE = 3,
        KIND_BREAK = 4,
        KIND_MOVE = 5,
        KIND_DROP = 6,
        KIND_HEAL = 7,
        KIND_ATTACK_FIRE = 8,
        KIND_FORCE_WATERING = 10,
        KIND_LADDER = 11,
        KIND_GRAPPLIN = 12,
        KIND_REFUSED = 13,
        KIND_EMBARK = 14,
        KIND_RESUPPLY = 15,
        KIND_EXTRICATE = 16,
        KIND_WATER_WALL = 17,
        KIND_CANON_DEPLOY = 18,
        KIND_CANON_FOLD = 19,
        KIND_DEMOLISH = 20,
        KIND_DETOXIFY = 21,
        KIND_REPAIR = 22,
    };

    // The play pick filter gets the play cursor's bits (units, structures, hot points, civilians,
    // static items); the widgets are found by name when the widget manager exists.
    v3CursorPlay(v3CursorContext* context, v3PickFilter* filter);
    ~v3CursorPlay() = default;

    void Reset() override;                   // deselect all, no action, mouse-cursor kind 0
    void OnMouseMove(int32_t x, int32_t y) override; // rubber band, prune, pointer step
    // Shift: map focus at the first hit. Water-bomber targeting: the strike at the point under the
    // pointer now (nothing while nothing lies under it). An armed action: its order, then disarmed.
    // Else a selection click.
    void OnPrimaryDown() override;
    void OnPrimaryUp() override; // rubber band ended; the filter's structure and hot-point bits back
    void OnPrimaryDoubleClick() override; // adds the visible actors of the clicked one's class
    // Gives the decided order (or refuses it with a voice or the invalid destination marker).
    void OnSecondaryDown() override;
    void ReleaseInput() override; // the base's, then deselect all
    void OnEntitySelected(uint32_t uid) override;   // the local player's highlight
    void OnEntityDeselected(uint32_t uid) override; // 0: every highlight of the local player
    void OnTargetHovered(uint32_t uid) override;
    void OnTargetUnhovered(uint32_t uid) override;
    void Update(const cglSFrameInfo* frame) override; // the order decision of the pointer
    bool IsPickable(const weEntity* entity) const override;

    // The armed action (the action panel's action type, 0 none); cleared by the next order click.
    void SetPendingAction(int32_t mode) { m_actionMode = mode; }
    int32_t GetPendingAction() const { return m_actionMode; }
    // Whether the armed action allows the order; an action mode outside 0 to 26 allows nothing and
    // is reported ("Invalid action mode set in cursor play (Mode %d)").
    bool IsOrderAllowedByActionMode(const char* name) const;

    // The decision for one target (null or a static item: the ground) at point P. True with the order
    // name set. The obstacle flag is raised when the target is a static item or a background item.
    bool ChooseOrder(kxString& order, weEntity* target, const mmPnt3<float>& point, bool& obstacle);
    // Sends the order for the interface selection (repeat guard, then the game-command manager).
    void ExecuteOrder(const char* name);
    void UpdateMouseCursor(const char* name); // the mouse-cursor kind for the order name
    // The display's pick hits front to back (entity or null for the ground and buildings, point,
    // node); without one, the ground point alone and false.
    bool PickAll(kxVector<mmPnt3<float>>& positions, kxVector<weEntity*>& entities, kxVector<sgINode*>& nodes);
    // A move on a floor: the point itself when some selected unit reaches it, else the centre of a
    // free cell of the floor within 10 cells (moved into the point). True without a floor.
    bool ResolveMoveTarget(mmPnt3<float>& point);
    // Some selected unit reaches the point: from its place (out of an opening first) through the
    // sectors, or, for a vehicle, from a pose of its recent trail. False for an empty selection.
    bool IsReachableBySelection(const mmPnt3<float>& point);
    // Whether a selected unit finds a place from which to attack the fire: the fire order's own search,
    // so that the pointer refuses a fire that the order would leave to the units' out-of-range voice
    // (a roof's ridge above every hose). The answer is kept for the same fire and selection for half a
    // second: the search walks cells and lines of sight.
    bool CanSelectionAttack(weEntity* fire);
    // A ladder cell (flag 0x1000) whose window, when the cell has one, accepts a ladder.
    static bool CanDeployLadderOnCell(const sbCell* cell, int32_t x, int32_t y, sbCellManager* grid);

    // Removes from the interface selection (by events 2): units out of service (states 3 and 4),
    // embarked or of another player, civilians, static items, and every entry past the 64th.
    static void s_PruneSelection();

    // The unit whose frame of the unit control panel is under the pointer (null: none).
    void SetFrameUnit(weEntity* unit) { m_frameUnit = unit; }
    weEntity* GetFrameUnit() const { return m_frameUnit; }
    // While suspended (a page or the options over play) the cursor takes no clicks, decides no order and
    // shows the default pointer, from the moment it is suspended.
    void SetSuspended(bool on);
    bool IsSuspended() const { return m_suspended != 0; }

    const kxString& GetOrderName() const { return m_orderName; }
    const kxString& GetSecondaryOrderName() const { return m_secondaryName; }
    weEntity* GetTarget() const { return m_target; }
    const mmPnt3<float>& GetTargetPosition() const { return m_targetPosition; }
    sgINode* GetFloorNode() const { return m_floorNode; }
    int32_t GetPointerStep() const { return m_pointerStep; }
    float GetLastOrderTime() const { return m_lastOrderTime; } // game seconds
    const kxString& GetLastOrderName() const { return m_lastOrderName; }
    const kxVector<weEntity*>& GetSelectedEntities() const { return m_selected; }
    // The mouse-cursor kind shown (the display's, else the last one chosen).
    int32_t GetMouseCursorKind() const;

private:
    void RebuildSelectedEntities();
    void RebuildCapacities(bool& firemanSelected);
    // The try rule: fails when the order already has that name; else succeeds when a selected unit can
    // do the command, and takes the name.
    bool Try(kxString& order, const char* name) const;
    bool NoTargetDecision(kxString& order, const mmPnt3<float>& point, const sbCell* cell, int32_t cx, int32_t cy,
                          sbCellManager* grid);
    // The water-wall test: every selected canon unit's preview aimed at the point and shown, valid
    // when its canon can raise the wall there. True when one of them is valid.
    bool WaterWallPreview(const mmPnt3<float>& point);
    // Hides the previews of the selection and of every unit aimed since.
    void HideWaterWallPreviews();
    void HidePreview(uint32_t uid);
    void Decide(const cglSFrameInfo* frame); // the per-frame decision behind Update
    bool IsOverView() const; // the widget under the pointer is one of the 16, or there is no widget manager
    // Water-bomber targeting: the display's target marker hung under the scene root, placed at the
    // point under the pointer and shown.
    void AimAirStrike();
    // The strike point under the pointer now: the first hit that is not the marker itself, raised by
    // AIR_STRIKE_RAISE. False when nothing lies under the pointer.
    bool AirStrikePointNow(mmPnt3<float>& point) const;
    void TracePick(const weEntity* target) const; // while the picking trace is on
    void UpdateHover();
    void SetHover(weEntity* entity);
    void SetKind(int32_t kind);
    // The decided kind shown: over a unit frame (off the view) a refused order shows the default pointer.
    void ShowKind(int32_t kind, bool overView);
    void ArmedActionClick();
    void SelectionClick();
    float GameSeconds() const;
    sbCellManager* Grid() const;
    dwCursorSelection* Highlighter() const;
    dwMouseCursor* MouseCursor() const;

    kxVector<sacCoCapacity*> m_capacities;
    int32_t m_actionMode = 0;
    uint8_t m_forceWatering = 0;
    uint8_t m_forceLadder = 0;
    uint8_t m_forceBreak = 0;
    uint8_t m_embark = 0;
    kxString m_orderName;
    uint8_t m_suspended = 0;
    weEntity* m_target = nullptr;
    mmPnt3<float> m_targetPosition{0.0f, 0.0f, 0.0f};
    moWidget* m_widgets[WIDGET_COUNT] = {};
    moWidget* m_mainFrame = nullptr; // "WID_MAINFRAME", the 3D view's own widget
    kxVector<weEntity*> m_pickedEntities;
    kxVector<mmPnt3<float>> m_pickedPositions;
    kxVector<sgINode*> m_pickedNodes;
    sgINode* m_floorNode = nullptr;
    kxString m_secondaryName;
    int32_t m_lastX = 0, m_lastY = 0;
    int32_t m_pointerStep = 0;
    float m_lastOrderTime = -1000.0f; // game seconds; far in the past before the first order
    kxString m_lastOrderName;
    int32_t m_kind = KIND_AIR_STRIKE; // the kind chosen last (the display's cursor shows it)
    kxVector<weEntity*> m_selected;
    weEntity* m_frameUnit = nullptr;
    bool m_widgetsFound = false;
    kxVector<uint32_t> m_wallPreviews; // units whose water-wall preview this cursor shows
    bool m_refusedOverFrame = false;   // the decision over a unit frame was refused (the pointer shows 1)
    // The last answer of CanSelectionAttack: its fire, selection and time (ms), and the search's code
    // of the last unit tried when none could.
    uint32_t m_reachFire = 0;
    uint64_t m_reachSelection = 0;
    int64_t m_reachAt = 0;
    bool m_reachable = true;
    int32_t m_reachCode = 0;
    bool m_outOfReach = false; // the pointer refuses an attack on the fire under it as out of reach

    static inline PickingTraceQuery s_pickingTrace = nullptr;
};
