#pragma once
// The play view's panels in the overlay's content: the widgets of the pause symbol, the message
// area, the objectives, the hint and hover, the chat and the tutorial prompt; their English texts;
// their graphics and the image that holds them.
#include "tools/contentgen/contentgenOverlay.h"

#include <vector>

std::vector<cgWidgetRow> cgGamePanelWidgets();        // children of "WID_WORKSPACE", in drawing order
const std::vector<cgLocRow>& cgGamePanelTexts();
const std::vector<cgGraphicRow>& cgGamePanelGraphics(); // in "Data/Overlay/GameGraphicDB2.ini"
std::vector<cgOverlayFile> cgGamePanelFiles();          // the graphics' image
