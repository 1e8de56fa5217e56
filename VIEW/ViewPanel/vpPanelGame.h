#pragma once
// Parent of the in-game panels: the cinematics panel, the minimap's view, the cut-scene panel and
// the message queue, all owned. Active while the game is played. Main thread only.
#include "VIEW/ViewBase/vbaPanel.h"
#include "VIEW/ViewPanel/vpMessagesManager.h"
#include "VIEW/ViewPanel/vpMinimapRenderView.h"
#include "VIEW/ViewPanel/vpPanelCinematics.h"
#include "VIEW/ViewPanel/vpPanelCutScene.h"

class vpPanelGame : public vbaPanel
{
public:
    vpPanelCinematics* GetCinematics() { return &m_cinematics; }
    vpMinimapRenderView* GetMinimapView() { return &m_minimap; }
    vpPanelCutScene* GetCutScene() { return &m_cutScene; }
    vpMessagesManager* GetMessagesManager() { return &m_messages; }

    // The Escape key in the play state: counted (the game menu panel it opens joins the game panel).
    void OnEscape() { ++m_escapes; }
    uint32_t GetEscapeCount() const { return m_escapes; }
    // Whether the game menu panel is shown (the pause keys do nothing then); none yet.
    bool IsGameMenuShown() const { return false; }

private:
    vpPanelCinematics m_cinematics;
    vpMinimapRenderView m_minimap;
    vpPanelCutScene m_cutScene;
    vpMessagesManager m_messages;
    uint32_t m_escapes = 0;
};
