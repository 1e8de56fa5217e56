/*
 * Turns one string into an 8-bit coverage picture with FreeType, and names the two font files that
 * can be passed in as its face. The line is walked twice: the first walk loads each glyph only to
 * measure it and note its pen position, the second renders the glyphs into a buffer sized from
 * those measurements. Each call opens and closes its own library and face, so calls share no
 * state.
 */
#include "tools/contentgen/contentgenText.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>

const char* cgTextFace()
{
    return "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
}

const char* cgTextBoldFace()
{
    return "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
}

bool cgRenderLine(const char* facePath, uint32_t pixelSize, const std::string& text, cgTextLine& out, std::string& error)
{
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library))
    {
        error = "FreeType cannot start";
        return false;
    }
    FT_Face face = nullptr;
    bool ok = false;
    // Runs once: a break on failure leaves the caller's line untouched and still reaches the
    // release of the face and library below.
    do
    {
        if (FT_New_Face(library, facePath, 0, &face))
        {
            error = std::string("cannot open the face ") + facePath;
            break;
        }
        if (FT_Set_Pixel_Sizes(face, 0, pixelSize))
        {
            error = "the face has no such size";
            break;
        }
        const int32_t ascender = int32_t(face->size->metrics.ascender >> 6);
        const int32_t descender = int32_t(-(face->size->metrics.descender >> 6));
        // First the pen's places, for the line's width; then the glyphs.
        struct Placed
        {
            FT_UInt glyph;
            int32_t pen;
        };
        std::vector<Placed> placed;
        int32_t pen = 0, right = 0;
        FT_UInt previous = 0;
        for (const char c : text)
        {
            const FT_UInt glyph = FT_Get_Char_Index(face, FT_ULong(static_cast<unsigned char>(c)));
            if (previous && glyph && FT_HAS_KERNING(face))
            {
                FT_Vector kerning{};
                if (!FT_Get_Kerning(face, previous, glyph, FT_KERNING_DEFAULT, &kerning))
                    pen += int32_t(kerning.x >> 6);
            }
            if (FT_Load_Glyph(face, glyph, FT_LOAD_DEFAULT))
                continue;
            placed.push_back({glyph, pen});
            // Ink can reach past the advance, so its right edge is tracked apart from the pen.
            // Sizes are in 1/64 pixel and the glyph's width rounds up: 500 gives (500 + 63) >> 6 =
            // 8.
            right = std::max(right, pen + int32_t(face->glyph->metrics.horiBearingX >> 6) +
                                        int32_t((face->glyph->metrics.width + 63) >> 6));
            pen += int32_t((face->glyph->advance.x + 32) >> 6);
            previous = glyph;
        }
        out = cgTextLine{};
        // At least 1, even for an empty text, which succeeds with one blank column.
        out.width = std::max(pen, right) + 1;
        out.height = ascender + descender;
        out.baseline = ascender;
        out.coverage.assign(size_t(out.width) * size_t(out.height), 0);
        for (const Placed& p : placed)
        {
            if (FT_Load_Glyph(face, p.glyph, FT_LOAD_RENDER | FT_LOAD_TARGET_NORMAL))
                continue;
            const FT_Bitmap& bitmap = face->glyph->bitmap;
            const int32_t left = p.pen + face->glyph->bitmap_left, top = out.baseline - face->glyph->bitmap_top;
            for (uint32_t y = 0; y < bitmap.rows; ++y)
                for (uint32_t x = 0; x < bitmap.width; ++x)
                {
                    const int32_t px = left + int32_t(x), py = top + int32_t(y);
                    if (px < 0 || py < 0 || px >= out.width || py >= out.height)
                        continue;
                    uint8_t& cell = out.coverage[size_t(py) * size_t(out.width) + size_t(px)];
                    // Neighbouring glyph boxes may overlap after kerning; the larger coverage
                    // wins, so a later glyph's blank pixels never erase an earlier one's ink.
                    cell = std::max(cell, bitmap.buffer[y * uint32_t(bitmap.pitch) + x]);
                }
        }
        ok = true;
    } while (false);
    if (face)
        FT_Done_Face(face);
    FT_Done_FreeType(library);
    return ok;
}
