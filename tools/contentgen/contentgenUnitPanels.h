#pragma once
// The play view's unit panels: the widgets of the action panel (nine action slots and the three
// behaviour toggles) and of the unit control column (five station panels of ten unit frames), their
// pictures (the action icons, the station and unit symbols, the reserve gauges and the demo units'
// small and big pictures) in one atlas, and their English texts.
#include "tools/contentgen/contentgenOverlay.h"

#include <vector>

std::vector<cgWidgetRow> cgUnitPanelWidgets();           // children of "WID_WORKSPACE"
const std::vector<cgLocRow>& cgUnitPanelTexts();         // in file order
const std::vector<cgGraphicRow>& cgUnitPanelGraphics();  // entries of the atlas
const cgOverlayFile& cgUnitPanelAtlas();                 // the atlas image (TGA)

// The rows with the unit panels' rows after them.
std::vector<cgLocRow> cgWithUnitPanelTexts(std::vector<cgLocRow> rows);
std::vector<cgGraphicRow> cgWithUnitPanelGraphics(std::vector<cgGraphicRow> rows);
