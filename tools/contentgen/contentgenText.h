#pragma once
// Lines of text drawn into the generated pictures and movies: rendered with FreeType from the DejaVu
// faces Debian installs (as the font generator renders the game's fonts), so the same face and
// FreeType give the same bytes on every run.
#include <cstdint>
#include <string>
#include <vector>

// One line of text: its coverage (0 .. 255), rows from the top, and its baseline.
struct cgTextLine
{
    int32_t width = 0, height = 0;
    int32_t baseline = 0; // rows from the top
    std::vector<uint8_t> coverage;

    uint8_t At(int32_t x, int32_t y) const
    {
        return x >= 0 && y >= 0 && x < width && y < height ? coverage[size_t(y) * size_t(width) + size_t(x)] : 0;
    }
};

// DejaVu Sans and DejaVu Sans Bold.
const char* cgTextFace();
const char* cgTextBoldFace();

// Renders an ASCII line at a pixel size, the glyphs placed by their advances and the face's kerning.
// False with a reason when the face cannot be used.
bool cgRenderLine(const char* face, uint32_t pixelSize, const std::string& text, cgTextLine& out, std::string& error);
