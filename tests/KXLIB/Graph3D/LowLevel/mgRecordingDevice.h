/*
 * The overrides append their arguments to a public list in call order and don't call the base
 * class, so a test can check the number, order and values of the calls.
 */
#pragma once
// Test doubles of the graphics engine's font and 2D drawer: they record what they are asked to draw.
#include "KXLIB/Core/kxStringBasic.h"
#include "KXLIB/Graph3D/LowLevel/mgDraw2D.h"
#include "KXLIB/Graph3D/LowLevel/mgFontDx.h"

#include <string>
#include <vector>

struct mgDrawnText
{
    float x, y, z;
    mgColor colour;
    std::string text;
};

class mgRecordingFont : public mgFontDx
{
public:
    void DrawString(float x, float y, float z, const mgColor& colour, const kxString& text) override
    {
        // The text is copied into a std::string, so the record stays valid after the caller's
        // kxString is gone.
        drawn.push_back({x, y, z, colour, text.GetText()});
    }

    std::vector<mgDrawnText> drawn;
};

struct mgDrawnRect
{
    mmPnt2<float> p0, p1;
    float z;
    mgColor colour;
    bool filled;
};

class mgRecordingDraw2D : public mgDraw2D
{
public:
    void DrawRect(const mmPnt2<float>& p0, const mmPnt2<float>& p1, float z, const mgColor& colour,
                  bool filled) override
    {
        drawn.push_back({p0, p1, z, colour, filled});
    }

    std::vector<mgDrawnRect> drawn;
};
