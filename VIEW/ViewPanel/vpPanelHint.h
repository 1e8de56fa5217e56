#pragma once
// The hint panel (panel 39695, "PANEL_HINT") takes the place of the overlay's own tooltips in the play
// view: while it is active, the tooltip of the widget under the mouse shows in a box above the right
// end of the action area, with a large picture of the unit under the text when the widget is a unit
// frame (the frame chooses the picture). The hover panel (panel 39700, "PANEL_HOVER") only keeps its
// bubble widget hidden. Main thread only.
#include "KXLIB/Core/kxStringBasic.h"
#include "KXLIB/OverlayWidget/moWidget.h"
#include "VIEW/ViewBase/vbaPanel.h"

#include <cstdint>

class moWidgetListBox;

class vpPanelHint : public vbaPanel
{
public:
    static constexpr uint16_t ID = 39695;
    static constexpr const char* AREA = "WID_HINT_AREA";
    static constexpr const char* TEXT = "LIS_HINT_TEXT";
    static constexpr const char* IMAGE = "WID_HINT_IMAGE";
    static constexpr const char* ACTION_AREA = "WID_ACTION_AREA";

    vpPanelHint();

    // Finds the widgets; the area hidden (its presses end there), the image hidden. True.
    bool Build() override;
    // The overlay's own tooltips are off while the panel is active. On: the area goes above the right
    // end of the action area; off: the area hides.
    void Activate(bool on) override;
    // While active: the tooltip of the visible widget under the mouse, when it has one, shows in the
    // area (a unit button's with the picture); otherwise the area hides.
    void Update(const cglSFrameInfo* frame) override;
    // The picture under the text (a graphic of the catalogue; empty hides it). The same name again
    // changes nothing.
    void ShowImage(const char* graphic);
    void Reset(); // mission start: no text, the area hidden

    const kxWString& GetText() const { return m_text; }
    const kxString& GetImageName() const { return m_imageName; }
    moWidget* GetArea() const { return m_area; }
    moWidgetListBox* GetTextList() const { return m_list; }
    moWidget* GetImage() const { return m_image; }

private:
    static bool s_OnAreaPress(moWidget*, E_MO_ACTION, const T_MO_INPUT_STATE&);

    moWidget* m_area = nullptr;
    moWidgetListBox* m_list = nullptr;
    moWidget* m_image = nullptr;
    kxWString m_text;
    kxString m_imageName;
};

class vpPanelHover : public vbaPanel
{
public:
    static constexpr uint16_t ID = 39700;
    static constexpr const char* BUBBLE = "WID_BBL";

    vpPanelHover();

    bool Build() override; // the bubble found and hidden; true
    void Activate(bool on) override { vbaPanel::Activate(on); }

private:
    moWidget* m_bubble = nullptr;
    int32_t m_state = 0;
};
