#pragma once
// The front end's first pages: home, video, loading and the load and save page. Their widgets, the
// English texts of their keys, their graphics (the logo and two page backgrounds) and the pictures
// those graphics name; contentgenOverlay and contentgen join them to their lists.
#include "tools/contentgen/contentgenOverlay.h"

#include <string>
#include <vector>

// The widgets, under the root, laid out for 800 x 600.
std::vector<cgWidgetRow> cgMenuWidgets();
std::vector<cgLocRow> cgMenuTexts();
std::vector<cgGraphicRow> cgMenuGraphics();
std::vector<cgOverlayFile> cgMenuPictures(); // paths below the output folder
bool cgWriteMenu(const std::string& folder);
int cgCheckMenu(const std::string& source); // the committed pictures equal them (differences printed)
