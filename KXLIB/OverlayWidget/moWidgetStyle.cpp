/*
 * Draws and measures with the colours, font and texture of a packed style. Rectangles join the
 * catalogue's batch during its frame and otherwise go to the 2D drawer, which also draws the
 * lines; textures and text go through the catalogue alone. For text, LayoutText derives a position
 * from the measured size and DrawTextAt queues the result. The engine and the manager are looked
 * up anew on each use, and when one is absent the calls that need it draw nothing or return a
 * fallback.
 */
#include "KXLIB/OverlayWidget/moWidgetStyle.h"

#include "KXLIB/Graph3D/LowLevel/mgColor.h"
#include "KXLIB/Graph3D/LowLevel/mgDraw2D.h"
#include "KXLIB/Graph3D/LowLevel/mgEngineDx.h"
#include "KXLIB/Graph3D/LowLevel/mgFontDx.h"
#include "KXLIB/OverlayWidget/moGraphicCtrl.h"
#include "KXLIB/OverlayWidget/moWidgetManager.h"

#include <cmath>

namespace
{
// mgColor is given red first and alpha last, while the packed word has alpha on top; each cast
// keeps the low eight bits. 0x80FF4000 becomes 255, 64, 0, 128.
mgColor Colour(uint32_t argb)
{
    return mgColor(static_cast<uint8_t>(argb >> 16), static_cast<uint8_t>(argb >> 8), static_cast<uint8_t>(argb),
                   static_cast<uint8_t>(argb >> 24));
}

mgDraw2D* Drawer()
{
    mgEngineDx* engine = mgEngineDx::s_GetEngine();
    return engine ? engine->GetDraw2D() : nullptr;
}

moGraphicCtrl* Catalogue()
{
    moWidgetManager* manager = moWidgetManager::s_Get();
    return manager ? manager->GetGraphicCtrl() : nullptr;
}

// An outline from (x0, y0) to (x1, y1) included over a fill (ARGB; alpha 0 leaves it undrawn): in the
// sprite batch during the catalogue's frame, else at once through the 2D drawer.
void Framed(float x0, float y0, float x1, float y1, float z, uint32_t border, uint32_t fill)
{
    // Both end coordinates belong to the outline, so the rectangle for the drawer is one pixel
    // larger than their difference: 10 to 19 is 10 wide.
    if (moGraphicCtrl* catalogue = Catalogue(); catalogue && catalogue->IsInFrame())
        catalogue->AddFramedRect(x0, y0, x1, y1, z, border, fill);
    else if (mgDraw2D* draw = Drawer())
        draw->DrawFramedRect(mgDraw2D::Rect{x0, y0, x1 - x0 + 1.0f, y1 - y0 + 1.0f}, z, Colour(border), Colour(fill));
}
} // namespace

mgFontDx* moWidgetStyle::GetFontObject() const
{
    const moWidgetManager* manager = moWidgetManager::s_Get();
    return manager && HasFont() ? manager->GetFontTable().GetFontAt(GetFont()) : nullptr;
}

int32_t moWidgetStyle::GetFontHeight() const
{
    const mgFontDx* font = GetFontObject();
    // Size 0 asks for the font's own height, whatever text height the style has set.
    return font ? static_cast<int32_t>(font->GetHeight(0)) : -1;
}

bool moWidgetStyle::IsFrameDrawn(int32_t texture, int32_t frame)
{
    const moGraphicCtrl* catalogue = Catalogue();
    return !catalogue || catalogue->IsFrameDrawn(texture, frame);
}

void moWidgetStyle::DrawBorder(const float r[4], float z) const
{
    // Clearing the top byte makes the fill's alpha 0, which leaves the inside undrawn.
    Framed(r[0], r[1], r[0] + r[2], r[1] + r[3], z, m_border, m_border & 0x00FFFFFFu);
}

void moWidgetStyle::DrawBack(const float r[4], float z) const
{
    // One pixel inside DrawBorder's outline on each side, so the two do not overlap: for x 10 and
    // width 20 the border spans 10 to 30 and the back 11 to 29.
    Framed(r[0] + 1.0f, r[1] + 1.0f, r[0] + r[2] - 1.0f, r[1] + r[3] - 1.0f, z, m_back, m_back);
}

void moWidgetStyle::DrawRect(const float r[4], float z, uint32_t colour, bool filled)
{
    Framed(r[0], r[1], r[0] + r[2], r[1] + r[3], z, colour, filled ? colour : colour & 0x00FFFFFFu);
}

void moWidgetStyle::DrawLine(float x0, float y0, float x1, float y1, float z, uint32_t colour)
{
    if (moGraphicCtrl* catalogue = Catalogue(); catalogue && catalogue->IsInFrame())
        catalogue->DrawBeforeChange(); // the line is drawn outside the sprite batch
    if (mgDraw2D* draw = Drawer())
        draw->DrawLine(mmPnt2<float>{x0, y0}, mmPnt2<float>{x1, y1}, z, Colour(colour));
}

