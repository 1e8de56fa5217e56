#pragma once
// The in-game pages and panels of a mission: story, briefing and scoring pages, the game menu, the
// cinematics bars and the cut-scene window. Their widgets, texts, graphics (medals, bars and the page
// backgrounds) and the pictures those graphics name; contentgenOverlay joins them to its lists.
#include "tools/contentgen/contentgenOverlay.h"

#include <string>
#include <vector>

// The widgets, under the root, laid out for 800 x 600.
std::vector<cgWidgetRow> cgPageWidgets();
// The English texts of their keys and of the demo mission's objectives and scoring.
std::vector<cgLocRow> cgPageTexts();
// The graphics: the medals and the bar texel in "Data/Overlay/Textures/PageMarks.tga", and the three
// page backgrounds (1280 x 1024), each a picture of its own.
std::vector<cgGraphicRow> cgPageGraphics();
// The pictures the graphics name (paths below the output folder).
std::vector<cgOverlayFile> cgPagePictures();
// An RLE-compressed 32-bit TGA (ARGB pixels, rows from the top): runs of a colour take five bytes.
std::vector<uint8_t> cgTgaRleFile(uint32_t width, uint32_t height, const std::vector<uint32_t>& argb);
// Writes the pictures under the folder; the committed ones equal them (differences counted, printed).
bool cgWritePages(const std::string& folder);
int cgCheckPages(const std::string& source);
