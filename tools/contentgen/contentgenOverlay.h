#pragma once
// The overlay's content: writers fed by tables (language files, widget descriptions, graphic
// databases and the skin atlas they name) and the game's own tables, written by contentgen into Data.
// Tests make their pages with the same writers.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// One text of a language file: its key ("&Fireman") and its text in UTF-8 ("\n" starts a line).
struct cgLocRow
{
    const char* key;
    const char* text;
};
// A ".loc" file of version 3: UTF-16 little-endian with its byte order mark, CR LF line ends, one field
// per row in table order.
std::vector<uint8_t> cgLocFile(const std::vector<cgLocRow>& rows);

// One widget of a description: its section (the widget's name), TYPE, PARENT ("" writes none) and
// its further keys in order.
struct cgWidgetRow
{
    std::string section;
    std::string type;
    std::string parent;
    std::vector<std::pair<std::string, std::string>> keys;
};
// A widget description file (INI, CR LF), headed by the comment lines given (each prefixed "; ").
std::vector<uint8_t> cgWidgetFile(const std::vector<std::string>& comments, const std::vector<cgWidgetRow>& rows);

// One texture of a graphic database: name, image file, the first frame's rectangle in texels and the
// frame count (frames run to the right of the first).
struct cgGraphicRow
{
    const char* name;
    const char* file;
    int32_t x, y, width, height;
    int32_t frames;
};
std::vector<uint8_t> cgGraphicFile(const std::vector<std::string>& comments, const std::vector<cgGraphicRow>& rows);

// An uncompressed 32-bit TGA (ARGB pixels, rows from the top).
std::vector<uint8_t> cgTgaFile(uint32_t width, uint32_t height, const std::vector<uint32_t>& argb);

// The game's overlay files: language file, graphic databases with the skin atlas, the widget
// description. Paths below the output folder.
struct cgOverlayFile
{
    std::string path;
    std::vector<uint8_t> bytes;
};
const std::vector<cgOverlayFile>& cgOverlayFiles();
// The texts of the shipped English language file, in file order.
const std::vector<cgLocRow>& cgEnglishTexts();
// The skin atlas's entries (in "Data/Overlay/GameGraphicDB.ini").
const std::vector<cgGraphicRow>& cgSkinGraphics();
// Writes files below the output folder (making their folders); false when one could not be written.
bool cgWriteFileList(const std::string& folder, const std::vector<cgOverlayFile>& files);
// The committed files below the source folder equal these; counts the differences (printed).
int cgCheckFileList(const std::string& source, const std::vector<cgOverlayFile>& files);
bool cgWriteOverlay(const std::string& folder);
// The committed files equal the generated ones; counts the differences (printed).
int cgCheckOverlay(const std::string& source);
