#pragma once
// The font generator: renders a TrueType face with FreeType into the engine's ".fnt" form (version 1:
// header words, UTF-16 codes, one rectangle per code, A4R4G4B4 bitmap with the coverage in the top
// four bits and the colour bits set on the glyph's body). The game's debug font and the tests' fonts
// are made with it; no font file is copied.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

struct fgFontFile
{
    uint32_t width = 0;   // bitmap width, pixels
    uint32_t nominal = 0; // the size glyphs are drawn at 1:1
    uint32_t height = 0;  // the text height
    uint32_t cellWidth = 0, cellHeight = 0;
    std::vector<uint16_t> codes;
    std::vector<std::array<uint16_t, 4>> rects; // x0 y0 x1 y1, exclusive ends
    std::vector<uint16_t> pixels;               // width x rows
};

// The file's bytes, little-endian.
std::vector<uint8_t> fgEncode(const fgFontFile& font);
bool fgWriteFile(const std::string& path, const std::vector<uint8_t>& bytes);

// Codes 32-126 and 160-255.
std::vector<uint16_t> fgDefaultCodes();
// The interface's codes, which players' names may use: the default codes, Latin Extended-A
// (0x100-0x17F: Polish, Czech, Turkish, Hungarian, Baltic...) and Romanian's S and T with comma below
// (0x218-0x21B): the Latin letters of Europe's languages.
std::vector<uint16_t> fgInterfaceCodes();
// DejaVu Sans Mono as Debian installs it.
const char* fgDefaultFace();

// Renders the codes at the pixel size into cells of the face's advance by cellHeight, 16 cells a row;
// each glyph's rectangle is its whole cell. False with a reason when the face cannot be used.
bool fgRender(const std::string& facePath, uint32_t pixelSize, uint32_t cellHeight, const std::vector<uint16_t>& codes,
              fgFontFile& out, std::string& error);

// The debug font the game ships: 14 pixels in 18-pixel lines.
bool fgMakeDebugFont(fgFontFile& out, std::string& error);
