#pragma once
// The in-game main panel: the parent of the game panels and the tutorial prompt, both owned.
#include "VIEW/ViewBase/vbaPanel.h"
#include "VIEW/ViewPanel/vpPanelGame.h"
#include "VIEW/ViewPanel/vpPanelHint.h"

class vpMainPanel : public vbaPanel
{
public:
    vpPanelGame* GetPanelGame() { return &m_game; }
    vpPanelHint* GetPanelHint() { return &m_hint; }
    // Back to the panel's start (the "Delete" key, a reset of the interface); counted.
    void Reset() { ++m_resets; }
    uint32_t GetResetCount() const { return m_resets; }

private:
    vpPanelGame m_game;
    vpPanelHint m_hint;
    uint32_t m_resets = 0;
};
