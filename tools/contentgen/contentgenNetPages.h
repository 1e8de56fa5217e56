#pragma once
// The network lobby and session pages of the menus: their widgets, texts, the two page backgrounds
// and the pictures those name; contentgenOverlay and contentgen join them to their lists.
#include "tools/contentgen/contentgenOverlay.h"

#include <string>
#include <vector>

// The widgets, under the root, laid out for 800 x 600; every page starts hidden and without input.
std::vector<cgWidgetRow> cgNetPageWidgets();
// The English texts of their keys and of the network's messages shown in the session's chat.
std::vector<cgLocRow> cgNetPageTexts();
// "BACKGROUND_LOBBY_800" and "BACKGROUND_SESSION_800" (1280 x 1024), a picture each.
std::vector<cgGraphicRow> cgNetPageGraphics();
// Writes the pictures under the folder; the committed ones equal them (differences counted, printed).
bool cgWriteNetPages(const std::string& folder);
int cgCheckNetPages(const std::string& source);
