#pragma once
// The objectives panel of the in-game interface: the mission's objectives, each by its kind, shown
// while the panel is active and refreshed when the mission's revision changes. What exists so far is
// its activation; its widgets come with the in-game interface.
#include "VIEW/ViewBase/vbaPanel.h"

class vpPanelObjectives : public vbaPanel
{
};
