#pragma once
// The front end's campaign, options and station pages: their widgets, texts, graphics (the three page
// backgrounds, each a picture of its own) and the pictures those graphics name; contentgenOverlay
// joins them to its lists and contentgen writes and checks the pictures.
#include "tools/contentgen/contentgenOverlay.h"

#include <string>
#include <vector>

// The widgets, under the root, laid out for 800 x 600.
std::vector<cgWidgetRow> cgMenuPageWidgets();
// The English texts of their keys and of the units the station page describes.
std::vector<cgLocRow> cgMenuPageTexts();
// The backgrounds "BACKGROUND_CAMPAIGN_800", "BACKGROUND_MENUOPTIONS_800" and "BACKGROUND_STATION_800".
std::vector<cgGraphicRow> cgMenuPageGraphics();
// The pictures the graphics name (paths below the output folder).
std::vector<cgOverlayFile> cgMenuPagePictures();
// Writes the pictures under the folder; the committed ones equal them (differences counted, printed).
bool cgWriteMenuPages(const std::string& folder);
int cgCheckMenuPages(const std::string& source);
