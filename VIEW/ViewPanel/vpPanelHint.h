#pragma once
// The hint panel (panel 39695, "PANEL_HINT") takes the place of the overlay's own tooltips in the play
// view: while it is active, the tooltip of the widget under the mouse shows in a box above the right
// end of the action area, with a large picture of the unit under the text when the widget is a unit
// frame (the frame chooses the picture). The box fits what it shows: as wide as its widest line (or
// the picture) and as tall as its lines and the picture, never larger than its designed size, its
// lower right corner kept above the action area's right end. The hover panel (panel 39700,
// "PANEL_HOVER") only keeps its bubble widget hidden. Main thread only.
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
    // end of the action area (its lower right corner stays there as the area fits its text); off: the
    // area hides.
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
    // Sizes the area to its text lines and, when shown, the picture under them, and places the list,
    // the picture and the area. Without a font to measure with, the area keeps its designed size.
    void Fit();

    // The designed layout, read when the widgets are found: the area's size (the largest it grows
    // to), the list's place in it and its size.
    struct Design
    {
        float width = 0.0f, height = 0.0f;
        float listX = 0.0f, listY = 0.0f, listWidth = 0.0f, listHeight = 0.0f;
    };

    moWidget* m_area = nullptr;
    moWidgetListBox* m_list = nullptr;
    moWidget* m_image = nullptr;
    kxWString m_text;
    kxString m_imageName;
    Design m_design;
    float m_right = 0.0f, m_bottom = 0.0f; // the area's lower right corner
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