void moWidgetStyle::DrawTexture(const float rect[4], float z) const
{
    if (moGraphicCtrl* catalogue = Catalogue())
        catalogue->DrawTexture(rect, z, GetTexture(), GetMosaic(), m_textureColor, GetFrame());
}

void moWidgetStyle::DrawTexturePart(const float rect[4], int32_t px, int32_t py, float z, int32_t texture,
                                    int32_t frame) const
{
    if (moGraphicCtrl* catalogue = Catalogue())
        catalogue->DrawTexturePart(rect, px, py, z, texture, frame, m_textureColor);
}

void moWidgetStyle::LayoutText(const char16_t* text, const float r[4], float& x, float& y, int32_t* size) const
{
    const mgFontDx* font = GetFontObject();
    const uint32_t fontSize = GetFontSize();
    // Empty text or a missing font keeps width 0 and the style's text size, so the caller still
    // gets a position.
    int32_t extent[2] = {0, static_cast<int32_t>(fontSize)};
    if (text && *text && font)
        font->GetTextExtent(text, extent, fontSize, ~0u);
    const uint32_t justify = GetJustify();
    // An unset justification is 127, which has all four bits on, so it centres the text both ways.
    const bool left = justify & JUSTIFY_LEFT, right = justify & JUSTIFY_RIGHT;
    const bool up = justify & JUSTIFY_UP, down = justify & JUSTIFY_DOWN;
    const float margin = static_cast<float>(m_textMargin);
    // The margin plays no part in centring: x 100, width 200 and a text 50 wide give 100 + 100 -
    // 25 = 175.
    if (left && right)
        x = r[0] + r[2] / 2.0f - static_cast<float>(extent[0]) / 2.0f;
    else if (right)
        x = r[0] + r[2] - margin - static_cast<float>(extent[0]);
    else
        x = r[0] + margin;
    if (up && down)
    {
        // The height is halved as an integer: a 15 pixel font in a rectangle 40 high starts 20 - 7
        // = 13 below its top.
        const uint32_t scaled = font ? font->GetHeight(fontSize) : fontSize;
        y = r[1] + r[3] / 2.0f - static_cast<float>(scaled / 2u);
    }
    else if (down)
        y = r[1] + r[3] - static_cast<float>(extent[1]);
    else
        y = r[1];
    if (size)
    {
        size[0] = extent[0];
        size[1] = extent[1];
    }
}

void moWidgetStyle::DrawText(const char16_t* text, const float rect[4], float z) const
{
    if (!text)
        return;
    float x = 0.0f, y = 0.0f;
    LayoutText(text, rect, x, y);
    DrawTextAt(text, x, y, z);
}

void moWidgetStyle::DrawTextAt(const char16_t* text, float x, float y, float z) const
{
    mgFontDx* font = GetFontObject();
    moGraphicCtrl* catalogue = Catalogue();
    if (!font || !catalogue || !text)
        return;
    catalogue->QueueText(std::trunc(x), std::trunc(y), z, m_text, static_cast<int32_t>(GetFontSize()), text, font);
}

int32_t moWidgetStyle::MeasureText(const char16_t* text) const
{
    const mgFontDx* font = GetFontObject();
    if (!font || !text || !*text)
        return 0;
    int32_t extent[2] = {0, 0};
    font->GetTextExtent(text, extent, GetFontSize(), ~0u);
    return extent[0];
}

bool moWidgetStyle::FitText(const char16_t* text, float width, std::u16string& fitted) const
{
    const mgFontDx* font = GetFontObject();
    if (!font || !text || !*text)
        return false;
    for (const char16_t* c = text; *c; ++c)
        if (*c == u'\r' || *c == u'\n')
            return false; // a text of several lines is laid out by its writer
    if (static_cast<float>(MeasureText(text)) <= width)
        return false;
    const std::u16string whole(text);
    const std::u16string ellipsis = font->FindGlyph(0x2026) ? u"\u2026" : u"...";
    // The longest start that fits with the ellipsis after it (widths grow with the length).
    size_t low = 0, high = whole.size() - 1;
    // The whole text is already known to be too wide, so high starts one character short of it.
    // Starts longer than high do not fit; low either fits or is 0, which is not measured, so a
    // very narrow width leaves the bare ellipsis.
    while (low < high)
    {
        // Rounding up is what ends the loop: with low 3 and high 4, rounding down would try 3
        // again and again.
        const size_t middle = (low + high + 1) / 2;
        if (static_cast<float>(MeasureText((whole.substr(0, middle) + ellipsis).c_str())) <= width)
            low = middle;
        else
            high = middle - 1;
    }
    // Spaces before the cut are dropped, so a cut after "Hello " gives the ellipsis right behind
    // the "o".
    size_t keep = low;
    while (keep > 0 && whole[keep - 1] == u' ')
        --keep;
    fitted = whole.substr(0, keep) + ellipsis;
    return true;
}
