#pragma once
// How a widget looks, packed: text height, font index, justification and mosaic flag in one word,
// texture index and frame in another, and four ARGB colours (border, back, text, texture). Widgets
// copy styles as a whole.
//
// Word 0: bits 0-7 text height (255 not set, 0 the font's own height), bits 8-15 font index (255
// none), bits 16-22 justification (127 not set; bit 0 left, 1 right, 2 up, 3 down), bit 23 always
// 0, bit 24 mosaic; bits 25-31 are kept as they are. Word 1: bits 0-15 texture index (0xFFFF none),
// bits 16-31 frame. Besides: the text margin, the pixels kept clear between the widget's left and
// right edges and its text (a field's or a list cell's frame).
#include <cstdint>
#include <string>

class mgFontDx;

class moWidgetStyle
{
public:
    static constexpr uint8_t NO_TEXT_HEIGHT = 0xFF;
    static constexpr uint8_t NO_FONT = 0xFF;
    static constexpr uint8_t NO_JUSTIFY = 0x7F;
    static constexpr uint16_t NO_TEXTURE = 0xFFFF;
    static constexpr uint8_t JUSTIFY_LEFT = 1, JUSTIFY_RIGHT = 2, JUSTIFY_UP = 4, JUSTIFY_DOWN = 8;

    moWidgetStyle() { Reset(); }

    void Reset()
    {
        m_word0 = (m_word0 & 0xFE000000u) | 0x007FFFFFu;
        m_word1 = 0xFFFFFFFFu;
        m_border = m_back = m_text = 0xFF000000u;
        m_textureColor = 0xFFFFFFFFu;
        m_textMargin = 0;
    }

    uint8_t GetTextHeight() const { return static_cast<uint8_t>(m_word0); }
    uint8_t GetFont() const { return static_cast<uint8_t>(m_word0 >> 8); }
    uint8_t GetJustify() const { return static_cast<uint8_t>(m_word0 >> 16); }
    bool GetMosaic() const { return (m_word0 >> 24) & 1u; }
    uint16_t GetTexture() const { return static_cast<uint16_t>(m_word1); }
    uint16_t GetFrame() const { return static_cast<uint16_t>(m_word1 >> 16); }
    bool HasTextHeight() const { return GetTextHeight() != NO_TEXT_HEIGHT; }
    // The size the font draws and measures the text at: the text height, or 0 (the font's own height)
    // when none is set.
    uint32_t GetFontSize() const { return HasTextHeight() ? GetTextHeight() : 0u; }
    bool HasFont() const { return GetFont() != NO_FONT; }
    bool HasJustify() const { return GetJustify() != NO_JUSTIFY; }
    bool HasTexture() const { return GetTexture() != NO_TEXTURE; }

    void SetTextHeight(uint32_t height) { m_word0 = (m_word0 & ~0xFFu) | (height & 0xFFu); }
    void SetFont(uint32_t font) { m_word0 = (m_word0 & ~0xFF00u) | ((font & 0xFFu) << 8); }
    void SetJustify(uint32_t justify) { m_word0 = (m_word0 & ~0xFF0000u) | ((justify & 0x7Fu) << 16); }
    void SetMosaic(uint32_t on) { m_word0 = (m_word0 & ~0x1000000u) | ((on & 1u) << 24); }
    void SetTexture(uint32_t index) { m_word1 = (m_word1 & 0xFFFF0000u) | (index & 0xFFFFu); }
    void SetFrame(uint32_t frame) { m_word1 = (m_word1 & 0xFFFFu) | (frame << 16); }
    uint8_t GetTextMargin() const { return m_textMargin; } // pixels on the left and on the right
    void SetTextMargin(uint32_t pixels) { m_textMargin = static_cast<uint8_t>(pixels > 255 ? 255 : pixels); }

    static uint32_t s_Argb(uint32_t red, uint32_t green, uint32_t blue, uint32_t alpha)
    {
        return ((alpha & 0xFFu) << 24) | ((red & 0xFFu) << 16) | ((green & 0xFFu) << 8) | (blue & 0xFFu);
    }
    void SetBorderColor(uint32_t r, uint32_t g, uint32_t b, uint32_t a) { m_border = s_Argb(r, g, b, a); }
    void SetBackColor(uint32_t r, uint32_t g, uint32_t b, uint32_t a) { m_back = s_Argb(r, g, b, a); }
    void SetTextColor(uint32_t r, uint32_t g, uint32_t b, uint32_t a) { m_text = s_Argb(r, g, b, a); }
    void SetTextureColor(uint32_t r, uint32_t g, uint32_t b, uint32_t a) { m_textureColor = s_Argb(r, g, b, a); }
    uint32_t GetBorderColor() const { return m_border; }
    uint32_t GetBackColor() const { return m_back; }
    uint32_t GetTextColor() const { return m_text; }
    uint32_t GetTextureColor() const { return m_textureColor; }

    // The font of the style in the widget manager's font table; null when the index has none.
    mgFontDx* GetFontObject() const;
    int32_t GetFontHeight() const; // the font's own height, -1 without a font
    static bool IsFrameDrawn(int32_t texture, int32_t frame); // the catalogue's skip test

    // Drawing (rectangles x, y, width, height in pixels; z the depth, smaller is nearer).
    // Outline from (x, y) to (x + width, y + height) in the border colour, inside undrawn.
    void DrawBorder(const float rect[4], float z) const;
    // Filled from (x + 1, y + 1) to (x + width - 1, y + height - 1) in the back colour.
    void DrawBack(const float rect[4], float z) const;
    static void DrawRect(const float rect[4], float z, uint32_t colour, bool filled);
    static void DrawLine(float x0, float y0, float x1, float y1, float z, uint32_t colour);
    void DrawTexture(const float rect[4], float z) const;
    void DrawTexturePart(const float rect[4], int32_t px, int32_t py, float z, int32_t texture, int32_t frame) const;
    // Queues the text where LayoutText places it; the text must live until the catalogue draws its
    // queue. Nothing without a font.
    void DrawText(const char16_t* text, const float rect[4], float z) const;
    // Queues the text with its top-left at (x, y), each truncated to a whole pixel; as DrawText.
    void DrawTextAt(const char16_t* text, float x, float y, float z) const;
    // Where the text goes in the rectangle, within its text margins, by the justification; also its
    // measured size.
    void LayoutText(const char16_t* text, const float rect[4], float& x, float& y, int32_t* size = nullptr) const;
    // The width of a text in pixels with the style's font and size; 0 without a font or text.
    int32_t MeasureText(const char16_t* text) const;
    // A one-line text that is wider than the width (pixels), cut and ended with an ellipsis ("…" when
    // the font has it, else "...") so that it fits, into fitted; false, fitted untouched, when the text
    // fits, has more than one line or the style has no font.
    bool FitText(const char16_t* text, float width, std::u16string& fitted) const;

private:
    uint32_t m_word0 = 0;
    uint32_t m_word1 = 0;
    uint32_t m_border = 0;
    uint32_t m_back = 0;
    uint32_t m_text = 0;
    uint32_t m_textureColor = 0;
    uint8_t m_textMargin = 0;
};
