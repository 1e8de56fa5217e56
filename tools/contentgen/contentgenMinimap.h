#pragma once
// The minimap panel in the overlay's content: its widgets (the frame at the top right, the map, the
// camera and panel buttons, the objectives highlight), their English hints, the highlight's graphic,
// the two marker images, and the demo mission's minimap picture and its picture on the campaign page
// ("MISSION_DEMO_IMAGE", the house burning seen from above), drawn from the demo level's layout.
#include "tools/contentgen/contentgenOverlay.h"

#include <vector>

std::vector<cgWidgetRow> cgMinimapWidgets();        // children of "WID_WORKSPACE", in drawing order
const std::vector<cgLocRow>& cgMinimapTexts();
const std::vector<cgGraphicRow>& cgMinimapGraphics(); // in "Data/Overlay/GameGraphicDB2.ini"
std::vector<cgOverlayFile> cgMinimapFiles();          // the images
