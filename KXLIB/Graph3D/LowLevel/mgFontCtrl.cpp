#include "KXLIB/Graph3D/LowLevel/mgFontCtrl.h"

mgFontDx* mgGlobalDebugFont = nullptr;

mgFontCtrl::~mgFontCtrl()
{
    for (mgTextureFont* font : m_fonts)
    {
        if (mgGlobalDebugFont == font)
            mgGlobalDebugFont = nullptr;
        delete font;
    }
    m_fonts.clear();
}

mgFontDx* mgFontCtrl::LoadFont(const char* path, int32_t glyphCount, int32_t pages, int32_t style)
{
    if (!path || !*path)
        return nullptr;
    auto* font = new mgTextureFont(path, glyphCount, pages, style);
    m_fonts.push_back(font);
    return font;
}

bool mgFontCtrl::Owns(const mgFontDx* font) const
{
    for (const mgTextureFont* own : m_fonts)
        if (own == font)
            return true;
    return false;
}
