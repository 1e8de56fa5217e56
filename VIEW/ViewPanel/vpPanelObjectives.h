#pragma once
// The objectives panel (panel 39702, "PANEL_OBJECTIVES"): the mission's objectives, at most seven, a
// row each: a check box for a simple task, a counter (current/target) or a gauge for a counted one, a
// success or failure tick for a finished one, the objective's text and a button that moves the play
// camera to its place. It rebuilds its rows whenever the mission's objectives change (also while
// closed, so that opening shows them at once) and refreshes the values while open. Main thread only.
#include "KXLIB/OverlayWidget/moWidget.h"
#include "VIEW/ViewBase/vbaPanel.h"

#include <cstdint>

class moWidgetListBox;
class moWidgetProgressBar;
class swMission;
class v3CameraManager;

class vpPanelObjectives : public vbaPanel
{
public:
    static constexpr uint16_t ID = 39702;
    static constexpr int32_t ROWS = 7;
    static constexpr const char* AREA = "WID_PANEL_OBJECTIVES";

    vpPanelObjectives();
    ~vpPanelObjectives() override; // its locate buttons forget it

    // Keeps the camera manager (may be null), finds the area and the rows' widgets and gives the
    // locate buttons their press handler. True.
    bool Init(v3CameraManager* cameras);
    // Shows or hides the area; on, the rows are built again from the running mission.
    void Activate(bool on) override;
    // With a running mission: a change of its objectives rebuilds the rows; otherwise, while open, the
    // counters and gauges follow the values.
    void Update(const cglSFrameInfo* frame) override;
    void Rebuild();
    void RefreshValues();
    void Reset() { Activate(false); } // mission start

    // The row widgets by kind, row 0 to 6 (null when missing).
    enum Kind
    {
        LINE,
        BOX,
        CHECK,
        COUNTER,
        GAUGE_BACK,
        GAUGE,
        TEXT,
        LOCATE,
        KIND_COUNT
    };
    moWidget* GetRowWidget(Kind kind, int32_t row) const { return m_rows[kind][row]; }
    moWidget* GetArea() const { return m_area; }

    // A locate button's press (primary button): the play camera looks at its objective's place when
    // both coordinates are non-zero and the play camera is the current one. Always handled.
    static bool s_OnLocate(moWidget* button, E_MO_ACTION action, const T_MO_INPUT_STATE& state);

private:
    static swMission* s_Mission();
    void Locate(const moWidget* button) const;

    moWidget* m_area = nullptr;
    moWidget* m_rows[KIND_COUNT][ROWS] = {};
    int32_t m_seenRevision = -1; // the mission's objective revision at the last rebuild
    v3CameraManager* m_cameras = nullptr;

    static inline vpPanelObjectives* s_built = nullptr; // the panel whose locate buttons are wired
};
