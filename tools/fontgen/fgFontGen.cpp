/*
 * Turns a TrueType face into a bitmap font held in memory, and that font into the bytes of a font
 * file. The render step lays the requested codes out on a grid of equal cells, filling the code
 * list, the rectangles and the pixels in the same order, so entry i of the codes belongs to entry
 * i of the rectangles. The encoder then writes those arrays behind a fixed header, and a separate
 * step puts the bytes on disk. Failures come back as false, from rendering with a reason.
 */
#include "tools/fontgen/fgFontGen.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstdio>

namespace
{
void Put32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(v >> (8 * i)));
}

void Put16(std::vector<uint8_t>& out, uint16_t v)
{
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}
} // namespace

std::vector<uint8_t> fgEncode(const fgFontFile& font)
{
    // The order written here is the format: eight header words ending in the code count, the
    // codes, the rectangle count, the rectangles, then the pixels without a count.
    std::vector<uint8_t> out;
    for (uint32_t v : {1u, font.width, 0u, font.nominal, font.height, font.cellWidth, font.cellHeight,
                       uint32_t(font.codes.size())})
        Put32(out, v);
    for (uint16_t code : font.codes)
        Put16(out, code);
    Put32(out, uint32_t(font.rects.size()));
    for (const auto& r : font.rects)
        for (uint16_t v : r)
            Put16(out, v);
    for (uint16_t p : font.pixels)
        Put16(out, p);
    return out;
}

bool fgWriteFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // The close comes first so that the file is closed even after a short write, and its result
    // counts because buffered bytes may fail only then.
    return std::fclose(file) == 0 && ok;
}

std::vector<uint16_t> fgDefaultCodes()
{
    std::vector<uint16_t> codes;
    for (uint16_t c = 32; c <= 126; ++c)
        codes.push_back(c);
    for (uint16_t c = 160; c <= 255; ++c)
        codes.push_back(c);
    return codes;
}

std::vector<uint16_t> fgInterfaceCodes()
{
    std::vector<uint16_t> codes = fgDefaultCodes();
    for (uint16_t c = 0x100; c <= 0x17F; ++c)
        codes.push_back(c);
    for (uint16_t c = 0x218; c <= 0x21B; ++c)
        codes.push_back(c);
    return codes;
}

const char* fgDefaultFace()
{
    return "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";
}

bool fgRender(const std::string& facePath, uint32_t pixelSize, uint32_t cellHeight, const std::vector<uint16_t>& codes,
              fgFontFile& out, std::string& error)
{
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library))
    {
        error = "FreeType cannot start";
        return false;
    }
    FT_Face face = nullptr;
    bool ok = false;
    // The loop runs once; a break on failure still reaches the cleanup below.
    do
    {
        if (FT_New_Face(library, facePath.c_str(), 0, &face))
        {
            error = "cannot open the face " + facePath;
            break;
        }
        if (FT_Set_Pixel_Sizes(face, 0, pixelSize))
        {
            error = "the face has no such size";
            break;
        }
        // Monospaced: one advance for every cell; the baseline centres the ascender and descender.
        const uint32_t cellWidth = uint32_t((face->size->metrics.max_advance + 63) >> 6);
        const int32_t ascender = int32_t(face->size->metrics.ascender >> 6);
        // Metrics are in 1/64 pixel and the descender is negative, so the shift rounds away from
        // the baseline: -200 gives 4.
        const int32_t descender = int32_t(-(face->size->metrics.descender >> 6));
        const int32_t baseline = ascender + (int32_t(cellHeight) - ascender - descender) / 2;
        // Rounds up to whole rows: 191 codes take 12 rows.
        const uint32_t perRow = 16, rows = uint32_t((codes.size() + perRow - 1) / perRow);
        out = fgFontFile{};
        out.width = cellWidth * perRow;
        out.nominal = pixelSize;
        out.height = cellHeight;
        out.cellWidth = cellWidth;
        out.cellHeight = cellHeight;
        out.pixels.assign(size_t(out.width) * rows * cellHeight, 0);
        for (size_t i = 0; i < codes.size(); ++i)
        {
            const uint32_t cx = uint32_t(i % perRow) * cellWidth, cy = uint32_t(i / perRow) * cellHeight;
            out.codes.push_back(codes[i]);
            out.rects.push_back({uint16_t(cx), uint16_t(cy), uint16_t(cx + cellWidth), uint16_t(cy + cellHeight)});
            // The code and rectangle are already stored, so a glyph that fails to load leaves a
            // blank cell and the lists stay aligned.
            if (FT_Load_Char(face, codes[i], FT_LOAD_RENDER | FT_LOAD_TARGET_NORMAL))
                continue;
            const FT_Bitmap& bitmap = face->glyph->bitmap;
            const int32_t left = face->glyph->bitmap_left, top = baseline - face->glyph->bitmap_top;
            for (uint32_t y = 0; y < bitmap.rows; ++y)
                for (uint32_t x = 0; x < bitmap.width; ++x)
                {
                    const int32_t px = left + int32_t(x), py = top + int32_t(y);
                    // Clips the glyph to its own cell, so that it cannot spill into a neighbour's.
                    if (px < 0 || py < 0 || px >= int32_t(cellWidth) || py >= int32_t(cellHeight))
                        continue;
                    const uint8_t coverage = bitmap.buffer[y * bitmap.pitch + x];
                    // Keeps the top four bits: coverage 200 gives 12 and the pixel 0xCFFF, while
                    // coverage below 16 leaves the pixel 0.
                    const uint16_t alpha = uint16_t(coverage >> 4);
                    if (alpha)
                        out.pixels[size_t(cy + py) * out.width + cx + px] = uint16_t((alpha << 12) | 0x0FFF);
                }
        }
        ok = true;
    } while (false);
    if (face)
        FT_Done_Face(face);
    FT_Done_FreeType(library);
    return ok;
}

bool fgMakeDebugFont(fgFontFile& out, std::string& error)
{
    return fgRender(fgDefaultFace(), 14, 18, fgDefaultCodes(), out, error);
}
