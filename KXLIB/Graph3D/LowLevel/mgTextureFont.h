#pragma once
// A texture font made by the font manager (mgFontCtrl), with the file and parameters it was loaded
// with. Its glyph pages come with the graphics device layer; until then it draws nothing.
#include "KXLIB/Core/kxStringBasic.h"
#include "KXLIB/Graph3D/LowLevel/mgFontDx.h"

#include <cstdint>

class mgTextureFont : public mgFontDx
{
public:
    mgTextureFont(const char* path, int32_t glyphCount, int32_t pages, int32_t style);
    const kxString& GetPath() const { return m_path; }
    int32_t GetGlyphCount() const { return m_glyphCount; }
    int32_t GetPages() const { return m_pages; }
    int32_t GetStyle() const { return m_style; }

private:
    kxString m_path;
    int32_t m_glyphCount;
    int32_t m_pages;
    int32_t m_style;
};
