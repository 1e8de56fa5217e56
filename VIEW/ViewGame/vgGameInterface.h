#pragma once
// The in-game interface: the main panel (with the game panels and the tutorial prompt) and the
// objectives panel, owned. The main interface holds it while it exists. What exists so far are the
// panels' states; their pages and widgets come with the interface. Main thread only.
#include "VIEW/ViewPanel/vpMainPanel.h"
#include "VIEW/ViewPanel/vpPanelObjectives.h"

#include <cstdint>

class kxStreamIO;

class vgGameInterface
{
public:
    // A mission starts: the game panels become active. Counted.
    void InitMission();
    uint32_t GetMissionStarts() const { return m_missionStarts; }

    // The game interface's block of save games: BEGIN, version 1, END (the panels add theirs inside
    // as they come). A later version or a wrong tag is reported and reading goes on. False when the
    // stream ended.
    static constexpr uint8_t VERSION = 1;
    [[nodiscard]] bool Serialize(kxStreamIO& stream, uint32_t version);

    vpMainPanel* GetMainPanel() { return &m_main; }
    vpPanelObjectives* GetPanelObjectives() { return &m_objectives; }

private:
    vpMainPanel m_main;
    vpPanelObjectives m_objectives;
    uint32_t m_missionStarts = 0;
};
