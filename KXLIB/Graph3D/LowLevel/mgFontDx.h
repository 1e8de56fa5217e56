#pragma once
// A bitmap font of the graphics engine. The engine keeps one as its debug font (loaded from
// "Data/Fonte/debug.fnt" once the device exists); the on-screen message list and the console write
// with it.
//
// Only the drawing entry point exists so far: font files, glyph pages and the device come with the
// graphics device layer. Until then the font draws nothing. DrawString is virtual so that the text
// layers can be checked through a font of their own.
#include "KXLIB/Graph3D/LowLevel/mgColor.h"

#include <cstdint>

template <class T>
class kxStringBasic;
using kxString = kxStringBasic<char>;

class mgFontDx
{
public:
    mgFontDx();
    virtual ~mgFontDx();
    mgFontDx(const mgFontDx&) = delete;
    mgFontDx& operator=(const mgFontDx&) = delete;

    // Draws text with its top-left corner at (x, y) in screen pixels, at depth z, in colour, at the
    // font's nominal size. A string without buffer or with an empty text draws nothing.
    virtual void DrawString(float x, float y, float z, const mgColor& colour, const kxString& text);
};
